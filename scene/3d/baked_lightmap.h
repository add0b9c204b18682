#ifndef ZARVO_BAKED_LIGHTMAP_H
#define ZARVO_BAKED_LIGHTMAP_H

// Baked lightmaps. BakedLightmapData holds the result of a bake: a lightmap capture on the
// visual server (with the settings it was given) and the list of visual instances that
// receive a lightmap. A BakedLightmap node marks the box a bake covers, keeps the bake's
// settings, makes the data's capture its visual base and hands every user its lightmap
// while the node is in the tree.

#include "core/image.h"
#include "core/resource.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/sky.h"
#include "scene/resources/texture.h"

class Light;

class BakedLightmapData : public Resource {
	ZARVO_CLASS(BakedLightmapData, Resource);

public:
	struct LightmapUser {
		NodePath path;
		Ref<Texture> single_lightmap;
		Ref<TextureLayered> layered_lightmap;
		int32_t lightmap_slice = -1;
		Rect2 lightmap_uv_rect;
		int32_t instance_index = -1;
	};

private:
	RID capture_rid;
	AABB bounds;
	float energy = 1.0f;
	bool interior = false;
	int32_t cell_subdiv = 1;
	Transform cell_space_transform;
	// The bytes last sent to the capture: a server that keeps none (the headless one)
	// must not turn a loaded bake into an empty octree when the resource is saved again.
	PoolByteArray octree;
	Vector<LightmapUser> users;

protected:
	static void register_methods();

public:
	void set_bounds(const AABB &p_bounds);
	AABB get_bounds() const { return bounds; }

	void set_cell_space_transform(const Transform &p_xform);
	Transform get_cell_space_transform() const { return cell_space_transform; }

	void set_cell_subdiv(int p_cell_subdiv);
	int get_cell_subdiv() const { return cell_subdiv; }

	void set_octree(const PoolByteArray &p_octree);
	PoolByteArray get_octree() const { return octree; }

	void set_energy(float p_energy);
	float get_energy() const { return energy; }

	void set_interior(bool p_interior);
	bool is_interior() const { return interior; }

	void add_user(const NodePath &p_path, const Ref<Resource> &p_lightmap, int p_lightmap_slice,
			const Rect2 &p_lightmap_uv_rect, int p_instance);
	int get_user_count() const { return users.size(); }
	NodePath get_user_path(int p_user) const;
	Ref<Resource> get_user_lightmap(int p_user) const;
	int get_user_lightmap_slice(int p_user) const;
	Rect2 get_user_lightmap_uv_rect(int p_user) const;
	int get_user_instance(int p_user) const;
	void clear_users();
	void clear_data();

	// The persisted form of the users, the stored property "user_data". Reading appends.
	void _set_user_data(const Array &p_data);
	Array _get_user_data() const;

	static void register_base_extension();
	String base_extension() const override { return "lmbake"; }
	RID get_rid() const override { return capture_rid; }

	BakedLightmapData();
	~BakedLightmapData() override;
};

class BakedLightmap : public VisualInstance {
	ZARVO_CLASS(BakedLightmap, VisualInstance);

public:
	enum BakeQuality : int32_t {
		BAKE_QUALITY_LOW,
		BAKE_QUALITY_MEDIUM,
		BAKE_QUALITY_HIGH,
		BAKE_QUALITY_ULTRA,
	};

	enum BakeError : int32_t {
		BAKE_ERROR_OK,
		BAKE_ERROR_NO_SAVE_PATH,
		BAKE_ERROR_NO_MESHES,
		BAKE_ERROR_CANT_CREATE_IMAGE,
		BAKE_ERROR_LIGHTMAP_SIZE,
		BAKE_ERROR_INVALID_MESH,
		BAKE_ERROR_USER_ABORTED,
		BAKE_ERROR_NO_LIGHTMAPPER,
	};

	enum EnvironmentMode : int32_t {
		ENVIRONMENT_MODE_DISABLED,
		ENVIRONMENT_MODE_SCENE,
		ENVIRONMENT_MODE_CUSTOM_SKY,
		ENVIRONMENT_MODE_CUSTOM_COLOR,
	};

	// One mesh to bake, in the node's local space.
	struct FoundMesh {
		Transform xform;
		NodePath node_path;
		int32_t subindex = -1;
		Ref<Mesh> mesh;
		int32_t lightmap_scale = 1;
		Vector<Ref<Material>> overrides;
		bool cast_shadows = true;
		bool generate_lightmap = true;
	};

	struct FoundLight {
		Transform xform;
		Light *light = nullptr;
	};

	typedef bool (*BakeStepFunc)(float p_progress, const String &p_description, void *p_userdata, bool p_refresh);

	struct BakeStepRecord {
		BakeStepFunc func = nullptr;
		void *userdata = nullptr;
		float from_percent = 0.0f;
		float to_percent = 0.0f;
	};

private:
	Vector3 extents = Vector3(10, 10, 10);
	float default_texels_per_unit = 16.0f;
	float bias = 0.005f;
	BakeQuality bake_quality = BAKE_QUALITY_MEDIUM;
	bool generate_atlas = true;
	int max_atlas_size = 4096;
	bool capture_enabled = true;
	int bounces = 3;
	bool use_denoiser = true;
	bool use_hdr = true;
	bool use_color = true;
	EnvironmentMode environment_mode = ENVIRONMENT_MODE_DISABLED;
	Ref<Sky> environment_custom_sky;
	Vector3 environment_custom_sky_rotation_degrees;
	Color environment_custom_color = Color(0.2f, 0.7f, 1.0f, 1.0f);
	float environment_custom_energy = 1.0f;
	Color environment_min_light = Color(0, 0, 0, 1);
	BakeQuality capture_quality = BAKE_QUALITY_MEDIUM;
	float capture_propagation = 1.0f;
	float capture_cell_size = 0.5f;
	String image_path;
	Ref<BakedLightmapData> light_data;

	// The visual instance a user names: its own node, or one bake mesh of a node that
	// carries several. Empty when there is none (a missing visual instance is reported).
	RID _user_instance(int p_user) const;
	void _assign_lightmaps();
	void _clear_lightmaps();
	void _find_meshes_and_lights(Node *p_at, const AABB &p_bounds, const Transform &p_inverse,
			Vector<FoundMesh> &r_meshes, Vector<FoundLight> &r_lights) const;

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

public:
	void set_extents(const Vector3 &p_extents) { extents = p_extents; }
	Vector3 get_extents() const { return extents; }

	void set_default_texels_per_unit(float p_texels);
	float get_default_texels_per_unit() const { return default_texels_per_unit; }

	void set_bias(float p_bias);
	float get_bias() const { return bias; }

	void set_bake_quality(BakeQuality p_quality) { bake_quality = p_quality; }
	BakeQuality get_bake_quality() const { return bake_quality; }

	void set_generate_atlas(bool p_enabled) { generate_atlas = p_enabled; }
	bool is_generate_atlas_enabled() const { return generate_atlas; }

	void set_max_atlas_size(int p_size);
	int get_max_atlas_size() const { return max_atlas_size; }

	void set_capture_enabled(bool p_enable);
	bool get_capture_enabled() const { return capture_enabled; }

	void set_bounces(int p_bounces);
	int get_bounces() const { return bounces; }

	void set_use_denoiser(bool p_enable) { use_denoiser = p_enable; }
	bool is_using_denoiser() const { return use_denoiser; }

	void set_use_hdr(bool p_enable) { use_hdr = p_enable; }
	bool is_using_hdr() const { return use_hdr; }

	void set_use_color(bool p_enable) { use_color = p_enable; }
	bool is_using_color() const { return use_color; }

	void set_environment_mode(EnvironmentMode p_mode);
	EnvironmentMode get_environment_mode() const { return environment_mode; }

	void set_environment_custom_sky(const Ref<Sky> &p_sky) { environment_custom_sky = p_sky; }
	Ref<Sky> get_environment_custom_sky() const { return environment_custom_sky; }

	void set_environment_custom_sky_rotation_degrees(const Vector3 &p_rotation) {
		environment_custom_sky_rotation_degrees = p_rotation;
	}
	Vector3 get_environment_custom_sky_rotation_degrees() const { return environment_custom_sky_rotation_degrees; }

	void set_environment_custom_color(const Color &p_color) { environment_custom_color = p_color; }
	Color get_environment_custom_color() const { return environment_custom_color; }

	void set_environment_custom_energy(float p_energy) { environment_custom_energy = p_energy; }
	float get_environment_custom_energy() const { return environment_custom_energy; }

	void set_environment_min_light(const Color &p_color) { environment_min_light = p_color; }
	Color get_environment_min_light() const { return environment_min_light; }

	void set_capture_quality(BakeQuality p_quality) { capture_quality = p_quality; }
	BakeQuality get_capture_quality() const { return capture_quality; }

	void set_capture_propagation(float p_propagation) { capture_propagation = p_propagation; }
	float get_capture_propagation() const { return capture_propagation; }

	void set_capture_cell_size(float p_size);
	float get_capture_cell_size() const { return capture_cell_size; }

	void set_image_path(const String &p_path) { image_path = p_path; }
	String get_image_path() const { return image_path; }

	void set_light_data(const Ref<BakedLightmapData> &p_data);
	Ref<BakedLightmapData> get_light_data() const { return light_data; }

	BakeError bake(Node *p_from_node = nullptr, const String &p_data_save_path = "");

	// Appends the meshes and lights under p_at that a bake of this node's box takes in.
	void find_meshes_and_lights(Node *p_at, Vector<FoundMesh> &r_meshes, Vector<FoundLight> &r_lights) const;
	// Finishes a baked lightmap image and writes it next to r_base_path, which gets the
	// image's extension appended. The path must lie in the project ("res://") or in the
	// user data folder ("user://"); anything else is refused with a report.
	Error save_lightmap_image(String &r_base_path, const Ref<Image> &p_image, bool p_srgb) const;
	static bool forward_bake_step(float p_completion, const String &p_text, const BakeStepRecord &p_record,
			bool p_refresh);

	AABB get_aabb() const override;
	PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	BakedLightmap();
	~BakedLightmap() override;
};

#endif // ZARVO_BAKED_LIGHTMAP_H
