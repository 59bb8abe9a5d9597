/*
 * Runs the convert command for one input, from the parsed options to the exit status. convert()
 * probes the input's head, refuses what is already in bursts, lets InputTrack find the stream and
 * hands it to a FileRun, or passes the whole job to convert_batch() when an output directory is
 * given. FileRun is the host of the shared Conversion: it opens the outputs at the first frame,
 * lends them as burst space, commits each period and keeps the summary. finish() then closes the
 * outputs and prints the report. The signal handler, the input reader, the outputs and the
 * conversion share g_stop_signal, which also decides the exit status.
 */
#include "converter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "batch.h"
#include "container_probe.h"
#include "conversion.h"
#include "diagnostics.h"
#include "frame_splitter.h"
#include "iec61937.h"
#include "input_file.h"
#include "input_track.h"
#include "output_file.h"
#include "platform_log.h"
#include "progress.h"
#include "softrkv.h"
#include "stop_signal.h"
#include "summary.h"

#ifdef SOFTRKV_HAVE_LIBAVFORMAT
#include "container_source.h"
#endif

namespace softrkv::tools
{
namespace
{

const Diagnostics &diag = kConverterDiagnostics;

// Returns what diag.fail() returns, so that a bool method can report and fail in one statement.
bool failed(const std::string &message)
{
    return diag.fail(message);
}

const char *codec_name(Codec codec)
{
    return codec == Codec::ac3 ? "AC-3" : "E-AC-3";
}

// Where a destination leads, so that two names for one file compare equal.
std::string destination_id(const std::string &path)
{
    struct stat st;
    // For "-" the open descriptor is asked, so standard output redirected into a file matches that
    // file's own name.
    const bool found = path == "-" ? ::fstat(STDOUT_FILENO, &st) == 0
                                   : ::stat(path.c_str(), &st) == 0;
    // Device and inode are the same for each link to a file, whatever path led there.
    if (found)
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    // A file that does not exist yet has no inode, so its resolved directory plus its name stands
    // for it: "out.wav" and "./out.wav" both give the current directory followed by /out.wav. The
    // slash stays in `dir`, so that "/out.wav" resolves "/" and not an empty path.
    const auto slash = path.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char resolved[PATH_MAX];
    // The directory cannot be resolved, for one because it does not exist: now only identical
    // spellings compare equal.
    if (!::realpath(dir.c_str(), resolved))
        return path;
    return std::string(resolved) + "/" +
           (slash == std::string::npos ? path : path.substr(slash + 1));
}

// One input converted to the output files: the refusals before anything is
// written, the outputs, and the summary. The frames move through the shared
// Conversion.
class FileRun : public SummaryHost
{
  public:
    // `frames` gives the stream's bytes: the input itself, or the chosen
    // track of a container read through `reader`, named by `track`.
    FileRun(const Options &options, const InputFile &input, InputReader &reader,
            ByteSource &frames, std::function<std::string()> read_error,
            const std::string &track, std::function<std::string()> ac3_tracks,
            std::atomic<std::uint64_t> *bytes_read,
            std::span<const RunInput> run_inputs)
        : options_(options), input_(input), reader_(reader),
          bytes_read_(bytes_read), in_track_(!track.empty()),
          conversion_({frames, input.name(), std::move(read_error)},
                      options.mode, *this, diag, g_stop_signal, true)
    {
        conversion_.take_codecs(options.codecs, std::move(ac3_tracks));
        rules_.inputs.assign(run_inputs.begin(), run_inputs.end());
        // A batch hands over all its inputs, so that no output can hit any of them. A run on its
        // own has just its own input to protect, standard input included.
        if (run_inputs.empty())
            if (auto self = run_input(options.input.value_or("-")))
                rules_.inputs.push_back(*self);
        rules_.overwrite = options.overwrite;
        summary_.input_name =
            input.name() + (track.empty() ? std::string() : " " + track);
        summary_.mode = options.mode;
        // Without -o the name stays empty, which the summary shows as "(no output file)".
        if (options.output) {
            summary_.output_name =
                *options.output == "-" ? "standard output" : *options.output;
            summary_.output_format =
                options.format == OutputFormat::wav ? "wav" : "spdif";
        }
    }

    int run();

  private:
    // Must come before conversion_.run(), since begin() opens the outputs.
    int check_outputs() const;
    bool begin(const FrameInfo &first) override;
    bool change(const StreamChange &change, const FrameInfo &from) override;
    bool burst_space(std::uint8_t *&where) override;
    bool period(const Period &period) override;
    void frame_done() override;
    void input_end(const FrameSplitter::Stats &input) override;
    int finish(bool ok);
    // --pcm is written in the same format as -o, so either one makes this a WAV run. With no
    // output at all it is false, and a stream change does not end the run.
    bool writes_wav() const
    {
        return options_.format == OutputFormat::wav &&
               (options_.output || options_.pcm);
    }

    const Options &options_;
    const InputFile &input_;
    InputReader &reader_;
    std::atomic<std::uint64_t> *bytes_read_; // a batch's count, else null
    bool in_track_; // offsets count the track's bytes, not the file's
    OutputRules rules_;
    OutputFile output_;
    OutputFile pcm_output_;
    // True once the first burst's period has set the link rate; later periods leave the rate
    // alone.
    bool rate_from_burst_ = false;
    // Set when a WAV had to end at a stream change. The run then fails, but finish() still prints
    // the summary, because the output up to there is good.
    bool cut_at_change_ = false;
    // Where the new stream begins; meaningful only with cut_at_change_.
    std::uint64_t cut_offset_ = 0;
    // Points to a local of run() and is null outside conversion_.run(), so each use tests it
    // first.
    Progress *progress_ = nullptr;
    // Declared last, so it is built after and destroyed before the members that its callbacks into
    // this object use.
    Conversion conversion_;
};

// Refusals before anything is read or written; the exit status.
int FileRun::check_outputs() const
{
    // Two streams into one file would interleave.
    if (options_.output && options_.pcm &&
        destination_id(*options_.output) == destination_id(*options_.pcm)) {
        failed("-o " + *options_.output + " and --pcm " + *options_.pcm +
               " are one destination; give them different ones");
        return kExitUsage;
    }
    // Absent outputs are passed over. The first refusal ends the check, so at most one is
    // reported.
    for (const auto &out : {options_.output, options_.pcm}) {
        if (!out)
            continue;
        if (std::string why = OutputFile::refusal(*out, rules_); !why.empty()) {
            failed(why);
            return kExitFailure;
        }
    }
    return kExitOk;
}

// The outputs, at the first frame: a WAV's rate depends on the stream.
bool FileRun::begin(const FrameInfo &first)
{
    // A provisional rate from the first frame's codec; period() replaces it when the first burst
    // shows the real one. IEC 61937 carries E-AC-3 at four times the sample rate, so 48000 Hz
    // means 192000 Hz on the link, against 48000 Hz for AC-3. The PCM output below takes the plain
    // sample rate.
    const std::uint32_t link_rate =
        iec61937_link_rate(iec61937_kind_for(first.codec == Codec::eac3),
                           static_cast<std::uint32_t>(first.sample_rate));
    summary_.output_rate = link_rate;
    std::string error;
    // Given before open(), so that the outputs know the stop flag from the start.
    output_.stop_on(&g_stop_signal);
    pcm_output_.stop_on(&g_stop_signal);
    // Reported here, once: a discarded output has nothing left to say at
    // close.
    if (options_.output &&
        !output_.open(*options_.output, options_.format, options_.byte_order,
                      link_rate, rules_, error)) {
        output_.discard();
        return failed(error);
    }
    if (options_.pcm &&
        !pcm_output_.open(*options_.pcm, options_.format, options_.byte_order,
                          static_cast<std::uint32_t>(first.sample_rate), rules_,
                          error)) {
        // Nothing was converted: leave no header-only file behind.
        output_.discard();
        pcm_output_.discard();
        return failed(error);
    }
    // Also reached when neither output was asked for: the conversion then runs for its summary
    // alone.
    return true;
}

// A WAV states one rate, so it ends at a change; a bare stream goes on in
// a new instance.
bool FileRun::change(const StreamChange &change, const FrameInfo &from)
{
    // The change is only noted for the report; true lets the conversion go on into the same
    // output.
    if (!writes_wav()) {
        summary_.changes.push_back(change);
        return true;
    }
    cut_at_change_ = true;
    cut_offset_ = change.offset;
    // Only numbers and short codec names go into this fixed buffer; the file names, which may be
    // long, are joined as strings below.
    char where[160];
    std::snprintf(where, sizeof where,
                  "the stream changes at byte %llu%s (%.3f s) from %s at "
                  "%d Hz to %s at %d Hz",
                  (unsigned long long)change.offset,
                  in_track_ ? " of the track" : "", change.seconds,
                  codec_name(from.codec), from.sample_rate,
                  codec_name(change.codec), change.sample_rate);
    // writes_wav() was true, so at least one of the two outputs exists; -o is named first.
    const std::string out =
        options_.output ? output_.name() : pcm_output_.name();
    return failed(input_.name() + ": " + where + "; " + out +
                  " ends there (--format spdif goes on)");
}

// Bursts go straight into the output's pending bytes.
bool FileRun::burst_space(std::uint8_t *&where)
{
    // With no output open `where` is left as it came, and true lets the conversion continue.
    // Otherwise room for the largest raw area is reserved, as the burst's real size is known only
    // in period(), which commits that much.
    if (!output_.is_open())
        return true;
    where = output_.reserve(SOFTRKV_MAX_RAW_SIZE);
    return true;
}

bool FileRun::period(const Period &period)
{
    std::string error;
    if (period.has_burst && !rate_from_burst_) {
        // The first burst's period settles the link rate: an AC-3 core with
        // E-AC-3 dependent frames leaves in E-AC-3 bursts.
        rate_from_burst_ = true;
        summary_.output_rate = period.link_rate;
        output_.set_sample_rate(summary_.output_rate);
    }
    // Commits the bytes that burst_space() reserved, so it depends on that call having come
    // before. Without a burst nothing is committed and the reserved room adds nothing to the
    // output. The error text is not printed here; finish() prints what close() reports.
    if (output_.is_open() && period.has_burst &&
        !output_.commit(period.burst.size(), error))
        return false;
    if (pcm_output_.is_open() && !period.pcm.empty() &&
        !pcm_output_.write(period.pcm, error))
        return false;
    return true;
}

// The input as the report counts it: a WAV cut at a change holds the input
// up to there; a track, what was read of the container.
void FileRun::input_end(const FrameSplitter::Stats &input)
{
    // Ends the bar before further lines go to the terminal.
    if (progress_)
        progress_->finish();
    SummaryHost::input_end(input);
    // Must follow the base call, which sets input_bytes from the splitter's count and would undo
    // this. A track's change offset counts the track's bytes, so it cannot stand for a position in
    // the container; the reader's position is used there even after a cut.
    if (cut_at_change_ && !in_track_)
        summary_.input_bytes = cut_offset_;
    else if (in_track_)
        summary_.input_bytes = reader_.position();
}

void FileRun::frame_done()
{
    // Relaxed order is enough, because the parent only sums this number for its bar and reads no
    // other data on the strength of it.
    if (bytes_read_)
        bytes_read_->store(reader_.position(), std::memory_order_relaxed);
    else if (progress_)
        progress_->update(reader_.position());
}

// Closes the outputs and prints the summary; the exit status.
int FileRun::finish(bool ok)
{
    // Read once, so that a signal arriving while the outputs close cannot make the message and the
    // exit status disagree.
    const int stop_signal = g_stop_signal;
    if (!ok && summary_.have_first && !conversion_.any_opened()) {
        // The library passed nothing: leave no header-only file behind.
        output_.discard();
        pcm_output_.discard();
    }
    // The figures are taken before the loop below closes the outputs, because they depend on
    // is_open().
    summary_.output_bytes = output_.data_bytes();
    // RIFF pads a chunk to an even length: 1001 data bytes need one more byte, 1000 need none. The
    // pad is counted with the header, so that header plus data gives the file's size.
    if (output_.is_open() && options_.format == OutputFormat::wav)
        summary_.output_header_bytes =
            kWavHeaderBytes + (output_.data_bytes() & 1); // and a pad byte
    summary_.output_rf64 = output_.is_rf64();
    const bool header_only = output_.is_open() && output_.data_bytes() == 0;
    bool closed = true;
    std::string error;
    // Both outputs are closed even if the first one fails, and each failure is reported.
    for (OutputFile *f : {&output_, &pcm_output_})
        if (!f->close(error))
            closed = failed(error);
    // A failed close outranks everything else: no summary is printed, and the status is a failure
    // even after a stop signal.
    if (!closed)
        return kExitFailure;
    // A run cut at a stream change gets its summary too, though it still ends with kExitFailure
    // below.
    if ((ok || cut_at_change_) && !options_.quiet) {
        std::fputs(options_.one_line_summary ? summary_.render_line().c_str()
                                             : summary_.render().c_str(),
                   stderr);
        if (header_only)
            diag.warn(output_.name() + " holds " +
                      (options_.format == OutputFormat::wav
                           ? "only a WAV header"
                           : "nothing") +
                      ": no period came with a burst (mode " +
                      std::to_string(options_.mode) + ": " +
                      mode_text(options_.mode) + ")");
    }
    // A stop outranks `ok`: SIGINT (2) gives 130 and SIGTERM (15) gives 143. The note is given
    // with --quiet too.
    if (stop_signal) {
        diag.note(std::string("stopped by ") + stop_signal_name(stop_signal) +
                  "; the output holds what was converted until then");
        return exit_status_of_signal(stop_signal);
    }
    return ok ? kExitOk : kExitFailure;
}

int FileRun::run()
{
    if (const int refused = check_outputs(); refused != kExitOk)
        return refused;
    // In a batch the bar is the batch's.
    Progress progress(!bytes_read_ && options_.progress && !options_.quiet &&
                          ::isatty(STDERR_FILENO) &&
                          options_.log_level < LogLevel::info &&
                          input_.size() >= kProgressMinBytes,
                      input_.size());
    // Lent to the callbacks for the length of conversion_.run() only; clearing it afterwards keeps
    // finish() from touching an ended bar.
    progress_ = &progress;
    const bool ok = conversion_.run(); // the bar ends at the input's end
    progress_ = nullptr;
    return finish(ok);
}

} // namespace

// Declared ahead because print_version() uses it before its definition, which also depends on
// whether libavformat is built in.
std::string containers_text();

int print_version()
{
    const std::string version = std::to_string(SOFTRKV_VERSION_MAJOR) + "." +
                                std::to_string(SOFTRKV_VERSION_MINOR) + "." +
                                std::to_string(SOFTRKV_VERSION_PATCH);
    const std::string_view git = code_get_git_version_info();
    // At most seven characters of the commit are shown. The precision also bounds the read, so a
    // shorter text is printed whole.
    std::printf("softrkv %s (git %.*s)\n", version.c_str(),
                static_cast<int>(std::min<std::size_t>(git.size(), 7)),
                git.data());
    std::printf("library %s, commit %s, %s, built%s by %s; %s\n",
                code_get_version_info(), code_get_git_version_info(),
                code_get_last_chaned_time_info(), code_get_build_time_info(),
                code_get_build_name_info(), containers_text().c_str());
    return kExitOk;
}

namespace
{

// --list-tracks of an elementary stream: its one track, from the first
// frame.
int list_elementary(const InputFile &input, InputReader &reader)
{
    FrameSplitter splitter(reader);
    FrameInfo info;
    std::span<const std::uint8_t> frame;
    // Any result other than a frame ends the listing with this message, the end of the input among
    // them.
    if (splitter.next(info, frame) != FrameSplitter::Result::frame) {
        failed(input.name() + ": no AC-3 or E-AC-3 frame found");
        return kExitFailure;
    }
    std::printf("%s: an elementary stream\n  track 0  %-6s %d Hz  %s\n",
                input.name().c_str(), info.codec == Codec::ac3 ? "ac3" : "eac3",
                info.sample_rate,
                count_of(static_cast<std::uint64_t>(info.channels), "channel",
                         "channels")
                    .c_str());
    return kExitOk;
}

#ifdef SOFTRKV_HAVE_LIBAVFORMAT
// A title as one line of the listing.
std::string one_line(std::string text)
{
    // Each line break becomes one space, so a CR LF pair leaves two.
    for (char &c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// --list-tracks of a container: every audio track, those that can be
// converted with their --track number.
int list_container(const InputFile &input, const ContainerSource &container)
{
    const auto tracks = container.audio_tracks();
    std::printf("%s: %s, %s\n", input.name().c_str(),
                container.format_name().c_str(),
                count_of(tracks.size(), "audio track", "audio tracks").c_str());
    for (const auto &t : tracks) {
        // A track without a number cannot be chosen with --track and is listed with "-".
        const std::string number =
            t.track ? "track " + std::to_string(*t.track) : "-";
        // The default flag and the title, where the container states them.
        std::string tail = t.is_default ? "  default" : "";
        if (!t.title.empty())
            tail += "  \"" + one_line(t.title) + "\"";
        std::printf("  %-9s stream %-3d %-8s %6d Hz  %s  %s%s\n",
                    number.c_str(), t.stream, t.codec.c_str(), t.sample_rate,
                    count_of(static_cast<std::uint64_t>(t.channels), "channel",
                             "channels")
                        .c_str(),
                    t.language.empty() ? "-" : t.language.c_str(),
                    tail.c_str());
    }
    return kExitOk;
}
#endif

} // namespace

std::string containers_text()
{
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    return "containers through " + libavformat_version();
#else
    return "no containers (built without libavformat)";
#endif
}

namespace
{

std::string format_at(std::size_t offset)
{
    return ", the first at byte " + std::to_string(offset);
}

} // namespace

int convert(const Options &options, std::atomic<std::uint64_t> *bytes_read,
            std::span<const RunInput> run_inputs)
{
    // Does not recurse without end: the batch clears output_dir in the options it gives each
    // conversion.
    if (options.output_dir)
        return convert_batch(options);
    // Waiting for someone to type a stream makes no sense, so the usage is shown instead. An
    // explicit "-" sets options.input and is let through.
    if (!options.input && ::isatty(STDIN_FILENO)) {
        failed("no INPUT given and standard input is a terminal");
        std::fputs(usage_text().c_str(), stderr);
        return kExitUsage;
    }
    InputFile input;
    std::string error;
    if (!input.open(options.input.value_or("-"), error)) {
        failed(error);
        return kExitFailure;
    }
    // Before the first read below, so that a stop signal can end a wait on an input pipe.
    catch_stop_signals();
    InputReader reader(input, &g_stop_signal);
    // One look at the head, long enough for the longer of the two probes, serves both checks that
    // follow.
    if (!reader.peek(std::max(kProbeBytes, kBurstProbeBytes))) {
        failed(input.name() + ": read error: " + std::strerror(reader.error()));
        return kExitFailure;
    }
    // Refused before a track is chosen or an output opened. detect_container() only adds the words
    // "in a WAV" here.
    if (const auto burst = find_iec61937(reader.head())) {
        const bool wav = detect_container(reader.head()) == Container::wav;
        failed(input.name() + ": already an IEC 61937 stream (" +
               (burst->eac3 ? "E-AC-3" : "AC-3") + " bursts" +
               (wav ? " in a WAV" : "") + format_at(burst->offset) +
               "); read it with softrkv inspect (--extract gives its frames)");
        return kExitFailure;
    }
    InputTrack source(input, reader, options.track, diag, "reads");
    // InputTrack was given `diag` for its messages, so a failure here only sets the exit status.
    if (!source.open())
        return kExitFailure;
    // Before select(), so a listing does not depend on a track being chosen, and no FileRun is
    // made that could open an output.
    if (options.list_tracks) {
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
        if (const ContainerSource *container = source.container())
            return list_container(input, *container);
#endif
        return list_elementary(input, reader);
    }
    if (!source.select())
        return kExitFailure;
    // FileRun keeps references to the options, the input and the reader, so they must outlive it;
    // as locals and parameters of this function they do.
    FileRun file_run(options, input, reader, source.frames(),
                     source.read_error(), source.track_text(),
                     source.ac3_tracks(), bytes_read, run_inputs);
    const int status = file_run.run();
    // After run(), so that these warnings follow the summary.
    if (!options.quiet)
        source.warn_complaints();
    return status;
}

int run_convert(std::span<const char *const> args)
{
    // A parse error is dealt with first, then --help, then --version, so --help wins if both are
    // given.
    const auto parsed = parse_options(args);
    if (!parsed.error.empty()) {
        diag.usage_error(parsed.error);
        return kExitUsage;
    }
    const Options &options = parsed.options;
    if (options.help) {
        // Usage that was asked for goes to standard output with success; convert() sends it to
        // standard error when the input is missing.
        std::fputs(usage_text().c_str(), stdout);
        return kExitOk;
    }
    if (options.version)
        return print_version();
    // Set before convert(), so that the library's messages have their route from its first call
    // on.
    route_library_log(options.log_level);
    return convert(options);
}

} // namespace softrkv::tools
