// A player of guitar and voice sets up their sound in the main window with its own buttons and
// the real dialogs and menus, on a device with two inputs (the mic on the first, the guitar on
// the second), at the window's default and minimum sizes with the input mixer open: Set up my
// sound (an interface), My instruments to keep only what they play, Set up my sound again. They
// end with a Vocals row and a guitar row, both playing, and nothing else muted that carries
// their sound; every button of the flow stays visible and clickable on the way.
#include "GuidedSetupTestSupport.h"

#include "test_artefacts.h"
#include "x11_input.h"

namespace
{
// Neither a Scarlett nor a board's codec nor a mic by its name: the gear question guesses an
// interface.
const juce::String twoInputs = "UMC202HD 192k USB Audio";

struct GuitarAndVoiceWindow : GuidedSetupWindow
{
    juce::String sizeName;

    void openAt (int width, int height, const juce::String& name)
    {
        sizeName = name;
        neighbours->realDialogs = true;
        ScriptedAudioDevice device (twoInputs);
        device.inputChannels = { "Mic", "Guitar" };
        script->attach (device);
        open();
        ASSERT_EQ (useDevice (twoInputs, 48000, 128), "");
        window->setSize (width, height);
        ASSERT_TRUE (x11_input::showAndFocus (*window));
        x11_input::takeTheForeground (*window);
        pumpMessages (100);
    }

    /** The button shows, lies inside the window and is what the window has at its centre, so
        a click there reaches it. */
    ::testing::AssertionResult reachable (juce::Component& button)
    {
        if (! button.isShowing())
            return ::testing::AssertionFailure() << button.getName() << " does not show; peer area " << window->peerViewport.getBounds().toString() << " button " << button.getBounds().toString() << " visible " << button.isVisible();
        const auto inWindow = window->getLocalArea (&button, button.getLocalBounds());
        if (! window->getLocalBounds().contains (inWindow))
            return ::testing::AssertionFailure() << button.getName() << " at " << inWindow.toString()
                                                 << " is not all inside the window of " << window->getLocalBounds().toString();
        auto* hit = window->getComponentAt (inWindow.getCentre());
        if (hit != &button && ! button.isParentOf (hit))
            return ::testing::AssertionFailure() << button.getName() << " is covered by "
                                                 << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
        return ::testing::AssertionSuccess();
    }

    void expectEveryButtonReachable (const juce::String& when)
    {
        SCOPED_TRACE (when);
        pumpMessages (100);
        test_artefacts::screenshot (*window, "GuidedSetupGuitarAndVoice-" + sizeName + "-" + when.replaceCharacter (' ', '-'));
        EXPECT_TRUE (window->inputMixerView->isShowing()) << "the mixer is open";
        for (auto* button : { window->setUpMySoundButton.get(), window->setupAudioButton.get(), window->myInstrumentsButton.get() })
            EXPECT_TRUE (reachable (*button));
    }

    /** Clicks one of the window's buttons as a person does. */
    void press (juce::Component& button)
    {
        ASSERT_TRUE (reachable (button));
        ASSERT_TRUE (x11_input::click (button, button.getLocalBounds().getCentre()));
    }

    void openMixer()
    {
        auto& button = *window->inputMixerButton;
        if (! window->inputMixerView->isVisible())
            press (button);
        ASSERT_TRUE (pumpUntil ([&] { return window->inputMixerView->isShowing(); }, 3000));
        pumpMessages (100);
    }

    /** Waits for the alert of that title and clicks its button of that text. */
    void answerAlert (const juce::String& title, const juce::String& buttonText)
    {
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (alert = shownAlert (title)) != nullptr; }, 5000)) << "no \"" << title << "\" on screen";
        ASSERT_TRUE (x11_input::focus (*alert));
        pumpMessages (200);
        auto* button = alertButton (*alert, buttonText);
        ASSERT_NE (button, nullptr);
        const juce::Component::SafePointer<juce::AlertWindow> gone (alert);
        ASSERT_TRUE (x11_input::click (*button, button->getLocalBounds().getCentre()));
        ASSERT_TRUE (pumpUntil ([&] { return gone == nullptr || ! gone->isCurrentlyModal(); }, 5000)) << "\"" << title << "\" stays";
        pumpMessages (100);
    }

    /** The modal alert of that title that shows, or null. */
    static juce::AlertWindow* shownAlert (const juce::String& title)
    {
        auto* modal = juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal->getNumModalComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i));
                alert != nullptr && alert->isShowing() && alert->getName() == title)
                return alert;
        return nullptr;
    }

    /** Set up my sound, the gear question answered with its guess (an interface), the result's
        message closed. */
    void setUpMySound (const juce::String& shot)
    {
        press (*window->setUpMySoundButton);
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (alert = openAlert()) != nullptr && alert->isShowing(); }, 5000));
        ASSERT_EQ (alert->getName(), "Set up your sound?");
        test_artefacts::screenshot (*alert, "GuidedSetupGuitarAndVoice-" + sizeName + "-" + shot + "-question");
        auto* gear = alert->getComboBoxComponent ("qvngear");
        ASSERT_NE (gear, nullptr);
        EXPECT_EQ (gear->getSelectedItemIndex(), 0) << "an interface is guessed";
        answerAlert ("Set up your sound?", "Set it up");
        answerAlert ("Your sound is set up", "OK");
        ASSERT_TRUE (pumpUntil ([] { return openAlert() == nullptr; }, 5000)) << "a dialog stays open";
        pumpMessages (100);
    }

    /** My instruments, then a click on each item of the names in the menu that each click
        opens again; the menu is closed at the end. */
    void clickInMyInstruments (const juce::StringArray& names)
    {
        press (*window->myInstrumentsButton);
        for (const auto& name : names)
        {
            juce::Component* popUp = nullptr;
            ASSERT_TRUE (pumpUntil ([&] { return (popUp = openPopUp()) != nullptr && popUpEntry (*popUp, name) != nullptr; }, 5000))
                << "no item " << name;
            pumpMessages (400);   // the framework ignores a release right after the menu opened
            if (name == names[0])
                test_artefacts::screenshot (*popUp, "GuidedSetupGuitarAndVoice-" + sizeName + "-menu");
            auto* entry = popUpEntry (*popUp, name);
            ASSERT_NE (entry, nullptr);
            // The menu takes an item only once the pointer has been seen over it (it highlights it).
            ASSERT_TRUE (x11_input::moveTo (*entry, entry->getLocalBounds().getCentre()));
            ASSERT_TRUE (pumpUntil ([&] { return entry->getAccessibilityHandler()->hasFocus (false); }, 5000)) << name;
            const juce::Component::SafePointer<juce::Component> shown (popUp);
            const int rowsBefore = engine->getInputGroupCount();
            ASSERT_TRUE (x11_input::click (*entry, entry->getLocalBounds().getCentre()));
            ASSERT_TRUE (pumpUntil ([&] { return engine->getInputGroupCount() != rowsBefore && shown == nullptr; }, 5000))
                << name << ": " << rows().joinIntoString (", ");
        }
        ASSERT_TRUE (pumpUntil ([] { return openPopUp() != nullptr; }, 5000));
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpUntil ([] { return openPopUp() == nullptr; }, 3000));
        pumpMessages (100);
    }

    bool mainInputMuted() { return QvnGuidedSetup::mainInputMuted (*window); }
};
} // namespace

TEST (GuidedSetupGuitarAndVoice, SetUpMySoundAfterChoosingTheInstrumentsGivesAVocalsAndAGuitarRowBothPlaying)
{
    struct Size
    {
        const char* name;
        int width, height;
    };
    const Size sizes[] = { { "default", 800, 600 }, { "minimum", 320, 340 } };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.name);
        GuitarAndVoiceWindow f;
        f.openAt (size.width, size.height, size.name);
        if (::testing::Test::HasFatalFailure())
            return;
        f.openMixer();
        f.expectEveryButtonReachable ("mixer open");

        // The first setup knows nothing of what the player plays: every instrument row comes,
        // muted, for the player to pick from.
        f.setUpMySound ("nine-rows");
        ASSERT_EQ (f.engine->getInputGroupCount(), 10) << f.rows().joinIntoString (", ");
        f.expectEveryButtonReachable ("ten rows");

        // Keep Vocals and Lead guitar: untick everything else.
        juce::StringArray others = QvnDefaultSetup::rowOrderList();
        others.removeString ("Lead guitar");
        f.clickInMyInstruments (others);
        ASSERT_EQ (f.engine->getInputGroupCount(), 2) << f.rows().joinIntoString (", ");
        f.expectEveryButtonReachable ("chosen in My instruments");

        // Set up my sound again sets up what the player chose.
        f.setUpMySound ("guitar-and-vocals");
        EXPECT_EQ (f.rows().joinIntoString (", "), "Vocals/0/1/on, Lead guitar/1/1/on");
        EXPECT_FALSE (f.mainInputMuted()) << "the main input is not muted";
        EXPECT_EQ (f.settings["qvnPlaysApplied"], "interface|+Lead guitar");
        EXPECT_TRUE (f.setup().setupCardText.startsWith ("Your inputs: Vocals and Lead guitar, on.\n"
                                                          "They are what you ticked in My instruments.\n"))
            << f.setup().setupCardText;
        f.expectEveryButtonReachable ("set up again");
    }
}
