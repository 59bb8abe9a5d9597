/*
 * Opens an ALSA PCM that takes exactly S16_LE stereo at the requested rate, or turns the refusal
 * into a one-line error. open_link_pcm narrows the device's configuration step by step, and each
 * failure after the open closes the PCM through close_link_pcm. Once the rate is accepted, the
 * handle is published in g_open_pcm, where abort_pcm_wait finds it from a signal handler; closing
 * withdraws it first. The message filter covers the opening itself only if show_alsa_messages has
 * been called before.
 */
#include "alsa_pcm.h"

#include <alsa/asoundlib.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace softrkv::tools
{
namespace
{

bool g_show_alsa_messages = false;

// The PCM open now, for the signal handler.
std::atomic<snd_pcm_t *> g_open_pcm{nullptr};
// A signal handler may use an atomic only if it is lock-free; a lock could be held by the very
// code it interrupted.
static_assert(std::atomic<snd_pcm_t *>::is_always_lock_free);

extern "C" void link_alsa_message(const char *file, int line,
                                  const char *function, int err,
                                  const char *fmt, ...)
{
    // Checked for each message, so the handler can stay installed while its output is off.
    if (!g_show_alsa_messages)
        return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::fprintf(stderr, "ALSA lib %s:%d:(%s) %s%s%s\n", file, line, function,
                 text, err ? ": " : "", err ? snd_strerror(err) : "");
}

// An err of 0 means that ALSA's code would add nothing, and the line ends after `what`.
std::string failure(const std::string &device, const std::string &what, int err)
{
    return device + ": " + what +
           (err ? std::string(": ") + snd_strerror(err) : std::string());
}

} // namespace

void abort_pcm_wait()
{
    if (snd_pcm_t *pcm = g_open_pcm.load())
        snd_pcm_abort(pcm);
}

void show_alsa_messages(bool show)
{
    g_show_alsa_messages = show;
    // Installed even when `show` is false, because alsa-lib's default handler would print to
    // stderr.
    snd_lib_error_set_handler(link_alsa_message);
}

std::string link_format(unsigned rate)
{
    return "S16_LE, 2 channels at " + std::to_string(rate) + " Hz";
}

snd_pcm_t *open_link_pcm(const PcmRequest &r, std::string &error,
                         PcmRefusal &refused)
{
    refused = {};
    const std::string asked = link_format(r.rate);
    snd_pcm_t *pcm = nullptr;
    // Nothing may convert the samples on the way: a plug layer that would
    // resample or remix refuses instead.
    int err = snd_pcm_open(&pcm, r.device.c_str(),
                           r.capture ? SND_PCM_STREAM_CAPTURE
                                     : SND_PCM_STREAM_PLAYBACK,
                           SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS |
                               SND_PCM_NO_AUTO_FORMAT);
    if (err < 0) {
        // Arguments the device's definition does not take (AES0 on a hw:
        // name): the caller may open it without them.
        refused.arguments = err == -EINVAL;
        error =
            failure(r.device, "cannot open it for " + asked, err) + r.open_hint;
        return nullptr;
    }
    // Builds the message before closing, and returns null so that callers can return its result
    // directly.
    auto refuse = [&](const std::string &what, int code) {
        error = failure(r.device, what, code);
        close_link_pcm(pcm);
        return nullptr;
    };
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    // Starts from everything the device can do; each call below narrows that space, so their order
    // matters.
    snd_pcm_hw_params_any(pcm, hw);
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 0);
    if ((err = snd_pcm_hw_params_set_access(pcm, hw,
                                            SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return refuse(std::string("refuses interleaved ") +
                          (r.capture ? "reads" : "writes") + "; asked for " +
                          asked,
                      err);
    if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0)
        return refuse("does not take S16_LE samples; asked for " + asked, 0);
    if (snd_pcm_hw_params_set_channels(pcm, hw, kLinkChannels) < 0)
        return refuse("does not take 2 channels; asked for " + asked, 0);
    // Read after format and channels are fixed but before the rate is, so the error names the
    // rates open to S16_LE stereo.
    unsigned min_rate = 0, max_rate = 0;
    int dir = 0;
    // An open end of the range ("below 48001") is given as its last rate.
    snd_pcm_hw_params_get_rate_min(hw, &min_rate, &dir);
    if (dir > 0)
        ++min_rate;
    snd_pcm_hw_params_get_rate_max(hw, &max_rate, &dir);
    if (dir < 0)
        --max_rate;
    // Asks for the exact rate; a "near" call could settle on another one without failing.
    if (snd_pcm_hw_params_set_rate(pcm, hw, r.rate, 0) < 0) {
        const std::string range = min_rate == max_rate
                                      ? std::to_string(min_rate) + " Hz only"
                                      : std::to_string(min_rate) + " to " +
                                            std::to_string(max_rate) + " Hz";
        refused.rate = true;
        return refuse("does not take " + std::to_string(r.rate) +
                          " Hz (it takes " + range + "); asked for " + asked +
                          ", which cannot be resampled",
                      0);
    }
    // A refusal after this point still withdraws the handle, since `refuse` goes through
    // close_link_pcm.
    g_open_pcm = pcm;
    if (r.nonblocking)
        snd_pcm_nonblock(pcm, 1);
    unsigned buffer_us = r.buffer_us;
    unsigned period_us = r.period_us;
    // Buffer and period times are wishes: ALSA may pick near values, which land in the local
    // copies and are not reported back.
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, &dir);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_us, &dir);
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
        return refuse("refused the settings for " + asked, err);
    return pcm;
}

void close_link_pcm(snd_pcm_t *pcm)
{
    if (!pcm)
        return;
    // Cleared before the close, so that a signal arriving later does not find a closed handle. A
    // PCM refused before it was published leaves the registered one alone.
    if (g_open_pcm.load() == pcm)
        g_open_pcm = nullptr;
    snd_pcm_close(pcm);
}

} // namespace softrkv::tools
