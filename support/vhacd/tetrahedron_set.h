#ifndef ZARVO_VHACD_TETRAHEDRON_SET_H
#define ZARVO_VHACD_TETRAHEDRON_SET_H

// The solid as tetrahedra. Unlike voxels they are cut exactly: a tetrahedron a plane
// crosses is rebuilt on each side from its vertices there and the edge crossing points.

#include "support/vhacd/primitive_set.h"

namespace VHACD {

struct Tetrahedron {
	Vec3d p[4];
	uint8_t label = 0;
};

class TetrahedronSet : public PrimitiveSet {
public:
	size_t surface_count = 0;
	size_t inside_count = 0;
	double scale = 1.0;
	Vec3d min_bound;
	Vec3d max_bound = Vec3d(1, 1, 1);
	Vec3d barycentre;
	InlineArray<Tetrahedron, 8> tetrahedra;
	double Q[3][3] = {};
	double D[3][3] = {};

	// Refuses (false) a tetrahedron of |volume| below 1e-10 and stores a negatively
	// oriented one with p0 and p1 swapped. Counters are not touched.
	bool add_tetrahedron(const Tetrahedron &p_tetrahedron);
	// Up to three surface tetrahedra filling the convex piece of p_count (4 to 6) points.
	void tetrahedralize_piece(const Vec3d *p_points, int p_count);

	PrimitiveSet *create_empty() const override { return new TetrahedronSet; }
	size_t get_primitive_count() const override { return size_t(tetrahedra.size()); }
	size_t get_surface_primitive_count() const override { return surface_count; }
	size_t get_inside_primitive_count() const override { return inside_count; }
	double get_eigenvalue(int p_axis) const override { return D[p_axis][p_axis]; }
	double compute_surface_volume() const override;
	double compute_volume() const override;
	void clip(const CuttingPlane &p_plane, PrimitiveSet *p_positive, PrimitiveSet *p_negative) const override;
	void sample_plane_points(const CuttingPlane &, PointArray &, PointArray &, size_t) const override {}
	void collect_points_outside_hull(const CuttingPlane &, const HullMesh &, PointArray &) const override {}
	void compute_side_volumes(const CuttingPlane &, double &, double &) const override {}
	void extract_surface(PrimitiveSet *p_out) const override;
	void compute_convex_hull(HullMesh &p_mesh, size_t p_sampling) const override;
	void compute_bounding_box() override;
	void compute_principal_axes() override;
	void align_to_principal_axes() override;
	void revert_alignment() override;
	void convert_to_mesh(HullMesh &p_mesh, uint8_t p_label) const override;
};

} // namespace VHACD

#endif // ZARVO_VHACD_TETRAHEDRON_SET_H
