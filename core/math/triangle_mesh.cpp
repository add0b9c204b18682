/*
 * Builds an indexed triangle mesh and its bounding-volume tree from a flat list of corners. create
 * snaps and merges the corners through a map, fills one leaf node per triangle, then has
 * _create_bvh reorder an array of leaf pointers and append the inner nodes behind the leaves. The
 * valid flag is cleared first and set last, so an early return leaves the mesh invalid. get_faces
 * goes the other way, from indices back to corner positions.
 */
#include "core/math/triangle_mesh.h"

#include "core/error_macros.h"
#include "core/map.h"
#include "core/sort_array.h"

namespace {

// The three comparators order leaf pointers by box centre along one axis. Only the pointers move,
// so leaf i stays the node of triangle i.
struct BVHCmpX {
	bool operator()(const TriangleMesh::BVH *p_left, const TriangleMesh::BVH *p_right) const {
		return p_left->center.x < p_right->center.x;
	}
};
struct BVHCmpY {
	bool operator()(const TriangleMesh::BVH *p_left, const TriangleMesh::BVH *p_right) const {
		return p_left->center.y < p_right->center.y;
	}
};
struct BVHCmpZ {
	bool operator()(const TriangleMesh::BVH *p_left, const TriangleMesh::BVH *p_right) const {
		return p_left->center.z < p_right->center.z;
	}
};

// Orders corners by x, then y, then z. Two corners count as the same map key when neither is less
// than the other, which is how shared vertices are found.
struct SnappedKey {
	Vector3 p;
	bool operator<(const SnappedKey &p_o) const {
		if (p.x != p_o.p.x) {
			return p.x < p_o.p.x;
		}
		if (p.y != p_o.p.y) {
			return p.y < p_o.p.y;
		}
		return p.z < p_o.p.z;
	}
};

AABB merge(const AABB &p_a, const AABB &p_b) {
	Vector3 min, max;
	for (int i = 0; i < 3; i++) {
		min[i] = MIN(p_a.position[i], p_b.position[i]);
		max[i] = MAX(p_a.position[i] + p_a.size[i], p_b.position[i] + p_b.size[i]);
	}
	return AABB(min, max - min);
}

AABB expanded(const AABB &p_box, const Vector3 &p_point) {
	return merge(p_box, AABB(p_point, Vector3()));
}

} // namespace

// Builds the subtree over p_size pointers starting at p_from and returns the index of its root in
// p_nodes. The depth counts from 1, so a single triangle gives a max_depth of 1.
int TriangleMesh::_create_bvh(BVH *p_nodes, BVH **p_bvh, int p_from, int p_size, int p_depth, int &r_max_alloc) {
	if (p_depth > max_depth) {
		max_depth = p_depth;
	}
	if (p_size == 1) {
		return int(p_bvh[p_from] - p_nodes);
	} else if (p_size == 0) {
		// Not reached from create, which refuses an empty list: a range of two or more splits into
		// halves that both hold something.
		return -1;
	}

	AABB aabb = p_bvh[p_from]->aabb;
	for (int i = 1; i < p_size; i++) {
		aabb = merge(aabb, p_bvh[p_from + i]->aabb);
	}

	// The longest axis; ties favour the lower one.
	int li = 0;
	if (aabb.size.y > aabb.size.x) {
		li = 1;
	}
	if (aabb.size.z > MAX(aabb.size.x, aabb.size.y)) {
		li = 2;
	}
	switch (li) {
		case 0: {
			IntroSorter<BVH *, BVHCmpX> sort_x;
			// A partial sort is enough: the lower half by centre must come before the middle, in
			// no set order. Five pointers split into 2 and 3.
			sort_x.nth_element(0, p_size, p_size / 2, &p_bvh[p_from]);
		} break;
		case 1: {
			IntroSorter<BVH *, BVHCmpY> sort_y;
			sort_y.nth_element(0, p_size, p_size / 2, &p_bvh[p_from]);
		} break;
		default: {
			IntroSorter<BVH *, BVHCmpZ> sort_z;
			sort_z.nth_element(0, p_size, p_size / 2, &p_bvh[p_from]);
		} break;
	}

	int left = _create_bvh(p_nodes, p_bvh, p_from, p_size / 2, p_depth + 1, r_max_alloc);
	int right = _create_bvh(p_nodes, p_bvh, p_from + p_size / 2, p_size - p_size / 2, p_depth + 1, r_max_alloc);

	// Taken after both children have taken theirs, so children have lower indices than their
	// parent. With three triangles the leaves are 0 to 2, the right inner node is 3 and the root
	// is 4.
	int index = r_max_alloc++;
	BVH *_new = &p_nodes[index];
	_new->aabb = aabb;
	_new->center = aabb.position + aabb.size * 0.5f;
	_new->face = -1;
	_new->left = left;
	_new->right = right;
	return index;
}

void TriangleMesh::create(const PoolVector<Vector3> &p_faces) {
	valid = false;
	int fc = p_faces.size();
	ERR_FAIL_COND(!fc || ((fc % 3) != 0));
	fc /= 3;

	// A refused resize (reported by the array) leaves the mesh invalid.
	if (triangles.resize(fc) != OK || bvh.resize(fc * 3) != OK) { // 2n - 1 nodes at most.
		return;
	}

	{
		PoolVector<Vector3>::Read r = p_faces.read();
		PoolVector<Triangle>::Write w = triangles.write();
		Map<SnappedKey, int> db;
		{
			PoolVector<BVH>::Write bw = bvh.write();
			const double step = double(0.0001f);
			for (int i = 0; i < fc; i++) {
				Triangle &f = w[i];
				const Vector3 *v = &r[i * 3];
				for (int j = 0; j < 3; j++) {
					SnappedKey key;
					for (int k = 0; k < 3; k++) {
						key.p[k] = real_t(Math::stepify(double(v[j][k]), step));
					}
					Map<SnappedKey, int>::Element *E = db.find(key);
					int vidx;
					if (E) {
						vidx = E->get();
					} else {
						// Read before the insertion, so vertices are numbered 0, 1, 2 in order of
						// first appearance.
						vidx = db.size();
						db.insert(key, vidx);
					}
					f.indices[j] = vidx;
					if (j == 0) {
						// The box starts as a point at the first corner; starting from an empty
						// box at zero would pull the origin in.
						bw[i].aabb = AABB(key.p, Vector3());
					} else {
						bw[i].aabb = expanded(bw[i].aabb, key.p);
					}
				}
				// Taken from the corners as given, while the box and the indices use the snapped
				// ones. Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give the normal (0, 0, -1).
				Vector3 normal = (v[0] - v[2]).cross(v[0] - v[1]);
				normal.normalize();
				f.normal = normal;
				bw[i].left = -1;
				bw[i].right = -1;
				bw[i].face = i;
				bw[i].center = bw[i].aabb.position + bw[i].aabb.size * 0.5f;
			}
		}

			if (vertices.resize(db.size()) != OK) {
			return;
		}
		PoolVector<Vector3>::Write vw = vertices.write();
		// The map runs in key order, not in index order, so each position goes to the index stored
		// with it.
		for (Map<SnappedKey, int>::Element *E = db.front(); E; E = E->next()) {
			vw[E->get()] = E->key().p;
		}
	}

	PoolVector<BVH *> bwptrs;
	if (bwptrs.resize(fc) != OK) {
		return;
	}
	{
		PoolVector<BVH *>::Write bwp = bwptrs.write();
		PoolVector<BVH>::Write bw = bvh.write();
		for (int i = 0; i < fc; i++) {
			// bvh must keep its storage until the tree is built, since _create_bvh subtracts the
			// node base from these pointers to get leaf indices.
			bwp[i] = &bw[i];
		}
	}

	max_depth = 0;
	// Inner nodes are numbered from here, right after the leaves.
	int max_alloc = fc;
	{
		PoolVector<BVH *>::Write bwp = bwptrs.write();
		PoolVector<BVH>::Write bw = bvh.write();
		_create_bvh(bw.ptr(), bwp.ptr(), 0, fc, 1, max_alloc);
	}
	// Cuts off the unused tail: four triangles reserve 12 nodes and use 7.
	if (bvh.resize(max_alloc) != OK) {
		return;
	}
	valid = true;
}

PoolVector<Face3> TriangleMesh::get_faces() const {
	// A failed create can leave the arrays out of step with one another, so none is read before
	// this check.
	if (!valid) {
		return PoolVector<Face3>();
	}
	PoolVector<Face3> faces;
	int ts = triangles.size();
	faces.resize(ts);
	PoolVector<Face3>::Write w = faces.write();
	PoolVector<Triangle>::Read r = triangles.read();
	PoolVector<Vector3>::Read rv = vertices.read();
	for (int i = 0; i < ts; i++) {
		for (int j = 0; j < 3; j++) {
			w[i].vertex[j] = rv[r[i].indices[j]];
		}
	}
	return faces;
}
