// ChatView: the chat menu, the font choosers, clearing the chat and saving the transcript.
#include "ChatView.h"

void ChatView::showMenu() {}

void ChatView::showSaveChat() {}

juce::File ChatView::proposedTranscriptFile (const juce::File& folder, const juce::Time&)
{
    return folder;
}

juce::String ChatView::transcriptFileText (const juce::String& transcript)
{
    return transcript;
}

bool ChatView::writeTranscript (const juce::File&, const juce::String&)
{
    return false;
}

void ChatView::openSaveDialog (const juce::File&, std::function<void (const juce::Array<juce::URL>&)>) {}
