#include "scene/3d/spatial.h"

#include "core/class_db.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

void Spatial::set_transform(const Transform &p_transform) {
	transform = p_transform;
	if (notify_transform && is_inside_tree()) {
		notification(NOTIFICATION_TRANSFORM_CHANGED);
	}
}

void Spatial::set_translation(const Vector3 &p_translation) {
	Transform t = transform;
	t.origin = p_translation;
	set_transform(t);
}

Transform Spatial::get_global_transform() const {
	Transform global = transform;
	for (const Node *n = get_parent(); n; n = n->get_parent()) {
		const Spatial *s = Object::cast_to<Spatial>(n);
		if (!s) {
			break;
		}
		global = s->transform * global;
	}
	return global;
}

void Spatial::set_global_transform(const Transform &p_transform) {
	const Spatial *parent = Object::cast_to<Spatial>(get_parent());
	set_transform(parent ? parent->get_global_transform().affine_inverse() * p_transform : p_transform);
}

Ref<World> Spatial::get_world() const {
	Viewport *viewport = is_inside_tree() ? get_viewport() : nullptr;
	return viewport ? viewport->get_world() : Ref<World>();
}

void Spatial::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_transform", &Spatial::set_transform);
	ClassDB::bind_method("get_transform", &Spatial::get_transform);
	ClassDB::bind_method("set_translation", &Spatial::set_translation);
	ClassDB::bind_method("get_translation", &Spatial::get_translation);
	ClassDB::bind_method("get_global_transform", &Spatial::get_global_transform);
	ClassDB::bind_method("set_global_transform", &Spatial::set_global_transform);
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "transform"), "set_transform", "get_transform");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "translation"), "set_translation", "get_translation");
}
