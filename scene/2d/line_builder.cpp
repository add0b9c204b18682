/*
 * Turns a list of points into an indexed triangle mesh with optional colors and texture
 * coordinates. build() walks the points once, keeping the open edge of a strip in last_index; each
 * segment adds a quad to that edge, and bevel or round joints add triangles that turn it towards
 * the next segment. Round caps are separate fans made by new_arc, which leaves last_index alone.
 * Colors are pushed per vertex only with a gradient, and texture coordinates only with a texture
 * mode, so every helper must make the same two checks to keep the arrays aligned.
 */
#include "scene/2d/line_builder.h"

#include <cmath>

#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"

namespace {

const float PI_F = 3.1415927f;
const float HALF_PI_F = 1.5707964f;

// The side called "up" throughout: direction (1, 0) gives (0, -1), which is up on a canvas whose y
// axis points down.
Vector2 normal_of(const Vector2 &p_dir) {
	return Vector2(p_dir.y, -p_dir.x);
}

Vector2 rect_point(const Rect2 &p_rect, const Vector2 &p_at) {
	const float x0 = p_rect.position.x;
	const float y0 = p_rect.position.y;
	return Vector2(x0 + (x0 + p_rect.size.x - x0) * p_at.x, y0 + (y0 + p_rect.size.y - y0) * p_at.y);
}

// A line of zero length has no position along it; its ends are sampled at the start.
float finite_ratio(float p_ratio) {
	return std::isfinite(p_ratio) ? p_ratio : 0.0f;
}

} // namespace

float LineBuilder::arc_step() const {
	// Clamped here too, because the field can be set without going through Line2D; a precision of
	// 0 would divide by zero.
	const int precision = CLAMP(round_precision, 1, MAX_ROUND_PRECISION);
	// Precision 8 gives 22.5 degrees, so a half circle takes 8 steps.
	return float(Math_PI / double(float(precision)));
}

float LineBuilder::width_sample(float p_ratio) const {
	return curve ? curve->interpolate_baked(finite_ratio(p_ratio)) : 1.0f;
}

// Needs a gradient: the caller checks interpolate_color first.
Color LineBuilder::gradient_sample(float p_ratio) const {
	return gradient->interpolate(finite_ratio(p_ratio));
}

// Opens a strip with two vertices and no triangle. The next quad or joint connects to them through
// last_index.
void LineBuilder::strip_begin(const Vector2 &p_up, const Vector2 &p_down, const Color &p_color, float p_uvx) {
	const int vi = vertices.size();
	vertices.push_back(p_up);
	vertices.push_back(p_down);
	if (interpolate_color) {
		colors.push_back(p_color);
		colors.push_back(p_color);
	}
	if (texture_mode != LINE_TEXTURE_NONE) {
		uvs.push_back(Vector2(p_uvx, 0.0f));
		uvs.push_back(Vector2(p_uvx, 1.0f));
	}
	last_index[UP] = vi;
	last_index[DOWN] = vi + 1;
}

// Joins the open edge to a new one with two triangles. After a strip opened at 0 and 1, the new
// vertices are 2 and 3 and the indices are 0, 3, 1 and 0, 2, 3; the edge 2, 3 is then open.
void LineBuilder::strip_add_quad(const Vector2 &p_up, const Vector2 &p_down, const Color &p_color, float p_uvx) {
	const int vi = vertices.size();
	vertices.push_back(p_up);
	vertices.push_back(p_down);
	if (interpolate_color) {
		colors.push_back(p_color);
		colors.push_back(p_color);
	}
	if (texture_mode != LINE_TEXTURE_NONE) {
		uvs.push_back(Vector2(p_uvx, 0.0f));
		uvs.push_back(Vector2(p_uvx, 1.0f));
	}
	indices.push_back(last_index[UP]);
	indices.push_back(vi + 1);
	indices.push_back(last_index[DOWN]);
	indices.push_back(last_index[UP]);
	indices.push_back(vi);
	indices.push_back(vi + 1);
	last_index[UP] = vi;
	last_index[DOWN] = vi + 1;
}

// Turns the open edge about its inner vertex: only the outer end moves to the new vertex. Color
// and texture coordinate are copied from vertices already there, so a joint shows no gradient or
// texture progress.
void LineBuilder::strip_add_tri(const Vector2 &p_vertex, Orientation p_inner) {
	const Orientation outer = p_inner == UP ? DOWN : UP;
	const int vi = vertices.size();
	vertices.push_back(p_vertex);
	if (interpolate_color) {
		const Color last = colors[colors.size() - 1];
		colors.push_back(last);
	}
	if (texture_mode != LINE_TEXTURE_NONE) {
		const Vector2 uv = uvs[last_index[outer]];
		uvs.push_back(uv);
	}
	indices.push_back(last_index[outer]);
	indices.push_back(vi);
	indices.push_back(last_index[p_inner]);
	last_index[outer] = vi;
}

// Sweeps the outer end of the open edge around p_center, starting from where that end already is.
// At k = 0 the new vertex falls on the old one, so the first triangle has no area.
void LineBuilder::strip_add_arc(const Vector2 &p_center, float p_angle_delta, Orientation p_inner) {
	const Orientation outer = p_inner == UP ? DOWN : UP;
	const Vector2 start = vertices[last_index[outer]] - p_center;
	const float radius = start.length();
	float step = arc_step();
	const float steps = Math::abs(p_angle_delta) / step;
	if (p_angle_delta < 0) {
		step = -step;
	}
	float t = Math::atan2(start.y, start.x);
	const float end = t + p_angle_delta;
	for (int64_t k = 0; float(k) < steps; k++) {
		strip_add_tri(p_center + Vector2(Math::cos(t), Math::sin(t)) * radius, p_inner);
		t += step;
	}
	// The end point is computed from the full angle, not from the summed steps, so rounding and a
	// partial last step don't leave a gap.
	strip_add_tri(p_center + Vector2(Math::cos(end), Math::sin(end)) * radius, p_inner);
}

// Adds a fan of its own around p_center. p_vbegin is relative to the center and sets both the
// radius and the starting angle; the sign of p_angle_delta sets the direction.
void LineBuilder::new_arc(const Vector2 &p_center, const Vector2 &p_vbegin, float p_angle_delta, const Color &p_color,
		const Rect2 &p_uv_rect) {
	const float radius = p_vbegin.length();
	float step = arc_step();
	const float steps = Math::abs(p_angle_delta) / step;
	if (p_angle_delta < 0) {
		step = -step;
	}
	float t = Math::atan2(p_vbegin.y, p_vbegin.x);
	const float end = t + p_angle_delta;
	// The texture angle starts at the top of the rectangle whatever way the cap faces. It turns
	// with the signed step, so a begin cap runs over the left half and an end cap over the right.
	float tt = -HALF_PI_F;
	const bool textured = texture_mode != LINE_TEXTURE_NONE;

	const int vi = vertices.size();
	vertices.push_back(p_center);
	if (interpolate_color) {
		colors.push_back(p_color);
	}
	if (textured) {
		uvs.push_back(rect_point(p_uv_rect, Vector2(0.5f, 0.5f)));
	}
	for (int64_t k = 0; float(k) < steps; k++) {
		vertices.push_back(p_center + Vector2(Math::cos(t), Math::sin(t)) * radius);
		if (interpolate_color) {
			colors.push_back(p_color);
		}
		if (textured) {
			uvs.push_back(rect_point(p_uv_rect, (Vector2(Math::cos(tt), Math::sin(tt)) + Vector2(1, 1)) * 0.5f));
			tt += step;
		}
		t += step;
	}
	vertices.push_back(p_center + Vector2(Math::cos(end), Math::sin(end)) * radius);
	if (interpolate_color) {
		colors.push_back(p_color);
	}
	if (textured) {
		const float tt_end = -HALF_PI_F + p_angle_delta;
		uvs.push_back(rect_point(p_uv_rect, (Vector2(Math::cos(tt_end), Math::sin(tt_end)) + Vector2(1, 1)) * 0.5f));
	}
	// The same condition as the loop above, so there is one triangle per step. With 8 steps the
	// rim has 9 vertices, and the last triangle ends at vi + 9.
	for (int64_t k = 0; float(k) < steps; k++) {
		indices.push_back(vi);
		indices.push_back(int(vi + 1 + k));
		indices.push_back(int(vi + 2 + k));
	}
}

LineBuilder::SegmentIntersectionResult LineBuilder::segment_intersection(const Vector2 &a, const Vector2 &b,
		const Vector2 &c, const Vector2 &d, Vector2 *r_intersection) {
	const Vector2 cd = d - c;
	const Vector2 ab = b - a;
	const float den = cd.y * ab.x - cd.x * ab.y;
	// The denominator is the cross product of the two directions, so near zero they are parallel
	// and r_intersection is left untouched. Otherwise it is written even when the crossing lies
	// outside the segments.
	if (Math::abs(den) > 0.001f) {
		// ua and ub are the positions along ab and cd. For (0,0)-(10,0) and (4,-5)-(4,5), den is
		// 100, ua 0.4 and ub 0.5, which gives the point (4,0).
		const float ua = (cd.x * (a.y - c.y) - cd.y * (a.x - c.x)) / den;
		const float ub = (ab.x * (a.y - c.y) - ab.y * (a.x - c.x)) / den;
		*r_intersection = a + ab * ua;
		if (ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1) {
			return SEGMENT_INTERSECT;
		}
		return SEGMENT_NO_INTERSECT;
	}
	return SEGMENT_PARALLEL;
}

void LineBuilder::build() {
	// Cleared before any early return, so a line that is too short or rejected yields empty arrays
	// and not the previous mesh.
	vertices.clear();
	colors.clear();
	uvs.clear();
	indices.clear();
	const int n = points.size();
	if (n < 2) {
		return;
	}
	ERR_FAIL_COND(tile_aspect <= 0.f);

	const float hw = width * 0.5f;
	const float hw_sq = hw * hw;
	const float sharp_limit_sq = sharp_limit * sharp_limit;
	const bool tile = texture_mode == LINE_TEXTURE_TILE;
	const bool stretch = texture_mode == LINE_TEXTURE_STRETCH;

	Vector2 pos0 = points[0];
	Vector2 f0 = (points[1] - pos0).normalized();
	Vector2 u0 = normal_of(f0);

	float total_distance = 0.0f;
	// Lengths are summed only if something depends on the position along the line. Box and round
	// caps count too, each with half the width at its end.
	const bool distance_required = curve || gradient || tile || stretch;
	if (distance_required) {
		for (int i = 1; i < n; i++) {
			total_distance += points[i].distance_to(points[i - 1]);
		}
		if (begin_cap_mode == LINE_CAP_BOX || begin_cap_mode == LINE_CAP_ROUND) {
			total_distance += curve ? curve->interpolate_baked(0.0f) * width * 0.5f : width * 0.5f;
		}
		if (end_cap_mode == LINE_CAP_BOX || end_cap_mode == LINE_CAP_ROUND) {
			total_distance += curve ? curve->interpolate_baked(1.0f) * width * 0.5f : width * 0.5f;
		}
	}

	interpolate_color = gradient != nullptr;
	Color color0 = Color(0, 0, 0, 1);
	if (interpolate_color) {
		color0 = gradient->get_color(0);
	} else {
		// Without a gradient this stays the only color, and the black in color0 never reaches the
		// mesh.
		colors.push_back(default_color);
	}

	float width_factor = curve ? curve->interpolate_baked(0.0f) : 1.0f;
	Vector2 pos_up0 = pos0 + u0 * hw * width_factor;
	Vector2 pos_down0 = pos0 - u0 * hw * width_factor;

	float current_distance1 = 0.0f;
	float uvx0 = 0.0f;
	float uvx1 = 0.0f;

	if (begin_cap_mode == LINE_CAP_BOX) {
		const Vector2 shift = -f0 * hw * width_factor;
		pos_up0 += shift;
		pos_down0 += shift;
		// The cap comes before the first point, so the distance along the line starts with its
		// length.
		current_distance1 = hw * width_factor;
	} else if (begin_cap_mode == LINE_CAP_ROUND) {
		if (tile) {
			uvx0 = width_factor * 0.5f / tile_aspect;
		} else if (stretch) {
			uvx0 = width_factor * width / total_distance;
		}
		// The rectangle is twice uvx0 wide, so its middle, where the flat side of the cap lies,
		// meets the strip's first edge at uvx0.
		new_arc(pos0, pos_up0 - pos0, -PI_F, color0, Rect2(0.0f, 0.0f, uvx0 * 2.0f, 1.0f));
		current_distance1 = hw * width_factor;
	}

	strip_begin(pos_up0, pos_down0, color0, uvx0);

	Color color1 = color0;
	// Handles the inner points only: each pass closes the segment that ends at pos1 and builds the
	// joint there. The last segment is closed after the loop.
	for (int i = 1; i < n - 1; i++) {
		const Vector2 pos1 = points[i];
		const Vector2 pos2 = points[i + 1];
		const Vector2 f1 = (pos2 - pos1).normalized();
		const Vector2 u1 = normal_of(f1);

		// The inner side of the turn. Going from (1,0) to (0,-1), u0 is (0,-1) and the dot product
		// 1, so UP is inside.
		const Orientation orientation = u0.dot(f1) > 0 ? UP : DOWN;

		if (distance_required) {
			current_distance1 += pos0.distance_to(pos1);
		}
		if (interpolate_color) {
			color1 = gradient_sample(current_distance1 / total_distance);
		}
		if (curve) {
			width_factor = width_sample(current_distance1 / total_distance);
		}

		Vector2 inner_normal0 = u0 * hw * width_factor;
		Vector2 inner_normal1 = u1 * hw * width_factor;
		if (orientation == DOWN) {
			inner_normal0 = -inner_normal0;
			inner_normal1 = -inner_normal1;
		}

		Vector2 corner_pos_in;
		Vector2 corner_pos_out;
		// Looks for the point where the inner edges of both segments cross. With points (0,0),
		// (10,0), (10,-10) and width 2 the edges meet at (9,-1), and mirroring through (10,0)
		// gives the outer corner (11,1).
		const SegmentIntersectionResult intersection_result = segment_intersection(pos0 + inner_normal0,
				pos1 + inner_normal0, pos1 + inner_normal1, pos2 + inner_normal1, &corner_pos_in);
		if (intersection_result == SEGMENT_INTERSECT) {
			corner_pos_out = pos1 * 2.0f - corner_pos_in;
		} else {
			// The inner edges are parallel or too short to meet, so the segment simply ends square
			// at pos1.
			corner_pos_in = pos1 + inner_normal0;
			corner_pos_out = pos1 - inner_normal0;
		}

		Vector2 corner_pos_up;
		Vector2 corner_pos_down;
		if (orientation == UP) {
			corner_pos_up = corner_pos_in;
			corner_pos_down = corner_pos_out;
		} else {
			corner_pos_up = corner_pos_out;
			corner_pos_down = corner_pos_in;
		}

		int current_joint_mode = joint_mode;
		Vector2 pos_up1;
		Vector2 pos_down1;
		if (intersection_result == SEGMENT_INTERSECT) {
			const float width_factor_sq = width_factor * width_factor;
			// Compares squares to avoid a root. In the right-angle example with width 2 the
			// squared distance is 2 and the limit 2 squared is 4, so the corner stays sharp.
			if (current_joint_mode == LINE_JOINT_SHARP &&
					corner_pos_out.distance_squared_to(pos1) / (width_factor_sq * hw_sq) > sharp_limit_sq) {
				current_joint_mode = LINE_JOINT_BEVEL;
			}
			if (current_joint_mode == LINE_JOINT_SHARP) {
				pos_up1 = corner_pos_up;
				pos_down1 = corner_pos_down;
			} else if (orientation == UP) {
				// The inner corner is shared by both segments, while the outer end stays square to
				// this one and leaves a wedge for the joint to fill.
				pos_up1 = corner_pos_up;
				pos_down1 = pos1 - u0 * hw * width_factor;
			} else {
				pos_up1 = pos1 + u0 * hw * width_factor;
				pos_down1 = corner_pos_down;
			}
		} else {
			if (current_joint_mode == LINE_JOINT_SHARP) {
				current_joint_mode = LINE_JOINT_BEVEL;
			}
			pos_up1 = corner_pos_up;
			pos_down1 = corner_pos_down;
		}

		if (tile) {
			// One repeat covers width times tile_aspect: at width 10 and aspect 2 that is 20
			// units, so distance 50 gives 2.5.
			uvx1 = current_distance1 / (width * tile_aspect);
		} else if (stretch) {
			uvx1 = current_distance1 / total_distance;
		}

		strip_add_quad(pos_up1, pos_down1, color1, uvx1);

		// From here u0, f0 and pos0 describe the next segment, and pos_up0 and pos_down0 become
		// its starting edge, while pos_up1 and pos_down1 still hold the end of the previous one.
		u0 = u1;
		f0 = f1;
		pos0 = pos1;
		if (intersection_result == SEGMENT_INTERSECT) {
			if (current_joint_mode == LINE_JOINT_SHARP) {
				pos_up0 = pos_up1;
				pos_down0 = pos_down1;
			} else if (orientation == UP) {
				pos_up0 = corner_pos_up;
				pos_down0 = pos1 - u1 * hw * width_factor;
			} else {
				pos_up0 = pos1 + u1 * hw * width_factor;
				pos_down0 = corner_pos_down;
			}
		} else {
			pos_up0 = pos1 + u1 * hw * width_factor;
			pos_down0 = pos1 - u1 * hw * width_factor;
		}

		if (current_joint_mode == LINE_JOINT_BEVEL || current_joint_mode == LINE_JOINT_ROUND) {
			Vector2 cbegin;
			Vector2 cend;
			// The joint runs along the outer side, from the end of the old segment to the start of
			// the new one.
			if (orientation == UP) {
				cbegin = pos_down1;
				cend = pos_down0;
			} else {
				cbegin = pos_up1;
				cend = pos_up0;
			}
			if (current_joint_mode == LINE_JOINT_BEVEL) {
				strip_add_tri(cend, orientation);
			} else {
				const Vector2 vbegin = cbegin - pos1;
				const Vector2 vend = cend - pos1;
				// The signed angle from cross and dot products lies within half a turn, so the arc
				// takes the short way round.
				strip_add_arc(pos1, Math::atan2(vbegin.cross(vend), vbegin.dot(vend)), orientation);
			}
		}
		if (intersection_result != SEGMENT_INTERSECT) {
			// The joint shares no edge with the next segment: that segment starts a strip.
			strip_begin(pos_up0, pos_down0, color1, uvx1);
		}
	}

	const Vector2 pos1 = points[n - 1];
	if (distance_required) {
		current_distance1 += pos0.distance_to(pos1);
	}
	if (interpolate_color) {
		// The end takes the last gradient color and, below, the curve at exactly 1, since with an
		// end cap the distance ratio at this point would be less than 1.
		color1 = gradient->get_color(gradient->get_point_count() - 1);
	}
	if (curve) {
		width_factor = curve->interpolate_baked(1.0f);
	}
	Vector2 pos_up1 = pos1 + u0 * hw * width_factor;
	Vector2 pos_down1 = pos1 - u0 * hw * width_factor;
	if (end_cap_mode == LINE_CAP_BOX) {
		// f0 and u0 belong to the last segment by now, also when there are only two points and the
		// loop never ran.
		const Vector2 shift = f0 * hw * width_factor;
		pos_up1 += shift;
		pos_down1 += shift;
	}
	if (tile) {
		uvx1 = current_distance1 / (width * tile_aspect);
	} else if (stretch) {
		uvx1 = current_distance1 / total_distance;
	}
	strip_add_quad(pos_up1, pos_down1, color1, uvx1);

	if (end_cap_mode == LINE_CAP_ROUND) {
		const Color cap_color =
				interpolate_color ? gradient->get_color(gradient->get_point_count() - 1) : Color(0, 0, 0, 1);
		float span = 0.0f;
		if (tile) {
			span = width_factor / tile_aspect;
		} else if (stretch) {
			span = width_factor * width / total_distance;
		}
		// Centered on uvx1 so the cap continues the strip. Stretching a line of length 100 and
		// width 10 with only this cap, the total is 105: the strip ends at 100/105 and the cap's
		// tip at 1.
		new_arc(pos1, pos_up1 - pos1, PI_F, cap_color, Rect2(uvx1 - 0.5f * span, 0.0f, span, 1.0f));
	}
}
