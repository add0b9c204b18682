#include "core/node_path.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

// Raises the count unless it already reached 0: a record on its way out is never revived.
static bool conditional_increment(uint32_t *p_count) {
	uint32_t current = __atomic_load_n(p_count, __ATOMIC_SEQ_CST);
	while (current != 0) {
		if (__atomic_compare_exchange_n(p_count, &current, current + 1, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
			return true;
		}
	}
	return false;
}

// Lowers the count and tells whether this was the last reference.
static bool decrement(uint32_t *p_count) {
	return __atomic_sub_fetch(p_count, 1, __ATOMIC_SEQ_CST) == 0;
}

void NodePath::_ref(const NodePath &p_path) {
	if (p_path.data && conditional_increment(&p_path.data->refcount)) {
		data = p_path.data;
	}
}

void NodePath::unref() {
	if (data && decrement(&data->refcount)) {
		free_object(data);
	}
	data = nullptr;
}

NodePath::NodePath(const NodePath &p_path) {
	_ref(p_path);
}

NodePath::~NodePath() {
	unref();
}

void NodePath::operator=(const NodePath &p_path) {
	if (this == &p_path) {
		return;
	}
	unref();
	_ref(p_path);
}

NodePath::NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute) {
	if (p_path.size() == 0 && p_subpath.size() == 0) {
		return; // Nothing to carry: the empty path, even when asked to be absolute.
	}
	data = new_object<Data>();
	data->refcount = 1;
	data->path = p_path;
	data->subpath = p_subpath;
	data->absolute = p_absolute;
	data->has_slashes = true;
	data->hash_cache_valid = false;
	data->hash_cache = 0;
}

// Reads the text in place, in one pass that finds its parts and one that interns them:
// each name and sub-name is interned straight from its characters, so no piece of the
// text is copied into a String of its own. The text ends at a 0, as it does for every
// reader of a String.
NodePath::NodePath(const String &p_path) {
	const CharType *text = p_path.c_str();
	const int full_length = p_path.length();
	if (full_length == 0) {
		return;
	}

	const bool absolute = text[0] == '/';
	bool last_is_slash = true;
	bool has_slashes = false;
	int slices = 0;
	int node_end = full_length; // Where the names end: the first ":" or the text's end.
	int length = full_length;
	bool has_subpath = false;
	for (int i = (int)absolute; i < full_length; i++) {
		const CharType c = text[i];
		if (c == '/') {
			last_is_slash = true;
			has_slashes = true;
		} else if (c == ':') {
			node_end = i;
			has_subpath = true;
			break;
		} else if (c == 0) {
			node_end = length = i;
			break;
		} else {
			if (last_is_slash) {
				slices++;
			}
			last_is_slash = false;
		}
	}

	// An empty sub-name anywhere but at the end fails the whole path before anything is
	// made.
	int sub_count = 0;
	if (has_subpath) {
		for (int i = node_end + 1, from = i;; i++) {
			const CharType c = i < full_length ? text[i] : 0;
			if (c != ':' && c != 0) {
				continue;
			}
			if (i > from) {
				sub_count++;
			} else if (c != 0) {
				// Two ":" in a row: nothing parsed so far is kept.
				ERR_FAIL();
			}
			if (c == 0) {
				length = i; // A trailing ":" is allowed.
				break;
			}
			from = i + 1;
		}
	}

	if (length == 0 || (slices == 0 && !absolute && sub_count == 0)) {
		return;
	}

	data = new_object<Data>();
	data->refcount = 1;
	data->absolute = absolute;
	data->has_slashes = has_slashes;
	data->hash_cache_valid = false;
	data->hash_cache = 0;

	if (slices > 0) {
		data->path.resize(slices);
		StringName *name = data->path.ptrw();
		int from = (int)absolute;
		for (int i = from; i <= node_end; i++) {
			if (i == node_end || text[i] == '/') {
				if (i > from) {
					*name++ = StringName(text + from, i - from);
				}
				from = i + 1;
			}
		}
	}

	if (sub_count > 0) {
		data->subpath.resize(sub_count);
		StringName *sub = data->subpath.ptrw();
		int from = node_end + 1;
		for (int i = from; i <= length; i++) {
			if (i == length || text[i] == ':') {
				if (i > from) {
					*sub++ = StringName(text + from, i - from);
				}
				from = i + 1;
			}
		}
	}
}

bool NodePath::is_absolute() const {
	if (!data) {
		return false;
	}
	return data->absolute;
}

int NodePath::get_name_count() const {
	if (!data) {
		return 0;
	}
	return data->path.size();
}

StringName NodePath::get_name(int p_idx) const {
	ERR_FAIL_COND_V(!data, StringName());
	ERR_FAIL_INDEX_V(p_idx, data->path.size(), StringName());
	return data->path[p_idx];
}

int NodePath::get_subname_count() const {
	if (!data) {
		return 0;
	}
	return data->subpath.size();
}

StringName NodePath::get_subname(int p_idx) const {
	ERR_FAIL_COND_V(!data, StringName());
	ERR_FAIL_INDEX_V(p_idx, data->subpath.size(), StringName());
	return data->subpath[p_idx];
}

StringName NodePath::get_concatenated_subnames() const {
	ERR_FAIL_COND_V(!data, StringName());
	if (data->concatenated_subpath.empty()) {
		const int spc = data->subpath.size();
		String concatenated;
		const StringName *ssn = data->subpath.ptr();
		for (int i = 0; i < spc; i++) {
			concatenated += i == 0 ? String(ssn[i]) : ":" + String(ssn[i]);
		}
		data->concatenated_subpath = concatenated;
	}
	return data->concatenated_subpath;
}

NodePath NodePath::get_as_property_path() const {
	if (!data || !data->path.size()) {
		return *this;
	}
	String initial_subpath;
	for (int i = 0; i < data->path.size(); i++) {
		if (i > 0) {
			initial_subpath += "/";
		}
		initial_subpath += String(data->path[i]);
	}
	Vector<StringName> new_path = data->subpath;
	new_path.insert(0, initial_subpath);
	return NodePath(Vector<StringName>(), new_path, false);
}

NodePath NodePath::simplified() const {
	if (!data || data->path.size() < 2) {
		return *this;
	}
	// One pass with the kept names as a stack gives what removing and rescanning would:
	// once every "." is gone, the name before a ".." is either a real name or "..".
	Vector<StringName> names;
	for (int i = 0; i < data->path.size(); i++) {
		const StringName &name = data->path[i];
		const String name_text = name;
		if (name_text == ".") {
			continue;
		}
		if (name_text == ".." && names.size() > 0 && String(names[names.size() - 1]) != "..") {
			names.remove(names.size() - 1);
			continue;
		}
		names.push_back(name);
	}
	if (names.empty()) {
		names.push_back(StringName("."));
	}
	return NodePath(names, data->subpath, data->absolute);
}

void NodePath::simplify() {
	*this = simplified();
}

NodePath::operator String() const {
	if (!data) {
		return String();
	}
	String ret;
	if (data->absolute) {
		ret = "/";
	}
	for (int i = 0; i < data->path.size(); i++) {
		if (i > 0) {
			ret += "/";
		}
		ret += String(data->path[i]);
	}
	for (int i = 0; i < data->subpath.size(); i++) {
		ret += ":" + String(data->subpath[i]);
	}
	return ret;
}

bool NodePath::operator==(const NodePath &p_path) const {
	if (data == p_path.data) {
		return true;
	}
	if (!data || !p_path.data) {
		return false;
	}
	if (data->absolute != p_path.data->absolute) {
		return false;
	}
	const int path_size = data->path.size();
	if (path_size != p_path.data->path.size()) {
		return false;
	}
	const int subpath_size = data->subpath.size();
	if (subpath_size != p_path.data->subpath.size()) {
		return false;
	}
	const StringName *l_path_ptr = data->path.ptr();
	const StringName *r_path_ptr = p_path.data->path.ptr();
	for (int i = 0; i < path_size; i++) {
		if (l_path_ptr[i] != r_path_ptr[i]) {
			return false;
		}
	}
	const StringName *l_subpath_ptr = data->subpath.ptr();
	const StringName *r_subpath_ptr = p_path.data->subpath.ptr();
	for (int i = 0; i < subpath_size; i++) {
		if (l_subpath_ptr[i] != r_subpath_ptr[i]) {
			return false;
		}
	}
	return true;
}

bool NodePath::operator!=(const NodePath &p_path) const {
	return (!(*this == p_path));
}

void NodePath::_update_hash_cache() const {
	uint32_t h = data->absolute ? 1 : 0;
	const int pc = data->path.size();
	const StringName *sn = data->path.ptr();
	for (int i = 0; i < pc; i++) {
		h = h ^ sn[i].hash();
	}
	const int spc = data->subpath.size();
	const StringName *ssn = data->subpath.ptr();
	for (int i = 0; i < spc; i++) {
		h = h ^ ssn[i].hash();
	}
	data->hash_cache_valid = true;
	data->hash_cache = h;
}

uint32_t NodePath::hash() const {
	if (!data) {
		return 0;
	}
	if (!data->hash_cache_valid) {
		_update_hash_cache();
	}
	return data->hash_cache;
}
