#ifndef ZARVO_MATERIAL_SHADER_CACHE_H
#define ZARVO_MATERIAL_SHADER_CACHE_H

// The class-wide side of the ready-made materials, whose structural settings select a
// generated shader: the server shaders made so far, one per key with the number of
// materials using it, the recursive lock that guards them (and each class's dirty list
// and applied keys), and the making and release of that dirty list.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "core/intrusive_list.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/ustring.h"
#include "servers/visual_server.h"

template <class Key>
class MaterialShaderCache {
	struct Entry {
		RID shader;
		int32_t users = 0;
	};
	// The entries, ordered by key: clear() frees their shaders in that order. Map nodes
	// never move, so the index below points into them.
	std::map<Key, Entry> entries;

	// Every flushed material looks its key up twice (the entry it leaves, the one it
	// takes), so lookups go through a hash index of the same entries instead of the tree:
	// open addressing with linear probing over a power-of-two table at most half full, so
	// a probe sequence always ends at an empty slot.
	struct Slot {
		Key key = Key();
		Entry *entry = nullptr;
	};
	std::vector<Slot> slots;

	static VisualServer *server() { return VisualServer::get_singleton(); }

	static size_t home(Key p_key, size_t p_mask) {
		return size_t((uint64_t(p_key) * 0x9e3779b97f4a7c15ull) >> 32) & p_mask;
	}

	Entry *find(Key p_key) const {
		if (slots.empty()) {
			return nullptr;
		}
		const size_t mask = slots.size() - 1;
		for (size_t i = home(p_key, mask);; i = (i + 1) & mask) {
			const Slot &slot = slots[i];
			if (!slot.entry || slot.key == p_key) {
				return slot.entry;
			}
		}
	}

	// p_key is not in the index yet and the table has room for it.
	void place(Key p_key, Entry *p_entry) {
		const size_t mask = slots.size() - 1;
		size_t i = home(p_key, mask);
		while (slots[i].entry) {
			i = (i + 1) & mask;
		}
		slots[i].key = p_key;
		slots[i].entry = p_entry;
	}

	// The map has just gained p_key at p_entry.
	void index(Key p_key, Entry *p_entry) {
		if (entries.size() * 2 <= slots.size()) {
			place(p_key, p_entry);
			return;
		}
		size_t size = 16;
		while (size < entries.size() * 2) {
			size *= 2;
		}
		slots.assign(size, Slot());
		for (auto &entry : entries) {
			place(entry.first, &entry.second);
		}
	}

	// Takes p_key, which the index holds, out of it; the slots after it that belong
	// nearer their home move back, so no probe sequence is cut short.
	void unindex(Key p_key) {
		const size_t mask = slots.size() - 1;
		size_t hole = home(p_key, mask);
		while (slots[hole].key != p_key || !slots[hole].entry) {
			hole = (hole + 1) & mask;
		}
		for (size_t next = (hole + 1) & mask; slots[next].entry; next = (next + 1) & mask) {
			const size_t h = home(slots[next].key, mask);
			// The slot stays when its home lies cyclically after the hole, up to itself.
			const bool stays = hole <= next ? (hole < h && h <= next) : (hole < h || h <= next);
			if (!stays) {
				slots[hole] = slots[next];
				hole = next;
			}
		}
		slots[hole] = Slot();
	}

public:
	Mutex mutex;

	// One user fewer for p_key; the last user takes the server shader with it. Nothing
	// when the cache does not hold the key.
	void release(Key p_key) {
		Entry *entry = find(p_key);
		if (!entry) {
			return;
		}
		entry->users--;
		if (entry->users == 0) {
			if (server()) {
				server()->free(entry->shader);
			}
			unindex(p_key);
			entries.erase(p_key);
		}
	}

	// Gives p_material the shader of p_key: the cached one, with one user more, or a new
	// one with the text p_make_code() returns and one user.
	template <class F>
	void bind(Key p_key, RID p_material, F &&p_make_code) {
		Entry *entry = find(p_key);
		if (!entry) {
			const String code = p_make_code();
			Entry made;
			if (server()) {
				made.shader = server()->shader_create();
				server()->shader_set_code(made.shader, code);
			}
			entry = &entries.emplace(p_key, made).first->second;
			index(p_key, entry);
		}
		entry->users++;
		if (server()) {
			server()->material_set_shader(p_material, entry->shader);
		}
	}

	// A material going away: its use of p_key ends and its server material loses the shader.
	void unbind(Key p_key, RID p_material) {
		if (!find(p_key)) {
			return;
		}
		release(p_key);
		if (server()) {
			server()->material_set_shader(p_material, RID());
		}
	}

	// Frees every server shader and forgets every entry, whoever still uses them.
	void clear() {
		for (auto &entry : entries) {
			if (server()) {
				server()->free(entry.second.shader);
			}
		}
		entries.clear();
		slots.clear();
	}

	int users(Key p_key) const {
		const Entry *entry = find(p_key);
		return entry ? entry->users : 0;
	}
	int size() const { return int(entries.size()); }
};

// The dirty list of a material class, made when the scene classes are registered.
template <class T>
void make_dirty_list(typename IntrusiveList<T>::List *&r_list) {
	if (!r_list) {
		r_list = new_object<typename IntrusiveList<T>::List>();
	}
}

// Materials still queued keep working; they only leave the queue, which then goes.
template <class T>
void free_dirty_list(typename IntrusiveList<T>::List *&r_list) {
	if (!r_list) {
		return;
	}
	while (!r_list->empty()) {
		r_list->remove(r_list->first());
	}
	free_object(r_list);
	r_list = nullptr;
}

#endif // ZARVO_MATERIAL_SHADER_CACHE_H
