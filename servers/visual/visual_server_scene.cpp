#include "servers/visual/visual_server_scene.h"

#include "core/error_macros.h"
#include "core/math/geometry.h"

// ---- octree back end: forwards unchanged ----

VisualServerScene::SpatialPartitioningScene::SpatialPartitionID VisualServerScene::SpatialPartitioningScene_Octree::create(
		Instance *p_userdata, const AABB &p_aabb, int p_subindex, bool p_pairable, uint32_t p_pairable_type,
		uint32_t p_pairable_mask) {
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
	if (p_convex.size() == 0) {
		return 0;
	}
	Vector<Vector3> points = Geometry::convex_corner_points(p_convex.ptr(), p_convex.size());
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

RID VisualServerScene::camera_create() {
	return RID();
}

void VisualServerScene::camera_set_perspective(RID p_camera, float p_fov, float p_z_near, float p_z_far) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	(void)p_fov;
	(void)p_z_near;
	(void)p_z_far;
}

void VisualServerScene::camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	(void)p_size;
	(void)p_z_near;
	(void)p_z_far;
}

void VisualServerScene::camera_set_frustum(RID p_camera, float p_size, const Vector2 &p_offset, float p_z_near, float p_z_far) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	(void)p_size;
	(void)p_offset;
	(void)p_z_near;
	(void)p_z_far;
}

void VisualServerScene::camera_set_transform(RID p_camera, const Transform &p_transform) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	(void)p_transform;
}

void VisualServerScene::camera_set_cull_mask(RID p_camera, uint32_t p_layers) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	(void)p_layers;
}

void VisualServerScene::camera_set_environment(RID p_camera, RID p_env) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	(void)p_env;
}

void VisualServerScene::camera_set_use_vertical_aspect(RID p_camera, bool p_enable) {
	Camera *camera = camera_owner.getornull(p_camera);
	ERR_FAIL_COND(!camera);
	(void)p_enable;
}

RID VisualServerScene::scenario_create() {
	return RID();
}

void VisualServerScene::scenario_set_debug(RID p_scenario, VS::ScenarioDebugMode p_debug_mode) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	(void)p_debug_mode;
}

void VisualServerScene::scenario_set_environment(RID p_scenario, RID p_environment) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	(void)p_environment;
}

void VisualServerScene::scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	(void)p_size;
	(void)p_subdiv;
}

void VisualServerScene::scenario_set_fallback_environment(RID p_scenario, RID p_environment) {
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND(!scenario);
	(void)p_environment;
}

RID VisualServerScene::instance_create() {
	return RID();
}

void VisualServerScene::instance_set_base(RID p_instance, RID p_base) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_base;
}

void VisualServerScene::instance_set_scenario(RID p_instance, RID p_scenario) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_scenario;
}

void VisualServerScene::instance_set_layer_mask(RID p_instance, uint32_t p_mask) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_mask;
}

void VisualServerScene::instance_set_transform(RID p_instance, const Transform &p_transform) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_transform;
}

void VisualServerScene::instance_attach_object_instance_id(RID p_instance, uint64_t p_id) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_id;
}

void VisualServerScene::instance_set_blend_shape_weight(RID p_instance, int p_shape, float p_weight) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_shape;
	(void)p_weight;
}

void VisualServerScene::instance_set_surface_material(RID p_instance, int p_surface, RID p_material) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_surface;
	(void)p_material;
}

void VisualServerScene::instance_set_visible(RID p_instance, bool p_visible) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_visible;
}

void VisualServerScene::instance_set_use_lightmap(RID p_instance, RID p_lightmap_instance, RID p_lightmap, int p_lightmap_slice, const Rect2 &p_lightmap_uv_rect) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_lightmap_instance;
	(void)p_lightmap;
	(void)p_lightmap_slice;
	(void)p_lightmap_uv_rect;
}

void VisualServerScene::instance_set_custom_aabb(RID p_instance, const AABB &p_aabb) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_aabb;
}

void VisualServerScene::instance_attach_skeleton(RID p_instance, RID p_skeleton) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_skeleton;
}

void VisualServerScene::instance_set_exterior(RID p_instance, bool p_enabled) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_enabled;
}

void VisualServerScene::instance_set_extra_visibility_margin(RID p_instance, float p_margin) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_margin;
}

Vector<ObjectID> VisualServerScene::instances_cull_aabb(const AABB &p_aabb, RID p_scenario) const {
	(void)p_aabb;
	Vector<ObjectID> instances;
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND_V(!scenario, instances);
	return instances;
}

Vector<ObjectID> VisualServerScene::instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) const {
	(void)p_from;
	(void)p_to;
	Vector<ObjectID> instances;
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND_V(!scenario, instances);
	return instances;
}

Vector<ObjectID> VisualServerScene::instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) const {
	(void)p_convex;
	Vector<ObjectID> instances;
	Scenario *scenario = scenario_owner.getornull(p_scenario);
	ERR_FAIL_COND_V(!scenario, instances);
	return instances;
}

void VisualServerScene::instance_geometry_set_flag(RID p_instance, VS::InstanceFlags p_flag, bool p_enabled) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_flag;
	(void)p_enabled;
}

void VisualServerScene::instance_geometry_set_cast_shadows_setting(RID p_instance, VS::ShadowCastingSetting p_shadow_casting_setting) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_shadow_casting_setting;
}

void VisualServerScene::instance_geometry_set_material_override(RID p_instance, RID p_material) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_material;
}

void VisualServerScene::instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin, float p_max_margin) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_min;
	(void)p_max;
	(void)p_min_margin;
	(void)p_max_margin;
}

void VisualServerScene::instance_geometry_set_as_instance_lod(RID p_instance, RID p_other_instance) {
	Instance *instance = instance_owner.getornull(p_instance);
	ERR_FAIL_COND(!instance);
	(void)p_other_instance;
}

bool VisualServerScene::free(RID p_rid) {
	(void)p_rid;
	return false;
}
