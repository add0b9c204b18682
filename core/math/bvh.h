#ifndef ZARVO_BVH_H
#define ZARVO_BVH_H

// PairedBVH: the bounding-volume tree with its public item operations and the tracking of
// pairs, every two items whose grown bounds overlap and whose masks let them meet. A new
// pair calls the pair function, whose returned pointer is kept with the pair and handed
// to the unpair function when the pair ends. Both run inside the changing call and must
// not call back into the same tree.
//
// Items are addressed by handle = item id + 1, so that 0 names nothing; the callbacks get
// item ids, the smaller first. Every item keeps its bounds grown by pairing_margin, so
// small moves neither end nor start pairs, and moved items are rechecked once per update.

#include "core/math/bvh_tree.h"

template <class T, class C>
class PairedBVH : public BVH<T, C> {
	typedef BVH<T, C> Tree;
	template <class>
	friend struct BVHInspector;

public:
	typedef typename Tree::Bounds Bounds;
	typedef typename Tree::TreeBounds TreeBounds;
	typedef void *(*PairCallback)(void *, uint32_t, T *, int, uint32_t, T *, int);
	typedef void (*UnpairCallback)(void *, uint32_t, T *, int, uint32_t, T *, int, void *);

	struct PairEntry {
		uint32_t other_id;
		void *pair_data;
	};
	struct ItemPairList {
		Bounds expanded_bounds;
		int32_t pair_count = 0;
		LocalArray<PairEntry, uint32_t, true> pairs;
	};

private:
	PairCallback pair_fn = nullptr;
	UnpairCallback unpair_fn = nullptr;
	void *pair_fn_userdata = nullptr;
	void *unpair_fn_userdata = nullptr;
	real_t pairing_margin = 0.1;
	LocalArray<uint32_t, uint32_t, true> changed_items;
	uint32_t check_tick = 1;
	RecycledList<ItemPairList> pair_lists;

	_FORCE_INLINE_ Bounds _grown(const Bounds &p_b) const {
		Bounds g = p_b;
		for (int k = 0; k < Tree::AXES; k++) {
			g.position[k] -= pairing_margin;
			if (C::GROWN_SIZE_IN_DOUBLE) {
				g.size[k] = real_t(double(g.size[k]) + double(pairing_margin) * 2.0);
			} else {
				g.size[k] += pairing_margin * 2;
			}
		}
		return g;
	}

	_FORCE_INLINE_ static bool _encloses(const Bounds &p_outer, const Bounds &p_inner) {
		for (int k = 0; k < Tree::AXES; k++) {
			if (!(p_outer.position[k] <= p_inner.position[k])) {
				return false;
			}
			real_t outer_end = p_outer.position[k] + p_outer.size[k];
			real_t inner_end = p_inner.position[k] + p_inner.size[k];
			if (C::STRICT_ENCLOSURE ? !(outer_end > inner_end) : !(outer_end >= inner_end)) {
				return false;
			}
		}
		return true;
	}

	void _mark_changed(uint32_t p_item_id, const Bounds &p_bounds, bool p_test_enclosure) {
		ItemPairList &pl = pair_lists[p_item_id];
		if (p_test_enclosure && _encloses(pl.expanded_bounds, p_bounds)) {
			return;
		}
		pl.expanded_bounds = _grown(p_bounds);
		typename Tree::ItemInfo &info = this->item_infos[p_item_id];
		if (info.last_check_tick != check_tick) {
			info.last_check_tick = check_tick;
			changed_items.push_back(p_item_id);
		}
	}

	void _forget_changed(uint32_t p_item_id) {
		int64_t at = changed_items.find(p_item_id);
		if (at >= 0) {
			changed_items.remove_unordered(uint32_t(at));
		}
		this->item_infos[p_item_id].last_check_tick = 0;
	}

	static bool _take_entry(ItemPairList &p_list, uint32_t p_other, void *&r_data) {
		for (uint32_t i = 0; i < p_list.pairs.size(); i++) {
			if (p_list.pairs[i].other_id == p_other) {
				r_data = p_list.pairs[i].pair_data;
				p_list.pairs.remove_unordered(i);
				p_list.pair_count--;
				return true;
			}
		}
		return false;
	}

	// Whether p_item's pair list holds p_other. Pairs are listed on both items, so either
	// list answers; the pairing pass asks the list of the item it checks, which it has just
	// walked, rather than each candidate's, which lies wherever that item's does.
	_FORCE_INLINE_ bool _has_pair(uint32_t p_item, uint32_t p_other) const {
		const ItemPairList &list = pair_lists[p_item];
		for (uint32_t i = 0; i < list.pairs.size(); i++) {
			if (list.pairs[i].other_id == p_other) {
				return true;
			}
		}
		return false;
	}

	_FORCE_INLINE_ bool _same_owner(uint32_t p_a, uint32_t p_b) {
		T *owner = this->item_infos[p_a].owner;
		return owner && owner == this->item_infos[p_b].owner;
	}

	void _pair(uint32_t p_a, uint32_t p_b) {
		const typename Tree::ItemInfo &a = this->item_infos[p_a];
		const typename Tree::ItemInfo &b = this->item_infos[p_b];
		void *data = pair_fn ? pair_fn(pair_fn_userdata, p_a, a.owner, a.subindex, p_b, b.owner, b.subindex) : nullptr;
		ItemPairList &la = pair_lists[p_a];
		la.pairs.push_back(PairEntry{ p_b, data });
		la.pair_count++;
		ItemPairList &lb = pair_lists[p_b];
		lb.pairs.push_back(PairEntry{ p_a, data });
		lb.pair_count++;
	}

	// p_a and p_b in any order; the callback gets the smaller id first.
	void _unpair(uint32_t p_x, uint32_t p_y) {
		uint32_t a = p_x < p_y ? p_x : p_y;
		uint32_t b = p_x < p_y ? p_y : p_x;
		if (_same_owner(a, b)) {
			return;
		}
		void *data = nullptr;
		_take_entry(pair_lists[a], b, data);
		void *unused = nullptr;
		_take_entry(pair_lists[b], a, unused);
		if (unpair_fn) {
			const typename Tree::ItemInfo &ia = this->item_infos[a];
			const typename Tree::ItemInfo &ib = this->item_infos[b];
			unpair_fn(unpair_fn_userdata, a, ia.owner, ia.subindex, b, ib.owner, ib.subindex, data);
		}
	}

	void _unpair_all(uint32_t p_item_id) {
		ItemPairList &pl = pair_lists[p_item_id];
		while (pl.pairs.size()) {
			uint32_t before = pl.pairs.size();
			_unpair(p_item_id, pl.pairs[0].other_id);
			CRASH_COND(pl.pairs.size() >= before);
		}
	}

	_FORCE_INLINE_ bool _is_active(uint32_t p_item_id) {
		return this->item_locations[p_item_id].node_id != Tree::INACTIVE;
	}

	_FORCE_INLINE_ static bool _apart(const Bounds &p_expanded, const TreeBounds &p_stored) {
		for (int k = 0; k < Tree::AXES; k++) {
			real_t e_min = p_expanded.position[k];
			real_t e_max = p_expanded.position[k] + p_expanded.size[k];
			if (e_max < p_stored.min(k) || p_stored.max(k) < e_min) {
				return true;
			}
		}
		return false;
	}

public:
	uint32_t insert_item(T *p_owner, const Bounds &p_bounds, int32_t p_subindex, bool p_pairable, uint32_t p_pair_type,
			uint32_t p_pair_mask, bool p_active = true) {
		uint32_t id = this->_request_item(p_owner, p_subindex, p_pairable, p_pair_type, p_pair_mask);
		uint32_t list_id;
		ItemPairList *pl = pair_lists.take(list_id);
		CRASH_COND(list_id != id);
		pl->pairs.reset();
		pl->pair_count = 0;
		pl->expanded_bounds = Bounds();

		TreeBounds tb;
		tb.from(p_bounds);
		uint32_t tree = p_pairable ? 1 : 0;
		this->current_tree = tree;
		this->_ensure_root(tree);
		if (p_active) {
			this->_insert_into_tree(id, tree, tb, false);
		} else {
			typename Tree::ItemLocation &loc = this->item_locations[id];
			loc.node_id = Tree::INACTIVE;
			loc.slot = Tree::INVALID;
		}
		pair_lists[id].expanded_bounds = _grown(p_bounds);
		if (p_active) {
			_mark_changed(id, p_bounds, false);
			check_pairs(true);
		}
		return id + 1;
	}

	void remove_item(uint32_t p_handle) {
		uint32_t id = p_handle - 1;
		_unpair_all(id);
		_forget_changed(id);
		this->_release_item(id);
		pair_lists[id].pairs.reset();
		pair_lists.free(id);
		check_pairs(true);
	}

	void move_item(uint32_t p_handle, const Bounds &p_bounds) {
		uint32_t id = p_handle - 1;
		TreeBounds tb;
		tb.from(p_bounds);
		if (!this->_node_move_item(id, tb)) {
			return;
		}
		_mark_changed(id, p_bounds, true);
	}

	void activate_item(uint32_t p_handle, const Bounds &p_bounds) {
		TreeBounds tb;
		tb.from(p_bounds);
		this->_node_activate_item(p_handle - 1, tb);
	}

	void deactivate_item(uint32_t p_handle) {
		uint32_t id = p_handle - 1;
		if (!_is_active(id)) {
			return;
		}
		this->_node_deactivate_item(id);
		_unpair_all(id);
		_forget_changed(id);
		check_pairs(true);
	}

	void recheck_item(uint32_t p_handle) {
		uint32_t id = p_handle - 1;
		if (!_is_active(id)) {
			return;
		}
		_mark_changed(id, this->_item_stored_bounds(id).to(), false);
		check_pairs(true);
	}

	void set_item_pairable(uint32_t p_handle, bool p_pairable, uint32_t p_pair_type, uint32_t p_pair_mask) {
		uint32_t id = p_handle - 1;
		typename Tree::ItemInfo &info = this->item_infos[id];
		uint32_t pairable = p_pairable ? 1 : 0;
		bool changed = info.pairable != pairable || info.pair_type != p_pair_type || info.pair_mask != p_pair_mask;
		info.pair_type = p_pair_type;
		info.pair_mask = p_pair_mask;
		if (info.pairable != pairable && _is_active(id)) {
			this->_node_change_tree(id, pairable);
		} else {
			info.pairable = pairable;
		}
		if (!_is_active(id) || (!C::ALWAYS_RECHECK_PAIRABLE && !changed)) {
			return;
		}
		_mark_changed(id, this->_item_stored_bounds(id).to(), false);
		check_pairs(true);
	}

	void check_pairs(bool p_recheck) {
		if (changed_items.size() == 0) {
			return;
		}
		for (uint32_t n = 0; n < changed_items.size(); n++) {
			uint32_t u = changed_items[n];
			// Leavers: pairs whose partner's own bounds no longer meet u's grown bounds, or,
			// on a recheck, whose flags no longer let them pair.
			for (uint32_t j = 0; j < pair_lists[u].pairs.size();) {
				uint32_t v = pair_lists[u].pairs[j].other_id;
				const typename Tree::ItemInfo &iu = this->item_infos[u];
				const typename Tree::ItemInfo &iv = this->item_infos[v];
				bool ends = _apart(pair_lists[u].expanded_bounds, this->_item_stored_bounds(v));
				if (!ends && p_recheck) {
					ends = (!iu.pairable && !iv.pairable) ||
							((iv.pair_type & iu.pair_mask) | (iv.pair_mask & iu.pair_type)) == 0;
				}
				if (ends) {
					_unpair(u, v);
				} else {
					j++;
				}
			}
			// Joiners: a non-pairable item only meets pairable ones (tree 1).
			const typename Tree::ItemInfo &iu = this->item_infos[u];
			typename Tree::CullQuery q;
			q.bounds.from(pair_lists[u].expanded_bounds);
			q.mask = iu.pair_mask;
			q.type = iu.pair_type;
			q.result_limit = INT32_MAX;
			this->cull_hits.clear();
			if (iu.pairable && this->root_ids[0] != Tree::INVALID) {
				this->_cull_aabb_walk(this->root_ids[0], q);
			}
			if (this->root_ids[1] != Tree::INVALID) {
				this->_cull_aabb_walk(this->root_ids[1], q);
			}
			for (uint32_t h = 0; h < this->cull_hits.size(); h++) {
				uint32_t v = this->cull_hits[h];
				if (v == u) {
					continue;
				}
				uint32_t a = u < v ? u : v;
				uint32_t b = u < v ? v : u;
				if (_same_owner(a, b) || _has_pair(u, v)) {
					continue;
				}
				_pair(a, b);
			}
		}
		changed_items.clear();
		check_tick++;
	}

	void update() {
		for (int t = 0; t < 2; t++) {
			if (this->root_ids[t] != Tree::INVALID) {
				this->current_tree = uint32_t(t);
				this->refit_dirty_leaves(this->root_ids[t]);
			}
		}
		this->optimize_step();
		check_pairs(false);
	}

	void set_pair_callback(PairCallback p_fn, void *p_userdata) {
		pair_fn = p_fn;
		pair_fn_userdata = p_userdata;
	}
	void set_unpair_callback(UnpairCallback p_fn, void *p_userdata) {
		unpair_fn = p_fn;
		unpair_fn_userdata = p_userdata;
	}
	// A negative margin leaves the current one.
	void set_node_margin(real_t p_margin) {
		if (p_margin >= 0) {
			this->node_margin = p_margin;
		}
	}
	void set_pairing_margin(real_t p_margin) {
		if (p_margin >= 0) {
			pairing_margin = p_margin;
		}
	}
	real_t get_pairing_margin() const { return pairing_margin; }
	uint32_t get_check_tick() const { return check_tick; }

	T *get_owner(uint32_t p_handle) const { return this->item_infos[p_handle - 1].owner; }
	int32_t get_subindex(uint32_t p_handle) const { return this->item_infos[p_handle - 1].subindex; }
	bool is_pairable(uint32_t p_handle) const { return this->item_infos[p_handle - 1].pairable != 0; }
	bool is_active(uint32_t p_handle) { return _is_active(p_handle - 1); }
	// Whether the handle names an item that insert_item gave and remove_item has not taken
	// back: any other value, 0 and ones past the pools included, is safe to ask about.
	bool is_live(uint32_t p_handle) const {
		uint32_t id = p_handle - 1;
		return p_handle != 0 && id < this->item_locations.size() && this->item_locations[id].node_id != Tree::INVALID;
	}
	// The number of pairs the item is in.
	int get_pair_count(uint32_t p_handle) { return pair_lists[p_handle - 1].pair_count; }
};

#endif // ZARVO_BVH_H
