/*
 * Builds the ALSA device string whose arguments mark the link's samples as data, not PCM.
 * with_channel_status returns the string as it is if sets_channel_status finds the user's own
 * setting; otherwise it formats the bytes from channel_status, the last of them from rate_code, in
 * the argument syntax the string already uses. No state is kept between calls.
 */
#include "channel_status.h"

#include <alsa/asoundef.h>
#include <cctype>
#include <cstdio>

namespace softrkv::play
{

std::uint8_t rate_code(unsigned link_rate)
{
    switch (link_rate) {
    case 22050:
        return IEC958_AES3_CON_FS_22050;
    case 24000:
        return IEC958_AES3_CON_FS_24000;
    case 32000:
        return IEC958_AES3_CON_FS_32000;
    case 44100:
        return IEC958_AES3_CON_FS_44100;
    case 48000:
        return IEC958_AES3_CON_FS_48000;
    case 88200:
        return IEC958_AES3_CON_FS_88200;
    case 96000:
        return IEC958_AES3_CON_FS_96000;
    case 176400:
        return IEC958_AES3_CON_FS_176400;
    case 192000:
        return IEC958_AES3_CON_FS_192000;
    case 768000:
        return IEC958_AES3_CON_FS_768000;
    default:
        // E-AC-3 at 32 kHz ends here, since its link runs at four times that, 128000 Hz.
        return IEC958_AES3_CON_FS_NOTID;
    }
}

std::array<std::uint8_t, 4> channel_status(unsigned link_rate)
{
    return {
        IEC958_AES0_CON_NOT_COPYRIGHT | IEC958_AES0_NONAUDIO,
        IEC958_AES1_CON_ORIGINAL | IEC958_AES1_CON_PCM_CODER,
        0x00, // source and channel numbers not given
        rate_code(link_rate),
    };
}

bool sets_channel_status(const std::string &device)
{
    const auto colon = device.find(':');
    if (colon == std::string::npos)
        return false;
    // AES0..AES3 as a key of either argument form, in any case.
    for (std::size_t i = colon + 1; i + 3 < device.size(); ++i) {
        // At the first i this reads the ':' itself. In "hdmi:CARD=0,aes3=0x02" the comma lets aes3
        // match; in "XAES0" the X prevents it.
        const bool starts_word =
            !std::isalnum(static_cast<unsigned char>(device[i - 1]));
        if (starts_word &&
            std::toupper(static_cast<unsigned char>(device[i])) == 'A' &&
            std::toupper(static_cast<unsigned char>(device[i + 1])) == 'E' &&
            std::toupper(static_cast<unsigned char>(device[i + 2])) == 'S' &&
            device[i + 3] >= '0' && device[i + 3] <= '3')
            return true;
    }
    return false;
}

std::string with_channel_status(const std::string &device, unsigned link_rate)
{
    // Player::period retries with the bare name only when the returned string differs from the
    // user's, so an unchanged string gets no second attempt.
    if (sets_channel_status(device))
        return device;
    const auto aes = channel_status(link_rate);
    char text[80];
    const auto colon = device.find(':');
    // The tests run in this order so that device[colon + 1] is read only when it exists.
    const bool braces = colon != std::string::npos &&
                        device.size() > colon + 1 && device[colon + 1] == '{' &&
                        device.back() == '}';
    if (braces) {
        std::snprintf(text, sizeof text,
                      " AES0 0x%02x AES1 0x%02x AES2 0x%02x AES3 0x%02x",
                      aes[0], aes[1], aes[2], aes[3]);
        return device.substr(0, device.size() - 1) + text + "}";
    }
    std::snprintf(text, sizeof text,
                  "AES0=0x%02x,AES1=0x%02x,AES2=0x%02x,AES3=0x%02x", aes[0],
                  aes[1], aes[2], aes[3]);
    if (colon == std::string::npos)
        return device + ":" + text;
    if (colon + 1 == device.size())
        return device + text;
    return device + "," + text;
}

} // namespace softrkv::play
