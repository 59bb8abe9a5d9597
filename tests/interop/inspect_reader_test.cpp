// The stream reader behind `softrkv inspect`: frame headers and CRCs against
// ffmpeg-made frames and an independent formula, bursts and containers built
// by hand, every anomaly it names, chunked reading, JSON, the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <locale.h>
#include <set>
#include <string>
#include <vector>

#include "burst_builder.h"
#include "command.h"
#include "frame_header_cases.h"
#include "frames.h"
#include "json_writer.h"
#include "memory_source.h"
#include "reader.h"
#include "report.h"

using namespace softrkv::inspect;
using namespace softrkv::reader;
using namespace softrkv::test;

namespace
{

// Splits an elementary stream into frames by their own headers.
std::vector<Bytes> frames_of(const Bytes &stream)
{
    // Each header's size gives the place of the next header. The walk stops at a refused header or
    // a frame that runs past the end.
    std::vector<Bytes> frames;
    std::size_t pos = 0;
    while (pos < stream.size()) {
        const auto r = read_frame_header(std::span(stream).subspan(pos));
        if (!r.header || pos + r.header->size > stream.size())
            break;
        frames.emplace_back(stream.begin() + static_cast<long>(pos),
                            stream.begin() +
                                static_cast<long>(pos + r.header->size));
        pos += r.header->size;
    }
    // Bytes left over fail the calling test but do not stop it: the whole frames found so far are
    // still returned.
    EXPECT_EQ(pos, stream.size()) << "stream is not whole frames";
    return frames;
}

// Reads of at most 1 MiB unless a test asks for smaller ones.
constexpr std::size_t kLargeReads = std::size_t{1} << 20;
using MemoryInput = MemorySource<Input>;

// Keeps copies of what the reader hands out. Frame bytes are appended with nothing between them,
// so `extracted` can be compared directly with concat_all() of the frames that went in.
class Collect : public Sink
{
  public:
    void burst(const BurstReport &b) override
    {
        bursts.push_back(b);
    }
    void frame(std::span<const std::uint8_t> f) override
    {
        extracted.insert(extracted.end(), f.begin(), f.end());
    }
    std::vector<BurstReport> bursts;
    Bytes extracted;
};

// What one run of the reader gave. `kinds` is a set, so an anomaly that occurs in two bursts shows
// once; counts have to be taken from the summary.
struct Result {
    Summary summary;
    std::vector<BurstReport> bursts;
    Bytes extracted;
    std::set<AnomalyKind> kinds;
};

// Runs the reader over `data` with a new input and sink; `chunk` is the limit on the size of one
// read.
Result read(const Bytes &data, OrderChoice order = OrderChoice::automatic,
            std::size_t chunk = kLargeReads)
{
    MemoryInput input(data, chunk);
    Collect sink;
    Result r;
    r.summary = read_stream(input, order, sink);
    r.bursts = sink.bursts;
    r.extracted = sink.extracted;
    // The kinds come from the listed anomalies, and that list is limited to kListedAnomalies. A
    // kind that first occurs after the list is full would be missing here, though still counted in
    // anomalies_by_kind.
    for (const Anomaly &a : r.summary.listed)
        r.kinds.insert(a.kind);
    return r;
}

// Text for failure messages: the names in the set's order with a space between them, or "(none)",
// so that an empty set can still be seen in the output.
std::string kinds_text(const std::set<AnomalyKind> &kinds)
{
    std::string s;
    for (const AnomalyKind k : kinds)
        s += std::string(s.empty() ? "" : " ") + anomaly_name(k);
    return s.empty() ? "(none)" : s;
}

Bytes concat_all(const std::vector<Bytes> &parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Three AC-3 bursts of small frames, little-endian.
std::vector<Bytes> ac3_frames(int n = 3, int bsmod = 0)
{
    std::vector<Bytes> f;
    for (int i = 0; i < n; ++i)
        f.push_back(small_ac3_frame(static_cast<unsigned>(i), bsmod));
    return f;
}

// One burst for each frame, all of the same shape, back to back. With the default shape a burst
// takes 6144 bytes, so burst k (from 0) starts at 6144 * k; the tests below compute their offsets
// from this.
Bytes ac3_bursts(const std::vector<Bytes> &frames, const BurstShape &shape = {})
{
    Bytes out;
    for (const Bytes &f : frames) {
        const Bytes b = burst(f, shape);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The default shape with the type and period of E-AC-3. The period is 24576 bytes, four times that
// of AC-3, which the offsets and times in the tests rely on.
BurstShape eac3_shape()
{
    BurstShape s;
    s.type = IEC61937_TYPE_EAC3;
    s.period = iec61937_eac3.period_bytes;
    return s;
}

} // namespace

// ---- Frames ------------------------------------------------------------

namespace
{

// Translates the reader's error into the value the shared case table uses, so that one table can
// test both parsers. The return after the switch is for values outside the enumerators.
HeaderRefusal refusal_of(HeaderError e)
{
    switch (e) {
    case HeaderError::none:
        return HeaderRefusal::none;
    case HeaderError::short_input:
        return HeaderRefusal::short_input;
    case HeaderError::no_sync:
        return HeaderRefusal::no_sync;
    case HeaderError::bsid:
        return HeaderRefusal::bsid;
    case HeaderError::fscod:
        return HeaderRefusal::fscod;
    case HeaderError::frmsizecod:
        return HeaderRefusal::frmsizecod;
    case HeaderError::frmsiz:
        return HeaderRefusal::frmsiz;
    }
    return HeaderRefusal::none;
}

} // namespace

// The frames of the table the shared frame-header module answers to too.
// The reader takes bitstream order only: a word-swapped frame has no sync.
TEST(InspectFrames, EveryTableFrame)
{
    for (const HeaderCase &c : header_cases()) {
        SCOPED_TRACE(c.name);
        const auto r = read_frame_header(c.frame);
        // A failed ASSERT leaves the whole test, not just this case, so the header is not
        // dereferenced below when the reader and the table disagree.
        ASSERT_EQ(refusal_of(r.error), c.refusal) << header_error_text(r.error);
        ASSERT_EQ(r.header.has_value(), c.refusal == HeaderRefusal::none);
        if (!r.header)
            continue;
        const FrameHeader &h = *r.header;
        EXPECT_EQ(h.eac3, c.eac3);
        EXPECT_EQ(h.size, c.size);
        EXPECT_EQ(h.bsid, c.bsid);
        EXPECT_EQ(h.fscod, c.fscod);
        EXPECT_EQ(h.bsmod, c.bsmod);
        EXPECT_EQ(h.frmsizecod, c.frmsizecod);
        EXPECT_EQ(h.strmtyp, c.strmtyp);
        EXPECT_EQ(h.substreamid, c.substreamid);
        EXPECT_EQ(h.blocks, c.blocks);
        EXPECT_EQ(h.sample_rate, c.sample_rate);
        // Reached for accepted frames only. Swapping turns the sync bytes 0B 77 into 77 0B, which
        // must be refused as a missing sync and not as some later field.
        EXPECT_EQ(read_frame_header(word_swapped(c.frame)).error,
                  HeaderError::no_sync);
    }
}

TEST(InspectFrames, CrcHoldsOnFfmpegFrames)
{
    struct Stream {
        const char *path;
        bool eac3;
    };
    for (const Stream s : {Stream{SOFTRKV_TEST_AC3_FRAMES, false},
                           Stream{SOFTRKV_TEST_SAMPLE, true}}) {
        const auto frames = frames_of(read_file(s.path));
        // Guarantees that frames[1], used after the loop, exists, and that an empty or nearly
        // empty sample does not pass unnoticed.
        ASSERT_GT(frames.size(), 5u) << s.path;
        for (const Bytes &f : frames) {
            // frames_of() kept this frame because its header could be read, so the optional is
            // expected to hold a value.
            const auto h = *read_frame_header(f).header;
            ASSERT_EQ(h.eac3, s.eac3);
            // Both flags must be set for E-AC-3 as well, although that format carries no crc1.
            const FrameCrc crc = check_frame_crc(h, f);
            EXPECT_TRUE(crc.crc1_ok && crc.crc2_ok) << s.path;
            // The table-driven CRC agrees with a bitwise one.
            EXPECT_EQ(
                frame_header_crc(f.data(), 102, FRAME_HEADER_ORDER_BITSTREAM),
                crc16_bitwise(f.data() + 2, 100));
        }
        // One flipped bit early (inside crc1's 5/8) and one late.
        Bytes f = frames[1];
        // The header is taken from the undamaged frame, and both flips lie behind the header
        // fields, so the results below depend on the CRCs alone.
        const auto h = *read_frame_header(f).header;
        Bytes early = f, late = f;
        early[20] ^= 0x10;
        late[f.size() - 10] ^= 0x01;
        const FrameCrc e = check_frame_crc(h, early);
        const FrameCrc l = check_frame_crc(h, late);
        EXPECT_FALSE(e.crc2_ok);
        EXPECT_FALSE(l.crc2_ok);
        // In AC-3, crc1 covers the first 5/8 of the frame, while a flip anywhere after the sync
        // word upsets crc2. The early flip thus breaks both and the late one only crc2. E-AC-3 has
        // no crc1 to tell them apart.
        if (!s.eac3) {
            EXPECT_FALSE(e.crc1_ok);
            EXPECT_TRUE(l.crc1_ok);
        }
    }
}

// ---- Bursts ------------------------------------------------------------

TEST(InspectReader, WellFormedStreamsInEveryContainerAndOrder)
{
    // The same three frames go through each container and byte order, and must come out the same:
    // three bursts, no anomaly, and the original bytes.
    const auto frames = ac3_frames();
    const Bytes le = ac3_bursts(frames);
    BurstShape be_shape;
    be_shape.big_endian = true;
    const Bytes be = ac3_bursts(frames, be_shape);
    WavShape rf64;
    rf64.rf64 = true;
    WavShape open;
    open.open_size = true;
    struct Case {
        const char *name;
        Bytes data;
        OrderChoice order;
    };
    const Case cases[] = {
        {"bare little-endian", le, OrderChoice::automatic},
        {"bare big-endian", be, OrderChoice::automatic},
        {"forced le", le, OrderChoice::little_endian},
        {"forced be", be, OrderChoice::big_endian},
        {"riff", wav(le), OrderChoice::automatic},
        {"rf64", wav(le, rf64), OrderChoice::automatic},
        {"riff, open sizes", wav(le, open), OrderChoice::automatic},
    };
    for (const Case &c : cases) {
        // One-byte reads split each preamble and header. 4093 is odd, so read boundaries fall at
        // changing places within the 6144-byte bursts. 1 MiB takes the whole input at once.
        for (const std::size_t chunk :
             {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 20}) {
            const Result r = read(c.data, c.order, chunk);
            EXPECT_EQ(r.summary.anomalies, 0u)
                << c.name << ": " << kinds_text(r.kinds);
            ASSERT_EQ(r.bursts.size(), 3u) << c.name;
            EXPECT_EQ(r.extracted, concat_all(frames)) << c.name;
            EXPECT_EQ(r.summary.link_rate, 48000u);
            const BurstReport &b = r.bursts[0];
            EXPECT_EQ(b.data_type, IEC61937_TYPE_AC3);
            // Pd counts bits for AC-3: a 128-byte frame gives 1024.
            EXPECT_EQ(b.pd, 128 * 8);
            EXPECT_EQ(b.period, 6144u);
            EXPECT_TRUE(r.bursts[2].last);
            // Comparing with an optional that holds true fails both when the stuffing was non-zero
            // and when it was not judged at all.
            EXPECT_EQ(b.stuffing_zero, std::optional<bool>(true));
            ASSERT_EQ(b.frames.size(), 1u);
            EXPECT_TRUE(b.frames[0].whole);
            // The payload follows the preamble of four 16-bit words, Pa, Pb, Pc and Pd, hence 8
            // bytes.
            EXPECT_EQ(b.frames[0].offset, b.offset + 8);
        }
    }
}

TEST(InspectReader, Eac3BurstsOfSeveralFramesWithDependents)
{
    // Six one-block frames, each followed by a dependent substream frame.
    Bytes payload;
    std::vector<Bytes> frames;
    for (int i = 0; i < 6; ++i) {
        Eac3Fields ind;
        // numblkscod 0 means one block of 256 samples, so it takes six independent frames to fill
        // a burst with 1536 samples.
        ind.numblkscod = 0;
        Eac3Fields dep = ind;
        // strmtyp 1 marks a dependent substream, which extends the independent frame before it.
        dep.strmtyp = 1;
        frames.push_back(
            small_eac3_frame(ind, 200, static_cast<unsigned>(2 * i)));
        frames.push_back(
            small_eac3_frame(dep, 100, static_cast<unsigned>(2 * i + 1)));
    }
    const Bytes all = concat_all(frames);
    const Bytes stream =
        concat_all({burst(all, eac3_shape()), burst(all, eac3_shape())});
    // The link of 48 kHz E-AC-3 runs at four times the audio rate, so the WAV has to state 192000
    // Hz to agree with its bursts.
    const Result r = read(wav(stream, WavShape{192000}));
    EXPECT_EQ(r.summary.anomalies, 0u) << kinds_text(r.kinds);
    EXPECT_EQ(r.summary.eac3_independent, 12u);
    EXPECT_EQ(r.summary.eac3_dependent, 12u);
    EXPECT_EQ(r.summary.link_rate, 192000u);
    EXPECT_EQ(r.extracted, concat_all({all, all}));
    // Dependent frames add no time: 2 bursts of 6 * 256 samples are 3072 samples, or 64 ms,
    // although 24 frames were read.
    EXPECT_NEAR(r.summary.duration_seconds, 2 * 1536 / 48000.0, 1e-9);
}

TEST(InspectReader, EveryAnomalyIsNamed)
{
    // Each case damages a well-formed stream in one way and compares the full set of kinds. A
    // fault reported under an extra name fails just as a missed one does.
    const auto frames = ac3_frames();
    const Bytes good = ac3_bursts(frames);
    // Overwrites bytes of the good stream from offset `at` on. The length and the position of the
    // later bursts stay the same, so no period changes; `at` plus the number of bytes must stay
    // within the stream.
    auto with = [&](std::size_t at, Bytes bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(),
                  b.begin() + static_cast<long>(at));
        return b;
    };
    auto shape = [](auto change) {
        BurstShape s;
        change(s);
        return s;
    };
    // The payload under test, followed by a burst of a good frame. Both get the shape `s`, so a
    // fault of the shape occurs twice, which the set of kinds shows once.
    auto one = [&](const Bytes &payload, const BurstShape &s) {
        return concat_all({burst(payload, s), burst(frames[1], s)});
    };
    Bytes odd = good;
    // The third preamble moves from 12288 to 12287, an odd offset, and the second period shrinks
    // to 6143 bytes: hence both misaligned and period.
    odd.erase(odd.begin() + 7000); // a byte lost in the second burst's stuffing
    // The three cuts all fall in the second burst: 60 bytes keep the preamble and 52 of the 128
    // payload bytes, 1000 bytes keep the payload but not all the stuffing, and 5 bytes end inside
    // the preamble.
    Bytes cut_payload(good.begin(), good.begin() + 6144 + 60);
    Bytes cut_period(good.begin(), good.begin() + 6144 + 1000);
    Bytes cut_preamble(good.begin(), good.begin() + 6144 + 5);
    Bytes trailer = good;
    trailer.push_back(0x33);
    Bytes gap = good;
    // Four zero bytes between the first two bursts. The second then starts at 6148, still a
    // multiple of four, so the stream stays aligned and just the gap is reported.
    gap.insert(gap.begin() + 6144, 4, 0);
    Bytes short_period = good;
    // Takes four bytes out of the first burst's stuffing: the second preamble comes at 6140, too
    // early for the period but still aligned.
    short_period.erase(short_period.begin() + 6000,
                       short_period.begin() + 6004);
    Eac3Fields one_block;
    one_block.numblkscod = 0;
    Bytes five_blocks;
    // Five one-block frames, one short of the six blocks a burst has to carry.
    for (int i = 0; i < 5; ++i) {
        const Bytes f =
            small_eac3_frame(one_block, 64, static_cast<unsigned>(i));
        five_blocks.insert(five_blocks.end(), f.begin(), f.end());
    }
    Bytes two_frames = concat_all({frames[0], frames[1]});
    Bytes with_tail = frames[0];
    // Pd will count these four bytes too, as 132 * 8 bits, so they are payload behind the frame
    // and not stuffing.
    with_tail.insert(with_tail.end(), {1, 2, 3, 4});
    Bytes odd_tail = frames[0];
    odd_tail.push_back(0x77);
    Bytes bad_header = frames[0];
    bad_header[4] = 0xC0; // fscod 3
    Bytes mixed = concat_all(
        {burst(frames[0]),
         burst(frames[1], shape([](BurstShape &s) { s.big_endian = true; }))});
    Bytes crc_bad = frames[0];
    crc_bad[50] ^= 0x40;
    const Bytes lone_eac3 = small_eac3_frame({}, 128);
    WavShape six_channels;
    six_channels.channels = 6;
    WavShape wrong_rate;
    wrong_rate.rate = 44100;
    WavShape stated_more;
    // The data chunk claims 18442 bytes, while 18432 are there.
    stated_more.stated_data = good.size() + 10;
    Bytes no_data = wav({});
    no_data.resize(36); // RIFF header and fmt chunk, no data chunk
    // One flipped Pc bit: the second burst's type 1 became 65.
    Bytes flipped = good;
    // In a little-endian stream, byte 4 of a burst is the low byte of Pc, which holds the data
    // type: 0x01 | 0x40 = 0x41.
    flipped[6144 + 4] |= 0x40;
    // A preamble of an unknown type, then random bytes.
    Bytes unknown_noise = burst({}, shape([](BurstShape &s) {
                                    s.type = 65;
                                    s.pd = 0;
                                    s.period = 0;
                                }));
    // A fixed seed makes the noise the same on each run. The unsigned arithmetic wraps by
    // definition, and the byte is taken from bit 16 up because the low bits of such a generator
    // repeat after short periods.
    std::uint32_t seed = 1;
    for (int i = 0; i < 100000; ++i) {
        seed = seed * 1103515245u + 12345u;
        unknown_noise.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    // Bursts of an unknown type before AC-3 bursts.
    const Bytes unknown_first = concat_all(
        {burst(frames[0], shape([](BurstShape &s) { s.type = 11; })), good});

    // `order` comes last and has a default, so that just the case with a forced order needs to
    // state it.
    struct Case {
        const char *name;
        Bytes data;
        std::set<AnomalyKind> want;
        OrderChoice order = OrderChoice::automatic;
    };
    using K = AnomalyKind;
    // Some faults imply a second one. Pd 1028 is no multiple of 8 and also reaches past the frame.
    // Pd 0xFFFF is 8191 bytes and 7 bits, neither whole bytes nor within the 6136 behind the
    // preamble. With Pd at 100 bytes, the 128-byte frame leaves its last 28 in the stuffing. An
    // unknown data type is named when known bursts are in the stream; before mere noise it counts
    // as no burst.
    const std::vector<Case> cases = {
        {"byte lost", odd, {K::misaligned, K::period}},
        {"cut in the payload", cut_payload, {K::cut}},
        {"cut in the period", cut_period, {K::cut}},
        {"cut in the preamble", cut_preamble, {K::cut}},
        {"non-zero trailer", trailer, {K::trailer}},
        {"gap", gap, {K::gap}},
        {"short period", short_period, {K::period}},
        {"stuffing", with(6144 - 10, {0, 1}), {K::stuffing}},
        {"mixed order", mixed, {K::byte_order}},
        {"forced order", good, {K::byte_order}, OrderChoice::big_endian},
        {"payload unswapped",
         one(frames[0],
             shape([](BurstShape &s) { s.payload_unswapped = true; })),
         {K::payload_order}},
        {"error flag",
         one(frames[0], shape([](BurstShape &s) { s.error_flag = true; })),
         {K::error_flag}},
        {"bsmod",
         one(frames[0], shape([](BurstShape &s) { s.bsmod = 5; })),
         {K::bsmod}},
        {"Pd not bytes",
         one(frames[0], shape([](BurstShape &s) { s.pd = 128 * 8 + 4; })),
         {K::pd_units, K::frame}},
        {"Pd beyond the room",
         one(frames[0], shape([](BurstShape &s) { s.pd = 0xFFFF; })),
         {K::pd_units, K::pd_room}},
        {"E-AC-3 Pd beyond the room",
         concat_all({burst(lone_eac3, shape([](BurstShape &s) {
                               s = eac3_shape();
                               // Pd counts bytes for E-AC-3: 30000 is more than the 24576 - 8 =
                               // 24568 that the period leaves.
                               s.pd = 30000;
                           }))}),
         {K::pd_room}},
        {"empty payload", one({}, {}), {K::no_sync}},
        {"no sync", one(Bytes(128, 0x11), {}), {K::no_sync}},
        {"frame overruns Pd",
         one(frames[0], shape([](BurstShape &s) { s.pd = 100 * 8; })),
         {K::frame, K::stuffing}},
        {"bytes after the frame", one(with_tail, {}), {K::frame}},
        // An odd payload: its pad byte is stuffing, its last byte is not.
        {"odd Pd", one(odd_tail, {}), {K::frame}},
        {"odd Pd, big-endian",
         one(odd_tail, shape([](BurstShape &s) { s.big_endian = true; })),
         {K::frame}},
        {"bad frame header", one(bad_header, {}), {K::frame}},
        {"bad CRC", one(crc_bad, {}), {K::crc}},
        {"two AC-3 frames", one(two_frames, {}), {K::blocks}},
        {"E-AC-3 in AC-3", one(lone_eac3, {}), {K::frame}},
        {"five blocks",
         concat_all({burst(five_blocks, eac3_shape())}),
         {K::blocks}},
        // A new stream (StreamChangesAreNoAnomaly), but a WAV states one
        // rate.
        {"AC-3 then E-AC-3 bursts in a WAV",
         wav(concat_all({burst(frames[0]), burst(lone_eac3, eac3_shape())})),
         {K::sample_rate}},
        {"six channels", wav(good, six_channels), {K::container}},
        {"WAV rate", wav(good, wrong_rate), {K::sample_rate}},
        {"data stated longer", wav(good, stated_more), {K::container}},
        {"no data chunk", no_data, {K::container, K::no_burst}},
        {"random", Bytes(5000, 0x5A), {K::no_burst}},
        {"flipped data type", flipped, {K::data_type}},
        {"unknown type over noise", unknown_noise, {K::no_burst}},
        {"unknown type first", unknown_first, {K::data_type}},
        {"empty", Bytes{}, {K::no_burst}},
    };
    for (const Case &c : cases) {
        const Result r = read(c.data, c.order);
        EXPECT_EQ(r.kinds, c.want) << c.name << ": got " << kinds_text(r.kinds)
                                   << ", want " << kinds_text(c.want);
        // Every anomaly and every period lies within the input.
        for (const Anomaly &a : r.summary.listed)
            EXPECT_LE(a.offset, c.data.size()) << c.name << ": " << a.text;
        // A burst that is cut short must report no more than the input holds: with the cut 1000
        // bytes into the second burst, its period can be 1000 at most.
        for (const BurstReport &b : r.bursts)
            EXPECT_LE(b.offset + b.period, c.data.size()) << c.name;
    }
}

namespace
{

Bytes ac3_frame_at(int fscod, unsigned seed)
{
    // `fscod` indexes the table below and so must be 0, 1 or 2. The frames are 128, 138 and 192
    // bytes long.
    Ac3Fields f;
    f.fscod = fscod;
    f.frmsizecod = 0;
    // frmsizecod 0: 64 words at 48 kHz, 69 at 44.1 kHz, 96 at 32 kHz.
    const std::size_t words[] = {64, 69, 96};
    // The CRCs are closed last, over the finished frame; a field changed after this would make
    // them wrong.
    return close_ac3_crc(ac3_frame(f, 2 * words[fscod], seed));
}

// The first listed anomaly of the kind, or null. The pointer goes into `s.listed`, so the summary
// has to outlive it.
const Anomaly *find_kind(const Summary &s, AnomalyKind kind)
{
    for (const Anomaly &a : s.listed)
        if (a.kind == kind)
            return &a;
    return nullptr;
}

// Serves the bytes and reports data lost before the given offsets.
class LossyInput : public MemoryInput
{
  public:
    LossyInput(const Bytes &data, std::vector<std::uint64_t> losses)
        : MemoryInput(data, 4096), losses_(std::move(losses))
    {
    }
    bool take_loss(std::uint64_t before, std::uint64_t &at) override
    {
        // Gives out each loss once, in the order of the list, which therefore has to be ascending.
        // With losses at 6144 and 12000, a call with `before` 8192 yields 6144, and the next is
        // false until `before` exceeds 12000.
        if (next_ >= losses_.size() || losses_[next_] >= before)
            return false;
        at = losses_[next_++];
        return true;
    }

  private:
    std::vector<std::uint64_t> losses_;
    std::size_t next_ = 0;
};

} // namespace

TEST(InspectReader, StreamChangesAreNoAnomaly)
{
    const Bytes eac3 = burst(small_eac3_frame({}, 256), eac3_shape());
    Bytes gap_after = concat_all(
        {burst(ac3_frame_at(0, 1)), burst(ac3_frame_at(0, 2)), eac3, eac3});
    // 10 ms of zeros after the first E-AC-3 burst's period: 7680 bytes at
    // 192 kHz.
    gap_after.insert(gap_after.begin() + 2 * 6144 + 24576, 7680, 0);
    const Result r = read(gap_after);
    // The gap is the one anomaly: the move from AC-3 to E-AC-3 is recorded in `changes` instead.
    EXPECT_EQ(r.kinds, std::set<AnomalyKind>{AnomalyKind::gap});
    ASSERT_EQ(r.summary.stream_changes, 1u);
    ASSERT_EQ(r.summary.changes.size(), 1u);
    const StreamChange &c = r.summary.changes[0];
    EXPECT_EQ(c.offset, 2u * 6144);
    EXPECT_EQ(c.from_type, IEC61937_TYPE_AC3);
    EXPECT_EQ(c.to_type, IEC61937_TYPE_EAC3);
    EXPECT_EQ(c.from_rate, 48000);
    EXPECT_EQ(c.to_rate, 48000);
    EXPECT_EQ(c.link_rate, 192000u);
    ASSERT_TRUE(c.time_seconds);
    EXPECT_NEAR(*c.time_seconds, 0.064, 1e-9); // 12288 bytes at 48 kHz
    ASSERT_EQ(r.bursts.size(), 4u);
    // The flag belongs to the burst that opens the new stream, not to those that continue it.
    EXPECT_TRUE(r.bursts[2].change);
    EXPECT_FALSE(r.bursts[3].change);
    // Times go on at the new stream's link rate.
    const Anomaly *gap = find_kind(r.summary, AnomalyKind::gap);
    ASSERT_TRUE(gap && gap->time_seconds && gap->gap_ms);
    // The gap starts after 12288 bytes at 192000 bytes per second (64 ms) and 24576 at 768000 (32
    // ms). One rate for the whole input would give a wrong time.
    EXPECT_NEAR(*gap->time_seconds, 0.064 + 0.032, 1e-9);
    EXPECT_NEAR(*gap->gap_ms, 10.0, 1e-9);
    EXPECT_NE(gap->text.find("gap of 10 ms (7680 bytes)"), std::string::npos)
        << gap->text;
    // Two AC-3 periods, two E-AC-3 periods and the gap add up to 138 ms.
    EXPECT_NEAR(*r.summary.data_seconds, 0.064 + 2 * 0.032 + 0.010, 1e-9);

    // A change of rate alone opens a stream too; within a burst it is a
    // fault.
    const Result rate =
        read(concat_all({burst(ac3_frame_at(0, 1)), burst(ac3_frame_at(1, 2)),
                         burst(ac3_frame_at(1, 3))}));
    EXPECT_EQ(rate.summary.anomalies, 0u) << kinds_text(rate.kinds);
    // The third burst has the same rate as the second, so there is one change and not two.
    ASSERT_EQ(rate.summary.stream_changes, 1u);
    EXPECT_EQ(rate.summary.changes[0].to_rate, 44100);
    Eac3Fields one_block;
    one_block.numblkscod = 0;
    Eac3Fields one_block_32k = one_block;
    one_block_32k.fscod = 2;
    Bytes mixed_rates;
    for (int i = 0; i < 6; ++i) {
        // Three frames at 48 kHz and three at 32 kHz. Together they still make six blocks, so the
        // mixture of rates is the one thing wrong with the burst.
        const Bytes f = small_eac3_frame(i < 3 ? one_block : one_block_32k, 64,
                                         static_cast<unsigned>(i));
        mixed_rates.insert(mixed_rates.end(), f.begin(), f.end());
    }
    const Result inside = read(burst(mixed_rates, eac3_shape()));
    EXPECT_EQ(inside.kinds, std::set<AnomalyKind>{AnomalyKind::sample_rate});
    EXPECT_EQ(inside.summary.stream_changes, 0u);
}

TEST(InspectReader, LeadInSaysWhatItHeld)
{
    BurstShape pause;
    pause.type = 3;
    // 32 bits are the four payload bytes given below. With the 8-byte preamble they fill the
    // 12-byte period, leaving no stuffing.
    pause.pd = 32;
    pause.period = 12; // three frames, as before AC-3
    Bytes pauses;
    for (int i = 0; i < 10; ++i) {
        const Bytes p = burst({0x00, 0x01, 0x00, 0x00}, pause);
        pauses.insert(pauses.end(), p.begin(), p.end());
    }
    // None of the other bytes is zero, so the counts of zero and other bytes cannot mix. In the
    // "all three" case the pause bursts start at the odd offset 105 and must still be recognised.
    const Bytes zeros(100, 0), other = {1, 2, 3, 4, 5};
    const Bytes audio = ac3_bursts(ac3_frames(2));
    struct Case {
        const char *name;
        Bytes data;
        std::uint64_t pause_bursts, pause_bytes, zero_bytes, other_bytes;
    };
    const Case cases[] = {
        {"none", audio, 0, 0, 0, 0},
        {"pause bursts", concat_all({pauses, audio}), 10, 120, 0, 0},
        {"zeros", concat_all({zeros, audio}), 0, 0, 100, 0},
        {"all three", concat_all({zeros, other, pauses, audio}), 10, 120, 100,
         5},
        // No audio burst: all of it is lead-in.
        {"pause bursts only", pauses, 10, 120, 0, 0},
    };
    for (const Case &c : cases) {
        const Result r = read(c.data);
        const LeadIn l = lead_in_of(r.summary);
        // The parts have to add up to the whole lead-in, 225 bytes in the "all three" case, so no
        // byte is missed or counted twice.
        EXPECT_EQ(r.summary.lead_in_bytes,
                  c.pause_bytes + c.zero_bytes + c.other_bytes)
            << c.name;
        EXPECT_EQ(l.pause_bursts, c.pause_bursts) << c.name;
        EXPECT_EQ(l.pause_bytes, c.pause_bytes) << c.name;
        EXPECT_EQ(l.zero_bytes, c.zero_bytes) << c.name;
        EXPECT_EQ(l.other_bytes, c.other_bytes) << c.name;
        // No pause burst follows the audio in these cases, so the count for the stream equals that
        // of the lead-in.
        EXPECT_EQ(r.summary.pause_bursts, c.pause_bursts) << c.name;
    }
}

TEST(InspectReader, CaptureClockLossesAndOpenEnd)
{
    const Bytes good = ac3_bursts(ac3_frames(3));
    // A capture's clock is its own rate, and the bursts' need is checked
    // against it.
    ReadOptions live;
    live.capture_rate = 192000;
    live.open_end = true;
    {
        MemoryInput input(good, 4096);
        Collect sink;
        const Summary s = read_stream(input, live, sink);
        const Anomaly *a = find_kind(s, AnomalyKind::sample_rate);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text,
                  "AC-3 bursts on a 192000 Hz capture: their link runs at "
                  "48000 Hz");
        EXPECT_EQ(s.anomalies, 1u);
        // Time follows the capture's clock, not the link rate of the bursts: 18432 bytes at 768000
        // per second are 24 ms, where 48 kHz would give 96 ms.
        EXPECT_NEAR(*s.data_seconds, 3 * 6144 / 768000.0, 1e-9);
    }
    // Now equal to the link rate of the bursts, so the rate anomaly is gone and the checks below
    // can expect none.
    live.capture_rate = 48000;
    // Stopped inside a period, and inside a payload: no fault of the link.
    for (const std::size_t end : {good.size() - 1000, std::size_t{6144 + 60}}) {
        const Bytes cut(good.begin(), good.begin() + static_cast<long>(end));
        MemoryInput input(cut, 4096);
        Collect sink;
        const Summary s = read_stream(input, live, sink);
        EXPECT_EQ(s.anomalies, 0u) << end;
        // A file cut there is.
        EXPECT_TRUE(read(cut).kinds.count(AnomalyKind::cut)) << end;
    }
    // Data lost by the capture: an anomaly at its time.
    LossyInput lossy(good, {6144, 12000});
    Collect sink;
    const Summary s = read_stream(lossy, live, sink);
    EXPECT_EQ(s.overruns, 2u);
    // at() throws when the kind was not counted at all, which fails the test as well.
    EXPECT_EQ(s.anomalies_by_kind.at(AnomalyKind::overrun), 2u);
    const Anomaly *a = find_kind(s, AnomalyKind::overrun);
    ASSERT_TRUE(a && a->time_seconds);
    EXPECT_EQ(a->offset, 6144u);
    // 6144 bytes at 192000 per second are 32 ms.
    EXPECT_NEAR(*a->time_seconds, 0.032, 1e-9);
}

TEST(InspectReader, FramesOfAnUnswappedPayloadComeOutInBitstreamOrder)
{
    const auto frames = ac3_frames(2);
    BurstShape s;
    s.payload_unswapped = true;
    const Result r = read(ac3_bursts(frames, s));
    EXPECT_EQ(r.kinds, std::set<AnomalyKind>{AnomalyKind::payload_order});
    // The wrong order is reported, but the frames still come out byte for byte as they went in.
    EXPECT_EQ(r.extracted, concat_all(frames));
}

TEST(InspectReader, StartsMidBurstAndSkipsLongChunks)
{
    const auto frames = ac3_frames(3);
    const Bytes bursts = ac3_bursts(frames);
    // A capture starting inside the first burst's payload.
    const Bytes late(bursts.begin() + 40, bursts.end());
    const Result r = read(late);
    EXPECT_EQ(r.summary.anomalies, 0u) << kinds_text(r.kinds);
    EXPECT_EQ(r.summary.lead_in_bytes, 6144u - 40);
    EXPECT_EQ(r.extracted, concat_all({frames[1], frames[2]}));

    // A 3 MiB odd-sized chunk before the data, read through in small reads.
    Bytes w = wav(bursts);
    Bytes junk;
    put_id(junk, "JUNK");
    // The chunk states an odd size, and RIFF pads odd chunks to an even length. The body is
    // therefore one byte longer than stated; a reader that ignored the pad would look for the next
    // chunk one byte too early.
    put_le(junk, 3 * 1024 * 1024 + 1, 4);
    junk.resize(junk.size() + 3 * 1024 * 1024 + 2, 0xEE);
    // Offset 36 is behind the 12-byte RIFF header and the 24-byte fmt chunk, just before the data
    // chunk.
    w.insert(w.begin() + 36, junk.begin(), junk.end());
    const Result rj = read(w, OrderChoice::automatic, 1000);
    EXPECT_EQ(rj.summary.anomalies, 0u) << kinds_text(rj.kinds);
    EXPECT_EQ(rj.extracted, concat_all(frames));
}

TEST(InspectReader, ListsAtMostALimitButCountsAll)
{
    // Every burst with a bad bsmod: one anomaly each.
    BurstShape s;
    // The bursts state bsmod 3 in Pc, which does not match that of the frame they carry.
    s.bsmod = 3;
    const Bytes one = burst(small_ac3_frame(), s);
    Bytes many;
    for (std::size_t i = 0; i < kListedAnomalies + 20; ++i)
        many.insert(many.end(), one.begin(), one.end());
    const Result r = read(many);
    // The totals go on counting after the list is full, so they must equal the number of bursts.
    EXPECT_EQ(r.summary.anomalies, kListedAnomalies + 20);
    EXPECT_EQ(r.summary.listed.size(), kListedAnomalies);
    EXPECT_EQ(r.summary.anomalies_by_kind.at(AnomalyKind::bsmod),
              kListedAnomalies + 20);
}

// ---- Report --------------------------------------------------------------

namespace
{

// Checks JSON syntax by recursive descent; true when `s` is one value.
class JsonChecker
{
  public:
    explicit JsonChecker(const std::string &s) : s_(s)
    {
    }
    bool document()
    {
        // After the value, just white space may follow: the comma expression skips it and then
        // asks for the end of the string, so a second value fails.
        return value() && (ws(), i_ == s_.size());
    }

  private:
    void ws()
    {
        while (i_ < s_.size() &&
               std::isspace(static_cast<unsigned char>(s_[i_])))
            ++i_;
    }
    // Skips white space, then steps over `c` if it is next. On a mismatch the position stays at
    // the character found, so the caller can try something else.
    bool eat(char c)
    {
        ws();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool string()
    {
        if (!eat('"'))
            return false;
        while (i_ < s_.size() && s_[i_] != '"') {
            // JSON forbids raw control characters in strings. Without the cast, the bytes of UTF-8
            // sequences would be negative where char is signed and be refused too.
            if (static_cast<unsigned char>(s_[i_]) < 0x20)
                return false;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            if (s_[i_] == '\\')
                ++i_;
            ++i_;
        }
        // True at the closing quote, which is stepped over; false when the input ended first, also
        // when that was right behind a backslash.
        return i_++ < s_.size();
    }
    bool value()
    {
        ws();
        if (i_ >= s_.size())
            return false;
        const char c = s_[i_];
        if (c == '"')
            return string();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++i_;
            // Empty objects and arrays are settled here, since the loop below demands at least one
            // member.
            if (eat(close))
                return true;
            do {
                // Objects and arrays share the loop; an object asks for a key and a colon before
                // each value.
                if (c == '{' && !(string() && eat(':')))
                    return false;
                if (!value())
                    return false;
            } while (eat(','));
            return eat(close);
        }
        for (const char *word : {"true", "false", "null"})
            if (s_.compare(i_, std::strlen(word), word) == 0) {
                i_ += std::strlen(word);
                return true;
            }
        // A number is a non-empty run of the characters numbers use. An empty run fails, and that
        // is how "[1,]" is refused: after the comma, the value would start at the bracket.
        const std::size_t start = i_;
        while (i_ < s_.size() &&
               (std::isdigit(static_cast<unsigned char>(s_[i_])) ||
                std::strchr("+-.eE", s_[i_])))
            ++i_;
        return i_ > start;
    }
    // Held by reference, so the string has to outlive the checker.
    const std::string &s_;
    std::size_t i_ = 0;
};

// Runs the reader with a report as its sink and returns what the report wrote. The text is read
// back while the sink still exists, so it must be complete when read_stream() returns.
std::string render(const Bytes &data, bool json, const std::string &name)
{
    std::FILE *f = std::tmpfile();
    MemoryInput input(data, kLargeReads);
    auto sink = json ? make_json_report(f, name) : make_text_report(f, name);
    read_stream(input, OrderChoice::automatic, *sink);
    std::fflush(f);
    // The position after the last write is the length of the report, so it has to be taken before
    // the rewind. The rewind is also what allows reading after writing on the same stream.
    std::string out(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}

} // namespace

// Whether `s` is well-formed UTF-8, by the C library's own decoder.
bool valid_utf8(const std::string &s)
{
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    // Without this locale nothing can be decoded; false makes the calling test fail instead of
    // passing unchecked.
    if (!utf8)
        return false;
    // uselocale() changes the calling thread alone. The old locale is put back before
    // freelocale(), since a locale must not be freed while in use.
    const locale_t old = uselocale(utf8);
    std::mbstate_t state{};
    bool ok = true;
    for (std::size_t i = 0; ok && i < s.size();) {
        wchar_t wc;
        const std::size_t n =
            std::mbrtowc(&wc, s.data() + i, s.size() - i, &state);
        // The two error values, for an invalid and an incomplete sequence, are tested first
        // because `wc` is not set in those cases. Surrogates are refused by value, whatever the
        // decoder does with them.
        ok = n != static_cast<std::size_t>(-1) &&
             n != static_cast<std::size_t>(-2) &&
             !(wc >= 0xD800 && wc < 0xE000);
        // A NUL character gives length 0 but takes one byte; without the 1 the loop would stay
        // there forever. After an error `ok` ends the loop, so the sum does not matter.
        i += n == 0 ? 1 : n;
    }
    uselocale(old);
    freelocale(utf8);
    return ok;
}

TEST(JsonWriter, StringsAreValidUtf8WithBadBytesReplaced)
{
    // U+FFFD in UTF-8. In the cases below each bad byte gets its own replacement: an overlong
    // sequence of three bytes gives three. A good byte behind a broken sequence is kept, as the
    // bracket after C3 is.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", "\"caf\xC3\xA9 \xF0\x9F\x8E\xB5\""},
        {"a\"b\\c\n\x01\x7F", "\"a\\\"b\\\\c\\u000a\\u0001\\u007f\""},
        {"x\xFFy", "\"x" + fffd + "y\""},                   // never UTF-8
        {"\x80", "\"" + fffd + "\""},                       // lone continuation
        {"\xC3", "\"" + fffd + "\""},                       // cut short
        {"\xC3(", "\"" + fffd + "(\""},                     // cut by ASCII
        {"\xC0\xAF", "\"" + fffd + fffd + "\""},            // overlong '/'
        {"\xE0\x80\x80", "\"" + fffd + fffd + fffd + "\""}, // overlong
        {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""}, // surrogate
        {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
        {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""}, // U+10FFFF
    };
    for (const auto &c : cases) {
        EXPECT_EQ(softrkv::tools::json_quote(c.in), c.out) << c.in;
        EXPECT_TRUE(valid_utf8(softrkv::tools::json_quote(c.in))) << c.in;
    }
}

TEST(InspectReport, JsonIsOneDocumentWhateverTheStream)
{
    const auto frames = ac3_frames();
    Bytes bad = ac3_bursts(frames);
    // The low byte of the second burst's Pd: 0x0400 becomes 0x04FF, or 1279 bits, which is not a
    // whole number of bytes.
    bad[6144 + 6] = 0xFF; // Pd
    bad.push_back(7);
    // A WAV whose chunk id is no text, cut inside that chunk.
    Bytes odd_chunk = wav({});
    odd_chunk.resize(36);
    // Four id bytes that are not valid UTF-8, a stated size of 100 in little-endian, and a single
    // byte of content.
    odd_chunk.insert(odd_chunk.end(), {0xFF, 0xC0, 'a', 0x80, 100, 0, 0, 0, 1});
    const Bytes streams[] = {ac3_bursts(frames), wav(bad), Bytes{},
                             Bytes(99, 1), odd_chunk};
    for (const Bytes &s : streams) {
        // The input's name holds quotes, a backslash, control characters and broken UTF-8, so the
        // quoting of the name is tested with each stream.
        const std::string json = render(
            s, true, "a \"quoted\"\\name\n\x01 \xFF\xE2\x82 latin-1 \xE9");
        EXPECT_TRUE(JsonChecker(json).document()) << json.substr(0, 2000);
        EXPECT_TRUE(valid_utf8(json)) << json.substr(0, 2000);
        // rfind() from position 0 can match at the start alone, so this asks whether the document
        // begins with the schema number.
        EXPECT_EQ(json.rfind("{\"schema\":2,", 0), 0u) << json.substr(0, 200);
    }
    const std::string good = render(ac3_bursts(frames), true, "x");
    EXPECT_NE(good.find("\"well_formed\":true"), std::string::npos);
    EXPECT_NE(good.find("\"crc1\":\"ok\",\"crc2\":\"ok\""), std::string::npos);
    EXPECT_NE(render(wav(bad), true, "x").find("\"well_formed\":false"),
              std::string::npos);
}

TEST(InspectReport, TextNamesBurstsFramesAndAnomalies)
{
    const auto frames = ac3_frames(2, 3);
    BurstShape s;
    // The frames were made with bsmod 3 as well, so Pc and the frames agree and the stuffing stays
    // the one anomaly. Pc 0x0301 is bsmod 3 in the high byte and type 1 in the low.
    s.bsmod = 3;
    Bytes data = ac3_bursts(frames, s);
    // Offset 6142 is what the anomaly line must name; at 192000 bytes per second it is 31.99 ms,
    // printed as 0.032 s.
    data[6144 - 2] = 9; // stuffing of the first burst
    const std::string text = render(data, false, "in.spdif");
    for (const char *want :
         {"input in.spdif: bare burst stream\n",
          "burst 1 at 0: AC-3 (type 1), little-endian, Pc 0x0301 (bsmod 3, "
          "error flag 0, bitstream 0), Pd 1024 (128 bytes), period 6144, "
          "stuffing NOT zero\n",
          "  frame at 8: AC-3, bsid 8, bsmod 3, 48000 Hz, 6 blocks, 128 "
          "bytes, crc1 ok, crc2 ok\n",
          "  anomaly at 6142 (0.032 s) [stuffing]: 1 non-zero stuffing bytes, "
          "the first here\n",
          "period 6144 (to the end), stuffing zero\n",
          "  link rate     48000 Hz (AC-3 at 48000 Hz)\n",
          "  verdict       NOT well-formed\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

// ---- Command line ----------------------------------------------------------

TEST(InspectOptions, GoodAndBadCommandLines)
{
    struct Case {
        std::vector<const char *> args;
        bool good;
    };
    // A lone "-" is an input, and "--" ends the options, so that "-f" after it is an input too.
    // "--help" is accepted without an input. Options that take no value refuse one, and those that
    // need one refuse an empty value.
    const Case cases[] = {
        {{"f"}, true},
        {{"-"}, true},
        {{"--json", "--extract", "o", "--byte-order", "be", "f"}, true},
        {{"--extract=o", "--byte-order=le", "--", "-f"}, true},
        {{"--help"}, true},
        {{"f", "--summary", "-y", "--extract", "o"}, true},
        {{"--summary=1", "f"}, false},
        {{}, false},
        {{"f", "g"}, false},
        {{"--extract"}, false},
        {{"--extract=", "f"}, false},
        {{"--byte-order", "middle", "f"}, false},
        {{"--json=yes", "f"}, false},
        {{"-j", "f"}, false},
        {{"--quiet", "f"}, false},
    };
    for (const Case &c : cases) {
        const auto r = parse_inspect_options(c.args);
        EXPECT_EQ(r.error.empty(), c.good)
            << (c.args.empty() ? "(none)" : c.args[0]) << ": " << r.error;
    }
    // The table above tells only whether a line is accepted; from here on the stored values are
    // checked, including that a flag not given stays off.
    const auto r = parse_inspect_options(std::vector<const char *>{
        "--json", "--extract", "o", "--byte-order", "be", "f"});
    EXPECT_TRUE(r.options.json);
    EXPECT_EQ(r.options.extract, std::optional<std::string>("o"));
    EXPECT_EQ(r.options.order, OrderChoice::big_endian);
    EXPECT_EQ(r.options.input, "f");
    EXPECT_FALSE(r.options.summary);
    const auto s = parse_inspect_options(
        std::vector<const char *>{"f", "--summary", "-y"});
    EXPECT_TRUE(s.options.summary && s.options.overwrite);
    EXPECT_EQ(parse_inspect_options(std::vector<const char *>{"--", "-f"})
                  .options.input,
              "-f");
}
