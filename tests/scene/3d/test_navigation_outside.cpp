// Outside checks of the navigation graph: shapely and networkx give the exact shortest
// path lengths over small floors of unit cells (a visibility graph of the corners), and
// networkx decides which cells of random floors reach each other.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/math/random_pcg.h"
#include "scene/3d/navigation.h"
#include "tests/core/python_runner.h"
#include "tests/scene/3d/navigation_test_support.h"

namespace {

using navigation_test::cells;
using navigation_test::length;
using navigation_test::text;

// Unit cells by their minimum corner: { x, z } covers x to x + 1 and z to z + 1. The Python
// scripts build their floors by the same rule, so both sides must change together.
typedef std::vector<std::pair<int, int>> Cells;

// Takes the modules as one comma-separated import list. A missing module makes the import fail
// before the print, so the exact output is a second sign that all of them loaded.
bool python_has(const char *p_modules) {
	std::string out;
	return run_python(std::string("import ") + p_modules + "\nprint('ok')\n", "", out) && out == "ok\n";
}

// Input: one case a line, "x z x z ... ; sx sz ex ez". Output: the shortest length.
const char *const SHORTEST_SCRIPT = R"(
import sys, itertools
import networkx as nx
from shapely.geometry import box, LineString, Point
from shapely.ops import unary_union
for line in sys.stdin:
    cells, ends = line.split(';')
    c = list(map(int, cells.split()))
    sx, sz, ex, ez = map(float, ends.split())
    floor = unary_union([box(c[i], c[i + 1], c[i] + 1, c[i + 1] + 1) for i in range(0, len(c), 2)])
    inside = floor.buffer(1e-9)
    corners = set()
    rings = [floor.exterior] + list(floor.interiors)
    for r in rings:
        corners.update(r.coords)
    nodes = [(sx, sz), (ex, ez)] + sorted(corners)
    g = nx.Graph()
    for a, b in itertools.combinations(nodes, 2):
        if inside.covers(LineString([a, b])):
            g.add_edge(a, b, weight=Point(a).distance(Point(b)))
    print('%.6f' % nx.dijkstra_path_length(g, (sx, sz), (ex, ez)))
)";

// Holds no Navigation of its own: the tests build a fresh one for each floor and winding, so no
// mesh from an earlier case can take part in a path.
class NavigationOutsideTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<NavigationMesh>();
		ClassDB::register_class<Navigation>();
	}
};

TEST_F(NavigationOutsideTest, OptimisedPathsAreTheShortestOnes) {
	if (!python_has("networkx, shapely")) {
		GTEST_SKIP() << "python3-networkx or python3-shapely is not installed";
	}
	struct Case {
		const char *name;
		Cells floor;
		float sx, sz, ex, ez;
	};
	// Floors that ask for different turns: "hole" is the square without its middle cell, "u" two
	// arms joined by the row at z = 0, and "zig" a staircase with bends to both sides.
	const Cells square = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 0, 2 }, { 1, 2 }, { 2, 2 } };
	const Cells hole = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 2, 1 }, { 0, 2 }, { 1, 2 }, { 2, 2 } };
	const Cells u = { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 2, 2 } };
	const Cells l = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 1, 2 } };
	const Cells zig = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 2, 1 }, { 2, 2 }, { 3, 2 }, { 3, 3 } };
	// Two examples by hand. "U" has to round the inner corners (1, 1) and (2, 1): 1.581 + 1 +
	// 1.581 = 4.162. "hole either side" has two equally short ways, each 0.707 + 1 + 0.707 =
	// 2.414, so the test compares lengths and not points. "square corner to corner" runs along x +
	// z = 3, straight through the shared corners (1, 2) and (2, 1).
	const Case cases[] = {
		{ "square", square, 0.2f, 0.3f, 2.7f, 2.4f },
		{ "square corner to corner", square, 0.1f, 2.9f, 2.9f, 0.1f },
		{ "L", l, 0.5f, 0.5f, 1.5f, 2.5f },
		{ "L back", l, 1.7f, 2.2f, 0.1f, 0.8f },
		{ "hole below", hole, 0.5f, 1.2f, 2.5f, 1.3f },
		{ "hole either side", hole, 1.5f, 0.5f, 1.5f, 2.5f },
		{ "hole diagonal", hole, 0.3f, 0.3f, 2.6f, 2.8f },
		{ "U", u, 0.5f, 2.5f, 2.5f, 2.5f },
		{ "zigzag", zig, 0.2f, 0.5f, 3.5f, 3.8f },
	};
	// All cases go to Python in one run, a line each. The answers are read back by position, so
	// both loops must walk cases in the same order.
	std::string input;
	for (const Case &c : cases) {
		for (const auto &cell : c.floor) {
			input += std::to_string(cell.first) + " " + std::to_string(cell.second) + " ";
		}
		input += "; " + std::to_string(c.sx) + " " + std::to_string(c.sz) + " " + std::to_string(c.ex) + " " +
				std::to_string(c.ez) + "\n";
	}
	std::string out;
	ASSERT_TRUE(run_python(SHORTEST_SCRIPT, input, out));
	std::istringstream expected(out);
	for (const Case &c : cases) {
		// If the output ended early, this would keep -1, which no path length can match.
		double shortest = -1;
		expected >> shortest;
		// The expected length is read once, outside this loop, because winding doesn't change the
		// floor.
		for (bool flip : { false, true }) {
			Navigation *nav = new_object<Navigation>();
			nav->navmesh_add(cells(c.floor, flip), Transform());
			const Vector<Vector3> path = nav->get_simple_path(Vector3(c.sx, 0, c.sz), Vector3(c.ex, 0, c.ez));
			// Python prints six decimals and the path is made of floats, so 1e-4 leaves room for
			// both.
			EXPECT_NEAR(length(path), shortest, 1e-4) << c.name << (flip ? " flipped: " : ": ") << text(path);
			// Its ends are the query points, up to the rounding of the nearest-point search.
			ASSERT_GE(path.size(), 2);
			EXPECT_LT(path[0].distance_to(Vector3(c.sx, 0, c.sz)), 1e-6f) << c.name;
			EXPECT_LT(path[path.size() - 1].distance_to(Vector3(c.ex, 0, c.ez)), 1e-6f) << c.name;
			free_object(nav);
		}
	}
}

// The graph joins cells by matching snapped edges, networkx by cell coordinates, so a wrong or
// missed join shows up as a different answer for some pair.
TEST_F(NavigationOutsideTest, ReachabilityAgreesWithNetworkxOnRandomFloors) {
	if (!python_has("networkx")) {
		GTEST_SKIP() << "python3-networkx is not installed";
	}
	// Per floor: "cells: x z ...; pairs: a b ..." (pairs index the cell list). Cells that
	// share a side are adjacent.
	const char *script = R"(
import sys
import networkx as nx
for line in sys.stdin:
    cells, pairs = line.split(';')
    c = list(map(int, cells.split()))
    cells = [(c[i], c[i + 1]) for i in range(0, len(c), 2)]
    index = {cell: i for i, cell in enumerate(cells)}
    g = nx.Graph()
    g.add_nodes_from(range(len(cells)))
    for (x, z), i in index.items():
        for n in ((x + 1, z), (x, z + 1)):
            if n in index:
                g.add_edge(i, index[n])
    p = list(map(int, pairs.split()))
    print(''.join('1' if nx.has_path(g, p[k], p[k + 1]) else '0' for k in range(0, len(p), 2)))
)";
	// The fixed seed gives the same floors on each run, so a failing floor number can be found
	// again. Adding, dropping or reordering a draw below changes the floors that follow.
	PCG32 rng;
	rng.seed(1234);
	struct Floor {
		Cells cells;
		std::vector<int> mesh_of; // which of two meshes holds each cell
		std::vector<std::pair<int, int>> pairs;
	};
	std::vector<Floor> floors(40);
	std::string input;
	for (Floor &f : floors) {
		// Side lengths from 3 to 8.
		const int size = 3 + int(rng.rand() % 6);
		for (int x = 0; x < size; x++) {
			for (int z = 0; z < size; z++) {
				// Keeping about 62 cells in 100 leaves holes and islands, so a floor can contain
				// pairs with and without a way between them.
				if (rng.rand() % 100 < 62) {
					f.cells.push_back({ x, z });
					f.mesh_of.push_back(int(rng.rand() % 2));
				}
			}
		}
		// The pairs below take a remainder by the number of cells, which would divide by zero on
		// an empty floor. The substitute is two cells with a gap between them, in different
		// meshes.
		if (f.cells.size() < 2) {
			f.cells = { { 0, 0 }, { 2, 0 } };
			f.mesh_of = { 0, 1 };
		}
		for (int k = 0; k < 12; k++) {
			// Both draws sit in a braced list, which is evaluated left to right, so the pair
			// doesn't depend on the compiler. The same cell can come up twice: networkx counts a
			// node as reaching itself, and the graph must also answer with a path.
			f.pairs.push_back({ int(rng.rand() % f.cells.size()), int(rng.rand() % f.cells.size()) });
		}
		for (const auto &cell : f.cells) {
			input += std::to_string(cell.first) + " " + std::to_string(cell.second) + " ";
		}
		input += ";";
		for (const auto &p : f.pairs) {
			input += " " + std::to_string(p.first) + " " + std::to_string(p.second);
		}
		input += "\n";
	}
	std::string out;
	ASSERT_TRUE(run_python(script, input, out));
	std::istringstream expected(out);
	for (size_t i = 0; i < floors.size(); i++) {
		const Floor &f = floors[i];
		// Splitting the floor at random puts many shared sides between two meshes, so joins across
		// meshes are tested along with those inside one.
		Cells parts[2];
		for (size_t c = 0; c < f.cells.size(); c++) {
			parts[f.mesh_of[c]].push_back(f.cells[c]);
		}
		Navigation *nav = new_object<Navigation>();
		for (const Cells &part : parts) {
			// A small floor can fall to one mesh entirely.
			if (!part.empty()) {
				// Odd floors use the reversed winding for both of their meshes.
				nav->navmesh_add(cells(part, i % 2 == 1), Transform());
			}
		}
		std::string got;
		for (const auto &p : f.pairs) {
			// The 0.5 aims at the middle of the cell, away from the sides, where two polygons
			// would be equally near.
			const Vector3 a(f.cells[p.first].first + 0.5f, 0, f.cells[p.first].second + 0.5f);
			const Vector3 b(f.cells[p.second].first + 0.5f, 0, f.cells[p.second].second + 0.5f);
			got += nav->get_simple_path(a, b).empty() ? "0" : "1";
		}
		std::string want;
		expected >> want;
		// One character a pair, in the same order on both sides, so the position of a difference
		// names the pair.
		EXPECT_EQ(got, want) << "floor " << i;
		free_object(nav);
	}
}

} // namespace
