#ifndef ZARVO_VHACD_VHACD_H
#define ZARVO_VHACD_VHACD_H

// Approximate convex decomposition: turns a closed triangle mesh into convex hulls whose
// union approximates its volume. The mesh is voxelized, split recursively along the
// cheapest axis-aligned cutting plane, the parts' hulls are merged down to the wanted
// count and each is rebuilt within a vertex budget.
//
// Self-contained: plain allocation, no engine headers; progress and log text go only to
// the caller's listener and sink. Everything runs on the calling thread.

#include "support/vhacd/cutting_plane.h"
#include "support/vhacd/hull_mesh.h"
#include "support/vhacd/inline_array.h"

#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>

namespace VHACD {

class IProgressListener {
public:
	virtual ~IProgressListener() {}
	// Percentages of the whole run, of the stage and of the operation.
	virtual void on_progress(double p_overall, double p_stage, double p_operation, const char *p_stage_name, const char *p_operation_name) = 0;
};

class ILogSink {
public:
	virtual ~ILogSink() {}
	virtual void log(const char *p_message) = 0;
};

struct DecompositionParameters {
	double concavity_threshold = 0.001;
	double balance_weight = 0.05;
	double symmetry_weight = 0.05;
	double min_hull_volume_fraction = 0.0001;
	IProgressListener *progress_listener = nullptr;
	ILogSink *log_sink = nullptr;
	uint32_t voxel_budget = 100000;
	uint32_t max_hull_vertices = 64;
	uint32_t plane_step = 4;
	uint32_t hull_step = 4;
	uint32_t align_principal_axes = 0;
	uint32_t primitive_mode = 0;
	uint32_t approximate_hulls = 1;
	uint32_t reserved_flag = 1;
	uint32_t max_hulls = 1024;
	bool snap_hull_vertices = true;
};

struct HullOutput {
	const double *points = nullptr;
	const uint32_t *triangles = nullptr;
	uint32_t point_count = 0;
	uint32_t triangle_count = 0;
	double volume = 0.0;
	double centre[3] = { 0.0, 0.0, 0.0 };
};

class PrimitiveSet;
class RaycastMesh;
class VoxelGrid;

// Depth of the subdivision for a wanted hull count: ceil(log2(max_hulls)) + 1, at least 2.
uint32_t subdivision_depth(uint32_t p_max_hulls);

class IVHACD {
public:
	virtual void request_cancel() = 0;
	virtual bool compute_hulls(const float *p_points, uint32_t p_point_count, const uint32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters) = 0;
	virtual bool compute_hulls(const double *p_points, uint32_t p_point_count, const uint32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters) = 0;
	virtual uint32_t get_hull_count() = 0;
	virtual void get_hull(uint32_t p_index, HullOutput &r_hull) = 0;
	virtual void clear() = 0;
	virtual void destroy() = 0;
	virtual bool extra_init() = 0;
	virtual bool extra_release() = 0;
	virtual bool compute_center_of_mass(double r_centre[3]) = 0;
	virtual bool is_ready() = 0;

protected:
	virtual ~IVHACD() {}
};

class VHACD : public IVHACD {
public:
	// The stages and their state, visible to the tests of each stage.
	RaycastMesh *raycast_mesh = nullptr;
	InlineArray<HullMesh *, 64> hulls;
	std::string stage_name;
	std::string operation_name;
	double overall_progress = 0.0;
	double stage_progress = 0.0;
	double operation_progress = 0.0;
	double rotation[3][3] = {};
	double reference_volume = 0.0;
	double origin[3] = { 0.0, 0.0, 0.0 };
	timespec timer_start = {};
	timespec timer_stop = {};
	uint32_t grid_size = 64;
	VoxelGrid *voxel_grid = nullptr;
	PrimitiveSet *primitive_set = nullptr;
	bool cancelled = false;
	int32_t worker_count = 1;
	std::ostringstream message;

	VHACD();

	void request_cancel() override { cancelled = true; }
	bool compute_hulls(const float *p_points, uint32_t p_point_count, const uint32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters) override;
	bool compute_hulls(const double *p_points, uint32_t p_point_count, const uint32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters) override;
	uint32_t get_hull_count() override { return uint32_t(hulls.size()); }
	void get_hull(uint32_t p_index, HullOutput &r_hull) override;
	void clear() override;
	void destroy() override { delete this; }
	bool extra_init() override { return false; }
	bool extra_release() override { return false; }
	bool compute_center_of_mass(double r_centre[3]) override;
	bool is_ready() override { return true; }

	void reset_state();
	void update_progress(const DecompositionParameters &p_parameters, double p_stage, double p_operation);
	// Hands the built message to the sink, if any, and empties it.
	void flush_log(const DecompositionParameters &p_parameters);
	void start_stage(const DecompositionParameters &p_parameters, const char *p_stage_name);
	void end_stage(const DecompositionParameters &p_parameters);

	template <typename T>
	void align_mesh(const T *p_points, uint32_t p_point_count, const int32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters);
	template <typename T>
	void voxelize_mesh(const T *p_points, uint32_t p_point_count, const int32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters);
	void build_primitive_set(const DecompositionParameters &p_parameters);
	void subdivide(const DecompositionParameters &p_parameters);
	void find_best_cutting_plane(const PrimitiveSet *p_part, const InlineArray<CuttingPlane, 64> &p_planes, const double p_direction[3], size_t p_sampling, CuttingPlane &r_best_plane, double p_w, double p_alpha, double p_beta, double p_progress0, double p_progress1, double &r_best_concavity, const DecompositionParameters &p_parameters);
	void merge_hulls(const DecompositionParameters &p_parameters);
	void combine_hulls(const HullMesh &p_first, const HullMesh &p_second, InlineArray<Vec3d, 64> &r_points, HullMesh &r_out);
	void simplify_hulls(const DecompositionParameters &p_parameters);

protected:
	~VHACD() override;

private:
	template <typename T>
	bool run(const T *p_points, uint32_t p_point_count, const uint32_t *p_triangles, uint32_t p_triangle_count, const DecompositionParameters &p_parameters);
};

} // namespace VHACD

#endif // ZARVO_VHACD_VHACD_H
