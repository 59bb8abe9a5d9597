// An hour and more of synthetic stream through the public interface, one
// instance per segment: E-AC-3 one-block frames, AC-3, E-AC-3 with
// dependent frames, then shorter segments for the other modes and stream
// changes, with junk and refused chunks in between.
//
// Every call is checked against the invariants of the fuzz targets and
// against an explicit model: the segment builder knows, from how it laid the
// stream out, which frame opens a period and which frames the library is to
// drop; the model keeps the bytes the frame store must hold and so the exact
// payload of every burst. A ledger then accounts for every frame: carried
// whole in exactly one burst, in order, or dropped for a stated reason.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame_builder.h"
#include "handle.h"
#include "period_check.h"
#include "softrkv.h"

using namespace softrkv::test;
using softrkv::fuzz::check_raw_period;
using softrkv::fuzz::Period;

namespace
{

int g_error_lines = 0;

} // namespace

// The library's log: only ERROR lines are counted, the rest is dropped.
extern "C" int __android_log_print(int prio, const char *, const char *, ...)
{
    if (prio == SOFTRKV_LOG_ERROR)
        ++g_error_lines;
    return 0;
}

namespace
{

constexpr std::int32_t kPoisonSize = 0x5A5A5A5A;
constexpr std::uint8_t kPoison = 0xA5;
constexpr std::size_t kAc3Room = SOFTRKV_AC3_BURST_PERIOD - 8;
constexpr std::size_t kEac3Room = SOFTRKV_EAC3_BURST_PERIOD - 8;

// What became of a frame.
enum class Fate {
    pending,    // in the store, or not fed yet
    delivered,  // whole in one burst
    reset,      // store emptied by a refused chunk (30)
    overrun,    // gathered frames of an over-long period
    store_full, // did not fit in the frame store
    truncated,  // cut off by a burst's payload room
    not_stored, // dependent frame before the stream started
    unfinished, // still in the store when the segment ended
    count
};

const char *fate_name(Fate f)
{
    static const char *names[] = {"pending",    "delivered",  "reset",
                                  "overrun",    "store_full", "truncated",
                                  "not_stored", "unfinished"};
    return names[static_cast<int>(f)];
}

using FateSet = unsigned;
constexpr FateSet bit(Fate f)
{
    return 1u << static_cast<int>(f);
}

// Period role of a frame, fixed by how the builder laid out the stream.
enum class Role {
    first,            // opens the stream: stored, 40
    next,             // inside a period: stored, 40
    boundary,         // closes the gathered period, then stored: 0
    overrun,          // after an over-long period: store emptied, stored, 40
    dep_before_start, // dependent frame before any independent one: 40
};

struct Part { // one E-AC-3 frame of a period
    int strmtyp = 0;
    int substreamid = 0;
    int numblkscod = 3;
    int fscod = 0;
};

int eac3_blocks(const Part &p)
{
    static const int blocks[4] = {1, 2, 3, 6};
    return p.fscod == 3 ? 6 : blocks[p.numblkscod];
}

int eac3_rate(const Part &p)
{
    static const int rates[3] = {48000, 44100, 32000};
    static const int reduced[3] = {24000, 22050, 16000};
    return p.fscod == 3 ? reduced[p.numblkscod] : rates[p.fscod];
}

class Rng
{
  public:
    explicit Rng(std::uint32_t seed) : s_(seed ? seed : 1)
    {
    }
    std::uint32_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    bool one_in(std::uint32_t n)
    {
        return next() % n == 0;
    }

  private:
    std::uint32_t s_;
};

struct Tally {
    std::size_t frames = 0;
    std::size_t bursts = 0;
    std::size_t zero_periods = 0;
    std::size_t silent_periods = 0; // PCM only
    std::size_t refused = 0;
    double seconds = 0;
    std::size_t fates[static_cast<int>(Fate::count)] = {};
};

class Segment
{
  public:
    Segment(std::string name, std::int32_t mode, std::uint8_t ddp_flag,
            std::uint32_t seed)
        : name_(std::move(name)), mode_(mode), ddp_flag_(ddp_flag), rng_(seed),
          handle_(mode)
    {
        EXPECT_EQ(handle_.init_result(), 0);
        pcm_ =
            static_cast<std::uint8_t *>(std::malloc(SOFTRKV_PCM_PERIOD_SIZE));
        raw_ = static_cast<std::uint8_t *>(std::malloc(SOFTRKV_MAX_RAW_SIZE));
    }
    ~Segment()
    {
        std::free(pcm_);
        std::free(raw_);
    }
    Segment(const Segment &) = delete;
    Segment &operator=(const Segment &) = delete;

    // E-AC-3 frames of one period: the first independent substream-0 frame
    // opens it; the blocks stay short of six before each later one. Frames
    // that count no blocks (dependent, other substreams) may come anywhere.
    void eac3_period(std::initializer_list<Part> parts)
    {
        int blocks = 0;
        bool lead = true;
        for (const Part &p : parts) {
            const bool counts = p.strmtyp == 0 && p.substreamid == 0;
            Role role = Role::next;
            if (lead && counts) {
                role = !started_             ? Role::first
                       : period_blocks_ == 6 ? Role::boundary
                       : period_blocks_ > 6  ? Role::overrun
                                             : Role::next;
                EXPECT_NE(role, Role::next) << "previous period was short";
                lead = false;
            } else if (counts) {
                EXPECT_LT(blocks, 6) << "period would close early";
            } else if (!started_) {
                role = Role::dep_before_start;
            }
            if (counts) {
                blocks += eac3_blocks(p);
                tally_.seconds += eac3_blocks(p) * 256.0 / eac3_rate(p);
                started_ = true;
            }
            Eac3Fields f;
            f.strmtyp = p.strmtyp;
            f.substreamid = p.substreamid;
            f.numblkscod = p.numblkscod;
            f.fscod = p.fscod;
            const std::size_t size =
                frame_size_ ? frame_size_ : 64 + 2 * (rng_.next() % 33);
            feed_frame(eac3_frame(f, size, next_id_), role, true, p.strmtyp, 0,
                       eac3_rate(p));
        }
        if (!lead)
            period_blocks_ = blocks;
    }

    // E-AC-3 frames of exactly this many bytes from here on (0: varied).
    void fixed_frame_size(std::size_t bytes)
    {
        frame_size_ = bytes;
    }

    // A dependent frame ahead of everything: not stored.
    void leading_dependent()
    {
        Eac3Fields f;
        f.strmtyp = 1;
        feed_frame(eac3_frame(f, 64, next_id_), Role::dep_before_start, true,
                   SOFTRKV_STRMTYP_DEPENDENT, 0, 48000);
    }

    // One AC-3 frame (or, with `frames` 2, two in one chunk): a period of
    // its own.
    void ac3(int fscod, int bsmod, int frames = 1)
    {
        Ac3Fields f;
        f.fscod = fscod;
        f.bsmod = bsmod;
        Bytes chunk;
        for (int i = 0; i < frames; ++i) {
            const std::size_t size = 64 + rng_.next() % 66;
            const Bytes one = ac3_frame(f, size, next_id_ + i);
            chunk.insert(chunk.end(), one.begin(), one.end());
        }
        static const int rates[3] = {48000, 44100, 32000};
        tally_.seconds += frames * 1536.0 / rates[fscod];
        const Role role = any_frame_ ? Role::boundary : Role::first;
        started_ = true;
        period_blocks_ = 6;
        feed_frame(chunk, role, false, SOFTRKV_STRMTYP_AC3, bsmod,
                   rates[fscod]);
    }

    // Chunks the library refuses (30); each empties the store.
    void junk()
    {
        Bytes chunk(1 + rng_.next() % 200);
        for (auto &b : chunk) {
            b = static_cast<std::uint8_t>(rng_.next());
            if (b == 0x0B || b == 0x77)
                b = 0x00;
        }
        if (rng_.one_in(2) && chunk.size() >= 4) // a sync too near the end
            chunk[chunk.size() - 4] = 0x0B, chunk[chunk.size() - 3] = 0x77;
        refuse(chunk);
    }
    void oversized()
    {
        refuse(Bytes(SOFTRKV_INPUT_BUFFER_SIZE + 1 + rng_.next() % 100, 0x00));
    }
    void unsupported_bsid()
    {
        Eac3Fields f;
        f.bsid = 17 + static_cast<int>(rng_.next() % 15);
        refuse(eac3_frame(f, 64, 0));
    }
    // Zero length and a null pointer: nothing happens at all.
    void nothing()
    {
        const Bytes one{0x0B};
        call(one.data(), 0, 0);
        call(nullptr, 16, 0);
    }

    // Remaining store contents are the final unfinished period.
    Tally finish()
    {
        for (const Stored &s : store_)
            settle(s.id, Fate::unfinished);
        store_.clear();
        for (std::size_t id = 0; id < fates_.size(); ++id)
            EXPECT_NE(fates_[id], Fate::pending) << "frame " << id;
        for (Fate f : fates_)
            ++tally_.fates[static_cast<int>(f)];
        tally_.frames = fates_.size();
        return tally_;
    }
    const std::string &name() const
    {
        return name_;
    }

  private:
    struct Stored {
        std::size_t id;
        std::size_t bytes;
    };

    // What a chunk's frame leaves in the store: from the sync on, in
    // word-swapped order.
    static Bytes as_stored(const Bytes &frame, bool swapped)
    {
        return swapped ? frame : word_swapped(frame);
    }

    void feed_frame(const Bytes &bitstream, Role role, bool eac3, int strmtyp,
                    int bsmod, int rate)
    {
        const std::size_t id = next_id_++;
        fates_.push_back(Fate::pending);
        // The frame's number in its payload: no two frames look alike.
        Bytes stamped = bitstream;
        for (std::size_t k = 0; k < 4 && 8 + k < stamped.size(); ++k)
            stamped[8 + k] = static_cast<std::uint8_t>(id >> (8 * k));
        const bool swapped = rng_.one_in(4);
        const Bytes frame = swapped ? word_swapped(stamped) : stamped;
        const std::size_t junk = rng_.one_in(8) ? 1 + rng_.next() % 3 : 0;
        Bytes chunk;
        for (std::size_t i = 0; i < junk; ++i)
            chunk.push_back(static_cast<std::uint8_t>(0x10 + i));
        chunk.insert(chunk.end(), frame.begin(), frame.end());
        const Bytes stored = as_stored(frame, swapped);

        // The model: what this frame must make come out.
        Expect want;
        switch (role) {
        case Role::dep_before_start:
            settle(id, Fate::not_stored);
            break;
        case Role::overrun:
            drop_store(Fate::overrun);
            store(id, stored);
            break;
        case Role::boundary:
            want = close_period(eac3, strmtyp, bsmod, rate);
            store(id, stored);
            break;
        case Role::first:
        case Role::next:
            store(id, stored);
            break;
        }
        if (role != Role::overrun)
            last_strmtyp_ = strmtyp;
        any_frame_ = true;
        call(chunk.data(), static_cast<std::int32_t>(chunk.size()), want.errors,
             &want);
    }

    struct Expect {
        std::int32_t status = SOFTRKV_STATUS_NOT_READY;
        enum class Raw { none, zeros, burst } raw = Raw::none;
        Bytes payload;
        int data_type = 0;
        int bsmod = 0;
        std::uint32_t rate = 0;
        int errors = 0;
    };

    // The gathered frames leave by mode and by the closing frame's type.
    Expect close_period(bool eac3, int strmtyp, int bsmod, int rate)
    {
        Expect e;
        e.status = SOFTRKV_STATUS_OK;
        e.rate = static_cast<std::uint32_t>(rate);
        // An AC-3 core closing core + dependent frames: an E-AC-3 burst.
        const bool eac3_burst =
            eac3 || (last_strmtyp_ == SOFTRKV_STRMTYP_DEPENDENT &&
                     strmtyp == SOFTRKV_STRMTYP_AC3);
        e.bsmod = eac3 ? 0 : bsmod;
        if (mode_ == SOFTRKV_MODE_PCM_ONLY)
            return e;
        if (eac3_burst && mode_ == SOFTRKV_MODE_AC3_ONLY) {
            e.raw = Expect::Raw::zeros;
            return e;
        }
        if (eac3_burst && mode_ != SOFTRKV_MODE_AC3_EAC3)
            return e;
        if (store_bytes_.empty())
            return e;
        const std::size_t room = eac3_burst ? kEac3Room : kAc3Room;
        e.raw = Expect::Raw::burst;
        e.data_type =
            eac3_burst ? SOFTRKV_IEC61937_TYPE_EAC3 : SOFTRKV_IEC61937_TYPE_AC3;
        const std::size_t carried =
            store_bytes_.size() < room ? store_bytes_.size() : room;
        e.payload.assign(store_bytes_.begin(),
                         store_bytes_.begin() + static_cast<long>(carried));
        if (carried < store_bytes_.size())
            e.errors = 1;
        std::size_t at = 0;
        for (const Stored &s : store_) {
            settle(s.id,
                   at + s.bytes <= carried ? Fate::delivered : Fate::truncated);
            at += s.bytes;
        }
        store_.clear();
        store_bytes_.clear();
        return e;
    }

    void store(std::size_t id, const Bytes &stored)
    {
        if (store_bytes_.size() + stored.size() > SOFTRKV_FRAME_STORE_SIZE) {
            settle(id, Fate::store_full);
            return;
        }
        store_.push_back({id, stored.size()});
        store_bytes_.insert(store_bytes_.end(), stored.begin(), stored.end());
    }

    void drop_store(Fate why)
    {
        for (const Stored &s : store_)
            settle(s.id, why);
        store_.clear();
        store_bytes_.clear();
    }

    void settle(std::size_t id, Fate f)
    {
        ASSERT_EQ(fates_[id], Fate::pending) << "frame " << id;
        if (f == Fate::delivered) {
            EXPECT_TRUE(last_delivered_ < 0 ||
                        id > static_cast<std::size_t>(last_delivered_))
                << "frame " << id << " out of order";
            last_delivered_ = static_cast<long>(id);
        }
        fates_[id] = f;
    }

    void refuse(const Bytes &chunk)
    {
        drop_store(Fate::reset);
        ++tally_.refused;
        Expect want;
        want.status = SOFTRKV_STATUS_NO_FRAME;
        call(chunk.data(), static_cast<std::int32_t>(chunk.size()), 1, &want);
    }

    void call(const std::uint8_t *chunk, std::int32_t len, int errors,
              const Expect *want = nullptr)
    {
        const std::uint8_t flag = ddp_flag_;
        std::int32_t used = used_;
        std::int32_t pcm_size = kPoisonSize, raw_size = kPoisonSize;
        pcm_out_info info{1, 1, 1, 1};
        pcm_[0] = pcm_[SOFTRKV_PCM_PERIOD_SIZE - 1] = kPoison;
        raw_[0] = raw_[SOFTRKV_MAX_RAW_SIZE - 1] = kPoison;
        const int errors_before = g_error_lines;

        const std::int32_t status =
            ddp_decoder_process(chunk, len, &used, flag, pcm_, &pcm_size, &info,
                                raw_, &raw_size, handle_.get());

        const bool taken = chunk && len > 0;
        ASSERT_EQ(status, taken ? want->status : SOFTRKV_STATUS_OK)
            << name_ << ", call " << calls_;
        ++calls_;
        EXPECT_EQ(used, used_ + (taken ? len : 0));
        used_ = used;
        EXPECT_EQ(info.format, flag ? SOFTRKV_FORMAT_EAC3 : SOFTRKV_FORMAT_AC3);
        EXPECT_EQ(g_error_lines - errors_before, errors) << name_;
        EXPECT_EQ(handle_->pFrameSet->pb_len,
                  static_cast<std::int32_t>(store_bytes_.size()))
            << name_ << ", call " << calls_;

        if (status != SOFTRKV_STATUS_OK || !taken) {
            EXPECT_EQ(pcm_size, kPoisonSize);
            EXPECT_EQ(raw_size, kPoisonSize);
            EXPECT_EQ(info.sample_rate, 1u);
            EXPECT_EQ(pcm_[0], kPoison);
            EXPECT_EQ(raw_[0], kPoison);
            return;
        }
        EXPECT_EQ(pcm_size, SOFTRKV_PCM_PERIOD_SIZE);
        EXPECT_TRUE(softrkv::fuzz::all_zero(pcm_, SOFTRKV_PCM_PERIOD_SIZE));
        EXPECT_EQ(info.sample_rate, want->rate);
        EXPECT_EQ(info.channels, 2u);
        EXPECT_EQ(info.bytes_per_sample, SOFTRKV_PERIOD_SAMPLES);

        switch (want->raw) {
        case Expect::Raw::none:
            ++tally_.silent_periods;
            EXPECT_EQ(raw_size, kPoisonSize);
            EXPECT_EQ(raw_[0], kPoison);
            break;
        case Expect::Raw::zeros: {
            ++tally_.zero_periods;
            ASSERT_EQ(raw_size, SOFTRKV_AC3_BURST_PERIOD);
            const Period p = check_raw_period(raw_, raw_size, mode_);
            EXPECT_FALSE(p.burst);
            break;
        }
        case Expect::Raw::burst: {
            ++tally_.bursts;
            ASSERT_EQ(raw_size, want->data_type == SOFTRKV_IEC61937_TYPE_AC3
                                    ? SOFTRKV_AC3_BURST_PERIOD
                                    : SOFTRKV_EAC3_BURST_PERIOD);
            const Period p = check_raw_period(raw_, raw_size, mode_);
            ASSERT_TRUE(p.burst);
            EXPECT_EQ(p.data_type, want->data_type);
            EXPECT_EQ(p.bsmod, want->bsmod);
            ASSERT_EQ(p.payload, want->payload.size()) << name_;
            EXPECT_EQ(std::memcmp(raw_ + 8, want->payload.data(), p.payload), 0)
                << name_ << ", call " << calls_;
            break;
        }
        }
    }

    std::string name_;
    std::int32_t mode_;
    std::uint8_t ddp_flag_;
    Rng rng_;
    OwnedHandle handle_;
    std::uint8_t *pcm_ = nullptr;
    std::uint8_t *raw_ = nullptr;
    std::int32_t used_ = 0;
    std::size_t calls_ = 0;
    std::size_t frame_size_ = 0;

    // Stream layout as the builder laid it.
    bool started_ = false;   // an independent (or AC-3) frame was fed
    bool any_frame_ = false; // a frame went through the sequencer
    int period_blocks_ = 0;  // blocks of the last complete period
    int last_strmtyp_ = SOFTRKV_STRMTYP_NONE;

    // The model of the frame store and the ledger.
    std::vector<Stored> store_;
    Bytes store_bytes_;
    std::vector<Fate> fates_;
    std::size_t next_id_ = 0;
    long last_delivered_ = -1;
    Tally tally_;
};

// Sprinkles refused and empty chunks over a segment.
void disturb(Segment &s, Rng &rng, std::uint32_t every)
{
    if (!rng.one_in(every))
        return;
    switch (rng.next() % 4) {
    case 0:
        s.junk();
        break;
    case 1:
        s.oversized();
        break;
    case 2:
        s.unsupported_bsid();
        break;
    default:
        s.nothing();
        break;
    }
}

struct SegmentCase {
    const char *name;
    std::int32_t mode;
    std::uint8_t ddp_flag;
    void (*build)(Segment &, Rng &);
    FateSet allowed; // fates other than delivered
    bool delivers;   // some frames must leave in bursts
};

constexpr Part one_block{0, 0, 0, 0};
constexpr Part two_blocks{0, 0, 1, 0};
constexpr Part three_blocks{0, 0, 2, 0};
constexpr Part six_blocks{0, 0, 3, 0};
constexpr Part dependent{1, 0, 3, 0};
constexpr Part substream1{0, 1, 3, 0};
constexpr Part reduced_rate{0, 0, 0, 3}; // 24 kHz, six blocks

void eac3_one_block_periods(Segment &s, Rng &rng, int periods)
{
    for (int i = 0; i < periods; ++i) {
        s.eac3_period(
            {one_block, one_block, one_block, one_block, one_block, one_block});
        disturb(s, rng, 300);
    }
}

void ac3_frames(Segment &s, Rng &rng, int frames, int fscod)
{
    for (int i = 0; i < frames; ++i) {
        s.ac3(fscod, i % 8, i % 500 == 499 ? 2 : 1);
        disturb(s, rng, 400);
    }
}

void six_block_periods(Segment &s, Rng &rng, int periods)
{
    for (int i = 0; i < periods; ++i) {
        s.eac3_period({six_blocks});
        disturb(s, rng, 500);
    }
}

const SegmentCase kSegments[] = {
    {"E-AC-3 one-block frames, mode 2", 2, 1,
     [](Segment &s, Rng &rng) { eac3_one_block_periods(s, rng, 37500); },
     bit(Fate::reset) | bit(Fate::unfinished), true},
    {"AC-3 at 44.1 kHz, mode 1", 1, 0,
     [](Segment &s, Rng &rng) { ac3_frames(s, rng, 34454, 1); },
     bit(Fate::reset) | bit(Fate::unfinished), true},
    {"E-AC-3 six-block frames with dependent frames, mode 2", 2, 1,
     [](Segment &s, Rng &rng) {
         s.leading_dependent();
         for (int i = 0; i < 37500; ++i) {
             if (i % 10 == 9)
                 s.eac3_period({six_blocks, dependent, substream1, dependent});
             else
                 s.eac3_period({six_blocks, dependent});
             disturb(s, rng, 500);
         }
     },
     bit(Fate::not_stored) | bit(Fate::reset) | bit(Fate::unfinished), true},
    {"AC-3 core with E-AC-3 dependent frames, mode 2", 2, 1,
     [](Segment &s, Rng &) {
         for (int i = 0; i < 3000; ++i) {
             s.ac3(0, 3);
             s.eac3_period({dependent});
         }
     },
     bit(Fate::unfinished), true},
    {"E-AC-3 mixed block counts with overruns, mode 2", 2, 1,
     [](Segment &s, Rng &rng) {
         for (int i = 0; i < 3000; ++i) {
             switch (i % 7) {
             case 0:
                 s.eac3_period({two_blocks, two_blocks, two_blocks});
                 break;
             case 1:
                 s.eac3_period({three_blocks, dependent, three_blocks});
                 break;
             case 2:
                 s.eac3_period({one_block, two_blocks, three_blocks});
                 break;
             case 3:
                 s.eac3_period({two_blocks, six_blocks}); // overrun
                 break;
             case 4:
                 s.eac3_period({reduced_rate});
                 break;
             case 5:
                 s.eac3_period({three_blocks, one_block, one_block, one_block});
                 break;
             default:
                 s.eac3_period({six_blocks});
                 break;
             }
             disturb(s, rng, 200);
         }
     },
     bit(Fate::overrun) | bit(Fate::reset) | bit(Fate::unfinished), true},
    {"E-AC-3, mode 0: PCM only", 0, 1,
     [](Segment &s, Rng &rng) { six_block_periods(s, rng, 3000); },
     bit(Fate::store_full) | bit(Fate::reset) | bit(Fate::unfinished), false},
    {"E-AC-3, mode 0, frames that fill the store exactly", 0, 1,
     [](Segment &s, Rng &) {
         s.fixed_frame_size(SOFTRKV_FRAME_STORE_SIZE / 512);
         for (int i = 0; i < 600; ++i)
             s.eac3_period({six_blocks});
     },
     bit(Fate::store_full) | bit(Fate::unfinished), false},
    {"E-AC-3 then AC-3, mode 1", 1, 1,
     [](Segment &s, Rng &rng) {
         eac3_one_block_periods(s, rng, 600);
         ac3_frames(s, rng, 2000, 0);
     },
     bit(Fate::store_full) | bit(Fate::truncated) | bit(Fate::reset) |
         bit(Fate::unfinished),
     true},
    {"E-AC-3 then AC-3, mode 3", 3, 0,
     [](Segment &s, Rng &) {
         for (int i = 0; i < 1000; ++i)
             s.eac3_period({six_blocks, dependent});
         for (int i = 0; i < 1000; ++i)
             s.ac3(2, 1);
     },
     bit(Fate::store_full) | bit(Fate::truncated) | bit(Fate::unfinished),
     true},
    {"AC-3 then E-AC-3, mode 2", 2, 0,
     [](Segment &s, Rng &rng) {
         ac3_frames(s, rng, 1000, 0);
         eac3_one_block_periods(s, rng, 1000);
         ac3_frames(s, rng, 1000, 0);
     },
     bit(Fate::reset) | bit(Fate::unfinished), true},
    {"AC-3 then E-AC-3, mode -1", -1, 1,
     [](Segment &s, Rng &rng) {
         ac3_frames(s, rng, 1000, 2);
         six_block_periods(s, rng, 1000);
     },
     bit(Fate::store_full) | bit(Fate::reset) | bit(Fate::unfinished), true},
};

TEST(Soak, HourOfMixedStreamsConservesEveryFrame)
{
    double seconds = 0;
    std::uint32_t seed = 1;
    for (const SegmentCase &c : kSegments) {
        SCOPED_TRACE(c.name);
        Rng rng(seed * 7919);
        Tally t;
        {
            Segment s(c.name, c.mode, c.ddp_flag, seed++);
            c.build(s, rng);
            if (::testing::Test::HasFatalFailure())
                return;
            t = s.finish();
        }
        seconds += t.seconds;

        std::string fates;
        for (int f = 1; f < static_cast<int>(Fate::count); ++f) {
            if (t.fates[f] == 0)
                continue;
            fates += std::string(" ") + fate_name(static_cast<Fate>(f)) + " " +
                     std::to_string(t.fates[f]);
            EXPECT_TRUE(f == static_cast<int>(Fate::delivered) ||
                        (c.allowed & (1u << f)) != 0)
                << fate_name(static_cast<Fate>(f));
        }
        if (c.delivers)
            EXPECT_GT(t.fates[static_cast<int>(Fate::delivered)], 0u);
        else
            EXPECT_EQ(t.bursts, 0u);
        std::printf("%-56s %7.1f s audio, %6zu frames, %5zu refused, %6zu "
                    "bursts, %5zu zero, %5zu silent;%s\n",
                    c.name, t.seconds, t.frames, t.refused, t.bursts,
                    t.zero_periods, t.silent_periods, fates.c_str());
    }
    EXPECT_GE(seconds, 3600.0);
    std::printf("total audio %.1f s\n", seconds);
}

} // namespace
