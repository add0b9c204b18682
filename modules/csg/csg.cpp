/*
 * Combines two triangle brushes by union, intersection or subtraction. combine_brushes pairs the
 * faces whose boxes touch, and update_faces cuts each face of a meeting pair along the trace of
 * the other, in a flat copy kept by SplitFace2D. Pieces and uncut faces are then welded into one
 * MergedMesh, where classify_faces casts rays along face normals to mark the faces inside the
 * other operand. The operation keeps or drops faces by that mark. The face boxes of both brushes
 * must be current before combining, and all faces must be in the mesh before classification.
 */
#include "modules/csg/csg.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/error_macros.h"
#include "core/math/geometry.h"

// ---- Brush ----

void CSGBrush::build_from_faces(const PoolVector<Vector3> &p_vertices, const PoolVector<Vector2> &p_uvs,
		const PoolVector<bool> &p_smooth, const PoolVector<Ref<Material>> &p_materials,
		const PoolVector<bool> &p_invert) {
	// Cleared before the size check, so a vertex count that is not a multiple of 3 leaves the
	// brush without faces.
	faces.clear();

	const int vc = p_vertices.size();
	ERR_FAIL_COND((vc % 3) != 0);

	// Six vertices make two faces, so p_uvs must hold 6 entries and the smooth, material and
	// invert arrays 2 each. An array of any other size is ignored as a whole, and the faces get
	// zero UVs, false flags or material -1.
	const int face_count = vc / 3;
	const int uvc = p_uvs.size();
	const int sc = p_smooth.size();
	const int mc = p_materials.size();
	const int ic = p_invert.size();

	faces.resize(face_count);
	std::map<const Material *, int> material_map;
	Vector<Ref<Material>> material_order;

	PoolVector<Vector3>::Read rv = p_vertices.read();
	PoolVector<Vector2>::Read ruv = p_uvs.read();
	PoolVector<bool>::Read rs = p_smooth.read();
	PoolVector<Ref<Material>>::Read rm = p_materials.read();
	PoolVector<bool>::Read ri = p_invert.read();

	BrushFace *w = faces.ptrw();
	for (int i = 0; i < face_count; i++) {
		BrushFace &f = w[i];
		for (int j = 0; j < 3; j++) {
			f.vertices[j] = rv[i * 3 + j];
			f.uvs[j] = uvc == vc ? ruv[i * 3 + j] : Vector2();
		}
		f.smooth = sc == face_count ? rs[i] : false;
		f.invert = ic == face_count ? ri[i] : false;
		f.material = -1;
		if (mc == face_count && rm[i].is_valid()) {
			const Material *key = rm[i].ptr();
			auto it = material_map.find(key);
			if (it == material_map.end()) {
				// The map's size before the insertion is the next free index. The list grows in
				// the same branch, so index and list position agree: faces with materials A, B, A
				// get 0, 1, 0.
				const int index = material_map.size();
				material_map[key] = index;
				material_order.push_back(rm[i]);
				f.material = index;
			} else {
				f.material = it->second;
			}
		}
	}

	materials = material_order;
	regenerate_face_aabbs();
}

void CSGBrush::copy_transformed(const CSGBrush *p_brush, const Transform &p_xform) {
	faces = p_brush->faces;
	materials = p_brush->materials;

	const int fc = faces.size();
	if (fc == 0) {
		return;
	}
	const BrushFace *r = p_brush->faces.ptr();
	BrushFace *w = faces.ptrw();
	for (int i = 0; i < fc; i++) {
		for (int j = 0; j < 3; j++) {
			w[i].vertices[j] = p_xform.xform(r[i].vertices[j]);
		}
	}
	// The copied boxes still fit the source's corners, so they are rebuilt from the moved ones.
	regenerate_face_aabbs();
}

void CSGBrush::regenerate_face_aabbs() {
	const int fc = faces.size();
	if (fc == 0) {
		return;
	}
	BrushFace *w = faces.ptrw();
	for (int i = 0; i < fc; i++) {
		// Growing starts from a box of no size at the first corner; a default box would take the
		// origin in as well.
		w[i].aabb = AABB(w[i].vertices[0], Vector3());
		w[i].aabb.expand_to(w[i].vertices[1]);
		w[i].aabb.expand_to(w[i].vertices[2]);
	}
}

// ---- Helpers ----

namespace csg_internal {

bool segments_nearly_parallel(const Vector2 &p_a0, const Vector2 &p_a1, const Vector2 &p_b0, const Vector2 &p_b1,
		float p_s2) {
	const Vector2 u = p_a1 - p_a0;
	const Vector2 w = p_b1 - p_b0;
	const float uu = u.length_squared();
	const float ww = w.length_squared();
	// A segment shorter than the snap has no dependable direction and counts as parallel. This
	// also keeps the division below away from zero. p_s2 is the snap distance squared.
	if (uu < p_s2 || ww < p_s2) {
		return true;
	}
	const float k = u.dot(w);
	// The squared distance by which the shorter segment leaves the longer one's line.
	const float m = uu > ww ? ww - k * k / uu : uu - k * k / ww;
	// For u = (10, 0) and w = (1, 0.1), k is 10 and m is 1.01 - 100 / 100 = 0.01, the square of
	// the 0.1 by which w strays from u's line.
	return m < p_s2;
}

bool is_thin_triangle(const Vector2 &p_0, const Vector2 &p_1, const Vector2 &p_2, float p_s2) {
	// Twice the signed area: a clockwise triangle is always thin.
	const float det = p_0.x * p_1.y - p_0.x * p_2.y + p_0.y * p_2.x - p_0.y * p_1.x + p_1.x * p_2.y - p_1.y * p_2.x;
	// Corners (0, 0), (1, 0), (0, 1) give 1 and the reverse order gives -1, so callers must pass
	// counter-clockwise corners for the answer to mean thinness.
	return det < p_s2;
}

Vector2 edge_uv(const Vector2 &p_e0, const Vector2 &p_e1, const Vector2 &p_u0, const Vector2 &p_u1,
		const Vector2 &p_point) {
	const float len = (p_e1 - p_e0).length();
	if (double(len) < 1e-5) {
		return p_u0;
	}
	// The share of the edge's length up to the point: (1, 0) on an edge from (0, 0) to (4, 0)
	// gives 0.25. The point is expected to lie on the edge, as f is not clamped.
	const float f = (p_point - p_e0).length() / len;
	return p_u0 + (p_u1 - p_u0) * f;
}

Vector2 triangle_uv(const Vector2 p_corners[3], const Vector2 p_uvs[3], const Vector2 &p_point) {
	// A point at a corner takes that corner's UV unchanged, free of rounding in the weights below.
	for (int i = 0; i < 3; i++) {
		if (double((p_point - p_corners[i]).length_squared()) < 1e-10) {
			return p_uvs[i];
		}
	}
	const Vector2 e1 = p_corners[1] - p_corners[0];
	const Vector2 e2 = p_corners[2] - p_corners[0];
	const Vector2 q = p_point - p_corners[0];
	const float d11 = e1.dot(e1);
	const float d12 = e1.dot(e2);
	const float d22 = e2.dot(e2);
	const float q1 = q.dot(e1);
	const float q2 = q.dot(e2);
	const float scale = d11 * d22 - d12 * d12;
	// Zero when the corners lie on one line, where no weights exist.
	if (scale == 0) {
		return p_uvs[0];
	}
	// With corners (0, 0), (2, 0), (0, 2) and the point (1, 0.5), scale is 16, beta 8 / 16 = 0.5
	// and gamma 4 / 16 = 0.25, which leaves 0.25 for the first corner.
	const float beta = (d22 * q1 - d12 * q2) / scale;
	const float gamma = (d11 * q2 - d12 * q1) / scale;
	return p_uvs[0] * (1.0f - beta - gamma) + p_uvs[1] * beta + p_uvs[2] * gamma;
}

// The cross products agree in sign when the point is inside, whatever the winding. A product of
// zero counts as negative, so with counter-clockwise corners a point exactly on an edge is
// outside; cut_by_face deals with points near edges before it asks.
bool point_in_triangle_2d(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c) {
	const Vector2 a = p_a - p_point;
	const Vector2 b = p_b - p_point;
	const Vector2 c = p_c - p_point;
	const bool ab = a.cross(b) > 0;
	const bool bc = b.cross(c) > 0;
	const bool ca = c.cross(a) > 0;
	return ab == bc && bc == ca;
}

static float det3(const Vector3 &p_0, const Vector3 &p_1, const Vector3 &p_2) {
	return p_0.x * (p_1.y * p_2.z - p_1.z * p_2.y) + p_0.y * (p_1.z * p_2.x - p_1.x * p_2.z) +
			p_0.z * (p_1.x * p_2.y - p_1.y * p_2.x);
}

// Writes the point as u * v0 + v * v1 + w * v2 by Cramer's rule. It lies in the triangle's plane
// when the weights add up to 1, and in the triangle when none is also negative. The determinant
// vanishes if the plane passes through the origin, hence the shifts. A triangle without area keeps
// it near zero through the shifts and ends as a miss.
bool point_in_triangle_3d(Vector3 p_point, Vector3 p_v0, Vector3 p_v1, Vector3 p_v2, int p_shift) {
	// Loops instead of recursing; each turn moves the plane off the origin along one axis.
	for (int k = p_shift;; k++) {
		const float det = det3(p_v0, p_v1, p_v2);
		if (std::fabs(double(det)) < 0.00001) {
			if (k >= 3) {
				return false;
			}
			p_point[k] += 1.0f;
			p_v0[k] += 1.0f;
			p_v1[k] += 1.0f;
			p_v2[k] += 1.0f;
			continue;
		}
		const float u = det3(p_point, p_v1, p_v2) / det;
		const float v = det3(p_v0, p_point, p_v2) / det;
		const float w = det3(p_v0, p_v1, p_point) / det;
		const float s = u + v + w;
		if (s != 1.0f) {
			float tolerance = float(double(std::fabs(s)) * 0.00001);
			if (double(tolerance) < 0.00001) {
				tolerance = 0.00001f;
			}
			if (!(std::fabs(s - 1.0f) < tolerance)) {
				return false;
			}
		}
		return u >= 0 && v >= 0 && w >= 0;
	}
}

// The Moller-Trumbore test: u and v place the hit along the two edges and t is its distance in
// lengths of p_dir. From (0.25, 0.25, -2) along +z onto edges (1, 0, 0) and (0, 1, 0) at the
// origin, u and v are 0.25 and t is 2. The slack of 1e-5 on u and v keeps a ray through a shared
// edge from slipping between two triangles; record_distance merges the double hit that can follow.
// r_t is written only on a hit.
bool ray_meets_edges(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_e1,
		const Vector3 &p_e2, float &r_t) {
	const Vector3 g = p_dir.cross(p_e2);
	const float a = p_e1.dot(g);
	// The ray runs almost parallel to the triangle's plane, and k would blow up.
	if (std::fabs(double(a)) < 1e-5) {
		return false;
	}
	const float k = 1.0f / a;
	const Vector3 t0 = p_from - p_v0;
	const float u = k * t0.dot(g);
	if (u < -1e-5f || double(u) > 1.0 + 1e-5) {
		return false;
	}
	const Vector3 r = t0.cross(p_e1);
	const float v = k * p_dir.dot(r);
	if (v < -1e-5f || double(u + v) > 1.0 + 1e-5) {
		return false;
	}
	const float t = k * p_e2.dot(r);
	// A triangle through the ray's origin is not a crossing.
	if (t >= 1e-5f) {
		r_t = t;
		return true;
	}
	return false;
}

bool ray_hits_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1,
		const Vector3 &p_v2, Vector3 *r_hit) {
	float t;
	if (!ray_meets_edges(p_from, p_dir, p_v0, p_v1 - p_v0, p_v2 - p_v0, t)) {
		return false;
	}
	*r_hit = p_from + p_dir * t;
	return true;
}

} // namespace csg_internal

using namespace csg_internal;

// ---- Merged mesh ----

size_t MergedMesh::VertexKeyHash::operator()(const VertexKey &p_key) const {
	uint32_t h = 5381;
	h = h * 33 + uint32_t(p_key.x);
	h = h * 33 + uint32_t(p_key.y);
	h = h * 33 + uint32_t(p_key.z);
	// The high halves only matter for keys beyond the 32-bit range.
	h = h * 33 + uint32_t(uint64_t(p_key.x) >> 32) + uint32_t(uint64_t(p_key.y) >> 32) * 7 +
			uint32_t(uint64_t(p_key.z) >> 32) * 13;
	return h == 0 ? 1 : h;
}

bool MergedMesh::make_key(const Vector3 &p_point, float p_snap, VertexKey &r_key) {
	// 2^62: far beyond any coordinate over any snap a scene uses, still exact in int64.
	static constexpr double KEY_LIMIT = 4611686018427387904.0;
	const double s = p_snap;
	int64_t k[3];
	for (int i = 0; i < 3; i++) {
		// The shift moves the cell borders off the multiples of the snap, so rounding noise around
		// such a coordinate stays in one cell. With snap 0.1, 0.9999 and 1.0 both give 10, while
		// 1.07 gives 11. Truncation goes towards zero, so the cell around 0 is twice as wide as
		// the others.
		const double q = std::trunc((double(p_point[i]) + s * 0.31234) / s);
		// Written as a negated range test so that NaN, which fails every comparison, is refused as
		// well.
		if (!(q > -KEY_LIMIT && q < KEY_LIMIT)) {
			ERR_FAIL_V_MSG(false, "Vertex coordinate lies beyond the range of the snap grid.");
		}
		k[i] = int64_t(q);
	}
	r_key.x = k[0];
	r_key.y = k[1];
	r_key.z = k[2];
	return true;
}

void MergedMesh::add_triangle(const Vector3 p_points[3], const Vector2 p_uvs[3], bool p_smooth, bool p_invert,
		const Ref<Material> &p_material, bool p_from_b) {
	int indices[3];
	for (int i = 0; i < 3; i++) {
		VertexKey key;
		if (!make_key(p_points[i], vertex_snap, key)) {
			return;
		}
		// The first point to reach a cell stands for later ones in it, so faces of both brushes
		// share an index where they meet. The lookup is by cell, not by distance: two close points
		// on either side of a border stay separate.
		auto it = snap_cache.find(key);
		if (it != snap_cache.end()) {
			indices[i] = it->second;
		} else {
			indices[i] = points.size();
			points.push_back(p_points[i]);
			snap_cache.emplace(key, indices[i]);
		}
	}

	// Corners welded together: the triangle collapsed.
	if (indices[0] == indices[1] || indices[0] == indices[2] || indices[1] == indices[2]) {
		return;
	}

	// Looked up only after the collapse check, so a dropped triangle adds no material to the list.
	int material_index = -1;
	if (p_material.is_valid()) {
		auto it = materials.find(p_material.ptr());
		if (it != materials.end()) {
			material_index = it->second;
		} else {
			material_index = materials.size();
			materials[p_material.ptr()] = material_index;
			material_list.push_back(p_material);
		}
	}

	MergedFace face;
	face.from_b = p_from_b;
	// Stays false unless classify_faces casts a ray for this face and finds otherwise.
	face.inside = false;
	for (int i = 0; i < 3; i++) {
		face.points[i] = indices[i];
		face.uvs[i] = p_uvs[i];
	}
	face.smooth = p_smooth;
	face.invert = p_invert;
	face.material_index = material_index;
	faces.push_back(face);
}

static bool boxes_overlap(const AABB &p_a, const AABB &p_b) {
	const Vector3 a_end = p_a.get_end();
	const Vector3 b_end = p_b.get_end();
	for (int i = 0; i < 3; i++) {
		// Strict comparisons, so boxes that only touch count as overlapping.
		if (p_a.position[i] > b_end[i] || p_b.position[i] > a_end[i]) {
			return false;
		}
	}
	return true;
}

// Grows p_box to hold p_other, in the same arithmetic as AABB::merge (minimum corner and
// size, the far corners taken as position + size).
static inline void merge_box(AABB &r_box, const AABB &p_other) {
	for (int i = 0; i < 3; i++) {
		const float end = r_box.position[i] + r_box.size[i];
		const float other_end = p_other.position[i] + p_other.size[i];
		const float lo = MIN(r_box.position[i], p_other.position[i]);
		const float hi = MAX(end, other_end);
		r_box.position[i] = lo;
		r_box.size[i] = hi - lo;
	}
}

// Builds the tree over r_leaves[p_from, p_from + p_count) and returns the index of its root, or -1
// for an empty range. Leaves sit at the start of r_nodes, and inner nodes take the next free slot
// after both children are built. With 20 faces the halves of 10 split into groups of 5, and the
// inner nodes get 20, 21 and, for the root, 22.
int MergedMesh::build_bvh(BVHNode *r_nodes, int *r_leaves, int p_from, int p_count, int p_depth, int &r_max_depth,
		int &r_max_alloc) {
	if (p_depth > r_max_depth) {
		r_max_depth = p_depth;
	}
	if (p_count == 0) {
		return -1;
	}
	if (p_count <= 8) {
		// Small groups are walked linearly through their next links.
		for (int i = 0; i < p_count - 1; i++) {
			r_nodes[r_leaves[p_from + i]].next = r_leaves[p_from + i + 1];
		}
		return r_leaves[p_from];
	}

	AABB box = r_nodes[r_leaves[p_from]].aabb;
	for (int i = 1; i < p_count; i++) {
		merge_box(box, r_nodes[r_leaves[p_from + i]].aabb);
	}
	int axis = 0;
	if (box.size.y > box.size.x) {
		axis = 1;
	}
	if (box.size.z > MAX(box.size.x, box.size.y)) {
		axis = 2;
	}

	int *first = r_leaves + p_from;
	// Puts the median centre in the middle with smaller ones before it, without a full sort.
	// Halving by count rather than by position bounds the depth even when many centres coincide.
	std::nth_element(first, first + p_count / 2, first + p_count,
			[r_nodes, axis](int p_a, int p_b) { return r_nodes[p_a].center[axis] < r_nodes[p_b].center[axis]; });

	const int left = build_bvh(r_nodes, r_leaves, p_from, p_count / 2, p_depth + 1, r_max_depth, r_max_alloc);
	const int right = build_bvh(r_nodes, r_leaves, p_from + p_count / 2, p_count - p_count / 2, p_depth + 1,
			r_max_depth, r_max_alloc);

	const int index = r_max_alloc++;
	BVHNode &node = r_nodes[index];
	node.face = -1;
	node.left = left;
	node.right = right;
	node.next = -1;
	node.aabb = box;
	node.center = box.position + box.size * 0.5f;
	return index;
}

// Writes the tree parent first, then its left and right subtrees, so that cast_ray can walk it
// with a single index and no stack. The members of a leaf group are written one after another
// without a box of their own.
void MergedMesh::flatten_bvh(const BVHNode *p_nodes, int p_node, std::vector<RayNode> &r_flat) {
	const BVHNode &node = p_nodes[p_node];
	if (node.face >= 0) {
		for (int n = p_node; n >= 0; n = p_nodes[n].next) {
			RayNode entry;
			entry.corner[0] = p_nodes[n].aabb.position;
			entry.corner[1] = p_nodes[n].aabb.position + p_nodes[n].aabb.size;
			entry.face = p_nodes[n].face;
			r_flat.push_back(entry);
		}
		return;
	}
	const size_t at = r_flat.size();
	RayNode entry;
	entry.corner[0] = node.aabb.position;
	entry.corner[1] = node.aabb.position + node.aabb.size;
	entry.face = -1;
	r_flat.push_back(entry);
	if (node.left >= 0) {
		flatten_bvh(p_nodes, node.left, r_flat);
	}
	if (node.right >= 0) {
		flatten_bvh(p_nodes, node.right, r_flat);
	}
	// The end of the subtree is known only now. The entry is reached by index because the
	// push_back calls may have moved the array. Ten faces in two groups of 5 put the root at 0
	// with skip 11.
	r_flat[at].skip = int(r_flat.size());
}

// A ray through an edge shared by two triangles hits both at the same distance, and counting that
// twice would upset the parity. The tolerance is 1e-5, relative above a distance of 1: 200 and
// 200.001 lie within 0.002 and merge.
static void record_distance(std::vector<float> &r_list, float p_distance) {
	for (float e : r_list) {
		if (e == p_distance || std::fabs(p_distance - e) < MAX(1e-5f * std::fabs(e), 1e-5f)) {
			return;
		}
	}
	r_list.push_back(p_distance);
}

static Vector3 face_normal(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
	// Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, -1): the normal points to the side from
	// which the corners run clockwise.
	return (p_a - p_c).cross(p_a - p_b).normalized();
}

namespace {

// The slab test of AABB::intersects_ray with the reciprocals of the direction; ZERO has
// bit i set when component i of the direction is zero, so that the ray lies within or
// beside that slab whatever the distance. A ray starting inside a box meets it. Of each
// slab the corner nearer along the ray is taken first, so no pair needs swapping.
template <int ZERO>
struct SlabRay {
	Vector3 from;
	Vector3 inv;
	int near_corner[3] = { 0, 0, 0 };

	SlabRay(const Vector3 &p_from, const Vector3 &p_dir) :
			from(p_from) {
		for (int i = 0; i < 3; i++) {
			if (!(ZERO & (1 << i))) {
				inv[i] = 1.0f / p_dir[i];
				near_corner[i] = inv[i] < 0 ? 1 : 0;
			}
		}
	}

	bool meets(const Vector3 p_corner[2]) const {
		float near = -1e20f;
		float far = 1e20f;
		bool beside = false;
		for (int i = 0; i < 3; i++) {
			if (ZERO & (1 << i)) {
				beside = beside || from[i] < p_corner[0][i] || from[i] > p_corner[1][i];
				continue;
			}
			const float c1 = (p_corner[near_corner[i]][i] - from[i]) * inv[i];
			const float c2 = (p_corner[1 - near_corner[i]][i] - from[i]) * inv[i];
			near = MAX(near, c1);
			far = MIN(far, c2);
		}
		// The ray is in the box between the last slab it enters and the first one it leaves. A
		// negative far value means the whole box lies behind the origin.
		return !beside && !(near > far || far < 0);
	}
};

// The same test by division, for a direction with a component so small that its
// reciprocal overflows.
struct DividingRay {
	Vector3 from;
	Vector3 dir;

	DividingRay(const Vector3 &p_from, const Vector3 &p_dir) :
			from(p_from), dir(p_dir) {}

	bool meets(const Vector3 p_corner[2]) const {
		return AABB(p_corner[0], p_corner[1] - p_corner[0]).intersects_ray(from, dir);
	}
};

} // namespace

// Tells whether the ray from the face along its normal crosses an odd number of surfaces. Leaving
// a closed brush outwards, the ray crosses that brush an even number of times, so an odd total
// comes from starting within the other operand.
template <class Ray>
bool MergedMesh::cast_ray(const Ray &p_ray, const std::vector<RayNode> &p_flat, const RayFace *p_faces,
		RayScratch &r_scratch, const Vector3 &p_origin, int p_face_index) const {
	const Vector3 *pts = points.ptr();
	const MergedFace *all_faces = faces.ptr();
	const bool from_b = all_faces[p_face_index].from_b;
	const Vector3 &dir = p_faces[p_face_index].normal;
	std::vector<float> *distances = r_scratch.distances;
	// One list for each operand, so surfaces of A and B at the same distance count as two
	// crossings instead of merging into one.
	distances[0].clear();
	distances[1].clear();

	// The tree in depth-first order, left before right: a box the ray misses skips its
	// subtree, the members of a leaf group follow each other.
	const RayNode *nodes = p_flat.data();
	const int count = int(p_flat.size());
	int at = 0;
	while (at < count) {
		const RayNode &node = nodes[at];
		if (node.face < 0) {
			at = p_ray.meets(node.corner) ? at + 1 : node.skip;
			continue;
		}
		at++;
		// The face itself is passed over, since the ray starts on it.
		if (node.face == p_face_index || !p_ray.meets(node.corner)) {
			continue;
		}
		const RayFace &other = p_faces[node.face];
		const int list = other.from_b ? 1 : 0;
		// With no other crossings, a union drops A's copy of such a pair and keeps B's, an
		// intersection does the reverse, and a subtraction drops both. Coincident faces that look
		// opposite ways are not caught here; ray_meets_edges ignores them because they pass
		// through the ray's origin.
		if (double((other.normal - dir).length_squared()) < 1e-10) {
			const int *q = all_faces[node.face].points;
			if (point_in_triangle_3d(p_origin, pts[q[0]], pts[q[1]], pts[q[2]])) {
				// Coincident same-facing faces: only A's face counts the other as a
				// crossing, so exactly one of the pair survives a union.
				if (!from_b) {
					record_distance(distances[list], 0.0f);
				}
				continue;
			}
		}
		float t;
		if (ray_meets_edges(p_origin, dir, other.q0, other.e1, other.e2, t)) {
			const Vector3 hit = p_origin + dir * t;
			record_distance(distances[list], (hit - p_origin).length());
		}
	}
	return ((distances[0].size() + distances[1].size()) & 1) == 1;
}

bool MergedMesh::is_face_inside(const std::vector<RayNode> &p_flat, const RayFace *p_faces, RayScratch &r_scratch,
		int p_face_index) const {
	const Vector3 *pts = points.ptr();
	const MergedFace &face = faces[p_face_index];
	const Vector3 &p0 = pts[face.points[0]];
	const Vector3 &p1 = pts[face.points[1]];
	const Vector3 &p2 = pts[face.points[2]];
	const Vector3 origin = (p0 + p1 + p2) / 3.0f;
	const Vector3 &dir = p_faces[p_face_index].normal;

	// Bit i marks a zero component, so a normal along z gives 1 + 2 = 3. SlabRay takes the mask as
	// a template argument, which is why the switch spells out each of the eight values.
	int zero = 0;
	for (int i = 0; i < 3; i++) {
		if (dir[i] == 0) {
			zero |= 1 << i;
		} else if (!std::isfinite(1.0f / dir[i])) {
			return cast_ray(DividingRay(origin, dir), p_flat, p_faces, r_scratch, origin, p_face_index);
		}
	}
	switch (zero) {
#define CSG_CAST_CASE(m_zero) \
	case m_zero:              \
		return cast_ray(SlabRay<m_zero>(origin, dir), p_flat, p_faces, r_scratch, origin, p_face_index);
		CSG_CAST_CASE(0)
		CSG_CAST_CASE(1)
		CSG_CAST_CASE(2)
		CSG_CAST_CASE(3)
		CSG_CAST_CASE(4)
		CSG_CAST_CASE(5)
		CSG_CAST_CASE(6)
		CSG_CAST_CASE(7)
#undef CSG_CAST_CASE
	}
	return false;
}

// Marks the faces that lie inside the other operand. It first bounds each face and each operand,
// returns early when the operands cannot meet, and otherwise builds one tree over the faces of
// both and casts rays through it.
void MergedMesh::classify_faces() {
	const int n = faces.size();
	if (n == 0) {
		return;
	}
	const double s = vertex_snap;
	// n leaves need fewer than n inner nodes, so the array does not run out and pointers into it
	// stay valid while the tree grows.
	std::vector<BVHNode> nodes(size_t(n) * 3);
	const Vector3 *pts = points.ptr();
	const MergedFace *f = faces.ptr();

	AABB box[2];
	bool has_box[2] = { false, false };
	for (int i = 0; i < n; i++) {
		BVHNode &leaf = nodes[i];
		leaf.face = i;
		AABB aabb(pts[f[i].points[0]], Vector3());
		aabb.expand_to(pts[f[i].points[1]]);
		aabb.expand_to(pts[f[i].points[2]]);
		leaf.center = aabb.position + aabb.size * 0.5f;
		// A face in an axis plane has a box without thickness. Growing it by the snap on each side
		// keeps rounding in the slab test from losing it.
		for (int k = 0; k < 3; k++) {
			aabb.position[k] -= vertex_snap;
			aabb.size[k] = float(double(aabb.size[k]) + s * 2.0);
		}
		leaf.aabb = aabb;

		const int side = f[i].from_b ? 1 : 0;
		if (has_box[side]) {
			merge_box(box[side], aabb);
		} else {
			box[side] = aabb;
		}
		has_box[side] = true;
	}

	// One operand empty, or the operands' boxes apart: nothing can be inside.
	if (!has_box[0] || !has_box[1] || !boxes_overlap(box[0], box[1])) {
		return;
	}
	const AABB intersection = box[0].intersection(box[1]);
	if (intersection.size == Vector3()) {
		return;
	}

	std::vector<int> leaves(n);
	for (int i = 0; i < n; i++) {
		leaves[i] = i;
	}
	int max_depth = 0;
	int max_alloc = n;
	const int root = build_bvh(nodes.data(), leaves.data(), 0, n, 1, max_depth, max_alloc);
	std::vector<RayNode> flat;
	flat.reserve(max_alloc);
	flatten_bvh(nodes.data(), root, flat);

	// Edges and normals are worked out once, as each cast may read them for many faces. The
	// entries share their index with faces, which cast_ray relies on.
	std::vector<RayFace> ray_faces(n);
	for (int i = 0; i < n; i++) {
		const Vector3 &q0 = pts[f[i].points[0]];
		const Vector3 &q1 = pts[f[i].points[1]];
		const Vector3 &q2 = pts[f[i].points[2]];
		ray_faces[i].q0 = q0;
		ray_faces[i].e1 = q1 - q0;
		ray_faces[i].e2 = q2 - q0;
		ray_faces[i].normal = face_normal(q0, q1, q2);
		ray_faces[i].from_b = f[i].from_b;
	}
	RayScratch scratch;
	MergedFace *w = faces.ptrw();
	for (int i = 0; i < n; i++) {
		// A face outside the common region of both operands cannot be inside the other, so it
		// keeps inside = false without a ray.
		if (boxes_overlap(nodes[i].aabb, intersection)) {
			w[i].inside = is_face_inside(flat, ray_faces.data(), scratch, i);
		}
	}
}

// ---- Planar face splitting ----

SplitFace2D::SplitFace2D(const CSGBrush &p_brush, int p_face_index, float p_snap) {
	const CSGBrush::BrushFace &face = p_brush.faces[p_face_index];
	const Vector3 &a = face.vertices[0];
	const Vector3 &b = face.vertices[1];
	const Vector3 &c = face.vertices[2];

	plane.normal = face_normal(a, b, c);
	plane.d = plane.normal.dot(a);

	// The frame has its origin at the first corner, and x and y are chosen so that the corners run
	// counter-clockwise in 2D. is_thin_triangle depends on this: with y reversed, each triangle
	// would count as thin and cut_by_face would skip it.
	const Vector3 x = (b - c).normalized();
	const Vector3 y = x.cross(plane.normal).normalized();
	to_3d.basis.set_axis(0, x);
	to_3d.basis.set_axis(1, y);
	to_3d.basis.set_axis(2, plane.normal);
	to_3d.origin = a;
	to_2d = to_3d.affine_inverse();

	for (int i = 0; i < 3; i++) {
		SplitVertex v;
		const Vector3 p = to_2d.xform(face.vertices[i]);
		v.point = Vector2(p.x, p.y);
		v.uv = face.uvs[i];
		vertices.push_back(v);
	}
	SplitTriangle t;
	t.indices[0] = 0;
	t.indices[1] = 1;
	t.indices[2] = 2;
	faces.push_back(t);
	vertex_snap2 = p_snap * p_snap;
}

// Returns the first vertex closer than the snap, with its own UV; p_uv is used only for a new
// vertex. Adding one may move the array, so callers must fetch references to vertices again
// afterwards.
int SplitFace2D::find_or_add_vertex(const Vector2 &p_point, const Vector2 &p_uv) {
	const int count = vertices.size();
	const SplitVertex *r = vertices.ptr();
	for (int i = 0; i < count; i++) {
		if ((r[i].point - p_point).length_squared() < vertex_snap2) {
			return i;
		}
	}
	SplitVertex v;
	v.point = p_point;
	v.uv = p_uv;
	vertices.push_back(v);
	return count;
}

// Keeps r_indices in order along the line the vertices lie on, which merge_around_segment needs to
// know the chain's two ends. Indices already listed are ignored, and so is -1, which cut_by_face
// passes for a trace point that found no place.
void SplitFace2D::_add_vertex_idx_sorted(Vector<int> &r_indices, int p_new_vertex_index) const {
	if (p_new_vertex_index < 0 || r_indices.has(p_new_vertex_index)) {
		return;
	}
	ERR_FAIL_COND(p_new_vertex_index >= vertices.size());

	if (r_indices.size() == 0) {
		r_indices.push_back(p_new_vertex_index);
		return;
	}
	const Vector2 &new_point = vertices[p_new_vertex_index].point;
	const Vector2 &first = vertices[r_indices[0]].point;
	const Vector2 &other = r_indices.size() == 1 ? new_point : vertices[r_indices[r_indices.size() - 1]].point;
	// Order is judged on the axis along which the chain extends more, since on the other one the
	// coordinates may be nearly equal. Between vertices at x = 0 and x = 4 on a flat line, one at
	// x = 1 goes in at position 1.
	const int axis = std::fabs(other.x - first.x) < std::fabs(other.y - first.y) ? 1 : 0;

	if (first[axis] > new_point[axis]) {
		r_indices.insert(0, p_new_vertex_index);
		return;
	}
	for (int k = 1; k < r_indices.size(); k++) {
		if (new_point[axis] < vertices[r_indices[k]].point[axis]) {
			r_indices.insert(k, p_new_vertex_index);
			return;
		}
	}
	r_indices.push_back(p_new_vertex_index);
}

// Replaces triangle p_t, split at vertex p_new on its edge p_edge, by the two triangles
// on either side of the line from p_new to the opposite corner.
static void split_triangle_at_edge(Vector<SplitFace2D::SplitTriangle> &r_faces, int p_t, int p_edge, int p_new) {
	// Both pieces keep the winding: (0, 1, 2) cut on edge 0 by vertex 3 becomes (3, 1, 2) and (2,
	// 0, 3). They take the places p_t and p_t + 1, so a caller that walks by index meets them
	// next.
	const SplitFace2D::SplitTriangle old = r_faces[p_t];
	const int c0 = old.indices[p_edge];
	const int c1 = old.indices[(p_edge + 1) % 3];
	const int opp = old.indices[(p_edge + 2) % 3];
	SplitFace2D::SplitTriangle first;
	first.indices[0] = p_new;
	first.indices[1] = c1;
	first.indices[2] = opp;
	SplitFace2D::SplitTriangle second;
	second.indices[0] = opp;
	second.indices[1] = c0;
	second.indices[2] = p_new;
	r_faces.write_access[p_t] = first;
	r_faces.insert(p_t + 1, second);
}

float SplitFace2D::nearness_margin(const Vector2 *p_points, int p_count) const {
	// Largest coordinate among the given points and the face's vertices. With snap 0.001 and a
	// reach of 10 the margin is 0.002 + 0.0001 = 0.0021.
	float reach = 0;
	for (int i = 0; i < p_count; i++) {
		reach = MAX(reach, MAX(std::fabs(p_points[i].x), std::fabs(p_points[i].y)));
	}
	const SplitVertex *r = vertices.ptr();
	for (int i = 0; i < vertices.size(); i++) {
		reach = MAX(reach, MAX(std::fabs(r[i].point.x), std::fabs(r[i].point.y)));
	}
	// Rounding in the closest-point and crossing computations stays within a few units
	// in the last place of the largest coordinate; the margin covers it many times over.
	return 2.0f * std::sqrt(vertex_snap2) + 1e-5f * reach + 1e-30f;
}

// Whether the boxes of two point sets, the first grown by p_margin, are apart on an axis.
static inline bool apart(const Vector2 &p_lo, const Vector2 &p_hi, const Vector2 &p_a, const Vector2 &p_b) {
	return MAX(p_a.x, p_b.x) < p_lo.x || MIN(p_a.x, p_b.x) > p_hi.x || MAX(p_a.y, p_b.y) < p_lo.y ||
			MIN(p_a.y, p_b.y) > p_hi.y;
}

// Cuts the triangle edges that the segment crosses or ends on, and collects the vertices on it in
// r_indices. After a cut the same index is examined again, so the new pieces are cut in turn
// before the walk moves on.
void SplitFace2D::split_along_segment(const Vector2 p_segment[2], Vector<int> &r_indices) {
	// Each accepted crossing adds one triangle; a budget far above what a sound
	// triangulation needs stops rounding cycles on degenerate input.
	int budget = MIN(64 + 16 * (faces.size() + vertices.size()), MAX_TRIANGLES);
	// An edge whose box stays beyond the margin around the segment's box has no point near
	// either end of the segment and does not cross it: it yields no candidate.
	const float margin = nearness_margin(p_segment, 2);
	const Vector2 lo(MIN(p_segment[0].x, p_segment[1].x) - margin, MIN(p_segment[0].y, p_segment[1].y) - margin);
	const Vector2 hi(MAX(p_segment[0].x, p_segment[1].x) + margin, MAX(p_segment[0].y, p_segment[1].y) + margin);
	int t = 0;
	while (t < faces.size()) {
		bool split = false;
		for (int e = 0; e < 3 && !split; e++) {
			const int c0 = faces[t].indices[e];
			const int c1 = faces[t].indices[(e + 1) % 3];
			const Vector2 edge[2] = { vertices[c0].point, vertices[c1].point };
			if (apart(lo, hi, edge[0], edge[1])) {
				continue;
			}

			Vector2 x;
			// The segment's ends are tried before the crossing test, because an end that stops
			// just short of an edge does not cross it but still has to be joined to it.
			const Vector2 closest0 = Geometry::get_closest_point_to_segment_2d(p_segment[0], edge);
			if ((closest0 - p_segment[0]).length_squared() < vertex_snap2) {
				x = closest0;
			} else {
				const Vector2 closest1 = Geometry::get_closest_point_to_segment_2d(p_segment[1], edge);
				if ((closest1 - p_segment[1]).length_squared() < vertex_snap2) {
					x = closest1;
				} else if (!Geometry::segment_intersects_segment_2d(p_segment[0], p_segment[1], edge[0], edge[1],
								   &x)) {
					continue;
				}
			}

			// A hit at either corner of the edge needs no new vertex, and an edge that runs along
			// the segment has no single crossing point.
			if ((x - edge[0]).length_squared() < vertex_snap2 || (x - edge[1]).length_squared() < vertex_snap2 ||
					segments_nearly_parallel(p_segment[0], p_segment[1], edge[0], edge[1], vertex_snap2)) {
				continue;
			}

			if (budget-- <= 0 || faces.size() >= MAX_TRIANGLES) {
				ERR_FAIL_MSG("Segment insertion does not settle; the face keeps its triangulation so far.");
			}
			const int new_index =
					find_or_add_vertex(x, edge_uv(edge[0], edge[1], vertices[c0].uv, vertices[c1].uv, x));
			const int opp = faces[t].indices[(e + 2) % 3];
			_add_vertex_idx_sorted(r_indices, new_index);
			// The cut point fell on the opposite corner, so the triangle is flat and goes. Index t
			// then holds the next one, which is why split is set here too.
			if (new_index == opp) {
				faces.remove(t);
			} else {
				const Vector2 &opp_point = vertices[opp].point;
				const Vector2 closest = Geometry::get_closest_point_to_segment_2d(opp_point, p_segment);
				// A corner that already lies on the segment belongs to the chain although no edge
				// is cut there.
				if ((closest - opp_point).length_squared() < vertex_snap2) {
					_add_vertex_idx_sorted(r_indices, opp);
				}
				split_triangle_at_edge(faces, t, e, new_index);
			}
			split = true;
		}
		if (!split) {
			t++;
		}
	}
}

// Frees the segment of its inner vertices by folding the triangles around each one onto an end of
// the chain, so that the segment becomes an edge of the triangulation. With two entries or fewer
// there is nothing between the ends.
void SplitFace2D::merge_around_segment(const Vector<int> &p_indices) {
	const int segments = p_indices.size() - 1;
	if (segments < 2) {
		return;
	}
	Vector<int> degenerate_points;
	for (int pos = 1; pos < segments; pos++) {
		int target;
		int inner;
		// For six entries segments is 5: positions 1 and 2 fold entries 1 and 2 onto entry 0, then
		// positions 3 and 4 fold entries 4 and 3 onto entry 5.
		if (pos > segments / 2) {
			// The second half folds onto the far end, worked from there inwards.
			target = p_indices[segments];
			inner = p_indices[segments + segments / 2 - pos];
		} else {
			target = p_indices[0];
			inner = p_indices[pos];
		}

		Vector<int> collected_faces;
		Vector<int> collected_corners;
		for (int t = 0; t < faces.size(); t++) {
			for (int k = 0; k < 3; k++) {
				if (faces[t].indices[k] == inner) {
					collected_faces.push_back(t);
					collected_corners.push_back(k);
				}
			}
		}
		for (int c = 0; c < collected_faces.size(); c++) {
			const SplitTriangle tri = faces[collected_faces[c]];
			const int k = collected_corners[c];
			const int o0 = tri.indices[(k + 1) % 3];
			const int o1 = tri.indices[(k + 2) % 3];
			// A triangle that already has the target as a corner would fold to a line, so it gets
			// no replacement.
			if (o0 == target || o1 == target) {
				continue;
			}
			const Vector2 &target_point = vertices[target].point;
			// This fold would have no area and is left out as well. Its other two corners may now
			// lie on a neighbour's edge, so they are kept for the repair below.
			if (segments_nearly_parallel(vertices[o0].point, target_point, vertices[o1].point, target_point,
						vertex_snap2)) {
				if (!degenerate_points.has(o0)) {
					degenerate_points.push_back(o0);
				}
				if (!degenerate_points.has(o1)) {
					degenerate_points.push_back(o1);
				}
				continue;
			}
			SplitTriangle folded;
			folded.indices[0] = target;
			folded.indices[1] = o0;
			folded.indices[2] = o1;
			faces.push_back(folded);
		}
		// Removing from the highest index down keeps the remaining indices valid. The folded
		// triangles were appended behind them and do not disturb the collected positions.
		for (int c = collected_faces.size() - 1; c >= 0; c--) {
			faces.remove(collected_faces[c]);
		}
	}

	if (degenerate_points.size() == 0) {
		return;
	}
	// Degenerate points that lie on an edge become vertices of it (no T-junctions). After a
	// change the same index is examined again, at most once per degenerate point, so the
	// new triangles get every point too. An edge has two sides, so a point splits at most
	// two triangles: two points within the snap of each other's edges would otherwise
	// split each other's new triangles without end. Triangles without area are left alone
	// for the same reason, and the split budget ends the pass on input that would still
	// not settle.
	Vector<int> splits_by_point;
	splits_by_point.resize(degenerate_points.size());
	for (int i = 0; i < splits_by_point.size(); i++) {
		splits_by_point.write_access[i] = 0;
	}
	int t = 0;
	int splits_here = 0;
	int budget = MIN(64 + 16 * (faces.size() + degenerate_points.size()), MAX_TRIANGLES);
	while (t < faces.size()) {
		int change = 0; // 1: triangle t removed, 2: triangle t split
		{
			const SplitTriangle &tri = faces[t];
			if (is_thin_triangle(vertices[tri.indices[0]].point, vertices[tri.indices[1]].point,
						vertices[tri.indices[2]].point, vertex_snap2)) {
				splits_here = 0;
				t++;
				continue;
			}
		}
		for (int di = 0; di < degenerate_points.size() && change == 0; di++) {
			if (splits_by_point[di] >= 2) {
				continue;
			}
			const int d = degenerate_points[di];
			const Vector2 &point = vertices[d].point;
			const SplitTriangle tri = faces[t];
			bool near_corner = false;
			for (int k = 0; k < 3; k++) {
				if ((vertices[tri.indices[k]].point - point).length_squared() < vertex_snap2) {
					near_corner = true;
				}
			}
			// The point is already a corner of this triangle, or within the snap of one, so a
			// split would leave a sliver.
			if (near_corner) {
				continue;
			}
			for (int e = 0; e < 3; e++) {
				const Vector2 edge[2] = { vertices[tri.indices[e]].point, vertices[tri.indices[(e + 1) % 3]].point };
				const Vector2 closest = Geometry::get_closest_point_to_segment_2d(point, edge);
				if ((closest - point).length_squared() < vertex_snap2) {
					// The point is the triangle's own opposite corner lying on this edge, which
					// means the triangle is flat.
					if (d == tri.indices[(e + 2) % 3]) {
						faces.remove(t);
						change = 1;
					} else {
						if (budget-- <= 0 || faces.size() >= MAX_TRIANGLES) {
							ERR_FAIL_MSG("Edge repair does not settle; the face keeps its triangulation so far.");
						}
						split_triangle_at_edge(faces, t, e, d);
						splits_by_point.write_access[di]++;
						change = 2;
					}
					break;
				}
			}
		}
		if (change == 1) {
			// The next triangle now sits at t.
			splits_here = 0;
			continue;
		}
		if (change == 2 && ++splits_here <= degenerate_points.size()) {
			continue;
		}
		splits_here = 0;
		t++;
	}
}

// Works in three steps: it finds where the other face meets this plane, puts those points into the
// triangulation, and then cuts along the segments between them. The trace has one point for a
// touching corner, two for a crossing and three for a face lying in the plane.
void SplitFace2D::cut_by_face(const CSGBrush &p_other_brush, int p_other_face_index) {
	if (faces.size() >= MAX_TRIANGLES) {
		return;
	}
	const CSGBrush::BrushFace &other = p_other_brush.faces[p_other_face_index];

	Vector2 trace[3];
	int count = 0;
	for (int i = 0; i < 3; i++) {
		const Vector3 &wi = other.vertices[i];
		const float dist_i = plane.distance_to(wi);
		// A corner within 1e-5 of the plane is a trace point itself, and neither edge at it is
		// tested, so it is counted once. Distances 0, 2 and -2 give the first corner and the
		// crossing of the second edge.
		if (std::fabs(dist_i) <= 1e-5f) {
			const Vector3 p = to_2d.xform(wi - plane.normal * dist_i);
			trace[count++] = Vector2(p.x, p.y);
			continue;
		}
		const Vector3 &wn = other.vertices[(i + 1) % 3];
		const float dist_n = plane.distance_to(wn);
		if (std::fabs(dist_n) <= 1e-5f) {
			continue;
		}
		if ((dist_i > 0) == (dist_n > 0)) {
			continue;
		}
		Vector3 hit;
		if (plane.intersects_segment(wi, wn, &hit)) {
			const Vector3 p = to_2d.xform(hit);
			trace[count++] = Vector2(p.x, p.y);
		}
	}
	if (count == 0) {
		return;
	}

	int inserted[3] = { -1, -1, -1 };
	for (int pi = 0; pi < count; pi++) {
		const Vector2 &point = trace[pi];
		// A triangle whose box stays beyond the margin around the point has no corner or
		// edge near it and does not hold it.
		const float margin = nearness_margin(&point, 1);
		const Vector2 lo(point.x - margin, point.y - margin);
		const Vector2 hi(point.x + margin, point.y + margin);
		int t = 0;
		while (t < faces.size()) {
			const SplitTriangle tri = faces[t];
			const Vector2 corners[3] = { vertices[tri.indices[0]].point, vertices[tri.indices[1]].point,
				vertices[tri.indices[2]].point };
			if (MAX(corners[0].x, MAX(corners[1].x, corners[2].x)) < lo.x ||
					MIN(corners[0].x, MIN(corners[1].x, corners[2].x)) > hi.x ||
					MAX(corners[0].y, MAX(corners[1].y, corners[2].y)) < lo.y ||
					MIN(corners[0].y, MIN(corners[1].y, corners[2].y)) > hi.y) {
				t++;
				continue;
			}
			if (is_thin_triangle(corners[0], corners[1], corners[2], vertex_snap2)) {
				t++;
				continue;
			}

			int corner = -1;
			for (int k = 0; k < 3 && corner < 0; k++) {
				if ((corners[k] - point).length_squared() < vertex_snap2) {
					corner = k;
				}
			}
			// An existing corner serves as the trace point, and the triangulation needs no change
			// for it.
			if (corner >= 0) {
				inserted[pi] = tri.indices[corner];
				break;
			}

			int near_edge = -1;
			for (int e = 0; e < 3 && near_edge < 0; e++) {
				const Vector2 edge[2] = { corners[e], corners[(e + 1) % 3] };
				const Vector2 closest = Geometry::get_closest_point_to_segment_2d(point, edge);
				if ((closest - point).length_squared() < vertex_snap2) {
					near_edge = e;
				}
			}
			if (near_edge >= 0) {
				const int e = near_edge;
				const int c0 = tri.indices[e];
				const int c1 = tri.indices[(e + 1) % 3];
				const int new_index = find_or_add_vertex(point,
						edge_uv(corners[e], corners[(e + 1) % 3], vertices[c0].uv, vertices[c1].uv, point));
				inserted[pi] = new_index;
				const int opp = tri.indices[(e + 2) % 3];
				if (new_index == opp) {
					faces.remove(t);
					continue;
				}
				const Vector2 &new_point = vertices[new_index].point;
				const Vector2 &opp_point = vertices[opp].point;
				// Both halves would be flat, so the triangle is left whole.
				if (segments_nearly_parallel(new_point, vertices[c0].point, new_point, opp_point, vertex_snap2) &&
						segments_nearly_parallel(new_point, vertices[c1].point, new_point, opp_point, vertex_snap2)) {
					t++;
					continue;
				}
				split_triangle_at_edge(faces, t, e, new_index);
				// Steps over both pieces and goes on searching, because the triangle on the other
				// side of the edge needs the same split.
				t += 2;
				continue;
			}

			if (point_in_triangle_2d(point, corners[0], corners[1], corners[2])) {
				const Vector2 uvs[3] = { vertices[tri.indices[0]].uv, vertices[tri.indices[1]].uv,
					vertices[tri.indices[2]].uv };
				const int new_index = find_or_add_vertex(point, triangle_uv(corners, uvs, point));
				inserted[pi] = new_index;
				const Vector2 &new_point = vertices[new_index].point;
				// Up to three triangles fan out from the new vertex and replace this one; thin
				// ones are left out. The search then ends, as a point well inside one triangle has
				// no neighbour to split.
				for (int k = 0; k < 3; k++) {
					const int a = tri.indices[k];
					const int b = tri.indices[(k + 1) % 3];
					if (!is_thin_triangle(vertices[a].point, vertices[b].point, new_point, vertex_snap2)) {
						SplitTriangle piece;
						piece.indices[0] = a;
						piece.indices[1] = b;
						piece.indices[2] = new_index;
						faces.push_back(piece);
					}
				}
				faces.remove(t);
				break;
			}
			t++;
		}
	}

	if (count == 1) {
		return;
	}
	// Two points make one segment, while three make the closed outline 0-1, 1-2, 2-0.
	const int pairs = count == 2 ? 1 : 3;
	for (int p = 0; p < pairs; p++) {
		const int i0 = p;
		const int i1 = (p + 1) % count;
		Vector<int> indices;
		const Vector2 segment[2] = { trace[i0], trace[i1] };
		split_along_segment(segment, indices);
		// The ends join the chain even if no edge was cut there, so that merge_around_segment
		// folds onto the true ends of the segment.
		_add_vertex_idx_sorted(indices, inserted[i0]);
		_add_vertex_idx_sorted(indices, inserted[i1]);
		merge_around_segment(indices);
	}
}

void SplitFace2D::emit_to_mesh(MergedMesh &r_mesh, bool p_smooth, bool p_invert, const Ref<Material> &p_material,
		bool p_from_b) const {
	// Without triangles nothing is emitted, and the face disappears from the result.
	const int count = faces.size();
	for (int i = 0; i < count; i++) {
		Vector3 points[3];
		Vector2 uvs[3];
		for (int k = 0; k < 3; k++) {
			const SplitVertex &v = vertices[faces[i].indices[k]];
			points[k] = to_3d.xform(Vector3(v.point.x, v.point.y, 0));
			uvs[k] = v.uv;
		}
		r_mesh.add_triangle(points, uvs, p_smooth, p_invert, p_material, p_from_b);
	}
}

// ---- Boolean operation ----

static bool face_is_degenerate(const CSGBrush::BrushFace &p_face, float p_snap2) {
	const Vector3 *v = p_face.vertices;
	return (v[0] - v[1]).length_squared() < p_snap2 || (v[0] - v[2]).length_squared() < p_snap2 ||
			(v[1] - v[2]).length_squared() < p_snap2;
}

// All corners strictly on one side of the plane (within 1e-5 counts as on it).
static bool all_on_one_side(const Plane &p_plane, const Vector3 p_corners[3]) {
	int over = 0;
	int under = 0;
	for (int i = 0; i < 3; i++) {
		const float dist = p_plane.normal.dot(p_corners[i]) - p_plane.d;
		if (std::fabs(dist) <= 1e-5f) {
			continue;
		}
		if (dist > 0) {
			over++;
		} else {
			under++;
		}
	}
	// A corner on the plane adds to neither count, so a face that touches the plane is not
	// reported as apart from it.
	return over == 3 || under == 3;
}

// Cuts the two faces by each other if they really meet. The checks are a separating axis test:
// first the two face planes, then the cross products of the edge pairs, and a single axis that
// parts the faces ends it.
void update_faces(const CSGBrush &p_brush_a, int p_face_a, const CSGBrush &p_brush_b, int p_face_b,
		SplitFaceSet &r_collection, float p_snap) {
	const CSGBrush::BrushFace &fa = p_brush_a.faces[p_face_a];
	const CSGBrush::BrushFace &fb = p_brush_b.faces[p_face_b];
	const float snap2 = p_snap * p_snap;

	const bool a_degenerate = face_is_degenerate(fa, snap2);
	const bool b_degenerate = face_is_degenerate(fb, snap2);
	// An empty SplitFace2D takes the face's place, so add_brush_to_mesh emits nothing for it.
	if (a_degenerate) {
		r_collection.faces_a[p_face_a] = SplitFace2D();
	}
	if (b_degenerate) {
		r_collection.faces_b[p_face_b] = SplitFace2D();
	}
	if (a_degenerate || b_degenerate) {
		return;
	}

	Plane plane_a;
	plane_a.normal = face_normal(fa.vertices[0], fa.vertices[1], fa.vertices[2]);
	plane_a.d = plane_a.normal.dot(fa.vertices[0]);
	ERR_FAIL_COND(plane_a.normal == Vector3());
	if (all_on_one_side(plane_a, fb.vertices)) {
		return;
	}

	Plane plane_b;
	plane_b.normal = face_normal(fb.vertices[0], fb.vertices[1], fb.vertices[2]);
	plane_b.d = plane_b.normal.dot(fb.vertices[0]);
	ERR_FAIL_COND(plane_b.normal == Vector3());
	if (all_on_one_side(plane_b, fa.vertices)) {
		return;
	}

	// Separating axes from the edge pairs.
	for (int i = 0; i < 3; i++) {
		const Vector3 edge_a = (fa.vertices[i] - fa.vertices[(i + 1) % 3]).normalized();
		for (int j = 0; j < 3; j++) {
			const Vector3 edge_b = (fb.vertices[j] - fb.vertices[(j + 1) % 3]).normalized();
			Vector3 axis = edge_a.cross(edge_b);
			if (axis == Vector3()) {
				continue;
			}
			axis.normalize();
			float min_a = 1e20f, max_a = -1e20f;
			float min_b = 1e20f, max_b = -1e20f;
			for (int k = 0; k < 3; k++) {
				const float da = axis.dot(fa.vertices[k]);
				min_a = MIN(min_a, da);
				max_a = MAX(max_a, da);
				const float db = axis.dot(fb.vertices[k]);
				min_b = MIN(min_b, db);
				max_b = MAX(max_b, db);
			}
			// B's range is widened by half of A's and compared with A's centre. For A from 0 to 2
			// and B from 3 to 5, half and centre are 1, the grown range is 2 to 6, and dmin is 1,
			// so the faces are apart. Ranges that just touch give about 0 and go on.
			const double half = (double(max_a) - double(min_a)) * 0.5;
			const double centre = (double(min_a) + double(max_a)) * 0.5;
			const float grown_min = float(double(min_b) - half);
			const float grown_max = float(double(max_b) + half);
			const float dmin = float(double(grown_min) - centre);
			const float dmax = float(double(grown_max) - centre);
			if (double(dmin) > 1e-5 || double(dmax) < -1e-5) {
				return;
			}
		}
	}

	// The split copy is made when a face first meets another and gathers the cuts of later pairs.
	// Each cut reads the other brush's whole face, not its pieces, so cutting A first does not
	// affect the cut of B.
	auto ia = r_collection.faces_a.find(p_face_a);
	if (ia == r_collection.faces_a.end()) {
		ia = r_collection.faces_a.emplace(p_face_a, SplitFace2D(p_brush_a, p_face_a, p_snap)).first;
	}
	ia->second.cut_by_face(p_brush_b, p_face_b);

	auto ib = r_collection.faces_b.find(p_face_b);
	if (ib == r_collection.faces_b.end()) {
		ib = r_collection.faces_b.emplace(p_face_b, SplitFace2D(p_brush_b, p_face_b, p_snap)).first;
	}
	ib->second.cut_by_face(p_brush_a, p_face_a);
}

// Boxes given by their corners touch or overlap on every axis.
static inline bool corners_touch(const Vector3 &p_a_min, const Vector3 &p_a_max, const Vector3 &p_b_min,
		const Vector3 &p_b_max) {
	return !(p_a_min.x > p_b_max.x || p_b_min.x > p_a_max.x || p_a_min.y > p_b_max.y || p_b_min.y > p_a_max.y ||
			p_a_min.z > p_b_max.z || p_b_min.z > p_a_max.z);
}

static void add_brush_to_mesh(const CSGBrush &p_brush, const std::map<int, SplitFace2D> &p_split, bool p_from_b,
		MergedMesh &r_mesh) {
	const int count = p_brush.faces.size();
	for (int i = 0; i < count; i++) {
		const CSGBrush::BrushFace &face = p_brush.faces[i];
		Ref<Material> material;
		if (face.material != -1) {
			CRASH_BAD_INDEX(face.material, p_brush.materials.size());
			material = p_brush.materials[face.material];
		}
		// Only faces that met one of the other brush have an entry; the rest go in whole.
		auto it = p_split.find(i);
		if (it != p_split.end()) {
			it->second.emit_to_mesh(r_mesh, face.smooth, face.invert, material, p_from_b);
		} else {
			r_mesh.add_triangle(face.vertices, face.uvs, face.smooth, face.invert, material, p_from_b);
		}
	}
}

void combine_brushes(int p_operation, const CSGBrush &p_brush_a, const CSGBrush &p_brush_b, CSGBrush &r_result,
		float p_snap) {
	// The result is emptied before the operands are read, so r_result must not be one of them.
	r_result.faces.clear();
	r_result.materials.clear();
	// The welding grid divides by the snap distance.
	ERR_FAIL_COND_MSG(!(p_snap > 0), "The snap distance must be greater than zero.");

	SplitFaceSet collection;
	const int count_a = p_brush_a.faces.size();
	const int count_b = p_brush_b.faces.size();
	const CSGBrush::BrushFace *fa = p_brush_a.faces.ptr();
	const CSGBrush::BrushFace *fb = p_brush_b.faces.ptr();
	// B's face boxes as corner pairs side by side, and the box around them all: a face of
	// A that misses that box touches none of B's faces.
	std::vector<Vector3> b_corners(size_t(count_b) * 2);
	// The box starts inside out, so with no faces in B it touches nothing and the pair loop is
	// skipped for each face of A.
	Vector3 b_min(1e30f, 1e30f, 1e30f);
	Vector3 b_max(-1e30f, -1e30f, -1e30f);
	for (int j = 0; j < count_b; j++) {
		b_corners[j * 2] = fb[j].aabb.position;
		b_corners[j * 2 + 1] = fb[j].aabb.get_end();
		for (int k = 0; k < 3; k++) {
			b_min[k] = MIN(b_min[k], b_corners[j * 2][k]);
			b_max[k] = MAX(b_max[k], b_corners[j * 2 + 1][k]);
		}
	}
	for (int i = 0; i < count_a; i++) {
		const Vector3 a_min = fa[i].aabb.position;
		const Vector3 a_max = fa[i].aabb.get_end();
		if (!corners_touch(a_min, a_max, b_min, b_max)) {
			continue;
		}
		for (int j = 0; j < count_b; j++) {
			if (corners_touch(a_min, a_max, b_corners[j * 2], b_corners[j * 2 + 1])) {
				update_faces(p_brush_a, i, p_brush_b, j, collection, p_snap);
			}
		}
	}

	MergedMesh mesh;
	mesh.vertex_snap = p_snap;
	// Both brushes go into one mesh with a shared weld cache. A is added first, so where corners
	// of both fall into one cell, A's position is kept.
	add_brush_to_mesh(p_brush_a, collection.faces_a, false, mesh);
	add_brush_to_mesh(p_brush_b, collection.faces_b, true, mesh);
	mesh.classify_faces();

	const int mesh_count = mesh.faces.size();
	const MergedMesh::MergedFace *mf = mesh.faces.ptr();
	// Intersection keeps faces inside the other operand. Subtraction keeps A's faces outside B and
	// B's faces inside A. Any other value acts as a union and keeps the outside faces.
	auto keep = [p_operation](const MergedMesh::MergedFace &p_face) {
		switch (p_operation) {
			case CSG_OPERATION_INTERSECTION:
				return p_face.inside;
			case CSG_OPERATION_SUBTRACTION:
				return p_face.from_b ? p_face.inside : !p_face.inside;
			default:
				return !p_face.inside;
		}
	};
	int kept = 0;
	for (int i = 0; i < mesh_count; i++) {
		kept += keep(mf[i]) ? 1 : 0;
	}

	// The kept faces are counted first, so the result is sized once and k stays within it.
	r_result.faces.resize(kept);
	CSGBrush::BrushFace *out = kept ? r_result.faces.ptrw() : nullptr;
	const Vector3 *pts = mesh.points.ptr();
	int k = 0;
	for (int i = 0; i < mesh_count; i++) {
		if (!keep(mf[i])) {
			continue;
		}
		CSGBrush::BrushFace &face = out[k++];
		for (int j = 0; j < 3; j++) {
			face.vertices[j] = pts[mf[i].points[j]];
			face.uvs[j] = mf[i].uvs[j];
		}
		if (p_operation == CSG_OPERATION_SUBTRACTION && mf[i].from_b) {
			// B's kept faces bound the hole: they face into it.
			SWAP(face.vertices[1], face.vertices[2]);
			SWAP(face.uvs[1], face.uvs[2]);
		}
		face.smooth = mf[i].smooth;
		face.invert = mf[i].invert;
		face.material = mf[i].material_index;
	}
	r_result.regenerate_face_aabbs();
	// The list is taken over whole, because the kept faces index into it. Materials used only by
	// dropped faces therefore stay in it.
	r_result.materials = mesh.material_list;
}
