// TeskAudio::ParametricEq: a channel's four-band equaliser.
#pragma once

#include "faustdsp.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class faustParametricEQ;
class faustParametricEQHeld;

namespace TeskAudio
{

/** The equaliser of faust/parametric_eq.dsp, with the controls and the sound of its generated
    class faustParametricEQ (per-sample smoothed controls, output bit for bit that of the
    filters.lib filters), at a fraction of the cost while the controls are still.

    It owns the two classes generated from that program. While a control moves it runs
    faustParametricEQ, which computes the filter terms of a moving band at every sample. After
    a block whose last sample moved no control, it copies that instance's members (filter and
    smoother state, controls and held terms) into a faustParametricEQHeld, which never computes
    its held terms again and so computes only the filters, and runs that one. When a control is
    written (its value differs from the held instance's), the members are copied back before the
    block and faustParametricEQ goes on from there, so the output never notices the change of
    instance.

    The controls it registers are faustParametricEQ's, without the moving flag; owners write
    them through their zones between blocks, as with any generated effect.

    Threads: as faustdsp: the constructor, init, buildUserInterface and the other set-up
    operations off the audio thread; compute on the audio thread, where it neither allocates
    nor locks (a change of instance is two fixed-size copies).
    Owner: its TeskAudio::ChannelGroup (one per channel), or whoever creates it. */
class ParametricEq : public faustdsp
{
public:
    ParametricEq();
    ~ParametricEq() override;

    int getNumInputs() override;
    int getNumOutputs() override;
    void buildUserInterface (UI* ui) override;
    int getSampleRate() override;
    void init (int sampleRate) override;
    void instanceInit (int sampleRate) override;
    void instanceConstants (int sampleRate) override;
    void instanceResetUserInterface() override;
    void instanceClear() override;
    faustdsp* clone() override;
    void metadata (Meta* m) override;

    //==== audio thread: no allocation, no logging, no waiting ====
    void compute (int count, FAUSTFLOAT** inputs, FAUSTFLOAT** outputs) override;

    /** True while the held instance runs: no control has moved since the last block. */
    bool isHolding() const noexcept { return holding; }

private:
    /** Copies the held instance back into the live one, keeping the live one's controls (the
        values the owner last wrote); then the live one runs. */
    void resume() noexcept;
    bool controlsWritten() const noexcept;

    std::unique_ptr<faustParametricEQ> live;
    std::unique_ptr<faustParametricEQHeld> held;
    std::vector<FAUSTFLOAT*> liveControls, heldControls;   ///< zones in registration order
    std::vector<FAUSTFLOAT> writtenControls;               ///< room to keep the live controls across a copy
    const FAUSTFLOAT* liveMoving = nullptr;                ///< the live instance's moving flag
    bool holding = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametricEq)
};

} // namespace TeskAudio
