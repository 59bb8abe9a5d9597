// The input file descriptor: opened from a path ("-": standard input) with
// the messages a user sees, and read with the retry that signals need.
// Plain file plumbing, shared by the converter's input and the reader of
// `softrkv inspect`; header-only, so that the reader links nothing of the
// converter.
#ifndef SOFTRKV_TOOLS_INPUT_FD_H
#define SOFTRKV_TOOLS_INPUT_FD_H

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace softrkv::tools
{

// What messages call the input named `path`.
inline std::string input_name(const std::string &path)
{
    return path == "-" ? "standard input" : path;
}

// Opens `path` for reading, standard input for "-", and takes its status
// (`have_stat` false where fstat fails). On failure `error` names the input
// and the reason (missing, cannot be opened, a directory), nothing is left
// open and `fd` is unchanged.
inline bool open_input(const std::string &path, int &fd, struct stat &st,
                       bool &have_stat, std::string &error)
{
    const bool from_stdin = path == "-";
    int opened = STDIN_FILENO;
    if (!from_stdin) {
        opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (opened < 0) {
            error = input_name(path) + ": " +
                    (errno == ENOENT
                         ? std::string("no such file")
                         : std::string("cannot open: ") + std::strerror(errno));
            return false;
        }
    }
    have_stat = ::fstat(opened, &st) == 0;
    if (have_stat && S_ISDIR(st.st_mode)) {
        if (!from_stdin)
            ::close(opened);
        error = input_name(path) + ": is a directory";
        return false;
    }
    fd = opened;
    return true;
}

// Up to buf.size() bytes; 0 at the end of the input, and also where `stop`
// is set when a signal interrupts the read; -1 on a read error, its errno in
// `error`.
inline long read_fd(int fd, std::span<std::uint8_t> buf, int &error,
                    const volatile std::sig_atomic_t *stop = nullptr)
{
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
        if (stop && *stop)
            return 0;
    }
}

} // namespace softrkv::tools

#endif
