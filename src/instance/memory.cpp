#include "memory.h"

#include <cstdlib>

namespace softrkv::memory
{

#ifdef SOFTRKV_FAULT_INJECTION
namespace
{
int countdown = 0;
long live = 0;
} // namespace

void fail_allocation(int nth)
{
    countdown = nth;
}

long live_blocks()
{
    return live;
}

void *allocate(std::size_t size)
{
    if (countdown > 0 && --countdown == 0)
        return nullptr;
    void *block = std::malloc(size);
    if (block)
        ++live;
    return block;
}

void release(void *block)
{
    if (block)
        --live;
    std::free(block);
}
#else
void *allocate(std::size_t size)
{
    return std::malloc(size);
}

void release(void *block)
{
    std::free(block);
}
#endif

} // namespace softrkv::memory
