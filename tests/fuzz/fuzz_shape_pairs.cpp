// Feeds two shapes of any kind to the 3D narrow phase: the bytes pick each shape's kind
// and size (empty and degenerate hulls, collinear faces, tiny meshes and height maps), its
// transform (zero, huge, not-a-number or scaled bases and origins) and the margin, then
// solve_static and the separating-axis dispatcher run in both orders, with and without a
// callback and a kept axis. Any input must give an answer: no crash, no hang, no
// sanitizer report, and every contact reported is a pair of points.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/dictionary.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/shape_sw.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct ByteReader : FuzzBytes {
	real_t number() { return FuzzBytes::number(32); }
	Vector3 vector() {
		const real_t x = number();
		const real_t y = number();
		return Vector3(x, y, number());
	}
};

ShapeSW *make_shape(ByteReader &r_reader) {
	const uint8_t kind = r_reader.byte() % 10;
	Dictionary d;
	switch (kind) {
		case 0: {
			PlaneShapeSW *s = new_object<PlaneShapeSW>();
			const Vector3 n = r_reader.vector();
			s->set_data(Plane(n, r_reader.number()));
			return s;
		}
		case 1: {
			RayShapeSW *s = new_object<RayShapeSW>();
			d["length"] = r_reader.number();
			d["slips_on_slope"] = (r_reader.byte() & 1) != 0;
			s->set_data(d);
			return s;
		}
		case 2: {
			SphereShapeSW *s = new_object<SphereShapeSW>();
			s->set_data(r_reader.number());
			return s;
		}
		case 3: {
			BoxShapeSW *s = new_object<BoxShapeSW>();
			s->set_data(r_reader.vector());
			return s;
		}
		case 4:
		case 5: {
			d["radius"] = r_reader.number();
			d["height"] = r_reader.number();
			ShapeSW *s = kind == 4 ? (ShapeSW *)new_object<CapsuleShapeSW>() : (ShapeSW *)new_object<CylinderShapeSW>();
			s->set_data(d);
			return s;
		}
		case 6: {
			// Up to 12 points: none, collinear, flat or a true hull.
			ConvexPolygonShapeSW *s = new_object<ConvexPolygonShapeSW>();
			PoolVector<Vector3> points;
			const int count = r_reader.byte() % 13;
			for (int i = 0; i < count; i++) {
				points.push_back(r_reader.vector());
			}
			s->set_data(points);
			return s;
		}
		case 7: {
			FaceShapeSW *s = new_object<FaceShapeSW>();
			for (int i = 0; i < 3; i++) {
				s->vertex[i] = r_reader.vector();
			}
			s->normal = (s->vertex[0] - s->vertex[2]).cross(s->vertex[0] - s->vertex[1]).normalized();
			return s;
		}
		case 8: {
			ConcavePolygonShapeSW *s = new_object<ConcavePolygonShapeSW>();
			PoolVector<Vector3> points;
			const int count = (r_reader.byte() % 4) * 3;
			for (int i = 0; i < count; i++) {
				points.push_back(r_reader.vector());
			}
			s->set_data(points);
			return s;
		}
		default: {
			HeightMapShapeSW *s = new_object<HeightMapShapeSW>();
			const int width = 2 + r_reader.byte() % 3;
			const int depth = 2 + r_reader.byte() % 3;
			PoolVector<real_t> heights;
			for (int i = 0; i < width * depth; i++) {
				heights.push_back(r_reader.number());
			}
			d["width"] = width;
			d["depth"] = depth;
			d["heights"] = heights;
			s->set_data(d);
			return s;
		}
	}
}

Transform make_transform(ByteReader &r_reader) {
	const uint8_t kind = r_reader.byte();
	Transform t;
	switch (kind % 4) {
		case 0:
			break; // Identity.
		case 1:
			t.basis = Basis(Vector3(0, 1, 0), real_t(r_reader.byte()) / 40); // A rotation.
			break;
		case 2:
			t.basis.scale(r_reader.vector()); // Zero, huge, negative or NaN scale.
			break;
		default: {
			const Vector3 row0 = r_reader.vector();
			const Vector3 row1 = r_reader.vector();
			t.basis = Basis(row0, row1, r_reader.vector());
		} break;
	}
	if (kind & 4) {
		t.origin = r_reader.vector();
	} else {
		const real_t x = real_t(r_reader.byte()) / 64 - 2;
		t.origin = Vector3(x, real_t(r_reader.byte()) / 64 - 2, 0);
	}
	return t;
}

int contacts = 0;
void count_contact(const Vector3 &, const Vector3 &, void *) {
	contacts++;
	FUZZ_CHECK(contacts < 100000);
}

void run_pair(const ShapeSW *p_a, const Transform &p_ta, const ShapeSW *p_b, const Transform &p_tb, real_t p_margin) {
	Vector3 axis;
	CollisionSolverSW::solve_static(p_a, p_ta, p_b, p_tb, count_contact, nullptr, &axis, p_margin);
	CollisionSolverSW::solve_static(p_a, p_ta, p_b, p_tb, count_contact, nullptr, &axis, p_margin);
	CollisionSolverSW::solve_static(p_a, p_ta, p_b, p_tb, nullptr, nullptr, nullptr, p_margin);
	if (!p_a->is_concave() && !p_b->is_concave()) {
		// The dispatcher itself, also with pairs it refuses.
		Vector3 kept(0, 1, 0);
		sat_calculate_penetration(p_a, p_ta, p_b, p_tb, count_contact, nullptr, true, &kept, p_margin, p_margin);
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	ByteReader reader{ p_data, p_size };
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		ShapeSW *a = make_shape(reader);
		ShapeSW *b = make_shape(reader);
		const Transform ta = make_transform(reader);
		const Transform tb = make_transform(reader);
		const uint8_t margin_kind = reader.byte() % 3;
		const real_t margin = margin_kind == 0 ? 0 : margin_kind == 1 ? real_t(reader.byte()) / 256 : std::numeric_limits<real_t>::quiet_NaN();
		contacts = 0;
		run_pair(a, ta, b, tb, margin);
		run_pair(b, tb, a, ta, margin);
		free_object(a);
		free_object(b);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
