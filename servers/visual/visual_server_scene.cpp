/*
 * Keeps the cameras, scenarios and instances of the 3D world behind RIDs and maintains, per
 * scenario, a spatial index of the instances in it. Most instance setters record new state and
 * queue the instance on dirty_instances; update_dirty_instances later recomputes boxes and
 * material flags and then creates or moves the index entry. The index reports overlaps through
 * pair_instances and unpair_instances, which link geometry with the lights, probes and captures
 * that reach it. The cull queries run the dirty pass first, so they answer from current boxes.
 * Index entries, pair lists, queues and storage's user lists all point at instances or their
 * kind_data, so these ties must be undone before the memory goes.
 */
#include "servers/visual/visual_server_scene.h"

#include "core/error_macros.h"
#include "core/math/geometry.h"

// ---- octree back end: forwards unchanged ----

VisualServerScene::SpatialPartitioningScene::SpatialPartitionID VisualServerScene::SpatialPartitioningScene_Octree::create(
		Instance *p_userdata, const AABB &p_aabb, int p_subindex, bool p_pairable, uint32_t p_pairable_type,
		uint32_t p_pairable_mask) {
	// The instance's visible flag is not consulted here, unlike in the bounding-volume tree's
	// create, which passes it on as the active state.
	return octree.create(p_userdata, p_aabb, p_subindex, p_pairable, p_pairable_type, p_pairable_mask);
}

void VisualServerScene::SpatialPartitioningScene_Octree::erase(SpatialPartitionID p_handle) {
	octree.erase(p_handle);
}

void VisualServerScene::SpatialPartitioningScene_Octree::move(SpatialPartitionID p_handle, const AABB &p_aabb) {
	octree.move(p_handle, p_aabb);
}

void VisualServerScene::SpatialPartitioningScene_Octree::set_pairable(SpatialPartitionID p_handle, bool p_pairable,
		uint32_t p_pairable_type, uint32_t p_pairable_mask) {
	octree.set_pairable(p_handle, p_pairable, p_pairable_type, p_pairable_mask);
}

int VisualServerScene::SpatialPartitioningScene_Octree::cull_convex(const Vector<Plane> &p_convex, Instance **p_result_array,
		int p_result_max, uint32_t p_mask) {
	return octree.cull_convex(p_convex, p_result_array, p_result_max, p_mask);
}

int VisualServerScene::SpatialPartitioningScene_Octree::cull_aabb(const AABB &p_aabb, Instance **p_result_array,
		int p_result_max, int *p_subindex_array, uint32_t p_mask) {
	return octree.cull_aabb(p_aabb, p_result_array, p_result_max, p_subindex_array, p_mask);
}

int VisualServerScene::SpatialPartitioningScene_Octree::cull_segment(const Vector3 &p_from, const Vector3 &p_to,
		Instance **p_result_array, int p_result_max, int *p_subindex_array, uint32_t p_mask) {
	return octree.cull_segment(p_from, p_to, p_result_array, p_result_max, p_subindex_array, p_mask);
}

void VisualServerScene::SpatialPartitioningScene_Octree::set_pair_callback(PairCallback p_callback, void *p_userdata) {
	octree.set_pair_callback(p_callback, p_userdata);
}

void VisualServerScene::SpatialPartitioningScene_Octree::set_unpair_callback(UnpairCallback p_callback, void *p_userdata) {
	octree.set_unpair_callback(p_callback, p_userdata);
}

void VisualServerScene::SpatialPartitioningScene_Octree::set_balance(float p_balance) {
	octree.set_balance(p_balance);
}

// ---- bounding-volume tree back end ----

VisualServerScene::SpatialPartitioningScene::SpatialPartitionID VisualServerScene::SpatialPartitioningScene_BVH::create(
		Instance *p_userdata, const AABB &p_aabb, int p_subindex, bool p_pairable, uint32_t p_pairable_type,
		uint32_t p_pairable_mask) {
	// An instance hidden before its first pass enters the tree inactive, and instance_set_visible
	// activates it later under the same handle. An entry without an instance has no flag to read
	// and counts as active.
	bool active = p_userdata ? p_userdata->visible : true;
	return bvh.insert_item(p_userdata, p_aabb, p_subindex, p_pairable, p_pairable_type, p_pairable_mask, active);
}

void VisualServerScene::SpatialPartitioningScene_BVH::erase(SpatialPartitionID p_handle) {
	bvh.remove_item(p_handle);
}

void VisualServerScene::SpatialPartitioningScene_BVH::move(SpatialPartitionID p_handle, const AABB &p_aabb) {
	bvh.move_item(p_handle, p_aabb);
}

void VisualServerScene::SpatialPartitioningScene_BVH::activate(SpatialPartitionID p_handle, const AABB &p_aabb) {
	bvh.activate_item(p_handle, p_aabb);
}

void VisualServerScene::SpatialPartitioningScene_BVH::deactivate(SpatialPartitionID p_handle) {
	bvh.deactivate_item(p_handle);
}

void VisualServerScene::SpatialPartitioningScene_BVH::recheck_pairs(SpatialPartitionID p_handle) {
	bvh.recheck_item(p_handle);
}

void VisualServerScene::SpatialPartitioningScene_BVH::update() {
	bvh.update();
}

void VisualServerScene::SpatialPartitioningScene_BVH::update_pairs() {
	bvh.check_pairs(false);
}

void VisualServerScene::SpatialPartitioningScene_BVH::set_pairable(SpatialPartitionID p_handle, bool p_pairable,
		uint32_t p_pairable_type, uint32_t p_pairable_mask) {
	bvh.set_item_pairable(p_handle, p_pairable, p_pairable_type, p_pairable_mask);
}

int VisualServerScene::SpatialPartitioningScene_BVH::cull_convex(const Vector<Plane> &p_convex, Instance **p_result_array,
		int p_result_max, uint32_t p_mask) {
	// An empty plane set bounds nothing; it is answered with no hits instead of being handed to
	// the tree.
	if (p_convex.size() == 0) {
		return 0;
	}
	Vector<Vector3> points = Geometry::convex_corner_points(p_convex.ptr(), p_convex.size());
	// The tree wants the hull's corners besides its planes. Planes that yield no corners enclose
	// no volume to search, so the result is again zero hits.
	if (points.size() == 0) {
		return 0;
	}
	return bvh.cull_convex(p_convex.ptr(), p_convex.size(), points.ptr(), points.size(), p_result_array, p_result_max,
			p_mask, 0);
}

int VisualServerScene::SpatialPartitioningScene_BVH::cull_aabb(const AABB &p_aabb, Instance **p_result_array,
		int p_result_max, int *p_subindex_array, uint32_t p_mask) {
	return bvh.cull_aabb(p_aabb, p_result_array, p_result_max, p_subindex_array, p_mask, 0);
}

int VisualServerScene::SpatialPartitioningScene_BVH::cull_segment(const Vector3 &p_from, const Vector3 &p_to,
		Instance **p_result_array, int p_result_max, int *p_subindex_array, uint32_t p_mask) {
	return bvh.cull_segment(p_from, p_to, p_result_array, p_result_max, p_subindex_array, p_mask, 0);
}

void VisualServerScene::SpatialPartitioningScene_BVH::set_pair_callback(PairCallback p_callback, void *p_userdata) {
	bvh.set_pair_callback(p_callback, p_userdata);
}

void VisualServerScene::SpatialPartitioningScene_BVH::set_unpair_callback(UnpairCallback p_callback, void *p_userdata) {
	bvh.set_unpair_callback(p_callback, p_userdata);
}

void VisualServerScene::SpatialPartitioningScene_BVH::set_node_margin(real_t p_margin) {
	bvh.set_node_margin(p_margin);
}

void VisualServerScene::SpatialPartitioningScene_BVH::set_pairing_margin(real_t p_margin) {
	bvh.set_pairing_margin(p_margin);
}

// ---- scene server ----

#include "core/project_settings.h"
#include "servers/visual/visual_server_globals.h"

VisualServerScene *VisualServerScene::singleton = nullptr;

// Kinds are bit positions in the mask: kind k is tested as 1 << k, so kind 3 tests the bit of
// value 8. Code below relies on a true result before it casts kind_data to InstanceGeometryData.
static _FORCE_INLINE_ bool is_geometry_instance(VS::InstanceKind p_kind) {
	return ((1 << p_kind) & VS::INSTANCE_GEOMETRY_MASK) != 0;
}

// Falls back to the bounding-volume tree when there are no project settings or the key is absent;
// otherwise any value that is not zero selects it.
static bool use_bvh_setting() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings || !settings->has_setting("rendering/quality/spatial_partitioning/use_bvh")) {
		return true;
	}
	return !settings->get_setting("rendering/quality/spatial_partitioning/use_bvh").is_zero();
}

// Without settings or without the key the balance is 0. Both index types receive the value through
// set_balance when their scenario is created.
static float render_tree_balance_setting() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings || !settings->has_setting("rendering/quality/spatial_partitioning/render_tree_balance")) {
		return 0.0f;
	}
	return float(settings->get_setting("rendering/quality/spatial_partitioning/render_tree_balance"));
}

// One NaN or infinity among the six components is enough to reject the box. _update_instance asks
// this before a world box may reach the index.
static bool aabb_is_finite(const AABB &p_aabb) {
	for (int k = 0; k < 3; k++) {
		if (!std::isfinite(p_aabb.position[k]) || !std::isfinite(p_aabb.size[k])) {
			return false;
		}
	}
	return true;
}

// Both blocks belong to the instance alone. Only memory is released here: list links inside
// kind_data and registrations with storage must already be undone, which _free_instance does
// through the setters.
VisualServerScene::Instance::~Instance() {
	if (kind_data) {
		free_object(kind_data);
		kind_data = nullptr;
	}
	if (custom_aabb) {
		free_object(custom_aabb);
		custom_aabb = nullptr;
	}
}

// Goes through the ordinary setter with an empty RID, so losing the base also removes the index
// entry, the pairs, the material users and kind_data.
void VisualServerScene::Instance::base_removed() {
	singleton->instance_set_base(self, RID());
}

// Nothing is recomputed on the spot. The request is merged into the queue, so several changes to a
// base before the next pass cost one update.
void VisualServerScene::Instance::base_changed(bool p_aabb, bool p_materials) {
	singleton->queue_instance_update(this, p_aabb, p_materials);
}

// The scenario owns its index. free() moves the instances out first, because their spatial_id
// values mean nothing once the index is gone.
VisualServerScene::Scenario::~Scenario() {
	if (spatial_index) {
		free_object(spatial_index);
		spatial_index = nullptr;
	}
}

VisualServerScene::VisualServerScene() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings) {
		settings->define_setting_default("rendering/quality/spatial_partitioning/use_bvh", true);
	}
	use_bvh = use_bvh_setting();
	// The result buffers are allocated once at their largest size and live until the destructor.
	camera_cull_results = new_array<Instance *>(MAX_INSTANCE_CULL);
	shadow_cull_results = new_array<Instance *>(MAX_INSTANCE_CULL);
	visible_lights = new_array<Instance *>(MAX_LIGHTS_CULLED);
	light_instance_list = new_array<RID>(MAX_LIGHTS_CULLED);
	probe_instance_list = new_array<RID>(MAX_REFLECTION_PROBES_CULLED);
	bake_thread.start(_bake_loop, this);
	singleton = this;
}

VisualServerScene::~VisualServerScene() {
	// The bake thread stops first; probes it had not taken are never baked.
	bake_exit = true;
	// The flag is set before the post, so a thread blocked on the semaphore wakes with the flag
	// already raised. Without the post, wait_to_finish could wait forever.
	bake_semaphore.post();
	bake_thread.wait_to_finish();

	// Records nobody freed go with the server, scenarios emptied first so every instance
	// leaves its index and its pairs before anything is destroyed.
	// The owners hand their records over only all at once: they are owned again, one by
	// one after the hand-over, so the ordinary free paths can run on them.
	List<Scenario *> scenarios;
	// Scenarios go while the instances' RIDs still resolve: free() empties a scenario by calling
	// instance_set_scenario with the RID of each instance in it.
	scenario_owner.free_all([&](Scenario *p_scenario) { scenarios.push_back(p_scenario); });
	for (List<Scenario *>::Element *E = scenarios.front(); E; E = E->next()) {
		// self must carry the new RID, since free() finds the record by RID and not by pointer.
		E->get()->self = scenario_owner.make_rid(E->get());
		free(E->get()->self);
	}
	List<Instance *> instances;
	instance_owner.free_all([&](Instance *p_instance) { instances.push_back(p_instance); });
	// All instances are registered again before the first is freed. Freeing a lightmap capture
	// calls instance_set_use_lightmap with the RIDs of its users, so instances later in the list
	// must already resolve.
	for (List<Instance *>::Element *E = instances.front(); E; E = E->next()) {
		E->get()->self = instance_owner.make_rid(E->get());
	}
	for (List<Instance *>::Element *E = instances.front(); E; E = E->next()) {
		_free_instance(E->get()->self);
	}
	// Cameras are in no list and have no registrations, so they need no detaching and can be
	// destroyed directly.
	camera_owner.free_all([](Camera *p_camera) { free_object(p_camera); });
	free_array(camera_cull_results);
	free_array(shadow_cull_results);
	free_array(visible_lights);
	free_array(light_instance_list);
	free_array(probe_instance_list);
	// A server created later has replaced the pointer, and destroying this one must not clear that
	// newer value.
	if (singleton == this) {
		singleton = nullptr;
	}
}

// ---- cameras ----

RID VisualServerScene::camera_create() {
	Camera *camera = new_object<Camera>();
	return camera_owner.make_rid(camera);
}

// Each projection setter writes only the fields of its own mode and the clip distances. After a
// switch to orthogonal, fov still holds the last perspective value.
void VisualServerScene::camera_set_perspective(RID p_camera, float p_fov, float p_z_near, float p_z_far) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	camera->projection = Camera::PERSPECTIVE;
	camera->fov = p_fov;
	camera->znear = p_z_near;
	camera->zfar = p_z_far;
}

void VisualServerScene::camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	camera->projection = Camera::ORTHOGONAL;
	camera->size = p_size;
	camera->znear = p_z_near;
	camera->zfar = p_z_far;
}

// size is shared with the orthogonal mode, so whichever of the two setters ran last decides it.
void VisualServerScene::camera_set_frustum(RID p_camera, float p_size, const Vector2 &p_offset, float p_z_near, float p_z_far) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	camera->projection = Camera::FRUSTUM;
	camera->size = p_size;
	camera->offset = p_offset;
	camera->znear = p_z_near;
	camera->zfar = p_z_far;
}

void VisualServerScene::camera_set_transform(RID p_camera, const Transform &p_transform) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	// Scale and skew are dropped from the basis: a camera placed under a node scaled by 2 is
	// stored with unit axes. Culling and view code can then rely on a rigid transform.
	camera->transform = p_transform.orthonormalized();
}

void VisualServerScene::camera_set_cull_mask(RID p_camera, uint32_t p_layers) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	camera->visible_layers = p_layers;
}

void VisualServerScene::camera_set_environment(RID p_camera, RID p_env) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	camera->environment = p_env;
}

void VisualServerScene::camera_set_use_vertical_aspect(RID p_camera, bool p_enable) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	camera->vertical_aspect = p_enable;
}

// ---- scenarios ----

RID VisualServerScene::scenario_create() {
	Scenario *scenario = new_object<Scenario>();
	// Read at every call: a changed setting applies to the scenarios made after it.
	if (use_bvh_setting()) {
		scenario->spatial_index = new_object<SpatialPartitioningScene_BVH>();
	} else {
		scenario->spatial_index = new_object<SpatialPartitioningScene_Octree>();
	}
	RID rid = scenario_owner.make_rid(scenario);
	// The record keeps its own RID, because code holding only the pointer has to go through calls
	// that take RIDs.
	scenario->self = rid;
	scenario->spatial_index->set_balance(render_tree_balance_setting());
	// The callbacks are installed before any instance can enter the index, so no pair begins
	// without its lists being filled. The second argument comes back to them as p_self.
	scenario->spatial_index->set_pair_callback(pair_instances, this);
	scenario->spatial_index->set_unpair_callback(unpair_instances, this);
	// Without a scene renderer the scenario still gets its index, and the two atlas RIDs keep the
	// values they were constructed with.
	if (VSG::scene_render) {
		scenario->probe_shadow_atlas = VSG::scene_render->shadow_atlas_create();
		VSG::scene_render->shadow_atlas_set_size(scenario->probe_shadow_atlas, 1024);
		VSG::scene_render->shadow_atlas_set_quadrant_subdivision(scenario->probe_shadow_atlas, 0, 4);
		VSG::scene_render->shadow_atlas_set_quadrant_subdivision(scenario->probe_shadow_atlas, 1, 4);
		VSG::scene_render->shadow_atlas_set_quadrant_subdivision(scenario->probe_shadow_atlas, 2, 4);
		VSG::scene_render->shadow_atlas_set_quadrant_subdivision(scenario->probe_shadow_atlas, 3, 8);
		scenario->reflection_atlas = VSG::scene_render->reflection_atlas_create();
	}
	return rid;
}

void VisualServerScene::scenario_set_debug(RID p_scenario, VS::ScenarioDebugMode p_debug_mode) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	scenario->debug_mode = p_debug_mode;
}

void VisualServerScene::scenario_set_environment(RID p_scenario, RID p_environment) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	scenario->environment = p_environment;
}

// The size and subdivision go straight to the renderer's atlas; the scenario itself remembers only
// the atlas RID.
void VisualServerScene::scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	VSG::scene_render->reflection_atlas_set_size(scenario->reflection_atlas, p_size);
	VSG::scene_render->reflection_atlas_set_subdivision(scenario->reflection_atlas, p_subdiv);
}

void VisualServerScene::scenario_set_fallback_environment(RID p_scenario, RID p_environment) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	scenario->fallback_environment = p_environment;
}

// ---- instances ----

void VisualServerScene::queue_instance_update(Instance *p_instance, bool p_aabb, bool p_materials) {
	// The flags only accumulate here. A request without p_aabb does not cancel an earlier one that
	// asked for it; _update_instance clears both once it has done the work.
	if (p_aabb) {
		p_instance->aabb_dirty = true;
	}
	if (p_materials) {
		p_instance->materials_dirty = true;
	}
	// The link can sit in the list only once. Three transform changes before a pass therefore
	// leave one queue entry, and the instance is updated once with the last transform.
	if (!p_instance->dirty_link.in_list()) {
		dirty_instances.add(&p_instance->dirty_link);
	}
}

RID VisualServerScene::instance_create() {
	Instance *instance = new_object<Instance>();
	RID rid = instance_owner.make_rid(instance);
	// base_removed and the emptying of a scenario or a capture start from a pointer but call
	// setters that take an RID, and self bridges the two.
	instance->self = rid;
	return rid;
}

// Works in two halves: everything tied to the old base is undone, then kind_data for the new kind
// is built. Setting the same base again runs both halves, so blend weights and surface materials
// are lost. An empty p_base stops after the first half and leaves the instance without a base.
void VisualServerScene::instance_set_base(RID p_instance, RID p_base) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	Scenario *scenario = instance->scenario;

	if (instance->base_type != VS::INSTANCE_NONE) {
		VSG::storage->base_remove_dependent(instance->base, instance);
		// Erasing can make the index report the instance's pairs as ended. unpair_instances then
		// reads base_type and kind_data of both sides, so this has to come before either is
		// cleared.
		if (scenario && instance->spatial_id) {
			scenario->spatial_index->erase(instance->spatial_id);
			// Zero means no index entry. _update_instance creates a new one when it finds zero,
			// and moves the existing one otherwise.
			instance->spatial_id = 0;
		}
		switch (instance->base_type) {
			case VS::INSTANCE_LIGHT: {
				InstanceLightData *light = static_cast<InstanceLightData *>(instance->kind_data);
				// The scenario's directional list points at this instance, and the list element is
				// remembered in the light data, so it can be erased without a search.
				if (scenario && light->directional_entry) {
					scenario->directional_lights.erase(light->directional_entry);
					light->directional_entry = nullptr;
				}
				VSG::scene_render->free(light->light_instance);
			} break;
			case VS::INSTANCE_REFLECTION_PROBE: {
				InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(instance->kind_data);
				VSG::scene_render->free(probe->probe_instance);
				// The link is a member of the probe data freed below. Left in the queue, it would
				// point into released memory.
				if (probe->render_link.in_list()) {
					probe_render_queue.remove(&probe->render_link);
				}
			} break;
			case VS::INSTANCE_GI_PROBE: {
				InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(instance->kind_data);
				// The bake thread may still be working on this probe, so the bake has to end
				// before its texture and data are released.
				_wait_for_bake(probe);
				if (probe->update_link.in_list()) {
					gi_probe_update_queue.remove(&probe->update_link);
				}
				if (probe->light_texture.is_valid()) {
					VSG::storage->free(probe->light_texture);
				}
				if (instance->lightmap_capture) {
					Instance *capture = instance->lightmap_capture;
					static_cast<InstanceLightmapCaptureData *>(capture->kind_data)->users.erase(instance);
					instance->lightmap_capture = nullptr;
					instance->lightmap = RID();
				}
				VSG::scene_render->free(probe->probe_instance);
			} break;
			case VS::INSTANCE_LIGHTMAP_CAPTURE: {
				InstanceLightmapCaptureData *capture = static_cast<InstanceLightmapCaptureData *>(instance->kind_data);
				// Each call erases the front user from this same set, so the loop shrinks it by
				// one per turn and ends. It must finish before kind_data is freed, because the
				// users point at this capture and the call writes into its set.
				while (!capture->users.empty()) {
					instance_set_use_lightmap(capture->users.front()->get()->self, RID(), RID(), -1, Rect2(0, 0, 1, 1));
				}
			} break;
			default:
				break;
		}
		if (instance->kind_data) {
			free_object(instance->kind_data);
			instance->kind_data = nullptr;
		}
		instance->blend_values.clear();
		// Every valid slot was registered with storage when it was set. Clearing the vector
		// without giving these back would leave storage with users that no longer use the
		// material.
		for (int i = 0; i < instance->materials.size(); i++) {
			if (instance->materials[i].is_valid()) {
				VSG::storage->material_remove_instance_user(instance->materials[i], instance);
			}
		}
		instance->materials.clear();
	}

	// The fields are reset before p_base is examined, so both early exits below leave a consistent
	// instance without a base.
	instance->base_type = VS::INSTANCE_NONE;
	instance->base = RID();
	if (!p_base.is_valid()) {
		return;
	}

	instance->base_type = VSG::storage->get_base_type(p_base);
	// An RID that storage does not know as a base gives INSTANCE_NONE. base is still empty then
	// and nothing was registered, so a later call has nothing to undo.
	ERR_FAIL_COND(instance->base_type == VisualServer::INSTANCE_NONE);

	switch (instance->base_type) {
		case VS::INSTANCE_MESH:
		case VS::INSTANCE_MULTIMESH:
		case VS::INSTANCE_IMMEDIATE:
		case VS::INSTANCE_PARTICLES: {
			instance->kind_data = new_object<InstanceGeometryData>();
			if (instance->base_type == VS::INSTANCE_MESH) {
				// One weight per blend shape, each starting at 0. instance_set_blend_shape_weight
				// takes its valid index range from this size.
				instance->blend_values.resize(VSG::storage->mesh_get_blend_shape_count(p_base));
				for (int i = 0; i < instance->blend_values.size(); i++) {
					instance->blend_values.set(i, 0.0f);
				}
			}
		} break;
		case VS::INSTANCE_LIGHT: {
			InstanceLightData *light = new_object<InstanceLightData>();
			instance->kind_data = light;
			// Outside a scenario there is no list to join; instance_set_scenario adds the light
			// when it enters one.
			if (scenario && VSG::storage->light_get_type(p_base) == VS::LIGHT_DIRECTIONAL) {
				light->directional_entry = scenario->directional_lights.push_back(instance);
			}
			light->light_instance = VSG::scene_render->light_instance_create(p_base);
		} break;
		case VS::INSTANCE_REFLECTION_PROBE: {
			InstanceReflectionProbeData *probe = new_object<InstanceReflectionProbeData>();
			instance->kind_data = probe;
			probe->owner = instance;
			probe->probe_instance = VSG::scene_render->reflection_probe_instance_create(p_base);
		} break;
		case VS::INSTANCE_GI_PROBE: {
			InstanceGIProbeData *probe = new_object<InstanceGIProbeData>();
			instance->kind_data = probe;
			probe->owner = instance;
			// As with directional lights, a probe outside a scenario waits: instance_set_scenario
			// queues it on entry.
			if (scenario) {
				gi_probe_update_queue.add(&probe->update_link);
			}
			probe->probe_instance = VSG::scene_render->gi_probe_instance_create();
		} break;
		case VS::INSTANCE_LIGHTMAP_CAPTURE: {
			instance->kind_data = new_object<InstanceLightmapCaptureData>();
		} break;
		default:
			break;
	}

	// Matches base_remove_dependent at the top. It is reached only with a known kind, so each
	// accepted base is registered once and removed once.
	VSG::storage->base_add_dependent(p_base, instance);
	instance->base = p_base;
	// Without a scenario the request is left out, since instance_set_scenario queues both flags on
	// entry anyway.
	if (scenario) {
		queue_instance_update(instance, true, true);
	}
}

// Always leaves the old scenario first, then enters the new one. An empty or unknown p_scenario
// therefore simply takes the instance out. Passing the current scenario leaves and re-enters,
// which discards the index entry and pairs until the next pass rebuilds them.
void VisualServerScene::instance_set_scenario(RID p_instance, RID p_scenario) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);

	if (instance->scenario) {
		Scenario *old = instance->scenario;
		old->instances.remove(&instance->scenario_link);
		// The entry is erased from the index that issued it while kind_data is intact, because the
		// unpair callback works on the pair lists in there. The id would be meaningless in another
		// scenario's index.
		if (instance->spatial_id) {
			old->spatial_index->erase(instance->spatial_id);
			instance->spatial_id = 0;
		}
		switch (instance->base_type) {
			case VS::INSTANCE_REFLECTION_PROBE: {
				InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(instance->kind_data);
				// Each scenario has a reflection atlas of its own, so a slot cannot travel with
				// the probe.
				VSG::scene_render->release_reflection_probe_atlas_slot(probe->probe_instance);
			} break;
			case VS::INSTANCE_GI_PROBE: {
				InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(instance->kind_data);
				// The bake is waited for before the probe leaves, so no bake is running while its
				// scenario changes.
				_wait_for_bake(probe);
				if (probe->update_link.in_list()) {
					gi_probe_update_queue.remove(&probe->update_link);
				}
			} break;
			case VS::INSTANCE_LIGHT: {
				InstanceLightData *light = static_cast<InstanceLightData *>(instance->kind_data);
				if (light->directional_entry) {
					old->directional_lights.erase(light->directional_entry);
					light->directional_entry = nullptr;
				}
			} break;
			default:
				break;
		}
		instance->scenario = nullptr;
	}

	Scenario *scenario = scenario_owner.getornull(p_scenario);
	if (!scenario) {
		return;
	}
	instance->scenario = scenario;
	scenario->instances.add(&instance->scenario_link);
	switch (instance->base_type) {
		case VS::INSTANCE_LIGHT: {
			InstanceLightData *light = static_cast<InstanceLightData *>(instance->kind_data);
			if (VSG::storage->light_get_type(instance->base) == VS::LIGHT_DIRECTIONAL) {
				light->directional_entry = scenario->directional_lights.push_back(instance);
			}
		} break;
		case VS::INSTANCE_GI_PROBE: {
			InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(instance->kind_data);
			if (!probe->update_link.in_list()) {
				gi_probe_update_queue.add(&probe->update_link);
			}
		} break;
		default:
			break;
	}
	// spatial_id is 0 at this point, so the next pass creates an entry in the new scenario's
	// index, provided the box has a surface and is finite.
	queue_instance_update(instance, true, true);
}

void VisualServerScene::instance_set_layer_mask(RID p_instance, uint32_t p_mask) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	instance->layer_mask = p_mask;
}

void VisualServerScene::instance_set_transform(RID p_instance, const Transform &p_transform) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	// Exact comparison of the twelve floats: NaN never compares equal, so it always marks.
	bool same = true;
	for (int i = 0; i < 3 && same; i++) {
		for (int j = 0; j < 3 && same; j++) {
			same = p_transform.basis[i][j] == instance->transform.basis[i][j];
		}
		same = same && p_transform.origin[i] == instance->transform.origin[i];
	}
	// An update marks shadows and probes dirty, so repeating the same transform every frame must
	// not queue one. Zero and minus zero compare equal, and such a change is dropped too.
	if (same) {
		return;
	}
	instance->transform = p_transform;
	queue_instance_update(instance, true, false);
}

void VisualServerScene::instance_attach_object_instance_id(RID p_instance, uint64_t p_id) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	instance->object_instance_id = p_id;
}

void VisualServerScene::instance_set_blend_shape_weight(RID p_instance, int p_shape, float p_weight) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	// A pending update may resize the weights to the mesh's current shape count and reset them to
	// 0. It runs first so the range check sees the new size and the weight survives. If a mesh
	// grew from 2 to 4 shapes, setting shape 3 would otherwise be refused.
	if (instance->dirty_link.in_list()) {
		_update_instance(instance);
	}
	ERR_FAIL_INDEX(p_shape, instance->blend_values.size());
	instance->blend_values.set(p_shape, p_weight);
}

void VisualServerScene::instance_set_surface_material(RID p_instance, int p_surface, RID p_material) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	if (instance->base_type == VS::INSTANCE_MESH) {
		// Slots the mesh no longer has give their material users back before they go.
		int count = VSG::storage->mesh_get_surface_count(instance->base);
		// Runs from the top down to the first surplus slot. With 5 slots and a mesh of 3 surfaces,
		// slots 4 and 3 are released and the resize then drops them; with fewer slots than
		// surfaces the loop does nothing.
		for (int i = instance->materials.size() - 1; i >= count; i--) {
			if (instance->materials[i].is_valid()) {
				VSG::storage->material_remove_instance_user(instance->materials[i], instance);
			}
		}
		instance->materials.resize(count);
	}
	// Only meshes ever get slots, so for any other kind the vector is empty and every surface
	// index is refused here.
	ERR_FAIL_INDEX(p_surface, instance->materials.size());
	// Each valid slot makes one add call and one remove call of its own. A material used in two
	// slots is registered twice, and replacing one slot takes back just one of them.
	if (instance->materials[p_surface].is_valid()) {
		VSG::storage->material_remove_instance_user(instance->materials[p_surface], instance);
	}
	instance->materials.set(p_surface, p_material);
	instance->base_changed(false, true);
	if (p_material.is_valid()) {
		VSG::storage->material_add_instance_user(p_material, instance);
	}
}

// Keeps the index entry when hiding and only switches it inactive, so showing the instance again
// needs no new entry. For kinds that look for partners the pairing mask is switched along with it.
void VisualServerScene::instance_set_visible(RID p_instance, bool p_visible) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	if (instance->visible == p_visible) {
		return;
	}
	instance->visible = p_visible;
	bool indexed = instance->scenario && instance->spatial_id;
	if (indexed) {
		if (p_visible) {
			// Uses the box from the last pass. A transform still in the queue is applied by the
			// next one.
			instance->scenario->spatial_index->activate(instance->spatial_id, instance->world_aabb);
		} else {
			instance->scenario->spatial_index->deactivate(instance->spatial_id);
		}
	}
	if (is_geometry_instance(instance->base_type)) {
		InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(instance->kind_data);
		if (geom->can_cast_shadows) {
			// A caster that appears or vanishes changes the shadows of the lights it is paired
			// with. Pairs the index starts or ends by itself are marked in the callbacks.
			for (List<Instance *>::Element *E = geom->paired_lights.front(); E; E = E->next()) {
				static_cast<InstanceLightData *>(E->get()->kind_data)->shadow_dirty = true;
			}
		}
	}
	// Without an entry there is nothing to re-pair. _update_instance reads visible when it creates
	// the entry and chooses the mask from it.
	if (!indexed) {
		return;
	}
	SpatialPartitioningScene *index = instance->scenario->spatial_index;
	switch (instance->base_type) {
		case VS::INSTANCE_LIGHT:
			if (VSG::storage->light_get_type(instance->base) != VS::LIGHT_DIRECTIONAL) {
				// The third argument is the instance's own kind as a bit, the last the kinds it
				// looks for. A hidden light becomes unpairable with mask 0, so it seeks no
				// geometry; a visible one seeks every geometry kind.
				index->set_pairable(instance->spatial_id, p_visible, 1 << VS::INSTANCE_LIGHT, p_visible ? VS::INSTANCE_GEOMETRY_MASK : 0);
			}
			break;
		case VS::INSTANCE_REFLECTION_PROBE:
			index->set_pairable(instance->spatial_id, p_visible, 1 << VS::INSTANCE_REFLECTION_PROBE, p_visible ? VS::INSTANCE_GEOMETRY_MASK : 0);
			break;
		case VS::INSTANCE_GI_PROBE:
			// A GI probe also pairs with lights, which pair_instances keeps in the probe's
			// paired_lights set.
			index->set_pairable(instance->spatial_id, p_visible, 1 << VS::INSTANCE_GI_PROBE,
					p_visible ? (VS::INSTANCE_GEOMETRY_MASK | (1 << VS::INSTANCE_LIGHT)) : 0);
			break;
		case VS::INSTANCE_LIGHTMAP_CAPTURE:
			index->set_pairable(instance->spatial_id, p_visible, 1 << VS::INSTANCE_LIGHTMAP_CAPTURE, p_visible ? VS::INSTANCE_GEOMETRY_MASK : 0);
			break;
		default:
			// Geometry enters the index as not pairable and with mask 0: it is found by lights and
			// probes and does not search itself. On becoming visible it asks for a recheck, so
			// that those already around it pick it up.
			if (p_visible) {
				index->recheck_pairs(instance->spatial_id);
			}
			break;
	}
}

// Detaches first and attaches second. A p_lightmap_instance that does not resolve therefore clears
// the lightmap, which is how captures and _free_instance use the method.
void VisualServerScene::instance_set_use_lightmap(RID p_instance, RID p_lightmap_instance, RID p_lightmap, int p_lightmap_slice, const Rect2 &p_lightmap_uv_rect) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	instance->lightmap = RID();
	instance->baked_light = false;
	instance->lightmap_slice = -1;
	instance->lightmap_uv_rect = Rect2(0, 0, 1, 1);
	// The pointer here and the entry in the capture's users set change together. A stale entry
	// would make the capture call back into an instance that has moved on.
	if (instance->lightmap_capture) {
		static_cast<InstanceLightmapCaptureData *>(instance->lightmap_capture->kind_data)->users.erase(instance);
		instance->lightmap_capture = nullptr;
	}
	Instance *lightmap_instance = instance_owner.getornull(p_lightmap_instance);
	if (!lightmap_instance) {
		return;
	}
	// The instance is already detached here, so a wrong kind leaves it without a lightmap and not
	// with its previous one.
	ERR_FAIL_COND(lightmap_instance->base_type != VisualServer::INSTANCE_LIGHTMAP_CAPTURE);
	instance->lightmap_capture = lightmap_instance;
	static_cast<InstanceLightmapCaptureData *>(lightmap_instance->kind_data)->users.insert(instance);
	instance->lightmap = p_lightmap;
	instance->lightmap_slice = p_lightmap_slice;
	instance->lightmap_uv_rect = p_lightmap_uv_rect;
	instance->baked_light = true;
}

void VisualServerScene::instance_set_custom_aabb(RID p_instance, const AABB &p_aabb) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	ERR_FAIL_COND(!is_geometry_instance(instance->base_type));
	// The all-zero box is the request to remove the custom box. A zero size at position (1, 0, 0)
	// is not all zero and is stored as a real custom box.
	bool all_zero = true;
	for (int k = 0; k < 3; k++) {
		all_zero = all_zero && p_aabb.position[k] == 0 && p_aabb.size[k] == 0;
	}
	if (!all_zero) {
		// The block is allocated at the first custom box and reused for later ones; a null pointer
		// means that the base's own box applies.
		if (!instance->custom_aabb) {
			instance->custom_aabb = new_object<AABB>();
		}
		*instance->custom_aabb = p_aabb;
	} else if (instance->custom_aabb) {
		free_object(instance->custom_aabb);
		instance->custom_aabb = nullptr;
	}
	// Outside a scenario nothing is queued, because entering one queues a box update in any case.
	if (instance->scenario) {
		queue_instance_update(instance, true, false);
	}
}

void VisualServerScene::instance_attach_skeleton(RID p_instance, RID p_skeleton) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	if (instance->skeleton == p_skeleton) {
		return;
	}
	if (instance->skeleton.is_valid()) {
		VSG::storage->skeleton_remove_instance_user(instance->skeleton, instance);
	}
	instance->skeleton = p_skeleton;
	if (p_skeleton.is_valid()) {
		VSG::storage->skeleton_add_instance_user(p_skeleton, instance);
	}
	// The mesh box is asked for together with the skeleton, so attaching or detaching one can
	// change the box.
	queue_instance_update(instance, true, false);
}

void VisualServerScene::instance_set_exterior(RID p_instance, bool p_enabled) {
	(void)p_instance;
	(void)p_enabled;
}

void VisualServerScene::instance_set_extra_visibility_margin(RID p_instance, float p_margin) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	instance->extra_visibility_margin = p_margin;
	queue_instance_update(instance, true, false);
}

// The two flags are only recorded. Neither the box nor the material scan depends on them, so no
// update is queued.
void VisualServerScene::instance_geometry_set_flag(RID p_instance, VS::InstanceFlags p_flag, bool p_enabled) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	switch (p_flag) {
		case VS::INSTANCE_FLAG_USE_BAKED_LIGHT:
			instance->baked_light = p_enabled;
			break;
		case VS::INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE:
			instance->redraw_if_visible = p_enabled;
			break;
		default:
			break;
	}
}

void VisualServerScene::instance_geometry_set_cast_shadows_setting(RID p_instance, VS::ShadowCastingSetting p_shadow_casting_setting) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	instance->cast_shadows = p_shadow_casting_setting;
	// The setting takes effect in _update_instance_materials, which turns it into can_cast_shadows
	// and marks the paired lights if that changed.
	instance->base_changed(false, true);
}

void VisualServerScene::instance_geometry_set_material_override(RID p_instance, RID p_material) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	// The override is registered with storage like a surface slot. The old registration is taken
	// back before the RID is overwritten, while it is still known.
	if (instance->material_override.is_valid()) {
		VSG::storage->material_remove_instance_user(instance->material_override, instance);
	}
	instance->material_override = p_material;
	instance->base_changed(false, true);
	if (p_material.is_valid()) {
		VSG::storage->material_add_instance_user(p_material, instance);
	}
}

void VisualServerScene::instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin, float p_max_margin) {
	(void)p_instance;
	(void)p_min;
	(void)p_max;
	(void)p_min_margin;
	(void)p_max_margin;
}

void VisualServerScene::instance_geometry_set_as_instance_lod(RID p_instance, RID p_other_instance) {
	(void)p_instance;
	(void)p_other_instance;
}

// ---- pairing ----

void *VisualServerScene::pair_instances(void *p_self, uint32_t, Instance *p_a, int, uint32_t, Instance *p_b, int) {
	VisualServerScene *self = static_cast<VisualServerScene *>(p_self);
	Instance *A = p_a;
	Instance *B = p_b;
	// Sorts the two by kind number, so that the order in which the index passes them does not
	// matter. The switch on B relies on geometry kinds being numbered below lights, probes and
	// captures, and on lights being below GI probes.
	if (B->base_type < A->base_type) {
		A = p_b;
		B = p_a;
	}
	const bool geometry = is_geometry_instance(A->base_type);
	switch (B->base_type) {
		case VS::INSTANCE_LIGHT: {
			// Two lights, for example, form no pair. unpair_instances returns on the same test, so
			// the null handed back here is not dereferenced there.
			if (!geometry) {
				return nullptr;
			}
			InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(A->kind_data);
			InstanceLightData *light = static_cast<InstanceLightData *>(B->kind_data);
			// The pair is stored on both sides. The geometry lists the light, and the light's
			// entry remembers the geometry and its list element. The returned element comes back
			// as p_data at unpairing, so both sides can be erased without a search.
			PairEntry entry;
			entry.geometry = A;
			entry.geometry_link = geom->paired_lights.push_back(B);
			List<PairEntry>::Element *E = light->paired_geometries.push_back(entry);
			// Geometry that casts no shadow leaves the light's shadow valid. Its own set of lights
			// has changed either way, hence the unconditional flag below.
			if (geom->can_cast_shadows) {
				light->shadow_dirty = true;
			}
			geom->lights_dirty = true;
			return E;
		}
		case VS::INSTANCE_REFLECTION_PROBE: {
			if (!geometry) {
				return nullptr;
			}
			InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(A->kind_data);
			InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(B->kind_data);
			PairEntry entry;
			entry.geometry = A;
			entry.geometry_link = geom->paired_reflection_probes.push_back(B);
			List<PairEntry>::Element *E = probe->paired_geometries.push_back(entry);
			geom->reflection_probes_dirty = true;
			return E;
		}
		case VS::INSTANCE_LIGHTMAP_CAPTURE: {
			if (!geometry) {
				return nullptr;
			}
			InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(A->kind_data);
			InstanceLightmapCaptureData *capture = static_cast<InstanceLightmapCaptureData *>(B->kind_data);
			PairEntry entry;
			entry.geometry = A;
			entry.geometry_link = geom->paired_lightmap_captures.push_back(B);
			List<PairEntry>::Element *E = capture->paired_geometries.push_back(entry);
			// Its capture samples are refreshed by the next pass; no box or material changed.
			if (!A->dirty_link.in_list()) {
				self->dirty_instances.add(&A->dirty_link);
			}
			return E;
		}
		case VS::INSTANCE_GI_PROBE: {
			InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(B->kind_data);
			if (geometry) {
				InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(A->kind_data);
				PairEntry entry;
				entry.geometry = A;
				entry.geometry_link = geom->paired_gi_probes.push_back(B);
				List<PairEntry>::Element *E = probe->paired_geometries.push_back(entry);
				geom->gi_probes_dirty = true;
				return E;
			}
			if (A->base_type == VS::INSTANCE_LIGHT) {
				// Only the probe records this pair; the light gets no link back. The returned
				// pointer is a Set element and not a PairEntry element, so unpair_instances has to
				// choose its cast by the same kind test.
				return probe->paired_lights.insert(A);
			}
			return nullptr;
		}
		default:
			return nullptr;
	}
}

void VisualServerScene::unpair_instances(void *p_self, uint32_t, Instance *p_a, int, uint32_t, Instance *p_b, int, void *p_data) {
	VisualServerScene *self = static_cast<VisualServerScene *>(p_self);
	Instance *A = p_a;
	Instance *B = p_b;
	// The same ordering as in pair_instances, so A and B take the roles they had when p_data was
	// made.
	if (B->base_type < A->base_type) {
		A = p_b;
		B = p_a;
	}
	const bool geometry = is_geometry_instance(A->base_type);
	switch (B->base_type) {
		case VS::INSTANCE_LIGHT: {
			if (!geometry) {
				return;
			}
			InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(A->kind_data);
			InstanceLightData *light = static_cast<InstanceLightData *>(B->kind_data);
			List<PairEntry>::Element *E = static_cast<List<PairEntry>::Element *>(p_data);
			// geometry_link is read out of E, so the geometry's side is erased first; after the
			// next line E no longer exists.
			geom->paired_lights.erase(E->get().geometry_link);
			light->paired_geometries.erase(E);
			if (geom->can_cast_shadows) {
				light->shadow_dirty = true;
			}
			geom->lights_dirty = true;
		} break;
		case VS::INSTANCE_REFLECTION_PROBE: {
			if (!geometry) {
				return;
			}
			InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(A->kind_data);
			InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(B->kind_data);
			List<PairEntry>::Element *E = static_cast<List<PairEntry>::Element *>(p_data);
			geom->paired_reflection_probes.erase(E->get().geometry_link);
			probe->paired_geometries.erase(E);
			geom->reflection_probes_dirty = true;
		} break;
		case VS::INSTANCE_LIGHTMAP_CAPTURE: {
			if (!geometry) {
				return;
			}
			InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(A->kind_data);
			InstanceLightmapCaptureData *capture = static_cast<InstanceLightmapCaptureData *>(B->kind_data);
			List<PairEntry>::Element *E = static_cast<List<PairEntry>::Element *>(p_data);
			geom->paired_lightmap_captures.erase(E->get().geometry_link);
			capture->paired_geometries.erase(E);
			// The loss of a capture changes the geometry's samples as well. Once its last capture
			// is gone, the next _update_instance empties them.
			if (!A->dirty_link.in_list()) {
				self->dirty_instances.add(&A->dirty_link);
			}
		} break;
		case VS::INSTANCE_GI_PROBE: {
			InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(B->kind_data);
			if (geometry) {
				InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(A->kind_data);
				List<PairEntry>::Element *E = static_cast<List<PairEntry>::Element *>(p_data);
				geom->paired_gi_probes.erase(E->get().geometry_link);
				probe->paired_geometries.erase(E);
				geom->gi_probes_dirty = true;
			} else if (A->base_type == VS::INSTANCE_LIGHT && !probe->paired_lights.empty() && p_data) {
				// p_data is the element that insert returned for this light. Without one, or with
				// an empty set, there is nothing to take out.
				probe->paired_lights.erase(static_cast<Set<Instance *>::Element *>(p_data));
			}
		} break;
		default:
			break;
	}
}

// ---- culls ----

static const int MAX_CULL_RESULTS = 1024;

// The owners' object ids, in the index's order; instances without one still took a slot.
static Vector<ObjectID> collect_object_ids(int p_count, VisualServerScene::Instance **p_found) {
	Vector<ObjectID> instances;
	// One allocation for the most the query can give, trimmed after.
	instances.resize(p_count);
	// The write pointer is taken after the resize, which may move the storage, and is used only
	// until the next one.
	ObjectID *ids = instances.ptrw();
	int written = 0;
	// Keeps the index's order and closes the gaps: found instances with ids 7, 0 and 9 are written
	// as 7 and 9, written ends at 2, and the vector is cut to two entries.
	for (int i = 0; i < p_count; i++) {
		VisualServerScene::Instance *instance = p_found[i];
		ERR_CONTINUE(!instance);
		if (instance->object_instance_id != 0) {
			ids[written++] = instance->object_instance_id;
		}
	}
	instances.resize(written);
	return instances;
}

Vector<ObjectID> VisualServerScene::instances_cull_aabb(const AABB &p_aabb, RID p_scenario) {
	Vector<ObjectID> instances;
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND_V(!scenario, instances);
	// Queued moves are applied before asking; otherwise an instance would be found at its old
	// place, or not at all if it has no entry yet. The same holds for the two queries below.
	update_dirty_instances();
	// A fixed buffer on the stack. Its size is passed as the limit, so a query returns at most
	// 1024 instances.
	Instance *found[MAX_CULL_RESULTS];
	int count = scenario->spatial_index->cull_aabb(p_aabb, found, MAX_CULL_RESULTS, nullptr, 0xFFFFFFFF);
	return collect_object_ids(count, found);
}

Vector<ObjectID> VisualServerScene::instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) {
	Vector<ObjectID> instances;
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND_V(!scenario, instances);
	update_dirty_instances();
	Instance *found[MAX_CULL_RESULTS];
	// p_to is a direction and not an end point. From the origin with (0, 0, -1) the segment ends
	// at (0, 0, -10000); a direction of length 2 reaches twice as far.
	int count = scenario->spatial_index->cull_segment(p_from, p_from + p_to * 10000, found, MAX_CULL_RESULTS, nullptr, 0xFFFFFFFF);
	return collect_object_ids(count, found);
}

Vector<ObjectID> VisualServerScene::instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) {
	Vector<ObjectID> instances;
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND_V(!scenario, instances);
	update_dirty_instances();
	Instance *found[MAX_CULL_RESULTS];
	int count = scenario->spatial_index->cull_convex(p_convex, found, MAX_CULL_RESULTS, 0xFFFFFFFF);
	return collect_object_ids(count, found);
}

// ---- the dirty pass ----

void VisualServerScene::_update_instance_aabb(Instance *p_instance) {
	// A kind without a base would leave the storage queries below with nothing to ask, so the
	// previous box is kept.
	ERR_FAIL_COND(p_instance->base_type != VisualServer::INSTANCE_NONE && !p_instance->base.is_valid());
	AABB new_aabb;
	switch (p_instance->base_type) {
		case VS::INSTANCE_MESH:
			// A custom box replaces the base's box and is not merged with it; the other geometry
			// kinds do the same. Only the mesh box takes the skeleton into account.
			new_aabb = p_instance->custom_aabb ? *p_instance->custom_aabb : VSG::storage->mesh_get_aabb(p_instance->base, p_instance->skeleton);
			break;
		case VS::INSTANCE_MULTIMESH:
			new_aabb = p_instance->custom_aabb ? *p_instance->custom_aabb : VSG::storage->multimesh_get_aabb(p_instance->base);
			break;
		case VS::INSTANCE_IMMEDIATE:
			new_aabb = p_instance->custom_aabb ? *p_instance->custom_aabb : VSG::storage->immediate_get_aabb(p_instance->base);
			break;
		case VS::INSTANCE_PARTICLES:
			new_aabb = p_instance->custom_aabb ? *p_instance->custom_aabb : VSG::storage->particles_get_aabb(p_instance->base);
			break;
		case VS::INSTANCE_LIGHT:
			new_aabb = VSG::storage->light_get_aabb(p_instance->base);
			break;
		case VS::INSTANCE_REFLECTION_PROBE:
			new_aabb = VSG::storage->reflection_probe_get_aabb(p_instance->base);
			break;
		case VS::INSTANCE_GI_PROBE:
			new_aabb = VSG::storage->gi_probe_get_bounds(p_instance->base);
			break;
		case VS::INSTANCE_LIGHTMAP_CAPTURE:
			new_aabb = VSG::storage->lightmap_capture_get_bounds(p_instance->base);
			break;
		default:
			break;
	}
	// Grows the box on both sides of each axis: position 0 and size 2 with a margin of 0.5 become
	// position -0.5 and size 3. This applies after the switch, so custom boxes are widened too.
	if (p_instance->extra_visibility_margin != 0) {
		// The doubled margin is formed in double precision, then the sum rounded to float.
		const double twice = double(p_instance->extra_visibility_margin) * 2.0;
		for (int k = 0; k < 3; k++) {
			new_aabb.position[k] -= p_instance->extra_visibility_margin;
			new_aabb.size[k] = real_t(double(new_aabb.size[k]) + twice);
		}
	}
	p_instance->local_aabb = new_aabb;
}

// The shadow and animation flags from one mesh's surfaces (the instance's own slots when
// p_slots is given).
static void scan_mesh_materials(RID p_mesh, const Vector<RID> *p_slots, bool &r_any, bool &r_animated) {
	// The flags are only ever raised here, so a caller can scan several meshes into the same pair.
	// A mesh without surfaces leaves both as they were.
	int count = p_slots ? p_slots->size() : VSG::storage->mesh_get_surface_count(p_mesh);
	for (int i = 0; i < count; i++) {
		// A valid slot of the instance wins over the mesh's own material for that surface. The
		// caller has already resized the slots to the surface count, so one index fits both.
		RID m = p_slots && (*p_slots)[i].is_valid() ? (*p_slots)[i] : VSG::storage->mesh_surface_get_material(p_mesh, i);
		if (!m.is_valid()) {
			// A surface with no material at all counts as casting a shadow.
			r_any = true;
			continue;
		}
		if (VSG::storage->material_casts_shadows(m)) {
			r_any = true;
		}
		if (VSG::storage->material_is_self_animated(m)) {
			r_animated = true;
		}
	}
}

void VisualServerScene::_update_instance_materials(Instance *p_instance) {
	if (p_instance->base_type == VS::INSTANCE_MESH) {
		int count = VSG::storage->mesh_get_surface_count(p_instance->base);
		// The mesh may have lost surfaces since the slots were set; the surplus registrations are
		// returned before the vector shrinks.
		for (int i = p_instance->materials.size() - 1; i >= count; i--) {
			if (p_instance->materials[i].is_valid()) {
				VSG::storage->material_remove_instance_user(p_instance->materials[i], p_instance);
			}
		}
		p_instance->materials.resize(count);
		int blend_count = VSG::storage->mesh_get_blend_shape_count(p_instance->base);
		// A different shape count discards all weights and restarts them at 0, while an equal
		// count keeps them.
		if (blend_count != p_instance->blend_values.size()) {
			p_instance->blend_values.resize(blend_count);
			for (int i = 0; i < blend_count; i++) {
				p_instance->blend_values.set(i, 0.0f);
			}
		}
	}
	// Other kinds have a different type behind kind_data, so the cast to InstanceGeometryData
	// below would be invalid for them.
	if (!is_geometry_instance(p_instance->base_type)) {
		return;
	}
	bool cast = true;
	bool animated = false;
	// The first match decides: the OFF setting, then the override material, then the base's own
	// materials. With OFF nothing is scanned, so the animated flag stays false as well.
	if (p_instance->cast_shadows == VS::SHADOW_CASTING_SETTING_OFF) {
		cast = false;
	} else if (p_instance->material_override.is_valid()) {
		cast = VSG::storage->material_casts_shadows(p_instance->material_override);
		animated = VSG::storage->material_is_self_animated(p_instance->material_override);
	} else if (p_instance->base_type == VS::INSTANCE_MESH) {
		if (p_instance->base.is_valid()) {
			bool any = false;
			scan_mesh_materials(p_instance->base, &p_instance->materials, any, animated);
			cast = any;
		}
	} else if (p_instance->base_type == VS::INSTANCE_MULTIMESH) {
		RID mesh = VSG::storage->multimesh_get_mesh(p_instance->base);
		// A multimesh without a mesh keeps the default and counts as casting.
		if (mesh.is_valid()) {
			bool any = false;
			scan_mesh_materials(mesh, nullptr, any, animated);
			cast = any;
		}
	} else if (p_instance->base_type == VS::INSTANCE_IMMEDIATE) {
		RID m = VSG::storage->immediate_get_material(p_instance->base);
		if (m.is_valid()) {
			cast = VSG::storage->material_casts_shadows(m);
			animated = VSG::storage->material_is_self_animated(m);
		}
	} else if (p_instance->base_type == VS::INSTANCE_PARTICLES) {
		bool any = false;
		int passes = VSG::storage->particles_get_draw_passes(p_instance->base);
		for (int p = 0; p < passes; p++) {
			RID mesh = VSG::storage->particles_get_draw_pass_mesh(p_instance->base, p);
			if (mesh.is_valid()) {
				scan_mesh_materials(mesh, nullptr, any, animated);
			}
		}
		// The passes are pooled, so one casting surface in any of them is enough. Unlike a
		// multimesh, particles without a valid mesh end up not casting.
		cast = any;
	}
	InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(p_instance->kind_data);
	// Both directions matter: a new caster has to appear in the shadows and a former one has to
	// vanish from them. _update_instance marks lights only for geometry that casts now, so the
	// second case is caught here.
	if (cast != geom->can_cast_shadows) {
		for (List<Instance *>::Element *E = geom->paired_lights.front(); E; E = E->next()) {
			static_cast<InstanceLightData *>(E->get()->kind_data)->shadow_dirty = true;
		}
		geom->can_cast_shadows = cast;
	}
	geom->material_animated = animated;
}

void VisualServerScene::_update_instance(Instance *p_instance) {
	// Box and material flags come first, because the steps below read local_aabb and
	// can_cast_shadows.
	if (p_instance->aabb_dirty) {
		_update_instance_aabb(p_instance);
	}
	if (p_instance->materials_dirty) {
		_update_instance_materials(p_instance);
	}
	// Taken off the list before the index is touched. A pair callback during create or move may
	// queue this very instance for its capture samples, and removing it at the end would lose that
	// request.
	dirty_instances.remove(&p_instance->dirty_link);
	p_instance->version++;

	switch (p_instance->base_type) {
		case VS::INSTANCE_LIGHT: {
			InstanceLightData *light = static_cast<InstanceLightData *>(p_instance->kind_data);
			VSG::scene_render->light_instance_set_transform(light->light_instance, p_instance->transform);
			light->shadow_dirty = true;
		} break;
		case VS::INSTANCE_REFLECTION_PROBE: {
			InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(p_instance->kind_data);
			VSG::scene_render->reflection_probe_instance_set_transform(probe->probe_instance, p_instance->transform);
			probe->reflection_dirty = true;
		} break;
		case VS::INSTANCE_PARTICLES:
			VSG::storage->particles_set_emission_transform(p_instance->base, p_instance->transform);
			break;
		case VS::INSTANCE_LIGHTMAP_CAPTURE: {
			InstanceLightmapCaptureData *capture = static_cast<InstanceLightmapCaptureData *>(p_instance->kind_data);
			// Geometry in reach takes its samples from this capture, so it is queued again.
			// update_dirty_instances runs until the list is empty and so handles these instances
			// in the same pass.
			for (List<PairEntry>::Element *E = capture->paired_geometries.front(); E; E = E->next()) {
				Instance *geometry = E->get().geometry;
				geometry->materials_dirty = true;
				if (!geometry->dirty_link.in_list()) {
					dirty_instances.add(&geometry->dirty_link);
				}
			}
		} break;
		default:
			break;
	}

	// No index entry is created for a box without a surface; that waits for a pass in which the
	// box has one.
	if (!p_instance->local_aabb.has_no_surface()) {
		if (is_geometry_instance(p_instance->base_type)) {
			InstanceGeometryData *geom = static_cast<InstanceGeometryData *>(p_instance->kind_data);
			// These are the lights paired before the move. Lights the geometry newly reaches are
			// marked by pair_instances.
			if (geom->can_cast_shadows) {
				for (List<Instance *>::Element *E = geom->paired_lights.front(); E; E = E->next()) {
					static_cast<InstanceLightData *>(E->get()->kind_data)->shadow_dirty = true;
				}
			}
			// Samples are for geometry without a lightmap of its own. When a lightmap is attached
			// or no capture is left in reach, the old samples are dropped.
			if (!p_instance->lightmap_capture && !geom->paired_lightmap_captures.empty()) {
				_update_lightmap_capture_samples(p_instance);
			} else if (p_instance->lightmap_capture_data.size()) {
				p_instance->lightmap_capture_data.resize(0);
			}
		}
		// A negative determinant means the transform flips handedness: scale (-1, 1, 1) gives -1
		// and is mirrored, while (-1, -1, 1) gives 1 and is not.
		p_instance->mirror = p_instance->transform.basis.determinant() < 0;
		AABB world_aabb = p_instance->transform.xform(p_instance->local_aabb);
		if (p_instance->scenario) {
			// A box that is not finite would corrupt the tree and is refused by the octree:
			// the instance stays where it was in the index.
			if (!aabb_is_finite(world_aabb)) {
				ERR_PRINT("The instance's world box is not finite; it keeps its place in the spatial index.");
			} else {
				// Written only after the finite test, since instance_set_visible hands this box to
				// the index when the instance is shown.
				p_instance->world_aabb = world_aabb;
				if (p_instance->spatial_id == 0) {
					uint32_t base_type = p_instance->base_type;
					// Geometry keeps these defaults and is found by others. Lights, probes and
					// captures are pairable and name the kinds they seek, or none while hidden;
					// instance_set_visible later switches the mask the same way.
					bool pairable = false;
					uint32_t pairable_mask = 0;
					if (base_type == VS::INSTANCE_LIGHT || base_type == VS::INSTANCE_REFLECTION_PROBE ||
							base_type == VS::INSTANCE_LIGHTMAP_CAPTURE) {
						pairable = true;
						pairable_mask = p_instance->visible ? VS::INSTANCE_GEOMETRY_MASK : 0;
					} else if (base_type == VS::INSTANCE_GI_PROBE) {
						pairable = true;
						pairable_mask = p_instance->visible ? (VS::INSTANCE_GEOMETRY_MASK | (1 << VS::INSTANCE_LIGHT)) : 0;
					}
					p_instance->spatial_id = p_instance->scenario->spatial_index->create(p_instance, world_aabb, 0, pairable,
							1u << base_type, pairable_mask);
				} else {
					p_instance->scenario->spatial_index->move(p_instance->spatial_id, world_aabb);
				}
			}
		} else {
			// Without a scenario the world box is still kept up to date, but no index takes part.
			p_instance->world_aabb = world_aabb;
		}
	}
	p_instance->aabb_dirty = false;
	p_instance->materials_dirty = false;
}

void VisualServerScene::update_dirty_instances() {
	// Comes before the empty test, because working off changed resources can queue the instances
	// that use them.
	VSG::storage->process_dirty_resources();
	if (dirty_instances.empty()) {
		return;
	}
	// Every scenario whose instances moved gets its index update, in the order first met:
	// pairs of the others would otherwise stay stale until their next pass.
	LocalArray<Scenario *> touched;
	// _update_instance unlinks the front instance, so the loop advances, and it also picks up
	// whatever is queued along the way.
	while (!dirty_instances.empty()) {
		Instance *instance = dirty_instances.first()->self();
		if (instance->scenario && touched.find(instance->scenario) < 0) {
			touched.push_back(instance->scenario);
		}
		_update_instance(instance);
	}
	// The indexes are updated once per scenario after all moves, and not once per moved instance.
	for (uint32_t i = 0; i < touched.size(); i++) {
		touched[i]->spatial_index->update();
	}
}

// ---- free ----

bool VisualServerScene::_free_instance(RID p_rid) {
	// Works off pending updates, then undoes one tie per call through the ordinary setters:
	// lightmap, scenario, base, override material and skeleton. The scenario comes before the
	// base, so the index entry is erased while kind_data still exists.
	update_dirty_instances();
	instance_set_use_lightmap(p_rid, RID(), RID(), -1, Rect2(0, 0, 1, 1));
	instance_set_scenario(p_rid, RID());
	instance_set_base(p_rid, RID());
	instance_geometry_set_material_override(p_rid, RID());
	instance_attach_skeleton(p_rid, RID());
	// Clearing the override, and a skeleton if there was one, queues the instance again. This
	// second pass takes it off dirty_instances, which would otherwise keep a link inside freed
	// memory.
	update_dirty_instances();
	// The pointer is fetched before the RID is released, as the RID does not resolve afterwards.
	Instance *instance = instance_owner.getornull(p_rid);
	instance_owner.free(p_rid);
	free_object(instance);
	return true;
}

// Looks the RID up among cameras, scenarios and instances in turn. False means it belongs to none
// of them and nothing was done.
bool VisualServerScene::free(RID p_rid) {
	if (camera_owner.owns(p_rid)) {
		Camera *camera = camera_owner.getornull(p_rid);
		camera_owner.free(p_rid);
		free_object(camera);
		return true;
	}
	if (scenario_owner.owns(p_rid)) {
		Scenario *scenario = scenario_owner.getornull(p_rid);
		// Each call unlinks the first instance, so the list runs empty. The instances survive
		// without a scenario and can be put into another one.
		while (!scenario->instances.empty()) {
			instance_set_scenario(scenario->instances.first()->self()->self, RID());
		}
		// The atlases go after the instances have left, because a leaving reflection probe still
		// gives its slot back.
		VSG::scene_render->free(scenario->probe_shadow_atlas);
		VSG::scene_render->free(scenario->reflection_atlas);
		scenario_owner.free(p_rid);
		free_object(scenario);
		return true;
	}
	if (instance_owner.owns(p_rid)) {
		return _free_instance(p_rid);
	}
	return false;
}

// An unknown scenario gives an empty RID without raising an error.
RID VisualServerScene::scenario_get_environment(RID p_scenario) const {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	return scenario ? scenario->environment : RID();
}

