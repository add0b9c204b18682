#ifndef ZARVO_PARTICLES_MATERIAL_H
#define ZARVO_PARTICLES_MATERIAL_H

// The process material of the GPU particle nodes. Every value goes to the server
// material at once as a uniform; only which textures are set, the flags and the emission
// shape choose the generated particles shader, which every material with the same
// choice shares through a reference-counted cache. Structural changes queue the
// material; a scene-tree idle callback flushes the queue, once per material.

#include <atomic>
#include <cstdint>

#include "core/color.h"
#include "core/intrusive_list.h"
#include "core/math/vector3.h"
#include "scene/resources/material.h"
#include "servers/visual_server.h"

class CurveTexture;
class GradientTexture;
template <class Key>
class MaterialShaderCache;

class ParticlesMaterial : public Material {
	ZARVO_CLASS(ParticlesMaterial, Material);

public:
	enum Parameter : int32_t {
		PARAM_INITIAL_LINEAR_VELOCITY,
		PARAM_ANGULAR_VELOCITY,
		PARAM_ORBIT_VELOCITY,
		PARAM_LINEAR_ACCEL,
		PARAM_RADIAL_ACCEL,
		PARAM_TANGENTIAL_ACCEL,
		PARAM_DAMPING,
		PARAM_ANGLE,
		PARAM_SCALE,
		PARAM_HUE_VARIATION,
		PARAM_ANIM_SPEED,
		PARAM_ANIM_OFFSET,
		PARAM_MAX
	};

	enum Flags : int32_t {
		FLAG_ALIGN_Y_TO_VELOCITY,
		FLAG_ROTATE_Y,
		FLAG_DISABLE_Z,
		FLAG_MAX
	};

	enum EmissionShape : int32_t {
		EMISSION_SHAPE_POINT,
		EMISSION_SHAPE_SPHERE,
		EMISSION_SHAPE_BOX,
		EMISSION_SHAPE_POINTS,
		EMISSION_SHAPE_DIRECTED_POINTS,
		EMISSION_SHAPE_RING,
		EMISSION_SHAPE_MAX
	};

	// The packed structural settings, from bit 0: a curve texture set per parameter
	// (0-15, only 0-11 used), a colour ramp (16), the flags (17-20, only 17-19 used), the
	// emission shape (21-23), trail size (24) and trail colour (25) modifiers, the invalid
	// mark (26) and emission colours (27). Compared as unsigned values.
	typedef uint32_t ShaderKey;
	static constexpr ShaderKey INVALID_KEY = ShaderKey(1) << 26;

	// The shader-parameter names, one table for the class, so no setter builds a name.
	struct ShaderParamNames {
		StringName direction;
		StringName spread;
		StringName flatness;
		StringName param_names[PARAM_MAX];
		StringName param_randomness_names[PARAM_MAX];
		StringName param_texture_names[PARAM_MAX];
		StringName color;
		StringName color_ramp;
		StringName emission_sphere_radius;
		StringName emission_box_extents;
		StringName emission_texture_points;
		StringName emission_texture_normal;
		StringName emission_texture_color;
		StringName emission_texture_point_count;
		StringName ring_radius;
		StringName ring_inner_radius;
		StringName ring_height;
		StringName ring_axis;
		StringName trail_divisor;
		StringName trail_size_modifier;
		StringName trail_color_modifier;
		StringName gravity;
		StringName lifetime_randomness;
	};

private:
	// What a flush reads and writes of a material, kept apart from the material in a
	// dense pool shared by all of them: a flush walks these small records and never
	// touches the materials themselves unless it must generate a text. The dirty list
	// links the records' dirty_link elements, each owned by its material; the key
	// fields of the textures, flags and shape are kept up to date by their setters, with
	// whether an emission colour texture is set in the otherwise unused top bit.
	struct FlushRecord {
		IntrusiveList<ParticlesMaterial> dirty_link;
		ShaderKey applied_key = INVALID_KEY;
		ShaderKey settings_key = 0;
		// The server material.
		RID rid;

		FlushRecord(ParticlesMaterial *p_owner, RID p_rid) :
				dirty_link(p_owner), rid(p_rid) {}
	};
	class FlushRecords;

	// The server material, for the value setters.
	RID server_material;
	// Made when the material is, freed with it; guarded by the material mutex like the
	// dirty list, except settings_key, which only the material's own setters write.
	FlushRecord *flush_record = nullptr;

	Vector3 direction;
	float spread = 0.0f;
	float flatness = 0.0f;
	float param_values[PARAM_MAX] = {};
	float param_randomness[PARAM_MAX] = {};
	Ref<Texture> param_textures[PARAM_MAX];
	Color color;
	Ref<Texture> color_ramp;
	bool flag_states[FLAG_MAX] = {};
	EmissionShape emission_shape = EMISSION_SHAPE_POINT;
	float emission_sphere_radius = 0.0f;
	Vector3 emission_box_extents;
	Ref<Texture> emission_point_texture;
	Ref<Texture> emission_normal_texture;
	Ref<Texture> emission_color_texture;
	int emission_point_count = 0;
	float emission_ring_height = 0.0f;
	float emission_ring_radius = 0.0f;
	float emission_ring_inner_radius = 0.0f;
	Vector3 emission_ring_axis;
	int trail_divisor = 0;
	Ref<CurveTexture> trail_size_modifier;
	Ref<GradientTexture> trail_color_modifier;
	Vector3 gravity;
	float lifetime_randomness = 0.0f;

	static ShaderParamNames *shader_names;
	static IntrusiveList<ParticlesMaterial>::List *dirty_materials;
	// Set (under the lock) when a material joins the list; the flush of a frame that finds it
	// clear takes no lock. Cleared by the flush that empties the list.
	static std::atomic<bool> materials_dirty;

	// Errors name the material's module, as a script author knows it.
	static constexpr const char *ERROR_SOURCE = "scene/resources/particles_material";

	// The server to send values to: none before the name table exists or without a server.
	static VisualServer *_sender() { return shader_names ? VisualServer::get_singleton() : nullptr; }
	// A vector argument, read one component at a time. Callers mostly build the vector
	// float by float on the stack, and a wider load across those separate stores cannot
	// take its value from them: it waits until they reach the cache, on every call. The
	// volatile reads keep the compiler from merging the loads back into one.
	static Vector3 _read_components(const Vector3 &p_vector) {
		const volatile real_t *coord = p_vector.coord;
		return Vector3(coord[0], coord[1], coord[2]);
	}

	void _set_key_bits(int p_shift, int p_width, uint32_t p_value);
	// Stores a texture reference when it differs, sends it, marks whether one is set at
	// key bit p_key_bit and queues a refresh.
	template <class T>
	void _set_texture(Ref<T> &r_field, const Ref<T> &p_texture, const StringName &p_param, int p_key_bit);

	// The key a material with these settings (FlushRecord::settings_key) needs.
	static ShaderKey _key_of_settings(ShaderKey p_settings);
	// Unlinks the material, then binds the shader of its current key; called with the
	// material mutex held, for the first material of the dirty list, whose record it is,
	// with the class's shader cache.
	void refresh_shader(FlushRecord &p_record, MaterialShaderCache<ShaderKey> &r_cache);

protected:
	static void register_methods();

public:
	// The class-wide state: the parameter-name table and the dirty list, made when the
	// scene classes are registered and released (with every cached shader) at shutdown.
	static void init_shader_names();
	static void finish_shader_names();
	static const ShaderParamNames *shader_param_names() { return shader_names; }

	// Refreshes the shader of every queued material, the most recently queued first.
	// Runs as a scene-tree idle callback.
	static void flush_dirty_materials();
	// Links the material on the dirty list unless it is already there.
	void queue_shader_update();
	ShaderKey compute_shader_key() const;
	// The particles shader text the material's current settings select.
	String generate_shader_code() const;

	// For tests and tools: the key the material's shader sits under (INVALID_KEY before
	// its first flush), whether it is queued, the users of a cached key (0 when the cache
	// does not hold it) and the number of cached shaders.
	ShaderKey get_applied_key() const;
	bool is_queued() const;
	static int get_cached_users(ShaderKey p_key);
	static int get_cache_size();

	void set_direction(const Vector3 &p_direction);
	Vector3 get_direction() const { return direction; }
	void set_spread(float p_spread);
	float get_spread() const { return spread; }
	void set_flatness(float p_flatness);
	float get_flatness() const { return flatness; }

	void set_param(Parameter p_param, float p_value);
	float get_param(Parameter p_param) const;
	void set_param_randomness(Parameter p_param, float p_value);
	float get_param_randomness(Parameter p_param) const;
	void set_param_texture(Parameter p_param, const Ref<Texture> &p_texture);
	Ref<Texture> get_param_texture(Parameter p_param) const;

	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_color_ramp(const Ref<Texture> &p_texture);
	Ref<Texture> get_color_ramp() const { return color_ramp; }

	void set_flag(Flags p_flag, bool p_enable);
	bool get_flag(Flags p_flag) const;

	void set_emission_shape(EmissionShape p_shape);
	EmissionShape get_emission_shape() const { return emission_shape; }
	void set_emission_sphere_radius(float p_radius);
	float get_emission_sphere_radius() const { return emission_sphere_radius; }
	void set_emission_box_extents(const Vector3 &p_extents);
	Vector3 get_emission_box_extents() const { return emission_box_extents; }
	void set_emission_point_texture(const Ref<Texture> &p_points);
	Ref<Texture> get_emission_point_texture() const { return emission_point_texture; }
	void set_emission_normal_texture(const Ref<Texture> &p_normals);
	Ref<Texture> get_emission_normal_texture() const { return emission_normal_texture; }
	void set_emission_color_texture(const Ref<Texture> &p_colors);
	Ref<Texture> get_emission_color_texture() const { return emission_color_texture; }
	void set_emission_point_count(int p_count);
	int get_emission_point_count() const { return emission_point_count; }
	void set_emission_ring_radius(float p_radius);
	float get_emission_ring_radius() const { return emission_ring_radius; }
	void set_emission_ring_inner_radius(float p_radius);
	float get_emission_ring_inner_radius() const { return emission_ring_inner_radius; }
	void set_emission_ring_height(float p_height);
	float get_emission_ring_height() const { return emission_ring_height; }
	void set_emission_ring_axis(const Vector3 &p_axis);
	Vector3 get_emission_ring_axis() const { return emission_ring_axis; }

	// Refuses a divisor below 1: the shader divides particle numbers by it.
	void set_trail_divisor(int p_divisor);
	int get_trail_divisor() const { return trail_divisor; }
	void set_trail_size_modifier(const Ref<CurveTexture> &p_texture);
	Ref<CurveTexture> get_trail_size_modifier() const;
	void set_trail_color_modifier(const Ref<GradientTexture> &p_texture);
	Ref<GradientTexture> get_trail_color_modifier() const;

	// A zero gravity reaches the shader as a tiny downward pull (the tangential force
	// normalises it); the getter answers what was stored.
	void set_gravity(const Vector3 &p_gravity);
	Vector3 get_gravity() const { return gravity; }
	void set_lifetime_randomness(float p_lifetime);
	float get_lifetime_randomness() const { return lifetime_randomness; }

	// Hides (usage 0) what the emission shape, the 2D flag and the colour ramp make
	// meaningless.
	void validate_property(PropertyInfo &p_property) const override;

	Shader::Mode get_shader_mode() const override { return Shader::MODE_PARTICLES; }

	ParticlesMaterial();
	~ParticlesMaterial() override;
};

// The value setters store, send under a name of the table (no setter builds or copies a
// name) and do nothing else. They are inline: a call layer of their own would cost about
// as much again as the send.

inline void ParticlesMaterial::set_direction(const Vector3 &p_direction) {
	direction = _read_components(p_direction);
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->direction, direction);
	}
}

inline void ParticlesMaterial::set_spread(float p_spread) {
	spread = p_spread;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->spread, p_spread);
	}
}

inline void ParticlesMaterial::set_flatness(float p_flatness) {
	flatness = p_flatness;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->flatness, p_flatness);
	}
}

inline void ParticlesMaterial::set_param(Parameter p_param, float p_value) {
	ERR_FAIL_INDEX_AT(ERROR_SOURCE, __LINE__, p_param, PARAM_MAX);
	param_values[p_param] = p_value;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->param_names[p_param], p_value);
	}
}

inline void ParticlesMaterial::set_param_randomness(Parameter p_param, float p_value) {
	ERR_FAIL_INDEX_AT(ERROR_SOURCE, __LINE__, p_param, PARAM_MAX);
	param_randomness[p_param] = p_value;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->param_randomness_names[p_param], p_value);
	}
}

inline void ParticlesMaterial::set_color(const Color &p_color) {
	color = p_color;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->color, p_color);
	}
}

inline void ParticlesMaterial::set_emission_sphere_radius(float p_radius) {
	emission_sphere_radius = p_radius;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->emission_sphere_radius, p_radius);
	}
}

inline void ParticlesMaterial::set_emission_box_extents(const Vector3 &p_extents) {
	emission_box_extents = _read_components(p_extents);
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->emission_box_extents, emission_box_extents);
	}
}

inline void ParticlesMaterial::set_emission_point_count(int p_count) {
	emission_point_count = p_count;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->emission_texture_point_count, p_count);
	}
}

inline void ParticlesMaterial::set_emission_ring_radius(float p_radius) {
	emission_ring_radius = p_radius;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->ring_radius, p_radius);
	}
}

inline void ParticlesMaterial::set_emission_ring_inner_radius(float p_radius) {
	emission_ring_inner_radius = p_radius;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->ring_inner_radius, p_radius);
	}
}

inline void ParticlesMaterial::set_emission_ring_height(float p_height) {
	emission_ring_height = p_height;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->ring_height, p_height);
	}
}

inline void ParticlesMaterial::set_emission_ring_axis(const Vector3 &p_axis) {
	emission_ring_axis = _read_components(p_axis);
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->ring_axis, emission_ring_axis);
	}
}

inline void ParticlesMaterial::set_trail_divisor(int p_divisor) {
	ERR_FAIL_COND_AT(ERROR_SOURCE, __LINE__, p_divisor < 1);
	trail_divisor = p_divisor;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->trail_divisor, p_divisor);
	}
}

inline void ParticlesMaterial::set_gravity(const Vector3 &p_gravity) {
	const Vector3 value = _read_components(p_gravity);
	gravity = value;
	Vector3 sent = value;
	if (sent == Vector3()) {
		sent.y = -0.000001f;
	}
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->gravity, sent);
	}
}

inline void ParticlesMaterial::set_lifetime_randomness(float p_lifetime) {
	lifetime_randomness = p_lifetime;
	if (VisualServer *vs = _sender()) {
		vs->material_set_param(server_material, shader_names->lifetime_randomness, p_lifetime);
	}
}

#endif // ZARVO_PARTICLES_MATERIAL_H
