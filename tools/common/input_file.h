// The converter's input: a file or standard input, read through a first look
// at its head so that its kind can be told before any frame is taken.
#ifndef SOFTRKV_TOOLS_INPUT_FILE_H
#define SOFTRKV_TOOLS_INPUT_FILE_H

#include <csignal>
#include <cstdint>
#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "frame_splitter.h"

namespace softrkv::tools
{

// A file opened here and closed with this object, or standard input ("-"),
// which stays open.
class InputFile
{
  public:
    InputFile() = default;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile();

    // On failure `error` names the file and the reason.
    bool open(const std::string &path, std::string &error);

    int fd() const
    {
        return fd_;
    }
    const std::string &name() const
    {
        return name_;
    }
    const std::string &path() const
    {
        return path_;
    }
    bool is_regular() const
    {
        return have_stat_ && S_ISREG(stat_.st_mode);
    }
    // Bytes to expect: known for a regular file only.
    std::uint64_t size() const
    {
        return is_regular() ? static_cast<std::uint64_t>(stat_.st_size) : 0;
    }

  private:
    int fd_ = 0; // standard input
    bool owns_fd_ = false;
    std::string path_;
    std::string name_;
    struct stat stat_ {
    };
    bool have_stat_ = false;
};

// For a reader that may not wait on its input for ever (softrkv play holds
// a device that must not run dry): how long a read may wait for bytes, and
// what is done when that time passes with none.
class ReadWait
{
  public:
    virtual ~ReadWait() = default;
    // Milliseconds the next read may wait; -1: as long as it takes.
    virtual int wait_ms() = 0;
    // The time passed with nothing to read; the read waits again after.
    virtual void waited() = 0;
};

// Reads the input: first its head, kept for a look at what the input is,
// then served again before the rest. A read interrupted by a stop signal
// ends the input there.
class InputReader : public ByteSource
{
  public:
    InputReader(const InputFile &file,
                const volatile std::sig_atomic_t *stop = nullptr)
        : file_(file), stop_(stop)
    {
    }

    // Reads up to `n` bytes into the head; false on a read error.
    bool peek(std::size_t n);
    std::span<const std::uint8_t> head() const
    {
        return head_;
    }

    long read(std::span<std::uint8_t> buf) override;
    // Reads from a pipe, socket or terminal then wait through `wait` (null:
    // a plain blocking read). A regular file cannot be waited on (it is
    // always ready), so its reads stay plain.
    void wait_with(ReadWait *wait)
    {
        wait_ = wait;
    }
    // Moves to byte `pos` of a regular file; false where the input cannot
    // seek.
    bool seek(std::uint64_t pos);
    bool can_seek() const
    {
        return file_.is_regular();
    }
    // 0 where not known.
    std::uint64_t file_size() const
    {
        return file_.size();
    }
    // Where the next read starts, in bytes from the start of the input.
    std::uint64_t position() const
    {
        return position_;
    }
    int error() const
    {
        return error_;
    }

  private:
    bool wait_for_bytes();

    const InputFile &file_;
    const volatile std::sig_atomic_t *stop_;
    ReadWait *wait_ = nullptr;
    std::vector<std::uint8_t> head_;
    std::size_t head_used_ = 0; // head bytes served again
    std::uint64_t position_ = 0;
    int error_ = 0;
};

} // namespace softrkv::tools

#endif
