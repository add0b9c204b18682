#include "core/rid.h"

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
