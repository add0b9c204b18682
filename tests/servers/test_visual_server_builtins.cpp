/*
 * Checks the textures and meshes the server can build itself: the cached white texture, test
 * texture and cube, spheres of a chosen size, and surfaces made from planes or polyhedra. Each
 * test asks for a handle, reads properties, pixels or vertex arrays back and compares them with
 * values worked out by hand, so upload and read-back are covered as well. Refused input is checked
 * through a ReportCapture, which has to exist before the call whose report is read. Meshes a test
 * makes for itself are freed by it, while the cached ones are left to the server.
 */
#include <cmath>

#include "tests/servers/visual_server_test_fixture.h"
#include "tests/test_utils.h"

namespace {

class BuiltinsTest : public DummyVisualServerFixture {
protected:
	// The positions and normals of a mesh's first surface.
	Array surface_arrays(RID p_mesh) { return vs->mesh_surface_get_arrays(p_mesh, 0); }
};

TEST_F(BuiltinsTest, WhiteTextureIsMadeOnceAndIsWhite) {
	const RID white = vs->get_white_texture();
	ASSERT_TRUE(white.is_valid());
	EXPECT_EQ(vs->get_white_texture(), white);
	const Ref<Image> image = vs->texture_get_data(white, 0);
	ASSERT_TRUE(image.is_valid());
	EXPECT_EQ(image->get_width(), 4);
	EXPECT_EQ(image->get_height(), 4);
	EXPECT_EQ(image->get_format(), Image::FORMAT_RGB8);
	const PoolByteArray data = image->get_data();
	ASSERT_EQ(data.size(), 48);
	for (int i = 0; i < data.size(); i++) {
		EXPECT_EQ(data[i], 255);
	}
	EXPECT_EQ(vs->texture_get_flags(white), 7u);
}

TEST_F(BuiltinsTest, TestTextureFollowsItsGridFormula) {
	const RID texture = vs->get_test_texture();
	EXPECT_EQ(vs->get_test_texture(), texture);
	const Ref<Image> image = vs->texture_get_data(texture, 0);
	ASSERT_TRUE(image.is_valid());
	ASSERT_EQ(image->get_width(), 256);
	const PoolByteArray data = image->get_data();
	ASSERT_EQ(data.size(), 196608);
	struct Case {
		int x, y;
		uint8_t r, g, b;
	};
	// In these cases a channel fed 0 reads back as 0 and one fed a positive value as 255. On a
	// grid line, ordered (y, r, x), pixel (40, 0) therefore gives 0, 255, 255 and (0, 40) gives
	// 255, 255, 0.
	const Case cases[] = {
		{ 0, 0, 0, 255, 0 }, // Grid line: (y, r, x).
		{ 5, 5, 255, 255, 255 },
		{ 255, 255, 0, 255, 255 }, // r = 255 - 255 = 0.
		{ 1, 100, 255, 255, 255 },
		{ 40, 0, 0, 255, 255 },
		{ 0, 40, 255, 255, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
		// Rows are stored one after another with three bytes per pixel, so (5, 5) begins at (5 *
		// 256 + 5) * 3 = 3855.
		const int at = (c.y * 256 + c.x) * 3;
		EXPECT_EQ(data[at], c.r);
		EXPECT_EQ(data[at + 1], c.g);
		EXPECT_EQ(data[at + 2], c.b);
	}
}

TEST_F(BuiltinsTest, TestCubeWindsEachFaceOutward) {
	const RID cube = vs->get_test_cube();
	EXPECT_EQ(vs->get_test_cube(), cube);
	const Array arrays = surface_arrays(cube);
	const PoolVector3Array positions = arrays[VS::ARRAY_VERTEX];
	const PoolVector3Array normals = arrays[VS::ARRAY_NORMAL];
	const PoolRealArray tangents = arrays[VS::ARRAY_TANGENT];
	const PoolVector2Array uvs = arrays[VS::ARRAY_TEX_UV];
	const PoolIntArray indices = arrays[VS::ARRAY_INDEX];
	// Six faces of two triangles with three vertices each give 36. Vertices are not shared between
	// triangles, so the last index equals its own position, 35.
	ASSERT_EQ(positions.size(), 36);
	ASSERT_EQ(indices.size(), 36);
	EXPECT_EQ(indices[35], 35);
	EXPECT_EQ(positions[0], Vector3(1, 1, 1));
	EXPECT_EQ(positions[1], Vector3(1, 1, -1));
	EXPECT_EQ(positions[2], Vector3(1, -1, -1));
	EXPECT_EQ(positions[5], Vector3(1, 1, 1));
	EXPECT_EQ(uvs[1], Vector2(0, 1));
	// Face 3 is the -x face.
	EXPECT_EQ(positions[18], Vector3(-1, 1, -1));
	EXPECT_EQ(positions[19], Vector3(-1, 1, 1));
	// Multiplied out rather than written as 1, because the comparisons below are exact and 1/127
	// is rounded in a float.
	const float one = 127 * (1.0f / 127.0f); // A compressed normal's unit.
	EXPECT_EQ(normals[0], Vector3(one, 0, 0));
	EXPECT_EQ(normals[18], Vector3(-one, 0, 0));
	EXPECT_EQ(tangents[0], 0.0f);
	EXPECT_EQ(tangents[1], 0.0f);
	EXPECT_EQ(tangents[2], 1.0f);
	EXPECT_EQ(tangents[3], 1.0f);
	// Every triangle winds the same way seen from outside: clockwise, the front-face order.
	for (int t = 0; t < 12; t++) {
		const Vector3 a = positions[t * 3], b = positions[t * 3 + 1], c = positions[t * 3 + 2];
		// For clockwise order the cross product points against the normal. For triangle 0 the
		// edges are (0, 0, -2) and (0, -2, -2), their cross product is (-4, 0, 0), and with a
		// normal along +x the dot product is about -4.
		EXPECT_LT((b - a).cross(c - a).dot(normals[t * 3]), 0) << t;
	}
}

TEST_F(BuiltinsTest, SpheresHaveSixVerticesPerCell) {
	const RID sphere = vs->make_sphere_mesh(2, 4, 1.0f);
	const Array arrays = surface_arrays(sphere);
	const PoolVector3Array positions = arrays[VS::ARRAY_VERTEX];
	const PoolVector3Array normals = arrays[VS::ARRAY_NORMAL];
	// Two by four cells of six vertices make 48; three by five below make 90.
	ASSERT_EQ(positions.size(), 48);
	EXPECT_NEAR(positions[0].x, 0, 1e-6);
	EXPECT_EQ(positions[0].y, -1.0f);
	EXPECT_NEAR(positions[0].z, 0, 1e-6);
	for (int i = 0; i < normals.size(); i++) {
		EXPECT_NEAR(normals[i].length(), 1.0f, 0.02f) << i; // Normals come back from bytes.
	}
	vs->free(sphere);

	const RID big = vs->make_sphere_mesh(3, 5, 2.5f);
	const PoolVector3Array scaled = surface_arrays(big)[VS::ARRAY_VERTEX];
	ASSERT_EQ(scaled.size(), 90);
	for (int i = 0; i < scaled.size(); i++) {
		EXPECT_NEAR(scaled[i].length(), 2.5f, 1e-5) << i;
	}
	vs->free(big);

	// No cell, whatever the other count: the mesh has no surface, and the call returns at
	// once rather than walking 2^31 rows of no cell (and counting past the largest int).
	ReportCapture capture;
	const int no_cell[][2] = { { 0, 4 }, { INT32_MAX, -1 }, { INT32_MAX, 0 } };
	for (const auto &counts : no_cell) {
		capture.reports.clear();
		const RID flat = vs->make_sphere_mesh(counts[0], counts[1], 1.0f);
		ASSERT_TRUE(flat.is_valid());
		EXPECT_EQ(vs->mesh_get_surface_count(flat), 0);
		ASSERT_FALSE(capture.reports.empty()) << counts[0] << "x" << counts[1];
		EXPECT_EQ(capture.last().condition, "Condition \"array_len == 0\" is true.");
		vs->free(flat);
	}
	// The vertex count is counted in 64 bits: 6 * 40000 * 40000 would wrap an int, and
	// 6 times the largest ints squared would wrap even 64 bits.
	for (int count : { 40000, INT32_MAX }) {
		// With 40000 the product is 9,600,000,000, far above the int limit of 2,147,483,647. Here
		// the call gives back an empty RID, so unlike the cases without cells there is no mesh to
		// free.
		capture.reports.clear();
		EXPECT_EQ(vs->make_sphere_mesh(count, count, 1.0f), RID()) << count;
		ASSERT_FALSE(capture.reports.empty()) << count;
		EXPECT_EQ(capture.last().function, "make_sphere_mesh");
	}
}

TEST_F(BuiltinsTest, BoundingPlanesOfACubeGiveItsFacesEdgesAndSurface) {
	PoolVector<Plane> planes;
	for (int axis = 0; axis < 3; axis++) {
		for (float side : { 1.0f, -1.0f }) {
			Vector3 normal;
			normal[axis] = side;
			planes.push_back(Plane(normal, 1));
		}
	}
	const ConvexPolyhedron solid = VisualServer::build_convex_mesh_from_planes(planes);
	EXPECT_EQ(solid.vertices.size(), 8);
	EXPECT_EQ(solid.faces.size(), 6);
	EXPECT_EQ(solid.edges.size(), 12);
	for (int i = 0; i < solid.faces.size(); i++) {
		EXPECT_EQ(solid.faces[i].indices.size(), 4);
	}
	for (int i = 0; i < solid.vertices.size(); i++) {
		const Vector3 v = solid.vertices[i];
		// The planes keep each coordinate between -1 and 1, so a sum of 3 is reached only at a
		// corner.
		EXPECT_EQ(Math::abs(v.x) + Math::abs(v.y) + Math::abs(v.z), 3.0f) << i;
	}

	const RID mesh = vs->mesh_create();
	vs->mesh_add_surface_from_bounding_planes(mesh, planes);
	ASSERT_EQ(vs->mesh_get_surface_count(mesh), 1);
	// A face with four corners splits into two triangles, so 6 * 2 * 3 = 36.
	EXPECT_EQ(vs->mesh_surface_get_array_len(mesh, 0), 36);

	// Planes that bound nothing give no faces and no surface.
	ReportCapture capture;
	PoolVector<Plane> open;
	open.push_back(Plane(Vector3(1, 0, 0), 1));
	open.push_back(Plane(Vector3(-1, 0, 0), -2)); // x <= 1 and x >= 2.
	EXPECT_EQ(VisualServer::build_convex_mesh_from_planes(open).faces.size(), 0);
	vs->mesh_add_surface_from_bounding_planes(mesh, open);
	EXPECT_EQ(vs->mesh_get_surface_count(mesh), 1);
	EXPECT_EQ(capture.last().condition, "Condition \"array_len == 0\" is true.");
	vs->free(mesh);
}

TEST_F(BuiltinsTest, PolyhedronFacesFanOutAndBadIndicesAreRefused) {
	ConvexPolyhedron quad;
	quad.vertices.push_back(Vector3(0, 0, 0));
	quad.vertices.push_back(Vector3(1, 0, 0));
	quad.vertices.push_back(Vector3(1, 1, 0));
	quad.vertices.push_back(Vector3(0, 1, 0));
	ConvexPolyhedron::Face face;
	face.plane = Plane(Vector3(0, 0, 1), 0);
	for (int i : { 0, 1, 2, 3 }) {
		face.indices.push_back(i);
	}
	quad.faces.push_back(face);
	ConvexPolyhedron::Face line;
	line.indices.push_back(0);
	line.indices.push_back(1);
	quad.faces.push_back(line); // Fewer than three corners: nothing.

	const RID mesh = vs->mesh_create();
	vs->mesh_add_surface_from_polyhedron(mesh, quad);
	ASSERT_EQ(vs->mesh_get_surface_count(mesh), 1);
	const PoolVector3Array positions = vs->mesh_surface_get_arrays(mesh, 0)[VS::ARRAY_VERTEX];
	// The fan starts at corner 0 and gives triangles (0, 1, 2) and (0, 2, 3), so the second half
	// holds corners 0, 2 and 3. The two-corner face adds nothing.
	ASSERT_EQ(positions.size(), 6);
	EXPECT_EQ(positions[3], Vector3(0, 0, 0));
	EXPECT_EQ(positions[4], Vector3(1, 1, 0));
	EXPECT_EQ(positions[5], Vector3(0, 1, 0));

	ReportCapture capture;
	// Four vertices allow indices 0 to 3, so 4 is the first one out of bounds. The add is refused
	// as a whole: the surface count stays at 1.
	quad.faces.write_access[0].indices.write_access[2] = 4;
	vs->mesh_add_surface_from_polyhedron(mesh, quad);
	EXPECT_EQ(vs->mesh_get_surface_count(mesh), 1);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Index indices[j] = 4 is out of bounds (vertex_list.size() = 4).");
	vs->free(mesh);
}

TEST_F(BuiltinsTest, TexturesFromImagesAndConvenienceForms) {
	Ref<Image> image;
	image.create_new();
	image->create(8, 2, false, Image::FORMAT_RGBA8);
	const RID texture = vs->texture_create_from_image(image);
	EXPECT_EQ(vs->texture_get_flags(texture), 7u);
	EXPECT_EQ(vs->texture_get_format(texture), Image::FORMAT_RGBA8);
	EXPECT_EQ(vs->texture_get_data(texture, 0)->get_width(), 8);
	// An explicit 0 replaces the default flags, which the first texture above shows to be 7.
	EXPECT_EQ(vs->texture_get_flags(vs->texture_create_from_image(image, 0)), 0u);

	ReportCapture capture;
	EXPECT_EQ(vs->texture_create_from_image(Ref<Image>()), RID());
	EXPECT_EQ(capture.last().condition, "Condition \"!p_image.is_valid()\" is true. Returned: RID()");
	EXPECT_EQ(capture.last().function, "texture_create_from_image");

	EXPECT_TRUE(vs->is_render_loop_enabled());
	vs->set_render_loop_enabled(false);
	EXPECT_FALSE(vs->is_render_loop_enabled());
}

} // namespace
