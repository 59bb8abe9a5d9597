/*
 * Writes JSON to a stdio stream piece by piece, without building a document in memory. Each value
 * or key passes through before_value, which places commas and line breaks from a stack with one
 * entry per open object or array. The caller keeps begin and end calls paired and writes a key
 * before each value in an object; nothing here checks that. Text is quoted by json_quote, which
 * makes any byte string valid UTF-8.
 */
#include "json_writer.h"

#include <cmath>

namespace softrkv::tools
{
namespace
{

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 where
// its first byte starts none (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF).
std::size_t utf8_sequence(std::string_view s)
{
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(s[i]);
    };
    // `s` must not be empty; json_quote's loop sees to that.
    const unsigned char b0 = byte(0);
    if (b0 < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80; // allowed range of the second byte
    unsigned char hi = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0)
            lo = 0xA0; // overlong below
        if (b0 == 0xED)
            hi = 0x9F; // surrogates above
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off at the end of the text is never read past.
    if (s.size() < n || byte(1) < lo || byte(1) > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return n;
}

} // namespace

std::string json_quote(std::string_view text)
{
    std::string out = "\"";
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        const std::size_t n = utf8_sequence(text);
        // Only one byte is skipped, so valid text right after a bad byte survives. A three-byte
        // sequence cut to two bytes yields two replacement characters.
        if (n == 0) {
            out += kReplacement;
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return out + "\"";
}

void JsonWriter::before_value()
{
    // A value after its key needs no comma, since key() already placed it. A pending line break is
    // left for the next item.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back())
            std::fputc(',', out_);
        // The container now has an item, so the next one gets a comma.
        first_.back() = false;
    }
    if (break_next_)
        std::fputc('\n', out_);
    break_next_ = false;
}

void JsonWriter::begin_object()
{
    before_value();
    std::fputc('{', out_);
    first_.push_back(true);
}

void JsonWriter::end_object()
{
    // Back to the enclosing container, whose entry was marked as used when this one began.
    first_.pop_back();
    // A break requested after the last item is dropped, or it would turn up before some later
    // value.
    break_next_ = false;
    std::fputc('}', out_);
}

void JsonWriter::begin_array()
{
    before_value();
    std::fputc('[', out_);
    first_.push_back(true);
}

void JsonWriter::end_array()
{
    first_.pop_back();
    break_next_ = false;
    std::fputc(']', out_);
}

void JsonWriter::key(std::string_view name)
{
    // The comma belongs before the key, so the key is what counts as the item.
    before_value();
    std::fputs(json_quote(name).c_str(), out_);
    std::fputc(':', out_);
    after_key_ = true;
}

void JsonWriter::string(std::string_view text)
{
    before_value();
    std::fputs(json_quote(text).c_str(), out_);
}

void JsonWriter::boolean(bool v)
{
    before_value();
    std::fputs(v ? "true" : "false", out_);
}

void JsonWriter::null()
{
    before_value();
    std::fputs("null", out_);
}

void JsonWriter::put_integer(long long v)
{
    before_value();
    std::fprintf(out_, "%lld", v);
}

void JsonWriter::put_unsigned(unsigned long long v)
{
    before_value();
    std::fprintf(out_, "%llu", v);
}

void JsonWriter::number(double v, int decimals)
{
    // JSON has no NaN or infinity. null() calls before_value itself, so this must come before the
    // call below or the separator would be handled twice.
    if (!std::isfinite(v)) {
        null();
        return;
    }
    before_value();
    std::fprintf(out_, "%.*f", decimals, v);
}

void JsonWriter::end_document()
{
    std::fputc('\n', out_);
}

} // namespace softrkv::tools
