#include "scene/2d/node_2d.h"

#include "core/class_db.h"

void Node2D::set_global_position(const Vector2 &p_position) {
	const CanvasItem *parent = Object::cast_to<CanvasItem>(get_parent());
	if (parent) {
		transform.set_origin(parent->get_global_transform().affine_inverse().xform(p_position));
	} else {
		transform.set_origin(p_position);
	}
}

void Node2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_position", &Node2D::set_position);
	ClassDB::bind_method("get_position", &Node2D::get_position);
	ClassDB::bind_method("set_global_position", &Node2D::set_global_position);
	ClassDB::bind_method("get_global_position", &Node2D::get_global_position);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
}
