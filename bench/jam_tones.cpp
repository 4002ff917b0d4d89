// The JACK client of bench/jam_cpu: plays a tone of its own frequency into each member's input
// ports and measures, in each member's output, how loud every member's tone comes back.
//
//   jam_tones [--client NAME] [--amplitude A] MEMBER_CLIENT...
//
// Member k (counted from 0 in the order given) gets the frequency 330 + 140 k Hz on its output
// port "tone_k", which replaces whatever fed the member's input ports (the dummy driver's
// capture ports); the member's output ports all feed the input port "hear_k", where JACK sums
// them. Every 4800 samples (0.1 s at 48 kHz: each frequency fits a whole number of periods) the
// process callback takes the Goertzel magnitude of every member's frequency in every "hear"
// port.
//
// Commands on standard input, one a line:
//   measure   starts a fresh measurement window
//   report    ends it and prints, for every pair, "LEVEL i j MEAN MIN" (the amplitude of member
//             j's tone in member i's output, mean and smallest over the 0.1 s windows, as a
//             gain in dB against the amplitude sent) and "WINDOWS n"
//   quit      (or the end of standard input, SIGINT, SIGTERM) disconnects and exits 0
// It prints "READY" once every port is connected. Exits 2 for a bad command line, 1 when JACK
// or a member's ports cannot be reached.
//
// Threads: main (commands, connections); JACK's process thread (tones and measurement: no
// allocation, no locks, no waiting). The two share only the atomics of `Meter`.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int maxMembers = 16;
constexpr int windowSamples = 4800;
constexpr double firstFrequency = 330.0;
constexpr double frequencyStep = 140.0;
constexpr double silentGainDb = -200.0;
constexpr double twoPi = 6.283185307179586476925286766559;

std::atomic<bool> stopRequested { false };

extern "C" void onSignal (int) { stopRequested = true; }

double frequencyOf (int member) { return firstFrequency + frequencyStep * member; }

/** What the process thread measures and the main thread reads. The main thread asks for a
    fresh window (`resetRequested`) or for the process thread to hold still (`freezeRequested`,
    answered by `frozen`); while frozen, the sums are the main thread's to read. */
struct Meter
{
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> freezeRequested { true };
    std::atomic<bool> frozen { true };
    std::atomic<int> windows { 0 };
    double sum[maxMembers][maxMembers] {};
    double smallest[maxMembers][maxMembers] {};
};

struct Tones
{
    int members = 0;
    float amplitude = 0.1f;
    double sampleRate = 48000.0;
    jack_port_t* toneOut[maxMembers] {};
    jack_port_t* hearIn[maxMembers] {};

    //==== process thread only ====
    double phase[maxMembers] {};
    double coefficient[maxMembers] {};        // Goertzel: 2 cos (2 pi f / rate)
    double s1[maxMembers][maxMembers] {};     // [hear port][frequency]
    double s2[maxMembers][maxMembers] {};
    int windowFill = 0;

    Meter meter;
};

//==== process thread: no allocation, no locks, no waiting ====
int process (jack_nframes_t frames, void* arg)
{
    auto& t = *static_cast<Tones*> (arg);
    for (int k = 0; k < t.members; ++k)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (t.toneOut[k], frames));
        const double step = twoPi * frequencyOf (k) / t.sampleRate;
        double phase = t.phase[k];
        for (jack_nframes_t n = 0; n < frames; ++n)
        {
            out[n] = t.amplitude * (float) std::sin (phase);
            phase += step;
            if (phase >= twoPi)
                phase -= twoPi;
        }
        t.phase[k] = phase;
    }

    if (t.meter.resetRequested.exchange (false))
    {
        for (int i = 0; i < t.members; ++i)
            for (int j = 0; j < t.members; ++j)
            {
                t.meter.sum[i][j] = 0.0;
                t.meter.smallest[i][j] = 1.0e30;
                t.s1[i][j] = t.s2[i][j] = 0.0;
            }
        t.windowFill = 0;
        t.meter.windows.store (0, std::memory_order_relaxed);
        t.meter.freezeRequested.store (false);
        t.meter.frozen.store (false);
    }
    if (t.meter.freezeRequested.load())
    {
        t.meter.frozen.store (true);
        return 0;
    }

    const float* in[maxMembers];
    for (int i = 0; i < t.members; ++i)
        in[i] = static_cast<const float*> (jack_port_get_buffer (t.hearIn[i], frames));

    for (jack_nframes_t n = 0; n < frames; ++n)
    {
        for (int i = 0; i < t.members; ++i)
        {
            const double x = in[i][n];
            for (int j = 0; j < t.members; ++j)
            {
                const double s = x + t.coefficient[j] * t.s1[i][j] - t.s2[i][j];
                t.s2[i][j] = t.s1[i][j];
                t.s1[i][j] = s;
            }
        }
        if (++t.windowFill == windowSamples)
        {
            for (int i = 0; i < t.members; ++i)
                for (int j = 0; j < t.members; ++j)
                {
                    const double a = t.s1[i][j], b = t.s2[i][j], c = t.coefficient[j];
                    const double power = std::max (0.0, a * a + b * b - c * a * b);
                    const double magnitude = 2.0 * std::sqrt (power) / windowSamples;
                    t.meter.sum[i][j] += magnitude;
                    t.meter.smallest[i][j] = std::min (t.meter.smallest[i][j], magnitude);
                    t.s1[i][j] = t.s2[i][j] = 0.0;
                }
            t.windowFill = 0;
            t.meter.windows.fetch_add (1, std::memory_order_release);
        }
    }
    return 0;
}

//==== main thread ====
double gainDb (double magnitude, float amplitude)
{
    return magnitude > 0.0 ? 20.0 * std::log10 (magnitude / amplitude) : silentGainDb;
}

/** Waits (at most 2 s each) for a fresh window asked for to have begun, then for the process
    thread to stop measuring. */
bool freeze (Tones& t)
{
    for (int i = 0; i < 200 && t.meter.resetRequested.load(); ++i)
        usleep (10000);
    if (t.meter.resetRequested.load())
        return false;
    t.meter.freezeRequested.store (true);
    for (int i = 0; i < 200 && ! t.meter.frozen.load(); ++i)
        usleep (10000);
    return t.meter.frozen.load();
}

void report (Tones& t)
{
    if (! freeze (t))
    {
        std::printf ("ERROR the JACK process callback did not answer within 2 s\n");
        std::fflush (stdout);
        return;
    }
    const int windows = t.meter.windows.load (std::memory_order_acquire);
    std::printf ("WINDOWS %d\n", windows);
    for (int i = 0; i < t.members; ++i)
        for (int j = 0; j < t.members; ++j)
        {
            const double mean = windows > 0 ? t.meter.sum[i][j] / windows : 0.0;
            const double least = windows > 0 ? t.meter.smallest[i][j] : 0.0;
            std::printf ("LEVEL %d %d %.2f %.2f\n", i, j, gainDb (mean, t.amplitude),
                         gainDb (least, t.amplitude));
        }
    std::fflush (stdout);
}

/** Connects `from` to `to`; true when they are connected afterwards. */
bool connect (jack_client_t* client, const char* from, const char* to)
{
    const int rc = jack_connect (client, from, to);
    if (rc != 0 && rc != EEXIST)
    {
        std::fprintf (stderr, "jam_tones: cannot connect %s to %s\n", from, to);
        return false;
    }
    return true;
}

/** Feeds member k's input ports from tone_k alone and its output ports into hear_k. */
bool wireMember (jack_client_t* client, Tones& t, int k, const std::string& member)
{
    const std::string pattern = "^" + member + ":";
    const char** inputs = jack_get_ports (client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    const char** outputs = jack_get_ports (client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    bool ok = inputs != nullptr && outputs != nullptr;
    if (! ok)
        std::fprintf (stderr, "jam_tones: the JACK client \"%s\" has no audio %s ports\n", member.c_str(),
                      inputs == nullptr ? "input" : "output");

    const std::string tone = jack_port_name (t.toneOut[k]);
    const std::string hear = jack_port_name (t.hearIn[k]);
    for (int p = 0; ok && inputs[p] != nullptr; ++p)
    {
        if (jack_port_t* port = jack_port_by_name (client, inputs[p]))
            if (const char** feeders = jack_port_get_all_connections (client, port))
            {
                for (int f = 0; feeders[f] != nullptr; ++f)
                    if (tone != feeders[f])
                        jack_disconnect (client, feeders[f], inputs[p]);
                jack_free (feeders);
            }
        ok = connect (client, tone.c_str(), inputs[p]);
    }
    for (int p = 0; ok && outputs[p] != nullptr; ++p)
        ok = connect (client, outputs[p], hear.c_str());

    if (inputs != nullptr)
        jack_free (inputs);
    if (outputs != nullptr)
        jack_free (outputs);
    return ok;
}

/** Carries out one command line; true for "quit". */
bool handleCommand (Tones& t, const std::string& line)
{
    if (line == "quit")
        return true;
    if (line == "measure")
        t.meter.resetRequested.store (true);
    else if (line == "report")
        report (t);
    else if (! line.empty())
    {
        std::printf ("ERROR unknown command \"%s\"\n", line.c_str());
        std::fflush (stdout);
    }
    return false;
}

int usage (const char* problem)
{
    if (problem != nullptr)
        std::fprintf (stderr, "jam_tones: %s\n", problem);
    std::fprintf (problem != nullptr ? stderr : stdout, "usage: jam_tones [--client NAME] [--amplitude A] MEMBER_CLIENT... (1 to %d members)\n",
                  maxMembers);
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    std::string clientName = "jam_tones";
    float amplitude = 0.1f;
    std::vector<std::string> members;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
        {
            usage (nullptr);
            return 0;
        }
        if (arg == "--client" || arg == "--amplitude")
        {
            if (i + 1 >= argc)
                return usage ((arg + " needs a value").c_str());
            const std::string value = argv[++i];
            if (arg == "--client")
            {
                if (value.empty())
                    return usage ("--client needs a name");
                clientName = value;
            }
            else
            {
                char* end = nullptr;
                amplitude = std::strtof (value.c_str(), &end);
                if (end == value.c_str() || *end != '\0' || ! (amplitude > 0.0f && amplitude <= 1.0f))
                    return usage (("--amplitude wants a number above 0 and at most 1, not \"" + value + "\"").c_str());
            }
        }
        else if (! arg.empty() && arg[0] == '-')
            return usage (("unknown option " + arg).c_str());
        else
            members.push_back (arg);
    }
    if (members.empty() || (int) members.size() > maxMembers)
        return usage ("give between 1 and 16 member clients");

    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
    std::signal (SIGPIPE, SIG_IGN);

    jack_status_t status {};
    jack_client_t* client = jack_client_open (clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "jam_tones: no JACK server answers (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    auto tones = std::make_unique<Tones>();
    Tones& t = *tones;
    t.members = (int) members.size();
    t.amplitude = amplitude;
    t.sampleRate = jack_get_sample_rate (client);
    for (int k = 0; k < t.members; ++k)
    {
        t.coefficient[k] = 2.0 * std::cos (twoPi * frequencyOf (k) / t.sampleRate);
        const std::string tone = "tone_" + std::to_string (k);
        const std::string hear = "hear_" + std::to_string (k);
        t.toneOut[k] = jack_port_register (client, tone.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        t.hearIn[k] = jack_port_register (client, hear.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (t.toneOut[k] == nullptr || t.hearIn[k] == nullptr)
        {
            std::fprintf (stderr, "jam_tones: cannot register the ports of member %d\n", k);
            jack_client_close (client);
            return 1;
        }
    }

    jack_set_process_callback (client, process, &t);
    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "jam_tones: cannot activate the JACK client\n");
        jack_client_close (client);
        return 1;
    }

    bool wired = true;
    for (int k = 0; k < t.members && wired; ++k)
        wired = wireMember (client, t, k, members[(size_t) k]);
    if (! wired)
    {
        jack_deactivate (client);
        jack_client_close (client);
        return 1;
    }
    for (int k = 0; k < t.members; ++k)
        std::printf ("MEMBER %d %s %.0f Hz\n", k, members[(size_t) k].c_str(), frequencyOf (k));
    std::printf ("READY\n");
    std::fflush (stdout);

    // Standard input is read unbuffered so that poll() sees every line that is waiting.
    std::string pending;
    bool quit = false;
    while (! stopRequested && ! quit)
    {
        pollfd input { STDIN_FILENO, POLLIN, 0 };
        const int ready = poll (&input, 1, 200);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char chunk[256];
        const ssize_t got = read (STDIN_FILENO, chunk, sizeof (chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append (chunk, (size_t) got);
        for (auto end = pending.find ('\n'); end != std::string::npos && ! quit; end = pending.find ('\n'))
        {
            const std::string line = pending.substr (0, end);
            pending.erase (0, end + 1);
            quit = handleCommand (t, line);
        }
    }

    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
