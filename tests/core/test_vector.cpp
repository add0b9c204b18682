#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/cowdata.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/sort_array.h"
#include "core/ustring.h"
#include "core/vector.h"
#include "tests/test_utils.h"

namespace {

// The header of a buffer's block: the allocator's size word, then the owner word holding
// the reference count and the element count.
template <class T>
uint32_t refcount_of(const T *p_data) {
	return reinterpret_cast<const uint32_t *>(p_data)[-2];
}

template <class T>
uint32_t count_of(const T *p_data) {
	return reinterpret_cast<const uint32_t *>(p_data)[-1];
}

template <class T>
uint64_t alloc_size_of(const T *p_data) {
	return *Memory::get_size_word(const_cast<T *>(p_data));
}

template <class T>
std::vector<T> contents(const Vector<T> &p_vector) {
	return std::vector<T>(p_vector.begin(), p_vector.end());
}

Vector<int> make_vector(std::initializer_list<int> p_values) {
	Vector<int> v;
	for (int x : p_values) {
		v.push_back(x);
	}
	return v;
}

struct Twelve {
	uint32_t a = 0, b = 0, c = 0;
};

// Records the order in which elements are destroyed.
struct Tracked {
	static std::vector<int> destroyed;
	int id = -1;
	Tracked() {}
	Tracked(int p_id) :
			id(p_id) {}
	Tracked(const Tracked &p_other) :
			id(p_other.id) {}
	Tracked &operator=(const Tracked &p_other) {
		id = p_other.id;
		return *this;
	}
	~Tracked() { destroyed.push_back(id); }
};
std::vector<int> Tracked::destroyed;

} // namespace

TEST(CowBufferTest, AllocSizeIsTheNextPowerOfTwoOfTheByteSize) {
	CowBuffer<uint32_t> buffer;
	EXPECT_EQ(buffer.ptr(), nullptr);
	EXPECT_EQ(buffer.size(), 0);

	ASSERT_EQ(buffer.resize(3), OK);
	EXPECT_EQ(alloc_size_of(buffer.ptr()), 16u);
	EXPECT_EQ(refcount_of(buffer.ptr()), 1u);
	EXPECT_EQ(count_of(buffer.ptr()), 3u);

	// The size word changes only when realloc_static runs.
	ASSERT_EQ(buffer.resize(4), OK);
	EXPECT_EQ(alloc_size_of(buffer.ptr()), 16u);
	ASSERT_EQ(buffer.resize(5), OK);
	EXPECT_EQ(alloc_size_of(buffer.ptr()), 32u);
	EXPECT_EQ(count_of(buffer.ptr()), 5u);
	ASSERT_EQ(buffer.resize(1), OK);
	EXPECT_EQ(alloc_size_of(buffer.ptr()), 4u);

	// 12-byte elements: 36 bytes round to 64, 60 bytes stay at 64, 72 go to 128.
	CowBuffer<Twelve> twelve;
	const struct {
		int count;
		uint64_t bytes;
	} twelve_steps[] = { { 3, 64 }, { 5, 64 }, { 6, 128 }, { 11, 256 }, { 2, 32 } };
	for (const auto &step : twelve_steps) {
		ASSERT_EQ(twelve.resize(step.count), OK);
		EXPECT_EQ(alloc_size_of(twelve.ptr()), step.bytes) << step.count << " elements";
	}

	// Shrinking 8-byte elements: 9 (128 bytes) to 8 (64) reallocates, 8 to 5 does not.
	CowBuffer<uint64_t> wide;
	ASSERT_EQ(wide.resize(9), OK);
	EXPECT_EQ(alloc_size_of(wide.ptr()), 128u);
	ASSERT_EQ(wide.resize(8), OK);
	EXPECT_EQ(alloc_size_of(wide.ptr()), 64u);
	ASSERT_EQ(wide.resize(5), OK);
	EXPECT_EQ(alloc_size_of(wide.ptr()), 64u);
	EXPECT_EQ(count_of(wide.ptr()), 5u);
}

TEST(CowBufferTest, ResizeToANegativeTheSameOrZeroSize) {
	CowBuffer<int> a;
	ASSERT_EQ(a.resize(3), OK);
	a.set(0, 10);
	a.set(1, 11);
	a.set(2, 12);

	{
		ReportCapture capture;
		EXPECT_EQ(a.resize(-1), ERR_INVALID_PARAMETER);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER");
		EXPECT_EQ(capture.last().function, "resize");
		EXPECT_EQ(capture.last().file, "./core/cowdata");
		EXPECT_EQ(capture.last().line, 259);
		EXPECT_EQ(a.size(), 3);
		EXPECT_EQ(a.get(2), 12);
	}

	// The same size: OK, and a shared block stays shared.
	CowBuffer<int> b(a);
	EXPECT_EQ(b.ptr(), a.ptr());
	EXPECT_EQ(b.resize(3), OK);
	EXPECT_EQ(b.ptr(), a.ptr());
	EXPECT_EQ(refcount_of(a.ptr()), 2u);

	// 0 on a shared block drops only this value's reference, without a private copy.
	uint64_t before = Memory::get_live_blocks();
	EXPECT_EQ(b.resize(0), OK);
	EXPECT_EQ(b.ptr(), nullptr);
	EXPECT_EQ(Memory::get_live_blocks(), before);
	EXPECT_EQ(refcount_of(a.ptr()), 1u);
	EXPECT_EQ(a.size(), 3);
	EXPECT_EQ(a.get(0), 10);
	EXPECT_EQ(b.resize(0), OK);

	// 0 on the last owner gives the block up.
	EXPECT_EQ(a.resize(0), OK);
	EXPECT_EQ(a.ptr(), nullptr);
	EXPECT_EQ(Memory::get_live_blocks(), before - 1);
}

TEST(CowBufferTest, ByteSizesBeyondTwoGigabytesAreRefusedWithoutAllocating) {
	ReportCapture capture;
	uint64_t before = Memory::get_live_blocks();
	CowBuffer<uint64_t> buffer;
	// 2^28 + 1 elements of 8 bytes: just above 2^31 bytes. 2^29: 2^32 bytes, which the
	// 32-bit alloc size would wrap to 0.
	const int counts[] = { (1 << 28) + 1, 1 << 29, 0x7FFFFFFF };
	for (int count : counts) {
		EXPECT_EQ(buffer.resize(count), ERR_OUT_OF_MEMORY) << count;
		EXPECT_EQ(capture.last().condition, "Condition \"!_get_alloc_size_checked(p_size, &alloc_size)\" is true. Returned: ERR_OUT_OF_MEMORY");
		EXPECT_EQ(capture.last().line, 279);
		EXPECT_EQ(buffer.size(), 0);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);

	// A buffer that has elements keeps them.
	ASSERT_EQ(buffer.resize(2), OK);
	buffer.set(1, 77);
	EXPECT_EQ(buffer.resize(1 << 29), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(buffer.size(), 2);
	EXPECT_EQ(buffer.get(1), 77u);
}

TEST(CowBufferTest, EveryWriteThroughASharedValueCopiesFirst) {
	struct Write {
		const char *name;
		std::function<void(CowBuffer<int> &)> apply;
	};
	const Write writes[] = {
		{ "set", [](CowBuffer<int> &b) { b.set(1, 99); } },
		{ "get_m", [](CowBuffer<int> &b) { b.get_m(0) = 99; } },
		{ "write_ptr", [](CowBuffer<int> &b) { b.write_ptr()[2] = 99; } },
		{ "remove", [](CowBuffer<int> &b) { b.remove(0); } },
		{ "insert", [](CowBuffer<int> &b) { b.insert(1, 99); } },
		{ "grow", [](CowBuffer<int> &b) { b.resize(5); } },
		{ "shrink", [](CowBuffer<int> &b) { b.resize(2); } },
	};
	for (const Write &write : writes) {
		CowBuffer<int> original;
		ASSERT_EQ(original.resize(3), OK);
		for (int i = 0; i < 3; i++) {
			original.set(i, i + 1);
		}
		CowBuffer<int> writer(original);
		ASSERT_EQ(refcount_of(original.ptr()), 2u);

		write.apply(writer);

		EXPECT_NE(writer.ptr(), original.ptr()) << write.name;
		EXPECT_EQ(refcount_of(writer.ptr()), 1u) << write.name;
		EXPECT_EQ(refcount_of(original.ptr()), 1u) << write.name;
		ASSERT_EQ(original.size(), 3) << write.name;
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(original.get(i), i + 1) << write.name;
		}
	}

	// Reads never copy; copy_on_write answers 1 for a private block and 0 without one.
	CowBuffer<int> a;
	EXPECT_EQ(a._copy_on_write(), 0u);
	ASSERT_EQ(a.resize(1), OK);
	a.set(0, 5);
	CowBuffer<int> b(a);
	EXPECT_EQ(b.read_ptr(), a.read_ptr());
	EXPECT_EQ(b.get(0), a.get(0));
	EXPECT_EQ(refcount_of(a.ptr()), 2u);
	EXPECT_EQ(b._copy_on_write(), 1u);
	EXPECT_EQ(b._copy_on_write(), 1u);
	EXPECT_NE(b.ptr(), a.ptr());
}

TEST(CowBufferTest, SharingABlockThatIsBeingFreedLeavesTheCopyEmpty) {
	CowBuffer<int> dying;
	ASSERT_EQ(dying.resize(2), OK);
	uint32_t *refcount = reinterpret_cast<uint32_t *>(dying.write_ptr()) - 2;
	*refcount = 0; // As its last owner sees it between the decrement and the free.
	CowBuffer<int> copy(dying);
	EXPECT_EQ(copy.ptr(), nullptr);
	EXPECT_EQ(copy.size(), 0);
	*refcount = 1;
}

namespace {

// An element that holds a buffer of its own kind, and one that looks at the buffer holding
// it while it is destroyed.
struct Branch {
	CowBuffer<Branch> children;
};

struct Onlooker {
	const CowBuffer<Onlooker> *holder = nullptr;
	int *seen_size = nullptr;
	~Onlooker() {
		if (holder) {
			*seen_size = holder->size();
		}
	}
};

// Counts its lives; the marked one adds two elements to its buffer as it goes.
struct Grower {
	static int alive;
	CowBuffer<Grower> *holder = nullptr;
	Grower() { alive++; }
	Grower(const Grower &p_other) :
			holder(p_other.holder) { alive++; }
	Grower(Grower &&p_other) :
			holder(p_other.holder) {
		p_other.holder = nullptr;
		alive++;
	}
	~Grower() {
		alive--;
		if (holder) {
			CowBuffer<Grower> *h = holder;
			holder = nullptr;
			h->resize(h->size() + 2);
		}
	}
};
int Grower::alive = 0;

} // namespace

TEST(CowBufferTest, ElementsThatGrowTheBufferWhileCutOffAreAllKept) {
	// Cut from 6 to 1 (the block shrinks too); the second element's destructor adds two.
	// The remaining cut-off elements must still go exactly once, and the added ones stay.
	{
		CowBuffer<Grower> buffer;
		ASSERT_EQ(buffer.resize(6), OK);
		buffer.write_ptr()[1].holder = &buffer;
		ASSERT_EQ(buffer.resize(1), OK);
		EXPECT_EQ(buffer.size(), 3);
		EXPECT_EQ(Grower::alive, 3);
		// Cut by two: small enough to be moved aside without an allocation.
		ASSERT_EQ(buffer.resize(4), OK);
		buffer.write_ptr()[3].holder = &buffer;
		ASSERT_EQ(buffer.resize(2), OK);
		EXPECT_EQ(buffer.size(), 4);
		EXPECT_EQ(Grower::alive, 4);
	}
	EXPECT_EQ(Grower::alive, 0);
}

TEST(CowBufferTest, SharingFromInsideTheBlockGivenUp) {
	// The value shared lives in the very block this buffer lets go of.
	CowBuffer<Branch> tree;
	ASSERT_EQ(tree.resize(1), OK);
	ASSERT_EQ(tree.write_ptr()[0].children.resize(3), OK);
	tree = tree.ptr()[0].children;
	EXPECT_EQ(tree.size(), 3);
}

TEST(CowBufferTest, ElementsGoingFindTheirBufferEmpty) {
	// Emptied by resize, by sharing another block and by destruction, or cut down by
	// resize: an element's destructor sees a buffer that no longer lists it.
	for (int way = 0; way < 4; way++) {
		int seen = -1;
		alignas(CowBuffer<Onlooker>) unsigned char room[sizeof(CowBuffer<Onlooker>)];
		CowBuffer<Onlooker> *buffer = new (room) CowBuffer<Onlooker>;
		ASSERT_EQ(buffer->resize(2), OK);
		buffer->write_ptr()[1].holder = buffer;
		buffer->write_ptr()[1].seen_size = &seen;
		CowBuffer<Onlooker> other;
		if (way == 0) {
			ASSERT_EQ(buffer->resize(0), OK);
		} else if (way == 1) {
			*buffer = other;
		} else if (way == 3) {
			ASSERT_EQ(buffer->resize(1), OK);
		}
		buffer->~CowBuffer<Onlooker>();
		EXPECT_EQ(seen, way == 3 ? 1 : 0) << way;
	}
}

TEST(CowBufferTest, RemoveAndInsertPositions) {
	ReportCapture capture;
	CowBuffer<int> buffer;
	ASSERT_EQ(buffer.resize(3), OK);
	for (int i = 0; i < 3; i++) {
		buffer.set(i, i + 1);
	}

	buffer.remove(3);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Index p_index = 3 is out of bounds (size() = 3).");
	EXPECT_EQ(capture.last().function, "remove");
	EXPECT_EQ(capture.last().file, "./core/cowdata");
	EXPECT_EQ(capture.last().line, 164);
	buffer.remove(-1);
	EXPECT_EQ(capture.last().condition, "Index p_index = -1 is out of bounds (size() = 3).");
	EXPECT_EQ(buffer.size(), 3);

	EXPECT_EQ(buffer.insert(4, 9), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Index p_pos = 4 is out of bounds (size() + 1 = 4).");
	EXPECT_EQ(capture.last().function, "insert");
	EXPECT_EQ(capture.last().line, 175);
	EXPECT_EQ(buffer.insert(-1, 9), ERR_INVALID_PARAMETER);
	EXPECT_EQ(buffer.size(), 3);
	size_t reports = capture.count();

	EXPECT_EQ(buffer.insert(3, 4), OK); // At the size: appends.
	EXPECT_EQ(buffer.insert(0, 0), OK); // At 0: shifts everything up.
	ASSERT_EQ(buffer.size(), 5);
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(buffer.get(i), i);
	}
	buffer.remove(2);
	EXPECT_EQ(buffer.get(2), 3);
	EXPECT_EQ(buffer.size(), 4);
	EXPECT_EQ(capture.count(), reports);

	// Removing the only element leaves no block.
	CowBuffer<int> one;
	ASSERT_EQ(one.resize(1), OK);
	one.remove(0);
	EXPECT_EQ(one.size(), 0);
	EXPECT_EQ(one.ptr(), nullptr);
}

TEST(CowBufferTest, ElementsAreDestroyedOnceInAscendingOrder) {
	Tracked::destroyed.clear();
	{
		CowBuffer<Tracked> a;
		ASSERT_EQ(a.resize(4), OK);
		for (int i = 0; i < 4; i++) {
			a.set(i, Tracked(i));
		}
		Tracked::destroyed.clear(); // The temporaries above.

		// Releasing a shared block destroys nothing.
		{
			CowBuffer<Tracked> b(a);
		}
		EXPECT_TRUE(Tracked::destroyed.empty());

		// A shrink destroys the cut-off elements, ascending.
		ASSERT_EQ(a.resize(6), OK);
		a.set(4, Tracked(4));
		a.set(5, Tracked(5));
		Tracked::destroyed.clear();
		ASSERT_EQ(a.resize(3), OK);
		EXPECT_EQ(Tracked::destroyed, (std::vector<int>{ 3, 4, 5 }));
		Tracked::destroyed.clear();

		// A private copy destroys nothing of the original.
		CowBuffer<Tracked> c(a);
		c.set(0, Tracked(10));
		EXPECT_EQ(Tracked::destroyed, (std::vector<int>{ 10 })); // Only the temporary.
		Tracked::destroyed.clear();
		c.resize(0);
		EXPECT_EQ(Tracked::destroyed, (std::vector<int>{ 10, 1, 2 }));
		Tracked::destroyed.clear();
	}
	// The last owner destroys what is left, ascending.
	EXPECT_EQ(Tracked::destroyed, (std::vector<int>{ 0, 1, 2 }));
}

namespace {

void cow_get_at_size() {
	CowBuffer<int> b;
	b.resize(3);
	printf("%d\n", b.get(3));
}

void cow_get_m_at_size() {
	CowBuffer<int> b;
	b.resize(3);
	b.get_m(3) = 1;
}

void cow_set_at_minus_one() {
	CowBuffer<int> b;
	b.resize(3);
	b.set(-1, 1);
}

void vector_write_at_size() {
	Vector<int> v = make_vector({ 1, 2, 3 });
	v.write_access[3] = 1;
}

void vector_write_at_minus_one() {
	Vector<int> v = make_vector({ 1, 2, 3 });
	v.write_access[-1] = 1;
}

void vector_read_at_size() {
	Vector<int> v = make_vector({ 1, 2, 3 });
	printf("%d\n", v[3]);
}

void vector_read_empty() {
	Vector<int> v;
	printf("%d\n", v[0]);
}

} // namespace

TEST(CowBufferDeathTest, IndexedAccessOutsideTheElementsIsFatal) {
	EXPECT_DEATH(cow_get_at_size(), "FATAL: Index p_index = 3 is out of bounds \\(size\\(\\) = 3\\)\\.");
	EXPECT_DEATH(cow_get_m_at_size(), "FATAL: Index p_index = 3 is out of bounds \\(size\\(\\) = 3\\)\\.");
	EXPECT_DEATH(cow_set_at_minus_one(), "FATAL: Index p_index = -1 is out of bounds \\(size\\(\\) = 3\\)\\.");
}

TEST(VectorDeathTest, IndexedAccessOutsideTheElementsIsFatal) {
	const char *write_text = "FATAL: Index p_index = %d is out of bounds \\(\\(\\(Vector<T> \\*\\)\\(this\\)\\)->_cowdata\\.size\\(\\) = 3\\)\\.";
	char expected[256];
	snprintf(expected, sizeof(expected), write_text, 3);
	EXPECT_DEATH(vector_write_at_size(), expected);
	snprintf(expected, sizeof(expected), write_text, -1);
	EXPECT_DEATH(vector_write_at_minus_one(), expected);
	EXPECT_DEATH(vector_read_at_size(), "FATAL: Index p_index = 3 is out of bounds \\(size\\(\\) = 3\\)\\.");
	EXPECT_DEATH(vector_read_empty(), "FATAL: Index p_index = 0 is out of bounds \\(size\\(\\) = 0\\)\\.");
}

TEST(VectorTest, PushBackAllocatesForOneAndCopiesStayApart) {
	uint64_t before = Memory::get_live_blocks();
	Vector<uint64_t> first;
	EXPECT_FALSE(first.push_back(5)); // false: success.
	EXPECT_EQ(first.size(), 1);
	EXPECT_EQ(alloc_size_of(first.ptr()), 8u);
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);

	Vector<uint64_t> second;
	second = first;
	EXPECT_EQ(second.ptr(), first.ptr());
	EXPECT_FALSE(second.push_back(6));
	EXPECT_EQ(first.size(), 1);
	EXPECT_EQ(first[0], 5u);
	EXPECT_EQ(second.size(), 2);
	EXPECT_EQ(second[1], 6u);

	// Writable access copies a shared block first.
	Vector<uint64_t> third(second);
	third.write_access[0] = 50;
	EXPECT_EQ(second[0], 5u);
	EXPECT_EQ(third[0], 50u);

	// Resizing to 0 empties the vector and gives its block up.
	third.resize(0);
	EXPECT_EQ(third.ptr(), nullptr);
	EXPECT_EQ(third.size(), 0);
}

// An element of the vector itself, passed by reference, must survive the block moving on
// growth and the elements shifting on insertion.
TEST(VectorTest, PushBackAndInsertOfOwnElementCopyItFirst) {
	Vector<String> pushed;
	pushed.push_back("a text long enough to live on the heap");
	for (int i = 0; i < 40; i++) {
		EXPECT_FALSE(pushed.push_back(pushed[0]));
	}
	for (int i = 0; i < pushed.size(); i++) {
		EXPECT_EQ(pushed[i], String("a text long enough to live on the heap"));
	}

	Vector<int> inserted = { 1, 2, 3 };
	for (int i = 0; i < 40; i++) {
		// The last element moves during the shift and the block may be reallocated.
		EXPECT_EQ(inserted.insert(0, inserted[inserted.size() - 1]), OK);
		EXPECT_EQ(inserted[0], 3);
	}
	EXPECT_EQ(inserted.size(), 43);
	EXPECT_EQ(inserted[40], 1);
	EXPECT_EQ(inserted[42], 3);

	Vector<String> ordered;
	ordered.push_back("b");
	ordered.push_back("c");
	ordered.ordered_insert(ordered[1]);
	EXPECT_EQ(ordered.size(), 3);
	EXPECT_EQ(ordered[2], String("c"));
}

namespace {

struct TwentyFour {
	int32_t key = 0;
	uint8_t rest[20] = {};
};

int key_of(int p_value) { return p_value; }
int key_of(const Twelve &p_value) { return int(p_value.b); }
int key_of(const TwentyFour &p_value) { return p_value.key; }
int key_of(const Tracked &p_value) { return p_value.id; }
int key_of(const String &p_value) { return p_value.to_int(); }

template <class T>
T element_of(int p_key) {
	if constexpr (std::is_same<T, int>::value) {
		return p_key;
	} else if constexpr (std::is_same<T, Twelve>::value) {
		Twelve t;
		t.b = uint32_t(p_key);
		return t;
	} else if constexpr (std::is_same<T, TwentyFour>::value) {
		TwentyFour t;
		t.key = p_key;
		return t;
	} else if constexpr (std::is_same<T, String>::value) {
		// Long enough to live on the heap, so a dangling source shows under the sanitizer.
		return String::num(p_key) + String(" padding that keeps this text off any small buffer");
	} else {
		return T(p_key);
	}
}

// Appends keys 0..n-1, every third one read from the vector itself, and checks after each
// append the elements, the counts in the header and the block size the growth rule gives.
template <class T>
void check_appends(const char *p_type) {
	SCOPED_TRACE(p_type);
	const int n = 300;
	Vector<T> v;
	std::vector<int> expected;
	for (int i = 0; i < n; i++) {
		bool failed;
		if (i % 3 == 2) {
			// An own element, from the front or the back, both when the block grows and when not.
			const int from = (i % 2) ? 0 : v.size() - 1;
			expected.push_back(expected[size_t(from)]);
			failed = v.push_back(v[from]);
		} else {
			expected.push_back(i);
			failed = v.push_back(element_of<T>(i));
		}
		ASSERT_FALSE(failed);
		ASSERT_EQ(v.size(), i + 1);
		ASSERT_EQ(count_of(v.ptr()), uint32_t(i + 1));
		ASSERT_EQ(refcount_of(v.ptr()), 1u);
		ASSERT_EQ(alloc_size_of(v.ptr()), next_power_of_2(uint32_t((i + 1) * sizeof(T)))) << "at " << i;
	}
	for (int i = 0; i < n; i++) {
		ASSERT_EQ(key_of(v[i]), expected[size_t(i)]) << "at " << i;
	}

	// A shared block with room to spare is copied, never appended to in place.
	Vector<T> shared = v;
	ASSERT_EQ(shared.ptr(), v.ptr());
	ASSERT_FALSE(shared.push_back(shared[1]));
	EXPECT_NE(shared.ptr(), v.ptr());
	EXPECT_EQ(v.size(), n);
	EXPECT_EQ(refcount_of(v.ptr()), 1u);
	EXPECT_EQ(shared.size(), n + 1);
	EXPECT_EQ(key_of(shared[n]), expected[1]);
}

} // namespace

// The fast path and the growth path for elements of a power-of-two size and not, small
// enough to travel by value and not, plain and with constructors.
TEST(VectorTest, PushBackKeepsElementsCountsAndGrowthRule) {
	check_appends<int>("int");
	check_appends<Twelve>("Twelve");
	check_appends<TwentyFour>("TwentyFour");
	check_appends<Tracked>("Tracked");
	check_appends<String>("String");
	Tracked::destroyed.clear();
}

namespace {

// Twelve bytes with no constructor of their own: appended through the count the vector
// keeps beside its block, with the general room test of a size that is no power of two.
struct PlainTwelve {
	uint32_t a, b, c;
	bool operator==(const PlainTwelve &p_other) const { return a == p_other.a && b == p_other.b && c == p_other.c; }
};

template <class T>
T keyed(int p_key) {
	if constexpr (std::is_same<T, int>::value) {
		return p_key;
	} else if constexpr (std::is_same<T, PlainTwelve>::value) {
		return PlainTwelve{ 0, uint32_t(p_key), 0 };
	} else {
		return String::num(p_key) + String(" long enough to live on the heap");
	}
}

int key_in(int p_value) { return p_value; }
int key_in(const PlainTwelve &p_value) { return int(p_value.b); }
int key_in(const String &p_value) { return p_value.to_int(); }

// The vector against a model after every step: its elements, the counts in its header and
// the block size of the growth rule.
template <class T>
void expect_matches(const Vector<T> &p_vector, const std::vector<int> &p_model, const char *p_step) {
	ASSERT_EQ(p_vector.size(), int(p_model.size())) << p_step;
	if (p_model.empty()) {
		EXPECT_EQ(p_vector.ptr(), nullptr) << p_step;
		return;
	}
	EXPECT_EQ(count_of(p_vector.ptr()), uint32_t(p_model.size())) << p_step;
	EXPECT_EQ(alloc_size_of(p_vector.ptr()), next_power_of_2(uint32_t(p_model.size() * sizeof(T)))) << p_step;
	for (size_t i = 0; i < p_model.size(); i++) {
		ASSERT_EQ(key_in(p_vector[int(i)]), p_model[i]) << p_step << " at " << i;
	}
}

template <class T>
void check_appends_between_changes(const char *p_type) {
	SCOPED_TRACE(p_type);
	Vector<T> v;
	std::vector<int> model;
	int next = 0;
	// Appends that cross at least one growth step from any count up to 64.
	auto append = [&](int p_count) {
		for (int i = 0; i < p_count; i++) {
			ASSERT_FALSE(v.push_back(keyed<T>(next)));
			model.push_back(next++);
		}
	};
	// Appends keys first, first - 1, ... to a vector other than v, and to its model.
	auto append_to = [](Vector<T> &p_vector, std::vector<int> &p_model, int p_count, int p_first) {
		for (int i = 0; i < p_count; i++) {
			ASSERT_FALSE(p_vector.push_back(keyed<T>(p_first - i)));
			p_model.push_back(p_first - i);
		}
	};
	struct Step {
		const char *name;
		std::function<void()> apply;
	};
	Vector<T> other;
	std::vector<int> other_model;
	const Step steps[] = {
		{ "append to an empty vector", [&] { append(5); } },
		{ "shrink across a block size", [&] {
			 v.resize(3);
			 model.resize(3);
		 } },
		{ "grow by resize, then fill", [&] {
			 v.resize(6);
			 model.resize(6);
			 for (int i = 3; i < 6; i++) {
				 v.write_access[i] = keyed<T>(next);
				 model[size_t(i)] = next++;
			 }
		 } },
		{ "insert at the front", [&] {
			 v.insert(0, keyed<T>(next));
			 model.insert(model.begin(), next++);
		 } },
		{ "insert an own element in the middle", [&] {
			 v.insert(2, v[v.size() - 1]);
			 model.insert(model.begin() + 2, model.back());
		 } },
		{ "remove from the middle", [&] {
			 v.remove(1);
			 model.erase(model.begin() + 1);
		 } },
		{ "erase the first equal to the last", [&] {
			 v.erase(v[v.size() - 1]);
			 model.erase(std::find(model.begin(), model.end(), model.back()));
		 } },
		{ "append after the cuts", [&] { append(13); } },
		{ "share, then append to the copy", [&] {
			 other = v;
			 other_model = model;
			 ASSERT_FALSE(other.push_back(keyed<T>(-1)));
			 other_model.push_back(-1);
			 expect_matches(other, other_model, "the copy");
		 } },
		{ "share, then append to the original", [&] {
			 Vector<T> copy(v);
			 const std::vector<int> copy_model = model;
			 append(3);
			 expect_matches(copy, copy_model, "the copy left behind");
		 } },
		{ "copy from a const vector, then append to both", [&] {
			 const Vector<T> &source = v;
			 Vector<T> copy(source);
			 std::vector<int> copy_model = model;
			 append(4);
			 expect_matches(copy, copy_model, "the copy before its own appends");
			 append_to(copy, copy_model, 5, -2);
			 expect_matches(copy, copy_model, "the copy");
		 } },
		{ "assign to another, then append to the original", [&] {
			 Vector<T> target;
			 target.push_back(keyed<T>(-9));
			 target = v;
			 const std::vector<int> target_model = model;
			 append(6);
			 expect_matches(target, target_model, "the target left behind");
		 } },
		{ "append, share, then append on both", [&] {
			 append(2);
			 other = v;
			 other_model = model;
			 append(7);
			 append_to(other, other_model, 7, -20);
			 expect_matches(other, other_model, "the other");
		 } },
		{ "share through a copy of a copy", [&] {
			 Vector<T> second;
			 {
				 Vector<T> first(v);
				 second = first;
			 }
			 const std::vector<int> second_model = model;
			 append(3);
			 expect_matches(second, second_model, "the copy of the copy");
		 } },
		{ "copy a vector already shared, let one copy go, append", [&] {
			 Vector<T> kept(v);
			 {
				 Vector<T> dropped(v);
			 }
			 const std::vector<int> kept_model = model;
			 append(5);
			 expect_matches(kept, kept_model, "the copy kept");
		 } },
		{ "resize a shared vector to its size, then append", [&] {
			 // The block stays shared through a resize that changes nothing.
			 Vector<T> held(v);
			 const std::vector<int> held_model = model;
			 ASSERT_EQ(v.resize(v.size()), OK);
			 append(3);
			 expect_matches(held, held_model, "the copy held");
		 } },
		{ "assign to itself", [&] {
			 Vector<T> &self = v;
			 v = self;
			 append(3);
		 } },
		{ "share from inside a shared outer vector", [&] {
			 // Making a shared outer block private copies the inner vector that lives in
			 // it: the inner block gains an owner through a vector the test never names.
			 Vector<Vector<T>> outer;
			 outer.push_back(v);
			 v = Vector<T>();
			 for (int i = 0; i < 2; i++) {
				 ASSERT_FALSE(outer.write_access[0].push_back(keyed<T>(next)));
				 model.push_back(next++);
			 }
			 Vector<Vector<T>> old_outer = outer;
			 (void)outer.write_access[0];
			 std::vector<int> old_model = model;
			 append_to(old_outer.write_access[0], old_model, 3, -30);
			 expect_matches(outer[0], model, "the inner vector of the private copy");
			 expect_matches(old_outer[0], old_model, "the inner vector left behind");

			 // A copy from the inner vector through a const outer vector.
			 const Vector<Vector<T>> &reader = old_outer;
			 Vector<T> taken(reader[0]);
			 ASSERT_FALSE(old_outer.write_access[0].push_back(keyed<T>(-40)));
			 expect_matches(taken, old_model, "taken from the inner vector");
			 v = outer[0];
			 append(2);
		 } },
		{ "append once the other owner has let go", [&] {
			 {
				 Vector<T> held = v;
				 EXPECT_EQ(held.ptr(), v.ptr());
			 }
			 EXPECT_EQ(refcount_of(v.ptr()), 1u);
			 append(1);
			 expect_matches(v, model, "the first append after the copy went");
			 append(8);
		 } },
		{ "write through a shared block", [&] {
			 Vector<T> held = v;
			 v.write_access[0] = keyed<T>(next);
			 model[0] = next++;
			 append(2);
		 } },
		{ "append another vector", [&] {
			 v.append_array(other);
			 model.insert(model.end(), other_model.begin(), other_model.end());
			 append(1);
		 } },
		{ "take another vector's block", [&] {
			 v = other;
			 model = other_model;
			 append(40);
		 } },
		{ "clear, then append", [&] {
			 v.clear();
			 model.clear();
			 expect_matches(v, model, "cleared");
			 append(17);
		 } },
		{ "take an empty vector", [&] {
			 v = Vector<T>();
			 model.clear();
			 append(2);
		 } },
	};
	for (const Step &step : steps) {
		step.apply();
		expect_matches(v, model, step.name);
		if (::testing::Test::HasFatalFailure()) {
			return;
		}
	}

	// Built from a list, then appended to.
	Vector<T> listed = { keyed<T>(7), keyed<T>(8), keyed<T>(9) };
	ASSERT_FALSE(listed.push_back(keyed<T>(10)));
	expect_matches(listed, { 7, 8, 9, 10 }, "from a list");
}

// Appends onto the vector that holds it as it goes: cut off by a resize, it finds the
// vector mid-change.
struct Appender {
	Vector<Appender> *holder = nullptr;
	int key = 0;
	~Appender() {
		if (holder) {
			Vector<Appender> *h = holder;
			holder = nullptr;
			Appender added;
			added.key = key + 100;
			h->push_back(added);
			h->push_back(added);
		}
	}
};

} // namespace

// Appends between every other change of a vector, with elements plain (whose count the
// vector keeps by itself between calls) and with constructors and destructors.
TEST(VectorTest, AppendsBetweenOtherChangesKeepCountsAndGrowthRule) {
	check_appends_between_changes<int>("int");
	check_appends_between_changes<PlainTwelve>("PlainTwelve");
	check_appends_between_changes<String>("String");
}

// Copies taken from one const vector on several threads at once each end up with the
// source's elements and their own appends; the source, appended to afterwards, copies
// its block first and leaves every copy as it was.
TEST(VectorTest, CopiesFromAConstVectorOnSeveralThreadsStayApart) {
	Vector<int> source;
	for (int i = 0; i < 5; i++) {
		source.push_back(i);
	}
	const Vector<int> &shared = source;
	const int threads = 4;
	std::vector<std::vector<Vector<int>>> kept(threads);
	std::vector<int> bad(threads, 0);
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		kept[size_t(t)].reserve(4);
		workers.emplace_back([&, t] {
			for (int round = 0; round < 2000; round++) {
				Vector<int> copy(shared);
				copy.push_back(100 + t);
				if (copy.size() != 6 || copy[4] != 4 || copy[5] != 100 + t || count_of(copy.ptr()) != 6u) {
					bad[size_t(t)]++;
				}
				if (round % 500 == 0) {
					kept[size_t(t)].emplace_back(shared);
				}
			}
		});
	}
	for (std::thread &worker : workers) {
		worker.join();
	}
	EXPECT_EQ(bad, std::vector<int>(threads, 0));
	ASSERT_EQ(refcount_of(source.ptr()), uint32_t(threads * 4 + 1));
	const int *before = source.ptr();
	for (int i = 5; i < 9; i++) {
		ASSERT_FALSE(source.push_back(i));
	}
	EXPECT_NE(source.ptr(), before);
	EXPECT_EQ(contents(source), (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 7, 8 }));
	for (int t = 0; t < threads; t++) {
		for (const Vector<int> &copy : kept[size_t(t)]) {
			EXPECT_EQ(contents(copy), (std::vector<int>{ 0, 1, 2, 3, 4 })) << t;
			EXPECT_EQ(copy.ptr(), before) << t;
		}
	}
}

TEST(VectorTest, AppendsFromDestructorsDuringAResizeSeeTheNewCount) {
	Vector<Appender> v;
	for (int i = 0; i < 6; i++) {
		Appender a;
		a.key = i;
		v.push_back(a);
	}
	// Cut from 6 to 2: the block shrinks from 8 elements to 2, then the cut-off elements
	// go and two of them append twice each to the two kept.
	v.write_access[3].holder = &v;
	v.write_access[5].holder = &v;
	ASSERT_EQ(v.resize(2), OK);
	const int expected[] = { 0, 1, 103, 103, 105, 105 };
	ASSERT_EQ(v.size(), 6);
	EXPECT_EQ(count_of(v.ptr()), 6u);
	EXPECT_EQ(alloc_size_of(v.ptr()), next_power_of_2(uint32_t(6 * sizeof(Appender))));
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(v[i].key, expected[i]) << i;
	}
	// Appending goes on from there.
	Appender last;
	last.key = 6;
	ASSERT_FALSE(v.push_back(last));
	EXPECT_EQ(v.size(), 7);
	EXPECT_EQ(v[6].key, 6);
}

TEST(VectorTest, FindInvertAndSort) {
	Vector<int> v = make_vector({ 4, 2, 4, 7 });
	EXPECT_EQ(v.find(4), 0);
	EXPECT_EQ(v.find(4, 1), 2);
	EXPECT_EQ(v.find(9), -1);
	EXPECT_EQ(Vector<int>().find(1), -1);

	Vector<int> odd = make_vector({ 1, 2, 3, 4, 5 });
	odd.invert();
	EXPECT_EQ(contents(odd), (std::vector<int>{ 5, 4, 3, 2, 1 }));
	Vector<int> two = make_vector({ 1, 2 });
	two.invert();
	EXPECT_EQ(contents(two), (std::vector<int>{ 2, 1 }));

	// An empty or one-element vector is neither changed nor copied.
	Vector<int> one = make_vector({ 9 });
	Vector<int> shared_one(one);
	shared_one.invert();
	EXPECT_EQ(shared_one.ptr(), one.ptr());

	// Sorting an empty vector allocates nothing.
	uint64_t before = Memory::get_live_blocks();
	Vector<int> empty;
	empty.sort();
	EXPECT_EQ(Memory::get_live_blocks(), before);
	EXPECT_EQ(empty.ptr(), nullptr);

	// Sorting a shared vector sorts only its private copy.
	Vector<int> shared(v);
	shared.sort();
	EXPECT_EQ(contents(shared), (std::vector<int>{ 2, 4, 4, 7 }));
	EXPECT_EQ(contents(v), (std::vector<int>{ 4, 2, 4, 7 }));
	EXPECT_EQ(refcount_of(v.ptr()), 1u);
}

namespace {

struct Chunk {
	uint8_t bytes[16 << 20];
};

// Runs in a child process; prints the sequence of reports for the parent to match.
void push_back_without_memory() {
	Chunk *source = static_cast<Chunk *>(Memory::alloc_static(sizeof(Chunk)));
	source->bytes[0] = 42;
	Vector<Chunk> grown;
	grown.resize(1);
	grown.write_access[0].bytes[0] = 7;
	Vector<Chunk> empty;
	if (!limit_address_space(4 << 20)) {
		_exit(2);
	}

	std::string sequence;
	{
		ReportCapture capture;
		bool failed = empty.push_back(*source);
		sequence += failed ? "true" : "false";
		for (const ReportCapture::Report &r : capture.reports) {
			sequence += "|" + r.function + ":" + r.condition;
		}
	}
	sequence += "\n";
	{
		ReportCapture capture;
		bool failed = grown.push_back(*source);
		sequence += failed ? "true" : "false";
		for (const ReportCapture::Report &r : capture.reports) {
			sequence += "|" + r.function + ":" + r.condition;
		}
	}
	bool unchanged = empty.size() == 0 && grown.size() == 1 && grown[0].bytes[0] == 7;
	fprintf(stderr, "%s\n%s\n", sequence.c_str(), unchanged ? "unchanged" : "changed");
	fflush(stderr);
	_exit(0);
}

} // namespace

TEST(VectorDeathTest, PushBackThatCannotGrowReportsEachLayerAndReturnsTrue) {
	EXPECT_EXIT(push_back_without_memory(), ::testing::ExitedWithCode(0),
			"true\\|alloc_static:Condition \"!mem\" is true\\. Returned: nullptr"
			"\\|resize:Condition \"!ptr\" is true\\. Returned: ERR_OUT_OF_MEMORY"
			"\\|push_back:Condition \"err\" is true\\. Returned: true\n"
			"true\\|realloc_static:Condition \"!mem\" is true\\. Returned: nullptr"
			"\\|resize:Condition \"!_ptrnew\" is true\\. Returned: ERR_OUT_OF_MEMORY"
			"\\|push_back:Condition \"err\" is true\\. Returned: true\n"
			"unchanged");
}

namespace {

// An error handler that, at the first report of a failed growth, gives back a reserve of
// memory and appends to the very vector whose growth failed.
struct AppendingHandler {
	Vector<Chunk> *vector = nullptr;
	const Chunk *source = nullptr;
	void *reserve = nullptr;
	int calls = 0;
	bool appended = false;

	static void handle(void *p_self, const char *, const char *, int, const char *, const char *, ErrorKind) {
		AppendingHandler *self = static_cast<AppendingHandler *>(p_self);
		if (self->calls++ == 0) {
			free(self->reserve);
			self->reserve = nullptr;
			self->appended = !self->vector->push_back(*self->source);
		}
	}
};

// Runs in a child process; prints what the vector holds after the failed append.
void push_back_whose_error_handler_appends() {
	Chunk *source = static_cast<Chunk *>(Memory::alloc_static(sizeof(Chunk)));
	source->bytes[0] = 42;
	Vector<Chunk> grown;
	grown.resize(1);
	grown.write_access[0].bytes[0] = 7;
	AppendingHandler appending;
	appending.vector = &grown;
	appending.source = source;
	appending.reserve = malloc(96 << 20);
	const uint64_t blocks_before = Memory::get_live_blocks();
	if (!appending.reserve || !limit_address_space(4 << 20)) {
		_exit(2);
	}
	bool saved_flag = print_errors_flag;
	print_errors_flag = false;
	ErrorHandlerEntry entry;
	entry.errfunc = AppendingHandler::handle;
	entry.userdata = &appending;
	add_error_handler(&entry);
	const bool failed = grown.push_back(*source);
	remove_error_handler(&entry);
	print_errors_flag = saved_flag;
	fprintf(stderr, "%s %s size=%d first=%d blocks=%s\n", failed ? "failed" : "appended",
			appending.appended ? "handler-appended" : "handler-refused", grown.size(), int(grown[0].bytes[0]),
			Memory::get_live_blocks() == blocks_before ? "same" : "changed");
	fflush(stderr);
	_exit(0);
}

} // namespace

// The handler's append goes to a vector that is empty while its block is out growing, and
// is let go when the block comes back: the vector keeps what it held, nothing leaks, and
// no freed block is reached. Under the address sanitizer the reserve given back stays in
// its quarantine, so the handler's own append finds no memory either.
TEST(VectorDeathTest, PushBackWhoseErrorHandlerAppendsKeepsItsBlock) {
#if defined(__SANITIZE_ADDRESS__)
	const char *handler = "handler-refused";
#else
	const char *handler = "handler-appended";
#endif
	EXPECT_EXIT(push_back_whose_error_handler_appends(), ::testing::ExitedWithCode(0),
			std::string("failed ") + handler + " size=1 first=7 blocks=same\n");
}

// ---- IntroSorter ----

namespace {

struct AlwaysTrue {
	bool operator()(int, int) const { return true; }
};

struct CountingLess {
	int *calls;
	bool operator()(int p_a, int p_b) const {
		(*calls)++;
		return p_a < p_b;
	}
};

} // namespace

TEST(IntroSorterTest, SortsEverySizeAndShape) {
	std::mt19937 rng(1234);
	IntroSorter<int> sorter;
	for (int n = 0; n <= 70; n++) {
		std::vector<int> data(size_t(n) + 2, -12345);
		for (int i = 1; i <= n; i++) {
			data[i] = int(rng() % 50);
		}
		std::vector<int> expected(data.begin() + 1, data.end() - 1);
		std::sort(expected.begin(), expected.end());
		sorter.sort(data.data() + 1, n);
		EXPECT_EQ(std::vector<int>(data.begin() + 1, data.end() - 1), expected) << n;
		// Nothing outside the range is touched.
		EXPECT_EQ(data.front(), -12345);
		EXPECT_EQ(data.back(), -12345);
	}

	const int n = 1000;
	std::vector<int> sorted(n), reversed(n), equal(n, 3), organ(n);
	for (int i = 0; i < n; i++) {
		sorted[i] = i;
		reversed[i] = n - i;
		organ[i] = i < n / 2 ? i : n - i;
	}
	for (std::vector<int> *input : { &sorted, &reversed, &equal, &organ }) {
		std::vector<int> expected = *input;
		std::sort(expected.begin(), expected.end());
		sorter.sort(input->data(), n);
		EXPECT_EQ(*input, expected);
	}
}

TEST(IntroSorterTest, SmallArraysAreSortedByInsertionAlone) {
	// Up to 16 elements no partition runs: each element of an already sorted array is
	// compared with the first one and with its neighbour, and stays.
	for (int n = 0; n <= 17; n++) {
		std::vector<int> data(size_t(n) + 1);
		for (int i = 0; i < n; i++) {
			data[i] = i;
		}
		int calls = 0;
		IntroSorter<int, CountingLess> sorter;
		sorter.compare.calls = &calls;
		sorter.sort(data.data(), n);
		if (n <= 16) {
			EXPECT_EQ(calls, n > 1 ? 2 * (n - 1) : 0) << n;
		} else {
			EXPECT_GT(calls, 2 * (n - 1)) << "17 elements go through one partition step";
		}
	}
}

TEST(IntroSorterTest, HeapSortFinishesARangeWhoseBudgetIsSpent) {
	std::mt19937 rng(99);
	std::vector<int> data(200);
	for (int &x : data) {
		x = int(rng() % 1000);
	}
	std::vector<int> expected = data;
	std::sort(expected.begin() + 30, expected.begin() + 170);

	IntroSorter<int> sorter;
	sorter.introsort(30, 170, data.data(), 0);
	EXPECT_EQ(data, expected);
}

TEST(IntroSorterTest, ABrokenComparatorIsReportedAndStaysInsideTheArray) {
	for (int n : { 2, 16, 17, 100, 1000 }) {
		std::vector<int> data(size_t(n) + 2, 0);
		for (int i = 1; i <= n; i++) {
			data[i] = i % 7;
		}
		ReportCapture capture;
		IntroSorter<int, AlwaysTrue, true> validating;
		validating.sort(data.data() + 1, n);
		if (n > 16) {
			// Short arrays never reach a bounded scan; longer ones do.
			ASSERT_GT(capture.count(), 0u) << n;
		}
		for (const ReportCapture::Report &r : capture.reports) {
			EXPECT_EQ(r.condition, "bad comparison function; sorting will be broken");
			EXPECT_EQ(r.file, "core/sort_array");
			EXPECT_TRUE((r.function == "partitioner" && (r.line == 179 || r.line == 186)) ||
					(r.function == "unguarded_linear_insert" && r.line == 256))
					<< r.function << ":" << r.line;
		}
		EXPECT_EQ(data.front(), 0);
		EXPECT_EQ(data.back(), 0);

		// Without validation the scans stop at the same places, silently.
		size_t reported = capture.count();
		IntroSorter<int, AlwaysTrue> plain;
		plain.sort(data.data() + 1, n);
		EXPECT_EQ(capture.count(), reported);
	}

	// Equal elements never compare less: no report.
	ReportCapture capture;
	std::vector<int> equal(17, 5);
	IntroSorter<int, Comparator<int>, true> validating;
	validating.sort(equal.data(), 17);
	EXPECT_EQ(capture.count(), 0u);

	// NaNs make float less-than inconsistent; the sort must still end within the array.
	std::vector<float> floats(300);
	for (size_t i = 0; i < floats.size(); i++) {
		floats[i] = (i % 5 == 0) ? NAN : float((i * 37) % 101);
	}
	IntroSorter<float> float_sorter;
	float_sorter.sort(floats.data(), int(floats.size()));
	EXPECT_EQ(floats.size(), 300u);
}
