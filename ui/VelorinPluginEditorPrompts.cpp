// The main window's peer prompts (latency match, a suggested group) and its group call-outs
// (latency-match view, suggest-new-group view), all pointing at the group menu button.
//
// Each box owns a fresh viewport around its content; the content (prompt or view) belongs to
// the window and is kept for later showings. Message thread only.
#include "VelorinPluginEditor.h"

#include "TeskCallOutBox.h"

namespace
{
using Item = juce::FlexItem;

/** A flex item whose nominal size is its minimum size. */
Item sized (Item it, float w, float h)
{
    return it.withMinWidth (w).withMinHeight (h);
}

/** Asks an open box to dismiss itself (the framework then deletes it) and forgets it. */
void closeBox (juce::Component::SafePointer<juce::CallOutBox>& box)
{
    if (box != nullptr)
        box->dismiss();
    box = nullptr;
}

/** The content sizes of the four call-outs. */
constexpr int calloutContentWidth = 260;
constexpr int latencyPromptHeight = 115;
constexpr int suggestedGroupPromptHeight = 170;
constexpr int latencyMatchViewHeight = 300;
constexpr int suggestGroupViewHeight = 360;
} // namespace

//==============================================================================
VelorinAudioProcessorEditor::ApproveComponent::ApproveComponent (const juce::String& approveText,
                                                                 const juce::String& ignoreText)
{
    approveButton.setButtonText (approveText);
    ignoreButton.setButtonText (ignoreText);
    addAndMakeVisible (messageLabel);
    addAndMakeVisible (approveButton);
    if (ignoreText.isNotEmpty())
        addAndMakeVisible (ignoreButton);
}

VelorinAudioProcessorEditor::ApproveComponent::~ApproveComponent() = default;

void VelorinAudioProcessorEditor::ApproveComponent::resized()
{
    juce::FlexBox buttonRow;
    buttonRow.flexDirection = juce::FlexBox::Direction::row;
    buttonRow.items.add (sized (Item(), 5, 5).withFlex (1));
    buttonRow.items.add (sized (Item (approveButton), 100, 38).withFlex (4));
    if (ignoreButton.isVisible())
    {
        buttonRow.items.add (sized (Item(), 5, 5).withFlex (1));
        buttonRow.items.add (sized (Item (ignoreButton), 70, 38).withFlex (2));
    }
    buttonRow.items.add (sized (Item(), 5, 5).withFlex (1));

    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::column;
    outer.items.add (sized (Item(), 4, 4));
    outer.items.add (sized (Item (messageLabel), 200, 40).withFlex (1));
    outer.items.add (sized (Item (buttonRow), 100, 40));
    outer.items.add (sized (Item(), 4, 4));

    outer.performLayout (getLocalBounds());
}

//==============================================================================
std::unique_ptr<juce::Viewport> VelorinAudioProcessorEditor::makeCalloutViewport (juce::Component& content, int w, int h)
{
    // The content keeps its size; a window too small for it gets a smaller viewport that scrolls.
    auto viewport = std::make_unique<juce::Viewport>();
    viewport->setViewedComponent (&content, false);
    viewport->setBounds (0, 0, juce::jlimit (0, w, getWidth() - 20), juce::jlimit (0, h, getHeight() - 24));
    content.setBounds (0, 0, w, h);
    content.setVisible (true);
    return viewport;
}

juce::Rectangle<int> VelorinAudioProcessorEditor::groupMenuButtonArea()
{
    return getLocalArea (groupMenuButton.get(), groupMenuButton->getLocalBounds());
}

juce::Component::SafePointer<juce::CallOutBox> VelorinAudioProcessorEditor::launchTeskCallout (juce::Component& content,
                                                                                              int w, int h)
{
    // The rest of the window stays usable while the box is open; a click on the group menu
    // button counts as a click outside, so it closes the box (and is consumed there).
    juce::Component::SafePointer<juce::Component> button (groupMenuButton.get());
    auto allowed = [button] (const juce::Component* target)
    {
        return button == nullptr || (target != button.getComponent() && ! button->isParentOf (target));
    };
    auto& box = TeskCallOutBox::launchAsynchronously (makeCalloutViewport (content, w, h), groupMenuButtonArea(), this,
                                                      false, std::move (allowed));
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    return &box;
}

//==============================================================================
void VelorinAudioProcessorEditor::showLatencyMatchPrompt (const juce::String& user, float latencyMs)
{
    if (latencyMatchPrompt == nullptr)
        latencyMatchPrompt = std::make_unique<ApproveComponent> (TRANS ("Match Latency"), TRANS ("Ignore"));

    // One at a time: the view's box or an earlier prompt swallows the request.
    if (latencyMatchCalloutBox != nullptr)
        return;

    latencyMatchPrompt->messageLabel.setText (user + " " + TRANS ("requests to use a matched group latency of:") + " "
                                                  + juce::String (juce::roundToInt (latencyMs)) + " ms",
                                              juce::dontSendNotification);
    latencyMatchPrompt->approveButton.onClick = [this, latencyMs]
    {
        processor.commitLatencyMatch (latencyMs);
        closeBox (latencyMatchCalloutBox);
    };
    // Ignoring the request closes the prompt as well.
    latencyMatchPrompt->ignoreButton.onClick = [this] { closeBox (latencyMatchCalloutBox); };

    // Any click outside this box closes it.
    auto& box = juce::CallOutBox::launchAsynchronously (
        makeCalloutViewport (*latencyMatchPrompt, calloutContentWidth, latencyPromptHeight), groupMenuButtonArea(), this);
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    latencyMatchCalloutBox = &box;
}

void VelorinAudioProcessorEditor::showSuggestedGroupPrompt (const juce::String& user, const juce::String& group,
                                                            const juce::String& groupPassword, bool isPublic,
                                                            const juce::StringArray& others)
{
    if (suggestedGroupPrompt == nullptr)
        suggestedGroupPrompt = std::make_unique<ApproveComponent> (TRANS ("Connect To Group"), TRANS ("Ignore"));

    if (suggestedGroupPromptBox != nullptr)
        return;

    const juce::String indent ("\n   ");
    suggestedGroupPrompt->messageLabel.setText ((isPublic ? TRANS ("Requested to join a new public group:")
                                                          : TRANS ("Requested to join a new private group:"))
                                                    + indent + TRANS ("From: ") + user
                                                    + indent + TRANS ("New Group: ") + group
                                                    + indent + TRANS ("With: ") + others.joinIntoString (", "),
                                                juce::dontSendNotification);
    suggestedGroupPrompt->approveButton.onClick = [this, group, groupPassword, isPublic]
    {
        // The user and the server stay; only the group changes.
        currentConnectionInfo.groupName = group;
        currentConnectionInfo.groupPassword = groupPassword;
        currentConnectionInfo.groupIsPublic = isPublic;
        connectView->connectWithInfo (currentConnectionInfo, false);
        closeBox (suggestedGroupPromptBox);
    };
    suggestedGroupPrompt->ignoreButton.onClick = [this] { closeBox (suggestedGroupPromptBox); };

    suggestedGroupPromptBox = launchTeskCallout (*suggestedGroupPrompt, calloutContentWidth, suggestedGroupPromptHeight);
}

void VelorinAudioProcessorEditor::showLatencyMatchView()
{
    if (latencyMatchCalloutBox != nullptr)
    {
        // A second press closes the view; while the latency prompt is open nothing happens.
        if (dynamic_cast<TeskCallOutBox*> (latencyMatchCalloutBox.getComponent()) != nullptr)
            closeBox (latencyMatchCalloutBox);
        return;
    }

    if (latencyMatchView == nullptr)
        latencyMatchView = neighbours->createLatencyMatchView (processor);

    latencyMatchView->setBounds (0, 0, calloutContentWidth, latencyMatchViewHeight);
    latencyMatchView->startMeasurementRound();
    latencyMatchCalloutBox = launchTeskCallout (*latencyMatchView, calloutContentWidth, latencyMatchViewHeight);
}

void VelorinAudioProcessorEditor::showSuggestGroupView()
{
    if (suggestGroupCalloutBox != nullptr)
    {
        closeBox (suggestGroupCalloutBox);
        return;
    }

    if (suggestGroupView == nullptr)
    {
        suggestGroupView = neighbours->createSuggestNewGroupView (processor);
        // The view closes its own box after calling this.
        suggestGroupView->connectToGroup = [this] (const juce::String& group, const juce::String& password, bool isPublic)
        {
            currentConnectionInfo.groupName = group;
            currentConnectionInfo.groupPassword = password;
            currentConnectionInfo.groupIsPublic = isPublic;
            connectView->connectWithInfo (currentConnectionInfo, false);
        };
    }

    suggestGroupView->setBounds (0, 0, calloutContentWidth, suggestGroupViewHeight);
    suggestGroupView->updatePeerRows (true);
    suggestGroupCalloutBox = launchTeskCallout (*suggestGroupView, calloutContentWidth, suggestGroupViewHeight);
}

void VelorinAudioProcessorEditor::closePromptsAndGroupCallouts()
{
    // Not through dismiss(): that acts later, when the contents these boxes show are gone and
    // the boxes would still hold the application modal.
    for (auto* box : { &latencyMatchCalloutBox, &suggestedGroupPromptBox, &suggestGroupCalloutBox })
    {
        if (*box != nullptr)
        {
            (*box)->exitModalState (0);
            (*box)->setVisible (false);
        }
        *box = nullptr;
    }
}
