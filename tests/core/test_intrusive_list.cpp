#include <gtest/gtest.h>

#include <string>

#include "core/intrusive_list.h"
#include "core/os/memory.h"
#include "tests/test_utils.h"

namespace {

struct Owner {
	std::string name;
	IntrusiveList<Owner> link;

	explicit Owner(const char *p_name) :
			name(p_name), link(this) {}
};

// Names from first to last, after checking the backward links.
std::string walk(const IntrusiveList<Owner>::List &p_list) {
	std::string names;
	const IntrusiveList<Owner> *prev = nullptr;
	for (const IntrusiveList<Owner> *e = p_list.first(); e; e = e->next()) {
		EXPECT_EQ(e->prev(), prev);
		names += e->self()->name;
		prev = e;
	}
	return names;
}

} // namespace

TEST(IntrusiveListTest, AddsAtTheHeadAndRemovesFromAnywhere) {
	IntrusiveList<Owner>::List list;
	Owner p("P"), q("Q"), r("R");
	EXPECT_FALSE(p.link.in_list());
	EXPECT_EQ(p.link.self(), &p);

	list.add(&p.link);
	list.add(&q.link);
	list.add(&r.link);
	EXPECT_EQ(walk(list), "RQP");
	EXPECT_TRUE(q.link.in_list());

	list.remove(&q.link);
	EXPECT_EQ(walk(list), "RP");
	EXPECT_EQ(r.link.next(), &p.link);
	EXPECT_FALSE(q.link.in_list());
	EXPECT_EQ(q.link.next(), nullptr);
	EXPECT_EQ(q.link.prev(), nullptr);

	list.remove(&r.link);
	list.remove(&p.link);
	EXPECT_TRUE(list.empty());
	EXPECT_EQ(list.first(), nullptr);
	EXPECT_FALSE(p.link.in_list());

	// Re-adding after leaving works, and the last element of a list of one is both ends.
	list.add(&q.link);
	EXPECT_EQ(walk(list), "Q");
	list.remove(&q.link);
}

// Removing an end must move that end: a later add_last links behind the new tail, and a
// walk starts at the new head.
TEST(IntrusiveListTest, RemovingAnEndMovesIt) {
	IntrusiveList<Owner>::List list;
	Owner p("P"), q("Q"), r("R"), s("S"), t("T");
	list.add_last(&p.link);
	list.add_last(&q.link);
	list.add_last(&r.link);
	EXPECT_EQ(walk(list), "PQR");

	list.remove(&r.link);
	list.add_last(&s.link);
	EXPECT_EQ(walk(list), "PQS");
	EXPECT_EQ(r.link.prev(), nullptr);

	list.remove(&p.link);
	EXPECT_EQ(walk(list), "QS");
	list.add(&t.link);
	EXPECT_EQ(walk(list), "TQS");

	list.remove(&s.link);
	list.remove(&q.link);
	list.remove(&t.link);
	EXPECT_TRUE(list.empty());
	list.add_last(&r.link);
	EXPECT_EQ(walk(list), "R");
	list.remove(&r.link);
}

TEST(IntrusiveListTest, MisuseIsReportedAndChangesNothing) {
	IntrusiveList<Owner>::List a;
	IntrusiveList<Owner>::List b;
	Owner p("P"), q("Q");
	a.add(&p.link);
	a.add(&q.link);

	ReportCapture capture;
	a.add(&p.link); // already in this list
	EXPECT_EQ(capture.last().condition, "Condition \"p_elem->_root\" is true.");
	EXPECT_EQ(capture.last().function, "add");
	EXPECT_EQ(capture.last().file, "core/self_list");
	b.add(&p.link); // in another list
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(walk(a), "QP");
	EXPECT_EQ(walk(b), "");

	b.remove(&q.link);
	EXPECT_EQ(capture.last().condition, "Condition \"p_elem->_root != this\" is true.");
	EXPECT_EQ(capture.last().function, "remove");
	Owner loose("L");
	a.remove(&loose.link);
	EXPECT_EQ(capture.count(), 4u);
	EXPECT_EQ(walk(a), "QP");

	// Leaving through the element itself is a no-op when it is in no list.
	loose.link.remove_from_list();
	q.link.remove_from_list();
	EXPECT_EQ(walk(a), "P");
	EXPECT_EQ(capture.count(), 4u);
	a.remove(&p.link);
}

TEST(IntrusiveListTest, DestroyedOwnerLeavesItsList) {
	IntrusiveList<Owner>::List list;
	Owner p("P"), r("R");
	list.add(&p.link);
	{
		Owner q("Q");
		list.add(&q.link);
		list.add(&r.link);
	}
	EXPECT_EQ(walk(list), "RP");
	list.remove(&r.link);
	list.remove(&p.link);
}

TEST(IntrusiveListTest, DestroyedListReportsAndReleasesItsElements) {
	Owner p("P"), q("Q");
	IntrusiveList<Owner>::List *list = new_object<IntrusiveList<Owner>::List>();
	list->add(&p.link);
	list->add(&q.link);
	{
		ReportCapture capture;
		free_object(list);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"_first != nullptr\" is true.");
		EXPECT_EQ(capture.last().function, "~List");
		EXPECT_EQ(capture.last().file, "core/self_list");
	}
	// No element may point at the freed list: the owners' destructors would write into it.
	EXPECT_FALSE(p.link.in_list());
	EXPECT_FALSE(q.link.in_list());
	EXPECT_EQ(p.link.next(), nullptr);
	EXPECT_EQ(q.link.prev(), nullptr);

	IntrusiveList<Owner>::List other;
	other.add(&p.link);
	EXPECT_EQ(walk(other), "P");
	other.remove(&p.link);

	ReportCapture quiet;
	{
		IntrusiveList<Owner>::List empty;
	}
	EXPECT_EQ(quiet.count(), 0u);
}
