// GridMap octants: their bodies in and out of the world, the one deferred update, what an
// update builds, navigation meshes, visibility, baking and clipping.
#include <gtest/gtest.h>

#include <string>

#include "scene/3d/navigation.h"
#include "tests/modules/gridmap/grid_map_test_support.h"
#include "tests/test_utils.h"

namespace {

class GridMapOctantTest : public GridMapFixture {};

TEST_F(GridMapOctantTest, EditsQueueOneUpdateThatRebuildsOnlyDirtyOctants) {
	GridMap *g = grid(root, library(4));
	const uint32_t before = queue->get_buffer_usage();
	// Two octants; three items in the first, one in the second.
	g->set_cell_item(0, 0, 0, 0);
	g->set_cell_item(1, 0, 0, 0);
	g->set_cell_item(2, 0, 0, 1);
	g->set_cell_item(3, 0, 0, 2);
	g->set_cell_item(40, 0, 0, 3);
	ASSERT_EQ(physics->created.size(), 2u);
	const RID first = physics->created[0], second = physics->created[1];
	const uint32_t one_call = queue->get_buffer_usage() - before;
	EXPECT_GT(one_call, 0u);
	g->set_cell_item(41, 0, 0, 3);
	EXPECT_EQ(queue->get_buffer_usage() - before, one_call); // still one call queued
	EXPECT_EQ(vs->multimesh_creates, 0);

	queue->flush();
	EXPECT_FALSE(g->is_update_queued());
	EXPECT_EQ(vs->multimesh_creates, 4); // one per item per octant
	EXPECT_EQ(vs->allocations, (std::vector<int>{ 2, 1, 1, 2 }));
	EXPECT_EQ(physics->clears[first], 1);
	EXPECT_EQ(physics->clears[second], 1);
	EXPECT_EQ(physics->shapes_added, 6);
	// Both bodies are in the world's space.
	ASSERT_GE(physics->spaces.size(), 2u);
	EXPECT_TRUE(physics->spaces[0].second);

	// Two more edits in the second octant: that one alone is rebuilt, once.
	vs->reset_counts();
	physics->reset_counts();
	g->set_cell_item(42, 0, 0, 3);
	g->set_cell_item(43, 0, 0, 3);
	queue->flush();
	EXPECT_EQ(physics->clears.count(first), 0u);
	EXPECT_EQ(physics->clears[second], 1);
	EXPECT_EQ(vs->multimesh_creates, 1);
	EXPECT_EQ(vs->allocations, (std::vector<int>{ 4 }));
	EXPECT_EQ(vs->frees, 2); // the old instance and multimesh
}

TEST_F(GridMapOctantTest, EmptiedOctantsAreFreedOnceAndComeBackWithNewBodies) {
	GridMap *g = grid(root, library(1));
	g->set_cell_item(0, 0, 0, 0);
	g->set_cell_item(-20, 0, 0, 0);
	queue->flush();
	const std::vector<RID> bodies = physics->created;
	ASSERT_EQ(bodies.size(), 2u);
	physics->reset_counts();
	g->set_cell_item(0, 0, 0, -1);
	g->set_cell_item(-20, 0, 0, -1);
	EXPECT_EQ(g->get_octant_count(), 2); // until the update
	queue->flush();
	EXPECT_EQ(g->get_octant_count(), 0);
	EXPECT_EQ(physics->freed, bodies);
	EXPECT_TRUE(vs->live_instances.empty());

	g->set_cell_item(-20, 0, 0, 0);
	ASSERT_EQ(physics->created.size(), 1u);
	queue->flush();
	EXPECT_EQ(g->get_octant_count(), 1);
}

// An octant's update walks each used cell once, in key order, however the edits before it
// came: out of order, across negative coordinates, erased, placed again or replaced.
TEST_F(GridMapOctantTest, AnUpdateWalksEachUsedCellOnceInKeyOrderAfterAnyEdits) {
	GridMap *g = grid(root, library(2));
	auto shape_origins = [&](RID p_body) {
		std::vector<Vector3> origins;
		for (int i = 0; i < physics->body_get_shape_count(p_body); i++) {
			origins.push_back(physics->body_get_shape_transform(p_body, i).origin);
		}
		return origins;
	};
	auto at = [&](int p_x, int p_y, int p_z) { return g->map_to_world(p_x, p_y, p_z); };

	g->set_cell_item(3, 0, 0, 0);
	g->set_cell_item(-2, 0, 0, 0);
	g->set_cell_item(0, 1, 0, 0);
	g->set_cell_item(1, 0, 0, 0);
	g->set_cell_item(0, 0, -1, 0);
	g->set_cell_item(1, 0, 0, -1);
	g->set_cell_item(1, 0, 0, 0); // erased and placed again
	g->set_cell_item(3, 0, 0, 1); // replaced
	g->set_cell_item(2, 0, 0, 0);
	g->set_cell_item(2, 0, 0, -1); // the last one placed, erased
	g->set_cell_item(5, 0, 0, 0);
	g->set_cell_item(-2, 0, 0, -1);
	{
		ReportCapture capture;
		queue->flush();
		EXPECT_EQ(capture.count(), 0u);
	}
	ASSERT_EQ(physics->created.size(), 1u);
	const RID body = physics->created[0];
	const std::vector<Vector3> expected = { at(1, 0, 0), at(3, 0, 0), at(5, 0, 0), at(0, 1, 0), at(0, 0, -1) };
	EXPECT_EQ(shape_origins(body), expected);
	EXPECT_EQ(physics->shapes_added, 5);
	EXPECT_EQ(vs->allocations, (std::vector<int>{ 4, 1 })); // item 0 on four cells, item 1 on (3, 0, 0)

	// Everything erased, two other cells placed and erased a hundred times (the octant's
	// list is tidied while the edits go on) and one placed again, all in one frame: the
	// octant and its body stay, with that one cell.
	physics->reset_counts();
	for (const Vector3 &c : std::vector<Vector3>{ { 1, 0, 0 }, { 3, 0, 0 }, { 5, 0, 0 }, { 0, 1, 0 }, { 0, 0, -1 } }) {
		g->set_cell_item(int(c.x), int(c.y), int(c.z), -1);
	}
	for (int i = 0; i < 100; i++) {
		g->set_cell_item(4, 4, 4, 1);
		g->set_cell_item(5, 4, 4, 1);
		g->set_cell_item(4, 4, 4, -1);
		g->set_cell_item(5, 4, 4, -1);
	}
	g->set_cell_item(4, 4, 4, 1);
	queue->flush();
	EXPECT_TRUE(physics->created.empty());
	EXPECT_TRUE(physics->freed.empty());
	EXPECT_EQ(shape_origins(body), std::vector<Vector3>{ at(4, 4, 4) });

	g->set_cell_item(4, 4, 4, -1);
	queue->flush();
	EXPECT_EQ(g->get_octant_count(), 0);
	EXPECT_EQ(physics->freed, std::vector<RID>{ body });
}

TEST_F(GridMapOctantTest, CellsWithoutLibraryItemsKeepABodyWithoutShapesOrMultimeshes) {
	GridMap *g = grid(root, library(1));
	g->set_cell_item(0, 0, 0, 7); // no item 7
	g->set_cell_item(1, 0, 0, 0);
	Ref<MeshLibrary> lib = library(1);
	lib->set_item_mesh(0, Ref<Mesh>()); // shapes but no mesh
	GridMap *h = grid(root, lib, "H");
	h->set_cell_item(0, 0, 0, 0);
	GridMap *none = make<GridMap>("None", root);
	none->set_cell_item(0, 0, 0, 0);
	ReportCapture capture;
	queue->flush();
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(vs->multimesh_creates, 1); // g's item 0 only
	EXPECT_EQ(physics->shapes_added, 2); // g's item 0 and h's shape
	EXPECT_EQ(g->get_octant_count(), 1);
	EXPECT_EQ(none->get_octant_count(), 1);
	EXPECT_EQ(physics->live_bodies(), 3u);
}

TEST_F(GridMapOctantTest, OctantsFollowTheNodeInAndOutOfTheWorld) {
	Spatial *parent = make<Spatial>("Parent", root);
	GridMap *g = grid(nullptr, library(2));
	g->set_cell_item(0, 0, 0, 0);
	g->set_cell_item(50, 0, 0, 1);
	queue->flush();
	// Outside the world: bodies without a space, instances without a scenario.
	EXPECT_TRUE(physics->spaces.empty());
	parent->add_child(g);
	ASSERT_EQ(physics->spaces.size(), 2u);
	EXPECT_TRUE(physics->spaces[0].second && physics->spaces[1].second);

	parent->set_translation(Vector3(0, 10, 0));
	tree->flush_transform_changes();
	const RID body = physics->created[0];
	EXPECT_EQ(Transform(physics->body_get_state(body, PhysicsServer::BODY_STATE_TRANSFORM)).origin,
			Vector3(0, 10, 0));

	// An unchanged transform touches nothing.
	physics->reset_counts();
	vs->reset_counts();
	g->notification(Spatial::NOTIFICATION_TRANSFORM_CHANGED);
	EXPECT_TRUE(physics->spaces.empty());

	physics->reset_counts();
	parent->remove_child(g);
	ASSERT_EQ(physics->spaces.size(), 2u);
	EXPECT_FALSE(physics->spaces[0].second || physics->spaces[1].second);
	root->add_child(g);
	tree->flush_transform_changes();
	EXPECT_EQ(Transform(physics->body_get_state(body, PhysicsServer::BODY_STATE_TRANSFORM)).origin, Vector3());
	// A new octant of a map in the world enters it at once.
	physics->reset_counts();
	g->set_cell_item(-50, 0, 0, 0);
	ASSERT_EQ(physics->spaces.size(), 1u);
	EXPECT_TRUE(physics->spaces[0].second);
}

TEST_F(GridMapOctantTest, NavigationMeshesAreRegisteredOnlyUnderANavigation) {
	// Without a Navigation ancestor the map still works, and registers nothing.
	GridMap *lone = grid(root, library(1, true));
	lone->set_cell_item(0, 0, 0, 0);
	queue->flush();

	Navigation *nav = make<Navigation>("Nav", root);
	Spatial *mid = make<Spatial>("Mid", nav);
	GridMap *g = grid(mid, library(1, true));
	g->set_cell_item(0, 0, 0, 0);
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(1, 1, 1)), nullptr);
	queue->flush();
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(1, 1, 1)), g);
	// Placed at the cell transform: the square around (1, 1, 1).
	EXPECT_EQ(nav->get_closest_point(Vector3(1.5f, 5, 1.5f)), Vector3(1.5f, 1, 1.5f));

	// Leaving the world takes them out; entering again puts them back.
	mid->remove_child(g);
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(1, 1, 1)), nullptr);
	mid->add_child(g);
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(1, 1, 1)), g);

	// Erasing the cell removes its navigation mesh with the octant.
	g->set_cell_item(0, 0, 0, -1);
	queue->flush();
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(1, 1, 1)), nullptr);

	// A map not under the Navigation does not reach it.
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(1, 1, 1)), nullptr);
	EXPECT_EQ(lone->get_octant_count(), 1);
}

TEST_F(GridMapOctantTest, VisibilityReachesMultimeshesThenBakedMeshes) {
	GridMap *g = grid(root, library(2));
	g->set_cell_item(0, 0, 0, 0);
	g->set_cell_item(1, 0, 0, 1);
	g->set_cell_item(30, 0, 0, 0);
	queue->flush();
	vs->reset_counts();
	g->hide();
	ASSERT_EQ(vs->visibility.size(), 3u);
	for (const auto &v : vs->visibility) {
		EXPECT_FALSE(v.second);
	}
	g->show();
	ASSERT_EQ(vs->visibility.size(), 6u);
	EXPECT_TRUE(vs->visibility.back().second);

	g->make_baked_meshes();
	queue->flush();
	ASSERT_EQ(g->get_bake_meshes().size(), 0); // not offered: use_in_baked_light is off
	const RID baked0 = g->get_bake_mesh_instance(0), baked1 = g->get_bake_mesh_instance(1);
	vs->reset_counts();
	g->hide();
	// No multimeshes while baked: the two octants' baked instances.
	ASSERT_EQ(vs->visibility.size(), 2u);
	EXPECT_EQ(vs->visibility[0].first, baked0);
	EXPECT_EQ(vs->visibility[1].first, baked1);
}

TEST_F(GridMapOctantTest, BakingMergesSurfacesByMaterialAndReplacesAnEarlierBake) {
	Ref<SpatialMaterial> red, blue;
	red.create_new();
	blue.create_new();
	Ref<MeshLibrary> lib;
	lib.create_new();
	lib->create_item(0);
	lib->set_item_mesh(0, grid_test_mesh(red, 2)); // two surfaces, one material
	lib->create_item(1);
	Ref<ArrayMesh> mixed = grid_test_mesh(blue);
	Array lines;
	lines.resize(VS::ARRAY_MAX);
	PoolVector3Array points;
	points.push_back(Vector3());
	points.push_back(Vector3(0, 1, 0));
	lines[VS::ARRAY_VERTEX] = points;
	mixed->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, lines); // left out of the bake
	lib->set_item_mesh(1, mixed);
	lib->create_item(2);
	lib->set_item_mesh(2, grid_test_mesh(red));

	GridMap *g = grid(root, lib);
	g->set_cell_item(0, 0, 0, 0);
	g->set_cell_item(1, 0, 0, 1);
	g->set_cell_item(2, 0, 0, 2);
	g->set_cell_item(20, 0, 0, 0);
	queue->flush();
	EXPECT_TRUE(g->get_bake_meshes().empty());
	ReportCapture capture;
	EXPECT_EQ(g->get_bake_mesh_instance(0), RID());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Index p_idx = 0 is out of bounds (baked_meshes.size() = 0).");

	vs->reset_counts();
	g->make_baked_meshes();
	queue->flush();
	EXPECT_EQ(vs->multimesh_creates, 0); // the bake draws the cells
	EXPECT_EQ(physics->shapes_added, 0);
	g->set_use_in_baked_light(true);
	const Array first = g->get_bake_meshes();
	ASSERT_EQ(first.size(), 4); // two octants: mesh, transform each
	const Ref<ArrayMesh> near_mesh(Object::cast_to<ArrayMesh>(first[0].operator Object *()));
	ASSERT_TRUE(near_mesh.is_valid());
	// Red from items 0 (two surfaces) and 2 in one surface, blue in another; lines left out.
	ASSERT_EQ(near_mesh->get_surface_count(), 2);
	int red_vertices = 0, blue_vertices = 0;
	for (int i = 0; i < 2; i++) {
		const int n = near_mesh->surface_get_array_len(i);
		(near_mesh->surface_get_material(i) == red ? red_vertices : blue_vertices) += n;
		EXPECT_EQ(near_mesh->surface_get_primitive_type(i), Mesh::PRIMITIVE_TRIANGLES);
	}
	EXPECT_EQ(red_vertices, 9);
	EXPECT_EQ(blue_vertices, 3);
	EXPECT_EQ(Transform(first[1]), Transform());

	// A second bake replaces the first instead of drawing every cell twice.
	const size_t instances = vs->live_instances.size();
	g->make_baked_meshes();
	queue->flush();
	EXPECT_EQ(g->get_bake_meshes().size(), 4);
	EXPECT_EQ(vs->live_instances.size(), instances);

	// An edit drops the bake and the multimeshes come back.
	vs->reset_counts();
	g->set_cell_item(3, 0, 0, 2);
	queue->flush();
	EXPECT_EQ(vs->multimesh_creates, 4); // items 0, 1, 2 near, item 0 far
	EXPECT_EQ(vs->live_instances.size(), 4u);
	g->set_use_in_baked_light(false);
	EXPECT_TRUE(g->get_bake_meshes().empty());
}

TEST_F(GridMapOctantTest, BakedInstancesFollowTheNodeInAndOutOfTheWorld) {
	Spatial *parent = make<Spatial>("Parent", root);
	GridMap *g = grid(parent, library(1));
	g->set_cell_item(0, 0, 0, 0);
	g->make_baked_meshes();
	queue->flush();
	const RID baked = g->get_bake_mesh_instance(0);
	EXPECT_TRUE(vs->in_scenario[baked]);
	parent->set_translation(Vector3(4, 0, 0));
	tree->flush_transform_changes();
	EXPECT_EQ(vs->placed_at[baked], Vector3(4, 0, 0));
	parent->remove_child(g);
	EXPECT_FALSE(vs->in_scenario[baked]);
	root->add_child(g);
	EXPECT_TRUE(vs->in_scenario[baked]);
	EXPECT_EQ(vs->placed_at[baked], Vector3());
	// Baked outside the world: no scenario until the node enters it.
	root->remove_child(g);
	vs->in_scenario.clear();
	g->make_baked_meshes();
	const RID outside = g->get_bake_mesh_instance(0);
	EXPECT_EQ(vs->in_scenario.count(outside), 0u);
	parent->add_child(g);
	EXPECT_TRUE(vs->in_scenario[outside]);
}

TEST_F(GridMapOctantTest, ClipUpdatesEveryOctantAtOnceOnlyWhenItChanges) {
	GridMap *g = grid(root, library(1));
	g->set_cell_item(0, 0, 0, 0);
	g->set_cell_item(30, 0, 0, 0);
	queue->flush();
	physics->reset_counts();
	g->set_clip(false);
	EXPECT_TRUE(physics->clears.empty());
	g->set_clip(true, true, 2, 1);
	EXPECT_EQ(physics->clears.size(), 2u); // synchronously
	EXPECT_FALSE(g->is_update_queued());
	physics->reset_counts();
	g->set_clip(true, true, 2, 1);
	EXPECT_TRUE(physics->clears.empty());
	g->set_clip(false);
	EXPECT_EQ(physics->clears.size(), 2u);
	// A call queued before a synchronous update finds nothing to do.
	physics->reset_counts();
	g->set_cell_item(1, 0, 0, 0);
	g->set_clip(true);
	EXPECT_EQ(physics->clears.size(), 2u);
	queue->flush();
	EXPECT_EQ(physics->clears.size(), 2u);
}

TEST_F(GridMapOctantTest, ClearRemovesCellsOctantsAndTheBake) {
	GridMap *g = grid(root, library(1));
	g->set_cell_item(0, 0, 0, 0);
	g->set_cell_item(30, 0, 0, 0);
	g->make_baked_meshes();
	queue->flush();
	g->clear();
	queue->flush();
	EXPECT_TRUE(g->get_used_cells().empty());
	EXPECT_EQ(g->get_octant_count(), 0);
	EXPECT_EQ(physics->live_bodies(), 0u);
	EXPECT_TRUE(vs->live_instances.empty());
}

} // namespace
