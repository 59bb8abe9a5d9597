// What the receiver is told about the link: the IEC 60958 channel status
// (consumer, non-audio) carried as AES arguments in the ALSA device string.
#ifndef SOFTRKV_TOOLS_PLAY_CHANNEL_STATUS_H
#define SOFTRKV_TOOLS_PLAY_CHANNEL_STATUS_H

#include <array>
#include <cstdint>
#include <string>

namespace softrkv::play
{

// The IEC 60958 consumer rate code of `link_rate` Hz (bits 0-3 of AES3):
// "not indicated" for a rate without a code (64 kHz, 128 kHz).
std::uint8_t rate_code(unsigned link_rate);

// AES0..AES3 of a link carrying IEC 61937 bursts at `link_rate`: consumer,
// non-audio, no copyright asserted, original, category "PCM encoder".
std::array<std::uint8_t, 4> channel_status(unsigned link_rate);

// Whether the arguments of `device` (after its first ':') already set one
// of AES0..AES3, so that the user's channel status stands.
bool sets_channel_status(const std::string &device);

// `device` with the channel status appended: "NAME:AES0=0x06,..." when
// NAME has no arguments, "NAME:ARGS,AES0=0x06,..." when it has, and inside
// the braces of the "NAME:{ARG VALUE ...}" form. Unchanged where the device
// string already sets AES parameters.
std::string with_channel_status(const std::string &device, unsigned link_rate);

} // namespace softrkv::play

#endif
