/*
 * Pins down what Array does when handles share a block, when it is edited, searched, sliced or
 * sorted, and when its elements are released. Most tests build a small array, change it and
 * compare its text form. A ReportCapture counts from its declaration on, so where it stands in a
 * test decides which reports are counted. Leak checks take the live block count outside an inner
 * scope, so all that the scope allocated has to be gone by the second reading. The local classes
 * supply awkward callbacks: comparators that lie or grow the array, and destructors that change
 * the array holding them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/os/memory.h"
#include "core/string_name.h"
#include "tests/core/variant_test_support.h"
#include "tests/test_utils.h"

namespace {

// Answers "less" (by integer value), "always" (true for every pair) and "grow" (appends
// to an array while it compares).
class Comparer : public Object {
public:
	// Not owned; has to be set before "grow" is used as the comparator.
	Array *grow_target = nullptr;
	int calls = 0;

	// sort_custom and bsearch_custom reach a comparator by its name, so overriding call() answers
	// for these methods without binding them. Other names and other argument counts go to the base
	// class, which is how "missing" comes to fail.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
			Variant::CallError &r_error) override {
		calls++;
		if (p_argcount != 2) {
			return Object::call(p_method, p_args, p_argcount, r_error);
		}
		if (p_method == StringName("less")) {
			r_error.error = Variant::CallError::CALL_OK;
			return p_args[0]->operator int64_t() < p_args[1]->operator int64_t();
		}
		if (p_method == StringName("always")) {
			r_error.error = Variant::CallError::CALL_OK;
			return true;
		}
		if (p_method == StringName("grow")) {
			r_error.error = Variant::CallError::CALL_OK;
			// Eight appends per comparison soon outgrow the target's storage. p_args is read again
			// afterwards, so it must not point into storage that the growth has moved.
			for (int i = 0; i < 8; i++) {
				grow_target->push_back(i);
			}
			return p_args[0]->operator int64_t() < p_args[1]->operator int64_t();
		}
		return Object::call(p_method, p_args, p_argcount, r_error);
	}
};

// Gives the array that holds it another array, while that one is destroyed.
class AssignsOnDestruction : public CountedProbe {
public:
	Array *holder = nullptr;
	Array replacement;
	// When the last reference is dropped by the holder's own destructor, this assigns to a handle
	// that is already being destroyed.
	~AssignsOnDestruction() override { *holder = replacement; }
};

// Clears the array that holds it when it goes: its release then runs inside a change
// of that very array.
class ClearsOnDestruction : public CountedProbe {
public:
	Array *holder = nullptr;
	~ClearsOnDestruction() override { holder->clear(); }
};

// Copies the values out so that std::sort can check them without relying on the Array sort under
// test.
std::vector<int64_t> ints_of(const Array &p_array) {
	std::vector<int64_t> out;
	for (int i = 0; i < p_array.size(); i++) {
		out.push_back(p_array[i].operator int64_t());
	}
	return out;
}

} // namespace

TEST(Array, HandlesShareOneBlock) {
	Array a;
	Array b = a;
	b.push_back(1);
	EXPECT_EQ(a.size(), 1);
	Array c;
	c = a;
	c.push_back(2);
	EXPECT_EQ(text(a), "[1, 2]");
	// Pushes through b and c both show in a, and equal ids confirm that the handles share the same
	// element storage.
	EXPECT_EQ(a.id(), c.id());

	Array copy = a.duplicate();
	copy.push_back(3);
	EXPECT_EQ(a.size(), 2);
	EXPECT_NE(copy.id(), a.id());

	// Assigning a handle to one that already shares its block changes nothing.
	c = a;
	a = a;
	EXPECT_EQ(text(c), "[1, 2]");
	EXPECT_EQ(Array().id(), nullptr); // empty: no element storage
}

TEST(Array, LastHandleFreesElementsAndBlock) {
	const uint64_t base = Memory::get_live_blocks();
	{
		Array a;
		a.push_back(String("only here"));
		// One string element has to account for at least two live blocks; this shows that the
		// equality after the scope really measures a release.
		EXPECT_GT(Memory::get_live_blocks(), base + 1);
	}
	EXPECT_EQ(Memory::get_live_blocks(), base);
}

TEST(Array, GrowingShrinkingAndEditing) {
	Array a = make_array({ 1, 2 });
	a.push_front(0);
	EXPECT_EQ(text(a), "[0, 1, 2]");
	a.resize(5);
	EXPECT_EQ(text(a), "[0, 1, 2, Null, Null]");
	a.resize(3);
	a.set(1, "one");
	EXPECT_EQ(text(a), "[0, one, 2]");
	a.erase(2);
	a.erase(42); // not there: nothing
	EXPECT_EQ(text(a), "[0, one]");
	a.invert();
	EXPECT_EQ(text(a), "[one, 0]");
	a.clear();
	EXPECT_TRUE(a.empty());
	EXPECT_EQ(a.size(), 0);

	// Appending an array to itself doubles it.
	Array twice = make_array({ 1, 2 });
	// Source and destination are the same block, so the number of elements to copy has to be
	// settled at 2 before growing; a loop that kept reading the size would not end.
	twice.append_array(twice);
	EXPECT_EQ(text(twice), "[1, 2, 1, 2]");
	Array other = make_array({ 3 });
	// append() adds the other array as one nested element, [3], while append_array() adds its
	// elements, 3.
	twice.append(other);
	twice.append_array(other);
	EXPECT_EQ(text(twice), "[1, 2, 1, 2, [3], 3]");
}

// A count whose elements pass the largest block is refused before anything is
// allocated, and the array, shared or not, keeps what it had.
TEST(Array, ResizePastTheLargestBlockIsRefused) {
	// One element more than fits in 2^31 bytes. If a Variant took 24 bytes, 2147483648 / 24 gives
	// 89478485, and one more would need 2147483664 bytes.
	const int past = int((uint64_t(1) << 31) / sizeof(Variant)) + 1;
	Array a = make_array({ 1, 2 });
	const Array sharer = a;
	Array empty;
	const uint64_t blocks = Memory::get_live_blocks();
	ReportCapture capture;
	EXPECT_EQ(a.resize(past), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(empty.resize(past), ERR_OUT_OF_MEMORY);
	ASSERT_EQ(capture.count(), 2u);
	for (const ReportCapture::Report &report : capture.reports) {
		EXPECT_EQ(report.function, "resize");
		EXPECT_EQ(report.file, "./core/cowdata");
		// File and line are compared literally, so a change to the place the report states has to
		// be mirrored here.
		EXPECT_EQ(report.line, 279);
		EXPECT_EQ(report.condition,
				"Condition \"!_get_alloc_size_checked(p_size, &alloc_size)\" is true. Returned: ERR_OUT_OF_MEMORY");
	}
	EXPECT_EQ(text(a), "[1, 2]");
	EXPECT_EQ(text(sharer), "[1, 2]");
	EXPECT_TRUE(empty.empty());
	// Only the private copy the first resize made of the shared block may remain.
	EXPECT_LE(Memory::get_live_blocks(), blocks + 1);
}

TEST(Array, InsertAndRemoveCheckPositions) {
	Array a = make_array({ 1, 2 });
	EXPECT_EQ(a.insert(2, 3), OK); // at the end: appends
	EXPECT_EQ(a.insert(0, 0), OK);
	EXPECT_EQ(text(a), "[0, 1, 2, 3]");
	ReportCapture capture;
	// With four elements, insert() takes positions 0 to 4, the last of which appends; 5 is the
	// first one refused.
	EXPECT_EQ(a.insert(5, 9), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(a.insert(-1, 9), ERR_INVALID_PARAMETER);
	// remove() needs an existing element, so 4 is refused here although insert() would take it.
	// The two refused inserts and two refused removals make the four reports.
	a.remove(4);
	a.remove(-1);
	EXPECT_EQ(capture.count(), 4u);
	EXPECT_EQ(text(a), "[0, 1, 2, 3]");
	a.remove(0);
	EXPECT_EQ(text(a), "[1, 2, 3]");
}

TEST(Array, EndsOfTheArray) {
	Array a = make_array({ 1, 2, 3 });
	EXPECT_EQ(a.front(), Variant(1));
	EXPECT_EQ(a.back(), Variant(3));
	EXPECT_EQ(a.pop_back(), Variant(3));
	EXPECT_EQ(a.pop_front(), Variant(1));
	EXPECT_EQ(text(a), "[2]");

	Array empty;
	ReportCapture capture;
	EXPECT_EQ(empty.pop_back().get_type(), Variant::NIL);
	EXPECT_EQ(empty.pop_front().get_type(), Variant::NIL);
	EXPECT_EQ(capture.count(), 0u);
	// On an empty array the pops return Null silently, while front() and back() return Null and
	// report.
	EXPECT_EQ(empty.front().get_type(), Variant::NIL);
	EXPECT_EQ(empty.back().get_type(), Variant::NIL);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Condition \"_p->array.size() == 0\" is true. Returned: Variant()");
	EXPECT_EQ(capture.last().function, "back");
	EXPECT_EQ(capture.reports[0].function, "front");
}

TEST(ArrayDeathTest, IndexOutsideTheArrayIsFatal) {
	const Array a = make_array({ 1 });
	EXPECT_DEATH(a.get(1), "FATAL: Index");
	// This array is not const, so the subscript yields an element that can be assigned; a negative
	// index has to be caught there too.
	Array b = make_array({ 1 });
	EXPECT_DEATH(b[-1] = 2, "FATAL: Index");
}

TEST(Array, SearchComparesTypesFirst) {
	// The int 1 sits at 0 and 2, the string at 3 and the float at 4, so each search shows whether
	// the type was compared as well as the value.
	const Array a = make_array({ 1, 2, 1, "1", 1.0 });
	struct Case {
		Variant value;
		int from;
		int find;
		int rfind;
	};
	const Case cases[] = {
		{ 1, 0, 0, 0 },
		{ 1, 1, 2, 0 },
		{ 1, -1, -1, 2 }, // find from a negative start finds nothing; rfind counts from the end
		{ 1.0, 0, 4, -1 },
		{ 1.0, -1, -1, 4 },
		{ "1", 0, 3, -1 },
		{ "1", 4, -1, 3 },
		{ 3, 0, -1, -1 },
		{ 1, 100, -1, 2 }, // rfind from past the end starts at the last element
		{ 2, -4, -1, 1 },
		{ 2, -10, -1, 1 },
	};
	for (const Case &c : cases) {
		// Both searches get the same start: find() goes up from it and rfind() goes down. A
		// negative start counts from the end for rfind(), so { 2, -4 } begins at 5 - 4 = 1, where
		// the 2 is. With -10 the 2 is still found, so a start too far below zero is not clamped to
		// 0.
		EXPECT_EQ(a.find(c.value, c.from), c.find) << text(c.value) << " from " << c.from;
		EXPECT_EQ(a.rfind(c.value, c.from), c.rfind) << text(c.value) << " from " << c.from;
	}
	EXPECT_EQ(make_array({ 2 }).find(2, -1), -1);
	EXPECT_EQ(make_array({ 2 }).rfind(2, -1), 0);
	EXPECT_EQ(make_array({ 2, 5 }).rfind(2, 7), 0);
	EXPECT_EQ(make_array({ 1 }).find(1.0), -1);
	EXPECT_FALSE(make_array({ 1.0 }).has(1));
	EXPECT_TRUE(make_array({ 1.0 }).has(1.0));
	EXPECT_EQ(Array().find(1), -1);
	EXPECT_EQ(Array().rfind(1), -1);
	EXPECT_EQ(a.find_last(1), 2);
	// Counting compares types as well: the string "1" and the float 1.0 are left out, which leaves
	// two.
	EXPECT_EQ(a.count(1), 2);
	EXPECT_EQ(a.count(7), 0);
}

TEST(Array, SliceEndIsInclusive) {
	const Array a = make_array({ 1, 2, 3 });
	struct Case {
		int begin;
		int end;
		int step;
		const char *expected;
	};
	// Negative positions count from the end: { -1, -3, -1 } becomes 2 down to 0 and gives [3, 2,
	// 1]. Positions outside the array are cut to what exists, as { 1, 100, 1 } shows, and a range
	// that runs against its step is empty. In the last two cases, one step from the start already
	// leaves the range, and adding it again and again would overflow an int.
	const Case cases[] = {
		{ 0, 1, 1, "[1, 2]" },
		{ -1, -3, -1, "[3, 2, 1]" },
		{ 5, 9, 1, "[]" },
		{ 1, 100, 1, "[2, 3]" },
		{ 0, 2, 2, "[1, 3]" },
		{ 2, 0, 1, "[]" },
		{ 0, 2, -1, "[]" },
		{ -5, 9, 1, "[1, 2, 3]" },
		{ 0, -4, 1, "[]" },
		{ 2, -100, -1, "[3, 2, 1]" },
		{ -100, 0, -1, "[]" },
		{ 0, 2, 2147483647, "[1]" },
		{ 2, 0, -2147483647 - 1, "[3]" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(text(a.slice(c.begin, c.end, c.step)), c.expected) << c.begin << ", " << c.end << ", " << c.step;
	}
	EXPECT_EQ(text(Array().slice(0, 1)), "[]");

	ReportCapture capture;
	// A step of zero would not advance, so it is refused with a report and an empty result.
	EXPECT_EQ(text(a.slice(0, 2, 0)), "[]");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_step == 0\" is true. Returned: new_arr");

	// Deep slices copy the nested containers.
	const Array nested = make_array({ make_array({ 1 }) });
	Array shallow = nested.slice(0, 0);
	Array deep = nested.slice(0, 0, 1, true);
	// The temporary handle shares the nested block, so the push shows through nested and its
	// shallow slice but not through the deep one.
	Array(nested[0]).push_back(2);
	EXPECT_EQ(text(shallow), "[[1, 2]]");
	EXPECT_EQ(text(deep), "[[1]]");
}

TEST(Array, DuplicateShallowAndDeep) {
	const Array inner = make_array({ 1 });
	const Array outer = make_array({ inner, Dictionary() });
	Array shallow = outer.duplicate(false);
	Array deep = outer.duplicate(true);
	EXPECT_EQ(Array(shallow[0]).id(), inner.id());
	EXPECT_NE(Array(deep[0]).id(), inner.id());
	EXPECT_EQ(text(deep), "[[1], {}]");
	EXPECT_EQ(outer.hash(), Variant(outer).hash());
	// The hash follows the contents, not the storage: the deep copy has blocks of its own and
	// still hashes the same.
	EXPECT_EQ(outer.hash(), deep.hash());
}

TEST(Array, ShuffleKeepsEveryElement) {
	Array a;
	for (int i = 0; i < 50; i++) {
		a.push_back(i);
	}
	Array shared = a;
	a.shuffle();
	std::vector<int64_t> values = ints_of(shared); // the same block
	std::sort(values.begin(), values.end());
	// After sorting, value i has to stand at index i, which shows that each of 0 to 49 is there
	// exactly once.
	for (int i = 0; i < 50; i++) {
		EXPECT_EQ(values[i], i);
	}
	Array one = make_array({ 7 });
	one.shuffle();
	EXPECT_EQ(text(one), "[7]");
}

TEST(Array, SortCustomWithAnObjectsMethod) {
	Comparer comparer;
	Array a = make_array({ 3, 1, 2 });
	Array &same = a.sort_custom(&comparer, "less");
	EXPECT_EQ(&same, &a);
	EXPECT_EQ(text(a), "[1, 2, 3]");

	// A method that fails counts as "not before": the array stays as it is.
	Array b = make_array({ 3, 1, 2 });
	b.sort_custom(&comparer, "missing");
	EXPECT_EQ(text(b), "[3, 1, 2]");

	ReportCapture capture;
	b.sort_custom(nullptr, "less");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Parameter \"p_obj\" is null.");
	EXPECT_EQ(text(b), "[3, 1, 2]");
}

TEST(Array, SortCustomWithABrokenComparator) {
	Comparer comparer;
	ReportCapture capture;
	// The order of the sizes matters: the capture spans both rounds, so the silent 16 has to run
	// before the 40 that reports. Answering true for (a, b) and for (b, a) leaves no defined
	// order, so only the set of values is checked.
	for (int n : { 16, 40 }) {
		Array a;
		for (int i = 0; i < n; i++) {
			a.push_back(i);
		}
		a.sort_custom(&comparer, "always");
		std::vector<int64_t> values = ints_of(a);
		std::sort(values.begin(), values.end());
		ASSERT_EQ(int(values.size()), n);
		for (int i = 0; i < n; i++) {
			EXPECT_EQ(values[i], i);
		}
		if (n <= 16) {
			EXPECT_EQ(capture.count(), 0u);
		} else {
			EXPECT_TRUE(capture.has_condition("bad comparison function; sorting will be broken"));
		}
	}
}

// A comparator that changes the array it sorts cannot move the elements under the sort.
TEST(Array, SortCustomWhileTheComparatorGrowsTheArray) {
	Comparer comparer;
	Array a;
	for (int i = 40; i > 0; i--) {
		a.push_back(i);
	}
	comparer.grow_target = &a;
	a.sort_custom(&comparer, "grow");
	// Still 40, although every comparison appended eight elements: what the comparator adds does
	// not outlast the sort.
	ASSERT_EQ(a.size(), 40);
	EXPECT_EQ(a[0], Variant(1));
	EXPECT_EQ(a[39], Variant(40));
	comparer.grow_target = nullptr;

	// The array now holds 1 to 40 at indices 0 to 39, so 5 is at 4.
	const int found = a.bsearch_custom(5, &comparer, "less");
	EXPECT_EQ(found, 4);
}

TEST(Array, BsearchCustom) {
	Comparer comparer;
	Array a = make_array({ 1, 2, 2, 3 });
	// By default the result is the first position where the value could go, before the equal
	// elements at 1 and 2; with false it is the position after them, 3. A value above all others
	// gives the size, 4.
	EXPECT_EQ(a.bsearch_custom(2, &comparer, "less"), 1);
	EXPECT_EQ(a.bsearch_custom(2, &comparer, "less", false), 3);
	EXPECT_EQ(a.bsearch_custom(0, &comparer, "less"), 0);
	EXPECT_EQ(a.bsearch_custom(9, &comparer, "less"), 4);
	EXPECT_EQ(Array().bsearch_custom(9, &comparer, "less"), 0);
	ReportCapture capture;
	// 0 is also a valid position, so only the report tells this failure apart from a result.
	EXPECT_EQ(a.bsearch_custom(2, nullptr, "less"), 0);
	EXPECT_EQ(capture.last().condition, "Parameter \"p_obj\" is null.");
}

TEST(Array, SortByTheOperatorTableOrder) {
	Array a = make_array({ 3, 1, 2 });
	Array &same = a.sort();
	EXPECT_EQ(&same, &a);
	EXPECT_EQ(text(a), "[1, 2, 3]");

	// Ints and floats compare as numbers.
	Array mixed_numbers = make_array({ 2.5, 1, 3, 0.5 });
	mixed_numbers.sort();
	EXPECT_EQ(text(mixed_numbers), "[0.5, 1, 2.5, 3]");

	// Pairs the table cannot compare: no report, every element kept.
	ReportCapture capture;
	Array mixed = make_array({ 1, "s", 0 });
	mixed.sort();
	EXPECT_EQ(capture.count(), 0u);
	ASSERT_EQ(mixed.size(), 3);
	// Without an answer for 1 against "s" the final order is not fixed, so each value is counted
	// instead of looked up by index.
	EXPECT_EQ(mixed.count(1) + mixed.count("s") + mixed.count(0), 3);

	Array many;
	for (int i = 0; i < 100; i++) {
		// 37 and 100 share no factor, so this gives each of 0 to 99 once in mixed order: 0, 37,
		// 74, 11 and so on. Sorted, element i has to equal i.
		many.push_back((i * 37) % 100);
	}
	many.sort();
	for (int i = 0; i < 100; i++) {
		EXPECT_EQ(many[i], Variant(i));
	}
	Array().sort();
}

TEST(Array, BsearchByTheOperatorTableOrder) {
	Array a = make_array({ 1, 2, 2, 3 });
	EXPECT_EQ(a.bsearch(2), 1);
	EXPECT_EQ(a.bsearch(2, false), 3);
	EXPECT_EQ(a.bsearch(0), 0);
	EXPECT_EQ(a.bsearch(9), 4);
	// 1.5 is absent; it would go after the 1 and before the first 2. Int and float compare by
	// value here, unlike in find().
	EXPECT_EQ(a.bsearch(1.5), 1);
	EXPECT_EQ(Array().bsearch(1), 0);
}

TEST(Array, MinAndMax) {
	EXPECT_EQ(make_array({ 3, 1.5, 2 }).min(), Variant(1.5));
	EXPECT_EQ(make_array({ 3, 1.5, 2 }).max(), Variant(3));
	EXPECT_EQ(make_array({ "b", "c", "a" }).max(), Variant("c"));
	EXPECT_EQ(Array().max().get_type(), Variant::NIL);
	EXPECT_EQ(Array().min().get_type(), Variant::NIL);
	// One pair that cannot be compared makes the whole result Null, not the best of the rest.
	EXPECT_EQ(make_array({ 1, "a" }).max().get_type(), Variant::NIL);
	EXPECT_EQ(make_array({ 1, "a" }).min().get_type(), Variant::NIL);
	EXPECT_EQ(make_array({ 7 }).min(), Variant(7));
}

TEST(Array, AHandleBeingDestroyedTakesNoOtherBlock) {
	const uint64_t base = Memory::get_live_blocks();
	{
		// Raw aligned storage lets the test run the destructor by hand, once, and keeps the
		// handle's bytes in place while the probe writes to them.
		alignas(Array) unsigned char room[sizeof(Array)];
		Array *a = new (room) Array;
		int destroyed = 0;
		Ref<AssignsOnDestruction> probe(new_object<AssignsOnDestruction>());
		probe->destroyed = &destroyed;
		probe->holder = a;
		probe->replacement.push_back(1);
		a->push_back(probe);
		// Leaves the array with the last reference, so that destroying the array is what destroys
		// the probe.
		probe.unref();
		a->~Array();
		EXPECT_EQ(destroyed, 1);
	}
	// What the dying handle took would never have been let go.
	EXPECT_EQ(Memory::get_live_blocks(), base);
}

// Each change that drops an element whose destructor clears the array: every element is
// destroyed exactly once and every block is given back.
TEST(Array, ElementThatClearsItsArrayIsReleasedOnce) {
	struct Case {
		const char *name;
		void (*change)(Array &);
	};
	const Case cases[] = {
		{ "remove first", [](Array &a) { a.remove(0); } },
		{ "remove middle", [](Array &a) { a.remove(1); } },
		{ "erase", [](Array &a) { a.erase(a.get(0)); } },
		{ "pop_front", [](Array &a) { a.pop_front(); } },
		{ "pop_back", [](Array &a) { a.pop_back(); } },
		{ "set", [](Array &a) { a.set(0, 5); } },
		{ "resize", [](Array &a) { a.resize(1); } },
		{ "clear", [](Array &a) { a.clear(); } },
		{ "store", [](Array &a) { a = Array(); } },
	};
	for (const Case &c : cases) {
		// Taken anew for each case, so a leak in one does not spill into the next.
		const uint64_t base = Memory::get_live_blocks();
		int destroyed = 0;
		{
			Array a;
			for (int i = 0; i < 3; i++) {
				Ref<ClearsOnDestruction> probe(new_object<ClearsOnDestruction>());
				probe->destroyed = &destroyed;
				probe->holder = &a;
				a.push_back(probe);
			}
			// The array holds the only references by now, so the first probe to go empties it and
			// takes the others along. For set(0, 5), probe 0 is released, its destructor clears
			// the array, probes 1 and 2 follow and the 5 does not stay: size 0, three destroyed.
			c.change(a);
			EXPECT_EQ(a.size(), 0) << c.name;
			EXPECT_EQ(destroyed, 3) << c.name;
		}
		// Checked again once the array itself is gone, since a second release of an element would
		// push the count past 3.
		EXPECT_EQ(destroyed, 3) << c.name;
		EXPECT_EQ(Memory::get_live_blocks(), base) << c.name;
	}
}
