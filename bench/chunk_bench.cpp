// Cost of ddp_decoder_process per chunk on real frames, next to four
// references run on the same frames in the same binary:
//  - floor: the bytes that must move for a chunk, as plain loops and
//    memcpy/memset: the chunk copied in word-swapped, the frame copied into
//    the store, and for each completed period the burst staged (preamble
//    and payload), the caller's 6144 PCM bytes and the whole raw period
//    (preamble, payload, zero stuffing);
//  - floor+log: the floor making the log calls the library must make per
//    chunk, into the same host (they are part of what a chunk produces);
//  - lavf: libavformat's spdif muxer through its public API, writing into
//    an I/O context that discards (built only when libavformat is found);
//  - gst: GStreamer's IEC 61937 payloader, gst_audio_iec61937_payload(),
//    which writes one burst per frame and no PCM (built only when
//    gstreamer-audio-1.0 is found; run where a frame is a period).
// After the run a table gives, per stream kind, the median times and the
// ratios of ours to each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_floor.h"
#include "bench_frames.h"
#include "log_sink.h"
#include "softrkv.h"

#ifdef SOFTRKV_BENCH_HAVE_GST
#include <gst/gst.h>
// gst/audio/gstaudioiec61937.h declares its two functions without C linkage.
extern "C" {
#include <gst/audio/audio.h>
}
#endif
#ifdef SOFTRKV_BENCH_HAVE_LAVF
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}
#endif

namespace
{

using softrkv::bench::Bytes;
using softrkv::bench::fewer_blocks_from;
using softrkv::bench::Floor;
using softrkv::bench::FloorBuffers;
using softrkv::bench::Kind;
using softrkv::bench::read_file;
using softrkv::bench::split_frames;

// ---- Frames -----------------------------------------------------------------

struct Stream {
    Kind kind;
    const char *tag;   // benchmark name part
    const char *label; // table label
    bool is_ddp;
    int frames_per_period;
    std::vector<Bytes> frames;
    double mean_bytes = 0;
};

std::vector<Stream> &streams()
{
    static std::vector<Stream> all;
    return all;
}

bool load_streams()
{
    const std::string dir = SOFTRKV_BENCH_DATA;
    const auto ac3 = split_frames(read_file(dir + "/tone-5.1-448k.ac3"));
    const auto eac3 = split_frames(read_file(dir + "/tone-5.1-640k.eac3"));
    if (ac3.size() < 6 || eac3.size() < 6) {
        std::fprintf(stderr, "no frames in %s (run bench/make_frames.sh)\n",
                     dir.c_str());
        return false;
    }
    // Whole periods only, so every pass over the frames is alike.
    const auto cut = [&eac3](unsigned blocks) {
        std::vector<Bytes> frames;
        for (const Bytes &f : eac3)
            frames.push_back(fewer_blocks_from(f, blocks));
        frames.resize(frames.size() / 6 * 6);
        return frames;
    };

    streams() = {
        {Kind::ac3, "ac3", "AC-3 5.1 448k", false, 1, ac3},
        {Kind::eac3_six, "eac3-6blk", "E-AC-3 5.1 640k, 6 blocks", true, 1,
         eac3},
        {Kind::eac3_few, "eac3-3blk", "E-AC-3 3 blocks/frame", true, 2, cut(3)},
        {Kind::eac3_few, "eac3-2blk", "E-AC-3 2 blocks/frame", true, 3, cut(2)},
        {Kind::eac3_few, "eac3-1blk", "E-AC-3 1 block/frame", true, 6, cut(1)},
    };
    for (Stream &s : streams()) {
        double sum = 0;
        for (const Bytes &f : s.frames)
            sum += static_cast<double>(f.size());
        s.mean_bytes = sum / static_cast<double>(s.frames.size());
    }
    return true;
}

// ---- Buffers
// ------------------------------------------------------------------

// The caller's buffers and the floor's own, made once in one block so that
// every benchmark writes to the same addresses. Each copy's destination
// lies half a 4 KiB page from its source (input to store, store to the
// staged payload, staged burst to raw), so no copy has its loads falsely
// wait on its own stores (4K aliasing), which would make timings hang on
// where malloc happened to put things.
struct Buffers {
    uint8_t *input, *store, *staging, *pcm, *raw;
};

const Buffers &buffers()
{
    static const Buffers b = [] {
        constexpr size_t kPage = 4096, kInput = 0, kStore = 4 * kPage + 2048,
                         kStaging = 17 * kPage - 8, kPcm = 23 * kPage + 1024,
                         kRaw = 25 * kPage + 2040,
                         kTotal = kRaw + SOFTRKV_MAX_RAW_SIZE;
        static_assert(kStore >= kInput + SOFTRKV_INPUT_BUFFER_SIZE &&
                      kStaging >= kStore + SOFTRKV_FRAME_STORE_SIZE &&
                      kPcm >= kStaging + 8 + SOFTRKV_MAX_RAW_SIZE &&
                      kRaw >= kPcm + SOFTRKV_PCM_PERIOD_SIZE);
        auto *block = static_cast<uint8_t *>(std::aligned_alloc(4096, kTotal));
        std::memset(block, 0, kTotal);
        return Buffers{block + kInput, block + kStore, block + kStaging,
                       block + kPcm, block + kRaw};
    }();
    return b;
}

// ---- The library ------------------------------------------------------------

void bm_ours(benchmark::State &state, const Stream *s, int mode)
{
    rkv_handle_t *h = nullptr;
    if (ddp_decoder_init(nullptr, mode, &h) != 0) {
        state.SkipWithError("ddp_decoder_init failed");
        return;
    }
    uint8_t *const pcm = buffers().pcm, *const raw = buffers().raw;
    int32_t used = 0, pcm_size = 0, raw_size = 0;
    pcm_out_info info{};
    const uint8_t ddp_flag = s->is_ddp ? 1 : 0;
    const size_t n = s->frames.size();
    long delivered = 0;
    size_t i = 0;
    const long calls_before = softrkv::bench::log_calls();
    const long lines_before = softrkv::bench::log_lines_formatted();
    for (auto _ : state) {
        const Bytes &f = s->frames[i];
        const int32_t r = ddp_decoder_process(
            f.data(), static_cast<int32_t>(f.size()), &used, ddp_flag, pcm,
            &pcm_size, &info, raw, &raw_size, h);
        delivered += r == SOFTRKV_STATUS_OK;
        benchmark::DoNotOptimize(r);
        if (++i == n)
            i = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(
        static_cast<double>(state.iterations()) * s->mean_bytes));
    const auto per_chunk = [&state](long n) {
        return static_cast<double>(n) / static_cast<double>(state.iterations());
    };
    const long lines = softrkv::bench::log_lines_formatted() - lines_before;
    state.counters["periods"] = per_chunk(delivered);
    state.counters["log_dropped"] =
        per_chunk(softrkv::bench::log_calls() - calls_before - lines);
    state.counters["log_formatted"] = per_chunk(lines);
    ddp_decoder_cleanup(h);
    std::free(h);
}

// ---- The floor --------------------------------------------------------------

// The floor: the bytes that must move; `with_log`: and the library's log
// calls (floor+log).
void run_floor(benchmark::State &state, const Stream *s, int mode,
               bool with_log)
{
    const Buffers &b = buffers();
    FloorBuffers fb{b.input, b.store, b.staging, b.pcm, b.raw};
    benchmark::DoNotOptimize(fb);
    Floor floor(fb, s->kind, s->frames_per_period, mode, with_log);
    const size_t n = s->frames.size();
    size_t i = 0;
    for (auto _ : state) {
        const Bytes &f = s->frames[i];
        floor.chunk(f.data(), f.size());
        benchmark::ClobberMemory();
        if (++i == n)
            i = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(
        static_cast<double>(state.iterations()) * s->mean_bytes));
}

void bm_floor(benchmark::State &state, const Stream *s, int mode)
{
    run_floor(state, s, mode, false);
}

void bm_floor_log(benchmark::State &state, const Stream *s, int mode)
{
    const long calls_before = softrkv::bench::log_calls();
    const long lines_before = softrkv::bench::log_lines_formatted();
    run_floor(state, s, mode, true);
    const double n = static_cast<double>(state.iterations());
    const long lines = softrkv::bench::log_lines_formatted() - lines_before;
    state.counters["log_dropped"] =
        static_cast<double>(softrkv::bench::log_calls() - calls_before -
                            lines) /
        n;
    state.counters["log_formatted"] = static_cast<double>(lines) / n;
}

// ---- The host log
// -------------------------------------------------------------

// What one log call of the library costs the host: a VERBOSE trace (dropped
// on its priority) and the INFO line that one-block E-AC-3 frames log.
void bm_log_dropped(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(__android_log_print(
            SOFTRKV_LOG_VERBOSE, "SoftRKV",
            "[=====]--[%s::%d]--[avail:%d]--[bytesconsumed:%d]--[timeslice:%d]"
            "--[err:%d]--[pRkv->sumblks:%d]--[current_strmtyp:%d]\n",
            "rkv_process", 123, 2560, 0, 1, 0, 6, 0));
}

void bm_log_formatted(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(__android_log_print(
            SOFTRKV_LOG_INFO, "SoftRKV", "rkv_process: incomplete frame"));
}

// ---- libavformat's spdif muxer ----------------------------------------------

#ifdef SOFTRKV_BENCH_HAVE_LAVF
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int discard(void *, const uint8_t *, int size)
#else
int discard(void *, uint8_t *, int size)
#endif
{
    return size;
}

void bm_lavf(benchmark::State &state, const Stream *s)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext *ctx = nullptr;
    if (avformat_alloc_output_context2(&ctx, nullptr, "spdif", nullptr) < 0) {
        state.SkipWithError("no spdif muxer");
        return;
    }
    constexpr int kIoBytes = 32768;
    auto *io_buf = static_cast<uint8_t *>(av_malloc(kIoBytes));
    AVIOContext *io = avio_alloc_context(io_buf, kIoBytes, 1, nullptr, nullptr,
                                         discard, nullptr);
    ctx->pb = io;
    AVStream *st = avformat_new_stream(ctx, nullptr);
    st->time_base = AVRational{1, 48000};
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = s->is_ddp ? AV_CODEC_ID_EAC3 : AV_CODEC_ID_AC3;
    st->codecpar->sample_rate = 48000;
    av_channel_layout_default(&st->codecpar->ch_layout, 6);
    AVPacket *pkt = av_packet_alloc();
    if (avformat_write_header(ctx, nullptr) < 0) {
        state.SkipWithError("avformat_write_header failed");
    } else {
        const int64_t step = 1536 / s->frames_per_period;
        const size_t n = s->frames.size();
        int64_t pts = 0;
        size_t i = 0;
        for (auto _ : state) {
            const Bytes &f = s->frames[i];
            pkt->data = const_cast<uint8_t *>(f.data());
            pkt->size = static_cast<int>(f.size());
            pkt->stream_index = 0;
            pkt->pts = pkt->dts = pts;
            pkt->duration = step;
            pts += step;
            const int r = av_write_frame(ctx, pkt);
            benchmark::DoNotOptimize(r);
            if (++i == n)
                i = 0;
        }
        av_write_trailer(ctx);
    }
    state.SetBytesProcessed(static_cast<int64_t>(
        static_cast<double>(state.iterations()) * s->mean_bytes));
    av_packet_free(&pkt);
    avformat_free_context(ctx);
    av_freep(&io->buffer);
    avio_context_free(&io);
}
#endif

// ---- GStreamer's IEC 61937 payloader ----------------------------------------

#ifdef SOFTRKV_BENCH_HAVE_GST
// The payloader's ring-buffer settings for the stream, or false. They are
// read from caps; without a latency_time the parse fails, and E-AC-3 needs
// frame alignment.
bool gst_ring_for(const Stream &s, GstAudioRingBufferSpec *ring)
{
    gst_init(nullptr, nullptr);
    GstCaps *caps = gst_caps_from_string(
        s.is_ddp ? "audio/x-eac3, framed=(boolean)true, "
                   "alignment=(string)frame, rate=(int)48000, channels=(int)6"
                 : "audio/x-ac3, framed=(boolean)true, rate=(int)48000, "
                   "channels=(int)6");
    *ring = GstAudioRingBufferSpec{};
    ring->latency_time = 10000;
    ring->buffer_time = 200000;
    const bool ok = caps && gst_audio_ring_buffer_parse_caps(ring, caps);
    if (caps)
        gst_caps_unref(caps);
    return ok;
}

// Our burst for the stream's first frame (delivered with the second chunk)
// next to the payloader's for the same frame: the same bytes, or the
// comparison would not be of like with like.
bool gst_burst_matches_ours(const Stream &s, const GstAudioRingBufferSpec &ring,
                            uint8_t *gst_raw, size_t gst_size)
{
    const Bytes &first = s.frames[0];
    if (!gst_audio_iec61937_payload(
            first.data(), static_cast<guint>(first.size()), gst_raw,
            static_cast<guint>(gst_size), &ring, G_BIG_ENDIAN))
        return false;
    rkv_handle_t *h = nullptr;
    if (ddp_decoder_init(nullptr, SOFTRKV_MODE_AC3_EAC3, &h) != 0)
        return false;
    Bytes pcm(SOFTRKV_PCM_PERIOD_SIZE), raw(SOFTRKV_MAX_RAW_SIZE);
    int32_t used = 0, pcm_size = 0, raw_size = 0, r = -1;
    pcm_out_info info{};
    for (size_t k = 0; k < 2; ++k)
        r = ddp_decoder_process(s.frames[k].data(),
                                static_cast<int32_t>(s.frames[k].size()), &used,
                                s.is_ddp ? 1 : 0, pcm.data(), &pcm_size, &info,
                                raw.data(), &raw_size, h);
    ddp_decoder_cleanup(h);
    std::free(h);
    return r == SOFTRKV_STATUS_OK &&
           static_cast<size_t>(raw_size) == gst_size &&
           std::memcmp(raw.data(), gst_raw, gst_size) == 0;
}

void bm_gst(benchmark::State &state, const Stream *s)
{
    GstAudioRingBufferSpec ring;
    if (!gst_ring_for(*s, &ring)) {
        state.SkipWithError("gst_audio_ring_buffer_parse_caps failed");
        return;
    }
    const size_t size = gst_audio_iec61937_frame_size(&ring);
    uint8_t *const raw = buffers().raw;
    if (size == 0 || size > SOFTRKV_MAX_RAW_SIZE) {
        state.SkipWithError("unexpected IEC 61937 frame size");
    } else if (!gst_burst_matches_ours(*s, ring, raw, size)) {
        state.SkipWithError("the payloader's burst differs from ours");
    } else {
        const size_t n = s->frames.size();
        size_t i = 0;
        for (auto _ : state) {
            const Bytes &f = s->frames[i];
            const gboolean ok = gst_audio_iec61937_payload(
                f.data(), static_cast<guint>(f.size()), raw,
                static_cast<guint>(size), &ring, G_BIG_ENDIAN);
            benchmark::DoNotOptimize(ok);
            benchmark::ClobberMemory();
            if (++i == n)
                i = 0;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(
        static_cast<double>(state.iterations()) * s->mean_bytes));
    if (ring.caps)
        gst_caps_unref(ring.caps);
}
#endif

// ---- Ratio table ------------------------------------------------------------

// Keeps every run for the console and, per benchmark, its median CPU time
// per chunk for the table printed at the end.
class TableReporter : public benchmark::ConsoleReporter
{
  public:
    TableReporter() : ConsoleReporter(OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median")
                    median_[name] = r.GetAdjustedCPUTime();
            } else {
                samples_[name].push_back(r.GetAdjustedCPUTime());
            }
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            for (const char *c : {"log_dropped", "log_formatted"})
                if (auto it = r.counters.find(c); it != r.counters.end())
                    counters_[name + ":" + c] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        print_table();
    }

  private:
    double median(const std::string &name) const
    {
        if (auto m = median_.find(name); m != median_.end())
            return m->second;
        auto s = samples_.find(name);
        if (s == samples_.end() || s->second.empty())
            return 0;
        std::vector<double> v = s->second;
        std::sort(v.begin(), v.end());
        const size_t k = v.size() / 2;
        return v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2;
    }

    // A reference's time and ours over it, "-" where it did not run.
    struct Cell {
        char ns[16] = "-";
        char ratio[16] = "-";
    };

    static Cell cell(double ours, double reference)
    {
        Cell c;
        if (reference > 0) {
            std::snprintf(c.ns, sizeof c.ns, "%.1f", reference);
            std::snprintf(c.ratio, sizeof c.ratio, "%.2f", ours / reference);
        }
        return c;
    }

    double counter(const std::string &name, const char *c) const
    {
        auto it = counters_.find(name + ":" + c);
        return it == counters_.end() ? 0 : it->second;
    }

    void print_table() const
    {
        const double dropped_ns = median("log/verbose-dropped");
        const double formatted_ns = median("log/info-formatted");
        std::printf("\nMedian CPU time per chunk (ns). floor: the bytes that "
                    "must move; flog: floor+log, the floor making the log "
                    "calls the library must make per chunk, into this host; "
                    "+log: the floor plus those calls' cost measured apart "
                    "(%.1f ns a dropped VERBOSE call, %.1f ns a formatted "
                    "INFO line); lavf: libavformat's spdif muxer; gst: "
                    "GStreamer's IEC 61937 payloader (one frame per burst, "
                    "no PCM)\n",
                    dropped_ns, formatted_ns);
        std::printf("%-27s %4s %7s %7s %7s %7s %7s %7s %6s %6s %6s %6s %6s\n",
                    "stream", "mode", "ours", "floor", "flog", "+log", "lavf",
                    "gst", "/floor", "/flog", "/+log", "/lavf", "/gst");
        std::string mismatch;
        for (const Stream &s : streams()) {
            for (int mode : {0, 2}) {
                const std::string m = "/mode:" + std::to_string(mode);
                const std::string ours_name = std::string("ours/") + s.tag + m;
                const std::string flog_name =
                    std::string("floor+log/") + s.tag + m;
                const double ours = median(ours_name);
                const double floor = median(std::string("floor/") + s.tag + m);
                const double flog = median(flog_name);
                const double with_log =
                    floor + counter(ours_name, "log_dropped") * dropped_ns +
                    counter(ours_name, "log_formatted") * formatted_ns;
                for (const char *c : {"log_dropped", "log_formatted"})
                    if (std::abs(counter(ours_name, c) -
                                 counter(flog_name, c)) > 0.01)
                        mismatch += " " + flog_name + ":" + c;
                Cell lavf, gst;
                if (mode == 2) {
                    lavf = cell(ours, median(std::string("lavf/") + s.tag));
                    gst = cell(ours, median(std::string("gst/") + s.tag));
                }
                std::printf("%-27s %4d %7.1f %7.1f %7.1f %7.1f %7s %7s %6.2f "
                            "%6.2f %6.2f %6s %6s\n",
                            s.label, mode, ours, floor, flog, with_log, lavf.ns,
                            gst.ns, floor > 0 ? ours / floor : 0.0,
                            flog > 0 ? ours / flog : 0.0,
                            with_log > 0 ? ours / with_log : 0.0, lavf.ratio,
                            gst.ratio);
            }
        }
        if (!mismatch.empty())
            std::printf("floor+log makes other log calls than the library "
                        "per chunk:%s\n",
                        mismatch.c_str());
#ifdef SOFTRKV_BENCH_PLATFORM_LOG
        std::printf("\nThrough the platform log (liblog, its stderr logger; "
                    "stderr as the run gives it): ours with liblog's default "
                    "minimum priority, quiet with it set to ERROR\n");
        std::printf("%-27s %4s %9s %7s %7s %7s %7s\n", "stream", "mode", "ours",
                    "quiet", "floor", "/floor", "q/floor");
        for (const Stream &s : streams())
            for (int mode : {0, 2}) {
                const std::string m =
                    std::string(s.tag) + "/mode:" + std::to_string(mode);
                const double ours = median("ours/" + m);
                const double quiet = median("quiet/" + m);
                const double floor = median("floor/" + m);
                std::printf("%-27s %4d %9.1f %7.1f %7.1f %7.2f %7.2f\n",
                            s.label, mode, ours, quiet, floor,
                            floor > 0 ? ours / floor : 0.0,
                            floor > 0 ? quiet / floor : 0.0);
            }
#endif
        std::printf("host log: %ld INFO/ERROR lines formatted, VERBOSE "
                    "dropped%s%s\n",
                    softrkv::bench::log_lines_formatted(),
                    *softrkv::bench::first_error_line() ? "; first ERROR: "
                                                        : "",
                    softrkv::bench::first_error_line());
    }

    std::map<std::string, double> median_;
    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> counters_;
};

#ifdef SOFTRKV_BENCH_PLATFORM_LOG
// liblog's own filter: with the minimum priority at ERROR, the library's
// INFO lines are dropped before they are formatted.
extern "C" int __android_log_set_minimum_priority(int priority);

void bm_ours_quiet(benchmark::State &state, const Stream *s, int mode)
{
    const int before = __android_log_set_minimum_priority(SOFTRKV_LOG_ERROR);
    bm_ours(state, s, mode);
    __android_log_set_minimum_priority(before);
}
#endif

void register_all()
{
    benchmark::RegisterBenchmark("log/verbose-dropped", bm_log_dropped);
    benchmark::RegisterBenchmark("log/info-formatted", bm_log_formatted);
    for (const Stream &s : streams()) {
        for (int mode : {0, 2}) {
            const std::string m = "/mode:" + std::to_string(mode);
            benchmark::RegisterBenchmark(
                (std::string("ours/") + s.tag + m).c_str(), bm_ours, &s, mode);
            benchmark::RegisterBenchmark(
                (std::string("floor/") + s.tag + m).c_str(), bm_floor, &s,
                mode);
            benchmark::RegisterBenchmark(
                (std::string("floor+log/") + s.tag + m).c_str(), bm_floor_log,
                &s, mode);
#ifdef SOFTRKV_BENCH_PLATFORM_LOG
            benchmark::RegisterBenchmark(
                (std::string("quiet/") + s.tag + m).c_str(), bm_ours_quiet, &s,
                mode);
#endif
        }
#ifdef SOFTRKV_BENCH_HAVE_LAVF
        benchmark::RegisterBenchmark((std::string("lavf/") + s.tag).c_str(),
                                     bm_lavf, &s);
#endif
#ifdef SOFTRKV_BENCH_HAVE_GST
        // The payloader makes one burst of each frame: like with like only
        // where a frame is a whole period.
        if (s.frames_per_period == 1)
            benchmark::RegisterBenchmark((std::string("gst/") + s.tag).c_str(),
                                         bm_gst, &s);
#endif
    }
}

bool has_flag(int argc, char **argv, const char *prefix)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (!load_streams())
        return 1;
    // Medians of 15 repetitions run in random order, so that a slow spell
    // of a shared machine falls on every benchmark alike, unless the
    // command line says otherwise.
    std::vector<char *> args(argv, argv + argc);
    static char reps[] = "--benchmark_repetitions=15";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char min_time[] = "--benchmark_min_time=0.2";
    static char aggr[] = "--benchmark_display_aggregates_only=true";
    if (!has_flag(argc, argv, "--benchmark_repetitions"))
        args.push_back(reps);
    if (!has_flag(argc, argv, "--benchmark_enable_random_interleaving"))
        args.push_back(interleave);
    if (!has_flag(argc, argv, "--benchmark_min_time"))
        args.push_back(min_time);
    if (!has_flag(argc, argv, "--benchmark_display_aggregates_only") &&
        !has_flag(argc, argv, "--benchmark_report_aggregates_only"))
        args.push_back(aggr);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    register_all();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
