// The voxel baker on its own: the grid it derives from a box, the leaves a triangle
// reaches (counted against numpy's own separating-axis test), the averaged colours and
// their encoded words, the surface checks, the debug cubes and the light records.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "core/image.h"
#include "scene/3d/voxel_octree_baker.h"
#include "scene/resources/material.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/texture.h"
#include "tests/core/python_runner.h"
#include "tests/scene/3d/light_probe_test_support.h"
#include "tests/test_utils.h"

using light_probe_test::BakeTestMesh;

namespace {

// Bakes small meshes into a sparse octree of cells and checks each product of the baker: grid,
// leaves, encoded words, debug cubes and light records. A bake always runs begin, add_mesh and
// finish in that order, and begin starts a new tree, so one baker serves many cases in a test.
// Light data needs two more calls, prepare_lights and then assign_light_positions, before the leaf
// list can be walked. Most expected numbers follow from this box: its edge of 20 is split into
// 2^(depth - 1) cells, which gives 64 cells of 0.3125 at depth 7 and 128 of 0.15625 at depth 8.
const AABB default_box(Vector3(-10, -10, -10), Vector3(20, 20, 20));

class VoxelBakerTest : public LightProbeFixture {
protected:
	static void SetUpTestSuite() { BakeTestMesh::register_class_entry(); }

	VoxelOctreeBaker baker;

	// Empty normals or UVs stand for a surface without that array; arrays of a wrong length are
	// passed on as they are, which the bad-surface cases do through add().
	static Ref<BakeTestMesh> triangle_mesh(const std::vector<Vector3> &p_vertices, const std::vector<Vector3> &p_normals = {},
			const std::vector<Vector2> &p_uvs = {}) {
		Ref<BakeTestMesh> mesh;
		mesh.create_new();
		mesh->add(p_vertices, p_normals, p_uvs);
		return mesh;
	}
	// Uses the identity transform and no per-surface materials, so vertices are already in probe
	// space and p_override is the only material in play.
	void bake(const Ref<Mesh> &p_mesh, const Ref<Material> &p_override = Ref<Material>(), int p_depth = 7,
			const AABB &p_box = default_box) {
		baker.begin(p_depth, p_box);
		baker.add_mesh(Transform(), p_mesh, Vector<Ref<Material>>(), p_override);
		baker.finish();
	}
	// The record words of the one leaf of a bake.
	std::vector<uint32_t> leaf_record() const {
		const PoolIntArray data = baker.encode_probe_data();
		PoolIntArray::Read r = data.read();
		for (uint32_t k = 0; k < baker.get_cells().size(); k++) {
			// Leaves are the cells on the last level, depth - 1. The encoded data has 16 header
			// words and then 12 words per cell in cell order, so cell 6 starts at 16 + 72 = 88.
			// The first leaf found is returned, so the helper suits bakes with a single leaf; with
			// none the result is empty and callers must check its size before indexing.
			if (baker.get_cells()[k].level == baker.get_depth() - 1) {
				const int at = 16 + 12 * int(k);
				std::vector<uint32_t> words;
				for (int i = 0; i < 12; i++) {
					words.push_back(uint32_t(r[at + i]));
				}
				return words;
			}
		}
		return {};
	}
};

// A triangle well inside one leaf of the default grid at depth 7 (leaf edge 0.3125).
const std::vector<Vector3> small_triangle = { Vector3(0.1f, 0.1f, 0.1f), Vector3(0.2f, 0.1f, 0.1f), Vector3(0.1f, 0.2f, 0.1f) };

TEST_F(VoxelBakerTest, TheGridFollowsTheLongestEdge) {
	struct Case {
		const char *what;
		AABB box;
		int depth;
		int cells[3];
		float cell_size;
	};
	// The longest edge gets 2^(depth - 1) cells and sets the cell size; the other axes get the
	// next power of two that covers them. For "short y" the cell is 20 / 64 = 0.3125, and 4 /
	// 0.3125 = 12.8 becomes 16. An edge that is zero or negative still gets one cell.
	const Case cases[] = {
		{ "default probe", default_box, 8, { 128, 128, 128 }, 0.15625f },
		{ "short y", AABB(Vector3(-10, -2, -10), Vector3(20, 4, 20)), 7, { 64, 16, 64 }, 0.3125f },
		{ "tie goes to x", AABB(Vector3(), Vector3(4, 4, 2)), 7, { 64, 64, 32 }, 0.0625f },
		{ "z longest", AABB(Vector3(), Vector3(1, 2, 8)), 10, { 64, 128, 512 }, 0.015625f },
		{ "flat box", AABB(Vector3(), Vector3(4, 0, 4)), 7, { 64, 1, 64 }, 0.0625f },
		{ "inverted box", AABB(Vector3(), Vector3(4, -1, 4)), 7, { 64, 1, 64 }, 0.0625f },
	};
	for (const Case &c : cases) {
		baker.begin(c.depth, c.box);
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(baker.get_cells_per_axis()[i], c.cells[i]) << c.what << " axis " << i;
		}
		EXPECT_EQ(baker.get_cell_size(), c.cell_size) << c.what;
		// After begin alone the tree holds just its root.
		EXPECT_EQ(baker.get_cells().size(), 1u) << c.what;
	}
	baker.begin(8, default_box);
	EXPECT_EQ(baker.get_grid_bounds(), default_box);
	// The transform goes from probe space to cell units: the low corner lands on 0 and the high
	// corner on the cell count, 128.
	const Vector3 low = baker.get_to_cell().xform(Vector3(-10, -10, -10));
	const Vector3 high = baker.get_to_cell().xform(Vector3(10, 10, 10));
	EXPECT_EQ(low, Vector3(0, 0, 0));
	EXPECT_NEAR(high.x, 128.0f, 1e-4f);
	EXPECT_NEAR(high.y, 128.0f, 1e-4f);
	EXPECT_NEAR(high.z, 128.0f, 1e-4f);

	// The grid cube is as long as the longest edge, but no cell past the y count is made:
	// a triangle spanning the whole cube reaches only the 16 rows the box needs.
	const AABB flat(Vector3(-10, -2, -10), Vector3(20, 4, 20));
	// The 16 rows start at y = -2 and end at -2 + 16 * 0.3125 = 3. The triangle goes on to y = 30,
	// through the rest of the cube, so a missing limit would show as a row above 15.
	bake(triangle_mesh({ Vector3(0.05f, -1.9f, 0.05f), Vector3(0.05f, 30, 0.05f), Vector3(0.06f, -1.9f, 0.06f) }), Ref<Material>(), 7, flat);
	int highest_y = -1;
	baker.prepare_lights();
	// Starts at the root with cell origin 0, 0, 0. It fills in the cell position of the records
	// and links the leaves into the list walked below, which ends at -1.
	baker.assign_light_positions(0, 0, 0, 0, 0);
	for (int32_t leaf = baker.get_first_leaf(); leaf != -1; leaf = baker.get_lights()[uint32_t(leaf)].next_leaf) {
		highest_y = MAX(highest_y, baker.get_lights()[uint32_t(leaf)].y);
	}
	EXPECT_EQ(highest_y, 15);
}

TEST_F(VoxelBakerTest, LeafCountsAgreeWithAnIndependentSeparatingAxisCount) {
	// Random triangles inside the default probe at depth 8; numpy tests every leaf box of
	// each triangle's bounds against it, touching counting as overlap.
	std::mt19937 rng(129);
	// The fixed seed repeats the same triangles on every run of a given standard library.
	std::uniform_real_distribution<float> place(-9.5f, 9.5f);
	std::uniform_real_distribution<float> spread(-1.2f, 1.2f);
	std::vector<std::vector<Vector3>> triangles;
	for (int i = 0; i < 24; i++) {
		const Vector3 c(place(rng), place(rng), place(rng));
		std::vector<Vector3> t;
		for (int k = 0; k < 3; k++) {
			// The factor cycles through 1, 2 and 3, so corners lie up to 1.2, 2.4 or 3.6 from the
			// centre on each axis and the leaf counts vary widely.
			t.push_back(c + Vector3(spread(rng), spread(rng), spread(rng)) * float(1 + i % 3));
		}
		triangles.push_back(t);
	}
	// A long thin one and one across the probe's corner, partly outside.
	triangles.push_back({ Vector3(-9.9f, -9.85f, 0.3f), Vector3(9.9f, 9.8f, 0.35f), Vector3(9.87f, 9.9f, 0.4f) });
	triangles.push_back({ Vector3(9, 9, 9), Vector3(12, 9.5f, 9.2f), Vector3(9.3f, 12, 11) });

	std::ostringstream input;
	// Nine significant digits bring a float back exactly, so both sides test the same triangle.
	input.precision(9);
	std::vector<int> counts;
	for (const std::vector<Vector3> &t : triangles) {
		bake(triangle_mesh(t), Ref<Material>(), 8);
		counts.push_back(baker.get_leaf_count());
		for (const Vector3 &p : t) {
			input << p.x << " " << p.y << " " << p.z << " ";
		}
		input << "\n";
	}

	// The script takes every cell in the triangle's bounds, widened by one cell for rounding and
	// clipped to the grid, and projects both shapes on 13 axes: three box axes, the face normal
	// and nine edge cross products. A cell is rejected only when the projections are strictly
	// apart, so touching counts. Its edge, low and n repeat default_box at depth 8 (20 / 128 =
	// 0.15625) and must change along with them.
	const std::string script = R"(
import sys
import numpy as np
edge, low, n = 0.15625, -10.0, 128
out = []
for line in sys.stdin:
    v = np.array([float(x) for x in line.split()]).reshape(3, 3)
    lo = np.clip(np.floor((v.min(axis=0) - low) / edge).astype(int) - 1, 0, n - 1)
    hi = np.clip(np.floor((v.max(axis=0) - low) / edge).astype(int) + 1, 0, n - 1)
    ii, jj, kk = np.meshgrid(*[np.arange(lo[a], hi[a] + 1) for a in range(3)], indexing='ij')
    centres = np.stack([ii.ravel(), jj.ravel(), kk.ravel()], axis=1) * edge + low + edge / 2
    h = edge / 2
    ok = np.ones(len(centres), dtype=bool)
    rel = v[None, :, :] - centres[:, None, :]
    edges = [v[1] - v[0], v[2] - v[1], v[0] - v[2]]
    axes = [np.eye(3)[a] for a in range(3)] + [np.cross(e1, e2) for e1, e2 in [(edges[0], edges[1])]]
    axes += [np.cross(np.eye(3)[a], e) for a in range(3) for e in edges]
    for ax in axes:
        p = rel @ ax
        r = h * np.abs(ax).sum()
        ok &= ~((p.min(axis=1) > r) | (p.max(axis=1) < -r))
    out.append(str(int(ok.sum())))
print(" ".join(out))
)";
	std::string output;
	// Missing python3 or numpy fails the test instead of skipping it.
	ASSERT_TRUE(run_python(script, input.str(), output)) << "python3 with numpy is needed for this check";
	std::ostringstream ours;
	for (size_t i = 0; i < counts.size(); i++) {
		ours << (i ? " " : "") << counts[i];
	}
	// The newline is the one that print adds after the joined counts.
	EXPECT_EQ(ours.str() + "\n", output);
}

TEST_F(VoxelBakerTest, TouchingCountsAsOverlap) {
	const Vector3 centre(0, 0, 0), half(1, 1, 1);
	struct Case {
		const char *what;
		Vector3 points[3];
		bool overlaps;
	};
	// The last two rows overlap the box by their bounds and need a finer axis. Beside the corner,
	// the near edge runs along x + y = 2.5 while the box corner reaches only 2, which an edge
	// cross product finds. The tilted plane is still at z = 3.5 - 0.55 * 4 = 1.3 above the box
	// edge at y = 1, which the face normal finds.
	const Case cases[] = {
		{ "in a face plane", { Vector3(1, -0.5f, -0.5f), Vector3(1, 0.5f, -0.5f), Vector3(1, 0, 0.5f) }, true },
		{ "a corner on an edge", { Vector3(1, 1, 0), Vector3(3, 1, 0), Vector3(3, 3, 0) }, true },
		{ "just past a face", { Vector3(1.001f, -0.5f, -0.5f), Vector3(1.001f, 0.5f, -0.5f), Vector3(1.001f, 0, 0.5f) }, false },
		{ "across the box", { Vector3(-5, -5, 0), Vector3(5, -5, 0), Vector3(0, 5, 0) }, true },
		{ "beside a corner, inside the bounds", { Vector3(2, 0.5f, 0), Vector3(0.5f, 2, 0), Vector3(2, 2, 0) }, false },
		{ "plane misses the box", { Vector3(-3, -3, 3.5f), Vector3(3, -3, 3.5f), Vector3(0, 3, 0.2f) }, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(VoxelOctreeBaker::triangle_overlaps_box(centre, half, c.points), c.overlaps) << c.what;
	}
}

TEST_F(VoxelBakerTest, ASingleLeafChainEncodesItsCoverageLevelByLevel) {
	bake(triangle_mesh(small_triangle));
	ASSERT_EQ(baker.get_cells().size(), 7u); // the root, one cell on each level, the leaf
	EXPECT_EQ(baker.get_leaf_count(), 1);
	const PoolIntArray data = baker.encode_probe_data();
	ASSERT_EQ(data.size(), 16 + 12 * 7);
	PoolIntArray::Read r = data.read();
	// Words 2 to 4 are the cells per axis, word 5 the cell count and word 6 the leaf count; the
	// remaining words up to 16 must be zero.
	const uint32_t header[7] = { 0, 7, 64, 64, 64, 7, 1 };
	for (int i = 0; i < 16; i++) {
		EXPECT_EQ(uint32_t(r[i]), i < 7 ? header[i] : 0u) << "header word " << i;
	}
	// A full leaf is 65535 and each parent has an eighth of its child's share, cut down to a whole
	// number: 65535 / 8 gives 8191, 65535 / 64 gives 1023, and at the root 65535 / 262144 gives 0.
	const uint32_t coverage[7] = { 0, 1, 15, 127, 1023, 8191, 65535 };
	for (uint32_t k = 0; k < 7; k++) {
		const int at = 16 + 12 * int(k);
		const uint32_t level = uint32_t(baker.get_cells()[k].level);
		// The last record word packs coverage in the low 16 bits and the level above them: the
		// leaf on level 6 reads 0x6FFFF.
		EXPECT_EQ(uint32_t(r[at + 11]), coverage[level] | (level << 16)) << "cell " << k;
		int children = 0;
		for (int i = 0; i < 8; i++) {
			// The first eight words are child indices, with CHILD_NONE in the empty slots; a chain
			// has one child per cell until the leaf.
			children += uint32_t(r[at + i]) != VoxelOctreeBaker::CHILD_NONE;
		}
		EXPECT_EQ(children, level == 6 ? 0 : 1) << "cell " << k;
		if (level < 6) {
			// Interior cells: no colour and the zero normal.
			EXPECT_EQ(uint32_t(r[at + 8]), 0u);
			EXPECT_EQ(uint32_t(r[at + 9]), 0u);
			// A zero component is stored halfway, at 0.5 * 255 cut down to 127, so a zero normal
			// reads 0x7F in each byte.
			EXPECT_EQ(uint32_t(r[at + 10]), 0x7F7F7Fu);
		}
	}

	// Nothing plotted: one interior root record and no leaves.
	bake(triangle_mesh({ Vector3(50, 50, 50), Vector3(51, 50, 50), Vector3(50, 51, 50) }));
	// The triangle lies outside the grid, so only the root is encoded: 16 + 12 = 28 words.
	const PoolIntArray empty = baker.encode_probe_data();
	ASSERT_EQ(empty.size(), 28);
	EXPECT_EQ(empty[5], 1);
	EXPECT_EQ(empty[6], 0);
	EXPECT_EQ(baker.build_debug_multimesh()->get_instance_count(), 0);
}

TEST_F(VoxelBakerTest, LeafColoursAndNormalsQuantiseAsStored) {
	struct Case {
		const char *what;
		Color albedo;
		Color emission; // alpha: energy; zero energy leaves emission off
		bool opposite_pair;
		uint32_t albedo_word, emission_word, normal_word;
	};
	// Albedo packs red, green and blue from the high byte down, clamped to 0..1: (2, -1, 0.5)
	// reads FF, 00, 7F. Emission keeps the direction of its colour in the upper three bytes and
	// its length over 8 in the lowest, so energy 4 gives 7F while 8 and 16 both give FF. The
	// normal (0, 0, -1) maps from -1..1 to 0..255 and reads 7F, 7F, 00.
	const Case cases[] = {
		{ "bright emission saturates", Color(1, 1, 1), Color(1, 0, 0, 16), false, 0xFFFFFF, 0xFF0000FF, 0x7F7F00 },
		{ "emission of length 8", Color(1, 1, 1), Color(1, 0, 0, 8), false, 0xFFFFFF, 0xFF0000FF, 0x7F7F00 },
		{ "half emission", Color(1, 1, 1), Color(0, 0, 1, 4), false, 0xFFFFFF, 0x0000FF7F, 0x7F7F00 },
		{ "albedo out of range", Color(2, -1, 0.5f), Color(), false, 0xFF007F, 0, 0x7F7F00 },
		{ "normals cancel", Color(0, 0, 0), Color(), true, 0, 0, 0x7F7F7F },
	};
	for (const Case &c : cases) {
		Ref<SpatialMaterial> material;
		material.create_new();
		material->set_albedo(c.albedo);
		if (c.emission.a > 0) {
			material->set_feature(SpatialMaterial::FEATURE_EMISSION, true);
			material->set_emission(Color(c.emission.r, c.emission.g, c.emission.b, 1));
			material->set_emission_energy(c.emission.a);
		}
		// Without normals each column takes the face normal, here (0, 0, -1).
		Ref<BakeTestMesh> mesh = triangle_mesh(small_triangle);
		if (c.opposite_pair) {
			// The same triangle with two corners swapped faces (0, 0, 1), so the two normals
			// average to zero in the shared leaf.
			mesh->add({ small_triangle[0], small_triangle[2], small_triangle[1] });
		}
		bake(mesh, material);
		const std::vector<uint32_t> leaf = leaf_record();
		ASSERT_EQ(leaf.size(), 12u) << c.what;
		EXPECT_EQ(leaf[8], c.albedo_word) << c.what;
		EXPECT_EQ(leaf[9], c.emission_word) << c.what;
		EXPECT_EQ(leaf[10], c.normal_word) << c.what;
	}
}

TEST_F(VoxelBakerTest, TextureCoordinatesWrapIntoTheSampleGrid) {
	// Red rises with the column: texel u reads u / 255.
	Ref<Image> image;
	image.create_new();
	image->create(128, 128, false, Image::FORMAT_RGBA8);
	{
		PoolVector<uint8_t> bytes;
		bytes.resize(128 * 128 * 4);
		PoolVector<uint8_t>::Write w = bytes.write();
		for (int y = 0; y < 128; y++) {
			for (int x = 0; x < 128; x++) {
				uint8_t *t = &w[(y * 128 + x) * 4];
				t[0] = uint8_t(x);
				t[1] = 0;
				t[2] = uint8_t(y);
				t[3] = 255;
			}
		}
		// The write access ends before the bytes are handed to the image.
		w.release();
		image->create(128, 128, false, Image::FORMAT_RGBA8, bytes);
	}
	Ref<ImageTexture> texture;
	texture.create_new();
	texture->create_from_image(image);
	Ref<SpatialMaterial> material;
	material.create_new();
	material->set_texture(SpatialMaterial::TEXTURE_ALBEDO, texture);
	material->set_albedo(Color(1, 1, 1, 1));

	auto albedo_at = [&](const Vector2 &p_uv) {
		Ref<BakeTestMesh> mesh;
		mesh.create_new();
		// All three corners share one UV, so the whole triangle samples a single texel and the
		// leaf's average is exactly that texel.
		mesh->add(small_triangle, {}, { p_uv, p_uv, p_uv });
		bake(mesh, material);
		return leaf_record()[8];
	};
	const uint32_t wrapped = albedo_at(Vector2(-0.25f, 0.5f));
	EXPECT_EQ(wrapped, albedo_at(Vector2(0.75f, 0.5f)));
	EXPECT_EQ(wrapped, albedo_at(Vector2(1.75f, -0.5f)));
	// -0.25 wraps to 0.75, and 0.75 * 128 = 96; 0.5 * 128 = 64. The red byte carries the column
	// and the blue byte the row.
	EXPECT_EQ(wrapped, (96u << 16) | 64u); // column 96, row 64
	// Guards against a sampler that ignores the UV, which would pass the equalities above.
	EXPECT_NE(wrapped, albedo_at(Vector2(0.25f, 0.5f)));
	EXPECT_EQ(image->get_width(), 128); // the material's image is not changed
}

TEST_F(VoxelBakerTest, BadSurfacesAreReportedAndSkippedWhileGoodOnesBake) {
	const std::vector<Vector3> tri = small_triangle;
	struct Case {
		const char *what;
		std::function<void(BakeTestMesh *)> add;
		bool reported;
	};
	// Arrays that contradict each other or the vertex count are reported once. Lines, an
	// incomplete index triple and vertices that are not finite are passed over without a report.
	const Case cases[] = {
		{ "index past the vertices", [&](BakeTestMesh *m) { m->add(tri, {}, {}, { 0, 1, 3 }); }, true },
		{ "negative index", [&](BakeTestMesh *m) { m->add(tri, {}, {}, { 0, -1, 2 }); }, true },
		{ "short UV array", [&](BakeTestMesh *m) { m->add(tri, {}, { Vector2(), Vector2() }); }, true },
		{ "long normal array", [&](BakeTestMesh *m) { m->add(tri, { Vector3(), Vector3(), Vector3(), Vector3() }); }, true },
		{ "lines", [&](BakeTestMesh *m) { m->add(tri, {}, {}, {}, Mesh::PRIMITIVE_LINES); }, false },
		{ "two indices", [&](BakeTestMesh *m) { m->add(tri, {}, {}, { 0, 1 }); }, false },
		{ "vertex at infinity", [&](BakeTestMesh *m) { m->add({ tri[0], tri[1], Vector3(INFINITY, 0, 0) }); }, false },
		{ "vertex not a number", [&](BakeTestMesh *m) { m->add({ tri[0], tri[1], Vector3(NAN, 0, 0) }); }, false },
	};
	for (const Case &c : cases) {
		Ref<BakeTestMesh> mesh;
		mesh.create_new();
		c.add(mesh.ptr());
		// A good surface far from the first, in another leaf.
		mesh->add({ Vector3(5.1f, 5.1f, 5.1f), Vector3(5.2f, 5.1f, 5.1f), Vector3(5.1f, 5.2f, 5.1f) });
		ReportCapture capture;
		bake(mesh);
		EXPECT_EQ(capture.count(), c.reported ? 1u : 0u) << c.what;
		// Exactly one leaf shows both halves: a bad surface that was baked anyway would add the
		// leaf near the origin, and a bake that gave up early would leave none.
		EXPECT_EQ(baker.get_leaf_count(), 1) << c.what;
	}
}

TEST_F(VoxelBakerTest, DebugCubesCoverEachLeafInDepthFirstOrder) {
	Ref<SpatialMaterial> material;
	material.create_new();
	material->set_albedo(Color(1, 0.5f, 0));
	Ref<BakeTestMesh> mesh = triangle_mesh(small_triangle);
	mesh->add({ Vector3(-5.1f, 5.1f, 5.1f), Vector3(-5.2f, 5.1f, 5.1f), Vector3(-5.1f, 5.2f, 5.1f) });
	bake(mesh, material);
	const Ref<MultiMesh> cubes = baker.build_debug_multimesh();
	ASSERT_EQ(cubes->get_instance_count(), 2);
	EXPECT_EQ(cubes->get_transform_format(), MultiMesh::TRANSFORM_3D);
	EXPECT_EQ(cubes->get_color_format(), MultiMesh::COLOR_8BIT);
	// Slot order: the leaf at negative x (slot bits y, z) comes before the one at positive x.
	const float half = 0.15625f;
	const Transform first = cubes->get_instance_transform(0);
	// The cube mesh runs from -1 to 1, so half a leaf edge, 0.3125 / 2, scales it to exactly one
	// leaf.
	EXPECT_EQ(first.basis, Basis(Vector3(half, 0, 0), Vector3(0, half, 0), Vector3(0, 0, half)));
	// The centre of the leaf: x = -5.1 lies in cell floor(4.9 / 0.3125) = 15, whose centre is -10
	// + 15.5 * 0.3125 = -5.15625.
	EXPECT_EQ(first.origin, Vector3(-5.15625f, 5.15625f, 5.15625f));
	EXPECT_EQ(cubes->get_instance_transform(1).origin, Vector3(0.15625f, 0.15625f, 0.15625f));
	EXPECT_EQ(cubes->get_instance_color(1).a, 1.0f);

	const Ref<Mesh> cube = cubes->get_mesh();
	ASSERT_TRUE(cube.is_valid());
	const Array arrays = cube->surface_get_arrays(0);
	const PoolVector3Array positions = arrays[Mesh::ARRAY_VERTEX];
	// Six faces of two triangles each, without an index array: face f starts at vertex 6 * f, so
	// the checks at 6 and 18 open faces 1 and 3.
	ASSERT_EQ(positions.size(), 36);
	EXPECT_EQ(positions[0], Vector3(1, 1, 1));
	EXPECT_EQ(positions[1], Vector3(1, 1, -1));
	EXPECT_EQ(positions[5], Vector3(1, 1, 1)); // (2, 3, 0) closes the face
	EXPECT_EQ(positions[6], Vector3(1, 1, 1)); // face 1, axis y: (y, z, x)
	EXPECT_EQ(positions[7], Vector3(-1, 1, 1));
	EXPECT_EQ(positions[18], Vector3(-1, 1, -1));
	const Ref<SpatialMaterial> cube_material = cube->surface_get_material(0);
	ASSERT_TRUE(cube_material.is_valid());
	EXPECT_TRUE(cube_material->get_flag(SpatialMaterial::FLAG_UNSHADED));
	EXPECT_TRUE(cube_material->get_flag(SpatialMaterial::FLAG_ALBEDO_FROM_VERTEX_COLOR));
	EXPECT_TRUE(cube_material->get_flag(SpatialMaterial::FLAG_SRGB_VERTEX_COLOR));
}

TEST_F(VoxelBakerTest, LightRecordsOfAFullTreeGetTheirCellPositions) {
	// Depth 3 over a 4-unit cube: one triangle in each of the 64 leaves.
	Ref<BakeTestMesh> mesh;
	mesh.create_new();
	std::vector<Vector3> vertices;
	for (int x = 0; x < 4; x++) {
		for (int y = 0; y < 4; y++) {
			for (int z = 0; z < 4; z++) {
				// Leaves are one unit wide here, and each triangle stays between 0.4 and 0.6 on x
				// and y inside its own, so none spills into a neighbour.
				const Vector3 c(x + 0.4f, y + 0.4f, z + 0.4f);
				vertices.push_back(c);
				vertices.push_back(c + Vector3(0.2f, 0, 0));
				vertices.push_back(c + Vector3(0, 0.2f, 0));
			}
		}
	}
	mesh->add(vertices);
	bake(mesh, Ref<Material>(), 3, AABB(Vector3(), Vector3(4, 4, 4)));
	ASSERT_EQ(baker.get_cells().size(), 1u + 8u + 64u);
	baker.prepare_lights();
	baker.assign_light_positions(0, 0, 0, 0, 0);
	const auto &cells = baker.get_cells();
	const auto &lights = baker.get_lights();
	for (int i = 0; i < 8; i++) {
		// Light records share the index of their cell. Bit 0 of the child slot picks the upper
		// half on x, bit 1 on y and bit 2 on z; half of four cells is 2, so slot 5 sits at (2, 0,
		// 2).
		const VoxelOctreeBaker::LightRecord &child = lights[cells[0].children[i]];
		EXPECT_EQ(child.x, (i & 1) ? 2 : 0);
		EXPECT_EQ(child.y, (i & 2) ? 2 : 0);
		EXPECT_EQ(child.z, (i & 4) ? 2 : 0);
	}
	// Slot 7 twice takes the upper half on each axis both times: 2 + 1 = 3.
	const uint32_t last = cells[cells[0].children[7]].children[7];
	EXPECT_EQ(lights[last].x, 3);
	EXPECT_EQ(lights[last].y, 3);
	EXPECT_EQ(lights[last].z, 3);
	// The list runs from the last leaf visited back to the first.
	EXPECT_EQ(baker.get_first_leaf(), int32_t(last));
	int length = 0;
	int32_t tail = -1;
	for (int32_t leaf = baker.get_first_leaf(); leaf != -1; leaf = lights[uint32_t(leaf)].next_leaf) {
		tail = leaf;
		length++;
	}
	// The length shows that each leaf is linked, and the tail that the walk ends at the first leaf
	// visited.
	EXPECT_EQ(length, 64);
	EXPECT_EQ(uint32_t(tail), cells[cells[0].children[0]].children[0]);

	// Depth 1: the root is the only leaf.
	baker.begin(1, AABB(Vector3(), Vector3(1, 1, 1)));
	// Nothing was added after begin, but at depth 1 the root's level 0 is already the last level,
	// so the list holds cell 0 alone.
	baker.prepare_lights();
	baker.assign_light_positions(0, 0, 0, 0, 0);
	EXPECT_EQ(baker.get_first_leaf(), 0);
	EXPECT_EQ(baker.get_lights()[0].next_leaf, -1);
}

} // namespace
