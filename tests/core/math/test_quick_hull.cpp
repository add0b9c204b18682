#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/math/quick_hull.h"
#include "tests/test_utils.h"

namespace {

Vector<Vector3> points(std::initializer_list<Vector3> p_points) {
	Vector<Vector3> v;
	for (const Vector3 &p : p_points) {
		v.push_back(p);
	}
	return v;
}

Vector<Vector3> cube_corners() {
	Vector<Vector3> v;
	for (int i = 0; i < 8; i++) {
		v.push_back(Vector3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
	}
	return v;
}

// What every hull must satisfy: indices in range, planes through their face's vertices
// with every point below them or at most the outside tolerance above (0.003 of the
// box's summed sides: such points are dropped on purpose), each edge once and ordered.
void check_hull(const Vector<Vector3> &p_points, const ConvexMeshData &p_mesh, float p_tolerance = 1e-4f) {
	ASSERT_EQ(p_mesh.vertices.size(), p_points.size());
	for (int f = 0; f < p_mesh.faces.size(); f++) {
		const ConvexMeshData::Face &face = p_mesh.faces[f];
		EXPECT_GE(face.indices.size(), 3);
		EXPECT_NEAR(face.plane.normal.length(), 1.0f, 1e-5f);
		for (int i = 0; i < face.indices.size(); i++) {
			ASSERT_GE(face.indices[i], 0);
			ASSERT_LT(face.indices[i], p_points.size());
			EXPECT_NEAR(face.plane.distance_to(p_points[face.indices[i]]), 0.0f, 1e-4f);
		}
		for (int i = 0; i < p_points.size(); i++) {
			EXPECT_LE(face.plane.distance_to(p_points[i]), p_tolerance) << f << " " << i;
		}
	}
	uint64_t last = 0;
	for (int e = 0; e < p_mesh.edges.size(); e++) {
		const ConvexMeshData::Edge &edge = p_mesh.edges[e];
		ASSERT_LT(edge.a, edge.b);
		ASSERT_LT(edge.b, p_points.size());
		uint64_t key = (uint64_t(edge.b) << 32) | uint64_t(edge.a);
		EXPECT_GT(key, last);
		last = key;
	}
	// Euler: V - E + F = 2 over the vertices the faces use.
	std::set<int> used;
	for (int f = 0; f < p_mesh.faces.size(); f++) {
		for (int i = 0; i < p_mesh.faces[f].indices.size(); i++) {
			used.insert(p_mesh.faces[f].indices[i]);
		}
	}
	EXPECT_EQ(int(used.size()) - p_mesh.edges.size() + p_mesh.faces.size(), 2);
}

} // namespace

TEST(QuickHull, TetrahedronAndBox) {
	Vector<Vector3> tetra = points({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } });
	ConvexMeshData mesh;
	ASSERT_EQ(QuickHull::build(tetra, mesh), OK);
	EXPECT_EQ(mesh.faces.size(), 4);
	EXPECT_EQ(mesh.edges.size(), 6);
	check_hull(tetra, mesh);

	Vector<Vector3> cube = cube_corners();
	ASSERT_EQ(QuickHull::build(cube, mesh), OK);
	// The two triangles of each side merge into one square; their diagonal goes.
	EXPECT_EQ(mesh.faces.size(), 6);
	EXPECT_EQ(mesh.edges.size(), 12);
	for (int f = 0; f < mesh.faces.size(); f++) {
		EXPECT_EQ(mesh.faces[f].indices.size(), 4);
	}
	check_hull(cube, mesh);
}

TEST(QuickHull, DuplicatesAndInteriorPointsStayUnreferenced) {
	Vector<Vector3> cloud = cube_corners();
	cloud.push_back(Vector3(0.5f, 0.5f, 0.5f)); // interior
	cloud.push_back(Vector3(1.00002f, 1, 1)); // the same grid point as corner 7
	cloud.push_back(Vector3(0, 0, 0)); // an exact copy of corner 0
	ConvexMeshData mesh;
	ASSERT_EQ(QuickHull::build(cloud, mesh), OK);
	check_hull(cloud, mesh);
	EXPECT_EQ(mesh.vertices.size(), 11);
	for (int f = 0; f < mesh.faces.size(); f++) {
		for (int i = 0; i < mesh.faces[f].indices.size(); i++) {
			EXPECT_LT(mesh.faces[f].indices[i], 8);
		}
	}
	for (int e = 0; e < mesh.edges.size(); e++) {
		EXPECT_LT(mesh.edges[e].b, 8);
	}
}

TEST(QuickHull, InputWithoutVolumeFailsAndLeavesTheRecord) {
	const std::vector<Vector<Vector3>> cases = {
		Vector<Vector3>(),
		points({ { 1, 2, 3 } }),
		points({ { 1, 2, 3 }, { 1, 2, 3 }, { 1, 2, 3 } }),
		points({ { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 } }),
		points({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 0.5f, 0.2f, 0 } }),
		points({ { 0, 0, 0 }, { 1, 0, 0 } }),
	};
	for (size_t c = 0; c < cases.size(); c++) {
		ConvexMeshData mesh;
		mesh.vertices.push_back(Vector3(9, 9, 9));
		ReportCapture capture;
		EXPECT_EQ(QuickHull::build(cases[c], mesh), ERR_CANT_CREATE) << c;
		EXPECT_EQ(mesh.vertices.size(), 1) << c;
		EXPECT_EQ(mesh.faces.size(), 0) << c;
		EXPECT_EQ(capture.count(), 0u) << c;
	}
}

TEST(QuickHull, RandomCloudsGiveValidHulls) {
	uint32_t seed = 7;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return float(seed >> 8) / float(1 << 24);
	};
	for (int round = 0; round < 10; round++) {
		Vector<Vector3> cloud;
		for (int i = 0; i < 200; i++) {
			cloud.push_back(Vector3(next(), next(), next()) * 10.0f);
		}
		ConvexMeshData mesh;
		ASSERT_EQ(QuickHull::build(cloud, mesh), OK);
		check_hull(cloud, mesh, 30.0f * 0.003f + 1e-4f);
	}
}

// The hull's faces agree with qhull's on points in general position: every facet that
// qconvex prints (as the indices of its vertices) is a face of ours.
TEST(QuickHull, AgreesWithQconvex) {
	if (system("command -v qconvex > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "qhull-bin is not installed";
	}
	uint32_t seed = 99;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return float(seed >> 8) / float(1 << 24);
	};
	for (int round = 0; round < 4; round++) {
		Vector<Vector3> cloud;
		// The corners of a slightly shaken icosahedron (each well clear of the faces
		// between its neighbours, so that no tolerance decides) and interior points.
		const float g = 1.6180339887f;
		const Vector3 corners[12] = { { -1, g, 0 }, { 1, g, 0 }, { -1, -g, 0 }, { 1, -g, 0 }, { 0, -1, g }, { 0, 1, g },
			{ 0, -1, -g }, { 0, 1, -g }, { g, 0, -1 }, { g, 0, 1 }, { -g, 0, -1 }, { -g, 0, 1 } };
		std::string input = "3\n40\n";
		for (int i = 0; i < 40; i++) {
			Vector3 shake(next() - 0.5f, next() - 0.5f, next() - 0.5f);
			Vector3 p = i < 12 ? corners[i] + shake * 0.05f : shake;
			cloud.push_back(p);
			char line[128];
			snprintf(line, sizeof(line), "%.9g %.9g %.9g\n", double(p.x), double(p.y), double(p.z));
			input += line;
		}
		std::string file = testing::TempDir() + "qhull_points_" + std::to_string(getpid()) + ".txt";
		const RemovedAtScopeEnd file_guard{ file };
		FILE *f = fopen(file.c_str(), "w");
		ASSERT_TRUE(f);
		fputs(input.c_str(), f);
		fclose(f);
		// "Qt": triangulated output; "i": each facet's vertex indices.
		FILE *out = popen(("qconvex Qt i < " + file).c_str(), "r");
		ASSERT_TRUE(out);
		int count = 0;
		ASSERT_EQ(fscanf(out, "%d", &count), 1);
		std::set<std::set<int>> theirs;
		for (int i = 0; i < count; i++) {
			int a, b, c;
			ASSERT_EQ(fscanf(out, "%d %d %d", &a, &b, &c), 3);
			theirs.insert({ a, b, c });
		}
		pclose(out);

		ConvexMeshData mesh;
		ASSERT_EQ(QuickHull::build(cloud, mesh), OK);
		std::set<std::set<int>> ours;
		for (int i = 0; i < mesh.faces.size(); i++) {
			std::set<int> face;
			for (int j = 0; j < mesh.faces[i].indices.size(); j++) {
				face.insert(mesh.faces[i].indices[j]);
			}
			ours.insert(face);
		}
		EXPECT_EQ(ours, theirs) << round;
	}
}
