/*
 * Records a multimesh draw for a 2D node when the draw notification arrives and a multimesh is
 * set. The setters change the held references and call update(), so a change shows at the next
 * draw notification rather than inside the setter.
 */
#include "scene/2d/multi_mesh_instance_2d.h"

#include "core/class_db.h"

void MultiMeshInstance2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW && multimesh.is_valid()) {
		draw_multimesh(multimesh, texture, normal_map);
	}
}

void MultiMeshInstance2D::set_multimesh(const Ref<MultiMesh> &p_multimesh) {
	if (multimesh != p_multimesh) {
		multimesh = p_multimesh;
	}
	update();
}

void MultiMeshInstance2D::set_texture(const Ref<Texture> &p_texture) {
	// Assigning the texture already held causes neither a redraw nor a signal, so listeners hear
	// of real changes.
	if (texture == p_texture) {
		return;
	}
	texture = p_texture;
	update();
	emit_signal("texture_changed");
}

void MultiMeshInstance2D::set_normal_map(const Ref<Texture> &p_normal_map) {
	if (normal_map != p_normal_map) {
		normal_map = p_normal_map;
	}
	// Runs for an unchanged normal map as well, so assigning the same one again still requests a
	// redraw.
	update();
}

void MultiMeshInstance2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_multimesh", &MultiMeshInstance2D::set_multimesh);
	ClassDB::bind_method("get_multimesh", &MultiMeshInstance2D::get_multimesh);
	ClassDB::bind_method("set_texture", &MultiMeshInstance2D::set_texture);
	ClassDB::bind_method("get_texture", &MultiMeshInstance2D::get_texture);
	ClassDB::bind_method("set_normal_map", &MultiMeshInstance2D::set_normal_map);
	ClassDB::bind_method("get_normal_map", &MultiMeshInstance2D::get_normal_map);
	ClassDB::add_signal(cls, MethodSignature("texture_changed"));
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "multimesh", PROPERTY_HINT_RESOURCE_TYPE, "MultiMesh"), "set_multimesh",
			"get_multimesh");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_normal_map", "get_normal_map");
}
