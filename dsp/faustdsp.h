// faustdsp: the base class of the effect classes that faust generates from dsp/faust/*.dsp.
#pragma once

#include <faust/gui/UI.h>
#include <faust/gui/meta.h>

/** Base of every class generated from our Faust programs (faust -scn faustdsp). It declares
    the operations the generated code implements, in the order the generated classes fill
    them, and adds what the generated code lacks: the input and output rates and the timed
    form of compute.

    Threads: an instance is used by one thread at a time. init and buildUserInterface run off
    the audio thread; compute runs on the audio thread and neither allocates nor locks. Its
    owner writes controls through their zones between blocks.
    Owner: whoever creates it (a TeskAudio::ChannelGroup owns its effects). */
class faustdsp
{
public:
    faustdsp() = default;
    virtual ~faustdsp() = default;

    faustdsp (const faustdsp&) = delete;
    faustdsp& operator= (const faustdsp&) = delete;

    virtual int getNumInputs() = 0;
    virtual int getNumOutputs() = 0;

    /** Opens the boxes, registers every control with its zone and range, closes the boxes. */
    virtual void buildUserInterface (UI* ui) = 0;

    /** The sample rate last given to instanceConstants, unchanged (even when it was outside
        the 1..192000 Hz that the constants are computed from). */
    virtual int getSampleRate() = 0;

    virtual void init (int sampleRate) = 0;
    /** instanceConstants, then instanceResetUserInterface, then instanceClear. */
    virtual void instanceInit (int sampleRate) = 0;
    virtual void instanceConstants (int sampleRate) = 0;
    /** Every slider back to its initial value. */
    virtual void instanceResetUserInterface() = 0;
    /** All recursive state, including smoothed control values, back to zero. */
    virtual void instanceClear() = 0;
    /** A new instance of the same class with everything zero; the caller must init it. */
    virtual faustdsp* clone() = 0;
    virtual void metadata (Meta* m) = 0;

    /** Processes count samples; an output array may be its input array. */
    virtual void compute (int count, FAUSTFLOAT** inputs, FAUSTFLOAT** outputs) = 0;

    /** The timed form: ignores the time. */
    virtual void compute (double /*time*/, int count, FAUSTFLOAT** inputs, FAUSTFLOAT** outputs)
    {
        compute (count, inputs, outputs);
    }

    /** 1 (one sample per sample) for an existing input channel, -1 otherwise. */
    virtual int getInputRate (int channel)
    {
        return (channel >= 0 && channel < getNumInputs()) ? 1 : -1;
    }

    /** 1 for an existing output channel, -1 otherwise. */
    virtual int getOutputRate (int channel)
    {
        return (channel >= 0 && channel < getNumOutputs()) ? 1 : -1;
    }
};
