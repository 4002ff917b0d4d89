// TeskAudio::ZitaReverb: the Faust zita reverb with its control map (the "Zita" main-reverb model).
#pragma once

#include "MapUI.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

class faustZitaReverb;

namespace TeskAudio
{

/** The stereo zita reverb generated from dsp/faust/zita_reverb.dsp and the map of its controls.
    The map is built once, in the constructor, and never again: the zones it holds are members
    of the generated object, which lives as long as this one, so preparing for a new rate only
    re-initialises the reverb.

    The controls the engine sets are reached by name (Control) rather than by path string, so
    that setting one never builds a string: a setter stores the value in an atomic and raises a
    flag; the audio thread copies the values into the reverb's zones at the start of its next
    block (and prepare copies them at once). getControlMap() gives the map with every path the
    generated reverb registers ("/Zita_Rev1/Output/Level" ...).

    Threads:
    - constructor, prepare: off the audio thread, while process does not run.
    - setControl, getControl: any thread (atomics).
    - process, clear: the audio thread (or the preparing thread while audio does not run);
      no allocation, no waiting.
    Owner: the engine (mainZitaReverb). */
class ZitaReverb
{
public:
    enum class Control
    {
        inDelay,        ///< "/Zita_Rev1/Input/In_Delay", ms
        lowRt60,        ///< "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/Low_RT60", s
        midRt60,        ///< "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/Mid_RT60", s
        hfDamping,      ///< "/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/HF_Damping", Hz
        dryWetMix,      ///< "/Zita_Rev1/Output/Dry/Wet_Mix": -1 the reverberated signal only
        outputLevel     ///< "/Zita_Rev1/Output/Level", dB
    };
    static constexpr int numControls = 6;

    /** The path of a control in the map. */
    static const char* getControlPath (Control control) noexcept;

    ZitaReverb();
    ~ZitaReverb();

    /** Initialises the reverb for the rate (one that is not positive counts as 48000; the
        reverb's delays are sized for rates up to 192 kHz), which clears it and returns every
        control to its generated default, then writes the controls set through setControl. */
    void prepare (int sampleRate);

    /** Stores a control's value for the audio thread; a value that is not a finite number is
        ignored. */
    void setControl (Control control, float value) noexcept;

    /** The value last set (or the generated default). */
    float getControl (Control control) const noexcept;

    /** Every control the generated reverb registers, by path. Read it off the audio thread. */
    const MapUI& getControlMap() const noexcept { return controlMap; }

    //==== audio thread: no allocation, no logging, no waiting ====

    /** Clears the delay lines and filters; the controls stay. */
    void clear() noexcept;

    /** Processes numSamples of a stereo signal in place. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** In place on channels 0 and 1 of the buffer; does nothing with fewer than two. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

private:
    void writeZones() noexcept;

    std::unique_ptr<faustZitaReverb> reverb;
    MapUI controlMap;
    std::array<FAUSTFLOAT*, numControls> zones {};
    std::array<std::atomic<float>, numControls> values;
    std::atomic<bool> valuesChanged { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZitaReverb)
};

} // namespace TeskAudio
