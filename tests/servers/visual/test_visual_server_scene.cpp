/*
 * Exercises the bookkeeping of the scene server without a real renderer: instances are marked
 * dirty, refreshed in a pass, put in a spatial index, paired by overlap, culled by box, ray or
 * planes, and freed. The fixture puts recording doubles into the VSG globals and builds a server
 * whose owners the tests can read. A test usually invents bases in the storage, places instances
 * on them, runs update_dirty_instances and then compares the kept state or the logged calls. The
 * pass has to run before pairs or index ids are read, because placing an instance only queues it.
 * Each parameterised case runs twice, with the use_bvh setting on and off.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/test_utils.h"

namespace {

// Bases the tests invent: a kind, a box, a light type and mesh counts per handle; calls
// that hand out or take back users and dependents are logged in order.
struct RecordingStorage : public RasterizerStorageDummy {
	struct Base {
		// Materials and skeletons are also made with this kind, so the server sees them as handles
		// that are no instance base.
		VS::InstanceKind kind = VS::INSTANCE_NONE;
		AABB box;
		VS::LightType light_type = VS::LIGHT_OMNI;
		int surfaces = 0;
		int blend_shapes = 0;
	};
	RID_Owner<RID_Data> owner;
	// A deque keeps the addresses of its elements when it grows at the end, so the pointer given
	// to make_rid for an earlier handle still holds after later calls of make.
	std::deque<RID_Data> records;
	// Tests write to this map directly after make, for example to change the surface count under a
	// live instance.
	std::map<RID, Base> bases;
	std::vector<std::string> log;

	RID make(VS::InstanceKind p_kind, const AABB &p_box = AABB(), VS::LightType p_light = VS::LIGHT_OMNI) {
		records.emplace_back();
		RID rid = owner.make_rid(&records.back());
		Base b;
		b.kind = p_kind;
		b.box = p_box;
		b.light_type = p_light;
		bases[rid] = b;
		// Counting starts at 0 where the right side is evaluated before the subscript inserts, as
		// C++17 demands. Expected log lines are built with name() too, so the tests depend on
		// distinct numbers, not on the first one.
		numbers[rid] = int(numbers.size());
		return rid;
	}
	// Handles are named by their order of making: ids may all be 0 before the counter
	// starts.
	std::string name(RID p_rid) const {
		auto it = numbers.find(p_rid);
		return it == numbers.end() ? "?" : std::to_string(it->second);
	}
	std::map<RID, int> numbers;

	VS::InstanceKind get_base_type(RID p_rid) const override {
		auto it = bases.find(p_rid);
		return it == bases.end() ? VS::INSTANCE_NONE : it->second.kind;
	}
	// The box getters use at(), which throws for a handle that make never registered. The type and
	// count getters below fall back to a default instead.
	AABB mesh_get_aabb(RID p_mesh, RID) const override { return bases.at(p_mesh).box; }
	AABB light_get_aabb(RID p_light) const override { return bases.at(p_light).box; }
	AABB reflection_probe_get_aabb(RID p_probe) const override { return bases.at(p_probe).box; }
	AABB gi_probe_get_bounds(RID p_probe) const override { return bases.at(p_probe).box; }
	AABB lightmap_capture_get_bounds(RID p_capture) const override { return bases.at(p_capture).box; }
	VS::LightType light_get_type(RID p_light) const override {
		auto it = bases.find(p_light);
		return it == bases.end() ? VS::LIGHT_OMNI : it->second.light_type;
	}
	int mesh_get_surface_count(RID p_mesh) const override {
		auto it = bases.find(p_mesh);
		return it == bases.end() ? 0 : it->second.surfaces;
	}
	int mesh_get_blend_shape_count(RID p_mesh) const override {
		auto it = bases.find(p_mesh);
		return it == bases.end() ? 0 : it->second.blend_shapes;
	}
	bool material_casts_shadows(RID) override { return true; }
	// The log holds the call and the handle's number, never the instance, so a test can compare
	// the exact order of releases but not which instance asked for them.
	void base_add_dependent(RID p_base, RasterizerScene::InstanceBase *) override { log.push_back("add_dependent " + name(p_base)); }
	void base_remove_dependent(RID p_base, RasterizerScene::InstanceBase *) override { log.push_back("remove_dependent " + name(p_base)); }
	void material_add_instance_user(RID p_material, RasterizerScene::InstanceBase *) override { log.push_back("add_material " + name(p_material)); }
	void material_remove_instance_user(RID p_material, RasterizerScene::InstanceBase *) override {
		log.push_back("remove_material " + name(p_material));
	}
	void skeleton_add_instance_user(RID p_skeleton, RasterizerScene::InstanceBase *) override { log.push_back("add_skeleton " + name(p_skeleton)); }
	void skeleton_remove_instance_user(RID p_skeleton, RasterizerScene::InstanceBase *) override {
		log.push_back("remove_skeleton " + name(p_skeleton));
	}
};

// Logs the atlas sizes and subdivisions the server sends, and one line for each handle it gives
// back. The handles are left out, so tests count the frees.
struct RecordingSceneRender : public RasterizerSceneDummy {
	std::vector<std::string> log;
	void shadow_atlas_set_size(RID, int p_size) override { log.push_back("shadow_atlas_size " + std::to_string(p_size)); }
	void shadow_atlas_set_quadrant_subdivision(RID, int p_quadrant, int p_subdiv) override {
		log.push_back("quadrant " + std::to_string(p_quadrant) + " " + std::to_string(p_subdiv));
	}
	void reflection_atlas_set_size(RID, int p_size) override { log.push_back("reflection_atlas_size " + std::to_string(p_size)); }
	void reflection_atlas_set_subdivision(RID, int p_subdiv) override { log.push_back("reflection_atlas_subdiv " + std::to_string(p_subdiv)); }
	bool free(RID) override {
		log.push_back("free");
		return true;
	}
};

// Reads what the server keeps through its owners.
struct InspectedScene : public VisualServerScene {
	// Gives null for a handle that is not a live instance; the helpers below dereference the
	// result, so they need a live one.
	Instance *instance(RID p_rid) { return instance_owner.getornull(p_rid); }
	Scenario *scenario(RID p_rid) { return scenario_owner.getornull(p_rid); }
	Camera *camera(RID p_rid) { return camera_owner.getornull(p_rid); }
	bool dirty(RID p_rid) { return instance(p_rid)->dirty_link.in_list(); }
	// The element at the front of the dirty list, or null when nothing is queued; it does not
	// unlink it.
	Instance *dirty_head() { return dirty_instances.empty() ? nullptr : dirty_instances.first()->self(); }
	// The cast is unchecked: the instance's present base must be of the geometry kind, and the
	// pointer is stale once the instance is rebased or freed. The same holds for the three casts
	// below.
	InstanceGeometryData *geometry(RID p_rid) { return static_cast<InstanceGeometryData *>(instance(p_rid)->kind_data); }
	InstanceLightData *light(RID p_rid) { return static_cast<InstanceLightData *>(instance(p_rid)->kind_data); }
	InstanceGIProbeData *gi_probe(RID p_rid) { return static_cast<InstanceGIProbeData *>(instance(p_rid)->kind_data); }
	InstanceLightmapCaptureData *capture(RID p_rid) { return static_cast<InstanceLightmapCaptureData *>(instance(p_rid)->kind_data); }
};

const AABB UNIT(Vector3(0, 0, 0), Vector3(1, 1, 1));

// The bool parameter is the value of the use_bvh setting. SetUp and TearDown swap the global
// storage and renderer around each test, so no state passes from one test to the next.
class SceneServerTest : public ::testing::TestWithParam<bool> {
protected:
	ProjectSettings settings;
	RasterizerStorage *saved_storage = nullptr;
	RasterizerScene *saved_render = nullptr;
	RasterizerStorage *saved_singleton = nullptr;
	VisualServerScene *saved_scene_singleton = nullptr;
	RecordingStorage *storage = nullptr;
	RecordingSceneRender render;
	InspectedScene *scene = nullptr;

	void SetUp() override {
		saved_storage = VSG::storage;
		saved_render = VSG::scene_render;
		// Saved before the new storage is constructed and put back after it is deleted, so a
		// change that either step makes to this static does not outlive the test.
		saved_singleton = RasterizerStorage::storage_singleton;
		saved_scene_singleton = VisualServerScene::get_singleton();
		storage = new RecordingStorage;
		VSG::storage = storage;
		VSG::scene_render = &render;
		// Has to come before the first scenario_create, since a scenario picks its index from this
		// setting when it is created.
		settings.set_setting("rendering/quality/spatial_partitioning/use_bvh", GetParam());
		scene = new_object<InspectedScene>();
	}
	void TearDown() override {
		// The server goes first, while the storage is still installed: taking down the remaining
		// instances calls back into it, for example with base_remove_dependent.
		free_object(scene);
		delete storage;
		VSG::storage = saved_storage;
		VSG::scene_render = saved_render;
		RasterizerStorage::storage_singleton = saved_singleton;
		(void)saved_scene_singleton;
	}

	// An instance of a new base in the scenario, with a transform and object id.
	RID place(RID p_scenario, RID p_base, const Vector3 &p_at = Vector3(), ObjectID p_id = 0) {
		// The instance is left queued: nothing is indexed or paired until the next pass. The
		// default object id of 0 keeps it out of cull results, so tests that cull give their own.
		RID i = scene->instance_create();
		scene->instance_set_base(i, p_base);
		scene->instance_set_scenario(i, p_scenario);
		scene->instance_set_transform(i, Transform(Basis(), p_at));
		scene->instance_attach_object_instance_id(i, p_id);
		return i;
	}
};

INSTANTIATE_TEST_SUITE_P(BothIndexes, SceneServerTest, ::testing::Values(true, false));

TEST_P(SceneServerTest, CamerasKeepTheirDefaultsAndSettings) {
	RID c = scene->camera_create();
	VisualServerScene::Camera *cam = scene->camera(c);
	EXPECT_EQ(cam->projection, VisualServerScene::Camera::PERSPECTIVE);
	EXPECT_EQ(cam->fov, 70.0f);
	EXPECT_EQ(cam->znear, 0.05f);
	EXPECT_EQ(cam->zfar, 100.0f);
	EXPECT_EQ(cam->size, 1.0f);
	EXPECT_EQ(cam->visible_layers, 0xFFFFFFFFu);
	// The first number is the size. An orthogonal set leaves the field of view at 70, and the
	// perspective set below leaves the size at 4, so switching back and forth loses neither value.
	scene->camera_set_orthogonal(c, 4, 1, 2);
	EXPECT_EQ(cam->fov, 70.0f);
	scene->camera_set_perspective(c, 50, 1, 2);
	EXPECT_EQ(cam->size, 4.0f);
	// This basis is scaled and sheared, with a determinant of 2 * 3 * 5 = 30. The stored one must
	// have 1, so the camera keeps an orthonormalised basis and the origin as given.
	scene->camera_set_transform(c, Transform(Basis(Vector3(2, 0, 0), Vector3(1, 3, 0), Vector3(0, 0, 5)), Vector3(1, 2, 3)));
	EXPECT_NEAR(cam->transform.basis.determinant(), 1.0f, 1e-5f);
	EXPECT_EQ(cam->transform.origin, Vector3(1, 2, 3));
	ReportCapture capture;
	scene->camera_set_cull_mask(RID(), 3);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!camera\" is true.");
	EXPECT_EQ(capture.last().function, "camera_set_cull_mask");
	EXPECT_TRUE(scene->free(c));
}

TEST_P(SceneServerTest, ScenarioReadsTheSettingsAtEveryCreationAndSetsItsAtlases) {
	RID a = scene->scenario_create();
	bool is_bvh = dynamic_cast<VisualServerScene::SpatialPartitioningScene_BVH *>(scene->scenario(a)->spatial_index) != nullptr;
	EXPECT_EQ(is_bvh, GetParam());
	// Creating a scenario sizes its shadow atlas first and then subdivides the four quadrants in
	// order; the last quadrant gets 8 where the others get 4.
	EXPECT_EQ(render.log, (std::vector<std::string>{ "shadow_atlas_size 1024", "quadrant 0 4", "quadrant 1 4", "quadrant 2 4", "quadrant 3 8" }));
	// Flipped between two creations in one server: a value cached at start-up would give both
	// scenarios the same index and fail the next check.
	settings.set_setting("rendering/quality/spatial_partitioning/use_bvh", !GetParam());
	RID b = scene->scenario_create();
	EXPECT_EQ(dynamic_cast<VisualServerScene::SpatialPartitioningScene_BVH *>(scene->scenario(b)->spatial_index) != nullptr, !GetParam());
	render.log.clear();
	scene->scenario_set_reflection_atlas_size(a, 512, 8);
	EXPECT_EQ(render.log, (std::vector<std::string>{ "reflection_atlas_size 512", "reflection_atlas_subdiv 8" }));
	render.log.clear();
	EXPECT_TRUE(scene->free(a));
	EXPECT_EQ(render.log.size(), 2u); // both atlases
	EXPECT_TRUE(scene->free(b));
}

TEST_P(SceneServerTest, FreeRefusesForeignHandlesAndTheDoNothingCallsSayNothing) {
	// This handle is live in the storage's owner but unknown to the scene's, so free must answer
	// false rather than take it for one of its own.
	RID foreign = storage->make(VS::INSTANCE_MESH);
	ReportCapture capture;
	EXPECT_FALSE(scene->free(foreign));
	EXPECT_FALSE(scene->free(RID()));
	// These three calls accept even a null handle without a report, unlike the camera setters,
	// which name the failed condition.
	scene->instance_set_exterior(RID(), true);
	scene->instance_geometry_set_draw_range(RID(), 0, 1, 2, 3);
	scene->instance_geometry_set_as_instance_lod(RID(), RID());
	EXPECT_EQ(capture.count(), 0u);
}

TEST_P(SceneServerTest, DirtyMarkingFollowsTheTransformMarginAndCustomBoxRules) {
	RID s = scene->scenario_create();
	// Made with the default zero box, which matters at the end, when the custom box is gone and
	// this one counts again.
	RID mesh = storage->make(VS::INSTANCE_MESH);
	RID i = scene->instance_create();
	scene->instance_set_base(i, mesh);
	EXPECT_FALSE(scene->dirty(i)); // outside a scenario nothing is marked
	scene->instance_set_custom_aabb(i, UNIT);
	EXPECT_FALSE(scene->dirty(i));
	scene->instance_set_scenario(i, s);
	EXPECT_TRUE(scene->dirty(i));
	// Clears the mark left by joining the scenario, so the table below starts from a clean
	// instance.
	scene->update_dirty_instances();
	uint64_t version = scene->instance(i)->version;

	// Each row is one call and whether it must mark the instance. An equal transform is skipped,
	// but NaN compares unequal to itself, so setting the same NaN transform twice marks twice. The
	// margin row marks although a margin of 0 adds nothing to the box. The layer mask and the flag
	// do not touch the box and leave the instance unmarked.
	struct Step {
		const char *what;
		std::function<void()> call;
		bool marks;
	} steps[] = {
		{ "same transform", [&] { scene->instance_set_transform(i, Transform()); }, false },
		{ "new transform", [&] { scene->instance_set_transform(i, Transform(Basis(), Vector3(1, 0, 0))); }, true },
		{ "NaN transform", [&] { scene->instance_set_transform(i, Transform(Basis(), Vector3(NAN, 0, 0))); }, true },
		{ "NaN again", [&] { scene->instance_set_transform(i, Transform(Basis(), Vector3(NAN, 0, 0))); }, true },
		{ "back", [&] { scene->instance_set_transform(i, Transform()); }, true },
		{ "margin", [&] { scene->instance_set_extra_visibility_margin(i, 0); }, true },
		{ "layer mask", [&] { scene->instance_set_layer_mask(i, 3); }, false },
		{ "flag", [&] { scene->instance_geometry_set_flag(i, VS::InstanceFlags(2), true); }, false },
	};
	// Takes in the reports that the passes make for the NaN rows; their number is not checked
	// here.
	ReportCapture capture;
	for (const Step &step : steps) {
		step.call();
		EXPECT_EQ(scene->dirty(i), step.marks) << step.what;
		// Without a pass after each row the mark of one step would still be set in the next, and
		// the rows that expect none would fail.
		scene->update_dirty_instances();
	}
	EXPECT_GT(scene->instance(i)->version, version);
	// The all-zero box removes the custom box.
	scene->instance_set_custom_aabb(i, AABB());
	EXPECT_EQ(scene->instance(i)->custom_aabb, nullptr);
	scene->update_dirty_instances();
	// With the custom box removed the pass falls back to the mesh's own box, which is empty.
	EXPECT_TRUE(scene->instance(i)->local_aabb.has_no_surface());
	scene->free(i);
	scene->free(s);
}

TEST_P(SceneServerTest, DirtyListIsLinkedAndTakenAtTheHead) {
	RID s = scene->scenario_create();
	RID mesh = storage->make(VS::INSTANCE_MESH, UNIT);
	RID a = place(s, mesh);
	RID b = place(s, mesh);
	// The instance marked last stands at the head, so a pass that takes from the head handles b
	// before a.
	EXPECT_EQ(scene->dirty_head(), scene->instance(b));
	scene->update_dirty_instances();
	EXPECT_EQ(scene->dirty_head(), nullptr);
	// An id of 0 means that the instance is not in the index, so both checks show that the pass
	// inserted each of them.
	EXPECT_NE(scene->instance(a)->spatial_id, 0u);
	EXPECT_NE(scene->instance(b)->spatial_id, 0u);
	scene->free(a);
	scene->free(b);
	scene->free(s);
}

TEST_P(SceneServerTest, MarginGrowsInDoublePrecisionAndBoxesWithoutSurfaceStayOut) {
	RID s = scene->scenario_create();
	RID mesh = storage->make(VS::INSTANCE_MESH);
	RID i = place(s, mesh);
	scene->update_dirty_instances();
	EXPECT_EQ(scene->instance(i)->spatial_id, 0u); // the dummy's zero box
	scene->instance_set_extra_visibility_margin(i, 0.5f);
	scene->update_dirty_instances();
	// The margin is added on both sides of each axis: a box of size 0 at the origin becomes -0.5
	// to 0.5, which has a surface and can be indexed.
	EXPECT_EQ(scene->instance(i)->local_aabb, AABB(Vector3(-0.5, -0.5, -0.5), Vector3(1, 1, 1)));
	EXPECT_NE(scene->instance(i)->spatial_id, 0u);
	scene->instance_set_custom_aabb(i, UNIT);
	scene->update_dirty_instances();
	// The margin outlives the change of box and is applied to the custom one: 0 to 1 grows to -0.5
	// to 1.5, a size of 2.
	EXPECT_EQ(scene->instance(i)->local_aabb, AABB(Vector3(-0.5, -0.5, -0.5), Vector3(2, 2, 2)));
	scene->free(i);
	scene->free(s);
}

TEST_P(SceneServerTest, GeometryAndLightsPairByKindAndUnpairExactly) {
	RID s = scene->scenario_create();
	// The four instances share one place and one box, so each overlaps the others, and which pairs
	// form depends on their kinds alone.
	RID mesh = place(s, storage->make(VS::INSTANCE_MESH, UNIT));
	RID light = place(s, storage->make(VS::INSTANCE_LIGHT, UNIT));
	RID light2 = place(s, storage->make(VS::INSTANCE_LIGHT, UNIT));
	RID gi = place(s, storage->make(VS::INSTANCE_GI_PROBE, UNIT));
	scene->update_dirty_instances();
	auto *geom = scene->geometry(mesh);
	EXPECT_EQ(geom->paired_lights.size(), 2);
	EXPECT_TRUE(geom->lights_dirty);
	EXPECT_EQ(scene->light(light)->paired_geometries.size(), 1);
	EXPECT_EQ(scene->light(light)->paired_geometries.front()->get().geometry, scene->instance(mesh));
	EXPECT_EQ(geom->paired_gi_probes.size(), 1);
	// A light meets a GI probe in the probe's light set only; two lights never pair.
	EXPECT_EQ(scene->gi_probe(gi)->paired_lights.size(), 2);
	EXPECT_EQ(scene->light(light)->paired_geometries.size(), 1);

	// At x = 50 the light overlaps none of the others. Both ends of a pair must forget it, so the
	// mesh, the probe and the light itself are checked.
	scene->instance_set_transform(light, Transform(Basis(), Vector3(50, 0, 0)));
	scene->update_dirty_instances();
	EXPECT_EQ(geom->paired_lights.size(), 1);
	EXPECT_EQ(geom->paired_lights.front()->get(), scene->instance(light2));
	EXPECT_TRUE(scene->light(light)->paired_geometries.empty());
	EXPECT_EQ(scene->gi_probe(gi)->paired_lights.size(), 1);

	// A hidden light pairs with nothing, shown again it pairs.
	scene->instance_set_visible(light2, false);
	scene->update_dirty_instances();
	EXPECT_TRUE(geom->paired_lights.empty());
	scene->instance_set_visible(light2, true);
	scene->update_dirty_instances();
	EXPECT_EQ(geom->paired_lights.size(), 1);

	for (RID r : { mesh, light, light2, gi }) {
		scene->free(r);
	}
	// The scenario goes after its instances; freeing it first is tried in a test of its own.
	scene->free(s);
}

TEST_P(SceneServerTest, CapturePairingLinksGeometryWithoutFlags) {
	RID s = scene->scenario_create();
	RID mesh = place(s, storage->make(VS::INSTANCE_MESH, UNIT));
	scene->update_dirty_instances();
	// Placed after the mesh was already refreshed, so a second refresh of the mesh can only come
	// from the pairing.
	RID capture = place(s, storage->make(VS::INSTANCE_LIGHTMAP_CAPTURE, UNIT));
	// The capture's insertion pairs it with the mesh, which is linked again, with neither
	// flag, and refreshed in the same pass.
	VisualServerScene::Instance *mi = scene->instance(mesh);
	// Read before the pass, as the refresh count is what is tested: exactly one more means that
	// the mesh was not handled twice.
	uint64_t version = mi->version;
	scene->update_dirty_instances();
	EXPECT_EQ(mi->version, version + 1);
	EXPECT_EQ(scene->geometry(mesh)->paired_lightmap_captures.size(), 1);
	EXPECT_EQ(scene->capture(capture)->paired_geometries.size(), 1);
	EXPECT_FALSE(mi->aabb_dirty);
	// Captures without octree data: twelve dark samples, interior.
	ASSERT_EQ(mi->lightmap_capture_data.size(), 12);
	// In the first sample alpha 0 stands for interior; the later samples carry an alpha of 1.
	EXPECT_EQ(mi->lightmap_capture_data[0], Color(0, 0, 0, 0));
	EXPECT_EQ(mi->lightmap_capture_data[11], Color(0, 0, 0, 1));
	scene->free(capture);
	// Freeing the capture unpairs at once, without a pass. The samples themselves stay until the
	// pass below.
	EXPECT_TRUE(scene->geometry(mesh)->paired_lightmap_captures.empty());
	scene->update_dirty_instances(); // the unpair queued the mesh: its samples go
	EXPECT_TRUE(mi->lightmap_capture_data.empty());
	scene->free(mesh);
	scene->free(s);
}

TEST_P(SceneServerTest, CullsRunThePassFirstReturn64BitIdsAndStopAt1024) {
	RID s = scene->scenario_create();
	RID mesh = storage->make(VS::INSTANCE_MESH, UNIT);
	// The value is 7 * 2^32 + 5 = 30064771077. Cut to 32 bits it would come back as 5, so the
	// comparison below shows that the full id passes through the cull.
	const ObjectID big = (ObjectID(7) << 32) | 5;
	std::vector<RID> instances;
	instances.push_back(place(s, mesh, Vector3(0, 0, 0), big));
	instances.push_back(place(s, mesh, Vector3(3, 0, 0), 0)); // no id: skipped
	// No pass was run by hand: the cull must run it itself, or the freshly placed instances would
	// not be in the index. The box reaches from -1 to 9 in x and so covers both.
	Vector<ObjectID> found = scene->instances_cull_aabb(AABB(Vector3(-1, -1, -1), Vector3(10, 3, 3)), s);
	ASSERT_EQ(found.size(), 1);
	EXPECT_EQ(found[0], big);
	// The ray's second point is a direction, scaled by 10000.
	found = scene->instances_cull_ray(Vector3(-5, 0.5f, 0.5f), Vector3(0.001f, 0, 0), s);
	EXPECT_EQ(found.size(), 1);
	found = scene->instances_cull_ray(Vector3(-50, 0.5f, 0.5f), Vector3(0.001f, 0, 0), s);
	EXPECT_EQ(found.size(), 0);

	// A wall of boxes at z = 10, ten wide and 110 high, with ids from 100 on. With the two earlier
	// ones 1102 instances lie in the next cull box, more than a cull gathers.
	for (int i = 0; i < 1100; i++) {
		instances.push_back(place(s, mesh, Vector3(real_t(i % 10), real_t(i / 10), 10), ObjectID(100 + i)));
	}
	found = scene->instances_cull_aabb(AABB(Vector3(-100, -100, -100), Vector3(1000, 1000, 1000)), s);
	// At most 1024 instances, the one without an id among them.
	EXPECT_GE(found.size(), 1022);
	EXPECT_LE(found.size(), 1023);

	Vector<Plane> planes;
	// Two planes for each axis bound it to -1 through 2, with their normals pointing outwards. The
	// first instance lies inside; the one at x = 3 and the wall at z = 10 do not.
	for (int k = 0; k < 3; k++) {
		Vector3 n;
		n[k] = 1;
		planes.push_back(Plane(n, 2));
		planes.push_back(Plane(-n, 1));
	}
	found = scene->instances_cull_convex(planes, s);
	EXPECT_EQ(found.size(), 1);

	ReportCapture capture;
	// A missing scenario gives an empty list and a single report, so callers can use the result
	// either way.
	EXPECT_EQ(scene->instances_cull_aabb(UNIT, RID()).size(), 0);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!scenario\" is true. Returned: instances");
	for (RID r : instances) {
		scene->free(r);
	}
	scene->free(s);
}

TEST_P(SceneServerTest, SurfaceMaterialShrinkReleasesTheDroppedSlots) {
	RID s = scene->scenario_create();
	RID mesh = storage->make(VS::INSTANCE_MESH, UNIT);
	// Set before the instance gets its base, so that slots 0 to 2 exist when the materials are
	// assigned below.
	storage->bases[mesh].surfaces = 3;
	RID m1 = storage->make(VS::INSTANCE_NONE);
	RID m2 = storage->make(VS::INSTANCE_NONE);
	RID i = place(s, mesh);
	scene->instance_set_surface_material(i, 1, m1);
	scene->instance_set_surface_material(i, 2, m2);
	// The base shrinks behind the server's back; the instance still holds three slots until the
	// next material call looks at the count again.
	storage->bases[mesh].surfaces = 1;
	storage->log.clear();
	ReportCapture capture;
	scene->instance_set_surface_material(i, 2, m1);
	// The dropped slots are released from the last one down, slot 2 and then slot 1. The new
	// material is not added, because slot 2 no longer exists once the resize is done.
	EXPECT_EQ(storage->log, (std::vector<std::string>{ "remove_material " + storage->name(m2), "remove_material " + storage->name(m1) }));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Index p_surface = 2 is out of bounds (instance->materials.size() = 1).");
	scene->free(i);
	scene->free(s);
}

TEST_P(SceneServerTest, ThePassUpdatesTheIndexOfEveryScenarioItTouched) {
	RID s1 = scene->scenario_create();
	RID s2 = scene->scenario_create();
	RID mesh = place(s2, storage->make(VS::INSTANCE_MESH, UNIT));
	RID light = place(s2, storage->make(VS::INSTANCE_LIGHT, UNIT));
	scene->update_dirty_instances();
	ASSERT_EQ(scene->geometry(mesh)->paired_lights.size(), 1);
	// Refreshed on its own first, so the coming pass has one moved instance in each scenario and
	// no fresh insertions.
	RID other = place(s1, storage->make(VS::INSTANCE_MESH, UNIT));
	scene->update_dirty_instances();
	// s1's instance comes first in the pass; s2's move must still end the pair.
	scene->instance_set_transform(light, Transform(Basis(), Vector3(40, 0, 0)));
	// The order of these two moves is deliberate: the later mark heads the dirty list, which puts
	// the instance of s1 in front of the one of s2.
	scene->instance_set_transform(other, Transform(Basis(), Vector3(1, 0, 0)));
	scene->update_dirty_instances();
	EXPECT_TRUE(scene->geometry(mesh)->paired_lights.empty());
	for (RID r : { mesh, light, other, s1, s2 }) {
		scene->free(r);
	}
}

TEST_P(SceneServerTest, NonFiniteWorldBoxIsReportedAndNeverIndexed) {
	RID s = scene->scenario_create();
	RID mesh = storage->make(VS::INSTANCE_MESH, UNIT);
	RID good = place(s, mesh, Vector3(0, 0, 0), 1);
	RID bad = place(s, mesh, Vector3(0, 0, 0), 2);
	// Set before any pass has run, so this instance has never had a valid place in the index.
	scene->instance_set_transform(bad, Transform(Basis(), Vector3(NAN, 0, 0)));
	ReportCapture capture;
	Vector<ObjectID> found = scene->instances_cull_aabb(AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)), s);
	// The pass that the cull starts makes one report, for the instance with the NaN box; the good
	// one adds none.
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(scene->instance(bad)->spatial_id, 0u);
	ASSERT_EQ(found.size(), 1);
	EXPECT_EQ(found[0], 1u);
	// Unlike the bad instance this one is already indexed. The infinite box is not taken over, so
	// the cull still finds it where it was.
	scene->instance_set_transform(good, Transform(Basis(), Vector3(std::numeric_limits<real_t>::infinity(), 0, 0)));
	found = scene->instances_cull_aabb(AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)), s);
	EXPECT_EQ(found.size(), 1); // it keeps its last place
	scene->free(good);
	scene->free(bad);
	scene->free(s);
}

TEST_P(SceneServerTest, RebasingTakesTheOldBaseDownAndFreeingRunsItsSteps) {
	RID s = scene->scenario_create();
	RID mesh = storage->make(VS::INSTANCE_MESH, UNIT);
	storage->bases[mesh].surfaces = 1;
	storage->bases[mesh].blend_shapes = 2;
	RID material = storage->make(VS::INSTANCE_NONE);
	RID skeleton = storage->make(VS::INSTANCE_NONE);
	RID i = place(s, mesh);
	scene->instance_set_surface_material(i, 0, material);
	scene->instance_set_blend_shape_weight(i, 1, 0.5f);
	scene->update_dirty_instances();
	ASSERT_NE(scene->instance(i)->spatial_id, 0u);
	storage->log.clear();
	// Setting the base it already has is no shortcut: the old base is taken down in full and then
	// attached again, so materials, blend weights and the place in the index are lost.
	scene->instance_set_base(i, mesh);
	EXPECT_EQ(storage->log, (std::vector<std::string>{ "remove_dependent " + storage->name(mesh), "remove_material " + storage->name(material),
									"add_dependent " + storage->name(mesh) }));
	EXPECT_EQ(scene->instance(i)->spatial_id, 0u);
	EXPECT_EQ(scene->instance(i)->blend_values[1], 0.0f);
	EXPECT_TRUE(scene->instance(i)->materials.empty());

	// The same scenario is left and rejoined.
	scene->update_dirty_instances();
	// Rejoining the same scenario also takes the instance out of the index, and the mark left on
	// it makes the next pass insert it again.
	scene->instance_set_scenario(i, s);
	EXPECT_EQ(scene->instance(i)->spatial_id, 0u);
	EXPECT_TRUE(scene->dirty(i));

	// A capture of the wrong kind: the reset stays.
	RID other = place(s, mesh);
	ReportCapture capture;
	// The old link is reset before the kind is checked. A refused call therefore leaves the
	// instance without a lightmap instead of keeping the previous one.
	scene->instance_set_use_lightmap(i, other, mesh, 2, Rect2(0, 0, 0.5f, 0.5f));
	EXPECT_EQ(capture.last().condition, "Condition \"lightmap_instance->base_type != VisualServer::INSTANCE_LIGHTMAP_CAPTURE\" is true.");
	EXPECT_EQ(scene->instance(i)->lightmap_slice, -1);
	EXPECT_FALSE(scene->instance(i)->baked_light);

	scene->instance_geometry_set_material_override(i, material);
	scene->instance_attach_skeleton(i, skeleton);
	storage->log.clear();
	EXPECT_TRUE(scene->free(i));
	// The rebase above emptied the surface slots, so the one remove_material entry belongs to the
	// override. The base goes first, then the material, then the skeleton.
	EXPECT_EQ(storage->log, (std::vector<std::string>{ "remove_dependent " + storage->name(mesh), "remove_material " + storage->name(material),
									"remove_skeleton " + storage->name(skeleton) }));
	scene->free(other);
	scene->free(s);
}

TEST_P(SceneServerTest, FreeingACaptureUnlinksEveryUser) {
	RID s = scene->scenario_create();
	RID capture = place(s, storage->make(VS::INSTANCE_LIGHTMAP_CAPTURE, UNIT));
	RID mesh = storage->make(VS::INSTANCE_MESH, UNIT);
	RID users[3];
	for (RID &u : users) {
		u = place(s, mesh);
		// Links the user to the capture on both sides: the user keeps the pointer and the capture
		// keeps it in its list of users, which is what lets the capture undo it when freed.
		scene->instance_set_use_lightmap(u, capture, mesh, 1, Rect2(0, 0, 0.5f, 0.5f));
		EXPECT_TRUE(scene->instance(u)->baked_light);
	}
	EXPECT_EQ(scene->capture(capture)->users.size(), 3);
	scene->free(capture);
	for (RID u : users) {
		VisualServerScene::Instance *inst = scene->instance(u);
		// A pointer left here would dangle, as the capture is gone while its users live on; slice
		// and rectangle return to their defaults with it.
		EXPECT_EQ(inst->lightmap_capture, nullptr);
		EXPECT_EQ(inst->lightmap_slice, -1);
		EXPECT_EQ(inst->lightmap_uv_rect, Rect2(0, 0, 1, 1));
		EXPECT_FALSE(inst->baked_light);
		scene->free(u);
	}
	scene->free(s);
}

TEST_P(SceneServerTest, DirectionalLightsJoinTheirScenariosList) {
	RID s = scene->scenario_create();
	RID sun = storage->make(VS::INSTANCE_LIGHT, UNIT, VS::LIGHT_DIRECTIONAL);
	RID i = scene->instance_create();
	// The base is set while there is no scenario, so it is the later instance_set_scenario that
	// must enter the light in the list.
	scene->instance_set_base(i, sun);
	EXPECT_TRUE(scene->scenario(s)->directional_lights.empty());
	scene->instance_set_scenario(i, s);
	EXPECT_EQ(scene->scenario(s)->directional_lights.size(), 1);
	scene->free(i);
	EXPECT_TRUE(scene->scenario(s)->directional_lights.empty());
	scene->free(s);
}

TEST_P(SceneServerTest, FreeingAScenarioKeepsItsInstancesAndShutdownFreesTheRest) {
	RID s = scene->scenario_create();
	RID mesh = storage->make(VS::INSTANCE_MESH, UNIT);
	RID a = place(s, mesh);
	RID b = place(s, mesh);
	scene->update_dirty_instances();
	EXPECT_TRUE(scene->free(s));
	// Freeing a scenario detaches its instances and takes them out of the index, but their handles
	// stay valid.
	EXPECT_EQ(scene->instance(a)->scenario, nullptr);
	EXPECT_EQ(scene->instance(a)->spatial_id, 0u);
	// Left alive on purpose: the server's destruction frees them (the leak check after the
	// test sees what it would leave), scenarios emptied first.
	RID s2 = scene->scenario_create();
	RID s3 = scene->scenario_create();
	scene->instance_set_scenario(a, s2);
	RID capture = place(s3, storage->make(VS::INSTANCE_LIGHTMAP_CAPTURE, UNIT));
	// Even turns go to s3, where the capture lives, and odd ones to s2, so half of the users are
	// linked across scenarios when the server is destroyed.
	for (int i = 0; i < 40; i++) {
		RID user = place(i % 2 ? s2 : s3, mesh);
		scene->instance_set_use_lightmap(user, capture, mesh, 0, Rect2(0, 0, 1, 1));
		place(s3, storage->make(VS::INSTANCE_LIGHT, UNIT));
	}
	scene->update_dirty_instances();
	scene->camera_create();
	(void)b;
	storage->log.clear();
	free_object(scene);
	// TearDown frees whatever scene points to, so it needs a live server again.
	scene = new_object<InspectedScene>();
	// The instances on this base are a, b, which has had no scenario since s was freed, and the 40
	// users: 42 in sum.
	EXPECT_EQ(std::count(storage->log.begin(), storage->log.end(), "remove_dependent " + storage->name(mesh)), 42);
}

TEST_P(SceneServerTest, MirrorWorldBoxAndTheProbeQueuesFollowTheInstance) {
	RID s = scene->scenario_create();
	RID mesh = place(s, storage->make(VS::INSTANCE_MESH, UNIT));
	// Flipping x gives the basis a negative determinant, which sets the mirror flag. The box from
	// 0 to 1 maps to -1 to 0 and, moved by 5, to 4 to 5.
	scene->instance_set_transform(mesh, Transform(Basis(Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)), Vector3(5, 0, 0)));
	scene->update_dirty_instances();
	EXPECT_TRUE(scene->instance(mesh)->mirror);
	EXPECT_EQ(scene->instance(mesh)->world_aabb, AABB(Vector3(4, 0, 0), Vector3(1, 1, 1)));

	// A GI probe is queued for updates while it belongs to a scenario.
	RID probe_base = storage->make(VS::INSTANCE_GI_PROBE, UNIT);
	RID gi = scene->instance_create();
	scene->instance_set_base(gi, probe_base);
	EXPECT_FALSE(scene->gi_probe(gi)->update_link.in_list());
	scene->instance_set_scenario(gi, s);
	EXPECT_TRUE(scene->gi_probe(gi)->update_link.in_list());
	scene->instance_set_scenario(gi, RID());
	EXPECT_FALSE(scene->gi_probe(gi)->update_link.in_list());
	scene->free(gi);
	scene->free(mesh);
	scene->free(s);
}

TEST_P(SceneServerTest, HiddenLightsAndProbesAreInsertedUnableToPair) {
	RID s = scene->scenario_create();
	RID mesh = place(s, storage->make(VS::INSTANCE_MESH, UNIT));
	RID light = scene->instance_create();
	// Hidden before it has a base or a scenario, so its very first insertion has to respect the
	// flag, not a later change of visibility.
	scene->instance_set_visible(light, false);
	scene->instance_set_base(light, storage->make(VS::INSTANCE_LIGHT, UNIT));
	scene->instance_set_scenario(light, s);
	RID gi = scene->instance_create();
	scene->instance_set_visible(gi, false);
	scene->instance_set_base(gi, storage->make(VS::INSTANCE_GI_PROBE, UNIT));
	scene->instance_set_scenario(gi, s);
	scene->update_dirty_instances();
	// Being unable to pair is not the same as being left out: the hidden light still gets a place
	// in the index.
	EXPECT_NE(scene->instance(light)->spatial_id, 0u);
	EXPECT_TRUE(scene->geometry(mesh)->paired_lights.empty());
	EXPECT_TRUE(scene->geometry(mesh)->paired_gi_probes.empty());
	scene->instance_set_visible(light, true);
	scene->instance_set_visible(gi, true);
	scene->update_dirty_instances();
	EXPECT_EQ(scene->geometry(mesh)->paired_lights.size(), 1);
	EXPECT_EQ(scene->geometry(mesh)->paired_gi_probes.size(), 1);
	EXPECT_EQ(scene->gi_probe(gi)->paired_lights.size(), 1);
	// Hiding the mesh: the tree takes it out, the octree keeps it but nothing re-pairs it.
	scene->instance_set_visible(mesh, false);
	scene->update_dirty_instances();
	EXPECT_EQ(scene->geometry(mesh)->paired_lights.size(), GetParam() ? 0 : 1);
	for (RID r : { mesh, light, gi, s }) {
		scene->free(r);
	}
}

} // namespace
