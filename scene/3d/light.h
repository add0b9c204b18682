/*
 * Declares a common base that holds the settings of a 3D light, and three kinds built on it:
 * directional, omni and spot. The base constructor is protected and takes the server's light type,
 * so a derived class has to supply it. Numeric settings share one array and one setter, addressed
 * by an enum whose values are the server's own. The directional and omni kinds add shadow options
 * that make sense for them alone.
 */
#ifndef ZARVO_LIGHT_H
#define ZARVO_LIGHT_H

// The 3D lights. Each owns one light of its kind in the visual server, set as the base of
// its visual instance; every setting is kept in the node and forwarded when it is set, so
// the getters never ask the server.

#include "scene/3d/visual_instance.h"
#include "servers/visual_server.h"

class Light : public VisualInstance {
	ZARVO_CLASS(Light, VisualInstance);

public:
	enum Param : int32_t {
		// The values come from the visual server's enum and also index the param array, so the
		// server's numbers must run from 0 to below PARAM_MAX.
		PARAM_ENERGY = VS::LIGHT_PARAM_ENERGY,
		PARAM_INDIRECT_ENERGY = VS::LIGHT_PARAM_INDIRECT_ENERGY,
		PARAM_SPECULAR = VS::LIGHT_PARAM_SPECULAR,
		PARAM_RANGE = VS::LIGHT_PARAM_RANGE,
		PARAM_ATTENUATION = VS::LIGHT_PARAM_ATTENUATION,
		PARAM_SPOT_ANGLE = VS::LIGHT_PARAM_SPOT_ANGLE,
		PARAM_SPOT_ATTENUATION = VS::LIGHT_PARAM_SPOT_ATTENUATION,
		PARAM_CONTACT_SHADOW_SIZE = VS::LIGHT_PARAM_CONTACT_SHADOW_SIZE,
		PARAM_SHADOW_MAX_DISTANCE = VS::LIGHT_PARAM_SHADOW_MAX_DISTANCE,
		PARAM_SHADOW_SPLIT_1_OFFSET = VS::LIGHT_PARAM_SHADOW_SPLIT_1_OFFSET,
		PARAM_SHADOW_SPLIT_2_OFFSET = VS::LIGHT_PARAM_SHADOW_SPLIT_2_OFFSET,
		PARAM_SHADOW_SPLIT_3_OFFSET = VS::LIGHT_PARAM_SHADOW_SPLIT_3_OFFSET,
		PARAM_SHADOW_NORMAL_BIAS = VS::LIGHT_PARAM_SHADOW_NORMAL_BIAS,
		PARAM_SHADOW_BIAS = VS::LIGHT_PARAM_SHADOW_BIAS,
		PARAM_SHADOW_BIAS_SPLIT_SCALE = VS::LIGHT_PARAM_SHADOW_BIAS_SPLIT_SCALE,
		// Not a parameter but the size of the param array; a valid index lies below it.
		PARAM_MAX = VS::LIGHT_PARAM_MAX,
	};

	enum BakeMode : int32_t {
		// Numbered here from 0 to 2 and not tied to a server enum as Param is.
		BAKE_DISABLED,
		BAKE_INDIRECT,
		BAKE_ALL,
	};

private:
	Color color = Color(0, 0, 0, 1);
	// One slot for each Param value, all zero at first. The enum value is the index, so a Param
	// cast from a number outside the range would reach past the array.
	float param[PARAM_MAX] = {};
	Color shadow_color = Color(0, 0, 0, 1);
	bool shadow = false;
	bool negative = false;
	bool reverse_cull = false;
	// All 32 bits are set, so no layer is left out until a mask is given.
	uint32_t cull_mask = 0xFFFFFFFF;
	// Has no initializer, unlike its neighbours, so the value has to come from the constructor's
	// argument.
	VS::LightType type;
	bool editor_only = false;
	BakeMode bake_mode = BAKE_INDIRECT;
	RID light;

	void _update_visibility();

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

	// Protected, so that derived classes can address the server's light for their own settings
	// while outside callers can't take the handle from here.
	RID get_light() const { return light; }

	explicit Light(VS::LightType p_type);

public:
	void set_editor_only(bool p_editor_only);
	bool is_editor_only() const { return editor_only; }

	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;

	void set_shadow(bool p_enable);
	bool has_shadow() const { return shadow; }

	void set_negative(bool p_enable);
	bool is_negative() const { return negative; }

	void set_cull_mask(uint32_t p_cull_mask);
	uint32_t get_cull_mask() const { return cull_mask; }

	void set_color(const Color &p_color);
	Color get_color() const { return color; }

	void set_shadow_reverse_cull_face(bool p_enable);
	bool get_shadow_reverse_cull_face() const { return reverse_cull; }

	void set_shadow_color(const Color &p_shadow_color);
	Color get_shadow_color() const { return shadow_color; }

	void set_bake_mode(BakeMode p_mode);
	BakeMode get_bake_mode() const { return bake_mode; }

	AABB get_aabb() const override;
	PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	~Light() override;
};

class DirectionalLight : public Light {
	ZARVO_CLASS(DirectionalLight, Light);

public:
	enum ShadowMode : int32_t {
		SHADOW_ORTHOGONAL,
		SHADOW_PARALLEL_2_SPLITS,
		SHADOW_PARALLEL_4_SPLITS,
	};

	enum ShadowDepthRange : int32_t {
		// These are the server's values, while ShadowMode above has a numbering of its own.
		SHADOW_DEPTH_RANGE_STABLE = VS::LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_STABLE,
		SHADOW_DEPTH_RANGE_OPTIMIZED = VS::LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_OPTIMIZED,
	};

private:
	bool blend_splits = false;
	ShadowMode shadow_mode = SHADOW_PARALLEL_4_SPLITS;
	ShadowDepthRange shadow_depth_range = SHADOW_DEPTH_RANGE_STABLE;

protected:
	static void register_methods();

public:
	void set_shadow_mode(ShadowMode p_mode);
	ShadowMode get_shadow_mode() const { return shadow_mode; }

	void set_shadow_depth_range(ShadowDepthRange p_range);
	ShadowDepthRange get_shadow_depth_range() const { return shadow_depth_range; }

	void set_blend_splits(bool p_enable);
	bool is_blend_splits_enabled() const { return blend_splits; }

	DirectionalLight();
};

class OmniLight : public Light {
	ZARVO_CLASS(OmniLight, Light);

public:
	// Shares its name with the enum in DirectionalLight but not its meaning: 1 is SHADOW_CUBE here
	// and SHADOW_PARALLEL_2_SPLITS there.
	enum ShadowMode : int32_t {
		SHADOW_DUAL_PARABOLOID,
		SHADOW_CUBE,
	};

	enum ShadowDetail : int32_t {
		SHADOW_DETAIL_VERTICAL,
		SHADOW_DETAIL_HORIZONTAL,
	};

private:
	ShadowMode shadow_mode = SHADOW_CUBE;
	ShadowDetail shadow_detail = SHADOW_DETAIL_HORIZONTAL;

protected:
	static void register_methods();

public:
	void set_shadow_mode(ShadowMode p_mode);
	ShadowMode get_shadow_mode() const { return shadow_mode; }

	void set_shadow_detail(ShadowDetail p_detail);
	ShadowDetail get_shadow_detail() const { return shadow_detail; }

	OmniLight();
};

// Adds no state: the cone's angle and its falloff are kept in the base's array under
// PARAM_SPOT_ANGLE and PARAM_SPOT_ATTENUATION.
class SpotLight : public Light {
	ZARVO_CLASS(SpotLight, Light);

protected:
	static void register_methods();

public:
	String get_configuration_warning() const override;

	SpotLight();
};

#endif // ZARVO_LIGHT_H
