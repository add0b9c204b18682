/*
 * Drives the render path of the scene server, from a camera to the lists a renderer would draw,
 * along with shadow views, stereo pairs, reflection probe steps, GI baking and lightmap capture
 * sampling. The storage double answers with settings that tests change in place, and the renderer
 * double copies each view and shadow pass it is handed. The usual flow is to place instances,
 * refresh them, render one camera and inspect the last recorded view. GI tests also have a bake
 * thread to wait for: a probe moves from setting up through baking to uploading over two calls of
 * render_pending_probes. Capture tests skip the camera and read the samples that the dirty pass
 * leaves on an instance.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/arvr_server.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/test_utils.h"

namespace {

// Bases with a kind, a box and the light and probe settings the render path reads.
struct RenderPathStorage : public RasterizerStorageDummy {
	struct Base {
		VS::InstanceKind kind = VS::INSTANCE_NONE;
		AABB box;
		VS::LightType light_type = VS::LIGHT_OMNI;
		bool shadow = false;
		// Keyed by light parameter; one that was not set reads as 0 through light_get_param.
		std::map<int, float> params;
		VS::LightOmniShadowMode omni_mode = VS::LIGHT_OMNI_SHADOW_DUAL_PARABOLOID;
		VS::LightDirectionalShadowMode directional_mode = VS::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL;
		VS::LightDirectionalShadowDepthRangeMode range_mode = VS::LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_STABLE;
		bool blend_splits = false;
		bool particles_inactive = false;
		VS::ReflectionProbeUpdateMode update_mode = VS::REFLECTION_PROBE_UPDATE_ONCE;
		Vector3 extents = Vector3(1, 1, 1);
		float max_distance = 0;
		uint32_t cull_mask = 0xFFFFFFFF;
	};
	RID_Owner<RID_Data> owner;
	// Elements of a deque stay where they are when it grows at the end, so the pointers held by
	// the owner remain valid while handles are added.
	std::deque<RID_Data> records;
	std::map<RID, Base> bases;
	std::vector<std::string> log;

	RID make(VS::InstanceKind p_kind, const AABB &p_box, VS::LightType p_light = VS::LIGHT_OMNI) {
		records.emplace_back();
		RID rid = owner.make_rid(&records.back());
		bases[rid].kind = p_kind;
		bases[rid].box = p_box;
		bases[rid].light_type = p_light;
		return rid;
	}
	// Hands out a reference into the map, so a test can alter a light or probe while instances use
	// it. The server is not told; it meets the new value when it next asks.
	Base &base(RID p_rid) { return bases.at(p_rid); }

	VS::InstanceKind get_base_type(RID p_rid) const override {
		auto it = bases.find(p_rid);
		return it == bases.end() ? VS::INSTANCE_NONE : it->second.kind;
	}
	AABB mesh_get_aabb(RID p_mesh, RID) const override { return bases.at(p_mesh).box; }
	AABB particles_get_aabb(RID p_particles) const override { return bases.at(p_particles).box; }
	AABB light_get_aabb(RID p_light) const override { return bases.at(p_light).box; }
	AABB reflection_probe_get_aabb(RID p_probe) const override { return bases.at(p_probe).box; }
	AABB gi_probe_get_bounds(RID p_probe) const override { return bases.at(p_probe).box; }
	// One surface and no blend shapes for any handle, since these tests never assign materials or
	// weights.
	int mesh_get_surface_count(RID) const override { return 1; }
	int mesh_get_blend_shape_count(RID) const override { return 0; }
	bool material_casts_shadows(RID) override { return true; }
	VS::LightType light_get_type(RID p_light) const override { return bases.at(p_light).light_type; }
	bool light_get_shadow(RID p_light) const override { return bases.at(p_light).shadow; }
	float light_get_param(RID p_light, VS::LightParam p_param) override {
		const auto &params = bases.at(p_light).params;
		auto it = params.find(p_param);
		return it == params.end() ? 0.0f : it->second;
	}
	VS::LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) override { return bases.at(p_light).omni_mode; }
	VS::LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) override {
		return bases.at(p_light).directional_mode;
	}
	VS::LightDirectionalShadowDepthRangeMode light_directional_get_shadow_depth_range_mode(RID p_light) const override {
		return bases.at(p_light).range_mode;
	}
	bool light_directional_get_blend_splits(RID p_light) const override { return bases.at(p_light).blend_splits; }
	bool particles_is_inactive(RID p_particles) override { return bases.at(p_particles).particles_inactive; }
	void particles_request_process(RID) override { log.push_back("process"); }
	VS::ReflectionProbeUpdateMode reflection_probe_get_update_mode(RID p_probe) const override {
		return bases.at(p_probe).update_mode;
	}
	Vector3 reflection_probe_get_extents(RID p_probe) const override { return bases.at(p_probe).extents; }
	float reflection_probe_get_max_distance(RID p_probe) const override { return bases.at(p_probe).max_distance; }
	uint32_t reflection_probe_get_cull_mask(RID p_probe) const override { return bases.at(p_probe).cull_mask; }

	// One GI probe's octree and settings, and the texture levels handed back.
	PoolIntArray gi_data;
	// A probe compares this with the version it was built from: raising it makes the server set
	// the probe up again from gi_data, while changing the data alone does not announce itself.
	uint32_t gi_version = 1;
	// A changed propagation makes the next frame bake again even if no light moved, which some
	// tests use to force a bake.
	float gi_propagation = 0;
	int gi_range = 1;
	int textures_made = 0;
	int textures_freed = 0;
	// The latest bytes for each mip level; a new upload replaces the old one, so tests look at the
	// result of the last bake.
	std::map<int, std::vector<uint8_t>> uploaded;
	PoolIntArray gi_probe_get_dynamic_data(RID) const override { return gi_data; }
	uint32_t gi_probe_get_version(RID) const override { return gi_version; }
	float gi_probe_get_propagation(RID) const override { return gi_propagation; }
	int gi_probe_get_dynamic_range(RID) const override { return gi_range; }
	Transform gi_probe_get_to_cell_xform(RID) const override { return Transform(); }
	float gi_probe_get_cell_size(RID) const override { return 1; }
	// Each texture handle is remembered in the list, which lets free tell these textures from the
	// other handles it is given.
	RID gi_probe_create_dynamic_data(int, int, int, int) override {
		textures_made++;
		records.emplace_back();
		RID rid = owner.make_rid(&records.back());
		textures.push_back(rid);
		return rid;
	}
	std::vector<RID> textures;
	void gi_probe_update_dynamic_data(RID, int, int, int p_mip, const PoolByteArray &p_data) override {
		PoolByteArray::Read r = p_data.read();
		uploaded[p_mip].assign(r.ptr(), r.ptr() + p_data.size());
	}
	Color light_get_color(RID) override { return Color(1, 1, 1, 1); }

	// Capture octrees by base; a base without one answers none.
	struct Capture {
		PoolVector<LightmapCaptureOctree> octree;
		int subdiv = 1;
		float energy = 1;
		bool interior = false;
	};
	std::map<RID, Capture> captures;
	AABB lightmap_capture_get_bounds(RID p_capture) const override { return bases.at(p_capture).box; }
	// Null for a capture without an entry. The getters below use at() and would throw for it, so
	// the server has to look at the octree before it asks for anything else.
	const PoolVector<LightmapCaptureOctree> *lightmap_capture_get_octree_ptr(RID p_capture) const override {
		auto it = captures.find(p_capture);
		return it == captures.end() ? nullptr : &it->second.octree;
	}
	Transform lightmap_capture_get_octree_cell_transform(RID) const override { return Transform(); }
	int lightmap_capture_get_octree_cell_subdiv(RID p_capture) const override { return captures.at(p_capture).subdiv; }
	float lightmap_capture_get_energy(RID p_capture) const override { return captures.at(p_capture).energy; }
	bool lightmap_capture_is_interior(RID p_capture) const override { return captures.at(p_capture).interior; }
	bool free(RID p_rid) override {
		// Counts a texture handed back, not its handle, so freeing one twice would show up as a
		// count too high.
		if (std::find(textures.begin(), textures.end(), p_rid) != textures.end()) {
			textures_freed++;
		}
		return true;
	}
};

// What the renderer was handed for each view and shadow pass.
struct RenderPathScene : public RasterizerSceneDummy {
	struct View {
		Transform transform;
		CameraMatrix projection;
		int eye = 0;
		bool orthogonal = false;
		// Copies of the arrays the server passed in; the pointers themselves lead to live
		// instances and go stale when those are freed.
		std::vector<RasterizerScene::InstanceBase *> instances;
		std::vector<RID> lights;
		std::vector<RID> probes;
		RID environment;
		RID shadow_atlas;
		RID reflection_probe;
		int pass = 0;
	};
	struct ShadowView {
		RID light;
		CameraMatrix projection;
		Transform transform;
		float far = 0;
		float split = 0;
		int pass = 0;
		float bias_scale = 0;
		// Stays -1 for a view that no shadow pass followed, which tells such a view from a pass
		// with 0 casters.
		int casters = -1; // Set by the shadow pass that follows.
	};
	RID_Owner<RID_Data> owner;
	std::deque<RID_Data> records;
	std::vector<View> views;
	std::vector<ShadowView> shadow_views;
	std::vector<int> directional_counts;
	std::vector<std::string> log;
	uint64_t scene_pass = 0;
	int directional_size = 1024;
	bool cubes = false;
	bool place_lights = true;
	bool probes_ready = true;
	bool atlas_has_room = true;
	int finish_after = 1; // Finishing steps a probe takes.
	// Reset by each begin, so finish_after counts the steps of one rendering of a probe, not of
	// all probes together.
	int finishing = 0;

	RID make() {
		records.emplace_back();
		return owner.make_rid(&records.back());
	}
	RID light_instance_create(RID) override { return make(); }
	RID reflection_probe_instance_create(RID) override { return make(); }
	RID gi_probe_instance_create() override { return make(); }
	void set_scene_pass(uint64_t p_pass) override { scene_pass = p_pass; }
	void light_instance_mark_visible(RID) override { log.push_back("mark_visible"); }
	bool reflection_probe_instance_needs_redraw(RID) override { return false; }
	bool reflection_probe_instance_is_ready(RID) override { return probes_ready; }
	bool reflection_probe_instance_begin_render(RID, RID) override {
		log.push_back("begin");
		finishing = 0;
		// False stands for an atlas without a free place; the server must then end the probe's
		// work without drawing a face.
		return atlas_has_room;
	}
	bool reflection_probe_instance_postprocess_step(RID) override {
		log.push_back("finish");
		// With finish_after at 2 the first call answers false and the second true, so the server
		// needs two finishing steps.
		return ++finishing >= finish_after;
	}
	void directional_shadow_set_count(int p_count) override { directional_counts.push_back(p_count); }
	int directional_shadow_get_size(RID) override { return directional_size; }
	bool shadow_atlas_place_light(RID, RID, float p_coverage, uint64_t p_version) override {
		// The version is the number by which the server tells the atlas whether a shadow has
		// changed, so the log shows when a shadow was considered dirty.
		log.push_back("place " + std::to_string(p_version) + (p_coverage > 0 ? " covered" : " uncovered"));
		return place_lights;
	}
	bool shadow_cubes_supported() override { return cubes; }
	void light_instance_set_shadow_view(RID p_light, const CameraMatrix &p_projection, const Transform &p_transform, float p_far,
			float p_split, int p_pass, float p_bias_scale) override {
		ShadowView v;
		v.light = p_light;
		v.projection = p_projection;
		v.transform = p_transform;
		v.far = p_far;
		v.split = p_split;
		v.pass = p_pass;
		v.bias_scale = p_bias_scale;
		shadow_views.push_back(v);
	}
	void render_shadow_pass(RID, RID, int p_pass, InstanceBase **, int p_count) override {
		// A pass belongs to the view set just before it. The assertion stops a pass without one,
		// and the next line checks that both speak of the same pass number.
		ASSERT_FALSE(shadow_views.empty());
		EXPECT_EQ(shadow_views.back().pass, p_pass);
		shadow_views.back().casters = p_count;
	}
	void render_view(const Transform &p_transform, const CameraMatrix &p_projection, int p_eye, bool p_orthogonal,
			InstanceBase **p_cull, int p_cull_count, RID *p_lights, int p_light_count, RID *p_probes, int p_probe_count,
			RID p_environment, RID p_shadow_atlas, RID, RID p_probe, int p_pass) override {
		View v;
		v.transform = p_transform;
		v.projection = p_projection;
		v.eye = p_eye;
		v.orthogonal = p_orthogonal;
		// Copied at once, because the arrays belong to the server and the next cull may fill them
		// anew.
		v.instances.assign(p_cull, p_cull + p_cull_count);
		v.lights.assign(p_lights, p_lights + p_light_count);
		v.probes.assign(p_probes, p_probes + p_probe_count);
		v.environment = p_environment;
		v.shadow_atlas = p_shadow_atlas;
		v.reflection_probe = p_probe;
		v.pass = p_pass;
		views.push_back(v);
	}
	bool free(RID) override { return true; }
};

// Opens up protected parts of the server for reading and lets a test run a single probe step by
// hand. The casts need a live instance of the matching kind.
struct RenderPathServer : public VisualServerScene {
	Instance *instance(RID p_rid) { return instance_owner.getornull(p_rid); }
	Scenario *scenario(RID p_rid) { return scenario_owner.getornull(p_rid); }
	Camera *camera(RID p_rid) { return camera_owner.getornull(p_rid); }
	// The type is the caller's promise: nothing checks that the instance's base is of the kind T
	// stands for.
	template <class T>
	T *data(RID p_rid) { return static_cast<T *>(instance(p_rid)->kind_data); }
	uint64_t pass() const { return render_pass; }
	int directional_count() const { return directional_light_count; }
	bool probe_queued(RID p_rid) { return data<InstanceReflectionProbeData>(p_rid)->render_link.in_list(); }
	bool probe_step(Instance *p_instance, int p_step) { return _render_reflection_probe_step(p_instance, p_step); }
	InstanceGIProbeData::Stage gi_stage(InstanceGIProbeData *p_probe) {
		// The bake thread may change the stage at any moment while it holds the probe, so it is
		// read under the same mutex.
		MutexLock lock(bake_mutex);
		return p_probe->stage;
	}
};

class EyePairInterface : public ARVRInterface {
	ZARVO_CLASS(EyePairInterface, ARVRInterface);

public:
	// One entry for each projection the server requests, in order of asking.
	std::vector<int> projections_asked;

	int get_capabilities() const override { return ARVR_STEREO; }
	bool is_initialized() const override { return true; }
	bool initialize() override { return true; }
	void uninitialize() override {}
	void process() override {}
	void interface_notification(int) override {}
	Size2 get_render_targetsize() override { return Size2(100, 100); }
	bool is_stereo() override { return true; }
	unsigned int get_external_texture_for_eye(Eyes) override { return 0; }
	unsigned int get_external_depth_for_eye(Eyes) override { return 0; }
	void commit_for_eye(Eyes, RID, const Rect2 &) override {}
	CameraMatrix get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near, real_t p_z_far) override {
		projections_asked.push_back(p_eye);
		CameraMatrix m;
		// The same symmetric 90 degree projection for each eye, so a difference between the eyes
		// comes from their transforms alone.
		m.set_perspective(90, p_aspect, p_z_near, p_z_far, false);
		return m;
	}
	Transform get_transform_for_eye(Eyes p_eye, const Transform &p_origin) override {
		// The eyes sit 0.05 to either side on the camera's own x axis, and the mono eye on the
		// camera itself.
		const float x = p_eye == EYE_LEFT ? -0.05f : (p_eye == EYE_RIGHT ? 0.05f : 0.0f);
		return p_origin * Transform(Basis(), Vector3(x, 0, 0));
	}
};

// Compares without tolerance. The expected matrices are built by the same setter with the same
// arguments, so even the rounding has to agree; an element that is NaN makes the result false.
bool same_matrix(const CameraMatrix &p_a, const CameraMatrix &p_b) {
	for (int c = 0; c < 4; c++) {
		for (int r = 0; r < 4; r++) {
			if (p_a.matrix[c][r] != p_b.matrix[c][r]) {
				return false;
			}
		}
	}
	return true;
}

// Centred on the origin, so the place of an instance is also the middle of its box.
const AABB UNIT_BOX(Vector3(-0.5f, -0.5f, -0.5f), Vector3(1, 1, 1));

// A scene server over recording doubles; the camera looks down -z from the origin.
class RenderPathTest : public ::testing::Test {
protected:
	ProjectSettings settings;
	RasterizerStorage *saved_storage = nullptr;
	RasterizerScene *saved_render = nullptr;
	RasterizerStorage *saved_singleton = nullptr;
	RenderPathStorage *storage = nullptr;
	RenderPathScene render;
	RenderPathServer *scene = nullptr;
	// One scenario and one camera are ready for each test, and atlas is just a distinct handle
	// that stands for a shadow atlas.
	RID scenario;
	RID camera;
	RID atlas;

	void SetUp() override {
		saved_storage = VSG::storage;
		saved_render = VSG::scene_render;
		saved_singleton = RasterizerStorage::storage_singleton;
		storage = new RenderPathStorage;
		VSG::storage = storage;
		VSG::scene_render = &render;
		// Read when the scenario is created three lines further on, so it has to be set before
		// that.
		settings.set_setting("rendering/quality/spatial_partitioning/use_bvh", true);
		scene = new_object<RenderPathServer>();
		scenario = scene->scenario_create();
		camera = scene->camera_create();
		atlas = render.make();
	}
	void TearDown() override {
		// Frees the remaining instances through the storage, so the storage must outlive the
		// server.
		free_object(scene);
		delete storage;
		VSG::storage = saved_storage;
		VSG::scene_render = saved_render;
		RasterizerStorage::storage_singleton = saved_singleton;
	}

	RID place(RID p_base, const Vector3 &p_at) {
		RID i = scene->instance_create();
		scene->instance_set_base(i, p_base);
		scene->instance_set_scenario(i, scenario);
		scene->instance_set_transform(i, Transform(Basis(), p_at));
		return i;
	}
	// Each call makes a new base, so changing the settings of one does not reach another instance.
	RID mesh(const Vector3 &p_at, const AABB &p_box = UNIT_BOX) { return place(storage->make(VS::INSTANCE_MESH, p_box), p_at); }
	RID light(VS::LightType p_type, const Vector3 &p_at, const AABB &p_box = AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4))) {
		return place(storage->make(VS::INSTANCE_LIGHT, p_box, p_type), p_at);
	}
	RasterizerScene::InstanceBase *base_of(RID p_instance) { return scene->instance(p_instance); }
	// Refreshes the queued instances before rendering, as a frame would. Without an atlas argument
	// the handle is null and no shadow work is done.
	void draw(RID p_atlas = RID(), Size2 p_size = Size2(100, 100)) {
		scene->update_dirty_instances();
		scene->render_camera(camera, scenario, p_size, p_atlas);
	}
	bool drawn(RID p_instance) {
		// Looks at the last view alone; a test with more than one view has to ask right after the
		// draw it means.
		const auto &list = render.views.back().instances;
		return std::find(list.begin(), list.end(), base_of(p_instance)) != list.end();
	}
};

TEST(CameraMatrixViews, FieldOfViewAndNearDistanceReadBack) {
	CameraMatrix p;
	p.set_perspective(60, 1, 0.5f, 100, false);
	EXPECT_NEAR(p.get_fov(), 60.0f, 1e-3f);
	EXPECT_NEAR(p.get_z_near(), 0.5f, 1e-5f);

	// Off-centre: the two half-angles added, 45 to the left and atan(2) to the right.
	CameraMatrix f;
	// The left edge is 1 and the right edge 2 at a near distance of 1, so the angles are 45 and
	// about 63.43 degrees and the sum is about 108.43.
	f.set_frustum(-1, 2, -1, 1, 1, 10);
	EXPECT_NEAR(f.get_fov(), 45.0 + std::atan(2.0) * 180 / 3.141592653589793, 1e-3);

	CameraMatrix flat;
	flat.set_zero();
	EXPECT_EQ(flat.get_z_near(), 0.0f); // no near normal, no division
}

TEST_F(RenderPathTest, EachCameraKindBuildsItsProjection) {
	RenderPathServer::Camera *cam = scene->camera(camera);
	cam->size = 4;
	cam->offset = Vector2(1, -2);
	// Matches the viewport of 200 x 100 that draw gets below; the expected matrices are built with
	// it.
	const float aspect = 2.0f;
	struct Case {
		// A plain int, so that the last two rows can hold values that name no projection.
		int projection;
		bool vertical;
		bool orthogonal;
		CameraMatrix expected;
	};
	std::vector<Case> cases(6);
	cases[0] = { 0, false, false, CameraMatrix() };
	cases[0].expected.set_perspective(cam->fov, aspect, cam->znear, cam->zfar, false);
	cases[1] = { 1, true, true, CameraMatrix() };
	cases[1].expected.set_orthogonal(4, aspect, cam->znear, cam->zfar, true);
	// Horizontal extent scaled by the aspect unless the size is the vertical one.
	cases[2] = { 2, false, false, CameraMatrix() };
	// Half the size is 2 and becomes 4 in width at an aspect of 2. Shifted by the offset, x runs
	// from -3 to 5 and y from -4 to 0.
	cases[2].expected.set_frustum(1 - 4, 1 + 4, -2 - 2, -2 + 2, cam->znear, cam->zfar);
	cases[3] = { 2, true, false, CameraMatrix() };
	// Here the half size of 2 stays the width and the height is divided by the aspect, giving x
	// from -1 to 3 and y from -3 to -1.
	cases[3].expected.set_frustum(1 - 2, 1 + 2, -2 - 1, -2 + 1, cam->znear, cam->zfar);
	cases[4] = { 7, false, false, CameraMatrix() }; // unknown: identity
	cases[5] = { -1, false, false, CameraMatrix() };
	for (const Case &c : cases) {
		cam->projection = RenderPathServer::Camera::Projection(c.projection);
		cam->vertical_aspect = c.vertical;
		draw(RID(), Size2(200, 100));
		ASSERT_FALSE(render.views.empty());
		const RenderPathScene::View &v = render.views.back();
		EXPECT_TRUE(same_matrix(v.projection, c.expected)) << c.projection << " " << c.vertical;
		EXPECT_EQ(v.orthogonal, c.orthogonal);
		// A camera's own view carries pass -1, which keeps it apart from the faces of a reflection
		// probe, numbered from 0.
		EXPECT_EQ(v.pass, -1);
		EXPECT_EQ(v.eye, 0);
	}
}

TEST_F(RenderPathTest, CullSortsGeometryLayersAndDepths) {
	// Origins ahead of the camera at depth z; one origin behind it with its box ahead.
	struct Case {
		float z;
		// The numbers fit depth * 16 / 100 rounded down, with 100 as the camera's far distance:
		// depth 50 gives 8, 93.75 gives exactly 15 and 99 gives 15.84, so 15 again.
		int layer;
	} cases[] = { { -1, 0 }, { -10, 1 }, { -50, 8 }, { -93.75f, 15 }, { -99, 15 } };
	std::vector<RID> meshes;
	for (const Case &c : cases) {
		meshes.push_back(mesh(Vector3(0, 0, c.z)));
	}
	// The box covers z from -4 to -3 and is in view, while the origin lies 2 behind the camera.
	// The depth is negative and must still end in layer 0, not below it.
	RID behind = mesh(Vector3(0, 0, 2), AABB(Vector3(0, 0, -6), Vector3(1, 1, 1)));
	RID shadows_only = mesh(Vector3(0, 0, -5));
	scene->instance_geometry_set_cast_shadows_setting(shadows_only, VS::SHADOW_CASTING_SETTING_SHADOWS_ONLY);
	RID other_layer = mesh(Vector3(0, 0, -5));
	// Layer mask 2 shares no bit with the camera's mask of 1, so the cull drops it.
	scene->instance_set_layer_mask(other_layer, 2);
	scene->camera_set_cull_mask(camera, 1);
	RID hidden = mesh(Vector3(0, 0, -5));
	scene->instance_set_visible(hidden, false);
	RID out_of_view = mesh(Vector3(0, 0, 50));

	const uint64_t pass_before = scene->pass();
	draw();
	EXPECT_EQ(scene->pass(), pass_before + 1);
	EXPECT_EQ(render.scene_pass, scene->pass());
	const RenderPathScene::View &v = render.views.back();
	// Five meshes in front and the one with its origin behind; the four others are held back for
	// four different reasons.
	EXPECT_EQ(v.instances.size(), meshes.size() + 1);
	for (size_t i = 0; i < meshes.size(); i++) {
		auto *ins = scene->instance(meshes[i]);
		EXPECT_TRUE(drawn(meshes[i]));
		EXPECT_NEAR(ins->sort_depth, -cases[i].z, 1e-4f);
		EXPECT_EQ(ins->draw_layer, cases[i].layer) << cases[i].z;
		EXPECT_EQ(ins->last_render_pass, scene->pass());
	}
	EXPECT_TRUE(drawn(behind));
	EXPECT_EQ(scene->instance(behind)->draw_layer, 0);
	EXPECT_LT(scene->instance(behind)->sort_depth, 0);
	for (RID r : { shadows_only, other_layer, hidden, out_of_view }) {
		EXPECT_FALSE(drawn(r));
	}
	// An instance that is left out of the list must not be stamped with the pass, or later work
	// would take it for visible.
	EXPECT_EQ(scene->instance(shadows_only)->last_render_pass, 0u);
	// No shadow atlas: no shadow work, and the directional count still told.
	ASSERT_FALSE(render.directional_counts.empty());
	EXPECT_EQ(render.directional_counts.back(), 0);
}

TEST_F(RenderPathTest, LightsAndProbesAreListedOnlyWhenTheyTouchGeometry) {
	RID m = mesh(Vector3(0, 0, -5));
	RID lit = light(VS::LIGHT_OMNI, Vector3(0, 0, -5));
	// At depth 40 the view is about 28 wide to each side, so this light is inside it. It is left
	// out because it touches no geometry that is drawn.
	RID lonely = light(VS::LIGHT_OMNI, Vector3(20, 0, -40));
	RID sun = light(VS::LIGHT_DIRECTIONAL, Vector3(0, 0, 0));
	scene->instance_set_layer_mask(sun, 4); // directional lights ignore layers
	scene->camera_set_cull_mask(camera, 1);
	RID probe = place(storage->make(VS::INSTANCE_REFLECTION_PROBE, AABB(Vector3(-3, -3, -3), Vector3(6, 6, 6))), Vector3(0, 0, -5));
	RID lonely_probe = place(storage->make(VS::INSTANCE_REFLECTION_PROBE, UNIT_BOX), Vector3(-20, 0, -40));
	draw();
	const RenderPathScene::View &v = render.views.back();
	ASSERT_EQ(v.lights.size(), 2u);
	// Lights found by the cull come first and the directional ones are appended after them.
	EXPECT_EQ(v.lights[0], scene->data<RenderPathServer::InstanceLightData>(lit)->light_instance);
	EXPECT_EQ(v.lights[1], scene->data<RenderPathServer::InstanceLightData>(sun)->light_instance);
	EXPECT_EQ(v.instances.size(), 1u);
	// Being seen is what queues a probe for rendering; the lonely one touches no geometry and
	// stays out of the queue.
	EXPECT_TRUE(scene->probe_queued(probe));
	EXPECT_FALSE(scene->probe_queued(lonely_probe));
	ASSERT_EQ(v.probes.size(), 1u);
	EXPECT_EQ(v.probes[0], scene->data<RenderPathServer::InstanceReflectionProbeData>(probe)->probe_instance);
	// The geometry's renderer lists follow its pairing once it is drawn.
	auto *ins = scene->instance(m);
	ASSERT_EQ(ins->light_instances.size(), 1);
	EXPECT_EQ(ins->light_instances[0], v.lights[0]);
	ASSERT_EQ(ins->reflection_probe_instances.size(), 1);
	// The lists were rebuilt from the pairs while drawing, which clears the flag, so the next
	// frame need not do it again.
	EXPECT_FALSE(scene->data<RenderPathServer::InstanceGeometryData>(m)->lights_dirty);
	(void)lonely;
}

TEST_F(RenderPathTest, InactiveParticlesGetTheirListsButAreNotDrawn) {
	RID base = storage->make(VS::INSTANCE_PARTICLES, UNIT_BOX);
	RID p = place(base, Vector3(0, 0, -20));
	light(VS::LIGHT_OMNI, Vector3(0, 0, -20));
	// Changed after the instance was placed: the server asks for this at drawing time, so no
	// refresh is needed.
	storage->base(base).particles_inactive = true;
	draw();
	EXPECT_FALSE(drawn(p));
	EXPECT_EQ(scene->instance(p)->light_instances.size(), 1);
	// Depth 20 gives 20 * 16 / 100 = 3.2, so layer 3. The depth is worked out even for particles
	// that are then dropped.
	EXPECT_EQ(scene->instance(p)->draw_layer, 3);
	EXPECT_TRUE(storage->log.empty());
	storage->base(base).particles_inactive = false;
	draw();
	EXPECT_TRUE(drawn(p));
	// One request in two draws: the inactive frame asked for none.
	EXPECT_EQ(storage->log, std::vector<std::string>{ "process" });
}

TEST_F(RenderPathTest, ZeroSizedViewportAndMissingCameraDrawNothing) {
	mesh(Vector3(0, 0, -5));
	const uint64_t pass = scene->pass();
	draw(RID(), Size2(0, 100));
	draw(RID(), Size2(100, 0));
	EXPECT_TRUE(render.views.empty());
	// A draw that is refused must not start a pass either, since instances are compared with the
	// pass number.
	EXPECT_EQ(scene->pass(), pass);
	ReportCapture errors;
	// A scenario's handle in place of a camera's: it is live, but of the wrong owner, and has to
	// be reported.
	scene->render_camera(scenario, scenario, Size2(10, 10), RID());
	EXPECT_TRUE(render.views.empty());
	EXPECT_TRUE(errors.has_condition("Condition \"!camera\" is true."));
}

TEST_F(RenderPathTest, EmptyScenarioIsOneOrthogonalPassWithoutCull) {
	RID env = render.make();
	RID fallback = render.make();
	scene->scenario_set_fallback_environment(scenario, fallback);
	mesh(Vector3(0, 0, -5));
	scene->update_dirty_instances();
	const uint64_t pass = scene->pass();
	scene->render_empty_scenario(scenario, atlas);
	ASSERT_EQ(render.views.size(), 1u);
	const RenderPathScene::View &v = render.views[0];
	EXPECT_TRUE(v.orthogonal);
	EXPECT_EQ(v.pass, 0);
	// The mesh would be in front of any camera, so an empty list shows that the scenario was not
	// culled at all.
	EXPECT_TRUE(v.instances.empty());
	EXPECT_TRUE(same_matrix(v.projection, CameraMatrix()));
	// The scenario has no environment of its own yet, so the fallback is passed on.
	EXPECT_EQ(v.environment, fallback);
	EXPECT_EQ(v.shadow_atlas, atlas);
	EXPECT_EQ(scene->pass(), pass);
	scene->scenario(scenario)->environment = env;
	scene->render_empty_scenario(scenario, atlas);
	EXPECT_EQ(render.views.back().environment, env);
	// A camera's own environment wins over the scenario's.
	RID cam_env = render.make();
	scene->camera_set_environment(camera, cam_env);
	draw();
	EXPECT_EQ(render.views.back().environment, cam_env);
}

TEST_F(RenderPathTest, DirectionalSplitsEndAtTheirOffsetsAndSnapToTexels) {
	RID sun = light(VS::LIGHT_DIRECTIONAL, Vector3());
	RID base = scene->instance(sun)->base;
	// A reference to the storage's record, so the changes further down reach the same light
	// without placing it again.
	auto &b = storage->base(base);
	b.shadow = true;
	b.directional_mode = VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS;
	b.params[VS::LIGHT_PARAM_SHADOW_MAX_DISTANCE] = 40;
	b.params[VS::LIGHT_PARAM_SHADOW_SPLIT_1_OFFSET] = 0.1f;
	b.params[VS::LIGHT_PARAM_SHADOW_SPLIT_2_OFFSET] = 0.2f;
	b.params[VS::LIGHT_PARAM_SHADOW_SPLIT_3_OFFSET] = 0.5f;
	RID caster = mesh(Vector3(0, 0, -3));
	draw(atlas);
	EXPECT_EQ(render.directional_counts.back(), 1);
	ASSERT_EQ(render.shadow_views.size(), 4u);
	const float zn = 0.05f;
	const float range = 40 - zn;
	// With a near distance of 0.05 and a range of 39.95 the bands end at about 4.045, 8.04, 20.025
	// and 40. The offsets are fractions of the range, not of the full 40.
	const float ends[4] = { zn + 0.1f * range, zn + 0.2f * range, zn + 0.5f * range, 40 };
	for (int i = 0; i < 4; i++) {
		const auto &sv = render.shadow_views[i];
		EXPECT_EQ(sv.pass, i);
		EXPECT_NEAR(sv.split, ends[i], 1e-4f);
		EXPECT_EQ(sv.far, 0.0f);
		if (i == 0) {
			// The first band is the measure for the others, so its own scale is exactly 1.
			EXPECT_EQ(sv.bias_scale, 1.0f);
		} else {
			EXPECT_GT(sv.bias_scale, 1.0f); // wider bands have larger radii
		}
	}
	// The mesh at depth 3 lies within the first band, which ends at about 4.
	EXPECT_GE(render.shadow_views[0].casters, 1);
	(void)caster;

	// Stable splits: the box bounds fall on whole texels of 2 * radius / size.
	render.shadow_views.clear();
	b.directional_mode = VS::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL;
	render.directional_size = 512;
	draw(atlas);
	ASSERT_EQ(render.shadow_views.size(), 1u);
	const CameraMatrix &box = render.shadow_views[0].projection;
	// An orthogonal matrix holds 2 / width in this element, so its inverse is half the width of
	// the box.
	const float half_x = 1.0f / box.matrix[0][0];
	const Vector3 x_axis = render.shadow_views[0].transform.basis.get_axis(0);
	// The centre of the box along the light's own x axis, which is the direction in which the
	// texels are counted.
	const float x_center = x_axis.dot(render.shadow_views[0].transform.origin);
	const float unit = half_x * 2 / 512; // the box is 2 * radius wide, to a texel
	// The left edge counted in texels. If it is a whole number, small camera moves shift the map
	// by whole texels; the tolerance of 0.01 covers float rounding.
	const double steps = (x_center - half_x) / unit;
	EXPECT_NEAR(steps, std::round(steps), 0.01);
}

TEST_F(RenderPathTest, TinyShadowMapsKeepFiniteScales) {
	RID sun = light(VS::LIGHT_DIRECTIONAL, Vector3());
	auto &b = storage->base(scene->instance(sun)->base);
	b.shadow = true;
	b.directional_mode = VS::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS;
	b.params[VS::LIGHT_PARAM_SHADOW_SPLIT_1_OFFSET] = 0.5f;
	mesh(Vector3(0, 0, -3));
	// At size 0 a texel of 2 * radius / size has no finite width, so the server has to keep the
	// size out of the divisor there. The views must still come, with finite numbers.
	for (int size : { 2, 1, 0 }) {
		render.shadow_views.clear();
		render.directional_size = size;
		draw(atlas);
		ASSERT_EQ(render.shadow_views.size(), 2u);
		for (const auto &sv : render.shadow_views) {
			EXPECT_TRUE(std::isfinite(sv.bias_scale)) << size;
			EXPECT_TRUE(std::isfinite(sv.projection.matrix[0][0])) << size;
		}
	}
}

TEST_F(RenderPathTest, OmniAndSpotShadowViewsByRendererAbility) {
	RID omni = light(VS::LIGHT_OMNI, Vector3(0, 0, -5));
	auto &b = storage->base(scene->instance(omni)->base);
	b.shadow = true;
	b.params[VS::LIGHT_PARAM_RANGE] = 3;
	// The boxes of the two meshes lie on opposite sides of the light along z, both inside its box,
	// so each pairs with it.
	RID m = mesh(Vector3(0, 0, -6.5f));
	RID no_cast = mesh(Vector3(0, 0, -3.5f));
	scene->update_dirty_instances();
	// Written by hand after the pass, when these instances are no longer queued, so the values
	// hold through the draws that follow.
	scene->data<RenderPathServer::InstanceGeometryData>(no_cast)->can_cast_shadows = false;
	scene->data<RenderPathServer::InstanceGeometryData>(m)->material_animated = false;
	scene->data<RenderPathServer::InstanceGeometryData>(no_cast)->material_animated = false;

	draw(atlas);
	ASSERT_EQ(render.shadow_views.size(), 2u); // dual paraboloid
	EXPECT_TRUE(same_matrix(render.shadow_views[0].projection, CameraMatrix()));
	EXPECT_EQ(render.shadow_views[0].far, 3.0f);
	// One caster in both halves together: the mesh that cannot cast is paired with the light but
	// must not be counted.
	EXPECT_EQ(render.shadow_views[0].casters + render.shadow_views[1].casters, 1);
	EXPECT_EQ(render.log.front(), "mark_visible");

	// Cubes where the renderer has them; the shadow is clean now, so the version stays.
	render.shadow_views.clear();
	render.log.clear();
	render.cubes = true;
	b.omni_mode = VS::LIGHT_OMNI_SHADOW_CUBE;
	draw(atlas);
	ASSERT_EQ(render.shadow_views.size(), 7u);
	CameraMatrix cube;
	// A quarter turn for each face, a near distance of 0.01 and the light's range of 3 as the far
	// distance.
	cube.set_perspective(90, 1, 0.01f, 3, false);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(render.shadow_views[i].pass, i);
		EXPECT_TRUE(same_matrix(render.shadow_views[i].projection, cube));
	}
	EXPECT_TRUE(same_matrix(render.shadow_views[6].projection, CameraMatrix()));
	EXPECT_EQ(render.shadow_views[6].casters, -1); // a reset, not a pass
	EXPECT_EQ(render.shadow_views[6].transform, scene->instance(omni)->transform.orthonormalized());
	EXPECT_EQ(render.log, (std::vector<std::string>{ "mark_visible", "place 1 covered" }));

	// An animated caster keeps the light dirty: its version moves each view.
	scene->data<RenderPathServer::InstanceGeometryData>(m)->material_animated = true;
	// Two draws move the version by one: the first still finds the shadow clean, and the animated
	// caster it meets makes it dirty for the second.
	draw(atlas);
	draw(atlas);
	EXPECT_EQ(render.log.back(), "place 2 covered");

	render.shadow_views.clear();
	// The type changes in the storage under a live instance, and the shadow code must follow what
	// the storage says at that moment.
	b.light_type = VS::LIGHT_SPOT;
	b.params[VS::LIGHT_PARAM_SPOT_ANGLE] = 30;
	draw(atlas);
	ASSERT_EQ(render.shadow_views.size(), 1u);
	CameraMatrix spot;
	// The angle parameter is measured from the axis to the edge, so 30 becomes a full opening of
	// 60 degrees.
	spot.set_perspective(60, 1, 0.01f, 3, false);
	EXPECT_TRUE(same_matrix(render.shadow_views[0].projection, spot));
}

TEST_F(RenderPathTest, StereoPairCullsOnceAndMonoCullsAlone) {
	EyePairInterface *eyes = new_object<EyePairInterface>();
	RID m = mesh(Vector3(0, 0, -5));
	scene->update_dirty_instances();
	const uint64_t pass = scene->pass();
	// The left eye comes first: its call does the cull for both, and the right eye draws from the
	// same list. The pass number below moves by one for the pair.
	scene->render_camera(eyes, ARVRInterface::EYE_LEFT, camera, scenario, Size2(100, 100), RID());
	scene->render_camera(eyes, ARVRInterface::EYE_RIGHT, camera, scenario, Size2(100, 100), RID());
	EXPECT_EQ(scene->pass(), pass + 1);
	ASSERT_EQ(render.views.size(), 2u);
	EXPECT_EQ(render.views[0].eye, ARVRInterface::EYE_LEFT);
	EXPECT_EQ(render.views[1].eye, ARVRInterface::EYE_RIGHT);
	EXPECT_EQ(render.views[0].transform.origin, Vector3(-0.05f, 0, 0));
	EXPECT_EQ(render.views[1].transform.origin, Vector3(0.05f, 0, 0));
	// The same pointers in the same order, which shows that the right eye did not sort or cull
	// again.
	EXPECT_EQ(render.views[1].instances, render.views[0].instances);
	EXPECT_TRUE(drawn(m));
	// The combined cull starts behind the eyes: the depth is measured from there.
	EXPECT_GT(scene->instance(m)->sort_depth, 5.0f);

	scene->render_camera(eyes, ARVRInterface::EYE_MONO, camera, scenario, Size2(100, 100), RID());
	EXPECT_EQ(scene->pass(), pass + 2);
	// The mono eye stands on the camera, so the depth is the plain distance of 5 again, and its
	// cull raised the pass once more.
	EXPECT_NEAR(scene->instance(m)->sort_depth, 5.0f, 1e-5f);
	EXPECT_FALSE(render.views.back().orthogonal);
	free_object(eyes);
}

TEST_F(RenderPathTest, ProbeStepsRunOneFacePerFrameAndNeverSeeThemselves) {
	RID probe_base = storage->make(VS::INSTANCE_REFLECTION_PROBE, AABB(Vector3(-3, -3, -3), Vector3(6, 6, 6)));
	RID probe = place(probe_base, Vector3(0, 0, -5));
	mesh(Vector3(0, 0, -5));
	render.probes_ready = true;
	// Drawing once is what queues the probe, because it is then seen touching the mesh.
	draw();
	ASSERT_TRUE(scene->probe_queued(probe));
	const RID probe_instance = scene->data<RenderPathServer::InstanceReflectionProbeData>(probe)->probe_instance;
	// Drops the camera's own view, so that the list holds nothing but probe faces afterwards.
	render.views.clear();
	render.finish_after = 2;

	// Update-once: begin and face 0, faces 1 to 5, then two finishing steps.
	for (int frame = 0; frame < 8; frame++) {
		scene->render_pending_probes();
	}
	EXPECT_FALSE(scene->probe_queued(probe));
	ASSERT_EQ(render.views.size(), 6u);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(render.views[i].pass, i);
		EXPECT_EQ(render.views[i].reflection_probe, probe_instance);
		EXPECT_TRUE(render.views[i].probes.empty()); // not itself
		EXPECT_EQ(render.views[i].instances.size(), 1u);
	}
	EXPECT_EQ(render.log, (std::vector<std::string>{ "begin", "finish", "finish" }));

	// Update-always runs every step at once.
	storage->base(probe_base).update_mode = VS::REFLECTION_PROBE_UPDATE_ALWAYS;
	// The probe was finished and left the queue; marking it dirty makes the next draw queue it
	// again.
	scene->data<RenderPathServer::InstanceReflectionProbeData>(probe)->reflection_dirty = true;
	draw();
	// Cleared after the draw, since that added a camera view which would spoil the count of six.
	render.views.clear();
	scene->render_pending_probes();
	EXPECT_EQ(render.views.size(), 6u);
	EXPECT_FALSE(scene->probe_queued(probe));

	// No room in the atlas: finished at step 0 with nothing drawn.
	render.atlas_has_room = false;
	render.views.clear();
	// True means that the probe's work is over. Answering false here would keep a probe without a
	// place in the queue.
	EXPECT_TRUE(scene->probe_step(scene->instance(probe), 0));
	EXPECT_TRUE(render.views.empty());

	scene->instance_set_scenario(probe, RID());
	ReportCapture errors;
	// Without a scenario there is nothing to draw, so the step reports it and counts as finished,
	// which again keeps the queue from holding it.
	EXPECT_TRUE(scene->probe_step(scene->instance(probe), 3));
	EXPECT_TRUE(errors.has_condition("Condition \"!scenario\" is true. Returned: true"));
}

// Octree data: a header, then 12 integers a cell.
struct OctreeData {
	// 16 header integers come first: levels at 1, width, height and depth at 2 to 4, the cell
	// count at 5. Cell n starts at 16 + 12 * n.
	std::vector<int> ints;
	OctreeData(int p_levels, int p_w, int p_h, int p_d) {
		ints.assign(16, 0);
		ints[1] = p_levels;
		ints[2] = p_w;
		ints[3] = p_h;
		ints[4] = p_d;
	}
	// Appends a cell with eight empty children and four words for albedo, emission, normal and
	// alpha, keeps the header's count in step and returns the index for link.
	int add_cell(uint32_t p_albedo = 0xFFFFFF, uint32_t p_emission = 0, uint32_t p_normal = 0x80FF80, uint32_t p_alpha = 0xFF) {
		// Worked out before the cell is added: with 16 integers it is 0, with 28 it is 1.
		const int index = (int(ints.size()) - 16) / 12;
		for (int i = 0; i < 8; i++) {
			ints.push_back(-1);
		}
		ints.push_back(int(p_albedo));
		ints.push_back(int(p_emission));
		ints.push_back(int(p_normal));
		// The alpha sits in the second byte of its word.
		ints.push_back(int(p_alpha << 8));
		ints[5] = index + 1;
		return index;
	}
	// The octant is the offset within the parent's first eight integers: child 3 of the root is at
	// 16 + 3 = 19. Nothing is checked, which lets a test write a faulty link.
	void link(int p_parent, int p_octant, int p_child) { ints[16 + p_parent * 12 + p_octant] = p_child; }
	PoolIntArray pool() const {
		PoolIntArray a;
		a.resize(int(ints.size()));
		PoolIntArray::Write w = a.write();
		for (size_t i = 0; i < ints.size(); i++) {
			w.ptr()[i] = ints[i];
		}
		return a;
	}
};

// A 2 x 2 x 2 grid: the root and its eight leaves, all facing +y.
OctreeData full_cube() {
	// Two levels allow a grid of 2 on each axis, one cell for each leaf.
	OctreeData o(2, 2, 2, 2);
	o.add_cell();
	for (int i = 0; i < 8; i++) {
		// The new cell is appended before link writes, so the leaf in octant i has the index i +
		// 1.
		o.link(0, i, o.add_cell());
	}
	return o;
}

class GIProbeRenderTest : public RenderPathTest {
protected:
	RID probe;
	// Points into the probe instance's own data, so it is valid from make_probe until the probe is
	// freed.
	RenderPathServer::InstanceGIProbeData *gi = nullptr;

	void make_probe(const OctreeData &p_octree) {
		// The data has to be in place before frames run, since the probe is set up from it at the
		// first check.
		storage->gi_data = p_octree.pool();
		probe = place(storage->make(VS::INSTANCE_GI_PROBE, AABB(Vector3(), Vector3(2, 2, 2))), Vector3());
		scene->update_dirty_instances();
		gi = scene->data<RenderPathServer::InstanceGIProbeData>(probe);
	}
	// Runs frames until the bake thread handed the probe back and it was uploaded.
	bool bake_and_upload() {
		scene->update_dirty_instances();
		// The first call finds what changed and hands the probe to the bake thread; the second,
		// further down, uploads the result.
		scene->render_pending_probes();
		// Waits about five seconds at least before giving up. The loop also ends at once when no
		// bake was started, and the check after it then answers false.
		for (int i = 0; i < 5000 && scene->gi_stage(gi) == RenderPathServer::InstanceGIProbeData::STAGE_LIGHTING; i++) {
			OS_sleep_ms();
		}
		if (scene->gi_stage(gi) != RenderPathServer::InstanceGIProbeData::STAGE_UPLOADING) {
			return false;
		}
		scene->render_pending_probes();
		// No lock is needed here: after the upload the thread no longer holds the probe.
		return gi->stage == RenderPathServer::InstanceGIProbeData::STAGE_CHECK;
	}
	static void OS_sleep_ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
	// Three integers for each cell, in cell order, so two states of the probe can be compared as a
	// whole.
	std::vector<uint32_t> energies() {
		std::vector<uint32_t> e;
		for (int i = 0; i < gi->cell_light.size(); i++) {
			for (int c = 0; c < 3; c++) {
				e.push_back(gi->cell_light[i].energy[c]);
			}
		}
		return e;
	}
};

TEST_F(GIProbeRenderTest, SetUpBuildsLevelsAndLeafLight) {
	// 64 x 64 x 32 of 7 levels: 64x64x32 down to 2x2x1, six levels.
	OctreeData big(7, 64, 64, 32);
	big.add_cell();
	make_probe(big);
	ASSERT_TRUE(bake_and_upload());
	EXPECT_FALSE(gi->invalid);
	EXPECT_TRUE(gi->enabled);
	ASSERT_EQ(gi->mipmaps.size(), 6);
	// Four bytes for each texel: 524288 bytes at the finest level and 16 at the coarsest.
	EXPECT_EQ(gi->mipmaps[0].size(), 64 * 64 * 32 * 4);
	EXPECT_EQ(gi->mipmaps[5].size(), 2 * 2 * 1 * 4);
	EXPECT_EQ(storage->textures_made, 1);

	// One level: the root is a leaf at the origin; emission red 255 at intensity 128.
	OctreeData one(1, 1, 1, 1);
	one.add_cell(0xFFFFFF, 0xFF000080);
	storage->gi_data = one.pool();
	// The new version is what makes the probe drop its six levels and its texture and build anew.
	storage->gi_version = 2;
	ASSERT_TRUE(bake_and_upload());
	EXPECT_EQ(storage->textures_freed, 1);
	ASSERT_EQ(gi->cell_light.size(), 1);
	// 128 / 255 * 8 * 1024 is about 4112.06, cut to 4112. Energies are integers with 1024 standing
	// for 1.0.
	EXPECT_EQ(gi->cell_light[0].energy[0], uint32_t(1.0f * (float(128 / 255.0) * 8.0f) * 1024));
	EXPECT_EQ(gi->cell_light[0].energy[1], 0u);
	EXPECT_EQ(gi->cell_light[0].pos[0], 0);
	ASSERT_EQ(gi->level_cells.size(), 1);
}

TEST_F(GIProbeRenderTest, MalformedOctreesAreReportedAndLeaveTheProbeInvalid) {
	make_probe(full_cube());
	struct Case {
		const char *what;
		// Damages a copy of a valid octree in one place, so that each case fails for a single
		// reason.
		std::function<void(OctreeData &)> spoil;
	};
	// The valid cube has nine cells, 0 to 8, so child 9 is the first index past the end and a
	// count of 10 claims one cell too many. Two levels allow a width of 2, which 3 exceeds. A
	// child that is shared or is the root would make the tree meet a cell twice.
	const std::vector<Case> cases = {
		{ "no levels", [](OctreeData &o) { o.ints[1] = 0; } },
		{ "17 levels", [](OctreeData &o) { o.ints[1] = 17; } },
		{ "grid wider than the levels", [](OctreeData &o) { o.ints[2] = 3; } },
		{ "empty grid", [](OctreeData &o) { o.ints[4] = 0; } },
		{ "no cells", [](OctreeData &o) { o.ints[5] = 0; } },
		{ "more cells counted than held", [](OctreeData &o) { o.ints[5] = 10; } },
		{ "child past the count", [](OctreeData &o) { o.link(0, 3, 9); } },
		{ "shared child", [](OctreeData &o) { o.link(0, 3, 1); } },
		{ "child is the root", [](OctreeData &o) { o.link(2, 0, 0); } },
		{ "short header", [](OctreeData &o) { o.ints.resize(10); } },
	};
	int version = 10;
	for (const Case &c : cases) {
		// Each case starts from a valid probe, so that the texture and the enabled flag are there
		// to be lost and one case cannot hide behind the last.
		storage->gi_data = full_cube().pool();
		storage->gi_version = uint32_t(version++);
		ASSERT_TRUE(bake_and_upload()) << c.what;
		ASSERT_FALSE(gi->invalid);
		OctreeData o = full_cube();
		c.spoil(o);
		storage->gi_data = o.pool();
		storage->gi_version = uint32_t(version++);
		const int freed = storage->textures_freed;
		ReportCapture errors;
		// One call is enough and nothing is waited for: the data is refused during set-up, before
		// the bake thread gets the probe.
		scene->render_pending_probes();
		EXPECT_TRUE(gi->invalid) << c.what;
		EXPECT_FALSE(gi->enabled) << c.what;
		EXPECT_FALSE(gi->light_texture.is_valid()) << c.what;
		// The old texture goes back exactly once, although nothing new takes its place.
		EXPECT_EQ(storage->textures_freed, freed + 1) << c.what;
		EXPECT_GE(errors.count(), 1u) << c.what;
	}
}

TEST_F(GIProbeRenderTest, LightIsBakedOnTheThreadAndRemovedExactly) {
	make_probe(full_cube());
	ASSERT_TRUE(bake_and_upload()); // set-up, no lights: a bake of nothing
	// The state without lights, kept for the exact comparison at the end.
	const std::vector<uint32_t> dark = energies();

	// Four units above the top of the grid, whose height is 2, with a box large enough to overlap
	// the probe and so pair with it.
	RID lamp = light(VS::LIGHT_OMNI, Vector3(1, 6, 1), AABB(Vector3(-8, -8, -8), Vector3(16, 16, 16)));
	auto &b = storage->base(scene->instance(lamp)->base);
	b.params[VS::LIGHT_PARAM_ENERGY] = 1;
	b.params[VS::LIGHT_PARAM_INDIRECT_ENERGY] = 1;
	b.params[VS::LIGHT_PARAM_RANGE] = 20;
	b.params[VS::LIGHT_PARAM_ATTENUATION] = 1;
	ASSERT_TRUE(bake_and_upload());
	// The upper leaves (octants with +y) are lit; the lower ones sit in their shadow.
	for (int i = 0; i < 8; i++) {
		const uint32_t leaf = uint32_t(i + 1);
		// Bit 2 of the octant is the upper half, so octants 2, 3, 6 and 7 are lit, which are cells
		// 3, 4, 7 and 8.
		if (i & 2) {
			EXPECT_GT(gi->cell_light[int(leaf)].energy[0], 0u) << i;
		} else {
			EXPECT_EQ(gi->cell_light[int(leaf)].energy[0], 0u) << i;
		}
	}
	// Level 1 holds the leaves; a lit leaf's texel is its energy over the range.
	ASSERT_EQ(storage->uploaded.count(0), 1u);
	const std::vector<uint8_t> &texels = storage->uploaded[0];
	ASSERT_EQ(texels.size(), 32u);
	const RenderPathServer::InstanceGIProbeData::LocalData &top = gi->cell_light[3];
	// Texels run along x first, then y, then z. For a position of (0, 1, 0) this gives 4 * ((0 * 2
	// + 1) * 2 + 0) = 8.
	const size_t offset = 4 * ((size_t(top.pos[2]) * 2 + top.pos[1]) * 2 + top.pos[0]);
	const uint32_t q = top.energy[0];
	// At a range of 1 an energy of 512 becomes 128 and 1023 becomes 255. From 1024 on the shift
	// would leave the byte, so the value is capped.
	EXPECT_EQ(texels[offset], q > 1023 ? 255 : uint8_t(q >> 2));
	EXPECT_EQ(texels[offset + 3], 0xFF);

	// Moving the light: removed with the old snapshot, added with the new one.
	scene->instance_set_transform(lamp, Transform(Basis(), Vector3(1, 7, 1)));
	ASSERT_TRUE(bake_and_upload());
	EXPECT_GT(gi->cell_light[3].energy[0], 0u);
	// Gone: every energy exactly as before the light came.
	scene->instance_set_visible(lamp, false);
	ASSERT_TRUE(bake_and_upload());
	// Equality without tolerance is fair, as energies are whole numbers: what one light added is
	// taken off again by the same sum.
	EXPECT_EQ(energies(), dark);
}

TEST_F(GIProbeRenderTest, PlottingClampsAndARangeOfZeroDividesAsOne) {
	struct Case {
		int range;
		// The energy is set to 1024 below. A range of 4 gives 1024 / 4 / 4 = 64, while ranges of
		// 1, 0 and -3 reach the cap of 255.
		uint8_t byte;
	} cases[] = { { 1, 255 }, { 4, 64 }, { 0, 255 }, { -3, 255 } };
	OctreeData o(1, 1, 1, 1);
	o.add_cell(0xFFFFFF, 0xFF000020); // red energy of 1028
	for (const Case &c : cases) {
		storage->gi_range = c.range;
		// Raised in each round, so that the probe is set up again and takes the new range.
		storage->gi_version++;
		if (!gi) {
			make_probe(o);
		}
		ASSERT_TRUE(bake_and_upload());
		// Written while the probe is back in the checking stage, so the bake thread is not at work
		// on these cells.
		gi->cell_light.ptrw()[0].energy[0] = 1024;
		storage->gi_propagation += 0.5f; // a forced bake with no light change
		ASSERT_TRUE(bake_and_upload()) << c.range;
		EXPECT_EQ(storage->uploaded[0][0], c.byte) << c.range;
	}
}

TEST_F(GIProbeRenderTest, AveragingFollowsThePropagation) {
	OctreeData o(2, 2, 2, 2);
	o.add_cell();
	// Two lit leaves and six empty octants, which makes the two ways of averaging give different
	// results.
	o.link(0, 0, o.add_cell(0xFFFFFF, 0xFF0000FF));
	o.link(0, 1, o.add_cell(0xFFFFFF, 0xFF0000FF));
	make_probe(o);
	ASSERT_TRUE(bake_and_upload());
	const uint32_t leaf = gi->cell_light[1].energy[0];
	// At propagation 0 the sum is divided by all eight octants. With leaves of 8192 the root gets
	// 16384 / 8 = 2048.
	EXPECT_EQ(gi->cell_light[0].energy[0], uint32_t(std::nearbyint(float(2 * leaf) / 8)));
	storage->gi_propagation = 1;
	ASSERT_TRUE(bake_and_upload());
	// At propagation 1 the two children that exist are what counts: 16384 / 2 = 8192, the same as
	// one leaf.
	EXPECT_EQ(gi->cell_light[0].energy[0], leaf);
}

TEST_F(GIProbeRenderTest, FreeingAQueuedProbeNeverWaitsForever) {
	make_probe(full_cube());
	for (int i = 0; i < 20; i++) {
		storage->gi_propagation = float(i);
		scene->render_pending_probes();
		// Every third round waits for the bake to end; the others move on with the probe queued or
		// in the thread's hands. The last round, 19, is one of those, so the free below can meet a
		// bake under way.
		if (i % 3 == 0) {
			bake_and_upload();
		}
	}
	scene->free(probe); // queued or being baked: taken out or waited for
	// The data it pointed to went with the probe.
	gi = nullptr;
}

// A capture cell lit from +z in red, fully opaque, without children.
RasterizerStorage::LightmapCaptureOctree lit_cell(float p_alpha = 1) {
	RasterizerStorage::LightmapCaptureOctree cell;
	memset(&cell, 0, sizeof(cell));
	// An energy of 1024 stands for 1.0 in one of the cell's directions and one colour; the rest
	// stays 0 from the memset.
	cell.light[5][0] = 1024;
	cell.alpha = p_alpha;
	for (int i = 0; i < 8; i++) {
		// Marks each octant as empty, because the 0 left by the memset would name the root as a
		// child.
		cell.children[i] = RasterizerStorage::LightmapCaptureOctree::CHILD_EMPTY;
	}
	return cell;
}

class CaptureSamplingTest : public RenderPathTest {
protected:
	RID capture(std::vector<RasterizerStorage::LightmapCaptureOctree> p_cells, int p_subdiv, bool p_interior, float p_energy = 1) {
		// The box spans -4 to 4, so each mesh these tests place near the origin pairs with the
		// capture.
		const RID base = storage->make(VS::INSTANCE_LIGHTMAP_CAPTURE, AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)));
		RenderPathStorage::Capture &c = storage->captures[base];
		c.octree.resize(int(p_cells.size()));
		{
			// Write access ends with this block, before the server asks for the octree.
			PoolVector<RasterizerStorage::LightmapCaptureOctree>::Write w = c.octree.write();
			for (size_t i = 0; i < p_cells.size(); i++) {
				w.ptr()[i] = p_cells[i];
			}
		}
		c.subdiv = p_subdiv;
		c.interior = p_interior;
		c.energy = p_energy;
		return place(base, Vector3());
	}
	// Runs the pass and returns the instance's own array by reference. A later refresh changes
	// what an earlier result shows, so tests compare before they move the instance.
	const Vector<Color> &samples_of(RID p_instance) {
		scene->update_dirty_instances();
		return scene->instance(p_instance)->lightmap_capture_data;
	}
};

TEST_F(CaptureSamplingTest, UnusableOctreesGiveDarkInteriorSamples) {
	RasterizerStorage::LightmapCaptureOctree bad_child = lit_cell();
	// The octree has one cell, so index 7 leads outside it.
	bad_child.children[3] = 7;
	capture({}, 1, false);                // empty
	capture({ lit_cell() }, 0, false);    // no level
	capture({ lit_cell() }, 17, false);   // past 16 levels
	capture({ bad_child }, 2, false);     // child outside the octree
	const RID orphan = storage->make(VS::INSTANCE_LIGHTMAP_CAPTURE, AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)));
	// Has no entry in captures, so the storage answers null for its octree.
	place(orphan, Vector3()); // the storage has no octree for it at all
	RID m = mesh(Vector3(0.5f, 0.5f, 0.5f));
	const Vector<Color> &samples = samples_of(m);
	ASSERT_EQ(samples.size(), 12);
	EXPECT_EQ(samples[0], Color(0, 0, 0, 0)); // no capture spoke: interior
	for (int i = 1; i < 12; i++) {
		EXPECT_EQ(samples[i], Color(0, 0, 0, 1)) << i;
	}
}

TEST_F(CaptureSamplingTest, OneLevelReadsTheRootAlongEachDirection) {
	capture({ lit_cell() }, 1, true, 2);
	RID m = mesh(Vector3(0.5f, 0.5f, 0.5f));
	const Vector<Color> &samples = samples_of(m);
	ASSERT_EQ(samples.size(), 12);
	// Straight up +z: all the cell's +z light, doubled by the energy; opaque after one step.
	EXPECT_FLOAT_EQ(samples[0].r, 2.0f);
	EXPECT_EQ(samples[0].a, 0.0f); // interior
	// This direction leans away from +z and takes half of the cell's light: 2 * 0.5 = 1.
	EXPECT_FLOAT_EQ(samples[1].r, 2.0f * 0.5f);
	EXPECT_FLOAT_EQ(samples[1].a, 2.0f); // 1 from the clear start, 1 from the trace
	EXPECT_EQ(samples[6].r, 0.0f); // facing down sees none of it
	EXPECT_EQ(samples[6].g, 0.0f);

	// One exterior capture is enough to make the instance exterior.
	capture({ lit_cell(0.5f) }, 1, false);
	// Moving the mesh queues it, so that the next pass samples both captures.
	scene->instance_set_transform(m, Transform(Basis(), Vector3(0.25f, 0.5f, 0.5f)));
	const Vector<Color> &again = samples_of(m);
	EXPECT_EQ(again[0].a, 1.0f);
	// The second capture adds its light to the first one's 2.0, so the sum has to be larger.
	EXPECT_GT(again[0].r, 2.0f);
}

TEST_F(CaptureSamplingTest, TwoLevelsInterpolateBetweenLeaves) {
	// The root and one leaf in the low corner: a sample between it and empty space is
	// the blend of the two.
	RasterizerStorage::LightmapCaptureOctree root = lit_cell(0);
	// The root gives no light of its own, so any red in the samples comes from the leaf.
	root.light[5][0] = 0;
	root.children[0] = 1;
	capture({ root, lit_cell() }, 2, false);
	RID inside = mesh(Vector3(0.0f, 0.0f, 0.0f));
	// Half a cell along x from the other mesh, between the lit leaf and an octant without a child.
	RID between = mesh(Vector3(0.5f, 0.0f, 0.0f));
	EXPECT_FLOAT_EQ(samples_of(inside)[0].r, 1.0f);
	// Kept as a number, not as a reference, so both comparisons look at the same sample.
	const float half = samples_of(between)[0].r;
	EXPECT_GT(half, 0.0f);
	EXPECT_LT(half, 1.0f);
}

} // namespace
