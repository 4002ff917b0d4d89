// The "opus" codec on libopus's multistream encoder and decoder (float samples).
// Every channel is its own mono stream: streams = channels, coupled streams = 0,
// mapping 0..n-1 and 255 (no channel) for the rest of the 256 entries. A single channel uses
// the plain encoder and decoder, whose packets are the one-stream multistream packets.
//
// Settings blob (wire), big-endian int32 values:
//   +0   bitrate           bits per second of the whole multistream
//   +4   complexity
//   +8   signal_type
//   +12  application_type  (absent in a 12-byte blob, which means 2049)
// Writers always write 16 bytes; readers take 12 or more (the first 16 are used).
//
// State (encoder and decoder alike): the applied ovo_format_opus (`codec` null until one is
// applied) and the libopus object (null until created), zero-filled when created.
// Threads: none of its own; an instance is used under its owner's format lock. Encoding and
// decoding neither allocate nor log; format functions allocate and may log.

#include "ovo_codec_class.h"

#include "log.h"

#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char opus_name[] = "opus";

constexpr int32_t default_application = OPUS_APPLICATION_AUDIO; // 2049

// One channel is coded with libopus's plain encoder and decoder, more with its multistream
// ones (a mono stream per channel). A multistream packet of one stream is a plain Opus packet,
// so both ends are free to choose; the plain calls spare the multistream ones' per-call work
// (they size every stream's state again at every call, which on some machines costs more
// than coding the block).

/** A libopus encoder of either kind (zero-filled: none). */
struct opus_encoder_handle
{
    OpusEncoder* mono;
    OpusMSEncoder* multi;
    int32_t size;  // bytes of the libopus state, one position-independent allocation

    bool valid() const { return mono != nullptr || multi != nullptr; }
    template <class... A>
    int ctl(int request, A... args) const
    {
        return mono != nullptr ? opus_encoder_ctl(mono, request, args...) : opus_multistream_encoder_ctl(multi, request, args...);
    }
    void destroy()
    {
        if (mono != nullptr)
            opus_encoder_destroy(mono);
        if (multi != nullptr)
            opus_multistream_encoder_destroy(multi);
        *this = opus_encoder_handle{};
    }
    void* raw() const { return mono != nullptr ? static_cast<void*>(mono) : static_cast<void*>(multi); }
};

/** A libopus decoder of either kind (zero-filled: none). */
struct opus_decoder_handle
{
    OpusDecoder* mono;
    OpusMSDecoder* multi;

    bool valid() const { return mono != nullptr || multi != nullptr; }
    void destroy()
    {
        if (mono != nullptr)
            opus_decoder_destroy(mono);
        if (multi != nullptr)
            opus_multistream_decoder_destroy(multi);
        *this = opus_decoder_handle{};
    }
};

struct opus_encoder_state
{
    ovo_format_opus format;
    opus_encoder_handle encoder;
};

struct opus_decoder_state
{
    ovo_format_opus format;
    opus_decoder_handle decoder;
};

bool is_opus(const ovo_format* f) { return f != nullptr && f->codec != nullptr && std::strcmp(f->codec, opus_name) == 0; }

bool is_opus_rate(int32_t rate)
{
    return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

/** Mapping 0..n-1 then 255. */
struct channel_mapping
{
    explicit channel_mapping(int32_t nchannels)
    {
        for (int i = 0; i < 256; ++i)
            map[i] = i < nchannels ? static_cast<unsigned char>(i) : 255;
    }
    unsigned char map[256];
};

int32_t read_be32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]));
}

void write_be32(char* p, int32_t value)
{
    const auto v = uint32_t(value);
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

void validate_format(ovo_format_opus& f)
{
    if (!is_opus_rate(f.header.samplerate))
        f.header.samplerate = 48000;
    if (f.header.nchannels < 1 || f.header.nchannels > 255)
    {
        ovo::log_line("Opus: channel count " + std::to_string(f.header.nchannels) + " out of range - using 1 channels");
        f.header.nchannels = 1;
    }
    const int32_t m = f.header.samplerate / 400; // 2.5 ms
    if (f.header.blocksize < m)
        f.header.blocksize = m;
    else if (f.header.blocksize > 24 * m)
        f.header.blocksize = 24 * m; // 60 ms
    else
    {
        int32_t size = m;
        while (size * 2 <= f.header.blocksize && size * 2 <= 16 * m) // up to 40 ms
            size *= 2;
        f.header.blocksize = size;
    }
    if (f.application_type == 0)
        f.application_type = default_application;
}

/** Record from a head and a settings blob of at least 12 bytes; returns the bytes used. */
int32_t record_from_blob(ovo_format_opus& f, const ovo_format& head, const char* blob, int32_t size)
{
    f.header = head;
    f.bitrate = read_be32(blob);
    f.complexity = read_be32(blob + 4);
    f.signal_type = read_be32(blob + 8);
    if (size >= 16)
    {
        f.application_type = read_be32(blob + 12);
        return 16;
    }
    f.application_type = default_application;
    return 12;
}

/** Steps shared by both read functions. */
bool check_read(const ovo_format* head, const char* blob, int32_t size)
{
    if (!is_opus(head))
    {
        ovo::log_line("opus: wrong format!");
        return false;
    }
    if (size < 12 || blob == nullptr)
    {
        ovo::log_line("Opus: couldn't read format - too little data!");
        return false;
    }
    return true;
}

int32_t codec_getformat(void* state, ovo_format_storage* out)
{
    // Both states begin with the applied ovo_format_opus.
    const auto* f = static_cast<const ovo_format_opus*>(state);
    if (f == nullptr || out == nullptr || f->header.codec == nullptr)
        return 0;
    static_assert(sizeof(ovo_format_opus) <= sizeof(ovo_format_storage), "storage too small");
    std::memcpy(out, f, sizeof(ovo_format_opus));
    return int32_t(sizeof(ovo_format_opus));
}

// ---- encoder ----

void* encoder_new() { return std::calloc(1, sizeof(opus_encoder_state)); }

void encoder_free(void* state)
{
    auto* s = static_cast<opus_encoder_state*>(state);
    if (s == nullptr)
        return;
    s->encoder.destroy();
    std::free(s);
}

int32_t encoder_setformat(void* state, ovo_format* format)
{
    auto* s = static_cast<opus_encoder_state*>(state);
    if (s == nullptr || !is_opus(format))
        return 0;
    auto& f = *reinterpret_cast<ovo_format_opus*>(format);
    validate_format(f);

    s->encoder.destroy();
    int error = OPUS_OK;
    opus_encoder_handle enc{};
    if (f.header.nchannels == 1)
    {
        enc.mono = opus_encoder_create(f.header.samplerate, 1, f.application_type, &error);
        enc.size = opus_encoder_get_size(1);
    }
    else
    {
        const channel_mapping mapping(f.header.nchannels);
        enc.multi = opus_multistream_encoder_create(f.header.samplerate, f.header.nchannels, f.header.nchannels, 0,
                                                    mapping.map, f.application_type, &error);
        enc.size = opus_multistream_encoder_get_size(f.header.nchannels, 0);
    }
    if (!enc.valid() || error != OPUS_OK)
    {
        enc.destroy();
        ovo::log_line("Opus: opus_encoder_create() failed with error code " + std::to_string(error));
        return 0; // no encoder now; the previous format stays recorded
    }
    opus_int32 value = 0;
    enc.ctl(OPUS_SET_COMPLEXITY(f.complexity));
    if (enc.ctl(OPUS_GET_COMPLEXITY(&value)) == OPUS_OK)
        f.complexity = value;
    enc.ctl(OPUS_SET_BITRATE(f.bitrate));
    enc.ctl(OPUS_SET_SIGNAL(f.signal_type));
    if (enc.ctl(OPUS_GET_SIGNAL(&value)) == OPUS_OK)
        f.signal_type = value;

    s->encoder = enc;
    s->format = f;
    s->format.header.codec = opus_name;
    return 1;
}

int32_t encoder_readformat(void* state, ovo_format* head, const char* blob, int32_t size)
{
    if (state == nullptr || !check_read(head, blob, size))
        return -1;
    ovo_format_opus f;
    const int32_t used = record_from_blob(f, *head, blob, size);
    if (encoder_setformat(state, &f.header) == 0)
        return -1;
    *head = static_cast<opus_encoder_state*>(state)->format.header;
    return used;
}

int32_t encoder_writeformat(void* state, ovo_format* format, char* buffer, int32_t size)
{
    if (size < 16 || buffer == nullptr)
    {
        ovo::log_line("Opus: couldn't write settings");
        return -1;
    }
    const ovo_format_opus* settings;
    if (state != nullptr)
    {
        settings = &static_cast<const opus_encoder_state*>(state)->format;
        if (format != nullptr)
            *format = settings->header;
    }
    else if (format != nullptr)
        settings = reinterpret_cast<const ovo_format_opus*>(format);
    else
        return -1;
    write_be32(buffer, settings->bitrate);
    write_be32(buffer + 4, settings->complexity);
    write_be32(buffer + 8, settings->signal_type);
    write_be32(buffer + 12, settings->application_type);
    return 16;
}

int32_t encoder_encode(void* state, const float* samples, int32_t n, char* buffer, int32_t size)
{
    auto* s = static_cast<opus_encoder_state*>(state);
    if (s == nullptr || !s->encoder.valid() || samples == nullptr || buffer == nullptr || n <= 0 || size <= 0)
        return 0;
    const int32_t frames = n / s->format.header.nchannels;
    if (frames <= 0)
        return 0;
    auto* out = reinterpret_cast<unsigned char*>(buffer);
    const opus_int32 bytes = s->encoder.mono != nullptr ? opus_encode_float(s->encoder.mono, samples, frames, out, size)
                                                         : opus_multistream_encode_float(s->encoder.multi, samples, frames, out, size);
    return bytes > 0 ? bytes : 0;
}

int32_t encoder_reset(void* state)
{
    auto* s = static_cast<opus_encoder_state*>(state);
    if (s == nullptr || !s->encoder.valid())
        return 0;
    s->encoder.ctl(OPUS_RESET_STATE);
    return 1;
}

/** Makes `dst` continue exactly where `src` is: both must have the same applied format (the
    libopus state is one position-independent allocation, so a copy is a whole state). */
int32_t encoder_copystate(void* dst, const void* src)
{
    auto* d = static_cast<opus_encoder_state*>(dst);
    const auto* s = static_cast<const opus_encoder_state*>(src);
    if (d == nullptr || s == nullptr || !d->encoder.valid() || !s->encoder.valid() || d->encoder.size != s->encoder.size
        || (d->encoder.mono == nullptr) != (s->encoder.mono == nullptr))
        return 0;
    const auto& a = d->format;
    const auto& b = s->format;
    if (a.header.nchannels != b.header.nchannels || a.header.samplerate != b.header.samplerate
        || a.header.blocksize != b.header.blocksize || a.bitrate != b.bitrate || a.complexity != b.complexity
        || a.signal_type != b.signal_type || a.application_type != b.application_type)
        return 0;
    if (d != s)
        std::memcpy(d->encoder.raw(), s->encoder.raw(), size_t(s->encoder.size));
    return 1;
}

// ---- decoder ----

void* decoder_new() { return std::calloc(1, sizeof(opus_decoder_state)); }

void decoder_free(void* state)
{
    auto* s = static_cast<opus_decoder_state*>(state);
    if (s == nullptr)
        return;
    s->decoder.destroy();
    std::free(s);
}

/** Makes the decoder for `f`; only when that succeeds does it replace the previous one. */
int32_t decoder_dosetformat(opus_decoder_state* s, const ovo_format_opus& f)
{
    if (f.header.nchannels < 1 || f.header.nchannels > 255)
    {
        ovo::log_line("Opus: channel count " + std::to_string(f.header.nchannels) + " out of range");
        return 0;
    }
    int error = OPUS_OK;
    opus_decoder_handle dec{};
    if (f.header.nchannels == 1)
        dec.mono = opus_decoder_create(f.header.samplerate, 1, &error);
    else
    {
        const channel_mapping mapping(f.header.nchannels);
        dec.multi = opus_multistream_decoder_create(f.header.samplerate, f.header.nchannels, f.header.nchannels, 0,
                                                    mapping.map, &error);
    }
    if (!dec.valid() || error != OPUS_OK)
    {
        dec.destroy();
        ovo::log_line("Opus: opus_decoder_create() failed with error code " + std::to_string(error));
        return 0;
    }
    s->decoder.destroy();
    s->decoder = dec;
    s->format = f;
    s->format.header.codec = opus_name;
    return 1;
}

int32_t decoder_setformat(void* state, ovo_format* format)
{
    auto* s = static_cast<opus_decoder_state*>(state);
    if (s == nullptr || !is_opus(format))
        return 0;
    auto& f = *reinterpret_cast<ovo_format_opus*>(format);
    validate_format(f);
    return decoder_dosetformat(s, f);
}

int32_t decoder_readformat(void* state, const ovo_format* head, const char* blob, int32_t size)
{
    auto* s = static_cast<opus_decoder_state*>(state);
    if (s == nullptr || !check_read(head, blob, size))
        return -1;
    ovo_format_opus f;
    const int32_t used = record_from_blob(f, *head, blob, size);
    // A conforming source sends a libopus rate and at most 60 ms per block (validate_format);
    // the channel count is checked by decoder_dosetformat.
    const int32_t rate = f.header.samplerate;
    if (!is_opus_rate(rate) || f.header.blocksize < 1 || f.header.blocksize > 24 * (rate / 400))
    {
        ovo::log_line("Opus: bad format!");
        return -1;
    }
    return decoder_dosetformat(s, f) > 0 ? used : -1;
}

int32_t decoder_decode(void* state, const char* bytes, int32_t size, float* out, int32_t n)
{
    auto* s = static_cast<opus_decoder_state*>(state);
    if (s == nullptr || !s->decoder.valid() || out == nullptr || n <= 0)
        return 0;
    const int32_t nchannels = s->format.header.nchannels;
    if (n % nchannels != 0)
        return 0;
    if (bytes == nullptr)
        size = 0; // loss concealment
    else if (size < 0)
        return OPUS_BAD_ARG;
    // No Opus packet is longer than 120 ms; libopus limits its frame count the same way.
    const int32_t max_frames = s->format.header.samplerate / 25 * 3;
    const int32_t frames = n / nchannels < max_frames ? n / nchannels : max_frames;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    return s->decoder.mono != nullptr ? opus_decode_float(s->decoder.mono, in, size, out, frames, 0)
                                      : opus_multistream_decode_float(s->decoder.multi, in, size, out, frames, 0);
}

int32_t decoder_reset(void* state)
{
    auto* s = static_cast<opus_decoder_state*>(state);
    if (s == nullptr || !s->decoder.valid())
        return 0;
    if (s->decoder.mono != nullptr)
        opus_decoder_ctl(s->decoder.mono, OPUS_RESET_STATE);
    else
        opus_multistream_decoder_ctl(s->decoder.multi, OPUS_RESET_STATE);
    return 1;
}

} // namespace

const ovo_codec_class ovo_opus_codec_class = {
    opus_name,
    encoder_new,
    encoder_free,
    encoder_setformat,
    codec_getformat,     // encoder_getformat
    encoder_readformat,
    encoder_writeformat,
    encoder_encode,
    encoder_reset,
    decoder_new,
    decoder_free,
    decoder_setformat,
    codec_getformat,     // decoder_getformat
    decoder_readformat,
    decoder_decode,
    decoder_reset,
};

int32_t ovo_opus_encoder_copystate(void* dst, const void* src) { return encoder_copystate(dst, src); }
