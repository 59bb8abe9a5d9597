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

// The banner's six lines as print_version_info writes them: format, text.
inline std::vector<std::pair<std::string, std::string>> banner_lines()
{
    char serial[32];
    std::snprintf(serial, sizeof serial, "%llx",
                  static_cast<unsigned long long>(code_get_version_serail()));
    return {
        {"RKV version:%s\n",
         std::string("RKV version:") + code_get_version_info() + "\n"},
        {"RKV git version:%s\n",
         std::string("RKV git version:") + code_get_git_version_info() + "\n"},
        {"RKV version serial:%llx\n",
         std::string("RKV version serial:") + serial + "\n"},
        {"RKV Last Changed:%s\n", std::string("RKV Last Changed:") +
                                      code_get_last_chaned_time_info() + "\n"},
        {"RKV Last Build:%s\n",
         std::string("RKV Last Build:") + code_get_build_time_info() + "\n"},
        {"RKV Builer Name:%s\n",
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
