// Japanese, Korean and Chinese text in the real main window under Xvfb, with the universal font
// off and the interface in English: a peer named in kana joins a group named in simplified
// Chinese and sends a Japanese, a Korean and a Chinese chat line; opened with clicks, the chat
// panel shows each line and the peer's name, the top bar the group's name, the peer's row its
// name, and the options' language list the languages' own names. Each shows glyphs: ink where
// the text is, unlike the row of missing-glyph boxes that the same font draws for as many
// characters that no face has (what those texts looked like before the look-and-feel drew the
// characters DejaVu Sans lacks with other faces). Screenshots of the chat and of the list are
// kept.
#include "VelorinPluginEditor.h"

#include "ChatView.h"
#include "EngineNetworkTestSupport.h"
#include "GenericItemChooser.h"
#include "OptionsView.h"
#include "TeskLookAndFeel.h"
#include "VelorinNeighbourFactory.h"
#include "focused_main_window.h"
#include "glyph_pixels.h"
#include "message_pump.h"
#include "scoped_environment.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using P = VelorinAudioProcessor;

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** Set up before the window: the interface in English, and the framework's typefaces and
    cached glyphs forgotten (an earlier window of the process may have had the universal font,
    and a font keeps the typeface it first got). */
struct EnglishWithFreshTypefaces
{
    ScopedEnvironment language { "LANGUAGE", "en" };
    EnglishWithFreshTypefaces() { juce::Typeface::clearTypefaceCache(); }
    ~EnglishWithFreshTypefaces() { juce::Typeface::clearTypefaceCache(); }
};

/** The screenshot of the window as the X server shows it, kept in the test artefacts. */
juce::Image screenshotOf (juce::Component& window, const juce::String& name)
{
    const auto file = test_artefacts::screenshot (window, name);
    return file.existsAsFile() ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
}

/** Whether the area of the screenshot shows the text as glyphs of the font: enough ink, and
    unlike the missing-glyph boxes the font draws for as many characters no face has. */
::testing::AssertionResult showsGlyphs (const juce::Image& shot, juce::Rectangle<int> area, const juce::String& text,
                                        const juce::Font& font)
{
    if (area.isEmpty())
        return ::testing::AssertionFailure() << "no place for \"" << text << "\"";
    const auto ink = glyph_pixels::inkOf (shot, area);
    const auto boxesImage = glyph_pixels::rendering (glyph_pixels::missingGlyphsLike (text), font);
    const auto boxes = glyph_pixels::inkOf (boxesImage, boxesImage.getBounds());
    // Drawn as boxes, the text matches them within a pixel (measured: unlikeness 0 to 0.06);
    // drawn as glyphs, a third or more of the ink is elsewhere (0.33 to 0.52).
    const float unlike = glyph_pixels::unlikeness (ink, boxes);
    if (ink.count() < text.length() * 8)
        return ::testing::AssertionFailure() << "\"" << text << "\" at " << area.toString() << ": only "
                                             << ink.count() << " pixels of ink";
    if (unlike < 0.2f)
        return ::testing::AssertionFailure() << "\"" << text << "\" at " << area.toString()
                                             << " looks like missing-glyph boxes (unlikeness " << unlike << ")";
    return ::testing::AssertionSuccess();
}

void findLabels (juce::Component& root, const juce::String& text, std::vector<juce::Label*>& found)
{
    if (auto* label = dynamic_cast<juce::Label*> (&root); label != nullptr && label->getText() == text && label->isShowing())
        found.push_back (label);
    for (auto* child : root.getChildren())
        findLabels (*child, text, found);
}

GenericItemChooser* findChooser (juce::Component& root)
{
    if (auto* chooser = dynamic_cast<GenericItemChooser*> (&root))
        return chooser;
    for (auto* child : root.getChildren())
        if (auto* found = findChooser (*child))
            return found;
    return nullptr;
}

struct MainWindowCjkText : EnglishWithFreshTypefaces, FocusedMainWindowWith<VelorinNeighbourFactory>
{
    engine_net::TestServer server;
    engine_net::Recorder myEvents, peerEvents;
    std::unique_ptr<P> peer;
    const juce::String peerName = utf8 ("\xe3\x81\x95\xe3\x81\x8f\xe3\x82\x89");   // さくら
    const juce::String groupName = utf8 ("\xe6\x8e\x92\xe7\xbb\x83\xe5\xae\xa4");  // 排练室

    void SetUp() override
    {
        FocusedMainWindowWith::SetUp();
        window->setSize (1000, 700);
        ASSERT_TRUE (server.start());
        engine->setRateAndBufferSizeDetails (48000.0, 256);
        engine->prepareToPlay (48000.0, 256);
        engine->setCurrentUsername ("me");
        engine->addClientListener (&myEvents);
        peer = engine_net::preparedEngine (home.dir.getChildFile ("peer"));
        peer->addClientListener (&peerEvents);
        peer->setCurrentUsername (peerName);
    }

    void TearDown() override
    {
        FocusedMainWindowWith::TearDown();
        engine->removeClientListener (&myEvents);
        peer->removeClientListener (&peerEvents);
        engine->removeAllRemotePeers();
        peer.reset();
        server.stop();
        pumpMessages (20);
    }

    bool join (P& e, engine_net::Recorder& events)
    {
        if (! e.connectToServer ("127.0.0.1", server.port, e.getCurrentUsername(), ""))
            return false;
        if (! pumpUntil ([&] { return events.has ("connected:1"); }, 8000))
            return false;
        e.joinServerGroup (groupName, "", false);
        return pumpUntil ([&] { return events.count ("joined:1:" + groupName) > 0; }, 8000);
    }

    /** Both engines in the group, each with the other as a connected, named peer. */
    bool meet()
    {
        return join (*engine, myEvents) && join (*peer, peerEvents)
            && pumpUntil ([&] {
                   return engine->getNumberRemotePeers() == 1 && peer->getNumberRemotePeers() == 1
                       && engine->getRemotePeerConnected (0) && peer->getRemotePeerConnected (0)
                       && engine->getRemotePeerUserName (0) == peerName;
               }, 15000);
    }

    ChatView& chat() { return *dynamic_cast<ChatView*> (window->chatView.get()); }

    /** Where the chat's transcript shows the text (where it first starts `context`), in the
        window. */
    juce::Rectangle<int> transcriptArea (const juce::String& text, const juce::String& context = {})
    {
        auto& editor = chat().chatTextEditor;
        const int start = editor.getText().indexOf (context.isEmpty() ? text : context);
        if (start < 0)
            return {};
        const auto bounds = editor.getTextBounds ({ start, start + text.length() }).getBounds();
        return window->getLocalArea (&editor, bounds);
    }

    /** Where a label draws its text, in the window. */
    juce::Rectangle<int> textAreaOf (juce::Label& label)
    {
        return window->getLocalArea (&label, label.getBorderSize().subtractedFrom (label.getLocalBounds()));
    }
};

} // namespace

TEST_F (MainWindowCjkText, ChatLinesAndThePeersAndGroupsNamesShowGlyphsWithoutTheUniversalFont)
{
    ASSERT_FALSE (engine->getUseUnivFont());
    ASSERT_EQ (window->languageCode, "en");
    ASSERT_TRUE (meet());

    ASSERT_TRUE (x11_input::click (*window->chatButton, window->chatButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return chat().isShowing() && chat().chatTextEditor.isShowing(); }, 3000));

    struct Line { const char* language; juce::String text; };
    const Line lines[] = {
        { "Japanese", utf8 ("\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x81"
                            "\xe3\x81\xbf\xe3\x81\xaa\xe3\x81\x95\xe3\x82\x93") },                     // こんにちは、みなさん
        { "Korean", utf8 ("\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94 "
                          "\xec\x97\xac\xeb\x9f\xac\xeb\xb6\x84") },                                   // 안녕하세요 여러분
        { "Chinese", utf8 ("\xe5\xa4\xa7\xe5\xae\xb6\xe5\xa5\xbd\xef\xbc\x8c\xe6\xac\xa2\xe8\xbf\x8e") },   // 大家好，欢迎
    };
    for (const auto& line : lines)
    {
        VLChatEvent event;
        event.type = VLChatEvent::ownMessage;
        event.group = groupName;
        event.from = peerName;
        event.message = line.text;
        ASSERT_TRUE (peer->broadcastChatEvent (event)) << line.language;
        ASSERT_TRUE (pumpUntil ([&] { return chat().chatTextEditor.getText().contains (line.text); }, 8000))
            << line.language << " line in the transcript: " << chat().chatTextEditor.getText();
    }
    ASSERT_TRUE (pumpUntil ([&] { return window->groupNameLabel->getText() == groupName; }, 3000))
        << window->groupNameLabel->getText();
    std::vector<juce::Label*> peerLabels;
    ASSERT_TRUE (pumpUntil ([&] {
        peerLabels.clear();
        findLabels (*window, peerName, peerLabels);
        return ! peerLabels.empty();
    }, 5000)) << "the peer's row shows its name";
    pumpMessages (300);

    const auto shot = screenshotOf (*window, "cjk-chat-lines");
    ASSERT_TRUE (shot.isValid());

    for (const auto& line : lines)
        EXPECT_TRUE (showsGlyphs (shot, transcriptArea (line.text), line.text, chat().messageFont)) << line.language << " chat line";
    // The header over the peer's lines: its name, then the time after six spaces.
    EXPECT_TRUE (showsGlyphs (shot, transcriptArea (peerName, peerName + "      "), peerName, chat().headerFont))
        << "the peer's name over its lines";
    auto& group = *window->groupNameLabel;
    EXPECT_TRUE (showsGlyphs (shot, textAreaOf (group), groupName, group.getLookAndFeel().getLabelFont (group)))
        << "the group's name in the top bar";
    auto& row = *peerLabels.front();
    EXPECT_TRUE (showsGlyphs (shot, textAreaOf (row), peerName, row.getLookAndFeel().getLabelFont (row)))
        << "the peer's name in its row";
}

TEST_F (MainWindowCjkText, TheOptionsLanguageListShowsJapaneseKoreanAndChineseNamesWithoutTheUniversalFont)
{
    ASSERT_FALSE (engine->getUseUnivFont());
    ASSERT_TRUE (x11_input::click (*window->settingsButton, window->settingsButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return window->optionsView != nullptr && window->optionsView->isShowing(); }, 3000));
    auto& options = *dynamic_cast<OptionsView*> (window->optionsView.get());
    auto& tabs = *options.tabs;
    tabs.setCurrentTabIndex (tabs.getTabNames().indexOf ("OPTIONS"));
    auto& choice = options.languageChoice;
    if (auto* viewport = choice.findParentComponentOfClass<juce::Viewport>())
        viewport->setViewPosition (0, juce::jmax (0, viewport->getViewedComponent()->getLocalPoint (&choice, juce::Point<int>()).y - 20));
    ASSERT_TRUE (pumpUntil ([&] { return choice.isShowing(); }, 3000));

    ASSERT_TRUE (x11_input::click (choice, choice.getLocalBounds().getCentre()));
    GenericItemChooser* chooser = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (chooser = findChooser (*window)) != nullptr && chooser->isShowing(); }, 3000))
        << "the language list opens in the window";
    juce::ListBox* list = nullptr;
    for (auto* child : chooser->getChildren())
        if (auto* box = dynamic_cast<juce::ListBox*> (child))
            list = box;
    ASSERT_NE (list, nullptr);

    // The chooser's item font (16 x the font scale), as it measures its rows.
    const juce::Font itemFont (16.0f * TeskLookAndFeel::fontScale);
    const char* names[] = { "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",                                       // 日本語
                            "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",                                       // 한국어
                            "\xe4\xb8\xad\xe6\x96\x87\xef\xbc\x88\xe7\xae\x80\xe4\xbd\x93\xef\xbc\x89" };   // 中文（简体）
    // The row whose item reads "<native name> - <English name>".
    const auto rowOf = [&] (const juce::String& nativeName) {
        for (int i = 0; i < chooser->getItems().size(); ++i)
            if (chooser->getItems()[i].name.startsWith (nativeName + " - "))
                return i;
        return -1;
    };
    for (const auto* name : names)
    {
        const int row = rowOf (utf8 (name));
        ASSERT_GE (row, 0) << utf8 (name) << " is in the list: " << chooser->getItems()[9].name;
        list->scrollToEnsureRowIsOnscreen (row);
    }
    pumpMessages (300);
    const auto shot = screenshotOf (*window, "cjk-language-list");
    ASSERT_TRUE (shot.isValid());

    for (const auto* name : names)
    {
        const auto nativeName = utf8 (name);
        // The row's text starts 8 pixels in; the native name is its first part.
        const auto rowArea = list->getRowPosition (rowOf (nativeName), true);
        const juce::Rectangle<int> nameArea (rowArea.getX() + 8, rowArea.getY(),
                                             (int) std::ceil (itemFont.getStringWidthFloat (nativeName)) + 1, rowArea.getHeight());
        EXPECT_TRUE (showsGlyphs (shot, window->getLocalArea (list, nameArea), nativeName, itemFont)) << nativeName;
    }
}
