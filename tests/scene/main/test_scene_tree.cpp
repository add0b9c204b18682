// SceneTree's data, construction, init, finish and destruction, and the hooks through
// which nodes tell the tree about themselves.

#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/color.h"
#include "core/io/multiplayer_api.h"
#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/project_settings.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "tests/scene/main/test_scene_tree_probe.h"
#include "tests/test_utils.h"

namespace {

// Walks the list from the front and returns the first entry with that exact name, or nullptr when
// there is none, so callers assert before they dereference. The pointer leads into p_list itself
// and holds only while that list lives and keeps the entry.
const PropertyInfo *find_setting_info(const List<PropertyInfo> &p_list, const String &p_name) {
	for (const List<PropertyInfo>::Element *E = p_list.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			return &E->get();
		}
	}
	return nullptr;
}

} // namespace

// Construction takes two calls, new_object() and then post_initialize(), and init() is left out on
// purpose. The local ProjectSettings is declared before the tree and outlives it, because the tree
// reads its settings while it is being built.
TEST(SceneTreeConstructionTest, FreshTreeStateBeforeInit) {
	ProjectSettings settings;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();

	EXPECT_EQ(SceneTree::get_singleton(), tree);
	EXPECT_EQ(tree->get_frame(), 0);
	EXPECT_EQ(tree->get_node_count(), 0);
	EXPECT_FALSE(tree->is_paused());
	EXPECT_TRUE(tree->is_multiplayer_poll_enabled());
	EXPECT_FALSE(tree->is_input_handled());
	EXPECT_FALSE(tree->is_quit_requested());
	// Both step times start at 1.0, not 0. They hold that value until iteration() or idle() stores
	// the length of a real step.
	EXPECT_EQ(tree->get_physics_step_time(), 1.0f);
	EXPECT_EQ(tree->get_idle_step_time(), 1.0f);
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	EXPECT_TRUE(tree->get_multiplayer().is_valid());
	EXPECT_FALSE(tree->is_debugging_collisions_hint());
	EXPECT_EQ(tree->get_edited_scene_root(), nullptr);

	Viewport *root = tree->get_root();
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(String(root->get_name()), String("root"));
	// Outside any tree until init: nodes added under it get no notifications.
	EXPECT_FALSE(root->is_inside_tree());
	EXPECT_FALSE(root->is_handling_input_locally());
	EXPECT_TRUE(root->get_world().is_valid());
	EXPECT_TRUE(root->is_audio_listener());
	EXPECT_TRUE(root->is_audio_listener_2d());
	EXPECT_TRUE(root->get_hdr());
	EXPECT_TRUE(root->get_physics_object_picking());
	// The multiplayer object already knows the root before init(), although the root is not inside
	// the tree yet.
	EXPECT_EQ(tree->get_multiplayer()->get_root_node(), root);

	free_object(tree);
	EXPECT_EQ(SceneTree::get_singleton(), nullptr);
}

// Building a tree declares its settings in a store that had none of them set. The getters are
// checked first, then the store itself, so a default that differs between the two places shows up.
TEST(SceneTreeConstructionTest, DeclaresItsSettingsWithDefaultsAndHints) {
	ProjectSettings settings;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();

	EXPECT_EQ(tree->get_debug_collisions_color(), Color(0.0, 0.6, 0.7, 0.42));
	EXPECT_EQ(tree->get_debug_collision_contact_color(), Color(1.0, 0.2, 0.1, 0.8));
	EXPECT_EQ(tree->get_debug_navigation_color(), Color(0.1, 1.0, 0.7, 0.4));
	EXPECT_EQ(tree->get_debug_navigation_disabled_color(), Color(1.0, 0.7, 0.1, 0.4));
	EXPECT_EQ(tree->get_collision_debug_contact_count(), 10000);

	// One row per setting: its default, and whether changing it should ask for a restart. Only the
	// two reflection atlas rows and the plain hdr row have restart set; "hdr.mobile" is a setting
	// of its own with a different default.
	const struct {
		const char *name;
		Variant value;
		bool restart;
	} expected[] = {
		{ "debug/shapes/collision/shape_color", Color(0.0, 0.6, 0.7, 0.42), false },
		{ "debug/shapes/collision/contact_color", Color(1.0, 0.2, 0.1, 0.8), false },
		{ "debug/shapes/navigation/geometry_color", Color(0.1, 1.0, 0.7, 0.4), false },
		{ "debug/shapes/navigation/disabled_geometry_color", Color(1.0, 0.7, 0.1, 0.4), false },
		{ "debug/shapes/collision/max_contacts_displayed", 10000, false },
		{ "debug/shapes/collision/draw_2d_outlines", true, false },
		{ "rendering/quality/reflections/atlas_size", 2048, true },
		{ "rendering/quality/reflections/atlas_subdiv", 8, true },
		{ "rendering/quality/filters/msaa", 0, false },
		{ "rendering/quality/filters/use_fxaa", false, false },
		{ "rendering/quality/filters/use_debanding", false, false },
		{ "rendering/quality/depth/hdr", true, true },
		{ "rendering/quality/depth/hdr.mobile", false, false },
		{ "rendering/environment/default_environment", "", false },
		{ "physics/common/enable_object_picking", true, false },
	};
	List<PropertyInfo> listed;
	settings.get_property_list(&listed);
	for (const auto &setting : expected) {
		SCOPED_TRACE(setting.name);
		ASSERT_TRUE(settings.has_setting(setting.name));
		EXPECT_EQ(settings.get_setting(setting.name), setting.value);
		// The revert value is compared apart from the current one. In an untouched store both
		// equal the default, and a setting given a value but no recorded default would fail only
		// here.
		EXPECT_EQ(settings.property_get_revert(setting.name), setting.value);
		const PropertyInfo *info = find_setting_info(listed, setting.name);
		ASSERT_NE(info, nullptr);
		// The usage field is a bit mask, so the single flag is cut out and turned into a bool
		// before it is compared with the table.
		EXPECT_EQ(bool(info->usage & PROPERTY_USAGE_RESTART_IF_CHANGED), setting.restart);
	}

	// Hints are checked only for the settings that limit or shape their input. The strings must
	// match to the letter, order of the enum names included, since a value such as 2 for msaa
	// picks a name by its position.
	const struct {
		const char *name;
		PropertyHint hint;
		const char *hint_string;
	} hints[] = {
		{ "debug/shapes/collision/max_contacts_displayed", PROPERTY_HINT_RANGE, "0,20000,1" },
		{ "rendering/quality/reflections/atlas_size", PROPERTY_HINT_RANGE, "0,8192,or_greater" },
		{ "rendering/quality/reflections/atlas_subdiv", PROPERTY_HINT_RANGE, "0,32,or_greater" },
		{ "rendering/quality/filters/msaa", PROPERTY_HINT_ENUM, "Disabled,2x,4x,8x,16x,AndroidVR 2x,AndroidVR 4x" },
		// The extensions the loaders offer for an Environment: here the text format alone.
		{ "rendering/environment/default_environment", PROPERTY_HINT_FILE, "*.tres" },
	};
	for (const auto &hint : hints) {
		SCOPED_TRACE(hint.name);
		const PropertyInfo *info = find_setting_info(listed, hint.name);
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(info->hint, hint.hint);
		EXPECT_EQ(info->hint_string, String(hint.hint_string));
	}

	free_object(tree);
}

// Values stored before the tree exists must survive the tree's own declaration of defaults. For
// example, max_contacts_displayed is set to 7 and has to stay 7, not fall back to 10000.
// use_debanding is left alone and shows that an untouched neighbour still gets its default.
TEST(SceneTreeConstructionTest, LoadedSettingsReachTheRootViewport) {
	ProjectSettings settings;
	settings.set_setting("rendering/quality/filters/msaa", 2);
	settings.set_setting("rendering/quality/filters/use_fxaa", true);
	settings.set_setting("rendering/quality/depth/hdr", false);
	settings.set_setting("physics/common/enable_object_picking", false);
	settings.set_setting("debug/shapes/collision/max_contacts_displayed", 7);
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();

	EXPECT_EQ(tree->get_root()->get_msaa(), 2);
	EXPECT_TRUE(tree->get_root()->get_use_fxaa());
	EXPECT_FALSE(tree->get_root()->get_use_debanding());
	EXPECT_FALSE(tree->get_root()->get_hdr());
	EXPECT_FALSE(tree->get_root()->get_physics_object_picking());
	EXPECT_EQ(tree->get_collision_debug_contact_count(), 7);

	free_object(tree);
}

namespace {

// Reads ".tres" paths: "plain" ones give a plain resource, any other nothing.
class SceneTreeEnvironmentLoader : public ResourceFormatLoader {
public:
	// The path of the latest load() call. The test reads it to prove that the tree asked this
	// loader, which a null environment alone would not show.
	std::string last_path;

	Ref<Resource> load(const String &p_path, const String &p_original_path, Error *r_error) override {
		(void)p_original_path;
		last_path = p_path.utf8().get_data();
		Ref<Resource> res;
		if (p_path.find("plain") != -1) {
			res.create_new();
		}
		// Callers may pass no error slot, so it is written only when there is one.
		if (r_error) {
			*r_error = res.is_valid() ? OK : ERR_FILE_NOT_FOUND;
		}
		return res;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("tres"); }
};

class SceneTreeLoaderEnvironment : public ::testing::Environment {
public:
	// The plug-in class gets its registry record with its first object: made here, the
	// record does not count against the test.
	void SetUp() override { ResourceFormatLoader::register_class_entry(); }
};

// The variable exists only to make the call run during static initialization, before the tests
// start. GoogleTest takes ownership of the environment, so nothing here deletes it.
const ::testing::Environment *const scene_tree_loader_environment =
		::testing::AddGlobalTestEnvironment(new SceneTreeLoaderEnvironment);

} // namespace

TEST(SceneTreeConstructionTest, DefaultEnvironmentOfBlanksIsEmptyAndANamedOneFailsWithItsReport) {
	ProjectSettings settings;
	// Spaces and a tab count as no path at all. Nothing is reported and the fallback environment
	// stays null.
	settings.set_setting("rendering/environment/default_environment", "  \t ");
	{
		// The block ends this capture before the later cases open their own, so each one counts
		// only its own reports.
		ReportCapture capture;
		SceneTree *tree = new_object<SceneTree>();
		tree->post_initialize();
		EXPECT_EQ(capture.count(), 0u);
		EXPECT_TRUE(tree->get_root()->get_world()->get_fallback_environment().is_null());
		free_object(tree);
	}

	// The path is read through the loader: a file that does not load (the loader says
	// why) and a resource that is not an environment both end in the tree's report.
	Ref<SceneTreeEnvironmentLoader> loader;
	loader.create_new();
	// The loader list is static and outlives the test. The matching removal at the end keeps this
	// loader from answering loads in later tests.
	ResourceLoader::add_resource_format_loader(loader);
	for (const char *path : { "res://missing.tres", "res://plain.tres" }) {
		settings.set_setting("rendering/environment/default_environment", path);
		ReportCapture capture;
		SceneTree *tree = new_object<SceneTree>();
		tree->post_initialize();
		EXPECT_EQ(loader->last_path, std::string(path));
		// At least one report, not exactly one: the failed load may be reported before the tree
		// adds its own. The tree's report has to be the last, which the next check relies on.
		EXPECT_GE(capture.count(), 1u) << path;
		EXPECT_EQ(capture.last().condition,
				"Default Environment as specified in Project Settings (Rendering -> Environment -> Default Environment) could not be loaded.")
				<< path;
		EXPECT_TRUE(tree->get_root()->get_world()->get_fallback_environment().is_null()) << path;
		// Construction went on to the end.
		EXPECT_TRUE(tree->get_root()->get_physics_object_picking()) << path;
		free_object(tree);
	}
	ResourceLoader::remove_resource_format_loader(loader);
}

// With no ProjectSettings object the tree must use the same built-in defaults, 10000 contacts and
// HDR on, without a report. It is then stepped without init(), so both step functions also have to
// cope with a root that is outside the tree.
TEST(SceneTreeConstructionTest, WithoutASettingsStoreTheDefaultsApplyQuietly) {
	ASSERT_EQ(ProjectSettings::get_singleton(), nullptr);
	ReportCapture capture;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(tree->get_collision_debug_contact_count(), 10000);
	EXPECT_TRUE(tree->get_root()->get_hdr());
	tree->iteration(0.1f);
	tree->idle(0.1f);
	EXPECT_EQ(capture.count(), 0u);
	free_object(tree);
}

TEST(SceneTreeConstructionTest, OnlyTheFirstTreeIsTheSingleton) {
	ProjectSettings settings;
	SceneTree *first = new_object<SceneTree>();
	first->post_initialize();
	SceneTree *second = new_object<SceneTree>();
	second->post_initialize();
	EXPECT_EQ(SceneTree::get_singleton(), first);
	// The second tree is freed first to show that its destructor leaves the singleton pointer
	// alone. Only the tree that holds the pointer clears it.
	free_object(second);
	EXPECT_EQ(SceneTree::get_singleton(), first);
	free_object(first);
	EXPECT_EQ(SceneTree::get_singleton(), nullptr);
}

// One probe joins before init() and one after, so both ways into the tree are covered. The count
// of 3 is the root plus the two probes, while "freed" is traced twice because the root is no probe
// and writes no line.
TEST(SceneTreeConstructionTest, DestroyingATreeWithoutFinishFreesItsNodes) {
	ProjectSettings settings;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->get_root()->add_child(new_probe("Before"));
	tree->init();
	tree->get_root()->add_child(new_probe("After"));
	EXPECT_EQ(tree->get_node_count(), 3);
	clear_tree_trace();
	free_object(tree);
	EXPECT_EQ(tree_trace_with("freed").size(), 2u);
}

// The fixture hands over a tree that has already been initialized, so the count starts at 1 for
// the root. A goes under the root and B under A, which makes 3. Removing A takes B out with it and
// brings the count back to 1.
TEST_F(SceneTreeFixture, InitBringsTheRootAndItsNodesIntoTheTree) {
	EXPECT_TRUE(tree->get_root()->is_inside_tree());
	EXPECT_EQ(tree->get_root()->get_tree(), tree);
	EXPECT_EQ(tree->get_node_count(), 1);

	TreeProbe *a = add_probe("A");
	TreeProbe *b = add_probe("B", a);
	EXPECT_TRUE(b->is_inside_tree());
	EXPECT_EQ(tree->get_node_count(), 3);
	EXPECT_EQ(b->get_viewport(), tree->get_root());
	// The root joined "_viewports" while outside the tree; init registered it.
	EXPECT_TRUE(tree->has_group("_viewports"));

	tree->get_root()->remove_child(a);
	EXPECT_EQ(tree->get_node_count(), 1);
	// A removed node no longer belongs to the tree, so the test has to free it.
	free_object(a);
}

TEST(SceneTreeConstructionTest, InitWithoutRootReports) {
	// A tree whose root is gone (after finish) refuses a second init.
	ProjectSettings settings;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	tree->finish();
	EXPECT_EQ(tree->get_root(), nullptr);
	// The capture opens after finish(), so the single report it expects can come only from the
	// second init().
	ReportCapture capture;
	tree->init();
	// Exactly one report means init() stops at the missing root and does not go on to use it.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!root\" is true.");
	free_object(tree);
}

TEST_F(SceneTreeFixture, FinishFreesTheNodesAndSilencesTimers) {
	// The listener is made with new_probe() and never added to the tree. That way finish() does
	// not free it, and it can still hear the signals sent while the other nodes leave.
	TreeProbe *listener = new_probe("Listener");
	add_probe("A");
	tree->connect("node_removed", listener, "on_signal");
	Ref<SceneTreeTimer> timer = tree->create_timer(0.5f);
	timer->connect("timeout", listener, "on_signal_no_args");
	clear_tree_trace();

	tree->finish();
	EXPECT_EQ(tree->get_root(), nullptr);
	// The exit pass ran before the nodes were freed.
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "Listener signal A", "Listener signal root", "A freed" }));

	clear_tree_trace();
	// The test's own reference keeps the timer alive past finish(), so its connections have to be
	// cut explicitly. Emitting by hand then reaches nobody.
	EXPECT_FALSE(timer->is_connected("timeout", listener, "on_signal_no_args"));
	timer->emit_signal("timeout");
	EXPECT_TRUE(tree_trace().empty());
	// The tree no longer counts the timer down.
	tree->idle(1.0f);
	// One second passes for a timer of half a second, yet 0.5 is still left, because finish()
	// dropped the timer from the tree's list.
	EXPECT_EQ(timer->get_time_left(), 0.5f);

	timer.unref();
	free_object(listener);
	free_object(tree);
	// The fixture's pointer is cleared because the tree it named has just been freed.
	tree = nullptr;
}

// A translation loaded on another thread sets its locale there, which tells the tree: the
// walk over the live tree waits for the main thread's flush, and runs once.
TEST_F(SceneTreeFixture, ATranslationChangeFromAWorkerReachesTheNodesOnTheMainThread) {
	TreeProbe *probe = add_probe("probe");
	std::vector<std::thread::id> seen_on;
	probe->on_notify = [&seen_on](TreeProbe *, int p_what) {
		if (p_what == Node::NOTIFICATION_TRANSLATION_CHANGED) {
			seen_on.push_back(std::this_thread::get_id());
		}
	};
	std::thread worker([this]() { tree->notification(MainLoop::NOTIFICATION_TRANSLATION_CHANGED); });
	// Joining first means the notification call has fully returned before the list is read. An
	// empty list then proves that the work was put off, not that it is still running, and no lock
	// is needed.
	worker.join();
	EXPECT_TRUE(seen_on.empty());
	queue->flush();
	ASSERT_EQ(seen_on.size(), 1u);
	EXPECT_EQ(seen_on[0], std::this_thread::get_id());
	// The handler holds a reference to the local vector, while the probe stays in the tree after
	// this test body ends. Dropping the handler keeps a later notification from writing to a
	// vector that is gone.
	probe->on_notify = nullptr;
}

TEST_F(SceneTreeFixture, AFinishedTreeTakesNoticesAndStretchWithoutARoot) {
	tree->finish();
	ASSERT_EQ(tree->get_root(), nullptr);
	ReportCapture capture;
	// The platform may still pass on window-manager notices while it shuts down.
	tree->notification(MainLoop::NOTIFICATION_WM_FOCUS_OUT);
	tree->notification(MainLoop::NOTIFICATION_WM_UNFOCUS_REQUEST);
	tree->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
	// The tree itself records the quit request, so it works with no nodes left to notify.
	EXPECT_TRUE(tree->is_quit_requested());
	// The settings are still kept; there is no root to size.
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(800, 600));
	EXPECT_EQ(tree->get_stretch_mode(), SceneTree::STRETCH_MODE_2D);
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_DISABLED, SceneTree::STRETCH_ASPECT_IGNORE, Size2());
	EXPECT_EQ(capture.count(), 0u);

	free_object(tree);
	tree = nullptr;
}

// For each change the signal that carries the node comes first, as "L signal A", and the bare
// tree_changed follows as "L signal". The listener stays outside the tree so that it causes no
// signals of its own.
TEST_F(SceneTreeFixture, NodeHooksEmitTheTreeSignals) {
	TreeProbe *listener = new_probe("L");
	tree->connect("tree_changed", listener, "on_signal");
	tree->connect("node_added", listener, "on_signal");
	tree->connect("node_removed", listener, "on_signal");
	tree->connect("node_renamed", listener, "on_signal");

	TreeProbe *a = new_probe("A");
	clear_tree_trace();
	tree->get_root()->add_child(a);
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "L signal A", "L signal" }));

	clear_tree_trace();
	a->set_name("Renamed");
	// node_renamed goes out after the name is stored, so the listener already sees the new one.
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "L signal Renamed", "L signal" }));

	clear_tree_trace();
	tree->get_root()->remove_child(a);
	EXPECT_EQ(tree_trace(), (std::vector<std::string>{ "L signal Renamed", "L signal" }));

	free_object(a);
	free_object(listener);
}

TEST_F(SceneTreeFixture, RemovingTheCurrentSceneClearsItBeforeNodeRemoved) {
	TreeProbe *scene = add_probe("Scene");
	tree->set_current_scene(scene);
	ASSERT_EQ(tree->get_current_scene(), scene);

	// This starts as false and only the handler can set it. The check below therefore fails both
	// when the scene is cleared too late and when the signal never arrives.
	bool cleared_before_signal = false;
	TreeProbe *listener = new_probe("L");
	listener->on_ping = [&](TreeProbe *) { cleared_before_signal = tree->get_current_scene() == nullptr; };
	tree->connect("node_removed", listener, "ping");

	tree->get_root()->remove_child(scene);
	EXPECT_TRUE(cleared_before_signal);
	EXPECT_EQ(tree->get_current_scene(), nullptr);

	free_object(scene);
	free_object(listener);
}

namespace {

// Raised only in the child process that fills the callback table, so it starts there at zero.
int idle_callback_calls = 0;
void count_idle_callback() {
	idle_callback_calls++;
}
// Writes into the same trace as the probes, so one comparison covers the order of callbacks and
// node notifications.
void trace_idle_callback() {
	tree_trace().push_back("idle callback");
}

// Both run in a child process: the callbacks are process-wide and cannot be removed.
int refuse_the_257th() {
	// The scene registration has added its own callbacks already.
	const int registered = SceneTree::get_idle_callback_count();
	// Fills exactly the slots that are left. If the limit is 256 and 3 are taken, i runs from 3 to
	// 255 and 253 callbacks are added.
	for (int i = registered; i < SceneTree::MAX_IDLE_CALLBACKS; i++) {
		SceneTree::add_idle_callback(count_idle_callback);
	}
	// Opened after the table is full, so only the refused call can be counted.
	ReportCapture capture;
	SceneTree::add_idle_callback(count_idle_callback);
	const bool reported = capture.count() == 1 &&
			capture.last().condition == "Condition \"idle_callback_count >= MAX_IDLE_CALLBACKS\" is true.";
	ProjectSettings settings;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->call_idle_callbacks();
	free_object(tree);
	// Each callback added in the loop must have run once. Had the refused one been stored, the
	// count would be one higher. The result is an exit code, since the parent process sees nothing
	// else of the child.
	return reported && idle_callback_calls == SceneTree::MAX_IDLE_CALLBACKS - registered ? 0 : 1;
}

int run_callbacks_after_each_entry() {
	SceneTree::add_idle_callback(trace_idle_callback);
	ProjectSettings settings;
	MessageQueue queue;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	TreeProbe *a = new_probe("A");
	// Gives the physics step work to do, so the trace can show that the callback comes after it.
	// Idle processing stays off, which is why A appears once while the callback appears three
	// times: for the step, the frame and the event.
	a->set_physics_process(true);
	tree->get_root()->add_child(a);
	clear_tree_trace();
	tree->iteration(0.1f);
	tree->idle(0.1f);
	Ref<InputEvent> event;
	event.create_new();
	tree->input_event(event);
	const std::vector<std::string> expected = { "A n16", "idle callback", "idle callback", "idle callback" };
	const bool ok = tree_trace() == expected;
	tree->finish();
	free_object(tree);
	return ok ? 0 : 1;
}

} // namespace

TEST(SceneTreeIdleCallbackDeathTest, TheTwoHundredFiftySeventhIsRefused) {
	EXPECT_EXIT(std::exit(refuse_the_257th()), ::testing::ExitedWithCode(0), "");
}

TEST(SceneTreeIdleCallbackDeathTest, CallbacksRunAtTheEndOfEveryStepFrameAndEvent) {
	EXPECT_EXIT(std::exit(run_callbacks_after_each_entry()), ::testing::ExitedWithCode(0), "");
}

TEST(SceneTreeConstructionTest, PendingTransformNoticesAtDestructionAreReported) {
	ProjectSettings settings;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	TreeProbe *waiting = new_probe("Waiting");
	// The probe is linked into the tree's list without being its child. The tree therefore dies
	// with a non-empty list but does not free the probe.
	tree->get_transform_change_list().add(&waiting->transform_link);
	clear_tree_trace();
	{
		ReportCapture capture;
		free_object(tree);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"_first != nullptr\" is true.");
	}
	// Not notified, and no longer linked to the freed list.
	EXPECT_TRUE(tree_trace().empty());
	// If the link were left in place, freeing the probe next would reach into the list that died
	// with the tree.
	EXPECT_FALSE(waiting->transform_link.in_list());
	free_object(waiting);
}
