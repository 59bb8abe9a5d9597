// The staging buffer after a mix of chunk calls and direct engine calls on
// one instance. After every chunk call all 73728 bytes must equal those of
// a reference instance whose chunk call clears the whole buffer first; a
// direct call writes the counts, the silence and its period and leaves
// every byte past the period as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frame_builder.h"
#include "handle.h"
#include "log_capture.h"
#include "softrkv.h"

using namespace softrkv::test;

namespace
{

constexpr std::size_t kStaging = SOFTRKV_STAGING_BUFFER_SIZE;
constexpr std::size_t kRaw = SOFTRKV_STAGING_RAW_OFFSET;

Bytes ac3(std::size_t size, unsigned seed)
{
    Ac3Fields f;
    f.bsmod = 3;
    return ac3_frame(f, size, seed);
}

Bytes eac3(std::size_t size, unsigned seed)
{
    return eac3_frame(Eac3Fields{}, size, seed);
}

// A step as the caller takes it, on both instances alike.
struct Step {
    enum class Kind {
        chunk,     // ddp_decoder_process (the reference: full clear first)
        writer,    // processframesoutput, with the store set to `store`
        sequencer, // rkv_process on `bytes` in the input buffer
        poison,    // the caller fills the staging buffer by hand
    } kind;
    Bytes bytes;           // chunk, sequencer
    std::uint8_t flag = 0; // chunk: ddp_flag; writer: is_ddp
    std::int32_t mode = 2; // writer: digital_raw for this call
    std::size_t store = 0; // writer: bytes in the frame store
};

Step chunk(Bytes b, std::uint8_t ddp_flag)
{
    return {Step::Kind::chunk, std::move(b), ddp_flag};
}

Step writer(std::uint8_t is_ddp, std::size_t store, std::int32_t mode = 2)
{
    return {Step::Kind::writer, {}, is_ddp, mode, store};
}

Step sequencer(Bytes b)
{
    return {Step::Kind::sequencer, std::move(b)};
}

Step poison(std::uint8_t value)
{
    return {Step::Kind::poison, {value}};
}

struct Sequence {
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const Sequence &s, std::ostream *os)
{
    *os << s.name;
}

// Bytes from the staging buffer's start a direct call may write: the count
// words, the silence and the raw period its out_count names.
std::size_t written_by(std::int32_t out_count)
{
    return kRaw + (out_count > 4 ? static_cast<std::size_t>(out_count - 4) : 0);
}

// The chunk call as written out step by step, the whole staging buffer
// cleared before the sequencer runs.
std::int32_t full_clear_chunk(rkv_handle_t *h, const Bytes &chunk,
                              std::uint8_t ddp_flag)
{
    EXPECT_LE(chunk.size(), std::size_t{SOFTRKV_INPUT_BUFFER_SIZE});
    h->is_ddp = ddp_flag;
    std::memcpy(h->pInputBuffer, chunk.data(), chunk.size());
    h->avail = static_cast<std::int32_t>(chunk.size());
    h->used_bytes = 0;
    std::memset(h->pOutputBuffer, 0, kStaging);
    std::int32_t out_count = 0;
    return rkv_process(h, &out_count, h->pFrameSet);
}

// One step on one instance; the out_count of a direct call.
std::int32_t take(const Step &s, rkv_handle_t *h, bool reference)
{
    std::int32_t out_count = 0;
    switch (s.kind) {
    case Step::Kind::chunk: {
        if (reference)
            return full_clear_chunk(h, s.bytes, s.flag);
        std::int32_t used = 0, pcm_size = 0, raw_size = 0;
        Bytes pcm(SOFTRKV_PCM_PERIOD_SIZE), raw(SOFTRKV_MAX_RAW_SIZE);
        pcm_out_info info{};
        ddp_decoder_process(
            s.bytes.data(), static_cast<std::int32_t>(s.bytes.size()), &used,
            s.flag, pcm.data(), &pcm_size, &info, raw.data(), &raw_size, h);
        return 0;
    }
    case Step::Kind::writer: {
        frame_set_t *store = h->pFrameSet;
        for (std::size_t i = 0; i < s.store; ++i)
            store->buffer[i] = static_cast<std::uint8_t>(i % 251 + 1);
        store->pb_len = static_cast<std::int32_t>(s.store);
        h->is_ddp = s.flag;
        const std::int32_t mode = h->digital_raw;
        h->digital_raw = s.mode;
        processframesoutput(h, h->pOutputBuffer, 5, &out_count, store);
        h->digital_raw = mode;
        return out_count;
    }
    case Step::Kind::sequencer:
        std::memcpy(h->pInputBuffer, s.bytes.data(), s.bytes.size());
        h->avail = static_cast<std::int32_t>(s.bytes.size());
        rkv_process(h, &out_count, h->pFrameSet);
        return out_count;
    case Step::Kind::poison:
        std::memset(h->pOutputBuffer, s.bytes[0], kStaging);
        return 0;
    }
    return 0;
}

// The first byte where the two buffers differ, or kStaging.
std::size_t first_difference(const std::uint8_t *a, const std::uint8_t *b,
                             std::size_t from = 0)
{
    for (std::size_t i = from; i < kStaging; ++i)
        if (a[i] != b[i])
            return i;
    return kStaging;
}

const std::vector<Sequence> &sequences()
{
    static const std::vector<Sequence> all = {
        {"chunk_calls_only",
         {chunk(ac3(1792, 1), 0), chunk(ac3(1500, 2), 0),
          chunk(eac3(16000, 3), 1), chunk(eac3(9000, 4), 1),
          chunk(eac3(12000, 5), 1), chunk(ac3(1000, 6), 0),
          chunk(ac3(1200, 7), 0), chunk(eac3(2000, 8), 1),
          chunk(eac3(2000, 9), 1)}},
        // The preamble the chunk call reads is not one of the library's
        // bursts: it cannot say what lies behind it.
        {"poisoned_by_hand_then_chunk_calls",
         {chunk(ac3(1792, 1), 0), chunk(ac3(1792, 2), 0), poison(0xEE),
          chunk(ac3(1792, 3), 0), chunk(ac3(1792, 4), 0), poison(0x00),
          chunk(ac3(1792, 5), 0)}},
        {"direct_ac3_period_after_an_eac3_one",
         {chunk(eac3(16000, 1), 1), chunk(eac3(16000, 2), 1), writer(0, 100),
          chunk(ac3(1536, 3), 0), chunk(ac3(1536, 4), 0)}},
        {"direct_sequencer_ac3_period_after_an_eac3_one",
         {chunk(eac3(16000, 1), 1), chunk(eac3(16000, 2), 1),
          chunk(ac3(1000, 3), 0), sequencer(ac3(1000, 4)),
          chunk(ac3(1000, 5), 0), chunk(ac3(1000, 6), 0)}},
        {"direct_zero_area_after_an_eac3_period",
         {chunk(eac3(16000, 1), 1), chunk(eac3(16000, 2), 1), writer(1, 100, 1),
          chunk(eac3(16000, 3), 1)}},
        {"direct_call_on_a_poisoned_buffer_then_chunk_calls",
         {chunk(ac3(1536, 1), 0), poison(0xEE), writer(0, 100),
          chunk(ac3(1536, 2), 0), chunk(ac3(1536, 3), 0)}},
        {"direct_sequencer_on_a_poisoned_buffer",
         {chunk(eac3(3000, 1), 1), poison(0xEE), sequencer(eac3(3000, 2)),
          chunk(eac3(3000, 3), 1)}},
        {"over_room_store_ac3",
         {poison(0xEE), writer(0, 7000), chunk(ac3(1536, 1), 0),
          chunk(ac3(1536, 2), 0)}},
        {"over_room_store_eac3",
         {poison(0xEE), writer(1, 30000), chunk(eac3(4000, 1), 1),
          chunk(eac3(4000, 2), 1)}},
        // The note a direct call leaves is taken by one chunk call; the
        // next direct call leaves another.
        {"direct_and_chunk_calls_in_turn",
         {chunk(eac3(16000, 1), 1), chunk(eac3(16000, 2), 1), writer(0, 300),
          chunk(eac3(16000, 3), 1), chunk(eac3(16000, 4), 1), writer(0, 200),
          chunk(eac3(16000, 5), 1), writer(0, 200), chunk(ac3(1000, 6), 0),
          chunk(ac3(1000, 7), 0)}},
    };
    return all;
}

class StagingAfterCalls : public LogCaptureTest,
                          public ::testing::WithParamInterface<Sequence>
{
};

TEST_P(StagingAfterCalls, ChunkCallsLeaveWhatAFullClearLeaves)
{
    OwnedHandle ours(2), reference(2);
    ASSERT_EQ(ours.init_result(), 0);
    ASSERT_EQ(reference.init_result(), 0);
    const auto &steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step &s = steps[i];
        const Bytes before(ours->pOutputBuffer, ours->pOutputBuffer + kStaging);
        const std::int32_t out_count = take(s, ours.get(), false);
        take(s, reference.get(), true);
        if (s.kind == Step::Kind::writer || s.kind == Step::Kind::sequencer) {
            // Nothing past the period is written.
            const std::size_t end = written_by(out_count);
            EXPECT_EQ(first_difference(ours->pOutputBuffer, before.data(), end),
                      kStaging)
                << "a direct call wrote past its period, which ends at " << end;
        }
        const std::size_t at =
            first_difference(ours->pOutputBuffer, reference->pOutputBuffer);
        ASSERT_EQ(at, kStaging) << "staging byte " << at << ": "
                                << int(ours->pOutputBuffer[at % kStaging])
                                << ", a full clear gives "
                                << int(reference->pOutputBuffer[at % kStaging]);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, StagingAfterCalls,
                         ::testing::ValuesIn(sequences()),
                         [](const auto &info) { return info.param.name; });

// Many instances written directly at once, more than the library keeps
// notes for: each chunk call after still leaves what a full clear leaves.
TEST_F(StagingAfterCalls, ManyInstancesWrittenDirectlyAtOnce)
{
    constexpr int kInstances = 40;
    std::vector<std::unique_ptr<OwnedHandle>> ours, reference;
    const std::vector<Step> before = {chunk(eac3(16000, 1), 1),
                                      chunk(eac3(16000, 2), 1), writer(0, 100)};
    for (int k = 0; k < kInstances; ++k) {
        ours.push_back(std::make_unique<OwnedHandle>(2));
        reference.push_back(std::make_unique<OwnedHandle>(2));
        for (const Step &s : before) {
            take(s, ours.back()->get(), false);
            take(s, reference.back()->get(), true);
        }
    }
    const Step after = chunk(ac3(1536, 3), 0);
    for (int k = 0; k < kInstances; ++k) {
        SCOPED_TRACE("instance " + std::to_string(k));
        take(after, ours[k]->get(), false);
        take(after, reference[k]->get(), true);
        EXPECT_EQ(first_difference((*ours[k])->pOutputBuffer,
                                   (*reference[k])->pOutputBuffer),
                  kStaging);
    }
}

} // namespace
