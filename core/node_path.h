#ifndef ZARVO_NODE_PATH_H
#define ZARVO_NODE_PATH_H

// A parsed path to a node in the scene tree, optionally followed by a property path inside
// that node: "/root/Level/Player:position:x". The text is parsed once into interned names,
// so walking the tree and comparing paths never compare text.
//
// A value type: copies share one record through an atomic reference count, and the record
// is never changed after construction (code that edits names in place must clear the
// hash cache). The empty path has no record at all.

#include "core/string_name.h"
#include "core/vector.h"

class NodePath {
	struct Data {
		uint32_t refcount; // Changed only atomically; raised only while above 0.
		Vector<StringName> path;
		Vector<StringName> subpath;
		StringName concatenated_subpath; // Cache: the sub-names joined by ":".
		bool absolute;
		bool has_slashes;
		// The caches are filled on first use with plain writes: a path shared across
		// threads must have them filled before it is shared.
		mutable bool hash_cache_valid;
		mutable uint32_t hash_cache;
	};

	mutable Data *data = nullptr;

	void unref();
	void _ref(const NodePath &p_path);
	void _update_hash_cache() const;

public:
	NodePath() {}
	NodePath(const String &p_path);
	NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute);
	NodePath(const NodePath &p_path);
	~NodePath();

	void operator=(const NodePath &p_path);

	_FORCE_INLINE_ bool is_empty() const { return data == nullptr; }
	bool is_absolute() const;

	int get_name_count() const;
	StringName get_name(int p_idx) const;
	int get_subname_count() const;
	StringName get_subname(int p_idx) const;
	StringName get_concatenated_subnames() const;
	// The path as a property path of the node it starts from: no names, and the node part
	// joined by "/" as the first sub-name ("/a/b:c" gives ":a/b:c").
	NodePath get_as_property_path() const;
	// Without the names "." and without each ".." that cancels the name before it, for a
	// path of two or more names; a path left without names becomes ".". Sub-names and the
	// absolute flag stay. A path of one name is returned as it is.
	NodePath simplified() const;
	// The same in place. Copies made before keep the unsimplified path: the record they
	// share is never changed, this path gets a record of its own.
	void simplify();

	operator String() const;

	bool operator==(const NodePath &p_path) const;
	bool operator!=(const NodePath &p_path) const;

	uint32_t hash() const;
};

#endif // ZARVO_NODE_PATH_H
