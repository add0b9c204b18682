/*
 * Checks that a World creates its scenario and physics space on the running servers with values
 * from the project settings, and that both go when the world does. SetUp brings up settings, queue
 * and visual server before any world exists, and TearDown removes them in reverse, so each test
 * lets go of its worlds and trees first. That something was freed is shown by using its old RID
 * and reading the error the server reports. The last test culls through the visual server's public
 * calls.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/test_utils.h"

namespace {

// Records just the two atlas calls, in order, and inherits the rest from the dummy scene renderer.
struct AtlasRecorder : public RasterizerSceneDummy {
	std::vector<std::string> log;
	void reflection_atlas_set_size(RID, int p_size) override { log.push_back("size " + std::to_string(p_size)); }
	void reflection_atlas_set_subdivision(RID, int p_subdiv) override { log.push_back("subdiv " + std::to_string(p_subdiv)); }
};

// A visual server over the dummy rasterizer, as a headless run has.
class WorldTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	VisualServer *vs = nullptr;

	// A tree's first construction fills caches that live for the process; done here, so
	// the tests' own allocations are what the leak check counts.
	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("VisualServerRaster")) {
			// The base class is registered before the class derived from it.
			ClassDB::register_virtual_class<VisualServer>();
			ClassDB::register_virtual_class<VisualServerRaster>();
		}
		// These are locals because a static function cannot reach the members of the same names;
		// SetUp makes fresh ones for each test.
		ProjectSettings *settings = new_object<ProjectSettings>();
		MessageQueue *queue = new_object<MessageQueue>();
		SceneTree *tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		tree->finish();
		free_object(tree);
		free_object(queue);
		free_object(settings);
	}

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		// The dummy rasterizer is made current first, so that the server created next comes up on
		// it.
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
	}
	void TearDown() override {
		vs->finish();
		free_object(vs);
		free_object(queue);
		free_object(settings);
	}
};

TEST_F(WorldTest, TheRootWorldHoldsAScenarioWithTheAtlasOfTheSettingsFreedWithIt) {
	// Both settings have to be in place before the tree is made, since its root viewport sizes the
	// atlas while it comes up.
	settings->set_setting("rendering/quality/reflections/atlas_size", 1024);
	settings->set_setting("rendering/quality/reflections/atlas_subdiv", 4);
	RasterizerScene *saved = VSG::scene_render;
	AtlasRecorder recorder;
	VSG::scene_render = &recorder;

	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	Ref<World> world = tree->get_root()->get_world();
	ASSERT_TRUE(world.is_valid());
	RID scenario = world->get_scenario();
	EXPECT_TRUE(scenario.is_valid());
	// Comparing the whole log also proves that each call came exactly once, the size before the
	// subdivision.
	EXPECT_EQ(recorder.log, (std::vector<std::string>{ "size 1024", "subdiv 4" }));
	// The test's own reference has to go first, or the world and its scenario would outlive the
	// tree.
	world.unref();
	tree->finish();
	free_object(tree);

	// Gone with the world: the scene server no longer knows it.
	ReportCapture capture;
	vs->scenario_set_debug(scenario, VS::SCENARIO_DEBUG_WIREFRAME);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!scenario\" is true.");
	// The recorder is a local, so the global pointer must be put back before TearDown uses the
	// server.
	VSG::scene_render = saved;
}

TEST_F(WorldTest, AWorldMakesAnActiveSpaceWithTheProjectsGravityAndFreesIt) {
	settings->set_setting("physics/3d/default_gravity", 4.5);
	PhysicsServerSW *physics = new_object<PhysicsServerSW>();
	physics->init();
	RID space;
	{
		// The inner scope ends the world while the physics server still runs; the RID copied to
		// space outlives it for the check below.
		Ref<World> world;
		world.create_new();
		space = world->get_space();
		ASSERT_TRUE(space.is_valid());
		EXPECT_TRUE(physics->space_is_active(space));
		// The space's RID is passed where an area's is expected and gives the values that hold for
		// the whole space. 4.5 is exact in binary and can be compared directly, while 0.1 is not
		// and needs the tolerant comparison.
		EXPECT_EQ(float(physics->area_get_param(space, PhysicsServer::AREA_PARAM_GRAVITY)), 4.5f);
		EXPECT_FLOAT_EQ(float(physics->area_get_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP)), 0.1f);
		// The test sets only the gravity, so this value is the default defined along the way.
		EXPECT_EQ(settings->get_setting("physics/3d/default_angular_damp"), Variant(0.1));
	}
	ReportCapture capture;
	EXPECT_FALSE(physics->space_is_active(space));
	EXPECT_EQ(capture.last().condition, "Condition \"!space\" is true. Returned: false");
	physics->finish();
	free_object(physics);
}

// What a headless game does: a mesh instance with a custom box, culled by script calls.
TEST_F(WorldTest, ScriptCullsFindInstancesThroughTheVisualServer) {
	Ref<World> world;
	world.create_new();
	RID scenario = world->get_scenario();
	RID mesh = vs->mesh_create();
	RID instance = vs->instance_create();
	vs->instance_set_base(instance, mesh);
	vs->instance_set_scenario(instance, scenario);
	// Culls return this object id, not the instance's RID.
	vs->instance_attach_object_instance_id(instance, 4242);
	// The dummy mesh has no box: without a custom box the instance is never indexed.
	EXPECT_EQ(vs->instances_cull_aabb(AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)), scenario).size(), 0);
	vs->instance_set_custom_aabb(instance, AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)));
	// The unit box moves to x 5 to 6, which the query box from x 4 to 6 overlaps.
	vs->instance_set_transform(instance, Transform(Basis(), Vector3(5, 0, 0)));
	Vector<ObjectID> found = vs->instances_cull_aabb(AABB(Vector3(4, -1, -1), Vector3(2, 2, 2)), scenario);
	ASSERT_EQ(found.size(), 1);
	EXPECT_EQ(found[0], 4242u);
	// At x 5.5 and y 0.5 the ray runs along z into the moved box. The next ray, at x 0.5, would
	// hit only the box without its transform.
	EXPECT_EQ(vs->instances_cull_ray(Vector3(5.5f, 0.5f, -10), Vector3(0, 0, 1), scenario).size(), 1);
	EXPECT_EQ(vs->instances_cull_ray(Vector3(0.5f, 0.5f, -10), Vector3(0, 0, 1), scenario).size(), 0);
	vs->free(instance);
	vs->free(mesh);
	// The query that found the instance before now finds nothing, so freeing it also took it out
	// of the scenario's index.
	EXPECT_EQ(vs->instances_cull_aabb(AABB(Vector3(4, -1, -1), Vector3(2, 2, 2)), scenario).size(), 0);
}

} // namespace
