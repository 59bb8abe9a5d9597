// The stream reader behind `softrkv inspect` on arbitrary input, with both
// reports rendered, against what it may claim about that input.
//
//   byte 0: bits 0-1 the word order asked for (0 and 3 auto, 1 le, 2 be),
//           bits 2-7 the read size (0: whole reads, else 61 bytes each)
//   the rest: the stream
#include <cstdint>
#include <cstdio>

#include "memory_source.h"
#include "period_check.h"
#include "reader.h"
#include "report.h"

using namespace softrkv::inspect;
using namespace softrkv::reader;

namespace
{

using MemoryInput = softrkv::test::MemorySource<Input>;

// Passes everything on to a report and checks it on the way.
class CheckingSink : public Sink
{
  public:
    CheckingSink(Sink &report, std::size_t size) : report_(report), size_(size)
    {
    }
    void container(const ContainerInfo &c) override
    {
        report_.container(c);
    }
    void burst(const BurstReport &b) override
    {
        // A burst marked last must be the final one. The flag is set only after the checks below,
        // so the last burst itself still passes.
        SOFTRKV_CHECK(!seen_last_);
        // Numbers run from 1 without gaps. The count is raised inside the check, so the macro has
        // to evaluate its argument in every build.
        SOFTRKV_CHECK(b.number == ++bursts_);
        SOFTRKV_CHECK(b.offset + IEC61937_PREAMBLE_BYTES <= size_);
        // Offsets must rise strictly. The first burst is exempt because it may start at 0, the
        // initial value of last_offset_.
        SOFTRKV_CHECK(bursts_ == 1 || b.offset > last_offset_);
        // Only the last burst may have a period shorter than its preamble.
        SOFTRKV_CHECK(b.period >= IEC61937_PREAMBLE_BYTES || b.last);
        SOFTRKV_CHECK(b.offset + b.period <= size_);
        SOFTRKV_CHECK(b.data_type == (b.pc & 0x7F));
        for (const FrameReport &f : b.frames) {
            SOFTRKV_CHECK(f.offset >= b.offset + IEC61937_PREAMBLE_BYTES);
            SOFTRKV_CHECK(f.header.size >= kFrameHeaderBytes);
            // A frame that is not whole may declare a size that runs past the end of the stream.
            SOFTRKV_CHECK(!f.whole || f.offset + f.header.size <= size_);
        }
        for (const Anomaly &a : b.anomalies)
            SOFTRKV_CHECK(a.offset <= size_);
        seen_last_ = b.last;
        last_offset_ = b.offset;
        report_.burst(b);
    }
    void anomaly(const Anomaly &a) override
    {
        SOFTRKV_CHECK(a.offset <= size_);
        report_.anomaly(a);
    }
    // Frames are counted here and not passed on to the report. The sync bytes must come as 0x0B
    // 0x77 whichever word order the stream uses.
    void frame(std::span<const std::uint8_t> f) override
    {
        SOFTRKV_CHECK(f.size() >= kFrameHeaderBytes && f.size() <= 4096);
        SOFTRKV_CHECK(f[0] == 0x0B && f[1] == 0x77);
        extracted_ += f.size();
        ++frames_;
        // The running total catches frames handed out repeatedly, once their sum exceeds the
        // stream.
        SOFTRKV_CHECK(extracted_ <= size_);
    }
    void finish(const Summary &s) override
    {
        SOFTRKV_CHECK(s.bursts == bursts_);
        SOFTRKV_CHECK(s.frames_extracted == frames_);
        SOFTRKV_CHECK(s.frames >= s.frames_extracted);
        SOFTRKV_CHECK(s.listed.size() <= kListedAnomalies);
        SOFTRKV_CHECK(s.anomalies >= s.listed.size());
        // Even an empty stream, from an input of one byte, has to end with a burst or an anomaly.
        SOFTRKV_CHECK(s.bursts > 0 || s.anomalies > 0);
        SOFTRKV_CHECK(s.bursts_le + s.bursts_be == s.bursts);
        SOFTRKV_CHECK(s.data_bytes <= size_);
        std::uint64_t by_kind = 0;
        for (const auto &[kind, count] : s.anomalies_by_kind)
            by_kind += count;
        SOFTRKV_CHECK(by_kind == s.anomalies);
        report_.finish(s);
    }

  private:
    Sink &report_;
    // Length of the stream without the control byte.
    std::size_t size_;
    std::uint64_t bursts_ = 0;
    std::uint64_t last_offset_ = 0;
    bool seen_last_ = false;
    std::uint64_t extracted_ = 0;
    std::uint64_t frames_ = 0;
};

std::FILE *discard()
{
    static std::FILE *f = std::fopen("/dev/null", "w");
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    // Without a control byte, data[0] would be out of bounds and size - 1 would wrap.
    if (size == 0)
        return 0;
    static constexpr OrderChoice orders[4] = {
        OrderChoice::automatic, OrderChoice::little_endian,
        OrderChoice::big_endian, OrderChoice::automatic};
    const OrderChoice order = orders[data[0] & 3];
    // The upper six bits give 0 to 63, so reads go up to 3843 bytes; control byte 4 gives 61.
    const std::size_t chunk = static_cast<std::size_t>(data[0] >> 2) * 61;
    // Each pass builds its own input and sink, so the second starts at the first byte with
    // counters at zero.
    for (const bool json : {false, true}) {
        MemoryInput input(std::span(data + 1, size - 1), chunk);
        auto report = json ? make_json_report(discard(), "fuzz")
                           : make_text_report(discard(), "fuzz");
        CheckingSink sink(*report, size - 1);
        read_stream(input, order, sink);
    }
    return 0;
}
