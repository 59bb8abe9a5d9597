// The ALSA PCM the bursts are played on: S16_LE, 2 channels, at the link
// rate, with no conversion on the way (a resampled or mixed burst is noise
// to the receiver). Writes block, paced by the device.
#ifndef SOFTRKV_TOOLS_PLAY_ALSA_OUTPUT_H
#define SOFTRKV_TOOLS_PLAY_ALSA_OUTPUT_H

#include <csignal>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

typedef struct _snd_pcm snd_pcm_t;

namespace softrkv::play
{

struct DeviceHint {
    std::string name;
    std::string description; // its lines joined by ", "
};

// The playback PCMs ALSA's device hints name that lead to a digital
// output: those named iec958 or hdmi.
std::vector<DeviceHint> digital_outputs();

class AlsaOutput
{
  public:
    enum class Written { all, stopped, failed };

    AlsaOutput() = default;
    AlsaOutput(const AlsaOutput &) = delete;
    AlsaOutput &operator=(const AlsaOutput &) = delete;
    ~AlsaOutput()
    {
        close();
    }

    // Opens `device` for S16_LE, 2 channels at `rate` Hz exactly. On
    // failure `error` is one line naming the device and what was asked.
    bool open(const std::string &device, unsigned rate, std::string &error);
    bool is_open() const
    {
        return pcm_ != nullptr;
    }
    unsigned rate() const
    {
        return rate_;
    }
    const std::string &device() const
    {
        return device_;
    }
    // After a failed open: whether the name itself was refused for its
    // arguments (alsa-lib's "Unknown parameters"), before any setting.
    bool refused_arguments() const
    {
        return refused_arguments_;
    }
    // After a failed open: whether the device refused the rate alone.
    bool refused_rate() const
    {
        return refused_rate_;
    }

    // Writes whole frames of S16_LE stereo, blocking while the device
    // plays, a period at a time so that a stop is seen between them (a
    // blocked write is cut short by tools::abort_pcm_wait); an underrun or a
    // suspend is recovered and counted. Returns `stopped` as soon as
    // `stop` is set.
    Written write(std::span<const std::uint8_t> bytes,
                  const volatile std::sig_atomic_t &stop, std::string &error);
    // Waits until everything written has been played, so that the last
    // burst is heard; gives up when `stop` is set.
    bool drain(const volatile std::sig_atomic_t &stop, std::string &error);
    // Milliseconds of frames the device still has to play before it runs
    // dry; 0 when it is not playing (prepared, or after an underrun).
    unsigned queued_ms();
    // Drops what is still queued, for a stop.
    void drop();
    void close();

    std::uint64_t underruns() const
    {
        return underruns_;
    }
    std::uint64_t suspends() const
    {
        return suspends_;
    }
    std::uint64_t frames_written() const
    {
        return frames_written_;
    }

  private:
    std::string failure(const std::string &what, int err) const;
    bool resume(const volatile std::sig_atomic_t &stop);
    void wait_for_room();

    snd_pcm_t *pcm_ = nullptr;
    std::string device_;
    unsigned rate_ = 0;
    bool refused_rate_ = false;
    bool refused_arguments_ = false;
    unsigned long period_frames_ = 0;
    unsigned long buffer_frames_ = 0;
    std::uint64_t underruns_ = 0; // over every opening
    std::uint64_t suspends_ = 0;
    std::uint64_t frames_written_ = 0;
};

} // namespace softrkv::play

#endif
