// The soundboard name dialog in a call-out box over a window on the X server, driven with real
// clicks and keys: create mode refuses an empty name and stays open, rename mode accepts the
// unchanged name, names are trimmed, Escape and Cancel close it without a callback.
#include "SoundboardEditView.h"

#include "TeskLookAndFeel.h"
#include "message_pump.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
struct SoundboardNameDialog : ::testing::Test
{
    // Declared before the window so that it is destroyed after it; components may use the default
    // look until they are gone.
    TeskLookAndFeel look { false };
    juce::Component window;
    // Filled by the dialog's callback, so an empty list means that no name has been accepted.
    std::vector<juce::String> names;
    // The box owns the dialog and deletes it when it closes. Safe pointers turn null at that
    // moment, which is how closed() notices it.
    juce::Component::SafePointer<juce::CallOutBox> box;
    juce::Component::SafePointer<SoundboardEditView> dialog;

    // The process must be in the foreground before a box opens, since JUCE dismisses a launched
    // call-out box when the application is not in front, and the typed keys need the focus as
    // well.
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        window.setSize (600, 400);
        ASSERT_TRUE (x11_input::showAndFocus (window));
        x11_input::takeTheForeground (window);
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000));
    }

    // The order matters. Cancelling a modal component finishes through the message loop, so
    // messages are pumped while the window and the look still exist. The default look is reset
    // last, before the member it points to is destroyed.
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        window.removeFromDesktop();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // A null board opens the dialog in create mode, any other board in rename mode. The returned
    // reference is good just until the box closes.
    SoundboardEditView& open (const Soundboard* board)
    {
        auto owned = std::make_unique<SoundboardEditView> ([this] (const juce::String& n) { names.push_back (n); }, board);
        // The content needs its size before the launch, because the box lays itself out around it.
        owned->setSize (256, board != nullptr ? 106 : 100);
        // Taken before the move below, which leaves the owning pointer empty.
        dialog = owned.get();
        // With the window as parent, the target rectangle is in the window's coordinates.
        box = &juce::CallOutBox::launchAsynchronously (std::move (owned), { 280, 10, 20, 20 }, &window);
        pumpUntil ([this] { return box != nullptr && box->isShowing(); }, 3000);
        pumpMessages (300);   // the framework ignores a closing click just after opening
        return *dialog;
    }

    // Searches the direct children by component name, not by the text shown, so the tests compare
    // the text separately. A reference cannot be null, so a missing button throws, which fails the
    // running test.
    juce::TextButton& button (const char* name)
    {
        for (auto* c : dialog->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getName() == name)
                return *b;
        throw std::runtime_error (name);
    }

    // Waits for the focus between the click and the keys, as the click reaches the field later
    // through the X server. If the click or the focus fails, no keys are sent.
    bool typeInName (const juce::StringArray& keys)
    {
        auto& field = dialog->getNameInput();
        return x11_input::click (field, field.getLocalBounds().getCentre())
            && pumpUntil ([&field] { return field.hasKeyboardFocus (false); }, 3000) && x11_input::keys (keys);
    }

    bool closed() { return pumpUntil ([this] { return box == nullptr; }, 3000); }

    static bool click (juce::Component& c) { return x11_input::click (c, c.getLocalBounds().getCentre()); }
};

TEST_F (SoundboardNameDialog, CreateModeRefusesAnEmptyNameAndTakesATrimmedOne)
{
    auto& d = open (nullptr);
    EXPECT_FALSE (d.isRenameMode());
    EXPECT_TRUE (d.getNameInput().isEmpty());
    EXPECT_EQ (d.getNameInput().getTitle(), "Name");
    EXPECT_TRUE (d.isOpaque());
    auto& create = button ("Create Soundboard");
    EXPECT_EQ (create.getButtonText(), "Create Soundboard");
    EXPECT_EQ (button ("Cancel").getButtonText(), "Cancel");
    // The casts give the list one element type. The check is that no control reaches outside the
    // dialog at the size set in open.
    for (auto* c : { (juce::Component*) &d.getNameInput(), (juce::Component*) &create, (juce::Component*) &button ("Cancel") })
        EXPECT_TRUE (d.getLocalBounds().contains (c->getBounds())) << c->getName() << " " << c->getBounds().toString();

    ASSERT_TRUE (click (create));
    // The refusal shows as a changed field background. It is polled for because the click is
    // handled some time after it was sent.
    ASSERT_TRUE (pumpUntil ([&d] { return d.getNameInput().findColour (juce::TextEditor::backgroundColourId).getARGB() == 0xcc911707u; }, 3000));
    // Two blanks trim to nothing, so Return must be refused just like the click on an empty field.
    ASSERT_TRUE (typeInName ({ "space", "space", "Return" }));
    pumpMessages (300);
    EXPECT_TRUE (names.empty());
    ASSERT_FALSE (box == nullptr) << "stays open for another try";

    // Sent without another click, so the field must still have the keyboard focus after the
    // refusal. The two blanks after the name are trimmed off.
    ASSERT_TRUE (x11_input::keys ({ "B", "a", "s", "s", "space", "space", "Return" }));
    ASSERT_TRUE (closed());
    ASSERT_EQ (names.size(), 1u);
    EXPECT_EQ (names[0], "Bass");
}

TEST_F (SoundboardNameDialog, RenameModeAcceptsTheUnchangedName)
{
    Soundboard drums ("Drums");
    auto& d = open (&drums);
    EXPECT_TRUE (d.isRenameMode());
    EXPECT_EQ (d.getNameInput().getText(), "Drums");
    EXPECT_EQ (button ("Rename Soundboard").getButtonText(), "Rename Soundboard");
    // Return straight after focusing the field submits the text as it was filled in.
    ASSERT_TRUE (typeInName ({ "Return" }));
    ASSERT_TRUE (closed());
    ASSERT_EQ (names.size(), 1u);
    EXPECT_EQ (names[0], "Drums");
}

TEST_F (SoundboardNameDialog, EscapeAndCancelCloseWithoutACallback)
{
    Soundboard drums ("Drums");
    // Both passes share one names list, so a callback from the first would still show in the
    // second.
    for (const bool viaEscape : { true, false })
    {
        SCOPED_TRACE (viaEscape ? "Escape" : "Cancel");
        open (&drums);
        // A letter is typed first so that there is a changed name to throw away.
        if (viaEscape)
            ASSERT_TRUE (typeInName ({ "x", "Escape" }));
        else
            ASSERT_TRUE (typeInName ({ "x" }) && click (button ("Cancel")));
        ASSERT_TRUE (closed());
        // Gives a callback that arrives after the box has closed time to show up before the list
        // is checked.
        pumpMessages (100);
        EXPECT_TRUE (names.empty());
    }
}
} // namespace
