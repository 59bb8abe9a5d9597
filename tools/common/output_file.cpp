#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "byte_order.h"

namespace softrkv::tools
{
namespace
{

constexpr std::uint16_t kChannels = 2;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;
// "Size unknown" in a 32-bit chunk size; in RF64 "see ds64".
constexpr std::uint32_t kOpenSize = 0xFFFFFFFFu;
// Body of the JUNK chunk that becomes ds64: RIFF size, data size and sample
// count (64 bits each) and an empty table of further sizes.
constexpr std::uint32_t kDs64Bytes = 28;
// After a stop signal, how long a full pipe may keep us waiting.
constexpr int kStopWaitMs = 250;

std::string already_exists(const std::string &name)
{
    return name + ": already exists (-y replaces it)";
}

std::string output_name(const std::string &path)
{
    return path == "-" ? "standard output" : path;
}

// The refusals a file's status decides: an input of the run, a terminal.
std::string refusal_of(const std::string &path, const struct stat &st,
                       bool terminal, const OutputRules &rules)
{
    for (const RunInput &in : rules.inputs)
        if (st.st_dev == in.device && st.st_ino == in.inode)
            return output_name(path) +
                   (rules.inputs.size() == 1
                        ? std::string(": is the input file")
                        : ": is the input file " + in.name) +
                   "; choose another output";
    if (terminal)
        return path == "-"
                   ? "standard output is a terminal; refusing to write "
                     "binary data there (redirect it or use " +
                         std::string(rules.file_option) + ")"
                   : path + ": is a terminal; refusing to write binary data "
                            "there";
    return {};
}

} // namespace

std::optional<RunInput> run_input(const std::string &path)
{
    struct stat st;
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return RunInput{st.st_dev, st.st_ino, path};
}

std::string OutputFile::refusal(const std::string &path,
                                const OutputRules &rules)
{
    struct stat st;
    if (path == "-") {
        // A standard output not open for writing (closed, the descriptor
        // taken by the input since) is not one: writes to it fail.
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY ||
            ::fstat(STDOUT_FILENO, &st) != 0)
            return {};
        return refusal_of(path, st, ::isatty(STDOUT_FILENO) != 0, rules);
    }
    // Symbolic links followed: what would be written is the file they
    // lead to.
    if (::stat(path.c_str(), &st) != 0)
        return {};
    // A terminal is told by the file opened, in open(): nothing is opened
    // before the run.
    if (std::string why = refusal_of(path, st, false, rules); !why.empty())
        return why;
    if (S_ISREG(st.st_mode) && !rules.overwrite)
        return already_exists(path);
    return {};
}

std::array<std::uint8_t, kWavHeaderBytes>
wav_header(std::uint32_t sample_rate, std::optional<std::uint64_t> data_bytes)
{
    std::array<std::uint8_t, kWavHeaderBytes> h{};
    const bool rf64 = data_bytes && *data_bytes > kRiffMaxDataBytes;
    // A RIFF chunk's size covers the pad byte behind odd data.
    const std::uint64_t riff_bytes =
        data_bytes ? (kWavHeaderBytes - 8) + *data_bytes + (*data_bytes & 1)
                   : 0;
    std::memcpy(&h[0], rf64 ? "RF64" : "RIFF", 4);
    le_put32(&h[4], data_bytes && !rf64 ? static_cast<std::uint32_t>(riff_bytes)
                                        : kOpenSize);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], rf64 ? "ds64" : "JUNK", 4);
    le_put32(&h[16], kDs64Bytes);
    if (rf64) {
        le_put64(&h[20], riff_bytes);
        le_put64(&h[28], *data_bytes);
        le_put64(&h[36], *data_bytes / kBlockAlign);
        le_put32(&h[44], 0); // no table
    }
    std::memcpy(&h[48], "fmt ", 4);
    le_put32(&h[52], 16); // fmt chunk size
    le_put16(&h[56], 1);  // integer PCM
    le_put16(&h[58], kChannels);
    le_put32(&h[60], sample_rate);
    le_put32(&h[64], sample_rate * kBlockAlign); // bytes per second
    le_put16(&h[68], kBlockAlign);
    le_put16(&h[70], kBitsPerSample);
    std::memcpy(&h[72], "data", 4);
    le_put32(&h[76], data_bytes && !rf64
                         ? static_cast<std::uint32_t>(*data_bytes)
                         : kOpenSize);
    return h;
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0 && owns_fd_)
        ::close(fd_);
}

bool OutputFile::fail(const char *what, int err, std::string &error)
{
    error = name_ + ": " + what + ": " + std::strerror(err);
    if (!failed_)
        first_error_ = error;
    failed_ = true;
    return false;
}

// Closes a file opened by open() that nothing was written to; one it made
// is removed.
void OutputFile::close_unwritten(bool created)
{
    if (owns_fd_)
        ::close(fd_);
    fd_ = -1;
    if (created)
        ::unlink(path_.c_str());
}

bool OutputFile::open(const std::string &path, OutputFormat format,
                      WordOrder order, std::uint32_t sample_rate,
                      const OutputRules &rules, std::string &error)
{
    path_ = path;
    name_ = output_name(path);
    format_ = format;
    order_ = order;
    sample_rate_ = sample_rate;
    data_bytes_ = 0;
    failed_ = false;
    stopped_ = false;
    pending_used_ = 0;
    header_pending_ = false;
    if (std::string why = refusal(path, rules); !why.empty()) {
        error = why;
        return false;
    }
    bool created = false;
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        owns_fd_ = false;
    } else {
        // Opened without emptying it: what was opened is checked first.
        // A file that did not exist is made here and can be no input.
        fd_ = ::open(path.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        created = fd_ >= 0;
        if (fd_ < 0 && errno == EEXIST)
            fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            return fail("cannot create", errno, error);
        owns_fd_ = true;
    }
    struct stat st {
    };
    const bool have_stat = ::fstat(fd_, &st) == 0;
    regular_ = have_stat && S_ISREG(st.st_mode);
    // What was opened may differ from what the name led to a moment ago;
    // standard output was looked at above.
    std::string why;
    if (owns_fd_ && have_stat) {
        why = refusal_of(path, st, ::isatty(fd_) != 0, rules);
        if (why.empty() && regular_ && !created && !rules.overwrite)
            why = already_exists(path);
    }
    if (!why.empty()) {
        close_unwritten(created);
        error = why;
        return false;
    }
    if (regular_ && owns_fd_ && !created && ::ftruncate(fd_, 0) != 0) {
        const int err = errno;
        close_unwritten(false);
        return fail("cannot empty", err, error);
    }
    remove_on_failure_ = owns_fd_ && regular_;
    // Appending writes ignore where the header lies: treat as a stream.
    const int fl = ::fcntl(fd_, F_GETFL);
    start_ = fl >= 0 && !(fl & O_APPEND) ? ::lseek(fd_, 0, SEEK_CUR) : -1;
    set_flush_size(st, fl);
    if (pending_.size() < flush_bytes_)
        pending_.resize(flush_bytes_);
    if (format_ == OutputFormat::wav) {
        // Held back with the first data, so that a stream that cannot be
        // rewound still states the rate the first period settles.
        header_pending_ = true;
        put_header_pending();
        pending_used_ = kWavHeaderBytes;
    }
    return true;
}

void OutputFile::set_flush_size(const struct stat &st, int flags)
{
    flush_bytes_ = kBlockBytes;
    if (S_ISFIFO(st.st_mode)) {
        // A pipe is widened where the system allows, and written a quarter
        // of its room at a time: the reader drains one part while we fill
        // the next, instead of the two taking turns over a full pipe.
        int pipe_bytes = ::fcntl(fd_, F_GETPIPE_SZ);
        if (pipe_bytes > 0 && pipe_bytes < kWidePipeBytes &&
            ::fcntl(fd_, F_SETPIPE_SZ, kWidePipeBytes) >= 0)
            pipe_bytes = ::fcntl(fd_, F_GETPIPE_SZ);
        flush_bytes_ = (pipe_bytes > 0 ? static_cast<std::size_t>(pipe_bytes)
                                       : kDefaultPipeBytes) /
                       kPipeParts;
        block_left_ = flush_bytes_;
        return;
    }
    // A regular file is written in whole blocks at block-aligned offsets, so
    // that the page cache takes each write as large folios; the first write
    // ends at the first boundary past where the output starts.
    long long at = -1;
    if (regular_)
        at = start_ >= 0 ? start_ : (flags & O_APPEND ? st.st_size : -1);
    block_left_ =
        at >= 0 ? kBlockBytes - static_cast<std::size_t>(
                                    at % static_cast<long long>(kBlockBytes))
                : kBlockBytes;
}

void OutputFile::put_header_pending()
{
    const auto header = wav_header(sample_rate_, std::nullopt);
    std::copy(header.begin(), header.end(), pending_.begin());
}

void OutputFile::set_sample_rate(std::uint32_t rate)
{
    sample_rate_ = rate;
    if (header_pending_)
        put_header_pending();
}

bool OutputFile::write_all(std::span<const std::uint8_t> bytes,
                           std::string &error)
{
    while (!bytes.empty()) {
        std::size_t chunk = bytes.size();
        if (stop_ && *stop_ && !regular_) {
            // Once asked to stop, a pipe whose reader has stopped reading
            // must not block us again: write only what it has room for
            // (a free pipe slot takes PIPE_BUF bytes without blocking), and
            // give up when it stays full.
            struct pollfd p {
                fd_, POLLOUT, 0
            };
            int ready;
            while ((ready = ::poll(&p, 1, kStopWaitMs)) < 0 && errno == EINTR) {
            }
            if (ready <= 0) {
                stopped_ = true;
                error = name_ + ": stopped while the reader was not reading";
                return false;
            }
            chunk = std::min<std::size_t>(chunk, PIPE_BUF);
        }
        const ssize_t n = ::write(fd_, bytes.data(), chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("write failed", n < 0 ? errno : ENOSPC, error);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool OutputFile::flush_pending(std::string &error)
{
    const std::size_t n = pending_used_;
    pending_used_ = 0;
    header_pending_ = false;
    if (n >= block_left_)
        block_left_ = flush_bytes_;
    else
        block_left_ -= n;
    return n == 0 || write_all(std::span(pending_.data(), n), error);
}

bool OutputFile::flush_whole_blocks(std::string &error)
{
    while (pending_used_ >= block_left_) {
        const std::size_t n = block_left_;
        if (!write_all(std::span(pending_.data(), n), error))
            return false;
        // The bytes past the boundary open the next block.
        std::memmove(pending_.data(), pending_.data() + n, pending_used_ - n);
        pending_used_ -= n;
        header_pending_ = false;
        block_left_ = flush_bytes_;
    }
    return true;
}

bool OutputFile::append(std::span<const std::uint8_t> bytes, std::string &error)
{
    while (!bytes.empty()) {
        const std::size_t n =
            std::min(bytes.size(), block_left_ - pending_used_);
        std::copy_n(bytes.begin(), n, pending_.begin() + pending_used_);
        pending_used_ += n;
        bytes = bytes.subspan(n);
        if (!flush_whole_blocks(error))
            return false;
    }
    return true;
}

std::uint8_t *OutputFile::reserve(std::size_t n)
{
    // Less than a block is ever pending after a commit: a block and `n`
    // more always fit.
    if (pending_.size() < flush_bytes_ + n)
        pending_.resize(flush_bytes_ + n);
    return pending_.data() + pending_used_;
}

bool OutputFile::commit(std::size_t used, std::string &error)
{
    std::uint8_t *words = pending_.data() + pending_used_;
    if (used % 2 != 0 || carry_) {
        // Not whole words: take the general path, which pairs odd bytes.
        const std::vector<std::uint8_t> copy(words, words + used);
        return write(copy, error);
    }
    if (order_ == WordOrder::big_endian)
        for (std::size_t i = 0; i < used; i += 2)
            std::swap(words[i], words[i + 1]);
    pending_used_ += used;
    data_bytes_ += used;
    return flush_whole_blocks(error);
}

bool OutputFile::write(std::span<const std::uint8_t> words, std::string &error)
{
    std::span<const std::uint8_t> out = words;
    if (order_ == WordOrder::big_endian) {
        // Words may be split across calls: an odd byte waits for its pair.
        swapped_.clear();
        if (carry_)
            swapped_.push_back(*carry_);
        swapped_.insert(swapped_.end(), words.begin(), words.end());
        carry_.reset();
        if (swapped_.size() % 2) {
            carry_ = swapped_.back();
            swapped_.pop_back();
        }
        for (std::size_t i = 0; i + 1 < swapped_.size(); i += 2)
            std::swap(swapped_[i], swapped_[i + 1]);
        out = swapped_;
    }
    if (!append(out, error))
        return false;
    data_bytes_ += out.size();
    return true;
}

void OutputFile::discard()
{
    if (fd_ < 0)
        return;
    if (owns_fd_)
        ::close(fd_);
    fd_ = -1;
    if (remove_on_failure_)
        ::unlink(path_.c_str());
}

bool OutputFile::close(std::string &error)
{
    if (fd_ < 0)
        return true;
    if (stopped_) {
        // The reader does not read: what is pending can go nowhere.
        if (owns_fd_)
            ::close(fd_);
        fd_ = -1;
        return true;
    }
    bool ok = !failed_ && flush_pending(error);
    if (failed_)
        error = first_error_;
    if (ok && carry_) {
        // A last odd byte has no partner to swap with.
        const std::uint8_t last[1] = {*carry_};
        ok = write_all(last, error);
        data_bytes_ += ok ? 1 : 0;
    }
    carry_.reset();
    if (ok && format_ == OutputFormat::wav && (data_bytes_ & 1)) {
        const std::uint8_t pad[1] = {0};
        ok = write_all(pad, error);
    }
    if (ok && format_ == OutputFormat::wav && start_ >= 0) {
        const auto header = wav_header(sample_rate_, data_bytes_);
        const ssize_t n = ::pwrite(fd_, header.data(), header.size(), start_);
        if (n != static_cast<ssize_t>(header.size()))
            ok = fail("cannot write the WAV header", n < 0 ? errno : ENOSPC,
                      error);
    }
    // A full disk may show only now, when the last blocks reach it.
    if (::close(fd_) != 0 && ok)
        ok = fail("write failed", errno, error);
    fd_ = -1;
    if (!ok && remove_on_failure_ && ::unlink(path_.c_str()) == 0)
        error += "; the incomplete file was removed";
    return ok;
}

} // namespace softrkv::tools
