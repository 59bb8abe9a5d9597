// libavformat and the two libraries behind it, loaded when the first
// container is opened rather than at every start: a run that reads an
// elementary stream, or inspects a capture, never maps them. The libraries
// are the ones the tool was built against, by their sonames (for example
// libavformat.so.59), with the few calls the container reader makes.
#ifndef SOFTRKV_TOOLS_LIBAVFORMAT_LOADER_H
#define SOFTRKV_TOOLS_LIBAVFORMAT_LOADER_H

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace softrkv::tools
{

// The calls, named as the libraries name them.
struct Libavformat {
    // libavutil
    decltype(&::av_strerror) av_strerror;
    decltype(&::av_log_set_callback) av_log_set_callback;
    decltype(&::av_malloc) av_malloc;
    decltype(&::av_free) av_free;
    decltype(&::av_freep) av_freep;
    decltype(&::av_dict_get) av_dict_get;
    decltype(&::av_get_media_type_string) av_get_media_type_string;
    // libavcodec
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::avcodec_get_name) avcodec_get_name;
    // libavformat
    decltype(&::avio_alloc_context) avio_alloc_context;
    decltype(&::avio_context_free) avio_context_free;
    decltype(&::avio_seek) avio_seek; // avio_tell is inline over it
    decltype(&::avformat_alloc_context) avformat_alloc_context;
    decltype(&::avformat_open_input) avformat_open_input;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info;
    decltype(&::avformat_close_input) avformat_close_input;
    decltype(&::av_read_frame) av_read_frame;
};

// Loads the libraries once per process and looks the calls up; later calls
// return the same table. Null where a library or a call is missing, with
// `error` naming it ("cannot load libavformat.so.59: ...").
const Libavformat *load_libavformat(std::string &error);

} // namespace softrkv::tools

#endif
