/*
 * Connects the mesh class to the convex decomposer through a function pointer. The triangles are
 * flattened into point and index arrays, decomposed, and each resulting hull is rebuilt as a list
 * of faces.
 */
#include "modules/vhacd/register_types.h"

#include "core/error_macros.h"
#include "core/ustring.h"
#include "scene/resources/mesh.h"
#include "support/vhacd/vhacd.h"

#include <cmath>
#include <vector>

namespace {

// One NaN or infinite component in any of the three corners rejects the whole face.
bool face_is_finite(const Face3 &p_face) {
	for (int k = 0; k < 3; k++) {
		const Vector3 &v = p_face.vertex[k];
		if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
			return false;
		}
	}
	return true;
}

} // namespace

Vector<Vector<Face3>> decompose_convex_faces(const Vector<Face3> &p_faces) {
	// Face i gives points 3i, 3i + 1 and 3i + 2: no point is shared.
	std::vector<float> points;
	std::vector<uint32_t> indices;
	points.reserve(size_t(p_faces.size()) * 9);
	indices.reserve(size_t(p_faces.size()) * 3);
	int skipped = 0;
	for (int i = 0; i < p_faces.size(); i++) {
		const Face3 &face = p_faces[i];
		// A non-finite point would turn the whole grid's bounds and scale into NaN.
		if (!face_is_finite(face)) {
			skipped++;
			continue;
		}
		for (int k = 0; k < 3; k++) {
			// Counts the points stored so far, not the input faces, so skipped faces leave no gap:
			// if face 0 is dropped, face 1 gets indices 0, 1 and 2.
			indices.push_back(uint32_t(points.size() / 3));
			points.push_back(float(face.vertex[k].x));
			points.push_back(float(face.vertex[k].y));
			points.push_back(float(face.vertex[k].z));
		}
	}
	if (skipped) {
		WARN_PRINT(String::from_int64(skipped) + " faces with non-finite coordinates were left out of the convex decomposition.");
	}

	VHACD::VHACD *decomposer = new VHACD::VHACD;
	const VHACD::DecompositionParameters parameters;
	decomposer->compute_hulls(points.data(), uint32_t(points.size() / 3), indices.data(), uint32_t(indices.size() / 3), parameters);

	Vector<Vector<Face3>> result;
	const uint32_t hull_count = decomposer->get_hull_count();
	for (uint32_t j = 0; j < hull_count; j++) {
		VHACD::HullOutput hull;
		decomposer->get_hull(j, hull);
		Vector<Face3> faces;
		faces.resize(int(hull.triangle_count));
		for (uint32_t k = 0; k < hull.triangle_count; k++) {
			Face3 face;
			for (int m = 0; m < 3; m++) {
				// A triangle holds point numbers and each point has three coordinates, so point 4
				// starts at points[12].
				const double *p = hull.points + 3 * size_t(hull.triangles[3 * k + uint32_t(m)]);
				face.vertex[m] = Vector3(real_t(float(p[0])), real_t(float(p[1])), real_t(float(p[2])));
			}
			faces.set(int(k), face);
		}
		result.push_back(faces);
	}
	// Runs only after the last hull has been read; the result holds its corners by value.
	decomposer->clear();
	decomposer->destroy();
	return result;
}

void register_vhacd_types() {
	// From here on the mesh class can reach the decomposer without depending on this module.
	Mesh::convex_composition_function = decompose_convex_faces;
}

void unregister_vhacd_types() {
	Mesh::convex_composition_function = nullptr;
}
