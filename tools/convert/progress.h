// The converter's progress bar on stderr: one line, redrawn in place when
// the share done moves by a percent.
#ifndef SOFTRKV_TOOLS_PROGRESS_H
#define SOFTRKV_TOOLS_PROGRESS_H

#include <cstdint>
#include <string>

namespace softrkv::tools
{

// Below this a run is too short for a progress bar to help.
inline constexpr std::uint64_t kProgressMinBytes = 16ull * 1024 * 1024;

class Progress
{
  public:
    // `enabled` false: every call does nothing.
    Progress(bool enabled, std::uint64_t total)
        : enabled_(enabled), total_(total)
    {
    }
    // `done` of the total; `tail` follows the percentage (a batch's count
    // of inputs done).
    void update(std::uint64_t done, const std::string &tail = {});
    // Blanks the line, so that a report line can be printed; the next
    // update draws it again.
    void clear();
    void finish()
    {
        clear();
    }

  private:
    bool enabled_;
    std::uint64_t total_;
    int shown_ = -1;
    std::string tail_;
    bool drawn_ = false;
};

} // namespace softrkv::tools

#endif
