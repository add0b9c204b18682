/*
 * Drives one particle system in the visual server from a 2D node. Each simulation setting is
 * stored in the node, which the getters answer from, and forwarded under particles_rid; the
 * constructor creates that system first and then pushes the defaults through the same setters.
 * Drawing only adds the system with its textures to the node's canvas item. Internal processing
 * serves one purpose, noticing when a one-shot emission has ended, and transform notifications are
 * requested only while particles live in global coordinates.
 */
#include "scene/2d/particles_2d.h"

#include "core/class_db.h"
#include "core/os/os.h"
#include "scene/2d/canvas_item_material.h"
#include "scene/resources/particles_material.h"
#include "servers/visual_server.h"

namespace {

// Compared with the driver index the OS reports, so it has to match that numbering.
const int VIDEO_DRIVER_GLES2 = 1;

// May return null; callers check the result, and without a server the node still keeps its
// settings.
VisualServer *server() {
	return VisualServer::get_singleton();
}

} // namespace

// Skips the call, and the evaluation of its arguments, when there is no server. It expands to a
// bare if, so an else written after it would not pair with an enclosing condition. The name vs is
// taken inside the arguments.
#define PARTICLES_CALL(m_call)         \
	if (VisualServer *vs = server()) { \
		vs->m_call;                    \
	}

// The system has to exist before the setters run, as each one sends its value to particles_rid.
// Going through the setters gives server and node the same starting state; emitting, false in its
// declaration, becomes true here.
Particles2D::Particles2D() {
	if (VisualServer *vs = server()) {
		particles_rid = vs->particles_create();
	}
	set_emitting(true);
	set_one_shot(false);
	set_amount(8);
	set_lifetime(1.0f);
	set_fixed_fps(0);
	set_fractional_delta(true);
	set_pre_process_time(0);
	set_explosiveness_ratio(0);
	set_randomness_ratio(0);
	set_visibility_rect(Rect2(-100, -100, 200, 200));
	set_use_local_coordinates(true);
	set_draw_order(DRAW_ORDER_INDEX);
	set_speed_scale(1.0f);
}

// The node owns its particle system and frees it here, unless the server is already gone.
Particles2D::~Particles2D() {
	PARTICLES_CALL(free(particles_rid));
}

// Processing is switched on only for a one-shot emission, whose end has to be polled; a continuous
// one runs without per-frame work in the node.
void Particles2D::set_emitting(bool p_emitting) {
	emitting = p_emitting;
	PARTICLES_CALL(particles_set_emitting(particles_rid, p_emitting));
	if (!p_emitting) {
		set_process_internal(false);
	} else if (one_shot) {
		set_process_internal(true);
	}
}

void Particles2D::set_amount(int p_amount) {
	// A rejected amount leaves both the field and the server at their previous value.
	ERR_FAIL_COND(p_amount < 1);
	amount = p_amount;
	PARTICLES_CALL(particles_set_amount(particles_rid, amount));
}

void Particles2D::set_lifetime(float p_lifetime) {
	// Zero is refused as well as negative values, and the previous lifetime stays in force.
	ERR_FAIL_COND(p_lifetime <= 0);
	lifetime = p_lifetime;
	PARTICLES_CALL(particles_set_lifetime(particles_rid, lifetime));
}

// While emitting, a switch to one-shot starts the polling for its end, and a switch to continuous
// restarts the system. The last block then turns polling off for the continuous case, so its order
// after the first one matters.
void Particles2D::set_one_shot(bool p_one_shot) {
	one_shot = p_one_shot;
	PARTICLES_CALL(particles_set_one_shot(particles_rid, one_shot));
	if (emitting) {
		set_process_internal(true);
		if (!one_shot) {
			PARTICLES_CALL(particles_restart(particles_rid));
		}
	}
	if (!one_shot) {
		set_process_internal(false);
	}
}

void Particles2D::set_pre_process_time(float p_time) {
	pre_process_time = p_time;
	PARTICLES_CALL(particles_set_pre_process_time(particles_rid, pre_process_time));
}

void Particles2D::set_explosiveness_ratio(float p_ratio) {
	explosiveness_ratio = p_ratio;
	PARTICLES_CALL(particles_set_explosiveness_ratio(particles_rid, explosiveness_ratio));
}

void Particles2D::set_randomness_ratio(float p_ratio) {
	randomness_ratio = p_ratio;
	PARTICLES_CALL(particles_set_randomness_ratio(particles_rid, randomness_ratio));
}

void Particles2D::set_visibility_rect(const Rect2 &p_rect) {
	visibility_rect = p_rect;
	// The server works with 3D boxes, so the rectangle becomes a box of zero depth: the default
	// gives position (-100, -100, 0) and size (200, 200, 0).
	const AABB box(Vector3(p_rect.position.x, p_rect.position.y, 0), Vector3(p_rect.size.x, p_rect.size.y, 0));
	PARTICLES_CALL(particles_set_custom_aabb(particles_rid, box));
	update();
}

// With local coordinates the server needs no node transform, so notifications are off. With global
// ones it needs every change, and also the current transform at once, since no notification would
// arrive for a node that stays still.
void Particles2D::set_use_local_coordinates(bool p_enable) {
	local_coords = p_enable;
	PARTICLES_CALL(particles_set_use_local_coordinates(particles_rid, local_coords));
	set_notify_transform(!p_enable);
	if (!p_enable && is_inside_tree()) {
		push_emission_transform();
	}
}

void Particles2D::push_emission_transform() {
	const Transform2D t = get_global_transform();
	// Embeds the 2D matrix in a 3D one, leaving z untouched. The x parts of both axes fill the
	// first row and the y parts the second: a quarter turn with axes (0, 1) and (-1, 0) gives the
	// rows (0, -1, 0), (1, 0, 0) and (0, 0, 1).
	const Basis basis(t.elements[0].x, t.elements[1].x, 0, t.elements[0].y, t.elements[1].y, 0, 0, 0, 1);
	PARTICLES_CALL(particles_set_emission_transform(
			particles_rid, Transform(basis, Vector3(t.elements[2].x, t.elements[2].y, 0))));
}

void Particles2D::set_fixed_fps(int p_fps) {
	fixed_fps = p_fps;
	PARTICLES_CALL(particles_set_fixed_fps(particles_rid, fixed_fps));
}

void Particles2D::set_fractional_delta(bool p_enable) {
	fractional_delta = p_enable;
	PARTICLES_CALL(particles_set_fractional_delta(particles_rid, fractional_delta));
}

void Particles2D::set_process_material(const Ref<Material> &p_material) {
	process_material = p_material;
	// Stays null for any other kind of material, such as a shader material, which is then passed
	// on unchanged.
	Ref<ParticlesMaterial> pm = p_material;
	// Only the exact default gravity with z still enabled is converted; a gravity of -9.81, or a
	// material converted before, is left alone. The change is made in the material itself, so
	// other users of the same resource see it too.
	if (pm.is_valid() && !pm->get_flag(ParticlesMaterial::FLAG_DISABLE_Z) && pm->get_gravity() == Vector3(0, -9.8f, 0)) {
		// The 3D default gravity, turned into the 2D one (y grows downwards, in pixels).
		pm->set_flag(ParticlesMaterial::FLAG_DISABLE_Z, true);
		pm->set_gravity(Vector3(0, 98, 0));
	}
	// Without a material an empty RID is sent, which detaches the previous one.
	PARTICLES_CALL(particles_set_process_material(particles_rid, p_material.is_valid() ? p_material->get_rid() : RID()));
}

void Particles2D::set_speed_scale(float p_scale) {
	speed_scale = p_scale;
	PARTICLES_CALL(particles_set_speed_scale(particles_rid, speed_scale));
}

void Particles2D::set_draw_order(int p_order) {
	draw_order = p_order;
	// The number is cast straight to the server's enum, so the values of DrawOrder must stay in
	// step with it.
	PARTICLES_CALL(particles_set_draw_order(particles_rid, VisualServer::ParticlesDrawOrder(p_order)));
}

// Textures are handed over when the node draws, not stored in the particle system, so a change
// needs a redraw to show. The same holds for the normal map.
void Particles2D::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	update();
}

void Particles2D::set_normal_map(const Ref<Texture> &p_texture) {
	normal_map = p_texture;
	update();
}

// Asks the server for the box the particles occupy now and drops its depth. This is a measurement,
// independent of the visibility rectangle, and is empty without a server.
Rect2 Particles2D::capture_rect() const {
	VisualServer *vs = server();
	if (!vs) {
		return Rect2();
	}
	const AABB box = vs->particles_get_current_aabb(particles_rid);
	return Rect2(box.position.x, box.position.y, box.size.x, box.size.y);
}

void Particles2D::restart() {
	PARTICLES_CALL(particles_restart(particles_rid));
	PARTICLES_CALL(particles_set_emitting(particles_rid, true));
	emitting = true;
}

// Extends the base class's warning. The driver check and the missing process material each end the
// list early, so the animation check runs only when neither applies.
String Particles2D::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	// Puts a blank line between entries, but none before the first.
	auto append = [&warning](const String &p_item) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		warning += p_item;
	};
	if (OS::get_singleton() && OS::get_singleton()->get_current_video_driver() == VIDEO_DRIVER_GLES2) {
		append("");
		return warning;
	}
	if (process_material.is_null()) {
		append("- ");
		return warning;
	}
	Ref<Material> material = get_material();
	Ref<CanvasItemMaterial> canvas_material = material;
	Ref<ParticlesMaterial> pm = process_material;
	// This is the node's canvas material, not the process material. The check applies when there
	// is none or when it is a CanvasItemMaterial with particle animation off; a material of
	// another kind is not judged.
	const bool applies = material.is_null() || (canvas_material.is_valid() && !canvas_material->get_particles_animation());
	// Animation counts as used when speed or offset is nonzero or has a texture, since a texture
	// can be set while the plain value is 0.
	if (applies && pm.is_valid() &&
			(pm->get_param(ParticlesMaterial::PARAM_ANIM_SPEED) != 0.0f ||
					pm->get_param(ParticlesMaterial::PARAM_ANIM_OFFSET) != 0.0f ||
					pm->get_param_texture(ParticlesMaterial::PARAM_ANIM_SPEED).is_valid() ||
					pm->get_param_texture(ParticlesMaterial::PARAM_ANIM_OFFSET).is_valid())) {
		append("- ");
	}
	return warning;
}

void Particles2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_DRAW:
			PARTICLES_CALL(canvas_item_add_particles(get_canvas_item(), particles_rid,
					texture.is_valid() ? texture->get_rid() : RID(), normal_map.is_valid() ? normal_map->get_rid() : RID()));
			break;
		case NOTIFICATION_PAUSED:
		case NOTIFICATION_UNPAUSED:
			// Freezes the simulation by sending speed 0 while speed_scale keeps the user's value
			// for resuming. A node allowed to process during a pause keeps its speed.
			PARTICLES_CALL(particles_set_speed_scale(particles_rid, can_process() ? speed_scale : 0.0f));
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			// Arrives only while set_use_local_coordinates has transform notifications enabled.
			push_emission_transform();
			break;
		case NOTIFICATION_INTERNAL_PROCESS:
			// The end of a one-shot emission is only known to the server.
			if (one_shot) {
				VisualServer *vs = server();
				if (vs && !vs->particles_get_emitting(particles_rid)) {
					// The field is written directly because the server has already stopped; only
					// the node's copy and the polling are left to update.
					emitting = false;
					set_process_internal(false);
				}
			}
			break;
		default:
			break;
	}
}

// Accessors are bound first, as the properties below refer to them by name. Some property names
// differ from their accessors: preprocess uses set_pre_process_time, and fract_delta uses
// set_fractional_delta.
void Particles2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_emitting", &Particles2D::set_emitting);
	ClassDB::bind_method("set_amount", &Particles2D::set_amount);
	ClassDB::bind_method("set_lifetime", &Particles2D::set_lifetime);
	ClassDB::bind_method("set_one_shot", &Particles2D::set_one_shot);
	ClassDB::bind_method("set_pre_process_time", &Particles2D::set_pre_process_time);
	ClassDB::bind_method("set_explosiveness_ratio", &Particles2D::set_explosiveness_ratio);
	ClassDB::bind_method("set_randomness_ratio", &Particles2D::set_randomness_ratio);
	ClassDB::bind_method("set_visibility_rect", &Particles2D::set_visibility_rect);
	ClassDB::bind_method("set_use_local_coordinates", &Particles2D::set_use_local_coordinates);
	ClassDB::bind_method("set_fixed_fps", &Particles2D::set_fixed_fps);
	ClassDB::bind_method("set_fractional_delta", &Particles2D::set_fractional_delta);
	ClassDB::bind_method("set_process_material", &Particles2D::set_process_material);
	ClassDB::bind_method("set_speed_scale", &Particles2D::set_speed_scale);
	ClassDB::bind_method("is_emitting", &Particles2D::is_emitting);
	ClassDB::bind_method("get_amount", &Particles2D::get_amount);
	ClassDB::bind_method("get_lifetime", &Particles2D::get_lifetime);
	ClassDB::bind_method("get_one_shot", &Particles2D::get_one_shot);
	ClassDB::bind_method("get_pre_process_time", &Particles2D::get_pre_process_time);
	ClassDB::bind_method("get_explosiveness_ratio", &Particles2D::get_explosiveness_ratio);
	ClassDB::bind_method("get_randomness_ratio", &Particles2D::get_randomness_ratio);
	ClassDB::bind_method("get_visibility_rect", &Particles2D::get_visibility_rect);
	ClassDB::bind_method("get_use_local_coordinates", &Particles2D::get_use_local_coordinates);
	ClassDB::bind_method("get_fixed_fps", &Particles2D::get_fixed_fps);
	ClassDB::bind_method("get_fractional_delta", &Particles2D::get_fractional_delta);
	ClassDB::bind_method("get_process_material", &Particles2D::get_process_material);
	ClassDB::bind_method("get_speed_scale", &Particles2D::get_speed_scale);
	ClassDB::bind_method("set_draw_order", &Particles2D::set_draw_order);
	ClassDB::bind_method("get_draw_order", &Particles2D::get_draw_order);
	ClassDB::bind_method("set_texture", &Particles2D::set_texture);
	ClassDB::bind_method("get_texture", &Particles2D::get_texture);
	ClassDB::bind_method("set_normal_map", &Particles2D::set_normal_map);
	ClassDB::bind_method("get_normal_map", &Particles2D::get_normal_map);
	ClassDB::bind_method("capture_rect", &Particles2D::capture_rect);
	ClassDB::bind_method("restart", &Particles2D::restart);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "emitting"), "set_emitting", "is_emitting");
	// The hint gives a range of 1 to 1000000, while set_amount itself enforces only the lower
	// bound.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "amount", PROPERTY_HINT_EXP_RANGE, "1,1000000,1"), "set_amount",
			"get_amount");
	ClassDB::add_property_group(cls, "Time", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lifetime", PROPERTY_HINT_RANGE, "0.01,600.0,0.01,or_greater"),
			"set_lifetime", "get_lifetime");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "get_one_shot");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "preprocess", PROPERTY_HINT_RANGE, "0.00,600.0,0.01"),
			"set_pre_process_time", "get_pre_process_time");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "speed_scale", PROPERTY_HINT_RANGE, "0,64,0.01"),
			"set_speed_scale", "get_speed_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "explosiveness", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_explosiveness_ratio", "get_explosiveness_ratio");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "randomness", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_randomness_ratio", "get_randomness_ratio");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "fixed_fps", PROPERTY_HINT_RANGE, "0,1000,1"), "set_fixed_fps",
			"get_fixed_fps");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "fract_delta"), "set_fractional_delta",
			"get_fractional_delta");
	ClassDB::add_property_group(cls, "Drawing", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "visibility_rect"), "set_visibility_rect",
			"get_visibility_rect");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "local_coords"), "set_use_local_coordinates",
			"get_use_local_coordinates");
	// The entries are listed in the order of DrawOrder: Index is 0 and Lifetime is 1.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "draw_order", PROPERTY_HINT_ENUM, "Index,Lifetime"),
			"set_draw_order", "get_draw_order");
	ClassDB::add_property_group(cls, "Process Material", "process_");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "process_material", PROPERTY_HINT_RESOURCE_TYPE,
					"ShaderMaterial,ParticlesMaterial"),
			"set_process_material", "get_process_material");
	ClassDB::add_property_group(cls, "Textures", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_normal_map", "get_normal_map");

	ClassDB::bind_integer_constant(cls, StringName(), "DRAW_ORDER_INDEX", DRAW_ORDER_INDEX);
	ClassDB::bind_integer_constant(cls, StringName(), "DRAW_ORDER_LIFETIME", DRAW_ORDER_LIFETIME);
}
