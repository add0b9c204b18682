#ifndef ZARVO_POOL_VECTOR_H
#define ZARVO_POOL_VECTOR_H

// PoolVector: a shared, copy-on-write array for large runs of plain data, behind the
// pooled array values and the bulk buffers of servers and resources.
//
// A vector is one pointer to an allocation record taken from one process-wide table of
// fixed size. The record holds the block's reference count, the number of live access
// objects (Read and Write) on the block, the block and its byte size. Elements are reached
// only through access objects, and a block cannot be resized while any access to it is
// alive, through whichever vector it was taken; so the cached element pointer of an access
// stays valid for its whole life. An access keeps the elements alive too: when the last
// vector of a block lets go while accesses to it are alive, that is reported and the block
// is freed only when the last of those accesses goes.
//
// Blocks are moved with realloc when they grow or shrink, so element types must be
// movable as plain bytes (true of every engine value type: String, handles, math types).

#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/error_macros.h"
#include "core/os/memory.h"

// A 32-bit count changed only by sequentially consistent atomic read-modify-write steps.
class PoolAtomicCount {
	std::atomic<uint32_t> value{ 0 };

public:
	_FORCE_INLINE_ uint32_t get() const { return value.load(); }
	_FORCE_INLINE_ void set(uint32_t p_value) { value.store(p_value); }
	_FORCE_INLINE_ uint32_t increment() { return value.fetch_add(1) + 1; }
	_FORCE_INLINE_ uint32_t decrement() { return value.fetch_sub(1) - 1; }

	// Adds one unless the count is 0 (the record is being returned and must not be
	// revived) or at its largest value (it would wrap to 0). True when it added one.
	bool conditional_increment() {
		uint32_t count = value.load();
		do {
			if (count == 0 || count == UINT32_MAX) {
				return false;
			}
		} while (!value.compare_exchange_weak(count, count + 1));
		return true;
	}
};

// One per live element block. A record is either free (never handed out yet, or returned
// to the table's free list with count 0, lock 0, no memory and size 0) or in use (count at
// least 1).
struct PoolAllocationRecord {
	PoolAtomicCount refcount; // vectors sharing the block
	PoolAtomicCount lock; // live Read and Write accesses on the block
	void *mem = nullptr; // the element block, without header; null while the size is 0
	int32_t pool_id = -1; // always -1: blocks come from the engine allocator
	uint64_t size = 0; // bytes: element count * element size
	PoolAllocationRecord *free_list = nullptr; // next free record, while free
	// No vector holds the block any more, but accesses did when the last one let go: the
	// one that takes the flag back (the last access, or that vector if they went first)
	// frees the block.
	std::atomic<bool> orphaned{ false };
};

// The one table of allocation records behind every PoolVector, created while the core
// types are registered and released when they are unregistered. Its mutex guards only
// the free list and the count of records in use, and is held only while a record is
// taken or returned. create and cleanup run while no other thread uses pool vectors.
class PoolAllocationTable {
	template <class T>
	friend class PoolVector;

	// A free record with refcount 1 and the given byte size, or null when none is free.
	static PoolAllocationRecord *take_record(uint64_t p_size);
	// Puts a record whose memory has been released back on the free list.
	static void return_record(PoolAllocationRecord *p_record);

public:
	static constexpr uint32_t RECORD_COUNT = 65536;

	static void create();
	// Releases the table. While records are still in use this is reported and the table
	// stays until the last of them is returned, so that their holders never touch
	// released memory; no record is handed out in the meantime.
	static void cleanup();

	static bool exists();
	static uint32_t get_allocs_used();
	static uint32_t get_record_count();
};

template <class T>
class PoolVector {
	PoolAllocationRecord *alloc = nullptr;

	// The largest block, as for the other buffers: a count asked for from outside (a
	// script's resize, a length read from a file) is refused past it before anything is
	// allocated, whatever the element size.
	static constexpr uint64_t MAX_ALLOC_BYTES = uint64_t(1) << 31;

public:
	// Base of the two access kinds. Holding a record means having raised its lock by one.
	class Access {
		friend class PoolVector;

	protected:
		PoolAllocationRecord *alloc = nullptr;
		T *mem = nullptr;

		void acquire(PoolAllocationRecord *p_alloc) {
			if (alloc == p_alloc) {
				return;
			}
			release();
			if (p_alloc) {
				alloc = p_alloc;
				alloc->lock.increment();
				mem = static_cast<T *>(alloc->mem);
			}
		}

		Access() = default;

	public:
		// Copying an access must go through acquire, which counts it.
		Access(const Access &) = delete;
		Access &operator=(const Access &) = delete;

		void release() {
			if (alloc) {
				PoolAllocationRecord *held = alloc;
				alloc = nullptr;
				mem = nullptr;
				if (held->lock.decrement() == 0 && held->orphaned.load() && held->orphaned.exchange(false)) {
					_release_record(held);
				}
			}
		}

		virtual ~Access() { release(); }
	};

	// Read-only elements, indexed without bounds check.
	class Read : public Access {
	public:
		_FORCE_INLINE_ const T &operator[](int p_index) const { return this->mem[p_index]; }
		_FORCE_INLINE_ const T *ptr() const { return this->mem; }

		Read &operator=(const Read &p_other) {
			this->acquire(p_other.alloc);
			return *this;
		}
		Read(const Read &p_other) { this->acquire(p_other.alloc); }
		Read() = default;
	};

	// Writable elements of a block that belongs to one vector only, indexed without
	// bounds check. Empty (null ptr) for an empty vector, or when the vector could not be
	// given a block of its own.
	class Write : public Access {
	public:
		_FORCE_INLINE_ T &operator[](int p_index) const { return this->mem[p_index]; }
		_FORCE_INLINE_ T *ptr() const { return this->mem; }

		Write &operator=(const Write &p_other) {
			this->acquire(p_other.alloc);
			return *this;
		}
		Write(const Write &p_other) { this->acquire(p_other.alloc); }
		Write() = default;
	};

private:
	// Destroys the elements of a record whose last reference is gone, releases its block
	// and returns the record to the table.
	static void _release_record(PoolAllocationRecord *p_alloc) {
		if (!std::is_trivially_destructible<T>::value && p_alloc->mem) {
			Write w;
			w.acquire(p_alloc);
			int count = int(p_alloc->size / sizeof(T));
			for (int i = 0; i < count; i++) {
				w[i].~T();
			}
		}
		if (p_alloc->mem) {
			Memory::free_static(p_alloc->mem, false);
		}
		p_alloc->mem = nullptr;
		p_alloc->size = 0;
		PoolAllocationTable::return_record(p_alloc);
	}

	// Gives back one vector's reference to p_alloc; the last one frees the block, at once
	// or, while accesses to it are alive, when the last of them goes.
	static void _drop_reference(PoolAllocationRecord *p_alloc) {
		if (p_alloc->refcount.decrement() != 0) {
			return;
		}
		if (p_alloc->lock.get() == 0) {
			_release_record(p_alloc);
			return;
		}
		report_error(FUNCTION_STR, "./core/pool_vector", __LINE__,
				"A pooled array was released while accesses to its elements were alive; they keep the elements until the last of them goes.",
				ERR_KIND_WARNING);
		p_alloc->orphaned.store(true);
		// The accesses may all have gone before the flag was up.
		if (p_alloc->lock.get() == 0 && p_alloc->orphaned.exchange(false)) {
			_release_record(p_alloc);
		}
	}

	void _unreference() {
		if (!alloc) {
			return;
		}
		_drop_reference(alloc);
		alloc = nullptr;
	}

	void _reference(const PoolVector &p_from) {
		if (alloc == p_from.alloc) {
			return;
		}
		_unreference();
		if (p_from.alloc && p_from.alloc->refcount.conditional_increment()) {
			alloc = p_from.alloc;
		}
	}

	// Gives this vector a block of its own. False when that failed (no free record, or no
	// memory for the copy): the vector then still shares its block, which must not be
	// changed through it.
	bool _copy_on_write() {
		if (!alloc || alloc->refcount.get() == 1) {
			return true;
		}
		PoolAllocationRecord *fresh = PoolAllocationTable::take_record(alloc->size);
		if (!fresh) {
			report_error(FUNCTION_STR, "./core/pool_vector", 99, "Method failed.");
			return false;
		}
		fresh->mem = Memory::alloc_static(size_t(alloc->size), false);
		if (!fresh->mem) {
			// The allocator has reported the failure.
			PoolAllocationTable::return_record(fresh);
			return false;
		}
		{
			Write w;
			w.acquire(fresh);
			Read r;
			r.acquire(alloc);
			int count = int(alloc->size / sizeof(T));
			if (std::is_trivially_copyable<T>::value) {
				memcpy(static_cast<void *>(w.ptr()), static_cast<const void *>(r.ptr()), size_t(alloc->size));
			} else {
				for (int i = 0; i < count; i++) {
					new (&w[i]) T(r[i]);
				}
			}
		}
		PoolAllocationRecord *old = alloc;
		alloc = fresh;
		// The other holders may have let go meanwhile.
		_drop_reference(old);
		return true;
	}

public:
	_FORCE_INLINE_ int size() const { return alloc ? int(alloc->size / sizeof(T)) : 0; }
	_FORCE_INLINE_ bool empty() const { return alloc == nullptr; }

	Read read() const {
		Read r;
		if (alloc) {
			r.acquire(alloc);
		}
		return r;
	}

	Write write() {
		Write w;
		if (alloc && _copy_on_write()) {
			w.acquire(alloc);
		}
		return w;
	}

	// A copy of an element; an index outside the array stops the process.
	T operator[](int p_index) const {
		CRASH_BAD_INDEX_AT("./core/pool_vector", 493, p_index, size());
		Read r = read();
		return r[p_index];
	}

	void set(int p_index, const T &p_val) {
		ERR_FAIL_INDEX_AT("./core/pool_vector", 479, p_index, size());
		Write w = write();
		// Without a block of its own the write would change what the other holders see;
		// the copy-on-write failure has been reported.
		if (!w.ptr()) {
			return;
		}
		w[p_index] = p_val;
	}

	void push_back(const T &p_val) {
		if (resize(size() + 1) != OK) {
			return;
		}
		set(size() - 1, p_val);
	}

	void append_array(const PoolVector &p_other) {
		int ds = p_other.size();
		if (ds == 0) {
			return;
		}
		int bs = size();
		ERR_FAIL_COND(int64_t(bs) + ds > INT32_MAX);
		if (resize(bs + ds) != OK) {
			return;
		}
		Write w = write();
		Read r = p_other.read();
		for (int i = 0; i < ds; i++) {
			w[bs + i] = r[i];
		}
	}

	Error insert(int p_pos, const T &p_val) {
		int s = size();
		ERR_FAIL_INDEX_V_AT("./core/pool_vector", 421, p_pos, s + 1, ERR_INVALID_PARAMETER);
		Error err = resize(s + 1);
		if (err != OK) {
			return err;
		}
		Write w = write();
		for (int i = s; i > p_pos; i--) {
			w[i] = w[i - 1];
		}
		w[p_pos] = p_val;
		return OK;
	}

	void remove(int p_index) {
		int s = size();
		ERR_FAIL_INDEX_AT("./core/pool_vector", 367, p_index, s);
		// The final shrink would be refused while an access is alive: moving the elements
		// first would leave the last one doubled.
		ERR_FAIL_COND(alloc->lock.get() > 0);
		{
			Write w = write();
			if (!w.ptr()) {
				return;
			}
			for (int i = p_index; i < s - 1; i++) {
				w[i] = w[i + 1];
			}
		}
		resize(s - 1);
	}

	void invert() {
		Write w = write();
		if (!w.ptr()) {
			return;
		}
		int s = size();
		for (int i = 0; i < s / 2; i++) {
			T tmp = w[i];
			w[i] = w[s - 1 - i];
			w[s - 1 - i] = tmp;
		}
	}

	// Elements p_from to p_to, both included; negative positions count from the end.
	PoolVector subarray(int p_from, int p_to) const {
		if (p_from < 0) {
			p_from = size() + p_from;
		}
		if (p_to < 0) {
			p_to = size() + p_to;
		}
		ERR_FAIL_INDEX_V_AT("./core/pool_vector", 404, p_from, size(), PoolVector<T>());
		ERR_FAIL_INDEX_V_AT("./core/pool_vector", 405, p_to, size(), PoolVector<T>());

		PoolVector<T> slice;
		int span = 1 + p_to - p_from;
		if (slice.resize(span) != OK || span == 0) {
			return slice;
		}
		Read r = read();
		Write w = slice.write();
		for (int i = 0; i < span; i++) {
			w[i] = r[p_from + i];
		}
		return slice;
	}

	// New elements are zero-filled, then built with their type's default constructor, so
	// no earlier heap contents can reach files or packets through them.
	Error resize(int p_size) { return resize(p_size, true); }

	// As resize, but new elements are left as the allocator gives them, for a caller that
	// writes every one of them before anything reads them (a decoder filling its output,
	// say), which spares clearing what is about to be written over. Only for plain types,
	// which need no constructor.
	Error resize_uninitialized(int p_size) {
		static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_default_constructible<T>::value,
				"only plain elements may be left unwritten");
		return resize(p_size, false);
	}

private:
	// Named as the call it serves, for the reports.
	Error resize(int p_size, bool p_clear) {
		static_assert(sizeof(T) < (uint64_t(1) << 32), "element too large for the byte size arithmetic");
		ERR_FAIL_COND_V_AT("./core/pool_vector", 501, p_size < 0, ERR_INVALID_PARAMETER);
		uint64_t new_bytes = uint64_t(p_size) * sizeof(T);
		ERR_FAIL_COND_V_AT("./core/pool_vector", __LINE__, new_bytes > MAX_ALLOC_BYTES, ERR_OUT_OF_MEMORY);

		if (!alloc) {
			if (p_size == 0) {
				return OK;
			}
			alloc = PoolAllocationTable::take_record(0);
			if (!alloc) {
				report_error(FUNCTION_STR, "./core/pool_vector", 512, "Method failed. Returning: ERR_OUT_OF_MEMORY");
				return ERR_OUT_OF_MEMORY;
			}
		} else {
			ERR_FAIL_COND_V_AT("./core/pool_vector", 528, alloc->lock.get() > 0, ERR_LOCKED);
			if (new_bytes == alloc->size) {
				return OK;
			}
			if (p_size == 0) {
				_unreference();
				return OK;
			}
			// Never resize a block that other vectors still see.
			if (!_copy_on_write()) {
				return ERR_OUT_OF_MEMORY;
			}
		}

		uint64_t old_bytes = alloc->size;
		int current = int(old_bytes / sizeof(T));

		if (p_size > current) {
			// A first block comes zeroed from the allocator and a grown one has its new part
			// cleared, unless the caller writes them.
			void *mem = old_bytes != 0 ? Memory::realloc_static(alloc->mem, size_t(new_bytes), false)
									   : (p_clear ? Memory::alloc_static_zeroed(size_t(new_bytes)) : Memory::alloc_static(size_t(new_bytes), false));
			if (!mem) {
				// The allocator has reported the failure; the vector keeps its elements, and
				// a record taken for this call goes back.
				if (old_bytes == 0) {
					_unreference();
				}
				return ERR_OUT_OF_MEMORY;
			}
			alloc->mem = mem;
			alloc->size = new_bytes;
			if (old_bytes != 0 && p_clear) {
				memset(static_cast<uint8_t *>(mem) + old_bytes, 0, size_t(new_bytes - old_bytes));
			}
			if (!std::is_trivially_default_constructible<T>::value) {
				Write w;
				w.acquire(alloc);
				for (int i = current; i < p_size; i++) {
					new (&w[i]) T();
				}
			}
		} else {
			if (!std::is_trivially_destructible<T>::value) {
				Write w;
				w.acquire(alloc);
				for (int i = p_size; i < current; i++) {
					w[i].~T();
				}
			}
			// A failed shrink (reported by the allocator) keeps the larger block, which
			// stays valid for the fewer elements.
			void *mem = Memory::realloc_static(alloc->mem, size_t(new_bytes), false);
			if (mem) {
				alloc->mem = mem;
			}
			alloc->size = new_bytes;
		}
		return OK;
	}

public:
	PoolVector &operator=(const PoolVector &p_from) {
		_reference(p_from);
		return *this;
	}

	PoolVector() = default;
	PoolVector(const PoolVector &p_from) { _reference(p_from); }
	~PoolVector() { _unreference(); }
};

#endif // ZARVO_POOL_VECTOR_H
