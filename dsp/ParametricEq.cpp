#include "ParametricEq.h"

#include "faustParametricEQ.h"
#include "faustParametricEQHeld.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace TeskAudio
{

namespace
{

// The two classes come from one program and differ only in their base's constant: the same
// members at the same places after the faustdsp part.
static_assert (sizeof (faustParametricEQ) == sizeof (faustParametricEQHeld));
static_assert (std::is_base_of_v<faustdsp, faustParametricEQ> && std::is_base_of_v<faustdsp, faustParametricEQHeld>);

/** Copies every member that the generated class adds to faustdsp from one instance to the
    other (filter and smoother state, controls, constants, held terms). */
template <typename To, typename From>
void copyMembers (To& to, const From& from) noexcept
{
    constexpr size_t start = sizeof (faustdsp);
    std::memcpy (reinterpret_cast<char*> (&to) + start, reinterpret_cast<const char*> (&from) + start,
                 sizeof (To) - start);
}

/** Collects the zones a generated equaliser registers: its controls in order, and its
    bargraph (the moving flag). */
class ZoneList : public UI
{
public:
    std::vector<FAUSTFLOAT*> controls;
    FAUSTFLOAT* bargraph = nullptr;

    void openTabBox (const char*) override {}
    void openHorizontalBox (const char*) override {}
    void openVerticalBox (const char*) override {}
    void closeBox() override {}
    void addButton (const char*, FAUSTFLOAT* zone) override      { controls.push_back (zone); }
    void addCheckButton (const char*, FAUSTFLOAT* zone) override { controls.push_back (zone); }
    void addVerticalSlider (const char*, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT) override { controls.push_back (zone); }
    void addHorizontalSlider (const char*, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT) override { controls.push_back (zone); }
    void addNumEntry (const char*, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT) override { controls.push_back (zone); }
    void addHorizontalBargraph (const char*, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT) override { bargraph = zone; }
    void addVerticalBargraph (const char*, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT) override   { bargraph = zone; }
    void addSoundfile (const char*, const char*, Soundfile**) override {}
    void declare (FAUSTFLOAT*, const char*, const char*) override {}
};

/** Passes everything on to another UI but the bargraph (the moving flag is ours). */
class WithoutBargraphs : public UI
{
public:
    explicit WithoutBargraphs (UI& target) : ui (target) {}

    void openTabBox (const char* label) override        { ui.openTabBox (label); }
    void openHorizontalBox (const char* label) override { ui.openHorizontalBox (label); }
    void openVerticalBox (const char* label) override   { ui.openVerticalBox (label); }
    void closeBox() override                            { ui.closeBox(); }
    void addButton (const char* label, FAUSTFLOAT* zone) override      { ui.addButton (label, zone); }
    void addCheckButton (const char* label, FAUSTFLOAT* zone) override { ui.addCheckButton (label, zone); }
    void addVerticalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min, FAUSTFLOAT max, FAUSTFLOAT step) override
    {
        ui.addVerticalSlider (label, zone, init, min, max, step);
    }
    void addHorizontalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min, FAUSTFLOAT max, FAUSTFLOAT step) override
    {
        ui.addHorizontalSlider (label, zone, init, min, max, step);
    }
    void addNumEntry (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min, FAUSTFLOAT max, FAUSTFLOAT step) override
    {
        ui.addNumEntry (label, zone, init, min, max, step);
    }
    void addHorizontalBargraph (const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT) override {}
    void addVerticalBargraph (const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT) override {}
    void addSoundfile (const char* label, const char* url, Soundfile** sf) override { ui.addSoundfile (label, url, sf); }

    void declare (FAUSTFLOAT* zone, const char* key, const char* value) override
    {
        // The generated code declares a zone's metadata before registering it; only the
        // bargraph's is dropped (a null zone is the boxes' metadata).
        if (zone == nullptr || std::find (skipped.begin(), skipped.end(), zone) == skipped.end())
            ui.declare (zone, key, value);
    }

    std::vector<FAUSTFLOAT*> skipped;   ///< zones whose metadata is not passed on

private:
    UI& ui;
};

inline std::uint32_t bitsOf (FAUSTFLOAT value) noexcept
{
    static_assert (sizeof (FAUSTFLOAT) == sizeof (std::uint32_t));
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

} // namespace

//==============================================================================
ParametricEq::ParametricEq()
    : live (std::make_unique<faustParametricEQ>()),
      held (std::make_unique<faustParametricEQHeld>())
{
    ZoneList liveZones, heldZones;
    live->buildUserInterface (&liveZones);
    held->buildUserInterface (&heldZones);
    liveControls = liveZones.controls;
    heldControls = heldZones.controls;
    liveMoving = liveZones.bargraph;
    writtenControls.resize (liveControls.size());
    jassert (liveControls.size() == heldControls.size() && liveMoving != nullptr);
}

ParametricEq::~ParametricEq() = default;

int ParametricEq::getNumInputs()  { return live->getNumInputs(); }
int ParametricEq::getNumOutputs() { return live->getNumOutputs(); }

void ParametricEq::buildUserInterface (UI* ui)
{
    if (ui == nullptr)
        return;

    WithoutBargraphs controlsOnly (*ui);
    controlsOnly.skipped.push_back (const_cast<FAUSTFLOAT*> (liveMoving));
    live->buildUserInterface (&controlsOnly);
}

int ParametricEq::getSampleRate() { return live->getSampleRate(); }

void ParametricEq::init (int sampleRate)
{
    resume();
    live->init (sampleRate);
}

void ParametricEq::instanceInit (int sampleRate)
{
    resume();
    live->instanceInit (sampleRate);
}

void ParametricEq::instanceConstants (int sampleRate)
{
    resume();
    live->instanceConstants (sampleRate);
}

void ParametricEq::instanceResetUserInterface()
{
    resume();
    live->instanceResetUserInterface();
}

void ParametricEq::instanceClear()
{
    resume();
    live->instanceClear();
}

faustdsp* ParametricEq::clone() { return new ParametricEq(); }

void ParametricEq::metadata (Meta* m) { live->metadata (m); }

//==== audio thread: no allocation, no logging, no waiting ====

bool ParametricEq::controlsWritten() const noexcept
{
    for (size_t i = 0; i < liveControls.size(); ++i)
        if (bitsOf (*liveControls[i]) != bitsOf (*heldControls[i]))
            return true;
    return false;
}

void ParametricEq::resume() noexcept
{
    if (! holding)
        return;

    for (size_t i = 0; i < liveControls.size(); ++i)
        writtenControls[i] = *liveControls[i];

    copyMembers (*live, *held);

    for (size_t i = 0; i < liveControls.size(); ++i)
        *liveControls[i] = writtenControls[i];

    holding = false;
}

void ParametricEq::compute (int count, FAUSTFLOAT** inputs, FAUSTFLOAT** outputs)
{
    if (holding && controlsWritten())
        resume();

    if (holding)
    {
        held->compute (count, inputs, outputs);
        return;
    }

    live->compute (count, inputs, outputs);

    // Nothing moved at the last sample: the held terms are those of the settled controls, and
    // stay so until a control is written.
    if (count > 0 && *liveMoving == 0.0f)
    {
        copyMembers (*held, *live);
        holding = true;
    }
}

} // namespace TeskAudio
