#include "codec.h"

#include "log.h"
#include "ovo_protocol.h"

#include <cstring>

namespace ovo {

std::unique_ptr<encoder> codec::create_encoder() const
{
    void* state = table_.encoder_new();
    if (state == nullptr)
    {
        log_line("couldn't create encoder!");
        return nullptr;
    }
    return std::make_unique<encoder>(table_, state);
}

std::unique_ptr<decoder> codec::create_decoder() const
{
    void* state = table_.decoder_new();
    if (state == nullptr)
    {
        log_line("couldn't create decoder!");
        return nullptr;
    }
    return std::make_unique<decoder>(table_, state);
}

int32_t codec::write_format(ovo_format& format, char* buffer, int32_t size) const
{
    return table_.encoder_writeformat(nullptr, &format, buffer, size);
}

codec_dict& codec_dict::instance()
{
    static codec_dict dict;
    return dict;
}

bool codec_dict::add(const std::string& name, const ovo_codec_class& table)
{
    auto [it, inserted] = entries_.try_emplace(name, nullptr);
    if (!inserted)
        return false;
    it->second = std::make_unique<codec>(table);
    return true;
}

const codec* codec_dict::find(const std::string& name) const
{
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.get();
}

const codec* find_codec(const char* name)
{
    if (name == nullptr)
        return nullptr;
    return codec_dict::instance().find(name);
}

bool encoder::set_format(ovo_format& format)
{
    if (table_->encoder_setformat(state_, &format) > 0)
    {
        applied(format);
        return true;
    }
    return false;
}

bool encoder::copy_state_from(const encoder& other)
{
    if (table_ != other.table_ || nchannels_ != other.nchannels_ || samplerate_ != other.samplerate_
        || blocksize_ != other.blocksize_)
        return false;
    if (table_ == &ovo_pcm_codec_class)
    {
        // Stateless beyond the format: equal formats encode alike.
        ovo_format head{};
        char mine[ovo_max_settings_size], theirs[ovo_max_settings_size];
        const int32_t size = write_format(head, mine, int32_t(sizeof mine));
        return size >= 0 && size == other.write_format(head, theirs, int32_t(sizeof theirs))
            && std::memcmp(mine, theirs, size_t(size)) == 0;
    }
    if (table_ == &ovo_opus_codec_class)
        return ovo_opus_encoder_copystate(state_, other.state_) > 0;
    return false;
}

int32_t encoder::read_format(ovo_format& head, const char* blob, int32_t size)
{
    const int32_t used = table_->encoder_readformat(state_, &head, blob, size);
    if (used > 0)
        applied(head);
    return used;
}

bool decoder::set_format(ovo_format& format)
{
    if (table_->decoder_setformat(state_, &format) > 0)
    {
        applied(format);
        return true;
    }
    return false;
}

int32_t decoder::read_format(const ovo_format& head, const char* blob, int32_t size)
{
    const int32_t used = table_->decoder_readformat(state_, &head, blob, size);
    if (used > 0)
        applied(head);
    return used;
}

} // namespace ovo

extern "C" int32_t ovo_register_codec(const char* name, const ovo_codec_class* table)
{
    if (name == nullptr || table == nullptr)
        return 0;
    if (!ovo::codec_dict::instance().add(name, *table))
    {
        ovo::log_line(std::string("ovo: codec ") + name + " already registered!");
        return 0;
    }
    return 1;
}

extern "C" void ovo_initialize()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    ovo_register_codec("pcm", &ovo_pcm_codec_class);
    ovo_register_codec("opus", &ovo_opus_codec_class);
}
