/*
 * Checks two effects of a physics server's lifetime on shared state: its construction chooses the
 * broad phase that later spaces create, and its destruction releases objects still queued for a
 * shape update.
 */
#include <gtest/gtest.h>

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics/space_sw.h"
#include "tests/servers/physics/broad_phase_test_helpers.h"
#include "tests/test_utils.h"

TEST(PhysicsServerSWBroadPhase, TheUseBvhSettingChoosesTheBroadPhaseOfEverySpaceMadeAfter) {
	// The creation function is static and outlasts each server, so it is saved here and restored
	// at the end.
	BroadPhaseSW::CreateFunction saved = BroadPhaseSW::create_function;
	ProjectSettings *settings = new_object<ProjectSettings>();
	const struct {
		Variant value;
		bool tree;
	} rows[] = { { Variant(true), true }, { Variant(false), false }, { Variant(0), false }, { Variant(2), true } };
	for (const auto &row : rows) {
		settings->set_setting("physics/3d/zarvo_physics/use_bvh", row.value);
		// A new server is made for each row because the setting takes effect during construction.
		// Non-boolean values count by truth: 0 selects the octree and 2 the tree.
		PhysicsServerSW *server = new_object<PhysicsServerSW>();
		EXPECT_EQ(BroadPhaseSW::create_function, row.tree ? &create_broad_phase_bvh : &create_broad_phase_octree);
		SpaceSW *space = new_object<SpaceSW>();
		EXPECT_EQ(dynamic_cast<BroadPhaseBVH *>(space->get_broadphase()) != nullptr, row.tree);
		EXPECT_EQ(dynamic_cast<BroadPhaseOctree *>(space->get_broadphase()) != nullptr, !row.tree);
		free_object(space);
		free_object(server);
	}
	free_object(settings);
	BroadPhaseSW::create_function = saved;
}

TEST(PhysicsServerSWBroadPhase, QueuedObjectsThatOutliveTheServerLeaveItsList) {
	PhysicsServerSW *server = new_object<PhysicsServerSW>();
	// Declared outside the block so that its owner list can still be read after the body is
	// destroyed.
	TestBoxShapeSW shape;
	{
		TestCollisionObjectSW body;
		body.add_shape(&shape);
		EXPECT_TRUE(body.is_shape_update_pending());
		// The body is still queued at this point, so the server must clear its pending mark while
		// going away.
		free_object(server);
		EXPECT_FALSE(body.is_shape_update_pending());
		EXPECT_EQ(PhysicsServerSW::singleton_sw, nullptr);
		// With no server to apply it, an edit is reported rather than lost in silence.
		ReportCapture capture;
		body.remove_shape(0);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Parameter \"server\" is null.");
	}
	EXPECT_TRUE(shape.get_owners().empty());
}
