// SplitContainer: the natural split position, the clamped offset and when it is written
// back, the band's thickness and hit test, dragging, the grabber drawing and the
// cursor.

#include <gtest/gtest.h>

#include "core/os/input_event.h"
#include "scene/gui/split_container.h"
#include "tests/scene/gui/container_test_support.h"

namespace {

class SplitDragListener : public Object {
	ZARVO_CLASS(SplitDragListener, Object);

public:
	void _on_dragged(int p_offset) { layout_log().push_back("dragged " + std::to_string(p_offset)); }

protected:
	static void register_methods() { ClassDB::bind_method("_on_dragged", &SplitDragListener::_on_dragged); }
};

class SplitContainerTest : public ContainerFixture {
protected:
	static void SetUpTestSuite() {
		ContainerFixture::SetUpTestSuite();
		SplitDragListener::register_class_entry();
	}

	template <class T = HSplitContainer>
	T *split(const Size2 &p_size, int p_separation, int p_grabber, int p_autohide = 0) {
		T *s = container<T>("split", p_size);
		s->add_constant_override("separation", p_separation);
		s->add_constant_override("autohide", p_autohide);
		s->add_icon_override("grabber", texture(p_grabber, p_grabber + 4));
		return s;
	}

	static Ref<InputEvent> motion_at(const Vector2 &p_at) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		return mm;
	}
};

TEST_F(SplitContainerTest, TheOffsetIsClampedAndKeptUntilAskedToClamp) {
	HSplitContainer *s = split(Size2(200, 50), 12, 6);
	LayoutChild *a = child(s, "a", Size2(30, 10));
	LayoutChild *b = child(s, "b", Size2(40, 10));
	LayoutChild *third = child(s, "third", Size2(5, 5));
	third->set_position(Vector2(1, 2));
	struct Case {
		int offset;
		Rects expected;
	};
	const Case cases[] = {
		{ 0, { Rect2(0, 0, 30, 50), Rect2(42, 0, 158, 50) } },
		{ 500, { Rect2(0, 0, 148, 50), Rect2(160, 0, 40, 50) } },
		{ -100, { Rect2(0, 0, 30, 50), Rect2(42, 0, 158, 50) } },
		{ 7, { Rect2(0, 0, 37, 50), Rect2(49, 0, 151, 50) } },
	};
	for (const Case &k : cases) {
		s->set_split_offset(k.offset);
		flush();
		EXPECT_EQ(rects({ a, b }), k.expected) << k.offset;
		EXPECT_EQ(s->get_split_offset(), k.offset);
	}
	// A child after the second is neither placed nor measured.
	EXPECT_EQ(third->get_rect(), Rect2(1, 2, 5, 5));
	EXPECT_EQ(s->get_minimum_size(), Size2(82, 10));

	s->set_split_offset(500);
	flush();
	EXPECT_EQ(s->get_split_offset(), 500);
	s->clamp_split_offset();
	flush();
	EXPECT_EQ(s->get_split_offset(), 118);

	// A separation of the largest integer: the container grows to its minimum size (in
	// floats, where the first child's 30 pixels vanish), and no sum overflows.
	HSplitContainer *huge = split(Size2(200, 50), INT32_MAX, 6);
	child(huge, "a", Size2(30, 10));
	child(huge, "b", Size2(40, 10));
	flush();
	EXPECT_EQ(huge->get_minimum_size().x, 2147483647.0f);
	EXPECT_EQ(huge->get_size().x, 2147483647.0f);
	EXPECT_EQ(huge->get_separator_position(), 0);

	// Collapsed: the natural position, whatever the offset.
	s->set_collapsed(true);
	flush();
	EXPECT_EQ(a->get_size().x, 30);
	EXPECT_EQ(s->get_split_offset(), 118);
}

TEST_F(SplitContainerTest, TheNaturalPositionFollowsTheExpandFlags) {
	struct Case {
		const char *what;
		int flags_a;
		int flags_b;
		float ratio_a;
		float ratio_b;
		int position;
	};
	const Case cases[] = {
		{ "ratios 1 and 3", Control::SIZE_EXPAND_FILL, Control::SIZE_EXPAND_FILL, 1, 3, 44 },
		{ "first expands", Control::SIZE_EXPAND_FILL, Control::SIZE_FILL, 1, 1, 148 },
		{ "second expands", Control::SIZE_FILL, Control::SIZE_EXPAND_FILL, 1, 1, 30 },
		// Ratios summing to nothing take equal halves instead of dividing by zero.
		{ "ratios 0 and 0", Control::SIZE_EXPAND_FILL, Control::SIZE_EXPAND_FILL, 0, 0, 94 },
		{ "ratios 1 and -1", Control::SIZE_EXPAND_FILL, Control::SIZE_EXPAND_FILL, 1, -1, 94 },
	};
	for (const Case &k : cases) {
		HSplitContainer *s = split(Size2(200, 50), 12, 6);
		LayoutChild *a = child(s, "a", Size2(30, 10), k.flags_a);
		LayoutChild *b = child(s, "b", Size2(40, 10), k.flags_b);
		a->set_stretch_ratio(k.ratio_a);
		b->set_stretch_ratio(k.ratio_b);
		flush();
		EXPECT_EQ(s->get_separator_position(), k.position) << k.what;
		EXPECT_EQ(a->get_size().x, k.position) << k.what;
		root->remove_child(s);
		free_object(s);
	}

	// A vertical split along y.
	VSplitContainer *v = split<VSplitContainer>(Size2(50, 200), 12, 6);
	LayoutChild *a = child(v, "a", Size2(10, 30));
	LayoutChild *b = child(v, "b", Size2(10, 40));
	flush();
	// The grabber is 10 high there, so the gap is 12.
	EXPECT_EQ(rects({ a, b }), (Rects{ Rect2(0, 0, 50, 30), Rect2(0, 42, 50, 158) }));
	EXPECT_EQ(v->get_minimum_size(), Size2(10, 82));
}

TEST_F(SplitContainerTest, MinimumSizeTruncatesEachStep) {
	HSplitContainer *s = split(Size2(200, 50), 12, 6);
	LayoutChild *a = child(s, "a", Size2(30.7f, 10.5f));
	LayoutChild *b = child(s, "b", Size2(40.6f, 20.2f));
	EXPECT_EQ(s->get_minimum_size(), Size2(82, 20));
	a->set_own_minimum(Size2(30, 10));
	b->hide();
	EXPECT_EQ(s->get_minimum_size(), Size2(30, 10));
	// One child takes the whole rectangle.
	flush();
	EXPECT_EQ(a->get_rect(), Rect2(0, 0, 200, 50));
}

TEST_F(SplitContainerTest, TheBandIsTheSeparationAndTheGapTheLargerOfItAndTheGrabber) {
	HSplitContainer *s = split(Size2(200, 50), 12, 20);
	child(s, "a", Size2(30, 10));
	LayoutChild *b = child(s, "b", Size2(40, 10));
	flush();
	EXPECT_EQ(b->get_position().x, 50);
	// Drawn centred on the 12-pixel band, so 4 pixels before it.
	ASSERT_FALSE(layout_log().empty());
	EXPECT_EQ(layout_log().back(), "texture (26 13)");
	EXPECT_EQ(s->get_cursor_shape(Vector2(31, 5)), Control::CURSOR_HSPLIT);
	EXPECT_EQ(s->get_cursor_shape(Vector2(45, 5)), Control::CURSOR_ARROW);

	// Hidden and collapsed: no gap, no grabber, no drag, the default cursor.
	layout_log().clear();
	s->set_dragger_visibility(SplitContainer::DRAGGER_HIDDEN_COLLAPSED);
	flush();
	EXPECT_EQ(b->get_position().x, 30);
	EXPECT_TRUE(layout_log().empty());
	s->_gui_input(button(1, true, Vector2(35, 5)));
	EXPECT_FALSE(s->is_dragging());
	EXPECT_EQ(s->get_cursor_shape(Vector2(35, 5)), Control::CURSOR_ARROW);

	// Hidden: the gap stays, the band is inert.
	s->set_dragger_visibility(SplitContainer::DRAGGER_HIDDEN);
	flush();
	EXPECT_EQ(b->get_position().x, 50);
	EXPECT_TRUE(layout_log().empty());
	s->_gui_input(button(1, true, Vector2(35, 5)));
	EXPECT_FALSE(s->is_dragging());
	EXPECT_EQ(s->get_cursor_shape(Vector2(35, 5)), Control::CURSOR_ARROW);
}

TEST_F(SplitContainerTest, DraggingMovesTheOffsetAndThePassClampsIt) {
	HSplitContainer *s = split(Size2(200, 50), 12, 6);
	LayoutChild *a = child(s, "a", Size2(30, 10));
	child(s, "b", Size2(40, 10));
	SplitDragListener *listener = new_object<SplitDragListener>();
	s->connect("dragged", listener, "_on_dragged");
	flush();
	ASSERT_EQ(s->get_separator_position(), 30);

	// The band is strict at both ends.
	for (float x : { 30.0f, 42.0f }) {
		s->_gui_input(button(1, true, Vector2(x, 5)));
		EXPECT_FALSE(s->is_dragging()) << x;
	}
	s->_gui_input(button(2, true, Vector2(35, 5)));
	EXPECT_FALSE(s->is_dragging());

	layout_log().clear();
	s->_gui_input(button(1, true, Vector2(35, 5)));
	EXPECT_TRUE(s->is_dragging());
	s->_gui_input(motion_at(Vector2(60, 5)));
	EXPECT_EQ(s->get_split_offset(), 25);
	EXPECT_EQ(layout_log(), (Log{ "dragged 25" }));
	EXPECT_TRUE(s->is_sort_queued());
	EXPECT_EQ(s->get_cursor_shape(Vector2(150, 5)), Control::CURSOR_HSPLIT);
	flush();
	EXPECT_EQ(a->get_size().x, 55);

	// Far beyond the end: emitted unclamped, stored clamped by the pass.
	layout_log().clear();
	s->_gui_input(motion_at(Vector2(400, 5)));
	EXPECT_EQ(layout_log(), (Log{ "dragged 365" }));
	flush();
	EXPECT_EQ(s->get_split_offset(), 118);

	// A release anywhere ends the drag.
	s->_gui_input(button(1, false, Vector2(0, 0)));
	EXPECT_FALSE(s->is_dragging());
	s->_gui_input(motion_at(Vector2(20, 5)));
	EXPECT_EQ(s->get_split_offset(), 118);

	// Collapsed, the band does not react.
	s->set_collapsed(true);
	flush();
	s->_gui_input(button(1, true, Vector2(35, 5)));
	EXPECT_FALSE(s->is_dragging());
	free_object(listener);
}

TEST_F(SplitContainerTest, AutohideShowsTheGrabberOnlyOverTheBand) {
	HSplitContainer *s = split(Size2(200, 50), 12, 6, 1);
	child(s, "a", Size2(30, 10));
	child(s, "b", Size2(40, 10));
	flush();
	EXPECT_TRUE(layout_log().empty());
	s->_gui_input(motion_at(Vector2(35, 5)));
	flush();
	EXPECT_EQ(layout_log(), (Log{ "texture (33 20)" }));
	layout_log().clear();
	s->notification(Control::NOTIFICATION_MOUSE_EXIT);
	flush();
	EXPECT_TRUE(layout_log().empty());
}

} // namespace
