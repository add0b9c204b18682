#ifndef ZARVO_VHACD_HULL_MESH_H
#define ZARVO_VHACD_HULL_MESH_H

// The mesh record that holds one convex hull of the decomposer, and the geometry the
// decomposer's stages share: the signed volume of four points and the eigen-decomposition
// of a symmetric 3 x 3 matrix (principal axes of voxel volumes and primitive sets).
//
// Hulls are built by Bullet's convex hull computer. Its faces are counter-clockwise seen
// from outside, so for any point c inside the hull each triangle (p0, p1, p2) gives
// (p0 - c) . ((p1 - c) x (p2 - c)) >= 0; the volume and the outside tests rely on it.

#include "support/vhacd/inline_array.h"

#include <cstdint>

namespace VHACD {

struct Vec3d {
	double x = 0.0;
	double y = 0.0;
	double z = 0.0;

	Vec3d() {}
	Vec3d(double p_x, double p_y, double p_z) :
			x(p_x), y(p_y), z(p_z) {}

	double &operator[](int p_axis) { return (&x)[p_axis]; }
	double operator[](int p_axis) const { return (&x)[p_axis]; }
	Vec3d operator+(const Vec3d &p_o) const { return Vec3d(x + p_o.x, y + p_o.y, z + p_o.z); }
	Vec3d operator-(const Vec3d &p_o) const { return Vec3d(x - p_o.x, y - p_o.y, z - p_o.z); }
	Vec3d operator*(double p_s) const { return Vec3d(x * p_s, y * p_s, z * p_s); }
	double dot(const Vec3d &p_o) const { return x * p_o.x + y * p_o.y + z * p_o.z; }
	Vec3d cross(const Vec3d &p_o) const {
		return Vec3d(y * p_o.z - z * p_o.y, z * p_o.x - x * p_o.z, x * p_o.y - y * p_o.x);
	}
};

struct Triangle {
	int32_t i0 = 0;
	int32_t i1 = 0;
	int32_t i2 = 0;
};

class HullMesh {
public:
	InlineArray<Vec3d, 64> points;
	InlineArray<Triangle, 64> triangles;
	Vec3d min_bound;
	Vec3d max_bound;
	Vec3d centre;
	double diagonal = 1.0;

	void push_triple(int32_t p_a, int32_t p_b, int32_t p_c) { triangles.push_back(Triangle{ p_a, p_b, p_c }); }

	// Replaces the points and triangles by the hull of p_count double triples (Bullet runs
	// in single precision: the hull's vertices are its own float positions, widened).
	void compute_convex_hull(const double *p_points, int32_t p_count);
	// Signed volume of the triangles about the mean of all points; 0 with no points or
	// no triangles.
	double compute_volume() const;
};

// (a - d) . ((b - d) x (c - d)): six times the signed volume of the tetrahedron.
double tetra_signed_volume(const Vec3d &p_a, const Vec3d &p_b, const Vec3d &p_c, const Vec3d &p_d);

// Jacobi rotations accumulated in a unit quaternion, at most 24 iterations. p_a is a
// symmetric row-major matrix; p_q receives the rotation (eigenvectors in its columns) and
// p_d = Q^T A Q, whose diagonal holds the eigenvalues.
void jacobi_eigen_3x3(const double p_a[3][3], double p_q[3][3], double p_d[3][3]);

} // namespace VHACD

#endif // ZARVO_VHACD_HULL_MESH_H
