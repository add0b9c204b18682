#ifndef ZARVO_TESTS_VHACD_HACD_REFERENCE_H
#define ZARVO_TESTS_VHACD_HACD_REFERENCE_H

// Bullet's HACD (libbullet-extras-dev) as the reference beside the convex decomposer:
// the mesh in its types and the settings both the tests and the benchmark give it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <HACD/hacdHACD.h>

struct HacdInput {
	std::vector<HACD::Vec3<HACD::Real>> points;
	std::vector<HACD::Vec3<long>> triangles;

	HacdInput(const std::vector<float> &p_points, const std::vector<uint32_t> &p_triangles) {
		for (size_t i = 0; i + 2 < p_points.size(); i += 3) {
			points.emplace_back(p_points[i], p_points[i + 1], p_points[i + 2]);
		}
		for (size_t i = 0; i + 2 < p_triangles.size(); i += 3) {
			triangles.emplace_back(long(p_triangles[i]), long(p_triangles[i + 1]), long(p_triangles[i + 2]));
		}
	}
};

// At most 64 vertices a hull, no extra distance points; p_input must outlive p_hacd.
inline void set_up_hacd(HACD::HACD &p_hacd, HacdInput &p_input, size_t p_clusters) {
	p_hacd.SetPoints(p_input.points.data());
	p_hacd.SetNPoints(p_input.points.size());
	p_hacd.SetTriangles(p_input.triangles.data());
	p_hacd.SetNTriangles(p_input.triangles.size());
	p_hacd.SetNClusters(p_clusters);
	p_hacd.SetNVerticesPerCH(64);
	p_hacd.SetCompacityWeight(0.1);
	p_hacd.SetVolumeWeight(0.0);
	p_hacd.SetConcavity(100);
	p_hacd.SetConnectDist(30);
	p_hacd.SetAddExtraDistPoints(false);
	p_hacd.SetAddNeighboursDistPoints(false);
	p_hacd.SetAddFacesPoints(false);
}

#endif // ZARVO_TESTS_VHACD_HACD_REFERENCE_H
