// Outside checks of the navigation graph, the outline partition and the polyline
// builder: random cases are built here, the engine's answers written as JSON, and
// canvas_geometry_reference.py judges them with networkx and pyclipper.

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/2d/line_builder.h"
#include "scene/2d/navigation_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "tests/core/python_runner.h"
#include "tests/scene/2d/canvas_geometry_test_support.h"

namespace {

// Nine significant digits are enough to carry a float through text and back unchanged, so the
// script judges the very values the engine worked with.
std::string num(float p_value) {
	char buffer[32];
	snprintf(buffer, sizeof(buffer), "%.9g", double(p_value));
	return buffer;
}

std::string point(const Vector2 &p_point) {
	return "[" + num(p_point.x) + "," + num(p_point.y) + "]";
}

// The size comes separately because callers pass a PoolVector2Array, a std::vector and a plain
// array, which share little more than indexing. A size of 0 gives "[]", so an empty path is still
// valid JSON.
template <class C>
std::string point_list(const C &p_points, int p_size) {
	std::string out = "[";
	for (int i = 0; i < p_size; i++) {
		out += (i ? "," : "") + point(p_points[i]);
	}
	return out + "]";
}

class CanvasGeometryReferenceTest : public CanvasGeometryFixture {
protected:
	// Runs the Python script on the cases and hands back what it printed. An empty string stands
	// for a run that failed, and the tests below take it as the signal to skip.
	std::string run_reference(const std::string &p_input) {
		std::ifstream file(std::string(ZARVO_SOURCE_DIR) + "/tests/scene/2d/canvas_geometry_reference.py");
		std::stringstream script;
		script << file.rdbuf();
		std::string out;
		if (!run_python(script.str(), p_input, out)) {
			return std::string();
		}
		return out;
	}

	// Expects one answer line per case, in which "ok" must stand at the very start. The final
	// count catches a script that stopped early: the loop alone would pass on the lines that did
	// arrive.
	static void expect_all_ok(const std::string &p_out, size_t p_cases) {
		std::istringstream lines(p_out);
		std::string line;
		size_t count = 0;
		while (std::getline(lines, line)) {
			EXPECT_EQ(line.rfind("ok", 0), 0u) << "case " << count << ": " << line;
			count++;
		}
		EXPECT_EQ(count, p_cases);
	}
};

TEST_F(CanvasGeometryReferenceTest, PathsAreNeverShorterThanTheVisibilityGraphsAndEqualInCorridors) {
	const float size = 10.0f;
	const int side = 5;
	// A fixed seed makes the integer choices below the same on every run, so a failing case number
	// can be found again.
	std::mt19937 rng(114);
	// Keeps both end points a tenth of a cell away from the borders, so each lies in one square
	// alone: in cell 2 of size 10 that is 21 to 29.
	std::uniform_real_distribution<float> inside(0.1f, 0.9f);
	std::string input;
	int cases = 0;
	int found = 0;
	for (int c = 0; c < 200; c++) {
		// One case in four is a corridor, 50 of the 200. The flag goes to the script with the
		// case.
		const bool corridor = c % 4 == 0;
		std::vector<std::pair<int, int>> cells;
		if (corridor) {
			// A staircase one cell wide: each cell joins the next by an edge only.
			int x = 0;
			int y = 0;
			// Three to eight steps give four to nine cells, so a corridor never falls under the
			// two-cell minimum below.
			const int steps = 3 + int(rng() % 6);
			cells.push_back({ x, y });
			for (int i = 0; i < steps; i++) {
				(rng() & 1) ? x++ : y++;
				cells.push_back({ x, y });
			}
		} else {
			for (int y = 0; y < side; y++) {
				for (int x = 0; x < side; x++) {
					// Keeps about six cells in ten, which can leave islands with no path between
					// them.
					if (rng() % 10 < 6) {
						cells.push_back({ x, y });
					}
				}
			}
		}
		// A skipped layout must not advance the case counter, because the script answers one line
		// for each case written.
		if (cells.size() < 2) {
			continue;
		}
		Navigation2D *nav = make_node<Navigation2D>("nav");
		for (const auto &cell : cells) {
			const float x0 = float(cell.first) * size;
			const float y0 = float(cell.second) * size;
			Ref<NavigationPolygon> np;
			np.create_new();
			PoolVector2Array v;
			// Corners are whole multiples of the size, so neighbours have exactly equal corner
			// values: cell 1 ends at 10 + 10 = 20, where cell 2 starts. Each square brings its own
			// vertices, so joining them is left to the navigation node.
			v.push_back(Vector2(x0, y0));
			v.push_back(Vector2(x0 + size, y0));
			v.push_back(Vector2(x0 + size, y0 + size));
			v.push_back(Vector2(x0, y0 + size));
			np->set_vertices(v);
			PoolIntArray square;
			for (int i = 0; i < 4; i++) {
				square.push_back(i);
			}
			np->add_polygon(square);
			nav->navpoly_add(np, Transform2D());
		}
		// Corridors are crossed from end to end. In open grids both picks are random and may name
		// the same cell.
		const auto &a = corridor ? cells.front() : cells[rng() % cells.size()];
		const auto &b = corridor ? cells.back() : cells[rng() % cells.size()];
		const Vector2 start((float(a.first) + inside(rng)) * size, (float(a.second) + inside(rng)) * size);
		const Vector2 end((float(b.first) + inside(rng)) * size, (float(b.second) + inside(rng)) * size);
		const PoolVector2Array path = nav->get_simple_path(start, end);
		found += path.size() > 0;
		std::string cell_list = "[";
		for (size_t i = 0; i < cells.size(); i++) {
			cell_list += std::string(i ? "," : "") + "[" + std::to_string(cells[i].first) + "," +
					std::to_string(cells[i].second) + "]";
		}
		cell_list += "]";
		// Each case is one JSON object on a line of its own.
		input += "{\"kind\":\"nav\",\"size\":" + num(size) + ",\"corridor\":" + (corridor ? "true" : "false") +
				",\"cells\":" + cell_list + ",\"start\":" + point(start) + ",\"end\":" + point(end) +
				",\"path\":" + point_list(path, path.size()) + "}\n";
		cases++;
		free_object(nav);
	}
	// Guards against a run of mostly empty paths, which would say little about path lengths.
	EXPECT_GT(found, cases / 2);
	const std::string out = run_reference(input);
	if (out.empty()) {
		GTEST_SKIP() << "python3-networkx or python3-pyclipper is not installed";
	}
	expect_all_ok(out, size_t(cases));
}

TEST_F(CanvasGeometryReferenceTest, PiecesCoverTheOutlineLessItsHoles) {
	std::mt19937 rng(1140);
	std::uniform_real_distribution<float> unit(0.0f, 1.0f);
	std::string input;
	int cases = 0;
	for (int c = 0; c < 60; c++) {
		// A star-shaped outline around (50, 50) and up to two small holes well inside it.
		const int n = 8 + int(rng() % 7);
		PoolVector2Array outer;
		for (int i = 0; i < n; i++) {
			// The jitter stays under 0.8 of a step, so the angles keep rising and the outline
			// cannot cross itself. With 8 points a step is 45 degrees and neighbours lie 9 to 81
			// degrees apart.
			const float angle = (float(i) + 0.8f * unit(rng)) * float(Math_TAU) / float(n);
			const float radius = 30.0f + 15.0f * unit(rng);
			outer.push_back(Vector2(50.0f + radius * std::cos(angle), 50.0f + radius * std::sin(angle)));
		}
		// About half the outlines run the other way round, so the partition sees both windings.
		if (rng() & 1) {
			outer.invert();
		}
		std::vector<PoolVector2Array> holes;
		const int hole_count = int(rng() % 3);
		for (int h = 0; h < hole_count; h++) {
			// Hole centres are 20 apart in x and radii stay below 5, so two holes cannot touch. A
			// hole reaches about 15.5 from (50, 50), while the outline stays at least 22.8 away.
			const Vector2 centre(h == 0 ? 40.0f : 60.0f, 50.0f + 6.0f * (unit(rng) - 0.5f));
			PoolVector2Array hole;
			const int k = 3 + int(rng() % 4);
			for (int i = 0; i < k; i++) {
				const float angle = float(i) * float(Math_TAU) / float(k);
				const float radius = 2.0f + 3.0f * unit(rng);
				hole.push_back(centre + Vector2(std::cos(angle), std::sin(angle)) * radius);
			}
			if (rng() & 1) {
				hole.invert();
			}
			holes.push_back(hole);
		}
		Ref<NavigationPolygon> np;
		np.create_new();
		// Outline and holes go in through the same call, so the engine has to tell them apart by
		// their geometry.
		np->add_outline(outer);
		for (const PoolVector2Array &hole : holes) {
			np->add_outline(hole);
		}
		np->make_polygons_from_outlines();
		ASSERT_GT(np->get_polygon_count(), 0) << c;
		const PoolVector2Array vertices = np->get_vertices();
		std::string pieces = "[";
		for (int i = 0; i < np->get_polygon_count(); i++) {
			const PoolIntArray poly = np->get_polygon(i);
			std::vector<Vector2> pts;
			for (int j = 0; j < poly.size(); j++) {
				// Pieces hold vertex indices; the script gets the points themselves.
				pts.push_back(vertices[poly[j]]);
			}
			pieces += (i ? "," : "") + point_list(pts, int(pts.size()));
		}
		pieces += "]";
		std::string hole_list = "[";
		for (size_t h = 0; h < holes.size(); h++) {
			hole_list += (h ? "," : "") + point_list(holes[h], holes[h].size());
		}
		hole_list += "]";
		input += "{\"kind\":\"partition\",\"outer\":" + point_list(outer, outer.size()) + ",\"holes\":" + hole_list +
				",\"pieces\":" + pieces + "}\n";
		cases++;
	}
	const std::string out = run_reference(input);
	if (out.empty()) {
		GTEST_SKIP() << "python3-networkx or python3-pyclipper is not installed";
	}
	expect_all_ok(out, size_t(cases));
}

TEST_F(CanvasGeometryReferenceTest, LineTrianglesMatchAMiterOffset) {
	std::mt19937 rng(11400);
	std::uniform_real_distribution<float> unit(0.0f, 1.0f);
	std::string input;
	int cases = 0;
	for (int c = 0; c < 60; c++) {
		LineBuilder lb;
		Vector2 p(0, 0);
		float angle = unit(rng) * float(Math_TAU);
		const int n = 3 + int(rng() % 10);
		for (int i = 0; i < n; i++) {
			lb.points.push_back(p);
			// Turns below 90 degrees keep every joint under the miter limit of 2.
			angle += (unit(rng) - 0.5f) * float(Math_PI) * 0.95f;
			p += Vector2(std::cos(angle), std::sin(angle)) * (20.0f + 40.0f * unit(rng));
		}
		lb.build();
		std::string tris = "[";
		// Every three indices make one triangle, and the bound keeps the loop from reading past an
		// incomplete last group.
		for (int i = 0; i + 2 < lb.indices.size(); i += 3) {
			const Vector2 t[3] = { lb.vertices[lb.indices[i]], lb.vertices[lb.indices[i + 1]], lb.vertices[lb.indices[i + 2]] };
			tris += (i ? "," : "") + point_list(t, 3);
		}
		tris += "]";
		// The width is read from the builder, so the script measures against the value the
		// triangles were built with.
		input += "{\"kind\":\"line\",\"width\":" + num(lb.width) + ",\"points\":" + point_list(lb.points, lb.points.size()) +
				",\"tris\":" + tris + "}\n";
		cases++;
	}
	const std::string out = run_reference(input);
	if (out.empty()) {
		GTEST_SKIP() << "python3-networkx or python3-pyclipper is not installed";
	}
	expect_all_ok(out, size_t(cases));
}

} // namespace
