// Expected log text shared by the unit tests.
#ifndef SOFTRKV_TESTS_SUPPORT_EXPECTED_LOG_H
#define SOFTRKV_TESTS_SUPPORT_EXPECTED_LOG_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "log_capture.h"
#include "softrkv.h"

namespace softrkv::test
{

// Every text the library logs, written out once: the contract the unit
// tests hold the source to. A text changed in the source fails a test; it
// is never taken from the source.
namespace log_text
{

inline constexpr const char *kTag = "SoftRKV";

// Banner (print_version_info).
inline constexpr const char *kVersion = "RKV version:%s\n";
inline constexpr const char *kGitVersion = "RKV git version:%s\n";
inline constexpr const char *kSerial = "RKV version serial:%llx\n";
inline constexpr const char *kLastChanged = "RKV Last Changed:%s\n";
inline constexpr const char *kLastBuild = "RKV Last Build:%s\n";
inline constexpr const char *kBuilderName = "RKV Builer Name:%s\n";

// Creation (ddp_decoder_init and its parameter step).
inline constexpr const char *kInLine = "%s::%d--in--\n";
inline constexpr const char *kOutLine = "%s::%d--out--\n";
inline constexpr const char *kNullOut = "%s::%d-out is NULL\n";
inline constexpr const char *kModeLine = "%s::%d-[digital_raw:%d]\n";
inline constexpr const char *kHandleFailed = "malloc rkv_handle_t failed\n";
inline constexpr const char *kStoreFailed = "malloc mFrameSet failed\n";
inline constexpr const char *kInputFailed =
    "%s::%d-pInputBuffer malloc error!\n";
inline constexpr const char *kOutputFailed =
    "%s::%d-pOutputBuffer malloc error!\n";
inline constexpr const char *kParamsFailed =
    "%s::%d-set_ddp_decoder_init_params fail!\n";

// Locating and analysing a frame (analysis_ddp_frame).
inline constexpr const char *kLocateFailed =
    "locate frame header 0x0b77/0x770b failed\n";
inline constexpr const char *kTimesliceLine =
    "[=====]--[%s::%d]--[*timeslice:%d]--[pRkv->sumblks:%d]\n";
inline constexpr const char *kAc3Line =
    "[+++++]--[%s::%d]--[*strmtyp:%d]--[bsid:%d]--[acmod:%d]\n";
inline constexpr const char *kSubstreamLine =
    "[+++++]--[%s::%d]--[substreamid:%d]--[*strmtyp:%d]--[bsid:%d]\n";
inline constexpr const char *kBlocksLine =
    "[+++++]--[%s::%d]--[blks_per_frm:%d]\n";

// Sequencing (rkv_process).
inline constexpr const char *kStorage =
    "[=====]--[%s::%d]--[last_strmtyp:%d]--[current_strmtyp:%d]--[storage--"
    ">update]\n";
inline constexpr const char *kIecStorage =
    "[=====]--[%s::%d]--[last_strmtyp:%d]--[current_strmtyp:%d]--[iec61937--"
    ">storage-->update]\n";
inline constexpr const char *kErrorType =
    "[=====]--[%s::%d]--[last_strmtyp:%d]--[current_strmtyp:%d]--[error "
    "stream type! reset to storage-->update]\n";
inline constexpr const char *kChunkTrace =
    "[=====]--[%s::%d]--[avail:%d]--[bytesconsumed:%d]--[timeslice:%d]--[err:"
    "%d]--[pRkv->sumblks:%d]--[current_strmtyp:%d]\n";
inline constexpr const char *kOneFrame = "rkv_process: one frame processed";
inline constexpr const char *kIncomplete = "rkv_process: incomplete frame";
inline constexpr const char *kNoFrame = "analysis_ddp_frame returned %d\n";
inline constexpr const char *kProcessOutputFailed =
    "processframesoutput failed\n";
inline constexpr const char *kNullHandle =
    "parameter handle is NULL, rkv process failed!";
inline constexpr const char *kReleased =
    "%s::%d-instance has no input buffer (released)\n";
inline constexpr const char *kAvailOutside =
    "%s::%d-avail %d outside the %d-byte input buffer\n";

// Writing bursts.
inline constexpr const char *kPcmLine = "===pcmbytes:%d\n";
inline constexpr const char *kDdEmpty =
    "dd pass through: pFrameSet->pb_len = %d\n";
inline constexpr const char *kDdpEmpty =
    "ddp pass through: pFrameSet->pb_len = %d\n";
inline constexpr const char *kDdBurst =
    "[-----]--[%s::%d]--[dd iec61937]--[pFrameSet->pb_len:%d]\n";
inline constexpr const char *kDdpBurst =
    "[-----]--[%s::%d]--[ddp iec61937]--[pFrameSet->pb_len:%d]\n";
inline constexpr const char *kStoreOverflow =
    "%s::%d-frame store holds %d bytes, burst room is %d: %d bytes dropped\n";

// The chunk call (ddp_decoder_process).
inline constexpr const char *kChunkTooLong =
    "%s::%d-chunk of %d bytes exceeds the %d-byte input buffer\n";
inline constexpr const char *kDebugInfo =
    " pcm_out_info->bytes_per_sample /%d FS/%d Nch/%d *pcm_size/%d "
    "UsedBytes/%d decoderErr/%d";

} // namespace log_text

// The banner's six lines as print_version_info writes them: format, text.
inline std::vector<std::pair<std::string, std::string>> banner_lines()
{
    char serial[32];
    std::snprintf(serial, sizeof serial, "%llx",
                  static_cast<unsigned long long>(code_get_version_serail()));
    using namespace log_text;
    return {
        {kVersion,
         std::string("RKV version:") + code_get_version_info() + "\n"},
        {kGitVersion,
         std::string("RKV git version:") + code_get_git_version_info() + "\n"},
        {kSerial, std::string("RKV version serial:") + serial + "\n"},
        {kLastChanged, std::string("RKV Last Changed:") +
                           code_get_last_chaned_time_info() + "\n"},
        {kLastBuild,
         std::string("RKV Last Build:") + code_get_build_time_info() + "\n"},
        {kBuilderName,
         std::string("RKV Builer Name:") + code_get_build_name_info() + "\n"},
    };
}

// What a "[%s::%d]" trace line must read, given `function` and the rest of
// its arguments. The source line is the one thing the contract leaves
// open: it is taken from the entry, and must be a positive decimal number
// right after "<function>::", else the text returned cannot match.
template <typename... Args>
std::string traced_text(const LogEntry &e, const char *fmt,
                        const char *function, Args... args)
{
    const std::string lead = std::string(function) + "::";
    const auto at = e.text.find(lead);
    int line = -1;
    if (at != std::string::npos) {
        const char *digits = e.text.c_str() + at + lead.size();
        char *end = nullptr;
        const long n = std::strtol(digits, &end, 10);
        if (end != digits && *digits >= '1' && *digits <= '9' && n > 0 &&
            n < 100000)
            line = static_cast<int>(n);
    }
    if (line < 0)
        return "(no source line after " + lead + ")";
    char text[512];
    std::snprintf(text, sizeof text, fmt, function, line, args...);
    return text;
}

} // namespace softrkv::test

#endif
