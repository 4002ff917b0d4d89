/*
 * Runs the generated stereo reverb and carries control values to it from other threads. Setters
 * write only to an atomic array and raise one flag, and the reverb's own fields are written in
 * writeZones, called by prepare and by process before it computes a block. Several changes between
 * two blocks therefore cost one copy, and the last value of each control wins.
 */
#include "ZitaReverb.h"

#include "faustZitaReverb.h"

#include <cmath>

namespace TeskAudio
{

const char* ZitaReverb::getControlPath (Control control) noexcept
{
    switch (control)
    {
        case Control::inDelay:     return "/Zita_Rev1/Input/In_Delay";
        case Control::lowRt60:     return "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/Low_RT60";
        case Control::midRt60:     return "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/Mid_RT60";
        case Control::hfDamping:   return "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/HF_Damping";
        case Control::dryWetMix:   return "/Zita_Rev1/Output/Dry/Wet_Mix";
        case Control::outputLevel: return "/Zita_Rev1/Output/Level";
    }

    return "";
}

ZitaReverb::ZitaReverb() : reverb (std::make_unique<faustZitaReverb>())
{
    // Initialised at once, so that the reverb is defined before the first preparation.
    reverb->init (48000);
    reverb->buildUserInterface (&controlMap);

    // Needs init and buildUserInterface first, since each starting value is read through the zone
    // pointer. A control whose zone is null starts at 0 and is skipped by writeZones.
    for (int i = 0; i < numControls; ++i)
    {
        zones[(size_t) i] = controlMap.getZone (getControlPath ((Control) i));
        values[(size_t) i].store (zones[(size_t) i] != nullptr ? *zones[(size_t) i] : 0.0f);
    }
}

ZitaReverb::~ZitaReverb() = default;

void ZitaReverb::prepare (int sampleRate)
{
    reverb->init (sampleRate > 0 ? sampleRate : 48000);
    // Lowered before the copy, so a setControl that lands during it raises the flag again and its
    // value reaches the next block.
    valuesChanged.store (false);
    writeZones();
}

void ZitaReverb::setControl (Control control, float value) noexcept
{
    const auto index = (size_t) control;
    // The unsigned cast turns a negative control into a huge index, so one comparison rejects both
    // ends.
    if (index >= (size_t) numControls || ! std::isfinite (value))
        return;

    values[index].store (value, std::memory_order_relaxed);
    // The release pairs with the acquire in process: whoever sees the flag also sees the value
    // stored before it.
    valuesChanged.store (true, std::memory_order_release);
}

float ZitaReverb::getControl (Control control) const noexcept
{
    const auto index = (size_t) control;
    return index < (size_t) numControls ? values[index].load (std::memory_order_relaxed) : 0.0f;
}

//==== audio thread: no allocation, no logging, no waiting ====

void ZitaReverb::writeZones() noexcept
{
    for (size_t i = 0; i < (size_t) numControls; ++i)
        if (zones[i] != nullptr)
            *zones[i] = values[i].load (std::memory_order_relaxed);
}

void ZitaReverb::clear() noexcept
{
    reverb->instanceClear();
}

void ZitaReverb::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    if (valuesChanged.exchange (false, std::memory_order_acquire))
        writeZones();

    float* channels[2] = { left, right };
    reverb->compute (numSamples, channels, channels);
}

void ZitaReverb::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    // A negative count passes through jmin and is refused by the pointer overload.
    process (buffer.getWritePointer (0), buffer.getWritePointer (1), juce::jmin (numSamples, buffer.getNumSamples()));
}

} // namespace TeskAudio
