#ifndef ZARVO_RECYCLED_LIST_H
#define ZARVO_RECYCLED_LIST_H

// RecycledList: items addressed by stable 32-bit ids, kept in one LocalArray, with the ids
// of freed items reused last-in first-out (the most recently freed id is handed out next,
// while its item is still warm in the cache). A reused item keeps its old contents, so
// callers initialise what they take.

#include "core/local_vector.h"

template <class T, bool force_trivial = false>
class RecycledList {
	LocalArray<T, uint32_t, force_trivial> list;
	LocalArray<uint32_t, uint32_t, true> free_ids;
	uint32_t used_count = 0;
	// One flag per id, set while the id waits in free_ids: a second free of the same id is
	// refused, where queuing it twice would hand one item to two owners.
	LocalArray<uint8_t, uint32_t, true> is_free;

public:
	// The item of a fresh or recycled id, stored in r_id. The pointer is good until the
	// next take, which may move the list; the id stays good until it is freed.
	T *take(uint32_t &r_id) {
		used_count++;
		if (free_ids.size()) {
			uint32_t last = free_ids.size() - 1;
			r_id = free_ids[last];
			free_ids.resize(last);
			is_free[r_id] = 0;
			return &list[r_id];
		}
		r_id = list.size();
		list.resize(r_id + 1);
		is_free.push_back(0);
		return &list[r_id];
	}

	// Gives the id back for reuse; the item itself is not touched.
	void free(uint32_t p_id) {
		if (unlikely(p_id >= list.size())) {
			report_error("free", "core/pooled_list", 91, "FATAL: Condition \"p_id >= list.size()\" is true.");
			fatal_stop();
		}
		ERR_FAIL_COND_MSG(is_free[p_id], "The id was already freed.");
		free_ids.push_back(p_id);
		is_free[p_id] = 1;
		used_count--;
	}

	_FORCE_INLINE_ const T &operator[](uint32_t p_index) const { return list[p_index]; }
	_FORCE_INLINE_ T &operator[](uint32_t p_index) { return list[p_index]; }

	// Every id ever handed out, free ones included: ids run from 0 to size() - 1.
	_FORCE_INLINE_ uint32_t size() const { return list.size(); }
	// Ids handed out and not freed.
	_FORCE_INLINE_ uint32_t get_used_count() const { return used_count; }

	// Forgets every id; the blocks stay for reuse.
	void clear() {
		list.clear();
		free_ids.clear();
		is_free.clear();
		used_count = 0;
	}

	// Forgets every id and releases the blocks.
	void reset() {
		list.reset();
		free_ids.reset();
		is_free.reset();
		used_count = 0;
	}
};

#endif // ZARVO_RECYCLED_LIST_H
