/*
 * Keeps a 2D node's local matrix and its position, rotation and scale as two views of one state.
 * Setters for a part first call update_xform_values to refresh the parts from the matrix if
 * needed, change one, then call update_transform to write the matrix, inform the visual server and
 * propagate the change. set_transform works the other way: it stores the matrix and leaves the
 * parts to be derived when next needed. Global setters convert their value through the parent
 * canvas item's global transform and then use the local setters.
 */
#include "scene/2d/node_2d.h"

#include <cmath>
#include <cstring>

#include "core/class_db.h"
#include "servers/visual_server.h"

namespace {

float to_radians(float p_degrees) {
	// The arithmetic runs in double and is rounded to float once, at the end.
	return float(double(p_degrees) * Math_PI / 180.0);
}

float to_degrees(float p_radians) {
	return float(double(p_radians) * 180.0 / Math_PI);
}

// The lengths of the two axes, the second negated for a mirrored basis.
Vector2 scale_of(const Transform2D &p_t) {
	// The determinant is negative for a mirrored basis, whichever axis was flipped. Axes (-2, 0)
	// and (0, 3) give scale (2, -3), and rotation_of gives pi; composing those two yields the same
	// axes again, up to rounding.
	const float det = p_t[0].x * p_t[1].y - p_t[0].y * p_t[1].x;
	const float sy = std::sqrt(p_t[1].x * p_t[1].x + p_t[1].y * p_t[1].y);
	return Vector2(std::sqrt(p_t[0].x * p_t[0].x + p_t[0].y * p_t[0].y), det < 0 ? -sy : sy);
}

// Equal as stored (so 0 and -0 differ, and a NaN equals itself).
template <class T>
bool same_bits(const T &p_a, const T &p_b) {
	return std::memcmp(&p_a, &p_b, sizeof(T)) == 0;
}

float rotation_of(const Transform2D &p_t) {
	// Only the x axis counts, and the result lies between -pi and pi, so a matrix turned by 270
	// degrees reads back as -90.
	return std::atan2(p_t[0].y, p_t[0].x);
}

} // namespace

Node2D::Node2D() {
	use_local_transform_matrix();
}

// While xform_dirty is set the matrix is authoritative and the three parts are stale; afterwards
// they agree on position, x axis direction and axis lengths. Any shear in the matrix has no part
// to hold it.
void Node2D::update_xform_values() {
	if (!xform_dirty) {
		return;
	}
	const Transform2D &matrix = local_transform_matrix();
	position = matrix.get_origin();
	rotation = rotation_of(matrix);
	scale = scale_of(matrix);
	xform_dirty = false;
}

void Node2D::update_transform() {
	Transform2D &matrix = local_transform_matrix();
	// Moving a node leaves rotation and scale unchanged, so the sines and cosines are skipped. The
	// basis_composed test is needed as well: after set_transform the parts may equal the last
	// composed ones while the matrix, a sheared one for instance, does not.
	if (!basis_composed || !same_bits(rotation, composed_rotation) || !same_bits(scale, composed_scale)) {
		const float s = std::sin(rotation);
		const float c = std::cos(rotation);
		// Each column is a rotated unit axis times its scale. A quarter turn with scale (2, 3)
		// gives (0, 2) and (-3, 0), up to rounding.
		matrix[0] = Vector2(c * scale.x, s * scale.x);
		matrix[1] = Vector2(-s * scale.y, c * scale.y);
		composed_rotation = rotation;
		composed_scale = scale;
		basis_composed = true;
	}
	matrix[2] = position;
	// Without a visual server the matrix is still updated and the change still propagated.
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_transform(get_canvas_item(), matrix);
	}
	// Comes after the matrix is complete, so that whatever reacts to the change reads the new
	// transform.
	propagate_transform_change();
}

void Node2D::set_position(const Vector2 &p_position) {
	// Needed although position is about to be overwritten: update_transform may rebuild the basis
	// from rotation and scale, which are stale after set_transform.
	update_xform_values();
	position = p_position;
	update_transform();
}

Vector2 Node2D::get_position() const {
	// Reading may have to derive the parts first. The cast allows that refresh of cached values in
	// a const getter; the matrix itself is not changed.
	const_cast<Node2D *>(this)->update_xform_values();
	return position;
}

void Node2D::set_rotation(float p_radians) {
	update_xform_values();
	rotation = p_radians;
	update_transform();
}

float Node2D::get_rotation() const {
	const_cast<Node2D *>(this)->update_xform_values();
	return rotation;
}

void Node2D::set_rotation_degrees(float p_degrees) {
	set_rotation(to_radians(p_degrees));
}

float Node2D::get_rotation_degrees() const {
	return to_degrees(get_rotation());
}

// Does not refresh the parts itself, so callers must run update_xform_values first; otherwise a
// stale position and rotation would be written into the matrix.
void Node2D::_set_scale_unchecked(const Vector2 &p_scale) {
	scale = p_scale;
	// A zero component would make the basis singular for good.
	if (scale.x == 0) {
		scale.x = 0.00001f;
	}
	if (scale.y == 0) {
		scale.y = 0.00001f;
	}
	update_transform();
}

void Node2D::set_scale(const Vector2 &p_scale) {
	update_xform_values();
	_set_scale_unchecked(p_scale);
}

Vector2 Node2D::get_scale() const {
	const_cast<Node2D *>(this)->update_xform_values();
	return scale;
}

void Node2D::rotate(float p_radians) {
	update_xform_values();
	// The sum is not wrapped, so rotation can grow past a full turn until it is next derived from
	// a matrix.
	rotation += p_radians;
	update_transform();
}

void Node2D::move_x(float p_delta, bool p_scaled) {
	update_xform_values();
	const Transform2D t = get_transform();
	Vector2 m = t[0];
	// The axis taken from the matrix carries the node's scale. With no rotation, scale (2, 1) and
	// a delta of 5, the node moves 5 units when normalized and 10 when p_scaled is set.
	if (!p_scaled) {
		m = m.normalized();
	}
	position = t[2] + m * p_delta;
	update_transform();
}

void Node2D::move_y(float p_delta, bool p_scaled) {
	update_xform_values();
	const Transform2D t = get_transform();
	// The y axis follows the sign of the scale, so under a negative scale.y a positive delta moves
	// the node the opposite way, normalized or not.
	Vector2 m = t[1];
	if (!p_scaled) {
		m = m.normalized();
	}
	position = t[2] + m * p_delta;
	update_transform();
}

// The offset is in the parent's space: the node's own rotation and scale do not affect it, unlike
// in move_x and move_y.
void Node2D::translate(const Vector2 &p_offset) {
	update_xform_values();
	position += p_offset;
	update_transform();
}

void Node2D::global_translate(const Vector2 &p_offset) {
	// Going through the global position makes the offset independent of the parent's transform.
	// Under a parent scaled by 2, a global offset of 10 changes the local position by 5.
	set_global_position(get_global_position() + p_offset);
}

void Node2D::apply_scale(const Vector2 &p_ratio) {
	update_xform_values();
	// The ratio multiplies the current scale, so 2 with a ratio of 3 becomes 6. A zero product is
	// replaced by the small minimum in _set_scale_unchecked.
	_set_scale_unchecked(Vector2(scale.x * p_ratio.x, scale.y * p_ratio.y));
}

void Node2D::set_global_position(const Vector2 &p_position) {
	const CanvasItem *parent = get_parent_canvas_item();
	// Without a parent canvas item, local and global space coincide and the value is used as it
	// is.
	set_position(parent ? parent->get_global_transform().affine_inverse().xform(p_position) : p_position);
}

Vector2 Node2D::get_global_position() const {
	return get_global_transform().get_origin();
}

void Node2D::set_global_rotation(float p_radians) {
	const CanvasItem *parent = get_parent_canvas_item();
	// Only the direction of the parent's x axis is taken off: under a parent turned by 30 degrees,
	// a global 90 becomes a local 60.
	set_rotation(parent ? p_radians - rotation_of(parent->get_global_transform()) : p_radians);
}

float Node2D::get_global_rotation() const {
	return rotation_of(get_global_transform());
}

void Node2D::set_global_rotation_degrees(float p_degrees) {
	set_global_rotation(to_radians(p_degrees));
}

float Node2D::get_global_rotation_degrees() const {
	return to_degrees(get_global_rotation());
}

void Node2D::set_global_scale(const Vector2 &p_scale) {
	const CanvasItem *parent = get_parent_canvas_item();
	if (parent) {
		const Vector2 ps = scale_of(parent->get_global_transform());
		// Divides per component, so under a parent scale of (2, 4) a global (6, 6) becomes a local
		// (3, 1.5).
		set_scale(Vector2(p_scale.x / ps.x, p_scale.y / ps.y));
	} else {
		set_scale(p_scale);
	}
}

Vector2 Node2D::get_global_scale() const {
	return scale_of(get_global_transform());
}

void Node2D::set_transform(const Transform2D &p_transform) {
	// The matrix is kept exactly as given, shear included, until a part setter runs. Clearing
	// basis_composed makes that setter rebuild the basis from rotation and scale, which leaves the
	// axes perpendicular.
	local_transform_matrix() = p_transform;
	xform_dirty = true;
	basis_composed = false;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_transform(get_canvas_item(), local_transform_matrix());
	}
	propagate_transform_change();
}

void Node2D::set_global_transform(const Transform2D &p_transform) {
	const CanvasItem *parent = get_parent_canvas_item();
	// The global transform is the parent's times the local one, so the parent's inverse has to be
	// applied on the left.
	set_transform(parent ? parent->get_global_transform().affine_inverse() * p_transform : p_transform);
}

void Node2D::look_at(const Vector2 &p_point) {
	// The angle is relative to the node's present direction, so it is added to the rotation rather
	// than replacing it.
	rotate(get_angle_to(p_point));
}

float Node2D::get_angle_to(const Vector2 &p_point) const {
	const Vector2 l = to_local(p_point);
	const Vector2 s = get_scale();
	// to_local divides by the node's scale, which would bend the angle; multiplying by it again
	// undoes that. For an unrotated, parentless node at the origin with scale (2, 1), the point
	// (2, 2) is locally (1, 2), and the product (2, 2) gives 45 degrees instead of about 63.
	return std::atan2(l.y * s.y, l.x * s.x);
}

Vector2 Node2D::to_local(const Vector2 &p_global) const {
	return get_global_transform().affine_inverse().xform(p_global);
}

Vector2 Node2D::to_global(const Vector2 &p_local) const {
	return get_global_transform().xform(p_local);
}

void Node2D::set_z_index(int p_z) {
	// Both limits are themselves allowed. A value outside them is reported and leaves the stored
	// index and the server untouched.
	ERR_FAIL_COND(p_z < VisualServer::CANVAS_ITEM_Z_MIN);
	ERR_FAIL_COND(p_z > VisualServer::CANVAS_ITEM_Z_MAX);
	z_index = p_z;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_z_index(get_canvas_item(), z_index);
	}
}

void Node2D::set_z_as_relative(bool p_enabled) {
	if (z_as_relative == p_enabled) {
		return;
	}
	z_as_relative = p_enabled;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_z_as_relative_to_parent(get_canvas_item(), p_enabled);
	}
}

Transform2D Node2D::get_relative_transform_to_parent(const Node *p_parent) const {
	if (p_parent == this) {
		return Transform2D();
	}
	// Each step up must reach another Node2D until p_parent is met. If the chain breaks, an error
	// is reported and that level contributes the identity, so callers higher in the recursion
	// still multiply in the transforms below it.
	const Node2D *parent_2d = Object::cast_to<Node2D>(get_parent());
	ERR_FAIL_COND_V(!parent_2d, Transform2D());
	if (parent_2d == p_parent) {
		return get_transform();
	}
	// Ancestors multiply on the left: for a grandchild the result is the child's transform times
	// the grandchild's, with p_parent's own transform left out.
	return parent_2d->get_relative_transform_to_parent(p_parent) * get_transform();
}

void Node2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_position", &Node2D::set_position);
	ClassDB::bind_method("set_rotation", &Node2D::set_rotation);
	ClassDB::bind_method("set_rotation_degrees", &Node2D::set_rotation_degrees);
	ClassDB::bind_method("set_scale", &Node2D::set_scale);
	ClassDB::bind_method("get_position", &Node2D::get_position);
	ClassDB::bind_method("get_rotation", &Node2D::get_rotation);
	ClassDB::bind_method("get_rotation_degrees", &Node2D::get_rotation_degrees);
	ClassDB::bind_method("get_scale", &Node2D::get_scale);
	ClassDB::bind_method("rotate", &Node2D::rotate);
	// Bound under a different name from the C++ method, with p_scaled defaulting to false.
	ClassDB::bind_method("move_local_x", &Node2D::move_x, false);
	ClassDB::bind_method("move_local_y", &Node2D::move_y, false);
	ClassDB::bind_method("translate", &Node2D::translate);
	ClassDB::bind_method("global_translate", &Node2D::global_translate);
	ClassDB::bind_method("apply_scale", &Node2D::apply_scale);
	ClassDB::bind_method("set_global_position", &Node2D::set_global_position);
	ClassDB::bind_method("get_global_position", &Node2D::get_global_position);
	ClassDB::bind_method("set_global_rotation", &Node2D::set_global_rotation);
	ClassDB::bind_method("get_global_rotation", &Node2D::get_global_rotation);
	ClassDB::bind_method("set_global_rotation_degrees", &Node2D::set_global_rotation_degrees);
	ClassDB::bind_method("get_global_rotation_degrees", &Node2D::get_global_rotation_degrees);
	ClassDB::bind_method("set_global_scale", &Node2D::set_global_scale);
	ClassDB::bind_method("get_global_scale", &Node2D::get_global_scale);
	ClassDB::bind_method("set_transform", &Node2D::set_transform);
	ClassDB::bind_method("set_global_transform", &Node2D::set_global_transform);
	ClassDB::bind_method("look_at", &Node2D::look_at);
	ClassDB::bind_method("get_angle_to", &Node2D::get_angle_to);
	ClassDB::bind_method("to_local", &Node2D::to_local);
	ClassDB::bind_method("to_global", &Node2D::to_global);
	ClassDB::bind_method("set_z_index", &Node2D::set_z_index);
	ClassDB::bind_method("get_z_index", &Node2D::get_z_index);
	ClassDB::bind_method("set_z_as_relative", &Node2D::set_z_as_relative);
	ClassDB::bind_method("is_z_relative", &Node2D::is_z_relative);
	ClassDB::bind_method("get_relative_transform_to_parent", &Node2D::get_relative_transform_to_parent);

	ClassDB::add_property_group(cls, "Transform", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
	// Rotation is one value offered twice: in radians with the non-editor usage, and below in
	// degrees for the editor, where the range hint applies.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "rotation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"set_rotation", "get_rotation");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "rotation_degrees", PROPERTY_HINT_RANGE, "-360,360,0.1,or_lesser,or_greater",
					PROPERTY_USAGE_EDITOR),
			"set_rotation_degrees", "get_rotation_degrees");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scale"), "set_scale", "get_scale");
	// This property and the global ones below have usage 0, with no storage or editor flag set,
	// since their values follow from position, rotation, scale and the parent.
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "transform", PROPERTY_HINT_NONE, "", 0),
			"set_transform", "get_transform");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "global_position", PROPERTY_HINT_NONE, "", 0),
			"set_global_position", "get_global_position");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "global_rotation", PROPERTY_HINT_NONE, "", 0),
			"set_global_rotation", "get_global_rotation");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "global_rotation_degrees", PROPERTY_HINT_NONE, "", 0),
			"set_global_rotation_degrees", "get_global_rotation_degrees");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "global_scale", PROPERTY_HINT_NONE, "", 0),
			"set_global_scale", "get_global_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "global_transform", PROPERTY_HINT_NONE, "", 0),
			"set_global_transform", "get_global_transform");
	ClassDB::add_property_group(cls, "Z Index", "");
	// The hint is built from the constants that set_z_index checks, so the offered range and the
	// accepted one stay the same.
	const String z_range = String::from_int64(VisualServer::CANVAS_ITEM_Z_MIN) + "," +
			String::from_int64(VisualServer::CANVAS_ITEM_Z_MAX) + ",1";
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "z_index", PROPERTY_HINT_RANGE, z_range), "set_z_index",
			"get_z_index");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "z_as_relative"), "set_z_as_relative", "is_z_relative");
}
