/*
 * Holds a scene as flat tables in which records refer to names, values and node paths by index.
 * The add functions fill the tables and return the indices that later calls need, so an entry must
 * exist before a record can point to it. The queries turn indices back into names, paths and
 * values, giving empty results where an index does not resolve. get_scene_bundle flattens the
 * tables into a dictionary of integer arrays, and set_bundled_scene reads such a dictionary into
 * new tables, checks them and only then swaps them in. PackedScene owns one SceneState and
 * forwards to it, adding the resource path and the stored property.
 */
#include "scene/resources/packed_scene.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/dictionary.h"
#include "core/io/resource_loader.h"
#include "scene/main/node.h"
#include "scene/scene_string_names.h"

namespace {

// The bundle format written by get_scene_bundle; newer bundles are refused.
constexpr int BUNDLE_VERSION = 2;
// The name field packs the name index into its low 18 bits and the position + 1 above.
constexpr int NAME_INDEX_BITS = 18;
// Works out to 262143, which is also the largest name index the packed field can hold.
constexpr int NAME_INDEX_MASK = (1 << NAME_INDEX_BITS) - 1;
// The 14 bits above the name hold at most 16383, and the position is stored plus one, so 16382 is
// the last position that fits.
constexpr int MAX_PACKED_INDEX = 16382;

} // namespace

// ---- Building ----

int SceneState::add_name(const StringName &p_name) {
	// Appends without looking for an equal entry, so adding the same name twice gives two indices.
	// A caller that wants names shared must remember the index it got.
	names.push_back(p_name);
	return names.size() - 1;
}

int SceneState::add_value(const Variant &p_value) {
	variants.push_back(p_value);
	return variants.size() - 1;
}

int SceneState::add_node_path(const NodePath &p_path) {
	node_paths.push_back(p_path);
	// The flag is already part of the result, so it can be passed directly as a parent, an owner
	// or a connection end, where an unflagged number would mean a node record.
	return (node_paths.size() - 1) | FLAG_NODE_PATH;
}

// Stores the fields as given, without range checks; the queries check an index when they resolve
// it. Parents have to be added before their children, because the path walk only follows
// references to lower record numbers.
int SceneState::add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance, int p_index) {
	NodeData nd;
	nd.parent = p_parent;
	nd.owner = p_owner;
	nd.type = p_type;
	nd.name = p_name;
	nd.instance = p_instance;
	nd.index = p_index;
	nodes.push_back(nd);
	return nodes.size() - 1;
}

void SceneState::add_node_property(int p_node, int p_name, int p_value) {
	// The node, the name and the value must all be in their tables already. A bad index is
	// reported and nothing is added.
	ERR_FAIL_INDEX(p_node, nodes.size());
	ERR_FAIL_INDEX(p_name, names.size());
	ERR_FAIL_INDEX(p_value, variants.size());
	NodeData::Property prop;
	prop.name = p_name;
	prop.value = p_value;
	nodes.write_access[p_node].properties.push_back(prop);
}

// The bulk form of add_node_property: the list grows once, entries are written straight into it,
// and those with bad indices are reported and left out while the rest are kept in order.
void SceneState::add_node_properties(int p_node, const NodeData::Property *p_properties, int p_count) {
	ERR_FAIL_INDEX(p_node, nodes.size());
	if (p_count <= 0) {
		return;
	}
	// write_access gives this state its own copy if the list is shared, so the additions do not
	// show up elsewhere.
	Vector<NodeData::Property> &props = nodes.write_access[p_node].properties;
	const int start = props.size();
	ERR_FAIL_COND(props.resize(start + p_count) != OK);
	// Taken after the resize, which may move the storage. Nothing in the loop resizes the list, so
	// the pointer stays valid until the final trim.
	NodeData::Property *dst = props.ptrw() + start;
	int kept = 0;
	for (int i = 0; i < p_count; i++) {
		const NodeData::Property &prop = p_properties[i];
		if (prop.name < 0 || prop.name >= names.size()) {
			report_index_error(FUNCTION_STR, __FILE__, __LINE__, prop.name, names.size(), "p_name", "names.size()");
			continue;
		}
		if (prop.value < 0 || prop.value >= variants.size()) {
			report_index_error(FUNCTION_STR, __FILE__, __LINE__, prop.value, variants.size(), "p_value", "variants.size()");
			continue;
		}
		// kept advances only for accepted entries, so the gaps close as the loop goes.
		dst[kept++] = prop;
	}
	if (kept != p_count) {
		// Cuts off the unused tail. With 2 old properties, 4 offered and 1 refused, the list grows
		// to 6 and is cut back to 5.
		props.resize(start + kept);
	}
}

// Removes the script properties that ResourceLoader refuses for this file, and leaves properties
// with other names alone. The name and value indices are used unchecked, so they must have been
// validated when they were stored.
void SceneState::drop_refused_scripts(const String &p_file, const Set<ObjectID> &p_made_by_file) {
	const StringName &script_name = CoreNameTable::get_singleton()->script;
	for (int i = 0; i < nodes.size(); i++) {
		// Every one of them: a file may name the property more than once.
		for (int j = 0; j < nodes[i].properties.size(); j++) {
			// A copy rather than a reference, because the removal below changes the list this
			// entry comes from.
			const NodeData::Property prop = nodes[i].properties[j];
			if (names[prop.name] == script_name &&
					!ResourceLoader::may_set_from_untrusted(p_file, nullptr, script_name, variants[prop.value], p_made_by_file)) {
				nodes.write_access[i].properties.remove(j);
				// Removal shifts the next property into slot j, so the index steps back to have
				// that one examined too.
				j--;
			}
		}
	}
}

void SceneState::add_node_group(int p_node, int p_group) {
	ERR_FAIL_INDEX(p_node, nodes.size());
	ERR_FAIL_INDEX(p_group, names.size());
	// A group is stored as an index into names, just as node names and property names are.
	nodes.write_access[p_node].groups.push_back(p_group);
}

void SceneState::set_base_scene(int p_idx) {
	// The scene must have been added as a value first; this only records where it is. The index -1
	// means that there is no base scene.
	ERR_FAIL_INDEX(p_idx, variants.size());
	base_scene_idx = p_idx;
}

void SceneState::add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds) {
	ERR_FAIL_INDEX(p_signal, names.size());
	ERR_FAIL_INDEX(p_method, names.size());
	for (int i = 0; i < p_binds.size(); i++) {
		// The binds are checked before the record is built, so one bad argument refuses the whole
		// connection instead of storing it with fewer arguments. The two ends are not checked
		// here; _reference_path resolves them when they are queried.
		ERR_FAIL_INDEX(p_binds[i], variants.size());
	}
	ConnectionData c;
	c.from = p_from;
	c.to = p_to;
	c.signal = p_signal;
	c.method = p_method;
	c.flags = p_flags;
	c.binds = p_binds;
	connections.push_back(c);
}

void SceneState::add_editable_instance(const NodePath &p_path) {
	editable_instances.push_back(p_path);
}

// The tables are emptied together because they refer to one another by index; clearing only some
// would leave records pointing at the wrong entries.
void SceneState::clear() {
	names.clear();
	variants.clear();
	nodes.clear();
	connections.clear();
	node_paths.clear();
	editable_instances.clear();
	path_cache.clear();
	base_scene_idx = -1;
}

// ---- Queries ----

StringName SceneState::_name_at(int32_t p_idx) const {
	// Turns an index that does not resolve into an empty name, which lets the queries read records
	// whose fields add_node stored unchecked.
	if (p_idx < 0 || p_idx >= names.size()) {
		return StringName();
	}
	return names[p_idx];
}

Ref<SceneState> SceneState::_get_base_scene_state() const {
	if (base_scene_idx >= 0 && base_scene_idx < variants.size()) {
		// A value that is not a PackedScene gives an invalid reference, so the caller gets a null
		// state, the same as when there is no base scene.
		const Ref<PackedScene> ps = Ref<PackedScene>::from_variant(variants[base_scene_idx]);
		if (ps.is_valid()) {
			return ps->get_state();
		}
	}
	return Ref<SceneState>();
}

// Walks from a record up through its parents and builds the path from the names met on the way.
// With root 0, A as record 1 below it and B as record 2 below A, record 2 gives dot, A, B, and
// with p_for_parent just dot, A. p_idx must be a valid record.
NodePath SceneState::_node_path_unchecked(int p_idx, bool p_for_parent) const {
	if (_is_root_like(nodes[p_idx].parent)) {
		return p_for_parent ? NodePath() : NodePath(".");
	}
	// The names are gathered from the record up and reversed at the end.
	Vector<StringName> reversed;
	NodePath base_path;
	bool reached_root = false;
	int nidx = p_idx;
	while (true) {
		const NodeData &nd = nodes[nidx];
		// The root adds no name of its own; reaching it only makes the path start with the dot
		// entry.
		if (_is_root_like(nd.parent)) {
			reached_root = true;
			break;
		}
		// For a parent path, the starting record's own name is the only one left out.
		if (!p_for_parent || nidx != p_idx) {
			reversed.push_back(_name_at(nd.name));
		}
		if (nd.parent & FLAG_NODE_PATH) {
			const int path_idx = nd.parent & FLAG_MASK;
			// The parent is given as a path instead of a record, so the walk ends and that path
			// becomes the prefix. With a stored path X/Y, a child C comes out as X/Y/C, without a
			// leading dot.
			if (path_idx < node_paths.size()) {
				base_path = node_paths[path_idx];
			}
			break;
		}
		// Each step has to go to a lower record number, so the walk takes at most p_idx steps.
		const int next = nd.parent & FLAG_MASK;
		// Parents come before their children; anything else would walk in a circle.
		if (next >= nidx) {
			break;
		}
		nidx = next;
	}
	Vector<StringName> sub_path;
	for (int i = 0; i < base_path.get_name_count(); i++) {
		sub_path.push_back(base_path.get_name(i));
	}
	if (reached_root) {
		sub_path.push_back(SceneStringNames::get_singleton()->dot);
	}
	for (int i = reversed.size() - 1; i >= 0; i--) {
		sub_path.push_back(reversed[i]);
	}
	// Reached when, for example, the parent path is wanted for a record whose stored path has no
	// names.
	if (sub_path.empty()) {
		return NodePath(".");
	}
	return NodePath(sub_path, Vector<StringName>(), false);
}

NodePath SceneState::_reference_path(int32_t p_ref) const {
	// Rejects negative numbers that lack the flag. The usual -1 has all bits set, so it passes
	// this test, goes to the path branch with an index equal to FLAG_MASK, and comes out empty
	// because no table entry is that far along.
	if (p_ref < 0 && !(p_ref & FLAG_NODE_PATH)) {
		return NodePath();
	}
	const int idx = p_ref & FLAG_MASK;
	if (p_ref & FLAG_NODE_PATH) {
		return idx < node_paths.size() ? node_paths[idx] : NodePath();
	}
	return idx < nodes.size() ? _node_path_unchecked(idx, false) : NodePath();
}

StringName SceneState::get_node_type(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	// The marker means that the type comes from the instanced scene, so there is no name to look
	// up and the answer is empty.
	if (nodes[p_idx].type == TYPE_FROM_INSTANCE) {
		return StringName();
	}
	return _name_at(nodes[p_idx].type);
}

StringName SceneState::get_node_name(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	return _name_at(nodes[p_idx].name);
}

NodePath SceneState::get_node_path(int p_idx, bool p_for_parent) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), NodePath());
	return _node_path_unchecked(p_idx, p_for_parent);
}

// A root-like owner gives an empty path; any other is resolved as a record or a stored path.
NodePath SceneState::get_node_owner_path(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), NodePath());
	const int32_t owner = nodes[p_idx].owner;
	if (_is_root_like(owner)) {
		return NodePath();
	}
	return _reference_path(owner);
}

bool SceneState::is_node_instance_placeholder(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), false);
	// -1 has bit 30 set as well: only a real index can carry the flag.
	return nodes[p_idx].instance >= 0 && (nodes[p_idx].instance & FLAG_PLACEHOLDER);
}

// For a placeholder the value is read as a string instead of a scene. Records without the flag
// give an empty string, so this and get_node_instance never both answer for one node.
String SceneState::get_node_instance_placeholder(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), String());
	const int32_t instance = nodes[p_idx].instance;
	if (instance >= 0 && (instance & FLAG_PLACEHOLDER)) {
		const int idx = instance & FLAG_MASK;
		if (idx < variants.size()) {
			return variants[idx];
		}
	}
	return String();
}

Ref<PackedScene> SceneState::get_node_instance(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), Ref<PackedScene>());
	const NodeData &nd = nodes[p_idx];
	if (nd.instance >= 0) {
		if (nd.instance & FLAG_PLACEHOLDER) {
			return Ref<PackedScene>();
		}
		const int idx = nd.instance & FLAG_MASK;
		return idx < variants.size() ? Ref<PackedScene>::from_variant(variants[idx]) : Ref<PackedScene>();
	}
	// A root without an instance of its own falls back to the base scene, which is how a scene
	// built on another one reports it.
	if (_is_root_like(nd.parent) && base_scene_idx >= 0 && base_scene_idx < variants.size()) {
		return Ref<PackedScene>::from_variant(variants[base_scene_idx]);
	}
	return Ref<PackedScene>();
}

PoolStringArray SceneState::get_node_groups(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), PoolStringArray());
	PoolStringArray groups;
	const Vector<int32_t> &g = nodes[p_idx].groups;
	for (int i = 0; i < g.size(); i++) {
		// An index that does not resolve adds an empty string, so the result has as many entries
		// as the record has groups.
		groups.push_back(String(_name_at(g[i])));
	}
	return groups;
}

// The answer -1 has two sources: a p_idx outside the records, or a record with no stored position.
int SceneState::get_node_index(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), -1);
	return nodes[p_idx].index;
}

int SceneState::get_node_property_count(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), -1);
	return nodes[p_idx].properties.size();
}

StringName SceneState::get_node_property_name(int p_idx, int p_prop) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	ERR_FAIL_INDEX_V(p_prop, nodes[p_idx].properties.size(), StringName());
	return _name_at(nodes[p_idx].properties[p_prop].name);
}

Variant SceneState::get_node_property_value(int p_idx, int p_prop) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), Variant());
	ERR_FAIL_INDEX_V(p_prop, nodes[p_idx].properties.size(), Variant());
	const int value = nodes[p_idx].properties[p_prop].value;
	// A value index that does not resolve gives a nil Variant, which looks the same as a stored
	// nil.
	return value >= 0 && value < variants.size() ? variants[value] : Variant();
}

NodePath SceneState::get_connection_source(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), NodePath());
	return _reference_path(connections[p_idx].from);
}

StringName SceneState::get_connection_signal(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), StringName());
	return _name_at(connections[p_idx].signal);
}

NodePath SceneState::get_connection_target(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), NodePath());
	return _reference_path(connections[p_idx].to);
}

StringName SceneState::get_connection_method(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), StringName());
	return _name_at(connections[p_idx].method);
}

int SceneState::get_connection_flags(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), -1);
	return connections[p_idx].flags;
}

Array SceneState::get_connection_binds(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), Array());
	Array binds;
	const Vector<int32_t> &b = connections[p_idx].binds;
	for (int i = 0; i < b.size(); i++) {
		// A bind that does not resolve becomes nil instead of being skipped, so the arguments
		// after it keep their positions.
		binds.push_back(b[i] >= 0 && b[i] < variants.size() ? variants[b[i]] : Variant());
	}
	return binds;
}

// ---- Bundles ----

Dictionary SceneState::get_scene_bundle() const {
	PoolStringArray rnames;
	rnames.resize(names.size());
	if (names.size()) {
		// The write access lives only in this block and has ended before the array is put into the
		// dictionary.
		PoolStringArray::Write w = rnames.write();
		for (int i = 0; i < names.size(); i++) {
			w[i] = names[i];
		}
	}

	Dictionary d;
	d["names"] = rnames;
	Array values;
	for (int i = 0; i < variants.size(); i++) {
		values.push_back(variants[i]);
	}
	d["variants"] = values;

	// The records are written into arrays sized once.
	int node_ints = 0;
	for (int i = 0; i < nodes.size(); i++) {
		// Seven fixed integers per node: parent, owner, type, name field, instance and the two
		// counts. A node with 3 properties and 2 groups takes 7 + 6 + 2 = 15. This sum, the writes
		// below and the reads in set_bundled_scene must change together.
		node_ints += 7 + 2 * nodes[i].properties.size() + nodes[i].groups.size();
	}
	PoolVector<int> rnodes;
	rnodes.resize(node_ints);
	if (node_ints) {
		PoolVector<int>::Write w = rnodes.write();
		int pos = 0;
		for (int i = 0; i < nodes.size(); i++) {
			const NodeData &nd = nodes[i];
			w[pos++] = nd.parent;
			w[pos++] = nd.owner;
			w[pos++] = nd.type;
			uint32_t name_field = uint32_t(nd.name);
			if (nd.index <= MAX_PACKED_INDEX) {
				// Adding one leaves 0 free for "no position". Name 5 at position 2 becomes 3 *
				// 262144 + 5 = 786437. A position above the limit is not written and reads back as
				// -1.
				name_field |= uint32_t(nd.index + 1) << NAME_INDEX_BITS;
			}
			w[pos++] = int(name_field);
			w[pos++] = nd.instance;
			w[pos++] = nd.properties.size();
			for (int j = 0; j < nd.properties.size(); j++) {
				w[pos++] = nd.properties[j].name;
				w[pos++] = nd.properties[j].value;
			}
			w[pos++] = nd.groups.size();
			for (int j = 0; j < nd.groups.size(); j++) {
				w[pos++] = nd.groups[j];
			}
		}
	}
	d["node_count"] = nodes.size();
	d["nodes"] = rnodes;

	int conn_ints = 0;
	for (int i = 0; i < connections.size(); i++) {
		// Six fixed integers per connection, the last being the bind count, followed by one
		// integer per bind.
		conn_ints += 6 + connections[i].binds.size();
	}
	PoolVector<int> rconns;
	rconns.resize(conn_ints);
	if (conn_ints) {
		PoolVector<int>::Write w = rconns.write();
		int pos = 0;
		for (int i = 0; i < connections.size(); i++) {
			const ConnectionData &cd = connections[i];
			w[pos++] = cd.from;
			w[pos++] = cd.to;
			w[pos++] = cd.signal;
			w[pos++] = cd.method;
			w[pos++] = cd.flags;
			w[pos++] = cd.binds.size();
			for (int j = 0; j < cd.binds.size(); j++) {
				w[pos++] = cd.binds[j];
			}
		}
	}
	d["conn_count"] = connections.size();
	d["conns"] = rconns;

	Array rnode_paths;
	for (int i = 0; i < node_paths.size(); i++) {
		rnode_paths.push_back(node_paths[i]);
	}
	d["node_paths"] = rnode_paths;

	Array reditable;
	for (int i = 0; i < editable_instances.size(); i++) {
		reditable.push_back(editable_instances[i]);
	}
	d["editable_instances"] = reditable;

	// The key is left out when there is no base scene, because the reader refuses an index of -1.
	if (base_scene_idx >= 0) {
		d["base_scene"] = base_scene_idx;
	}
	d["version"] = BUNDLE_VERSION;
	return d;
}

namespace {

// Reads the flat integer records of a bundle, refusing what would overrun the array.
struct BundleReader {
	// Borrowed from the caller's read access, which has to outlive the reader.
	const int *data = nullptr;
	int size = 0;
	int pos = 0;
	// Never reset, so a caller can read a whole record and test once at its end.
	bool failed = false;

	int next() {
		if (pos >= size) {
			failed = true;
			// The zero only lets the caller carry on to its check; no record containing it gets
			// past the test of failed.
			return 0;
		}
		return data[pos++];
	}
	// A count of entries of p_width integers each that must fit in what is left.
	int next_count(int p_width) {
		const int count = next();
		// The product is formed in 64 bits, so a huge count cannot wrap around and appear to fit.
		// With 9 integers left, 5 entries of width 2 need 10 and are refused. This happens before
		// the caller sizes a list by the count.
		if (count < 0 || int64_t(count) * p_width > int64_t(size - pos)) {
			failed = true;
			return 0;
		}
		return count;
	}
};

bool valid_index(int p_index, int p_size) {
	return p_index >= 0 && p_index < p_size;
}

// A node reference: -1 for none, a node_paths index with the flag, or a record index
// below p_record_limit.
bool valid_reference(int p_ref, int p_record_limit, int p_path_count) {
	if (p_ref == -1) {
		return true;
	}
	// Tested before the flag, because a negative number can have the flag bit set as well.
	if (p_ref < 0) {
		return false;
	}
	if (p_ref & SceneState::FLAG_NODE_PATH) {
		// Bits outside the flag and the index are refused, since masking them off would silently
		// turn the reference into a different one.
		return (p_ref & ~(SceneState::FLAG_NODE_PATH | SceneState::FLAG_MASK)) == 0 &&
				valid_index(p_ref & SceneState::FLAG_MASK, p_path_count);
	}
	return p_ref < p_record_limit;
}

} // namespace

void SceneState::set_bundled_scene(const Dictionary &p_dictionary) {
	ERR_FAIL_COND(!p_dictionary.has("names"));
	ERR_FAIL_COND(!p_dictionary.has("variants"));
	ERR_FAIL_COND(!p_dictionary.has("node_count"));
	ERR_FAIL_COND(!p_dictionary.has("nodes"));
	ERR_FAIL_COND(!p_dictionary.has("conn_count"));
	ERR_FAIL_COND(!p_dictionary.has("conns"));

	// A bundle without a version entry counts as version 1 and is read in the same way as version
	// 2.
	int version = 1;
	if (p_dictionary.has("version")) {
		version = p_dictionary.get_or_nil("version");
	}
	ERR_FAIL_COND(version > 2);

	const int node_count = p_dictionary.get_or_nil("node_count");
	const PoolVector<int> snodes = p_dictionary.get_or_nil("nodes");
	// Each record takes several integers, so fewer integers than records cannot be right. The
	// check also limits the later resize to what the array could roughly hold. A negative count
	// passes here and is refused a few lines below.
	ERR_FAIL_COND(snodes.size() < node_count);
	const int conn_count = p_dictionary.get_or_nil("conn_count");
	const PoolVector<int> sconns = p_dictionary.get_or_nil("conns");
	ERR_FAIL_COND(sconns.size() < conn_count);
	ERR_FAIL_COND_MSG(node_count < 0 || conn_count < 0, "A scene bundle cannot hold a negative number of records.");

	// Everything is read into new tables first and checked there: a refused bundle
	// leaves the state as it was.
	const PoolStringArray snames = p_dictionary.get_or_nil("names");
	// An empty names array keeps the current names. The records are checked against new_names, so
	// in both cases against the table that will be in use afterwards.
	Vector<StringName> new_names = names;
	if (snames.size()) {
		new_names.resize(snames.size());
		PoolStringArray::Read r = snames.read();
		for (int i = 0; i < snames.size(); i++) {
			new_names.write_access[i] = StringName(r[i]);
		}
	}

	const Array svariants = p_dictionary.get_or_nil("variants");
	Vector<Variant> new_variants;
	new_variants.resize(svariants.size());
	for (int i = 0; i < svariants.size(); i++) {
		new_variants.write_access[i] = svariants[i];
	}

	// Paths and editable instances are optional; without their keys the new lists are empty and
	// replace the old ones.
	Vector<NodePath> new_node_paths;
	if (p_dictionary.has("node_paths")) {
		const Array npaths = p_dictionary.get_or_nil("node_paths");
		for (int i = 0; i < npaths.size(); i++) {
			new_node_paths.push_back(npaths[i]);
		}
	}

	Array ei;
	if (p_dictionary.has("editable_instances")) {
		ei = p_dictionary.get_or_nil("editable_instances");
	}
	int new_base_scene = base_scene_idx;
	if (p_dictionary.has("base_scene")) {
		new_base_scene = p_dictionary.get_or_nil("base_scene");
		ERR_FAIL_COND_MSG(!valid_index(new_base_scene, new_variants.size()), "The base scene of a scene bundle is not one of its values.");
	}
	Vector<NodePath> new_editable;
	for (int i = 0; i < ei.size(); i++) {
		new_editable.push_back(ei[i]);
	}

	const int name_count = new_names.size();
	const int value_count = new_variants.size();
	const int path_count = new_node_paths.size();

	Vector<NodeData> new_nodes;
	ERR_FAIL_COND_MSG(new_nodes.resize(node_count) != OK, "Out of memory for the records of a scene bundle.");
	{
		PoolVector<int>::Read r = snodes.read();
		BundleReader reader;
		// An empty array has no first element to point to; with a size of 0 the reader never
		// touches the pointer.
		reader.data = snodes.size() ? r.ptr() : nullptr;
		reader.size = snodes.size();
		for (int i = 0; i < node_count; i++) {
			NodeData &nd = new_nodes.write_access[i];
			// The fields must be read in exactly the order in which get_scene_bundle writes them,
			// as nothing in the array marks where a field begins.
			nd.parent = reader.next();
			nd.owner = reader.next();
			nd.type = reader.next();
			const uint32_t name_field = uint32_t(reader.next());
			nd.name = int(name_field & NAME_INDEX_MASK);
			// The field is unsigned, so the shift brings in zeros. 786437 gives name 5 and 3 - 1 =
			// position 2; an upper part of 0 gives -1, meaning no position.
			nd.index = int(name_field >> NAME_INDEX_BITS) - 1;
			nd.instance = reader.next();
			const int prop_count = reader.next_count(2);
			nd.properties.resize(prop_count);
			for (int j = 0; j < prop_count; j++) {
				nd.properties.write_access[j].name = reader.next();
				nd.properties.write_access[j].value = reader.next();
			}
			const int group_count = reader.next_count(1);
			nd.groups.resize(group_count);
			for (int j = 0; j < group_count; j++) {
				nd.groups.write_access[j] = reader.next();
			}
			// Comes ahead of the index checks, so a cut-off record is reported as such and not as
			// a bad reference made of filler zeros.
			ERR_FAIL_COND_MSG(reader.failed, "The node records of a scene bundle run past the end of its \"nodes\" array.");

			// The root stands first and alone; every other record hangs below an earlier one.
			const bool parent_ok = i == 0 ? nd.parent == -1 : (nd.parent != -1 && valid_reference(nd.parent, i, path_count));
			ERR_FAIL_COND_MSG(!parent_ok, "A node record of a scene bundle has a parent that is not an earlier record or a node path.");
			// -1 is allowed here for a node without an owner, while for a parent only the first
			// record may have it.
			ERR_FAIL_COND_MSG(!valid_reference(nd.owner, i, path_count), "A node record of a scene bundle has an owner that is not an earlier record or a node path.");
			ERR_FAIL_COND_MSG(nd.type != TYPE_FROM_INSTANCE && !valid_index(nd.type, name_count), "A node record of a scene bundle has a type outside its names.");
			ERR_FAIL_COND_MSG(!valid_index(nd.name, name_count), "A node record of a scene bundle has a name outside its names.");
			// Apart from -1, an instance may carry only the placeholder flag and an index, and
			// that index must be one of the bundle's values.
			ERR_FAIL_COND_MSG(nd.instance != -1 && (nd.instance < 0 || (nd.instance & ~(FLAG_PLACEHOLDER | FLAG_MASK)) || !valid_index(nd.instance & FLAG_MASK, value_count)),
					"A node record of a scene bundle instances a value it does not hold.");
			for (int j = 0; j < prop_count; j++) {
				ERR_FAIL_COND_MSG(!valid_index(nd.properties[j].name, name_count) || !valid_index(nd.properties[j].value, value_count),
						"A property of a scene bundle points outside its names or values.");
			}
			for (int j = 0; j < group_count; j++) {
				ERR_FAIL_COND_MSG(!valid_index(nd.groups[j], name_count), "A group of a scene bundle is not one of its names.");
			}
		}
	}

	Vector<ConnectionData> new_connections;
	ERR_FAIL_COND_MSG(new_connections.resize(conn_count) != OK, "Out of memory for the connections of a scene bundle.");
	{
		PoolVector<int>::Read r = sconns.read();
		BundleReader reader;
		reader.data = sconns.size() ? r.ptr() : nullptr;
		reader.size = sconns.size();
		for (int i = 0; i < conn_count; i++) {
			ConnectionData &cd = new_connections.write_access[i];
			cd.from = reader.next();
			cd.to = reader.next();
			cd.signal = reader.next();
			cd.method = reader.next();
			cd.flags = reader.next();
			const int bind_count = reader.next_count(1);
			cd.binds.resize(bind_count);
			for (int j = 0; j < bind_count; j++) {
				cd.binds.write_access[j] = reader.next();
			}
			ERR_FAIL_COND_MSG(reader.failed, "The connection records of a scene bundle run past the end of its \"conns\" array.");
			// All node records are known by now, so the limit is node_count and either end may be
			// any record. valid_reference accepts -1 as "none", hence the separate tests: a
			// connection needs both ends.
			ERR_FAIL_COND_MSG(cd.from == -1 || cd.to == -1 || !valid_reference(cd.from, node_count, path_count) || !valid_reference(cd.to, node_count, path_count),
					"A connection of a scene bundle joins nodes it does not hold.");
			ERR_FAIL_COND_MSG(!valid_index(cd.signal, name_count) || !valid_index(cd.method, name_count),
					"A connection of a scene bundle names a signal or method outside its names.");
			for (int j = 0; j < bind_count; j++) {
				ERR_FAIL_COND_MSG(!valid_index(cd.binds[j], value_count), "A bound argument of a scene bundle is not one of its values.");
			}
		}
	}

	// Reached only after the checks have passed. The tables are replaced together, since the new
	// records index the new names, values and paths.
	names = new_names;
	variants = new_variants;
	nodes = new_nodes;
	connections = new_connections;
	node_paths = new_node_paths;
	base_scene_idx = new_base_scene;
	editable_instances = new_editable;
}

// ---- Registration ----

void SceneState::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_node_count", &SceneState::get_node_count);
	ClassDB::bind_method("get_node_type", &SceneState::get_node_type);
	ClassDB::bind_method("get_node_name", &SceneState::get_node_name);
	// The trailing false is the default for p_for_parent, so scripts that pass only the index get
	// the node's own path.
	ClassDB::bind_method("get_node_path", &SceneState::get_node_path, false);
	ClassDB::bind_method("get_node_owner_path", &SceneState::get_node_owner_path);
	ClassDB::bind_method("is_node_instance_placeholder", &SceneState::is_node_instance_placeholder);
	ClassDB::bind_method("get_node_instance_placeholder", &SceneState::get_node_instance_placeholder);
	ClassDB::bind_method("get_node_instance", &SceneState::get_node_instance);
	ClassDB::bind_method("get_node_groups", &SceneState::get_node_groups);
	ClassDB::bind_method("get_node_index", &SceneState::get_node_index);
	ClassDB::bind_method("get_node_property_count", &SceneState::get_node_property_count);
	ClassDB::bind_method("get_node_property_name", &SceneState::get_node_property_name);
	ClassDB::bind_method("get_node_property_value", &SceneState::get_node_property_value);
	ClassDB::bind_method("get_connection_count", &SceneState::get_connection_count);
	ClassDB::bind_method("get_connection_source", &SceneState::get_connection_source);
	ClassDB::bind_method("get_connection_signal", &SceneState::get_connection_signal);
	ClassDB::bind_method("get_connection_target", &SceneState::get_connection_target);
	ClassDB::bind_method("get_connection_method", &SceneState::get_connection_method);
	ClassDB::bind_method("get_connection_flags", &SceneState::get_connection_flags);
	ClassDB::bind_method("get_connection_binds", &SceneState::get_connection_binds);
	ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_DISABLED", GEN_EDIT_STATE_DISABLED);
	ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_INSTANCE", GEN_EDIT_STATE_INSTANCE);
	ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_MAIN", GEN_EDIT_STATE_MAIN);
}

// ---- PackedScene ----

PackedScene::PackedScene() {
	// Created together with the scene, which is why the methods below use state without a null
	// test.
	state.create_new();
}

void PackedScene::register_base_extension() {
	ClassDB::register_resource_extension(StringName("scn"), StringName("PackedScene"));
}

Error PackedScene::pack(Node *p_scene) {
	return state->pack(p_scene);
}

Node *PackedScene::instance(GenEditState p_edit_state) const {
	// Only the runtime state is served: the editing states need editor data kept on nodes.
	ERR_FAIL_COND_V(p_edit_state != GEN_EDIT_STATE_DISABLED, nullptr);
	// SceneState has its own edit state enum, so its constant is passed rather than p_edit_state,
	// which can only have the matching value at this point.
	Node *s = state->instance(SceneState::GEN_EDIT_STATE_DISABLED);
	if (!s) {
		return nullptr;
	}
	const String path = get_path();
	// The root gets this resource's path as its file name, unless the path is empty or contains
	// "::"; then the name is left alone.
	if (!path.empty() && path.find("::") == -1) {
		s->set_filename(path);
	}
	// Sent after the file name is set, so a handler on the root can already read it.
	s->notification(Node::NOTIFICATION_INSTANCED);
	return s;
}

bool PackedScene::can_instance() const {
	return state->can_instance();
}

void PackedScene::_set_bundled_scene(const Dictionary &p_dictionary) {
	// If the dictionary is refused, the state keeps the scene it had, and the refusal is reported
	// there rather than returned to the caller.
	state->set_bundled_scene(p_dictionary);
}

Dictionary PackedScene::_get_bundled_scene() const {
	return state->get_scene_bundle();
}

void PackedScene::drop_refused_scripts(const String &p_file, const Set<ObjectID> &p_made_by_file) {
	state->drop_refused_scripts(p_file, p_made_by_file);
}

void PackedScene::set_path(const String &p_path, bool p_take_over) {
	// The state gets the same path as the scene, so the two stay in step when the resource is
	// moved.
	state->set_path(p_path);
	Resource::set_path(p_path, p_take_over);
}

void PackedScene::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("pack", &PackedScene::pack);
	ClassDB::bind_method("instance", &PackedScene::_instance_bind, int(GEN_EDIT_STATE_DISABLED));
	ClassDB::bind_method("can_instance", &PackedScene::_can_instance_bind);
	ClassDB::bind_method("_set_bundled_scene", &PackedScene::_set_bundled_scene);
	ClassDB::bind_method("_get_bundled_scene", &PackedScene::_get_bundled_scene);
	ClassDB::bind_method("get_state", &PackedScene::get_state);
	// The whole scene is stored through this one dictionary property: saving calls
	// get_scene_bundle and loading calls set_bundled_scene, each by way of its wrapper.
	ClassDB::add_property(cls, PropertyInfo(Variant::DICTIONARY, "_bundled", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_DEFAULT),
			"_set_bundled_scene", "_get_bundled_scene");
	ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_DISABLED", GEN_EDIT_STATE_DISABLED);
	ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_INSTANCE", GEN_EDIT_STATE_INSTANCE);
	ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_MAIN", GEN_EDIT_STATE_MAIN);
}
