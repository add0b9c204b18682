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

NodePath::NodePath(const String &p_path) {
	if (p_path.length() == 0) {
		return;
	}
	String path = p_path;
	Vector<StringName> subpath;

	const bool absolute = path[0] == '/';
	bool last_is_slash = true;
	bool has_slashes = false;
	int slices = 0;
	const int subpath_pos = path.find(":");

	if (subpath_pos != -1) {
		int from = subpath_pos + 1;
		// Up to and including the terminator, which reads as 0 and closes the last piece.
		for (int i = from; i <= path.length(); i++) {
			if (path[i] == ':' || path[i] == 0) {
				const String str = path.substr(from, i - from);
				if (str.empty()) {
					if (path[i] == 0) {
						continue; // A trailing ":" is allowed.
					}
					// Two ":" in a row: nothing parsed so far is kept.
					ERR_FAIL();
				}
				subpath.push_back(str);
				from = i + 1;
			}
		}
		path = path.substr(0, subpath_pos);
	}

	for (int i = (int)absolute; i < path.length(); i++) {
		if (path[i] == '/') {
			last_is_slash = true;
			has_slashes = true;
		} else {
			if (last_is_slash) {
				slices++;
			}
			last_is_slash = false;
		}
	}

	if (slices == 0 && !absolute && !subpath.size()) {
		return;
	}

	data = new_object<Data>();
	data->refcount = 1;
	data->absolute = absolute;
	data->has_slashes = has_slashes;
	data->subpath = subpath;
	data->hash_cache_valid = false;
	data->hash_cache = 0;

	if (slices == 0) {
		return;
	}
	data->path.resize(slices);
	last_is_slash = true;
	int from = (int)absolute;
	int slice = 0;

	for (int i = (int)absolute; i < path.length() + 1; i++) {
		if (path[i] == '/' || path[i] == 0) {
			if (!last_is_slash) {
				const String name = path.substr(from, i - from);
				ERR_FAIL_INDEX(slice, data->path.size());
				data->path.set(slice++, name);
			}
			from = i + 1;
			last_is_slash = true;
		} else {
			last_is_slash = false;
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
