/*
 * Keeps a follower node on a parent's 3D curve. Path owns the curve reference and passes the
 * curve's changes on as its own signal, while PathFollow looks up its direct parent on entering
 * the tree and asks that curve for positions, up vectors and tilts. PathFollow::set_offset records
 * the step and brings the distance into range, then _update_follow_transform turns the stored
 * state into a transform. The turning modes work step by step on the present basis, so they depend
 * on the last step recorded, whereas the oriented mode rebuilds the basis from the curve each
 * time.
 */
#include "scene/3d/path.h"

#include <cmath>

#include "core/class_db.h"
#include "scene/scene_string_names.h"

namespace {

// fmod that answers in [0, L) for a positive L: a remainder of the other sign moves up.
float wrap(float p_value, float p_length) {
	float r = std::fmod(p_value, p_length);
	// With length 10, -3 leaves the remainder -3 and becomes 7, while 12 simply gives 2. A zero
	// length would make fmod return NaN, so both callers test for it first.
	if ((r < 0 && p_length > 0) || (r > 0 && p_length < 0)) {
		r += p_length;
	}
	return r;
}

// A zero vector has no direction and is returned as zero, which avoids a division by zero.
Vector3 normalized_or_zero(const Vector3 &p_v) {
	const real_t length = p_v.length();
	return length == 0 ? Vector3() : p_v / length;
}

// Limits a rotation axis to what the mode allows: ROTATION_Y keeps only y, ROTATION_XY drops z,
// and other modes leave it whole. The result may be short or zero, so callers check its length
// before they normalize it.
Vector3 mask_axis(const Vector3 &p_axis, PathFollow::RotationMode p_mode) {
	Vector3 axis = p_axis;
	if (p_mode == PathFollow::ROTATION_Y) {
		axis.x = 0;
		axis.z = 0;
	} else if (p_mode == PathFollow::ROTATION_XY) {
		axis.z = 0;
	}
	return axis;
}

} // namespace

// ---- Path ----

void Path::_curve_changed() {
	if (is_inside_tree()) {
		emit_signal("curve_changed");
	}
}

// A null curve is accepted. The old curve is disconnected before the reference is replaced,
// because afterwards there is no handle left to do it with, and its changes would still arrive
// here.
void Path::set_curve(const Ref<Curve3D> &p_curve) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (curve.is_valid()) {
		curve->disconnect(sn->changed, this, "_curve_changed");
	}
	curve = p_curve;
	if (curve.is_valid()) {
		curve->connect(sn->changed, this, "_curve_changed");
	}
	_curve_changed();
}

void Path::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_curve", &Path::set_curve);
	ClassDB::bind_method("get_curve", &Path::get_curve);
	// The connection in set_curve finds this method by its name, so it has to be bound even though
	// it is internal.
	ClassDB::bind_method("_curve_changed", &Path::_curve_changed);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve3D"),
			"set_curve", "get_curve");
	ClassDB::add_signal(cls, MethodSignature("curve_changed"));
}

Path::Path() {
	Ref<Curve3D> fresh;
	fresh.create_new();
	set_curve(fresh);
}

// Other holders of the reference can keep the curve alive longer than this node, so the connection
// is removed here.
Path::~Path() {
	if (curve.is_valid()) {
		curve->disconnect(SceneStringNames::get_singleton()->changed, this, "_curve_changed");
	}
}

// ---- PathFollow ----

void PathFollow::_update_follow_transform(bool p_rotate) {
	// Without a path, a curve or any baked length there is no position to compute, and the node
	// keeps its current transform.
	if (!path) {
		return;
	}
	Ref<Curve3D> c = path->get_curve();
	if (c.is_null()) {
		return;
	}
	const float bl = c->get_baked_length();
	if (bl == 0) {
		return;
	}
	// A second point one bake interval further on gives the facing direction. On a loop of length
	// 10 with interval 0.2, offset 9.9 looks ahead to 0.1.
	float ahead = offset + c->get_bake_interval();
	if (loop) {
		ahead = wrap(ahead, bl);
	} else if (rotation_mode == ROTATION_ORIENTED) {
		ahead = MIN(ahead, bl);
	}
	const Vector3 pos = c->interpolate_baked(offset, cubic_interp);
	Transform t = get_transform();

	if (rotation_mode == ROTATION_ORIENTED) {
		Vector3 forward = c->interpolate_baked(ahead, cubic_interp) - pos;
		// Two points this close give no usable direction. This happens at the end of an open path,
		// where offset and ahead are both the baked length, and +Z is used instead.
		if (forward.length_squared() < 1e-10f) {
			forward = Vector3(0, 0, 1);
		} else {
			forward.normalize();
		}
		Vector3 up = c->interpolate_baked_up_vector(offset, true);
		// The look-ahead point has passed the seam of the loop, where the up vectors of end and
		// start may differ. Up is turned by half the angle between them: if they are 90 degrees
		// apart, by 45.
		if (ahead < offset) {
			const Vector3 up1 = c->interpolate_baked_up_vector(ahead, true);
			Vector3 axis = up.cross(up1);
			if (axis.length_squared() < 1e-10f) {
				axis = forward;
			} else {
				axis.normalize();
			}
			up.rotate_about_axis(axis, real_t(std::atan2(up.cross(up1).length(), up.dot(up1)) * 0.5));
		}
		// The scale has to be read before the axes are overwritten, since the new axes have unit
		// length and would lose it.
		const Vector3 scale = t.basis.get_scale();
		const Vector3 side = normalized_or_zero(up.cross(forward));
		// Up is derived again from the other two axes, so that it is perpendicular to forward even
		// where the curve's up vector is not.
		up = normalized_or_zero(forward.cross(side));
		t.basis.set_axis(0, side * scale.x);
		t.basis.set_axis(1, up * scale.y);
		t.basis.set_axis(2, forward * scale.z);
		t.origin = pos + side * h_offset + up * v_offset;
		// The basis was built afresh and holds no separate tilt, so there is nothing for a later
		// mode to take off.
		applied_tilt = Basis();
	} else if (rotation_mode != ROTATION_NONE) {
		t.origin = pos;
		if (p_rotate && offset_delta != 0 && turn_pending) {
			turn_pending = false;
			// The previous tilt comes off first: the new one replaces it.
			t.basis = applied_tilt.transposed() * t.basis;
			applied_tilt = Basis();
			// The directions of the step before and the step after this point are compared; the
			// bend between them is the turn to add.
			const Vector3 back = normalized_or_zero(pos - c->interpolate_baked(offset - offset_delta, cubic_interp));
			const Vector3 fwd = normalized_or_zero(c->interpolate_baked(offset + offset_delta, cubic_interp) - pos);
			const real_t d = back.dot(fwd);
			const Vector3 axis = mask_axis(back.cross(fwd), rotation_mode);
			bool turn = true;
			real_t angle = 0;
			// Rounding can push the dot product of two unit vectors just outside -1 to 1, where
			// acos gives NaN. Below -1 counts as a half turn and above 1 as no turn.
			if (d < -1) {
				angle = real_t(Math_PI);
			} else if (d > 1) {
				turn = false;
			} else {
				angle = std::acos(d);
				turn = std::fabs(angle) >= 1e-5f;
			}
			// Masking can leave no axis at all: a bend in a vertical plane has no y component, so
			// ROTATION_Y does not turn the node for it.
			if (turn && axis.length() >= 1e-5f) {
				t.basis = Basis(axis.normalized(), angle) * t.basis;
			}
			const real_t tilt = c->interpolate_baked_tilt(offset);
			if (std::fabs(tilt) >= 1e-5f) {
				const Vector3 tilt_axis = mask_axis(fwd, rotation_mode);
				if (tilt_axis.length() >= 1e-5f) {
					applied_tilt = Basis(tilt_axis.normalized(), tilt);
					t.basis = applied_tilt * t.basis;
				}
			}
		}
		// Here the shift follows the node's turned axes; with ROTATION_NONE it follows the axes of
		// the path's space.
		t.origin += t.basis.xform(Vector3(h_offset, v_offset, 0));
	} else {
		t.origin = pos + Vector3(h_offset, v_offset, 0);
	}
	set_transform(t);
}

// The path pointer is valid only between entering and leaving the tree. Entering places the node
// without turning it, since no step along the curve has been made.
void PathFollow::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			path = Object::cast_to<Path>(get_parent());
			if (path) {
				_update_follow_transform(false);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			path = nullptr;
		} break;
		default:
			break;
	}
}

void PathFollow::set_offset(float p_offset) {
	// The step is taken from the requested value before wrapping. Going from 9.9 to 10.1 on a loop
	// of length 10 is a step of 0.2, although the stored offset drops to 0.1.
	offset_delta = p_offset - offset;
	offset = p_offset;
	turn_pending = true;
	if (!path) {
		return;
	}
	Ref<Curve3D> c = path->get_curve();
	if (c.is_valid()) {
		const float bl = c->get_baked_length();
		if (loop) {
			// With no length there is nothing to wrap around; the offset stays.
			if (bl != 0) {
				offset = wrap(offset, bl);
				// A request for the full length wraps to 0, which would throw the node back to the
				// start. With length 10, 10 therefore stays 10, while a request for 0 stays 0.
				if (std::fabs(p_offset) >= 1e-5f && std::fabs(offset) < 1e-5f) {
					offset = bl;
				}
			}
		} else {
			offset = CLAMP(offset, 0.0f, bl);
		}
	}
	_update_follow_transform(true);
}

void PathFollow::set_h_offset(float p_h_offset) {
	h_offset = p_h_offset;
	if (path) {
		_update_follow_transform(true);
	}
}

void PathFollow::set_v_offset(float p_v_offset) {
	v_offset = p_v_offset;
	if (path) {
		_update_follow_transform(true);
	}
}

// The fraction is scaled by the baked length, so 0.25 on a curve of length 8 sets offset 2.
// Without a length the call has no effect.
void PathFollow::set_unit_offset(float p_unit_offset) {
	if (path && path->get_curve().is_valid() && path->get_curve()->get_baked_length() != 0) {
		set_offset(p_unit_offset * path->get_curve()->get_baked_length());
	}
}

float PathFollow::get_unit_offset() const {
	if (path && path->get_curve().is_valid() && path->get_curve()->get_baked_length() != 0) {
		return offset / path->get_curve()->get_baked_length();
	}
	return 0;
}

void PathFollow::set_rotation_mode(RotationMode p_mode) {
	rotation_mode = p_mode;
	_update_follow_transform(true);
}

String PathFollow::get_configuration_warning() const {
	if (!is_visible_in_tree() || !is_inside_tree()) {
		return String();
	}
	String warning = Node::get_configuration_warning();
	const Path *parent = Object::cast_to<Path>(get_parent());
	bool failed = !parent;
	if (parent && parent->get_curve().is_valid() && !parent->get_curve()->is_up_vector_enabled() &&
			rotation_mode == ROTATION_ORIENTED) {
		failed = true;
	}
	if (failed && !warning.empty()) {
		warning += "\n\n";
	}
	return warning;
}

// The upper end of the offset range becomes the real curve length once a path is known; until then
// 10000 stands in.
void PathFollow::validate_property(PropertyInfo &p_property) const {
	Spatial::validate_property(p_property);
	if (p_property.name == "offset") {
		float max = 10000;
		if (path && path->get_curve().is_valid()) {
			max = path->get_curve()->get_baked_length();
		}
		p_property.hint_string = "0," + String::from_real(max) + ",0.01,or_lesser,or_greater";
	}
}

void PathFollow::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_offset", &PathFollow::set_offset);
	ClassDB::bind_method("get_offset", &PathFollow::get_offset);
	ClassDB::bind_method("set_h_offset", &PathFollow::set_h_offset);
	ClassDB::bind_method("get_h_offset", &PathFollow::get_h_offset);
	ClassDB::bind_method("set_v_offset", &PathFollow::set_v_offset);
	ClassDB::bind_method("get_v_offset", &PathFollow::get_v_offset);
	ClassDB::bind_method("set_unit_offset", &PathFollow::set_unit_offset);
	ClassDB::bind_method("get_unit_offset", &PathFollow::get_unit_offset);
	ClassDB::bind_method("set_rotation_mode", &PathFollow::set_rotation_mode);
	ClassDB::bind_method("get_rotation_mode", &PathFollow::get_rotation_mode);
	ClassDB::bind_method("set_cubic_interpolation", &PathFollow::set_cubic_interpolation);
	ClassDB::bind_method("get_cubic_interpolation", &PathFollow::get_cubic_interpolation);
	ClassDB::bind_method("set_loop", &PathFollow::set_loop);
	ClassDB::bind_method("has_loop", &PathFollow::has_loop);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "offset", PROPERTY_HINT_RANGE, "0,10000,0.01,or_lesser,or_greater"),
			"set_offset", "get_offset");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "unit_offset", PROPERTY_HINT_RANGE, "0,1,0.0001,or_lesser,or_greater",
					PROPERTY_USAGE_EDITOR),
			"set_unit_offset", "get_unit_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "h_offset"), "set_h_offset", "get_h_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "v_offset"), "set_v_offset", "get_v_offset");
	// The names in the hint must stay in the order of the enum values, because the property holds
	// the number.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "rotation_mode", PROPERTY_HINT_ENUM, "None,Y,XY,XYZ,Oriented"),
			"set_rotation_mode", "get_rotation_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "cubic_interp"), "set_cubic_interpolation",
			"get_cubic_interpolation");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
	const StringName mode = "RotationMode";
	ClassDB::bind_integer_constant(cls, mode, "ROTATION_NONE", ROTATION_NONE);
	ClassDB::bind_integer_constant(cls, mode, "ROTATION_Y", ROTATION_Y);
	ClassDB::bind_integer_constant(cls, mode, "ROTATION_XY", ROTATION_XY);
	ClassDB::bind_integer_constant(cls, mode, "ROTATION_XYZ", ROTATION_XYZ);
	ClassDB::bind_integer_constant(cls, mode, "ROTATION_ORIENTED", ROTATION_ORIENTED);
}
