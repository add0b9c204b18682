// Scene changes and quitting.

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/main/test_scene_tree_probe.h"
#include "tests/test_utils.h"

namespace {

typedef std::vector<std::string> Trace;

} // namespace

// A packed scene built in code: each instance is a new probe of the given name.
class SceneTreeTestScene : public PackedScene {
	ZARVO_CLASS(SceneTreeTestScene, PackedScene);

public:
	std::string name = "Scene";

	Node *instance(GenEditState) const override { return new_probe(name.c_str()); }

	SceneTreeTestScene() = default;
};

namespace {

class ScenesEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<PackedScene>();
		ClassDB::register_class<SceneTreeTestScene>();
	}
};

const ::testing::Environment *const scenes_environment = ::testing::AddGlobalTestEnvironment(new ScenesEnvironment);

Ref<PackedScene> scene_named(const char *p_name) {
	Ref<SceneTreeTestScene> scene;
	scene.create_new();
	scene->name = p_name;
	return scene;
}

} // namespace

class SceneTreeScenesTest : public SceneTreeFixture {
protected:
	TreeProbe *old_scene = nullptr;

	void SetUp() override {
		SceneTreeFixture::SetUp();
		old_scene = add_probe("Old");
		tree->set_current_scene(old_scene);
		clear_tree_trace();
	}
};

TEST_F(SceneTreeScenesTest, ASwitchWaitsForTheQueueThenReplacesTheScene) {
	EXPECT_EQ(tree->change_scene_to(scene_named("New")), OK);
	// The new scene exists but stays outside the tree until the flush.
	EXPECT_EQ(tree->get_current_scene(), old_scene);
	EXPECT_TRUE(tree_trace().empty());

	queue->flush();
	EXPECT_EQ(tree_trace(), (Trace{ "Old freed" }));
	Node *current = tree->get_current_scene();
	ASSERT_NE(current, nullptr);
	EXPECT_EQ(String(current->get_name()), String("New"));
	EXPECT_TRUE(current->is_inside_tree());
	EXPECT_EQ(current->get_parent(), tree->get_root());
	EXPECT_EQ(tree->get_root()->get_child(tree->get_root()->get_child_count() - 1), current);
}

TEST_F(SceneTreeScenesTest, TwoSwitchesInOneFrameEndOnTheSecond) {
	ASSERT_EQ(tree->change_scene_to(scene_named("First")), OK);
	ASSERT_EQ(tree->change_scene_to(scene_named("Second")), OK);
	queue->flush();
	EXPECT_EQ(tree_trace(), (Trace{ "Old freed", "First freed" }));
	ASSERT_NE(tree->get_current_scene(), nullptr);
	EXPECT_EQ(String(tree->get_current_scene()->get_name()), String("Second"));
}

TEST_F(SceneTreeScenesTest, ANullSceneLeavesTheTreeWithoutOne) {
	EXPECT_EQ(tree->change_scene_to(Ref<PackedScene>()), OK);
	queue->flush();
	EXPECT_EQ(tree_trace(), (Trace{ "Old freed" }));
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);
}

TEST_F(SceneTreeScenesTest, ASwitchAfterQuitFreesBothScenes) {
	ASSERT_EQ(tree->change_scene_to(scene_named("New")), OK);
	tree->quit();
	queue->flush();
	EXPECT_EQ(tree_trace(), (Trace{ "Old freed", "New freed" }));
	EXPECT_EQ(tree->get_current_scene(), nullptr);
}

TEST_F(SceneTreeScenesTest, ASwitchStillQueuedWhenTheTreeFinishesFreesTheNewScene) {
	// The frame loop may end without a quit request (a run limited to its first frame);
	// the start-up code flushes the queue once more after finish, when there is no root.
	ASSERT_EQ(tree->change_scene_to(scene_named("New")), OK);
	tree->finish();
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	clear_tree_trace();
	queue->flush();
	EXPECT_EQ(tree_trace(), (Trace{ "New freed" }));
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	free_object(tree);
	tree = nullptr;
}

TEST_F(SceneTreeScenesTest, ASwitchToANodeAlreadyPlacedIsRefused) {
	TreeProbe *other = add_probe("Other");
	clear_tree_trace();
	ReportCapture capture;
	for (Node *placed : { static_cast<Node *>(old_scene), static_cast<Node *>(tree->get_root()),
				 static_cast<Node *>(other) }) {
		tree->call("_change_scene", placed);
	}
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_to && (p_to->get_parent() || p_to->is_inside_tree())\" is true.");
	EXPECT_TRUE(tree_trace().empty());
	EXPECT_EQ(tree->get_current_scene(), old_scene);
	EXPECT_EQ(tree->get_root()->get_child_count(), 2);
}

TEST_F(SceneTreeScenesTest, FailuresReportAndQueueNothing) {
	ReportCapture capture;
	EXPECT_EQ(tree->change_scene("res://missing.tscn"), ERR_CANT_OPEN);
	// The text loader cannot open the file, and then the loader says why nothing loaded.
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].function, "load_interactive");
	EXPECT_EQ(capture.reports[0].condition, "Condition \"err != OK\" is true. Returned: Ref<ResourceInteractiveLoader>()");

	Ref<PackedScene> empty;
	empty.create_new();
	EXPECT_EQ(tree->change_scene_to(empty), ERR_CANT_CREATE);
	EXPECT_EQ(capture.last().condition, "Condition \"!new_scene\" is true. Returned: ERR_CANT_CREATE");

	// A scene built in code has no file to reload from.
	EXPECT_EQ(tree->reload_current_scene(), ERR_CANT_OPEN);
	queue->flush();
	EXPECT_EQ(tree->get_current_scene(), old_scene);
	EXPECT_TRUE(tree_trace().empty());

	tree->set_current_scene(nullptr);
	const size_t before = capture.count();
	EXPECT_EQ(tree->reload_current_scene(), ERR_UNCONFIGURED);
	ASSERT_EQ(capture.count(), before + 1);
	EXPECT_EQ(capture.last().condition, "Condition \"!current_scene\" is true. Returned: ERR_UNCONFIGURED");
}

namespace {

// Reads ".tstscn" paths: "plain" ones give a resource that is not a scene, any other a
// scene whose instances are named "Loaded".
class SceneTreeSceneLoader : public ResourceFormatLoader {
public:
	int loads = 0;

	Ref<Resource> load(const String &p_path, const String &p_original_path, Error *r_error) override {
		(void)p_original_path;
		loads++;
		if (r_error) {
			*r_error = OK;
		}
		if (p_path.find("plain") != -1) {
			Ref<Resource> plain;
			plain.create_new();
			return plain;
		}
		Ref<SceneTreeTestScene> scene;
		scene.create_new();
		scene->name = "Loaded";
		return scene;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("tstscn"); }
};

} // namespace

TEST_F(SceneTreeScenesTest, AScenePathIsLoadedThroughTheResourceLoader) {
	Ref<SceneTreeSceneLoader> loader;
	loader.create_new();
	ResourceLoader::add_resource_format_loader(loader);
	{
		// A resource that is not a scene: refused without a report of the tree's own.
		ReportCapture capture;
		EXPECT_EQ(tree->change_scene("res://plain.tstscn"), ERR_CANT_OPEN);
		EXPECT_EQ(capture.count(), 0u);
		EXPECT_EQ(loader->loads, 1);
	}
	EXPECT_EQ(tree->change_scene("res://level.tstscn"), OK);
	EXPECT_EQ(tree->get_current_scene(), old_scene);
	queue->flush();
	EXPECT_EQ(tree_trace(), (Trace{ "Old freed" }));
	Node *current = tree->get_current_scene();
	ASSERT_NE(current, nullptr);
	EXPECT_EQ(String(current->get_name()), String("Loaded"));

	// Reloading reads the scene's file again and replaces it at the next flush.
	current->set_filename("res://level.tstscn");
	clear_tree_trace();
	EXPECT_EQ(tree->reload_current_scene(), OK);
	queue->flush();
	EXPECT_EQ(tree_trace(), (Trace{ "Loaded freed" }));
	ASSERT_NE(tree->get_current_scene(), nullptr);
	EXPECT_NE(tree->get_current_scene(), current);
	ResourceLoader::remove_resource_format_loader(loader);
}

TEST_F(SceneTreeScenesTest, OnlyAChildOfTheRootCanBeTheCurrentScene) {
	TreeProbe *grandchild = add_probe("Grandchild", old_scene);
	ReportCapture capture;
	tree->set_current_scene(grandchild);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_scene && p_scene->get_parent() != root\" is true.");
	EXPECT_EQ(tree->get_current_scene(), old_scene);

	tree->set("current_scene", Variant());
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	EXPECT_EQ(capture.count(), 1u);
}

// ---- Quitting, in child processes: the exit code and its flag belong to the process ----

namespace {

int quit_with(int p_before, int p_code) {
	ProjectSettings settings;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	if (p_before >= 0) {
		OS::get_singleton()->set_exit_code(p_before);
	}
	tree->quit(p_code);
	const bool stops = tree->is_quit_requested() && tree->iteration(0.1f) && tree->idle(0.1f);
	const int code = OS::get_singleton()->get_exit_code();
	free_object(tree);
	return stops ? code : 100;
}

} // namespace

TEST(SceneTreeQuitDeathTest, TheExitCodeFollowsTheCallAndAnEarlierCode) {
	const struct {
		int before;
		int code;
		int expected;
	} cases[] = {
		{ -1, -1, 0 }, // no code set: 0
		{ 5, -1, 5 }, // a script's code stays
		{ 5, 3, 3 }, // an explicit code wins
		{ -1, 0, 0 },
		{ 0, -1, 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.before);
		SCOPED_TRACE(c.code);
		EXPECT_EXIT(std::exit(quit_with(c.before, c.code)), ::testing::ExitedWithCode(c.expected), "");
	}
}
