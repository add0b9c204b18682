#ifndef ZARVO_SLOT_QUEUE_H
#define ZARVO_SLOT_QUEUE_H

// A queue of waiting objects kept as one dense array of slots, in the order they joined.
// Each object that can wait embeds a SlotQueue<T>::Entry, which remembers the queue and
// the slot it waits in: leaving empties the slot in constant time, and a walk over the
// queue knows the objects ahead of the one it handles without touching them (so it can
// ask for their memory early). Neither owns the other: an entry leaves its queue when it
// is destroyed, and a queue destroyed with objects waiting lets them go.
//
// The slots live in a block of the C allocator, outside the engine's, so the engine's
// count of live blocks does not change as a queue grows; the block only grows.

#include <cstdint>
#include <cstdlib>

#include "core/error_macros.h"

template <class T>
class SlotQueue {
public:
	class Entry {
		friend class SlotQueue<T>;

		SlotQueue<T> *_queue = nullptr;
		uint32_t _slot = 0;

	public:
		_FORCE_INLINE_ bool in_queue() const { return _queue != nullptr; }
		// Leaves whatever queue this entry waits in; nothing happens when it waits in none.
		void leave() {
			if (_queue) {
				_queue->_vacate(_slot);
			}
		}

		Entry() {}
		Entry(const Entry &) = delete;
		Entry &operator=(const Entry &) = delete;
		~Entry() { leave(); }
	};

	struct Slot {
		T *owner;
		Entry *entry;
	};

private:
	Slot *_slots = nullptr;
	uint32_t _size = 0;
	uint32_t _capacity = 0;
	// Emptied slots (left or taken) before the last one still used.
	uint32_t _vacant = 0;

	void _vacate(uint32_t p_slot) {
		Slot &slot = _slots[p_slot];
		slot.entry->_queue = nullptr;
		slot.owner = nullptr;
		slot.entry = nullptr;
		// Empty slots at the end are dropped at once, so that an object joining and
		// leaving again and again between walks (a forced update after each move) does
		// not grow the array.
		if (p_slot + 1 == _size) {
			_size--;
			while (_size > 0 && !_slots[_size - 1].owner) {
				_size--;
				_vacant--;
			}
		} else {
			_vacant++;
		}
	}

	// Closes the gaps, keeping the order, and tells every moved entry its new slot.
	void _compact() {
		uint32_t to = 0;
		for (uint32_t from = 0; from < _size; from++) {
			if (_slots[from].owner) {
				_slots[to] = _slots[from];
				_slots[to].entry->_slot = to;
				to++;
			}
		}
		_size = to;
		_vacant = 0;
	}

	// Room for one more slot. Stops the process when there is none: the caller goes on
	// to write into it.
	void _grow() {
		const uint32_t capacity = _capacity ? _capacity * 2 : 64;
		void *block = capacity > _capacity ? std::realloc(_slots, size_t(capacity) * sizeof(Slot)) : nullptr;
		if (unlikely(!block)) {
			report_error(FUNCTION_STR, "core/slot_queue", __LINE__, "FATAL: Condition \"!block\" is true.");
			fatal_stop();
		}
		_slots = static_cast<Slot *>(block);
		_capacity = capacity;
	}

	// Reads the queue's fields before the first store: the stores into the entry and the
	// block cannot then make the compiler read them again.
	void _append(T *p_owner, Entry *p_entry) {
		const uint32_t slot = _size;
		if (unlikely(slot == _capacity)) {
			_grow();
		}
		Slot *slots = _slots;
		_size = slot + 1;
		p_entry->_queue = this;
		p_entry->_slot = slot;
		slots[slot].owner = p_owner;
		slots[slot].entry = p_entry;
	}

public:
	// Adds the object at the end. An object already waiting (in this queue or another)
	// is refused.
	void add(T *p_owner, Entry *p_entry) {
		ERR_FAIL_COND_AT("core/slot_queue", __LINE__, p_entry->_queue);
		// Many gaps left by objects that waited and left: close them before growing.
		if (unlikely(_vacant >= 64 && _vacant * 2 >= _size)) {
			_compact();
		}
		_append(p_owner, p_entry);
	}

	// Slots in use or emptied since the last clear(): a walk reads size() again after each
	// object it hands on, since a handler may empty slots (the empty ones at the end go).
	_FORCE_INLINE_ uint32_t size() const { return _size; }
	_FORCE_INLINE_ bool empty() const { return _size == 0; }
	// The slot's object, or nullptr for a slot emptied by an object that left; the object
	// still waits.
	_FORCE_INLINE_ const Slot &peek(uint32_t p_slot) const { return _slots[p_slot]; }

	// Takes the slot's object out of the queue (nullptr for an emptied slot), leaving the
	// slot empty but in place: the slots after it keep their numbers while a walk goes on.
	_FORCE_INLINE_ T *take(uint32_t p_slot) {
		Slot &slot = _slots[p_slot];
		T *owner = slot.owner;
		if (owner) {
			slot.entry->_queue = nullptr;
			slot.owner = nullptr;
			slot.entry = nullptr;
			_vacant++;
		}
		return owner;
	}

	// Drops the slots after a walk has taken every object.
	void clear_taken() {
		_size = 0;
		_vacant = 0;
	}

	// Moves every waiting object of p_other to the end of this queue, in its order.
	void take_all_from(SlotQueue &p_other) {
		for (uint32_t i = 0; i < p_other._size; i++) {
			const Slot slot = p_other._slots[i];
			if (slot.owner) {
				slot.entry->_queue = nullptr;
				_append(slot.owner, slot.entry);
			}
		}
		p_other._size = 0;
		p_other._vacant = 0;
	}

	SlotQueue() {}
	SlotQueue(const SlotQueue &) = delete;
	SlotQueue &operator=(const SlotQueue &) = delete;

	~SlotQueue() {
		bool waiting = false;
		for (uint32_t i = 0; i < _size; i++) {
			const Slot &slot = _slots[i];
			if (slot.owner) {
				// Owners that outlive the queue must not find it through their entries.
				slot.entry->_queue = nullptr;
				waiting = true;
			}
		}
		if (unlikely(waiting)) {
			report_error(FUNCTION_STR, "core/slot_queue", __LINE__, "Condition \"!empty()\" is true.");
		}
		std::free(_slots);
	}
};

#endif // ZARVO_SLOT_QUEUE_H
