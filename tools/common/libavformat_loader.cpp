#include "libavformat_loader.h"

#include <cstring>
#include <dlfcn.h>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
}

namespace softrkv::tools
{
namespace
{

// The sonames of the major versions the build found (FFmpeg names its
// libraries lib<name>.so.<major>); the headers compiled against, which fix
// the layouts of the structures read here, must be of the same ones.
static_assert(LIBAVUTIL_VERSION_MAJOR == SOFTRKV_LIBAVUTIL_MAJOR);
static_assert(LIBAVCODEC_VERSION_MAJOR == SOFTRKV_LIBAVCODEC_MAJOR);
static_assert(LIBAVFORMAT_VERSION_MAJOR == SOFTRKV_LIBAVFORMAT_MAJOR);
#define SOFTRKV_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)
constexpr const char *kAvutil =
    SOFTRKV_SONAME("avutil", SOFTRKV_LIBAVUTIL_MAJOR);
constexpr const char *kAvcodec =
    SOFTRKV_SONAME("avcodec", SOFTRKV_LIBAVCODEC_MAJOR);
constexpr const char *kAvformat =
    SOFTRKV_SONAME("avformat", SOFTRKV_LIBAVFORMAT_MAJOR);
#undef SOFTRKV_SONAME

struct Library {
    const char *soname;
    void *handle;
};

// A call looked up in `lib`, stored in `slot` of its own type; false with
// `error` where the library lacks it.
template <typename Call>
bool look_up(const Library &lib, const char *name, Call &slot,
             std::string &error)
{
    void *address = ::dlsym(lib.handle, name);
    if (!address) {
        error = std::string(lib.soname) + " has no " + name;
        return false;
    }
    static_assert(sizeof slot == sizeof address);
    std::memcpy(&slot, &address, sizeof slot);
    return true;
}

void *open_library(const char *soname, std::string &error)
{
    // Never closed: the calls stay valid for the process.
    void *lib = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char *why = ::dlerror();
        error = std::string("cannot load ") + soname +
                (why ? std::string(": ") + why : std::string());
    }
    return lib;
}

// The table once loaded, or the reason it could not be: loading is tried
// once.
struct Loaded {
    Libavformat calls{};
    bool ok = false;
    std::string error;
};

Loaded load()
{
    Loaded l;
    std::string &e = l.error;
    Libavformat &c = l.calls;
    const Library avutil{kAvutil, open_library(kAvutil, e)};
    const Library avcodec{kAvcodec,
                          avutil.handle ? open_library(kAvcodec, e) : nullptr};
    const Library avformat{
        kAvformat, avcodec.handle ? open_library(kAvformat, e) : nullptr};
    if (!avformat.handle)
        return l;
#define SOFTRKV_LOOK_UP(lib, name) look_up(lib, #name, c.name, e)
    // clang-format off
    l.ok = SOFTRKV_LOOK_UP(avutil, av_strerror) &&
           SOFTRKV_LOOK_UP(avutil, av_log_set_callback) &&
           SOFTRKV_LOOK_UP(avutil, av_malloc) &&
           SOFTRKV_LOOK_UP(avutil, av_free) &&
           SOFTRKV_LOOK_UP(avutil, av_freep) &&
           SOFTRKV_LOOK_UP(avutil, av_dict_get) &&
           SOFTRKV_LOOK_UP(avutil, av_get_media_type_string) &&
           SOFTRKV_LOOK_UP(avcodec, av_packet_alloc) &&
           SOFTRKV_LOOK_UP(avcodec, av_packet_free) &&
           SOFTRKV_LOOK_UP(avcodec, av_packet_unref) &&
           SOFTRKV_LOOK_UP(avcodec, avcodec_get_name) &&
           SOFTRKV_LOOK_UP(avformat, avio_alloc_context) &&
           SOFTRKV_LOOK_UP(avformat, avio_context_free) &&
           SOFTRKV_LOOK_UP(avformat, avio_seek) &&
           SOFTRKV_LOOK_UP(avformat, avformat_alloc_context) &&
           SOFTRKV_LOOK_UP(avformat, avformat_open_input) &&
           SOFTRKV_LOOK_UP(avformat, avformat_find_stream_info) &&
           SOFTRKV_LOOK_UP(avformat, avformat_close_input) &&
           SOFTRKV_LOOK_UP(avformat, av_read_frame);
    // clang-format on
#undef SOFTRKV_LOOK_UP
    return l;
}

} // namespace

const Libavformat *load_libavformat(std::string &error)
{
    static const Loaded loaded = load();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.calls;
}

} // namespace softrkv::tools
