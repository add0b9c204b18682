/*
 * Connects scripts and script languages to the engine. Script's underscored wrappers turn the
 * results of its virtual queries into variants, arrays and dictionaries for callers in scripts.
 * ScriptLanguageRegistry keeps the process-wide table of languages and the map of global script
 * classes: languages register first, init_languages empties the map and starts them, thread and
 * frame events then go to each in table order, and finish_languages stops them and empties the map
 * again. ScriptInstance packs plain arguments into the pointer array its general call takes, and
 * ScriptDebugger stores breakpoints by line and then by source.
 */
#include "core/script_language.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"

// ---- Script ----

void Script::register_methods() {
	ClassDB::bind_method("can_instance", &Script::can_instance);
	ClassDB::bind_method("instance_has", &Script::instance_has);
	ClassDB::bind_method("has_source_code", &Script::has_source_code);
	ClassDB::bind_method("get_source_code", &Script::get_source_code);
	ClassDB::bind_method("set_source_code", &Script::set_source_code);
	ClassDB::bind_method("reload", &Script::reload, false);
	ClassDB::bind_method("get_base_script", &Script::_get_base_script);
	ClassDB::bind_method("get_instance_base_type", &Script::get_instance_base_type);
	ClassDB::bind_method("has_script_signal", &Script::has_script_signal);
	ClassDB::bind_method("get_script_property_list", &Script::_get_script_property_list);
	ClassDB::bind_method("get_script_method_list", &Script::_get_script_method_list);
	ClassDB::bind_method("get_script_signal_list", &Script::_get_script_signal_list);
	ClassDB::bind_method("get_script_constant_map", &Script::_get_script_constant_map);
	ClassDB::bind_method("get_property_default_value", &Script::_get_property_default_value);
	ClassDB::bind_method("is_tool", &Script::is_tool);

	// Neither stored nor shown: the code is saved by the language's own format.
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::STRING, "source_code", PROPERTY_HINT_NONE, String(), 0),
			"set_source_code", "get_source_code");
}

// The cast selects the object form of Variant, so a script without a base yields a null object.
Variant Script::_get_base_script() const {
	Ref<Script> base = get_base_script();
	if (base.is_null()) {
		return Variant(static_cast<Object *>(nullptr));
	}
	// The local handle gives up its reference on return, so the result is built from a shared
	// pointer and not from the bare address.
	return Variant(RefPtr::share(base.ptr()));
}

// The virtual query fills a List of engine structures, which scripts cannot pass; each entry is
// therefore copied into a dictionary, in the order the query gave. The method and signal wrappers
// below work the same way.
Array Script::_get_script_property_list() {
	List<PropertyInfo> list;
	get_script_property_list(&list);
	Array result;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		result.push_back(e->get().to_dict());
	}
	return result;
}

Array Script::_get_script_method_list() {
	List<MethodSignature> list;
	get_script_method_list(&list);
	Array result;
	for (const List<MethodSignature>::Element *e = list.front(); e; e = e->next()) {
		result.push_back(e->get().to_dict());
	}
	return result;
}

Array Script::_get_script_signal_list() {
	List<MethodSignature> list;
	get_script_signal_list(&list);
	Array result;
	for (const List<MethodSignature>::Element *e = list.front(); e; e = e->next()) {
		result.push_back(e->get().to_dict());
	}
	return result;
}

// Keys become String, so callers look a constant up by plain text. The result is a new dictionary:
// changing it leaves the script's constants alone, though a value that is itself a shared
// container still refers to the same contents.
Dictionary Script::_get_script_constant_map() {
	Map<StringName, Variant> constants;
	get_constants(&constants);
	Dictionary result;
	for (Map<StringName, Variant>::Element *e = constants.front(); e; e = e->next()) {
		result[String(e->key())] = e->value();
	}
	return result;
}

// The result starts as nil, so a property for which the query stores nothing reads as nil.
Variant Script::_get_property_default_value(const StringName &p_property) {
	Variant result;
	get_property_default_value(p_property, result);
	return result;
}

// ---- ScriptLanguageRegistry ----

HashMap<StringName, ScriptLanguageRegistry::GlobalClassEntry> &ScriptLanguageRegistry::global_classes() {
	// Built on first use, so it is ready even for a caller that runs during static initialization.
	static HashMap<StringName, GlobalClassEntry> classes;
	return classes;
}

// Stores the bare pointer only: the language must outlive its registration, and its init is run by
// init_languages for those registered by then.
void ScriptLanguageRegistry::register_language(ScriptLanguage *p_language) {
	ERR_FAIL_COND(_language_count >= MAX_LANGUAGES);
	_languages[_language_count++] = p_language;
}

void ScriptLanguageRegistry::unregister_language(ScriptLanguage *p_language) {
	for (int i = 0; i < _language_count; i++) {
		if (_languages[i] != p_language) {
			continue;
		}
		_language_count--;
		// The last language fills the gap, so the order can change. Removing A from A, B, C lowers
		// the count to 2, swaps slots 0 and 2 to give C, B, A, and then nulls slot 2. An index
		// held from before may now name another language.
		if (i < _language_count) {
			SWAP(_languages[i], _languages[_language_count]);
		}
		_languages[_language_count] = nullptr;
		return;
	}
}

ScriptLanguage *ScriptLanguageRegistry::get_language(int p_idx) {
	ERR_FAIL_INDEX_V(p_idx, _language_count, nullptr);
	return _languages[p_idx];
}

void ScriptLanguageRegistry::init_languages() {
	// The settings store holds no settings yet, so a project lists no global classes;
	// once it does, its "_global_script_classes" array goes through load_global_classes.
	clear_global_classes();
	// Runs after the map was emptied, so global classes that a language adds in its init are kept.
	// The started flag is set only once each init has returned.
	for (int i = 0; i < _language_count; i++) {
		_languages[i]->init();
	}
	languages_started = true;
}

void ScriptLanguageRegistry::finish_languages() {
	for (int i = 0; i < _language_count; i++) {
		_languages[i]->finish();
	}
	// Emptied after the languages finish, so their finish code can still look global classes up.
	clear_global_classes();
	languages_finished = true;
}

void ScriptLanguageRegistry::thread_enter() {
	for (int i = 0; i < _language_count; i++) {
		_languages[i]->thread_enter();
	}
}

void ScriptLanguageRegistry::thread_exit() {
	for (int i = 0; i < _language_count; i++) {
		_languages[i]->thread_exit();
	}
}

void ScriptLanguageRegistry::frame() {
	for (int i = 0; i < _language_count; i++) {
		_languages[i]->frame();
	}
}

// Replaces the whole map; an empty array leaves no global classes.
void ScriptLanguageRegistry::load_global_classes(const Array &p_classes) {
	clear_global_classes();
	for (int i = 0; i < p_classes.size(); i++) {
		const Dictionary entry = p_classes.get(i);
		// Incomplete entries come from hand-edited projects: skipped without a word.
		if (!entry.has("class") || !entry.has("language") || !entry.has("path") || !entry.has("base")) {
			continue;
		}
		add_global_class(entry.get("class"), entry.get("base"), entry.get("language"), entry.get("path"));
	}
}

void ScriptLanguageRegistry::add_global_class(const StringName &p_class, const StringName &p_base, const StringName &p_language, const String &p_path) {
	HashMap<StringName, GlobalClassEntry> &classes = global_classes();
	// The base need not be registered yet, so entries may come in any order. If B with base A is
	// added first, the walk from B ends at the unknown name A; adding A with base B is then
	// refused, because it would close a loop.
	ERR_FAIL_COND(p_class == p_base || (global_classes().has(p_base) && get_global_class_native_base(p_base) == p_class));
	GlobalClassEntry entry;
	entry.language = p_language;
	entry.path = p_path;
	entry.base = p_base;
	classes[p_class] = entry;
}

bool ScriptLanguageRegistry::is_global_class(const StringName &p_class) {
	return global_classes().has(p_class);
}

String ScriptLanguageRegistry::get_global_class_path(const StringName &p_class) {
	ERR_FAIL_COND_V(!global_classes().has(p_class), String());
	return global_classes().get(p_class).path;
}

void ScriptLanguageRegistry::get_global_class_list(List<StringName> *r_classes) {
	const HashMap<StringName, GlobalClassEntry> &classes = global_classes();
	Vector<String> names;
	for (const StringName *key = classes.next(nullptr); key; key = classes.next(key)) {
		names.push_back(*key);
	}
	// The map yields keys in table order, so they are sorted as strings to give a stable list. The
	// names are appended; what r_classes already held stays.
	names.sort();
	for (int i = 0; i < names.size(); i++) {
		r_classes->push_back(StringName(names[i]));
	}
}

// Follows base names until one is not a global class, and returns that one. With A based on B and
// B on Node, the walk goes from B to Node and returns Node. An unregistered class is reported and
// gives an empty name.
StringName ScriptLanguageRegistry::get_global_class_native_base(const StringName &p_class) {
	const HashMap<StringName, GlobalClassEntry> &classes = global_classes();
	ERR_FAIL_COND_V(!classes.has(p_class), String());
	String base = classes.get(p_class).base;
	// A chain without a loop passes each class at most once. A replaced entry can close a
	// loop; the walk then ends here instead of running forever.
	int steps_left = classes.size();
	while (classes.has(base)) {
		// With A and B based on each other, the walk from A starts at B with 2 steps, goes to A
		// with 1 left and back to B with 0 left, and stops here.
		if (steps_left-- <= 0) {
			ERR_FAIL_V_MSG(StringName(), "The base classes of global script class \"" + String(p_class) + "\" form a cycle.");
		}
		base = classes.get(base).base;
	}
	return base;
}

void ScriptLanguageRegistry::clear_global_classes() {
	global_classes().clear();
}

// ---- ScriptInstance ----

void ScriptInstance::call_process_levels(bool p_physics, double p_step) {
	const Variant step = p_step;
	// Points at the local step value, so the array is valid only until this method returns.
	const Variant *args[1] = { &step };
	const CoreNameTable *names = CoreNameTable::get_singleton();
	call_all_levels(p_physics ? names->_physics_process : names->_process, args, 1);
}

Variant ScriptInstance::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3,
		const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	int argc = 0;
	// Counting stops at the first nil, so a nil argument also cuts off those after it: 1, nil, 3
	// passes one argument. Callers that must pass nil, or need the call error, use the array form.
	while (argc < 5 && args[argc]->get_type() != Variant::NIL) {
		argc++;
	}
	Variant::CallError error;
	return call(p_method, args, argc, error);
}

// ---- ScriptDebugger ----

ScriptDebugger::ScriptDebugger() {
	singleton = this;
}

ScriptDebugger::~ScriptDebugger() {
	breakpoints.clear();
	// A newer debugger may have taken the singleton over; destroying the older one must not clear
	// it.
	if (singleton == this) {
		singleton = nullptr;
	}
}

bool ScriptDebugger::is_breakpoint(int p_line, const StringName &p_source) const {
	// Uses find because indexing would add an empty set for each line asked about.
	const Map<int, Set<StringName>>::Element *e = breakpoints.find(p_line);
	return e && e->value().has(p_source);
}

void ScriptDebugger::insert_breakpoint(int p_line, const StringName &p_source) {
	breakpoints[p_line].insert(p_source);
}

void ScriptDebugger::remove_breakpoint(int p_line, const StringName &p_source) {
	Map<int, Set<StringName>>::Element *e = breakpoints.find(p_line);
	if (!e) {
		return;
	}
	e->value().erase(p_source);
	// Drops a line with its last source, so the map holds only lines that have a breakpoint.
	if (e->value().size() == 0) {
		breakpoints.erase(p_line);
	}
}
