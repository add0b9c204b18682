/*
 * Places a node along a 2D curve held by its parent, and registers both node types with ClassDB.
 * The parent keeps one "changed" connection, on whichever curve is current. The follower looks for
 * that parent when it enters the tree; from then on update_transform turns the distance, the side
 * offsets and the look-ahead into a local position and rotation. Without a parent path, or with a
 * missing or zero-length curve, nothing is placed.
 */
#include "scene/2d/path_2d.h"

#include <cmath>

#include "core/class_db.h"
#include "scene/scene_string_names.h"

// ---- Path2D ----

Path2D::Path2D() {
	Ref<Curve2D> fresh;
	fresh.create_new();
	// Going through set_curve instead of assigning the field also makes the "changed" connection
	// for this first curve.
	set_curve(fresh);
	set_self_modulate(Color(0.5f, 0.6f, 1.0f, 0.7f));
}

Path2D::~Path2D() {
	curve.unref();
}

void Path2D::set_curve(const Ref<Curve2D> &p_curve) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (curve.is_valid()) {
		curve->disconnect(sn->changed, this, "_curve_changed");
	}
	// The old curve is disconnected above, while the field still names it. A null p_curve is
	// accepted and leaves the node without a curve.
	curve = p_curve;
	if (curve.is_valid()) {
		curve->connect(sn->changed, this, "_curve_changed");
	}
}

void Path2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_curve", &Path2D::set_curve);
	ClassDB::bind_method("get_curve", &Path2D::get_curve);
	ClassDB::bind_method("_curve_changed", &Path2D::_curve_changed);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve2D"),
			"set_curve", "get_curve");
}

// ---- PathFollow2D ----

void PathFollow2D::update_transform() {
	if (!path) {
		return;
	}
	Ref<Curve2D> c = path->get_curve();
	if (c.is_null()) {
		return;
	}
	const float path_length = c->get_baked_length();
	// A curve of zero length gives no direction to follow, so the node stays where it was.
	if (path_length == 0) {
		return;
	}
	Vector2 pos = c->interpolate_baked(offset, cubic);
	if (rotate) {
		float ahead = offset + lookahead;
		if (loop && ahead >= path_length) {
			// Only a closed path continues past its end at its start.
			const int point_count = c->get_point_count();
			// The end points must be exactly equal for the wrap. With length 100, offset 98 and
			// lookahead 4, ahead is 102 and becomes 2 on such a curve; on an open one it stays
			// 102.
			if (point_count > 0 && c->get_point_position(0) == c->get_point_position(point_count - 1)) {
				ahead = std::fmod(offset + lookahead, path_length);
			}
		}
		const Vector2 ahead_pos = c->interpolate_baked(ahead, cubic);
		Vector2 tangent;
		if (ahead_pos == pos) {
			// The end of an open path: look behind instead.
			tangent = (pos - c->interpolate_baked(offset - lookahead, cubic)).normalized();
		} else {
			tangent = (ahead_pos - pos).normalized();
		}
		// h_offset shifts along the tangent, v_offset along the tangent turned by a quarter, (-y,
		// x). For tangent (0, 1), h_offset 5 and v_offset 2 the shift is (-2, 5); for tangent (1,
		// 0) it is (5, 2), the same as without rotation.
		pos.x = tangent.x * h_offset + pos.x - tangent.y * v_offset;
		pos.y = tangent.y * h_offset + pos.y + tangent.x * v_offset;
		set_rotation(Math::atan2(tangent.y, tangent.x));
	} else {
		// The rotation is not touched here, so switching rotate off keeps the last angle.
		pos.x += h_offset;
		pos.y += v_offset;
	}
	set_position(pos);
}

void PathFollow2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// Only the direct parent counts; under another kind of node path stays null. The
			// pointer is held only until the node leaves the tree.
			path = Object::cast_to<Path2D>(get_parent());
			if (path) {
				update_transform();
			}
			break;
		case NOTIFICATION_EXIT_TREE:
			path = nullptr;
			break;
	}
}

void PathFollow2D::set_offset(float p_offset) {
	// Kept as given when there is no path or curve, since there is no length to wrap or clamp
	// against.
	offset = p_offset;
	if (!path) {
		return;
	}
	Ref<Curve2D> c = path->get_curve();
	if (c.is_valid()) {
		const float path_length = c->get_baked_length();
		if (loop) {
			// The result is never negative: on length 100, 250 becomes 50 and -30 becomes 70.
			offset = Math::fposmod(p_offset, path_length);
			// A non-zero offset that wraps exactly onto the start lands on the end.
			if (Math::abs(p_offset) >= 0.00001f && Math::abs(offset) < 0.00001f) {
				// On length 100 an offset of 200 ends up at 100 instead of 0, while an offset of
				// exactly 0 stays at the start.
				offset = path_length;
			}
		} else {
			// On length 100, -5 becomes 0 and 130 becomes 100.
			offset = p_offset < 0 ? 0.0f : MIN(path_length, p_offset);
		}
	}
	update_transform();
}

void PathFollow2D::set_h_offset(float p_h_offset) {
	h_offset = p_h_offset;
	if (path) {
		update_transform();
	}
}

void PathFollow2D::set_v_offset(float p_v_offset) {
	v_offset = p_v_offset;
	if (path) {
		update_transform();
	}
}

void PathFollow2D::set_unit_offset(float p_unit_offset) {
	if (path && path->get_curve().is_valid() && path->get_curve()->get_baked_length()) {
		// Uses set_offset so that the same wrapping or clamping applies: on length 200, 0.25 gives
		// 50. Without a path of non-zero length the value is dropped.
		set_offset(p_unit_offset * path->get_curve()->get_baked_length());
	}
}

float PathFollow2D::get_unit_offset() const {
	if (path && path->get_curve().is_valid() && path->get_curve()->get_baked_length()) {
		return offset / path->get_curve()->get_baked_length();
	}
	return 0;
}

void PathFollow2D::set_rotate(bool p_rotate) {
	rotate = p_rotate;
	update_transform();
}

void PathFollow2D::validate_property(PropertyInfo &p_property) const {
	Node2D::validate_property(p_property);
	if (p_property.name == "offset") {
		float max = 10000.0f;
		if (path && path->get_curve().is_valid()) {
			// Ends the editor range at the real length of the curve.
			max = path->get_curve()->get_baked_length();
		}
		p_property.hint_string = "0," + String::num(double(max)) + ",0.01,or_lesser,or_greater";
	}
}

String PathFollow2D::get_configuration_warning() const {
	if (!is_visible_in_tree() || !is_inside_tree()) {
		return String();
	}
	String warning = Node2D::get_configuration_warning();
	if (!Object::cast_to<Path2D>(get_parent()) && !warning.empty()) {
		warning += "\n\n";
	}
	return warning;
}

void PathFollow2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_offset", &PathFollow2D::set_offset);
	ClassDB::bind_method("get_offset", &PathFollow2D::get_offset);
	ClassDB::bind_method("set_h_offset", &PathFollow2D::set_h_offset);
	ClassDB::bind_method("get_h_offset", &PathFollow2D::get_h_offset);
	ClassDB::bind_method("set_v_offset", &PathFollow2D::set_v_offset);
	ClassDB::bind_method("get_v_offset", &PathFollow2D::get_v_offset);
	ClassDB::bind_method("set_unit_offset", &PathFollow2D::set_unit_offset);
	ClassDB::bind_method("get_unit_offset", &PathFollow2D::get_unit_offset);
	ClassDB::bind_method("set_rotate", &PathFollow2D::set_rotate);
	ClassDB::bind_method("is_rotating", &PathFollow2D::is_rotating);
	ClassDB::bind_method("set_cubic_interpolation", &PathFollow2D::set_cubic_interpolation);
	ClassDB::bind_method("get_cubic_interpolation", &PathFollow2D::get_cubic_interpolation);
	ClassDB::bind_method("set_loop", &PathFollow2D::set_loop);
	ClassDB::bind_method("has_loop", &PathFollow2D::has_loop);
	ClassDB::bind_method("set_lookahead", &PathFollow2D::set_lookahead);
	ClassDB::bind_method("get_lookahead", &PathFollow2D::get_lookahead);

	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "offset", PROPERTY_HINT_RANGE, "0,10000,0.01,or_lesser,or_greater"), "set_offset",
			"get_offset");
	// This value is derived from offset and the curve length, so it is registered for the editor
	// only.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "unit_offset", PROPERTY_HINT_RANGE, "0,1,0.0001,or_lesser,or_greater",
					PROPERTY_USAGE_EDITOR),
			"set_unit_offset", "get_unit_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "h_offset"), "set_h_offset", "get_h_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "v_offset"), "set_v_offset", "get_v_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "rotate"), "set_rotate", "is_rotating");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "cubic_interp"), "set_cubic_interpolation",
			"get_cubic_interpolation");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lookahead", PROPERTY_HINT_RANGE, "0.001,1024.0,0.001"),
			"set_lookahead", "get_lookahead");
}
