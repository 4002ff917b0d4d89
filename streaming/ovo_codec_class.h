#pragma once
// The codec table: a name and fifteen plain functions, in this fixed order.
// Tables are static and initialised positionally; the registry maps names to them.

#include "ovo_format.h"

extern "C" {

struct ovo_codec_class
{
    const char* name;                                                                         // 0
    void* (*encoder_new)();                                                                   // 1: zero-filled state or null
    void (*encoder_free)(void* state);                                                        // 2
    int32_t (*encoder_setformat)(void* state, ovo_format* format);                            // 3: 1 applied, 0 not ours
    int32_t (*encoder_getformat)(void* state, ovo_format_storage* out);                       // 4: size copied, 0 none
    int32_t (*encoder_readformat)(void* state, ovo_format* head, const char* blob, int32_t size);  // 5: bytes used, -1
    int32_t (*encoder_writeformat)(void* state, ovo_format* format, char* buffer, int32_t size);   // 6: bytes written, -1
    int32_t (*encoder_encode)(void* state, const float* samples, int32_t n, char* buffer, int32_t size); // 7
    int32_t (*encoder_reset)(void* state);                                                    // 8
    void* (*decoder_new)();                                                                   // 9
    void (*decoder_free)(void* state);                                                        // 10
    int32_t (*decoder_setformat)(void* state, ovo_format* format);                            // 11
    int32_t (*decoder_getformat)(void* state, ovo_format_storage* out);                       // 12
    int32_t (*decoder_readformat)(void* state, const ovo_format* head, const char* blob, int32_t size); // 13
    int32_t (*decoder_decode)(void* state, const char* bytes, int32_t size, float* out, int32_t n);      // 14
    int32_t (*decoder_reset)(void* state);                                                    // 15
};

/** Registers `table` under `name`; 0 (with a message) when the name is taken. */
int32_t ovo_register_codec(const char* name, const ovo_codec_class* table);

/** Registers "pcm" and then "opus"; later calls do nothing. */
void ovo_initialize();

} // extern "C"

/** The built-in tables. */
extern const ovo_codec_class ovo_pcm_codec_class;
extern const ovo_codec_class ovo_opus_codec_class;

/** Sets an Opus encoder state (slot 1 state with a format applied) to a copy of another with
    the same format, so both encode on identically from here; 1 done, 0 not (other formats,
    no encoder). A PCM encoder holds nothing beyond its format and needs no copy. */
int32_t ovo_opus_encoder_copystate(void* dst, const void* src);

/** Largest encoded block a conforming source sends: 64 frames of at most 4016 bytes. */
constexpr int32_t ovo_max_block_frames = 64;
constexpr int32_t ovo_max_frame_bytes = 4016;
constexpr int32_t ovo_max_encoded_block = ovo_max_block_frames * ovo_max_frame_bytes;
