/*
 * Drives MeshDataTool through its whole cycle: create_from_surface loads one triangle surface, the
 * getters and setters work on the vertices, edges and faces derived from it, and commit_to_surface
 * adds the result to a mesh as a new surface. Source meshes are mostly built by the fixture's
 * static helpers, so each test owns its tool and its data. Refused calls are checked through a
 * ReportCapture, which must exist before the failing call and whose condition text is compared
 * literally. The last test checks edge numbering on a large random mesh against a list built
 * independently by a python3 script.
 */
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/python_runner.h"
#include "tests/scene/resources/surface_test_support.h"
#include "tests/test_utils.h"

using namespace surface_test;

class MeshDataToolTest : public SurfaceFixture {
protected:
	static Ref<MeshDataTool> tool() {
		Ref<MeshDataTool> mdt;
		mdt.create_new();
		return mdt;
	}

	// A mesh with one triangle surface of the given arrays, stored uncompressed.
	static Ref<ArrayMesh> mesh_of(const Array &p_arrays, Mesh::PrimitiveType p_primitive = Mesh::PRIMITIVE_TRIANGLES) {
		Ref<ArrayMesh> m = new_mesh();
		// The empty Array means no blend shapes. The final 0 stands in place of the default
		// compression flags, so positions read back exactly and can be compared with EXPECT_EQ.
		m->add_surface_from_arrays(p_primitive, p_arrays, Array(), 0);
		return m;
	}

	// Triangles (0, 1, 2) and (0, 2, 3) share the diagonal 0-2, so their six sides make five
	// edges. Several tests rely on these counts of 4 vertices, 5 edges and 2 faces.
	static Array quad() {
		return arrays_of(vec3s({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0) }),
				ints({ 0, 1, 2, 0, 2, 3 }));
	}
};

// A tool that was never filled must answer each getter with a neutral value and exactly one
// report, even for index 0.
TEST_F(MeshDataToolTest, EmptyToolAnswersFallbacks) {
	const Ref<MeshDataTool> mdt = tool();
	EXPECT_EQ(mdt->get_vertex_count(), 0);
	EXPECT_EQ(mdt->get_edge_count(), 0);
	EXPECT_EQ(mdt->get_face_count(), 0);
	EXPECT_EQ(mdt->get_format(), 0);
	EXPECT_TRUE(mdt->get_material().is_null());
	EXPECT_TRUE(mdt->is_class("MeshDataTool") && mdt->is_class("Reference") && mdt->is_class("Object"));
	EXPECT_EQ(mdt->get_class(), String("MeshDataTool"));

	// Wrapping the results in Variant lets getters with different return types share one table and
	// one comparison.
	struct Case {
		std::function<Variant()> call;
		Variant fallback;
		std::string condition;
	};
	// The text quotes the getter's own parameter name and container, so it differs between
	// getters: get_edge_vertex reports p_edge, while get_edge_meta reports p_idx for the same edge
	// list.
	const std::string v0 = "Index p_idx = 0 is out of bounds (vertices.size() = 0).";
	const Case cases[] = {
		{ [&] { return Variant(mdt->get_vertex(0)); }, Vector3(), v0 },
		{ [&] { return Variant(mdt->get_vertex_normal(0)); }, Vector3(), v0 },
		{ [&] { return Variant(mdt->get_vertex_tangent(0)); }, Plane(0, 0, 0, 0), v0 },
		{ [&] { return Variant(mdt->get_vertex_uv(0)); }, Vector2(), v0 },
		{ [&] { return Variant(mdt->get_vertex_uv2(0)); }, Vector2(), v0 },
		{ [&] { return Variant(mdt->get_vertex_color(0)); }, Color(0, 0, 0, 1), v0 },
		{ [&] { return mdt->get_vertex_meta(0); }, Variant(), v0 },
		{ [&] { return Variant(mdt->get_vertex_bones(0)); }, PoolIntArray(), v0 },
		{ [&] { return Variant(mdt->get_vertex_weights(0)); }, PoolRealArray(), v0 },
		{ [&] { return Variant(mdt->get_vertex_edges(0)); }, PoolIntArray(), v0 },
		{ [&] { return Variant(mdt->get_vertex_faces(0)); }, PoolIntArray(), v0 },
		{ [&] { return Variant(mdt->get_edge_vertex(0, 0)); }, -1, "Index p_edge = 0 is out of bounds (edges.size() = 0)." },
		{ [&] { return Variant(mdt->get_edge_faces(0)); }, PoolIntArray(),
				"Index p_edge = 0 is out of bounds (edges.size() = 0)." },
		{ [&] { return mdt->get_edge_meta(0); }, Variant(), "Index p_idx = 0 is out of bounds (edges.size() = 0)." },
		{ [&] { return Variant(mdt->get_face_vertex(0, 0)); }, -1, "Index p_face = 0 is out of bounds (faces.size() = 0)." },
		{ [&] { return Variant(mdt->get_face_edge(0, 0)); }, -1, "Index p_face = 0 is out of bounds (faces.size() = 0)." },
		{ [&] { return mdt->get_face_meta(0); }, Variant(), "Index p_face = 0 is out of bounds (faces.size() = 0)." },
		{ [&] { return Variant(mdt->get_face_normal(0)); }, Vector3(), "Index p_face = 0 is out of bounds (faces.size() = 0)." },
	};
	for (const Case &c : cases) {
		// A new capture for each case makes the count cover that single call. The ASSERT on it
		// stops the test before last() is read with nothing captured.
		ReportCapture capture;
		const Variant got = c.call();
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_EQ(got, c.fallback) << c.condition;
	}
}

TEST_F(MeshDataToolTest, QuadEdgesFacesAndAdjacency) {
	Ref<MeshDataTool> mdt = tool();
	ASSERT_EQ(mdt->create_from_surface(mesh_of(quad()), 0), OK);
	EXPECT_EQ(mdt->get_vertex_count(), 4);
	ASSERT_EQ(mdt->get_edge_count(), 5);
	EXPECT_EQ(mdt->get_face_count(), 2);
	// Edges are numbered as the sides are first met, lower vertex first. Face 0 gives 0-1, 1-2 and
	// 2-0, stored as (0, 2). Face 1 meets 0-2 again and reuses edge 2, then adds 2-3 as edge 3 and
	// 3-0 as edge 4, stored as (0, 3).
	const int pairs[5][2] = { { 0, 1 }, { 1, 2 }, { 0, 2 }, { 2, 3 }, { 0, 3 } };
	for (int e = 0; e < 5; e++) {
		EXPECT_EQ(mdt->get_edge_vertex(e, 0), pairs[e][0]) << e;
		EXPECT_EQ(mdt->get_edge_vertex(e, 1), pairs[e][1]) << e;
	}
	EXPECT_EQ(list_of(mdt->get_edge_faces(2)), (std::vector<int>{ 0, 1 }));
	EXPECT_EQ(list_of(mdt->get_vertex_faces(0)), (std::vector<int>{ 0, 1 }));
	// Vertex 0 lies on both faces, but the shared diagonal, edge 2, is listed once because a side
	// that is already known adds no new entry.
	EXPECT_EQ(list_of(mdt->get_vertex_edges(0)), (std::vector<int>{ 0, 2, 4 }));
	EXPECT_EQ(list_of(mdt->get_vertex_edges(2)), (std::vector<int>{ 1, 2, 3 }));
	// Edge k of a face joins corner k to the next corner, wrapping at the end: for corners 0, 2, 3
	// the sides 0-2, 2-3 and 3-0 are edges 2, 3 and 4.
	for (int k = 0; k < 3; k++) {
		EXPECT_EQ(mdt->get_face_vertex(1, k), (std::vector<int>{ 0, 2, 3 })[k]);
		EXPECT_EQ(mdt->get_face_edge(1, k), (std::vector<int>{ 2, 3, 4 })[k]);
	}
	// Without colour or normal arrays the defaults stand.
	EXPECT_EQ(mdt->get_vertex_color(3), Color(0, 0, 0, 1));
	EXPECT_EQ(mdt->get_vertex_normal(3), Vector3());
	// Computed from the positions, since the surface has no normals. Corners 0, 1, 2 run
	// counter-clockwise seen from +Z, and the normal points to the side from which they run
	// clockwise, hence -Z.
	EXPECT_EQ(mdt->get_face_normal(0), Vector3(0, 0, -1));

	ReportCapture capture;
	// Corners run from 0 to 2 and edge ends from 0 to 1. These limits are constants rather than
	// container sizes, so the report shows the bare number on both sides, as in "3 = 3".
	EXPECT_EQ(mdt->get_face_vertex(0, 3), -1);
	EXPECT_EQ(capture.last().condition, "Index p_vertex = 3 is out of bounds (3 = 3).");
	EXPECT_EQ(mdt->get_face_edge(0, -1), -1);
	EXPECT_EQ(mdt->get_edge_vertex(0, 2), -1);
	EXPECT_EQ(capture.last().condition, "Index p_vertex = 2 is out of bounds (2 = 2).");
	EXPECT_EQ(mdt->get_edge_meta(9), Variant());
	EXPECT_EQ(capture.last().condition, "Index p_idx = 9 is out of bounds (edges.size() = 5).");

	mdt->clear();
	EXPECT_EQ(mdt->get_format(), 0);
	EXPECT_EQ(mdt->get_vertex_count() + mdt->get_edge_count() + mdt->get_face_count(), 0);
}

TEST_F(MeshDataToolTest, UnindexedAndRepeatedCorners) {
	Ref<MeshDataTool> mdt = tool();
	// Two separate triangles: nothing is welded by position.
	Array a = arrays_of(vec3s({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(), Vector3(1, 0, 0),
			Vector3(0, 1, 0) }));
	// Without an index array the corners are taken in order, giving faces (0, 1, 2) and (3, 4, 5).
	// Edges are matched by vertex index, so triangles at identical positions still share none.
	ASSERT_EQ(mdt->create_from_surface(mesh_of(a), 0), OK);
	EXPECT_EQ(mdt->get_vertex_count(), 6);
	EXPECT_EQ(mdt->get_edge_count(), 6);
	for (int e = 0; e < 6; e++) {
		EXPECT_EQ(mdt->get_edge_faces(e).size(), 1);
	}

	// A face that uses one vertex twice lists it once per corner, and its repeated side
	// once per side.
	ASSERT_EQ(mdt->create_from_surface(mesh_of(arrays_of(vec3s({ Vector3(), Vector3(1, 0, 0) }), ints({ 0, 1, 0 }))), 0),
			OK);
	// Corners 0, 1, 0 have the sides 0-1, 1-0 and 0-0. The first two are the same pair and become
	// edge 0; the third joins vertex 0 to itself and becomes edge 1.
	EXPECT_EQ(mdt->get_edge_count(), 2);
	EXPECT_EQ(list_of(mdt->get_vertex_faces(0)), (std::vector<int>{ 0, 0 }));
	EXPECT_EQ(list_of(mdt->get_edge_faces(0)), (std::vector<int>{ 0, 0 }));
	// An edge is entered at both of its ends when it is created. Edge 0 therefore appears once for
	// vertex 0, and edge 1, with vertex 0 at both ends, appears twice.
	EXPECT_EQ(list_of(mdt->get_vertex_edges(0)), (std::vector<int>{ 0, 1, 1 }));
	EXPECT_EQ(mdt->get_face_normal(0), Vector3()); // collinear: zero, no report
}

TEST_F(MeshDataToolTest, CreateFromSurfaceChecksInOrder) {
	Ref<MeshDataTool> mdt = tool();
	// A valid quad is loaded first so that each refused call below can be shown to leave its 4
	// vertices and 5 edges in place.
	ASSERT_EQ(mdt->create_from_surface(mesh_of(quad()), 0), OK);

	const PoolVector3Array three = vec3s({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) });
	Array empty_index = arrays_of(three);
	empty_index[Mesh::ARRAY_INDEX] = PoolIntArray();
	Array short_normals = arrays_of(three);
	// One normal for three vertices. This case and the short bones go through raw_mesh instead of
	// mesh_of.
	short_normals[Mesh::ARRAY_NORMAL] = vec3s({ Vector3() });
	Array short_bones = arrays_of(three);
	// Bones come four to a vertex, so these four entries serve one vertex where three vertices
	// need twelve.
	short_bones[Mesh::ARRAY_BONES] = ints({ 1, 2, 3, 4 });

	struct Case {
		const char *what;
		std::function<Error()> call;
		std::string condition;
	};
	// Each lambda builds its mesh while the capture is active. The bad surface index, 3 on a mesh
	// with a single surface, is refused by the same primitive type check as the line mesh, so both
	// cases expect the same text.
	const Case cases[] = {
		{ "no mesh", [&] { return mdt->create_from_surface(Ref<ArrayMesh>(), 0); },
				"Condition \"p_mesh.is_null()\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ "lines", [&] { return mdt->create_from_surface(mesh_of(arrays_of(three), Mesh::PRIMITIVE_LINES), 0); },
				"Condition \"p_mesh->surface_get_primitive_type(p_surface) != Mesh::PRIMITIVE_TRIANGLES\" is true. "
				"Returned: ERR_INVALID_PARAMETER" },
		{ "bad surface", [&] { return mdt->create_from_surface(mesh_of(arrays_of(three)), 3); },
				"Condition \"p_mesh->surface_get_primitive_type(p_surface) != Mesh::PRIMITIVE_TRIANGLES\" is true. "
				"Returned: ERR_INVALID_PARAMETER" },
		{ "not whole triangles",
				[&] { return mdt->create_from_surface(mesh_of(arrays_of(three, ints({ 0, 1, 2, 0 }))), 0); },
				"Condition \"icount % 3\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ "index past the vertices",
				[&] { return mdt->create_from_surface(mesh_of(arrays_of(three, ints({ 0, 1, 5 }))), 0); },
				"Index r[i] = 5 is out of bounds (vcount = 3)." },
		{ "short normals", [&] { return mdt->create_from_surface(raw_mesh(short_normals), 0); },
				"Condition \"has_normals && narray.size() < vcount\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ "short bones", [&] { return mdt->create_from_surface(raw_mesh(short_bones), 0); },
				"Condition \"has_bones && barray.size() < vcount4\" is true. Returned: ERR_INVALID_PARAMETER" },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		EXPECT_EQ(c.call(), ERR_INVALID_PARAMETER) << c.what;
		// At least one report, not exactly one: a mesh call made on the way may report as well,
		// and the tool's own refusal is the last.
		ASSERT_GE(capture.count(), 1u) << c.what;
		EXPECT_EQ(capture.last().condition, c.condition) << c.what;
		// The tool keeps what it held.
		EXPECT_EQ(mdt->get_vertex_count(), 4) << c.what;
		EXPECT_EQ(mdt->get_edge_count(), 5) << c.what;
	}
}

TEST_F(MeshDataToolTest, SettersAddFormatBitsAndCommitWritesBack) {
	Array a = quad();
	a[Mesh::ARRAY_NORMAL] = vec3s({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) });
	Ref<ArrayMesh> source = mesh_of(a);
	const Ref<Material> mat = new_material();
	source->surface_set_material(0, mat);

	Ref<MeshDataTool> mdt = tool();
	ASSERT_EQ(mdt->create_from_surface(source, 0), OK);
	EXPECT_EQ(mdt->get_material(), mat);
	mdt->set_vertex(0, Vector3(-1, -1, 0));
	// Colouring a single vertex switches the colour bit on for the whole surface, which had no
	// colours when it was loaded.
	mdt->set_vertex_color(2, Color(1, 0, 0, 1));
	EXPECT_TRUE(mdt->get_format() & Mesh::ARRAY_FORMAT_COLOR);
	mdt->set_vertex_meta(1, "tag");
	mdt->set_edge_meta(0, 5);
	mdt->set_face_meta(1, Vector3(1, 2, 3));
	EXPECT_EQ(mdt->get_vertex_meta(1), Variant("tag"));
	EXPECT_EQ(mdt->get_edge_meta(0), Variant(5));
	EXPECT_EQ(mdt->get_face_meta(1), Variant(Vector3(1, 2, 3)));
	{
		// The indices -1 and 4 lie just outside the valid range 0 to 3. The block ends this
		// capture before the commits that follow.
		ReportCapture capture;
		mdt->set_vertex_normal(-1, Vector3(1, 0, 0));
		mdt->set_vertex_normal(4, Vector3(1, 0, 0));
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().condition, "Index p_idx = 4 is out of bounds (vertices.size() = 4).");
	}

	Ref<ArrayMesh> target = new_mesh();
	ASSERT_EQ(mdt->commit_to_surface(target), OK);
	ASSERT_EQ(target->get_surface_count(), 1);
	const Array out = target->surface_get_arrays(0);
	EXPECT_EQ(PoolVector3Array(out[Mesh::ARRAY_VERTEX])[0], Vector3(-1, -1, 0));
	EXPECT_EQ(list_of(PoolIntArray(out[Mesh::ARRAY_INDEX])), (std::vector<int>{ 0, 1, 2, 0, 2, 3 }));
	EXPECT_EQ(target->surface_get_material(0), mat);
	const PoolColorArray colors = out[Mesh::ARRAY_COLOR];
	ASSERT_EQ(colors.size(), 4);
	// A tolerance of 0.01 is wider than one step of an eight-bit channel (1/255, about 0.004).
	// Vertex 2 has the red that was set; vertex 0 was never coloured and is written with the
	// default opaque black, because the array needs an entry for each vertex.
	EXPECT_NEAR(colors[2].r, 1.0f, 0.01f);
	EXPECT_NEAR(colors[0].a, 1.0f, 0.01f);
	EXPECT_NEAR(colors[0].r, 0.0f, 0.01f);

	// The tool is unchanged: a second commit adds an equal surface.
	ASSERT_EQ(mdt->commit_to_surface(target), OK);
	ASSERT_EQ(target->get_surface_count(), 2);
	EXPECT_EQ(target->surface_get_arrays(1)[Mesh::ARRAY_VERTEX], out[Mesh::ARRAY_VERTEX]);

	ReportCapture capture;
	EXPECT_EQ(mdt->commit_to_surface(Ref<ArrayMesh>()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"p_mesh.is_null()\" is true. Returned: ERR_INVALID_PARAMETER");
}

TEST_F(MeshDataToolTest, UnindexedSourceComesBackIndexed) {
	Ref<MeshDataTool> mdt = tool();
	ASSERT_EQ(mdt->create_from_surface(mesh_of(arrays_of(vec3s({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0),
																 Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1) }))),
					  0),
			OK);
	Ref<ArrayMesh> target = new_mesh();
	ASSERT_EQ(mdt->commit_to_surface(target), OK);
	// The commit writes an index array even though the source had none. Each corner was its own
	// vertex, so the indices simply count from 0 to 5.
	EXPECT_EQ(list_of(PoolIntArray(target->surface_get_arrays(0)[Mesh::ARRAY_INDEX])),
			(std::vector<int>{ 0, 1, 2, 3, 4, 5 }));
}

TEST_F(MeshDataToolTest, ShortSkinListsArePaddedAndRefusedCommitsReport) {
	Ref<MeshDataTool> mdt = tool();
	ASSERT_EQ(mdt->create_from_surface(mesh_of(quad()), 0), OK);
	// The setters accept lists of any of these lengths: one bone and two weights here, where the
	// surface stores four of each per vertex.
	for (int i = 0; i < 4; i++) {
		Vector<int> bones;
		bones.push_back(i + 1);
		mdt->set_vertex_bones(i, bones);
		Vector<float> weights;
		weights.push_back(1.0f);
		weights.push_back(0.0f);
		mdt->set_vertex_weights(i, weights);
	}
	// The tool hands back the list as it was set, with one entry. The padding to four happens in
	// the commit.
	EXPECT_EQ(list_of(mdt->get_vertex_bones(2)), (std::vector<int>{ 3 }));
	Ref<ArrayMesh> target = new_mesh();
	ASSERT_EQ(mdt->commit_to_surface(target), OK);
	const Array out = target->surface_get_arrays(0);
	// Vertex i fills entries 4i to 4i + 3, so vertex 2 gives 3, 0, 0, 0 at positions 8 to 11.
	// Without padding, the bones of later vertices would slide into earlier slots.
	EXPECT_EQ(list_of(PoolIntArray(out[Mesh::ARRAY_BONES])),
			(std::vector<int>{ 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0 }));
	const std::vector<float> w = list_of(PoolRealArray(out[Mesh::ARRAY_WEIGHTS]));
	ASSERT_EQ(w.size(), 16u);
	EXPECT_NEAR(w[0], 1.0f, 1e-3f);
	EXPECT_EQ(w[3], 0.0f);

	// After clear there is nothing to add: the mesh reports, and so does the tool.
	mdt->clear();
	ReportCapture capture;
	EXPECT_EQ(mdt->commit_to_surface(target), ERR_INVALID_DATA);
	// The commit recognises failure by the surface count, noted before adding. The target held 1
	// surface and still holds 1, so the check 1 <= 1 refuses.
	EXPECT_EQ(target->get_surface_count(), 1);
	EXPECT_EQ(capture.last().condition,
			"Condition \"p_mesh->get_surface_count() <= surface\" is true. Returned: ERR_INVALID_DATA");
}

TEST_F(MeshDataToolTest, MaterialIsHeldOnce) {
	Ref<MeshDataTool> mdt = tool();
	const Ref<Material> mat = new_material();
	// Counts are compared with this starting value because references already exist, the local one
	// among them.
	const uint32_t before = mat->get_reference_count();
	mdt->set_material(mat);
	EXPECT_EQ(mat->get_reference_count(), before + 1);
	// Setting the material that is already held must not take a second reference, or the release
	// through a null Ref below would leave one behind.
	mdt->set_material(mat);
	EXPECT_EQ(mat->get_reference_count(), before + 1);
	mdt->set_material(Ref<Material>());
	EXPECT_EQ(mat->get_reference_count(), before);
}

// python3 lists the sorted index pairs of 10k random triangles in order of first
// appearance; the tool's edges must be that list.
TEST_F(MeshDataToolTest, EdgesMatchPythonsFirstAppearanceList) {
	// The fixed seed makes runs repeatable. Tool and script are fed the same indices, so the
	// comparison doesn't depend on which numbers come out.
	std::mt19937 rng(10000);
	const int vcount = 3000;
	std::uniform_int_distribution<int> pick(0, vcount - 1);
	std::vector<Vector3> positions;
	for (int i = 0; i < vcount; i++) {
		positions.push_back(Vector3(float(i), 0, 0));
	}
	std::vector<int> indices;
	std::string input;
	// Each of the three corner pairs matches about once in 3000, so around ten of these triangles
	// should use a vertex twice and the edges that join a vertex to itself get covered too.
	for (int t = 0; t < 10000; t++) {
		for (int k = 0; k < 3; k++) {
			indices.push_back(pick(rng));
			input += std::to_string(indices.back()) + (k == 2 ? "\n" : " ");
		}
	}
	Ref<MeshDataTool> mdt = tool();
	ASSERT_EQ(mdt->create_from_surface(mesh_of(arrays_of(vec3s(positions), ints(indices))), 0), OK);
	// A python3 dict iterates in insertion order, so printing its keys gives the pairs by first
	// appearance. A line "5 2 9" adds (2, 5), (2, 9) and (5, 9), in the same side order and with
	// the same lower-first rule as the tool.
	const char *script = R"(
import sys
seen = {}
for line in sys.stdin:
    c = [int(x) for x in line.split()]
    for k in range(3):
        a, b = c[k], c[(k + 1) % 3]
        key = (min(a, b), max(a, b))
        if key not in seen:
            seen[key] = len(seen)
for (a, b) in seen:
    print(a, b)
)";
	std::string out;
	if (!run_python(script, input, out)) {
		GTEST_SKIP() << "python3 is not available";
	}
	// Written exactly as the script prints, so one string comparison covers the number of edges,
	// their order and the order of their ends.
	std::string mine;
	for (int e = 0; e < mdt->get_edge_count(); e++) {
		mine += std::to_string(mdt->get_edge_vertex(e, 0)) + " " + std::to_string(mdt->get_edge_vertex(e, 1)) + "\n";
	}
	EXPECT_EQ(mine, out);
}
