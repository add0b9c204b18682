// What the remote debugger shows of the running game: an object's properties (and their
// editing), the video memory listing, and a node saved as a scene.

#include "scene/debugger/script_debugger_remote.h"

#include "core/io/marshalls.h"
#include "core/io/resource_saver.h"
#include "core/sort_array.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"

// Hints the tool reads from an inspected property.
static const int HINT_OBJECT_ID = 23;
// Takes the place of a property's own hint when its value is too large to send; the value then
// goes out as null.
static const int HINT_OBJECT_TOO_BIG = 34;

namespace {
// Keeps a property's description with its value, so that entries from the script, the node and the
// object itself can be gathered in one list and sent as a single array.
struct PropertyRecord {
	PropertyInfo info;
	Variant value;
};

// The hint is a plain int so that values meant only for the tool, such as HINT_OBJECT_ID, can pass
// through the PropertyHint cast.
void add_record(List<PropertyRecord> &r_records, Variant::Type p_type, const String &p_name, int p_hint,
		const String &p_hint_string, const Variant &p_value) {
	PropertyRecord record;
	record.info = PropertyInfo(p_type, p_name, PropertyHint(p_hint), p_hint_string, PROPERTY_USAGE_DEFAULT);
	record.value = p_value;
	r_records.push_back(record);
}

// A constant holding an object goes out as the object's id, for the tool to inspect.
void add_constant(List<PropertyRecord> &r_records, const String &p_prefix, const StringName &p_name, const Variant &p_value) {
	if (p_value.get_type() == Variant::OBJECT) {
		const Object *obj = p_value;
		// A null object is still listed, with id 0.
		const int64_t id = obj ? int64_t(obj->get_instance_id()) : 0;
		add_record(r_records, Variant::INT, "Constants/" + String(p_name), HINT_OBJECT_ID, "Object", id);
	} else {
		add_record(r_records, p_value.get_type(), "Constants/" + p_prefix + String(p_name), PROPERTY_HINT_NONE, String(), p_value);
	}
}
} // namespace

// Gathers records in a fixed order (script members, script constants, node path, the object's own
// constants if it is a script, then its properties) and sends them in one message. An id that no
// longer resolves gets no reply. It writes to packet_stream, so stream_mutex must be held.
void ScriptDebuggerRemote::_send_object_id(ObjectID p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	if (!obj) {
		return;
	}

	List<PropertyRecord> records;
	ScriptInstance *si = obj->get_script_instance();
	Ref<Script> script = si ? Ref<Script>::from_variant(Variant(si->get_script())) : Ref<Script>();
	if (script.is_valid()) {
		// Keyed by the script's identity, as the tool has always listed them.
		Map<const Script *, Set<StringName>> members;
		Map<const Script *, Map<StringName, Variant>> constants;
		for (Ref<Script> s = script; s.is_valid(); s = s->get_base_script()) {
			if (members.has(s.ptr())) {
				break; // A chain that loops back on itself ends where it repeats.
			}
			// Indexing the map inserts the script's entry even if it has no members, and that
			// entry is what the has() check above relies on to notice a repeated script.
			s->get_members(&members[s.ptr()]);
			s->get_constants(&constants[s.ptr()]);
		}
		for (const auto *e = members.front(); e; e = e->next()) {
			const String prefix = e->key() == script.ptr() ? String() : e->key()->get_path().get_file() + "/";
			for (const Set<StringName>::Element *m = e->value().front(); m; m = m->next()) {
				Variant value;
				// A member the instance cannot read is left out of the list.
				if (si->get(m->get(), value)) {
					add_record(records, value.get_type(), "Members/" + prefix + String(m->get()), PROPERTY_HINT_NONE, String(), value);
				}
			}
		}
		for (const auto *e = constants.front(); e; e = e->next()) {
			const String prefix = e->key() == script.ptr() ? String() : e->key()->get_path().get_file() + "/";
			for (const auto *c = e->value().front(); c; c = c->next()) {
				add_constant(records, prefix, c->key(), c->value());
			}
		}
	}

	if (Node *node = Object::cast_to<Node>(obj)) {
		// A path exists only inside the tree, so a detached node sends a placeholder string
		// instead.
		if (node->is_inside_tree()) {
			add_record(records, Variant::NODE_PATH, "Node/path", PROPERTY_HINT_NONE, String(), node->get_path());
		} else {
			add_record(records, Variant::STRING, "Node/path", PROPERTY_HINT_NONE, String(), String("[Orphan]"));
		}
	}

	if (Script *own = Object::cast_to<Script>(obj)) {
		Map<StringName, Variant> own_constants;
		own->get_constants(&own_constants);
		for (const auto *c = own_constants.front(); c; c = c->next()) {
			add_constant(records, String(), c->key(), c->value());
		}
	}

	List<PropertyInfo> properties;
	obj->get_property_list(&properties, true);
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		if (e->get().usage & (PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CATEGORY)) {
			PropertyRecord record;
			record.info = e->get();
			record.value = obj->get(e->get().name);
			records.push_back(record);
		}
	}

	Array send_props;
	for (const List<PropertyRecord>::Element *e = records.front(); e; e = e->next()) {
		const PropertyInfo &pi = e->get().info;
		Variant value = e->get().value;
		int len = 0;
		// With no buffer given, this only measures the encoded size.
		const Error err = encode_variant(value, nullptr, 0, len, false);
		Array prop;
		prop.push_back(pi.name);
		prop.push_back(int(pi.type));
		// The limit is tested for each value separately, so one oversized value does not cost the
		// others. Both branches append six elements in the same order: name, type, hint, hint
		// string, usage, value.
		if (err == OK && len <= packet_stream->get_output_buffer_max_size()) {
			if (value.get_type() == Variant::OBJECT) {
				const Resource *res = Object::cast_to<Resource>(static_cast<Object *>(value));
				// A resource with a path is sent as that path; other objects stay as they are.
				if (res && res->get_path() != "") {
					value = res->get_path();
				}
			}
			prop.push_back(int(pi.hint));
			prop.push_back(pi.hint_string);
			prop.push_back(int(pi.usage));
			prop.push_back(value);
		} else {
			prop.push_back(HINT_OBJECT_TOO_BIG);
			prop.push_back(String());
			prop.push_back(int(pi.usage));
			prop.push_back(Variant());
		}
		send_props.push_back(prop);
	}

	// The count must match the three put_var calls that follow: id, class, properties.
	_put_message("message:inspect_object", 3);
	packet_stream->put_var(int64_t(p_id));
	packet_stream->put_var(obj->get_class());
	packet_stream->put_var(send_props);
}

// Accepts names as _send_object_id lists them. For script members only the last part counts, so
// "Members/actor.gd/speed" sets "speed"; a name without the "Members/" prefix is used whole,
// slashes included. An unknown id is ignored.
void ScriptDebuggerRemote::_set_object_property(ObjectID p_id, const String &p_property, const Variant &p_value) {
	Object *obj = ObjectDB::get_instance(p_id);
	if (!obj) {
		return;
	}
	String name = p_property;
	if (name.begins_with("Members/")) {
		const Vector<String> parts = name.split("/");
		name = parts[parts.size() - 1];
	}
	obj->set(name, p_value);
}

// ---- Video memory ----

namespace {
// Largest first; equal sizes fall back to the lower id, which keeps the order definite.
struct ResourceUsageSort {
	bool operator()(const ScriptDebuggerRemote::ResourceUsage &p_a, const ScriptDebuggerRemote::ResourceUsage &p_b) const {
		if (p_a.vram == p_b.vram) {
			return p_a.id < p_b.id;
		}
		return p_a.vram > p_b.vram;
	}
};
} // namespace

void ScriptDebuggerRemote::_send_video_memory() {
	List<ResourceUsage> usage;
	if (resource_usage_func) {
		resource_usage_func(&usage);
	}
	usage.sort_custom<ResourceUsageSort>();

	// Each resource takes four values, so three resources announce a count of 12. With no function
	// installed the list is empty and the message still goes out with a count of 0.
	_put_message("message:video_mem", usage.size() * 4);
	for (const List<ResourceUsage>::Element *e = usage.front(); e; e = e->next()) {
		packet_stream->put_var(e->get().path);
		packet_stream->put_var(e->get().type);
		packet_stream->put_var(e->get().format);
		packet_stream->put_var(e->get().vram);
	}
}

// ---- Saving a node ----

// Only the project's own places, and nothing that climbs out of them: the tool must not
// be able to write anywhere the game's user can.
static bool is_safe_save_path(const String &p_path) {
	String rest;
	if (p_path.begins_with("res://")) {
		rest = p_path.substr(6, p_path.length() - 6);
	} else if (p_path.begins_with("user://")) {
		rest = p_path.substr(7, p_path.length() - 7);
	} else {
		return false;
	}
	if (rest.empty() || rest.begins_with("/") || rest.find("\\") != -1) {
		return false;
	}
	const Vector<String> parts = rest.split("/");
	for (int i = 0; i < parts.size(); i++) {
		if (parts[i] == ".." || parts[i] == "." || parts[i].empty()) {
			return false;
		}
	}
	return true;
}

void ScriptDebuggerRemote::_save_node(ObjectID p_id, const String &p_path) {
	// The null check below covers both an id that no longer resolves and an object that is not a
	// node.
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
	if (!node) {
		report_error("_save_node", __FILE__, __LINE__, "Condition \"!node\" is true.");
		return;
	}
	// Checked before packing, so a refused path creates no scene and writes nothing.
	if (!is_safe_save_path(p_path)) {
		report_error("_save_node", __FILE__, __LINE__,
				"Remote Debugger: Refusing to save a node outside \"res://\" and \"user://\": \"" + p_path + "\".");
		return;
	}
	Ref<PackedScene> ps;
	ps.create_new();
	ps->pack(node);
	ResourceSaver::save(p_path, ps);
}
