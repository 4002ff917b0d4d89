// The "pcm" codec: every float sample becomes a big-endian integer or float of a chosen width.
//
// Settings blob (wire), 4 bytes:
//   +0  int32 BE  bitdepth (sample-format code: 0 int16, 1 int24, 2 float32, 3 float64)
// Payload: nchannels * blocksize interleaved samples, each big-endian:
//   int16    2 bytes  x * 32767 + 0.5 clamped to -32768..32767, truncated toward zero
//   int24    3 bytes  bits 31..8 of (x * 2^31 + 0.5) toward zero, clamped at full scale
//   float32  4 bytes  IEEE-754 single
//   float64  8 bytes  IEEE-754 double
//
// State (encoder and decoder alike): exactly one ovo_format_pcm, zero-filled when created;
// its `codec` is null until a format is applied, then points to pcm_name.
// Threads: none of its own; an instance is used under its owner's format lock. Encoding and
// decoding neither allocate nor log; format functions may log.

#include "ovo_codec_class.h"

#include "log.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char pcm_name[] = "pcm";

/** Highest sample rate a decoder accepts from the network (8 x 192 kHz). */
constexpr int64_t max_network_samplerate = 1536000;

ovo_format_pcm* as_pcm(void* state) { return static_cast<ovo_format_pcm*>(state); }

bool is_pcm(const ovo_format* f) { return f != nullptr && f->codec != nullptr && std::strcmp(f->codec, pcm_name) == 0; }

int32_t bytes_per_sample(int32_t bitdepth)
{
    switch (bitdepth)
    {
        case pcm_int16: return 2;
        case pcm_int24: return 3;
        case pcm_float32: return 4;
        case pcm_float64: return 8;
        default: return 0;
    }
}

int32_t read_be32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]));
}

void write_be32(char* p, uint32_t v)
{
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

// Byte order swaps between the host and the wire (big-endian); each is its own inverse.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__, "byte order");
constexpr bool host_is_big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
inline uint32_t to_big_endian(uint32_t v) { return host_is_big_endian ? v : __builtin_bswap32(v); }
inline uint64_t to_big_endian(uint64_t v) { return host_is_big_endian ? v : __builtin_bswap64(v); }

// ---- conversions (computed in 32-bit float) ----

int32_t to_int16(float x)
{
    if (std::isnan(x))
        return 0;
    float v = x * 32767.0f + 0.5f;
    if (v < -32768.0f)
        v = -32768.0f;
    else if (v > 32767.0f)
        v = 32767.0f;
    return static_cast<int32_t>(v); // truncates toward zero
}

int32_t to_int24_word(float x)
{
    if (std::isnan(x))
        return 0;
    const float v = x * 2147483648.0f + 0.5f;
    // 2^31 is exactly representable; anything at or above it (x >= 1.0) is full scale.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// ---- slot functions ----

void* pcm_new() { return std::calloc(1, sizeof(ovo_format_pcm)); }

void pcm_free(void* state) { std::free(state); }

int32_t codec_setformat(void* state, ovo_format* format)
{
    if (state == nullptr || !is_pcm(format))
        return 0;
    auto* f = reinterpret_cast<ovo_format_pcm*>(format);
    if (f->header.blocksize < 1)
    {
        ovo::log_line("PCM: bad blocksize " + std::to_string(f->header.blocksize) + ", using 64 samples");
        f->header.blocksize = 64;
    }
    if (f->header.samplerate < 1)
    {
        ovo::log_line("PCM: bad samplerate " + std::to_string(f->header.samplerate) + ", using 44100");
        f->header.samplerate = 44100;
    }
    if (f->header.nchannels < 1 || f->header.nchannels > 255)
    {
        ovo::log_line("PCM: bad channel count " + std::to_string(f->header.nchannels) + ", using 1 channel");
        f->header.nchannels = 1;
    }
    if (f->bitdepth < pcm_int16 || f->bitdepth > pcm_float64)
    {
        ovo::log_line("PCM: bad bitdepth, using 32bit float");
        f->bitdepth = pcm_float32;
    }
    ovo_format_pcm* s = as_pcm(state);
    if (s != f)
        *s = *f;
    s->header.codec = pcm_name;
    return 1;
}

int32_t codec_getformat(void* state, ovo_format_storage* out)
{
    if (state == nullptr || out == nullptr || as_pcm(state)->header.codec == nullptr)
        return 0;
    static_assert(sizeof(ovo_format_pcm) <= sizeof(ovo_format_storage), "storage too small");
    std::memcpy(out, state, sizeof(ovo_format_pcm));
    return int32_t(sizeof(ovo_format_pcm));
}

/** Steps shared by both read functions: the blob's size and the head's sanity. */
bool check_read(const ovo_format* head, const char* blob, int32_t size)
{
    if (size < 4 || blob == nullptr)
    {
        ovo::log_line("PCM: couldn't read format - not enough data!");
        return false;
    }
    if (!is_pcm(head) || head->blocksize <= 0 || head->samplerate <= 0)
    {
        ovo::log_line("PCM: bad format!");
        return false;
    }
    return true;
}

int32_t encoder_readformat(void* state, ovo_format* head, const char* blob, int32_t size)
{
    if (state == nullptr || !check_read(head, blob, size))
        return -1;
    ovo_format_pcm* s = as_pcm(state);
    s->header = *head;
    s->bitdepth = read_be32(blob);
    codec_setformat(s, &s->header);
    *head = s->header;
    return 4;
}

/** A format that no conforming source sends: it would size buffers beyond any real stream. */
bool plausible_network_format(const ovo_format_pcm& f)
{
    if (f.header.nchannels < 1 || f.header.nchannels > 255)
        return false;
    if (f.header.samplerate < 1 || f.header.samplerate > max_network_samplerate)
        return false;
    if (f.header.blocksize < 1)
        return false;
    const int64_t b = bytes_per_sample(f.bitdepth) > 0 ? bytes_per_sample(f.bitdepth) : 1;
    return int64_t(f.header.blocksize) * f.header.nchannels * b <= ovo_max_encoded_block;
}

int32_t decoder_readformat(void* state, const ovo_format* head, const char* blob, int32_t size)
{
    if (state == nullptr || !check_read(head, blob, size))
        return -1;
    ovo_format_pcm f;
    f.header = *head;
    f.bitdepth = read_be32(blob);
    if (!plausible_network_format(f))
    {
        ovo::log_line("PCM: bad format!");
        return -1;
    }
    f.header.codec = pcm_name;
    *as_pcm(state) = f;
    return 4;
}

int32_t encoder_writeformat(void* state, ovo_format* format, char* buffer, int32_t size)
{
    if (size < 4 || buffer == nullptr)
    {
        ovo::log_line("PCM: couldn't write settings - buffer too small!");
        return -1;
    }
    int32_t bitdepth;
    if (state != nullptr)
    {
        if (format != nullptr)
            *format = as_pcm(state)->header;
        bitdepth = as_pcm(state)->bitdepth;
    }
    else if (format != nullptr)
        bitdepth = reinterpret_cast<const ovo_format_pcm*>(format)->bitdepth;
    else
        return -1;
    write_be32(buffer, uint32_t(bitdepth));
    return 4;
}

int32_t encoder_encode(void* state, const float* samples, int32_t n, char* buffer, int32_t size)
{
    if (state == nullptr || samples == nullptr || buffer == nullptr || n <= 0)
        return 0;
    const int32_t code = as_pcm(state)->bitdepth;
    const int32_t b = bytes_per_sample(code);
    if (int64_t(n) * b > int64_t(size))
        return 0;
    auto* out = reinterpret_cast<unsigned char*>(buffer);
    switch (code)
    {
        case pcm_int16:
            for (int32_t i = 0; i < n; ++i, out += 2)
            {
                const auto v = uint32_t(to_int16(samples[i]));
                out[0] = (unsigned char)(v >> 8);
                out[1] = (unsigned char)v;
            }
            break;
        case pcm_int24:
            for (int32_t i = 0; i < n; ++i, out += 3)
            {
                const auto v = uint32_t(to_int24_word(samples[i]));
                out[0] = (unsigned char)(v >> 24);
                out[1] = (unsigned char)(v >> 16);
                out[2] = (unsigned char)(v >> 8);
            }
            break;
        case pcm_float32:
            for (int32_t i = 0; i < n; ++i, out += 4)
            {
                uint32_t v;
                std::memcpy(&v, &samples[i], 4);
                v = to_big_endian(v);
                std::memcpy(out, &v, 4);
            }
            break;
        case pcm_float64:
            for (int32_t i = 0; i < n; ++i, out += 8)
            {
                const double d = samples[i];
                uint64_t v;
                std::memcpy(&v, &d, 8);
                v = to_big_endian(v);
                std::memcpy(out, &v, 8);
            }
            break;
        default:
            return 0;
    }
    return n * b;
}

int32_t decoder_decode(void* state, const char* bytes, int32_t size, float* out, int32_t n)
{
    if (state == nullptr || out == nullptr || n <= 0)
        return 0;
    if (bytes == nullptr)
    {
        std::memset(out, 0, size_t(n) * sizeof(float));
        return 0;
    }
    const int32_t code = as_pcm(state)->bitdepth;
    const int32_t b = bytes_per_sample(code);
    if (b == 0 || size <= 0)
        return 0;
    const int32_t k = size / b;
    if (k > n)
        return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    switch (code)
    {
        case pcm_int16:
            for (int32_t i = 0; i < k; ++i, in += 2)
                out[i] = float(int16_t(uint16_t((in[0] << 8) | in[1]))) * (1.0f / 32768.0f);
            break;
        case pcm_int24:
            for (int32_t i = 0; i < k; ++i, in += 3)
            {
                const uint32_t w = (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8);
                out[i] = float(int32_t(w)) * (1.0f / 2147483648.0f);
            }
            break;
        case pcm_float32:
            for (int32_t i = 0; i < k; ++i, in += 4)
            {
                uint32_t v;
                std::memcpy(&v, in, 4);
                v = to_big_endian(v); // the swap is its own inverse
                std::memcpy(&out[i], &v, 4);
            }
            break;
        case pcm_float64:
            for (int32_t i = 0; i < k; ++i, in += 8)
            {
                uint64_t v;
                std::memcpy(&v, in, 8);
                v = to_big_endian(v);
                double d;
                std::memcpy(&d, &v, 8);
                out[i] = float(d);
            }
            break;
    }
    return k;
}

int32_t codec_reset(void* state) { return state != nullptr ? 1 : 0; }

} // namespace

const ovo_codec_class ovo_pcm_codec_class = {
    pcm_name,
    pcm_new,             // encoder_new
    pcm_free,            // encoder_free
    codec_setformat,     // encoder_setformat
    codec_getformat,     // encoder_getformat
    encoder_readformat,
    encoder_writeformat,
    encoder_encode,
    codec_reset,         // encoder_reset
    pcm_new,             // decoder_new
    pcm_free,            // decoder_free
    codec_setformat,     // decoder_setformat
    codec_getformat,     // decoder_getformat
    decoder_readformat,
    decoder_decode,
    codec_reset,         // decoder_reset
};
