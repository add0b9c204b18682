/*
 * Builds a triangulated convex hull from loose points, measures its volume as a sum of signed
 * tetrahedra, and diagonalises symmetric 3 x 3 matrices. compute_convex_hull fills the two arrays
 * that compute_volume reads, so the volume stays 0 until they hold something. The free functions
 * work on their arguments alone.
 */
#include "support/vhacd/hull_mesh.h"

#include <LinearMath/btConvexHullComputer.h>

#include <cmath>

namespace VHACD {

// Bounds, centre and diagonal keep their earlier values; a null array or a count below 1 leaves
// the mesh empty.
void HullMesh::compute_convex_hull(const double *p_points, int32_t p_count) {
	points.clear();
	triangles.clear();
	if (p_count <= 0 || !p_points) {
		return;
	}
	btConvexHullComputer hull;
	hull.compute(p_points, int(sizeof(double) * 3), p_count, btScalar(0), btScalar(0));

	points.reserve(uint64_t(hull.vertices.size()));
	for (int i = 0; i < hull.vertices.size(); i++) {
		const btVector3 &v = hull.vertices[i];
		points.push_back(Vec3d(double(v.getX()), double(v.getY()), double(v.getZ())));
	}
	// Each face polygon becomes a fan around its first vertex, in the face's own order.
	for (int f = 0; f < hull.faces.size(); f++) {
		const btConvexHullComputer::Edge *e0 = &hull.edges[hull.faces[f]];
		const int a = e0->getSourceVertex();
		int b = e0->getTargetVertex();
		const btConvexHullComputer::Edge *e = e0->getNextEdgeOfFace();
		int c = e->getTargetVertex();
		// Stops once the walk is back at a: a quad 0, 1, 2, 3 gives (0, 1, 2), then (0, 2, 3).
		while (c != a) {
			push_triple(a, b, c);
			e = e->getNextEdgeOfFace();
			b = c;
			c = e->getTargetVertex();
		}
	}
}

double HullMesh::compute_volume() const {
	const uint64_t n = points.size();
	if (n == 0 || triangles.empty()) {
		return 0.0;
	}
	Vec3d g;
	for (const Vec3d &p : points) {
		g = g + p;
	}
	// A closed mesh gives the same sum about any point; the mean keeps the products small when the
	// mesh lies far from the origin.
	g = g * (1.0 / double(n));
	double sum = 0.0;
	for (const Triangle &t : triangles) {
		const Vec3d p0 = points[uint64_t(t.i0)] - g;
		const Vec3d p1 = points[uint64_t(t.i1)] - g;
		const Vec3d p2 = points[uint64_t(t.i2)] - g;
		sum += p0.dot(p1.cross(p2));
	}
	return sum / 6.0;
}

double tetra_signed_volume(const Vec3d &p_a, const Vec3d &p_b, const Vec3d &p_c, const Vec3d &p_d) {
	const Vec3d ad = p_a - p_d;
	const Vec3d bd = p_b - p_d;
	const Vec3d cd = p_c - p_d;
	return ad.dot(bd.cross(cd));
}

void jacobi_eigen_3x3(const double p_a[3][3], double p_q[3][3], double p_d[3][3]) {
	double q[4] = { 0.0, 0.0, 0.0, 1.0 };
	for (int iteration = 0; iteration < 24; iteration++) {
		const double x = q[0], y = q[1], z = q[2], w = q[3];
		const double sqx = x * x, sqy = y * y, sqz = z * z, sqw = w * w;
		p_q[0][0] = sqx - sqy - sqz + sqw;
		p_q[1][1] = -sqx + sqy - sqz + sqw;
		p_q[2][2] = -sqx - sqy + sqz + sqw;
		p_q[0][1] = 2.0 * (x * y - z * w);
		p_q[1][0] = 2.0 * (x * y + z * w);
		p_q[0][2] = 2.0 * (x * z + y * w);
		p_q[2][0] = 2.0 * (x * z - y * w);
		p_q[1][2] = 2.0 * (y * z - x * w);
		p_q[2][1] = 2.0 * (y * z + x * w);

		double aq[3][3];
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++) {
				aq[r][c] = p_a[r][0] * p_q[0][c] + p_a[r][1] * p_q[1][c] + p_a[r][2] * p_q[2][c];
			}
		}
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++) {
				p_d[r][c] = p_q[0][r] * aq[0][c] + p_q[1][r] * aq[1][c] + p_q[2][r] * aq[2][c];
			}
		}

		const double o[3] = { p_d[1][2], p_d[0][2], p_d[0][1] };
		const double m[3] = { std::fabs(o[0]), std::fabs(o[1]), std::fabs(o[2]) };
		// The largest off-diagonal entry picks the rotation axis: o[0] is entry (1, 2), so k = 0
		// turns about x. If the picked entry is 0, the matrix is already diagonal.
		const int k = (m[0] > m[1] && m[0] > m[2]) ? 0 : (m[1] > m[2] ? 1 : 2);
		const int k1 = (k + 1) % 3;
		const int k2 = (k + 2) % 3;
		if (o[k] == 0.0) {
			break;
		}
		double theta = (p_d[k2][k2] - p_d[k1][k1]) / (2.0 * o[k]);
		const double sgn = theta > 0.0 ? 1.0 : -1.0;
		theta = std::fabs(theta);
		// Tangent of the smaller angle that zeroes the entry, at most 45 degrees; for a huge theta
		// the root is practically theta itself.
		const double t = theta < 1000000.0 ? sgn / (theta + std::sqrt(theta * theta + 1.0)) : sgn / (2.0 * theta);
		const double c = 1.0 / std::sqrt(t * t + 1.0);
		if (c == 1.0) {
			break;
		}
		double r[4] = { 0.0, 0.0, 0.0, 0.0 };
		// A quaternion stores the sine of half the turn, hence the half-angle formula.
		r[k] = -sgn * std::sqrt((1.0 - c) / 2.0);
		r[3] = std::sqrt(1.0 - r[k] * r[k]);
		if (r[3] == 1.0) {
			break;
		}
		const double nx = w * r[0] + x * r[3] + y * r[2] - z * r[1];
		const double ny = w * r[1] - x * r[2] + y * r[3] + z * r[0];
		const double nz = w * r[2] + x * r[1] - y * r[0] + z * r[3];
		const double nw = w * r[3] - x * r[0] - y * r[1] - z * r[2];
		const double len = std::sqrt(nx * nx + ny * ny + nz * nz + nw * nw);
		// Rescaling stops rounding from drifting q off unit length. The matrices are rebuilt from
		// q only on the next pass, so p_q and p_d still match each other when the iterations run
		// out.
		q[0] = nx / len;
		q[1] = ny / len;
		q[2] = nz / len;
		q[3] = nw / len;
	}
}

} // namespace VHACD
