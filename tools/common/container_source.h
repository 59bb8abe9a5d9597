// One AC-3 / E-AC-3 track of a container, demuxed by libavformat: its
// packets' bytes in stream order, for the frame splitter to cut into single
// frames (a packet may hold several, or an independent frame with its
// dependent substreams). Built only where libavformat is found, which is
// loaded by the first open().
#ifndef SOFTRKV_TOOLS_CONTAINER_SOURCE_H
#define SOFTRKV_TOOLS_CONTAINER_SOURCE_H

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame_splitter.h"
#include "input_file.h"

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace softrkv::tools
{

struct Libavformat;

// An audio track as --list-tracks shows it.
struct TrackInfo {
    int stream = 0;           // index among all the file's streams
    std::optional<int> track; // index among its AC-3 / E-AC-3 tracks
    std::string codec;        // libavformat's codec name
    int sample_rate = 0;
    int channels = 0;
    std::string language;    // empty: not stated
    std::string title;       // empty: none
    bool is_default = false; // the container's default flag
};

// "Lavf59.27.100": the libavformat this tool was built with.
std::string libavformat_version();

class ContainerSource : public ByteSource
{
  public:
    explicit ContainerSource(InputReader &input) : input_(input)
    {
    }
    ContainerSource(const ContainerSource &) = delete;
    ContainerSource &operator=(const ContainerSource &) = delete;
    ~ContainerSource() override;

    // Loads libavformat (once per process), opens the container and reads
    // its stream list. On failure `error` says why (the name of the input
    // first).
    bool open(const std::string &name, std::string &error);
    // What the container holds: its format and every audio track.
    std::string format_name() const;
    std::vector<TrackInfo> audio_tracks() const;
    // Chooses the `track`-th AC-3 / E-AC-3 track. On failure `error` names
    // what the file holds instead.
    bool select(int track, std::string &error);
    // "track 0 (stream 1: ac3, 48000 Hz, 6 channels, eng)"
    std::string track_text() const;
    // What the container states of its length, in seconds; 0 where it
    // states none.
    double duration_seconds() const;

    // The selected track's bytes; 0 at its end, -1 on an error (error()).
    long read(std::span<std::uint8_t> buf) override;
    const std::string &error() const
    {
        return error_;
    }
    // What the demuxer complained of while reading (a file that ends early,
    // damaged data), one text per complaint with how often it came, less
    // the one a read error already states; the tool prints them itself.
    std::vector<std::string> complaints() const;

  private:
    static int read_packet(void *opaque, std::uint8_t *buf, int size);
    static std::int64_t seek(void *opaque, std::int64_t offset, int whence);
    static void log(void *context, int level, const char *fmt, va_list args);
    std::string why(int err) const;

    InputReader &input_;
    const Libavformat *lav_ = nullptr; // set by open()
    AVFormatContext *format_ = nullptr;
    AVIOContext *io_ = nullptr;
    AVPacket *packet_ = nullptr;
    std::size_t packet_used_ = 0;
    bool have_packet_ = false;
    int stalled_ = 0; // "try again" answers in a row that read nothing
    int stream_ = -1;
    std::optional<TrackInfo> selected_;
    std::string error_;
    struct Complaint {
        std::string text;
        int times = 1;
        bool reported = false; // stated by the read error
    };
    std::vector<Complaint> complaints_;
};

} // namespace softrkv::tools

#endif
