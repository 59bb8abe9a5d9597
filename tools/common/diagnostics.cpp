/*
 * Builds each message as one line that starts with the command's name and writes it to stderr; the
 * public methods differ only in the kind and tail they pass to line().
 */
#include "diagnostics.h"

#include <cstdio>
#include <string>

namespace softrkv::tools
{

void Diagnostics::line(std::string_view kind, std::string_view message,
                       std::string_view tail) const
{
    std::string text(command_);
    text += ": ";
    text += kind;
    // One line per message, whatever a file name or a library's text holds.
    for (const char c : message)
        text += c == '\n' || c == '\r' ? ' ' : c;
    text += tail;
    text += '\n';
    std::fputs(text.c_str(), stderr);
}

bool Diagnostics::fail(std::string_view message) const
{
    line("", message, "");
    return false;
}

void Diagnostics::usage_error(std::string_view message) const
{
    line("", message, " (see " + std::string(command_) + " --help)");
}

void Diagnostics::warn(std::string_view message) const
{
    line("warning: ", message, "");
}

void Diagnostics::note(std::string_view message) const
{
    line("", message, "");
}

} // namespace softrkv::tools
