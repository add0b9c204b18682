/*
 * Builds navigation meshes for tests from plain lists and turns paths into strings and lengths.
 * Both builders hand the mesh its whole vertex array first, then add polygons that index into it.
 * cells works out the indices itself, while polygons passes the caller's through unchanged.
 */
#ifndef ZARVO_TESTS_NAVIGATION_TEST_SUPPORT_H
#define ZARVO_TESTS_NAVIGATION_TEST_SUPPORT_H

// Navigation meshes made of unit cells on the y = 0 floor, and the text of a path.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/pool_arrays.h"
#include "core/vector.h"
#include "scene/resources/navigation_mesh.h"

namespace navigation_test {

// One quad per cell (x, z) from (x, z) to (x + 1, z + 1); p_flip reverses each quad's
// winding. Corners are shared between cells.
inline Ref<NavigationMesh> cells(const std::vector<std::pair<int, int>> &p_cells, bool p_flip = false) {
	Ref<NavigationMesh> nav;
	nav.create_new();
	PoolVector3Array vertices;
	std::vector<std::pair<int, int>> corners;
	// Finds a corner or appends it, keeping corners and vertices in step so that an index fits
	// both. Cells (0, 0) and (1, 0) share two corners: six vertices, with quads 0 1 2 3 and 1 4 5
	// 2.
	auto corner = [&](int p_x, int p_z) {
		for (size_t i = 0; i < corners.size(); i++) {
			if (corners[i].first == p_x && corners[i].second == p_z) {
				return int(i);
			}
		}
		corners.push_back({ p_x, p_z });
		vertices.push_back(Vector3(float(p_x), 0, float(p_z)));
		return int(corners.size() - 1);
	};
	std::vector<PoolIntArray> quads;
	for (const auto &c : p_cells) {
		const int q[4] = { corner(c.first, c.second), corner(c.first + 1, c.second), corner(c.first + 1, c.second + 1),
			corner(c.first, c.second + 1) };
		PoolIntArray poly;
		for (int i = 0; i < 4; i++) {
			// Flipped, the same quad is stored as 3 2 1 0.
			poly.push_back(q[p_flip ? 3 - i : i]);
		}
		quads.push_back(poly);
	}
	nav->set_vertices(vertices);
	for (const PoolIntArray &q : quads) {
		nav->add_polygon(q);
	}
	return nav;
}

inline Ref<NavigationMesh> polygons(const std::vector<Vector3> &p_vertices, const std::vector<std::vector<int>> &p_polygons) {
	Ref<NavigationMesh> nav;
	nav.create_new();
	PoolVector3Array vertices;
	for (const Vector3 &v : p_vertices) {
		vertices.push_back(v);
	}
	nav->set_vertices(vertices);
	for (const std::vector<int> &p : p_polygons) {
		PoolIntArray poly;
		for (int i : p) {
			poly.push_back(i);
		}
		nav->add_polygon(poly);
	}
	return nav;
}

inline std::string text(const Vector3 &p_v) {
	char buffer[96];
	// %g drops trailing zeros, so 1.5 and 0 print as just that.
	snprintf(buffer, sizeof(buffer), "(%g, %g, %g)", double(p_v.x), double(p_v.y), double(p_v.z));
	return buffer;
}

inline std::string text(const Vector<Vector3> &p_path) {
	std::string out;
	for (int i = 0; i < p_path.size(); i++) {
		out += (i ? " " : "") + text(p_path[i]);
	}
	return out;
}

inline float length(const Vector<Vector3> &p_path) {
	float total = 0;
	// Starting at 1 leaves an empty or one-point path at length 0.
	for (int i = 1; i < p_path.size(); i++) {
		total += p_path[i - 1].distance_to(p_path[i]);
	}
	return total;
}

} // namespace navigation_test

#endif // ZARVO_TESTS_NAVIGATION_TEST_SUPPORT_H
