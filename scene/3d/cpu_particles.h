/*
 * Keeps the settings, the particle records and the draw output of one emitter together in a single
 * node. The Vector of Particle records is the simulation state, and instance_buffer is derived
 * from it, so a change to a record shows only after the next fill. Setters written inline here
 * just store their value; they neither touch existing records nor refill the buffer. The public
 * advance() and fill_draw_buffer() forward to the private process_frame() and
 * _update_particle_data_buffer(), so tests and tools run the node's own code, not a copy of it.
 */
#ifndef ZARVO_CPU_PARTICLES_H
#define ZARVO_CPU_PARTICLES_H

// 3D particles simulated by the node itself on the main thread and drawn as the
// instances of one server multimesh, whose per-instance buffer the node rebuilds after
// every simulated frame and hands over just before the server draws.

#include "core/os/mutex.h"
#include "core/pool_vector.h"
#include "core/vector.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/cpu_particles_common.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/mesh.h"

class CPUParticles : public GeometryInstance {
	ZARVO_CLASS(CPUParticles, GeometryInstance);

public:
	// The fixed int type lets a variable of this enum hold a number outside the list, so a range
	// check against DRAW_ORDER_MAX is meaningful. DRAW_ORDER_MAX is the count, not an order.
	enum DrawOrder : int {
		DRAW_ORDER_INDEX,
		DRAW_ORDER_LIFETIME,
		DRAW_ORDER_VIEW_DEPTH,
		DRAW_ORDER_MAX,
	};
	// These values index param_values, param_randomness and param_curves, so their order is part
	// of the data layout. A new entry belongs before PARAM_MAX, and the positional defaults of
	// param_values must be shifted to match.
	enum Parameter : int {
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
	// Indexes particle_flags; FLAG_MAX is 3 here and sizes that array.
	enum Flags : int {
		FLAG_ALIGN_Y_TO_VELOCITY,
		FLAG_ROTATE_Y,
		FLAG_DISABLE_Z,
		FLAG_MAX,
	};
	enum EmissionShape : int {
		EMISSION_SHAPE_POINT,
		EMISSION_SHAPE_SPHERE,
		EMISSION_SHAPE_BOX,
		EMISSION_SHAPE_POINTS,
		EMISSION_SHAPE_DIRECTED_POINTS,
		EMISSION_SHAPE_RING,
		EMISSION_SHAPE_MAX,
	};

	// A default-built record is inactive, with age and life_span both 0. The ratio age / life_span
	// has no meaning for such a record, so check the life span before dividing.
	struct Particle {
		Transform transform;
		Color color = Color(0, 0, 0, 1);
		float custom[4] = {};
		Vector3 velocity;
		// Inactive records keep their place in the vector, and get_amount() counts them too,
		// because it returns the vector's size.
		bool active = false;
		// Uniform draws made at spawn for the randomness of these parameters.
		float angle_draw = 0.0f;
		float scale_draw = 0.0f;
		float hue_draw = 0.0f;
		float anim_offset_draw = 0.0f;
		float age = 0.0f;
		float life_span = 0.0f;
		Color base_color = Color(0, 0, 0, 1);
		// Starts the per-step random sequence; never changed after spawn.
		uint32_t seed = 0;
	};

	// Floats per instance: three basis rows each followed by an origin component, the
	// packed colour, four custom values.
	static constexpr int INSTANCE_FLOATS = 17;

private:
	bool emitting = false;
	float cycle_time = 0.0f;
	float idle_time = 0.0f;
	float step_remainder = 0.0f;
	int cycle_count = 0;
	bool redraw_enabled = false;
	bool buffer_ready = false;
	// A handle to an object held by the server, not a counted reference: a copy from
	// get_multimesh() does not keep that object alive.
	RID multimesh;
	// The length of this vector is the amount setting; no second count exists that could drift
	// from it. get_particles() returns a reference to it, so a caller sees later changes and must
	// not hold on to it beyond the node's life.
	Vector<Particle> particles;
	// Holds INSTANCE_FLOATS values per instance: 12 for the transform, 1 for the colour and 4
	// custom ones make 17. Instance 3 therefore starts at float 51, and 8 instances take 136
	// floats.
	PoolVector<float> instance_buffer;
	// Record numbers in drawing order. With the contents 2, 0, 1 a sorted fill draws record 2
	// first, then 0, then 1.
	PoolVector<int> draw_indices;
	// Scratch of the lifetime order.
	Vector<CPUParticlesCommon::AgeIndex> sort_keys;
	// Whether the last fill drew the records in the order of draw_indices.
	bool last_fill_sorted = false;
	Transform inverse_node_transform;
	Mutex update_lock;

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
	DrawOrder draw_order = DRAW_ORDER_INDEX;
	Ref<Mesh> mesh;
	Vector3 direction = Vector3(1, 0, 0);
	float spread = 45.0f;
	float flatness = 0.0f;
	// Filled by position: the ninth value, index 8, is PARAM_SCALE and starts at 1 so that
	// particles have a size by default. The other eleven start at 0.
	float param_values[PARAM_MAX] = { 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0 };
	float param_randomness[PARAM_MAX] = {};
	// These references start out null, so a reader has to check for a curve before sampling it.
	Ref<Curve> param_curves[PARAM_MAX];
	// Starts as opaque white, while the colours inside a fresh record start as opaque black.
	Color color = Color(1, 1, 1, 1);
	Ref<Gradient> color_ramp;
	bool particle_flags[FLAG_MAX] = {};
	EmissionShape emission_shape = EMISSION_SHAPE_POINT;
	float emission_sphere_radius = 1.0f;
	Vector3 emission_box_extents = Vector3(1, 1, 1);
	// The three arrays are set independently and no setter here compares their lengths. An index
	// drawn from the points has to be checked against the normals and colours before it is used on
	// them.
	PoolVector<Vector3> emission_points;
	PoolVector<Vector3> emission_normals;
	PoolVector<Color> emission_colors;
	float emission_ring_height = 1.0f;
	float emission_ring_inner_radius = 0.0f;
	float emission_ring_radius = 1.0f;
	Vector3 emission_ring_axis = Vector3(0, 0, 1);
	Vector3 gravity = Vector3(0, -9.8f, 0);

	// Takes a plain int, so a loop counter as well as a Parameter can be passed.
	float curve_sample(int p_param, float p_offset) const;
	void first_update();
	void process_frame(float p_delta);
	void step_particles(float p_delta);
	void spawn(Particle &p_particle, const Transform &p_emission);
	// Like finish(), this is const but takes the record by non-const reference: it can write to
	// that particle and not to the node's own fields. spawn() lacks the const and may change both.
	void integrate(Particle &p_particle, float p_delta, const Transform &p_emission, const Vector3 &p_gravity_dir) const;
	void finish(Particle &p_particle, float p_offset, float p_local_delta) const;
	void _update_particle_data_buffer();
	void rewrite_transforms();
	void set_redraw(bool p_enabled);

protected:
	static void register_methods();
	void _notification(int p_what);
	// Edits the property description passed in by reference; being const, it leaves the node's
	// settings as they are.
	void validate_property(PropertyInfo &p_property) const override;

public:
	// An empty box at the origin, wherever the particles have moved, so the extent of the cloud
	// cannot be read from here.
	AABB get_aabb() const override { return AABB(); }
	// Code that gathers triangles from scene nodes gets none from this one.
	PoolVector<Face3> get_faces(uint32_t) const override { return PoolVector<Face3>(); }

	void set_emitting(bool p_emitting);
	void set_amount(int p_amount);
	void set_lifetime(float p_lifetime);
	void set_one_shot(bool p_one_shot) { one_shot = p_one_shot; }
	void set_pre_process_time(float p_time) { pre_process_time = p_time; }
	void set_explosiveness_ratio(float p_ratio) { explosiveness_ratio = p_ratio; }
	void set_randomness_ratio(float p_ratio) { randomness_ratio = p_ratio; }
	void set_lifetime_randomness(float p_random) { lifetime_randomness = p_random; }
	void set_use_local_coordinates(bool p_enable) { local_coords = p_enable; }
	void set_fixed_fps(int p_fps) { fixed_fps = p_fps; }
	void set_fractional_delta(bool p_enable) { fractional_delta = p_enable; }
	void set_speed_scale(float p_scale) { speed_scale = p_scale; }
	bool is_emitting() const { return emitting; }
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
	void set_draw_order(DrawOrder p_order);
	DrawOrder get_draw_order() const { return draw_order; }
	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() const { return mesh; }
	void restart();

	// Stored as given, without normalising: (0, 0, 5) keeps its length of 5. Code that needs a
	// unit vector has to normalise it when reading.
	void set_direction(const Vector3 &p_direction) { direction = p_direction; }
	Vector3 get_direction() const { return direction; }
	void set_spread(float p_spread) { spread = p_spread; }
	float get_spread() const { return spread; }
	void set_flatness(float p_flatness) { flatness = p_flatness; }
	float get_flatness() const { return flatness; }
	void set_param(Parameter p_param, float p_value);
	float get_param(Parameter p_param) const;
	void set_param_randomness(Parameter p_param, float p_value);
	float get_param_randomness(Parameter p_param) const;
	void set_param_curve(Parameter p_param, const Ref<Curve> &p_curve);
	Ref<Curve> get_param_curve(Parameter p_param) const;
	void set_color(const Color &p_color) { color = p_color; }
	Color get_color() const { return color; }
	void set_color_ramp(const Ref<Gradient> &p_ramp) { color_ramp = p_ramp; }
	Ref<Gradient> get_color_ramp() const { return color_ramp; }
	void set_particle_flag(Flags p_flag, bool p_enable);
	bool get_particle_flag(Flags p_flag) const;
	void set_emission_shape(EmissionShape p_shape);
	EmissionShape get_emission_shape() const { return emission_shape; }
	void set_emission_sphere_radius(float p_radius) { emission_sphere_radius = p_radius; }
	float get_emission_sphere_radius() const { return emission_sphere_radius; }
	void set_emission_box_extents(const Vector3 &p_extents) { emission_box_extents = p_extents; }
	Vector3 get_emission_box_extents() const { return emission_box_extents; }
	void set_emission_points(const PoolVector<Vector3> &p_points) { emission_points = p_points; }
	PoolVector<Vector3> get_emission_points() const { return emission_points; }
	void set_emission_normals(const PoolVector<Vector3> &p_normals) { emission_normals = p_normals; }
	PoolVector<Vector3> get_emission_normals() const { return emission_normals; }
	void set_emission_colors(const PoolVector<Color> &p_colors) { emission_colors = p_colors; }
	PoolVector<Color> get_emission_colors() const { return emission_colors; }
	void set_emission_ring_radius(float p_radius) { emission_ring_radius = p_radius; }
	float get_emission_ring_radius() const { return emission_ring_radius; }
	void set_emission_ring_inner_radius(float p_radius) { emission_ring_inner_radius = p_radius; }
	float get_emission_ring_inner_radius() const { return emission_ring_inner_radius; }
	void set_emission_ring_height(float p_height) { emission_ring_height = p_height; }
	float get_emission_ring_height() const { return emission_ring_height; }
	// A vector of any length is kept, zero included, so whoever builds a frame around the axis has
	// to handle the zero case.
	void set_emission_ring_axis(const Vector3 &p_axis) { emission_ring_axis = p_axis; }
	Vector3 get_emission_ring_axis() const { return emission_ring_axis; }
	Vector3 get_gravity() const { return gravity; }
	void set_gravity(const Vector3 &p_gravity) { gravity = p_gravity; }

	// The parameter is a plain Node, so this header needs no include for the source class, and the
	// node's real type can only be tested at run time.
	void convert_from_particles(Node *p_particles);
	void _update_render_thread();

	String get_configuration_warning() const override;

	// For tests and tools: the records, the buffer and the cycle as they stand.
	const Vector<Particle> &get_particles() const { return particles; }
	PoolVector<float> get_instance_buffer() const { return instance_buffer; }
	float get_cycle_time() const { return cycle_time; }
	bool is_redraw_enabled() const { return redraw_enabled; }
	RID get_multimesh() const { return multimesh; }
	// Runs one frame of p_delta as the internal processing would, in or out of a tree.
	void advance(float p_delta) { process_frame(p_delta); }
	// Refills the instance buffer from the records as they stand, in the draw order.
	void fill_draw_buffer() { _update_particle_data_buffer(); }

	CPUParticles();
	~CPUParticles() override;
};

#endif // ZARVO_CPU_PARTICLES_H
