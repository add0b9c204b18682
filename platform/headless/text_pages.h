#ifndef ZARVO_TEXT_PAGES_H
#define ZARVO_TEXT_PAGES_H

#include <cstddef>
#include <cstdint>

// The runtime's machine code is about 12 MB, and a start touches pages all over it: in
// small pages that is some 150 page faults, each mapping 64 KB, and as many misses of the
// instruction address cache later. Mapped as 2 MB pages it takes one fault each.
//
// The kernel maps a file's range with a large page only when its page cache holds that
// range as one large page and the range lies at a 2 MB boundary both in the file and in
// memory; the executable is linked with its segments on such boundaries. The page cache
// does not build such pages by itself, so each start asks the kernel to (once per file
// it is slow, about 50 ms; after that it finds the large pages there and costs about
// 0.2 ms). A kernel or file system that cannot leaves the small pages, as before.

// The whole 2 MB spans of a segment mapped at [p_begin, p_end) from file offset p_offset
// that can be mapped as large pages: none unless the address and the offset agree at a
// 2 MB boundary.
struct LargePageSpans {
	uintptr_t first = 0;
	size_t count = 0;
};
LargePageSpans large_page_spans(uintptr_t p_begin, uintptr_t p_end, uint64_t p_offset);

// Asks for the program's own executable segment in large pages. Only the executable calls
// it, first thing in main. Returns the number of spans the kernel took.
size_t map_program_code_in_large_pages();

#endif // ZARVO_TEXT_PAGES_H
