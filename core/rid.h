#ifndef ZARVO_RID_H
#define ZARVO_RID_H

// Handles of server-side objects. A RID names the object's record (a class derived from
// RID_Data) by its address and a serial number, null for the empty handle; it owns
// nothing and is copied by value. Handles compare by the record's address, so sets and
// maps of handles order by address, and the empty handle comes before every other.
//
// A RID_Owner, one per record kind, makes the handles of its records and tells whether a
// handle is one of its own. Handles come from scripts and resources, so a stale, forged
// or foreign one must never be read: the owner keeps its live records in a hash table and
// answers from it alone, and the serial tells a later record at a reused address from the
// freed one. The server that made a record destroys it; free_all hands the server what
// is still alive when it shuts down.

#include "core/typedefs.h"

class RID_OwnerBase;

class RID_Data {
	friend class RID_OwnerBase;

	RID_OwnerBase *_owner = nullptr; // None after the record was freed.
	uint32_t _id = 0;
	uint32_t _serial = 0;

public:
	_FORCE_INLINE_ uint32_t get_id() const { return _id; }

	virtual ~RID_Data();
};

class RID {
	friend class RID_OwnerBase;

	RID_Data *_data = nullptr;
	uint32_t _id = 0;
	uint32_t _serial = 0;

public:
	_FORCE_INLINE_ RID_Data *get_data() const { return _data; }

	_FORCE_INLINE_ bool operator==(const RID &p_rid) const { return _data == p_rid._data; }
	_FORCE_INLINE_ bool operator!=(const RID &p_rid) const { return _data != p_rid._data; }
	_FORCE_INLINE_ bool operator<(const RID &p_rid) const { return uintptr_t(_data) < uintptr_t(p_rid._data); }
	_FORCE_INLINE_ bool operator<=(const RID &p_rid) const { return uintptr_t(_data) <= uintptr_t(p_rid._data); }
	_FORCE_INLINE_ bool operator>(const RID &p_rid) const { return uintptr_t(_data) > uintptr_t(p_rid._data); }
	_FORCE_INLINE_ bool operator>=(const RID &p_rid) const { return uintptr_t(_data) >= uintptr_t(p_rid._data); }

	_FORCE_INLINE_ bool is_valid() const { return _data != nullptr; }

	// The record's id, 0 for the empty handle.
	_FORCE_INLINE_ uint32_t get_id() const { return _id; }

	_FORCE_INLINE_ RID() {}
};

class RID_OwnerBase {
	// The live records and the serial of each one's handles, in an open-addressing table
	// keyed by the record's address: one multiply and, almost always, one probe.
	struct Slot {
		RID_Data *data;
		uint32_t serial;
	};
	Slot *_slots = nullptr;
	uint32_t _capacity = 0; // A power of two, or 0 before the first record.
	uint32_t _count = 0;

	// Every owner of the process, for find_handle.
	RID_OwnerBase *_prev_owner = nullptr;
	RID_OwnerBase *_next_owner = nullptr;

	static uint32_t _gen_serial();

	_FORCE_INLINE_ uint32_t _home(const RID_Data *p_data) const {
		return uint32_t((uint64_t(uintptr_t(p_data)) * 0x9E3779B97F4A7C15ull) >> 32) & (_capacity - 1);
	}
	_FORCE_INLINE_ const Slot *_find(const RID_Data *p_data) const {
		if (!_capacity) {
			return nullptr;
		}
		uint32_t i = _home(p_data);
		while (true) {
			const Slot &slot = _slots[i];
			if (slot.data == p_data) {
				return &slot;
			}
			if (!slot.data) {
				return nullptr;
			}
			i = (i + 1) & (_capacity - 1);
		}
	}
	void _insert(RID_Data *p_data, uint32_t p_serial);
	void _erase(const RID_Data *p_data);

protected:
	void _set_data(RID &r_rid, RID_Data *p_data) {
		p_data->_owner = this;
		p_data->_id = _gen_id();
		p_data->_serial = _gen_serial();
		r_rid._data = p_data;
		r_rid._id = p_data->_id;
		r_rid._serial = p_data->_serial;
		_insert(p_data, p_data->_serial);
	}

	_FORCE_INLINE_ bool _is_owner(const RID &p_rid) const {
		if (!p_rid._data) {
			return false;
		}
		const Slot *slot = _find(p_rid._data);
		return slot && slot->serial == p_rid._serial;
	}

	void _remove_owner(const RID &p_rid) {
		p_rid._data->_owner = nullptr;
		_erase(p_rid._data);
	}

	// Disowns every live record and hands each to p_func.
	template <class F>
	void _take_all(F p_func) {
		for (uint32_t i = 0; i < _capacity; i++) {
			RID_Data *data = _slots[i].data;
			if (data) {
				_slots[i].data = nullptr;
				data->_owner = nullptr;
				p_func(data);
			}
		}
		_count = 0;
	}

public:
	// Starts the process-wide id counter; the first id handed out afterwards is 2. Until
	// then every record gets the id 0.
	static void init_rid();

	// The next id: an atomic increment made only while the counter is not 0.
	static uint32_t _gen_id();

	// The handle of the live record at p_address, whichever owner holds it; the empty
	// handle for an address that no owner holds (a freed record, or anything else).
	// Native libraries keep handles as bare addresses: this turns one back into a handle
	// without reading through it. It walks every owner, so it is for those rare calls,
	// made on the thread that drives the servers.
	static RID find_handle(const void *p_address);

	RID_OwnerBase();
	RID_OwnerBase(const RID_OwnerBase &) = delete;
	RID_OwnerBase &operator=(const RID_OwnerBase &) = delete;
	virtual ~RID_OwnerBase();
};

template <class T>
class RID_Owner : public RID_OwnerBase {
public:
	// Makes the handle of a new record: this owner becomes the record's owner and the
	// record gets a fresh id.
	RID make_rid(T *p_data) {
		RID rid;
		_set_data(rid, p_data);
		return rid;
	}

	// The record of a handle of this owner; null for the empty handle, for a handle made
	// by another owner (whose record is of another type) and for one whose record was
	// freed. One hashed look-up, never a read through the handle.
	_FORCE_INLINE_ T *get(const RID &p_rid) const {
		return _is_owner(p_rid) ? static_cast<T *>(p_rid.get_data()) : nullptr;
	}

	_FORCE_INLINE_ T *getornull(const RID &p_rid) const { return get(p_rid); }

	_FORCE_INLINE_ bool owns(const RID &p_rid) const { return _is_owner(p_rid); }

	// Disowns the record; the caller then destroys it.
	void free(const RID &p_rid) {
		if (_is_owner(p_rid)) {
			_remove_owner(p_rid);
		}
	}

	// Disowns every record still alive and hands each to p_func, which destroys it.
	template <class F>
	void free_all(F p_func) {
		_take_all([&](RID_Data *p_data) { p_func(static_cast<T *>(p_data)); });
	}
};

#endif // ZARVO_RID_H
