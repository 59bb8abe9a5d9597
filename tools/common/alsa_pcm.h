// What softrkv play and softrkv inspect -D share of alsa-lib: a PCM opened
// for S16_LE, 2 channels at one rate with nothing converting the samples
// on the way (a resampled or mixed burst is noise to a receiver), the stop
// signal's way out of a blocked wait, and alsa-lib's own messages.
#ifndef SOFTRKV_TOOLS_ALSA_PCM_H
#define SOFTRKV_TOOLS_ALSA_PCM_H

#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace softrkv::tools
{

// The link's frame (IEC61937_LINK_FRAME_BYTES): two channels of 16 bits.
inline constexpr unsigned kLinkChannels = 2;

// Called from a stop signal's handler: a read, write or drain blocked
// waiting for the open PCM returns at once (alsa-lib retries an
// interrupted wait otherwise).
void abort_pcm_wait();

// alsa-lib prints its own complaints to stderr; they go there only when
// `show` is set (-vv), else the one-line errors of the tools say it all.
void show_alsa_messages(bool show);

// "S16_LE, 2 channels at 48000 Hz"
std::string link_format(unsigned rate);

struct PcmRequest {
    std::string device;
    bool capture = false;
    unsigned rate = 0;
    unsigned buffer_us = 0;
    unsigned period_us = 0;
    bool nonblocking = false; // reads or writes that never wait
    // Appended to the line of a device that cannot be opened at all.
    std::string open_hint;
};

// Why a PCM was refused, where it matters to the caller.
struct PcmRefusal {
    bool rate = false;      // the rate alone
    bool arguments = false; // the device string's arguments (-EINVAL)
};

// Opens and configures the PCM, which a stop signal then aborts; null on
// failure, with `error` one line naming the device and what was asked and
// `refused` saying why.
snd_pcm_t *open_link_pcm(const PcmRequest &request, std::string &error,
                         PcmRefusal &refused);
void close_link_pcm(snd_pcm_t *pcm);

} // namespace softrkv::tools

#endif
