#include "core/object.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine_notifications.h"
#include "core/message_queue.h"
#include "core/method_bind.h"
#include "core/node_path.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/translation.h"
#include "core/reference.h"
#include "core/script_language.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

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
	MessageQueue::note_object_made(instance_id);
}

Object::Object(CountedTag) :
		counted(true) {
	instance_id = ObjectDB::register_instance(this);
	MessageQueue::note_object_made(instance_id);
}

bool Object::is_instance_alive(ObjectID p_id) {
	return ObjectDB::get_instance(p_id) != nullptr;
}

Object::~Object() {
	objects_destroyed_on_thread++;
	if (script_instance) {
		_end_script_instance();
	}

	if (emitting) {
		// The derived levels and the script instance are gone: the text form is the base one.
		report_error("~Object", OBJECT_FILE, 1963,
				"Object " + to_string() +
						" was freed or unreferenced while a signal is being emitted from it. Try connecting to the signal using 'CONNECT_DEFERRED' flag, or use queue_free() to free the object (if this object is a Node) to avoid this error and potential crashes.");
	}

	if (!signal_map.empty() || !connections.empty()) {
		_release_connections();
	}

	ObjectDB::unregister_instance(this);
	instance_id = 0;
	predelete_state = 2;

	// Binding data goes back to the languages that made it, unless they are finished
	// (their data went with them then).
	if (binding_count.load() != 0 && !ScriptLanguageRegistry::are_languages_finished()) {
		const int languages = ScriptLanguageRegistry::get_language_count();
		for (int i = 0; i < BINDING_SLOT_COUNT && i < languages; i++) {
			void *binding = binding_slots[i];
			if (binding) {
				binding_slots[i] = nullptr;
				ScriptLanguageRegistry::get_language(i)->destroy_binding_data(binding);
			}
		}
	}

	if (!change_listeners.empty()) {
		change_listeners.clear();
	}

	if (metadata) {
		Dictionary *block = metadata;
		metadata = nullptr;
		free_object(block);
	}
}

void *Object::get_script_instance_binding(int p_script_language_index) {
	ERR_FAIL_INDEX_V(p_script_language_index, BINDING_SLOT_COUNT, nullptr);
	void *binding = __atomic_load_n(&binding_slots[p_script_language_index], __ATOMIC_ACQUIRE);
	if (binding || p_script_language_index >= ScriptLanguageRegistry::get_language_count()) {
		return binding;
	}
	ScriptLanguage *language = ScriptLanguageRegistry::get_language(p_script_language_index);
	void *made = language->create_binding_data(this);
	if (!made) {
		return nullptr;
	}
	// Two threads filling the slot at once: one binding wins, the other goes back.
	void *expected = nullptr;
	if (!__atomic_compare_exchange_n(&binding_slots[p_script_language_index], &expected, made, false, __ATOMIC_ACQ_REL,
				__ATOMIC_ACQUIRE)) {
		language->destroy_binding_data(made);
		return expected;
	}
	binding_count.fetch_add(1);
	return made;
}

void Object::_bindings_refcount_incremented() {
	if (binding_count.load() == 0 || ScriptLanguageRegistry::are_languages_finished()) {
		return;
	}
	const int languages = ScriptLanguageRegistry::get_language_count();
	for (int i = 0; i < BINDING_SLOT_COUNT && i < languages; i++) {
		if (peek_script_instance_binding(i)) {
			ScriptLanguageRegistry::get_language(i)->binding_refcount_incremented(this);
		}
	}
}

bool Object::_bindings_refcount_decremented() {
	if (binding_count.load() == 0 || ScriptLanguageRegistry::are_languages_finished()) {
		return true;
	}
	bool may_die = true;
	const int languages = ScriptLanguageRegistry::get_language_count();
	for (int i = 0; i < BINDING_SLOT_COUNT && i < languages; i++) {
		if (peek_script_instance_binding(i)) {
			may_die = ScriptLanguageRegistry::get_language(i)->binding_refcount_decremented(this) && may_die;
		}
	}
	return may_die;
}

Dictionary &Object::_metadata_block() const {
	Dictionary *block = __atomic_load_n(&metadata, __ATOMIC_ACQUIRE);
	if (!block) {
		// Reading "__meta__" makes the block from a const reader, so two threads reading
		// at once may both get here: one block wins, the other is freed.
		Dictionary *made = new_object<Dictionary>();
		Dictionary *expected = nullptr;
		if (__atomic_compare_exchange_n(&metadata, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
			block = made;
		} else {
			free_object(made);
			block = expected;
		}
	}
	return *block;
}

namespace {

// The lock of the signal maps of objects whose signals are shared between threads; taken
// again by a thread that holds it (a disconnection made while a connection is released).
std::recursive_mutex shared_signals_mutex;

// Holds that lock for the scope's length when p_object's signals are shared.
class SharedSignalsLock {
	bool locked;

public:
	explicit SharedSignalsLock(bool p_shared) :
			locked(p_shared) {
		if (locked) {
			shared_signals_mutex.lock();
		}
	}
	~SharedSignalsLock() {
		if (locked) {
			shared_signals_mutex.unlock();
		}
	}
	SharedSignalsLock(const SharedSignalsLock &) = delete;
	SharedSignalsLock &operator=(const SharedSignalsLock &) = delete;
};

} // namespace

void Object::_release_connections() {
	SharedSignalsLock shared(signals_shared);
	// Outgoing: every slot's entry in its target's incoming list goes, found through the
	// handle the slot keeps. Targets are alive: a dying target removes its slots first.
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
	// Incoming: each source drops its connection, whatever its count.
	while (!connections.empty()) {
		const List<Connection>::Element *front = connections.front();
		// Copied: the entry goes in the call.
		const Connection c = front->get();
		c.source->_disconnect(c.signal, this, c.method, true);
		if (connections.front() == front) {
			// The source had no slot for it: the entry is stale, and would be met forever.
			connections.pop_front();
		}
	}
}

bool Object::_predelete() {
	predelete_state = 1;
	dispatch_notification(NOTIFICATION_PREDELETE, true);
	// An instance known to take no notifications is not asked, as in notification().
	if (script_instance && script_quiet_epoch != script_notification_epoch.load(std::memory_order_acquire)) {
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
	// A base class's constructor that asked for the class name filled the cache with its
	// own class, the most derived one known then. Nothing else holds the object before it
	// is post-initialised, so the name is dropped here and taken again from the whole
	// object (also below).
	if (class_name_cache.filled()) {
		class_name_cache = StringName();
	}
	class_name_ptr_cache = class_name_ptr();
	_register_class_entry();
	notification(NOTIFICATION_POSTINITIALIZE);
}

void Object::post_initialize_unnamed() {
	if (class_name_cache.filled()) {
		class_name_cache = StringName();
	}
	_register_class_entry();
	notification(NOTIFICATION_POSTINITIALIZE);
}

// ---- Class identity ----

void Object::register_class_entry() {
	if (_class_initialized.load(std::memory_order_acquire)) {
		return;
	}
	ClassEntryLock entry_lock;
	if (_class_initialized.load(std::memory_order_relaxed)) {
		return;
	}
	ClassDB::_add_class2(StringName(StaticCString::create("Object")), StringName(), &_registered_class_name,
			&Object::register_methods);
	_class_initialized.store(true, std::memory_order_release);
}

void Object::_notification_bind(int p_what, bool p_reversed) {
	if (engine_notifications::refuse_from_script("notification", this, p_what)) {
		return;
	}
	// The script is the only caller: its target is not marked busy (see WorkScope).
	_send_notification(p_what, p_reversed);
}

void Object::register_methods() {
	const StringName object = StringName(StaticCString::create("Object"));
	ClassDB::bind_method("get_class", &Object::get_class);
	ClassDB::bind_method("is_class", &Object::is_class);
	ClassDB::bind_method("set", &Object::_set_bind);
	ClassDB::bind_method("get", &Object::_get_bind);
	ClassDB::bind_method("set_indexed", &Object::_set_indexed_bind);
	ClassDB::bind_method("get_indexed", &Object::_get_indexed_bind);
	ClassDB::bind_method("get_property_list", &Object::_get_property_list_bind);
	ClassDB::bind_method("get_method_list", &Object::_get_method_list_bind);
	ClassDB::bind_method("notification", &Object::_notification_bind, false);
	ClassDB::bind_method("to_string", &Object::to_string);
	ClassDB::bind_method("get_instance_id", &Object::get_instance_id);
	ClassDB::bind_method("set_script", &Object::set_script);
	ClassDB::bind_method("get_script", &Object::get_script);
	ClassDB::bind_method("set_meta", &Object::set_meta);
	ClassDB::bind_method("remove_meta", &Object::remove_meta);
	ClassDB::bind_method("get_meta", &Object::get_meta);
	ClassDB::bind_method("has_meta", &Object::has_meta);
	ClassDB::bind_method("get_meta_list", &Object::_get_meta_list_bind);
	ClassDB::bind_method("add_user_signal", &Object::_add_user_signal, Array());
	ClassDB::bind_method("has_user_signal", &Object::has_user_signal);

	{
		MethodSignature mi("emit_signal");
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "signal"));
		ClassDB::bind_vararg_method<Object>("emit_signal", &Object::_emit_signal, mi);
	}
	{
		MethodSignature mi("call");
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method<Object>("call", &Object::_call_bind, mi);
	}
	{
		MethodSignature mi("call_deferred");
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method<Object>("call_deferred", &Object::_call_deferred_bind, mi);
	}

	ClassDB::bind_method("set_deferred", &Object::set_deferred);
	ClassDB::bind_method("callv", &Object::callv);
	ClassDB::bind_method("has_method", &Object::has_method);
	ClassDB::bind_method("has_signal", &Object::has_signal);
	ClassDB::bind_method("get_signal_list", &Object::_get_signal_list);
	ClassDB::bind_method("get_signal_connection_list", &Object::_get_signal_connection_list);
	ClassDB::bind_method("get_incoming_connections", &Object::_get_incoming_connections);
	ClassDB::bind_method("connect", &Object::_connect_bind, Array(), 0);
	ClassDB::bind_method("disconnect", &Object::disconnect);
	ClassDB::bind_method("is_connected", &Object::is_connected);
	ClassDB::bind_method("set_block_signals", &Object::set_block_signals);
	ClassDB::bind_method("is_blocking_signals", &Object::is_blocking_signals);
	ClassDB::bind_method("property_list_changed_notify", &Object::_property_list_changed_notify);
	ClassDB::bind_method("set_message_translation", &Object::set_message_translation);
	ClassDB::bind_method("can_translate_messages", &Object::can_translate_messages);
	ClassDB::bind_method("tr", &Object::tr);
	ClassDB::bind_method("is_queued_for_deletion", &Object::is_queued_for_deletion);

	ClassDB::add_virtual_method(object, MethodSignature("free"), false);

	// The signal set_script emits is declared by Object itself.
	// (script_changed is held by the registry from here)
	ClassDB::add_signal(object, MethodSignature("script_changed"));

	ClassDB::bind_integer_constant(object, StringName(), StringName(StaticCString::create("NOTIFICATION_POSTINITIALIZE")), NOTIFICATION_POSTINITIALIZE);
	ClassDB::bind_integer_constant(object, StringName(), StringName(StaticCString::create("NOTIFICATION_PREDELETE")), NOTIFICATION_PREDELETE);
	ClassDB::bind_integer_constant(object, StringName(), StringName(StaticCString::create("CONNECT_DEFERRED")), CONNECT_DEFERRED);
	ClassDB::bind_integer_constant(object, StringName(), StringName(StaticCString::create("CONNECT_PERSIST")), CONNECT_PERSIST);
	ClassDB::bind_integer_constant(object, StringName(), StringName(StaticCString::create("CONNECT_ONESHOT")), CONNECT_ONESHOT);
	ClassDB::bind_integer_constant(object, StringName(), StringName(StaticCString::create("CONNECT_REFERENCE_COUNTED")), CONNECT_REFERENCE_COUNTED);
}

// ---- Script-facing forms ----

void Object::_set_bind(const String &p_name, const Variant &p_value) {
	set(StringName(p_name), p_value);
}

Variant Object::_get_bind(const String &p_name) const {
	return get(StringName(p_name));
}

// A path such as position:x names the property and then its members.
static Vector<StringName> property_names_of(const NodePath &p_path) {
	const NodePath property_path = p_path.get_as_property_path();
	Vector<StringName> names;
	for (int i = 0; i < property_path.get_subname_count(); i++) {
		names.push_back(property_path.get_subname(i));
	}
	return names;
}

void Object::_set_indexed_bind(const NodePath &p_path, const Variant &p_value) {
	set_indexed(property_names_of(p_path), p_value);
}

Variant Object::_get_indexed_bind(const NodePath &p_path) const {
	return get_indexed(property_names_of(p_path));
}

Array Object::_get_property_list_bind() const {
	List<PropertyInfo> list;
	get_property_list(&list);
	Array result;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		result.push_back(e->get().to_dict());
	}
	return result;
}

Array Object::_get_method_list_bind() const {
	List<MethodSignature> list;
	ClassDB::get_method_list(get_class_name(), &list);
	if (script_instance) {
		script_instance->get_method_list(&list);
	}
	Array result;
	for (const List<MethodSignature>::Element *e = list.front(); e; e = e->next()) {
		result.push_back(e->get().to_dict());
	}
	return result;
}

PoolStringArray Object::_get_meta_list_bind() const {
	PoolStringArray names;
	const Vector<String> keys = get_meta_list();
	for (int i = 0; i < keys.size(); i++) {
		names.push_back(keys[i]);
	}
	return names;
}

void Object::_add_user_signal(const String &p_name, const Array &p_args) {
	MethodSignature signal;
	signal.name = p_name;
	for (int i = 0; i < p_args.size(); i++) {
		Dictionary d = p_args[i];
		PropertyInfo argument;
		if (d.has("name")) {
			argument.name = d["name"];
		}
		if (d.has("type")) {
			argument.type = Variant::Type(int(d["type"]));
		}
		signal.arguments.push_back(argument);
	}
	add_user_signal(signal);
}

Array Object::_get_signal_list() const {
	List<MethodSignature> list;
	get_signal_list(&list);
	Array result;
	for (const List<MethodSignature>::Element *e = list.front(); e; e = e->next()) {
		result.push_back(e->get().to_dict());
	}
	return result;
}

Array Object::_get_signal_connection_list(const String &p_signal) const {
	List<Connection> list;
	list_all_connections(&list);
	Array result;
	for (const List<Connection>::Element *e = list.front(); e; e = e->next()) {
		const Connection &c = e->get();
		if (String(c.signal) != p_signal) {
			continue;
		}
		Dictionary d;
		d["signal"] = String(c.signal);
		d["method"] = String(c.method);
		d["source"] = Variant(c.source);
		d["target"] = Variant(c.target);
		Array binds;
		for (int i = 0; i < c.binds.size(); i++) {
			binds.push_back(c.binds[i]);
		}
		d["binds"] = binds;
		d["flags"] = int64_t(c.flags);
		result.push_back(d);
	}
	return result;
}

Error Object::_connect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
		const Array &p_binds, uint32_t p_flags) {
	Vector<Variant> binds;
	for (int i = 0; i < p_binds.size(); i++) {
		binds.push_back(p_binds[i]);
	}
	return connect(p_signal, p_to_object, p_to_method, binds, p_flags);
}

Array Object::_get_incoming_connections() const {
	Array result;
	for (const List<Connection>::Element *e = connections.front(); e; e = e->next()) {
		const Connection &c = e->get();
		Dictionary d;
		d["source"] = Variant(c.source);
		d["signal_name"] = String(c.signal);
		d["method_name"] = String(c.method);
		result.push_back(d);
	}
	return result;
}

Variant Object::_emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
	if (p_argcount < 1) {
		report_error("_emit_signal", OBJECT_FILE, 1139, "Condition \"p_argcount < 1\" is true. Returned: Variant()");
		return Variant();
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = 0;
		r_error.expected_type = Variant::STRING;
		report_error("_emit_signal", OBJECT_FILE, 1144,
				"Condition \"p_args[0]->get_type() != Variant::STRING\" is true. Returned: Variant()");
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	const StringName signal = *p_args[0];
	emit_signal(signal, p_argcount > 1 ? &p_args[1] : nullptr, p_argcount - 1);
	return Variant();
}

// Shared first checks of call and call_deferred: a method name must lead.
static bool check_leading_method_name(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount < 1) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.detail = 0;
		return false;
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = 0;
		r_error.expected_type = Variant::STRING;
		return false;
	}
	return true;
}

Variant Object::_call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!check_leading_method_name(p_args, p_argcount, r_error)) {
		return Variant();
	}
	const StringName method = *p_args[0];
	Variant result = call(method, p_argcount > 1 ? &p_args[1] : nullptr, p_argcount - 1, r_error);
	// The refused argument is counted among the method's own values; the caller describes
	// the error against this call's values, which start with the method name.
	if (r_error.error == Variant::CallError::CALL_INVALID_ARGUMENT) {
		r_error.detail += 1;
	}
	return result;
}

Variant Object::_call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!check_leading_method_name(p_args, p_argcount, r_error)) {
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	const StringName method = *p_args[0];
	MessageQueue *queue = MessageQueue::get_singleton();
	ERR_FAIL_NULL_V(queue, Variant());
	queue->push_call(instance_id, method, p_argcount > 1 ? &p_args[1] : nullptr, p_argcount - 1, true);
	return Variant();
}

void Object::_add_class_to_registry(const char *p_class, const char *p_inherits,
		std::atomic<const StringName *> *p_name_slot, void (*p_register_methods)()) {
	ClassDB::_add_class2(StringName(StaticCString::create(p_class)), static_string_name(p_inherits), p_name_slot,
			p_register_methods);
}

void Object::_append_class_level_properties(const char *p_class, const Object *p_object, List<PropertyInfo> *p_list) {
	p_list->push_back(PropertyInfo(Variant::NIL, p_class, PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
	ClassDB::get_property_list(StringName(StaticCString::create(p_class)), p_list, true, p_object);
}

const StringName *Object::class_name_ptr() const {
	if (!class_name_cache.filled()) {
		const StringName *registered = _registered_class_name.load(std::memory_order_acquire);
		if (registered) {
			class_name_cache.fill_once(*registered);
		} else {
			class_name_cache.fill_once(StringName(StaticCString::create("Object")));
		}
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

void Object::changed_callback(Object *p_changed, const char *p_prop) {
	(void)p_changed;
	(void)p_prop;
}

void Object::list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	(void)p_function;
	(void)p_idx;
	(void)r_options;
}

// Out of line: the script instance's class is not known where notification is inline.
void Object::_notify_script_instance(int p_what) {
	script_instance->notification(p_what);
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

	// The common case, a native method of an object without a script, takes no detour.
	if (likely(!script_instance && p_method != CoreNameTable::get_singleton()->free)) {
		MethodBind *method = ClassDB::get_method(class_name_ref(), p_method);
		if (likely(method)) {
			return method->call(this, p_args, p_argcount, r_error);
		}
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	return _call_scripted_or_free(p_method, p_args, p_argcount, r_error);
}

void Object::notification(int p_what, bool p_reversed) {
	WorkScope work(this);
	_send_notification(p_what, p_reversed);
}

namespace {

// The objects script threads are running methods of, one entry a running call. Read only
// by the busy checks of frees, and empty unless the game runs threads.
struct ScriptThreadWork {
	Mutex mutex;
	std::vector<const Object *> entries;
	// The entries' number, for the check without the lock that the busy checks start with.
	std::atomic<uint32_t> count{ 0 };
};

ScriptThreadWork &script_thread_work() {
	static ScriptThreadWork work;
	return work;
}

} // namespace

Object::ScriptThreadScope::ScriptThreadScope(const Object *p_object) :
		object(p_object) {
	ScriptThreadWork &work = script_thread_work();
	MutexLock lock(work.mutex);
	work.entries.push_back(object);
	work.count.store(uint32_t(work.entries.size()), std::memory_order_release);
}

Object::ScriptThreadScope::~ScriptThreadScope() {
	ScriptThreadWork &work = script_thread_work();
	MutexLock lock(work.mutex);
	const auto found = std::find(work.entries.begin(), work.entries.end(), object);
	if (found != work.entries.end()) {
		work.entries.erase(found);
	}
	work.count.store(uint32_t(work.entries.size()), std::memory_order_release);
}

bool Object::script_threads_at_work() {
	return script_thread_work().count.load(std::memory_order_acquire) != 0;
}

bool Object::is_busy() const {
	const WorkStack &w = work_stack;
	if (unlikely(w.depth > WORK_STACK_CAPACITY)) {
		return true;
	}
	for (uint32_t i = 0; i < w.depth; i++) {
		if (w.entries[i] == this) {
			return true;
		}
	}
	if (likely(!script_threads_at_work())) {
		return false;
	}
	ScriptThreadWork &threads = script_thread_work();
	MutexLock lock(threads.mutex);
	return std::find(threads.entries.begin(), threads.entries.end(), this) != threads.entries.end();
}

bool Object::any_work(bool (*p_match)(const Object *p_work, const Object *p_context), const Object *p_context) {
	const WorkStack &w = work_stack;
	if (unlikely(w.depth > WORK_STACK_CAPACITY)) {
		return true;
	}
	for (uint32_t i = w.depth; i-- > 0;) {
		// The work may have destroyed an object below it on the stack: only a live one
		// is looked at.
		const Object *entry = w.entries[i];
		if (entry && ObjectDB::instance_validate(entry) && p_match(entry, p_context)) {
			return true;
		}
	}
	if (likely(!script_threads_at_work())) {
		return false;
	}
	ScriptThreadWork &threads = script_thread_work();
	// An object the engine freed without asking (not every free waits for busy objects)
	// is not looked at.
	MutexLock lock(threads.mutex);
	for (const Object *entry : threads.entries) {
		if (ObjectDB::instance_validate(entry) && p_match(entry, p_context)) {
			return true;
		}
	}
	return false;
}

bool Object::free_by_script() {
	if (!may_free_by_name(this)) {
		return false;
	}
	if (_refuses_free_by_script()) {
		return true;
	}
	if (!is_busy()) {
		free_object(this);
		return true;
	}
	// Destroying it now would leave the engine's work on it reading freed memory: it goes
	// as soon as that work is over, and until then it is as good as queued for deletion.
	if (queued_for_deletion) {
		return true;
	}
	MessageQueue *queue = MessageQueue::get_singleton();
	if (!queue || queue->push_free(instance_id) != OK) {
		report_error("free", OBJECT_FILE, __LINE__,
				"Object " + to_string() + " is in use by the engine and cannot be freed now; use queue_free() to free it later.");
		return true;
	}
	queued_for_deletion = true;
	return true;
}

Variant Object::_call_scripted_or_free(const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant::CallError &r_error) {
	if (p_method == CoreNameTable::get_singleton()->free) {
		if (!free_by_script()) {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		}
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
		free_by_script();
		return;
	}
	WorkScope work(this);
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
	WorkScope work(this);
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
		_end_script_instance();
	}
	script = p_script;
	Script *s = Object::cast_to<Script>(static_cast<Object *>(script.get()));
	if (s && s->can_instance()) {
		// The script's initializer runs in there and may free this object.
		const ObjectID self_id = instance_id;
		const uint64_t destroyed = objects_destroyed_on_thread;
		ScriptInstance *made = s->instance_create(this);
		if (unlikely(objects_destroyed_on_thread != destroyed) && !is_instance_alive(self_id)) {
			return;
		}
		// An initializer that set another script, or none, on this object ended made:
		// what is attached now stands.
		if (unlikely(made && script_instance != made && (script_instance || script != p_script))) {
			return;
		}
		// A language that attaches its instance before running the initializer (as the
		// script language does) is not attached again: threads the initializer started may
		// already be calling this object, reading what a second store would write.
		if (script_instance != made) {
			_store_script_instance(made);
		}
	}
	_emit_script_changed();
}

void Object::_emit_script_changed() {
	const CoreNameTable *names = CoreNameTable::get_singleton();
	if (names) {
		emit_signal(names->script_changed);
	}
}

void Object::_end_script_instance() {
	ScriptInstance *gone = script_instance;
	if (script_instance_in_block) {
		script_instance_in_block = false;
		gone->~ScriptInstance();
	} else {
		free_object(gone);
	}
	_store_script_instance(nullptr);
	// The mark was the ended instance's; the next one is asked again.
	script_quiet_epoch = 0;
}

void Object::_store_script_instance(ScriptInstance *p_instance) {
	script_instance = p_instance;
	script_hears_second_owner = p_instance && p_instance->hears_second_owner();
	script_hears_releases = p_instance && p_instance->hears_counts();
}

void Object::set_script_instance(ScriptInstance *p_instance) {
	if (script_instance == p_instance) {
		return;
	}
	if (script_instance) {
		_end_script_instance();
	}
	_store_script_instance(p_instance);
	script = p_instance ? p_instance->get_script() : RefPtr();
}

void Object::set_script_instance_in_block(ScriptInstance *p_instance, Reference *p_script) {
	if (script_instance == p_instance || !p_instance) {
		set_script_instance(p_instance);
		return;
	}
	if (script_instance) {
		_end_script_instance();
	}
	_store_script_instance(p_instance);
	script_instance_in_block = true;
	if (script.is_null()) {
		// An empty holder has nothing to give back: the instance's holder of its script is
		// built in its place, without the copy and the count's round trip.
		new (&script) RefPtr(RefPtr::share(p_script));
	} else {
		script = RefPtr::share(p_script);
	}
}

StringName Object::tr(const StringName &p_message) const {
	TranslationServer *server = TranslationServer::get_singleton();
	if (!can_translate || !server) {
		return p_message;
	}
	return server->translate(p_message);
}

// ---- Signals ----

namespace {

bool script_declares_signal(const RefPtr &p_script, const StringName &p_signal) {
	Script *s = Object::cast_to<Script>(static_cast<Object *>(p_script.get()));
	if (!s) {
		return false;
	}
	List<MethodSignature> signals;
	s->get_script_signal_list(&signals);
	for (const List<MethodSignature>::Element *e = signals.front(); e; e = e->next()) {
		if (StringName(e->get().name) == p_signal) {
			return true;
		}
	}
	return false;
}

// A connection to remove once every callback of an emission has run.
struct OneShotRemoval {
	ObjectID target_id = 0;
	StringName method;
};

} // namespace

bool Object::_is_declared_signal(const StringName &p_signal) const {
	if (ClassDB::has_signal(class_name_ref(), p_signal)) {
		return true;
	}
	return script_declares_signal(script, p_signal);
}

Error Object::connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
		const Vector<Variant> &p_binds, uint32_t p_flags) {
	if (!p_to_object) {
		report_error("connect", OBJECT_FILE, 1444, "Parameter \"p_to_object\" is null.");
		return ERR_INVALID_PARAMETER;
	}
	SharedSignalsLock shared(signals_shared);

	Signal *s = signal_map.getptr(p_signal);
	if (!s) {
		const bool of_class = ClassDB::has_signal(class_name_ref(), p_signal);
		const bool signal_is_valid = of_class || script_declares_signal(script, p_signal);
		if (!signal_is_valid) {
			report_error("connect", OBJECT_FILE, 1464,
					"Condition \"!signal_is_valid\" is true. Returned: ERR_INVALID_PARAMETER");
			return ERR_INVALID_PARAMETER;
		}
		s = &signal_map[p_signal];
		s->of_class = of_class;
	}

	ConnectionKey target;
	target.target_id = p_to_object->get_instance_id();
	target.method = p_to_method;

	const int existing = s->slot_map.find(target);
	if (existing != -1) {
		if (p_flags & CONNECT_REFERENCE_COUNTED) {
			s->slot_map.getv(existing).reference_count++;
			return OK;
		}
		report_error("connect", OBJECT_FILE, 1476, "Method failed. Returning: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}

	ConnectionSlot slot;
	slot.connection.source = this;
	slot.connection.signal = p_signal;
	slot.connection.target = p_to_object;
	slot.connection.method = p_to_method;
	slot.connection.flags = p_flags;
	slot.connection.binds = p_binds;
	slot.reference_count = (p_flags & CONNECT_REFERENCE_COUNTED) ? 1 : 0;
	slot.incoming_entry = p_to_object->connections.push_back(slot.connection);
	if (s->slot_map.insert(target, slot) < 0) {
		// Out of memory: the incoming entry must not outlive the slot that never came, nor
		// a class signal's entry its first connection.
		p_to_object->connections.erase(slot.incoming_entry);
		if (s->of_class && s->slot_map.empty()) {
			signal_map.erase(p_signal);
		}
		return ERR_OUT_OF_MEMORY;
	}
	return OK;
}

void Object::disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) {
	_disconnect(p_signal, p_to_object, p_to_method, false);
}

void Object::_disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, bool p_force) {
	if (!p_to_object) {
		report_error("_disconnect", OBJECT_FILE, 1527, "Parameter \"p_to_object\" is null.");
		return;
	}
	SharedSignalsLock shared(signals_shared);

	Signal *s = signal_map.getptr(p_signal);
	if (!s) {
		const bool signal_is_valid = _is_declared_signal(p_signal);
		if (signal_is_valid) {
			report_error("_disconnect", OBJECT_FILE, 1532, "Condition \"signal_is_valid\" is true.");
		} else {
			report_error("_disconnect", OBJECT_FILE, 1535, "Condition \"!s\" is true.");
		}
		return;
	}

	ConnectionKey target;
	target.target_id = p_to_object->get_instance_id();
	target.method = p_to_method;

	const int position = s->slot_map.find(target);
	if (position == -1) {
		report_error("_disconnect", OBJECT_FILE, 1539, "Condition \"!s->slot_map.has(target)\" is true.");
		return;
	}

	ConnectionSlot &slot = s->slot_map.getv(position);
	if (!p_force) {
		slot.reference_count--;
		if (slot.reference_count > 0) {
			return;
		}
	}

	p_to_object->connections.erase(slot.incoming_entry);

	// The removed slot's binds are held here until the slots (or the entry) are in their
	// final state: they may hold the last reference to an object whose destruction reaches
	// this signal.
	const Vector<Variant> removed_binds = slot.connection.binds;
	s->slot_map.erase(target);

	// A class signal's entry goes with its last connection: an object that lives on would
	// otherwise keep memory for every signal it ever had connected. Entries of user and
	// script signals stay, so they keep being valid on this object.
	if (s->of_class && s->slot_map.empty()) {
		signal_map.erase(p_signal);
	}
}

bool Object::is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const {
	if (!p_to_object) {
		report_error("is_connected", OBJECT_FILE, 1501, "Parameter \"p_to_object\" is null.");
		return false;
	}
	SharedSignalsLock shared(signals_shared);

	const Signal *s = signal_map.getptr(p_signal);
	if (s) {
		ConnectionKey target;
		target.target_id = p_to_object->get_instance_id();
		target.method = p_to_method;
		return s->slot_map.has(target);
	}

	if (_is_declared_signal(p_signal)) {
		return false;
	}
	report_error("is_connected", OBJECT_FILE, 1513, "Method failed. Returning: false");
	return false;
}

Error Object::emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount) {
	if (block_signals) {
		return ERR_CANT_ACQUIRE_RESOURCE;
	}

	if (unlikely(signals_shared)) {
		// Other threads connect and disconnect meanwhile: the emission walks a copy taken
		// under the lock.
		SortedVectorMap<ConnectionKey, ConnectionSlot> slots;
		{
			SharedSignalsLock shared(true);
			const Signal *s = signal_map.getptr(p_name);
			if (!s) {
				return ERR_UNAVAILABLE;
			}
			if (s->slot_map.empty()) {
				return OK;
			}
			slots = s->slot_map;
		}
		return _emit_to_connections(slots, p_name, p_args, p_argcount);
	}

	// Most signals of most objects have nothing connected: those cost a lookup, not the
	// emission's setup.
	const Signal *s = signal_map.getptr(p_name);
	if (!s) {
		return ERR_UNAVAILABLE;
	}
	if (s->slot_map.empty()) {
		return OK; // A user or script signal with nothing connected.
	}
	return _emit_to_connections(s->slot_map, p_name, p_args, p_argcount);
}

Object *Object::_shared_signal_target(const StringName &p_signal, const ConnectionKey &p_key, RefPtr &r_held) const {
	// Looked up while the connection is known to stand: a target leaves the slot map, under
	// this lock, before its destruction goes further.
	SharedSignalsLock shared(true);
	const Signal *s = signal_map.getptr(p_signal);
	if (!s || s->slot_map.find(p_key) == -1) {
		return nullptr;
	}
	return ObjectDB::get_instance_counted(p_key.target_id, r_held);
}

Error Object::_emit_to_connections(const SortedVectorMap<ConnectionKey, ConnectionSlot> &p_slots, const StringName &p_name,
		const Variant **p_args, int p_argcount) {
	// Callbacks may connect and disconnect while this runs: the emission walks its own
	// copy, and resolves every target by id since an earlier callback may free it.
	const SortedVectorMap<ConnectionKey, ConnectionSlot> slots = p_slots;
	// The name may live in this object's own storage, which a callback can free.
	const StringName signal_name = p_name;
	const ObjectID self_id = instance_id;
	// While no object is freed on this thread, every target in the copy is alive (a dying
	// target removes its slots first) and so is this object: the pointers the connections
	// keep are used without a lookup by id.
	const uint64_t destroyed_at_start = objects_destroyed_on_thread;
	WorkScope work(this);

	Error err = OK;
	const Variant **bound_args = nullptr;
	int bound_capacity = 0;
	Vector<OneShotRemoval> removals;
	bool self_freed = false;

	for (int i = 0; i < slots.size(); i++) {
		const ConnectionKey &key = slots.getk(i);
		const Connection &c = slots.getv(i).connection;

		Object *target;
		// A count held on a counted target of a shared signal for its call: another thread
		// may let its last owner go meanwhile.
		RefPtr held;
		if (unlikely(signals_shared)) {
			target = _shared_signal_target(signal_name, key, held);
		} else {
			const bool none_freed = objects_destroyed_on_thread == destroyed_at_start;
			target = none_freed && c.target ? c.target : ObjectDB::get_instance(key.target_id);
		}
		if (!target) {
			continue; // Freed by an earlier callback, or disconnected since the copy.
		}

		const Variant **args = p_args;
		int argc = p_argcount;
		if (c.binds.size()) {
			argc = p_argcount + c.binds.size();
			if (argc > bound_capacity) {
				if (bound_args) {
					free_array(bound_args);
				}
				bound_args = new_array<const Variant *>(size_t(argc));
				if (!bound_args) {
					bound_capacity = 0;
					err = ERR_OUT_OF_MEMORY;
					continue;
				}
				bound_capacity = argc;
			}
			for (int j = 0; j < p_argcount; j++) {
				bound_args[j] = p_args[j];
			}
			for (int j = 0; j < c.binds.size(); j++) {
				bound_args[p_argcount + j] = &c.binds[j];
			}
			args = bound_args;
		}

		if (c.flags & CONNECT_DEFERRED) {
			MessageQueue *queue = MessageQueue::get_singleton();
			if (!queue) {
				report_error("emit_signal", OBJECT_FILE, __LINE__, "Parameter \"MessageQueue::get_singleton()\" is null.");
				err = ERR_UNCONFIGURED;
			} else {
				queue->push_call(key.target_id, c.method, args, argc, true);
			}
		} else {
			Variant::CallError ce;
			emitting = true;
			target->call(c.method, args, argc, ce);
			if (objects_destroyed_on_thread != destroyed_at_start && ObjectDB::get_instance(self_id) != this) {
				// The callback freed this object: nothing of it may be touched any more,
				// and its connections went with it.
				self_freed = true;
				break;
			}
			emitting = false;
			if (ce.error != Variant::CallError::CALL_OK) {
				// The target may have freed itself in the call: only its id is safe to use.
				Object *still = ObjectDB::get_instance(key.target_id);
				const bool unregistered_target = ce.error == Variant::CallError::CALL_INVALID_METHOD &&
						still && !ClassDB::class_exists(still->get_class_name());
				if (still && !unregistered_target) {
					report_error("emit_signal", OBJECT_FILE, 1238,
							"Error calling method from signal '" + String(signal_name) +
									"': " + Variant::describe_call_error(still, c.method, args, argc, ce) + ".");
					err = ERR_METHOD_NOT_FOUND;
				}
			}
		}

		if (c.flags & CONNECT_ONESHOT) {
			OneShotRemoval removal;
			removal.target_id = key.target_id;
			removal.method = c.method;
			removals.push_back(removal);
		}
	}

	if (bound_args) {
		free_array(bound_args);
	}

	if (!self_freed) {
		for (int i = 0; i < removals.size(); i++) {
			Object *target = ObjectDB::get_instance(removals[i].target_id);
			if (target) {
				_disconnect(signal_name, target, removals[i].method, false);
			}
		}
	}
	return err;
}

Error Object::emit_signal(const StringName &p_name, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	return emit_signal(p_name, args, count_leading_values(args));
}

void Object::add_user_signal(const MethodSignature &p_signal) {
	if (p_signal.name == "") {
		report_error("add_user_signal", OBJECT_FILE, 1115, "Condition \"p_signal.name == \"\"\" is true.");
		return;
	}
	const StringName name = p_signal.name;
	if (ClassDB::has_signal(class_name_ref(), name)) {
		report_error("add_user_signal", OBJECT_FILE, 1116,
				"Condition \"ClassDB::has_signal(get_class_name(), p_signal.name)\" is true.");
		return;
	}
	if (signal_map.has(name)) {
		report_error("add_user_signal", OBJECT_FILE, 1117, "Condition \"signal_map.has(p_signal.name)\" is true.");
		return;
	}
	Signal s;
	s.user_signature = p_signal;
	signal_map.set(name, s);
}

bool Object::has_user_signal(const StringName &p_signal) const {
	const Signal *s = signal_map.getptr(p_signal);
	return s && !s->user_signature.name.empty();
}

bool Object::has_signal(const StringName &p_signal) const {
	if (script_declares_signal(script, p_signal)) {
		return true;
	}
	if (ClassDB::has_signal(class_name_ref(), p_signal)) {
		return true;
	}
	return has_user_signal(p_signal);
}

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

void Object::list_all_connections(List<Connection> *p_connections) const {
	const StringName *key = nullptr;
	while ((key = signal_map.next(key))) {
		const Signal &signal = signal_map.get(*key);
		for (int i = 0; i < signal.slot_map.size(); i++) {
			p_connections->push_back(signal.slot_map.getv(i).connection);
		}
	}
}

// ---- Deferred calls ----

void Object::call_deferred(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	MessageQueue *queue = MessageQueue::get_singleton();
	ERR_FAIL_NULL(queue);
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	queue->push_call(instance_id, p_method, args, count_leading_values(args), false);
}

void Object::set_deferred(const StringName &p_property, const Variant &p_value) {
	MessageQueue *queue = MessageQueue::get_singleton();
	ERR_FAIL_NULL(queue);
	queue->push_set(instance_id, p_property, p_value);
}

// ---- ObjectDB ----

namespace {

// The value of a table that is a set of keys.
struct NoValue {};

template <class TValue>
struct FlatIdSlot {
	uint64_t key;
	TValue value;
};
// A set's slot is its key alone.
template <>
struct FlatIdSlot<NoValue> {
	uint64_t key;
};

// An open-addressed table with linear probing: every slot lives in one block, so making or
// freeing an object costs no allocation of its own. The key 0 marks an empty slot (no id
// and no address is 0). At most one slot in 2^LOAD_SHIFT is used; the block grows and
// shrinks by whole powers and is freed when the last entry goes.
template <class TValue, uint32_t LOAD_SHIFT = 1>
class FlatIdTable {
	typedef FlatIdSlot<TValue> Slot;
	Slot *slots = nullptr;
	uint32_t mask = 0; // capacity - 1, while a block exists
	uint32_t count = 0;

	static constexpr uint32_t MIN_CAPACITY = 64;

	static uint32_t home(uint64_t p_key, uint32_t p_mask) {
		// Fibonacci hashing spreads sequential ids and aligned addresses over the slots.
		return uint32_t((p_key * 0x9E3779B97F4A7C15ull) >> 32) & p_mask;
	}

	// False, with the table unchanged, when the new block cannot be had.
	bool _rebuild(uint32_t p_capacity) {
		Slot *fresh = nullptr;
		if (p_capacity) {
			fresh = static_cast<Slot *>(Memory::alloc_static(sizeof(Slot) * p_capacity));
			if (!fresh) {
				return false;
			}
		}
		Slot *old = slots;
		const uint32_t old_capacity = slots ? mask + 1 : 0;
		slots = fresh;
		mask = 0;
		if (p_capacity) {
			for (uint32_t i = 0; i < p_capacity; i++) {
				slots[i].key = 0;
			}
			mask = p_capacity - 1;
			for (uint32_t i = 0; i < old_capacity; i++) {
				if (old[i].key) {
					uint32_t at = home(old[i].key, mask);
					while (slots[at].key) {
						at = (at + 1) & mask;
					}
					slots[at] = old[i];
				}
			}
		}
		if (old) {
			Memory::free_static(old);
		}
		return true;
	}

public:
	uint32_t size() const { return count; }

	// The key must not be present yet.
	void insert(uint64_t p_key, TValue p_value) {
		if (!slots || uint64_t(count + 1) << LOAD_SHIFT > uint64_t(mask) + 1) {
			// Without a larger block the current one still serves while a slot stays empty.
			const bool grown = _rebuild(slots ? (mask + 1) * 2 : MIN_CAPACITY);
			CRASH_COND_MSG(!grown && (!slots || count + 1 > mask), "Out of memory for the object registry.");
		}
		uint32_t at = home(p_key, mask);
		while (slots[at].key) {
			at = (at + 1) & mask;
		}
		slots[at].key = p_key;
		if constexpr (!std::is_same<TValue, NoValue>::value) {
			slots[at].value = p_value;
		} else {
			(void)p_value;
		}
		count++;
	}

	bool has_block() const { return slots != nullptr; }
	// A block of the smallest size for an empty table without one.
	void reserve_block() {
		if (!slots) {
			CRASH_COND_MSG(!_rebuild(MIN_CAPACITY), "Out of memory for the object registry.");
		}
	}

	bool contains(uint64_t p_key) const {
		if (!slots || !p_key) {
			return false;
		}
		for (uint32_t at = home(p_key, mask);; at = (at + 1) & mask) {
			if (slots[at].key == p_key) {
				return true;
			}
			if (!slots[at].key) {
				return false;
			}
		}
	}

	const TValue *find(uint64_t p_key) const {
		if (!slots || !p_key) {
			return nullptr;
		}
		for (uint32_t at = home(p_key, mask);; at = (at + 1) & mask) {
			if (slots[at].key == p_key) {
				return &slots[at].value;
			}
			if (!slots[at].key) {
				return nullptr;
			}
		}
	}

	// p_keep_block: an emptied table keeps a block of the smallest size.
	void erase(uint64_t p_key, bool p_keep_block = false) {
		if (!slots || !p_key) {
			return;
		}
		uint32_t at = home(p_key, mask);
		while (slots[at].key != p_key) {
			if (!slots[at].key) {
				return;
			}
			at = (at + 1) & mask;
		}
		// Backward shift: later entries of the run move up into the hole, so lookups never
		// need markers for erased slots.
		uint32_t hole = at;
		for (uint32_t next = (hole + 1) & mask; slots[next].key; next = (next + 1) & mask) {
			const uint32_t want = home(slots[next].key, mask);
			// The entry may fill the hole when its home is not in (hole, next] cyclically.
			const bool stays = hole <= next ? (want > hole && want <= next) : (want > hole || want <= next);
			if (!stays) {
				slots[hole] = slots[next];
				hole = next;
			}
		}
		slots[hole].key = 0;
		count--;
		if (count == 0) {
			// An emptied block of the smallest size is kept as it is.
			if (!p_keep_block) {
				_rebuild(0);
			} else if (mask + 1 > MIN_CAPACITY) {
				_rebuild(MIN_CAPACITY);
			}
		} else if (mask + 1 > MIN_CAPACITY && uint64_t(count) << (LOAD_SHIFT + 2) < uint64_t(mask) + 1) {
			_rebuild((mask + 1) / 2);
		}
	}

	// Calls p_visit(key, value) for every entry, in slot order.
	template <class F>
	void for_each(F p_visit) const {
		for (uint32_t i = 0; slots && i <= mask; i++) {
			if (slots[i].key) {
				p_visit(slots[i].key, slots[i].value);
			}
		}
	}

	void clear() {
		_rebuild(0);
		count = 0;
	}

	~FlatIdTable() { clear(); }
};

// The registry's lock. It is held for a table operation or two, so a waiter spins
// (yielding the processor after a while) rather than sleeping in the kernel, and taking
// it costs a compare-and-swap. Readers share it; a waiting writer keeps new readers out,
// so that a stream of lookups cannot keep it waiting.
class RegistryLock {
	static constexpr uint32_t WRITER = 1u << 31;
	static constexpr uint32_t WRITER_WAITING = 1u << 30;
	// The writer bits, or the number of readers holding the lock.
	mutable std::atomic<uint32_t> state{ 0 };

	static void back_off(int &r_spins) {
		if (++r_spins >= 64) {
			r_spins = 0;
			std::this_thread::yield();
		}
	}

public:
	void lock_shared() const {
		int spins = 0;
		for (;;) {
			uint32_t s = state.load(std::memory_order_relaxed);
			if (!(s & (WRITER | WRITER_WAITING)) &&
					state.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
				return;
			}
			back_off(spins);
		}
	}
	void unlock_shared() const { state.fetch_sub(1, std::memory_order_release); }
	void lock() {
		int spins = 0;
		for (;;) {
			uint32_t s = state.load(std::memory_order_relaxed);
			if (!(s & ~WRITER_WAITING) &&
					state.compare_exchange_weak(s, WRITER, std::memory_order_acquire, std::memory_order_relaxed)) {
				return;
			}
			if (!(s & WRITER_WAITING)) {
				state.fetch_or(WRITER_WAITING, std::memory_order_relaxed);
			}
			back_off(spins);
		}
	}
	// While a writer holds the lock no reader can enter, and other writers only mark their
	// wait, so a plain store releases it. A wait marked meanwhile is dropped with it: that
	// writer marks it again while it still waits.
	void unlock() { state.store(0, std::memory_order_release); }
};

// The objects of the ids handed out last, in a window of slots indexed by the id's low
// bits: most objects are freed soon after they are made, and those are found, added and
// removed without a probe. Ids are handed out in order, so a slot's previous id is the id
// one window older; when that one still lives as its slot is needed, it moves to the
// table of older ids. Every live id is in exactly one of the two.
class RecentIds {
public:
	static constexpr uint32_t SLOTS = 4096;

private:
	struct Slot {
		uint64_t id;
		Object *object;
	};
	Slot slots[SLOTS] = {};
	uint32_t count = 0;

public:
	uint32_t size() const { return count; }

	// Takes p_id, handing back the id a window older if it still holds the slot (0 if not).
	uint64_t insert(uint64_t p_id, Object *p_object, Object *&r_displaced) {
		Slot &slot = slots[p_id & (SLOTS - 1)];
		const uint64_t displaced = slot.id;
		r_displaced = slot.object;
		if (!displaced) {
			count++;
		}
		slot.id = p_id;
		slot.object = p_object;
		return displaced;
	}
	// False when p_id is not here (it is older, or was never handed out).
	bool erase(uint64_t p_id) {
		Slot &slot = slots[p_id & (SLOTS - 1)];
		if (slot.id != p_id || !p_id) {
			return false;
		}
		slot.id = 0;
		slot.object = nullptr;
		count--;
		return true;
	}
	// Null also when the id is older: the caller then asks the table of older ids.
	Object *find(uint64_t p_id, bool &r_here) const {
		const Slot &slot = slots[p_id & (SLOTS - 1)];
		r_here = p_id && slot.id == p_id;
		return r_here ? slot.object : nullptr;
	}
	template <class F>
	void for_each(F p_visit) const {
		for (uint32_t i = 0; count && i < SLOTS; i++) {
			if (slots[i].id) {
				p_visit(slots[i].id, slots[i].object);
			}
		}
	}
	void clear() {
		// A slot is emptied as its id is given back: with none held, all are empty already,
		// and the pages of the window a short run never reached stay untouched.
		if (!count) {
			return;
		}
		for (uint32_t i = 0; i < SLOTS; i++) {
			slots[i] = Slot{ 0, nullptr };
		}
		count = 0;
	}
};

// The addresses of recently made objects, one per slot, in a slot picked by the address's
// hash: an object freed soon after it was made gives its address back without a probe or
// a move of other entries. An address that finds its slot taken by a live one moves that
// one to the table of the others. Every live address is in exactly one of the two.
class RecentAddresses {
public:
	static constexpr uint32_t SLOTS = 1024;

private:
	uint64_t slots[SLOTS] = {};

	static uint32_t slot_of(uint64_t p_address) {
		return uint32_t((p_address * 0x9E3779B97F4A7C15ull) >> 32) & (SLOTS - 1);
	}

public:
	// Takes p_address, handing back the live address that held its slot (0 if none).
	uint64_t insert(uint64_t p_address) {
		uint64_t &slot = slots[slot_of(p_address)];
		const uint64_t displaced = slot;
		slot = p_address;
		return displaced;
	}
	// False when p_address is not here.
	bool erase(uint64_t p_address) {
		uint64_t &slot = slots[slot_of(p_address)];
		if (slot != p_address || !p_address) {
			return false;
		}
		slot = 0;
		return true;
	}
	bool contains(uint64_t p_address) const { return p_address && slots[slot_of(p_address)] == p_address; }
	void clear() {
		for (uint32_t i = 0; i < SLOTS; i++) {
			slots[i] = 0;
		}
	}
};

struct ObjectRegistry {
	RegistryLock lock;
	ObjectID instance_counter = 0;
	// Live objects by id: the recent ones, and the ones older than a window. The table of
	// older ones has its block exactly while any object lives, recent or not, as a table
	// of all would: the engine's count of live blocks does not depend on the ages of the
	// objects alive.
	RecentIds recent;
	FlatIdTable<Object *> by_id;
	// The addresses of live objects: the recent ones, and the others. Its slots are half
	// the size of the id table's, so at a quarter full it takes the same room as that at
	// half, and probes less: a removal moves the entries after it. Like the table of
	// older ids, it has its block exactly while any object lives.
	RecentAddresses recent_addresses;
	FlatIdTable<NoValue, 2> by_address;

	uint32_t live_count() const { return recent.size() + by_id.size(); }
};

// Built by constant initialisation, before any code runs, so that objects made while
// static data is set up find it without a first-use check on every registration; and
// never destroyed, so that objects freed during process exit still find it. Its tables
// hold no storage while no object lives; the window of recent ids is part of it (zeros,
// so it takes no file space).
union RegistryStorage {
	ObjectRegistry registry;
	constexpr RegistryStorage() :
			registry() {}
	~RegistryStorage() {}
};
#if defined(__clang__)
[[clang::require_constant_initialization]] RegistryStorage registry_storage;
#elif defined(__GNUC__)
__constinit RegistryStorage registry_storage;
#else
RegistryStorage registry_storage;
#endif

inline ObjectRegistry &registry() {
	return registry_storage.registry;
}

} // namespace

// Made in line where they are called: in the constructors and the destructor.
__attribute__((always_inline)) inline ObjectID ObjectDB::register_instance(Object *p_object) {
	ObjectRegistry &r = registry();
	std::lock_guard<RegistryLock> guard(r.lock);
	const ObjectID id = ++r.instance_counter;
	if (unlikely(!r.by_id.has_block())) {
		r.by_id.reserve_block();
		r.by_address.reserve_block();
	}
	Object *displaced_object;
	const uint64_t displaced = r.recent.insert(id, p_object, displaced_object);
	if (displaced) {
		r.by_id.insert(displaced, displaced_object);
	}
	const uint64_t address = uint64_t(uintptr_t(p_object));
	const uint64_t displaced_address = r.recent_addresses.insert(address);
	if (displaced_address && displaced_address != address) {
		r.by_address.insert(displaced_address, NoValue());
	}
	return id;
}

__attribute__((always_inline)) inline void ObjectDB::unregister_instance(Object *p_object) {
	ObjectRegistry &r = registry();
	std::lock_guard<RegistryLock> guard(r.lock);
	if (!r.recent.erase(p_object->instance_id)) {
		r.by_id.erase(p_object->instance_id, true);
	}
	if (!r.recent_addresses.erase(uint64_t(uintptr_t(p_object)))) {
		r.by_address.erase(uint64_t(uintptr_t(p_object)), true);
	}
	if (unlikely(!r.live_count())) {
		r.by_id.clear();
		r.by_address.clear();
	}
}

namespace {

// The live object with that id, for a caller holding the registry's lock.
inline Object *find_live(const ObjectRegistry &p_registry, ObjectID p_id) {
	// An id a whole window older than the newest one has left the window (its slot went
	// to a newer id), so only the table of older ids can hold it: its slot in the window
	// is not read.
	if (p_id <= p_registry.instance_counter && p_registry.instance_counter - p_id < RecentIds::SLOTS) {
		bool recent;
		Object *object = p_registry.recent.find(p_id, recent);
		if (recent) {
			return object;
		}
	}
	Object *const *found = p_registry.by_id.find(p_id);
	return found ? *found : nullptr;
}

} // namespace

Object *ObjectDB::get_instance(ObjectID p_id) {
	ObjectRegistry &r = registry();
	std::shared_lock<RegistryLock> guard(r.lock);
	return find_live(r, p_id);
}

void ObjectDB::retire_counted(Object *p_object) {
	ObjectRegistry &r = registry();
	std::lock_guard<RegistryLock> guard(r.lock);
	p_object->counted_retired = true;
}

Object *ObjectDB::get_instance_counted(ObjectID p_id, RefPtr &r_count, bool *r_dying) {
	r_count.unref();
	if (r_dying) {
		*r_dying = false;
	}
	Reference *counted;
	uint32_t before;
	{
		ObjectRegistry &r = registry();
		std::shared_lock<RegistryLock> guard(r.lock);
		Object *object = find_live(r, p_id);
		// Whether it is counted is read from a field its constructor set before it was
		// registered, never from its virtual table, which a destructor running on another
		// thread rewrites.
		if (!object || !object->counted) {
			return object;
		}
		if (object->counted_retired) {
			if (r_dying) {
				*r_dying = true;
			}
			return nullptr;
		}
		// Its destructor leaves the registry under the writer's side of this lock, before
		// the memory goes: while the lock is held the count can be read, and once taken it
		// keeps the object alive.
		counted = static_cast<Reference *>(object);
		if (!counted->reference_untold(before)) {
			if (r_dying) {
				*r_dying = true;
			}
			return nullptr;
		}
	}
	// Told outside the lock: what hears of a second owner may make or look up objects.
	counted->tell_referenced(before);
	r_count.ref = counted;
	return counted;
}

bool ObjectDB::instance_validate(const Object *p_object) {
	ObjectRegistry &r = registry();
	std::shared_lock<RegistryLock> guard(r.lock);
	const uint64_t address = uint64_t(uintptr_t(p_object));
	return r.recent_addresses.contains(address) || r.by_address.contains(address);
}

int ObjectDB::get_object_count() {
	ObjectRegistry &r = registry();
	std::shared_lock<RegistryLock> guard(r.lock);
	return int(r.live_count());
}

void ObjectDB::cleanup() {
	ObjectRegistry &r = registry();
	std::lock_guard<RegistryLock> guard(r.lock);
	if (r.live_count()) {
		report_error("cleanup", OBJECT_FILE, 2069, "ObjectDB instances leaked at exit (run with --verbose for details).",
				ERR_KIND_WARNING);
		OS *os = OS::get_singleton();
		if (os && os->is_stdout_verbose()) {
			MethodBind *node_get_name = ClassDB::get_method(StringName("Node"), StringName("get_name"));
			MethodBind *resource_get_path = ClassDB::get_method(StringName("Resource"), StringName("get_path"));
			// Oldest first, so that the list reads in the order the objects were made.
			std::vector<std::pair<ObjectID, Object *>> leaked;
			r.recent.for_each([&](uint64_t p_id, Object *p_object) { leaked.emplace_back(p_id, p_object); });
			r.by_id.for_each([&](uint64_t p_id, Object *p_object) { leaked.emplace_back(p_id, p_object); });
			std::sort(leaked.begin(), leaked.end());
			for (const std::pair<ObjectID, Object *> &entry : leaked) {
				const ObjectID *id = &entry.first;
				Object *object = entry.second;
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
	r.recent.clear();
	r.by_id.clear();
	r.recent_addresses.clear();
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
		_metadata_block() = Dictionary(p_value).duplicate();
		note_metadata_change();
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
	// Every path hands back ret itself, so that it is built in the caller's place and
	// never copied on the way out.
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
		if (!script.is_null()) {
			ret = Variant(script);
		}
		return ret;
	}
	if (p_name == names->_meta) {
		if (r_valid) {
			*r_valid = true;
		}
		// Shared: changing it changes this object's metadata, out of sight of the count.
		note_metadata_change();
		ret = _metadata_block();
		return ret;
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
	if (!valid) {
		ret = Variant();
	}
	return ret;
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
	if (metadata && !metadata->empty()) {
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
	note_metadata_change();
	if (p_value.get_type() == Variant::NIL) {
		if (metadata) {
			metadata->erase(p_name);
		}
		return;
	}
	_metadata_block()[p_name] = p_value;
}

Variant Object::get_meta(const String &p_name) const {
	if (unlikely(!has_meta(p_name))) {
		// The report names the check as it reads on the metadata itself.
		report_error(FUNCTION_STR, OBJECT_FILE, 1067, "Condition \"!metadata.has(p_name)\" is true. Returned: Variant()");
		return Variant();
	}
	return metadata->get_or_nil(p_name);
}

bool Object::has_meta(const String &p_name) const {
	return metadata && metadata->has(p_name);
}

void Object::remove_meta(const String &p_name) {
	note_metadata_change();
	if (metadata) {
		metadata->erase(p_name);
	}
}

bool Object::is_metadata_shared() const {
	return metadata && metadata->is_shared();
}

Vector<String> Object::get_meta_list() const {
	Vector<String> names;
	const Variant *key = nullptr;
	while (metadata && (key = metadata->next(key))) {
		names.push_back(String(*key));
	}
	return names;
}
