#ifndef ZARVO_HEAP_WARMUP_H
#define ZARVO_HEAP_WARMUP_H

#include <cstddef>

// Start-up of the runtime writes about 3 MB of fresh heap, most of it in small blocks:
// the class registry, interned names, the default theme. Each first write of a heap page
// is a page fault of its own, and taking the fault costs the kernel about as much again
// as filling the page. warm_heap grows the main heap by p_bytes in one go, has the kernel
// fill those pages in one call, and gives the room back to the allocator, which hands it
// out before it grows the heap again.
//
// Where the kernel can, each whole 2 MB span of the room is one large page: the room then
// reaches up to such a boundary, and filling it costs the kernel a fraction of 512 small
// page fills.
//
// The room is freed as slices of 120 KB, each with a small block kept above it for the
// rest of the process: the allocator gives memory back to the system only from the top of
// the heap, so the filled pages stay, and a request larger than a slice is served as it
// would have been without them. Only the executable calls it, once, first thing in main.
// The warmed range is [*r_begin, *r_end) when those are given; both are null when the
// heap could not be grown in one run or the system refused the fill, and the heap then
// works as before.
void warm_heap(size_t p_bytes, void **r_begin = nullptr, void **r_end = nullptr);

#endif // ZARVO_HEAP_WARMUP_H
