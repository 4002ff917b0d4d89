// WaveformTransportComponent: the file-playback waveform of the main window.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "FileTransportSource.h"

#include <functional>

/** The waveform of the file in the engine's playback transport, with a playhead, a selection
    that is also the loop range, zoom and scroll. Horizontal drags draw or edit the
    selection, vertical drags zoom about the pointer, clicks seek and double-clicks start or stop
    playback. The main window fills it when it loads a file (the members it sets are public).

    Threads: message thread only (the thumbnail cache's reader thread and the transport's
    read-ahead belong to the framework). Owner: the main window; the engine's format manager and
    transport and the window's command manager outlive it. */
class WaveformTransportComponent : public juce::Component,
                                   public juce::ChangeListener,
                                   public juce::FileDragAndDropTarget,
                                   public juce::ScrollBar::Listener,
                                   public juce::Timer
{
public:
    WaveformTransportComponent (juce::AudioFormatManager& formats, FileTransportSource& transport,
                                juce::ApplicationCommandManager& commands);
    ~WaveformTransportComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void timerCallback() override;

    /** Shows the time range (seconds) and places the markers for it. */
    void setRange (juce::Range<double> newRange);
    /** Places, colours and shows or hides the loop marker over the selection. */
    void updateLoopPosition();
    /** The loop marker, then the playhead at the transport's position. */
    void updateState();
    /** The selection from the transport's loop range. */
    void updateSelectionFromLoop();
    /** The transport's loop range from the selection: at least 2048 samples, or the whole file
        when it is shorter, and never past the file's end. */
    void setLoopFromSelection();

    /** The file length in seconds (0 while the transport has no sample rate). */
    double fileLength() const;
    /** The playback position in seconds (0 while the transport has no sample rate). */
    double playbackPosition() const;
    /** The thumbnail's own length in seconds. */
    double thumbnailLength() const;
    double timeAtX (float x) const;
    float xOfTime (double t) const;

    juce::AudioFormatManager& formatManager;
    FileTransportSource& transportSource;
    juce::ApplicationCommandManager& commandManager;

    juce::ScrollBar scrollbar { false };
    juce::Label positionLabel, lengthLabel, fileNameLabel;
    juce::AudioThumbnailCache thumbnailCache { 5 };
    juce::AudioThumbnail thumbnail;

    juce::Range<double> visibleRange;
    double zoomAmount = 0.0;
    bool wasPlayingAtMouseDown = false;
    bool zoomDragActive = false;
    int edgeDragMode = 0;
    int mouseDownX = -1;
    int mouseDownY = -1;
    int lastDragY = 0;
    bool dragDecided = false;
    bool startsNewSelection = false;
    bool newSelectionMade = false;
    bool loopingShown = false;
    juce::Colour waveformColour { 0xff3380b2 };
    juce::Colour loopColour { 0x4c999999 };
    juce::Colour loopingColour { (juce::uint8) 0xb2, (juce::uint8) 0x33, (juce::uint8) 0x80, (juce::uint8) 0x59 };
    juce::uint32 lastPositionLabelUpdateMs = 0;
    /** The millisecond counter the position label's once-a-second update reads (a test seam). */
    std::function<juce::uint32()> millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };
    double selectionStart = 0.0, selectionEnd = 0.0;
    juce::DrawableRectangle playheadMarker;
    juce::DrawableRectangle loopMarker;

private:
    void placePlayhead();
    void zoomAbout (int x);
    /** The loop range rule applied to the selection, without placing the marker. */
    void applyLoopRange();
    void setPositionText();

    juce::Parallelogram<float> lastPlayheadCorners, lastLoopCorners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformTransportComponent)
};
