/*
 * Opens the input and reads it with its head served twice: peek() stores the first bytes, and
 * read() hands them out again before it goes on to the descriptor. head_used_ and the file offset
 * together say where the next byte comes from, so seek() sets both.
 */
#include "input_file.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "input_fd.h"

namespace softrkv::tools
{

InputFile::~InputFile()
{
    if (owns_fd_)
        ::close(fd_);
}

bool InputFile::open(const std::string &path, std::string &error)
{
    path_ = path;
    name_ = input_name(path);
    if (!open_input(path, fd_, stat_, have_stat_, error))
        return false;
    owns_fd_ = path != "-";
    return true;
}

bool InputReader::peek(std::size_t n)
{
    head_.resize(n);
    std::size_t got = 0;
    // A pipe may give fewer bytes than asked for, so reading goes on until the head is full or the
    // input ends.
    while (got < n) {
        const long r =
            read_fd(file_.fd(), std::span(head_).subspan(got), error_, stop_);
        if (r < 0)
            return false;
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    // Cut to what arrived, or read() would serve the unfilled rest as input.
    head_.resize(got);
    return true;
}

// Waits for the input as `wait_` allows, doing what it says at each
// deadline; false when a stop signal ended the wait.
bool InputReader::wait_for_bytes()
{
    for (;;) {
        const int ms = wait_->wait_ms();
        if (ms < 0)
            return true;
        pollfd p{file_.fd(), POLLIN, 0};
        const int r = ::poll(&p, 1, ms);
        // A hangup or error on the descriptor also counts as ready; the read that follows reports
        // it.
        if (r > 0)
            return true;
        if (r == 0) {
            wait_->waited();
        } else if (errno != EINTR) {
            return true; // the read says what is wrong
        }
        if (stop_ && *stop_)
            return false;
    }
}

long InputReader::read(std::span<std::uint8_t> buf)
{
    long n;
    if (head_used_ < head_.size()) {
        // A read stops at the end of the head even where `buf` has room, so a short count here
        // does not mean the end.
        const std::size_t k = std::min(buf.size(), head_.size() - head_used_);
        std::copy_n(head_.begin() + static_cast<long>(head_used_), k,
                    buf.begin());
        head_used_ += k;
        n = static_cast<long>(k);
    } else if (wait_ && !file_.is_regular() && !wait_for_bytes()) {
        n = 0; // stopped
    } else {
        n = read_fd(file_.fd(), buf, error_, stop_);
    }
    if (n > 0)
        position_ += static_cast<std::uint64_t>(n);
    return n;
}

bool InputReader::seek(std::uint64_t pos)
{
    if (!can_seek())
        return false;
    if (pos < head_.size()) {
        // Still within the head: served from there, the file behind it.
        if (::lseek(file_.fd(), static_cast<off_t>(head_.size()), SEEK_SET) < 0)
            return false;
        // With a 1000-byte head and `pos` 300, the file stands at 1000 and the next reads give 700
        // head bytes before it.
        head_used_ = static_cast<std::size_t>(pos);
    } else {
        if (::lseek(file_.fd(), static_cast<off_t>(pos), SEEK_SET) < 0)
            return false;
        head_used_ = head_.size();
    }
    position_ = pos;
    return true;
}

} // namespace softrkv::tools
