// Heap blocks of an instance: malloc and free, as the interface promises
// (the caller releases the handle record with free()).
#ifndef SOFTRKV_SRC_INSTANCE_MEMORY_H
#define SOFTRKV_SRC_INSTANCE_MEMORY_H

#include <cstddef>

namespace softrkv::memory
{

void *allocate(std::size_t size);
void release(void *block);

} // namespace softrkv::memory

#endif
