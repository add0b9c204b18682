/*
 * Runs the script language: script classes built from source or token streams, their instances on
 * engine objects, the language object with its global names, and the loader and saver of script
 * files. Source or tokens pass through the parser and the compiler, which fill the tables of a
 * script; calls and property accesses then search those tables from the class towards its bases.
 * Lists of live instances are shared between threads and guarded by the language lock. Script code
 * may destroy the instance it runs on, so the walks that call several levels check for that before
 * going on. The language object has to exist before scripts are compiled or instanced.
 */
#include "modules/zvscript/zvscript.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/global_constants.h"
#include "core/list.h"
#include "core/io/file_access_encrypted.h"
#include "core/os/file_access.h"
#include "core/project_settings.h"
#include "core/sort_array.h"
#include "modules/zvscript/zvscript_compiler.h"
#include "modules/zvscript/zvscript_parser.h"
#include "modules/zvscript/zvscript_tokenizer.h"
#include "modules/zvscript/zvscript_values.h"

// The file name given in error reports; being fixed, it does not vary with the directory the
// program is built in.
#define SCRIPT_FILE "modules/zvscript/zvscript"

// Skips a loop step with the report of its failed condition, against this file.
#define ZV_CONTINUE_AT(m_line, m_cond)                                                                          \
	if (unlikely(m_cond)) {                                                                                     \
		report_error(FUNCTION_STR, SCRIPT_FILE, m_line, "Condition \"" _STR(m_cond) "\" is true. Continuing."); \
		continue;                                                                                               \
	} else                                                                                                      \
		((void)0)

// Both concern calls still running on an instance: the destructor uses the first and
// _resize_instances the second, because such calls may still refer to the instance or to its old
// member values.
void zvscript_instance_gone(ZVScriptInstance *p_instance);
void zvscript_members_moved(ZVScriptInstance *p_instance);

// ---- Native class handle ----

ZVScriptNativeClass::ZVScriptNativeClass(const StringName &p_name) :
		name(p_name) {}

// Makes the integer constants of the native class readable as properties of the handle. The
// separate flag is needed because 0 is a valid constant and cannot stand for a missing one.
bool ZVScriptNativeClass::_get(const StringName &p_name, Variant &r_ret) const {
	bool ok = false;
	int32_t v = ClassDB::get_integer_constant(name, p_name, &ok);
	if (ok) {
		r_ret = v;
		return true;
	}
	return false;
}

Object *ZVScriptNativeClass::instance() {
	return ClassDB::instance(name, creation);
}

// A class that yields no object ends in a report and a nil result.
Variant ZVScriptNativeClass::_new() {
	Object *o = instance();
	ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, !o, Variant());
	return Variant(o);
}

void ZVScriptNativeClass::register_methods() {
	ClassDB::bind_method("new", &ZVScriptNativeClass::_new);
}

// ---- Script resource ----

ZVScript::ZVScript() {}

// The order matters. Pending function states lose their stacks while the functions still exist,
// then the functions are freed, and the subclasses lose their pointer to this script before they
// are released, since others may keep them alive longer than it.
ZVScript::~ZVScript() {
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	if (language) {
		language->lock.lock();
	}
	// The head of the list is read anew in each round and taken off before its stack is cleared,
	// because clearing a stack releases values and may change the list.
	while (pending_function_states.first()) {
		ZVScriptFunctionState *state = pending_function_states.first()->self();
		pending_function_states.remove(pending_function_states.first());
		state->_clear_stack();
	}
	if (language) {
		language->lock.unlock();
	}

	_clear_functions();

	struct Orphan {
		ObjectID id;
		String qualified_name;
	};
	// Ids and names are noted while the subclasses surely exist. Releasing them below may free
	// some, and a pointer could not tell which; the lookup by id finds those that somebody else
	// still holds, and they are entered under their qualified names.
	Vector<Orphan> orphans;
	for (Map<StringName, Ref<ZVScript>>::Element *E = subclasses.front(); E; E = E->next()) {
		E->get()->outer = nullptr;
		orphans.push_back(Orphan{ E->get()->get_instance_id(), E->get()->qualified_name });
	}
	subclasses.clear();
	constants.clear();
	if (language) {
		// Taken after subclasses and constants have been released, so that what their release
		// destroys is not destroyed under this hold of the lock.
		std::lock_guard<const ZVScriptLanguageLock> lock(language->lock);
		for (int i = 0; i < orphans.size(); i++) {
			if (ObjectDB::get_instance(orphans[i].id)) {
				language->orphaned_subclasses[orphans[i].qualified_name] = orphans[i].id;
			}
		}
	}
}

void ZVScript::_clear_functions() {
	zvscript_functions_changed();
	for (Map<StringName, ZVScriptFunction *>::Element *E = member_functions.front(); E; E = E->next()) {
		zvscript_free_function(E->get());
	}
	member_functions.clear();
	// These shortcuts are called without a table search, for example by notification and
	// call_process_levels, so they must not outlive the functions freed above.
	initializer = nullptr;
	notification_function = nullptr;
	process_function = nullptr;
	physics_process_function = nullptr;
}

String ZVScript::get_error_origin() const {
	return path.empty() ? String("built-in") : path;
}

// The resource path wins when there is one. `path` may name another file for a while:
// load_byte_code sets it to the file it reads, and the loader puts the requested path back
// afterwards.
String ZVScript::_known_path() const {
	const String resource_path = get_path();
	return resource_path.empty() ? path : resource_path;
}

// Stores the text and nothing more; the functions and members stay those of the last compile until
// reload runs.
void ZVScript::set_source_code(const String &p_code) {
	if (source == p_code) {
		return;
	}
	source = p_code;
}

// Nested classes come from the same file, so the path is handed down through all their levels. It
// has to be repeated after a compile, which may have made new subclasses.
void ZVScript::set_script_path(const String &p_path) {
	path = p_path;
	for (Map<StringName, Ref<ZVScript>>::Element *E = subclasses.front(); E; E = E->next()) {
		E->get()->set_script_path(p_path);
	}
}

Ref<Script> ZVScript::get_base_script() const {
	return base.is_valid() ? Ref<Script>(base.ptr()) : Ref<Script>();
}

// Searches towards the bases for the first level with a native class. A base whose is_valid() is
// false ends the search with an empty name.
StringName ZVScript::get_instance_base_type() const {
	if (native.is_valid()) {
		return native->get_name();
	}
	if (base.is_valid() && base->is_valid()) {
		return base->get_instance_base_type();
	}
	return StringName();
}

ScriptLanguage *ZVScript::get_language() const {
	return ZVScriptLanguage::get_singleton();
}

// Builds a new value table for each instance from the old and new indices. If the old members were
// a=0 and b=1 and the new ones are b=0 and c=1, the value of b moves from slot 1 to slot 0, c
// starts as nil and the value of a is dropped.
void ZVScript::_resize_instances(const Map<StringName, MemberInfo> &p_old_members) {
	// Called under the language lock: the instances keep their values by member name.
	for (IntrusiveList<ZVScriptInstance> *E = instances.first(); E; E = E->next()) {
		// The cast below is valid for instances of this language alone, so an owner that has no
		// instance now, or one of another language, is passed over.
		ScriptInstance *si = E->self()->owner->get_script_instance();
		if (!si || si->get_language() != ZVScriptLanguage::get_singleton()) {
			continue;
		}
		ZVScriptInstance *zi = static_cast<ZVScriptInstance *>(si);
		Vector<Variant> values;
		values.resize(member_indices.size());
		for (Map<StringName, MemberInfo>::Element *M = member_indices.front(); M; M = M->next()) {
			const Map<StringName, MemberInfo>::Element *O = p_old_members.find(M->key());
			if (O && O->get().index < zi->members.size() && M->get().index < values.size()) {
				values.ptrw()[M->get().index] = zi->members[O->get().index];
			}
		}
		zi->members.replace(values);
		// Calls of the instance running under this one read the new table from here on.
		zvscript_members_moved(zi);
	}
}

// Parses and compiles the stored source. Without p_keep_state it is refused while instances exist,
// because their values are laid out by the old member indices; with it, the values are moved to
// the new layout after the compile. `valid` is false from the start of the parse until both steps
// have succeeded, and _new refuses a script in that state.
Error ZVScript::reload(bool p_keep_state) {
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	bool has_instances;
	{
		std::lock_guard<const ZVScriptLanguageLock> lock(language->lock);
		has_instances = !instances.empty();
	}
	ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, !p_keep_state && has_instances, ERR_ALREADY_IN_USE);

	// The folder handed to the parser along with the source: that of `path`, or else of the
	// resource path. A script with neither passes an empty one.
	String basedir = path;
	if (basedir.empty()) {
		basedir = get_path();
	}
	if (!basedir.empty()) {
		basedir = basedir.get_base_dir();
	}

	// Only the untouched template text is skipped: real code that merely contains the
	// placeholder compiles like any other.
	if (source.strip_edges().begins_with("extends %BASE%")) {
		// Returns before `valid` is touched, so the script stays exactly as it was.
		return OK;
	}

	valid = false;
	ZVScriptParser parser;
	Error err = parser.parse(source, basedir, false, path);
	if (err) {
		language->debug_break_parse(_known_path(), parser.get_error_line(), "Parser Error: " + parser.get_error());
		report_error("ZVScript::reload", get_error_origin().utf8().get_data(), parser.get_error_line(),
				"Parse Error: " + parser.get_error(), ERR_KIND_SCRIPT);
		report_error("reload", SCRIPT_FILE, __LINE__, "Method failed. Returning: ERR_PARSE_ERROR");
		return ERR_PARSE_ERROR;
	}

	Map<StringName, MemberInfo> old_members;
	if (p_keep_state) {
		// Copied before the compile, which gives member_indices its new contents; afterwards the
		// old positions of the values could not be found any more.
		old_members = member_indices;
	}

	ZVScriptCompiler compiler;
	err = compiler.compile(&parser, this, p_keep_state);
	if (err) {
		language->debug_break_parse(_known_path(), compiler.get_error_line(), "Compile Error: " + compiler.get_error());
		report_error("ZVScript::reload", get_error_origin().utf8().get_data(), compiler.get_error_line(),
				"Compile Error: " + compiler.get_error(), ERR_KIND_SCRIPT);
		report_error("reload", SCRIPT_FILE, __LINE__, "Method failed. Returning: ERR_COMPILATION_FAILED");
		return ERR_COMPILATION_FAILED;
	}

	if (p_keep_state) {
		// Held over the whole move, since the list of instances is walked and other threads add to
		// it and take from it under the same lock.
		std::lock_guard<const ZVScriptLanguageLock> lock(language->lock);
		_resize_instances(old_members);
	}

	valid = true;
	// The compile may have made these subclasses, which do not know their file yet.
	for (Map<StringName, Ref<ZVScript>>::Element *E = subclasses.front(); E; E = E->next()) {
		E->get()->set_script_path(path);
	}
	return OK;
}

// An instance is listed with the class it was made from and not with that class's bases, so an
// object of a derived script gives false here.
bool ZVScript::instance_has(const Object *p_this) const {
	std::lock_guard<const ZVScriptLanguageLock> lock(ZVScriptLanguage::get_singleton()->lock);
	for (const IntrusiveList<ZVScriptInstance> *E = instances.first(); E; E = E->next()) {
		if (E->self()->owner == p_this) {
			return true;
		}
	}
	return false;
}

// Looks at this class alone, as get_method_info does; ZVScriptInstance::has_method also searches
// the bases.
bool ZVScript::has_method(const StringName &p_method) const {
	return member_functions.has(p_method);
}

// Describes a declared type for property and method lists. Without a type the nil type is flagged
// as meaning any variant. A type that names a script is described as an object of that script's
// native base: a script whose root is the native class "Reference" gives the class name
// "Reference", not its own.
static PropertyInfo property_of_type(const ZVScriptDataType &p_type) {
	PropertyInfo info;
	info.usage = PROPERTY_USAGE_DEFAULT;
	if (!p_type.has_type) {
		info.usage |= PROPERTY_USAGE_NIL_IS_VARIANT;
		return info;
	}
	switch (p_type.kind) {
		case ZVScriptDataType::BUILTIN:
			info.type = p_type.builtin_type;
			break;
		case ZVScriptDataType::NATIVE:
			info.type = Variant::OBJECT;
			info.class_name = p_type.native_type;
			break;
		case ZVScriptDataType::SCRIPT:
		case ZVScriptDataType::ZVSCRIPT:
			info.type = Variant::OBJECT;
			info.class_name = p_type.script_type ? p_type.script_type->get_instance_base_type() : StringName();
			break;
		default:
			break;
	}
	return info;
}

// The arguments carry their types but no names.
static MethodSignature method_of_function(const StringName &p_name, const ZVScriptFunction *p_func) {
	MethodSignature mi;
	mi.name = p_name;
	for (int i = 0; i < p_func->argument_count; i++) {
		mi.arguments.push_back(property_of_type(p_func->get_argument_type(i)));
	}
	mi.return_info = property_of_type(p_func->return_type);
	return mi;
}

MethodSignature ZVScript::get_method_info(const StringName &p_method) const {
	const Map<StringName, ZVScriptFunction *>::Element *E = member_functions.find(p_method);
	if (!E) {
		return MethodSignature();
	}
	return method_of_function(E->key(), E->get());
}

bool ZVScript::has_script_signal(const StringName &p_signal) const {
	if (signals.has(p_signal)) {
		return true;
	}
	return base.is_valid() && base->has_script_signal(p_signal);
}

// Lists the signals of this class before those of its bases. A name declared at two levels appears
// twice, and entries already in the list stay.
void ZVScript::get_script_signal_list(List<MethodSignature> *r_signals) const {
	for (const Map<StringName, Vector<StringName>>::Element *E = signals.front(); E; E = E->next()) {
		MethodSignature mi;
		mi.name = E->key();
		for (int i = 0; i < E->get().size(); i++) {
			PropertyInfo arg;
			arg.name = E->get()[i];
			arg.usage = PROPERTY_USAGE_DEFAULT;
			mi.arguments.push_back(arg);
		}
		r_signals->push_back(mi);
	}
	if (base.is_valid()) {
		base->get_script_signal_list(r_signals);
	}
}

// No default values are offered: r_value stays untouched and the result is false for each
// property.
bool ZVScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
	(void)p_property;
	(void)r_value;
	return false;
}

// A function that overrides one of a base appears once per level, the derived version first.
void ZVScript::get_script_method_list(List<MethodSignature> *r_methods) const {
	for (const ZVScript *s = this; s; s = s->base.ptr()) {
		for (const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.front(); E; E = E->next()) {
			r_methods->push_back(method_of_function(E->key(), E->get()));
		}
	}
}

// The level's declared members in member-index order.
static void level_members_in_order(const ZVScript *p_script, const Map<StringName, PropertyInfo> &p_info,
		const Map<StringName, ZVScript::MemberInfo> &p_indices, const char *p_function, const char *p_condition,
		List<PropertyInfo> *r_list) {
	// The map runs in the order of its keys, not of the declaration, so name and index are paired
	// and sorted by index: with b at 0 and a at 1 the result is b, a.
	struct Entry {
		int index;
		StringName name;
		bool operator<(const Entry &p_other) const { return index < p_other.index; }
	};
	(void)p_script;
	Vector<Entry> entries;
	for (const Map<StringName, PropertyInfo>::Element *E = p_info.front(); E; E = E->next()) {
		const Map<StringName, ZVScript::MemberInfo>::Element *M = p_indices.find(E->key());
		if (!M) {
			// A described member without an index has no place in the order: it is reported with
			// the caller's own text and left out.
			report_error(p_function, SCRIPT_FILE, __LINE__, p_condition);
			continue;
		}
		entries.push_back(Entry{ M->get().index, E->key() });
	}
	entries.sort();
	for (int i = 0; i < entries.size(); i++) {
		r_list->push_back(p_info[entries[i].name]);
	}
}

void ZVScript::get_script_property_list(List<PropertyInfo> *r_properties) const {
	List<PropertyInfo> blocks;
	for (const ZVScript *s = this; s; s = s->base.ptr()) {
		List<PropertyInfo> level;
		level_members_in_order(s, s->member_info, s->member_indices, "get_script_property_list",
				"Condition \"!sptr->member_indices.has(E->key())\" is true. Continuing.", &level);
		// The walk goes from the derived class to the root, but what was collected so far is put
		// behind each new level. For C on B on A the blocks grow from C to B, C and then to A, B,
		// C, so base members come first.
		for (const List<PropertyInfo>::Element *E = blocks.front(); E; E = E->next()) {
			level.push_back(E->get());
		}
		blocks = level;
	}
	for (const List<PropertyInfo>::Element *E = blocks.front(); E; E = E->next()) {
		r_properties->push_back(E->get());
	}
}

int ZVScript::get_member_line(const StringName &p_member) const {
	(void)p_member;
	return -1;
}

// Adds to the caller's map the constants of this class without those of its bases; a key already
// present takes the value from here. A null map is ignored.
void ZVScript::get_constants(Map<StringName, Variant> *r_constants) {
	if (!r_constants) {
		return;
	}
	for (Map<StringName, Variant>::Element *E = constants.front(); E; E = E->next()) {
		(*r_constants)[E->key()] = E->get();
	}
}

void ZVScript::get_members(Set<StringName> *r_members) {
	if (!r_members) {
		return;
	}
	for (Set<StringName>::Element *E = member_names.front(); E; E = E->next()) {
		r_members->insert(E->get());
	}
}

// Calls a function on the class itself, without an instance. The nearest level that has the name
// decides: if its function is not static the call fails, even when a base has a static one of that
// name. Names found at no level are left to Script::call.
Variant ZVScript::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	for (ZVScript *s = this; s; s = s->base.ptr()) {
		Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_method);
		if (E) {
			if (!E->get()->is_static) {
				// Calling an instance function without an instance is refused as a call error.
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				report_error("call", SCRIPT_FILE, __LINE__, "Condition \"!E->get()->is_static()\" is true. Returned: Variant()");
				return Variant();
			}
			return E->get()->call(nullptr, p_args, p_argcount, r_error);
		}
	}
	return Script::call(p_method, p_args, p_argcount, r_error);
}

// Encodes the source afresh on each call, so the result follows the present text, not the
// functions compiled last.
PoolByteArray ZVScript::get_as_byte_code() const {
	const Vector<uint8_t> stream = ZVScriptTokenizerBuffer::parse_code_string(source);
	PoolByteArray bytes;
	if (stream.empty()) {
		return bytes;
	}
	bytes.resize(stream.size());
	PoolByteArray::Write w = bytes.write();
	memcpy(w.ptr(), stream.ptr(), size_t(stream.size()));
	return bytes;
}

// The 32-byte key of ".zve" scripts, a build setting the project's packer shares. The
// default is a fixed development key: ".zve" obscures scripts, it does not protect them.
static Vector<uint8_t> script_encryption_key() {
	static const char *const hex = ZARVO_SCRIPT_ENCRYPTION_KEY;
	Vector<uint8_t> key;
	key.resize(32);
	uint8_t *w = key.ptrw();
	// Each byte takes two digits, the high half first: the digits "a5" give 10, then (10 << 4) | 5
	// = 165. Upper and lower case count alike, and a character that is no hexadecimal digit counts
	// as 0.
	for (int i = 0; i < 32; i++) {
		uint8_t byte = 0;
		for (int j = 0; j < 2; j++) {
			const char c = hex[i * 2 + j];
			const int nibble = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0));
			byte = uint8_t((byte << 4) | nibble);
		}
		w[i] = byte;
	}
	return key;
}

// 64 digits and the terminating zero make 65. The decoding loop reads up to index 31 * 2 + 1 = 63
// without a test of its own and relies on this check.
static_assert(sizeof(ZARVO_SCRIPT_ENCRYPTION_KEY) == 65, "the script key is 64 hexadecimal digits");

// Builds the script from a token stream instead of source text. The file is read, through
// decryption for names ending in "zve", then parsed and compiled as reload does, with `valid`
// false until both succeed.
Error ZVScript::load_byte_code(const String &p_path) {
	Vector<uint8_t> bytecode;
	if (p_path.ends_with("zve")) {
		FileAccess *fa = FileAccess::open(p_path, FileAccess::READ);
		ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, !fa, ERR_CANT_OPEN);
		FileAccessEncrypted *fae = new_object<FileAccessEncrypted>();
		// If this fails, the plain file still belongs to this method and is freed here. After
		// success the decrypting file has taken it over, so only that one is closed and freed
		// below.
		const Error err = fae->open_and_parse(fa, script_encryption_key(), FileAccessEncrypted::MODE_READ);
		if (err) {
			fa->close();
			free_object(fa);
			free_object(fae);
			ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, err, err);
		}
		const uint64_t len = fae->get_len();
		// Vector sizes are of type int, so a length above 2147483647 could not be passed on whole.
		// The file is closed before the report, because the report returns from the method.
		if (len > uint64_t(INT32_MAX)) {
			fae->close();
			free_object(fae);
			ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, len > uint64_t(INT32_MAX), ERR_FILE_CORRUPT);
		}
		bytecode.resize(int(len));
		const uint64_t read = len ? fae->get_buffer(bytecode.ptrw(), len) : 0;
		fae->close();
		free_object(fae);
		// Cut to the bytes really delivered, so that a short read does not leave unread bytes at
		// the end for the parser.
		bytecode.resize(int(read));
	} else {
		bytecode = FileAccess::get_file_as_array(p_path);
	}
	ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, bytecode.size() == 0, ERR_PARSE_ERROR);

	// Taken before the path of the file read replaces the path it is known by.
	const String self_path = _known_path();
	path = p_path;
	String basedir = path;
	if (basedir.empty()) {
		basedir = get_path();
	}
	if (!basedir.empty()) {
		basedir = basedir.get_base_dir();
	}

	valid = false;
	ZVScriptParser parser;
	Error err = parser.parse_bytecode(bytecode, basedir, self_path);
	if (err) {
		report_error("ZVScript::load_byte_code", get_error_origin().utf8().get_data(), parser.get_error_line(),
				"Parse Error: " + parser.get_error(), ERR_KIND_SCRIPT);
		report_error("load_byte_code", SCRIPT_FILE, __LINE__, "Method failed. Returning: ERR_PARSE_ERROR");
		return ERR_PARSE_ERROR;
	}

	ZVScriptCompiler compiler;
	err = compiler.compile(&parser, this);
	if (err) {
		report_error("ZVScript::load_byte_code", get_error_origin().utf8().get_data(), compiler.get_error_line(),
				"Compile Error: " + compiler.get_error(), ERR_KIND_SCRIPT);
		return ERR_COMPILATION_FAILED;
	}

	valid = true;
	// Marks a script that has no source text, which the saver asks about before it writes.
	from_byte_code = true;
	// Hands the path down to the subclasses this compile made.
	set_script_path(path);
	return OK;
}

// Reads and decodes the file but does not compile it; the caller runs reload for that. Source and
// path change only once everything has succeeded, so a failed read leaves the script as it was.
Error ZVScript::load_source_code(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		// Returns the error of the open. Should the file be null while the error says OK, the line
		// after it still reports a failure.
		ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, err, err);
		return ERR_FILE_CANT_OPEN;
	}
	uint64_t len = f->get_len();
	Vector<uint8_t> buffer;
	// One byte more than the file, for the zero that ends the text: a file of 10 bytes gets a
	// buffer of 11 with the zero at index 10.
	buffer.resize(int(len + 1));
	uint64_t r = len ? f->get_buffer(buffer.ptrw(), len) : 0;
	free_object(f);
	ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, r != len, ERR_CANT_OPEN);
	buffer.ptrw()[int(len)] = 0;
	String s;
	if (s.parse_utf8(reinterpret_cast<const char *>(buffer.ptr()))) {
		report_error("load_source_code", SCRIPT_FILE, __LINE__, "Method failed. Returning: ERR_INVALID_DATA");
		return ERR_INVALID_DATA;
	}
	source = s;
	path = p_path;
	return OK;
}

// At each level constants are searched before subclasses, and the derived class before its bases,
// so a derived constant hides a base's subclass of the same name. The source property is tried
// last, and a constant of that name would hide it.
bool ZVScript::_get(const StringName &p_name, Variant &r_ret) const {
	for (const ZVScript *s = this; s; s = s->base.ptr()) {
		const Map<StringName, Variant>::Element *E = s->constants.find(p_name);
		if (E) {
			r_ret = E->get();
			return true;
		}
		const Map<StringName, Ref<ZVScript>>::Element *S = s->subclasses.find(p_name);
		if (S) {
			r_ret = S->get();
			return true;
		}
	}
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	if (language && p_name == language->method_names._script_source) {
		r_ret = get_source_code();
		return true;
	}
	return false;
}

// Setting the source also compiles it at once. The result true says that the name was recognized,
// not that the compile succeeded.
bool ZVScript::_set(const StringName &p_name, const Variant &p_value) {
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	if (language && p_name == language->method_names._script_source) {
		set_source_code(p_value);
		reload();
		return true;
	}
	return false;
}

void ZVScript::_get_property_list(List<PropertyInfo> *p_properties) const {
	p_properties->push_back(PropertyInfo(Variant::STRING, "script/source", PROPERTY_HINT_NONE, "",
			PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL));
}

ZVScriptInstance *ZVScript::_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, Variant::CallError &r_error,
		void *p_room) {
	// Attached before the initializer runs, so that the initializer already finds the owner with
	// its script instance and its member values in place.
	ZVScriptInstance *instance = _attach_instance(p_owner, p_room);
	if (initializer) {
		initializer->call(instance, p_args, p_argcount, r_error);
	} else {
		// Without an initializer the arguments go unused and the creation counts as successful.
		r_error.error = Variant::CallError::CALL_OK;
	}
	if (r_error.error != Variant::CallError::CALL_OK) {
		instance->script.unref();
		// Freeing the instance takes it off the list of live ones.
		p_owner->set_script_instance(nullptr);
		ERR_FAIL_COND_V_AT(SCRIPT_FILE, 578, r_error.error != Variant::CallError::CALL_OK, nullptr);
	}
	return instance;
}

ScriptInstance *ZVScript::instance_create(Object *p_this) {
	// The native class belongs to the root of the chain, so that is found first. An object of a
	// class that does not come under it is refused before anything is attached.
	ZVScript *root = this;
	while (root->base.is_valid()) {
		root = root->base.ptr();
	}
	if (root->native.is_valid() && !ClassDB::is_parent_class(p_this->class_name_ref(), root->native->get_name())) {
		ZVScriptLanguage::get_singleton()->debug_break_parse(get_path(), 1,
				"Script inherits from native type '" + String(root->native->get_name()) +
						"', so it can't be instanced in object of type: '" + p_this->get_class() + "'");
		report_error("instance_create", SCRIPT_FILE, __LINE__, "Method failed. Returning: nullptr");
		return nullptr;
	}
	// The call error goes no further: a caller learns of a failed initializer from the null
	// returned.
	Variant::CallError unchecked;
	return _create_instance(nullptr, 0, p_this, unchecked);
}

// Creates an object of the native root class, attaches an instance of this script and runs the
// initializer with the arguments. Failures give nil; those of the checks up front and of the
// initializer also show in r_error.
Variant ZVScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!valid) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	ZVScript *root = this;
	while (root->base.is_valid()) {
		root = root->base.ptr();
	}
	if (root->native.is_null()) {
		// Without a native root there is nothing to create: a call error, not success.
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		report_error("_new", SCRIPT_FILE, __LINE__, "Condition \"_baseptr->native.is_null()\" is true. Returned: Variant()");
		return Variant();
	}
	void *room;
	Object *owner = _make_owner(root, room);
	ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, !owner, Variant());
	Reference *r = Object::cast_to<Reference>(owner);
	// Holds a counted owner while the initializer runs. Otherwise a reference to the object taken
	// and dropped by the initializer would be the last one and free the object in the middle of
	// its construction.
	Ref<Reference> keep;
	if (r) {
		keep = Ref<Reference>(r);
	}
	// Id and count are taken while the owner surely exists. After the initializer the pointer
	// alone could not tell whether it still does; an unchanged count settles it without a lookup.
	const ObjectID owner_id = owner->get_instance_id();
	const uint64_t destroyed = Object::destroyed_on_thread();
	ZVScriptInstance *instance = _create_instance(p_args, p_argcount, owner, r_error, room);
	if (!instance) {
		// A counted owner goes when `keep` is released, so one that is not counted has to be freed
		// here.
		if (!r) {
			free_object(owner);
		}
		return Variant();
	}
	if (r) {
		return Variant(keep);
	}
	// An initializer may free its own object: then there is nothing to return.
	if (unlikely(Object::destroyed_on_thread() != destroyed) && !ObjectDB::get_instance(owner_id)) {
		return Variant();
	}
	return Variant(owner);
}

// The counted object p_object is, or null. An object of the plain counted class itself (every
// instance of a script class without a native base) is known by its dynamic type, without
// the general cast.
static Reference *reference_of(Object *p_object) {
	if (p_object && typeid(*p_object) == typeid(Reference)) {
		return static_cast<Reference *>(p_object);
	}
	return Object::cast_to<Reference>(p_object);
}

// unreference() tells whether this was the last reference; the script is freed in that case alone.
void ZVScriptInstanceScript::_give_back(ZVScript *p_script) {
	if (p_script->unreference()) {
		Reference::free_unreferenced(p_script);
	}
}

// Gives the table new values in a block of its own. The copies are complete before the old values
// are cleared, and no memory is taken for an empty table.
void ZVScriptMemberTable::replace(const Vector<Variant> &p_values) {
	const int n = p_values.size();
	Variant *block = n ? static_cast<Variant *>(Memory::alloc_static(sizeof(Variant) * size_t(n), false)) : nullptr;
	if (n && unlikely(!block)) {
		GENERATE_TRAP();
	}
	for (int i = 0; i < n; i++) {
		// The block is raw memory without a variant to assign to, so each value is constructed in
		// place.
		new (&block[i]) Variant(p_values[i]);
	}
	clear();
	values = block;
	count = n;
	// Tells a separately allocated block, which has to be freed, from values placed behind the
	// instance, whose memory goes with the block they share.
	own_block = n > 0;
}

// The first value starts at the instance's address plus its size, which is aligned only if the
// size is a multiple of the alignment: with an alignment of 8 a size of 200 would pass and 204
// would not.
static_assert(sizeof(ZVScriptInstance) % alignof(Variant) == 0, "the member values follow the instance");

// Where an instance lies after a counted owner that shares its block.
static constexpr size_t OWNER_BYTES = (sizeof(Reference) + alignof(ZVScriptInstance) - 1) / alignof(ZVScriptInstance) * alignof(ZVScriptInstance);

// Made in line in both of its callers, which make an instance each.
__attribute__((always_inline)) inline Object *ZVScript::_make_owner(ZVScript *p_root, void *&r_room) const {
	// A null room tells the caller that the instance needs a block of its own. It stays null
	// unless the root's creation function is exactly the one of the plain counted class.
	r_room = nullptr;
	const ClassDB::CreationFunc make = p_root->native->creation_func();
	if (make != &ClassDB::creator<Reference>) {
		return make ? ClassDB::make_object(make) : nullptr;
	}
	// The plain counted class, made as its creation function makes it, in one block with
	// the instance and its members: freeing the owner frees them all.
	const size_t bytes = OWNER_BYTES + sizeof(ZVScriptInstance) + sizeof(Variant) * size_t(member_indices.size());
	// The block holds the owner, padding up to OWNER_BYTES, the instance and then its values. If
	// the owner had 100 bytes and the instance an alignment of 16, the instance would start at
	// 112. The member count must not change before _attach_instance, which places that many values
	// here.
	void *block = Memory::alloc_static(bytes, false);
	if (unlikely(!block)) {
		GENERATE_TRAP();
	}
	Reference *owner = new (block) Reference();
	owner->post_initialize_unnamed_exact();
	r_room = static_cast<char *>(block) + OWNER_BYTES;
	return owner;
}

ZVScriptInstance *ZVScript::_attach_instance(Object *p_owner, void *p_room) {
	// The instance and its member values in one block (the owner's, when it left room);
	// the owner frees the instance as one made by new_object, which frees the whole block.
	const int member_count = member_indices.size();
	void *block = p_room;
	if (!block) {
		block = Memory::alloc_static(sizeof(ZVScriptInstance) + sizeof(Variant) * size_t(member_count), false);
		if (unlikely(!block)) {
			GENERATE_TRAP();
		}
	}
	ZVScriptInstance *instance = new (block) ZVScriptInstance(this, p_room != nullptr);
	// The same arithmetic serves both cases, because `block` is the start of the instance whether
	// it lies in the owner's block or in its own.
	instance->members.place(reinterpret_cast<Variant *>(static_cast<char *>(block) + sizeof(ZVScriptInstance)), member_count);
	instance->owner = p_owner;
	// Room in the owner's block is left by the plain counted class alone.
	instance->owner_reference = p_room ? static_cast<Reference *>(p_owner) : reference_of(p_owner);
	// An owner that is not counted is kept as an object value instead, so the instance holds its
	// owner in one of two forms.
	if (!instance->owner_reference) {
		instance->owner_value = Variant(p_owner);
	}
	if (p_room) {
		p_owner->set_script_instance_in_block(instance, this);
	} else {
		p_owner->set_script_instance(instance);
	}
	// An instance none of whose levels takes notifications marks its owner now, as its
	// first notification would: the owner then passes none on, its pre-delete included.
	const uint32_t epoch = Object::script_notification_epoch.load(std::memory_order_acquire);
	const ZVScript *handler = this;
	while (handler && !handler->notification_function) {
		handler = handler->base.ptr();
	}
	// Attaching can run other code, so the mark is set only if the owner still has this very
	// instance.
	if (!handler && p_owner->get_script_instance() == instance) {
		p_owner->set_script_quiet_epoch(epoch);
	}
	// Taken and given back in line: nothing between can leave early.
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	language->lock.lock();
	instances.add(&instance->script_link);
	language->lock.unlock();
	return instance;
}

// Finds out whether objects of this class can be made the short way, by _instance_to_initialize,
// and stores the answer together with the generation of functions it holds for.
bool ZVScript::_learn_plain_construction() const {
	// Read before the walk: if functions change meanwhile, the answer is stored under the older
	// generation and does not pass for a current one.
	const uint32_t generation = zvscript_functions_generation();
	bool plain = true;
	const ZVScript *root = this;
	while (root->base.is_valid()) {
		root = root->base.ptr();
	}
	// Only the plain counted class: its objects are always made, and counted.
	if (root->native.is_null() || root->native->get_name() != "Reference") {
		plain = false;
	}
	// A script function named new replaces the construction.
	const StringName &new_name = ZVScriptLanguage::get_singleton()->method_names.new_;
	for (const ZVScript *s = this; plain && s; s = s->base.ptr()) {
		if (s->member_functions.has(new_name)) {
			plain = false;
		}
	}
	// The answer is the lowest bit and the generation lies above it: generation 5 gives 11 when
	// plain and 10 when not. In one word, both parts are read together, so the relaxed order is
	// enough.
	plain_construction.store((uint64_t(generation) << 1) | uint64_t(plain), std::memory_order_relaxed);
	return plain;
}

// Makes the owner and its instance but leaves the initializer to the caller. It serves counted
// owners, which a class accepted by _learn_plain_construction has; otherwise it returns null and
// leaves r_made as it was.
ZVScriptInstance *ZVScript::_instance_to_initialize(Variant &r_made) {
	const ZVScript *root = this;
	while (root->base.is_valid()) {
		root = root->base.ptr();
	}
	void *room;
	Object *made = _make_owner(const_cast<ZVScript *>(root), room);
	Reference *owner = room ? static_cast<Reference *>(made) : reference_of(made);
	if (!owner) {
		return nullptr;
	}
	// Held as _new holds it while the initializer runs: the value is its first owner. It is
	// built in place (a null has nothing to release), without a copy and its count's round
	// trip, and as the creator takes an object nobody else has seen.
	VariantWrite::construct_first_owner(&r_made, owner);
	return _attach_instance(owner, room);
}

void ZVScript::register_methods() {
	// Bound with a variable number of arguments, since how many are needed depends on the
	// initializer of the script.
	ClassDB::bind_vararg_method<ZVScript>("new", &ZVScript::_new, MethodSignature("new"));
	ClassDB::bind_method("get_as_byte_code", &ZVScript::get_as_byte_code);
}

// ---- Instance ----

// Instances destroyed on this thread so far: a walk over the levels of an instance learns
// cheaply whether a call it made may have freed the owner.
static thread_local uint64_t instances_destroyed_on_thread = 0;

// Made in line where instances are attached, its one caller.
__attribute__((always_inline)) inline ZVScriptInstance::ZVScriptInstance(ZVScript *p_script, bool p_in_owner_block) :
		script(p_script, p_in_owner_block), script_link(this) {
	// Told of a second owner, an instance of this language does nothing: its owner need
	// not call it.
	set_deaf_to_second_owner();
}

// Undoes the links others have to this instance before its values go: running calls are told
// first, then the pending states lose their stacks, and then it leaves the list of its script. The
// count raised at the start is what instance_gone compares.
ZVScriptInstance::~ZVScriptInstance() {
	instances_destroyed_on_thread++;
	// A function of this instance still running stops before it reads the instance again.
	zvscript_instance_gone(this);
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	if (language) {
		language->lock.lock();
	}
	// Pending states must not go on with an instance that is gone. Each is unlinked before its
	// stack is cleared, and the head is read anew, since clearing may change the list.
	while (pending_function_states.first()) {
		ZVScriptFunctionState *state = pending_function_states.first()->self();
		pending_function_states.remove(pending_function_states.first());
		state->_clear_stack();
	}
	script_link.remove_from_list();
	if (language) {
		language->lock.unlock();
	}
	// Released after the lock has been given back, because letting go of values can destroy
	// further objects. The script goes last; this may be its last reference.
	members.clear();
	script.unref();
}

// A declared member comes first. Its setter, if it has one, gets the value unconverted. Without
// one, a value of the right type is stored as it is and another is converted: where is_type
// refuses the integer 3 for a float member, 3.0 is stored. A failed conversion returns false and
// leaves the member alone.
bool ZVScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	const Map<StringName, ZVScript::MemberInfo>::Element *E = script->member_indices.find(p_name);
	if (E) {
		const ZVScript::MemberInfo &m = E->get();
		if (!m.setter.empty()) {
			const Variant *arg = &p_value;
			Variant::CallError err;
			call(m.setter, &arg, 1, err);
			return true;
		}
		if (m.index >= members.size()) {
			return false;
		}
		if (m.data_type.is_type(p_value, false)) {
			members.ptrw()[m.index] = p_value;
			return true;
		}
		Variant::CallError err;
		const Variant *arg = &p_value;
		Variant converted = zvscript_construct(m.data_type.builtin_type, &arg, 1, err);
		if (err.error == Variant::CallError::CALL_OK) {
			members.ptrw()[m.index] = converted;
			return true;
		}
		return false;
	}
	// Names that are no members go to the _set functions, the derived class first. Only a result
	// of true ends the search; anything else passes the name on to the next base. The name arrives
	// there as a plain string.
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	for (ZVScript *s = script.ptr(); s; s = s->base.ptr()) {
		Map<StringName, ZVScriptFunction *>::Element *F = s->member_functions.find(language->method_names._set);
		if (F) {
			Variant name = String(p_name);
			const Variant *args[2] = { &name, &p_value };
			Variant::CallError err;
			Variant ret = F->get()->call(this, args, 2, err);
			if (err.error == Variant::CallError::CALL_OK && ret.get_type() == Variant::BOOL && ret.truth_value()) {
				return true;
			}
		}
	}
	return false;
}

// Tries the declared member, then the constants and then the _get functions, each from the derived
// class towards its bases where levels are searched.
bool ZVScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	const Map<StringName, ZVScript::MemberInfo>::Element *E = script->member_indices.find(p_name);
	if (E) {
		const ZVScript::MemberInfo &m = E->get();
		if (!m.getter.empty()) {
			Variant::CallError err;
			// The cast is needed because a getter is script code, which may change the instance.
			// If the call fails, the stored value below replaces what was put into r_ret.
			r_ret = const_cast<ZVScriptInstance *>(this)->call(m.getter, nullptr, 0, err);
			if (err.error == Variant::CallError::CALL_OK) {
				return true;
			}
		}
		if (m.index < members.size()) {
			r_ret = members[m.index];
			return true;
		}
		return false;
	}
	for (const ZVScript *s = script.ptr(); s; s = s->base.ptr()) {
		const Map<StringName, Variant>::Element *C = s->constants.find(p_name);
		if (C) {
			r_ret = C->get();
			return true;
		}
	}
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	for (const ZVScript *s = script.ptr(); s; s = s->base.ptr()) {
		const Map<StringName, ZVScriptFunction *>::Element *F = s->member_functions.find(language->method_names._get);
		if (F) {
			Variant name = String(p_name);
			const Variant *args[1] = { &name };
			Variant::CallError err;
			Variant ret = F->get()->call(const_cast<ZVScriptInstance *>(this), args, 1, err);
			// Nil counts as not handled and sends the search on to the next base, so a _get
			// function cannot serve a property whose value is nil.
			if (err.error == Variant::CallError::CALL_OK && ret.get_type() != Variant::NIL) {
				r_ret = ret;
				return true;
			}
		}
	}
	return false;
}

// The flag matters because an untyped member also has the type nil: for it the result is nil with
// true, for an unknown name nil with false. The caller may pass null for it.
Variant::Type ZVScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	for (const ZVScript *s = script.ptr(); s; s = s->base.ptr()) {
		const Map<StringName, PropertyInfo>::Element *E = s->member_info.find(p_name);
		if (E) {
			if (r_is_valid) {
				*r_is_valid = true;
			}
			return E->get().type;
		}
	}
	if (r_is_valid) {
		*r_is_valid = false;
	}
	return Variant::NIL;
}

// Lists the declared members with the base levels first, as get_script_property_list does, and
// behind them what the _get_property_list functions supply, there with the derived level first.
// Those functions are called while the list is built.
void ZVScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	List<PropertyInfo> members_front;
	List<PropertyInfo> extra;
	for (const ZVScript *s = script.ptr(); s; s = s->base.ptr()) {
		const Map<StringName, ZVScriptFunction *>::Element *F = s->member_functions.find(language->method_names._get_property_list);
		if (F) {
			Variant::CallError err;
			Variant ret = F->get()->call(const_cast<ZVScriptInstance *>(this), nullptr, 0, err);
			if (err.error == Variant::CallError::CALL_OK) {
				// A result that is no array ends the whole listing. Nothing has been added to
				// p_properties by then, since both lists are appended at the very end.
				ERR_FAIL_COND_AT(SCRIPT_FILE, 1062, ret.get_type() != Variant::ARRAY);
				Array arr = ret;
				for (int i = 0; i < arr.size(); i++) {
					Dictionary d = arr[i];
					// An entry needs at least a name and a type. One without them is reported and
					// skipped, and the rest of the array is still read.
					ZV_CONTINUE_AT(1067, !d.has("name"));
					ZV_CONTINUE_AT(1068, !d.has("type"));
					PropertyInfo pinfo;
					pinfo.type = Variant::Type(int(d["type"]));
					// The number comes from the script and may be anything, so it is checked
					// before the entry can reach a list.
					ZV_CONTINUE_AT(1071, pinfo.type < 0 || pinfo.type >= Variant::VARIANT_MAX);
					pinfo.name = d["name"];
					ZV_CONTINUE_AT(1073, pinfo.name == "");
					if (d.has("hint")) {
						pinfo.hint = PropertyHint(int(d["hint"]));
					}
					if (d.has("hint_string")) {
						pinfo.hint_string = d["hint_string"];
					}
					pinfo.usage = d.has("usage") ? int(d["usage"]) : int(PROPERTY_USAGE_DEFAULT);
					extra.push_back(pinfo);
				}
			}
		}
		List<PropertyInfo> level;
		level_members_in_order(s, s->member_info, s->member_indices, "get_property_list",
				"Condition \"!sptr->member_indices.has(F->key())\" is true. Continuing.", &level);
		for (const List<PropertyInfo>::Element *E = members_front.front(); E; E = E->next()) {
			level.push_back(E->get());
		}
		members_front = level;
	}
	for (const List<PropertyInfo>::Element *E = members_front.front(); E; E = E->next()) {
		p_properties->push_back(E->get());
	}
	for (const List<PropertyInfo>::Element *E = extra.front(); E; E = E->next()) {
		p_properties->push_back(E->get());
	}
}

// The arguments get made-up names by position, "arg0", "arg1" and so on, and no types. An
// overridden function is listed once for each level that has it.
void ZVScriptInstance::get_method_list(List<MethodSignature> *p_list) const {
	for (const ZVScript *s = script.ptr(); s; s = s->base.ptr()) {
		for (const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.front(); E; E = E->next()) {
			MethodSignature mi;
			mi.name = E->key();
			mi.flags |= 64; // from a script
			mi.return_info.usage = PROPERTY_USAGE_DEFAULT;
			for (int i = 0; i < E->get()->argument_count; i++) {
				PropertyInfo arg(Variant::NIL, "arg" + String::from_int64(i));
				arg.usage = PROPERTY_USAGE_DEFAULT;
				mi.arguments.push_back(arg);
			}
			p_list->push_back(mi);
		}
	}
}

bool ZVScriptInstance::has_method(const StringName &p_method) const {
	for (const ZVScript *s = script.ptr(); s; s = s->base.ptr()) {
		if (s->member_functions.has(p_method)) {
			return true;
		}
	}
	return false;
}

// The nearest level that has the function wins, and it alone runs: a derived function hides the
// one of its base. call_all_levels differs in this.
Variant ZVScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	for (ZVScript *s = script.ptr(); s; s = s->base.ptr()) {
		Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_method);
		if (E) {
			return E->get()->call(this, p_args, p_argcount, r_error);
		}
	}
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

// Each call below may free the owner, and with it this instance and perhaps its script,
// or only end the instance (set_script): the walk stops then, before it reads either
// again. The rest of the chain is read only while this instance of this class is attached.
static bool instance_gone(uint64_t p_destroyed_before, ObjectID p_owner_id, ZVScriptInstance *p_instance, const ZVScript *p_script) {
	// No instance was destroyed on this thread since the count was taken, so neither was this one,
	// and the lookup by id is saved.
	if (likely(instances_destroyed_on_thread == p_destroyed_before)) {
		return false;
	}
	// The order of the tests matters: p_instance may point to freed memory and is read only after
	// the owner, found by its id, still names it as its instance.
	Object *owner = ObjectDB::get_instance(p_owner_id);
	return !owner || owner->get_script_instance() != p_instance || p_instance->get_zvscript() != p_script;
}

// The per-frame calls read each level's function from the class itself, without a
// table search; the same levels are called in the same order as for any other name.
static _FORCE_INLINE_ void call_process_functions(ZVScriptInstance *p_instance, ObjectID p_owner_id, ZVScript *p_script,
		bool p_physics, const Variant **p_args, int p_argcount) {
	const uint64_t destroyed_before = instances_destroyed_on_thread;
	// The functions do not hide one another here: the derived class's runs first, then each
	// base's. The error of a call is not looked at, so a failed level does not stop the next.
	for (ZVScript *s = p_script; s; s = s->base.ptr()) {
		ZVScriptFunction *f = p_physics ? s->physics_process_function : s->process_function;
		if (f) {
			Variant::CallError err;
			f->call(p_instance, p_args, p_argcount, err);
			if (instance_gone(destroyed_before, p_owner_id, p_instance, p_script)) {
				return;
			}
		}
	}
}

// The levels of a class with bases, each call watched for the instance going away.
static __attribute__((noinline)) void call_process_chain(ZVScriptInstance *p_instance, ObjectID p_owner_id, ZVScript *p_script,
		bool p_physics, double p_step) {
	const Variant step = p_step;
	const Variant *args[1] = { &step };
	call_process_functions(p_instance, p_owner_id, p_script, p_physics, args, 1);
}

void ZVScriptInstance::call_process_levels(bool p_physics, double p_step) {
	ZVScript *const top = script.ptr();
	// An instance without a class goes to the chain as well, where the loop then makes no call.
	if (unlikely(!top || top->base.ptr())) {
		call_process_chain(this, owner->get_instance_id(), top, p_physics, p_step);
		return;
	}
	// A class without a base has one level: nothing of the instance is read after its
	// call, which may free the owner and this instance.
	ZVScriptFunction *f = p_physics ? top->physics_process_function : top->process_function;
	if (f) {
		const Variant step = p_step;
		const Variant *args[1] = { &step };
		Variant::CallError err;
		f->call(this, args, 1, err);
	}
}

// Calls the function of each level that has one, the derived class first. Results and call errors
// are dropped. The two per-frame names take the shortcut pointers instead of searching each table.
void ZVScriptInstance::call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) {
	const CoreNameTable *names = CoreNameTable::get_singleton();
	const bool physics = p_method == names->_physics_process;
	if (physics || p_method == names->_process) {
		call_process_functions(this, owner->get_instance_id(), script.ptr(), physics, p_args, p_argcount);
		return;
	}
	const ObjectID owner_id = owner->get_instance_id();
	const uint64_t destroyed_before = instances_destroyed_on_thread;
	ZVScript *const top = script.ptr();
	for (ZVScript *s = top; s; s = s->base.ptr()) {
		Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_method);
		if (E) {
			Variant::CallError err;
			E->get()->call(this, p_args, p_argcount, err);
			if (instance_gone(destroyed_before, owner_id, this, top)) {
				return;
			}
		}
	}
}

// The same calls as call_all_levels, but from the root of the chain to the derived class, so a
// base has done its part before the class built on it.
void ZVScriptInstance::call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	const ObjectID owner_id = owner->get_instance_id();
	const uint64_t destroyed_before = instances_destroyed_on_thread;
	// The levels are collected first: a level's call may not reload the chain under us.
	Ref<ZVScript> keep;
	// A call may end the instance and with it the last reference to the class; this one keeps the
	// class alive until the walk is over.
	if (script.is_valid()) {
		keep = Ref<ZVScript>(script.ptr());
	}
	Vector<ZVScript *> levels;
	for (ZVScript *s = keep.ptr(); s; s = s->base.ptr()) {
		levels.push_back(s);
	}
	for (int i = levels.size() - 1; i >= 0; i--) {
		Map<StringName, ZVScriptFunction *>::Element *E = levels[i]->member_functions.find(p_method);
		if (E) {
			Variant::CallError err;
			E->get()->call(this, p_args, p_argcount, err);
			if (instance_gone(destroyed_before, owner_id, this, keep.ptr())) {
				return;
			}
		}
	}
}

void ZVScriptInstance::notification(int p_notification) {
	// Most scripts have no _notification at any level, and every notification of their
	// owner passes here: nothing is prepared for them, and the calls are made out of line.
	// The epoch is read before the levels: a change of handlers meanwhile ends it, and the
	// mark made under it with it.
	const uint32_t epoch = Object::script_notification_epoch.load(std::memory_order_acquire);
	const ZVScript *handler = script.ptr();
	while (handler && !handler->notification_function) {
		handler = handler->base.ptr();
	}
	if (handler) {
		_notify_levels(p_notification);
	} else if (owner && owner->get_script_instance() == this) {
		owner->set_script_quiet_epoch(epoch);
	}
}

// Calls the handler of each level that has one, the derived class first. All of them get the same
// argument, the notification number as a variant.
void ZVScriptInstance::_notify_levels(int p_notification) {
	Variant what = p_notification;
	const Variant *args[1] = { &what };
	const ObjectID owner_id = owner->get_instance_id();
	const uint64_t destroyed_before = instances_destroyed_on_thread;
	ZVScript *const top = script.ptr();
	for (ZVScript *s = top; s; s = s->base.ptr()) {
		if (s->notification_function) {
			Variant::CallError err;
			s->notification_function->call(this, args, 1, err);
			if (instance_gone(destroyed_before, owner_id, this, top)) {
				return;
			}
		}
	}
}

// r_valid tells three cases apart from the text alone: a string result is valid, even when empty;
// a result of another type is reported and invalid; and a missing function or a failed call is
// invalid without a report from here.
String ZVScriptInstance::to_string(bool *r_valid) {
	const StringName &to_string_name = ZVScriptLanguage::get_singleton()->method_names._to_string;
	if (has_method(to_string_name)) {
		Variant::CallError err;
		Variant ret = call(to_string_name, nullptr, 0, err);
		if (err.error == Variant::CallError::CALL_OK) {
			if (ret.get_type() != Variant::STRING) {
				if (r_valid) {
					*r_valid = false;
				}
				report_error("to_string", SCRIPT_FILE, 1215, "Method failed. Returning: String()");
				return String();
			}
			if (r_valid) {
				*r_valid = true;
			}
			return ret;
		}
	}
	if (r_valid) {
		*r_valid = false;
	}
	return String();
}

RefPtr ZVScriptInstance::get_script() const {
	return script.is_valid() ? RefPtr::share(script.ptr()) : RefPtr();
}

ScriptLanguage *ZVScriptInstance::get_language() {
	return ZVScriptLanguage::get_singleton();
}

// A mode of 0 counts as not set at that level, and the search goes on: if a derived function has 0
// and the base's function of that name has 2, the answer is 2. The result is 0 when no level sets
// one.
int ZVScriptInstance::get_rpc_mode(const StringName &p_method) const {
	for (const ZVScript *s = script.ptr(); s; s = s->base.ptr()) {
		const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_method);
		if (E && E->get()->rpc_mode != 0) {
			return E->get()->rpc_mode;
		}
	}
	return 0;
}

// Follows the same rule for member variables: the nearest level with a mode other than 0 decides.
int ZVScriptInstance::get_rset_mode(const StringName &p_variable) const {
	for (const ZVScript *s = script.ptr(); s; s = s->base.ptr()) {
		const Map<StringName, ZVScript::MemberInfo>::Element *E = s->member_indices.find(p_variable);
		if (E && E->get().rset_mode != 0) {
			return E->get().rset_mode;
		}
	}
	return 0;
}

// ---- Language ----

ZVScriptLanguage *ZVScriptLanguage::singleton = nullptr;

// A second object is reported and left without names or a call depth, while the first stays the
// singleton.
ZVScriptLanguage::ZVScriptLanguage() {
	ERR_FAIL_COND_AT(SCRIPT_FILE, 2030, singleton);
	singleton = this;
	// Made once, so that the lookups of these names on each access need not build them from text
	// again.
	method_names._init = StringName("_init");
	method_names._ready = StringName("_ready");
	method_names._notification = StringName("_notification");
	method_names._set = StringName("_set");
	method_names._get = StringName("_get");
	method_names._get_property_list = StringName("_get_property_list");
	method_names._script_source = StringName("script/source");
	method_names._to_string = StringName("_to_string");
	method_names.new_ = StringName("new");
	method_names.append = StringName("append");
	method_names.push_back = StringName("push_back");

	ProjectSettings *settings = ProjectSettings::get_singleton();
	// Holds when there are no project settings. With them, the configured value replaces it: a
	// project that sets 2048 gets 2048 as the limit for functions and in _debug_max_call_stack.
	int depth = 1024;
	if (settings) {
		depth = settings->define_setting_default("debug/settings/zvscript/max_call_stack", 1024);
		settings->set_custom_property_info("debug/settings/zvscript/max_call_stack",
				PropertyInfo(Variant::INT, "debug/settings/zvscript/max_call_stack", PROPERTY_HINT_RANGE, "1024,4096,1,or_greater"));
	}
	ZVScriptFunction::set_max_call_depth(depth);
	_debug_max_call_stack = depth;
}

ZVScriptLanguage::~ZVScriptLanguage() {
	// An object refused by the constructor must not clear the pointer to the one in use.
	if (singleton == this) {
		singleton = nullptr;
	}
}

void ZVScriptLanguage::_add_global(const StringName &p_name, const Variant &p_value) {
	// One walk down the name tree finds the name or puts it at the end.
	const int end = global_values.size();
	bool made = false;
	// A new name gets the present number of values as its index, which is where push_back then
	// puts its value: with 10 values stored, the name gets index 10 and the value becomes the
	// eleventh.
	const Map<StringName, int>::Element *E = global_indices.find_or_insert(p_name, end, made);
	if (!made) {
		// Compiled code holds the index: an existing name keeps its place.
		global_values.ptrw()[E->get()] = p_value;
		global_values_direct = global_values.ptrw();
		return;
	}
	global_values.push_back(p_value);
	// The direct pointer leads into the vector's storage, which may move when the vector grows, so
	// it is taken again after each change.
	global_values_direct = global_values.ptrw();
}

void ZVScriptLanguage::add_global_constant(const StringName &p_variable, const Variant &p_value) {
	_add_global(p_variable, p_value);
}

// Kept apart from the indexed globals, by name and without an index. That is why these can be
// removed again, while an indexed value has to keep its place.
void ZVScriptLanguage::add_named_global_constant(const StringName &p_name, const Variant &p_value) {
	named_globals[p_name] = p_value;
}

void ZVScriptLanguage::remove_named_global_constant(const StringName &p_name) {
	// Removing a name that was not added is reported and changes nothing.
	ERR_FAIL_COND_AT(SCRIPT_FILE, __LINE__, !named_globals.has(p_name));
	named_globals.erase(p_name);
}

// Fills the globals, and the order decides who gets a name. Constants and the four numbers come
// first, and a native class does not replace a name already taken. Engine singletons come last and
// do replace: a class "_X" is entered as "X", and a singleton "X" then takes over its index.
void ZVScriptLanguage::init() {
	for (int i = 0; i < global_constant_count(); i++) {
		_add_global(StringName(StaticCString::create(global_constant_name(i))), global_constant_value(i));
	}
	_add_global(StringName("PI"), 3.141592653589793);
	_add_global(StringName("TAU"), 6.283185307179586);
	_add_global(StringName("INF"), HUGE_VAL);
	_add_global(StringName("NAN"), NAN);

	List<StringName> class_list;
	ClassDB::get_class_list(&class_list);
	for (const List<StringName>::Element *E = class_list.front(); E; E = E->next()) {
		const StringName &cls = E->get();
		const StringName name = cls.begins_with("_") ? StringName(String(cls).substr(1)) : cls;
		bool made = false;
		// The index is the size before the push below, so a name entered here must get its value
		// in the same round, or later indices would point at the wrong values.
		global_indices.find_or_insert(name, global_values.size(), made);
		if (!made) {
			continue; // a constant, or a class that took the name earlier
		}
		global_values.push_back(Ref<ZVScriptNativeClass>(new_object<ZVScriptNativeClass>(cls)));
	}
	// The loop adds to the vector without _add_global, so the direct pointer is renewed here once
	// for all of them.
	global_values_direct = global_values.ptrw();

	List<Engine::Singleton> singletons;
	if (Engine::get_singleton()) {
		Engine::get_singleton()->get_singletons(&singletons);
	}
	for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		_add_global(E->get().name, E->get().ptr);
	}
}

void ZVScriptLanguage::get_reserved_words(List<String> *p_words) const {
	static const char *const words[] = {
		// operators
		"and", "in", "not", "or",
		// types and values
		"false", "float", "int", "bool", "null", "PI", "TAU", "INF", "NAN", "self", "true", "void",
		// declarations and statements
		"as", "assert", "breakpoint", "class", "class_name", "extends", "is", "func", "preload", "setget", "signal",
		"tool", "yield",
		// variables
		"const", "enum", "export", "onready", "static", "var",
		// control flow
		"break", "continue", "if", "elif", "else", "for", "pass", "return", "match", "while",
		// remote-call keywords
		"remote", "sync", "master", "puppet", "slave", "remotesync", "mastersync", "puppetsync", nullptr
	};
	// Runs up to the null at the end of the table, so a new word has to be put before it.
	for (const char *const *w = words; *w; w++) {
		p_words->push_back(*w);
	}
	// The names of the built-in functions are reserved as well.
	for (int i = 0; i < ZVScriptFunctions::FUNC_MAX; i++) {
		p_words->push_back(ZVScriptFunctions::get_func_name(ZVScriptFunctions::Function(i)));
	}
}

void ZVScriptLanguage::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("zv");
}

// The text of a script file, empty when it cannot be read.
static String read_script_text(const String &p_path) {
	if (!FileAccess::exists(p_path)) {
		return String();
	}
	Error err;
	Vector<uint8_t> bytes = FileAccess::get_file_as_array(p_path, &err);
	if (err != OK || bytes.empty()) {
		return String();
	}
	// The bytes of a file have no end mark, and the decoding below is given no length, so a zero
	// is added.
	bytes.push_back(0);
	String text;
	text.parse_utf8(reinterpret_cast<const char *>(bytes.ptr()));
	return text;
}

// A path named in an extends clause, made absolute against the folder of the script that
// names it.
static String resolve_extended_path(const String &p_path, const String &p_from) {
	if (p_path.is_abs_path()) {
		return p_path.simplify_path();
	}
	return p_from.get_base_dir().plus_file(p_path).simplify_path();
}

// Returns the class name the file declares. When r_base_type is given, it also follows the extends
// clauses from file to file until one names a class directly, or there is none, which means
// "Reference". Where the search ends otherwise, *r_base_type keeps what the caller put there.
String ZVScriptLanguage::_global_class_name(const String &p_path, String *r_base_type, String *r_icon_path, Set<String> &r_visited) const {
	(void)r_icon_path; // scripts declare no icon path in this language's syntax tree
	// A chain of files extending one another ends: a file met again, or a chain deeper
	// than any real project's, stops the base-type resolution where it is.
	static const int MAX_BASE_FILES = 64;
	const String text = read_script_text(p_path);
	// An existing but empty file goes on to the parser; a file that is not there has no class
	// name.
	if (text.empty() && !FileAccess::exists(p_path)) {
		return String();
	}
	r_visited.insert(p_path);
	ZVScriptParser parser;
	parser.parse(text, p_path.get_base_dir(), true, p_path, true);
	const ZVScriptParser::Node *root = parser.get_parse_tree();
	// The result of the parse is not asked for; what counts is whether a tree with a class at its
	// root came out.
	if (!root || root->type != ZVScriptParser::Node::TYPE_CLASS) {
		return String();
	}
	const ZVScriptParser::ClassNode *root_class = static_cast<const ZVScriptParser::ClassNode *>(root);
	if (r_base_type) {
		const ZVScriptParser::ClassNode *current = root_class;
		String current_path = p_path;
		ZVScriptParser sub_parser;
		while (true) {
			if (!current->extends_used) {
				*r_base_type = "Reference";
				break;
			}
			if (current->extends_file != StringName()) {
				const String file = resolve_extended_path(current->extends_file, current_path);
				if (r_visited.has(file) || r_visited.size() >= MAX_BASE_FILES) {
					break;
				}
				if (current->extends_class.empty()) {
					// The clause names a whole file, so the same question is put to that file. Its
					// class name is dropped, since only the base type is wanted, and the shared
					// set keeps a circle of files from running on.
					_global_class_name(file, r_base_type, nullptr, r_visited);
					break;
				}
				const String sub_text = read_script_text(file);
				if (sub_text.empty()) {
					break;
				}
				r_visited.insert(file);
				sub_parser.clear();
				if (sub_parser.parse(sub_text, file.get_base_dir(), true, file, true) != OK) {
					break;
				}
				const ZVScriptParser::Node *sub_root = sub_parser.get_parse_tree();
				if (!sub_root || sub_root->type != ZVScriptParser::Node::TYPE_CLASS) {
					break;
				}
				current_path = file;
				const ZVScriptParser::ClassNode *found = static_cast<const ZVScriptParser::ClassNode *>(sub_root);
				for (int i = 0; found && i < current->extends_class.size(); i++) {
					const ZVScriptParser::ClassNode *next = nullptr;
					for (int j = 0; j < found->subclasses.size(); j++) {
						if (found->subclasses[j]->name == current->extends_class[i]) {
							next = found->subclasses[j];
							break;
						}
					}
					found = next;
				}
				if (!found) {
					break;
				}
				current = found;
				continue;
			}
			// A single name is the base type. A longer chain of names without a file is not
			// resolved and leaves the base type as it was.
			if (current->extends_class.size() == 1) {
				*r_base_type = current->extends_class[0];
			}
			break;
		}
	}
	return root_class->name;
}

String ZVScriptLanguage::get_global_class_name(const String &p_path, String *r_base_type, String *r_icon_path) const {
	// Each query starts with an empty set, so files met in an earlier one do not cut this one
	// short.
	Set<String> visited;
	return _global_class_name(p_path, r_base_type, r_icon_path, visited);
}

// ---- Loader and saver ----

Ref<Resource> ResourceFormatLoaderZVScript::load(const String &p_path, const String &p_original_path, Error *r_error) {
	// Set in advance, so that the early returns below report a failure; it becomes OK at the very
	// end.
	if (r_error) {
		*r_error = ERR_FILE_CANT_OPEN;
	}
	Ref<ZVScript> script;
	script.create_new();
	// Known by the requested path while it compiles, but entered in the cache under it only
	// once compiled: a load of the path on another thread takes a cached script as
	// finished, and would hand out one it could not make objects of yet.
	script->set_script_path(p_original_path);
	String ext = p_path.get_extension().to_lower();
	if (ext == "zvc" || ext == "zve") {
		// A compiled stream holds tokens only: it is parsed and checked like source.
		const Error err = script->load_byte_code(p_path);
		ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, err != OK, RES());
		// load_byte_code has set the path to the file it read, which may differ from the requested
		// one, so the requested path is put back, for the subclasses too.
		script->set_script_path(p_original_path);
	} else {
		Error err = script->load_source_code(p_path);
		ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, err != OK, RES());
		script->set_script_path(p_original_path);
		// The result is not passed on: a source that does not compile still gives a script, but
		// with `valid` false, so that _new refuses it.
		script->reload();
	}
	// A script of the path that another load finished first keeps its place; this one
	// then stays outside the cache (a load through the cache is given that one).
	ResourceLoader::enter_cache(script, p_original_path);
	if (r_error) {
		*r_error = OK;
	}
	return script;
}

void ResourceFormatLoaderZVScript::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("zv");
	p_extensions->push_back("zvc");
	p_extensions->push_back("zve");
}

bool ResourceFormatLoaderZVScript::handles_type(const String &p_type) const {
	return p_type == "Script" || p_type == "ZVScript";
}

String ResourceFormatLoaderZVScript::get_resource_type(const String &p_path) const {
	String el = p_path.get_extension().to_lower();
	if (el == "zv" || el == "zvc" || el == "zve") {
		return "ZVScript";
	}
	return "";
}

// Reads the script and lets the parser collect the files it depends on. An empty text or one that
// does not parse adds nothing to the list.
void ResourceFormatLoaderZVScript::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	(void)p_add_types;
	FileAccess *file = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND_AT(SCRIPT_FILE, __LINE__, !file);
	uint64_t len = file->get_len();
	Vector<uint8_t> buffer;
	buffer.resize(int(len + 1));
	uint64_t r = len ? file->get_buffer(buffer.ptrw(), len) : 0;
	free_object(file);
	// The end mark goes behind the bytes really read, not behind the expected length: if 8 of 10
	// bytes arrive, the zero is at index 8.
	buffer.ptrw()[int(r)] = 0;
	String source;
	source.parse_utf8(reinterpret_cast<const char *>(buffer.ptr()));
	if (source.empty()) {
		return;
	}
	ZVScriptParser parser;
	if (parser.parse(source, p_path.get_base_dir(), true, p_path, true) != OK) {
		return;
	}
	for (const List<String>::Element *E = parser.get_dependencies().front(); E; E = E->next()) {
		p_dependencies->push_back(E->get());
	}
}

Error ResourceFormatSaverZVScript::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	(void)p_flags;
	// A resource of another kind becomes null here and is refused before a file is opened.
	Ref<ZVScript> sqscr = Ref<ZVScript>(Object::cast_to<ZVScript>(p_resource.ptr()));
	ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, sqscr.is_null(), ERR_INVALID_PARAMETER);
	// Writing the empty source of a compiled script would replace a file with nothing.
	if (sqscr->is_from_byte_code()) {
		report_error(FUNCTION_STR, SCRIPT_FILE, __LINE__, "Condition \"sqscr->is_from_byte_code()\" is true. Returned: ERR_UNAVAILABLE",
				"A script loaded from a compiled token stream has no source text to save.");
		return ERR_UNAVAILABLE;
	}
	String source = sqscr->get_source_code();
	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::WRITE, &err);
	ERR_FAIL_COND_V_AT(SCRIPT_FILE, __LINE__, err, err);
	file->store_string(source);
	free_object(file);
	return OK;
}

void ResourceFormatSaverZVScript::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const {
	if (Object::cast_to<ZVScript>(p_resource.ptr())) {
		p_extensions->push_back("zv");
	}
}

bool ResourceFormatSaverZVScript::recognize(const Ref<Resource> &p_resource) const {
	return Object::cast_to<ZVScript>(p_resource.ptr()) != nullptr;
}

// ---- Module registration ----

static ZVScriptLanguage *script_language_zv = nullptr;
// Loader and saver are kept, because the same objects have to be handed back when they are
// removed.
static Ref<ResourceFormatLoaderZVScript> resource_loader_zv;
static Ref<ResourceFormatSaverZVScript> resource_saver_zv;

// Registers the classes first, then makes the language object, then adds loader and saver, so a
// script file can be loaded only once the language it needs is there. A second call does nothing.
void register_zvscript_types() {
	if (script_language_zv || ZVScriptLanguage::get_singleton()) {
		return; // Registered already: one language object serves the process.
	}
	ClassDB::register_class<ZVScript>();
	ClassDB::register_virtual_class<ZVScriptFunctionState>();
	ClassDB::register_virtual_class<ZVScriptNativeClass>();

	script_language_zv = new_object<ZVScriptLanguage>();
	ScriptLanguageRegistry::register_language(script_language_zv);

	resource_loader_zv.create_new();
	ResourceLoader::add_resource_format_loader(resource_loader_zv);
	resource_saver_zv.create_new();
	ResourceSaver::add_resource_format_saver(resource_saver_zv);
}

// Does nothing unless the registration made a language object. The pointer is reset, so a second
// call is harmless and the module can be registered again.
void unregister_zvscript_types() {
	if (!script_language_zv) {
		return;
	}
	ScriptLanguageRegistry::unregister_language(script_language_zv);
	// Scripts and instances may still be alive after this. Their destructors test the singleton
	// for null before they use the lock.
	free_object(script_language_zv);
	script_language_zv = nullptr;
	ResourceLoader::remove_resource_format_loader(resource_loader_zv);
	// Dropped after the removal, which still needs the object.
	resource_loader_zv = Ref<ResourceFormatLoaderZVScript>();
	ResourceSaver::remove_resource_format_saver(resource_saver_zv);
	resource_saver_zv = Ref<ResourceFormatSaverZVScript>();
}
