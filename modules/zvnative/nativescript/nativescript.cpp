/*
 * Implements scripts whose classes a native library has registered, with the instances that run
 * them and the loader and saver for their resource files. A script is only a library path and a
 * class name: it looks up the matching class record in the language singleton and caches it
 * against the version of the class tables. Every lookup then walks from that record along
 * base_record, so the most derived class is met first. An instance ties one owner object to a
 * script and to the library's userdata, and calls the library through function pointers in the
 * records. A script needs both its class name and its library before it can find a record or make
 * instances.
 */
#include "modules/zvnative/nativescript/nativescript.h"

#include <set>

#include "core/class_db.h"
#include "core/local_vector.h"
#include "core/reference.h"
#include "core/error_macros.h"
#include "core/os/thread.h"
#include "modules/zvnative/nativescript/nativescript_language.h"
#include "scene/resources/resource_format_text.h"

// Error reports name this path in place of __FILE__; the line they give is still the __LINE__ of
// this source.
#define NATIVESCRIPT_FILE "modules/zvnative/nativescript/nativescript"

namespace {

// Null while no language singleton exists, which get_class_record, set_library and the script's
// destructor allow for.
NativeScriptLanguage *language() {
	return NativeScriptLanguage::get_singleton();
}

// The first entry named p_name along the chain from p_record, or null.
template <class E, class F>
const E *find_along_chain(const NativeScriptClassRecord *p_record, F &&p_lookup) {
	// A null p_record skips the loop and gives null, so callers can pass get_class_record() on
	// without testing it. The first hit wins: if both a class and its base have an entry of the
	// name, the class's own is returned and the base's stays hidden.
	for (const NativeScriptClassRecord *level = p_record; level; level = level->base_record) {
		if (const E *found = p_lookup(level)) {
			return found;
		}
	}
	return nullptr;
}

// The pointer leads into the record's own map and is not a copy, so it holds only as long as that
// record does.
const NativeScriptMethod *find_method(const NativeScriptClassRecord *p_record, const StringName &p_name) {
	return find_along_chain<NativeScriptMethod>(p_record, [&p_name](const NativeScriptClassRecord *p_level) {
		const Map<StringName, NativeScriptMethod>::Element *e = p_level->methods.find(p_name);
		return e ? &e->value() : nullptr;
	});
}

const NativeScriptSignal *find_signal(const NativeScriptClassRecord *p_record, const StringName &p_name) {
	return find_along_chain<NativeScriptSignal>(p_record, [&p_name](const NativeScriptClassRecord *p_level) {
		const Map<StringName, NativeScriptSignal>::Element *e = p_level->signals.find(p_name);
		return e ? &e->value() : nullptr;
	});
}

const NativeScriptProperty *find_property(const NativeScriptClassRecord *p_record, const StringName &p_path) {
	return find_along_chain<NativeScriptProperty>(p_record, [&p_path](const NativeScriptClassRecord *p_level) {
		return p_level->properties.getptr(p_path);
	});
}

// Signatures ordered by id, then by name, as the lists hand them out.
struct SignatureOrder {
	// A std::set with this order treats two signatures of equal id and name as one and keeps the
	// first inserted. The lists insert the derived level first, so an override with the same id
	// and name replaces its base's entry. With different ids both stay, the lower id first.
	bool operator()(const MethodSignature &p_a, const MethodSignature &p_b) const {
		return p_a.id != p_b.id ? p_a.id < p_b.id : p_a.name < p_b.name;
	}
};

// The engine value of a record a library returned; the record is destroyed.
Variant take_result(zarvo_variant &p_record) {
	// The record is plain storage whose bytes hold a constructed Variant, and nothing destroys
	// that Variant by itself. It is copied out and its destructor run by hand, so each record must
	// pass through here exactly once and not be read afterwards.
	Variant *value = reinterpret_cast<Variant *>(p_record._opaque);
	Variant result = *value;
	value->~Variant();
	return result;
}

// The records keep their function pointers under another type, and these are the signatures they
// are cast back to before a call. The leading order is the owner, the method_data registered with
// the function, then the instance's userdata; only the create function lacks the last, because it
// is what returns it.
typedef zarvo_variant (*MethodFunction)(zarvo_object *, void *, void *, int, zarvo_variant **);
typedef void (*SetterFunction)(zarvo_object *, void *, void *, zarvo_variant *);
typedef zarvo_variant (*GetterFunction)(zarvo_object *, void *, void *);
typedef void (*DestroyFunction)(zarvo_object *, void *, void *);
typedef void *(*CreateFunction)(zarvo_object *, void *);

// The arguments are handed over in place, as Variant and zarvo_variant are used as the same bytes.
// p_argcount is not compared with the signature, so the library's function sees whatever count the
// caller gave. p_args may be null when the count is 0, as get_property_list does.
Variant call_method(const NativeScriptMethod &p_method, Object *p_owner, void *p_userdata, const Variant **p_args,
		int p_argcount) {
	zarvo_variant result = reinterpret_cast<MethodFunction>(p_method.method.function)(p_owner,
			p_method.method.method_data, p_userdata, p_argcount,
			reinterpret_cast<zarvo_variant **>(const_cast<Variant **>(p_args)));
	return take_result(result);
}

} // namespace

// ---- The resource ----

const NativeScriptClassRecord *NativeScript::get_class_record() const {
	NativeScriptLanguage *lang = language();
	if (!lang) {
		return nullptr;
	}
	// The record is stored before its count, so a count that matches before and after
	// the read vouches for the record read between.
	const uint64_t version = lang->get_class_tables_version();
	// Both loads are needed: another thread may be storing a newer record between them, and the
	// second load shows whether the version still stands.
	if (cached_version.load(std::memory_order_acquire) == version) {
		const NativeScriptClassRecord *record = cached_record.load(std::memory_order_acquire);
		if (cached_version.load(std::memory_order_acquire) == version) {
			return record;
		}
	}
	// The version was read before this search, so if the tables change meanwhile the result is
	// filed under the older number and the next call searches again. A miss is cached too: with
	// version 7 and no such class, null is answered without a search until the version moves on.
	const NativeScriptClassRecord *record = lang->find_class(lib_path, StringName(class_name));
	cached_record.store(record, std::memory_order_release);
	cached_version.store(version, std::memory_order_release);
	return record;
}

void NativeScript::set_class_name(const String &p_class_name) {
	class_name = p_class_name;
	// The cached record was found under the old name, so its version is withdrawn.
	cached_version.store(0, std::memory_order_release);
}

String NativeScript::get_class_name() const {
	return class_name;
}

void NativeScript::set_library(const Ref<ZVNativeLibrary> &p_library) {
	// The library can be set once. A second call keeps the first library and warns, even if the
	// new one is null; a null on a script without a library is ignored silently.
	if (library.is_valid()) {
		WARN_PRINT("Library in NativeScript already set. Do nothing.");
		return;
	}
	if (p_library.is_null()) {
		return;
	}
	library = p_library;
	// The path is taken once and kept: it is the key for finding the class, for adding this script
	// as a user below and for removing it in the destructor, so it has to be in place before any
	// of these.
	lib_path = library->get_current_library_path();
	cached_version.store(0, std::memory_order_release);
	NativeScriptLanguage *lang = language();
	if (!lang) {
		return;
	}
	// The main thread initialises the library and registers the script at once. Other threads go
	// through use_library and queue_script_user instead, so a script loaded on one does not call
	// init_library there.
	if (Thread::is_main_thread()) {
		lang->init_library(library);
		lang->add_script_user(lib_path, this);
	} else {
		lang->use_library(library);
		lang->queue_script_user(lib_path, this);
	}
}

Ref<ZVNativeLibrary> NativeScript::get_library() const {
	return library;
}

void NativeScript::set_script_class_name(const String &p_name) {
	script_class_name = p_name;
}

String NativeScript::get_script_class_name() const {
	return script_class_name;
}

void NativeScript::set_script_class_icon_path(const String &p_path) {
	script_class_icon_path = p_path;
}

String NativeScript::get_script_class_icon_path() const {
	return script_class_icon_path;
}

String NativeScript::get_class_documentation() const {
	const NativeScriptClassRecord *record = get_class_record();
	ERR_FAIL_COND_V_AT(NATIVESCRIPT_FILE, __LINE__, !record, "");
	return record->documentation;
}

// Body of the three documentation getters below. The entry is auto because each finder returns a
// different type, all of them with a documentation field. A missing class and a missing entry both
// report an error and answer an empty string.
#define NATIVESCRIPT_DOCUMENTATION(m_getter, m_find, m_name)                                     \
	String NativeScript::m_getter(const StringName &m_name) const {                              \
		const NativeScriptClassRecord *record = get_class_record();                              \
		ERR_FAIL_COND_V_AT(NATIVESCRIPT_FILE, __LINE__, !record, "");                            \
		const auto *entry = m_find(record, m_name);                                              \
		if (!entry) {                                                                            \
			report_error(#m_getter, NATIVESCRIPT_FILE, __LINE__, "Method failed. Returning: \"\""); \
			return "";                                                                           \
		}                                                                                        \
		return entry->documentation;                                                             \
	}

// The finders search the bases as well, so an inherited member answers with the text of the
// nearest class that registers it.
NATIVESCRIPT_DOCUMENTATION(get_method_documentation, find_method, p_method)
NATIVESCRIPT_DOCUMENTATION(get_signal_documentation, find_signal, p_signal)
NATIVESCRIPT_DOCUMENTATION(get_property_documentation, find_property, p_path)

bool NativeScript::can_instance() const {
	return get_class_record() != nullptr;
}

// A new script each call, naming the base class with the same library; a base that is an
// engine class has no record, so that script cannot make instances.
Ref<Script> NativeScript::get_base_script() const {
	const NativeScriptClassRecord *record = get_class_record();
	// This is what ends a walk along base scripts. For a class Enemy based directly on Node, the
	// first step gives a script named Node, and that script, having no record, answers null.
	if (!record) {
		return Ref<Script>();
	}
	Ref<NativeScript> ns;
	ns.create_new();
	ERR_FAIL_COND_V_AT(NATIVESCRIPT_FILE, __LINE__, !ns.is_valid(), Ref<Script>());
	ns->set_class_name(record->base_name);
	ns->set_library(library);
	return ns;
}

// The engine class an owner is made from in _new, as opposed to base_name, which may name another
// class of the library.
StringName NativeScript::get_instance_base_type() const {
	const NativeScriptClassRecord *record = get_class_record();
	return record ? record->native_base_name : StringName();
}

ScriptInstance *NativeScript::instance_create(Object *p_this) {
	const NativeScriptClassRecord *record = get_class_record();
	if (!record) {
		return nullptr;
	}
	// The instance holds a reference to the script, so the script stays alive at least as long as
	// any of its instances. Owner and script are filled in before the library is called.
	NativeScriptInstance *instance = new_object<NativeScriptInstance>();
	instance->owner = p_this;
	instance->script = Ref<NativeScript>(this);
	// The create function is optional; without one the userdata keeps its initial value. It runs
	// before the owner joins owner_set and before the caller attaches the instance, so during it
	// instance_has still answers false for the owner.
	if (record->create_function.function) {
		instance->userdata = reinterpret_cast<CreateFunction>(record->create_function.function)(p_this,
				record->create_function.method_data);
	}
	// The lock covers the insertion alone. Holding it during the create function would block a
	// library that asks instance_has from there.
	MutexLock guard(owner_lock);
	owner_set.insert(p_this);
	return instance;
}

ScriptInstance *NativeScript::placeholder_instance_create(Object *p_this) {
	(void)p_this;
	return nullptr;
}

bool NativeScript::instance_has(const Object *p_this) const {
	MutexLock guard(owner_lock);
	// The set stores non-const pointers; the cast serves the comparison and the object is not
	// changed.
	return owner_set.has(const_cast<Object *>(p_this));
}

Error NativeScript::reload(bool p_keep_state) {
	(void)p_keep_state;
	return FAILED;
}

bool NativeScript::has_method(const StringName &p_method) const {
	return find_method(get_class_record(), p_method) != nullptr;
}

MethodSignature NativeScript::get_method_info(const StringName &p_method) const {
	const NativeScriptMethod *method = find_method(get_class_record(), p_method);
	return method ? method->signature : MethodSignature();
}

bool NativeScript::is_tool() const {
	const NativeScriptClassRecord *record = get_class_record();
	return record && record->is_tool;
}

ScriptLanguage *NativeScript::get_language() const {
	return language();
}

bool NativeScript::has_script_signal(const StringName &p_signal) const {
	return find_signal(get_class_record(), p_signal) != nullptr;
}

// Appends to r_signals without clearing it. The set gathers the whole chain first, so the output
// order follows SignatureOrder and not the order of the classes.
void NativeScript::get_script_signal_list(List<MethodSignature> *r_signals) const {
	std::set<MethodSignature, SignatureOrder> ordered;
	for (const NativeScriptClassRecord *level = get_class_record(); level; level = level->base_record) {
		for (const Map<StringName, NativeScriptSignal>::Element *e = level->signals.front(); e; e = e->next()) {
			ordered.insert(e->value().signature);
		}
	}
	for (const MethodSignature &signature : ordered) {
		r_signals->push_back(signature);
	}
}

bool NativeScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
	// A hit takes the nearest class's default, even if a base registers another for the same path.
	// On a miss r_value is left as it was.
	const NativeScriptProperty *property = find_property(get_class_record(), p_property);
	if (!property) {
		return false;
	}
	r_value = property->default_value;
	return true;
}

void NativeScript::get_script_method_list(List<MethodSignature> *r_methods) const {
	std::set<MethodSignature, SignatureOrder> ordered;
	for (const NativeScriptClassRecord *level = get_class_record(); level; level = level->base_record) {
		for (const Map<StringName, NativeScriptMethod>::Element *e = level->methods.front(); e; e = e->next()) {
			ordered.insert(e->value().signature);
		}
	}
	for (const MethodSignature &signature : ordered) {
		r_methods->push_back(signature);
	}
}

// Into a list that holds entries already, the base-most class's properties come right
// after them and the own class's last; into an empty one, the own class's come first.
// A path a more derived class has is left out for every base.
void NativeScript::get_script_property_list(List<PropertyInfo> *r_properties) const {
	const NativeScriptClassRecord *record = get_class_record();
	if (!record) {
		return;
	}
	// Null if the list came in empty, which is what makes the two orders differ. Take a class with
	// a and b, and a base with b and c. A list holding X becomes X, c, a, b, because each level
	// starts again right after X. An empty list becomes a, b, c, because each level is pushed at
	// the end.
	List<PropertyInfo>::Element *last_on_entry = r_properties->back();
	Set<StringName> seen;
	for (const NativeScriptClassRecord *level = record; level; level = level->base_record) {
		List<PropertyInfo>::Element *insert_after = last_on_entry;
		for (InsertionOrderedMap<StringName, NativeScriptProperty>::Element e = level->properties.front(); e; e = e.next()) {
			const StringName &path = e.key();
			// Levels run from derived to base, so a path seen earlier belongs to a more derived
			// class and its info is the one to keep.
			if (seen.has(path)) {
				continue;
			}
			seen.insert(path);
			const PropertyInfo &info = e.value().info;
			// Moving the anchor to the entry just added keeps the properties of one level in their
			// order of registration.
			insert_after = insert_after ? r_properties->insert_after(insert_after, info) : r_properties->push_back(info);
		}
	}
}

// The arguments are not used: the class's create function is all that runs.
Variant NativeScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	(void)p_args;
	(void)p_argcount;
	const NativeScriptClassRecord *record = get_class_record();
	// Answers a call error and makes nothing unless name, library and record are all there.
	if (lib_path.empty() || class_name.empty() || library.is_null() || !record) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	Object *owner = nullptr;
	// A class without an engine base gets a plain Reference as its owner, so its lifetime is
	// counted.
	if (record->native_base_name == StringName()) {
		owner = new_object<Reference>();
	} else {
		owner = ClassDB::instance(record->native_base_name);
	}
	if (!owner) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		return Variant();
	}
	// The reference is taken before any library code runs. If the create function took and dropped
	// a reference to an owner nobody held yet, the count would fall to zero and free the owner in
	// the middle of its construction.
	Reference *reference = Object::cast_to<Reference>(owner);
	Ref<Reference> keep;
	if (reference) {
		keep = Ref<Reference>(reference);
	}
	ScriptInstance *instance = instance_create(owner);
	owner->set_script_instance(instance);
	// instance_create looks the record up again, so it can come back empty if the class went away
	// since the check above. A counted owner then goes with keep; any other has to be freed by
	// hand.
	if (!instance) {
		if (!reference) {
			free_object(owner);
		}
		return Variant();
	}
	// A Reference leaves with its count held by the Variant. Any other object leaves as a bare
	// pointer, so its lifetime passes to whoever called.
	return keep.is_valid() ? Variant(keep) : Variant(owner);
}

NativeScript::~NativeScript() {
	// The language may be gone before the last script is, hence the test. This pairs with the
	// registration in set_library.
	if (NativeScriptLanguage *lang = language()) {
		lang->remove_script_user(lib_path, this);
	}
}

void NativeScript::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_class_documentation", &NativeScript::get_class_documentation);
	ClassDB::bind_method("get_method_documentation", &NativeScript::get_method_documentation);
	ClassDB::bind_method("get_signal_documentation", &NativeScript::get_signal_documentation);
	ClassDB::bind_method("get_property_documentation", &NativeScript::get_property_documentation);
	ClassDB::bind_method("set_class_name", &NativeScript::set_class_name);
	ClassDB::bind_method("get_class_name", &NativeScript::get_class_name);
	ClassDB::bind_method("set_library", &NativeScript::set_library);
	ClassDB::bind_method("get_library", &NativeScript::get_library);
	ClassDB::bind_method("set_script_class_name", &NativeScript::set_script_class_name);
	ClassDB::bind_method("get_script_class_name", &NativeScript::get_script_class_name);
	ClassDB::bind_method("set_script_class_icon_path", &NativeScript::set_script_class_icon_path);
	ClassDB::bind_method("get_script_class_icon_path", &NativeScript::get_script_class_icon_path);
	// Bound as vararg so that scripts can call new with any number of arguments.
	ClassDB::bind_vararg_method<NativeScript>("new", &NativeScript::_new, MethodSignature("new"));

	// Setters and getters are tied to properties by name, so these strings have to match the ones
	// bound above.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "class_name"), "set_class_name", "get_class_name");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "library", PROPERTY_HINT_RESOURCE_TYPE, "ZVNativeLibrary"),
			"set_library", "get_library");
	ClassDB::add_property_group(cls, "Script Class", "script_class_");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "script_class_name"), "set_script_class_name",
			"get_script_class_name");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "script_class_icon_path", PROPERTY_HINT_FILE),
			"set_script_class_icon_path", "get_script_class_icon_path");
}

// ---- The instance ----

template <class F>
bool NativeScriptInstance::for_levels(F &&p_function) const {
	// The callback returns true to stop the walk, and the result tells whether one did. The record
	// is fetched anew for every walk, so once the class is gone no callback runs and the answer is
	// false.
	for (const NativeScriptClassRecord *level = script->get_class_record(); level; level = level->base_record) {
		if (p_function(level)) {
			return true;
		}
	}
	return false;
}

bool NativeScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	const StringName &set_name = language()->get_instance_names().set;
	return for_levels([&](const NativeScriptClassRecord *p_level) {
		// At each level a registered property is tried before that level's own set method, and
		// only then the base. A derived class with a set method thus gets to see "hp" before a
		// base that registers hp as a property; if it answers false, the walk reaches the base's
		// setter.
		if (const NativeScriptProperty *property = p_level->properties.getptr(p_name)) {
			reinterpret_cast<SetterFunction>(property->setter.function)(owner, property->setter.method_data, userdata,
					reinterpret_cast<zarvo_variant *>(const_cast<Variant *>(&p_value)));
			return true;
		}
		const Map<StringName, NativeScriptMethod>::Element *method = p_level->methods.find(set_name);
		if (!method) {
			return false;
		}
		// The library's method receives the name as a String value, not as a StringName.
		const Variant name = String(p_name);
		const Variant *args[2] = { &name, &p_value };
		// The method's result read as a boolean decides: true means the value was taken, false
		// passes it on to the base.
		return call_method(method->value(), owner, userdata, args, 2).operator bool();
	});
}

bool NativeScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	const StringName &get_name = language()->get_instance_names().get;
	return for_levels([&](const NativeScriptClassRecord *p_level) {
		if (const NativeScriptProperty *property = p_level->properties.getptr(p_name)) {
			zarvo_variant result = reinterpret_cast<GetterFunction>(property->getter.function)(owner,
					property->getter.method_data, userdata);
			r_ret = take_result(result);
			// A registered property ends the walk whatever its getter returned, a nil value
			// included.
			return true;
		}
		const Map<StringName, NativeScriptMethod>::Element *method = p_level->methods.find(get_name);
		if (!method) {
			return false;
		}
		const Variant name = String(p_name);
		const Variant *args[1] = { &name };
		r_ret = call_method(method->value(), owner, userdata, args, 1);
		// Here nil means the method does not know the name, so the next level is asked. A property
		// offered through a get method can therefore not be told from a missing one while its
		// value is nil.
		return r_ret.get_type() != Variant::NIL;
	});
}

void NativeScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	const StringName &list_name = language()->get_instance_names().get_property_list;
	// Registered properties go in first, placed as get_script_property_list describes; what the
	// list methods return is appended after them. Names are not compared between the two sources,
	// so a property given by both is listed twice.
	script->get_script_property_list(p_properties);
	for_levels([&](const NativeScriptClassRecord *p_level) {
		const Map<StringName, NativeScriptMethod>::Element *method = p_level->methods.find(list_name);
		if (!method) {
			return false;
		}
		const Variant res = call_method(method->value(), owner, userdata, nullptr, 0);
		if (res.get_type() != Variant::ARRAY) {
			report_error("get_property_list", NATIVESCRIPT_FILE, __LINE__,
					"Condition \"res.get_type() != Variant::ARRAY\" is true.");
			return true; // Stops the walk: later levels are not asked.
		}
		const Array entries = res;
		for (int i = 0; i < entries.size(); i++) {
			// An entry that is not a dictionary becomes an empty one, so the test for a name below
			// rejects it with the same report.
			Dictionary d = entries[i].get_type() == Variant::DICTIONARY ? Dictionary(entries[i]) : Dictionary();
			if (!d.has("name")) {
				report_error("get_property_list", NATIVESCRIPT_FILE, __LINE__, "Condition \"!d.has(\"name\")\" is true. Continuing.");
				continue;
			}
			if (!d.has("type")) {
				report_error("get_property_list", NATIVESCRIPT_FILE, __LINE__, "Condition \"!d.has(\"type\")\" is true. Continuing.");
				continue;
			}
			PropertyInfo info;
			// Read as 64 bits and checked before the cast: 4294967296 is refused here, while
			// narrowed to 32 bits it would become 0 and pass as a valid type.
			const int64_t type = int64_t(d["type"]);
			if (type < 0 || type >= Variant::VARIANT_MAX) {
				report_error("get_property_list", NATIVESCRIPT_FILE, __LINE__,
						"Condition \"info.type < 0 || info.type >= Variant::VARIANT_MAX\" is true. Continuing.");
				continue;
			}
			info.type = Variant::Type(type);
			info.name = d["name"];
			if (info.name == "") {
				report_error("get_property_list", NATIVESCRIPT_FILE, __LINE__,
						"Condition \"info.name == \"\"\" is true. Continuing.");
				continue;
			}
			// Name and type are required; hint, hint_string and usage fall back to defaults when
			// their keys are absent.
			info.hint = d.has("hint") ? PropertyHint(int(d["hint"])) : PROPERTY_HINT_NONE;
			info.hint_string = d.has("hint_string") ? String(d["hint_string"]) : String();
			info.usage = d.has("usage") ? uint32_t(int64_t(d["usage"])) : uint32_t(PROPERTY_USAGE_DEFAULT);
			p_properties->push_back(info);
		}
		return false;
	});
}

Variant::Type NativeScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	Variant::Type type = Variant::NIL;
	// Only registered properties are known here; those that a list method reports are not asked
	// about. *r_is_valid is written on a hit alone, so after a miss it still holds what the caller
	// put there.
	const bool found = for_levels([&](const NativeScriptClassRecord *p_level) {
		if (const NativeScriptProperty *property = p_level->properties.getptr(p_name)) {
			type = property->info.type;
			return true;
		}
		return false;
	});
	if (found && r_is_valid) {
		*r_is_valid = true;
	}
	return type;
}

void NativeScriptInstance::get_method_list(List<MethodSignature> *p_list) const {
	script->get_script_method_list(p_list);
}

bool NativeScriptInstance::has_method(const StringName &p_method) const {
	return script->has_method(p_method);
}

Variant NativeScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant::CallError &r_error) {
	// Runs only the nearest class's method; call_all_levels is the one that also reaches the
	// overridden ones. CALL_OK says that a method was found and called, since the library's
	// function has no way to return an error through this path.
	const NativeScriptMethod *method = find_method(script->get_class_record(), p_method);
	if (!method) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	return call_method(*method, owner, userdata, p_args, p_argcount);
}

void NativeScriptInstance::call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) {
	// Runs the method on every level that has it, derived class first. Results are dropped, and
	// the constant false keeps the walk going to the base-most class.
	for_levels([&](const NativeScriptClassRecord *p_level) {
		const Map<StringName, NativeScriptMethod>::Element *method = p_level->methods.find(p_method);
		if (method) {
			call_method(method->value(), owner, userdata, p_args, p_argcount);
		}
		return false;
	});
}

void NativeScriptInstance::call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	// The chain links only from derived to base, so the methods are collected first and then run
	// backwards. With C based on B based on A, the array holds C, B, A and the calls go A, B, C.
	LocalArray<const NativeScriptMethod *> methods;
	for_levels([&](const NativeScriptClassRecord *p_level) {
		const Map<StringName, NativeScriptMethod>::Element *method = p_level->methods.find(p_method);
		if (method) {
			methods.push_back(&method->value());
		}
		return false;
	});
	// The counter is unsigned, so it runs from size down to 1 and indexes with i - 1; counting
	// down to 0 itself would wrap round instead of ending.
	for (uint32_t i = methods.size(); i > 0; i--) {
		call_method(*methods[i - 1], owner, userdata, p_args, p_argcount);
	}
}

void NativeScriptInstance::notification(int p_notification) {
	const StringName &notification_name = language()->get_instance_names().notification;
	const Variant what = p_notification;
	const Variant *args[1] = { &what };
	// Each class in the chain gets the notification, so an override does not keep its base from
	// handling it.
	call_all_levels(notification_name, args, 1);
}

String NativeScriptInstance::to_string(bool *r_valid) {
	const StringName &to_string_name = language()->get_instance_names().to_string;
	// Tested first so that a class without the method is passed over silently, with *r_valid
	// false. A method that exists but returns something other than a string is reported as an
	// error further down.
	if (!has_method(to_string_name)) {
		if (r_valid) {
			*r_valid = false;
		}
		return String();
	}
	Variant::CallError error;
	const Variant result = call(to_string_name, nullptr, 0, error);
	if (error.error != Variant::CallError::CALL_OK) {
		if (r_valid) {
			*r_valid = false;
		}
		return String();
	}
	if (result.get_type() == Variant::STRING) {
		if (r_valid) {
			*r_valid = true;
		}
		return result;
	}
	if (r_valid) {
		*r_valid = false;
	}
	report_error("to_string", NATIVESCRIPT_FILE, __LINE__, "Method failed. Returning: String()");
	return String();
}

RefPtr NativeScriptInstance::get_script() const {
	return script.is_valid() ? RefPtr::share(script.ptr()) : RefPtr();
}

void NativeScriptInstance::refcount_incremented() {
	const StringName &name = language()->get_instance_names().refcount_incremented;
	Variant::CallError error;
	call(name, nullptr, 0, error);
	// Not having this method is the normal case, so CALL_INVALID_METHOD is not reported.
	if (error.error != Variant::CallError::CALL_OK && error.error != Variant::CallError::CALL_INVALID_METHOD) {
		report_error("refcount_incremented", NATIVESCRIPT_FILE, __LINE__,
				"Failed to invoke _refcount_incremented - should not happen");
	}
}

bool NativeScriptInstance::refcount_decremented() {
	const StringName &name = language()->get_instance_names().refcount_decremented;
	Variant::CallError error;
	const Variant result = call(name, nullptr, 0, error);
	// Without the method the answer is true, as it is after a failed call; otherwise the script's
	// own result decides, read as a boolean.
	if (error.error == Variant::CallError::CALL_INVALID_METHOD) {
		return true;
	}
	if (error.error != Variant::CallError::CALL_OK) {
		report_error("refcount_decremented", NATIVESCRIPT_FILE, __LINE__,
				"Failed to invoke _refcount_decremented - should not happen");
		return true;
	}
	return result.operator bool();
}

int NativeScriptInstance::get_rpc_mode(const StringName &p_method) const {
	const NativeScriptMethod *method = find_method(script->get_class_record(), p_method);
	// The mode comes from the library, so it is limited to 0 .. 6 and anything else reads as 0: 6
	// stays 6, while 7 and -1 both give 0. An unknown method gives 0 too.
	return method && method->rpc_mode >= 0 && method->rpc_mode <= 6 ? method->rpc_mode : 0;
}

int NativeScriptInstance::get_rset_mode(const StringName &p_variable) const {
	const NativeScriptProperty *property = find_property(script->get_class_record(), p_variable);
	return property && property->rset_mode >= 0 && property->rset_mode <= 6 ? property->rset_mode : 0;
}

ScriptLanguage *NativeScriptInstance::get_language() {
	return language();
}

// The owner leaves the script's owners also when the classes are gone already, so that
// instance_has never answers for an object that no longer runs the script.
NativeScriptInstance::~NativeScriptInstance() {
	const NativeScriptClassRecord *record = script.is_valid() ? script->get_class_record() : nullptr;
	// The destroy function runs first, while the owner still counts among the script's owners and
	// the script is still held, and outside the lock for the same reason as the create function.
	if (record && record->destroy_function.function) {
		reinterpret_cast<DestroyFunction>(record->destroy_function.function)(owner, record->destroy_function.method_data,
				userdata);
	}
	if (owner && script.is_valid()) {
		// The guard's block ends before the script reference is dropped below. That reference may
		// be the last, and the mutex is part of the script, so it must be unlocked before the
		// script can go.
		MutexLock guard(script->owner_lock);
		script->owner_set.erase(owner);
	}
	script = Ref<NativeScript>();
}

// ---- Loader and saver ----

Ref<Resource> ResourceFormatLoaderNativeScript::load(const String &p_path, const String &p_original_path, Error *r_error) {
	// The files are ordinary text resources, so the text loader does all the work; while it does
	// not exist, loading fails with ERR_UNAVAILABLE and a null resource.
	if (!ResourceFormatLoaderText::singleton) {
		if (r_error) {
			*r_error = ERR_UNAVAILABLE;
		}
		return Ref<Resource>();
	}
	return ResourceFormatLoaderText::singleton->load(p_path, p_original_path, r_error);
}

void ResourceFormatLoaderNativeScript::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("zvns");
}

bool ResourceFormatLoaderNativeScript::handles_type(const String &p_type) const {
	// Also accepts the general type Script, so a request for any script can be met by one of these
	// files.
	return p_type == "Script" || p_type == "NativeScript";
}

String ResourceFormatLoaderNativeScript::get_resource_type(const String &p_path) const {
	// The extension is compared in lower case, so "Enemy.ZVNS" is recognised too. The file itself
	// is not opened.
	return p_path.get_extension().to_lower() == "zvns" ? "NativeScript" : "";
}

Error ResourceFormatSaverNativeScript::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	Ref<ResourceFormatSaverText> saver;
	saver.create_new();
	return saver->save(p_path, p_resource, p_flags);
}

bool ResourceFormatSaverNativeScript::recognize(const Ref<Resource> &p_resource) const {
	// A null resource is refused before the cast; the cast then accepts NativeScript and whatever
	// derives from it.
	return p_resource.is_valid() && Object::cast_to<NativeScript>(p_resource.ptr()) != nullptr;
}

void ResourceFormatSaverNativeScript::get_recognized_extensions(const Ref<Resource> &p_resource,
		List<String> *p_extensions) const {
	if (recognize(p_resource)) {
		p_extensions->push_back("zvns");
	}
}
