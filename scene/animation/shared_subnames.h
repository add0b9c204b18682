#ifndef ZARVO_SHARED_SUBNAMES_H
#define ZARVO_SHARED_SUBNAMES_H

#include "core/hash_map.h"
#include "core/node_path.h"
#include "core/string_name.h"
#include "core/vector.h"

// Hands out one copy of each list of sub-names it has seen. Records that write the same
// property of many objects each hold its list; taken from here they share its memory, so
// a step that writes thousands of them reads the list once instead of once per record.
class SharedSubnames {
	HashMap<StringName, Vector<StringName>> lists;

public:
	Vector<StringName> get(const Vector<StringName> &p_names) {
		const StringName joined = p_names.size() == 1
				? p_names[0]
				: NodePath(Vector<StringName>(), p_names, false).get_concatenated_subnames();
		if (const Vector<StringName> *shared = lists.getptr(joined)) {
			// A sub-name may hold the separator itself: shared only when truly the same.
			return *shared == p_names ? *shared : p_names;
		}
		lists.set(joined, p_names);
		return p_names;
	}
	void clear() { lists.clear(); }
};

#endif // ZARVO_SHARED_SUBNAMES_H
