// WaveformTransportComponent: see WaveformTransportComponent.h.
#include "WaveformTransportComponent.h"

#include "TeskUtility.h"

#include <algorithm>
#include <cmath>

// Draws an audio file's waveform and lets the mouse select, loop, zoom and play it. Selection and
// view are kept in seconds: timeAtX and xOfTime convert through visibleRange, and applyLoopRange
// turns the selection into samples for the transport. mouseDown picks the edge to move, mouseDrag
// decides between selecting and zooming once the pointer has gone far enough, and mouseUp handles
// clicks and playback. The transport's change messages start and stop the timer that moves the
// playhead. Changes of view go through setRange, which keeps the scrollbar, playhead and loop
// marker in step.
WaveformTransportComponent::WaveformTransportComponent (juce::AudioFormatManager& formats,
                                                        FileTransportSource& transport,
                                                        juce::ApplicationCommandManager& commands)
    : formatManager (formats), transportSource (transport), commandManager (commands),
      thumbnail (512, formats, thumbnailCache)
{
    // paint fills a rounded rectangle, so the corners stay unpainted and what lies behind must be
    // drawn.
    setOpaque (false);

    const auto labelColour = juce::Colour (0xcccccccc);
    positionLabel.setFont (juce::Font (14.0f));
    positionLabel.setColour (juce::Label::textColourId, labelColour);
    positionLabel.setJustificationType (juce::Justification::centredLeft);
    lengthLabel.setFont (juce::Font (14.0f));
    lengthLabel.setColour (juce::Label::textColourId, labelColour);
    lengthLabel.setJustificationType (juce::Justification::centredRight);
    fileNameLabel.setFont (juce::Font (12.0f));
    fileNameLabel.setColour (juce::Label::textColourId, labelColour);
    fileNameLabel.setJustificationType (juce::Justification::centredTop);
    fileNameLabel.setMinimumHorizontalScale (0.5f);
    // The labels are text over the waveform: presses go through them to the view.
    for (auto* label : { &positionLabel, &lengthLabel, &fileNameLabel })
        label->setInterceptsMouseClicks (false, false);

    thumbnail.addChangeListener (this);

    addAndMakeVisible (scrollbar);
    scrollbar.setRangeLimits (visibleRange);
    scrollbar.setAutoHide (false);
    scrollbar.addListener (this);
    scrollbar.setAlpha (0.6f);
    // The scrollbar's mouse events now arrive here as well. mouseDown, mouseDrag and mouseUp drop
    // them by checking eventComponent; mouseWheelMove takes them too.
    scrollbar.addMouseListener (this, false);

    playheadMarker.setFill (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    playheadMarker.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (playheadMarker);
    loopMarker.setFill (loopColour);
    loopMarker.setCornerSize ({ 4.0f, 4.0f });
    loopMarker.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (loopMarker);
    // Later children are drawn above earlier ones, so the labels stay readable over both markers.
    addAndMakeVisible (positionLabel);
    addAndMakeVisible (lengthLabel);
    addAndMakeVisible (fileNameLabel);

    transportSource.addChangeListener (this);
    updateLoopPosition();
}

// The transport is only referenced and may live on, so it must lose this listener or it would call
// a deleted object.
WaveformTransportComponent::~WaveformTransportComponent()
{
    stopTimer();
    transportSource.removeChangeListener (this);
    scrollbar.removeListener (this);
    scrollbar.removeMouseListener (this);
    thumbnail.removeChangeListener (this);
    // Clearing the source comes after the listener is removed, so the thumbnail's change does not
    // call back into a component being destroyed.
    thumbnail.setSource (nullptr);
}

double WaveformTransportComponent::fileLength() const
{
    // The framework's own rule: 0 until the transport knows its playing sample rate.
    return transportSource.getLengthInSeconds();
}

double WaveformTransportComponent::playbackPosition() const
{
    return transportSource.getCurrentPosition();
}

double WaveformTransportComponent::thumbnailLength() const
{
    // AudioThumbnail::getTotalLength reads its sample count and rate under its own lock.
    return thumbnail.getTotalLength();
}

// Inverse of xOfTime. With a view from 10 s to 20 s and a width of 400, x = 100 gives 12.5 s. The
// result is not clamped, so a drag beyond the edge gives a time outside the view.
double WaveformTransportComponent::timeAtX (float x) const
{
    const float fraction = getWidth() > 0 ? x / (float) getWidth() : 0.0f;
    return visibleRange.getStart() + visibleRange.getLength() * (double) fraction;
}

float WaveformTransportComponent::xOfTime (double t) const
{
    const double length = visibleRange.getLength();
    // An empty view, as before a file is shown, would divide by zero.
    if (length <= 0.0)
        return 0.0f;
    return (float) (t - visibleRange.getStart()) / (float) length * (float) getWidth();
}

void WaveformTransportComponent::placePlayhead()
{
    // The marker is 1.5 pixels wide, and half of that is taken off to centre it on the position.
    const float x = xOfTime (playbackPosition()) - 0.75f;
    const juce::Parallelogram<float> corners ({ x, 0.0f }, { x + 1.5f, 0.0f }, { x, (float) getHeight() });
    // The timer calls this 20 times a second, so an unchanged marker is left alone to spare a
    // redraw.
    if (corners.topLeft == lastPlayheadCorners.topLeft && corners.topRight == lastPlayheadCorners.topRight
        && corners.bottomLeft == lastPlayheadCorners.bottomLeft)
        return;
    lastPlayheadCorners = corners;
    playheadMarker.setRectangle (corners);
}

void WaveformTransportComponent::setRange (juce::Range<double> newRange)
{
    visibleRange = newRange;
    // A changed range makes the scrollbar report back through scrollBarMoved, which calls setRange
    // again. The round ends there because the range is then the same.
    scrollbar.setCurrentRange (newRange);
    scrollbar.setVisible (zoomAmount > 0.0);
    placePlayhead();
    updateLoopPosition();
    repaint();
}

void WaveformTransportComponent::updateLoopPosition()
{
    const double length = fileLength();
    // Without a known length the marker keeps its last place; its colour and visibility are still
    // updated below.
    if (length > 0.0)
    {
        const float x1 = xOfTime (selectionStart), x2 = xOfTime (selectionEnd);
        const juce::Parallelogram<float> corners ({ x1, 1.0f }, { x2, 1.0f }, { x1, (float) getHeight() - 1.0f });
        if (! (corners.topLeft == lastLoopCorners.topLeft && corners.topRight == lastLoopCorners.topRight
               && corners.bottomLeft == lastLoopCorners.bottomLeft))
        {
            lastLoopCorners = corners;
            loopMarker.setRectangle (corners);
        }
    }
    const bool looping = transportSource.isLooping();
    // loopingShown is more than a colour cache: mouseUp and timerCallback read it to tell looped
    // from plain playback.
    if (looping != loopingShown)
    {
        loopingShown = looping;
        loopMarker.setFill (looping ? loopingColour : loopColour);
    }
    const double selected = selectionEnd - selectionStart;
    // A selection of the whole file is marked only while looping, since otherwise it limits
    // nothing. An empty one is not marked.
    loopMarker.setVisible (selected > 0.0 && (length > selected || loopingShown));
}

void WaveformTransportComponent::updateState()
{
    updateLoopPosition();
    placePlayhead();
}

// The reverse of applyLoopRange. For 480000 samples lasting 10 s, a loop from sample 96000 with
// 48000 samples becomes the selection 2.0 s to 3.0 s. Without a length the old selection stays.
void WaveformTransportComponent::updateSelectionFromLoop()
{
    const auto total = (double) transportSource.getTotalLength();
    const double length = fileLength();
    juce::int64 loopStart = 0, loopLength = 0;
    transportSource.getLoopRange (loopStart, loopLength);
    if (length > 0.0 && total > 0.0)
    {
        selectionStart = (double) loopStart / total * length;
        selectionEnd = selectionStart + (double) loopLength / total * length;
    }
    updateLoopPosition();
}

// Gives the transport a loop of at least 2048 samples, or the whole file if that is shorter, and
// always inside the file. The selection itself is not altered.
void WaveformTransportComponent::applyLoopRange()
{
    const juce::int64 total = transportSource.getTotalLength();
    const double length = fileLength();
    if (length <= 0.0 || total <= 0)
        return;
    auto start = (juce::int64) (selectionStart * (double) total / length);
    auto loopLength = (juce::int64) ((selectionEnd - selectionStart) * (double) total / length);
    if (loopLength < std::min<juce::int64> (total, 2048))
        loopLength = 2048;
    if (loopLength >= total)
        loopLength = total;
    // A lengthened loop may run past the end, so it is moved back. With 480000 samples over 10 s,
    // an empty selection at 10 s gives start 480000 and length 2048, and start becomes 477952.
    if (start + loopLength > total)
        start = total - loopLength;
    start = std::max<juce::int64> (start, 0);
    transportSource.setLoopRange (start, loopLength);
}

void WaveformTransportComponent::setLoopFromSelection()
{
    if (fileLength() <= 0.0)
        return;
    applyLoopRange();
    updateLoopPosition();
}

void WaveformTransportComponent::setPositionText()
{
    positionLabel.setText (TeskUtility::durationToString (playbackPosition()), juce::dontSendNotification);
}

// Resizes the view to match zoomAmount while the time under x keeps its place. For a 100 s file at
// zoomAmount 0.75, 25 s are visible; with 40 s lying a quarter of the way across, the view becomes
// 33.75 s to 58.75 s.
void WaveformTransportComponent::zoomAbout (int x)
{
    const double length = thumbnailLength();
    if (length <= 0.0 || getWidth() <= 0)
        return;
    const double f = (double) x / (double) getWidth();
    // zoomAmount may reach 1.0, but the view stops at a hundredth of the file and never falls
    // below a millisecond, so it cannot become empty.
    const double visible = std::max (0.001, length * (1.0 - std::min (0.99, zoomAmount)));
    const double a = timeAtX ((float) x);
    const double start = a - visible * f;
    setRange ({ start, std::max (a + (1.0 - f) * visible, start) });
}

void WaveformTransportComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    wasPlayingAtMouseDown = transportSource.isPlaying();
    dragDecided = false;
    mouseDownX = e.x;
    mouseDownY = lastDragY = e.y;
    startsNewSelection = false;

    const float leftX = loopMarker.getRectangle().topLeft.x, rightX = loopMarker.getRectangle().topRight.x;
    // A press within 24 pixels of the left edge moves the start, which wins when both edges are
    // near. Any other press moves the end, and if the right edge is also 25 or more pixels away, a
    // new selection begins.
    if ((int) std::abs (leftX - (float) e.x) > 24)
    {
        edgeDragMode = 2;
        if ((int) std::abs (rightX - (float) e.x) >= 25)
            startsNewSelection = true;
    }
    else
        edgeDragMode = 1;

    mouseDrag (e);
}

void WaveformTransportComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    if (! dragDecided)
    {
        // Movement to the side is tested first, so a slanted drag that passes both limits selects
        // rather than zooms. The choice holds until the next press.
        if (std::abs (mouseDownX - e.x) >= 9)
        {
            dragDecided = true;
            zoomDragActive = false;
            if (startsNewSelection)
            {
                // Both edges start at the press point and not at the current one, so the pixels
                // used up by the threshold belong to the selection.
                selectionStart = selectionEnd = timeAtX ((float) mouseDownX);
                newSelectionMade = true;
            }
        }
        else if (std::abs (mouseDownY - e.y) >= 13)
        {
            dragDecided = true;
            zoomDragActive = true;
            // Measuring starts afresh here, so the 13 pixels that decided the drag do not make the
            // zoom jump.
            mouseDownY = lastDragY = e.y;
        }
        else
            return;
    }

    // A looped playback pauses while its region is edited; mouseUp starts it again.
    if (wasPlayingAtMouseDown && transportSource.isPlaying() && transportSource.isLooping())
        transportSource.stop();

    const double length = fileLength();
    if (zoomDragActive)
    {
        // Dragging down zooms in and up zooms out: 10 pixels up give d = 0.15, which is taken off
        // zoomAmount.
        const float d = (float) (lastDragY - e.y) * 0.015f;
        if (d != 0.0f)
        {
            zoomAmount = juce::jlimit (0.0, 1.0, zoomAmount - (double) d);
            zoomAbout (e.x);
        }
        repaint();
    }
    else if (edgeDragMode > 0)
    {
        const double t = juce::jlimit (0.0, std::max (length, 0.0), timeAtX ((float) e.x));
        if (edgeDragMode == 2)
        {
            // Crossing the other edge swaps the roles, which keeps the start at or before the end.
            // With 4 s to 6 s selected, dragging the end to 3 s gives 3 s to 4 s, and the start is
            // dragged from then on.
            if (selectionStart > t)
            {
                edgeDragMode = 1;
                selectionEnd = selectionStart;
                selectionStart = t;
            }
            else
                selectionEnd = t;
        }
        else
        {
            if (t > selectionEnd)
            {
                edgeDragMode = 2;
                selectionStart = selectionEnd;
                selectionEnd = t;
            }
            else
                selectionStart = t;
        }
        // During playback the transport keeps its old loop range; changeListenerCallback applies
        // the new one when it stops.
        if (! transportSource.isPlaying())
            applyLoopRange();
        updateLoopPosition();
    }

    if (! transportSource.isPlaying())
    {
        // setPosition itself does nothing while the transport has no sample rate.
        transportSource.setPosition (juce::jlimit (0.0, std::max (length, 0.0), selectionStart));
        placePlayhead();
    }
    setPositionText();
    lastDragY = e.y;
}

void WaveformTransportComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    const double length = fileLength();
    const int clicks = e.getNumberOfClicks();
    if (! dragDecided)
    {
        const double clicked = timeAtX ((float) e.x);
        // Without looping, a plain click outside the selection selects the whole file again.
        if (! loopingShown && (clicked < selectionStart || clicked > selectionEnd))
        {
            selectionStart = 0.0;
            selectionEnd = length;
            setLoopFromSelection();
            updateLoopPosition();
        }
        else if (e.mods.isCommandDown() && clicks >= 2)
        {
            zoomAmount = 0.0;
            setRange ({ 0.0, std::max (length, 0.0) });
        }
        else if (e.mods.isCommandDown())
        {
            const double selected = selectionEnd - selectionStart;
            if (length > 0.0 && length > selected)
            {
                // Keeps zoomAmount in step with the view set next, so later zooming goes on from
                // there: 2 s selected out of 10 s gives 0.8.
                zoomAmount = 1.0 - selected / length;
                setRange ({ selectionStart, std::max (selectionEnd, selectionStart) });
            }
        }

        if (length > 0.0)
        {
            transportSource.setPosition (juce::jlimit (0.0, std::max (length, 0.0), timeAtX ((float) e.x)));
            if (! transportSource.isPlaying())
                placePlayhead();
        }
    }

    // A double click toggles playback. After a drag that paused a loop, wasPlayingAtMouseDown
    // leads to start, which resumes it.
    if (clicks >= 2 || wasPlayingAtMouseDown)
    {
        if (clicks >= 2 && transportSource.isPlaying())
            transportSource.stop();
        else
            transportSource.start();
    }
}

void WaveformTransportComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const double length = thumbnailLength();
    if (length <= 0.0)
        return;
    // With Alt held, vertical movement zooms and only horizontal movement pans. Without it,
    // vertical movement pans if there is no horizontal part and the view is zoomed in.
    const bool alt = e.mods.isAltDown();
    float s = 0.0f;
    if (alt)
        s = wheel.deltaX;
    else if (wheel.deltaX != 0.0f)
        s = wheel.deltaX;
    else if (zoomAmount > 0.0)
        s = wheel.deltaY;

    if (s != 0.0f)
    {
        const double visible = visibleRange.getLength();
        // One unit of wheel movement shifts the view by 0.4 of its length, with positive values
        // going towards the start: 0.5 on a 10 s view moves it 2 s earlier. The start is held
        // between 0 and the last full view.
        const double start = juce::jlimit (0.0, std::max (length - visible, 0.0),
                                           visibleRange.getStart() - 0.4 * (double) s * visible);
        setRange ({ start, std::max (start + visible, start) });
    }
    if (alt && wheel.deltaY != 0.0f)
    {
        zoomAmount = juce::jlimit (0.0, 1.0, zoomAmount + (double) wheel.deltaY);
        zoomAbout (e.x);
    }
    repaint();
}

void WaveformTransportComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    g.setColour (waveformColour);
    if (thumbnailLength() > 0.0)
    {
        // Each channel in a lane of its own: every pixel column filled between the lowest and the
        // highest sample it covers, the file's peak at the lane's edges, so that a quiet file
        // in the window's short lanes still shows as a body rather than a hairline (up to 30 dB
        // of gain: near silence stays flat).
        const auto area = getLocalBounds().reduced (2);
        const int channels = thumbnail.getNumChannels();
        const int h = area.getHeight();
        const float peak = thumbnail.getApproximatePeak();
        const float zoom = 1.0f / juce::jmax (peak, juce::Decibels::decibelsToGain (-30.0f));
        for (int i = 0; i < channels; ++i)
        {
            // Dividing after multiplying makes each lane begin where the one before ends, with no
            // rows lost: 61 rows for two channels give 0 to 30 and 30 to 61.
            const int top = i * h / channels, bottom = (i + 1) * h / channels;
            thumbnail.drawChannel (g, { area.getX(), area.getY() + top, area.getWidth(), bottom - top },
                                   visibleRange.getStart(), visibleRange.getEnd(), i, zoom);
        }
    }
    else
    {
        g.setFont (14.0f);
        g.drawFittedText (TRANS ("(No audio file selected)"), getLocalBounds(), juce::Justification::centred, 2);
    }
}

void WaveformTransportComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int s = std::min (h, 14);
    // The bar sits two pixels above the bottom edge: a height of 80 puts it at 68 with a height of
    // 10.
    scrollbar.setBounds (2, h - s + 2, std::max (w - 4, 0), std::max (s - 4, 0));
    updateLoopPosition();
    fileNameLabel.setBounds (4, 2, w - 8, h - 4);
    lengthLabel.setBounds ((int) std::floor (w * 0.5 + 4), 2, (int) std::floor (w * 0.5 - 8), h - 4);
    positionLabel.setBounds (4, 2, (int) std::floor (w * 0.5 - 8), h - 4);
}

void WaveformTransportComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Messages from the thumbnail also come here and need only the repaint at the end.
    if (source == &transportSource)
    {
        if (transportSource.isPlaying())
        {
            startTimer (50);
            newSelectionMade = false;
        }
        else
        {
            stopTimer();
            applyLoopRange();
            // A selection begun during playback has not moved the position yet, so it jumps to the
            // new start once playback stops.
            if (newSelectionMade)
            {
                transportSource.setPosition (selectionStart);
                updateLoopPosition();
                placePlayhead();
            }
            newSelectionMade = false;
        }
    }
    repaint();
}

void WaveformTransportComponent::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar != &scrollbar)
        return;
    const double visible = visibleRange.getLength();
    // Scrolling moves the view but keeps its length, and with it the zoom.
    setRange ({ newRangeStart, std::max (newRangeStart + visible, newRangeStart) });
}

void WaveformTransportComponent::timerCallback()
{
    const double p = playbackPosition();
    placePlayhead();
    // An unsigned difference stays right when the counter wraps (every 49.7 days).
    const juce::uint32 now = millisecondCounter();
    if (now - lastPositionLabelUpdateMs > 1000)
    {
        setPositionText();
        lastPositionLabelUpdateMs = now;
    }
    // Plain playback ends at the selection's end and goes back to its start. A loop is left to the
    // transport, and a selection begun during this playback does not cut it short. An end of 0
    // means nothing is selected.
    if (transportSource.isPlaying() && ! loopingShown && ! newSelectionMade && selectionEnd > 0.0 && p > selectionEnd)
    {
        transportSource.stop();
        transportSource.setPosition (selectionStart);
        placePlayhead();
        setPositionText();
    }
}
