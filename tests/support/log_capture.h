// Test sink for the library's log: the test binary defines
// __android_log_print itself, so every message lands here.
#ifndef SOFTRKV_TESTS_SUPPORT_LOG_CAPTURE_H
#define SOFTRKV_TESTS_SUPPORT_LOG_CAPTURE_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace softrkv::test
{

struct LogEntry {
    int priority;
    std::string tag;
    std::string format; // the format text as the library passed it
    std::string text;   // the formatted message
};

// All messages since the last clear().
std::vector<LogEntry> &captured_log();
void clear_log();

// Formats of the captured messages, in order.
std::vector<std::string> captured_formats();

// Number of captured messages whose format equals `format`.
int count_format(const std::string &format);

// Clears the log before each test.
class LogCaptureTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        clear_log();
    }
};

} // namespace softrkv::test

#endif
