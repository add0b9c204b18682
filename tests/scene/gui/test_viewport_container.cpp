// ViewportContainer: stretch and shrink sizing, the minimum size, the mapping of events
// into its child viewports and the update modes it gives them.

#include <gtest/gtest.h>

#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/project_settings.h"
#include "scene/gui/viewport_container.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/test_utils.h"

namespace {

// One list for all sinks, so a test sees in a single sequence what reached either viewport. It
// outlives each test, which is why SetUp clears it.
std::vector<Vector2> &seen_positions() {
	static std::vector<Vector2> seen;
	return seen;
}

// Records where the mouse events reaching its viewport's _input stage are.
class PositionSink : public Node {
	ZARVO_CLASS(PositionSink, Node);

public:
	void _input(const Ref<InputEvent> &p_event) {
		// The cast gives null for events that are not mouse events, so those leave no entry.
		if (const InputEventMouse *m = Object::cast_to<InputEventMouse>(p_event.ptr())) {
			seen_positions().push_back(m->get_position());
		}
	}

protected:
	static void register_methods() { ClassDB::bind_method("_input", &PositionSink::_input); }
};

// Makes a node ready for add_child(): post_initialize() runs before the name is set. The caller
// owns the node until it gets a parent.
template <class T>
T *make_node(const char *p_name) {
	T *node = new_object<T>();
	node->post_initialize();
	node->set_name(p_name);
	return node;
}

// A container with two viewports of different shapes and one plain node, which is there so that
// the container also meets a child that is no viewport. Settings and queue are created before the
// tree and freed after it.
class ViewportContainerTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	SceneTree *tree = nullptr;
	ViewportContainer *container = nullptr;
	Viewport *a = nullptr;
	Viewport *b = nullptr;

	static void SetUpTestSuite() {
		register_input_event_classes();
		PositionSink::register_class_entry();
	}

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		// The screen rectangle and the root size match, so event positions need no scaling on
		// their way to the container.
		tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 400, 400));
		tree->get_root()->set_size(Size2(400, 400));
		container = make_node<ViewportContainer>("container");
		a = make_node<Viewport>("a");
		b = make_node<Viewport>("b");
		a->set_size(Size2(64, 32));
		b->set_size(Size2(16, 128));
		container->add_child(a);
		container->add_child(b);
		container->add_child(make_node<Node>("plain"));
		tree->get_root()->add_child(container);
		seen_positions().clear();
	}
	void TearDown() override {
		tree->finish();
		free_object(tree);
		// Messages still waiting after the tree is gone are flushed before the queue itself is
		// freed.
		queue->flush();
		free_object(queue);
		free_object(settings);
	}
};

} // namespace

TEST_F(ViewportContainerTest, SizesFollowStretchAndShrink) {
	// The larger value of each axis over both viewports: width 64 from a, height 128 from b.
	EXPECT_EQ(container->get_minimum_size(), Size2(64, 128));
	container->set_size(Size2(300, 200));
	container->set_stretch(true);
	// With stretch on, the children follow the container, so they no longer set a minimum for it.
	EXPECT_EQ(container->get_minimum_size(), Size2());
	container->set_stretch_shrink(2);
	EXPECT_EQ(a->get_size(), Size2(150, 100));
	EXPECT_EQ(b->get_size(), Size2(150, 100));
	{
		ReportCapture errors;
		// A shrink below 1 is reported and leaves the old value of 2 in place, which keeps the
		// division of the size valid.
		container->set_stretch_shrink(0);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.last().condition, "Condition \"p_shrink < 1\" is true.");
	}
	EXPECT_EQ(container->get_stretch_shrink(), 2);
	// A later resize reaches the children too, still divided by the shrink: 400 x 300 becomes 200
	// x 150.
	container->set_size(Size2(400, 300));
	EXPECT_EQ(a->get_size(), Size2(200, 150));
}

TEST_F(ViewportContainerTest, EventsReachEnabledChildrenInTheirOwnCoordinates) {
	container->set_position(Vector2(10, 20));
	container->set_size(Size2(300, 200));
	container->set_stretch(true);
	container->set_stretch_shrink(2);
	PositionSink *in_a = make_node<PositionSink>("in_a");
	a->add_child(in_a);
	in_a->set_process_input(true);
	PositionSink *in_b = make_node<PositionSink>("in_b");
	b->add_child(in_b);
	in_b->set_process_input(true);
	// b has a listening sink as well, so only this switch keeps the event from it.
	b->set_disable_input(true);

	Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
	mm->set_position(Vector2(110, 70));
	tree->input_event(mm);
	// The container's position comes off first, then the shrink divides: (110 - 10, 70 - 20) is
	// (100, 50), halved to (50, 25). A single entry also shows that b's sink got nothing.
	EXPECT_EQ(seen_positions(), (std::vector<Vector2>{ Vector2(50, 25) }));
}

TEST_F(ViewportContainerTest, ChildrenUpdateOnlyWhileTheContainerIsVisible) {
	EXPECT_EQ(a->get_update_mode(), Viewport::UPDATE_ALWAYS);
	// The container's viewports do not mark input as handled on their own.
	EXPECT_FALSE(a->is_handling_input_locally());
	container->hide();
	// Hiding the container switches off both viewports, and showing it restores the mode.
	EXPECT_EQ(a->get_update_mode(), Viewport::UPDATE_DISABLED);
	EXPECT_EQ(b->get_update_mode(), Viewport::UPDATE_DISABLED);
	container->show();
	EXPECT_EQ(a->get_update_mode(), Viewport::UPDATE_ALWAYS);
}
