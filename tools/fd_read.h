// One read(2) from a file descriptor, retried when a signal interrupts it.
// Plain file plumbing, shared by the converter's input and the reader of
// `softrkv inspect`; header-only, so that the reader links nothing of the
// converter.
#ifndef SOFTRKV_TOOLS_FD_READ_H
#define SOFTRKV_TOOLS_FD_READ_H

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <span>
#include <unistd.h>

namespace softrkv::tools
{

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
