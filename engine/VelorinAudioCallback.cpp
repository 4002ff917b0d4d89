// VelorinAudioProcessor::processBlock: the audio callback. Local inputs through their channel
// groups into the send mix and the monitor mix; file playback, soundboard and metronome; the
// input reverb; every peer's received audio through its groups into the peers' mix and our
// send mix (with what the patchbay forwards and the latency-test streams) into its source; the
// main reverb, the monitors and the output level; the meters and the recording taps.
//
// Threads: the audio thread only. Nothing here allocates once the buffers fit the block, logs,
// does file or socket I/O, or waits: the core lock, each peer's peerLock, the input rows' lock
// and the recording writers' lock are only tried, and a block that cannot have one leaves that
// part silent (or unrecorded) for the block.
#include "RemotePeer.h"
#include "SoundboardChannelProcessor.h"
#include "VelorinPluginProcessor.h"
#include "time_tag.h"

#include <sys/time.h>

namespace
{
constexpr int maxWorkChannels = 256;   // the widest send or input layout the callback carries

/** The block's time as an NTP time tag from the system clock. */
ovo::time_tag blockTimeTag() noexcept
{
    timeval tv {};
    gettimeofday (&tv, nullptr);
    const auto seconds = (juce::uint32) ((juce::uint64) tv.tv_sec + 2208988800ull);
    const auto fraction = (juce::uint32) ((double) tv.tv_usec * 1000.0 * 4.294967296);
    return ovo::time_tag (seconds, fraction);
}

/** Adds src channel into dest channel over n samples, ramping the gain unless both ends are
    equal within float precision. */
void addRamped (juce::AudioBuffer<float>& dest, int destChannel, const juce::AudioBuffer<float>& src, int srcChannel,
                int n, float from, float to) noexcept
{
    if (juce::approximatelyEqual (from, to))
        dest.addFrom (destChannel, 0, src, srcChannel, 0, n, to);
    else
        dest.addFromWithRamp (destChannel, 0, src.getReadPointer (srcChannel), n, from, to);
}

/** The side gain of a forwarding pan: left for channel 0, right for the others. */
float sideGain (float pan, int destChannel) noexcept
{
    if (destChannel == 0)
        return pan >= 0.0f ? 1.0f - pan : 1.0f;
    return pan >= 0.0f ? 1.0f : 1.0f + pan;
}

/** Compressor gain reduction of a group, for a meter channel: 1 = none. */
float reductionOf (const TeskAudio::ChannelGroup& g) noexcept
{
    return g.getCompressorGainReduction();
}
} // namespace

double VelorinAudioProcessor::getElapsedRecordTime() const noexcept
{
    const double rate = getSampleRate();
    return rate > 0.0 ? (double) recordedSamples.load() / rate : 0.0;
}

//==============================================================================

void VelorinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    //==== 1. Block values, block-size settling ====
    const int n = buffer.getNumSamples();
    const int hostChannels = buffer.getNumChannels();
    const int mainIns = getBus (true, 0) != nullptr ? getMainBusNumInputChannels() : 0;
    const int mainOuts = getBus (false, 0) != nullptr ? getMainBusNumOutputChannels() : 0;
    const int totalIns = getTotalNumInputChannels();
    const int totalOuts = juce::jmin (getTotalNumOutputChannels(), hostChannels);
    const int outs = juce::jmin (mainOuts, hostChannels);
    const float inputGain = mainInMute.load() ? 0.0f : 1.0f;
    const bool soloedElsewhere = anythingSoloed.load() && ! mainMonitorSolo.load();
    const float dryNow = soloedElsewhere ? 0.0f : dryLevel.load();

    if (n <= 0)
        return;

    if (n == lastBlockSize)
    {
        if (blockSizeStableCount >= 0)
        {
            if (blockSizeStableCount++ >= 30)
            {
                currentSamplesPerBlock = n;
                blockSizeStableCount = -1;
                blockSizeSettled.exchange (true);
            }
        }
    }
    else
    {
        blockSizeStableCount = 0;
    }

    //==== 2. The send layout and the buffers ====
    const int groupCount = juce::jlimit (0, maxInputGroups, inputChannelGroupCount.load());
    int inputChannels = 0;
    for (int i = 0; i < groupCount; ++i)
        inputChannels += inputChannelGroups[i].params.numChannels;
    inputChannels = juce::jmin (inputChannels, maxWorkChannels);
    const int fileChannels = getFilePlaybackChannelCount();
    const int T = inputChannels + (sendMetAudio.load() ? 1 : 0) + (sendFileAudio.load() ? fileChannels : 0)
                + (sendSoundboardAudio.load() ? 2 : 0);
    const int metChannel = inputChannels + (sendMetAudio.load() ? 1 : 0);
    const int span = juce::jmax (totalIns, getTotalNumOutputChannels());
    auto sendCount = [&] {
        const int mode = sendChannelsMode.load();
        return mode != 0 ? juce::jmin (mode, sendWorkBuffer.getNumChannels()) : inputWorkBuffer.getNumChannels();
    };
    if (n > maxBlockSamples || juce::jmax (2, span) > maxBufferChannels || inputWorkBuffer.getNumChannels() != T
        || inputWorkBuffer.getNumSamples() < n || sendCount() > sendMeterSource.getNumChannels())
        ensureBuffers (n);
    const int S = sendCount();

    //==== 3. Host position ====
    bool hostPlaying = false, hostHasPpq = false;
    double hostPpq = 0.0;
    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            hostPlaying = position->getIsPlaying();
            if (const auto ppq = position->getPpqPosition())
            {
                hostHasPpq = true;
                hostPpq = *ppq;
            }
            const auto bpm = position->getBpm();
            const double tempo = (bpm.hasValue() && *bpm > 0.0) ? *bpm : metTempo.load();
            if (syncMetToHost.load() && std::abs (tempo - metTempo.load()) > 0.001)
            {
                // The metronome follows the host's tempo exactly; the parameter, and with it the
                // host, gets it in the parameter's whole steps, handed over once per change:
                // comparing with the exact tempo would hand over a fractional tempo every block.
                metTempo = tempo;
                const float legal = metronomeTempoParam->getNormalisableRange().snapToLegalValue ((float) tempo);
                if (legal != metronomeTempoValue->load() && ! parameterHandOverPending (Param::metTempo))
                    handParameterToHost (Param::metTempo, legal);
            }
        }
    }

    //==== 4. Input fix-up: a mono main input is heard on both sides ====
    if (mainOuts > mainIns)
        for (int c = mainIns; c < mainOuts && c < hostChannels; ++c)
        {
            if (mainIns >= 1 && c < 2)
                buffer.copyFrom (c, 0, buffer, mainIns - 1, 0, n);
            else
                buffer.clear (c, 0, n);
        }
    for (int c = juce::jmax (totalIns, mainOuts); c < juce::jmin (juce::jmax (totalIns, getTotalNumOutputChannels()), hostChannels); ++c)
        buffer.clear (c, 0, n);

    //==== 5.-7. ====
    const auto timeTag = blockTimeTag();
    inputMeterSource.measureBlock (buffer, n);
    inputWorkBuffer.clear (0, n);

    // The writers: tried once for the whole block, so every recording gets this block or all
    // of them skip it together (the files stay aligned).
    std::unique_lock<std::mutex> writers (writerLock, std::defer_lock);
    const bool writersActive = localWritersActive.load() || recordingToFile.load();
    if (writersActive)
        writers.try_lock();
    const bool localWriting = localWritersActive.load() && writers.owns_lock();
    if (localWriting && recordSelfPreFx)
        selfRecordBuffer.clear (0, n);

    // The input rows: a structural change (insert, remove, move) holds their lock; the rows
    // are left silent for the block in which it runs.
    std::unique_lock<std::mutex> rows (inputGroupsLock, std::try_to_lock);
    const int groups = rows.owns_lock() ? groupCount : 0;

    bool hasInputReverbSend = false;
    for (int i = 0; i < groups; ++i)
        hasInputReverbSend = hasInputReverbSend || inputChannelGroups[i].params.inReverbSend > 0.0f;
    const bool doInputReverb = hasInputReverbSend || lastInputReverbActive;
    const bool reverbOn = mainReverbEnabled.load();
    const bool doMainReverb = reverbOn || lastMainReverbEnabled;
    if (doInputReverb)
        inputReverbBuffer.clear (0, n);

    //==== 8. Input channel groups ====
    for (int i = 0, o = 0; i < groups; ++i)
    {
        auto& g = inputChannelGroups[i];
        const int count = g.params.numChannels;
        if (o + count <= inputWorkBuffer.getNumChannels())
        {
            g.processBlock (buffer, inputWorkBuffer, o, count, silentBuffer, n, inputGain, nullptr,
                            doInputReverb ? &inputReverbBuffer : nullptr, 0, 2, hasInputReverbSend);
            if (localWriting && recordSelfPreFx && o + count <= selfRecordBuffer.getNumChannels())
                for (int j = 0; j < count; ++j)
                {
                    const int from = g.params.channelStartIndex + j;
                    if (from < hostChannels)
                        selfRecordBuffer.copyFrom (o + j, 0, buffer, from, 0, n);
                    else
                        selfRecordBuffer.copyFrom (o + j, 0, silentBuffer, 0, 0, n);
                }
        }
        o += count;
    }

    //==== 9. Post-input meter with the rows' gain reduction ====
    postInputMeterSource.measureBlock (inputWorkBuffer, n);
    for (int i = 0, o = 0; i < groups; ++i)
    {
        const auto& g = inputChannelGroups[i];
        const float r = reductionOf (g);
        for (int j = 0; j < g.params.numChannels && o + j < postInputMeterSource.getNumChannels(); ++j)
            postInputMeterSource.setReductionLevel (o + j, r);
        o += g.params.numChannels;
    }

    //==== 10. Send mix ====
    sendWorkBuffer.clear (0, n);
    const float fold = (S == 1 && inputWorkBuffer.getNumChannels() > 0)
                           ? 1.0f / juce::jmax (1.0f, 0.5f * (float) inputWorkBuffer.getNumChannels())
                           : 1.0f;
    if (sendChannelsMode.load() == 0 || S >= 3)
    {
        for (int k = 0; k < juce::jmin (inputWorkBuffer.getNumChannels(), sendWorkBuffer.getNumChannels()); ++k)
            sendWorkBuffer.copyFrom (k, 0, inputWorkBuffer, k, 0, n);
    }
    else
    {
        for (int i = 0, o = 0; i < groups; ++i)
        {
            auto& g = inputChannelGroups[i];
            if (o + g.params.numChannels <= inputWorkBuffer.getNumChannels())
                g.processPan (inputWorkBuffer, o, sendWorkBuffer, g.params.panDestStart,
                              juce::jmin (g.params.panDestChannels.load(), S), n, fold);
            o += g.params.numChannels;
        }
    }

    //==== 11. Monitor feed of the input rows ====
    mainReverbBuffer.clear (0, n);
    monitorWorkBuffer.clear (0, n);
    const int M = juce::jmin (monitorWorkBuffer.getNumChannels(), totalOuts);
    const float monFold = (M == 1 && mainIns > 0) ? 1.0f / juce::jmax (1.0f, 0.5f * (float) mainIns) : 1.0f;
    bool rowSoloed = false;
    for (int i = 0; i < groups; ++i)
        rowSoloed = rowSoloed || inputChannelGroups[i].params.soloed;
    for (int i = 0, o = 0; i < groups; ++i)
    {
        auto& g = inputChannelGroups[i];
        const float gain = (rowSoloed && ! g.params.soloed) ? 0.0f : monFold;
        if (o + g.params.numChannels <= inputWorkBuffer.getNumChannels())
            g.processMonitor (inputWorkBuffer, o, monitorWorkBuffer, g.params.monDestStart,
                              juce::jmin (g.params.monDestChannels.load(), M), n, gain, nullptr,
                              doMainReverb ? &mainReverbBuffer : nullptr, 0, 2, reverbOn, dryNow);
        o += g.params.numChannels;
    }
    if (rows.owns_lock())
        rows.unlock();

    // Matching the inputs, every source has channels of its own in the layout the peers are
    // sent (rows, metronome, file, soundboard), whatever their count; only a mono or stereo
    // send folds or pans them.
    const bool placeByChannel = sendChannelsMode.load() == 0 || S >= 3;

    //==== 12. File playback ====
    // Read and rendered under a try of the transport's preparation lock: while a file loads
    // the file is silent for the block.
    const bool filePlaying = transportSource.isPlaying();
    const auto fileBlock = transportSource.renderBlock (juce::AudioSourceChannelInfo (&filePlaybackBuffer, 0, n));
    const bool fileLoaded = fileBlock.fileLoaded;
    const double filePosition = fileBlock.position;
    if (fileLoaded)
    {
        filePlaybackMeterSource.measureBlock (filePlaybackBuffer, n);
        for (auto& g : filePlaybackChannelGroups)
        {
            g.params.numChannels = juce::jlimit (1, TeskAudio::ChannelGroupParams::maxChannels, fileChannels);
            g.updateMonitorDelaySamples();
        }
        if (fileChannels != lastPlaybackDelayChannels)
        {
            // Preparing a delay line for a new channel count allocates: the message thread does it.
            lastPlaybackDelayChannels = fileChannels;
            pendingPeerWork.fetch_or (peerWorkPlaybackDelays);
        }
        if (sendFileAudio.load())
        {
            auto& first = filePlaybackChannelGroups[0];
            const float g = first.params.gain;
            const int channels = juce::jmin (fileChannels, filePlaybackBuffer.getNumChannels());
            if (S == 1 && ! placeByChannel)
            {
                const float target = g / (float) juce::jmax (1, fileChannels);
                for (int k = 0; k < channels; ++k)
                    addRamped (sendWorkBuffer, 0, filePlaybackBuffer, k, n, lastFileSendGain, target);
                lastFileSendGain = target;
            }
            else if (S == 2 && ! placeByChannel)
            {
                first.processPan (filePlaybackBuffer, 0, sendWorkBuffer, first.params.panDestStart,
                                  juce::jmin (first.params.panDestChannels.load(), 2), n, g);
                lastFileSendGain = g;
            }
            else if (S >= 1)
            {
                for (int k = 0; k < channels && metChannel + k < sendWorkBuffer.getNumChannels(); ++k)
                    addRamped (sendWorkBuffer, metChannel + k, filePlaybackBuffer, k, n, lastFileSendGain, g);
                lastFileSendGain = g;
            }
        }
    }

    //==== 13. Soundboard ====
    auto& soundboard = *soundboardChannelProcessor;
    // Silent unless a sample's transport played in this block (its fade-out included); with
    // its monitoring delay on the soundboard runs all the same, so the delay's tail plays out.
    bool soundboardActive = false;
    if (soundboard.soundboardBuffer.getNumSamples() >= n)
        soundboardActive = soundboard.renderBlock (n)
                        || soundboard.channelGroups[0].params.monitorDelayParams.enabled;
    if (soundboardActive)
    {
        soundboard.meterSource.measureBlock (soundboard.soundboardBuffer, n);
        for (auto& g : soundboard.channelGroups)
        {
            g.params.numChannels = 2;
            g.updateMonitorDelaySamples();
        }
        if (lastSoundboardDelayChannels != 2)
        {
            lastSoundboardDelayChannels = 2;
            pendingPeerWork.fetch_or (peerWorkPlaybackDelays);
        }
        if (sendSoundboardAudio.load())
        {
            auto& first = soundboard.channelGroups[0];
            const float g = first.params.gain;
            float& last = soundboard.lastSendGain;
            if (S == 1 && ! placeByChannel)
            {
                for (int k = 0; k < 2; ++k)
                    addRamped (sendWorkBuffer, 0, soundboard.soundboardBuffer, k, n, last, 0.5f * g);
                last = 0.5f * g;
            }
            else if (S == 2 && ! placeByChannel)
            {
                first.processPan (soundboard.soundboardBuffer, 0, sendWorkBuffer, first.params.panDestStart,
                                  juce::jmin (first.params.panDestChannels.load(), 2), n, g);
                last = g;
            }
            else if (S >= 1)
            {
                const int at = metChannel + (sendFileAudio.load() ? fileChannels : 0);
                for (int k = 0; k < 2 && at + k < sendWorkBuffer.getNumChannels(); ++k)
                    addRamped (sendWorkBuffer, at + k, soundboard.soundboardBuffer, k, n, last, g);
                last = g;
            }
        }
    }

    //==== 14. Metronome ====
    bool locked = syncMetToHost.load() && hostPlaying;
    if (syncMetToFilePlayback.load())
    {
        locked = (syncMetToHost.load() && hostPlaying) ? true : filePlaying;
        if (filePlaying != lastFilePlaying)
        {
            metEnabled.exchange (filePlaying);
            handOverParameterChange (Param::metEnabled, filePlaying ? 1.0f : 0.0f);
        }
    }
    const bool metOn = metEnabled.load();
    if (metOn != lastMetEnabled)
    {
        if (metOn)
        {
            metronome->gain = metronome->lastGain = metGain.load();
            if (! locked)
                metronome->beatPhase = 0.0;
        }
        else
        {
            metronome->gain = 0.0f;
        }
    }
    if (metOn || lastMetEnabled)
    {
        metronomeBuffer.clear (0, n);
        metronome->gain = metOn ? metGain.load() : 0.0f;
        metronome->tempo = metTempo.load();
        double position = 0.0;
        if (syncMetToHost.load() && hostPlaying && hostHasPpq)
            position = hostPpq;
        else if (syncMetToFilePlayback.load() && filePlaying)
            position = metTempo.load() / 60.0 * filePosition;
        float* left = metronomeBuffer.getWritePointer (0);
        float* right = (mainOuts >= 2 && metronomeBuffer.getNumChannels() >= 2) ? metronomeBuffer.getWritePointer (1) : left;
        metronome->process (left, right, n, position, locked);
        metronomeMeterSource.measureBlock (metronomeBuffer, n);
        if (sendMetAudio.load())
        {
            if (placeByChannel)
            {
                if (inputChannels < sendWorkBuffer.getNumChannels())
                    sendWorkBuffer.addFrom (inputChannels, 0, metronomeBuffer, 0, 0, n);
            }
            else if (S >= 1)
            {
                auto& first = metronomeChannelGroups[0];
                first.processPan (metronomeBuffer, 0, sendWorkBuffer, first.params.panDestStart,
                                  juce::jmin (first.params.panDestChannels.load(), S), n, 1.0f);
            }
        }
    }
    const bool metWasOn = lastMetEnabled;
    lastMetEnabled = metOn;

    //==== 15. Input reverb ====
    if (doInputReverb)
    {
        if (hasInputReverbSend && ! lastInputReverbActive)
            inputMVerb.reset();
        inputMVerb.process (inputReverbBuffer, n);
        if (hasInputReverbSend != lastInputReverbActive)
            for (int c = 0; c < inputReverbBuffer.getNumChannels(); ++c)
                inputReverbBuffer.applyGainRamp (c, 0, n, hasInputReverbSend ? 0.0f : 1.0f, hasInputReverbSend ? 1.0f : 0.0f);
        const int mode = sendChannelsMode.load();
        if ((mode == 1 || mode == 2) && S > 0)
        {
            sendWorkBuffer.addFrom (0, 0, inputReverbBuffer, 0, 0, n);
            if (S != 1 && sendWorkBuffer.getNumChannels() > 1)
                sendWorkBuffer.addFrom (1, 0, inputReverbBuffer, 1, 0, n);
        }
    }
    lastInputReverbActive = hasInputReverbSend;

    //==== 16. ====
    sendMeterSource.measureBlock (sendWorkBuffer, n);

    //==== 17.-20. The remote peers ====
    bool anySolo = mainMonitorSolo.load();
    peersMixBuffer.clear (0, n);
    {
        const CoreReadTry core (coreLock);
        if (! core.acquired())
        {
            // A peer being added or removed holds the write side: the peers are silent this block.
            peerBlocksLeftSilent.fetch_add (1, std::memory_order_relaxed);
            anySolo = anythingSoloed.load();
        }
        else
        {
            for (auto& p : remotePeers)
                anySolo = anySolo || p->soloed.load (std::memory_order_relaxed);
            processRemotePeers (buffer, n, outs, totalOuts, S, timeTag, anySolo, doMainReverb, reverbOn,
                                writers.owns_lock());
        }
    }

    //==== 21. Own monitor at the dry level ====
    for (int c = 0; c < outs; ++c)
    {
        if (c >= monitorWorkBuffer.getNumChannels())
        {
            buffer.clear (c, 0, n);
            continue;
        }
        if (std::abs (dryNow - lastDryLevel) > 1e-5f)
            buffer.copyFromWithRamp (c, 0, monitorWorkBuffer.getReadPointer (c), n, lastDryLevel, dryNow);
        else
            buffer.copyFrom (c, 0, monitorWorkBuffer.getReadPointer (c), n, dryNow);
    }
    // The further output buses carry each peer's own audio (copied above); the own monitor is
    // not added to them.

    //==== 22. A switched-on main reverb starts without an old tail ====
    if (reverbOn && ! lastMainReverbEnabled)
    {
        mainFreeverb->reset();
        mainMVerb.reset();
        mainZitaReverb.clear();
    }

    //==== 23. The peers ====
    for (int c = 0; c < totalOuts && c < peersMixBuffer.getNumChannels(); ++c)
        buffer.addFrom (c, 0, peersMixBuffer, c, 0, n);

    //==== 24. Main reverb ====
    const int model = mainReverbModel.load();
    if (doMainReverb)
    {
        if (mainReverbParamsChanged.exchange (false))
            mainFreeverb->setParameters (mainReverbParams.load());
        if (model != lastMainReverbModel)
        {
            mainMVerb.reset();
            mainFreeverb->reset();
            mainZitaReverb.clear();
        }
        if (model == ReverbModelMVerb)
        {
            if (mainOuts >= 2)
                mainMVerb.process (mainReverbBuffer, n);
        }
        else if (model == ReverbModelZita)
        {
            if (mainOuts >= 2)
                mainZitaReverb.process (mainReverbBuffer, n);
        }
        else if (mainOuts >= 2)
        {
            mainFreeverb->processStereo (mainReverbBuffer.getWritePointer (0), mainReverbBuffer.getWritePointer (1), n);
        }
        else
        {
            mainFreeverb->processMono (mainReverbBuffer.getWritePointer (0), n);
        }
    }
    // The bus fades in over the block the reverb is switched on in and out over the block it
    // is switched off in, the last one it is processed and heard: the tail ends without a click.
    if (reverbOn != lastMainReverbEnabled)
        for (int c = 0; c < mainReverbBuffer.getNumChannels(); ++c)
            mainReverbBuffer.applyGainRamp (c, 0, n, reverbOn ? 0.0f : 1.0f, reverbOn ? 1.0f : 0.0f);
    lastMainReverbActive = doMainReverb;
    lastMainReverbEnabled = reverbOn;
    lastMainReverbModel = model;
    if (doMainReverb)
        for (int c = 0; c < outs && c < mainReverbBuffer.getNumChannels(); ++c)
            buffer.addFrom (c, 0, mainReverbBuffer, c, 0, n);

    //==== 25. Input reverb in the monitor ====
    if (outs > 0 && doInputReverb)
        for (int c = 0; c < (outs == 1 ? 1 : 2) && c < inputReverbBuffer.getNumChannels(); ++c)
        {
            if (std::abs (dryNow - lastDryLevel) > 1e-5f)
                buffer.addFromWithRamp (c, 0, inputReverbBuffer.getReadPointer (c), n, lastDryLevel, dryNow);
            else if (dryNow > 0.0f)
                buffer.addFrom (c, 0, inputReverbBuffer, c, 0, n, dryNow);
            else if (! soloedElsewhere)
                buffer.addFrom (c, 0, inputReverbBuffer, c, 0, n);
        }

    //==== 26. Monitors of file playback, soundboard and metronome ====
    auto monitorInto = [&] (TeskAudio::ChannelGroup& g, const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& dest,
                            float gain) {
        g.processMonitor (source, 0, dest, g.params.monDestStart, juce::jmin (g.params.monDestChannels.load(), totalOuts), n, gain);
    };
    if (fileLoaded)
        monitorInto (filePlaybackChannelGroups[0], filePlaybackBuffer, buffer, filePlaybackChannelGroups[0].params.gain);
    if (soundboardActive)
        monitorInto (soundboard.channelGroups[0], soundboard.soundboardBuffer, buffer, soundboard.channelGroups[0].params.gain);
    // The block the metronome is switched off in still carries its fade-out: a click sounding
    // at the switch ends smoothly instead of being cut.
    if (metOn || metWasOn)
        monitorInto (metronomeChannelGroups[0], metronomeBuffer, buffer, metronomeChannelGroups[0].params.gain);

    //==== 27. Output level ====
    const float wet = wetLevel.load();
    for (int c = 0; c < outs; ++c)
    {
        if (std::abs (wet - lastWetLevel) > 1e-5f)
            buffer.applyGainRamp (c, 0, n, lastWetLevel, wet);
        else if (! juce::approximatelyEqual (wet, 1.0f))
            buffer.applyGain (c, 0, n, wet);
    }

    //==== 28. ====
    outputMeterSource.measureBlock (buffer, n);

    //==== 29. Recording taps ====
    if (localWriting && (mixWriter != nullptr || mixMinusWriter != nullptr || selfWriters[0] != nullptr))
        writeRecordingTaps (n, inputGain, doMainReverb, doInputReverb, dryNow, soloedElsewhere, fileLoaded,
                            soundboardActive, metOn, totalOuts);
    if (writersActive)
        recordedSamples += n;
    if (writers.owns_lock())
        writers.unlock();

    //==== 30. End of the block ====
    lastBlockSize = n;
    // A send pass after the block only when it has something to do: peers to send our audio
    // to, or work this block left for the send thread. Without peers the send thread sleeps
    // through the blocks, and the receive thread wakes it for stream traffic.
    if (numRemotePeers.load (std::memory_order_relaxed) > 0 || blockSizeSettled.load() || peerSendChannelsUpdatePending.load()
        || messageThreadWorkPending())
    {
        sendWakeCount.fetch_add (1);
        // While blocks keep coming, every block starts a send pass, so the receive thread leaves
        // the send thread alone for stream traffic: for four blocks (10 ms at the least) from now.
        const double rate = preparedSampleRate.load (std::memory_order_relaxed);
        const double blockMs = rate > 0.0 ? 1000.0 * n / rate : 0.0;
        sendPacedUntilMs.store (juce::Time::getMillisecondCounterHiRes() + juce::jmax (10.0, 4.0 * blockMs),
                                std::memory_order_relaxed);
        sendWakeEvent.signal();
    }
    lastWetLevel = wet;
    lastDryLevel = dryNow;
    anythingSoloed.exchange (anySolo);
    lastFilePlaying = filePlaying;
}

//==============================================================================
// The remote peers (the core lock's read side is held by the caller)

void VelorinAudioProcessor::processRemotePeers (juce::AudioBuffer<float>& host, int n, int outs, int totalOuts, int S,
                                                ovo::time_tag timeTag, bool anySolo, bool doMainReverb, bool reverbOn,
                                                bool writersHeld)
{
    const int peerCount = (int) remotePeers.size();
    if (peerCount == 0)
        return;
    // The streams are set up for currentSamplesPerBlock: a longer block (before a new size is
    // adopted) is not passed to them, and the peers are silent meanwhile.
    const bool streamsFit = n <= currentSamplesPerBlock.load();
    const int hostChannels = host.getNumChannels();
    const int rate = juce::roundToInt (getSampleRate());

    //==== 18. Receive pass ====
    for (int k = 0; k < peerCount; ++k)
    {
        auto& peer = *remotePeers[(size_t) k];
        peer.receivedThisBlock = false;
        if (peer.oursink == nullptr)
            continue;

        // The sink, the work buffer and the channel layout, under the peer's lock for the whole
        // stage: a set-up or a layout change in progress leaves the peer silent for the block.
        const std::shared_lock<std::shared_mutex> peerHold (peer.peerLock, std::try_to_lock);
        if (! peerHold.owns_lock())
            continue;
        const int recvChannels = peer.recvChannels.load (std::memory_order_relaxed);
        const int needChannels = juce::jmax (2, recvChannels, outs);

        // The fill ratio of the peer's jitter buffer.
        if (peer.fillRatioResetPending.exchange (false))
        {
            peer.fillRatioStats.reset();
            peer.fillRatioSlowStats.reset();
        }
        float fill = 0.0f;
        if (peer.oursink->get_sourceoption (peer.endpoint, peer.remoteSourceId.load (std::memory_order_relaxed),
                                            ovo_option_buffer_fill_ratio, &fill, (int32_t) sizeof (fill)) > 0)
        {
            peer.fillRatioStats.pushWithDecay (fill, 0.95f);
            peer.fillRatioSlowStats.pushWithDecay (fill, 0.99f);
            peer.fillRatio.store (peer.fillRatioStats.mean, std::memory_order_relaxed);
            peer.fillRatioSpread.store (peer.fillRatioSlowStats.variance, std::memory_order_relaxed);
        }

        if (peer.workBuffer.getNumChannels() < needChannels || peer.workBuffer.getNumSamples() < n)
            continue;
        auto& work = peer.workBuffer;
        work.clear (0, n);
        if (streamsFit)
            peer.oursink->process (work.getArrayOfWritePointers(), n, timeTag);
        peer.receivedThisBlock = true;

        // The per-user recording, while the block's writers are held.
        if (writersHeld && recordingToFile.load() && peer.userWriter != nullptr)
        {
            const float* channels[RemotePeer::maxChannelGroups];
            const int count = juce::jmin (RemotePeer::maxChannelGroups, peer.userWriterChannels);
            for (int j = 0; j < count; ++j)
                channels[j] = j < recvChannels ? work.getReadPointer (j) : silentBuffer.getReadPointer (0);
            peer.userWriter->write (channels, n);
        }

        // The peer's own output bus: peer 0 feeds bus 2, peer 1 bus 3, and so on.
        if (peer.recvActive.load (std::memory_order_relaxed) && recvChannels > 0 && k + 2 < getBusCount (false))
            if (auto* bus = getBus (false, k + 2))
                if (bus->isEnabled() && bus->getNumberOfChannels() > 0)
                {
                    const int first = getChannelIndexInProcessBlockBuffer (false, k + 2, 0);
                    for (int j = 0; j < bus->getNumberOfChannels() && j < recvChannels && first + j < hostChannels; ++j)
                        host.copyFrom (first + j, 0, work, j, 0, n);
                }

        const bool audible = peer.recvActive.load (std::memory_order_relaxed)
                          && ! (anySolo && ! peer.soloed.load (std::memory_order_relaxed))
                          && ! peer.bufferResetMuted.load (std::memory_order_relaxed);
        const float g = audible ? peer.level.load (std::memory_order_relaxed) : 0.0f;
        const bool skip = g == 0.0f && peer.lastLevel <= 0.0f;

        const int groupCount = juce::jlimit (0, RemotePeer::maxChannelGroups, peer.numChanGroups.load (std::memory_order_relaxed));
        for (int i = 0; i < groupCount; ++i)
        {
            auto& group = peer.chanGroups[i];
            group.processBlock (work, work, group.params.channelStartIndex, group.params.numChannels, silentBuffer, n, g);
        }
        peer.lastLevel = g;

        peer.recvMeterSource.measureBlock (work, n);
        for (int i = 0; i < groupCount; ++i)
        {
            const auto& group = peer.chanGroups[i];
            const float r = reductionOf (group);
            for (int j = 0; j < group.params.numChannels; ++j)
                if (group.params.channelStartIndex + j < peer.recvMeterSource.getNumChannels())
                    peer.recvMeterSource.setReductionLevel (group.params.channelStartIndex + j, r);
        }

        if (skip)
            continue;

        // The peer's level is already in the work buffer (the groups' processBlock above): the
        // pan and the main reverb send add no second level, only the fold of every received
        // channel into a mono output.
        const float g2 = (outs == 1 && recvChannels > 0) ? 1.0f / (float) recvChannels : 1.0f;
        bool groupSoloed = false;
        for (int i = 0; i < groupCount; ++i)
            groupSoloed = groupSoloed || peer.chanGroups[i].params.soloed;
        for (int i = 0; i < groupCount; ++i)
        {
            auto& group = peer.chanGroups[i];
            const float gg = (groupSoloed && ! group.params.soloed) ? 0.0f : g2;
            group.processPan (work, group.params.channelStartIndex, peersMixBuffer, group.params.panDestStart,
                              juce::jmin (group.params.panDestChannels.load(), totalOuts), n, gg);
            if (doMainReverb)
                group.processReverbSend (work, group.params.channelStartIndex, group.params.numChannels, mainReverbBuffer,
                                         0, 2, n, reverbOn, false, gg);
        }
    }

    //==== 19. Send pass ====
    const bool hearTest = hearLatencyTest.load();
    if (streamsFit)
        encodingShare->begin_block (n);   // the frame count every source cuts its blocks on
    for (int i = 0; i < peerCount; ++i)
    {
        auto& peer = *remotePeers[(size_t) i];
        if (peer.oursource == nullptr)
            continue;
        const int sendChannels = juce::jmin (peer.sendChannels.load (std::memory_order_relaxed), peerSendBuffer.getNumChannels());
        peerSendBuffer.clear (0, n);
        for (int c = 0; c < sendChannels && c < sendWorkBuffer.getNumChannels() && c < S; ++c)
            peerSendBuffer.copyFrom (c, 0, sendWorkBuffer, c, 0, n);

        // What the patchbay forwards to this peer, from each peer whose audio we received.
        if (i < sendMatrixSize && sendChannels > 0)
            for (int j = 0; j < juce::jmin (peerCount, (int) sendMatrixSize); ++j)
            {
                if (! remoteSendMatrix[j][i].load (std::memory_order_relaxed))
                    continue;
                auto& from = *remotePeers[(size_t) j];
                if (! from.receivedThisBlock)
                    continue;
                // Its work buffer is resized under its lock: a peer being set up forwards nothing.
                const std::shared_lock<std::shared_mutex> fromHold (from.peerLock, std::try_to_lock);
                if (! fromHold.owns_lock())
                    continue;
                const int fromChannels = juce::jmin (from.recvChannels.load (std::memory_order_relaxed), from.workBuffer.getNumChannels());
                for (int d = 0; d < sendChannels; ++d)
                {
                    if (sendChannels >= 2 && fromChannels > 0)
                    {
                        for (int c = 0; c < fromChannels && c < RemotePeer::maxChannelGroups; ++c)
                        {
                            const float p = fromChannels == 2 ? from.forwardStereoPan[c] : from.forwardPan[c];
                            const float q = from.lastForwardPan[c];
                            addRamped (peerSendBuffer, d, from.workBuffer, c, n, sideGain (q, d), sideGain (p, d));
                        }
                    }
                    else if (d < fromChannels)
                    {
                        peerSendBuffer.addFrom (d, 0, from.workBuffer, d, 0, n);
                    }
                }
            }

        if (! streamsFit)
            continue;
        peer.oursource->process (peerSendBuffer.getArrayOfReadPointers(), n, timeTag);

        // The echo and latency sinks are set up under the peer's lock, like its main sink.
        const std::shared_lock<std::shared_mutex> sinksHold (peer.peerLock, std::try_to_lock);
        if (! sinksHold.owns_lock())
            continue;

        // The peer's latency test: what reaches our echo sink goes back through the echo source.
        peerSendBuffer.clear (0, 0, n);
        if (peer.echosink != nullptr && peer.echosink->process (peerSendBuffer.getArrayOfWritePointers(), n, timeTag) > 0
            && peer.echosource != nullptr)
            peer.echosource->process (peerSendBuffer.getArrayOfReadPointers(), n, timeTag);

        // Our latency test toward the peer.
        if (peer.latencyTestActive.load (std::memory_order_relaxed) && peer.latencyMeasurer != nullptr
            && peer.latencysink != nullptr && peer.latencysource != nullptr)
        {
            peerSendBuffer.clear (0, 0, n);
            peer.latencysink->process (peerSendBuffer.getArrayOfWritePointers(), n, timeTag);
            const int backChannel = outs < 2 ? 0 : 1;
            if (hearTest && ! peerSendBuffer.hasBeenCleared() && backChannel < peersMixBuffer.getNumChannels())
                peersMixBuffer.addFrom (backChannel, 0, peerSendBuffer, 0, 0, n);
            peer.latencyMeasurer->processInput (peerSendBuffer.getReadPointer (0), rate, n);
            peer.latencyMeasurer->processOutput (peerSendBuffer.getWritePointer (0), n);
            if (hearTest)
                peersMixBuffer.addFrom (0, 0, peerSendBuffer, 0, 0, n);
            peer.latencysource->process (peerSendBuffer.getArrayOfReadPointers(), n, timeTag);
        }
    }

    //==== 20. Forwarding pans for the next block ====
    for (auto& p : remotePeers)
    {
        const int channels = juce::jmin (p->recvChannels.load (std::memory_order_relaxed), (int) RemotePeer::maxChannelGroups);
        if (channels == 2)
        {
            p->lastForwardPan[0] = p->forwardStereoPan[0];
            p->lastForwardPan[1] = p->forwardStereoPan[1];
        }
        else
        {
            for (int c = 0; c < channels; ++c)
                p->lastForwardPan[c] = p->forwardPan[c];
        }
    }
}

//==============================================================================
// Recording taps (writerLock held by the caller)

void VelorinAudioProcessor::writeRecordingTaps (int n, float inputGain, bool doMainReverb, bool doInputReverb, float dryNow,
                                                bool soloedElsewhere, bool fileLoaded, bool soundboardActive, bool metOn,
                                                int totalOuts)
{
    const float* channels[maxInputGroups];
    const int groups = juce::jlimit (0, maxInputGroups, inputChannelGroupCount.load());

    // 1. Self, one file per row.
    if (selfWriters[0] != nullptr)
    {
        const auto& source = recordSelfPreFx ? selfRecordBuffer : inputWorkBuffer;
        for (int i = 0, o = 0; i < groups; ++i)
        {
            const auto& g = inputChannelGroups[i];
            const bool silent = recordSelfSilenceWhenMuted && (inputGain == 0.0f || g.params.muted);
            if (selfWriters[i] != nullptr)
            {
                const int count = juce::jmin (selfWriterChannels[i], (int) maxInputGroups);
                for (int j = 0; j < count; ++j)
                    channels[j] = (silent || j >= g.params.numChannels || o + j >= source.getNumChannels())
                                      ? silentBuffer.getReadPointer (0)
                                      : source.getReadPointer (o + j);
                selfWriters[i]->write (channels, n);
            }
            o += g.params.numChannels;
        }
    }

    // 2. The mix without oneself, built in peerSendBuffer.
    const float wet = wetLevel.load();
    const int recChannels = juce::jmin (recordingChannels, peerSendBuffer.getNumChannels(), peersMixBuffer.getNumChannels(),
                                        mainReverbBuffer.getNumChannels());
    peerSendBuffer.clear (0, n);
    for (int c = 0; c < recChannels; ++c)
    {
        addRamped (peerSendBuffer, c, peersMixBuffer, c, n, lastWetLevel, wet);
        if (doMainReverb)
            addRamped (peerSendBuffer, c, mainReverbBuffer, c, n, lastWetLevel, wet);
    }
    auto monitorInto = [&] (TeskAudio::ChannelGroup& g, const juce::AudioBuffer<float>& source, float gain) {
        g.processMonitor (source, 0, peerSendBuffer, g.params.monDestStart, juce::jmin (g.params.monDestChannels.load(), totalOuts), n, gain);
    };
    if (fileLoaded)
        monitorInto (filePlaybackChannelGroups[1], filePlaybackBuffer, filePlaybackChannelGroups[1].params.gain * wet);
    // The second group: the first one's monitoring delay line has advanced for this block already.
    if (soundboardActive)
        monitorInto (soundboardChannelProcessor->channelGroups[1], soundboardChannelProcessor->soundboardBuffer,
                     soundboardChannelProcessor->channelGroups[1].params.gain * wet);
    if (metOn && metIsRecorded.load())
        monitorInto (metronomeChannelGroups[1], metronomeBuffer, wet * metronomeChannelGroups[1].params.gain);
    const int bufferChannels = juce::jmin (peerSendBuffer.getNumChannels(), (int) maxInputGroups);
    if (mixMinusWriter != nullptr)
    {
        for (int c = 0; c < bufferChannels; ++c)
            channels[c] = peerSendBuffer.getReadPointer (c);
        mixMinusWriter->write (channels, n);
    }

    // 3. The full mix: oneself on top.
    for (int c = 0; c < recChannels && c < monitorWorkBuffer.getNumChannels(); ++c)
    {
        const bool withReverb = c < 2 && doInputReverb && c < inputReverbBuffer.getNumChannels();
        if (dryLevel.load() > 0.0f)
        {
            addRamped (peerSendBuffer, c, monitorWorkBuffer, c, n, lastDryLevel, dryNow);
            if (withReverb)
                addRamped (peerSendBuffer, c, inputReverbBuffer, c, n, lastDryLevel, dryNow);
        }
        else if (! soloedElsewhere)
        {
            peerSendBuffer.addFrom (c, 0, monitorWorkBuffer, c, 0, n);
            if (withReverb)
                peerSendBuffer.addFrom (c, 0, inputReverbBuffer, c, 0, n);
        }
    }
    if (mixWriter != nullptr)
    {
        for (int c = 0; c < bufferChannels; ++c)
            channels[c] = peerSendBuffer.getReadPointer (c);
        mixWriter->write (channels, n);
    }
}
