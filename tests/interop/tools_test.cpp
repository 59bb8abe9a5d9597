// The converter's parts: frame splitter, options, output files, summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "container_probe.h"
#include "conversion.h"
#include "frame_builder.h"
#include "frame_header_cases.h"
#include "frame_splitter.h"
#include "log_route.h"
#include "memory_source.h"
#include "options.h"
#include "output_file.h"
#include "period_rule.h"
#include "reader.h"
#include "softrkv.h"
#include "summary.h"

using softrkv::test::Ac3Fields;
using softrkv::test::Bytes;
using softrkv::test::Eac3Fields;
using softrkv::test::read_file;
using namespace softrkv::tools;

namespace
{

using MemorySource = softrkv::test::MemorySource<ByteSource>;

// Sets the last word so that the frame's CRC closes, as an encoder does.
Bytes with_crc(Bytes frame)
{
    frame[frame.size() - 2] = 0;
    frame[frame.size() - 1] = 0;
    // The CRC runs over all but the last two bytes and is then stored high byte first in those
    // two. A check over the whole frame, its own CRC included, then comes to 0, which is the
    // property the FrameCrc test relies on. The frame must be at least two bytes long, since the
    // size has 2 taken from it.
    const auto crc = frame_crc(std::span(frame.data(), frame.size() - 2),
                               ByteOrder::bitstream);
    frame[frame.size() - 2] = static_cast<std::uint8_t>(crc >> 8);
    frame[frame.size() - 1] = static_cast<std::uint8_t>(crc);
    return frame;
}

// Builds an AC-3 frame of the length its own header announces. Both codes must be ones that
// parse_header accepts, since its result is used without a check. The seed varies the payload, so
// that frames of equal size can still be told apart when a test compares bytes.
Bytes ac3(int frmsizecod, int fscod, unsigned seed)
{
    Ac3Fields f;
    f.fscod = fscod;
    f.frmsizecod = frmsizecod;
    // The first frame is built at 16 bytes only to have a header to parse; the size read from it
    // is the length of the real frame. With frmsizecod 36 and fscod 0, for example, the header
    // says 1280 words, so the second call builds 2560 bytes.
    const auto info = parse_header(softrkv::test::ac3_frame(f, 16));
    return with_crc(softrkv::test::ac3_frame(f, info->size, seed));
}

// Unlike ac3(), the caller gives the frame's size in bytes here. E-AC-3 counts its size in 16-bit
// words, so it must be even. The default strmtyp 0 gives an independent frame, 1 a dependent one.
Bytes eac3(std::size_t size, unsigned seed, int strmtyp = 0)
{
    Eac3Fields f;
    f.strmtyp = strmtyp;
    return with_crc(softrkv::test::eac3_frame(f, size, seed));
}

// One frame as the splitter returned it. The bytes are a copy, so a record stays usable after
// split() has returned and its local source and splitter are gone.
struct Found {
    std::size_t size;
    ByteOrder order;
    Bytes bytes;
};

// What a whole run over a stream gave: the frames in order, the splitter's counters at the end,
// and in `last` the result that ended the run, which tells a normal end from a read error.
struct SplitResult {
    std::vector<Found> frames;
    FrameSplitter::Stats stats;
    FrameSplitter::Result last;
};

SplitResult split(const Bytes &stream, std::size_t chunk,
                  std::size_t window = 0)
{
    // The source hands out the stream in reads bounded by `chunk`, so the same stream can be cut
    // at different places and must still give the same frames. The source is declared before the
    // splitter that refers to it and so outlives it.
    MemorySource source(stream, chunk);
    FrameSplitter splitter(source, window);
    SplitResult r;
    FrameInfo info;
    std::span<const std::uint8_t> frame;
    // The result is stored inside the condition, so that after the loop r.last holds the one that
    // was not a frame. The size in the header must agree with the span handed out, whatever the
    // stream.
    while ((r.last = splitter.next(info, frame)) ==
           FrameSplitter::Result::frame) {
        EXPECT_EQ(info.size, frame.size());
        r.frames.push_back(
            {info.size, info.order, Bytes(frame.begin(), frame.end())});
    }
    // Read only after the loop has run to its end, so that garbage or a cut frame behind the last
    // good frame is in the counters too.
    r.stats = splitter.stats();
    return r;
}

} // namespace

// ---- Header ---------------------------------------------------------------

// The splitter's FrameInfo is the shared module's reading, field by field
// (the module itself is tested on the same table in tests/unit), in either
// byte order; a header the module refuses is no frame.
TEST(FrameHeader, FrameInfoIsTheSharedModulesReading)
{
    // Each table row is tried twice, as written and with the bytes of every word swapped.
    // Everything but the byte order must come out the same both times, so the expected values need
    // to stand in the table only once.
    for (const auto &c : softrkv::test::header_cases()) {
        SCOPED_TRACE(c.name);
        const Bytes swapped = softrkv::test::word_swapped(c.frame);
        for (const Bytes *b : {&c.frame, &swapped}) {
            const auto info = parse_header(*b);
            // The shared module is called directly on the same bytes as parse_header. Comparing
            // the two with each other, and both with the table, shows whether a difference lies in
            // the module or in the copying into FrameInfo.
            frame_header h{};
            const bool read =
                frame_header_read(b->data(), b->size(), &h) == FRAME_HEADER_OK;
            ASSERT_EQ(info.has_value(), read);
            ASSERT_EQ(read, c.refusal == softrkv::test::HeaderRefusal::none);
            // A refused header leaves `info` empty, so none of the field checks below may run on
            // it. The two asserts above have already established that the refusal was expected.
            if (!read)
                continue;
            EXPECT_EQ(info->codec, c.eac3 ? Codec::eac3 : Codec::ac3);
            // The order is expected from which of the two buffers `b` points at, not from its
            // first bytes: the frame as the table holds it is in bitstream order, its copy is
            // word-swapped.
            EXPECT_EQ(info->order, b == &c.frame ? ByteOrder::bitstream
                                                 : ByteOrder::word_swapped);
            EXPECT_EQ(info->size, c.size);
            EXPECT_EQ(info->bsid, c.bsid);
            EXPECT_EQ(info->fscod, c.fscod);
            // These two raw size codes are compared with the module's own reading, while the
            // neighbouring fields are checked against the table's values.
            EXPECT_EQ(info->frmsizecod, h.frmsizecod);
            EXPECT_EQ(info->frmsiz, h.frmsiz);
            EXPECT_EQ(info->strmtyp, c.strmtyp);
            EXPECT_EQ(info->substreamid, c.substreamid);
            EXPECT_EQ(info->blocks, c.blocks);
            EXPECT_EQ(info->sample_rate, c.sample_rate);
            EXPECT_EQ(info->channels, c.channels);
            // The module's reading itself, for the period rule.
            const frame_header &kept = info->header;
            // The complete header is kept inside FrameInfo because the period rule takes that
            // type. A field lost in the copy would not show in the checks above, which look at
            // FrameInfo's own members.
            EXPECT_EQ(kept.order, h.order);
            EXPECT_EQ(kept.eac3, h.eac3);
            EXPECT_EQ(kept.bsid, h.bsid);
            EXPECT_EQ(kept.strmtyp, h.strmtyp);
            EXPECT_EQ(kept.substreamid, h.substreamid);
            EXPECT_EQ(kept.blocks, h.blocks);
            EXPECT_EQ(kept.size, h.size);
        }
    }
}

TEST(FrameCrc, ClosesOnEveryFrameOfARealStreamInBothOrders)
{
    const Bytes sample = read_file(SOFTRKV_TEST_SAMPLE);
    ASSERT_FALSE(sample.empty()) << SOFTRKV_TEST_SAMPLE;
    // Swapping keeps every byte within its 16-bit word, and frames are whole words long. Frame
    // offsets and sizes are therefore the same in both copies, and the positions found in `sample`
    // serve for `swapped` as well.
    const Bytes swapped = softrkv::test::word_swapped(sample);
    std::size_t frames = 0;
    // The header at `pos` gives the distance to the next one, so the sample must consist of frames
    // back to back with nothing between them. The asserts stop the walk at the first position
    // where that does not hold, before a size is used that runs past the end.
    for (std::size_t pos = 0; pos < sample.size(); ++frames) {
        const auto info = parse_header(std::span(sample).subspan(pos));
        ASSERT_TRUE(info) << "at " << pos;
        ASSERT_LE(pos + info->size, sample.size());
        // The span includes the stored CRC, so an intact frame gives 0 and no expected value has
        // to be read out of the frame.
        EXPECT_EQ(frame_crc(std::span(sample).subspan(pos, info->size),
                            ByteOrder::bitstream),
                  0)
            << "frame at " << pos;
        EXPECT_EQ(frame_crc(std::span(swapped).subspan(pos, info->size),
                            ByteOrder::word_swapped),
                  0)
            << "frame at " << pos;
        Bytes damaged(sample.begin() + static_cast<long>(pos),
                      sample.begin() + static_cast<long>(pos + info->size));
        // A CRC detects every single-bit error, so one flipped bit in the middle of the frame is
        // enough to make the result nonzero. The copy is damaged, not the sample, which the next
        // rounds still need.
        damaged[damaged.size() / 2] ^= 0x10;
        EXPECT_NE(frame_crc(damaged, ByteOrder::bitstream), 0);
        pos += info->size;
    }
    // Guards against a run that proves little because the sample holds only a few frames.
    EXPECT_GT(frames, 50u);
}

// ---- Splitter -------------------------------------------------------------

namespace
{

// A stretch of a test stream together with what the splitter should make of it. Expected frames
// have `frame` set; a piece with `cut` set counts towards the incomplete bytes; one with neither
// counts as skipped. The expected values are worked out from these marks alone.
struct Piece {
    Bytes bytes;
    bool frame;       // else garbage the splitter must skip
    bool cut = false; // a last frame the input cuts short
};

Bytes join(const std::vector<Piece> &pieces)
{
    Bytes out;
    for (const auto &p : pieces)
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}

Piece frame(Bytes b)
{
    return {std::move(b), true};
}
Piece junk(Bytes b)
{
    return {std::move(b), false};
}
// Leaves `frame` false, as the splitter must not return it, and sets `cut`, so that its bytes are
// expected as incomplete and not as garbage. It makes sense only as the last piece of a stream.
Piece cut_frame(Bytes b)
{
    return {std::move(b), false, true};
}

// No CRC: only the sync behind it or the end of input vouches for it.
Bytes ac3_no_crc(unsigned seed)
{
    // The default fields describe a frame of 1280 words, so the length has to be 2560 bytes for
    // the next frame's sync to lie where this header says it does. with_crc is left out on
    // purpose: the stored CRC must not be what confirms the frame.
    return softrkv::test::ac3_frame({}, 2 * 1280, seed);
}

} // namespace

// Each case is a list of pieces, joined into one stream. Frames, garbage bytes, garbage runs and
// incomplete bytes are all derived from the pieces, then compared with what the splitter reports
// for three read sizes. A new case needs only its pieces, marked correctly.
TEST(FrameSplitter, SplitsAndResynchronisesWhateverTheReadSize)
{
    using softrkv::test::word_swapped;
    // A header that sizes a frame but is garbage: neither its CRC nor a
    // sync where it would end vouches for it.
    const Bytes false_sync = {0x0B, 0x77, 0x00, 0x00, 0x00, 0x40,
                              0x00, 0x01, 0x02, 0x03, 0x04};
    // With the bytes of each word swapped back this reads 0B 77 00 00 00 40 00 01, the first eight
    // bytes of false_sync. The search for word-swapped syncs thus meets the same false header.
    const Bytes false_sync_swapped = {0x77, 0x0B, 0x00, 0x00,
                                      0x40, 0x00, 0x01, 0x00};
    // Byte 5 is FF, and its top five bits give bsid 31, which belongs to neither AC-3 nor E-AC-3.
    // This sync word is refused by its header alone, without a size to look ahead with.
    const Bytes bad_header = {0x0B, 0x77, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    // Frame size code 8 at 48 kHz is 128 words, so the whole frame has 256 bytes. The cases use
    // its first 200 bytes as a cut last frame and its first 9 as a header that is left without its
    // frame.
    const Bytes cut = ac3(8, 0, 2);
    Bytes damaged = eac3(512, 9);
    // The flip comes after eac3() has closed the CRC and lies far behind the header. The header
    // therefore still announces 512 bytes, but the CRC no longer agrees.
    damaged[100] ^= 1;

    struct Case {
        const char *name;
        std::vector<Piece> pieces;
    };
    // Some garbage is chosen to mislead the sync search. The lone 77 stands before a frame that
    // starts with 0B, so 77 0B looks like a word-swapped sync one byte early. The garbage ending
    // in 0B makes 0B 0B 77 with the frame behind it, where the search must not step over the real
    // sync. The 9-byte cut header announces 256 bytes, but a different frame begins inside them.
    const std::vector<Case> cases = {
        {"empty input", {}},
        {"garbage only", {junk({1, 2, 3, 0x0B, 0x77, 5, 6, 7, 8, 9})}},
        {"one byte", {junk({0x0B})}},
        {"clean AC-3 without CRCs",
         {frame(ac3_no_crc(1)), frame(ac3_no_crc(2)), frame(ac3_no_crc(3))}},
        {"word-swapped E-AC-3",
         {frame(word_swapped(eac3(768, 1))), frame(word_swapped(eac3(768, 2))),
          frame(word_swapped(eac3(96, 3, 1)))}},
        {"byte order changing between frames",
         {frame(ac3(4, 1, 1)), frame(word_swapped(ac3(5, 1, 2))),
          frame(ac3(4, 1, 3))}},
        {"garbage before, between and after frames",
         {junk({0x00, 0xFF, 0x0B}), frame(ac3(10, 0, 1)), junk({0x77}),
          frame(ac3(10, 0, 2)), junk(false_sync), frame(ac3(10, 0, 3)),
          junk(bad_header), frame(word_swapped(eac3(256, 4))),
          junk(false_sync_swapped), frame(eac3(256, 5)), junk({1, 2, 3})}},
        {"odd garbage shifts the word alignment",
         {frame(word_swapped(eac3(300, 1))), junk({0xAA}),
          frame(word_swapped(eac3(300, 2))), junk({0xAA, 0xBB, 0xCC}),
          frame(word_swapped(eac3(300, 3)))}},
        {"largest frames of both codecs",
         {frame(ac3(37, 2, 1)), frame(eac3(kMaxFrameBytes, 2)),
          frame(ac3(37, 1, 3))}},
        {"truncated last frame",
         {frame(ac3(8, 0, 1)),
          cut_frame(Bytes(cut.begin(), cut.begin() + 200))}},
        {"truncated last frame behind garbage",
         {frame(ac3(8, 0, 1)), junk({1, 2, 3}),
          cut_frame(Bytes(cut.begin(), cut.begin() + 200))}},
        {"a cut header before a whole frame is garbage",
         {frame(ac3(8, 0, 1)), junk(Bytes(cut.begin(), cut.begin() + 9)),
          frame(ac3(8, 0, 3))}},
        {"damaged frame before garbage is dropped",
         {frame(eac3(512, 8)), junk(damaged), junk({0x11, 0x22}),
          frame(eac3(512, 10))}},
    };
    for (const auto &c : cases) {
        const Bytes stream = join(c.pieces);
        std::vector<Bytes> want;
        std::size_t want_skipped = 0;
        std::size_t want_runs = 0;
        std::size_t want_incomplete = 0;
        // Garbage pieces that touch form one run for the splitter, which cannot see where one
        // piece ends. In the last case the damaged frame's 512 bytes and the two bytes behind it
        // make 514 skipped bytes in a single run.
        bool in_junk = false;
        for (const auto &p : c.pieces) {
            if (p.frame)
                want.push_back(p.bytes);
            else if (p.cut)
                want_incomplete += p.bytes.size();
            else if (!p.bytes.empty()) {
                want_skipped += p.bytes.size();
                want_runs += in_junk ? 0 : 1;
            }
            // Updated after the counting above, which needs the state before this piece. A frame
            // ends the run, a piece with bytes that is no frame begins or continues it, and an
            // empty one leaves it as it was.
            in_junk = !p.frame && (in_junk || !p.bytes.empty());
        }
        // Reads of one byte cut every sync word and header, reads of 7 drift against the 16-bit
        // words, and a read of 1 MiB can bring in any of these streams at once.
        for (const std::size_t chunk :
             {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " +
                         std::to_string(chunk));
            const auto r = split(stream, chunk);
            EXPECT_EQ(r.last, FrameSplitter::Result::end);
            // An assert and not an expectation, because the loop below indexes r.frames by the
            // expected count.
            ASSERT_EQ(r.frames.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(r.frames[i].bytes, want[i]) << "frame " << i;
                // The first byte of an expected frame tells its order: 0B begins a bitstream-order
                // sync word, 77 a word-swapped one.
                EXPECT_EQ(r.frames[i].order, want[i][0] == 0x0B
                                                 ? ByteOrder::bitstream
                                                 : ByteOrder::word_swapped);
            }
            EXPECT_EQ(r.stats.frames, want.size());
            EXPECT_EQ(r.stats.bytes_read, stream.size());
            // Garbage and the cut last frame are counted apart: with three bytes of garbage before
            // a 200-byte remainder, 3 bytes are skipped in one run and 200 are incomplete.
            EXPECT_EQ(r.stats.skipped_bytes, want_skipped);
            EXPECT_EQ(r.stats.skipped_runs, want_runs);
            EXPECT_EQ(r.stats.incomplete_bytes, want_incomplete);
            // This is the size the cut frame's header announces, 256 here, not the 200 bytes that
            // arrived. Without a cut frame it stays 0.
            EXPECT_EQ(r.stats.incomplete_frame_size,
                      want_incomplete ? cut.size() : 0);
        }
    }
}

// A stream many times the window: frames straddle every refill point.
TEST(FrameSplitter, LongStreamThroughTheSmallestWindow)
{
    Bytes stream;
    std::vector<std::size_t> sizes;
    for (unsigned i = 0; i < 600; ++i) {
        // Two of three frames are E-AC-3 and grow with i from 202 to 1398 bytes. The third is AC-3
        // at 44.1 kHz, running through all 38 frame size codes. The changing sizes keep the frame
        // borders from settling into a fixed place in the window.
        const Bytes f = i % 3 ? eac3(2 * (100 + i), i) : ac3(i % 38, 1, i);
        sizes.push_back(f.size());
        stream.insert(stream.end(), f.begin(), f.end());
        // True for i = 7, 57 and so on to 557, twelve times in all. Each time three bytes that
        // begin like a sync word are put behind the frame, which makes the 36 skipped bytes
        // expected below.
        if (i % 50 == 7)
            stream.insert(stream.end(), {0x0B, 0x77, 0x13});
    }
    // 4093 is odd, so successive reads end at changing places within words and frames. The large
    // read offers far more than a small window needs at once. The window argument of 1 asks for
    // less than one frame, which the splitter has to cope with.
    for (const std::size_t chunk : {std::size_t{4093}, std::size_t{1} << 20}) {
        const auto r = split(stream, chunk, 1);
        ASSERT_EQ(r.frames.size(), sizes.size());
        for (std::size_t i = 0; i < sizes.size(); ++i)
            ASSERT_EQ(r.frames[i].size, sizes[i]) << "frame " << i;
        EXPECT_EQ(r.stats.skipped_bytes, 12u * 3);
        EXPECT_EQ(r.stats.bytes_read, stream.size());
    }
}

TEST(FrameSplitter, ReportsAReadError)
{
    // The source is set up to fail before the stream is through. The frame that arrived whole is
    // still handed out first; the next call must then say `error`, since `end` would make a failed
    // read look like a complete input.
    const Bytes stream =
        join({frame(ac3(8, 0, 1)), frame(ac3(8, 0, 2)), frame(ac3(8, 0, 3))});
    MemorySource source(stream, 100, 250);
    FrameSplitter splitter(source);
    FrameInfo info;
    std::span<const std::uint8_t> f;
    EXPECT_EQ(splitter.next(info, f), FrameSplitter::Result::frame);
    EXPECT_EQ(splitter.next(info, f), FrameSplitter::Result::error);
}

// ---- Conversion -------------------------------------------------------------

// Records what the conversion hands over; refuses a stream change, or asks
// for a stop at the first burst, when told to.
class RecordingHost : public SummaryHost
{
  public:
    // Pass nullptr for stop_at_burst to let the conversion run through. Otherwise it must point at
    // the very flag the Conversion was given, because setting that flag is how this host imitates
    // a signal. The host does not own the flag, which has to outlive it.
    RecordingHost(bool take_change, volatile std::sig_atomic_t *stop_at_burst)
        : take_change_(take_change), stop_at_burst_(stop_at_burst)
    {
    }
    bool begin(const FrameInfo &first) override
    {
        begun = first.sample_rate;
        return true;
    }
    bool change(const StreamChange &change, const FrameInfo &from) override
    {
        // Recorded before the answer is given, so `changes` also holds a change that is then
        // refused. The number of bursts at this moment shows whether the old stream's last period
        // had already been handed over.
        changes.push_back(
            {from.sample_rate, change.sample_rate, bursts.size()});
        // Only a change that is taken goes into the summary. The two lists therefore differ after
        // a refusal: one entry in `changes`, none in summary_.changes.
        if (take_change_)
            summary_.changes.push_back(change);
        return take_change_;
    }
    // The report, as a command keeps it.
    void input_end(const FrameSplitter::Stats &input) override
    {
        // The base class is still called, as this override would otherwise keep the splitter's
        // counters from it. The counter beside it lets a test check that the call comes exactly
        // once.
        SummaryHost::input_end(input);
        ++input_ends;
    }
    bool period(const Period &period) override
    {
        // `bursts` grows only for a period that has a burst, so its length is a count of bursts.
        // The burst's bytes are copied into `written`, which a test can later read back as a
        // stream of its own.
        if (period.has_burst)
            bursts.push_back(period.sample_rate);
        written.insert(written.end(), period.burst.begin(), period.burst.end());
        // Done at every period, which amounts to the first one: once set, the flag stays set. The
        // period at hand has already been recorded, so it counts among the expected bursts.
        if (stop_at_burst_)
            *stop_at_burst_ = SIGINT;
        return true;
    }
    struct Change {
        int from_rate, to_rate;
        std::size_t bursts_before;
    };
    int begun = 0;
    std::vector<std::uint32_t> bursts; // each burst's stream rate
    Bytes written;                     // the bursts, one after the other
    std::vector<Change> changes;
    const Summary &summary() const
    {
        return summary_;
    }
    int input_ends = 0;

  private:
    bool take_change_;
    volatile std::sig_atomic_t *stop_at_burst_;
};

// Three AC-3 frames at 48 kHz, then two at 44.1 kHz: one period a frame.
// Each stream's last period leaves at its end; the host decides whether a
// change goes on, and whether a stop still lets the last period out.
TEST(Conversion, LastPeriodOfEachStreamAndTheHostsRules)
{
    // The rate changes between the third and fourth frame, as the second argument goes from 0 (48
    // kHz) to 1 (44.1 kHz). Each frame has six blocks and fills one period by itself.
    const Bytes stream =
        softrkv::test::concat({ac3(36, 0, 1), ac3(36, 0, 2), ac3(36, 0, 3),
                               ac3(36, 1, 4), ac3(36, 1, 5)});
    struct Case {
        const char *name;
        bool take_change;
        bool stop_at_first_burst;
        bool last_period_after_stop;
        bool ok;
        std::vector<std::uint32_t> bursts;
        std::size_t changes_counted;
    };
    // The first burst sets the stop while a later frame's period is still held back. With
    // last_period_after_stop that period goes out too, which makes two bursts; without it there is
    // one. A refused change ends the run with false, but the three periods before it have left. A
    // stop, in contrast, is a success in both cases.
    const Case cases[] = {
        {"change taken",
         true,
         false,
         false,
         true,
         {48000, 48000, 48000, 44100, 44100},
         1},
        {"change refused",
         false,
         false,
         false,
         false,
         {48000, 48000, 48000},
         0},
        {"stopped, last period out", true, true, true, true, {48000, 48000}, 0},
        {"stopped at once", true, true, false, true, {48000}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(stream);
        // Declared afresh for each case, since a stop set in one would end the next at once. The
        // host and the conversion below share this one flag.
        volatile std::sig_atomic_t stop = 0;
        RecordingHost host(c.take_change,
                           c.stop_at_first_burst ? &stop : nullptr);
        Conversion conversion(
            {source, "in", [] { return std::string(); }}, SOFTRKV_MODE_AC3_EAC3,
            host, kConverterDiagnostics, stop, c.last_period_after_stop);
        EXPECT_EQ(conversion.run(), c.ok);
        EXPECT_EQ(host.begun, 48000);
        EXPECT_EQ(host.bursts, c.bursts);
        EXPECT_EQ(host.summary().changes.size(), c.changes_counted);
        // The input's end is told once, also after a refused change.
        EXPECT_EQ(host.input_ends, 1);
        EXPECT_EQ(host.summary().periods, c.bursts.size());
        // The stopped runs end within the 48 kHz frames and never reach the change. The refused
        // change is recorded like the taken one, so both other cases are checked here.
        if (!c.stop_at_first_burst) {
            ASSERT_EQ(host.changes.size(), 1u);
            EXPECT_EQ(host.changes[0].from_rate, 48000);
            EXPECT_EQ(host.changes[0].to_rate, 44100);
            // The old stream's last period left before the change was told.
            EXPECT_EQ(host.changes[0].bursts_before, 3u);
        }
    }
}

// Periods the library emits for `stream` handed over one frame a call and
// closed by `closer`, a frame that opens a period, as a framework would.
std::uint64_t library_periods(const std::vector<Bytes> &stream,
                              const Bytes &closer)
{
    // The library creates the handle itself and returns it through the pointer. The null first
    // argument means that no settings of the caller's are handed in.
    rkv_handle_t *handle = nullptr;
    EXPECT_EQ(ddp_decoder_init(nullptr, SOFTRKV_MODE_AC3_EAC3, &handle), 0);
    std::vector<std::uint8_t> pcm(SOFTRKV_PCM_PERIOD_SIZE),
        raw(SOFTRKV_MAX_RAW_SIZE);
    std::uint64_t periods = 0;
    std::vector<Bytes> frames = stream;
    // The library gives out a period only when a later frame opens the next one. Without this
    // extra frame the stream's last period would stay inside and the count would be one short. The
    // period the extra frame opens is itself never given out, so it does not add to the count.
    frames.push_back(closer);
    for (Bytes &f : frames) {
        std::int32_t used = 0, pcm_size = 0, raw_size = 0;
        pcm_out_info info{};
        // The flag comes from the stream's first frame and holds for all of them. The top five
        // bits of byte 5 are the bsid, and a value above 10 means E-AC-3: byte 80 gives 16 and so
        // 1, byte 40 gives 8 and so 0. AC-3 cores with E-AC-3 dependent frames are thus passed as
        // AC-3.
        if (ddp_decoder_process(f.data(), static_cast<std::int32_t>(f.size()),
                                &used, stream[0][5] >> 3 > 10 ? 1 : 0,
                                pcm.data(), &pcm_size, &info, raw.data(),
                                &raw_size, handle) == SOFTRKV_STATUS_OK)
            ++periods;
    }
    // The cleanup call needs the handle, so it comes first; the handle's own memory is then
    // released with std::free.
    ddp_decoder_cleanup(handle);
    std::free(handle);
    return periods;
}

// The tools' period rule is the library's: for frames of every E-AC-3
// stream type and substream, alone and beside an independent substream 0,
// and for AC-3 cores with dependent frames, the conversion counts the
// periods and the input's time the library gives, and a stream the library
// makes no period of is refused, saying why; the reader behind `softrkv
// inspect` finds the same audio in the bursts.
TEST(Conversion, CountsThePeriodsTheLibraryMakes)
{
    struct Case {
        std::string name;
        std::vector<Bytes> frames;
        Bytes closer; // opens a period after the stream
    };
    std::vector<Case> cases;
    // Serves as the closer of all E-AC-3 cases: an independent frame of substream 0 opens a
    // period, whatever stream came before it.
    const Bytes independent = eac3(256, 100);
    // Four stream types by eight substreams, each alone and beside substream 0, make 64 cases; the
    // AC-3 core case below is the 65th.
    for (int strmtyp = 0; strmtyp < 4; ++strmtyp) {
        for (int sub = 0; sub < 8; ++sub) {
            const std::string name = "strmtyp " + std::to_string(strmtyp) +
                                     " substream " + std::to_string(sub);
            Case alone{name + " alone", {}, independent};
            Case beside{name + " beside substream 0", {}, independent};
            for (unsigned i = 0; i < 5; ++i) {
                Eac3Fields f;
                f.strmtyp = strmtyp;
                f.substreamid = sub;
                const Bytes frame = softrkv::test::eac3_frame(f, 256, i);
                alone.frames.push_back(frame);
                // The independent frame goes first in each pair, so that the tested frame always
                // follows one it can belong to. The stream still begins with an independent frame
                // even where the tested type could not open a period by itself.
                beside.frames.push_back(eac3(256, 10 + i));
                beside.frames.push_back(frame);
            }
            cases.push_back(alone);
            cases.push_back(beside);
        }
    }
    Case core{"AC-3 cores with dependent frames", {}, ac3(36, 0, 100)};
    for (unsigned i = 0; i < 5; ++i) {
        core.frames.push_back(ac3(36, 0, i));
        core.frames.push_back(eac3(512, i, 1));
    }
    cases.push_back(core);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected number is measured on the library and not written down, so the rule is
        // compared with the library that is actually linked. The closer goes only to the library;
        // the conversion sees the end of the input instead.
        const std::uint64_t want = library_periods(c.frames, c.closer);
        Bytes stream;
        for (const Bytes &f : c.frames)
            stream.insert(stream.end(), f.begin(), f.end());
        MemorySource source(stream);
        volatile std::sig_atomic_t stop = 0;
        RecordingHost host(true, nullptr);
        Conversion conversion({source, "in", [] { return std::string(); }},
                              SOFTRKV_MODE_AC3_EAC3, host,
                              kConverterDiagnostics, stop, true);
        testing::internal::CaptureStderr();
        // Puts a line break before anything the run prints. The search below for a message that
        // starts its line, "\nsoftrkv: in: ", then also matches when that message is the first
        // output.
        std::fputs("\n", stderr);
        const bool ok = conversion.run();
        const std::string err = testing::internal::GetCapturedStderr();
        const Summary &summary = host.summary();
        EXPECT_EQ(summary.periods, want);
        EXPECT_EQ(host.bursts.size(), want);
        // Six blocks of 256 samples are 1536 samples, which last 0.032 s at 48 kHz. Five periods
        // come to 0.16 s. Frames that make no period must add no time either.
        EXPECT_NEAR(summary.input_seconds, static_cast<double>(want) * 0.032,
                    1e-9);
        // All bytes of the input count, also those of frames that no period was made of.
        EXPECT_EQ(summary.input_bytes, stream.size());
        EXPECT_EQ(ok, want > 0) << err;
        EXPECT_EQ(conversion.any_opened(), want > 0);
        // The reader behind `softrkv inspect` counts the same audio in the
        // bursts, six blocks to each.
        softrkv::test::MemorySource<softrkv::reader::Input> written(
            host.written);
        softrkv::reader::Sink sink;
        const softrkv::reader::Summary read = softrkv::reader::read_stream(
            written, softrkv::reader::OrderChoice::automatic, sink);
        // Counted from the bytes the host received, independently of the conversion's own
        // counters. No anomaly about blocks means that every burst held the six blocks it should.
        EXPECT_EQ(read.bursts, want);
        EXPECT_NEAR(read.duration_seconds, summary.input_seconds, 1e-9);
        EXPECT_EQ(
            read.anomalies_by_kind.count(softrkv::reader::AnomalyKind::blocks),
            0u);
        if (want == 0) {
            // The reason is built from the first frame's header, which in these cases is of the
            // one type that the library passed over. The test asks the period rule for the
            // wording, so only the text around it is fixed here.
            const frame_header h = parse_header(c.frames[0])->header;
            char why[64];
            period_rule_describe_uncounted(&h, why, sizeof why);
            EXPECT_NE(err.find(std::string("\nsoftrkv: in: ") + why +
                               " only: the library passes none\n"),
                      std::string::npos)
                << err;
        } else {
            EXPECT_EQ(err.find("passes none"), std::string::npos) << err;
        }
    }
}

// ---- Options --------------------------------------------------------------

TEST(Options, ParsesTheCommandLine)
{
    struct Case {
        std::vector<const char *> args;
        std::string error; // substring; empty: accepted
        // Called only when `error` is empty, so rows that expect a refusal can leave it null. A
        // lambda without captures converts to this plain function pointer.
        void (*check)(const Options &);
    };
    const std::vector<Case> cases = {
        {{},
         "",
         [](const Options &o) {
             EXPECT_FALSE(o.input);
             EXPECT_FALSE(o.output);
             EXPECT_FALSE(o.pcm);
             EXPECT_EQ(o.format, OutputFormat::wav);
             EXPECT_EQ(o.mode, 2);
             EXPECT_EQ(o.byte_order, WordOrder::little_endian);
             EXPECT_EQ(o.log_level, LogLevel::error);
             EXPECT_FALSE(o.quiet);
             EXPECT_FALSE(o.overwrite);
             EXPECT_FALSE(o.version);
         }},
        {{"in.ac3", "-o", "out.wav", "--format", "spdif", "--mode", "-7",
          "--pcm", "p.wav", "--byte-order", "be"},
         "",
         [](const Options &o) {
             EXPECT_EQ(*o.input, "in.ac3");
             EXPECT_EQ(*o.output, "out.wav");
             EXPECT_EQ(o.format, OutputFormat::spdif);
             // The value begins with a dash, yet it is taken as the value of --mode and not as an
             // option.
             EXPECT_EQ(o.mode, -7);
             EXPECT_EQ(*o.pcm, "p.wav");
             EXPECT_EQ(o.byte_order, WordOrder::big_endian);
         }},
        {{"--output=x", "--format=wav", "--mode=0", "-", "-q"},
         "",
         [](const Options &o) {
             EXPECT_EQ(*o.output, "x");
             EXPECT_EQ(o.mode, 0);
             // A single dash is an operand, the input's name, and not an option.
             EXPECT_EQ(*o.input, "-");
             EXPECT_TRUE(o.quiet);
         }},
        {{"-oy", "-v"},
         "",
         [](const Options &o) {
             // The value may be joined to a short option: the letters behind the o are the file
             // name, not further flags. Letters of options without a value can be run together
             // instead, as in -yqV below.
             EXPECT_EQ(*o.output, "y");
             EXPECT_EQ(o.log_level, LogLevel::info);
         }},
        {{"-vv"},
         "",
         [](const Options &o) { EXPECT_EQ(o.log_level, LogLevel::verbose); }},
        {{"--log-level", "none", "--no-progress"},
         "",
         [](const Options &o) {
             EXPECT_EQ(o.log_level, LogLevel::none);
             EXPECT_FALSE(o.progress);
         }},
        {{"--", "-odd-name"},
         "",
         [](const Options &o) {
             // Everything behind the double dash is an operand. Without it this name would be read
             // as -o with the value "dd-name".
             EXPECT_EQ(*o.input, "-odd-name");
             EXPECT_FALSE(o.output);
         }},
        {{"-h"}, "", [](const Options &o) { EXPECT_TRUE(o.help); }},
        {{"-yqV"},
         "",
         [](const Options &o) {
             EXPECT_TRUE(o.overwrite);
             EXPECT_TRUE(o.quiet);
             EXPECT_TRUE(o.version);
         }},
        {{"--overwrite", "--version"},
         "",
         [](const Options &o) {
             EXPECT_TRUE(o.overwrite);
             EXPECT_TRUE(o.version);
         }},
        {{"--format", "spdif", "--byte-order", "be"},
         "",
         [](const Options &o) {
             EXPECT_EQ(o.byte_order, WordOrder::big_endian);
         }},
        {{"--byte-order", "be"},
         "--byte-order be needs --format spdif",
         nullptr},
        {{"-o", "-", "--pcm", "-"}, "both write to '-'", nullptr},
        {{"-o", "x.wav", "--pcm=x.wav"}, "both write to 'x.wav'", nullptr},
        {{"--format", "mp3"}, "unknown format 'mp3'", nullptr},
        {{"--mode", "2x"}, "--mode needs a whole number", nullptr},
        {{"--mode", "4294967296"}, "--mode needs a whole number", nullptr},
        {{"--byte-order", "middle"}, "unknown byte order", nullptr},
        {{"--log-level", "loud"}, "unknown log level", nullptr},
        {{"-o"}, "needs a value", nullptr},
        {{"--output="}, "needs a value", nullptr},
        {{"--frobnicate"}, "unknown option '--frobnicate'", nullptr},
        {{"-x"}, "unknown option '-x'", nullptr},
        {{"--help=yes"}, "takes no value", nullptr},
        {{"a.ac3", "b.ac3"}, "more than one input", nullptr},
    };
    for (const auto &c : cases) {
        std::string joined;
        for (const char *a : c.args)
            joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        const auto r = parse_options(c.args);
        if (c.error.empty()) {
            EXPECT_EQ(r.error, "");
            c.check(r.options);
        } else {
            // Only part of the message is compared. The options of a refused command line are not
            // looked at, as their contents then have no meaning.
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        }
    }
}

// Each row carries what it sets: the same rows in another order, shared
// rows among them, parse a command line to the same options.
TEST(Options, TrackIsANumberOrALanguage)
{
    // The cases fix the border between the two forms. Digits alone are a number, letters with an
    // inner dash a language, whose case is kept. A mixture, a negative number, an empty text and a
    // leading blank are refused.
    const struct {
        const char *text;
        TrackChoice want; // when taken
        bool taken;
    } cases[] = {
        {"0", {0, {}}, true},
        {"12", {12, {}}, true},
        {"ger", {{}, "ger"}, true},
        {"ENG", {{}, "ENG"}, true},
        {"pt-BR", {{}, "pt-BR"}, true},
        {"1x", {}, false},
        {"x1", {}, false},
        {"-1", {}, false},
        {"", {}, false},
        {" ger", {}, false},
    };
    for (const auto &c : cases) {
        // Starts from a value that no row asks for. A refused text must leave it untouched, and an
        // accepted one must replace both halves: "ger" has to clear the 7 as "0" has to clear the
        // "was".
        TrackChoice got{7, "was"};
        const std::string error = parse_track(c.text, got);
        EXPECT_EQ(error.empty(), c.taken) << c.text << ": " << error;
        if (c.taken)
            EXPECT_EQ(got, c.want) << c.text;
        else
            EXPECT_EQ(got, (TrackChoice{7, "was"})) << c.text;
    }
}

TEST(Options, ARowSetsTheSameOptionInAnyOrder)
{
    // An options type of the test's own. The shared rows are templates over it, which shows that
    // they work with a tool's own struct and not just with Options. `name` and `flag` are set by
    // the two rows written out here.
    struct Probe {
        LogLevel log_level = LogLevel::error;
        TrackChoice track;
        bool quiet = false;
        bool help = false;
        codec_set codecs = CODEC_SET_AC3_EAC3;
        std::string name;
        bool flag = false;
    };
    // The row's function stores the value and returns an error text, where an empty one means
    // accepted. The third field names the value in the help; flag_row leaves it empty because it
    // takes none.
    const Option<Probe> name_row = {{"name", 'n', "TEXT", "a name"},
                                    [](Probe &p, std::string_view v) {
                                        p.name = std::string(v);
                                        return std::string();
                                    }};
    const Option<Probe> flag_row = {{"flag", 'f', "", "a flag"},
                                    set_flag<&Probe::flag>};
    std::vector<Option<Probe>> rows = {
        name_row,
        verbose_option<Probe>(),
        log_level_option<Probe>(),
        track_option<Probe>("a track"),
        codecs_option<Probe>("the codecs", ""),
        quiet_option<Probe>("quiet"),
        flag_row,
        help_option<Probe>(),
    };
    const std::vector<const char *> args = {
        "-n", "x", "--track", "3", "-q", "--codecs", "ac3", "-v", "-f", "in"};
    // Takes the table as an argument, so that exactly the same expectations hold for every order
    // of the rows.
    const auto check = [&](const std::vector<Option<Probe>> &table) {
        Probe p;
        const CommandLine line =
            parse_command_line(std::span(table), std::span(args), p);
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.operands, std::vector<std::string>{"in"});
        EXPECT_EQ(p.name, "x");
        EXPECT_EQ(p.track, (TrackChoice{3, {}}));
        EXPECT_TRUE(p.quiet);
        EXPECT_EQ(p.codecs, CODEC_SET_AC3);
        EXPECT_EQ(p.log_level, LogLevel::info);
        EXPECT_TRUE(p.flag);
        EXPECT_FALSE(p.help);
        // A second command line with a fresh Probe. The empty name shows that nothing from the
        // first parse was kept in the table.
        Probe q;
        EXPECT_EQ(
            parse_command_line(
                std::span(table),
                std::span<const char *const>({"--log-level", "none", "-h"}), q)
                .error,
            "");
        EXPECT_EQ(q.log_level, LogLevel::none);
        EXPECT_TRUE(q.help);
        EXPECT_EQ(q.name, "");
    };
    check(rows);
    // Three orders are tried: as written, reversed, and reversed with the first three rows moved
    // to the end. A row that depended on its place or on its neighbour would set the wrong member
    // in at least one of them.
    std::reverse(rows.begin(), rows.end());
    check(rows);
    std::rotate(rows.begin(), rows.begin() + 3, rows.end());
    check(rows);
}

// ---- Output files ---------------------------------------------------------

// RIFF with a JUNK chunk holding the room of ds64; RF64 once the sizes pass
// 32 bits; FFFFFFFF where the size is not known.
// The rules of a run of no input file, with or without -y.
OutputRules replacing(bool overwrite)
{
    OutputRules rules;
    rules.overwrite = overwrite;
    return rules;
}

TEST(OutputFile, WavHeaderIsRiffUntilItMustBeRf64)
{
    const std::uint8_t fmt_192k[24] = {
        'f',  'm',  't',  ' ',  16, 0, 0, 0, 1, 0, 2, 0, // PCM, 2 channels
        0x00, 0xEE, 0x02, 0x00,                          // 192000 Hz
        0x00, 0xB8, 0x0B, 0x00,                          // 768000 bytes/s
        4,    0,    16,   0};
    const std::uint8_t fmt_48k[24] = {'f',  'm',  't',  ' ',  16, 0,
                                      0,    0,    1,    0,    2,  0,
                                      0x80, 0xBB, 0x00, 0x00, // 48000 Hz
                                      0x00, 0xEE, 0x02, 0x00, // 192000 bytes/s
                                      4,    0,    16,   0};
    struct Case {
        const char *name;
        std::uint32_t rate;
        // No value stands for a size that is not known when the header is written.
        std::optional<std::uint64_t> data;
        Bytes head;   // bytes 0..47
        Bytes size32; // bytes 76..79, the data chunk's size
        const std::uint8_t *fmt;
    };
    // The 28 bytes are the body of a ds64 chunk: three 64-bit sizes and a 32-bit table length.
    // Both chunks take 36 bytes with their heads, so the header can change from RIFF to RF64 in
    // place, with fmt staying at byte 48 and the samples at byte 80.
    const Bytes junk = {'J', 'U', 'N', 'K', 28, 0, 0, 0};
    // The RIFF size counts everything behind its own field, 80 - 8 = 72 bytes of header plus the
    // data. For 1000 bytes of data that is 1072, or 0x430.
    Bytes riff_1000 = {'R', 'I', 'F', 'F', 0x30, 0x04,
                       0,   0,   'W', 'A', 'V',  'E'};
    riff_1000.insert(riff_1000.end(), junk.begin(), junk.end());
    riff_1000.resize(48, 0);
    // 0xFFFFFFB6 bytes of data plus 72 give 0xFFFFFFFE, which still fits the 32-bit field.
    Bytes riff_largest = {'R',  'I',  'F', 'F', 0xFE, 0xFF,
                          0xFF, 0xFF, 'W', 'A', 'V',  'E'};
    riff_largest.insert(riff_largest.end(), junk.begin(), junk.end());
    riff_largest.resize(48, 0);
    // The form stays RIFF with JUNK here. Only the two 32-bit sizes are all ones, since there is
    // no real size that a ds64 chunk could hold.
    Bytes open_ended = {'R',  'I',  'F', 'F', 0xFF, 0xFF,
                        0xFF, 0xFF, 'W', 'A', 'V',  'E'};
    open_ended.insert(open_ended.end(), junk.begin(), junk.end());
    open_ended.resize(48, 0);
    const Bytes rf64_5g = {
        'R',  'F',  '6', '4',  0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A',
        'V',  'E',  'd', 's',  '6',  '4',  28,   0,    0,   0,
        0x48, 0x00, 0,   0x40, 1,    0,    0,    0, // RIFF size 5 GiB + 72
        0x00, 0x00, 0,   0x40, 1,    0,    0,    0, // data size 5 GiB
        0x00, 0x00, 0,   0x50, 0,    0,    0,    0, // sample frames
        0,    0,    0,   0};                        // no table
    // Two bytes of data more than the largest RIFF: 0xFFFFFFB8 + 72 is exactly 2^32, one more than
    // 32 bits hold. The data size alone would still fit, but its 32-bit field is set to all ones
    // too. The sample frames are the data divided by 4, 0x3FFFFFEE.
    const Bytes rf64_first = {
        'R',  'F',  '6',  '4',  0xFF, 0xFF, 0xFF, 0xFF, 'W',  'A',  'V',  'E',
        'd',  's',  '6',  '4',  28,   0,    0,    0,    0x00, 0x00, 0x00, 0x00,
        1,    0,    0,    0,                         // 2^32
        0xB8, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0, // 2^32 - 72
        0xEE, 0xFF, 0xFF, 0x3F, 0,    0,    0,    0,    0,    0,    0,    0};
    const Case cases[] = {
        {"small", 192000, 1000, riff_1000, {0xE8, 0x03, 0, 0}, fmt_192k},
        {"largest RIFF",
         192000,
         0xFFFFFFB6,
         riff_largest,
         {0xB6, 0xFF, 0xFF, 0xFF},
         fmt_192k},
        {"smallest RF64",
         48000,
         0xFFFFFFB8,
         rf64_first,
         {0xFF, 0xFF, 0xFF, 0xFF},
         fmt_48k},
        {"5 GiB",
         48000,
         5ull << 30,
         rf64_5g,
         {0xFF, 0xFF, 0xFF, 0xFF},
         fmt_48k},
        {"size unknown",
         192000,
         std::nullopt,
         open_ended,
         {0xFF, 0xFF, 0xFF, 0xFF},
         fmt_192k},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = wav_header(c.rate, c.data);
        ASSERT_EQ(c.head.size(), 48u);
        EXPECT_EQ(Bytes(h.begin(), h.begin() + 48), c.head);
        // The fmt chunk is compared on its own because it depends on the rate alone and is the
        // same for RIFF and RF64.
        EXPECT_EQ(Bytes(h.begin() + 48, h.begin() + 72),
                  Bytes(c.fmt, c.fmt + 24));
        EXPECT_EQ(Bytes(h.begin() + 72, h.begin() + 76),
                  (Bytes{'d', 'a', 't', 'a'}));
        EXPECT_EQ(Bytes(h.begin() + 76, h.end()), c.size32);
    }
}

TEST(OutputFile, WritesWordsInTheChosenOrderAndFillsInTheSize)
{
    const std::string dir = SOFTRKV_TEST_TMPDIR;
    const Bytes words = {0x72, 0xF8, 0x1F, 0x4E, 0x01, 0x00, 0x30, 0x34};
    struct Case {
        OutputFormat format;
        WordOrder order;
        Bytes want;
    };
    // The size is known here, so this is the header the file must have after close(), although
    // open() was not told how much would come.
    const auto header = wav_header(44100, std::uint64_t{words.size()});
    Bytes wav(header.begin(), header.end());
    wav.insert(wav.end(), words.begin(), words.end());
    const Case cases[] = {
        {OutputFormat::spdif, WordOrder::little_endian, words},
        {OutputFormat::spdif, WordOrder::big_endian,
         softrkv::test::word_swapped(words)},
        {OutputFormat::wav, WordOrder::little_endian, wav},
    };
    for (const auto &c : cases) {
        const std::string path = dir + "/output_file_test.bin";
        OutputFile out;
        std::string error;
        ASSERT_TRUE(
            out.open(path, c.format, c.order, 44100, replacing(true), error))
            << error;
        // The first write ends in the middle of a word. The third byte has to wait for its partner
        // from the second write, or the big-endian file would have its words swapped across the
        // wrong borders.
        ASSERT_TRUE(out.write(std::span(words).first(3), error));
        ASSERT_TRUE(out.write(std::span(words).subspan(3), error));
        EXPECT_EQ(out.data_bytes(), words.size());
        ASSERT_TRUE(out.close(error)) << error;
        EXPECT_EQ(read_file(path), c.want);
        std::remove(path.c_str());
    }
}

// Output goes out in blocks ending at 1 MiB-aligned file offsets, the bytes
// past a boundary carried over: whatever the pieces the data comes in
// (bursts written in place, odd-sized writes, both mixed), the file holds
// the same bytes, and a WAV's header is rewritten with the final sizes.
TEST(OutputFile, SameBytesWhateverThePieces)
{
    const std::string path =
        std::string(SOFTRKV_TEST_TMPDIR) + "/output_file_pieces.bin";
    // Past two block boundaries, odd in length.
    Bytes data(2 * 1024 * 1024 + 200001);
    // A fixed start value makes the same bytes in every run, so a failure can be repeated. The
    // pattern does not repeat at block size, which would hide a block written twice or in the
    // wrong place.
    unsigned x = 12345;
    for (auto &b : data)
        b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    enum class Pieces { bursts, odd_writes, mixed };
    for (const auto format : {OutputFormat::wav, OutputFormat::spdif})
        for (const auto order :
             {WordOrder::little_endian, WordOrder::big_endian})
            for (const auto pieces :
                 {Pieces::bursts, Pieces::odd_writes, Pieces::mixed}) {
                SCOPED_TRACE(testing::Message()
                             << "format " << static_cast<int>(format)
                             << " order " << static_cast<int>(order)
                             << " pieces " << static_cast<int>(pieces));
                OutputFile out;
                std::string error;
                ASSERT_TRUE(out.open(path, format, order, 48000,
                                     replacing(true), error))
                    << error;
                std::size_t at = 0;
                unsigned r = 7;
                while (at < data.size()) {
                    r = r * 1103515245u + 12345u;
                    // Either a fixed burst or a length from 1 to 70000. The next line trims the
                    // last piece to what is left of the data.
                    std::size_t n =
                        pieces == Pieces::bursts ? 24576 : 1 + (r >> 8) % 70000;
                    n = std::min(n, data.size() - at);
                    const bool in_place =
                        pieces == Pieces::bursts ||
                        (pieces == Pieces::mixed && (r & 0x10000));
                    // Only even lengths are written in place. The bursts run needs the other way
                    // too: 93 bursts of 24576 leave 11585 bytes, an odd rest that goes through
                    // write(). In a mixed run a reserved piece can follow an odd number of bytes.
                    if (in_place && n % 2 == 0) {
                        // The order is reserve, fill, commit: the bytes count as written only once
                        // commit() has been told their number.
                        std::uint8_t *room = out.reserve(n);
                        ASSERT_NE(room, nullptr) << error;
                        std::copy_n(data.begin() + static_cast<long>(at), n,
                                    room);
                        ASSERT_TRUE(out.commit(n, error)) << error;
                    } else {
                        ASSERT_TRUE(
                            out.write(std::span(data).subspan(at, n), error))
                            << error;
                    }
                    at += n;
                }
                ASSERT_TRUE(out.close(error)) << error;
                // Counts the data alone, without the WAV header and the pad byte.
                ASSERT_EQ(out.data_bytes(), data.size());
                Bytes want;
                if (format == OutputFormat::wav) {
                    const auto h = wav_header(48000, data.size());
                    want.assign(h.begin(), h.end());
                }
                if (order == WordOrder::big_endian) {
                    // Words swapped, the odd last byte as it is.
                    Bytes even(data.begin(), data.end() - 1);
                    even = softrkv::test::word_swapped(even);
                    even.push_back(data.back());
                    want.insert(want.end(), even.begin(), even.end());
                } else {
                    want.insert(want.end(), data.begin(), data.end());
                }
                // RIFF chunks are padded to an even length, while the size in the header stays the
                // odd one. A raw S/PDIF file has no chunks and gets no pad byte.
                if (format == OutputFormat::wav)
                    want.push_back(0); // the pad byte behind odd data
                const Bytes got = read_file(path);
                ASSERT_EQ(got.size(), want.size());
                EXPECT_TRUE(got == want);
            }
    std::remove(path.c_str());
}

// What reaches the file before the end: whole blocks, each ending at a
// multiple of 1 MiB, the WAV header inside the first.
TEST(OutputFile, WritesAFileInAlignedBlocks)
{
    const std::string path =
        std::string(SOFTRKV_TEST_TMPDIR) + "/output_file_blocks.wav";
    constexpr std::size_t kMiB = 1024 * 1024;
    constexpr std::size_t kBurst = 24576;
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(path, OutputFormat::wav, WordOrder::little_endian,
                         48000, replacing(true), error))
        << error;
    std::vector<std::uint64_t> sizes_seen;
    for (int i = 0; i < 100; ++i) { // 2.34 MiB
        std::uint8_t *room = out.reserve(kBurst);
        ASSERT_NE(room, nullptr);
        std::fill_n(room, kBurst, static_cast<std::uint8_t>(i));
        ASSERT_TRUE(out.commit(kBurst, error)) << error;
        // The file's size is looked at after each burst, and only changes are noted. The list
        // therefore shows each step in which the file grew, independent of how many bursts lay
        // between.
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (sizes_seen.empty() || sizes_seen.back() != size)
            sizes_seen.push_back(size);
    }
    // Still 0 after the first bursts, as they and the header wait in memory. The 2457600 bytes
    // pass two boundaries; the rest, less than a block, reaches the file at close().
    EXPECT_EQ(sizes_seen, (std::vector<std::uint64_t>{0, kMiB, 2 * kMiB}));
    ASSERT_TRUE(out.close(error)) << error;
    // Bursts 42 and 85 are the ones that lie across a boundary: burst 42 begins at byte 80 + 42 *
    // 24576 = 1032272 and ends beyond 1048576. The positions checked below include both of them.
    const Bytes got = read_file(path);
    ASSERT_EQ(got.size(), kWavHeaderBytes + 100 * kBurst);
    const auto h = wav_header(48000, std::uint64_t{100 * kBurst});
    EXPECT_TRUE(std::equal(h.begin(), h.end(), got.begin()));
    // The byte of burst i at its place: nothing moved across a boundary.
    for (std::size_t i : {0u, 42u, 43u, 85u, 99u})
        EXPECT_EQ(got[kWavHeaderBytes + i * kBurst + kBurst / 2], i);
    std::remove(path.c_str());
}

// A pipe is widened to 1 MiB where the system allows it and written a
// quarter of its size at a time, so that its reader starts before it is
// full.
TEST(OutputFile, WritesAPipeAQuarterOfItsSizeAtATime)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    constexpr std::size_t kBurst = 24576;
    OutputFile out;
    std::string error;
    // The pipe is opened by its path, as a shell's redirection would hand it over. `overwrite` is
    // false and the path exists, yet this must succeed: the rule about existing files is not for
    // pipes.
    ASSERT_TRUE(out.open("/dev/fd/" + std::to_string(fds[1]),
                         OutputFormat::spdif, WordOrder::little_endian, 48000,
                         replacing(false), error))
        << error;
    const int room = ::fcntl(fds[1], F_GETPIPE_SZ);
    std::ifstream max_file("/proc/sys/fs/pipe-max-size");
    int max = 0;
    max_file >> max;
    // The kernel lets an ordinary user widen a pipe only up to this limit, while root may go
    // beyond it. Elsewhere the size is taken as it is, and the parts below are worked out from it.
    if (max >= 1 << 20 || ::geteuid() == 0) {
        EXPECT_EQ(room, 1 << 20);
    }
    ASSERT_GT(room, 0);
    const std::size_t part = static_cast<std::size_t>(room) / 4;
    // Three quarters and a bit: never more than the pipe holds.
    const std::size_t bursts = 3 * part / kBurst + 1;
    std::vector<int> in_pipe;
    for (std::size_t i = 0; i < bursts; ++i) {
        std::uint8_t *at = out.reserve(kBurst);
        std::fill_n(at, kBurst, static_cast<std::uint8_t>(i));
        ASSERT_TRUE(out.commit(kBurst, error)) << error;
        int n = 0;
        // Asks how many bytes lie unread in the pipe. Nobody takes any out, so the number is the
        // total written so far.
        ASSERT_EQ(::ioctl(fds[0], FIONREAD, &n), 0);
        if (in_pipe.empty() || in_pipe.back() != n)
            in_pipe.push_back(n);
    }
    const int p = static_cast<int>(part);
    // At 1 MiB the first ten bursts make 245760 bytes, less than a part, so the pipe stays empty.
    // The eleventh passes 262144 and sends off exactly one part, keeping the remainder back.
    EXPECT_EQ(in_pipe, (std::vector<int>{0, p, 2 * p, 3 * p}));
    ASSERT_TRUE(out.close(error)) << error;
    ::close(fds[1]);
    ::close(fds[0]);
}

TEST(OutputFile, CannotCreateSaysWhere)
{
    OutputFile out;
    std::string error;
    EXPECT_FALSE(out.open("/nonexistent-dir/x.wav", OutputFormat::wav,
                          WordOrder::little_endian, 48000, replacing(true),
                          error));
    EXPECT_NE(error.find("/nonexistent-dir/x.wav: cannot create"),
              std::string::npos)
        << error;
}

TEST(OutputFile, ReplacesAnExistingFileOnlyWhenAsked)
{
    const std::string path =
        std::string(SOFTRKV_TEST_TMPDIR) + "/output_file_exists.bin";
    std::ofstream(path) << "keep me";
    OutputFile out;
    std::string error;
    // The refusal must come before the file is opened for writing in a way that empties it, which
    // the unchanged text below shows.
    EXPECT_FALSE(out.open(path, OutputFormat::spdif, WordOrder::little_endian,
                          48000, replacing(false), error));
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    EXPECT_EQ(read_file(path), (Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));

    // The same object is used again, so a refused open() must leave it fit for another try.
    ASSERT_TRUE(out.open(path, OutputFormat::spdif, WordOrder::little_endian,
                         48000, replacing(true), error))
        << error;
    const Bytes words = {1, 2};
    ASSERT_TRUE(out.write(words, error));
    ASSERT_TRUE(out.close(error)) << error;
    EXPECT_EQ(read_file(path), words);
    std::remove(path.c_str());
}

// What an output may not be, told before the run (refusal) and again on
// what open() opened, before a byte is written: an input of the run by any
// name, symbolic or hard link, even with -y; a terminal; an existing file
// without -y. Nothing refused is changed.
TEST(OutputFile, RefusesTheRunsInputsByAnyLinkAndTerminals)
{
    const std::string dir = std::string(SOFTRKV_TEST_TMPDIR) + "/refusals";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const Bytes kept = {'k', 'e', 'p', 't'};
    for (const char *name : {"in1", "in2", "other"})
        std::ofstream(dir + "/" + name) << "kept";
    // The target is given relative to the link's own directory, so it names in2 beside it. The
    // hard link has no target at all and can be recognised only by the file's identity.
    std::filesystem::create_symlink("in2", dir + "/symlink");
    std::filesystem::create_hard_link(dir + "/in2", dir + "/hardlink");
    OutputRules rules;
    // The files must exist by now, since the result of run_input is used without a check.
    for (const char *name : {"in1", "in2"})
        rules.inputs.push_back(*run_input(dir + "/" + name));
    rules.overwrite = true;
    // A terminal, as a pseudo-terminal's other end.
    std::string terminal;
    // Where no pseudo-terminal can be had, `terminal` stays empty and its case is passed over. The
    // master has to stay open until the cases are through, for the other end depends on it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
        terminal = ::ptsname(master);

    struct Case {
        std::string path;
        bool overwrite;
        std::string error; // empty: opened
        bool told_before;  // refusal() tells it already
    };
    // A link is reported under its own name, followed by the input as the run named it, here in2.
    // The terminal is the one refusal that comes only from open(). The last two rows succeed:
    // `other` is replaced once that is allowed, and `new` needs no permission.
    const Case cases[] = {
        {dir + "/in1", true, "in1: is the input file " + dir + "/in1", true},
        {dir + "/symlink", true, "symlink: is the input file " + dir + "/in2",
         true},
        {dir + "/hardlink", true, "hardlink: is the input file " + dir + "/in2",
         true},
        {dir + "/other", false, "other: already exists (-y replaces it)", true},
        {terminal, true, ": is a terminal; refusing to write binary data",
         false},
        {dir + "/other", true, "", true},
        {dir + "/new", false, "", true},
    };
    for (const Case &c : cases) {
        if (c.path.empty())
            continue; // no pseudo-terminal here
        SCOPED_TRACE(c.path);
        rules.overwrite = c.overwrite;
        const std::string before = OutputFile::refusal(c.path, rules);
        // A refusal that can be told early must be told by refusal() and again by open(), as the
        // file system may change in between. In the other cases refusal() has nothing to say.
        if (c.told_before && !c.error.empty()) {
            EXPECT_NE(before.find(c.error), std::string::npos) << before;
        } else {
            EXPECT_EQ(before, "");
        }
        OutputFile out;
        std::string error;
        const bool opened =
            out.open(c.path, OutputFormat::spdif, WordOrder::little_endian,
                     48000, rules, error);
        EXPECT_EQ(opened, c.error.empty()) << error;
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        if (opened) {
            const Bytes words = {1, 2};
            ASSERT_TRUE(out.write(words, error));
            ASSERT_TRUE(out.close(error)) << error;
            if (std::filesystem::is_regular_file(c.path)) {
                EXPECT_EQ(read_file(c.path), words);
            }
        }
    }
    // The output rows ran with overwriting allowed for all three names of the inputs, so the
    // contents are what shows that a refused open() wrote nothing and did not empty them.
    for (const char *name : {"in1", "in2"})
        EXPECT_EQ(read_file(dir + "/" + name), kept) << name;
    if (master >= 0)
        ::close(master);
    std::filesystem::remove_all(dir);
}

// Bursts wait in the pending buffer; a device that is full fails only when
// they are flushed at close, and close must say so.
TEST(OutputFile, CloseReportsTheLastFlushFailing)
{
    // On Linux /dev/full accepts being opened and fails each write for want of space. It exists
    // already, yet it opens without the permission to overwrite, as a device is not a file to be
    // replaced.
    for (const auto format : {OutputFormat::spdif, OutputFormat::wav}) {
        OutputFile out;
        std::string error;
        // A WAV's header waits for the first data, so the failure comes at
        // the flush for both.
        ASSERT_TRUE(out.open("/dev/full", format, WordOrder::little_endian,
                             48000, replacing(false), error))
            << error;
        std::uint8_t *room = out.reserve(6144);
        ASSERT_NE(room, nullptr);
        std::fill_n(room, 6144, 0x55);
        // Succeeds because 6144 bytes only fill part of a block and nothing has been written yet.
        // A caller that looked at commit() alone would take the output for complete.
        ASSERT_TRUE(out.commit(6144, error));
        EXPECT_FALSE(out.close(error));
        EXPECT_NE(error.find("/dev/full: write failed: No space left"),
                  std::string::npos)
            << error;
    }
}

// The platform log's minimum priority follows what the tool shows, in the
// liblog the library loaded.
TEST(PlatformLog, MinimumPriorityFollowsTheLogLevel)
{
#if !SOFTRKV_LIBLOG_HAS_MIN_PRIORITY
    GTEST_SKIP() << "built without a liblog that takes a minimum priority";
#else
    // A call into the library, so that it and its liblog are loaded, as in
    // the tool.
    ASSERT_NE(code_get_version_info(), nullptr);
    // The function is looked up at run time among the libraries already loaded, so the test asks
    // the same liblog that the library logs through.
    void *get = ::dlsym(RTLD_DEFAULT, "__android_log_get_minimum_priority");
    if (!get)
        GTEST_SKIP() << "this liblog has no minimum priority";
    int (*get_minimum)() = nullptr;
    // dlsym returns an object pointer. Its bytes are copied into the function pointer instead of
    // being cast.
    std::memcpy(&get_minimum, &get, sizeof get);
    // Each pair is what is set and what liblog must then report. Android's priorities run from
    // verbose, 2, to error, 6, and silent, 8; INT_MAX must end at silent and not be passed on as
    // it is.
    for (const auto &[set, want] :
         {std::pair{SOFTRKV_LOG_ERROR, 6}, std::pair{SOFTRKV_LOG_VERBOSE, 2},
          std::pair{INT_MAX, 8}}) {
        EXPECT_TRUE(log_route_set_minimum(set));
        EXPECT_EQ(get_minimum(), want) << "set " << set;
    }
#endif
}

// ---- Summary --------------------------------------------------------------

TEST(Summary, CountsBurstsByPcDataTypeAndStatus)
{
    Summary s;
    Bytes ac3_burst(6144, 0);
    // The first four bytes are the preamble words F872 and 4E1F, low byte first. The third word is
    // 0x0501, and its low five bits give data type 1; the 05 above them must not get into the
    // type.
    const std::uint8_t pre_ac3[] = {0x72, 0xF8, 0x1F, 0x4E, 0x01, 0x05};
    std::copy(std::begin(pre_ac3), std::end(pre_ac3), ac3_burst.begin());
    Bytes eac3_burst(24576, 0);
    // The third word is 0x0015, which is data type 21.
    const std::uint8_t pre_eac3[] = {0x72, 0xF8, 0x1F, 0x4E, 0x15, 0x00};
    std::copy(std::begin(pre_eac3), std::end(pre_eac3), eac3_burst.begin());
    const Bytes zeros(6144, 0);

    // The calls cover each kind of result: a status that only asks for more frames, periods with a
    // burst of either type, one whose raw area is all zero, one without a raw area, and a refused
    // frame.
    s.count_result(40, false, {});
    s.count_result(0, true, ac3_burst);
    s.count_result(0, true, ac3_burst);
    s.count_result(0, true, eac3_burst);
    s.count_result(0, true, zeros);
    s.count_result(0, false, {});
    s.count_result(30, false, {});

    // Five calls have status 0, and each is a period: three bursts, one zero-filled and one
    // without a burst. The two calls with another status make none.
    EXPECT_EQ(s.periods, 5u);
    EXPECT_EQ(s.bursts_by_type.at(1), 2u);
    EXPECT_EQ(s.bursts_by_type.at(21), 1u);
    // The zero-filled area has no preamble and must not appear as a burst of type 0.
    EXPECT_EQ(s.bursts_by_type.size(), 2u);
    EXPECT_EQ(s.zero_raw_areas, 1u);
    EXPECT_EQ(s.periods_without_raw, 1u);
    EXPECT_EQ(s.status_counts.at(0), 5u);
    EXPECT_EQ(s.status_counts.at(40), 1u);
    EXPECT_EQ(s.status_counts.at(30), 1u);
    const std::string text = s.render();
    EXPECT_NE(text.find("AC-3 (type 1) 2"), std::string::npos) << text;
    EXPECT_NE(text.find("E-AC-3 (type 21) 1"), std::string::npos) << text;
    EXPECT_NE(text.find("refused      1 frame: the library found no usable "
                        "frame in it"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("zero-filled periods 1, periods without a burst 1"),
              std::string::npos)
        << text;
    // Results are told in words; gathering frames is not worth a line.
    EXPECT_EQ(text.find("status"), std::string::npos) << text;
    EXPECT_EQ(text.find("40"), std::string::npos) << text;
}

// Every line after the first: a label, then its value from column 15.
void expect_aligned(const std::string &text)
{
    // The search starts behind the first line break, so the headline is not held to the columns.
    // The text has to end in a line break, since the next start is taken from the one found. In "
    // output       6224 bytes" the label begins at index 2 and the value at index 15.
    std::size_t start = text.find('\n') + 1;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(line.size() > 15 && line.compare(0, 2, "  ") == 0 &&
                    line[2] != ' ' && line[14] == ' ' && line[15] != ' ')
            << "not aligned: '" << line << "'";
        start = end + 1;
    }
}

TEST(Summary, OutputLineGivesTheFileSizeWithItsHeader)
{
    // The file is larger than its data: 6144 + 80 = 6224 bytes, and both forms of the summary must
    // give that total. Without a header the note in brackets goes away.
    Summary s;
    s.output_name = "out.wav";
    s.output_bytes = 6144;
    s.output_header_bytes = 80;
    s.periods = 1;
    s.period_seconds = 0.032;
    const std::string text = s.render();
    EXPECT_NE(text.find("  output       6224 bytes (80-byte WAV header, 6144 "
                        "of data)\n"),
              std::string::npos)
        << text;
    expect_aligned(text);
    EXPECT_NE(s.render_line().find("-> out.wav: 1 period, 0.032 s, 6224 bytes"),
              std::string::npos)
        << s.render_line();
    s.output_header_bytes = 0;
    EXPECT_NE(s.render().find("  output       6144 bytes\n"),
              std::string::npos);
}

TEST(Summary, SaysOneAndManyAndNamesACutLastFrame)
{
    struct Case {
        std::uint64_t bytes, runs, incomplete;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {1, 1, 0, {"skipped      1 byte of garbage in 1 place\n"}},
        {7, 3, 0, {"skipped      7 bytes of garbage in 3 places\n"}},
        {0,
         0,
         200,
         {"incomplete   last frame: 200 of its 2560 bytes, dropped\n"}},
    };
    for (const auto &c : cases) {
        Summary s;
        s.input_bytes = 1;
        s.skipped_bytes = c.bytes;
        s.skipped_runs = c.runs;
        s.incomplete_bytes = c.incomplete;
        // Set in all cases, though only the last has incomplete bytes.
        s.incomplete_frame_size = 2560;
        const std::string text = s.render();
        for (const auto &w : c.want)
            EXPECT_NE(text.find(w), std::string::npos) << text;
        EXPECT_NE(text.find("input        1 byte,"), std::string::npos) << text;
        expect_aligned(text);
        // The line about garbage appears exactly when there was some, so a good input is not
        // reported with zeros.
        EXPECT_EQ(text.find("skipped") != std::string::npos, c.bytes != 0)
            << text;
    }
}

TEST(Summary, TimesOnlyTheProgrammeItsSubstreamsShare)
{
    // A dependent frame carries more of the same programme and not more time. Ten independent
    // frames at 48 kHz last 0.32 s, their ten dependents add nothing, and the AC-3 frame at 32 kHz
    // adds 1536 / 32000 = 0.048 s. All 21 count as frames.
    Summary s;
    const FrameInfo independent = *parse_header(eac3(256, 1));
    const FrameInfo dependent = *parse_header(eac3(256, 2, 1));
    const FrameInfo ac3_core = *parse_header(ac3(36, 2, 3));
    for (int i = 0; i < 10; ++i) {
        s.count_frame(independent);
        s.count_frame(dependent);
    }
    s.count_frame(ac3_core);
    EXPECT_EQ(s.frames, 21u);
    EXPECT_EQ(s.eac3_frames_by_strmtyp[0], 10u);
    EXPECT_EQ(s.eac3_frames_by_strmtyp[1], 10u);
    EXPECT_EQ(s.ac3_frames, 1u);
    EXPECT_DOUBLE_EQ(s.input_seconds, 10 * 0.032 + 0.048);
}

// ---- Containers -----------------------------------------------------------

TEST(ContainerProbe, TellsContainersFromElementaryStreams)
{
    // Makes three packets with the sync byte 47 at `first` in each. For M2TS the packets are 192
    // bytes long with 4 bytes before the sync, which puts the syncs at 4, 196 and 388.
    auto ts = [](std::size_t first, std::size_t step) {
        Bytes b(3 * step + first, 0);
        for (std::size_t at = first; at < b.size(); at += step)
            b[at] = 0x47;
        return b;
    };
    // The length is passed along because the texts contain zero bytes, at which a conversion from
    // a plain C string would stop.
    auto text = [](const char *s, std::size_t n) { return Bytes(s, s + n); };
    Bytes ts_one_sync_short = ts(0, 188);
    // Takes out the second of three syncs, leaving those at 0 and 376.
    ts_one_sync_short[188] = 0; // a lone 0x47 is no transport stream
    struct Case {
        const char *name;
        Bytes head;
        Container want;
    };
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // "\x20ftyp" would swallow the f. The sync word of AC-3 wins even when the Matroska signature
    // comes directly behind it.
    const Case cases[] = {
        {"AC-3", softrkv::test::ac3_frame({}, 64), Container::none},
        {"word-swapped E-AC-3",
         softrkv::test::word_swapped(softrkv::test::eac3_frame({}, 64)),
         Container::none},
        {"sync word first, whatever follows",
         text("\x0B\x77\x1A\x45\xDF\xA3", 6), Container::none},
        {"garbage then a frame", text("\x00\x0B\x77\x00\x00\x00\x40", 7),
         Container::none},
        {"empty", {}, Container::none},
        {"Matroska", text("\x1A\x45\xDF\xA3\x01\x00", 6), Container::matroska},
        {"MP4 ftyp",
         text("\x00\x00\x00\x20"
              "ftypisom",
              12),
         Container::mp4},
        {"MOV moov first",
         text("\x00\x00\x01\x00"
              "moov",
              8),
         Container::mp4},
        {"MPEG-TS", ts(0, 188), Container::mpeg_ts},
        {"M2TS", ts(4, 192), Container::m2ts},
        {"0x47 once", ts_one_sync_short, Container::none},
        {"MPEG-PS", text("\x00\x00\x01\xBA\x44", 5), Container::mpeg_ps},
        {"AVI",
         text("RIFF\x10\x00\x00\x00"
              "AVI LIST",
              16),
         Container::avi},
        {"WAV",
         text("RIFF\x10\x00\x00\x00"
              "WAVEfmt ",
              16),
         Container::wav},
        {"Ogg", text("OggS\x00\x02", 6), Container::ogg},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detect_container(c.head), c.want) << c.name;
}

TEST(ContainerProbe, HintNamesTheFileAsAShellWouldTakeIt)
{
    struct Case {
        std::string path, want;
    };
    // A name is quoted only when it holds something the shell would act on, such as a blank or a
    // semicolon. A quote within the name ends the quoted text, adds an escaped quote and opens it
    // again.
    const Case cases[] = {
        {"film.mkv", "ffmpeg -i film.mkv -map 0:a:0 -c copy -f eac3 out.eac3"},
        {"/media/a-b_c.2.mkv", "ffmpeg -i /media/a-b_c.2.mkv -map 0:a:0"},
        {"my film.mkv", "ffmpeg -i 'my film.mkv' -map 0:a:0"},
        {"it's;rm -rf x.mkv", "ffmpeg -i 'it'\\''s;rm -rf x.mkv' -map"},
        {"-", "ffmpeg -i - -map 0:a:0"},
    };
    for (const auto &c : cases) {
        const std::string hint = extraction_hint(c.path);
        // rfind with position 0 can match only at the very start, so this checks that the hint
        // begins with the wanted text. What follows it is left open.
        EXPECT_EQ(hint.rfind(c.want, 0), 0u) << hint;
    }
}
