// How every tool speaks of a failure: one line on stderr, "<command>: what
// went wrong", the same for the converter, softrkv inspect and softrkv play.
#ifndef SOFTRKV_TOOLS_DIAGNOSTICS_H
#define SOFTRKV_TOOLS_DIAGNOSTICS_H

#include <string_view>

namespace softrkv::tools
{

class Diagnostics
{
  public:
    // `command` as the user typed it: "softrkv", "softrkv play".
    explicit constexpr Diagnostics(std::string_view command) : command_(command)
    {
    }

    // A failure or refusal; false, so that callers can `return fail(...)`.
    bool fail(std::string_view message) const;
    // A command line the command does not take, and where its options are
    // told.
    void usage_error(std::string_view message) const;
    void warn(std::string_view message) const;
    // Neither failure nor warning: how a run ended (stopped by a signal).
    void note(std::string_view message) const;

  private:
    void line(std::string_view kind, std::string_view message,
              std::string_view tail) const;

    std::string_view command_;
};

// Exit status of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A run stopped by a signal exits as a shell reports a process it killed.
constexpr int exit_status_of_signal(int signal)
{
    return 128 + signal;
}

inline constexpr Diagnostics kConverterDiagnostics{"softrkv"};
inline constexpr Diagnostics kInspectDiagnostics{"softrkv inspect"};
inline constexpr Diagnostics kPlayDiagnostics{"softrkv play"};

} // namespace softrkv::tools

#endif
