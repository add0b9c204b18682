#ifndef ZARVO_MATERIAL_SHADER_CACHE_H
#define ZARVO_MATERIAL_SHADER_CACHE_H

// The class-wide side of the ready-made materials, whose structural settings select a
// generated shader: the server shaders made so far, one per key with the number of
// materials using it, the recursive lock that guards them (and each class's dirty list
// and applied keys), and the making and release of that dirty list.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/intrusive_list.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/ustring.h"
#include "servers/visual_server.h"

template <class Key>
class MaterialShaderCache {
	// An open-addressed table of the entries, found by linear probing from a hash of the
	// key: a flush looks a key up once per material, and a tree walk of dependent loads
	// and branches would cost more than all else a cache hit does. A slot in use has at
	// least one user; every other slot is free.
	struct Entry {
		Key key = Key();
		int32_t users = 0;
		RID shader;
	};
	std::vector<Entry> slots;
	size_t slot_mask = 0; // slots.size() - 1 while there are slots
	size_t count = 0;

	static VisualServer *server() { return VisualServer::get_singleton(); }

	size_t mask() const { return slot_mask; }
	size_t home(Key p_key) const {
		const uint64_t h = uint64_t(p_key) * 0x9E3779B97F4A7C15ull;
		return size_t(h >> 32) & mask();
	}

	// The slot holding p_key, or the free slot where it would go.
	size_t find(Key p_key) const {
		size_t i = home(p_key);
		while (slots[i].users != 0 && slots[i].key != p_key) {
			i = (i + 1) & mask();
		}
		return i;
	}

	// Empties slot p_index and moves later entries of its probe run back over the gap,
	// so that every entry stays reachable from its home slot.
	void erase(size_t p_index) {
		size_t gap = p_index;
		size_t i = p_index;
		for (;;) {
			i = (i + 1) & mask();
			if (slots[i].users == 0) {
				break;
			}
			const size_t h = home(slots[i].key);
			// The entry may fill the gap when its home does not lie in (gap, i].
			if (((i - h) & mask()) >= ((i - gap) & mask())) {
				slots[gap] = slots[i];
				gap = i;
			}
		}
		slots[gap] = Entry();
		count--;
	}

	// Room for one more entry, the table kept at most half full.
	void reserve_one() {
		if (slots.size() >= 2 * (count + 1)) {
			return;
		}
		std::vector<Entry> old;
		old.swap(slots);
		slots.assign(old.empty() ? 16 : old.size() * 2, Entry());
		slot_mask = slots.size() - 1;
		for (const Entry &e : old) {
			if (e.users != 0) {
				slots[find(e.key)] = e;
			}
		}
	}

public:
	Mutex mutex;

	// One user fewer for p_key; the last user takes the server shader with it. Nothing
	// when the cache does not hold the key.
	void release(Key p_key) {
		if (count == 0) {
			return;
		}
		const size_t i = find(p_key);
		if (slots[i].users == 0) {
			return;
		}
		if (--slots[i].users == 0) {
			const RID shader = slots[i].shader;
			erase(i);
			if (server()) {
				server()->free(shader);
			}
		}
	}

	// Gives p_material the shader of p_key: the cached one, with one user more, or a new
	// one with the text p_make_code() returns and one user.
	template <class F>
	void bind(Key p_key, RID p_material, F &&p_make_code) {
		size_t i = count == 0 ? 0 : find(p_key);
		if (count == 0 || slots[i].users == 0) {
			i = insert(p_key, p_make_code());
		}
		slots[i].users++;
		if (server()) {
			server()->material_set_shader(p_material, slots[i].shader);
		}
	}

	// A new entry for p_key, without users yet, with a new server shader of p_code; out
	// of line, away from the lookup every bind makes.
	_NO_INLINE_ size_t insert(Key p_key, const String &p_code) {
		Entry entry;
		entry.key = p_key;
		if (server()) {
			entry.shader = server()->shader_create();
			server()->shader_set_code(entry.shader, p_code);
		}
		reserve_one();
		const size_t i = find(p_key);
		slots[i] = entry;
		count++;
		return i;
	}

	// A material going away: its use of p_key ends and its server material loses the shader.
	void unbind(Key p_key, RID p_material) {
		if (count == 0 || slots[find(p_key)].users == 0) {
			return;
		}
		release(p_key);
		if (server()) {
			server()->material_set_shader(p_material, RID());
		}
	}

	// Frees every server shader, in the order of their keys, and forgets every entry,
	// whoever still uses them.
	void clear() {
		std::vector<Entry> used;
		used.reserve(count);
		for (const Entry &e : slots) {
			if (e.users != 0) {
				used.push_back(e);
			}
		}
		std::sort(used.begin(), used.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
		slots.clear();
		slot_mask = 0;
		count = 0;
		for (const Entry &e : used) {
			if (server()) {
				server()->free(e.shader);
			}
		}
	}

	int users(Key p_key) const {
		return count == 0 ? 0 : int(slots[find(p_key)].users);
	}
	int size() const { return int(count); }
};

// The dirty list of a material class, made when the scene classes are registered.
template <class T>
void make_dirty_list(typename IntrusiveList<T>::List *&r_list) {
	if (!r_list) {
		r_list = new_object<typename IntrusiveList<T>::List>();
	}
}

// A queue that still holds materials is reported as it goes (its destructor does that);
// the materials keep working, unlinked from it.
template <class T>
void free_dirty_list(typename IntrusiveList<T>::List *&r_list) {
	if (!r_list) {
		return;
	}
	free_object(r_list);
	r_list = nullptr;
}

#endif // ZARVO_MATERIAL_SHADER_CACHE_H
