// NavigationMeshInstance in a running tree: finding its Navigation up the spatial
// parents, registering, following moves, switching and replacing its mesh, leaving.

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "scene/3d/navigation.h"
#include "scene/3d/navigation_mesh_instance.h"
#include "tests/scene/3d/navigation_test_support.h"
#include "tests/scene/3d/spatial_test_support.h"
#include "tests/test_utils.h"

namespace {

using navigation_test::cells;

// The Navigation stands at (10, 0, 0), away from the origin, so a mesh placed by its world
// transform by mistake would show up 10 units off in cell_corner.
class NavigationMeshInstanceTest : public SpatialNodeFixture {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<NavigationMesh>();
		ClassDB::register_class<Navigation>();
		ClassDB::register_class<NavigationMeshInstance>();
	}

	Navigation *nav = nullptr;
	// The base SetUp has to run first, because nav is made as a child of root.
	void SetUp() override {
		SpatialNodeFixture::SetUp();
		nav = make<Navigation>("nav", root);
		nav->set_translation(Vector3(10, 0, 0));
	}

	// Where the graph holds the unit cell, seen from the Navigation's own space.
	Vector3 cell_corner() const { return nav->get_closest_point(Vector3(-100, 0, -100)); }
};

TEST_F(NavigationMeshInstanceTest, ANewNodeIsEnabledWithoutMesh) {
	NavigationMeshInstance *inst = make<NavigationMeshInstance>("inst");
	EXPECT_EQ(inst->get_class(), "NavigationMeshInstance");
	EXPECT_TRUE(inst->is_class("Spatial"));
	EXPECT_TRUE(inst->is_enabled());
	EXPECT_TRUE(inst->get_navigation_mesh().is_null());
	// -1 stands for "not registered" throughout these tests. Ids given out by a Navigation start
	// at 1.
	EXPECT_EQ(inst->get_registration_id(), -1);
	EXPECT_TRUE(inst->is_transform_notification_enabled());
	// Made without a parent, so no tree owns the node and the test frees it.
	free_object(inst);
}

TEST_F(NavigationMeshInstanceTest, RegistersWithTheNearestNavigationUpItsSpatialParents) {
	Spatial *middle = make<Spatial>("middle", nav);
	middle->set_translation(Vector3(0, 0, 3));
	NavigationMeshInstance *inst = make<NavigationMeshInstance>("inst");
	inst->set_navigation_mesh(cells({ { 0, 0 } }));
	inst->set_translation(Vector3(2, 0, 0));
	// Mesh and position are set while the node is still outside the tree. Entering it is what
	// registers the mesh, with the transform it has by then.
	middle->add_child(inst);
	EXPECT_EQ(inst->get_registration_id(), 1);
	// Placed relative to the Navigation, not the world.
	EXPECT_EQ(cell_corner(), Vector3(2, 0, 3));
	// The node passes itself as the owner of its mesh, which lets a query lead back to the
	// instance.
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(2.5f, 0, 3.5f)), inst);

	// A plain Node in between hides the Navigation.
	Node *plain = make<Node>("plain", nav);
	NavigationMeshInstance *hidden = make<NavigationMeshInstance>("hidden");
	hidden->set_navigation_mesh(cells({ { 0, 0 } }));
	plain->add_child(hidden);
	// The search climbs only while the parent is a Spatial, so it stops at the plain Node and
	// never reaches nav above it.
	EXPECT_EQ(hidden->get_registration_id(), -1);
	// 2 is the id the hidden mesh would have received. An id that was never given out counts zero
	// polygons.
	EXPECT_EQ(nav->get_navmesh_polygon_count(2), 0);
}

TEST_F(NavigationMeshInstanceTest, FollowsMovesOfItselfAndOfSpatialsBetween) {
	Spatial *middle = make<Spatial>("middle", nav);
	NavigationMeshInstance *inst = make<NavigationMeshInstance>("inst", middle);
	inst->set_navigation_mesh(cells({ { 0, 0 } }));
	// Moves reach the node when the tree flushes its transform changes, so each move below is
	// flushed before the graph is checked.
	tree->flush_transform_changes();
	ASSERT_EQ(inst->get_registration_id(), 1);

	inst->set_translation(Vector3(1, 0, 0));
	tree->flush_transform_changes();
	EXPECT_EQ(cell_corner(), Vector3(1, 0, 0));
	middle->set_translation(Vector3(0, 2, 0));
	tree->flush_transform_changes();
	// The instance's own (1, 0, 0) plus the parent's (0, 2, 0): moving a Spatial in between counts
	// as a move of the mesh.
	EXPECT_EQ(cell_corner(), Vector3(1, 2, 0));
	// Moving the Navigation leaves the relative transform, and the graph, as they were.
	nav->set_translation(Vector3(-4, 0, 0));
	tree->flush_transform_changes();
	EXPECT_EQ(cell_corner(), Vector3(1, 2, 0));
	// Moves update the existing record. Removing and adding again would have raised the id.
	EXPECT_EQ(inst->get_registration_id(), 1);
	EXPECT_TRUE(nav->is_navmesh_linked(1));
}

// The id is a running count of registrations, so it shows how often the node registered as well as
// whether it is registered now.
TEST_F(NavigationMeshInstanceTest, EnablingAndReplacingTheMeshRegisterAgainUnderNewIds) {
	NavigationMeshInstance *inst = make<NavigationMeshInstance>("inst", nav);
	const Ref<NavigationMesh> mesh = cells({ { 0, 0 } });
	inst->set_navigation_mesh(mesh);
	EXPECT_EQ(inst->get_registration_id(), 1);
	inst->set_navigation_mesh(mesh);
	EXPECT_EQ(inst->get_registration_id(), 1) << "the same mesh changes nothing";

	inst->set_enabled(false);
	EXPECT_EQ(inst->get_registration_id(), -1);
	EXPECT_FALSE(nav->is_navmesh_linked(1));
	// Disabling twice must neither remove twice nor use up an id, which is why enabling gives 2.
	inst->set_enabled(false);
	inst->set_enabled(true);
	EXPECT_EQ(inst->get_registration_id(), 2);

	// Replacing the mesh of an enabled node removes the old registration before the new one: 2
	// goes and 3 comes, so the old cell no longer answers queries.
	inst->set_navigation_mesh(cells({ { 3, 0 } }));
	EXPECT_EQ(inst->get_registration_id(), 3);
	EXPECT_FALSE(nav->is_navmesh_linked(2));
	EXPECT_EQ(cell_corner(), Vector3(3, 0, 0));
	// A null mesh takes the node out of the graph and nothing is added in its place. The node
	// stays enabled.
	inst->set_navigation_mesh(Ref<NavigationMesh>());
	EXPECT_EQ(inst->get_registration_id(), -1);
	EXPECT_TRUE(nav->get_simple_path(Vector3(), Vector3(1, 0, 1)).empty());
}

TEST_F(NavigationMeshInstanceTest, LeavingTheTreeRemovesTheMeshAndReenteringAddsItAgain) {
	NavigationMeshInstance *inst = make<NavigationMeshInstance>("inst");
	inst->set_enabled(false);
	inst->set_navigation_mesh(cells({ { 0, 0 } }));
	inst->set_enabled(true); // outside the tree: only stored
	// The switch stored outside the tree takes effect here: an enabled node with a mesh registers
	// on entering.
	nav->add_child(inst);
	EXPECT_EQ(inst->get_registration_id(), 1);
	nav->remove_child(inst);
	EXPECT_EQ(inst->get_registration_id(), -1);
	EXPECT_FALSE(nav->is_navmesh_linked(1));
	// Leaving drops the registration but not the node's reference to the mesh, so coming back
	// needs no further setup.
	EXPECT_TRUE(inst->get_navigation_mesh().is_valid());
	nav->add_child(inst);
	EXPECT_EQ(inst->get_registration_id(), 2);
}

TEST_F(NavigationMeshInstanceTest, WarningsKeepOnlyTheSeparator) {
	// The node sits beside nav under root, not below it, so it has a mesh for the second check but
	// no registration with nav.
	NavigationMeshInstance *inst = make<NavigationMeshInstance>("inst", root);
	EXPECT_EQ(inst->get_configuration_warning(), "");
	inst->set_navigation_mesh(cells({ { 0, 0 } }));
	EXPECT_EQ(inst->get_configuration_warning(), "");
	// This one has no parent at all, so the warning is also asked for outside a tree, and the test
	// has to free the node.
	NavigationMeshInstance *outside = make<NavigationMeshInstance>("outside");
	EXPECT_EQ(outside->get_configuration_warning(), "");
	free_object(outside);
}

} // namespace
