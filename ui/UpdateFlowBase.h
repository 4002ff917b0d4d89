// UpdateFlowBase: the update check and offer of the application, as the main window reaches
// them. The application sets one on its main windows (only the application holds the updater);
// the plug-in never does, and the window then does nothing for them.
//
// Threads: message thread (the check itself runs on a thread of the flow's own and sets the
// window's state back on the message thread, through a weak reference to the window).
#pragma once

class VelorinAudioProcessorEditor;

class UpdateFlowBase
{
public:
    virtual ~UpdateFlowBase() = default;

    /** The update step of the window's once-a-second timer: starts the check when due; when it
        ends, the window's updateCheckState becomes 2 (an update to offer) or 3 (none). */
    virtual void qvnUpdateTick (VelorinAudioProcessorEditor& window) = 0;
    /** Sets updateCheckState to 3 and shows the update offer. */
    virtual void qvnUpdateOffer (VelorinAudioProcessorEditor& window) = 0;
};
