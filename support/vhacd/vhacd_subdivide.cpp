// The stages up to the first hulls: alignment, voxelization, the primitive set, and the
// level-by-level subdivision with its cutting-plane search.

#include "support/vhacd/vhacd.h"

#include "support/vhacd/primitive_set.h"
#include "support/vhacd/tetrahedron_set.h"
#include "support/vhacd/voxel_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace VHACD {

namespace {

// Turns the input mesh into the first set of convex hulls. align_mesh may set the rotation,
// voxelize_mesh searches for a grid near the voxel budget, build_primitive_set converts that grid
// into voxels or tetrahedra and frees it, and subdivide splits this set level by level and hulls
// the parts. The stages run in that order and pass their results through members such as
// grid_size, rotation, voxel_grid and primitive_set. Each returns at once after a cancel, so none
// may count on an earlier one's result without checking the flag.
typedef InlineArray<CuttingPlane, 64> PlaneList;
// The pointers are owned. Clearing the list does not delete the parts, which is what free_parts is
// for.
typedef InlineArray<PrimitiveSet *, 64> PartList;

// The normal points along the positive axis: axis 1 with d = -2 is the plane y = 2, and larger y
// is its positive side. The axis and index are stored so that subdivide can search again around a
// winning plane.
CuttingPlane axis_plane(int p_axis, double p_d, int16_t p_index) {
	CuttingPlane plane;
	plane.a = p_axis == 0 ? 1.0 : 0.0;
	plane.b = p_axis == 1 ? 1.0 : 0.0;
	plane.c = p_axis == 2 ? 1.0 : 0.0;
	plane.d = p_d;
	plane.axis = p_axis;
	plane.index = p_index;
	return plane;
}

// Voxel planes run through the faces between cells: cell i's upper face.
void push_voxel_planes(const VoxelSet &p_set, int p_axis, int16_t p_from, int16_t p_to, int16_t p_step, PlaneList &r_planes) {
	for (int16_t i = p_from; i <= p_to; i = int16_t(i + p_step)) {
		// With a scale of 0.1 and a lower corner at 1.0, cell 3 gives the plane at 1.35. No voxel
		// is cut in two this way.
		r_planes.push_back(axis_plane(p_axis, -((i + 0.5) * p_set.scale + p_set.min_corner[p_axis]), i));
		// Stops before the 16-bit index would wrap to a negative value and the loop would never
		// end. A step of zero or less gives a single plane.
		if (p_step <= 0 || int(i) + int(p_step) > 32767) {
			break;
		}
	}
}

void push_tetrahedron_planes(const TetrahedronSet &p_set, int p_axis, int16_t p_from, int16_t p_to, int16_t p_step, PlaneList &r_planes) {
	for (int16_t i = p_from; i <= p_to; i = int16_t(i + p_step)) {
		// Here the planes start at the lower bound itself and lie whole multiples of the scale
		// above it, so index 2 with scale 0.1 and bound 1.0 is at 1.2.
		r_planes.push_back(axis_plane(p_axis, -(i * p_set.scale + p_set.min_bound[p_axis]), i));
		if (p_step <= 0 || int(i) + int(p_step) > 32767) {
			break;
		}
	}
}

int16_t tetrahedron_extent(const TetrahedronSet &p_set, int p_axis) {
	// Rounds the length to whole steps of the scale: a length of 0.56 at scale 0.1 gives 6.
	return int16_t((p_set.max_bound[p_axis] - p_set.min_bound[p_axis]) / p_set.scale + 0.5);
}

void free_parts(PartList &r_parts) {
	for (PrimitiveSet *p : r_parts) {
		delete p;
	}
	r_parts.clear();
}

} // namespace

// Voxelizes once to find the principal axes and keeps only the rotation and grid_size; the grid
// itself is local. voxelize_mesh then builds the grid that is used, with that rotation.
template <typename T>
void VHACD::align_mesh(const T *p_points, uint32_t p_point_count, const int32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters) {
	if (cancelled || !p_parameters.align_principal_axes) {
		return;
	}
	start_stage(p_parameters, "Align mesh");
	operation_name = "Voxelization";
	update_progress(p_parameters, 0, 0);
	// A listener can ask for a cancel from inside the progress call, so the flag is read again
	// before the costly step.
	if (cancelled) {
		return;
	}
	// The cube root gives the side of a full cube with the budgeted number of voxels: 100000 gives
	// 46. voxelize_mesh starts its search from this size.
	grid_size = uint32_t(std::pow(double(p_parameters.voxel_budget), 1.0 / 3.0) + 0.5);
	VoxelGrid grid;
	grid.voxelize(p_points, p_point_count, p_triangles, p_triangle_count, grid_size, origin, rotation);
	update_progress(p_parameters, 50, 100);
	if (p_parameters.log_sink) {
		message << "\t dim = " << grid_size << "\t-> " << grid.get_surface_count() + grid.get_inside_count() << " voxels";
		flush_log(p_parameters);
	}
	if (cancelled) {
		return;
	}
	operation_name = "PCA";
	update_progress(p_parameters, 50, 0);
	grid.compute_principal_axes(rotation);
	overall_progress = 1;
	update_progress(p_parameters, 100, 100);
	end_stage(p_parameters);
}

// Tries up to five grid sizes, each derived from how many voxels the last one filled. A break
// keeps the current grid, while reaching the end of the loop body discards it. A cancel can
// therefore leave voxel_grid null.
template <typename T>
void VHACD::voxelize_mesh(const T *p_points, uint32_t p_point_count, const int32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters) {
	if (cancelled) {
		return;
	}
	start_stage(p_parameters, "Voxelization");
	delete voxel_grid;
	voxel_grid = nullptr;
	for (uint32_t i = 1; !cancelled; i++) {
		operation_name = "Iteration " + std::to_string(i);
		update_progress(p_parameters, i * 100 / 5, 0);
		voxel_grid = new VoxelGrid;
		voxel_grid->voxelize(p_points, p_point_count, p_triangles, p_triangle_count, grid_size, origin, rotation);
		update_progress(p_parameters, i * 100 / 5, 100);
		const size_t n = voxel_grid->get_surface_count() + voxel_grid->get_inside_count();
		if (p_parameters.log_sink) {
			message << "\t dim = " << grid_size << "\t-> " << n << " voxels";
			flush_log(p_parameters);
		}
		// An empty grid (no volume) has nothing to adapt to: dividing by its count would
		// ask for an infinite grid.
		if (n == 0) {
			break;
		}
		// Voxel counts grow with about the cube of the grid size, hence the exponent near one
		// third. With a budget of 100000 and 50000 voxels at size 64 the factor is about 1.257 and
		// the next size 80.
		const double a = std::pow(double(p_parameters.voxel_budget) / double(n), 0.33);
		const uint32_t next = uint32_t(grid_size * a + 0.5);
		// The grid is also accepted once its surface alone takes an eighth of the budget, as a
		// thin shape may never fill the whole budget.
		if (i == 5 || n >= p_parameters.voxel_budget || voxel_grid->get_surface_count() >= p_parameters.voxel_budget / 8 || next == grid_size) {
			break;
		}
		// A finer grid that could not be built (past the cell limit) would leave no voxels at
		// all: the decomposition goes on with this one.
		if (next > grid_size && voxel_grid->cell_count_at(next) == 0) {
			break;
		}
		delete voxel_grid;
		voxel_grid = nullptr;
		grid_size = next;
	}
	overall_progress = 10;
	update_progress(p_parameters, 100, 100);
	end_stage(p_parameters);
}

// Needs the grid of voxelize_mesh and consumes it. The mode chosen here also decides the type that
// subdivide casts the parts to, so it must stay the same for the whole run.
void VHACD::build_primitive_set(const DecompositionParameters &p_parameters) {
	if (cancelled) {
		return;
	}
	start_stage(p_parameters, "Compute primitive set");
	operation_name = "Convert volume to pset";
	update_progress(p_parameters, 0, 0);
	const VoxelGrid &grid = *voxel_grid;
	const size_t *dims = grid.get_dimensions();
	// Cell coordinates are stored as 16-bit values in the voxels and the plane indices.
	const int16_t nx = int16_t(dims[0]), ny = int16_t(dims[1]), nz = int16_t(dims[2]);
	const size_t occupied = grid.get_surface_count() + grid.get_inside_count();
	if (p_parameters.primitive_mode == 0) {
		VoxelSet *set = new VoxelSet;
		for (int a = 0; a < 3; a++) {
			set->min_corner[a] = grid.get_min_corner()[a];
		}
		set->scale = grid.get_scale();
		set->unit_volume = set->scale * set->scale * set->scale;
		set->voxels.reserve(occupied);
		for (int16_t x = 0; x < nx; x++) {
			for (int16_t y = 0; y < ny; y++) {
				for (int16_t z = 0; z < nz; z++) {
					const uint8_t label = grid.get_label(size_t(x), size_t(y), size_t(z));
					// Cells with any other label, such as those outside the mesh, produce no
					// primitive.
					if (label == LABEL_INSIDE || label == LABEL_SURFACE) {
						Voxel v;
						v.i = x;
						v.j = y;
						v.k = z;
						v.label = label;
						set->voxels.push_back(v);
						(label == LABEL_INSIDE ? set->inside_count : set->surface_count)++;
					}
				}
			}
		}
		primitive_set = set;
	} else {
		TetrahedronSet *set = new TetrahedronSet;
		const double s = grid.get_scale();
		const double *m = grid.get_min_corner();
		set->scale = s;
		set->tetrahedra.reserve(5 * occupied);
		// Corners as bits x y z (0 lower, 1 upper), five tetrahedra per cell.
		static const int cell_tetrahedra[5][4] = { { 4, 2, 7, 1 }, { 5, 4, 7, 1 }, { 6, 2, 7, 4 }, { 0, 2, 4, 1 }, { 3, 1, 7, 2 } };
		for (int16_t x = 0; x < nx; x++) {
			for (int16_t y = 0; y < ny; y++) {
				for (int16_t z = 0; z < nz; z++) {
					const uint8_t label = grid.get_label(size_t(x), size_t(y), size_t(z));
					if (label != LABEL_INSIDE && label != LABEL_SURFACE) {
						continue;
					}
					// Cell x is centred on x * s + m[0] and reaches half a cell to each side, in
					// line with the voxel planes.
					const double lo[3] = { (x - 0.5) * s + m[0], (y - 0.5) * s + m[1], (z - 0.5) * s + m[2] };
					const double hi[3] = { (x + 0.5) * s + m[0], (y + 0.5) * s + m[1], (z + 0.5) * s + m[2] };
					for (const int *corners : cell_tetrahedra) {
						Tetrahedron t;
						for (int n = 0; n < 4; n++) {
							const int bits = corners[n];
							// Corner 6 has the bits for x and y set, so it lies at the upper x,
							// the upper y and the lower z.
							t.p[n] = Vec3d((bits & 4) ? hi[0] : lo[0], (bits & 2) ? hi[1] : lo[1], (bits & 1) ? hi[2] : lo[2]);
						}
						t.label = label;
						set->add_tetrahedron(t);
					}
					(label == LABEL_INSIDE ? set->inside_count : set->surface_count) += 5;
				}
			}
		}
		primitive_set = set;
	}
	// Everything that subdivision needs is now in the set, so the grid's memory is released before
	// the parts multiply.
	delete voxel_grid;
	voxel_grid = nullptr;
	if (p_parameters.log_sink) {
		message << "\t # primitives               " << primitive_set->get_primitive_count() << "\n"
				<< "\t # inside surface           " << primitive_set->get_inside_primitive_count() << "\n"
				<< "\t # on surface               " << primitive_set->get_surface_primitive_count() << "\n";
		flush_log(p_parameters);
	}
	overall_progress = 15;
	update_progress(p_parameters, 100, 100);
	end_stage(p_parameters);
}

// Tries every plane and keeps the one with the lowest total of concavity, balance and symmetry
// cost. Side 1 is the positive side of the plane and side 0 the negative one. With an empty plane
// list r_best_plane stays as it was passed in.
void VHACD::find_best_cutting_plane(const PrimitiveSet *p_part, const PlaneList &p_planes, const double p_direction[3], size_t p_sampling, CuttingPlane &r_best_plane, double p_w, double p_alpha, double p_beta, double p_progress0, double p_progress1, double &r_best_concavity, const DecompositionParameters &p_parameters) {
	if (cancelled) {
		return;
	}
	double best_total = 1.79769e308;
	double best_balance = 1.79769e308;
	double best_symmetry = 1.79769e308;
	r_best_concavity = 1.79769e308;
	int64_t best_index = -1;
	size_t evaluated = 0;
	PointArray points[2];
	HullMesh trial[2];
	PrimitiveSet *surface = p_part->create_empty();
	// The hull of each side is determined by surface primitives, so trial hulls skip the inside
	// ones. The side volumes below still need the full part.
	p_part->extract_surface(surface);
	PrimitiveSet *exact[2] = { nullptr, nullptr };
	if (!p_parameters.approximate_hulls) {
		exact[0] = p_part->create_empty();
		exact[1] = p_part->create_empty();
	}
	const HullMesh &parent = p_part->hull;
	bool seen_cancel = false;
	for (uint64_t x = 0; x < p_planes.size(); x++) {
		if (seen_cancel) {
			break;
		}
		// The flag takes effect one round later, so after a cancel one more plane is evaluated
		// before the loop stops.
		seen_cancel = cancelled;
		const CuttingPlane &plane = p_planes[x];
		for (HullMesh &h : trial) {
			h.points.clear();
			h.triangles.clear();
		}
		if (p_parameters.approximate_hulls) {
			points[0].clear();
			points[1].clear();
			// The approximate way avoids clipping: it joins sampled points near the cut to the
			// corners of the parent hull on each side. A sampling of 4 asks for 128 points.
			surface->sample_plane_points(plane, points[1], points[0], 32 * p_sampling);
			for (const Vec3d &p : parent.points) {
				const double v = plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
				// A corner exactly on the plane belongs to both sides, as it bounds both hulls.
				if (v >= 0.0) {
					points[1].push_back(p);
				}
				if (v <= 0.0) {
					points[0].push_back(p);
				}
			}
			for (int side = 0; side < 2; side++) {
				trial[side].compute_convex_hull(points[side].empty() ? nullptr : &points[side][0].x, int32_t(points[side].size()));
			}
		} else {
			surface->clip(plane, exact[0], exact[1]);
			// The indices cross over here: exact[0] received the positive side, which is trial[1].
			exact[0]->compute_convex_hull(trial[1], p_sampling);
			exact[1]->compute_convex_hull(trial[0], p_sampling);
		}
		const double hp = trial[1].compute_volume();
		const double hn = trial[0].compute_volume();
		double vp = 0.0, vn = 0.0;
		p_part->compute_side_volumes(plane, vp, vn);
		const double v0 = reference_volume;
		// Measures how much empty space both hulls would enclose. Hulls of 0.6 and 0.5 around
		// volumes of 0.5 and 0.45 give 0.15 when the reference volume is 1.
		const double concavity = std::fabs(hn - vn) / v0 + std::fabs(hp - vp) / v0;
		// Favours cuts into halves of similar volume. With p_alpha = 0.01 the volumes 0.5 and 0.45
		// add 0.0005.
		const double balance = p_alpha * std::fabs(vn - vp) / v0;
		// The dot product is 1 for planes across p_direction and 0 for the others, so only cuts
		// across that axis pay this cost.
		const double symmetry = p_w * (p_direction[0] * plane.a + p_direction[1] * plane.b + p_direction[2] * plane.c) * p_beta;
		const double total = concavity + balance + symmetry;
		// On equal totals the earlier plane stays, which keeps the result repeatable.
		if (total < best_total || (total == best_total && int64_t(x) < best_index)) {
			best_total = total;
			r_best_concavity = concavity;
			best_balance = balance;
			best_symmetry = symmetry;
			r_best_plane = plane;
			best_index = int64_t(x);
		}
		evaluated++;
		if (evaluated % 128 == 0) {
			update_progress(p_parameters, stage_progress, p_progress0 + double(evaluated) * (p_progress1 - p_progress0) / double(p_planes.size()));
		}
	}
	delete surface;
	// These are null in the approximate mode, where deleting them does nothing.
	delete exact[0];
	delete exact[1];
	if (p_parameters.log_sink) {
		char text[256];
		snprintf(text, sizeof(text), "\n\t\t\t Best  %04i T=%2.6f C=%2.6f B=%2.6f S=%2.6f (%1.1f, %1.1f, %1.1f, %3.3f)\n\n", int(best_index), best_total,
				r_best_concavity, best_balance, best_symmetry, r_best_plane.a, r_best_plane.b, r_best_plane.c, r_best_plane.d);
		message << text;
		flush_log(p_parameters);
	}
}

// Takes primitive_set over and moves its parts between three lists: input holds the current level,
// next_level the halves, finished the parts that are split no further. Each part has one owner at
// any time, so a cancel can free everything once.
void VHACD::subdivide(const DecompositionParameters &p_parameters) {
	if (cancelled) {
		return;
	}
	start_stage(p_parameters, "Approximate Convex Decomposition");
	stage_progress = 0;
	PartList input, next_level, finished;
	// A set with no primitives (an empty or flat mesh) has no volume to split or hull:
	// its reference volume would be 0 and its one hull empty.
	if (primitive_set && primitive_set->get_primitive_count() > 0) {
		input.push_back(primitive_set);
	} else {
		delete primitive_set;
	}
	primitive_set = nullptr;
	// A placeholder until the first part, which is the whole shape, supplies its hull volume.
	reference_volume = 1.0;
	bool first_part = true;
	const uint32_t depth = subdivision_depth(p_parameters.max_hulls);
	const bool voxel_mode = p_parameters.primitive_mode == 0;
	// Values above 32767 turn negative here, and the plane builders then give one plane per axis.
	const int16_t step = int16_t(p_parameters.plane_step & 0xffff);
	PlaneList planes, refined;
	for (uint32_t level = 1; level <= depth && !input.empty() && !cancelled; level++) {
		operation_name = "Subdivision level " + std::to_string(level);
		if (p_parameters.log_sink) {
			message << "\t Subdivision level " << level;
			flush_log(p_parameters);
		}
		update_progress(p_parameters, stage_progress, 0);
		double largest_concavity = 0.0;
		const uint64_t count = input.size();
		for (uint64_t p = 0; p < count && !cancelled; p++) {
			update_progress(p_parameters, stage_progress, double(p) * 100.0 / double(count));
			PrimitiveSet *part = input[p];
			// From here on the part belongs to this iteration, which has to delete it or put it on
			// a list.
			input[p] = nullptr;
			const double volume = part->compute_volume();
			// The bounding box gives the plane range and the axes give the eigenvalues read below,
			// so both come before the plane search.
			part->compute_bounding_box();
			part->compute_principal_axes();
			if (p_parameters.align_principal_axes) {
				part->align_to_principal_axes();
			}
			part->compute_convex_hull(part->hull, 1);
			const double hull_volume = std::fabs(part->hull.compute_volume());
			if (first_part) {
				// All later concavities and merge costs are fractions of this volume, so they do
				// not depend on the size of the mesh.
				reference_volume = hull_volume;
				first_part = false;
			}
			// A hull of 2.0 around a volume of 1.5, measured against 2.0, gives 0.25.
			const double concavity = std::fabs(hull_volume - volume) / reference_volume;
			// The surface primitives bound how exact the volume can be. A surface volume of 0.4
			// against 2.0 gives 0.202.
			const double error = 1.01 * part->compute_surface_volume() / reference_volume;
			if (p_parameters.log_sink) {
				message << "\t -> Part[" << p << "] C  = " << concavity << ", E  = " << error << ", VS = " << part->get_surface_primitive_count()
						<< ", VI = " << part->get_inside_primitive_count();
				flush_log(p_parameters);
			}
			// A concavity no larger than the discretization error says nothing about the shape,
			// and splitting on it would only follow the grid.
			if (concavity > p_parameters.concavity_threshold && concavity > error) {
				const double ex = part->get_eigenvalue(0), ey = part->get_eigenvalue(1), ez = part->get_eigenvalue(2);
				// The axis whose other two eigenvalues are closest is the likely axis of
				// revolution. For 4, 2, 1 these differences are 1, 9 and 4, so x is taken with e =
				// 5 and v = 1.
				const double vx = (ey - ez) * (ey - ez), vy = (ex - ez) * (ex - ez), vz = (ex - ey) * (ex - ey);
				double direction[3] = { 0.0, 0.0, 0.0 };
				double e, v;
				if (vx < vy && vx < vz) {
					direction[0] = 1.0;
					e = ey * ey + ez * ez;
					v = vx;
				} else if (vy < vx && vy < vz) {
					direction[1] = 1.0;
					e = ex * ex + ez * ez;
					v = vy;
				} else {
					direction[2] = 1.0;
					e = ex * ex + ey * ey;
					v = vz;
				}
				// Comes close to 1 when the two eigenvalues nearly match; the example above gives
				// 0.8. The test avoids dividing by zero for a part without extent across the axis.
				const double w = e == 0.0 ? 0.0 : 1.0 - v / e;

				planes.clear();
				if (voxel_mode) {
					const VoxelSet &set = *static_cast<const VoxelSet *>(part);
					for (int axis = 0; axis < 3; axis++) {
						if (set.min_cell[axis] <= set.max_cell[axis]) {
							push_voxel_planes(set, axis, set.min_cell[axis], set.max_cell[axis], step, planes);
						}
					}
				} else {
					const TetrahedronSet &set = *static_cast<const TetrahedronSet *>(part);
					for (int axis = 0; axis < 3; axis++) {
						const int16_t n = tetrahedron_extent(set, axis);
						if (n >= 0) {
							push_tetrahedron_planes(set, axis, 0, n, step, planes);
						}
					}
				}
				if (p_parameters.log_sink) {
					message << "\t\t [Regular sampling] Number of clipping planes " << planes.size();
					flush_log(p_parameters);
				}
				CuttingPlane best;
				double best_concavity = 0.0;
				// Both weights shrink with the concavity, so in a nearly convex part the concavity
				// of the cut decides almost alone.
				const double alpha = concavity * p_parameters.balance_weight;
				const double beta = concavity * p_parameters.symmetry_weight;
				find_best_cutting_plane(part, planes, direction, p_parameters.hull_step, best, w, alpha, beta, double(p) * 100.0 / double(count),
						(double(p) + 0.75) * 100.0 / double(count), best_concavity, p_parameters);
				// The second search looks at every plane within one coarse step of the winner, at
				// the finest sampling. A winner at index 12 with step 4 gives the nine planes 8 to
				// 16, clamped to the part. With both steps at 1 it would repeat the first search.
				if (!cancelled && (p_parameters.plane_step > 1 || p_parameters.hull_step > 1)) {
					refined.clear();
					const int k = best.index;
					const int axis = best.axis;
					if (voxel_mode) {
						const VoxelSet &set = *static_cast<const VoxelSet *>(part);
						const int lo = std::max(int(set.min_cell[axis]), k - step);
						const int hi = std::min(int(set.max_cell[axis]), k + step);
						if (lo <= hi) {
							push_voxel_planes(set, axis, int16_t(lo), int16_t(hi), 1, refined);
						}
					} else {
						const TetrahedronSet &set = *static_cast<const TetrahedronSet *>(part);
						const int lo = std::max(0, k - step);
						const int hi = std::min(k + step, int((set.max_bound[axis] - set.min_bound[axis]) / set.scale + 0.5));
						if (lo <= hi) {
							push_tetrahedron_planes(set, axis, int16_t(lo), int16_t(hi), 1, refined);
						}
					}
					if (p_parameters.log_sink) {
						message << "\t\t [Refining] Number of clipping planes " << refined.size();
						flush_log(p_parameters);
					}
					// Overwrites best and best_concavity. The coarse winner is in the range too,
					// so it competes again on equal terms.
					find_best_cutting_plane(part, refined, direction, 1, best, w, alpha, beta, (double(p) + 0.75) * 100.0 / double(count),
							(double(p) + 1.0) * 100.0 / double(count), best_concavity, p_parameters);
				}
				if (cancelled) {
					// The part is on no list at this point, so it would leak without this.
					delete part;
					break;
				}
				largest_concavity = std::max(largest_concavity, best_concavity);
				PrimitiveSet *negative = part->create_empty();
				PrimitiveSet *positive = part->create_empty();
				// The halves are listed before they are filled, so the list owns them whatever
				// happens next.
				next_level.push_back(negative);
				next_level.push_back(positive);
				part->clip(best, positive, negative);
				if (p_parameters.align_principal_axes) {
					// Each part is aligned anew on the next level, and the final hulls are built
					// in the shared frame, so the rotation made for this part has to be taken
					// back.
					positive->revert_alignment();
					negative->revert_alignment();
				}
				delete part;
			} else {
				if (p_parameters.align_principal_axes) {
					part->revert_alignment();
				}
				finished.push_back(part);
			}
		}
		// Maps the worst remaining concavity to progress: 0.5 gives about 47.5 percent, and
		// reaching the threshold gives 95.
		update_progress(p_parameters, (1.0 - largest_concavity) * 95.0 / (1.0 - p_parameters.concavity_threshold), 100);
		// Parts a cancel left unvisited are still in the input list; it is compacted here.
		PartList remaining;
		for (PrimitiveSet *part : input) {
			if (part) {
				remaining.push_back(part);
			}
		}
		input.clear();
		if (cancelled) {
			free_parts(next_level);
			for (PrimitiveSet *part : remaining) {
				input.push_back(part);
			}
		} else {
			for (PrimitiveSet *part : remaining) {
				// Unreachable without a cancel: every part of a level is visited.
				finished.push_back(part);
			}
			for (PrimitiveSet *part : next_level) {
				input.push_back(part);
			}
		}
		next_level.clear();
	}
	// Parts still waiting when the depth runs out are accepted as they are. After a cancel this
	// gathers them so that one call frees all.
	for (PrimitiveSet *part : input) {
		finished.push_back(part);
	}
	input.clear();
	if (cancelled) {
		free_parts(finished);
		return;
	}

	overall_progress = 90;
	update_progress(p_parameters, stage_progress, 100);
	operation_name = "Generate convex-hulls";
	if (p_parameters.log_sink) {
		message << "+ Generate " << finished.size() << " convex-hulls ";
		flush_log(p_parameters);
	}
	update_progress(p_parameters, stage_progress, 0);
	const uint64_t count = finished.size();
	for (uint64_t j = 0; j < count && !cancelled; j++) {
		update_progress(p_parameters, stage_progress, double(j) * 100.0 / double(count));
		HullMesh *hull = new HullMesh;
		// The hull is stored before it is filled, so the clean-up after a cancel finds it.
		hulls.push_back(hull);
		finished[j]->compute_convex_hull(*hull, 1);
		for (Vec3d &p : hull->points) {
			// The copy is needed because the loop overwrites p one coordinate at a time while each
			// row reads all three.
			const Vec3d q = p;
			for (int r = 0; r < 3; r++) {
				// Rotates first and then adds the origin, which brings the hull from the grid's
				// frame back to that of the input mesh.
				p[r] = rotation[r][0] * q.x + rotation[r][1] * q.y + rotation[r][2] * q.z + origin[r];
			}
		}
	}
	free_parts(finished);
	if (cancelled) {
		// A cancelled run leaves no partial result: even the completed hulls are dropped.
		for (HullMesh *h : hulls) {
			delete h;
		}
		hulls.clear();
		return;
	}
	overall_progress = 95;
	update_progress(p_parameters, 100, 100);
	end_stage(p_parameters);
}

// The template bodies are in this source file, so callers in other files can link only to the
// types instantiated here.
template void VHACD::align_mesh<float>(const float *, uint32_t, const int32_t *, uint32_t, const DecompositionParameters &);
template void VHACD::align_mesh<double>(const double *, uint32_t, const int32_t *, uint32_t, const DecompositionParameters &);
template void VHACD::voxelize_mesh<float>(const float *, uint32_t, const int32_t *, uint32_t, const DecompositionParameters &);
template void VHACD::voxelize_mesh<double>(const double *, uint32_t, const int32_t *, uint32_t, const DecompositionParameters &);

} // namespace VHACD
