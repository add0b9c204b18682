#ifndef ZARVO_VISUAL_SERVER_SCENE_H
#define ZARVO_VISUAL_SERVER_SCENE_H

#include "core/math/bvh.h"
#include "core/math/octree.h"
#include "servers/visual_server.h"

// The 3D scene server: cameras, scenarios and their instances, and the culling queries.
// Its records are not kept yet: every handle names nothing, so creations answer the empty
// handle and every other operation reports the handle as it reports an unknown one.
class VisualServerScene {
public:
	struct Camera : public RID_Data {};
	struct Scenario : public RID_Data {};
	struct Instance : public RID_Data {
		// A hidden instance keeps its index element, inactive.
		bool visible = true;
	};

	// The spatial index of one scenario: one element per instance with a base, the pairs
	// of overlapping elements that may meet (lights, probes and captures learn the geometry
	// they touch through them), and the box, segment and convex queries of culling.
	// Handles start at 1, 0 naming no element. The callbacks run inside the changing call
	// and must not call back into the index.
	class SpatialPartitioningScene {
	public:
		typedef uint32_t SpatialPartitionID;
		typedef void *(*PairCallback)(void *, uint32_t, Instance *, int, uint32_t, Instance *, int);
		typedef void (*UnpairCallback)(void *, uint32_t, Instance *, int, uint32_t, Instance *, int, void *);

		virtual SpatialPartitionID create(Instance *p_userdata, const AABB &p_aabb = AABB(), int p_subindex = 0,
				bool p_pairable = false, uint32_t p_pairable_type = 0, uint32_t p_pairable_mask = 1) = 0;
		virtual void erase(SpatialPartitionID p_handle) = 0;
		virtual void move(SpatialPartitionID p_handle, const AABB &p_aabb) = 0;
		virtual void activate(SpatialPartitionID p_handle, const AABB &p_aabb) {
			(void)p_handle;
			(void)p_aabb;
		}
		virtual void deactivate(SpatialPartitionID p_handle) { (void)p_handle; }
		virtual void recheck_pairs(SpatialPartitionID p_handle) { (void)p_handle; }
		virtual void update() {}
		virtual void update_pairs() {}
		virtual void set_pairable(SpatialPartitionID p_handle, bool p_pairable, uint32_t p_pairable_type,
				uint32_t p_pairable_mask) = 0;
		virtual int cull_convex(const Vector<Plane> &p_convex, Instance **p_result_array, int p_result_max,
				uint32_t p_mask = 0xFFFFFFFF) = 0;
		virtual int cull_aabb(const AABB &p_aabb, Instance **p_result_array, int p_result_max,
				int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF) = 0;
		virtual int cull_segment(const Vector3 &p_from, const Vector3 &p_to, Instance **p_result_array, int p_result_max,
				int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF) = 0;
		virtual void set_pair_callback(PairCallback p_callback, void *p_userdata) = 0;
		virtual void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) = 0;
		virtual void set_node_margin(real_t p_margin) { (void)p_margin; }
		virtual void set_pairing_margin(real_t p_margin) { (void)p_margin; }
		virtual void set_balance(float p_balance) { (void)p_balance; }

		virtual ~SpatialPartitioningScene() {}
	};

	// The pairing octree; the operations it has no use for do nothing.
	class SpatialPartitioningScene_Octree : public SpatialPartitioningScene {
		friend struct SpatialIndexInspector;
		Octree<Instance, true> octree;

	public:
		SpatialPartitionID create(Instance *p_userdata, const AABB &p_aabb = AABB(), int p_subindex = 0,
				bool p_pairable = false, uint32_t p_pairable_type = 0, uint32_t p_pairable_mask = 1) override;
		void erase(SpatialPartitionID p_handle) override;
		void move(SpatialPartitionID p_handle, const AABB &p_aabb) override;
		void set_pairable(SpatialPartitionID p_handle, bool p_pairable, uint32_t p_pairable_type,
				uint32_t p_pairable_mask) override;
		int cull_convex(const Vector<Plane> &p_convex, Instance **p_result_array, int p_result_max,
				uint32_t p_mask = 0xFFFFFFFF) override;
		int cull_aabb(const AABB &p_aabb, Instance **p_result_array, int p_result_max, int *p_subindex_array = nullptr,
				uint32_t p_mask = 0xFFFFFFFF) override;
		int cull_segment(const Vector3 &p_from, const Vector3 &p_to, Instance **p_result_array, int p_result_max,
				int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF) override;
		void set_pair_callback(PairCallback p_callback, void *p_userdata) override;
		void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) override;
		void set_balance(float p_balance) override;
	};

	// The bounding-volume tree over boxes. A hidden instance's element is inactive: kept,
	// but out of the trees, so it neither pairs nor is found.
	class SpatialPartitioningScene_BVH : public SpatialPartitioningScene {
		friend struct SpatialIndexInspector;
		PairedBVH<Instance, BVHBoxConfig> bvh;

	public:
		SpatialPartitionID create(Instance *p_userdata, const AABB &p_aabb = AABB(), int p_subindex = 0,
				bool p_pairable = false, uint32_t p_pairable_type = 0, uint32_t p_pairable_mask = 1) override;
		void erase(SpatialPartitionID p_handle) override;
		void move(SpatialPartitionID p_handle, const AABB &p_aabb) override;
		void activate(SpatialPartitionID p_handle, const AABB &p_aabb) override;
		void deactivate(SpatialPartitionID p_handle) override;
		void recheck_pairs(SpatialPartitionID p_handle) override;
		void update() override;
		void update_pairs() override;
		void set_pairable(SpatialPartitionID p_handle, bool p_pairable, uint32_t p_pairable_type,
				uint32_t p_pairable_mask) override;
		int cull_convex(const Vector<Plane> &p_convex, Instance **p_result_array, int p_result_max,
				uint32_t p_mask = 0xFFFFFFFF) override;
		int cull_aabb(const AABB &p_aabb, Instance **p_result_array, int p_result_max, int *p_subindex_array = nullptr,
				uint32_t p_mask = 0xFFFFFFFF) override;
		int cull_segment(const Vector3 &p_from, const Vector3 &p_to, Instance **p_result_array, int p_result_max,
				int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF) override;
		void set_pair_callback(PairCallback p_callback, void *p_userdata) override;
		void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) override;
		void set_node_margin(real_t p_margin) override;
		void set_pairing_margin(real_t p_margin) override;
		// The tree balances itself: the octree's balance setting has no meaning here.
		void set_balance(float p_balance) override { (void)p_balance; }
	};

protected:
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

	// Frame steps: nothing is pending while no instances are kept.
	virtual void update_pending_instances() {}
	virtual void render_pending_probes() {}

	// True when the handle was one of this server's objects and is now freed.
	virtual bool free(RID p_rid);

	virtual ~VisualServerScene() {}
};

#endif // ZARVO_VISUAL_SERVER_SCENE_H
