// The tools' output files: a WAVE file (2 channels, 16-bit) or the bare
// byte stream, with the 16-bit words in the order the sink wants. An output
// file owns what it may not write over (OutputRules) and removes a file it
// leaves cut short.
//
// A WAV starts with an 80-byte header: RIFF, WAVE, a 28-byte JUNK chunk, fmt
// and the data chunk's header. When the output passes 4 GiB the header is
// rewritten as RF64 (EBU Tech 3306), the JUNK chunk becoming the ds64 chunk
// with the 64-bit sizes, so a file that stays small remains plain RIFF and the
// data never moves. Where the output cannot be rewound (a pipe) the sizes
// stay FFFFFFFF, which readers take as "to the end of the stream".
#ifndef SOFTRKV_TOOLS_OUTPUT_FILE_H
#define SOFTRKV_TOOLS_OUTPUT_FILE_H

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct stat;

namespace softrkv::tools
{

enum class OutputFormat { wav, spdif };
enum class WordOrder { little_endian, big_endian };

inline constexpr std::size_t kWavHeaderBytes = 80;
// Most data a RIFF header can state: its 32-bit RIFF size covers the 72
// header bytes after it as well, and the count is even so that a pad byte
// behind odd data still fits.
inline constexpr std::uint64_t kRiffMaxDataBytes =
    0xFFFFFFFFull - (kWavHeaderBytes - 8) - 1;

// The header for `data_bytes` of data at `sample_rate` Hz: RIFF with a JUNK
// chunk up to kRiffMaxDataBytes, RF64 with ds64 above; no size (a stream of
// unknown length) gives FFFFFFFF in both 32-bit sizes.
std::array<std::uint8_t, kWavHeaderBytes>
wav_header(std::uint32_t sample_rate, std::optional<std::uint64_t> data_bytes);

// A file the run reads: no output may be it, whatever name, symbolic or
// hard link leads there.
struct RunInput {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // as given
};

// The run input `path` names, where it is a regular file; none for standard
// input, a pipe or a device, which cannot be written over.
std::optional<RunInput> run_input(const std::string &path);

// What an output may not be and may not replace.
struct OutputRules {
    std::vector<RunInput> inputs; // every input of the run
    bool overwrite = false;       // -y: an existing regular file is replaced
    // The option that names an output file, for the refusal of binary data
    // on a terminal: "-o FILE".
    std::string_view file_option = "-o FILE";
};

class OutputFile
{
  public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();

    // What `path` may not be under `rules`, told before anything is opened:
    // standard output or a file that is an input of the run, standard
    // output on a terminal, an existing regular file without `overwrite`.
    // Empty: none.
    static std::string refusal(const std::string &path,
                               const OutputRules &rules);

    // `path` "-" is standard output. The refusals above hold here too,
    // checked again on what was opened, with any terminal, before a byte is
    // written or a file emptied; devices and pipes are written to, never
    // created or emptied.
    // The WAV header, its sizes still open, goes out with the first data.
    // On failure `error` says why.
    bool open(const std::string &path, OutputFormat format, WordOrder order,
              std::uint32_t sample_rate, const OutputRules &rules,
              std::string &error);
    // Once `*stop` is set (by a stop signal, which also interrupts a
    // blocked write), writes to a pipe or device wait at most a moment for
    // room and then give up; close() then drops what is pending.
    void stop_on(const volatile std::sig_atomic_t *stop)
    {
        stop_ = stop;
    }
    // Appends 16-bit little-endian words (as the library returns them),
    // swapped first for a big-endian sink.
    bool write(std::span<const std::uint8_t> words, std::string &error);
    // Room for `n` bytes at the end of the pending output, so the library
    // can write a burst straight into it; commit() then appends the first
    // `used` of them (an even count) in the sink's word order, writing the
    // blocks they complete. Never null.
    std::uint8_t *reserve(std::size_t n);
    bool commit(std::size_t used, std::string &error);
    // The WAV rate to state: in the header while it is still held back
    // (until the first flush), and at close() where the output can be
    // rewound.
    void set_sample_rate(std::uint32_t rate);
    // Writes what is pending, fills in the WAV sizes where the output can be
    // rewound and closes. Any failure, here or in an earlier write, removes
    // a regular file this object created and returns false with `error`.
    bool close(std::string &error);

    // Closes without finishing; a regular file this object created is
    // removed.
    void discard();

    bool is_open() const
    {
        return fd_ >= 0;
    }
    const std::string &name() const
    {
        return name_;
    }
    std::uint64_t data_bytes() const
    {
        return data_bytes_;
    }
    // Whether the header was (or will be) written as RF64.
    bool is_rf64() const
    {
        return format_ == OutputFormat::wav && data_bytes_ > kRiffMaxDataBytes;
    }

  private:
    void close_unwritten(bool created);
    void set_flush_size(const struct stat &st, int flags);
    bool flush_pending(std::string &error);
    bool flush_whole_blocks(std::string &error);
    bool append(std::span<const std::uint8_t> bytes, std::string &error);
    void put_header_pending();
    bool write_all(std::span<const std::uint8_t> bytes, std::string &error);
    bool fail(const char *what, int err, std::string &error);

    // Output is gathered and written in blocks: to a regular file, 1 MiB
    // ending at 1 MiB-aligned offsets (the WAV header inside the first, the
    // bytes past a boundary carried over to the next); to a pipe, a quarter
    // of its size (widened to 1 MiB where allowed); to anything else, 1 MiB.
    static constexpr std::size_t kBlockBytes = 1 << 20;
    static constexpr std::size_t kDefaultPipeBytes = 64 * 1024;
    static constexpr int kWidePipeBytes = 1 << 20;
    static constexpr std::size_t kPipeParts = 4;
    std::size_t flush_bytes_ = kBlockBytes;
    std::size_t block_left_ = kBlockBytes; // bytes to the next flush
    std::vector<std::uint8_t> pending_;
    std::size_t pending_used_ = 0;
    bool header_pending_ = false; // the WAV header opens the pending bytes

    int fd_ = -1;
    bool owns_fd_ = false;
    bool regular_ = false;
    bool remove_on_failure_ = false; // a regular file created or emptied
    bool failed_ = false;
    const volatile std::sig_atomic_t *stop_ = nullptr;
    bool stopped_ = false;    // a write gave up at a stop signal
    std::string first_error_; // of the first failed write, kept for close()
    std::string path_;
    std::string name_;
    OutputFormat format_ = OutputFormat::wav;
    WordOrder order_ = WordOrder::little_endian;
    std::uint32_t sample_rate_ = 0;
    std::uint64_t data_bytes_ = 0;
    long long start_ = -1; // where the WAV header lies; -1: cannot rewind
    std::vector<std::uint8_t> swapped_;
    std::optional<std::uint8_t> carry_;
};

} // namespace softrkv::tools

#endif
