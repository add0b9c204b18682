// Two convex 2D shapes from arbitrary bytes (any floats, outlines of 0 to 16 points),
// placed, moving and grown, through the separating-axis dispatcher with a cached axis and
// a callback or none. Any input must end without a crash, a hang or a sanitizer report;
// a call reports at most two contacts, and none when it reports no collision.

#include <cstdint>
#include <cstring>

#include "core/pool_arrays.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Reader {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	float real() {
		uint32_t bits = 0;
		for (int i = 0; i < 4; i++) {
			bits = (bits << 8) | byte();
		}
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	}
	Vector2 vec() {
		float x = real();
		return Vector2(x, real());
	}
	Transform2D xform() {
		Transform2D t;
		t.elements[0] = vec();
		t.elements[1] = vec();
		t.elements[2] = vec();
		return t;
	}
};

struct Shapes {
	SegmentShape2DSW segment;
	CircleShape2DSW circle;
	RectangleShape2DSW rectangle;
	CapsuleShape2DSW capsule;
	ConvexPolygonShape2DSW polygon;
	ConvexPolygonShape2DSW empty; // never given an outline

	Shape2DSW *make(Reader &r) {
		switch (r.byte() % 6) {
			case 0: {
				Vector2 a = r.vec();
				segment.set_data(Rect2(a, r.vec()));
				return &segment;
			}
			case 1:
				circle.set_data(r.real());
				return &circle;
			case 2:
				rectangle.set_data(r.vec());
				return &rectangle;
			case 3:
				capsule.set_data(r.vec());
				return &capsule;
			case 4: {
				int n = r.byte() % 17;
				PoolVector<Vector2> pts;
				for (int i = 0; i < n; i++) {
					pts.push_back(r.vec());
				}
				polygon.set_data(pts);
				return &polygon;
			}
			default:
				return &empty;
		}
	}
};

int contacts = 0;
void count_contact(const Vector2 &, const Vector2 &, void *) {
	contacts++;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Outlines come in pool arrays, which take their records from the allocation table:
	// without it every polygon would be refused and stay empty.
	PoolAllocationTable::create();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	// Refused shape data is reported, and would flood the run's output.
	print_errors_flag = false;
	print_lines_flag = false;
	Reader r{ p_data, p_size };
	Shapes a, b;
	Shape2DSW *shape_a = a.make(r);
	Shape2DSW *shape_b = b.make(r);
	Transform2D xa = r.xform(), xb = r.xform();
	uint8_t flags = r.byte();
	Vector2 motion_a = (flags & 1) ? r.vec() : Vector2();
	Vector2 motion_b = (flags & 2) ? r.vec() : Vector2();
	real_t margin_a = (flags & 4) ? r.real() : 0;
	real_t margin_b = (flags & 8) ? r.real() : 0;
	Vector2 cached = (flags & 16) ? r.vec() : Vector2();
	bool callback = flags & 32;
	bool swap = flags & 64;

	for (int round = 0; round < 2; round++) {
		contacts = 0;
		bool hit = sat_2d_calculate_penetration(shape_a, xa, motion_a, shape_b, xb, motion_b,
				callback ? count_contact : nullptr, nullptr, swap, (flags & 128) ? nullptr : &cached, margin_a, margin_b);
		FUZZ_CHECK(contacts <= 2);
		FUZZ_CHECK(hit || contacts == 0);
	}
	return 0;
}
