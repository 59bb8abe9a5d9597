/*
 * Turns the build-time macros into version texts and a 64-bit serial, and serves them through C
 * entry points and the log. The texts and serial that need formatting are built together on the
 * first call to derived() and kept in one constant object, so later calls only read it. The
 * remaining getters return their macros directly.
 */
#include "buildinfo.h"

#include <cstdio>
#include <cstring>

#include "build_inputs.h"
#include "log/log.h"
#include "softrkv.h"

namespace softrkv::buildinfo
{

void format_git_version(std::span<char, kTextBufferSize> out,
                        const char *commit_id, std::int32_t dirty_files)
{
    // Text beyond the limit is cut from the end, so the commit id at the front outlasts the dirty
    // count.
    std::snprintf(out.data(), kGitVersionLimit, "%s-with-%d-dirty-files",
                  commit_id, dirty_files);
}

std::uint64_t format_version(std::span<char, kTextBufferSize> out,
                             const char *git_version, int major, int minor,
                             int patch)
{
    // The first 8 characters (fewer if the text is shorter), NUL-ended.
    char short_id[kShortIdLength + 1] = {};
    // A commit id under 8 characters lets the suffix in: "abc" gives "abc-with", from which the
    // hex scan below keeps only "abc".
    for (std::size_t i = 0; i < kShortIdLength && git_version[i] != '\0'; ++i)
        short_id[i] = git_version[i];

    // Leading hex digits only; none gives 0 (a commit id always is hex).
    // sscanf alone would also take a sign, blanks or a "0x" prefix.
    char digits[kShortIdLength + 1] = {};
    std::memcpy(digits, short_id,
                std::strspn(short_id, "0123456789abcdefABCDEF"));
    unsigned int id_bits = 0;
    if (digits[0] == '\0' || std::sscanf(digits, "%x", &id_bits) != 1)
        id_bits = 0;

    std::snprintf(out.data(), kVersionLimit, "Version:%d.%d.%d.%s", major,
                  minor, patch, short_id);
    // Major fills bits 56-63 and minor bits 48-55, each reduced to its low byte; patch appears
    // only in the text. Version 1.2.x with id 89abcdef gives 0x0102000089abcdef.
    const std::uint64_t version_bits =
        static_cast<std::uint64_t>(major & 0xFF) << 56 |
        static_cast<std::uint64_t>(minor & 0xFF) << 48;
    return version_bits | id_bits;
}

namespace
{

Derived build_derived()
{
    Derived d{};
    // Must run first, because format_version() takes the short id from this text.
    format_git_version(d.git_version, SOFTRKV_BUILD_COMMIT_ID,
                       SOFTRKV_BUILD_DIRTY_FILES);
    d.serial = format_version(d.version, d.git_version, SOFTRKV_VERSION_MAJOR,
                              SOFTRKV_VERSION_MINOR, SOFTRKV_VERSION_PATCH);
    return d;
}

} // namespace

const Derived &derived()
{
    // The static-initialisation guard makes a first call from two threads at
    // once safe.
    static const Derived state = build_derived();
    return state;
}

const char *last_changed()
{
    return SOFTRKV_BUILD_LAST_CHANGED;
}

const char *build_time()
{
    return SOFTRKV_BUILD_TIME;
}

const char *builder_name()
{
    return SOFTRKV_BUILD_NAME;
}

void log_banner()
{
    const Derived &d = derived();
    log::info("RKV version:%s\n", d.version);
    log::info("RKV git version:%s\n", d.git_version);
    // The cast matches %llx on platforms where uint64_t is unsigned long. Leading zeros are not
    // printed.
    log::info("RKV version serial:%llx\n",
              static_cast<unsigned long long>(d.serial));
    log::info("RKV Last Changed:%s\n", last_changed());
    log::info("RKV Last Build:%s\n", build_time());
    log::info("RKV Builer Name:%s\n", builder_name());
}

} // namespace softrkv::buildinfo

namespace buildinfo = softrkv::buildinfo;

extern "C" {

SOFTRKV_API const char *code_get_version_info(void)
{
    // Points into the static object, so the caller must not free it.
    return buildinfo::derived().version;
}

SOFTRKV_API uint64_t code_get_version_serail(void)
{
    return buildinfo::derived().serial;
}

SOFTRKV_API const char *code_get_git_version_info(void)
{
    return buildinfo::derived().git_version;
}

SOFTRKV_API const char *code_get_last_chaned_time_info(void)
{
    return buildinfo::last_changed();
}

SOFTRKV_API const char *code_get_build_time_info(void)
{
    return buildinfo::build_time();
}

SOFTRKV_API const char *code_get_build_name_info(void)
{
    return buildinfo::builder_name();
}

SOFTRKV_API void print_version_info(void)
{
    buildinfo::log_banner();
}

} // extern "C"
