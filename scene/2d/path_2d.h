/*
 * Declares a node that owns a curve and a follower whose placement is recomputed from its stored
 * settings. The setters defined in the source file place the node again once a path is known,
 * whereas the three inline ones only store their value.
 */
#ifndef ZARVO_PATH_2D_H
#define ZARVO_PATH_2D_H

// Path2D holds a Bezier curve in its own space; a PathFollow2D child places itself on
// that curve at a distance along its baked polyline.

#include "scene/2d/node_2d.h"
#include "scene/resources/curve.h"

class Path2D : public Node2D {
	ZARVO_CLASS(Path2D, Node2D);

	Ref<Curve2D> curve;

protected:
	static void register_methods();

public:
	void set_curve(const Ref<Curve2D> &p_curve);
	Ref<Curve2D> get_curve() const { return curve; }
	void _curve_changed() {}

	Path2D();
	~Path2D() override;
};

class PathFollow2D : public Node2D {
	ZARVO_CLASS(PathFollow2D, Node2D);

	// Borrowed from the scene tree: set on entering it, null outside it, and null under a parent
	// of another type. Check it before use.
	Path2D *path = nullptr;
	float offset = 0.0f;
	float h_offset = 0.0f;
	float v_offset = 0.0f;
	float lookahead = 4.0f;
	bool cubic = true;
	bool loop = true;
	bool rotate = true;

	void update_transform();

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

public:
	void set_offset(float p_offset);
	float get_offset() const { return offset; }
	void set_h_offset(float p_h_offset);
	float get_h_offset() const { return h_offset; }
	void set_v_offset(float p_v_offset);
	float get_v_offset() const { return v_offset; }
	void set_unit_offset(float p_unit_offset);
	float get_unit_offset() const;
	void set_rotate(bool p_rotate);
	bool is_rotating() const { return rotate; }
	// Like set_loop and set_lookahead, this takes effect at the next update_transform, for example
	// after set_offset; the node does not move at once.
	void set_cubic_interpolation(bool p_enable) { cubic = p_enable; }
	bool get_cubic_interpolation() const { return cubic; }
	void set_loop(bool p_loop) { loop = p_loop; }
	bool has_loop() const { return loop; }
	void set_lookahead(float p_lookahead) { lookahead = p_lookahead; }
	float get_lookahead() const { return lookahead; }

	String get_configuration_warning() const override;
};

#endif // ZARVO_PATH_2D_H
