// The draw commands of canvas items: each turns its arguments into one call of the
// visual server, or of the resource that draws itself, on the item's server item.

#include <cmath>

#include "scene/2d/canvas_item.h"
#include "scene/resources/font.h"
#include "scene/resources/mesh.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

namespace {

// A null texture becomes an empty RID instead of an error, which is what makes the texture and the
// normal map optional in the primitive, polygon, mesh and multimesh commands.
RID rid_of(const Ref<Texture> &p_texture) {
	return p_texture.is_valid() ? p_texture->get_rid() : RID();
}

// The server's polyline, multiline and polygon calls take an array of colours, so the
// single-colour commands wrap theirs in an array of one element and share those calls with the
// commands that are given an array.
Vector<Color> one_color(const Color &p_color) {
	Vector<Color> colors;
	colors.push_back(p_color);
	return colors;
}

} // namespace

// Outside a draw pass, when drawing is false, the command is refused with an error and nothing
// reaches the server. Without a server it is dropped silently, since there is nothing to draw on.
void CanvasItem::draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) {
	ERR_FAIL_COND(!drawing);
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_line(canvas_item, p_from, p_to, p_color, p_width, p_antialiased);
	}
}

void CanvasItem::draw_polyline(const Vector<Point2> &p_points, const Color &p_color, float p_width, bool p_antialiased) {
	ERR_FAIL_COND(!drawing);
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_polyline(canvas_item, p_points, one_color(p_color), p_width, p_antialiased);
	}
}

// Both arrays go to the server unchanged, so how the colours are matched to the points is settled
// there and not here.
void CanvasItem::draw_polyline_colors(const Vector<Point2> &p_points, const Vector<Color> &p_colors, float p_width,
		bool p_antialiased) {
	ERR_FAIL_COND(!drawing);
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_polyline(canvas_item, p_points, p_colors, p_width, p_antialiased);
	}
}

// Samples the arc into points and leaves the rest, the check of drawing included, to
// draw_polyline(). Angles are in radians. With radius 10 around the origin, from 0 to pi in 5
// points, the step is pi/4 and the points are (10, 0), (7.07, 7.07), (0, 10), (-7.07, 7.07) and
// (-10, 0).
void CanvasItem::draw_arc(const Vector2 &p_center, float p_radius, float p_start_angle, float p_end_angle,
		int p_point_count, const Color &p_color, float p_width, bool p_antialiased) {
	Vector<Point2> points;
	points.resize(p_point_count);
	const float delta_angle = p_end_angle - p_start_angle;
	for (int i = 0; i < points.size(); i++) {
		// N points span N - 1 steps, so the last index gives a fraction of 1 and lands on the end
		// angle; dividing by N would stop one step short. An end angle below the start makes the
		// delta negative and the arc runs the other way.
		const float theta = (float(i) / float(p_point_count - 1)) * delta_angle + p_start_angle;
		points.set(i, p_center + Vector2(std::cos(theta), std::sin(theta)) * p_radius);
	}
	draw_polyline(points, p_color, p_width, p_antialiased);
}

void CanvasItem::draw_multiline(const Vector<Point2> &p_points, const Color &p_color, float p_width, bool p_antialiased) {
	ERR_FAIL_COND(!drawing);
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_multiline(canvas_item, p_points, one_color(p_color), p_width, p_antialiased);
	}
}

void CanvasItem::draw_multiline_colors(const Vector<Point2> &p_points, const Vector<Color> &p_colors, float p_width,
		bool p_antialiased) {
	ERR_FAIL_COND(!drawing);
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_multiline(canvas_item, p_points, p_colors, p_width, p_antialiased);
	}
}

// A filled rectangle is one server call, an outline is four separate lines. The server pointer is
// fetched once for both paths, and its absence is reported as an error here, where the shorter
// commands just skip the call.
void CanvasItem::draw_rect(const Rect2 &p_rect, const Color &p_color, bool p_filled, float p_width, bool p_antialiased) {
	ERR_FAIL_COND(!drawing);
	VisualServer *vs = VisualServer::get_singleton();
	ERR_FAIL_NULL(vs);
	if (p_filled) {
		// The warnings don't stop the drawing: the rectangle is still filled below. A width of
		// exactly 1 counts as not having been set.
		if (p_width != 1.0f) {
			WARN_PRINT("The draw_rect() \"width\" argument has no effect when \"filled\" is \"true\".");
		}
		if (p_antialiased) {
			WARN_PRINT("The draw_rect() \"antialiased\" argument has no effect when \"filled\" is \"true\".");
		}
		vs->canvas_item_add_rect(canvas_item, p_rect, p_color);
		return;
	}
	// Thick lines are centred on the edges: the horizontal ones reach over the corners
	// and the vertical ones stop short of them, so the corners are covered once.
	const float offset = p_width >= 2 ? p_width / 2.0f : 0.0f;
	// For a rectangle at (10, 10) of size (100, 50) and width 4, the offset is 2: the top line
	// runs from (8, 10) to (112, 10) and covers y 8 to 12, and the right one runs from (110, 12)
	// to (110, 58), starting where the top one ends. Below width 2 the offset is 0 and the lines
	// simply meet at the corners.
	const float x = p_rect.position.x, y = p_rect.position.y, w = p_rect.size.width, h = p_rect.size.height;
	vs->canvas_item_add_line(canvas_item, Point2(x - offset, y), Point2(x + w + offset, y), p_color, p_width, p_antialiased);
	vs->canvas_item_add_line(canvas_item, Point2(x + w, y + offset), Point2(x + w, y + h - offset), p_color, p_width, p_antialiased);
	vs->canvas_item_add_line(canvas_item, Point2(x + w + offset, y + h), Point2(x - offset, y + h), p_color, p_width, p_antialiased);
	vs->canvas_item_add_line(canvas_item, Point2(x, y + h - offset), Point2(x, y + offset), p_color, p_width, p_antialiased);
}

void CanvasItem::draw_circle(const Point2 &p_pos, float p_radius, const Color &p_color) {
	ERR_FAIL_COND(!drawing);
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_circle(canvas_item, p_pos, p_radius, p_color);
	}
}

void CanvasItem::draw_texture(const Ref<Texture> &p_texture, const Point2 &p_pos, const Color &p_modulate,
		const Ref<Texture> &p_normal_map) {
	ERR_FAIL_COND(!drawing);
	// The texture is the object that does the drawing, so a null one is an error here, unlike in
	// draw_primitive() or draw_polygon(), where it only becomes an empty RID.
	ERR_FAIL_COND(p_texture.is_null());
	p_texture->draw(canvas_item, p_pos, p_modulate, false, p_normal_map);
}

void CanvasItem::draw_texture_rect(const Ref<Texture> &p_texture, const Rect2 &p_rect, bool p_tile,
		const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) {
	ERR_FAIL_COND(!drawing);
	ERR_FAIL_COND(p_texture.is_null());
	p_texture->draw_rect(canvas_item, p_rect, p_tile, p_modulate, p_transpose, p_normal_map);
}

void CanvasItem::draw_texture_rect_region(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect,
		const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map, bool p_clip_uv) {
	ERR_FAIL_COND(!drawing);
	ERR_FAIL_COND(p_texture.is_null());
	p_texture->draw_rect_region(canvas_item, p_rect, p_src_rect, p_modulate, p_transpose, p_normal_map, p_clip_uv);
}

void CanvasItem::draw_style_box(const Ref<StyleBox> &p_style_box, const Rect2 &p_rect) {
	ERR_FAIL_COND(!drawing);
	ERR_FAIL_COND(p_style_box.is_null());
	p_style_box->draw(canvas_item, p_rect);
}

void CanvasItem::draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs,
		const Ref<Texture> &p_texture, float p_width, const Ref<Texture> &p_normal_map) {
	ERR_FAIL_COND(!drawing);
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_primitive(canvas_item, p_points, p_colors, p_uvs, rid_of(p_texture),
				p_width, rid_of(p_normal_map));
	}
}

void CanvasItem::draw_polygon(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs,
		const Ref<Texture> &p_texture, const Ref<Texture> &p_normal_map, bool p_antialiased) {
	ERR_FAIL_COND(!drawing);
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_polygon(canvas_item, p_points, p_colors, p_uvs, rid_of(p_texture),
				rid_of(p_normal_map), p_antialiased);
	}
}

// Makes the same server call as draw_polygon(), with a colour array of one element standing for
// the whole shape.
void CanvasItem::draw_colored_polygon(const Vector<Point2> &p_points, const Color &p_color, const Vector<Point2> &p_uvs,
		const Ref<Texture> &p_texture, const Ref<Texture> &p_normal_map, bool p_antialiased) {
	ERR_FAIL_COND(!drawing);
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_polygon(canvas_item, p_points, one_color(p_color), p_uvs,
				rid_of(p_texture), rid_of(p_normal_map), p_antialiased);
	}
}

void CanvasItem::draw_string(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_text, const Color &p_modulate,
		int p_clip_w) {
	ERR_FAIL_COND(!drawing);
	ERR_FAIL_COND(p_font.is_null());
	p_font->draw(canvas_item, p_pos, p_text, p_modulate, p_clip_w, Color(1, 1, 1, 1));
}

// Takes exactly one character in p_char; an empty or longer string is an error and gives 0, as do
// a null font and a call outside drawing. Otherwise the result is whatever the font returns for
// the glyph.
float CanvasItem::draw_char(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_char, const String &p_next,
		const Color &p_modulate) {
	ERR_FAIL_COND_V(!drawing, 0);
	ERR_FAIL_COND_V(p_char.length() != 1, 0);
	ERR_FAIL_COND_V(p_font.is_null(), 0);
	const CharType c = p_char[0];
	// An empty p_next means that no character follows, which the font is told with a 0; p_next[0]
	// is read only when there is something to read.
	const CharType next = p_next.empty() ? 0 : p_next[0];
	if (p_font->has_outline()) {
		// The outline goes under the glyph.
		p_font->draw_char(canvas_item, p_pos, c, next, Color(1, 1, 1, 1), true);
	}
	// Only the value of this pass is returned. The outline pass draws at the same position and its
	// result is dropped, so a caller that adds up the results counts each character once.
	return p_font->draw_char(canvas_item, p_pos, c, next, p_modulate, false);
}

void CanvasItem::draw_mesh(const Ref<Mesh> &p_mesh, const Ref<Texture> &p_texture, const Ref<Texture> &p_normal_map,
		const Transform2D &p_transform, const Color &p_modulate) {
	ERR_FAIL_COND(p_mesh.is_null());
	if (VisualServer *server = VisualServer::get_singleton()) {
		// The transform and the modulate travel with this one command, so placing a mesh this way
		// needs no draw_set_transform() before it.
		server->canvas_item_add_mesh(canvas_item, p_mesh->get_rid(), p_transform, p_modulate,
				rid_of(p_texture), rid_of(p_normal_map));
	}
}

void CanvasItem::draw_multimesh(const Ref<MultiMesh> &p_multimesh, const Ref<Texture> &p_texture,
		const Ref<Texture> &p_normal_map) {
	ERR_FAIL_COND(p_multimesh.is_null());
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_multimesh(canvas_item, p_multimesh->get_rid(), rid_of(p_texture),
				rid_of(p_normal_map));
	}
}

void CanvasItem::draw_set_transform(const Point2 &p_offset, float p_rot, const Size2 &p_scale) {
	ERR_FAIL_COND(!drawing);
	// The rows of the rotation scaled by the scale, not the axes: with an unequal scale
	// and a rotation this is not the node transform of the same values.
	const float s = std::sin(p_rot), c = std::cos(p_rot);
	Transform2D xform;
	// The x scale multiplies the x parts of both axes and the y scale the y parts, so scaling acts
	// after the rotation. For a quarter turn and scale (2, 1) the axes become (0, 1) and (-2, 0):
	// the item's x axis keeps its length and its y axis is doubled. With equal scales the order
	// makes no difference.
	xform[0] = Vector2(c * p_scale.x, s * p_scale.y);
	xform[1] = Vector2(-s * p_scale.x, c * p_scale.y);
	// The offset is stored as given, neither rotated nor scaled.
	xform[2] = p_offset;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_set_transform(canvas_item, xform);
	}
}

// Passes the matrix on untouched, for transforms that draw_set_transform() can't build, such as a
// rotation with an unequal scale along the item's own axes.
void CanvasItem::draw_set_transform_matrix(const Transform2D &p_matrix) {
	ERR_FAIL_COND(!drawing);
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_add_set_transform(canvas_item, p_matrix);
	}
}
