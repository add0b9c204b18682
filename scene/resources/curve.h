#ifndef ZARVO_CURVE_H
#define ZARVO_CURVE_H

// Value curves over 0..1 with a baked lookup table, the one-row texture they bake into,
// and 2D and 3D Bezier paths baked into evenly spaced points.

#include "core/array.h"
#include "core/dictionary.h"
#include "core/lazy_build.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/pool_arrays.h"
#include "core/resource.h"
#include "core/vector.h"
#include "scene/resources/texture.h"

class Curve : public Resource {
	ZARVO_CLASS(Curve, Resource);

public:
	// A fixed width, so a mode a script stores outside the named values stays a value.
	enum TangentMode : int32_t {
		TANGENT_FREE = 0,
		TANGENT_LINEAR,
		TANGENT_MODE_COUNT
	};

	struct Point {
		Vector2 pos;
		real_t left_tangent = 0;
		real_t right_tangent = 0;
		TangentMode left_mode = TANGENT_FREE;
		TangentMode right_mode = TANGENT_FREE;
	};

	enum {
		MIN_RESOLUTION = 1,
		MAX_RESOLUTION = 1000,
		// Five array elements a point in the stored data.
		ELEMS = 5,
	};

private:
	Vector<Point> _points;
	// Built again by the first sample after a change; textures on several loading threads
	// may sample one shared curve.
	LazyBuild _baked_cache_state{ false };
	void _bake_table();
	Vector<real_t> _baked_cache;
	int _bake_resolution = 100;
	float _min_value = 0.0f;
	float _max_value = 1.0f;
	int _minmax_set_once = 0; // bit 1: max was set, bit 2: min was set

	void mark_dirty();
	void update_auto_tangents(int p_index);
	int get_index(real_t p_offset) const;
	// Checks a whole stored array before anything is replaced.
	bool set_data(const Array &input);

protected:
	static void register_methods();

public:
	int get_point_count() const { return _points.size(); }
	int add_point(Vector2 p_pos, real_t left_tangent = 0, real_t right_tangent = 0, int left_mode = TANGENT_FREE,
			int right_mode = TANGENT_FREE);
	void remove_point(int p_index);
	void clear_points();
	Vector2 get_point_position(int p_index) const;
	void set_point_value(int p_index, real_t p_position);
	int set_point_offset(int p_index, float p_offset);

	real_t interpolate(real_t p_offset) const;
	real_t interpolate_local_nocheck(int p_index, real_t p_local_offset) const;
	real_t interpolate_baked(real_t p_offset);

	real_t get_point_left_tangent(int i) const;
	real_t get_point_right_tangent(int i) const;
	int get_point_left_mode(int i) const;
	int get_point_right_mode(int i) const;
	void set_point_left_tangent(int i, real_t p_tangent);
	void set_point_right_tangent(int i, real_t p_tangent);
	void set_point_left_mode(int i, int p_mode);
	void set_point_right_mode(int i, int p_mode);

	float get_min_value() const { return _min_value; }
	void set_min_value(float p_min);
	float get_max_value() const { return _max_value; }
	void set_max_value(float p_max);

	void clean_dupes();
	void bake();
	int get_bake_resolution() const { return _bake_resolution; }
	void set_bake_resolution(int p_resolution);
	// The baked table as it stands, without a lazy bake.
	const Vector<real_t> &get_baked_table() const { return _baked_cache; }

	Array _get_data() const;
	void _set_data(const Array &p_data);

	Curve() = default;
};

class CurveTexture : public Texture {
	ZARVO_CLASS(CurveTexture, Texture);

	RID _texture;
	Ref<Curve> _curve;
	int _width = 2048;

	void _update();

protected:
	static void register_methods();

public:
	void set_width(int p_width);
	void set_curve(const Ref<Curve> &p_curve);
	Ref<Curve> get_curve() const { return _curve; }
	void set_up_default_curve(float p_min, float p_max);

	RID get_rid() const override { return _texture; }
	int get_width() const override { return _width; }
	int get_height() const override { return 1; }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override { (void)p_flags; }
	uint32_t get_flags() const override { return FLAG_FILTER; }
	String base_extension() const override { return "curvetex"; }

	CurveTexture();
	~CurveTexture() override;
};

// A 2D path of cubic Bezier segments, baked into points about bake_interval apart for
// queries by distance along it.
class Curve2D : public Resource {
	ZARVO_CLASS(Curve2D, Resource);

public:
	struct Point {
		Vector2 in;
		Vector2 out;
		Vector2 position;
	};

private:
	Vector<Point> points;
	// Baked again by the first query after a change, by one thread while the others wait.
	mutable LazyBuild baked_cache_state{ false };
	mutable PoolVector2Array baked_points;
	mutable float baked_length = 0.0f;
	float bake_interval = 5.0f;

	void _mark_changed();
	void update_baked_cache() const;
	void _bake_cache() const;

protected:
	static void register_methods();

public:
	int get_point_count() const { return points.size(); }
	void add_point(const Vector2 &p_pos, const Vector2 &p_in = Vector2(), const Vector2 &p_out = Vector2(), int p_atpos = -1);
	void set_point_position(int p_index, const Vector2 &p_pos);
	Vector2 get_point_position(int p_index) const;
	void set_point_in(int p_index, const Vector2 &p_in);
	Vector2 get_point_in(int p_index) const;
	void set_point_out(int p_index, const Vector2 &p_out);
	Vector2 get_point_out(int p_index) const;
	void remove_point(int p_index);
	void clear_points();

	Vector2 interpolate(int p_index, float p_offset) const;
	Vector2 interpolatef(real_t p_findex) const;

	void set_bake_interval(float p_tolerance);
	float get_bake_interval() const { return bake_interval; }
	float get_baked_length() const;
	Vector2 interpolate_baked(float p_offset, bool p_cubic = false) const;
	PoolVector2Array get_baked_points() const;
	Vector2 get_closest_point(const Vector2 &p_to_point) const;
	float get_closest_offset(const Vector2 &p_to_point) const;
	PoolVector2Array tessellate(int p_max_stages = 5, float p_tolerance = 4) const;

	Dictionary _get_data() const;
	void _set_data(const Dictionary &p_data);

	Curve2D() = default;
};

// The 3D path: Curve2D's design with a tilt per point and an up vector per baked point.
class Curve3D : public Resource {
	ZARVO_CLASS(Curve3D, Resource);

public:
	struct Point {
		Vector3 in;
		Vector3 out;
		Vector3 position;
		float tilt = 0.0f;
	};

private:
	Vector<Point> points;
	// Baked again by the first query after a change, by one thread while the others wait.
	mutable LazyBuild baked_cache_state{ false };
	mutable PoolVector3Array baked_points;
	mutable PoolRealArray baked_tilts;
	mutable PoolVector3Array baked_up_vectors;
	mutable float baked_length = 0.0f;
	float bake_interval = 0.2f;
	bool up_vector_enabled = true;

	void _mark_changed();
	void update_baked_cache() const;
	void _bake_cache() const;

protected:
	static void register_methods();

public:
	int get_point_count() const { return points.size(); }
	void add_point(const Vector3 &p_pos, const Vector3 &p_in = Vector3(), const Vector3 &p_out = Vector3(), int p_atpos = -1);
	void set_point_position(int p_index, const Vector3 &p_pos);
	Vector3 get_point_position(int p_index) const;
	void set_point_tilt(int p_index, float p_tilt);
	float get_point_tilt(int p_index) const;
	void set_point_in(int p_index, const Vector3 &p_in);
	Vector3 get_point_in(int p_index) const;
	void set_point_out(int p_index, const Vector3 &p_out);
	Vector3 get_point_out(int p_index) const;
	void remove_point(int p_index);
	void clear_points();

	Vector3 interpolate(int p_index, float p_offset) const;
	Vector3 interpolatef(real_t p_findex) const;

	void set_bake_interval(float p_tolerance);
	float get_bake_interval() const { return bake_interval; }
	void set_up_vector_enabled(bool p_enable);
	bool is_up_vector_enabled() const { return up_vector_enabled; }
	float get_baked_length() const;
	Vector3 interpolate_baked(float p_offset, bool p_cubic = false) const;
	float interpolate_baked_tilt(float p_offset) const;
	Vector3 interpolate_baked_up_vector(float p_offset, bool p_apply_tilt = false) const;
	PoolVector3Array get_baked_points() const;
	PoolRealArray get_baked_tilts() const;
	PoolVector3Array get_baked_up_vectors() const;
	Vector3 get_closest_point(const Vector3 &p_to_point) const;
	float get_closest_offset(const Vector3 &p_to_point) const;
	PoolVector3Array tessellate(int p_max_stages = 5, float p_tolerance = 4) const;

	Dictionary _get_data() const;
	void _set_data(const Dictionary &p_data);

	Curve3D() = default;
};

#endif
