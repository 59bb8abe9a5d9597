/*
 * Lets libavformat demux a container whose bytes come from an InputReader, and hands out the
 * packets of one chosen audio track as a plain byte stream. The calls go in order: open() loads
 * the library and connects it to read_packet() and seek(), select() picks the stream, and read()
 * then pulls packets. audio_tracks() needs a successful open(), since it uses the format context
 * unchecked. Messages the demuxer logs on the way are gathered through a process-wide pointer to
 * the current source and later serve as error texts and warnings.
 */
#include "container_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libavformat_loader.h"

extern "C" {
#include <libavformat/version.h>
}

namespace softrkv::tools
{
namespace
{

// Starting size of the buffer between libavformat and read_packet().
constexpr int kIoBytes = 64 * 1024;
// A demuxer that lost sync (MPEG-TS in junk, a cut last packet) asks to be
// called again; it reads on each time, so the end comes. Calls that read
// nothing are allowed this many times in a row before the input counts as
// unreadable.
constexpr int kMaxStalledRetries = 64;

bool is_ac3_family(const AVCodecParameters *p)
{
    return p->codec_type == AVMEDIA_TYPE_AUDIO &&
           (p->codec_id == AV_CODEC_ID_AC3 || p->codec_id == AV_CODEC_ID_EAC3);
}

// libavformat logs through one process-wide callback: the source being read
// takes its demuxer's complaints; codecs probing the stream are not heard.
ContainerSource *g_logging_source = nullptr;

std::string av_error_text(const Libavformat &lav, int err)
{
    // Starts zeroed, and av_strerror() writes a generic text even for a code it doesn't know, so
    // the result is a terminated string either way.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    lav.av_strerror(err, text, sizeof text);
    return text;
}

} // namespace

std::string libavformat_version()
{
    // A macro fixed when the tool is compiled, so this names the headers it was built with and
    // needs no loaded library.
    return LIBAVFORMAT_IDENT;
}

void ContainerSource::log(void *context, int level, const char *fmt,
                          va_list args)
{
    ContainerSource *self = g_logging_source;
    // Greater level numbers are less severe in libavutil, so warnings and chatter are left out.
    // The context test keeps only messages logged by this source's own format context, not those
    // of codecs or of the I/O layer.
    if (!self || level > AV_LOG_ERROR || !self->format_ ||
        context != self->format_)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, args);
    std::string line = text;
    // Callers append to the text, so the line end and full stop go: "invalid data.\n" is kept as
    // "invalid data".
    while (!line.empty() && (line.back() == '\n' || line.back() == '.'))
        line.pop_back();
    if (line.empty())
        return;
    // A demuxer that keeps losing sync says the same thing each time.
    for (auto &c : self->complaints_)
        if (c.text == line) {
            ++c.times;
            return;
        }
    // At most 16 different complaints are kept, which bounds memory on badly damaged input. Later
    // new ones are dropped, while repeats of those already held are still counted above.
    if (self->complaints_.size() < 16)
        self->complaints_.push_back({line, 1});
}

std::vector<std::string> ContainerSource::complaints() const
{
    std::vector<std::string> texts;
    // A complaint that came three times reads "text (3 times)"; one that came once stays bare.
    for (const auto &c : complaints_)
        if (!c.reported)
            texts.push_back(c.times == 1
                                ? c.text
                                : c.text + " (" + std::to_string(c.times) +
                                      " times)");
    return texts;
}

ContainerSource::~ContainerSource()
{
    // The callback stays installed in libavformat after this object is gone, so the pointer must
    // be cleared or a later message would reach a dead object. If another source has since taken
    // over the log, it is left alone.
    if (g_logging_source == this)
        g_logging_source = nullptr;
    // Without the library nothing was allocated, and there are no functions to free it with.
    if (!lav_)
        return;
    lav_->av_packet_free(&packet_);
    // The format context goes before the I/O context it reads through. With AVFMT_FLAG_CUSTOM_IO,
    // closing it leaves pb alone, so io_ is freed here.
    lav_->avformat_close_input(&format_);
    if (io_) {
        // Freed through io_ and not through the pointer from open(), because libavformat may have
        // replaced the buffer meanwhile.
        lav_->av_freep(&io_->buffer);
        lav_->avio_context_free(&io_);
    }
}

int ContainerSource::read_packet(void *opaque, std::uint8_t *buf, int size)
{
    auto *self = static_cast<ContainerSource *>(opaque);
    const long n = self->input_.read(
        std::span<std::uint8_t>(buf, static_cast<std::size_t>(size)));
    // libavformat wants the end of input as AVERROR_EOF, not as a count of 0, and a failed read as
    // a negative error code.
    if (n < 0)
        return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

std::int64_t ContainerSource::seek(void *opaque, std::int64_t offset,
                                   int whence)
{
    auto *self = static_cast<ContainerSource *>(opaque);
    InputReader &in = self->input_;
    const std::int64_t size = static_cast<std::int64_t>(in.file_size());
    // AVSEEK_SIZE asks only for the total size and must not move the position. An unknown size is
    // answered with -1.
    if (whence & AVSEEK_SIZE)
        return size > 0 ? size : -1;
    std::int64_t to = offset;
    // AVSEEK_FORCE is a hint that may be combined with whence, so it is masked off before the
    // compare. With a size of 1000, SEEK_END and offset -128 lead to 872.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        to += static_cast<std::int64_t>(in.position());
        break;
    case SEEK_END:
        if (size <= 0)
            return -1;
        to += size;
        break;
    default:
        return -1;
    }
    if (to < 0 || !in.seek(static_cast<std::uint64_t>(to)))
        return -1;
    return to;
}

bool ContainerSource::open(const std::string &name, std::string &error)
{
    std::string why_not;
    lav_ = load_libavformat(why_not);
    if (!lav_) {
        error = name + ": cannot read the container: " + why_not;
        return false;
    }
    // Set before the container is opened, so that complaints made during opening are caught for
    // why(). The source opened last receives the log.
    g_logging_source = this;
    lav_->av_log_set_callback(log);
    auto *buffer = static_cast<unsigned char *>(lav_->av_malloc(kIoBytes));
    // The 0 makes the context read-only, and `this` comes back as `opaque` in the callbacks. An
    // input that cannot seek gets no seek callback.
    io_ = buffer ? lav_->avio_alloc_context(buffer, kIoBytes, 0, this,
                                            read_packet, nullptr,
                                            input_.can_seek() ? seek : nullptr)
                 : nullptr;
    format_ = io_ ? lav_->avformat_alloc_context() : nullptr;
    packet_ = lav_->av_packet_alloc();
    if (!io_ || !format_ || !packet_) {
        // Once io_ exists it holds the buffer and the destructor frees both; until then the buffer
        // has no other owner. Whatever else was allocated is left to the destructor.
        if (!io_)
            lav_->av_free(buffer);
        error = name + ": out of memory opening the container";
        return false;
    }
    io_->seekable = input_.can_seek() ? AVIO_SEEKABLE_NORMAL : 0;
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // No name is passed: the bytes come through pb, and the format is probed from them.
    if (const int err =
            lav_->avformat_open_input(&format_, nullptr, nullptr, nullptr);
        err < 0) {
        // avformat_open_input frees the context on failure.
        error = name + ": cannot read the container: " + why(err);
        return false;
    }
    if (const int err = lav_->avformat_find_stream_info(format_, nullptr);
        err < 0) {
        error = name + ": cannot read the container's streams: " + why(err);
        return false;
    }
    return true;
}

// The demuxer's own words where it gave some, else the error code's text.
std::string ContainerSource::why(int err) const
{
    std::string text = complaints_.empty() ? av_error_text(*lav_, err)
                                           : complaints_.back().text;
    // MP4 keeps its index where the muxer chose, often at the end.
    const bool mp4 = !format_ || std::strstr(format_->iformat->name, "mp4");
    // After a failed open format_ is null and the container type unknown, so the hint is then
    // given for any piped input.
    if (!input_.can_seek() && mp4)
        text += " (read from a pipe, a file whose index lies at its end "
                "cannot be read: give the file itself)";
    return text;
}

std::string ContainerSource::format_name() const
{
    return format_ && format_->iformat ? format_->iformat->name : "unknown";
}

std::vector<TrackInfo> ContainerSource::audio_tracks() const
{
    std::vector<TrackInfo> tracks;
    int ac3_tracks = 0;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVStream *st = format_->streams[i];
        const AVCodecParameters *p = st->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        TrackInfo t;
        t.stream = static_cast<int>(i);
        // Only AC-3 and E-AC-3 streams are numbered. With video, ac3, aac and eac3 as streams 0 to
        // 3, stream 1 becomes track 0, stream 2 has no track number and stream 3 becomes track 1.
        if (is_ac3_family(p))
            t.track = ac3_tracks++;
        t.codec = lav_->avcodec_get_name(p->codec_id);
        t.sample_rate = p->sample_rate;
        t.channels = p->ch_layout.nb_channels;
        if (const AVDictionaryEntry *lang =
                lav_->av_dict_get(st->metadata, "language", nullptr, 0))
            t.language = lang->value;
        if (const AVDictionaryEntry *title =
                lav_->av_dict_get(st->metadata, "title", nullptr, 0))
            t.title = title->value;
        t.is_default = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
        tracks.push_back(t);
    }
    return tracks;
}

bool ContainerSource::select(int track, std::string &error)
{
    const auto tracks = audio_tracks();
    for (const auto &t : tracks)
        if (t.track && *t.track == track)
            selected_ = t;
    if (!selected_) {
        int count = 0;
        for (const auto &t : tracks)
            count += t.track ? 1 : 0;
        if (count > 0) {
            error = "no AC-3 / E-AC-3 track " + std::to_string(track) +
                    ": it has " + std::to_string(count) +
                    (count == 1
                         ? " (track 0)"
                         : " (tracks 0 to " + std::to_string(count - 1) + ")") +
                    "; --list-tracks shows them";
            return false;
        }
        std::string holds;
        // Lists streams of all types, such as "video h264, audio aac", so the user sees what was
        // given instead. A type libavutil has no name for is called "data".
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVCodecParameters *p = format_->streams[i]->codecpar;
            const char *type = lav_->av_get_media_type_string(p->codec_type);
            holds += std::string(holds.empty() ? "" : ", ") +
                     (type ? type : "data") + " " +
                     lav_->avcodec_get_name(p->codec_id);
        }
        error = "no AC-3 or E-AC-3 track; it holds " +
                (holds.empty() ? std::string("no streams") : holds);
        return false;
    }
    stream_ = selected_->stream;
    // Only the chosen track is demuxed.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard =
            static_cast<int>(i) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return true;
}

double ContainerSource::duration_seconds() const
{
    if (!format_ || format_->duration == AV_NOPTS_VALUE ||
        format_->duration <= 0)
        return 0;
    // libavformat counts the duration in units of 1/AV_TIME_BASE second, so 90500000 becomes 90.5.
    return static_cast<double>(format_->duration) / AV_TIME_BASE;
}

std::string ContainerSource::track_text() const
{
    if (!selected_)
        return {};
    char text[200];
    std::snprintf(
        text, sizeof text, "track %d (stream %d: %s, %d Hz, %d channel%s%s%s)",
        selected_->track.value_or(0), selected_->stream,
        selected_->codec.c_str(), selected_->sample_rate, selected_->channels,
        selected_->channels == 1 ? "" : "s",
        selected_->language.empty() ? "" : ", ", selected_->language.c_str());
    return text;
}

long ContainerSource::read(std::span<std::uint8_t> buf)
{
    // Loops until a packet has unread bytes. An empty packet is passed over too, since returning 0
    // for it would tell the caller that the track had ended.
    while (!have_packet_ ||
           packet_used_ == static_cast<std::size_t>(packet_->size)) {
        if (have_packet_)
            lav_->av_packet_unref(packet_);
        have_packet_ = false;
        // A seek by 0 from the current place only tells the position, which shows afterwards
        // whether the demuxer moved on.
        const std::int64_t before = lav_->avio_seek(format_->pb, 0, SEEK_CUR);
        const int err = lav_->av_read_frame(format_, packet_);
        if (err == AVERROR_EOF)
            return 0;
        if (err == AVERROR(EAGAIN)) {
            stalled_ = lav_->avio_seek(format_->pb, 0, SEEK_CUR) > before
                           ? 0
                           : stalled_ + 1;
            // The 65th stalled answer in a row falls through and is reported as an error like any
            // other negative code.
            if (stalled_ <= kMaxStalledRetries)
                continue;
        }
        stalled_ = 0;
        if (err < 0) {
            error_ = why(err);
            // The read error states it; it is no warning besides.
            if (!complaints_.empty())
                complaints_.back().reported = true;
            return -1;
        }
        if (packet_->stream_index != stream_) {
            // have_packet_ is still false here, so the top of the loop would not release this
            // packet.
            lav_->av_packet_unref(packet_);
            continue;
        }
        have_packet_ = true;
        packet_used_ = 0;
    }
    // A packet larger than `buf` goes out in pieces: 1792 bytes into a buffer of 1000 give 1000,
    // then 792 on the next call.
    const std::size_t n = std::min(
        buf.size(), static_cast<std::size_t>(packet_->size) - packet_used_);
    std::copy_n(packet_->data + packet_used_, n, buf.begin());
    packet_used_ += n;
    return static_cast<long>(n);
}

} // namespace softrkv::tools
