// Heap blocks of an instance. Every allocation goes through here so that the
// test build can make the n-th one fail.
#ifndef SOFTRKV_SRC_INSTANCE_MEMORY_H
#define SOFTRKV_SRC_INSTANCE_MEMORY_H

#include <cstddef>

namespace softrkv::memory
{

void *allocate(std::size_t size);
void release(void *block);

#ifdef SOFTRKV_FAULT_INJECTION
// Test build only: allocation number `nth` (1-based, counted from this call)
// fails; 0 disarms. live_blocks() counts blocks allocated and not released.
void fail_allocation(int nth);
long live_blocks();
#endif

} // namespace softrkv::memory

#endif
