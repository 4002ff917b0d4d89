/*
 * Puts a trial in front of the framework selector's device-type change. The constructor finds the
 * type box among the base class's children and replaces its onChange handler, keeping the old one.
 * A new choice is first opened and closed on a separate device; if that works, the kept handler
 * makes the real change, and the result is checked and rolled back if no device came up. A failure
 * is explained in the refusal line, for which resized makes room under the type box.
 */
#include "GuardedDeviceSelector.h"

#include "AudioDeviceStartLock.h"

#include <cmath>

namespace
{
/** The framework selector's device-type box: its direct child box that lists the manager's
    types, in order. */
juce::ComboBox* findTypeBox (juce::Component& selector, juce::AudioDeviceManager& manager)
{
    // The box is recognised by its contents, since the base class does not hand it out: the item
    // count and each text, in order, must match the type names. With no match the result is null,
    // and the selector then works without the trial.
    const auto& types = manager.getAvailableDeviceTypes();
    for (auto* child : selector.getChildren())
    {
        auto* box = dynamic_cast<juce::ComboBox*> (child);
        if (box == nullptr || box->getNumItems() != types.size())
            continue;

        bool listsTheTypes = true;
        for (int i = 0; i < types.size() && listsTheTypes; ++i)
            listsTheTypes = box->getItemText (i) == types.getUnchecked (i)->getTypeName();
        if (listsTheTypes)
            return box;
    }
    return nullptr;
}

/** The first `wanted` channels of those a device offers. */
juce::BigInteger firstChannels (int offered, int wanted)
{
    juce::BigInteger channels;
    // Asking for 2 of 1 offered gives channel 0 alone; an offer of 0 leaves the set empty, which
    // opens no channel in that direction.
    if (const int n = juce::jmin (offered, wanted); n > 0)
        channels.setRange (0, n, true);
    return channels;
}

/** The rate a trial opens at: the preferred one when offered, else 48000, else the first. */
double trialRate (juce::AudioIODevice& device, double preferred)
{
    const auto offered = device.getAvailableSampleRates();
    if (preferred > 0 && offered.contains (preferred))
        return preferred;
    if (offered.contains (48000.0))
        return 48000.0;
    return offered.isEmpty() ? 0.0 : offered.getFirst();
}

/** A line's height for the refusal's font and width. */
int textHeight (const juce::String& text, const juce::Font& font, int width)
{
    juce::AttributedString attributed (text);
    attributed.setFont (font);
    juce::TextLayout layout;
    layout.createLayout (attributed, (float) juce::jmax (1, width));
    // Rounded up so that a fractional height does not cut off the last text line.
    return (int) std::ceil (layout.getHeight());
}
} // namespace

GuardedDeviceSelector::GuardedDeviceSelector (juce::AudioDeviceManager& deviceManager,
                                              int minInputChannels, int maxInputChannels,
                                              int minOutputChannels, int maxOutputChannels,
                                              bool showMidiInputOptions, bool showMidiOutputSelector,
                                              bool showChannelsAsStereoPairs, bool hideAdvancedOptionsWithButton)
    : juce::AudioDeviceSelectorComponent (deviceManager, minInputChannels, maxInputChannels, minOutputChannels,
                                          maxOutputChannels, showMidiInputOptions, showMidiOutputSelector,
                                          showChannelsAsStereoPairs, hideAdvancedOptionsWithButton),
      manager (deviceManager)
{
    refusal.setName ("deviceTypeRefusal");
    refusal.setJustificationType (juce::Justification::topLeft);
    refusal.setColour (juce::Label::textColourId, juce::Colour (0xffffa040));
    refusal.setFont (juce::Font (14.0f));
    // A scale of 1.0 stops the label from squeezing its text, which would no longer match the
    // height measured in textHeight.
    refusal.setMinimumHorizontalScale (1.0f);
    addChildComponent (refusal);

    typeBox = findTypeBox (*this, manager);
    if (typeBox != nullptr)
    {
        // The framework's handler is kept, not dropped, because it still performs the actual
        // change once the trial has passed.
        frameworkTypeChange = typeBox->onChange;
        typeBox->onChange = [this] { deviceTypeChosen(); };
    }
}

GuardedDeviceSelector::~GuardedDeviceSelector()
{
    // The box belongs to the base class and outlives this class's members, so the handler
    // capturing this must be gone before they are.
    if (typeBox != nullptr)
        typeBox->onChange = nullptr;
}

//==============================================================================
juce::String GuardedDeviceSelector::whyTypeCannotOpen (juce::AudioIODeviceType& type, double preferredRate)
{
    // The name lists are valid only after a scan. An empty result from this method means that the
    // trial succeeded; the manager and its current device are not touched here.
    type.scanForDevices();
    const auto outputs = type.getDeviceNames (false);
    const auto inputs = type.getDeviceNames (true);
    if (outputs.isEmpty() && inputs.isEmpty())
        return TRANS ("No device of this type was found.");

    // A default index of -1 (none known) becomes 0, the first name. A direction without devices
    // passes an empty name.
    const auto outputName = outputs.isEmpty() ? juce::String() : outputs[juce::jmax (0, type.getDefaultDeviceIndex (false))];
    const auto inputName = inputs.isEmpty() ? juce::String() : inputs[juce::jmax (0, type.getDefaultDeviceIndex (true))];

    std::unique_ptr<juce::AudioIODevice> trial (type.createDevice (outputName, inputName));
    if (trial == nullptr)
        return TRANS ("Its device did not open.");

    // Two channels each way are enough to know that the device opens.
    const auto error = trial->open (firstChannels (trial->getInputChannelNames().size(), 2),
                                    firstChannels (trial->getOutputChannelNames().size(), 2),
                                    trialRate (*trial, preferredRate), trial->getDefaultBufferSize());
    // Closed before the caller goes on to the real change, so that the trial does not hold the
    // device the manager is about to open.
    trial->close();

    if (error.isNotEmpty())
        return TRANS ("Its device did not open:") + " " + error.trim();
    return {};
}

void GuardedDeviceSelector::deviceTypeChosen()
{
    // Item ids start at 1, so id 1 is type 0. With nothing selected the id is 0, and the index of
    // -1 yields null.
    auto* type = manager.getAvailableDeviceTypes()[typeBox->getSelectedId() - 1];
    if (type == nullptr)
        return;

    const auto chosen = type->getTypeName();
    const auto previousType = manager.getCurrentAudioDeviceType();
    if (chosen == previousType)
    {
        showRefusal ({});
        if (frameworkTypeChange)
            frameworkTypeChange();
        return;
    }

    // Setup and device name are copied before the change, because the framework's handler can
    // replace both the setup and the device object that previousDevice points to.
    const auto previousSetup = manager.getAudioDeviceSetup();
    auto* previousDevice = manager.getCurrentAudioDevice();
    const auto previousName = previousDevice != nullptr ? previousDevice->getName() : juce::String();

    juce::String reason;
    {
        // Opening and closing devices takes the user's audio start lock, as the holder's start
        // does: two processes opening or closing JACK clients at one moment can deadlock in libjack.
        const AudioDeviceStartLock oneAtATime;
        reason = whyTypeCannotOpen (*type, previousSetup.sampleRate);

        if (reason.isEmpty() && frameworkTypeChange)
        {
            frameworkTypeChange();

            // The handler returns no result, so success is read from the manager: a device must be
            // open and the type must be the chosen one.
            if (manager.getCurrentAudioDevice() == nullptr || manager.getCurrentAudioDeviceType() != chosen)
            {
                reason = TRANS ("Its device did not open.");
                // The type goes back first, since the setup's device names are looked up within
                // the manager's current type.
                if (manager.getCurrentAudioDeviceType() != previousType)
                    manager.setCurrentAudioDeviceType (previousType, true);
                manager.setAudioDeviceSetup (previousSetup, true);
            }
        }
    }

    if (reason.isEmpty())
    {
        showRefusal ({});
        return;
    }

    // Shows the type the manager really has now. Without a notification, this does not start
    // deviceTypeChosen again.
    typeBox->setText (manager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    juce::String text;
    text << TRANS ("Could not change to") << " " << chosen << ". " << reason;
    // Added only if a device was open before and one is open now; otherwise there is no sound to
    // speak of as unchanged.
    if (previousName.isNotEmpty() && manager.getCurrentAudioDevice() != nullptr)
        text << "\n" << TRANS ("The sound stays as it was, on") << " " << previousType << " (" << previousName << ").";
    showRefusal (text);
}

void GuardedDeviceSelector::showRefusal (const juce::String& text)
{
    // An unchanged line needs no new layout; this includes clearing one that is already empty and
    // hidden.
    if (text == refusal.getText() && refusal.isVisible() == text.isNotEmpty())
        return;

    refusal.setText (text, juce::dontSendNotification);
    refusal.setVisible (text.isNotEmpty());
    resized();
}

//==============================================================================
void GuardedDeviceSelector::resized()
{
    // The framework's layout sets this component's height to its rows; that call, and the one
    // below, come back here.
    if (layingOut)
        return;
    const juce::ScopedValueSetter<bool> busy (layingOut, true);

    // Runs first on every pass to put the rows back in their normal places, so the shift below is
    // applied once and does not add up.
    juce::AudioDeviceSelectorComponent::resized();

    if (typeBox == nullptr || refusal.getText().isEmpty())
        return;

    // The line goes under the type box, across the box's width; every row below it moves down.
    const int top = typeBox->getBottom() + 4;
    // The line runs to 8 short of the selector's right edge: with a width of 500 and the box at x
    // 175 it is 317 wide, and its text is measured at 309.
    const int width = juce::jmax (0, getWidth() - typeBox->getX() - 8);
    const int height = textHeight (refusal.getText(), refusal.getFont(), width - 8) + 6;
    // The extra 4 matches the gap above the line: text 34 high gives a line of 40 and a shift of
    // 44, so the rows keep their old distance, now measured from the line's bottom.
    const int shift = height + 4;

    for (auto* child : getChildren())
    {
        // Children starting above the box's bottom edge, such as those beside it, stay where they
        // are.
        if (child == &refusal || child == typeBox || child->getY() < typeBox->getBottom())
            continue;
        // A label attached to another row follows that row by itself.
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getAttachedComponent() != nullptr)
            continue;
        child->setTopLeftPosition (child->getX(), child->getY() + shift);
    }

    refusal.setBounds (typeBox->getX(), top, width, height);
    refusal.toFront (false);
    // Grows by the same shift so that the last row still fits; the layingOut flag is still set, so
    // the nested resized call returns at once.
    setSize (getWidth(), getHeight() + shift);
}
