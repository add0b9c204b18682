/*
 * Turns shape data from the server into Bullet collision shapes and tells the owners of a shape
 * when it changes. A set_data call stores the new values first and calls notify_owners last,
 * because an owner may rebuild at once and build_bullet_shape reads the stored values. Each build
 * makes a new Bullet shape for one scale and extra edge, so a single ShapeBullet can serve owners
 * of different scales. The Bullet shapes for convex, concave and height map data refer to memory
 * held by their ShapeBullet, which therefore has to outlive them.
 */
#include "modules/bullet/shape_bullet.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexPointCloudShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>

#include <cstring>

#include "core/dictionary.h"
#include "core/image.h"
#include "core/reference.h"
#include "core/vector.h"
#include "modules/bullet/bt_ray_shape.h"
#include "modules/bullet/bullet_types_converter.h"

ShapeBullet::~ShapeBullet() {
	// The owners free their slots before a shape goes (the server's free does that); they
	// are not called from here.
	owners.clear();
}

// The user pointer leads from a Bullet shape back to the ShapeBullet it came from. The cast is
// needed because Bullet stores a non-const pointer while this method is const.
btCollisionShape *ShapeBullet::prepare(btCollisionShape *p_shape) const {
	p_shape->setUserPointer(const_cast<ShapeBullet *>(this));
	p_shape->setMargin(margin);
	return p_shape;
}

void ShapeBullet::notify_owners() {
	// An owner rebuilding its shapes may change the map; walk what it held on entry.
	Vector<ShapeOwnerBullet *> list;
	for (const Map<ShapeOwnerBullet *, int>::Element *e = owners.front(); e; e = e->next()) {
		list.push_back(e->key());
	}
	for (int i = 0; i < list.size(); i++) {
		ShapeOwnerBullet *owner = list[i];
		// An earlier owner's rebuild may have dropped this one from the map, and its pointer may
		// then be stale, so it is checked before use. An owner with the shape in two slots is
		// still one key and is called once.
		if (owners.has(owner)) {
			owner->on_shape_changed(owner->find_shape_index(this));
		}
	}
}

// The margin is copied into a Bullet shape when it is built, so shapes already in use keep the old
// one until their owners rebuild.
void ShapeBullet::set_margin(real_t p_margin) {
	margin = p_margin;
	notify_owners();
}

void ShapeBullet::add_owner(ShapeOwnerBullet *p_owner) {
	Map<ShapeOwnerBullet *, int>::Element *e = owners.find(p_owner);
	if (e) {
		e->value()++;
	} else {
		owners.insert(p_owner, 1);
	}
}

// Undoes one add_owner. An owner added twice has count 2, drops to 1 on the first call and is
// erased on the second; p_permanently erases it at once, whatever the count. An unknown owner is
// ignored.
void ShapeBullet::remove_owner(ShapeOwnerBullet *p_owner, bool p_permanently) {
	Map<ShapeOwnerBullet *, int>::Element *e = owners.find(p_owner);
	if (!e) {
		return;
	}
	e->value()--;
	if (p_permanently || e->value() <= 0) {
		owners.erase(e);
	}
}

// Plane.

btCollisionShape *PlaneShapeBullet::build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) {
	(void)p_implicit_scale;
	(void)p_extra_edge;
	// A zero normal has no direction to normalise: such a plane collides with nothing.
	if (plane.normal == Vector3()) {
		return prepare(new btEmptyShape);
	}
	return prepare(new btStaticPlaneShape(to_bullet(plane.normal), plane.d));
}

void PlaneShapeBullet::set_data(const Variant &p_data) {
	// A value of another type is not refused: it resets the plane to the default one.
	plane = p_data.get_type() == Variant::PLANE ? Plane(p_data) : Plane();
	notify_owners();
}

// Ray.

btCollisionShape *RayShapeBullet::build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) {
	// The extra edge is added after scaling and so is not scaled itself: length 2, y scale 1.5 and
	// extra 0.1 give 3.1.
	btRayShape *shape = new btRayShape(length * p_implicit_scale.y() + p_extra_edge);
	shape->setSlipsOnSlope(slips_on_slope);
	// The margin comes last: it refreshes the ray's cached tip.
	return prepare(shape);
}

void RayShapeBullet::set_data(const Variant &p_data) {
	Dictionary d = p_data;
	const bool l_slips_on_slope = d.get("slips_on_slope");
	const real_t l_length = d.get("length");
	// The check runs on locals, so a negative length leaves the old data in place and the owners
	// are not told.
	ERR_FAIL_COND(l_length < 0);
	slips_on_slope = l_slips_on_slope;
	length = l_length;
	notify_owners();
}

Variant RayShapeBullet::get_data() const {
	Dictionary d;
	d["length"] = length;
	d["slips_on_slope"] = slips_on_slope;
	return d;
}

// Sphere.

btCollisionShape *SphereShapeBullet::build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) {
	// A Bullet sphere has one radius, so only the x scale counts: radius 0.5 with scale (2, 3, 1)
	// and extra 0.1 gives 1.1.
	return prepare(new btSphereShape(radius * p_implicit_scale.x() + p_extra_edge));
}

void SphereShapeBullet::set_data(const Variant &p_data) {
	const real_t l_radius = p_data;
	ERR_FAIL_COND(l_radius < 0);
	radius = l_radius;
	notify_owners();
}

// Box.

btCollisionShape *BoxShapeBullet::build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) {
	const btVector3 extra(p_extra_edge, p_extra_edge, p_extra_edge);
	// Bullet takes half extents as well, so the extra edge is added on each side: a half extent of
	// 1 at scale 2 with extra 0.1 becomes 2.1, and the full width grows by 0.2.
	return prepare(new btBoxShape(to_bullet(half_extents) * p_implicit_scale + extra));
}

void BoxShapeBullet::set_data(const Variant &p_data) {
	Vector3 l_half_extents;
	if (p_data.get_type() == Variant::VECTOR3) {
		l_half_extents = p_data;
	} else if (p_data.get_type() == Variant::VECTOR2) {
		const Vector2 flat = p_data;
		l_half_extents = Vector3(flat.x, flat.y, 0);
	}
	ERR_FAIL_COND(l_half_extents.x < 0 || l_half_extents.y < 0 || l_half_extents.z < 0);
	half_extents = l_half_extents;
	notify_owners();
}

// Capsule and cylinder.

void RoundShapeBullet::set_data(const Variant &p_data) {
	Dictionary d = p_data;
	ERR_FAIL_COND(!d.has("radius"));
	ERR_FAIL_COND(!d.has("height"));
	const real_t l_radius = d["radius"];
	const real_t l_height = d["height"];
	ERR_FAIL_COND(l_radius < 0 || l_height < 0);
	radius = l_radius;
	height = l_height;
	notify_owners();
}

// The keys match those that set_data requires, so the result can be passed back to it.
Variant RoundShapeBullet::get_data() const {
	Dictionary d;
	d["radius"] = radius;
	d["height"] = height;
	return d;
}

btCollisionShape *CapsuleShapeBullet::build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) {
	// The axis is local Z, but the height scales with y. The capsule keeps Bullet's own
	// margin: its radius is the margin.
	btCollisionShape *shape = new btCapsuleShapeZ(radius * p_implicit_scale.x() + p_extra_edge, height * p_implicit_scale.y() + p_extra_edge);
	// The user pointer is set directly, because prepare would also call setMargin.
	shape->setUserPointer(this);
	return shape;
}

btCollisionShape *CylinderShapeBullet::build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) {
	const btScalar r = radius * p_implicit_scale.x() + p_extra_edge;
	// Bullet wants half the height along Y, so the extra edge is halved with it: height 2, y scale
	// 1.5 and extra 0.1 give (3 + 0.1) / 2 = 1.55.
	return prepare(new btCylinderShape(btVector3(r, (height * p_implicit_scale.y() + p_extra_edge) / 2, r)));
}

// Convex polygon.

btCollisionShape *ConvexPolygonShapeBullet::build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) {
	(void)p_extra_edge;
	if (!vertices.size()) {
		return prepare(new btEmptyShape);
	}
	// Bullet keeps the pointer to the points and does not copy them, so vertices must stay in
	// place while the shape is in use. The scale starts at 1 and is set just below, which also
	// recomputes the bounds.
	btConvexPointCloudShape *shape = new btConvexPointCloudShape(&vertices[0], vertices.size(), btVector3(1, 1, 1), true);
	shape->setLocalScaling(p_implicit_scale);
	return prepare(shape);
}

void ConvexPolygonShapeBullet::set_data(const Variant &p_data) {
	const PoolVector<Vector3> points = p_data;
	const int count = points.size();
	vertices.resize(count);
	PoolVector<Vector3>::Read r = points.read();
	for (int i = 0; i < count; i++) {
		vertices[i] = btVector3(r[i].x, r[i].y, r[i].z);
		vertices[i].setW(0);
	}
	// Shapes built earlier point into the vertex storage, which the resize may have moved, so the
	// owners have to rebuild now.
	notify_owners();
}

Variant ConvexPolygonShapeBullet::get_data() const {
	const int count = vertices.size();
	Vector<Vector3> points;
	points.resize(count);
	Vector3 *w = points.ptrw();
	for (int i = count - 1; i >= 0; i--) {
		const btVector3 &v = vertices[i];
		w[i] = Vector3(v.x(), v.y(), v.z());
	}
	return points;
}

// Concave polygon.

ConcavePolygonShapeBullet::~ConcavePolygonShapeBullet() {
	delete_mesh();
}

// The triangle mesh and the mesh shape are created together, so testing one covers both. Bullet's
// mesh shape owns neither the triangles nor the info map, so both are deleted here. The map has to
// be fetched before its shape is deleted; it is null when no edge info was generated, and deleting
// null does nothing.
void ConcavePolygonShapeBullet::delete_mesh() {
	if (!mesh_shape) {
		return;
	}
	delete triangle_mesh;
	triangle_mesh = nullptr;
	delete mesh_shape->getTriangleInfoMap();
	delete mesh_shape;
	mesh_shape = nullptr;
}

void ConcavePolygonShapeBullet::set_data(const Variant &p_data) {
	// A PoolVector3Array value is shared, anything else converted.
	setup(p_data);
}

void ConcavePolygonShapeBullet::setup(const PoolVector<Vector3> &p_faces) {
	faces = p_faces;
	// The old mesh goes even if the new faces are then refused. With 0 or 4 points mesh_shape
	// stays null, build_bullet_shape yields an empty shape, and the owners are still notified.
	delete_mesh();

	const int src_face_count = faces.size();
	if (src_face_count > 0) {
		if (src_face_count % 3) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"src_face_count % 3\" is true.");
		} else {
			triangle_mesh = new btTriangleMesh;
			// Despite its name the count is in points, three to a triangle: 6 points make two
			// triangles.
			triangle_mesh->preallocateVertices(src_face_count);
			PoolVector<Vector3>::Read r = faces.read();
			for (int i = 0; i < src_face_count; i += 3) {
				// Bullet's winding is the reverse of ours.
				triangle_mesh->addTriangle(to_bullet(r[i + 2]), to_bullet(r[i + 1]), to_bullet(r[i]), false);
			}
			mesh_shape = new btBvhTriangleMeshShape(triangle_mesh, true, true);
			if (define_bool_setting("physics/3d/smooth_trimesh_collision", false)) {
				// Only mesh_shape keeps the pointer to this map, and delete_mesh gets it back from
				// there.
				btTriangleInfoMap *map = new btTriangleInfoMap;
				btGenerateInternalEdgeInfo(mesh_shape, map);
			}
		}
	} else {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "The faces count are 0, the mesh shape cannot be created");
	}
	notify_owners();
}

btCollisionShape *ConcavePolygonShapeBullet::build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) {
	(void)p_extra_edge;
	btCollisionShape *shape;
	if (mesh_shape) {
		// The wrapper adds a scale to the shared mesh, so owners with different scales use one
		// triangle tree without rebuilding it. It does not own mesh_shape.
		shape = new btScaledBvhTriangleMeshShape(mesh_shape, p_implicit_scale);
	} else {
		shape = new btEmptyShape;
	}
	shape->setLocalScaling(p_implicit_scale);
	prepare(shape);
	// Triangle meshes collide without margin, whatever the shape's.
	shape->setMargin(0);
	return shape;
}

// Height map.

btCollisionShape *HeightMapShapeBullet::build_bullet_shape(const btVector3 &p_implicit_scale, real_t p_extra_edge) {
	(void)p_extra_edge;
	btCollisionShape *shape;
	if (heights.size()) {
		// Bullet reads the samples in place through heights_data, as 32-bit floats, with Y as the
		// height axis. It centres the field between the two limits: with 0 and 5, a sample of 2.5
		// lies at the local origin.
		btHeightfieldTerrainShape *field = new btHeightfieldTerrainShape(width, depth, heights_data, 1, min_height, max_height, 1, PHY_FLOAT, false);
		// Stores height ranges for blocks of 16 by 16 cells, which lets ray casts pass over blocks
		// they cannot hit. It reads the samples now, so they have to be in place.
		field->buildAccelerator(16);
		shape = field;
	} else {
		// No heights stored yet: nothing for a height field to read.
		shape = new btEmptyShape;
	}
	shape->setLocalScaling(p_implicit_scale);
	return prepare(shape);
}

void HeightMapShapeBullet::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type() != Variant::DICTIONARY);
	Dictionary d = p_data;
	ERR_FAIL_COND(!d.has("width"));
	ERR_FAIL_COND(!d.has("depth"));
	ERR_FAIL_COND(!d.has("heights"));

	const bool has_min = d.has("min_height");
	const bool has_max = d.has("max_height");
	real_t l_min_height = has_min ? real_t(d["min_height"]) : 0;
	real_t l_max_height = has_max ? real_t(d["max_height"]) : 0;
	// A missing limit counts as 0 here, so a min_height of 1 given without a max_height is
	// refused.
	ERR_FAIL_COND(l_min_height > l_max_height);

	const int l_width = d["width"];
	const int l_depth = d["depth"];
	ERR_FAIL_COND(l_width < 2);
	ERR_FAIL_COND(l_depth < 2);

	const Variant l_heights_value = d["heights"];
	PoolVector<real_t> l_heights;
	if (l_heights_value.get_type() == Variant::POOL_REAL_ARRAY) {
		l_heights = l_heights_value;
	} else if (l_heights_value.get_type() == Variant::OBJECT) {
		Ref<Image> l_image = Ref<Image>::from_variant(l_heights_value);
		ERR_FAIL_COND(l_image.is_null());
		ERR_FAIL_COND(l_image->get_format() != Image::FORMAT_RF);
		const PoolVector<uint8_t> l_image_data = l_image->get_data();
		const int64_t l_pixels = int64_t(l_image->get_width()) * int64_t(l_image->get_height());
		// The pixels are read from the image's bytes: exactly one float each.
		if (int64_t(l_image_data.size()) != l_pixels * 4) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"l_image_data.size() != l_image_width * l_image_height * 4\" is true.");
			return;
		}
		l_heights.resize(int(l_pixels));
		if (l_pixels) {
			PoolVector<real_t>::Write w = l_heights.write();
			PoolVector<uint8_t>::Read r = l_image_data.read();
			if (!w.ptr()) {
				return; // The pool reported the failed allocation.
			}
			memcpy(w.ptr(), r.ptr(), size_t(l_pixels) * 4);
		}
	} else {
		ERR_FAIL();
	}

	// In 64 bits: a product past the 32-bit range must not wrap onto the count.
	if (int64_t(l_heights.size()) != int64_t(l_width) * int64_t(l_depth)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"l_heights.size() != (l_width * l_depth)\" is true.");
		return;
	}

	// One given limit is enough to skip the scan. Both limits start at 0, so the range found
	// includes 0: heights 2, 5 and 3 give 0 to 5, and -4 and -1 give -4 to 0.
	if (!has_min && !has_max) {
		PoolVector<real_t>::Read r = l_heights.read();
		for (int i = 0; i < l_heights.size(); i++) {
			const real_t h = r[i];
			if (h < l_min_height) {
				l_min_height = h;
			} else if (h > l_max_height) {
				l_max_height = h;
			}
		}
	}

	// Everything has been checked by now, so a refused call leaves the previous height map whole.
	heights = l_heights;
	// The pointer is used long after this temporary read access ends. It depends on the heights
	// member keeping the buffer, so the two must be replaced together.
	heights_data = heights.read().ptr();
	width = l_width;
	depth = l_depth;
	min_height = l_min_height;
	max_height = l_max_height;
	notify_owners();
}

// Height maps cannot be read back: the call reports an error and returns an empty Variant.
Variant HeightMapShapeBullet::get_data() const {
	ERR_FAIL_V(Variant());
}

ShapeBullet *create_shape_bullet(PhysicsServer::ShapeType p_type) {
	switch (p_type) {
		case PhysicsServer::SHAPE_PLANE:
			return new_object<PlaneShapeBullet>();
		case PhysicsServer::SHAPE_RAY:
			return new_object<RayShapeBullet>();
		case PhysicsServer::SHAPE_SPHERE:
			return new_object<SphereShapeBullet>();
		case PhysicsServer::SHAPE_BOX:
			return new_object<BoxShapeBullet>();
		case PhysicsServer::SHAPE_CAPSULE:
			return new_object<CapsuleShapeBullet>();
		case PhysicsServer::SHAPE_CYLINDER:
			return new_object<CylinderShapeBullet>();
		case PhysicsServer::SHAPE_CONVEX_POLYGON:
			return new_object<ConvexPolygonShapeBullet>();
		case PhysicsServer::SHAPE_CONCAVE_POLYGON:
			return new_object<ConcavePolygonShapeBullet>();
		case PhysicsServer::SHAPE_HEIGHTMAP:
			return new_object<HeightMapShapeBullet>();
		// Types without a class here give null without an error report, so the caller has to test
		// for it.
		default:
			return nullptr;
	}
}
