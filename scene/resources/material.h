#ifndef ZARVO_MATERIAL_H
#define ZARVO_MATERIAL_H

// Materials as meshes and nodes see them: a server material, the material drawn after
// it (the next pass) and a render priority. Subclasses decide the shader and its
// parameters; everybody else only hands get_rid to the visual server.

#include <atomic>
#include <cstdint>

#include "core/intrusive_list.h"
#include "core/map.h"
#include "core/math/vector3.h"
#include "core/resource.h"
#include "scene/resources/shader.h"

class Texture;

class Material : public Resource {
	ZARVO_CLASS(Material, Resource);

	RID material_rid;
	Ref<Material> next_pass;
	int render_priority = 0;

protected:
	static void register_methods();

public:
	enum {
		RENDER_PRIORITY_MAX = 127,
		RENDER_PRIORITY_MIN = -128,
	};

	static void register_base_extension();
	String base_extension() const override { return "material"; }
	// Every material is referred to as a Material in the files that use it.
	String get_saved_class() const override { return "Material"; }
	RID get_rid() const override { return material_rid; }

	// Refuses a pass whose chain leads back to this material.
	void set_next_pass(const Ref<Material> &p_pass);
	Ref<Material> get_next_pass() const { return next_pass; }

	void set_render_priority(int p_priority);
	int get_render_priority() const { return render_priority; }

	virtual bool can_do_next_pass() const { return false; }
	virtual Shader::Mode get_shader_mode() const = 0;

	// Hides "next_pass" (usage 0) from materials that cannot be followed by one.
	void validate_property(PropertyInfo &p_property) const override;

	Material();
	~Material() override;
};

// A material drawn by a user's Shader, whose parameters appear as "shader_param/"
// properties.
//
// The headless server keeps no parameter values, so the material also keeps every value
// written to it: a value reads back, and is stored with the material, even when the
// server knows nothing of the parameter.
class ShaderMaterial : public Material {
	ZARVO_CLASS(ShaderMaterial, Material);

	Ref<Shader> shader;
	// Parameter name to the value last written, in the order names are compared by
	// identity; the property list sorts the names it adds.
	Map<StringName, Variant> param_values;

	// The shader parameter a property names, or the empty name when it names none.
	StringName _map_property(const StringName &p_name) const;
	void _keep_param(const StringName &p_param, const Variant &p_value);
	Variant _read_param(const StringName &p_param) const;

protected:
	static void register_methods();

	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	void _shader_changed() {}

public:
	void set_shader(const Ref<Shader> &p_shader);
	Ref<Shader> get_shader() const { return shader; }

	void set_shader_param(const StringName &p_param, const Variant &p_value);
	Variant get_shader_param(const StringName &p_param) const;

	bool property_can_revert(const String &p_name);
	Variant property_get_revert(const String &p_name);

	void list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	bool can_do_next_pass() const override;
	Shader::Mode get_shader_mode() const override;

	ShaderMaterial() = default;
	~ShaderMaterial() override;
};

// The ready-made 3D material. It holds parameters, sixteen texture slots, twelve feature
// switches, nineteen flags and a few modes, never shader text of its own: the switches
// and modes select one generated spatial shader, which every material with the same
// selection shares through a reference-counted cache. Values go to the server material
// at once as shader parameters; structural changes queue the material, and the queue is
// flushed (one regeneration per material) by a scene-tree idle callback.
class SpatialMaterial : public Material {
	ZARVO_CLASS(SpatialMaterial, Material);

public:
	enum TextureParam : int32_t {
		TEXTURE_ALBEDO,
		TEXTURE_METALLIC,
		TEXTURE_ROUGHNESS,
		TEXTURE_EMISSION,
		TEXTURE_NORMAL,
		TEXTURE_RIM,
		TEXTURE_CLEARCOAT,
		TEXTURE_FLOWMAP,
		TEXTURE_AMBIENT_OCCLUSION,
		TEXTURE_DEPTH,
		TEXTURE_SUBSURFACE_SCATTERING,
		TEXTURE_TRANSMISSION,
		TEXTURE_REFRACTION,
		TEXTURE_DETAIL_MASK,
		TEXTURE_DETAIL_ALBEDO,
		TEXTURE_DETAIL_NORMAL,
		TEXTURE_MAX
	};

	enum DetailUV : int32_t {
		DETAIL_UV_1,
		DETAIL_UV_2
	};

	enum Feature : int32_t {
		FEATURE_TRANSPARENT,
		FEATURE_EMISSION,
		FEATURE_NORMAL_MAPPING,
		FEATURE_RIM,
		FEATURE_CLEARCOAT,
		FEATURE_ANISOTROPY,
		FEATURE_AMBIENT_OCCLUSION,
		FEATURE_DEPTH_MAPPING,
		FEATURE_SUBSURACE_SCATTERING,
		FEATURE_TRANSMISSION,
		FEATURE_REFRACTION,
		FEATURE_DETAIL,
		FEATURE_MAX
	};

	enum BlendMode : int32_t {
		BLEND_MODE_MIX,
		BLEND_MODE_ADD,
		BLEND_MODE_SUB,
		BLEND_MODE_MUL,
	};

	enum DepthDrawMode : int32_t {
		DEPTH_DRAW_OPAQUE_ONLY,
		DEPTH_DRAW_ALWAYS,
		DEPTH_DRAW_DISABLED,
		DEPTH_DRAW_ALPHA_OPAQUE_PREPASS
	};

	enum CullMode : int32_t {
		CULL_BACK,
		CULL_FRONT,
		CULL_DISABLED
	};

	enum Flags : int32_t {
		FLAG_UNSHADED,
		FLAG_USE_VERTEX_LIGHTING,
		FLAG_DISABLE_DEPTH_TEST,
		FLAG_ALBEDO_FROM_VERTEX_COLOR,
		FLAG_SRGB_VERTEX_COLOR,
		FLAG_USE_POINT_SIZE,
		FLAG_FIXED_SIZE,
		FLAG_BILLBOARD_KEEP_SCALE,
		FLAG_UV1_USE_TRIPLANAR,
		FLAG_UV2_USE_TRIPLANAR,
		FLAG_TRIPLANAR_USE_WORLD,
		FLAG_AO_ON_UV2,
		FLAG_EMISSION_ON_UV2,
		FLAG_USE_ALPHA_SCISSOR,
		FLAG_ALBEDO_TEXTURE_FORCE_SRGB,
		FLAG_DONT_RECEIVE_SHADOWS,
		FLAG_ENSURE_CORRECT_NORMALS,
		FLAG_DISABLE_AMBIENT_LIGHT,
		FLAG_USE_SHADOW_TO_OPACITY,
		FLAG_MAX
	};

	enum DiffuseMode : int32_t {
		DIFFUSE_BURLEY,
		DIFFUSE_LAMBERT,
		DIFFUSE_LAMBERT_WRAP,
		DIFFUSE_OREN_NAYAR,
		DIFFUSE_TOON,
	};

	enum SpecularMode : int32_t {
		SPECULAR_SCHLICK_GGX,
		SPECULAR_BLINN,
		SPECULAR_PHONG,
		SPECULAR_TOON,
		SPECULAR_DISABLED,
	};

	enum BillboardMode : int32_t {
		BILLBOARD_DISABLED,
		BILLBOARD_ENABLED,
		BILLBOARD_FIXED_Y,
		BILLBOARD_PARTICLES,
	};

	enum TextureChannel : int32_t {
		TEXTURE_CHANNEL_RED,
		TEXTURE_CHANNEL_GREEN,
		TEXTURE_CHANNEL_BLUE,
		TEXTURE_CHANNEL_ALPHA,
		TEXTURE_CHANNEL_GRAYSCALE
	};

	enum EmissionOperator : int32_t {
		EMISSION_OP_ADD,
		EMISSION_OP_MULTIPLY
	};

	enum DistanceFadeMode : int32_t {
		DISTANCE_FADE_DISABLED,
		DISTANCE_FADE_PIXEL_ALPHA,
		DISTANCE_FADE_PIXEL_DITHER,
		DISTANCE_FADE_OBJECT_DITHER,
	};

	// The packed structural settings that select a shader. Bit layout, from bit 0: the
	// twelve features; detail UV (12); blend (13-14), depth draw (15-16) and cull (17-18)
	// modes; the nineteen flags (19-37); detail blend (38-39), diffuse (40-42) and
	// specular (43-45) modes; the invalid mark (46); deep parallax (47); billboard mode
	// (48-49); grow (50); proximity fade (51); distance fade (52-53); emission operator
	// (54); a metallic (55) and a roughness (56) texture set; vertex shading forced by
	// the project (57); and a reduced back end (58). The last two change the text, so
	// materials that differ in them must not share a shader.
	typedef uint64_t ShaderKey;
	static constexpr ShaderKey INVALID_KEY = ShaderKey(1) << 46;

	// The shader-parameter names, one table for the class.
	struct ShaderParamNames {
		StringName albedo;
		StringName specular;
		StringName metallic;
		StringName roughness;
		StringName emission;
		StringName emission_energy;
		StringName normal_scale;
		StringName rim;
		StringName rim_tint;
		StringName clearcoat;
		StringName clearcoat_gloss;
		StringName anisotropy;
		StringName depth_scale;
		StringName subsurface_scattering_strength;
		StringName transmission;
		StringName refraction;
		StringName point_size;
		StringName uv1_scale;
		StringName uv1_offset;
		StringName uv2_scale;
		StringName uv2_offset;
		StringName particles_anim_h_frames;
		StringName particles_anim_v_frames;
		StringName particles_anim_loop;
		StringName depth_min_layers;
		StringName depth_max_layers;
		StringName depth_flip;
		StringName uv1_blend_sharpness;
		StringName uv2_blend_sharpness;
		StringName grow;
		StringName proximity_fade_distance;
		StringName distance_fade_min;
		StringName distance_fade_max;
		StringName ao_light_affect;
		StringName metallic_texture_channel;
		StringName roughness_texture_channel;
		StringName ao_texture_channel;
		StringName refraction_texture_channel;
		StringName alpha_scissor_threshold;
		StringName texture_names[TEXTURE_MAX];
	};

private:
	ShaderKey applied_key = INVALID_KEY;
	// The key fields of the switches, modes and textures, kept up to date by their
	// setters, so a flush reads one word instead of the whole material.
	ShaderKey settings_key = 0;
	IntrusiveList<SpatialMaterial> dirty_link;
	// The server material, beside what a flush reads: a flush over many materials then
	// touches one cache line of each.
	RID flush_rid;

	Color albedo;
	float specular = 0.0f;
	float metallic = 0.0f;
	float roughness = 0.0f;
	Color emission;
	float emission_energy = 0.0f;
	float normal_scale = 0.0f;
	float rim = 0.0f;
	float rim_tint = 0.0f;
	float clearcoat = 0.0f;
	float clearcoat_gloss = 0.0f;
	float anisotropy = 0.0f;
	float depth_scale = 0.0f;
	float subsurface_scattering_strength = 0.0f;
	Color transmission;
	float refraction = 0.0f;
	float line_width = 0.0f;
	float point_size = 0.0f;
	float alpha_scissor_threshold = 0.0f;
	bool grow_enabled = false;
	float ao_light_affect = 0.0f;
	float grow = 0.0f;
	int particles_anim_h_frames = 0;
	int particles_anim_v_frames = 0;
	bool particles_anim_loop = false;

	Vector3 uv1_scale;
	Vector3 uv1_offset;
	float uv1_triplanar_sharpness = 0.0f;
	Vector3 uv2_scale;
	Vector3 uv2_offset;
	float uv2_triplanar_sharpness = 0.0f;

	DetailUV detail_uv = DETAIL_UV_1;

	bool deep_parallax = false;
	int deep_parallax_min_layers = 0;
	int deep_parallax_max_layers = 0;
	bool depth_parallax_flip_tangent = false;
	bool depth_parallax_flip_binormal = false;

	bool proximity_fade_enabled = false;
	float proximity_fade_distance = 0.0f;

	DistanceFadeMode distance_fade = DISTANCE_FADE_DISABLED;
	float distance_fade_max_distance = 0.0f;
	float distance_fade_min_distance = 0.0f;

	BlendMode blend_mode = BLEND_MODE_MIX;
	BlendMode detail_blend_mode = BLEND_MODE_MIX;
	DepthDrawMode depth_draw_mode = DEPTH_DRAW_OPAQUE_ONLY;
	CullMode cull_mode = CULL_BACK;
	bool flags[FLAG_MAX] = {};
	SpecularMode specular_mode = SPECULAR_SCHLICK_GGX;
	DiffuseMode diffuse_mode = DIFFUSE_BURLEY;
	BillboardMode billboard_mode = BILLBOARD_DISABLED;
	EmissionOperator emission_op = EMISSION_OP_ADD;

	TextureChannel metallic_texture_channel = TEXTURE_CHANNEL_RED;
	TextureChannel roughness_texture_channel = TEXTURE_CHANNEL_RED;
	TextureChannel ao_texture_channel = TEXTURE_CHANNEL_RED;
	TextureChannel refraction_texture_channel = TEXTURE_CHANNEL_RED;

	bool features[FEATURE_MAX] = {};

	Ref<Texture> textures[TEXTURE_MAX];

	bool force_vertex_shading = false;

	// p_reduced: the back end's answer, asked once per flush.
	ShaderKey _compute_key(bool p_reduced) const;
	void _set_key_field(int p_shift, int p_width, uint64_t p_value);
	void _send_depth_flip();
	void _send_channel(const StringName &p_param, TextureChannel p_channel);

	static ShaderParamNames *shader_names;
	static IntrusiveList<SpatialMaterial>::List *dirty_materials;
	// Set (under the lock) when a material joins the list; the flush of a frame that finds it
	// clear takes no lock. Cleared by the flush that empties the list.
	static std::atomic<bool> materials_dirty;

protected:
	static void register_methods();

public:
	// The class-wide state: the parameter-name table and the dirty list, made when the
	// scene classes are registered, before any material exists, and released at shutdown.
	static void init_shader_names();
	static void finish_shader_names();
	static const ShaderParamNames *shader_param_names() { return shader_names; }

	// Regenerates (or takes from the cache) the shader of every queued material, the
	// most recently queued first. Runs as a scene-tree idle callback.
	static void flush_dirty_materials();
	// Links the material on the dirty list unless it is already there.
	void queue_shader_update();
	// The shader text the current settings select on a back end that is or is not
	// reduced; the text refresh_shader hands to a new server shader.
	String generate_shader_code(bool p_reduced) const;

	// For tests and tools: the key the material's shader sits under (INVALID_KEY before
	// its first flush), whether it is queued, and the users of a cached key (0 when the
	// cache does not hold it).
	ShaderKey get_applied_key() const;
	bool is_queued() const;
	static int get_cached_users(ShaderKey p_key);
	static int get_cache_size();

	// One shared material per combination of the sprite switches, made on first use with
	// its shader already generated; the sprites copy its shader into their own material.
	static RID get_shared_sprite_material(bool p_shaded, bool p_transparent, bool p_double_sided, bool p_cut_alpha,
			bool p_opaque_prepass, bool p_billboard = false, bool p_billboard_y = false);
	// Drops the shared sprite materials; runs at shutdown, before the server goes.
	static void finish_shared_sprite_materials();

	void set_albedo(const Color &p_albedo);
	Color get_albedo() const { return albedo; }
	void set_specular(float p_specular);
	float get_specular() const { return specular; }
	void set_metallic(float p_metallic);
	float get_metallic() const { return metallic; }
	void set_roughness(float p_roughness);
	float get_roughness() const { return roughness; }
	void set_emission(const Color &p_emission);
	Color get_emission() const { return emission; }
	void set_emission_energy(float p_emission_energy);
	float get_emission_energy() const { return emission_energy; }
	void set_normal_scale(float p_normal_scale);
	float get_normal_scale() const { return normal_scale; }
	void set_rim(float p_rim);
	float get_rim() const { return rim; }
	void set_rim_tint(float p_rim_tint);
	float get_rim_tint() const { return rim_tint; }
	void set_clearcoat(float p_clearcoat);
	float get_clearcoat() const { return clearcoat; }
	void set_clearcoat_gloss(float p_clearcoat_gloss);
	float get_clearcoat_gloss() const { return clearcoat_gloss; }
	void set_anisotropy(float p_anisotropy);
	float get_anisotropy() const { return anisotropy; }
	void set_depth_scale(float p_depth_scale);
	float get_depth_scale() const { return depth_scale; }
	void set_subsurface_scattering_strength(float p_subsurface_scattering_strength);
	float get_subsurface_scattering_strength() const { return subsurface_scattering_strength; }
	void set_transmission(const Color &p_transmission);
	Color get_transmission() const { return transmission; }
	void set_refraction(float p_refraction);
	float get_refraction() const { return refraction; }
	void set_line_width(float p_line_width);
	float get_line_width() const { return line_width; }
	void set_point_size(float p_point_size);
	float get_point_size() const { return point_size; }

	void set_detail_uv(DetailUV p_detail_uv);
	DetailUV get_detail_uv() const { return detail_uv; }
	void set_blend_mode(BlendMode p_mode);
	BlendMode get_blend_mode() const { return blend_mode; }
	void set_detail_blend_mode(BlendMode p_mode);
	BlendMode get_detail_blend_mode() const { return detail_blend_mode; }
	void set_depth_draw_mode(DepthDrawMode p_mode);
	DepthDrawMode get_depth_draw_mode() const { return depth_draw_mode; }
	void set_cull_mode(CullMode p_mode);
	CullMode get_cull_mode() const { return cull_mode; }
	void set_diffuse_mode(DiffuseMode p_mode);
	DiffuseMode get_diffuse_mode() const { return diffuse_mode; }
	void set_specular_mode(SpecularMode p_mode);
	SpecularMode get_specular_mode() const { return specular_mode; }

	void set_flag(Flags p_flag, bool p_enabled);
	bool get_flag(Flags p_flag) const;
	void set_feature(Feature p_feature, bool p_enabled);
	bool get_feature(Feature p_feature) const;
	void set_texture(TextureParam p_param, const Ref<Texture> &p_texture);
	Ref<Texture> get_texture(TextureParam p_param) const;

	void set_uv1_scale(const Vector3 &p_scale);
	Vector3 get_uv1_scale() const { return uv1_scale; }
	void set_uv1_offset(const Vector3 &p_offset);
	Vector3 get_uv1_offset() const { return uv1_offset; }
	void set_uv1_triplanar_blend_sharpness(float p_sharpness);
	float get_uv1_triplanar_blend_sharpness() const { return uv1_triplanar_sharpness; }
	void set_uv2_scale(const Vector3 &p_scale);
	Vector3 get_uv2_scale() const { return uv2_scale; }
	void set_uv2_offset(const Vector3 &p_offset);
	Vector3 get_uv2_offset() const { return uv2_offset; }
	void set_uv2_triplanar_blend_sharpness(float p_sharpness);
	float get_uv2_triplanar_blend_sharpness() const { return uv2_triplanar_sharpness; }

	void set_billboard_mode(BillboardMode p_mode);
	BillboardMode get_billboard_mode() const { return billboard_mode; }
	void set_particles_anim_h_frames(int p_frames);
	int get_particles_anim_h_frames() const { return particles_anim_h_frames; }
	void set_particles_anim_v_frames(int p_frames);
	int get_particles_anim_v_frames() const { return particles_anim_v_frames; }
	void set_particles_anim_loop(bool p_loop);
	bool get_particles_anim_loop() const { return particles_anim_loop; }

	void set_depth_deep_parallax(bool p_enable);
	bool is_depth_deep_parallax_enabled() const { return deep_parallax; }
	void set_depth_deep_parallax_min_layers(int p_layers);
	int get_depth_deep_parallax_min_layers() const { return deep_parallax_min_layers; }
	void set_depth_deep_parallax_max_layers(int p_layers);
	int get_depth_deep_parallax_max_layers() const { return deep_parallax_max_layers; }
	void set_depth_deep_parallax_flip_tangent(bool p_flip);
	bool get_depth_deep_parallax_flip_tangent() const { return depth_parallax_flip_tangent; }
	void set_depth_deep_parallax_flip_binormal(bool p_flip);
	bool get_depth_deep_parallax_flip_binormal() const { return depth_parallax_flip_binormal; }

	void set_grow(float p_grow);
	float get_grow() const { return grow; }
	void set_emission_operator(EmissionOperator p_op);
	EmissionOperator get_emission_operator() const { return emission_op; }
	void set_ao_light_affect(float p_ao_light_affect);
	float get_ao_light_affect() const { return ao_light_affect; }
	void set_alpha_scissor_threshold(float p_threshold);
	float get_alpha_scissor_threshold() const { return alpha_scissor_threshold; }
	void set_grow_enabled(bool p_enable);
	bool is_grow_enabled() const { return grow_enabled; }

	void set_metallic_texture_channel(TextureChannel p_channel);
	TextureChannel get_metallic_texture_channel() const { return metallic_texture_channel; }
	void set_roughness_texture_channel(TextureChannel p_channel);
	TextureChannel get_roughness_texture_channel() const { return roughness_texture_channel; }
	void set_ao_texture_channel(TextureChannel p_channel);
	TextureChannel get_ao_texture_channel() const { return ao_texture_channel; }
	void set_refraction_texture_channel(TextureChannel p_channel);
	TextureChannel get_refraction_texture_channel() const { return refraction_texture_channel; }

	void set_proximity_fade(bool p_enable);
	bool is_proximity_fade_enabled() const { return proximity_fade_enabled; }
	void set_proximity_fade_distance(float p_distance);
	float get_proximity_fade_distance() const { return proximity_fade_distance; }
	void set_distance_fade(DistanceFadeMode p_mode);
	DistanceFadeMode get_distance_fade() const { return distance_fade; }
	void set_distance_fade_max_distance(float p_distance);
	float get_distance_fade_max_distance() const { return distance_fade_max_distance; }
	void set_distance_fade_min_distance(float p_distance);
	float get_distance_fade_min_distance() const { return distance_fade_min_distance; }

	// Hides what the current switches and modes make meaningless (usage 0) and marks
	// the groups of the high-end features.
	void validate_property(PropertyInfo &p_property) const override;

	bool can_do_next_pass() const override { return true; }
	Shader::Mode get_shader_mode() const override { return Shader::MODE_SPATIAL; }

	SpatialMaterial();
	~SpatialMaterial() override;

private:
	// Unlinks the material, then binds the shader of its current key; called with the
	// material mutex held, for the first material of the dirty list.
	void refresh_shader(bool p_reduced);
};

#endif // ZARVO_MATERIAL_H
