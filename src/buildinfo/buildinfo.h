// Build information: fixed inputs from the build, and the texts derived from
// them once per process.
#ifndef SOFTRKV_SRC_BUILDINFO_BUILDINFO_H
#define SOFTRKV_SRC_BUILDINFO_BUILDINFO_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace softrkv::buildinfo
{

inline constexpr std::size_t kTextBufferSize = 256;
inline constexpr std::size_t kGitVersionLimit = 250; // including the NUL
inline constexpr std::size_t kVersionLimit = 256;    // including the NUL
inline constexpr std::size_t kShortIdLength = 8;

struct Derived {
    char git_version[kTextBufferSize];
    char version[kTextBufferSize];
    std::uint64_t serial;
};

// "%s-with-%d-dirty-files", cut to kGitVersionLimit - 1 characters.
void format_git_version(std::span<char, kTextBufferSize> out,
                        const char *commit_id, std::int32_t dirty_files);

// "Version:%d.%d.%d.%s" with the first 8 characters of `git_version`.
// Returns the serial: major and minor in its top two bytes, those
// characters read as hex in its low word.
std::uint64_t format_version(std::span<char, kTextBufferSize> out,
                             const char *git_version, int major, int minor,
                             int patch);

// Built on first use; safe when several threads ask first at once.
const Derived &derived();

// The fixed build inputs.
const char *last_changed();
const char *build_time();
const char *builder_name();

// Logs the six-line build banner at INFO (print_version_info).
void log_banner();

} // namespace softrkv::buildinfo

#endif
