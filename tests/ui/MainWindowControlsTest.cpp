// The main window's controls in both deliverables: the children in their drawing order with
// their names and first visibility, the texts through the translation, each control attached to
// its engine parameter both ways (also when a parameter changes on another thread), real clicks,
// wheel turns and slider-snap clicks on the X server, nothing reaching a window that went, the
// playback level's text forms and value, and the camera page's address.
#include "VelorinPluginEditor.h"

#include "DefaultConnectionTarget.h"
#include "EngineTestSupport.h"
#include "TranslationTables.h"
#include "as_plugin.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace {

using Editor = VelorinAudioProcessorEditor;
using P = VelorinAudioProcessor;

/** An engine and its main window as one deliverable runs them. */
struct MainWindowControls : ::testing::TestWithParam<Deliverable>
{
    // Members are built in the order they stand and destroyed in reverse, so the home directory is
    // there before the engine asks for supportDir() and outlasts the engine. Keep the engine last.
    TempHome home;
    // Has to stand above the engine: the variable must already be set when makeEngine() runs.
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    // Exists in the plug-in runs only and is null in the application's. It too precedes the
    // engine, so the engine is built with it in place.
    std::unique_ptr<AsPlugin> asPlugin { GetParam() == Deliverable::plugin ? new AsPlugin() : nullptr };
    // Shared by each window a test makes, so a second window of the same test gets the same
    // factory as the first.
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (GetParam(), home.supportDir());

    bool plugin() const { return GetParam() == Deliverable::plugin; }
    // The caller owns the window, which refers to the fixture's engine. As a local of the test
    // body it goes before the engine does; a test may also set it to null earlier and build
    // another on the same engine.
    std::unique_ptr<Editor> makeWindow() { return std::make_unique<Editor> (*engine, neighbours); }

    // Runs after the test body's locals, the window among them, are destroyed but before the
    // fixture's members are. Messages still queued are thus dispatched while the engine exists.
    void TearDown() override { pumpMessages (20); }
};

// Becomes the suffix of each test's name. GoogleTest accepts only letters, digits and underscores
// there, and the two names must differ.
std::string deliverableName (const ::testing::TestParamInfo<Deliverable>& info)
{
    return info.param == Deliverable::plugin ? "Plugin" : "Application";
}

// Each TEST_P below runs twice, once per deliverable; plugin() tells the two runs apart where
// their windows differ.
INSTANTIATE_TEST_SUITE_P (BothDeliverables, MainWindowControls,
                          ::testing::Values (Deliverable::application, Deliverable::plugin), deliverableName);

/** A child as expected: the component, its name (null: not checked) and whether it shows. */
struct Child
{
    // Not owned. It is what identifies the child, since several controls share a name: "sendmute"
    // and "directconnect" each stand for more than one button.
    juce::Component* component;
    // Null skips the check, while an empty string demands an empty name, as for the reset jitter
    // button.
    const char* name;
    // Compared with the component's own flag, not with whether it can be seen on the screen, so a
    // child of a parent that is not showing can still count as visible.
    bool visible;
};

// Compares position by position, index 0 being drawn first and so lying at the back. The ASSERTs
// leave this helper only; the calling test goes on to its next list.
void expectChildren (juce::Component& parent, const std::vector<Child>& expected, const char* what)
{
    SCOPED_TRACE (what);
    // The count comes first, so that the loop below cannot ask for a child past the end and get a
    // null pointer to dereference.
    ASSERT_EQ (parent.getNumChildComponents(), (int) expected.size());
    for (int i = 0; i < (int) expected.size(); ++i)
    {
        const auto& e = expected[(size_t) i];
        auto* child = parent.getChildComponent (i);
        // The "?" stands in for an unchecked name, because appending a null const char* to a
        // std::string is undefined.
        SCOPED_TRACE ("child " + std::to_string (i) + " (" + (e.name != nullptr ? e.name : "?") + ")");
        // Tells a control that was not built from one that merely sits at another position.
        ASSERT_NE (e.component, nullptr);
        EXPECT_EQ (child, e.component);
        if (e.name != nullptr)
            EXPECT_EQ (child->getName(), juce::String (e.name));
        EXPECT_EQ (child->isVisible(), e.visible);
    }
}

// Holds the lists to the window's real children, so a control that is added, removed or moved in
// the drawing order needs the same change at the same position here.
TEST_P (MainWindowControls, HasItsChildrenInDrawingOrderWithTheirNamesAndFirstVisibility)
{
    auto window = makeWindow();
    auto& w = *window;
    constexpr bool shown = true, hidden = false;
    // As the window shows the engine's state once built: out of a group, nobody connected,
    // sending not muted; the guided setup only in the application.
    const bool setup = ! plugin();

    // Positions matter: a control inserted in the middle shifts all those after it, and each of
    // them then reports a mismatch. Look at the first failing index to find the cause.
    expectChildren (w.mainArea, {
        { &w.peerViewport, nullptr, shown }, { w.titleLabel.get(), "title", shown },
        { w.groupMenuButton.get(), "link", hidden }, { w.groupMenuArrowImage.get(), nullptr, hidden },
        { w.groupNameLabel.get(), "group", shown }, { w.userCountLabel.get(), "peers", hidden },
        { w.mainMessageLabel.get(), "mesg", shown }, { w.userNameLabel.get(), "user", shown },
        { w.personImage.get(), nullptr, hidden }, { w.peopleImage.get(), nullptr, hidden },
        { w.recordingIndicatorImage.get(), nullptr, hidden }, { w.detailedViewButton.get(), "peerfull", shown },
        { w.minimalViewButton.get(), "peermin", shown }, { w.monitorLevelSlider.get(), "dry", shown },
        { w.outLevelSlider.get(), "wet", shown }, { w.sendMuteButton.get(), "sendmute", shown },
        { w.recvMuteButton.get(), "recvmute", shown }, { w.pushToTalkButton.get(), "ptt", hidden },
        { w.inMuteButton.get(), "mute", shown }, { w.inSoloButton.get(), "solo", shown },
        { w.patchbayButton.get(), "patch", hidden }, { w.settingsButton.get(), "settings", shown },
        { w.connectButton.get(), "directconnect", shown }, { w.altConnectButton.get(), "altconn", hidden },
        { w.camerasButton.get(), "vid", hidden }, { w.serverStatusLabel.get(), "servstat", shown },
        { w.connectionTimeLabel.get(), "conntime", shown }, { w.setupAudioButton.get(), "directconnect", setup },
        { w.setUpMySoundButton.get(), "qvnsetup", setup }, { w.myInstrumentsButton.get(), "qvnrows", setup },
        { w.metronomeButtonsBackground.get(), nullptr, shown },
        { w.fileAreaBackground.get(), nullptr, hidden },   // shown with a file loaded
        { w.metronomeEnableButton.get(), "metenable", shown }, { w.metronomeConfigButton.get(), "metconf", shown },
        { w.mainEffectsButton.get(), "mainfx", shown }, { w.resetJitterButton.get(), "", shown },
        { w.chatButton.get(), "chat", shown }, { w.soundboardButton.get(), "soundboard", shown },
        { w.recordButton.get(), "record", shown }, { w.loadFileButton.get(), "browse", shown },
        { w.recordingTimeLabel.get(), "rectime", shown }, { w.playButton.get(), "play", hidden },
        { w.skipBackButton.get(), "skipb", hidden }, { w.loopButton.get(), "loop", hidden },
        { w.dismissFileButton.get(), "x", hidden }, { w.waveformView.get(), nullptr, hidden },
        { w.playbackLevelSlider.get(), "plevel", hidden }, { w.fileSendButton.get(), "sendmute", hidden },
        { w.fileMenuButton.get(), "filemen", hidden }, { w.monitorLevelLabel.get(), "", shown },
        { w.outLevelLabel.get(), "outgain", shown }, { w.inputMeter.get(), nullptr, shown },
        { w.outputMeter.get(), nullptr, shown }, { w.inputMixerButton.get(), "mix", shown },
        { w.sendChannelsChoice.get(), nullptr, shown }, { w.chatView.get(), nullptr, hidden },
        { w.soundboardView.get(), nullptr, hidden },
    }, "main area");

    // Host tempo sync exists in the plug-in's metronome panel only.
    std::vector<Child> metronome {
        { w.metronomeLevelSlider.get(), "metvol", shown }, { w.metronomeTempoSlider.get(), "mettempo", shown },
        { w.metronomeLevelLabel.get(), nullptr, shown }, { w.metronomeTempoLabel.get(), nullptr, shown },
        { w.metronomeSendButton.get(), "sendmute", shown }, { w.metronomeSyncFileButton.get(), "metsync", shown },
    };
    // Comes last in the drawing order, making seven children in the plug-in against six in the
    // application.
    if (plugin())
        metronome.push_back ({ w.metronomeSyncHostButton.get(), "metsync", shown });
    expectChildren (w.metronomePanel, metronome, "metronome panel");
    // Asserted before the dereference below. The button exists even where no panel shows it, which
    // also lets the attachment test use it in both deliverables.
    ASSERT_NE (w.metronomeSyncHostButton, nullptr) << "built in both deliverables";
    EXPECT_EQ (w.metronomeSyncHostButton->getButtonText(), "Sync to Host");
    if (! plugin())
        EXPECT_EQ (w.metronomeSyncHostButton->getParentComponent(), nullptr);

    expectChildren (w.mainEffectsPanel, {
        { w.mainEffectsBackground.get(), nullptr, shown }, { w.reverbTitleLabel.get(), "revtitle", shown },
        { w.reverbEnableButton.get(), "reven", shown }, { w.reverbStyleChoice.get(), nullptr, shown },
        { w.reverbLevelSlider.get(), "revlevel", shown }, { w.reverbSizeSlider.get(), "revsize", shown },
        { w.reverbLevelLabel.get(), nullptr, shown }, { w.reverbSizeLabel.get(), nullptr, shown },
        { w.reverbDampingLabel.get(), nullptr, shown }, { w.reverbDampingSlider.get(), "revdamp", shown },
        { w.reverbPreDelayLabel.get(), nullptr, shown }, { w.reverbPreDelaySlider.get(), "revpredel", shown },
    }, "main effects panel");

    // The connect panel and the drop highlight lie over the main area; the plug-in's host
    // resizer comes after them.
    std::vector<Child> top { { &w.mainArea, nullptr, shown }, { w.connectView.get(), nullptr, hidden },
                             { w.fileDropHighlight.get(), nullptr, hidden } };
    // Makes four expected children in the application and leaves three in the plug-in.
    if (! plugin())
        top.push_back ({ w.menuBarComponent.get(), nullptr, shown });   // the application's menu bar over them
    // Whatever the list does not account for. In the plug-in that is 4 - 3 = 1, in the application
    // 4 - 4 = 0.
    const int frameworkChildren = w.getNumChildComponents() - (int) top.size();
    EXPECT_EQ (frameworkChildren, plugin() ? 1 : 0) << "the corner resizer, in the plug-in only";
    // Written out instead of calling expectChildren(), which demands an equal count and would fail
    // on the plug-in's extra child.
    for (int i = 0; i < (int) top.size(); ++i)
    {
        EXPECT_EQ (w.getChildComponent (i), top[(size_t) i].component) << i;
        EXPECT_EQ (w.getChildComponent (i)->isVisible(), top[(size_t) i].visible) << i;
    }

    // The panels' contents wait for their call-outs: the panels are nobody's children yet.
    EXPECT_EQ (w.metronomePanel.getParentComponent(), nullptr);
    EXPECT_EQ (w.mainEffectsPanel.getParentComponent(), nullptr);
}

// Checks what the controls are wired to at construction, without clicking or changing a parameter.
TEST_P (MainWindowControls, HasTheChoosersItemsTheMetersSourcesAndTheImages)
{
    auto window = makeWindow();

    struct Item { const char* name; int ident; };
    // Returns nothing because a fatal assertion needs a void function. A wrong item count ends
    // this call before an index beyond the list is read.
    const auto expectItems = [] (TeskChoiceButton& chooser, std::vector<Item> items)
    {
        ASSERT_EQ (chooser.getNumItems(), (int) items.size());
        for (int i = 0; i < (int) items.size(); ++i)
        {
            EXPECT_EQ (chooser.getItemName (i), juce::String (items[(size_t) i].name));
            EXPECT_EQ (chooser.getItemIdent (i), items[(size_t) i].ident);
        }
    };
    // The idents are not positions: "Send Multichannel" is third but carries 0. Code that reads
    // the choice must go by the ident, and reordering the items must keep each ident with its
    // name.
    expectItems (*window->sendChannelsChoice, { { "Send Mono", 1 }, { "Send Stereo", 2 }, { "Send Multichannel", 0 } });
    expectItems (*window->reverbStyleChoice, { { "Freeverb", 0 }, { "MVerb", 1 }, { "Zita", 2 } });

    // Addresses are compared: the meters must read the engine's own source objects, not others
    // holding equal levels.
    EXPECT_EQ (window->inputMeter->getMeterSource(), &engine->getSendMeterSource());
    EXPECT_EQ (window->outputMeter->getMeterSource(), &engine->getOutputMeterSource());
    // A component without a look-and-feel of its own answers with its parent's or the default one,
    // so a missing assignment shows up here as a different address.
    EXPECT_EQ (&window->inputMeter->getLookAndFeel(), window->inputMeterLookAndFeel.get());
    EXPECT_EQ (&window->outputMeter->getLookAndFeel(), window->outputMeterLookAndFeel.get());

    // Every image button has the embedded image it names (the group menu button has none), and
    // the pictures are there.
    for (auto* button : { window->detailedViewButton.get(), window->minimalViewButton.get(), window->sendMuteButton.get(),
                          window->recvMuteButton.get(), window->pushToTalkButton.get(), window->metronomeEnableButton.get(),
                          window->metronomeConfigButton.get(), window->metronomeSendButton.get(),
                          window->altConnectButton.get(), window->camerasButton.get(), window->settingsButton.get(),
                          window->chatButton.get(), window->soundboardButton.get(), window->resetJitterButton.get(),
                          window->reverbEnableButton.get(), window->recordButton.get(), window->loadFileButton.get(),
                          window->playButton.get(), window->skipBackButton.get(), window->loopButton.get(),
                          window->dismissFileButton.get(), window->fileSendButton.get(), window->fileMenuButton.get() })
    {
        // The title is added because the name alone is ambiguous; three buttons are called
        // "sendmute".
        SCOPED_TRACE (button->getName() + " " + button->getTitle());
        ASSERT_NE (button->getNormalImage(), nullptr);
        // A drawable that holds no shapes is not null but has empty bounds, so the null check
        // alone would let an empty picture through.
        EXPECT_FALSE (button->getNormalImage()->getDrawableBounds().isEmpty());
    }
    for (auto* button : { window->sendMuteButton.get(), window->recvMuteButton.get(), window->reverbEnableButton.get(),
                          window->recordButton.get(), window->playButton.get(), window->chatButton.get() })
    {
        // The state is remembered and put back at the end of each pass, so that the comparison
        // leaves the button as it found it.
        const bool was = button->getToggleState();
        // Without a notification the listeners are not told, so flipping the record or play button
        // here does not act like a click on it.
        button->setToggleState (false, juce::dontSendNotification);
        auto* off = button->getNormalImage();
        button->setToggleState (true, juce::dontSendNotification);
        // DrawableButton falls back to the off image when it has no on image, so equal pointers
        // mean the second image is missing.
        EXPECT_NE (button->getNormalImage(), off) << button->getName() << ": an image of its own when on";
        button->setToggleState (was, juce::dontSendNotification);
    }
    EXPECT_EQ (window->groupMenuButton->getNormalImage(), nullptr);
    EXPECT_TRUE (window->personImage->getImage().isValid());
    EXPECT_TRUE (window->peopleImage->getImage().isValid());
}

//==============================================================================
/** Every text, accessibility title and tooltip of a component and its children, with a note of
    where it comes from. */
void collectTexts (juce::Component& component, std::vector<std::pair<juce::String, juce::String>>& texts)
{
    // typeid on the reference gives the object's real class, not juce::Component, which helps to
    // find an unnamed control. The spelling of the class name depends on the compiler.
    const auto where = component.getName() + " " + typeid (component).name();
    // Empty texts are dropped, so they neither reach the translation check nor count towards its
    // minimum number of texts.
    const auto add = [&] (const juce::String& text, const char* kind)
    {
        if (text.isNotEmpty())
            texts.emplace_back (text, where + " " + kind);
    };
    add (component.getTitle(), "title");
    if (auto* tooltip = dynamic_cast<juce::SettableTooltipClient*> (&component))
        add (tooltip->getTooltip(), "tooltip");
    // An image button's text is its name, shown nowhere in the styles the window uses.
    if (auto* button = dynamic_cast<juce::Button*> (&component); button != nullptr && dynamic_cast<juce::DrawableButton*> (button) == nullptr)
        add (button->getButtonText(), "text");
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        add (label->getText(), "label");
    // The items are read from the chooser itself, since they are not child components that the
    // recursion below would meet.
    if (auto* chooser = dynamic_cast<TeskChoiceButton*> (&component))
        for (int i = 0; i < chooser->getNumItems(); ++i)
            add (chooser->getItemName (i), "item");
    // Goes down into hidden children as well, so controls that start out invisible have their
    // texts checked too.
    for (auto* child : component.getChildren())
        collectTexts (*child, texts);
}

// Collects the texts of a window built in German, then looks each one up in the German table. A
// text already in German is not found as a key and comes back unchanged; an English one comes back
// different and fails. Words that are the same in both languages pass either way.
TEST_P (MainWindowControls, ShowsEveryTextInTheLanguageInForce)
{
    // A table of the test's own, apart from the one the window puts in force, so it still works
    // after the global mappings are cleared.
    auto table = TranslationTables::load (TranslationTables::embeddedTextFor ("de"));
    ASSERT_NE (table, nullptr);
    // A nearly empty table would return each text unchanged and the check below would pass without
    // proving anything.
    ASSERT_GT (table->getMappings().size(), 100);

    // The window sets up the system's language, German here.
    const ScopedEnvironment german ("LANGUAGE", "de");
    // The variable stays set to the end of the test, so the second window further down is built in
    // German as well.
    auto window = makeWindow();
    std::vector<std::pair<juce::String, juce::String>> texts;
    // The panels and the host sync button are listed as roots because the walk from the window
    // does not reach them while they have no parent. In the plug-in the sync button is inside the
    // metronome panel, and the parent check keeps it from being collected twice.
    for (auto* root : { (juce::Component*) window.get(), &window->metronomePanel, &window->mainEffectsPanel,
                        (juce::Component*) window->metronomeSyncHostButton.get() })
        if (root->getParentComponent() == nullptr || root == window.get())
            collectTexts (*root, texts);
    // The collected strings are copies and outlive the window.
    window = nullptr;
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    // A text left in English where German has another is one that missed the translation.
    int checked = 0;
    for (const auto& [text, where] : texts)
    {
        const auto translated = table->translate (text);
        if (translated != text)
            ADD_FAILURE() << where << ": \"" << text << "\" is shown untranslated (German: \"" << translated << "\")";
        ++checked;
    }
    // Guards against a walk that finds little or nothing, with which the loop would have had
    // nothing to fail on.
    EXPECT_GT (checked, 60) << "the window's texts were found";

    // The texts that are German now: a few of the strip's, for the record.
    const auto englishOf = [&] (const char* english) { return table->translate (english); };
    // Only the text matters here, not where it was found; the set also merges texts that several
    // controls share.
    const std::set<juce::String> shownTexts = [&] { std::set<juce::String> s; for (auto& t : texts) s.insert (t.first); return s; }();
    for (const auto* english : { "Send Metronome to All", "Show/Hide Chat", "Cameras: open the camera page for this room",
                                 "Send Multichannel", "Playback Level" })
        EXPECT_EQ (shownTexts.count (englishOf (english)), 1u) << english;

    // The push-to-talk tooltip is two translated pieces joined.
    {
        // The loop above looks a tooltip up whole, but this one's two halves are keys of their
        // own, the second with its leading space. So it is compared here with the two translations
        // put together.
        auto again = makeWindow();
        EXPECT_EQ (again->pushToTalkButton->getTooltip(),
                   englishOf ("When pressed, mutes others and unmutes you momentarily (push to talk).")
                       + englishOf (" Use the 'T' key as a shortcut."));
        // The window goes first, then the process-wide mappings are cleared, so that the tests
        // after this one do not start in German.
        again = nullptr;
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
}

//==============================================================================
/** The controls and the parameters they are attached to. */
std::vector<std::pair<juce::Component*, juce::String>> expectedAttachments (Editor& w)
{
    // The ids are not the component names: the button named "metsync" is attached to "syncMetFile"
    // or "syncMetHost". The playback level is left out because it sets the engine's file playback
    // gain directly. The pointers are good only as long as the window lives.
    return {
        { w.inMuteButton.get(), "mastinmute" }, { w.inSoloButton.get(), "mastmonsolo" },
        { w.sendMuteButton.get(), "mastsendmute" }, { w.recvMuteButton.get(), "mastrecvmute" },
        { w.metronomeEnableButton.get(), "metenabled" }, { w.metronomeTempoSlider.get(), "mettempo" },
        { w.metronomeLevelSlider.get(), "metgain" }, { w.metronomeSendButton.get(), "sendmetaudio" },
        { w.metronomeSyncFileButton.get(), "syncMetFile" }, { w.metronomeSyncHostButton.get(), "syncMetHost" },
        { w.monitorLevelSlider.get(), "dry" }, { w.outLevelSlider.get(), "wet" },
        { w.reverbEnableButton.get(), "mainreverbenabled" }, { w.reverbSizeSlider.get(), "mainreverbsize" },
        { w.reverbLevelSlider.get(), "nmainreverblevel" }, { w.reverbDampingSlider.get(), "mainreverbdamp" },
        { w.reverbPreDelaySlider.get(), "mainreverbpredelay" }, { w.fileSendButton.get(), "sendfileaudio" },
    };
}

// Throws because a fatal assertion cannot be used in a function that returns a value. Some tests
// call this on a std::thread, where an exception that escapes ends the whole process, so the ids
// passed there must exist.
juce::RangedAudioParameter& parameter (VelorinAudioProcessor& engine, const juce::String& id)
{
    auto* p = engine.getValueTreeState().getParameter (id);
    if (p == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *p;
}

// First compares the window's attachment list with the expected pairs, then drives each pair:
// parameter to control for all of them, and control to parameter for the sliders. Clicks cover
// that second direction for the buttons in a later test.
TEST_P (MainWindowControls, EachControlFollowsItsParameterAndThe18AttachmentsAreThese)
{
    auto window = makeWindow();
    const auto expected = expectedAttachments (*window);

    std::set<std::pair<juce::Component*, juce::String>> actual;
    for (const auto& a : window->parameterAttachments)
    {
        // Exactly one of the two is set, so an attachment with both or with neither fails.
        EXPECT_TRUE ((a.button != nullptr) != (a.slider != nullptr)) << a.parameterId;
        actual.insert ({ a.control, a.parameterId });
    }
    // The set below would swallow a control attached twice to the same parameter; the plain count
    // does not.
    EXPECT_EQ (window->parameterAttachments.size(), 18u);
    EXPECT_EQ (actual, (std::set<std::pair<juce::Component*, juce::String>> (expected.begin(), expected.end())));

    // The engine changes each parameter: its control follows without a click.
    for (const auto& [control, id] : expected)
    {
        SCOPED_TRACE (id);
        auto& param = parameter (*engine, id);
        if (auto* button = dynamic_cast<juce::Button*> (control))
        {
            // Three steps, because a button that is already on would not change at the first.
            // Whatever the start, at least two real changes are seen.
            for (const bool on : { true, false, true })
            {
                param.setValueNotifyingHost (on ? 1.0f : 0.0f);
                EXPECT_TRUE (pumpUntil ([&] { return button->getToggleState() == on; }, 2000)) << on;
            }
        }
        else
        {
            auto* slider = dynamic_cast<juce::Slider*> (control);
            ASSERT_NE (slider, nullptr);
            // Two separate values, so at least one of them differs from where the slider already
            // stood.
            for (const float normalised : { 0.25f, 0.8f })
            {
                param.setValueNotifyingHost (normalised);
                // Read back from the parameter instead of converted from the number above, so any
                // rounding to the parameter's steps is already in it.
                const double plain = param.convertFrom0to1 (param.getValue());
                // The tolerance grows with the value: around 0 it is 0.001, at 120 it is 0.001 *
                // 121 = 0.121.
                EXPECT_TRUE (pumpUntil ([&] { return std::abs (slider->getValue() - plain) < 1.0e-3 * (1.0 + std::abs (plain)); }, 2000))
                    << slider->getValue() << " against " << plain;
            }
            // ... and the control sets its parameter.
            slider->setValue (slider->getMinimum(), juce::sendNotificationSync);
            // The slider's minimum is the parameter's normalised 0. No messages need pumping
            // first, since a synchronous notification has called the listeners by the time
            // setValue() returns.
            EXPECT_NEAR (param.getValue(), 0.0f, 1.0e-4f);
        }
    }
}

// Each toggle is changed while this thread waits in join(), so the button can only catch up
// through work left for the message thread.
TEST_P (MainWindowControls, TheEightTogglesFollowTheirParametersSetOnAnotherThread)
{
    auto window = makeWindow();
    struct Toggle { juce::Button* button; const char* id; };
    const Toggle toggles[] = {
        { window->sendMuteButton.get(), "mastsendmute" }, { window->recvMuteButton.get(), "mastrecvmute" },
        { window->inMuteButton.get(), "mastinmute" }, { window->inSoloButton.get(), "mastmonsolo" },
        { window->metronomeEnableButton.get(), "metenabled" }, { window->metronomeSendButton.get(), "sendmetaudio" },
        { window->metronomeSyncFileButton.get(), "syncMetFile" }, { window->reverbEnableButton.get(), "mainreverbenabled" },
    };

    // On first, then off, so a toggle that was on from the start is still seen to change once.
    for (const bool on : { true, false })
    {
        // A host's thread, a setup file's loader: not the message thread.
        std::thread other ([&]
        {
            for (const auto& t : toggles)
                parameter (*engine, t.id).setValueNotifyingHost (on ? 1.0f : 0.0f);
        });
        // Blocks the message thread until the other is done. Nothing called while a parameter
        // changes may therefore wait for the message thread, or the two would wait for each other.
        other.join();

        for (const auto& t : toggles)
            EXPECT_TRUE (pumpUntil ([&] { return t.button->getToggleState() == on; }, 3000)) << t.id << " " << on;
    }
}

// Destroys the window at the worst moment, with changes made but not yet delivered, then changes
// everything again. A callback that still held the window would run into a destroyed object while
// the messages are pumped.
TEST_P (MainWindowControls, NothingReachesTheWindowOnceItWent)
{
    auto window = makeWindow();
    // Establishes that the window registers itself once; without this, the zero after its end
    // would prove nothing.
    ASSERT_EQ (VelorinAudioProcessorTestAccess::clientListenerCount (*engine), 1);
    std::vector<juce::String> ids;
    for (const auto& a : window->parameterAttachments)
        ids.push_back (a.parameterId);
    // The window also listens to parameters outside its attachments. An id that is in both lists
    // is just set twice.
    for (const auto& id : Editor::listenedParameterIds())
        ids.push_back (id);

    // Changes queued for the window on another thread, then the window goes before they land.
    std::thread other ([&] { for (const auto& id : ids) parameter (*engine, id).setValueNotifyingHost (0.7f); });
    other.join();
    // No messages may be pumped between the join and this line, or the queued changes would reach
    // a living window and the case would go untested.
    window = nullptr;
    EXPECT_EQ (VelorinAudioProcessorTestAccess::clientListenerCount (*engine), 0);
    // Here the queued changes come up, with the window already gone.
    pumpMessages (100);

    // Every parameter changes again, from both threads: nothing is left listening.
    std::thread again ([&] { for (const auto& id : ids) parameter (*engine, id).setValueNotifyingHost (0.2f); });
    again.join();
    for (const auto& id : ids)
        parameter (*engine, id).setValueNotifyingHost (0.9f);
    // Calls the transport's change listeners before it returns, so a window that forgot to remove
    // itself there would be called at once.
    engine->getTransportSource().sendSynchronousChangeMessage();
    pumpMessages (100);

    // A new window starts from the values the engine now holds.
    auto next = makeWindow();
    // 0.9 is the last value set above, after 0.7 and 0.2, and it counts as on for a toggle.
    EXPECT_TRUE (next->sendMuteButton->getToggleState());
    EXPECT_NEAR (next->monitorLevelSlider->getValue(), parameter (*engine, "dry").convertFrom0to1 (0.9f), 1.0e-3);
}

//==============================================================================
// On the X server, as a user: the window on the screen, the controls given places of their own
// (the window's layout places them later), the panels shown in the window as their call-outs
// would show them.

struct OnScreen
{
    // Holds a reference only, so the window must outlive this object. The panels are added as
    // children without a change of owner; they remain the window's members.
    explicit OnScreen (Editor& w) : window (w)
    {
        window.setSize (900, 600);
        window.addAndMakeVisible (window.metronomePanel);
        // The two panels share the strip from y 300 to 450, each 450 wide, and so fill the
        // window's 900 without overlapping.
        window.metronomePanel.setBounds (0, 300, 450, 150);
        window.addAndMakeVisible (window.mainEffectsPanel);
        window.mainEffectsPanel.setBounds (450, 300, 450, 150);
    }

    /** Shows a control (some are hidden until the engine's state calls for them) at a place,
        above the controls the window's layout put there. */
    static void place (juce::Component& control, juce::Rectangle<int> bounds)
    {
        control.setVisible (true);
        // The bounds are relative to the control's parent. The same place can therefore serve one
        // control in the main area and one in each panel without their covering each other.
        control.setBounds (bounds);
        // Raises the control among its siblings; false keeps it from taking the keyboard focus.
        control.toFront (false);
    }

    /** The same for a slider, set to a share of its travel. */
    static void place (juce::Slider& slider, juce::Rectangle<int> bounds, double proportion)
    {
        place (slider, bounds);
        // The share is of the slider's length, not of its values: on a skewed slider 0.5 need not
        // be the middle value. The synchronous notification takes an attached parameter along.
        slider.setValue (slider.proportionOfLengthToValue (proportion), juce::sendNotificationSync);
    }

    Editor& window;
};

// Clicks each toggle twice and expects its parameter to flip each time, with the button agreeing.
TEST_P (MainWindowControls, ClickingAToggleChangesItsParameter)
{
    auto window = makeWindow();
    OnScreen screen (*window);
    ASSERT_TRUE (x11_input::showAndFocus (*window));

    struct Toggle { juce::Button* button; const char* id; };
    std::vector<Toggle> toggles {
        { window->inMuteButton.get(), "mastinmute" }, { window->inSoloButton.get(), "mastmonsolo" },
        { window->sendMuteButton.get(), "mastsendmute" }, { window->recvMuteButton.get(), "mastrecvmute" },
        { window->metronomeEnableButton.get(), "metenabled" }, { window->fileSendButton.get(), "sendfileaudio" },
        { window->metronomeSendButton.get(), "sendmetaudio" }, { window->metronomeSyncFileButton.get(), "syncMetFile" },
        { window->reverbEnableButton.get(), "mainreverbenabled" },
    };
    // In the application this button has no parent, so there is nothing on the screen to click.
    if (plugin())
        toggles.push_back ({ window->metronomeSyncHostButton.get(), "syncMetHost" });

    // Six to a row: number 7 lands at x 10 + 1 * 70 = 80 and y 40 + 1 * 60 = 100. The second row
    // ends at y 130, still inside the 150-high panels.
    auto placeOf = [] (int i) { return juce::Rectangle<int> (10 + (i % 6) * 70, 40 + (i / 6) * 60, 40, 30); };
    for (int i = 0; i < (int) toggles.size(); ++i)
        OnScreen::place (*toggles[(size_t) i].button, placeOf (i));

    for (int i = 0; i < (int) toggles.size(); ++i)
    {
        const auto& t = toggles[(size_t) i];
        SCOPED_TRACE (t.id);
        auto& param = parameter (*engine, t.id);
        // One click for each direction, whatever state the toggle starts in.
        for (int click = 0; click < 2; ++click)
        {
            // The refresh a change starts lays the window out again, and a button's tip may
            // lie over a neighbour: both settle, then the toggle is back in its place.
            pumpMessages (100);
            if (window->popTip != nullptr)
                window->popTip->setVisible (false);
            OnScreen::place (*t.button, placeOf (i));
            // Read right before the click, after pumping, so that a change still under way is not
            // taken for the click's effect.
            const bool before = param.getValue() >= 0.5f;
            ASSERT_TRUE (x11_input::click (*t.button, t.button->getLocalBounds().getCentre()));
            EXPECT_TRUE (pumpUntil ([&] { return (param.getValue() >= 0.5f) != before; }, 3000)) << "click " << click;
            EXPECT_EQ (t.button->getToggleState(), param.getValue() >= 0.5f);
        }
    }
}

// Does without OnScreen, because here the window's own layout must give the faders a usable place
// and width.
TEST_P (MainWindowControls, DraggingTheLevelFadersInTheirPlacesSetsDryAndWet)
{
    auto window = makeWindow();
    window->setSize (900, 600);
    ASSERT_TRUE (x11_input::showAndFocus (*window));
    pumpMessages (100);

    struct Fader { juce::Slider* slider; const char* id; };
    for (const auto& f : { Fader { window->outLevelSlider.get(), "wet" }, Fader { window->monitorLevelSlider.get(), "dry" } })
    {
        SCOPED_TRACE (f.id);
        auto& param = parameter (*engine, f.id);
        // Starting at 0.3 leaves room to move both ways; at an end of the travel one of the two
        // drags would change nothing.
        f.slider->setValue (f.slider->proportionOfLengthToValue (0.3), juce::sendNotificationSync);
        const float before = param.getValue();
        ASSERT_TRUE (f.slider->isShowing());
        // Makes sure a third of the width, the length of the drags, is more than 20 pixels.
        ASSERT_GT (f.slider->getWidth(), 60) << "placed by the window's layout";

        // Rightwards along the toolbar: louder, on the parameter and the fader alike.
        const auto from = f.slider->getLocalBounds().getCentre().translated (0, 6);
        ASSERT_TRUE (x11_input::drag (*f.slider, from, from.translated (f.slider->getWidth() / 3, 0)));
        // The margin of 0.01 asks for a real move and not a rounding difference.
        EXPECT_TRUE (pumpUntil ([&] { return param.getValue() > before + 0.01f; }, 3000));
        EXPECT_NEAR (param.convertFrom0to1 (param.getValue()), f.slider->getValue(), 1.0e-3);

        // And back leftwards: quieter again.
        const float louder = param.getValue();
        // Starts from the same point as the first drag, not from where that one ended.
        ASSERT_TRUE (x11_input::drag (*f.slider, from, from.translated (-f.slider->getWidth() / 3, 0)));
        EXPECT_TRUE (pumpUntil ([&] { return param.getValue() < louder - 0.01f; }, 3000));
    }
}

// Something that must not happen cannot be waited for, so the test turns the wheel over each
// slider, allows a fixed time, and finally shows with the reference slider that wheel turns do
// arrive.
TEST_P (MainWindowControls, TheWheelMovesNoKnobOrFader)
{
    auto window = makeWindow();
    OnScreen screen (*window);

    // A slider that does take the wheel, beside them: proof that the wheel turns arrive.
    juce::Slider reference (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // Declared after the window and so destroyed before it; a JUCE component takes itself out of
    // its parent when it goes.
    reference.setRange (0.0, 1.0);
    reference.setValue (0.5);
    window->mainArea.addAndMakeVisible (reference);
    // Lies below the three controls placed in the same main area, which end at y 70.
    reference.setBounds (10, 200, 200, 30);

    struct Control { juce::Slider* slider; juce::Rectangle<int> bounds; };
    const Control controls[] = {
        { window->monitorLevelSlider.get(), { 10, 10, 200, 40 } }, { window->outLevelSlider.get(), { 220, 10, 200, 40 } },
        { window->playbackLevelSlider.get(), { 430, 10, 60, 60 } },
        { window->metronomeTempoSlider.get(), { 10, 10, 90, 90 } }, { window->metronomeLevelSlider.get(), { 110, 10, 90, 90 } },
        { window->reverbSizeSlider.get(), { 10, 10, 90, 90 } }, { window->reverbLevelSlider.get(), { 110, 10, 90, 90 } },
        { window->reverbDampingSlider.get(), { 210, 10, 90, 90 } }, { window->reverbPreDelaySlider.get(), { 310, 10, 90, 90 } },
    };
    // In the middle of the travel a turn in either direction would show; at an end one direction
    // would be swallowed.
    for (const auto& c : controls)
        OnScreen::place (*c.slider, c.bounds, 0.5);
    ASSERT_TRUE (x11_input::showAndFocus (*window));

    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.slider->getName());
        EXPECT_FALSE (c.slider->isScrollWheelEnabled());
        const double before = c.slider->getValue();
        const auto centre = c.slider->getLocalBounds().getCentre().translated (0, 8);
        ASSERT_TRUE (x11_input::wheel (*c.slider, centre, 3));
        // Three turns one way and one back do not cancel out, so a slider that took them would not
        // end where it began.
        ASSERT_TRUE (x11_input::wheel (*c.slider, centre, -1));
        pumpMessages (150);
        EXPECT_NEAR (c.slider->getValue(), before, 1.0e-9);
    }

    ASSERT_TRUE (x11_input::wheel (reference, reference.getLocalBounds().getCentre(), 3));
    EXPECT_TRUE (pumpUntil ([&] { return reference.getValue() != 0.5; }, 3000)) << "no wheel turn arrived";
}

// Clicks at the same relative spot on faders and knobs, once with the setting on and once with it
// off. Only a fader with snap on may move.
TEST_P (MainWindowControls, WithSliderSnapAClickMovesAFaderButNeverAKnob)
{
    for (const bool snap : { true, false })
    {
        SCOPED_TRACE (snap ? "snap on" : "snap off");
        // Set before the window is made, and each pass builds a new window, so the setting is
        // already there at construction.
        engine->setSliderSnapToMouse (snap);
        auto window = makeWindow();
        OnScreen screen (*window);

        // The id is looked up only for faders, which is why the playback level can have none.
        struct Control { juce::Slider* slider; juce::Rectangle<int> bounds; const char* id; bool fader; };
        const Control controls[] = {
            { window->monitorLevelSlider.get(), { 10, 10, 300, 40 }, "dry", true },
            { window->outLevelSlider.get(), { 10, 60, 300, 40 }, "wet", true },
            { window->playbackLevelSlider.get(), { 400, 10, 80, 80 }, nullptr, false },
            { window->metronomeTempoSlider.get(), { 10, 10, 100, 100 }, "mettempo", false },
            { window->metronomeLevelSlider.get(), { 120, 10, 100, 100 }, "metgain", false },
            { window->reverbSizeSlider.get(), { 10, 10, 100, 100 }, "mainreverbsize", false },
            { window->reverbPreDelaySlider.get(), { 120, 10, 100, 100 }, "mainreverbpredelay", false },
        };
        // Starts well away from the click at nine tenths of the width, so a jump cannot be missed.
        for (const auto& c : controls)
            OnScreen::place (*c.slider, c.bounds, 0.2);
        ASSERT_TRUE (x11_input::showAndFocus (*window));

        for (const auto& c : controls)
        {
            SCOPED_TRACE (c.slider->getName());
            const double before = c.slider->getValue();
            // Far along the track, below the value box (and off a knob's centre).
            const auto at = juce::Point<int> (c.slider->getWidth() * 9 / 10, c.slider->getHeight() - 8);
            // On a 300 by 40 fader the point is (270, 32), on a 100 by 100 knob (90, 92).
            ASSERT_TRUE (x11_input::click (*c.slider, at));
            pumpMessages (150);

            if (c.fader && snap)
            {
                // 0.7 lies between the start at 0.2 and the click near 0.9, so the exact margin at
                // the track's ends does not matter.
                EXPECT_GT (c.slider->valueToProportionOfLength (c.slider->getValue()), 0.7) << "the fader jumps to the click";
                auto& param = parameter (*engine, c.id);
                EXPECT_NEAR (param.convertFrom0to1 (param.getValue()), c.slider->getValue(), 1.0e-3) << "and sets its parameter";
            }
            else
            {
                // Covers the knobs in both passes and the faders with snap off.
                EXPECT_NEAR (c.slider->getValue(), before, 1.0e-9);
            }
        }
        // The old window goes before the pump, so what it left in the queue is handled before the
        // next one is built.
        window = nullptr;
        pumpMessages (50);
    }
}

//==============================================================================
TEST_P (MainWindowControls, ThePlaybackLevelReadsAndSetsTheFilePlaybackGain)
{
    // Set before the window exists and different from unity, so a window that wrote a default of
    // its own into the engine would be noticed.
    engine->setFilePlaybackGain (0.7f);
    auto window = makeWindow();
    auto& level = *window->playbackLevelSlider;
    EXPECT_NEAR (level.getValue(), 0.7, 1.0e-6) << "a new window shows the engine's gain";
    EXPECT_FLOAT_EQ (engine->getFilePlaybackGain(), 0.7f) << "and leaves it as it was";

    // The text is 20 * log10(gain) to one decimal: 2.0 gives 6.02 and reads "+6.0 dB". A gain of
    // 1.0e-6 is -120 dB and already reads as silence. The value just under 1 would round to minus
    // zero, but must show a plus sign.
    struct Text { double gain; const char* text; };
    for (const auto& c : { Text { 0.0, "-INF dB" }, Text { 1.0, "+0.0 dB" }, Text { 2.0, "+6.0 dB" },
                           Text { 0.5, "-6.0 dB" }, Text { 1.0e-6, "-INF dB" }, Text { 0.99999994, "+0.0 dB" } })
        EXPECT_EQ (level.getTextFromValue (c.gain), juce::String (c.text)) << c.gain;

    // The way back is 10^(dB / 20): -6 gives 0.50119. -100 and below mean silence, and text that
    // holds no usable number gives unity gain. The knob's own "-INF dB" must be readable again.
    struct Typed { const char* text; double gain; };
    for (const auto& c : { Typed { "-6", 0.50119 }, Typed { "-120", 0.0 }, Typed { "junk", 1.0 }, Typed { "", 1.0 },
                           Typed { "-INF dB", 0.0 }, Typed { "+6.0 dB", 1.99526 }, Typed { "-100", 0.0 },
                           Typed { "nan", 1.0 }, Typed { "0 dB", 1.0 } })
        EXPECT_NEAR (level.getValueFromText (c.text), c.gain, 1.0e-4) << c.text;

    // The knob's value is the gain of both file-playback groups, at once.
    level.setValue (0.5, juce::sendNotificationSync);
    // No pumping in between: the gain has to be set by the time setValue() returns.
    EXPECT_FLOAT_EQ (engine->getFilePlaybackGain(), 0.5f);
    // 1e400 is larger than a double can hold. Whatever the text turns into, the engine must end up
    // with the slider's maximum.
    level.setValue (level.getValueFromText ("1e400"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine->getFilePlaybackGain(), 2.0f) << "a huge typed level is the top of the range";

    // The travel: middle 0.5, unity at about 71 %; double-click returns to unity.
    EXPECT_NEAR (level.proportionOfLengthToValue (0.5), 0.5, 1.0e-9);
    // Both points lie on value = 2 * p * p: half the travel gives 2 * 0.25 = 0.5, and unity sits
    // at the square root of 0.5, about 0.7071.
    EXPECT_NEAR (level.valueToProportionOfLength (1.0), 0.7071, 1.0e-3);
    EXPECT_TRUE (level.isDoubleClickReturnEnabled());
    EXPECT_EQ (level.getDoubleClickReturnValue(), 1.0);
}

//==============================================================================
struct CapturedOpens
{
    // Puts a recorder in place of the opener's action for as long as this object lives. The lambda
    // keeps the object's address, so it must not be copied or moved.
    CapturedOpens()
    {
        ExternalOpener::getInstance()->openOverride = [this] (const juce::String& target)
        {
            targets.add (target);
            return true;
        };
    }
    // Clears the override instead of restoring an earlier one, so two of these must not overlap.
    // It also keeps the opener from calling into a destroyed object.
    ~CapturedOpens() { ExternalOpener::getInstance()->openOverride = nullptr; }

    juce::StringArray targets;
};

// Sets the window's and engine's state by hand, without a server, and compares the whole address
// that the button asks to have opened.
TEST_P (MainWindowControls, TheCamerasButtonOpensTheRoomsCameraPage)
{
    const juce::String host (QUORVANE_DEFAULT_SERVER_HOST);
    // Follows the label unchanged in each expected address; the order of the options counts,
    // because the strings are compared whole.
    const juce::String options ("&sl&fontsize=40&wc&adevice=0&nmb&nsb&noaudio&deaf&noap&autohide&fsb&hideheader"
                                "&nofileshare&chatbutton=0&nosettings");
    struct Case
    {
        const char* name;
        // The joined group wins over the target group, which is used only when the first is empty.
        juce::String joined, targetGroup, password, user, expected;   // expected: "" nothing opened
    };
    // Escaping works on the UTF-8 bytes: the two bytes C3 A9 become %C3%A9, a space %20 and a
    // slash %2F, while brackets, dot, underscore and tilde stay as they are. The password field is
    // sent even when empty, and a missing user name becomes "Player".
    const Case cases[] = {
        { "joined group, empty password", "Band Practice", "other", "", "drums",
          "https://" + host + "/cams/?room=Band%20Practice&password=&label=drums" + options },
        { "no user name", "Band Practice", "", "", "", "https://" + host + "/cams/?room=Band%20Practice&password=&label=Player" + options },
        { "non-ASCII room, password escaped", juce::String::fromUTF8 ("Caf\xc3\xa9 \xc3\x9c"), "", "p&w=1 #", "a/b",
          "https://" + host + "/cams/?room=Caf%C3%A9%20%C3%9C&password=p%26w%3D1%20%23&label=a%2Fb" + options },
        { "not joined: the connection target's group", "", "target_(1).x~y", "", "drums",
          "https://" + host + "/cams/?room=target_(1).x~y&password=&label=drums" + options },
        { "no room at all", "", "", "secret", "drums", "" },
    };

    auto window = makeWindow();
    window->stopTimer (0);   // its once-a-second refresh would copy the engine's (empty) group back
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Made anew for each case, so the list of targets starts empty and a late click from one
        // case is not recorded in an object that is gone.
        CapturedOpens opens;
        engine->setCurrentUsername (c.user);
        window->currentGroupName = c.joined;
        window->currentConnectionInfo.groupName = c.targetGroup;
        window->currentConnectionInfo.groupPassword = c.password;

        // The button is hidden while the engine is in no group, which is so throughout this test.
        window->camerasButton->setVisible (true);
        window->camerasButton->triggerClick();
        // triggerClick() only posts the click, so messages have to run before it takes effect.
        // Where nothing should open, the wait lasts its full 200 ms.
        pumpUntil ([&] { return ! opens.targets.isEmpty(); }, c.expected.isEmpty() ? 200 : 2000);

        // The other branch compares the whole list, so opening the right page twice fails as well.
        if (c.expected.isEmpty())
            EXPECT_TRUE (opens.targets.isEmpty());
        else
            EXPECT_EQ (opens.targets, juce::StringArray (c.expected));
    }
}

} // namespace
