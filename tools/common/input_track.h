// The frames a run reads: an AC-3 / E-AC-3 elementary stream as it is, or
// the chosen track of a container, demuxed by libavformat. What the
// converter and softrkv play both do between the first look at the input's
// head and its first frame, with the same refusals. Built into the softrkv
// executable, which alone links the container code.
#ifndef SOFTRKV_TOOLS_INPUT_TRACK_H
#define SOFTRKV_TOOLS_INPUT_TRACK_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "container_probe.h"
#include "diagnostics.h"
#include "frame_splitter.h"
#include "input_file.h"
#include "option_table.h"

#ifdef SOFTRKV_HAVE_LIBAVFORMAT
#include "container_source.h"
#endif

namespace softrkv::tools
{

class InputTrack
{
  public:
    // `reader` has read the input's head (kProbeBytes at least); `track` is
    // the --track asked for. `does` says what the command does with a
    // stream ("reads", "plays") where a container is refused for want of
    // libavformat.
    InputTrack(const InputFile &input, InputReader &reader, TrackChoice track,
               const Diagnostics &diagnostics, std::string_view does)
        : input_(input), reader_(reader), track_(track),
          diagnostics_(diagnostics), does_(does)
    {
    }
    InputTrack(const InputTrack &) = delete;
    InputTrack &operator=(const InputTrack &) = delete;

    // Tells what the input is and opens a container's stream list; an
    // elementary stream has only track 0. false: refused, reported.
    bool open();
    // Chooses the track the run reads (a container's); after open(). false:
    // reported.
    bool select();

#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    // The opened container; null for an elementary stream.
    const ContainerSource *container() const
    {
        return container_ ? &*container_ : nullptr;
    }
#endif

    // The chosen track's bytes.
    ByteSource &frames();
    // What ended the input early, in words: the demuxer's error, else the
    // read's.
    std::function<std::string()> read_error() const;
    // "track 0 (stream 1: ac3, ...)" for a container; empty for an
    // elementary stream.
    std::string track_text() const;
    // The container's length as it states it, in seconds; 0 for an
    // elementary stream or where it states none.
    double duration_seconds() const;
    // A container's AC-3 (not E-AC-3) tracks, for a link that takes AC-3
    // only: "--track 1 (stream 2, 6 channels, eng)", joined by ", "; empty
    // for an elementary stream or a container without one.
    std::function<std::string()> ac3_tracks() const;
    // After the run: what the demuxer found wrong while reading (a
    // container cut short gives every whole frame before the cut), one
    // warning each.
    void warn_complaints() const;

  private:
    const InputFile &input_;
    InputReader &reader_;
    TrackChoice track_;
    const Diagnostics &diagnostics_;
    std::string_view does_;
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    std::optional<ContainerSource> container_;
#endif
};

} // namespace softrkv::tools

#endif
