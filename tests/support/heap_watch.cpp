/*
 * Stands in for malloc and free at link time: each block handed out enters a set, each freed one
 * leaves it, and a countdown armed by a test makes one chosen request return null.
 */
#include "heap_watch.h"

#include <cstdlib>
#include <set>

extern "C" void *__real_malloc(std::size_t size);
extern "C" void __real_free(void *block);

namespace
{

int countdown = 0;
bool refused = false;
std::size_t refused_size = 0;

// Allocated with operator new, which comes from the C++ runtime's own
// malloc, not through the wrapper.
std::set<void *> &live()
{
    static auto *blocks = new std::set<void *>;
    return *blocks;
}

} // namespace

extern "C" void *__wrap_malloc(std::size_t size)
{
    // With nth 3, two calls pass, and the third brings countdown to 0 and is refused. It then
    // stays at 0, so later calls succeed again.
    if (countdown > 0 && --countdown == 0) {
        refused = true;
        refused_size = size;
        return nullptr;
    }
    void *block = __real_malloc(size);
    if (block)
        live().insert(block);
    return block;
}

extern "C" void __wrap_free(void *block)
{
    if (block)
        live().erase(block);
    __real_free(block);
}

namespace softrkv::test::heap
{

void fail_allocation(int nth)
{
    countdown = nth;
    refused = false;
    refused_size = 0;
}

bool failed()
{
    return refused;
}

std::size_t failed_size()
{
    return refused_size;
}

long live_blocks()
{
    return static_cast<long>(live().size());
}

bool is_live(const void *block)
{
    return live().count(const_cast<void *>(block)) != 0;
}

} // namespace softrkv::test::heap
