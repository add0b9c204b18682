/*
 * Checks how the visual server packs the arrays of a mesh surface into vertex and index bytes, and
 * how it unpacks them again. A test fills a slot array, passes it with compression flags to
 * mesh_add_surface_from_arrays, and then reads back the format word, the raw bytes, the boxes and
 * the unpacked arrays. Surfaces pile up on one mesh, so loops address the newest as surfaces() -
 * 1. Refused input is followed through a ReportCapture, which has to exist before the call it
 * watches. The last two tests go around the packer, one with raw buffers and one with a storage
 * that miscounts.
 */
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "drivers/dummy/rasterizer_storage_dummy.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/servers/visual_server_test_fixture.h"
#include "tests/test_utils.h"

namespace {

// Gives each test one empty mesh on the base fixture's server, with shorthands for reading its
// surfaces.
class SurfaceArraysTest : public DummyVisualServerFixture {
protected:
	RID mesh;

	// The base goes first, because it provides the server that creates the mesh.
	void SetUp() override {
		DummyVisualServerFixture::SetUp();
		mesh = vs->mesh_create();
	}

	void TearDown() override {
		// Freed while the base fixture's server is still up.
		vs->free(mesh);
		DummyVisualServerFixture::TearDown();
	}

	// A triangle's positions.
	static PoolVector3Array triangle() {
		// Three points, to match index lists that use 0, 1 and 2. The negative z makes the box
		// grow downwards from its first point.
		return pool<Vector3>({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 2, -1) });
	}

	int surfaces() const { return vs->mesh_get_surface_count(mesh); }
	// Raw interleaved vertex data: a value sits at vertex number times stride plus the offset of
	// its slot.
	PoolByteArray bytes(int p_surface = 0) const { return vs->mesh_surface_get_array(mesh, p_surface); }
	uint32_t format(int p_surface = 0) const { return vs->mesh_surface_get_format(mesh, p_surface); }
};

TEST_F(SurfaceArraysTest, LayoutQueriesFollowTheFormatWord) {
	const uint32_t V = VS::ARRAY_FORMAT_VERTEX, N = VS::ARRAY_FORMAT_NORMAL, T = VS::ARRAY_FORMAT_TANGENT,
				   C = VS::ARRAY_FORMAT_COLOR, UV = VS::ARRAY_FORMAT_TEX_UV, UV2 = VS::ARRAY_FORMAT_TEX_UV2,
				   B = VS::ARRAY_FORMAT_BONES, W = VS::ARRAY_FORMAT_WEIGHTS, I = VS::ARRAY_FORMAT_INDEX;
	// Every slot but the index, which lives in a buffer of its own.
	const uint32_t all = V | N | T | C | UV | UV2 | B | W;
	struct Case {
		uint32_t format;
		int vertices;
		std::vector<uint32_t> offsets; // All nine slots.
		uint32_t stride;
	};
	// Offsets add up the sizes of the slots present, and an absent slot reads 0. Uncompressed, all
	// eight give 12 + 12 + 16 + 16 + 8 + 8 + 4 + 16 = 92. With full compression and 16-bit bones
	// they give 8 + 4 + 4 + 4 + 4 + 4 + 8 + 8 = 44. In the first row the default flags leave the
	// position at 12 bytes and shrink the normal and the UV to 4 each.
	const Case cases[] = {
		{ V | N | UV | VS::ARRAY_COMPRESS_DEFAULT, 3, { 0, 12, 0, 0, 16, 0, 0, 0, 0 }, 20 },
		{ all, 3, { 0, 12, 24, 40, 56, 64, 72, 76, 0 }, 92 },
		{ all | 0x1FE00u | VS::ARRAY_FLAG_USE_16_BIT_BONES, 3, { 0, 8, 12, 16, 20, 24, 28, 36, 0 }, 44 },
		{ V | VS::ARRAY_FLAG_USE_2D_VERTICES, 3, { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 8 },
		{ V | C | VS::ARRAY_FLAG_USE_2D_VERTICES | VS::ARRAY_COMPRESS_VERTEX, 3, { 0, 0, 0, 4, 0, 0, 0, 0, 0 }, 20 },
		// The index slot holds the index size, which never adds to the stride.
		{ V | I, 65535, { 0, 0, 0, 0, 0, 0, 0, 0, 2 }, 12 },
		{ V | I, 65536, { 0, 0, 0, 0, 0, 0, 0, 0, 4 }, 12 },
		// Bones and index carry compression bits that change nothing.
		{ V | B | VS::ARRAY_COMPRESS_BONES | VS::ARRAY_COMPRESS_INDEX, 3, { 0, 0, 0, 0, 0, 0, 12, 0, 0 }, 16 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.format);
		for (int slot = 0; slot < VS::ARRAY_MAX; slot++) {
			// The 6 is an index count. It has to be above zero for the rows with an index slot,
			// since a zero count is reported.
			EXPECT_EQ(vs->mesh_surface_get_format_offset(c.format, c.vertices, 6, slot), c.offsets[slot]) << slot;
		}
		EXPECT_EQ(vs->mesh_surface_get_format_stride(c.format, c.vertices, 6), c.stride);
	}

	ReportCapture capture;
	// Valid slots run from 0 to 8. One past the end and a negative one are each reported and give
	// 0.
	EXPECT_EQ(vs->mesh_surface_get_format_offset(V, 3, 0, 9), 0u);
	EXPECT_EQ(vs->mesh_surface_get_format_offset(V, 3, 0, -1), 0u);
	EXPECT_EQ(capture.count(), 2u);
	// An index slot without indices reports and takes the running total.
	EXPECT_EQ(vs->mesh_surface_get_format_offset(V | N | I, 3, 0, VS::ARRAY_INDEX), 24u);
	EXPECT_EQ(capture.last().condition, "index_array_len==NO_INDEX_ARRAY");
	EXPECT_EQ(capture.last().function, "mesh_surface_make_offsets_from_format");
}

TEST_F(SurfaceArraysTest, HalvesAreTruncatedNotRounded) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case {
		float value;
		uint16_t half;
	};
	// A half has 1 sign bit, 5 exponent bits and 10 fraction bits, so 1.0 is the biased exponent
	// 15 shifted left by 10, 0x3C00. Values too large for a half become infinity and keep their
	// sign, while negative zero loses its sign.
	const Case cases[] = {
		{ 1.0f, 0x3C00 },
		{ -2.0f, 0xC000 },
		{ 65504.0f, 0x7BFF },
		{ 70000.0f, 0x7C00 },
		{ -70000.0f, 0xFC00 },
		{ 0.00001f, 0x0000 }, // Below the smallest normal half: +0, not a subnormal.
		{ -0.0f, 0x0000 },
		{ 6.103515625e-05f, 0x0400 }, // The smallest normal half.
		{ 1.0f + 3.0f / 2048.0f, 0x3C01 }, // 1.5 half-ulps above 1: rounding would give 0x3C02.
		{ std::numeric_limits<float>::infinity(), 0x7C00 },
		{ nan, 0x7FFF },
		{ -nan, 0xFFFF },
	};
	PoolVector2Array uvs;
	PoolVector3Array positions;
	for (const Case &c : cases) {
		// The constant 0.5 in y, stored as 0x3800, shows that an odd value in x does not disturb
		// its neighbour.
		uvs.push_back(Vector2(c.value, 0.5f));
		positions.push_back(Vector3());
	}
	Array arrays = empty_arrays();
	arrays[VS::ARRAY_VERTEX] = positions;
	arrays[VS::ARRAY_TEX_UV] = uvs;
	// Only the UV slot is compressed, so the positions keep their full 12 bytes.
	vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_POINTS, arrays, Array(), VS::ARRAY_COMPRESS_TEX_UV);
	ASSERT_EQ(surfaces(), 1);
	const PoolByteArray stored = bytes();
	// 12 bytes of position and two 2-byte halves make 16 per vertex, which puts the halves at
	// offsets 12 and 14.
	ASSERT_EQ(stored.size(), int(std::size(cases)) * 16);
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(read_at<uint16_t>(stored, int(i) * 16 + 12), cases[i].half) << cases[i].value;
		EXPECT_EQ(read_at<uint16_t>(stored, int(i) * 16 + 14), 0x3800);
	}
	// Back as floats: exact for every half.
	const PoolVector2Array back = vs->mesh_surface_get_arrays(mesh, 0)[VS::ARRAY_TEX_UV];
	EXPECT_EQ(back[0].x, 1.0f);
	EXPECT_EQ(back[2].x, 65504.0f);
	EXPECT_TRUE(std::isinf(back[3].x));
	EXPECT_EQ(back[7].x, 6.103515625e-05f);
	// Stored as 0x3C01, the value 1 + 3/2048 comes back as 1 + 1/1024; the part cut off in packing
	// is lost.
	EXPECT_EQ(back[8].x, 1.0f + 1.0f / 1024.0f);
	EXPECT_TRUE(std::isnan(back[10].x));
}

TEST_F(SurfaceArraysTest, CompressedNormalsTangentsColorsAndWeightsClampAndTruncate) {
	// One vertex per row of values.
	const std::vector<float> components = { 1.0f, -1.0f, -1.01f, 0.5f, 2.0f, 0.0f };
	// Scaled by 127 and cut towards zero: 0.5 gives 63.5 and so 63. The lower limit is -128, not
	// -127, so -1.01 gives -128.27 and lands on -128, while 2.0 is held at 127.
	const std::vector<int8_t> signed_bytes = { 127, -127, -128, 63, 127, 0 };
	// Unsigned, so negative values are held at 0; 0.5 times 255 is 127.5 and is cut to 127.
	const std::vector<uint8_t> color_bytes = { 255, 0, 0, 127, 255, 0 };
	// The same rule with 65535 as the scale: 0.5 gives 32767.5, cut to 32767.
	const std::vector<uint16_t> weights16 = { 65535, 0, 0, 32767, 65535, 0 };
	const int n = int(components.size());
	PoolVector3Array positions, normals;
	PoolRealArray tangents, weights;
	PoolColorArray colors;
	PoolIntArray bones;
	for (int i = 0; i < n; i++) {
		const float c = components[i];
		positions.push_back(Vector3(float(i), 0, 0));
		normals.push_back(Vector3(c, c, c));
		colors.push_back(Color(c, c, c, c));
		// Tangents, weights and bones are flat arrays with four numbers for each vertex.
		for (int k = 0; k < 4; k++) {
			tangents.push_back(c);
			weights.push_back(c);
			bones.push_back(0);
		}
	}
	// Replaces the first colour by one with a different value in each channel, two of them out of
	// range. The loop below therefore skips vertex 0 for colours, and the whole word is checked
	// after it.
	colors.set(0, Color(1.5f, -0.2f, 1.0f, 0.0f));
	Array arrays = empty_arrays();
	arrays[VS::ARRAY_VERTEX] = positions;
	arrays[VS::ARRAY_NORMAL] = normals;
	arrays[VS::ARRAY_TANGENT] = tangents;
	arrays[VS::ARRAY_COLOR] = colors;
	arrays[VS::ARRAY_BONES] = bones;
	arrays[VS::ARRAY_WEIGHTS] = weights;
	vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_POINTS, arrays);
	ASSERT_EQ(surfaces(), 1);
	const uint32_t f = format();
	// The low nine bits name the slots present. 0xCF has bits 0 to 3 for position, normal, tangent
	// and colour, and bits 6 and 7 for bones and weights.
	EXPECT_EQ(f & 0x1FFu, 0xCFu);
	// The call passed no flags, so this is what the default argument selects. Bone 0 throughout
	// also means that no 16-bit bone flag is added.
	EXPECT_EQ(f & ~0x1FFu, uint32_t(VS::ARRAY_COMPRESS_DEFAULT));
	const uint32_t stride = vs->mesh_surface_get_format_stride(f, n, 0);
	// Position, normal, tangent, colour, bones and weights in that order, 36 bytes in all. The
	// offsets 12, 16, 20 and 28 used below follow from it.
	ASSERT_EQ(stride, 12u + 4 + 4 + 4 + 4 + 8);
	const PoolByteArray stored = bytes();
	for (int i = 0; i < n; i++) {
		SCOPED_TRACE(components[i]);
		const int base = i * int(stride);
		for (int k = 0; k < 3; k++) {
			EXPECT_EQ(read_at<int8_t>(stored, base + 12 + k), signed_bytes[i]);
		}
		// The normal has three components but takes four bytes; the last is stored as zero.
		EXPECT_EQ(read_at<int8_t>(stored, base + 15), 0);
		for (int k = 0; k < 4; k++) {
			EXPECT_EQ(read_at<int8_t>(stored, base + 16 + k), signed_bytes[i]);
			if (i > 0) {
				EXPECT_EQ(read_at<uint8_t>(stored, base + 20 + k), color_bytes[i]);
			}
			EXPECT_EQ(read_at<uint16_t>(stored, base + 28 + 2 * k), weights16[i]);
		}
	}
	EXPECT_EQ(read_at<uint32_t>(stored, 20), 0x00FF00FFu); // (1.5, -0.2, 1.0, 0.0): clamped.

	// Unpacking: 127 and 255 and 65535 give exactly one, -128 a little below minus one.
	const Array back = vs->mesh_surface_get_arrays(mesh, 0);
	const PoolVector3Array n_back = back[VS::ARRAY_NORMAL];
	const PoolRealArray t_back = back[VS::ARRAY_TANGENT];
	const PoolColorArray c_back = back[VS::ARRAY_COLOR];
	const PoolRealArray w_back = back[VS::ARRAY_WEIGHTS];
	// Written as a product with the reciprocal, while the tangents are written as quotients, so
	// that the comparisons can be exact.
	EXPECT_EQ(n_back[0].x, 127 * (1.0f / 127.0f));
	EXPECT_EQ(t_back[0], 1.0f);
	EXPECT_EQ(t_back[4], -1.0f);
	// Four floats per vertex, so element 8 is the first tangent component of vertex 2, the one
	// stored as -128.
	EXPECT_EQ(t_back[8], float(-128 / 127.0));
	EXPECT_NEAR(n_back[2].x, -1.0078740f, 1e-6);
	EXPECT_EQ(c_back[0].r, 1.0f);
	EXPECT_EQ(w_back[0], 1.0f);
	// Element 12 is the first weight of vertex 3, whose 0.5 was cut to 32767 and comes back
	// slightly below a half.
	EXPECT_EQ(w_back[12], float(32767 / 65535.0));
}

// Every slot, compressed and not, with values that survive both encodings exactly.
TEST_F(SurfaceArraysTest, EverySlotRoundTrips) {
	// Sums of a few powers of two, which a half holds without loss.
	const PoolVector3Array positions = pool<Vector3>({ Vector3(0.5f, -2, 4), Vector3(8, 0.25f, -1), Vector3(-3, 1, 0) });
	const PoolVector3Array normals = pool<Vector3>({ Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, -1, 0) });
	PoolRealArray tangents;
	PoolRealArray weights;
	PoolIntArray bones;
	PoolColorArray colors;
	for (int i = 0; i < 3; i++) {
		for (int k = 0; k < 4; k++) {
			// Zeros and ones alone, because 8-bit tangents and 16-bit weights return those two
			// exactly.
			tangents.push_back(k == i ? 1.0f : 0.0f);
			weights.push_back(k == 0 ? 1.0f : 0.0f);
			// The highest bone is 2 + 3 = 5, so the bones stay 8 bits wide and no flag for wide
			// bones appears in the format.
			bones.push_back(i + k);
		}
		colors.push_back(Color(i == 0 ? 1.0f : 0.0f, 1, 0, 1));
	}
	const PoolVector2Array uvs = pool<Vector2>({ Vector2(0, 1), Vector2(0.5f, 0.25f), Vector2(1, 0) });
	const PoolVector2Array uv2s = pool<Vector2>({ Vector2(2, 1), Vector2(-0.5f, 0.125f), Vector2(4, 8) });
	const PoolIntArray indices = pool<int>({ 0, 1, 2, 2, 1, 0 });

	Array arrays = empty_arrays();
	arrays[VS::ARRAY_VERTEX] = positions;
	arrays[VS::ARRAY_NORMAL] = normals;
	arrays[VS::ARRAY_TANGENT] = tangents;
	arrays[VS::ARRAY_COLOR] = colors;
	arrays[VS::ARRAY_TEX_UV] = uvs;
	arrays[VS::ARRAY_TEX_UV2] = uv2s;
	arrays[VS::ARRAY_BONES] = bones;
	arrays[VS::ARRAY_WEIGHTS] = weights;
	arrays[VS::ARRAY_INDEX] = indices;

	// Nothing compressed, the default set, and bits 9 to 16 together, which compress the positions
	// as well.
	const uint32_t compressions[] = { 0, uint32_t(VS::ARRAY_COMPRESS_DEFAULT), 0x1FE00u };
	for (uint32_t compression : compressions) {
		SCOPED_TRACE(compression);
		vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_TRIANGLES, arrays, Array(), compression);
		const int s = surfaces() - 1;
		// All nine slot bits and exactly the flags passed in: with these arrays the packer adds
		// none of its own.
		EXPECT_EQ(format(s), 0x1FFu | compression);
		// Six indices of 2 bytes each, since three vertices need no wider index.
		EXPECT_EQ(vs->mesh_surface_get_index_array(mesh, s).size(), 12);
		const Array back = vs->mesh_surface_get_arrays(mesh, s);
		ASSERT_EQ(back.size(), VS::ARRAY_MAX);
		for (int slot = 0; slot < VS::ARRAY_MAX; slot++) {
			// The kind of array has to survive as well as its content.
			EXPECT_EQ(back[slot].get_type(), arrays[slot].get_type()) << slot;
			EXPECT_TRUE(back[slot] == arrays[slot]) << slot;
		}
	}
	// A surface added without blend shapes gives an empty list.
	EXPECT_EQ(vs->mesh_surface_get_blend_shape_arrays(mesh, 0).size(), 0);
}

// A pool of Vector2 turns the 2D flag on and a pool of Vector3 turns it off, whatever the caller
// passed. For a general Array the caller's flag decides.
TEST_F(SurfaceArraysTest, PositionKindsDecideTheTwoDimensionalFlag) {
	struct Case {
		Variant positions;
		uint32_t caller_flags;
		bool two_d;
		// Bytes per position: two or three floats, or when compressed two halves in 2D and four in
		// 3D.
		int element;
	};
	// A general Array holding Vector3 values; with the 2D flag their z is left out.
	Array plain;
	plain.push_back(Vector3(1, 2, 3));
	plain.push_back(Vector3(-1, 0, 5));
	const Case cases[] = {
		{ pool<Vector2>({ Vector2(1, 2), Vector2(-1, 0) }), 0, true, 8 },
		{ pool<Vector2>({ Vector2(1, 2), Vector2(-1, 0) }), VS::ARRAY_COMPRESS_VERTEX, true, 4 },
		{ pool<Vector3>({ Vector3(1, 2, 3), Vector3(-1, 0, 5) }), VS::ARRAY_FLAG_USE_2D_VERTICES, false, 12 },
		{ pool<Vector3>({ Vector3(1, 2, 3), Vector3(-1, 0, 5) }), VS::ARRAY_COMPRESS_VERTEX, false, 8 },
		// Other kinds leave the caller's flag in charge.
		{ plain, 0, false, 12 },
		{ plain, VS::ARRAY_FLAG_USE_2D_VERTICES, true, 8 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.caller_flags);
		Array arrays = empty_arrays();
		arrays[VS::ARRAY_VERTEX] = c.positions;
		vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_LINES, arrays, Array(), c.caller_flags);
		const int s = surfaces() - 1;
		EXPECT_EQ((format(s) & VS::ARRAY_FLAG_USE_2D_VERTICES) != 0, c.two_d);
		EXPECT_EQ(bytes(s).size(), 2 * c.element);
		const AABB box = vs->mesh_surface_get_aabb(mesh, s);
		// The first position starts the box with a tiny size that stays in its far corner.
		const float tiny = 0.00001f;
		if (c.two_d) {
			EXPECT_EQ(box.position, Vector3(-1, 0, 0));
			// The first x is 1, so the far edge starts at 1 + tiny and stays there while the near
			// edge moves to -1. Depth is exactly 0, as the tiny size is not applied to z in 2D.
			EXPECT_EQ(box.size, Vector3(1 + tiny - -1, 2 + tiny, 0));
		} else {
			EXPECT_EQ(box.position, Vector3(-1, 0, 3));
			// On z the second point, at 5, lies beyond 3 + tiny, so the far edge moves to it and
			// the tiny part disappears.
			EXPECT_EQ(box.size, Vector3(1 + tiny - -1, 2 + tiny, 5 - 3.0f));
		}
	}
	// The compressed 3D position carries the half 1.0 as its fourth value.
	EXPECT_EQ(read_at<uint16_t>(bytes(3), 6), 0x3C00);
}

TEST_F(SurfaceArraysTest, BoxesStartAtATinySizeAndGrowPerAxis) {
	Array arrays = empty_arrays();
	arrays[VS::ARRAY_VERTEX] = pool<Vector3>({ Vector3(1, 1, 1) });
	vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_POINTS, arrays);
	// A single point still gets a box with some extent on each axis.
	EXPECT_EQ(vs->mesh_surface_get_aabb(mesh, 0), AABB(Vector3(1, 1, 1), Vector3(0.00001f, 0.00001f, 0.00001f)));

	arrays[VS::ARRAY_VERTEX] = triangle();
	vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_TRIANGLES, arrays);
	const AABB box = vs->mesh_surface_get_aabb(mesh, 1);
	EXPECT_EQ(box.position, Vector3(0, 0, -1));
	// Exactly 1, since the second point moves the far edge from 0.00001 out to 1. The same happens
	// on y with 2.
	EXPECT_EQ(box.size.x, 1.0f);
	EXPECT_EQ(box.size.y, 2.0f);
	EXPECT_EQ(box.size.z, 0.00001f - -1.0f); // The start size stays in the far corner.
}

TEST_F(SurfaceArraysTest, BoneWidthAndBoneBoxes) {
	const PoolVector3Array positions = pool<Vector3>({ Vector3(0, 0, 0), Vector3(2, 0, 0) });
	// Four weights per vertex: the first vertex hangs wholly on its first bone, the second half
	// and half on its first two.
	const PoolRealArray weights = pool<real_t>({ 1, 0, 0, 0, 0.5f, 0.5f, 0, 0 });
	struct Case {
		PoolIntArray bones;
		uint32_t caller_flags;
		// Whether bones are expected to take 16 bits instead of 8.
		bool wide;
		std::vector<uint32_t> stored; // Bone values of both vertices as stored.
		// One more than the highest bone number stored, so a single high bone makes the list long.
		int boxes;
	};
	// The packer picks the width from the bone numbers, not from the caller's flag: with 2 as the
	// highest the flag is dropped, and 256 no longer fits in 8 bits and sets it. In wide form -1
	// is stored as 65535 and raises the box count to 65536.
	const Case cases[] = {
		{ pool<int>({ 0, 0, 0, 0, 1, 2, 0, 0 }), VS::ARRAY_FLAG_USE_16_BIT_BONES, false, { 0, 0, 0, 0, 1, 2, 0, 0 }, 3 },
		{ pool<int>({ 256, 0, 0, 0, 1, 2, 0, 0 }), 0, true, { 256, 0, 0, 0, 1, 2, 0, 0 }, 257 },
		// A negative index with weight 0 is stored as 0 (8-bit) and takes no part in boxes.
		{ pool<int>({ 1, -1, 300, 0, 1, 0, 0, 0 }), 0, true, { 1, 65535, 300, 0, 1, 0, 0, 0 }, 65536 },
		{ pool<int>({ 1, -1, 0, 0, 1, 0, 0, 0 }), 0, false, { 1, 0, 0, 0, 1, 0, 0, 0 }, 2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.boxes);
		Array arrays = empty_arrays();
		arrays[VS::ARRAY_VERTEX] = positions;
		arrays[VS::ARRAY_BONES] = c.bones;
		arrays[VS::ARRAY_WEIGHTS] = weights;
		vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_LINES, arrays, Array(), c.caller_flags);
		const int s = surfaces() - 1;
		EXPECT_EQ((format(s) & VS::ARRAY_FLAG_USE_16_BIT_BONES) != 0, c.wide);
		const PoolByteArray stored = bytes(s);
		// Full positions take 12 bytes and four float weights take 16, since no row asks for
		// compression.
		const int stride = 12 + (c.wide ? 8 : 4) + 16;
		ASSERT_EQ(stored.size(), 2 * stride);
		for (int i = 0; i < 8; i++) {
			// Entries 0 to 3 belong to the first vertex and 4 to 7 to the second. Wide, with a
			// stride of 36, entry 5 lies at 36 + 12 + 1 * 2 = 50.
			const int at = (i / 4) * stride + 12 + (i % 4) * (c.wide ? 2 : 1);
			EXPECT_EQ(c.wide ? read_at<uint16_t>(stored, at) : read_at<uint8_t>(stored, at), c.stored[i]) << i;
		}
		const Vector<AABB> boxes = vs->mesh_surface_get_skeleton_aabb(mesh, s);
		ASSERT_EQ(boxes.size(), c.boxes);
		const Vector3 tiny(0.00001f, 0.00001f, 0.00001f);
		// Splits the rows by the first vertex's bone: 0 or 256 in the first two rows, 1 in the
		// last two.
		if (c.bones[0] != 1) {
			// The first vertex alone weighs on its first bone, the second alone on bone 1.
			EXPECT_EQ(boxes[c.bones[0]], AABB(Vector3(0, 0, 0), tiny));
			// The weight is only 0.5, yet the vertex enters the box at its full position: a weight
			// decides membership and does not scale the point.
			EXPECT_EQ(boxes[1], AABB(Vector3(2, 0, 0), tiny));
		} else {
			// Bone 1 holds both vertices; bone 0 only the second.
			EXPECT_EQ(boxes[1], AABB(Vector3(0, 0, 0), Vector3(2, 0.00001f, 0.00001f)));
			EXPECT_EQ(boxes[0], AABB(Vector3(2, 0, 0), tiny));
		}
		if (c.boxes == 65536) {
			EXPECT_EQ(boxes[300].size, Vector3(-1, -1, -1)); // Its only weight is 0: vacant.
		}
	}
}

TEST_F(SurfaceArraysTest, BoneBoxFailuresAndEmptyBoxLists) {
	Array arrays = empty_arrays();
	arrays[VS::ARRAY_VERTEX] = pool<Vector3>({ Vector3(0, 0, 0) });
	// A negative bone is refused here because its weight is 0.5; with weight 0 it is let through.
	arrays[VS::ARRAY_BONES] = pool<int>({ -1, 0, 0, 0 });
	arrays[VS::ARRAY_WEIGHTS] = pool<real_t>({ 0.5f, 0, 0, 0 });
	{
		ReportCapture capture;
		vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_POINTS, arrays);
		EXPECT_EQ(surfaces(), 0);
		// The packing step reports first, then the adder that called it. The surface is not added.
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Index idx = -1 is out of bounds (total_bones = 1).");
		EXPECT_EQ(capture.reports[0].function, "_surface_set_data");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"err\" is true.");
		EXPECT_EQ(capture.reports[1].function, "mesh_add_surface_from_arrays");
		EXPECT_EQ(capture.reports[1].file, "servers/visual_server.cpp");
	}
	// No weight anywhere: no box becomes valid and the list is stored empty.
	arrays[VS::ARRAY_WEIGHTS] = pool<real_t>({ 0, 0, 0, 0 });
	// The same negative bone is accepted now that no weight refers to it.
	vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_POINTS, arrays);
	ASSERT_EQ(surfaces(), 1);
	EXPECT_EQ(vs->mesh_surface_get_skeleton_aabb(mesh, 0).size(), 0);
	// Bones without weights take no boxes either.
	arrays[VS::ARRAY_WEIGHTS] = Variant();
	arrays[VS::ARRAY_BONES] = pool<int>({ 3, 0, 0, 0 });
	vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_POINTS, arrays);
	ASSERT_EQ(surfaces(), 2);
	EXPECT_EQ(vs->mesh_surface_get_skeleton_aabb(mesh, 1).size(), 0);
}

// Each refusal of the adder and the packer, in order: the reports and an unchanged mesh.
TEST_F(SurfaceArraysTest, RefusedArraysReportInOrderAndAddNothing) {
	// A row is one change to an otherwise valid triangle, and the reports that the change must
	// cause.
	struct Case {
		const char *name;
		std::function<void(Array &, Array &, int &)> change; // arrays, blend shapes, primitive
		// In the order raised. Checks inside the packer produce their own report and then one from
		// the adder; checks in the adder itself produce a single one.
		std::vector<std::string> reports;
	};
	const std::string param = "Returned: ERR_INVALID_PARAMETER";
	const Case cases[] = {
		{ "primitive", [](Array &, Array &, int &p) { p = 7; }, { "Index p_primitive = 7 is out of bounds (VisualServer::PRIMITIVE_MAX = 7)." } },
		{ "negative primitive", [](Array &, Array &, int &p) { p = -1; }, { "Index p_primitive = -1 is out of bounds (VisualServer::PRIMITIVE_MAX = 7)." } },
		{ "slots", [](Array &a, Array &, int &) { a.resize(8); }, { "Condition \"p_arrays.size() != VisualServer::ARRAY_MAX\" is true." } },
		{ "no vertices", [](Array &a, Array &, int &) { a[VS::ARRAY_VERTEX] = PoolVector3Array(); }, { "Condition \"array_len == 0\" is true." } },
		{ "no vertex slot", [](Array &a, Array &, int &) { a[VS::ARRAY_VERTEX] = Variant(); }, { "Condition \"(format & VisualServer::ARRAY_FORMAT_VERTEX) == 0\" is true." } },
		{ "empty index array", [](Array &a, Array &, int &) { a[VS::ARRAY_INDEX] = PoolIntArray(); },
				{ "index_array_len==NO_INDEX_ARRAY", "Condition \"p_index_array_len <= 0\" is true. Returned: ERR_INVALID_DATA", "Condition \"err\" is true." } },
		{ "index kind", [](Array &a, Array &, int &) { a[VS::ARRAY_INDEX] = pool<real_t>({ 0, 1, 2 }); },
				{ "Condition \"p_arrays[ai].get_type() != Variant::POOL_INT_ARRAY\" is true. " + param, "Condition \"err\" is true." } },
		{ "normal kind", [](Array &a, Array &, int &) { a[VS::ARRAY_NORMAL] = pool<Vector2>({ Vector2(), Vector2(), Vector2() }); },
				{ "Condition \"p_arrays[ai].get_type() != Variant::POOL_VECTOR3_ARRAY\" is true. " + param, "Condition \"err\" is true." } },
		{ "normal count", [](Array &a, Array &, int &) { a[VS::ARRAY_NORMAL] = pool<Vector3>({ Vector3() }); },
				{ "Condition \"array.size() != p_vertex_array_len\" is true. " + param, "Condition \"err\" is true." } },
		{ "tangent count", [](Array &a, Array &, int &) { a[VS::ARRAY_TANGENT] = pool<real_t>({ 0, 0, 0 }); },
				{ "Condition \"array.size() != p_vertex_array_len * 4\" is true. " + param, "Condition \"err\" is true." } },
		{ "color kind", [](Array &a, Array &, int &) { a[VS::ARRAY_COLOR] = pool<real_t>({ 0, 0, 0 }); },
				{ "Condition \"p_arrays[ai].get_type() != Variant::POOL_COLOR_ARRAY\" is true. " + param, "Condition \"err\" is true." } },
		{ "uv kind", [](Array &a, Array &, int &) { a[VS::ARRAY_TEX_UV2] = pool<real_t>({ 0, 0, 0 }); },
				{ "Condition \"p_arrays[ai].get_type() != Variant::POOL_VECTOR3_ARRAY && p_arrays[ai].get_type() != Variant::POOL_VECTOR2_ARRAY\" is true. " + param, "Condition \"err\" is true." } },
		{ "bone kind", [](Array &a, Array &, int &) { a[VS::ARRAY_BONES] = pool<Vector2>({ Vector2() }); },
				{ "Condition \"p_arrays[ai].get_type() != Variant::POOL_INT_ARRAY && p_arrays[ai].get_type() != Variant::POOL_REAL_ARRAY\" is true. " + param, "Condition \"err\" is true." } },
		{ "weight count", [](Array &a, Array &, int &) { a[VS::ARRAY_WEIGHTS] = pool<real_t>({ 1 }); },
				{ "Condition \"array.size() != p_vertex_array_len * VisualServer::ARRAY_WEIGHTS_SIZE\" is true. " + param, "Condition \"err\" is true." } },
		{ "index count", [](Array &a, Array &, int &) {
			 Array indices;
			 indices.push_back(0);
			 a[VS::ARRAY_INDEX] = indices; // Counted as a converted array, checked as a kind.
		 },
				{ "Condition \"p_arrays[ai].get_type() != Variant::POOL_INT_ARRAY\" is true. " + param, "Condition \"err\" is true." } },
		{ "blend shape lacks normals", [](Array &a, Array &b, int &) {
			 // The surface gains normals while the shape carries positions alone, so the two
			 // formats differ.
			 a[VS::ARRAY_NORMAL] = pool<Vector3>({ Vector3(), Vector3(), Vector3() });
			 Array shape;
			 shape.push_back(triangle());
			 b.push_back(shape);
		 },
				{ "Condition \"(bsformat) != (format & (VisualServer::ARRAY_FORMAT_INDEX - 1))\" is true." } },
		{ "blend shape of another length", [](Array &, Array &b, int &) {
			 // The formats match here, but the shape has one position against the surface's three.
			 Array shape;
			 shape.push_back(pool<Vector3>({ Vector3() }));
			 b.push_back(shape);
		 },
				{ "Condition \"array.size() != p_vertex_array_len\" is true. " + param, "Condition \"err2 != OK\" is true." } },
	};
	for (const Case &c : cases) {
		// Names the row in a failure message, since the reports alone can be alike between rows.
		SCOPED_TRACE(c.name);
		Array arrays = empty_arrays();
		arrays[VS::ARRAY_VERTEX] = triangle();
		arrays[VS::ARRAY_INDEX] = pool<int>({ 0, 1, 2 });
		Array blend_shapes;
		int primitive = VS::PRIMITIVE_TRIANGLES;
		c.change(arrays, blend_shapes, primitive);
		// Started after the change is applied, so that it holds nothing but the reports of the add
		// call.
		ReportCapture capture;
		vs->mesh_add_surface_from_arrays(mesh, VS::PrimitiveType(primitive), arrays, blend_shapes);
		EXPECT_EQ(surfaces(), 0);
		// An ASSERT, because the loop after it indexes both lists with the same i.
		ASSERT_EQ(capture.count(), c.reports.size());
		for (size_t i = 0; i < c.reports.size(); i++) {
			EXPECT_EQ(capture.reports[i].condition, c.reports[i]);
		}
	}
}

TEST_F(SurfaceArraysTest, BlendShapesArePackedLikeTheSurfaceAndWidenItsBox) {
	Array arrays = empty_arrays();
	arrays[VS::ARRAY_VERTEX] = triangle();
	arrays[VS::ARRAY_INDEX] = pool<int>({ 2, 1, 0 });
	Array shape;
	// Only the second point differs from the surface, at x = 5 instead of 1. A shape lists just
	// the slots it has, here the position.
	shape.push_back(pool<Vector3>({ Vector3(0, 0, 0), Vector3(5, 0, 0), Vector3(0, 2, -1) }));
	Array blend_shapes;
	blend_shapes.push_back(shape);
	vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_TRIANGLES, arrays, blend_shapes);
	ASSERT_EQ(surfaces(), 1);
	// The surface alone would be 1 wide; the shape's point at 5 stretches the box.
	EXPECT_EQ(vs->mesh_surface_get_aabb(mesh, 0).size.x, 5.0f);
	ASSERT_EQ(vs->mesh_surface_get_blend_shapes(mesh, 0).size(), 1);
	const Array shapes = vs->mesh_surface_get_blend_shape_arrays(mesh, 0);
	ASSERT_EQ(shapes.size(), 1);
	const Array first = shapes[0];
	EXPECT_TRUE(first[VS::ARRAY_VERTEX] == shape[0]);
	// The surface's indices come with each blend shape.
	EXPECT_TRUE(first[VS::ARRAY_INDEX] == arrays[VS::ARRAY_INDEX]);
}

TEST_F(SurfaceArraysTest, WideSurfacesUseThirtyTwoBitIndices) {
	// The two counts on either side of the switch: 65535 vertices still use 2-byte indices, 65536
	// use 4-byte ones.
	for (int count : { 65535, 65536 }) {
		SCOPED_TRACE(count);
		PoolVector3Array positions;
		positions.resize(count);
		Array arrays = empty_arrays();
		arrays[VS::ARRAY_VERTEX] = positions;
		// The middle index is larger than both vertex counts and is packed all the same, so it
		// shows whether the upper bits survive.
		arrays[VS::ARRAY_INDEX] = pool<int>({ 0, 70000, count - 1 });
		vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_TRIANGLES, arrays);
		const int s = surfaces() - 1;
		const PoolByteArray indices = vs->mesh_surface_get_index_array(mesh, s);
		const PoolIntArray back = vs->mesh_surface_get_arrays(mesh, s)[VS::ARRAY_INDEX];
		if (count == 65535) {
			ASSERT_EQ(indices.size(), 6);
			// 70000 - 65536 = 4464 is what remains in 16 bits.
			EXPECT_EQ(read_at<uint16_t>(indices, 2), uint16_t(70000 & 0xFFFF)); // Low 16 bits.
			EXPECT_EQ(back[1], 70000 & 0xFFFF);
		} else {
			ASSERT_EQ(indices.size(), 12);
			// The second index starts at byte 4 here, against byte 2 in the narrow form.
			EXPECT_EQ(read_at<int32_t>(indices, 4), 70000);
			EXPECT_EQ(back[1], 70000);
		}
		EXPECT_EQ(back[2], count - 1);
	}
}

// Stored bytes are unpacked by their format word: the storage takes only buffers of the
// sizes the word and the counts give, so bytes from a resource file cannot make a read
// run past them.
TEST_F(SurfaceArraysTest, StorageRefusesBuffersThatDisagreeWithTheFormat) {
	// Per vertex this gives 12 bytes of position and 4 of compressed normal, so three vertices
	// need 48 bytes and three indices 6.
	const uint32_t f = VS::ARRAY_FORMAT_VERTEX | VS::ARRAY_FORMAT_NORMAL | VS::ARRAY_FORMAT_INDEX | VS::ARRAY_COMPRESS_NORMAL;
	// Only the length matters: the storage is tested on sizes, not on content.
	auto buffer = [](int p_size) {
		PoolByteArray b;
		b.resize(p_size);
		return b;
	};
	struct Case {
		int vertex_bytes;
		int vertices;
		int index_bytes;
		int indices;
		std::vector<int> blend_shape_bytes;
		bool added;
	};
	// Each refused row breaks one rule: one byte short, four vertices needing 64 bytes, 4 index
	// bytes where 6 are needed, four indices needing 8, a negative index count, a negative vertex
	// count, and a second blend shape of 32 bytes instead of 48.
	const Case cases[] = {
		{ 48, 3, 6, 3, {}, true },
		{ 48, 3, 6, 3, { 48, 48 }, true },
		{ 47, 3, 6, 3, {}, false },
		{ 48, 4, 6, 3, {}, false },
		{ 48, 3, 4, 3, {}, false },
		{ 48, 3, 6, 4, {}, false },
		{ 48, 3, 6, -1, {}, false },
		{ 0, -1, 6, 3, {}, false },
		{ 48, 3, 6, 3, { 48, 32 }, false },
	};
	int expected = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.vertex_bytes << " " << c.vertices << " " << c.index_bytes << " " << c.indices);
		Vector<PoolVector<uint8_t>> shapes;
		for (int size : c.blend_shape_bytes) {
			shapes.push_back(buffer(size));
		}
		// A new capture for each row, so that a refusal must show exactly one report and an
		// accepted row none.
		ReportCapture capture;
		vs->mesh_add_surface(mesh, f, VS::PRIMITIVE_TRIANGLES, buffer(c.vertex_bytes), c.vertices, buffer(c.index_bytes), c.indices, AABB(), shapes, Vector<AABB>());
		// Surfaces accumulate over the rows, so a refused one has to leave the count where it was.
		expected += c.added ? 1 : 0;
		EXPECT_EQ(surfaces(), expected);
		EXPECT_EQ(capture.count(), c.added ? 0u : 1u);
	}
	ReportCapture capture;
	// Surface 0 comes from the first accepted row; its buffers agree with the format, so it
	// unpacks without a report.
	const Array back = vs->mesh_surface_get_arrays(mesh, 0);
	EXPECT_EQ(back.size(), VS::ARRAY_MAX);
	EXPECT_EQ(capture.count(), 0u);
}

// A storage whose counts disagree with its bytes, as a damaged store would: the unpacker
// checks the sizes itself and refuses rather than reading past the buffers.
class MiscountingStorage : public RasterizerStorageDummy {
public:
	// Multiplies the true vertex count. At 1 the storage is truthful, at 2 it claims six vertices
	// over the bytes of three, and at -1 the count is negative.
	int vertex_factor = 1;
	// Added to the true index count; 1 claims four indices where three are stored.
	int index_extra = 0;

	// Only the count is altered. The buffers still come from the base class with their real sizes,
	// which creates the disagreement.
	int mesh_surface_get_array_len(RID p_mesh, int p_surface) const override {
		return RasterizerStorageDummy::mesh_surface_get_array_len(p_mesh, p_surface) * vertex_factor;
	}
	int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const override {
		return RasterizerStorageDummy::mesh_surface_get_array_index_len(p_mesh, p_surface) + index_extra;
	}
};

TEST_F(DummyVisualServerFixture, UnpackingChecksTheStoredSizesAgain) {
	MiscountingStorage *storage = new_object<MiscountingStorage>();
	// The storage pointer is shared by the whole visual server, so the old one is kept and must be
	// put back before the test ends.
	RasterizerStorage *saved = VSG::storage;
	VSG::storage = storage;
	// Created after the swap, so that the mesh belongs to the miscounting storage.
	const RID mesh = vs->mesh_create();
	Array arrays = empty_arrays();
	arrays[VS::ARRAY_VERTEX] = pool<Vector3>({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) });
	arrays[VS::ARRAY_INDEX] = pool<int>({ 0, 1, 2 });
	Array shapes;
	Array shape;
	shape.push_back(arrays[VS::ARRAY_VERTEX]);
	shapes.push_back(shape);
	vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_TRIANGLES, arrays, shapes);
	// With truthful counts the surface unpacks, so the empty results below come from the altered
	// counts.
	EXPECT_EQ(vs->mesh_surface_get_arrays(mesh, 0).size(), VS::ARRAY_MAX);
	{
		ReportCapture capture;
		storage->vertex_factor = 2;
		EXPECT_EQ(vs->mesh_surface_get_arrays(mesh, 0).size(), 0);
		// The blend shape keeps its place in the list and unpacks to an empty array.
		const Array blend = vs->mesh_surface_get_blend_shape_arrays(mesh, 0);
		ASSERT_EQ(blend.size(), 1);
		EXPECT_EQ(Array(blend[0]).size(), 0);
		storage->vertex_factor = -1;
		EXPECT_EQ(vs->mesh_surface_get_arrays(mesh, 0).size(), 0);
		storage->vertex_factor = 1;
		storage->index_extra = 1;
		EXPECT_EQ(vs->mesh_surface_get_arrays(mesh, 0).size(), 0);
		// Four refusals: the surface and its one blend shape with the doubled count, then the
		// negative count, then the extra index.
		EXPECT_EQ(capture.count(), 4u);
		EXPECT_EQ(capture.last().function, "_get_array_from_surface");
	}
	// The order matters: the mesh is freed while its own storage is in place, the old storage is
	// put back, and only then is this one freed, so the global never points at a freed object.
	vs->free(mesh);
	VSG::storage = saved;
	free_object(storage);
}

} // namespace
