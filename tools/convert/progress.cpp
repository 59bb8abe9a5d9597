/*
 * Draws and blanks a one-line bar, remembering the last percentage and tail so that an unchanged
 * update prints nothing.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

namespace softrkv::tools
{
namespace
{

constexpr int kProgressWidth = 40;

} // namespace

void Progress::update(std::uint64_t done, const std::string &tail)
{
    // A zero total would divide by zero below.
    if (!enabled_ || total_ == 0)
        return;
    // A container is read with seeks: never past the end of the bar.
    const int pct =
        static_cast<int>(std::min<std::uint64_t>(100, 100 * done / total_));
    if (pct == shown_ && tail == tail_ && drawn_)
        return;
    shown_ = pct;
    tail_ = tail;
    drawn_ = true;
    // 50 percent gives 20 marks and 20 blanks.
    const int filled = pct * kProgressWidth / 100;
    std::fprintf(stderr, "\rsoftrkv: [%.*s%*s] %3d%%%s", filled,
                 "########################################",
                 kProgressWidth - filled, "", pct, tail.c_str());
    std::fflush(stderr);
}

void Progress::clear()
{
    if (!enabled_ || !drawn_)
        return;
    // The text around the bar takes 16 columns, so 20 extra cover it.
    std::fprintf(stderr, "\r%*s\r",
                 kProgressWidth + 20 + static_cast<int>(tail_.size()), "");
    std::fflush(stderr);
    drawn_ = false;
}

} // namespace softrkv::tools
