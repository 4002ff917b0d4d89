#pragma once
// Small helpers shared by the codec tests: format records, byte rows and captured log lines.

#include "codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace codec_test {

using bytes = std::vector<unsigned char>;

inline ovo_format_pcm pcm_format(int32_t nchannels, int32_t samplerate, int32_t blocksize, int32_t bitdepth)
{
    return ovo_format_pcm { { "pcm", nchannels, samplerate, blocksize }, bitdepth };
}

inline ovo_format_opus opus_format(int32_t nchannels, int32_t samplerate, int32_t blocksize, int32_t bitrate = 64000,
                                   int32_t complexity = 10, int32_t signal = 3002, int32_t application = 2049)
{
    return ovo_format_opus { { "opus", nchannels, samplerate, blocksize }, bitrate, complexity, signal, application };
}

inline bytes be32(std::initializer_list<int32_t> values)
{
    bytes out;
    for (int32_t v : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back((unsigned char)(uint32_t(v) >> shift));
    return out;
}

inline const char* chars(const bytes& b) { return reinterpret_cast<const char*>(b.data()); }

/** Runs `f` and returns what it wrote on standard error. */
template <typename F>
std::string stderr_of(F&& f)
{
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

/** An encoder (decoder) instance straight from a table, as the registry's codec makes it. */
inline std::unique_ptr<ovo::encoder> make_encoder(const ovo_codec_class& table)
{
    return std::make_unique<ovo::encoder>(table, table.encoder_new());
}
inline std::unique_ptr<ovo::decoder> make_decoder(const ovo_codec_class& table)
{
    return std::make_unique<ovo::decoder>(table, table.decoder_new());
}

} // namespace codec_test
