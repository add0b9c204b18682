// The add operations of canvas items: one command record per call, appended to the
// item's list. Arrays are shared with the caller's, copy-on-write.

#include "core/math/geometry.h"
#include "core/os/memory.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_canvas_checks.h"
#include "servers/visual/visual_server_globals.h"

// The common base of the command records; it lets one list in the item hold every kind.
typedef RasterizerCanvas::Item::Command Command;

namespace {

// Puts the command at the end of the item's list, which from then on holds the pointer: the caller
// must not delete it. With p_marks_rect false the flag is left as it is, so a mark set by an
// earlier command survives.
void append(VisualServerCanvas::Item *p_item, Command *p_command, bool p_marks_rect) {
	if (p_marks_rect) {
		p_item->rect_dirty = true;
	}
	p_item->commands.push_back(p_command);
}

// A thin line list has one colour per point, or one colour for all: white when none was
// given, the first when the counts differ.
void fit_line_colors(Vector<Color> &r_colors, int p_point_count) {
	if (r_colors.empty()) {
		r_colors.push_back(Color(1, 1, 1, 1));
	} else if (r_colors.size() > 1 && r_colors.size() != p_point_count) {
		// A single colour is already valid, so only a longer list that misses the point count gets
		// here: 3 colours for 5 points shrink to the first one. The caller's array is not
		// affected, as the resize works on the command's own copy.
		r_colors.resize(1);
	}
}

} // namespace

// Shows the pattern of the add operations in general: check, allocate the record, fill it, append
// it. The checks return before the allocation, so a refused call leaks nothing and leaves the item
// as it was.
void VisualServerCanvas::canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width, bool p_antialiased) {
	GET_ITEM_OR_FAIL();
	RasterizerCanvas::Item::CommandLine *line = new_object<RasterizerCanvas::Item::CommandLine>();
	line->from = p_from;
	line->to = p_to;
	line->color = p_color;
	line->width = p_width;
	line->antialiased = p_antialiased;
	append(canvas_item, line, true);
}

// Builds one of two forms. A width up to 1 keeps the points as a thin line; a wider line becomes a
// band with two vertices per point, plus an outline of the band when antialiased. At least two
// points are required, and the band code below relies on it.
void VisualServerCanvas::canvas_item_add_polyline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width, bool p_antialiased) {
	CANVAS_FAIL_COND(p_points.size() < 2);
	GET_ITEM_OR_FAIL();

	RasterizerCanvas::Item::CommandPolyLine *pline = new_object<RasterizerCanvas::Item::CommandPolyLine>();
	pline->antialiased = p_antialiased;
	pline->multiline = false;

	const int n = p_points.size();
	// Zero and negative widths take this branch too. The width itself is not stored in the
	// command.
	if (p_width <= 1) {
		pline->lines = p_points;
		pline->line_colors = p_colors;
		fit_line_colors(pline->line_colors, n);
	} else {
		const int c = p_colors.size();
		pline->triangles.resize(n * 2);
		if (p_antialiased) {
			// Only the antialiased band gets an outline; otherwise lines stays empty, and the
			// colour code below depends on that.
			pline->lines.resize(n * 2);
		}
		if (c == 0) {
			pline->triangle_colors.push_back(Color(1, 1, 1, 1));
			if (p_antialiased) {
				pline->line_colors.push_back(Color(1, 1, 1, 1));
			}
		} else if (c == 1) {
			pline->triangle_colors = p_colors;
			pline->line_colors = p_colors;
		} else if (c == n) {
			// Each point yields two vertices, so its colour is needed twice: 3 points with 3
			// colours give 6 entries, filled in by the loop.
			pline->triangle_colors.resize(n * 2);
			// Follows the size of the outline: twice the point count when antialiased, zero when
			// not.
			pline->line_colors.resize(pline->lines.size());
		} else {
			// The counts don't match, for instance 4 colours for 3 points, so the first colour
			// serves the whole line.
			pline->triangle_colors.push_back(p_colors[0]);
			pline->line_colors.push_back(p_colors[0]);
		}

		const Vector2 *points = p_points.ptr();
		const Color *colors = p_colors.ptr();
		Vector2 *triangles = pline->triangles.ptrw();
		// More than one entry means colours per vertex, since two points already make four. A null
		// pointer tells the loop that the single colour is in place and must not be overwritten.
		// The arrays have their final size by now; resizing one after this would invalidate its
		// pointer.
		Color *triangle_colors = pline->triangle_colors.size() > 1 ? pline->triangle_colors.ptrw() : nullptr;
		Vector2 *lines = p_antialiased ? pline->lines.ptrw() : nullptr;
		Color *line_colors = pline->line_colors.size() > 1 ? pline->line_colors.ptrw() : nullptr;

		// Normal of the segment before the current point. At a corner it is averaged with the next
		// one: with half width 2, a line going right and then down (y growing) is offset there by
		// about (1.41, -1.41), which makes the band narrower at the corner than along its
		// segments.
		Vector2 prev_t;
		for (int i = 0; i < n; i++) {
			Vector2 t;
			if (i == n - 1) {
				// No segment starts at the last point, so it reuses the normal of the segment that
				// ends there. With at least two points, prev_t has been set by then.
				t = prev_t;
			} else {
				t = (points[i + 1] - points[i]).normalized();
				// Turns the direction by a quarter to get the normal. From (0, 0) to (10, 0) the
				// direction (1, 0) becomes (0, -1); with width 4 the first point then yields the
				// vertices (0, -2) and (0, 2).
				t = Vector2(t.y, -t.x);
			}
			if (i == 0) {
				// The first point has no segment before it; averaging its normal with itself
				// leaves it unchanged.
				prev_t = t;
			}
			// The joint moves along the averaged normal, with no miter correction.
			const Vector2 v = (prev_t + t).normalized() * (p_width * 0.5f);

			if (lines) {
				// The outline runs along one side and back along the other, so the second index
				// counts from the end. With 3 points, point 0 fills entries 0 and 5 and point 2
				// fills 2 and 3, which makes the entries follow the band's edge in order.
				lines[i] = points[i] + v;
				lines[n * 2 - i - 1] = points[i] - v;
				if (line_colors) {
					line_colors[i] = colors[i];
					line_colors[n * 2 - i - 1] = colors[i];
				}
			}
			// Here the two sides alternate, unlike in the outline: point i fills entries 2i and 2i
			// + 1, so neighbouring pairs bound one segment of the band.
			triangles[i * 2 + 0] = points[i] + v;
			triangles[i * 2 + 1] = points[i] - v;
			if (triangle_colors) {
				triangle_colors[i * 2 + 0] = colors[i];
				triangle_colors[i * 2 + 1] = colors[i];
			}
			// Must come after the offset is computed, which still needs the previous segment's
			// normal.
			prev_t = t;
		}
	}
	append(canvas_item, pline, true);
}

void VisualServerCanvas::canvas_item_add_multiline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width, bool p_antialiased) {
	CANVAS_FAIL_COND(p_points.size() < 2);
	GET_ITEM_OR_FAIL();
	(void)p_width; // A multiline is always a thin, plain line list.
	(void)p_antialiased;
	RasterizerCanvas::Item::CommandPolyLine *pline = new_object<RasterizerCanvas::Item::CommandPolyLine>();
	pline->antialiased = false;
	// A multiline shares its record type with the polyline; this flag is what tells the renderer
	// which of the two the points describe.
	pline->multiline = true;
	pline->lines = p_points;
	pline->line_colors = p_colors;
	fit_line_colors(pline->line_colors, p_points.size());
	append(canvas_item, pline, true);
}

void VisualServerCanvas::canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) {
	GET_ITEM_OR_FAIL();
	// The same record type as the textured rectangles; texture, source and flags keep the values
	// the record is created with.
	RasterizerCanvas::Item::CommandRect *rect = new_object<RasterizerCanvas::Item::CommandRect>();
	rect->modulate = p_color;
	rect->rect = p_rect;
	append(canvas_item, rect, true);
}

void VisualServerCanvas::canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color) {
	GET_ITEM_OR_FAIL();
	RasterizerCanvas::Item::CommandCircle *circle = new_object<RasterizerCanvas::Item::CommandCircle>();
	circle->color = p_color;
	circle->position = p_pos;
	circle->radius = p_radius;
	append(canvas_item, circle, false);
}

void VisualServerCanvas::canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose, RID p_normal_map) {
	GET_ITEM_OR_FAIL();
	typedef RasterizerCanvas::Item::CommandRect CommandRect;
	CommandRect *rect = new_object<CommandRect>();
	rect->modulate = p_modulate;
	rect->rect = p_rect;
	rect->flags = 0;
	if (p_tile) {
		// Tiling is expressed as a region as large as the rectangle itself. The absolute values
		// matter because the size may still be negative here: a size of (-100, 50) gives a source
		// of 100 by 50, and the flip is handled next.
		rect->flags |= CommandRect::FLAG_TILE | CommandRect::FLAG_REGION;
		rect->source = Rect2(0, 0, Math::abs(p_rect.size.width), Math::abs(p_rect.size.height));
	}
	if (p_rect.size.x < 0) {
		// The sign moves from the size into a flag, so the stored width is positive. The position
		// is not shifted.
		rect->flags |= CommandRect::FLAG_FLIP_H;
		rect->rect.size.x = -rect->rect.size.x;
	}
	if (p_rect.size.y < 0) {
		rect->flags |= CommandRect::FLAG_FLIP_V;
		rect->rect.size.y = -rect->rect.size.y;
	}
	if (p_transpose) {
		rect->flags |= CommandRect::FLAG_TRANSPOSE;
		// Swapped only after the flips, which each negate a fixed axis. For a size of (-100, 50),
		// swapping first would give (50, -100), and the horizontal flip would then negate the 50.
		SWAP(rect->rect.size.x, rect->rect.size.y);
	}
	rect->texture = p_texture;
	rect->normal_map = p_normal_map;
	append(canvas_item, rect, true);
}

void VisualServerCanvas::canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose, RID p_normal_map, bool p_clip_uv) {
	GET_ITEM_OR_FAIL();
	typedef RasterizerCanvas::Item::CommandRect CommandRect;
	CommandRect *rect = new_object<CommandRect>();
	rect->modulate = p_modulate;
	rect->rect = p_rect;
	rect->texture = p_texture;
	rect->normal_map = p_normal_map;
	rect->source = p_src_rect;
	// Set before the toggles below, as a later assignment would wipe them; they also need both
	// flip bits to start clear.
	rect->flags = CommandRect::FLAG_REGION;

	// A flip of the rectangle and a flip of the source cancel each other.
	if (p_rect.size.x < 0) {
		rect->flags ^= CommandRect::FLAG_FLIP_H;
		rect->rect.size.x = -rect->rect.size.x;
	}
	// Toggled, not set: a rectangle width of -32 with a source width of -16 flips the bit twice
	// and leaves it clear, while both stored widths end up positive.
	if (p_src_rect.size.x < 0) {
		rect->flags ^= CommandRect::FLAG_FLIP_H;
		rect->source.size.x = -rect->source.size.x;
	}
	if (p_rect.size.y < 0) {
		rect->flags ^= CommandRect::FLAG_FLIP_V;
		rect->rect.size.y = -rect->rect.size.y;
	}
	if (p_src_rect.size.y < 0) {
		rect->flags ^= CommandRect::FLAG_FLIP_V;
		rect->source.size.y = -rect->source.size.y;
	}
	if (p_transpose) {
		rect->flags |= CommandRect::FLAG_TRANSPOSE;
		SWAP(rect->rect.size.x, rect->rect.size.y);
	}
	if (p_clip_uv) {
		rect->flags |= CommandRect::FLAG_CLIP_UV;
	}
	append(canvas_item, rect, true);
}

void VisualServerCanvas::canvas_item_add_nine_patch(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, VS::NinePatchAxisMode p_x_axis_mode, VS::NinePatchAxisMode p_y_axis_mode, bool p_draw_center, const Color &p_modulate, RID p_normal_map) {
	GET_ITEM_OR_FAIL();
	RasterizerCanvas::Item::CommandNinePatch *style = new_object<RasterizerCanvas::Item::CommandNinePatch>();
	style->texture = p_texture;
	style->normal_map = p_normal_map;
	style->rect = p_rect;
	style->source = p_source;
	style->draw_center = p_draw_center;
	style->color = p_modulate;
	// The order is left, top, right, bottom: (4, 6) and (8, 10) are stored as 4, 6, 8, 10.
	style->margin[0] = p_topleft.x;
	style->margin[1] = p_topleft.y;
	style->margin[2] = p_bottomright.x;
	style->margin[3] = p_bottomright.y;
	style->axis_x = p_x_axis_mode;
	style->axis_y = p_y_axis_mode;
	append(canvas_item, style, true);
}

void VisualServerCanvas::canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width, RID p_normal_map) {
	GET_ITEM_OR_FAIL();
	// Its rectangle spans its points, and a back end draws from them: there must be one.
	CANVAS_FAIL_COND(p_points.empty());
	RasterizerCanvas::Item::CommandPrimitive *prim = new_object<RasterizerCanvas::Item::CommandPrimitive>();
	prim->texture = p_texture;
	prim->normal_map = p_normal_map;
	prim->points = p_points;
	prim->uvs = p_uvs;
	prim->colors = p_colors;
	prim->width = p_width;
	append(canvas_item, prim, true);
}

void VisualServerCanvas::canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, RID p_normal_map, bool p_antialiased) {
	GET_ITEM_OR_FAIL();
	Vector<int> indices;
	// Clearing the list on failure drops anything a failed triangulation may have left in it, so
	// the one check below covers both a failure and an empty result.
	if (!Geometry::triangulate_polygon(p_points, indices)) {
		indices.clear();
	}
	CANVAS_FAIL_COND(indices.empty());

	RasterizerCanvas::Item::CommandPolygon *polygon = new_object<RasterizerCanvas::Item::CommandPolygon>();
	polygon->texture = p_texture;
	polygon->normal_map = p_normal_map;
	polygon->points = p_points;
	polygon->uvs = p_uvs;
	polygon->colors = p_colors;
	polygon->indices = indices;
	// Counts indices, not triangles: a four-point polygon cut into 2 triangles has a count of 6.
	polygon->count = indices.size();
	polygon->antialiased = p_antialiased;
	polygon->antialias_with_indices = false;
	append(canvas_item, polygon, true);
}

// Takes ready-made triangles, so nothing is triangulated here. The checks tie the length of each
// optional array to the number of points before a record is made.
void VisualServerCanvas::canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, const Vector<int> &p_bones, const Vector<float> &p_weights, RID p_texture, int p_count, RID p_normal_map, bool p_antialiased, bool p_antialiasing_use_indices) {
	GET_ITEM_OR_FAIL();

	const int vertex_count = p_points.size();
	CANVAS_FAIL_COND(vertex_count == 0);
	// Colours may be absent, one for all, or one per point; unlike in the polyline, any other
	// count is refused and not reduced to the first.
	CANVAS_FAIL_COND(!p_colors.empty() && p_colors.size() != vertex_count && p_colors.size() != 1);
	CANVAS_FAIL_COND(!p_uvs.empty() && p_uvs.size() != vertex_count);
	// Four bones and four weights belong to each point, so 5 points need 20 entries in either
	// array that is given.
	CANVAS_FAIL_COND(!p_bones.empty() && p_bones.size() != vertex_count * 4);
	CANVAS_FAIL_COND(!p_weights.empty() && p_weights.size() != vertex_count * 4);

	const Vector<int> &indices = p_indices;
	// The count comes from scripts and is what a back end reads up to: it must stay
	// within the indices, or within the points when there are none.
	CANVAS_FAIL_COND(p_count < -1);
	if (!indices.empty()) {
		CANVAS_FAIL_COND(indices.size() % 3 != 0);
		// The product is taken in 64 bits because in 32 bits it could wrap and pass the test:
		// 1431655766 times 3 would come out as 2. With 12 indices, a p_count of 4 is the largest
		// accepted.
		CANVAS_FAIL_COND(p_count != -1 && int64_t(p_count) * 3 > int64_t(indices.size()));
	} else {
		CANVAS_FAIL_COND(vertex_count % 3 != 0);
		CANVAS_FAIL_COND(p_count != -1 && int64_t(p_count) * 3 > int64_t(vertex_count));
	}

	RasterizerCanvas::Item::CommandPolygon *polygon = new_object<RasterizerCanvas::Item::CommandPolygon>();
	polygon->texture = p_texture;
	polygon->normal_map = p_normal_map;
	polygon->points = p_points;
	polygon->uvs = p_uvs;
	polygon->colors = p_colors;
	polygon->bones = p_bones;
	polygon->weights = p_weights;
	polygon->indices = indices;
	if (!indices.empty()) {
		// Converts triangles to indices: 12 indices with p_count 2 give 6, with -1 all 12. The
		// multiplication can't overflow, as the check above has bounded it. A p_count of 0 is
		// accepted and gives an empty draw.
		polygon->count = p_count == -1 ? indices.size() : p_count * 3;
	} else {
		// Without indices the points themselves are read in threes, so the count is one of points.
		polygon->count = p_count == -1 ? vertex_count : p_count * 3;
	}
	polygon->antialiased = p_antialiased;
	polygon->antialias_with_indices = p_antialiasing_use_indices;
	append(canvas_item, polygon, true);
}

// The mesh, texture and normal map are stored as handles and not looked up here, so a bad one goes
// unnoticed at this point.
void VisualServerCanvas::canvas_item_add_mesh(RID p_item, RID p_mesh, const Transform2D &p_transform, const Color &p_modulate, RID p_texture, RID p_normal_map) {
	GET_ITEM_OR_FAIL();
	RasterizerCanvas::Item::CommandMesh *m = new_object<RasterizerCanvas::Item::CommandMesh>();
	m->mesh = p_mesh;
	m->texture = p_texture;
	m->normal_map = p_normal_map;
	m->transform = p_transform;
	m->modulate = p_modulate;
	append(canvas_item, m, false);
}

void VisualServerCanvas::canvas_item_add_multimesh(RID p_item, RID p_multimesh, RID p_texture, RID p_normal_map) {
	GET_ITEM_OR_FAIL();
	RasterizerCanvas::Item::CommandMultiMesh *mm = new_object<RasterizerCanvas::Item::CommandMultiMesh>();
	mm->multimesh = p_multimesh;
	mm->texture = p_texture;
	mm->normal_map = p_normal_map;
	append(canvas_item, mm, true);
}

// Processing is requested when the command is recorded, once per call, and not when the item is
// drawn.
void VisualServerCanvas::canvas_item_add_particles(RID p_item, RID p_particles, RID p_texture, RID p_normal_map) {
	GET_ITEM_OR_FAIL();
	RasterizerCanvas::Item::CommandParticles *part = new_object<RasterizerCanvas::Item::CommandParticles>();
	part->particles = p_particles;
	part->texture = p_texture;
	part->normal_map = p_normal_map;
	// Particles drawn by a canvas item are processed even while nothing else asks.
	VSG::storage->particles_request_process(p_particles);
	append(canvas_item, part, true);
}

// Draws nothing itself, so it leaves rect_dirty alone. As an entry in the list its position
// matters, and one item can hold several.
void VisualServerCanvas::canvas_item_add_set_transform(RID p_item, const Transform2D &p_transform) {
	GET_ITEM_OR_FAIL();
	RasterizerCanvas::Item::CommandTransform *tr = new_object<RasterizerCanvas::Item::CommandTransform>();
	tr->transform = p_transform;
	append(canvas_item, tr, false);
}

// Recorded as a command and not as a property of the item, so one item can switch it on and off
// between its other commands.
void VisualServerCanvas::canvas_item_add_clip_ignore(RID p_item, bool p_ignore) {
	GET_ITEM_OR_FAIL();
	RasterizerCanvas::Item::CommandClipIgnore *ci = new_object<RasterizerCanvas::Item::CommandClipIgnore>();
	ci->ignore = p_ignore;
	append(canvas_item, ci, false);
}
