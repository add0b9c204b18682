/*
 * Simulates a particle system on the CPU and draws it as instances of one mesh through a server
 * multimesh. A frame notification leads to process_frame(), which runs simulation steps; each step
 * spawns, integrates or retires the records in the particle pool and finishes them with colour,
 * orientation, scale and movement. The results are then packed into a float buffer, which a
 * callback on the server's pre-draw signal uploads. The buffer, its draw order and the flag that
 * marks it as fresh are shared with that callback, so they are changed under update_lock.
 * Particles live in world space unless local coordinates are on, so a move of the node alone also
 * requires their transforms to be rewritten.
 */
#include "scene/3d/cpu_particles.h"

#include <cmath>
#include <cstring>

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "core/sort_array.h"
#include "scene/3d/camera.h"
#include "scene/3d/particles.h"
#include "scene/main/viewport.h"
#include "scene/resources/cpu_particles_common.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/particles_material.h"
#include "servers/visual_server.h"

using CPUParticlesCommon::lerpf;
using CPUParticlesCommon::modulated;
using CPUParticlesCommon::rand_from_seed;
using CPUParticlesCommon::randf;

namespace {

// Signals find their target by this string, so it must stay equal to the name bound in
// register_methods(), and connect and disconnect must both use it.
const char *const UPDATE_RENDER_THREAD = "_update_render_thread";
const uint32_t EMISSION_SHAPE_USAGE = PROPERTY_USAGE_DEFAULT | 65536;

// Sorts indices by growing projection of the particle origin on dir.
// _update_particle_data_buffer() passes the camera's z axis: for a camera that looks along its
// negative z, a particle at z = -5 comes before one at z = -1, so the farther one is drawn first.
struct NearerFirst {
	const CPUParticles::Particle *particles;
	Vector3 dir;
	bool operator()(int p_a, int p_b) const {
		return particles[p_a].transform.origin.dot(dir) < particles[p_b].transform.origin.dot(dir);
	}
};

// The 12 transform floats of one instance: each basis row followed by its origin part.
inline void write_transform(float *p_out, const Transform &p_t) {
	// Row-major with the origin as the fourth column: origin.y, for example, lands at index 1 * 4
	// + 3 = 7.
	for (int row = 0; row < 3; row++) {
		p_out[row * 4 + 0] = p_t.basis.elements[row][0];
		p_out[row * 4 + 1] = p_t.basis.elements[row][1];
		p_out[row * 4 + 2] = p_t.basis.elements[row][2];
		p_out[row * 4 + 3] = p_t.origin[row];
	}
}

// A vector's length and the vector divided by it, bit for bit what length() and
// normalized() give, from one square root: the step needs both for the same vectors.
struct Unit {
	Vector3 dir;
	float length;
};

// A zero vector gives a zero direction and length 0 instead of a division by zero, so callers test
// length > 0 before they rely on dir.
inline Unit unit(const Vector3 &p_v) {
	const float l2 = p_v.x * p_v.x + p_v.y * p_v.y + p_v.z * p_v.z;
	Unit u;
	u.length = Math::sqrt(l2);
	if (l2 == 0) {
		u.dir = Vector3();
	} else {
		// Three divisions rather than one reciprocal and three products, which could round
		// differently and break the bit-for-bit match with normalized().
		u.dir = Vector3(p_v.x / u.length, p_v.y / u.length, p_v.z / u.length);
	}
	return u;
}

// Decides whether a material can play the particle animation values. Any shader material is
// accepted, since its code is not inspected here; a spatial material counts only in particle
// billboard mode.
bool is_particle_material(const Ref<Material> &p_material) {
	if (Object::cast_to<ShaderMaterial>(p_material.ptr())) {
		return true;
	}
	const SpatialMaterial *spatial = Object::cast_to<SpatialMaterial>(p_material.ptr());
	return spatial && spatial->get_billboard_mode() == SpatialMaterial::BILLBOARD_PARTICLES;
}

} // namespace

// The multimesh has to exist before set_base() and set_amount(), which hand it to the server.
// Transform notification is switched on because inverse_node_transform is refreshed only by
// NOTIFICATION_TRANSFORM_CHANGED. The multimesh starts with 0 visible instances, so nothing is
// drawn until set_redraw(true).
CPUParticles::CPUParticles() {
	set_notify_transform(true);
	if (VisualServer *vs = VisualServer::get_singleton()) {
		multimesh = vs->multimesh_create();
		vs->multimesh_set_visible_instances(multimesh, 0);
	}
	set_base(multimesh);
	set_emitting(true);
	set_one_shot(false);
	set_amount(8);
}

// Disconnects before freeing the multimesh, so that the pre-draw signal no longer targets this
// object. The server is looked up again because it may already be gone at shutdown.
CPUParticles::~CPUParticles() {
	if (VisualServer *vs = VisualServer::get_singleton()) {
		if (vs->is_connected("frame_pre_draw", this, UPDATE_RENDER_THREAD)) {
			vs->disconnect("frame_pre_draw", this, UPDATE_RENDER_THREAD);
		}
		vs->free(multimesh);
	}
}

// ---- Settings ----

void CPUParticles::set_emitting(bool p_emitting) {
	// The early return means that setting true twice does not restart anything; restart() clears
	// the field first for that reason.
	if (emitting == p_emitting) {
		return;
	}
	emitting = p_emitting;
	// Switching off leaves internal processing on: living particles still have to age out, and
	// process_frame() stops the processing itself later. Switching on with cycle_time at 0 updates
	// at once, so the first particles need not wait for the next process notification.
	if (emitting) {
		set_process_internal(true);
		if (cycle_time == 0.0f) {
			first_update();
		}
	}
}

// Resizes the pool and both buffers together and makes every particle inactive, so a change of
// amount drops the particles that are alive. The cycle clock is left as it is.
void CPUParticles::set_amount(int p_amount) {
	ERR_FAIL_COND(p_amount < 1);
	// Sizes in 64 bits: an amount read from a file must not wrap into a small buffer.
	const int64_t floats = int64_t(p_amount) * INSTANCE_FLOATS;
	ERR_FAIL_COND_MSG(floats > int64_t(INT32_MAX), "Particle amount is too large for its instance buffer.");
	// The work is done on copies that are assigned to the members only after all three resizes
	// succeed. If one allocation fails, the members still hold the old, matching sizes.
	Vector<Particle> pool = particles;
	PoolVector<float> buffer = instance_buffer;
	PoolVector<int> indices = draw_indices;
	ERR_FAIL_COND_MSG(pool.resize(p_amount) != OK || buffer.resize(int(floats)) != OK || indices.resize(p_amount) != OK,
			"Particle amount is too large: its buffers cannot be allocated.");
	Particle *w = pool.ptrw();
	for (int i = 0; i < p_amount; i++) {
		w[i].active = false;
		w[i].custom[3] = 0.0f;
	}
	{
		// The swap is locked because the render callback reads instance_buffer. The sorted flag is
		// cleared since the kept indices belong to the old pool: after shrinking from 100 to 10,
		// an index such as 57 would make rewrite_transforms() read past the end.
		MutexLock lock(update_lock);
		particles = pool;
		instance_buffer = buffer;
		draw_indices = indices;
		last_fill_sorted = false;
	}
	if (VisualServer *vs = VisualServer::get_singleton()) {
		// The format must match the record layout written by _update_particle_data_buffer(): 12
		// transform floats, one float of packed 8-bit colour and 4 custom floats.
		vs->multimesh_allocate(multimesh, p_amount, VisualServer::MULTIMESH_TRANSFORM_3D,
				VisualServer::MULTIMESH_COLOR_8BIT, VisualServer::MULTIMESH_CUSTOM_DATA_FLOAT);
	}
}

// Zero and negative values are refused because lifetime is a divisor in integrate() and the
// modulus of the cycle clock in step_particles().
void CPUParticles::set_lifetime(float p_lifetime) {
	ERR_FAIL_COND(p_lifetime <= 0);
	lifetime = p_lifetime;
}

void CPUParticles::set_draw_order(DrawOrder p_order) {
	ERR_FAIL_INDEX(p_order, DRAW_ORDER_MAX);
	draw_order = p_order;
}

void CPUParticles::set_mesh(const Ref<Mesh> &p_mesh) {
	if (mesh != p_mesh) {
		mesh = p_mesh;
	}
	// The server is told even when the mesh is unchanged. A null mesh is passed on as an empty
	// RID, which detaches the previous one.
	if (VisualServer *vs = VisualServer::get_singleton()) {
		vs->multimesh_set_mesh(multimesh, mesh.is_valid() ? mesh->get_rid() : RID());
	}
}

void CPUParticles::set_param(Parameter p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	param_values[p_param] = p_value;
}

float CPUParticles::get_param(Parameter p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0.0f);
	return param_values[p_param];
}

void CPUParticles::set_param_randomness(Parameter p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	param_randomness[p_param] = p_value;
}

float CPUParticles::get_param_randomness(Parameter p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0.0f);
	return param_randomness[p_param];
}

void CPUParticles::set_param_curve(Parameter p_param, const Ref<Curve> &p_curve) {
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	if (param_curves[p_param] != p_curve) {
		param_curves[p_param] = p_curve;
	}
	// Runs on every call, even if the same curve is assigned again, so a curve is prepared for its
	// parameter each time it is set.
	CPUParticlesCommon::prepare_param_curve(p_param, p_curve);
}

Ref<Curve> CPUParticles::get_param_curve(Parameter p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, Ref<Curve>());
	return param_curves[p_param];
}

void CPUParticles::set_particle_flag(Flags p_flag, bool p_enable) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	particle_flags[p_flag] = p_enable;
}

bool CPUParticles::get_particle_flag(Flags p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return particle_flags[p_flag];
}

void CPUParticles::set_emission_shape(EmissionShape p_shape) {
	ERR_FAIL_INDEX(p_shape, EMISSION_SHAPE_MAX);
	emission_shape = p_shape;
}

// Clears the usage of properties that have no effect under the current settings, such as the box
// extents while the shape is a sphere. The matching is by name and prefix, so renaming a property
// in register_methods() has to be repeated here.
void CPUParticles::validate_property(PropertyInfo &p_property) const {
	const String &name = p_property.name;
	const bool points = emission_shape == EMISSION_SHAPE_POINTS || emission_shape == EMISSION_SHAPE_DIRECTED_POINTS;
	// Orbit is listed with flag_disable_z because integrate() applies orbit velocity only when
	// that flag is set.
	if ((name == "color" && color_ramp.is_valid()) ||
			(name == "emission_sphere_radius" && emission_shape != EMISSION_SHAPE_SPHERE) ||
			(name == "emission_box_extents" && emission_shape != EMISSION_SHAPE_BOX) ||
			((name == "emission_points" || name == "emission_colors") && !points) ||
			(name == "emission_normals" && emission_shape != EMISSION_SHAPE_DIRECTED_POINTS) ||
			(name.begins_with("emission_ring") && emission_shape != EMISSION_SHAPE_RING) ||
			(name.begins_with("orbit_") && !particle_flags[FLAG_DISABLE_Z])) {
		p_property.usage = 0;
	}
}

String CPUParticles::get_configuration_warning() const {
	String warning = GeometryInstance::get_configuration_warning();
	auto append = [&warning]() {
		if (!warning.empty()) {
			warning += "\n";
		}
		warning += "- ";
	};

	bool animated_material = false;
	if (mesh.is_valid()) {
		// One suitable surface material is enough, so the search ends at the first hit; the
		// material override is consulted afterwards.
		for (int i = 0; i < mesh->get_surface_count() && !animated_material; i++) {
			animated_material = is_particle_material(mesh->surface_get_material(i));
		}
	}
	animated_material = animated_material || is_particle_material(get_material_override());

	if (mesh.is_null()) {
		append();
	}
	// A curve counts as animation even when the plain value is 0, because its samples are added to
	// that value.
	if (!animated_material &&
			(param_values[PARAM_ANIM_SPEED] != 0.0f || param_values[PARAM_ANIM_OFFSET] != 0.0f ||
					param_curves[PARAM_ANIM_SPEED].is_valid() || param_curves[PARAM_ANIM_OFFSET].is_valid())) {
		append();
	}
	return warning;
}

// Copies the settings of a Particles node through the public setters, so their range checks apply
// here too. Draw order, emission shape and parameters are converted by number, which works only
// while the enums of both classes keep the same order. Of the draw passes only the first mesh is
// taken.
void CPUParticles::convert_from_particles(Node *p_particles) {
	Particles *particles = Object::cast_to<Particles>(p_particles);
	ERR_FAIL_COND(!particles);

	set_emitting(particles->is_emitting());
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
	set_draw_order(DrawOrder(particles->get_draw_order()));
	set_mesh(particles->get_draw_pass_mesh(0));

	Ref<ParticlesMaterial> material = particles->get_process_material();
	// Without a ParticlesMaterial the general settings above are already copied, and the emission
	// and motion settings of this node stay as they were.
	if (material.is_null()) {
		return;
	}
	set_direction(material->get_direction());
	set_spread(material->get_spread());
	set_flatness(material->get_flatness());
	set_color(material->get_color());
	Ref<GradientTexture> ramp = material->get_color_ramp();
	// A missing ramp, like a missing parameter curve below, leaves whatever this node already has
	// in place; it does not clear it.
	if (ramp.is_valid()) {
		set_color_ramp(ramp->get_gradient());
	}
	set_particle_flag(FLAG_ALIGN_Y_TO_VELOCITY, material->get_flag(ParticlesMaterial::FLAG_ALIGN_Y_TO_VELOCITY));
	set_particle_flag(FLAG_ROTATE_Y, material->get_flag(ParticlesMaterial::FLAG_ROTATE_Y));
	set_particle_flag(FLAG_DISABLE_Z, material->get_flag(ParticlesMaterial::FLAG_DISABLE_Z));
	set_emission_shape(EmissionShape(material->get_emission_shape()));
	set_emission_sphere_radius(material->get_emission_sphere_radius());
	set_emission_box_extents(material->get_emission_box_extents());
	set_emission_ring_height(material->get_emission_ring_height());
	set_emission_ring_inner_radius(material->get_emission_ring_inner_radius());
	set_emission_ring_radius(material->get_emission_ring_radius());
	set_emission_ring_axis(material->get_emission_ring_axis());
	set_gravity(material->get_gravity());
	set_lifetime_randomness(material->get_lifetime_randomness());
	for (int k = 0; k < PARAM_MAX; k++) {
		const ParticlesMaterial::Parameter source = ParticlesMaterial::Parameter(k);
		set_param(Parameter(k), material->get_param(source));
		Ref<CurveTexture> curve = material->get_param_texture(source);
		if (curve.is_valid()) {
			set_param_curve(Parameter(k), curve->get_curve());
		}
		set_param_randomness(Parameter(k), material->get_param_randomness(source));
	}
}

// ---- Frame update ----

void CPUParticles::restart() {
	// Sets every clock back to the state of a fresh start. With cycle_time at 0, the
	// set_emitting(true) at the end goes on to first_update() and shows the new run immediately.
	cycle_time = 0;
	idle_time = 0;
	step_remainder = 0;
	cycle_count = 0;
	// Written directly so that set_emitting(true) below sees a change and does not return early.
	emitting = false;
	Particle *w = particles.ptrw();
	for (int i = 0; i < particles.size(); i++) {
		w[i].active = false;
	}
	set_emitting(true);
}

// Runs one update outside the regular process notification. With an empty pool or a hidden node it
// turns drawing off instead, leaving cycle_time untouched so that a later notification can still
// make the first update.
void CPUParticles::first_update() {
	if (particles.size() && is_visible_in_tree()) {
		process_frame(get_process_delta_time());
	} else {
		set_redraw(false);
	}
}

// Advances the whole system by one frame. While emitting it only steps; after emission ends it
// also counts idle time until the remaining particles must be gone.
void CPUParticles::process_frame(float p_delta) {
	if (emitting) {
		idle_time = 0;
	} else {
		idle_time += p_delta;
		// A particle's life span is at most lifetime for a lifetime_randomness within 0 to 1, so
		// the factor adds a margin. With a lifetime of 2, processing and drawing stop once more
		// than 2.4 seconds have passed without emission, and the clocks are reset for a clean next
		// start.
		if (double(idle_time) > double(lifetime) * 1.2) {
			set_process_internal(false);
			set_redraw(false);
			cycle_time = 0;
			idle_time = 0;
			step_remainder = 0;
			cycle_count = 0;
			return;
		}
	}
	// Done every frame because hiding the node or leaving the tree turns drawing off; the call
	// returns at once when nothing changes.
	set_redraw(true);
	// A cycle_time of 0 marks a fresh start, which is when the pre-process time matters.
	// step_remainder is passed along with the fixed rate and survives between frames. If no step
	// ran, the particles have not changed and the buffer is not refilled.
	const int steps = CPUParticlesCommon::run_frame_steps(p_delta, cycle_time == 0.0f, pre_process_time, fixed_fps,
			step_remainder, [this](float p_step) { step_particles(p_step); });
	if (steps > 0) {
		_update_particle_data_buffer();
	}
}

// Returns 0 without a curve, which is neutral because callers add the sample to the parameter's
// value. Scale is multiplied instead, so finish() samples that curve itself with a default of 1.
float CPUParticles::curve_sample(int p_param, float p_offset) const {
	return param_curves[p_param].is_valid() ? param_curves[p_param]->interpolate(p_offset) : 0.0f;
}

// Moves the cycle clock forward by the scaled delta, then takes every particle through one of four
// outcomes: restarted, left inactive, retired or integrated. All but the inactive ones, and those
// due to restart when emission is off, end in finish().
void CPUParticles::step_particles(float p_delta) {
	const float d = p_delta * speed_scale;
	const float prev = cycle_time;
	cycle_time += d;
	// The overshoot is carried into the next cycle: with a lifetime of 2, going from 1.9 by 0.3
	// gives 2.2 and wraps to 0.2. Resetting to 0 instead would make the emission drift.
	if (cycle_time > lifetime) {
		cycle_time = std::fmod(cycle_time, lifetime);
		cycle_count++;
		// Sets the field directly, so processing continues and particles already in flight
		// complete their lives. The loop below sees the new value in this same step.
		if (one_shot) {
			emitting = false;
		}
	}
	const int n = particles.size();
	if (n == 0) {
		return;
	}
	// With local coordinates the emitter is the identity, so positions and the radial centre are
	// relative to the node; otherwise particles are placed in world space once and do not follow
	// the node afterwards.
	const Transform emission = local_coords ? Transform() : get_global_transform();
	const CPUParticlesCommon::CycleState cycle = { prev, cycle_time, d, lifetime, randomness_ratio, explosiveness_ratio,
		fractional_delta, cycle_count };
	Particle *parray = particles.ptrw();
	// The same for every record of the step.
	const Vector3 gravity_dir = gravity.normalized();

	for (int i = 0; i < n; i++) {
		Particle &p = parray[i];
		if (!emitting && !p.active) {
			continue;
		}
		float local_delta;
		float tv;
		// Called before any other state test because it also provides local_delta, the time by
		// which finish() moves the particle.
		if (CPUParticlesCommon::restarts(cycle, i, n, p.age, p.life_span, local_delta)) {
			// A particle due for a new life while emission is off ends here instead; its record is
			// then drawn with a zero transform.
			if (!emitting) {
				p.active = false;
				continue;
			}
			spawn(p, emission);
			tv = 0.0f;
		} else if (!p.active) {
			continue;
		} else if (p.age > p.life_span) {
			// Retired now, yet finish() still runs with offset 1, so colour, hue and scale are
			// left at the end of their curves. A particle that integrate() has just carried past
			// its life span is caught here in the next step.
			p.active = false;
			tv = 1.0f;
		} else {
			integrate(p, d, emission, gravity_dir);
			tv = p.age / p.life_span;
		}
		finish(p, tv, local_delta);
	}
}

// Starts a new life in the record: random draws first, then velocity, custom values and position
// in emitter space, and last the conversion to world space. The order of the random calls decides
// which value gets which draw, so moving one changes the result for a given random state.
void CPUParticles::spawn(Particle &p, const Transform &p_emission) {
	p.active = true;
	const float tex_angle = curve_sample(PARAM_ANGLE, 0);
	const float tex_offset = curve_sample(PARAM_ANIM_OFFSET, 0);
	// The seed and the four draws are kept for the whole life. Drawing them again in each step
	// would make angle, scale, hue and animation offset jitter.
	p.seed = Math::rand();
	p.angle_draw = randf();
	p.scale_draw = randf();
	p.hue_draw = randf();
	p.anim_offset_draw = randf();

	const float speed = param_values[PARAM_INITIAL_LINEAR_VELOCITY];
	const float speed_random = param_randomness[PARAM_INITIAL_LINEAR_VELOCITY];
	const double spread_rad = Math_PI * double(spread) / 180.0;
	// Flat particles need one angle, measured in the xy plane. With direction (1, 0, 0) and a
	// spread of 45, the angle lies between -45 and 45 degrees.
	if (particle_flags[FLAG_DISABLE_Z]) {
		const float a1 = Math::atan2(direction.y, direction.x) + float(double(randf() * 2.0f - 1.0f) * spread_rad);
		p.velocity = Vector3(Math::cos(a1), Math::sin(a1), 0) * speed * lerpf(1.0f, randf(), speed_random);
	} else {
		// In 3D the spread is applied to a yaw around y and a pitch against the horizontal.
		// Flatness reduces only the pitch part: at 1 the particles fan out without any vertical
		// spread.
		const float a1 = Math::atan2(direction.x, direction.z) + float(double(randf() * 2.0f - 1.0f) * spread_rad);
		const float a2 = Math::atan2(direction.y, Math::abs(direction.z)) +
				float(double(randf() * 2.0f - 1.0f) * double(1.0f - flatness) * spread_rad);
		const float cos_a2 = Math::cos(a2);
		// Amounts to the square root of the cosine, which widens the horizontal part and so keeps
		// directions from crowding around the vertical. At a pitch of 60 degrees the cosine is 0.5
		// and the factor about 0.707, giving roughly 51 degrees after normalizing. The lower bound
		// avoids a division by zero when the pitch is vertical.
		const float z_scale = cos_a2 / MAX(0.0001f, Math::sqrt(Math::abs(cos_a2)));
		const Vector3 dir = Vector3(Math::sin(a1) * z_scale, Math::sin(a2), Math::cos(a1) * z_scale).normalized();
		p.velocity = dir * speed * lerpf(1.0f, randf(), speed_random);
	}

	// The custom floats are the rotation in radians, the age as a fraction of lifetime, the
	// animation offset and an unused-by-motion zero; integrate() updates the first three from the
	// same draws.
	p.custom[0] = float(double((param_values[PARAM_ANGLE] + tex_angle) *
							   lerpf(1.0f, p.angle_draw, param_randomness[PARAM_ANGLE])) *
			Math_PI / 180.0);
	p.custom[1] = 0.0f;
	p.custom[2] = (param_values[PARAM_ANIM_OFFSET] + tex_offset) *
			lerpf(1.0f, p.anim_offset_draw, param_randomness[PARAM_ANIM_OFFSET]);
	p.custom[3] = 0.0f;
	p.transform = Transform();
	p.age = 0.0f;
	// Randomness only shortens a life: a lifetime of 2 with a lifetime_randomness of 0.5 and a
	// draw of 0.4 gives 2 * (1 - 0.2) = 1.6.
	p.life_span = float(double(lifetime) * (1.0 - double(randf() * lifetime_randomness)));
	p.base_color = Color(1, 1, 1, 1);

	switch (emission_shape) {
		case EMISSION_SHAPE_SPHERE: {
			// Picks a height and an angle, which places the point on the surface and not inside
			// the ball. For a radius of 2 and s = 0.6 the circle radius is 1.6 and z is 1.2, and
			// 1.6² + 1.2² = 4.
			const float s = randf() * 2.0f - 1.0f;
			const float t = float(double(randf()) * Math_PI * 2.0);
			const float radius = float(double(emission_sphere_radius) * std::sqrt(1.0 - double(s * s)));
			p.transform.origin = Vector3(radius * Math::cos(t), radius * Math::sin(t), emission_sphere_radius * s);
		} break;
		case EMISSION_SHAPE_BOX: {
			// Extents are half sizes: an extent of 2 yields -2 to 2. Separate statements fix the
			// order of the draws, which C++ would leave open for constructor arguments.
			const float z = (randf() * 2.0f - 1.0f) * emission_box_extents.z;
			const float y = (randf() * 2.0f - 1.0f) * emission_box_extents.y;
			const float x = (randf() * 2.0f - 1.0f) * emission_box_extents.x;
			p.transform.origin = Vector3(x, y, z);
		} break;
		case EMISSION_SHAPE_POINTS:
		case EMISSION_SHAPE_DIRECTED_POINTS: {
			const int count = emission_points.size();
			// Without points the particle starts at the emitter's origin; the test also prevents a
			// modulo by zero.
			if (count == 0) {
				break;
			}
			const int k = int(Math::rand() % uint32_t(count));
			p.transform.origin = emission_points[k];
			// Normals, like the colours below, are used only when there is exactly one per point,
			// since the same index k reads all the arrays.
			if (emission_shape == EMISSION_SHAPE_DIRECTED_POINTS && emission_normals.size() == count) {
				const Vector3 normal = emission_normals[k];
				const Vector3 v = p.velocity;
				if (particle_flags[FLAG_DISABLE_Z]) {
					// Turns the velocity so that its x direction becomes the normal: v = (1, 0)
					// gives exactly (normal.x, normal.y).
					p.velocity.x = v.x * normal.x + v.y * normal.y;
					p.velocity.y = v.x * normal.y - v.y * normal.x;
				} else {
					// The reference axis must not be parallel to the normal, or the cross product
					// would vanish, so y replaces z for normals close to the z axis. The resulting
					// frame maps the velocity's z part onto the normal.
					const Vector3 ref = Math::abs(normal.z) < 0.999f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
					const Vector3 tangent = ref.cross(normal).normalized();
					const Vector3 bitangent = tangent.cross(normal).normalized();
					p.velocity = tangent * v.x + bitangent * v.y + normal * v.z;
				}
			}
			if (emission_colors.size() == count) {
				p.base_color = emission_colors[k];
			}
		} break;
		case EMISSION_SHAPE_RING: {
			const float angle = float(double(randf()) * Math_PI * 2.0);
			// Linear between the radii: inner 1, outer 3 and a draw of 0.5 give 2. As the radius
			// itself is uniform, points lie denser towards the inner edge.
			const float radius = randf() * (emission_ring_radius - emission_ring_inner_radius) + emission_ring_inner_radius;
			const Vector3 axis = emission_ring_axis.normalized();
			Vector3 ortho = axis == Vector3(1, 0, 0) ? Vector3(0, 1, 0).cross(axis) : Vector3(1, 0, 0).cross(axis);
			ortho.normalize();
			ortho.rotate_about_axis(axis, angle);
			ortho.normalize();
			p.transform.origin =
					ortho * radius + axis * (randf() * emission_ring_height - emission_ring_height * 0.5f);
		} break;
		default:
			break;
	}

	if (!local_coords) {
		// Velocity is a direction and takes only the basis; the position takes the full transform,
		// translation included.
		p.velocity = p_emission.basis.xform(p.velocity);
		p.transform = p_emission * p.transform;
	}
	// Repeated after the world transform, since a rotated or raised emitter would otherwise bring
	// a z part back in.
	if (particle_flags[FLAG_DISABLE_Z]) {
		p.velocity.z = 0.0f;
		p.transform.origin.z = 0.0f;
	}
}

// Ages a particle and updates its velocity and custom values for one step. Apart from the orbit it
// does not move the particle; finish() does that from the velocity left here.
void CPUParticles::integrate(Particle &p, float p_delta, const Transform &p_emission, const Vector3 &p_gravity_dir) const {
	p.age += p_delta;
	// Measured against the common lifetime, while tv uses the particle's own life_span. With a
	// lifetime of 2 and a life span of 1.6, an age of 0.8 gives 0.4 here and 0.5 for the curves.
	p.custom[1] = p.age / lifetime;
	const float tv = p.age / p.life_span;
	const bool flat = particle_flags[FLAG_DISABLE_Z];

	const float tex_linear_velocity = curve_sample(PARAM_INITIAL_LINEAR_VELOCITY, tv);
	const float tex_orbit_velocity = flat ? curve_sample(PARAM_ORBIT_VELOCITY, tv) : 0.0f;
	const float tex_angular_velocity = curve_sample(PARAM_ANGULAR_VELOCITY, tv);
	const float tex_linear_accel = curve_sample(PARAM_LINEAR_ACCEL, tv);
	const float tex_tangential_accel = curve_sample(PARAM_TANGENTIAL_ACCEL, tv);
	const float tex_radial_accel = curve_sample(PARAM_RADIAL_ACCEL, tv);
	const float tex_damping = curve_sample(PARAM_DAMPING, tv);
	const float tex_angle = curve_sample(PARAM_ANGLE, tv);
	const float tex_anim_speed = curve_sample(PARAM_ANIM_SPEED, tv);
	const float tex_anim_offset = curve_sample(PARAM_ANIM_OFFSET, tv);

	// Copied: the record's seed restarts the same sequence every step.
	uint32_t state = p.seed;
	Vector3 pos = p.transform.origin;
	if (flat) {
		pos.z = 0.0f;
	}
	Vector3 force = gravity;
	// Radial, tangential and orbital motion are all relative to the emitter's current origin, so
	// moving the node shifts their centre for living world-space particles as well.
	const Vector3 diff = pos - p_emission.origin;
	const Unit heading = unit(p.velocity);
	// A particle at rest has no heading to accelerate along. No random number is taken in that
	// case, so the later draws of this step move up by one in the sequence.
	if (heading.length > 0) {
		force += heading.dir * (param_values[PARAM_LINEAR_ACCEL] + tex_linear_accel) *
				lerpf(1.0f, rand_from_seed(state), param_randomness[PARAM_LINEAR_ACCEL]);
	}
	const Unit radial = unit(diff);
	if (radial.length > 0) {
		force += radial.dir * (param_values[PARAM_RADIAL_ACCEL] + tex_radial_accel) *
				lerpf(1.0f, rand_from_seed(state), param_randomness[PARAM_RADIAL_ACCEL]);
	}
	const float tangential = param_values[PARAM_TANGENTIAL_ACCEL] + tex_tangential_accel;
	if (flat) {
		if (Vector2(diff.y, diff.x).length() > 0) {
			const float r = rand_from_seed(state);
			// The offset from the emitter turned by 90 degrees: (1, 0) becomes (0, 1).
			const Vector2 t = Vector2(-diff.y, diff.x).normalized();
			force += Vector3(t.x, t.y, 0) * tangential * lerpf(1.0f, r, param_randomness[PARAM_TANGENTIAL_ACCEL]);
		}
	} else {
		// In 3D the tangent is perpendicular to both the radius and gravity. Without gravity, or
		// with the particle straight above or below the emitter along it, the product is zero and
		// no tangential force applies.
		const Unit c = unit(radial.dir.cross(p_gravity_dir));
		if (c.length > 0) {
			const float r = rand_from_seed(state);
			force += c.dir * tangential * lerpf(1.0f, r, param_randomness[PARAM_TANGENTIAL_ACCEL]);
		}
	}
	p.velocity += force * p_delta;

	if (flat) {
		const float r = rand_from_seed(state);
		const float orbit = (param_values[PARAM_ORBIT_VELOCITY] + tex_orbit_velocity) *
				lerpf(1.0f, r, param_randomness[PARAM_ORBIT_VELOCITY]);
		if (orbit != 0.0f) {
			// Orbit is given in turns per second: 1 for 0.25 seconds is a quarter turn. The
			// rotation is clockwise, so an offset of (1, 0) becomes (0, -1), and only the
			// difference is added to the origin.
			const float ang = float(double(orbit * p_delta) * Math_PI * 2.0);
			const float c = Math::cos(ang);
			const float s = Math::sin(ang);
			const float qx = diff.x * c + diff.y * s;
			const float qy = -diff.x * s + diff.y * c;
			p.transform.origin.x += qx - diff.x;
			p.transform.origin.y += qy - diff.y;
		}
	}
	// The curve sets the speed outright and keeps just the direction, so with a curve present the
	// forces above can steer the particle but not speed it up.
	if (param_curves[PARAM_INITIAL_LINEAR_VELOCITY].is_valid()) {
		p.velocity = p.velocity.normalized() * tex_linear_velocity;
	}
	const float damping = param_values[PARAM_DAMPING] + tex_damping;
	if (damping > 0) {
		const Unit moving = unit(p.velocity);
		float v = moving.length;
		const float r = rand_from_seed(state);
		v -= damping * lerpf(1.0f, r, param_randomness[PARAM_DAMPING]) * p_delta;
		// Damping stops a particle but never reverses it: a speed of 1 with damping 20 over 0.1
		// seconds would reach -1 and becomes zero.
		p.velocity = v < 0 ? Vector3() : moving.dir * v;
	}
	{
		const float r = rand_from_seed(state);
		// Degrees, recomputed from the age rather than accumulated: phase times lifetime is the
		// age, so angle 10 and angular velocity 90 at 0.5 seconds give 55. At full randomness the
		// factor ranges from -1 to 1, so particles can spin either way.
		const float base = (param_values[PARAM_ANGLE] + tex_angle) *
						lerpf(1.0f, p.angle_draw, param_randomness[PARAM_ANGLE]) +
				p.custom[1] * lifetime * (param_values[PARAM_ANGULAR_VELOCITY] + tex_angular_velocity) *
						lerpf(1.0f, r * 2.0f - 1.0f, param_randomness[PARAM_ANGULAR_VELOCITY]);
		p.custom[0] = float(double(base) * Math_PI / 180.0);
	}
	{
		const float r = rand_from_seed(state);
		// The phase runs over the common lifetime, so an animation speed of 1 adds 1 to the offset
		// in a full lifetime.
		p.custom[2] = (param_values[PARAM_ANIM_OFFSET] + tex_anim_offset) *
						lerpf(1.0f, p.anim_offset_draw, param_randomness[PARAM_ANIM_OFFSET]) +
				p.custom[1] * (param_values[PARAM_ANIM_SPEED] + tex_anim_speed) *
						lerpf(1.0f, r, param_randomness[PARAM_ANIM_SPEED]);
	}
}

// Turns the simulated state into what is drawn: colour, basis and scale, followed by the move. It
// runs after a spawn, after integration and once more on retirement, with the curve offset
// supplied by the step.
void CPUParticles::finish(Particle &p, float p_offset, float p_local_delta) const {
	const float tex_scale = param_curves[PARAM_SCALE].is_valid() ? param_curves[PARAM_SCALE]->interpolate(p_offset) : 1.0f;
	const float tex_hue = curve_sample(PARAM_HUE_VARIATION, p_offset);
	// Variation is in full turns, so 0.25 is a 90 degree hue shift; the random factor can point it
	// in either direction.
	const float h = float(double(param_values[PARAM_HUE_VARIATION] + tex_hue) * Math_PI * 2.0) *
			lerpf(1.0f, p.hue_draw * 2.0f - 1.0f, param_randomness[PARAM_HUE_VARIATION]);
	// The ramp is combined with the node's colour instead of replacing it, and the colour picked
	// at the emission point is applied after the hue turn, so it is not shifted itself.
	const Color base = color_ramp.is_valid() ? modulated(color_ramp->interpolate(p_offset), color) : color;
	p.color = modulated(CPUParticlesCommon::hue_rotated(base, Math::cos(h), Math::sin(h)), p.base_color);

	Basis &b = p.transform.basis;
	const bool flat = particle_flags[FLAG_DISABLE_Z];
	const bool align = particle_flags[FLAG_ALIGN_Y_TO_VELOCITY];
	const Unit heading = align ? unit(p.velocity) : Unit{ Vector3(), 0.0f };
	if (flat && align) {
		// Without a velocity the y axis keeps its direction, but not last step's scale,
		// which the scale below would compound step after step.
		b.set_axis(1, heading.length > 0 ? heading.dir : b.get_axis(1).normalized());
		b.set_axis(0, b.get_axis(1).cross(b.get_axis(2)).normalized());
		b.set_axis(2, Vector3(0, 0, 1));
	} else if (flat) {
		// Rebuilt from the angle alone, so nothing remains of the previous basis. Positive angles
		// turn clockwise: at 90 degrees the x axis is (0, -1, 0) and the y axis (1, 0, 0).
		const float a = p.custom[0];
		b.set_axis(0, Vector3(Math::cos(a), -Math::sin(a), 0));
		b.set_axis(1, Vector3(Math::sin(a), Math::cos(a), 0));
		b.set_axis(2, Vector3(0, 0, 1));
	} else if (align) {
		b.set_axis(1, heading.length > 0 ? heading.dir : b.get_axis(1).normalized());
		// If x and y coincide, their cross product is zero and cannot supply z. The old z axis is
		// then used to get x first, and z is derived from the two.
		if (b.get_axis(1) == b.get_axis(0)) {
			b.set_axis(0, b.get_axis(1).cross(b.get_axis(2)).normalized());
			b.set_axis(2, b.get_axis(0).cross(b.get_axis(1)).normalized());
		} else {
			b.set_axis(2, b.get_axis(0).cross(b.get_axis(1)).normalized());
			b.set_axis(0, b.get_axis(1).cross(b.get_axis(2)).normalized());
		}
	} else {
		// Removes the scale applied in the previous step, so that the scaling below starts from
		// unit axes.
		b.orthonormalize();
	}
	if (!flat && particle_flags[FLAG_ROTATE_Y]) {
		b = b * Basis(Vector3(0, 1, 0), p.custom[0]);
	}

	// Randomness pulls the scale towards 1: a scale of 3 with randomness 0.5 and a draw of 0.5 has
	// weight 0.25 and becomes 2.5.
	float k = tex_scale * lerpf(param_values[PARAM_SCALE], 1.0f, p.scale_draw * param_randomness[PARAM_SCALE]);
	// Zero and negative scales are raised to a tiny positive one. The axes stay non-zero, so the
	// next step can still recover their directions by normalizing.
	if (double(k) < 0.000001) {
		k = 0.000001f;
	}
	b.scale(Vector3(k, k, k));
	if (flat) {
		p.velocity.z = 0.0f;
		p.transform.origin.z = 0.0f;
	}
	// Uses the delta supplied by the restart test, not the step's own delta, so a particle can be
	// moved by a different time than the one it was integrated with.
	p.transform.origin += p.velocity * p_local_delta;
}

// ---- Draw buffer ----

void CPUParticles::_update_particle_data_buffer() {
	MutexLock lock(update_lock);
	const int n = particles.size();
	const Particle *parray = particles.ptr();
	const bool sorted = draw_order != DRAW_ORDER_INDEX;
	Camera *camera = nullptr;
	if (draw_order == DRAW_ORDER_VIEW_DEPTH) {
		// Checked before anything is touched: the buffer and the last order stay as they are.
		ERR_FAIL_NULL(get_viewport());
		camera = get_viewport()->get_camera();
	}
	PoolVector<int>::Write order_write;
	int *order = nullptr;
	if (sorted) {
		order_write = draw_indices.write();
		order = order_write.ptr();
		// Starting from the identity order keeps the indices valid even if no sort follows, as
		// happens for view depth without a camera.
		for (int i = 0; i < n; i++) {
			order[i] = i;
		}
		if (draw_order == DRAW_ORDER_LIFETIME) {
			CPUParticlesCommon::sort_oldest_first(parray, n, sort_keys, order);
		} else if (camera) {
			// Taken in world space, where the particles of a node without local coordinates
			// already are; local ones need the direction in node space.
			Vector3 dir = camera->get_global_transform().basis.get_axis(2);
			if (local_coords) {
				// A direction: only the node's basis turns it, never its translation.
				dir = inverse_node_transform.basis.xform(dir);
			}
			dir.normalize();
			IntroSorter<int, NearerFirst> sorter;
			sorter.compare.particles = parray;
			sorter.compare.dir = dir;
			sorter.sort(order, n);
		}
	}

	PoolVector<float>::Write w = instance_buffer.write();
	float *out = w.ptr();
	for (int i = 0; i < n; i++) {
		const Particle &p = parray[sorted ? order[i] : i];
		float *record = out + size_t(i) * INSTANCE_FLOATS;
		if (p.active) {
			// The multimesh is drawn under the node's transform, so world-space particles are
			// multiplied by its inverse to cancel it. With the node at x = 10, a particle at world
			// x = 12 is stored as 2.
			write_transform(record, local_coords ? p.transform : inverse_node_transform * p.transform);
		} else {
			// A zero transform collapses the instance to a point. Inactive particles keep their
			// record this way, and the instance count need not change as particles come and go.
			memset(record, 0, sizeof(float) * 12);
		}
		// Float 12 holds the packed colour and floats 13 to 16 the custom values, following the 12
		// transform floats.
		record[12] = CPUParticlesCommon::pack_color(p.color);
		for (int c = 0; c < 4; c++) {
			record[13 + c] = p.custom[c];
		}
	}
	// Tells rewrite_transforms() whether the records follow draw_indices or the plain particle
	// order.
	last_fill_sorted = sorted;
	buffer_ready = true;
}

// Recomputes only the transform part of each record after the node has moved, for particles kept
// in world space. Colour and custom floats stay as they are, which is why the records must be
// visited in the order of the last fill: any other order would pair a transform with another
// particle's colour.
void CPUParticles::rewrite_transforms() {
	MutexLock lock(update_lock);
	const int n = particles.size();
	if (n == 0) {
		buffer_ready = true;
		return;
	}
	const Particle *parray = particles.ptr();
	PoolVector<int>::Read order = draw_indices.read();
	PoolVector<float>::Write w = instance_buffer.write();
	for (int i = 0; i < n; i++) {
		const Particle &p = parray[last_fill_sorted ? order[i] : i];
		float *record = w.ptr() + size_t(i) * INSTANCE_FLOATS;
		if (p.active) {
			write_transform(record, inverse_node_transform * p.transform);
		} else {
			memset(record, 0, sizeof(float) * 12);
		}
	}
	buffer_ready = true;
}

// Called by the server's pre-draw signal. The ready flag is cleared after the upload, so a frame
// without new data sends nothing.
void CPUParticles::_update_render_thread() {
	MutexLock lock(update_lock);
	if (!buffer_ready) {
		return;
	}
	if (VisualServer *vs = VisualServer::get_singleton()) {
		vs->multimesh_set_as_bulk_array(multimesh, instance_buffer);
	}
	buffer_ready = false;
}

// Switches the upload callback and the visible instances on or off together. It acts only on a
// change, which also keeps the signal from being connected twice.
void CPUParticles::set_redraw(bool p_enabled) {
	if (redraw_enabled == p_enabled) {
		return;
	}
	redraw_enabled = p_enabled;
	// Waits for an upload or buffer fill in progress, so the switch does not fall into the middle
	// of one.
	MutexLock lock(update_lock);
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs) {
		return;
	}
	if (p_enabled) {
		vs->connect("frame_pre_draw", this, UPDATE_RENDER_THREAD);
		vs->instance_geometry_set_flag(get_instance(), VisualServer::INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE, true);
		// -1 stands for all instances and 0 for none, so old particles are not left on screen once
		// the updates end.
		vs->multimesh_set_visible_instances(multimesh, -1);
	} else {
		if (vs->is_connected("frame_pre_draw", this, UPDATE_RENDER_THREAD)) {
			vs->disconnect("frame_pre_draw", this, UPDATE_RENDER_THREAD);
		}
		vs->instance_geometry_set_flag(get_instance(), VisualServer::INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE, false);
		vs->multimesh_set_visible_instances(multimesh, 0);
	}
}

void CPUParticles::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// A node that re-enters the tree in mid-cycle resumes where it stopped; just a clock
			// still at 0 asks for an immediate first update.
			set_process_internal(emitting);
			if (emitting && cycle_time == 0.0f) {
				first_update();
			}
			break;
		case NOTIFICATION_EXIT_TREE:
			set_redraw(false);
			break;
		case NOTIFICATION_INTERNAL_PROCESS:
			if (particles.size() && is_visible_in_tree()) {
				process_frame(get_process_delta_time());
			} else {
				// A hidden node skips its steps and its clocks stand still, but processing remains
				// on, so the next notification after it is shown continues the simulation.
				set_redraw(false);
			}
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			if (emitting && cycle_time == 0.0f) {
				first_update();
			}
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			// The cached inverse has to be refreshed before the rewrite uses it. Without the
			// rewrite, world-space particles would be dragged along with the node until the next
			// simulation step.
			inverse_node_transform = get_global_transform().affine_inverse();
			if (!local_coords) {
				rewrite_transforms();
			}
			break;
		default:
			break;
	}
}

// Publishes the methods, properties and constants to the class database. Properties refer to their
// accessors by name, so each setter and getter named in a property must match a bound method.
void CPUParticles::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_emitting", &CPUParticles::set_emitting);
	ClassDB::bind_method("set_amount", &CPUParticles::set_amount);
	ClassDB::bind_method("set_lifetime", &CPUParticles::set_lifetime);
	ClassDB::bind_method("set_one_shot", &CPUParticles::set_one_shot);
	ClassDB::bind_method("set_pre_process_time", &CPUParticles::set_pre_process_time);
	ClassDB::bind_method("set_explosiveness_ratio", &CPUParticles::set_explosiveness_ratio);
	ClassDB::bind_method("set_randomness_ratio", &CPUParticles::set_randomness_ratio);
	ClassDB::bind_method("set_lifetime_randomness", &CPUParticles::set_lifetime_randomness);
	ClassDB::bind_method("set_use_local_coordinates", &CPUParticles::set_use_local_coordinates);
	ClassDB::bind_method("set_fixed_fps", &CPUParticles::set_fixed_fps);
	ClassDB::bind_method("set_fractional_delta", &CPUParticles::set_fractional_delta);
	ClassDB::bind_method("set_speed_scale", &CPUParticles::set_speed_scale);
	ClassDB::bind_method("is_emitting", &CPUParticles::is_emitting);
	ClassDB::bind_method("get_amount", &CPUParticles::get_amount);
	ClassDB::bind_method("get_lifetime", &CPUParticles::get_lifetime);
	ClassDB::bind_method("get_one_shot", &CPUParticles::get_one_shot);
	ClassDB::bind_method("get_pre_process_time", &CPUParticles::get_pre_process_time);
	ClassDB::bind_method("get_explosiveness_ratio", &CPUParticles::get_explosiveness_ratio);
	ClassDB::bind_method("get_randomness_ratio", &CPUParticles::get_randomness_ratio);
	ClassDB::bind_method("get_lifetime_randomness", &CPUParticles::get_lifetime_randomness);
	ClassDB::bind_method("get_use_local_coordinates", &CPUParticles::get_use_local_coordinates);
	ClassDB::bind_method("get_fixed_fps", &CPUParticles::get_fixed_fps);
	ClassDB::bind_method("get_fractional_delta", &CPUParticles::get_fractional_delta);
	ClassDB::bind_method("get_speed_scale", &CPUParticles::get_speed_scale);
	ClassDB::bind_method("set_draw_order", &CPUParticles::set_draw_order);
	ClassDB::bind_method("get_draw_order", &CPUParticles::get_draw_order);
	ClassDB::bind_method("set_mesh", &CPUParticles::set_mesh);
	ClassDB::bind_method("get_mesh", &CPUParticles::get_mesh);
	ClassDB::bind_method("restart", &CPUParticles::restart);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "emitting"), "set_emitting", "is_emitting");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "amount", PROPERTY_HINT_EXP_RANGE, "1,1000000,1"),
			"set_amount", "get_amount");
	ClassDB::add_property_group(cls, "Time", "");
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
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lifetime_randomness", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_lifetime_randomness", "get_lifetime_randomness");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "fixed_fps", PROPERTY_HINT_RANGE, "0,1000,1"),
			"set_fixed_fps", "get_fixed_fps");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "fract_delta"), "set_fractional_delta",
			"get_fractional_delta");
	ClassDB::add_property_group(cls, "Drawing", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "local_coords"), "set_use_local_coordinates",
			"get_use_local_coordinates");
	// The hint lists the choices by position, so its order has to follow the DrawOrder enum.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "draw_order", PROPERTY_HINT_ENUM, "Index,Lifetime,View Depth"),
			"set_draw_order", "get_draw_order");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh",
			"get_mesh");
	ClassDB::bind_integer_constant(cls, StringName(), "DRAW_ORDER_INDEX", DRAW_ORDER_INDEX);
	ClassDB::bind_integer_constant(cls, StringName(), "DRAW_ORDER_LIFETIME", DRAW_ORDER_LIFETIME);
	ClassDB::bind_integer_constant(cls, StringName(), "DRAW_ORDER_VIEW_DEPTH", DRAW_ORDER_VIEW_DEPTH);

	ClassDB::bind_method("set_direction", &CPUParticles::set_direction);
	ClassDB::bind_method("get_direction", &CPUParticles::get_direction);
	ClassDB::bind_method("set_spread", &CPUParticles::set_spread);
	ClassDB::bind_method("get_spread", &CPUParticles::get_spread);
	ClassDB::bind_method("set_flatness", &CPUParticles::set_flatness);
	ClassDB::bind_method("get_flatness", &CPUParticles::get_flatness);
	ClassDB::bind_method("set_param", &CPUParticles::set_param);
	ClassDB::bind_method("get_param", &CPUParticles::get_param);
	ClassDB::bind_method("set_param_randomness", &CPUParticles::set_param_randomness);
	ClassDB::bind_method("get_param_randomness", &CPUParticles::get_param_randomness);
	ClassDB::bind_method("set_param_curve", &CPUParticles::set_param_curve);
	ClassDB::bind_method("get_param_curve", &CPUParticles::get_param_curve);
	ClassDB::bind_method("set_color", &CPUParticles::set_color);
	ClassDB::bind_method("get_color", &CPUParticles::get_color);
	ClassDB::bind_method("set_color_ramp", &CPUParticles::set_color_ramp);
	ClassDB::bind_method("get_color_ramp", &CPUParticles::get_color_ramp);
	ClassDB::bind_method("set_particle_flag", &CPUParticles::set_particle_flag);
	ClassDB::bind_method("get_particle_flag", &CPUParticles::get_particle_flag);
	ClassDB::bind_method("set_emission_shape", &CPUParticles::set_emission_shape);
	ClassDB::bind_method("get_emission_shape", &CPUParticles::get_emission_shape);
	ClassDB::bind_method("set_emission_sphere_radius", &CPUParticles::set_emission_sphere_radius);
	ClassDB::bind_method("get_emission_sphere_radius", &CPUParticles::get_emission_sphere_radius);
	ClassDB::bind_method("set_emission_box_extents", &CPUParticles::set_emission_box_extents);
	ClassDB::bind_method("get_emission_box_extents", &CPUParticles::get_emission_box_extents);
	ClassDB::bind_method("set_emission_points", &CPUParticles::set_emission_points);
	ClassDB::bind_method("get_emission_points", &CPUParticles::get_emission_points);
	ClassDB::bind_method("set_emission_normals", &CPUParticles::set_emission_normals);
	ClassDB::bind_method("get_emission_normals", &CPUParticles::get_emission_normals);
	ClassDB::bind_method("set_emission_colors", &CPUParticles::set_emission_colors);
	ClassDB::bind_method("get_emission_colors", &CPUParticles::get_emission_colors);
	ClassDB::bind_method("set_emission_ring_radius", &CPUParticles::set_emission_ring_radius);
	ClassDB::bind_method("get_emission_ring_radius", &CPUParticles::get_emission_ring_radius);
	ClassDB::bind_method("set_emission_ring_inner_radius", &CPUParticles::set_emission_ring_inner_radius);
	ClassDB::bind_method("get_emission_ring_inner_radius", &CPUParticles::get_emission_ring_inner_radius);
	ClassDB::bind_method("set_emission_ring_height", &CPUParticles::set_emission_ring_height);
	ClassDB::bind_method("get_emission_ring_height", &CPUParticles::get_emission_ring_height);
	ClassDB::bind_method("set_emission_ring_axis", &CPUParticles::set_emission_ring_axis);
	ClassDB::bind_method("get_emission_ring_axis", &CPUParticles::get_emission_ring_axis);
	ClassDB::bind_method("get_gravity", &CPUParticles::get_gravity);
	ClassDB::bind_method("set_gravity", &CPUParticles::set_gravity);
	ClassDB::bind_method("convert_from_particles", &CPUParticles::convert_from_particles);
	// Bound although it is not meant as a setting: the server's signal calls it by this name.
	ClassDB::bind_method("_update_render_thread", &CPUParticles::_update_render_thread);

	ClassDB::add_property_group(cls, "Emission Shape", "emission_");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "emission_shape", PROPERTY_HINT_ENUM,
					"Point,Sphere,Box,Points,Directed Points, Ring", EMISSION_SHAPE_USAGE),
			"set_emission_shape", "get_emission_shape");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "emission_sphere_radius", PROPERTY_HINT_RANGE, "0.01,128,0.01"),
			"set_emission_sphere_radius", "get_emission_sphere_radius");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "emission_box_extents"), "set_emission_box_extents",
			"get_emission_box_extents");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "emission_points"), "set_emission_points",
			"get_emission_points");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "emission_normals"), "set_emission_normals",
			"get_emission_normals");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_COLOR_ARRAY, "emission_colors"), "set_emission_colors",
			"get_emission_colors");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "emission_ring_radius", PROPERTY_HINT_RANGE, "0.01,1000,0.01,or_greater"),
			"set_emission_ring_radius", "get_emission_ring_radius");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "emission_ring_inner_radius", PROPERTY_HINT_RANGE, "0.0,1000,0.01,or_greater"),
			"set_emission_ring_inner_radius", "get_emission_ring_inner_radius");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "emission_ring_height", PROPERTY_HINT_RANGE, "0.0,100,0.01,or_greater"),
			"set_emission_ring_height", "get_emission_ring_height");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "emission_ring_axis"), "set_emission_ring_axis",
			"get_emission_ring_axis");
	ClassDB::add_property_group(cls, "Flags", "flag_");
	// The three flag properties share one setter and getter; the last argument is the index that
	// tells them apart.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flag_align_y"), "set_particle_flag", "get_particle_flag",
			FLAG_ALIGN_Y_TO_VELOCITY);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flag_rotate_y"), "set_particle_flag", "get_particle_flag",
			FLAG_ROTATE_Y);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flag_disable_z"), "set_particle_flag", "get_particle_flag",
			FLAG_DISABLE_Z);
	ClassDB::add_property_group(cls, "Direction", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "direction"), "set_direction", "get_direction");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "spread", PROPERTY_HINT_RANGE, "0,180,0.01"), "set_spread",
			"get_spread");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "flatness", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_flatness", "get_flatness");
	ClassDB::add_property_group(cls, "Gravity", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "gravity"), "set_gravity", "get_gravity");
	CPUParticlesCommon::register_param_properties(cls);

	CPUParticlesCommon::bind_param_and_flag_constants(cls);
	// Indexed by enum value, so the names must stand in the order of EmissionShape. The loop
	// includes EMISSION_SHAPE_MAX itself, hence the extra element.
	const char *const shapes[EMISSION_SHAPE_MAX + 1] = { "EMISSION_SHAPE_POINT", "EMISSION_SHAPE_SPHERE",
		"EMISSION_SHAPE_BOX", "EMISSION_SHAPE_POINTS", "EMISSION_SHAPE_DIRECTED_POINTS", "EMISSION_SHAPE_RING",
		"EMISSION_SHAPE_MAX" };
	for (int k = 0; k <= EMISSION_SHAPE_MAX; k++) {
		ClassDB::bind_integer_constant(cls, StringName(), shapes[k], k);
	}
}
