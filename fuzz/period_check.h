// Checks on what the library hands back, shared by the fuzz targets, their
// replay driver and the soak test. A violation names itself on stderr and
// traps, so libFuzzer, ctest and a debugger all stop right there.
#ifndef SOFTRKV_FUZZ_PERIOD_CHECK_H
#define SOFTRKV_FUZZ_PERIOD_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bytes_le.h"
#include "softrkv.h"

namespace softrkv::fuzz
{

using softrkv::test::le16;
using softrkv::test::le32;

[[noreturn]] inline void violation(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "invariant violated at %s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    __builtin_trap();
}

#define SOFTRKV_CHECK(cond)                                                    \
    do {                                                                       \
        if (!(cond))                                                           \
            ::softrkv::fuzz::violation(#cond, __FILE__, __LINE__);             \
    } while (0)

// n bytes at p all equal `value` (memcmp against a filled block: fast even
// under the sanitizers).
inline bool all_equal(const std::uint8_t *p, std::size_t n, std::uint8_t value)
{
    static std::uint8_t block[4096];
    if (block[0] != value)
        std::memset(block, value, sizeof block);
    while (n > 0) {
        const std::size_t k = n < sizeof block ? n : sizeof block;
        if (std::memcmp(p, block, k) != 0)
            return false;
        p += k;
        n -= k;
    }
    return true;
}

inline bool all_zero(const std::uint8_t *p, std::size_t n)
{
    return all_equal(p, n, 0);
}

// What a raw period turned out to be.
struct Period {
    bool burst = false;          // false: an all-zero period
    std::uint16_t data_type = 0; // Pc bits 0-4
    int bsmod = 0;               // Pc bits 8-10
    std::size_t payload = 0;     // bytes carried, from Pd
};

// A delivered raw period: 6144 or 24576 bytes, either one well-formed burst
// (Pa/Pb, a data type that matches the period, a Pd whose payload fits,
// nothing but zero stuffing behind it) or, only where the mode makes one,
// all zero.
inline Period check_raw_period(const std::uint8_t *raw, std::int32_t size,
                               std::int32_t digital_raw)
{
    SOFTRKV_CHECK(size == SOFTRKV_AC3_BURST_PERIOD ||
                  size == SOFTRKV_EAC3_BURST_PERIOD);
    SOFTRKV_CHECK(digital_raw != SOFTRKV_MODE_PCM_ONLY);
    if (size == SOFTRKV_EAC3_BURST_PERIOD)
        SOFTRKV_CHECK(digital_raw == SOFTRKV_MODE_AC3_EAC3);
    const auto period = static_cast<std::size_t>(size);

    Period p;
    if (le16(raw) != SOFTRKV_IEC61937_PA ||
        le16(raw + 2) != SOFTRKV_IEC61937_PB) {
        SOFTRKV_CHECK(digital_raw == SOFTRKV_MODE_AC3_ONLY);
        SOFTRKV_CHECK(size == SOFTRKV_AC3_BURST_PERIOD);
        SOFTRKV_CHECK(all_zero(raw, period));
        return p;
    }
    const std::uint16_t pc = le16(raw + 4);
    const std::uint16_t pd = le16(raw + 6);
    SOFTRKV_CHECK((pc & ~0x071Fu) == 0);
    p.burst = true;
    p.data_type = pc & 0x1F;
    p.bsmod = (pc >> 8) & 7;
    if (size == SOFTRKV_AC3_BURST_PERIOD) {
        SOFTRKV_CHECK(p.data_type == SOFTRKV_IEC61937_TYPE_AC3);
        SOFTRKV_CHECK(pd % 8 == 0);
        p.payload = pd / 8u;
    } else {
        SOFTRKV_CHECK(p.data_type == SOFTRKV_IEC61937_TYPE_EAC3);
        p.payload = pd;
    }
    SOFTRKV_CHECK(p.payload > 0);
    SOFTRKV_CHECK(p.payload <= period - 8);
    SOFTRKV_CHECK(all_zero(raw + 8 + p.payload, period - 8 - p.payload));
    return p;
}

} // namespace softrkv::fuzz

#endif
