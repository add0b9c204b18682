#include "scene/3d/collision_polygon.h"

#include "core/class_db.h"
#include "core/math/geometry.h"
#include "scene/3d/collision_object.h"
#include "scene/resources/convex_polygon_shape.h"

CollisionPolygon::CollisionPolygon() {
	// The owner follows the node's local transform, so the node must hear of each change.
	set_notify_local_transform(true);
}

void CollisionPolygon::_build_polygon() {
	if (!parent) {
		return;
	}
	parent->shape_owner_clear_shapes(owner_id);
	if (polygon.size() == 0) {
		return;
	}
	const Vector<Vector<Vector2>> decomp = Geometry::decompose_polygon_in_convex(polygon);
	if (decomp.size() == 0) {
		return;
	}
	for (int i = 0; i < decomp.size(); i++) {
		Ref<ConvexPolygonShape> convex;
		convex.create_new();
		const Vector<Vector2> &piece = decomp[i];
		PoolVector3Array points;
		points.resize(piece.size() * 2);
		{
			PoolVector3Array::Write w = points.write();
			for (int j = 0; j < piece.size(); j++) {
				// Each corner at the front face, directly followed by the same corner at
				// the back.
				w[j * 2 + 0] = Vector3(piece[j].x, piece[j].y, depth * 0.5f);
				w[j * 2 + 1] = Vector3(piece[j].x, piece[j].y, -depth * 0.5f);
			}
		}
		convex->set_points(points);
		convex->set_margin(margin);
		parent->shape_owner_add_shape(owner_id, convex);
		parent->shape_owner_set_disabled(owner_id, disabled);
	}
}

void CollisionPolygon::_update_in_shape_owner(bool p_xform_only) {
	parent->shape_owner_set_transform(owner_id, get_transform());
	if (p_xform_only) {
		return;
	}
	parent->shape_owner_set_disabled(owner_id, disabled);
}

void CollisionPolygon::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_PARENTED: {
			parent = Object::cast_to<CollisionObject>(get_parent());
			if (parent) {
				owner_id = parent->create_shape_owner(this);
				_build_polygon();
				_update_in_shape_owner();
			}
		} break;
		case NOTIFICATION_ENTER_TREE: {
			if (parent) {
				_update_in_shape_owner();
			}
		} break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
			if (parent) {
				_update_in_shape_owner(true);
			}
		} break;
		case NOTIFICATION_UNPARENTED: {
			if (parent) {
				parent->remove_shape_owner(owner_id);
			}
			owner_id = 0;
			parent = nullptr;
		} break;
		default:
			break;
	}
}

void CollisionPolygon::set_depth(real_t p_depth) {
	depth = p_depth;
	_build_polygon();
}

void CollisionPolygon::set_polygon(const PoolVector2Array &p_polygon) {
	polygon.resize(p_polygon.size());
	{
		PoolVector2Array::Read r = p_polygon.read();
		for (int i = 0; i < p_polygon.size(); i++) {
			polygon.write_access[i] = r[i];
		}
	}
	if (parent) {
		_build_polygon();
	}
}

PoolVector2Array CollisionPolygon::get_polygon() const {
	PoolVector2Array out;
	out.resize(polygon.size());
	PoolVector2Array::Write w = out.write();
	for (int i = 0; i < polygon.size(); i++) {
		w[i] = polygon[i];
	}
	return out;
}

void CollisionPolygon::set_disabled(bool p_disabled) {
	disabled = p_disabled;
	if (parent) {
		parent->shape_owner_set_disabled(owner_id, p_disabled);
	}
}

void CollisionPolygon::set_margin(real_t p_margin) {
	margin = p_margin;
	if (parent) {
		_build_polygon();
	}
}

String CollisionPolygon::get_configuration_warning() const {
	String warning = Spatial::get_configuration_warning();
	// Each condition's note is empty in a headless run: only its separator shows.
	const auto note = [&warning]() {
		if (warning != String()) {
			warning += "\n\n";
		}
	};
	if (!Object::cast_to<CollisionObject>(get_parent())) {
		note();
	}
	if (polygon.empty()) {
		note();
	}
	return warning;
}

void CollisionPolygon::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_depth", &CollisionPolygon::set_depth);
	ClassDB::bind_method("get_depth", &CollisionPolygon::get_depth);
	ClassDB::bind_method("set_polygon", &CollisionPolygon::set_polygon);
	ClassDB::bind_method("get_polygon", &CollisionPolygon::get_polygon);
	ClassDB::bind_method("set_disabled", &CollisionPolygon::set_disabled);
	ClassDB::bind_method("is_disabled", &CollisionPolygon::is_disabled);
	ClassDB::bind_method("set_margin", &CollisionPolygon::set_margin);
	ClassDB::bind_method("get_margin", &CollisionPolygon::get_margin);
	ClassDB::bind_method("_is_editable_3d_polygon", &CollisionPolygon::_is_editable_3d_polygon);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "depth"), "set_depth", "get_depth");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin", PROPERTY_HINT_RANGE, "0.001,10,0.001"),
			"set_margin", "get_margin");
}
