/*
 * Times the engine's GJK distance and segment casts beside FCL and Bullet on matched shapes. Each
 * case is built once, on first use, by a function that starts the needed engine parts, fills the
 * case and returns the same object from then on, so building stays outside the timed loops and
 * both sides of a comparison read the same data. The random values come from one shared generator,
 * so what a case holds depends on which cases were built before it. Each loop sums distances or
 * hits and hands the sum to DoNotOptimize, so that the work can't be dropped.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <fcl/narrowphase/distance.h>

#include "core/dictionary.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"

// The 3D shapes against outside libraries on the same shapes and poses: GJK distance of
// hull, box and capsule pairs against FCL's distance, and segment casts against Bullet's
// rayTestSingle on primitives, a hull, a 1,000-triangle mesh and a height field.

namespace {

// The case builders call this before they make any engine shape. A function-local static is
// initialised just once, so repeated calls cost no more than a check.
void ensure_engine() {
	static bool ready = []() {
		StringName::setup();
		PoolAllocationTable::create();
		return true;
	}();
	(void)ready;
}

// The fixed seed repeats the same sequence on every run. Adding or removing a draw anywhere shifts
// the values of whatever is built after it.
std::mt19937 &rng() {
	static std::mt19937 engine(61);
	return engine;
}

real_t uniform(real_t p_from, real_t p_to) {
	return std::uniform_real_distribution<float>(p_from, p_to)(rng());
}

// Fills a cube of half side p_range, not a ball. The draws are constructor arguments, whose order
// of evaluation C++ leaves open, so which draw lands in which component may differ between
// compilers.
Vector3 random_vector(real_t p_range) {
	return Vector3(uniform(-p_range, p_range), uniform(-p_range, p_range), uniform(-p_range, p_range));
}

// An axis and an angle of nearly half a turn either way. The axis is normalised because an
// axis-angle rotation needs one of unit length.
Basis random_rotation() {
	return Basis(random_vector(1).normalized(), uniform(-3.14f, 3.14f));
}

// Copies row i, column j to row i, column j, with no transposing. Identity supplies what the loops
// don't write.
fcl::Transform3d to_fcl(const Transform &p_transform) {
	fcl::Transform3d t = fcl::Transform3d::Identity();
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			t.linear()(i, j) = p_transform.basis[i][j];
		}
		t.translation()(i) = p_transform.origin[i];
	}
	return t;
}

btVector3 bt(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

Dictionary radius_height(real_t p_radius, real_t p_height) {
	Dictionary d;
	d["radius"] = p_radius;
	d["height"] = p_height;
	return d;
}

// One convex shape, ours and FCL's, and one pose per pair side.
struct ConvexCase {
	// The four vectors grow in step, one entry per shape. Entries 2 * i and 2 * i + 1 are the two
	// sides of pair i.
	std::vector<std::unique_ptr<ShapeSW>> ours;
	std::vector<std::shared_ptr<fcl::CollisionGeometryd>> fcl;
	std::vector<Transform> poses;
	std::vector<std::unique_ptr<fcl::CollisionObjectd>> fcl_objects;
};

const int PAIRS = 96;

ConvexCase &convex_case() {
	ensure_engine();
	static ConvexCase c = [] {
		ConvexCase made;
		for (int i = 0; i < PAIRS * 2; i++) {
			// Kinds go round by three while pairs go by two, so the pairs run box-capsule,
			// hull-box, capsule-hull and then repeat. No pair holds two of a kind, and 96 pairs
			// give 32 of each mix.
			switch (i % 3) {
				case 0: {
					// These are half extents, while FCL wants full sides: 0.5 here becomes a side
					// of 1.0 there.
					const Vector3 h(uniform(0.3f, 1), uniform(0.3f, 1), uniform(0.3f, 1));
					BoxShapeSW *box = new BoxShapeSW;
					box->set_data(h);
					made.ours.emplace_back(box);
					made.fcl.push_back(std::make_shared<fcl::Boxd>(2 * h.x, 2 * h.y, 2 * h.z));
				} break;
				case 1: {
					const real_t r = uniform(0.2f, 0.6f), h = uniform(0.3f, 1.5f);
					CapsuleShapeSW *capsule = new CapsuleShapeSW;
					capsule->set_data(radius_height(r, h));
					made.ours.emplace_back(capsule);
					made.fcl.push_back(std::make_shared<fcl::Capsuled>(r, h));
				} break;
				default: {
					PoolVector<Vector3> points;
					for (int k = 0; k < 16; k++) {
						points.push_back(random_vector(1));
					}
					ConvexPolygonShapeSW *hull = new ConvexPolygonShapeSW;
					hull->set_data(points);
					// FCL gets the hull the engine worked out, not the 16 raw points, so both
					// sides have the same vertices and faces. The reference stays good after the
					// shape is handed to the vector below, because the shape itself stays where it
					// is on the heap.
					const ConvexMeshData &mesh = hull->get_mesh();
					auto vertices = std::make_shared<std::vector<fcl::Vector3d>>();
					for (int v = 0; v < mesh.vertices.size(); v++) {
						vertices->emplace_back(mesh.vertices[v].x, mesh.vertices[v].y, mesh.vertices[v].z);
					}
					// FCL reads faces as one flat list, each face as its vertex count and then its
					// indices: a triangle 4, 7, 9 is stored as 3, 4, 7, 9. The face count is
					// passed separately, since the list's length doesn't give it.
					auto faces = std::make_shared<std::vector<int>>();
					for (int f = 0; f < mesh.faces.size(); f++) {
						faces->push_back(mesh.faces[f].indices.size());
						for (int j = 0; j < mesh.faces[f].indices.size(); j++) {
							faces->push_back(mesh.faces[f].indices[j]);
						}
					}
					made.ours.emplace_back(hull);
					made.fcl.push_back(std::make_shared<fcl::Convexd>(vertices, mesh.faces.size(), faces));
				} break;
			}
			// Pairs apart: the second of each pair stands 3 to 4 units off.
			const Vector3 origin = (i % 2) ? random_vector(1).normalized() * uniform(3, 4) : Vector3();
			made.poses.push_back(Transform(random_rotation(), origin));
			made.fcl_objects.emplace_back(new fcl::CollisionObjectd(made.fcl.back(), to_fcl(made.poses.back())));
		}
		return made;
	}();
	return c;
}

void BM_GjkDistance_Ours(benchmark::State &state) {
	ConvexCase &c = convex_case();
	for (auto _ : state) {
		real_t total = 0;
		for (int i = 0; i < PAIRS; i++) {
			const Transform &ta = c.poses[2 * i];
			const Transform &tb = c.poses[2 * i + 1];
			DistanceResult r;
			// The first shape of a pair stands at the origin, so this offset equals the second
			// shape's position, 3 to 4 units long.
			gjk_distance(c.ours[2 * i].get(), ta, c.ours[2 * i + 1].get(), tb, tb.origin - ta.origin, r);
			total += r.distance;
		}
		benchmark::DoNotOptimize(total);
	}
	// Counting pairs as items makes the reported rate one per distance query, comparable between
	// the two benchmarks.
	state.SetItemsProcessed(state.iterations() * PAIRS);
}
BENCHMARK(BM_GjkDistance_Ours);

void BM_GjkDistance_Fcl(benchmark::State &state) {
	ConvexCase &c = convex_case();
	fcl::DistanceRequestd request;
	request.enable_nearest_points = true;
	for (auto _ : state) {
		double total = 0;
		for (int i = 0; i < PAIRS; i++) {
			// A new result for every pair: FCL only lowers min_distance, so a reused one would
			// keep the smallest distance of the pairs before it.
			fcl::DistanceResultd result;
			fcl::distance(c.fcl_objects[2 * i].get(), c.fcl_objects[2 * i + 1].get(), request, result);
			total += result.min_distance;
		}
		benchmark::DoNotOptimize(total);
	}
	state.SetItemsProcessed(state.iterations() * PAIRS);
}
BENCHMARK(BM_GjkDistance_Fcl);

// Segments from a sphere of radius 4 through points near the shape, in the shape's frame.
struct Segments {
	std::vector<Vector3> from, to;
};

// A segment stops at its second point instead of passing through it, so it hits only if it meets
// the shape by then. Ends may also fall outside the shape: a target of 1.2 reaches past a box of
// half extents 1, 0.5 and 0.75.
Segments make_segments(int p_count, real_t p_target) {
	Segments s;
	for (int i = 0; i < p_count; i++) {
		s.from.push_back(random_vector(1).normalized() * 4);
		s.to.push_back(random_vector(p_target));
	}
	return s;
}

struct PrimitiveCase {
	std::vector<std::unique_ptr<ShapeSW>> ours;
	std::vector<std::unique_ptr<btCollisionShape>> bullet;
	// Each object points at the shape of the same index in bullet without owning it. Members are
	// destroyed in reverse order, so the objects go before their shapes.
	std::vector<std::unique_ptr<btCollisionObject>> objects;
	// Drawn while the case is being constructed, so before the hull's points.
	Segments segments = make_segments(64, 1.2f);
};

PrimitiveCase &primitive_case() {
	ensure_engine();
	static PrimitiveCase c = [] {
		PrimitiveCase made;
		BoxShapeSW *box = new BoxShapeSW;
		box->set_data(Vector3(1, 0.5f, 0.75f));
		made.ours.emplace_back(box);
		made.bullet.emplace_back(new btBoxShape(btVector3(1, 0.5f, 0.75f)));
		SphereShapeSW *sphere = new SphereShapeSW;
		sphere->set_data(0.8f);
		made.ours.emplace_back(sphere);
		made.bullet.emplace_back(new btSphereShape(0.8f));
		CapsuleShapeSW *capsule = new CapsuleShapeSW;
		capsule->set_data(radius_height(0.5f, 1.5f));
		made.ours.emplace_back(capsule);
		// The Z variant lays the axis along z; Bullet's plain capsule stands along y.
		made.bullet.emplace_back(new btCapsuleShapeZ(0.5f, 1.5f));
		CylinderShapeSW *cylinder = new CylinderShapeSW;
		cylinder->set_data(radius_height(0.6f, 1.4f));
		made.ours.emplace_back(cylinder);
		// Bullet takes half extents around the y axis: radius 0.6 in x and z, and half of the
		// height 1.4, which is 0.7, in y.
		made.bullet.emplace_back(new btCylinderShape(btVector3(0.6f, 0.7f, 0.6f)));
		PoolVector<Vector3> points;
		btConvexHullShape *bt_hull = new btConvexHullShape;
		for (int k = 0; k < 24; k++) {
			const Vector3 p = random_vector(1);
			points.push_back(p);
			// False puts off the bounds update for each point, so recalcLocalAabb must follow once
			// all the points are in.
			bt_hull->addPoint(bt(p), false);
		}
		bt_hull->recalcLocalAabb();
		ConvexPolygonShapeSW *hull = new ConvexPolygonShapeSW;
		hull->set_data(points);
		made.ours.emplace_back(hull);
		made.bullet.emplace_back(bt_hull);
		for (auto &shape : made.bullet) {
			// Otherwise the hull would be cast against with Bullet's default collision margin
			// around its points, making it larger than ours.
			shape->setMargin(0);
			btCollisionObject *object = new btCollisionObject;
			object->setCollisionShape(shape.get());
			made.objects.emplace_back(object);
		}
		return made;
	}();
	return c;
}

void BM_SegmentsPrimitives_Ours(benchmark::State &state) {
	PrimitiveCase &c = primitive_case();
	for (auto _ : state) {
		int hits = 0;
		for (const auto &shape : c.ours) {
			for (size_t i = 0; i < c.segments.from.size(); i++) {
				Vector3 p, n;
				hits += shape->intersect_segment(c.segments.from[i], c.segments.to[i], p, n);
			}
		}
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * c.ours.size() * c.segments.from.size());
}
BENCHMARK(BM_SegmentsPrimitives_Ours);

// Casts every segment at every object and returns the number of hits. The shapes stand where
// p_place says; the objects' own transforms are not used. Converting the points to Bullet's
// vectors is part of the measured time.
int bullet_segments(const std::vector<std::unique_ptr<btCollisionObject>> &p_objects, const Segments &p_segments,
		const btTransform &p_place) {
	int hits = 0;
	for (const auto &object : p_objects) {
		for (size_t i = 0; i < p_segments.from.size(); i++) {
			const btVector3 from = bt(p_segments.from[i]), to = bt(p_segments.to[i]);
			// The callback keeps the closest hit so far, so each cast needs its own; a reused one
			// would go on reporting an earlier hit.
			btCollisionWorld::ClosestRayResultCallback callback(from, to);
			btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from), btTransform(btMatrix3x3::getIdentity(), to),
					object.get(), object->getCollisionShape(), p_place, callback);
			hits += callback.hasHit();
		}
	}
	return hits;
}

void BM_SegmentsPrimitives_Bullet(benchmark::State &state) {
	PrimitiveCase &c = primitive_case();
	const btTransform identity = btTransform::getIdentity();
	for (auto _ : state) {
		benchmark::DoNotOptimize(bullet_segments(c.objects, c.segments, identity));
	}
	state.SetItemsProcessed(state.iterations() * c.objects.size() * c.segments.from.size());
}
BENCHMARK(BM_SegmentsPrimitives_Bullet);

struct MeshCase {
	ConcavePolygonShapeSW mesh;
	HeightMapShapeSW map;
	// Bullet's height field reads these samples in place, so the vector must not grow or go away
	// once bt_map is made. In the same way bt_mesh refers to triangles.
	std::vector<float> samples;
	btTriangleMesh triangles;
	std::unique_ptr<btBvhTriangleMeshShape> bt_mesh;
	std::unique_ptr<btHeightfieldTerrainShape> bt_map;
	std::vector<std::unique_ptr<btCollisionObject>> mesh_object, map_object;
	btTransform map_place;
	Segments segments;
};

MeshCase &mesh_case() {
	ensure_engine();
	// Held by pointer and not freed, so the addresses Bullet keeps stay valid to the end of the
	// program.
	static MeshCase *c = [] {
		MeshCase *made = new MeshCase;
		// A bumpy sheet of 1,000 triangles over [-5, 5] x [-5, 5].
		PoolVector<Vector3> points;
		const int cells = 22; // 22 x 22 x 2 = 968, plus 32 loose triangles.
		auto height = [](real_t x, real_t z) { return std::sin(x * 1.3f) * std::cos(z * 0.9f) * 0.5f; };
		for (int z = 0; z < cells; z++) {
			for (int x = 0; x < cells; x++) {
				// A cell's far edge and the next cell's near edge come from the same expression,
				// so neighbours share exact vertices and the sheet has no cracks. Cell 11 starts
				// at x = 0.
				const real_t x0 = -5 + 10.0f * x / cells, x1 = -5 + 10.0f * (x + 1) / cells;
				const real_t z0 = -5 + 10.0f * z / cells, z1 = -5 + 10.0f * (z + 1) / cells;
				const Vector3 p00(x0, height(x0, z0), z0), p10(x1, height(x1, z0), z0), p01(x0, height(x0, z1), z1),
						p11(x1, height(x1, z1), z1);
				const Vector3 tris[6] = { p00, p10, p01, p10, p11, p01 };
				for (const Vector3 &p : tris) {
					points.push_back(p);
				}
			}
		}
		for (int i = 0; i < 32; i++) {
			const Vector3 c = random_vector(4) + Vector3(0, 2, 0);
			points.push_back(c);
			points.push_back(c + random_vector(0.5f));
			points.push_back(c + random_vector(0.5f));
		}
		made->mesh.set_data(points);
		// Every three points in a row are one triangle, so both sides hold the same 1,000.
		for (int i = 0; i < points.size(); i += 3) {
			made->triangles.addTriangle(bt(points[i]), bt(points[i + 1]), bt(points[i + 2]));
		}
		// Builds its tree from the triangles here, so they must all be added first.
		made->bt_mesh.reset(new btBvhTriangleMeshShape(&made->triangles, true));
		btCollisionObject *mo = new btCollisionObject;
		mo->setCollisionShape(made->bt_mesh.get());
		made->mesh_object.emplace_back(mo);

		const int width = 33, depth = 33;
		PoolVector<real_t> heights;
		for (int z = 0; z < depth; z++) {
			for (int x = 0; x < width; x++) {
				// 33 samples make 32 cells of unit size, and taking off 16 centres them: x runs
				// from -16 to 16.
				const real_t h = height(x - 16.0f, z - 16.0f);
				heights.push_back(h);
				made->samples.push_back(h);
			}
		}
		Dictionary d;
		d["width"] = width;
		d["depth"] = depth;
		d["heights"] = heights;
		made->map.set_data(d);
		const AABB box = made->map.get_aabb();
		made->bt_map.reset(new btHeightfieldTerrainShape(width, depth, made->samples.data(), 1, box.position.y,
				box.position.y + box.size.y, 1, PHY_FLOAT, false));
		// Bullet centres a height field on the middle of its height range, so it is lifted by that
		// middle to line up with ours. Heights from -0.4 to 0.6 give a lift of 0.1.
		made->map_place = btTransform(btMatrix3x3::getIdentity(), btVector3(0, box.position.y + box.size.y * 0.5f, 0));
		btCollisionObject *ho = new btCollisionObject;
		ho->setCollisionShape(made->bt_map.get());
		made->map_object.emplace_back(ho);
		// The sheet stays within 0.5 of y = 0 and spans the square the ends are drawn from, so
		// going from y = 4 to y = -3 each segment crosses it.
		for (int i = 0; i < 128; i++) {
			made->segments.from.push_back(Vector3(uniform(-5, 5), 4, uniform(-5, 5)));
			made->segments.to.push_back(Vector3(uniform(-5, 5), -3, uniform(-5, 5)));
		}
		return made;
	}();
	return *c;
}

void BM_SegmentsMesh_Ours(benchmark::State &state) {
	MeshCase &c = mesh_case();
	for (auto _ : state) {
		int hits = 0;
		for (size_t i = 0; i < c.segments.from.size(); i++) {
			Vector3 p, n;
			hits += c.mesh.intersect_segment(c.segments.from[i], c.segments.to[i], p, n);
		}
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * c.segments.from.size());
}
BENCHMARK(BM_SegmentsMesh_Ours);

void BM_SegmentsMesh_Bullet(benchmark::State &state) {
	MeshCase &c = mesh_case();
	const btTransform identity = btTransform::getIdentity();
	for (auto _ : state) {
		benchmark::DoNotOptimize(bullet_segments(c.mesh_object, c.segments, identity));
	}
	state.SetItemsProcessed(state.iterations() * c.segments.from.size());
}
BENCHMARK(BM_SegmentsMesh_Bullet);

void BM_SegmentsHeightField_Ours(benchmark::State &state) {
	MeshCase &c = mesh_case();
	for (auto _ : state) {
		int hits = 0;
		for (size_t i = 0; i < c.segments.from.size(); i++) {
			Vector3 p, n;
			hits += c.map.intersect_segment(c.segments.from[i], c.segments.to[i], p, n);
		}
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * c.segments.from.size());
}
BENCHMARK(BM_SegmentsHeightField_Ours);

void BM_SegmentsHeightField_Bullet(benchmark::State &state) {
	MeshCase &c = mesh_case();
	for (auto _ : state) {
		// Needs the lift kept in map_place; with identity the field would sit at another height
		// than ours.
		benchmark::DoNotOptimize(bullet_segments(c.map_object, c.segments, c.map_place));
	}
	state.SetItemsProcessed(state.iterations() * c.segments.from.size());
}
BENCHMARK(BM_SegmentsHeightField_Bullet);

} // namespace
