#ifndef ZARVO_TESTS_GRID_MAP_TEST_SUPPORT_H
#define ZARVO_TESTS_GRID_MAP_TEST_SUPPORT_H

// What the grid map tests share: a visual and a physics server that count the calls an
// octant rebuild makes, a small mesh library (box items with a shape, optionally a
// navigation mesh) and a running tree whose root has a 3D world.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "core/class_db.h"
#include "modules/gridmap/grid_map.h"
#include "scene/3d/navigation.h"
#include "scene/resources/surface_tool.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/navigation_mesh.h"
#include "scene/resources/world.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_raster.h"

class GridMapVisualCounts : public VisualServerRaster {
public:
	int multimesh_creates = 0;
	std::vector<int> allocations; // instance counts of multimesh_allocate, in order
	std::vector<std::pair<RID, bool>> visibility;
	std::set<RID> live_instances;
	int frees = 0;

	RID multimesh_create() override {
		multimesh_creates++;
		return VisualServerRaster::multimesh_create();
	}
	void multimesh_allocate(RID p_multimesh, int p_instances, MultimeshTransformFormat p_transform_format,
			MultimeshColorFormat p_color_format, MultimeshCustomDataFormat p_custom_data_format) override {
		allocations.push_back(p_instances);
		VisualServerRaster::multimesh_allocate(p_multimesh, p_instances, p_transform_format, p_color_format,
				p_custom_data_format);
	}
	RID instance_create() override {
		const RID rid = VisualServerRaster::instance_create();
		live_instances.insert(rid);
		return rid;
	}
	void instance_set_visible(RID p_instance, bool p_visible) override {
		visibility.emplace_back(p_instance, p_visible);
		VisualServerRaster::instance_set_visible(p_instance, p_visible);
	}
	std::map<RID, bool> in_scenario; // the last scenario call of each instance: one given or none
	std::map<RID, Vector3> placed_at; // the origin of its last transform
	void instance_set_scenario(RID p_instance, RID p_scenario) override {
		in_scenario[p_instance] = p_scenario.is_valid();
		VisualServerRaster::instance_set_scenario(p_instance, p_scenario);
	}
	void instance_set_transform(RID p_instance, const Transform &p_transform) override {
		placed_at[p_instance] = p_transform.origin;
		VisualServerRaster::instance_set_transform(p_instance, p_transform);
	}
	void free(RID p_rid) override {
		frees++;
		live_instances.erase(p_rid);
		VisualServerRaster::free(p_rid);
	}
	void reset_counts() {
		multimesh_creates = 0;
		allocations.clear();
		visibility.clear();
		frees = 0;
	}
};

class GridMapPhysicsCounts : public PhysicsServerSW {
public:
	std::vector<RID> created;
	std::vector<RID> freed;
	std::map<RID, int> clears; // body_clear_shapes per body
	int shapes_added = 0;
	std::vector<std::pair<RID, uint32_t>> layers;
	std::vector<std::pair<RID, bool>> spaces; // body and whether it got a space

	RID body_create(BodyMode p_mode, bool p_init_sleeping) override {
		const RID rid = PhysicsServerSW::body_create(p_mode, p_init_sleeping);
		created.push_back(rid);
		return rid;
	}
	void body_clear_shapes(RID p_body) override {
		clears[p_body]++;
		PhysicsServerSW::body_clear_shapes(p_body);
	}
	void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform, bool p_disabled) override {
		shapes_added++;
		PhysicsServerSW::body_add_shape(p_body, p_shape, p_transform, p_disabled);
	}
	void body_set_collision_layer(RID p_body, uint32_t p_layer) override {
		layers.emplace_back(p_body, p_layer);
		PhysicsServerSW::body_set_collision_layer(p_body, p_layer);
	}
	void body_set_space(RID p_body, RID p_space) override {
		spaces.emplace_back(p_body, p_space.is_valid());
		PhysicsServerSW::body_set_space(p_body, p_space);
	}
	void free_rid(RID p_rid) override {
		freed.push_back(p_rid);
		PhysicsServerSW::free_rid(p_rid);
	}
	void reset_counts() {
		created.clear();
		freed.clear();
		clears.clear();
		shapes_added = 0;
		layers.clear();
		spaces.clear();
	}
	// Bodies created and not yet freed.
	size_t live_bodies() const {
		std::set<RID> live(created.begin(), created.end());
		for (const RID &r : freed) {
			live.erase(r);
		}
		return live.size();
	}
};

// A one-triangle mesh, optionally with a material.
inline Ref<ArrayMesh> grid_test_mesh(const Ref<Material> &p_material = Ref<Material>(), int p_surfaces = 1,
		Mesh::PrimitiveType p_primitive = Mesh::PRIMITIVE_TRIANGLES) {
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	for (int i = 0; i < p_surfaces; i++) {
		Array arrays;
		arrays.resize(VS::ARRAY_MAX);
		PoolVector3Array vertices;
		vertices.push_back(Vector3(0, 0, 0));
		vertices.push_back(Vector3(1, 0, 0));
		vertices.push_back(Vector3(0, 0, 1));
		arrays[VS::ARRAY_VERTEX] = vertices;
		mesh->add_surface_from_arrays(p_primitive, arrays);
		mesh->surface_set_material(mesh->get_surface_count() - 1, p_material);
	}
	return mesh;
}

// A square of side 2 around the cell origin.
inline Ref<NavigationMesh> grid_test_navmesh() {
	Ref<NavigationMesh> nm;
	nm.create_new();
	PoolVector3Array v;
	v.push_back(Vector3(-1, 0, -1));
	v.push_back(Vector3(-1, 0, 1));
	v.push_back(Vector3(1, 0, 1));
	v.push_back(Vector3(1, 0, -1));
	nm->set_vertices(v);
	PoolIntArray p;
	for (int i = 0; i < 4; i++) {
		p.push_back(i);
	}
	nm->add_polygon(p);
	return nm;
}

class GridMapFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *own_engine = nullptr;
	GridMapVisualCounts *vs = nullptr;
	GridMapPhysicsCounts *physics = nullptr; // the counting built-in server, unless replaced
	PhysicsServer *server = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;

	// Class entries stay until exit: they come in before the first test's block count.
	static void SetUpTestSuite() {
		ClassDB::register_class<GridMap>();
		ClassDB::register_class<MeshLibrary>();
		ClassDB::register_class<ArrayMesh>();
		ClassDB::register_class<BoxShape>();
		ClassDB::register_class<NavigationMesh>();
		ClassDB::register_class<Navigation>();
		ClassDB::register_class<SpatialMaterial>();
		ClassDB::register_class<SurfaceTool>();
		ClassDB::register_class<World>();
		// The tree, the servers and the nodes set up their classes and shared names on
		// first use: one run through a whole fixture takes that out of every test's count.
		struct WarmUp : GridMapFixture {
			void TestBody() override {}
		} warm;
		warm.SetUp();
		GridMap *g = warm.grid(warm.root, library(1, true));
		g->set_cell_item(0, 0, 0, 0);
		g->make_baked_meshes();
		warm.queue->flush();
		warm.TearDown();
	}

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		if (!Engine::get_singleton()) {
			own_engine = new_object<Engine>();
		}
		RasterizerDummy::make_current();
		vs = new_object<GridMapVisualCounts>();
		vs->init();
		server = make_server();
		physics = dynamic_cast<GridMapPhysicsCounts *>(server);
		server->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
		if (physics) {
			physics->reset_counts();
		}
		vs->reset_counts();
	}
	virtual PhysicsServer *make_server() { return new_object<GridMapPhysicsCounts>(); }

	// One frame: the deferred update, then a physics step.
	void frame() {
		const float step = 1.0f / 60.0f;
		server->flush_queries();
		tree->iteration(step);
		server->step(step);
		tree->idle(step);
	}
	void TearDown() override {
		queue->flush();
		tree->finish();
		free_object(tree);
		server->finish();
		free_object(server);
		vs->finish();
		free_object(vs);
		if (own_engine) {
			free_object(own_engine);
		}
		free_object(queue);
		free_object(settings);
	}

	template <class T>
	T *make(const char *p_name, Node *p_parent = nullptr) {
		T *node = new_object<T>();
		node->post_initialize();
		node->set_name(p_name);
		if (p_parent) {
			p_parent->add_child(node);
		}
		return node;
	}

	// Items 0 .. p_items-1, each a mesh and a box of half extent 1; with p_navmesh also a
	// navigation mesh.
	static Ref<MeshLibrary> library(int p_items, bool p_navmesh = false) {
		Ref<MeshLibrary> lib;
		lib.create_new();
		Ref<BoxShape> box;
		box.create_new();
		box->set_extents(Vector3(1, 1, 1));
		for (int i = 0; i < p_items; i++) {
			lib->create_item(i);
			lib->set_item_mesh(i, grid_test_mesh());
			Vector<MeshLibrary::ShapeData> shapes;
			MeshLibrary::ShapeData sd;
			sd.shape = box;
			shapes.push_back(sd);
			lib->set_item_shapes(i, shapes);
			if (p_navmesh) {
				lib->set_item_navmesh(i, grid_test_navmesh());
			}
		}
		return lib;
	}

	GridMap *grid(Node *p_parent, const Ref<MeshLibrary> &p_library, const char *p_name = "Grid") {
		GridMap *g = make<GridMap>(p_name, p_parent);
		g->set_mesh_library(p_library);
		return g;
	}
};

#endif // ZARVO_TESTS_GRID_MAP_TEST_SUPPORT_H
