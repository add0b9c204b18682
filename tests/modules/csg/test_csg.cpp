// The CSG kernel: brushes from face arrays, transformed copies, welding on the snap grid,
// the inside test, planar face splitting and the boolean operation on closed boxes whose
// volumes are known.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/geometry.h"
#include "modules/csg/csg.h"
#include "tests/modules/csg/csg_test_support.h"
#include "tests/test_utils.h"

using namespace csg_test;

namespace {

// The first material made registers its classes, which stays allocated; that happens
// before the suites' leak check starts.
class CSGMaterialSuite : public ::testing::Test {
protected:
	static void SetUpTestSuite() { new_material(); }
};
class CSGBrushBuild : public CSGMaterialSuite {};
class CSGMergedMesh : public CSGMaterialSuite {};
class CSGCombine : public CSGMaterialSuite {};

TEST_F(CSGBrushBuild, OptionalArraysFallBackAndMaterialsNumberByFirstUse) {
	Ref<Material> m = new_material();
	Ref<Material> n = new_material();
	const Ref<Material> none;

	struct Case {
		const char *name;
		int vertex_count;
		int uv_count;
		int smooth_count;
		int invert_count;
		std::vector<Ref<Material>> materials;
		std::vector<int> expected_indices;
		int expected_table;
	};
	const Case cases[] = {
		{ "empty", 0, 0, 0, 0, {}, {}, 0 },
		{ "five uvs for six vertices", 6, 5, 2, 1, { m, m }, { 0, 0 }, 1 },
		{ "m none m", 9, 9, 3, 3, { m, none, m }, { 0, -1, 0 }, 1 },
		{ "n m n m", 12, 12, 4, 4, { n, m, n, m }, { 0, 1, 0, 1 }, 2 },
		{ "material list of the wrong size", 6, 6, 2, 2, { m }, { -1, -1 }, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PoolVector<Vector3> vertices;
		PoolVector<Vector2> uvs;
		PoolVector<bool> smooth;
		PoolVector<bool> invert;
		PoolVector<Ref<Material>> materials;
		for (int i = 0; i < c.vertex_count; i++) {
			vertices.push_back(Vector3(float(i), float(i % 3 == 1), float(i % 3 == 2)));
		}
		for (int i = 0; i < c.uv_count; i++) {
			uvs.push_back(Vector2(0.5f, float(i)));
		}
		for (int i = 0; i < c.smooth_count; i++) {
			smooth.push_back(true);
		}
		for (int i = 0; i < c.invert_count; i++) {
			invert.push_back(true);
		}
		for (const Ref<Material> &mat : c.materials) {
			materials.push_back(mat);
		}
		CSGBrush brush;
		brush.build_from_faces(vertices, uvs, smooth, materials, invert);
		const int face_count = c.vertex_count / 3;
		ASSERT_EQ(brush.faces.size(), face_count);
		EXPECT_EQ(brush.materials.size(), c.expected_table);
		for (int i = 0; i < face_count; i++) {
			const CSGBrush::BrushFace &f = brush.faces[i];
			EXPECT_EQ(f.uvs[1], c.uv_count == c.vertex_count ? Vector2(0.5f, float(i * 3 + 1)) : Vector2());
			EXPECT_EQ(f.smooth, c.smooth_count == face_count);
			EXPECT_EQ(f.invert, c.invert_count == face_count);
			EXPECT_EQ(f.material, c.expected_indices[i]);
		}
	}
	// The table lists n first where n was used first.
	CSGBrush brush;
	PoolVector<Vector3> vertices;
	PoolVector<Ref<Material>> materials;
	for (int i = 0; i < 12; i++) {
		vertices.push_back(Vector3(float(i), 0, 0));
	}
	for (const Ref<Material> &mat : { n, m, n, m }) {
		materials.push_back(mat);
	}
	brush.build_from_faces(vertices, PoolVector<Vector2>(), PoolVector<bool>(), materials, PoolVector<bool>());
	ASSERT_EQ(brush.materials.size(), 2);
	EXPECT_EQ(brush.materials[0], n);
	EXPECT_EQ(brush.materials[1], m);
}

TEST_F(CSGBrushBuild, VertexCountNotAMultipleOfThreeIsReportedAndLeavesNoFaces) {
	Ref<Material> m = new_material();
	CSGBrush brush = make_box_brush(Vector3(1, 1, 1), Vector3(), m);
	ASSERT_EQ(brush.materials.size(), 1);
	PoolVector<Vector3> vertices;
	for (int i = 0; i < 7; i++) {
		vertices.push_back(Vector3(float(i), 0, 0));
	}
	ReportCapture capture;
	brush.build_from_faces(vertices, PoolVector<Vector2>(), PoolVector<bool>(), PoolVector<Ref<Material>>(),
			PoolVector<bool>());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"(vc % 3) != 0\" is true.");
	EXPECT_EQ(capture.last().function, "build_from_faces");
	EXPECT_EQ(brush.faces.size(), 0);
	// The old material table stays.
	EXPECT_EQ(brush.materials.size(), 1);
}

TEST_F(CSGBrushBuild, FaceBoxesAndMirroredCopiesKeepTheirWinding) {
	CSGBrush brush = make_brush({ Vector3(1, 2, 3), Vector3(-1, 0, 5), Vector3(2, 2, 2) });
	EXPECT_EQ(brush.faces[0].aabb.position, Vector3(-1, 0, 2));
	EXPECT_EQ(brush.faces[0].aabb.size, Vector3(3, 2, 3));

	Transform mirror;
	mirror.basis.set_axis(0, Vector3(-1, 0, 0));
	mirror.origin = Vector3(0, 0, 10);
	CSGBrush copy;
	copy.copy_transformed(&brush, mirror);
	ASSERT_EQ(copy.faces.size(), 1);
	EXPECT_EQ(copy.faces[0].vertices[0], Vector3(-1, 2, 13));
	EXPECT_EQ(copy.faces[0].vertices[1], Vector3(1, 0, 15));
	EXPECT_EQ(copy.faces[0].vertices[2], Vector3(-2, 2, 12));
	EXPECT_EQ(copy.faces[0].aabb.position, Vector3(-2, 0, 12));
	EXPECT_EQ(copy.faces[0].aabb.size, Vector3(3, 2, 3));
	// The source keeps its own vertices.
	EXPECT_EQ(brush.faces[0].vertices[0], Vector3(1, 2, 3));
}

TEST(CSGPolygonArea, SignFollowsTheWinding) {
	Vector<Vector2> square;
	for (const Vector2 &p : { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }) {
		square.push_back(p);
	}
	EXPECT_FLOAT_EQ(Geometry::polygon_area(square), 1.0f);
	Vector<Vector2> reversed;
	for (int i = square.size() - 1; i >= 0; i--) {
		reversed.push_back(square[i]);
	}
	EXPECT_FLOAT_EQ(Geometry::polygon_area(reversed), -1.0f);
}

TEST_F(CSGMergedMesh, WeldingUsesTheShiftedSnapGrid) {
	struct Case {
		float first;
		float second;
		bool welded;
	};
	// With s = 0.001 the cell border lies at 0.68766 s, and the cell around 0 spans two
	// widths because of the truncation toward zero.
	const Case cases[] = {
		{ 0.0005f, 0.0006f, true },
		{ 0.0006f, 0.0007f, false },
		{ -0.001f, 0.0005f, true },
		{ 0.0015f, 0.0016f, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.second);
		MergedMesh mesh;
		mesh.vertex_snap = 0.001f;
		const Vector3 first[3] = { Vector3(c.first, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) };
		const Vector3 second[3] = { Vector3(c.second, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 2) };
		const Vector2 uvs[3];
		mesh.add_triangle(first, uvs, false, false, Ref<Material>(), false);
		mesh.add_triangle(second, uvs, false, false, Ref<Material>(), false);
		EXPECT_EQ(mesh.points.size(), c.welded ? 4 : 5);
		// The first point to reach a cell defines the welded position.
		EXPECT_EQ(mesh.points[0], Vector3(c.first, 0, 0));
	}
}

TEST_F(CSGMergedMesh, CollapsedTriangleIsDroppedWithoutNumberingItsMaterial) {
	Ref<Material> m = new_material();
	Ref<Material> n = new_material();
	MergedMesh mesh;
	mesh.vertex_snap = 0.001f;
	const Vector3 collapsed[3] = { Vector3(0, 0, 0), Vector3(0.0001f, 0, 0), Vector3(0, 1, 0) };
	const Vector3 good[3] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) };
	const Vector2 uvs[3];
	mesh.add_triangle(collapsed, uvs, false, false, m, false);
	mesh.add_triangle(good, uvs, false, false, n, false);
	ASSERT_EQ(mesh.faces.size(), 1);
	EXPECT_EQ(mesh.faces[0].material_index, 0);
	ASSERT_EQ(mesh.material_list.size(), 1);
	EXPECT_EQ(mesh.material_list[0], n);
}

TEST_F(CSGMergedMesh, CoordinatesBeyondTheKeyRangeAreReportedNotWrapped) {
	MergedMesh mesh;
	mesh.vertex_snap = 1e-6f;
	// 1e30 / 1e-6 does not fit any integer key; in 32 bits it would wrap into a cell near
	// other points.
	const Vector3 far[3] = { Vector3(1e30f, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) };
	const Vector3 near[3] = { Vector3(5e9f * 1e-6f, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2) };
	const Vector2 uvs[3];
	ReportCapture capture;
	mesh.add_triangle(far, uvs, false, false, Ref<Material>(), false);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(mesh.faces.size(), 0);
	mesh.add_triangle(near, uvs, false, false, Ref<Material>(), false);
	EXPECT_EQ(mesh.faces.size(), 1);
	// 5e9 cells: beyond 32 bits, still its own cell.
	MergedMesh::VertexKey key;
	ASSERT_TRUE(MergedMesh::make_key(Vector3(5e3f, 0, 0), 1e-6f, key));
	EXPECT_GT(key.x, int64_t(INT32_MAX));
}

TEST(CSGInsideTest, PointInTriangleAndRayHits) {
	using namespace csg_internal;
	// A plane through the origin is moved off it before the barycentric solve.
	const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
	EXPECT_TRUE(point_in_triangle_3d(Vector3(0.25f, 0.25f, 0), a, b, c));
	EXPECT_TRUE(point_in_triangle_3d(a, a, b, c));
	EXPECT_TRUE(point_in_triangle_3d(Vector3(0.5f, 0, 0), a, b, c));
	EXPECT_FALSE(point_in_triangle_3d(Vector3(0.75f, 0.75f, 0), a, b, c));
	EXPECT_FALSE(point_in_triangle_3d(Vector3(0.25f, 0.25f, 0.5f), a, b, c));

	Vector3 hit;
	EXPECT_TRUE(ray_hits_triangle(Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -1), a, b, c, &hit));
	EXPECT_EQ(hit, Vector3(0.25f, 0.25f, 0));
	// A triangle through the ray's origin is no crossing.
	EXPECT_FALSE(ray_hits_triangle(Vector3(0.25f, 0.25f, 0), Vector3(0, 0, -1), a, b, c, &hit));
	EXPECT_FALSE(ray_hits_triangle(Vector3(0.25f, 0.25f, 1), Vector3(1, 0, 0), a, b, c, &hit));
}

// A lone quad of B (two triangles) above a large triangle of A: the ray from A's face
// goes through the quad's shared diagonal and must count one crossing, not two.
TEST(CSGInsideTest, SharedEdgeCountsOnceAndCoincidentFacesFavourA) {
	MergedMesh mesh;
	mesh.vertex_snap = 0.001f;
	const Vector2 uvs[3];
	// A's face, normal (0, 0, 1) with the clockwise-from-outside convention.
	const Vector3 fa[3] = { Vector3(-1, -1, 0), Vector3(-1, 2, 0), Vector3(2, -1, 0) };
	ASSERT_EQ(Vector3((fa[0] - fa[2]).cross(fa[0] - fa[1])).normalized(), Vector3(0, 0, 1));
	mesh.add_triangle(fa, uvs, false, false, Ref<Material>(), false);
	// Centroid (0, 0, 0): the quad's diagonal from (-1, -1) to (1, 1) passes over it at
	// z = 1. The quad is bent so that B's box reaches A's, or nothing would be tested.
	const Vector3 q0[3] = { Vector3(-1, -1, -0.5f), Vector3(1, -1, 1), Vector3(1, 1, 2.5f) };
	const Vector3 q1[3] = { Vector3(-1, -1, -0.5f), Vector3(1, 1, 2.5f), Vector3(-1, 1, 1) };
	mesh.add_triangle(q0, uvs, false, false, Ref<Material>(), true);
	mesh.add_triangle(q1, uvs, false, false, Ref<Material>(), true);
	mesh.classify_faces();
	EXPECT_TRUE(mesh.faces[0].inside);

	// Two coincident faces facing the same way, one of each brush.
	MergedMesh pair;
	pair.vertex_snap = 0.001f;
	pair.add_triangle(fa, uvs, false, false, Ref<Material>(), false);
	pair.add_triangle(fa, uvs, false, false, Ref<Material>(), true);
	// Welding made them share their points; the faces stay apart.
	ASSERT_EQ(pair.faces.size(), 2);
	pair.classify_faces();
	EXPECT_TRUE(pair.faces[0].inside);
	EXPECT_FALSE(pair.faces[1].inside);
}

TEST(CSGSplitFace, SortedInsertionAlongTheSegment) {
	SplitFace2D face;
	face.vertex_snap2 = 1e-6f;
	for (const Vector2 &p : { Vector2(0, 0), Vector2(-1, 0.5f), Vector2(2, 0.1f), Vector2(1, 5), Vector2(2, 1),
				 Vector2(4, 0), Vector2(2, 0.5f) }) {
		SplitFace2D::SplitVertex v;
		v.point = p;
		face.vertices.push_back(v);
	}
	struct Case {
		std::vector<int> before;
		int added;
		std::vector<int> after;
	};
	const Case cases[] = {
		{ {}, 0, { 0 } },
		{ { 0 }, 1, { 1, 0 } }, // |dx| >= |dy| and smaller x: to the front
		{ { 0 }, 2, { 0, 2 } }, // larger x: appended
		{ { 0 }, 3, { 0, 3 } }, // |dy| > |dx|: compared along y
		{ { 0 }, 0, { 0 } }, // already listed
		{ { 0 }, -1, { 0 } }, // no vertex
		{ { 0, 2, 5 }, 6, { 0, 2, 6, 5 } }, // equal x goes after the equal entry
	};
	for (const Case &c : cases) {
		Vector<int> list;
		for (int i : c.before) {
			list.push_back(i);
		}
		face._add_vertex_idx_sorted(list, c.added);
		ASSERT_EQ(list.size(), int(c.after.size()));
		for (int i = 0; i < list.size(); i++) {
			EXPECT_EQ(list[i], c.after[i]) << "adding " << c.added;
		}
	}

	Vector<int> list;
	ReportCapture capture;
	face._add_vertex_idx_sorted(list, 7);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_new_vertex_index >= vertices.size()\" is true.");
	EXPECT_EQ(list.size(), 0);
}

// Sum of the pieces' areas and orientation in plane coordinates.
static void check_pieces(const SplitFace2D &p_face, float p_area) {
	float area = 0;
	for (int i = 0; i < p_face.faces.size(); i++) {
		const Vector2 &a = p_face.vertices[p_face.faces[i].indices[0]].point;
		const Vector2 &b = p_face.vertices[p_face.faces[i].indices[1]].point;
		const Vector2 &c = p_face.vertices[p_face.faces[i].indices[2]].point;
		const float twice = (b - a).cross(c - a);
		EXPECT_GT(twice, 0) << "piece " << i << " is not counter-clockwise";
		area += twice * 0.5f;
	}
	EXPECT_NEAR(area, p_area, 1e-4);
}

TEST(CSGSplitFace, CutsAlongTracesAndReusesCorners) {
	// Face of A in the z = 0 plane; B's faces stand upright through it.
	const CSGBrush a = make_brush({ Vector3(0, 0, 0), Vector3(0, 4, 0), Vector3(4, 0, 0) });
	struct Case {
		const char *name;
		std::vector<Vector3> other;
		int vertices;
		float area = 8.0f;
	};
	const Case cases[] = {
		{ "one crossing face", { Vector3(1, -1, -1), Vector3(1, 5, -1), Vector3(1, 1, 3) }, 5 },
		{ "a trace through a corner", { Vector3(0, 0, -1), Vector3(0, 0, 1), Vector3(3, 3, 0) }, 4 },
		{ "coplanar face inside", { Vector3(1, 1, 0), Vector3(1, 2, 0), Vector3(2, 1, 0) }, 6 },
		{ "trace shorter than the snap", { Vector3(1, 1, -1), Vector3(1.0001f, 1, 1), Vector3(1, 1.0001f, 1) },
				4 },
		// Its trace starts 0.8 snap beyond the long edge and leads away: though no piece's
		// box holds that point (the long edge is a side of the face's box in plane
		// coordinates), the edge takes it as it is, and the pieces grow by the sliver
		// between it and the edge (0.5 x 4 sqrt 2 x 0.0008).
		{ "a trace ending just outside an edge",
				{ Vector3(2.0005657f, 2.0005657f, -1), Vector3(2.0005657f, 2.0005657f, 1), Vector3(3, 3, 0) }, 4,
				8.0022627f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const CSGBrush b = make_brush(c.other);
		SplitFace2D face(a, 0, 0.001f);
		face.cut_by_face(b, 0);
		EXPECT_EQ(face.vertices.size(), c.vertices);
		check_pieces(face, c.area);
	}
}

TEST(CSGSplitFace, EmittedPiecesKeepThePlaneAndUVs) {
	CSGBrush a = make_brush({ Vector3(0, 0, 0), Vector3(0, 4, 0), Vector3(4, 0, 0) });
	a.faces.write_access[0].uvs[0] = Vector2(0, 0);
	a.faces.write_access[0].uvs[1] = Vector2(0, 1);
	a.faces.write_access[0].uvs[2] = Vector2(1, 0);
	const CSGBrush b = make_brush({ Vector3(1, -1, -1), Vector3(1, 5, -1), Vector3(1, 1, 3) });
	SplitFace2D face(a, 0, 0.001f);
	face.cut_by_face(b, 0);
	MergedMesh mesh;
	mesh.vertex_snap = 0.001f;
	face.emit_to_mesh(mesh, true, true, Ref<Material>(), false);
	ASSERT_GE(mesh.faces.size(), 2);
	for (int i = 0; i < mesh.faces.size(); i++) {
		EXPECT_TRUE(mesh.faces[i].smooth);
		EXPECT_TRUE(mesh.faces[i].invert);
		for (int k = 0; k < 3; k++) {
			const Vector3 &p = mesh.points[mesh.faces[i].points[k]];
			EXPECT_NEAR(p.z, 0, 1e-5);
			// The UVs here are (x, y) / 4.
			EXPECT_NEAR(mesh.faces[i].uvs[k].x, p.x / 4, 1e-5);
			EXPECT_NEAR(mesh.faces[i].uvs[k].y, p.y / 4, 1e-5);
		}
	}
}

TEST_F(CSGCombine, BoxVolumesByOperation) {
	const CSGBrush big = make_box_brush(Vector3(1, 1, 1), Vector3());
	const CSGBrush offset = make_box_brush(Vector3(1, 1, 1), Vector3(1, 0.5f, 0.25f));
	const CSGBrush bar = make_box_brush(Vector3(0.5f, 0.5f, 2), Vector3());
	struct Case {
		const char *name;
		int operation;
		const CSGBrush *b;
		double volume;
		Vector3 min;
		Vector3 max;
	};
	const Case cases[] = {
		{ "union", CSG_OPERATION_UNION, &offset, 13.375, Vector3(-1, -1, -1), Vector3(2, 1.5f, 1.25f) },
		{ "intersection", CSG_OPERATION_INTERSECTION, &offset, 2.625, Vector3(0, -0.5f, -0.75f),
				Vector3(1, 1, 1) },
		{ "subtraction", CSG_OPERATION_SUBTRACTION, &offset, 8 - 2.625, Vector3(-1, -1, -1), Vector3(1, 1, 1) },
		{ "subtraction of a bar through it", CSG_OPERATION_SUBTRACTION, &bar, 6.0, Vector3(-1, -1, -1),
				Vector3(1, 1, 1) },
		{ "operation 3 is a union", 3, &offset, 13.375, Vector3(-1, -1, -1), Vector3(2, 1.5f, 1.25f) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		CSGBrush result;
		combine_brushes(c.operation, big, *c.b, result, 0.001f);
		EXPECT_NEAR(brush_volume(result), c.volume, 1e-5);
		const AABB box = brush_bounds(result);
		EXPECT_TRUE(box.position.is_equal_approx(c.min)) << String(box.position).utf8().get_data();
		EXPECT_TRUE(box.get_end().is_equal_approx(c.max)) << String(box.get_end()).utf8().get_data();
		EXPECT_TRUE(is_closed(result));
	}
}

TEST_F(CSGCombine, SeparateBrushesAndMaterialTables) {
	Ref<Material> m = new_material();
	Ref<Material> n = new_material();
	const CSGBrush a = make_box_brush(Vector3(1, 1, 1), Vector3(), m);
	CSGBrush b = make_box_brush(Vector3(1, 1, 1), Vector3(5, 0, 0), n);
	// Half of B's faces without material.
	for (int i = 0; i < b.faces.size(); i += 2) {
		b.faces.write_access[i].material = -1;
	}

	CSGBrush result;
	combine_brushes(CSG_OPERATION_UNION, a, b, result, 0.001f);
	ASSERT_EQ(result.faces.size(), 24);
	ASSERT_EQ(result.materials.size(), 2);
	EXPECT_EQ(result.materials[0], m);
	EXPECT_EQ(result.materials[1], n);
	for (int i = 0; i < 12; i++) {
		EXPECT_EQ(result.faces[i].material, 0);
		EXPECT_EQ(result.faces[12 + i].material, i % 2 == 0 ? -1 : 1);
	}

	combine_brushes(CSG_OPERATION_INTERSECTION, a, b, result, 0.001f);
	EXPECT_EQ(result.faces.size(), 0);

	// Subtraction keeps A alone, but the table still lists B's material.
	combine_brushes(CSG_OPERATION_SUBTRACTION, a, b, result, 0.001f);
	EXPECT_EQ(result.faces.size(), 12);
	EXPECT_EQ(result.materials.size(), 2);
}

TEST_F(CSGCombine, SubtractedInnerBrushIsFlipped) {
	const CSGBrush a = make_box_brush(Vector3(2, 2, 2), Vector3());
	CSGBrush b = make_box_brush(Vector3(0.5f, 0.5f, 0.5f), Vector3());
	for (int i = 0; i < b.faces.size(); i++) {
		b.faces.write_access[i].uvs[1] = Vector2(1, 0);
		b.faces.write_access[i].uvs[2] = Vector2(0, 1);
		b.faces.write_access[i].invert = true;
	}
	CSGBrush result;
	combine_brushes(CSG_OPERATION_SUBTRACTION, a, b, result, 0.001f);
	ASSERT_EQ(result.faces.size(), 24);
	for (int i = 0; i < 12; i++) {
		const CSGBrush::BrushFace &f = result.faces[12 + i];
		EXPECT_EQ(f.vertices[0], b.faces[i].vertices[0]);
		EXPECT_EQ(f.vertices[1], b.faces[i].vertices[2]);
		EXPECT_EQ(f.vertices[2], b.faces[i].vertices[1]);
		EXPECT_EQ(f.uvs[1], Vector2(0, 1));
		EXPECT_EQ(f.uvs[2], Vector2(1, 0));
		// The invert flag is carried, not toggled.
		EXPECT_TRUE(f.invert);
	}
	EXPECT_NEAR(brush_volume(result), 64 - 1, 1e-4);
}

TEST_F(CSGCombine, DegenerateAndCollinearFaces) {
	const CSGBrush b = make_box_brush(Vector3(1, 1, 1), Vector3());
	// A sliver whose two corners are closer than the snap, crossing B: dropped.
	CSGBrush sliver = make_brush({ Vector3(0, 0, -3), Vector3(0.0001f, 0, -3), Vector3(0, 0, 3) });
	CSGBrush result;
	combine_brushes(CSG_OPERATION_UNION, sliver, b, result, 0.001f);
	for (int i = 0; i < result.faces.size(); i++) {
		EXPECT_NE(result.faces[i].vertices[2], Vector3(0, 0, 3));
	}
	EXPECT_EQ(result.faces.size(), 12);

	// Collinear corners farther apart than the snap: the pair is reported and skipped.
	const CSGBrush line = make_brush({ Vector3(-3, 0, 0.5f), Vector3(0, 0, 0.5f), Vector3(3, 0, 0.5f) });
	ReportCapture capture;
	combine_brushes(CSG_OPERATION_UNION, line, b, result, 0.001f);
	ASSERT_GT(capture.count(), 0u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"plane_a.normal == Vector3()\" is true.");
	EXPECT_EQ(capture.reports[0].function, "update_faces");
	ReportCapture capture_b;
	combine_brushes(CSG_OPERATION_UNION, b, line, result, 0.001f);
	ASSERT_GT(capture_b.count(), 0u);
	EXPECT_EQ(capture_b.reports[0].condition, "Condition \"plane_b.normal == Vector3()\" is true.");
}

TEST_F(CSGCombine, SnapMustBePositive) {
	const CSGBrush a = make_box_brush(Vector3(1, 1, 1), Vector3());
	for (float snap : { 0.0f, -1.0f, NAN }) {
		CSGBrush result = make_box_brush(Vector3(1, 1, 1), Vector3());
		ReportCapture capture;
		combine_brushes(CSG_OPERATION_UNION, a, a, result, snap);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(result.faces.size(), 0);
	}
}

} // namespace
