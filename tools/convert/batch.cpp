#include "batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "converter.h"
#include "diagnostics.h"
#include "progress.h"
#include "stop_signal.h"
#include "summary.h"

namespace softrkv::tools
{
namespace
{

const Diagnostics &diag = kConverterDiagnostics;

// A report waits in memory until its turn; past this much its pipe is left
// unread, so that its conversion waits for its turn rather than the memory
// growing (a -vv log of a film).
constexpr std::size_t kHeldReportBytes = 1 << 20;
// How often the parent looks at the bar and at a stop signal that came
// between its checks.
constexpr int kPollMs = 100;

// How far a conversion has read: written by its process, summed by the
// parent for the bar. One cache line each, so that the conversions do not
// share one.
struct alignas(64) ReadCount {
    std::atomic<std::uint64_t> bytes{0};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "shared between processes");

struct Job {
    std::string input;
    std::string output;
    std::uint64_t size = 0; // of a regular file; 0 where unknown
    pid_t pid = -1;
    int report_fd = -1;  // the conversion's stderr
    std::string report;  // what it said and is not yet printed
    std::string failure; // the batch's own word on it (could not start, ...)
    bool started = false;
    bool finished = false;
    int status = kExitOk;
};

// DIR and its missing parents, as mkdir -p.
bool make_directory(const std::string &dir)
{
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        return diag.fail(dir + ": is not a directory");
    }
    for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return diag.fail(
                dir + ": cannot create the directory: " + std::strerror(errno));
        if (at == std::string::npos)
            break;
    }
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return diag.fail(dir + ": is not a directory");
    return true;
}

// The batch's state: which inputs have started, which are printed.
class Batch
{
  public:
    Batch(const Options &options, std::vector<Job> jobs, unsigned at_once)
        : options_(options), jobs_(std::move(jobs)), at_once_(at_once)
    {
        // No output may be any input of the batch, whatever link leads
        // there: each conversion is told them all.
        for (const Job &job : jobs_)
            if (auto in = run_input(job.input))
                inputs_.push_back(std::move(*in));
    }
    ~Batch();
    int run();

  private:
    void start(std::size_t index);
    void read_reports();
    void finish(Job &job);
    void print_due();
    void forward_stop();
    void show_progress();
    bool busy() const;

    const Options &options_;
    std::vector<Job> jobs_;
    std::vector<RunInput> inputs_;
    unsigned at_once_;
    ReadCount *counts_ = nullptr; // shared with the conversions
    std::size_t next_start_ = 0;
    std::size_t next_report_ = 0;
    unsigned running_ = 0;
    int forwarded_ = 0; // the stop signal passed on to the conversions
    std::size_t done_ = 0;
    Progress progress_{false, 0};
};

Batch::~Batch()
{
    if (counts_)
        ::munmap(counts_, jobs_.size() * sizeof(ReadCount));
}

// The input in a process of its own: a run of its own, its stderr into a
// pipe the parent prints from at its turn.
void Batch::start(std::size_t index)
{
    Job &job = jobs_[index];
    job.started = true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        job.failure = job.input +
                      ": cannot start its conversion: " + std::strerror(errno);
        job.status = kExitFailure;
        job.finished = true;
        return;
    }
    std::fflush(nullptr); // nothing buffered may be written twice
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        for (const Job &other : jobs_)
            if (other.report_fd >= 0)
                ::close(other.report_fd);
        Options one = options_;
        one.inputs = {job.input};
        one.input = job.input;
        one.output = job.output;
        one.output_dir.reset();
        one.one_line_summary = true;
        const int status =
            convert(one, counts_ ? &counts_[index].bytes : nullptr, inputs_);
        std::fflush(nullptr);
        ::_exit(status);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        job.failure = job.input +
                      ": cannot start its conversion: " + std::strerror(errno);
        job.status = kExitFailure;
        job.finished = true;
        return;
    }
    job.pid = pid;
    job.report_fd = fds[0];
    ++running_;
}

// The conversion has closed its stderr: it has ended.
void Batch::finish(Job &job)
{
    ::close(job.report_fd);
    job.report_fd = -1;
    int wstatus = 0;
    while (::waitpid(job.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) {
        job.status = WEXITSTATUS(wstatus);
    } else {
        const int sig = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
        job.status = exit_status_of_signal(sig);
        job.failure = job.input + ": its conversion was killed by signal " +
                      std::to_string(sig) + " (" + ::strsignal(sig) + ")";
    }
    job.finished = true;
    ++done_;
    --running_;
}

// Waits a moment for the conversions to say something or end.
void Batch::read_reports()
{
    std::vector<pollfd> fds;
    std::vector<std::size_t> which;
    for (std::size_t i = next_report_; i < next_start_; ++i) {
        const Job &job = jobs_[i];
        if (job.report_fd < 0)
            continue;
        if (i != next_report_ && job.report.size() >= kHeldReportBytes)
            continue;
        fds.push_back({job.report_fd, POLLIN, 0});
        which.push_back(i);
    }
    if (::poll(fds.data(), fds.size(), kPollMs) <= 0)
        return; // a stop signal, or a moment without news
    char buf[64 * 1024];
    for (std::size_t k = 0; k < fds.size(); ++k) {
        if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        Job &job = jobs_[which[k]];
        const ssize_t n = ::read(job.report_fd, buf, sizeof buf);
        if (n > 0)
            job.report.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            finish(job);
    }
}

// Each input's lines whole and in input order: those of the first one not
// yet done as they come, the others' when its turn comes.
void Batch::print_due()
{
    while (next_report_ < next_start_) {
        Job &job = jobs_[next_report_];
        if (!job.report.empty()) {
            progress_.clear();
            std::fwrite(job.report.data(), 1, job.report.size(), stderr);
            std::fflush(stderr);
            job.report.clear();
        }
        if (!job.finished)
            return;
        if (!job.failure.empty()) {
            progress_.clear();
            diag.fail(job.failure);
        }
        ++next_report_;
    }
}

// A stop asked of the batch is asked of every conversion, each finishing
// its output as a run of its own does. From a terminal they have it
// already; once more does no harm.
void Batch::forward_stop()
{
    if (!g_stop_signal || forwarded_)
        return;
    forwarded_ = g_stop_signal;
    for (std::size_t i = next_report_; i < next_start_; ++i)
        if (jobs_[i].report_fd >= 0)
            ::kill(jobs_[i].pid, forwarded_);
}

void Batch::show_progress()
{
    std::uint64_t done = 0;
    for (std::size_t i = 0; i < next_start_; ++i) {
        const Job &job = jobs_[i];
        done += job.finished ? job.size
                : counts_
                    ? std::min(job.size,
                               counts_[i].bytes.load(std::memory_order_relaxed))
                    : 0;
    }
    progress_.update(done, "  " + std::to_string(done_) + " of " +
                               std::to_string(jobs_.size()) + " done");
}

bool Batch::busy() const
{
    return running_ > 0 || next_report_ < next_start_ ||
           (next_start_ < jobs_.size() && !g_stop_signal);
}

int Batch::run()
{
    void *shared =
        ::mmap(nullptr, jobs_.size() * sizeof(ReadCount),
               PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) {
        counts_ = static_cast<ReadCount *>(shared);
        for (std::size_t i = 0; i < jobs_.size(); ++i)
            new (&counts_[i]) ReadCount;
    }
    std::uint64_t total = 0;
    for (const Job &job : jobs_)
        total += job.size;
    progress_ = Progress(
        options_.progress && !options_.quiet && ::isatty(STDERR_FILENO) &&
            options_.log_level < LogLevel::info && total >= kProgressMinBytes,
        total);
    catch_stop_signals();
    while (busy()) {
        forward_stop();
        while (!g_stop_signal && running_ < at_once_ &&
               next_start_ < jobs_.size())
            start(next_start_++);
        print_due();
        if (running_ > 0)
            read_reports();
        print_due();
        show_progress();
    }
    progress_.finish();
    int worst = kExitOk;
    for (const Job &job : jobs_)
        worst = std::max(worst, job.status);
    if (const int sig = g_stop_signal; sig && next_start_ < jobs_.size()) {
        diag.note(count_of(jobs_.size() - next_start_, "input", "inputs") +
                  " not converted: stopped by " + stop_signal_name(sig));
        worst = std::max(worst, exit_status_of_signal(sig));
    }
    return worst;
}

} // namespace

std::string output_in_dir(const std::string &dir, const std::string &input,
                          OutputFormat format)
{
    std::string name = input.substr(input.rfind('/') + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    std::string path = dir;
    if (!path.ends_with('/'))
        path += '/';
    return path + name + (format == OutputFormat::wav ? ".wav" : ".spdif");
}

unsigned batch_jobs(const Options &options)
{
    unsigned n = options.jobs.value_or(0);
    if (n == 0) {
        const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
        n = cpus > 0 ? static_cast<unsigned>(cpus) : 1;
    }
    // Listings go to standard output, which the conversions share.
    if (options.list_tracks)
        n = 1;
    return std::max(1u, std::min<unsigned>(
                            n, static_cast<unsigned>(options.inputs.size())));
}

int convert_batch(const Options &options)
{
    const std::string &dir = *options.output_dir;
    // Two inputs of one name would write one file twice.
    std::vector<Job> jobs;
    for (const auto &in : options.inputs) {
        const std::string out = output_in_dir(dir, in, options.format);
        for (const Job &other : jobs)
            if (other.output == out) {
                diag.fail(other.input + " and " + in +
                          " would both be written to " + out +
                          "; convert them in separate runs");
                return kExitUsage;
            }
        Job job;
        job.input = in;
        job.output = out;
        struct stat st;
        if (::stat(in.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            job.size = static_cast<std::uint64_t>(st.st_size);
        jobs.push_back(std::move(job));
    }
    if (!options.list_tracks && !make_directory(dir))
        return kExitFailure;
    Batch batch(options, std::move(jobs), batch_jobs(options));
    return batch.run();
}

} // namespace softrkv::tools
