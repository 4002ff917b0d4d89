// The options panel on real engines of both deliverables: its tabs and rows, the language and
// send-quality items, the read-back from the engine, the UDP port field (with real sockets),
// the limiter toggle, the restart prompts through the panel's seams, and the toggles that call
// back into the window.
#include "OptionsView.h"

#include "EngineTestSupport.h"
#include "GenericItemChooser.h"
#include "message_pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct DeliverableCase
{
    Deliverable deliverable;
    const char* name;
};

const DeliverableCase bothDeliverables[] = { { Deliverable::application, "application" },
                                             { Deliverable::plugin, "plugin" } };

// juce::String does not take plain char text with bytes above 127 as UTF-8, so the native language
// names have to go through this explicit conversion.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** An engine (in a temporary home) and its panel; the panel's prompt seam records every prompt
    and keeps its answer for the test to give. */
struct PanelFixture
{
    // The font choice and the language code are set before the panel is built, because the
    // language selection is taken at construction and a later updateState leaves it alone.
    explicit PanelFixture (Deliverable deliverable, bool universalFont = false, const juce::String& language = {},
                           bool withDeviceManager = true)
    {
        engine = makeEngine (deliverable);
        engine->setUseUnivFont (universalFont);
        engine->setLangOverrideCode (language);
        // The panel gets a function and not the device manager itself. When the function returns
        // null, the panel has no AUDIO page, even in the application.
        panel = std::make_unique<OptionsView> (*engine, [this, withDeviceManager]
                                               { return withDeviceManager ? &deviceManager : nullptr; });
        panel->showRestartPrompt = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
        {
            // The answer is stored and not called, so a test can look at the state while the
            // question is open, then answer it or destroy the panel first.
            prompts.push_back ({ title, message, std::move (answer) });
        };
        // Quit and save only leave a mark and a time here. The shared event list gives their order
        // and the two time points allow the delay to be measured.
        panel->quitApplication = [this] { events.push_back ("quit"); quitTime = Clock::now(); };
        panel->saveSettings = [this] { events.push_back ("save"); saveTime = Clock::now(); };
        panel->setSize (348, 629);
    }

    // The panel refers to the engine and has to go first. Doing this by hand also keeps the stored
    // prompt answers alive until both are gone, as the members declared after the panel would
    // otherwise be destroyed before it.
    ~PanelFixture()
    {
        panel.reset();
        engine.reset();
    }

    struct Prompt
    {
        juce::String title, message;
        // Called with true for OK and false for Cancel.
        std::function<void (bool)> answer;
    };

    TempHome home;
    // Declared before the panel, which is handed a pointer to it, and therefore destroyed after
    // it.
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<VelorinAudioProcessor> engine;
    std::unique_ptr<OptionsView> panel;
    std::vector<Prompt> prompts;
    std::vector<std::string> events;
    Clock::time_point saveTime, quitTime;
};

/** Runs the body once per deliverable, each time with a fresh engine and panel. */
template <typename Body>
void forEachDeliverable (Body&& body)
{
    for (const auto& c : bothDeliverables)
    {
        SCOPED_TRACE (c.name);
        PanelFixture f (c.deliverable);
        // The body also learns whether this is the application. A failing ASSERT inside the body
        // returns from the body alone, so the other deliverable is still tested, and the trace
        // tells which one failed.
        body (f, c.deliverable == Deliverable::application);
    }
}

juce::StringArray tabNames (OptionsView& panel)
{
    return panel.tabs->getTabNames();
}

// Searches depth first, the component itself before its children, and returns the first chooser
// found or null when the tree has none.
GenericItemChooser* findChooser (juce::Component& root)
{
    if (auto* chooser = dynamic_cast<GenericItemChooser*> (&root))
        return chooser;
    for (auto* child : root.getChildren())
        if (auto* chooser = findChooser (*child))
            return chooser;
    return nullptr;
}

// Looks through all top-level components on the desktop, so it finds the popup whether it sits in
// a window of its own or inside another one. It returns null until one is open, which makes it
// usable as a wait condition.
GenericItemChooser* findOpenChooser()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* chooser = findChooser (*desktop.getComponent (i)))
            return chooser;
    return nullptr;
}
} // namespace

//==============================================================================
TEST (OptionsViewTabs, TabsAndRowsFollowTheDeliverable)
{
    // Follows one panel per deliverable through its tabs, the pages behind them and the rows on
    // the options page.
    forEachDeliverable ([&] (PanelFixture& f, bool app)
    {
        auto& panel = *f.panel;

        EXPECT_EQ (tabNames (panel), app ? juce::StringArray ("AUDIO", "OPTIONS", "RECORDING")
                                         : juce::StringArray ("OPTIONS", "RECORDING"));
        EXPECT_EQ (panel.audioSetupComp != nullptr, app);
        if (app)
        {
            EXPECT_EQ (panel.tabs->getTabContentComponent (0), &panel.audioViewport);
            EXPECT_EQ (panel.audioViewport.getViewedComponent(), panel.audioSetupComp.get());
        }
        // The AUDIO tab comes first in the application and moves the other pages up by one, so the
        // options page is at index 1 there and at 0 in the plug-in.
        EXPECT_EQ (panel.tabs->getTabContentComponent (app ? 1 : 0), &panel.optionsViewport);
        EXPECT_EQ (panel.optionsViewport.getViewedComponent(), &panel.optionsPage);
        EXPECT_EQ (panel.tabs->getTabbedButtonBar().getCurrentTabIndex(), 0);
        for (int i = 0; i < panel.tabs->getNumTabs(); ++i)
        {
            auto* tabButton = panel.tabs->getTabbedButtonBar().getTabButton (i);
            ASSERT_NE (tabButton, nullptr);
            EXPECT_EQ (tabButton->getRadioGroupId(), 3);
            EXPECT_TRUE (tabButton->getWantsKeyboardFocus());
            EXPECT_EQ (panel.tabs->getTabBackgroundColour (i), juce::Colour (0xff1a1a1a));
        }

        // Rows of one deliverable alone: created in both, on the page only in their own.
        EXPECT_EQ (panel.overrideSampleRateButton.getParentComponent() == &panel.optionsPage, app);
        // The save and reset buttons are looked for by component name among the children of the
        // page, so the test sees what is really on the page and not just what was created.
        bool hasSave = false, hasReset = false;
        for (auto* child : panel.optionsPage.getChildren())
        {
            hasSave = hasSave || child->getName() == "saveopt";
            hasReset = hasReset || child->getName() == "resetopt";
        }
        EXPECT_EQ (hasSave, ! app);
        EXPECT_EQ (hasReset, ! app);

        // The rows both deliverables share, by their texts and names.
        for (auto* shared : std::initializer_list<juce::Component*> {
                 &panel.languageChoice, &panel.useUniversalFontButton, &panel.sendQualityChoice,
                 &panel.changeAllQualButton, &panel.bufferTimeSlider, &panel.autoNetbufModeChoice,
                 &panel.dropThreshSlider, &panel.defaultLevelSlider, &panel.useLimiterButton,
                 &panel.sliderSnapButton, &panel.autoReconnectButton, &panel.useSpecificUdpPortButton,
                 &panel.udpPortEditor, &panel.disableShortcutsButton, &panel.dynamicResamplingButton })
            EXPECT_EQ (shared->getParentComponent(), &panel.optionsPage);
        EXPECT_EQ (panel.bufferTimeSlider.getName(), "time");
        EXPECT_EQ (panel.dropThreshSlider.getName(), "dropthresh");
        EXPECT_EQ (panel.defaultLevelSlider.getName(), "uservol");
        EXPECT_EQ (panel.udpPortEditor.getName(), "udp");
        EXPECT_EQ (panel.disableShortcutsButton.getButtonText(), "Disable keyboard shortcuts");
        EXPECT_TRUE (panel.aboutLabel.getText().startsWith ("Quorvane 1.7.13\n"));

        // The jitter modes.
        ASSERT_EQ (panel.autoNetbufModeChoice.getNumItems(), 4);
        const char* modes[] = { "Manual", "Auto Up", "Auto", "Initial Auto" };
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (panel.autoNetbufModeChoice.getItemName (i), modes[i]);
            // The ident of a mode equals its index, and this is also the number the engine stores
            // as its mode.
            EXPECT_EQ (panel.autoNetbufModeChoice.getItemIdent (i), i);
        }
    });
}

// The application would have the AUDIO tab, but here the function returns null. The tabs are then
// the same two as in the plug-in, so the page depends on the device manager as well.
TEST (OptionsViewTabs, NoAudioPageWithoutADeviceManager)
{
    PanelFixture f (Deliverable::application, false, {}, false);
    EXPECT_EQ (tabNames (*f.panel), juce::StringArray ("OPTIONS", "RECORDING"));
    EXPECT_EQ (f.panel->audioSetupComp, nullptr);
}

//==============================================================================
TEST (OptionsViewLanguage, ItemsWithTheUniversalFontOnAndOff)
{
    // This table and the two below run parallel: one index is the row in the chooser, the item's
    // ident and the place of its code in languageCodes.
    const char* english[] = { "System Default Language", "English", "Spanish", "French", "Italian", "German",
                              "Portuguese (Portugal)", "Portuguese (Brazil)", "Dutch", "Japanese", "Korean",
                              "Chinese (Simplified)", "Russian" };
    // The names are UTF-8 bytes. The French one is split into two literals because a hex escape
    // takes in every hex digit that follows, and the a of \"ais\" is one. Row 0 is never read, as
    // only rows from 2 on get a native name.
    const char* nativeNames[] = { "", "English", "espa\xc3\xb1ol", "fran\xc3\xa7" "ais", "italiano", "Deutsch",
                                  "Portugu\xc3\xaas (Portugal)", "Portugu\xc3\xaas (Brasil)", "Nederlands",
                                  "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",
                                  "\xe4\xb8\xad\xe6\x96\x87\xef\xbc\x88\xe7\xae\x80\xe4\xbd\x93\xef\xbc\x89",
                                  "\xd1\x80\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9" };
    // Row 0 has the empty code, which stands for following the system's language.
    const char* codes[] = { "", "en", "es", "fr", "it", "de", "pt-pt", "pt-br", "nl", "ja", "ko", "zh-hans", "ru" };

    for (const auto& c : bothDeliverables)
        for (const bool universalFont : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (universalFont ? " universal font" : " own fonts"));
            PanelFixture f (c.deliverable, universalFont);
            auto& choice = f.panel->languageChoice;
            ASSERT_EQ (choice.getNumItems(), 13);
            for (int row = 0; row < 13; ++row)
            {
                SCOPED_TRACE (english[row]);
                // Each language's own name, Japanese, Korean and Chinese too whatever the font
                // choice: the look-and-feel draws their scripts either way.
                juce::String expected = english[row];
                // Row 2, for example, has to read the native name, then \" - \", then Spanish. The
                // first two rows show the English text alone.
                if (row >= 2)
                    expected = utf8 (nativeNames[row]) + " - " + english[row];
                EXPECT_EQ (choice.getItemName (row), expected);
                EXPECT_EQ (choice.getItemIdent (row), row);
                EXPECT_EQ (f.panel->languageCodes[row], codes[row]);
            }
            // Two rows are written out in full as well, so the format is checked against fixed
            // text and not only against a string put together by the test.
            EXPECT_EQ (choice.getItemName (10), utf8 ("\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 - Korean"));
            EXPECT_EQ (choice.getItemName (12), utf8 ("\xd1\x80\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9 - Russian"));
        }
}

TEST (OptionsViewLanguage, SelectionFollowsTheEngineCodeExactly)
{
    // The codes are compared exactly, with case: ko selects row 10 while KO selects nothing, like
    // a code that is not in the list. Nothing selected is -1.
    struct Case { const char* code; int row; };
    const Case cases[] = { { "", 0 }, { "ko", 10 }, { "pt-br", 7 }, { "KO", -1 }, { "xx", -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        PanelFixture f (Deliverable::plugin, false, c.code);
        EXPECT_EQ (f.panel->languageChoice.getSelectedItemIndex(), c.row);
        // updateState leaves it alone.
        f.engine->setLangOverrideCode ("de");
        // German would be row 5. None of the cases expects that row, so a read-back that followed
        // the engine would show up in each of them.
        f.panel->updateState (false);
        EXPECT_EQ (f.panel->languageChoice.getSelectedItemIndex(), c.row);
    }
}

//==============================================================================
TEST (OptionsViewSendQuality, ItemsMarksAndTheDisabledNote)
{
    forEachDeliverable ([&] (PanelFixture& f, bool app)
    {
        auto& engine = *f.engine;
        auto& choice = f.panel->sendQualityChoice;
        const int formats = engine.getNumberAudioCodecFormats();
        ASSERT_GT (formats, 2);
        // One item per codec format plus the closing note, which therefore sits at the index equal
        // to the number of formats.
        ASSERT_EQ (choice.getNumItems(), formats + 1);

        int marked = 0, plain = 0;
        for (int i = 0; i < formats; ++i)
        {
            const auto info = engine.getAudioCodecFormatInfo (i);
            // Only Opus formats below 96000 are marked. Opus at exactly 96000 is not, and neither
            // is another codec at any bitrate.
            const bool low = info.codec == VelorinAudioProcessor::AudioCodecFormatInfo::CodecOpus && info.bitrate < 96000;
            EXPECT_EQ (choice.getItemName (i), low ? info.name + " (*)" : info.name) << i;
            // The ident is one above the index. The engine stores the index, so choosing the item
            // with index 1 and ident 2 must leave 1 as the default format.
            EXPECT_EQ (choice.getItemIdent (i), i + 1);
            (low ? marked : plain)++;
        }
        // Both kinds have to occur, or the comparison of the names above would have covered only
        // one side of the rule.
        EXPECT_GT (marked, 0);
        EXPECT_GT (plain, 0);
        EXPECT_EQ (choice.getItemName (formats), "(*) not recommended");
        EXPECT_EQ (choice.getItemIdent (formats), -2);

        // Choosing a format stores it; the note's index (and anything past) is ignored.
        f.panel->choiceButtonSelected (&choice, 1, 2);
        EXPECT_EQ (engine.getDefaultAudioCodecFormat(), 1);
        // Three indexes that name no format: the note itself, one far past the end and a negative
        // one. After each of them the format chosen before has to remain.
        f.panel->choiceButtonSelected (&choice, formats, -2);
        f.panel->choiceButtonSelected (&choice, formats + 5, 0);
        f.panel->choiceButtonSelected (&choice, -1, 0);
        EXPECT_EQ (engine.getDefaultAudioCodecFormat(), 1);
    });
}

TEST (OptionsViewSendQuality, TheNoteCannotBeChosenInThePopup)
{
    PanelFixture f (Deliverable::application);
    // The popup needs a visible panel, so a host carries it on the desktop. The host is declared
    // after the fixture and is thus destroyed before the panel it shows.
    juce::Component host;
    host.setSize (360, 640);
    host.addAndMakeVisible (*f.panel);
    host.addToDesktop (0);
    host.setVisible (true);
    // Index 1 is the OPTIONS tab in the application; the send-quality chooser is on that page.
    f.panel->tabs->setCurrentTabIndex (1);
    f.panel->sendQualityChoice.setBounds (10, 10, 150, 36);

    f.panel->sendQualityChoice.showPopup();
    GenericItemChooser* chooser = nullptr;
    // The popup appears only once messages have been handled, and the condition itself stores the
    // chooser it finds for the checks below.
    ASSERT_TRUE (pumpUntil ([&] { return (chooser = findOpenChooser()) != nullptr; }, 3000));
    const auto& items = chooser->getItems();
    ASSERT_EQ (items.size(), f.engine->getNumberAudioCodecFormats() + 1);
    // The note is the last item; it is disabled and set apart by a separator, while the loop below
    // makes sure that each real format can be chosen.
    EXPECT_TRUE (items.getLast().disabled);
    EXPECT_TRUE (items.getLast().separator);
    for (int i = 0; i < items.size() - 1; ++i)
        EXPECT_FALSE (items[i].disabled) << i;
    host.removeFromDesktop();
}

//==============================================================================
TEST (OptionsViewState, ReadBackShowsTheEngine)
{
    forEachDeliverable ([&] (PanelFixture& f, bool app)
    {
        auto& engine = *f.engine;
        auto& panel = *f.panel;

        // Drop threshold: drops per second shown as seconds, held within 1 to 20.
        struct DropCase { float perSecond; double seconds; };
        // The slider shows 1 divided by the rate. A rate of 0.5 gives 2 seconds, 0.01 would give
        // 100 and is held at 20, and 4.0 would give 0.25 and is held at 1.
        for (const auto& d : { DropCase { 0.05f, 20.0 }, DropCase { 0.01f, 20.0 }, DropCase { 0.5f, 2.0 },
                               DropCase { 1.0f, 1.0 }, DropCase { 4.0f, 1.0 } })
        {
            engine.setAutoresizeDropRateThresh (d.perSecond);
            panel.updateState (false);
            EXPECT_NEAR (panel.dropThreshSlider.getValue(), d.seconds, 1.0e-6) << d.perSecond;
            // This matters for the rates outside the range: a slider that notified while it was
            // loaded would replace 0.01 with 1 / 20 = 0.05.
            EXPECT_FLOAT_EQ (engine.getAutoresizeDropRateThresh(), d.perSecond) << "loading must not write back";
        }
        // Moving the slider stores 1 / seconds.
        panel.dropThreshSlider.setValue (20.0, juce::sendNotificationSync);
        // Every value set here differs from the one before, as a JUCE slider notifies only on a
        // change. The slider stood at 1 after the loop, so 20 is a change, and 1 / 20 is stored as
        // 0.05.
        EXPECT_FLOAT_EQ (engine.getAutoresizeDropRateThresh(), 0.05f);
        panel.dropThreshSlider.setValue (1.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (engine.getAutoresizeDropRateThresh(), 1.0f);
        panel.dropThreshSlider.setValue (4.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (engine.getAutoresizeDropRateThresh(), 0.25f);

        // With several input groups, a toggle that took its state from a group other than the
        // first would be noticed.
        engine.setInputGroupCount (3);
        ASSERT_EQ (engine.getInputGroupCount(), 3);
        // The second round clears everything the first one set, so a control that can only be
        // switched on by loading would fail there.
        for (const bool on : { true, false })
        {
            SCOPED_TRACE (on ? "on" : "off");
            engine.setDefaultAudioCodecFormat (on ? 2 : 0);
            engine.setDefaultAutoNetbufMode (on ? 3 : 1);
            engine.setChangeQualForAll (on);
            engine.setUseUnivFont (on);
            engine.setSliderSnapToMouse (on);
            engine.setDisableKeyShortcuts (on);
            for (int g = 0; g < engine.getInputGroupCount(); ++g)
            {
                TeskAudio::CompressorParams params;
                // The parameters are read, changed in one field and written back, which keeps the
                // group's other limiter settings.
                engine.getInputGroupLimiterParams (g, params);
                params.enabled = g == 0 ? on : ! on;   // only group 0 counts
                engine.setInputGroupLimiterParams (g, params);
            }
            panel.updateState (false);
            EXPECT_EQ (panel.sendQualityChoice.getSelectedItemIndex(), on ? 2 : 0);
            EXPECT_EQ (panel.autoNetbufModeChoice.getSelectedItemIndex(), on ? 3 : 1);
            EXPECT_EQ (panel.changeAllQualButton.getToggleState(), on);
            EXPECT_EQ (panel.useUniversalFontButton.getToggleState(), on);
            EXPECT_EQ (panel.sliderSnapButton.getToggleState(), on);
            EXPECT_EQ (panel.disableShortcutsButton.getToggleState(), on);
            EXPECT_EQ (panel.useLimiterButton.getToggleState(), on);
        }
        // An unknown jitter mode leaves the chooser as it was.
        engine.setDefaultAutoNetbufMode (2);
        // The last round left the chooser at index 1. Mode 2 is the ident of Auto, so loading it
        // moves the selection to index 2.
        panel.updateState (false);
        EXPECT_EQ (panel.autoNetbufModeChoice.getSelectedItemIndex(), 2);
    });
}

TEST (OptionsViewState, OverrideSampleRateFollowsTheApplicationValue)
{
    forEachDeliverable ([&] (PanelFixture& f, bool app)
    {
        // A setting that starts as true stands in for the application's own value. Only the
        // application's panel may read or write it, so in the plug-in the toggle stays off and the
        // setting stays true.
        juce::Value setting (true);
        f.panel->getSampleRateOverrideValue = [&setting] { return &setting; };
        f.panel->updateState (false);
        EXPECT_EQ (f.panel->overrideSampleRateButton.getToggleState(), app);

        f.panel->overrideSampleRateButton.setToggleState (false, juce::dontSendNotification);
        // The toggle is set silently and the handler called directly, which keeps the test free of
        // posted clicks. In the application the setting turns false.
        f.panel->buttonClicked (&f.panel->overrideSampleRateButton);
        EXPECT_EQ ((bool) setting.getValue(), ! app);
    });
}

//==============================================================================
namespace
{
// Binding to port 0 lets the system pick an unused port. The probe socket closes on return, which
// leaves the port for an engine to bind. Returns 0 if the bind fails.
int freeUdpPort()
{
    juce::DatagramSocket probe;
    if (! probe.bindToPort (0, "127.0.0.1"))
        return 0;
    return probe.getBoundPort();
}
} // namespace

// Runs four inputs on each deliverable. A connected peer serves as the witness: it is dropped when
// networking moves to another port and stays when only the stored number changes.
TEST (OptionsViewPort, TheFieldStoresRebindsOrRefuses)
{
    enum class Input { boundPort, freePort, empty, tooLarge };
    struct Case
    {
        const char* name;
        Input input;
        bool restarts;     // networking moves (the peer is dropped)
        int stored;        // -1: the bound port, -2: the free port, -3: unchanged, else this value
    };
    // Real ports are known only at run time, so negative numbers stand for them here and are
    // resolved after the commit. The 0 of the empty field is meant literally.
    const Case cases[] = {
        { "bound port", Input::boundPort, false, -1 },
        { "free port", Input::freePort, true, -2 },
        { "empty", Input::empty, false, 0 },
        { "70000", Input::tooLarge, false, -3 },
    };

    for (const auto& d : bothDeliverables)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (d.name) + " " + c.name);
            PanelFixture f (d.deliverable);
            // A second engine acts as the remote peer. It lives in the loop body, so every case
            // connects to a new one.
            auto other = makeEngine (d.deliverable);
            auto& engine = *f.engine;
            auto& panel = *f.panel;
            ASSERT_GT (engine.getUdpLocalPort(), 0);
            if (c.input == Input::tooLarge)
            {
                // A port stored earlier (networking moved there) stays after the refusal.
                const int preset = freeUdpPort();
                // Gives the refusal something to preserve. With nothing stored, an unchanged value
                // would be 0 and would look just like the result of the empty field.
                engine.setUseSpecificUdpPort (preset);
                ASSERT_EQ (engine.getUdpLocalPort(), preset);
            }
            // Read after the port may have been moved above and before the peer connects, so both
            // numbers describe the state that the commit starts from.
            const int boundBefore = engine.getUdpLocalPort();
            const int storedBefore = engine.getUseSpecificUdpPort();
            ASSERT_TRUE (engine.connectRemotePeer ("127.0.0.1", other->getUdpLocalPort()));
            ASSERT_EQ (engine.getNumberRemotePeers(), 1);

            // The first call loads the panel, and with 0 stored it also switches the toggle off.
            // The toggle is then ticked silently, and the call with true refreshes the field while
            // keeping that tick.
            panel.updateState (false);
            panel.useSpecificUdpPortButton.setToggleState (true, juce::dontSendNotification);
            panel.updateState (true);
            EXPECT_TRUE (panel.udpPortEditor.isEnabled());

            const int free = c.input == Input::freePort ? freeUdpPort() : 0;
            juce::String text;
            switch (c.input)
            {
                case Input::boundPort: text = juce::String (boundBefore); break;
                case Input::freePort:  text = juce::String (free); break;
                case Input::empty:     text = {}; break;
                case Input::tooLarge:  text = "70000"; break;
            }
            // The text is set without a change message; the commit comes only from the Return
            // handler below, called directly.
            panel.udpPortEditor.setText (text, false);
            EXPECT_EQ (panel.udpPortEditor.getText(), text);
            panel.textEditorReturnKeyPressed (panel.udpPortEditor);

            // Turns the table's placeholder into the port of this round; any other value stands
            // for itself.
            const int expectedStored = c.stored == -1 ? boundBefore : c.stored == -2 ? free : c.stored == -3 ? storedBefore : c.stored;
            EXPECT_EQ (engine.getUseSpecificUdpPort(), expectedStored);
            if (c.restarts)
            {
                // A different port moves the socket, and the peer is lost with it. Entering the
                // port that is already bound stores the number but moves nothing, so that case
                // runs through the other branch.
                EXPECT_EQ (engine.getUdpLocalPort(), free);
                EXPECT_EQ (engine.getNumberRemotePeers(), 0);
            }
            else
            {
                EXPECT_EQ (engine.getUdpLocalPort(), boundBefore);
                EXPECT_EQ (engine.getNumberRemotePeers(), 1);
            }
            // The field shows the stored port, or the bound one while 0 is stored; the toggle
            // keeps its state.
            const int shown = engine.getUseSpecificUdpPort() > 0 ? engine.getUseSpecificUdpPort() : engine.getUdpLocalPort();
            EXPECT_EQ (panel.udpPortEditor.getText(), juce::String (shown));
            EXPECT_TRUE (panel.useSpecificUdpPortButton.getToggleState());
            EXPECT_TRUE (panel.udpPortEditor.isEnabled());

            // Losing the focus commits the same way.
            panel.udpPortEditor.setText ({}, false);
            panel.textEditorFocusLost (panel.udpPortEditor);
            // An empty field stores 0, meaning no specific port, also when the field is left
            // without pressing Return.
            EXPECT_EQ (engine.getUseSpecificUdpPort(), 0);
        }
}

TEST (OptionsViewPort, TheToggleStoresZeroAndLeavesNetworkingAlone)
{
    forEachDeliverable ([&] (PanelFixture& f, bool app)
    {
        auto& engine = *f.engine;
        auto& panel = *f.panel;
        const int port = freeUdpPort();
        // Storing a port through the engine moves networking to it at once, so the panel starts
        // with the port both stored and bound.
        engine.setUseSpecificUdpPort (port);
        ASSERT_EQ (engine.getUdpLocalPort(), port);

        panel.updateState (false);
        EXPECT_TRUE (panel.useSpecificUdpPortButton.getToggleState());
        EXPECT_EQ (panel.udpPortEditor.getText(), juce::String (port));
        EXPECT_TRUE (panel.udpPortEditor.isEnabled());
        EXPECT_FLOAT_EQ (panel.udpPortEditor.getAlpha(), 1.0f);

        // Untick: 0 stored, the socket stays; the field shows the bound port, disabled, dimmed.
        panel.useSpecificUdpPortButton.setToggleState (false, juce::dontSendNotification);
        panel.buttonClicked (&panel.useSpecificUdpPortButton);
        // Three things are kept apart here: the stored number goes to 0, the bound port stays, and
        // the field falls back to showing the bound port. It is the same number as before, now
        // without being stored.
        EXPECT_EQ (engine.getUseSpecificUdpPort(), 0);
        EXPECT_EQ (engine.getUdpLocalPort(), port);
        EXPECT_EQ (panel.udpPortEditor.getText(), juce::String (port));
        EXPECT_FALSE (panel.udpPortEditor.isEnabled());
        EXPECT_FLOAT_EQ (panel.udpPortEditor.getAlpha(), 0.6f);
        EXPECT_FALSE (panel.useSpecificUdpPortButton.getToggleState());

        // Tick: nothing stored; the field becomes usable.
        panel.useSpecificUdpPortButton.setToggleState (true, juce::dontSendNotification);
        panel.buttonClicked (&panel.useSpecificUdpPortButton);
        // Ticking only opens the field for input. A port is stored when the field is committed, so
        // 0 remains until then.
        EXPECT_EQ (engine.getUseSpecificUdpPort(), 0);
        EXPECT_TRUE (panel.udpPortEditor.isEnabled());
        EXPECT_FLOAT_EQ (panel.udpPortEditor.getAlpha(), 1.0f);
        EXPECT_TRUE (panel.useSpecificUdpPortButton.getToggleState());

        // Opening the panel again (updateState false) switches the toggle off while 0 is stored.
        panel.updateState (false);
        EXPECT_FALSE (panel.useSpecificUdpPortButton.getToggleState());
    });
}

TEST (OptionsViewPort, TheFieldTakesFiveDigitsOnly)
{
    PanelFixture f (Deliverable::application);
    auto& editor = f.panel->udpPortEditor;
    // The field is emptied first, since text already in it would count towards the five digits.
    editor.setText ({}, false);
    // insertTextAtCaret goes through the editor's input filter, as typing does. Dropping the
    // letter, the dash and the space leaves 12345678, of which the first five digits are taken.
    editor.insertTextAtCaret ("12a-3 45678");
    EXPECT_EQ (editor.getText(), "12345");
}

//==============================================================================
TEST (OptionsViewLimiter, TheToggleWritesEveryInputGroup)
{
    // Gives the groups different limiter settings and clicks the toggle both ways. The enabled
    // flag must become the same in all of them while each keeps its own threshold.
    forEachDeliverable ([&] (PanelFixture& f, bool app)
    {
        auto& engine = *f.engine;
        engine.setInputGroupCount (4);
        ASSERT_EQ (engine.getInputGroupCount(), 4);
        for (int g = 0; g < 4; ++g)
        {
            TeskAudio::CompressorParams params;
            engine.getInputGroupLimiterParams (g, params);
            // Groups 0 and 2 start enabled, 1 and 3 disabled, and the thresholds run from -3 to
            // -6. Copying the settings of one group to the others would therefore be seen.
            params.enabled = g % 2 == 0;
            params.thresholdDb = -3.0f - (float) g;
            engine.setInputGroupLimiterParams (g, params);
        }

        // Switching on has to change groups 1 and 3; switching off then has to change all four.
        for (const bool on : { true, false })
        {
            f.panel->useLimiterButton.setToggleState (on, juce::dontSendNotification);
            f.panel->buttonClicked (&f.panel->useLimiterButton);
            for (int g = 0; g < 4; ++g)
            {
                TeskAudio::CompressorParams params;
                engine.getInputGroupLimiterParams (g, params);
                EXPECT_EQ ((bool) params.enabled, on) << g;
                EXPECT_FLOAT_EQ (params.thresholdDb, -3.0f - (float) g) << "the rest stays";
            }
        }
        // A group beyond the count is not touched.
        TeskAudio::CompressorParams beyond;
        // With four groups the indexes in use are 0 to 3, so group 5 lies outside. Its flag is
        // read before and after another click and has to be the same.
        engine.getInputGroupLimiterParams (5, beyond);
        f.panel->useLimiterButton.setToggleState (true, juce::dontSendNotification);
        f.panel->buttonClicked (&f.panel->useLimiterButton);
        TeskAudio::CompressorParams after;
        engine.getInputGroupLimiterParams (5, after);
        EXPECT_EQ ((bool) after.enabled, (bool) beyond.enabled);
    });
}

//==============================================================================
TEST (OptionsViewRestart, PromptTextsByChangeAndDeliverable)
{
    forEachDeliverable ([&] (PanelFixture& f, bool app)
    {
        // Leaves both prompts open, one after the other, and compares the texts. The application's
        // user is told to restart it, the plug-in's user that the host must reopen the view.
        f.panel->choiceButtonSelected (&f.panel->languageChoice, 5, 5);
        f.panel->useUniversalFontButton.setToggleState (true, juce::dontSendNotification);
        f.panel->buttonClicked (&f.panel->useUniversalFontButton);
        ASSERT_EQ (f.prompts.size(), 2u);
        const juce::String title = app ? "App restart required" : "Host session reload required";
        EXPECT_EQ (f.prompts[0].title, title);
        EXPECT_EQ (f.prompts[1].title, title);
        EXPECT_EQ (f.prompts[0].message, app ? "In order to change the language, the application must be closed and restarted by you."
                                             : "In order to change the language, the plugin host must close the plugin view and reopen it.");
        EXPECT_EQ (f.prompts[1].message, app ? "In order to change the universal font option, the application must be closed and restarted by you."
                                             : "In order to change the universal font option, the plugin host must close the plugin view and reopen it.");
        // Neither prompt has been answered, so nothing may have been saved or quit.
        EXPECT_TRUE (f.events.empty());
    });
}

TEST (OptionsViewRestart, OkSavesBeforeTheQuitAndCancelRestoresTheFontToggle)
{
    // Eight combinations: two deliverables, OK or Cancel, language or font. Each has a fixture of
    // its own, so no answer carries over to the next.
    for (const auto& d : bothDeliverables)
        for (const bool ok : { true, false })
            for (const bool language : { true, false })
            {
                SCOPED_TRACE (juce::String (d.name) + (ok ? " OK" : " Cancel") + (language ? " language" : " font"));
                // French is row 3, the row picked below, so the language case chooses what is
                // already selected.
                PanelFixture f (d.deliverable, false, "fr");
                auto& panel = *f.panel;
                auto& engine = *f.engine;
                const bool app = d.deliverable == Deliverable::application;
                std::vector<juce::String> localised;
                // Records the code it is asked to set up and returns true, which the panel takes
                // as success and stores the code.
                panel.languageChosen = [&] (const juce::String& code) { localised.push_back (code); return true; };

                if (language)
                {
                    // Picking the selected language still asks.
                    panel.languageChoice.setSelectedItemIndex (3, juce::dontSendNotification);
                    panel.choiceButtonSelected (&panel.languageChoice, 3, 3);
                }
                else
                {
                    panel.useUniversalFontButton.setToggleState (true, juce::dontSendNotification);
                    panel.buttonClicked (&panel.useUniversalFontButton);
                }
                ASSERT_EQ (f.prompts.size(), 1u);
                EXPECT_TRUE (f.events.empty()) << "nothing happens before the answer";

                // Taken just before the answer, so that the delay of the quit is measured from the
                // moment the user decides.
                const auto asked = Clock::now();
                f.prompts[0].answer (ok);

                if (! ok)
                {
                    // After Cancel the language hook has not been called and the engine keeps both
                    // settings. The font toggle, which the click had already flipped, has to go
                    // back.
                    EXPECT_TRUE (localised.empty());
                    EXPECT_EQ (engine.getLangOverrideCode(), "fr");
                    EXPECT_FALSE (engine.getUseUnivFont());
                    if (language)
                        EXPECT_EQ (panel.languageChoice.getSelectedItemIndex(), 3);
                    else
                        EXPECT_FALSE (panel.useUniversalFontButton.getToggleState());
                    // Waits longer than the delay the application has before its quit, so a quit
                    // that was scheduled by mistake would arrive in time to be seen.
                    pumpMessages (700);
                    EXPECT_TRUE (f.events.empty());
                    continue;
                }

                if (language)
                {
                    EXPECT_EQ (localised, std::vector<juce::String> { "fr" });
                    EXPECT_EQ (engine.getLangOverrideCode(), "fr");
                }
                else
                {
                    EXPECT_TRUE (engine.getUseUnivFont());
                    EXPECT_TRUE (panel.useUniversalFontButton.getToggleState());
                }

                if (! app)
                {
                    pumpMessages (700);
                    EXPECT_TRUE (f.events.empty()) << "the plug-in neither saves nor quits";
                    continue;
                }
                // The save happens inside the answer call, with no pumping in between, while the
                // quit is still to come. This order makes sure the new setting is written before
                // the program ends.
                EXPECT_EQ (f.events, std::vector<std::string> { "save" }) << "saved at once";
                ASSERT_TRUE (pumpUntil ([&] { return f.events.size() == 2; }, 5000));
                EXPECT_EQ (f.events, (std::vector<std::string> { "save", "quit" }));
                // Shows that the quit is really delayed and does not merely follow the save. Only
                // a lower bound is checked, so a slow machine does not make it fail.
                EXPECT_GE (std::chrono::duration_cast<std::chrono::milliseconds> (f.quitTime - asked).count(), 495);
            }
}

TEST (OptionsViewRestart, AFailedLanguageSetUpStoresTheEmptyCode)
{
    struct Case { bool hookSet; bool result; int ident; const char* stored; };
    // The code is stored only if a hook is set and accepts it. Ident 9 is Japanese. Ident 40 lies
    // past the 13 rows, so the hook is asked for the empty code, and that is what ends up stored.
    const Case cases[] = { { true, false, 9, "" }, { false, false, 9, "" }, { true, true, 9, "ja" },
                           { true, true, 40, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hookSet ? "hook " : "no hook ") + (c.result ? "taken " : "refused ") + juce::String (c.ident));
        // The engine starts with German, so storing the empty code is a visible change and cannot
        // be mistaken for nothing having happened.
        PanelFixture f (Deliverable::plugin, false, "de");
        // A start value that is no language code, which tells a hook that was never called from
        // one that was asked for the empty code.
        juce::String asked = "(none)";
        if (c.hookSet)
            f.panel->languageChosen = [&] (const juce::String& code) { asked = code; return c.result; };
        else
            f.panel->languageChosen = nullptr;
        f.panel->choiceButtonSelected (&f.panel->languageChoice, c.ident, c.ident);
        ASSERT_EQ (f.prompts.size(), 1u);
        f.prompts[0].answer (true);
        EXPECT_EQ (f.engine->getLangOverrideCode(), c.stored);
        if (c.hookSet)
            EXPECT_EQ (asked, c.ident == 9 ? "ja" : "");
    }
}

TEST (OptionsViewRestart, AnAnswerAfterThePanelIsGoneDoesNothing)
{
    PanelFixture f (Deliverable::application);
    f.panel->useUniversalFontButton.setToggleState (true, juce::dontSendNotification);
    f.panel->buttonClicked (&f.panel->useUniversalFontButton);
    ASSERT_EQ (f.prompts.size(), 1u);
    // The fixture still holds the answer after the panel is gone. Calling it must not reach into
    // the destroyed panel, and the engine, still alive, must keep its font setting.
    f.panel.reset();
    f.prompts[0].answer (true);
    EXPECT_FALSE (f.engine->getUseUnivFont());
    EXPECT_TRUE (f.events.empty());
}

//==============================================================================
TEST (OptionsViewToggles, ClicksReachTheEngineAndTheWindow)
{
    forEachDeliverable ([&] (PanelFixture& f, bool app)
    {
        auto& panel = *f.panel;
        auto& engine = *f.engine;
        int shortcutCalls = 0, snapCalls = 0;
        // The engine is checked inside the callback, because the window reads the new setting from
        // there: it must be stored before the window is told.
        panel.keyShortcutsChanged = [&] { ++shortcutCalls; EXPECT_TRUE (engine.getDisableKeyShortcuts()); };
        panel.sliderSnapChanged = [&] { ++snapCalls; };
        panel.updateState (false);
        ASSERT_FALSE (panel.disableShortcutsButton.getToggleState());

        // A real click (through the button's own click handling) on "Disable keyboard shortcuts".
        panel.disableShortcutsButton.triggerClick();
        // triggerClick posts the click, so the callback runs only once messages are pumped.
        // Waiting for the count also shows that the window was called.
        ASSERT_TRUE (pumpUntil ([&] { return shortcutCalls == 1; }, 3000));
        EXPECT_TRUE (engine.getDisableKeyShortcuts());

        // Starts from off, so the click has to switch it on; the setting must reach the engine,
        // the window's callback and the panel's own slider.
        engine.setSliderSnapToMouse (false);
        panel.updateState (false);
        panel.sliderSnapButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return snapCalls == 1; }, 3000));
        EXPECT_TRUE (engine.getSliderSnapToMouse());
        EXPECT_TRUE (panel.defaultLevelSlider.getSliderSnapsToMousePosition());

        panel.changeAllQualButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return engine.getChangeQualForAll(); }, 3000));

        // The jitter mode chooser.
        panel.choiceButtonSelected (&panel.autoNetbufModeChoice, 3, 3);
        EXPECT_EQ (engine.getDefaultAutoNetbufMode(), 3);

        // Attached toggles follow their parameters alone.
        auto* reconnect = engine.getValueTreeState().getParameter (VelorinAudioProcessor::paramAutoReconnectLast);
        ASSERT_NE (reconnect, nullptr);
        // Changes the parameter and never calls updateState, so the toggle can only have followed
        // through its attachment.
        reconnect->setValueNotifyingHost (1.0f);
        ASSERT_TRUE (pumpUntil ([&] { return panel.autoReconnectButton.getToggleState(); }, 3000));
    });
}

//==============================================================================
TEST (OptionsViewRestart, TheDefaultPromptIsAnOkCancelAlertWithTheRestartButtons)
{
    // The fixture's panel has its prompt replaced, so only its engine is used. A second panel
    // without the seam, built on the same engine, shows the real alert.
    PanelFixture f (Deliverable::plugin);
    // The panel's own prompt: a framework alert, answered through its buttons.
    OptionsView panel (*f.engine, [] { return nullptr; });
    // The host puts the second panel on the desktop. It is declared after the panel and so is
    // destroyed before it.
    juce::Component host;
    host.setSize (360, 640);
    panel.setSize (348, 629);
    host.addAndMakeVisible (panel);
    host.addToDesktop (0);
    host.setVisible (true);

    panel.updateState (false);
    ASSERT_FALSE (panel.useUniversalFontButton.getToggleState());
    panel.useUniversalFontButton.setToggleState (true, juce::dontSendNotification);
    panel.buttonClicked (&panel.useUniversalFontButton);

    juce::AlertWindow* alert = nullptr;
    // The alert is not expected right after the click, so the modal components are searched
    // repeatedly while messages are pumped. The condition keeps the pointer for the checks that
    // follow.
    ASSERT_TRUE (pumpUntil ([&]
                            {
                                auto& modal = *juce::ModalComponentManager::getInstance();
                                for (int i = 0; i < modal.getNumModalComponents(); ++i)
                                    if ((alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i))) != nullptr)
                                        return true;
                                return false;
                            }, 3000));
    EXPECT_EQ (alert->getName(), "Host session reload required");
    juce::StringArray buttons;
    // The button texts are gathered from the alert's children in order, so the comparison covers
    // their number and order as well as their wording.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button->getButtonText());
    EXPECT_EQ (buttons, juce::StringArray ("Change and Close", "Cancel"));

    alert->triggerButtonClick ("Cancel");
    // The button click is answered through the message loop, and the toggle going back is the sign
    // that the answer has reached the panel. Only then can the engine and the modal list be
    // checked.
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.useUniversalFontButton.getToggleState(); }, 3000));
    EXPECT_FALSE (f.engine->getUseUnivFont());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    host.removeFromDesktop();
}
