/*
 * Walks the program headers of the running executable, takes the 2 MB spans of its code segments
 * and asks the kernel to collapse them one at a time. large_page_spans only does the address
 * arithmetic and touches no memory.
 */
#include "platform/headless/text_pages.h"

#include <link.h>
#include <sys/mman.h>

// Linux 6.1 and later; older kernels refuse it.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace {

const uintptr_t LARGE_PAGE_BYTES = uintptr_t(2) << 20;

int collapse_program_code(struct dl_phdr_info *p_info, size_t, void *p_taken) {
	// The program itself comes first, with an empty name; the libraries after it are not
	// linked for large pages.
	for (int i = 0; i < p_info->dlpi_phnum; i++) {
		const ElfW(Phdr) &segment = p_info->dlpi_phdr[i];
		if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X) || (segment.p_flags & PF_W)) {
			continue;
		}
		const uintptr_t begin = uintptr_t(p_info->dlpi_addr + segment.p_vaddr);
		const LargePageSpans spans = large_page_spans(begin, begin + segment.p_memsz, segment.p_offset);
		for (size_t s = 0; s < spans.count; s++) {
			void *span = reinterpret_cast<void *>(spans.first + s * LARGE_PAGE_BYTES);
			if (madvise(span, LARGE_PAGE_BYTES, MADV_COLLAPSE) == 0) {
				++*static_cast<size_t *>(p_taken);
			}
		}
	}
	// A nonzero return ends dl_iterate_phdr, so the libraries listed after the program are not
	// visited.
	return 1;
}

} // namespace

LargePageSpans large_page_spans(uintptr_t p_begin, uintptr_t p_end, uint64_t p_offset) {
	LargePageSpans spans;
	if (p_end <= p_begin || (p_begin - uintptr_t(p_offset)) % LARGE_PAGE_BYTES != 0) {
		return spans;
	}
	// Rounds up to a boundary: 0x201000 becomes 0x400000, and with an end of 0x900000 two whole
	// spans fit.
	const uintptr_t first = (p_begin + LARGE_PAGE_BYTES - 1) & ~(LARGE_PAGE_BYTES - 1);
	// Near the top of the address space the rounding wraps around to a smaller address.
	if (first < p_begin || first >= p_end) {
		return spans;
	}
	spans.first = first;
	spans.count = size_t((p_end - first) / LARGE_PAGE_BYTES);
	return spans;
}

size_t map_program_code_in_large_pages() {
	size_t taken = 0;
	dl_iterate_phdr(collapse_program_code, &taken);
	return taken;
}
