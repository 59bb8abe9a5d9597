#include "alsa_output.h"

#include <alsa/asoundlib.h>
#include <cerrno>

#include "alsa_pcm.h"

namespace softrkv::play
{
namespace
{

constexpr unsigned kFrameBytes = tools::kLinkFrameBytes;
// Enough to ride over a busy moment of a small box, short enough that a
// stop is heard at once.
constexpr unsigned kBufferMicroseconds = 200000;
constexpr unsigned kPeriodMicroseconds = 40000;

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
    request.open_hint =
        " (softrkv play --list-devices lists the digital outputs)";
    pcm_ = tools::open_link_pcm(request, error, refused_rate_);
    if (!pcm_)
        return false;
    // Playback starts once the buffer is full, so the first bursts do not
    // underrun while the next ones are being made.
    snd_pcm_uframes_t buffer_frames = 0;
    snd_pcm_uframes_t period_frames = 0;
    snd_pcm_get_params(pcm_, &buffer_frames, &period_frames);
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
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, p, left);
        if (n >= 0) {
            p += static_cast<std::size_t>(n) * kFrameBytes;
            left -= static_cast<snd_pcm_uframes_t>(n);
            frames_written_ += static_cast<std::uint64_t>(n);
            continue;
        }
        const int err = static_cast<int>(n);
        if (err == -EINTR || err == -EAGAIN)
            continue; // the stop flag is looked at above
        if (err == -EPIPE)
            ++underruns_;
        // An underrun or a suspend: prepare the device again, go on.
        if ((err == -EPIPE || err == -ESTRPIPE) &&
            snd_pcm_recover(pcm_, err, 1) == 0)
            continue;
        error = failure("write failed", err);
        return Written::failed;
    }
    return Written::all;
}

bool AlsaOutput::drain(const volatile std::sig_atomic_t &stop,
                       std::string &error)
{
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
