#include "report.h"

#include <cinttypes>
#include <vector>

namespace softrkv::inspect
{
namespace
{

unsigned long long ull(std::uint64_t v)
{
    return static_cast<unsigned long long>(v);
}

std::string type_label(int type)
{
    const std::string name = data_type_name(type);
    return name.empty() ? "type " + std::to_string(type) : name;
}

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

std::string frame_codec(const FrameHeader &h)
{
    if (!h.eac3)
        return "AC-3";
    return h.strmtyp == 1 ? "E-AC-3 dependent" : "E-AC-3 independent";
}

class TextReport : public Sink
{
  public:
    TextReport(std::FILE *out, std::string name)
        : out_(out), name_(std::move(name))
    {
    }

    void container(const ContainerInfo &c) override
    {
        std::fprintf(out_, "input %s: ", name_.c_str());
        if (c.kind == ContainerInfo::Kind::bare) {
            std::fputs("bare burst stream\n", out_);
            return;
        }
        std::string format = format_name(c.format_tag);
        if (c.format_tag == 0xFFFE)
            format = "extensible, " + format_name(c.sub_format);
        std::fprintf(out_,
                     "%s WAVE, %s, %d channels, %d bits, %u Hz, data at "
                     "%llu",
                     c.kind == ContainerInfo::Kind::rf64 ? "RF64" : "RIFF",
                     format.c_str(), c.channels, c.bits, c.sample_rate,
                     ull(c.data_offset));
        if (c.data_size)
            std::fprintf(out_, ", %llu bytes\n", ull(*c.data_size));
        else
            std::fputs(", to the end\n", out_);
    }

    void burst(const BurstReport &b) override
    {
        std::fprintf(out_,
                     "burst %llu at %llu: %s (type %d), %s, Pc 0x%04x "
                     "(bsmod %d, error flag %d, bitstream %d), Pd %u",
                     ull(b.number), ull(b.offset),
                     type_label(b.data_type).c_str(), b.data_type,
                     b.order == WordOrder::little_endian ? "little-endian"
                                                         : "big-endian",
                     b.pc, b.bsmod, b.error_flag ? 1 : 0, b.bitstream_number,
                     b.pd);
        if (b.payload_bytes)
            std::fprintf(out_, " (%llu bytes)", ull(*b.payload_bytes));
        std::fprintf(out_, ", period %llu%s", ull(b.period),
                     b.last ? " (to the end)" : "");
        if (b.stuffing_zero)
            std::fputs(*b.stuffing_zero ? ", stuffing zero"
                                        : ", stuffing NOT zero",
                       out_);
        std::fputc('\n', out_);
        for (const FrameReport &f : b.frames) {
            const FrameHeader &h = f.header;
            std::fprintf(out_, "  frame at %llu: %s, bsid %d", ull(f.offset),
                         frame_codec(h).c_str(), h.bsid);
            if (h.eac3)
                std::fprintf(out_, ", substream %d", h.substreamid);
            else
                std::fprintf(out_, ", bsmod %d", h.bsmod);
            std::fprintf(out_, ", %d Hz, %d blocks, %zu bytes", h.sample_rate,
                         h.blocks, h.size);
            if (!f.whole)
                std::fputs(", not whole\n", out_);
            else if (h.eac3)
                std::fprintf(out_, ", CRC %s\n", ok(f.crc.crc2_ok));
            else
                std::fprintf(out_, ", crc1 %s, crc2 %s\n", ok(f.crc.crc1_ok),
                             ok(f.crc.crc2_ok));
        }
        for (const Anomaly &a : b.anomalies)
            print_anomaly("  ", a);
    }

    void anomaly(const Anomaly &a) override
    {
        print_anomaly("", a);
    }

    void finish(const Summary &s) override
    {
        std::fprintf(out_, "summary\n  data          %llu bytes\n",
                     ull(s.data_bytes));
        std::fprintf(out_, "  bursts        %llu", ull(s.bursts));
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
        std::fprintf(out_,
                     "  lead-in       %llu bytes before the first burst\n",
                     ull(s.lead_in_bytes));
        std::fprintf(out_,
                     "  frames        %llu (AC-3 %llu, E-AC-3 independent "
                     "%llu, dependent %llu), CRC failures %llu\n",
                     ull(s.frames), ull(s.ac3_frames), ull(s.eac3_independent),
                     ull(s.eac3_dependent), ull(s.crc_failures));
        std::fprintf(out_, "  duration      %.3f s\n", s.duration_seconds);
        if (s.link_rate == 0)
            std::fputs("  link rate     unknown (no frame read)\n", out_);
        else if (s.link_type == kTypeEac3)
            std::fprintf(out_,
                         "  link rate     %u Hz (E-AC-3: four times %d Hz)\n",
                         s.link_rate, s.stream_rate);
        else
            std::fprintf(out_, "  link rate     %u Hz (%s at %d Hz)\n",
                         s.link_rate, type_label(s.link_type).c_str(),
                         s.stream_rate);
        if (s.read_error)
            std::fputs("  read error    the input could not be read to its "
                       "end\n",
                       out_);
        std::fprintf(out_, "  anomalies     %llu\n", ull(s.anomalies));
        for (const Anomaly &a : s.listed)
            print_anomaly("    ", a);
        if (s.anomalies > s.listed.size())
            std::fprintf(out_, "    ... %llu more, each with its burst above\n",
                         ull(s.anomalies - s.listed.size()));
        const bool good = s.anomalies == 0 && s.bursts > 0 && !s.read_error;
        std::fprintf(out_, "  verdict       %s\n",
                     good ? "well-formed" : "NOT well-formed");
    }

  private:
    void print_anomaly(const char *indent, const Anomaly &a)
    {
        std::fprintf(out_, "%sanomaly at %llu [%s]: %s\n", indent,
                     ull(a.offset), anomaly_name(a.kind), a.text.c_str());
    }

    std::FILE *out_;
    std::string name_;
};

class JsonReport : public Sink
{
  public:
    JsonReport(std::FILE *out, std::string name)
        : out_(out), name_(std::move(name))
    {
    }

    void container(const ContainerInfo &c) override
    {
        std::fprintf(out_, "{\"input\":%s,\"container\":{\"kind\":\"%s\"",
                     json_string(name_).c_str(), container_kind(c.kind));
        if (c.kind != ContainerInfo::Kind::bare) {
            std::fprintf(out_,
                         ",\"format_tag\":%u,\"sub_format\":%u,\"channels\":%d,"
                         "\"bits\":%d,\"sample_rate\":%u,\"data_offset\":%llu,"
                         "\"data_size\":",
                         c.format_tag, c.sub_format, c.channels, c.bits,
                         c.sample_rate, ull(c.data_offset));
            if (c.data_size)
                std::fprintf(out_, "%llu", ull(*c.data_size));
            else
                std::fputs("null", out_);
        }
        std::fputs("},\n\"bursts\":[", out_);
    }

    void burst(const BurstReport &b) override
    {
        std::fprintf(
            out_,
            "%s\n{\"number\":%llu,\"offset\":%llu,\"byte_order\":\"%s\","
            "\"pc\":%u,\"data_type\":%d,\"type_name\":%s,"
            "\"bsmod\":%d,\"error_flag\":%s,\"bitstream_number\":%d,"
            "\"pd\":%u,\"payload_bytes\":",
            first_ ? "" : ",", ull(b.number), ull(b.offset),
            b.order == WordOrder::little_endian ? "le" : "be", b.pc,
            b.data_type, json_string(type_label(b.data_type)).c_str(), b.bsmod,
            b.error_flag ? "true" : "false", b.bitstream_number, b.pd);
        first_ = false;
        if (b.payload_bytes)
            std::fprintf(out_, "%llu", ull(*b.payload_bytes));
        else
            std::fputs("null", out_);
        std::fprintf(out_, ",\"period\":%llu,\"last\":%s,\"stuffing_zero\":%s,",
                     ull(b.period), b.last ? "true" : "false",
                     !b.stuffing_zero   ? "null"
                     : *b.stuffing_zero ? "true"
                                        : "false");
        std::fputs("\"frames\":[", out_);
        const char *sep = "";
        for (const FrameReport &f : b.frames) {
            const FrameHeader &h = f.header;
            std::fprintf(out_,
                         "%s{\"offset\":%llu,\"codec\":\"%s\",\"bsid\":%d,"
                         "\"strmtyp\":%d,\"substreamid\":%d,\"bsmod\":%d,"
                         "\"sample_rate\":%d,\"blocks\":%d,\"size\":%zu,"
                         "\"whole\":%s,\"crc1\":%s,\"crc2\":%s}",
                         sep, ull(f.offset), h.eac3 ? "E-AC-3" : "AC-3", h.bsid,
                         h.strmtyp, h.substreamid, h.bsmod, h.sample_rate,
                         h.blocks, h.size, f.whole ? "true" : "false",
                         !f.whole || h.eac3 ? "null"
                         : f.crc.crc1_ok    ? "\"ok\""
                                            : "\"bad\"",
                         !f.whole        ? "null"
                         : f.crc.crc2_ok ? "\"ok\""
                                         : "\"bad\"");
            sep = ",";
        }
        std::fputs("],\"anomalies\":", out_);
        print_anomalies(b.anomalies);
        std::fputc('}', out_);
    }

    void anomaly(const Anomaly &a) override
    {
        loose_.push_back(a);
    }

    void finish(const Summary &s) override
    {
        std::fputs("],\n\"stream_anomalies\":", out_);
        print_anomalies(loose_);
        std::fprintf(out_,
                     ",\n\"summary\":{\"data_bytes\":%llu,\"bursts\":%llu,"
                     "\"bursts_by_type\":{",
                     ull(s.data_bytes), ull(s.bursts));
        const char *sep = "";
        for (const auto &[type, count] : s.bursts_by_type) {
            std::fprintf(out_, "%s%s:%llu", sep,
                         json_string(type_label(type)).c_str(), ull(count));
            sep = ",";
        }
        std::fprintf(
            out_,
            "},\"bursts_little_endian\":%llu,\"bursts_big_endian\":%llu,"
            "\"lead_in_bytes\":%llu,\"frames\":%llu,\"ac3_frames\":%llu,"
            "\"eac3_independent_frames\":%llu,\"eac3_dependent_frames\":%llu,"
            "\"crc_failures\":%llu,\"frames_extracted\":%llu,"
            "\"duration_seconds\":%.6f,\"stream_rate\":%d,\"link_rate\":%u,"
            "\"read_error\":%s,\"anomalies\":%llu,\"anomalies_by_kind\":{",
            ull(s.bursts_le), ull(s.bursts_be), ull(s.lead_in_bytes),
            ull(s.frames), ull(s.ac3_frames), ull(s.eac3_independent),
            ull(s.eac3_dependent), ull(s.crc_failures), ull(s.frames_extracted),
            s.duration_seconds, s.stream_rate, s.link_rate,
            s.read_error ? "true" : "false", ull(s.anomalies));
        sep = "";
        for (const auto &[kind, count] : s.anomalies_by_kind) {
            std::fprintf(out_, "%s\"%s\":%llu", sep, anomaly_name(kind),
                         ull(count));
            sep = ",";
        }
        std::fputs("},\"anomalies_listed\":", out_);
        print_anomalies(s.listed);
        const bool good = s.anomalies == 0 && s.bursts > 0 && !s.read_error;
        std::fprintf(out_, ",\"well_formed\":%s}}\n", good ? "true" : "false");
    }

  private:
    void print_anomalies(const std::vector<Anomaly> &list)
    {
        std::fputc('[', out_);
        const char *sep = "";
        for (const Anomaly &a : list) {
            std::fprintf(out_,
                         "%s{\"offset\":%llu,\"kind\":\"%s\",\"text\":%s}", sep,
                         ull(a.offset), anomaly_name(a.kind),
                         json_string(a.text).c_str());
            sep = ",";
        }
        std::fputc(']', out_);
    }

    std::FILE *out_;
    std::string name_;
    bool first_ = true;
    std::vector<Anomaly> loose_;
};

} // namespace

std::string json_string(const std::string &text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::unique_ptr<Sink> make_text_report(std::FILE *out,
                                       const std::string &input_name)
{
    return std::make_unique<TextReport>(out, input_name);
}

std::unique_ptr<Sink> make_json_report(std::FILE *out,
                                       const std::string &input_name)
{
    return std::make_unique<JsonReport>(out, input_name);
}

} // namespace softrkv::inspect
