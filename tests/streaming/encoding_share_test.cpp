// Tests of shared encoding: sources that send the same audio in the same format encode each
// block once and send the same bytes, a source joining later lines its blocks up with the
// others and its stream decodes, other formats encode on their own, a source whose audio
// departs from the others' goes on exactly as if it had encoded every block itself, and
// resends carry what was sent.
#include "encoding_share.h"
#include "source_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace source_test;

namespace {

constexpr int32_t rate = 48000;

/** A tone with a little deterministic noise, by absolute frame. */
float signal_at(int64_t frame, double hz = 440.0)
{
    const double t = double(frame) / rate;
    const double noise = double((frame * 1103515245 + 12345) % 2001 - 1000) / 1000.0;
    return float(0.4 * std::sin(2.0 * M_PI * hz * t) + 0.02 * noise);
}

/** Sources of one share, all fed the same callback blocks, each with a sink address of its own. */
class share_group
{
public:
    explicit share_group(int32_t callback_frames) : frames_(callback_frames), buffer_(size_t(callback_frames))
    {
        ovo_initialize();
    }

    struct member
    {
        ovo::source_ptr handle;
        peer address;
        bool started = false;
        ovo::source& src() { return static_cast<ovo::source&>(*handle); }
    };

    /** A source (not yet started) attached to the share. */
    template <class Format>
    member& add(int32_t id, Format format, bool attached = true)
    {
        auto m = std::make_unique<member>();
        m->handle = ovo::make_source(id);
        m->address.net = &net;
        if (attached)
            EXPECT_TRUE(m->src().set_option(ovo_option_encoding_share, &share, int32_t(sizeof share)));
        EXPECT_TRUE(m->src().setup(rate, frames_, format.header.nchannels));
        EXPECT_TRUE(set_format(m->src(), format));
        set_int(m->src(), ovo_option_ping_interval, 0);
        m->src().add_sink(&m->address, 100 + id, &network::send);
        members_.push_back(std::move(m));
        return *members_.back();
    }

    void start(member& m)
    {
        ASSERT_TRUE(m.src().set_option(ovo_option_start, nullptr, 0));
        m.started = true;
    }

    /** One callback: every started source takes the same block (per source `f` may change it,
        by source), then every source sends. */
    template <class F>
    void step(F&& sample_for)
    {
        share->begin_block(frames_);
        for (auto& m : members_)
        {
            for (int32_t j = 0; j < frames_; ++j)
                buffer_[size_t(j)] = sample_for(*m, total_ + j);
            const float* channels[] = { buffer_.data() };
            m->src().process(channels, frames_, tag(total_));
        }
        for (auto& m : members_)
            m->src().send();
        total_ += frames_;
    }
    void step() { step([](member&, int64_t frame) { return signal_at(frame); }); }

    /** The encoded blocks `m` sent (by sequence, of its current stream instance) among what
        the network captured. */
    static std::vector<std::string> blocks(const std::vector<datagram>& all, member& m)
    {
        return blocks_of(all, access::salt(m.src()), &m.address);
    }

    int64_t total() const { return total_; }

    network net;
    std::shared_ptr<ovo::encoding_share> share = std::make_shared<ovo::encoding_share>();

private:
    ovo::time_tag tag(int64_t frames) const
    {
        return ovo::time_tag((uint64_t(3900000000u) << 32) + uint64_t(std::llround(double(frames) / rate * 4294967296.0)));
    }

    int32_t frames_;
    int64_t total_ = 0;
    std::vector<float> buffer_;
    std::vector<std::unique_ptr<member>> members_;
};

/** Index of `block` in `blocks`, -1 when absent. */
int index_of(const std::vector<std::string>& blocks, const std::string& block)
{
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i] == block)
            return int(i);
    return -1;
}

std::unique_ptr<ovo::decoder> decoder_for(ovo_format_opus format)
{
    auto d = ovo::find_codec("opus")->create_decoder();
    EXPECT_TRUE(d->set_format(format.header));
    return d;
}

std::unique_ptr<ovo::encoder> encoder_for(ovo_format& format)
{
    auto e = ovo::find_codec(format.codec)->create_encoder();
    EXPECT_TRUE(e->set_format(format));
    return e;
}

/** Decodes consecutive blocks (mono) into one signal. */
std::vector<float> decode_all(ovo::decoder& d, const std::vector<std::string>& blocks, size_t from, int32_t blocksize)
{
    std::vector<float> out;
    std::vector<float> block(static_cast<size_t>(blocksize));
    for (size_t i = from; i < blocks.size(); ++i)
    {
        const int32_t n = d.decode(blocks[i].data(), int32_t(blocks[i].size()), block.data(), blocksize);
        EXPECT_GE(n, 0) << "block " << i;
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

double rms(const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(to - from));
}

} // namespace

//==== the encoder state copy the share relies on ================================================

TEST(EncoderStateCopy, ACopiedEncoderEncodesOnByteForByte)
{
    ovo_initialize();
    struct format_case
    {
        const char* name;
        ovo_format_opus opus_format;
        ovo_format_pcm pcm_format;
        bool is_opus;
    };
    const format_case cases[] = {
        { "opus mono 96k 120", opus(1, rate, 120, 96000), {}, true },
        { "opus stereo 64k 240", opus(2, rate, 240, 64000), {}, true },
        { "pcm 16 bit", {}, pcm(1, rate, 128, pcm_int16), false },
        { "pcm float", {}, pcm(2, rate, 128, pcm_float32), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto f = c.is_opus ? c.opus_format.header : c.pcm_format.header;
        ovo_format_opus of = c.opus_format;
        ovo_format_pcm pf = c.pcm_format;
        ovo_format& format = c.is_opus ? of.header : pf.header;
        auto first = encoder_for(format);
        auto second = encoder_for(format);
        const int32_t n = f.blocksize * f.nchannels;
        std::vector<float> samples(static_cast<size_t>(n));
        std::vector<char> a(65536), b(65536);
        int64_t frame = 0;
        // A tone, then silence (where the encoder's decisions change).
        auto next_block = [&] {
            for (int32_t i = 0; i < n; ++i)
                samples[size_t(i)] = frame >= 40 * f.blocksize
                    ? 0.0f
                    : signal_at(frame + i / f.nchannels, 300.0 + 100.0 * (i % f.nchannels));
            frame += f.blocksize;
        };
        for (int i = 0; i < 20; ++i)
        {
            next_block();
            ASSERT_GT(first->encode(samples.data(), n, a.data(), int32_t(a.size())), 0);
        }
        ASSERT_TRUE(second->copy_state_from(*first));
        for (int i = 0; i < 40; ++i)
        {
            next_block();
            const int32_t na = first->encode(samples.data(), n, a.data(), int32_t(a.size()));
            const int32_t nb = second->encode(samples.data(), n, b.data(), int32_t(b.size()));
            ASSERT_EQ(na, nb) << "block " << i;
            ASSERT_EQ(std::string(a.data(), size_t(na)), std::string(b.data(), size_t(nb))) << "block " << i;
        }
    }
}

TEST(EncoderStateCopy, IsRefusedBetweenFormats)
{
    ovo_initialize();
    auto o96 = opus(1, rate, 120, 96000);
    auto o64 = opus(1, rate, 120, 64000);
    auto p16 = pcm(1, rate, 120, pcm_int16);
    auto p24 = pcm(1, rate, 120, pcm_int24);
    auto a = encoder_for(o96.header), b = encoder_for(o64.header), c = encoder_for(p16.header), d = encoder_for(p24.header);
    EXPECT_FALSE(a->copy_state_from(*b));
    EXPECT_FALSE(a->copy_state_from(*c));
    EXPECT_FALSE(c->copy_state_from(*d));
    EXPECT_FALSE(c->copy_state_from(*a));
}

//==== sharing between sources ===================================================================

/** Two sources of one format, the second started `before` callbacks after the first, then
    `after` callbacks more: what each sent, and where the late one's fourth block is among the
    first one's. */
struct late_join
{
    /** With `repeating`, a tone that repeats every five blocks of 240 (callbacks of 240). */
    late_join(int before, int after, bool repeating = false)
        : g(repeating ? 240 : 128), format(opus(1, rate, repeating ? 240 : 120, 96000))
    {
        auto& first = g.add(1, format);
        auto& late = g.add(2, format);
        auto sample_for = [repeating](share_group::member&, int64_t frame) {
            return repeating ? float(0.4 * std::sin(2.0 * M_PI * 440.0 * double(frame % 1200) / rate)) : signal_at(frame);
        };
        g.start(first);
        for (int i = 0; i < before; ++i)
            g.step(sample_for);
        g.start(late);
        for (int i = 0; i < after; ++i)
            g.step(sample_for);
        const auto all = g.net.take();
        a = share_group::blocks(all, first);
        b = share_group::blocks(all, late);
        offset = b.size() > 3 ? index_of(a, b[3]) : -1;
    }

    share_group g;
    const ovo_format_opus format;
    std::vector<std::string> a, b;
    int offset = -1;
};

TEST(SharedEncoding, SourcesOfOneFormatSendTheSameBytesAndALateOneLinesUp)
{
    // Callbacks of 128 frames, Opus blocks of 120: the second source starts 7 callbacks later,
    // 896 frames in, which is not a multiple of 120. Then audio that repeats every five blocks
    // (a steady tone; silence does the same): the late source must join the first one's
    // newest block, not an older one of the same samples.
    for (const bool repeating : { false, true })
    {
        SCOPED_TRACE(repeating ? "repeating audio" : "audio that never repeats");
        const late_join run(repeating ? 37 : 7, 100, repeating);
        const auto& a = run.a;
        const auto& b = run.b;
        ASSERT_GT(a.size(), 100u);
        ASSERT_GT(b.size(), 90u);

        // From its fourth block on, every block of the late source is the first one's block
        // of the same samples, in the same order.
        ASSERT_GE(run.offset, 0) << "the late source's blocks are its own";
        if (repeating)
        {
            // The same moment: callbacks and blocks are one, and the late one began at 37.
            EXPECT_EQ(run.offset, 37 + 3) << "an old block of the same samples";
        }
        for (size_t i = 3; i < b.size(); ++i)
            ASSERT_EQ(b[i], a[size_t(run.offset) + i - 3]) << "late block " << i;

        // Each shared block was encoded once.
        EXPECT_GE(run.g.share->blocks_shared(), int64_t(b.size()) - 3);
        EXPECT_LE(run.g.share->blocks_encoded(), int64_t(a.size()) + 3);
    }
}

TEST(SharedEncoding, ALateSourcesStreamDecodesLikeTheFirstOnes)
{
    const late_join run(30, 200);
    const auto& a = run.a;
    const auto& b = run.b;
    const int offset = run.offset;
    const auto format = run.format;
    ASSERT_GE(offset, 0);

    // A fresh decoder on the late stream (as its sink has) against the first stream decoded
    // from its start, over the same blocks: after the decoder has settled they agree.
    auto fresh = decoder_for(format);
    auto settled = decoder_for(format);
    const auto from_late = decode_all(*fresh, b, 0, 120);
    auto from_first = decode_all(*settled, a, 0, 120);
    from_first.erase(from_first.begin(), from_first.begin() + (offset - 3) * 120);
    const size_t n = std::min(from_late.size(), from_first.size());
    ASSERT_GT(n, size_t(150 * 120));

    std::vector<float> difference(n);
    for (size_t i = 0; i < n; ++i)
        difference[i] = from_late[i] - from_first[i];
    const size_t begin = 40 * 120;  // 100 ms: past the late stream's start
    const double level = rms(from_first, begin, n);
    EXPECT_GT(level, 0.2);
    EXPECT_NEAR(rms(from_late, begin, n), level, level * 0.05);
    EXPECT_LT(20.0 * std::log10(rms(difference, begin, n) / level), -30.0);
}

TEST(SharedEncoding, OtherFormatsEncodeTheirOwnBlocks)
{
    share_group g(128);
    const auto opus96 = opus(1, rate, 120, 96000);
    const auto opus64 = opus(1, rate, 120, 64000);
    const auto pcm16 = pcm(1, rate, 128, pcm_int16);
    auto& a = g.add(1, opus96);
    auto& b = g.add(2, opus64);
    auto& c = g.add(3, pcm16);
    g.start(a);
    g.start(b);
    g.start(c);
    for (int i = 0; i < 40; ++i)
        g.step();

    const auto all = g.net.take();
    const auto blocks_a = share_group::blocks(all, a);
    const auto blocks_b = share_group::blocks(all, b);
    const auto blocks_c = share_group::blocks(all, c);
    ASSERT_GT(blocks_b.size(), 30u);
    // (The first, faded blocks are nearly silent: two formats may well code them alike.)
    const std::set<std::string> of_a(blocks_a.begin() + 3, blocks_a.end());
    for (size_t i = 3; i < blocks_b.size(); ++i)
        EXPECT_EQ(of_a.count(blocks_b[i]), 0u) << i;
    for (size_t i = 3; i < blocks_c.size(); ++i)
        EXPECT_EQ(of_a.count(blocks_c[i]), 0u) << i;
    EXPECT_EQ(g.share->blocks_shared(), 0);

    // Each decodes as its own format, and PCM carries the samples themselves.
    auto d = decoder_for(opus64);
    const auto decoded = decode_all(*d, blocks_b, 0, 120);
    EXPECT_GT(rms(decoded, 20 * 120, decoded.size()), 0.2);
    ASSERT_EQ(blocks_c[5].size(), 256u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(blocks_c[5].data());
    const int16_t sample = int16_t((bytes[0] << 8) | bytes[1]);
    EXPECT_NEAR(sample / 32768.0, signal_at(5 * 128), 1.0 / 16384);
}

TEST(SharedEncoding, ASourceWhoseAudioDepartsGoesOnAsIfItHadEncodedEveryBlock)
{
    // Callback and codec blocks of 120 frames. `b` shares with `a`; `own`, outside the
    // share, is fed what `b` is fed and encodes every block itself.
    share_group g(120);
    auto format = opus(1, rate, 120, 96000);
    auto& a = g.add(1, format);
    auto& b = g.add(2, format);
    auto& own = g.add(3, format, false);
    g.start(a);
    g.start(b);
    g.start(own);

    // b gets a tone of its own for blocks 20 to 24 (say, a forwarded peer joins its mix),
    // then the common audio again; at block 40 it stops (a faded block and silence follow).
    auto sample_for = [&](share_group::member& m, int64_t frame) {
        const int64_t block = frame / 120;
        if ((&m == &b || &m == &own) && block >= 20 && block < 25)
            return signal_at(frame) + 0.3f * float(std::sin(2.0 * M_PI * 1000.0 * double(frame) / rate));
        return signal_at(frame);
    };
    for (int i = 0; i < 50; ++i)
    {
        if (i == 40)
        {
            ASSERT_TRUE(b.src().set_option(ovo_option_stop, nullptr, 0));
            ASSERT_TRUE(own.src().set_option(ovo_option_stop, nullptr, 0));
        }
        g.step(sample_for);
    }

    const auto all = g.net.take();
    const auto sent = share_group::blocks(all, b);
    const auto expected = share_group::blocks(all, own);
    ASSERT_EQ(sent.size(), 45u);  // 40, the faded one, four of silence
    EXPECT_GE(g.share->blocks_shared(), 20);
    ASSERT_EQ(expected.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(sent[i], expected[i]) << "block " << i;
}

TEST(SharedEncoding, ASourceThatRestartsSharesAgainWhicheverSendsFirst)
{
    // A restart (a new stream instance: start again, or a new format) leaves the others on
    // their lineage; the restarted source joins them again within its first blocks, whether
    // it sends before or after them in the send pass.
    for (const bool restarting_first : { true, false })
    {
        SCOPED_TRACE(restarting_first ? "the restarted source sends first" : "it sends last");
        share_group g(128);
        const auto format = opus(1, rate, 120, 96000);
        auto& one = g.add(1, format);
        auto& two = g.add(2, format);
        auto& restarting = restarting_first ? one : two;
        auto& steady = restarting_first ? two : one;
        g.start(one);
        g.start(two);
        for (int i = 0; i < 20; ++i)
            g.step();
        g.net.take();
        g.start(restarting);   // a start is a new stream instance
        for (int i = 0; i < 40; ++i)
            g.step();

        const auto all = g.net.take();
        const auto fresh = share_group::blocks(all, restarting);
        const auto others = share_group::blocks(all, steady);
        ASSERT_GT(fresh.size(), 35u);
        const int offset = index_of(others, fresh[6]);
        ASSERT_GE(offset, 0) << "no shared block after the restart";
        for (size_t i = 6; i < fresh.size() && size_t(offset) + i - 6 < others.size(); ++i)
            ASSERT_EQ(fresh[i], others[size_t(offset) + i - 6]) << "block " << i;
    }
}

TEST(SharedEncoding, PcmSourcesShareWhateverCameBefore)
{
    // PCM keeps nothing between blocks: two sources that sent different audio share as soon as
    // their samples agree.
    share_group g(128);
    const auto format = pcm(1, rate, 128, pcm_int16);
    auto& a = g.add(1, format);
    auto& b = g.add(2, format);
    g.start(a);
    g.start(b);
    auto sample_for = [&](share_group::member& m, int64_t frame) {
        return (&m == &b && frame < 30 * 128) ? 0.5f * signal_at(frame, 1000.0) : signal_at(frame);
    };
    for (int i = 0; i < 60; ++i)
        g.step(sample_for);
    EXPECT_GE(g.share->blocks_shared(), 29);
    const auto all = g.net.take();
    EXPECT_EQ(share_group::blocks(all, a)[45], share_group::blocks(all, b)[45]);
}

TEST(SharedEncoding, ResendsCarryTheBytesSent)
{
    share_group g(128);
    const auto format = opus(1, rate, 120, 96000);
    auto& a = g.add(1, format);
    auto& b = g.add(2, format);
    g.start(a);
    for (int i = 0; i < 5; ++i)
        g.step();
    g.start(b);
    for (int i = 0; i < 30; ++i)
        g.step();
    const auto before = share_group::blocks(g.net.take(), b);
    ASSERT_GT(before.size(), 25u);

    for (int32_t sequence : { 2, 10, 20 })
        deliver(b.src(), resend_request(2, 102, access::salt(b.src()), { { sequence, -1 } }), b.address);
    b.src().send();
    const auto resent = share_group::blocks(g.net.take(), b);
    for (size_t sequence : { 2u, 10u, 20u })
    {
        ASSERT_GT(resent.size(), sequence);
        EXPECT_EQ(resent[sequence], before[sequence]) << sequence;
    }
}
