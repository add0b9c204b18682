/*
 * Builds a small running scene for each test and turns what happens in it into text lines that a
 * test can compare. A test places probes or windows in the tree and sends events to it; the probes
 * append to control_log(), while the visual server notes its canvas calls in a list of its own and
 * then carries them out. control_log() is emptied at the end of SetUp and again in TearDown, so a
 * test starts with an empty log.
 */
#ifndef ZARVO_TESTS_CONTROL_TEST_SUPPORT_H
#define ZARVO_TESTS_CONTROL_TEST_SUPPORT_H

// What the control tests share: a scene tree whose root viewport is 100 x 50, the
// canvas calls of the visual server logged (transforms, custom rectangles, clips), an
// engine with a frame counter, and a log that probes write their notifications to.

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/input_map.h"
#include "core/os/input_event.h"
#include "main/input_default.h"
#include "scene/gui/control.h"
#include "tests/scene/2d/canvas_item_test_support.h"
#include "tests/scene/main/gui_test_services.h"

class ControlCallLog : public CanvasItemCallLog {
public:
	void canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect) override {
		calls.push_back("canvas_item_set_custom_rect " + str(p_item) + " " + str(p_custom_rect) + " " + str(p_rect));
		VisualServerRaster::canvas_item_set_custom_rect(p_item, p_custom_rect, p_rect);
	}
	void canvas_item_set_clip(RID p_item, bool p_clip) override {
		calls.push_back("canvas_item_set_clip " + str(p_item) + " " + str(p_clip));
		VisualServerRaster::canvas_item_set_clip(p_item, p_clip);
	}
};

inline std::vector<std::string> &control_log() {
	// A local static of an inline function is one object for the whole program, so probes and
	// tests in different source files share this log.
	static std::vector<std::string> log;
	return log;
}

inline std::string node_name(const Node *p_node) {
	return String(p_node->get_name()).utf8().get_data();
}

// Logs the control notifications it receives as "<name> <what>", and the events given
// to its "_gui_input".
class ControlProbe : public Control {
	ZARVO_CLASS(ControlProbe, Control);

public:
	Size2 own_minimum;

	Size2 get_minimum_size() const override { return own_minimum; }
	void _gui_input(const Ref<InputEvent> &p_event) {
		std::string line = node_name(this) + " input";
		// Just mouse buttons add detail, with no space before the index: pressing button 1 on "a"
		// gives "a input press1", while a key gives "a input".
		if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
			line += std::string(mb->is_pressed() ? " press" : " release") + std::to_string(mb->get_button_index());
		}
		control_log().push_back(line);
	}

protected:
	static void register_methods() { ClassDB::bind_method("_gui_input", &ControlProbe::_gui_input); }
	void _notification(int p_what) {
		const char *what = nullptr;
		switch (p_what) {
			case NOTIFICATION_RESIZED:
				what = "resized";
				break;
			case NOTIFICATION_FOCUS_ENTER:
				what = "focus_enter";
				break;
			case NOTIFICATION_FOCUS_EXIT:
				what = "focus_exit";
				break;
			case NOTIFICATION_THEME_CHANGED:
				what = "theme_changed";
				break;
			case NOTIFICATION_MODAL_CLOSE:
				what = "modal_close";
				break;
			default:
				break;
		}
		// For other notifications what stays null and nothing is logged, so entering the tree or
		// drawing adds no lines.
		if (what) {
			control_log().push_back(node_name(this) + " " + what);
		}
	}
};

class ControlFixture : public CanvasItemFixture {
protected:
	GuiTestServices services;
	Engine *engine = nullptr;

	static void SetUpTestSuite() {
		register_input_event_classes();
		ClassDB::register_class<InputMap>();
		ClassDB::register_class<InputDefault>();
		ControlProbe::register_class_entry();
	}

	void SetUp() override {
		services.create();
		// These members point to what services made, so TearDown leaves them to services.destroy()
		// and does not free them itself.
		settings = services.settings;
		queue = services.queue;
		engine = services.engine;
		RasterizerDummy::make_current();
		vs = new_object<ControlCallLog>();
		vs->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
		root->set_attach_to_screen_rect(Rect2(0, 0, 100, 50));
		root->set_size(Size2(100, 50));
		control_log().clear();
	}
	void TearDown() override {
		// The tree goes first, since its nodes use the visual server; the flush then runs calls
		// still queued while that server exists, and the services go last.
		tree->finish();
		free_object(tree);
		queue->flush();
		vs->finish();
		free_object(vs);
		services.destroy();
		control_log().clear();
	}

	ControlProbe *probe(Node *p_parent, const char *p_name, const Rect2 &p_rect = Rect2()) {
		ControlProbe *c = make_node<ControlProbe>(p_name);
		c->set_position(p_rect.position);
		c->set_size(p_rect.size);
		// With a null parent the probe stays outside the tree, and the caller has to add or free
		// it.
		if (p_parent) {
			p_parent->add_child(c);
		}
		return c;
	}

	// A subwindow of the root: top-level, so the viewport knows it as a window.
	ControlProbe *window(const char *p_name, const Rect2 &p_rect) {
		ControlProbe *c = make_node<ControlProbe>(p_name);
		// Set before add_child, so that the control is already top-level when it enters the tree.
		c->set_as_toplevel(true);
		c->set_position(p_rect.position);
		c->set_size(p_rect.size);
		root->add_child(c);
		return c;
	}

	void send(const Ref<InputEvent> &p_event) { tree->input_event(p_event); }
	static Ref<InputEvent> button(int p_index, bool p_pressed, const Vector2 &p_at) {
		Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
		mb->set_button_index(p_index);
		mb->set_pressed(p_pressed);
		mb->set_position(p_at);
		mb->set_global_position(p_at);
		return mb;
	}

	using Log = std::vector<std::string>;
};

#endif // ZARVO_TESTS_CONTROL_TEST_SUPPORT_H
