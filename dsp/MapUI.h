// TeskAudio::MapUI: the map from control paths to the zones of a generated effect.
#pragma once

#include "faustdsp.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace TeskAudio
{

/** Collects the controls a generated effect registers in buildUserInterface and finds their
    zones by path or by label. A path is a slash, the label of every open box followed by a
    slash, and the control's label, with every space replaced by "_" and nothing else changed
    (so "makeup gain" in box "compressor" is "/compressor/makeup_gain").

    Zones are looked up once, after buildUserInterface, and kept as pointers; the audio thread
    writes through those pointers and never searches this map (the lookups compare strings).
    A path that the effect does not define gives no zone and is ignored by setParamValue.

    Threads: filled and searched off the audio thread. Owner: the effect's owner, beside the
    effect (the zones point into the effect). */
class MapUI : public UI
{
public:
    MapUI() = default;
    ~MapUI() override = default;

    /** The path of a control with this label inside these boxes (outermost first). */
    static std::string buildPath (const std::vector<std::string>& boxes, const std::string& label);

    /** The zone of a path or, failing that, of a label; nullptr when neither is known. */
    FAUSTFLOAT* getZone (const std::string& pathOrLabel) const;

    /** Writes a control by path or label; false (and nothing written) when it is unknown. */
    bool setParamValue (const std::string& pathOrLabel, FAUSTFLOAT value);

    /** Reads a control by path or label; 0 when it is unknown. */
    FAUSTFLOAT getParamValue (const std::string& pathOrLabel) const;

    /** The number of controls registered, and their paths in registration order. */
    int getParamsCount() const { return (int) paths.size(); }
    std::string getParamAddress (int index) const;

    /** Forgets every control (before an effect registers its controls again). */
    void clear();

    // UI: boxes and controls as the generated code registers them.
    void openTabBox (const char* label) override        { openBox (label); }
    void openHorizontalBox (const char* label) override { openBox (label); }
    void openVerticalBox (const char* label) override   { openBox (label); }
    void closeBox() override;

    void addButton (const char* label, FAUSTFLOAT* zone) override      { addZone (label, zone); }
    void addCheckButton (const char* label, FAUSTFLOAT* zone) override { addZone (label, zone); }
    void addVerticalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT) override
    {
        addZone (label, zone);
    }
    void addHorizontalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT) override
    {
        addZone (label, zone);
    }
    void addNumEntry (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT) override
    {
        addZone (label, zone);
    }
    void addHorizontalBargraph (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT) override
    {
        addZone (label, zone);
    }
    void addVerticalBargraph (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT) override
    {
        addZone (label, zone);
    }
    void addSoundfile (const char*, const char*, Soundfile**) override {}

    // Presentation hints (order, style, scale, unit, tooltip) are not ours to use.
    void declare (FAUSTFLOAT*, const char*, const char*) override {}

private:
    void openBox (const char* label);
    void addZone (const char* label, FAUSTFLOAT* zone);

    std::vector<std::string> boxes;
    std::vector<std::string> paths;
    std::map<std::string, FAUSTFLOAT*> pathZones;
    std::map<std::string, FAUSTFLOAT*> labelZones;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapUI)
};

} // namespace TeskAudio
