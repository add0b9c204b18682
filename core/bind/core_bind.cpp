/*
 * Exposes core services of the runtime to scripts through small wrapper objects and registers
 * their script names with ClassDB. Most wrapper methods forward to the native class behind them
 * and convert its lists, records and error codes into types a script can hold. The threading
 * classes do more: a started thread shares its method name, argument and result with the object
 * that launched it, and counted references keep objects alive while another thread is inside them.
 * The wrappers are created once, can then be published to Engine under their script names, and are
 * freed together at shutdown. Creation must come before publishing, which does nothing without it.
 */
#include "core/bind/core_bind.h"

#include <cstring>

#include "core/class_db.h"
#include "core/crypto/crypto_core.h"
#include "core/engine.h"
#include "core/error_macros.h"
#include "core/io/json.h"
#include "core/io/marshalls.h"
#include "core/message_queue.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/project_settings.h"

// ---- _ResourceLoader ----

_ResourceLoader *_ResourceLoader::singleton = nullptr;

// Only the first wrapper is the singleton: another one, such as the registry's sample of
// the class's defaults, must not take its place or leave it pointing at freed memory.
_ResourceLoader::_ResourceLoader() {
	if (!singleton) {
		singleton = this;
	}
}

_ResourceLoader::~_ResourceLoader() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

Ref<ResourceInteractiveLoader> _ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint) {
	return ResourceLoader::load_interactive(p_path, p_type_hint);
}

// A failure is reported here, but the caller still receives whatever the loader returned. A script
// therefore has to test the resource itself, since the error code is not passed on.
RES _ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache) {
	Error err = OK;
	RES ret = ResourceLoader::load(p_path, p_type_hint, p_no_cache, &err);
	ERR_FAIL_COND_V(err != OK, ret);
	return ret;
}

// Copies a linked list into a pool array in list order. The array gets its full size before the
// Write is opened, because a pool array cannot be resized while it is being accessed. An empty
// list gives an empty array, and the loop never indexes it.
static PoolVector<String> to_pool_strings(const List<String> &p_list) {
	PoolVector<String> ret;
	ret.resize(p_list.size());
	PoolVector<String>::Write w = ret.write();
	int i = 0;
	for (const List<String>::Element *E = p_list.front(); E; E = E->next()) {
		w[i++] = E->get();
	}
	return ret;
}

PoolVector<String> _ResourceLoader::get_recognized_extensions_for_type(const String &p_type) {
	List<String> exts;
	ResourceLoader::get_recognized_extensions_for_type(p_type, &exts);
	return to_pool_strings(exts);
}

void _ResourceLoader::set_abort_on_missing_resources(bool p_abort) {
	ResourceLoader::set_abort_on_missing_resources(p_abort);
}

PoolVector<String> _ResourceLoader::get_dependencies(const String &p_path) {
	List<String> deps;
	ResourceLoader::get_dependencies(p_path, &deps);
	return to_pool_strings(deps);
}

// The cache is asked for the project-local form of the path, so a path that localize_path() can
// translate finds the same entry as its local spelling. Before ProjectSettings exists the path is
// looked up exactly as given.
bool _ResourceLoader::has_cached(const String &p_path) {
	String local_path = ProjectSettings::get_singleton() ? ProjectSettings::get_singleton()->localize_path(p_path) : p_path;
	return LoadedResourceCache::has(local_path);
}

bool _ResourceLoader::exists(const String &p_path, const String &p_type_hint) {
	return ResourceLoader::exists(p_path, p_type_hint);
}

bool _ResourceLoader::has(const String &p_path) {
	WARN_PRINT("ResourceLoader.has() is deprecated, please replace it with the equivalent has_cached() or the new exists().");
	return has_cached(p_path);
}

// Values after the method pointer are defaults for the last parameters. For load they fill
// p_type_hint and p_no_cache (false), so a script may pass the path alone. Changing a method's
// parameter list means checking these trailing values too.
void _ResourceLoader::register_methods() {
	ClassDB::bind_method("load_interactive", &_ResourceLoader::load_interactive, "");
	ClassDB::bind_method("load", &_ResourceLoader::load, "", false);
	ClassDB::bind_method("get_recognized_extensions_for_type", &_ResourceLoader::get_recognized_extensions_for_type);
	ClassDB::bind_method("set_abort_on_missing_resources", &_ResourceLoader::set_abort_on_missing_resources);
	ClassDB::bind_method("get_dependencies", &_ResourceLoader::get_dependencies);
	ClassDB::bind_method("has_cached", &_ResourceLoader::has_cached);
	ClassDB::bind_method("exists", &_ResourceLoader::exists, "");
	ClassDB::bind_method("has", &_ResourceLoader::has);
}

// ---- _ResourceSaver ----

_ResourceSaver *_ResourceSaver::singleton = nullptr;

_ResourceSaver::_ResourceSaver() {
	if (!singleton) {
		singleton = this;
	}
}

_ResourceSaver::~_ResourceSaver() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

// A null resource is refused before the saver sees it, with ERR_INVALID_PARAMETER. Otherwise the
// saver's own error code goes back to the script unchanged.
Error _ResourceSaver::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);
	return ResourceSaver::save(p_path, p_resource, p_flags);
}

// A null resource is reported and answered with an empty array, which a script cannot tell from a
// resource that no saver recognizes.
PoolVector<String> _ResourceSaver::get_recognized_extensions(const RES &p_resource) {
	ERR_FAIL_COND_V(p_resource.is_null(), PoolVector<String>());
	List<String> exts;
	ResourceSaver::get_recognized_extensions(p_resource, &exts);
	return to_pool_strings(exts);
}

// The FLAG_ constants are meant for the p_flags argument of save. Its default of 0 sets none of
// them.
void _ResourceSaver::register_methods() {
	ClassDB::bind_method("save", &_ResourceSaver::save, 0);
	ClassDB::bind_method("get_recognized_extensions", &_ResourceSaver::get_recognized_extensions);

	StringName cls = get_class_static();
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_RELATIVE_PATHS", FLAG_RELATIVE_PATHS);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_BUNDLE_RESOURCES", FLAG_BUNDLE_RESOURCES);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_CHANGE_PATH", FLAG_CHANGE_PATH);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_OMIT_EDITOR_PROPERTIES", FLAG_OMIT_EDITOR_PROPERTIES);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_SAVE_BIG_ENDIAN", FLAG_SAVE_BIG_ENDIAN);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_COMPRESS", FLAG_COMPRESS);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_REPLACE_SUBRESOURCE_PATHS", FLAG_REPLACE_SUBRESOURCE_PATHS);
}

// ---- _Marshalls ----

_Marshalls *_Marshalls::singleton = nullptr;

_Marshalls::_Marshalls() {
	if (!singleton) {
		singleton = this;
	}
}

_Marshalls::~_Marshalls() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

// Encodes in two passes: the first has no buffer and only measures, the second writes into a
// buffer of exactly that size. If the first pass reports 8 bytes, 8 are allocated and the
// resulting text has 12 characters. p_full_objects must be the same in both passes, or the
// measured length would not fit what is written.
String _Marshalls::variant_to_base64(const Variant &p_var, bool p_full_objects) {
	int len = 0;
	Error err = encode_variant(p_var, nullptr, 0, len, p_full_objects);
	ERR_FAIL_COND_V(err != OK, "");

	PoolVector<uint8_t> buff;
	buff.resize(len);
	PoolVector<uint8_t>::Write w = buff.write();
	// len is passed twice: by value as the room available in the buffer, and again as the output
	// that receives the encoded length.
	err = encode_variant(p_var, &w[0], len, len, p_full_objects);
	ERR_FAIL_COND_V(err != OK, "");

	String ret = CryptoCore::b64_encode_str(&w[0], len);
	// Unlike in raw_to_base64, empty text counts as a failure here whatever the input was.
	ERR_FAIL_COND_V(ret == "", ret);
	return ret;
}

// The text as single bytes (low 8 bits of each character), as the decoder reads it.
static ByteString narrow_for_b64(const String &p_str) {
	return p_str.ascii();
}

// Reverses variant_to_base64 by decoding the text to bytes and the bytes to a value. A failure in
// either step is reported and gives nil, which looks the same as a nil that was really encoded.
// Objects are decoded only on request, as the bound default of p_allow_objects is false.
Variant _Marshalls::base64_to_variant(const String &p_str, bool p_allow_objects) {
	int strlen = p_str.length();
	ByteString cstr = narrow_for_b64(p_str);

	PoolVector<uint8_t> buf;
	// Four characters carry at most three bytes, so 16 characters need 12 and get 13. The extra
	// byte leaves &w[0] an element to refer to even for empty text, where the sum is 0 / 4 * 3 + 1
	// = 1.
	buf.resize(strlen / 4 * 3 + 1);
	PoolVector<uint8_t>::Write w = buf.write();

	size_t len = 0;
	// The String's length also serves as the byte count, because narrow_for_b64 produces one byte
	// per character. With a multi-byte encoding such as UTF-8 the two could differ.
	ERR_FAIL_COND_V(CryptoCore::b64_decode(&w[0], buf.size(), &len, (unsigned char *)cstr.get_data(), strlen) != OK, Variant());

	Variant v;
	Error err = decode_variant(v, &w[0], int(len), nullptr, p_allow_objects);
	ERR_FAIL_COND_V(err != OK, Variant());
	return v;
}

String _Marshalls::raw_to_base64(const PoolVector<uint8_t> &p_arr) {
	// The read access has to outlive the encoding call, which works directly on the array's memory
	// through r.ptr().
	PoolVector<uint8_t>::Read r = p_arr.read();
	String ret = CryptoCore::b64_encode_str(r.ptr(), p_arr.size());
	// An empty input encodes to the empty text: that is the answer, not a failure.
	ERR_FAIL_COND_V(ret == "" && p_arr.size() > 0, ret);
	return ret;
}

// Decodes into a buffer sized for the worst case and then cuts it to the real length. The four
// characters of TWE= get a 4-byte buffer, decode to 2 bytes, and the returned array has size 2.
// Text that does not decode is reported and gives an empty array.
PoolVector<uint8_t> _Marshalls::base64_to_raw(const String &p_str) {
	int strlen = p_str.length();
	ByteString cstr = narrow_for_b64(p_str);

	size_t arr_len = 0;
	PoolVector<uint8_t> buf;
	{
		// The inner block ends the write access before the final resize, which a pool array does
		// not allow while a Write is open.
		buf.resize(strlen / 4 * 3 + 1);
		PoolVector<uint8_t>::Write w = buf.write();
		ERR_FAIL_COND_V(CryptoCore::b64_decode(&w[0], buf.size(), &arr_len, (unsigned char *)cstr.get_data(), strlen) != OK, PoolVector<uint8_t>());
	}
	buf.resize(int(arr_len));
	return buf;
}

// Encodes the UTF-8 bytes of the text, not its characters, and leaves out the terminating zero.
// The single character é is the two bytes C3 A9 and becomes w6k=.
String _Marshalls::utf8_to_base64(const String &p_str) {
	ByteString cstr = p_str.utf8();
	String ret = CryptoCore::b64_encode_str((const uint8_t *)cstr.get_data(), cstr.length());
	ERR_FAIL_COND_V(ret == "" && cstr.length() > 0, ret);
	return ret;
}

String _Marshalls::base64_to_utf8(const String &p_str) {
	int strlen = p_str.length();
	ByteString cstr = narrow_for_b64(p_str);

	PoolVector<uint8_t> buf;
	// The second extra byte is room for the terminator written after decoding. Eight characters
	// give 8 / 4 * 3 + 2 = 8 bytes; at most 6 are decoded, so the zero lands at index 6 at the
	// latest.
	buf.resize(strlen / 4 * 3 + 1 + 1);
	PoolVector<uint8_t>::Write w = buf.write();

	size_t len = 0;
	ERR_FAIL_COND_V(CryptoCore::b64_decode(&w[0], buf.size(), &len, (unsigned char *)cstr.get_data(), strlen) != OK, String());

	// String::utf8 is given no length, so this zero is what marks the end of the decoded text.
	w[int(len)] = 0;
	return String::utf8((const char *)&w[0]);
}

void _Marshalls::register_methods() {
	ClassDB::bind_method("variant_to_base64", &_Marshalls::variant_to_base64, false);
	ClassDB::bind_method("base64_to_variant", &_Marshalls::base64_to_variant, false);
	ClassDB::bind_method("raw_to_base64", &_Marshalls::raw_to_base64);
	ClassDB::bind_method("base64_to_raw", &_Marshalls::base64_to_raw);
	ClassDB::bind_method("utf8_to_base64", &_Marshalls::utf8_to_base64);
	ClassDB::bind_method("base64_to_utf8", &_Marshalls::base64_to_utf8);
}

// ---- _Mutex, _Semaphore ----


// A lock call holds a count of its object while it may block: a script that lets go of
// its last handle while another thread still waits in the call (a worker pool nobody
// told to stop) then destroys the object only once no thread is in it. Destroying a mutex
// or condition variable something waits on is undefined, and for a condition variable it
// blocks the releasing thread for ever.
void _Mutex::lock() {
	// A lock hands over what this thread made so far (see MessageQueue::HoldScope), and
	// so do the others below.
	MessageQueue::publish_held();
	const RefPtr held = RefPtr::share(this);
	mutex.lock();
}

// Needs no count on the object, unlike lock(), because it never waits. A mutex held elsewhere
// gives ERR_BUSY at once, and the caller must then not call unlock().
Error _Mutex::try_lock() {
	MessageQueue::publish_held();
	return mutex.try_lock() ? OK : ERR_BUSY;
}

// The held work is published before the mutex is released, so the next thread to take the mutex
// does not get in ahead of it.
void _Mutex::unlock() {
	MessageQueue::publish_held();
	mutex.unlock();
}

void _Mutex::register_methods() {
	ClassDB::bind_method("lock", &_Mutex::lock);
	ClassDB::bind_method("try_lock", &_Mutex::try_lock);
	ClassDB::bind_method("unlock", &_Mutex::unlock);
}

// Takes one unit from the counter, blocking while it is zero. There is no timeout, and the result
// is OK every time.
Error _Semaphore::wait() {
	MessageQueue::publish_held();
	// Declared first so that it is let go last, after the lock below.
	const RefPtr held = RefPtr::share(this);
	std::unique_lock<std::mutex> lock(mutex);
	// Testing the counter, and not just waiting for a notification, covers both a post() that came
	// before this call and a wake-up without any post. If count is already 1, the wait ends
	// immediately and the decrement leaves 0. The mutex is held again from the test through the
	// decrement, so two waiters cannot take the same unit.
	condition.wait(lock, [this] { return count > 0; });
	count--;
	return OK;
}

// Adds one unit and wakes one waiter, as one unit lets only one of them through. With nobody
// waiting, the unit stays in count for a later wait().
Error _Semaphore::post() {
	MessageQueue::publish_held();
	std::lock_guard<std::mutex> lock(mutex);
	count++;
	condition.notify_one();
	return OK;
}

void _Semaphore::register_methods() {
	ClassDB::bind_method("wait", &_Semaphore::wait);
	ClassDB::bind_method("post", &_Semaphore::post);
}

// ---- _Thread ----

// What a started thread is handed: its own object, and a count on a counted target that
// start() took on the caller's thread. The caller may hold the target only through the
// call's temporary, released as soon as start() returns.
struct _Thread::StartData {
	// Keeps the _Thread object alive while its function runs, even if the script has dropped its
	// own handle, because the function reads its fields and stores the result there.
	Ref<_Thread> thread;
	// Null for a target that is not reference counted or that has no owner yet. The thread then
	// finds the target through its instance id.
	RefPtr target;
};

// Body of the native thread. It takes over the StartData, finds the target, calls the method and
// leaves the result in ret for wait_to_finish(). The fields it reads need no lock: start() writes
// them before the thread exists, and wait_to_finish() resets them only after it has ended.
void _Thread::_start_func(void *p_userdata) {
	StartData *data = static_cast<StartData *>(p_userdata);
	// Declared before the target's count and therefore released after it, so the _Thread is still
	// there when the target is let go.
	Ref<_Thread> t = data->thread;
	// Given back when the function has ended, on this thread: the last count of a target
	// nobody else holds is released here.
	RefPtr held = data->target;
	// The new thread owns this block. Its two counts were copied into locals above, so freeing it
	// here releases neither object.
	free_object(data);
	if (t.is_null()) {
		// Started on an object whose count could no longer be raised: nothing to run for.
		return;
	}

	Thread::set_name(t->target_method);

	// A counted target is kept alive by held and can be used directly. Any other may have been
	// freed since start(), so it is looked up by id and not through a stored pointer.
	Object *target = held.is_null() ? ObjectDB::get_instance(t->target_instance_id) : held.get();
	Variant::CallError ce;
	// Starts out as a failure, so a target that has disappeared reaches the error report below
	// without a branch of its own. A call that is made replaces this value.
	ce.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
	t->ret = Variant();
	if (target) {
		// From here on the game's free() of the target waits until the call returns; a free
		// between the look-up and the mark is caught by looking again.
		Object::ScriptThreadScope running_in(target);
		// The deferred work the thread queues for what it makes runs once it is handed
		// over, not while the thread still sets it up.
		MessageQueue::HoldScope holding;
		// Only a target found by id needs the second look-up, since a held one cannot disappear.
		// The two scopes above end in reverse order, so the hold on deferred work finishes while
		// the target is still marked as running.
		if (!held.is_null() || ObjectDB::get_instance(t->target_instance_id) == target) {
			// The method receives exactly one argument, even when no userdata was given and the
			// value is nil. It has to be declared to accept one.
			const Variant *arg[1] = { &t->userdata };
			t->ret = target->call(t->target_method, arg, 1, ce);
		}
	}
	// Otherwise it was freed before the thread got to it: a failed call, not a use after
	// release.

	if (ce.error != Variant::CallError::CALL_OK) {
		// Stays empty for causes not named below, among them a target that no longer exists.
		String reason;
		if (ce.error == Variant::CallError::CALL_INVALID_METHOD) {
			reason = "Method Not Found";
		} else if (ce.error == Variant::CallError::CALL_INVALID_ARGUMENT) {
			reason = "Invalid Argument #" + String::from_int64(ce.detail);
		} else if (ce.error == Variant::CallError::CALL_TOO_MANY_ARGUMENTS) {
			reason = "Too Many Arguments";
		} else if (ce.error == Variant::CallError::CALL_TOO_FEW_ARGUMENTS) {
			reason = "Too Few Arguments";
		}
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed.", reason);
	}
}

// Checks everything before changing any state, so a refused start leaves the object as it was.
// After that the order matters: the fields are filled first, then active is set, and the native
// thread starts last, because it reads those fields without a lock.
Error _Thread::start(Object *p_instance, const StringName &p_method, const Variant &p_userdata, int p_priority) {
	if (active.load(std::memory_order_acquire)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"active.is_set()\" is true. Returned: ERR_ALREADY_IN_USE");
		return ERR_ALREADY_IN_USE;
	}
	ERR_FAIL_COND_V(!p_instance, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_method == StringName(), ERR_INVALID_PARAMETER);
	// The unsigned cast tests both ends of the range at once: -1 turns into 4294967295 and is
	// refused like any value that is too large.
	if (uint32_t(p_priority) >= uint32_t(PRIORITY_MAX)) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_priority, PRIORITY_MAX, "p_priority", "PRIORITY_MAX");
		return ERR_INVALID_PARAMETER;
	}

	ret = Variant();
	target_method = p_method;
	// The id is kept instead of the pointer so that the thread can find out whether the target has
	// been freed in the meantime.
	target_instance_id = p_instance->get_instance_id();
	userdata = p_userdata;
	// Set before the thread starts, so is_active() is already true when the method begins. It
	// stays true after the method returns, until wait_to_finish() clears it.
	active.store(true, std::memory_order_release);

	// Ownership passes to the new thread, which frees the block in _start_func. Nothing here may
	// touch data after thread.start().
	StartData *data = new_object<StartData>();
	data->thread = Ref<_Thread>(this);
	// A counted target is kept alive from here until its function has ended; one whose last
	// release has already begun is not raised again, and the thread finds it gone. A
	// Reference that no owner has taken yet is managed by hand, like any other object.
	Reference *counted = Object::cast_to<Reference>(p_instance);
	if (counted && counted->is_referenced()) {
		data->target = RefPtr::share(counted);
	}
	Thread::Settings s;
	s.priority = p_priority;
	// The counter is a static member, so the pointer stays valid even if the native thread
	// outlives this object.
	s.running = &running_count;
	thread.start(_start_func, data, s);
	return OK;
}

// Shared by all _Thread objects. Here it is only read; it changes through the pointer that start()
// places in the thread settings.
std::atomic<uint32_t> _Thread::running_count{ 0 };

// Polls the counter about once per millisecond until it reaches zero or the time is up, and
// returns how many threads are still running. Zero means that all have ended. With p_msec 0 the
// deadline has already been reached, so the counter is read once and returned without sleeping.
uint32_t _Thread::wait_for_running_threads(uint64_t p_msec) {
	const uint64_t until = OS::get_singleton()->get_ticks_msec() + p_msec;
	uint32_t running = running_count.load(std::memory_order_acquire);
	while (running > 0 && OS::get_singleton()->get_ticks_msec() < until) {
		OS::get_singleton()->delay_usec(1000);
		running = running_count.load(std::memory_order_acquire);
	}
	return running;
}

String _Thread::get_id() const {
	return String::from_int64(int64_t(thread.get_id()));
}

// True from start() until wait_to_finish(), and so also for a thread whose function has already
// returned but has not been joined.
bool _Thread::is_active() const {
	return active.load(std::memory_order_acquire);
}

// Blocks until the function has ended, returns its result and makes the object ready for another
// start(). Without a started thread, or on a second call for the same one, it reports an error and
// returns nil.
Variant _Thread::wait_to_finish() {
	if (!active.load(std::memory_order_acquire)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!active.is_set()\" is true. Returned: Variant()");
		return Variant();
	}
	// The join has to come before ret is read: the thread writes ret without a lock, and only its
	// end guarantees that the value is complete.
	thread.wait_to_finish();
	Variant r = ret;
	target_method = StringName();
	target_instance_id = ObjectID();
	// Drops whatever the argument was keeping alive. Otherwise it would be held until the next
	// start() or the end of this object.
	userdata = Variant();
	// Cleared last, so that start() goes on refusing while the fields above are being reset.
	active.store(false, std::memory_order_release);
	return r;
}

// Since only wait_to_finish() clears active, this also reports a thread whose function has long
// returned but was never joined.
_Thread::~_Thread() {
	if (active.load(std::memory_order_acquire)) {
		// The native thread is detached by its own destructor and runs on unobserved.
		report_error("~_Thread", __FILE__, __LINE__, "Condition \"active.is_set()\" is true.");
	}
}

// A script may leave out the last two arguments of start, which then gets nil userdata and normal
// priority.
void _Thread::register_methods() {
	ClassDB::bind_method("start", &_Thread::start, Variant(), int(PRIORITY_NORMAL));
	ClassDB::bind_method("get_id", &_Thread::get_id);
	ClassDB::bind_method("is_active", &_Thread::is_active);
	ClassDB::bind_method("wait_to_finish", &_Thread::wait_to_finish);

	StringName cls = get_class_static();
	ClassDB::bind_integer_constant(cls, StringName(), "PRIORITY_LOW", PRIORITY_LOW);
	ClassDB::bind_integer_constant(cls, StringName(), "PRIORITY_NORMAL", PRIORITY_NORMAL);
	ClassDB::bind_integer_constant(cls, StringName(), "PRIORITY_HIGH", PRIORITY_HIGH);
}

// ---- _ClassDB ----

PoolVector<String> _ClassDB::get_class_list() const {
	List<StringName> classes;
	ClassDB::get_class_list(&classes);
	PoolVector<String> ret;
	// Copied by hand because to_pool_strings accepts only a list of String, while these are
	// StringName entries that convert one by one on assignment.
	ret.resize(classes.size());
	PoolVector<String>::Write w = ret.write();
	int idx = 0;
	for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
		w[idx++] = E->get();
	}
	return ret;
}

PoolVector<String> _ClassDB::get_inheriters_from_class(const StringName &p_class) const {
	List<StringName> classes;
	ClassDB::get_inheriters_from_class(p_class, &classes);
	PoolVector<String> ret;
	ret.resize(classes.size());
	PoolVector<String>::Write w = ret.write();
	int idx = 0;
	for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
		w[idx++] = E->get();
	}
	return ret;
}

StringName _ClassDB::get_parent_class(const StringName &p_class) const {
	return ClassDB::get_parent_class(p_class);
}

bool _ClassDB::class_exists(const StringName &p_class) const {
	return ClassDB::class_exists(p_class);
}

bool _ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) const {
	return ClassDB::is_parent_class(p_class, p_inherits);
}

bool _ClassDB::can_instance(const StringName &p_class) const {
	return ClassDB::can_instance(p_class);
}

// What the caller owns depends on the class. A Reference comes back inside a counting handle and
// goes away with its last holder, while any other object comes back as a plain pointer that the
// caller must free. A class that cannot be created gives nil.
Variant _ClassDB::instance(const StringName &p_class) const {
	Object *obj = ClassDB::instance(p_class);
	if (!obj) {
		return Variant();
	}
	Reference *r = Object::cast_to<Reference>(obj);
	if (r) {
		// The result takes the first reference.
		return Ref<Reference>(r);
	}
	return obj;
}

bool _ClassDB::has_signal(StringName p_class, StringName p_signal) const {
	return ClassDB::has_signal(p_class, p_signal);
}

// An unknown signal gives an empty Dictionary and no error report.
Dictionary _ClassDB::get_signal(StringName p_class, StringName p_signal) const {
	MethodSignature signal;
	if (ClassDB::get_signal(p_class, p_signal, &signal)) {
		return signal.to_dict();
	}
	return Dictionary();
}

Array _ClassDB::get_signal_list(StringName p_class, bool p_no_inheritance) const {
	List<MethodSignature> signals;
	ClassDB::get_signal_list(p_class, &signals, p_no_inheritance);
	Array ret;
	for (const List<MethodSignature>::Element *E = signals.front(); E; E = E->next()) {
		ret.push_back(E->get().to_dict());
	}
	return ret;
}

Array _ClassDB::get_property_list(StringName p_class, bool p_no_inheritance) const {
	List<PropertyInfo> plist;
	ClassDB::get_property_list(p_class, &plist, p_no_inheritance);
	Array ret;
	for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		ret.push_back(E->get().to_dict());
	}
	return ret;
}

// If ClassDB supplies no value, ret stays nil. A missing property then looks the same as one whose
// value is nil.
Variant _ClassDB::get_property(Object *p_object, const StringName &p_property) const {
	Variant ret;
	ClassDB::get_property(p_object, p_property, ret);
	return ret;
}

// Tells two failures apart. ERR_UNAVAILABLE means that ClassDB did not carry out the set at all;
// ERR_INVALID_DATA means that it handled the property but did not accept the value.
Error _ClassDB::set_property(Object *p_object, const StringName &p_property, const Variant &p_value) const {
	bool valid = false;
	if (!ClassDB::set_property(p_object, p_property, p_value, &valid)) {
		return ERR_UNAVAILABLE;
	}
	return valid ? OK : ERR_INVALID_DATA;
}

bool _ClassDB::has_method(StringName p_class, StringName p_method, bool p_no_inheritance) const {
	return ClassDB::has_method(p_class, p_method, p_no_inheritance);
}

Array _ClassDB::get_method_list(StringName p_class, bool p_no_inheritance) const {
	List<MethodSignature> methods;
	ClassDB::get_method_list(p_class, &methods, p_no_inheritance);
	Array ret;
	for (const List<MethodSignature>::Element *E = methods.front(); E; E = E->next()) {
		// Method records carry no argument descriptions: the name is all there is.
		Dictionary d;
		d["name"] = E->get().name;
		ret.push_back(d);
	}
	return ret;
}

PoolVector<String> _ClassDB::get_integer_constant_list(const StringName &p_class, bool p_no_inheritance) const {
	List<String> constants;
	ClassDB::get_integer_constant_list(p_class, &constants, p_no_inheritance);
	return to_pool_strings(constants);
}

// Only the success flag counts and the value is ignored, so a constant whose value is 0 is still
// found.
bool _ClassDB::has_integer_constant(const StringName &p_class, const StringName &p_name) const {
	bool success = false;
	ClassDB::get_integer_constant(p_class, p_name, &success);
	return success;
}

// An unknown constant also returns 0, with an error report. Where 0 is a possible value,
// has_integer_constant() is the way to tell the two apart.
int _ClassDB::get_integer_constant(const StringName &p_class, const StringName &p_name) const {
	bool found = false;
	int c = ClassDB::get_integer_constant(p_class, p_name, &found);
	if (!found) {
		report_error("get_integer_constant", __FILE__, __LINE__, "Condition \"!found\" is true. Returned: 0");
		return 0;
	}
	return c;
}

StringName _ClassDB::get_category(const StringName &p_node) const {
	return ClassDB::get_category(p_node);
}

bool _ClassDB::is_class_enabled(StringName p_class) const {
	return ClassDB::is_class_enabled(p_class);
}

// Many script names carry a class_ prefix that the C++ names lack. It keeps queries about a named
// class apart from the methods every Object has for itself, such as has_signal and
// get_property_list. Scripts depend on the strings, so those must stay even if a C++ method is
// renamed.
void _ClassDB::register_methods() {
	ClassDB::bind_method("get_class_list", &_ClassDB::get_class_list);
	ClassDB::bind_method("get_inheriters_from_class", &_ClassDB::get_inheriters_from_class);
	ClassDB::bind_method("get_parent_class", &_ClassDB::get_parent_class);
	ClassDB::bind_method("class_exists", &_ClassDB::class_exists);
	ClassDB::bind_method("is_parent_class", &_ClassDB::is_parent_class);
	ClassDB::bind_method("can_instance", &_ClassDB::can_instance);
	ClassDB::bind_method("instance", &_ClassDB::instance);
	ClassDB::bind_method("class_has_signal", &_ClassDB::has_signal);
	ClassDB::bind_method("class_get_signal", &_ClassDB::get_signal);
	ClassDB::bind_method("class_get_signal_list", &_ClassDB::get_signal_list, false);
	ClassDB::bind_method("class_get_property_list", &_ClassDB::get_property_list, false);
	ClassDB::bind_method("class_get_property", &_ClassDB::get_property);
	ClassDB::bind_method("class_set_property", &_ClassDB::set_property);
	ClassDB::bind_method("class_has_method", &_ClassDB::has_method, false);
	ClassDB::bind_method("class_get_method_list", &_ClassDB::get_method_list, false);
	ClassDB::bind_method("class_get_integer_constant_list", &_ClassDB::get_integer_constant_list, false);
	ClassDB::bind_method("class_has_integer_constant", &_ClassDB::has_integer_constant);
	ClassDB::bind_method("class_get_integer_constant", &_ClassDB::get_integer_constant);
	ClassDB::bind_method("class_get_category", &_ClassDB::get_category);
	ClassDB::bind_method("is_class_enabled", &_ClassDB::is_class_enabled);
}

// ---- _Engine ----

_Engine *_Engine::singleton = nullptr;

_Engine::_Engine() {
	if (!singleton) {
		singleton = this;
	}
}

_Engine::~_Engine() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

// This setter and the plain forwarders after it keep no state of their own. They use Engine's
// singleton without a null check, so Engine must exist before a script can reach them.
void _Engine::set_iterations_per_second(int p_ips) {
	Engine::get_singleton()->set_iterations_per_second(p_ips);
}

int _Engine::get_iterations_per_second() const {
	return Engine::get_singleton()->get_iterations_per_second();
}

void _Engine::set_physics_jitter_fix(float p_threshold) {
	Engine::get_singleton()->set_physics_jitter_fix(p_threshold);
}

float _Engine::get_physics_jitter_fix() const {
	return Engine::get_singleton()->get_physics_jitter_fix();
}

float _Engine::get_physics_interpolation_fraction() const {
	return Engine::get_singleton()->get_physics_interpolation_fraction();
}

void _Engine::set_target_fps(int p_fps) {
	Engine::get_singleton()->set_target_fps(p_fps);
}

int _Engine::get_target_fps() const {
	return Engine::get_singleton()->get_target_fps();
}

float _Engine::get_frames_per_second() const {
	return Engine::get_singleton()->get_frames_per_second();
}

uint64_t _Engine::get_physics_frames() const {
	return Engine::get_singleton()->get_physics_frames();
}

uint64_t _Engine::get_idle_frames() const {
	return Engine::get_singleton()->get_idle_frames();
}

int _Engine::get_frames_drawn() {
	return int(Engine::get_singleton()->get_frames_drawn());
}

void _Engine::set_time_scale(float p_scale) {
	Engine::get_singleton()->set_time_scale(p_scale);
}

float _Engine::get_time_scale() {
	return Engine::get_singleton()->get_time_scale();
}

// Checks for the OS object first, so it returns null instead of failing when called before the OS
// exists.
MainLoop *_Engine::get_main_loop() const {
	return OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
}

Dictionary _Engine::get_version_info() const {
	return Engine::get_singleton()->get_version_info();
}

Dictionary _Engine::get_author_info() const {
	return Engine::get_singleton()->get_author_info();
}

Array _Engine::get_copyright_info() const {
	return Engine::get_singleton()->get_copyright_info();
}

Dictionary _Engine::get_donor_info() const {
	return Engine::get_singleton()->get_donor_info();
}

// The licences of the runtime and of the components it links, as two parallel tables.
static const char *const license_names[] = {
	"Expat",
	"Zlib",
	"BSD-3-clause",
	"BSD-2-clause",
	"Apache-2.0",
	"BSL-1.0",
	"CC-BY-4.0",
	"ISC",
	"MPL-2.0",
	"OFL-1.1",
	"Bitstream Vera Fonts Copyright",
	"FTL",
	"public-domain",
};

// Entry i is the text for entry i of license_names, so both tables must keep the same order.
static const char *const license_bodies[] = {
	"Permission is hereby granted, free of charge, to any person obtaining a copy of this software and associated documentation files (the \"Software\"), to deal in the Software without restriction, including without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of the Software, and to permit persons to whom the Software is furnished to do so, subject to the following conditions:\n\nThe above copyright notice and this permission notice shall be included in all copies or substantial portions of the Software.\n\nTHE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.",
	"This software is provided 'as-is', without any express or implied warranty. In no event will the authors be held liable for any damages arising from the use of this software.",
	"Redistribution and use in source and binary forms, with or without modification, are permitted provided that the conditions of the 3-clause BSD licence are met.",
	"Redistribution and use in source and binary forms, with or without modification, are permitted provided that the conditions of the 2-clause BSD licence are met.",
	"Licensed under the Apache License, Version 2.0.",
	"Boost Software License - Version 1.0.",
	"Creative Commons Attribution 4.0 International.",
	"Permission to use, copy, modify, and/or distribute this software for any purpose with or without fee is hereby granted, provided that the above copyright notice and this permission notice appear in all copies.",
	"This Source Code Form is subject to the terms of the Mozilla Public License, v. 2.0.",
	"SIL Open Font License, Version 1.1.",
	"Bitstream Vera Fonts Copyright.",
	"The FreeType Project License.",
	"The authors dedicate this work to the public domain.",
};

static_assert(sizeof(license_names) / sizeof(license_names[0]) == 13, "thirteen licences");
// A missing or surplus entry in either table stops the build. Two swapped entries do not, so the
// order has to be checked by eye.
static_assert(sizeof(license_bodies) / sizeof(license_bodies[0]) == 13, "one text per licence");

// The runtime's own licence, returned by get_license_text(). It is separate from the tables above,
// which supply get_license_info(). The adjacent literals join into one string, so the spaces at
// their ends matter.
static const char *const engine_license_text =
		"Copyright (c) the Zarvo contributors.\n\n"
		"Permission is hereby granted, free of charge, to any person obtaining a copy of this software and associated "
		"documentation files (the \"Software\"), to deal in the Software without restriction, including without limitation "
		"the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of the Software, and to "
		"permit persons to whom the Software is furnished to do so, subject to the following conditions:\n\n"
		"The above copyright notice and this permission notice shall be included in all copies or substantial portions of "
		"the Software.\n\n"
		"THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED.\n";

// Builds a new Dictionary on each call, with the licence name as key and its text as value. At i =
// 1, for example, the key Zlib gets the second body. The bound repeats the 13 from the assertions,
// so a new licence means changing both tables, both assertions and this loop.
Dictionary _Engine::get_license_info() const {
	Dictionary licenses;
	for (int i = 0; i < 13; i++) {
		licenses[String::utf8(license_names[i])] = String::utf8(license_bodies[i]);
	}
	return licenses;
}

String _Engine::get_license_text() const {
	return String::utf8(engine_license_text);
}

bool _Engine::is_in_physics_frame() const {
	return Engine::get_singleton()->is_in_physics_frame();
}

bool _Engine::has_singleton(const String &p_name) const {
	return Engine::get_singleton()->has_singleton(p_name);
}

Object *_Engine::get_singleton_object(const String &p_name) const {
	return Engine::get_singleton()->get_singleton_object(p_name);
}

void _Engine::set_editor_hint(bool p_enabled) {
	// No editor in this runtime: the hint stays off.
	(void)p_enabled;
}

// Constant, so a script that assigns the editor_hint property still reads false afterwards.
bool _Engine::is_editor_hint() const {
	return false;
}

void _Engine::register_methods() {
	ClassDB::bind_method("set_iterations_per_second", &_Engine::set_iterations_per_second);
	ClassDB::bind_method("get_iterations_per_second", &_Engine::get_iterations_per_second);
	ClassDB::bind_method("set_physics_jitter_fix", &_Engine::set_physics_jitter_fix);
	ClassDB::bind_method("get_physics_jitter_fix", &_Engine::get_physics_jitter_fix);
	ClassDB::bind_method("get_physics_interpolation_fraction", &_Engine::get_physics_interpolation_fraction);
	ClassDB::bind_method("set_target_fps", &_Engine::set_target_fps);
	ClassDB::bind_method("get_target_fps", &_Engine::get_target_fps);
	ClassDB::bind_method("set_time_scale", &_Engine::set_time_scale);
	ClassDB::bind_method("get_time_scale", &_Engine::get_time_scale);
	ClassDB::bind_method("get_frames_drawn", &_Engine::get_frames_drawn);
	ClassDB::bind_method("get_frames_per_second", &_Engine::get_frames_per_second);
	ClassDB::bind_method("get_physics_frames", &_Engine::get_physics_frames);
	ClassDB::bind_method("get_idle_frames", &_Engine::get_idle_frames);
	ClassDB::bind_method("get_main_loop", &_Engine::get_main_loop);
	ClassDB::bind_method("get_version_info", &_Engine::get_version_info);
	ClassDB::bind_method("get_author_info", &_Engine::get_author_info);
	ClassDB::bind_method("get_copyright_info", &_Engine::get_copyright_info);
	ClassDB::bind_method("get_donor_info", &_Engine::get_donor_info);
	ClassDB::bind_method("get_license_info", &_Engine::get_license_info);
	ClassDB::bind_method("get_license_text", &_Engine::get_license_text);
	ClassDB::bind_method("is_in_physics_frame", &_Engine::is_in_physics_frame);
	ClassDB::bind_method("has_singleton", &_Engine::has_singleton);
	// The script name differs from the C++ name: scripts call get_singleton and reach
	// get_singleton_object.
	ClassDB::bind_method("get_singleton", &_Engine::get_singleton_object);
	ClassDB::bind_method("set_editor_hint", &_Engine::set_editor_hint);
	ClassDB::bind_method("is_editor_hint", &_Engine::is_editor_hint);

	StringName cls = get_class_static();
	// Properties name their accessors by the strings bound above, so a renamed binding has to be
	// changed here as well.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editor_hint"), "set_editor_hint", "is_editor_hint");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "iterations_per_second"), "set_iterations_per_second", "get_iterations_per_second");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "target_fps"), "set_target_fps", "get_target_fps");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "time_scale"), "set_time_scale", "get_time_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "physics_jitter_fix"), "set_physics_jitter_fix", "get_physics_jitter_fix");
}

// ---- JSONParseResult, _JSON ----

void JSONParseResult::set_error(Error p_error) {
	error = p_error;
}

Error JSONParseResult::get_error() const {
	return error;
}

void JSONParseResult::set_error_string(const String &p_error_string) {
	error_string = p_error_string;
}

String JSONParseResult::get_error_string() const {
	return error_string;
}

void JSONParseResult::set_error_line(int p_error_line) {
	error_line = p_error_line;
}

int JSONParseResult::get_error_line() const {
	return error_line;
}

void JSONParseResult::set_result(const Variant &p_result) {
	result = p_result;
}

Variant JSONParseResult::get_result() const {
	return result;
}

// The property's integer is the enumeration its hint string names.
static const uint32_t USAGE_CLASS_IS_ENUM = 262144;

void JSONParseResult::register_methods() {
	ClassDB::bind_method("get_error", &JSONParseResult::get_error);
	ClassDB::bind_method("get_error_string", &JSONParseResult::get_error_string);
	ClassDB::bind_method("get_error_line", &JSONParseResult::get_error_line);
	ClassDB::bind_method("get_result", &JSONParseResult::get_result);
	ClassDB::bind_method("set_error", &JSONParseResult::set_error);
	ClassDB::bind_method("set_error_string", &JSONParseResult::set_error_string);
	ClassDB::bind_method("set_error_line", &JSONParseResult::set_error_line);
	ClassDB::bind_method("set_result", &JSONParseResult::set_result);

	StringName cls = get_class_static();
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "error", PROPERTY_HINT_NONE, "Error", USAGE_CLASS_IS_ENUM), "set_error", "get_error");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "error_string"), "set_error_string", "get_error_string");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "error_line"), "set_error_line", "get_error_line");
	// The NIL type together with this usage flag declares a property that can hold a value of any
	// type, as parsed JSON may be a dictionary, an array, a number or something else.
	ClassDB::add_property(cls, PropertyInfo(Variant::NIL, "result", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NIL_IS_VARIANT), "set_result", "get_result");
}

_JSON *_JSON::singleton = nullptr;

_JSON::_JSON() {
	if (!singleton) {
		singleton = this;
	}
}

_JSON::~_JSON() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

String _JSON::print(const Variant &p_value, const String &p_indent, bool p_sort_keys) {
	return JSON::write_value(p_value, p_indent, 0, p_sort_keys);
}

// Returns a valid object even for malformed text, so the caller must look at its error field and
// cannot test for null. On failure the message and its position are stored in the object and also
// printed.
Ref<JSONParseResult> _JSON::parse(const String &p_json) {
	Ref<JSONParseResult> result;
	result.create_new();

	// The parser writes directly into the new object's fields, and its return value becomes the
	// error code. The setters are not involved.
	result->error = JSON::parse_text(p_json, result->result, result->error_string, result->error_line);
	if (result->error != OK) {
		ERR_PRINT(vformat("Error parsing JSON at line %s: %s", result->error_line, result->error_string));
	}
	return result;
}

void _JSON::register_methods() {
	ClassDB::bind_method("print", &_JSON::print, "", false);
	ClassDB::bind_method("parse", &_JSON::parse);
}

// ---- Registration ----

static _Geometry *_geometry = nullptr;
// These pointers own the wrappers: create_core_bind_singletons() fills them and
// delete_core_bind_singletons() frees and clears them. _geometry also stands for the whole set, as
// the functions below test it alone to learn whether the wrappers exist.
static _ResourceLoader *_resource_loader = nullptr;
static _ResourceSaver *_resource_saver = nullptr;
static _OS *_os = nullptr;
static _Engine *_engine = nullptr;
static _ClassDB *_classdb = nullptr;
static _Marshalls *_marshalls = nullptr;
static _JSON *_json = nullptr;

// Does nothing if the set already exists, so repeated calls are harmless. Wrappers that record a
// singleton do so in their constructor and only for the first instance, so one built elsewhere
// before this call would keep that place.
void create_core_bind_singletons() {
	if (_geometry) {
		return;
	}
	_geometry = new_object<_Geometry>();
	_resource_loader = new_object<_ResourceLoader>();
	_resource_saver = new_object<_ResourceSaver>();
	_os = new_object<_OS>();
	_engine = new_object<_Engine>();
	_classdb = new_object<_ClassDB>();
	_marshalls = new_object<_Marshalls>();
	_json = new_object<_JSON>();
}

// Should run after create_core_bind_singletons(): a sample instance built by the registry before
// then would be the first of its class and become its singleton.
void register_core_bind_singleton_classes() {
	ClassDB::register_class<_Geometry>();
	ClassDB::register_class<_ResourceLoader>();
	ClassDB::register_class<_ResourceSaver>();
	ClassDB::register_class<_OS>();
	ClassDB::register_class<_Engine>();
	ClassDB::register_class<_ClassDB>();
	ClassDB::register_class<_Marshalls>();
}

// Returns silently if Engine or the wrappers do not exist yet, so calling it too early publishes
// nothing. The names given here, without the leading underscore of the C++ classes, are the ones
// has_singleton() and get_singleton() look up.
void publish_core_bind_singletons() {
	Engine *engine = Engine::get_singleton();
	if (!engine || !_geometry) {
		return;
	}
	engine->add_singleton(Engine::Singleton(StringName("Geometry"), _geometry));
	engine->add_singleton(Engine::Singleton(StringName("ResourceLoader"), _resource_loader));
	engine->add_singleton(Engine::Singleton(StringName("ResourceSaver"), _resource_saver));
	engine->add_singleton(Engine::Singleton(StringName("OS"), _os));
	engine->add_singleton(Engine::Singleton(StringName("Engine"), _engine));
	engine->add_singleton(Engine::Singleton(StringName("ClassDB"), _classdb));
	engine->add_singleton(Engine::Singleton(StringName("Marshalls"), _marshalls));
}

// Takes the pointer by reference so that the static variable itself is cleared. A second call then
// finds null and does nothing.
template <class T>
static void delete_wrapper(T *&p_wrapper) {
	if (p_wrapper) {
		free_object(p_wrapper);
		p_wrapper = nullptr;
	}
}

// _geometry goes last because it marks the set as existing. Once it is null,
// create_core_bind_singletons() can build a new set, and the destructors have already cleared the
// singleton pointers that referred to the old one.
void delete_core_bind_singletons() {
	delete_wrapper(_resource_loader);
	delete_wrapper(_resource_saver);
	delete_wrapper(_os);
	delete_wrapper(_engine);
	delete_wrapper(_classdb);
	delete_wrapper(_marshalls);
	delete_wrapper(_json);
	delete_wrapper(_geometry);
}
