#ifndef ZARVO_MATERIAL_SHADER_CACHE_H
#define ZARVO_MATERIAL_SHADER_CACHE_H

// The class-wide side of the ready-made materials, whose structural settings select a
// generated shader: the server shaders made so far, one per key with the number of
// materials using it, the recursive lock that guards them (and each class's dirty list
// and applied keys), and the making and release of that dirty list.

#include <cstdint>
#include <map>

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
	std::map<Key, Entry> entries;

	static VisualServer *server() { return VisualServer::get_singleton(); }

public:
	Mutex mutex;

	// One user fewer for p_key; the last user takes the server shader with it. Nothing
	// when the cache does not hold the key.
	void release(Key p_key) {
		auto it = entries.find(p_key);
		if (it == entries.end()) {
			return;
		}
		it->second.users--;
		if (it->second.users == 0) {
			if (server()) {
				server()->free(it->second.shader);
			}
			entries.erase(it);
		}
	}

	// Gives p_material the shader of p_key: the cached one, with one user more, or a new
	// one with the text p_make_code() returns and one user.
	template <class F>
	void bind(Key p_key, RID p_material, F &&p_make_code) {
		auto it = entries.find(p_key);
		if (it == entries.end()) {
			const String code = p_make_code();
			Entry entry;
			if (server()) {
				entry.shader = server()->shader_create();
				server()->shader_set_code(entry.shader, code);
			}
			it = entries.emplace(p_key, entry).first;
		}
		it->second.users++;
		if (server()) {
			server()->material_set_shader(p_material, it->second.shader);
		}
	}

	// A material going away: its use of p_key ends and its server material loses the shader.
	void unbind(Key p_key, RID p_material) {
		if (!entries.count(p_key)) {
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
	}

	int users(Key p_key) const {
		auto it = entries.find(p_key);
		return it == entries.end() ? 0 : it->second.users;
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
