// ConnectView: share and room links over the pasteboard, and the pop tip.
//
// The link form itself (writing, reading, finding it in text) is ShareLink's; this file picks
// what goes into a link (the connected group, else the private group's fields), moves the text
// to and from the pasteboard through the panel's two pasteboard functions, and confirms a copy
// with a bubble.
#include "ConnectView.h"

#include "DefaultConnectionTarget.h"
#include "ShareLink.h"
#include "TeskLookAndFeel.h"
#include "VelorinPluginEditor.h"

namespace
{
constexpr int popTipFadeMs = 150;

/** The framework's bubble balances its lines for a fixed width of 256; this one lays the text
    out for the width it is given (the same padding around it). */
class WidthLimitedBubble : public juce::BubbleMessageComponent
{
public:
    WidthLimitedBubble (const juce::AttributedString& text, int maxWidth)
        : juce::BubbleMessageComponent (popTipFadeMs)
    {
        layout.createLayoutWithBalancedLineLengths (text, (float) juce::jmax (1, maxWidth));
    }

    void getContentSize (int& w, int& h) override
    {
        w = (int) (paddingX + layout.getWidth());
        h = (int) (paddingY + layout.getHeight());
    }

    void paintContent (juce::Graphics& g, int w, int h) override
    {
        layout.draw (g, { paddingX / 2.0f, paddingY / 2.0f, (float) w - paddingX, (float) h - paddingY });
    }

private:
    static constexpr float paddingX = 20.0f, paddingY = 14.0f;
    juce::TextLayout layout;
};
} // namespace

bool ConnectView::copyInfoToClipboard (bool singleURL, juce::String* textOut)
{
    // The server part exactly as typed (a host, or host:port); the default server when empty.
    auto serverPart = serverHostEditor->getText();
    if (serverPart.isEmpty())
        serverPart = DefaultConnectionTarget::defaultServerHost();

    // Connected: the group joined, whatever the fields say now. Otherwise only the private
    // group's page offers a group to share.
    const bool connected = processor.isConnectedToServer();
    juce::String groupName, groupPassword;
    if (connected)
    {
        groupName = currentConnectionInfo.groupName;
        groupPassword = currentConnectionInfo.groupPassword;
    }
    else if (tabs->getCurrentContentComponent() == privateGroupViewport.get())
    {
        groupName = groupNameEditor->getText().trim();
        groupPassword = groupPasswordEditor->getText();
    }

    if (groupName.isEmpty())
        return false;

    const auto link = ShareLink::write (serverPart, groupName, groupPassword, connected && currentConnectionInfo.groupIsPublic);
    const auto text = singleURL ? link : ShareLink::shareText (link);

    setPasteboardText (text);
    if (textOut != nullptr)
        *textOut = text;
    return true;
}

bool ConnectView::handleVelorinURL (const juce::URL& url)
{
    // The full text, query included: the reader checks scheme, host and port on the text and
    // takes the parameters from it.
    return ShareLink::read (url.toString (true), DefaultConnectionTarget::defaultServerHost(), currentConnectionInfo);
}

juce::String ConnectView::findLinkOnPasteboard()
{
    return ShareLink::findIn (getPasteboardText());
}

bool ConnectView::attemptToPasteConnectionFromClipboard()
{
    const auto link = findLinkOnPasteboard();
    if (link.isEmpty() || ! handleVelorinURL (juce::URL (link)))
        return false;

    // Taken: the pasteboard is emptied so that the same link is not picked up again. On X11
    // the framework only queues the change of the clipboard's owner; asking about the
    // clipboard sends it now, so that another program's paste finds the empty text at once.
    setPasteboardText ({});
    getPasteboardText();
    return true;
}

bool ConnectView::clipboardHoldsRoomLink()
{
    const auto link = findLinkOnPasteboard();
    if (link.isEmpty())
        return false;

    const auto saved = currentConnectionInfo;
    const bool accepted = handleVelorinURL (juce::URL (link));
    currentConnectionInfo = saved;
    return accepted;
}

void ConnectView::showPopTip (const juce::String& message, int timeoutMs, juce::Component* target, int maxWidth)
{
    juce::AttributedString text;
    text.setText (message);
    text.setJustification (juce::Justification::centred);
    text.setColour (findColour (juce::TextButton::textColourOffId));
    text.setFont (juce::Font (12.0f * TeskLookAndFeel::fontScale));

    // One bubble at a time: the new one replaces (and deletes) the last.
    popTip = std::make_unique<WidthLimitedBubble> (text, maxWidth);
    popTip->setAllowedPlacement (juce::BubbleComponent::above);

    // Over the main window when the target is inside it, so that the bubble is not clipped by
    // the panel; else over the panel.
    juce::Component* bubbleParent = this;
    if (target != nullptr)
        if (auto* editor = target->findParentComponentOfClass<VelorinAudioProcessorEditor>())
            bubbleParent = editor;
    bubbleParent->addChildComponent (*popTip);

    if (target != nullptr)
        popTip->showAt (target, text, timeoutMs);
    else
        popTip->showAt (juce::Rectangle<int> (getWidth() / 2 - 50, 0, 100, 2), text, timeoutMs);

    popTip->toFront (false);
}
