// Little-endian words read back byte by byte, whatever the host's order.
#ifndef SOFTRKV_TESTS_SUPPORT_BYTES_LE_H
#define SOFTRKV_TESTS_SUPPORT_BYTES_LE_H

#include <cstdint>

namespace softrkv::test
{

inline std::uint16_t le16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t le32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) |
           static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace softrkv::test

#endif
