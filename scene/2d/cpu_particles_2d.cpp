/*
 * Simulates 2D particles on the CPU and draws them as one multimesh of textured quads. Internal
 * processing calls advance, which passes process_particles to a shared step helper as a callback.
 * Each step spawns, ages or retires particles, and update_instance_buffer then packs the result
 * into a float buffer. While drawing is on, the frame_pre_draw signal calls _update_render_thread
 * to upload that buffer, and buffer_mutex guards it between the two. set_amount sizes the
 * particles, the buffer, the multimesh and the draw order together, so those sizes must change
 * together.
 */
#include "scene/2d/cpu_particles_2d.h"

#include <cmath>
#include <cstring>

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "core/sort_array.h"
#include "scene/2d/canvas_item_material.h"
#include "scene/2d/particles_2d.h"
#include "scene/resources/cpu_particles_common.h"
#include "scene/resources/particles_material.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

namespace {

// Signals reach their targets by these names, so both must match the names bound in
// register_methods.
const char *const TEXTURE_CHANGED = "_texture_changed";
const char *const UPDATE_RENDER_THREAD = "_update_render_thread";

const uint32_t EMISSION_SHAPE_USAGE = PROPERTY_USAGE_DEFAULT | 65536;
const PropertyHint HINT_EXP_RANGE_VALUE = PROPERTY_HINT_EXP_RANGE;

using CPUParticlesCommon::lerpf;
using CPUParticlesCommon::modulated;
using CPUParticlesCommon::randf;

} // namespace

float CPUParticles2D::rand_from_seed(uint32_t &p_seed) {
	return CPUParticlesCommon::rand_from_seed(p_seed);
}

uint32_t CPUParticles2D::phase_hash(uint32_t p_x) {
	return CPUParticlesCommon::phase_hash(p_x);
}

float CPUParticles2D::pack_color(const Color &p_color) {
	return CPUParticlesCommon::pack_color(p_color);
}

CPUParticles2D::CPUParticles2D() {
	// The server objects must exist before the setters below, because set_amount allocates
	// instances on multimesh_rid and update_mesh_texture fills mesh_rid. Without a server the node
	// still simulates but has nothing to draw with.
	if (VisualServer *vs = VisualServer::get_singleton()) {
		mesh_rid = vs->mesh_create();
		multimesh_rid = vs->multimesh_create();
		vs->multimesh_set_mesh(multimesh_rid, mesh_rid);
	}
	set_emitting(true);
	set_amount(8);
	set_use_local_coordinates(true);
	update_mesh_texture();
}

CPUParticles2D::~CPUParticles2D() {
	if (VisualServer *vs = VisualServer::get_singleton()) {
		// The multimesh refers to the mesh, so it is released first.
		vs->free(multimesh_rid);
		vs->free(mesh_rid);
	}
}

// ---- Settings ----

void CPUParticles2D::set_emitting(bool p_emitting) {
	// Turning emission off leaves processing on, so living particles can finish; advance stops the
	// processing later. Turning it on has to start processing again, because advance may have
	// stopped it.
	if (emitting == p_emitting) {
		return;
	}
	emitting = p_emitting;
	if (emitting) {
		set_process_internal(true);
	}
}

void CPUParticles2D::set_amount(int p_amount) {
	ERR_FAIL_COND(p_amount < 1);
	// The float buffer holds 13 floats per particle: its size is computed in 64 bits and
	// the count capped, so a huge amount cannot wrap into a small allocation.
	ERR_FAIL_COND_MSG(int64_t(p_amount) > MAX_AMOUNT, "Particle amount is too large: at most 16777216 particles.");
	particles.resize(p_amount);
	// Zeroing clears the active mark of each particle, so changing the amount also removes the
	// particles now on screen.
	memset(static_cast<void *>(particles.ptrw()), 0, sizeof(Particle) * size_t(p_amount));
	instance_buffer.resize(int(int64_t(p_amount) * INSTANCE_FLOATS));
	if (VisualServer *vs = VisualServer::get_singleton()) {
		// These formats fix the record layout: 8 floats for the 2D transform, 1 for the packed
		// 8-bit colour and 4 for custom data, 13 in total. With 8 particles the buffer holds 104
		// floats. A format change here needs matching changes in write_transform and
		// update_instance_buffer.
		vs->multimesh_allocate(multimesh_rid, p_amount, VisualServer::MULTIMESH_TRANSFORM_2D,
				VisualServer::MULTIMESH_COLOR_8BIT, VisualServer::MULTIMESH_CUSTOM_DATA_FLOAT);
	}
	instance_order.resize(p_amount);
}

void CPUParticles2D::set_lifetime(float p_lifetime) {
	ERR_FAIL_COND(p_lifetime <= 0);
	// A NaN or infinite lifetime turns every cycle and phase into NaN.
	ERR_FAIL_COND_MSG(!std::isfinite(p_lifetime), "The lifetime must be a finite number.");
	lifetime = p_lifetime;
}

void CPUParticles2D::set_use_local_coordinates(bool p_enable) {
	local_coords = p_enable;
	// With global coordinates the particles stay put in the world while the node moves, so each
	// move must recompute the inverse transform and rewrite the records. Local particles move with
	// the node and need no notification.
	set_notify_transform(!p_enable);
}

void CPUParticles2D::set_texture(const Ref<Texture> &p_texture) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_texture == texture) {
		return;
	}
	// The old texture must be disconnected before it is replaced, or its later changes would still
	// call this node.
	if (texture.is_valid() && texture->is_connected(sn->changed, this, TEXTURE_CHANGED)) {
		texture->disconnect(sn->changed, this, TEXTURE_CHANGED);
	}
	texture = p_texture;
	if (texture.is_valid()) {
		texture->connect(sn->changed, this, TEXTURE_CHANGED);
	}
	update();
	// The quad takes its size and UVs from the texture, so a redraw alone would keep the old
	// geometry.
	update_mesh_texture();
}

void CPUParticles2D::_texture_changed() {
	if (texture.is_valid()) {
		update();
		update_mesh_texture();
	}
}

void CPUParticles2D::set_normalmap(const Ref<Texture> &p_normalmap) {
	normalmap = p_normalmap;
	update();
}

void CPUParticles2D::set_param(int p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	param_values[p_param] = p_value;
}

float CPUParticles2D::get_param(int p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0.0f);
	return param_values[p_param];
}

void CPUParticles2D::set_param_randomness(int p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	param_randomness[p_param] = p_value;
}

float CPUParticles2D::get_param_randomness(int p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0.0f);
	return param_randomness[p_param];
}

void CPUParticles2D::set_param_curve(int p_param, const Ref<Curve> &p_curve) {
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	// A null curve switches the curve off: curve_term then gives 0, and the scale in common_tail
	// uses a factor of 1.
	param_curves[p_param] = p_curve;
	CPUParticlesCommon::prepare_param_curve(p_param, p_curve);
}

Ref<Curve> CPUParticles2D::get_param_curve(int p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, Ref<Curve>());
	return param_curves[p_param];
}

void CPUParticles2D::set_color_ramp(const Ref<Gradient> &p_ramp) {
	color_ramp = p_ramp;
}

void CPUParticles2D::set_particle_flag(int p_flag, bool p_enable) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	particle_flags[p_flag] = p_enable;
}

bool CPUParticles2D::get_particle_flag(int p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return particle_flags[p_flag];
}

void CPUParticles2D::set_emission_shape(int p_shape) {
	ERR_FAIL_INDEX(p_shape, EMISSION_SHAPE_MAX);
	emission_shape = p_shape;
}

void CPUParticles2D::validate_property(PropertyInfo &p_property) const {
	// Hides settings that have no effect for the current emission shape, and the plain colour
	// while a ramp is set. With usage 0 none of the default usage flags remain. The hidden colour
	// still counts, since common_tail combines the ramp with it.
	const String &name = p_property.name;
	const bool points = emission_shape == EMISSION_SHAPE_POINTS || emission_shape == EMISSION_SHAPE_DIRECTED_POINTS;
	if ((name == "color" && color_ramp.is_valid()) ||
			(name == "emission_sphere_radius" && emission_shape != EMISSION_SHAPE_SPHERE) ||
			(name == "emission_rect_extents" && emission_shape != EMISSION_SHAPE_RECTANGLE) ||
			(name == "emission_normals" && emission_shape != EMISSION_SHAPE_DIRECTED_POINTS) ||
			((name == "emission_points" || name == "emission_colors") && !points)) {
		p_property.usage = 0;
	}
}

String CPUParticles2D::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	Ref<Material> material = get_material();
	Ref<CanvasItemMaterial> canvas_material = material;
	// True without a material, or with a canvas material whose particle animation is off. A
	// material of another type makes it false.
	const bool applies = material.is_null() || (canvas_material.is_valid() && !canvas_material->get_particles_animation());
	if (applies && (param_values[PARAM_ANIM_SPEED] != 0.0f || param_values[PARAM_ANIM_OFFSET] != 0.0f || param_curves[PARAM_ANIM_SPEED].is_valid() || param_curves[PARAM_ANIM_OFFSET].is_valid())) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		warning += "- ";
	}
	return warning;
}

void CPUParticles2D::convert_from_particles(Node *p_particles) {
	Particles2D *particles = Object::cast_to<Particles2D>(p_particles);
	// A null node and a node of another type both end here, before any setting has changed.
	ERR_FAIL_COND(!particles);

	set_emitting(particles->is_emitting());
	// This goes through the normal setter, so the particles of this node are cleared during the
	// conversion.
	set_amount(particles->get_amount());
	set_lifetime(particles->get_lifetime());
	set_one_shot(particles->get_one_shot());
	set_pre_process_time(particles->get_pre_process_time());
	set_explosiveness_ratio(particles->get_explosiveness_ratio());
	set_randomness_ratio(particles->get_randomness_ratio());
	set_use_local_coordinates(particles->get_use_local_coordinates());
	set_fixed_fps(particles->get_fixed_fps());
	set_fractional_delta(particles->get_fractional_delta());
	set_speed_scale(particles->get_speed_scale());
	set_draw_order(particles->get_draw_order());
	set_texture(particles->get_texture());
	// A source without a material leaves the material of this node as it was.
	if (particles->get_material().is_valid()) {
		set_material(particles->get_material());
	}

	Ref<ParticlesMaterial> material = particles->get_process_material();
	// The node settings above are kept even when there is no process material; direction, shape,
	// colours and parameters then stay unchanged.
	if (material.is_null()) {
		return;
	}
	// The process material works in 3D, so the z parts of direction, extents and gravity are
	// dropped.
	const Vector3 dir = material->get_direction();
	set_direction(Vector2(dir.x, dir.y));
	set_spread(material->get_spread());
	set_color(material->get_color());
	// The Ref conversion gives null for a texture of another type, and the ramp already set here
	// then stays.
	Ref<GradientTexture> ramp = material->get_color_ramp();
	if (ramp.is_valid()) {
		set_color_ramp(ramp->get_gradient());
	}
	set_particle_flag(FLAG_ALIGN_Y_TO_VELOCITY, material->get_flag(ParticlesMaterial::FLAG_ALIGN_Y_TO_VELOCITY));
	// The number is copied as it is, so both emission shape enums must keep the same order. The 3D
	// box becomes the rectangle.
	set_emission_shape(int(material->get_emission_shape()));
	set_emission_sphere_radius(material->get_emission_sphere_radius());
	const Vector3 extents = material->get_emission_box_extents();
	set_emission_rect_extents(Vector2(extents.x, extents.y));
	const Vector3 g = material->get_gravity();
	set_gravity(Vector2(g.x, g.y));
	set_lifetime_randomness(material->get_lifetime_randomness());
	for (int k = 0; k < PARAM_MAX; k++) {
		// One index serves both classes, so the PARAM_ constants must match
		// ParticlesMaterial::Parameter in order. A reordering on one side would silently swap
		// settings.
		const ParticlesMaterial::Parameter param = ParticlesMaterial::Parameter(k);
		set_param(k, material->get_param(param));
		Ref<CurveTexture> curve = material->get_param_texture(param);
		if (curve.is_valid()) {
			set_param_curve(k, curve->get_curve());
		}
		set_param_randomness(k, material->get_param_randomness(param));
	}
}

// ---- Simulation ----

void CPUParticles2D::restart() {
	cycle_time = 0;
	idle_time = 0;
	step_remainder = 0;
	cycle_count = 0;
	// Emission is first marked as off so that set_emitting(true) does not return early. That way
	// processing starts again even if the system was already emitting or had gone idle.
	emitting = false;
	if (particles.size()) {
		memset(static_cast<void *>(particles.ptrw()), 0, sizeof(Particle) * size_t(particles.size()));
	}
	set_emitting(true);
}

float CPUParticles2D::curve_term(int p_param, float p_offset) const {
	// Curve values are added to the base parameter in most places, so a missing curve gives the
	// neutral 0.
	return param_curves[p_param].is_valid() ? param_curves[p_param]->interpolate(p_offset) : 0.0f;
}

void CPUParticles2D::update_internal() {
	advance(is_inside_tree() ? get_process_delta_time() : 0.0f);
}

void CPUParticles2D::advance(float p_delta) {
	// A hidden node does not simulate: its clocks stand still and it resumes from the same state
	// once visible.
	if (particles.size() == 0 || !is_visible_in_tree()) {
		set_drawing(false);
		return;
	}
	float delta = p_delta;
	if (emitting) {
		idle_time = 0;
	} else {
		idle_time += delta;
		// After emission stops, the system goes on for 1.2 lifetimes so that the last particles
		// can fade out. With a lifetime of 2 seconds it shuts down once idle_time passes 2.4.
		// Emitting again before that sets idle_time to 0 and continues the cycle where it was.
		if (double(idle_time) > double(lifetime) * 1.2) {
			set_process_internal(false);
			set_drawing(false);
			// Clearing the clocks makes the next emission count as a first frame, since advance
			// recognises one by cycle_time being 0.
			cycle_time = 0;
			idle_time = 0;
			step_remainder = 0;
			cycle_count = 0;
			return;
		}
	}
	set_drawing(true);

	// The helper chooses the number and length of the steps and calls back for each.
	// step_remainder is a member because it has to survive from one frame to the next.
	CPUParticlesCommon::run_frame_steps(delta, cycle_time == 0.0f, pre_process_time, fixed_fps, step_remainder,
			[this](float p_step) { process_particles(p_step); });
	// The buffer is filled once after the steps, so intermediate steps cost no packing.
	update_instance_buffer();
}

void CPUParticles2D::spawn(Particle &p, const Transform2D &p_emitter, const Transform2D &p_velocity_xform) {
	p.active = 1;
	// A new particle has age 0, so its curves are read at their start.
	const float a0 = curve_term(PARAM_ANGLE, 0);
	const float o0 = curve_term(PARAM_ANIM_OFFSET, 0);
	// The seed and the four random values stay with the particle for life. Later steps reuse them,
	// so its angle, scale, hue and animation offset do not flicker.
	p.seed = Math::rand();
	p.random_angle = randf();
	p.random_scale = randf();
	p.random_hue = randf();
	p.random_anim_offset = randf();

	// Maps a random number from 0..1 to an angle between minus and plus spread, in radians. With a
	// spread of 45, a draw of 0 gives -45 degrees, 0.5 gives 0 and 1 gives +45 degrees.
	const float spread_term = float(double(2.0f * randf() - 1.0f) * Math_PI * double(spread) / 180.0);
	const float angle = Math::atan2(direction.y, direction.x) + spread_term;
	// Randomness blends the factor from 1 towards the random number. A speed of 100 with
	// randomness 0.5 and a draw of 0.2 gives a factor of 0.6, so 60; with randomness 0 the speed
	// stays 100.
	const float speed = param_values[PARAM_INITIAL_LINEAR_VELOCITY] *
			lerpf(1.0f, randf(), param_randomness[PARAM_INITIAL_LINEAR_VELOCITY]);
	p.velocity = Vector2(Math::cos(angle), Math::sin(angle)) * speed;
	p.rotation = float(double((param_values[PARAM_ANGLE] + a0) *
							   lerpf(1.0f, p.random_angle, param_randomness[PARAM_ANGLE])) *
			Math_PI / 180.0);
	p.custom[0] = 0;
	p.custom[1] = 0;
	p.custom[2] = (param_values[PARAM_ANIM_OFFSET] + o0) *
			lerpf(1.0f, p.random_anim_offset, param_randomness[PARAM_ANIM_OFFSET]);
	p.custom[3] = 0;
	p.transform = Transform2D();
	p.age = 0;
	// Randomness can shorten a life but not lengthen it. A lifetime of 2 with lifetime_randomness
	// 0.5 and a draw of 0.4 gives 2 * (1 - 0.2) = 1.6 seconds.
	p.lifetime = float(double(lifetime) * (1.0 - double(randf() * lifetime_randomness)));
	p.emission_color = Color(1, 1, 1, 1);

	switch (emission_shape) {
		case EMISSION_SHAPE_SPHERE: {
			const float u = randf();
			const float w = randf();
			// This is a point on a sphere's surface seen from above, with u as its height, so the
			// points lie denser towards the rim. With a radius of 10, u = 0 gives 10, u = 0.6
			// gives 8 and u = 1 gives 0.
			const float r = float(double(emission_sphere_radius) * std::sqrt(1.0 - double(u * u)));
			const float phi = float(double(w) * Math_PI * 2.0);
			p.transform.elements[2] = Vector2(Math::cos(phi), Math::sin(phi)) * r;
		} break;
		case EMISSION_SHAPE_RECTANGLE: {
			// The extents are half sizes: an extent of 10 spreads over -10..10. y is drawn before
			// x, so swapping the two lines would change which random number each gets.
			const float y = float(2.0 * double(randf()) - 1.0) * emission_rect_extents.y;
			const float x = float(2.0 * double(randf()) - 1.0) * emission_rect_extents.x;
			p.transform.elements[2] = Vector2(x, y);
		} break;
		case EMISSION_SHAPE_POINTS:
		case EMISSION_SHAPE_DIRECTED_POINTS: {
			const int m = emission_points.size();
			// An empty list leaves the particle at the emitter's origin, and the modulo below
			// needs a count above zero.
			if (m == 0) {
				break;
			}
			const int k = int(Math::rand() % uint32_t(m));
			p.transform.elements[2] = emission_points[k];
			// Normals and colours are used only when their count equals the number of points, so
			// index k is valid in each list.
			if (emission_shape == EMISSION_SHAPE_DIRECTED_POINTS && emission_normals.size() == m) {
				const Vector2 n = emission_normals[k];
				const Vector2 v = p.velocity;
				// Maps the x axis onto the normal, so a velocity of (10, 0) with the normal (0, 1)
				// becomes (0, 10). The normal is not normalized here, so its length also scales
				// the speed.
				p.velocity = Vector2(v.x * n.x + v.y * n.y, v.x * n.y - v.y * n.x);
			}
			if (emission_colors.size() == m) {
				p.emission_color = emission_colors[k];
			}
		} break;
		default:
			break;
	}
	// Global particles are converted to world space once, at birth, and later emitter moves no
	// longer carry them along. The velocity takes just the rotation and scale, because an offset
	// has no meaning for a direction.
	if (!local_coords) {
		p.velocity = p_velocity_xform.basis_xform(p.velocity);
		p.transform = p_emitter * p.transform;
	}
}

void CPUParticles2D::live_step(Particle &p, float p_delta, const Transform2D &p_emitter) {
	p.age += p_delta;
	// custom[1] is the age over the node's lifetime, while x uses the particle's own, possibly
	// shorter, lifetime. At age 0.8 with lifetimes of 2 and 1.6 they are 0.4 and 0.5. Curves are
	// read at x. The age was checked before this step was added, so x can end slightly above 1.
	p.custom[1] = p.age / lifetime;
	const float x = p.age / p.lifetime;

	const float tex_linear_velocity = curve_term(PARAM_INITIAL_LINEAR_VELOCITY, x);
	const float tex_orbit_velocity = curve_term(PARAM_ORBIT_VELOCITY, x);
	const float tex_angular_velocity = curve_term(PARAM_ANGULAR_VELOCITY, x);
	const float tex_linear_accel = curve_term(PARAM_LINEAR_ACCEL, x);
	const float tex_tangential_accel = curve_term(PARAM_TANGENTIAL_ACCEL, x);
	const float tex_radial_accel = curve_term(PARAM_RADIAL_ACCEL, x);
	const float tex_damping = curve_term(PARAM_DAMPING, x);
	const float tex_angle = curve_term(PARAM_ANGLE, x);
	const float tex_anim_speed = curve_term(PARAM_ANIM_SPEED, x);
	const float tex_anim_offset = curve_term(PARAM_ANIM_OFFSET, x);

	// A copy is passed on by reference, so p.seed stays unchanged and each step starts from the
	// same value. The order of the rand_from_seed calls below matters: adding or moving one
	// changes the factors of the terms after it.
	uint32_t seq = p.seed;
	const Vector2 pos = p.transform.elements[2];
	Vector2 force = gravity;
	// A vector of length zero has no direction to normalize, so each directional force is skipped
	// in that case.
	if (p.velocity.length() > 0) {
		force += p.velocity.normalized() * (param_values[PARAM_LINEAR_ACCEL] + tex_linear_accel) *
				lerpf(1.0f, rand_from_seed(seq), param_randomness[PARAM_LINEAR_ACCEL]);
	}
	// With local coordinates p_emitter is the identity, so this is simply the position relative to
	// the node.
	const Vector2 diff = pos - p_emitter.elements[2];
	if (diff.length() > 0) {
		force += diff.normalized() * (param_values[PARAM_RADIAL_ACCEL] + tex_radial_accel) *
				lerpf(1.0f, rand_from_seed(seq), param_randomness[PARAM_RADIAL_ACCEL]);
	}
	if (Vector2(diff.y, diff.x).length() > 0) {
		// This direction is the offset from the emitter turned by a right angle: for an offset of
		// (3, 0) it is (0, 1).
		force += Vector2(-diff.y, diff.x).normalized() * (param_values[PARAM_TANGENTIAL_ACCEL] + tex_tangential_accel) *
				lerpf(1.0f, rand_from_seed(seq), param_randomness[PARAM_TANGENTIAL_ACCEL]);
	}
	// Velocity changes here, but the position moves later, in common_tail, using the velocity as
	// it stands after the speed curve and damping.
	p.velocity += force * p_delta;

	const float orbit = (param_values[PARAM_ORBIT_VELOCITY] + tex_orbit_velocity) *
			lerpf(1.0f, rand_from_seed(seq), param_randomness[PARAM_ORBIT_VELOCITY]);
	if (orbit != 0.0f) {
		// Orbit velocity is counted in full turns per second, with 1 turn as 2 pi. An orbit of
		// 0.25 over one second is a quarter turn and takes an offset of (10, 0) to (0, -10).
		const float a = float(double(orbit * p_delta) * Math_PI * 2.0);
		const float c = Math::cos(a);
		const float s = Math::sin(a);
		// Subtracting diff gives the emitter's origin, and the rotated offset is then added, so
		// the distance to the emitter is kept.
		p.transform.elements[2] =
				p.transform.elements[2] - diff + Vector2(diff.x * c + diff.y * s, -diff.x * s + diff.y * c);
	}
	// This curve sets the speed outright instead of adding to it. Gravity and accelerations can
	// then change the direction but not the speed, which damping may still lower.
	if (param_curves[PARAM_INITIAL_LINEAR_VELOCITY].is_valid()) {
		p.velocity = p.velocity.normalized() * tex_linear_velocity;
	}
	const float damping = param_values[PARAM_DAMPING] + tex_damping;
	if (damping > 0) {
		const float v = p.velocity.length() -
				damping * lerpf(1.0f, rand_from_seed(seq), param_randomness[PARAM_DAMPING]) * p_delta;
		// Damping stops a particle but never reverses it. A speed of 5 with damping 20 over 0.5
		// seconds would reach -5, so the velocity becomes zero.
		p.velocity = v < 0 ? Vector2() : p.velocity.normalized() * v;
	}
	// custom[1] * lifetime gives the age in seconds again. The angle is computed afresh from the
	// age, not accumulated: 30 degrees plus 90 per second at age 0.5 gives 75. The random factor
	// for the spin can reach -1, so with full randomness particles may turn either way.
	const float base = (param_values[PARAM_ANGLE] + tex_angle) * lerpf(1.0f, p.random_angle, param_randomness[PARAM_ANGLE]) +
			p.custom[1] * lifetime * (param_values[PARAM_ANGULAR_VELOCITY] + tex_angular_velocity) *
					lerpf(1.0f, rand_from_seed(seq) * 2.0f - 1.0f, param_randomness[PARAM_ANGULAR_VELOCITY]);
	p.rotation = float(double(base) * Math_PI / 180.0);
	p.custom[2] = (param_values[PARAM_ANIM_OFFSET] + tex_anim_offset) *
					lerpf(1.0f, p.random_anim_offset, param_randomness[PARAM_ANIM_OFFSET]) +
			p.custom[1] * (param_values[PARAM_ANIM_SPEED] + tex_anim_speed) *
					lerpf(1.0f, rand_from_seed(seq), param_randomness[PARAM_ANIM_SPEED]);
}

void CPUParticles2D::common_tail(Particle &p, float p_offset, float p_delta) {
	// Applies colour, axes, scale and movement to newborn, living and just expired particles
	// alike. The scale curve is a multiplier, so a missing one counts as 1, unlike the 0 from
	// curve_term.
	const float scale_term = param_curves[PARAM_SCALE].is_valid() ? param_curves[PARAM_SCALE]->interpolate(p_offset) : 1.0f;
	const float hue_term = curve_term(PARAM_HUE_VARIATION, p_offset);
	// Hue variation is a fraction of a full turn: 0.5 gives pi, half way round the colour circle.
	// With full randomness the factor runs from -1 to 1, so the hue can shift in both directions.
	const float h = float(double(param_values[PARAM_HUE_VARIATION] + hue_term) * Math_PI * 2.0) *
			lerpf(1.0f, 2.0f * p.random_hue - 1.0f, param_randomness[PARAM_HUE_VARIATION]);
	const float c = Math::cos(h);
	const float s = Math::sin(h);

	Color base = color;
	if (color_ramp.is_valid()) {
		base = modulated(color_ramp->interpolate(p_offset), color);
	}
	// The emission colour is applied after the hue rotation, so the hue variation does not shift
	// it.
	p.color = modulated(CPUParticlesCommon::hue_rotated(base, c, s), p.emission_color);

	if (particle_flags[FLAG_ALIGN_Y_TO_VELOCITY]) {
		// The y axis follows the movement and the x axis stands at a right angle to it. A velocity
		// of (0, 5) gives the axes (0, 1) and (1, 0), an unrotated quad. The rotation angle plays
		// no part in this branch.
		if (p.velocity.length() > 0) {
			p.transform.elements[1] = p.velocity.normalized();
			p.transform.elements[0] = Vector2(p.transform.elements[1].y, -p.transform.elements[1].x);
		} else {
			// Without a velocity the axes keep their direction; scaled again each step they
			// would shrink or grow without bound, so the last scale is taken off first.
			for (int axis = 0; axis < 2; axis++) {
				if (p.transform.elements[axis].length() > 0) {
					p.transform.elements[axis] = p.transform.elements[axis].normalized();
				}
			}
		}
	} else {
		// Both axes are rebuilt at unit length, so the scale applied below does not build up from
		// step to step.
		p.transform.elements[0] = Vector2(Math::cos(p.rotation), -Math::sin(p.rotation));
		p.transform.elements[1] = Vector2(Math::sin(p.rotation), Math::cos(p.rotation));
	}
	// Randomness pulls the scale towards 1. A scale of 3 with randomness 0.5 and random_scale 0.8
	// blends by 0.4 and gives 2.2.
	float k = scale_term * lerpf(param_values[PARAM_SCALE], 1.0f, p.random_scale * param_randomness[PARAM_SCALE]);
	// The lower bound also catches zero and negative scales. A zero scale would wipe out the axes,
	// and the branch that keeps their direction could not recover it in the next step.
	if (double(k) < 0.000001) {
		k = 0.000001f;
	}
	p.transform.elements[0] *= k;
	p.transform.elements[1] *= k;
	p.transform.elements[2] += p.velocity * p_delta;
}

void CPUParticles2D::process_particles(float p_delta) {
	// The speed scale is applied here, so the cycle clock and the particle ages run at the same
	// scaled rate.
	const float delta = p_delta * speed_scale;
	const int n = particles.size();
	Particle *parray = particles.ptrw();

	const float prev_time = cycle_time;
	cycle_time += delta;
	if (cycle_time > lifetime) {
		// Keeps the part beyond the end of the cycle: with a lifetime of 1, going from 0.95 by 0.1
		// leaves about 0.05, so the rhythm does not drift.
		cycle_time = std::fmod(cycle_time, lifetime);
		cycle_count++;
		if (one_shot && cycle_count > 0 && emitting) {
			// This takes effect in the loop below, so particles whose turn comes in this same step
			// are no longer spawned. Processing stays on until the idle check in advance ends it.
			emitting = false;
		}
	}
	// Fetched once per step, so all spawns and forces in the step see the same emitter position.
	const Transform2D emitter = local_coords ? Transform2D() : get_global_transform();
	Transform2D velocity_xform = emitter;
	velocity_xform.elements[2] = Vector2();
	const CPUParticlesCommon::CycleState cycle = { prev_time, cycle_time, delta, lifetime, randomness_ratio,
		explosiveness_ratio, fractional_delta, cycle_count };

	for (int i = 0; i < n; i++) {
		Particle &p = parray[i];
		if (!emitting && !p.active) {
			continue;
		}
		float local_delta;
		// Given the clock before and after the step, the helper decides whether the turn of
		// particle i has come. It also sets local_delta, the time by which common_tail moves the
		// particle.
		const bool restart_particle = CPUParticlesCommon::restarts(cycle, i, n, p.age, p.lifetime, local_delta);

		float offset;
		if (restart_particle) {
			// Once emission has stopped, a particle whose turn comes is retired instead of being
			// born again.
			if (!emitting) {
				p.active = 0;
				continue;
			}
			spawn(p, emitter, velocity_xform);
			offset = 0;
		} else {
			if (!p.active) {
				continue;
			}
			// An expired particle gets one last pass through common_tail at offset 1. It is
			// already inactive, so its buffer record is written as zeros.
			if (p.age > p.lifetime) {
				p.active = 0;
				offset = 1;
			} else {
				live_step(p, delta, emitter);
				offset = p.age / p.lifetime;
			}
		}
		common_tail(p, offset, local_delta);
	}
}

// ---- Drawing ----

void CPUParticles2D::write_transform(float *p_record, const Particle &p_particle) const {
	// The node's own transform is applied when the multimesh is drawn, so world space particles
	// are first multiplied by its inverse. The record holds two rows of four floats: an unrotated
	// particle of scale 1 at (5, 7) gives 1 0 0 5 and 0 1 0 7.
	const Transform2D t = local_coords ? p_particle.transform : inverse_emitter_transform * p_particle.transform;
	p_record[0] = t.elements[0].x;
	p_record[1] = t.elements[1].x;
	p_record[2] = 0;
	p_record[3] = t.elements[2].x;
	p_record[4] = t.elements[0].y;
	p_record[5] = t.elements[1].y;
	p_record[6] = 0;
	p_record[7] = t.elements[2].y;
}

void CPUParticles2D::update_instance_buffer() {
	// The lock is declared before the write access, so it is released after it and an upload
	// cannot see a half filled buffer.
	MutexLock lock(buffer_mutex);
	const int n = particles.size();
	PoolVector<float>::Write w = instance_buffer.write();
	float *out = w.ptr();
	const Particle *parray = particles.ptr();
	const bool ordered = draw_order != DRAW_ORDER_INDEX;
	int *order = ordered ? instance_order.ptrw() : nullptr;
	if (ordered) {
		// The order starts as 0..n-1 each time because the sort rearranges the indices in place.
		// The result stays in instance_order, where the transform notification reads it again.
		for (int i = 0; i < n; i++) {
			order[i] = i;
		}
		if (draw_order == DRAW_ORDER_LIFETIME) {
			CPUParticlesCommon::sort_oldest_first(parray, n, sort_keys, order);
		}
	}
	for (int i = 0; i < n; i++) {
		const Particle &p = parray[ordered ? order[i] : i];
		float *record = out + size_t(i) * INSTANCE_FLOATS;
		if (!p.active) {
			// A zero transform collapses the quad to a point, so inactive particles keep their
			// slot but show nothing.
			memset(record, 0, sizeof(float) * INSTANCE_FLOATS);
			continue;
		}
		write_transform(record, p);
		record[8] = pack_color(p.color);
		for (int c = 0; c < 4; c++) {
			record[9 + c] = p.custom[c];
		}
	}
}

void CPUParticles2D::_update_render_thread() {
	// Runs on the frame_pre_draw signal and takes the same lock as the code that fills the buffer.
	MutexLock lock(buffer_mutex);
	if (VisualServer *vs = VisualServer::get_singleton()) {
		vs->multimesh_set_as_bulk_array(multimesh_rid, instance_buffer);
	}
}

void CPUParticles2D::set_drawing(bool p_enabled) {
	// Returning when nothing changes keeps the signal from being connected twice, since advance
	// calls this each frame.
	if (drawing_enabled == p_enabled) {
		return;
	}
	drawing_enabled = p_enabled;
	{
		MutexLock lock(buffer_mutex);
		VisualServer *vs = VisualServer::get_singleton();
		if (vs) {
			if (p_enabled) {
				vs->connect("frame_pre_draw", this, UPDATE_RENDER_THREAD);
				vs->canvas_item_set_update_when_visible(get_canvas_item(), true);
				// A count of -1 draws all instances and 0 draws none, so the allocated instances
				// remain in place while drawing is off.
				vs->multimesh_set_visible_instances(multimesh_rid, -1);
			} else {
				if (vs->is_connected("frame_pre_draw", this, UPDATE_RENDER_THREAD)) {
					vs->disconnect("frame_pre_draw", this, UPDATE_RENDER_THREAD);
				}
				vs->canvas_item_set_update_when_visible(get_canvas_item(), false);
				vs->multimesh_set_visible_instances(multimesh_rid, 0);
			}
		}
	}
	// The redraw is requested after the lock's block has ended. NOTIFICATION_DRAW then adds the
	// multimesh or leaves it out, depending on drawing_enabled.
	update();
}

void CPUParticles2D::update_mesh_texture() {
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs) {
		return;
	}
	// Without a texture the quad is 1 by 1, so the particle scale is directly its size. A 64 by 32
	// texture gives corners from (-32, -16) to (32, 16), centred on the particle's position.
	const Size2 size = texture.is_valid() ? texture->get_size() : Size2(1, 1);
	const Vector2 o = -size * 0.5f;
	PoolVector<Vector2> vertices;
	vertices.push_back(o);
	vertices.push_back(o + Vector2(size.x, 0));
	vertices.push_back(o + size);
	vertices.push_back(o + Vector2(0, size.y));
	PoolVector<Vector2> uvs;
	Ref<AtlasTexture> atlas = texture;
	// The server draws with the whole atlas image, so the UVs must select the region. A 32 by 32
	// region at (32, 0) in a 128 by 64 atlas runs from 0.25 to 0.5 in u and from 0 to 0.5 in v.
	if (atlas.is_valid() && atlas->get_atlas().is_valid()) {
		const Rect2 region = atlas->get_region();
		const Size2 whole = atlas->get_atlas()->get_size();
		uvs.push_back(Vector2(region.position.x / whole.x, region.position.y / whole.y));
		uvs.push_back(Vector2((region.position.x + region.size.x) / whole.x, region.position.y / whole.y));
		uvs.push_back(Vector2((region.position.x + region.size.x) / whole.x, (region.position.y + region.size.y) / whole.y));
		uvs.push_back(Vector2(region.position.x / whole.x, (region.position.y + region.size.y) / whole.y));
	} else {
		uvs.push_back(Vector2(0, 0));
		uvs.push_back(Vector2(1, 0));
		uvs.push_back(Vector2(1, 1));
		uvs.push_back(Vector2(0, 1));
	}
	PoolVector<Color> colors;
	for (int i = 0; i < 4; i++) {
		colors.push_back(Color(1, 1, 1, 1));
	}
	PoolVector<int> indices;
	// Two triangles share the diagonal between corners 0 and 2. The order follows the corners as
	// pushed above, so vertices and UVs must keep that order too.
	for (int index : { 0, 1, 2, 2, 3, 0 }) {
		indices.push_back(index);
	}
	Array arrays;
	arrays.resize(VisualServer::ARRAY_MAX);
	arrays[VisualServer::ARRAY_VERTEX] = vertices;
	arrays[VisualServer::ARRAY_TEX_UV] = uvs;
	arrays[VisualServer::ARRAY_COLOR] = colors;
	arrays[VisualServer::ARRAY_INDEX] = indices;
	// Adding a surface does not replace the old one, so the mesh is cleared first. The mesh_rid
	// stays the same, and the multimesh needs no new assignment.
	vs->mesh_clear(mesh_rid);
	vs->mesh_add_surface_from_arrays(mesh_rid, VisualServer::PRIMITIVE_TRIANGLES, arrays);
}

void CPUParticles2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// A node that is not emitting enters the tree without processing until set_emitting or
			// restart turns it on.
			set_process_internal(emitting);
			break;
		case NOTIFICATION_EXIT_TREE:
			// Disconnects the upload signal and hides the instances; advance turns drawing on
			// again after the node returns.
			set_drawing(false);
			break;
		case NOTIFICATION_INTERNAL_PROCESS:
			update_internal();
			break;
		case NOTIFICATION_DRAW: {
			// Before the first step the buffer holds no particles yet, so one update runs here to
			// give the first drawn frame its content.
			if (emitting && cycle_time == 0.0f) {
				update_internal();
			}
			if (!drawing_enabled) {
				break;
			}
			if (VisualServer *vs = VisualServer::get_singleton()) {
				vs->canvas_item_add_multimesh(get_canvas_item(), multimesh_rid,
						texture.is_valid() ? texture->get_rid() : RID(), normalmap.is_valid() ? normalmap->get_rid() : RID());
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// The inverse must be renewed before the records are rewritten, because
			// write_transform uses it.
			inverse_emitter_transform = get_global_transform().affine_inverse();
			if (local_coords) {
				break;
			}
			MutexLock lock(buffer_mutex);
			const int n = particles.size();
			PoolVector<float>::Write w = instance_buffer.write();
			const Particle *parray = particles.ptr();
			const bool ordered = draw_order != DRAW_ORDER_INDEX;
			for (int i = 0; i < n; i++) {
				// The records must be visited in the same order as in the last packing. Just the 8
				// transform floats are rewritten, so another order would pair a particle with the
				// colour and custom data of a different one.
				const Particle &p = parray[ordered ? instance_order[i] : i];
				float *record = w.ptr() + size_t(i) * INSTANCE_FLOATS;
				if (p.active) {
					write_transform(record, p);
				} else {
					memset(record, 0, sizeof(float) * 8);
				}
			}
		} break;
		default:
			break;
	}
}

void CPUParticles2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_emitting", &CPUParticles2D::set_emitting);
	ClassDB::bind_method("set_amount", &CPUParticles2D::set_amount);
	ClassDB::bind_method("set_lifetime", &CPUParticles2D::set_lifetime);
	ClassDB::bind_method("set_one_shot", &CPUParticles2D::set_one_shot);
	ClassDB::bind_method("set_pre_process_time", &CPUParticles2D::set_pre_process_time);
	ClassDB::bind_method("set_explosiveness_ratio", &CPUParticles2D::set_explosiveness_ratio);
	ClassDB::bind_method("set_randomness_ratio", &CPUParticles2D::set_randomness_ratio);
	ClassDB::bind_method("set_lifetime_randomness", &CPUParticles2D::set_lifetime_randomness);
	ClassDB::bind_method("set_use_local_coordinates", &CPUParticles2D::set_use_local_coordinates);
	ClassDB::bind_method("set_fixed_fps", &CPUParticles2D::set_fixed_fps);
	ClassDB::bind_method("set_fractional_delta", &CPUParticles2D::set_fractional_delta);
	ClassDB::bind_method("set_speed_scale", &CPUParticles2D::set_speed_scale);
	ClassDB::bind_method("is_emitting", &CPUParticles2D::is_emitting);
	ClassDB::bind_method("get_amount", &CPUParticles2D::get_amount);
	ClassDB::bind_method("get_lifetime", &CPUParticles2D::get_lifetime);
	ClassDB::bind_method("get_one_shot", &CPUParticles2D::get_one_shot);
	ClassDB::bind_method("get_pre_process_time", &CPUParticles2D::get_pre_process_time);
	ClassDB::bind_method("get_explosiveness_ratio", &CPUParticles2D::get_explosiveness_ratio);
	ClassDB::bind_method("get_randomness_ratio", &CPUParticles2D::get_randomness_ratio);
	ClassDB::bind_method("get_lifetime_randomness", &CPUParticles2D::get_lifetime_randomness);
	ClassDB::bind_method("get_use_local_coordinates", &CPUParticles2D::get_use_local_coordinates);
	ClassDB::bind_method("get_fixed_fps", &CPUParticles2D::get_fixed_fps);
	ClassDB::bind_method("get_fractional_delta", &CPUParticles2D::get_fractional_delta);
	ClassDB::bind_method("get_speed_scale", &CPUParticles2D::get_speed_scale);
	ClassDB::bind_method("set_draw_order", &CPUParticles2D::set_draw_order);
	ClassDB::bind_method("get_draw_order", &CPUParticles2D::get_draw_order);
	ClassDB::bind_method("set_texture", &CPUParticles2D::set_texture);
	ClassDB::bind_method("get_texture", &CPUParticles2D::get_texture);
	ClassDB::bind_method("set_normalmap", &CPUParticles2D::set_normalmap);
	ClassDB::bind_method("get_normalmap", &CPUParticles2D::get_normalmap);
	ClassDB::bind_method("restart", &CPUParticles2D::restart);
	ClassDB::bind_method("set_direction", &CPUParticles2D::set_direction);
	ClassDB::bind_method("get_direction", &CPUParticles2D::get_direction);
	ClassDB::bind_method("set_spread", &CPUParticles2D::set_spread);
	ClassDB::bind_method("get_spread", &CPUParticles2D::get_spread);
	ClassDB::bind_method("set_param", &CPUParticles2D::set_param);
	ClassDB::bind_method("get_param", &CPUParticles2D::get_param);
	ClassDB::bind_method("set_param_randomness", &CPUParticles2D::set_param_randomness);
	ClassDB::bind_method("get_param_randomness", &CPUParticles2D::get_param_randomness);
	ClassDB::bind_method("set_param_curve", &CPUParticles2D::set_param_curve);
	ClassDB::bind_method("get_param_curve", &CPUParticles2D::get_param_curve);
	ClassDB::bind_method("set_color", &CPUParticles2D::set_color);
	ClassDB::bind_method("get_color", &CPUParticles2D::get_color);
	ClassDB::bind_method("set_color_ramp", &CPUParticles2D::set_color_ramp);
	ClassDB::bind_method("get_color_ramp", &CPUParticles2D::get_color_ramp);
	ClassDB::bind_method("set_particle_flag", &CPUParticles2D::set_particle_flag);
	ClassDB::bind_method("get_particle_flag", &CPUParticles2D::get_particle_flag);
	ClassDB::bind_method("set_emission_shape", &CPUParticles2D::set_emission_shape);
	ClassDB::bind_method("get_emission_shape", &CPUParticles2D::get_emission_shape);
	ClassDB::bind_method("set_emission_sphere_radius", &CPUParticles2D::set_emission_sphere_radius);
	ClassDB::bind_method("get_emission_sphere_radius", &CPUParticles2D::get_emission_sphere_radius);
	ClassDB::bind_method("set_emission_rect_extents", &CPUParticles2D::set_emission_rect_extents);
	ClassDB::bind_method("get_emission_rect_extents", &CPUParticles2D::get_emission_rect_extents);
	ClassDB::bind_method("set_emission_points", &CPUParticles2D::set_emission_points);
	ClassDB::bind_method("get_emission_points", &CPUParticles2D::get_emission_points);
	ClassDB::bind_method("set_emission_normals", &CPUParticles2D::set_emission_normals);
	ClassDB::bind_method("get_emission_normals", &CPUParticles2D::get_emission_normals);
	ClassDB::bind_method("set_emission_colors", &CPUParticles2D::set_emission_colors);
	ClassDB::bind_method("get_emission_colors", &CPUParticles2D::get_emission_colors);
	ClassDB::bind_method("get_gravity", &CPUParticles2D::get_gravity);
	ClassDB::bind_method("set_gravity", &CPUParticles2D::set_gravity);
	ClassDB::bind_method("convert_from_particles", &CPUParticles2D::convert_from_particles);
	// These two are bound because signals call them by name, not for use as settings.
	ClassDB::bind_method("_update_render_thread", &CPUParticles2D::_update_render_thread);
	ClassDB::bind_method("_texture_changed", &CPUParticles2D::_texture_changed);

	// Properties refer to setters and getters by name, so the bindings above come first.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "emitting"), "set_emitting", "is_emitting");
	// The range is a hint for editing; the limits that reject a value are checked in set_amount.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "amount", HINT_EXP_RANGE_VALUE, "1,1000000,1"), "set_amount",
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
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lifetime_randomness", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_lifetime_randomness", "get_lifetime_randomness");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "fixed_fps", PROPERTY_HINT_RANGE, "0,1000,1"), "set_fixed_fps",
			"get_fixed_fps");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "fract_delta"), "set_fractional_delta",
			"get_fractional_delta");
	ClassDB::add_property_group(cls, "Drawing", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "local_coords"), "set_use_local_coordinates",
			"get_use_local_coordinates");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "draw_order", PROPERTY_HINT_ENUM, "Index,Lifetime"),
			"set_draw_order", "get_draw_order");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "normalmap", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_normalmap", "get_normalmap");
	ClassDB::bind_integer_constant(cls, StringName(), "DRAW_ORDER_INDEX", DRAW_ORDER_INDEX);
	ClassDB::bind_integer_constant(cls, StringName(), "DRAW_ORDER_LIFETIME", DRAW_ORDER_LIFETIME);
	ClassDB::add_property_group(cls, "Emission Shape", "emission_");
	// The stored value is the position in this list, so its order must match the emission shape
	// constants. The entry Box stands for the rectangle.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "emission_shape", PROPERTY_HINT_ENUM, "Point,Sphere,Box,Points,Directed Points",
					EMISSION_SHAPE_USAGE),
			"set_emission_shape", "get_emission_shape");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "emission_sphere_radius", PROPERTY_HINT_RANGE, "0.01,128,0.01"),
			"set_emission_sphere_radius", "get_emission_sphere_radius");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "emission_rect_extents"), "set_emission_rect_extents",
			"get_emission_rect_extents");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "emission_points"), "set_emission_points",
			"get_emission_points");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "emission_normals"), "set_emission_normals",
			"get_emission_normals");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_COLOR_ARRAY, "emission_colors"), "set_emission_colors",
			"get_emission_colors");
	ClassDB::add_property_group(cls, "Flags", "flag_");
	// The last argument is an index that is passed to the setter and getter, which lets the
	// general flag methods serve a single property.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flag_align_y"), "set_particle_flag", "get_particle_flag",
			FLAG_ALIGN_Y_TO_VELOCITY);
	ClassDB::add_property_group(cls, "Direction", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "direction"), "set_direction", "get_direction");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "spread", PROPERTY_HINT_RANGE, "0,180,0.01"), "set_spread",
			"get_spread");
	ClassDB::add_property_group(cls, "Gravity", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "gravity"), "set_gravity", "get_gravity");

	// The properties and constants of the parameters come from shared code, so a change to them is
	// made there and not in this list.
	CPUParticlesCommon::register_param_properties(cls);
	CPUParticlesCommon::bind_param_and_flag_constants(cls);
	ClassDB::bind_integer_constant(cls, StringName(), "EMISSION_SHAPE_POINT", EMISSION_SHAPE_POINT);
	ClassDB::bind_integer_constant(cls, StringName(), "EMISSION_SHAPE_SPHERE", EMISSION_SHAPE_SPHERE);
	ClassDB::bind_integer_constant(cls, StringName(), "EMISSION_SHAPE_RECTANGLE", EMISSION_SHAPE_RECTANGLE);
	ClassDB::bind_integer_constant(cls, StringName(), "EMISSION_SHAPE_POINTS", EMISSION_SHAPE_POINTS);
	ClassDB::bind_integer_constant(cls, StringName(), "EMISSION_SHAPE_DIRECTED_POINTS", EMISSION_SHAPE_DIRECTED_POINTS);
	ClassDB::bind_integer_constant(cls, StringName(), "EMISSION_SHAPE_MAX", EMISSION_SHAPE_MAX);
}
