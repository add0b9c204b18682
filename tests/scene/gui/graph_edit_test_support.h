#ifndef ZARVO_TESTS_GRAPH_EDIT_TEST_SUPPORT_H
#define ZARVO_TESTS_GRAPH_EDIT_TEST_SUPPORT_H

// What the graph editor tests share: the graph fixture with the editor's parts
// registered and its theme entries set, nodes placed by offset, one-row nodes with a
// port on either side, and mouse and key events sent through the engine's input.

#include <string>
#include <vector>

#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "scene/gui/box_container.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/tool_button.h"
#include "tests/scene/gui/graph_test_support.h"

// A flat style box that logs every drawing: the canvas item, the rectangle and its
// background colour.
class LoggedFlatBox : public StyleBoxFlat {
	ZARVO_CLASS(LoggedFlatBox, StyleBoxFlat);

public:
	struct Drawing {
		RID item;
		Rect2 rect;
		Color color;
	};
	static std::vector<Drawing> &drawings() {
		static std::vector<Drawing> log;
		return log;
	}
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override {
		drawings().push_back(Drawing{ p_canvas_item, p_rect, get_bg_color() });
	}
};

class GraphEditFixture : public GraphFixture {
protected:
	static void SetUpTestSuite() {
		GraphFixture::SetUpTestSuite();
		// The editor's parts enter the registry with the first editor; here before the
		// leak checks count.
		for (auto entry : { &GraphEdit::register_class_entry, &GraphEditFilter::register_class_entry,
					 &GraphEditMinimap::register_class_entry, &HScrollBar::register_class_entry,
					 &VScrollBar::register_class_entry, &HBoxContainer::register_class_entry,
					 &ToolButton::register_class_entry, &SpinBox::register_class_entry }) {
			entry();
		}
		// Made by the minimap's duplicates, so with a creation function.
		ClassDB::register_class<LoggedFlatBox>();
	}
	void SetUp() override {
		GraphFixture::SetUp();
		theme->set_stylebox("bg", "GraphEdit", empty_box(0, 0, 0, 0));
		theme->set_color("grid_major", "GraphEdit", Color(1, 0, 0, 1));
		theme->set_color("grid_minor", "GraphEdit", Color(0, 0, 1, 1));
		theme->set_color("activity", "GraphEdit", Color(1, 1, 1, 1));
		theme->set_color("selection_fill", "GraphEdit", Color(1, 1, 1, 0.25f));
		theme->set_color("selection_stroke", "GraphEdit", Color(1, 1, 1, 0.75f));
		theme->set_constant("port_grab_distance_horizontal", "GraphEdit", 24);
		theme->set_constant("port_grab_distance_vertical", "GraphEdit", 6);
		theme->set_constant("bezier_len_pos", "GraphEdit", 80);
		theme->set_constant("bezier_len_neg", "GraphEdit", 160);
		// Screen and viewport alike, so that event positions reach the editor unscaled.
		root->set_attach_to_screen_rect(Rect2(0, 0, 1000, 1000));
		root->set_size(Size2(1000, 1000));
		services.input->set_main_loop(tree);
		LoggedFlatBox::drawings().clear();
	}
	void TearDown() override {
		release_keys();
		services.input->set_main_loop(nullptr);
		GraphFixture::TearDown();
		LoggedFlatBox::drawings().clear();
	}

	GraphEdit *editor(const Size2 &p_size = Size2(400, 300)) {
		GraphEdit *e = add<GraphEdit>(Rect2(Point2(), p_size), "graph");
		queue->flush();
		return e;
	}

	GraphNode *graph_node(GraphEdit *p_editor, const char *p_name, const Vector2 &p_offset, const Size2 &p_size) {
		GraphNode *n = make_node<GraphNode>(p_name);
		p_editor->add_child(n);
		n->set_offset(p_offset);
		n->set_size(p_size);
		return n;
	}

	// A node 100 wide with one 20 px row: with the frame's top of 24 the row's ports sit
	// 34 below the node's top, on its left (input) and right (output) edges.
	GraphNode *port_node(GraphEdit *p_editor, const char *p_name, const Vector2 &p_offset, bool p_input, bool p_output,
			int p_input_type = 0, int p_output_type = 0) {
		GraphNode *n = graph_node(p_editor, p_name, p_offset, Size2(100, 60));
		row(n, Size2(30, 20));
		n->set_slot(0, p_input, p_input_type, Color(0, 0, 1, 1), p_output, p_output_type, Color(1, 0, 0, 1));
		return n;
	}

	static Vector2 output_at(const GraphNode *p_node, int p_port = 0) {
		return p_node->get_connection_output_position(p_port) + p_node->get_position();
	}
	static Vector2 input_at(const GraphNode *p_node, int p_port = 0) {
		return p_node->get_connection_input_position(p_port) + p_node->get_position();
	}

	// ---- Input through the engine ----

	static Ref<InputEventMouseButton> mouse_button(int p_index, bool p_pressed, const Vector2 &p_at, bool p_control = false,
			bool p_shift = false) {
		Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
		mb->set_button_index(p_index);
		mb->set_pressed(p_pressed);
		mb->set_position(p_at);
		mb->set_global_position(p_at);
		mb->set_control(p_control);
		mb->set_shift(p_shift);
		return mb;
	}
	static void press(const Vector2 &p_at, int p_index = BUTTON_LEFT, bool p_control = false, bool p_shift = false) {
		Input::get_singleton()->parse_input_event(mouse_button(p_index, true, p_at, p_control, p_shift));
	}
	static void release(const Vector2 &p_at, int p_index = BUTTON_LEFT) {
		Input::get_singleton()->parse_input_event(mouse_button(p_index, false, p_at));
	}
	static void move(const Vector2 &p_at, const Vector2 &p_relative, int p_mask = BUTTON_MASK_LEFT) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		mm->set_relative(p_relative);
		mm->set_button_mask(p_mask);
		Input::get_singleton()->parse_input_event(mm);
	}
	// Press, one motion and release.
	static void drag(const Vector2 &p_from, const Vector2 &p_to) {
		press(p_from);
		move(p_to, p_to - p_from);
		release(p_to);
	}
	static void key(uint32_t p_scancode, bool p_pressed, bool p_control = false) {
		Ref<InputEventKey> k(new_object<InputEventKey>());
		k->set_scancode(p_scancode);
		k->set_pressed(p_pressed);
		k->set_control(p_control);
		Input::get_singleton()->parse_input_event(k);
	}
	std::vector<uint32_t> held_keys;
	void hold(uint32_t p_scancode) {
		key(p_scancode, true);
		held_keys.push_back(p_scancode);
	}
	void release_keys() {
		for (uint32_t k : held_keys) {
			key(k, false);
		}
		held_keys.clear();
	}

	void watch_requests(GraphEdit *p_editor) {
		signals->watch(p_editor, "connection_request", 4);
		signals->watch(p_editor, "disconnection_request", 4);
		signals->watch(p_editor, "connection_to_empty", 3);
		signals->watch(p_editor, "connection_from_empty", 3);
	}
};

#endif // ZARVO_TESTS_GRAPH_EDIT_TEST_SUPPORT_H
