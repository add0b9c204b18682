// BoxContainer: minimum sizes truncated, the free space shared by stretch ratio with the
// fractions carried, one short child leaving per sweep, alignment only without sharing,
// and the spacer and labelled-child helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "scene/gui/box_container.h"
#include "scene/gui/label.h"
#include "scene/gui/margin_container.h"
#include "tests/scene/gui/container_test_support.h"
#include "tests/test_utils.h"

namespace {

// A child that runs a hook when a pass resizes it, as a script's handler might.
class ResizeHook : public LayoutChild {
	ZARVO_CLASS(ResizeHook, LayoutChild);

public:
	std::function<void()> hook;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_RESIZED && hook) {
			std::function<void()> run = hook;
			hook = nullptr;
			run();
		}
	}
};

class BoxContainerTest : public ContainerFixture {
protected:
	static void SetUpTestSuite() {
		ContainerFixture::SetUpTestSuite();
		ResizeHook::register_class_entry();
	}

	template <class T>
	T *box(const Size2 &p_size, int p_separation) {
		T *b = container<T>("box", p_size);
		b->add_constant_override("separation", p_separation);
		return b;
	}
};

TEST_F(BoxContainerTest, AlignmentPlacesARowThatSharesNothing) {
	HBoxContainer *b = box<HBoxContainer>(Size2(100, 30), 4);
	EXPECT_EQ(b->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
	LayoutChild *c1 = child(b, "c1", Size2(10, 5));
	LayoutChild *c2 = child(b, "c2", Size2(20, 5));
	LayoutChild *c3 = child(b, "c3", Size2(30, 5));
	struct Case {
		int align;
		float x[3];
	};
	const Case cases[] = {
		{ BoxContainer::ALIGN_BEGIN, { 0, 14, 38 } },
		{ BoxContainer::ALIGN_CENTER, { 16, 30, 54 } },
		{ BoxContainer::ALIGN_END, { 32, 46, 70 } },
		// Values outside the three act as the beginning.
		{ 7, { 0, 14, 38 } },
	};
	for (const Case &k : cases) {
		b->set_alignment(k.align);
		EXPECT_EQ(b->get_alignment(), k.align);
		// set_alignment lays out at once, without a flush.
		EXPECT_EQ(rects({ c1, c2, c3 }),
				(Rects{ Rect2(k.x[0], 0, 10, 30), Rect2(k.x[1], 0, 20, 30), Rect2(k.x[2], 0, 30, 30) }))
				<< k.align;
	}
}

TEST_F(BoxContainerTest, ExpandingChildrenShareByRatio) {
	struct Case {
		const char *what;
		float width;
		std::vector<Size2> minimum_and_ratio; // (minimum width, stretch ratio)
		std::vector<float> x;
		std::vector<float> w;
	};
	const Case cases[] = {
		// 50.5 each: the carried halves give the second child the extra pixel.
		{ "halves", 101, { Size2(0, 1), Size2(0, 1) }, { 0, 50 }, { 50, 51 } },
		// The third child's share 33.3 is short of 60: it leaves and the rest get 20.
		{ "one leaves", 100, { Size2(0, 1), Size2(0, 1), Size2(60, 1) }, { 0, 20, 40 }, { 20, 20, 60 } },
		{ "ratios", 100, { Size2(0, 1), Size2(0, 3) }, { 0, 25 }, { 25, 75 } },
		// Only the first short child leaves in a sweep: the 40 then fits.
		{ "first short leaves", 100, { Size2(35, 1), Size2(40, 1), Size2(0, 1) }, { 0, 35, 75 }, { 35, 40, 25 } },
		// Ratio 0 shares nothing: the children keep their minimums and the alignment
		// (the end, set below) applies.
		{ "all ratios zero", 100, { Size2(10, 0), Size2(10, 0) }, { 80, 90 }, { 10, 10 } },
		// Minimums larger than the box: no free space, each keeps its minimum.
		{ "overfull", 30, { Size2(20, 1), Size2(20, 1) }, { 0, 20 }, { 20, 20 } },
	};
	for (const Case &k : cases) {
		HBoxContainer *b = box<HBoxContainer>(Size2(k.width, 10), 0);
		b->set_alignment(BoxContainer::ALIGN_END); // no effect while sharing
		std::vector<Control *> children;
		for (const Size2 &m : k.minimum_and_ratio) {
			LayoutChild *c = child(b, "c", Size2(m.x, 1), Control::SIZE_EXPAND_FILL);
			c->set_stretch_ratio(m.y);
			children.push_back(c);
		}
		flush();
		for (size_t i = 0; i < children.size(); i++) {
			EXPECT_EQ(children[i]->get_position().x, k.x[i]) << k.what << " " << i;
			EXPECT_EQ(children[i]->get_size().x, k.w[i]) << k.what << " " << i;
		}
		root->remove_child(b);
		free_object(b);
	}
}

TEST_F(BoxContainerTest, MinimumSizeTruncatesAndSeparates) {
	HBoxContainer *h = box<HBoxContainer>(Size2(100, 30), 4);
	child(h, "a", Size2(10, 5));
	child(h, "b", Size2(20.9f, 8.7f));
	EXPECT_EQ(h->get_minimum_size(), Size2(34, 8));
	VBoxContainer *v = make_node<VBoxContainer>("v");
	root->add_child(v);
	v->add_constant_override("separation", 4);
	child(v, "a", Size2(10, 5));
	child(v, "b", Size2(20, 8));
	EXPECT_EQ(v->get_minimum_size(), Size2(20, 17));

	// A fractional minimum counts whole pixels in the layout too.
	HBoxContainer *f = box<HBoxContainer>(Size2(100, 30), 0);
	LayoutChild *a = child(f, "a", Size2(10.9f, 1));
	LayoutChild *b = child(f, "b", Size2(5, 1));
	flush();
	EXPECT_EQ(b->get_position().x, 10);
	(void)a;

	// Minimum sizes outside the integer range, or NaN, stay defined.
	HBoxContainer *odd = box<HBoxContainer>(Size2(100, 30), 0);
	child(odd, "huge", Size2(1e30f, 2));
	child(odd, "nan", Size2(std::numeric_limits<float>::quiet_NaN(), 3));
	const Size2 m = odd->get_minimum_size();
	EXPECT_EQ(m.x, 2147483647.0f);
	EXPECT_EQ(m.y, 3);
	flush();

	// A separation at the integer limit makes shares beyond 32 bits: they saturate and
	// still take their carried pixels without overflowing.
	HBoxContainer *negative = box<HBoxContainer>(Size2(100, 30), INT32_MIN);
	std::vector<Control *> children;
	for (const char *name : { "a", "b", "c" }) {
		children.push_back(child(negative, name, Size2(), Control::SIZE_EXPAND_FILL));
	}
	children[0]->set_stretch_ratio(10);
	flush();
	// 4294967396 x 10 / 12 saturates to 2147483647, plus the carried pixel.
	EXPECT_EQ(children[0]->get_rect(), Rect2(0, 0, 2147483648.0f, 30));
}

TEST_F(BoxContainerTest, OnlyVisibleControlsInTheFlowArePlaced) {
	HBoxContainer *b = box<HBoxContainer>(Size2(100, 30), 0);
	LayoutChild *hidden = child(b, "hidden", Size2(10, 10));
	hidden->hide();
	LayoutChild *top = child(b, "top", Size2(10, 10));
	top->set_as_toplevel(true);
	b->add_child(make_node<Node>("plain"));
	hidden->set_position(Vector2(3, 3));
	top->set_position(Vector2(4, 4));
	flush();
	EXPECT_EQ(hidden->get_position(), Vector2(3, 3));
	EXPECT_EQ(top->get_position(), Vector2(4, 4));
	EXPECT_EQ(b->get_minimum_size(), Size2(0, 0));

	// A hidden box places nothing; the pass after it is shown does.
	LayoutChild *shown = child(b, "shown", Size2(10, 10));
	flush();
	b->hide();
	shown->set_position(Vector2(50, 0));
	b->queue_sort();
	flush();
	EXPECT_EQ(shown->get_position(), Vector2(50, 0));
	b->show();
	flush();
	EXPECT_EQ(shown->get_position(), Vector2(0, 0));
}

// Placing a child runs its notifications; what a handler does to the children there
// must not reach a freed child, and a child the pass did not measure ends the pass.
TEST_F(BoxContainerTest, ChildrenChangedDuringThePass) {
	HBoxContainer *b = box<HBoxContainer>(Size2(100, 30), 0);
	ResizeHook *first = make_node<ResizeHook>("first");
	first->own_minimum = Size2(10, 1);
	b->add_child(first);
	LayoutChild *doomed = child(b, "doomed", Size2(20, 1));
	LayoutChild *last = child(b, "last", Size2(30, 1));
	flush();
	EXPECT_EQ(last->get_position().x, 30);

	first->hook = [&] { free_object(doomed); };
	b->set_size(Size2(100, 40));
	flush();
	// The freed child's slot is skipped; the rest is placed from the records.
	EXPECT_EQ(b->get_child_count(), 2);
	EXPECT_EQ(last->get_rect(), Rect2(10, 0, 30, 40));

	LayoutChild *late = make_node<LayoutChild>("late");
	first->hook = [&] { b->add_child(late); };
	last->set_position(Vector2(77, 0));
	{
		ReportCapture capture;
		b->set_size(Size2(100, 45));
		flush();
		EXPECT_TRUE(capture.has_condition("Condition \"!min_size_cache.has(c)\" is true."));
	}
	// The pass ended at the child it had not measured: the one after it was not placed
	// by that pass (the pass the new child queued places everything again).
	flush();
	EXPECT_EQ(last->get_rect().size.y, 45);
}

TEST_F(BoxContainerTest, SpacerAndLabelledChild) {
	HBoxContainer *h = box<HBoxContainer>(Size2(100, 30), 0);
	child(h, "a", Size2(10, 10));
	child(h, "b", Size2(10, 10));
	h->add_spacer(true);
	ASSERT_EQ(h->get_child_count(), 3);
	Control *spacer = Object::cast_to<Control>(h->get_child(0));
	ASSERT_NE(spacer, nullptr);
	EXPECT_EQ(spacer->get_h_size_flags(), 3);
	EXPECT_EQ(spacer->get_v_size_flags(), 1);
	EXPECT_EQ(spacer->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
	flush();
	EXPECT_EQ(spacer->get_rect(), Rect2(0, 0, 80, 30));

	VBoxContainer *v = make_node<VBoxContainer>("v");
	root->add_child(v);
	v->add_spacer(false);
	EXPECT_EQ(Object::cast_to<Control>(v->get_child(0))->get_v_size_flags(), 3);
	LayoutChild *field = make_node<LayoutChild>("field");
	MarginContainer *m = v->add_labelled_child("Name:", field, true);
	ASSERT_EQ(v->get_child_count(), 3);
	Label *label = Object::cast_to<Label>(v->get_child(1));
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->get_text(), "Name:");
	EXPECT_EQ(v->get_child(2), m);
	EXPECT_EQ(field->get_parent(), m);
	EXPECT_TRUE(m->has_constant_override("margin_left"));
	EXPECT_EQ(m->get_constant("margin_left"), 0);
	EXPECT_EQ(m->get_v_size_flags(), Control::SIZE_EXPAND_FILL);
}

} // namespace
