/*
 * Thin wrappers over malloc and free: a failed allocation returns null, and releasing null does
 * nothing.
 */
#include "memory.h"

#include <cstdlib>

namespace softrkv::memory
{

void *allocate(std::size_t size)
{
    return std::malloc(size);
}

void release(void *block)
{
    std::free(block);
}

} // namespace softrkv::memory
