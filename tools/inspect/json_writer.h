// A small streaming JSON writer for the report of softrkv inspect: it places
// the commas and colons itself and writes every string as valid UTF-8, so a
// file name or a chunk id holding other bytes cannot break the document.
// Each byte that is not part of a well-formed UTF-8 sequence (a stray
// continuation byte, a truncated or overlong sequence, a surrogate, beyond
// U+10FFFF) becomes U+FFFD; control characters, '"' and '\' are escaped.
#ifndef SOFTRKV_TOOLS_JSON_WRITER_H
#define SOFTRKV_TOOLS_JSON_WRITER_H

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace softrkv::tools
{

// `text` as a JSON string literal, quotes included, valid UTF-8.
std::string json_quote(std::string_view text);

class JsonWriter
{
  public:
    explicit JsonWriter(std::FILE *out) : out_(out)
    {
    }

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The next value's name, inside an object.
    void key(std::string_view name);

    void string(std::string_view text);
    void boolean(bool v);
    void null();
    template <std::integral T> void number(T v)
    {
        if constexpr (std::is_signed_v<T>)
            put_integer(static_cast<long long>(v));
        else
            put_unsigned(static_cast<unsigned long long>(v));
    }
    // A fixed number of decimals; not-a-number and infinities as null.
    void number(double v, int decimals);

    // The next element starts a new line (one burst per line, say).
    void line_break()
    {
        break_next_ = true;
    }
    // Ends the document with a newline.
    void end_document();

  private:
    void before_value();
    void put_integer(long long v);
    void put_unsigned(unsigned long long v);

    std::FILE *out_;
    std::vector<bool> first_; // per open container: no element written yet
    bool after_key_ = false;
    bool break_next_ = false;
};

} // namespace softrkv::tools

#endif
