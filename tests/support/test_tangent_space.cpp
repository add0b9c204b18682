/*
 * Checks a tangent-space generator from outside and from within. Most tests build a mesh of plain
 * arrays, hand it to the generator through a table of callbacks, and read back the frames those
 * callbacks stored for the corners. Others call the internal steps directly: splitting quads,
 * welding corners, sorting, pairing edges and growing groups. Memory tests make chosen buffers
 * fail and compare the outcome with an undisturbed run byte by byte. The last test prints meshes
 * and frames as text and has a numpy script recompute them independently. A run resizes the
 * results and clears the call log, so expectations must be read before the same mesh runs again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <pthread.h>

#include "support/tangent_space.h"
#include "tests/core/python_runner.h"

using namespace tangent_space_internal;

namespace {

struct Vertex {
	float position[3];
	float normal[3];
	float uv[2];
};

// What the result callbacks stored for one corner, with counts that reveal a corner reported twice
// or not at all. The fields without an initialiser still start at zero inside a mesh, because
// resizing the result vectors value-initialises their elements.
struct Result {
	float tangent[3];
	float bitangent[3];
	float mag_s, mag_t;
	int orientation;
	float sign;
	int full_calls = 0;
	int basic_calls = 0;
};

// A mesh of plain arrays behind the callback table, recording every call it sees.
struct Mesh {
	std::vector<std::vector<Vertex>> faces;
	// Shaped like faces by run(), corner for corner, before the generator is called; the result
	// callbacks index it without a check.
	std::vector<std::vector<Result>> results;
	std::vector<std::string> calls; // result calls and, when asked, queries
	// Off by default, so that calls holds nothing but result calls and an empty log means no
	// output was produced.
	bool log_queries = false;

	// The callbacks are static functions, so the mesh travels in user_data; a context whose
	// user_data points at something else must be translated first, as inner() does.
	static Mesh &of(const TangentSpaceContext *p_context) {
		return *static_cast<Mesh *>(p_context->user_data);
	}
	static int num_faces(const TangentSpaceContext *c) {
		Mesh &m = of(c);
		if (m.log_queries) {
			m.calls.push_back("faces");
		}
		return int(m.faces.size());
	}
	static int num_vertices(const TangentSpaceContext *c, int f) {
		Mesh &m = of(c);
		if (m.log_queries) {
			m.calls.push_back("count");
		}
		return int(m.faces[size_t(f)].size());
	}
	// Positions, normals and texture coordinates are all fetched here, so they share the one log
	// entry "query" and cannot be told apart in the log.
	static const Vertex &at(const TangentSpaceContext *c, int f, int i) {
		Mesh &m = of(c);
		if (m.log_queries) {
			m.calls.push_back("query");
		}
		return m.faces[size_t(f)][size_t(i)];
	}
	static void position(const TangentSpaceContext *c, float r[3], int f, int i) {
		std::memcpy(r, at(c, f, i).position, sizeof(float) * 3);
	}
	static void normal(const TangentSpaceContext *c, float r[3], int f, int i) {
		std::memcpy(r, at(c, f, i).normal, sizeof(float) * 3);
	}
	static void uv(const TangentSpaceContext *c, float r[2], int f, int i) {
		std::memcpy(r, at(c, f, i).uv, sizeof(float) * 2);
	}
	// Relies on the full callback having run first for the same corner: the tangent passed here
	// must match, bit for bit, the one stored there. With set_tspace absent the stored tangent
	// would still be zero and the comparison would normally fail.
	static void basic(const TangentSpaceContext *c, const float t[3], float sign, int f, int i) {
		Mesh &m = of(c);
		m.calls.push_back("basic " + std::to_string(f) + " " + std::to_string(i));
		Result &r = m.results[size_t(f)][size_t(i)];
		r.sign = sign;
		r.basic_calls++;
		EXPECT_EQ(0, std::memcmp(t, r.tangent, sizeof(float) * 3));
	}
	// Copies both vectors into the result and leaves the sign alone, which arrives through the
	// basic callback. Repeated calls overwrite the frame but raise the count, so duplicates stay
	// visible.
	static void full(const TangentSpaceContext *c, const float t[3], const float b[3], float ms, float mt, int o, int f, int i) {
		Mesh &m = of(c);
		m.calls.push_back("full " + std::to_string(f) + " " + std::to_string(i));
		Result &r = m.results[size_t(f)][size_t(i)];
		std::memcpy(r.tangent, t, sizeof(float) * 3);
		std::memcpy(r.bitangent, b, sizeof(float) * 3);
		r.mag_s = ms;
		r.mag_t = mt;
		r.orientation = o;
		r.full_calls++;
	}

	// Returns a fresh table by value, so a test can replace or clear entries without touching the
	// mesh.
	TangentSpaceInterface api() const {
		return { num_faces, num_vertices, position, normal, uv, basic, full };
	}

	// Takes the table by value and keeps it, with the context, on this stack frame for the length
	// of the call. The results are rebuilt from the current faces first, so a test may edit faces
	// between runs.
	bool run(TangentSpaceInterface p_api) {
		results.assign(faces.size(), {});
		for (size_t f = 0; f < faces.size(); f++) {
			results[f].resize(faces[f].size());
		}
		calls.clear();
		TangentSpaceContext context;
		context.interface = &p_api;
		context.user_data = this;
		return generate_tangent_space(&context);
	}
	bool run() {
		return run(api());
	}

	void add(std::initializer_list<Vertex> p_face) {
		faces.emplace_back(p_face);
	}
};

// A vertex of the z = 0 plane with normal +z.
Vertex planar(float x, float y, float u, float v) {
	return { { x, y, 0.0f }, { 0.0f, 0.0f, 1.0f }, { u, v } };
}

// The bytes of every result of a run, to compare runs exactly.
std::vector<uint8_t> bytes_of(const Mesh &p_mesh) {
	std::vector<uint8_t> out;
	for (const auto &face : p_mesh.results) {
		for (const Result &r : face) {
			const float values[] = { r.tangent[0], r.tangent[1], r.tangent[2], r.bitangent[0], r.bitangent[1], r.bitangent[2], r.mag_s, r.mag_t, r.sign };
			const uint8_t *p = reinterpret_cast<const uint8_t *>(values);
			out.insert(out.end(), p, p + sizeof(values));
			out.push_back(uint8_t(r.orientation));
		}
	}
	return out;
}

// The frame a corner reports when no usable triangle contributes to it: +x, +y, unit magnitudes,
// orientation 0 and therefore sign -1.
void expect_initial(const Result &r) {
	EXPECT_EQ(1.0f, r.tangent[0]);
	EXPECT_EQ(0.0f, r.tangent[1]);
	EXPECT_EQ(0.0f, r.tangent[2]);
	EXPECT_EQ(0.0f, r.bitangent[0]);
	EXPECT_EQ(1.0f, r.bitangent[1]);
	EXPECT_EQ(0.0f, r.bitangent[2]);
	EXPECT_EQ(1.0f, r.mag_s);
	EXPECT_EQ(1.0f, r.mag_t);
	EXPECT_EQ(0, r.orientation);
	EXPECT_EQ(-1.0f, r.sign);
}

// Exact comparison, not a tolerance: the vectors must match in their bits, so 0.0 and -0.0 differ
// there. The sign is not compared, although the orientation is.
bool same_frame(const Result &a, const Result &b) {
	return std::memcmp(a.tangent, b.tangent, sizeof(a.tangent)) == 0 && std::memcmp(a.bitangent, b.bitangent, sizeof(a.bitangent)) == 0 && a.mag_s == b.mag_s && a.mag_t == b.mag_t && a.orientation == b.orientation;
}

// A planar grid of n x n quads, uv = position, optionally split into triangles.
Mesh grid(int n, bool p_triangles) {
	Mesh m;
	// Neighbouring quads compute a shared corner from the same i and j, so position and uv come
	// out identical and the corners can weld. Dividing by n keeps uv within 0 to 1: for n = 6, i =
	// 3 gives 0.5.
	auto v = [&](int i, int j) { return planar(float(i), float(j), float(i) / float(n), float(j) / float(n)); };
	for (int j = 0; j < n; j++) {
		for (int i = 0; i < n; i++) {
			if (p_triangles) {
				// Both triangles run along the diagonal from (i, j) to (i + 1, j + 1), in opposite
				// directions, so they keep the same winding.
				m.add({ v(i, j), v(i + 1, j), v(i + 1, j + 1) });
				m.add({ v(i, j), v(i + 1, j + 1), v(i, j + 1) });
			} else {
				m.add({ v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1) });
			}
		}
	}
	return m;
}

TEST(TangentSpaceFaces, CornerCountsDecideWhoTakesPart) {
	// Only counting queries run when no face has 3 or 4 corners.
	for (int corners : { 2, 5 }) {
		Mesh m;
		m.log_queries = true;
		std::vector<Vertex> face;
		for (int i = 0; i < corners; i++) {
			face.push_back(planar(float(i), float(i * i), 0.0f, 0.0f));
		}
		m.faces = { face, face };
		EXPECT_FALSE(m.run());
		// The log also shows that no corner data was fetched and no result was reported, since
		// either would have left another word in it.
		for (const std::string &call : m.calls) {
			EXPECT_TRUE(call == "faces" || call == "count") << call;
		}
	}
	Mesh empty;
	EXPECT_FALSE(empty.run());

	// A 5-corner face among triangles and quads gets nothing and takes no slot: the other
	// faces report what they report without it.
	Mesh mixed;
	mixed.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(1, 1, 1, 1), planar(0, 1, 0, 1) });
	mixed.add({ planar(5, 5, 0, 0), planar(6, 5, 1, 0), planar(6, 6, 1, 1), planar(5, 6, 0, 1), planar(5, 7, 0, 2) });
	mixed.add({ planar(1, 0, 1, 0), planar(2, 0, 3, 0), planar(1, 1, 1, 1) });
	Mesh without = mixed;
	// Removing face 1 moves face 2 down to index 1, which is why the pairs below match 2 with 1.
	without.faces.erase(without.faces.begin() + 1);
	ASSERT_TRUE(mixed.run());
	ASSERT_TRUE(without.run());
	for (const Result &r : mixed.results[1]) {
		// Neither count can be negative, so a zero sum means that neither callback was called for
		// the corner.
		EXPECT_EQ(0, r.full_calls + r.basic_calls);
	}
	const std::vector<std::pair<int, int>> kept = { { 0, 0 }, { 2, 1 } };
	for (auto pair : kept) {
		for (size_t i = 0; i < mixed.results[size_t(pair.first)].size(); i++) {
			EXPECT_TRUE(same_frame(mixed.results[size_t(pair.first)][i], without.results[size_t(pair.second)][i]));
		}
	}
}

TEST(TangentSpaceFaces, MissingQueryCallbackCallsNothing) {
	Mesh m = grid(1, false);
	m.log_queries = true;
	// Clears one of the five query callbacks at a time, starting from a complete table on each
	// pass. Query logging is on, so the empty log covers the queries that are still present as
	// well as the results.
	for (int missing = 0; missing < 5; missing++) {
		TangentSpaceInterface api = m.api();
		void **slots[] = { reinterpret_cast<void **>(&api.get_num_faces), reinterpret_cast<void **>(&api.get_num_vertices_of_face), reinterpret_cast<void **>(&api.get_position),
			reinterpret_cast<void **>(&api.get_normal), reinterpret_cast<void **>(&api.get_tex_coord) };
		*slots[missing] = nullptr;
		EXPECT_FALSE(m.run(api));
		EXPECT_TRUE(m.calls.empty());
	}
	// Both result callbacks absent still runs to the end.
	TangentSpaceInterface none = m.api();
	none.set_tspace = nullptr;
	none.set_tspace_basic = nullptr;
	EXPECT_TRUE(m.run(none));
}

// Counting answers 3 corners per face and every later pass 4, as a mesh changed under
// the call would.
struct ShiftingMesh {
	Mesh mesh;
	// Counts calls over the whole life of the object. With the nine quads of a 3 x 3 grid, calls 1
	// to 9 answer 3 and the tenth onwards answers 4.
	int counted = 0;
};
int shifting_count(const TangentSpaceContext *c, int) {
	ShiftingMesh &m = *static_cast<ShiftingMesh *>(c->user_data);
	return m.counted++ < int(m.mesh.faces.size()) ? 3 : 4;
}
// Copies the context and redirects user_data to the wrapped mesh, so that the ordinary Mesh
// callbacks can serve a ShiftingMesh. The caller supplies the storage, which must outlive the use
// of the returned pointer; the lambdas below keep it on their own stack.
const TangentSpaceContext *inner(const TangentSpaceContext *c, TangentSpaceContext &r_inner) {
	r_inner = *c;
	r_inner.user_data = &static_cast<ShiftingMesh *>(c->user_data)->mesh;
	return &r_inner;
}

TEST(TangentSpaceFaces, InconsistentOrHugeCountsStayInBounds) {
	ShiftingMesh shifting;
	// The faces are real quads, so corner 3 exists to be read when a later pass is told 4 corners,
	// even though the counting pass was told 3.
	shifting.mesh = grid(3, false);
	shifting.mesh.results.assign(shifting.mesh.faces.size(), std::vector<Result>(4));
	TangentSpaceInterface api = shifting.mesh.api();
	api.get_num_vertices_of_face = shifting_count;
	api.get_position = [](const TangentSpaceContext *c, float r[3], int f, int i) { TangentSpaceContext in; Mesh::position(inner(c, in), r, f, i); };
	api.get_normal = [](const TangentSpaceContext *c, float r[3], int f, int i) { TangentSpaceContext in; Mesh::normal(inner(c, in), r, f, i); };
	api.get_tex_coord = [](const TangentSpaceContext *c, float r[2], int f, int i) { TangentSpaceContext in; Mesh::uv(inner(c, in), r, f, i); };
	api.set_tspace = nullptr;
	api.set_tspace_basic = nullptr;
	TangentSpaceContext context;
	context.interface = &api;
	context.user_data = &shifting;
	EXPECT_TRUE(generate_tangent_space(&context));
	EXPECT_EQ(0, live_allocations());

	// More faces than corner indices can name: refused before anything else is asked.
	TangentSpaceInterface huge = shifting.mesh.api();
	// Corner indices are face * 4 + corner in 32 bits. With 2^29 + 1 faces the last face is number
	// 2^29, and its first corner would be 2^31, one past INT32_MAX.
	huge.get_num_faces = [](const TangentSpaceContext *) { return (1 << 29) + 1; };
	huge.get_num_vertices_of_face = [](const TangentSpaceContext *, int) {
		ADD_FAILURE() << "asked for a corner count";
		return 3;
	};
	context.interface = &huge;
	EXPECT_FALSE(generate_tangent_space(&context));
}

TEST(TangentSpaceFaces, ResultsComeLastFaceByFaceFullBeforeBasic) {
	Mesh m;
	m.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(1, 1, 1, 1), planar(0, 1, 0, 1) });
	// A two-corner face in the middle: the expected list jumps from face 0 to face 2, so skipped
	// faces must not shift the face numbers passed to the callbacks.
	m.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0) });
	m.add({ planar(1, 0, 1, 0), planar(2, 0, 2, 0), planar(2, 1, 2, 1) });
	m.log_queries = true;
	ASSERT_TRUE(m.run());
	std::vector<std::string> results;
	// Starts past the end so that the minimum below finds the earliest result. With no results the
	// second loop checks nothing, and the comparison with the expected list fails instead.
	size_t first_result = m.calls.size();
	for (size_t i = 0; i < m.calls.size(); i++) {
		// rfind with position 0 can match only at the start of the string, which makes this a
		// prefix test.
		if (m.calls[i].rfind("full", 0) == 0 || m.calls[i].rfind("basic", 0) == 0) {
			first_result = std::min(first_result, i);
			results.push_back(m.calls[i]);
		}
	}
	// After the first result only the output pass's corner counts are asked.
	for (size_t i = first_result; i < m.calls.size(); i++) {
		EXPECT_NE("query", m.calls[i]);
	}
	const std::vector<std::string> expected = { "full 0 0", "basic 0 0", "full 0 1", "basic 0 1", "full 0 2", "basic 0 2", "full 0 3", "basic 0 3",
		"full 2 0", "basic 2 0", "full 2 1", "basic 2 1", "full 2 2", "basic 2 2" };
	EXPECT_EQ(expected, results);
}

// How a quad splits: triangle corner numbers of both halves.
struct QuadCase {
	const char *what;
	Vertex corners[4];
	uint8_t first[3], second[3];
};

TEST(TangentSpaceFaces, QuadSplitsAlongShorterDiagonalThenTies) {
	// Squared diagonal lengths decide, first in uv, then in position, with 0-2 winning a full tie.
	// In the first case uv gives 0.5 for 0-2 against 2 for 1-3. In the second it gives 2 against
	// 0.16. In the third both are 2 in uv, and positions give 10 against 1, so 1-3 is taken. In
	// the last case 0-2 is NaN in uv, neither length compares as shorter, and positions decide
	// again.
	const QuadCase cases[] = {
		{ "uv 0-2 shorter", { planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(1, 1, 0.5f, 0.5f), planar(0, 1, 0, 1) }, { 0, 1, 2 }, { 0, 2, 3 } },
		{ "uv 1-3 shorter", { planar(0, 0, 0, 0), planar(1, 0, 0.5f, 0), planar(1, 1, 1, 1), planar(0, 1, 0.5f, 0.4f) }, { 0, 1, 3 }, { 1, 2, 3 } },
		{ "uv tie, position 1-3 shorter", { planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(3, 1, 1, 1), planar(1, 1, 0, 1) }, { 0, 1, 3 }, { 1, 2, 3 } },
		{ "uv tie, position 0-2 shorter", { planar(0, 0, 0, 0), planar(3, 0, 1, 0), planar(1, 1, 1, 1), planar(0, 1, 0, 1) }, { 0, 1, 2 }, { 0, 2, 3 } },
		{ "full tie", { planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(1, 1, 1, 1), planar(0, 1, 0, 1) }, { 0, 1, 2 }, { 0, 2, 3 } },
		{ "uv not comparable", { planar(0, 0, NAN, 0), planar(1, 0, 1, 0), planar(3, 1, 1, 1), planar(1, 1, 0, 1) }, { 0, 1, 3 }, { 1, 2, 3 } },
	};
	for (const QuadCase &c : cases) {
		Mesh m;
		m.add({ planar(9, 9, 0, 0), planar(9, 9, 0, 0) }); // skipped: takes no slot
		m.add({ c.corners[0], c.corners[1], c.corners[2], c.corners[3] });
		m.add({ c.corners[0], c.corners[1], c.corners[2] });
		const TangentSpaceInterface api = m.api();
		TangentSpaceContext context;
		context.interface = &api;
		context.user_data = &m;
		TangentTriangle triangles[4];
		int32_t list[12];
		// The return value is the number of output slots, not of triangles: four for the quad,
		// three for the triangle and none for the two-corner face.
		EXPECT_EQ(7, build_triangle_list(triangles, list, &context, 4)) << c.what;
		for (int k = 0; k < 3; k++) {
			EXPECT_EQ(c.first[k], triangles[0].corner_numbers[k]) << c.what;
			EXPECT_EQ(c.second[k], triangles[1].corner_numbers[k]) << c.what;
			// List entries are corner indices, face * 4 + corner. The quad is face 1, so its
			// corners are 4 to 7, and the triangle is face 2, starting at 8. The skipped face
			// still uses up its face number although it has no slots.
			EXPECT_EQ(4 + c.first[k], list[k]) << c.what;
			EXPECT_EQ(4 + c.second[k], list[3 + k]) << c.what;
			EXPECT_EQ(8 + k, list[6 + k]) << c.what;
		}
		EXPECT_EQ(1, triangles[0].source_face);
		EXPECT_EQ(1, triangles[1].source_face);
		// Both halves of a quad share the quad's slots and therefore its offset; the next face
		// begins four slots later.
		EXPECT_EQ(0, triangles[1].slot_offset);
		EXPECT_EQ(4, triangles[2].slot_offset);
		// The faces fill three triangles while the count passed is 4. The fourth record's flags
		// are expected to be zero as well.
		EXPECT_EQ(0, triangles[0].flags | triangles[1].flags | triangles[2].flags | triangles[3].flags);
	}
}

TEST(TangentSpaceRoutines, GridCellAndSeededSorts) {
	// The range is divided into cells 0 to 2047. The midpoint 2.0 lands in 1024, and the upper
	// bound 3.0 stays in the last cell instead of opening cell 2048. Finite values outside the
	// range go to the nearest end cell, while an empty range, NaN or infinity gives cell 0.
	EXPECT_EQ(0, grid_cell(1.0f, 3.0f, 1.0f));
	EXPECT_EQ(2047, grid_cell(1.0f, 3.0f, 3.0f));
	EXPECT_EQ(1024, grid_cell(1.0f, 3.0f, 2.0f));
	EXPECT_EQ(0, grid_cell(1.0f, 3.0f, -5.0f));
	EXPECT_EQ(2047, grid_cell(1.0f, 3.0f, 50.0f));
	EXPECT_EQ(0, grid_cell(2.0f, 2.0f, 2.0f));
	EXPECT_EQ(0, grid_cell(2.0f, 2.0f, 7.0f));
	EXPECT_EQ(0, grid_cell(1.0f, 3.0f, NAN));
	EXPECT_EQ(0, grid_cell(1.0f, 3.0f, INFINITY));

	// The seed step: rotation by the low five bits (none for a multiple of 32).
	EXPECT_EQ(32u + 32u + 3u, next_seed(32u));
	EXPECT_EQ(1u + 2u + 3u, next_seed(1u));
	// Here the low five bits are 10, since 39871946 = 32 * 1245998 + 10, hence the shifts by 10
	// and 22.
	EXPECT_EQ(39871946u + ((39871946u << 10) | (39871946u >> 22)) + 3u, next_seed(SORT_SEED));

	// Two records are ordered by one comparison; equal keys keep their places.
	SortEdge two[2] = { { { 5, 1, 0 } }, { { 5, 0, 1 } } };
	sort_edges(two, 0, 1, 0, SORT_SEED);
	EXPECT_EQ(0, two[0].channels[2]);
	sort_edges(two, 0, 1, 1, SORT_SEED);
	EXPECT_EQ(1, two[0].channels[2]);

	// Equal keys land in an order fixed by the seed alone.
	std::vector<SortEdge> edges;
	uint32_t x = 1;
	for (int i = 0; i < 500; i++) {
		x = x * 1664525u + 1013904223u;
		// The top four bits give at most 16 different keys for 500 records, so ties are certain.
		// Channel 2 holds the original place, which lets the second sort be compared record by
		// record and not just by key.
		edges.push_back({ { int32_t(x >> 28), int32_t(x >> 20), i } });
	}
	std::vector<SortEdge> again = edges;
	sort_edges(edges.data(), 0, 499, 0, SORT_SEED);
	sort_edges(again.data(), 0, 499, 0, SORT_SEED);
	for (int i = 0; i < 500; i++) {
		EXPECT_EQ(edges[size_t(i)].channels[2], again[size_t(i)].channels[2]);
		if (i > 0) {
			EXPECT_LE(edges[size_t(i - 1)].channels[0], edges[size_t(i)].channels[0]);
		}
	}
	int32_t values[] = { 9, -3, 7, 7, 0, 12, -3, 5 };
	sort_indices(values, 0, 7, SORT_SEED);
	const int32_t sorted[] = { -3, -3, 0, 5, 7, 7, 9, 12 };
	EXPECT_EQ(0, std::memcmp(values, sorted, sizeof(sorted)));
}

TEST(TangentSpaceWeld, EqualCornersPointAtTheFirstAndNaNsEnd) {
	// Six corners in one range: entries 0, 2 and 5 are equal, 3 differs from 1 only in uv,
	// 4 holds a NaN.
	Mesh m;
	const Vertex a = planar(1, 2, 0, 0);
	Vertex b = planar(4, 2, 1, 0);
	Vertex b_other_uv = planar(4, 2, 1, 1);
	Vertex nan = planar(NAN, 2, 0, 0);
	m.add({ a, b, a });
	m.add({ b_other_uv, nan, a });
	const TangentSpaceInterface api = m.api();
	TangentSpaceContext context;
	context.interface = &api;
	context.user_data = &m;
	// Index 3 is absent because face 0 is a triangle and uses only three of its four possible
	// indices; face 1 starts at 4.
	int32_t list[6] = { 0, 1, 2, 4, 5, 6 };
	WeldEntry entries[6];
	for (int i = 0; i < 6; i++) {
		// The reverse of face * 4 + corner: index 6 gives face 1 and corner 2.
		const Vertex &v = m.faces[size_t(list[i] >> 2)][size_t(list[i] & 3)];
		// The entry is given a position and a place in the list, but no uv. The difference between
		// entries 1 and 3 therefore has to be found through the context's callbacks.
		std::memcpy(entries[i].position, v.position, sizeof(float) * 3);
		entries[i].list_position = i;
	}
	weld_vertices(list, entries, &context, 0, 5);
	// Welding replaces a list value with the corner index of the first equal corner, so places 2
	// and 5 both become 0. The NaN corner at place 4 keeps its own index 5, as NaN does not equal
	// even itself.
	const int32_t expected[6] = { 0, 1, 0, 4, 5, 0 };
	EXPECT_EQ(0, std::memcmp(expected, list, sizeof(expected)));

	// Non-finite positions in a whole mesh: the call ends and reports every corner.
	Mesh inf;
	inf.add({ planar(INFINITY, 0, 0, 0), planar(-INFINITY, 1, 1, 0), planar(NAN, 0, 1, 1) });
	inf.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(0, 1, 0, 1) });
	inf.add({ planar(NAN, NAN, 0, 0), planar(1, 0, 1, 0), planar(0, 1, 0, 1) });
	EXPECT_TRUE(inf.run());
	for (const auto &face : inf.results) {
		for (const Result &r : face) {
			EXPECT_EQ(1, r.full_calls);
			EXPECT_EQ(1, r.basic_calls);
		}
	}
}

TEST(TangentSpaceFrames, SharedEdgeAgreesAndMirrorSplits) {
	// Two quads in a strip meeting at x = 1 with equal corners there; the second mirrors u.
	auto strip = [](bool p_mirror) {
		Mesh m;
		m.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(1, 1, 1, 1), planar(0, 1, 0, 1) });
		// The second quad's u runs from 1 up to 2, or from 1 back to 0 when mirrored. Its corners
		// at x = 1 are the same in both cases, so they can weld either way and any split comes
		// from orientation, not from failed welding.
		const float u2 = p_mirror ? 0.0f : 2.0f;
		m.add({ planar(1, 0, 1, 0), planar(2, 0, u2, 0), planar(2, 1, u2, 1), planar(1, 1, 1, 1) });
		return m;
	};
	Mesh plain = strip(false);
	ASSERT_TRUE(plain.run());
	// Welded corners at x = 1 report one frame from both faces.
	EXPECT_TRUE(same_frame(plain.results[0][1], plain.results[1][0]));
	EXPECT_TRUE(same_frame(plain.results[0][2], plain.results[1][3]));
	EXPECT_EQ(1.0f, plain.results[0][1].tangent[0]);
	EXPECT_EQ(1.0f, plain.results[0][1].sign);

	Mesh mirrored = strip(true);
	ASSERT_TRUE(mirrored.run());
	// Corners 1 and 2 on the left equal corners 0 and 3 on the right, yet they must report
	// different frames: a group takes triangles of one orientation only.
	for (int i = 0; i < 4; i++) {
		const Result &left = mirrored.results[0][size_t(i)];
		const Result &right = mirrored.results[1][size_t(i)];
		EXPECT_EQ(1.0f, left.sign);
		EXPECT_EQ(1, left.orientation);
		EXPECT_EQ(-1.0f, right.sign);
		EXPECT_EQ(0, right.orientation);
		// The tangent follows increasing u on each side; the bitangent keeps +y.
		EXPECT_FLOAT_EQ(1.0f, left.tangent[0]);
		EXPECT_FLOAT_EQ(-1.0f, right.tangent[0]);
		EXPECT_FLOAT_EQ(1.0f, left.bitangent[1]);
		EXPECT_FLOAT_EQ(1.0f, right.bitangent[1]);
	}

	// The same positions with a different uv are not welded: the faces do not connect.
	Mesh apart;
	apart.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(0, 1, 0, 1) });
	// Positions (1, 0) and (0, 1) recur with uv (5, 0) and (3, 2). The first face must then give
	// exactly the frames it gives when it is the only face.
	apart.add({ planar(1, 0, 5, 0), planar(1, 1, 5, 2), planar(0, 1, 3, 2) });
	Mesh alone;
	alone.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(0, 1, 0, 1) });
	ASSERT_TRUE(apart.run());
	ASSERT_TRUE(alone.run());
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(same_frame(apart.results[0][size_t(i)], alone.results[0][size_t(i)]));
	}
}

TEST(TangentSpaceFrames, DegenerateAndUnreliableTriangles) {
	// Zero texture area, alone: the initial frame with sign -1.
	Mesh flat;
	flat.add({ planar(0, 0, 0.5f, 0.5f), planar(1, 0, 0.5f, 0.5f), planar(0, 1, 0.5f, 0.5f) });
	ASSERT_TRUE(flat.run());
	for (const Result &r : flat.results[0]) {
		expect_initial(r);
	}
	// Two corners at one position, alone: also the initial frame.
	Mesh collapsed;
	collapsed.add({ planar(0, 0, 0, 0), planar(0, 0, 1, 0), planar(0, 1, 0, 1) });
	ASSERT_TRUE(collapsed.run());
	for (const Result &r : collapsed.results[0]) {
		expect_initial(r);
	}

	// A zero-area triangle welded to a good one joins its group and takes its orientation.
	Mesh joined;
	joined.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(0, 1, 0, 1) });
	// Corners 1 and 2 have the same uv, so the texture area is zero. On its own such a triangle
	// reports sign -1, as in the flat case above; sign 1 here shows that the orientation came from
	// the neighbour across the shared edge.
	joined.add({ planar(1, 0, 1, 0), planar(0, 0, 0, 0), planar(0, -1, 0, 0) });
	ASSERT_TRUE(joined.run());
	EXPECT_EQ(1.0f, joined.results[1][0].sign);
	EXPECT_TRUE(same_frame(joined.results[0][0], joined.results[1][1]));

	// A degenerate triangle copies, per corner, the first good corner with its index.
	Mesh copied;
	copied.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(0, 1, 0, 1) });
	// Corners 0 and 1 are identical, and both match corner 1 of the good face, so both copy its
	// frame. Corner 2 at (7, 7) matches nothing and keeps the initial frame.
	copied.add({ planar(1, 0, 1, 0), planar(1, 0, 1, 0), planar(7, 7, 3, 3) });
	ASSERT_TRUE(copied.run());
	EXPECT_TRUE(same_frame(copied.results[0][1], copied.results[1][0]));
	EXPECT_TRUE(same_frame(copied.results[0][1], copied.results[1][1]));
	expect_initial(copied.results[1][2]);

	// A quad whose 0-2 half is good and whose other half collapses (corner 3 on corner
	// 0): the fourth corner reports corner 0's frame, the good half its own.
	Mesh quad;
	// In uv the squared 0-2 diagonal is 0.5 and 1-3 is 1.01, so the split is 0-1-2 and 0-2-3.
	// Corner 3 has corner 0's position but a different uv, so the frame it receives is found by
	// position and not by welding.
	quad.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(1, 1, 0.5f, 0.5f), planar(0, 0, 0, 0.1f) });
	Mesh half;
	half.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(1, 1, 0.5f, 0.5f) });
	ASSERT_TRUE(quad.run());
	ASSERT_TRUE(half.run());
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(same_frame(quad.results[0][size_t(i)], half.results[0][size_t(i)]));
	}
	EXPECT_TRUE(same_frame(quad.results[0][0], quad.results[0][3]));
}

TEST(TangentSpaceFrames, QuadHalvesAgreeOnTheLargerAreasOrientation) {
	// A folded uv quad: split 0-2, the first half keeps the winding, the second flips it.
	for (bool first_larger : { true, false }) {
		Mesh m;
		if (first_larger) {
			// Twice the signed uv area is 2 * 0.1 = 0.2 for the first half and 0.2 * -0.05 - 0.1 *
			// 0.5 = -0.06 for the second. The first half is larger, so the whole quad takes sign
			// 1.
			m.add({ planar(0, 0, 0, 0), planar(1, 0, 2, 0), planar(1, 1, 0.2f, 0.1f), planar(0, 1, 0.5f, -0.05f) });
		} else {
			// Here the first half gives 0.5 * 0.1 - 0.05 * 0.2 = 0.04 and the second 0.2 * -0.5 -
			// 0.1 * 2 = -0.3, so the second half decides and the sign is -1. In position both
			// halves have the same area, so the uv area is what counts.
			m.add({ planar(0, 0, 0, 0), planar(1, 0, 0.5f, 0.05f), planar(1, 1, 0.2f, 0.1f), planar(0, 1, 2, -0.5f) });
		}
		ASSERT_TRUE(m.run());
		const float sign = first_larger ? 1.0f : -1.0f;
		for (const Result &r : m.results[0]) {
			EXPECT_EQ(sign, r.sign) << first_larger;
		}
	}
}

TEST(TangentSpaceFrames, EdgeOfThreeTrianglesConnectsTwo) {
	// A uses the edge (0,0)-(1,0) one way, B and C the other way with different mappings.
	Mesh m;
	m.add({ planar(0, 0, 0, 0), planar(1, 0, 1, 0), planar(0, 1, 0, 1) });
	m.add({ planar(1, 0, 1, 0), planar(0, 0, 0, 0), planar(0.5f, -1, 0.7f, -1) });
	m.add({ planar(1, 0, 1, 0), planar(0, 0, 0, 0), planar(0.5f, -2, 0.2f, -1) });
	ASSERT_TRUE(m.run());
	// Corner 0 of the first triangle and corner 1 of the other two are the same vertex at the
	// origin. The inequality below demands that exactly one of the two shares its frame, without
	// fixing which.
	const bool with_b = same_frame(m.results[0][0], m.results[1][1]);
	const bool with_c = same_frame(m.results[0][0], m.results[2][1]);
	EXPECT_NE(with_b, with_c);
	// The two unconnected-by-the-edge halves differ.
	EXPECT_FALSE(same_frame(m.results[1][1], m.results[2][1]));
}

TEST(TangentSpaceFrames, OutputNeverDependsOnAddresses) {
	auto build = [](float p_twist) {
		Mesh m;
		for (int j = 0; j < 12; j++) {
			for (int i = 0; i < 12; i++) {
				auto v = [&](int a, int b) {
					const float z = std::sin(float(a) * p_twist) * std::cos(float(b) * 0.7f);
					const float len = std::sqrt(1.0f + z * z);
					// The normal has unit length because (z * z + 1) / (len * len) = 1. The
					// remainder in v makes uv fold and collapse in places: in the first quad
					// corners 0 and 3 both have uv (0, 0), leaving one half with no texture area.
					// This gives the run mirrored and degenerate cases to order as well.
					return Vertex { { float(a), float(b), z }, { -z / len, 0.0f, 1.0f / len }, { float(a) * 0.1f, float((a * b) % 5) * 0.2f } };
				};
				m.add({ v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1) });
			}
		}
		return m;
	};
	std::vector<uint8_t> first;
	for (int run = 0; run < 3; run++) {
		// Zero, one or two extra meshes stay alive during the run, so the allocations under test
		// are likely to land elsewhere while the input stays the same.
		std::vector<Mesh> padding(static_cast<size_t>(run)); // different heap layout each time
		for (Mesh &p : padding) {
			p = build(0.3f);
		}
		Mesh m = build(0.3f);
		ASSERT_TRUE(m.run());
		if (run == 0) {
			first = bytes_of(m);
		} else {
			EXPECT_EQ(first, bytes_of(m));
		}
	}
}

// A closed fan of p_count triangles around one welded centre, uv = position.
Mesh fan(int p_count) {
	Mesh m;
	auto ring = [&](int i) {
		// The remainder makes the last triangle end on exactly the first ring vertex: i = p_count
		// uses angle 0 and not 2 * pi, whose computed sine is not exactly zero. Without it the
		// closing edge would not weld.
		const double a = 2.0 * M_PI * double(i % p_count) / double(p_count);
		const float x = float(std::cos(a)), y = float(std::sin(a));
		return planar(x, y, 0.5f + 0.5f * x, 0.5f + 0.5f * y);
	};
	for (int i = 0; i < p_count; i++) {
		m.add({ planar(0, 0, 0.5f, 0.5f), ring(i), ring(i + 1) });
	}
	return m;
}

// Carries the mesh into the thread and the return value back out. It lives on the starting test's
// stack, so the thread must be joined before the test reads it or returns.
struct FanRun {
	Mesh mesh;
	bool ok = false;
};

// Has the signature pthread_create asks for; the outcome goes back through FanRun and not through
// the return value.
void *run_fan(void *p_run) {
	FanRun *run = static_cast<FanRun *>(p_run);
	run->ok = run->mesh.run();
	return nullptr;
}

TEST(TangentSpaceGroups, LargeFanOnASmallStack) {
	FanRun run;
	run.mesh = fan(20000);
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	// A walk recursing once per triangle would need 20000 nested frames. Even at 16 bytes each
	// that is 320000 bytes, more than the 262144 given here.
	ASSERT_EQ(0, pthread_attr_setstacksize(&attr, 256 * 1024));
	pthread_t thread;
	ASSERT_EQ(0, pthread_create(&thread, &attr, run_fan, &run));
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attr);
	ASSERT_TRUE(run.ok);
	// Every centre corner belongs to one group: one frame, planar mapping, tangent +x.
	const Result &centre = run.mesh.results[0][0];
	// uv is 0.5 + 0.5 * position, which grows with x and y, so the averaged frame at the centre
	// must be +x and +y.
	EXPECT_FLOAT_EQ(1.0f, centre.tangent[0]);
	EXPECT_FLOAT_EQ(1.0f, centre.bitangent[1]);
	for (const auto &face : run.mesh.results) {
		EXPECT_TRUE(same_frame(centre, face[0]));
		EXPECT_EQ(1.0f, face[1].sign);
	}
}

// The recursive form of group assignment, to hold the explicit stack to its order.
bool assign_recursive(const int32_t *p_list, TangentTriangle *p_triangles, int t, VertexGroup *g) {
	TangentTriangle &tri = p_triangles[t];
	const int32_t *c = p_list + t * 3;
	// Finds which corner touches the group's vertex. The third is assumed when the first two do
	// not match, so the triangle must contain the representative.
	const int i = c[0] == g->representative ? 0 : (c[1] == g->representative ? 1 : 2);
	// Membership is tested before anything else. This ends the walk when it comes round a closed
	// fan, and it counts as success, unlike a corner already taken by another group.
	if (tri.groups[i] == g) {
		return true;
	}
	if (tri.groups[i]) {
		return false;
	}
	// A triangle without a reliable frame adopts the orientation of the first group to reach it,
	// but only while none of its corners has a group. After that its orientation is fixed, because
	// an earlier group has already relied on it.
	if ((tri.flags & TRI_UNRELIABLE_FRAME) && !tri.groups[0] && !tri.groups[1] && !tri.groups[2]) {
		tri.flags = (tri.flags & ~TRI_ORIENTATION_PRESERVING) | (g->orientation ? TRI_ORIENTATION_PRESERVING : 0);
	}
	if (((tri.flags & TRI_ORIENTATION_PRESERVING) != 0) != g->orientation) {
		return false;
	}
	// The triangle is recorded before its neighbours are visited. That stops endless recursion and
	// makes the member order a preorder walk.
	g->members[g->member_count++] = t;
	tri.groups[i] = g;
	// The two edges meeting at corner i are edge i and the one before it: corner 1 uses edges 1
	// and 0, and corner 0 wraps round to edges 0 and 2.
	const int32_t l = tri.neighbours[i], r = tri.neighbours[i > 0 ? i - 1 : 2];
	// The left neighbour is followed to its end before the right one. The explicit stack has to
	// reproduce this order, and the outcome of either branch does not affect the return value.
	if (l >= 0) {
		assign_recursive(p_list, p_triangles, l, g);
	}
	if (r >= 0) {
		assign_recursive(p_list, p_triangles, r, g);
	}
	return true;
}

TEST(TangentSpaceGroups, ExplicitStackVisitsInRecursiveOrder) {
	// Triangles around corner index 0 with a tangle of neighbours, mixed orientations and
	// unreliable members; both forms must collect the same members in the same order.
	const int n = 60;
	std::vector<int32_t> list(size_t(n) * 3);
	std::vector<TangentTriangle> base(static_cast<size_t>(n));
	uint32_t x = 7;
	auto next = [&]() { return x = x * 1103515245u + 12345u, int((x >> 16) % 1000); };
	for (int t = 0; t < n; t++) {
		const int rep = next() % 3;
		for (int k = 0; k < 3; k++) {
			// Index 0 is the group's vertex, at a random corner of the triangle. The other indices
			// differ for every triangle, for example 21 and 22 when t = 2 and the vertex is corner
			// 0, so 0 is the only shared corner.
			list[size_t(t * 3 + k)] = k == rep ? 0 : 4 + t * 8 + k;
		}
		TangentTriangle &tri = base[size_t(t)];
		std::memset(&tri, 0, sizeof(tri));
		for (int k = 0; k < 3; k++) {
			// Roughly one side in four has no neighbour. The others point at random triangles with
			// no need to point back, which gives a far worse tangle than a real mesh would.
			tri.neighbours[k] = next() % 4 == 0 ? -1 : next() % n;
			tri.groups[k] = nullptr;
		}
		tri.flags = (next() % 5 == 0 ? TRI_UNRELIABLE_FRAME : 0) | (next() % 4 == 0 ? 0 : TRI_ORIENTATION_PRESERVING);
	}
	std::vector<TangentTriangle> a = base, b = base;
	// The stack has 2 * 60 + 2 = 122 entries: two neighbours for each triangle and two to spare.
	std::vector<int32_t> members_a(size_t(n) * 3), members_b(size_t(n) * 3), stack(size_t(n) * 2 + 2);
	VertexGroup ga, gb;
	ga.representative = gb.representative = 0;
	ga.orientation = gb.orientation = true;
	ga.members = members_a.data();
	gb.members = members_b.data();
	// Three starts feed the same pair of groups without a reset, so later walks meet triangles
	// that are already members or whose flags were changed. The return values of the two forms
	// must agree too.
	for (int start : { 0, 5, 17 }) {
		EXPECT_EQ(assign_recursive(list.data(), a.data(), start, &ga), assign_to_group(list.data(), b.data(), start, &gb, stack.data()));
	}
	ASSERT_EQ(ga.member_count, gb.member_count);
	// Guards against an agreement that means little because the walk stopped almost at once.
	EXPECT_GT(ga.member_count, 5);
	EXPECT_EQ(0, std::memcmp(members_a.data(), members_b.data(), sizeof(int32_t) * size_t(ga.member_count)));
	for (int t = 0; t < n; t++) {
		// The flags show whether both forms gave the unreliable triangles the same orientation,
		// including triangles that did not become members.
		EXPECT_EQ(a[size_t(t)].flags, b[size_t(t)].flags);
	}
}

// The bucket order of the edge records must pair exactly as the three seeded sorts run in
// full: soups of triangles sharing edges three and more times, with either winding, a long
// run of the largest smaller index and one bucket of many records.
TEST(TangentSpaceNeighbours, BucketOrderPairsAsTheFullSeededSorts) {
	uint32_t x = 99;
	auto next = [&](int p_n) { return x = x * 1103515245u + 12345u, int((x >> 16) % uint32_t(p_n)); };
	auto soup = [&](int p_count, int p_pool) {
		std::vector<int32_t> list;
		while (int(list.size()) < p_count * 3) {
			const int32_t a = next(p_pool), b = next(p_pool), c = next(p_pool);
			// Draws again until the three vertices differ, so no triangle has an edge from a
			// vertex to itself. The small pool forces sharing: 12 vertices allow 66 edges, while
			// 300 triangles make 900 edge records, over 13 per edge on average.
			if (a != b && b != c && a != c) {
				list.insert(list.end(), { a * 4, b * 4, c * 4 });
			}
		}
		return list;
	};
	// Triangles (low, high, z) and (high, low, z) in a scrambled order: every record of the
	// edge low-high falls in one bucket, and high is the largest smaller index.
	auto hinge = [&](int p_count) {
		std::vector<int32_t> list;
		for (int k = 0; k < p_count; k++) {
			// z starts at 20, above both hinge vertices, so 3 and 10 are the smaller ends of all
			// edges. Halving the range makes z values repeat, which adds further shared edges.
			const int32_t z = 20 + next(p_count / 2);
			if (next(2) == 0) {
				list.insert(list.end(), { 3, 10, z });
			} else {
				list.insert(list.end(), { 10, 3, z });
			}
		}
		return list;
	};
	std::vector<int32_t> strip;
	for (int k = 0; k < 200; k++) {
		// Odd triangles swap their first two vertices to keep the winding consistent. (0, 1, 2)
		// runs along the edge from 1 to 2 and (2, 1, 3) from 2 to 1, as two faces meeting at an
		// edge should.
		if (k % 2 == 0) {
			strip.insert(strip.end(), { k, k + 1, k + 2 });
		} else {
			strip.insert(strip.end(), { k + 1, k, k + 2 });
		}
	}
	const std::vector<std::vector<int32_t>> lists = { soup(300, 12), soup(2000, 60), soup(40, 5), hinge(120), hinge(9), strip };
	for (size_t c = 0; c < lists.size(); c++) {
		const std::vector<int32_t> &list = lists[c];
		const int n = int(list.size() / 3);
		std::vector<TangentTriangle> fast(static_cast<size_t>(n)), full(static_cast<size_t>(n));
		for (int t = 0; t < n; t++) {
			for (int k = 0; k < 3; k++) {
				// -1 stands for no neighbour. Both copies start the same, so a difference
				// afterwards comes from the pairing itself.
				fast[size_t(t)].neighbours[k] = full[size_t(t)].neighbours[k] = -1;
			}
		}
		find_neighbours(fast.data(), list.data(), n);
		// Refusing the bucket buffer makes the second call use the full sorts. The previous mask
		// is restored straight after it, or the remaining cases would compare the slow path with
		// itself.
		const uint32_t previous = set_failing_buffers(BUFFER_EDGE_BUCKETS);
		find_neighbours(full.data(), list.data(), n);
		set_failing_buffers(previous);
		int paired = 0;
		for (int t = 0; t < n; t++) {
			for (int k = 0; k < 3; k++) {
				EXPECT_EQ(full[size_t(t)].neighbours[k], fast[size_t(t)].neighbours[k]) << "case " << c << " triangle " << t << " edge " << k;
				paired += fast[size_t(t)].neighbours[k] >= 0;
			}
		}
		// Two results with nothing paired would agree as well, so at least some of the triangles
		// must have found neighbours.
		EXPECT_GT(paired, n / 2) << "case " << c;
	}
	EXPECT_EQ(0, live_allocations());
}

TEST(TangentSpaceMemory, EachBufferThatFailsFallsBackOrFailsCleanly) {
	Mesh reference = grid(6, false);
	Mesh triangles = grid(5, true);
	ASSERT_TRUE(reference.run());
	ASSERT_TRUE(triangles.run());
	// Taken before any buffer fails, so a fallback is compared with the normal path and must
	// reproduce it bit for bit.
	const std::vector<uint8_t> quads_bytes = bytes_of(reference);
	const std::vector<uint8_t> triangle_bytes = bytes_of(triangles);
	struct Case {
		uint32_t mask;
		bool succeeds;
	};
	// Buffers that only speed up the work may fail without a visible effect; those that hold the
	// triangles, groups, frames or sub-groups must make the call return false. The combined mask
	// checks that the fallbacks also work together.
	const Case cases[] = {
		{ BUFFER_WELD_GRID, true },
		{ BUFFER_WELD_SCRATCH, true },
		{ BUFFER_EDGES, true },
		{ BUFFER_WELD_GRID | BUFFER_WELD_SCRATCH | BUFFER_EDGES, true },
		{ BUFFER_EDGE_BUCKETS, true },
		{ BUFFER_DEGENERATE_TABLE, true },
		{ BUFFER_TRIANGLE_LIST, false },
		{ BUFFER_TRIANGLES, false },
		{ BUFFER_GROUPS, false },
		{ BUFFER_FRAMES, false },
		{ BUFFER_SUB_GROUP_SCRATCH, false },
		{ BUFFER_SUB_GROUP_MEMBERS, false },
	};
	for (const Case &c : cases) {
		for (Mesh *m : { &reference, &triangles }) {
			const uint32_t previous = set_failing_buffers(c.mask);
			const bool ok = m->run();
			// Restored before the checks, so a failed expectation cannot leave the setting on for
			// later runs.
			set_failing_buffers(previous);
			EXPECT_EQ(c.succeeds, ok) << c.mask;
			EXPECT_EQ(0, live_allocations()) << c.mask;
			if (c.succeeds) {
				EXPECT_EQ(m == &reference ? quads_bytes : triangle_bytes, bytes_of(*m)) << c.mask;
			} else {
				// Queries are not logged for these meshes, so the empty log means that no corner
				// was reported before the failure. A caller thus gets either a complete result or
				// none.
				EXPECT_TRUE(m->calls.empty()) << c.mask;
			}
		}
	}
}

} // namespace

namespace {

// Rows of one named mesh for the outside check: per corner, face and corner number,
// position, normal, uv, then tangent, bitangent, magnitudes and sign.
void write_rows(std::string &r_out, const char *p_name, const Mesh &p_mesh) {
	r_out += std::string("mesh ") + p_name + "\n";
	char line[512];
	for (size_t f = 0; f < p_mesh.faces.size(); f++) {
		for (size_t i = 0; i < p_mesh.faces[f].size(); i++) {
			const Vertex &v = p_mesh.faces[f][i];
			const Result &r = p_mesh.results[f][i];
			// Nine significant digits are enough to restore a float exactly. The script addresses
			// the 19 columns by number: position from 2, normal from 5, uv from 8, tangent from
			// 10, bitangent from 13, magnitudes at 16 and 17 and sign at 18. Reordering the values
			// here means changing the script too.
			snprintf(line, sizeof(line), "%zu %zu %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", f, i,
					v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1], v.normal[2], v.uv[0], v.uv[1],
					r.tangent[0], r.tangent[1], r.tangent[2], r.bitangent[0], r.bitangent[1], r.bitangent[2], r.mag_s, r.mag_t, r.sign);
			r_out += line;
		}
	}
}

// Normalises the normal in double precision and narrows to float at the end. The normal passed in
// must not be zero, since its length is a divisor.
Vertex surface_vertex(double x, double y, double z, double nx, double ny, double nz, double u, double v) {
	const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
	return { { float(x), float(y), float(z) }, { float(nx / len), float(ny / len), float(nz / len) }, { float(u), float(v) } };
}

// Quads of a parametric surface over (u, v) in [0, 1]^2, seams duplicated.
template <typename F>
Mesh parametric(int p_segments, int p_rings, F p_at) {
	Mesh m;
	for (int j = 0; j < p_rings; j++) {
		for (int i = 0; i < p_segments; i++) {
			// A quad's upper bound and the next quad's lower bound are the same division, so
			// shared corners match exactly. At the seam u is 1 on one side and 0 on the other, so
			// those corners have different uv and stay unwelded.
			const double u0 = double(i) / p_segments, u1 = double(i + 1) / p_segments;
			const double v0 = double(j) / p_rings, v1 = double(j + 1) / p_rings;
			m.add({ p_at(u0, v0), p_at(u0, v1), p_at(u1, v1), p_at(u1, v0) });
		}
	}
	return m;
}

Mesh uv_sphere(int p_segments, int p_rings) {
	return parametric(p_segments, p_rings, [](double u, double v) {
		const double phi = 2.0 * M_PI * u, theta = M_PI * v;
		// On a unit sphere the position is its own normal. At v = 0 the sine is exactly 0, so
		// corners 0 and 3 of a quad in the first ring share one position and the quad has a
		// collapsed half.
		const double x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
		return surface_vertex(x, y, z, x, y, z, u, v);
	});
}

Mesh torus(int p_segments, int p_rings) {
	return parametric(p_segments, p_rings, [](double u, double v) {
		const double a = 2.0 * M_PI * u, b = 2.0 * M_PI * v;
		// The normal points out of the tube and is already of unit length. Moving 0.3 along it
		// from a circle of radius 1 gives the surface point.
		const double nx = std::cos(b) * std::cos(a), ny = std::sin(b), nz = std::cos(b) * std::sin(a);
		return surface_vertex(std::cos(a) + 0.3 * nx, 0.3 * ny, std::sin(a) + 0.3 * nz, nx, ny, nz, u, v);
	});
}

// Reads the meshes from standard input and prints "ok" or one line per failure; a mesh heading
// must come before its rows. Isolated triangles are checked against position derivatives projected
// onto the normal plane: with uv equal to x and y on a unit right triangle, area is 1, S is the
// first edge and U the second. Grids are checked against the inverse of their mapping. The
// comparisons are written as "not err <= tol" so that a NaN counts as a failure.
const char *const FRAME_CHECK = R"PY(
import sys
import numpy as np

meshes = {}
maps = {}
name = None
for line in sys.stdin:
    parts = line.split()
    if parts[0] == 'mesh':
        name = parts[1]
        meshes[name] = []
    elif parts[0] == 'map':
        maps[parts[1]] = [float(x) for x in parts[2:]]
    else:
        meshes[name].append([float(x) for x in parts])
meshes = {k: np.array(v, dtype=np.float64) for k, v in meshes.items()}
failures = []

def unit(v):
    return v / np.linalg.norm(v, axis=-1, keepdims=True)

def close(what, got, want, tol):
    err = np.max(np.abs(got - want) / np.maximum(1.0, np.abs(want)))
    if not err <= tol:
        failures.append('%s: error %g' % (what, err))

# Isolated triangles: the frame from the derivatives of position along u and v.
rows = meshes['isolated'].reshape(-1, 3, 19)
p, n, uv = rows[:, :, 2:5], rows[:, :, 5:8], rows[:, :, 8:10]
d1, d2 = p[:, 1] - p[:, 0], p[:, 2] - p[:, 0]
a, b = uv[:, 1, 0] - uv[:, 0, 0], uv[:, 1, 1] - uv[:, 0, 1]
c, d = uv[:, 2, 0] - uv[:, 0, 0], uv[:, 2, 1] - uv[:, 0, 1]
area = a * d - b * c
S = d[:, None] * d1 - b[:, None] * d2
U = a[:, None] * d2 - c[:, None] * d1
k = np.sign(area)[:, None]
for j in range(3):
    nj = n[:, j]
    for what, v, col in (('tangent', k * unit(S), 10), ('bitangent', k * unit(U), 13)):
        proj = unit(v - np.sum(nj * v, axis=1, keepdims=True) * nj)
        close('isolated %s corner %d' % (what, j), rows[:, j, col:col + 3], proj, 1e-4)
    close('isolated mag_s', rows[:, j, 16], np.linalg.norm(S, axis=1) / np.abs(area), 1e-4)
    close('isolated mag_t', rows[:, j, 17], np.linalg.norm(U, axis=1) / np.abs(area), 1e-4)
    close('isolated sign', rows[:, j, 18], k[:, 0], 0)

# Planar grids with an affine mapping: every corner has the one frame of the mapping.
for grid in ('grid', 'mirrored_grid'):
    rows = meshes[grid]
    inverse = np.linalg.inv(np.array(maps[grid]).reshape(2, 2))
    dp_du = np.array([inverse[0, 0], inverse[1, 0], 0.0])
    dp_dv = np.array([inverse[0, 1], inverse[1, 1], 0.0])
    close(grid + ' tangent', rows[:, 10:13], np.tile(unit(dp_du), (len(rows), 1)), 1e-5)
    close(grid + ' bitangent', rows[:, 13:16], np.tile(unit(dp_dv), (len(rows), 1)), 1e-5)
    close(grid + ' mag_s', rows[:, 16], np.full(len(rows), np.linalg.norm(dp_du)), 1e-5)
    close(grid + ' mag_t', rows[:, 17], np.full(len(rows), np.linalg.norm(dp_dv)), 1e-5)
    close(grid + ' sign', rows[:, 18], np.full(len(rows), np.sign(np.linalg.det(np.array(maps[grid]).reshape(2, 2)))), 0)

# Curved surfaces: tangents of faces with three distinct positions lie in the tangent
# plane of their normals.
for surface in ('sphere', 'torus'):
    rows = meshes[surface]
    faces = rows[:, 0].astype(int)
    good = np.zeros(len(rows), dtype=bool)
    for f in np.unique(faces):
        sel = faces == f
        good[sel] = len(np.unique(rows[sel, 2:5], axis=0)) >= 3
    t, nn = rows[good, 10:13], rows[good, 5:8]
    worst = np.max(np.abs(np.sum(t * nn, axis=1)))
    if not worst <= 1e-5:
        failures.append('%s: tangent . normal up to %g' % (surface, worst))
    if not np.max(np.abs(np.linalg.norm(t, axis=1) - 1.0)) <= 1e-5:
        failures.append(surface + ': tangent not of unit length')

print('\n'.join(failures) if failures else 'ok')
)PY";

TEST(TangentSpaceMemory, DegenerateCornersWithoutTheirTableCopyTheSame) {
	// Pole quads of a UV sphere collapse to triangles; with degenerate triangles of their
	// own face mixed in, the scan that replaces the table must find the same corners.
	Mesh m = uv_sphere(8, 4);
	// The sphere has 8 * 4 = 32 quads, so the two added triangles are faces 32 and 33. Each
	// repeats one corner of an existing quad, which makes it degenerate and forces its frames to
	// be copied from good corners.
	m.add({ m.faces[12][0], m.faces[12][0], m.faces[12][1] });
	m.add({ m.faces[17][2], m.faces[17][3], m.faces[17][2] });
	ASSERT_TRUE(m.run());
	const std::vector<uint8_t> expected = bytes_of(m);
	const uint32_t previous = set_failing_buffers(BUFFER_DEGENERATE_TABLE);
	ASSERT_TRUE(m.run());
	set_failing_buffers(previous);
	EXPECT_EQ(expected, bytes_of(m));
	// Agreement between the two runs alone could hide a shared error, so the copied frames are
	// also compared with the quads they came from.
	EXPECT_TRUE(same_frame(m.results[12][0], m.results[32][0]));
	EXPECT_TRUE(same_frame(m.results[17][2], m.results[33][0]));
	EXPECT_EQ(0, live_allocations());
}

TEST(TangentSpaceOutsideCheck, NumpyRecomputesTheFrames) {
	std::string input;
	// Well-shaped triangles far apart, with normals tilted off their faces.
	Mesh isolated;
	uint32_t x = 12345;
	// The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1; subtracting
	// 0.5 centres it on zero.
	auto random = [&]() { return x = x * 1664525u + 1013904223u, double(x >> 8) / double(1 << 24) - 0.5; };
	while (isolated.faces.size() < 200) {
		// Triangles are 10 apart along x and at most 1 wide, so none can weld to another. The
		// offset follows the number accepted, so a rejected draw is tried again at the same place.
		const double ox = 10.0 * double(isolated.faces.size());
		double p[3][3], uv[3][2];
		for (int i = 0; i < 3; i++) {
			for (int k = 0; k < 3; k++) {
				p[i][k] = random() + (k == 0 ? ox : 0.0);
			}
			uv[i][0] = random();
			uv[i][1] = random();
		}
		const double e1[3] = { p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2] };
		const double e2[3] = { p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2] };
		const double nrm[3] = { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0] };
		const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
		// Twice the signed uv area, just as len is twice the area in space. Triangles small in
		// either are rejected, because float rounding in their frames could exceed the script's
		// tolerance of 1e-4.
		const double uv_area = (uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) - (uv[1][1] - uv[0][1]) * (uv[2][0] - uv[0][0]);
		if (len < 0.1 || std::fabs(uv_area) < 0.05) {
			continue;
		}
		std::vector<Vertex> face;
		for (int i = 0; i < 3; i++) {
			// Each normal component is shifted by up to 0.1, separately per corner, so projecting
			// the frame onto the normal plane has a real effect that the script must reproduce.
			face.push_back(surface_vertex(p[i][0], p[i][1], p[i][2], nrm[0] / len + 0.2 * random(), nrm[1] / len + 0.2 * random(), nrm[2] / len + 0.2 * random(), uv[i][0], uv[i][1]));
		}
		isolated.faces.push_back(face);
	}
	ASSERT_TRUE(isolated.run());
	write_rows(input, "isolated", isolated);

	// Rows of the matrix taking position to uv. The determinants are 0.3 * 0.5 + 0.1 * 0.2 = 0.17
	// and -0.17, so the first grid must report sign 1 and the second -1.
	const float maps[2][4] = { { 0.3f, 0.1f, -0.2f, 0.5f }, { -0.3f, 0.1f, 0.2f, 0.5f } };
	const char *names[2] = { "grid", "mirrored_grid" };
	for (int g = 0; g < 2; g++) {
		const float *a = maps[g];
		Mesh m;
		auto v = [&](int i, int j) { return planar(float(i), float(j), a[0] * float(i) + a[1] * float(j), a[2] * float(i) + a[3] * float(j)); };
		for (int j = 0; j < 8; j++) {
			for (int i = 0; i < 8; i++) {
				m.add({ v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1) });
			}
		}
		ASSERT_TRUE(m.run());
		char line[128];
		// The mapping is sent under the mesh's own name, by which the script looks it up to derive
		// the one frame expected at all corners of the grid.
		snprintf(line, sizeof(line), "map %s %.9g %.9g %.9g %.9g\n", names[g], a[0], a[1], a[2], a[3]);
		input += line;
		write_rows(input, names[g], m);
	}
	Mesh sphere = uv_sphere(32, 16);
	Mesh ring = torus(32, 16);
	ASSERT_TRUE(sphere.run());
	ASSERT_TRUE(ring.run());
	write_rows(input, "sphere", sphere);
	write_rows(input, "torus", ring);

	std::string output;
	ASSERT_TRUE(run_python(FRAME_CHECK, input, output)) << "python3 with numpy is needed";
	EXPECT_EQ("ok\n", output);
}

} // namespace
