// The codec registry and the encoder/decoder instances made through it.

#include "codec_test_support.h"

#include <cstring>

using namespace codec_test;

namespace {

// A table that must never be used: registering it under a taken name has to be refused.
const ovo_codec_class impostor = { "pcm" };

} // namespace

// The first registration wins. The codecs must be initialized beforehand, otherwise the impostor
// would take the free name and stay in the registry for later tests in the same process.
TEST (CodecRegistry, RegisteringATakenNameFailsAndKeepsTheFirstTable)
{
    ovo_initialize();
    // Starts at 1 so that the expected 0 has to come from the call itself.
    int32_t result = 1;
    const std::string log = stderr_of ([&] { result = ovo_register_codec ("pcm", &impostor); });
    EXPECT_EQ (result, 0);
    EXPECT_EQ (log, "ovo: codec pcm already registered!\n");
    const ovo::codec* pcm = ovo::find_codec ("pcm");
    ASSERT_NE (pcm, nullptr);
    // Compares table addresses, since the impostor carries the same name and a text comparison
    // could not tell them apart.
    EXPECT_EQ (&pcm->table(), &ovo_pcm_codec_class);
}

// A repeated registration would print the "already registered" message, so an empty log shows that
// the second call does not try again. It holds whether or not an earlier test has already
// initialized the library.
TEST (CodecRegistry, InitializeTwiceRegistersNothingMoreAndWritesNothing)
{
    const std::string log = stderr_of ([] { ovo_initialize(); ovo_initialize(); });
    EXPECT_EQ (log, "");
    ASSERT_NE (ovo::find_codec ("pcm"), nullptr);
    ASSERT_NE (ovo::find_codec ("opus"), nullptr);
    EXPECT_EQ (&ovo::find_codec ("pcm")->table(), &ovo_pcm_codec_class);
    EXPECT_EQ (&ovo::find_codec ("opus")->table(), &ovo_opus_codec_class);
    EXPECT_STREQ (ovo::find_codec ("opus")->name(), "opus");
}

// The near misses each rule out a looser comparison: other case, a space before or after, and the
// prefix "pc". Empty and null names must simply find nothing.
TEST (CodecRegistry, NamesCompareExactly)
{
    ovo_initialize();
    const struct { const char* name; bool found; } rows[] = {
        { "pcm", true }, { "opus", true }, { "PCM", false }, { "opus ", false }, { " pcm", false },
        { "Opus", false }, { "", false }, { "pc", false }, { nullptr, false },
    };
    for (const auto& r : rows)
        EXPECT_EQ (ovo::find_codec (r.name) != nullptr, r.found) << (r.name ? r.name : "(null)");
}

namespace {

// One codec's entry for a test that treats codecs alike. The record is kept in generic storage, so
// rows for codecs with different record types fit in one list.
struct FormatRow
{
    const char* name;
    const ovo_codec_class* table;
    ovo_format_storage format;   // a record to apply
    int32_t size;                // size getformat reports afterwards
};

// Copies a codec's own record to the front of zeroed storage. The record must start with the
// common head and be no larger than the storage, because nothing here checks the size.
template <typename Record>
ovo_format_storage store (const Record& r)
{
    ovo_format_storage s {};
    std::memcpy (&s, &r, sizeof r);
    return s;
}

std::vector<FormatRow> format_rows()
{
    return {
        { "pcm", &ovo_pcm_codec_class, store (pcm_format (2, 48000, 128, pcm_int24)), int32_t (sizeof (ovo_format_pcm)) },
        { "opus", &ovo_opus_codec_class, store (opus_format (2, 48000, 960)), int32_t (sizeof (ovo_format_opus)) },
    };
}

} // namespace

// Uses the tables directly instead of a registry lookup. A zero size is how a caller recognizes a
// state without a format; after a successful set the size is that of the codec's own record, not
// of the larger generic storage.
TEST (CodecRegistry, GetFormatIsZeroOnAFreshStateAndTheRecordSizeAfterASet)
{
    for (auto& r : format_rows())
    {
        auto enc = make_encoder (*r.table);
        auto dec = make_decoder (*r.table);
        ovo_format_storage out {};
        EXPECT_EQ (enc->get_format (out), 0) << r.name;
        EXPECT_EQ (dec->get_format (out), 0) << r.name;

        // Separate copies, since setting a format may correct the record in place. Both results
        // are later compared with f1 as the encoder left it, so encoder and decoder must agree.
        auto f1 = r.format, f2 = r.format;
        ASSERT_TRUE (enc->set_format (f1.header)) << r.name;
        ASSERT_TRUE (dec->set_format (f2.header)) << r.name;
        auto check = [&] (const char* who, int32_t size, const ovo_format_storage& got) {
            EXPECT_EQ (size, r.size) << r.name << " " << who;
            EXPECT_EQ (got.header.nchannels, f1.header.nchannels) << r.name << " " << who;
            EXPECT_EQ (got.header.samplerate, f1.header.samplerate) << r.name << " " << who;
            EXPECT_EQ (got.header.blocksize, f1.header.blocksize) << r.name << " " << who;
            // the codec's own int32 fields follow the head without padding
            EXPECT_EQ (std::memcmp (got.data, f1.data, size_t (r.size) - sizeof (ovo_format)), 0) << r.name << " " << who;
            EXPECT_EQ (got.header.codec, r.table->name) << r.name << " " << who << ": codec points to the codec's own name";
        };
        ovo_format_storage from_enc {}, from_dec {};
        // The storage is passed by reference, so check sees it after get_format has filled it,
        // whatever order the arguments are evaluated in. Taking it by value could copy it while
        // still empty.
        check ("encoder", enc->get_format (from_enc), from_enc);
        check ("decoder", dec->get_format (from_dec), from_dec);
    }
}

// A new instance has a state and the right name but no format yet, which shows as 0 for channels,
// samplerate and blocksize.
TEST (CodecRegistry, InstancesComeFromTheRegisteredCodec)
{
    ovo_initialize();
    for (const char* name : { "pcm", "opus" })
    {
        const ovo::codec* c = ovo::find_codec (name);
        ASSERT_NE (c, nullptr);
        auto enc = c->create_encoder();
        auto dec = c->create_decoder();
        ASSERT_NE (enc, nullptr) << name;
        ASSERT_NE (dec, nullptr) << name;
        EXPECT_STREQ (enc->name(), name);
        EXPECT_STREQ (dec->name(), name);
        EXPECT_NE (enc->state(), nullptr);
        // The casts to the common base let encoder and decoder share one list.
        for (const ovo::codec_instance* i : { (ovo::codec_instance*) enc.get(), (ovo::codec_instance*) dec.get() })
        {
            EXPECT_EQ (i->nchannels(), 0) << name;
            EXPECT_EQ (i->samplerate(), 0) << name;
            EXPECT_EQ (i->blocksize(), 0) << name;
        }
    }
}

// The instance's own figures must follow the state: they change after an accepted call, with
// corrected values where there were any, and stay put after a refused one. Each refused head
// differs from the accepted one, so figures copied too early would be noticed.
TEST (CodecRegistry, InstancesCopyTheAppliedFiguresOnlyOnSuccess)
{
    ovo_initialize();
    struct Expect { int32_t nchannels, samplerate, blocksize; };
    auto figures = [] (const ovo::codec_instance& i) { return Expect { i.nchannels(), i.samplerate(), i.blocksize() }; };
    auto same = [] (Expect a, Expect b) { return a.nchannels == b.nchannels && a.samplerate == b.samplerate && a.blocksize == b.blocksize; };

    // PCM encoder: a set applies the record as given (or corrected); another codec's record changes nothing.
    {
        auto enc = ovo::find_codec ("pcm")->create_encoder();
        auto good = pcm_format (2, 48000, 128, pcm_float32);
        ASSERT_TRUE (enc->set_format (good.header));
        EXPECT_TRUE (same (figures (*enc), { 2, 48000, 128 }));
        auto opus = opus_format (1, 8000, 20);
        EXPECT_FALSE (enc->set_format (opus.header));
        EXPECT_TRUE (same (figures (*enc), { 2, 48000, 128 }));
        auto bad = pcm_format (0, 0, 0, 5);
        // The capture only keeps the expected correction messages out of the test output; its text
        // is not checked here.
        stderr_of ([&] { EXPECT_TRUE (enc->set_format (bad.header)); });
        EXPECT_TRUE (same (figures (*enc), { 1, 44100, 64 })) << "the corrected figures are copied";
    }
    // Opus encoder: corrections are copied; a creation failure keeps the figures.
    {
        auto enc = ovo::find_codec ("opus")->create_encoder();
        // Both bad figures are replaced, 44100 Hz by 48000 and 1000 frames by 960, and the
        // instance must report the replacements.
        auto f = opus_format (2, 44100, 1000);
        ASSERT_TRUE (enc->set_format (f.header));
        EXPECT_TRUE (same (figures (*enc), { 2, 48000, 960 }));
        const bytes blob = be32 ({ 64000, 10, 3002, 1234 });
        ovo_format head { "opus", 1, 48000, 480 };
        stderr_of ([&] { EXPECT_EQ (enc->read_format (head, chars (blob), 16), -1); });
        EXPECT_TRUE (same (figures (*enc), { 2, 48000, 960 }));
    }
    // PCM decoder: a refused blob keeps the figures of the last accepted one.
    {
        auto dec = ovo::find_codec ("pcm")->create_decoder();
        const bytes blob = be32 ({ pcm_int16 });
        const ovo_format head { "pcm", 2, 44100, 256 };
        ASSERT_EQ (dec->read_format (head, chars (blob), 4), 4);
        EXPECT_TRUE (same (figures (*dec), { 2, 44100, 256 }));
        const ovo_format other { "pcm", 1, 48000, 64 };
        // The same 4-byte blob is offered as 3 bytes, so the size alone causes the refusal, while
        // the head itself is acceptable.
        stderr_of ([&] { EXPECT_EQ (dec->read_format (other, chars (blob), 3), -1); });
        EXPECT_TRUE (same (figures (*dec), { 2, 44100, 256 }));
    }
}

// The codec object can write settings from a record alone, before any encoder exists. PCM yields
// one 32-bit value and Opus four, in the order they are given to opus_format and each big-endian:
// 96000 becomes 00 01 77 00. The 16-byte buffer is exactly what Opus needs.
TEST (CodecRegistry, SettingsBlobWithoutAnInstance)
{
    ovo_initialize();
    auto pcm = pcm_format (2, 48000, 128, pcm_float64);
    char buffer[16] = {};
    EXPECT_EQ (ovo::find_codec ("pcm")->write_format (pcm.header, buffer, sizeof buffer), 4);
    EXPECT_EQ (bytes (buffer, buffer + 4), be32 ({ pcm_float64 }));
    auto opus = opus_format (2, 48000, 960, 96000, 5, 3001, 2051);
    EXPECT_EQ (ovo::find_codec ("opus")->write_format (opus.header, buffer, sizeof buffer), 16);
    EXPECT_EQ (bytes (buffer, buffer + 16), be32 ({ 96000, 5, 3001, 2051 }));
}
