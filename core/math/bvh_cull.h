#ifndef ZARVO_BVH_CULL_H
#define ZARVO_BVH_CULL_H

// The walks of the BVH queries: depth-first, second child first, appending item ids to
// cull_hits. A walk ends early (false) when it reaches a leaf with the result limit
// already met; inside one leaf every passing item is appended, so callers trim.
//
// Children are tested before they are pushed, so a subtree the query misses never takes
// a stack entry; a subtree found wholly inside is then taken without further tests.
// Included by bvh_tree.h only.

template <class T, class C>
bool BVH<T, C>::_cull_aabb_walk(uint32_t p_root, const CullQuery &p_query) {
	BVHWalkStack stack;
	stack.push(p_root, false);
	typename BVHWalkStack::Entry e;
	const TreeBounds &q = p_query.bounds;
	const TreeBounds limits = q.overlap_limits();
	while (stack.pop(e)) {
		const TreeNode &node = nodes[e.node_id];
		if (node.is_leaf()) {
			if (int64_t(cull_hits.size()) >= int64_t(p_query.result_limit)) {
				return false;
			}
			const LeafRecord &leaf = _node_leaf(node);
			if (e.fully_inside) {
				for (uint32_t i = 0; i < leaf.item_count; i++) {
					if (_mask_passes(leaf.item_ids[i], p_query)) {
						cull_hits.push_back(leaf.item_ids[i]);
					}
				}
				continue;
			}
			// The boxes first, then the few that meet the query.
			uint32_t meeting[LEAF_CAPACITY];
			uint32_t count = _leaf_slots_meeting(leaf, limits, meeting);
			for (uint32_t j = 0; j < count; j++) {
				uint32_t item_id = leaf.item_ids[meeting[j]];
				if (_mask_passes(item_id, p_query)) {
					cull_hits.push_back(item_id);
				}
			}
			continue;
		}
		for (int c = 0; c < node.num_children; c++) {
			uint32_t child_id = node.children[c];
			if (e.fully_inside) {
				stack.push(child_id, true);
				continue;
			}
			const TreeBounds &cb = nodes[child_id].bounds;
			if (!cb.overlaps_limits(limits)) {
				continue;
			}
			// Inside: no component of the child's stored bounds below the query's.
			stack.push(child_id, cb.is_inside(q));
		}
	}
	return true;
}

// Every node taken is tested, the root too: a node whose bounds miss the point is skipped
// with its subtree.
template <class T, class C>
bool BVH<T, C>::_cull_point_walk(uint32_t p_root, const CullQuery &p_query) {
	BVHWalkStack stack;
	stack.push(p_root, false);
	typename BVHWalkStack::Entry e;
	const Point &p = p_query.from;
	auto holds = [&p](const TreeBounds &p_b) {
		for (int k = 0; k < AXES; k++) {
			if (p[k] < p_b.min(k) || p[k] > p_b.max(k)) {
				return false;
			}
		}
		return true;
	};
	while (stack.pop(e)) {
		const TreeNode &node = nodes[e.node_id];
		if (!holds(node.bounds)) {
			continue;
		}
		if (node.is_leaf()) {
			if (int64_t(cull_hits.size()) >= int64_t(p_query.result_limit)) {
				return false;
			}
			const LeafRecord &leaf = _node_leaf(node);
			for (uint32_t i = 0; i < leaf.item_count; i++) {
				uint32_t item_id = leaf.item_ids[i];
				if (holds(leaf.item_bounds[i]) && _mask_passes(item_id, p_query)) {
					cull_hits.push_back(item_id);
				}
			}
			continue;
		}
		for (int c = 0; c < node.num_children; c++) {
			stack.push(node.children[c], false);
		}
	}
	return true;
}

// A node or item meets the segment when Rect2::intersects_segment (AABB::intersects_segment
// for boxes) accepts the bounds converted by to(). Nearly every item is settled by a
// cheaper test (BVHSegmentPrefilter) that rejects only what the exact one rejects and
// accepts for sure only what it accepts; the few near its edges get the exact test.
// Nodes get only the cheap test: a node it passes in error costs a visit, never a
// result, since its items are tested exactly.
template <class T, class C>
bool BVH<T, C>::_cull_segment_walk(uint32_t p_root, const CullQuery &p_query) {
	const Point &from = p_query.from;
	const Point &to = p_query.to;
	const BVHSegmentPrefilter<AXES> prefilter(&from[0], &to[0]);
	auto meets_exactly = [&](const TreeBounds &p_b) {
		const Bounds b = p_b.to();
		real_t enter;
		int axis;
		real_t sign;
		return clip_segment_to_slabs<AXES>(from, to, b.position, b.size, enter, axis, sign);
	};

	BVHWalkStack stack;
	stack.push(p_root, false);
	typename BVHWalkStack::Entry e;
	while (stack.pop(e)) {
		const TreeNode &node = nodes[e.node_id];
		if (node.is_leaf()) {
			if (int64_t(cull_hits.size()) >= int64_t(p_query.result_limit)) {
				return false;
			}
			const LeafRecord &leaf = _node_leaf(node);
			uint32_t passing[LEAF_CAPACITY];
			const uint32_t count = prefilter.sweep(leaf.item_bounds[0].v, leaf.item_count, passing, leaf.row_data(), LEAF_CAPACITY);
			for (uint32_t j = 0; j < count; j++) {
				const bool sure = (passing[j] & BVHSegmentPrefilter<AXES>::SURE_SLOT) != 0;
				const uint32_t slot = passing[j] & ~BVHSegmentPrefilter<AXES>::SURE_SLOT;
				const uint32_t item_id = leaf.item_ids[slot];
				if ((sure || meets_exactly(leaf.item_bounds[slot])) && _mask_passes(item_id, p_query)) {
					cull_hits.push_back(item_id);
				}
			}
			continue;
		}
		if (node.num_children == 2) {
			const uint32_t meeting = prefilter.may_meet_pair(nodes[node.children[0]].bounds.v, nodes[node.children[1]].bounds.v);
			if (meeting & 1) {
				stack.push(node.children[0], false);
			}
			if (meeting & 2) {
				stack.push(node.children[1], false);
			}
			continue;
		}
		for (int c = 0; c < node.num_children; c++) {
			const uint32_t child_id = node.children[c];
			if (prefilter.may_meet(nodes[child_id].bounds.v)) {
				stack.push(child_id, false);
			}
		}
	}
	return true;
}

// Box trees: a plane's outside is where normal · p > d. A box of centre c and half
// extents h has its near corner at c - h where the normal is positive and c + h elsewhere,
// its far corner the other way round.
template <class T, class C>
bool BVH<T, C>::_cull_convex_walk(uint32_t p_root, const CullQuery &p_query) {
	struct Box {
		real_t c[3];
		real_t h[3];
		explicit Box(const TreeBounds &p_b) {
			for (int k = 0; k < 3; k++) {
				h[k] = (p_b.max(k) - p_b.min(k)) * real_t(0.5);
				c[k] = p_b.min(k) + h[k];
			}
		}
	};
	// A plane with the signs that pick its near corner: c + (-1) h is exactly c - h, so
	// the corner needs no branch.
	struct SidedPlane {
		real_t n[3];
		real_t d;
		real_t near_sign[3];
		_FORCE_INLINE_ bool near_outside(const Box &p_box) const {
			real_t x = p_box.c[0] + near_sign[0] * p_box.h[0];
			real_t y = p_box.c[1] + near_sign[1] * p_box.h[1];
			real_t z = p_box.c[2] + near_sign[2] * p_box.h[2];
			return n[0] * x + n[1] * y + n[2] * z > d;
		}
		_FORCE_INLINE_ bool far_outside(const Box &p_box) const {
			real_t x = p_box.c[0] - near_sign[0] * p_box.h[0];
			real_t y = p_box.c[1] - near_sign[1] * p_box.h[1];
			real_t z = p_box.c[2] - near_sign[2] * p_box.h[2];
			return n[0] * x + n[1] * y + n[2] * z > d;
		}
	};

	const int plane_count = p_query.plane_count;
	// A camera's few planes fit the fixed buffers, so the walk allocates nothing.
	const int FIXED = 32;
	SidedPlane planes_fixed[FIXED];
	uint32_t cutting_fixed[FIXED];
	LocalArray<SidedPlane, uint32_t, true> planes_heap;
	LocalArray<uint32_t, uint32_t, true> cutting_heap;
	SidedPlane *planes = planes_fixed;
	uint32_t *cutting = cutting_fixed;
	if (plane_count > FIXED) {
		planes_heap.resize(uint32_t(plane_count));
		cutting_heap.resize(uint32_t(plane_count));
		planes = planes_heap.ptr();
		cutting = cutting_heap.ptr();
	}
	for (int p = 0; p < plane_count; p++) {
		const Plane &src = p_query.planes[p];
		for (int k = 0; k < 3; k++) {
			planes[p].n[k] = src.normal[k];
			// A zero component leaves the corner's coordinate out of the dot product.
			planes[p].near_sign[k] = src.normal[k] > 0 ? real_t(-1) : real_t(1);
		}
		planes[p].d = src.d;
	}

	BVHWalkStack stack;
	stack.push(p_root, false);
	typename BVHWalkStack::Entry e;
	while (stack.pop(e)) {
		const TreeNode &node = nodes[e.node_id];
		bool fully_inside = e.fully_inside;
		if (!fully_inside) {
			Box box(node.bounds);
			bool miss = false;
			for (int p = 0; p < plane_count && !miss; p++) {
				miss = planes[p].near_outside(box);
			}
			// Every corner of the volume beyond one face of the box: a miss the planes alone
			// may not see near the volume's edges. A volume without corners misses everything.
			for (int k = 0; k < 3 && !miss; k++) {
				int above = 0;
				int below = 0;
				for (int i = 0; i < p_query.point_count; i++) {
					real_t x = p_query.points[i][k];
					if (x > box.c[k] + box.h[k]) {
						above++;
					}
					if (x < box.c[k] - box.h[k]) {
						below++;
					}
				}
				miss = above == p_query.point_count || below == p_query.point_count;
			}
			if (miss) {
				continue;
			}
			fully_inside = true;
			for (int p = 0; p < plane_count; p++) {
				if (planes[p].far_outside(box)) {
					fully_inside = false;
					break;
				}
			}
		}

		if (!node.is_leaf()) {
			for (int c = 0; c < node.num_children; c++) {
				stack.push(node.children[c], fully_inside);
			}
			continue;
		}

		if (int64_t(cull_hits.size()) >= int64_t(p_query.result_limit)) {
			return false;
		}
		const LeafRecord &leaf = _node_leaf(node);
		if (fully_inside) {
			for (uint32_t i = 0; i < leaf.item_count; i++) {
				if (_mask_passes(leaf.item_ids[i], p_query)) {
					cull_hits.push_back(leaf.item_ids[i]);
				}
			}
			continue;
		}
		uint32_t cutting_count = 0;
		Box leaf_box(node.bounds);
		for (int p = 0; p < plane_count; p++) {
			if (planes[p].far_outside(leaf_box) && !planes[p].near_outside(leaf_box)) {
				cutting[cutting_count++] = uint32_t(p);
			}
		}
		for (uint32_t i = 0; i < leaf.item_count; i++) {
			Box item_box(leaf.item_bounds[i]);
			bool outside = false;
			for (uint32_t j = 0; j < cutting_count && !outside; j++) {
				outside = planes[cutting[j]].near_outside(item_box);
			}
			if (!outside && _mask_passes(leaf.item_ids[i], p_query)) {
				cull_hits.push_back(leaf.item_ids[i]);
			}
		}
	}
	return true;
}

#endif // ZARVO_BVH_CULL_H
