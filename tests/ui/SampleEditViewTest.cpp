// The sample dialog on screen, opened as the soundboard panel opens it (in a viewport in a
// call-out box over a plug-in window, its values applied when the box closes): gain typed into
// the slider's text box, palette checkmarks, the custom colour selector (alpha dropped, and no
// report after the dialog has gone), hotkey capture with real X keys, a refused empty name and
// Delete, option buttons and "Apply to others", file chooser results through the launch seam,
// the minimum content size and the layout at 350 wide.
#include "SampleEditView.h"

#include "TeskCallOutBox.h"
#include "TeskLookAndFeel.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "unique_temp_folder.h"
#include "x11_input.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
/** Depth first: the first component of that type and name below root. */
template <typename T>
T* find (juce::Component& root, const juce::String& name)
{
    // A child is tested before its own descendants, and root itself is never tested. A child with
    // the right name but another type does not end the search: its descendants are still looked
    // through.
    for (auto* child : root.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child); t != nullptr && child->getName() == name)
            return t;
        if (auto* deeper = find<T> (*child, name))
            return deeper;
    }
    return nullptr;
}

// Throws instead of returning null, so a missing control ends the test with its name in the
// message rather than with a null dereference. The tests also ask for plain juce::Component when
// only the bounds or colours matter, since the cast then accepts a control of whatever class
// carries the name.
template <typename T>
T& get (juce::Component& root, const juce::String& name)
{
    auto* t = find<T> (root, name);
    if (t == nullptr)
        throw std::runtime_error (("no component " + name).toStdString());
    return *t;
}

// Looks at direct children only and keeps their child order, which the tests use as the palette
// index: buttons[i] is compared with palette()[i]. The name must be exactly "colour", so the
// "colourPicker" button is not collected.
std::vector<TeskDrawableButton*> paletteButtons (SampleEditView& dialog)
{
    std::vector<TeskDrawableButton*> buttons;
    for (auto* child : dialog.getChildren())
        if (auto* b = dynamic_cast<TeskDrawableButton*> (child); b != nullptr && b->getName() == "colour")
            buttons.push_back (b);
    return buttons;
}

// The button may keep an image object while showing nothing, so a drawable with empty bounds
// counts as no checkmark, just like a missing image.
bool showsCheckmark (const TeskDrawableButton& b)
{
    auto* image = b.getNormalImage();
    return image != nullptr && ! image->getDrawableBounds().isEmpty();
}

// The result includes alpha, so expected values are written with it: a stored 0x252525 appears
// here as 0x77252525. findColour falls back to the look-and-feel when the component has no colour
// of its own.
juce::uint32 buttonColourOf (const juce::Component& b)
{
    return b.findColour (juce::TextButton::buttonColourId).getARGB();
}

/** A short real WAV file. */
juce::File writeWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // A JUCE file output stream appends to an existing file, so an old file has to go first or the
    // new header would land behind its data.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    // createWriterFor takes over the stream only when it succeeds. Until then out owns it, so a
    // null writer leaves the stream to be deleted here.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 44100.0, 1, 16, {}, 0));
    if (writer != nullptr)
    {
        // The writer now deletes the stream, so out must let go of it or it would be deleted
        // twice.
        out.release();
        // 441 samples at 44100 Hz are 10 ms of mono silence. The writer completes the file when it
        // is destroyed at the end of the function, before the caller gets to use the path.
        juce::AudioBuffer<float> buffer (1, 441);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return file;
}

/** What the opener saw at one call of the submit callback. */
struct Submission
{
    bool deleted;
    // False when the dialog itself called the submit callback, true when the fixture read the
    // values because the call-out box was hidden.
    bool onClose;
    juce::String name;
    juce::URL file;
    juce::uint32 colour;
    // Filled by position in record(), and all four are plain ints: a changed order here would
    // still compile but put the values under the wrong names.
    int end, playback, button, replay;
    float gain;
    // A key code as the dialog reports it, or -1 for no hotkey.
    int hotkey;
};

// The parent for the call-outs. Components in them are therefore descendants of this window, which
// is how the colour selector can be found by searching from it.
struct PluginWindow : juce::AudioProcessorEditor
{
    explicit PluginWindow (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

// Plays the part of the panel. The dialog's callbacks write into these members, and the fixture
// listens to the call-out box so that hiding it applies the dialog's values. Tests drive the
// dialog with real clicks and keys, pump messages until the effect shows, and then read the
// recorded submissions.
struct SampleDialog : ::testing::Test, juce::ComponentListener
{
    TeskLookAndFeel look { false };
    // Serves only as a concrete AudioProcessor for the editor's constructor. It is declared before
    // window, so it outlives the editor that refers to it.
    juce::AudioProcessorGraph processor;
    std::unique_ptr<PluginWindow> window;
    // Handed to each opened dialog by address, so a folder remembered by one dialog is there for
    // the next one in the same test.
    juce::String folder;
    std::vector<Submission> submissions;
    std::vector<float> liveGains;
    int othersCalls = 0;
    // Both pointers turn null when their component is deleted. The box and the dialog are deleted
    // through the message loop, so tests wait on these instead of keeping a plain pointer past the
    // closing.
    juce::Component::SafePointer<juce::CallOutBox> box;
    juce::Component::SafePointer<SampleEditView> dialog;
    juce::File temp = makeUniqueTempFolder ("quorvane-sample-dialog");

    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        window = std::make_unique<PluginWindow> (processor);
        window->setSize (800, 600);
        // Real X input goes to the window that has the focus, so the test does not go on until the
        // window is up and the process counts as the foreground one.
        ASSERT_TRUE (x11_input::showAndFocus (*window));
        x11_input::takeTheForeground (*window);
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000));
    }

    void TearDown() override
    {
        // The order matters here. Call-outs still open, for example after a failed ASSERT, are
        // ended while their parent window exists, and the pump lets the work this posts run before
        // the window goes. The default look-and-feel is reset last among the components, because
        // it points to a member of this fixture.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        window.reset();
        pumpMessages (20);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        temp.deleteRecursively();
    }

    // Copies the values out at once, since the dialog may be deleted soon after the call. The
    // tests can then compare submissions after the box has closed.
    void record (SampleEditView& d, bool onClose)
    {
        submissions.push_back ({ d.isDeleteRequested(), onClose, d.getNameText(), d.getFileURL(), d.getButtonColour(),
                                 d.getEndPlaybackBehaviour(), d.getPlaybackBehaviour(), d.getButtonBehaviour(),
                                 d.getReplayBehaviour(), d.getGain(), d.getHotkey() });
    }

    /** As the panel opens it: 350 x 500 first, then the viewport and the dialog sized from the
        minimum content height, in a call-out that stays open in the background. (The dialog
        takes its height before the viewport's scroll bar is looked at: 350 x 500 in a
        388-high viewport would show one, and leave the dialog 8 px short of the viewport's
        width once it no longer needs it. Whether the bar shows is the bar's visibility;
        isVerticalScrollBarShown() only tells that it may show.) */
    SampleEditView& open (const SoundSample& sample)
    {
        // The first callback is the dialog's own submission, recorded with onClose false. The
        // second reports live changes, of which just the gain is kept, so a test can tell a moved
        // slider from a submission.
        auto owned = std::make_unique<SampleEditView> ([this] (SampleEditView& d) { record (d, false); },
                                                       [this] (SampleEditView& d) { liveGains.push_back (d.getGain()); },
                                                       &sample, &folder);
        owned->applyToOthersCallback = [this] (SampleEditView&) { ++othersCalls; };
        // Kept because ownership moves on below: the unique_ptr gives the dialog to the viewport,
        // and the viewport goes to the call-out box. The reference returned at the end is
        // therefore valid only until the box is deleted.
        auto* d = owned.get();
        d->setSize (350, 500);   // lays it out: the minimum content height is known from here
        d->setSize (350, d->getMinimumContentHeight());
        auto viewport = std::make_unique<juce::Viewport>();
        // The window is 600 high, which allows 600 - 24 = 576. The dialog needs 388, so the
        // viewport becomes 388 high and nothing has to scroll.
        viewport->setSize (350, std::min (window->getHeight() - 24, d->getMinimumContentHeight()));
        // The true makes the viewport delete the dialog along with itself, so releasing the
        // unique_ptr here does not leak it.
        viewport->setViewedComponent (owned.release(), true);
        d->setSize (viewport->getWidth() - (viewport->getVerticalScrollBar().isVisible() ? viewport->getScrollBarThickness() : 0),
                    d->getMinimumContentHeight());
        auto& b = TeskCallOutBox::launchAsynchronously (std::move (viewport), { 380, 10, 20, 20 }, window.get(), false, {});
        // This listener is what turns a closing box into a last submission, through
        // componentVisibilityChanged below.
        b.addComponentListener (this);
        box = &b;
        dialog = d;
        pumpUntil ([&b] { return b.isShowing(); }, 3000);
        pumpMessages (300);   // the framework ignores a closing click just after opening
        return *d;
    }

    // The panel's apply-on-close.
    void componentVisibilityChanged (juce::Component& c) override
    {
        // Showing the box also arrives here and must not record anything, so the handler goes on
        // only when this very box has become hidden.
        if (&c != box.getComponent() || c.isVisible())
            return;
        // At this moment the box is hidden but its content still exists, so the values can be
        // read. The submit callback must still be held: after Delete the dialog has to have given
        // it up, or closing would add a second submission for a sample already deleted.
        if (auto* viewport = dynamic_cast<juce::Viewport*> (c.getChildComponent (0)))
            if (auto* d = dynamic_cast<SampleEditView*> (viewport->getViewedComponent()); d != nullptr && d->holdsSubmitCallback())
                record (*d, true);
    }

    // Waits for the deletion of the box, not just for its hiding, and gives up after 3 seconds.
    // Messages must be pumped meanwhile because the deletion depends on them.
    bool closed() { return pumpUntil ([this] { return box == nullptr; }, 3000); }

    // In the component's own coordinates, to be passed to the click together with that same
    // component.
    static juce::Point<int> centre (juce::Component& c) { return c.getLocalBounds().getCentre(); }
};

//==============================================================================
TEST (SampleEditViewOptions, AStoredValueOutsideItsTableShowsAsANonNegativeRemainder)
{
    // The remainder of C++ keeps the sign of the value, so -1 % 3 is -1 and needs 3 added to give
    // 2. Likewise -4 of 2 gives 0 and -1 of 2 gives 1. With no states at all the answer is 0, and
    // no division may take place.
    struct Case { int value, states, expected; };
    for (const auto& c : { Case { 0, 3, 0 }, Case { 2, 3, 2 }, Case { 3, 3, 0 }, Case { 7, 2, 1 }, Case { -1, 3, 2 },
                           Case { -4, 2, 0 }, Case { -1, 2, 1 }, Case { 5, 0, 0 } })
        EXPECT_EQ (SampleEditView::optionState (c.value, c.states), c.expected) << c.value << " of " << c.states;

    SoundSample odd ("odd", {});
    odd.buttonBehaviour = -1;
    odd.endPlaybackBehaviour = 5;
    odd.playbackBehaviour = -7;
    odd.replayBehaviour = 3;
    SampleEditView d ({}, {}, &odd, nullptr);
    // The same rule through a whole dialog: with three states -1 becomes 2, 5 becomes 2 and -7
    // becomes -1 + 3 = 2. The replay option has two states, so 3 becomes 1. The button texts below
    // must follow the reduced state, not the stored number.
    EXPECT_EQ (d.getButtonBehaviour(), 2);
    EXPECT_EQ (d.getEndPlaybackBehaviour(), 2);
    EXPECT_EQ (d.getPlaybackBehaviour(), 2);
    EXPECT_EQ (d.getReplayBehaviour(), 1);
    EXPECT_EQ (get<TeskMultiStateDrawableButton> (d, "buttonBehaviour").getButtonText(), "1-shot");
    EXPECT_EQ (get<TeskMultiStateDrawableButton> (d, "replayBehaviour").getButtonText(), "Continue");
}

TEST (SampleEditViewConstruction, TheFileFieldShowsAPathOrTheLastPartOfARemoteAddress)
{
    // The file need not exist, since the field is filled from the address alone.
    const auto local = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("drums/kick.wav");
    struct Case { juce::URL url; juce::String text; };
    for (const auto& c : { Case { {}, "" }, Case { juce::URL (local), local.getFullPathName() },
                           Case { juce::URL ("https://sounds.example/packs/snare.ogg"), "snare.ogg" } })
    {
        SoundSample s ("s", c.url);
        SampleEditView d ({}, {}, &s, nullptr);
        EXPECT_EQ (get<juce::TextEditor> (d, "filePathInput").getText(), c.text);
        // Shortening is for display only: for the remote case the field shows "snare.ogg" while
        // the dialog still returns the complete address.
        EXPECT_EQ (d.getFileURL(), c.url);
    }

    // Create mode: the defaults, and Cancel at the bottom.
    SampleEditView blank ({}, {}, nullptr, nullptr);
    // Stored colours carry no alpha, so the default is 0x00252525 here although buttons show it at
    // alpha 0x77.
    EXPECT_EQ (blank.getButtonColour(), 0x252525u);
    EXPECT_EQ (blank.getHotkey(), -1);
    EXPECT_EQ (get<juce::TextButton> (blank, "Cancel").getButtonText(), "Cancel");
    EXPECT_EQ (get<juce::TextButton> (blank, "hotkey").getButtonText(), "Click to change...");
}

//==============================================================================
TEST_F (SampleDialog, TheMinimumContentIs210By388AndEverythingFitsAt350Wide)
{
    SoundSample s ("Airhorn", juce::URL (temp.getChildFile ("airhorn.wav")));
    s.hotkey = 'H';
    auto& d = open (s);
    EXPECT_EQ (d.getMinimumContentWidth(), 210);
    EXPECT_EQ (d.getMinimumContentHeight(), 388);
    // The full width of 350 shows that the viewport's scroll bar was hidden when open() took the
    // width. With the bar showing, the dialog would be narrower by its thickness.
    ASSERT_EQ (d.getBounds(), juce::Rectangle<int> (0, 0, 350, 388));
    EXPECT_TRUE (d.isOpaque());

    // Every control is inside the dialog and none covers another.
    std::vector<juce::Component*> shown;
    for (auto* c : d.getChildren())
        if (c->isVisible())
            shown.push_back (c);
    // A lower limit, so that the pairwise checks below cannot pass merely because few controls
    // were found.
    ASSERT_GE (shown.size(), 26u);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        SCOPED_TRACE (shown[i]->getName());
        EXPECT_FALSE (shown[i]->getBounds().isEmpty());
        EXPECT_TRUE (d.getLocalBounds().contains (shown[i]->getBounds())) << shown[i]->getBounds().toString();
        // Starting at i + 1 compares each pair once and never a control with itself. Rectangles
        // that merely touch along an edge do not intersect, so rows without a gap pass.
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds())) << shown[j]->getName();
    }

    // Rows from top to bottom, the options' buttons 50 x 50, the Delete button at the bottom.
    const auto y = [&d] (const char* name) { return get<juce::Component> (d, name).getY(); };
    EXPECT_LT (y ("nameInput"), y ("filePathInput"));
    EXPECT_LT (y ("filePathInput"), y ("colourInputLabel"));
    EXPECT_LT (y ("colourInputLabel"), y ("playbackOptionsLabel"));
    EXPECT_LT (y ("playbackOptionsLabel"), y ("volumeSlider"));
    EXPECT_LT (y ("volumeSlider"), y ("hotkey"));
    EXPECT_LT (y ("hotkey"), y ("Delete"));
    EXPECT_EQ (get<juce::Component> (d, "loop").getBounds().getWidth(), 50);
    EXPECT_EQ (get<juce::Component> (d, "loop").getBounds().getHeight(), 50);
    // The dialog is 388 high, so this leaves at least 2 pixels below the button.
    EXPECT_LE (get<juce::Component> (d, "Delete").getBottom(), 386);
    EXPECT_LE (get<juce::Component> (d, "Delete").getWidth(), 140);
    EXPECT_EQ (get<juce::TextButton> (d, "hotkey").getButtonText(), "H");
    EXPECT_EQ (get<juce::Label> (d, "nameLabel").getFont().getHeight(), 14.0f);
    EXPECT_TRUE (get<juce::Label> (d, "nameLabel").getFont().isBold());

    // The options' texts, as a person reads them.
    EXPECT_EQ (get<juce::Button> (d, "buttonBehaviour").getButtonText(), "Toggle");
    EXPECT_EQ (get<juce::Button> (d, "loop").getButtonText(), "Stop at End");
    EXPECT_EQ (get<juce::Button> (d, "playbackBehaviour").getButtonText(), "Simultaneous");
    EXPECT_EQ (get<juce::Button> (d, "replayBehaviour").getButtonText(), "Replay");

    // At the smallest width the rows still do not run into each other vertically.
    d.setSize (210, 388);
    EXPECT_LE (get<juce::Component> (d, "Delete").getBottom(), 386);
    EXPECT_LT (get<juce::Component> (d, "hotkey").getBottom(), get<juce::Component> (d, "Delete").getY());
    // Back to the opened size, so that the picture below shows the usual layout.
    d.setSize (350, 388);

    pumpMessages (200);
    EXPECT_TRUE (test_artefacts::screenshot (*window, "sample-edit-view").existsAsFile());
}

TEST_F (SampleDialog, GainTypedIntoTheSliderBoxIsReadAsDecibels)
{
    SoundSample s ("Kick", {});
    auto& d = open (s);
    auto& slider = get<juce::Slider> (d, "volumeSlider");
    EXPECT_EQ (slider.getTitle(), "Playback gain level");
    // The slider's value box is a juce::Label among its children. A text editor appears in it only
    // while a value is being typed, which the loop below uses to see when typing begins and ends.
    juce::Label* textBox = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            textBox = l;
    ASSERT_NE (textBox, nullptr);
    EXPECT_EQ (textBox->getText(), "+0.0 dB");

    // Expected gains are linear. -6 dB is 10^(-6/20) = 0.501187. +10 dB lies above the slider's
    // top and stops at 2.0, shown as +6.0 dB because 20 * log10(2) is about 6.02. -100 counts as
    // silence just like -INF, and text without a number gives unity gain.
    struct Case { juce::StringArray keys; float gain; const char* shown; };
    const Case cases[] = {
        { { "minus", "6" }, 0.501187f, "-6.0 dB" },
        { { "plus", "1", "0" }, 2.0f, "+6.0 dB" },
        { { "minus", "I", "N", "F" }, 0.0f, "-INF dB" },
        { { "minus", "1", "0", "0" }, 0.0f, "-INF dB" },
        { { "a", "b", "c" }, 1.0f, "+0.0 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys.joinIntoString (" "));
        // Each case starts from 0.25, which none of them expects. Without this the -100 case would
        // follow -INF at a gain of 0 already, no change would be reported, and liveGains would
        // stay empty.
        slider.setValue (0.25, juce::dontSendNotification);
        liveGains.clear();
        ASSERT_TRUE (x11_input::click (*textBox, centre (*textBox)));
        ASSERT_TRUE (pumpUntil ([textBox] { return textBox->getCurrentTextEditor() != nullptr; }, 3000));
        ASSERT_TRUE (x11_input::keys ({ "ctrl+a", "BackSpace" }));
        ASSERT_TRUE (x11_input::keys (c.keys));
        ASSERT_TRUE (x11_input::keys ({ "Return" }));
        // The typed text takes effect when the editor closes, so the gain is read only after it
        // has gone.
        ASSERT_TRUE (pumpUntil ([textBox] { return textBox->getCurrentTextEditor() == nullptr; }, 3000));
        EXPECT_NEAR (d.getGain(), c.gain, 1e-5);
        EXPECT_EQ (textBox->getText(), c.shown);
        ASSERT_FALSE (liveGains.empty()) << "the live-change callback";
        EXPECT_NEAR (liveGains.back(), c.gain, 1e-5);
    }
    EXPECT_TRUE (submissions.empty()) << "the slider does not submit";
}

TEST_F (SampleDialog, ThePaletteButtonOfTheStoredColourAloneShowsTheCheckmark)
{
    struct Case { juce::uint32 colour; int checked; };   // -1: none
    // Three colours from the palette, among them its first entry and its last of eleven, and one
    // that is not in it. The last must leave all the buttons without a checkmark.
    for (const auto& c : { Case { 0x252525, 0 }, Case { 0xd264a1, 9 }, Case { 0xdedede, 10 }, Case { 0x123456, -1 } })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.colour));
        SoundSample s ("s", {});
        s.buttonColour = c.colour;
        SampleEditView d ({}, {}, &s, nullptr);
        const auto buttons = paletteButtons (d);
        ASSERT_EQ (buttons.size(), 11u);
        for (int i = 0; i < 11; ++i)
        {
            EXPECT_EQ (showsCheckmark (*buttons[(size_t) i]), i == c.checked) << i;
            EXPECT_EQ (buttonColourOf (*buttons[(size_t) i]), (juce::uint32) SampleEditView::palette()[(size_t) i] | 0x77000000u);
        }
        // The picker button shows the stored colour in each case, also when a palette button
        // already has it.
        EXPECT_EQ (buttonColourOf (get<juce::Component> (d, "colourPicker")), c.colour | 0x77000000u);
    }

    // A click on the first palette entry stores the default colour and moves the checkmark.
    SoundSample s ("Snare", {});
    // Not a palette colour, so no button has the checkmark at first and the click must make it
    // appear.
    s.buttonColour = 0x123456;
    auto& d = open (s);
    auto buttons = paletteButtons (d);
    ASSERT_TRUE (x11_input::click (*buttons[0], centre (*buttons[0])));
    ASSERT_TRUE (pumpUntil ([&d] { return d.getButtonColour() == 0x252525u; }, 3000));
    EXPECT_TRUE (showsCheckmark (*buttons[0]));
    EXPECT_EQ (buttonColourOf (get<juce::Component> (d, "colourPicker")), 0x77252525u);
    ASSERT_FALSE (submissions.empty());
    EXPECT_EQ (submissions.back().colour, 0x252525u);
    EXPECT_FALSE (box == nullptr) << "a colour submits without closing";
}

TEST_F (SampleDialog, ACustomColourIsStoredWithoutAlphaAndTheOpenSelectorOutlivesTheDialogSafely)
{
    SoundSample s ("Clap", {});
    s.buttonColour = 0x4a8235;
    auto& d = open (s);
    auto& picker = get<TeskDrawableButton> (d, "colourPicker");
    ASSERT_TRUE (x11_input::click (picker, centre (picker)));
    juce::Component::SafePointer<juce::ColourSelector> selector;
    // The selector opens asynchronously in its own call-out under the same window, so the search
    // runs again at each pump until it finds it. The assignment inside the condition keeps the
    // result for the checks below.
    ASSERT_TRUE (pumpUntil ([&] { return (selector = find<juce::ColourSelector> (*window, "Custom Button Colour")) != nullptr; }, 3000));
    EXPECT_EQ (selector->getWidth(), 300);
    EXPECT_EQ (selector->getHeight(), 400);
    EXPECT_EQ (selector->getCurrentColour().getARGB(), 0x774a8235u);
    EXPECT_NE (selector->findParentComponentOfClass<juce::CallOutBox>(), box.getComponent()) << "a call-out of its own";

    // Opening it changes nothing (the framework sends no change before a listener is there).
    pumpMessages (200);
    // Moving the pointer over controls may already have submitted, so the number of submissions is
    // left open and just their colour is checked.
    for (const auto& sub : submissions)
        EXPECT_EQ (sub.colour, 0x4a8235u);
    EXPECT_EQ (d.getButtonColour(), 0x4a8235u);

    // The user picks a colour with some alpha: stored as 0x00RRGGBB, shown at alpha 0x77.
    selector->setCurrentColour (juce::Colour (0x40abcdefu));
    // 0x40abcdef loses its alpha and is stored as 0x00abcdef. The picker then shows it at 0x77,
    // not at the 0x40 that was picked.
    ASSERT_TRUE (pumpUntil ([&d] { return d.getButtonColour() == 0xabcdefu; }, 3000));
    EXPECT_EQ (buttonColourOf (picker), 0x77abcdefu);
    for (auto* b : paletteButtons (d))
        EXPECT_FALSE (showsCheckmark (*b));
    ASSERT_TRUE (pumpUntil ([this] { return submissions.back().colour == 0xabcdefu; }, 3000));
    EXPECT_FALSE (submissions.back().onClose);

    // The dialog goes while the selector stays open: a later pick reaches nobody.
    box->dismiss();
    ASSERT_TRUE (closed());
    ASSERT_TRUE (pumpUntil ([this] { return dialog == nullptr; }, 3000));
    ASSERT_NE (selector, nullptr) << "the selector's call-out stays open";
    // Counted after the dialog has gone, so the submission made by closing is already included and
    // a later one would show.
    const auto count = submissions.size();
    EXPECT_TRUE (submissions.back().onClose);
    EXPECT_EQ (submissions.back().colour, 0xabcdefu);
    selector->setCurrentColour (juce::Colour (0xff112233u));
    // The selector sends its change through the message loop, so without pumping the count would
    // be equal whether or not somebody still listened.
    pumpMessages (300);
    EXPECT_EQ (submissions.size(), count);
}

TEST_F (SampleDialog, AHotkeyIsCapturedFromARealKeyLettersInUpperCase)
{
    SoundSample s ("Bell", {});
    auto& d = open (s);
    auto& hotkey = get<juce::TextButton> (d, "hotkey");
    EXPECT_EQ (hotkey.getButtonText(), "Click to change...");

    // For letters and digits the expected code is the character itself, letters in upper case:
    // plain b gives 'B' just as shift+a gives 'A'. A null text means that the button shows JUCE's
    // own description of the key.
    struct Case { const char* key; int code; const char* shown; };
    const Case cases[] = {
        { "shift+a", 'A', "A" },
        { "b", 'B', "B" },
        { "7", '7', "7" },
        { "Escape", juce::KeyPress::escapeKey, nullptr },   // captured, does not close the dialog
        { "Return", juce::KeyPress::returnKey, nullptr },   // the button's own key, captured too
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        // Taken before the click, so the check for before + 1 also shows that starting to wait for
        // a key submits nothing.
        const auto before = submissions.size();
        ASSERT_TRUE (x11_input::click (hotkey, centre (hotkey)));
        // The toggle state is on while the button waits for a key. The key must not be sent
        // earlier, or Escape would go to the call-out box and close it.
        ASSERT_TRUE (pumpUntil ([&hotkey] { return hotkey.getToggleState(); }, 3000));
        EXPECT_EQ (hotkey.getButtonText(), "Press a key...");
        ASSERT_TRUE (x11_input::keys ({ c.key }));
        ASSERT_TRUE (pumpUntil ([&hotkey] { return ! hotkey.getToggleState(); }, 3000));
        EXPECT_EQ (d.getHotkey(), c.code);
        EXPECT_EQ (hotkey.getButtonText(),
                   c.shown != nullptr ? juce::String (c.shown) : juce::KeyPress (c.code).getTextDescriptionWithIcons());
        ASSERT_EQ (submissions.size(), before + 1);
        EXPECT_EQ (submissions.back().hotkey, c.code);
        // Gives a closing caused by Escape or Return time to happen before the box is checked.
        pumpMessages (100);
        ASSERT_FALSE (box == nullptr);
    }

    // A second click ends the waiting without a key: the hotkey stays.
    ASSERT_TRUE (x11_input::click (hotkey, centre (hotkey)));
    ASSERT_TRUE (pumpUntil ([&hotkey] { return hotkey.getToggleState(); }, 3000));
    ASSERT_TRUE (x11_input::click (hotkey, centre (hotkey)));
    ASSERT_TRUE (pumpUntil ([&hotkey] { return ! hotkey.getToggleState(); }, 3000));
    // Return was the last key captured in the loop above, so that is what must remain.
    EXPECT_EQ (d.getHotkey(), juce::KeyPress::returnKey);
    EXPECT_EQ (hotkey.getButtonText(), juce::KeyPress (juce::KeyPress::returnKey).getTextDescriptionWithIcons());

    auto& remove = get<juce::TextButton> (d, "Remove hotkey");
    ASSERT_TRUE (x11_input::click (remove, centre (remove)));
    ASSERT_TRUE (pumpUntil ([&d] { return d.getHotkey() == -1; }, 3000));
    EXPECT_EQ (hotkey.getButtonText(), "Click to change...");
    EXPECT_EQ (submissions.back().hotkey, -1);

    // Not waiting, Escape travels on to the call-out box, which closes and applies.
    ASSERT_TRUE (x11_input::keys ({ "Escape" }));
    ASSERT_TRUE (closed());
    EXPECT_TRUE (submissions.back().onClose);
    EXPECT_EQ (submissions.back().hotkey, -1);
}

TEST_F (SampleDialog, AnEmptyNameIsRefusedWhileDeleteWorksOnce)
{
    SoundSample s ("Gong", {});
    auto& d = open (s);
    auto& nameField = get<juce::TextEditor> (d, "nameInput");
    ASSERT_TRUE (x11_input::click (nameField, centre (nameField)));
    ASSERT_TRUE (pumpUntil ([&nameField] { return nameField.hasKeyboardFocus (false); }, 3000));
    // The two spaces make a name that is not empty as typed but holds nothing once trimmed; it
    // must be refused as well.
    ASSERT_TRUE (x11_input::keys ({ "ctrl+a", "BackSpace", "space", "space", "Return" }));
    // The background colour is the visible sign of the refusal. Waiting for it proves that Return
    // was handled, so the empty list below is not just a submission still to come.
    ASSERT_TRUE (pumpUntil ([&nameField] { return nameField.findColour (juce::TextEditor::backgroundColourId).getARGB() == 0xcc911707u; }, 3000));
    EXPECT_TRUE (submissions.empty());

    // An option's hover and click submit, refused too while the name is empty.
    auto& option = get<juce::Button> (d, "loop");
    ASSERT_TRUE (x11_input::click (option, centre (option)));
    // The option itself changes although the name blocks its submission: the state goes from 0 to
    // 1 and nothing is recorded.
    ASSERT_TRUE (pumpUntil ([&d] { return d.getEndPlaybackBehaviour() == 1; }, 3000));
    EXPECT_TRUE (submissions.empty());

    auto& del = get<juce::TextButton> (d, "Delete");
    EXPECT_EQ (buttonColourOf (del), 0xcc911707u);
    ASSERT_TRUE (x11_input::click (del, centre (del)));
    ASSERT_TRUE (closed());
    // Delete does not depend on the name, which is still empty here. Exactly one entry also means
    // that the closing box found no submit callback left to use.
    ASSERT_EQ (submissions.size(), 1u) << "deleted once, nothing applied on close";
    EXPECT_TRUE (submissions[0].deleted);
    EXPECT_FALSE (submissions[0].onClose);
}

TEST_F (SampleDialog, ANameIsTrimmedAndARefusedNameTurnsBackOnTheNextSubmission)
{
    SoundSample s ("Gong", {});
    auto& d = open (s);
    auto& nameField = get<juce::TextEditor> (d, "nameInput");
    ASSERT_TRUE (x11_input::click (nameField, centre (nameField)));
    ASSERT_TRUE (pumpUntil ([&nameField] { return nameField.hasKeyboardFocus (false); }, 3000));
    ASSERT_TRUE (x11_input::keys ({ "ctrl+a", "BackSpace", "Return" }));
    // Asks whether the field has a colour of its own, which it gets by the refusal. Later the same
    // question must answer no: the colour is removed, so the field follows the look-and-feel
    // again.
    ASSERT_TRUE (pumpUntil ([&nameField] { return nameField.isColourSpecified (juce::TextEditor::backgroundColourId); }, 3000));
    ASSERT_TRUE (x11_input::click (nameField, centre (nameField)));
    // Typed as " Tam " with a blank on both sides, to be submitted as "Tam".
    ASSERT_TRUE (x11_input::keys ({ "space", "T", "a", "m", "space", "Return" }));
    ASSERT_TRUE (pumpUntil ([this] { return ! submissions.empty(); }, 3000));
    EXPECT_EQ (submissions.back().name, "Tam");
    EXPECT_FALSE (nameField.isColourSpecified (juce::TextEditor::backgroundColourId));
    EXPECT_FALSE (nameField.hasKeyboardFocus (false)) << "Return gives the focus away";
    EXPECT_FALSE (box == nullptr) << "Return does not close";
}

TEST_F (SampleDialog, OptionButtonsSubmitTheirStateAndApplyToOthersHandsTheDialogOver)
{
    SoundSample s ("Loop", {});
    s.buttonBehaviour = SoundSample::Hold;
    auto& d = open (s);
    auto& behaviour = get<juce::Button> (d, "buttonBehaviour");
    EXPECT_EQ (behaviour.getButtonText(), "Hold");
    ASSERT_TRUE (x11_input::click (behaviour, centre (behaviour)));
    // One click moves the option on by one state, from Hold to OneShot.
    ASSERT_TRUE (pumpUntil ([&d] { return d.getButtonBehaviour() == SoundSample::OneShot; }, 3000));
    ASSERT_FALSE (submissions.empty());
    EXPECT_EQ (submissions.back().button, SoundSample::OneShot);
    EXPECT_EQ (behaviour.getButtonText(), "1-shot");

    // Submissions from here on are checked for their content rather than their number.
    const auto before = submissions.size();
    auto& others = get<juce::TextButton> (d, "Apply to others");
    EXPECT_EQ (others.getTooltip(), "Apply these options to all samples in the selected soundboard");
    ASSERT_TRUE (x11_input::click (others, centre (others)));
    ASSERT_TRUE (pumpUntil ([this] { return othersCalls == 1; }, 3000));
    // (Entering and leaving the option button on the way may submit; Apply itself does not.)
    for (auto i = before; i < submissions.size(); ++i)
        EXPECT_EQ (submissions[i].button, SoundSample::OneShot);
}

TEST_F (SampleDialog, ChooserResultsFillTheNameKeepTheFileWhenDismissedAndShareTheFolder)
{
    const auto drums = temp.getChildFile ("drums");
    drums.createDirectory();
    const auto kick = writeWav (drums.getChildFile ("kick.wav"));
    const auto snare = writeWav (drums.getChildFile ("snare 2.flac.wav"));
    const auto old = writeWav (temp.getChildFile ("old.wav"));

    // Holds the dialog's result callback, so that the test decides when the chooser answers and
    // with what, even after the dialog has been deleted.
    std::function<void (const juce::URL&)> answer;
    int launches = 0;
    const auto seam = [&] (juce::FileChooser&, std::function<void (const juce::URL&)> done)
    {
        ++launches;
        answer = std::move (done);
    };
    // Returns true only when the click led to a new launch, so answer then belongs to this dialog
    // and not to an earlier one. The seam must be set on the dialog before this is called.
    const auto browse = [&] (SampleEditView& d)
    {
        const auto before = launches;
        auto& b = get<juce::TextButton> (d, "Browse");
        return x11_input::click (b, centre (b)) && pumpUntil ([&] { return launches == before + 1; }, 3000);
    };

    // A sample without a name: the chosen file names it, and its folder is remembered.
    EXPECT_EQ (SampleEditView ({}, {}, nullptr, &folder).chooserStartLocation(),
               juce::File::getSpecialLocation (juce::File::userMusicDirectory));
    {
        SoundSample s ("", juce::URL (old));
        auto& d = open (s);
        d.launchChooser = seam;
        ASSERT_TRUE (browse (d));
        answer (juce::URL (kick));
        // The name comes from the file name without its extension: kick.wav gives "kick".
        EXPECT_EQ (get<juce::TextEditor> (d, "nameInput").getText(), "kick");
        EXPECT_EQ (get<juce::TextEditor> (d, "filePathInput").getText(), kick.getFullPathName());
        EXPECT_EQ (d.getFileURL(), juce::URL (kick));
        EXPECT_EQ (folder, drums.getFullPathName());
        EXPECT_TRUE (submissions.empty()) << "a choice does not submit by itself";
        box->dismiss();
        ASSERT_TRUE (closed());
        // The choice alone submitted nothing, so this single entry comes from closing the box and
        // carries the chosen file.
        ASSERT_EQ (submissions.size(), 1u);
        EXPECT_EQ (submissions[0].file, juce::URL (kick));
        EXPECT_EQ (submissions[0].name, "kick");
    }

    // A named sample keeps its name; the next dialog starts in the remembered folder.
    {
        SoundSample s ("Snare", juce::URL (old));
        auto& d = open (s);
        // This dialog is a new object, so the folder can reach it only through the string that the
        // fixture passes to each dialog.
        EXPECT_EQ (d.chooserStartLocation(), drums);
        d.launchChooser = seam;
        ASSERT_TRUE (browse (d));
        answer (juce::URL (snare));
        EXPECT_EQ (get<juce::TextEditor> (d, "nameInput").getText(), "Snare");
        EXPECT_EQ (d.getFileURL(), juce::URL (snare));
        box->dismiss();
        ASSERT_TRUE (closed());
    }

    // Dismissed: the field empties, the file stays, also when the dialog closes.
    {
        // Entries from the two dialogs before are dropped, so that the count below covers this
        // dialog alone.
        submissions.clear();
        SoundSample s ("Old", juce::URL (old));
        auto& d = open (s);
        d.launchChooser = seam;
        ASSERT_TRUE (browse (d));
        // An empty address is how a dismissed chooser reports. It must change neither the stored
        // file nor the remembered folder.
        answer (juce::URL());
        EXPECT_TRUE (get<juce::TextEditor> (d, "filePathInput").isEmpty());
        EXPECT_EQ (d.getFileURL(), juce::URL (old));
        EXPECT_EQ (folder, drums.getFullPathName());
        box->dismiss();
        ASSERT_TRUE (closed());
        ASSERT_EQ (submissions.size(), 1u);
        EXPECT_EQ (submissions[0].file, juce::URL (old));
    }

    // A result arriving after the dialog has gone reaches nothing.
    {
        SoundSample s ("", {});
        auto& d = open (s);
        d.launchChooser = seam;
        ASSERT_TRUE (browse (d));
        box->dismiss();
        ASSERT_TRUE (closed());
        // The callback kept in answer outlives the dialog that made it. Waiting for the deletion
        // first ensures that the call below really arrives with no dialog there, and it must then
        // return without touching one.
        ASSERT_TRUE (pumpUntil ([this] { return dialog == nullptr; }, 3000));
        answer (juce::URL (kick));
    }
}
} // namespace
