// Triangles of any floats through the mesh's convex decomposition hook (its default
// parameters, a few faces), then through the decomposer itself with small budgets, random
// settings and random indices, some beyond the point count. Input: a face count below 5
// and nine raw floats per face for the hook; then a byte of settings, a budget byte, a
// point count below 13, raw floats, a triangle count below 13 and an index byte each.
// Every input must end with hulls, none, or a refused call (only for an index out of
// range), every hull's indices inside its points, and nothing left behind.

#include <cstdint>
#include <cstring>
#include <vector>

#include "modules/vhacd/register_types.h"
#include "support/vhacd/vhacd.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Input {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

	uint8_t byte() { return at < size ? data[at++] : 0; }
	float raw_float() {
		uint32_t bits = 0;
		for (int i = 0; i < 4; i++) {
			bits |= uint32_t(byte()) << (8 * i);
		}
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	}
};

void check_hulls(VHACD::VHACD *p_decomposer) {
	for (uint32_t i = 0; i < p_decomposer->get_hull_count(); i++) {
		VHACD::HullOutput h;
		p_decomposer->get_hull(i, h);
		for (uint32_t t = 0; t < 3 * h.triangle_count; t++) {
			FUZZ_CHECK(h.triangles[t] < h.point_count);
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	Input in{ p_data, p_size };
	{
		Vector<Face3> faces;
		const int count = in.byte() % 5;
		for (int f = 0; f < count; f++) {
			Face3 face;
			for (int k = 0; k < 3; k++) {
				const float x = in.raw_float(), y = in.raw_float(), z = in.raw_float();
				face.vertex[k] = Vector3(x, y, z);
			}
			faces.push_back(face);
		}
		const Vector<Vector<Face3>> hulls = decompose_convex_faces(faces);
		FUZZ_CHECK(count > 0 || hulls.size() == 0);
	}

	const uint8_t settings = in.byte();
	VHACD::DecompositionParameters p;
	p.voxel_budget = 100 + 20 * uint32_t(in.byte());
	p.max_hulls = settings & 7;
	p.max_hull_vertices = 3 + ((settings >> 3) & 7) * 3;
	p.primitive_mode = (settings >> 6) & 1;
	p.approximate_hulls = (settings >> 7) & 1;
	p.plane_step = 1 + (settings & 3);
	p.hull_step = 1 + ((settings >> 2) & 3);
	p.snap_hull_vertices = (settings & 0x20) != 0;
	p.align_principal_axes = (settings & 0x10) != 0;
	const uint32_t point_count = in.byte() % 13;
	std::vector<float> points;
	for (uint32_t i = 0; i < 3 * point_count; i++) {
		points.push_back(in.raw_float());
	}
	const uint32_t triangle_count = in.byte() % 13;
	std::vector<uint32_t> triangles;
	bool in_range = true;
	for (uint32_t i = 0; i < 3 * triangle_count; i++) {
		const uint32_t index = in.byte() % (point_count + 2);
		in_range = in_range && index < point_count;
		triangles.push_back(index);
	}
	VHACD::VHACD *d = new VHACD::VHACD;
	const bool ok = d->compute_hulls(points.data(), point_count, triangles.data(), triangle_count, p);
	FUZZ_CHECK(ok == in_range);
	FUZZ_CHECK(ok || d->get_hull_count() == 0);
	check_hulls(d);
	d->clear();
	d->destroy();
	return 0;
}
