// faustCoefficientMode: the base of the two classes that faust generates from
// dsp/faust/parametric_eq.dsp (faust -scn "faustCoefficientMode<1>" and "<0>").
#pragma once

#include "faustdsp.h"

/** A faustdsp that gives the generated code its foreign constant coefficientsLive (the
    program's fconstant): 1 in faustParametricEQ, which computes the equaliser's held filter
    terms again at every sample where a control moves; 0 in faustParametricEQHeld, where the
    compiler sees that they never change and computes what depends on them once per block.
    Adds no data, so the two generated classes have the same members at the same places
    (TeskAudio::ParametricEq copies one into the other).
    Threads and owner: those of faustdsp. */
template <int live>
class faustCoefficientMode : public faustdsp
{
protected:
    static constexpr int coefficientsLive = live;
};
