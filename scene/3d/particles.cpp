/*
 * Drives one particle system on the visual server. The constructor creates it and pushes the
 * defaults through the ordinary setters, which store a value and forward it by PARTICLES_CALL; the
 * destructor frees it. Internal processing serves just one purpose, noticing that a one-shot
 * emission has ended, so set_emitting(), set_one_shot() and _notification() switch it together.
 * The draw pass count governs which mesh indices are accepted and which mesh properties are shown.
 */
#include "scene/3d/particles.h"

#include "core/class_db.h"
#include "core/os/os.h"
#include "scene/resources/particles_material.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

namespace {

const int VIDEO_DRIVER_GLES2 = 1;
// The source the node's reports name, whatever the build's file layout.
const char *const ERROR_FILE = "scene/3d/particles";

// Tells whether a material can show particle animation. A ShaderMaterial passes whatever its
// shader does, while a SpatialMaterial passes only in the particle billboard mode.
bool is_particle_material(const Ref<Material> &p_material) {
	if (Object::cast_to<ShaderMaterial>(p_material.ptr())) {
		return true;
	}
	const SpatialMaterial *spatial = Object::cast_to<SpatialMaterial>(p_material.ptr());
	return spatial && spatial->get_billboard_mode() == SpatialMaterial::BILLBOARD_PARTICLES;
}

} // namespace

// Does nothing when there is no server, and then the arguments are not evaluated either. It
// expands to a bare if block, so it cannot stand unbraced before an else, and the arguments must
// not use a caller's variable named vs, which the macro's own would hide.
#define PARTICLES_CALL(m_call)                                     \
	if (VisualServer *vs = VisualServer::get_singleton()) {        \
		vs->m_call;                                                \
	}

Particles::Particles() {
	if (VisualServer *vs = VisualServer::get_singleton()) {
		particles = vs->particles_create();
	}
	set_base(particles);
	one_shot = false;
	// Runs while one_shot is false, so it does not start internal processing; set_one_shot(false)
	// next restarts the system and leaves processing off.
	set_emitting(true);
	set_one_shot(false);
	set_amount(8);
	set_lifetime(1.0f);
	set_fixed_fps(0);
	set_fractional_delta(true);
	set_pre_process_time(0);
	set_explosiveness_ratio(0);
	set_randomness_ratio(0);
	// The second vector is a size, not a corner: the box runs from -4 to 4 on each axis.
	set_visibility_aabb(AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)));
	set_use_local_coordinates(true);
	// Takes the list from empty to one slot without a mesh, so index 0 is valid from the start.
	set_draw_passes(1);
	set_draw_order(DRAW_ORDER_INDEX);
	set_speed_scale(1.0f);
}

Particles::~Particles() {
	PARTICLES_CALL(free(particles));
}

// A node outside the tree counts as running, so a speed set before it enters, as in the
// constructor, reaches the server at once.
bool Particles::may_process() const {
	return !is_inside_tree() || can_process();
}

void Particles::set_emitting(bool p_emitting) {
	emitting = p_emitting;
	PARTICLES_CALL(particles_set_emitting(particles, p_emitting));
	// Only a one-shot emission has an end to wait for. Starting a continuous one leaves processing
	// untouched, as set_one_shot(false) has already turned it off.
	if (p_emitting && one_shot) {
		set_process_internal(true);
	} else if (!p_emitting) {
		set_process_internal(false);
	}
}

void Particles::set_amount(int p_amount) {
	// A count below 1 is reported and dropped before anything is stored, so node and server both
	// keep the former amount.
	ERR_FAIL_COND_AT(ERROR_FILE, __LINE__, p_amount < 1);
	amount = p_amount;
	PARTICLES_CALL(particles_set_amount(particles, amount));
}

void Particles::set_lifetime(float p_lifetime) {
	ERR_FAIL_COND_AT(ERROR_FILE, __LINE__, p_lifetime <= 0);
	lifetime = p_lifetime;
	PARTICLES_CALL(particles_set_lifetime(particles, lifetime));
}

// Changes the mode and, if emission is on, adapts the run to it. Switching to one-shot while
// emitting turns processing on and lets the particles go on; switching to continuous restarts the
// system and ends with processing off. The mode is sent first, so the restart already happens
// under the new one.
void Particles::set_one_shot(bool p_one_shot) {
	one_shot = p_one_shot;
	PARTICLES_CALL(particles_set_one_shot(particles, one_shot));
	if (emitting) {
		set_process_internal(true);
		if (!one_shot) {
			PARTICLES_CALL(particles_restart(particles));
		}
	}
	// A continuous system never keeps internal processing.
	if (!one_shot) {
		set_process_internal(false);
	}
}

void Particles::set_pre_process_time(float p_time) {
	pre_process_time = p_time;
	PARTICLES_CALL(particles_set_pre_process_time(particles, pre_process_time));
}

void Particles::set_explosiveness_ratio(float p_ratio) {
	explosiveness_ratio = p_ratio;
	PARTICLES_CALL(particles_set_explosiveness_ratio(particles, explosiveness_ratio));
}

void Particles::set_randomness_ratio(float p_ratio) {
	randomness_ratio = p_ratio;
	PARTICLES_CALL(particles_set_randomness_ratio(particles, randomness_ratio));
}

void Particles::set_visibility_aabb(const AABB &p_aabb) {
	visibility_aabb = p_aabb;
	PARTICLES_CALL(particles_set_custom_aabb(particles, visibility_aabb));
}

void Particles::set_use_local_coordinates(bool p_enable) {
	local_coords = p_enable;
	PARTICLES_CALL(particles_set_use_local_coordinates(particles, local_coords));
}

void Particles::set_fixed_fps(int p_fps) {
	fixed_fps = p_fps;
	PARTICLES_CALL(particles_set_fixed_fps(particles, fixed_fps));
}

void Particles::set_fractional_delta(bool p_enable) {
	fractional_delta = p_enable;
	PARTICLES_CALL(particles_set_fractional_delta(particles, fractional_delta));
}

void Particles::set_process_material(const Ref<Material> &p_material) {
	process_material = p_material;
	// A null material has no get_rid() to call, so an empty RID is sent in its place.
	PARTICLES_CALL(particles_set_process_material(particles, process_material.is_valid() ? process_material->get_rid() : RID()));
}

void Particles::set_speed_scale(float p_scale) {
	speed_scale = p_scale;
	// While paused the server runs at speed 0; unpausing sends the stored value.
	if (may_process()) {
		PARTICLES_CALL(particles_set_speed_scale(particles, speed_scale));
	}
}

void Particles::set_draw_order(DrawOrder p_order) {
	draw_order = p_order;
	// The value crosses over by number, so this enum and the server's must keep the same
	// numbering.
	PARTICLES_CALL(particles_set_draw_order(particles, VisualServer::ParticlesDrawOrder(p_order)));
}

void Particles::set_draw_passes(int p_count) {
	// Growing the list adds slots without a mesh; shrinking it drops the meshes past the new end,
	// and raising the count again does not bring them back.
	ERR_FAIL_COND_AT(ERROR_FILE, __LINE__, p_count < 1);
	draw_passes.resize(p_count);
	PARTICLES_CALL(particles_set_draw_passes(particles, p_count));
}

void Particles::set_draw_pass_mesh(int p_pass, const Ref<Mesh> &p_mesh) {
	// Passes count from 0 here, while the property names count from 1. The count must be raised
	// first: with one pass, index 1 is refused.
	ERR_FAIL_INDEX_AT(ERROR_FILE, __LINE__, p_pass, draw_passes.size());
	draw_passes.set(p_pass, p_mesh);
	PARTICLES_CALL(particles_set_draw_pass_mesh(particles, p_pass, p_mesh.is_valid() ? p_mesh->get_rid() : RID()));
}

Ref<Mesh> Particles::get_draw_pass_mesh(int p_pass) const {
	ERR_FAIL_INDEX_V_AT(ERROR_FILE, __LINE__, p_pass, draw_passes.size(), Ref<Mesh>());
	return draw_passes[p_pass];
}

// Emission is switched on again on the server and in the node's copy, so a system that was stopped
// or had run out emits anew and is_emitting() answers true straight away.
void Particles::restart() {
	PARTICLES_CALL(particles_restart(particles));
	PARTICLES_CALL(particles_set_emitting(particles, true));
	emitting = true;
}

// Asks the server for the bounds at this moment, unlike get_visibility_aabb(), which returns the
// box that was set. Without a server the result is an empty box.
AABB Particles::capture_aabb() const {
	VisualServer *vs = VisualServer::get_singleton();
	return vs ? vs->particles_get_current_aabb(particles) : AABB();
}

// Hides the mesh properties beyond the current pass count by clearing their usage. With two
// passes, "draw_pass_3" and "draw_pass_4" disappear and "draw_pass_2" stays.
void Particles::validate_property(PropertyInfo &p_property) const {
	// The trailing underscore matters: it keeps the "draw_passes" count itself out of this branch.
	if (p_property.name.begins_with("draw_pass_")) {
		// Splitting "draw_pass_3" at the underscores gives fields "draw", "pass" and "3", hence
		// index 2.
		const int pass = p_property.name.field_at("_", 2).to_int();
		// The number in the name starts at 1, so one equal to the count is still the last valid
		// pass.
		if (pass > draw_passes.size()) {
			p_property.usage = 0;
		}
	}
}

// Builds the warning from the base class's text plus one "- " entry for each finding. With an
// empty base text, no mesh and no process material, the result is "- ", a line break and "- "
// again; a node with no finding returns the base text unchanged.
String Particles::get_configuration_warning() const {
	// Under this driver the result is empty, and the base class's warning is dropped as well.
	if (OS::get_singleton() && OS::get_singleton()->get_current_video_driver() == VIDEO_DRIVER_GLES2) {
		return String();
	}
	String warning = GeometryInstance::get_configuration_warning();

	bool meshes_found = false;
	bool animated_material = false;
	// One suitable material settles the question, so both loops stop at it. That cannot spoil
	// meshes_found, which is set before a mesh's surfaces are looked at.
	for (int i = 0; i < draw_passes.size() && !animated_material; i++) {
		const Ref<Mesh> &mesh = draw_passes[i];
		if (mesh.is_null()) {
			continue;
		}
		meshes_found = true;
		for (int j = 0; j < mesh->get_surface_count() && !animated_material; j++) {
			animated_material = is_particle_material(mesh->surface_get_material(j));
		}
	}
	// The override is tested on its own, so it can satisfy the check even when no surface material
	// does.
	animated_material = animated_material || is_particle_material(get_material_override());

	if (!meshes_found) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		warning += "- ";
	}
	// Null when the process material is of another kind, such as a ShaderMaterial; the animation
	// test below is then skipped.
	Ref<ParticlesMaterial> pm = process_material;
	// The two cases exclude each other, so at most one entry is added here: either there is no
	// process material, or it sets an animation speed or offset, by value or by texture, that none
	// of the drawing materials can show.
	if (process_material.is_null()) {
		if (!warning.empty()) {
			warning += "\n";
		}
		warning += "- ";
	} else if (!animated_material && pm.is_valid() &&
			(pm->get_param(ParticlesMaterial::PARAM_ANIM_SPEED) != 0.0f ||
					pm->get_param(ParticlesMaterial::PARAM_ANIM_OFFSET) != 0.0f ||
					pm->get_param_texture(ParticlesMaterial::PARAM_ANIM_SPEED).is_valid() ||
					pm->get_param_texture(ParticlesMaterial::PARAM_ANIM_OFFSET).is_valid())) {
		if (!warning.empty()) {
			warning += "\n";
		}
		warning += "- ";
	}
	return warning;
}

void Particles::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_PAUSED:
		case NOTIFICATION_UNPAUSED:
			// Both notifications share this line because can_process() decides, not the
			// notification: a node allowed to run during a pause keeps its speed. The zero goes to
			// the server only, so a speed_scale of 2 is sent as 0 on pausing and as 2 again
			// afterwards.
			PARTICLES_CALL(particles_set_speed_scale(particles, can_process() ? speed_scale : 0.0f));
			break;
		case NOTIFICATION_INTERNAL_PROCESS:
			// The end of a one-shot emission is only known to the server.
			if (one_shot) {
				VisualServer *vs = VisualServer::get_singleton();
				// Polled on each internal process step until the server reports the end.
				if (vs && !vs->particles_get_emitting(particles)) {
					// Written directly instead of through set_emitting(), since the server already
					// knows and needs no message back.
					emitting = false;
					set_process_internal(false);
				}
			}
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			if (is_visible_in_tree()) {
				VisualServer *vs = VisualServer::get_singleton();
				// Coming into view asks for processing only if the system is active; an inactive
				// one is left as it is.
				if (vs && !vs->particles_is_inactive(particles)) {
					vs->particles_request_process(particles);
				}
			}
			break;
		default:
			break;
	}
}

// Publishes the methods first and then the properties, which refer to their setters and getters by
// name: a name changed in one place must be changed in the other. A group takes in the properties
// added after it, so the order of the calls shapes the inspector.
void Particles::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_emitting", &Particles::set_emitting);
	ClassDB::bind_method("set_amount", &Particles::set_amount);
	ClassDB::bind_method("set_lifetime", &Particles::set_lifetime);
	ClassDB::bind_method("set_one_shot", &Particles::set_one_shot);
	ClassDB::bind_method("set_pre_process_time", &Particles::set_pre_process_time);
	ClassDB::bind_method("set_explosiveness_ratio", &Particles::set_explosiveness_ratio);
	ClassDB::bind_method("set_randomness_ratio", &Particles::set_randomness_ratio);
	ClassDB::bind_method("set_visibility_aabb", &Particles::set_visibility_aabb);
	ClassDB::bind_method("set_use_local_coordinates", &Particles::set_use_local_coordinates);
	ClassDB::bind_method("set_fixed_fps", &Particles::set_fixed_fps);
	ClassDB::bind_method("set_fractional_delta", &Particles::set_fractional_delta);
	ClassDB::bind_method("set_process_material", &Particles::set_process_material);
	ClassDB::bind_method("set_speed_scale", &Particles::set_speed_scale);
	ClassDB::bind_method("is_emitting", &Particles::is_emitting);
	ClassDB::bind_method("get_amount", &Particles::get_amount);
	ClassDB::bind_method("get_lifetime", &Particles::get_lifetime);
	ClassDB::bind_method("get_one_shot", &Particles::get_one_shot);
	ClassDB::bind_method("get_pre_process_time", &Particles::get_pre_process_time);
	ClassDB::bind_method("get_explosiveness_ratio", &Particles::get_explosiveness_ratio);
	ClassDB::bind_method("get_randomness_ratio", &Particles::get_randomness_ratio);
	ClassDB::bind_method("get_visibility_aabb", &Particles::get_visibility_aabb);
	ClassDB::bind_method("get_use_local_coordinates", &Particles::get_use_local_coordinates);
	ClassDB::bind_method("get_fixed_fps", &Particles::get_fixed_fps);
	ClassDB::bind_method("get_fractional_delta", &Particles::get_fractional_delta);
	ClassDB::bind_method("get_process_material", &Particles::get_process_material);
	ClassDB::bind_method("get_speed_scale", &Particles::get_speed_scale);
	ClassDB::bind_method("set_draw_order", &Particles::set_draw_order);
	ClassDB::bind_method("get_draw_order", &Particles::get_draw_order);
	ClassDB::bind_method("set_draw_passes", &Particles::set_draw_passes);
	ClassDB::bind_method("set_draw_pass_mesh", &Particles::set_draw_pass_mesh);
	ClassDB::bind_method("get_draw_passes", &Particles::get_draw_passes);
	ClassDB::bind_method("get_draw_pass_mesh", &Particles::get_draw_pass_mesh);
	ClassDB::bind_method("restart", &Particles::restart);
	ClassDB::bind_method("capture_aabb", &Particles::capture_aabb);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "emitting"), "set_emitting", "is_emitting");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "amount", PROPERTY_HINT_EXP_RANGE, "1,1000000,1"),
			"set_amount", "get_amount");
	ClassDB::add_property_group(cls, "Time", "");
	// The range guides the editor only; set_lifetime() itself takes smaller values too, such as
	// 0.005.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "lifetime", PROPERTY_HINT_EXP_RANGE, "0.01,600.0,0.01,or_greater"),
			"set_lifetime", "get_lifetime");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "get_one_shot");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "preprocess", PROPERTY_HINT_EXP_RANGE, "0.00,600.0,0.01"),
			"set_pre_process_time", "get_pre_process_time");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "speed_scale", PROPERTY_HINT_RANGE, "0,64,0.01"),
			"set_speed_scale", "get_speed_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "explosiveness", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_explosiveness_ratio", "get_explosiveness_ratio");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "randomness", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_randomness_ratio", "get_randomness_ratio");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "fixed_fps", PROPERTY_HINT_RANGE, "0,1000,1"),
			"set_fixed_fps", "get_fixed_fps");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "fract_delta"), "set_fractional_delta",
			"get_fractional_delta");
	ClassDB::add_property_group(cls, "Drawing", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::AABB, "visibility_aabb"), "set_visibility_aabb",
			"get_visibility_aabb");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "local_coords"), "set_use_local_coordinates",
			"get_use_local_coordinates");
	// The labels are matched to DrawOrder by position, 0 for Index, 1 for Lifetime and 2 for View
	// Depth, so they must follow the enum's order.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "draw_order", PROPERTY_HINT_ENUM, "Index,Lifetime,View Depth"),
			"set_draw_order", "get_draw_order");
	ClassDB::add_property_group(cls, "Process Material", "");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "process_material", PROPERTY_HINT_RESOURCE_TYPE,
					"ShaderMaterial,ParticlesMaterial"),
			"set_process_material", "get_process_material");
	ClassDB::add_property_group(cls, "Draw Passes", "draw_");
	// Added before the meshes because set_draw_pass_mesh() refuses an index at or past the count:
	// code that applies the properties in this order must meet the count first.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "draw_passes", PROPERTY_HINT_RANGE, "0," + String::num(double(MAX_DRAW_PASSES), 0) + ",1"),
			"set_draw_passes", "get_draw_passes");
	// All the mesh properties share one setter and getter, told apart by the index given last:
	// "draw_pass_1" passes 0 and "draw_pass_4" passes 3. They are registered whatever the current
	// count, and validate_property() hides the surplus on each node.
	for (int i = 0; i < MAX_DRAW_PASSES; i++) {
		ClassDB::add_property(cls,
				PropertyInfo(Variant::OBJECT, "draw_pass_" + String::num(double(i + 1), 0), PROPERTY_HINT_RESOURCE_TYPE, "Mesh"),
				"set_draw_pass_mesh", "get_draw_pass_mesh", i);
	}

	// Scripts and stored values see these as plain numbers, so reordering the enum would change
	// what an existing value means.
	ClassDB::bind_integer_constant(cls, StringName(), "DRAW_ORDER_INDEX", DRAW_ORDER_INDEX);
	ClassDB::bind_integer_constant(cls, StringName(), "DRAW_ORDER_LIFETIME", DRAW_ORDER_LIFETIME);
	ClassDB::bind_integer_constant(cls, StringName(), "DRAW_ORDER_VIEW_DEPTH", DRAW_ORDER_VIEW_DEPTH);
	ClassDB::bind_integer_constant(cls, StringName(), "MAX_DRAW_PASSES", MAX_DRAW_PASSES);
}
