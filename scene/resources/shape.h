#ifndef ZARVO_SHAPE_H
#define ZARVO_SHAPE_H

// The base of every 3D collision shape resource. Each one owns one shape in the 3D
// physics server, pushes its data there on every change, and draws itself as a line mesh
// for collision debugging, kept until the next change.

#include "core/math/vector2.h"
#include "core/resource.h"
#include "core/vector.h"
#include "servers/physics_server.h"

class ArrayMesh;

class Shape : public Resource {
	ZARVO_CLASS(Shape, Resource);

	RID shape;
	real_t margin = 0.04f;
	Ref<ArrayMesh> debug_mesh_cache;

protected:
	static void register_methods();

	// Asks the physics server for a new shape of the kind's type. Without a server there
	// is nothing to own: the handle stays empty and no data is sent anywhere.
	static RID create_server_shape(PhysicsServer::ShapeType p_type);
	// Hands the kind's data to the server shape.
	void send_data(const Variant &p_data);
	// Emits "changed" and drops the cached debug mesh.
	void shape_changed();

	// The point of a round outline at step p_step (p_step degrees) on a circle of
	// radius p_radius: (sin, cos) of the angle, each taken in float.
	static Vector2 circle_point(int p_step, real_t p_radius);

	explicit Shape(RID p_shape);

public:
	static void register_base_extension();
	String base_extension() const override { return "shape"; }
	String get_saved_class() const override { return "Shape"; }

	RID get_rid() const override { return shape; }

	// Makes the server shape and the resource agree after a parameter changed.
	virtual void commit_shape() { shape_changed(); }
	// The outline in local coordinates, two points per segment.
	virtual Vector<Vector3> get_debug_mesh_lines() = 0;

	Ref<ArrayMesh> get_debug_mesh();

	void set_margin(real_t p_margin);
	real_t get_margin() const { return margin; }

	~Shape() override;
};

#endif // ZARVO_SHAPE_H
