#ifndef ZARVO_SLOT_QUEUE_H
#define ZARVO_SLOT_QUEUE_H

// A queue of waiting objects kept as one dense array of slots, in the order they joined.
// Each object that can wait embeds a SlotQueue<T>::Entry, which remembers the slot it
// waits in; the object itself knows which queue that is. Leaving empties the slot in
// constant time, and a walk over the queue knows the objects ahead of the one it handles
// without touching them (so it can ask for their memory early). Neither owns the other:
// an object takes its entry out of the queue before it is destroyed, and a queue destroyed
// with objects waiting lets them go.
//
// A walk covers the objects waiting when it starts; objects that join while it goes on
// wait after it for the next walk. A walk started from inside another covers only the
// objects that joined since the other one started.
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

		static constexpr uint32_t NONE = UINT32_MAX;
		uint32_t _slot = NONE;

	public:
		_FORCE_INLINE_ bool in_queue() const { return _slot != NONE; }

		Entry() {}
		Entry(const Entry &) = delete;
		Entry &operator=(const Entry &) = delete;
	};

	struct Slot {
		T *owner;
		Entry *entry;
	};

	// The slots a walk goes over; its begin is also the end of the walk it was started in
	// (0 for the outermost).
	struct Walk {
		uint32_t begin;
		uint32_t end;
	};

private:
	Slot *_slots = nullptr;
	uint32_t _size = 0;
	uint32_t _capacity = 0;
	// Emptied slots (left or taken) before the last one still used.
	uint32_t _vacant = 0;
	// The end of the innermost walk going on (0 when none is): the slots before it keep
	// their numbers and stay, emptied or not, until the walk is over.
	uint32_t _held = 0;

	// Drops the empty slots at the end, down to the end of the walk going on: the slots a
	// walk goes over stay, as an object joining then must still come after the walk.
	void _drop_empty_tail() {
		while (_size > _held && !_slots[_size - 1].owner) {
			_size--;
			_vacant--;
		}
	}

	void _vacate(uint32_t p_slot) {
		Slot &slot = _slots[p_slot];
		slot.entry->_slot = Entry::NONE;
		slot.owner = nullptr;
		slot.entry = nullptr;
		_vacant++;
		// At once, so that an object joining and leaving again and again between walks (a
		// forced update after each move) does not grow the array.
		_drop_empty_tail();
	}

	// Moves the used slots from p_from on to the front, keeping the order, and tells
	// every moved entry its new slot.
	void _compact_from(uint32_t p_from) {
		uint32_t to = 0;
		for (uint32_t from = p_from; from < _size; from++) {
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

public:
	// Adds the object at the end. An object already waiting is refused.
	void add(T *p_owner, Entry *p_entry) {
		ERR_FAIL_COND_AT("core/slot_queue", __LINE__, p_entry->in_queue());
		// Many gaps left by objects that waited and left: close them before growing,
		// unless a walk is counting on the slots' numbers.
		if (unlikely(_vacant >= 64 && _vacant * 2 >= _size) && _held == 0) {
			_compact_from(0);
		}
		// The queue's fields are read before the first store: the stores into the entry
		// and the block cannot then make the compiler read them again.
		const uint32_t slot = _size;
		if (unlikely(slot == _capacity)) {
			_grow();
		}
		Slot *slots = _slots;
		_size = slot + 1;
		p_entry->_slot = slot;
		slots[slot].owner = p_owner;
		slots[slot].entry = p_entry;
	}

	// Takes the entry out of this queue; nothing happens when it waits in none. An entry
	// waiting in another queue is refused.
	void remove(Entry *p_entry) {
		const uint32_t slot = p_entry->_slot;
		if (slot == Entry::NONE) {
			return;
		}
		ERR_FAIL_COND_AT("core/slot_queue", __LINE__, slot >= _size || _slots[slot].entry != p_entry);
		_vacate(slot);
	}

	// Slots in use or emptied since the last walk.
	_FORCE_INLINE_ uint32_t size() const { return _size; }
	_FORCE_INLINE_ bool empty() const { return _size == 0; }
	// Whether objects wait that no walk going on will reach.
	_FORCE_INLINE_ bool has_unwalked() const { return _size > _held; }
	// The slot's object, or nullptr for a slot emptied by an object that left.
	_FORCE_INLINE_ const Slot &peek(uint32_t p_slot) const { return _slots[p_slot]; }

	// Starts a walk over the objects that wait now and no walk going on reaches. Until
	// end_walk(), the slots from begin to end keep their numbers; the walk takes them
	// one by one.
	Walk begin_walk() {
		const Walk walk = { _held, _size };
		_held = _size;
		return walk;
	}

	// Takes the slot's object out of the queue (nullptr for an emptied slot), leaving the
	// slot empty but in place.
	_FORCE_INLINE_ T *take(uint32_t p_slot) {
		Slot &slot = _slots[p_slot];
		T *owner = slot.owner;
		if (owner) {
			slot.entry->_slot = Entry::NONE;
			slot.owner = nullptr;
			slot.entry = nullptr;
			_vacant++;
		}
		return owner;
	}

	// Ends a walk that took every object it covers. The objects that joined during the
	// outermost walk move to the front.
	void end_walk(const Walk &p_walk) {
		_held = p_walk.begin;
		if (_held == 0) {
			_compact_from(p_walk.end);
			return;
		}
		_drop_empty_tail();
	}

	SlotQueue() {}
	SlotQueue(const SlotQueue &) = delete;
	SlotQueue &operator=(const SlotQueue &) = delete;

	~SlotQueue() {
		bool waiting = false;
		for (uint32_t i = 0; i < _size; i++) {
			const Slot &slot = _slots[i];
			if (slot.owner) {
				// Owners that outlive the queue must not think they still wait in it.
				slot.entry->_slot = Entry::NONE;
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
