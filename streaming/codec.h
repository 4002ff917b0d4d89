#pragma once
// The codec registry and the codec instances that sources and sinks own.
// Threads: the registry is written only by ovo_initialize (before any stream exists) and
// read without a lock afterwards; an encoder or decoder is used under its owner's format lock.

#include "ovo_codec_class.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace ovo {

class encoder;
class decoder;

/** One registry entry: the table of one codec. The table itself is static. */
class codec
{
public:
    explicit codec(const ovo_codec_class& table) : table_(table) {}
    codec(const codec&) = delete;
    codec& operator=(const codec&) = delete;

    const ovo_codec_class& table() const { return table_; }
    const char* name() const { return table_.name; }

    /** A new encoder (decoder) instance; null with "couldn't create encoder!" ("decoder") when the codec fails. */
    std::unique_ptr<encoder> create_encoder() const;
    std::unique_ptr<decoder> create_decoder() const;

    /** Writes the settings blob of `format` without any instance (slot 6 with a null state). */
    int32_t write_format(ovo_format& format, char* buffer, int32_t size) const;

private:
    const ovo_codec_class& table_;
};

/** The process-wide registry: codec name to entry. */
class codec_dict
{
public:
    static codec_dict& instance();

    bool add(const std::string& name, const ovo_codec_class& table);
    const codec* find(const std::string& name) const;

private:
    std::unordered_map<std::string, std::unique_ptr<codec>> entries_;
};

/** The codec registered under exactly `name`, or null. */
const codec* find_codec(const char* name);

/** Common part of an encoder and a decoder: table, state and the applied format's figures. */
class codec_instance
{
public:
    codec_instance(const ovo_codec_class& table, void* state) : table_(&table), state_(state) {}
    codec_instance(const codec_instance&) = delete;
    codec_instance& operator=(const codec_instance&) = delete;

    const ovo_codec_class& table() const { return *table_; }
    const char* name() const { return table_->name; }
    void* state() const { return state_; }

    int32_t nchannels() const { return nchannels_; }
    int32_t samplerate() const { return samplerate_; }
    int32_t blocksize() const { return blocksize_; }

protected:
    void applied(const ovo_format& f)
    {
        nchannels_ = f.nchannels;
        samplerate_ = f.samplerate;
        blocksize_ = f.blocksize;
    }

    const ovo_codec_class* table_;
    void* state_;
    int32_t nchannels_ = 0;
    int32_t samplerate_ = 0;
    int32_t blocksize_ = 0;
};

/** One encoding codec instance, owned by a source. */
class encoder : public codec_instance
{
public:
    using codec_instance::codec_instance;
    ~encoder() { table_->encoder_free(state_); }

    /** Applies (and possibly corrects) `format`; true when the codec took it. */
    bool set_format(ovo_format& format);
    /** Size of the applied format record copied into `out`, 0 while none is set. */
    int32_t get_format(ovo_format_storage& out) const { return table_->encoder_getformat(state_, &out); }
    /** Applies a format given as head plus settings blob; bytes of the blob used, or -1. */
    int32_t read_format(ovo_format& head, const char* blob, int32_t size);
    /** Writes the applied settings (and overwrites `format`'s head with the applied one). */
    int32_t write_format(ovo_format& format, char* buffer, int32_t size) const
    {
        return table_->encoder_writeformat(state_, &format, buffer, size);
    }
    /** Encodes `n` interleaved samples; bytes written, 0 when nothing was encoded. */
    int32_t encode(const float* samples, int32_t n, char* buffer, int32_t size)
    {
        return table_->encoder_encode(state_, samples, n, buffer, size);
    }
    bool reset() { return table_->encoder_reset(state_) > 0; }
    /** Makes this encoder continue exactly as `other` would from here (same codec and format):
        the next blocks it encodes from the same samples are the same bytes. False (nothing
        changed) for another codec or format, or a codec whose state can't be copied. */
    bool copy_state_from(const encoder& other);
};

/** One decoding codec instance, owned by a sink's source descriptor. */
class decoder : public codec_instance
{
public:
    using codec_instance::codec_instance;
    ~decoder() { table_->decoder_free(state_); }

    bool set_format(ovo_format& format);
    int32_t get_format(ovo_format_storage& out) const { return table_->decoder_getformat(state_, &out); }
    /** Applies a format received from the network; bytes used, or -1 (nothing applied). */
    int32_t read_format(const ovo_format& head, const char* blob, int32_t size);
    /** Decodes `size` bytes (null = lost block) into `n` interleaved samples;
        negative on error, else a count. */
    int32_t decode(const char* bytes, int32_t size, float* out, int32_t n)
    {
        return table_->decoder_decode(state_, bytes, size, out, n);
    }
    bool reset() { return table_->decoder_reset(state_) > 0; }
};

} // namespace ovo
