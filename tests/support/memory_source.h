// Bytes held in memory, served through a reader's source interface (any
// base class with `long read(std::span<std::uint8_t>)`: the converter's
// ByteSource, the inspect reader's Input), in reads of a chosen size; and a
// whole file read into memory.
#ifndef SOFTRKV_TESTS_SUPPORT_MEMORY_SOURCE_H
#define SOFTRKV_TESTS_SUPPORT_MEMORY_SOURCE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace softrkv::test
{

// The bytes must outlive the source. At most `chunk` bytes a read (0: as
// many as asked for); from byte `fail_after` on (-1: never) every read fails.
template <class Source> class MemorySource : public Source
{
  public:
    explicit MemorySource(std::span<const std::uint8_t> data,
                          std::size_t chunk = 0, long fail_after = -1)
        : data_(data), chunk_(chunk), fail_after_(fail_after)
    {
    }
    long read(std::span<std::uint8_t> buf) override
    {
        if (fail_after_ >= 0 && static_cast<long>(pos_) >= fail_after_)
            return -1;
        std::size_t n = std::min(buf.size(), data_.size() - pos_);
        if (chunk_ != 0)
            n = std::min(n, chunk_);
        if (n != 0)
            std::copy_n(data_.begin() + static_cast<long>(pos_), n,
                        buf.begin());
        pos_ += n;
        return static_cast<long>(n);
    }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t chunk_;
    long fail_after_;
    std::size_t pos_ = 0;
};

// The whole file; empty where it cannot be read.
inline std::vector<std::uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
}

} // namespace softrkv::test

#endif
