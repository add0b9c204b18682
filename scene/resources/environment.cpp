/*
 * Keeps the settings of a rendering environment and mirrors them to the VisualServer, which draws
 * from its own copy under a handle made in the constructor and freed in the destructor. A setter
 * first stores its value in a field and then either sends that value alone or calls the push
 * method of its group, which resends the group's current fields together. Without a server the
 * sending step returns early and the fields still hold the values. Further down, validate_property
 * decides from the background mode, the group switches and the back end which properties the
 * editor shows. register_methods exposes the accessors and then builds the properties on top of
 * them by name, so methods have to be bound under the same strings the property table uses.
 */
#include "scene/resources/environment.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "servers/visual_server.h"

namespace {

// Shown nowhere, still stored and sent.
const uint32_t usage_hidden = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;

// Degrees and radians in single precision, the product first.
const float pi_f = 3.1415927f;

} // namespace

// ---- Pushes: each sends its whole group with the current values ----

#define ENV_SERVER()                                  \
	VisualServer *vs = VisualServer::get_singleton(); \
	if (!vs) {                                        \
		return;                                       \
	}

// Sky contribution travels with the colour and energy because one server call takes all three. The
// constructor also calls this directly, as soon as the handle exists, so that the server starts
// from this object's ambient values.
void Environment::_push_ambient_light() {
	// ENV_SERVER declares vs in the enclosing scope and contains a return for when there is no
	// server. Whatever must happen without a server, such as storing a field, therefore has to
	// stand before it in a function.
	ENV_SERVER();
	vs->environment_set_ambient_light(environment, ambient_color, ambient_energy, ambient_sky_contribution);
}

// Tone mapping and auto exposure are two groups in the property list but one server call, so a
// change of auto_exposure_speed also resends the mode, exposure and white. The mapper is converted
// by its number alone, so ToneMapper and the server's enum must keep the same values.
void Environment::_push_tonemap() {
	ENV_SERVER();
	// The minimum goes before the maximum.
	vs->environment_set_tonemap(environment, VisualServer::EnvironmentToneMapper(tone_mapper), tonemap_exposure,
			tonemap_white, tonemap_auto_exposure, tonemap_auto_exposure_min, tonemap_auto_exposure_max,
			tonemap_auto_exposure_speed, tonemap_auto_exposure_grey);
}

// Without a correction texture an empty RID is sent, so clearing the texture reaches the server by
// the same route as setting one.
void Environment::_push_adjustment() {
	ENV_SERVER();
	// The texture is asked for its handle at every push: it may have made a new one.
	const RID ramp = adjustment_color_correction.is_valid() ? adjustment_color_correction->get_rid() : RID();
	// The values go out even while adjustment_enabled is false. The server then already has them
	// when the switch is turned on.
	vs->environment_set_adjustment(environment, adjustment_enabled, adjustment_brightness, adjustment_contrast,
			adjustment_saturation, ramp);
}

// The switch is an ordinary argument here: with reflections off the other five values are still
// sent, so the two sides stay in step.
void Environment::_push_ssr() {
	ENV_SERVER();
	vs->environment_set_ssr(environment, ssr_enabled, ssr_max_steps, ssr_fade_in, ssr_fade_out, ssr_depth_tolerance,
			ssr_roughness);
}

// Twelve values follow the handle, several of them neighbouring floats that the compiler would let
// you swap without a word. Keep the order in line with the server's declaration. Quality and blur
// are cast by number, so their enumerators must match the server's.
void Environment::_push_ssao() {
	ENV_SERVER();
	vs->environment_set_ssao(environment, ssao_enabled, ssao_radius, ssao_intensity, ssao_radius2, ssao_intensity2,
			ssao_bias, ssao_direct_light_affect, ssao_ao_channel_affect, ssao_color,
			VisualServer::EnvironmentSSAOQuality(ssao_quality), VisualServer::EnvironmentSSAOBlur(ssao_blur),
			ssao_edge_sharpness);
}

// The levels travel as one bit mask instead of separate flags: with levels 0 and 2 switched on,
// glow_levels is 1 + 4 = 5.
void Environment::_push_glow() {
	ENV_SERVER();
	// The scale goes before the cap.
	vs->environment_set_glow(environment, glow_enabled, glow_levels, glow_intensity, glow_strength, glow_bloom,
			VisualServer::EnvironmentGlowBlendMode(glow_blend_mode), glow_hdr_bleed_threshold, glow_hdr_bleed_scale,
			glow_hdr_luminance_cap, glow_bicubic_upscale);
}

// Far and near blur are independent groups on the server, each with its own switch, so changing
// one never resends the other.
void Environment::_push_dof_blur_far() {
	ENV_SERVER();
	vs->environment_set_dof_blur_far(environment, dof_blur_far_enabled, dof_blur_far_distance, dof_blur_far_transition,
			dof_blur_far_amount, VisualServer::EnvironmentDOFBlurQuality(dof_blur_far_quality));
}

// Takes its arguments in the same order as the far version, and both use the one DOFBlurQuality
// enum. A new quality step has to be added for both sides and for the server's enum.
void Environment::_push_dof_blur_near() {
	ENV_SERVER();
	vs->environment_set_dof_blur_near(environment, dof_blur_near_enabled, dof_blur_near_distance,
			dof_blur_near_transition, dof_blur_near_amount, VisualServer::EnvironmentDOFBlurQuality(dof_blur_near_quality));
}

// Fog is split over three server calls. This one carries the main switch and the colours; toggling
// fog_enabled does not resend the depth or height values, which the server keeps from their own
// pushes.
void Environment::_push_fog() {
	ENV_SERVER();
	vs->environment_set_fog(environment, fog_enabled, fog_color, fog_sun_color, fog_sun_amount);
}

// Transmittance has no call of its own: its switch and curve ride along with the depth settings,
// which is why their setters name this push.
void Environment::_push_fog_depth() {
	ENV_SERVER();
	vs->environment_set_fog_depth(environment, fog_depth_enabled, fog_depth_begin, fog_depth_end, fog_depth_curve,
			fog_transmit_enabled, fog_transmit_curve);
}

// Minimum and maximum are sent as stored, with no check that the first is the lower one.
void Environment::_push_fog_height() {
	ENV_SERVER();
	vs->environment_set_fog_height(environment, fog_height_enabled, fog_height_min, fog_height_max, fog_height_curve);
}

// ---- Background and ambient light ----

void Environment::set_background(BGMode p_bg) {
	// The mode is stored ahead of the possible early return, because validate_property reads
	// bg_mode whether or not a server exists. Only the mode is sent: the sky, colour, layer and
	// feed go to the server when their own setters run, so switching modes does not resend them.
	bg_mode = p_bg;
	ENV_SERVER();
	vs->environment_set_background(environment, VisualServer::EnvironmentBG(p_bg));
}

void Environment::set_sky(const Ref<Sky> &p_sky) {
	// The comparison guards just the assignment. The handle is sent even when the same sky is set
	// again, so setting it again refreshes the handle on the server. An empty reference is sent as
	// an empty RID.
	if (bg_sky != p_sky) {
		bg_sky = p_sky;
	}
	ENV_SERVER();
	vs->environment_set_sky(environment, bg_sky.is_valid() ? bg_sky->get_rid() : RID());
}

void Environment::set_sky_custom_fov(float p_scale) {
	// The value is kept as given. The 0 to 180 range in the property table is a hint for the
	// editor and does not limit calls from code, which holds for the other ranges there as well.
	bg_sky_custom_fov = p_scale;
	ENV_SERVER();
	vs->environment_set_sky_custom_fov(environment, p_scale);
}

void Environment::set_sky_orientation(const Basis &p_orientation) {
	// This basis is the one stored form of the sky's rotation. The radian and degree accessors
	// below compute their values from it and have no fields of their own, so they cannot drift
	// apart.
	bg_sky_orientation = p_orientation;
	ENV_SERVER();
	vs->environment_set_sky_orientation(environment, bg_sky_orientation);
}

void Environment::set_sky_rotation(const Vector3 &p_euler_rad) {
	// The whole orientation is replaced: any scale it had is gone.
	Basis orientation;
	orientation.set_euler(p_euler_rad);
	// Storing and sending are left to set_sky_orientation, so there is a single place where the
	// field changes and the server hears of it.
	set_sky_orientation(orientation);
}

void Environment::set_sky_rotation_degrees(const Vector3 &p_euler_deg) {
	// Converts each axis on its own and hands over to the radian version. For 90 degrees this
	// gives 90 * 3.1415927 / 180, about 1.5708.
	set_sky_rotation(Vector3(p_euler_deg.x * pi_f / 180.0f, p_euler_deg.y * pi_f / 180.0f, p_euler_deg.z * pi_f / 180.0f));
}

Vector3 Environment::get_sky_rotation() const {
	// The angles are worked out from the basis and are not the ones last set. A basis cannot tell
	// a full turn from none, so a rotation of 370 degrees about one axis reads back as about 10.
	// Code that needs the exact input must keep it itself.
	return bg_sky_orientation.get_euler();
}

Vector3 Environment::get_sky_rotation_degrees() const {
	// Builds on the radian getter, so the degrees have the same limits: equal orientation, but not
	// necessarily equal numbers to those passed in.
	const Vector3 r = get_sky_rotation();
	return Vector3(r.x * 180.0f / pi_f, r.y * 180.0f / pi_f, r.z * 180.0f / pi_f);
}

void Environment::set_bg_color(const Color &p_color) {
	// The colour is stored in every background mode, even those where validate_property hides it,
	// so it is still there when the mode changes back.
	bg_color = p_color;
	ENV_SERVER();
	vs->environment_set_bg_color(environment, bg_color);
}

void Environment::set_bg_energy(float p_energy) {
	// Background energy has a server call of its own and is separate from ambient_energy, which
	// goes out with the ambient group.
	bg_energy = p_energy;
	ENV_SERVER();
	vs->environment_set_bg_energy(environment, p_energy);
}

void Environment::set_canvas_max_layer(int p_max_layer) {
	// The layer limit may be negative; the editor offers -1000 to 1000.
	bg_canvas_max_layer = p_max_layer;
	ENV_SERVER();
	vs->environment_set_canvas_max_layer(environment, p_max_layer);
}

void Environment::set_camera_feed_id(int p_camera_feed_id) {
	// Besides this setter, the constructor sends the field's initial value, so the server knows
	// the feed before anyone sets it.
	camera_feed_id = p_camera_feed_id;
	ENV_SERVER();
	vs->environment_set_camera_feed_id(environment, p_camera_feed_id);
}

// ---- Settings that push a group ----

#define ENV_SETTER(m_setter, m_type, m_field, m_push) \
	void Environment::m_setter(m_type p_value) {      \
		m_field = p_value;                            \
		m_push();                                     \
	}

// Each line expands to a complete setter: store the value, then push the whole group. Values are
// neither clamped nor compared with the old one, so setting four values of one group sends the
// group four times. The last argument decides which server call carries the field; naming the
// wrong push would still compile, but the change would reach the server only when the right group
// is next sent.
ENV_SETTER(set_ambient_light_color, const Color &, ambient_color, _push_ambient_light)
ENV_SETTER(set_ambient_light_energy, float, ambient_energy, _push_ambient_light)
ENV_SETTER(set_ambient_light_sky_contribution, float, ambient_sky_contribution, _push_ambient_light)

ENV_SETTER(set_tonemapper, ToneMapper, tone_mapper, _push_tonemap)
ENV_SETTER(set_tonemap_exposure, float, tonemap_exposure, _push_tonemap)
ENV_SETTER(set_tonemap_white, float, tonemap_white, _push_tonemap)
ENV_SETTER(set_tonemap_auto_exposure, bool, tonemap_auto_exposure, _push_tonemap)
ENV_SETTER(set_tonemap_auto_exposure_max, float, tonemap_auto_exposure_max, _push_tonemap)
ENV_SETTER(set_tonemap_auto_exposure_min, float, tonemap_auto_exposure_min, _push_tonemap)
ENV_SETTER(set_tonemap_auto_exposure_speed, float, tonemap_auto_exposure_speed, _push_tonemap)
ENV_SETTER(set_tonemap_auto_exposure_grey, float, tonemap_auto_exposure_grey, _push_tonemap)

ENV_SETTER(set_adjustment_enable, bool, adjustment_enabled, _push_adjustment)
ENV_SETTER(set_adjustment_brightness, float, adjustment_brightness, _push_adjustment)
ENV_SETTER(set_adjustment_contrast, float, adjustment_contrast, _push_adjustment)
ENV_SETTER(set_adjustment_saturation, float, adjustment_saturation, _push_adjustment)

ENV_SETTER(set_ssr_enabled, bool, ssr_enabled, _push_ssr)
ENV_SETTER(set_ssr_max_steps, int, ssr_max_steps, _push_ssr)
ENV_SETTER(set_ssr_fade_in, float, ssr_fade_in, _push_ssr)
ENV_SETTER(set_ssr_fade_out, float, ssr_fade_out, _push_ssr)
ENV_SETTER(set_ssr_depth_tolerance, float, ssr_depth_tolerance, _push_ssr)
ENV_SETTER(set_ssr_rough, bool, ssr_roughness, _push_ssr)

ENV_SETTER(set_ssao_enabled, bool, ssao_enabled, _push_ssao)
ENV_SETTER(set_ssao_radius, float, ssao_radius, _push_ssao)
ENV_SETTER(set_ssao_intensity, float, ssao_intensity, _push_ssao)
ENV_SETTER(set_ssao_radius2, float, ssao_radius2, _push_ssao)
ENV_SETTER(set_ssao_intensity2, float, ssao_intensity2, _push_ssao)
ENV_SETTER(set_ssao_bias, float, ssao_bias, _push_ssao)
ENV_SETTER(set_ssao_direct_light_affect, float, ssao_direct_light_affect, _push_ssao)
ENV_SETTER(set_ssao_ao_channel_affect, float, ssao_ao_channel_affect, _push_ssao)
ENV_SETTER(set_ssao_color, const Color &, ssao_color, _push_ssao)
ENV_SETTER(set_ssao_blur, SSAOBlur, ssao_blur, _push_ssao)
ENV_SETTER(set_ssao_quality, SSAOQuality, ssao_quality, _push_ssao)
ENV_SETTER(set_ssao_edge_sharpness, float, ssao_edge_sharpness, _push_ssao)

ENV_SETTER(set_glow_enabled, bool, glow_enabled, _push_glow)
ENV_SETTER(set_glow_intensity, float, glow_intensity, _push_glow)
ENV_SETTER(set_glow_strength, float, glow_strength, _push_glow)
ENV_SETTER(set_glow_bloom, float, glow_bloom, _push_glow)
ENV_SETTER(set_glow_blend_mode, GlowBlendMode, glow_blend_mode, _push_glow)
ENV_SETTER(set_glow_hdr_bleed_threshold, float, glow_hdr_bleed_threshold, _push_glow)
ENV_SETTER(set_glow_hdr_luminance_cap, float, glow_hdr_luminance_cap, _push_glow)
ENV_SETTER(set_glow_hdr_bleed_scale, float, glow_hdr_bleed_scale, _push_glow)
ENV_SETTER(set_glow_bicubic_upscale, bool, glow_bicubic_upscale, _push_glow)

ENV_SETTER(set_dof_blur_far_enabled, bool, dof_blur_far_enabled, _push_dof_blur_far)
ENV_SETTER(set_dof_blur_far_distance, float, dof_blur_far_distance, _push_dof_blur_far)
ENV_SETTER(set_dof_blur_far_transition, float, dof_blur_far_transition, _push_dof_blur_far)
ENV_SETTER(set_dof_blur_far_amount, float, dof_blur_far_amount, _push_dof_blur_far)
ENV_SETTER(set_dof_blur_far_quality, DOFBlurQuality, dof_blur_far_quality, _push_dof_blur_far)

ENV_SETTER(set_dof_blur_near_enabled, bool, dof_blur_near_enabled, _push_dof_blur_near)
ENV_SETTER(set_dof_blur_near_distance, float, dof_blur_near_distance, _push_dof_blur_near)
ENV_SETTER(set_dof_blur_near_transition, float, dof_blur_near_transition, _push_dof_blur_near)
ENV_SETTER(set_dof_blur_near_amount, float, dof_blur_near_amount, _push_dof_blur_near)
ENV_SETTER(set_dof_blur_near_quality, DOFBlurQuality, dof_blur_near_quality, _push_dof_blur_near)

ENV_SETTER(set_fog_enabled, bool, fog_enabled, _push_fog)
ENV_SETTER(set_fog_color, const Color &, fog_color, _push_fog)
ENV_SETTER(set_fog_sun_color, const Color &, fog_sun_color, _push_fog)
ENV_SETTER(set_fog_sun_amount, float, fog_sun_amount, _push_fog)

ENV_SETTER(set_fog_depth_enabled, bool, fog_depth_enabled, _push_fog_depth)
ENV_SETTER(set_fog_depth_begin, float, fog_depth_begin, _push_fog_depth)
ENV_SETTER(set_fog_depth_end, float, fog_depth_end, _push_fog_depth)
ENV_SETTER(set_fog_depth_curve, float, fog_depth_curve, _push_fog_depth)
ENV_SETTER(set_fog_transmit_enabled, bool, fog_transmit_enabled, _push_fog_depth)
ENV_SETTER(set_fog_transmit_curve, float, fog_transmit_curve, _push_fog_depth)

ENV_SETTER(set_fog_height_enabled, bool, fog_height_enabled, _push_fog_height)
ENV_SETTER(set_fog_height_min, float, fog_height_min, _push_fog_height)
ENV_SETTER(set_fog_height_max, float, fog_height_max, _push_fog_height)
ENV_SETTER(set_fog_height_curve, float, fog_height_curve, _push_fog_height)

#undef ENV_SETTER

void Environment::set_adjustment_color_correction(const Ref<Texture> &p_ramp) {
	// Written out by hand instead of through ENV_SETTER because an unchanged texture skips the
	// assignment. The push below runs in either case, since the same texture may by then have a
	// different handle.
	if (adjustment_color_correction != p_ramp) {
		adjustment_color_correction = p_ramp;
	}
	_push_adjustment();
}

void Environment::set_glow_level(int p_level, bool p_enabled) {
	// A level outside 0 to MAX_GLOW_LEVELS - 1 is reported as an error and ends the call, leaving
	// the mask untouched and sending nothing. It also keeps the shifts below within the mask.
	ERR_FAIL_INDEX(p_level, VisualServer::MAX_GLOW_LEVELS);
	if (p_enabled) {
		// Sets one bit and leaves the others: with level 0 on, the mask is 1, and enabling level 2
		// adds 1 << 2 = 4 to give 5.
		glow_levels |= (1 << p_level);
	} else {
		// Clears the one bit by masking with its complement: 5 with level 2 switched off is 5 & ~4
		// = 1. Clearing a bit that is already clear changes nothing.
		glow_levels &= ~(1 << p_level);
	}
	_push_glow();
}

bool Environment::is_glow_level_enabled(int p_level) const {
	// An invalid level reports an error and reads as disabled.
	ERR_FAIL_INDEX_V(p_level, VisualServer::MAX_GLOW_LEVELS, false);
	return (glow_levels & (1 << p_level)) != 0;
}

#undef ENV_SERVER

// ---- Property visibility ----

void Environment::validate_property(PropertyInfo &p_property) const {
	const String &name = p_property.name;
	// Two modes draw a sky, and the sky properties are shown in both. The colour test below
	// likewise accepts two modes, so BG_COLOR_SKY shows sky and colour properties together.
	const bool shows_sky = bg_mode == BG_SKY || bg_mode == BG_COLOR_SKY;

	// The chain of tests only ever narrows what was registered. A property that no test matches
	// keeps the usage given to it in the property table.
	if (name == "background_sky_rotation" || name == "background_sky_rotation_degrees") {
		// Views of the orientation, which is stored itself: storing them too would make a
		// reload rebuild the orientation from angles and lose its scale.
		if (!shows_sky) {
			// Taking the storage bit out of usage_hidden matters here: the plain value would turn
			// storing on for two properties that are registered without it.
			p_property.usage = usage_hidden & ~PROPERTY_USAGE_STORAGE;
		}
	} else if (name == "background_sky" || name == "background_sky_custom_fov" || name == "background_sky_orientation" ||
			name == "ambient_light_sky_contribution") {
		// Unlike the angles above, these are real settings, so they stay stored while hidden and
		// survive a save made in another background mode.
		if (!shows_sky) {
			p_property.usage = usage_hidden;
		}
	}
	// From here on the tests stand alone instead of in one chain, so that a name can still reach
	// the group and back-end checks below.
	if (name == "background_color" && bg_mode != BG_COLOR && bg_mode != BG_COLOR_SKY) {
		p_property.usage = usage_hidden;
	}
	if (name == "background_canvas_max_layer" && bg_mode != BG_CANVAS) {
		p_property.usage = usage_hidden;
	}
	// Uses the no-editor usage without the internal flag that usage_hidden adds.
	if (name == "background_camera_feed_id" && bg_mode != BG_CAMERA_FEED) {
		p_property.usage = PROPERTY_USAGE_NOEDITOR;
	}

	// A switched-off group hides everything but its switch.
	static const char *const switched_groups[] = { "fog_", "auto_exposure_", "ss_reflections_", "ssao_", "dof_blur_far_",
		"dof_blur_near_", "glow_", "adjustment_" };
	// A group takes part by its prefix, and its switch must be called exactly prefix plus
	// "enabled", as "ssao_" with "ssao_enabled". The tone mapping group has no switch and so is
	// absent. The fog_depth_ and fog_height_ names fall under "fog_": they vanish with the main
	// fog switch, while fog_depth_enabled and fog_height_enabled hide nothing themselves.
	for (const char *prefix : switched_groups) {
		const String switch_name = String(prefix) + "enabled";
		// The cheap name tests come first, so the switch is read through the property system only
		// for a property of that group. Leaving out the switch itself is what keeps a disabled
		// group possible to turn on again. With fog off, "fog_color" is hidden and "fog_enabled"
		// stays.
		if (name.begins_with(prefix) && name != switch_name && get(StringName(switch_name)).is_zero()) {
			p_property.usage = usage_hidden;
			// Nothing further down could change the result, as the back-end check would assign the
			// same usage.
			return;
		}
	}

	// Effects a reduced back end does not draw are hidden, switches included.
	VisualServer *vs = VisualServer::get_singleton();
	// With no server there is no back end to ask, and the properties keep the usage they have so
	// far.
	if (vs && vs->is_reduced_backend()) {
		static const char *const high_end_prefixes[] = { "auto_exposure_", "tonemap_", "ss_reflections_", "ssao_" };
		// The match is on the prefix alone, so "ssao_enabled" is hidden here along with the rest
		// of its group. The stored values are kept, so a project moved to a full back end gets its
		// settings back.
		for (const char *prefix : high_end_prefixes) {
			if (name.begins_with(prefix)) {
				p_property.usage = usage_hidden;
				// The prefixes do not overlap, so one match settles it.
				break;
			}
		}
	}
}

// ---- Registration ----

void Environment::register_methods() {
	// Property groups, properties and constants are registered under this name, while the method
	// bindings get their class from the member pointer.
	const StringName cls = get_class_static();

	// Bindings come before the property table because the table refers to setters and getters by
	// these strings. The compiler cannot check that link: a method renamed here has to be renamed
	// in the table too.
	ClassDB::bind_method("set_background", &Environment::set_background);
	ClassDB::bind_method("set_sky", &Environment::set_sky);
	ClassDB::bind_method("set_sky_custom_fov", &Environment::set_sky_custom_fov);
	ClassDB::bind_method("set_sky_orientation", &Environment::set_sky_orientation);
	ClassDB::bind_method("set_sky_rotation", &Environment::set_sky_rotation);
	ClassDB::bind_method("set_sky_rotation_degrees", &Environment::set_sky_rotation_degrees);
	ClassDB::bind_method("set_bg_color", &Environment::set_bg_color);
	ClassDB::bind_method("set_bg_energy", &Environment::set_bg_energy);
	ClassDB::bind_method("set_canvas_max_layer", &Environment::set_canvas_max_layer);
	ClassDB::bind_method("set_ambient_light_color", &Environment::set_ambient_light_color);
	ClassDB::bind_method("set_ambient_light_energy", &Environment::set_ambient_light_energy);
	ClassDB::bind_method("set_ambient_light_sky_contribution", &Environment::set_ambient_light_sky_contribution);
	ClassDB::bind_method("set_camera_feed_id", &Environment::set_camera_feed_id);

	// The matching getters, again under their C++ names. Where a property is called something
	// else, as "background_mode" is, the table further down makes the connection.
	ClassDB::bind_method("get_background", &Environment::get_background);
	ClassDB::bind_method("get_sky", &Environment::get_sky);
	ClassDB::bind_method("get_sky_custom_fov", &Environment::get_sky_custom_fov);
	ClassDB::bind_method("get_sky_orientation", &Environment::get_sky_orientation);
	ClassDB::bind_method("get_sky_rotation", &Environment::get_sky_rotation);
	ClassDB::bind_method("get_sky_rotation_degrees", &Environment::get_sky_rotation_degrees);
	ClassDB::bind_method("get_bg_color", &Environment::get_bg_color);
	ClassDB::bind_method("get_bg_energy", &Environment::get_bg_energy);
	ClassDB::bind_method("get_canvas_max_layer", &Environment::get_canvas_max_layer);
	ClassDB::bind_method("get_ambient_light_color", &Environment::get_ambient_light_color);
	ClassDB::bind_method("get_ambient_light_energy", &Environment::get_ambient_light_energy);
	ClassDB::bind_method("get_ambient_light_sky_contribution", &Environment::get_ambient_light_sky_contribution);
	ClassDB::bind_method("get_camera_feed_id", &Environment::get_camera_feed_id);

// Binds a setter and its getter in one line. The names are made from the C++ identifiers with the
// # operator, so the script name cannot differ from the method's own. It expands to two
// statements, so it must not be used as the body of an if without braces.
#define ENV_BIND(m_setter, m_getter)                         \
	ClassDB::bind_method(#m_setter, &Environment::m_setter); \
	ClassDB::bind_method(#m_getter, &Environment::m_getter)

	ENV_BIND(set_fog_enabled, is_fog_enabled);
	ENV_BIND(set_fog_color, get_fog_color);
	ENV_BIND(set_fog_sun_color, get_fog_sun_color);
	ENV_BIND(set_fog_sun_amount, get_fog_sun_amount);
	ENV_BIND(set_fog_depth_enabled, is_fog_depth_enabled);
	ENV_BIND(set_fog_depth_begin, get_fog_depth_begin);
	ENV_BIND(set_fog_depth_end, get_fog_depth_end);
	ENV_BIND(set_fog_depth_curve, get_fog_depth_curve);
	ENV_BIND(set_fog_transmit_enabled, is_fog_transmit_enabled);
	ENV_BIND(set_fog_transmit_curve, get_fog_transmit_curve);
	ENV_BIND(set_fog_height_enabled, is_fog_height_enabled);
	ENV_BIND(set_fog_height_min, get_fog_height_min);
	ENV_BIND(set_fog_height_max, get_fog_height_max);
	ENV_BIND(set_fog_height_curve, get_fog_height_curve);

	// The auto exposure accessors carry a tonemap_ prefix here, but their properties start with
	// auto_exposure_. The visibility rules go by the property names.
	ENV_BIND(set_tonemapper, get_tonemapper);
	ENV_BIND(set_tonemap_exposure, get_tonemap_exposure);
	ENV_BIND(set_tonemap_white, get_tonemap_white);
	ENV_BIND(set_tonemap_auto_exposure, get_tonemap_auto_exposure);
	ENV_BIND(set_tonemap_auto_exposure_max, get_tonemap_auto_exposure_max);
	ENV_BIND(set_tonemap_auto_exposure_min, get_tonemap_auto_exposure_min);
	ENV_BIND(set_tonemap_auto_exposure_speed, get_tonemap_auto_exposure_speed);
	ENV_BIND(set_tonemap_auto_exposure_grey, get_tonemap_auto_exposure_grey);

	ENV_BIND(set_ssr_enabled, is_ssr_enabled);
	ENV_BIND(set_ssr_max_steps, get_ssr_max_steps);
	ENV_BIND(set_ssr_fade_in, get_ssr_fade_in);
	ENV_BIND(set_ssr_fade_out, get_ssr_fade_out);
	ENV_BIND(set_ssr_depth_tolerance, get_ssr_depth_tolerance);
	ENV_BIND(set_ssr_rough, is_ssr_rough);

	ENV_BIND(set_ssao_enabled, is_ssao_enabled);
	ENV_BIND(set_ssao_radius, get_ssao_radius);
	ENV_BIND(set_ssao_intensity, get_ssao_intensity);
	ENV_BIND(set_ssao_radius2, get_ssao_radius2);
	ENV_BIND(set_ssao_intensity2, get_ssao_intensity2);
	ENV_BIND(set_ssao_bias, get_ssao_bias);
	ENV_BIND(set_ssao_direct_light_affect, get_ssao_direct_light_affect);
	ENV_BIND(set_ssao_ao_channel_affect, get_ssao_ao_channel_affect);
	ENV_BIND(set_ssao_color, get_ssao_color);
	ENV_BIND(set_ssao_blur, get_ssao_blur);
	ENV_BIND(set_ssao_quality, get_ssao_quality);
	ENV_BIND(set_ssao_edge_sharpness, get_ssao_edge_sharpness);

	ENV_BIND(set_dof_blur_far_enabled, is_dof_blur_far_enabled);
	ENV_BIND(set_dof_blur_far_distance, get_dof_blur_far_distance);
	ENV_BIND(set_dof_blur_far_transition, get_dof_blur_far_transition);
	ENV_BIND(set_dof_blur_far_amount, get_dof_blur_far_amount);
	ENV_BIND(set_dof_blur_far_quality, get_dof_blur_far_quality);

	ENV_BIND(set_dof_blur_near_enabled, is_dof_blur_near_enabled);
	ENV_BIND(set_dof_blur_near_distance, get_dof_blur_near_distance);
	ENV_BIND(set_dof_blur_near_transition, get_dof_blur_near_transition);
	ENV_BIND(set_dof_blur_near_amount, get_dof_blur_near_amount);
	ENV_BIND(set_dof_blur_near_quality, get_dof_blur_near_quality);

	ENV_BIND(set_glow_enabled, is_glow_enabled);
	// The one pair in this list that takes an extra argument, the level. The seven glow_levels
	// properties share it and supply the level through their index.
	ENV_BIND(set_glow_level, is_glow_level_enabled);
	ENV_BIND(set_glow_intensity, get_glow_intensity);
	ENV_BIND(set_glow_strength, get_glow_strength);
	ENV_BIND(set_glow_bloom, get_glow_bloom);
	ENV_BIND(set_glow_blend_mode, get_glow_blend_mode);
	ENV_BIND(set_glow_hdr_bleed_threshold, get_glow_hdr_bleed_threshold);
	ENV_BIND(set_glow_hdr_luminance_cap, get_glow_hdr_luminance_cap);
	ENV_BIND(set_glow_hdr_bleed_scale, get_glow_hdr_bleed_scale);
	ENV_BIND(set_glow_bicubic_upscale, is_glow_bicubic_upscale_enabled);

	ENV_BIND(set_adjustment_enable, is_adjustment_enabled);
	ENV_BIND(set_adjustment_brightness, get_adjustment_brightness);
	ENV_BIND(set_adjustment_contrast, get_adjustment_contrast);
	ENV_BIND(set_adjustment_saturation, get_adjustment_saturation);
	ENV_BIND(set_adjustment_color_correction, get_adjustment_color_correction);

#undef ENV_BIND

	// Heading and name prefix of one section in the property list.
	struct Group {
		const char *name;
		const char *prefix;
	};
	// One row of the table: what PropertyInfo needs, plus the accessor names and the index that
	// add_property takes.
	struct Property {
		Variant::Type type;
		const char *name;
		PropertyHint hint;
		const char *hint_string;
		const char *setter;
		const char *getter;
		// Given per row because two rows differ from the default: the radian rotation has 0, so it
		// is neither shown nor stored, and the degree rotation is for the editor only. Both are
		// derived from background_sky_orientation, which is the stored one.
		uint32_t usage;
		// Holds -1 for accessors that take just the value. From 0 up it is the first argument of a
		// shared pair: "glow_levels/3" has index 2, so it sets level 2, which is the bit with
		// value 4. The names count from 1 and the indices from 0.
		int index;
	};
	const uint32_t usage = PROPERTY_USAGE_DEFAULT;
	const PropertyHint none = PROPERTY_HINT_NONE;
	const PropertyHint range = PROPERTY_HINT_RANGE;
	const PropertyHint exp_range = PROPERTY_HINT_EXP_RANGE;
	const PropertyHint easing = PROPERTY_HINT_EXP_EASING;
	const PropertyHint enumeration = PROPERTY_HINT_ENUM;
	// Shared by the SSAO and both depth of field quality rows. Enum labels stand for values by
	// position, counting from 0, so labels here and in the other enumeration rows must follow the
	// order of the C++ enumerators.
	const char *const quality = "Low,Medium,High";
	// A property with a null name opens the next group.
	const Group groups[] = { { "Background", "background_" }, { "Ambient Light", "ambient_light_" }, { "Fog", "fog_" },
		{ "Tonemap", "tonemap_" }, { "Auto Exposure", "auto_exposure_" }, { "SS Reflections", "ss_reflections_" },
		{ "SSAO", "ssao_" }, { "DOF Far Blur", "dof_blur_far_" }, { "DOF Near Blur", "dof_blur_near_" },
		{ "Glow", "glow_" }, { "Adjustments", "adjustment_" } };
	// The null name marks it as a separator. Its other fields are never read, because the loop
	// below moves on before using them.
	const Property group_start = { Variant::NIL, nullptr, none, nullptr, nullptr, nullptr, 0, -1 };
	// Separators are paired with groups by position: the first opens "Background", the second
	// "Ambient Light", and so on through eleven of each. A separator without its entry in groups
	// would make the loop read past the end of that array, and one in the wrong place would put
	// properties under the wrong heading. Names in the first string column are also what
	// validate_property compares and what stored settings are keyed by, so renaming one affects
	// both.
	const Property properties[] = {
		group_start,
		{ Variant::INT, "background_mode", enumeration, "Clear Color,Custom Color,Sky,Color+Sky,Canvas,Keep,Camera Feed", "set_background", "get_background", usage, -1 },
		{ Variant::OBJECT, "background_sky", PROPERTY_HINT_RESOURCE_TYPE, "Sky", "set_sky", "get_sky", usage, -1 },
		{ Variant::REAL, "background_sky_custom_fov", range, "0,180,0.1", "set_sky_custom_fov", "get_sky_custom_fov", usage, -1 },
		{ Variant::BASIS, "background_sky_orientation", none, "", "set_sky_orientation", "get_sky_orientation", usage, -1 },
		{ Variant::VECTOR3, "background_sky_rotation", none, "", "set_sky_rotation", "get_sky_rotation", 0, -1 },
		{ Variant::VECTOR3, "background_sky_rotation_degrees", none, "", "set_sky_rotation_degrees", "get_sky_rotation_degrees", PROPERTY_USAGE_EDITOR, -1 },
		{ Variant::COLOR, "background_color", none, "", "set_bg_color", "get_bg_color", usage, -1 },
		{ Variant::REAL, "background_energy", range, "0,16,0.01", "set_bg_energy", "get_bg_energy", usage, -1 },
		{ Variant::INT, "background_canvas_max_layer", range, "-1000,1000,1", "set_canvas_max_layer", "get_canvas_max_layer", usage, -1 },
		{ Variant::INT, "background_camera_feed_id", range, "1,10,1", "set_camera_feed_id", "get_camera_feed_id", usage, -1 },
		group_start,
		{ Variant::COLOR, "ambient_light_color", none, "", "set_ambient_light_color", "get_ambient_light_color", usage, -1 },
		{ Variant::REAL, "ambient_light_energy", range, "0,16,0.01", "set_ambient_light_energy", "get_ambient_light_energy", usage, -1 },
		{ Variant::REAL, "ambient_light_sky_contribution", range, "0,1,0.01", "set_ambient_light_sky_contribution", "get_ambient_light_sky_contribution", usage, -1 },
		group_start,
		{ Variant::BOOL, "fog_enabled", none, "", "set_fog_enabled", "is_fog_enabled", usage, -1 },
		{ Variant::COLOR, "fog_color", none, "", "set_fog_color", "get_fog_color", usage, -1 },
		{ Variant::COLOR, "fog_sun_color", none, "", "set_fog_sun_color", "get_fog_sun_color", usage, -1 },
		{ Variant::REAL, "fog_sun_amount", range, "0,1,0.01", "set_fog_sun_amount", "get_fog_sun_amount", usage, -1 },
		{ Variant::BOOL, "fog_depth_enabled", none, "", "set_fog_depth_enabled", "is_fog_depth_enabled", usage, -1 },
		{ Variant::REAL, "fog_depth_begin", range, "0,4000,0.1", "set_fog_depth_begin", "get_fog_depth_begin", usage, -1 },
		{ Variant::REAL, "fog_depth_end", range, "0,4000,0.1,or_greater", "set_fog_depth_end", "get_fog_depth_end", usage, -1 },
		{ Variant::REAL, "fog_depth_curve", easing, "", "set_fog_depth_curve", "get_fog_depth_curve", usage, -1 },
		{ Variant::BOOL, "fog_transmit_enabled", none, "", "set_fog_transmit_enabled", "is_fog_transmit_enabled", usage, -1 },
		{ Variant::REAL, "fog_transmit_curve", easing, "", "set_fog_transmit_curve", "get_fog_transmit_curve", usage, -1 },
		{ Variant::BOOL, "fog_height_enabled", none, "", "set_fog_height_enabled", "is_fog_height_enabled", usage, -1 },
		{ Variant::REAL, "fog_height_min", range, "-4000,4000,0.1,or_lesser,or_greater", "set_fog_height_min", "get_fog_height_min", usage, -1 },
		{ Variant::REAL, "fog_height_max", range, "-4000,4000,0.1,or_lesser,or_greater", "set_fog_height_max", "get_fog_height_max", usage, -1 },
		{ Variant::REAL, "fog_height_curve", easing, "", "set_fog_height_curve", "get_fog_height_curve", usage, -1 },
		group_start,
		{ Variant::INT, "tonemap_mode", enumeration, "Linear,Reinhard,Filmic,ACES", "set_tonemapper", "get_tonemapper", usage, -1 },
		{ Variant::REAL, "tonemap_exposure", range, "0,16,0.01", "set_tonemap_exposure", "get_tonemap_exposure", usage, -1 },
		{ Variant::REAL, "tonemap_white", range, "0,16,0.01", "set_tonemap_white", "get_tonemap_white", usage, -1 },
		group_start,
		{ Variant::BOOL, "auto_exposure_enabled", none, "", "set_tonemap_auto_exposure", "get_tonemap_auto_exposure", usage, -1 },
		{ Variant::REAL, "auto_exposure_scale", range, "0.01,64,0.01", "set_tonemap_auto_exposure_grey", "get_tonemap_auto_exposure_grey", usage, -1 },
		{ Variant::REAL, "auto_exposure_min_luma", range, "0,16,0.01", "set_tonemap_auto_exposure_min", "get_tonemap_auto_exposure_min", usage, -1 },
		{ Variant::REAL, "auto_exposure_max_luma", range, "0,16,0.01", "set_tonemap_auto_exposure_max", "get_tonemap_auto_exposure_max", usage, -1 },
		{ Variant::REAL, "auto_exposure_speed", range, "0.01,64,0.01", "set_tonemap_auto_exposure_speed", "get_tonemap_auto_exposure_speed", usage, -1 },
		group_start,
		{ Variant::BOOL, "ss_reflections_enabled", none, "", "set_ssr_enabled", "is_ssr_enabled", usage, -1 },
		{ Variant::INT, "ss_reflections_max_steps", range, "1,512,1", "set_ssr_max_steps", "get_ssr_max_steps", usage, -1 },
		{ Variant::REAL, "ss_reflections_fade_in", easing, "", "set_ssr_fade_in", "get_ssr_fade_in", usage, -1 },
		{ Variant::REAL, "ss_reflections_fade_out", easing, "", "set_ssr_fade_out", "get_ssr_fade_out", usage, -1 },
		{ Variant::REAL, "ss_reflections_depth_tolerance", range, "0.1,128,0.1", "set_ssr_depth_tolerance", "get_ssr_depth_tolerance", usage, -1 },
		{ Variant::BOOL, "ss_reflections_roughness", none, "", "set_ssr_rough", "is_ssr_rough", usage, -1 },
		group_start,
		{ Variant::BOOL, "ssao_enabled", none, "", "set_ssao_enabled", "is_ssao_enabled", usage, -1 },
		{ Variant::REAL, "ssao_radius", range, "0.1,128,0.01", "set_ssao_radius", "get_ssao_radius", usage, -1 },
		{ Variant::REAL, "ssao_intensity", range, "0.0,128,0.01", "set_ssao_intensity", "get_ssao_intensity", usage, -1 },
		{ Variant::REAL, "ssao_radius2", range, "0.0,128,0.01", "set_ssao_radius2", "get_ssao_radius2", usage, -1 },
		{ Variant::REAL, "ssao_intensity2", range, "0.0,128,0.01", "set_ssao_intensity2", "get_ssao_intensity2", usage, -1 },
		{ Variant::REAL, "ssao_bias", range, "0.001,8,0.001", "set_ssao_bias", "get_ssao_bias", usage, -1 },
		{ Variant::REAL, "ssao_light_affect", range, "0.00,1,0.01", "set_ssao_direct_light_affect", "get_ssao_direct_light_affect", usage, -1 },
		{ Variant::REAL, "ssao_ao_channel_affect", range, "0.00,1,0.01", "set_ssao_ao_channel_affect", "get_ssao_ao_channel_affect", usage, -1 },
		{ Variant::COLOR, "ssao_color", PROPERTY_HINT_COLOR_NO_ALPHA, "", "set_ssao_color", "get_ssao_color", usage, -1 },
		{ Variant::INT, "ssao_quality", enumeration, quality, "set_ssao_quality", "get_ssao_quality", usage, -1 },
		{ Variant::INT, "ssao_blur", enumeration, "Disabled,1x1,2x2,3x3", "set_ssao_blur", "get_ssao_blur", usage, -1 },
		{ Variant::REAL, "ssao_edge_sharpness", range, "0,32,0.01", "set_ssao_edge_sharpness", "get_ssao_edge_sharpness", usage, -1 },
		group_start,
		{ Variant::BOOL, "dof_blur_far_enabled", none, "", "set_dof_blur_far_enabled", "is_dof_blur_far_enabled", usage, -1 },
		{ Variant::REAL, "dof_blur_far_distance", exp_range, "0.01,8192,0.01", "set_dof_blur_far_distance", "get_dof_blur_far_distance", usage, -1 },
		{ Variant::REAL, "dof_blur_far_transition", exp_range, "0.01,8192,0.01", "set_dof_blur_far_transition", "get_dof_blur_far_transition", usage, -1 },
		{ Variant::REAL, "dof_blur_far_amount", range, "0,1,0.01", "set_dof_blur_far_amount", "get_dof_blur_far_amount", usage, -1 },
		{ Variant::INT, "dof_blur_far_quality", enumeration, quality, "set_dof_blur_far_quality", "get_dof_blur_far_quality", usage, -1 },
		group_start,
		{ Variant::BOOL, "dof_blur_near_enabled", none, "", "set_dof_blur_near_enabled", "is_dof_blur_near_enabled", usage, -1 },
		{ Variant::REAL, "dof_blur_near_distance", exp_range, "0.01,8192,0.01", "set_dof_blur_near_distance", "get_dof_blur_near_distance", usage, -1 },
		{ Variant::REAL, "dof_blur_near_transition", exp_range, "0.01,8192,0.01", "set_dof_blur_near_transition", "get_dof_blur_near_transition", usage, -1 },
		{ Variant::REAL, "dof_blur_near_amount", range, "0,1,0.01", "set_dof_blur_near_amount", "get_dof_blur_near_amount", usage, -1 },
		{ Variant::INT, "dof_blur_near_quality", enumeration, quality, "set_dof_blur_near_quality", "get_dof_blur_near_quality", usage, -1 },
		group_start,
		{ Variant::BOOL, "glow_enabled", none, "", "set_glow_enabled", "is_glow_enabled", usage, -1 },
		{ Variant::BOOL, "glow_levels/1", none, "", "set_glow_level", "is_glow_level_enabled", usage, 0 },
		{ Variant::BOOL, "glow_levels/2", none, "", "set_glow_level", "is_glow_level_enabled", usage, 1 },
		{ Variant::BOOL, "glow_levels/3", none, "", "set_glow_level", "is_glow_level_enabled", usage, 2 },
		{ Variant::BOOL, "glow_levels/4", none, "", "set_glow_level", "is_glow_level_enabled", usage, 3 },
		{ Variant::BOOL, "glow_levels/5", none, "", "set_glow_level", "is_glow_level_enabled", usage, 4 },
		{ Variant::BOOL, "glow_levels/6", none, "", "set_glow_level", "is_glow_level_enabled", usage, 5 },
		{ Variant::BOOL, "glow_levels/7", none, "", "set_glow_level", "is_glow_level_enabled", usage, 6 },
		{ Variant::REAL, "glow_intensity", range, "0.0,8.0,0.01", "set_glow_intensity", "get_glow_intensity", usage, -1 },
		{ Variant::REAL, "glow_strength", range, "0.0,2.0,0.01", "set_glow_strength", "get_glow_strength", usage, -1 },
		{ Variant::REAL, "glow_bloom", range, "0.0,1.0,0.01", "set_glow_bloom", "get_glow_bloom", usage, -1 },
		{ Variant::INT, "glow_blend_mode", enumeration, "Additive,Screen,Softlight,Replace", "set_glow_blend_mode", "get_glow_blend_mode", usage, -1 },
		{ Variant::REAL, "glow_hdr_threshold", range, "0.0,4.0,0.01", "set_glow_hdr_bleed_threshold", "get_glow_hdr_bleed_threshold", usage, -1 },
		{ Variant::REAL, "glow_hdr_luminance_cap", range, "0.0,256.0,0.01", "set_glow_hdr_luminance_cap", "get_glow_hdr_luminance_cap", usage, -1 },
		{ Variant::REAL, "glow_hdr_scale", range, "0.0,4.0,0.01", "set_glow_hdr_bleed_scale", "get_glow_hdr_bleed_scale", usage, -1 },
		{ Variant::BOOL, "glow_bicubic_upscale", none, "", "set_glow_bicubic_upscale", "is_glow_bicubic_upscale_enabled", usage, -1 },
		group_start,
		{ Variant::BOOL, "adjustment_enabled", none, "", "set_adjustment_enable", "is_adjustment_enabled", usage, -1 },
		{ Variant::REAL, "adjustment_brightness", range, "0.01,8,0.01", "set_adjustment_brightness", "get_adjustment_brightness", usage, -1 },
		{ Variant::REAL, "adjustment_contrast", range, "0.01,8,0.01", "set_adjustment_contrast", "get_adjustment_contrast", usage, -1 },
		{ Variant::REAL, "adjustment_saturation", range, "0.01,8,0.01", "set_adjustment_saturation", "get_adjustment_saturation", usage, -1 },
		{ Variant::OBJECT, "adjustment_color_correction", PROPERTY_HINT_RESOURCE_TYPE, "Texture", "set_adjustment_color_correction", "get_adjustment_color_correction", usage, -1 },
	};
	// Index of the group that the next separator will open.
	int group = 0;
	for (const Property &p : properties) {
		if (!p.name) {
			// The group has to be added ahead of its properties, as those that follow belong to
			// the group opened last.
			ClassDB::add_property_group(cls, groups[group].name, groups[group].prefix);
			group++;
			continue;
		}
		// The usage passed here is the starting point that validate_property may later replace for
		// a particular environment.
		ClassDB::add_property(cls, PropertyInfo(p.type, p.name, p.hint, p.hint_string, p.usage), p.setter, p.getter,
				p.index);
	}

	// Pairs script names with enumerator values. Order does not matter in this list, unlike in the
	// enum labels above, because each entry carries its own value; a new enumerator needs an entry
	// here to be reachable from scripts.
	const struct {
		const char *name;
		int32_t value;
	} constants[] = {
		{ "BG_KEEP", BG_KEEP },
		{ "BG_CLEAR_COLOR", BG_CLEAR_COLOR },
		{ "BG_COLOR", BG_COLOR },
		{ "BG_SKY", BG_SKY },
		{ "BG_COLOR_SKY", BG_COLOR_SKY },
		{ "BG_CANVAS", BG_CANVAS },
		{ "BG_CAMERA_FEED", BG_CAMERA_FEED },
		{ "BG_MAX", BG_MAX },
		{ "GLOW_BLEND_MODE_ADDITIVE", GLOW_BLEND_MODE_ADDITIVE },
		{ "GLOW_BLEND_MODE_SCREEN", GLOW_BLEND_MODE_SCREEN },
		{ "GLOW_BLEND_MODE_SOFTLIGHT", GLOW_BLEND_MODE_SOFTLIGHT },
		{ "GLOW_BLEND_MODE_REPLACE", GLOW_BLEND_MODE_REPLACE },
		{ "TONE_MAPPER_LINEAR", TONE_MAPPER_LINEAR },
		{ "TONE_MAPPER_REINHARDT", TONE_MAPPER_REINHARDT },
		{ "TONE_MAPPER_FILMIC", TONE_MAPPER_FILMIC },
		{ "TONE_MAPPER_ACES", TONE_MAPPER_ACES },
		{ "DOF_BLUR_QUALITY_LOW", DOF_BLUR_QUALITY_LOW },
		{ "DOF_BLUR_QUALITY_MEDIUM", DOF_BLUR_QUALITY_MEDIUM },
		{ "DOF_BLUR_QUALITY_HIGH", DOF_BLUR_QUALITY_HIGH },
		{ "SSAO_BLUR_DISABLED", SSAO_BLUR_DISABLED },
		{ "SSAO_BLUR_1x1", SSAO_BLUR_1x1 },
		{ "SSAO_BLUR_2x2", SSAO_BLUR_2x2 },
		{ "SSAO_BLUR_3x3", SSAO_BLUR_3x3 },
		{ "SSAO_QUALITY_LOW", SSAO_QUALITY_LOW },
		{ "SSAO_QUALITY_MEDIUM", SSAO_QUALITY_MEDIUM },
		{ "SSAO_QUALITY_HIGH", SSAO_QUALITY_HIGH },
	};
	for (const auto &constant : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), constant.name, constant.value);
	}
}

// ---- Life ----

Environment::Environment() {
	// An environment can be created with no server running. Its handle then stays at its default,
	// and the setters below just fill in the fields.
	VisualServer *vs = VisualServer::get_singleton();
	if (vs) {
		// Must come before anything that sends, since each push names this handle.
		environment = vs->environment_create();
		// Groups that are not sent anywhere in this constructor, such as glow and depth of field,
		// stay as the server created them until one of their setters runs.
		_push_ambient_light();
		vs->environment_set_camera_feed_id(environment, camera_feed_id);
	}
	// Outside the if on purpose: the fields get these starting values without a server too. With
	// one, each call also sends its whole group, so the remaining tone mapping, adjustment, SSAO
	// and fog fields reach the server along with the values named here.
	set_tonemapper(TONE_MAPPER_LINEAR);
	set_adjustment_enable(false);
	set_ssao_edge_sharpness(4.0f);
	set_ssao_quality(SSAO_QUALITY_MEDIUM);
	set_fog_color(Color(0.5f, 0.6f, 0.7f, 1.0f));
	set_fog_sun_color(Color(1.0f, 0.9f, 0.7f, 1.0f));
}

Environment::~Environment() {
	// The server may already be gone when a late environment is destroyed, so it is looked up
	// again and the handle is freed only if it is there.
	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->free(environment);
	}
	// Released after the handle, so the server's environment no longer refers to the ramp or the
	// sky when dropping the last reference destroys them.
	adjustment_color_correction.unref();
	bg_sky.unref();
}
