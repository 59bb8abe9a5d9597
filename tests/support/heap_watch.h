// The unit test binary links with -Wl,--wrap=malloc,--wrap=free: every
// malloc and free made by its own objects, the library's among them, passes
// through here, so a test can make one allocation fail and see what is
// still allocated.
#ifndef SOFTRKV_TESTS_SUPPORT_HEAP_WATCH_H
#define SOFTRKV_TESTS_SUPPORT_HEAP_WATCH_H

#include <cstddef>

namespace softrkv::test::heap
{

// Allocation number `nth` from now (1-based) fails; 0 disarms.
void fail_allocation(int nth);
// Whether the armed failure has happened, and the size it refused.
bool failed();
std::size_t failed_size();
// Blocks allocated through malloc and not yet freed.
long live_blocks();
// Whether `block` is one of them.
bool is_live(const void *block);

} // namespace softrkv::test::heap

#endif
