// The GUI stage on small control trees: the hit test, delivery up the parents, presses
// and the modal stack, focus, touch, drag and drop and the tooltip countdown.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "main/input_default.h"
#include "scene/2d/node_2d.h"
#include "scene/gui/control.h"
#include "scene/gui/label.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/scene_tree.h"
#include "scene/main/tooltip_panel.h"
#include "scene/main/viewport.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/main/gui_test_services.h"
#include "tests/test_utils.h"

namespace {

// One log for the whole program, created on first use. Probes append to it from event and
// notification callbacks, so tests compare exact order across controls. The fixture clears it
// around each test, and tests clear it again to drop lines from their own preparation.
std::vector<std::string> &gui_log() {
	static std::vector<std::string> log;
	return log;
}

// The UTF-8 buffer is a temporary that lives until the end of the return expression; the
// std::string copies it before then.
std::string name_of(const Node *p_node) {
	return String(p_node->get_name()).utf8().get_data();
}

// Logs what reaches it as "<name> <what>", with the local position of mouse events.
class GuiProbe : public Control {
	// Events and notifications are logged before anything else happens, so a line proves that the
	// control was reached, even if it then accepted the event.
	ZARVO_CLASS(GuiProbe, Control);

public:
	bool accept = false;
	// Left at its NIL default, this makes get_drag_data offer nothing, and no drag begins.
	Variant drag_data;
	bool accepts_drop = false;
	// The point passed to the last get_drag_data call, kept because the log line holds only the
	// name.
	Vector2 drag_asked_at;

	void _gui_input(const Ref<InputEvent> &p_event) {
		std::string line = name_of(this) + " ";
		// Each cast gives null for another event class, so the chain picks the first match. Only
		// mouse buttons log a position, cut to whole units: (15, 15) on a control placed at (10,
		// 10) logs "5,5".
		if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
			line += std::string(mb->is_pressed() ? "press" : "release") + std::to_string(mb->get_button_index()) + " " +
					std::to_string(int(mb->get_position().x)) + "," + std::to_string(int(mb->get_position().y));
		} else if (Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
			line += "motion";
		} else if (Object::cast_to<InputEventScreenTouch>(p_event.ptr())) {
			line += "touch";
		} else if (Object::cast_to<InputEventScreenDrag>(p_event.ptr())) {
			line += "drag";
		} else {
			line += "other";
		}
		gui_log().push_back(line);
		// Accepting comes after logging, so an accepting control still shows in the log while the
		// event goes no further up.
		if (accept) {
			accept_event();
		}
	}
	Variant get_drag_data(const Point2 &p_point) override {
		drag_asked_at = p_point;
		gui_log().push_back(name_of(this) + " get_drag_data");
		return drag_data;
	}
	bool can_drop_data(const Point2 &, const Variant &) const override { return accepts_drop; }
	void drop_data(const Point2 &, const Variant &p_data) override {
		gui_log().push_back(name_of(this) + " drop " + String(p_data).utf8().get_data());
	}

protected:
	// The handler is not an override; it is bound under this name so it can be found by name.
	static void register_methods() { ClassDB::bind_method("_gui_input", &GuiProbe::_gui_input); }
	// Only these notifications are logged. Others, such as losing the focus or being drawn, leave
	// no line, so the expected logs need not list them.
	void _notification(int p_what) {
		switch (p_what) {
			case NOTIFICATION_MOUSE_ENTER:
				gui_log().push_back(name_of(this) + " enter");
				break;
			case NOTIFICATION_MOUSE_EXIT:
				gui_log().push_back(name_of(this) + " exit");
				break;
			case NOTIFICATION_FOCUS_ENTER:
				gui_log().push_back(name_of(this) + " focus");
				break;
			case NOTIFICATION_MODAL_CLOSE:
				gui_log().push_back(name_of(this) + " modal_close");
				break;
			case NOTIFICATION_DRAG_BEGIN:
				gui_log().push_back(name_of(this) + " drag_begin");
				break;
			case NOTIFICATION_DRAG_END:
				gui_log().push_back(name_of(this) + " drag_end");
				break;
			default:
				break;
		}
	}
};

class ViewportGuiEnvironment : public ::testing::Environment {
public:
	// Runs once per program, before the first test's SetUp, so the classes are registered a single
	// time although the fixture is built anew for each test.
	void SetUp() override {
		register_input_event_classes();
		ClassDB::register_class<InputMap>();
		ClassDB::register_class<InputDefault>();
		GuiProbe::register_class_entry();
	}
};

// Initialising this at namespace scope registers the environment before main() runs the tests.
// GoogleTest owns the object and deletes it.
const ::testing::Environment *const viewport_gui_environment =
		::testing::AddGlobalTestEnvironment(new ViewportGuiEnvironment);

template <class T>
T *make_node(const char *p_name) {
	// The node comes back without a parent, so the caller owns it until add_child hands it over.
	// One that never gets a parent must be freed by hand.
	T *node = new_object<T>();
	node->post_initialize();
	node->set_name(p_name);
	return node;
}

class ViewportGuiTest : public ::testing::Test {
protected:
	GuiTestServices services;
	Engine *engine = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;
	// The tooltip panel draws its frame when it shows.
	VisualServerRaster *vs = nullptr;

	void SetUp() override {
		// The services come first, since the engine pointer is read from them, and the visual
		// server is ready before the tree exists. The log is cleared last, so lines from set-up
		// never reach a test.
		services.create();
		engine = services.engine;
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
		// The screen rectangle and the viewport size match, so a position sent to the tree is the
		// same point in the viewport, with no scaling or shift to account for.
		root->set_attach_to_screen_rect(Rect2(0, 0, 200, 200));
		root->set_size(Size2(200, 200));
		gui_log().clear();
	}
	void TearDown() override {
		// Goes down in the reverse order of SetUp. The queue is flushed after the tree is freed
		// but before the services that own it are destroyed, and the visual server outlives the
		// nodes. Clearing the log at the end drops lines written while the nodes go.
		tree->finish();
		free_object(tree);
		services.queue->flush();
		vs->finish();
		free_object(vs);
		services.destroy();
		gui_log().clear();
	}

	// Name, rectangle and filter are set before add_child, so the control enters the tree fully
	// placed. The parent owns it; the returned pointer is only borrowed. p_rect is relative to the
	// parent.
	GuiProbe *probe(Node *p_parent, const char *p_name, const Rect2 &p_rect,
			Control::MouseFilter p_filter = Control::MOUSE_FILTER_STOP) {
		GuiProbe *c = make_node<GuiProbe>(p_name);
		c->set_position(p_rect.position);
		c->set_size(p_rect.size);
		c->set_mouse_filter(p_filter);
		p_parent->add_child(c);
		return c;
	}

	// Enters at the tree rather than the viewport, so the handled flag is set as well. Delivery is
	// finished on return, so tests read the log and state at once.
	void send(const Ref<InputEvent> &p_event) { tree->input_event(p_event); }
	// p_at is in viewport coordinates; the control that receives the event sees its own local
	// position instead.
	static Ref<InputEvent> button(int p_index, bool p_pressed, const Vector2 &p_at) {
		Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
		mb->set_button_index(p_index);
		mb->set_pressed(p_pressed);
		mb->set_position(p_at);
		mb->set_global_position(p_at);
		return mb;
	}
	// p_relative is not worked out from the previous event. Tests of drags must pass it
	// themselves, because the drag distance is summed from it; a mask of 1 means the left button
	// is held.
	static Ref<InputEvent> motion(const Vector2 &p_at, const Vector2 &p_relative = Vector2(), int p_mask = 0) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		mm->set_relative(p_relative);
		mm->set_button_mask(p_mask);
		return mm;
	}
	static Ref<InputEvent> key(uint32_t p_code, bool p_shift = false) {
		Ref<InputEventKey> k(new_object<InputEventKey>());
		k->set_scancode(p_code);
		k->set_pressed(true);
		k->set_shift(p_shift);
		return k;
	}

	using Log = std::vector<std::string>;
};

} // namespace

TEST_F(ViewportGuiTest, HitTestPicksTheTopmostReachableControl) {
	GuiProbe *a = probe(root, "a", Rect2(0, 0, 100, 100));
	GuiProbe *b = probe(a, "b", Rect2(10, 10, 20, 20));
	GuiProbe *c = probe(a, "c", Rect2(10, 10, 20, 20));
	// A zero x scale gives a transform with no inverse, so no point can be mapped into the
	// children. Without that, "hidden", added later and covering the whole root, would win every
	// pick.
	Node2D *flat = make_node<Node2D>("flat");
	flat->set_scale(Vector2(0, 1));
	root->add_child(flat);
	GuiProbe *hidden = probe(flat, "hidden", Rect2(0, 0, 200, 200));
	// A nested viewport picks its own controls. "inner" covers (15, 15) and (50, 50), yet the
	// root's pick must never return it.
	Viewport *nested = make_node<Viewport>("nested");
	c->add_child(nested);
	probe(nested, "inner", Rect2(0, 0, 200, 200));

	struct Case {
		const char *name;
		Vector2 at;
		Control::MouseFilter c_filter;
		Control *expected;
	};
	// (15, 15) lies in both b and c, which share a rectangle, so only child order and the filter
	// decide. (150, 150) lies inside the rectangles of "hidden" and "inner", so a null result
	// there shows that both were skipped.
	const Case cases[] = {
		{ "later sibling first", Vector2(15, 15), Control::MOUSE_FILTER_STOP, c },
		{ "ignore is never hit", Vector2(15, 15), Control::MOUSE_FILTER_IGNORE, b },
		{ "outside the children", Vector2(50, 50), Control::MOUSE_FILTER_STOP, a },
		{ "outside everything", Vector2(150, 150), Control::MOUSE_FILTER_STOP, nullptr },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		c->set_mouse_filter(k.c_filter);
		EXPECT_EQ(root->gui_pick_control(k.at), k.expected);
	}
	(void)hidden;
}

// A script may send a control the canvas notifications itself, in the tree or outside it:
// the viewport then lists it once, and a freed control is never picked or touched again.
TEST_F(ViewportGuiTest, CanvasNotificationsSentByHandRegisterAControlOnce) {
	for (bool toplevel : { true, false }) {
		SCOPED_TRACE(toplevel ? "a subwindow" : "a root control");
		GuiProbe *c = probe(root, "c", Rect2(0, 0, 100, 100));
		c->set_as_toplevel(toplevel);
		// add_child has already entered the canvas once, so the two enters are repeats. The exit
		// must then remove the control completely, and the last enter list it again, once.
		for (int what : { CanvasItem::NOTIFICATION_ENTER_CANVAS, CanvasItem::NOTIFICATION_ENTER_CANVAS,
					 CanvasItem::NOTIFICATION_EXIT_CANVAS, CanvasItem::NOTIFICATION_ENTER_CANVAS }) {
			c->notification(what);
		}
		EXPECT_EQ(root->gui_pick_control(Vector2(50, 50)), c);
		// A second entry left in the viewport's lists would now point to freed memory. The pick
		// and the motion both walk those lists after the control is gone.
		free_object(c);
		EXPECT_EQ(root->gui_pick_control(Vector2(50, 50)), nullptr);
		send(motion(Vector2(50, 50)));
	}
	// Never added to a parent, so there is no viewport to register with; both notifications must
	// cope with that.
	GuiProbe *outside = make_node<GuiProbe>("outside");
	outside->notification(CanvasItem::NOTIFICATION_ENTER_CANVAS);
	outside->notification(CanvasItem::NOTIFICATION_EXIT_CANVAS);
	free_object(outside);
}

// Every change of a control's placement, or of what places it (its parents, a node between,
// the canvas, a layer), is seen at the next pick.
TEST_F(ViewportGuiTest, HitTestFollowsEveryChangeOfPlacementAndParent) {
	GuiProbe *a = probe(root, "a", Rect2(0, 0, 50, 50));
	GuiProbe *b = probe(a, "b", Rect2(10, 10, 10, 10));
	Node2D *holder = make_node<Node2D>("holder");
	root->add_child(holder);
	// "held" and "layered" sit at x 300 and 400, clear of a and b, so each point tests one
	// control. They are also beyond the 200 by 200 root: the pick does not clip to its size.
	GuiProbe *held = probe(holder, "held", Rect2(300, 0, 10, 10));
	CanvasLayer *layer = make_node<CanvasLayer>("layer");
	root->add_child(layer);
	GuiProbe *layered = probe(layer, "layered", Rect2(400, 0, 10, 10));

	struct Step {
		const char *name;
		std::function<void()> change;
		Vector2 hit_at;
		Control *hit;
		Vector2 miss_at;
	};
	// The steps add up: each starts from the placement the previous one left. For example, after
	// the move b covers x 110..120, and doubling a's scale makes that 120..140, so (115, 15) turns
	// from a hit into a miss.
	const Step steps[] = {
		{ "as placed", [] {}, Vector2(15, 15), b, Vector2(5, 60) },
		{ "parent moved", [&] { a->set_position(Vector2(100, 0)); }, Vector2(115, 15), b, Vector2(15, 15) },
		{ "parent scaled", [&] { a->set_scale(Vector2(2, 2)); }, Vector2(125, 25), b, Vector2(115, 15) },
		// A quarter turn about the pivot (10, 10) puts a's origin at (120, 0) and maps its
		// (x, y) to (120 - y, x): b covers x 100..110, y 10..20.
		{ "parent turned about its pivot", [&] {
			 // The scale is undone first so that only the turn matters. The miss point (115, 15)
			 // is where b would lie if the rotation were ignored.
			 a->set_scale(Vector2(1, 1));
			 a->set_pivot_offset(Vector2(10, 10));
			 a->set_rotation(float(Math_PI / 2));
		 },
				Vector2(105, 15), b, Vector2(115, 15) },
		{ "child moved", [&] {
			 // With the turn undone, a is back at (100, 0) and b covers x 130..140, y 30..40. The
			 // canvas shift of 100 that follows moves this down to y 130..140, and stays in force
			 // for the later steps.
			 a->set_rotation(0);
			 b->set_position(Vector2(30, 30));
		 },
				Vector2(135, 35), b, Vector2(115, 15) },
		{ "canvas moved", [&] { root->set_canvas_transform(Transform2D(0, Vector2(0, 100))); }, Vector2(135, 135), b,
				Vector2(135, 35) },
		{ "a node between moved", [&] { holder->set_position(Vector2(0, 50)); }, Vector2(305, 155), held,
				Vector2(305, 105) },
		// Top-level: placed in the canvas, as if the node between were not there.
		{ "top-level below a moved node", [&] { held->set_as_toplevel(true); }, Vector2(305, 105), held,
				Vector2(305, 155) },
		// A layer's control is placed by the layer, not by the viewport's canvas.
		{ "layer moved", [&] { layer->set_offset(Vector2(0, 400)); }, Vector2(405, 405), layered, Vector2(405, 105) },
	};
	for (const Step &k : steps) {
		SCOPED_TRACE(k.name);
		k.change();
		// Asked twice: a pick leaves nothing behind that changes the next one.
		for (int i = 0; i < 2; i++) {
			EXPECT_EQ(root->gui_pick_control(k.hit_at), k.hit);
			// Only the named control is ruled out here. The miss point may still hit another one,
			// as (115, 15) hits a after the turn.
			EXPECT_NE(root->gui_pick_control(k.miss_at), k.hit);
		}
	}
}

TEST_F(ViewportGuiTest, PressesGoToThePressedControlAndTheLastReleaseMovesTheHover) {
	GuiProbe *a = probe(root, "a", Rect2(0, 0, 50, 50));
	probe(root, "b", Rect2(100, 0, 50, 50));

	send(button(1, true, Vector2(10, 10)));
	EXPECT_TRUE(tree->is_input_handled());
	// A second button goes to the same control, wherever the pointer is.
	send(button(2, true, Vector2(120, 10)));
	send(button(2, false, Vector2(120, 10)));
	// Button 1 is still down, so releasing button 2 does not let go of a.
	EXPECT_EQ(root->gui_get_pressed_control(), a);
	// The hover changes only after the last release is delivered, which is why "a exit" and "b
	// enter" follow it in the log. The position stays local to a, so x is 120 though a is only 50
	// wide.
	send(button(1, false, Vector2(120, 10)));
	EXPECT_EQ(gui_log(), (Log{ "a press1 10,10", "a press2 120,10", "a release2 120,10", "a release1 120,10", "a exit", "b enter" }));
	EXPECT_EQ(root->gui_get_pressed_control(), nullptr);
	EXPECT_EQ(root->gui_get_hovered_control()->get_name(), StringName("b"));

	// A press over nothing stays unhandled.
	send(button(1, true, Vector2(190, 190)));
	EXPECT_FALSE(tree->is_input_handled());
}

TEST_F(ViewportGuiTest, FiltersDecideWhoSeesTheEventOnItsWayUp) {
	GuiProbe *outer = probe(root, "outer", Rect2(0, 0, 100, 100));
	GuiProbe *mid = probe(outer, "mid", Rect2(0, 0, 100, 100));
	GuiProbe *inner = probe(mid, "inner", Rect2(10, 10, 20, 20));
	struct Case {
		const char *name;
		Control::MouseFilter inner_filter;
		Control::MouseFilter mid_filter;
		int button;
		Log expected;
	};
	// All presses land at (15, 15). "inner" sits at (10, 10) and sees 5,5; "mid" and "outer" share
	// the root's origin and see 15,15.
	const Case cases[] = {
		{ "pass goes on", Control::MOUSE_FILTER_PASS, Control::MOUSE_FILTER_STOP, 1, { "inner press1 5,5", "mid press1 15,15" } },
		{ "stop stops", Control::MOUSE_FILTER_STOP, Control::MOUSE_FILTER_STOP, 1, { "inner press1 5,5" } },
		{ "wheel passes stop", Control::MOUSE_FILTER_STOP, Control::MOUSE_FILTER_STOP, 4,
				{ "inner press4 5,5", "mid press4 15,15", "outer press4 15,15" } },
		{ "ignore is travelled through", Control::MOUSE_FILTER_PASS, Control::MOUSE_FILTER_IGNORE, 1,
				{ "inner press1 5,5", "outer press1 15,15" } },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		inner->set_mouse_filter(k.inner_filter);
		mid->set_mouse_filter(k.mid_filter);
		gui_log().clear();
		send(button(k.button, true, Vector2(15, 15)));
		send(button(k.button, false, Vector2(15, 15)));
		// Only the front of the log is compared, as the release adds lines of its own. The size
		// check must be fatal, or the iterator below could run past the end.
		ASSERT_GE(gui_log().size(), k.expected.size());
		EXPECT_EQ(Log(gui_log().begin(), gui_log().begin() + k.expected.size()), k.expected);
	}
}

TEST_F(ViewportGuiTest, ModalControlsSwallowOrCloseOnAPressOutside) {
	probe(root, "under", Rect2(0, 0, 200, 200));
	// Only a subwindow opens as a modal.
	GuiProbe *modal = make_node<GuiProbe>("modal");
	modal->set_as_toplevel(true);
	modal->set_position(Vector2(50, 50));
	modal->set_size(Vector2(20, 20));
	root->add_child(modal);
	struct Case {
		const char *name;
		bool exclusive;
		bool made_this_frame;
		bool pass_on;
		int button;
		Log expected;
		bool still_modal;
	};
	// The press at (5, 5) is outside the modal, which covers 50..70, and over "under". A case
	// closes the modal only if it is not exclusive, was opened in an earlier frame and the button
	// is not the wheel; pass_on then decides whether "under" gets the press.
	const Case cases[] = {
		{ "exclusive", true, false, true, 1, {}, true },
		{ "new this frame", false, true, true, 1, {}, true },
		{ "wheel outside", false, false, true, 4, {}, true },
		{ "closes and stops", false, false, false, 1, { "modal modal_close" }, false },
		{ "closes and passes on", false, false, true, 1, { "modal modal_close", "under press1 5,5" }, false },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		// The counter goes back to 10 for each case, so the modal opens in frame 10 and the press
		// comes either in that same frame or in frame 11.
		engine->set_frames_drawn(10);
		modal->set_pass_on_modal_close_click(k.pass_on);
		modal->show_modal(k.exclusive);
		if (!k.made_this_frame) {
			engine->set_frames_drawn(11);
		}
		gui_log().clear();
		send(button(k.button, true, Vector2(5, 5)));
		// Holds for every row: a press swallowed by the modal counts as handled even when no
		// control logs it.
		EXPECT_TRUE(tree->is_input_handled());
		send(button(k.button, false, Vector2(5, 5)));
		ASSERT_GE(gui_log().size(), k.expected.size());
		EXPECT_EQ(Log(gui_log().begin(), gui_log().begin() + k.expected.size()), k.expected);
		EXPECT_EQ(root->gui_has_modal_stack(), k.still_modal);
		// Rows that keep the modal open take it off the stack here, and it is shown again below,
		// so the next row starts with an empty stack and a visible control.
		if (root->gui_has_modal_stack()) {
			modal->_modal_stack_remove();
		}
		modal->show();
	}
}

TEST_F(ViewportGuiTest, ALeftPressFocusesAndTabMovesTheFocus) {
	// Tab order runs within one control tree.
	GuiProbe *window = probe(root, "window", Rect2(0, 0, 200, 200), Control::MOUSE_FILTER_IGNORE);
	GuiProbe *a = probe(window, "a", Rect2(0, 0, 50, 50));
	GuiProbe *b = probe(window, "b", Rect2(100, 0, 50, 50));
	a->set_focus_mode(Control::FOCUS_ALL);
	b->set_focus_mode(Control::FOCUS_ALL);

	send(button(1, true, Vector2(10, 10)));
	send(button(1, false, Vector2(10, 10)));
	EXPECT_EQ(root->gui_get_focus_owner(), a);
	send(key(KEY_TAB));
	EXPECT_EQ(root->gui_get_focus_owner(), b);
	// With a modifier, Tab still moves the focus: only the arrows are held back.
	send(key(KEY_TAB, true));
	EXPECT_EQ(root->gui_get_focus_owner(), a);

	// A hidden focus owner gives the focus up at the next key.
	a->hide();
	// The owner reads as null straight after hide(); no key is sent before this check.
	EXPECT_EQ(root->gui_get_focus_owner(), nullptr);
}

TEST_F(ViewportGuiTest, EachTouchAndScreenDragStartsUnaccepted) {
	GuiProbe *a = probe(root, "a", Rect2(0, 0, 50, 50));
	probe(root, "b", Rect2(100, 0, 50, 50));
	// The first touch is accepted by a. If that mark carried over to the next event, "b touch" and
	// "b drag" would be missing from the log.
	a->accept = true;
	Ref<InputEventScreenTouch> touch(new_object<InputEventScreenTouch>());
	touch->set_pressed(true);
	touch->set_position(Vector2(10, 10));
	send(touch);
	Ref<InputEventScreenTouch> second(new_object<InputEventScreenTouch>());
	second->set_pressed(true);
	// A second finger, since the first touch is never released.
	second->set_index(1);
	second->set_position(Vector2(110, 10));
	send(second);
	Ref<InputEventScreenDrag> drag(new_object<InputEventScreenDrag>());
	drag->set_position(Vector2(110, 10));
	send(drag);
	EXPECT_EQ(gui_log(), (Log{ "a touch", "b touch", "b drag" }));
}

TEST_F(ViewportGuiTest, ADragStartsPastTenUnitsAndDropsOnRelease) {
	GuiProbe *source = probe(root, "source", Rect2(0, 0, 50, 50));
	GuiProbe *target = probe(root, "target", Rect2(100, 0, 50, 50));
	// Drag notifications stay within one viewport: the exact log after the release has no line
	// from "inner".
	Viewport *nested = make_node<Viewport>("nested");
	root->add_child(nested);
	probe(nested, "inner", Rect2(0, 0, 10, 10));
	source->drag_data = "payload";
	target->accepts_drop = true;

	send(button(1, true, Vector2(10, 10)));
	// The moves since the press are added up: (6, 8) has length exactly 10, which is not past the
	// limit. The next move makes it (6, 9), about 10.8, and the drag starts.
	send(motion(Vector2(16, 18), Vector2(6, 8), 1));
	EXPECT_FALSE(root->gui_is_dragging());
	gui_log().clear();
	send(motion(Vector2(16, 19), Vector2(0, 1), 1));
	ASSERT_TRUE(root->gui_is_dragging());
	// Asked near where the press was: the position less the distance moved.
	EXPECT_EQ(source->drag_asked_at, Vector2(16, 19) - Vector2(6, 9));
	// Further lines may follow, so just the first three are compared. The source is asked before
	// anyone hears of the drag, because its data decides whether there is one.
	EXPECT_EQ(Log(gui_log().begin(), gui_log().begin() + 3), (Log{ "source get_drag_data", "source drag_begin", "target drag_begin" }));

	// Brings the pointer over the target before the release. The relative part is the step from
	// (16, 19) to (110, 10).
	send(motion(Vector2(110, 10), Vector2(94, -9), 1));
	gui_log().clear();
	send(button(1, false, Vector2(110, 10)));
	// The whole log is compared here: the drop comes before the end notifications, and the release
	// itself reaches no control as a button event.
	EXPECT_EQ(gui_log(), (Log{ "target drop payload", "source drag_end", "target drag_end" }));
	EXPECT_FALSE(root->gui_is_dragging());
	EXPECT_EQ(root->gui_get_drag_data().get_type(), Variant::NIL);
	// The release that ends a drag has no pressed control: the unhandled stage sees it.
	EXPECT_FALSE(tree->is_input_handled());
}

TEST_F(ViewportGuiTest, ADragIsTriedOncePerLeftPress) {
	GuiProbe *source = probe(root, "source", Rect2(0, 0, 50, 50));
	send(button(1, true, Vector2(10, 10)));
	// 20 units is past the limit, so the source is asked and offers NIL. The next move brings the
	// total to 35 under the same press, and must not ask again.
	send(motion(Vector2(30, 10), Vector2(20, 0), 1));
	send(motion(Vector2(45, 10), Vector2(15, 0), 1));
	int asked = 0;
	// Counted line by line, because motion lines share the log.
	for (const std::string &line : gui_log()) {
		asked += line == "source get_drag_data";
	}
	EXPECT_EQ(asked, 1);
	EXPECT_FALSE(root->gui_is_dragging());
	(void)source;
}

TEST_F(ViewportGuiTest, TheTooltipShowsOnceThePointerRestsForTheDelay) {
	GuiProbe *a = probe(root, "a", Rect2(0, 0, 50, 50));
	a->set_tooltip("  Hello  ");
	send(motion(Vector2(10, 10)));
	EXPECT_FLOAT_EQ(root->gui_get_tooltip_countdown(), 0.5f);

	// Idle time runs the countdown: 0.5 less 0.3 leaves 0.2. Had the next move not restarted it,
	// the second idle of 0.3 would already show the tooltip; restarted, it takes the third.
	tree->idle(0.3f);
	EXPECT_FLOAT_EQ(root->gui_get_tooltip_countdown(), 0.2f);
	EXPECT_EQ(root->gui_get_tooltip_window(), nullptr);
	// Moving again restarts the delay.
	send(motion(Vector2(12, 10)));
	tree->idle(0.3f);
	EXPECT_EQ(root->gui_get_tooltip_window(), nullptr);
	tree->idle(0.3f);
	TooltipPanel *panel = Object::cast_to<TooltipPanel>(root->gui_get_tooltip_window());
	ASSERT_NE(panel, nullptr);
	EXPECT_EQ(panel->get_parent(), a);
	TooltipLabel *label = Object::cast_to<TooltipLabel>(panel->get_child(0));
	ASSERT_NE(label, nullptr);
	// The spaces around the control's tooltip text are stripped before it is shown.
	EXPECT_EQ(label->get_text(), "Hello");
	// The last pointer position (12, 10) plus an offset of (10, 10). The panel is a child of a,
	// whose origin is the root's, so local and viewport coordinates agree here.
	EXPECT_EQ(panel->get_position(), Vector2(22, 20));

	// Leaving the control clears it.
	send(motion(Vector2(150, 150)));
	EXPECT_EQ(root->gui_get_tooltip_window(), nullptr);
}

// The label inside the shown tooltip is a node like any other: a script may free it, and
// the next move over the control compares against the text it held.
TEST_F(ViewportGuiTest, AFreedTooltipLabelLeavesTheTooltipWorking) {
	GuiProbe *a = probe(root, "a", Rect2(0, 0, 50, 50));
	a->set_tooltip("Hello");
	send(motion(Vector2(10, 10)));
	// One idle step longer than the 0.5 delay is enough to show the tooltip.
	tree->idle(0.6f);
	Control *panel = root->gui_get_tooltip_window();
	ASSERT_NE(panel, nullptr);
	ASSERT_EQ(panel->get_child_count(), 1);
	// The panel stays up without its label, so the moves below must not reach for the freed node.
	free_object(panel->get_child(0));

	// Still over the control: the shown text is asked again, and differs now.
	send(motion(Vector2(12, 10)));
	send(motion(Vector2(14, 11)));
	// A new text guarantees that the next move finds a difference and restarts the delay, whatever
	// the two moves before it did.
	a->set_tooltip("Bye");
	send(motion(Vector2(15, 11)));
	tree->idle(0.6f);
	// The window is fetched again, since the earlier panel pointer may no longer be valid once a
	// new tooltip is shown.
	TooltipPanel *shown = Object::cast_to<TooltipPanel>(root->gui_get_tooltip_window());
	ASSERT_NE(shown, nullptr);
	TooltipLabel *label = Object::cast_to<TooltipLabel>(shown->get_child(0));
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->get_text(), "Bye");
	send(motion(Vector2(150, 150)));
	EXPECT_EQ(root->gui_get_tooltip_window(), nullptr);
}

TEST_F(ViewportGuiTest, TypedTextReachesTheFocusOwnerEvenWithInputDisabled) {
	Label *label = make_node<Label>("label");
	root->add_child(label);
	// The focus mode is set before grab_focus, and the focus is taken before input is disabled, so
	// the label is already the owner when the text arrives.
	label->set_focus_mode(Control::FOCUS_ALL);
	label->grab_focus();
	root->set_disable_input(true);
	// The text comes as a plain string through its own entry point, not as an input event.
	tree->input_text("typed");
	EXPECT_EQ(label->get_text(), "typed");
}
