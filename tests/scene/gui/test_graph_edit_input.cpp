// GraphEdit: selecting, moving and box-selecting nodes, panning, the wheel, the popup
// request, the node shortcuts and gestures, through the engine's input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/gui/graph_edit_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Drives a GraphEdit with synthesised mouse, key and gesture events and checks the selection, node
// offsets, scroll, zoom and emitted signals that result. The fixture builds the editor before the
// body of a test runs; a test then adds nodes, flushes the queue so that layout settles, and
// starts watching signals. Watched signals go into one shared log, signals->entries, in the order
// of emission, so the expectations check order as well as content. A test that checks several
// steps clears that log between them, after any setup that would itself emit.
const uint32_t DELETE_KEY = SPKEY | 0x08;

// Holds the editor under test and adds helpers for selection watching, whole clicks and wheel
// notches on top of the shared graph fixture.
class GraphEditInputTest : public GraphEditFixture {
protected:
	GraphEdit *e = nullptr;

	void SetUp() override {
		// The base fixture goes first: editor() is its helper and builds on what it has prepared.
		GraphEditFixture::SetUp();
		e = editor();
	}
	// The number given to watch() is how many signal arguments the log entry shows, so 1 yields
	// entries such as "node_selected P". Call this after preselecting nodes, or the preselection
	// lands in the log too.
	void watch_selection() {
		signals->watch(e, "node_selected", 1);
		signals->watch(e, "node_unselected", 1);
	}
	// Only the press carries the control flag. No motion comes in between, which matters because a
	// control-click on a selected node takes it out only if the mouse stayed still.
	static void click(const Vector2 &p_at, bool p_control = false) {
		press(p_at, BUTTON_LEFT, p_control);
		release(p_at);
	}
	// A notch is a press and a release of the wheel button, both with the same factor. Sending
	// both lets the tests catch a release that scrolls or zooms a second time.
	void wheel(int p_index, const Vector2 &p_at, float p_factor = 1) {
		Ref<InputEventMouseButton> down = mouse_button(p_index, true, p_at);
		down->set_factor(p_factor);
		Ref<InputEventMouseButton> up = mouse_button(p_index, false, p_at);
		up->set_factor(p_factor);
		Input::get_singleton()->parse_input_event(down);
		Input::get_singleton()->parse_input_event(up);
	}
};

TEST_F(GraphEditInputTest, ClickSelectsAndControlClickToggles) {
	GraphNode *p = graph_node(e, "P", Vector2(40, 40), Size2(100, 60));
	GraphNode *q = graph_node(e, "Q", Vector2(200, 40), Size2(100, 60));
	queue->flush();
	// Selected before the watch starts, so the log below holds only what the clicks cause.
	q->set_selected(true);
	watch_selection();

	// The press selects P alone; the "node_selected" comes from raising it.
	click(Vector2(60, 60));
	EXPECT_EQ(signals->entries, (Strings{ "node_selected P", "node_unselected Q" }));
	EXPECT_TRUE(p->is_selected());
	EXPECT_FALSE(q->is_selected());

	// Control adds Q; control-clicking P again, without motion, takes it out at the release.
	signals->entries.clear();
	hold(KEY_CONTROL);
	click(Vector2(220, 60), true);
	press(Vector2(60, 60), BUTTON_LEFT, true);
	// The press alone must not drop P, since it could still be the start of a drag; the decision
	// falls at the release.
	EXPECT_TRUE(p->is_selected());
	release(Vector2(60, 60));
	EXPECT_EQ(signals->entries, (Strings{ "node_selected Q", "node_selected P", "node_unselected P" }));
	EXPECT_FALSE(p->is_selected());
	EXPECT_TRUE(q->is_selected());

	// With motion in between, the control-click keeps the node.
	click(Vector2(60, 60), true);
	EXPECT_TRUE(p->is_selected());
	press(Vector2(60, 60), BUTTON_LEFT, true);
	// A single pixel of motion is enough to turn the click into a drag.
	move(Vector2(61, 60), Vector2(1, 0));
	release(Vector2(61, 60));
	EXPECT_TRUE(p->is_selected());
}

TEST_F(GraphEditInputTest, MovingSnapsAndControlInvertsSnapping) {
	// The motion is (13, 7) from (40, 40), so the free end is (53, 47). Snapped, 53 goes up to 60
	// and 47 goes down to 40, which shows rounding to the nearest step, not truncation. Control
	// swaps the two results.
	struct Case {
		bool snap;
		bool control;
		Vector2 end;
	};
	const Case cases[] = {
		{ true, false, Vector2(60, 40) },
		{ true, true, Vector2(53, 47) },
		{ false, false, Vector2(53, 47) },
		{ false, true, Vector2(60, 40) },
	};
	GraphNode *n = graph_node(e, "N", Vector2(40, 40), Size2(100, 60));
	queue->flush();
	signals->watch(e, "_begin_node_move", 0);
	signals->watch(e, "_end_node_move", 0);
	signals->watch(n, "dragged", 2);
	for (const Case &c : cases) {
		// Each case starts from the same offset; the log is cleared after this, so only the drag
		// is recorded.
		n->set_offset(Vector2(40, 40));
		queue->flush();
		e->set_use_snap(c.snap);
		signals->entries.clear();
		press(Vector2(60, 60));
		// Control goes down after the press, so the press stays a plain one and the key affects
		// only the snapping of the motion.
		if (c.control) {
			hold(KEY_CONTROL);
		}
		move(Vector2(73, 67), Vector2(13, 7));
		release_keys();
		release(Vector2(73, 67));
		EXPECT_EQ(n->get_offset(), c.end) << c.snap << c.control;
		EXPECT_EQ(signals->entries, (Strings{ "_begin_node_move",
											"dragged (40, 40) " + std::string(String(Variant(c.end)).utf8().get_data()),
											"_end_node_move" }))
				<< c.snap << c.control;
	}

	// A plain click moves nothing and announces nothing.
	signals->entries.clear();
	click(Vector2(60, 60));
	EXPECT_TRUE(signals->entries.empty());

	// Motions are screen pixels: at zoom 1.728 a move by 20 changes the offset by 20 / 1.728.
	e->set_use_snap(false);
	e->set_zoom(1.728f);
	// Set after the zoom, because a change of zoom can move the scroll as well.
	e->set_scroll_ofs(Vector2());
	n->set_offset(Vector2(40, 40));
	queue->flush();
	const Vector2 at = n->get_position() + Vector2(10, 10);
	press(at);
	move(at + Vector2(20, 0), Vector2(20, 0));
	release(at + Vector2(20, 0));
	// The node stands at 40 * 1.728 = 69.12 pixels; 20 more make 89.12, and dividing by the zoom
	// gives an offset of about 51.57. The expectation repeats this arithmetic to meet the same
	// float rounding.
	EXPECT_EQ(n->get_offset(), Vector2((40 * 1.728f + 20) / 1.728f, 40));
}

TEST_F(GraphEditInputTest, BoxSelection) {
	GraphNode *n = graph_node(e, "N", Vector2(50, 50), Size2(40, 40));
	GraphNode *m = graph_node(e, "M", Vector2(250, 150), Size2(40, 40));
	queue->flush();
	m->set_selected(true);
	watch_selection();

	// A plain box first lets go of everything, then follows the box; outside it the
	// selection returns to the state before the box.
	press(Vector2(0, 0));
	EXPECT_EQ(signals->entries, (Strings{ "node_unselected M" }));
	// The box from (0, 0) to (100, 100) covers N, which spans 50 to 90 on both axes, but not M,
	// which starts at (250, 150).
	move(Vector2(100, 100), Vector2(100, 100));
	EXPECT_TRUE(n->is_selected());
	EXPECT_EQ(e->get_box_rect(), Rect2(0, 0, 100, 100));
	std::vector<std::string> rects = drawn("canvas_item_add_rect [(0 0) (100 100)]");
	EXPECT_EQ(rects, (Strings{ "canvas_item_add_rect [(0 0) (100 100)] (1 1 1 0.25)" }));
	// Touching N's edge is not covering it.
	move(Vector2(50, 50), Vector2(-50, -50));
	EXPECT_FALSE(n->is_selected());
	move(Vector2(100, 100), Vector2(50, 50));
	release(Vector2(100, 100));
	EXPECT_EQ(signals->entries,
			(Strings{ "node_unselected M", "node_selected N", "node_unselected N", "node_selected N" }));
	EXPECT_TRUE(n->is_selected());
	EXPECT_FALSE(e->is_box_active());
	EXPECT_EQ(e->get_box_rect(), Rect2());

	// Shift takes away what the box covers, control adds it; the rest stays.
	m->set_selected(true);
	signals->entries.clear();
	// The last two arguments are control and shift. Both nodes are selected at this point, so
	// losing N while M stays shows that only covered nodes change.
	press(Vector2(0, 0), BUTTON_LEFT, false, true);
	move(Vector2(100, 100), Vector2(100, 100));
	release(Vector2(100, 100));
	EXPECT_FALSE(n->is_selected());
	EXPECT_TRUE(m->is_selected());
	press(Vector2(0, 0), BUTTON_LEFT, true);
	move(Vector2(100, 100), Vector2(100, 100));
	release(Vector2(100, 100));
	EXPECT_TRUE(n->is_selected());
	EXPECT_TRUE(m->is_selected());
	EXPECT_EQ(signals->entries, (Strings{ "node_unselected N", "node_selected N" }));

	// A right press during a box restores the selection from before it, without a popup.
	signals->watch(e, "popup_request", 1);
	n->set_selected(false);
	signals->entries.clear();
	press(Vector2(0, 0), BUTTON_LEFT, true);
	// This box covers both nodes. M was selected already, so only N is announced, once when the
	// box takes it and once when the right press gives it back.
	move(Vector2(300, 300), Vector2(300, 300));
	press(Vector2(300, 300), BUTTON_RIGHT);
	EXPECT_FALSE(e->is_box_active());
	release(Vector2(300, 300), BUTTON_RIGHT);
	// The left button is still down after the box is cancelled; its late release must add nothing
	// to the log.
	release(Vector2(300, 300));
	EXPECT_EQ(signals->entries, (Strings{ "node_selected N", "node_unselected N" }));
	EXPECT_FALSE(n->is_selected());
	EXPECT_TRUE(m->is_selected());

	// Elsewhere a right press asks for the popup at the global position.
	signals->entries.clear();
	press(Vector2(30, 250), BUTTON_RIGHT);
	release(Vector2(30, 250), BUTTON_RIGHT);
	EXPECT_EQ(signals->entries, (Strings{ "popup_request (30, 250)" }));
}

TEST_F(GraphEditInputTest, WheelScrollsAndZoomsOncePerNotch) {
	// The large node widens the scroll range, so that the offsets expected below are not cut off
	// at its ends.
	graph_node(e, "big", Vector2(0, 0), Size2(1000, 1000));
	queue->flush();
	e->set_scroll_ofs(Vector2(100, 100));
	struct Case {
		int button;
		uint32_t key;
		float factor;
		Vector2 scroll;
	};
	// One notch scrolls 37.5 vertically and 50 sideways, times the factor: 2 gives 75 down, 0.5
	// gives 25 to the right. Shift turns the vertical wheel sideways, with up going left. A key of
	// 0 means none is held.
	const Case cases[] = {
		{ BUTTON_WHEEL_UP, 0, 1, Vector2(100, 100 - 37.5f) },
		{ BUTTON_WHEEL_DOWN, 0, 2, Vector2(100, 100 + 75) },
		{ BUTTON_WHEEL_UP, KEY_SHIFT, 1, Vector2(50, 100) },
		{ BUTTON_WHEEL_DOWN, KEY_SHIFT, 1, Vector2(150, 100) },
		{ BUTTON_WHEEL_LEFT, 0, 1, Vector2(50, 100) },
		{ BUTTON_WHEEL_RIGHT, 0, 0.5f, Vector2(125, 100) },
	};
	for (const Case &c : cases) {
		e->set_scroll_ofs(Vector2(100, 100));
		if (c.key) {
			hold(c.key);
		}
		wheel(c.button, Vector2(200, 150), c.factor);
		release_keys();
		EXPECT_EQ(e->get_scroll_ofs(), c.scroll) << c.button << " " << c.key;
	}

	// Control zooms by 1.2 per notch, about the mouse.
	e->set_scroll_ofs(Vector2(100, 100));
	hold(KEY_CONTROL);
	wheel(BUTTON_WHEEL_UP, Vector2(40, 60));
	EXPECT_EQ(e->get_zoom(), 1.2f);
	// The graph point under the mouse stays put: x is 100 + 40 = 140 before, 168 after scaling,
	// and less the mouse's 40 leaves a scroll of 128. For y, 160 becomes 192, less 60 is 132.
	EXPECT_EQ(e->get_scroll_ofs(), Vector2((100 + 40) * 1.2f - 40, (100 + 60) * 1.2f - 60));
	wheel(BUTTON_WHEEL_DOWN, Vector2(40, 60));
	EXPECT_EQ(e->get_zoom(), 1.0f);
}

TEST_F(GraphEditInputTest, PanningAndGestures) {
	graph_node(e, "big", Vector2(0, 0), Size2(1000, 1000));
	queue->flush();
	e->set_scroll_ofs(Vector2(100, 100));
	// The content follows the mouse, so the scroll moves against the motion: 100 - 10 = 90 and 100
	// + 20 = 120.
	move(Vector2(50, 50), Vector2(10, -20), BUTTON_MASK_MIDDLE);
	EXPECT_EQ(e->get_scroll_ofs(), Vector2(90, 120));
	// The left button pans only while space is held; otherwise it is a box.
	move(Vector2(60, 50), Vector2(10, 0), BUTTON_MASK_LEFT);
	EXPECT_EQ(e->get_scroll_ofs(), Vector2(90, 120));
	// Space has to be down before the press, as the press is what would otherwise start a box.
	hold(KEY_SPACE);
	press(Vector2(60, 50));
	EXPECT_FALSE(e->is_box_active());
	move(Vector2(70, 50), Vector2(10, 0), BUTTON_MASK_LEFT);
	release(Vector2(70, 50));
	EXPECT_EQ(e->get_scroll_ofs(), Vector2(80, 120));
	release_keys();

	Ref<InputEventPanGesture> pan(new_object<InputEventPanGesture>());
	pan->set_position(Vector2(50, 50));
	pan->set_delta(Vector2(1, -0.5f));
	Input::get_singleton()->parse_input_event(pan);
	// A pan delta of 1 equals one wheel notch on that axis: 50 sideways, and -0.5 * 37.5 = -18.75
	// vertically. Unlike a drag, the scroll moves along with the delta.
	EXPECT_EQ(e->get_scroll_ofs(), Vector2(80 + 50, 120 - 18.75f));

	Ref<InputEventMagnifyGesture> magnify(new_object<InputEventMagnifyGesture>());
	magnify->set_position(Vector2(50, 50));
	magnify->set_factor(1.25f);
	Input::get_singleton()->parse_input_event(magnify);
	// The gesture's factor multiplies the zoom, which was still 1.
	EXPECT_EQ(e->get_zoom(), 1.25f);
}

TEST_F(GraphEditInputTest, ShortcutKeysWithFocus) {
	for (const char *s : { "delete_nodes_request", "copy_nodes_request", "paste_nodes_request", "duplicate_nodes_request" }) {
		signals->watch(e, s, 0);
	}
	// Key events go to the focused control, so without this none of the requests would come.
	e->grab_focus();
	ASSERT_TRUE(e->has_focus());
	struct Case {
		uint32_t scancode;
		bool control;
		bool pressed;
		const char *request;
	};
	// Delete works with or without control, while the letters need it. Releases and the unassigned
	// X must stay silent, which a null request stands for.
	const Case cases[] = {
		{ DELETE_KEY, false, true, "delete_nodes_request" },
		{ DELETE_KEY, true, true, "delete_nodes_request" },
		{ DELETE_KEY, false, false, nullptr },
		{ 'C', true, true, "copy_nodes_request" },
		{ 'C', false, true, nullptr },
		{ 'V', true, true, "paste_nodes_request" },
		{ 'D', true, true, "duplicate_nodes_request" },
		{ 'D', true, false, nullptr },
		{ 'X', true, true, nullptr },
	};
	for (const Case &c : cases) {
		signals->entries.clear();
		key(c.scancode, c.pressed, c.control);
		EXPECT_EQ(signals->entries, c.request ? Strings{ c.request } : Strings{}) << c.scancode << " " << c.control;
	}
}

} // namespace
