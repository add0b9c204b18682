/*
 * An insertion walks down to a leaf, splits it if it is full, and only then stores the item. The
 * choosing step just names the leaf: the item is not in it until leaf_add_item runs with the same
 * bounds, and that call's result tells whether the nodes above need refitting. Bounds and heights
 * are then repaired from the bottom up along the parent links, with a rotation at each lopsided
 * node if the caller asks. A rotation can replace the root, so current_tree must name the tree
 * being changed before a balancing pass starts.
 */
#ifndef ZARVO_BVH_LOGIC_H
#define ZARVO_BVH_LOGIC_H

// The structural steps of BVH: choosing the leaf for a new item, adding it, splitting a
// full leaf, refitting and the AVL-style rotation. Included by bvh_tree.h only.

template <class T, class C>
uint32_t BVH<T, C>::_logic_choose_item_add_node(uint32_t p_node_id, const TreeBounds &p_bounds) {
	uint32_t node_id = p_node_id;
	while (true) {
		const TreeNode &node = nodes[node_id];
		if (node.is_leaf()) {
			if (_node_leaf(node).item_count < LEAF_CAPACITY) {
				return node_id;
			}
			// The split leaves both groups non-empty among LEAF_CAPACITY + 1 candidates, so the
			// child returned has room for the new item, which the caller still has to store.
			return split_leaf(node_id, p_bounds);
		}
		if (node.num_children == 1) {
			static std::atomic<bool> printed(false);
			if (!printed.exchange(true, std::memory_order_relaxed)) {
				BVH_REPORT("core/math/bvh_logic", 219, "BVH::recursive_choose_item_add_node, node with 1 child, recovering",
						ERR_KIND_WARNING);
			}
			// With a single child there is nothing to compare, so the descent simply goes through
			// it.
			node_id = node.children[0];
			continue;
		}
		// Distance of the centres (doubled), in the stored form: min + max = min - negmax.
		real_t cost[2];
		for (int c = 0; c < 2; c++) {
			const TreeBounds &cb = nodes[node.children[c]].bounds;
			real_t sum = 0.0;
			for (int k = 0; k < AXES; k++) {
				// Summed over the axes this is twice the Manhattan distance of the centres. On one
				// axis, an item from 0 to 2 is stored as 0 and -2 and gives 2, a child from 4 to
				// 10 gives 14; the difference of 12 is twice the 6 between centres 1 and 7.
				sum += Math::abs((p_bounds.v[k] - p_bounds.v[k + AXES]) - (cb.v[k] - cb.v[k + AXES]));
			}
			cost[c] = sum;
		}
		// Ties go to the second child; where a cost is not a number, the configuration says.
		if (C::DESCEND_FIRST_ONLY_WHEN_SMALLER) {
			node_id = cost[0] < cost[1] ? node.children[0] : node.children[1];
		} else {
			// A cost that is not a number fails this comparison, so here it leads to the first
			// child, while the strict form above leads to the second.
			node_id = cost[1] <= cost[0] ? node.children[1] : node.children[0];
		}
	}
}

// Stores the item in a leaf that must have room, since nothing here checks it. Returns true when
// the node's bounds were changed; the ancestors are then out of date and refitting them is left to
// the caller.
template <class T, class C>
bool BVH<T, C>::leaf_add_item(uint32_t p_node_id, uint32_t p_item_id, const TreeBounds &p_bounds) {
	ItemLocation &loc = item_locations[p_item_id];
	loc.node_id = p_node_id;
	TreeNode &node = nodes[p_node_id];
	LeafRecord &leaf = _node_leaf(node);

	// Subtracting the margin from a minimum and from a negated maximum moves both faces outward:
	// with a margin of 0.5, 0 to 2 becomes -0.5 to 2.5.
	TreeBounds grown = p_bounds;
	grown.grow(node_margin);
	bool grew;
	if (leaf.item_count == 0) {
		// Replaced rather than merged: a root leaf whose last item was removed keeps its old
		// bounds, which would otherwise stay in the union.
		node.bounds = grown;
		grew = true;
	} else if (!grown.is_inside(node.bounds)) {
		node.bounds.merge(grown);
		grew = true;
	} else {
		grew = false;
	}

	uint32_t slot = leaf.item_count++;
	// The item keeps its exact bounds; only the node's carry the margin. The item's location and
	// the leaf's id list must name each other, as removal relies on both.
	_leaf_store_bounds(leaf, slot, p_bounds);
	leaf.item_ids[slot] = p_item_id;
	loc.slot = slot;
	return grew;
}

// After a first pass on the first axis of the order left a smaller group of r_score
// candidates: the axis whose pass would leave the largest smaller group, the earlier axis
// on equal scores, with its score in r_score.
template <class T, class C>
template <class F>
int BVH<T, C>::_best_split_axis(const int *p_order, const real_t *p_centre, uint32_t p_n, const F &p_candidate,
		uint32_t &r_score) {
	int best_axis = p_order[0];
	for (int o = 1; o < AXES; o++) {
		int axis = p_order[o];
		uint32_t k = 0;
		for (uint32_t i = 0; i <= p_n; i++) {
			if (p_candidate(i).min(axis) > p_centre[axis]) {
				k++;
			}
		}
		// The score is the size of the smaller group: of 257 candidates, 200 beyond the centre
		// score 57.
		uint32_t score = k < (p_n + 1 - k) ? k : (p_n + 1 - k);
		if (score > r_score) {
			r_score = score;
			best_axis = axis;
		}
	}
	return best_axis;
}

// The exchange form of the split: group A starts with every candidate in number order; a
// pass moves each candidate beyond the centre to the end of B, A's last candidate taking
// its place to be examined in turn.
template <class T, class C>
template <class F>
void BVH<T, C>::_split_by_exchange(const int *p_order, const real_t *p_centre, uint32_t p_n, const F &p_candidate,
		uint32_t *r_a, uint32_t &r_count_a, uint32_t *r_b, uint32_t &r_count_b) {
	r_count_a = 0;
	r_count_b = 0;
	for (uint32_t i = 0; i <= p_n; i++) {
		r_a[r_count_a++] = i;
	}
	auto pass = [&](int p_axis) {
		// The index stays put after an exchange so that the candidate moved in is examined too. If
		// 0 and 3 of 0 1 2 3 lie beyond the centre, A ends as 2 1 and B as 0 3.
		for (uint32_t i = 0; i < r_count_a;) {
			if (p_candidate(r_a[i]).min(p_axis) > p_centre[p_axis]) {
				r_b[r_count_b++] = r_a[i];
				r_a[i] = r_a[--r_count_a];
			} else {
				i++;
			}
		}
	};
	pass(p_order[0]);
	uint32_t smaller = r_count_a < r_count_b ? r_count_a : r_count_b;
	if (smaller >= MIN_SPLIT_GROUP) {
		return;
	}
	// Puts all candidates back into A, in the order the first pass left them, so the second pass
	// starts from a different order than the first.
	for (uint32_t i = 0; i < r_count_b; i++) {
		r_a[r_count_a++] = r_b[i];
	}
	r_count_b = 0;
	uint32_t best_score = smaller;
	int best_axis = _best_split_axis(p_order, p_centre, p_n, p_candidate, best_score);
	if (best_score > 0) {
		pass(best_axis);
		return;
	}
	// No axis has candidates on both sides of its centre, so one is moved over to keep B from
	// staying empty.
	r_b[r_count_b++] = r_a[0];
	r_a[0] = r_a[--r_count_a];
}

template <class T, class C>
uint32_t BVH<T, C>::split_leaf(uint32_t p_node_id, const TreeBounds &p_bounds) {
	// Read first, because the leaf id lives in num_children, which is overwritten below. The node
	// reference is taken only after both requests, since a request may move the pool.
	const uint32_t old_leaf_id = nodes[p_node_id].get_leaf_id();
	uint32_t child_ids[2];
	child_ids[0] = _request_node(p_node_id, true);
	child_ids[1] = _request_node(p_node_id, true);

	TreeNode &node = nodes[p_node_id];
	node.num_children = 2;
	node.children[0] = child_ids[0];
	node.children[1] = child_ids[1];

	const LeafRecord &old_leaf = leaves[old_leaf_id];
	const uint32_t n = old_leaf.item_count;
	// Candidates 0 .. n - 1 are the leaf's items in slot order, candidate n the new item.
	auto candidate = [&](uint32_t p_i) -> const TreeBounds & { return p_i < n ? old_leaf.item_bounds[p_i] : p_bounds; };

	// The axis order from the node's (grown) bounds: shortest, middle, longest.
	real_t extent[AXES];
	real_t centre[AXES];
	for (int k = 0; k < AXES; k++) {
		extent[k] = node.bounds.max(k) - node.bounds.min(k);
		centre[k] = node.bounds.min(k) + real_t(0.5) * extent[k];
	}
	int order[AXES];
	if (AXES == 2) {
		order[0] = extent[1] <= extent[0] ? 1 : 0;
		order[AXES - 1] = 1 - order[0];
	} else {
		int shortest, longest;
		if (extent[1] <= extent[0]) {
			shortest = extent[2] <= extent[1] ? 2 : 1;
			longest = extent[2] > extent[0] ? 2 : 0;
		} else {
			shortest = extent[2] <= extent[0] ? 2 : 0;
			longest = extent[2] > extent[1] ? 2 : 1;
		}
		order[0] = shortest;
		order[AXES - 1] = longest;
		// The three axis numbers add up to 3, so the remaining one is the middle: extents 4, 2, 9
		// give shortest 1, longest 2 and middle 0.
		order[1] = 3 - shortest - longest;
	}

	// One place more than a leaf holds, because a group can briefly contain every old item and the
	// new one.
	uint32_t group_a[LEAF_CAPACITY + 1];
	uint32_t group_b[LEAF_CAPACITY + 1];
	uint32_t count_a = 0;
	uint32_t count_b = 0;
	// Unlike the exchange form, this keeps both groups in candidate number order.
	auto partition = [&](int p_axis) {
		count_a = 0;
		count_b = 0;
		for (uint32_t i = 0; i <= n; i++) {
			if (candidate(i).min(p_axis) > centre[p_axis]) {
				group_b[count_b++] = i;
			} else {
				group_a[count_a++] = i;
			}
		}
	};

	if (C::SPLIT_BY_EXCHANGE) {
		_split_by_exchange(order, centre, n, candidate, group_a, count_a, group_b, count_b);
	} else {
		partition(order[0]);
		uint32_t smaller = count_a < count_b ? count_a : count_b;
		if (smaller < MIN_SPLIT_GROUP) {
			uint32_t best_score = smaller;
			int best_axis = _best_split_axis(order, centre, n, candidate, best_score);
			if (best_score > 0) {
				partition(best_axis);
			} else {
				// The first pass may have put everything in either group; gathering all in A gives
				// the step below one starting point.
				count_b = 0;
				count_a = 0;
				for (uint32_t i = 0; i <= n; i++) {
					group_a[count_a++] = i;
				}
			}
		}
		// Neither child may stay empty: identical boxes cannot be told apart on any axis.
		if (count_b == 0) {
			group_b[count_b++] = group_a[0];
			group_a[0] = group_a[--count_a];
		} else if (count_a == 0) {
			group_a[count_a++] = group_b[0];
			group_b[0] = group_b[--count_b];
		}
	}

	uint32_t result = child_ids[0];
	for (int g = 0; g < 2; g++) {
		const uint32_t *group = g == 0 ? group_a : group_b;
		uint32_t count = g == 0 ? count_a : count_b;
		for (uint32_t i = 0; i < count; i++) {
			uint32_t c = group[i];
			if (c == n) {
				// The new item is not stored here, only the child it belongs to is noted.
				result = child_ids[g];
				continue;
			}
			leaf_add_item(child_ids[g], old_leaf.item_ids[c], old_leaf.item_bounds[c]);
		}
	}

	// Freed only now, because the candidates were read from this record until the last one was
	// moved.
	leaves.free(old_leaf_id);
	// The node has gone from height 0 to 1, which can raise its ancestors. A child meant for the
	// new item alone still has empty bounds, FLT_MAX throughout, which add nothing to the union.
	_refit_upward(p_node_id, false);
	return result;
}

// Rebuilds bounds and height from the direct children or items only, so the children must be up to
// date already. Starting from empty bounds is what lets a node shrink.
template <class T, class C>
void BVH<T, C>::refit_node(uint32_t p_node_id) {
	TreeNode &node = nodes[p_node_id];
	node.bounds.set_empty();
	node.height = 0;
	if (node.is_leaf()) {
		const LeafRecord &leaf = _node_leaf(node);
		for (uint32_t i = 0; i < leaf.item_count; i++) {
			node.bounds.merge(leaf.item_bounds[i]);
		}
		// The margin is added at leaves only; internal nodes inherit it through their children's
		// bounds.
		node.bounds.grow(node_margin);
		return;
	}
	int32_t height = 0;
	for (int i = 0; i < node.num_children; i++) {
		const TreeNode &child = nodes[node.children[i]];
		node.bounds.merge(child.bounds);
		if (child.height > height) {
			height = child.height;
		}
	}
	node.height = 1 + height;
}

template <class T, class C>
void BVH<T, C>::_refit_upward(uint32_t p_node_id, bool p_balance) {
	uint32_t node_id = p_node_id;
	while (node_id != INVALID) {
		if (p_balance) {
			// After a rotation the walk goes on from the node that rose, so its new parent is the
			// next one visited.
			node_id = _logic_balance(node_id);
		}
		refit_node(node_id);
		node_id = nodes[node_id].parent_id;
	}
}

template <class T, class C>
uint32_t BVH<T, C>::_logic_balance(uint32_t p_node_id) {
	TreeNode *A = &nodes[p_node_id];
	// Below height 2 the children are leaves, with nothing to hand over.
	if (A->is_leaf() || A->height == 1) {
		return p_node_id;
	}
	if (unlikely(A->num_children != 2)) {
		BVH_REPORT("core/math/bvh_logic", 85, "FATAL: Condition \"A->num_children != 2\" is true.", ERR_KIND_ERROR);
		GENERATE_TRAP();
	}

	const uint32_t l_id = A->children[0];
	const uint32_t r_id = A->children[1];
	TreeNode &L = nodes[l_id];
	TreeNode &R = nodes[r_id];
	// Beyond a difference of 1 the taller child has height 2 or more, so it is an internal node
	// whose own children can be rearranged.
	const int32_t balance = R.height - L.height;

	auto max_height = [](int32_t p_a, int32_t p_b) { return p_a < p_b ? p_b : p_a; };
	auto union_of = [](const TreeBounds &p_a, const TreeBounds &p_b) {
		TreeBounds u = p_a;
		u.merge(p_b);
		return u;
	};
	// The risen node takes A's place under A's parent (or as the current tree's root).
	auto take_place = [&](uint32_t p_risen_id) {
		uint32_t parent_id = A->parent_id;
		if (parent_id == INVALID) {
			root_ids[current_tree] = p_risen_id;
		} else {
			TreeNode &parent = nodes[parent_id];
			if (parent.children[0] == p_node_id) {
				parent.children[0] = p_risen_id;
			} else {
				parent.children[1] = p_risen_id;
			}
		}
		nodes[p_risen_id].parent_id = parent_id;
		A->parent_id = p_risen_id;
	};

	if (balance > 1) {
		const uint32_t r1_id = R.children[0];
		const uint32_t r2_id = R.children[1];
		TreeNode &R1 = nodes[r1_id];
		TreeNode &R2 = nodes[r2_id];
		take_place(r_id);
		R.children[0] = p_node_id;
		// The taller grandchild stays under R and the other goes to A. With L at 0, R1 at 1 and R2
		// at 0, A drops from height 3 to 1 and R stays at 2.
		if (R1.height > R2.height) {
			R.children[1] = r1_id;
			A->children[1] = r2_id;
			R2.parent_id = p_node_id;
			// A comes first, since the bounds and height of R are computed from those of A.
			A->bounds = union_of(L.bounds, R2.bounds);
			R.bounds = union_of(A->bounds, R1.bounds);
			A->height = 1 + max_height(L.height, R2.height);
			R.height = 1 + max_height(A->height, R1.height);
		} else {
			R.children[1] = r2_id;
			A->children[1] = r1_id;
			R1.parent_id = p_node_id;
			A->bounds = union_of(L.bounds, R1.bounds);
			R.bounds = union_of(A->bounds, R2.bounds);
			A->height = 1 + max_height(L.height, R1.height);
			R.height = 1 + max_height(A->height, R2.height);
		}
		return r_id;
	}
	if (balance < -1) {
		const uint32_t l1_id = L.children[0];
		const uint32_t l2_id = L.children[1];
		TreeNode &L1 = nodes[l1_id];
		TreeNode &L2 = nodes[l2_id];
		// On equal heights the second grandchild stays with the risen node, as in the rotation
		// above.
		const bool l2_taller = L2.height >= L1.height;
		const uint32_t t_id = l2_taller ? l2_id : l1_id;
		const uint32_t s_id = l2_taller ? l1_id : l2_id;
		TreeNode &Tn = nodes[t_id];
		TreeNode &S = nodes[s_id];
		take_place(l_id);
		L.children[1] = p_node_id;
		L.children[0] = t_id;
		A->children[0] = s_id;
		S.parent_id = p_node_id;
		A->bounds = union_of(R.bounds, S.bounds);
		L.bounds = union_of(A->bounds, Tn.bounds);
		A->height = 1 + max_height(R.height, S.height);
		L.height = 1 + max_height(A->height, Tn.height);
		return l_id;
	}
	return p_node_id;
}

#endif // ZARVO_BVH_LOGIC_H
