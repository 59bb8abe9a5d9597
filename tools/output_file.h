// The converter's output files: a RIFF WAVE file (2 channels, 16-bit) or the
// bare byte stream, with the 16-bit words in the order the sink wants.
#ifndef SOFTRKV_TOOLS_OUTPUT_FILE_H
#define SOFTRKV_TOOLS_OUTPUT_FILE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace softrkv::tools
{

enum class OutputFormat { wav, spdif };
enum class WordOrder { little_endian, big_endian };

inline constexpr std::size_t kWavHeaderBytes = 44;
// Largest data size a RIFF header can state; also written when the output
// cannot be rewound to fill the real size in.
inline constexpr std::uint32_t kWavMaxDataBytes = 0xFFFFFFFFu - 36u;

// 44-byte canonical header: PCM, 2 channels, 16 bits, `sample_rate` Hz,
// `data_bytes` of data (clamped to kWavMaxDataBytes).
std::array<std::uint8_t, kWavHeaderBytes> wav_header(std::uint32_t sample_rate,
                                                     std::uint64_t data_bytes);

class OutputFile
{
  public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();

    // `path` "-" is standard output. The WAV header is written at once with
    // the size still open. On failure `error` says why.
    bool open(const std::string &path, OutputFormat format, WordOrder order,
              std::uint32_t sample_rate, std::string &error);
    // Appends 16-bit little-endian words (as the library returns them),
    // swapped first for a big-endian sink.
    bool write(std::span<const std::uint8_t> words, std::string &error);
    // Room for `n` bytes at the end of the pending output, so the library
    // can write a burst straight into it; commit() then appends the first
    // `used` of them (an even count) in the sink's word order. Null when
    // flushing the pending output failed.
    std::uint8_t *reserve(std::size_t n, std::string &error);
    bool commit(std::size_t used, std::string &error);
    // The WAV rate to state at close(), where the output can be rewound.
    void set_sample_rate(std::uint32_t rate)
    {
        sample_rate_ = rate;
    }
    // Fills in the WAV sizes where the output can be rewound, then closes.
    bool close(std::string &error);

    bool is_open() const
    {
        return file_ != nullptr;
    }
    std::uint64_t data_bytes() const
    {
        return data_bytes_;
    }
    bool size_clamped() const
    {
        return data_bytes_ > kWavMaxDataBytes && format_ == OutputFormat::wav;
    }

  private:
    bool flush_pending(std::string &error);

    // Bytes gathered before one large write: few system calls, no copy.
    static constexpr std::size_t kPendingBytes = 1 << 20;
    std::vector<std::uint8_t> pending_;
    std::size_t pending_used_ = 0;

    std::FILE *file_ = nullptr;
    bool owns_file_ = false;
    std::string path_;
    OutputFormat format_ = OutputFormat::wav;
    WordOrder order_ = WordOrder::little_endian;
    std::uint32_t sample_rate_ = 0;
    std::uint64_t data_bytes_ = 0;
    long start_ = -1; // where the WAV header lies
    std::vector<std::uint8_t> swapped_;
    std::optional<std::uint8_t> carry_;
};

} // namespace softrkv::tools

#endif
