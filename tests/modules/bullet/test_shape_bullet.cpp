// The Bullet server's shapes: each kind's data, its checks and texts, the Bullet shape it
// builds beside the same Bullet shape made directly, and the owners it keeps informed.
#include <gtest/gtest.h>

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
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/reference.h"
#include "modules/bullet/bt_ray_shape.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/bullet_types_converter.h"
#include "modules/bullet/shape_bullet.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/modules/bullet/bullet_test_helpers.h"
#include "tests/test_utils.h"

namespace {

// Drives shapes through a BulletPhysicsServer the way the engine does: a RID is created, data goes
// in as a Variant, and the ShapeBullet behind the RID is then asked for its data or for a
// btCollisionShape. Results are held against shapes made straight from Bullet, against literal
// numbers, or against the text of the reports that ReportCapture gathers. SlotOwner stands on the
// receiving side: it registers with a shape, counts the changes it is told of and holds the Bullet
// shapes rebuilt for its slots. The fixture gives a test a new server and frees the shapes from
// make() before that server, so pointers from make() last only until the test ends.
class BulletShapeTest : public ::testing::Test {
protected:
	BulletPhysicsServer *server = nullptr;
	std::vector<RID> made;

	void SetUp() override { server = new_object<BulletPhysicsServer>(); }
	// The RIDs go first because free_rid needs a living server. A test must not free a RID that
	// came from make(), or it would be freed a second time here; RIDs created straight on the
	// server are the test's own to free.
	void TearDown() override {
		for (RID rid : made) {
			server->free_rid(rid);
		}
		free_object(server);
	}
	// Nil means that shape_set_data is not called at all, so the shape keeps the values it was
	// constructed with. An empty Dictionary or an empty array is not nil and does get set, which
	// several tests rely on. The returned pointer still belongs to the server.
	ShapeBullet *make(PhysicsServer::ShapeType p_type, const Variant &p_data = Variant()) {
		RID rid = server->shape_create(p_type);
		made.push_back(rid);
		if (p_data.get_type() != Variant::NIL) {
			server->shape_set_data(rid, p_data);
		}
		return server->get_shape(rid);
	}
};

// Capsules and cylinders take the same two keys. For a capsule the height is that of the straight
// middle part without the caps, as the getHalfHeight() check further down shows.
Dictionary round(real_t p_radius, real_t p_height) {
	Dictionary d;
	d["radius"] = p_radius;
	d["height"] = p_height;
	return d;
}

// The order is kept, and it matters for concave shapes, where three points in a row make one face.
PoolVector<Vector3> points(const std::vector<Vector3> &p_points) {
	PoolVector<Vector3> array;
	for (const Vector3 &p : p_points) {
		array.push_back(p);
	}
	return array;
}

PoolVector<real_t> reals(const std::vector<real_t> &p_values) {
	PoolVector<real_t> array;
	for (real_t v : p_values) {
		array.push_back(v);
	}
	return array;
}

// The parameters are Variants rather than typed values so that the refusal rows can pass an image,
// a null object or a plain string as the heights.
Dictionary height_map(const Variant &p_width, const Variant &p_depth, const Variant &p_heights) {
	Dictionary d;
	d["width"] = p_width;
	d["depth"] = p_depth;
	d["heights"] = p_heights;
	return d;
}

// Exact on purpose, with no tolerance: both sides are expected to reach the same floats. Bullet's
// own == would also compare the fourth, unused float.
bool same_vector(const btVector3 &p_a, const btVector3 &p_b) {
	return p_a.x() == p_b.x() && p_a.y() == p_b.y() && p_a.z() == p_b.z();
}

// Builds each row's shape twice, once through the server and once from Bullet directly, and
// compares type, margin, scaling and bounds without rounding.
TEST_F(BulletShapeTest, EachKindBuildsTheBulletShapeMadeDirectly) {
	const std::vector<Vector3> hull = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 3) };
	const std::vector<Vector3> triangles = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(2, 1, 0), Vector3(0, 1, 2) };
	// btConvexPointCloudShape keeps a pointer to its points instead of copying them, so this array
	// has to outlive the reference shape built in the table.
	btAlignedObjectArray<btVector3> reference_hull;
	for (const Vector3 &p : hull) {
		reference_hull.push_back(btVector3(p.x, p.y, p.z));
	}
	btTriangleMesh reference_mesh;
	for (size_t i = 0; i < triangles.size(); i += 3) {
		// The corners go in last to first, because the server's mesh reverses each face too.
		// ConcaveFacesBuildOneSharedReversedMesh checks that order vertex by vertex.
		reference_mesh.addTriangle(to_bullet(triangles[i + 2]), to_bullet(triangles[i + 1]), to_bullet(triangles[i]));
	}
	// Holds a pointer to reference_mesh, and the scaled reference shape in turn points at this
	// one, so the three must be declared in this order to be destroyed safely in reverse.
	btBvhTriangleMeshShape reference_bvh(&reference_mesh, true, true);
	// Bullet's height field reads its samples through the pointer it is given, so this array must
	// live as long as the reference shape.
	const float field[] = { 1, 2, 3, 4 };
	Dictionary ray;
	ray["length"] = 2.0f;
	ray["slips_on_slope"] = true;

	struct Row {
		const char *name;
		PhysicsServer::ShapeType type;
		Variant data;
		// The components mostly differ so that a row shows which axis is read. The ray takes y,
		// giving 2 * 3 + 0.1 = 6.1, and the sphere takes x, giving 1.5 * 2 + 0.1 = 3.1. The plane
		// ignores its scale.
		btVector3 scale;
		// Extra size added after scaling: the box's y becomes 2 * 2 + 0.05 = 4.05. The plane,
		// convex, concave and height map rows pass a value that must have no effect, since their
		// references leave it out.
		float edge;
		// A function rather than a finished shape, so that a new reference is made when the row
		// runs and the loop can own it.
		std::function<btCollisionShape *()> reference;
	};
	const std::vector<Row> rows = {
		{ "plane", PhysicsServer::SHAPE_PLANE, Plane(Vector3(0, 2, 0), 3), btVector3(2, 2, 2), 0.5f,
				[] { return new btStaticPlaneShape(btVector3(0, 2, 0), 3); } },
		{ "ray", PhysicsServer::SHAPE_RAY, ray, btVector3(1, 3, 5), 0.1f, [] { return new btRayShape(2 * 3 + 0.1f); } },
		{ "sphere", PhysicsServer::SHAPE_SPHERE, 1.5f, btVector3(2, 5, 5), 0.1f, [] { return new btSphereShape(1.5f * 2 + 0.1f); } },
		{ "box", PhysicsServer::SHAPE_BOX, Vector3(1, 2, 3), btVector3(1, 2, 3), 0.05f,
				[] { return new btBoxShape(btVector3(1.05f, 4.05f, 9.05f)); } },
		{ "capsule", PhysicsServer::SHAPE_CAPSULE, round(1, 2), btVector3(2, 3, 4), 0, [] { return new btCapsuleShapeZ(2, 6); } },
		{ "cylinder", PhysicsServer::SHAPE_CYLINDER, round(1, 2), btVector3(1, 1, 1), 0.05f,
				[] { return new btCylinderShape(btVector3(1.05f, 1.025f, 1.05f)); } },
		{ "convex", PhysicsServer::SHAPE_CONVEX_POLYGON, points(hull), btVector3(2, 1, 0.5f), 0.3f, [&] {
			 btConvexPointCloudShape *shape = new btConvexPointCloudShape(&reference_hull[0], reference_hull.size(), btVector3(1, 1, 1));
			 // The server's points are expected to stay unscaled, with the scale set on the Bullet
			 // shape; getLocalScaling() is compared below.
			 shape->setLocalScaling(btVector3(2, 1, 0.5f));
			 return shape;
		 } },
		{ "concave", PhysicsServer::SHAPE_CONCAVE_POLYGON, points(triangles), btVector3(1, 2, 3), 0.3f,
				[&] { return new btScaledBvhTriangleMeshShape(&reference_bvh, btVector3(1, 2, 3)); } },
		{ "height map", PhysicsServer::SHAPE_HEIGHTMAP, height_map(2, 2, reals({ 1, 2, 3, 4 })), btVector3(1, 2, 1), 0.3f, [&] {
			 // The range is 0 to 4 although the lowest sample is 1, because the server's range
			 // starts from zero when no sample is below it. The up axis 1 is y.
			 btHeightfieldTerrainShape *shape = new btHeightfieldTerrainShape(2, 2, field, 1, 0, 4, 1, PHY_FLOAT, false);
			 shape->setLocalScaling(btVector3(1, 2, 1));
			 return shape;
		 } },
	};
	for (const Row &row : rows) {
		ShapeBullet *shape = make(row.type, row.data);
		// The caller owns what build_bullet_shape returns; the ShapeBullet itself stays with the
		// server.
		std::unique_ptr<btCollisionShape> ours(shape->build_bullet_shape(row.scale, row.edge));
		std::unique_ptr<btCollisionShape> theirs(row.reference());
		// The margins every kind sets (the capsule keeps Bullet's own).
		if (row.type == PhysicsServer::SHAPE_CONCAVE_POLYGON) {
			// Margins have to be set before the bounds are read, as they can widen them.
			theirs->setMargin(0);
		} else if (row.type != PhysicsServer::SHAPE_CAPSULE) {
			theirs->setMargin(0.04f);
		}
		EXPECT_EQ(ours->getShapeType(), theirs->getShapeType()) << row.name;
		// Bullet's sphere answers getMargin() with its radius, so the sphere row compares 3.1 here
		// and not 0.04.
		EXPECT_EQ(ours->getMargin(), theirs->getMargin()) << row.name;
		EXPECT_TRUE(same_vector(ours->getLocalScaling(), theirs->getLocalScaling())) << row.name;
		// The user pointer is the way back from a Bullet shape to the ShapeBullet that built it.
		EXPECT_EQ(ours->getUserPointer(), shape) << row.name;
		// Turned by 0.4 radians about a diagonal and moved off the origin, so that the bounds mix
		// the axes and a wrong extent is likely to show.
		btTransform place(btQuaternion(btVector3(1, 1, 0).normalized(), 0.4f), btVector3(1, -2, 3));
		btVector3 our_min, our_max, their_min, their_max;
		ours->getAabb(place, our_min, our_max);
		theirs->getAabb(place, their_min, their_max);
		EXPECT_TRUE(same_vector(our_min, their_min) && same_vector(our_max, their_max)) << row.name;
	}
}

// Checks the two round kinds against plain numbers instead of a reference shape, so that an error
// shared with the table above would still be seen.
TEST_F(BulletShapeTest, CapsuleAndCylinderScaleByXAndY) {
	std::unique_ptr<btCollisionShape> capsule(make(PhysicsServer::SHAPE_CAPSULE, round(1, 2))->build_bullet_shape(btVector3(2, 3, 4), 0));
	btCapsuleShape *z = static_cast<btCapsuleShape *>(capsule.get());
	EXPECT_EQ(z->getUpAxis(), 2);
	EXPECT_EQ(z->getRadius(), 2);
	// getHalfHeight() leaves out the caps, so doubling it gives the height: 2 * 3 = 6, with the
	// radius at 1 * 2 = 2. The z scale of 4 is not used.
	EXPECT_EQ(z->getHalfHeight() * 2, 6);
	std::unique_ptr<btCollisionShape> cylinder(make(PhysicsServer::SHAPE_CYLINDER, round(1, 2))->build_bullet_shape(btVector3(1, 1, 1), 0.05f));
	const btVector3 half = static_cast<btCylinderShape *>(cylinder.get())->getHalfExtentsWithMargin();
	// The extra size joins the full height before halving, (2 + 0.05) / 2 = 1.025, but joins the
	// radius whole, 1 + 0.05 = 1.05. Taking the margin out and adding it back can round, hence the
	// tolerance.
	EXPECT_NEAR(half.distance(btVector3(1.05f, 1.025f, 1.05f)), 0, 1e-6);
	EXPECT_EQ(static_cast<btCylinderShape *>(cylinder.get())->getUpAxis(), 1);
}

// Covers three states: no data yet, data of another type that converts, and data with its keys
// left out.
TEST_F(BulletShapeTest, DataReadsBackAsEachKindStoresIt) {
	Dictionary ray_default = make(PhysicsServer::SHAPE_RAY)->get_data();
	EXPECT_EQ(ray_default.size(), 2);
	EXPECT_EQ(ray_default.get("length"), Variant(1.0f));
	EXPECT_EQ(ray_default.get("slips_on_slope"), Variant(false));
	EXPECT_EQ(make(PhysicsServer::SHAPE_PLANE)->get_data(), Variant(Plane(Vector3(), 0)));
	// A Vector3 does not convert to a plane, so the zero plane is stored.
	EXPECT_EQ(make(PhysicsServer::SHAPE_PLANE, Vector3(1, 2, 3))->get_data(), Variant(Plane(Vector3(), 0)));

	// From here to the count below nothing may be reported: odd types convert silently, a Vector2
	// gaining z = 0 and the number 5 becoming a zero vector.
	ReportCapture capture;
	EXPECT_EQ(make(PhysicsServer::SHAPE_BOX, Vector2(1, 2))->get_data(), Variant(Vector3(1, 2, 0)));
	EXPECT_EQ(make(PhysicsServer::SHAPE_BOX, 5)->get_data(), Variant(Vector3()));
	// Shapes start at zero until their first data.
	EXPECT_EQ(make(PhysicsServer::SHAPE_SPHERE)->get_data(), Variant(0.0f));
	EXPECT_EQ(make(PhysicsServer::SHAPE_BOX)->get_data(), Variant(Vector3()));
	Dictionary capsule_default = make(PhysicsServer::SHAPE_CAPSULE)->get_data();
	EXPECT_EQ(capsule_default.get("radius"), Variant(0.0f));
	EXPECT_EQ(capsule_default.get("height"), Variant(0.0f));
	// This Dictionary is set, unlike the missing data above, so the absent length reads as 0 and
	// replaces the default of 1. A zero length is accepted.
	Dictionary empty_ray = make(PhysicsServer::SHAPE_RAY, Dictionary())->get_data();
	EXPECT_EQ(empty_ray.get("length"), Variant(0.0f));
	EXPECT_EQ(empty_ray.get("slips_on_slope"), Variant(false));
	EXPECT_EQ(capture.count(), 0u);
	// Built before any data, shapes read no undefined sizes.
	for (int type = 0; type <= 8; type++) {
		std::unique_ptr<btCollisionShape> built(make(PhysicsServer::ShapeType(type))->build_bullet_shape(btVector3(1, 1, 1), 0));
		btVector3 min, max;
		built->getAabb(btTransform::getIdentity(), min, max);
		EXPECT_FALSE(std::isnan(min.x()) || std::isnan(max.x())) << type;
	}
}

// Sets good data, registers an owner, then sets bad data: the refusal must give one report, leave
// the good data in place and not reach the owner.
TEST_F(BulletShapeTest, RefusedDataKeepsTheOldValuesAndTellsNoOwner) {
	struct Row {
		PhysicsServer::ShapeType type;
		Variant good, bad;
		const char *text;
	};
	Dictionary radius_only;
	radius_only["radius"] = 1;
	Dictionary negative_ray;
	negative_ray["length"] = -1;
	// The empty Dictionary lacks both keys yet reports only the radius, which shows that radius is
	// checked before height and that the first failure ends the call.
	const Row rows[] = {
		{ PhysicsServer::SHAPE_CAPSULE, round(1, 2), radius_only, "Condition \"!d.has(\"height\")\" is true." },
		{ PhysicsServer::SHAPE_CYLINDER, round(1, 2), Dictionary(), "Condition \"!d.has(\"radius\")\" is true." },
		{ PhysicsServer::SHAPE_CAPSULE, round(1, 2), round(-1, 2), "Condition \"l_radius < 0 || l_height < 0\" is true." },
		{ PhysicsServer::SHAPE_CYLINDER, round(1, 2), round(1, -0.5f), "Condition \"l_radius < 0 || l_height < 0\" is true." },
		{ PhysicsServer::SHAPE_SPHERE, 1.0f, -1.0f, "Condition \"l_radius < 0\" is true." },
		{ PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1), Vector3(1, -1, 1), "Condition \"l_half_extents.x < 0 || l_half_extents.y < 0 || l_half_extents.z < 0\" is true." },
		{ PhysicsServer::SHAPE_RAY, Dictionary(), negative_ray, "Condition \"l_length < 0\" is true." },
	};
	for (const Row &row : rows) {
		ShapeBullet *shape = make(row.type, row.good);
		SlotOwner owner;
		owner.add(shape);
		const Variant before = shape->get_data();
		// Starts after the good data is in, so that only the refused call is counted.
		ReportCapture capture;
		shape->set_data(row.bad);
		// ASSERT rather than EXPECT, because last() below needs a report to read.
		ASSERT_EQ(capture.count(), 1u) << row.text;
		EXPECT_EQ(capture.last().condition, row.text);
		EXPECT_EQ(capture.last().function, "set_data");
		// Compared as text so that two dictionaries match by their contents.
		EXPECT_EQ(String(shape->get_data()), String(before)) << row.text;
		EXPECT_EQ(owner.changes, 0) << row.text;
	}
	// A negative margin is refused too; zero is a margin.
	ShapeBullet *shape = make(PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1));
	SlotOwner owner;
	owner.add(shape);
	{
		ReportCapture capture;
		server->shape_set_margin(shape->get_self(), -0.1f);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_margin < 0\" is true.");
	}
	EXPECT_EQ(server->shape_get_margin(shape->get_self()), 0.04f);
	EXPECT_EQ(owner.changes, 0);
	// Zero passes the p_margin < 0 check, and the owner's slot is rebuilt with it at once.
	server->shape_set_margin(shape->get_self(), 0);
	EXPECT_EQ(owner.changes, 1);
	EXPECT_EQ(owner.slots[0].built->getMargin(), 0);
}

// Follows one owner with two slots and another with one slot through data changes, then through
// removal.
TEST_F(BulletShapeTest, OwnersRebuildEverySlotAfterEachStoredChange) {
	ShapeBullet *shape = make(PhysicsServer::SHAPE_SPHERE, 1.0f);
	SlotOwner one, other;
	one.add(shape);
	one.add(shape);
	other.add(shape);
	server->shape_set_data(shape->get_self(), 2.0f);
	server->shape_set_data(shape->get_self(), 2.0f); // Equal data is still a change.
	// Two stored changes give 2 and not 4, so an owner is told once per change however many slots
	// it has. The loop below shows that both slots were still rebuilt.
	EXPECT_EQ(one.changes, 2);
	EXPECT_EQ(other.changes, 2);
	for (const SlotOwner::Slot &slot : one.slots) {
		EXPECT_EQ(static_cast<btSphereShape *>(slot.built.get())->getRadius(), 2);
	}
	// Counted per slot: the owner stays while one slot still holds the shape.
	shape->remove_owner(&one);
	EXPECT_TRUE(shape->is_owner(&one));
	shape->remove_owner(&one);
	EXPECT_FALSE(shape->is_owner(&one));
	shape->add_owner(&one);
	shape->add_owner(&one);
	// With true, both registrations go in a single call, where the plain form above needed two.
	shape->remove_owner(&one, true);
	EXPECT_FALSE(shape->is_owner(&one));
	one.slots.clear();
}

// Reads the finished mesh back out of Bullet, then checks which arrays and meshes are shared and
// what happens when new faces are refused.
TEST_F(BulletShapeTest, ConcaveFacesBuildOneSharedReversedMesh) {
	ConcavePolygonShapeBullet *shape = static_cast<ConcavePolygonShapeBullet *>(make(PhysicsServer::SHAPE_CONCAVE_POLYGON));
	SlotOwner owner;
	owner.add(shape);
	// Two faces set well apart with six different points, so that a vertex found in the mesh names
	// the source point it came from.
	const PoolVector<Vector3> six = points({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(5, 0, 0), Vector3(6, 0, 0), Vector3(5, 1, 0) });
	server->shape_set_data(shape->get_self(), six);
	ASSERT_NE(shape->get_mesh_shape(), nullptr);
	// No smooth collision setting is made here, so the mesh carries no edge information.
	EXPECT_EQ(shape->get_mesh_shape()->getTriangleInfoMap(), nullptr);
	const unsigned char *vertices, *indices;
	int vertex_count, stride, index_stride, face_count;
	PHY_ScalarType vertex_type, index_type;
	shape->get_mesh_shape()->getMeshInterface()->getLockedReadOnlyVertexIndexBase(&vertices, vertex_count, vertex_type, stride, &indices, index_stride, face_count, index_type);
	ASSERT_EQ(face_count, 2);
	ASSERT_EQ(vertex_count, 6);
	// Source positions in the order the mesh should hold them: 0, 1, 2 is stored as 2, 1, 0 and
	// the second face as 5, 4, 3.
	const int order[] = { 2, 1, 0, 5, 4, 3 };
	PoolVector<Vector3>::Read r = six.read();
	for (int i = 0; i < 6; i++) {
		// The cast relies on tightly packed int indices and the next one on float vertices, while
		// stride steps over whatever padding a vertex has.
		const int index = reinterpret_cast<const int *>(indices)[i];
		const float *v = reinterpret_cast<const float *>(vertices + index * stride);
		EXPECT_EQ(Vector3(v[0], v[1], v[2]), r[order[i]]) << i;
	}
	// The array that was set comes back, shared.
	const PoolVector<Vector3> back = server->shape_get_data(shape->get_self());
	// Equal addresses mean that no copy was made on the way in or out, in contrast to convex
	// shapes, which return a new array for each read.
	EXPECT_EQ(back.read().ptr(), r.ptr());
	EXPECT_EQ(owner.slots[0].built->getShapeType(), SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE);
	// The slot holds only a scaled wrapper around the mesh owned by the ShapeBullet, so many slots
	// can share one mesh, and a wrapper must not be used once that mesh is gone.
	EXPECT_EQ(static_cast<btScaledBvhTriangleMeshShape *>(owner.slots[0].built.get())->getChildShape(), shape->get_mesh_shape());

	server->shape_set_margin(shape->get_self(), 0.5f);
	EXPECT_EQ(owner.changes, 2);
	// The new margin does reach the owner as a second change, but a concave shape is still built
	// with margin 0.
	EXPECT_EQ(owner.slots[0].built->getMargin(), 0);

	// A generic array of the same points makes the same mesh.
	Array generic;
	for (int i = 0; i < 6; i++) {
		generic.push_back(r[i]);
	}
	server->shape_set_data(shape->get_self(), generic);
	ASSERT_NE(shape->get_mesh_shape(), nullptr);
	EXPECT_EQ(shape->get_mesh_shape()->getMeshInterface()->getNumSubParts(), 1);

	// Four points do not divide into faces of three, and an empty array gives no face at all.
	struct Bad {
		PoolVector<Vector3> faces;
		const char *text;
	} bad[] = { { points({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) }), "Condition \"src_face_count % 3\" is true." },
		{ PoolVector<Vector3>(), "The faces count are 0, the mesh shape cannot be created" } };
	// Unlike the refusals of other kinds, these drop the old mesh and do tell the owner. The
	// second row starts with the mesh already gone and still counts as a change.
	for (const Bad &row : bad) {
		const int before = owner.changes;
		ReportCapture capture;
		server->shape_set_data(shape->get_self(), row.faces);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, row.text);
		EXPECT_EQ(capture.last().function, "setup");
		EXPECT_EQ(shape->get_mesh_shape(), nullptr);
		// The owners drop what pointed into the old mesh.
		EXPECT_EQ(owner.changes, before + 1);
		EXPECT_EQ(owner.slots[0].built->getShapeType(), EMPTY_SHAPE_PROXYTYPE);
		// The empty shape gets margin 0 as well, although 0.5 was set on the shape earlier.
		EXPECT_EQ(owner.slots[0].built->getMargin(), 0);
	}
}

TEST_F(BulletShapeTest, SmoothTrimeshCollisionAddsEdgeInformation) {
	// Nothing hands these settings to the shape, so they have to exist and hold the value before
	// the faces are set, which is when the mesh is built.
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_setting("physics/3d/smooth_trimesh_collision", true);
	// The two triangles share the edge from (1, 0, 0) to (0, 0, 1) in a flat square, giving an
	// inner edge to describe.
	ConcavePolygonShapeBullet *shape = static_cast<ConcavePolygonShapeBullet *>(
			make(PhysicsServer::SHAPE_CONCAVE_POLYGON, points({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(0, 0, 1) })));
	ASSERT_NE(shape->get_mesh_shape(), nullptr);
	EXPECT_NE(shape->get_mesh_shape()->getTriangleInfoMap(), nullptr);
	free_object(settings);
}

// Checks the empty case first, then that points survive a round trip unchanged.
TEST_F(BulletShapeTest, ConvexPointsComeBackInOrderAsNewArrays) {
	ShapeBullet *empty = make(PhysicsServer::SHAPE_CONVEX_POLYGON, PoolVector<Vector3>());
	const Variant none = empty->get_data();
	EXPECT_EQ(none.get_type(), Variant::POOL_VECTOR3_ARRAY);
	EXPECT_EQ(PoolVector<Vector3>(none).size(), 0);
	std::unique_ptr<btCollisionShape> built(empty->build_bullet_shape(btVector3(1, 1, 1), 0));
	// No points is accepted as data, but there is no hull to make, so an empty shape stands in for
	// it.
	EXPECT_EQ(built->getShapeType(), EMPTY_SHAPE_PROXYTYPE);

	const PoolVector<Vector3> given = points({ Vector3(1, 2, 3), Vector3(-4, 5, 6.5f), Vector3(0, 0, -1) });
	ShapeBullet *shape = make(PhysicsServer::SHAPE_CONVEX_POLYGON, given);
	const PoolVector<Vector3> first = shape->get_data();
	const PoolVector<Vector3> second = shape->get_data();
	ASSERT_EQ(first.size(), 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(first.read()[i], given.read()[i]);
	}
	// Both arrays are alive here, so different addresses prove different buffers: writing into one
	// result cannot alter the other or the shape.
	EXPECT_NE(first.read().ptr(), second.read().ptr());
}

// The plane never got data, so its normal is zero and gives no direction to build a
// btStaticPlaneShape from.
TEST_F(BulletShapeTest, ZeroPlaneNormalBuildsAnEmptyShape) {
	std::unique_ptr<btCollisionShape> built(make(PhysicsServer::SHAPE_PLANE)->build_bullet_shape(btVector3(1, 1, 1), 0));
	EXPECT_EQ(built->getShapeType(), EMPTY_SHAPE_PROXYTYPE);
}

// Goes through the height range rules, then the refusals, then an image as source, and last who
// owns the stored heights.
TEST_F(BulletShapeTest, HeightMapChecksInOrder) {
	HeightMapShapeBullet *shape = static_cast<HeightMapShapeBullet *>(make(PhysicsServer::SHAPE_HEIGHTMAP));
	server->shape_set_data(shape->get_self(), height_map(2, 2, reals({ 1, 2, 3, 4 })));
	// Neither limit is given, so the samples widen a range that starts at zero: 1 to 4 becomes 0
	// to 4.
	EXPECT_EQ(shape->get_min_height(), 0);
	EXPECT_EQ(shape->get_max_height(), 4);
	Dictionary only_max = height_map(2, 2, reals({ -1, 2, 3, 4 }));
	only_max["max_height"] = 10;
	server->shape_set_data(shape->get_self(), only_max);
	// Once a limit is given the samples no longer count: the minimum is 0 although a sample is -1.
	EXPECT_EQ(shape->get_min_height(), 0);
	EXPECT_EQ(shape->get_max_height(), 10);
	// Without limits again, so -3 and 2 come from the samples. This is also the good state that
	// the refusals below must leave untouched.
	server->shape_set_data(shape->get_self(), height_map(2, 2, reals({ -3, -1, 2, 1 })));
	EXPECT_EQ(shape->get_min_height(), -3);
	EXPECT_EQ(shape->get_max_height(), 2);

	Dictionary min_above_max = height_map(2, 2, reals({ 1, 2, 3, 4 }));
	min_above_max["min_height"] = 5;
	min_above_max["max_height"] = 1;
	Dictionary no_width;
	no_width["depth"] = 2;
	no_width["heights"] = reals({ 1 });
	Dictionary no_heights;
	no_heights["width"] = 2;
	no_heights["depth"] = 2;
	Ref<Image> mipmapped;
	mipmapped.create_new();
	// With mipmaps the data is 16 bytes for 2 x 2 floats plus 4 for the 1 x 1 level, 20 in all,
	// which fails the check for 2 * 2 * 4 = 16.
	mipmapped->create(2, 2, true, Image::FORMAT_RF);
	Ref<Image> bytes;
	bytes.create_new();
	// The size is right but a pixel is one byte instead of a float, so the format check refuses
	// it.
	bytes->create(2, 2, false, Image::FORMAT_R8);
	// Each row should trip just the check it names, and the texts are compared word for word, so
	// renaming a variable in set_data changes what is expected here.
	struct Row {
		Variant data;
		const char *text;
	} rows[] = {
		{ reals({ 1, 2, 3, 4 }), "Condition \"p_data.get_type() != Variant::DICTIONARY\" is true." },
		{ no_width, "Condition \"!d.has(\"width\")\" is true." },
		{ no_heights, "Condition \"!d.has(\"heights\")\" is true." },
		{ min_above_max, "Condition \"l_min_height > l_max_height\" is true." },
		{ height_map(1, 2, reals({ 1, 2 })), "Condition \"l_width < 2\" is true." },
		{ height_map(2, 1, reals({ 1, 2 })), "Condition \"l_depth < 2\" is true." },
		{ height_map(2, 2, reals({ 1, 2, 3 })), "Condition \"l_heights.size() != (l_width * l_depth)\" is true." },
		// 65536 × 65536 is 0 in 32 bits: an empty array must not pass for it.
		{ height_map(65536, 65536, PoolVector<real_t>()), "Condition \"l_heights.size() != (l_width * l_depth)\" is true." },
		{ height_map(2, 2, Variant(static_cast<Object *>(nullptr))), "Condition \"l_image.is_null()\" is true." },
		{ height_map(2, 2, bytes), "Condition \"l_image->get_format() != Image::FORMAT_RF\" is true." },
		{ height_map(2, 2, mipmapped), "Condition \"l_image_data.size() != l_image_width * l_image_height * 4\" is true." },
		{ height_map(2, 2, "heights"), "Method failed." },
	};
	SlotOwner owner;
	owner.add(shape);
	for (const Row &row : rows) {
		ReportCapture capture;
		server->shape_set_data(shape->get_self(), row.data);
		ASSERT_EQ(capture.count(), 1u) << row.text;
		EXPECT_EQ(capture.last().condition, row.text);
		EXPECT_EQ(capture.last().function, "set_data");
		// The -3 is what tells old data from new, since several refused rows also carry four
		// heights.
		EXPECT_EQ(shape->get_min_height(), -3) << row.text;
		EXPECT_EQ(shape->get_heights().size(), 4) << row.text;
	}
	EXPECT_EQ(owner.changes, 0);

	// A float image gives its pixels.
	Ref<Image> image;
	image.create_new();
	PoolVector<uint8_t> pixels;
	const float values[] = { 0.5f, -1, 7, 2 };
	pixels.resize(sizeof(values));
	// The floats are copied in as raw bytes, 16 for four pixels, which is how a FORMAT_RF image
	// stores them. The write access lasts until the end of this statement, long enough for the
	// copy.
	memcpy(pixels.write().ptr(), values, sizeof(values));
	image->create(2, 2, false, Image::FORMAT_RF, pixels);
	server->shape_set_data(shape->get_self(), height_map(2, 2, image));
	ASSERT_EQ(shape->get_heights().size(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(shape->get_heights().read()[i], values[i]);
	}
	EXPECT_EQ(shape->get_max_height(), 7);
	// Only the image counted; the refused rows before it left the owner at zero.
	EXPECT_EQ(owner.changes, 1);

	// The caller's array stays its own to resize and write: the shape keeps its heights.
	PoolVector<real_t> given = reals({ 1, 2, 3, 4 });
	server->shape_set_data(shape->get_self(), height_map(2, 2, given));
	// Growing the array and then overwriting its first value must not show through: the shape
	// still has four heights, beginning with 1.
	EXPECT_EQ(given.resize(9), OK);
	given.write()[0] = 100;
	EXPECT_EQ(shape->get_heights().size(), 4);
	EXPECT_EQ(shape->get_heights().read()[0], 1);
	std::unique_ptr<btCollisionShape> field(shape->build_bullet_shape(btVector3(1, 1, 1), 0));
	btVector3 min, max;
	field->getAabb(btTransform::getIdentity(), min, max);
	// Bullet centres a height field on the middle of its range, so the extent is compared and not
	// the ends. It is the range 0 to 4 plus a margin above and below.
	EXPECT_EQ(max.y() - min.y(), 4 + 2 * field->getMargin());

	ReportCapture capture;
	// A height map does not hand its data back: the caller gets nil and one report.
	EXPECT_EQ(server->shape_get_data(shape->get_self()).get_type(), Variant::NIL);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: Variant()");
	EXPECT_EQ(capture.last().function, "get_data");
}

// The built-in server answers the same calls; where the two differ is listed here.
TEST_F(BulletShapeTest, TheBuiltInServerSideBySide) {
	PhysicsServerSW *builtin = nullptr;
	{
		// Takes in whatever is reported while a second server starts up beside the fixture's, and
		// ends with the braces so that the rows below count from zero.
		ReportCapture second;
		builtin = new_object<PhysicsServerSW>();
	}
	struct Row {
		PhysicsServer::ShapeType type;
		Variant data;
		// Whether both servers return data that prints the same.
		bool same;
	} rows[] = {
		{ PhysicsServer::SHAPE_SPHERE, 1.5f, true },
		{ PhysicsServer::SHAPE_BOX, Vector3(1, 2, 3), true },
		{ PhysicsServer::SHAPE_BOX, Vector2(1, 2), true }, // Both read (1, 2, 0).
		{ PhysicsServer::SHAPE_CAPSULE, round(1, 2), true },
		{ PhysicsServer::SHAPE_CYLINDER, round(1, 2), true },
		{ PhysicsServer::SHAPE_PLANE, Plane(Vector3(0, 1, 0), 2), true },
		{ PhysicsServer::SHAPE_CONVEX_POLYGON, points({ Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3() }), true },
		{ PhysicsServer::SHAPE_HEIGHTMAP, height_map(2, 2, reals({ 1, 2, 3, 4 })), false }, // Bullet: nil.
	};
	for (const Row &row : rows) {
		// Created directly and not with make(), because the RIDs are freed inside the loop and
		// TearDown would free them again.
		RID ours = server->shape_create(row.type);
		RID theirs = builtin->shape_create(row.type);
		ReportCapture capture;
		server->shape_set_data(ours, row.data);
		builtin->shape_set_data(theirs, row.data);
		const Variant our_data = server->shape_get_data(ours);
		const Variant their_data = builtin->shape_get_data(theirs);
		EXPECT_EQ(server->shape_get_type(ours), builtin->shape_get_type(theirs));
		EXPECT_EQ(String(our_data) == String(their_data), row.same) << row.type << " " << String(our_data).utf8().get_data() << " / "
													<< String(their_data).utf8().get_data();
		if (row.type == PhysicsServer::SHAPE_HEIGHTMAP) {
			EXPECT_EQ(our_data.get_type(), Variant::NIL);
			// The capture spans both servers, so one report in total means that it came from
			// Bullet's refusal to return the data and that the built-in server was silent.
			EXPECT_EQ(capture.count(), 1u);
		} else {
			EXPECT_EQ(capture.count(), 0u) << row.type;
		}
		// A RID has to go back to the server that issued it.
		server->free_rid(ours);
		builtin->free_rid(theirs);
	}
	free_object(builtin);
}

} // namespace
