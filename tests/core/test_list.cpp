/*
 * Exercises the linked list through its public calls and, after most changes, compares a checked
 * walk of the links with the expected values. Memory's live block count shows when the header and
 * elements are allocated and freed, and a ReportCapture records the errors that refused calls
 * raise. Misuse falls into two groups: erase and the move calls report it and leave the lists
 * alone, while bad indices and insert_after with a foreign element end the process, which the
 * death tests match by message. Tracked keeps its counts in statics shared by the tests, so they
 * compare against a value read beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/list.h"
#include "tests/test_utils.h"

namespace {

// The values of a list, walked forwards, after checking that the backward links, the
// ends and the count agree with the forward walk.
template <class T>
std::vector<T> list_values(const List<T> &p_list) {
	std::vector<T> values;
	const typename List<T>::Element *prev = nullptr;
	for (const typename List<T>::Element *e = p_list.front(); e; e = e->next()) {
		EXPECT_EQ(e->prev(), prev);
		values.push_back(e->get());
		prev = e;
	}
	// After the walk prev is the last element visited, or null if there was none, so this one
	// comparison covers both filled and empty lists.
	EXPECT_EQ(p_list.back(), prev);
	EXPECT_EQ(p_list.size(), int(values.size()));
	EXPECT_EQ(p_list.empty(), values.empty());
	return values;
}

// A value that counts its live instances and the copies made of it, to see that the list
// destroys each value once and that sorting never copies values.
struct Tracked {
	static int live;
	static int copies;
	int v = 0;

	Tracked(int p_v = 0) :
			v(p_v) { live++; }
	Tracked(const Tracked &p_other) :
			v(p_other.v) {
		live++;
		copies++;
	}
	// Assignment creates no instance, so it raises the copy count and leaves the live count alone.
	Tracked &operator=(const Tracked &p_other) {
		v = p_other.v;
		copies++;
		return *this;
	}
	~Tracked() { live--; }
	bool operator<(const Tracked &p_other) const { return v < p_other.v; }
	bool operator==(const Tracked &p_other) const { return v == p_other.v; }
};
int Tracked::live = 0;
int Tracked::copies = 0;

// The order handed to sort_custom as a type; it puts larger values first.
struct Greater {
	bool operator()(int p_a, int p_b) const { return p_a > p_b; }
};

} // namespace

TEST(ListTest, EmptyListAllocatesNothingAndIgnoresClearAndErase) {
	ReportCapture capture;
	// Baseline for the block count. Comparing with it instead of zero keeps blocks that were
	// already live out of the result.
	uint64_t blocks = Memory::get_live_blocks();
	{
		List<int> list;
		EXPECT_EQ(list.size(), 0);
		EXPECT_TRUE(list.empty());
		EXPECT_EQ(list.front(), nullptr);
		EXPECT_EQ(list.back(), nullptr);
		list.clear();
		// The cast gives the argument the type of an element pointer, as erase also takes a value.
		// With no elements the null is refused silently, while the same call on a filled list
		// raises a report.
		EXPECT_FALSE(list.erase(static_cast<const List<int>::Element *>(nullptr)));
		list.pop_front();
		list.pop_back();
		EXPECT_EQ(Memory::get_live_blocks(), blocks);
	}
	EXPECT_EQ(capture.count(), 0u);
}

TEST(ListTest, HeaderComesWithFirstElementAndGoesWithLast) {
	uint64_t blocks = Memory::get_live_blocks();
	List<int> list;
	List<int>::Element *one = list.push_back(1);
	EXPECT_EQ(Memory::get_live_blocks(), blocks + 2); // header and element
	List<int>::Element *two = list.push_back(2);
	List<int>::Element *three = list.push_back(3);
	EXPECT_EQ(list_values(list), (std::vector<int>{ 1, 2, 3 }));

	// Removing the middle element must join its neighbours directly. The pointers one and three
	// stay usable, since erasing another element doesn't move them.
	EXPECT_TRUE(list.erase(two));
	EXPECT_EQ(one->next(), three);
	EXPECT_EQ(three->prev(), one);
	EXPECT_EQ(list_values(list), (std::vector<int>{ 1, 3 }));

	EXPECT_TRUE(list.erase(one));
	EXPECT_TRUE(list.erase(three));
	EXPECT_TRUE(list.empty());
	// The last erase gives back the header as well as the element, so the count returns to its
	// baseline and not to one above it.
	EXPECT_EQ(Memory::get_live_blocks(), blocks);

	list.push_back(4); // a new header
	EXPECT_EQ(Memory::get_live_blocks(), blocks + 2);
	EXPECT_EQ(list_values(list), (std::vector<int>{ 4 }));
}

TEST(ListTest, EraseRefusesNullAndForeignElements) {
	List<int> a;
	List<int> b;
	a.push_back(1);
	a.push_back(2);
	List<int>::Element *foreign = b.push_back(9);

	// The capture starts after the lists are filled, so its counts cover just the refused calls
	// below.
	ReportCapture capture;
	EXPECT_FALSE(a.erase(static_cast<const List<int>::Element *>(nullptr)));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_I\" is true. Returned: false");
	EXPECT_EQ(capture.last().function, "erase");
	EXPECT_EQ(capture.last().file, "core/list");
	// The reported line is compared too, so a report with the same text raised from elsewhere
	// would fail here.
	EXPECT_EQ(capture.last().line, 149);
	EXPECT_EQ(capture.last().message, "");

	// The element belongs to b. Unlinking it through a would mix up the two lists, so the call is
	// refused and both keep their contents.
	EXPECT_FALSE(a.erase(foreign));
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_I->data != this\" is true. Returned: false");
	EXPECT_EQ(capture.last().line, 150);
	EXPECT_EQ(list_values(a), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(list_values(b), (std::vector<int>{ 9 }));

	// Erasing by value reports a missing value the same way as a null element.
	EXPECT_FALSE(a.erase(7));
	EXPECT_EQ(capture.last().condition, "Condition \"!p_I\" is true. Returned: false");
	EXPECT_TRUE(a.erase(2));
	EXPECT_EQ(list_values(a), (std::vector<int>{ 1 }));
}

TEST(ListTest, PushFrontInsertAfterAndPops) {
	List<int> list;
	list.insert_after(nullptr, 2); // appends, also to an empty list
	list.push_front(1);
	List<int>::Element *last = list.insert_after(list.back(), 4);
	EXPECT_EQ(list.back(), last);
	// The list is 1, 2, 4 at this point. The element after the front holds 2, so 3 lands between 2
	// and 4.
	list.insert_after(list.front()->next(), 3);
	EXPECT_EQ(list_values(list), (std::vector<int>{ 1, 2, 3, 4 }));
	EXPECT_EQ(list.find(3)->get(), 3);
	EXPECT_EQ(list.find(5), nullptr);

	list.pop_front();
	list.pop_back();
	EXPECT_EQ(list_values(list), (std::vector<int>{ 2, 3 }));
	// get() returns a reference into the element, so the assignment changes the stored value, as
	// list[0] then shows.
	list.front()->get() = 20;
	EXPECT_EQ(list[0], 20);
	EXPECT_EQ(list[1], 3);
}

TEST(ListDeathTest, IndexOutsideTheListIsFatal) {
	List<int> list;
	list.push_back(1);
	list.push_back(2);
	list.push_back(3);
	// Indexing through the const reference selects the read-only operator, which needs its own
	// bounds check.
	const List<int> &read_only = list;
	EXPECT_EQ(list[0], 1);
	EXPECT_EQ(read_only[2], 3);
	// EXPECT_DEATH runs the statement in a child process, so the list here survives for the next
	// check. The message is a regular expression, hence the escaped brackets and full stop.
	EXPECT_DEATH(list[3], "FATAL: Index p_index = 3 is out of bounds \\(size\\(\\) = 3\\)\\.");
	EXPECT_DEATH(list[-1], "FATAL: Index p_index = -1 is out of bounds \\(size\\(\\) = 3\\)\\.");
	EXPECT_DEATH(read_only[3], "FATAL: Index p_index = 3 is out of bounds \\(size\\(\\) = 3\\)\\.");
	List<int> empty;
	EXPECT_DEATH(empty[0], "FATAL: Index p_index = 0 is out of bounds \\(size\\(\\) = 0\\)\\.");
}

TEST(ListDeathTest, InsertAfterForeignElementIsFatal) {
	List<int> a;
	List<int> b;
	a.push_back(1);
	List<int>::Element *foreign = b.push_back(2);
	// One condition covers both calls below: a holds a header that differs from the element's,
	// while the empty list has no _data at all, so there the first half of the inner test is the
	// one that holds.
	const char *text = "FATAL: Condition \"p_element && \\(!_data \\|\\| p_element->data != _data\\)\" is true\\.";
	EXPECT_DEATH(a.insert_after(foreign, 3), text);
	List<int> empty;
	EXPECT_DEATH(empty.insert_after(foreign, 3), text);
}

TEST(ListTest, MoveToFrontAndBack) {
	List<int> list;
	List<int>::Element *one = list.push_back(1);
	List<int>::Element *two = list.push_back(2);
	List<int>::Element *three = list.push_back(3);

	// Both elements already stand where they are sent, so these moves must leave the order and
	// links as they are.
	list.move_to_front(one);
	list.move_to_back(three);
	EXPECT_EQ(list_values(list), (std::vector<int>{ 1, 2, 3 }));

	// Starting from 1, 2, 3, the moves give 1, 3, 2 and then 3, 1, 2. The last pair passes through
	// 1, 2, 3 on its way to 2, 1, 3.
	list.move_to_back(two);
	EXPECT_EQ(list_values(list), (std::vector<int>{ 1, 3, 2 }));
	list.move_to_front(three);
	EXPECT_EQ(list_values(list), (std::vector<int>{ 3, 1, 2 }));
	list.move_to_back(three);
	list.move_to_front(two);
	EXPECT_EQ(list_values(list), (std::vector<int>{ 2, 1, 3 }));

	List<int> other;
	List<int>::Element *foreign = other.push_back(9);
	ReportCapture capture;
	list.move_to_back(foreign);
	EXPECT_EQ(capture.last().condition, "Condition \"p_I->data != _data\" is true.");
	EXPECT_EQ(capture.last().function, "move_to_back");
	EXPECT_EQ(capture.last().line, 480);
	list.move_to_front(foreign);
	EXPECT_EQ(capture.last().function, "move_to_front");
	EXPECT_EQ(capture.last().line, 517);
	// A list without a header must refuse the element too, which makes this the third report.
	List<int> empty;
	empty.move_to_front(foreign);
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(list_values(list), (std::vector<int>{ 2, 1, 3 }));
	EXPECT_EQ(list_values(other), (std::vector<int>{ 9 }));
}

TEST(ListTest, SortRelinksElementsInPlace) {
	struct Case {
		const char *name;
		std::vector<int> input;
	};
	std::vector<Case> cases = {
		{ "one", { 5 } },
		{ "three", { 3, 1, 2 } },
		{ "sixteen reversed", { 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 } },
		{ "seventeen", { 9, 3, 17, 1, 12, 5, 14, 2, 8, 16, 4, 11, 7, 15, 6, 13, 10 } },
		{ "all equal", std::vector<int>(40, 7) },
	};
	std::vector<int> ascending, descending, mixed;
	for (int i = 0; i < 300; i++) {
		ascending.push_back(i);
		descending.push_back(300 - i);
		// 7919 leaves 41 modulo 101, so the values run 0, 41, 82, 22 and so on, repeating after
		// 101 steps. With 300 entries each value occurs two or three times.
		mixed.push_back((i * 7919) % 101);
	}
	cases.push_back({ "ascending", ascending });
	cases.push_back({ "descending", descending });
	cases.push_back({ "mixed with repeats", mixed });

	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		List<int> list;
		// Holds the elements in insertion order, so that entry i can be matched with input i after
		// the sort has changed the links.
		std::vector<const List<int>::Element *> elements;
		for (int v : c.input) {
			elements.push_back(list.push_back(v));
		}
		list.sort();
		std::vector<int> expected = c.input;
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(list_values(list), expected);
		// Every element is still the record it was, holding its own value.
		for (size_t i = 0; i < elements.size(); i++) {
			EXPECT_EQ(elements[i]->get(), c.input[i]);
		}

		// This sort starts from a list already in ascending order. Equal ints can't be told apart,
		// so reversing the expected values is enough whatever order the sort gives to ties.
		list.sort_custom<Greater>();
		std::reverse(expected.begin(), expected.end());
		EXPECT_EQ(list_values(list), expected);
	}
}

TEST(ListTest, SortNeverCopiesValuesAndFreesItsScratch) {
	List<Tracked> list;
	for (int v : { 4, 2, 9, 1, 7 }) {
		list.push_back(Tracked(v));
	}
	// Both baselines are read after filling, as push_back itself copies values into new elements.
	// From here a copied value or a scratch block left behind would change a count.
	uint64_t blocks = Memory::get_live_blocks();
	int copies = Tracked::copies;
	list.sort();
	EXPECT_EQ(Tracked::copies, copies);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
	std::vector<int> values;
	for (const List<Tracked>::Element *e = list.front(); e; e = e->next()) {
		values.push_back(e->get().v);
	}
	EXPECT_EQ(values, (std::vector<int>{ 1, 2, 4, 7, 9 }));
}

TEST(ListTest, CopiesAreIndependentAndSelfAssignmentKeepsTheList) {
	List<int> source;
	source.push_back(1);
	source.push_back(2);
	// The target begins with more elements than the source, so a leftover from the old contents
	// would show up in the walk.
	List<int> target;
	target.push_back(7);
	target.push_back(8);
	target.push_back(9);

	target = source;
	EXPECT_EQ(list_values(target), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(list_values(source), (std::vector<int>{ 1, 2 }));
	// Equal values but different elements: sharing them would let a change to one list reach the
	// other.
	EXPECT_NE(target.front(), source.front());

	List<int> copy(source);
	copy.erase(copy.front());
	EXPECT_EQ(list_values(copy), (std::vector<int>{ 2 }));
	EXPECT_EQ(list_values(source), (std::vector<int>{ 1, 2 }));

	List<int> &alias = source;
	// The alias names the same object, so clearing the target before reading the source would lose
	// both values.
	source = alias;
	EXPECT_EQ(list_values(source), (std::vector<int>{ 1, 2 }));

	List<int> empty;
	target = empty;
	EXPECT_TRUE(target.empty());
}

TEST(ListTest, EveryValueIsDestroyedOnce) {
	int live = Tracked::live;
	{
		List<Tracked> list;
		for (int i = 0; i < 10; i++) {
			list.push_back(Tracked(i));
		}
		// The temporaries given to push_back die at the end of their statements, leaving the ten
		// stored values.
		EXPECT_EQ(Tracked::live, live + 10);
		list.erase(list.front()->next());
		EXPECT_EQ(Tracked::live, live + 9);
		List<Tracked> other;
		other.push_back(Tracked(99));
		other = list;
		// The assignment destroys the 99 and copies nine values, so the two lists hold nine each.
		EXPECT_EQ(Tracked::live, live + 18);
		list.clear();
		EXPECT_EQ(Tracked::live, live + 9);
	}
	EXPECT_EQ(Tracked::live, live);
}
