#ifndef ZARVO_CSG_TEST_SUPPORT_H
#define ZARVO_CSG_TEST_SUPPORT_H

// Small brushes and measurements for the CSG tests: volumes by the divergence theorem,
// taken about two points so that an open surface shows up as a difference.

#include <initializer_list>
#include <vector>

#include "modules/csg/csg.h"

namespace csg_test {

// A material that is nothing but an identity, so the tests touch no shader machinery.
class CSGTestMaterial : public Material {
	ZARVO_CLASS(CSGTestMaterial, Material);

public:
	Shader::Mode get_shader_mode() const override { return Shader::MODE_SPATIAL; }
};

inline Ref<Material> new_material() {
	Ref<CSGTestMaterial> material;
	material.create_new();
	return material;
}

// One face per three points, no UVs, no flags.
inline CSGBrush make_brush(const std::vector<Vector3> &p_points) {
	PoolVector<Vector3> vertices;
	for (const Vector3 &p : p_points) {
		vertices.push_back(p);
	}
	CSGBrush brush;
	brush.build_from_faces(vertices, PoolVector<Vector2>(), PoolVector<bool>(), PoolVector<Ref<Material>>(),
			PoolVector<bool>());
	return brush;
}

// A closed box of the given half extents, its faces wound clockwise seen from outside.
inline CSGBrush make_box_brush(const Vector3 &p_half, const Vector3 &p_center,
		const Ref<Material> &p_material = Ref<Material>()) {
	PoolVector<Vector3> vertices;
	PoolVector<Ref<Material>> materials;
	for (int axis = 0; axis < 3; axis++) {
		for (int sign = -1; sign <= 1; sign += 2) {
			const int u = (axis + 1) % 3;
			const int v = (axis + 2) % 3;
			Vector3 q[4];
			const float su[4] = { -1, 1, 1, -1 };
			const float sv[4] = { -1, -1, 1, 1 };
			for (int k = 0; k < 4; k++) {
				q[k][axis] = float(sign) * p_half[axis];
				q[k][u] = su[k] * p_half[u];
				q[k][v] = sv[k] * p_half[v];
				q[k] += p_center;
			}
			// (u, v) counter-clockwise seen from +axis; reversed there for clockwise.
			const int order[2][3] = { { 0, 1, 2 }, { 0, 2, 3 } };
			for (const auto &tri : order) {
				if (sign > 0) {
					vertices.push_back(q[tri[0]]);
					vertices.push_back(q[tri[2]]);
					vertices.push_back(q[tri[1]]);
				} else {
					vertices.push_back(q[tri[0]]);
					vertices.push_back(q[tri[1]]);
					vertices.push_back(q[tri[2]]);
				}
				materials.push_back(p_material);
			}
		}
	}
	CSGBrush brush;
	brush.build_from_faces(vertices, PoolVector<Vector2>(), PoolVector<bool>(), materials, PoolVector<bool>());
	return brush;
}

// Outward normals are (a - c) x (a - b), so the signed tetrahedron sum is negated.
inline double brush_volume(const CSGBrush &p_brush, const Vector3 &p_about = Vector3()) {
	double volume = 0;
	for (int i = 0; i < p_brush.faces.size(); i++) {
		const Vector3 a = p_brush.faces[i].vertices[0] - p_about;
		const Vector3 b = p_brush.faces[i].vertices[1] - p_about;
		const Vector3 c = p_brush.faces[i].vertices[2] - p_about;
		volume -= (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) +
						  double(a.y) * (double(b.z) * c.x - double(b.x) * c.z) +
						  double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
				6.0;
	}
	return volume;
}

inline bool is_closed(const CSGBrush &p_brush) {
	const double here = brush_volume(p_brush);
	const double there = brush_volume(p_brush, Vector3(3.5f, -7.25f, 11.0f));
	return std::fabs(here - there) < 1e-4;
}

inline AABB brush_bounds(const CSGBrush &p_brush) {
	if (p_brush.faces.size() == 0) {
		return AABB();
	}
	AABB box(p_brush.faces[0].vertices[0], Vector3());
	for (int i = 0; i < p_brush.faces.size(); i++) {
		for (int k = 0; k < 3; k++) {
			box.expand_to(p_brush.faces[i].vertices[k]);
		}
	}
	return box;
}

} // namespace csg_test

#endif // ZARVO_CSG_TEST_SUPPORT_H
