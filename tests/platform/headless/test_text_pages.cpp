/*
 * Runs large_page_spans over a table of address ranges and file offsets, checking how many whole 2
 * MB spans are reported and where the first one starts.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/headless/text_pages.h"

namespace {

const uintptr_t MB2 = uintptr_t(2) << 20;

struct SpanCase {
	const char *what;
	uintptr_t begin;
	uintptr_t end;
	uint64_t offset;
	uintptr_t first;
	size_t count;
};

} // namespace

// Only whole 2 MB spans, and only where the file offset sits at the same place within a
// span as the address does.
TEST(TextPages, LargePageSpansOfASegment) {
	const uintptr_t base = uintptr_t(0x7f0000000000);
	// In the fourth row the range begins 4096 bytes past a boundary, so the first whole span
	// starts at base + 2 MB and two fit before base + 6 MB.
	const SpanCase cases[] = {
		{ "aligned, six and a half spans", base + MB2, base + MB2 + 6 * MB2 + MB2 / 2, MB2, base + MB2, 6 },
		{ "exactly one span", base, base + MB2, 0, base, 1 },
		{ "one byte short of a span", base, base + MB2 - 1, 0, 0, 0 },
		{ "starts inside a span", base + 0x1000, base + 3 * MB2, 0x1000, base + MB2, 2 },
		{ "offset out of step with the address", base + MB2, base + 4 * MB2, 0x1000, 0, 0 },
		{ "offset a span apart", base + 2 * MB2, base + 4 * MB2, MB2, base + 2 * MB2, 2 },
		{ "empty", base, base, 0, 0, 0 },
		{ "reversed", base + MB2, base, MB2, 0, 0 },
	};
	for (const SpanCase &c : cases) {
		const LargePageSpans spans = large_page_spans(c.begin, c.end, c.offset);
		EXPECT_EQ(spans.count, c.count) << c.what;
		// The start is compared only when spans are expected.
		if (c.count) {
			EXPECT_EQ(spans.first, c.first) << c.what;
			EXPECT_LE(spans.first + spans.count * MB2, c.end) << c.what;
		}
	}
}
