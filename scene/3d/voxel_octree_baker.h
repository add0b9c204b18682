#ifndef ZARVO_VOXEL_OCTREE_BAKER_H
#define ZARVO_VOXEL_OCTREE_BAKER_H

// Turns triangle meshes into a sparse voxel octree over a GI probe's box: every leaf voxel
// a triangle touches records the averaged albedo, emission, normal and coverage sampled
// from the mesh's material. Lives for one bake, on the calling thread; then the octree is
// encoded as a probe's stored words or drawn as one debug cube per leaf.

#include "core/color.h"
#include "core/local_vector.h"
#include "core/map.h"
#include "core/math/aabb.h"
#include "core/math/transform.h"
#include "core/pool_arrays.h"
#include "core/reference.h"
#include "core/object_id.h"

class Image;
class Material;
class Mesh;
class MultiMesh;

class VoxelOctreeBaker {
public:
	static const uint32_t CHILD_NONE = 0xFFFFFFFF;
	static const int scan_width = 4;
	static const int sample_size = 128;

	struct Cell {
		uint32_t children[8] = { CHILD_NONE, CHILD_NONE, CHILD_NONE, CHILD_NONE, CHILD_NONE, CHILD_NONE, CHILD_NONE,
			CHILD_NONE };
		float albedo[3] = { 0, 0, 0 };
		float emission[3] = { 0, 0, 0 };
		float normal[3] = { 0, 0, 0 };
		float alpha = 0;
		int32_t level = 0;
	};

	// Two grids of sample_size × sample_size colours, row by row.
	struct MaterialSamples {
		LocalArray<Color> albedo;
		LocalArray<Color> emission;
	};

	// One record per cell for the light pass: the cell's position in leaf units and the
	// next leaf of the leaf list (-1 ends it).
	struct LightRecord {
		int32_t x = 0;
		int32_t y = 0;
		int32_t z = 0;
		int32_t next_leaf = -1;
	};

	// One triangle as plotted: probe-local positions, the mesh's normals and UVs, and the
	// samples of its material.
	struct Triangle {
		Vector3 points[3];
		Vector3 normals[3];
		Vector2 uvs[3];
		const MaterialSamples *samples = nullptr;
	};

private:
	LocalArray<Cell> cells;
	int depth = 0;
	AABB probe_box;
	AABB grid_bounds;
	int cells_per_axis[3] = { 0, 0, 0 };
	Transform to_cell;
	float cell_size = 0;
	int leaf_count = 0;

	// Sampled materials by object; the references keep them alive for the bake. The
	// constant samples of "no spatial material" sit under the null id.
	Map<ObjectID, int> material_index;
	LocalArray<MaterialSamples> material_samples;
	LocalArray<Ref<Material>> sampled_materials;

	LocalArray<LightRecord> lights;
	int32_t first_leaf = -1;

	void plot_triangle(uint32_t p_cell, int p_level, int p_x, int p_y, int p_z, const Triangle &p_triangle,
			const AABB &p_box);
	void finish_cell(uint32_t p_cell, int p_level);

public:
	// The separating-axis test of a triangle against an axis-aligned box given by its centre
	// and half size; touching counts as overlap.
	static bool triangle_overlaps_box(const Vector3 &p_center, const Vector3 &p_half, const Vector3 *p_points);
	// The UV and the normalised normal at a point of the triangle, from its barycentric
	// coordinates (a vertex's own values when the point sits on it).
	static void barycentric_lookup(const Vector3 &p_point, const Vector3 *p_points, const Vector3 *p_normals,
			const Vector2 *p_uvs, Vector2 &r_uv, Vector3 &r_normal);
	// 128 × 128 colours: the image's texels times p_multiply plus p_add, or p_add alone
	// without an image.
	static void make_sample_grid(const Ref<Image> &p_image, const Color &p_multiply, const Color &p_add,
			LocalArray<Color> &r_grid);

	// Adds the triangle's samples over the leaf cube p_box (16 columns through it) to the
	// cell's sums.
	static void plot_leaf(Cell &r_cell, const Triangle &p_triangle, const AABB &p_box);
	const MaterialSamples &sample_material(const Ref<Material> &p_material);

	void begin(int p_depth, const AABB &p_box);
	void add_mesh(const Transform &p_xform, const Ref<Mesh> &p_mesh, const Vector<Ref<Material>> &p_materials,
			const Ref<Material> &p_override);
	void finish();

	PoolIntArray encode_probe_data() const;
	Ref<MultiMesh> build_debug_multimesh() const;
	void add_debug_instances(uint32_t p_cell, int p_level, const AABB &p_box, const Ref<MultiMesh> &p_multimesh,
			int &r_counter) const;

	// Gives every light record its cell's position and links the leaves, the last visited
	// first. Call on the root with (0, 0, 0, 0, 0) after prepare_lights.
	void prepare_lights();
	void assign_light_positions(uint32_t p_cell, int p_level, int p_x, int p_y, int p_z);
	const LocalArray<LightRecord> &get_lights() const { return lights; }
	int32_t get_first_leaf() const { return first_leaf; }

	const LocalArray<Cell> &get_cells() const { return cells; }
	int get_depth() const { return depth; }
	const int *get_cells_per_axis() const { return cells_per_axis; }
	int get_leaf_count() const { return leaf_count; }
	AABB get_grid_bounds() const { return grid_bounds; }
	Transform get_to_cell() const { return to_cell; }
	float get_cell_size() const { return cell_size; }
};

#endif // ZARVO_VOXEL_OCTREE_BAKER_H
