/*
 * Declares the settings of the line and the step that hands them to the builder. Modes are kept as
 * int, and the nested enums repeat the builder's values, so a mode passes from setter to field to
 * builder without conversion. Nothing derived from the settings is stored: a changed field takes
 * effect when the line is next drawn.
 */
#ifndef ZARVO_LINE_2D_H
#define ZARVO_LINE_2D_H

// A thick open polyline, rebuilt into triangles by the line builder on every redraw.

#include "scene/2d/line_builder.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/texture.h"

class Line2D : public Node2D {
	ZARVO_CLASS(Line2D, Node2D);

public:
	// Each value is taken from the builder's global enumerator of the same name, so the numbers
	// can't drift apart.
	enum LineJointMode {
		LINE_JOINT_SHARP = ::LINE_JOINT_SHARP,
		LINE_JOINT_BEVEL = ::LINE_JOINT_BEVEL,
		LINE_JOINT_ROUND = ::LINE_JOINT_ROUND,
	};
	enum LineCapMode {
		LINE_CAP_NONE = ::LINE_CAP_NONE,
		LINE_CAP_BOX = ::LINE_CAP_BOX,
		LINE_CAP_ROUND = ::LINE_CAP_ROUND,
	};
	enum LineTextureMode {
		LINE_TEXTURE_NONE = ::LINE_TEXTURE_NONE,
		LINE_TEXTURE_TILE = ::LINE_TEXTURE_TILE,
		LINE_TEXTURE_STRETCH = ::LINE_TEXTURE_STRETCH,
	};

private:
	PoolVector2Array _points;
	int joint_mode = LINE_JOINT_SHARP;
	int begin_cap_mode = LINE_CAP_NONE;
	int end_cap_mode = LINE_CAP_NONE;
	// The full width; the builder puts half of it on each side of the points.
	float width = 10.0f;
	// Multiplies width along the line, sampled from 0 at the start to 1 at the end; null means a
	// factor of 1 throughout.
	Ref<Curve> width_curve;
	// Used only while there is no gradient.
	Color default_color = Color(0.4f, 0.5f, 1.0f, 1.0f);
	Ref<Gradient> gradient;
	Ref<Texture> texture;
	int texture_mode = LINE_TEXTURE_NONE;
	// The farthest a sharp corner may lie from its point, counted in half widths; beyond it the
	// joint is beveled. A right angle reaches about 1.41, so it stays sharp at 2.
	float sharp_limit = 2.0f;
	// Number of steps in a half circle, used for round caps and round joints.
	int round_precision = 8;
	bool antialiased = false;

	void draw_line_mesh();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_points(const PoolVector2Array &p_points);
	// Returned by value, so changing the result does not move the line; set_points has to be
	// called.
	PoolVector2Array get_points() const { return _points; }
	void set_point_position(int i, const Vector2 &p_pos);
	Vector2 get_point_position(int i) const;
	int get_point_count() const { return _points.size(); }
	void add_point(const Vector2 &p_pos, int p_atpos = -1);
	void remove_point(int i);
	void clear_points();
	void set_width(float p_width);
	float get_width() const { return width; }
	void set_curve(const Ref<Curve> &p_curve);
	Ref<Curve> get_curve() const { return width_curve; }
	void set_default_color(const Color &p_color);
	Color get_default_color() const { return default_color; }
	void set_gradient(const Ref<Gradient> &p_gradient);
	Ref<Gradient> get_gradient() const { return gradient; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_mode(int p_mode);
	int get_texture_mode() const { return texture_mode; }
	void set_joint_mode(int p_mode);
	int get_joint_mode() const { return joint_mode; }
	void set_begin_cap_mode(int p_mode);
	int get_begin_cap_mode() const { return begin_cap_mode; }
	void set_end_cap_mode(int p_mode);
	int get_end_cap_mode() const { return end_cap_mode; }
	void set_sharp_limit(float p_limit);
	float get_sharp_limit() const { return sharp_limit; }
	// Between 1 and the builder's cap: more arc steps only cost triangles nobody sees.
	void set_round_precision(int p_precision);
	int get_round_precision() const { return round_precision; }
	void set_antialiased(bool p_antialiased);
	bool get_antialiased() const { return antialiased; }
	// Signal handlers, public only because they are bound by name.
	void _gradient_changed();
	void _curve_changed();

	// Fills p_builder from this line's settings, as a redraw does.
	void setup_builder(LineBuilder &p_builder) const;

	~Line2D() override;
};

#endif // ZARVO_LINE_2D_H
