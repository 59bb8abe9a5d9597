// Instance creation and release: the fresh handle, the creation log, every
// allocation failure, and cleanup.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "expected_log.h"
#include "heap_watch.h"
#include "log_capture.h"
#include "softrkv.h"

using namespace softrkv::test;
using namespace softrkv::test::log_text;
namespace heap = softrkv::test::heap;

namespace
{

// Never a real heap address.
rkv_handle_t *const kPoisonHandle = reinterpret_cast<rkv_handle_t *>(
    static_cast<std::uintptr_t>(0xDEADBEEFCAFEF00Dull));

bool matches(const std::string &text, const std::string &pattern)
{
    return std::regex_match(text, std::regex(pattern));
}

// An n of 0 gives true. Reading through uint8_t lets it inspect the bytes of an object of another
// type, padding included.
bool all_zero(const void *p, std::size_t n)
{
    const auto *b = static_cast<const std::uint8_t *>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

class InstanceTest : public LogCaptureTest
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up first, so that whatever it allocates lies in the baseline
        // count and not in the test's balance.
        LogCaptureTest::SetUp();
        heap::fail_allocation(0);
        blocks_before = heap::live_blocks();
    }

    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave an allocation failure armed; 0 disarms it
        // before it can strike later code.
        heap::fail_allocation(0);
        // Every test of the fixture thus doubles as a leak check: it must release each instance it
        // creates before it ends.
        EXPECT_EQ(heap::live_blocks(), blocks_before);
    }

    // Creates an instance; the test releases it with release().
    rkv_handle_t *create(int32_t digital_raw)
    {
        // Starts null so that a failed init, which leaves the pointer alone, gives the tests a
        // null to stop at.
        rkv_handle_t *h = nullptr;
        EXPECT_EQ(ddp_decoder_init(nullptr, digital_raw, &h), 0);
        return h;
    }

    // The caller's free() of the record.
    static void free_record(rkv_handle_t *h)
    {
        std::free(h);
    }

    static void release(rkv_handle_t *h)
    {
        // Cleanup comes before the free because it needs the buffer pointers held in the record.
        // It leaves the record itself allocated, so freeing that is the caller's part.
        EXPECT_EQ(ddp_decoder_cleanup(h), 0);
        free_record(h);
    }

    long blocks_before = 0;
};

} // namespace

// ---- The fresh handle ------------------------------------------------------

TEST_F(InstanceTest, FreshHandleHasItsDocumentedValues)
{
    rkv_handle_t *h = create(2);
    ASSERT_NE(h, nullptr);

    // These are ASSERTs because the lines further down write through the pointers.
    ASSERT_NE(h->pInputBuffer, nullptr);
    ASSERT_NE(h->pOutputBuffer, nullptr);
    ASSERT_NE(h->pFrameSet, nullptr);
    ASSERT_NE(h->pFrameSet->buffer, nullptr);
    EXPECT_EQ(h->pFrameSet->pb_len, 0);
    EXPECT_EQ(h->pFrameSet->capacity, SOFTRKV_FRAME_STORE_SIZE);

    EXPECT_EQ(h->is_ddp, 0);
    EXPECT_EQ(h->stream_started, 0);
    EXPECT_EQ(h->avail, 0);
    EXPECT_EQ(h->used_bytes, 0u);
    EXPECT_EQ(h->frame_samples, 0);
    EXPECT_EQ(h->digital_raw, 2);
    EXPECT_EQ(h->num_blocks, 0);
    EXPECT_EQ(h->sample_rate, 0);
    EXPECT_EQ(h->channels, 0);
    EXPECT_EQ(h->sumblks, 0);
    EXPECT_EQ(h->pcm_header, 1);
    EXPECT_EQ(h->debug_info, 0);
    EXPECT_EQ(h->last_strmtyp, SOFTRKV_STRMTYP_NONE);

    // The blocks have their full sizes (the sanitizer build checks the
    // writes) and do not overlap.
    std::memset(h->pInputBuffer, 0x11, SOFTRKV_INPUT_BUFFER_SIZE);
    std::memset(h->pOutputBuffer, 0x22, SOFTRKV_STAGING_BUFFER_SIZE);
    std::memset(h->pFrameSet->buffer, 0x33, SOFTRKV_FRAME_STORE_SIZE);
    // Each block got its own fill value, and edge bytes are read after all three fills, so a later
    // fill that ran into the end of an earlier block would show.
    EXPECT_EQ(h->pInputBuffer[SOFTRKV_INPUT_BUFFER_SIZE - 1], 0x11);
    EXPECT_EQ(h->pOutputBuffer[SOFTRKV_STAGING_BUFFER_SIZE - 1], 0x22);
    EXPECT_EQ(h->pFrameSet->buffer[0], 0x33);

    release(h);
}

TEST_F(InstanceTest, DigitalRawIsStoredAndLoggedUnchanged)
{
    // The list includes negative values and both ends of int32_t: init neither refuses nor clamps
    // the mode, and the log must print the sign and all digits.
    const int32_t modes[] = {0,  1,    2,         3,         7,
                             -1, -100, 1'000'000, INT32_MAX, INT32_MIN};
    for (const int32_t mode : modes) {
        SCOPED_TRACE(mode);
        // Without clearing, the second round would count two mode lines instead of one.
        clear_log();
        rkv_handle_t *h = create(mode);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->digital_raw, mode);
        ASSERT_EQ(count_format(kModeLine), 1);
        const std::string pattern =
            "set_ddp_decoder_init_params::[0-9]+-\\[digital_raw:" +
            std::to_string(mode) + "\\]\n";
        for (const auto &e : captured_log()) {
            if (e.format == kModeLine) {
                EXPECT_EQ(e.priority, SOFTRKV_LOG_INFO);
                EXPECT_TRUE(matches(e.text, pattern)) << e.text;
            }
        }
        release(h);
    }
}

TEST_F(InstanceTest, ExportedObjectsAreNeverTouched)
{
    rkv_handle_t *h = create(2);
    ASSERT_NE(h, nullptr);
    release(h);
    // Both objects are checked after init and cleanup have run, so a lasting write by either of
    // them would show.
    EXPECT_EQ(mFrameSet, nullptr);
    EXPECT_TRUE(all_zero(&mRkv, sizeof mRkv));
}

// ---- The creation log ------------------------------------------------------

TEST_F(InstanceTest, SuccessLogsInBannerModeOutInOrder)
{
    rkv_handle_t *h = create(1);
    ASSERT_NE(h, nullptr);

    struct Expected {
        std::string format;
        std::string text;
        bool pattern; // `text` is a regex: the source line varies
    };
    std::vector<Expected> want;
    want.push_back({kInLine, "ddp_decoder_init::[0-9]+--in--\n", true});
    // Banner lines are compared literally and not as patterns, so characters such as the dots in
    // the version stand for themselves.
    for (const auto &[format, text] : banner_lines())
        want.push_back({format, text, false});
    want.push_back({kModeLine,
                    "set_ddp_decoder_init_params::[0-9]+-\\[digital_raw:1\\]\n",
                    true});
    want.push_back({kOutLine, "ddp_decoder_init::[0-9]+--out--\n", true});

    const auto &log = captured_log();
    ASSERT_EQ(log.size(), want.size()) << "every creation message, no more";
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].priority, SOFTRKV_LOG_INFO);
        EXPECT_EQ(log[i].tag, kTag);
        EXPECT_EQ(log[i].format, want[i].format);
        if (want[i].pattern)
            EXPECT_TRUE(matches(log[i].text, want[i].text)) << log[i].text;
        else
            EXPECT_EQ(log[i].text, want[i].text);
    }
    release(h);
}

// ---- Allocation failures ---------------------------------------------------

// Creation's allocations in their order: the block, its size, the ERROR
// formats logged in order when it cannot be had (their texts as regexes:
// the source line varies), and whether creation got as far as
// set_ddp_decoder_init_params.
struct Allocation {
    const char *block;
    std::size_t size;
    // The two lists run in parallel: entry k of one belongs to entry k of the other, so they must
    // have the same length.
    std::vector<std::string> errors;
    std::vector<std::string> error_text;
    bool logs_mode;
};

// The order ties the table to creation: entry i is reached by failing allocation i + 1, so a
// change in creation's allocation order must be followed here. The two frame store entries log the
// same message and are told apart by size. The input and staging buffers log twice, first in
// set_ddp_decoder_init_params and then in ddp_decoder_init.
const std::vector<Allocation> &creation_allocations()
{
    static const std::vector<Allocation> steps = {
        {"handle record",
         sizeof(rkv_handle_t),
         {kHandleFailed},
         {"malloc rkv_handle_t failed\n"},
         false},
        {"frame store record",
         sizeof(frame_set_t),
         {kStoreFailed},
         {"malloc mFrameSet failed\n"},
         false},
        {"frame store buffer",
         SOFTRKV_FRAME_STORE_SIZE,
         {kStoreFailed},
         {"malloc mFrameSet failed\n"},
         false},
        {"input buffer",
         SOFTRKV_INPUT_BUFFER_SIZE,
         {kInputFailed, kParamsFailed},
         {"set_ddp_decoder_init_params::[0-9]+-pInputBuffer malloc error!\n",
          "ddp_decoder_init::[0-9]+-set_ddp_decoder_init_params fail!\n"},
         true},
        {"staging buffer",
         SOFTRKV_STAGING_BUFFER_SIZE,
         {kOutputFailed, kParamsFailed},
         {"set_ddp_decoder_init_params::[0-9]+-pOutputBuffer malloc error!\n",
          "ddp_decoder_init::[0-9]+-set_ddp_decoder_init_params fail!\n"},
         true},
    };
    return steps;
}

TEST_F(InstanceTest, EachAllocationFailureUndoesEverything)
{
    // Fails creation's first, second, ... allocation in turn: each is the
    // block the table names, and its failure returns 1, leaves *out alone,
    // releases what the earlier steps allocated and says which block it
    // could not get.
    const auto &steps = creation_allocations();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Allocation &step = steps[i];
        SCOPED_TRACE(step.block);
        clear_log();
        // A poison value tells more than null would: an init that stored null on failure would be
        // caught too.
        rkv_handle_t *out = kPoisonHandle;
        // Counting starts at 1, as 0 means no failure: i = 0 fails the handle record, i = 4 the
        // staging buffer.
        heap::fail_allocation(static_cast<int>(i + 1));
        const int32_t result = ddp_decoder_init(nullptr, 2, &out);
        // The outcome is saved before the failure is disarmed, and disarming comes before the
        // checks, so that they run with no failure pending.
        const bool failed = heap::failed();
        const std::size_t size = heap::failed_size();
        heap::fail_allocation(0);
        ASSERT_TRUE(failed) << "creation made fewer allocations";
        EXPECT_EQ(size, step.size);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, kPoisonHandle);
        EXPECT_EQ(heap::live_blocks(), blocks_before);

        std::vector<LogEntry> errors;
        for (const auto &e : captured_log()) {
            EXPECT_EQ(e.tag, kTag);
            if (e.priority == SOFTRKV_LOG_ERROR)
                errors.push_back(e);
        }
        // The loop indexes the table's lists by the number of captured errors, so a mismatch must
        // stop the test here.
        ASSERT_EQ(errors.size(), step.errors.size());
        for (std::size_t k = 0; k < errors.size(); ++k) {
            EXPECT_EQ(errors[k].format, step.errors[k]);
            EXPECT_TRUE(matches(errors[k].text, step.error_text[k]))
                << errors[k].text;
        }
        EXPECT_EQ(count_format(kInLine), 1);
        // The entry line and the banner come before the first allocation, so they appear once even
        // when the handle record cannot be had. The mode line comes after the frame store is
        // complete, and the closing line is reserved for success.
        EXPECT_EQ(count_format(kVersion), 1);
        EXPECT_EQ(count_format(kModeLine), step.logs_mode ? 1 : 0);
        EXPECT_EQ(count_format(kOutLine), 0);
    }

    // With every one of them granted, creation needs no further block.
    rkv_handle_t *out = kPoisonHandle;
    // The table has five steps, so this arms a sixth allocation. Init must succeed with that
    // failure still waiting, which shows the table is complete.
    heap::fail_allocation(static_cast<int>(steps.size() + 1));
    ASSERT_EQ(ddp_decoder_init(nullptr, 2, &out), 0);
    EXPECT_FALSE(heap::failed()) << "creation made more allocations";
    heap::fail_allocation(0);
    EXPECT_EQ(heap::live_blocks(),
              blocks_before + static_cast<long>(steps.size()));
    release(out);
}

TEST_F(InstanceTest, NullOutReturnsOneAndAllocatesNothing)
{
    heap::fail_allocation(1); // any allocation would be seen failing
    EXPECT_EQ(ddp_decoder_init(nullptr, 2, nullptr), 1);
    EXPECT_FALSE(heap::failed()) << "init with a null out allocated";
    heap::fail_allocation(0);
    EXPECT_EQ(heap::live_blocks(), blocks_before);
}

// ---- Cleanup ---------------------------------------------------------------

TEST_F(InstanceTest, CleanupReleasesOnceAndKeepsTheRecord)
{
    rkv_handle_t *h = create(2);
    ASSERT_NE(h, nullptr);
    // Copied and later compared as raw bytes, so padding and fields that no check names are
    // covered as well.
    rkv_handle_t before;
    std::memcpy(&before, h, sizeof before);
    // The addresses are gathered now because cleanup nulls the pointers in the record. Afterwards
    // they are handed to is_live and not read through.
    const void *blocks[] = {h->pFrameSet->buffer, h->pFrameSet, h->pInputBuffer,
                            h->pOutputBuffer};
    for (const void *block : blocks)
        ASSERT_TRUE(heap::is_live(block));

    // The frame store's buffer, the frame store and the two I/O buffers
    // are released; only the record itself is still allocated, its three
    // pointers null and every other byte as it was.
    EXPECT_EQ(ddp_decoder_cleanup(h), 0);
    for (const void *block : blocks)
        EXPECT_FALSE(heap::is_live(block));
    EXPECT_TRUE(heap::is_live(h));
    EXPECT_EQ(heap::live_blocks(), blocks_before + 1);
    before.pInputBuffer = nullptr;
    before.pOutputBuffer = nullptr;
    before.pFrameSet = nullptr;
    EXPECT_EQ(std::memcmp(h, &before, sizeof before), 0);

    // The second call finds nothing to release (a double release would
    // also trip the sanitizer build).
    EXPECT_EQ(ddp_decoder_cleanup(h), 0);
    EXPECT_EQ(heap::live_blocks(), blocks_before + 1);
    EXPECT_EQ(std::memcmp(h, &before, sizeof before), 0);
    free_record(h);
}

TEST_F(InstanceTest, CleanupOfNullReturnsZero)
{
    EXPECT_EQ(ddp_decoder_cleanup(nullptr), 0);
    EXPECT_TRUE(captured_log().empty());
}

TEST_F(InstanceTest, InstancesShareNoBuffers)
{
    rkv_handle_t *a = create(0);
    rkv_handle_t *b = create(2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->pInputBuffer, b->pInputBuffer);
    EXPECT_NE(a->pOutputBuffer, b->pOutputBuffer);
    EXPECT_NE(a->pFrameSet, b->pFrameSet);
    EXPECT_EQ(a->digital_raw, 0);
    EXPECT_EQ(b->digital_raw, 2);
    const long live_with_both = heap::live_blocks();
    release(a);
    // No exact drop is asked for here; it is enough that releasing a gives memory back while b
    // still holds its own. TearDown checks the count once b is gone.
    EXPECT_LT(heap::live_blocks(), live_with_both);
    release(b);
}
