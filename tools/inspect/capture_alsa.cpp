#include <algorithm>
#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstring>
#include <deque>

#include "alsa_pcm.h"
#include "capture.h"
#include "iec61937.h"
#include "stop_signal.h"

namespace softrkv::inspect
{
namespace
{

// Short reads keep the report close to the link; a long buffer rides over
// a busy moment without an overrun.
constexpr unsigned kBufferMicroseconds = 500000;
constexpr unsigned kPeriodMicroseconds = 20000;

class AlsaCapture : public Capture
{
  public:
    AlsaCapture(snd_pcm_t *pcm, const CaptureRequest &r)
        : pcm_(pcm), device_(r.device), left_(r.frames)
    {
        snd_pcm_uframes_t buffer = 0;
        if (snd_pcm_get_params(pcm_, &buffer, &period_) < 0 || period_ == 0)
            period_ = 1024;
    }
    ~AlsaCapture() override
    {
        tools::close_link_pcm(pcm_);
    }

    long read(std::span<std::uint8_t> buf) override
    {
        // A period at a time: what the device has ready, and never more
        // than its buffer (a plugin may refuse that).
        snd_pcm_uframes_t want = std::min<snd_pcm_uframes_t>(
            buf.size() / IEC61937_LINK_FRAME_BYTES, period_);
        if (left_)
            want = static_cast<snd_pcm_uframes_t>(
                std::min<std::uint64_t>(want, *left_));
        for (;;) {
            if (want == 0 || tools::g_stop_signal != 0)
                return 0;
            // Frames a plugin hands back unwritten read as silence, not as
            // what the buffer held before.
            std::memset(buf.data(), 0, want * IEC61937_LINK_FRAME_BYTES);
            const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, buf.data(), want);
            if (n > 0) {
                const auto got = static_cast<std::uint64_t>(n);
                frames_ += got;
                if (left_)
                    *left_ -= got;
                return static_cast<long>(got * IEC61937_LINK_FRAME_BYTES);
            }
            const int err = static_cast<int>(n);
            if (n == 0 || err == -EINTR || err == -EAGAIN)
                continue; // the stop signal is looked at above
            if (tools::g_stop_signal != 0)
                return 0; // the wait was aborted for the stop
            if (err == -EPIPE) {
                // Frames were lost here: the reader names it at its time.
                ++overruns_;
                losses_.push_back(frames_ * IEC61937_LINK_FRAME_BYTES);
            }
            if ((err == -EPIPE || err == -ESTRPIPE) &&
                snd_pcm_recover(pcm_, err, 1) == 0)
                continue;
            error_ = device_ + ": read failed: " + snd_strerror(err);
            return -1;
        }
    }

    bool take_loss(std::uint64_t before, std::uint64_t &at) override
    {
        if (losses_.empty() || losses_.front() >= before)
            return false;
        at = losses_.front();
        losses_.pop_front();
        return true;
    }

    std::uint64_t frames() const override
    {
        return frames_;
    }
    std::uint64_t overruns() const override
    {
        return overruns_;
    }
    const std::string &error() const override
    {
        return error_;
    }

  private:
    snd_pcm_t *pcm_;
    snd_pcm_uframes_t period_ = 0;
    std::string device_;
    std::optional<std::uint64_t> left_;
    std::uint64_t frames_ = 0;
    std::uint64_t overruns_ = 0;
    std::deque<std::uint64_t> losses_; // input offsets
    std::string error_;
};

} // namespace

std::unique_ptr<Capture> open_alsa_capture(const CaptureRequest &r,
                                           std::string &error)
{
    tools::show_alsa_messages(r.alsa_messages);
    // A stop signal ends the capture with the report; it aborts a read
    // waiting for the device.
    tools::catch_stop_signals(tools::abort_pcm_wait);
    tools::PcmRequest request;
    request.device = r.device;
    request.capture = true;
    request.rate = r.rate;
    request.buffer_us = kBufferMicroseconds;
    request.period_us = kPeriodMicroseconds;
    tools::PcmRefusal refused;
    snd_pcm_t *pcm = tools::open_link_pcm(request, error, refused);
    if (!pcm)
        return nullptr;
    return std::make_unique<AlsaCapture>(pcm, r);
}

} // namespace softrkv::inspect
