#ifndef ZARVO_VISUAL_SERVER_SCENE_H
#define ZARVO_VISUAL_SERVER_SCENE_H

#include "core/intrusive_list.h"
#include "core/list.h"
#include "core/map.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/pool_arrays.h"
#include "core/math/bvh.h"
#include "core/math/octree.h"
#include "core/set.h"

#include <atomic>
#include <condition_variable>
#include "servers/visual/rasterizer.h"
#include "servers/visual_server.h"

class ARVRInterface;

// The 3D scene server: cameras, scenarios (3D worlds, each with its spatial index) and the
// instances placed in them, the pairing of geometry with lights, probes and captures, the
// deferred update of changed instances, and the box, ray and convex culls.
//
// Changes are not applied at once: an operation marks its instance and links it at the
// head of dirty_instances; update_dirty_instances drains the list from the head, so an
// instance queued while the pass runs is processed in that same pass.
class VisualServerScene {
public:
	struct Scenario;
	struct InstanceBaseData;

	struct Instance : public RasterizerScene::InstanceBase {
		// The part the renderer reads.
		VS::InstanceKind base_type = VS::INSTANCE_NONE;
		RID base;
		RID skeleton;
		RID material_override;
		Transform transform;
		// Beside the transform: a new transform marks the box and queues the instance, so
		// that one or two lines take the whole change.
		bool aabb_dirty = false;
		bool materials_dirty = false;
		IntrusiveList<Instance> dirty_link;
		int32_t draw_layer = 0;
		uint32_t layer_mask = 1;
		Vector<RID> materials;
		Vector<RID> light_instances;
		Vector<RID> reflection_probe_instances;
		Vector<RID> gi_probe_instances;
		Vector<float> blend_values;
		VS::ShadowCastingSetting cast_shadows = VS::SHADOW_CASTING_SETTING_ON;
		bool mirror = false;
		bool receive_shadows = true;
		// A hidden instance keeps its index element, inactive.
		bool visible = true;
		bool baked_light = false;
		bool redraw_if_visible = false;
		float sort_depth = 0;
		IntrusiveList<InstanceBase> dependency_link;
		Instance *lightmap_capture = nullptr;
		RID lightmap;
		Vector<Color> lightmap_capture_data;
		int32_t lightmap_slice = -1;
		Rect2 lightmap_uv_rect = Rect2(0, 0, 1, 1);

		// The scene server's part.
		RID self;
		uint32_t spatial_id = 0;
		Scenario *scenario = nullptr;
		IntrusiveList<Instance> scenario_link;
		AABB local_aabb;
		AABB world_aabb;
		AABB *custom_aabb = nullptr;
		float extra_visibility_margin = 0;
		// All 64 bits: a cull must never answer another object's id.
		ObjectID object_instance_id = 0;
		uint64_t last_render_pass = 0;
		uint64_t last_frame_pass = 0;
		uint64_t version = 1;
		InstanceBaseData *kind_data = nullptr;

		void base_removed() override;
		void base_changed(bool p_aabb, bool p_materials) override;

		Instance() :
				dirty_link(this), dependency_link(this), scenario_link(this) {}
		~Instance() override;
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

	struct Camera : public RID_Data {
		enum Projection : int32_t {
			PERSPECTIVE = 0,
			ORTHOGONAL = 1,
			FRUSTUM = 2,
		};
		Projection projection = PERSPECTIVE;
		float fov = 70.0f;
		float znear = 0.05f;
		float zfar = 100.0f;
		float size = 1.0f;
		Vector2 offset;
		uint32_t visible_layers = 0xFFFFFFFF;
		bool vertical_aspect = false;
		RID environment;
		Transform transform;
	};

	struct Scenario : public RID_Data {
		VS::ScenarioDebugMode debug_mode = VS::SCENARIO_DEBUG_DISABLED;
		RID self;
		SpatialPartitioningScene *spatial_index = nullptr;
		List<Instance *> directional_lights;
		RID environment;
		RID fallback_environment;
		RID probe_shadow_atlas;
		RID reflection_atlas;
		IntrusiveList<Instance>::List instances;

		~Scenario() override;
	};

	// The per-kind record of an instance, deleted through this base.
	struct InstanceBaseData {
		virtual ~InstanceBaseData() {}
	};

	// What a light, probe or capture keeps for each paired geometry: the element of the
	// geometry's own list that points back, so an unpair needs no search.
	struct PairEntry {
		List<Instance *>::Element *geometry_link = nullptr;
		Instance *geometry = nullptr;
	};

	struct InstanceGeometryData : public InstanceBaseData {
		List<Instance *> paired_lights;
		bool lights_dirty = false;
		bool can_cast_shadows = true;
		bool material_animated = true;
		List<Instance *> paired_reflection_probes;
		bool reflection_probes_dirty = true;
		List<Instance *> paired_gi_probes;
		bool gi_probes_dirty = true;
		List<Instance *> paired_lightmap_captures;
	};

	struct InstanceLightData : public InstanceBaseData {
		RID light_instance;
		uint64_t last_version = 0;
		List<Instance *>::Element *directional_entry = nullptr;
		bool shadow_dirty = true;
		List<PairEntry> paired_geometries;
		void *baked_light_probe = nullptr;
	};

	struct InstanceReflectionProbeData : public InstanceBaseData {
		Instance *owner = nullptr;
		List<PairEntry> paired_geometries;
		RID probe_instance;
		bool reflection_dirty = true;
		IntrusiveList<InstanceReflectionProbeData> render_link;
		int32_t render_step = -1;

		InstanceReflectionProbeData() :
				render_link(this) {}
	};

	// A GI probe: its pairing, and the working state of its dynamic lighting, rebuilt from
	// the probe's voxel octree by the set-up and relit on the bake thread.
	struct InstanceGIProbeData : public InstanceBaseData {
		enum Stage : int32_t {
			STAGE_CHECK = 0,
			STAGE_LIGHTING = 1,
			STAGE_UPLOADING = 2,
		};
		// Light of one cell in fixed point, 1024 = 1.0. Integers make removing a light
		// undo its addition exactly; 32 bits so that strong lights adding up never wrap.
		struct LocalData {
			uint16_t pos[3] = { 0, 0, 0 };
			uint32_t energy[3] = { 0, 0, 0 };
		};
		// A light as a bake applied it, in cell space.
		struct LightSnapshot {
			int32_t type = 0;
			Transform transform;
			Color color;
			float energy = 0;
			float radius = 0;
			float attenuation = 0;
			float spot_angle = 0;
			float spot_attenuation = 0;
			bool visible = false;

			// Exact: a NaN always differs.
			bool operator==(const LightSnapshot &p_other) const;
			bool operator!=(const LightSnapshot &p_other) const { return !(*this == p_other); }
		};
		Instance *owner = nullptr;
		List<PairEntry> paired_geometries;
		Set<Instance *> paired_lights;
		Map<RID, LightSnapshot> baked_lights;
		Map<RID, LightSnapshot> current_lights;
		PoolIntArray cell_data;
		Vector<LocalData> cell_light;
		Vector<Vector<uint32_t>> level_cells;
		RID probe_instance;
		RID light_texture;
		bool enabled = false;
		int32_t dynamic_range = 1;
		int32_t compression = 0;
		Vector<PoolByteArray> mipmaps;
		Stage stage = STAGE_CHECK;
		float propagation = 0;
		int32_t grid_size[3] = { 0, 0, 0 };
		Transform light_to_cell;
		bool invalid = true;
		uint32_t base_version = 0;
		IntrusiveList<InstanceGIProbeData> update_link;

		InstanceGIProbeData() :
				update_link(this) {}
	};

	struct InstanceLightmapCaptureData : public InstanceBaseData {
		List<PairEntry> paired_geometries;
		Set<Instance *> users;
	};

	static VisualServerScene *get_singleton() { return singleton; }

	// The index's pair callbacks: the context is the server.
	static void *pair_instances(void *p_self, uint32_t, Instance *p_a, int, uint32_t, Instance *p_b, int);
	static void unpair_instances(void *p_self, uint32_t, Instance *p_a, int, uint32_t, Instance *p_b, int, void *p_data);

	void queue_instance_update(Instance *p_instance, bool p_aabb, bool p_materials);
	void update_dirty_instances();

	// Limits of one view: instances found by a cull, omni and spot lights (directional
	// ones counted in) and reflection probes handed to the renderer.
	enum {
		MAX_INSTANCE_CULL = 65536,
		MAX_LIGHTS_CULLED = 4096,
		MAX_REFLECTION_PROBES_CULLED = 4096,
	};

protected:
	static VisualServerScene *singleton;

	uint64_t render_pass = 1;
	bool use_bvh = true;
	IntrusiveList<Instance>::List dirty_instances;
	IntrusiveList<InstanceReflectionProbeData>::List probe_render_queue;
	IntrusiveList<InstanceGIProbeData>::List gi_probe_update_queue;

	// The cull buffers of the view being drawn: overwritten by every view, read by the
	// renderer's draw of that view.
	Instance **camera_cull_results = nullptr;
	int camera_cull_count = 0;
	Instance **shadow_cull_results = nullptr;
	Instance **visible_lights = nullptr;
	int visible_light_count = 0;
	RID *light_instance_list = nullptr;
	int directional_light_count = 0;
	RID *probe_instance_list = nullptr;
	int probe_instance_count = 0;

	void _prepare_scene(const Transform &p_cam_transform, const CameraMatrix &p_cam_projection, bool p_cam_orthogonal,
			uint32_t p_visible_layers, RID p_scenario, RID p_shadow_atlas, RID p_reflection_probe);
	// True when an animated-material caster took part, so the shadow is redrawn next view.
	bool _light_instance_update_shadow(Instance *p_instance, const Transform &p_cam_transform,
			const CameraMatrix &p_cam_projection, bool p_cam_orthogonal, RID p_shadow_atlas, Scenario *p_scenario);
	int _cull_shadow_casters(Scenario *p_scenario, const Vector<Plane> &p_planes, const Plane &p_near, bool *r_animated);
	void _render_view(const Transform &p_transform, const CameraMatrix &p_projection, int p_eye, bool p_orthogonal,
			RID p_environment, RID p_shadow_atlas, Scenario *p_scenario, RID p_reflection_probe, int p_pass);
	// One step of a reflection probe's update: true when it is done or cannot go on.
	bool _render_reflection_probe_step(Instance *p_instance, int p_step);

	// The probe-bake thread: one post per queued probe, one more to stop it.
	Thread bake_thread;
	// Set by the destructor while the bake thread may be reading it between two probes.
	std::atomic<bool> bake_exit{ false };
	Semaphore bake_semaphore;
	Mutex bake_mutex;
	// Signalled under bake_mutex each time a bake hands a probe back.
	std::condition_variable_any bake_done;
	List<Instance *> bake_queue;

	static void _bake_loop(void *p_self);
	void _bake_probe(Instance *p_instance);
	void _bake_probe_cells(InstanceGIProbeData *p_probe);
	// Blocks until the bake thread holds the probe neither queued nor baking.
	void _wait_for_bake(InstanceGIProbeData *p_probe);
	// Rebuilds a probe's working state from its octree; a malformed octree is reported and
	// leaves the probe invalid.
	void _setup_gi_probe(Instance *p_instance);
	// The per-frame pass over the GI probes: set-up, light check, bake queueing, upload.
	void _update_gi_probes();

	// The twelve light samples of a geometry instance from the captures it lies in.
	void _update_lightmap_capture_samples(Instance *p_instance);

	void _update_instance(Instance *p_instance);
	void _update_instance_aabb(Instance *p_instance);
	void _update_instance_materials(Instance *p_instance);
	bool _free_instance(RID p_rid);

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
	virtual Vector<ObjectID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario);
	virtual Vector<ObjectID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario);
	virtual Vector<ObjectID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario);
	virtual void instance_geometry_set_flag(RID p_instance, VS::InstanceFlags p_flag, bool p_enabled);
	virtual void instance_geometry_set_cast_shadows_setting(RID p_instance, VS::ShadowCastingSetting p_shadow_casting_setting);
	virtual void instance_geometry_set_material_override(RID p_instance, RID p_material);
	virtual void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin, float p_max_margin);
	virtual void instance_geometry_set_as_instance_lod(RID p_instance, RID p_other_instance);

	// What the viewport drawing asks of the 3D side. Drawing is the render path's, which the
	// headless build never runs.
	virtual bool is_camera(RID p_camera) const { return camera_owner.owns(p_camera); }
	virtual bool is_scenario(RID p_scenario) const { return scenario_owner.owns(p_scenario); }
	virtual RID scenario_get_environment(RID p_scenario) const;
	virtual void render_camera(RID p_camera, RID p_scenario, Size2 p_viewport_size, RID p_shadow_atlas);
	virtual void render_camera(ARVRInterface *p_interface, int p_eye, RID p_camera, RID p_scenario, Size2 p_viewport_size, RID p_shadow_atlas);
	virtual void render_environment_only(RID p_scenario, RID p_shadow_atlas) { render_empty_scenario(p_scenario, p_shadow_atlas); }
	// The scenario's environment alone, without a cull.
	void render_empty_scenario(RID p_scenario, RID p_shadow_atlas);

	// Frame steps: the dirty pass, then, after the viewports, the queued reflection probes.
	virtual void update_pending_instances() { update_dirty_instances(); }
	virtual void render_pending_probes();

	// True when the handle was one of this server's objects and is now freed.
	virtual bool free(RID p_rid);

	VisualServerScene();
	virtual ~VisualServerScene();
};

#endif // ZARVO_VISUAL_SERVER_SCENE_H
