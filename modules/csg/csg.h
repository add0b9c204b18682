#ifndef ZARVO_CSG_H
#define ZARVO_CSG_H

// The constructive-solid-geometry kernel: a brush is an unindexed triangle list with
// per-corner UVs, per-face flags and a material table; combine_brushes cuts the faces of
// two brushes along each other's surfaces, welds all pieces into one mesh, classifies
// every piece as inside or outside the other operand by ray parity and keeps the pieces
// the operation asks for.
//
// A face's plane normal is (a - c) x (a - b) of its stored corners; every geometric
// decision uses that winding. The invert flag only travels along.

#include "core/math/aabb.h"
#include "core/math/plane.h"
#include "core/math/transform.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/pool_vector.h"
#include "core/vector.h"
#include "scene/resources/material.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

struct CSGBrush {
	struct BrushFace {
		Vector3 vertices[3];
		Vector2 uvs[3];
		AABB aabb;
		bool smooth = false;
		bool invert = false;
		int material = -1;
	};

	Vector<BrushFace> faces;
	// Never holds a null entry: a face without material has index -1.
	Vector<Ref<Material>> materials;

	// Three vertices per face; the optional per-vertex UVs and per-face smooth, material
	// and invert lists fall back to their defaults when their size does not match.
	void build_from_faces(const PoolVector<Vector3> &p_vertices, const PoolVector<Vector2> &p_uvs,
			const PoolVector<bool> &p_smooth, const PoolVector<Ref<Material>> &p_materials,
			const PoolVector<bool> &p_invert);
	// The winding is kept even when the transform mirrors.
	void copy_transformed(const CSGBrush *p_brush, const Transform &p_xform);
	void regenerate_face_aabbs();
};

// Welds the triangles of both operands on the snap grid and decides, per triangle,
// whether it lies inside the other operand.
struct MergedMesh {
	struct MergedFace {
		bool from_b = false;
		bool inside = false;
		int points[3] = { -1, -1, -1 };
		Vector2 uvs[3];
		bool smooth = false;
		bool invert = false;
		int material_index = -1;
	};

	// Grid cell of a point. The components are kept in 64 bits so that large
	// coordinates over a small snap cannot overflow into another cell.
	struct VertexKey {
		int64_t x = 0;
		int64_t y = 0;
		int64_t z = 0;
		bool operator==(const VertexKey &p_other) const {
			return x == p_other.x && y == p_other.y && z == p_other.z;
		}
	};
	struct VertexKeyHash {
		size_t operator()(const VertexKey &p_key) const;
	};

	struct BVHNode {
		int face = -1;
		int left = -1;
		int right = -1;
		int next = -1;
		Vector3 center;
		AABB aabb;
	};

	Vector<Vector3> points;
	Vector<MergedFace> faces;
	// Material object identity to index, numbered by first insertion.
	std::map<const Material *, int> materials;
	Vector<Ref<Material>> material_list;
	std::unordered_map<VertexKey, int, VertexKeyHash> snap_cache;
	float vertex_snap = 0.0f;

	// False, with a report, for a coordinate whose cell lies beyond the key range.
	static bool make_key(const Vector3 &p_point, float p_snap, VertexKey &r_key);

	void add_triangle(const Vector3 p_points[3], const Vector2 p_uvs[3], bool p_smooth, bool p_invert,
			const Ref<Material> &p_material, bool p_from_b);
	void classify_faces();

	// The tree as the rays walk it: depth first, left before right. An inner node's entry
	// holds its box and the index past its subtree; a leaf group's members follow each
	// other, each with its face.
	struct RayNode {
		Vector3 corner[2]; // minimum, maximum
		int face = -1;
		int skip = 0;
	};
	// What a ray needs of every face, computed once for all the rays.
	struct RayFace {
		Vector3 q0;
		Vector3 e1; // q1 - q0
		Vector3 e2; // q2 - q0
		Vector3 normal;
		bool from_b = false;
	};
	// The crossing distances of one ray, per operand, kept between rays.
	struct RayScratch {
		std::vector<float> distances[2];
	};

	int build_bvh(BVHNode *r_nodes, int *r_leaves, int p_from, int p_count, int p_depth, int &r_max_depth,
			int &r_max_alloc);
	static void flatten_bvh(const BVHNode *p_nodes, int p_node, std::vector<RayNode> &r_flat);
	template <class Ray>
	bool cast_ray(const Ray &p_ray, const std::vector<RayNode> &p_flat, const RayFace *p_faces, RayScratch &r_scratch,
			const Vector3 &p_origin, int p_face_index) const;
	bool is_face_inside(const std::vector<RayNode> &p_flat, const RayFace *p_faces, RayScratch &r_scratch,
			int p_face_index) const;
};

// One face of a brush as a small planar triangulation, refined by every face of the
// other brush that crosses it.
struct SplitFace2D {
	struct SplitVertex {
		Vector2 point;
		Vector2 uv;
	};
	struct SplitTriangle {
		int indices[3] = { 0, 0, 0 };
	};

	// Cutting refines the triangulation; beyond this many triangles a face is taken to be
	// degenerate input (rounding cycles at a tiny snap) and is cut no further.
	static constexpr int MAX_TRIANGLES = 4096;

	Vector<SplitVertex> vertices;
	Vector<SplitTriangle> faces;
	Plane plane;
	Transform to_2d;
	Transform to_3d;
	float vertex_snap2 = 0.0f;

	// Empty: the record of a face that contributes nothing.
	SplitFace2D() {}
	SplitFace2D(const CSGBrush &p_brush, int p_face_index, float p_snap);

	void cut_by_face(const CSGBrush &p_other_brush, int p_other_face_index);
	void emit_to_mesh(MergedMesh &r_mesh, bool p_smooth, bool p_invert, const Ref<Material> &p_material,
			bool p_from_b) const;

	void split_along_segment(const Vector2 p_segment[2], Vector<int> &r_indices);
	// How far beyond the snap distance a point may seem to lie from a nearby edge through
	// rounding, for the given points and this face's vertices.
	float nearness_margin(const Vector2 *p_points, int p_count) const;
	void _add_vertex_idx_sorted(Vector<int> &r_indices, int p_new_vertex_index) const;
	void merge_around_segment(const Vector<int> &p_indices);
	int find_or_add_vertex(const Vector2 &p_point, const Vector2 &p_uv);
};

struct SplitFaceSet {
	std::map<int, SplitFace2D> faces_a;
	std::map<int, SplitFace2D> faces_b;
};

namespace csg_internal {
// The 2D helpers of face splitting; s2 is the squared snap distance.
bool segments_nearly_parallel(const Vector2 &p_a0, const Vector2 &p_a1, const Vector2 &p_b0, const Vector2 &p_b1,
		float p_s2);
bool is_thin_triangle(const Vector2 &p_0, const Vector2 &p_1, const Vector2 &p_2, float p_s2);
Vector2 edge_uv(const Vector2 &p_e0, const Vector2 &p_e1, const Vector2 &p_u0, const Vector2 &p_u1,
		const Vector2 &p_point);
Vector2 triangle_uv(const Vector2 p_corners[3], const Vector2 p_uvs[3], const Vector2 &p_point);
bool point_in_triangle_2d(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c);
// Barycentric test; a plane through the origin is shifted off it one axis at a time.
bool point_in_triangle_3d(Vector3 p_point, Vector3 p_v0, Vector3 p_v1, Vector3 p_v2, int p_shift = 0);
// The ray-triangle test on the corner v0 and the edges e1 = v1 - v0, e2 = v2 - v0; r_t is
// the distance along the ray in units of p_dir.
bool ray_meets_edges(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_e1,
		const Vector3 &p_e2, float &r_t);
bool ray_hits_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1,
		const Vector3 &p_v2, Vector3 *r_hit);
} // namespace csg_internal

enum CSGOperation : int32_t {
	CSG_OPERATION_UNION = 0,
	CSG_OPERATION_INTERSECTION = 1,
	CSG_OPERATION_SUBTRACTION = 2,
};

// The pair step of combine_brushes: cuts face i of A and face j of B by each other when
// they cross.
void update_faces(const CSGBrush &p_brush_a, int p_face_a, const CSGBrush &p_brush_b, int p_face_b,
		SplitFaceSet &r_collection, float p_snap);
// Any operation value other than intersection and subtraction is a union. The snap must
// be above zero; otherwise the result is left empty, with a report.
void combine_brushes(int p_operation, const CSGBrush &p_brush_a, const CSGBrush &p_brush_b, CSGBrush &r_result,
		float p_snap);

#endif // ZARVO_CSG_H
