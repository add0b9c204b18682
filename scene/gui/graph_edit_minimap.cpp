// GraphEdit's minimap: the whole scroll area reduced into the minimap's drawing area,
// its nodes, connections and the visible part, and scrolling or resizing by mouse.

#include <algorithm>
#include <cmath>

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/style_box.h"

// ---- Mapping ----

Vector2 GraphEditMinimap::drawing_area() const {
	if (!is_inside_tree()) {
		return Vector2();
	}
	const Size2 size = get_size();
	return Vector2(size.x - 2 * inner_margin.x, size.y - 2 * inner_margin.y);
}

Vector2 GraphEditMinimap::graph_to_minimap(const Vector2 &p_graph) const {
	const Vector2 area = drawing_area();
	return Vector2(area.x * p_graph.x / mapped_extent.x, area.y * p_graph.y / mapped_extent.y);
}

Vector2 GraphEditMinimap::minimap_to_graph(const Vector2 &p_minimap) const {
	const Vector2 area = drawing_area();
	return Vector2(p_minimap.x * mapped_extent.x / area.x, p_minimap.y * mapped_extent.y / area.y);
}

void GraphEditMinimap::refresh_mapping() {
	const GraphEdit *editor = ge.get();
	if (!editor) {
		return;
	}
	const HScrollBar *h = editor->get_h_scroll();
	const VScrollBar *v = editor->get_v_scroll();
	// An axis whose bar a script freed does not scroll: its range is the view itself.
	const Vector2 size = editor->get_size();
	const float hmin = h ? float(h->get_min()) : 0.0f;
	const float vmin = v ? float(v->get_min()) : 0.0f;
	Vector2 extent((h ? float(h->get_max()) : size.x) - hmin, (v ? float(v->get_max()) : size.y) - vmin);
	// An empty range still maps: it counts as one unit.
	if (extent.x == 0) {
		extent.x = 1;
	}
	if (extent.y == 0) {
		extent.y = 1;
	}
	view_position = Vector2(float(bar_value(h)) - hmin, float(bar_value(v)) - vmin);
	view_size = size;

	const Vector2 area = drawing_area();
	const float graph_ratio = extent.x / extent.y;
	const float area_ratio = area.x / area.y;
	mapped_extent = extent;
	centring_margin = Vector2();
	if (graph_ratio > area_ratio) {
		mapped_extent.y = extent.x / area_ratio;
		centring_margin.y = std::fabs(extent.y - mapped_extent.y) * 0.5f;
	} else {
		mapped_extent.x = area_ratio * extent.y;
		centring_margin.x = std::fabs(extent.x - mapped_extent.x) * 0.5f;
	}
	content_origin = inner_margin + graph_to_minimap(centring_margin);
}

void GraphEditMinimap::center_view_on(const Vector2 &p_point) {
	GraphEdit *editor = ge.get();
	if (!editor) {
		return;
	}
	const Vector2 graph = minimap_to_graph(p_point - inner_margin) - centring_margin;
	editor->set_scroll_ofs(graph + editor->get_scroll_min() - view_size * 0.5f);
}

// ---- Input ----

void GraphEditMinimap::_gui_input(const Ref<InputEvent> &p_event) {
	GraphEdit *editor = ge.get();
	if (p_event.is_null() || !editor || !editor->is_minimap_enabled()) {
		return;
	}
	if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		if (mb->get_button_index() != BUTTON_LEFT) {
			return;
		}
		if (mb->is_pressed()) {
			mouse_down = true;
			const Ref<Texture> resizer = get_icon("resizer");
			const Size2 handle = resizer.is_valid() ? resizer->get_size() : Size2();
			if (Rect2(Point2(), handle).has_point(mb->get_position())) {
				resize_held = true;
			} else {
				center_view_on(mb->get_position());
			}
		} else {
			mouse_down = false;
			resize_held = false;
		}
		accept_event();
		return;
	}
	const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
	if (!mm || !mouse_down) {
		return;
	}
	if (resize_held) {
		// The minimap hangs by its lower right corner: moving left or up enlarges it, up
		// to the editor less the margins.
		const Size2 room = editor->get_size();
		const Size2 size = get_size();
		const Vector2 rel = mm->get_relative();
		const double w = std::min(double(room.x) - 2.0 * double(inner_margin.x), double(size.x) - double(rel.x));
		const double h = std::min(double(room.y) - 2.0 * double(inner_margin.y), double(size.y) - double(rel.y));
		editor->set_minimap_size(Vector2(float(w), float(h)));
		update();
	} else {
		center_view_on(mm->get_position());
	}
	accept_event();
}

void GraphEditMinimap::register_methods() {
	ClassDB::bind_method("_gui_input", &GraphEditMinimap::_gui_input);
}

// ---- Drawing ----

void GraphEdit::_minimap_draw() {
	GraphEditMinimap *minimap = minimap_part.get();
	if (!minimap || !is_minimap_enabled()) {
		return;
	}
	minimap->refresh_mapping();
	const Ref<StyleBox> bg = minimap->get_stylebox("bg");
	if (bg.is_valid()) {
		minimap->draw_style_box(bg, Rect2(Point2(), minimap->get_size()));
	}

	const Vector2 origin = get_scroll_min();
	const Ref<StyleBox> node_style = minimap->get_stylebox("node");
	// The nodes' boxes are copies of "node", recoloured from each node's own frame. A box
	// leaves nothing behind when it draws, so one copy serves every node of this draw,
	// given the colour each node's own copy would have.
	Ref<StyleBox> style;
	Ref<StyleBoxFlat> flat;
	Color copied_color;
	if (node_style.is_valid()) {
		style = node_style->duplicate();
		flat = style;
		if (flat.is_valid()) {
			copied_color = flat->get_bg_color();
		}
	}
	const StringName frame_names[2][2] = { { "frame", "selectedframe" }, { "comment", "commentfocus" } };
	// Comment frames first, so that they never hide the nodes over them.
	for (int pass = 0; pass < 2 && style.is_valid(); pass++) {
		const bool comments = pass == 0;
		for (int i = get_child_count() - 1; i >= 0; i--) {
			const GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
			if (!gn || gn->is_comment() != comments) {
				continue;
			}
			const Rect2 rect(minimap->graph_to_minimap(gn->get_offset() * zoom - origin) + minimap->content_origin,
					minimap->graph_to_minimap(gn->get_size() * zoom));
			if (flat.is_valid()) {
				const Ref<StyleBoxFlat> source = gn->get_stylebox(frame_names[comments][gn->is_selected()]);
				Color color = copied_color;
				if (source.is_valid()) {
					color = comments ? source->get_bg_color() : source->get_border_color();
				}
				if (flat->get_bg_color() != color) {
					flat->set_bg_color(color);
				}
			}
			minimap->draw_style_box(style, rect);
		}
	}

	draw_connection_records(minimap, minimap, 1.0f, 0.5f);

	const Vector2 centre = minimap->graph_to_minimap(minimap->view_position + minimap->view_size * 0.5f) +
			minimap->content_origin;
	const Vector2 camera_size = minimap->graph_to_minimap(minimap->view_size);
	const Ref<StyleBox> camera = minimap->get_stylebox("camera");
	if (camera.is_valid()) {
		minimap->draw_style_box(camera, Rect2(centre - camera_size * 0.5f, camera_size));
	}
	const Ref<Texture> resizer = minimap->get_icon("resizer");
	if (resizer.is_valid()) {
		minimap->draw_texture(resizer, Point2(), minimap->get_color("resizer_color"));
	}
}
