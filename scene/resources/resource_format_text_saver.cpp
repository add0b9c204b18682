// The text writer: which resources become ext_resource lines and which sub_resource
// sections, their ids, the properties written and the exact characters of every line.

#include "scene/resources/resource_format_text.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/project_settings.h"
#include "core/set.h"

// Saves a resource or scene as text in two passes over one context object. The first pass walks
// the stored properties and sorts the resources it meets into external ones, which get a reference
// line, and embedded ones, which get a section of their own. The second pass builds the whole file
// in memory: header, external lines, embedded sections, then the main resource or the node
// sections. The passes cannot be swapped, because the header counts what the search found and
// values are written as ids that must already be assigned. The finished text reaches the target by
// way of a temporary file and a rename.
ResourceFormatSaverText *ResourceFormatSaverText::singleton = nullptr;

namespace {

String itos(int64_t p_value) {
	return String::from_int64(p_value);
}

// Values nest no deeper in a saved file than the reader accepts; the walk through chains
// of embedded resources is bounded as well, so that it cannot run out of stack.
constexpr int SAVE_MAX_DEPTH = VariantParser::MAX_NESTING_DEPTH;
constexpr int SAVE_MAX_WALK_DEPTH = 16 * SAVE_MAX_DEPTH;

// Orders by owner first and by property name only within one owner, so that one resource can have
// several generated properties in the map.
struct GeneratedKey {
	Ref<Resource> base;
	StringName property;

	bool operator<(const GeneratedKey &p_other) const {
		if (base == p_other.base) {
			return property < p_other.property;
		}
		return base < p_other.base;
	}
};

// State of a single save. find_resources() fills the sets and lists, save() assigns the ids, and
// write_resource() reads them back when a value refers to a resource.
struct TextSaveContext {
	String local_path;
	Ref<PackedScene> packed_scene;
	bool relative_paths = false;
	bool bundle_resources = false;
	bool omit_editor_properties = false;
	bool replace_subresource_paths = false;

	Map<GeneratedKey, Ref<Resource>> generated_resources;
	// Embedded resources whose search is finished. A resource used in several places is found here
	// the second time and gets one section only.
	Set<Ref<Resource>> resource_set;
	// Sections in writing order: a resource is appended after those its properties refer to, so
	// the main resource comes last. save() relies on that and takes the last element as the main
	// one.
	List<Ref<Resource>> saved_resources;
	// Numbered from 0 while resources are being collected; save() raises every number by one
	// before any value is written.
	Map<Ref<Resource>, int> external_resources;
	// Filled while the sections are written, so it holds just the sub-resources whose section has
	// already begun.
	Map<Ref<Resource>, int> internal_resources;
	// Embedded resources whose properties are being searched: meeting one again closes a
	// cycle, which would otherwise be walked without end.
	Set<Ref<Resource>> visiting;
	int walk_depth = 0;

	// The file's text, kept as the UTF-8 bytes the file gets.
	VariantTextWriter::Utf8Text text;

	void find_resources(const Variant &p_variant, bool p_main, int p_depth);
	// Appends the value's text to the file's text.
	Error write_value(const Variant &p_value);
	String write_resource(const Ref<Resource> &p_resource);
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags);
	void write_scene();
};

// Most names and paths hold nothing to escape; the escape's passes are run only for
// those that do.
String escaped(const String &p_text) {
	for (int i = 0; i < p_text.length(); i++) {
		const CharType c = p_text[i];
		// The range 7 to 13 covers the control characters from bell to carriage return, tab and
		// newline among them. "Player" comes back as it is, while a name with a tab (9) goes
		// through c_escape().
		if (c == '\\' || c == '"' || c == '\'' || c == '?' || (c >= 7 && c <= 13)) {
			return p_text.c_escape();
		}
	}
	return p_text;
}

// The value writer calls this for a resource it meets inside a value; p_userdata is the context
// that write_value() handed over as "this".
String encode_resource(void *p_userdata, const Ref<Resource> &p_resource) {
	return static_cast<TextSaveContext *>(p_userdata)->write_resource(p_resource);
}

struct PropertyNameOrder {
	bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
};

// Walks a value depth first. A resource with a file of its own is recorded as external and not
// entered; any other is entered through its stored properties, and arrays and dictionaries through
// their elements. p_main is true just for the root call, so that the resource being saved is not
// taken for an external one because of its own path.
void TextSaveContext::find_resources(const Variant &p_variant, bool p_main, int p_depth) {
	if (p_depth > SAVE_MAX_DEPTH || walk_depth >= SAVE_MAX_WALK_DEPTH) {
		ERR_PRINT("Values are nested too deeply to be saved.");
		return;
	}
	// The destructor takes the level back on every return below, so an early return cannot leave
	// the count too high for the values that follow.
	struct WalkLevel {
		int &depth;
		explicit WalkLevel(int &p_depth) :
				depth(p_depth) { depth++; }
		~WalkLevel() { depth--; }
	} level(walk_depth);

	switch (p_variant.get_type()) {
		case Variant::OBJECT: {
			const Ref<Resource> res = Ref<Resource>::from_variant(p_variant);
			if (res.is_null() || external_resources.has(res)) {
				return;
			}
			const String path = res->get_path();
			if (!p_main && !bundle_resources && !path.empty() && path.find("::") == -1) {
				if (path == local_path) {
					ERR_PRINT("Circular reference to resource being saved found: '" + local_path + "' will be null next time it's loaded.");
					return;
				}
				// The size is read before the insertion, since operator[] adds the entry and would
				// change it. The first resource gets 0, the next 1.
				const int index = external_resources.size();
				external_resources[res] = index;
				return;
			}
			if (resource_set.has(res)) {
				return;
			}
			if (visiting.has(res)) {
				// The resource that closes the cycle is written after the one that refers
				// back to it, so that reference cannot be restored.
				ERR_PRINT("Circular reference between embedded resources found: the reference back to one of them will be null next time it's loaded.");
				return;
			}
			visiting.insert(res);

			List<PropertyInfo> property_list;
			res->get_property_list(&property_list);
			// Sorting makes the order of discovery, and with it the external ids and the order of
			// sections, independent of the order in which the class lists its properties. save()
			// still writes the properties in the listed order.
			property_list.sort_custom<PropertyNameOrder>();
			for (const List<PropertyInfo>::Element *E = property_list.front(); E; E = E->next()) {
				const PropertyInfo &info = E->get();
				if (!(info.usage & PROPERTY_USAGE_STORAGE)) {
					continue;
				}
				const Variant v = res->get(info.name);
				if (info.usage & PROPERTY_USAGE_GENERATED_RESOURCE) {
					const Ref<Resource> sres = Ref<Resource>::from_variant(v);
					if (sres.is_valid()) {
						GeneratedKey key;
						key.base = res;
						key.property = info.name;
						// The object obtained here is kept for save(), which looks it up instead
						// of calling get() again. Another call might return a different object,
						// one that has no section and no id.
						generated_resources[key] = sres;
						resource_set.insert(sres);
						saved_resources.push_back(sres);
					}
				} else {
					find_resources(v, false, p_depth + 1);
				}
			}
			// The mark covers only the resources on the current path. Once its properties are
			// done, the resource moves to resource_set, where a further reference is ordinary
			// sharing and not a cycle.
			visiting.erase(res);
			resource_set.insert(res);
			saved_resources.push_back(res);
		} break;
		case Variant::ARRAY: {
			const Array varray = p_variant;
			for (int i = 0; i < varray.size(); i++) {
				find_resources(varray[i], false, p_depth + 1);
			}
		} break;
		case Variant::DICTIONARY: {
			const Dictionary d = p_variant;
			List<Variant> keys;
			d.get_key_list(&keys);
			// Keys are searched like values, because a resource can be a key too.
			for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				find_resources(E->get(), false, p_depth + 1);
				find_resources(d.get_or_nil(E->get()), false, p_depth + 1);
			}
		} break;
		default: {
		}
	}
}

// Gives the text of a reference. The id tables are asked first, so a bundled resource that still
// has its own file path is written as a SubResource and not by that path.
String TextSaveContext::write_resource(const Ref<Resource> &p_resource) {
	const Map<Ref<Resource>, int>::Element *ext = external_resources.find(p_resource);
	if (ext) {
		return "ExtResource( " + itos(ext->get()) + " )";
	}
	const Map<Ref<Resource>, int>::Element *sub = internal_resources.find(p_resource);
	if (sub) {
		return "SubResource( " + itos(sub->get()) + " )";
	}
	const String path = p_resource->get_path();
	if (!path.empty() && path.find("::") == -1) {
		// A reference to the file being saved is written as null, in line with the error
		// find_resources() printed for it.
		if (path == local_path) {
			return "null";
		}
		String p = path;
		if (relative_paths) {
			p = local_path.get_base_dir().relative_path_to_file(path);
			// A leading "./" is dropped, so "./b.tres" is written as "b.tres".
			if (p.begins_with("./")) {
				p = p.substr(2);
			}
		}
		return "Resource( \"" + escaped(p) + "\" )";
	}
	// Reached by an embedded resource without an id at this point, for example one whose section
	// comes later because it closes a cycle. The error is printed and the text "null" keeps the
	// line well formed.
	ERR_FAIL_V("null");
}

Error TextSaveContext::write_value(const Variant &p_value) {
	return VariantTextWriter::write(p_value, text, encode_resource, this);
}

// Appends the node, connection and editable tags. It runs after the sub-resource sections, so the
// ids used by node properties are already known.
void TextSaveContext::write_scene() {
	const Ref<SceneState> state = packed_scene->get_state();
	const NodePath dot(".");
	const Vector<SceneState::NodeData> &nodes = state->get_nodes();
	// Siblings come in runs under one parent: the parent's text is made once per run.
	// Only a parent that is an earlier record is shared; its path depends on nothing else.
	int32_t last_parent = -1;
	String last_parent_text;
	bool last_parent_empty = true;
	// The same for owners, which are mostly the scene's root; an owner's path depends on
	// its stored reference alone.
	bool has_last_owner = false;
	int32_t last_owner = -1;
	String last_owner_text;
	bool last_owner_written = false;

	for (int i = 0; i < state->get_node_count(); i++) {
		const StringName type = state->get_node_type(i);
		const StringName name = state->get_node_name(i);
		const int index = state->get_node_index(i);
		const int32_t parent = nodes[i].parent;
		// With nodes 1, 2 and 3 all under node 0, the path is built for node 1 and reused for 2
		// and 3. Any other parent value resets last_parent to -1, which forces the next node to
		// build its own text.
		const bool shared_parent = parent >= 0 && parent < i;
		if (!shared_parent || parent != last_parent) {
			const NodePath path = state->get_node_path(i, true);
			last_parent_empty = path.is_empty();
			last_parent_text = last_parent_empty ? String() : escaped(String(normalize_node_path(path)));
			last_parent = shared_parent ? parent : -1;
		}
		// The flag is needed because a first owner stored as -1 would equal the initial last_owner
		// and its path would not be looked up.
		if (!has_last_owner || nodes[i].owner != last_owner) {
			const NodePath owner = state->get_node_owner_path(i);
			// An owner of "." is left out of the tag, just like an empty one.
			last_owner_written = !owner.is_empty() && owner != dot;
			last_owner_text = last_owner_written ? escaped(String(normalize_node_path(owner))) : String();
			last_owner = nodes[i].owner;
			has_last_owner = true;
		}
		const Ref<PackedScene> instance = state->get_node_instance(i);
		const String instance_placeholder = state->get_node_instance_placeholder(i);
		Vector<String> groups;
		const PoolStringArray node_groups = state->get_node_groups(i);
		for (int j = 0; j < node_groups.size(); j++) {
			groups.push_back(node_groups[j]);
		}

		// Appended piece by piece into the one text: a line built from temporaries would
		// copy each piece again.
		text += "[node name=\"";
		text += escaped(String(name));
		text += "\"";
		if (type != StringName()) {
			text += " type=\"";
			text += escaped(String(type));
			text += "\"";
		}
		if (!last_parent_empty) {
			text += " parent=\"";
			text += last_parent_text;
			text += "\"";
		}
		if (last_owner_written) {
			text += " owner=\"";
			text += last_owner_text;
			text += "\"";
		}
		if (index >= 0) {
			text += " index=\"";
			text += itos(index);
			text += "\"";
		}
		if (groups.size()) {
			// Sorted so that the same set of groups gives the same text whatever order the scene
			// stores them in.
			groups.sort();
			text += " groups=[\n";
			for (int j = 0; j < groups.size(); j++) {
				text += "\"";
				text += escaped(groups[j]);
				text += "\",\n";
			}
			text += "]";
		}

		if (!instance_placeholder.empty()) {
			text += " instance_placeholder=";
			write_value(instance_placeholder);
		}
		if (instance.is_valid()) {
			text += " instance=";
			// The scene goes through encode_resource() and comes out as, for example, ExtResource(
			// 1 ); save() has added the instances its search missed to the external table for
			// this.
			write_value(instance);
		}
		text += "]\n";

		for (int j = 0; j < state->get_node_property_count(i); j++) {
			text += encode_setting_key(state->get_node_property_name(i, j));
			text += " = ";
			write_value(state->get_node_property_value(i, j));
			text += "\n";
		}

		// No blank line follows the last node; the connection and editable parts each put one in
		// front of their first tag, so an absent part leaves no gap.
		if (i < state->get_node_count() - 1) {
			text += "\n";
		}
	}

	NodePath last_target;
	String last_target_text;
	for (int i = 0; i < state->get_connection_count(); i++) {
		if (i == 0) {
			text += "\n";
		}
		// Most connections go to the same few targets: the last target's text is kept.
		const NodePath target = state->get_connection_target(i);
		if (i == 0 || target != last_target) {
			last_target = target;
			last_target_text = escaped(String(normalize_node_path(target)));
		}
		text += "[connection signal=\"";
		text += escaped(String(state->get_connection_signal(i)));
		text += "\" from=\"";
		text += escaped(String(normalize_node_path(state->get_connection_source(i))));
		text += "\" to=\"";
		text += last_target_text;
		text += "\" method=\"";
		text += escaped(String(state->get_connection_method(i)));
		text += "\"";
		const int flags = state->get_connection_flags(i);
		// Only flags that differ from plain CONNECT_PERSIST are written.
		if (flags != Object::CONNECT_PERSIST) {
			text += " flags=";
			text += itos(flags);
		}
		const Array binds = state->get_connection_binds(i);
		if (binds.size()) {
			text += " binds= ";
			write_value(binds);
		}
		text += "]\n";
	}

	const Vector<NodePath> &editable_instances = state->get_editable_instances();
	for (int i = 0; i < editable_instances.size(); i++) {
		if (i == 0) {
			text += "\n";
		}
		text += "[editable path=\"" + escaped(String(editable_instances[i])) + "\"]\n";
	}
}

// Runs the search, assigns ids, builds the text and replaces the target. It also changes the
// resources: sub-resources may get new subindices and, with the flag for it, new paths.
Error TextSaveContext::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	// The extension decides the form: a PackedScene saved as ".tres" is written like any other
	// resource, with a [resource] section. For ".tscn" the caller has already checked the class.
	if (p_path.ends_with(".tscn")) {
		packed_scene = p_resource;
	}

	ProjectSettings *settings = ProjectSettings::get_singleton();
	local_path = settings ? settings->localize_path(p_path) : p_path;
	relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	omit_editor_properties = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	replace_subresource_paths = (p_flags & ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS) && p_path.begins_with("res://");

	find_resources(p_resource, true, 0);

	if (packed_scene.is_valid()) {
		// Instanced scenes the search did not reach (placeholders load nothing).
		const Ref<SceneState> state = packed_scene->get_state();
		for (int i = 0; i < state->get_node_count(); i++) {
			if (state->is_node_instance_placeholder(i)) {
				continue;
			}
			const Ref<PackedScene> instance = state->get_node_instance(i);
			if (instance.is_valid() && !external_resources.has(instance)) {
				const int index = external_resources.size();
				external_resources[instance] = index;
			}
		}
	}

	String title = packed_scene.is_valid() ? "[zv_scene " : "[zv_resource ";
	if (packed_scene.is_null()) {
		title += "type=\"" + escaped(p_resource->get_class()) + "\" ";
	}
	// Counts every section and external file, the main resource included: two sub-resources, one
	// external file and the main resource give 4. A resource that stands alone gets no load_steps.
	const int load_steps = saved_resources.size() + external_resources.size();
	if (load_steps > 1) {
		title += "load_steps=" + itos(load_steps) + " ";
	}
	title += "format=" + itos(ResourceInteractiveLoaderText::FORMAT_VERSION) + "";
	text += title + "]\n\n";

	Vector<Ref<Resource>> sorted_external;
	sorted_external.resize(external_resources.size());
	for (Map<Ref<Resource>, int>::Element *E = external_resources.front(); E; E = E->next()) {
		sorted_external.write_access[E->get()] = E->key();
		// Turns the position from 0 into the id from 1 that the tag below writes as i + 1. Without
		// this step, write_resource() would refer to the entry before the right one.
		E->get()++;
	}
	for (int i = 0; i < sorted_external.size(); i++) {
		const Ref<Resource> &res = sorted_external[i];
		text += "[ext_resource path=\"" + escaped(res->get_path()) + "\" type=\"" + escaped(res->get_saved_class()) +
				"\" id=" + itos(i + 1) + "]\n";
	}
	if (external_resources.size()) {
		text += "\n";
	}

	// Sub-resources keep the ids they were loaded with; a later one that repeats an id
	// already taken gets a new one.
	Set<int> used_indices;
	// Reserves the ids to be kept before the next loop hands out new ones. With ids 0, 2 and 2,
	// the first 2 is reserved and the second is reset to 0; the next loop then gives 3, 2 and 4.
	// The main resource has no id in the file and is skipped.
	for (const List<Ref<Resource>>::Element *E = saved_resources.front(); E; E = E->next()) {
		const Ref<Resource> &res = E->get();
		if (E->next() && res->get_subindex() != 0) {
			if (used_indices.has(res->get_subindex())) {
				res->set_subindex(0);
			} else {
				used_indices.insert(res->get_subindex());
			}
		}
	}

	for (const List<Ref<Resource>>::Element *E = saved_resources.front(); E; E = E->next()) {
		const Ref<Resource> &res = E->get();
		ERR_CONTINUE(!resource_set.has(res));
		const bool main = E->next() == nullptr;
		if (main && packed_scene.is_valid()) {
			break; // The scene's own sections follow.
		}

		if (main) {
			text += "[resource]\n";
		} else {
			if (res->get_subindex() == 0) {
				// The set is ordered, so its last element is the highest id in use and one more is
				// sure to be free.
				const int new_id = used_indices.empty() ? 1 : used_indices.back()->get() + 1;
				res->set_subindex(new_id);
				used_indices.insert(new_id);
			}
			const int idx = res->get_subindex();
			text += "[sub_resource type=\"" + escaped(res->get_class()) + "\" id=" + itos(idx) + "]\n";
			if (replace_subresource_paths) {
				res->set_path(p_path + "::" + itos(idx), true);
			}
			// Registered before the properties are written; from here on, values in later sections
			// can refer to this id.
			internal_resources[res] = idx;
		}

		List<PropertyInfo> property_list;
		res->get_property_list(&property_list);
		for (const List<PropertyInfo>::Element *PE = property_list.front(); PE; PE = PE->next()) {
			const PropertyInfo &info = PE->get();
			if (omit_editor_properties && info.name.begins_with("__editor")) {
				continue;
			}
			if (!(info.usage & PROPERTY_USAGE_STORAGE)) {
				continue;
			}
			const StringName name = info.name;
			Variant value;
			if (info.usage & PROPERTY_USAGE_GENERATED_RESOURCE) {
				GeneratedKey key;
				key.base = res;
				key.property = name;
				const Map<GeneratedKey, Ref<Resource>>::Element *G = generated_resources.find(key);
				if (G) {
					// Without a recorded object the value stays nil.
					value = G->get();
				}
			} else {
				value = res->get(name);
			}

			const Variant default_value = ClassDB::get_property_default_value(res->get_class_name(), name);
			// A nil default means there is nothing to compare with, so the value is written. It is
			// also written when the comparison is not valid for the two types.
			if (default_value.get_type() != Variant::NIL) {
				bool valid = false;
				Variant result;
				Variant::apply_operator(Variant::OP_EQUAL, value, default_value, result, valid);
				if (valid && result.truth_value()) {
					continue;
				}
			}
			// A null object is left out unless the property asks to be saved even when null.
			if (info.type == Variant::OBJECT && value.is_zero() && !(info.usage & PROPERTY_USAGE_SAVE_WHEN_NULL)) {
				continue;
			}

			// Piece by piece: a value's text may be megabytes, copied again by each "+".
			text += encode_setting_key(info.name);
			text += " = ";
			write_value(value);
			text += "\n";
		}

		if (E->next()) {
			text += "\n";
		}
	}

	if (packed_scene.is_valid()) {
		write_scene();
	}

	// The whole text goes to a file beside the target first: a write that fails half way
	// leaves the old file as it was.
	const String temp_path = p_path + ".tmp";
	Error err;
	FileAccess *f = FileAccess::open(temp_path, FileAccess::WRITE, &err);
	ERR_FAIL_COND_V(err, ERR_CANT_OPEN);
	if (text.length()) {
		f->store_buffer(text.ptr(), uint64_t(text.length()));
	}
	// Checked before the rename, so that a write error such as a full disk is noticed while the
	// old file is still in place.
	if (f->flush_and_check() != OK) {
		f->close_discarding();
		free_object(f);
		DirAccess *cleanup = DirAccess::create_for_path(temp_path);
		if (cleanup) {
			cleanup->remove(temp_path);
			free_object(cleanup);
		}
		ERR_FAIL_V_MSG(ERR_CANT_CREATE, "Could not write the file '" + p_path + "'.");
	}
	// Closed before the rename, because some platforms refuse to rename a file that is still open.
	f->close();
	free_object(f);

	DirAccess *dir = DirAccess::create_for_path(p_path);
	ERR_FAIL_NULL_V(dir, ERR_CANT_CREATE);
	err = dir->rename(temp_path, p_path);
	if (err != OK) {
		dir->remove(temp_path);
	}
	// Freed before the error check, since the macro returns from the function when the rename has
	// failed.
	free_object(dir);
	ERR_FAIL_COND_V_MSG(err != OK, ERR_CANT_CREATE, "Could not replace the file '" + p_path + "'.");
	return OK;
}

} // namespace

Error ResourceFormatSaverText::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);
	// Only a PackedScene has the node sections a ".tscn" file consists of, so other classes are
	// refused before anything is written.
	if (p_path.ends_with(".tscn") && p_resource->get_class() != "PackedScene") {
		return ERR_FILE_UNRECOGNIZED;
	}
	// A fresh context for each call keeps ids and visited sets of one save out of the next.
	TextSaveContext context;
	return context.save(p_path, p_resource, p_flags);
}

bool ResourceFormatSaverText::recognize(const Ref<Resource> &p_resource) const {
	(void)p_resource;
	return true;
}

// A null resource is offered "tres", like every class other than PackedScene.
void ResourceFormatSaverText::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const {
	if (p_resource.is_valid() && p_resource->get_class() == "PackedScene") {
		p_extensions->push_back("tscn");
	} else {
		p_extensions->push_back("tres");
	}
}
