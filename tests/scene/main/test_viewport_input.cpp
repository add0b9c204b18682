// The path of an event from the tree into a viewport: the three stages, the handled flag,
// the picking queue and the pointer queries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/input_map.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/project_settings.h"
#include "main/input_default.h"
#include "scene/2d/node_2d.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/test_utils.h"

namespace {

// Collects callback lines in one shared list, so their order is the order in which the nodes were
// called. Tests send events in through the tree, a viewport or the input singleton, then compare
// this log, the handled flags, the queued pick events or the mouse position. The fixture builds
// settings, engine, input map, input and a tree with a 100x100 root for each test. It empties the
// log before and after, because the static list outlives a single test.
std::vector<std::string> &input_log() {
	static std::vector<std::string> log;
	return log;
}

// Logs "<name> <stage>" for each callback; handles the event when told to.
class InputSink : public Node {
	ZARVO_CLASS(InputSink, Node);

public:
	// Which set_input_as_handled the sink calls: the tree's, or that of the viewport it sits in.
	// The two differ only in effect when that viewport handles input locally.
	enum Handle {
		HANDLE_NONE,
		HANDLE_TREE,
		HANDLE_VIEWPORT,
	};
	Handle handle_in_input = HANDLE_NONE;
	Handle handle_in_unhandled = HANDLE_NONE;

	void _input(const Ref<InputEvent> &) { _record("input", handle_in_input); }
	void _unhandled_input(const Ref<InputEvent> &) { _record("unhandled", handle_in_unhandled); }
	// Passes HANDLE_NONE, so a sink cannot stop an event from the key stage.
	void _unhandled_key_input(const Ref<InputEvent> &) { _record("key", HANDLE_NONE); }

protected:
	static void register_methods() {
		ClassDB::bind_method("_input", &InputSink::_input);
		ClassDB::bind_method("_unhandled_input", &InputSink::_unhandled_input);
		ClassDB::bind_method("_unhandled_key_input", &InputSink::_unhandled_key_input);
	}

private:
	// Writes the line before marking the event, so the node that handles it still shows in the
	// log. Either way of marking needs the sink to be inside a tree.
	void _record(const char *p_stage, Handle p_handle) {
		input_log().push_back(std::string(String(get_name()).utf8().get_data()) + " " + p_stage);
		if (p_handle == HANDLE_TREE) {
			get_tree()->set_input_as_handled();
		} else if (p_handle == HANDLE_VIEWPORT) {
			get_viewport()->set_input_as_handled();
		}
	}
};

class ViewportInputEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		register_input_event_classes();
		ClassDB::register_class<InputMap>();
		ClassDB::register_class<InputDefault>();
		InputSink::register_class_entry();
	}
};

// Initialising this constant registers the environment before main runs, and its SetUp then runs
// once ahead of the tests. GoogleTest owns the object and deletes it.
const ::testing::Environment *const viewport_input_environment =
		::testing::AddGlobalTestEnvironment(new ViewportInputEnvironment);

// Finishes construction with post_initialize and names the node, as the log prints that name. A
// node that never gets a parent has to be freed by the test that made it.
template <class T>
T *make_node(const char *p_name) {
	T *node = new_object<T>();
	node->post_initialize();
	node->set_name(p_name);
	return node;
}

class ViewportInputTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	Engine *engine = nullptr;
	// True only when SetUp had to create the engine; TearDown must leave an engine that was
	// already there alone.
	bool own_engine = false;
	InputMap *map = nullptr;
	InputDefault *input = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		engine = Engine::get_singleton();
		if (!engine) {
			engine = new_object<Engine>();
			own_engine = true;
		}
		map = new_object<InputMap>();
		map->load_from_globals();
		input = new_object<InputDefault>();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
		// Screen rect and size match and start at the origin, so screen positions reach the root
		// unscaled and unshifted unless a test changes the rect.
		root->set_attach_to_screen_rect(Rect2(0, 0, 100, 100));
		root->set_size(Size2(100, 100));
		input_log().clear();
	}
	void TearDown() override {
		// The tree is finished and freed first, while the input, map, engine and settings it was
		// built on still exist.
		tree->finish();
		free_object(tree);
		free_object(input);
		free_object(map);
		if (own_engine) {
			free_object(engine);
		}
		free_object(settings);
		input_log().clear();
	}

	// Turns on all three kinds of input callback, so a line absent from the log means the event
	// was stopped or never sent to that stage.
	InputSink *sink(Node *p_parent, const char *p_name) {
		InputSink *s = make_node<InputSink>(p_name);
		p_parent->add_child(s);
		s->set_process_input(true);
		s->set_process_unhandled_input(true);
		s->set_process_unhandled_key_input(true);
		return s;
	}

	static Ref<InputEvent> key() {
		Ref<InputEventKey> k(new_object<InputEventKey>());
		k->set_scancode(KEY_ENTER);
		k->set_pressed(true);
		return k;
	}
	static Ref<InputEvent> click(const Vector2 &p_at = Vector2()) {
		Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
		mb->set_button_index(1);
		mb->set_pressed(true);
		mb->set_position(p_at);
		mb->set_global_position(p_at);
		return mb;
	}
	static Ref<InputEvent> motion(const Vector2 &p_at) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		return mm;
	}

	using Log = std::vector<std::string>;
};

} // namespace

TEST_F(ViewportInputTest, StagesRunLastNodeFirstAndKeysAloneReachTheKeyStage) {
	sink(root, "a");
	sink(root, "b");

	tree->input_event(key());
	// b was added last and so leads each stage, and a stage goes through both nodes before the
	// next one starts.
	EXPECT_EQ(input_log(), (Log{ "b input", "a input", "b unhandled", "a unhandled", "b key", "a key" }));

	input_log().clear();
	tree->input_event(click());
	EXPECT_EQ(input_log(), (Log{ "b input", "a input", "b unhandled", "a unhandled" }));
}

TEST_F(ViewportInputTest, TheTreeFlagStopsEveryLaterCallAndStage) {
	struct Case {
		const char *name;
		InputSink::Handle in_input;
		InputSink::Handle in_unhandled;
		Log expected;
	};
	const Case cases[] = {
		// The root does not handle locally: its flag is the tree's.
		{ "input, tree", InputSink::HANDLE_TREE, InputSink::HANDLE_NONE, { "b input" } },
		{ "input, viewport", InputSink::HANDLE_VIEWPORT, InputSink::HANDLE_NONE, { "b input" } },
		{ "unhandled", InputSink::HANDLE_NONE, InputSink::HANDLE_TREE, { "b input", "a input", "b unhandled" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		InputSink *a = sink(root, "a");
		InputSink *b = sink(root, "b");
		b->handle_in_input = c.in_input;
		b->handle_in_unhandled = c.in_unhandled;
		input_log().clear();
		// A key is sent because it would go through all three stages if nothing stopped it, so
		// each missing line counts.
		tree->input_event(key());
		EXPECT_EQ(input_log(), c.expected);
		// Both sinks leave the tree before they are freed, so the next case starts with a bare
		// root and fresh handle settings.
		root->remove_child(a);
		root->remove_child(b);
		free_object(a);
		free_object(b);
	}
}

TEST_F(ViewportInputTest, ALocallyHandledEventStillReachesEveryInputCallback) {
	Viewport *sub = make_node<Viewport>("sub");
	root->add_child(sub);
	ASSERT_TRUE(sub->is_handling_input_locally());
	sink(sub, "a");
	InputSink *b = sink(sub, "b");
	b->handle_in_input = InputSink::HANDLE_VIEWPORT;

	// Calls the viewport directly instead of going through the tree. b marks the event through
	// sub, which keeps the flag to itself: a is still called and the tree's flag stays false.
	sub->input(key());
	EXPECT_EQ(input_log(), (Log{ "b input", "a input" }));
	EXPECT_TRUE(sub->is_input_handled());
	EXPECT_FALSE(tree->is_input_handled());
	// The next event starts unhandled.
	b->handle_in_input = InputSink::HANDLE_NONE;
	sub->input(key());
	EXPECT_FALSE(sub->is_input_handled());
}

TEST_F(ViewportInputTest, AnUnattachedOrDisabledViewportIgnoresTheTree) {
	Viewport *sub = make_node<Viewport>("sub");
	root->add_child(sub);
	sub->set_handle_input_locally(false);
	sink(sub, "s");

	tree->input_event(key());
	EXPECT_TRUE(input_log().empty());

	sub->set_attach_to_screen_rect(Rect2(0, 0, 10, 10));
	tree->input_event(key());
	// One sink gives three lines, one per stage, once the viewport has a screen rect.
	EXPECT_EQ(input_log().size(), 3u);

	input_log().clear();
	// The screen rect is still set here, so disabling input alone is enough to silence the
	// viewport.
	sub->set_disable_input(true);
	tree->input_event(key());
	EXPECT_TRUE(input_log().empty());
}

TEST_F(ViewportInputTest, OutsideTheTreeTheEntryPointsOnlyReport) {
	Viewport *loose = make_node<Viewport>("loose");
	loose->set_handle_input_locally(false);
	{
		ReportCapture errors;
		loose->input(key());
		loose->unhandled_input(key());
		loose->set_input_as_handled();
		EXPECT_FALSE(loose->is_input_handled());
		// One report per call, in call order: index 0 is input, 2 is set_input_as_handled, and the
		// last is is_input_handled, whose text also names the returned value.
		ASSERT_EQ(errors.count(), 4u);
		EXPECT_EQ(errors.reports[0].condition, "Condition \"!is_inside_tree()\" is true.");
		EXPECT_EQ(errors.reports[2].function, "set_input_as_handled");
		EXPECT_EQ(errors.last().condition, "Condition \"!is_inside_tree()\" is true. Returned: false");
	}
	free_object(loose);
}

TEST_F(ViewportInputTest, PickingQueuesOnlyPointerAndKeyEventsLeftUnhandled) {
	root->set_physics_object_picking(true);
	Ref<InputEventJoypadButton> joy(new_object<InputEventJoypadButton>());
	Ref<InputEventScreenTouch> touch(new_object<InputEventScreenTouch>());
	Ref<InputEventScreenDrag> drag(new_object<InputEventScreenDrag>());
	tree->input_event(key());
	tree->input_event(click());
	tree->input_event(motion(Vector2(1, 1)));
	tree->input_event(touch);
	tree->input_event(drag);
	tree->input_event(joy);
	// Six events went in and the joypad button is the one not queued. No physics frame runs in
	// this test, so nothing drains the queue between the checks.
	EXPECT_EQ(root->get_pick_events().size(), 5);

	InputSink *s = sink(root, "s");
	// Handling in the unhandled stage is already early enough to keep the key out of the queue, so
	// the count stays at 5.
	s->handle_in_unhandled = InputSink::HANDLE_TREE;
	tree->input_event(key());
	EXPECT_EQ(root->get_pick_events().size(), 5);

	// Switching picking off forgets what waits.
	root->set_physics_object_picking(false);
	EXPECT_EQ(root->get_pick_events().size(), 0);
}

TEST_F(ViewportInputTest, EventsAndTheMouseAreLocalizedThroughScreenAndCanvasTransforms) {
	// Shown at twice its size from (10, 20), with the canvas moved by (5, 0).
	root->set_attach_to_screen_rect(Rect2(10, 20, 200, 200));
	root->set_global_canvas_transform(Transform2D(0, Vector2(5, 0)));
	const Vector2 screen(30, 60);
	// Undoes the screen rect first, then the canvas shift: x is (30 - 10) / 2 - 5 = 5 and y is (60
	// - 20) / 2 = 20.
	const Vector2 expected((30 - 10) / 2.0f - 5, (60 - 20) / 2.0f);

	const Ref<InputEvent> local = root->localize_input(motion(screen));
	EXPECT_EQ(Object::cast_to<InputEventMouseMotion>(local.ptr())->get_position(), expected);

	input->parse_input_event(motion(screen));
	EXPECT_EQ(root->get_mouse_position(), expected);
	// The final transform carries the canvas shift alone; the offset and doubling of the screen
	// rect are not part of it.
	EXPECT_EQ(root->get_final_transform(), Transform2D(0, Vector2(5, 0)));
}

TEST_F(ViewportInputTest, CanvasItemsReadTheMouseInCanvasAndLocalSpace) {
	CanvasLayer *layer = make_node<CanvasLayer>("layer");
	layer->set_offset(Vector2(100, 0));
	root->add_child(layer);
	Node2D *item = make_node<Node2D>("item");
	item->set_position(Vector2(10, 10));
	layer->add_child(item);

	input->parse_input_event(motion(Vector2(150, 20)));
	// The layer's offset comes off first: (150 - 100, 20) is (50, 20). Local space then takes off
	// the item's own position, (10, 10), which leaves (40, 10).
	EXPECT_EQ(item->get_global_mouse_position(), Vector2(50, 20));
	EXPECT_EQ(item->get_local_mouse_position(), Vector2(40, 10));

	Node2D *loose = make_node<Node2D>("loose");
	{
		ReportCapture errors;
		EXPECT_EQ(loose->get_global_mouse_position(), Vector2());
		EXPECT_EQ(loose->get_local_mouse_position(), Vector2());
		// One report for each query, so the local one does not report a second time for the global
		// position.
		EXPECT_EQ(errors.count(), 2u);
	}
	free_object(loose);
}
