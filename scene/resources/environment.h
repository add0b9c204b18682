#ifndef ZARVO_ENVIRONMENT_H
#define ZARVO_ENVIRONMENT_H

// What surrounds a 3D world and how its picture is finished: background, ambient light,
// fog, tone mapping, screen-space effects, depth of field, glow and colour adjustments.
// The resource mirrors one server environment: every setter stores its value and sends
// the whole group it belongs to at once, with the group's other current values.

#include "core/color.h"
#include "core/math/basis.h"
#include "core/resource.h"
#include "scene/resources/sky.h"
#include "scene/resources/texture.h"

class Environment : public Resource {
	ZARVO_CLASS(Environment, Resource);

public:
	enum BGMode : int32_t {
		BG_CLEAR_COLOR,
		BG_COLOR,
		BG_SKY,
		BG_COLOR_SKY,
		BG_CANVAS,
		BG_KEEP,
		BG_CAMERA_FEED,
		BG_MAX
	};

	enum GlowBlendMode : int32_t {
		GLOW_BLEND_MODE_ADDITIVE,
		GLOW_BLEND_MODE_SCREEN,
		GLOW_BLEND_MODE_SOFTLIGHT,
		GLOW_BLEND_MODE_REPLACE,
	};

	enum ToneMapper : int32_t {
		TONE_MAPPER_LINEAR,
		TONE_MAPPER_REINHARDT,
		TONE_MAPPER_FILMIC,
		TONE_MAPPER_ACES
	};

	enum DOFBlurQuality : int32_t {
		DOF_BLUR_QUALITY_LOW,
		DOF_BLUR_QUALITY_MEDIUM,
		DOF_BLUR_QUALITY_HIGH,
	};

	enum SSAOBlur : int32_t {
		SSAO_BLUR_DISABLED,
		SSAO_BLUR_1x1,
		SSAO_BLUR_2x2,
		SSAO_BLUR_3x3
	};

	enum SSAOQuality : int32_t {
		SSAO_QUALITY_LOW,
		SSAO_QUALITY_MEDIUM,
		SSAO_QUALITY_HIGH,
	};

private:
	RID environment;

	BGMode bg_mode = BG_CLEAR_COLOR;
	Ref<Sky> bg_sky;
	float bg_sky_custom_fov = 0.0f;
	Basis bg_sky_orientation;
	Color bg_color = Color(0, 0, 0, 1);
	float bg_energy = 1.0f;
	int bg_canvas_max_layer = 0;
	Color ambient_color = Color(0, 0, 0, 1);
	float ambient_energy = 1.0f;
	float ambient_sky_contribution = 1.0f;
	int camera_feed_id = 1;

	ToneMapper tone_mapper = TONE_MAPPER_LINEAR;
	float tonemap_exposure = 1.0f;
	float tonemap_white = 1.0f;
	bool tonemap_auto_exposure = false;
	float tonemap_auto_exposure_max = 8.0f;
	float tonemap_auto_exposure_min = 0.05f;
	float tonemap_auto_exposure_speed = 0.5f;
	float tonemap_auto_exposure_grey = 0.4f;

	bool adjustment_enabled = false;
	float adjustment_contrast = 1.0f;
	float adjustment_saturation = 1.0f;
	float adjustment_brightness = 1.0f;
	Ref<Texture> adjustment_color_correction;

	bool ssr_enabled = false;
	int ssr_max_steps = 64;
	float ssr_fade_in = 0.15f;
	float ssr_fade_out = 2.0f;
	float ssr_depth_tolerance = 0.2f;
	bool ssr_roughness = true;

	bool ssao_enabled = false;
	float ssao_radius = 1.0f;
	float ssao_intensity = 1.0f;
	float ssao_radius2 = 0.0f;
	float ssao_intensity2 = 1.0f;
	float ssao_bias = 0.01f;
	float ssao_direct_light_affect = 0.0f;
	float ssao_ao_channel_affect = 0.0f;
	Color ssao_color = Color(0, 0, 0, 1);
	SSAOBlur ssao_blur = SSAO_BLUR_3x3;
	float ssao_edge_sharpness = 4.0f;
	SSAOQuality ssao_quality = SSAO_QUALITY_MEDIUM;

	bool glow_enabled = false;
	int glow_levels = (1 << 2) | (1 << 4);
	float glow_intensity = 0.8f;
	float glow_strength = 1.0f;
	float glow_bloom = 0.0f;
	GlowBlendMode glow_blend_mode = GLOW_BLEND_MODE_SOFTLIGHT;
	float glow_hdr_bleed_threshold = 1.0f;
	float glow_hdr_bleed_scale = 2.0f;
	float glow_hdr_luminance_cap = 12.0f;
	bool glow_bicubic_upscale = false;

	bool dof_blur_far_enabled = false;
	float dof_blur_far_distance = 10.0f;
	float dof_blur_far_transition = 5.0f;
	float dof_blur_far_amount = 0.1f;
	DOFBlurQuality dof_blur_far_quality = DOF_BLUR_QUALITY_MEDIUM;

	bool dof_blur_near_enabled = false;
	float dof_blur_near_distance = 2.0f;
	float dof_blur_near_transition = 1.0f;
	float dof_blur_near_amount = 0.1f;
	DOFBlurQuality dof_blur_near_quality = DOF_BLUR_QUALITY_MEDIUM;

	bool fog_enabled = false;
	Color fog_color = Color(0.5f, 0.6f, 0.7f, 1.0f);
	// Construction sets the final sun colour after the fog colour, so the first fog push
	// carries this one.
	Color fog_sun_color = Color(0.8f, 0.8f, 0.0f, 1.0f);
	float fog_sun_amount = 0.0f;

	bool fog_depth_enabled = true;
	float fog_depth_begin = 10.0f;
	float fog_depth_end = 100.0f;
	float fog_depth_curve = 1.0f;

	bool fog_transmit_enabled = false;
	float fog_transmit_curve = 1.0f;

	bool fog_height_enabled = false;
	float fog_height_min = 10.0f;
	float fog_height_max = 0.0f;
	float fog_height_curve = 1.0f;

	// One push per group of server settings.
	void _push_ambient_light();
	void _push_tonemap();
	void _push_adjustment();
	void _push_ssr();
	void _push_ssao();
	void _push_glow();
	void _push_dof_blur_far();
	void _push_dof_blur_near();
	void _push_fog();
	void _push_fog_depth();
	void _push_fog_height();

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;
	RID get_rid() const override { return environment; }

	void set_background(BGMode p_bg);
	void set_sky(const Ref<Sky> &p_sky);
	void set_sky_custom_fov(float p_scale);
	void set_sky_orientation(const Basis &p_orientation);
	void set_sky_rotation(const Vector3 &p_euler_rad);
	void set_sky_rotation_degrees(const Vector3 &p_euler_deg);
	void set_bg_color(const Color &p_color);
	void set_bg_energy(float p_energy);
	void set_canvas_max_layer(int p_max_layer);
	void set_ambient_light_color(const Color &p_color);
	void set_ambient_light_energy(float p_energy);
	void set_ambient_light_sky_contribution(float p_energy);
	void set_camera_feed_id(int p_camera_feed_id);

	BGMode get_background() const { return bg_mode; }
	Ref<Sky> get_sky() const { return bg_sky; }
	float get_sky_custom_fov() const { return bg_sky_custom_fov; }
	Basis get_sky_orientation() const { return bg_sky_orientation; }
	Vector3 get_sky_rotation() const;
	Vector3 get_sky_rotation_degrees() const;
	Color get_bg_color() const { return bg_color; }
	float get_bg_energy() const { return bg_energy; }
	int get_canvas_max_layer() const { return bg_canvas_max_layer; }
	Color get_ambient_light_color() const { return ambient_color; }
	float get_ambient_light_energy() const { return ambient_energy; }
	float get_ambient_light_sky_contribution() const { return ambient_sky_contribution; }
	int get_camera_feed_id() const { return camera_feed_id; }

	void set_tonemapper(ToneMapper p_tone_mapper);
	ToneMapper get_tonemapper() const { return tone_mapper; }
	void set_tonemap_exposure(float p_exposure);
	float get_tonemap_exposure() const { return tonemap_exposure; }
	void set_tonemap_white(float p_white);
	float get_tonemap_white() const { return tonemap_white; }
	void set_tonemap_auto_exposure(bool p_enabled);
	bool get_tonemap_auto_exposure() const { return tonemap_auto_exposure; }
	void set_tonemap_auto_exposure_max(float p_exposure_max);
	float get_tonemap_auto_exposure_max() const { return tonemap_auto_exposure_max; }
	void set_tonemap_auto_exposure_min(float p_exposure_min);
	float get_tonemap_auto_exposure_min() const { return tonemap_auto_exposure_min; }
	void set_tonemap_auto_exposure_speed(float p_speed);
	float get_tonemap_auto_exposure_speed() const { return tonemap_auto_exposure_speed; }
	void set_tonemap_auto_exposure_grey(float p_grey);
	float get_tonemap_auto_exposure_grey() const { return tonemap_auto_exposure_grey; }

	void set_adjustment_enable(bool p_enable);
	bool is_adjustment_enabled() const { return adjustment_enabled; }
	void set_adjustment_brightness(float p_brightness);
	float get_adjustment_brightness() const { return adjustment_brightness; }
	void set_adjustment_contrast(float p_contrast);
	float get_adjustment_contrast() const { return adjustment_contrast; }
	void set_adjustment_saturation(float p_saturation);
	float get_adjustment_saturation() const { return adjustment_saturation; }
	void set_adjustment_color_correction(const Ref<Texture> &p_ramp);
	Ref<Texture> get_adjustment_color_correction() const { return adjustment_color_correction; }

	void set_ssr_enabled(bool p_enable);
	bool is_ssr_enabled() const { return ssr_enabled; }
	void set_ssr_max_steps(int p_steps);
	int get_ssr_max_steps() const { return ssr_max_steps; }
	void set_ssr_fade_in(float p_fade_in);
	float get_ssr_fade_in() const { return ssr_fade_in; }
	void set_ssr_fade_out(float p_fade_out);
	float get_ssr_fade_out() const { return ssr_fade_out; }
	void set_ssr_depth_tolerance(float p_depth_tolerance);
	float get_ssr_depth_tolerance() const { return ssr_depth_tolerance; }
	void set_ssr_rough(bool p_enable);
	bool is_ssr_rough() const { return ssr_roughness; }

	void set_ssao_enabled(bool p_enable);
	bool is_ssao_enabled() const { return ssao_enabled; }
	void set_ssao_radius(float p_radius);
	float get_ssao_radius() const { return ssao_radius; }
	void set_ssao_intensity(float p_intensity);
	float get_ssao_intensity() const { return ssao_intensity; }
	void set_ssao_radius2(float p_radius);
	float get_ssao_radius2() const { return ssao_radius2; }
	void set_ssao_intensity2(float p_intensity);
	float get_ssao_intensity2() const { return ssao_intensity2; }
	void set_ssao_bias(float p_bias);
	float get_ssao_bias() const { return ssao_bias; }
	void set_ssao_direct_light_affect(float p_direct_light_affect);
	float get_ssao_direct_light_affect() const { return ssao_direct_light_affect; }
	void set_ssao_ao_channel_affect(float p_ao_channel_affect);
	float get_ssao_ao_channel_affect() const { return ssao_ao_channel_affect; }
	void set_ssao_color(const Color &p_color);
	Color get_ssao_color() const { return ssao_color; }
	void set_ssao_blur(SSAOBlur p_blur);
	SSAOBlur get_ssao_blur() const { return ssao_blur; }
	void set_ssao_quality(SSAOQuality p_quality);
	SSAOQuality get_ssao_quality() const { return ssao_quality; }
	void set_ssao_edge_sharpness(float p_edge_sharpness);
	float get_ssao_edge_sharpness() const { return ssao_edge_sharpness; }

	void set_glow_enabled(bool p_enabled);
	bool is_glow_enabled() const { return glow_enabled; }
	void set_glow_level(int p_level, bool p_enabled);
	bool is_glow_level_enabled(int p_level) const;
	void set_glow_intensity(float p_intensity);
	float get_glow_intensity() const { return glow_intensity; }
	void set_glow_strength(float p_strength);
	float get_glow_strength() const { return glow_strength; }
	void set_glow_bloom(float p_threshold);
	float get_glow_bloom() const { return glow_bloom; }
	void set_glow_blend_mode(GlowBlendMode p_mode);
	GlowBlendMode get_glow_blend_mode() const { return glow_blend_mode; }
	void set_glow_hdr_bleed_threshold(float p_threshold);
	float get_glow_hdr_bleed_threshold() const { return glow_hdr_bleed_threshold; }
	void set_glow_hdr_luminance_cap(float p_amount);
	float get_glow_hdr_luminance_cap() const { return glow_hdr_luminance_cap; }
	void set_glow_hdr_bleed_scale(float p_scale);
	float get_glow_hdr_bleed_scale() const { return glow_hdr_bleed_scale; }
	void set_glow_bicubic_upscale(bool p_enable);
	bool is_glow_bicubic_upscale_enabled() const { return glow_bicubic_upscale; }

	void set_dof_blur_far_enabled(bool p_enable);
	bool is_dof_blur_far_enabled() const { return dof_blur_far_enabled; }
	void set_dof_blur_far_distance(float p_distance);
	float get_dof_blur_far_distance() const { return dof_blur_far_distance; }
	void set_dof_blur_far_transition(float p_distance);
	float get_dof_blur_far_transition() const { return dof_blur_far_transition; }
	void set_dof_blur_far_amount(float p_amount);
	float get_dof_blur_far_amount() const { return dof_blur_far_amount; }
	void set_dof_blur_far_quality(DOFBlurQuality p_quality);
	DOFBlurQuality get_dof_blur_far_quality() const { return dof_blur_far_quality; }

	void set_dof_blur_near_enabled(bool p_enable);
	bool is_dof_blur_near_enabled() const { return dof_blur_near_enabled; }
	void set_dof_blur_near_distance(float p_distance);
	float get_dof_blur_near_distance() const { return dof_blur_near_distance; }
	void set_dof_blur_near_transition(float p_distance);
	float get_dof_blur_near_transition() const { return dof_blur_near_transition; }
	void set_dof_blur_near_amount(float p_amount);
	float get_dof_blur_near_amount() const { return dof_blur_near_amount; }
	void set_dof_blur_near_quality(DOFBlurQuality p_quality);
	DOFBlurQuality get_dof_blur_near_quality() const { return dof_blur_near_quality; }

	void set_fog_enabled(bool p_enabled);
	bool is_fog_enabled() const { return fog_enabled; }
	void set_fog_color(const Color &p_color);
	Color get_fog_color() const { return fog_color; }
	void set_fog_sun_color(const Color &p_color);
	Color get_fog_sun_color() const { return fog_sun_color; }
	void set_fog_sun_amount(float p_amount);
	float get_fog_sun_amount() const { return fog_sun_amount; }

	void set_fog_depth_enabled(bool p_enabled);
	bool is_fog_depth_enabled() const { return fog_depth_enabled; }
	void set_fog_depth_begin(float p_distance);
	float get_fog_depth_begin() const { return fog_depth_begin; }
	void set_fog_depth_end(float p_distance);
	float get_fog_depth_end() const { return fog_depth_end; }
	void set_fog_depth_curve(float p_curve);
	float get_fog_depth_curve() const { return fog_depth_curve; }
	void set_fog_transmit_enabled(bool p_enabled);
	bool is_fog_transmit_enabled() const { return fog_transmit_enabled; }
	void set_fog_transmit_curve(float p_curve);
	float get_fog_transmit_curve() const { return fog_transmit_curve; }

	void set_fog_height_enabled(bool p_enabled);
	bool is_fog_height_enabled() const { return fog_height_enabled; }
	void set_fog_height_min(float p_distance);
	float get_fog_height_min() const { return fog_height_min; }
	void set_fog_height_max(float p_distance);
	float get_fog_height_max() const { return fog_height_max; }
	void set_fog_height_curve(float p_distance);
	float get_fog_height_curve() const { return fog_height_curve; }

	Environment();
	~Environment() override;
};

#endif // ZARVO_ENVIRONMENT_H
