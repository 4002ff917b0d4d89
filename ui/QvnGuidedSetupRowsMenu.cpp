// QvnGuidedSetup: the "My instruments" menu (a row per instrument ticked on or off in its place).
//
// The menu is for setups with one row per instrument: on the supported interface, or on a
// device the player told us is an interface. Elsewhere (a board, a mic alone, an unknown device,
// the plug-in) it explains that the jam app keeps one row there.
//
// Items: "Vocals", the nine rows of the display order, then every other name the player's rows
// carry (first to last, once each, ignoring case; never "Track"), then "Track" when the device
// has a loopback pair. Item i of that list is menu item i + 1; it is ticked when a row carries
// the name. Choosing an item adds its row in display order with the channel, effects and mute
// the guided setup would give it, or removes the row; then the menu opens again so that several
// items can be ticked in a row.
//
// What the rows hold after a click is what the player plays: their instrument rows become the
// last play list ("qvnLastPlays", marked as chosen here by "qvnPlaysChosen"), so that Set up my
// sound sets up those rows, Vocals and the first instrument playing, instead of every row of the
// display order muted as for a player whose instruments it does not know.
//
// Threads: message thread only.
#include "QvnGuidedSetup.h"

#include "VelorinPluginEditor.h"
#include "VelorinPluginProcessor.h"

namespace
{
/** The menu's items for the rows the engine has now and the device's plan. */
juce::StringArray menuItems (VelorinAudioProcessor& engine, const QvnDefaultSetup::Plan& plan)
{
    juce::StringArray items;
    items.add (QvnDefaultSetup::vocalsRow);
    items.addArray (QvnDefaultSetup::rowOrderList());

    const int count = engine.getInputGroupCount();
    for (int i = 0; i < count; ++i)
    {
        const auto name = engine.getInputGroupName (i).trim();
        if (name.isNotEmpty() && ! name.equalsIgnoreCase (QvnDefaultSetup::trackRow) && ! items.contains (name, true))
            items.add (name);
    }

    if (plan.loopback != -1)
        items.add (QvnDefaultSetup::trackRow);
    return items;
}

/** Where a row of that name goes: before the first row that sorts after it, else last. */
int positionFor (VelorinAudioProcessor& engine, const juce::String& name)
{
    const int order = QvnDefaultSetup::rowOrder (name);
    const int count = engine.getInputGroupCount();
    for (int i = 0; i < count; ++i)
        if (QvnDefaultSetup::rowOrder (engine.getInputGroupName (i).trim()) > order)
            return i;
    return count;
}

/** The input channel the row of that name takes; -1 when the device has none for it. */
int channelFor (const juce::String& name, const QvnDefaultSetup::Plan& plan)
{
    if (name == QvnDefaultSetup::vocalsRow)
        return plan.mic;
    if (name == QvnDefaultSetup::trackRow)
        return plan.loopback;
    return plan.instrument != -1 ? plan.instrument : plan.mic;
}

/** Adds the row of that name in its place; false when nothing was added. */
bool addRow (VelorinAudioProcessor& engine, const juce::String& name, const QvnDefaultSetup::Plan& plan)
{
    // An insert at 63 rows pushes the last row out of the 63 in use, so a row is added only while
    // there is room for one more.
    const int count = engine.getInputGroupCount();
    if (count >= VelorinAudioProcessor::maxInputGroups - 1)
        return false;

    const int channel = channelFor (name, plan);
    if (channel == -1)
        return false;

    const bool track = name == QvnDefaultSetup::trackRow;
    const int at = positionFor (engine, name);
    if (! engine.insertInputChannelGroup (at, channel, track ? 2 : 1))
        return false;

    engine.setInputGroupCount (juce::jmin (count + 1, VelorinAudioProcessor::maxInputGroups - 1));
    engine.resetInputGroupToDefaults (at);
    engine.setInputGroupMonitorDestStartAndCount (at, 0, engine.getTotalNumOutputChannels() < 2 ? 1 : 2);
    engine.setInputGroupName (at, name);

    if (name == QvnDefaultSetup::vocalsRow)
    {
        QvnDefaultSetup::vocalEffects (engine, at);
        engine.setInputGroupMuted (at, false);
    }
    else if (track)
    {
        engine.setInputGroupMuted (at, true);
    }
    else
    {
        QvnDefaultSetup::instrumentEffects (engine, at, name);
        engine.setInputGroupMuted (at, false);

        // One instrument plays on an input at a time: the other one-channel instrument rows on
        // the same input go quiet.
        const int rows = engine.getInputGroupCount();
        for (int i = 0; i < rows; ++i)
        {
            int start = 0, channels = 0;
            if (i == at || ! engine.getInputGroupChannelStartAndCount (i, start, channels))
                continue;
            if (start == channel && channels == 1
                && ! engine.getInputGroupName (i).trim().equalsIgnoreCase (QvnDefaultSetup::vocalsRow))
                engine.setInputGroupMuted (i, true);
        }
    }
    return true;
}

/** The play list of the rows the engine has: every row's trimmed name but Vocals and Track, in
    row order, once each, in the form a room link's list is kept ("+Bass,Keys"). */
juce::String playsKeyOfRows (VelorinAudioProcessor& engine)
{
    juce::StringArray instruments;
    for (int i = 0; i < engine.getInputGroupCount(); ++i)
    {
        const auto name = engine.getInputGroupName (i).trim();
        if (name.isNotEmpty() && ! name.equalsIgnoreCase (QvnDefaultSetup::vocalsRow)
            && ! name.equalsIgnoreCase (QvnDefaultSetup::trackRow))
            instruments.addIfNotAlreadyThere (name, true);
    }
    return "+" + instruments.joinIntoString (",");
}
} // namespace

void QvnGuidedSetup::qvnRowsMenu (Window& w)
{
    auto* device = openDevice (w);
    const bool rowPerInstrument = device != nullptr
                                  && (QvnDefaultSetup::isSupportedInterfaceName (device->getName())
                                      || qvnGearFor (w, qvnInputDeviceName (w)) == Gear::interface);

    if (! rowPerInstrument)
    {
        if (dialogs.message)
            dialogs.message (false, TRANS ("My instruments"),
                             TRANS ("My instruments gives each instrument its own row, on a Scarlett or another interface.\n\n"
                                    "On a board or a mic only, the jam app keeps one row.\n\n"
                                    "To change what's plugged in: Set up my sound, beside Setup Audio."),
                             TRANS ("OK"), {});
        return;
    }

    const auto plan = openDevicePlan (w);
    const auto items = menuItems (w.processor, plan);

    juce::PopupMenu menu;
    menu.addSectionHeader (TRANS ("Tick what you play. Untick to hide it."));
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, QvnDefaultSetup::findRow (w.processor, items[i]) >= 0);

    if (! dialogs.menu)
        return;

    juce::Component::SafePointer<Window> safe (&w);
    dialogs.menu (menu, w.myInstrumentsButton.get(), [safe, items, plan] (int item)
    {
        // Copies: the answer may open the menu again, and a dialog seam may let go of this
        // callback when it does.
        auto* window = safe.getComponent();
        const auto itemsShown = items;
        const auto planShown = plan;
        if (window == nullptr)
            return;
        if (auto* setup = dynamic_cast<QvnGuidedSetup*> (window->guidedSetup.get()))
            setup->rowsMenuItemChosen (*window, item, itemsShown, planShown);
    });
}

void QvnGuidedSetup::rowsMenuItemChosen (Window& w, int item, const juce::StringArray& items,
                                         const QvnDefaultSetup::Plan& plan)
{
    if (item <= 0 || item > items.size())
        return;

    auto& engine = w.processor;
    const auto name = items[item - 1];
    const int index = QvnDefaultSetup::findRow (engine, name);

    const bool madeHere = w.getAppSettingHook && w.setAppSettingHook
                          && setting (w, "qvnRowsMade") == QvnDefaultSetup::rowsFingerprint (engine);

    bool changed = false;
    if (index < 0)
    {
        changed = addRow (engine, name, plan);
    }
    else if (engine.getInputGroupCount() >= 2)
    {
        // The last remaining row is never removed.
        engine.removeInputChannelGroup (index);
        changed = true;
    }

    if (changed)
    {
        engine.updateRemotePeerUserFormat (-1, nullptr);
        if (madeHere)
            store (w, "qvnRowsMade", QvnDefaultSetup::rowsFingerprint (engine));
        store (w, "qvnLastPlays", playsKeyOfRows (engine));
        store (w, "qvnPlaysChosen", "1");
        refreshWindow (w);
        if (w.saveAppStateHook)
            w.saveAppStateHook();
    }

    qvnRowsMenu (w);
}
