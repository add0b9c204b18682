// The notifications a script may not send: the lifecycle numbers whose handlers enter a
// node into the engine's lists (tree, parent, groups, canvas, world, viewport) are refused
// by the methods scripts call, with one report and no change; every other number, the
// engine's or the script's own, is delivered as the engine delivers it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine_notifications.h"
#include "scene/3d/spatial.h"
#include "scene/gui/control.h"
#include "scene/gui/line_edit.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/scene/2d/canvas_item_test_support.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/test_utils.h"

namespace {

const char *const REFUSED = " is sent by the engine only: a script cannot send it.";

// What the engine keeps about a node in the tree, as far as a test can read it.
struct Bookkeeping {
	int tree_nodes = 0;
	bool inside = false;
	Node *parent = nullptr;
	int index = -1;
	int children = 0;
	int groups = 0;
	Control *picked = nullptr;

	bool operator==(const Bookkeeping &p_other) const {
		return tree_nodes == p_other.tree_nodes && inside == p_other.inside && parent == p_other.parent &&
				index == p_other.index && children == p_other.children && groups == p_other.groups &&
				picked == p_other.picked;
	}
};

class EngineNotificationsTest : public CanvasItemFixture {
protected:
	void SetUp() override {
		CanvasItemFixture::SetUp();
		root->set_attach_to_screen_rect(Rect2(0, 0, 200, 200));
		root->set_size(Size2(200, 200));
		clear_node_trace();
	}
	void TearDown() override {
		CanvasItemFixture::TearDown();
		clear_node_trace();
	}

	Bookkeeping bookkeeping(Node *p_node) {
		Bookkeeping b;
		b.tree_nodes = tree->get_node_count();
		b.inside = p_node->is_inside_tree();
		b.parent = p_node->get_parent();
		b.index = p_node->get_index();
		b.children = p_node->get_child_count();
		b.groups = p_node->get_groups().size();
		b.picked = root->gui_pick_control(Vector2(10, 10));
		return b;
	}

	static void call_as_script(Object *p_object, const char *p_method, int p_what) {
		const Variant what = p_what;
		const Variant *args[] = { &what };
		Variant::CallError error;
		p_object->call(StringName(p_method), args, 1, error);
		EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
	}
};

// A line edit makes internal children: sent its entering by hand, it used to register them
// a second time, and freeing it walked a child list naming a freed child.
TEST_F(EngineNotificationsTest, LifecycleNumbersFromAScriptChangeNothing) {
	const int refused[] = { Object::NOTIFICATION_POSTINITIALIZE, Object::NOTIFICATION_PREDELETE,
		Node::NOTIFICATION_ENTER_TREE, Node::NOTIFICATION_EXIT_TREE, Node::NOTIFICATION_READY,
		Node::NOTIFICATION_PARENTED, Node::NOTIFICATION_UNPARENTED, Node::NOTIFICATION_INSTANCED,
		CanvasItem::NOTIFICATION_ENTER_CANVAS, CanvasItem::NOTIFICATION_EXIT_CANVAS };
	for (const char *method : { "notification", "propagate_notification" }) {
		for (int what : refused) {
			SCOPED_TRACE(std::string(method) + " " + std::to_string(what));
			LineEdit *edit = make_node<LineEdit>("edit");
			edit->set_size(Size2(50, 20));
			root->add_child(edit);
			const Bookkeeping before = bookkeeping(edit);
			ASSERT_EQ(before.picked, edit);
			{
				ReportCapture capture;
				call_as_script(edit, method, what);
				ASSERT_EQ(capture.count(), 1u);
				EXPECT_EQ(capture.last().function, method);
				EXPECT_EQ(capture.last().condition, "Notification " + std::to_string(what) + REFUSED);
			}
			EXPECT_TRUE(bookkeeping(edit) == before);
			root->remove_child(edit);
			free_object(edit);
			EXPECT_EQ(root->gui_pick_control(Vector2(10, 10)), nullptr);
		}
	}
}

// Numbers are the class's own: 41 enters a spatial into its world but tells a control the
// mouse came in. A propagation is refused when any node of the branch would take the
// number as its lifecycle's, before anything is sent.
TEST_F(EngineNotificationsTest, TheClassDecidesWhatANumberMeans) {
	Control *control = make_node<Control>("control");
	Spatial *spatial = make_node<Spatial>("spatial");
	EXPECT_FALSE(engine_notifications::is_engine_only(control, Control::NOTIFICATION_MOUSE_ENTER));
	EXPECT_TRUE(engine_notifications::is_engine_only(spatial, Spatial::NOTIFICATION_ENTER_WORLD));
	EXPECT_TRUE(engine_notifications::is_engine_only(root, Viewport::NOTIFICATION_ENTER_WORLD));
	EXPECT_FALSE(engine_notifications::is_engine_only(control, 9999));
	free_object(control);

	NodeRecorder *top = new_recorder("A");
	top->record_all = true;
	top->add_child(spatial);
	root->add_child(top);
	clear_node_trace();
	ReportCapture capture;
	call_as_script(top, "propagate_notification", Spatial::NOTIFICATION_ENTER_WORLD);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Notification 41" + std::string(REFUSED));
	EXPECT_TRUE(node_trace_filtered({ "n41" }).empty());
	// To the node alone it is no lifecycle number: delivered.
	call_as_script(top, "notification", Spatial::NOTIFICATION_ENTER_WORLD);
	EXPECT_EQ(node_trace_filtered({ "n41" }), std::vector<std::string>({ "A n41" }));
	EXPECT_EQ(capture.count(), 1u);
	root->remove_child(top);
	free_object(top);
}

// A script's own numbers and the engine's numbers that keep no lists reach the node, and
// through propagation every node of the branch, as before.
TEST_F(EngineNotificationsTest, OtherNumbersAreDelivered) {
	NodeRecorder *a = new_recorder("A");
	NodeRecorder *b = new_recorder("B");
	a->record_all = true;
	b->record_all = true;
	a->add_child(b);
	root->add_child(a);
	ReportCapture capture;
	for (int what : { 9999, -5, int(Node::NOTIFICATION_PAUSED), int(Node::NOTIFICATION_PATH_CHANGED),
				 int(Control::NOTIFICATION_THEME_CHANGED), int(MainLoop::NOTIFICATION_WM_QUIT_REQUEST) }) {
		SCOPED_TRACE(what);
		const std::string kind = "n" + std::to_string(what);
		clear_node_trace();
		call_as_script(a, "notification", what);
		EXPECT_EQ(node_trace_filtered({ kind }), std::vector<std::string>({ "A " + kind }));
		clear_node_trace();
		call_as_script(a, "propagate_notification", what);
		EXPECT_EQ(node_trace_filtered({ kind }), std::vector<std::string>({ "A " + kind, "B " + kind }));
	}
	EXPECT_EQ(capture.count(), 0u);
	root->remove_child(a);
	free_object(a);
}

} // namespace
