// A test-only ALSA playback PCM that takes frames as a sound card does: at
// the real-time rate of its clock, so that a writer which falls behind
// underruns and one which runs ahead blocks. It records what it is given
// and what happens to it, and fails on demand. Built with the tests, never
// installed; a configuration loads it by its path:
//
//   pcm_type.softrkv_rt { lib "/path/libasound_module_pcm_softrkv_rt.so" }
//   pcm.rt {
//       type softrkv_rt
//       record "/path/rec.raw"   # every frame played, S16_LE stereo
//       log "/path/rt.log"       # one line per event (below)
//       control "/path/ctl"      # a directory of fault files (below)
//       rate 48000               # optional: the one rate it takes
//       status [ 6 0x82 0 2 ]    # optional: AES0..AES3, logged at open
//   }
//
// Log lines: "open RATE", "status AA BB CC DD", "start", "underrun at
// FRAME" (frames played by then), "suspended", "resume refused",
// "resumed", "prepare", "close after FRAMES" (played since the last
// prepare).
//
// Fault files in the control directory, looked at each time the device is
// polled or asked where it is:
//   xrun     (removed when taken) the next position is an underrun
//   suspend  (removed when taken) the device is suspended
//   eagain   while it exists, a resume answers -EAGAIN
//   hold     while it exists, nothing is played: a writer blocks
//   slow     while it exists, each transfer takes 30 ms (a slow bus): a
//            signal then comes more often outside the writer's wait
//
// alsa-lib's external PCMs cannot answer a resume themselves (their
// answer is not passed on), so "eagain" needs this module preloaded too
// (LD_PRELOAD): it then stands in for snd_pcm_resume on its own PCMs, for
// the program and for alsa-lib's snd_pcm_recover alike.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <poll.h>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace
{

constexpr unsigned kFrameBytes = 4;
constexpr long kTickNanoseconds = 2000000; // how often a writer is woken
constexpr long kSlowTransferNanoseconds = 30000000;

struct RtSink {
    snd_pcm_ioplug_t io{};
    std::string record_path, log_path, control;
    unsigned only_rate = 0;
    int status[4] = {-1, -1, -1, -1};
    std::FILE *record = nullptr;
    std::FILE *log = nullptr;
    int timer = -1;
    // Since the last prepare: frames given, frames played (fractional, by
    // the clock), whether the clock runs.
    snd_pcm_uframes_t written = 0;
    double played = 0;
    bool running = false;
    timespec last{};
};

void note(RtSink *s, const char *fmt, unsigned long long v = 0)
{
    if (!s->log)
        return;
    std::fprintf(s->log, fmt, v);
    std::fputc('\n', s->log);
    std::fflush(s->log);
}

bool control_file(RtSink *s, const char *name, bool take)
{
    const std::string path = s->control + "/" + name;
    if (::access(path.c_str(), F_OK) != 0)
        return false;
    if (take)
        ::unlink(path.c_str());
    return true;
}

double seconds_since(timespec &last)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const double dt = static_cast<double>(now.tv_sec - last.tv_sec) +
                      static_cast<double>(now.tv_nsec - last.tv_nsec) * 1e-9;
    last = now;
    return dt;
}

// Moves the clock on; false when the device ran dry (an underrun).
bool advance(RtSink *s)
{
    const double dt = seconds_since(s->last);
    if (!s->running)
        return true;
    if (control_file(s, "hold", false))
        return true;
    s->played += dt * s->io.rate;
    if (s->played <= static_cast<double>(s->written))
        return true;
    s->played = static_cast<double>(s->written);
    if (s->io.state == SND_PCM_STATE_DRAINING)
        return true; // played out, as asked
    return false;
}

// Faults asked for; the state they leave, or 0 for none.
int take_faults(RtSink *s)
{
    if (s->io.state != SND_PCM_STATE_RUNNING)
        return 0;
    if (control_file(s, "suspend", true)) {
        note(s, "suspended");
        s->running = false;
        snd_pcm_ioplug_set_state(&s->io, SND_PCM_STATE_SUSPENDED);
        return -ESTRPIPE;
    }
    if (control_file(s, "xrun", true)) {
        note(s, "underrun at %llu", static_cast<unsigned long long>(s->played));
        s->running = false;
        snd_pcm_ioplug_set_state(&s->io, SND_PCM_STATE_XRUN);
        return -EPIPE;
    }
    return 0;
}

// The sinks open in this process, for snd_pcm_resume below.
constexpr int kMaxSinks = 8;
RtSink *g_sinks[kMaxSinks] = {};

RtSink *sink_of(snd_pcm_t *pcm)
{
    for (RtSink *s : g_sinks)
        if (s && s->io.pcm == pcm)
            return s;
    return nullptr;
}

snd_pcm_sframes_t rt_pointer(snd_pcm_ioplug_t *io)
{
    auto *s = static_cast<RtSink *>(io->private_data);
    if (const int err = take_faults(s))
        return err;
    if (!advance(s)) {
        note(s, "underrun at %llu", static_cast<unsigned long long>(s->played));
        s->running = false;
        return -EPIPE;
    }
    const auto played = static_cast<snd_pcm_uframes_t>(s->played);
    return static_cast<snd_pcm_sframes_t>(played % io->buffer_size);
}

snd_pcm_sframes_t rt_transfer(snd_pcm_ioplug_t *io,
                              const snd_pcm_channel_area_t *areas,
                              snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    auto *s = static_cast<RtSink *>(io->private_data);
    if (control_file(s, "slow", false)) {
        // Whole, through signals: the writer is not told of one here.
        timespec left{0, kSlowTransferNanoseconds};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    const auto *p = static_cast<const unsigned char *>(areas[0].addr) +
                    areas[0].first / 8 + offset * kFrameBytes;
    if (s->record && std::fwrite(p, kFrameBytes, size, s->record) != size)
        return -EIO;
    if (s->record)
        std::fflush(s->record);
    s->written += size;
    return static_cast<snd_pcm_sframes_t>(size);
}

int rt_start(snd_pcm_ioplug_t *io)
{
    auto *s = static_cast<RtSink *>(io->private_data);
    seconds_since(s->last);
    s->running = true;
    note(s, "start");
    return 0;
}

int rt_stop(snd_pcm_ioplug_t *io)
{
    static_cast<RtSink *>(io->private_data)->running = false;
    return 0;
}

int rt_prepare(snd_pcm_ioplug_t *io)
{
    auto *s = static_cast<RtSink *>(io->private_data);
    s->written = 0;
    s->played = 0;
    s->running = false;
    note(s, "prepare");
    return 0;
}

int rt_resume(snd_pcm_ioplug_t *io)
{
    auto *s = static_cast<RtSink *>(io->private_data);
    if (control_file(s, "eagain", false)) {
        note(s, "resume refused");
        return -EAGAIN;
    }
    note(s, "resumed");
    seconds_since(s->last);
    s->running = true;
    snd_pcm_ioplug_set_state(io, SND_PCM_STATE_RUNNING);
    return 0;
}

int rt_hw_params(snd_pcm_ioplug_t *io, snd_pcm_hw_params_t *)
{
    auto *s = static_cast<RtSink *>(io->private_data);
    note(s, "open %llu", io->rate);
    if (s->status[0] >= 0 && s->log) {
        std::fprintf(s->log, "status %02x %02x %02x %02x\n", s->status[0],
                     s->status[1], s->status[2], s->status[3]);
        std::fflush(s->log);
    }
    return 0;
}

int rt_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int,
                    unsigned short *revents)
{
    auto *s = static_cast<RtSink *>(io->private_data);
    std::uint64_t ticks = 0;
    if (pfd[0].revents & POLLIN)
        (void)!::read(s->timer, &ticks, sizeof ticks);
    *revents = 0;
    if (take_faults(s) != 0) {
        *revents = POLLERR;
        return 0;
    }
    if (s->io.state == SND_PCM_STATE_SUSPENDED ||
        s->io.state == SND_PCM_STATE_XRUN) {
        *revents = POLLERR;
        return 0;
    }
    if (!advance(s)) {
        note(s, "underrun at %llu", static_cast<unsigned long long>(s->played));
        s->running = false;
        snd_pcm_ioplug_set_state(io, SND_PCM_STATE_XRUN);
        *revents = POLLERR;
        return 0;
    }
    const double queued = static_cast<double>(s->written) - s->played;
    const double room = static_cast<double>(io->buffer_size) - queued;
    if (room >= static_cast<double>(io->period_size) ||
        io->state != SND_PCM_STATE_RUNNING)
        *revents = POLLOUT;
    return 0;
}

// What a sink holds, closed, and the sink itself.
void destroy(RtSink *s)
{
    if (s->record)
        std::fclose(s->record);
    if (s->log)
        std::fclose(s->log);
    if (s->timer >= 0)
        ::close(s->timer);
    delete s;
}

int rt_close(snd_pcm_ioplug_t *io)
{
    auto *s = static_cast<RtSink *>(io->private_data);
    for (RtSink *&k : g_sinks)
        if (k == s)
            k = nullptr;
    note(s, "close after %llu", static_cast<unsigned long long>(s->played));
    destroy(s);
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = rt_start;
    c.stop = rt_stop;
    c.pointer = rt_pointer;
    c.transfer = rt_transfer;
    c.close = rt_close;
    c.hw_params = rt_hw_params;
    c.prepare = rt_prepare;
    c.resume = rt_resume;
    c.poll_revents = rt_poll_revents;
    return c;
}();

int fail(RtSink *s, int err)
{
    destroy(s);
    return err;
}

int read_config(RtSink *s, snd_config_t *conf)
{
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id = nullptr;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        const std::string key(id);
        if (key == "comment" || key == "type" || key == "hint")
            continue;
        const char *text = nullptr;
        long value = 0;
        if ((key == "record" || key == "log" || key == "control") &&
            snd_config_get_string(n, &text) == 0) {
            (key == "record" ? s->record_path
             : key == "log"  ? s->log_path
                             : s->control) = text;
        } else if (key == "rate" && snd_config_get_integer(n, &value) == 0) {
            s->only_rate = static_cast<unsigned>(value);
        } else if (key == "status") {
            snd_config_iterator_t j, jnext;
            int k = 0;
            snd_config_for_each(j, jnext, n)
            {
                long byte = 0;
                if (k < 4 && snd_config_get_integer(
                                 snd_config_iterator_entry(j), &byte) == 0)
                    s->status[k++] = static_cast<int>(byte);
            }
        } else {
            SNDERR("softrkv_rt: unknown field %s", id);
            return -EINVAL;
        }
    }
    return 0;
}

} // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(softrkv_rt)
{
    (void)root;
    if (stream != SND_PCM_STREAM_PLAYBACK)
        return -EINVAL;
    auto *s = new RtSink;
    int err = read_config(s, conf);
    if (err < 0)
        return fail(s, err);
    if (!s->record_path.empty() &&
        !(s->record = std::fopen(s->record_path.c_str(), "ab")))
        return fail(s, -errno);
    if (!s->log_path.empty() &&
        !(s->log = std::fopen(s->log_path.c_str(), "a")))
        return fail(s, -errno);
    s->timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (s->timer < 0)
        return fail(s, -errno);
    const itimerspec tick{{0, kTickNanoseconds}, {0, kTickNanoseconds}};
    ::timerfd_settime(s->timer, 0, &tick, nullptr);

    s->io.version = SND_PCM_IOPLUG_VERSION;
    s->io.name = "softrkv real-time test sink";
    s->io.callback = &kCallbacks;
    s->io.private_data = s;
    s->io.poll_fd = s->timer;
    s->io.poll_events = POLLIN;
    s->io.mmap_rw = 0;
    if ((err = snd_pcm_ioplug_create(&s->io, name, stream, mode)) < 0)
        return fail(s, err);
    static const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned formats[] = {SND_PCM_FORMAT_S16_LE};
    const unsigned lo = s->only_rate ? s->only_rate : 8000;
    const unsigned hi = s->only_rate ? s->only_rate : 192000;
    if ((err = snd_pcm_ioplug_set_param_list(&s->io, SND_PCM_IOPLUG_HW_ACCESS,
                                             1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&s->io, SND_PCM_IOPLUG_HW_FORMAT,
                                             1, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(
             &s->io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_RATE,
                                               lo, hi)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(
             &s->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 256, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(
             &s->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0) {
        snd_pcm_ioplug_delete(&s->io);
        return err;
    }
    for (RtSink *&k : g_sinks)
        if (!k) {
            k = s;
            break;
        }
    *pcmp = s->io.pcm;
    return 0;
}

// Preloaded: a resume of a sink answers -EAGAIN while "eagain" exists.
extern "C" __attribute__((visibility("default"))) int
snd_pcm_resume(snd_pcm_t *pcm)
{
    using Resume = int (*)(snd_pcm_t *);
    static const auto real =
        reinterpret_cast<Resume>(::dlsym(RTLD_NEXT, "snd_pcm_resume"));
    RtSink *s = sink_of(pcm);
    if (s && s->io.state == SND_PCM_STATE_SUSPENDED &&
        control_file(s, "eagain", false)) {
        note(s, "resume refused");
        return -EAGAIN;
    }
    return real ? real(pcm) : -ENOSYS;
}

SND_PCM_PLUGIN_SYMBOL(softrkv_rt)
