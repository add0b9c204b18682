#ifndef ZARVO_VISUAL_SERVER_SCENE_H
#define ZARVO_VISUAL_SERVER_SCENE_H

#include "servers/visual_server.h"

class ARVRInterface;

// The 3D scene server: cameras, scenarios and their instances, and the culling queries.
// Its records are not kept yet: every handle names nothing, so creations answer the empty
// handle and every other operation reports the handle as it reports an unknown one.
class VisualServerScene {
protected:
	struct Camera : public RID_Data {};
	struct Scenario : public RID_Data {};
	struct Instance : public RID_Data {};

	RID_Owner<Camera> camera_owner;
	RID_Owner<Scenario> scenario_owner;
	RID_Owner<Instance> instance_owner;

public:
	virtual RID camera_create();
	virtual void camera_set_perspective(RID p_camera, float p_fov, float p_z_near, float p_z_far);
	virtual void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far);
	virtual void camera_set_frustum(RID p_camera, float p_size, const Vector2 &p_offset, float p_z_near, float p_z_far);
	virtual void camera_set_transform(RID p_camera, const Transform &p_transform);
	virtual void camera_set_cull_mask(RID p_camera, uint32_t p_layers);
	virtual void camera_set_environment(RID p_camera, RID p_env);
	virtual void camera_set_use_vertical_aspect(RID p_camera, bool p_enable);
	virtual RID scenario_create();
	virtual void scenario_set_debug(RID p_scenario, VS::ScenarioDebugMode p_debug_mode);
	virtual void scenario_set_environment(RID p_scenario, RID p_environment);
	virtual void scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv);
	virtual void scenario_set_fallback_environment(RID p_scenario, RID p_environment);
	virtual RID instance_create();
	virtual void instance_set_base(RID p_instance, RID p_base);
	virtual void instance_set_scenario(RID p_instance, RID p_scenario);
	virtual void instance_set_layer_mask(RID p_instance, uint32_t p_mask);
	virtual void instance_set_transform(RID p_instance, const Transform &p_transform);
	virtual void instance_attach_object_instance_id(RID p_instance, uint64_t p_id);
	virtual void instance_set_blend_shape_weight(RID p_instance, int p_shape, float p_weight);
	virtual void instance_set_surface_material(RID p_instance, int p_surface, RID p_material);
	virtual void instance_set_visible(RID p_instance, bool p_visible);
	virtual void instance_set_use_lightmap(RID p_instance, RID p_lightmap_instance, RID p_lightmap, int p_lightmap_slice, const Rect2 &p_lightmap_uv_rect);
	virtual void instance_set_custom_aabb(RID p_instance, const AABB &p_aabb);
	virtual void instance_attach_skeleton(RID p_instance, RID p_skeleton);
	virtual void instance_set_exterior(RID p_instance, bool p_enabled);
	virtual void instance_set_extra_visibility_margin(RID p_instance, float p_margin);
	virtual Vector<ObjectID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario) const;
	virtual Vector<ObjectID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) const;
	virtual Vector<ObjectID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) const;
	virtual void instance_geometry_set_flag(RID p_instance, VS::InstanceFlags p_flag, bool p_enabled);
	virtual void instance_geometry_set_cast_shadows_setting(RID p_instance, VS::ShadowCastingSetting p_shadow_casting_setting);
	virtual void instance_geometry_set_material_override(RID p_instance, RID p_material);
	virtual void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin, float p_max_margin);
	virtual void instance_geometry_set_as_instance_lod(RID p_instance, RID p_other_instance);

	// What the viewport drawing asks of the 3D side. Nothing is kept yet, so no handle
	// is a camera or a scenario and there is nothing to render.
	virtual bool is_camera(RID p_camera) const { return camera_owner.owns(p_camera); }
	virtual bool is_scenario(RID p_scenario) const { return scenario_owner.owns(p_scenario); }
	virtual RID scenario_get_environment(RID p_scenario) const;
	virtual void render_camera(RID p_camera, RID p_scenario, Size2 p_viewport_size, RID p_shadow_atlas);
	virtual void render_camera(ARVRInterface *p_interface, int p_eye, RID p_camera, RID p_scenario, Size2 p_viewport_size, RID p_shadow_atlas);
	virtual void render_environment_only(RID p_scenario, RID p_shadow_atlas);

	// Frame steps: nothing is pending while no instances are kept.
	virtual void update_pending_instances() {}
	virtual void render_pending_probes() {}

	// True when the handle was one of this server's objects and is now freed.
	virtual bool free(RID p_rid);

	virtual ~VisualServerScene() {}
};

#endif // ZARVO_VISUAL_SERVER_SCENE_H
