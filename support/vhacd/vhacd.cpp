/*
 * Drives a convex decomposition from the input mesh to the finished hulls and hands those out.
 * Both compute_hulls overloads go to run, which checks the indices, resets the state and calls the
 * stages in a fixed order. Afterwards get_hull and compute_center_of_mass read the hulls. The
 * progress, timing and log helpers share one set of members, so they serve one stage at a time.
 */
#include "support/vhacd/vhacd.h"

#include "support/vhacd/primitive_set.h"
#include "support/vhacd/raycast_mesh.h"
#include "support/vhacd/voxel_grid.h"

#include <cmath>

namespace VHACD {

// Counts the doublings that reach p_max_hulls and adds one: for 16, c runs through 2, 4, 8 and 16,
// k ends at 4 and the result is 5.
uint32_t subdivision_depth(uint32_t p_max_hulls) {
	if (p_max_hulls <= 2) {
		return 2;
	}
	// For limits above 2^31 c must reach 2^32, which 32 bits would wrap to 0, and the loop would
	// not end.
	uint64_t c = 2;
	uint32_t k = 1;
	while (c < p_max_hulls) {
		c *= 2;
		k++;
	}
	return k + 1;
}

VHACD::VHACD() {
	reset_state();
}

VHACD::~VHACD() {}

void VHACD::reset_state() {
	if (raycast_mesh) {
		raycast_mesh->release();
		raycast_mesh = nullptr;
	}
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			rotation[r][c] = r == c ? 1.0 : 0.0;
		}
		origin[r] = 0.0;
	}
	reference_volume = 0.0;
	grid_size = 64;
	voxel_grid = nullptr;
	primitive_set = nullptr;
	overall_progress = stage_progress = operation_progress = 0.0;
	stage_name.clear();
	operation_name.clear();
	cancelled = false;
}

void VHACD::clear() {
	if (raycast_mesh) {
		raycast_mesh->release();
		raycast_mesh = nullptr;
	}
	// The deletes come before reset_state, which only sets these two pointers to null.
	delete voxel_grid;
	voxel_grid = nullptr;
	delete primitive_set;
	primitive_set = nullptr;
	for (HullMesh *h : hulls) {
		delete h;
	}
	hulls.release();
	reset_state();
}

// Sets the stage and operation values; overall_progress is passed on as it stands.
void VHACD::update_progress(const DecompositionParameters &p_parameters, double p_stage, double p_operation) {
	stage_progress = p_stage;
	operation_progress = p_operation;
	if (p_parameters.progress_listener) {
		p_parameters.progress_listener->on_progress(overall_progress, stage_progress, operation_progress, stage_name.c_str(), operation_name.c_str());
	}
}

void VHACD::flush_log(const DecompositionParameters &p_parameters) {
	if (p_parameters.log_sink) {
		p_parameters.log_sink->log(message.str().c_str());
	}
	// str() empties the text, while clear() resets only the stream's error flags. This happens
	// without a sink too, so text does not pile up.
	message.str(std::string());
	message.clear();
}

void VHACD::start_stage(const DecompositionParameters &p_parameters, const char *p_stage_name) {
	// A second start before end_stage would overwrite the first start time.
	clock_gettime(CLOCK_REALTIME, &timer_start);
	stage_name = p_stage_name;
	if (p_parameters.log_sink) {
		message << "+ " << stage_name << "\n";
		flush_log(p_parameters);
	}
}

void VHACD::end_stage(const DecompositionParameters &p_parameters) {
	clock_gettime(CLOCK_REALTIME, &timer_stop);
	if (p_parameters.log_sink) {
		// The nanosecond term may be negative: from 10.9 s to 12.1 s gives 2 - 0.8 = 1.2.
		const double elapsed = double(timer_stop.tv_sec - timer_start.tv_sec) + 1e-9 * double(timer_stop.tv_nsec - timer_start.tv_nsec);
		message << "\t time " << elapsed << "s\n";
		flush_log(p_parameters);
	}
}

template <typename T>
bool VHACD::run(const T *p_points, uint32_t p_point_count, const uint32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters) {
	// Every index is checked before any stage reads a point through it: the stages
	// themselves trust the mesh.
	if ((p_triangle_count && !p_triangles) || (p_point_count && !p_points)) {
		return false;
	}
	// The 64-bit counter keeps three times the triangle count from wrapping. A rejected mesh
	// returns before reset_state, so the object stays as it was.
	for (uint64_t i = 0; i < uint64_t(p_triangle_count) * 3; i++) {
		if (p_triangles[i] >= p_point_count) {
			return false;
		}
	}
	reset_state();
	if (p_parameters.snap_hull_vertices) {
		raycast_mesh = new RAYCAST_MESH::MyRaycastMesh(p_point_count, p_points, p_triangle_count, p_triangles);
	}
	// Indices below the point count fit in int32 whenever the points fit in memory.
	const int32_t *triangles = reinterpret_cast<const int32_t *>(p_triangles);
	align_mesh(p_points, p_point_count, triangles, p_triangle_count, p_parameters);
	voxelize_mesh(p_points, p_point_count, triangles, p_triangle_count, p_parameters);
	build_primitive_set(p_parameters);
	subdivide(p_parameters);
	merge_hulls(p_parameters);
	simplify_hulls(p_parameters);
	if (cancelled) {
		// clear frees the hulls and, through reset_state, also lowers the cancelled flag.
		clear();
		return false;
	}
	return true;
}

bool VHACD::compute_hulls(const float *p_points, uint32_t p_point_count, const uint32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters) {
	return run(p_points, p_point_count, p_triangles, p_triangle_count, p_parameters);
}

bool VHACD::compute_hulls(const double *p_points, uint32_t p_point_count, const uint32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters) {
	return run(p_points, p_point_count, p_triangles, p_triangle_count, p_parameters);
}

// Refreshes the hull's centre and bounds, then points r_hull into the hull's own arrays, so those
// pointers last only while the hull exists and its arrays stay unchanged. p_index is not checked.
void VHACD::get_hull(uint32_t p_index, HullOutput &r_hull) {
	HullMesh &mesh = *hulls[p_index];
	if (!mesh.points.empty()) {
		Vec3d centre;
		double area_sum = 0.0;
		for (const Triangle &t : mesh.triangles) {
			const Vec3d &p0 = mesh.points[uint64_t(t.i0)];
			const Vec3d &p1 = mesh.points[uint64_t(t.i1)];
			const Vec3d &p2 = mesh.points[uint64_t(t.i2)];
			const Vec3d base = p1 - p0;
			const double base_length = std::sqrt(base.dot(base));
			double h = 0.0;
			if (base_length != 0.0) {
				const Vec3d off = p2 - p0;
				// Removing the part of off that runs along base leaves the height: base (4, 0, 0)
				// and off (1, 3, 0) give perp (0, 3, 0), h = 3 and an area of 6.
				const Vec3d perp = off - base * (off.dot(base) / (base_length * base_length));
				h = std::sqrt(perp.dot(perp));
			}
			const double area = 0.5 * base_length * h;
			// Each triangle's centroid counts by its area, so a finely divided region pulls no
			// harder than a coarse one of equal area.
			centre = centre + (p0 + p1 + p2) * (area / 3.0);
			area_sum += area;
		}
		// A hull whose triangles have no area keeps its stored centre rather than NaN.
		if (area_sum > 0.0) {
			mesh.centre = centre * (1.0 / area_sum);
		}
		mesh.min_bound = mesh.max_bound = mesh.points[0];
		for (const Vec3d &p : mesh.points) {
			for (int a = 0; a < 3; a++) {
				mesh.min_bound[a] = std::min(mesh.min_bound[a], p[a]);
				mesh.max_bound[a] = std::max(mesh.max_bound[a], p[a]);
			}
		}
	}
	r_hull.points = mesh.points.empty() ? nullptr : &mesh.points[0].x;
	r_hull.triangles = mesh.triangles.empty() ? nullptr : reinterpret_cast<const uint32_t *>(&mesh.triangles[0].i0);
	r_hull.point_count = uint32_t(mesh.points.size());
	r_hull.triangle_count = uint32_t(mesh.triangles.size());
	r_hull.volume = mesh.compute_volume();
	r_hull.centre[0] = mesh.centre.x;
	r_hull.centre[1] = mesh.centre.y;
	r_hull.centre[2] = mesh.centre.z;
}

bool VHACD::compute_center_of_mass(double r_centre[3]) {
	r_centre[0] = r_centre[1] = r_centre[2] = 0.0;
	if (get_hull_count() == 0) {
		return false;
	}
	double total = 0.0;
	HullOutput h;
	// The total must be complete before any weight is taken: volumes 1 and 3 centred at x = 0 and
	// 4 give 0.25 * 0 + 0.75 * 4 = 3.
	for (uint32_t i = 0; i < get_hull_count(); i++) {
		get_hull(i, h);
		total += h.volume;
	}
	for (uint32_t i = 0; i < get_hull_count(); i++) {
		get_hull(i, h);
		const double weight = h.volume / total;
		for (int a = 0; a < 3; a++) {
			r_centre[a] += weight * h.centre[a];
		}
	}
	return true;
}

} // namespace VHACD
