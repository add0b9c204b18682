/*
 * Draws a mesh as a 2D canvas item. The setters store a resource and request a redraw through
 * update(), and the draw notification then records the mesh with whatever texture and normal map
 * are held at that moment.
 */
#include "scene/2d/mesh_instance_2d.h"

#include "core/class_db.h"

void MeshInstance2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW && mesh.is_valid()) {
		draw_mesh(mesh, texture, normal_map, Transform2D(), Color(1, 1, 1, 1));
	}
}

void MeshInstance2D::set_mesh(const Ref<Mesh> &p_mesh) {
	if (mesh != p_mesh) {
		mesh = p_mesh;
	}
	// Requested even when the same mesh is assigned again, unlike set_texture, which returns early
	// on an equal texture.
	update();
}

void MeshInstance2D::set_texture(const Ref<Texture> &p_texture) {
	if (texture == p_texture) {
		return;
	}
	texture = p_texture;
	update();
	// Emitted after the member is assigned, so a handler that calls get_texture() already receives
	// the new texture.
	emit_signal("texture_changed");
}

void MeshInstance2D::set_normal_map(const Ref<Texture> &p_normal_map) {
	if (normal_map != p_normal_map) {
		normal_map = p_normal_map;
	}
	update();
}

void MeshInstance2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_mesh", &MeshInstance2D::set_mesh);
	ClassDB::bind_method("get_mesh", &MeshInstance2D::get_mesh);
	ClassDB::bind_method("set_texture", &MeshInstance2D::set_texture);
	ClassDB::bind_method("get_texture", &MeshInstance2D::get_texture);
	ClassDB::bind_method("set_normal_map", &MeshInstance2D::set_normal_map);
	ClassDB::bind_method("get_normal_map", &MeshInstance2D::get_normal_map);
	ClassDB::add_signal(cls, MethodSignature("texture_changed"));
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh",
			"get_mesh");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_normal_map", "get_normal_map");
}
