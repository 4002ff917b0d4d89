/*
 * Keeps recently encoded blocks in a ring so that equal audio in an equal format need not be
 * encoded twice. add stores a block's samples, its bytes and a copy of the encoder state under a
 * new lineage number, and find looks those bytes up by format, lineage and samples. restore and
 * join_twin work the other way, loading a stored state into the caller's encoder. An entry counts
 * only while its after is nonzero, and the scans take no lock, so these calls belong on one
 * thread.
 */
#include "encoding_share.h"

#include <algorithm>
#include <cstring>

namespace ovo {

encoding_share::format_key encoding_share::format_key::of(const encoder& enc)
{
    format_key key;
    ovo_format head{};
    const int32_t size = enc.write_format(head, key.settings.data(), int32_t(key.settings.size()));
    if (size < 0 || head.codec == nullptr)
        return format_key{};
    key.codec = &enc.table();
    key.nchannels = head.nchannels;
    key.samplerate = head.samplerate;
    key.blocksize = head.blocksize;
    key.settings_size = size;
    key.stateless = &enc.table() == &ovo_pcm_codec_class;
    return key;
}

bool encoding_share::format_key::operator==(const format_key& other) const
{
    // The null test makes an empty key unequal even to itself, so a failed format_key::of never
    // matches a recorded block.
    return codec != nullptr && codec == other.codec && nchannels == other.nchannels && samplerate == other.samplerate
        && blocksize == other.blocksize && settings_size == other.settings_size
        && std::memcmp(settings.data(), other.settings.data(), size_t(settings_size)) == 0;
}

const encoding_share::recorded_block* encoding_share::find(const format_key& format, uint64_t lineage,
                                                           bool any_lineage, const float* samples, int32_t n) const
{
    if (samples == nullptr || n <= 0 || (lineage == 0 && !any_lineage && !format.stateless))
        return nullptr;
    for (const auto& b : blocks_)
    {
        if (b.after == 0 || (!any_lineage && !format.stateless && b.before != lineage) || b.samples.size() != size_t(n))
            continue;
        if (!(b.format == format))
            continue;
        // Compares bits, not values: 0.0 and -0.0 count as different samples.
        if (std::memcmp(b.samples.data(), samples, size_t(n) * sizeof(float)) != 0)
            continue;
        // Joining a lineage takes its newest block only: audio repeats (silence, a steady
        // tone), and an older block of the same samples is a state that lineage has left.
        if (any_lineage && !format.stateless && b.before != lineage && is_continued(b))
            continue;
        return &b;
    }
    return nullptr;
}

// With blocks 5 to 6 and 6 to 7 recorded, the first is continued and the second is not. Slots are
// reused in rotation, so a recorded continuation outlives the block it continues.
bool encoding_share::is_continued(const recorded_block& block) const
{
    for (const auto& c : blocks_)
        if (c.after != 0 && c.before == block.after)
            return true;
    return false;
}

uint64_t encoding_share::add(const encoder& enc, const format_key& format, uint64_t before, const float* samples,
                             int32_t n, const char* bytes, int32_t size)
{
    encoded_.fetch_add(1, std::memory_order_relaxed);
    // Incremented before use, so 0 stays reserved for a reset encoder. The number is used up even
    // if nothing gets recorded below, because the encoder has moved on; a later restore to it then
    // returns false.
    const uint64_t after = ++last_lineage_;
    if (!format.valid() || samples == nullptr || n <= 0 || bytes == nullptr || size <= 0)
        return after;

    auto& b = blocks_[size_t(next_slot_)];
    next_slot_ = (next_slot_ + 1) % capacity;
    b.after = 0;  // unusable until complete

    // The state after this block, in an encoder of the same format kept with the slot.
    if (b.state == nullptr || !(b.format == format))
    {
        b.state.reset();
        ovo_format_storage applied{};
        if (enc.get_format(applied) <= 0)
            return after;
        const codec* c = find_codec(enc.name());
        auto fresh = c != nullptr ? c->create_encoder() : nullptr;
        if (fresh == nullptr || !fresh->set_format(applied.header))
            return after;
        b.state = std::move(fresh);
    }
    if (!b.state->copy_state_from(enc))
    {
        // b.format may still name the slot's previous format here. Dropping the state keeps the
        // rule that a non-null state matches b.format, which the reuse test above relies on.
        b.state.reset();
        return after;
    }
    b.format = format;
    b.before = before;
    b.samples.assign(samples, samples + n);
    b.bytes.assign(bytes, bytes + size);
    b.after = after;
    return after;
}

bool encoding_share::restore(encoder& enc, const format_key& format, uint64_t lineage) const
{
    if (lineage == 0)
        return false;
    for (const auto& b : blocks_)
        if (b.after == lineage && b.state != nullptr && b.format == format)
            return enc.copy_state_from(*b.state);
    return false;
}

uint64_t encoding_share::join_twin(encoder& enc, const format_key& format, uint64_t lineage) const
{
    if (lineage == 0)
        return 0;
    const recorded_block* mine = nullptr;
    for (const auto& b : blocks_)
        if (b.after == lineage)
        {
            mine = &b;
            break;
        }
    // The caller's own block may already have been overwritten, and without its samples there is
    // nothing to compare.
    if (mine == nullptr || !(mine->format == format))
        return 0;
    // The twin's state must be the newest of its lineage: a block that began there would
    // have been found for our samples already, or has samples of its own.
    for (const auto& b : blocks_)
    {
        if (&b == mine || b.after == 0 || b.state == nullptr || !(b.format == format)
            || b.samples.size() != mine->samples.size())
            continue;
        if (is_continued(b))
            continue;
        // The samples are compared first, so enc is touched only for a real twin; if the copy
        // fails, the search goes on.
        if (std::memcmp(b.samples.data(), mine->samples.data(), mine->samples.size() * sizeof(float)) == 0
            && enc.copy_state_from(*b.state))
            return b.after;
    }
    return 0;
}

} // namespace ovo
