// Control layout: anchors and margins in the parent rectangle, growth to the minimum
// size, the anchor and preset setters, moving and resizing, the minimum-size cache and
// its deferred report, the transform and pixel snapping; and numpy recomputing the
// float32 pass of many random controls.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>

#include "tests/core/python_runner.h"
#include "tests/scene/gui/control_test_support.h"
#include "tests/test_utils.h"

namespace {

// Counts the emissions of the signals it is connected to.
class LayoutSignalCounter : public Object {
	ZARVO_CLASS(LayoutSignalCounter, Object);

public:
	int resized = 0;
	int rect_changed = 0;
	int flags_changed = 0;
	int minimum_changed = 0;

	void _resized() { resized++; }
	void _rect_changed() { rect_changed++; }
	void _flags_changed() { flags_changed++; }
	void _minimum_changed() { minimum_changed++; }

	void watch(Control *p_control) {
		p_control->connect("resized", this, "_resized");
		p_control->connect("item_rect_changed", this, "_rect_changed");
		p_control->connect("size_flags_changed", this, "_flags_changed");
		p_control->connect("minimum_size_changed", this, "_minimum_changed");
	}

protected:
	static void register_methods() {
		ClassDB::bind_method("_resized", &LayoutSignalCounter::_resized);
		ClassDB::bind_method("_rect_changed", &LayoutSignalCounter::_rect_changed);
		ClassDB::bind_method("_flags_changed", &LayoutSignalCounter::_flags_changed);
		ClassDB::bind_method("_minimum_changed", &LayoutSignalCounter::_minimum_changed);
	}
};

class ControlLayoutTest : public ControlFixture {
protected:
	static void SetUpTestSuite() {
		ControlFixture::SetUpTestSuite();
		LayoutSignalCounter::register_class_entry();
	}
};

struct CounterHolder {
	LayoutSignalCounter *counter;
	CounterHolder() { counter = new_object<LayoutSignalCounter>(); }
	~CounterHolder() { free_object(counter); }
};

} // namespace

TEST_F(ControlLayoutTest, AnchorsAndMarginsPlaceTheRectangleInTheParent) {
	ControlProbe *parent = probe(root, "parent", Rect2(0, 0, 100, 50));
	ControlProbe *c = probe(parent, "c");
	struct Case {
		const char *name;
		float anchors[4];
		float margins[4];
		Rect2 expected;
	};
	const Case cases[] = {
		{ "wide with insets", { 0, 0, 1, 1 }, { 10, 10, -10, -10 }, Rect2(10, 10, 80, 30) },
		{ "top left box", { 0, 0, 0, 0 }, { 5, 6, 25, 16 }, Rect2(5, 6, 20, 10) },
		{ "centred box", { 0.5f, 0.5f, 0.5f, 0.5f }, { -10, -5, 10, 5 }, Rect2(40, 20, 20, 10) },
		// Nothing clamps a negative size except the minimum size, which is zero here.
		{ "crossed edges", { 0, 0, 0, 0 }, { 30, 0, 10, 10 }, Rect2(30, 0, 0, 10) },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		for (int i = 0; i < 4; i++) {
			c->set_anchor(Margin(i), k.anchors[i], true, true);
		}
		for (int i = 0; i < 4; i++) {
			c->set_margin(Margin(i), k.margins[i]);
		}
		EXPECT_EQ(c->get_rect(), k.expected);
		EXPECT_EQ(c->get_parent_area_size(), Size2(100, 50));
		// The stored inputs are not rewritten by the pass.
		EXPECT_EQ(c->get_begin(), Point2(k.margins[0], k.margins[1]));
	}
}

TEST_F(ControlLayoutTest, AShortSlotGrowsToTheMinimumSizeByTheGrowDirection) {
	ControlProbe *c = probe(root, "c");
	c->set_margin(MARGIN_LEFT, 10);
	c->set_margin(MARGIN_RIGHT, 40);
	c->set_custom_minimum_size(Size2(50, 0));
	struct Case {
		Control::GrowDirection direction;
		float x;
	};
	const Case cases[] = {
		{ Control::GROW_DIRECTION_BEGIN, -10 },
		{ Control::GROW_DIRECTION_BOTH, 0 },
		{ Control::GROW_DIRECTION_END, 10 },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(int(k.direction));
		c->set_h_grow_direction(k.direction);
		EXPECT_EQ(c->get_position().x, k.x);
		EXPECT_EQ(c->get_size().x, 50);
	}
	// The same vertically.
	c->set_margin(MARGIN_TOP, 0);
	c->set_margin(MARGIN_BOTTOM, 4);
	c->set_custom_minimum_size(Size2(50, 10));
	c->set_v_grow_direction(Control::GROW_DIRECTION_BOTH);
	EXPECT_EQ(c->get_rect(), Rect2(10, -3, 50, 10));
}

TEST_F(ControlLayoutTest, SettingAnAnchorKeepsTheEdgesOrPushesTheOppositeOne) {
	ControlProbe *c = probe(root, "c");
	struct Case {
		const char *name;
		Margin side;
		float value;
		bool keep_margin;
		bool push;
		float anchors[4];
		Rect2 rect;
	};
	// Start: anchors (0, 0, 0.5, 0.5), margins (10, 5, 20, 10) in 100 x 50: the rectangle
	// is (10, 5) to (70, 35).
	const Case cases[] = {
		{ "left past right, pushed", MARGIN_LEFT, 0.8f, false, true, { 0.8f, 0, 0.8f, 0.5f }, Rect2(10, 5, 60, 30) },
		{ "left past right, held", MARGIN_LEFT, 0.8f, false, false, { 0.5f, 0, 0.5f, 0.5f }, Rect2(10, 5, 60, 30) },
		{ "right below left, pushed", MARGIN_RIGHT, -0.5f, false, true, { -0.5f, 0, -0.5f, 0.5f }, Rect2(10, 5, 60, 30) },
		{ "bottom below top, held", MARGIN_BOTTOM, -1, false, false, { 0, 0, 0.5f, 0 }, Rect2(10, 5, 60, 30) },
		// Keeping the margins moves the edge with its anchor.
		{ "keep margin", MARGIN_RIGHT, 1, true, true, { 0, 0, 1, 0.5f }, Rect2(10, 5, 110, 30) },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		const float start[4] = { 0, 0, 0.5f, 0.5f };
		for (int i = 0; i < 4; i++) {
			c->set_anchor(Margin(i), start[i], true, true);
		}
		c->set_begin(Point2(10, 5));
		c->set_end(Point2(20, 10));
		ASSERT_EQ(c->get_rect(), Rect2(10, 5, 60, 30));
		c->set_anchor(k.side, k.value, k.keep_margin, k.push);
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(c->get_anchor(Margin(i)), k.anchors[i]) << i;
		}
		EXPECT_EQ(c->get_rect(), k.rect);
	}
}

TEST_F(ControlLayoutTest, AnchorAndMarginSettersKeepEdgesBeforeTheFinalMargin) {
	ControlProbe *c = probe(root, "c");
	// Left anchor 0.7 while the right one is 0.5: the right anchor follows and both
	// edges stay, then the left margin takes the argument.
	c->set_anchor(MARGIN_RIGHT, 0.5f, true, false);
	c->set_begin(Point2(10, 0));
	c->set_end(Point2(-10, 0));
	c->set_anchor_and_margin(MARGIN_LEFT, 0.7f, 3, true);
	EXPECT_EQ(c->get_anchor(MARGIN_RIGHT), 0.7f);
	EXPECT_FLOAT_EQ(c->get_margin(MARGIN_RIGHT), 40 - 70);
	EXPECT_EQ(c->get_margin(MARGIN_LEFT), 3);
	EXPECT_FLOAT_EQ(c->get_position().x, 73);

	// The top form: a top anchor of 1 over a bottom anchor of 0.5 moves the bottom anchor
	// and keeps the bottom edge.
	c->set_anchor(MARGIN_BOTTOM, 0.5f, true, false);
	c->set_margin(MARGIN_BOTTOM, 5);
	c->set_anchor_and_margin(MARGIN_TOP, 1, -2, true);
	EXPECT_EQ(c->get_anchor(MARGIN_BOTTOM), 1);
	EXPECT_EQ(c->get_margin(MARGIN_BOTTOM), 30 - 50);
	EXPECT_EQ(c->get_position().y, 48);

	// Outside the tree the extent is zero: the margins keep the edge positions.
	ControlProbe *loose = probe(nullptr, "loose");
	loose->set_begin(Point2(4, 0));
	loose->set_end(Point2(9, 0));
	loose->set_anchor_and_margin(MARGIN_LEFT, 0.7f, 6, true);
	EXPECT_EQ(loose->get_anchor(MARGIN_RIGHT), 0.7f);
	EXPECT_EQ(loose->get_margin(MARGIN_RIGHT), 9);
	EXPECT_EQ(loose->get_margin(MARGIN_LEFT), 6);
	free_object(loose);
}

TEST_F(ControlLayoutTest, MarginPresetsPlaceTheMinimumSizeBoxInTheParent) {
	ControlProbe *parent = probe(root, "parent", Rect2(0, 0, 100, 50));
	ControlProbe *c = probe(parent, "c");
	c->own_minimum = Size2(20, 10);
	c->minimum_size_changed();
	struct Case {
		Control::LayoutPreset preset;
		Control::LayoutPresetMode mode;
		int margin;
		Rect2 expected;
	};
	const Case cases[] = {
		{ Control::PRESET_TOP_LEFT, Control::PRESET_MODE_MINSIZE, 0, Rect2(0, 0, 20, 10) },
		{ Control::PRESET_CENTER, Control::PRESET_MODE_MINSIZE, 0, Rect2(40, 20, 20, 10) },
		{ Control::PRESET_BOTTOM_RIGHT, Control::PRESET_MODE_MINSIZE, 5, Rect2(75, 35, 20, 10) },
		{ Control::PRESET_WIDE, Control::PRESET_MODE_MINSIZE, 5, Rect2(5, 5, 90, 40) },
		{ Control::PRESET_CENTER_TOP, Control::PRESET_MODE_MINSIZE, 2, Rect2(40, 2, 20, 10) },
		{ Control::PRESET_HCENTER_WIDE, Control::PRESET_MODE_MINSIZE, 0, Rect2(0, 20, 100, 10) },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(int(k.preset));
		c->set_anchors_and_margins_preset(k.preset, k.mode, k.margin);
		EXPECT_EQ(c->get_rect(), k.expected);
	}
	// Keeping the size keeps a rectangle larger than the minimum.
	c->set_anchors_preset(Control::PRESET_TOP_LEFT);
	c->set_size(Size2(30, 30));
	c->set_anchors_and_margins_preset(Control::PRESET_BOTTOM_RIGHT, Control::PRESET_MODE_KEEP_SIZE);
	EXPECT_EQ(c->get_rect(), Rect2(70, 20, 30, 30));
	c->set_anchors_and_margins_preset(Control::PRESET_CENTER, Control::PRESET_MODE_KEEP_WIDTH);
	EXPECT_EQ(c->get_rect(), Rect2(35, 20, 30, 10));
}

TEST_F(ControlLayoutTest, BadIndicesAreReportedAndChangeNothing) {
	ControlProbe *c = probe(root, "c", Rect2(1, 2, 3, 4));
	const Rect2 before = c->get_rect();
	struct Case {
		const char *name;
		std::function<void()> call;
		const char *bound;
	};
	const Case cases[] = {
		{ "anchor side", [&] { c->set_anchor(Margin(4), 1); }, "4" },
		{ "margin side", [&] { c->set_margin(Margin(-1), 1); }, "4" },
		{ "anchors preset", [&] { c->set_anchors_preset(Control::LayoutPreset(16)); }, "16" },
		{ "margins preset mode", [&] { c->set_margins_preset(Control::PRESET_WIDE, Control::LayoutPresetMode(4)); }, "4" },
		{ "grow direction", [&] { c->set_h_grow_direction(Control::GrowDirection(3)); }, "3" },
		{ "cursor shape", [&] { c->set_default_cursor_shape(Control::CursorShape(17)); }, "CURSOR_MAX" },
		{ "mouse filter", [&] { c->set_mouse_filter(Control::MouseFilter(3)); }, "3" },
		{ "focus mode", [&] { c->set_focus_mode(Control::FocusMode(-1)); }, "3" },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		ReportCapture capture;
		k.call();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_NE(capture.last().condition.find(std::string("out of bounds (") + k.bound), std::string::npos)
				<< capture.last().condition;
	}
	ReportCapture capture;
	EXPECT_EQ(c->get_anchor(Margin(9)), 0);
	EXPECT_NE(capture.last().condition.find("int(p_margin)"), std::string::npos) << capture.last().condition;
	EXPECT_EQ(c->get_rect(), before);
	EXPECT_EQ(c->get_default_cursor_shape(), Control::CURSOR_ARROW);
	EXPECT_EQ(c->get_mouse_filter(), Control::MOUSE_FILTER_STOP);
}

TEST_F(ControlLayoutTest, MovingAndResizingRecomputeMarginsOrAnchors) {
	ControlProbe *c = probe(root, "c");
	c->set_anchors_preset(Control::PRESET_WIDE);
	c->set_position(Point2(10, 5));
	c->set_size(Size2(30, 20));
	// Margins follow from the anchors: the right edge 40 is 60 left of the parent's.
	EXPECT_EQ(c->get_end(), Point2(-60, -25));
	EXPECT_EQ(c->get_rect(), Rect2(10, 5, 30, 20));
	// Keeping the margins moves the anchors instead.
	c->set_position(Point2(20, 5), true);
	EXPECT_EQ(c->get_anchor(MARGIN_LEFT), 0.1f);
	EXPECT_EQ(c->get_anchor(MARGIN_RIGHT), 1.1f);
	EXPECT_EQ(c->get_rect(), Rect2(20, 5, 30, 20));
	// The size never goes under the minimum.
	c->set_custom_minimum_size(Size2(40, 0));
	c->set_size(Size2(1, 1));
	EXPECT_EQ(c->get_size(), Size2(40, 1));

	// Outside the tree the parent is empty: keeping the margins is refused, the pass
	// still runs.
	ControlProbe *loose = probe(nullptr, "loose");
	{
		ReportCapture capture;
		loose->set_position(Point2(7, 8), true);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"parent_rect_size.x == 0.0\" is true.");
	}
	EXPECT_EQ(loose->get_anchor(MARGIN_LEFT), 0);
	EXPECT_EQ(loose->get_position(), Point2(0, 0));
	loose->set_position(Point2(7, 8));
	EXPECT_EQ(loose->get_position(), Point2(7, 8));
	free_object(loose);

	// Global positions are mapped through the parent's transform.
	ControlProbe *parent = probe(root, "parent", Rect2(10, 10, 50, 30));
	parent->set_scale(Vector2(2, 2));
	ControlProbe *child = probe(parent, "child");
	child->set_global_position(Point2(30, 20));
	EXPECT_EQ(child->get_position(), Point2(10, 5));
	EXPECT_EQ(child->get_global_position(), Point2(30, 20));
	EXPECT_EQ(child->get_global_rect(), Rect2(30, 20, 0, 0));
}

TEST_F(ControlLayoutTest, APassEmitsOnlyWhatChanged) {
	CounterHolder h;
	ControlProbe *parent = probe(root, "parent", Rect2(0, 0, 40, 40));
	ControlProbe *child = probe(parent, "child");
	child->set_anchors_preset(Control::PRESET_WIDE);
	child->set_end(Point2(0, 0));
	h.counter->watch(child);
	control_log().clear();

	// The child follows its parent's rectangle at once.
	parent->set_size(Size2(60, 40));
	EXPECT_EQ(child->get_size(), Size2(60, 40));
	EXPECT_EQ(h.counter->resized, 1);
	EXPECT_EQ(h.counter->rect_changed, 1);
	// A move of the parent moves nothing inside it.
	parent->set_position(Point2(5, 5));
	EXPECT_EQ(h.counter->rect_changed, 1);
	// A move alone: the rectangle signal without "resized"; no change, no signal.
	child->set_position(Point2(3, 0));
	EXPECT_EQ(h.counter->resized, 1);
	EXPECT_EQ(h.counter->rect_changed, 2);
	child->set_margin(MARGIN_LEFT, child->get_margin(MARGIN_LEFT));
	child->set_h_grow_direction(Control::GROW_DIRECTION_END);
	EXPECT_EQ(h.counter->rect_changed, 2);
	EXPECT_EQ(control_log(), (Log{ "parent resized", "child resized" }));

	// Flags and ratios report real changes only; a NaN ratio always counts.
	child->set_h_size_flags(Control::SIZE_FILL);
	child->set_v_size_flags(Control::SIZE_EXPAND_FILL);
	child->set_stretch_ratio(1);
	EXPECT_EQ(h.counter->flags_changed, 1);
	child->set_stretch_ratio(NAN);
	child->set_stretch_ratio(NAN);
	EXPECT_EQ(h.counter->flags_changed, 3);
}

// The names a control emits and connects by are shared while controls are in a canvas:
// a control outside every canvas still emits by its own names, one entering after the
// last has left connects again, and nothing of the shared names stays behind.
TEST_F(ControlLayoutTest, SignalsKeepTheirNamesWhenTheLastControlLeavesTheCanvas) {
	CounterHolder h;
	auto run = [&](int p_round) {
		ControlProbe *c = make_node<ControlProbe>("c");
		h.counter->resized = 0;
		h.counter->flags_changed = 0;
		h.counter->watch(c);
		c->notification(Control::NOTIFICATION_RESIZED);
		c->set_h_size_flags(Control::SIZE_EXPAND);
		EXPECT_EQ(h.counter->resized, 1);
		EXPECT_EQ(h.counter->flags_changed, 1);

		const uint64_t outside = Memory::get_live_blocks();
		for (int i = 0; i < 2; i++) {
			root->add_child(c);
			c->set_anchors_and_margins_preset(Control::PRESET_WIDE);
			root->set_size(Size2(i ? 100 : 80, 50));
			EXPECT_EQ(c->get_size(), Size2(i ? 100 : 80, 50)) << p_round;
			root->remove_child(c);
			queue->flush();
		}
		EXPECT_EQ(h.counter->resized, 5) << p_round;
		if (p_round) {
			EXPECT_EQ(Memory::get_live_blocks(), outside); // Out of the canvas, nothing is shared.
		}
		c->notification(Control::NOTIFICATION_RESIZED);
		c->set_h_size_flags(Control::SIZE_FILL);
		EXPECT_EQ(h.counter->resized, 6) << p_round;
		EXPECT_EQ(h.counter->flags_changed, 2) << p_round;

		// The size signal was let go on leaving: a resize now reaches no one.
		root->set_size(Size2(60, 50));
		EXPECT_EQ(c->get_size(), Size2(100, 50)) << p_round;
		free_object(c);
		queue->flush();
	};
	// The first round fills what the engine keeps once made (lists, pools); the second
	// leaves the blocks as it found them.
	run(0);
	const uint64_t blocks = Memory::get_live_blocks();
	run(1);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

TEST_F(ControlLayoutTest, TheRootControlFollowsTheViewportSize) {
	ControlProbe *c = probe(root, "c");
	c->set_anchors_and_margins_preset(Control::PRESET_WIDE);
	EXPECT_EQ(c->get_size(), Size2(100, 50));
	root->set_size(Size2(80, 30));
	EXPECT_EQ(c->get_size(), Size2(80, 30));
}

TEST_F(ControlLayoutTest, MinimumSizeChangesAreCoalescedAndReportedOnlyWhenReal) {
	CounterHolder h;
	ControlProbe *outer = probe(root, "outer");
	ControlProbe *inner = probe(outer, "inner");
	queue->flush();
	h.counter->watch(inner);
	h.counter->watch(outer);

	// Both caches are valid after a question; a change clears them up the chain.
	outer->get_combined_minimum_size();
	inner->get_combined_minimum_size();
	inner->own_minimum = Size2(12, 4);
	inner->minimum_size_changed();
	inner->minimum_size_changed();
	EXPECT_EQ(outer->get_combined_minimum_size(), Size2());
	EXPECT_EQ(h.counter->minimum_changed, 0);
	queue->flush();
	// One deferred report for two calls, and the pass grew the rectangle.
	EXPECT_EQ(h.counter->minimum_changed, 1);
	EXPECT_EQ(inner->get_size(), Size2(12, 4));

	// A call without a real change reports nothing.
	inner->minimum_size_changed();
	queue->flush();
	EXPECT_EQ(h.counter->minimum_changed, 1);

	// A hidden control clears its cache but queues nothing.
	inner->hide();
	queue->flush();
	inner->own_minimum = Size2(20, 4);
	inner->minimum_size_changed();
	EXPECT_EQ(inner->get_combined_minimum_size(), Size2(20, 4));
	queue->flush();
	EXPECT_EQ(h.counter->minimum_changed, 1);
	// Showing it runs the pass with the new size.
	inner->show();
	EXPECT_EQ(inner->get_size(), Size2(20, 4));

	// The custom minimum size is a lower bound, reported through the same path.
	inner->set_custom_minimum_size(Size2(30, 1));
	queue->flush();
	EXPECT_EQ(inner->get_combined_minimum_size(), Size2(30, 4));
	EXPECT_EQ(h.counter->minimum_changed, 2);
}

TEST_F(ControlLayoutTest, TheThemeChangeNotificationRecomputesTheMinimumSizeAndRedraws) {
	ControlProbe *c = probe(root, "c");
	queue->flush();
	c->own_minimum = Size2(7, 7);
	c->notification(Control::NOTIFICATION_THEME_CHANGED);
	vs->calls.clear();
	queue->flush();
	EXPECT_EQ(c->get_size(), Size2(7, 7));
	// The redraw pushed the transform and the custom rectangle.
	EXPECT_FALSE(vs->with("canvas_item_set_custom_rect").empty());
}

TEST_F(ControlLayoutTest, TheTransformTurnsAndScalesAboutThePivotAndSnapsRightAngles) {
	ControlProbe *c = probe(root, "c", Rect2(10.6f, 3.5f, 20, 10));
	c->set_pivot_offset(Vector2(10, 0));
	c->set_rotation_degrees(90);
	const Transform2D xform = c->get_transform();
	// The pivot stays where it is: (10, 0) in the control maps to the position plus it.
	const Vector2 pivot = xform.xform(Vector2(10, 0));
	EXPECT_NEAR(pivot.x, 20.6f, 1e-5);
	EXPECT_NEAR(pivot.y, 3.5f, 1e-5);
	EXPECT_NEAR(c->get_rotation_degrees(), 90, 1e-4);

	c->set_scale(Vector2(0, 2));
	EXPECT_EQ(c->get_scale(), Vector2(0.00001f, 2));

	struct Case {
		float degrees;
		bool snap;
		Vector2 origin;
	};
	c->set_pivot_offset(Vector2());
	c->set_scale(Vector2(1, 1));
	const Case cases[] = {
		{ 90, true, Vector2(11, 4) },
		{ 30, true, Vector2(10.6f, 3.5f) },
		{ 180, false, Vector2(10.6f, 3.5f) },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.degrees);
		root->set_snap_controls_to_pixels(k.snap);
		c->set_rotation_degrees(k.degrees);
		vs->calls.clear();
		queue->flush();
		const std::vector<std::string> sent = vs->with("canvas_item_set_transform " + CanvasItemCallLog::str(c->get_canvas_item()));
		ASSERT_FALSE(sent.empty());
		const std::string origin = CanvasItemCallLog::str(k.origin.x) + " " + CanvasItemCallLog::str(k.origin.y) + "]";
		EXPECT_EQ(sent.back().substr(sent.back().size() - origin.size()), origin) << sent.back();
	}
}

// The transform a redraw sends equals the one built from the library's sine, cosine and
// rounding: an unrotated control (also at -0) and a snapped origin, halves away from zero
// and the signs of zeros included, take no shortcut that the library would not.
TEST_F(ControlLayoutTest, TheSentTransformMatchesTheLibrarysSineCosineAndRounding) {
	ControlProbe *c = probe(root, "c", Rect2(0, 0, 20, 10));
	const std::string sent_prefix = "canvas_item_set_transform " + CanvasItemCallLog::str(c->get_canvas_item()) + " ";
	const struct {
		float rotation;
		Vector2 pivot;
		Vector2 position;
	} cases[] = {
		{ 0.0f, Vector2(), Vector2(-0.3f, 0.5f) },
		{ 0.0f, Vector2(), Vector2(2.5f, -2.5f) },
		{ 0.0f, Vector2(), Vector2(-0.5f, 0.49999997f) },
		{ 0.0f, Vector2(3, 4), Vector2(1.5f, -1.49999988f) },
		{ -0.0f, Vector2(3, 4), Vector2(-0.0f, -0.7f) },
		{ -0.0f, Vector2(), Vector2(8388607.5f, -8388609.0f) },
		{ 0.0f, Vector2(), Vector2(1e10f, -3e9f) },
		{ float(Math_PI / 2), Vector2(), Vector2(10.5f, -10.5f) },
		{ float(-Math_PI), Vector2(2, 0), Vector2(-6.5f, 0.25f) },
	};
	for (bool snap : { true, false }) {
		root->set_snap_controls_to_pixels(snap);
		for (const auto &k : cases) {
			SCOPED_TRACE(std::string(snap ? "snapped, " : "") + CanvasItemCallLog::str(k.rotation) + " " +
					CanvasItemCallLog::str(k.position));
			c->set_rotation(k.rotation);
			c->set_pivot_offset(k.pivot);
			c->set_position(k.position);
			vs->calls.clear();
			queue->flush();
			const float cosine = std::cos(k.rotation);
			const float sine = std::sin(k.rotation);
			Transform2D local;
			local.elements[0] = Vector2(cosine, sine);
			local.elements[1] = Vector2(-sine, cosine);
			local.elements[2] = k.pivot - local.basis_xform(k.pivot) + k.position;
			Transform2D expected = local;
			if (snap && std::fabs(std::sin(k.rotation * 4.0f)) < 0.00001f) {
				expected.elements[2] = Vector2(std::round(local.elements[2].x), std::round(local.elements[2].y));
			}
			const std::vector<std::string> sent = vs->with(sent_prefix);
			ASSERT_FALSE(sent.empty());
			for (const std::string &line : sent) {
				EXPECT_EQ(line, sent_prefix + CanvasItemCallLog::str(expected));
			}
			EXPECT_EQ(CanvasItemCallLog::str(c->get_transform()), CanvasItemCallLog::str(local));
		}
	}
}

TEST_F(ControlLayoutTest, ADrawSendsTheCustomRectangleAndTheClip) {
	ControlProbe *c = probe(root, "c", Rect2(0, 0, 20, 10));
	const std::string id = CanvasItemCallLog::str(c->get_canvas_item());
	struct Case {
		bool disable_clip;
		bool clip_contents;
		std::string rect;
		std::string clip;
	};
	const Case cases[] = {
		{ false, false, "canvas_item_set_custom_rect " + id + " true [(0 0) (20 10)]", "canvas_item_set_clip " + id + " false" },
		{ true, true, "canvas_item_set_custom_rect " + id + " false [(0 0) (20 10)]", "canvas_item_set_clip " + id + " true" },
	};
	for (const Case &k : cases) {
		c->set_disable_visibility_clip(k.disable_clip);
		c->set_clip_contents(k.clip_contents);
		vs->calls.clear();
		queue->flush();
		EXPECT_EQ(vs->with("canvas_item_set_custom_rect " + id), (Log{ k.rect }));
		EXPECT_EQ(vs->with("canvas_item_set_clip " + id), (Log{ k.clip }));
	}
}

// numpy recomputes the pass in float32 (the grow-both half in float64) for random
// anchors, margins, minimum sizes and grow directions, and the rectangles must match
// bit for bit.
TEST_F(ControlLayoutTest, NumpyRecomputesTheFloat32PassOfRandomControls) {
	ASSERT_TRUE(python_available());
	std::mt19937 rng(138);
	std::uniform_real_distribution<float> anchor_dist(-0.25f, 1.25f);
	std::uniform_real_distribution<float> margin_dist(-300.0f, 300.0f);
	std::uniform_real_distribution<float> min_dist(0.0f, 200.0f);
	std::uniform_real_distribution<float> parent_dist(1.0f, 997.0f);
	std::uniform_int_distribution<int> grow_dist(0, 2);

	ControlProbe *parent = probe(root, "parent");
	ControlProbe *c = probe(parent, "c");
	std::ostringstream input;
	input.precision(9);
	std::vector<Rect2> got;
	const int count = 10000;
	for (int n = 0; n < count; n++) {
		const Size2 parent_size(parent_dist(rng), parent_dist(rng));
		parent->set_size(parent_size);
		float a[4], m[4];
		for (int i = 0; i < 4; i++) {
			a[i] = anchor_dist(rng);
			m[i] = margin_dist(rng);
		}
		const Size2 minimum(min_dist(rng), min_dist(rng));
		const int gh = grow_dist(rng);
		const int gv = grow_dist(rng);
		c->set_block_minimum_size_adjust(true);
		c->own_minimum = minimum;
		c->set_block_minimum_size_adjust(false);
		c->minimum_size_changed();
		for (int i = 0; i < 4; i++) {
			c->set_anchor(Margin(i), a[i], true, false);
		}
		c->set_h_grow_direction(Control::GrowDirection(gh));
		c->set_v_grow_direction(Control::GrowDirection(gv));
		for (int i = 0; i < 4; i++) {
			c->set_margin(Margin(i), m[i]);
		}
		got.push_back(c->get_rect());
		input << parent->get_size().x << " " << parent->get_size().y;
		for (int i = 0; i < 4; i++) {
			input << " " << c->get_anchor(Margin(i)) << " " << m[i];
		}
		input << " " << minimum.x << " " << minimum.y << " " << gh << " " << gv << "\n";
	}
	const std::string script = R"(
import sys, numpy as np
f = np.float32
for line in sys.stdin:
    v = line.split()
    if not v:
        continue
    W, H = f(v[0]), f(v[1])
    a = [f(v[2 + 2 * i]) for i in range(4)]
    m = [f(v[3 + 2 * i]) for i in range(4)]
    mn = [f(v[10]), f(v[11])]
    grow = [int(v[12]), int(v[13])]
    area = [W, H, W, H]
    edge = [f(m[i] + f(a[i] * area[i])) for i in range(4)]
    pos = [edge[0], edge[1]]
    size = [f(edge[2] - edge[0]), f(edge[3] - edge[1])]
    for axis in range(2):
        if mn[axis] > size[axis]:
            d = f(size[axis] - mn[axis])
            if grow[axis] == 0:
                pos[axis] = f(pos[axis] + d)
            elif grow[axis] == 2:
                pos[axis] = f(np.float64(pos[axis]) + 0.5 * np.float64(d))
            size[axis] = mn[axis]
    print(" ".join(repr(float(x)) for x in pos + size))
)";
	std::string output;
	ASSERT_TRUE(run_python(script, input.str(), output));
	std::istringstream result(output);
	int mismatches = 0;
	for (int n = 0; n < count; n++) {
		double expected[4];
		result >> expected[0] >> expected[1] >> expected[2] >> expected[3];
		ASSERT_TRUE(bool(result)) << "control " << n;
		const float values[4] = { got[n].position.x, got[n].position.y, got[n].size.x, got[n].size.y };
		for (int k = 0; k < 4; k++) {
			if (values[k] != float(expected[k])) {
				if (mismatches++ < 5) {
					ADD_FAILURE() << "control " << n << " item " << k << ": " << values[k] << " vs " << expected[k];
				}
			}
		}
	}
	EXPECT_EQ(mismatches, 0);
}

TEST_F(ControlLayoutTest, ANotANumberMinimumSizeSettlesInOneFlush) {
	CounterHolder h;
	ControlProbe *c = probe(root, "c");
	h.counter->watch(c);
	queue->flush();
	c->set_custom_minimum_size(Size2(NAN, 5));
	queue->flush();
	EXPECT_EQ(h.counter->minimum_changed, 1);
	EXPECT_TRUE(std::isnan(c->get_combined_minimum_size().x));
	// Nothing is left queued: another flush reports nothing more.
	queue->flush();
	EXPECT_EQ(h.counter->minimum_changed, 1);
}
