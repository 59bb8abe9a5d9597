// Reads an IEC 61937 stream back: the container (RIFF / RF64 WAVE or a bare
// burst stream), every data burst found by its Pa/Pb sync words at any
// offset and in either word order, the AC-3 / E-AC-3 frames in each payload,
// and everything that does not fit. It knows a burst and a frame by the
// shared facts (src/common) and writes no bursts itself: it checks the
// layout a writer gave each burst, not the writer's own code.
#ifndef SOFTRKV_TOOLS_COMMON_READER_H
#define SOFTRKV_TOOLS_COMMON_READER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frames.h"
#include "iec61937.h"
#include "input.h"

namespace softrkv::reader
{

// Order of the 16-bit words: little-endian (Pa as 0x72 0xF8, as a sound card
// takes 16-bit samples) or big-endian (0xF8 0x72).
enum class WordOrder { little_endian, big_endian };
enum class OrderChoice { automatic, little_endian, big_endian };

// How many anomalies the summary lists; all are counted, and each also
// appears with its burst.
inline constexpr std::size_t kListedAnomalies = 1000;

enum class AnomalyKind {
    container,     // WAV header faults
    no_burst,      // no burst at all
    misaligned,    // a burst at an odd offset: a byte lost or added
    byte_order,    // word order changes, or differs from the one asked for
    payload_order, // payload words in the other order than the preamble's
    error_flag,    // Pc error flag set
    pd_room,       // Pd beyond the payload room
    pd_units,      // AC-3 Pd not a whole number of bytes
    no_sync,       // payload does not start with a frame sync
    frame,         // bad frame header, frames not filling the payload
    crc,           // a frame CRC does not hold
    bsmod,         // Pc bsmod differs from the frame's
    blocks,        // a burst not carrying one period of audio
    sample_rate,   // frames change rate, or the WAV rate does not fit
    period,        // next burst inside this burst's period
    gap,           // bytes beyond the period before the next burst
    stuffing,      // non-zero bytes in the stuffing
    cut,           // input ends inside a burst or its period
    trailer,       // non-zero bytes after the last period
    data_type,     // a burst of a type this reader does not read
    overrun,       // a live capture lost frames here
};

const char *anomaly_name(AnomalyKind kind);

struct Anomaly {
    Anomaly() = default;
    Anomaly(std::uint64_t at, AnomalyKind k, std::string t)
        : offset(at), kind(k), text(std::move(t))
    {
    }

    std::uint64_t offset = 0; // input offset
    AnomalyKind kind = AnomalyKind::container;
    std::string text;
    // Its time on the link: the offset over the link's bytes per second
    // (none where no rate is known yet), and a gap's length.
    std::optional<double> time_seconds;
    std::optional<double> gap_ms;
};

// A change of codec or rate at a burst boundary: a new stream begins, as a
// converter writes across one.
struct StreamChange {
    std::uint64_t offset = 0; // of the first burst of the new stream
    std::optional<double> time_seconds;
    int from_type = 0, to_type = 0; // AC-3 or E-AC-3
    int from_rate = 0, to_rate = 0; // the streams' sampling rates
    std::uint32_t link_rate = 0;    // what the new stream's bursts need
};

// Name of an IEC 61937 data type ("AC-3", "E-AC-3", "null", "pause"),
// empty where it is not known.
std::string data_type_name(int type);

struct FrameReport {
    std::uint64_t offset = 0;
    FrameHeader header{};
    bool whole = false; // all its bytes lie inside the payload
    FrameCrc crc;       // meaningful only for a whole frame
};

struct BurstReport {
    std::uint64_t number = 0; // 1 for the first burst
    std::uint64_t offset = 0;
    WordOrder order = WordOrder::little_endian;
    std::uint16_t pc = 0;
    std::uint16_t pd = 0;
    // Pc bits 0-4 and the bits 5-6 that tell more of the type: the types
    // read here keep those 0, so a flipped bit there makes a type not read.
    int data_type = 0;
    int bsmod = 0;            // Pc bits 8-10 (AC-3)
    bool error_flag = false;  // Pc bit 7
    int bitstream_number = 0; // Pc bits 13-15
    // Payload bytes Pd stands for, where the type's Pd unit is known.
    std::optional<std::uint64_t> payload_bytes;
    std::uint64_t period = 0; // bytes to the next burst, or to the end
    bool last = false;        // no burst follows
    // Whether the stuffing after the payload is zero, where it was checked.
    std::optional<bool> stuffing_zero;
    std::vector<FrameReport> frames;
    std::vector<Anomaly> anomalies;
    std::optional<StreamChange> change; // this burst opens a new stream
};

struct ContainerInfo {
    enum class Kind { bare, riff, rf64 };
    Kind kind = Kind::bare;
    std::uint16_t format_tag = 0;
    std::uint16_t sub_format = 0; // WAVE_FORMAT_EXTENSIBLE only
    int channels = 0;
    int bits = 0;
    std::uint32_t sample_rate = 0;
    std::uint64_t data_offset = 0;
    std::optional<std::uint64_t> data_size; // none: to the end of the input
};

struct Summary {
    std::uint64_t data_bytes = 0; // bytes of the data scanned
    std::uint64_t bursts = 0;
    std::map<int, std::uint64_t> bursts_by_type;
    std::uint64_t bursts_le = 0;
    std::uint64_t bursts_be = 0;
    // Bursts of a type not read into (neither AC-3, E-AC-3, null nor
    // pause): their payload and period cannot be checked.
    std::uint64_t unread_bursts = 0;
    std::uint64_t frames = 0;
    std::uint64_t ac3_frames = 0;
    std::uint64_t eac3_independent = 0;
    std::uint64_t eac3_dependent = 0;
    std::uint64_t crc_failures = 0;
    std::uint64_t frames_extracted = 0;
    // Before the first AC-3 / E-AC-3 burst (all of the data where none
    // came): pause bursts with their periods, zeros outside them, the rest.
    std::uint64_t lead_in_bytes = 0;
    std::uint64_t lead_in_pause_bursts = 0;
    std::uint64_t lead_in_pause_bytes = 0;
    std::uint64_t lead_in_zero_bytes = 0;
    std::uint64_t pause_bursts = 0;
    std::uint64_t overruns = 0;  // of a live capture
    double duration_seconds = 0; // audio the frames carry
    int stream_rate = 0;         // of the first frame
    std::uint32_t link_rate = 0; // what the first burst needs
    int link_type = 0;           // the data type that settled it
    std::uint64_t anomalies = 0;
    std::map<AnomalyKind, std::uint64_t> anomalies_by_kind;
    std::vector<Anomaly> listed; // the first kListedAnomalies
    std::uint64_t stream_changes = 0;
    std::vector<StreamChange> changes; // the first kListedAnomalies
    // Seconds of the link read, where its rate is known (a WAV, a capture,
    // or the bursts).
    std::optional<double> data_seconds;
    bool read_error = false;
};

// What the reader finds, in input order.
class Sink
{
  public:
    virtual ~Sink() = default;
    virtual void container(const ContainerInfo &)
    {
    }
    // A burst, once the next one (or the end) gives its period.
    virtual void burst(const BurstReport &)
    {
    }
    // An anomaly belonging to no burst (container, lead-in, the end).
    virtual void anomaly(const Anomaly &)
    {
    }
    // A whole frame carried, in bitstream order, as soon as it is read.
    virtual void frame(std::span<const std::uint8_t>)
    {
    }
    // A burst preamble of `data_type` at `offset`, before its burst is
    // read: a live report learns of it at once.
    virtual void preamble(std::uint64_t /*offset*/, int /*data_type*/)
    {
    }
    // Bytes in no burst's payload, as they are passed over.
    virtual void scanned(std::uint64_t /*from*/,
                         std::span<const std::uint8_t> /*bytes*/)
    {
    }
    virtual void finish(const Summary &)
    {
    }
};

struct ReadOptions {
    OrderChoice order = OrderChoice::automatic;
    // A live capture's frame rate: the link's, whatever the bursts need.
    std::uint32_t capture_rate = 0;
    // The input ends where the capture was stopped, not where the stream
    // does: a last burst or period it cuts short is no fault.
    bool open_end = false;
};

// Reads the whole input. The summary also goes to sink.finish().
Summary read_stream(Input &input, const ReadOptions &options, Sink &sink);
Summary read_stream(Input &input, OrderChoice order, Sink &sink);

// Bytes per second of a link of `rate` frames: 2 channels of 16 bits.
double link_bytes_per_second(std::uint32_t rate);

} // namespace softrkv::reader

#endif
