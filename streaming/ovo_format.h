#pragma once
// Stream format records shared by the codecs, sources and sinks.
// A codec-specific record starts with an ovo_format (`header`) and adds its own fields;
// ovo_format_storage is large enough to hold any codec's record.

#include <cstdint>

extern "C" {

/** Common head of every stream format record. */
struct ovo_format
{
    const char* codec;   // codec name, "pcm" or "opus"; null = no format
    int32_t nchannels;   // channel count
    int32_t samplerate;  // sample rate in Hz
    int32_t blocksize;   // samples per channel in one codec block
};

/** Sample-format codes of the PCM codec. */
enum ovo_pcm_bitdepth : int32_t
{
    pcm_int16 = 0,
    pcm_int24 = 1,
    pcm_float32 = 2,
    pcm_float64 = 3
};

struct ovo_format_pcm
{
    ovo_format header;
    int32_t bitdepth;    // one of ovo_pcm_bitdepth
};

struct ovo_format_opus
{
    ovo_format header;
    int32_t bitrate;          // bits per second of the whole multistream
    int32_t complexity;       // encoder complexity
    int32_t signal_type;      // libopus signal hint
    int32_t application_type; // 2048 voice, 2049 audio, 2051 restricted low delay; 0 = 2049
};

/** Holds any codec's format record. */
struct ovo_format_storage
{
    ovo_format header;
    char data[64];
};

} // extern "C"
