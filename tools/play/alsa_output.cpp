#include "alsa_output.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "alsa_pcm.h"
#include "iec61937.h"

namespace softrkv::play
{
namespace
{

// The link's frame: two channels of 16 bits.
constexpr unsigned kFrameBytes = IEC61937_LINK_FRAME_BYTES;
// Enough to ride over a busy moment of a small box, short enough that a
// stop is heard at once.
constexpr unsigned kBufferMicroseconds = 200000;
constexpr unsigned kPeriodMicroseconds = 40000;
// A wait for room in the device is cut into slices this long, between
// which the stop is looked at.
constexpr int kWaitSliceMs = 50;
constexpr int kMaxPollDescriptors = 8;
// Between tries to resume a suspended device.
constexpr unsigned kResumeRetryMicroseconds = 50000;

std::string joined_lines(const char *text)
{
    std::string s;
    for (const char *p = text; *p; ++p)
        s += *p == '\n' ? std::string(", ") : std::string(1, *p);
    return s;
}

} // namespace

std::vector<DeviceHint> digital_outputs()
{
    std::vector<DeviceHint> found;
    void **hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0)
        return found;
    for (void **h = hints; *h; ++h) {
        char *name = snd_device_name_get_hint(*h, "NAME");
        char *desc = snd_device_name_get_hint(*h, "DESC");
        char *ioid = snd_device_name_get_hint(*h, "IOID");
        if (name) {
            const std::string n(name);
            const std::string base = n.substr(0, n.find(':'));
            const bool playback = !ioid || std::string(ioid) == "Output";
            if (playback && (base == "iec958" || base == "hdmi"))
                found.push_back({n, desc ? joined_lines(desc) : ""});
        }
        std::free(name);
        std::free(desc);
        std::free(ioid);
    }
    snd_device_name_free_hint(hints);
    return found;
}

std::string AlsaOutput::failure(const std::string &what, int err) const
{
    return device_ + ": " + what +
           (err ? std::string(": ") + snd_strerror(err) : std::string());
}

bool AlsaOutput::open(const std::string &device, unsigned rate,
                      std::string &error)
{
    close();
    device_ = device;
    rate_ = rate;
    tools::PcmRequest request;
    request.device = device;
    request.rate = rate;
    request.buffer_us = kBufferMicroseconds;
    request.period_us = kPeriodMicroseconds;
    request.nonblocking = true;
    request.open_hint =
        " (softrkv play --list-devices lists the digital outputs)";
    tools::PcmRefusal refused;
    pcm_ = tools::open_link_pcm(request, error, refused);
    refused_rate_ = refused.rate;
    refused_arguments_ = refused.arguments;
    if (!pcm_)
        return false;
    // Playback starts once the buffer is full, so the first bursts do not
    // underrun while the next ones are being made.
    snd_pcm_uframes_t buffer_frames = 0;
    snd_pcm_uframes_t period_frames = 0;
    snd_pcm_get_params(pcm_, &buffer_frames, &period_frames);
    buffer_frames_ = buffer_frames;
    period_frames_ = period_frames > 0 ? period_frames : buffer_frames;
    snd_pcm_sw_params_t *sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm_, sw) == 0) {
        snd_pcm_sw_params_set_start_threshold(pcm_, sw, buffer_frames);
        snd_pcm_sw_params(pcm_, sw);
    }
    return true;
}

AlsaOutput::Written AlsaOutput::write(std::span<const std::uint8_t> bytes,
                                      const volatile std::sig_atomic_t &stop,
                                      std::string &error)
{
    const std::uint8_t *p = bytes.data();
    snd_pcm_uframes_t left = bytes.size() / kFrameBytes;
    while (left > 0) {
        if (stop)
            return Written::stopped;
        // Without blocking, a period at a time, waiting for room in slices:
        // a stop that comes outside a wait finds no signal left to cut one
        // short, and must not wait for a whole lead-in, or for ever on a
        // device that stopped playing.
        const snd_pcm_sframes_t n = snd_pcm_writei(
            pcm_, p, std::min<snd_pcm_uframes_t>(left, period_frames_));
        if (n >= 0) {
            p += static_cast<std::size_t>(n) * kFrameBytes;
            left -= static_cast<snd_pcm_uframes_t>(n);
            frames_written_ += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == -EAGAIN) {
            wait_for_room();
            continue;
        }
        const int err = static_cast<int>(n);
        if (err == -EINTR)
            continue; // the stop flag is looked at above
        if (err == -EPIPE) {
            // An underrun: prepare the device again, go on.
            ++underruns_;
            if (snd_pcm_prepare(pcm_) == 0)
                continue;
        } else if (err == -ESTRPIPE) {
            ++suspends_;
            if (!resume(stop))
                return Written::stopped;
            continue;
        }
        error = failure("write failed", err);
        return Written::failed;
    }
    return Written::all;
}

// Until the device has room, a signal comes or a slice of time passes.
void AlsaOutput::wait_for_room()
{
    pollfd fds[kMaxPollDescriptors];
    const int n = snd_pcm_poll_descriptors(pcm_, fds, kMaxPollDescriptors);
    if (n <= 0) {
        ::usleep(kWaitSliceMs * 1000);
        return;
    }
    if (::poll(fds, static_cast<nfds_t>(n), kWaitSliceMs) > 0) {
        unsigned short revents = 0;
        // Clears what woke the poll; the next write tells what it meant.
        snd_pcm_poll_descriptors_revents(pcm_, fds, static_cast<unsigned>(n),
                                         &revents);
    }
}

// After a suspend: resume, which a device may answer "not yet" (-EAGAIN)
// for a long time, looking at the stop between the tries (alsa-lib's own
// recovery waits them out whatever comes), then prepare where it could not
// resume. false: stopped.
bool AlsaOutput::resume(const volatile std::sig_atomic_t &stop)
{
    int err;
    while ((err = snd_pcm_resume(pcm_)) == -EAGAIN) {
        if (stop)
            return false;
        ::usleep(kResumeRetryMicroseconds);
    }
    if (err < 0 || snd_pcm_state(pcm_) == SND_PCM_STATE_SUSPENDED)
        snd_pcm_prepare(pcm_);
    return !stop;
}

unsigned AlsaOutput::queued_ms()
{
    if (!pcm_ || snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING)
        return 0;
    const snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
    if (avail < 0 || static_cast<unsigned long>(avail) >= buffer_frames_)
        return 0;
    return static_cast<unsigned>(
        (buffer_frames_ - static_cast<unsigned long>(avail)) * 1000 / rate_);
}

bool AlsaOutput::drain(const volatile std::sig_atomic_t &stop,
                       std::string &error)
{
    // Blocking: at most a buffer is left to play, and a stop's signal cuts
    // the wait short.
    snd_pcm_nonblock(pcm_, 0);
    for (;;) {
        if (stop) {
            drop();
            return true;
        }
        const int err = snd_pcm_drain(pcm_);
        if (err == 0)
            return true;
        if (err == -EINTR || err == -EAGAIN)
            continue;
        if (err == -EPIPE || err == -EBADFD) // nothing was left to play
            return true;
        error = failure("could not play out the last burst", err);
        return false;
    }
}

void AlsaOutput::drop()
{
    if (pcm_)
        snd_pcm_drop(pcm_);
}

void AlsaOutput::close()
{
    tools::close_link_pcm(pcm_);
    pcm_ = nullptr;
}

} // namespace softrkv::play
