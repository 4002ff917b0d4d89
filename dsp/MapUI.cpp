/*
 * Turns the box and control calls of a generated effect into two lookup tables from names to
 * zones. Opening and closing boxes maintains a stack of labels, and each control registered in
 * between takes its path from that stack.
 */
#include "MapUI.h"

namespace TeskAudio
{

std::string MapUI::buildPath (const std::vector<std::string>& boxesToUse, const std::string& label)
{
    std::string path = "/";
    for (const auto& box : boxesToUse)
        path += box + "/";
    path += label;

    for (auto& c : path)
        if (c == ' ')
            c = '_';

    return path;
}

FAUSTFLOAT* MapUI::getZone (const std::string& pathOrLabel) const
{
    if (auto it = pathZones.find (pathOrLabel); it != pathZones.end())
        return it->second;

    // Labels are stored as registered, spaces included, while spaces in paths have become
    // underscores.
    if (auto it = labelZones.find (pathOrLabel); it != labelZones.end())
        return it->second;

    return nullptr;
}

bool MapUI::setParamValue (const std::string& pathOrLabel, FAUSTFLOAT value)
{
    if (auto* zone = getZone (pathOrLabel))
    {
        *zone = value;
        return true;
    }

    return false;
}

FAUSTFLOAT MapUI::getParamValue (const std::string& pathOrLabel) const
{
    if (auto* zone = getZone (pathOrLabel))
        return *zone;

    return FAUSTFLOAT (0);
}

std::string MapUI::getParamAddress (int index) const
{
    if (index < 0 || index >= (int) paths.size())
        return {};

    return paths[(size_t) index];
}

void MapUI::clear()
{
    boxes.clear();
    paths.clear();
    pathZones.clear();
    labelZones.clear();
}

void MapUI::closeBox()
{
    if (! boxes.empty())
        boxes.pop_back();
}

void MapUI::openBox (const char* label)
{
    boxes.emplace_back (label != nullptr ? label : "");
}

void MapUI::addZone (const char* label, FAUSTFLOAT* zone)
{
    const std::string name (label != nullptr ? label : "");
    const auto path = buildPath (boxes, name);

    // A path registered twice is listed once and keeps its first index, while its zone is replaced
    // below.
    if (pathZones.find (path) == pathZones.end())
        paths.push_back (path);

    pathZones[path] = zone;
    // When two boxes hold a control with the same label, the bare label finds the one registered
    // last.
    labelZones[name] = zone;
}

} // namespace TeskAudio
