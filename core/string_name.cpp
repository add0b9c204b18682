#include "core/string_name.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

#include "core/os/memory.h"
#include "core/os/memory_pool_count.h"
#include "core/os/os.h"
#include "core/print_string.h"

StringName::_Data *StringName::_table[StringName::STRING_TABLE_LEN] = {};
bool StringName::configured = false;
bool StringName::torn_down = false;

namespace {

// The lock of the table and of every chain link. It is held for a chain walk and a link
// or two, so a waiter spins (yielding the processor after a while) rather than sleeping
// in the kernel. Recursive: a report made while it is held (a failed allocation, an
// orphan printed by cleanup) may reach handlers that intern names on the same thread.
// It is constant-initialised and has no destructor, so names in static storage may be
// made before any constructor runs and released after main returns.
class NameLock {
	std::atomic<const void *> owner{ nullptr };
	uint32_t depth = 0; // Written only by the owner.

	// An address unique to the calling thread among the running threads.
	static const void *self() {
		static thread_local char tag;
		return &tag;
	}

public:
	void lock() {
		const void *me = self();
		if (owner.load(std::memory_order_relaxed) == me) {
			depth++; // Only this thread stores its own address there.
			return;
		}
		int spins = 0;
		while (true) {
			const void *expected = nullptr;
			if (owner.compare_exchange_weak(expected, me, std::memory_order_acquire, std::memory_order_relaxed)) {
				break;
			}
			while (owner.load(std::memory_order_relaxed) != nullptr) {
				if (++spins >= 64) {
					spins = 0;
					std::this_thread::yield();
				}
			}
		}
		depth = 1;
	}

	void unlock() {
		if (--depth == 0) {
			owner.store(nullptr, std::memory_order_release);
		}
	}
};

NameLock name_lock_storage;

class NameLockHold {
public:
	NameLockHold() { name_lock_storage.lock(); }
	~NameLockHold() { name_lock_storage.unlock(); }
	NameLockHold(const NameLockHold &) = delete;
	NameLockHold &operator=(const NameLockHold &) = delete;
};

} // namespace

// The records' pool. Names are interned by the thousand while classes register and most
// live until exit, so their records are cut from slabs of the engine heap rather than
// asked of the heap one by one; each counts as a live engine block all the same. Every
// use is under the name lock. Sizes go in steps of 16 bytes, and a freed record goes on the
// list of its size, which is taken from first. The slabs stay while any record lives and
// go with the last one once the table is torn down. Under a sanitizer every record is a
// heap block of its own, so that the sanitizer sees each one.
#if defined(__SANITIZE_ADDRESS__)
#define ZARVO_NAME_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define ZARVO_NAME_POOL 0
#endif
#endif
#ifndef ZARVO_NAME_POOL
#define ZARVO_NAME_POOL 1
#endif

namespace {

constexpr size_t NAME_POOL_GRAIN = 16;
constexpr size_t NAME_POOL_SIZES = 16; // Records of up to 256 bytes.
// Below the size from which the heap maps blocks apart: slabs come from the heap's
// growing end, so later records lie above earlier ones, as the heap's own blocks did
// (names order by record address).
constexpr size_t NAME_POOL_SLAB = 65536;
// Where records start in a slab: after the link to the slab before.
constexpr size_t NAME_POOL_SLAB_START = 16;

struct NamePoolFree {
	NamePoolFree *next;
};

// Zero-initialised before any constructor runs and never destroyed: records may be freed
// after main returns.
struct NamePool {
	NamePoolFree *freed[NAME_POOL_SIZES];
	uint8_t *next; // The unused rest of the newest slab.
	uint8_t *end;
	void *slabs; // The newest slab; each starts with a link to the one before.
	size_t live;
	// While a ReleaseRun holds the lock, freed records are counted off here and given to
	// the engine's block count once, when the outermost run ends.
	uint32_t run_depth;
	int64_t run_freed;
};

NamePool name_pool;

void name_pool_free_slabs() {
	while (name_pool.slabs) {
		void *previous = *static_cast<void **>(name_pool.slabs);
		memory_count_pool_blocks(1); // The slab was not counted, its records were.
		Memory::free_static(name_pool.slabs, false);
		name_pool.slabs = previous;
	}
	for (size_t i = 0; i < NAME_POOL_SIZES; i++) {
		name_pool.freed[i] = nullptr;
	}
	name_pool.next = nullptr;
	name_pool.end = nullptr;
}

} // namespace

void *StringName::_alloc_record(size_t p_bytes, uint8_t &r_pool_size) {
	r_pool_size = 0;
#if ZARVO_NAME_POOL
	const size_t index = (p_bytes + NAME_POOL_GRAIN - 1) / NAME_POOL_GRAIN - 1;
	if (index < NAME_POOL_SIZES) {
		void *mem = name_pool.freed[index];
		if (mem) {
			name_pool.freed[index] = name_pool.freed[index]->next;
		} else {
			const size_t bytes = (index + 1) * NAME_POOL_GRAIN;
			if (size_t(name_pool.end - name_pool.next) < bytes) {
				void *slab = Memory::alloc_static(NAME_POOL_SLAB, false);
				if (slab) {
					memory_count_pool_blocks(-1);
					*static_cast<void **>(slab) = name_pool.slabs;
					name_pool.slabs = slab;
					name_pool.next = static_cast<uint8_t *>(slab) + NAME_POOL_SLAB_START;
					name_pool.end = static_cast<uint8_t *>(slab) + NAME_POOL_SLAB;
				}
			}
			if (size_t(name_pool.end - name_pool.next) >= bytes) {
				mem = name_pool.next;
				name_pool.next += bytes;
			}
		}
		if (mem) {
			name_pool.live++;
			memory_count_pool_blocks(1);
			r_pool_size = uint8_t(index + 1);
			return mem;
		}
	}
#endif
	return Memory::alloc_static(p_bytes, false);
}

void StringName::_free_record(_Data *p_data) {
	const uint8_t pool_size = p_data->pool_size;
	p_data->~_Data();
	if (!pool_size) {
		Memory::free_static(p_data, false);
		return;
	}
	NamePoolFree *freed = reinterpret_cast<NamePoolFree *>(p_data);
	freed->next = name_pool.freed[pool_size - 1];
	name_pool.freed[pool_size - 1] = freed;
	if (name_pool.run_depth) {
		name_pool.run_freed++;
	} else {
		memory_count_pool_blocks(-1);
	}
	if (--name_pool.live == 0 && torn_down) {
		name_pool_free_slabs();
	}
}

// String::hash's value (from 5381, h * 33 plus each character as a signed value), four
// characters a step: the same sum in fewer instructions, for the many thousands of names
// interned at start.
template <class C>
static uint32_t text_hash(const C *p_chars, size_t p_length) {
	uint32_t h = 5381u;
	size_t i = 0;
	for (; i + 4 <= p_length; i += 4) {
		h = h * 1185921u + uint32_t(CharType(p_chars[i])) * 35937u + uint32_t(CharType(p_chars[i + 1])) * 1089u +
				uint32_t(CharType(p_chars[i + 2])) * 33u + uint32_t(CharType(p_chars[i + 3]));
	}
	for (; i < p_length; i++) {
		h = h * 33u + uint32_t(CharType(p_chars[i]));
	}
	return h;
}

static uint32_t text_hash(const char *p_text, size_t p_length) {
	return text_hash(reinterpret_cast<const signed char *>(p_text), p_length);
}

bool StringName::_ref(_Data *p_data) {
	uint32_t count = __atomic_load_n(&p_data->refcount, __ATOMIC_SEQ_CST);
	while (true) {
		// A count of 0 belongs to a record being freed, and one at the top would wrap.
		if (count == 0 || count == UINT32_MAX) {
			return false;
		}
		if (__atomic_compare_exchange_n(&p_data->refcount, &count, count + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
			return true;
		}
	}
}

void StringName::fill_once(const StringName &p_name) {
	if (filled()) {
		return;
	}
	// One writer, once: a reader that found the name filled reads it without any further
	// atomic access, so a second thread must not even try to write it (an exchange that
	// fails still counts as a write beside those reads).
	static std::mutex fill_mutex;
	std::lock_guard<std::mutex> lock(fill_mutex);
	if (filled()) {
		return;
	}
	_Data *data = p_name._data;
	if (!data || !_ref(data)) {
		return;
	}
	__atomic_store_n(&_data, data, __ATOMIC_RELEASE);
}

void StringName::_release(_Data *p_data) {
	// Dropping a reference that is not the last needs no lock.
	uint32_t count = __atomic_load_n(&p_data->refcount, __ATOMIC_SEQ_CST);
	while (count > 1) {
		if (__atomic_compare_exchange_n(&p_data->refcount, &count, count - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
			return;
		}
	}

	// The last reference: dropping it and unlinking the record happen under the lock, so an
	// interning of the same text never meets a dying record and never makes a second one.
	bool chain_broken = false;
	{
		NameLockHold lock;
		if (__atomic_sub_fetch(&p_data->refcount, 1, __ATOMIC_SEQ_CST) > 0) {
			return; // A copy was made while this thread waited for the lock.
		}

		if (p_data->in_table) {
			_Data *prev = p_data->prev;
			if (prev) {
				prev->next = p_data->next;
			} else if (_table[p_data->idx] == p_data) {
				_table[p_data->idx] = p_data->next;
			} else {
				// The chain is inconsistent. Its head belongs to another record and stays;
				// only an entry that still leads here is pointed past this record, so that
				// nothing in the table refers to it once it is freed.
				chain_broken = true;
				for (_Data *d = _table[p_data->idx]; d; d = d->next) {
					if (d->next == p_data) {
						d->next = p_data->next;
						prev = d;
						break;
					}
				}
			}
			if (p_data->next) {
				p_data->next->prev = prev;
			}
		}

		_free_record(p_data);
	}
	// Reported outside the name lock: error handlers may intern names under the global lock.
	if (chain_broken) {
		report_error("unref", "core/string_name", 95, "BUG!");
	}
}

StringName::ReleaseRun::ReleaseRun() {
	name_lock_storage.lock();
	name_pool.run_depth++;
}

StringName::ReleaseRun::~ReleaseRun() {
	if (--name_pool.run_depth == 0 && name_pool.run_freed) {
		memory_count_pool_blocks(-name_pool.run_freed);
		name_pool.run_freed = 0;
	}
	name_lock_storage.unlock();
}

void StringName::setup() {
	ERR_FAIL_COND_AT("core/string_name", 52, configured);
	NameLockHold lock;
	for (int i = 0; i < STRING_TABLE_LEN; i++) {
		_table[i] = nullptr;
	}
	torn_down = false;
	configured = true;
}

void StringName::cleanup() {
	NameLockHold lock;

	OS *os = OS::get_singleton();
	const bool verbose = os && os->is_stdout_verbose();
	int lost = 0;
	for (int i = 0; i < STRING_TABLE_LEN; i++) {
		while (_table[i]) {
			_Data *d = _table[i];
			if (verbose) {
				output_line("Orphan StringName: " + d->get_name());
			}
			_table[i] = d->next;
			// Names still holding the record keep it valid: it is detached, not freed, and
			// their last release frees it.
			d->prev = nullptr;
			d->next = nullptr;
			d->in_table = false;
			lost++;
		}
	}

	if (lost) {
		char count[16];
		snprintf(count, sizeof(count), "%d", lost);
		output_verbose(String("StringName: ") + count + " unclaimed string names at exit.");
	}

	// Interning needs the table: from here on it reports, as before setup.
	configured = false;
	torn_down = true;
	if (name_pool.live == 0) {
		name_pool_free_slabs();
	}
}

// A record's text against 8-bit text or a String, without building either side anew.
bool StringName::_text_equals(const _Data *p_data, const char *p_text) {
	// Static text is often compared with the very literal it was interned from.
	return p_data->cname ? (p_data->cname == p_text || strcmp(p_data->cname, p_text) == 0) : p_data->name == p_text;
}

bool StringName::_text_equals(const _Data *p_data, const String &p_text) {
	return p_data->cname ? p_text == p_data->cname : p_data->name == p_text;
}

bool StringName::_text_equals(const _Data *p_data, const _Chars &p_text) {
	if (p_data->cname) {
		const signed char *c = reinterpret_cast<const signed char *>(p_data->cname);
		for (int i = 0; i < p_text.len; i++) {
			if (c[i] == 0 || CharType(c[i]) != p_text.ptr[i]) {
				return false;
			}
		}
		return c[p_text.len] == 0;
	}
	return p_data->name.length() == p_text.len && memcmp(p_data->name.ptr(), p_text.ptr, sizeof(CharType) * p_text.len) == 0;
}

template <class T>
void StringName::_intern(const T &p_text, uint32_t p_hash, const char *p_static, size_t p_length) {
	NameLockHold lock;

	const uint32_t idx = p_hash & STRING_TABLE_MASK;
	_Data *found = _table[idx];
	while (found) {
		if (found->hash == p_hash && _text_equals(found, p_text)) {
			break;
		}
		found = found->next;
	}
	if (found && _ref(found)) {
		_data = found;
		return;
	}

	// 8-bit text without a static copy lives right behind its record, in the same block:
	// one allocation, and it reads exactly as static text does (signed bytes).
	constexpr bool narrow = std::is_same<T, const char *>::value;
	size_t text_bytes = 0;
	if constexpr (narrow) {
		if (!p_static) {
			text_bytes = p_length + 1;
		}
	}
	uint8_t pool_size = 0;
	void *mem = _alloc_record(sizeof(_Data) + text_bytes, pool_size);
	if (!mem) {
		return; // Reported by the allocator; the name stays empty.
	}
	_Data *d = new (mem) _Data;
	d->pool_size = pool_size;
	d->refcount = 1;
	d->cname = p_static;
	if constexpr (narrow) {
		if (!p_static) {
			char *inline_text = reinterpret_cast<char *>(d + 1);
			memcpy(inline_text, p_text, text_bytes);
			d->cname = inline_text;
		}
	} else {
		if (!p_static) {
			d->name = p_text;
		}
	}
	d->hash = p_hash;
	d->idx = idx;
	d->in_table = true;
	d->prev = nullptr;
	d->next = _table[idx];
	if (_table[idx]) {
		_table[idx]->prev = d;
	}
	_table[idx] = d;
	_data = d;
}

// The copy constructor's and unref's own routines: their reports carry those names.
void StringName::_copy_from(const StringName &p_name) {
	if (unlikely(!configured)) {
		report_error("StringName", "core/string_name", 151, "Condition \"!configured\" is true.");
		return;
	}
	if (p_name._data && _ref(p_name._data)) {
		_data = p_name._data;
	}
}

StringName::StringName(const char *p_name) {
	ERR_FAIL_COND_AT("core/string_name", 161, !configured);
	if (!p_name || p_name[0] == 0) {
		return;
	}
	const size_t length = strlen(p_name);
	_intern(p_name, text_hash(p_name, length), nullptr, length);
}

StringName::StringName(const CharType *p_chars, int p_len) {
	ERR_FAIL_COND_AT("core/string_name", 257, !configured);
	if (!p_chars || p_len <= 0) {
		return;
	}
	_intern(_Chars{ p_chars, p_len }, text_hash(p_chars, size_t(p_len)), nullptr);
}

StringName::StringName(const StaticCString &p_static_string) {
	ERR_FAIL_COND_AT("core/string_name", 210, !configured);
	ERR_FAIL_COND_AT("core/string_name", 212, !p_static_string.ptr || !p_static_string.ptr[0]);
	const size_t length = strlen(p_static_string.ptr);
	_intern(p_static_string.ptr, text_hash(p_static_string.ptr, length), p_static_string.ptr, length);
}

StringName::StringName(const String &p_name) {
	ERR_FAIL_COND_AT("core/string_name", 257, !configured);
	if (p_name.empty()) {
		return;
	}
	_intern(p_name, text_hash(p_name.c_str(), size_t(p_name.length())), nullptr);
}

void StringName::_unref_slow() {
	if (unlikely(!configured)) {
		if (torn_down) {
			// Outlived the table: only a detached record can be held, and it is released
			// without the table.
			if (_data) {
				_release(_data);
				_data = nullptr;
			}
			return;
		}
		report_error("unref", "core/string_name", 86, "Condition \"!configured\" is true.");
		return;
	}
	if (_data) {
		_release(_data);
	}
	_data = nullptr;
}

bool StringName::operator==(const char *p_name) const {
	if (!_data) {
		return !p_name || p_name[0] == 0;
	}
	return _text_equals(_data, p_name ? p_name : "");
}

bool StringName::operator==(const String &p_name) const {
	if (!_data) {
		return p_name.empty();
	}
	return _text_equals(_data, p_name);
}

bool StringName::begins_with(const char *p_prefix) const {
	// As for a String: the empty text begins with nothing.
	if (!_data || !p_prefix) {
		return false;
	}
	if (_data->cname) {
		return strncmp(_data->cname, p_prefix, strlen(p_prefix)) == 0;
	}
	return _data->name.begins_with(p_prefix);
}

StringName::operator String() const {
	if (!_data) {
		return String();
	}
	if (_data->cname) {
		return String(_data->cname);
	}
	return _data->name;
}

StringName static_string_name(const char *p_static) {
	if (p_static && p_static[0] == 0) {
		return StringName();
	}
	return StringName(StaticCString::create(p_static));
}

// Reads the characters of a name in place, whichever form its text is kept in.
class NameCharReader {
	const char *cname = "";
	const CharType *chars = nullptr;

public:
	explicit NameCharReader(const char *p_cname, const CharType *p_chars) {
		if (p_cname) {
			cname = p_cname;
		} else if (p_chars) {
			chars = p_chars;
			cname = nullptr;
		}
	}
	_FORCE_INLINE_ CharType operator[](int p_index) const {
		return cname ? CharType(static_cast<signed char>(cname[p_index])) : chars[p_index];
	}
};

bool StringName::AlphabeticalLess::operator()(const StringName &p_a, const StringName &p_b) const {
	const NameCharReader a(p_a._data ? p_a._data->cname : "", p_a._data ? p_a._data->name.c_str() : nullptr);
	const NameCharReader b(p_b._data ? p_b._data->cname : "", p_b._data ? p_b._data->name.c_str() : nullptr);
	for (int i = 0;; i++) {
		const CharType ca = a[i];
		const CharType cb = b[i];
		if (ca == 0 && cb == 0) {
			return false;
		} else if (ca == 0) {
			return true;
		} else if (cb == 0) {
			return false;
		} else if (ca < cb) {
			return true;
		} else if (ca > cb) {
			return false;
		}
	}
}
