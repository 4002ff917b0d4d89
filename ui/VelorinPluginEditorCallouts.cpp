// The main window's call-out panels (settings, metronome, main effects, group menu) and its
// pop tips.
//
// A panel belongs to the window and survives its box: each opening wraps it in a new viewport
// (settings: a plain wrapper) that the framework's call-out box owns. A second press while a
// box is open closes it instead of opening another. Message thread only.
#include "VelorinPluginEditor.h"

namespace
{
/** Asks an open box to dismiss itself (the framework then deletes it) and forgets it. */
void dismissBox (juce::Component::SafePointer<juce::CallOutBox>& box)
{
    // The safe pointer turns null by itself when the framework deletes the box, for instance after
    // a click outside, so this also covers boxes the user has closed.
    if (box != nullptr)
        box->dismiss();
    // Dismissal is asynchronous; forgetting the box now lets the next press open a new one even if
    // the old one has not gone yet.
    box = nullptr;
}

/** Opens the content in the framework's call-out box over the window, pointing at the area;
    the click outside that closes it reaches nothing beneath. */
juce::Component::SafePointer<juce::CallOutBox> launchCallout (std::unique_ptr<juce::Component> content,
                                                              juce::Rectangle<int> area, juce::Component& window)
{
    // The box takes ownership of the content and later deletes itself, so callers keep only a safe
    // pointer. The area must be in the window's coordinates because the window is passed as
    // parent.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), area, &window);
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    return &box;
}

/** The first tabbed component inside the component (itself included), or none. */
juce::TabbedComponent* findTabs (juce::Component& component)
{
    if (auto* tabs = dynamic_cast<juce::TabbedComponent*> (&component))
        return tabs;
    // Depth first: one child's whole subtree is searched before the next sibling.
    for (auto* child : component.getChildren())
        if (auto* tabs = findTabs (*child))
            return tabs;
    return nullptr;
}

} // namespace

// Searches afresh at each call and gives null both before the options view exists and when it
// holds no tabs, so callers must test the result.
juce::TabbedComponent* VelorinAudioProcessorEditor::optionsTabs()
{
    return optionsView != nullptr ? findTabs (*optionsView) : nullptr;
}

namespace
{
constexpr int metronomePanelWidth = 230, metronomePanelHeight = 86;
constexpr int effectsPanelWidth = 260, effectsPanelHeight = 135;
// An upper limit, unlike the fixed panel sizes above: a narrow window gets a narrower settings
// box.
constexpr int settingsWidth = 348;
constexpr int popTipFadeMs = 150;
constexpr int popTipTextColourId = 0x1000102;   // the text button's text colour, off state
} // namespace

//==============================================================================
void VelorinAudioProcessorEditor::showSettings (bool)
{
    // The bool argument is ignored; an open box turns the call into a close.
    if (settingsCalloutBox != nullptr)
    {
        dismissBox (settingsCalloutBox);
        return;
    }

    // Built at the first opening and kept for later ones, so the callbacks below are installed
    // once.
    if (optionsView == nullptr)
    {
        optionsView = neighbours->createOptionsView (processor, deviceManagerHook);
        // These three hooks are handed over as they stand at the first opening, so they have to be
        // set before it.
        optionsView->getSampleRateOverrideValue = overrideSampleRateValueHook;
        optionsView->getCheckForNewVersionValue = checkForNewVersionValueHook;
        optionsView->getAllowBluetoothInputValue = allowBluetoothInputValueHook;
        optionsView->sliderSnapChanged = [this] { updateSliderSnap(); };
        optionsView->languageChosen = [this] (const juce::String& code) { return setupLocalisation (code); };
        // The application's hook is read at the call, so one installed later is used too.
        optionsView->saveSettings = [this]
        {
            if (saveAppStateHook)
                saveAppStateHook();
        };
        optionsView->keyShortcutsChanged = [this] { updateUseKeybindings(); };
        // Paired with the removal in closeCalloutPanels.
        optionsView->addComponentListener (this);
    }

    // A window 800 wide gives 348, one 320 wide gives 290, and one under 30 gives 0 rather than a
    // negative width.
    const int width = juce::jlimit (0, settingsWidth, getWidth() - 30);
    // With a preferred height of 300, a window 500 high gives 308, while one 350 high limits it to
    // 260.
    const int height = juce::jmax (0, juce::jmin (getHeight() - 90, optionsView->getPreferredHeight() + 8));

    // The box owns and deletes this wrapper. The options view is only its child, so it is detached
    // then and can be wrapped again.
    auto wrapper = std::make_unique<juce::Component>();
    wrapper->addAndMakeVisible (*optionsView);
    optionsView->setBounds (0, 0, width, height);
    wrapper->setSize (width, height);

    optionsView->updateState (false);

    settingsCalloutBox = launchCallout (std::move (wrapper),
                                        getLocalArea (titleLabel.get(), titleLabel->getLocalBounds()).reduced (10), *this);
    settingsClosedTime = 0;

    // Focus is requested after the launch, once the page has a place on screen.
    if (auto* tabs = optionsTabs())
        if (auto* page = tabs->getCurrentContentComponent())
        {
            page->setWantsKeyboardFocus (true);
            page->grabKeyboardFocus();
        }
}

void VelorinAudioProcessorEditor::togglePanelCallout (juce::Component::SafePointer<juce::CallOutBox>& box, bool show,
                                                      juce::Component& panel, juce::Rectangle<int> panelSize,
                                                      juce::FlexBox& layout, juce::Component& anchor, juce::Component& focus,
                                                      const std::function<void()>& afterLayout)
{
    // Tested before show, so an open box is closed whatever the caller asked for.
    if (box != nullptr)
    {
        dismissBox (box);
        return;
    }
    if (! show)
        return;

    // The order matters: the panel gets its size here, the flex layout fills that size, and
    // afterLayout may then read the children's final bounds.
    auto viewport = makeCalloutViewport (panel, panelSize.getWidth(), panelSize.getHeight());
    layout.performLayout (panel.getLocalBounds());
    if (afterLayout)
        afterLayout();

    box = launchCallout (std::move (viewport), getLocalArea (&anchor, anchor.getLocalBounds()), *this);
    focus.grabKeyboardFocus();
}

void VelorinAudioProcessorEditor::showMetConfig (bool show)
{
    // The empty callback is skipped, as nothing in this panel depends on the finished layout.
    togglePanelCallout (metronomeCalloutBox, show, metronomePanel, { metronomePanelWidth, metronomePanelHeight },
                        layoutBoxes.metronomePanelBox, *metronomeConfigButton, *metronomeTempoSlider, {});
}

void VelorinAudioProcessorEditor::showEffectsConfig (bool show)
{
    togglePanelCallout (effectsCalloutBox, show, mainEffectsPanel, { effectsPanelWidth, effectsPanelHeight },
                        layoutBoxes.effectsPanelBox, *mainEffectsButton, *reverbEnableButton, [this]
                        {
                            // The background frames the reverb's title row with 2 pixels to spare.
                            const auto enable = reverbEnableButton->getBounds();
                            const auto style = reverbStyleChoice->getBounds();
                            // With the enable button at x 10, y 5 and height 30, and the style
                            // chooser ending at x 250, the frame starts at 8, 3 and measures 244
                            // by 34. The jmax calls keep its width and height from going negative.
                            const juce::Rectangle<int> frame (juce::jmin (enable.getX(), style.getRight()) - 2,
                                                              enable.getY() - 2,
                                                              juce::jmax (style.getRight() - enable.getX(), 0) + 4,
                                                              juce::jmax (enable.getHeight(), -4) + 4);
                            mainEffectsBackground->setRectangle (juce::Parallelogram<float> (frame.toFloat()));
                        });
}

// Must run while the panels and the options view still exist, since the boxes hold them as
// children.
void VelorinAudioProcessorEditor::closeCalloutPanels()
{
    // Not through dismiss(): that acts later, when the panels these boxes show are gone.
    for (auto* box : { &settingsCalloutBox, &metronomeCalloutBox, &effectsCalloutBox })
    {
        if (*box != nullptr)
        {
            (*box)->exitModalState (0);
            (*box)->setVisible (false);
        }
        *box = nullptr;
    }
    if (optionsView != nullptr)
        optionsView->removeComponentListener (this);
}

//==============================================================================
void VelorinAudioProcessorEditor::showGroupMenu (bool)
{
    // The callback's switch goes by position in this list, so reordering or inserting items means
    // changing its cases too.
    juce::Array<GenericItemChooserItem> items;
    items.add (GenericItemChooserItem (TRANS ("Copy Group Link")));
    items.add (GenericItemChooserItem (TRANS ("Group Latency Match..."), {}, nullptr, true));
    items.add (GenericItemChooserItem (TRANS ("Suggest New Group..."), {}, nullptr, true));

    // The menu prefers the enclosing plugin editor as parent, then the button's direct parent.
    // With neither, the area is in screen coordinates and the height limit is 0.
    juce::Component* parent = groupMenuButton->findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (parent == nullptr)
        parent = groupMenuButton->getParentComponent();
    const auto area = parent != nullptr ? parent->getLocalArea (groupMenuButton.get(), groupMenuButton->getLocalBounds())
                                        : groupMenuButton->getScreenBounds();
    const int maxHeight = parent != nullptr ? parent->getHeight() - 30 : 0;

    // The window can be closed while the menu is open, so the callback holds a safe pointer
    // instead of this.
    juce::Component::SafePointer<VelorinAudioProcessorEditor> safeThis (this);
    GenericItemChooser::launchPopupChooser (
        items, area, parent,
        [safeThis] (GenericItemChooser*, int index)
        {
            if (safeThis == nullptr)
                return;
            auto& window = *safeThis;
            switch (index)
            {
                case 0:
                    // The tip depends on the copy's result, so a failed copy is not announced as
                    // done.
                    if (window.connectView->copyInfoToClipboard (true, nullptr))
                        window.showPopTip (TRANS ("Copied group connection info to clipboard for you to share with others"),
                                           3000, window.groupMenuButton.get());
                    break;
                case 1: window.showLatencyMatchView(); break;
                case 2: window.showSuggestGroupView(); break;
                default: break;
            }
        },
        -1, maxHeight);
}

//==============================================================================
void VelorinAudioProcessorEditor::showPopTip (const juce::String& text, int timeoutMs, juce::Component* target, int)
{
    // One bubble serves every tip, so a new message replaces the one still showing.
    if (popTip == nullptr)
    {
        popTip = std::make_unique<juce::BubbleMessageComponent> (popTipFadeMs);
        popTip->setAllowedPlacement (juce::BubbleComponent::above | juce::BubbleComponent::below);
    }

    // A target inside an editor has the bubble placed in that editor; otherwise this window holds
    // it. Without a target it points at a strip at the top centre: x 350 to 450 in a window 800
    // wide.
    auto* editor = target != nullptr ? target->findParentComponentOfClass<juce::AudioProcessorEditor>() : nullptr;
    if (editor != nullptr)
    {
        // The bubble needs a parent before showAt, which also makes it visible; adding it again
        // moves it from any earlier parent.
        editor->addChildComponent (*popTip);
        editor->toFront (false);
    }
    else
    {
        addChildComponent (*popTip);
    }

    juce::AttributedString message;
    message.setText (text);
    message.setJustification (juce::Justification::centred);
    // Looked up for each tip, so a changed colour scheme applies from the next one.
    message.setColour (findColour (popTipTextColourId));
    message.setFont (juce::Font (12.0f));

    // The bubble lays the text out with balanced lines of at most 256 pixels.
    if (target != nullptr)
        popTip->showAt (target, message, timeoutMs);
    else
        popTip->showAt (juce::Rectangle<int> (getWidth() / 2 - 50, 0, 100, 2), message, timeoutMs);
    popTip->toFront (false);
}
