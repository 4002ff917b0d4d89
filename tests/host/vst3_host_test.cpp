// A small VST3 host that loads the built "Quorvane Instrument" bundle the way a DAW does, through
// JUCE's VST3 hosting code, and checks what a host relies on:
//   - the bundle's factory lists exactly one plug-in, with the right name, manufacturer and
//     category;
//   - an instance prepares at 48 kHz / 128 samples and processes a few hundred blocks of a sine
//     (on a thread of its own, as a host's audio thread would) with finite output, and the
//     host hears its input on each main output at the level the default state gives;
//   - its saved state, restored into a second instance, saves back to the very same bytes;
//   - its editor opens in a window on the X server, the plug-in's view gets embedded in it, the
//     plug-in holds no listening TCP socket meanwhile (no built-in connection server), and it
//     closes again.
//
// Usage: vst3_host_test <path to the .vst3 bundle>
// Prints every check that fails and exits 1 if any did. A watchdog ends the run (exit 3) if any
// stage takes longer than its time limit, so a plug-in that hangs cannot hang the test.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tcp_probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int blocksToProcess = 400;
constexpr double toneHz = 440.0;
constexpr double toneAmplitude = 0.5;
// The level is measured over the last 300 blocks (38400 samples, 352 whole periods of the
// tone), long after the fade-in of the first block.
constexpr int firstMeasuredBlock = 100;

int failures = 0;

void fail (const juce::String& what)
{
    ++failures;
    std::fprintf (stderr, "FAILED: %s\n", what.toRawUTF8());
}

void note (const juce::String& what)
{
    std::printf ("%s\n", what.toRawUTF8());
    std::fflush (stdout);
}

// Ends the process if a stage outlives its time limit: loading, processing, and the editor all
// run code of the plug-in's that could block forever.
class Watchdog
{
public:
    Watchdog() : thread ([this] { run(); }) {}

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        changed.notify_all();
        thread.join();
    }

    void stage (const char* name, std::chrono::seconds limit)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            stageName = name;
            deadline = std::chrono::steady_clock::now() + limit;
        }
        changed.notify_all();
        note (juce::String ("-- ") + name);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);

        while (! finished)
        {
            if (changed.wait_until (lock, deadline) == std::cv_status::timeout
                && ! finished && std::chrono::steady_clock::now() >= deadline)
            {
                std::fprintf (stderr, "FAILED: timed out: %s\n", stageName);
                std::fflush (stderr);
                std::_Exit (3);
            }
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    const char* stageName = "start";
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    std::thread thread;
};

// Runs the message loop in short slices until the condition holds or the time is up; returns
// whether it held.
template <typename Condition>
bool dispatchUntil (Condition&& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    return true;
}

void dispatchFor (int ms)
{
    dispatchUntil ([] { return false; }, ms);
}

juce::String describe (const juce::PluginDescription& d)
{
    return "name \"" + d.name + "\", manufacturer \"" + d.manufacturerName + "\", category \"" + d.category
         + "\", format " + d.pluginFormatName + ", version " + d.version + ", instrument "
         + (d.isInstrument ? "yes" : "no") + ", inputs " + juce::String (d.numInputChannels) + ", outputs "
         + juce::String (d.numOutputChannels) + ", file " + d.fileOrIdentifier;
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::VST3PluginFormat& format,
                                                        const juce::PluginDescription& description)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        fail ("could not instantiate the plug-in: " + error);

    return instance;
}

// What the host hears on each of the first two (main) outputs for the sine on every input, in
// the plug-in's default state, worked out from the engine's defaults rather than asked of it:
// the first input row takes the stereo main input as one two-channel group, pans 1 and 2 hard
// left and hard right. At a pan of -1 the pan law gives the left side u + (1 - u) x 1 = 1 and
// the right side 1 x (1 + (-1)) = 0, whatever its centre gain u, so each input reaches only its
// own output. The row's gain and monitor level are 1, its effects are off (the limiter is on in
// the application only), the plug-in's dry level and output level are 1, the metronome, the
// reverbs and the file player are off, and there are no peers. The MIDI note plays nothing. So
// each main output is its input at unity: the tone at amplitude 0.5 and nothing else.
constexpr double expectedMainOutputAmplitude = toneAmplitude;

// The amplitude of the tone in a signal whose sample i was taken at the tone's phase
// 2 pi f (start + i) / rate: its projection on the tone's sine and cosine over whole periods.
double amplitudeOfTone (const std::vector<float>& x, long start)
{
    double s = 0.0, c = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * toneHz * (double) (start + (long) i) / sampleRate;
        s += x[i] * std::sin (phase);
        c += x[i] * std::cos (phase);
    }
    return 2.0 * std::sqrt (s * s + c * c) / (double) x.size();
}

double rmsOf (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * (double) v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

double toDb (double v) { return 20.0 * std::log10 (std::max (v, 1.0e-9)); }

// The tone's level and the whole signal's RMS on each main output against the expected
// amplitude, within 0.1 dB: a plug-in that is silent, plays something else, or passes its input
// at another gain fails.
void checkOutputLevels (const std::vector<std::vector<float>>& measured, long start)
{
    const int mainOutputs = juce::jmin (2, (int) measured.size());
    if (mainOutputs < 2)
        fail ("the plug-in has " + juce::String (mainOutputs) + " output channels; the main output is stereo");

    for (int ch = 0; ch < mainOutputs; ++ch)
    {
        const double tone = amplitudeOfTone (measured[(size_t) ch], start);
        const double rms = rmsOf (measured[(size_t) ch]);
        const double expectedRms = expectedMainOutputAmplitude / std::sqrt (2.0);
        const auto what = "output " + juce::String (ch + 1) + ": the 440 Hz tone at " + juce::String (toDb (tone), 2)
                        + " dB, RMS " + juce::String (toDb (rms), 2) + " dB; expected the input's tone at "
                        + juce::String (toDb (expectedMainOutputAmplitude), 2) + " dB, RMS "
                        + juce::String (toDb (expectedRms), 2) + " dB";

        if (std::abs (toDb (tone) - toDb (expectedMainOutputAmplitude)) > 0.1
            || std::abs (toDb (rms) - toDb (expectedRms)) > 0.1)
            fail (what);
        else
            note (what);
    }
}

// Feeds a 440 Hz sine to every input channel, and a held note on MIDI, block after block on a
// thread of its own while the message thread keeps dispatching; checks every output sample
// is finite and the level of the main outputs.
void processAudio (juce::AudioPluginInstance& plugin)
{
    plugin.setPlayConfigDetails (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(),
                                 sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);

    const int inputs = plugin.getTotalNumInputChannels();
    const int outputs = plugin.getTotalNumOutputChannels();
    note ("prepared: " + juce::String (inputs) + " input and " + juce::String (outputs)
          + " output channels, latency " + juce::String (plugin.getLatencySamples()) + " samples");

    if (outputs <= 0)
        fail ("the prepared plug-in has no output channels");

    std::atomic<bool> done { false };
    int nonFiniteBlocks = 0;
    int firstNonFiniteBlock = -1;
    float peak = 0.0f;
    std::vector<std::vector<float>> measured ((size_t) juce::jmax (0, outputs));
    for (auto& samples : measured)
        samples.reserve ((size_t) ((blocksToProcess - firstMeasuredBlock) * blockSize));

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (juce::jmax (1, inputs, outputs), blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const double increment = juce::MathConstants<double>::twoPi * toneHz / sampleRate;

        for (int block = 0; block < blocksToProcess; ++block)
        {
            buffer.clear();

            for (int i = 0; i < blockSize; ++i)
            {
                const auto value = (float) (toneAmplitude * std::sin (phase));
                phase = std::fmod (phase + increment, juce::MathConstants<double>::twoPi);

                for (int ch = 0; ch < inputs; ++ch)
                    buffer.setSample (ch, i, value);
            }

            midi.clear();
            if (block == 10)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            if (block == blocksToProcess - 10)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            plugin.processBlock (buffer, midi);

            bool finite = true;
            for (int ch = 0; ch < outputs; ++ch)
            {
                const float* samples = buffer.getReadPointer (ch);
                for (int i = 0; i < blockSize; ++i)
                {
                    if (! std::isfinite (samples[i]))
                        finite = false;
                    else
                        peak = juce::jmax (peak, std::abs (samples[i]));
                }
            }

            if (! finite && nonFiniteBlocks++ == 0)
                firstNonFiniteBlock = block;

            if (block >= firstMeasuredBlock)
                for (int ch = 0; ch < outputs; ++ch)
                    measured[(size_t) ch].insert (measured[(size_t) ch].end(), buffer.getReadPointer (ch),
                                                  buffer.getReadPointer (ch) + blockSize);
        }

        done = true;
    });

    dispatchUntil ([&] { return done.load(); }, 12000);
    audioThread.join();

    plugin.releaseResources();

    if (nonFiniteBlocks > 0)
        fail (juce::String (nonFiniteBlocks) + " of " + juce::String (blocksToProcess)
              + " blocks had non-finite output samples, the first was block " + juce::String (firstNonFiniteBlock));
    else
        note ("processed " + juce::String (blocksToProcess) + " blocks, all output finite, peak "
              + juce::String (peak, 4));

    checkOutputLevels (measured, (long) firstMeasuredBlock * blockSize);
}

juce::String hexAround (const juce::MemoryBlock& block, size_t offset)
{
    const auto start = offset > 16 ? offset - 16 : 0;
    const auto end = juce::jmin (block.getSize(), offset + 48);
    return juce::String::toHexString (static_cast<const char*> (block.getData()) + start, (int) (end - start));
}

// A hosted VST3's state, as JUCE keeps it, is XML holding the stream of each of its interfaces
// (the component's, the edit controller's) in base64. Each stream that reads as a ValueTree, or as JUCE's binary
// XML, is shown as XML; anything else as hex.
juce::StringArray readableState (const juce::MemoryBlock& hostState)
{
    juce::StringArray lines;
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr)
    {
        lines.add (juce::String::toHexString (hostState.getData(), (int) hostState.getSize()));
        return lines;
    }

    for (auto* element : xml->getChildIterator())
    {
        lines.add ("[" + element->getTagName() + "]");
        juce::MemoryBlock stream;

        if (! stream.fromBase64Encoding (element->getAllSubText().trim()))
        {
            lines.add (element->getAllSubText());
            continue;
        }

        juce::String text;
        const auto tree = juce::ValueTree::readFromData (stream.getData(), stream.getSize());

        if (tree.isValid())
            text = tree.toXmlString();
        else if (auto inner = juce::AudioProcessor::getXmlFromBinary (stream.getData(), (int) stream.getSize()))
            text = inner->toString();
        else
            text = juce::String::toHexString (stream.getData(), (int) stream.getSize());

        lines.addLines (text);
    }

    return lines;
}

// Shows where two saved states differ, in readable form, line by line.
void showDifferences (const juce::MemoryBlock& saved, const juce::MemoryBlock& savedAgain)
{
    const auto before = readableState (saved);
    const auto after = readableState (savedAgain);
    int shown = 0;

    for (int i = 0; i < juce::jmax (before.size(), after.size()) && shown < 40; ++i)
    {
        if (before[i] != after[i])
        {
            std::fprintf (stderr, "  line %d before: %s\n  line %d after:  %s\n", i + 1, before[i].trim().toRawUTF8(),
                          i + 1, after[i].trim().toRawUTF8());
            ++shown;
        }
    }
}

void checkStateRoundTrip (juce::AudioPluginInstance& first, juce::AudioPluginInstance& second)
{
    // A host saves a project from a steady state, not in the instant after the plug-in was
    // prepared: the plug-in may change its own state for a short while then (it mutes receiving
    // for a moment after a change of rate or block size). Save until two saves made 500 ms
    // after one another agree, for at most 5 s; a state that keeps changing on its own is a fault too.
    juce::MemoryBlock saved;
    first.getStateInformation (saved);

    if (saved.isEmpty())
    {
        fail ("the plug-in saved an empty state");
        return;
    }

    for (int attempt = 0;; ++attempt)
    {
        dispatchFor (500);
        juce::MemoryBlock savedLater;
        first.getStateInformation (savedLater);

        if (savedLater == saved)
            break;

        if (attempt == 9)
        {
            fail ("the plug-in's saved state kept changing for 5 s without anything done to it");
            showDifferences (saved, savedLater);
            return;
        }

        saved = savedLater;
    }

    second.setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock savedAgain;
    second.getStateInformation (savedAgain);

    if (saved == savedAgain)
    {
        note ("state of " + juce::String ((juce::int64) saved.getSize())
              + " bytes saved, restored into a second instance and saved again: identical");
        return;
    }

    size_t firstDifference = 0;
    const auto common = juce::jmin (saved.getSize(), savedAgain.getSize());
    while (firstDifference < common && saved[firstDifference] == savedAgain[firstDifference])
        ++firstDifference;

    fail ("the state saved after restoring differs from the state restored: "
          + juce::String ((juce::int64) saved.getSize()) + " bytes before, "
          + juce::String ((juce::int64) savedAgain.getSize()) + " after, first difference at byte "
          + juce::String ((juce::int64) firstDifference) + "\n  before: " + hexAround (saved, firstDifference)
          + "\n  after:  " + hexAround (savedAgain, firstDifference));

    showDifferences (saved, savedAgain);
}

// All X windows below the given one.
void collectDescendantWindows (::Display* display, ::Window window, std::vector<::Window>& found)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int numChildren = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
        return;

    for (unsigned int i = 0; i < numChildren; ++i)
    {
        found.push_back (children[i]);
        collectDescendantWindows (display, children[i], found);
    }

    if (children != nullptr)
        XFree (children);
}

// The X server gives each client connection a range of resource ids (a base under a mask);
// the X-Resource extension lists them, which tells who created a window. The host's window and
// the embedding window in it are this program's; the plug-in's copy of JUCE has a connection
// of its own, so its view window has another owner.
struct XClientRanges
{
    explicit XClientRanges (::Display* display)
    {
        int eventBase = 0, errorBase = 0;
        if (! XResQueryExtension (display, &eventBase, &errorBase))
            return;

        int count = 0;
        XResClient* clients = nullptr;
        if (XResQueryClients (display, &count, &clients) != 0 && clients != nullptr)
        {
            ranges.assign (clients, clients + count);
            XFree (clients);
        }
    }

    // The base of the client that created the resource, or 0 if none matches.
    XID ownerOf (XID resource) const
    {
        for (const auto& range : ranges)
            if ((resource & ~range.resource_mask) == range.resource_base)
                return range.resource_base;
        return 0;
    }

    std::vector<XResClient> ranges;
};

void openAndCloseEditor (juce::AudioPluginInstance& plugin)
{
    if (! plugin.hasEditor())
    {
        fail ("the plug-in says it has no editor");
        return;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
    {
        fail ("createEditorIfNeeded returned no editor");
        return;
    }

    note ("editor created, size " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));

    if (editor->getWidth() <= 0 || editor->getHeight() <= 0)
        fail ("the editor has an empty size: " + editor->getBounds().toString());
    // A fresh home folder: the plug-in's main window opens at its first size.
    else if (editor->getWidth() != 800 || editor->getHeight() != 600)
        fail ("the editor opens at " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight())
              + ", not 800 x 600");

    auto window = std::make_unique<juce::DocumentWindow> ("Quorvane host test", juce::Colours::black,
                                                          juce::DocumentWindow::closeButton);
    window->setUsingNativeTitleBar (true);
    window->setContentNonOwned (editor.get(), true);
    window->setTopLeftPosition (40, 40);
    window->setVisible (true);

    if (! dispatchUntil ([&] { return editor->isShowing() && window->getPeer() != nullptr; }, 5000))
        fail ("the editor's window did not show");

    if (auto* peer = window->getPeer())
    {
        // A connection of our own to the same server, to look at the window tree as the server
        // sees it rather than as either copy of JUCE believes it to be.
        if (auto* display = XOpenDisplay (nullptr))
        {
            const auto hostWindow = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
            int windows = 0, foreign = 0;
            bool queried = false;

            const bool embedded = dispatchUntil ([&]
            {
                const XClientRanges clients (display);
                queried = ! clients.ranges.empty();
                std::vector<::Window> below;
                collectDescendantWindows (display, hostWindow, below);
                windows = (int) below.size();
                foreign = 0;

                for (auto w : below)
                    if (clients.ownerOf (w) != clients.ownerOf (hostWindow))
                        ++foreign;

                return foreign > 0;
            }, 5000);

            if (! queried)
                fail ("the X server does not list its clients (X-Resource extension): cannot tell the plug-in's windows");
            else if (embedded)
                note ("editor shown, the plug-in's view is embedded in it: " + juce::String (windows)
                      + " windows below the host window, " + juce::String (foreign) + " of another X client");
            else
                fail ("no window of the plug-in's was embedded in the editor window: " + juce::String (windows)
                      + " windows below the host window, all this program's");

            XCloseDisplay (display);
        }
        else
        {
            fail ("could not open a second connection to the X server");
        }
    }

    // Let the plug-in paint and handle its first events before closing.
    dispatchFor (500);

    // The plug-in's main window starts no connection server: only the application's does.
    if (const int listening = tcp_probe::listeningSocketsOfThisProcess(); listening > 0)
        fail ("the plug-in with its editor open holds " + juce::String (listening) + " listening TCP socket(s)");
    else
        note ("no listening TCP socket with the editor open");

    window->clearContentComponent();
    editor.reset();
    window.reset();
    dispatchFor (200);

    if (plugin.getActiveEditor() != nullptr)
        fail ("the plug-in still has an active editor after it was closed");
    else
        note ("editor closed");
}

// X errors are reported and otherwise ignored, as JUCE's own applications do: Xlib's default
// handler would end the process on the first one. On a bare X server with no window manager
// JUCE makes many of the same kind (it reads window-manager properties, such as WM_STATE, whose
// atoms do not exist there), so each kind is printed once and counted. Both copies of JUCE
// (this program's and the plug-in's) land here, from any thread.
std::mutex xErrorMutex;
std::map<std::pair<int, int>, int> xErrorCounts;

int reportXError (::Display* display, XErrorEvent* event)
{
    std::lock_guard<std::mutex> lock (xErrorMutex);
    const auto kind = std::make_pair ((int) event->error_code, (int) event->request_code);

    if (xErrorCounts[kind]++ == 0)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        std::fprintf (stderr, "X error (ignored, each kind shown once): %s, request %d.%d, resource 0x%lx\n", text,
                      (int) event->request_code, (int) event->minor_code, (unsigned long) event->resourceid);
    }

    return 0;
}

void summariseXErrors()
{
    std::lock_guard<std::mutex> lock (xErrorMutex);

    for (const auto& [kind, count] : xErrorCounts)
        std::printf ("X errors of code %d on request %d: %d\n", kind.first, kind.second, count);
}

int runChecks (const juce::String& bundlePath, Watchdog& watchdog)
{
    const juce::File bundle (bundlePath);

    if (! bundle.isDirectory())
    {
        fail ("no VST3 bundle at " + bundlePath);
        return 1;
    }

    juce::VST3PluginFormat format;

    watchdog.stage ("scanning the bundle", std::chrono::seconds (10));
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    for (auto* d : found)
        note ("found: " + describe (*d));

    if (found.size() != 1)
    {
        fail ("expected exactly one plug-in in the bundle, found " + juce::String (found.size()));
        if (found.isEmpty())
            return 1;
    }

    const auto description = *found.getFirst();

    if (description.name != "Quorvane Instrument")
        fail ("plug-in name is \"" + description.name + "\", expected \"Quorvane Instrument\"");
    if (description.manufacturerName != "Holtmere")
        fail ("manufacturer is \"" + description.manufacturerName + "\", expected \"Holtmere\"");
    if (! description.category.contains ("Instrument"))
        fail ("category \"" + description.category + "\" does not contain \"Instrument\"");
    // JUCE reports the VST3 sub-categories ("Instrument|Network") as the category.
    if (! description.category.contains ("Network"))
        fail ("category \"" + description.category + "\" does not contain \"Network\"");
    if (! description.isInstrument)
        fail ("the plug-in is not reported as an instrument");

    watchdog.stage ("creating the first instance", std::chrono::seconds (10));
    auto first = instantiate (format, description);
    if (first == nullptr)
        return 1;

    watchdog.stage ("processing audio", std::chrono::seconds (15));
    processAudio (*first);

    watchdog.stage ("creating the second instance and restoring the state", std::chrono::seconds (10));
    if (auto second = instantiate (format, description))
    {
        checkStateRoundTrip (*first, *second);
        watchdog.stage ("deleting the second instance", std::chrono::seconds (10));
        second.reset();
    }

    watchdog.stage ("opening and closing the editor", std::chrono::seconds (20));
    openAndCloseEditor (*first);

    watchdog.stage ("deleting the first instance", std::chrono::seconds (10));
    first.reset();
    dispatchFor (100);

    return failures == 0 ? 0 : 1;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <path to the .vst3 bundle>\n", argv[0]);
        return 2;
    }

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "FAILED: DISPLAY is not set; the editor needs an X server (run me through with-xvfb.sh)\n");
        return 2;
    }

    // Both this program's copy of JUCE and the plug-in's talk to the X server from more than one
    // thread (message thread, the plug-in's own); a JUCE application would enable this itself.
    XInitThreads();
    XSetErrorHandler (reportXError);

    Watchdog watchdog;
    watchdog.stage ("starting JUCE", std::chrono::seconds (10));

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = runChecks (juce::String::fromUTF8 (argv[1]), watchdog);
        watchdog.stage ("shutting down JUCE", std::chrono::seconds (10));
    }

    summariseXErrors();

    if (result == 0)
        note ("all host checks passed");
    else
        std::fprintf (stderr, "%d host check(s) failed\n", failures);

    return result;
}
