#ifndef ZARVO_LINE_BUILDER_H
#define ZARVO_LINE_BUILDER_H

// Turns an open polyline into the triangles of a thick line: both sides offset by half
// the width, sharp, bevelled or round joints, flat, square or round caps, a width curve,
// a colour gradient and tiled or stretched texture coordinates along the length.

#include "core/color.h"
#include "core/math/vector2.h"
#include "core/math/rect2.h"
#include "core/vector.h"

class Curve;
class Gradient;

enum LineJointMode {
	LINE_JOINT_SHARP = 0,
	LINE_JOINT_BEVEL = 1,
	LINE_JOINT_ROUND = 2,
};

enum LineCapMode {
	LINE_CAP_NONE = 0,
	LINE_CAP_BOX = 1,
	LINE_CAP_ROUND = 2,
};

enum LineTextureMode {
	LINE_TEXTURE_NONE = 0,
	LINE_TEXTURE_TILE = 1,
	LINE_TEXTURE_STRETCH = 2,
};

class LineBuilder {
public:
	// Round joints and caps never take more arc steps per half turn than this.
	static constexpr int MAX_ROUND_PRECISION = 128;

	Vector<Vector2> points;
	int joint_mode = LINE_JOINT_SHARP;
	int begin_cap_mode = LINE_CAP_NONE;
	int end_cap_mode = LINE_CAP_NONE;
	float width = 10.0f;
	Curve *curve = nullptr;
	Color default_color = Color(0.4f, 0.5f, 1.0f, 1.0f);
	Gradient *gradient = nullptr;
	int texture_mode = LINE_TEXTURE_NONE;
	float sharp_limit = 2.0f;
	int round_precision = 8;
	float tile_aspect = 1.0f;

	Vector<Vector2> vertices;
	Vector<Color> colors;
	Vector<Vector2> uvs;
	Vector<int> indices;

	void build();

private:
	enum Orientation {
		UP = 0,
		DOWN = 1,
	};
	enum SegmentIntersectionResult {
		SEGMENT_PARALLEL = 0,
		SEGMENT_NO_INTERSECT = 1,
		SEGMENT_INTERSECT = 2,
	};

	bool interpolate_color = false;
	int last_index[2] = { 0, 0 };

	float arc_step() const;
	float width_sample(float p_ratio) const;
	Color gradient_sample(float p_ratio) const;

	void strip_begin(const Vector2 &p_up, const Vector2 &p_down, const Color &p_color, float p_uvx);
	void strip_add_quad(const Vector2 &p_up, const Vector2 &p_down, const Color &p_color, float p_uvx);
	void strip_add_tri(const Vector2 &p_up, Orientation p_orientation);
	void strip_add_arc(const Vector2 &p_center, float p_angle_delta, Orientation p_orientation);
	void new_arc(const Vector2 &p_center, const Vector2 &p_vbegin, float p_angle_delta, const Color &p_color,
			const Rect2 &p_uv_rect);
	static SegmentIntersectionResult segment_intersection(const Vector2 &a, const Vector2 &b, const Vector2 &c,
			const Vector2 &d, Vector2 *r_intersection);
};

#endif // ZARVO_LINE_BUILDER_H
