/*
 * Turns camera movement into positions for the parallax layers below this node. A camera report or
 * a scroll setter stores its input, then refresh_layers combines the inputs into one offset,
 * clamps it to the limits and hands it, with the zoom factor, to the child layers that are in the
 * tree. The clamped offset is kept so that a single layer can place itself again later. While the
 * background is outside the tree, values are stored and nothing moves.
 */
#include "scene/2d/parallax_background.h"

#include "core/class_db.h"
#include "scene/2d/parallax_layer.h"
#include "scene/main/viewport.h"

ParallaxBackground::ParallaxBackground() {
	set_layer(-100);
}

// Overwrites scroll_offset, so a value given through set_scroll_offset lasts only until the next
// camera report.
void ParallaxBackground::_camera_moved(const Transform2D &p_transform, const Vector2 &p_screen_offset) {
	camera_screen_offset = p_screen_offset;
	const Vector2 scale = p_transform.get_scale();
	// Layers take one factor for both axes, so an uneven zoom is averaged: (2, 1) gives 1.5.
	camera_zoom_factor = (scale.x + scale.y) * 0.5f;
	scroll_offset = p_transform.get_origin();
	if (is_inside_tree()) {
		refresh_layers();
	}
}

void ParallaxBackground::refresh_layers() {
	Vector2 ofs = scroll_base_offset + scroll_offset * scroll_base_scale;
	const Vector2 vps = get_viewport() ? get_viewport()->get_visible_rect().size : Vector2(1, 1);
	for (int axis = 0; axis < 2; axis++) {
		const float begin = axis == 0 ? scroll_limit_begin.x : scroll_limit_begin.y;
		const float end = axis == 0 ? scroll_limit_end.x : scroll_limit_end.y;
		// An axis is limited only when its begin lies below its end; equal limits, as in a new
		// background, leave it free.
		if (!(begin < end)) {
			continue;
		}
		float &o = axis == 0 ? ofs.x : ofs.y;
		const float size = axis == 0 ? vps.x : vps.y;
		// The offset runs opposite to the view, so p is the view's near edge. With limits 0 to
		// 2000, a view 1024 wide and an offset of -1500, p is 1500 and the far edge 2524 passes
		// the end; p becomes 976 and the offset -976.
		float p = -o;
		if (p < begin) {
			p = begin;
		} else if (p + size > end) {
			p = end - size;
		}
		o = -p;
	}
	effective_offset = ofs;
	for (int i = 0; i < get_child_count(); i++) {
		ParallaxLayer *layer = Object::cast_to<ParallaxLayer>(get_child(i));
		if (!layer) {
			continue;
		}
		// Must come before the placement, which reads it. A layer outside the tree gets it too but
		// is not placed, as it captures its rest position and scale on entering.
		layer->set_camera_screen_offset(camera_screen_offset);
		if (layer->is_inside_tree()) {
			ParallaxLayer::apply_background_scroll(layer, ofs, camera_zoom_factor, scroll_ignore_camera_zoom);
		}
	}
}

void ParallaxBackground::set_scroll_offset(const Vector2 &p_offset) {
	scroll_offset = p_offset;
	if (is_inside_tree()) {
		refresh_layers();
	}
}

void ParallaxBackground::set_scroll_base_offset(const Vector2 &p_offset) {
	scroll_base_offset = p_offset;
	if (is_inside_tree()) {
		refresh_layers();
	}
}

void ParallaxBackground::set_scroll_base_scale(const Vector2 &p_scale) {
	scroll_base_scale = p_scale;
	if (is_inside_tree()) {
		refresh_layers();
	}
}

void ParallaxBackground::set_limit_begin(const Vector2 &p_limit) {
	scroll_limit_begin = p_limit;
	if (is_inside_tree()) {
		refresh_layers();
	}
}

void ParallaxBackground::set_limit_end(const Vector2 &p_limit) {
	scroll_limit_end = p_limit;
	if (is_inside_tree()) {
		refresh_layers();
	}
}

void ParallaxBackground::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_TREE) {
		const RID vp = get_viewport() ? get_viewport()->get_viewport_rid() : RID();
		// One group per viewport, named by the viewport's id, or by 0 when there is none.
		viewport_group = "__cameras_" + String::from_int64(vp.is_valid() ? vp.get_id() : 0);
		add_to_group(viewport_group);
	} else if (p_what == NOTIFICATION_EXIT_TREE) {
		// Uses the name stored on entry, so leaving does not depend on finding the viewport again.
		remove_from_group(viewport_group);
	}
}

void ParallaxBackground::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_camera_moved", &ParallaxBackground::_camera_moved);
	ClassDB::bind_method("set_scroll_offset", &ParallaxBackground::set_scroll_offset);
	ClassDB::bind_method("get_scroll_offset", &ParallaxBackground::get_scroll_offset);
	ClassDB::bind_method("set_scroll_base_offset", &ParallaxBackground::set_scroll_base_offset);
	ClassDB::bind_method("get_scroll_base_offset", &ParallaxBackground::get_scroll_base_offset);
	ClassDB::bind_method("set_scroll_base_scale", &ParallaxBackground::set_scroll_base_scale);
	ClassDB::bind_method("get_scroll_base_scale", &ParallaxBackground::get_scroll_base_scale);
	ClassDB::bind_method("set_limit_begin", &ParallaxBackground::set_limit_begin);
	ClassDB::bind_method("get_limit_begin", &ParallaxBackground::get_limit_begin);
	ClassDB::bind_method("set_limit_end", &ParallaxBackground::set_limit_end);
	ClassDB::bind_method("get_limit_end", &ParallaxBackground::get_limit_end);
	ClassDB::bind_method("set_ignore_camera_zoom", &ParallaxBackground::set_ignore_camera_zoom);
	ClassDB::bind_method("is_ignore_camera_zoom", &ParallaxBackground::is_ignore_camera_zoom);
	ClassDB::add_property_group(cls, "Scroll", "scroll_");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_offset"), "set_scroll_offset", "get_scroll_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_base_offset"), "set_scroll_base_offset",
			"get_scroll_base_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_base_scale"), "set_scroll_base_scale",
			"get_scroll_base_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_limit_begin"), "set_limit_begin", "get_limit_begin");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_limit_end"), "set_limit_end", "get_limit_end");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scroll_ignore_camera_zoom"), "set_ignore_camera_zoom",
			"is_ignore_camera_zoom");
}
