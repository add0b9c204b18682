/*
 * Places a layer from the scroll its background computed. The background calls
 * apply_background_scroll, which settles how zoom is treated, and apply_scroll then derives
 * position and scale from the rest values captured on entering the tree, so repeated scrolling
 * never accumulates. Changing the motion scale or offset repeats that placement with the
 * background's stored offset and zoom.
 */
#include "scene/2d/parallax_layer.h"

#include <cmath>

#include "core/class_db.h"
#include "scene/2d/parallax_background.h"
#include "servers/visual_server.h"

void ParallaxLayer::apply_background_scroll(ParallaxLayer *p_layer, const Vector2 &p_offset, float p_factor,
		bool p_ignore_zoom) {
	// A mirrored zoom makes the factor zero: dividing by it, or wrapping by a zero
	// period, would turn the layer's position into NaN.
	if (p_factor == 0.0f) {
		return;
	}
	if (p_ignore_zoom) {
		// Recovers the offset the same view would have at factor 1. With offset -200, screen
		// offset 512 and factor 2 the result is (-200 + 512) / 2 = 156; the point shown at the
		// screen offset is 356 in both cases.
		p_layer->apply_scroll((p_offset + p_layer->camera_screen_offset * (p_factor - 1.0f)) / p_factor, 1.0f);
	} else {
		p_layer->apply_scroll(p_offset, p_factor);
	}
}

void ParallaxLayer::apply_scroll(const Vector2 &p_offset, float p_scale) {
	// The screen offset is the fixed point of the motion scale: offset -200, screen offset 512 and
	// scale 0.5 give -712 * 0.5 + 512 = 156, before the layer's own offsets.
	Vector2 p = (p_offset - camera_screen_offset) * motion_scale + camera_screen_offset + motion_offset * p_scale +
			rest_position * p_scale;
	for (int axis = 0; axis < 2; axis++) {
		const float m = axis == 0 ? motion_mirroring.x : motion_mirroring.y;
		if (m == 0.0f) {
			continue;
		}
		float &c = axis == 0 ? p.x : p.y;
		const double d = (double)m * (double)p_scale;
		// Wraps into the range above -d up to and including 0 for a positive period. With d = 400,
		// 156 becomes -244, -500 becomes -100 and 400 becomes 0.
		c = (float)((double)c - d * std::ceil((double)c / d));
	}
	set_position(p);
	set_scale(rest_scale * p_scale);
	if (is_inside_tree()) {
		// Runs after set_scale, because the repeat distance sent to the server is multiplied by
		// the current scale.
		apply_mirroring();
	}
}

void ParallaxLayer::apply_mirroring() {
	ParallaxBackground *background = Object::cast_to<ParallaxBackground>(get_parent());
	if (!background) {
		return;
	}
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_set_item_mirroring(background->get_canvas(), get_canvas_item(), motion_mirroring * get_scale());
	}
}

void ParallaxLayer::reapply_background_scroll() {
	ParallaxBackground *background = Object::cast_to<ParallaxBackground>(get_parent());
	if (!background || !is_inside_tree()) {
		return;
	}
	apply_background_scroll(this, background->get_final_offset(), background->get_camera_zoom_factor(),
			background->is_ignore_camera_zoom());
}

void ParallaxLayer::set_motion_scale(const Vector2 &p_scale) {
	motion_scale = p_scale;
	reapply_background_scroll();
}

void ParallaxLayer::set_motion_offset(const Vector2 &p_offset) {
	motion_offset = p_offset;
	reapply_background_scroll();
}

void ParallaxLayer::set_mirroring(const Vector2 &p_mirroring) {
	// Negative periods become 0, which turns wrapping off for that axis: (-50, 300) is stored as
	// (0, 300).
	motion_mirroring = Vector2(MAX(p_mirroring.x, 0.0f), MAX(p_mirroring.y, 0.0f));
	if (is_inside_tree()) {
		apply_mirroring();
	}
}

void ParallaxLayer::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_TREE) {
		rest_position = get_position();
		rest_scale = get_scale();
		apply_mirroring();
	} else if (p_what == NOTIFICATION_EXIT_TREE) {
		// Scrolling overwrote the node's own transform; putting the rest values back lets the next
		// entry capture the same ones.
		set_position(rest_position);
		set_scale(rest_scale);
	}
}

String ParallaxLayer::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	if (!Object::cast_to<ParallaxBackground>(get_parent()) && !warning.empty()) {
		warning += "\n\n";
	}
	return warning;
}

void ParallaxLayer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_motion_scale", &ParallaxLayer::set_motion_scale);
	ClassDB::bind_method("get_motion_scale", &ParallaxLayer::get_motion_scale);
	ClassDB::bind_method("set_motion_offset", &ParallaxLayer::set_motion_offset);
	ClassDB::bind_method("get_motion_offset", &ParallaxLayer::get_motion_offset);
	ClassDB::bind_method("set_mirroring", &ParallaxLayer::set_mirroring);
	ClassDB::bind_method("get_mirroring", &ParallaxLayer::get_mirroring);
	ClassDB::add_property_group(cls, "Motion", "motion_");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion_scale"), "set_motion_scale", "get_motion_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion_offset"), "set_motion_offset", "get_motion_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion_mirroring"), "set_mirroring", "get_mirroring");
}
