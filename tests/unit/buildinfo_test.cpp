// Build information: the getters' texts and serial, the banner, and the
// helpers that derive the texts from the build inputs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "build_inputs.h"
#include "buildinfo/buildinfo.h"
#include "expected_log.h"
#include "log_capture.h"
#include "softrkv.h"

using namespace softrkv::test;
using namespace softrkv::test::log_text;
namespace buildinfo = softrkv::buildinfo;

namespace
{

// The project's version, as the build states it in the header.
const std::string kProjectVersion = std::to_string(SOFTRKV_VERSION_MAJOR) +
                                    "." +
                                    std::to_string(SOFTRKV_VERSION_MINOR) +
                                    "." + std::to_string(SOFTRKV_VERSION_PATCH);
// The serial's upper 32 bits as the tests expect them: major from bit 24, minor from bit 16, the
// low 16 bits zero. Version 2.1 gives 0x02010000. The patch number has no place in them.
constexpr std::uint64_t kVersionBits =
    static_cast<std::uint64_t>(SOFTRKV_VERSION_MAJOR) << 24 |
    static_cast<std::uint64_t>(SOFTRKV_VERSION_MINOR) << 16;

// regex_match must consume the whole text, so the patterns need no anchors, and a text that ends
// in a newline needs that newline in its pattern.
bool matches(const std::string &text, const char *pattern)
{
    return std::regex_match(text, std::regex(pattern));
}

} // namespace

// ---- Getters ---------------------------------------------------------------

TEST(BuildInfo, GitVersionIsCommitIdWithDirtyCount)
{
    const std::string git = code_get_git_version_info();
    // The form is checked apart from the value: the comparison below would also pass for a build
    // input that is no commit id, while this pattern demands 40 lower-case hex digits.
    EXPECT_TRUE(matches(git, "[0-9a-f]{40}-with-[0-9]+-dirty-files")) << git;
    EXPECT_EQ(git, std::string(SOFTRKV_BUILD_COMMIT_ID) + "-with-" +
                       std::to_string(SOFTRKV_BUILD_DIRTY_FILES) +
                       "-dirty-files");
}

TEST(BuildInfo, VersionCarriesTheFirstEightCharactersOfTheGitId)
{
    const std::string git = code_get_git_version_info();
    const std::string version = code_get_version_info();
    EXPECT_TRUE(
        matches(version, "Version:[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9a-f]{8}"))
        << version;
    EXPECT_EQ(version, "Version:" + kProjectVersion + "." + git.substr(0, 8));
}

TEST(BuildInfo, SerialIsVersionOverTheGitIdsFirst32Bits)
{
    const std::uint64_t serial = code_get_version_serail();
    const std::string git = code_get_git_version_info();
    EXPECT_EQ(serial >> 32, kVersionBits);
    // Eight hex digits give at most 0xFFFFFFFF, so the parsed value fits the low word: an id
    // beginning 0123abcd gives 0x0123abcd. stoull throws when it finds no digits to read, which
    // fails the test as well.
    EXPECT_EQ(serial & 0xFFFFFFFFu, std::stoull(git.substr(0, 8), nullptr, 16));
}

TEST(BuildInfo, HeaderVersionIsTheLibrarysVersion)
{
    // The header's macros and the library's texts come from one version.
    EXPECT_EQ(SOFTRKV_VERSION_NUMBER, 20100);
    const std::string version = code_get_version_info();
    // rfind with start position 0 can match at index 0 and nowhere else, which makes this a prefix
    // test: 0 on a match, npos otherwise. The final dot keeps patch 1 from matching patch 10.
    EXPECT_EQ(version.rfind("Version:" + std::to_string(SOFTRKV_VERSION_MAJOR) +
                                "." + std::to_string(SOFTRKV_VERSION_MINOR) +
                                "." + std::to_string(SOFTRKV_VERSION_PATCH) +
                                ".",
                            0),
              0u)
        << version;
    // Shifting by 48 leaves major and minor, one byte each: version 2.1 gives 2 << 8 | 1 = 0x0201.
    EXPECT_EQ(code_get_version_serail() >> 48,
              static_cast<std::uint64_t>(SOFTRKV_VERSION_MAJOR << 8 |
                                         SOFTRKV_VERSION_MINOR));
}

TEST(BuildInfo, FixedTextsHaveTheirForms)
{
    const std::string changed = code_get_last_chaned_time_info();
    // "Date:   " and the date as git prints it; "unknown" outside a checkout.
    EXPECT_TRUE(matches(changed, "Date:   ([A-Z][a-z]{2} [A-Z][a-z]{2} "
                                 "[0-9]{1,2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                 "[0-9]{4} [+-][0-9]{4}|unknown)"))
        << changed;

    const std::string built = code_get_build_time_info();
    // The text starts with a space, and the clock is the 12-hour one, so hours run from 01 to 12.
    // The seconds pattern leaves room for a leap second's 60.
    EXPECT_TRUE(matches(built, " [A-Z][a-z]{2} [0-9]{2} [A-Z][a-z]{2} [0-9]{4} "
                               "(0[1-9]|1[0-2]):[0-5][0-9]:[0-6][0-9] (AM|PM) "
                               "UTC"))
        << '"' << built << '"';

    EXPECT_STRNE(code_get_build_name_info(), "");
    EXPECT_STREQ(code_get_build_name_info(), SOFTRKV_BUILD_NAME);
}

TEST(BuildInfo, RepeatedCallsReturnTheSameTextsAndSerial)
{
    using Getter = const char *(*)();
    const Getter getters[] = {
        code_get_version_info,          code_get_git_version_info,
        code_get_last_chaned_time_info, code_get_build_time_info,
        code_get_build_name_info,
    };
    for (const Getter get : getters) {
        const char *first = get();
        ASSERT_NE(first, nullptr);
        // The copy keeps the first call's characters. Comparing pointers alone would miss a buffer
        // rewritten in place; comparing text alone would miss a getter that hands out a new buffer
        // on each call.
        const std::string text = first;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(get(), first);
            EXPECT_EQ(text, get());
        }
    }
    const std::uint64_t serial = code_get_version_serail();
    print_version_info();
    EXPECT_EQ(code_get_version_serail(), serial);
    EXPECT_EQ(code_get_version_info(), buildinfo::derived().version);
    EXPECT_EQ(code_get_git_version_info(), buildinfo::derived().git_version);
}

// ---- Banner ----------------------------------------------------------------

class BuildBanner : public LogCaptureTest
{
};

TEST_F(BuildBanner, SixInfoLinesInOrder)
{
    print_version_info();
    const auto want = banner_lines();
    const auto &log = captured_log();
    // A wrong count must stop the test here, since the loop indexes the log by the length of the
    // expected list.
    ASSERT_EQ(log.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].priority, SOFTRKV_LOG_INFO);
        EXPECT_EQ(log[i].tag, kTag);
        EXPECT_EQ(log[i].format, want[i].first);
        EXPECT_EQ(log[i].text, want[i].second);
    }
    // The serial line is lower-case hex, no prefix, the version bits first.
    EXPECT_TRUE(matches(log[2].text, "RKV version serial:2010000[0-9a-f]{8}\n"))
        << log[2].text;
}

// ---- Helpers ---------------------------------------------------------------

struct GitVersionCase {
    std::size_t id_length;
    int32_t dirty;
    std::size_t want_length;
};

// Worked lengths: 230 + 19 = 249 characters just fit, 231 + 19 = 250 lose the last one, and an id
// of 255 is itself cut, so no suffix remains. A count of 123456 makes the suffix 24 characters, so
// 224 + 24 = 248 fits and 225 + 24 = 249 fills the limit.
TEST(BuildInfoHelpers, GitVersionIsCutAt249Characters)
{
    // "-with-1-dirty-files" is 19 characters.
    const GitVersionCase cases[] = {
        {40, 1, 59},   {229, 1, 248},      {230, 1, 249},
        {231, 1, 249}, {300, 1, 249},      {255, 1, 249},
        {40, -12, 61}, {224, 123456, 248}, {225, 123456, 249},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id_length);
        std::string id(c.id_length, '0');
        for (std::size_t i = 0; i < id.size(); ++i)
            id[i] = "0123456789abcdef"[i % 16];
        const std::string full =
            id + "-with-" + std::to_string(c.dirty) + "-dirty-files";

        std::array<char, buildinfo::kTextBufferSize> out;
        // The fill is non-zero and occurs in no expected text, so the terminator found below must
        // have been written by the call, and bytes it left alone can be recognised.
        out.fill('\x7f');
        buildinfo::format_git_version(out, id.c_str(), c.dirty);
        const std::string got = out.data();
        EXPECT_EQ(got.size(), c.want_length);
        EXPECT_EQ(got, full.substr(0, c.want_length));
        // Nothing past the 250-byte limit is written.
        for (std::size_t i = buildinfo::kGitVersionLimit; i < out.size(); ++i)
            ASSERT_EQ(out[i], '\x7f') << "byte " << i;
    }
}

struct VersionCase {
    const char *git_version;
    const char *want_text;
    std::uint64_t want_serial;
};

// The text takes the first eight characters as they are, while the serial reads them as hex up to
// the first character that is no hex digit. "12g45678" stays whole in the text but gives 0x12;
// "0x123456" stops at the x and gives 0; "abc" is short and gives 0xabc.
TEST(BuildInfoHelpers, VersionAndSerialFromTheFirstEightCharacters)
{
    // Version 4.5.6 for the example: the serial's high word is 0x0405.
    const VersionCase cases[] = {
        {"0123abcd4567-with-1-dirty-files", "Version:4.5.6.0123abcd",
         0x040500000123abcdull},
        {"ffffffffffff", "Version:4.5.6.ffffffff", 0x04050000ffffffffull},
        {"00000000", "Version:4.5.6.00000000", 0x0405000000000000ull},
        {"ABCDEF12", "Version:4.5.6.ABCDEF12", 0x04050000abcdef12ull},
        {"abc", "Version:4.5.6.abc", 0x0405000000000abcull},
        {"", "Version:4.5.6.", 0x0405000000000000ull},
        // Only leading hex digits count; none gives a low word of 0.
        {"12g45678", "Version:4.5.6.12g45678", 0x0405000000000012ull},
        {"zzzzzzzz", "Version:4.5.6.zzzzzzzz", 0x0405000000000000ull},
        {"-1234567", "Version:4.5.6.-1234567", 0x0405000000000000ull},
        {"+1234567", "Version:4.5.6.+1234567", 0x0405000000000000ull},
        {" 1234567", "Version:4.5.6. 1234567", 0x0405000000000000ull},
        {"0x123456", "Version:4.5.6.0x123456", 0x0405000000000000ull},
        {"with-1-dirty-files", "Version:4.5.6.with-1-d", 0x0405000000000000ull},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.git_version);
        std::array<char, buildinfo::kTextBufferSize> out;
        out.fill('\x7f');
        const std::uint64_t serial =
            buildinfo::format_version(out, c.git_version, 4, 5, 6);
        EXPECT_STREQ(out.data(), c.want_text);
        EXPECT_EQ(serial, c.want_serial) << std::hex << serial;
    }
}

TEST(BuildInfoHelpers, SerialCarriesMajorAndMinorOfAnyVersion)
{
    std::array<char, buildinfo::kTextBufferSize> out;
    EXPECT_EQ(buildinfo::format_version(out, "0123abcd", 2, 2, 0),
              0x020200000123abcdull);
    EXPECT_STREQ(out.data(), "Version:2.2.0.0123abcd");
    // Minor 14 is 0x0e and gets its own byte beside major 3, giving 0x030e; the patch number 7
    // shows in the text alone.
    EXPECT_EQ(buildinfo::format_version(out, "0123abcd", 3, 14, 7),
              0x030e00000123abcdull);
    EXPECT_STREQ(out.data(), "Version:3.14.7.0123abcd");
}
