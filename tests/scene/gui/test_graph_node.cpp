// GraphNode: slot records and their properties, the row layout and minimum size, the port
// caches, the comment hit test and the press, resize and drag signals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/input_event.h"
#include "tests/scene/gui/graph_test_support.h"

namespace {

using Strings = std::vector<std::string>;

class GraphNodeTest : public GraphFixture {};

// Sets a property and tells whether any class took the name.
bool set_taken(Object *p_object, const char *p_name, const Variant &p_value) {
	bool valid = false;
	p_object->set(p_name, p_value, &valid);
	return valid;
}

TEST_F(GraphNodeTest, SlotWritesErasuresAndSignals) {
	GraphNode *n = three_row_node();
	signals->watch(n, "slot_updated", 1);
	const Color white(1, 1, 1, 1);
	const Ref<ImageTexture> icon = texture(4, 4);

	struct Case {
		const char *what;
		int index;
		bool left;
		int left_type;
		Color left_color;
		Color right_color;
		bool entry_after;
		int signals_after;
	};
	const Case cases[] = {
		{ "left port", 1, true, 2, white, white, true, 1 },
		// Alpha alone keeps an entry: only exact white is the default.
		{ "almost white", 0, false, 0, white, Color(1, 1, 1, 0.99f), true, 2 },
		{ "type only", 2, false, 7, white, white, true, 3 },
		// An all-default row is erased, whatever icons come with it, and reports nothing.
		{ "defaults erase", 1, false, 0, white, white, false, 3 },
		{ "defaults on a missing row", 5, false, 0, white, white, false, 3 },
	};
	for (const Case &c : cases) {
		n->set_slot(c.index, c.left, c.left_type, c.left_color, false, 0, c.right_color, icon, icon);
		EXPECT_EQ(n->get_slot_icon_left(c.index).is_valid(), c.entry_after) << c.what;
		EXPECT_EQ(n->is_slot_enabled_left(c.index), c.left) << c.what;
		EXPECT_EQ(n->get_slot_type_left(c.index), c.left_type) << c.what;
		EXPECT_EQ(n->get_slot_color_right(c.index), c.right_color) << c.what;
		EXPECT_EQ(int(signals->entries.size()), c.signals_after) << c.what;
	}
	EXPECT_EQ(signals->entries, (Strings{ "slot_updated 1", "slot_updated 0", "slot_updated 2" }));
	EXPECT_EQ(n->get_slot_entry_count(), 2);

	ReportCapture capture;
	n->set_slot(-1, true, 1, white, true, 1, white);
	EXPECT_EQ(conditions(capture), (Strings{ "Condition \"p_idx < 0\" is true." }));
	EXPECT_EQ(capture.last().function, "set_slot");
	EXPECT_EQ(n->get_slot_entry_count(), 2);
	EXPECT_EQ(signals->entries.size(), 3u);
}

TEST_F(GraphNodeTest, SlotPropertiesGoThroughSetSlot) {
	GraphNode *n = three_row_node();
	signals->watch(n, "slot_updated", 1);

	// A write to a missing row starts from the default record and changes one field.
	EXPECT_TRUE(set_taken(n, "slot/3/left_type", 5));
	EXPECT_EQ(signals->entries, (Strings{ "slot_updated 3" }));
	EXPECT_EQ(n->get_slot_type_left(3), 5);
	EXPECT_FALSE(n->is_slot_enabled_left(3));
	EXPECT_EQ(n->get_slot_color_left(3), Color(1, 1, 1, 1));
	// Writing the default back erases the entry, silently.
	EXPECT_TRUE(set_taken(n, "slot/3/left_type", 0));
	EXPECT_EQ(n->get_slot_entry_count(), 0);
	EXPECT_EQ(signals->entries.size(), 1u);

	// Values convert to the field's type; reads answer from the record.
	EXPECT_TRUE(set_taken(n, "slot/1/right_enabled", 2));
	EXPECT_TRUE(set_taken(n, "slot/1/right_color", Color(1, 0, 0, 1)));
	EXPECT_TRUE(set_taken(n, "slot/1/right_type", 3.9));
	EXPECT_EQ(n->get("slot/1/right_enabled"), Variant(true));
	EXPECT_EQ(n->get("slot/1/right_type"), Variant(3));
	EXPECT_EQ(n->get("slot/1/right_color"), Variant(Color(1, 0, 0, 1)));
	EXPECT_EQ(n->get("slot/2/left_color"), Variant(Color(1, 1, 1, 1)));

	// A middle part without digits addresses row 0; an unknown key is not handled.
	EXPECT_TRUE(set_taken(n, "slot/x/left_enabled", true));
	EXPECT_TRUE(n->is_slot_enabled_left(0));
	EXPECT_FALSE(set_taken(n, "slot/1/bogus", 1));
	bool valid = true;
	n->get("slot/1/bogus", &valid);
	EXPECT_FALSE(valid);

	// A negative row is reported and stores nothing.
	ReportCapture capture;
	EXPECT_TRUE(set_taken(n, "slot/-2/left_type", 1));
	EXPECT_EQ(conditions(capture), (Strings{ "Condition \"p_idx < 0\" is true." }));
	EXPECT_EQ(n->get_slot_type_left(-2), 0);
}

TEST_F(GraphNodeTest, SlotPropertiesAreListedPerEligibleChild) {
	GraphNode *n = add<GraphNode>(Rect2(0, 0, 100, 100), "node");
	auto slot_names = [&]() {
		Strings out;
		List<PropertyInfo> list;
		n->get_property_list(&list);
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			const String name = E->get().name;
			if (name.begins_with("slot/")) {
				out.push_back(name.utf8().get_data());
			}
		}
		return out;
	};
	EXPECT_TRUE(slot_names().empty());

	row(n, Size2(10, 10));
	Node *plain = make_node<Node>("plain");
	n->add_child(plain);
	GraphRow *top = row(n, Size2(10, 10), "top");
	top->set_as_toplevel(true);
	GraphRow *hidden = row(n, Size2(10, 10), "hidden");
	hidden->hide();
	EXPECT_EQ(slot_names(), (Strings{ "slot/0/left_enabled", "slot/0/left_type", "slot/0/left_color", "slot/0/right_enabled",
									"slot/0/right_type", "slot/0/right_color", "slot/1/left_enabled", "slot/1/left_type",
									"slot/1/left_color", "slot/1/right_enabled", "slot/1/right_type",
									"slot/1/right_color" }));
}

TEST_F(GraphNodeTest, RowsAndMinimumSize) {
	GraphNode *n = add<GraphNode>(Rect2(0, 0, 200.9f, 150), "node");
	n->set_title("Title");
	GraphRow *a = row(n, Size2(30, 20.7f));
	Node *plain = make_node<Node>("plain");
	n->add_child(plain);
	GraphRow *b = row(n, Size2(50.5f, 10));
	b->hide();
	GraphRow *c = row(n, Size2(20, 15));
	queue->flush();

	// Rows as wide as the node less the frame's sides, as tall as each minimum, 4 apart.
	// The container keeps a child at least its own minimum; the row steps by the whole part.
	EXPECT_EQ(a->get_rect(), Rect2(16, 24, 168, 20.7f));
	EXPECT_EQ(b->get_rect(), Rect2(16, 48, 168, 10));
	EXPECT_EQ(c->get_rect(), Rect2(16, 62, 168, 15));
	Vector<int32_t> centers = n->get_row_centers();
	ASSERT_EQ(centers.size(), 3);
	EXPECT_EQ(centers[0], 10);
	EXPECT_EQ(centers[1], 29);
	EXPECT_EQ(centers[2], 45);

	// Title width 40, widest row 50, rows 20 + 10 + 15 with two gaps, plus the frame.
	EXPECT_EQ(n->get_minimum_size(), Size2(50 + 32, 53 + 30));
	n->set_selected(true);
	n->set_comment(true);
	EXPECT_EQ(n->get_minimum_size(), Size2(50 + 32, 53 + 30));

	GraphNode *empty = add<GraphNode>(Rect2(0, 0, 10, 10), "empty");
	empty->set_title("Title");
	EXPECT_EQ(empty->get_minimum_size(), Size2(40 + 32, 30));
	empty->set_show_close_button(true);
	EXPECT_EQ(empty->get_minimum_size(), Size2(40 + 4 + 12 + 32, 30));
}

TEST_F(GraphNodeTest, CloseButtonReportsMinimumSizeChange) {
	GraphNode *n = add<GraphNode>(Rect2(0, 0, 10, 10), "node");
	n->set_title("Title");
	queue->flush();
	signals->watch(n, "minimum_size_changed", 0);
	n->set_show_close_button(true);
	queue->flush();
	EXPECT_EQ(signals->entries, (Strings{ "minimum_size_changed" }));
	n->set_title("Longer title");
	queue->flush();
	EXPECT_EQ(signals->entries, (Strings{ "minimum_size_changed", "minimum_size_changed" }));
}

TEST_F(GraphNodeTest, PortCaches) {
	GraphNode *n = three_row_node(Size2(200.7f, 100));
	theme->set_constant("port_offset", "GraphNode", 3);
	n->set_slot(0, true, 1, Color(1, 0, 0, 1), true, 9, Color(0, 1, 0, 1));
	n->set_slot(2, true, 3, Color(0, 0, 1, 1), false, 0, Color(1, 1, 1, 1));
	n->set_slot(7, true, 4, Color(1, 1, 1, 1), true, 4, Color(1, 1, 1, 1));
	theme->set_constant("port_offset", "GraphNode", 0);

	EXPECT_EQ(n->get_connection_input_count(), 2);
	EXPECT_EQ(n->get_connection_output_count(), 1);
	EXPECT_EQ(n->get_connection_input_position(0), Vector2(0, 34));
	EXPECT_EQ(n->get_connection_input_position(1), Vector2(0, 82));
	EXPECT_EQ(n->get_connection_input_type(1), 3);
	EXPECT_EQ(n->get_connection_input_color(1), Color(0, 0, 1, 1));
	EXPECT_EQ(n->get_connection_output_position(0), Vector2(200, 34));
	EXPECT_EQ(n->get_connection_output_type(0), 9);

	// The node's scale multiplies the positions the editor reads.
	n->set_scale(Vector2(2, 2));
	EXPECT_EQ(n->get_connection_input_position(0), Vector2(0, 68));
	EXPECT_EQ(n->get_connection_input_position(1), Vector2(0, 164));

	ReportCapture capture;
	EXPECT_EQ(n->get_connection_input_position(2), Vector2());
	EXPECT_EQ(n->get_connection_input_type(-1), 0);
	EXPECT_EQ(n->get_connection_output_color(1), Color(0, 0, 0, 1));
	EXPECT_EQ(conditions(capture), (Strings{ "Index p_idx = 2 is out of bounds (conn_input_cache.size() = 2).",
										   "Index p_idx = -1 is out of bounds (conn_input_cache.size() = 2).",
										   "Index p_idx = 1 is out of bounds (conn_output_cache.size() = 1)." }));

	// A fourth row brings the stored row 7 no closer; rows 3 to 7 make it a port.
	for (int i = 0; i < 5; i++) {
		row(n, Size2(10, 20));
	}
	EXPECT_EQ(n->get_connection_input_count(), 2);
	queue->flush();
	EXPECT_EQ(n->get_connection_input_count(), 3);
	EXPECT_EQ(n->get_connection_input_position(2), Vector2(0, 2 * (24 + 7 * 24 + 10)));
}

TEST_F(GraphNodeTest, CommentModeHitsTitleStripAndResizer) {
	GraphNode *n = add<GraphNode>(Rect2(0, 0, 100, 80), "node");
	struct Case {
		Point2 point;
		bool plain;
		bool comment;
	};
	const Case cases[] = {
		{ Point2(50, 10), true, true },
		{ Point2(50, 29.9f), true, true },
		{ Point2(50, 30), true, false },
		{ Point2(50, 60), true, false },
		{ Point2(92, 72), true, true },
		{ Point2(91.9f, 79), true, false },
		{ Point2(100, 79), false, false },
	};
	for (const Case &c : cases) {
		n->set_comment(false);
		EXPECT_EQ(n->has_point(c.point), c.plain) << c.point.x << "," << c.point.y;
		n->set_comment(true);
		EXPECT_EQ(n->has_point(c.point), c.comment) << c.point.x << "," << c.point.y;
	}
}

Ref<InputEventMouseButton> left_button(const Point2 &p_at, bool p_pressed) {
	Ref<InputEventMouseButton> b;
	b.create_new();
	b->set_button_index(BUTTON_LEFT);
	b->set_pressed(p_pressed);
	b->set_position(p_at);
	return b;
}

TEST_F(GraphNodeTest, PressesCloseResizeAndRaise) {
	Control *parent = add<Control>(Rect2(0, 0, 100, 50), "parent");
	parent->set_focus_mode(Control::FOCUS_ALL);
	GraphNode *n = make_node<GraphNode>("node");
	parent->add_child(n);
	n->set_size(Size2(100, 80));
	n->set_resizable(true);
	n->set_show_close_button(true);
	for (const char *s : { "close_request", "raise_request" }) {
		signals->watch(n, s, 0);
	}
	signals->watch(n, "resize_request", 1);

	// Until the close icon is drawn, a press where it goes only raises the node.
	const Point2 close_spot(73, 7);
	n->_gui_input(left_button(close_spot, true));
	EXPECT_EQ(signals->entries, (Strings{ "raise_request" }));
	draw();
	EXPECT_EQ(n->get_close_button_rect(), Rect2(16 + 56, 6, 12, 12));
	n->_gui_input(left_button(close_spot, true));
	EXPECT_EQ(signals->entries, (Strings{ "raise_request", "close_request" }));
	EXPECT_TRUE(parent->has_focus());

	// The resizer corner: strictly inside; the node never resizes itself.
	signals->entries.clear();
	n->_gui_input(left_button(Point2(92, 72), true));
	EXPECT_EQ(signals->entries, (Strings{ "raise_request" }));
	n->_gui_input(left_button(Point2(93, 73), true));
	EXPECT_TRUE(n->is_resize_active());
	Ref<InputEventMouseMotion> m;
	m.create_new();
	m->set_position(Point2(103, 78));
	n->_gui_input(m);
	EXPECT_EQ(signals->entries, (Strings{ "raise_request", "resize_request (110, 85)" }));
	EXPECT_EQ(n->get_size(), Size2(100, 80));
	n->_gui_input(left_button(Point2(0, 0), false));
	EXPECT_FALSE(n->is_resize_active());
	n->_gui_input(m);
	EXPECT_EQ(signals->entries.size(), 2u);

	// A press reaching a node without a parent control is reported.
	GraphNode *lone = add<GraphNode>(Rect2(0, 0, 10, 10), "lone");
	ReportCapture capture;
	lone->_gui_input(left_button(Point2(1, 1), true));
	EXPECT_EQ(conditions(capture), (Strings{ "Condition \"get_parent_control() == nullptr\" is true." }));
}

TEST_F(GraphNodeTest, OffsetAndDragSignals) {
	GraphNode *n = add<GraphNode>(Rect2(0, 0, 10, 10), "node");
	signals->watch(n, "offset_changed", 0);
	signals->watch(n, "dragged", 2);
	n->set_offset(Vector2(5, 6));
	n->set_dragging(true);
	n->set_offset(Vector2(5, 6));
	n->set_offset(Vector2(25, 46));
	n->set_dragging(false);
	EXPECT_EQ(signals->entries,
			(Strings{ "offset_changed", "offset_changed", "offset_changed", "dragged (5, 6) (25, 46)" }));
	EXPECT_EQ(n->get_class(), "GraphNode");
	EXPECT_TRUE(n->is_class("Container"));
	EXPECT_EQ(n->get_mouse_filter(), Control::MOUSE_FILTER_STOP);
}

} // namespace
