/*
 * Turns a triangle mesh into a dense block of labelled cells. Points are moved into a rotated
 * frame and bounded, the block is sized from those bounds, cells that a triangle touches become
 * surface, a flood fill from the six faces marks what it can reach as outside, and the remainder
 * becomes inside. Each stage reads the labels left by the one before, so their order is fixed. The
 * corners, scale, dimensions, cells and label counts are shared state that the later queries read,
 * and the corners outlive a failed attempt so that other resolutions can still be sized.
 */
#include "support/vhacd/voxel_grid.h"

#include "support/vhacd/hull_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>

namespace VHACD {

namespace {

struct Cell16 {
	int16_t i, j, k;
};

// Tests a plane against a box centred at the origin. By the sign of each normal component it picks
// the two opposite box corners that lie lowest and highest along the normal, measured from a
// vertex on the plane; the box meets the plane when these do not fall strictly on one side. A zero
// normal from a degenerate triangle gives 0 for both and passes, leaving the decision to the other
// axes.
bool plane_box_overlap(const double p_normal[3], const double p_vertex[3], const double p_half_size[3]) {
	double vmin[3], vmax[3];
	for (int q = 0; q < 3; q++) {
		if (p_normal[q] > 0.0) {
			vmin[q] = -p_half_size[q] - p_vertex[q];
			vmax[q] = p_half_size[q] - p_vertex[q];
		} else {
			vmin[q] = p_half_size[q] - p_vertex[q];
			vmax[q] = -p_half_size[q] - p_vertex[q];
		}
	}
	const double dmin = p_normal[0] * vmin[0] + p_normal[1] * vmin[1] + p_normal[2] * vmin[2];
	if (dmin > 0.0) {
		return false;
	}
	const double dmax = p_normal[0] * vmax[0] + p_normal[1] * vmax[1] + p_normal[2] * vmax[2];
	return dmax >= 0.0;
}

// One of the nine edge-cross-axis tests: projects the triangle (its two distinct values
// suffice) and the box onto the axis; separating only when strictly beyond the radius.
inline bool axis_separates(double p_p0, double p_p1, double p_radius) {
	const double lo = std::min(p_p0, p_p1);
	const double hi = std::max(p_p0, p_p1);
	return lo > p_radius || hi < -p_radius;
}

} // namespace

// Moves the box centre to the origin, then looks for a separating axis among nine edge cross
// products, the three box axes and the triangle normal. The first axis that separates ends the
// test, and overlap is reported only when none does.
bool triangle_box_overlap(const double p_centre[3], const double p_half_size[3], const double p_a[3], const double p_b[3], const double p_c[3]) {
	double v0[3], v1[3], v2[3], e0[3], e1[3], e2[3];
	for (int q = 0; q < 3; q++) {
		v0[q] = p_a[q] - p_centre[q];
		v1[q] = p_b[q] - p_centre[q];
		v2[q] = p_c[q] - p_centre[q];
	}
	for (int q = 0; q < 3; q++) {
		e0[q] = v1[q] - v0[q];
		e1[q] = v2[q] - v1[q];
		e2[q] = v0[q] - v2[q];
	}
	const double *h = p_half_size;
	const double *edges[3] = { e0, e1, e2 };
	// For the edge from v_n to v_n+1, the third vertex gives the other projection value.
	const double *first[3] = { v0, v1, v2 };
	const double *third[3] = { v2, v0, v1 };
	// Both ends of an edge project to the same value on an axis perpendicular to that edge, which
	// is why two projections cover all three vertices. The radius is the box's half extent along
	// the same unnormalised axis, so both sides of the comparison carry the same factor.
	for (int n = 0; n < 3; n++) {
		const double *e = edges[n];
		const double fx = std::fabs(e[0]), fy = std::fabs(e[1]), fz = std::fabs(e[2]);
		const double *a = first[n];
		const double *c = third[n];
		// Axis x cross e = (0, -e_z, e_y).
		if (axis_separates(e[2] * a[1] - e[1] * a[2], e[2] * c[1] - e[1] * c[2], fz * h[1] + fy * h[2])) {
			return false;
		}
		// Axis y cross e = (e_z, 0, -e_x).
		if (axis_separates(-e[2] * a[0] + e[0] * a[2], -e[2] * c[0] + e[0] * c[2], fz * h[0] + fx * h[2])) {
			return false;
		}
		// Axis z cross e = (-e_y, e_x, 0).
		if (axis_separates(e[1] * a[0] - e[0] * a[1], e[1] * c[0] - e[0] * c[1], fy * h[0] + fx * h[1])) {
			return false;
		}
	}
	for (int q = 0; q < 3; q++) {
		const double lo = std::min(v0[q], std::min(v1[q], v2[q]));
		const double hi = std::max(v0[q], std::max(v1[q], v2[q]));
		if (lo > h[q] || hi < -h[q]) {
			return false;
		}
	}
	// The normal can stay unnormalised because only the signs of the projections are used, and any
	// of the three vertices would do as the point on the plane.
	const double normal[3] = { e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0] };
	return plane_box_overlap(normal, v0, h);
}

VoxelGrid::~VoxelGrid() {
	delete[] cells;
}

// Leaves the corners and scale alone, since cell_count_at still needs the extents after the cells
// are gone.
void VoxelGrid::clear_cells() {
	delete[] cells;
	cells = nullptr;
	dimensions[0] = dimensions[1] = dimensions[2] = 0;
	surface_count = inside_count = outside_count = 0;
}

namespace {

// The cells along each axis of a grid over the box [p_min, p_max] with p_resolution cells
// along its longest axis (r_longest). False when no grid can be built: no extent (an empty
// or flat mesh would divide by zero and cast infinity to a cell count; such input has no
// volume), an extent so small that its inverse overflows, more than 32767 cells on an
// axis, or more than MAX_CELLS in all.
bool grid_dimensions(const double p_min[3], const double p_max[3], size_t p_resolution, size_t r_dims[3], int &r_longest) {
	const double e[3] = { p_max[0] - p_min[0], p_max[1] - p_min[1], p_max[2] - p_min[2] };
	// On equal extents the earlier axis wins, so a cube is measured along x.
	if (e[1] <= e[0] && e[2] <= e[0]) {
		r_longest = 0;
	} else if (e[1] >= e[0] && e[1] >= e[2]) {
		r_longest = 1;
	} else {
		r_longest = 2;
	}
	const double length = e[r_longest];
	// Written as a negated comparison so that a NaN length is rejected too.
	if (!(length > 0.0) || !std::isfinite(length) || p_resolution < 2 || p_resolution > 32767) {
		return false;
	}
	if (!std::isfinite(double(p_resolution - 1) / length)) {
		return false;
	}
	for (int a = 0; a < 3; a++) {
		// The extra two cells keep the highest rounded vertex index in range on the shorter axes.
		// With resolution 10 and extents 4, 2, 1 the counts are 10, floor(5) + 2 = 7 and
		// floor(2.5) + 2 = 4. An axis that ties with the longest gets p_resolution + 2 cells, so
		// the limit must be checked again here.
		r_dims[a] = a == r_longest ? p_resolution : size_t(std::floor(double(p_resolution) * e[a] / length)) + 2;
		if (r_dims[a] > 32767) {
			return false;
		}
	}
	// Each factor is below 2^15, so the product cannot wrap.
	return r_dims[0] * r_dims[1] * r_dims[2] <= VoxelGrid::MAX_CELLS;
}

} // namespace

// Uses the same sizing as voxelize_points, so the answer matches what a build from the stored
// corners would allocate.
size_t VoxelGrid::cell_count_at(size_t p_resolution) const {
	size_t dims[3];
	int longest = 0;
	if (!grid_dimensions(min_corner, max_corner, p_resolution, dims, longest)) {
		return 0;
	}
	return dims[0] * dims[1] * dims[2];
}

template <typename T>
void VoxelGrid::voxelize_points(const T *p_points, uint32_t p_point_count, const int32_t *p_triangles, uint32_t p_triangle_count, size_t p_resolution, const double p_centre[3], const double p_rotation[3][3]) {
	if (p_point_count == 0) {
		return;
	}
	const double(*r)[3] = p_rotation;
	// The grid's axes are the columns of the rotation, so each output coordinate is the dot
	// product of one column with the centred point, which multiplies by the transpose.
	auto to_frame = [&](const T *p_point, double p_out[3]) {
		const double d[3] = { double(p_point[0]) - p_centre[0], double(p_point[1]) - p_centre[1], double(p_point[2]) - p_centre[2] };
		for (int q = 0; q < 3; q++) {
			p_out[q] = r[0][q] * d[0] + r[1][q] * d[1] + r[2][q] * d[2];
		}
	};
	double q[3];
	to_frame(p_points, q);
	for (int a = 0; a < 3; a++) {
		min_corner[a] = max_corner[a] = q[a];
	}
	// Tracked separately because std::min and std::max keep the old bound when the new value is
	// NaN, so a bad later point would not show in the corners.
	bool finite = true;
	for (uint32_t v = 0; v < p_point_count; v++) {
		to_frame(p_points + size_t(v) * 3, q);
		for (int a = 0; a < 3; a++) {
			finite = finite && std::isfinite(q[a]);
			min_corner[a] = std::min(min_corner[a], q[a]);
			max_corner[a] = std::max(max_corner[a], q[a]);
		}
	}
	// The old grid is dropped before the input is judged, so rejected input leaves no stale cells
	// behind.
	clear_cells();
	size_t dims[3];
	int longest = 0;
	if (!finite || !grid_dimensions(min_corner, max_corner, p_resolution, dims, longest)) {
		return;
	}
	const double length = max_corner[longest] - min_corner[longest];
	// The longest axis spans p_resolution - 1 steps between cell centres. A length of 9 at
	// resolution 10 gives scale 1, with the extreme vertices at the centres of cells 0 and 9.
	scale = length / double(p_resolution - 1);
	const double inverse_scale = double(p_resolution - 1) / length;
	dimensions[0] = dims[0];
	dimensions[1] = dims[1];
	dimensions[2] = dims[2];
	const size_t total = dims[0] * dims[1] * dims[2];
	// The parentheses zero the block, and zero is LABEL_UNDECIDED, the state that both the surface
	// pass and the fill look for.
	cells = new uint8_t[total]();

	// After scaling, a cell is a unit cube centred on its integer coordinates, hence half sizes of
	// 0.5.
	const double half[3] = { 0.5, 0.5, 0.5 };
	const size_t stride_k = dims[0] * dims[1];
	for (uint32_t t = 0; t < p_triangle_count; t++) {
		double v[3][3];
		bool valid = true;
		for (int n = 0; n < 3; n++) {
			const int32_t index = p_triangles[size_t(t) * 3 + size_t(n)];
			// A triangle with an index out of range is skipped whole, before its points are read.
			if (index < 0 || uint32_t(index) >= p_point_count) {
				valid = false;
				break;
			}
			to_frame(p_points + size_t(index) * 3, v[n]);
			for (int a = 0; a < 3; a++) {
				v[n][a] = (v[n][a] - min_corner[a]) * inverse_scale;
			}
		}
		if (!valid) {
			continue;
		}
		// Limits the overlap tests to the cells near the triangle. Rounding sends a vertex at 2.5
		// to cell 3, yet it also touches cell 2, so the lower bound goes one cell further down.
		// The upper bound needs no such step because ties already round up.
		size_t lo[3], hi[3];
		for (int a = 0; a < 3; a++) {
			const double c0 = std::floor(v[0][a] + 0.5), c1 = std::floor(v[1][a] + 0.5), c2 = std::floor(v[2][a] + 0.5);
			const double cmin = std::min(c0, std::min(c1, c2));
			const double cmax = std::max(c0, std::max(c1, c2));
			// The vertices lie within the grid; the clamp only guards rounding at its rim.
			const double top = double(dims[a] - 1);
			lo[a] = cmin > 1.0 ? size_t(std::min(cmin, top + 1.0)) - 1 : 0;
			hi[a] = cmax > 0.0 ? size_t(std::min(cmax, top)) : 0;
		}
		for (size_t i = lo[0]; i <= hi[0]; i++) {
			for (size_t j = lo[1]; j <= hi[1]; j++) {
				for (size_t k = lo[2]; k <= hi[2]; k++) {
					uint8_t &cell = cells[i + j * dims[0] + k * stride_k];
					// A cell already marked by an earlier triangle is passed over, which saves the
					// test and keeps surface_count from counting it twice.
					if (cell != LABEL_UNDECIDED) {
						continue;
					}
					const double centre[3] = { double(i), double(j), double(k) };
					if (triangle_box_overlap(centre, half, v[0], v[1], v[2])) {
						cell = LABEL_SURFACE;
						surface_count++;
					}
				}
			}
		}
	}

	// The casts fit because grid_dimensions caps each dimension at 32767.
	const int16_t dx = int16_t(dims[0]), dy = int16_t(dims[1]), dz = int16_t(dims[2]);
	// Starts the fill from a one-cell layer on each of the six faces. Layers share edges, but
	// decided cells are ignored, so none is counted twice. A gap in the surface lets the fill
	// through, and the interior it reaches becomes outside.
	flood_fill_outside(0, 0, 0, dx, dy, 1);
	flood_fill_outside(0, 0, int16_t(dz - 1), dx, dy, dz);
	flood_fill_outside(0, 0, 0, dx, 1, dz);
	flood_fill_outside(0, int16_t(dy - 1), 0, dx, dy, dz);
	flood_fill_outside(0, 0, 0, 1, dy, dz);
	flood_fill_outside(int16_t(dx - 1), 0, 0, dx, dy, dz);

	// What is still undecided is cut off from the border by surface cells.
	for (size_t c = 0; c < total; c++) {
		if (cells[c] == LABEL_UNDECIDED) {
			cells[c] = LABEL_INSIDE;
			inside_count++;
		}
	}
}

void VoxelGrid::voxelize(const float *p_points, uint32_t p_point_count, const int32_t *p_triangles, uint32_t p_triangle_count, size_t p_resolution, const double p_centre[3], const double p_rotation[3][3]) {
	voxelize_points(p_points, p_point_count, p_triangles, p_triangle_count, p_resolution, p_centre, p_rotation);
}

void VoxelGrid::voxelize(const double *p_points, uint32_t p_point_count, const int32_t *p_triangles, uint32_t p_triangle_count, size_t p_resolution, const double p_centre[3], const double p_rotation[3][3]) {
	voxelize_points(p_points, p_point_count, p_triangles, p_triangle_count, p_resolution, p_centre, p_rotation);
}

// The start box is not clipped to the grid, so it must lie within the dimensions; only neighbours
// are bounds-checked. Steps go through cell faces, so the fill does not slip diagonally between
// surface cells.
void VoxelGrid::flood_fill_outside(int16_t p_i0, int16_t p_j0, int16_t p_k0, int16_t p_i1, int16_t p_j1, int16_t p_k1) {
	if (!cells) {
		return;
	}
	const int dims[3] = { int(dimensions[0]), int(dimensions[1]), int(dimensions[2]) };
	const size_t stride_k = dimensions[0] * dimensions[1];
	std::queue<Cell16> queue;
	// Labels a cell when it is queued, not when it is popped, so no cell enters the queue twice.
	auto label = [&](int p_i, int p_j, int p_k) {
		uint8_t &cell = cells[size_t(p_i) + size_t(p_j) * dimensions[0] + size_t(p_k) * stride_k];
		if (cell == LABEL_UNDECIDED) {
			cell = LABEL_OUTSIDE;
			outside_count++;
			queue.push(Cell16{ int16_t(p_i), int16_t(p_j), int16_t(p_k) });
		}
	};
	static const int steps[6][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 } };
	for (int i = p_i0; i < p_i1; i++) {
		for (int j = p_j0; j < p_j1; j++) {
			for (int k = p_k0; k < p_k1; k++) {
				label(i, j, k);
				while (!queue.empty()) {
					const Cell16 c = queue.front();
					queue.pop();
					for (const int *s : steps) {
						const int n[3] = { c.i + s[0], c.j + s[1], c.k + s[2] };
						if (n[0] < 0 || n[1] < 0 || n[2] < 0 || n[0] >= dims[0] || n[1] >= dims[1] || n[2] >= dims[2]) {
							continue;
						}
						label(n[0], n[1], n[2]);
					}
				}
			}
		}
	}
}

// Finds the mean index of the occupied cells, then sums the outer products of their offsets from
// it. The sum is not divided by the count, as a common factor does not change the directions.
// Cells are cubic, so indices can stand in for positions, and the axes come out relative to the
// grid's own frame. Without occupied cells the matrix passed on is zero.
void VoxelGrid::compute_principal_axes(double p_rotation_out[3][3]) const {
	double m[3][3] = {};
	const int16_t dx = int16_t(dimensions[0]), dy = int16_t(dimensions[1]), dz = int16_t(dimensions[2]);
	if (cells && dx >= 1) {
		double sum[3] = { 0.0, 0.0, 0.0 };
		size_t count = 0;
		auto occupied = [&](int16_t p_i, int16_t p_j, int16_t p_k) {
			const uint8_t label = get_label(size_t(p_i), size_t(p_j), size_t(p_k));
			return label == LABEL_INSIDE || label == LABEL_SURFACE;
		};
		for (int16_t i = 0; i < dx; i++) {
			for (int16_t j = 0; j < dy; j++) {
				for (int16_t k = 0; k < dz; k++) {
					if (occupied(i, j, k)) {
						sum[0] += i;
						sum[1] += j;
						sum[2] += k;
						count++;
					}
				}
			}
		}
		if (count) {
			const double b[3] = { sum[0] / double(count), sum[1] / double(count), sum[2] / double(count) };
			for (int16_t i = 0; i < dx; i++) {
				for (int16_t j = 0; j < dy; j++) {
					for (int16_t k = 0; k < dz; k++) {
						if (!occupied(i, j, k)) {
							continue;
						}
						const double d[3] = { i - b[0], j - b[1], k - b[2] };
						for (int r = 0; r < 3; r++) {
							for (int c = 0; c < 3; c++) {
								m[r][c] += d[r] * d[c];
							}
						}
					}
				}
			}
		}
	}
	double d[3][3];
	jacobi_eigen_3x3(m, p_rotation_out, d);
}

} // namespace VHACD
