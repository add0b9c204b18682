/*
 * Ties a 3D collision shape resource to its physics server shape and builds its debug line mesh on
 * demand. A kind creates the server shape through the constructor argument and sends its data from
 * then on; a change drops the cached mesh, and the next request builds it again from the kind's
 * outline. Server calls are skipped when no server or handle exists.
 */
#include "scene/resources/shape.h"

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "core/os/os.h"
#include "scene/main/scene_tree.h"
#include "scene/resources/mesh.h"

void Shape::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_margin", &Shape::set_margin);
	ClassDB::bind_method("get_margin", &Shape::get_margin);
	ClassDB::bind_method("get_debug_mesh", &Shape::get_debug_mesh);

	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin", PROPERTY_HINT_RANGE, "0.001,10,0.001"),
			"set_margin", "get_margin");
}

void Shape::register_base_extension() {
	ClassDB::register_resource_extension(StringName("shape"), StringName("Shape"));
}

RID Shape::create_server_shape(PhysicsServer::ShapeType p_type) {
	PhysicsServer *server = PhysicsServer::get_singleton();
	return server ? server->shape_create(p_type) : RID();
}

void Shape::send_data(const Variant &p_data) {
	PhysicsServer *server = PhysicsServer::get_singleton();
	if (server && shape.is_valid()) {
		server->shape_set_data(shape, p_data);
	}
}

void Shape::shape_changed() {
	emit_changed();
	debug_mesh_cache.unref();
}

// Step 0 gives (0, radius) and step 90 about (radius, 0), so the outline starts on the second axis
// and turns towards the first.
Vector2 Shape::circle_point(int p_step, real_t p_radius) {
	const float angle = float(double(p_step) * Math_PI / 180.0);
	return Vector2(Math::sin(angle), Math::cos(angle)) * p_radius;
}

Shape::Shape(RID p_shape) :
		shape(p_shape) {}

Ref<ArrayMesh> Shape::get_debug_mesh() {
	if (debug_mesh_cache.is_valid()) {
		return debug_mesh_cache;
	}
	const Vector<Vector3> lines = get_debug_mesh_lines();
	// The cache is set first, so an empty outline also yields, and keeps, one mesh.
	debug_mesh_cache.create_new();
	if (!lines.empty()) {
		PoolVector3Array points;
		points.resize(lines.size());
		{
			// The write access ends with this block, before the points are handed on in the
			// arrays.
			PoolVector3Array::Write w = points.write();
			for (int i = 0; i < lines.size(); i++) {
				w[i] = lines[i];
			}
		}
		Array arrays;
		arrays.resize(Mesh::ARRAY_MAX);
		arrays[Mesh::ARRAY_VERTEX] = points;

		OS *os = OS::get_singleton();
		// The tree supplies the debug material; a main loop of another type gives null and the
		// mesh stays without one.
		SceneTree *tree = os ? Object::cast_to<SceneTree>(os->get_main_loop()) : nullptr;

		debug_mesh_cache->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, arrays, Array(), Mesh::ARRAY_COMPRESS_DEFAULT);
		if (tree) {
			// Surface 0 exists only after the call above has added it.
			debug_mesh_cache->surface_set_material(0, tree->collision_debug_material());
		}
	}
	return debug_mesh_cache;
}

void Shape::set_margin(real_t p_margin) {
	// Stored even without a server, so the getter still answers.
	margin = p_margin;
	PhysicsServer *server = PhysicsServer::get_singleton();
	if (server && shape.is_valid()) {
		server->shape_set_margin(shape, p_margin);
	}
}

Shape::~Shape() {
	// Asked for again rather than remembered, since the server may be gone when the last reference
	// drops.
	PhysicsServer *server = PhysicsServer::get_singleton();
	if (server && shape.is_valid()) {
		server->free_rid(shape);
	}
}
