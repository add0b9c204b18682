/*
 * Keeps the settings of a reflection probe in the node and mirrors them to a probe held by the
 * visual server. The constructor creates that probe and the destructor frees it; in between, each
 * setter stores its value and then passes it on if a server exists, so the getters work without
 * one. Extents and origin offset depend on each other and go through one shared step that clamps
 * the offset and sends both. The registration at the end exposes the settings as properties, and
 * validate_property hides the ambient ones while the probe is not an interior.
 */
#include "scene/3d/reflection_probe.h"

#include "core/class_db.h"

namespace {

// Fetched anew for each use and possibly null, so callers test it before every call they make on
// it.
VisualServer *vs() {
	return VisualServer::get_singleton();
}

const double min_extent = 0.01;

// Keeps an offset component 0.01 inside its face: the margin is taken in double precision,
// so on an axis of the smallest extent (a float just below 0.01) it is a tiny negative
// number and even a zero offset moves across the centre by it.
float clamp_offset(float p_extent, float p_offset) {
	// With an extent of 1 the margin is 0.99: an offset of 2 becomes 0.99, -2 becomes -0.99, and
	// 0.5 is left alone.
	const double margin = double(p_extent) - min_extent;
	double o = p_offset;
	if (o < 0) {
		if (-o > margin) {
			o = -margin;
		}
	} else if (o > margin) {
		o = margin;
	}
	return float(o);
}

} // namespace

// The field defaults are not sent here. A default changed in the header therefore does not reach
// the server's probe until the matching setter is called.
ReflectionProbe::ReflectionProbe() {
	if (vs()) {
		probe = vs()->reflection_probe_create();
		// The node's own recorded base stays empty: the probe is the instance's base only.
		vs()->instance_set_base(get_instance(), probe);
	}
	// The size of the box is given by the extents, not by the node's scale.
	set_disable_scale(true);
}

ReflectionProbe::~ReflectionProbe() {
	if (vs()) {
		vs()->free(probe);
	}
}

// The value is stored and sent as given; the 0 to 1 range in register_methods is a hint on the
// property and is not enforced here.
void ReflectionProbe::set_intensity(float p_intensity) {
	intensity = p_intensity;
	if (vs()) {
		vs()->reflection_probe_set_intensity(probe, p_intensity);
	}
}

// Sent whether or not the probe is an interior, so the colour is already in place when
// set_as_interior is turned on later.
void ReflectionProbe::set_interior_ambient(Color p_ambient) {
	interior_ambient = p_ambient;
	if (vs()) {
		vs()->reflection_probe_set_interior_ambient(probe, p_ambient);
	}
}

void ReflectionProbe::set_interior_ambient_energy(float p_energy) {
	interior_ambient_energy = p_energy;
	if (vs()) {
		vs()->reflection_probe_set_interior_ambient_energy(probe, p_energy);
	}
}

void ReflectionProbe::set_interior_ambient_probe_contribution(float p_contribution) {
	interior_ambient_probe_contribution = p_contribution;
	if (vs()) {
		vs()->reflection_probe_set_interior_ambient_probe_contribution(probe, p_contribution);
	}
}

void ReflectionProbe::set_max_distance(float p_distance) {
	max_distance = p_distance;
	if (vs()) {
		vs()->reflection_probe_set_max_distance(probe, p_distance);
	}
}

// Expects extents that have already been raised to the minimum. The clamped offset replaces the
// stored one, so shrinking the box loses the old value: with an offset of 3 on an axis, going from
// an extent of 5 to 1 gives 0.99, and going back to 5 leaves it at 0.99.
void ReflectionProbe::_clamp_offset_and_send() {
	for (int i = 0; i < 3; i++) {
		origin_offset[i] = clamp_offset(extents[i], origin_offset[i]);
	}
	if (vs()) {
		vs()->reflection_probe_set_extents(probe, extents);
		vs()->reflection_probe_set_origin_offset(probe, origin_offset);
	}
}

// Raises each component to at least 0.01, zero and negative ones included: (2, 0, -3) is stored as
// (2, 0.01, 0.01). This has to happen before the offset is clamped, since the margin is taken from
// the stored extents.
void ReflectionProbe::set_extents(const Vector3 &p_extents) {
	extents = p_extents;
	for (int i = 0; i < 3; i++) {
		if (double(extents[i]) < min_extent) {
			extents[i] = float(min_extent);
		}
	}
	_clamp_offset_and_send();
}

// Clamped against the present extents, so a larger box has to be set first: an offset of 4 given
// while the extent is still 1 is cut to 0.99.
void ReflectionProbe::set_origin_offset(const Vector3 &p_offset) {
	origin_offset = p_offset;
	_clamp_offset_and_send();
}

void ReflectionProbe::set_as_interior(bool p_enable) {
	interior = p_enable;
	if (vs()) {
		vs()->reflection_probe_set_as_interior(probe, p_enable);
	}
}

void ReflectionProbe::set_enable_box_projection(bool p_enable) {
	box_projection = p_enable;
	if (vs()) {
		vs()->reflection_probe_set_enable_box_projection(probe, p_enable);
	}
}

void ReflectionProbe::set_enable_shadows(bool p_enable) {
	enable_shadows = p_enable;
	if (vs()) {
		vs()->reflection_probe_set_enable_shadows(probe, p_enable);
	}
}

void ReflectionProbe::set_cull_mask(uint32_t p_layers) {
	cull_mask = p_layers;
	if (vs()) {
		vs()->reflection_probe_set_cull_mask(probe, p_layers);
	}
}

// The mode is cast by number, so UpdateMode must keep the same values as the server's
// ReflectionProbeUpdateMode.
void ReflectionProbe::set_update_mode(UpdateMode p_mode) {
	update_mode = p_mode;
	if (vs()) {
		vs()->reflection_probe_set_update_mode(probe, VS::ReflectionProbeUpdateMode(p_mode));
	}
}

// The probe's volume, centred on the node. (A box from the negated offset to the extents
// would leave out most of the volume for an offset capture point.)
AABB ReflectionProbe::get_aabb() const {
	// Extents are half sizes: (1, 1, 1) gives a box from (-1, -1, -1) with a size of (2, 2, 2).
	return AABB(-extents, extents * 2);
}

// Empty whatever flags are asked for, as the probe has no geometry of its own.
PoolVector<Face3> ReflectionProbe::get_faces(uint32_t) const {
	return PoolVector<Face3>();
}

// The base class goes first because the usage is then replaced outright, not combined with what it
// set. The names compared must match those in the register_methods table; interior_enable is not
// among them, so the switch itself stays available.
void ReflectionProbe::validate_property(PropertyInfo &p_property) const {
	VisualInstance::validate_property(p_property);
	if (!interior && (p_property.name == "interior_ambient_color" || p_property.name == "interior_ambient_energy" ||
							 p_property.name == "interior_ambient_contrib")) {
		p_property.usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	}
}

void ReflectionProbe::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_intensity", &ReflectionProbe::set_intensity);
	ClassDB::bind_method("get_intensity", &ReflectionProbe::get_intensity);
	ClassDB::bind_method("set_interior_ambient", &ReflectionProbe::set_interior_ambient);
	ClassDB::bind_method("get_interior_ambient", &ReflectionProbe::get_interior_ambient);
	ClassDB::bind_method("set_interior_ambient_energy", &ReflectionProbe::set_interior_ambient_energy);
	ClassDB::bind_method("get_interior_ambient_energy", &ReflectionProbe::get_interior_ambient_energy);
	ClassDB::bind_method("set_interior_ambient_probe_contribution", &ReflectionProbe::set_interior_ambient_probe_contribution);
	ClassDB::bind_method("get_interior_ambient_probe_contribution", &ReflectionProbe::get_interior_ambient_probe_contribution);
	ClassDB::bind_method("set_max_distance", &ReflectionProbe::set_max_distance);
	ClassDB::bind_method("get_max_distance", &ReflectionProbe::get_max_distance);
	ClassDB::bind_method("set_extents", &ReflectionProbe::set_extents);
	ClassDB::bind_method("get_extents", &ReflectionProbe::get_extents);
	ClassDB::bind_method("set_origin_offset", &ReflectionProbe::set_origin_offset);
	ClassDB::bind_method("get_origin_offset", &ReflectionProbe::get_origin_offset);
	ClassDB::bind_method("set_as_interior", &ReflectionProbe::set_as_interior);
	ClassDB::bind_method("is_set_as_interior", &ReflectionProbe::is_set_as_interior);
	ClassDB::bind_method("set_enable_box_projection", &ReflectionProbe::set_enable_box_projection);
	ClassDB::bind_method("is_box_projection_enabled", &ReflectionProbe::is_box_projection_enabled);
	ClassDB::bind_method("set_enable_shadows", &ReflectionProbe::set_enable_shadows);
	ClassDB::bind_method("are_shadows_enabled", &ReflectionProbe::are_shadows_enabled);
	ClassDB::bind_method("set_cull_mask", &ReflectionProbe::set_cull_mask);
	ClassDB::bind_method("get_cull_mask", &ReflectionProbe::get_cull_mask);
	ClassDB::bind_method("set_update_mode", &ReflectionProbe::set_update_mode);
	ClassDB::bind_method("get_update_mode", &ReflectionProbe::get_update_mode);

	// One row per property, registered in this order. The row with a null name is not a property
	// but marks where the Interior group starts, so the interior_ rows must stay below it.
	const struct {
		Variant::Type type;
		const char *name;
		PropertyHint hint;
		const char *hint_string;
		const char *setter;
		const char *getter;
	} properties[] = {
		{ Variant::INT, "update_mode", PROPERTY_HINT_ENUM, "Once,Always", "set_update_mode", "get_update_mode" },
		{ Variant::REAL, "intensity", PROPERTY_HINT_RANGE, "0,1,0.01", "set_intensity", "get_intensity" },
		{ Variant::REAL, "max_distance", PROPERTY_HINT_EXP_RANGE, "0,16384,0.1,or_greater", "set_max_distance", "get_max_distance" },
		{ Variant::VECTOR3, "extents", PROPERTY_HINT_NONE, "", "set_extents", "get_extents" },
		{ Variant::VECTOR3, "origin_offset", PROPERTY_HINT_NONE, "", "set_origin_offset", "get_origin_offset" },
		{ Variant::BOOL, "box_projection", PROPERTY_HINT_NONE, "", "set_enable_box_projection", "is_box_projection_enabled" },
		{ Variant::BOOL, "enable_shadows", PROPERTY_HINT_NONE, "", "set_enable_shadows", "are_shadows_enabled" },
		{ Variant::INT, "cull_mask", PROPERTY_HINT_LAYERS_3D_RENDER, "", "set_cull_mask", "get_cull_mask" },
		{ Variant::NIL, nullptr, PROPERTY_HINT_NONE, "", "", "" },
		{ Variant::BOOL, "interior_enable", PROPERTY_HINT_NONE, "", "set_as_interior", "is_set_as_interior" },
		{ Variant::COLOR, "interior_ambient_color", PROPERTY_HINT_COLOR_NO_ALPHA, "", "set_interior_ambient", "get_interior_ambient" },
		{ Variant::REAL, "interior_ambient_energy", PROPERTY_HINT_RANGE, "0,16,0.01", "set_interior_ambient_energy", "get_interior_ambient_energy" },
		{ Variant::REAL, "interior_ambient_contrib", PROPERTY_HINT_RANGE, "0,1,0.01", "set_interior_ambient_probe_contribution", "get_interior_ambient_probe_contribution" },
	};
	for (const auto &p : properties) {
		if (!p.name) {
			ClassDB::add_property_group(cls, "Interior", "interior_");
			continue;
		}
		ClassDB::add_property(cls, PropertyInfo(p.type, p.name, p.hint, p.hint_string), p.setter, p.getter);
	}

	// The "Once,Always" hint string above lists the modes in the order of these values, 0 and 1,
	// and must change along with them.
	ClassDB::bind_integer_constant(cls, StringName(), "UPDATE_ONCE", UPDATE_ONCE);
	ClassDB::bind_integer_constant(cls, StringName(), "UPDATE_ALWAYS", UPDATE_ALWAYS);
}
