#ifndef ZARVO_SHAPE_BULLET_H
#define ZARVO_SHAPE_BULLET_H

#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

#include "core/map.h"
#include "core/math/plane.h"
#include "core/pool_vector.h"
#include "core/variant.h"
#include "modules/bullet/rid_bullet.h"
#include "servers/physics_server.h"

class btBvhTriangleMeshShape;
class btCollisionShape;
class btTriangleMesh;
class ShapeBullet;

// What a shape asks of the collision objects that use it: they build their own Bullet
// shapes from it and are told synchronously when its data changes.
class ShapeOwnerBullet {
public:
	// The first slot holding p_shape, -1 when none.
	virtual int find_shape_index(ShapeBullet *p_shape) = 0;
	// The shape in slot p_index changed; the Bullet shapes built from it point into data
	// the change replaced, so every slot holding it is rebuilt.
	virtual void on_shape_changed(int p_index) = 0;
	virtual void rebuild_shapes() = 0;
	virtual void remove_shape_full(ShapeBullet *p_shape) = 0;
	virtual ~ShapeOwnerBullet() {}
};

// A piece of collision geometry of the Bullet server. It never enters a world: it keeps
// its own description and builds a fresh Bullet shape for each user, at that user's scale.
class ShapeBullet : public RIDBullet {
	// Each owner with the number of its slots that hold this shape.
	Map<ShapeOwnerBullet *, int> owners;

protected:
	real_t margin = 0.04f;

	// Tells every owner, in owner order, that the shape changed.
	void notify_owners();
	// The preparation every built shape gets: this shape as its user pointer, the margin.
	btCollisionShape *prepare(btCollisionShape *p_shape) const;

public:
	virtual ~ShapeBullet();

	// A new Bullet shape that the caller owns, valid until this shape's next change.
	virtual btCollisionShape *build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) = 0;
	virtual void set_data(const Variant &p_data) = 0;
	virtual Variant get_data() const = 0;
	virtual PhysicsServer::ShapeType get_type() const = 0;

	void set_margin(real_t p_margin);
	real_t get_margin() const { return margin; }

	void add_owner(ShapeOwnerBullet *p_owner);
	void remove_owner(ShapeOwnerBullet *p_owner, bool p_permanently = false);
	bool is_owner(ShapeOwnerBullet *p_owner) const { return owners.has(p_owner); }
	const Map<ShapeOwnerBullet *, int> &get_owners() const { return owners; }
};

class PlaneShapeBullet : public ShapeBullet {
	Plane plane;

public:
	btCollisionShape *build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override { return plane; }
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_PLANE; }
};

class RayShapeBullet : public ShapeBullet {
	real_t length = 1;
	bool slips_on_slope = false;

public:
	btCollisionShape *build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_RAY; }
};

class SphereShapeBullet : public ShapeBullet {
	real_t radius = 0;

public:
	btCollisionShape *build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override { return radius; }
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_SPHERE; }
};

class BoxShapeBullet : public ShapeBullet {
	Vector3 half_extents;

public:
	btCollisionShape *build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override { return half_extents; }
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_BOX; }
};

// Capsules and cylinders take the same dictionary of "radius" and "height".
class RoundShapeBullet : public ShapeBullet {
protected:
	real_t height = 0;
	real_t radius = 0;

public:
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

class CapsuleShapeBullet : public RoundShapeBullet {
public:
	btCollisionShape *build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) override;
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CAPSULE; }
};

class CylinderShapeBullet : public RoundShapeBullet {
public:
	btCollisionShape *build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) override;
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CYLINDER; }
};

class ConvexPolygonShapeBullet : public ShapeBullet {
	// Read in place by the point clouds built from it.
	btAlignedObjectArray<btVector3> vertices;

public:
	btCollisionShape *build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONVEX_POLYGON; }
};

class ConcavePolygonShapeBullet : public ShapeBullet {
	// One BVH for every user: each gets a scaled wrapper around it.
	btBvhTriangleMeshShape *mesh_shape = nullptr;
	btTriangleMesh *triangle_mesh = nullptr;
	PoolVector<Vector3> faces;

	void delete_mesh();

public:
	~ConcavePolygonShapeBullet() override;

	void setup(const PoolVector<Vector3> &p_faces);
	btBvhTriangleMeshShape *get_mesh_shape() const { return mesh_shape; }

	btCollisionShape *build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override { return faces; }
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONCAVE_POLYGON; }
};

class HeightMapShapeBullet : public ShapeBullet {
	PoolVector<real_t> heights;
	// The heights' elements, which height fields read in place. The block never moves
	// while this shape holds it: a vector sharing it copies before it resizes or writes.
	// (A Read access kept here would lock the block and refuse the sharer's resize.)
	const real_t *heights_data = nullptr;
	int32_t width = 0;
	int32_t depth = 0;
	real_t min_height = 0;
	real_t max_height = 0;

public:
	btCollisionShape *build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_HEIGHTMAP; }

	int32_t get_width() const { return width; }
	int32_t get_depth() const { return depth; }
	real_t get_min_height() const { return min_height; }
	real_t get_max_height() const { return max_height; }
	PoolVector<real_t> get_heights() const { return heights; }
};

// The shape of a type number, null for a number without a kind.
ShapeBullet *create_shape_bullet(PhysicsServer::ShapeType p_type);

#endif // ZARVO_SHAPE_BULLET_H
