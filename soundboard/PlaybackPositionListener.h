// PlaybackPositionListener: hears where a loaded sample plays and when it ends by itself.
#pragma once

class SamplePlaybackManager;

/** Observer of one or more loaded samples (SamplePlaybackManager). Both calls arrive on the
    message thread, from the last registered listener to the first; a listener may remove
    itself during a call. Registration does not own the listener: one that goes away first
    removes itself from every manager it registered with. */
class PlaybackPositionListener
{
public:
    virtual ~PlaybackPositionListener() = default;

    /** The sample's position moved by more than 1e-4 s since the last report. */
    virtual void onPlaybackPositionChanged (SamplePlaybackManager*) {}

    /** The sample stopped by itself (at its end); never sent after an unload. */
    virtual void onPlaybackFinished (SamplePlaybackManager*) {}
};
