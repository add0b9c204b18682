#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>
#include <vector>

#include "core/color.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/os/memory.h"
#include "core/os/thread.h"
#include "core/pool_vector.h"
#include "core/ustring.h"
#include "tests/test_utils.h"

namespace {

template <class T>
PoolVector<T> make(std::initializer_list<T> p_values) {
	PoolVector<T> v;
	v.resize(int(p_values.size()));
	typename PoolVector<T>::Write w = v.write();
	int i = 0;
	for (const T &value : p_values) {
		w[i++] = value;
	}
	return v;
}

template <class T>
std::vector<T> contents(const PoolVector<T> &p_vector) {
	std::vector<T> out;
	typename PoolVector<T>::Read r = p_vector.read();
	for (int i = 0; i < p_vector.size(); i++) {
		out.push_back(r[i]);
	}
	return out;
}

uint32_t used() {
	return PoolAllocationTable::get_allocs_used();
}

// Like Color: a default constructor that does not make all zeros.
struct Rgba {
	float r = 0, g = 0, b = 0, a = 1;
};

// Padding between the members, so zero-filling is visible in the raw bytes.
struct Padded {
	uint8_t tag;
	uint32_t value;
};

// Counts live instances, to show that every element built is destroyed exactly once.
struct Tracked {
	static int live;
	int value = 7;
	Tracked() { live++; }
	Tracked(const Tracked &p_other) :
			value(p_other.value) { live++; }
	Tracked &operator=(const Tracked &) = default;
	~Tracked() { live--; }
};
int Tracked::live = 0;

} // namespace

TEST(PoolVector, ResizeTakesAndReturnsRecords) {
	ASSERT_TRUE(PoolAllocationTable::exists());
	EXPECT_EQ(PoolAllocationTable::get_record_count(), 65536u);
	uint32_t at_start = used();

	PoolVector<int> v;
	EXPECT_EQ(v.resize(0), OK);
	EXPECT_EQ(used(), at_start);
	EXPECT_EQ(v.size(), 0);

	EXPECT_EQ(v.resize(3), OK);
	EXPECT_EQ(v.size(), 3);
	EXPECT_EQ(used(), at_start + 1);
	EXPECT_EQ(v.resize(2), OK);
	EXPECT_EQ(used(), at_start + 1);
	EXPECT_EQ(v.resize(0), OK);
	EXPECT_EQ(v.size(), 0);
	EXPECT_EQ(used(), at_start);

	ReportCapture capture;
	v = make<int>({ 1, 2 });
	EXPECT_EQ(v.resize(-1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(contents(v), (std::vector<int>{ 1, 2 }));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "resize");
	EXPECT_EQ(capture.last().file, "./core/pool_vector");
	EXPECT_EQ(capture.last().line, 501);
	EXPECT_EQ(capture.last().condition, "Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER");
}

namespace {

// A count whose bytes pass the largest block by one element: refused, asked of an empty
// vector and of one whose block another vector shares, which both keep what they had.
template <class T>
void expect_refused_past_largest_block(const char *p_type) {
	SCOPED_TRACE(p_type);
	const int past = int((uint64_t(1) << 31) / sizeof(T)) + 1;
	const uint64_t blocks = Memory::get_live_blocks();
	const uint32_t records = used();

	PoolVector<T> empty;
	PoolVector<T> kept;
	ASSERT_EQ(kept.resize(2), OK);
	const PoolVector<T> sharer = kept;
	ReportCapture capture;
	EXPECT_EQ(empty.resize(past), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(kept.resize(past), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(kept.insert(0, T()), OK); // still usable, and private now
	ASSERT_EQ(capture.count(), 2u);
	for (const ReportCapture::Report &report : capture.reports) {
		EXPECT_EQ(report.function, "resize");
		EXPECT_EQ(report.file, "./core/pool_vector");
		EXPECT_EQ(report.condition, "Condition \"new_bytes > MAX_ALLOC_BYTES\" is true. Returned: ERR_OUT_OF_MEMORY");
	}
	EXPECT_EQ(empty.size(), 0);
	EXPECT_EQ(sharer.size(), 2);
	EXPECT_EQ(kept.size(), 3);
	kept.resize(0);
	EXPECT_EQ(used(), records + 1); // the sharer's
	EXPECT_EQ(Memory::get_live_blocks(), blocks + 1);
}

} // namespace

// Counts asked for from outside (a script, a file) are bounded before anything is
// allocated: past 2^31 bytes a resize fails at once, whatever the element size. Bytes
// cannot get there: a count is a 32-bit int.
TEST(PoolVector, ResizePastTheLargestBlockIsRefused) {
	expect_refused_past_largest_block<int>("int");
	expect_refused_past_largest_block<float>("float");
	expect_refused_past_largest_block<String>("String");
	expect_refused_past_largest_block<Vector2>("Vector2");
	expect_refused_past_largest_block<Vector3>("Vector3");
	expect_refused_past_largest_block<Color>("Color");

	// The largest block itself is allowed (its cleared pages stay untouched), and the
	// calls that grow by a count of their own are refused past it.
	const int largest = int((uint64_t(1) << 31) / sizeof(int));
	ReportCapture capture;
	PoolVector<int> ints;
	ASSERT_EQ(ints.resize(largest), OK);
	EXPECT_EQ(capture.count(), 0u);
	ints.push_back(1);
	EXPECT_EQ(ints.insert(0, 1), ERR_OUT_OF_MEMORY);
	ints.append_array(make<int>({ 1 }));
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(ints.size(), largest);
	EXPECT_EQ(ints.resize(0), OK);

	PoolVector<uint8_t> bytes;
	EXPECT_EQ(bytes.resize(INT32_MAX), OK);
	EXPECT_EQ(bytes.size(), INT32_MAX);
	EXPECT_EQ(bytes.resize(0), OK);
	EXPECT_EQ(capture.count(), 3u);
}

// Grown elements never carry earlier heap contents: the block is zero-filled (padding
// included), then the elements are default-constructed.
TEST(PoolVector, GrownElementsAreZeroFilledThenConstructed) {
	PoolVector<int> ints = make<int>({ -1, -1, -1, -1 });
	ints.resize(1); // the tail of the block goes back to the allocator...
	ints.resize(4); // ...and may come back with the old bytes in it
	EXPECT_EQ(contents(ints), (std::vector<int>{ -1, 0, 0, 0 }));

	PoolVector<uint8_t> bytes = make<uint8_t>({ 0xff, 0xff, 0xff });
	bytes.resize(1);
	bytes.resize(300);
	PoolVector<uint8_t>::Read rb = bytes.read();
	int nonzero = 0;
	for (int i = 1; i < 300; i++) {
		nonzero += rb[i] != 0;
	}
	EXPECT_EQ(rb[0], 0xff);
	EXPECT_EQ(nonzero, 0);
	rb.release();

	PoolVector<float> reals;
	reals.resize(5);
	EXPECT_EQ(contents(reals), (std::vector<float>{ 0, 0, 0, 0, 0 }));

	PoolVector<Rgba> colors;
	colors.resize(2);
	EXPECT_EQ(colors[1].r, 0.0f);
	EXPECT_EQ(colors[1].a, 1.0f);

	PoolVector<Padded> padded;
	padded.resize(3);
	PoolVector<Padded>::Read rp = padded.read();
	const uint8_t *raw = reinterpret_cast<const uint8_t *>(rp.ptr());
	int nonzero_bytes = 0;
	for (size_t i = 0; i < 3 * sizeof(Padded); i++) {
		nonzero_bytes += raw[i] != 0;
	}
	EXPECT_EQ(nonzero_bytes, 0);
	rp.release();

	// A first block, small or large, taken where a freed block full of ones just was.
	for (int size : { 24, 4096, 1 << 20 }) {
		SCOPED_TRACE(size);
		{
			PoolVector<uint8_t> dirty;
			dirty.resize(size);
			PoolVector<uint8_t>::Write w = dirty.write();
			memset(w.ptr(), 0xff, size_t(size));
		}
		PoolVector<uint8_t> fresh;
		fresh.resize(size);
		PoolVector<uint8_t>::Read rf = fresh.read();
		int nonzero_fresh = 0;
		for (int i = 0; i < size; i++) {
			nonzero_fresh += rf[i] != 0;
		}
		EXPECT_EQ(nonzero_fresh, 0);
	}
}

// The unwritten resize keeps every element it had, grows and shrinks like resize, takes
// a block of its own from a shared one, and leaves the record count as resize does.
TEST(PoolVector, UninitializedResizeKeepsWhatItHad) {
	const uint32_t at_start = used();
	PoolVector<int> v;
	ASSERT_EQ(v.resize_uninitialized(0), OK);
	EXPECT_TRUE(v.empty());
	EXPECT_EQ(used(), at_start);
	ASSERT_EQ(v.resize_uninitialized(3), OK);
	EXPECT_EQ(v.size(), 3);
	EXPECT_EQ(used(), at_start + 1);
	{
		PoolVector<int>::Write w = v.write();
		w[0] = 7;
		w[1] = 8;
		w[2] = 9;
	}
	// Growing far enough to move the block keeps the first elements.
	ASSERT_EQ(v.resize_uninitialized(100000), OK);
	EXPECT_EQ(v.size(), 100000);
	EXPECT_EQ(v[0], 7);
	EXPECT_EQ(v[2], 9);
	ASSERT_EQ(v.resize_uninitialized(2), OK);
	EXPECT_EQ(contents(v), (std::vector<int>{ 7, 8 }));

	// A copy still holding the block keeps its elements and size.
	PoolVector<int> copy = v;
	ASSERT_EQ(v.resize_uninitialized(4), OK);
	EXPECT_EQ(contents(copy), (std::vector<int>{ 7, 8 }));
	EXPECT_EQ(v[1], 8);
	EXPECT_EQ(used(), at_start + 2);

	// Refused under a live access, as resize is.
	{
		ReportCapture capture;
		PoolVector<int>::Read r = v.read();
		EXPECT_EQ(v.resize_uninitialized(10), ERR_LOCKED);
		EXPECT_EQ(v.size(), 4);
		r.release();
		EXPECT_EQ(v.resize_uninitialized(-1), ERR_INVALID_PARAMETER);
	}
	ASSERT_EQ(v.resize_uninitialized(0), OK);
	EXPECT_TRUE(v.empty());
	copy = PoolVector<int>();
	EXPECT_EQ(used(), at_start);
}

// Vectors of many megabytes, whose blocks the system maps on their own: an unwritten growth
// keeps what was written, and a cleared growth reads as zeros, whether the vector started
// cleared or written.
TEST(PoolVector, LargeVectorsKeepTheirElementsAndClearTheirGrowth) {
	const int mib = 1 << 20;

	PoolVector<uint8_t> filled;
	ASSERT_EQ(filled.resize_uninitialized(8 * mib), OK);
	{
		PoolVector<uint8_t>::Write w = filled.write();
		for (int i = 0; i < 8 * mib; i++) {
			w[i] = uint8_t(i >> 12);
		}
	}
	ASSERT_EQ(filled.resize_uninitialized(24 * mib), OK);
	{
		PoolVector<uint8_t>::Write w = filled.write();
		for (int i = 0; i < 8 * mib; i += 4096) {
			ASSERT_EQ(w[i], uint8_t(i >> 12)) << i;
		}
		memset(w.ptr() + 8 * mib, 0x5A, size_t(16 * mib));
	}
	ASSERT_EQ(filled.resize(32 * mib), OK);
	{
		const PoolVector<uint8_t>::Read r = filled.read();
		EXPECT_EQ(r[24 * mib - 1], 0x5A);
		EXPECT_EQ(*std::max_element(r.ptr() + 24 * mib, r.ptr() + 32 * mib), 0);
	}

	PoolVector<uint8_t> cleared;
	ASSERT_EQ(cleared.resize(10 * mib), OK);
	ASSERT_EQ(cleared.resize(20 * mib), OK);
	const PoolVector<uint8_t>::Read r = cleared.read();
	EXPECT_EQ(*std::max_element(r.ptr(), r.ptr() + 20 * mib), 0);
}

TEST(PoolVector, CopiesShareUntilOneWrites) {
	uint32_t at_start = used();
	PoolVector<int> a = make<int>({ 1, 2, 3 });
	PoolVector<int> b = a;
	EXPECT_EQ(used(), at_start + 1);

	b.set(1, 20);
	EXPECT_EQ(used(), at_start + 2);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 1, 20, 3 }));

	// Resizing a shared vector gives it its own block; the other keeps its elements.
	PoolVector<int> c = a;
	EXPECT_EQ(c.resize(5), OK);
	EXPECT_EQ(used(), at_start + 3);
	EXPECT_EQ(contents(c), (std::vector<int>{ 1, 2, 3, 0, 0 }));
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));

	// Resizing to the same count leaves the vector shared.
	PoolVector<int> d = a;
	EXPECT_EQ(d.resize(3), OK);
	EXPECT_EQ(used(), at_start + 3);
	{
		PoolVector<int>::Write w = d.write();
		w[0] = 100;
	}
	EXPECT_EQ(used(), at_start + 4);
	EXPECT_EQ(a[0], 1);
	EXPECT_EQ(d[0], 100);

	// The last holder of a copied-from block takes no copy when it writes.
	b = PoolVector<int>();
	c = PoolVector<int>();
	d = PoolVector<int>();
	EXPECT_EQ(used(), at_start + 1);
	a.set(0, 5);
	EXPECT_EQ(used(), at_start + 1);
}

TEST(PoolVector, AssignmentWithinOneRecordChangesNothing) {
	uint32_t at_start = used();
	PoolVector<int> a = make<int>({ 1, 2 });
	PoolVector<int> &alias = a;
	a = alias;
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2 }));
	PoolVector<int> b = a;
	b = a;
	a = b;
	EXPECT_EQ(used(), at_start + 1);
	// Still shared: writing through one copies.
	b.set(0, 9);
	EXPECT_EQ(used(), at_start + 2);
	EXPECT_EQ(a[0], 1);

	PoolVector<int> empty;
	empty = PoolVector<int>();
	EXPECT_EQ(empty.size(), 0);
}

// A live Read or Write pins the block against resizing, through every vector sharing it.
TEST(PoolVector, LiveAccessRefusesResize) {
	ReportCapture capture;
	PoolVector<int> a = make<int>({ 1, 2, 3 });
	PoolVector<int> b = a;
	PoolVector<int>::Read r = a.read();

	EXPECT_EQ(a.resize(5), ERR_LOCKED);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "resize");
	EXPECT_EQ(capture.last().file, "./core/pool_vector");
	EXPECT_EQ(capture.last().line, 528);
	EXPECT_EQ(capture.last().condition, "Condition \"alloc->lock.get() > 0\" is true. Returned: ERR_LOCKED");
	EXPECT_EQ(b.resize(5), ERR_LOCKED);
	EXPECT_EQ(b.resize(0), ERR_LOCKED);
	EXPECT_EQ(a.size(), 3);
	EXPECT_EQ(b.size(), 3);

	// set copies first, so it may go ahead; afterwards b is free to resize.
	b.set(0, 10);
	EXPECT_EQ(r[0], 1);
	EXPECT_EQ(b.resize(4), OK);

	// A copied access holds the block too, until every copy is released.
	PoolVector<int>::Read r2 = r;
	r.release();
	EXPECT_EQ(a.resize(1), ERR_LOCKED);
	r2 = PoolVector<int>::Read();
	EXPECT_EQ(a.resize(1), OK);

	// A Write on the vector itself: every growing operation is refused.
	PoolVector<int>::Write w = a.write();
	size_t reports = capture.count();
	a.push_back(4);
	EXPECT_EQ(a.insert(0, 4), ERR_LOCKED);
	PoolVector<int> other = make<int>({ 8 });
	a.append_array(other);
	EXPECT_EQ(a.size(), 1);
	EXPECT_EQ(capture.count(), reports + 3);
	w.release();
	a.push_back(4);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 4 }));
}

// remove would move the elements down and then fail to shrink: it refuses before moving.
TEST(PoolVector, RemoveWithLiveAccessMovesNothing) {
	ReportCapture capture;
	PoolVector<int> a = make<int>({ 1, 2, 3 });
	PoolVector<int> b = a;
	PoolVector<int>::Read rb = b.read();
	a.remove(0);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 1, 2, 3 }));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "remove");
	EXPECT_EQ(capture.last().condition, "Condition \"alloc->lock.get() > 0\" is true.");
	rb.release();
	a.remove(0);
	EXPECT_EQ(contents(a), (std::vector<int>{ 2, 3 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 1, 2, 3 }));
}

TEST(PoolVector, IndexedChangesReportOutOfRange) {
	struct Case {
		const char *what;
		int index;
		const char *condition;
		int line;
	};
	const Case cases[] = {
		{ "set", -1, "Index p_index = -1 is out of bounds (size() = 3).", 479 },
		{ "set", 3, "Index p_index = 3 is out of bounds (size() = 3).", 479 },
		{ "insert", -1, "Index p_pos = -1 is out of bounds (s + 1 = 4).", 421 },
		{ "insert", 4, "Index p_pos = 4 is out of bounds (s + 1 = 4).", 421 },
		{ "remove", -1, "Index p_index = -1 is out of bounds (s = 3).", 367 },
		{ "remove", 3, "Index p_index = 3 is out of bounds (s = 3).", 367 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.index));
		ReportCapture capture;
		PoolVector<int> v = make<int>({ 1, 2, 3 });
		std::string what = c.what;
		if (what == "set") {
			v.set(c.index, 9);
		} else if (what == "insert") {
			EXPECT_EQ(v.insert(c.index, 9), ERR_INVALID_PARAMETER);
		} else {
			v.remove(c.index);
		}
		EXPECT_EQ(contents(v), (std::vector<int>{ 1, 2, 3 }));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, what);
		EXPECT_EQ(capture.last().file, "./core/pool_vector");
		EXPECT_EQ(capture.last().line, c.line);
		EXPECT_EQ(capture.last().condition, c.condition);
	}

	PoolVector<int> v = make<int>({ 1, 2, 3 });
	EXPECT_EQ(v.insert(3, 4), OK); // at the size: appends
	EXPECT_EQ(v.insert(0, 0), OK);
	EXPECT_EQ(v.insert(2, 9), OK);
	EXPECT_EQ(contents(v), (std::vector<int>{ 0, 1, 9, 2, 3, 4 }));
	v.remove(5);
	v.remove(0);
	EXPECT_EQ(contents(v), (std::vector<int>{ 1, 9, 2, 3 }));
	v.push_back(8);
	EXPECT_EQ(contents(v), (std::vector<int>{ 1, 9, 2, 3, 8 }));
}

TEST(PoolVectorDeathTest, IndexingOutsideStops) {
	PoolVector<int> v = make<int>({ 1, 2, 3 });
	EXPECT_EQ(v[2], 3);
	EXPECT_DEATH((void)v[-1], "FATAL: Index p_index = -1 is out of bounds \\(size\\(\\) = 3\\)\\.");
	EXPECT_DEATH((void)v[3], "FATAL: Index p_index = 3 is out of bounds \\(size\\(\\) = 3\\)\\.");
}

TEST(PoolVector, Subarray) {
	struct Case {
		int from;
		int to;
		std::vector<int> expected;
		const char *condition; // the report, or null
		int line;
	};
	const Case cases[] = {
		{ -3, -1, { 30, 40, 50 }, nullptr, 0 },
		{ -2, -1, { 40, 50 }, nullptr, 0 },
		{ 0, 4, { 10, 20, 30, 40, 50 }, nullptr, 0 },
		{ 2, 2, { 30 }, nullptr, 0 },
		{ 3, 2, {}, nullptr, 0 },
		{ 4, 1, {}, "Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER", 501 },
		{ 0, 5, {}, "Index p_to = 5 is out of bounds (size() = 5).", 405 },
		{ 5, 0, {}, "Index p_from = 5 is out of bounds (size() = 5).", 404 },
		{ -6, 0, {}, "Index p_from = -1 is out of bounds (size() = 5).", 404 },
	};
	PoolVector<int> v = make<int>({ 10, 20, 30, 40, 50 });
	uint32_t at_start = used();
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
		ReportCapture capture;
		PoolVector<int> slice = v.subarray(c.from, c.to);
		EXPECT_EQ(contents(slice), c.expected);
		if (c.condition) {
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, c.condition);
			EXPECT_EQ(capture.last().line, c.line);
		} else {
			EXPECT_EQ(capture.count(), 0u);
		}
		EXPECT_EQ(used(), at_start + (c.expected.empty() ? 0 : 1));
	}
}

TEST(PoolVector, InvertAndAppend) {
	const std::vector<std::vector<int>> inputs = { {}, { 1 }, { 1, 2 }, { 1, 2, 3, 4, 5 } };
	for (const std::vector<int> &input : inputs) {
		PoolVector<int> v;
		for (int x : input) {
			v.push_back(x);
		}
		PoolVector<int> shared = v;
		v.invert();
		EXPECT_EQ(contents(v), std::vector<int>(input.rbegin(), input.rend()));
		EXPECT_EQ(contents(shared), input);
	}

	PoolVector<int> a = make<int>({ 1, 2 });
	PoolVector<int> b = make<int>({ 3 });
	a.append_array(b);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	a.append_array(PoolVector<int>());
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3 }));
	a.append_array(a);
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2, 3, 1, 2, 3 }));
	PoolVector<int> c = b;
	c.append_array(b);
	EXPECT_EQ(contents(c), (std::vector<int>{ 3, 3 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 3 }));
}

// Every element built (by growth, copy-on-write, insertion or slicing) is destroyed once.
TEST(PoolVector, ElementLifetimes) {
	Tracked::live = 0;
	{
		PoolVector<Tracked> a;
		a.resize(3);
		EXPECT_EQ(Tracked::live, 3);
		EXPECT_EQ(a[0].value, 7);
		PoolVector<Tracked> b = a;
		EXPECT_EQ(Tracked::live, 3);
		Tracked t;
		t.value = 1;
		b.set(0, t); // copies the three elements first
		EXPECT_EQ(Tracked::live, 7);
		b.insert(1, t);
		b.remove(0);
		b.resize(2);
		EXPECT_EQ(Tracked::live, 6);
		PoolVector<Tracked> c = b.subarray(0, 1);
		EXPECT_EQ(Tracked::live, 8);
		b = PoolVector<Tracked>();
		c.invert();
		EXPECT_EQ(Tracked::live, 6);
	}
	EXPECT_EQ(Tracked::live, 0);
}

// With every record in use, nothing that needs a new record can happen, and nothing that
// would change a shared block either.
TEST(PoolVector, ExhaustedTable) {
	PoolVector<uint8_t> shared = make<uint8_t>({ 1, 2 });
	PoolVector<uint8_t> other = shared;
	PoolVector<uint8_t> solo = make<uint8_t>({ 5 });
	std::vector<PoolVector<uint8_t>> fill(PoolAllocationTable::get_record_count() - used());
	for (PoolVector<uint8_t> &f : fill) {
		ASSERT_EQ(f.resize(1), OK);
	}
	ASSERT_EQ(used(), PoolAllocationTable::get_record_count());

	ReportCapture capture;
	PoolVector<uint8_t> empty;
	EXPECT_EQ(empty.resize(1), ERR_OUT_OF_MEMORY);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "resize");
	EXPECT_EQ(capture.last().line, 512);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_OUT_OF_MEMORY");
	empty.push_back(1);
	EXPECT_EQ(empty.size(), 0);

	// The write of a shared vector that cannot get its own block is refused.
	other.set(0, 9);
	EXPECT_EQ(capture.last().function, "_copy_on_write");
	EXPECT_EQ(capture.last().file, "./core/pool_vector");
	EXPECT_EQ(capture.last().line, 99);
	EXPECT_EQ(capture.last().condition, "Method failed.");
	EXPECT_EQ(other.write().ptr(), nullptr);
	EXPECT_EQ(other.resize(5), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(other.insert(0, 7), ERR_OUT_OF_MEMORY);
	other.invert();
	EXPECT_EQ(contents(shared), (std::vector<uint8_t>{ 1, 2 }));
	EXPECT_EQ(contents(other), (std::vector<uint8_t>{ 1, 2 }));

	// A vector with a record of its own still resizes.
	EXPECT_EQ(solo.resize(10), OK);
	EXPECT_EQ(solo[0], 5);

	// Records given back in a full table are handed out again, each once, until it is
	// full again; the blocks still held keep their contents throughout.
	for (size_t i = 0; i < fill.size(); i++) {
		fill[i].set(0, uint8_t(i));
	}
	std::vector<PoolVector<uint8_t>> again;
	for (size_t i = 0; i < fill.size(); i += 3) {
		fill[i] = PoolVector<uint8_t>();
		again.emplace_back();
	}
	for (PoolVector<uint8_t> &a : again) {
		ASSERT_EQ(a.resize(2), OK);
		a.set(1, 7);
	}
	ASSERT_EQ(used(), PoolAllocationTable::get_record_count());
	EXPECT_EQ(empty.resize(1), ERR_OUT_OF_MEMORY);
	for (size_t i = 0; i < fill.size(); i++) {
		if (i % 3) {
			ASSERT_EQ(fill[i].size(), 1) << i;
			ASSERT_EQ(fill[i][0], uint8_t(i)) << i;
		}
	}
	for (const PoolVector<uint8_t> &a : again) {
		ASSERT_EQ(a.size(), 2);
		ASSERT_EQ(a[1], 7);
	}
	again.clear();

	fill.clear();
	other.set(0, 9);
	EXPECT_EQ(contents(other), (std::vector<uint8_t>{ 9, 2 }));
	EXPECT_EQ(contents(shared), (std::vector<uint8_t>{ 1, 2 }));
}

namespace {

// Runs in a child process whose address space is limited, so that a block within the
// largest one is still more than the allocator can provide; prints what it saw for the
// parent to match.
void resize_without_memory() {
	const int largest = int((uint64_t(1) << 31) / sizeof(int));
	const uint32_t at_start = used();
	PoolVector<int> v;
	PoolVector<int> grown = make<int>({ 7 });
	if (!limit_address_space(4 << 20)) {
		_exit(2);
	}
	ReportCapture capture;
	const bool first = v.resize(largest) == ERR_OUT_OF_MEMORY && v.size() == 0 && used() == at_start + 1;
	const bool failed = capture.has_condition("Condition \"!mem\" is true. Returned: nullptr");
	const bool kept = grown.resize(largest) == ERR_OUT_OF_MEMORY && grown.size() == 1 && grown[0] == 7 &&
			used() == at_start + 1;
	fprintf(stderr, "%s %s %s\n", first ? "first refused" : "first taken", failed ? "reported" : "silent",
			kept ? "kept" : "changed");
	fflush(stderr);
	_exit(0);
}

} // namespace

// A block the allocator cannot provide leaves the vector as it was.
TEST(PoolVectorDeathTest, FailedBlockAllocation) {
	EXPECT_EXIT(resize_without_memory(), ::testing::ExitedWithCode(0), "first refused reported kept");
}

// Cleanup with records in use reports them and keeps the table until the last one comes
// back, so that its holders never touch released memory.
TEST(PoolVector, TableCleanupWaitsForRecordsInUse) {
	if (used() != 0) {
		GTEST_SKIP() << "records in use from elsewhere";
	}
	// Nothing in use: the table goes at once.
	PoolAllocationTable::cleanup();
	EXPECT_FALSE(PoolAllocationTable::exists());
	PoolAllocationTable::create();
	ASSERT_TRUE(PoolAllocationTable::exists());

	ReportCapture capture;
	PoolVector<int> held = make<int>({ 1, 2 });
	PoolAllocationTable::cleanup();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "cleanup");
	EXPECT_EQ(capture.last().file, "core/pool_vector");
	EXPECT_EQ(capture.last().line, 63);
	EXPECT_EQ(capture.last().condition, "Condition \"allocs_used > 0\" is true.");
	EXPECT_TRUE(PoolAllocationTable::exists());

	// No new records meanwhile; the held one still works.
	PoolVector<int> late;
	EXPECT_EQ(late.resize(1), ERR_OUT_OF_MEMORY);
	held.set(0, 5);
	EXPECT_EQ(contents(held), (std::vector<int>{ 5, 2 }));

	held = PoolVector<int>();
	EXPECT_FALSE(PoolAllocationTable::exists());

	// Set up again while a release is pending: the table goes back into service.
	PoolAllocationTable::create();
	held = make<int>({ 3 });
	PoolAllocationTable::cleanup();
	PoolAllocationTable::create();
	EXPECT_EQ(late.resize(1), OK);
	held = PoolVector<int>();
	late = PoolVector<int>();
	EXPECT_TRUE(PoolAllocationTable::exists());
	EXPECT_EQ(used(), 0u);
}

// Vectors shared between threads: copied, read, privately written and dropped at once.
TEST(PoolVector, SharedBetweenThreads) {
	struct Shared {
		PoolVector<int> origin;
		std::atomic<int> bad{ 0 };
	} shared;
	shared.origin.resize(64);
	{
		PoolVector<int>::Write w = shared.origin.write();
		for (int i = 0; i < 64; i++) {
			w[i] = i;
		}
	}
	uint32_t at_start = used();

	const int thread_count = 4;
	Thread threads[thread_count];
	for (int i = 0; i < thread_count; i++) {
		threads[i].start([](void *p_ud) {
			Shared *s = static_cast<Shared *>(p_ud);
			for (int n = 0; n < 2000; n++) {
				PoolVector<int> copy = s->origin;
				PoolVector<int>::Read r = copy.read();
				if (r[n % 64] != n % 64) {
					s->bad++;
				}
				r.release();
				PoolVector<int> mine = copy;
				mine.set(0, -1);
				if (mine[0] != -1 || copy[0] != 0) {
					s->bad++;
				}
			}
		},
				&shared);
	}
	for (int i = 0; i < thread_count; i++) {
		threads[i].wait_to_finish();
	}
	EXPECT_EQ(shared.bad.load(), 0);
	EXPECT_EQ(used(), at_start);
	EXPECT_EQ(shared.origin[0], 0);
}

// The last vector of a block may let go while accesses to it are alive: the block stays
// for them, with a warning, and goes with the last of them, its elements destroyed once.
TEST(PoolVector, AccessesKeepTheirBlockPastTheLastVector) {
	Tracked::live = 0;
	const uint32_t at_start = used();
	ReportCapture reports;
	{
		PoolVector<Tracked>::Read r;
		PoolVector<Tracked>::Write w;
		{
			PoolVector<Tracked> v;
			v.resize(2);
			r = v.read();
			w = v.write();
		}
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().kind, ERR_KIND_WARNING);
		EXPECT_EQ(Tracked::live, 2);
		EXPECT_EQ(used(), at_start + 1);
		w[1].value = 9;
		EXPECT_EQ(r[1].value, 9);
		w.release();
		EXPECT_EQ(Tracked::live, 2);
		PoolVector<Tracked>::Read twin = r;
		r.release();
		EXPECT_EQ(twin[0].value, 7);
	}
	EXPECT_EQ(Tracked::live, 0);
	EXPECT_EQ(used(), at_start);
}

// Vector and access let go from two threads at once: the block is freed exactly once.
TEST(PoolVector, LastVectorAndLastAccessRaceToFree) {
	Tracked::live = 0;
	const uint32_t at_start = used();
	ReportCapture reports;
	struct Pair {
		PoolVector<Tracked> vector;
		PoolVector<Tracked>::Read read;
		std::atomic<int> ready{ 0 };
	};
	for (int n = 0; n < 300; n++) {
		Pair pair;
		pair.vector.resize(3);
		pair.read = pair.vector.read();
		Thread a;
		Thread b;
		a.start([](void *p_ud) {
			Pair *p = static_cast<Pair *>(p_ud);
			p->ready++;
			while (p->ready.load() < 2) {
			}
			p->vector = PoolVector<Tracked>();
		},
				&pair);
		b.start([](void *p_ud) {
			Pair *p = static_cast<Pair *>(p_ud);
			p->ready++;
			while (p->ready.load() < 2) {
			}
			p->read.release();
		},
				&pair);
		a.wait_to_finish();
		b.wait_to_finish();
		ASSERT_EQ(Tracked::live, 0) << n;
		ASSERT_EQ(used(), at_start) << n;
	}
}
