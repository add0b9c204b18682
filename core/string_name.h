#ifndef ZARVO_STRING_NAME_H
#define ZARVO_STRING_NAME_H

// Interned names. Each distinct text lives once in a process-wide table of shared,
// reference-counted records, and a StringName is a pointer to one of them, so comparing
// and hashing names costs one pointer or one integer. The empty name has no record.
//
// The table exists between StringName::setup and StringName::cleanup. Before setup every
// constructor only reports; names still alive after cleanup keep their records, which
// are freed by their last release.

#include "core/ustring.h"

// A text that stays valid for the whole run (a literal); the name keeps the pointer
// instead of copying the text.
struct StaticCString {
	const char *ptr = nullptr;
	static StaticCString create(const char *p_ptr) {
		StaticCString s;
		s.ptr = p_ptr;
		return s;
	}
};

class StringName {
	friend class StringNameTestAccess;

	// About 12,500 names live after a start-up: with over twice as many buckets most chains
	// hold one record, so an interning reads no record but the one it finds.
	enum {
		STRING_TABLE_BITS = 15,
		STRING_TABLE_LEN = 1 << STRING_TABLE_BITS,
		STRING_TABLE_MASK = STRING_TABLE_LEN - 1,
	};

	// Laid out without padding holes: records are made by the thousand at start, and the
	// 8 bytes the holes took move many of them down a size class of the name pool.
	struct _Data {
		uint32_t refcount = 0; // Changed only atomically; raised only while above 0.
		uint32_t hash = 0;
		// The 8-bit text, when there is one: static, or a copy right behind the record.
		const char *cname = nullptr;
		String name; // The text otherwise.
		_Data *prev = nullptr;
		_Data *next = nullptr;
		uint32_t idx = 0; // Bucket: hash & STRING_TABLE_MASK.
		bool in_table = false; // False once the table's cleanup has let go of the record.
		uint8_t pool_size = 0; // The record's size class in the name pool; 0: a heap block.

		String get_name() const { return cname ? String(cname) : name; }
	};
	static_assert(sizeof(void *) != 8 || sizeof(_Data) <= 48, "a name record stays within 48 bytes");

	static _Data *_table[STRING_TABLE_LEN];
	static bool configured;
	// Set by cleanup: from then on a release frees detached records without the table.
	static bool torn_down;

	_Data *_data = nullptr;

	// Looks p_text up under the name lock and shares or creates its record; p_length is
	// the length of 8-bit text.
	template <class T>
	void _intern(const T &p_text, uint32_t p_hash, const char *p_static, size_t p_length = 0);
	static bool _text_equals(const _Data *p_data, const char *p_text);
	static bool _text_equals(const _Data *p_data, const String &p_text);
	// A run of characters inside a longer text, made into a String only for a new record.
	struct _Chars {
		const CharType *ptr;
		int len;
		operator String() const { return String(ptr, len); }
	};
	static bool _text_equals(const _Data *p_data, const _Chars &p_text);
	// A record's room (p_bytes, under the name lock), and giving it back with the record.
	static void *_alloc_record(size_t p_bytes, uint8_t &r_pool_size);
	static void _free_record(_Data *p_data);
	static bool _ref(_Data *p_data);
	static void _release(_Data *p_data);
	// The common case of _ref and _release, inline: one attempt, for a count that may
	// change without the lock. False leaves the count as it was, for the full routine.
	static _FORCE_INLINE_ bool _ref_once(_Data *p_data) {
		uint32_t count = __atomic_load_n(&p_data->refcount, __ATOMIC_SEQ_CST);
		// Neither a record being freed (0) nor a count about to wrap.
		return count - 1u < UINT32_MAX - 1u &&
				__atomic_compare_exchange_n(&p_data->refcount, &count, count + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
	}
	static _FORCE_INLINE_ bool _release_once(_Data *p_data) {
		uint32_t count = __atomic_load_n(&p_data->refcount, __ATOMIC_SEQ_CST);
		// The last reference is dropped under the name lock, by _release.
		return count > 1 &&
				__atomic_compare_exchange_n(&p_data->refcount, &count, count - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
	}
	void _copy_from(const StringName &p_name);
	void _unref_slow();

public:
	// Whether the first name orders before the second by their characters, for lists
	// shown in alphabetical order. 8-bit text compares as signed bytes, so bytes 0x80 to
	// 0xFF order before every 7-bit character; the empty name is the empty text.
	struct AlphabeticalLess {
		bool operator()(const StringName &p_a, const StringName &p_b) const;
	};

	static void setup();
	static void cleanup();

	// Holds the name lock for a run of many releases on this thread, such as a registry
	// letting go of all its names: each last release then takes the lock without waiting,
	// and the records freed are counted off the engine's live blocks once, when the run
	// ends. Other threads making or dropping a last name wait for the run to end, so
	// nothing done during it may wait for another thread.
	class ReleaseRun {
	public:
		ReleaseRun();
		~ReleaseRun();
		ReleaseRun(const ReleaseRun &) = delete;
		ReleaseRun &operator=(const ReleaseRun &) = delete;
	};

	StringName() {}
	// Copies and releases are inline: names are copied into every connection, emission
	// and table entry, and most copies and releases are not the first or last.
	StringName(const StringName &p_name) {
		if (likely(configured)) {
			_Data *data = p_name._data;
			if (!data) {
				return;
			}
			if (likely(_ref_once(data))) {
				_data = data;
				return;
			}
		}
		_copy_from(p_name);
	}
	StringName(const char *p_name);
	StringName(const String &p_name);
	// The name of p_len characters with no 0 among them, without building a String first.
	StringName(const CharType *p_chars, int p_len);
	StringName(const StaticCString &p_static_string);
	// An empty name holds nothing to release: only one outliving the table's set-up is
	// reported.
	~StringName() {
		if (_data || unlikely(!configured)) {
			unref();
		}
	}

	void unref() {
		if (likely(configured)) {
			_Data *data = _data;
			if (!data) {
				return;
			}
			if (likely(_release_once(data))) {
				_data = nullptr;
				return;
			}
		}
		_unref_slow();
	}
	void operator=(const StringName &p_name) {
		_Data *data = p_name._data;
		if (_data == data) {
			return;
		}
		unref();
		if (_data) {
			return; // Used before setup: the report is made and the value stays as it was.
		}
		if (data && (likely(_ref_once(data)) || _ref(data))) {
			_data = data;
		}
	}

	// For a name filled in lazily by readers that may run on several threads at once:
	// the first share of p_name stays and every later or racing one is dropped. While
	// threads may race, touch the name only through `fill_once` and `filled`.
	void fill_once(const StringName &p_name);
	_FORCE_INLINE_ bool filled() const { return __atomic_load_n(&_data, __ATOMIC_ACQUIRE) != nullptr; }

	_FORCE_INLINE_ bool operator==(const StringName &p_name) const { return _data == p_name._data; }
	_FORCE_INLINE_ bool operator!=(const StringName &p_name) const { return _data != p_name._data; }
	// Record addresses: stable within one run, not alphabetical.
	_FORCE_INLINE_ bool operator<(const StringName &p_name) const { return _data < p_name._data; }

	bool operator==(const char *p_name) const;
	bool operator!=(const char *p_name) const { return !(*this == p_name); }
	bool operator==(const String &p_name) const;
	bool operator!=(const String &p_name) const { return !(*this == p_name); }

	_FORCE_INLINE_ uint32_t hash() const { return _data ? _data->hash : 0; }
	_FORCE_INLINE_ bool empty() const { return _data == nullptr; }
	_FORCE_INLINE_ const void *data_unique_pointer() const { return _data; }

	// Whether the text begins with the 7-bit text p_prefix, without making a String.
	bool begins_with(const char *p_prefix) const;

	operator String() const;
};

// The empty name for the empty text, without any check; else the static-text constructor.
StringName static_string_name(const char *p_static);

#endif // ZARVO_STRING_NAME_H
