// The guided setup in the plug-in: the window's application hooks are empty, so every operation
// gives "", none or false, changes no rows and no device, and "Set up my sound" ends in the
// no-device message, whatever devices the machine has open.
#include "GuidedSetupTestSupport.h"

namespace
{
// A device that gets rows and a menu when the window is not a plug-in, so the empty answers below
// come from the plug-in and not from unsuitable gear.
ScriptedAudioDevice scarlettDevice()
{
    ScriptedAudioDevice d ("Scarlett 2i2 4th Gen");
    d.inputChannels = { "channel 1", "channel 2", "channel 3", "channel 4" };
    d.defaultSampleRate = 44100.0;
    return d;
}
} // namespace

TEST (GuidedSetupPlugin, EveryOperationGivesNothingAndChangesNothing)
{
    using Gear = QvnDefaultSetup::Gear;

    // Both devices are attached on each pass and only the one named here is opened, so the result
    // is checked for a Scarlett and for a plain USB device.
    for (const juce::String device : { "Scarlett 2i2 4th Gen", "USB AUDIO  CODEC" })
    {
        SCOPED_TRACE (device);
        GuidedSetupWindow f;
        f.script->attach (scarlettDevice());
        f.script->attach (ScriptedAudioDevice ("USB AUDIO  CODEC"));
        f.open (true);
        // Ticks are driven by hand further down. A timer callback firing in between could count
        // ticks or touch rows after the snapshots are taken.
        f.window->stopTimer (VelorinAudioProcessorEditor::timerIdMain);
        ASSERT_EQ (f.useDevice (device, 44100.0, 256), "");

        // One row with no name is a known start that any setup would visibly alter. The snapshots
        // come after it and after the device opens, so neither counts as a change.
        f.engine->setInputGroupCount (1);
        f.engine->setInputGroupName (0, "");
        const auto rows = f.rows();
        const auto opens = f.script->opened.size();

        auto& w = *f.window;
        auto& s = f.setup();
        EXPECT_EQ (s.qvnInputDeviceName (w), "");
        EXPECT_EQ (s.qvnGearDevice (w, false), "");
        EXPECT_EQ (s.qvnGearDevice (w, true), "");
        EXPECT_EQ (s.qvnGearFor (w, device), Gear::none);
        EXPECT_FALSE (s.qvnGearRowsDue (w, device, (int) Gear::board, "board|?", true, false));
        EXPECT_FALSE (s.qvnGearRowsDue (w, device, (int) Gear::interface, "interface|?", false, false));
        EXPECT_FALSE (s.qvnScarlettRowsStale (w));
        EXPECT_FALSE (s.defaultSetupDue (w));
        EXPECT_FALSE (s.qvnPlaysCanApply (w, "+Bass"));
        EXPECT_FALSE (s.qvnVocalsOnDue (w));
        EXPECT_FALSE (QvnGuidedSetup::rowsStillMade (w));
        EXPECT_FALSE (QvnGuidedSetup::store (w, "qvnOtherIs", "Keys"));
        EXPECT_EQ (QvnGuidedSetup::setting (w, "qvnOtherIs"), "");

        // The starting text shows that the call empties the reason itself, not merely that it
        // leaves the caller's string alone.
        juce::String reason = "unset";
        EXPECT_FALSE (s.qvnApplyDefaultSetup (w, reason));
        EXPECT_EQ (reason, "");

        // These calls return nothing, so they are judged by the card text here and by the rows,
        // settings and saves compared at the end.
        s.qvnForgetOwnRows (w);
        s.qvnApplyGear (w, device, (int) Gear::board, {}, false, "board|?");
        s.qvnApplyGear (w, device, (int) Gear::interface, { "Bass" }, true, "interface|+Bass");
        EXPECT_EQ (s.setupCardText, "");

        // Seventy ticks give a counter that advances at all plenty of chance to leave 0.
        for (int tick = 0; tick < 70; ++tick)
            s.automaticSetupTick (w);
        EXPECT_EQ (s.defaultSetupTick, 0) << "the timed default setup does not run";
        EXPECT_FALSE (s.defaultSetupSettled);

        EXPECT_EQ (f.rows(), rows);
        EXPECT_EQ (f.script->opened.size(), opens) << "no device was opened";
        EXPECT_EQ (f.deviceManager->getCurrentAudioDevice()->getName(), device);
        EXPECT_FALSE ((bool) f.overrideSampleRate.getValue());
        EXPECT_TRUE (f.settings.empty());
        EXPECT_FALSE (f.setupDone);
        EXPECT_EQ (f.saves, 0);
        EXPECT_TRUE (f.dialogs().messages.empty());
        EXPECT_TRUE (f.dialogs().questions.empty());
        EXPECT_TRUE (f.dialogs().choices.empty());
    }
}

TEST (GuidedSetupPlugin, SetUpMySoundSaysNoDeviceIsOpen)
{
    GuidedSetupWindow f;
    f.script->attach (scarlettDevice());
    f.open (true);
    f.window->stopTimer (VelorinAudioProcessorEditor::timerIdMain);
    // The device really is open in the engine, so the message below cannot be put down to a failed
    // opening.
    ASSERT_EQ (f.useDevice ("Scarlett 2i2 4th Gen"), "");

    f.setup().qvnDefaultSetupPressed (*f.window);
    EXPECT_TRUE (f.dialogs().questions.empty());
    EXPECT_TRUE (f.dialogs().choices.empty());
    ASSERT_EQ (f.dialogs().messages.size(), 1u);
    const auto& m = f.dialogs().messages[0];
    EXPECT_FALSE (m.warning);
    EXPECT_EQ (m.title, "Set up my sound");
    // The text is built for an empty device name, which is also what the plug-in gives as its
    // input device name in the test above.
    EXPECT_EQ (m.text, QvnDefaultSetup::noInterfaceText (""));
    EXPECT_EQ (m.button, "OK");
}
