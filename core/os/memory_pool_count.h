#ifndef ZARVO_MEMORY_POOL_COUNT_H
#define ZARVO_MEMORY_POOL_COUNT_H

#include <cstdint>

// For a pool that cuts small blocks out of larger ones of its own: each block it hands out
// (+1) or takes back (-1) is counted as a live engine block, as one from
// Memory::alloc_static is, so that the leak check at exit sees the pool's blocks as it
// would see the heap's.
void memory_count_pool_blocks(int64_t p_delta);

#endif // ZARVO_MEMORY_POOL_COUNT_H
