/*
 * Checks the convex decomposition both through the hook it installs in Mesh and by calling it
 * directly. A cube of 12 triangles is the input, because a convex shape should come back as one
 * hull with the same corners. The checks look at face counts and coordinates, so the order of the
 * triangles does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modules/vhacd/register_types.h"
#include "scene/resources/mesh.h"
#include "tests/test_utils.h"

namespace {

// The 12 outward faces of the unit cube.
Vector<Face3> cube_faces() {
	Vector<Face3> faces;
	const int quads[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
	// Bits 0, 1 and 2 of the index give x, y and z: corner 5 is (1, 0, 1).
	auto corner = [](int p_i) { return Vector3((p_i & 1) ? 1 : 0, (p_i & 2) ? 1 : 0, (p_i & 4) ? 1 : 0); };
	for (const int *q : quads) {
		// Both triangles keep the quad's winding: 0, 2, 3, 1 gives 0-2-3 and 0-3-1.
		faces.push_back(Face3(corner(q[0]), corner(q[1]), corner(q[2])));
		faces.push_back(Face3(corner(q[0]), corner(q[2]), corner(q[3])));
	}
	return faces;
}

void expect_cube_hull(const Vector<Vector<Face3>> &p_hulls) {
	ASSERT_EQ(p_hulls.size(), 1);
	// Eight corners, six square faces: twelve triangles.
	EXPECT_EQ(p_hulls[0].size(), 12);
	for (int i = 0; i < p_hulls[0].size(); i++) {
		for (int k = 0; k < 3; k++) {
			const Vector3 &v = p_hulls[0][i].vertex[k];
			for (real_t c : { v.x, v.y, v.z }) {
				EXPECT_TRUE(std::fabs(c) < 2e-4 || std::fabs(c - 1) < 2e-4) << c;
			}
		}
	}
}

} // namespace

TEST(VhacdModule, RegistrationInstallsTheMeshHook) {
	// Unregistering leaves the hook null, so the earlier value is put back for later tests.
	Mesh::ConvexDecompositionFunc before = Mesh::convex_composition_function;
	register_vhacd_types();
	EXPECT_EQ(Mesh::convex_composition_function, &decompose_convex_faces);
	unregister_vhacd_types();
	EXPECT_EQ(Mesh::convex_composition_function, nullptr);
	Mesh::convex_composition_function = before;
}

TEST(VhacdModule, CubeFacesGiveOneHullOfTwelveFaces) {
	ReportCapture capture;
	expect_cube_hull(decompose_convex_faces(cube_faces()));
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(decompose_convex_faces(Vector<Face3>()).size(), 0);
}

TEST(VhacdModule, NonFiniteFacesAreLeftOutWithOneReport) {
	Vector<Face3> faces = cube_faces();
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	const real_t inf = std::numeric_limits<real_t>::infinity();
	// NaN, +inf and -inf each sit in a different vertex and axis.
	faces.push_back(Face3(Vector3(nan, 0, 0), Vector3(0, 0, 0), Vector3(0, 1, 0)));
	faces.push_back(Face3(Vector3(0, 0, 0), Vector3(0, inf, 0), Vector3(0, 1, 0)));
	faces.push_back(Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, -inf)));
	ReportCapture capture;
	expect_cube_hull(decompose_convex_faces(faces));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "3 faces with non-finite coordinates were left out of the convex decomposition.");
}
