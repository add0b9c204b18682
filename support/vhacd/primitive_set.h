#ifndef ZARVO_VHACD_PRIMITIVE_SET_H
#define ZARVO_VHACD_PRIMITIVE_SET_H

// The solid the decomposition splits, as voxels or as tetrahedra behind one interface: a
// set can be cut by a plane, measured on both sides, sampled, and hulled. Sets, their
// points and the planes all live in the rotated frame of the voxel grid.

#include "support/vhacd/cutting_plane.h"
#include "support/vhacd/hull_mesh.h"
#include "support/vhacd/inline_array.h"

#include <cstddef>
#include <cstdint>

namespace VHACD {

typedef InlineArray<Vec3d, 64> PointArray;

class PrimitiveSet {
public:
	// The set's convex hull, filled by compute_convex_hull on request of the driver.
	HullMesh hull;

	virtual ~PrimitiveSet() {}
	virtual PrimitiveSet *create_empty() const = 0;
	virtual size_t get_primitive_count() const = 0;
	virtual size_t get_surface_primitive_count() const = 0;
	virtual size_t get_inside_primitive_count() const = 0;
	virtual double get_eigenvalue(int p_axis) const = 0;
	virtual double compute_surface_volume() const = 0;
	virtual double compute_volume() const = 0;
	// p_positive and p_negative are sets of the same kind.
	virtual void clip(const CuttingPlane &p_plane, PrimitiveSet *p_positive, PrimitiveSet *p_negative) const = 0;
	virtual void sample_plane_points(const CuttingPlane &p_plane, PointArray &p_positive_points, PointArray &p_negative_points, size_t p_sampling) const = 0;
	virtual void collect_points_outside_hull(const CuttingPlane &p_plane, const HullMesh &p_mesh, PointArray &p_points) const = 0;
	virtual void compute_side_volumes(const CuttingPlane &p_plane, double &r_positive_volume, double &r_negative_volume) const = 0;
	virtual void extract_surface(PrimitiveSet *p_out) const = 0;
	virtual void compute_convex_hull(HullMesh &p_mesh, size_t p_sampling) const = 0;
	virtual void compute_bounding_box() = 0;
	virtual void compute_principal_axes() = 0;
	virtual void align_to_principal_axes() = 0;
	virtual void revert_alignment() = 0;
	virtual void convert_to_mesh(HullMesh &p_mesh, uint8_t p_label) const = 0;
};

// Points are collected in batches of this many before their hull is taken; the final hull
// is built from the batch hulls' vertices, which bounds the hull computer's input.
constexpr size_t HULL_BATCH_POINTS = 65536;

// Appends the vertices of the hull of p_count points (Bullet's own positions, widened).
void append_hull_vertices(const Vec3d *p_points, size_t p_count, InlineArray<Vec3d, 64> &r_out);

struct Voxel {
	int16_t i = 0;
	int16_t j = 0;
	int16_t k = 0;
	int16_t label = 0;
};

class VoxelSet : public PrimitiveSet {
public:
	size_t surface_count = 0;
	size_t inside_count = 0;
	double min_corner[3] = { 0.0, 0.0, 0.0 };
	double scale = 1.0;
	InlineArray<Voxel, 8> voxels;
	double unit_volume = 1.0;
	double min_point[3] = { 0.0, 0.0, 0.0 };
	double max_point[3] = { 1.0, 1.0, 1.0 };
	int16_t min_cell[3] = { 0, 0, 0 };
	int16_t max_cell[3] = { 1, 1, 1 };
	int16_t barycentre[3] = { 0, 0, 0 };
	double Q[3][3] = {};
	double D[3][3] = {};

	Vec3d voxel_centre(const Voxel &p_voxel) const;
	// The eight corners: (-,-,-), (+,-,-), (+,+,-), (-,+,-), then the same at +z.
	void voxel_corners(const Voxel &p_voxel, Vec3d r_corners[8]) const;

	PrimitiveSet *create_empty() const override { return new VoxelSet; }
	size_t get_primitive_count() const override { return size_t(voxels.size()); }
	size_t get_surface_primitive_count() const override { return surface_count; }
	size_t get_inside_primitive_count() const override { return inside_count; }
	double get_eigenvalue(int p_axis) const override { return D[p_axis][p_axis]; }
	double compute_surface_volume() const override { return unit_volume * double(surface_count); }
	double compute_volume() const override { return unit_volume * double(voxels.size()); }
	void clip(const CuttingPlane &p_plane, PrimitiveSet *p_positive, PrimitiveSet *p_negative) const override;
	void sample_plane_points(const CuttingPlane &p_plane, PointArray &p_positive_points, PointArray &p_negative_points, size_t p_sampling) const override;
	void collect_points_outside_hull(const CuttingPlane &p_plane, const HullMesh &p_mesh, PointArray &p_points) const override;
	void compute_side_volumes(const CuttingPlane &p_plane, double &r_positive_volume, double &r_negative_volume) const override;
	void extract_surface(PrimitiveSet *p_out) const override;
	void compute_convex_hull(HullMesh &p_mesh, size_t p_sampling) const override;
	void compute_bounding_box() override;
	void compute_principal_axes() override;
	void align_to_principal_axes() override {}
	void revert_alignment() override {}
	void convert_to_mesh(HullMesh &p_mesh, uint8_t p_label) const override;
};

} // namespace VHACD

#endif // ZARVO_VHACD_PRIMITIVE_SET_H
