/*
 * Turns the reader's callbacks into either readable text or a single JSON document. In both forms
 * container() writes the head, burst() and anomaly() add the details unless only the summary is
 * wanted, and finish() writes the totals. The text form prints each item as it arrives, while the
 * JSON form keeps its document open between calls and holds back anomalies that belong to no
 * burst. The JSON calls must therefore come in that order, with container() and finish() once
 * each. Both forms share the lead-in split and the verdict, so they cannot disagree on these.
 */
#include "report.h"

#include <algorithm>
#include <cinttypes>
#include <utility>
#include <vector>

#include "json_writer.h"

namespace softrkv::inspect
{

// What the stream reader found (../common/reader.h).
using reader::Anomaly;
using reader::anomaly_name;
using reader::BurstReport;
using reader::ContainerInfo;
using reader::data_type_name;
using reader::FrameHeader;
using reader::FrameReport;
using reader::Sink;
using reader::StreamChange;
using reader::Summary;
using reader::WordOrder;
namespace
{

// std::uint64_t is unsigned long on some platforms, and %llu needs exactly unsigned long long.
unsigned long long ull(std::uint64_t v)
{
    return static_cast<unsigned long long>(v);
}

// A type without a name still gets a usable label: 9 would become "type 9" if data_type_name gave
// an empty string for it.
std::string type_label(int type)
{
    const std::string name = data_type_name(type);
    return name.empty() ? "type " + std::to_string(type) : name;
}

// The switch has no default, so a compiler can warn when a new kind is not handled; the return
// after it covers a value outside the enumerators.
const char *container_kind(ContainerInfo::Kind kind)
{
    switch (kind) {
    case ContainerInfo::Kind::bare:
        return "bare";
    case ContainerInfo::Kind::riff:
        return "riff";
    case ContainerInfo::Kind::rf64:
        return "rf64";
    }
    return "bare";
}

// A tag with no name here is shown in hexadecimal, padded to four digits: 3 gives "format 0x0003".
std::string format_name(std::uint16_t tag)
{
    switch (tag) {
    case 0x0001:
        return "PCM";
    case 0x0092:
        return "AC-3 over IEC 60958";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "format 0x%04x", tag);
        return text;
    }
    }
}

const char *ok(bool good)
{
    return good ? "ok" : "bad";
}

// What the lead-in held: "zeros", "3200 pause bursts", "other", or each
// part with its bytes where there were several.
std::string lead_in_text(const Summary &s)
{
    // The parts add up to lead_in_bytes, so at least one is non-empty when the total is not zero.
    // finish() calls this only in that case.
    const LeadIn l = lead_in_of(s);
    struct Part {
        std::uint64_t bytes;
        std::string alone, with_bytes;
    };
    // The wording follows the number of bursts, but the part is left out below when its bytes are
    // zero.
    const std::string pauses =
        std::to_string(l.pause_bursts) +
        (l.pause_bursts == 1 ? " pause burst" : " pause bursts");
    const Part parts[] = {
        {l.pause_bytes, pauses,
         pauses + " (" + std::to_string(l.pause_bytes) + " bytes)"},
        {l.zero_bytes, "zeros", std::to_string(l.zero_bytes) + " zero bytes"},
        {l.other_bytes, "other", std::to_string(l.other_bytes) + " other"},
    };
    // `alone` keeps the short form of the latest non-empty part, `all` joins the long forms. With
    // 256 bytes in 2 pause bursts and 100 zeros, n is 2 and the result is "2 pause bursts (256
    // bytes), 100 zero bytes". With the zeros only, it is just "zeros", since the caller has
    // already printed the total.
    std::string alone, all;
    int n = 0;
    for (const Part &p : parts) {
        if (p.bytes == 0)
            continue;
        alone = p.alone;
        all += (all.empty() ? "" : ", ") + p.with_bytes;
        ++n;
    }
    return n == 1 ? alone : all;
}

// The leading space is part of the text, so callers can put it straight after an offset and
// nothing is left over when the time is unknown.
std::string seconds_text(const std::optional<double> &t)
{
    if (!t)
        return {};
    char text[48];
    std::snprintf(text, sizeof text, " (%.3f s)", *t);
    return text;
}

// Used both under the burst where the change happened and in the summary's list. snprintf cuts a
// text that would not fit the buffer. The strings behind the c_str() pointers live until the call
// ends.
std::string change_text(const StreamChange &c)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "stream change at %llu%s: %s at %d Hz to %s at %d Hz, link "
                  "rate %u Hz",
                  ull(c.offset), seconds_text(c.time_seconds).c_str(),
                  type_label(c.from_type).c_str(), c.from_rate,
                  type_label(c.to_type).c_str(), c.to_rate, c.link_rate);
    return text;
}

// Only strmtyp 1 reads as dependent; other values of an E-AC-3 frame read as independent. For AC-3
// the field is not looked at.
std::string frame_codec(const FrameHeader &h)
{
    if (!h.eac3)
        return "AC-3";
    return h.strmtyp == 1 ? "E-AC-3 dependent" : "E-AC-3 independent";
}

// Keeps no state between callbacks beyond its settings, so every line is final once printed. The
// output stream is neither opened nor closed here.
class TextReport : public Sink
{
  public:
    TextReport(std::FILE *out, std::string name, bool summary_only,
               unsigned capture_rate)
        : out_(out), name_(std::move(name)), summary_only_(summary_only),
          capture_rate_(capture_rate)
    {
    }

    void container(const ContainerInfo &c) override
    {
        // A non-zero rate marks a live capture. The line then comes from the capture's settings,
        // and nothing in `c` is used.
        if (capture_rate_ != 0) {
            std::fprintf(out_, "capture %s: S16_LE, 2 channels, %u Hz\n",
                         name_.c_str(), capture_rate_);
            return;
        }
        std::fprintf(out_, "input %s: ", name_.c_str());
        if (c.kind == ContainerInfo::Kind::bare) {
            std::fputs("bare burst stream\n", out_);
            return;
        }
        std::string format = format_name(c.format_tag);
        // 0xFFFE says only that the header is extensible; the format itself is in sub_format. A
        // sub_format of 1 gives "extensible, PCM".
        if (c.format_tag == 0xFFFE)
            format = "extensible, " + format_name(c.sub_format);
        std::fprintf(out_,
                     "%s WAVE, %s, %d channel%s, %d bits, %u Hz, data at "
                     "%llu",
                     c.kind == ContainerInfo::Kind::rf64 ? "RF64" : "RIFF",
                     format.c_str(), c.channels, c.channels == 1 ? "" : "s",
                     c.bits, c.sample_rate, ull(c.data_offset));
        // Without a size in the container, the data is taken to run to the end of the input.
        if (c.data_size)
            std::fprintf(out_, ", %llu bytes\n", ull(*c.data_size));
        else
            std::fputs(", to the end\n", out_);
    }

    // One line for the burst, then indented lines for its frames, its stream change and its
    // anomalies.
    void burst(const BurstReport &b) override
    {
        if (summary_only_)
            return;
        std::fprintf(out_,
                     "burst %llu at %llu: %s (type %d), %s, Pc 0x%04x "
                     "(bsmod %d, error flag %d, bitstream %d), Pd %u",
                     ull(b.number), ull(b.offset),
                     type_label(b.data_type).c_str(), b.data_type,
                     b.order == WordOrder::little_endian ? "little-endian"
                                                         : "big-endian",
                     b.pc, b.bsmod, b.error_flag ? 1 : 0, b.bitstream_number,
                     b.pd);
        // Pd is printed as it was read; its value in bytes follows only when the reader could give
        // one.
        if (b.payload_bytes)
            std::fprintf(out_, " (%llu bytes)", ull(*b.payload_bytes));
        std::fprintf(out_, ", period %llu%s", ull(b.period),
                     b.last ? " (to the end)" : "");
        // Three outcomes: zero, not zero, or no value, in which case nothing is said rather than
        // something wrong.
        if (b.stuffing_zero)
            std::fputs(*b.stuffing_zero ? ", stuffing zero"
                                        : ", stuffing NOT zero",
                       out_);
        std::fputc('\n', out_);
        for (const FrameReport &f : b.frames) {
            const FrameHeader &h = f.header;
            std::fprintf(out_, "  frame at %llu: %s, bsid %d", ull(f.offset),
                         frame_codec(h).c_str(), h.bsid);
            // The two codecs show different fields here: the substream for E-AC-3, the frame's own
            // bsmod for AC-3.
            if (h.eac3)
                std::fprintf(out_, ", substream %d", h.substreamid);
            else
                std::fprintf(out_, ", bsmod %d", h.bsmod);
            std::fprintf(out_, ", %d Hz, %d block%s, %zu bytes", h.sample_rate,
                         h.blocks, h.blocks == 1 ? "" : "s", h.size);
            // Each branch ends the line. A frame that is not whole gets no CRC result, an E-AC-3
            // frame shows only crc2, and an AC-3 frame shows both.
            if (!f.whole)
                std::fputs(", not whole\n", out_);
            else if (h.eac3)
                std::fprintf(out_, ", CRC %s\n", ok(f.crc.crc2_ok));
            else
                std::fprintf(out_, ", crc1 %s, crc2 %s\n", ok(f.crc.crc1_ok),
                             ok(f.crc.crc2_ok));
        }
        if (b.change)
            std::fprintf(out_, "  %s\n", change_text(*b.change).c_str());
        for (const Anomaly &a : b.anomalies)
            print_anomaly("  ", a);
    }

    // Anomalies outside a burst are printed at once and without indent, so they stand between the
    // bursts in order of arrival.
    void anomaly(const Anomaly &a) override
    {
        if (!summary_only_)
            print_anomaly("", a);
    }

    void finish(const Summary &s) override
    {
        std::fprintf(out_, "summary\n  data          %llu bytes%s\n",
                     ull(s.data_bytes), seconds_text(s.data_seconds).c_str());
        std::fprintf(out_, "  bursts        %llu", ull(s.bursts));
        // The separator opens the bracket before the first type and becomes a comma after it, as
        // in " (A 10, B 2". The closing bracket is written only if there was a type, so an empty
        // map leaves no brackets.
        const char *sep = " (";
        for (const auto &[type, count] : s.bursts_by_type) {
            std::fprintf(out_, "%s%s %llu", sep, type_label(type).c_str(),
                         ull(count));
            sep = ", ";
        }
        if (!s.bursts_by_type.empty())
            std::fputc(')', out_);
        std::fprintf(out_, "; %llu little-endian, %llu big-endian\n",
                     ull(s.bursts_le), ull(s.bursts_be));
        std::fprintf(out_, "  lead-in       %llu bytes before the first burst",
                     ull(s.lead_in_bytes));
        if (s.lead_in_bytes != 0)
            std::fprintf(out_, ": %s", lead_in_text(s).c_str());
        std::fputc('\n', out_);
        if (s.pause_bursts != 0)
            std::fprintf(out_, "  pause bursts  %llu\n", ull(s.pause_bursts));
        std::fprintf(out_,
                     "  frames        %llu (AC-3 %llu, E-AC-3 independent "
                     "%llu, dependent %llu), CRC failures %llu\n",
                     ull(s.frames), ull(s.ac3_frames), ull(s.eac3_independent),
                     ull(s.eac3_dependent), ull(s.crc_failures));
        std::fprintf(out_, "  duration      %.3f s\n", s.duration_seconds);
        // A link rate of 0 means that no rate was found and is not printed as a number. For E-AC-3
        // the link runs at four times the stream's rate: 48000 Hz gives 192000 Hz.
        if (s.link_rate == 0)
            std::fputs("  link rate     unknown (no frame read)\n", out_);
        else if (s.link_type == IEC61937_TYPE_EAC3)
            std::fprintf(out_,
                         "  link rate     %u Hz (E-AC-3: four times %d Hz)\n",
                         s.link_rate, s.stream_rate);
        else
            std::fprintf(out_, "  link rate     %u Hz (%s at %d Hz)\n",
                         s.link_rate, type_label(s.link_type).c_str(),
                         s.stream_rate);
        // Each change begins another stream, so 2 changes make 3 streams. The line is left out
        // when the stream never changed.
        if (s.stream_changes != 0) {
            std::fprintf(out_, "  streams       %llu (%llu change%s)\n",
                         ull(s.stream_changes + 1), ull(s.stream_changes),
                         s.stream_changes == 1 ? "" : "s");
            for (const StreamChange &c : s.changes)
                std::fprintf(out_, "    %s\n", change_text(c).c_str());
        }
        if (s.overruns != 0)
            std::fprintf(out_, "  overruns      %llu (frames lost)\n",
                         ull(s.overruns));
        if (s.read_error)
            std::fputs("  read error    the input could not be read to its "
                       "end\n",
                       out_);
        std::fprintf(out_, "  anomalies     %llu\n", ull(s.anomalies));
        for (const Anomaly &a : s.listed)
            print_anomaly("    ", a);
        // The total can exceed the list, and the difference is printed: 120 anomalies with 100
        // listed give "20 more". The pointer to the lines above is dropped in a summary-only
        // report, which has not printed them.
        if (s.anomalies > s.listed.size())
            std::fprintf(out_, "    ... %llu more%s\n",
                         ull(s.anomalies - s.listed.size()),
                         summary_only_ ? "" : ", each with its burst above");
        std::fprintf(out_, "  verdict       %s\n",
                     well_formed(s) ? "well-formed" : "NOT well-formed");
    }

  private:
    // The indent shows where the anomaly belongs: none for a loose one, two spaces under a burst,
    // four in the summary.
    void print_anomaly(const char *indent, const Anomaly &a)
    {
        std::fprintf(out_, "%sanomaly at %llu%s [%s]: %s\n", indent,
                     ull(a.offset), seconds_text(a.time_seconds).c_str(),
                     anomaly_name(a.kind), a.text.c_str());
    }

    std::FILE *out_;
    std::string name_;
    bool summary_only_;
    // Zero when the input is not a live capture.
    unsigned capture_rate_;
};

// Version of the JSON document's layout, its first field: raised when a
// field changes meaning or goes away (new fields may come without).
constexpr int kJsonSchema = 2;

// Writes one document across many callbacks. The outer object, and the array of bursts unless only
// the summary is wanted, stay open from container() until finish(), so the output is valid JSON
// only after finish().
class JsonReport : public Sink
{
  public:
    JsonReport(std::FILE *out, std::string name, bool summary_only,
               bool extract, unsigned capture_rate)
        : json_(out), name_(std::move(name)), summary_only_(summary_only),
          extract_(extract), capture_rate_(capture_rate)
    {
    }

    void container(const ContainerInfo &c) override
    {
        // This outer object is closed by the last end_object() in finish().
        json_.begin_object();
        json_.key("schema");
        json_.number(kJsonSchema);
        json_.key("input");
        json_.string(name_);
        json_.key("container");
        json_.begin_object();
        json_.key("kind");
        // A capture overrides the container's own kind, because its samples come with a rate from
        // the settings and not from a header.
        json_.string(capture_rate_ != 0 ? "capture" : container_kind(c.kind));
        if (capture_rate_ != 0) {
            json_.key("sample_rate");
            json_.number(capture_rate_);
        }
        // A bare stream has no header, so these fields are left out for it and not written as
        // null.
        if (c.kind != ContainerInfo::Kind::bare) {
            json_.key("format_tag");
            json_.number(c.format_tag);
            json_.key("sub_format");
            json_.number(c.sub_format);
            json_.key("channels");
            json_.number(c.channels);
            json_.key("bits");
            json_.number(c.bits);
            json_.key("sample_rate");
            json_.number(c.sample_rate);
            json_.key("data_offset");
            json_.number(c.data_offset);
            json_.key("data_size");
            if (c.data_size)
                json_.number(*c.data_size);
            else
                json_.null();
        }
        json_.end_object();
        // The array stays open for burst() to add its elements. finish() closes it under the same
        // condition; the two tests must stay alike or the nesting breaks.
        if (!summary_only_) {
            json_.line_break();
            json_.key("bursts");
            json_.begin_array();
        }
    }

    void burst(const BurstReport &b) override
    {
        if (summary_only_)
            return;
        // Puts each burst on a line of its own.
        json_.line_break();
        json_.begin_object();
        json_.key("number");
        json_.number(b.number);
        json_.key("offset");
        json_.number(b.offset);
        json_.key("byte_order");
        json_.string(b.order == WordOrder::little_endian ? "le" : "be");
        json_.key("pc");
        json_.number(b.pc);
        json_.key("data_type");
        json_.number(b.data_type);
        json_.key("type_name");
        json_.string(type_label(b.data_type));
        json_.key("bsmod");
        json_.number(b.bsmod);
        json_.key("error_flag");
        json_.boolean(b.error_flag);
        json_.key("bitstream_number");
        json_.number(b.bitstream_number);
        json_.key("pd");
        json_.number(b.pd);
        // A value the reader could not give is written as null, so the field is there for every
        // burst. The same goes for stuffing_zero below.
        json_.key("payload_bytes");
        if (b.payload_bytes)
            json_.number(*b.payload_bytes);
        else
            json_.null();
        json_.key("period");
        json_.number(b.period);
        json_.key("last");
        json_.boolean(b.last);
        json_.key("stuffing_zero");
        if (b.stuffing_zero)
            json_.boolean(*b.stuffing_zero);
        else
            json_.null();
        json_.key("frames");
        json_.begin_array();
        for (const FrameReport &f : b.frames)
            write_frame(f);
        json_.end_array();
        // Unlike the fields that may be null, this key is present only for a burst that carries a
        // change.
        if (b.change) {
            json_.key("stream_change");
            write_change(*b.change);
        }
        json_.key("anomalies");
        anomalies(b.anomalies);
        json_.end_object();
    }

    // The array of bursts is still open at this point, and a loose anomaly is not one of its
    // elements. It is copied and kept until finish() can write it under its own key.
    void anomaly(const Anomaly &a) override
    {
        if (!summary_only_)
            loose_.push_back(a);
    }

    void finish(const Summary &s) override
    {
        if (!summary_only_) {
            // Closes the array opened in container(); only then can another key follow in the
            // outer object.
            json_.end_array();
            json_.line_break();
            json_.key("stream_anomalies");
            anomalies(loose_);
        }
        json_.line_break();
        json_.key("summary");
        json_.begin_object();
        json_.key("data_bytes");
        json_.number(s.data_bytes);
        json_.key("bursts");
        json_.number(s.bursts);
        json_.key("bursts_by_type");
        json_.begin_object();
        for (const auto &[type, count] : s.bursts_by_type) {
            // The keys are the same labels as in the text report, so a type without a name appears
            // as "type" and its number.
            json_.key(type_label(type));
            json_.number(count);
        }
        json_.end_object();
        // Plain counters are written in the order of this table, each name becoming a key of the
        // summary. A new counter needs only a row here.
        const std::pair<const char *, std::uint64_t> counts[] = {
            {"bursts_little_endian", s.bursts_le},
            {"bursts_big_endian", s.bursts_be},
            {"unread_bursts", s.unread_bursts},
            {"lead_in_bytes", s.lead_in_bytes},
            {"frames", s.frames},
            {"ac3_frames", s.ac3_frames},
            {"eac3_independent_frames", s.eac3_independent},
            {"eac3_dependent_frames", s.eac3_dependent},
            {"crc_failures", s.crc_failures},
            {"pause_bursts", s.pause_bursts},
            {"overruns", s.overruns},
        };
        for (const auto &[name, count] : counts) {
            json_.key(name);
            json_.number(count);
        }
        // Present only when frames were being extracted, so that a 0 means none were written out
        // and not that nobody asked.
        if (extract_) {
            json_.key("frames_extracted");
            json_.number(s.frames_extracted);
        }
        const LeadIn l = lead_in_of(s);
        json_.key("lead_in");
        json_.begin_object();
        // The three byte counts add up to "bytes"; pause_bursts is a number of bursts and not part
        // of that sum.
        const std::pair<const char *, std::uint64_t> lead[] = {
            {"bytes", s.lead_in_bytes},     {"pause_bursts", l.pause_bursts},
            {"pause_bytes", l.pause_bytes}, {"zero_bytes", l.zero_bytes},
            {"other_bytes", l.other_bytes},
        };
        for (const auto &[name, count] : lead) {
            json_.key(name);
            json_.number(count);
        }
        json_.end_object();
        json_.key("data_seconds");
        // Unknown is null, which a reader can tell apart from a length of 0. The duration below is
        // always a number in the summary.
        if (s.data_seconds)
            json_.number(*s.data_seconds, 6);
        else
            json_.null();
        json_.key("duration_seconds");
        json_.number(s.duration_seconds, 6);
        json_.key("stream_rate");
        json_.number(s.stream_rate);
        json_.key("link_rate");
        json_.number(s.link_rate);
        json_.key("stream_changes");
        json_.number(s.stream_changes);
        json_.key("stream_changes_listed");
        json_.begin_array();
        for (const StreamChange &c : s.changes)
            write_change(c);
        json_.end_array();
        json_.key("read_error");
        json_.boolean(s.read_error);
        json_.key("anomalies");
        json_.number(s.anomalies);
        json_.key("anomalies_by_kind");
        json_.begin_object();
        // Only the kinds found in the map get a key, so a missing kind has to be read as having no
        // count.
        for (const auto &[kind, count] : s.anomalies_by_kind) {
            json_.key(anomaly_name(kind));
            json_.number(count);
        }
        json_.end_object();
        json_.key("anomalies_listed");
        anomalies(s.listed);
        json_.key("well_formed");
        json_.boolean(well_formed(s));
        // The first call closes the summary, the second the object opened in container().
        json_.end_object();
        json_.end_object();
        json_.end_document();
    }

  private:
    // Writes the same fields for both codecs, strmtyp and substreamid included, so "codec" has to
    // be read before these are given a meaning.
    void write_frame(const FrameReport &f)
    {
        const FrameHeader &h = f.header;
        json_.begin_object();
        json_.key("offset");
        json_.number(f.offset);
        json_.key("codec");
        json_.string(h.eac3 ? "E-AC-3" : "AC-3");
        json_.key("bsid");
        json_.number(h.bsid);
        json_.key("strmtyp");
        json_.number(h.strmtyp);
        json_.key("substreamid");
        json_.number(h.substreamid);
        json_.key("bsmod");
        json_.number(h.bsmod);
        json_.key("sample_rate");
        json_.number(h.sample_rate);
        json_.key("blocks");
        json_.number(h.blocks);
        json_.key("size");
        json_.number(h.size);
        json_.key("whole");
        json_.boolean(f.whole);
        json_.key("crc1");
        // Null means not checked, which differs from "bad". An E-AC-3 frame has no result for
        // crc1, and a frame that is not whole has none for either CRC.
        if (!f.whole || h.eac3)
            json_.null();
        else
            json_.string(ok(f.crc.crc1_ok));
        json_.key("crc2");
        if (!f.whole)
            json_.null();
        else
            json_.string(ok(f.crc.crc2_ok));
        json_.end_object();
    }

    // Writes only the value, so the caller must have written the key just before.
    void seconds(const std::optional<double> &t)
    {
        if (t)
            json_.number(*t, 6);
        else
            json_.null();
    }

    // Shared by a burst's own change and the summary's list, so both have the same shape.
    void write_change(const StreamChange &c)
    {
        json_.begin_object();
        json_.key("offset");
        json_.number(c.offset);
        json_.key("time_seconds");
        seconds(c.time_seconds);
        json_.key("from_type");
        json_.string(type_label(c.from_type));
        json_.key("from_rate");
        json_.number(c.from_rate);
        json_.key("to_type");
        json_.string(type_label(c.to_type));
        json_.key("to_rate");
        json_.number(c.to_rate);
        json_.key("link_rate");
        json_.number(c.link_rate);
        json_.end_object();
    }

    // Serves a burst's anomalies, the loose ones and the summary's list. An empty list still gives
    // an empty array, so the key before it is never left without a value.
    void anomalies(const std::vector<Anomaly> &list)
    {
        json_.begin_array();
        for (const Anomaly &a : list) {
            json_.begin_object();
            json_.key("offset");
            json_.number(a.offset);
            json_.key("time_seconds");
            seconds(a.time_seconds);
            // Present only for an anomaly that has a gap length, in milliseconds with three
            // decimals.
            if (a.gap_ms) {
                json_.key("gap_ms");
                json_.number(*a.gap_ms, 3);
            }
            json_.key("kind");
            json_.string(anomaly_name(a.kind));
            json_.key("text");
            json_.string(a.text);
            json_.end_object();
        }
        json_.end_array();
    }

    tools::JsonWriter json_;
    std::string name_;
    bool summary_only_;
    bool extract_;
    unsigned capture_rate_;
    // Anomalies outside a burst, in order of arrival. Stays empty in a summary-only report.
    std::vector<Anomaly> loose_;
};

} // namespace

// Splits the lead-in so that the parts add up to its total exactly. With 1000 bytes, of which 600
// in pause bursts and 300 zeros, 100 are left as other.
LeadIn lead_in_of(const Summary &s)
{
    LeadIn l;
    l.pause_bursts = s.lead_in_pause_bursts;
    // Both limits keep the unsigned subtractions from wrapping round. With a total of 1000, 600
    // pause bytes and 500 zeros, the zeros are cut to 400 and other becomes 0.
    l.pause_bytes = std::min(s.lead_in_pause_bytes, s.lead_in_bytes);
    l.zero_bytes =
        std::min(s.lead_in_zero_bytes, s.lead_in_bytes - l.pause_bytes);
    l.other_bytes = s.lead_in_bytes - l.pause_bytes - l.zero_bytes;
    return l;
}

// Input without a single burst has nothing to complain about, yet it is not well-formed, hence the
// test on bursts. A read error also rules it out, as the rest of the input was not seen.
bool well_formed(const Summary &s)
{
    return s.anomalies == 0 && s.bursts > 0 && !s.read_error;
}

// The report keeps `out` as a plain pointer, so the stream must stay open until finish() has
// returned. The name is copied.
std::unique_ptr<Sink> make_text_report(std::FILE *out,
                                       const std::string &input_name,
                                       bool summary_only, unsigned capture_rate)
{
    return std::make_unique<TextReport>(out, input_name, summary_only,
                                        capture_rate);
}

// `out` must outlive the report here too. `extract` only decides whether the summary holds the
// number of extracted frames; the extraction is not done by this sink.
std::unique_ptr<Sink> make_json_report(std::FILE *out,
                                       const std::string &input_name,
                                       bool summary_only, bool extract,
                                       unsigned capture_rate)
{
    return std::make_unique<JsonReport>(out, input_name, summary_only, extract,
                                        capture_rate);
}

} // namespace softrkv::inspect
