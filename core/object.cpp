#include "core/object.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/method_bind.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "core/script_language.h"

// Reports of this file name their source as the object model always has.
#define OBJECT_FILE "core/object"

namespace {

String id_text(ObjectID p_id) {
	return String::from_int64(int64_t(p_id));
}

} // namespace

// ---- Construction and deletion ----

Object::Object() {
	instance_id = ObjectDB::register_instance(this);
}

Object::~Object() {
	if (script_instance) {
		free_object(script_instance);
		script_instance = nullptr;
	}

	if (emitting) {
		// The derived levels and the script instance are gone: the text form is the base one.
		report_error("~Object", OBJECT_FILE, 1963,
				"Object " + to_string() +
						" was freed or unreferenced while a signal is being emitted from it. Try connecting to the signal using 'CONNECT_DEFERRED' flag, or use queue_free() to free the object (if this object is a Node) to avoid this error and potential crashes.");
	}

	_release_connections();

	ObjectDB::unregister_instance(this);
	instance_id = 0;
	predelete_state = 2;

	// Binding data is released by the script languages that made it; none can bind data
	// to objects yet, so every slot is still empty here.

	change_listeners.clear();
}

void Object::_release_connections() {
	// Outgoing: every slot's entry in its target's incoming list goes, found through the
	// handle the slot keeps.
	while (!signal_map.empty()) {
		const StringName *first = signal_map.next(nullptr);
		Signal *signal = signal_map.getptr(*first);
		for (int i = 0; i < signal->slot_map.size(); i++) {
			const ConnectionSlot &slot = signal->slot_map.getv(i);
			if (slot.incoming_entry && slot.connection.target) {
				slot.connection.target->connections.erase(slot.incoming_entry);
			}
		}
		StringName name = *first;
		signal_map.erase(name);
	}
	// Incoming: each connection is removed from its source's slot map.
	while (!connections.empty()) {
		Connection c = connections.front()->get();
		Object *source = c.source;
		if (source) {
			Signal *signal = source->signal_map.getptr(c.signal);
			if (signal) {
				ConnectionKey key;
				key.target_id = instance_id;
				key.method = c.method;
				signal->slot_map.erase(key);
			}
		}
		connections.pop_front();
	}
}

bool Object::_predelete() {
	predelete_state = 1;
	dispatch_notification(NOTIFICATION_PREDELETE, true);
	if (script_instance) {
		script_instance->notification(NOTIFICATION_PREDELETE);
	}
	if (predelete_state == 0) {
		return false; // A handler kept the object.
	}
	class_name_ptr_cache = nullptr;
	return true;
}

bool predelete_handler(Object *p_object) {
	return p_object->_predelete();
}

void Object::post_initialize() {
	class_name_ptr_cache = class_name_ptr();
	_register_class_entry();
	notification(NOTIFICATION_POSTINITIALIZE);
}

// ---- Class identity ----

void Object::register_class_entry() {
	if (_class_initialized) {
		return;
	}
	ClassDB::_add_class2(StringName(StaticCString::create("Object")), StringName());
	register_methods();
	_class_initialized = true;
}

void Object::register_methods() {
	const StringName object = StringName(StaticCString::create("Object"));
	ClassDB::bind_integer_constant(object, StringName(), StringName(StaticCString::create("NOTIFICATION_POSTINITIALIZE")), NOTIFICATION_POSTINITIALIZE);
	ClassDB::bind_integer_constant(object, StringName(), StringName(StaticCString::create("NOTIFICATION_PREDELETE")), NOTIFICATION_PREDELETE);
}

void Object::_add_class_to_registry(const char *p_class, const char *p_inherits) {
	ClassDB::_add_class2(StringName(StaticCString::create(p_class)), static_string_name(p_inherits));
}

void Object::_append_class_level_properties(const char *p_class, const Object *p_object, List<PropertyInfo> *p_list) {
	p_list->push_back(PropertyInfo(Variant::NIL, p_class, PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
	ClassDB::get_property_list(StringName(StaticCString::create(p_class)), p_list, true, p_object);
}

const StringName *Object::class_name_ptr() const {
	if (class_name_cache.empty()) {
		class_name_cache = StringName(StaticCString::create("Object"));
	}
	return &class_name_cache;
}

void Object::validate_property(PropertyInfo &p_property) const {
	(void)p_property;
}

bool Object::dispatch_set(const StringName &p_name, const Variant &p_value) {
	(void)p_name;
	(void)p_value;
	return false;
}

bool Object::dispatch_get(const StringName &p_name, Variant &r_ret) const {
	(void)p_name;
	(void)r_ret;
	return false;
}

void Object::dispatch_get_property_list(List<PropertyInfo> *p_list, bool p_reversed) const {
	(void)p_list;
	(void)p_reversed;
}

void Object::dispatch_notification(int p_what, bool p_reversed) {
	(void)p_what;
	(void)p_reversed;
}

void Object::changed_callback(Object *p_changed, const char *p_prop) {
	(void)p_changed;
	(void)p_prop;
}

void Object::list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	(void)p_function;
	(void)p_idx;
	(void)r_options;
}

void Object::notification(int p_what, bool p_reversed) {
	dispatch_notification(p_what, p_reversed);
	// Also when reversed, the script instance comes after the class levels.
	if (script_instance) {
		script_instance->notification(p_what);
	}
}

String Object::to_string() {
	if (script_instance) {
		bool valid = false;
		String text = script_instance->to_string(&valid);
		if (valid) {
			return text;
		}
	}
	return "[" + get_class() + ":" + id_text(get_instance_id()) + "]";
}

// ---- Calls ----

namespace {

// Deleting a counted object by name would leave its handles pointing at freed memory.
bool may_free_by_name(Object *p_object) {
	return Object::cast_to<Reference>(p_object) == nullptr;
}

} // namespace

Variant Object::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	if (p_method == CoreNameTable::get_singleton()->free) {
		if (!may_free_by_name(this)) {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			return Variant();
		}
		free_object(this);
		return Variant();
	}

	if (script_instance) {
		Variant ret = script_instance->call(p_method, p_args, p_argcount, r_error);
		switch (r_error.error) {
			case Variant::CallError::CALL_OK:
			case Variant::CallError::CALL_INVALID_ARGUMENT:
			case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
			case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
				return ret;
			default:
				break; // Not the script's: the native method may have it.
		}
	}

	MethodBind *method = ClassDB::get_method(class_name_ref(), p_method);
	if (method) {
		return method->call(this, p_args, p_argcount, r_error);
	}
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

void Object::call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) {
	if (p_method == CoreNameTable::get_singleton()->free) {
		if (may_free_by_name(this)) {
			free_object(this);
		}
		return;
	}
	if (script_instance) {
		script_instance->call_all_levels(p_method, p_args, p_argcount);
	}
	MethodBind *method = ClassDB::get_method(class_name_ref(), p_method);
	if (method) {
		Variant::CallError error;
		method->call(this, p_args, p_argcount, error);
	}
}

void Object::call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	MethodBind *method = ClassDB::get_method(class_name_ref(), p_method);
	if (method) {
		Variant::CallError error;
		method->call(this, p_args, p_argcount, error);
	}
	if (script_instance) {
		script_instance->call_all_levels_reversed(p_method, p_args, p_argcount);
	}
}

namespace {

// The leading values that are not Nil.
int count_leading_values(const Variant **p_args) {
	int count = 0;
	while (count < 5 && p_args[count]->get_type() != Variant::NIL) {
		count++;
	}
	return count;
}

} // namespace

Variant Object::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3,
		const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	Variant::CallError error;
	return call(p_method, args, count_leading_values(args), error);
}

void Object::call_all_levels(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	call_all_levels(p_method, args, count_leading_values(args));
}

Variant Object::callv(const StringName &p_method, const Array &p_args) {
	const int count = p_args.size();
	const Variant **argptrs = nullptr;
	if (count > 0) {
		argptrs = new_array<const Variant *>(size_t(count));
		if (!argptrs) {
			return Variant();
		}
		for (int i = 0; i < count; i++) {
			argptrs[i] = &p_args[i];
		}
	}
	Variant::CallError error;
	Variant ret = call(p_method, argptrs, count, error);
	if (argptrs) {
		free_array(argptrs);
	}
	if (error.error != Variant::CallError::CALL_OK) {
		report_error("callv", OBJECT_FILE, 829, "Method failed. Returning: Variant()");
		return Variant();
	}
	return ret;
}

bool Object::has_method(const StringName &p_method) const {
	if (p_method == CoreNameTable::get_singleton()->free) {
		return true;
	}
	if (script_instance && script_instance->has_method(p_method)) {
		return true;
	}
	return ClassDB::get_method(class_name_ref(), p_method) != nullptr;
}

// ---- Script ----

void Object::set_script(const RefPtr &p_script) {
	if (script == p_script) {
		return;
	}
	if (script_instance) {
		free_object(script_instance);
		script_instance = nullptr;
	}
	script = p_script;
	Script *s = Object::cast_to<Script>(static_cast<Object *>(script.get()));
	if (s && s->can_instance()) {
		script_instance = s->instance_create(this);
	}
	_emit_script_changed();
}

void Object::_emit_script_changed() {
	// Nothing can connect to an object's signals yet, so "script_changed" has no one to
	// reach.
}

void Object::set_script_instance(ScriptInstance *p_instance) {
	if (script_instance == p_instance) {
		return;
	}
	if (script_instance) {
		free_object(script_instance);
	}
	script_instance = p_instance;
	script = p_instance ? p_instance->get_script() : RefPtr();
}

StringName Object::tr(const StringName &p_message) const {
	// No translation server exists in this runtime yet: every message stays as it is.
	return p_message;
}

// ---- Signals ----

void Object::get_signal_list(List<MethodSignature> *p_signals) const {
	Script *s = Object::cast_to<Script>(static_cast<Object *>(script.get()));
	if (s) {
		s->get_script_signal_list(p_signals);
	}
	ClassDB::get_signal_list(class_name_ref(), p_signals);
	const StringName *key = nullptr;
	while ((key = signal_map.next(key))) {
		const Signal &signal = signal_map.get(*key);
		if (!signal.user_signature.name.empty()) {
			p_signals->push_back(signal.user_signature);
		}
	}
}

// ---- ObjectDB ----

namespace {

struct ObjectRegistry {
	RWLock lock;
	ObjectID instance_counter = 0;
	HashMap<ObjectID, Object *> by_id;
	HashMap<const Object *, ObjectID> by_address;
};

// Built on first use, so that objects made while static data is set up find it; its maps
// hold no storage while no object lives.
ObjectRegistry &registry() {
	static ObjectRegistry instance;
	return instance;
}

} // namespace

ObjectID ObjectDB::register_instance(Object *p_object) {
	ObjectRegistry &r = registry();
	RWLockWrite guard(r.lock);
	const ObjectID id = ++r.instance_counter;
	r.by_id.set(id, p_object);
	r.by_address.set(p_object, id);
	return id;
}

void ObjectDB::unregister_instance(Object *p_object) {
	ObjectRegistry &r = registry();
	RWLockWrite guard(r.lock);
	r.by_id.erase(p_object->instance_id);
	r.by_address.erase(p_object);
}

Object *ObjectDB::get_instance(ObjectID p_id) {
	ObjectRegistry &r = registry();
	RWLockRead guard(r.lock);
	Object *const *found = r.by_id.getptr(p_id);
	return found ? *found : nullptr;
}

bool ObjectDB::instance_validate(const Object *p_object) {
	ObjectRegistry &r = registry();
	RWLockRead guard(r.lock);
	return r.by_address.has(p_object);
}

int ObjectDB::get_object_count() {
	ObjectRegistry &r = registry();
	RWLockRead guard(r.lock);
	return r.by_id.size();
}

void ObjectDB::cleanup() {
	ObjectRegistry &r = registry();
	RWLockWrite guard(r.lock);
	if (!r.by_id.empty()) {
		report_error("cleanup", OBJECT_FILE, 2069, "ObjectDB instances leaked at exit (run with --verbose for details).",
				ERR_KIND_WARNING);
		OS *os = OS::get_singleton();
		if (os && os->is_stdout_verbose()) {
			MethodBind *node_get_name = ClassDB::get_method(StringName("Node"), StringName("get_name"));
			MethodBind *resource_get_path = ClassDB::get_method(StringName("Resource"), StringName("get_path"));
			const ObjectID *id = nullptr;
			while ((id = r.by_id.next(id))) {
				Object *object = r.by_id.get(*id);
				String extra;
				Variant::CallError error;
				if (node_get_name && object->is_class("Node")) {
					extra = " - Node name: " + String(node_get_name->call(object, nullptr, 0, error));
				}
				if (resource_get_path && object->is_class("Resource")) {
					extra = " - Resource path: " + String(resource_get_path->call(object, nullptr, 0, error));
				}
				output_line("Leaked instance: " + object->get_class() + ":" + id_text(*id) + extra);
			}
			output_line("Hint: Leaked instances typically happen when nodes are removed from the scene tree (with `remove_child()`) but not freed (with `free()` or `queue_free()`).");
		}
	}
	r.by_id.clear();
	r.by_address.clear();
}

// ---- Properties ----

void Object::set(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	if (script_instance && script_instance->set(p_name, p_value)) {
		if (r_valid) {
			*r_valid = true;
		}
		return;
	}
	if (ClassDB::set_property(this, p_name, p_value, r_valid)) {
		return;
	}
	const CoreNameTable *names = CoreNameTable::get_singleton();
	if (p_name == names->script) {
		set_script(p_value);
		if (r_valid) {
			*r_valid = true;
		}
		return;
	}
	if (p_name == names->_meta) {
		metadata = Dictionary(p_value).duplicate();
		if (r_valid) {
			*r_valid = true;
		}
		return;
	}
	if (dispatch_set(p_name, p_value)) {
		if (r_valid) {
			*r_valid = true;
		}
		return;
	}
	bool valid = false;
	set_keyed(String(p_name), p_value, &valid);
	if (r_valid) {
		*r_valid = valid;
	}
}

Variant Object::get(const StringName &p_name, bool *r_valid) const {
	Variant ret;
	if (script_instance && script_instance->get(p_name, ret)) {
		if (r_valid) {
			*r_valid = true;
		}
		return ret;
	}
	if (ClassDB::get_property(const_cast<Object *>(this), p_name, ret)) {
		if (r_valid) {
			*r_valid = true;
		}
		return ret;
	}
	const CoreNameTable *names = CoreNameTable::get_singleton();
	if (p_name == names->script) {
		if (r_valid) {
			*r_valid = true;
		}
		return script.is_null() ? Variant() : Variant(script);
	}
	if (p_name == names->_meta) {
		if (r_valid) {
			*r_valid = true;
		}
		return metadata; // Shared: changing it changes this object's metadata.
	}
	if (dispatch_get(p_name, ret)) {
		if (r_valid) {
			*r_valid = true;
		}
		return ret;
	}
	bool valid = false;
	ret = get_keyed(String(p_name), &valid);
	if (r_valid) {
		*r_valid = valid;
	}
	return valid ? ret : Variant();
}

void Object::set_indexed(const Vector<StringName> &p_names, const Variant &p_value, bool *r_valid) {
	if (p_names.empty()) {
		if (r_valid) {
			*r_valid = false;
		}
		return;
	}
	if (p_names.size() == 1) {
		set(p_names[0], p_value, r_valid);
		return;
	}

	bool local_valid = false;
	bool &valid = r_valid ? *r_valid : local_valid;

	// Each value read on the way down is written back into the one above it, and the
	// outermost into this object, so every copy in between sees the change.
	List<Variant> value_stack;
	value_stack.push_back(get(p_names[0], &valid));
	if (!valid) {
		value_stack.clear();
		return;
	}
	for (int i = 1; i < p_names.size() - 1; i++) {
		value_stack.push_back(value_stack.back()->get().get_named(p_names[i], &valid));
		if (!valid) {
			value_stack.clear();
			return;
		}
	}
	value_stack.push_back(p_value);

	for (int i = p_names.size() - 1; i >= 1; i--) {
		Variant top = value_stack.back()->get();
		value_stack.pop_back();
		value_stack.back()->get().set_named(p_names[i], top, &valid);
		if (!valid) {
			value_stack.clear();
			return;
		}
	}
	set(p_names[0], value_stack.back()->get(), &valid);
	value_stack.pop_back();

	ERR_FAIL_COND_AT(OBJECT_FILE, 613, !value_stack.empty());
}

Variant Object::get_indexed(const Vector<StringName> &p_names, bool *r_valid) const {
	if (p_names.empty()) {
		if (r_valid) {
			*r_valid = false;
		}
		return Variant();
	}
	bool valid = false;
	Variant current = get(p_names[0], &valid);
	for (int i = 1; i < p_names.size() && valid; i++) {
		current = current.get_named(p_names[i], &valid);
	}
	if (r_valid) {
		*r_valid = valid;
	}
	return current;
}

void Object::get_property_list(List<PropertyInfo> *p_list, bool p_reversed) const {
	if (script_instance && p_reversed) {
		p_list->push_back(PropertyInfo(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
		script_instance->get_property_list(p_list);
	}

	dispatch_get_property_list(p_list, p_reversed);

	if (!is_class("Script")) {
		p_list->push_back(PropertyInfo(Variant::OBJECT, "script", PROPERTY_HINT_RESOURCE_TYPE, "Script", PROPERTY_USAGE_DEFAULT));
	}
	if (!metadata.empty()) {
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "__meta__", PROPERTY_HINT_NONE, String(),
				PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL));
	}

	if (script_instance && !p_reversed) {
		p_list->push_back(PropertyInfo(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
		script_instance->get_property_list(p_list);
	}
}

void Object::collect_translatable_strings(List<String> *p_strings) const {
	List<PropertyInfo> properties;
	get_property_list(&properties);
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		if (!(e->get().usage & PROPERTY_USAGE_INTERNATIONALIZED)) {
			continue;
		}
		String text = get(StringName(e->get().name));
		if (!text.empty()) {
			p_strings->push_back(text);
		}
	}
}

Variant Object::get_keyed(const Variant &p_key, bool *r_valid) const {
	(void)p_key;
	if (r_valid) {
		*r_valid = false;
	}
	return Variant();
}

void Object::set_keyed(const Variant &p_key, const Variant &p_value, bool *r_valid) {
	(void)p_key;
	(void)p_value;
	if (r_valid) {
		*r_valid = false;
	}
}

// ---- Metadata ----

void Object::set_meta(const String &p_name, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		metadata.erase(p_name);
		return;
	}
	metadata[p_name] = p_value;
}

Variant Object::get_meta(const String &p_name) const {
	ERR_FAIL_COND_V_AT(OBJECT_FILE, 1067, !metadata.has(p_name), Variant());
	return metadata.get_or_nil(p_name);
}

bool Object::has_meta(const String &p_name) const {
	return metadata.has(p_name);
}

void Object::remove_meta(const String &p_name) {
	metadata.erase(p_name);
}

Vector<String> Object::get_meta_list() const {
	Vector<String> names;
	const Variant *key = nullptr;
	while ((key = metadata.next(key))) {
		names.push_back(String(*key));
	}
	return names;
}
