// The "opus" codec: format validation, settings blobs, creation errors, the decoder's refusal
// of formats no source sends, size guards, and audio through encoder and decoder.

#include "codec_test_support.h"

#include <opus/opus_multistream.h>

#include <cmath>
#include <cstring>

using namespace codec_test;

namespace {

// Tests go through the ovo::encoder and ovo::decoder wrappers where they can, and call the slots
// of this table directly for cases such as a null state.
const ovo_codec_class& opus = ovo_opus_codec_class;

// Reads back what the codec state recorded, which can differ from what the caller asked for. It is
// used for decoders as well, so the encoder_getformat slot has to accept a decoder state too.
ovo_format_opus applied (const ovo::codec_instance& i)
{
    ovo_format_storage s {};
    EXPECT_EQ (i.table().encoder_getformat (i.state(), &s), int32_t (sizeof (ovo_format_opus)));
    ovo_format_opus f;
    std::memcpy (&f, &s, sizeof f);
    return f;
}

/** The mapping every stream uses: channel i is mono stream i. */
struct mono_mapping
{
    // libopus reads 255 as a silent channel. With no coupled streams, index i selects mono stream
    // i.
    explicit mono_mapping (int n) { for (int i = 0; i < 256; ++i) map[i] = i < n ? (unsigned char) i : 255; }
    unsigned char map[256];
};

/** A libopus multistream encoder made directly, with the codec's settings. */
struct direct_encoder
{
    // As many streams as channels and 0 coupled ones, so each channel is coded by itself. The
    // results of the ctl calls are not checked: a setting that libopus refuses leaves its default
    // in place, which the complexity test relies on.
    explicit direct_encoder (const ovo_format_opus& f)
    {
        const mono_mapping m (f.header.nchannels);
        int error = 0;
        enc = opus_multistream_encoder_create (f.header.samplerate, f.header.nchannels, f.header.nchannels, 0, m.map,
                                               f.application_type, &error);
        EXPECT_EQ (error, OPUS_OK);
        opus_multistream_encoder_ctl (enc, OPUS_SET_COMPLEXITY (f.complexity));
        opus_multistream_encoder_ctl (enc, OPUS_SET_BITRATE (f.bitrate));
        opus_multistream_encoder_ctl (enc, OPUS_SET_SIGNAL (f.signal_type));
    }
    // The struct owns the raw encoder pointer, so an instance must not be copied: two destructors
    // would destroy the same encoder.
    ~direct_encoder() { opus_multistream_encoder_destroy (enc); }
    int lookahead() const
    {
        opus_int32 v = 0;
        opus_multistream_encoder_ctl (enc, OPUS_GET_LOOKAHEAD (&v));
        return v;
    }
    OpusMSEncoder* enc = nullptr;
};

/** Stereo test signal: 440 Hz on the left, 1 kHz on the right, half scale. */
std::vector<float> two_tones (int frames, int rate = 48000)
{
    // Samples are interleaved, left at 2 * t and right at 2 * t + 1, so the vector holds two
    // values per frame.
    std::vector<float> x (size_t (frames) * 2);
    const double pi = 3.14159265358979323846;
    for (int t = 0; t < frames; ++t)
    {
        x[2 * t] = float (0.5 * std::sin (2 * pi * 440.0 * t / rate));
        x[2 * t + 1] = float (0.5 * std::sin (2 * pi * 1000.0 * t / rate));
    }
    return x;
}

// f is taken by value because set_format() writes its corrections back into the record, and the
// caller's copy should stay as it was. Passing the header passes the settings too: the codec finds
// them in the opus record that begins with this header.
std::unique_ptr<ovo::encoder> opus_encoder (ovo_format_opus f)
{
    auto enc = make_encoder (opus);
    EXPECT_TRUE (enc->set_format (f.header));
    return enc;
}

// The blob holds bitrate, complexity, signal type and application, in that order. read_format() on
// a decoder refuses a head it would have to correct, so callers must pass a libopus rate and a
// block of at most 60 ms.
std::unique_ptr<ovo::decoder> opus_decoder (int32_t nchannels, int32_t rate, int32_t blocksize)
{
    auto dec = make_decoder (opus);
    const bytes blob = be32 ({ 64000, 10, 3002, 2051 });
    const ovo_format head { "opus", nchannels, rate, blocksize };
    EXPECT_EQ (dec->read_format (head, chars (blob), 16), 16);
    return dec;
}

} // namespace

TEST (OpusCodec, SampleRateSnapsSilentlyToALibopusRate)
{
    // A rate that libopus does not support becomes 48000, not the nearest supported one: 11025
    // goes to 48000 although 12000 is closer.
    const struct { int32_t in, out; } rows[] = {
        { 44100, 48000 }, { 12000, 12000 }, { 8000, 8000 }, { 16000, 16000 }, { 24000, 24000 },
        { 48000, 48000 }, { 96000, 48000 }, { 0, 48000 }, { -8000, 48000 }, { 11025, 48000 },
    };
    for (const auto& r : rows)
    {
        for (auto slot : { opus.encoder_setformat, opus.decoder_setformat })
        {
            // The slot decides which kind of state is created, and the same comparison picks the
            // matching free function at the end of the pass.
            void* state = slot == opus.encoder_setformat ? opus.encoder_new() : opus.decoder_new();
            auto f = opus_format (2, r.in, 960);
            EXPECT_EQ (stderr_of ([&] { EXPECT_EQ (slot (state, &f.header), 1) << r.in; }), "") << r.in;
            EXPECT_EQ (f.header.samplerate, r.out) << r.in;
            (slot == opus.encoder_setformat ? opus.encoder_free : opus.decoder_free) (state);
        }
    }
}

TEST (OpusCodec, BlockSizeSnapsToAnOpusFrameDuration)
{
    // The request is rounded down to a duration, with 2.5 ms as the floor: 1000 gives 960 and 100
    // gives 120. The longest duration is chosen only for requests above it, so at 48000 Hz 2880
    // gives 1920 while 2881 gives 2880. The rate is corrected first: 128 at 44100 Hz gives 120,
    // which is 2.5 ms at 48000.
    const struct { int32_t rate, in, out; } rows[] = {
        { 48000, 100, 120 }, { 48000, 250, 240 }, { 48000, 1000, 960 }, { 48000, 2880, 1920 },
        { 48000, 2881, 2880 }, { 48000, 5000, 2880 }, { 48000, 0, 120 }, { 48000, -5, 120 },
        { 48000, 1919, 960 }, { 48000, 1920, 1920 }, { 48000, 480, 480 }, { 48000, INT32_MAX, 2880 },
        { 8000, 1, 20 }, { 8000, 39, 20 }, { 8000, 40, 40 }, { 8000, 480, 320 }, { 8000, 481, 480 },
        { 12000, 60, 60 }, { 12000, 700, 480 }, { 44100, 128, 120 },
    };
    for (const auto& r : rows)
    {
        auto enc = make_encoder (opus);
        auto f = opus_format (1, r.rate, r.in);
        EXPECT_TRUE (enc->set_format (f.header));
        EXPECT_EQ (f.header.blocksize, r.out) << r.rate << " Hz, " << r.in;
        EXPECT_EQ (enc->blocksize(), r.out) << r.rate << " Hz, " << r.in;
    }
    // At 8000 Hz every request lands on one of the six durations from 2.5 to 60 ms.
    auto enc = make_encoder (opus);
    // At this low rate the blocks are small, so about a thousand requests cover each step,
    // including the one from 480 to 481, as well as negative values.
    for (int32_t b = -10; b < 1000; ++b)
    {
        auto f = opus_format (1, 8000, b);
        ASSERT_TRUE (enc->set_format (f.header));
        const int32_t got = f.header.blocksize;
        EXPECT_TRUE (got == 20 || got == 40 || got == 80 || got == 160 || got == 320 || got == 480) << b << " -> " << got;
    }
}

TEST (OpusCodec, SetFormatAppliesTheSettingsAndReportsThemBack)
{
    auto enc = make_encoder (opus);
    // Complexity 42 lies outside the range 0 to 10 of libopus, and application 0 stands for no
    // choice. Both are corrected in the caller's record as well as in the state.
    auto f = opus_format (2, 48000, 960, 96000, 42, 3001, 0);
    ASSERT_TRUE (enc->set_format (f.header));
    {
        // libopus refuses complexity 42 and keeps its default, which is read back.
        direct_encoder direct (opus_format (2, 48000, 960, 96000, 42, 3001, 2049));
        // -1 is no valid complexity, so a query that failed to write its result could not pass for
        // a default.
        opus_int32 complexity = -1;
        opus_multistream_encoder_ctl (direct.enc, OPUS_GET_COMPLEXITY (&complexity));
        EXPECT_EQ (f.complexity, complexity);
        EXPECT_NE (f.complexity, 42);
    }
    EXPECT_EQ (f.signal_type, 3001);
    EXPECT_EQ (f.application_type, 2049) << "0 means audio";
    const ovo_format_opus s = applied (*enc);
    // For two C strings EXPECT_EQ compares addresses, so the recorded name must be the table's own
    // string and not a pointer the caller may free later.
    EXPECT_EQ (s.header.codec, opus.name);
    EXPECT_EQ (s.bitrate, 96000);
    EXPECT_EQ (s.complexity, f.complexity);
    EXPECT_EQ (s.application_type, 2049);

    // The name comparison is case-sensitive and copes with null. It comes before any correction,
    // which is why the rate of 44100 must survive the refused call.
    for (const char* other : { "pcm", "OPUS", "", (const char*) nullptr })
    {
        auto g = opus_format (2, 44100, 1000);
        g.header.codec = other;
        auto dec = make_decoder (opus);
        EXPECT_FALSE (enc->set_format (g.header));
        EXPECT_FALSE (dec->set_format (g.header));
        EXPECT_EQ (g.header.samplerate, 44100) << "not validated";
    }
}

TEST (OpusCodec, SettingsBlobHasTwelveOrSixteenBytes)
{
    // The result is the number of bytes consumed. The fourth value is read only when all 16 bytes
    // are there; with 12 to 15 the application falls back to audio (2049), and whatever follows
    // byte 16 is left alone.
    const struct { const char* name; bytes blob; int32_t used; int32_t application; } rows[] = {
        { "12 bytes: audio", be32 ({ 64000, 5, 3002 }), 12, 2049 },
        { "16 bytes: voice", be32 ({ 64000, 5, 3002, 2048 }), 16, 2048 },
        { "16 bytes: low delay", be32 ({ 64000, 5, 3002, 2051 }), 16, 2051 },
        { "20 bytes: first 16 used", be32 ({ 64000, 5, 3002, 2051, 77 }), 16, 2051 },
        { "15 bytes: as 12", [] { auto b = be32 ({ 64000, 5, 3002, 2048 }); b.pop_back(); return b; }(), 12, 2049 },
    };
    const std::vector<float> x = two_tones (960);
    for (const auto& r : rows)
    {
        auto enc = make_encoder (opus);
        auto dec = make_decoder (opus);
        ovo_format head { "opus", 2, 44100, 1000 };
        // The decoder gets a head that is already valid, because its read_format() would refuse
        // the 44100 Hz that the encoder's corrects.
        const ovo_format dec_head { "opus", 2, 48000, 960 };
        EXPECT_EQ (enc->read_format (head, chars (r.blob), int32_t (r.blob.size())), r.used) << r.name;
        EXPECT_EQ (dec->read_format (dec_head, chars (r.blob), int32_t (r.blob.size())), r.used) << r.name;
        EXPECT_EQ (head.samplerate, 48000) << r.name << ": the corrected head comes back";
        EXPECT_EQ (head.blocksize, 960) << r.name;
        EXPECT_EQ (head.codec, opus.name) << r.name;
        const ovo_format_opus f = applied (*enc);
        EXPECT_EQ (f.bitrate, 64000) << r.name;
        EXPECT_EQ (f.complexity, 5) << r.name;
        EXPECT_EQ (f.signal_type, 3002) << r.name;
        EXPECT_EQ (f.application_type, r.application) << r.name;
        EXPECT_EQ (applied (*dec).application_type, r.application) << r.name;

        // The libopus encoder really runs in that application: same bytes as a direct one.
        direct_encoder direct (f);
        // An opus encoder carries state from one block to the next, so three equal packets in a
        // row also show that both encoders evolve alike. Both get the same room of 1500 bytes,
        // since the limit can influence the packet.
        for (int block = 0; block < 3; ++block)
        {
            unsigned char want[1500];
            char got[1500];
            const int nwant = opus_multistream_encode_float (direct.enc, x.data(), 960, want, sizeof want);
            // encode() counts samples over all channels, 960 * 2 = 1920, whereas libopus counts
            // them per channel.
            const int ngot = enc->encode (x.data(), 1920, got, sizeof got);
            ASSERT_GT (ngot, 0) << r.name;
            ASSERT_EQ (ngot, nwant) << r.name;
            EXPECT_EQ (std::memcmp (got, want, size_t (ngot)), 0) << r.name;
        }
    }
}

TEST (OpusCodec, ReadFormatRefusesOtherCodecsAndShortBlobs)
{
    const bytes blob = be32 ({ 64000, 10, 3002, 2049 });
    // A row has a single defect, so the logged text tells which of the two checks refused it.
    const struct { const char* name; ovo_format head; int32_t size; const char* log; } rows[] = {
        { "pcm head", { "pcm", 2, 48000, 960 }, 16, "opus: wrong format!\n" },
        { "no codec", { nullptr, 2, 48000, 960 }, 16, "opus: wrong format!\n" },
        { "11 bytes", { "opus", 2, 48000, 960 }, 11, "Opus: couldn't read format - too little data!\n" },
        { "0 bytes", { "opus", 2, 48000, 960 }, 0, "Opus: couldn't read format - too little data!\n" },
    };
    for (const auto& r : rows)
    {
        auto enc = make_encoder (opus);
        auto dec = make_decoder (opus);
        ovo_format head = r.head;
        // The encoder gets a modifiable copy because it writes the corrected head back; the
        // decoder below takes the row's head as it is.
        EXPECT_EQ (stderr_of ([&] { EXPECT_EQ (enc->read_format (head, chars (blob), r.size), -1); }), r.log) << r.name;
        EXPECT_EQ (stderr_of ([&] { EXPECT_EQ (dec->read_format (r.head, chars (blob), r.size), -1); }), r.log) << r.name;
        ovo_format_storage out {};
        // A refused first format leaves nothing recorded, which get_format() reports as 0.
        EXPECT_EQ (enc->get_format (out), 0) << r.name;
        EXPECT_EQ (dec->get_format (out), 0) << r.name;
    }
}

TEST (OpusCodec, WriteFormatNeedsSixteenBytes)
{
    auto rec = opus_format (2, 48000, 960, 128000, 7, 3001, 2051);
    // One byte more than the blob needs: the extra one is set to 0x55 below and must still hold
    // that value after a write of 16 bytes.
    char buffer[17];
    // Without a state the settings come from the record passed in, so a null state is valid for
    // this slot, unlike for the other encoder slots that are tested with null.
    EXPECT_EQ (stderr_of ([&] { EXPECT_EQ (opus.encoder_writeformat (nullptr, &rec.header, buffer, 15), -1); }),
               "Opus: couldn't write settings\n");
    std::memset (buffer, 0x55, sizeof buffer);
    EXPECT_EQ (opus.encoder_writeformat (nullptr, &rec.header, buffer, 16), 16);
    EXPECT_EQ (bytes (buffer, buffer + 17), [] { auto b = be32 ({ 128000, 7, 3001, 2051 }); b.push_back (0x55); return b; }());

    // With a state, the state's head and settings win.
    auto enc = opus_encoder (opus_format (3, 24000, 480, 96000, 4, 3002, 2049));
    // Each field differs from the encoder's, so a value taken from the wrong record would show in
    // the blob or in the head.
    auto other = opus_format (1, 8000, 20, 1, 2, 3, 4);
    EXPECT_EQ (enc->write_format (other.header, buffer, 16), 16);
    EXPECT_EQ (bytes (buffer, buffer + 16), be32 ({ 96000, 4, 3002, 2049 }));
    EXPECT_EQ (other.header.nchannels, 3);
    EXPECT_EQ (other.header.samplerate, 24000);
    EXPECT_EQ (other.header.blocksize, 480);
    EXPECT_EQ (other.bitrate, 1) << "only the head is overwritten";
}

TEST (OpusCodec, ChannelCountOutOfRange)
{
    // The encoder corrects a bad count to one channel, logs it and carries on. The decoder must
    // refuse instead: the count describes data that already exists, and guessing it would misread
    // the stream. 256 is the first count above the limit, as 255 is accepted.
    for (int32_t n : { 0, -1, 256 })
    {
        auto enc = make_encoder (opus);
        auto f = opus_format (n, 48000, 960);
        EXPECT_EQ (stderr_of ([&] { EXPECT_TRUE (enc->set_format (f.header)); }),
                   "Opus: channel count " + std::to_string (n) + " out of range - using 1 channels\n");
        EXPECT_EQ (f.header.nchannels, 1);
        EXPECT_EQ (enc->nchannels(), 1);

        auto dec = make_decoder (opus);
        const bytes blob = be32 ({ 64000, 10, 3002, 2049 });
        const ovo_format head { "opus", n, 48000, 960 };
        EXPECT_EQ (stderr_of ([&] { EXPECT_EQ (dec->read_format (head, chars (blob), 16), -1); }),
                   "Opus: channel count " + std::to_string (n) + " out of range\n");
        ovo_format_storage out {};
        EXPECT_EQ (dec->get_format (out), 0);
    }
}

TEST (OpusCodec, BadApplicationFailsCreationWithLibopusError)
{
    auto enc = opus_encoder (opus_format (2, 48000, 960));
    const ovo_format_opus before = applied (*enc);
    // The unknown application 1234 is not corrected like 0 is; it reaches libopus, whose creation
    // call rejects it. The block size of 480 differs from the 960 set before, so a wrongly
    // recorded request would be noticed.
    auto f = opus_format (2, 48000, 480, 64000, 10, 3002, 1234);
    int32_t result = 1;
    EXPECT_EQ (stderr_of ([&] { result = opus.encoder_setformat (enc->state(), &f.header); }),
               "Opus: opus_encoder_create() failed with error code " + std::to_string (OPUS_BAD_ARG) + "\n");
    EXPECT_EQ (result, 0);
    const ovo_format_opus after = applied (*enc);
    EXPECT_EQ (after.header.blocksize, before.header.blocksize) << "the previous format stays recorded";
    EXPECT_EQ (after.application_type, before.application_type);
    // The recorded format and the working encoder are separate after a failure: the format can
    // still be read, yet encode() yields 0 and reset() fails. A caller therefore has to look at
    // the result of setformat and cannot rely on getformat alone.
    const std::vector<float> x = two_tones (960);
    char out[1500];
    EXPECT_EQ (enc->encode (x.data(), 1920, out, sizeof out), 0) << "but there is no encoder";
    EXPECT_FALSE (enc->reset());

    const bytes blob = be32 ({ 64000, 10, 3002, 1234 });
    ovo_format head { "opus", 2, 48000, 960 };
    // stderr_of() is used here just to keep the expected error message out of the test output.
    stderr_of ([&] { EXPECT_EQ (enc->read_format (head, chars (blob), 16), -1); });
}

TEST (OpusCodec, ThreeChannelsAreThreeMonoStreams)
{
    const auto f = opus_format (3, 48000, 480, 96000, 10, 3002, 2051);
    auto enc = opus_encoder (f);
    auto dec = opus_decoder (3, 48000, 480);
    direct_encoder direct (f);
    std::vector<float> x (480 * 3);
    // The factor 1 + i % 3 gives each interleaved channel its own signal, so mixing up channels or
    // streams would change the packet.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * float (std::sin (0.01 * double (i) * double (1 + i % 3)));
    char got[4000];
    unsigned char want[4000];
    const int ngot = enc->encode (x.data(), int32_t (x.size()), got, sizeof got);
    const int nwant = opus_multistream_encode_float (direct.enc, x.data(), 480, want, sizeof want);
    ASSERT_GT (ngot, 0);
    ASSERT_EQ (ngot, nwant);
    EXPECT_EQ (std::memcmp (got, want, size_t (ngot)), 0);
    std::vector<float> y (x.size());
    // decode() takes its room in samples over all channels (1440) but returns frames per channel
    // (480).
    EXPECT_EQ (dec->decode (got, ngot, y.data(), int32_t (y.size())), 480);
}

TEST (OpusCodec, DecoderRefusesFormatsNoSourceSendsAndKeepsThePrevious)
{
    // The decoder's block limit is 60 ms at the given rate: 48000 * 0.06 = 2880 and 8000 * 0.06 =
    // 480, so 2881 and 481 are the first values refused. Within that limit the size need not be an
    // opus duration.
    const struct { const char* name; ovo_format head; bool accepted; } rows[] = {
        { "48 kHz, 60 ms", { "opus", 2, 48000, 2880 }, true },
        { "48 kHz, 100 samples (not a duration, still bounded)", { "opus", 2, 48000, 100 }, true },
        { "8 kHz, 60 ms", { "opus", 2, 8000, 480 }, true },
        { "255 channels", { "opus", 255, 48000, 960 }, true },
        { "44100 Hz", { "opus", 2, 44100, 960 }, false },
        { "0 Hz", { "opus", 2, 0, 960 }, false },
        { "96000 Hz", { "opus", 2, 96000, 960 }, false },
        { "block 0", { "opus", 2, 48000, 0 }, false },
        { "block -960", { "opus", 2, 48000, -960 }, false },
        { "48 kHz, above 60 ms", { "opus", 2, 48000, 2881 }, false },
        { "8 kHz, above 60 ms", { "opus", 2, 8000, 481 }, false },
        { "huge block", { "opus", 2, 48000, INT32_MAX }, false },
        { "256 channels", { "opus", 256, 48000, 960 }, false },
    };
    const auto f = opus_format (2, 48000, 960, 64000, 10, 3002, 2051);
    const std::vector<float> x = two_tones (960);
    for (const auto& r : rows)
    {
        auto dec = opus_decoder (2, 48000, 960);
        const ovo_format_opus before = applied (*dec);
        // These settings differ from the 64000 and 10 that opus_decoder() uses, so the bitrate
        // check below can tell whether a refused blob was recorded.
        const bytes blob = be32 ({ 32000, 5, 3001, 2049 });
        int32_t used = 0;
        const std::string log = stderr_of ([&] { used = dec->read_format (r.head, chars (blob), 16); });
        if (r.accepted)
        {
            EXPECT_EQ (used, 16) << r.name;
            EXPECT_EQ (log, "") << r.name;
            EXPECT_EQ (dec->blocksize(), r.head.blocksize) << r.name;
            // The remaining checks concern the previous format, which an accepted row has
            // replaced.
            continue;
        }
        EXPECT_EQ (used, -1) << r.name;
        EXPECT_FALSE (log.empty()) << r.name;
        const ovo_format_opus after = applied (*dec);
        EXPECT_EQ (after.header.samplerate, before.header.samplerate) << r.name;
        EXPECT_EQ (after.header.blocksize, before.header.blocksize) << r.name;
        EXPECT_EQ (after.header.nchannels, before.header.nchannels) << r.name;
        EXPECT_EQ (after.bitrate, before.bitrate) << r.name;
        EXPECT_EQ (dec->blocksize(), 960) << r.name;
        // The previous libopus decoder is still there and decodes.
        auto enc = opus_encoder (f);
        // Matching getformat values alone would not show that the libopus decoder survived the
        // refusal, so a real packet is decoded as well.
        char packet[1500];
        const int32_t size = enc->encode (x.data(), 1920, packet, sizeof packet);
        ASSERT_GT (size, 0);
        std::vector<float> y (1920);
        EXPECT_EQ (dec->decode (packet, size, y.data(), 1920), 960) << r.name;
    }
}

TEST (OpusCodec, DecoderSetFormatValidatesLikeTheEncoder)
{
    // Starting from mono at 16000 Hz means the new format cannot be served by the existing libopus
    // decoder, so it has to be replaced.
    auto dec = opus_decoder (1, 16000, 320);
    auto f = opus_format (2, 44100, 1000);
    // set_format() corrects 44100 to 48000 and 1000 to 960, whereas read_format() on a decoder
    // refuses such a rate.
    ASSERT_TRUE (dec->set_format (f.header));
    EXPECT_EQ (f.header.samplerate, 48000);
    EXPECT_EQ (f.header.blocksize, 960);
    EXPECT_EQ (dec->nchannels(), 2);
    EXPECT_EQ (applied (*dec).header.samplerate, 48000);

    auto enc = opus_encoder (opus_format (2, 48000, 960));
    const std::vector<float> x = two_tones (960);
    char packet[1500];
    const int32_t size = enc->encode (x.data(), 1920, packet, sizeof packet);
    std::vector<float> y (1920);
    EXPECT_EQ (dec->decode (packet, size, y.data(), 1920), 960) << "the new decoder is stereo";
}

TEST (OpusCodec, SizesAreGuarded)
{
    const auto f = opus_format (2, 48000, 960, 64000, 10, 3002, 2051);
    auto enc = opus_encoder (f);
    auto dec = opus_decoder (2, 48000, 960);
    const std::vector<float> x = two_tones (960);

    // Encode never writes past `size`.
    std::vector<char> small (64, 0x55);
    // Whether libopus can fit a packet into 10 bytes is left open; the test fixes only that the
    // result stays within 10 and that the 54 bytes behind keep their filling.
    const int32_t n = enc->encode (x.data(), 1920, small.data(), 10);
    EXPECT_LE (n, 10);
    for (size_t i = 10; i < small.size(); ++i)
        EXPECT_EQ (small[i], 0x55) << i;
    EXPECT_EQ (enc->encode (x.data(), 0, small.data(), 64), 0);
    EXPECT_EQ (enc->encode (x.data(), 1, small.data(), 64), 0) << "no whole frame";
    EXPECT_EQ (enc->encode (x.data(), 1000, small.data(), 64), 0) << "500 frames is no opus duration";
    EXPECT_EQ (enc->encode (nullptr, 1920, small.data(), 64), 0);
    EXPECT_EQ (enc->encode (x.data(), 1920, nullptr, 64), 0);

    char packet[1500];
    const int32_t size = enc->encode (x.data(), 1920, packet, sizeof packet);
    ASSERT_GT (size, 0);

    // Decode never writes past n.
    const struct { const char* name; int32_t n; bool ok; } rows[] = {
        { "whole block", 1920, true },
        { "odd count", 1919, false },
        { "one sample", 1, false },
        { "zero", 0, false },
        { "negative", -2, false },
        { "half a block", 960, false },
        { "more room than needed", 4000, true },
    };
    for (const auto& r : rows)
    {
        // 7.0 lies far outside the half-scale signal, so a sample that was written to is easy to
        // tell from an untouched one.
        std::vector<float> y (4096, 7.0f);
        const int32_t got = dec->decode (packet, size, y.data(), r.n);
        if (r.ok)
            EXPECT_EQ (got, 960) << r.name;
        else
            EXPECT_LE (got, 0) << r.name;
        // After a success nothing beyond the block's 1920 samples may change, even with room for
        // 4000. After a refusal nothing from r.n on may change. The max() keeps the count of -2
        // from turning into a huge unsigned index that would skip the loop.
        for (size_t i = size_t (std::max (r.ok ? 1920 : r.n, 0)); i < y.size(); ++i)
            ASSERT_EQ (y[i], 7.0f) << r.name << ": sample " << i << " written";
    }
    std::vector<float> y (1920);
    // A negative size with a payload is an error; it must not be taken for the null payload of
    // size 0 that asks for concealment.
    EXPECT_LT (dec->decode (packet, -1, y.data(), 1920), 0);
    EXPECT_LT (dec->decode (packet, 1, y.data(), 1920), 0) << "a packet too short for two streams";
}

TEST (OpusCodec, LossConcealmentOnANullPayload)
{
    const auto f = opus_format (2, 48000, 960, 64000, 10, 3002, 2051);
    auto enc = opus_encoder (f);
    auto dec = opus_decoder (2, 48000, 960);
    const std::vector<float> x = two_tones (960 * 4);
    std::vector<float> y (1920);
    // Real packets come first, because concealment extrapolates from what the decoder has already
    // decoded.
    for (int block = 0; block < 4; ++block)
    {
        char packet[1500];
        const int32_t size = enc->encode (x.data() + block * 1920, 1920, packet, sizeof packet);
        ASSERT_GT (size, 0);
        ASSERT_EQ (dec->decode (packet, size, y.data(), 1920), 960);
    }
    for (int lost = 0; lost < 3; ++lost)
    {
        // The buffer is filled with NaN before each call, so the finite check fails for a sample
        // that the decoder left unwritten as well as for a bad one.
        std::fill (y.begin(), y.end(), std::nanf (""));
        EXPECT_EQ (dec->decode (nullptr, 0, y.data(), 1920), 960);
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (OpusCodec, ResetAndNullStates)
{
    auto enc = make_encoder (opus);
    auto dec = make_decoder (opus);
    // A new instance has a state but no libopus object until a format is set, so reset() fails and
    // both encode() and decode() return 0.
    EXPECT_FALSE (enc->reset()) << "nothing to reset yet";
    EXPECT_FALSE (dec->reset());
    float y[1920];
    char packet[16];
    EXPECT_EQ (dec->decode (nullptr, 0, y, 1920), 0) << "no decoder yet";
    EXPECT_EQ (enc->encode (y, 1920, packet, 16), 0);
    enc = opus_encoder (opus_format (2, 48000, 960));
    dec = opus_decoder (2, 48000, 960);
    EXPECT_TRUE (enc->reset());
    EXPECT_TRUE (dec->reset());

    ovo_format_storage out {};
    auto f = opus_format (2, 48000, 960);
    const bytes blob = be32 ({ 64000, 10, 3002, 2049 });
    // With a null state each slot answers with its ordinary failure value: 0 for setformat,
    // getformat, encode, decode and reset, and -1 for readformat, where 0 or more could be taken
    // for a byte count.
    EXPECT_EQ (opus.encoder_setformat (nullptr, &f.header), 0);
    EXPECT_EQ (opus.decoder_setformat (nullptr, &f.header), 0);
    EXPECT_EQ (opus.encoder_getformat (nullptr, &out), 0);
    EXPECT_EQ (opus.encoder_readformat (nullptr, &f.header, chars (blob), 16), -1);
    EXPECT_EQ (opus.decoder_readformat (nullptr, &f.header, chars (blob), 16), -1);
    EXPECT_EQ (opus.encoder_encode (nullptr, y, 1920, packet, 16), 0);
    EXPECT_EQ (opus.decoder_decode (nullptr, nullptr, 0, y, 1920), 0);
    EXPECT_EQ (opus.encoder_reset (nullptr), 0);
    EXPECT_EQ (opus.decoder_reset (nullptr), 0);
    // Freeing a null state has to do nothing, as with the C function free().
    opus.encoder_free (nullptr);
    opus.decoder_free (nullptr);
}

namespace {

struct sine_result
{
    int lag;          // output delay in samples found by search
    int lookahead;    // the encoder's own figure
    double snr_db[2]; // per channel, after the codec settled
};

/** Two tones through encoder and decoder; the delay found by searching the best alignment. */
sine_result sine_through_codec (int32_t bitrate)
{
    // The first 10 blocks, 9600 samples, are left out of the measurement. That lets the codec
    // settle and also keeps t - lag from going negative, as the search stops at a lag of 999.
    const int block = 960, blocks = 60, settle = 10;
    const auto f = opus_format (2, 48000, block, bitrate, 10, 3002, 2051);
    auto enc = opus_encoder (f);
    auto dec = opus_decoder (2, 48000, block);
    const std::vector<float> x = two_tones (block * blocks);
    std::vector<float> y (x.size());
    for (int b = 0; b < blocks; ++b)
    {
        char packet[4000];
        const int32_t size = enc->encode (x.data() + b * block * 2, block * 2, packet, sizeof packet);
        EXPECT_GT (size, 0);
        EXPECT_EQ (dec->decode (packet, size, y.data() + b * block * 2, block * 2), block);
    }
    sine_result r {};
    // The lookahead is asked of a separate libopus encoder with the same settings, which gives a
    // figure independent of the measured lag.
    r.lookahead = direct_encoder (f).lookahead();
    // Compares output sample t with input sample t - lag of one channel and returns the ratio of
    // signal to error energy in dB. The lower bound on the noise avoids a division by zero for a
    // perfect match.
    auto snr = [&] (int lag, int ch) {
        double signal = 0, noise = 0;
        for (int t = settle * block; t < blocks * block; ++t)
        {
            const double want = x[size_t (2 * (t - lag) + ch)];
            const double err = y[size_t (2 * t + ch)] - want;
            signal += want * want;
            noise += err * err;
        }
        return 10 * std::log10 (signal / std::max (noise, 1e-30));
    };
    double best = -1e9;
    for (int lag = 0; lag < 1000; ++lag) // both tones repeat only every 1200 samples together
    {
        // Both channels have to count: the 1 kHz tone alone repeats every 48 samples, so it would
        // fit equally well at many lags. Adding the two ratios favours the lag that suits both
        // tones.
        const double s = snr (lag, 0) + snr (lag, 1);
        if (s > best)
        {
            best = s;
            r.lag = lag;
        }
    }
    r.snr_db[0] = snr (r.lag, 0);
    r.snr_db[1] = snr (r.lag, 1);
    return r;
}

} // namespace

TEST (OpusCodec, TwoTonesSurviveAtTwoBitrates)
{
    // Engine settings (complexity 10, music, restricted low delay), stereo 48 kHz, 960-sample
    // blocks. Measured with libopus 1.3.1: 40.7 / 37.0 dB at 64 kbit/s, 41.4 / 43.9 dB at
    // 192 kbit/s; the bounds leave about 6 dB of margin.
    const struct { int32_t bitrate; double min_snr_db; } rows[] = {
        { 64000, 31.0 },
        { 192000, 35.0 },
    };
    // The rows must stay in order of rising bitrate, since each mean is compared with the one
    // before; the very low start value lets the first row pass.
    double previous_mean = -1e9;
    for (const auto& r : rows)
    {
        const sine_result s = sine_through_codec (r.bitrate);
        std::printf ("bitrate %d: delay %d samples (lookahead %d), SNR %.1f dB / %.1f dB\n", r.bitrate, s.lag,
                     s.lookahead, s.snr_db[0], s.snr_db[1]);
        // The match has to be exact to the sample, so one sample of extra delay in the encoder or
        // decoder wrapper fails the test.
        EXPECT_EQ (s.lag, s.lookahead) << r.bitrate << ": the codec's delay is its lookahead";
        for (double db : s.snr_db)
            EXPECT_GT (db, r.min_snr_db) << r.bitrate;
        const double mean = (s.snr_db[0] + s.snr_db[1]) / 2;
        EXPECT_GT (mean, previous_mean + 1.0) << r.bitrate << ": a higher bitrate gives a higher SNR";
        previous_mean = mean;
    }
}

TEST (OpusCodec, OneChannelStreamsSpeakWithMultistreamPeers)
{
    // One channel is coded with libopus's plain calls; a peer coding it as a one-stream
    // multistream (and this codec's older self) must understand it both ways.
    const auto f = opus_format (1, 48000, 120, 96000);
    // One stream, not coupled, with channel 0 mapped to stream 0: the multistream form of a mono
    // signal.
    const mono_mapping m (1);
    int error = 0;
    OpusMSDecoder* theirs = opus_multistream_decoder_create (48000, 1, 1, 0, m.map, &error);
    ASSERT_EQ (error, OPUS_OK);
    // Runs with the same settings as our encoder, so the two directions differ in the calls used
    // and not in the configuration.
    direct_encoder their_encoder (f);
    auto ours = opus_encoder (f);
    auto our_decoder = opus_decoder (1, 48000, 120);

    const double pi = 3.14159265358979323846;
    double sum_ours = 0, sum_theirs = 0, sum_input = 0;
    std::vector<float> x (120), y (120), z (120);
    std::vector<char> packet (1500), their_packet (1500);
    // Each pass tests both directions on the same input: our packet goes to the libopus
    // multistream decoder, and the multistream encoder's packet goes to our decoder. The sine's
    // phase runs on across blocks through b * 120 + t.
    for (int b = 0; b < 200; ++b)
    {
        for (int t = 0; t < 120; ++t)
            x[size_t (t)] = float (0.5 * std::sin (2 * pi * 440.0 * (b * 120 + t) / 48000));
        const int32_t n = ours->encode (x.data(), 120, packet.data(), int32_t (packet.size()));
        ASSERT_GT (n, 0);
        ASSERT_EQ (opus_multistream_decode_float (theirs, reinterpret_cast<const unsigned char*> (packet.data()), n,
                                                  y.data(), 120, 0), 120);
        const int nt = opus_multistream_encode_float (their_encoder.enc, x.data(), 120,
                                                      reinterpret_cast<unsigned char*> (their_packet.data()), 1500);
        ASSERT_GT (nt, 0);
        ASSERT_EQ (our_decoder->decode (their_packet.data(), nt, z.data(), 120), 120);
        // The first 50 blocks, 125 ms, are skipped so that the codec delay and the start of the
        // tone do not count. The other 150 hold 18000 samples, exactly 165 periods of 440 Hz, so
        // the input's energy does not depend on phase and the delayed outputs need no alignment.
        if (b >= 50)
            for (int t = 0; t < 120; ++t)
            {
                sum_input += double (x[size_t (t)]) * x[size_t (t)];
                sum_ours += double (y[size_t (t)]) * y[size_t (t)];
                sum_theirs += double (z[size_t (t)]) * z[size_t (t)];
            }
    }
    opus_multistream_decoder_destroy (theirs);
    // The tone arrives at its level both ways (Opus keeps a steady tone's energy closely).
    EXPECT_NEAR (std::sqrt (sum_ours / sum_input), 1.0, 0.05);
    // The square root turns the energy ratio into a level ratio; a tolerance of 0.05 is about 0.4
    // dB.
    EXPECT_NEAR (std::sqrt (sum_theirs / sum_input), 1.0, 0.05);
}
