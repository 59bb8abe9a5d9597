/*
 * Writes 16-bit words to a file or standard output, behind a WAV header where that format is
 * chosen. open() writes the header with an open size, data follows through write() or through
 * reserve() and commit(), and close() goes back to fill the size in. commit() normally gathers
 * bytes in memory while write() goes to the stream, so write() flushes the gathered bytes first to
 * keep the order. data_bytes_ counts both paths.
 */
#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace softrkv::tools
{
namespace
{

void put_le16(std::uint8_t *p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_le32(std::uint8_t *p, std::uint32_t v)
{
    put_le16(p, v & 0xFFFF);
    put_le16(p + 2, v >> 16);
}

constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kBitsPerSample = 16;
constexpr std::uint32_t kBlockAlign = kChannels * kBitsPerSample / 8;

// Reads errno, so call it straight after the call that failed.
std::string describe(const std::string &path, const char *what)
{
    return (path == "-" ? std::string("standard output") : path) + ": " + what +
           ": " + std::strerror(errno);
}

} // namespace

std::array<std::uint8_t, kWavHeaderBytes> wav_header(std::uint32_t sample_rate,
                                                     std::uint64_t data_bytes)
{
    const auto data = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(data_bytes, kWavMaxDataBytes));
    std::array<std::uint8_t, kWavHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    // 36 is the 44-byte header less the 8 bytes of 'RIFF' and this size. With data clamped to
    // kWavMaxDataBytes the sum reaches at most 0xFFFFFFFF and cannot wrap.
    put_le32(&h[4], 36 + data);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put_le32(&h[16], 16); // fmt chunk size
    put_le16(&h[20], 1);  // integer PCM
    put_le16(&h[22], kChannels);
    put_le32(&h[24], sample_rate);
    // At 48000 Hz this is 48000 * 4 = 192000.
    put_le32(&h[28], sample_rate * kBlockAlign); // bytes per second
    put_le16(&h[32], kBlockAlign);
    put_le16(&h[34], kBitsPerSample);
    std::memcpy(&h[36], "data", 4);
    put_le32(&h[40], data);
    return h;
}

// Neither flushes pending_ nor fills in the sizes; that takes close(). Standard output is left
// open.
OutputFile::~OutputFile()
{
    if (file_ && owns_file_)
        std::fclose(file_);
}

bool OutputFile::open(const std::string &path, OutputFormat format,
                      WordOrder order, std::uint32_t sample_rate,
                      std::string &error)
{
    path_ = path;
    format_ = format;
    order_ = order;
    sample_rate_ = sample_rate;
    data_bytes_ = 0;
    if (path == "-") {
        file_ = stdout;
        owns_file_ = false;
    } else {
        file_ = std::fopen(path.c_str(), "wb");
        owns_file_ = true;
        if (!file_) {
            error = describe(path, "cannot create");
            return false;
        }
    }
    start_ = std::ftell(file_); // -1 for a pipe: the size stays open
    if (format_ == OutputFormat::wav) {
        // Open size until close(); left so where the output cannot rewind.
        const auto header = wav_header(sample_rate_, kWavMaxDataBytes);
        if (std::fwrite(header.data(), 1, header.size(), file_) !=
            header.size()) {
            error = describe(path_, "write failed");
            return false;
        }
    }
    return true;
}

bool OutputFile::flush_pending(std::string &error)
{
    if (pending_used_ == 0)
        return true;
    const std::size_t n = pending_used_;
    // Cleared before the write, so the bytes of a failed write are not tried again.
    pending_used_ = 0;
    if (std::fwrite(pending_.data(), 1, n, file_) != n) {
        error = describe(path_, "write failed");
        return false;
    }
    return true;
}

// The pointer holds only until the next reserve(), which may resize the buffer. With 1000000 of
// 1048576 bytes used, 48576 are free, so asking for 60000 flushes first and returns the start of
// the buffer.
std::uint8_t *OutputFile::reserve(std::size_t n, std::string &error)
{
    if (pending_.size() < std::max(n, kPendingBytes))
        pending_.resize(std::max(n, kPendingBytes));
    if (pending_.size() - pending_used_ < n && !flush_pending(error))
        return nullptr;
    return pending_.data() + pending_used_;
}

bool OutputFile::commit(std::size_t used, std::string &error)
{
    std::uint8_t *words = pending_.data() + pending_used_;
    if (used % 2 != 0 || carry_) {
        // Not whole words: take the general path, which pairs odd bytes.
        const std::vector<std::uint8_t> copy(words, words + used);
        return flush_pending(error) && write(copy, error);
    }
    if (order_ == WordOrder::big_endian)
        for (std::size_t i = 0; i < used; i += 2)
            std::swap(words[i], words[i + 1]);
    // The bytes count as output from here on, though a later flush writes them.
    pending_used_ += used;
    data_bytes_ += used;
    return true;
}

bool OutputFile::write(std::span<const std::uint8_t> words, std::string &error)
{
    if (!flush_pending(error))
        return false;
    std::span<const std::uint8_t> out = words;
    if (order_ == WordOrder::big_endian) {
        // Words may be split across calls: an odd byte waits for its pair.
        swapped_.clear();
        if (carry_)
            swapped_.push_back(*carry_);
        swapped_.insert(swapped_.end(), words.begin(), words.end());
        carry_.reset();
        // Writing 01 02 03 puts out 02 01 and holds 03; a following 04 then gives 04 03.
        if (swapped_.size() % 2) {
            carry_ = swapped_.back();
            swapped_.pop_back();
        }
        for (std::size_t i = 0; i + 1 < swapped_.size(); i += 2)
            std::swap(swapped_[i], swapped_[i + 1]);
        out = swapped_;
    }
    if (std::fwrite(out.data(), 1, out.size(), file_) != out.size()) {
        error = describe(path_, "write failed");
        return false;
    }
    // A byte held in carry_ is not counted until it goes out.
    data_bytes_ += out.size();
    return true;
}

bool OutputFile::close(std::string &error)
{
    if (!file_)
        return true;
    bool ok = flush_pending(error);
    if (carry_) {
        // A last odd byte has no partner to swap with.
        ok = std::fputc(*carry_, file_) != EOF;
        data_bytes_ += ok ? 1 : 0;
        carry_.reset();
    }
    // Where start_ is negative, as for a pipe, or the seek fails, the header keeps the
    // kWavMaxDataBytes that open() stated.
    if (format_ == OutputFormat::wav && start_ >= 0 &&
        std::fflush(file_) == 0 && std::fseek(file_, start_, SEEK_SET) == 0) {
        const auto header = wav_header(sample_rate_, data_bytes_);
        ok = std::fwrite(header.data(), 1, header.size(), file_) ==
             header.size();
    }
    // Standard output is not closed below, so this flush is what brings out its late write errors.
    if (std::fflush(file_) != 0)
        ok = false;
    if (owns_file_ && std::fclose(file_) != 0)
        ok = false;
    // Cleared even after a failure, so the destructor does not close the file again.
    file_ = nullptr;
    if (!ok)
        error = describe(path_, "write failed");
    return ok;
}

} // namespace softrkv::tools
