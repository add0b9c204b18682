/*
 * Holds the whole state of a particle node: the emission settings, one record per particle, and
 * the flat float buffer made from those records for drawing. Three arrays indexed by Parameter
 * keep the value, randomness and curve of a setting side by side, while flags and emission data
 * have fields of their own. The inline setters only store their value, so a change is felt when
 * the simulation next reads the field. Tests and tools can drive it by hand: advance() moves the
 * records on, fill_draw_buffer() writes them out, and two accessors show the results.
 */
#ifndef ZARVO_CPU_PARTICLES_2D_H
#define ZARVO_CPU_PARTICLES_2D_H

// 2D particles simulated by the node itself on the main thread, drawn as one multimesh
// of textured quads whose per-instance buffer the node rebuilds after every frame.

#include "core/os/mutex.h"
#include "core/pool_vector.h"
#include "core/vector.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/cpu_particles_common.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/texture.h"

class CPUParticles2D : public Node2D {
	ZARVO_CLASS(CPUParticles2D, Node2D);

public:
	// Passed through set_draw_order() and get_draw_order() as a plain int, so the numbering is
	// part of the interface. The index order is 0 and the default.
	enum DrawOrder {
		DRAW_ORDER_INDEX,
		DRAW_ORDER_LIFETIME,
	};
	// Indexes param_values, param_randomness and param_curves alike, and PARAM_MAX sizes all
	// three. A new entry shifts those after it, so the positional defaults of param_values must be
	// moved with it.
	enum Parameter {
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
		PARAM_MAX,
	};
	// Indexes particle_flags, whose length is FLAG_MAX; all flags start as false.
	enum Flags {
		FLAG_ALIGN_Y_TO_VELOCITY,
		FLAG_ROTATE_Y,
		FLAG_DISABLE_Z,
		FLAG_MAX,
	};
	enum EmissionShape {
		EMISSION_SHAPE_POINT,
		EMISSION_SHAPE_SPHERE,
		EMISSION_SHAPE_RECTANGLE,
		EMISSION_SHAPE_POINTS,
		EMISSION_SHAPE_DIRECTED_POINTS,
		EMISSION_SHAPE_MAX,
	};

	// Plain values only: an all-zero record is an inactive particle.
	struct Particle {
		Transform2D transform;
		Color color;
		// Ends up as the last four floats of the particle's instance record, at offsets 9 to 12.
		float custom[4];
		float rotation;
		Vector2 velocity;
		// Must stay an integer where 0 means inactive, because fresh records are recognised by
		// being all zero.
		uint32_t active;
		float random_angle;
		float random_scale;
		float random_hue;
		float random_anim_offset;
		float age;
		float lifetime;
		Color emission_color;
		// State for a repeatable sequence: rand_from_seed() takes its seed by reference and moves
		// it on, so the order of the draws decides which value each one gets.
		uint32_t seed;
	};

	// Floats per instance: 8 of transform, the packed colour, 4 of custom data.
	static constexpr int INSTANCE_FLOATS = 13;
	// Beyond this many particles the buffers would need gigabytes.
	static const int64_t MAX_AMOUNT = int64_t(1) << 24;

	// The per-step sequence of a particle: Park-Miller in Schrage's form.
	static float rand_from_seed(uint32_t &p_seed);
	// Takes its input by value, unlike rand_from_seed(), so the caller's number is left as it was.
	static uint32_t phase_hash(uint32_t p_x);
	// A colour as 4 bytes r, g, b, a in one float's storage.
	static float pack_color(const Color &p_color);

private:
	bool emitting = false;
	float cycle_time = 0.0f;
	float idle_time = 0.0f;
	float step_remainder = 0.0f;
	int cycle_count = 0;
	bool drawing_enabled = false;
	// RIDs are handles to objects held by the server; letting the handle go out of scope does not
	// free the object behind it.
	RID mesh_rid;
	RID multimesh_rid;
	// One record per particle, inactive ones included. There is no separate count, so resizing
	// this vector changes what get_amount() returns.
	Vector<Particle> particles;
	// Holds INSTANCE_FLOATS floats per particle: 100 particles take 1300 floats, or 5200 bytes. At
	// MAX_AMOUNT, 16777216 particles, this buffer alone takes 872415232 bytes.
	PoolVector<float> instance_buffer;
	Vector<int> instance_order;
	// Scratch of the lifetime order.
	Vector<CPUParticlesCommon::AgeIndex> sort_keys;
	bool one_shot = false;
	float lifetime = 1.0f;
	float pre_process_time = 0.0f;
	float explosiveness_ratio = 0.0f;
	float randomness_ratio = 0.0f;
	float lifetime_randomness = 0.0f;
	float speed_scale = 1.0f;
	bool local_coords = true;
	int fixed_fps = 0;
	bool fractional_delta = true;
	Transform2D inverse_emitter_transform;
	int draw_order = DRAW_ORDER_INDEX;
	Ref<Texture> texture;
	Ref<Texture> normalmap;
	Vector2 direction = Vector2(1, 0);
	float spread = 45.0f;
	// Defaults are matched to Parameter by position. The single 1.0f is at index 8, PARAM_SCALE,
	// so that particles start at their natural size instead of vanishing at scale 0.
	float param_values[PARAM_MAX] = { 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0 };
	float param_randomness[PARAM_MAX] = {};
	Ref<Curve> param_curves[PARAM_MAX];
	Color color = Color(1, 1, 1, 1);
	Ref<Gradient> color_ramp;
	bool particle_flags[FLAG_MAX] = {};
	int emission_shape = EMISSION_SHAPE_POINT;
	float emission_sphere_radius = 1.0f;
	Vector2 emission_rect_extents = Vector2(1, 1);
	// The points, normals and colours are replaced by separate setters, so nothing here ties their
	// lengths together. Code that uses an index from one array in another has to check the other's
	// size.
	PoolVector<Vector2> emission_points;
	PoolVector<Vector2> emission_normals;
	PoolVector<Color> emission_colors;
	Vector2 gravity = Vector2(0, 98);
	Mutex buffer_mutex;

	float curve_term(int p_param, float p_offset) const;
	void spawn(Particle &p_particle, const Transform2D &p_emitter, const Transform2D &p_velocity_xform);
	void live_step(Particle &p_particle, float p_delta, const Transform2D &p_emitter);
	void common_tail(Particle &p_particle, float p_offset, float p_delta);
	void update_internal();
	void process_particles(float p_delta);
	void update_instance_buffer();
	// Expects p_record to point at the start of one instance record; particle slot 3 starts at
	// float 39. A Transform2D has six floats, so the eight reserved for it leave two spare.
	void write_transform(float *p_record, const Particle &p_particle) const;
	void set_drawing(bool p_enabled);
	void update_mesh_texture();

protected:
	static void register_methods();
	void _notification(int p_what);
	// Changes the property description passed by reference, not the node, which is const here.
	void validate_property(PropertyInfo &p_property) const override;

public:
	void set_emitting(bool p_emitting);
	void set_amount(int p_amount);
	void set_lifetime(float p_lifetime);
	void set_one_shot(bool p_one_shot) { one_shot = p_one_shot; }
	void set_pre_process_time(float p_time) { pre_process_time = p_time; }
	void set_explosiveness_ratio(float p_ratio) { explosiveness_ratio = p_ratio; }
	void set_randomness_ratio(float p_ratio) { randomness_ratio = p_ratio; }
	void set_lifetime_randomness(float p_random) { lifetime_randomness = p_random; }
	void set_use_local_coordinates(bool p_enable);
	void set_fixed_fps(int p_fps) { fixed_fps = p_fps; }
	void set_fractional_delta(bool p_enable) { fractional_delta = p_enable; }
	void set_speed_scale(float p_scale) { speed_scale = p_scale; }
	bool is_emitting() const { return emitting; }
	// Counts records, not living particles, so the result does not vary as particles are born and
	// die.
	int get_amount() const { return particles.size(); }
	float get_lifetime() const { return lifetime; }
	bool get_one_shot() const { return one_shot; }
	float get_pre_process_time() const { return pre_process_time; }
	float get_explosiveness_ratio() const { return explosiveness_ratio; }
	float get_randomness_ratio() const { return randomness_ratio; }
	float get_lifetime_randomness() const { return lifetime_randomness; }
	bool get_use_local_coordinates() const { return local_coords; }
	int get_fixed_fps() const { return fixed_fps; }
	bool get_fractional_delta() const { return fractional_delta; }
	float get_speed_scale() const { return speed_scale; }
	void set_draw_order(int p_order) { draw_order = p_order; }
	int get_draw_order() const { return draw_order; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_normalmap(const Ref<Texture> &p_normalmap);
	Ref<Texture> get_normalmap() const { return normalmap; }
	void restart();
	void set_direction(const Vector2 &p_direction) { direction = p_direction; }
	Vector2 get_direction() const { return direction; }
	void set_spread(float p_spread) { spread = p_spread; }
	float get_spread() const { return spread; }
	void set_param(int p_param, float p_value);
	// Takes an int, so the valid range is 0 to PARAM_MAX - 1, and PARAM_MAX itself is already out
	// of range.
	float get_param(int p_param) const;
	void set_param_randomness(int p_param, float p_value);
	float get_param_randomness(int p_param) const;
	void set_param_curve(int p_param, const Ref<Curve> &p_curve);
	Ref<Curve> get_param_curve(int p_param) const;
	void set_color(const Color &p_color) { color = p_color; }
	Color get_color() const { return color; }
	void set_color_ramp(const Ref<Gradient> &p_ramp);
	Ref<Gradient> get_color_ramp() const { return color_ramp; }
	void set_particle_flag(int p_flag, bool p_enable);
	bool get_particle_flag(int p_flag) const;
	void set_emission_shape(int p_shape);
	int get_emission_shape() const { return emission_shape; }
	void set_emission_sphere_radius(float p_radius) { emission_sphere_radius = p_radius; }
	float get_emission_sphere_radius() const { return emission_sphere_radius; }
	void set_emission_rect_extents(const Vector2 &p_extents) { emission_rect_extents = p_extents; }
	Vector2 get_emission_rect_extents() const { return emission_rect_extents; }
	void set_emission_points(const PoolVector<Vector2> &p_points) { emission_points = p_points; }
	PoolVector<Vector2> get_emission_points() const { return emission_points; }
	void set_emission_normals(const PoolVector<Vector2> &p_normals) { emission_normals = p_normals; }
	PoolVector<Vector2> get_emission_normals() const { return emission_normals; }
	void set_emission_colors(const PoolVector<Color> &p_colors) { emission_colors = p_colors; }
	PoolVector<Color> get_emission_colors() const { return emission_colors; }
	Vector2 get_gravity() const { return gravity; }
	void set_gravity(const Vector2 &p_gravity) { gravity = p_gravity; }
	// Accepts a plain Node, so callers need not know the source's class and this header need not
	// include it.
	void convert_from_particles(Node *p_particles);
	void _update_render_thread();
	void _texture_changed();

	String get_configuration_warning() const override;

	// For tests and tools: the records and the buffer as they stand.
	const Vector<Particle> &get_particles() const { return particles; }
	// Returned by value, while get_particles() gives a reference that shows later steps too; copy
	// the records to compare two frames.
	PoolVector<float> get_instance_buffer() const { return instance_buffer; }
	// Advances the simulation by one frame of p_delta as the idle processing would.
	void advance(float p_delta);
	// Rebuilds the instance buffer from the records as they stand, in the draw order.
	void fill_draw_buffer() { update_instance_buffer(); }

	CPUParticles2D();
	~CPUParticles2D() override;
};

#endif // ZARVO_CPU_PARTICLES_2D_H
