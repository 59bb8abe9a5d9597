/*
 * Turns the play command's arguments into a PlayOptions and produces its help text, both from the
 * one table kOptions. Each entry pairs an option's name and help with a setter that stores the
 * value and returns an error line, empty when the value is accepted. Options that are not given
 * keep the initialisers of PlayOptions. The defaults and limits quoted in the help strings are
 * plain text, so a change to kDefaultLeadInMs or kMaxLeadInMs has to be repeated there by hand.
 */
#include "play_options.h"

#include <iterator>
#include <string_view>

namespace softrkv::play
{
namespace
{

// Accepts whatever name is given; whether it can be opened is found out only when the first burst
// is due and AlsaOutput::open tries it.
std::string set_device(PlayOptions &o, std::string_view v)
{
    o.device = std::string(v);
    return {};
}

std::string set_lead_in(PlayOptions &o, std::string_view v)
{
    // The limit is inclusive: 10000 is accepted and 10001 is refused. 0 is valid too and makes
    // pause_bursts return an empty buffer.
    if (!tools::parse_decimal(v, kMaxLeadInMs, o.lead_in_ms))
        return "--lead-in needs milliseconds from 0 to " +
               std::to_string(kMaxLeadInMs) + ", not '" + std::string(v) + "'";
    return {};
}

using tools::Option;
using tools::set_flag;

// Each option once, with what it sets: getopt_long, --help and the manual
// page read this.
constexpr Option<PlayOptions> kOptions[] = {
    {{"device", 'D', "NAME",
      "the ALSA PCM to play on (default iec958, the S/PDIF\n"
      "output; hdmi:CARD=...,DEV=... for HDMI)"},
     set_device},
    {{"list-devices", '\0', "",
      "list the digital outputs (iec958, hdmi) ALSA names,\n"
      "with their descriptions, and exit"},
     set_flag<&PlayOptions::list_devices>},
    {{"no-channel-status", '\0', "",
      "leave the device string as given: add no AES0..AES3"},
     set_flag<&PlayOptions::channel_status, false>},
    {{"lead-in", '\0', "MS",
      "IEC 61937 pause bursts before the first burst, for\n"
      "the receiver to lock (default 200 ms; 0: none)",
      "At most 10000 ms."},
     set_lead_in},
    tools::track_option<PlayOptions>(
        "of a container, play its AC-3 / E-AC-3 track N,\n"
        "counted from 0 in file order, or the first in\n"
        "language LANG (default: the first)"),
    tools::codecs_option<PlayOptions>(
        "the codecs the receiver's link takes: ac3,eac3\n"
        "(default; HDMI) or ac3 (optical S/PDIF, which\n"
        "cannot carry the 192 kHz E-AC-3 needs): an E-AC-3\n"
        "stream then plays as its AC-3 core alone",
        "With ac3 the E-AC-3 frames beside an AC-3 core are dropped before "
        "the library and the core leaves in AC-3 bursts on a link at the "
        "stream's rate; an E-AC-3 stream without a core is refused, naming "
        "the input's AC-3 tracks."),
    tools::verbose_option<PlayOptions>(
        "show the library's messages: -v INFO, -vv VERBOSE\n"
        "and alsa-lib's own"),
    tools::log_level_option<PlayOptions>(
        "lowest priority of library messages shown (default\n"
        "error)"),
    tools::quiet_option<PlayOptions>(
        "errors only: no progress line, summary or warnings"),
    tools::help_option<PlayOptions>(),
};

} // namespace

// Passes the input's place separately from the options, because INPUT is an argument without an
// entry in the table. Callers must look at error before using options, as run_play does.
ParsedPlayOptions parse_play_options(std::span<const char *const> args)
{
    ParsedPlayOptions r;
    // Refers into r, so what the setters store is part of the returned result.
    PlayOptions &o = r.options;
    r.error =
        tools::parse_one_input_line(std::span(kOptions), args, o, o.input);
    return r;
}

// The span points at the constant table, which lasts as long as the program, so callers may keep
// it.
std::span<const tools::Option<PlayOptions>> play_options()
{
    return kOptions;
}

// Joins fixed text, the option list made from the table, and more fixed text. The AES bytes, burst
// length and exit statuses in it are literals, to be kept in step with channel_status, the player
// and the exit codes when those change.
std::string play_usage_text()
{
    // Raw text is printed exactly as typed, line breaks included, and a closing parenthesis
    // directly followed by a double quote would end it early.
    std::string text = R"(Usage: softrkv play [options] [INPUT]

Plays an AC-3 or E-AC-3 stream to an S/PDIF or HDMI receiver, live: every
period of 1536 samples leaves libsoftrkv as one IEC 61937 data burst, which
is written through alsa-lib as S16_LE, 2 channels, at the link rate (the
stream's rate for AC-3, four times it for E-AC-3), never resampled or
converted. The device string is given the channel status that tells the
receiver the data are not PCM: AES0=0x06,AES1=0x82,AES2=0x00,AES3=<rate>
(consumer, non-audio, no copyright asserted, IEC 60958 rate code), unless
it sets AES parameters itself.

INPUT is read as by softrkv: an elementary stream in either byte order, a
container with --track N, or '-' for standard input. An input that is IEC
61937 already (what softrkv writes: a WAV or a bare burst stream) plays as
it is, each burst unchanged at its link rate.

Options:
)";
    // An option added to kOptions shows up here without an edit to the text around it.
    text += tools::options_help(std::span(kOptions));
    // The line break that opens this literal separates the option list from the paragraph after
    // it.
    text += R"(
Before the first burst, and again after a change of stream kind or rate
(which opens the device anew at the new rate), the lead-in's pause bursts
give the receiver time to lock. At the end the device is drained so that
the last burst is heard. An underrun or a suspend is recovered and
counted in the summary. SIGINT or SIGTERM stop at once (exit 130 or 143).

When the input is a pipe (ffmpeg ... -f eac3 - | softrkv play -) and has
nothing ready as the device is about to run dry, pause bursts go out until
data come, so that the receiver keeps its lock; the summary counts them.
A device that takes no AES parameters (a hw: name, a PCM of one's own) is
played on as named, with a warning that the channel status could not be
set. Codecs: --codecs ac3 for an optical S/PDIF link (E-AC-3 plays as its
AC-3 core), --codecs ac3,eac3 (the default) for HDMI:
  softrkv play --codecs ac3 film.mkv
  softrkv play -D hdmi:CARD=0,DEV=0 film.mkv

Exit status: 0 played; 1 input or device error (a missing device, or one
that refuses the format, before the input is read beyond its first
frames); 2 bad command line; 130 / 143 interrupted.
)";
    return text;
}

} // namespace softrkv::play
