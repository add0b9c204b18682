/*
 * Looks into the records of a bounding volume tree on behalf of tests and checks that they agree
 * with one another. Most functions are thin accessors, while validate() walks both trees from
 * their roots, tallies the nodes, leaves and items it reaches, and then holds the tallies against
 * the pools, the active items, the pair lists and the changed list. An item's id counts from 0 and
 * its handle is one larger, so functions that take a handle subtract 1 and pairs() adds it back.
 */
#ifndef ZARVO_TESTS_BVH_VALIDATOR_H
#define ZARVO_TESTS_BVH_VALIDATOR_H

// Test-only access to a PairedBVH's records, and a check of every invariant the tree and
// its pair tracking promise: heights, enclosing bounds, item locations, pool use counts,
// symmetric pair lists, the changed list.

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/math/bvh.h"

template <class B>
struct BVHInspector {
	typedef typename B::TreeBounds TreeBounds;
	typedef typename B::TreeNode TreeNode;

	static uint32_t root(B &p_b, int p_tree) { return p_b.root_ids[p_tree]; }
	static TreeNode &node(B &p_b, uint32_t p_id) { return p_b.nodes[p_id]; }
	static typename B::LeafRecord &leaf_of(B &p_b, uint32_t p_node_id) { return p_b._node_leaf(p_b.nodes[p_node_id]); }
	static typename B::ItemLocation &location(B &p_b, uint32_t p_handle) { return p_b.item_locations[p_handle - 1]; }
	static uint32_t used_nodes(B &p_b) { return p_b.nodes.get_used_count(); }
	// Includes the one reserved leaf that belongs to no tree, so it is one more than the leaves
	// validate() can reach.
	static uint32_t used_leaves(B &p_b) { return p_b.leaves.get_used_count(); }
	static uint32_t changed_count(B &p_b) { return p_b.changed_items.size(); }
	// Returned by reference, so a test can assign it as well as read it.
	static uint32_t &current_tree(B &p_b) { return p_b.current_tree; }
	static uint32_t make_node(B &p_b, bool p_leaf) { return p_b._request_node(B::INVALID, p_leaf); }
	static uint32_t balance(B &p_b, uint32_t p_id) { return p_b._logic_balance(p_id); }
	static uint32_t *root_ids(B &p_b) { return p_b.root_ids; }
	// Takes the id, not the handle that location() takes; mixing them up reads a neighbouring
	// item's record.
	static const typename B::ItemInfo &info(B &p_b, uint32_t p_item_id) { return p_b.item_infos[p_item_id]; }
	static void optimize_step(B &p_b) { p_b.optimize_step(); }
	static uint32_t leaf_slots_meeting(const B &p_b, const typename B::LeafRecord &p_leaf, const TreeBounds &p_limits,
			uint32_t *r_slots) {
		return p_b._leaf_slots_meeting(p_leaf, p_limits, r_slots);
	}
	// The node bounds of the leaf that holds the item.
	static typename B::Bounds leaf_bounds_of(B &p_b, uint32_t p_handle) {
		return p_b.nodes[p_b.item_locations[p_handle - 1].node_id].bounds.to();
	}
	static bool leaf_dirty_of(B &p_b, uint32_t p_handle) {
		return leaf_of(p_b, p_b.item_locations[p_handle - 1].node_id).dirty != 0;
	}

	// "" when every invariant holds, else what broke first.
	static std::string validate(B &p_b) {
		std::ostringstream err;
		uint32_t nodes_seen = 0;
		uint32_t leaves_seen = 0;
		// Sized by the pool's size() and not by its used count, because ids index it directly and
		// may exceed the count once items have been freed.
		std::vector<int> item_seen(p_b.item_locations.size(), 0);
		for (int t = 0; t < 2; t++) {
			uint32_t root_id = p_b.root_ids[t];
			if (root_id == B::INVALID) {
				continue;
			}
			if (p_b.nodes[root_id].parent_id != B::INVALID) {
				err << "root of tree " << t << " has a parent; ";
			}
			std::vector<uint32_t> stack{ root_id };
			// The walk stops at the first node with an error. This also ends it on a cycle, since
			// some node would then have a parent other than the one it names. After an early stop
			// the tallies fall short, so later messages may merely follow from the first.
			while (!stack.empty() && err.str().empty()) {
				uint32_t id = stack.back();
				stack.pop_back();
				const TreeNode &n = p_b.nodes[id];
				nodes_seen++;
				if (n.is_leaf()) {
					leaves_seen++;
					if (n.height != 0) {
						err << "leaf " << id << " height " << n.height << "; ";
					}
					const typename B::LeafRecord &leaf = p_b._node_leaf(n);
					if (leaf.item_count > B::LEAF_CAPACITY) {
						err << "leaf " << id << " overfull; ";
					}
					for (uint32_t s = 0; s < leaf.item_count; s++) {
						uint32_t item = leaf.item_ids[s];
						const typename B::ItemLocation &loc = p_b.item_locations[item];
						if (loc.node_id != id || loc.slot != s) {
							err << "item " << item << " location (" << loc.node_id << ", " << loc.slot << ") but in (" << id << ", " << s << "); ";
						}
						// The tree's index doubles as the flag: items with pairable 1 belong in
						// tree 1, those with 0 in tree 0.
						if (p_b.item_infos[item].pairable != uint32_t(t)) {
							err << "item " << item << " in the wrong tree; ";
						}
						if (!leaf.item_bounds[s].is_inside(n.bounds)) {
							err << "leaf " << id << " does not enclose item " << item << "; ";
						}
						// For a leaf type without rows this block is discarded at compile time, so
						// such a type need not have the member.
						if constexpr (B::LeafRecord::KEPT) {
							// The rows the segment sweep reads: the same bits as the stored bounds.
							const real_t *v = leaf.item_bounds[s].v;
							for (int k = 0; k < B::AXES; k++) {
								// The upper end is stored negated: a span from 1 to 3 is held as 1
								// and -3, giving 1 + (3 - 1) = 3. Computing it as start plus
								// extent can round differently from plain negation, and the
								// comparison is bit for bit, so the form of this expression
								// matters.
								const real_t end = v[k] + (-v[k + B::AXES] - v[k]);
								if (std::memcmp(&leaf.rows[k][s], &v[k], sizeof(real_t)) != 0 ||
										std::memcmp(&leaf.rows[k + B::AXES][s], &end, sizeof(real_t)) != 0) {
									err << "leaf " << id << " rows differ from item " << item << "'s bounds; ";
								}
							}
						}
						item_seen[item]++;
					}
					continue;
				}
				// Only a root may be without children. It then needs height 1, because the loop
				// below leaves the highest child at 0.
				if (n.num_children != 2 && !(n.num_children == 0 && id == root_id)) {
					err << "node " << id << " has " << n.num_children << " children; ";
					continue;
				}
				int32_t height = 0;
				for (int c = 0; c < n.num_children; c++) {
					const TreeNode &child = p_b.nodes[n.children[c]];
					if (child.parent_id != id) {
						err << "child " << n.children[c] << " of " << id << " names parent " << child.parent_id << "; ";
					}
					if (!child.bounds.is_inside(n.bounds)) {
						err << "node " << id << " does not enclose child " << n.children[c] << "; ";
					}
					if (child.height > height) {
						height = child.height;
					}
					stack.push_back(n.children[c]);
				}
				if (n.height != 1 + height) {
					err << "node " << id << " height " << n.height << " expected " << 1 + height << "; ";
				}
			}
		}
		// Fewer nodes reached than in use means that one was cut off without being freed; more
		// means that one was reached twice.
		if (nodes_seen != p_b.nodes.get_used_count()) {
			err << "nodes reached " << nodes_seen << " of " << p_b.nodes.get_used_count() << " in use; ";
		}
		if (leaves_seen + 1 != p_b.leaves.get_used_count()) {
			err << "leaves reached " << leaves_seen << " of " << p_b.leaves.get_used_count() << " in use (one reserved); ";
		}
		if (p_b.active_items.size() != p_b.item_locations.get_used_count()) {
			err << "items listed " << p_b.active_items.size() << ", in use " << p_b.item_locations.get_used_count() << "; ";
		}
		for (uint32_t i = 0; i < p_b.active_items.size(); i++) {
			uint32_t item = p_b.active_items[i];
			if (p_b.item_infos[item].active_slot != i) {
				err << "item " << item << " slot in the list is wrong; ";
			}
			// An inactive item stays in the list but sits in no leaf, while any other must be
			// found in exactly one slot.
			bool inactive = p_b.item_locations[item].node_id == B::INACTIVE;
			if (item_seen[item] != (inactive ? 0 : 1)) {
				err << "item " << item << " found " << item_seen[item] << " times; ";
			}
			const typename B::ItemPairList &pl = p_b.pair_lists[item];
			if (uint32_t(pl.pair_count) != pl.pairs.size()) {
				err << "item " << item << " pair count; ";
			}
			if (inactive && pl.pairs.size()) {
				err << "inactive item " << item << " has pairs; ";
			}
			std::set<uint32_t> partners;
			for (uint32_t j = 0; j < pl.pairs.size(); j++) {
				uint32_t other = pl.pairs[j].other_id;
				if (!partners.insert(other).second) {
					err << "item " << item << " pairs twice with " << other << "; ";
				}
				const typename B::ItemPairList &ol = p_b.pair_lists[other];
				bool back = false;
				for (uint32_t k = 0; k < ol.pairs.size(); k++) {
					// Both halves of a pair must carry the same pair_data; a matching id with
					// other data counts as not mirrored.
					if (ol.pairs[k].other_id == item && ol.pairs[k].pair_data == pl.pairs[j].pair_data) {
						back = true;
					}
				}
				if (!back) {
					err << "pair " << item << "-" << other << " not mirrored; ";
				}
			}
		}
		// Checked in one direction only: an item that has the current tick but is not in the list
		// goes unreported.
		for (uint32_t i = 0; i < p_b.changed_items.size(); i++) {
			if (p_b.item_infos[p_b.changed_items[i]].last_check_tick != p_b.check_tick) {
				err << "changed item " << p_b.changed_items[i] << " has a stale tick; ";
			}
		}
		return err.str();
	}

	// Handle pairs (smaller first) of the tree's pair lists.
	static std::set<std::pair<uint32_t, uint32_t>> pairs(B &p_b) {
		std::set<std::pair<uint32_t, uint32_t>> result;
		for (uint32_t i = 0; i < p_b.active_items.size(); i++) {
			uint32_t item = p_b.active_items[i];
			const typename B::ItemPairList &pl = p_b.pair_lists[item];
			for (uint32_t j = 0; j < pl.pairs.size(); j++) {
				uint32_t other = pl.pairs[j].other_id;
				// Each pair is stored with both partners. Putting the smaller id first makes the
				// two entries equal, so the set keeps one: ids 4 and 2 give (3, 5).
				result.insert({ std::min(item, other) + 1, std::max(item, other) + 1 });
			}
		}
		return result;
	}
};

#endif // ZARVO_TESTS_BVH_VALIDATOR_H
