#include "core/rid.h"

#include <cstring>
#include <mutex>

#include "core/os/memory.h"

// Process-wide counter of record ids. It stays 0, and hands out 0, until init_rid starts
// it during start-up.
static uint32_t rid_id_counter = 0;

RID_Data::~RID_Data() {
}

void RID_OwnerBase::init_rid() {
	__atomic_store_n(&rid_id_counter, 1, __ATOMIC_SEQ_CST);
}

uint32_t RID_OwnerBase::_gen_id() {
	uint32_t value = __atomic_load_n(&rid_id_counter, __ATOMIC_SEQ_CST);
	while (true) {
		if (value == 0) {
			return 0;
		}
		if (__atomic_compare_exchange_n(&rid_id_counter, &value, value + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
			return value + 1;
		}
	}
}

// Serials run from process start, whether or not ids have started, so a handle to a
// freed record never matches a later record at the same address.
static uint32_t rid_serial_counter = 0;

uint32_t RID_OwnerBase::_gen_serial() {
	return __atomic_add_fetch(&rid_serial_counter, 1, __ATOMIC_RELAXED);
}

void RID_OwnerBase::_insert(RID_Data *p_data, uint32_t p_serial) {
	// Kept at most three quarters full, so probes stay short and always end.
	if ((uint64_t(_count) + 1) * 4 > uint64_t(_capacity) * 3) {
		const uint32_t old_capacity = _capacity;
		Slot *old_slots = _slots;
		_capacity = old_capacity ? old_capacity * 2 : 16;
		_slots = new_array<Slot>(_capacity);
		CRASH_COND_MSG(!_slots, "Out of memory for the handle table.");
		memset(static_cast<void *>(_slots), 0, sizeof(Slot) * _capacity);
		for (uint32_t i = 0; i < old_capacity; i++) {
			if (old_slots[i].data) {
				uint32_t j = _home(old_slots[i].data);
				while (_slots[j].data) {
					j = (j + 1) & (_capacity - 1);
				}
				_slots[j] = old_slots[i];
			}
		}
		if (old_slots) {
			free_array(old_slots);
		}
	}
	uint32_t i = _home(p_data);
	while (_slots[i].data) {
		i = (i + 1) & (_capacity - 1);
	}
	_slots[i].data = p_data;
	_slots[i].serial = p_serial;
	_count++;
}

void RID_OwnerBase::_erase(const RID_Data *p_data) {
	const Slot *found = _find(p_data);
	if (!found) {
		return;
	}
	// Backward-shift deletion: later entries of the probe run move up, so no tombstones
	// are left behind to lengthen later probes.
	const uint32_t mask = _capacity - 1;
	uint32_t hole = uint32_t(found - _slots);
	uint32_t j = hole;
	while (true) {
		j = (j + 1) & mask;
		if (!_slots[j].data) {
			break;
		}
		const uint32_t home = _home(_slots[j].data);
		// The entry may fill the hole unless its home lies cyclically in (hole, j].
		const bool home_between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
		if (!home_between) {
			_slots[hole] = _slots[j];
			hole = j;
		}
	}
	_slots[hole].data = nullptr;
	_slots[hole].serial = 0;
	_count--;
}

// The owners of the process, newest first.
static std::mutex owners_mutex;
static RID_OwnerBase *first_owner = nullptr;

RID_OwnerBase::RID_OwnerBase() {
	std::lock_guard<std::mutex> lock(owners_mutex);
	_next_owner = first_owner;
	if (first_owner) {
		first_owner->_prev_owner = this;
	}
	first_owner = this;
}

RID RID_OwnerBase::find_handle(const void *p_address) {
	RID rid;
	if (!p_address) {
		return rid;
	}
	std::lock_guard<std::mutex> lock(owners_mutex);
	for (const RID_OwnerBase *owner = first_owner; owner; owner = owner->_next_owner) {
		const Slot *slot = owner->_find(static_cast<const RID_Data *>(p_address));
		if (slot) {
			rid._data = slot->data;
			rid._id = slot->data->_id;
			rid._serial = slot->serial;
			break;
		}
	}
	return rid;
}

RID_OwnerBase::~RID_OwnerBase() {
	{
		std::lock_guard<std::mutex> lock(owners_mutex);
		if (_prev_owner) {
			_prev_owner->_next_owner = _next_owner;
		} else {
			first_owner = _next_owner;
		}
		if (_next_owner) {
			_next_owner->_prev_owner = _prev_owner;
		}
	}
	if (_slots) {
		free_array(_slots);
	}
}
