// The "pcm" codec: byte layout of each sample code, format corrections and their messages,
// settings blobs, size guards and the decoder's refusal of formats no source sends.

#include "codec_test_support.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace codec_test;

namespace {

// Tests that need a live, formatted instance go through the helpers below. Tests of raw slots,
// null states or paired encoder and decoder entries call this function table directly, because
// there the state pointer is passed by hand.
const ovo_codec_class& pcm = ovo_pcm_codec_class;

/** An encoder (or decoder) with one applied format. */
std::unique_ptr<ovo::encoder> pcm_encoder (int32_t bitdepth, int32_t nchannels = 1)
{
    // Fixes 48000 Hz and 128 frames, so a test varies only sample code and channel count. The
    // codes passed here must be valid ones: a bad code would be corrected with a message and
    // set_format would still succeed.
    auto enc = make_encoder (pcm);
    auto f = pcm_format (nchannels, 48000, 128, bitdepth);
    EXPECT_TRUE (enc->set_format (f.header));
    return enc;
}

// Unlike the encoder helper, this one configures through read_format with a 4-byte big-endian
// blob, the way a receiver gets its settings. The decoder keeps the code as sent, so a caller may
// rely on exactly the bitdepth it asked for.
std::unique_ptr<ovo::decoder> pcm_decoder (int32_t bitdepth, int32_t nchannels = 1)
{
    auto dec = make_decoder (pcm);
    const bytes blob = be32 ({ bitdepth });
    const ovo_format head { "pcm", nchannels, 48000, 128 };
    EXPECT_EQ (dec->read_format (head, chars (blob), 4), 4);
    return dec;
}

// Reads the format back out of the instance's state rather than from the figures the instance
// caches. The table fills a generic storage block, and the PCM record is copied out of its front.
// The size check catches a state with no format, which reports 0 and would leave the record
// zeroed.
ovo_format_pcm applied (const ovo::codec_instance& i)
{
    ovo_format_storage s {};
    EXPECT_EQ (i.table().encoder_getformat (i.state(), &s), int32_t (sizeof (ovo_format_pcm)));
    ovo_format_pcm f;
    std::memcpy (&f, &s, sizeof f);
    return f;
}

// The codec field is compared as a pointer, not as text. Two records naming "pcm" through
// different strings therefore differ, and callers must set the expected pointer before comparing.
bool same_format (const ovo_format_pcm& a, const ovo_format_pcm& b)
{
    return a.header.codec == b.header.codec && a.header.nchannels == b.header.nchannels
        && a.header.samplerate == b.header.samplerate && a.header.blocksize == b.header.blocksize
        && a.bitdepth == b.bitdepth;
}

} // namespace

// Each row encodes one sample into a buffer prefilled with 0x55. The returned size must equal the
// sample width, and the byte just behind it must still be 0x55, so a write one byte too long shows
// up as well as wrong content.
TEST (PcmCodec, EncodesEachSampleCodeBigEndian)
{
    const float big = std::numeric_limits<float>::max();
    // The int16 rows fit x * 32767 + 0.5, cut toward zero: 0.5 gives 16384 (0x4000), while -1.0
    // gives -32766.5, hence -32766 (0x8002). Only values beyond the range reach 0x8000. The int24
    // rows use a scale of 8388608, so 0.5 is 0x400000 and 1.0 needs the clamp to 0x7FFFFF. The
    // last row widens a float: its bytes end in A0 and zeros because 0.1f is not the double
    // nearest to 0.1.
    const struct { const char* name; int32_t code; float x; bytes expect; } rows[] = {
        { "int16 1.0", pcm_int16, 1.0f, { 0x7F, 0xFF } },
        { "int16 -1.0 truncates toward zero", pcm_int16, -1.0f, { 0x80, 0x02 } },
        { "int16 2.0 clamps", pcm_int16, 2.0f, { 0x7F, 0xFF } },
        { "int16 -2.0 clamps", pcm_int16, -2.0f, { 0x80, 0x00 } },
        { "int16 0.5", pcm_int16, 0.5f, { 0x40, 0x00 } },
        { "int16 0", pcm_int16, 0.0f, { 0x00, 0x00 } },
        { "int16 nan", pcm_int16, std::nanf (""), { 0x00, 0x00 } },
        { "int24 0.5", pcm_int24, 0.5f, { 0x40, 0x00, 0x00 } },
        { "int24 0", pcm_int24, 0.0f, { 0x00, 0x00, 0x00 } },
        { "int24 -0.5", pcm_int24, -0.5f, { 0xC0, 0x00, 0x00 } },
        { "int24 1.0 is full scale", pcm_int24, 1.0f, { 0x7F, 0xFF, 0xFF } },
        { "int24 2.0 clamps", pcm_int24, 2.0f, { 0x7F, 0xFF, 0xFF } },
        { "int24 huge clamps", pcm_int24, big, { 0x7F, 0xFF, 0xFF } },
        { "int24 -1.0", pcm_int24, -1.0f, { 0x80, 0x00, 0x00 } },
        { "int24 -2.0 clamps", pcm_int24, -2.0f, { 0x80, 0x00, 0x00 } },
        { "int24 -huge clamps", pcm_int24, -big, { 0x80, 0x00, 0x00 } },
        { "float32 1.0", pcm_float32, 1.0f, { 0x3F, 0x80, 0x00, 0x00 } },
        { "float32 -2.5", pcm_float32, -2.5f, { 0xC0, 0x20, 0x00, 0x00 } },
        { "float64 1.0", pcm_float64, 1.0f, { 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 } },
        { "float64 0.1f widened", pcm_float64, 0.1f, { 0x3F, 0xB9, 0x99, 0x99, 0xA0, 0, 0, 0 } },
    };
    for (const auto& r : rows)
    {
        auto enc = pcm_encoder (r.code);
        char out[16];
        std::memset (out, 0x55, sizeof out);
        ASSERT_EQ (enc->encode (&r.x, 1, out, sizeof out), int32_t (r.expect.size())) << r.name;
        EXPECT_EQ (bytes (out, out + r.expect.size()), r.expect) << r.name;
        EXPECT_EQ ((unsigned char) out[r.expect.size()], 0x55) << r.name << ": nothing written past the sample";
    }
}

// Decoding divides by the full negative range, 32768 or 8388608, so 0x8000 is exactly -1.0 and
// 0x7FFF stays just under 1.0. All expected values are exactly representable as floats, which is
// why the comparison needs no tolerance.
TEST (PcmCodec, DecodesEachSampleCodeBigEndian)
{
    const struct { const char* name; int32_t code; bytes in; float expect; } rows[] = {
        { "int16 7F FF", pcm_int16, { 0x7F, 0xFF }, 32767.0f / 32768.0f },
        { "int16 80 00", pcm_int16, { 0x80, 0x00 }, -1.0f },
        { "int16 00 01", pcm_int16, { 0x00, 0x01 }, 1.0f / 32768.0f },
        { "int24 40 00 00", pcm_int24, { 0x40, 0x00, 0x00 }, 0.5f },
        { "int24 7F FF FF", pcm_int24, { 0x7F, 0xFF, 0xFF }, 8388607.0f / 8388608.0f },
        { "int24 80 00 00", pcm_int24, { 0x80, 0x00, 0x00 }, -1.0f },
        { "float32 3F 80 00 00", pcm_float32, { 0x3F, 0x80, 0x00, 0x00 }, 1.0f },
        { "float32 C0 20 00 00", pcm_float32, { 0xC0, 0x20, 0x00, 0x00 }, -2.5f },
        { "float64 1.0", pcm_float64, { 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 }, 1.0f },
        { "float64 -0.25", pcm_float64, { 0xBF, 0xD0, 0, 0, 0, 0, 0, 0 }, -0.25f },
    };
    for (const auto& r : rows)
    {
        auto dec = pcm_decoder (r.code);
        // The second slot is a sentinel beyond the stated capacity of one sample, so it must keep
        // its 9.0.
        float out[2] = { 9.0f, 9.0f };
        ASSERT_EQ (dec->decode (chars (r.in), int32_t (r.in.size()), out, 1), 1) << r.name;
        EXPECT_EQ (out[0], r.expect) << r.name;
        EXPECT_EQ (out[1], 9.0f) << r.name;
    }
}

// Sends the same samples through an encoder and a decoder set to the same code. The counts are
// samples over all channels, not frames: eight values in stereo are four frames.
TEST (PcmCodec, RoundTripsWithinEachCodesResolution)
{
    const float x[] = { 0.0f, 0.25f, -0.75f, 0.999f, -0.999f, 1e-3f, -1e-4f, 0.123456f };
    const int32_t n = int32_t (std::size (x));
    // For int16, -0.999 is a near-worst case: it scales to -32734.233, the added half and the cut
    // make it -32733, and against -0.999 * 32768 = -32735.232 that is about 2.2 steps off, within
    // the 3 allowed. The float codes must return the input bit for bit in value, hence a tolerance
    // of 0.
    const struct { int32_t code; float tolerance; } rows[] = {
        { pcm_int16, 3.0f / 32768 } /* scale 32767 out, 32768 in, truncation */, { pcm_int24, 1.0f / 8388608 }, { pcm_float32, 0.0f }, { pcm_float64, 0.0f },
    };
    for (const auto& r : rows)
    {
        auto enc = pcm_encoder (r.code, 2);
        auto dec = pcm_decoder (r.code, 2);
        // Eight samples of 8 bytes each fill this exactly in the float64 row, so adding test
        // values means enlarging it too.
        char wire[64];
        const int32_t size = enc->encode (x, n, wire, sizeof wire);
        ASSERT_GT (size, 0) << r.code;
        float y[std::size (x)] = {};
        ASSERT_EQ (dec->decode (wire, size, y, n), n) << r.code;
        for (int32_t i = 0; i < n; ++i)
            EXPECT_NEAR (y[i], x[i], r.tolerance) << "code " << r.code << " sample " << i;
    }
}

// Setting a format repairs bad fields instead of failing. Each bad field costs one line on stderr
// and is replaced by a fixed fallback, and the corrections must appear both in the caller's record
// and in the state.
TEST (PcmCodec, SetFormatCorrectsBadValuesWithOneLineEach)
{
    // The rows sit on the edges of the accepted ranges: 255 channels stay but 256 fall back to 1,
    // and bitdepths 4 and -1 lie just outside the valid codes. The last row breaks every field at
    // once to pin the order of the messages: blocksize, samplerate, channels, bitdepth.
    const struct { const char* name; ovo_format_pcm in; ovo_format_pcm expect; const char* log; } rows[] = {
        { "valid", pcm_format (2, 48000, 128, pcm_int24), pcm_format (2, 48000, 128, pcm_int24), "" },
        { "bitdepth 4", pcm_format (2, 48000, 128, 4), pcm_format (2, 48000, 128, pcm_float32),
          "PCM: bad bitdepth, using 32bit float\n" },
        { "bitdepth 7", pcm_format (2, 48000, 128, 7), pcm_format (2, 48000, 128, pcm_float32),
          "PCM: bad bitdepth, using 32bit float\n" },
        { "bitdepth -1", pcm_format (2, 48000, 128, -1), pcm_format (2, 48000, 128, pcm_float32),
          "PCM: bad bitdepth, using 32bit float\n" },
        { "blocksize 0", pcm_format (2, 48000, 0, pcm_int16), pcm_format (2, 48000, 64, pcm_int16),
          "PCM: bad blocksize 0, using 64 samples\n" },
        { "samplerate -5", pcm_format (2, -5, 128, pcm_int16), pcm_format (2, 44100, 128, pcm_int16),
          "PCM: bad samplerate -5, using 44100\n" },
        { "channels 0", pcm_format (0, 48000, 128, pcm_int16), pcm_format (1, 48000, 128, pcm_int16),
          "PCM: bad channel count 0, using 1 channel\n" },
        { "channels 256", pcm_format (256, 48000, 128, pcm_int16), pcm_format (1, 48000, 128, pcm_int16),
          "PCM: bad channel count 256, using 1 channel\n" },
        { "channels 255 stay", pcm_format (255, 48000, 128, pcm_int16), pcm_format (255, 48000, 128, pcm_int16), "" },
        { "all four, in order", pcm_format (-3, 0, -1, 9), pcm_format (1, 44100, 64, pcm_float32),
          "PCM: bad blocksize -1, using 64 samples\nPCM: bad samplerate 0, using 44100\n"
          "PCM: bad channel count -3, using 1 channel\nPCM: bad bitdepth, using 32bit float\n" },
    };
    for (const auto& r : rows)
    {
        // Both slots must behave alike. The decoder slot is also run on a state from encoder_new
        // and read back through encoder_getformat, so this loop depends on encoder and decoder
        // sharing one kind of state.
        for (auto slot : { pcm.encoder_setformat, pcm.decoder_setformat })
        {
            void* state = pcm.encoder_new();
            // A fresh copy for each slot, because the call edits the record in place and the
            // second slot would otherwise see fields already corrected.
            auto f = r.in;
            int32_t result = 0;
            EXPECT_EQ (stderr_of ([&] { result = slot (state, &f.header); }), r.log) << r.name;
            EXPECT_EQ (result, 1) << r.name;
            auto expect = r.expect;
            // Takes the caller's codec pointer out of this comparison, since same_format compares
            // addresses. The stored record is held to a stricter rule further down: its pointer
            // must be the codec's own name.
            expect.header.codec = f.header.codec;
            EXPECT_TRUE (same_format (f, expect)) << r.name << ": the caller sees the corrections";
            ovo_format_storage stored {};
            ASSERT_EQ (pcm.encoder_getformat (state, &stored), int32_t (sizeof (ovo_format_pcm))) << r.name;
            ovo_format_pcm got;
            std::memcpy (&got, &stored, sizeof got);
            expect.header.codec = pcm.name;
            EXPECT_TRUE (same_format (got, expect)) << r.name << ": the state holds the corrected record";
            pcm.encoder_free (state);
        }
    }
}

// A record for another codec is refused before any correction. The other fields are all bad on
// purpose: had they been examined, messages would appear and the channel count would no longer be
// 0. Names must match exactly, so a different case, a trailing space, an empty name and null are
// all refused.
TEST (PcmCodec, SetFormatIgnoresOtherCodecsRecords)
{
    for (const char* name : { "opus", "PCM", "pcm ", "", (const char*) nullptr })
    {
        auto enc = make_encoder (pcm);
        auto f = pcm_format (0, 0, 0, 9);
        f.header.codec = name;
        EXPECT_EQ (stderr_of ([&] { EXPECT_FALSE (enc->set_format (f.header)); }), "") << (name ? name : "(null)");
        EXPECT_EQ (f.header.nchannels, 0) << "the record is left alone";
        ovo_format_storage out {};
        // A size of 0 means the state still holds no format after the refusal.
        EXPECT_EQ (enc->get_format (out), 0);
    }
}

// Covers what neither side can repair: a blob under 4 bytes or null, a foreign codec name, and a
// blocksize or samplerate that is not positive. A bad channel count is absent because the two
// sides treat it differently: the encoder corrects it, the decoder refuses it.
TEST (PcmCodec, ReadFormatRefusesShortBlobsAndBadHeads)
{
    const bytes blob = be32 ({ pcm_int16 });
    const char* short_blob = "PCM: couldn't read format - not enough data!\n";
    const char* bad = "PCM: bad format!\n";
    const struct { const char* name; ovo_format head; int32_t size; bool null_blob; const char* log; } rows[] = {
        { "empty blob", { "pcm", 2, 48000, 128 }, 0, false, short_blob },
        { "3 bytes", { "pcm", 2, 48000, 128 }, 3, false, short_blob },
        { "negative size", { "pcm", 2, 48000, 128 }, -4, false, short_blob },
        { "null blob", { "pcm", 2, 48000, 128 }, 4, true, short_blob },
        { "other codec", { "opus", 2, 48000, 128 }, 4, false, bad },
        { "no codec", { nullptr, 2, 48000, 128 }, 4, false, bad },
        { "blocksize 0", { "pcm", 2, 48000, 0 }, 4, false, bad },
        { "samplerate 0", { "pcm", 2, 0, 128 }, 4, false, bad },
        { "samplerate -1", { "pcm", 2, -1, 128 }, 4, false, bad },
    };
    for (const auto& r : rows)
    {
        const char* b = r.null_blob ? nullptr : chars (blob);
        auto enc = make_encoder (pcm);
        auto dec = make_decoder (pcm);
        // The encoder may write corrections back into the head it is given, so it gets a copy. The
        // original row then serves to show that a refusal changed nothing.
        ovo_format head = r.head;
        EXPECT_EQ (stderr_of ([&] { EXPECT_EQ (enc->read_format (head, b, r.size), -1) << r.name; }), r.log) << r.name;
        EXPECT_EQ (stderr_of ([&] { EXPECT_EQ (dec->read_format (r.head, b, r.size), -1) << r.name; }), r.log) << r.name;
        ovo_format_storage out {};
        EXPECT_EQ (enc->get_format (out), 0) << r.name;
        EXPECT_EQ (dec->get_format (out), 0) << r.name;
        EXPECT_EQ (head.nchannels, r.head.nchannels) << r.name;
    }
}

// On the encoder side a readable blob goes through the same corrections as a direct set: channel
// count 0 becomes 1 and code 7 becomes float32. The return value is the number of bytes consumed,
// 4 of the 8 offered, so a caller can tell where the settings end.
TEST (PcmCodec, EncoderReadFormatCorrectsAndHandsTheHeadBack)
{
    auto enc = make_encoder (pcm);
    const bytes blob = be32 ({ 7, 0x12345678 }); // only the first 4 bytes are read
    ovo_format head { "pcm", 0, 48000, 128 };
    int32_t used = 0;
    EXPECT_EQ (stderr_of ([&] { used = enc->read_format (head, chars (blob), 8); }),
               "PCM: bad channel count 0, using 1 channel\nPCM: bad bitdepth, using 32bit float\n");
    EXPECT_EQ (used, 4);
    EXPECT_EQ (head.nchannels, 1);
    // An address comparison: the head now points to the codec's own name instead of the string the
    // caller passed in.
    EXPECT_EQ (head.codec, pcm.name);
    EXPECT_EQ (applied (*enc).bitdepth, pcm_float32);
    EXPECT_EQ (enc->nchannels(), 1);
}

// The decoder must not replace an unknown code, since decoding with a guessed sample width would
// turn the payload into noise. It accepts the format silently, keeps the code, and then decodes 0
// samples with the output left untouched.
TEST (PcmCodec, DecoderReadFormatTakesTheBlobAsItIs)
{
    const struct { const char* name; int32_t code; bytes payload; int32_t decoded; std::vector<float> expect; } rows[] = {
        { "code 3 decodes doubles", pcm_float64, { 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xBF, 0xE0, 0, 0, 0, 0, 0, 0 }, 2, { 1.0f, -0.5f } },
        { "code 9 decodes nothing", 9, { 1, 2, 3, 4, 5, 6, 7, 8 }, 0, { 7.0f, 7.0f } },
        { "code -1 decodes nothing", -1, { 1, 2, 3, 4 }, 0, { 7.0f, 7.0f } },
    };
    for (const auto& r : rows)
    {
        auto dec = make_decoder (pcm);
        const bytes blob = be32 ({ r.code });
        // One stereo frame is two samples, so the 16-byte float64 payload exactly fills the
        // output.
        const ovo_format head { "pcm", 2, 48000, 1 };
        EXPECT_EQ (stderr_of ([&] { EXPECT_EQ (dec->read_format (head, chars (blob), 4), 4) << r.name; }), "") << r.name;
        EXPECT_EQ (applied (*dec).bitdepth, r.code) << r.name << ": no correction on the decoder side";
        float out[2] = { 7.0f, 7.0f };
        EXPECT_EQ (dec->decode (chars (r.payload), int32_t (r.payload.size()), out, 2), r.decoded) << r.name;
        EXPECT_EQ (std::vector<float> (out, out + 2), r.expect) << r.name;
    }
}

// The settings blob is a single big-endian 32-bit bitdepth. The state argument is optional:
// without one the value comes from the record, with one the state decides and the record's head is
// refreshed from it.
TEST (PcmCodec, WriteFormatWritesTheBitdepth)
{
    char buffer[8];
    // too small
    auto rec = pcm_format (2, 48000, 128, pcm_int24);
    EXPECT_EQ (stderr_of ([&] { EXPECT_EQ (pcm.encoder_writeformat (nullptr, &rec.header, buffer, 3), -1); }),
               "PCM: couldn't write settings - buffer too small!\n");
    // without a state: the record's own bitdepth
    std::memset (buffer, 0x55, sizeof buffer);
    EXPECT_EQ (pcm.encoder_writeformat (nullptr, &rec.header, buffer, 4), 4);
    // The fifth byte is the untouched 0x55 fill, so exactly 4 bytes were written.
    EXPECT_EQ (bytes (buffer, buffer + 5), (bytes { 0, 0, 0, 1, 0x55 }));
    // with a state: the state's head overwrites the record's, and the state's bitdepth is written
    auto enc = pcm_encoder (pcm_float64, 2);
    // Every field differs from the encoder's format, so each value found afterwards shows which
    // side it came from.
    auto other = pcm_format (7, 8000, 16, pcm_int16);
    EXPECT_EQ (enc->write_format (other.header, buffer, sizeof buffer), 4);
    EXPECT_EQ (bytes (buffer, buffer + 4), be32 ({ pcm_float64 }));
    EXPECT_EQ (other.header.nchannels, 2);
    EXPECT_EQ (other.header.samplerate, 48000);
    EXPECT_EQ (other.header.blocksize, 128);
    EXPECT_EQ (other.header.codec, pcm.name);
    EXPECT_EQ (other.bitdepth, pcm_int16) << "only the head is overwritten";
}

// Capacity checks are all or nothing: a block that does not fit in full yields 0 and leaves the
// output alone, on both the encode and the decode side. Zero and negative sizes also yield 0.
TEST (PcmCodec, SizesAreGuarded)
{
    // 128 stereo float32 frames need exactly 1024 bytes.
    {
        auto enc = pcm_encoder (pcm_float32, 2);
        std::vector<float> x (256, 0.25f);
        // One byte longer than the capacity passed in, so index 1024 can reveal a write past the
        // end.
        std::vector<char> out (1024 + 1, 0x55);
        EXPECT_EQ (enc->encode (x.data(), 256, out.data(), 1023), 0);
        EXPECT_EQ (out[0], 0x55) << "nothing written when it doesn't fit";
        EXPECT_EQ (enc->encode (x.data(), 256, out.data(), 1024), 1024);
        EXPECT_EQ (out[1024], 0x55);
        EXPECT_EQ (enc->encode (x.data(), 0, out.data(), 1024), 0);
        EXPECT_EQ (enc->encode (x.data(), -2, out.data(), 1024), 0);
    }
    // A 10-byte int24 payload holds 3 whole samples; the trailing byte is ignored.
    {
        auto dec = pcm_decoder (pcm_int24);
        const bytes payload { 0x40, 0, 0, 0xC0, 0, 0, 0x7F, 0xFF, 0xFF, 0x12 };
        float out[4] = { 9, 9, 9, 9 };
        // Here the output has room for one more sample than the payload holds: 10 / 3 gives 3
        // samples with 1 byte left over, and the fourth slot keeps its 9.0.
        EXPECT_EQ (dec->decode (chars (payload), 10, out, 4), 3);
        EXPECT_EQ (out[0], 0.5f);
        EXPECT_EQ (out[1], -0.5f);
        EXPECT_EQ (out[3], 9.0f);
    }
    // A payload larger than the output decodes nothing.
    {
        auto dec = pcm_decoder (pcm_int16);
        const bytes payload (10, 0x11);
        float out[5] = { 9, 9, 9, 9, 9 };
        // Ten bytes are five int16 samples against room for four. The decoder does not deliver the
        // four that would fit, and the loop below must run before the next call, which fills all
        // five slots.
        EXPECT_EQ (dec->decode (chars (payload), 10, out, 4), 0);
        for (float v : out)
            EXPECT_EQ (v, 9.0f);
        EXPECT_EQ (dec->decode (chars (payload), 10, out, 5), 5);
        EXPECT_EQ (dec->decode (chars (payload), 0, out, 5), 0);
        EXPECT_EQ (dec->decode (chars (payload), -2, out, 5), 0);
    }
    // A lost block (null payload) is n zeros and counts 0.
    {
        auto dec = pcm_decoder (pcm_int16, 2);
        float out[7] = { 9, 9, 9, 9, 9, 9, 9 };
        // The size of 100 has no effect when the payload is null. The fill follows the output
        // capacity of 6, so the seventh slot stays as it was.
        EXPECT_EQ (dec->decode (nullptr, 100, out, 6), 0);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (out[i], 0.0f);
        EXPECT_EQ (out[6], 9.0f);
    }
}

// Limits are tested on both sides: 255 channels, 1536000 Hz and a block of ovo_max_encoded_block
// bytes pass, one more of each fails. A refusal must leave the earlier format fully in force, so
// the stream can go on decoding.
TEST (PcmCodec, DecoderRefusesFormatsNoSourceSendsAndKeepsThePrevious)
{
    // float32 stereo: 4 * 2 bytes a frame; 64 frames of 4016 bytes hold 32128 of them.
    const int32_t most_stereo_float = ovo_max_encoded_block / 8;
    // The huge block guards the size arithmetic: 255 channels * 8 bytes * INT32_MAX is about
    // 4.4e12, and in wrapping 32-bit math it would come out as -2040 and slip under the limit. An
    // unknown code such as 9 is measured as one byte a sample, so a mono block may have as many
    // frames as the limit has bytes.
    const struct { const char* name; ovo_format head; int32_t code; bool accepted; } rows[] = {
        { "255 channels", { "pcm", 255, 48000, 128 }, pcm_int16, true },
        { "256 channels", { "pcm", 256, 48000, 128 }, pcm_int16, false },
        { "0 channels", { "pcm", 0, 48000, 128 }, pcm_int16, false },
        { "-1 channels", { "pcm", -1, 48000, 128 }, pcm_int16, false },
        { "1536000 Hz", { "pcm", 2, 1536000, 128 }, pcm_int16, true },
        { "1536001 Hz", { "pcm", 2, 1536001, 128 }, pcm_int16, false },
        { "INT32_MAX Hz", { "pcm", 2, INT32_MAX, 128 }, pcm_int16, false },
        { "largest block", { "pcm", 2, 48000, most_stereo_float }, pcm_float32, true },
        { "block one frame too large", { "pcm", 2, 48000, most_stereo_float + 1 }, pcm_float32, false },
        { "huge block", { "pcm", 255, 48000, INT32_MAX }, pcm_float64, false },
        { "code 9, largest block", { "pcm", 1, 48000, ovo_max_encoded_block }, 9, true },
        { "code 9, block too large", { "pcm", 1, 48000, ovo_max_encoded_block + 1 }, 9, false },
    };
    for (const auto& r : rows)
    {
        // Starts from int24, a code that no row uses, so even a partly applied format would show
        // in the comparison or in the final decode.
        auto dec = pcm_decoder (pcm_int24, 2);
        const ovo_format_pcm before = applied (*dec);
        const bytes blob = be32 ({ r.code });
        int32_t used = 0;
        const std::string log = stderr_of ([&] { used = dec->read_format (r.head, chars (blob), 4); });
        if (r.accepted)
        {
            EXPECT_EQ (used, 4) << r.name;
            EXPECT_EQ (log, "") << r.name;
            EXPECT_EQ (dec->blocksize(), r.head.blocksize) << r.name;
            continue;
        }
        EXPECT_EQ (used, -1) << r.name;
        EXPECT_EQ (log, "PCM: bad format!\n") << r.name;
        EXPECT_TRUE (same_format (applied (*dec), before)) << r.name;
        EXPECT_EQ (dec->nchannels(), 2) << r.name;
        EXPECT_EQ (dec->blocksize(), 128) << r.name;
        // Six bytes are two samples only as int24. Read as int16 they would be three, too many for
        // the output, and the call would return 0.
        const bytes payload { 0x40, 0, 0, 0xC0, 0, 0 };
        float out[2] = {};
        EXPECT_EQ (dec->decode (chars (payload), 6, out, 2), 2) << r.name << ": still decodes the previous format";
        EXPECT_EQ (out[0], 0.5f) << r.name;
    }
}

// Each slot must accept a null state and answer with its own failure value: -1 from the calls that
// read or write settings, 0 from the others. The records, blobs and buffers are otherwise well
// formed, so the missing state is what the set, read and encode results depend on.
TEST (PcmCodec, NullStatesAndReset)
{
    ovo_format_storage out {};
    auto f = pcm_format (2, 48000, 128, pcm_int16);
    const bytes blob = be32 ({ pcm_int16 });
    float x[2] = { 0.5f, 0.5f };
    char buffer[8];
    EXPECT_EQ (pcm.encoder_setformat (nullptr, &f.header), 0);
    EXPECT_EQ (pcm.encoder_getformat (nullptr, &out), 0);
    EXPECT_EQ (pcm.encoder_readformat (nullptr, &f.header, chars (blob), 4), -1);
    EXPECT_EQ (pcm.decoder_readformat (nullptr, &f.header, chars (blob), 4), -1);
    // Fails because the record is missing too. A null state alone is allowed here, as the settings
    // can then come from the record.
    EXPECT_EQ (pcm.encoder_writeformat (nullptr, nullptr, buffer, 8), -1);
    EXPECT_EQ (pcm.encoder_encode (nullptr, x, 2, buffer, 8), 0);
    EXPECT_EQ (pcm.decoder_decode (nullptr, buffer, 4, x, 2), 0);
    EXPECT_EQ (pcm.encoder_reset (nullptr), 0);
    EXPECT_EQ (pcm.decoder_reset (nullptr), 0);
    pcm.encoder_free (nullptr);
    pcm.decoder_free (nullptr);

    auto enc = make_encoder (pcm);
    // Reset succeeds on an encoder that has not been given a format yet, which tells an existing
    // state apart from the null one above.
    EXPECT_TRUE (enc->reset()) << "nothing to reset, but a state";
    auto dec = pcm_decoder (pcm_int16);
    EXPECT_TRUE (dec->reset());
}
