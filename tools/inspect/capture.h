// A live capture as the reader's input: S16_LE, 2 channels at the link rate,
// read as it arrives. The ALSA implementation is built where alsa-lib is
// (capture_alsa.cpp); the reader and the command know only this.
#ifndef SOFTRKV_TOOLS_INSPECT_CAPTURE_H
#define SOFTRKV_TOOLS_INSPECT_CAPTURE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "input.h"

namespace softrkv::inspect
{

struct CaptureRequest {
    std::string device;
    unsigned rate = 0;
    // Stop after this many frames; none: until a stop signal.
    std::optional<std::uint64_t> frames;
    bool alsa_messages = false; // alsa-lib's own messages on stderr
};

class Capture : public reader::Input
{
  public:
    // Frames read so far; the overruns (data lost) among them.
    virtual std::uint64_t frames() const = 0;
    virtual std::uint64_t overruns() const = 0;
    // After a failed read: one line naming the device.
    virtual const std::string &error() const = 0;
};

// Opens the device; null with `error` (one line naming the device) where it
// cannot be opened as asked.
using OpenCapture = std::unique_ptr<Capture> (*)(const CaptureRequest &,
                                                 std::string &error);

std::unique_ptr<Capture> open_alsa_capture(const CaptureRequest &request,
                                           std::string &error);

} // namespace softrkv::inspect

#endif
