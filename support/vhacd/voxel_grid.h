#ifndef ZARVO_VHACD_VOXEL_GRID_H
#define ZARVO_VHACD_VOXEL_GRID_H

// A regular grid of cubic cells over a triangle mesh, laid out in a rotated frame, each
// cell labelled outside, surface or inside. One byte per cell; cell coordinates are 16-bit
// signed in the fill and in the primitive sets, so every dimension stays below 32768.

#include <cstddef>
#include <cstdint>

namespace VHACD {

enum PrimitiveLabel : uint8_t {
	LABEL_UNDECIDED = 0,
	LABEL_OUTSIDE = 1,
	LABEL_INSIDE = 2,
	LABEL_SURFACE = 3,
};

class VoxelGrid {
	double min_corner[3] = { 0.0, 0.0, 0.0 };
	double max_corner[3] = { 1.0, 1.0, 1.0 };
	double scale = 1.0;
	size_t dimensions[3] = { 0, 0, 0 };
	size_t surface_count = 0;
	size_t inside_count = 0;
	size_t outside_count = 0;
	uint8_t *cells = nullptr;

	template <typename T>
	void voxelize_points(const T *p_points, uint32_t p_point_count, const int32_t *p_triangles, uint32_t p_triangle_count, size_t p_resolution, const double p_centre[3], const double p_rotation[3][3]);
	void clear_cells();

public:
	VoxelGrid() {}
	VoxelGrid(const VoxelGrid &) = delete;
	VoxelGrid &operator=(const VoxelGrid &) = delete;
	~VoxelGrid();

	// The most cells a grid allocates, a byte each. A few voxels spread over a wide box make
	// the decomposer grow its grid size towards the budget, and a large budget asks for a
	// large grid: without a bound either reaches gigabytes from a handful of triangles.
	static constexpr size_t MAX_CELLS = size_t(1) << 24;

	// p_resolution cells along the longest axis; p_rotation (row-major) has the grid's axes
	// as columns. A point count of 0 leaves the grid unchanged. Input with no extent along
	// its longest axis, a resolution below 2, non-finite coordinates, more than 32767 cells
	// on an axis or more than MAX_CELLS in all give an empty grid (no cells) instead of
	// undefined dimensions or a huge block.
	void voxelize(const float *p_points, uint32_t p_point_count, const int32_t *p_triangles, uint32_t p_triangle_count, size_t p_resolution, const double p_centre[3], const double p_rotation[3][3]);
	void voxelize(const double *p_points, uint32_t p_point_count, const int32_t *p_triangles, uint32_t p_triangle_count, size_t p_resolution, const double p_centre[3], const double p_rotation[3][3]);

	// The cells a grid over the last voxelized extents would have at p_resolution, without
	// building it; 0 when it could not be built.
	size_t cell_count_at(size_t p_resolution) const;

	// Columns of p_rotation_out: the principal axes of the inside and surface cells.
	void compute_principal_axes(double p_rotation_out[3][3]) const;
	// Labels outside every undecided cell reachable from the undecided cells of the box
	// [i0, i1) x [j0, j1) x [k0, k1), by an explicit queue.
	void flood_fill_outside(int16_t p_i0, int16_t p_j0, int16_t p_k0, int16_t p_i1, int16_t p_j1, int16_t p_k1);

	uint8_t get_label(size_t p_i, size_t p_j, size_t p_k) const {
		return cells[p_i + p_j * dimensions[0] + p_k * dimensions[0] * dimensions[1]];
	}
	const uint8_t *get_cells() const { return cells; }
	const size_t *get_dimensions() const { return dimensions; }
	const double *get_min_corner() const { return min_corner; }
	const double *get_max_corner() const { return max_corner; }
	double get_scale() const { return scale; }
	size_t get_surface_count() const { return surface_count; }
	size_t get_inside_count() const { return inside_count; }
	size_t get_outside_count() const { return outside_count; }
};

// Akenine-Moller's separating-axis test of a triangle against an axis-aligned box; touching
// counts as overlap.
bool triangle_box_overlap(const double p_centre[3], const double p_half_size[3], const double p_a[3], const double p_b[3], const double p_c[3]);

} // namespace VHACD

#endif // ZARVO_VHACD_VOXEL_GRID_H
