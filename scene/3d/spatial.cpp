/*
 * Keeps a 3D node's place in the scene and computes its global transform only when it is read. The
 * local basis exists in two forms, as a matrix and as a rotation and scale pair; a setter writes
 * one form and marks the other stale, and readers rebuild it on demand. The transform setters end
 * in _local_changed, which marks the node and the nodes that follow it stale and queues those that
 * asked for the deferred notification. A global read then pulls fresh values from the parents.
 * Parent link, child list, viewport and queue entry are set up on entering the tree and dropped on
 * leaving it, so global queries need an entered node. Visibility changes travel down the same
 * child lists.
 */
#include "scene/3d/spatial.h"

#include "core/class_db.h"
#include "core/script_language.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"

namespace {
// The float the degree conversions use, so that a round trip is exact to float rounding.
constexpr float SPATIAL_PI = 3.1415927f;
} // namespace

Spatial::Spatial() :
		data(this) {}

Spatial::~Spatial() {
	// Children still listed point back at this node through their links: drop the list.
	for (Spatial *child : data.children) {
		// Without this, a child that outlives the node would follow a dangling parent, and its
		// exit handler would erase its iterator from a list that no longer exists.
		child->data.parent = nullptr;
		child->data.has_parent_link = false;
	}
	data.children.clear();
	data.transform_change_link.remove_from_list();
}

// ---- Local state ----

void Spatial::_rebuild_local() const {
	// At most one of local_stale and vectors_stale is set at a time, so one form can always be
	// derived from the other. Only the basis is rebuilt; the origin is never stale, which is why
	// set_translation may write it directly.
	if (data.local_stale) {
		data.local_transform.basis.set_euler_scale(data.rotation, data.scale);
		data.local_stale = false;
	}
}

// Leaves vectors_stale set, because that one flag covers scale and rotation together. The caller
// clears it once both vectors are valid.
void Spatial::_refresh_scale() const {
	if (data.vectors_stale) {
		data.scale = data.local_transform.basis.get_scale();
	}
}

void Spatial::_refresh_rotation() const {
	if (data.vectors_stale) {
		data.rotation = data.local_transform.basis.get_rotation();
	}
}

// The matrix becomes the valid form, so a pending rebuild from the old rotation and scale must be
// cancelled; otherwise the next read would overwrite the basis given here.
void Spatial::set_transform(const Transform &p_transform) {
	data.local_transform = p_transform;
	data.vectors_stale = true;
	data.local_stale = false;
	_local_changed();
}

Transform Spatial::get_transform() const {
	_rebuild_local();
	return data.local_transform;
}

void Spatial::set_rotation(const Vector3 &p_euler_rad) {
	// The current scale has to be taken from the basis before the flag is cleared. Without this
	// step, a set_transform with scale 2 followed by set_rotation would rebuild the basis with an
	// outdated scale.
	_refresh_scale();
	data.rotation = p_euler_rad;
	data.vectors_stale = false;
	data.local_stale = true;
	_local_changed();
}

// Both vectors are refreshed although one is returned, since clearing the shared flag declares
// both valid. Angles given to set_rotation come back as they were given until a new matrix is set;
// after that they are derived from the basis.
Vector3 Spatial::get_rotation() const {
	_refresh_scale();
	_refresh_rotation();
	data.vectors_stale = false;
	return data.rotation;
}

// Converts to radians and stores only those: 90 degrees become about 1.5708.
void Spatial::set_rotation_degrees(const Vector3 &p_euler_deg) {
	set_rotation(Vector3(p_euler_deg.x * SPATIAL_PI / 180.0f, p_euler_deg.y * SPATIAL_PI / 180.0f,
			p_euler_deg.z * SPATIAL_PI / 180.0f));
}

Vector3 Spatial::get_rotation_degrees() const {
	const Vector3 r = get_rotation();
	return Vector3(r.x * 180.0f / SPATIAL_PI, r.y * 180.0f / SPATIAL_PI, r.z * 180.0f / SPATIAL_PI);
}

void Spatial::set_scale(const Vector3 &p_scale) {
	// Mirror image of set_rotation: here the rotation must be saved from the basis before the
	// shared flag is cleared.
	_refresh_rotation();
	data.scale = p_scale;
	data.vectors_stale = false;
	data.local_stale = true;
	_local_changed();
}

Vector3 Spatial::get_scale() const {
	_refresh_scale();
	_refresh_rotation();
	data.vectors_stale = false;
	return data.scale;
}

// ---- Global state ----

void Spatial::_update_global() const {
	// The local basis may still wait for its rebuild, and the product below needs it.
	_rebuild_local();
	if (_follows_parent()) {
		// Reading the parent brings stale ancestors up to date first, recursing as far up as
		// needed. With unrotated, unscaled nodes, a parent at x = 10 and a local x = 2 give a
		// global x = 12.
		data.global_transform = data.parent->get_global_transform_ref() * data.local_transform;
	} else {
		data.global_transform = data.local_transform;
	}
	// Affects only the global transform; the local one keeps its scale. Children multiply by this
	// result, so they do not inherit the scale either.
	if (data.disable_scale) {
		data.global_transform.basis.orthonormalize();
	}
	data.global_stale = false;
}

// Reached when the inline getter finds the node stale or not entered. Outside the tree it reports
// an error and answers the identity transform.
Transform Spatial::_get_global_transform_slow() const {
	if (unlikely(!is_inside_tree())) {
		// Reported in the name of the public getter, whose out-of-line part this is.
		report_error("get_global_transform", __FILE__, __LINE__,
				"Condition \"!is_inside_tree()\" is true. Returned: Transform()");
		return Transform();
	}
	if (data.global_stale) {
		_update_global();
	}
	return data.global_transform;
}

const Transform &Spatial::_get_global_transform_ref_slow() const {
	if (unlikely(!data.entered)) {
		// The copying form reports the error; its answer is the identity too.
		static const Transform identity;
		get_global_transform();
		// The identity is static because the caller receives a reference, which must outlive this
		// call.
		return identity;
	}
	if (data.global_stale) {
		_update_global();
	}
	return data.global_transform;
}

// Solves parent * local = wanted for the local transform, then stores it like any local move.
// Under an unrotated, unscaled parent at x = 10, a wanted x = 12 becomes a local x = 2. A node
// that follows no parent takes the value as it is.
void Spatial::set_global_transform(const Transform &p_transform) {
	const Transform local = _follows_parent() ?
			data.parent->get_global_transform().affine_inverse() * p_transform :
			p_transform;
	set_transform(local);
}

// Multiplies the local transforms on the way up to the given ancestor; the node itself yields the
// identity. If the spatial parents run out before the ancestor is found, the call fails with an
// error, and the level that failed contributes an identity.
Transform Spatial::get_relative_transform(const Node *p_parent) const {
	if (p_parent == this) {
		return Transform();
	}
	ERR_FAIL_COND_V(!data.parent, Transform());
	if (p_parent == data.parent) {
		return get_transform();
	}
	return data.parent->get_relative_transform(p_parent) * get_transform();
}

// Relies on the checks in _enqueue_transform_change: the node has entered, so there is a tree to
// ask, and its link is in no list yet.
void Spatial::_join_transform_change_list() {
	get_tree_if_any()->get_transform_change_list().add_last(&data.transform_change_link);
}

// Takes the cases the inline path leaves out: a node outside the tree, one with spatial children,
// or one that wants the local notification. Outside the tree no global is marked stale, as the
// enter handler does that later; the local notification is sent there too, and at once rather than
// queued.
void Spatial::_local_changed_other() {
	if (data.entered) {
		if (data.children.empty()) {
			_mark_changed_leaf();
		} else {
			propagate_transform_change();
		}
	}
	if (unlikely(data.notify_local_transform)) {
		notification(NOTIFICATION_LOCAL_TRANSFORM_CHANGED);
	}
}

void Spatial::propagate_transform_change() {
	for (Spatial *child : data.children) {
		// An active top-level child does not depend on this node, so its whole subtree is skipped.
		if (child->data.toplevel_active || !child->data.entered) {
			continue;
		}
		if (child->data.children.empty()) {
			child->_mark_changed_leaf();
		} else {
			child->propagate_transform_change();
		}
	}
	// The node comes after its children, so descendants newly queued by this walk stand before it
	// in the waiting list.
	_mark_changed_leaf();
}

void Spatial::force_update_transform() {
	ERR_FAIL_COND(!is_inside_tree());
	if (!data.transform_change_link.in_list()) {
		return;
	}
	// Unlinking comes before the notification so that a handler which moves the node can queue it
	// again; a node still in the list would not be added.
	data.transform_change_link.remove_from_list();
	notification(NOTIFICATION_TRANSFORM_CHANGED);
}

// Switches between following the parent and standing alone while keeping the node where it is.
// With an unrotated, unscaled parent at x = 10 and a local x = 2, enabling stores a local x = 12
// and disabling brings back 2. Outside the tree only the wish is recorded, and the enter handler
// acts on it.
void Spatial::set_as_toplevel(bool p_enabled) {
	if (data.toplevel == p_enabled) {
		return;
	}
	if (is_inside_tree()) {
		if (p_enabled) {
			// The global transform has to be read while toplevel_active still has its old value,
			// because that flag decides whether the parent counts.
			set_transform(get_global_transform());
		} else if (data.parent) {
			set_transform(data.parent->get_global_transform().affine_inverse() * get_global_transform());
		}
		data.toplevel_active = p_enabled;
	}
	data.toplevel = p_enabled;
}

// ---- Tree and world membership ----

void Spatial::_tree_notification(int p_what) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			ERR_FAIL_COND(!get_tree());
			data.entered = true;
			// Only the direct parent is looked at. Under a parent that is not spatial, the node
			// has no spatial parent and its local transform is its global one.
			Node *p = get_parent();
			if (p) {
				data.parent = Object::cast_to<Spatial>(p);
			}
			if (data.parent) {
				// A std::list iterator stays valid while siblings come and go, so the exit handler
				// can erase this entry without a search.
				data.parent_link = data.parent->data.children.insert(data.parent->data.children.end(), this);
				data.has_parent_link = true;
			} else {
				data.has_parent_link = false;
			}
			if (data.toplevel) {
				if (data.parent) {
					// A top-level node's local transform is read as global from here on, so the
					// parent's transform is folded in once. The basis must be rebuilt first, and
					// rotation and scale must then be derived from the new matrix.
					_rebuild_local();
					data.local_transform = data.parent->get_global_transform() * data.local_transform;
					data.vectors_stale = true;
					data.local_stale = false;
				}
				data.toplevel_active = true;
			}
			// Moves made outside the tree marked no global stale, and the parent may be a
			// different one, so the kept value cannot be used.
			data.global_stale = true;
			_enqueue_transform_change();
			// Sent last, so that handlers of the world notification find the parent link set and
			// can read the global transform.
			notification(NOTIFICATION_ENTER_WORLD);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Sent before anything is taken down: during this notification the node still counts
			// as entered and has its parent and viewport.
			notification(NOTIFICATION_EXIT_WORLD, true);
			data.transform_change_link.remove_from_list();
			data.entered = false;
			// parent_link may be used only while has_parent_link is set; otherwise it refers to no
			// entry.
			if (data.has_parent_link && data.parent) {
				data.parent->data.children.erase(data.parent_link);
			}
			data.parent = nullptr;
			data.has_parent_link = false;
			data.toplevel_active = false;
		} break;
		case NOTIFICATION_ENTER_WORLD: {
			data.inside_world = true;
			data.viewport = nullptr;
			// The search starts at the parent, so a node never finds itself, and it stops at the
			// nearest viewport. It passes through nodes of every kind, unlike the spatial parent
			// link.
			for (Node *p = get_parent(); p && !data.viewport; p = p->get_parent()) {
				data.viewport = Object::cast_to<Viewport>(p);
			}
			ERR_FAIL_COND(!data.viewport);
			if (get_script_instance()) {
				get_script_instance()->call_all_levels(sn->_enter_world, nullptr, 0);
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			// The script is called before the viewport is cleared, so get_world still works inside
			// its exit callback.
			if (get_script_instance()) {
				get_script_instance()->call_all_levels(sn->_exit_world, nullptr, 0);
			}
			data.viewport = nullptr;
			data.inside_world = false;
		} break;
		default:
			break;
	}
}

Ref<World> Spatial::get_world() const {
	ERR_FAIL_COND_V(!is_inside_world(), Ref<World>());
	// inside_world is set before the viewport search, so a failed search leaves the flag true with
	// no viewport; the first check alone does not cover that.
	ERR_FAIL_COND_V(!data.viewport, Ref<World>());
	return data.viewport->find_world();
}

// ---- Visibility ----

void Spatial::_propagate_visibility_changed() {
	notification(NOTIFICATION_VISIBILITY_CHANGED);
	emit_signal(SceneStringNames::get_singleton()->visibility_changed);
	for (Spatial *child : data.children) {
		// A child hidden by its own flag stays hidden whatever happens above it, so neither it nor
		// its subtree is told.
		if (child->data.visible) {
			child->_propagate_visibility_changed();
		}
	}
}

void Spatial::show() {
	if (data.visible) {
		return;
	}
	data.visible = true;
	// Ancestors are not consulted, so the notification is also sent under a hidden parent, where
	// is_visible_in_tree stays false. Outside the tree only the flag changes.
	if (is_inside_tree()) {
		_propagate_visibility_changed();
	}
}

void Spatial::hide() {
	if (!data.visible) {
		return;
	}
	data.visible = false;
	if (is_inside_tree()) {
		_propagate_visibility_changed();
	}
}

void Spatial::set_visible(bool p_visible) {
	if (p_visible) {
		show();
	} else {
		hide();
	}
}

bool Spatial::is_visible_in_tree() const {
	// Follows spatial parent links, so the walk ends at the first parent that is not spatial.
	// Outside the tree the link is null and only the node's own flag counts. Top-level nodes are
	// still hidden along with their parent.
	for (const Spatial *s = this; s; s = s->data.parent) {
		if (!s->data.visible) {
			return false;
		}
	}
	return true;
}

// ---- Transform family ----

void Spatial::rotate(const Vector3 &p_axis, float p_angle) {
	Transform t = get_transform();
	// Multiplying from the left turns the node about an axis given in its parent's space. The
	// origin is untouched, so the node turns in place.
	t.basis = Basis(p_axis, p_angle) * t.basis;
	set_transform(t);
}

void Spatial::rotate_x(float p_angle) {
	rotate(Vector3(1, 0, 0), p_angle);
}

void Spatial::rotate_y(float p_angle) {
	rotate(Vector3(0, 1, 0), p_angle);
}

void Spatial::rotate_z(float p_angle) {
	rotate(Vector3(0, 0, 1), p_angle);
}

void Spatial::rotate_object_local(const Vector3 &p_axis, float p_angle) {
	Transform t = get_transform();
	// Multiplying from the right takes the axis in the node's own space, unlike rotate.
	t.basis = t.basis * Basis(p_axis, p_angle);
	set_transform(t);
}

void Spatial::scale_object_local(const Vector3 &p_scale) {
	Transform t = get_transform();
	Basis diag;
	diag.scale(p_scale);
	t.basis = t.basis * diag;
	set_transform(t);
}

void Spatial::translate(const Vector3 &p_offset) {
	Transform t = get_transform();
	// The offset is taken along the node's own axes and includes its scale: with an unrotated
	// basis of scale 2, an offset of x = 1 moves the origin by 2.
	t.origin += t.basis.xform(p_offset);
	set_transform(t);
}

void Spatial::translate_object_local(const Vector3 &p_offset) {
	Transform s;
	s.origin = p_offset;
	// The product gives origin + basis * offset, the same move as translate.
	set_transform(get_transform() * s);
}

void Spatial::global_rotate(const Vector3 &p_axis, float p_angle) {
	Transform g = get_global_transform();
	// Turns about an axis in world space, but around the node's own origin, since only the basis
	// is multiplied. The global variants need a node inside the tree, because the getter answers
	// the identity elsewhere.
	g.basis = Basis(p_axis, p_angle) * g.basis;
	set_global_transform(g);
}

void Spatial::global_scale(const Vector3 &p_scale) {
	Transform g = get_global_transform();
	g.basis.scale(p_scale);
	set_global_transform(g);
}

void Spatial::global_translate(const Vector3 &p_offset) {
	Transform g = get_global_transform();
	// Added in world space, so neither the node's rotation nor its scale affects the distance.
	g.origin += p_offset;
	set_global_transform(g);
}

void Spatial::orthonormalize() {
	Transform t = get_transform();
	t.basis.orthonormalize();
	set_transform(t);
}

void Spatial::set_identity() {
	set_transform(Transform());
}

void Spatial::look_at(const Vector3 &p_target, const Vector3 &p_up) {
	look_at_from_position(get_global_transform().origin, p_target, p_up);
}

void Spatial::look_at_from_position(const Vector3 &p_pos, const Vector3 &p_target, const Vector3 &p_up) {
	ERR_FAIL_COND(p_pos == p_target);
	// An up vector parallel to the viewing direction leaves the roll undefined; a target straight
	// above with up = (0, 1, 0) is refused here.
	ERR_FAIL_COND(p_up.cross(p_target - p_pos) == Vector3());
	Transform lookat;
	lookat.origin = p_pos;
	lookat = lookat.looking_at(p_target, p_up);
	// The look-at transform replaces the whole basis, so the local scale must be read beforehand
	// and put back afterwards. set_scale then derives the rotation from the new basis, which keeps
	// the new direction.
	const Vector3 original_scale = get_scale();
	set_global_transform(lookat);
	set_scale(original_scale);
}

Vector3 Spatial::to_local(Vector3 p_global) const {
	// The affine inverse also undoes scale: for an unrotated node at x = 10 with scale 2, global x
	// = 14 becomes local x = 2, and to_global turns it back into 14.
	return get_global_transform().affine_inverse().xform(p_global);
}

Vector3 Spatial::to_global(Vector3 p_local) const {
	return get_global_transform().xform(p_local);
}

// ---- Registration ----

void Spatial::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_transform", &Spatial::set_transform);
	ClassDB::bind_method("get_transform", &Spatial::get_transform);
	ClassDB::bind_method("set_translation", &Spatial::set_translation);
	ClassDB::bind_method("get_translation", &Spatial::get_translation);
	ClassDB::bind_method("set_rotation", &Spatial::set_rotation);
	ClassDB::bind_method("get_rotation", &Spatial::get_rotation);
	ClassDB::bind_method("set_rotation_degrees", &Spatial::set_rotation_degrees);
	ClassDB::bind_method("get_rotation_degrees", &Spatial::get_rotation_degrees);
	ClassDB::bind_method("set_scale", &Spatial::set_scale);
	ClassDB::bind_method("get_scale", &Spatial::get_scale);
	ClassDB::bind_method("set_global_transform", &Spatial::set_global_transform);
	ClassDB::bind_method("get_global_transform", &Spatial::get_global_transform);
	ClassDB::bind_method("get_parent_spatial", &Spatial::get_parent_spatial);
	ClassDB::bind_method("set_ignore_transform_notification", &Spatial::set_ignore_transform_notification);
	ClassDB::bind_method("set_as_toplevel", &Spatial::set_as_toplevel);
	ClassDB::bind_method("is_set_as_toplevel", &Spatial::is_set_as_toplevel);
	ClassDB::bind_method("set_disable_scale", &Spatial::set_disable_scale);
	ClassDB::bind_method("is_scale_disabled", &Spatial::is_scale_disabled);
	ClassDB::bind_method("get_world", &Spatial::get_world);
	ClassDB::bind_method("force_update_transform", &Spatial::force_update_transform);
	// Both script names lead to the same method.
	ClassDB::bind_method("_update_gizmo", &Spatial::update_gizmo);
	ClassDB::bind_method("update_gizmo", &Spatial::update_gizmo);
	ClassDB::bind_method("set_gizmo", &Spatial::set_gizmo);
	ClassDB::bind_method("get_gizmo", &Spatial::get_gizmo);
	ClassDB::bind_method("set_visible", &Spatial::set_visible);
	ClassDB::bind_method("is_visible", &Spatial::is_visible);
	ClassDB::bind_method("is_visible_in_tree", &Spatial::is_visible_in_tree);
	ClassDB::bind_method("show", &Spatial::show);
	ClassDB::bind_method("hide", &Spatial::hide);
	ClassDB::bind_method("set_notify_local_transform", &Spatial::set_notify_local_transform);
	ClassDB::bind_method("is_local_transform_notification_enabled", &Spatial::is_local_transform_notification_enabled);
	ClassDB::bind_method("set_notify_transform", &Spatial::set_notify_transform);
	ClassDB::bind_method("is_transform_notification_enabled", &Spatial::is_transform_notification_enabled);
	ClassDB::bind_method("rotate", &Spatial::rotate);
	ClassDB::bind_method("global_rotate", &Spatial::global_rotate);
	ClassDB::bind_method("global_scale", &Spatial::global_scale);
	ClassDB::bind_method("global_translate", &Spatial::global_translate);
	ClassDB::bind_method("rotate_object_local", &Spatial::rotate_object_local);
	ClassDB::bind_method("scale_object_local", &Spatial::scale_object_local);
	ClassDB::bind_method("translate_object_local", &Spatial::translate_object_local);
	ClassDB::bind_method("rotate_x", &Spatial::rotate_x);
	ClassDB::bind_method("rotate_y", &Spatial::rotate_y);
	ClassDB::bind_method("rotate_z", &Spatial::rotate_z);
	ClassDB::bind_method("translate", &Spatial::translate);
	ClassDB::bind_method("orthonormalize", &Spatial::orthonormalize);
	ClassDB::bind_method("set_identity", &Spatial::set_identity);
	ClassDB::bind_method("look_at", &Spatial::look_at);
	ClassDB::bind_method("look_at_from_position", &Spatial::look_at_from_position);
	ClassDB::bind_method("to_local", &Spatial::to_local);
	ClassDB::bind_method("to_global", &Spatial::to_global);

	ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_TRANSFORM_CHANGED", NOTIFICATION_TRANSFORM_CHANGED);
	ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_ENTER_WORLD", NOTIFICATION_ENTER_WORLD);
	ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_EXIT_WORLD", NOTIFICATION_EXIT_WORLD);
	ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_VISIBILITY_CHANGED", NOTIFICATION_VISIBILITY_CHANGED);

	ClassDB::add_property_group(cls, "Transform", "");
	// Several properties expose the same underlying transform. Here and for rotation the usage is
	// 0, while translation, rotation_degrees and scale are marked for the editor alone; transform
	// keeps the default usage of PropertyInfo.
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "global_transform", PROPERTY_HINT_NONE, "", 0),
			"set_global_transform", "get_global_transform");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "translation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
			"set_translation", "get_translation");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::VECTOR3, "rotation_degrees", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
			"set_rotation_degrees", "get_rotation_degrees");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "rotation", PROPERTY_HINT_NONE, "", 0), "set_rotation",
			"get_rotation");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "scale", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
			"set_scale", "get_scale");
	ClassDB::add_property_group(cls, "Matrix", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "transform"), "set_transform", "get_transform");
	ClassDB::add_property_group(cls, "Visibility", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "gizmo", PROPERTY_HINT_RESOURCE_TYPE, "SpatialGizmo", 0),
			"set_gizmo", "get_gizmo");

	ClassDB::add_signal(cls, MethodSignature("visibility_changed"));
}
