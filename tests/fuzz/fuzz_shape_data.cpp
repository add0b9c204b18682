// Feeds arbitrary shape data to the 3D collision shapes, the way a scene or a script's
// shape_set_data hands it over: the first byte picks the kind, the rest is decoded as a
// value (objects refused). The shape then answers every query, and solve_distance runs
// between it and probe shapes. Any input must give a shape or a report: no crash, no
// hang, no sanitizer report, and no engine block left behind. A refused value leaves a
// configured shape's data as it was.

#include <cstdint>
#include <cstring>

#include "core/io/marshalls.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/shape_sw.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_decoder_setup.h"

namespace {

ShapeSW *make_shape(int p_kind) {
	switch (p_kind) {
		case 0:
			return new_object<PlaneShapeSW>();
		case 1:
			return new_object<RayShapeSW>();
		case 2:
			return new_object<SphereShapeSW>();
		case 3:
			return new_object<BoxShapeSW>();
		case 4:
			return new_object<CapsuleShapeSW>();
		case 5:
			return new_object<CylinderShapeSW>();
		case 6:
			return new_object<ConvexPolygonShapeSW>();
		case 7:
			return new_object<ConcavePolygonShapeSW>();
		default:
			return new_object<HeightMapShapeSW>();
	}
}

int culled = 0;
void count_face(void *, ShapeSW *p_face) {
	culled++;
	Vector3 supports[16];
	int amount = 0;
	SupportKind kind;
	p_face->get_supports(Vector3(0, 1, 0), 16, supports, amount, kind);
	FUZZ_CHECK(amount >= 0 && amount <= 16);
}

void query(const ShapeSW &p_shape) {
	static const Vector3 dirs[] = { Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(0.57735f, 0.57735f, -0.57735f),
		Vector3(0.9999f, 0.0141f, 0) };
	const Transform placed(Basis(Vector3(0, 1, 0), 0.7f), Vector3(0.5f, 1, -2));
	for (const Vector3 &dir : dirs) {
		real_t mn = 0, mx = 0;
		p_shape.project_range(dir, placed, mn, mx);
		p_shape.get_support(dir);
		// Room for fewer points than a face: nothing may be written past it.
		for (int max : { 1, 2, 3, 16 }) {
			Vector3 supports[17];
			supports[max] = Vector3(123, 456, 789);
			int amount = 0;
			SupportKind kind;
			p_shape.get_supports(dir, max, supports, amount, kind);
			FUZZ_CHECK(amount >= 0 && amount <= max);
			FUZZ_CHECK(supports[max] == Vector3(123, 456, 789));
		}
		Vector3 point, normal;
		p_shape.intersect_segment(dir * -20, dir * 20, point, normal);
		p_shape.intersect_segment(Vector3(0.3f, 20, 0.2f), Vector3(-0.4f, -20, 0.1f), point, normal);
		p_shape.intersect_point(dir * 0.5f);
		p_shape.get_closest_point_to(dir * 3);
	}
	p_shape.get_moment_of_inertia(2);
	p_shape.get_area();
	if (p_shape.is_concave()) {
		culled = 0;
		static_cast<const ConcaveShapeSW &>(p_shape).cull(AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4)), count_face, nullptr);
	}

	SphereShapeSW sphere;
	sphere.set_data(0.5f);
	BoxShapeSW box;
	box.set_data(Vector3(0.5f, 1, 0.25f));
	MotionShapeSW motion;
	motion.shape = &box;
	motion.motion = Vector3(0, -3, 0.5f);
	const ShapeSW *probes[] = { &sphere, &box, &motion };
	for (const ShapeSW *probe : probes) {
		Vector3 pa, pb;
		CollisionSolverSW::solve_distance(probe, Transform(Basis(), Vector3(0.2f, 2, 0.1f)), &p_shape, placed, pa, pb);
		CollisionSolverSW::solve_distance(probe, Transform(), &p_shape, Transform(), pa, pb,
				AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
		CollisionSolverSW::solve_distance(&p_shape, placed, probe, Transform(), pa, pb);
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	fuzz_decoder_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size);
		memcpy(bytes, p_data, p_size);
		Variant value;
		const Error err = decode_variant(value, bytes + 1, int(p_size - 1));
		Memory::free_static(bytes);
		if (err == OK) {
			ShapeSW *shape = make_shape(p_data[0] % 9);
			shape->set_data(value);
			query(*shape);
			if (shape->is_configured()) {
				// Its own data must be taken back, and a refused value must leave it.
				const Variant data = shape->get_data();
				shape->set_data(data);
				query(*shape);
				// The curved shapes and the height map refuse a string and keep their box.
				const AABB before = shape->get_aabb();
				shape->set_data(Variant(String("not shape data")));
				const int kind = shape->get_type();
				if (kind == PhysicsServer::SHAPE_CAPSULE || kind == PhysicsServer::SHAPE_CYLINDER ||
						kind == PhysicsServer::SHAPE_HEIGHTMAP) {
					const AABB after = shape->get_aabb();
					FUZZ_CHECK(memcmp(&before, &after, sizeof(AABB)) == 0);
				}
				query(*shape);
			}
			free_object(shape);
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
