/*
 * Reads a stream of IEC 61937 bursts, from a WAV file, a bare stream or a capture, and reports its
 * bursts, frames and faults to a Sink while it adds up a Summary. run() reads the container first
 * and then loops: find_preamble() searches for the next burst and hands the bytes passed over to
 * account(), finish_pending() closes the burst before, and start_burst() reads the new one and
 * returns where the search goes on. A burst is reported one step late, because its period is known
 * only when the next burst or the end is found. read_payload() brings a payload into bitstream
 * order and read_frames() walks its frames. Byte order, parity, type, rate and the link's clock
 * carry over from burst to burst, so bursts must be taken in stream order.
 */
#include "reader.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "byte_order.h"
#include "iec61937.h"
#include "period_rule.h"

namespace softrkv::reader
{
namespace
{

// Larger than any real offset, so comparisons need no special case: as `data_end_` the data runs
// to the end of the input, as `period_end` no byte lies beyond the period.
constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();
// Bytes looked at per step of the sync search.
constexpr std::size_t kScanBytes = 64 * 1024;
// A 32-bit size that states nothing: the real one is in the ds64 chunk, or the data runs to the
// end of the input.
constexpr std::uint32_t kOpenSize = 0xFFFFFFFFu;
constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatAc3OverIec60958 = 0x0092;
// With this tag the real format is the first two bytes of the sub-format, 24 bytes into the fmt
// body, which is why read_container() wants a body of 40 bytes before it reads it.
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

struct TypeInfo {
    int type;
    const char *name;
};

// IEC 61937 data types this reader names; only AC-3 and E-AC-3 are read
// into, the others are listed and skipped.
constexpr TypeInfo type_info[] = {
    {IEC61937_TYPE_NULL, "null"},
    {IEC61937_TYPE_AC3, "AC-3"},
    {IEC61937_TYPE_PAUSE, "pause"},
    {4, "MPEG-1 layer 1"},
    {5, "MPEG-1 layer 2/3"},
    {6, "MPEG-2 with extension"},
    {7, "MPEG-2 AAC"},
    {8, "MPEG-2 layer 1 low sampling rate"},
    {9, "MPEG-2 layer 2 low sampling rate"},
    {10, "MPEG-2 layer 3 low sampling rate"},
    {IEC61937_TYPE_EAC3, "E-AC-3"},
};

// Null for a type not in the table; data_type_name() turns that into an empty name.
const TypeInfo *find_type(int type)
{
    for (const TypeInfo &t : type_info)
        if (t.type == type)
            return &t;
    return nullptr;
}

// The kind of an AC-3 or E-AC-3 burst; null for any other type.
const iec61937_kind *kind_of(int type)
{
    // The sign is tested before the cast, which would turn a negative type into a large unsigned
    // one.
    return type < 0 ? nullptr : iec61937_kind_of(static_cast<unsigned>(type));
}

// The `n` bytes at p in little-endian word order, where `order` has them.
template <std::size_t n>
std::array<std::uint8_t, n> as_little_endian(const std::uint8_t *p,
                                             WordOrder order)
{
    // `n` must be even and `p` must have `n` readable bytes: for big-endian input k ^ 1 swaps
    // within each pair, so bytes 0, 1, 2, 3 are taken from 1, 0, 3, 2.
    std::array<std::uint8_t, n> le;
    for (std::size_t k = 0; k < n; ++k)
        le[k] = p[order == WordOrder::little_endian ? k : k ^ 1u];
    return le;
}

// Tests the bytes at `p` for Pa/Pb in either word order: 72 F8 1F 4E is little-endian, F8 72 4E 1F
// big-endian. `order` is set only when this returns true.
bool is_preamble(const std::uint8_t *p, WordOrder &order)
{
    for (const WordOrder o :
         {WordOrder::little_endian, WordOrder::big_endian}) {
        if (iec61937_is_sync(
                as_little_endian<IEC61937_PC_OFFSET>(p, o).data())) {
            order = o;
            return true;
        }
    }
    return false;
}

const char *order_name(WordOrder order)
{
    return order == WordOrder::little_endian ? "little-endian" : "big-endian";
}

// A short message; the compiler checks the arguments against the format.
__attribute__((format(printf, 1, 2))) std::string format(const char *fmt, ...)
{
    // vsnprintf cuts a longer message at 255 characters and still ends it with a zero.
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// For %llu: std::uint64_t is unsigned long on some platforms, which the format check would reject.
unsigned long long ull(std::uint64_t v)
{
    return static_cast<unsigned long long>(v);
}

// "300", "20.833": milliseconds to the microsecond, no trailing zeros.
std::string milliseconds(double ms)
{
    // Three decimals are printed in any case, so stripping zeros stops at the point at the latest:
    // "300.000" becomes "300." and then "300", its own zeros kept.
    std::string s = format("%.3f", ms);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// A burst read, waiting for the next one to give its period.
struct Pending {
    // Filled in by start_burst(); finish_pending() adds the period, sorts the anomalies and hands
    // it to the sink.
    BurstReport burst;
    std::uint64_t stuffing_from = 0; // where the stuffing begins
    // Offset just past the burst's period: non-zero bytes before it are bad stuffing, from it on
    // they lie in a gap. Null and pause bursts leave it at kNoEnd, so for them everything up to
    // the next burst counts as stuffing.
    std::uint64_t period_end = kNoEnd;
    // Set only where the payload's end is known; without it account() could not tell payload from
    // stuffing.
    bool check_stuffing = false;
    // The input ended inside the payload; finish_pending() then leaves out the stuffing and period
    // checks, which would only repeat that fault.
    bool cut = false;
    bool lead_in = false; // a pause burst before the first AC-3 / E-AC-3
    std::uint64_t stuffing_nonzero = 0;
    // Holds an offset only while `stuffing_nonzero` is above 0.
    std::uint64_t first_nonzero = 0;
    std::uint64_t gap_nonzero = 0;
};

// State of one pass over one input. Nothing is reset at the end of run(), so every pass needs a
// new Reader.
class Reader
{
  public:
    Reader(Input &input, const ReadOptions &options, Sink &sink)
        : window_(input), sink_(sink), options_(options)
    {
        // A requested order does not narrow the search. It is entered as if a burst before had
        // used it, so a first burst in the other order is still read and gets a byte_order
        // anomaly.
        const OrderChoice order = options.order;
        if (order == OrderChoice::little_endian)
            last_order_ = WordOrder::little_endian;
        else if (order == OrderChoice::big_endian)
            last_order_ = WordOrder::big_endian;
        // Only chooses the wording of that anomaly for burst number 1.
        forced_ = order != OrderChoice::automatic;
    }

    Summary run();

  private:
    void read_container();
    std::span<const std::uint8_t> data(std::uint64_t pos, std::size_t n);
    bool find_preamble(std::uint64_t &pos, WordOrder &order);
    void account(std::uint64_t from, std::span<const std::uint8_t> bytes);
    // Returns the offset at which the search for the next preamble goes on.
    std::uint64_t start_burst(std::uint64_t at, WordOrder order);
    void read_payload(Pending &p, std::span<const std::uint8_t> raw,
                      std::uint64_t used, std::uint64_t file_offset);
    void read_frames(BurstReport &b, std::span<const std::uint8_t> payload,
                     std::uint64_t file_offset, bool payload_cut,
                     bool extent_known);
    // `end` is the offset of the next burst or, with `last`, the end of the data.
    void finish_pending(std::uint64_t end, bool last);
    void record(Anomaly &a);
    void loose(AnomalyKind kind, std::uint64_t offset, std::string text);
    std::optional<double> time_at(std::uint64_t offset) const;
    void start_link(std::uint64_t at, std::uint32_t link_rate);
    void stream_change(BurstReport &b, const FrameHeader &h);
    void check_link_rate(BurstReport &b, std::uint32_t need);
    void take_losses(std::uint64_t before);

    Window window_;
    Sink &sink_;
    ReadOptions options_;
    Summary summary_;
    ContainerInfo container_;
    std::uint64_t fmt_at_ = 12; // where the fmt chunk lies
    // The data is the range from `data_begin_` up to, not including, `data_end_`; data() keeps
    // every read of bursts within it.
    std::uint64_t data_begin_ = 0;
    std::uint64_t data_end_ = kNoEnd;
    // The burst last started. It must go through finish_pending() before the next one takes its
    // place.
    std::optional<Pending> pending_;
    std::optional<WordOrder> last_order_;
    bool forced_ = false;
    // Parity of the last burst's offset, counted from `data_begin_`; 0 at first, as aligned data
    // starts on a whole word.
    int last_parity_ = 0;
    // Sampling rate of the last frame that counted towards a period; 0 before the first.
    int last_rate_ = 0;
    int last_link_type_ = 0; // AC-3 or E-AC-3, of the last burst read into
    std::uint64_t read_bursts_ = 0; // of types read into
    int last_read_type_ = 0;
    std::uint64_t unread_before_ = 0; // unread bursts before any read one
    std::uint64_t first_unread_ = 0;
    bool audio_started_ = false; // an AC-3 / E-AC-3 burst came
    // The link's clock: from `time_from_` on, `bytes_per_second_` (0: not
    // known yet), `time_base_` seconds in at `time_from_`. Only a bare
    // stream's link changes rate, with its streams.
    std::uint64_t time_from_ = 0;
    double time_base_ = 0;
    double bytes_per_second_ = 0;
    // Reused from burst to burst. The spans given to read_frames() and to the sink's frame() point
    // into it, so it must not change while they are in use and the next payload overwrites them.
    std::vector<std::uint8_t> payload_;
};

// Bytes per second as the fmt chunk states them: 48000 Hz with 2 channels of 16 bits gives 192000.
// The product is a double from its first factor on, so odd header values cannot overflow an
// integer.
double bytes_per_second_of(const ContainerInfo &c)
{
    return static_cast<double>(c.sample_rate) * c.channels * c.bits / 8.0;
}

std::optional<double> Reader::time_at(std::uint64_t offset) const
{
    // Without a clock there is no time, which is not the same as time 0.
    if (bytes_per_second_ <= 0)
        return std::nullopt;
    // Both offsets become doubles before the subtraction, since `offset` may lie before
    // `time_from_` and an unsigned difference would wrap. With data from byte 80 at 192000 bytes
    // per second, offset 192080 is 1 s, while a fault in the header at offset 12 comes out
    // negative and is raised to 0.
    const double t = time_base_ + (static_cast<double>(offset) -
                                   static_cast<double>(time_from_)) /
                                      bytes_per_second_;
    return std::max(t, 0.0);
}

// The bursts from `at` on need `link_rate`; a bare stream's clock follows
// them, a WAV's or a capture's runs at its own rate.
void Reader::start_link(std::uint64_t at, std::uint32_t link_rate)
{
    if (options_.capture_rate != 0 ||
        container_.kind != ContainerInfo::Kind::bare)
        return;
    // The time reached at the old rate becomes the new base, so time runs on without a jump; this
    // must come before the rate is replaced. A change at byte 384000 of a 192000 bytes per second
    // link sets the base to 2 s. The first rate found is applied back to the start of the data
    // instead, so that the lead-in has a time too.
    if (bytes_per_second_ > 0)
        time_base_ = *time_at(at);
    else
        at = data_begin_;
    time_from_ = at;
    bytes_per_second_ = link_bytes_per_second(link_rate);
}

void Reader::take_losses(std::uint64_t before)
{
    // take_loss() gives one loss per call through `at`, so the loop runs until it has no more to
    // tell. Losses are reported loose because they belong to no burst.
    std::uint64_t at = 0;
    while (window_.input().take_loss(before, at)) {
        ++summary_.overruns;
        loose(AnomalyKind::overrun, at,
              "capture overrun: frames were lost here");
    }
}

void Reader::record(Anomaly &a)
{
    // The time is set here and not where the fault was found: the first burst's frames may have
    // started the clock in between. It is written into the caller's anomaly, so record() has to
    // run before the sink is given it.
    a.time_seconds = time_at(a.offset);
    ++summary_.anomalies;
    ++summary_.anomalies_by_kind[a.kind];
    // The list is capped, the counts above are not.
    if (summary_.listed.size() < kListedAnomalies)
        summary_.listed.push_back(a);
}

// For a fault outside any burst's own list. It reaches the sink at once, so it can arrive ahead of
// a pending burst with a smaller offset.
void Reader::loose(AnomalyKind kind, std::uint64_t offset, std::string text)
{
    Anomaly a{offset, kind, std::move(text)};
    record(a);
    sink_.anomaly(a);
}

std::span<const std::uint8_t> Reader::data(std::uint64_t pos, std::size_t n)
{
    // Also keeps the subtraction below from wrapping. A span shorter than `n` tells the callers
    // that the data has ended.
    if (pos >= data_end_)
        return {};
    return window_.get(pos, static_cast<std::size_t>(
                                std::min<std::uint64_t>(n, data_end_ - pos)));
}

void Reader::read_container()
{
    // RIFF, the size and WAVE take 12 bytes; a shorter input is treated as a bare stream.
    const auto head = window_.get(0, 12);
    // A capture is the link itself, never a file.
    const bool wav = options_.capture_rate == 0 && head.size() == 12 &&
                     std::memcmp(head.data() + 8, "WAVE", 4) == 0 &&
                     (std::memcmp(head.data(), "RIFF", 4) == 0 ||
                      std::memcmp(head.data(), "RF64", 4) == 0 ||
                      std::memcmp(head.data(), "BW64", 4) == 0);
    // A capture's rate is known before any burst, so its clock runs from the start and
    // start_link() leaves it alone.
    if (options_.capture_rate != 0)
        bytes_per_second_ = link_bytes_per_second(options_.capture_rate);
    if (!wav) {
        container_.kind = ContainerInfo::Kind::bare;
        sink_.container(container_);
        return;
    }
    container_.kind =
        head[1] == 'I' ? ContainerInfo::Kind::riff : ContainerInfo::Kind::rf64;
    // A RIFF size of 0xFFFFFFFF is a writer that could not go back to fill
    // it in: the data then runs to the end.
    const bool open_riff = container_.kind == ContainerInfo::Kind::riff &&
                           le_get32(head.data() + 4) == kOpenSize;
    std::optional<std::uint64_t> ds64_data;
    bool have_fmt = false;
    std::uint64_t pos = 12;
    for (;;) {
        const auto ch = window_.get(pos, 8);
        if (ch.size() < 8) {
            // A chunk size may have sent `pos` past the end of the input.
            const std::uint64_t end =
                std::min(pos + ch.size(), window_.bytes_read());
            // An empty data range lets run() go on as usual: the search ends at once and the
            // summary is still delivered.
            loose(AnomalyKind::container, end, "WAV file without a data chunk");
            data_begin_ = data_end_ = end;
            sink_.container(container_);
            return;
        }
        // One byte more than the chunk name, so that it ends with a zero for strcmp() and the
        // message.
        char id[5] = {};
        std::memcpy(id, ch.data(), 4);
        const std::uint32_t size = le_get32(ch.data() + 4);
        if (std::strcmp(id, "data") == 0) {
            container_.data_offset = pos + 8;
            // The 64-bit size counts only where the 32-bit field is FFFFFFFF. Without ds64, or in
            // a RIFF whose own size was left open, no size is kept and the data runs to the end of
            // the input; any other value is taken as stated.
            if (size == kOpenSize && ds64_data)
                container_.data_size = *ds64_data;
            else if (size == kOpenSize || open_riff)
                container_.data_size.reset();
            else
                container_.data_size = size;
            if (container_.kind == ContainerInfo::Kind::rf64 && !ds64_data)
                loose(AnomalyKind::container, 12,
                      "RF64 file without a ds64 chunk");
            break;
        }
        // No field read here lies beyond the first 40 bytes, so a huge or damaged chunk size never
        // makes the window hold the whole chunk.
        const std::size_t want = std::min<std::uint32_t>(size, 40);
        const auto body = window_.get(pos + 8, want);
        if (body.size() < want) {
            loose(AnomalyKind::container, pos,
                  format("WAV chunk '%s' cut short", id));
            data_begin_ = data_end_ = pos + 8 + body.size();
            sink_.container(container_);
            return;
        }
        if (std::strcmp(id, "ds64") == 0 && want >= 16) {
            // The data size follows the 8-byte RIFF size in ds64.
            ds64_data = le_get64(body.data() + 8);
        } else if (std::strcmp(id, "fmt ") == 0 && want >= 16) {
            have_fmt = true;
            fmt_at_ = pos;
            container_.format_tag = le_get16(body.data());
            container_.channels = le_get16(body.data() + 2);
            container_.sample_rate = le_get32(body.data() + 4);
            container_.bits = le_get16(body.data() + 14);
            if (container_.format_tag == kFormatExtensible && want >= 40)
                container_.sub_format = le_get16(body.data() + 24);
        }
        // Chunks start at even offsets, so an odd one has a pad byte its size leaves out: a size
        // of 5 moves on by 8 + 5 + 1 = 14. The widening cast keeps a size near 4 GiB from wrapping
        // and sending the walk backwards.
        pos += 8 + static_cast<std::uint64_t>(size) + (size & 1);
    }
    if (!have_fmt) {
        // A missing or unsuitable fmt chunk is reported but does not stop the reading; the bursts
        // are still searched for.
        loose(AnomalyKind::container, 12, "WAV file without a fmt chunk");
    } else {
        const std::uint16_t tag = container_.format_tag == kFormatExtensible
                                      ? container_.sub_format
                                      : container_.format_tag;
        if (tag != kFormatPcm && tag != kFormatAc3OverIec60958)
            loose(AnomalyKind::container, fmt_at_ + 8,
                  format("WAV format 0x%04x is not PCM", tag));
        // Offsets here are the chunk's start, its 8-byte header and the field's place in the body:
        // the tag at +8, the channels at +10, the rate at +12.
        if (container_.channels != 2 || container_.bits != 16)
            loose(AnomalyKind::container, fmt_at_ + 10,
                  format("WAV holds %d channels of %d bits: IEC 61937 over "
                         "IEC 60958 takes 2 channels of 16 bits",
                         container_.channels, container_.bits));
    }
    data_begin_ = container_.data_offset;
    time_from_ = data_begin_;
    if (options_.capture_rate == 0)
        bytes_per_second_ = bytes_per_second_of(container_);
    // Where offset plus size would not fit in 64 bits, `data_end_` stays at kNoEnd and the end of
    // the input limits the data.
    if (container_.data_size &&
        *container_.data_size <= kNoEnd - container_.data_offset)
        data_end_ = container_.data_offset + *container_.data_size;
    sink_.container(container_);
}

// Finds the next Pa/Pb at `pos` or later, in either word order and at any
// byte offset; the bytes passed over go to account(). False at the end.
bool Reader::find_preamble(std::uint64_t &pos, WordOrder &order)
{
    for (;;) {
        const auto s = data(pos, kScanBytes);
        // Fewer than four bytes cannot hold Pa and Pb. They are still accounted for and `pos`
        // moves past them, so that run() finds the true end of the data in it.
        if (s.size() < 4) {
            account(pos, s);
            pos += s.size();
            return false;
        }
        // Only starts with all four bytes in view are tested; the last three bytes are looked at
        // again in the next step, so a preamble across the seam is not missed. A step of 65536
        // bytes tests 65533 starts and moves on by as many.
        const std::size_t last = s.size() - 3;
        for (std::size_t i = 0; i < last; ++i) {
            // Neither word order begins a preamble with a zero byte, so long runs of zero stuffing
            // are passed without a call.
            if (s[i] != 0 && is_preamble(&s[i], order)) {
                account(pos, s.first(i));
                pos += i;
                return true;
            }
        }
        account(pos, s.first(last));
        pos += last;
    }
}

// Bytes between bursts: stuffing of the pending burst up to the end of its
// period, a gap beyond it, or the lead-in before the first burst.
void Reader::account(std::uint64_t from, std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return;
    sink_.scanned(from, bytes);
    // Zeros behind a lead-in pause burst are left out, because finish_pending() adds that burst's
    // whole period to `lead_in_pause_bytes`.
    if (!audio_started_ && !(pending_ && pending_->lead_in))
        summary_.lead_in_zero_bytes += static_cast<std::uint64_t>(
            std::count(bytes.begin(), bytes.end(), std::uint8_t{0}));
    if (!pending_)
        return;
    Pending &p = *pending_;
    if (!p.check_stuffing)
        return;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0)
            continue;
        // For a burst at offset 1000 with a period of 6144 bytes the period ends at 7144: a
        // non-zero byte at 7143 is bad stuffing, one at 7144 is in the gap.
        if (from + i < p.period_end) {
            if (p.stuffing_nonzero++ == 0)
                p.first_nonzero = from + i;
        } else {
            ++p.gap_nonzero;
        }
    }
}

std::uint64_t Reader::start_burst(std::uint64_t at, WordOrder order)
{
    const auto head = data(at, IEC61937_PREAMBLE_BYTES);
    // No burst is made of a cut preamble: it is neither counted nor pending, and the returned
    // offset is the end of the data, so the next search stops there.
    if (head.size() < IEC61937_PREAMBLE_BYTES) {
        loose(AnomalyKind::cut, at,
              format("input ends inside a burst preamble (%zu of 8 bytes)",
                     head.size()));
        return at + head.size();
    }
    // This discards whatever was pending, so run() calls finish_pending() first.
    pending_.emplace();
    Pending &p = *pending_;
    BurstReport &b = p.burst;
    b.number = ++summary_.bursts;
    b.offset = at;
    b.order = order;
    const iec61937_preamble pre = iec61937_read_preamble(
        as_little_endian<IEC61937_PREAMBLE_BYTES>(head.data(), order).data());
    b.pc = pre.pc;
    b.pd = pre.pd;
    // The bits of Pc under the mask are or-ed into the type number, so kind_of() and the
    // comparisons below see them as well.
    b.data_type = static_cast<int>(iec61937_data_type(&pre) |
                                   (pre.pc & IEC61937_PC_TYPE_INFO_MASK));
    b.error_flag = iec61937_error_flag(&pre);
    b.bsmod = iec61937_bsmod(&pre);
    b.bitstream_number = iec61937_bitstream_number(&pre);
    auto add = [&](AnomalyKind kind, std::uint64_t offset, std::string text) {
        b.anomalies.push_back({offset, kind, std::move(text)});
    };
    // The sink hears of the preamble now; the burst itself follows from finish_pending(), once its
    // period is known.
    sink_.preamble(at, b.data_type);
    if (b.data_type == IEC61937_TYPE_PAUSE) {
        ++summary_.pause_bursts;
        if (!audio_started_) {
            ++summary_.lead_in_pause_bursts;
            p.lead_in = true;
        }
    }
    // The lead-in ends at the first AC-3 or E-AC-3 preamble, whether or not its payload turns out
    // to be readable.
    if (!audio_started_ &&
        iec61937_kind_of(static_cast<unsigned>(b.data_type)) != nullptr) {
        audio_started_ = true;
        summary_.lead_in_bytes = at - data_begin_;
    }

    // Measured from the start of the data and reported only when it changes, so one lost byte is
    // named once and not at every later burst. With bursts at 0, 6144, 12287 and 18431, only the
    // one at 12287 is reported.
    const int parity = static_cast<int>((at - data_begin_) & 1);
    if (parity != last_parity_)
        add(AnomalyKind::misaligned, at,
            parity ? "burst at an odd offset: a byte was lost or added "
                     "before it"
                   : "burst back at an even offset: a byte was lost or "
                     "added before it");
    last_parity_ = parity;
    // As with parity, only a change is reported; the new order becomes the one expected from here
    // on.
    if (last_order_ && *last_order_ != order)
        add(AnomalyKind::byte_order, at,
            format(forced_ && b.number == 1 ? "%s words where %s was asked for"
                                            : "%s words after %s bursts",
                   order_name(order), order_name(*last_order_)));
    last_order_ = order;
    ++(order == WordOrder::little_endian ? summary_.bursts_le
                                         : summary_.bursts_be);
    if (b.error_flag)
        add(AnomalyKind::error_flag, at + IEC61937_PC_OFFSET,
            "Pc error flag set: the payload may hold errors");

    // Types whose payload length can be worked out from Pd; the others get no length, stuffing or
    // period check.
    const bool read_into = kind_of(b.data_type) ||
                           b.data_type == IEC61937_TYPE_NULL ||
                           b.data_type == IEC61937_TYPE_PAUSE;
    if (read_into) {
        ++read_bursts_;
        last_read_type_ = b.data_type;
    }
    if (const iec61937_kind *kind = kind_of(b.data_type)) {
        const std::size_t period = kind->period_bytes;
        const std::size_t room = iec61937_payload_room(kind);
        const unsigned units = kind->pd_units_per_byte;
        // Rounds up, so that a last partial byte is still part of the payload: at 8 units per
        // byte, Pd 14336 gives 1792 bytes and 14337 gives 1793.
        const std::uint64_t bytes = (b.pd + units - 1u) / units;
        if (b.pd % units != 0)
            add(AnomalyKind::pd_units, at + IEC61937_PD_OFFSET,
                format("Pd %u bits is not a whole number of bytes", b.pd));
        b.payload_bytes = bytes;
        p.period_end = at + period;
        p.check_stuffing = true;
        std::uint64_t used = bytes;
        if (bytes > room) {
            add(AnomalyKind::pd_room, at + IEC61937_PD_OFFSET,
                format("Pd %u stands for %llu bytes, beyond the payload room "
                       "of %zu",
                       b.pd, ull(bytes), room));
            used = room;
            // Where the payload ends is unknown: search right behind the
            // preamble and leave the stuffing unchecked.
            p.check_stuffing = false;
        }
        // Stored data consists of 16-bit words, so an odd payload is followed by a pad byte in its
        // last word: 1001 bytes take up 1002.
        const std::uint64_t padded = used + (used & 1);
        const auto raw = data(at, IEC61937_PREAMBLE_BYTES + padded);
        // The subspan is in range because the check at the top found all of the preamble bytes
        // present; the payload behind them may be short or empty.
        read_payload(p, raw.subspan(IEC61937_PREAMBLE_BYTES), used,
                     at + IEC61937_PREAMBLE_BYTES);
        p.stuffing_from = at + IEC61937_PREAMBLE_BYTES + padded;
        if (p.cut)
            return at + raw.size(); // the end of the input
        return p.check_stuffing ? p.stuffing_from
                                : at + IEC61937_PREAMBLE_BYTES;
    }
    if (b.data_type == IEC61937_TYPE_NULL ||
        b.data_type == IEC61937_TYPE_PAUSE) {
        // Pd in bits; nothing but zeros may follow the payload.
        const std::uint64_t bytes =
            (b.pd + IEC61937_PD_BITS_PER_BYTE - 1u) / IEC61937_PD_BITS_PER_BYTE;
        b.payload_bytes = bytes;
        // `period_end` is left alone, as these types have no period checked here.
        p.check_stuffing = true;
        p.stuffing_from = at + IEC61937_PREAMBLE_BYTES + bytes;
        const auto raw = data(at, IEC61937_PREAMBLE_BYTES + bytes);
        // The message and the returned offset both use what was really there, so the next search
        // starts at the end of the data and finds nothing more.
        if (raw.size() < IEC61937_PREAMBLE_BYTES + bytes) {
            p.cut = true;
            b.anomalies.push_back(
                {at + raw.size(), AnomalyKind::cut,
                 format("input ends %zu bytes into the %llu-byte payload",
                        raw.size() - IEC61937_PREAMBLE_BYTES, ull(bytes))});
            return at + raw.size();
        }
        return p.stuffing_from;
    }
    // A type this reader does not read into: its payload length unit is not
    // known, so the search goes on right behind the preamble. Amid bursts
    // it reads, it is a fault (a flipped Pc bit loses a frame); before the
    // first of them it is counted and named at the end.
    ++summary_.unread_bursts;
    // The burst stays pending with `check_stuffing` off, so it is still reported, with its
    // distance to the next burst as its period.
    const std::string name = data_type_name(b.data_type);
    if (read_bursts_ > 0)
        add(AnomalyKind::data_type, at + IEC61937_PC_OFFSET,
            format("data type %d (%s) among %s bursts: not read, its "
                   "payload and period unchecked",
                   b.data_type, name.empty() ? "reserved" : name.c_str(),
                   data_type_name(last_read_type_).c_str()));
    else if (unread_before_++ == 0)
        first_unread_ = at;
    return at + IEC61937_PREAMBLE_BYTES;
}

// `raw` holds the payload as stored (possibly cut by the end of the input),
// `used` the bytes Pd stands for within the room.
void Reader::read_payload(Pending &p, std::span<const std::uint8_t> raw,
                          std::uint64_t used, std::uint64_t file_offset)
{
    BurstReport &b = p.burst;
    // Payload bytes present, without the pad byte.
    const std::size_t have =
        static_cast<std::size_t>(std::min<std::uint64_t>(raw.size(), used));
    // Measured with the pad byte, so a payload that lacks nothing but its pad also counts as cut.
    const bool cut = raw.size() < used + (used & 1);
    if (cut) {
        p.cut = true;
        b.anomalies.push_back(
            {file_offset + raw.size(), AnomalyKind::cut,
             format("input ends %zu bytes into the %llu-byte payload",
                    raw.size(), ull(used))});
    }
    // The payload with its pad byte, in bitstream order: a little-endian
    // word holds its two bytes swapped, so a lone last byte of a cut
    // little-endian payload cannot be placed and is left out.
    std::size_t take = std::min(raw.size(), have + (have & 1));
    // Payload bytes that can be put in order. If 7 bytes of a 100-byte little-endian payload are
    // there, `have` is 7, `take` drops to 6 and so does this.
    std::size_t have_here = have;
    if (b.order == WordOrder::little_endian && take % 2 != 0) {
        --take;
        have_here = std::min(have_here, take);
    }
    payload_.assign(raw.begin(), raw.begin() + static_cast<long>(take));
    auto swap_words = [&] {
        for (std::size_t i = 0; i + 1 < payload_.size(); i += 2)
            std::swap(payload_[i], payload_[i + 1]);
    };
    if (b.order == WordOrder::little_endian)
        swap_words();
    // The pad byte of an odd payload is stuffing too; the stuffing scan
    // begins after the last whole word.
    if (payload_.size() > have && payload_[have] != 0)
        b.anomalies.push_back(
            {file_offset +
                 (b.order == WordOrder::little_endian ? have - 1 : have),
             AnomalyKind::stuffing, "non-zero pad byte after an odd payload"});
    // The pad byte was needed for swapping the last word and for the check above; from here on the
    // buffer holds payload alone.
    payload_.resize(have_here);
    const std::size_t n = have_here;

    // A cut that left no payload bytes has been reported already; only a Pd that stands for no
    // bytes is named here.
    if (n == 0) {
        if (!cut)
            b.anomalies.push_back(
                {file_offset, AnomalyKind::no_sync, "empty payload"});
        return;
    }
    // The sync word is two bytes, so a single byte is not handed to the check.
    const frame_header_order sync =
        n >= 2 ? frame_header_sync_order(payload_.data())
               : FRAME_HEADER_ORDER_NONE;
    // The payload is turned round and read all the same, so one fault of word order does not hide
    // those in the frames.
    if (sync == FRAME_HEADER_ORDER_SWAPPED) {
        b.anomalies.push_back(
            {file_offset, AnomalyKind::payload_order,
             format("%s preamble over a payload in the other word order",
                    order_name(b.order))});
        swap_words(); // a lone last byte of an odd payload stays
    } else if (sync != FRAME_HEADER_ORDER_BITSTREAM) {
        b.anomalies.push_back(
            {file_offset, AnomalyKind::no_sync,
             "payload does not start with an AC-3 / E-AC-3 sync word"});
        return;
    }
    // `check_stuffing` is passed as the sign that Pd gave a usable end; without it the span may
    // run past the frames into stuffing.
    read_frames(b, payload_, file_offset, cut, p.check_stuffing);
}

void Reader::read_frames(BurstReport &b, std::span<const std::uint8_t> payload,
                         std::uint64_t file_offset, bool payload_cut,
                         bool extent_known)
{
    auto add = [&](AnomalyKind kind, std::uint64_t offset, std::string text) {
        b.anomalies.push_back({offset, kind, std::move(text)});
    };
    const bool ac3_burst = b.data_type == IEC61937_TYPE_AC3;
    int primary_blocks = 0;
    bool seen_primary = false;
    // Stays true only if the payload was walked to its end without a break; the frame and block
    // counts at the end are judged only then.
    bool complete = !payload_cut;
    std::size_t o = 0;
    while (o < payload.size()) {
        const auto rest = payload.subspan(o);
        const std::uint64_t at = file_offset + o;
        if (rest.size() < 2 || frame_header_sync_order(rest.data()) !=
                                   FRAME_HEADER_ORDER_BITSTREAM) {
            // Past the frames of a payload whose end Pd does not tell,
            // these are the stuffing.
            if (!extent_known)
                break;
            add(AnomalyKind::frame, at,
                format("%zu payload bytes after the frames hold no frame",
                       rest.size()));
            complete = false;
            break;
        }
        const HeaderResult r = read_frame_header(rest);
        if (!r.header) {
            // A header cut off by the end of the input is no fault of its own, since
            // read_payload() has reported the cut.
            if (!(payload_cut && r.error == HeaderError::short_input))
                add(AnomalyKind::frame, at,
                    std::string("unreadable frame header: ") +
                        header_error_text(r.error));
            complete = false;
            break;
        }
        FrameReport f;
        f.offset = at;
        f.header = *r.header;
        const FrameHeader &h = f.header;
        // A frame that is not whole still has its header counted and reported, but it is not
        // checked for CRC or given to the sink, both of which need all its bytes.
        f.whole = h.size <= rest.size();
        ++summary_.frames;
        if (!h.eac3)
            ++summary_.ac3_frames;
        else if (h.strmtyp == 1)
            ++summary_.eac3_dependent;
        else
            ++summary_.eac3_independent;

        if (f.whole) {
            f.crc = check_frame_crc(h, rest);
            if (!f.crc.crc1_ok || !f.crc.crc2_ok) {
                ++summary_.crc_failures;
                add(AnomalyKind::crc, at,
                    !h.eac3 ? format("AC-3 frame CRC fails: crc1 %s, crc2 %s",
                                     f.crc.crc1_ok ? "ok" : "bad",
                                     f.crc.crc2_ok ? "ok" : "bad")
                            : std::string("E-AC-3 frame CRC fails"));
            }
            // The sink gets the frame in bitstream order, whatever the word order in the file, and
            // gets it even when its CRC fails.
            sink_.frame(rest.first(h.size));
            ++summary_.frames_extracted;
        } else {
            complete = false;
            if (!payload_cut)
                add(AnomalyKind::frame, at,
                    format("frame of %zu bytes overruns the payload by %zu "
                           "bytes",
                           h.size, h.size - rest.size()));
        }
        if (ac3_burst && h.eac3)
            add(AnomalyKind::frame, at, "E-AC-3 frame in an AC-3 burst");
        if (ac3_burst && !h.eac3 && h.bsmod != b.bsmod)
            add(AnomalyKind::bsmod, at,
                format("Pc bsmod %d, the frame's bsmod %d", b.bsmod, h.bsmod));
        // The frames that stand for the period's audio, as the library
        // counts them; the others ride along.
        if (period_rule_counts(&h)) {
            // Added up over the burst and compared below with the blocks of one period, so one
            // frame of 6 blocks and three frames of 2 are equally right.
            primary_blocks += h.blocks;
            // The 1536 samples of an AC-3 frame at 48000 Hz add 0.032 s. Frames that ride along
            // are left out, or the same stretch of time would be counted twice.
            summary_.duration_seconds +=
                static_cast<double>(period_rule_samples(&h)) / h.sample_rate;
            if (summary_.stream_rate == 0)
                summary_.stream_rate = h.sample_rate;
            // Where a burst opens with another codec or rate, a new stream
            // begins (a converter writes such a change and goes on); within
            // a burst it is a fault.
            if (!seen_primary && last_rate_ != 0 &&
                (h.sample_rate != last_rate_ || b.data_type != last_link_type_))
                stream_change(b, h);
            else if (last_rate_ != 0 && h.sample_rate != last_rate_)
                add(AnomalyKind::sample_rate, at,
                    format("sampling rate changes from %d Hz to %d Hz",
                           last_rate_, h.sample_rate));
            // Set after the test above, so that only the first counted frame of a burst can open a
            // new stream.
            seen_primary = true;
            last_rate_ = h.sample_rate;
            if (last_link_type_ == 0)
                last_link_type_ = b.data_type;
        }
        b.frames.push_back(f);
        // For a frame that overruns the payload this passes its end, which ends the loop.
        o += h.size;
    }

    // AC-3 and E-AC-3 bursts need different link rates: a stream that
    // switches between them cannot play at one rate.
    if (!b.change && last_link_type_ != 0 && b.data_type != last_link_type_ &&
        !b.frames.empty())
        add(AnomalyKind::sample_rate, b.offset,
            format("%s burst after %s bursts: the link rate changes",
                   data_type_name(b.data_type).c_str(),
                   data_type_name(last_link_type_).c_str()));
    // Updated after the check above, which needs the type of the burst before. Bursts without a
    // readable frame leave it unchanged.
    if (!b.frames.empty())
        last_link_type_ = b.data_type;
    // Done once, at the first burst with a counted frame: it fixes the link rate the stream needs,
    // starts the clock and compares that rate with a WAV's or a capture's. Later changes go
    // through stream_change().
    if (summary_.link_rate == 0 && summary_.stream_rate != 0) {
        summary_.link_type = b.data_type;
        summary_.link_rate = iec61937_link_rate(
            kind_of(b.data_type),
            static_cast<std::uint32_t>(summary_.stream_rate));
        start_link(b.offset, summary_.link_rate);
        if (container_.kind != ContainerInfo::Kind::bare &&
            container_.sample_rate != summary_.link_rate)
            loose(AnomalyKind::sample_rate, fmt_at_ + 12,
                  format("WAV rate %u Hz, the bursts need %u Hz",
                         container_.sample_rate, summary_.link_rate));
        check_link_rate(b, summary_.link_rate);
    }
    // After a cut or a bad frame the counts would fall short for that reason alone, and the fault
    // is already named.
    if (!complete)
        return;
    if (ac3_burst && b.frames.size() != 1)
        add(AnomalyKind::blocks, b.offset,
            format("AC-3 burst carries %zu frames, want 1", b.frames.size()));
    else if (!ac3_burst && primary_blocks != PERIOD_RULE_BLOCKS)
        add(AnomalyKind::blocks, b.offset,
            format("E-AC-3 burst carries %d audio blocks, want 6 (one "
                   "period)",
                   primary_blocks));
}

// A capture runs at the rate it was opened with: bursts that need another
// are named with what they need.
void Reader::check_link_rate(BurstReport &b, std::uint32_t need)
{
    const std::uint32_t capture = options_.capture_rate;
    // A rate of 0 means the input is not a capture.
    if (capture == 0 || capture == need)
        return;
    b.anomalies.push_back(
        {b.offset, AnomalyKind::sample_rate,
         format("%s bursts on a %u Hz capture: their link runs at %u Hz",
                data_type_name(b.data_type).c_str(), capture, need)});
}

void Reader::stream_change(BurstReport &b, const FrameHeader &h)
{
    StreamChange c;
    c.offset = b.offset;
    // The old type and rate are copied before they are replaced: the type further down, the rate
    // by read_frames() after this returns.
    c.from_type = last_link_type_;
    c.to_type = b.data_type;
    c.from_rate = last_rate_;
    c.to_rate = h.sample_rate;
    c.link_rate =
        iec61937_link_rate(iec61937_kind_of(static_cast<unsigned>(b.data_type)),
                           static_cast<std::uint32_t>(h.sample_rate));
    // Comes before time_at(), so that the clock is known if it was not before. On a running clock
    // the time at this offset is the same by the old rate and the new.
    start_link(b.offset, c.link_rate);
    c.time_seconds = time_at(b.offset);
    last_link_type_ = b.data_type;
    // A WAV states one rate: a stream after a change that needs another
    // does not play right from it.
    if (container_.kind != ContainerInfo::Kind::bare &&
        container_.sample_rate != c.link_rate)
        b.anomalies.push_back(
            {b.offset, AnomalyKind::sample_rate,
             format("WAV rate %u Hz, the bursts from here need %u Hz",
                    container_.sample_rate, c.link_rate)});
    check_link_rate(b, c.link_rate);
    ++summary_.stream_changes;
    // The summary's list is capped, but the count and the burst's own `change` are not affected by
    // that.
    if (summary_.changes.size() < kListedAnomalies)
        summary_.changes.push_back(c);
    b.change = c;
}

void Reader::finish_pending(std::uint64_t end, bool last)
{
    if (!pending_)
        return;
    Pending &p = *pending_;
    BurstReport &b = p.burst;
    // The distance from this preamble to the next, or to the end of the data; below it is compared
    // with the nominal period.
    b.period = end - b.offset;
    b.last = last;
    if (p.lead_in)
        summary_.lead_in_pause_bytes += b.period;
    auto add = [&](AnomalyKind kind, std::uint64_t offset, std::string text) {
        b.anomalies.push_back({offset, kind, std::move(text)});
    };
    // `stuffing_zero` is set only where the stuffing was checked, so otherwise it keeps its
    // default and says nothing about the bytes.
    if (p.check_stuffing && !p.cut) {
        b.stuffing_zero = p.stuffing_nonzero == 0;
        if (p.stuffing_nonzero)
            add(AnomalyKind::stuffing, p.first_nonzero,
                format("%llu non-zero stuffing bytes, the first here",
                       ull(p.stuffing_nonzero)));
    }
    // Null, pause and unread types have no kind, which leaves `period` at 0 and skips the period
    // checks.
    const iec61937_kind *kind = kind_of(b.data_type);
    const std::size_t period = kind ? kind->period_bytes : 0;
    if (period != 0 && !p.cut) {
        // For a period of 6144 bytes, a next burst after 6000 is inside it, one after 6144 is in
        // place and one after 6160 leaves a gap of 16. At the last burst there is no next one to
        // judge, so a short period is a cut and non-zero bytes beyond it are a trailer.
        if (!last && b.period < period)
            add(AnomalyKind::period, end,
                format("next burst %llu bytes after this one, inside its "
                       "%zu-byte period",
                       ull(b.period), period));
        else if (!last && b.period > period) {
            const std::uint64_t gap = b.period - period;
            // A receiver's lock lasts milliseconds, not bytes.
            const std::optional<double> t0 = time_at(b.offset + period);
            // The next burst has not been started yet, so both times are taken on this burst's
            // clock, even if the next changes the link rate. At 192000 bytes per second a gap of
            // 16 bytes is 0.083 ms; without a clock only the bytes are given.
            const std::optional<double> t1 = time_at(end);
            std::string length = format("%llu bytes", ull(gap));
            std::optional<double> ms;
            if (t0 && t1) {
                ms = (*t1 - *t0) * 1000.0;
                length = format("%s ms (%llu bytes)", milliseconds(*ms).c_str(),
                                ull(gap));
            }
            add(AnomalyKind::gap, b.offset + period,
                format("gap of %s after the %zu-byte period (%llu non-zero)",
                       length.c_str(), period, ull(p.gap_nonzero)));
            // Belongs to the gap just added, so nothing may be added between the two.
            b.anomalies.back().gap_ms = ms;
        } else if (last && b.period < period)
            add(AnomalyKind::cut, end,
                format("input ends %llu bytes into the %zu-byte period",
                       ull(b.period), period));
        else if (last && p.gap_nonzero)
            add(AnomalyKind::trailer, b.offset + period,
                format("%llu non-zero bytes after the last period, in no "
                       "burst",
                       ull(p.gap_nonzero)));
    }
    // Where a capture was stopped is no cut in the stream.
    if (last && options_.open_end)
        std::erase_if(b.anomalies, [](const Anomaly &a) {
            // Removed before record() runs, so these enter neither the counts nor the list.
            return a.kind == AnomalyKind::cut;
        });
    // Anomalies come in the order of the checks, not of the stream: stuffing, for one, is judged
    // last but may lie before a gap. The stable sort keeps those at the same offset in the order
    // they were found.
    std::stable_sort(
        b.anomalies.begin(), b.anomalies.end(),
        [](const Anomaly &x, const Anomaly &y) { return x.offset < y.offset; });
    ++summary_.bursts_by_type[b.data_type];
    // By reference, so that the times record() sets are in the burst the sink gets next.
    for (Anomaly &a : b.anomalies)
        record(a);
    sink_.burst(b);
    pending_.reset();
}

Summary Reader::run()
{
    read_container();
    std::uint64_t pos = data_begin_;
    // Only a starting value: find_preamble() sets it whenever it returns true.
    WordOrder order = WordOrder::little_endian;
    while (find_preamble(pos, order)) {
        // The order matters: the new offset closes the burst before, then losses up to that offset
        // are told, and only then does start_burst() replace the pending burst and perhaps change
        // the clock.
        finish_pending(pos, false);
        take_losses(pos);
        pos = start_burst(pos, order);
    }
    // `pos` is now the end of the data; if no burst was found there is nothing to finish and this
    // does nothing.
    finish_pending(pos, true);
    take_losses(kNoEnd);
    summary_.data_bytes = pos - data_begin_;
    // Without an AC-3 or E-AC-3 burst the whole stream is lead-in.
    if (!audio_started_)
        summary_.lead_in_bytes = summary_.data_bytes;
    if (bytes_per_second_ > 0)
        summary_.data_seconds = time_at(pos);
    // A read that failed looks like the end of the input to the loop above; this flag tells the
    // two apart.
    summary_.read_error = window_.failed();
    // At most one of the three applies: no burst at all, only bursts of unread types, or unread
    // ones ahead of the first that was read.
    if (summary_.bursts == 0)
        loose(AnomalyKind::no_burst, data_begin_,
              format("no IEC 61937 burst in %llu bytes",
                     ull(summary_.data_bytes)));
    else if (read_bursts_ == 0)
        loose(AnomalyKind::no_burst, data_begin_,
              format("no AC-3, E-AC-3, null or pause burst in %llu bytes, "
                     "only %llu of types not read",
                     ull(summary_.data_bytes), ull(summary_.unread_bursts)));
    else if (unread_before_ > 0)
        loose(AnomalyKind::data_type, first_unread_,
              format("%llu bursts of types not read before the first "
                     "AC-3, E-AC-3, null or pause burst",
                     ull(unread_before_)));
    // Checked only where a size was stated; it catches a file shorter than its header claims.
    if (container_.data_size && summary_.data_bytes < *container_.data_size)
        loose(AnomalyKind::container, pos,
              format("data chunk states %llu bytes, the input ends after "
                     "%llu",
                     ull(*container_.data_size), ull(summary_.data_bytes)));
    // Comes last, after every anomaly has been recorded, so that the sink sees the same totals as
    // the caller.
    sink_.finish(summary_);
    return summary_;
}

} // namespace

// The switch has no default, so a compiler that checks switches over enums can point out a kind
// that was added without a name.
const char *anomaly_name(AnomalyKind kind)
{
    switch (kind) {
    case AnomalyKind::container:
        return "container";
    case AnomalyKind::no_burst:
        return "no_burst";
    case AnomalyKind::misaligned:
        return "misaligned";
    case AnomalyKind::byte_order:
        return "byte_order";
    case AnomalyKind::payload_order:
        return "payload_order";
    case AnomalyKind::error_flag:
        return "error_flag";
    case AnomalyKind::pd_room:
        return "pd_room";
    case AnomalyKind::pd_units:
        return "pd_units";
    case AnomalyKind::no_sync:
        return "no_sync";
    case AnomalyKind::frame:
        return "frame";
    case AnomalyKind::crc:
        return "crc";
    case AnomalyKind::bsmod:
        return "bsmod";
    case AnomalyKind::blocks:
        return "blocks";
    case AnomalyKind::sample_rate:
        return "sample_rate";
    case AnomalyKind::period:
        return "period";
    case AnomalyKind::gap:
        return "gap";
    case AnomalyKind::stuffing:
        return "stuffing";
    case AnomalyKind::cut:
        return "cut";
    case AnomalyKind::trailer:
        return "trailer";
    case AnomalyKind::data_type:
        return "data_type";
    case AnomalyKind::overrun:
        return "overrun";
    }
    return "unknown";
}

std::string data_type_name(int type)
{
    // Empty for a type not in the table, so callers that print it must put in a word of their own,
    // as start_burst() does with "reserved".
    const TypeInfo *t = find_type(type);
    return t ? t->name : std::string();
}

Summary read_stream(Input &input, const ReadOptions &options, Sink &sink)
{
    // A fresh Reader for each call, so nothing carries over from one input to the next.
    Reader reader(input, options, sink);
    return reader.run();
}

Summary read_stream(Input &input, OrderChoice order, Sink &sink)
{
    // Everything but the word order stays at its default.
    ReadOptions options;
    options.order = order;
    return read_stream(input, options, sink);
}

double link_bytes_per_second(std::uint32_t rate)
{
    // One link frame is a 16-bit word for each of two channels, 4 bytes, so 48000 Hz gives 192000
    // bytes per second.
    return static_cast<double>(rate) * IEC61937_LINK_FRAME_BYTES;
}

} // namespace softrkv::reader
