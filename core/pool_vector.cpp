#include "core/pool_vector.h"

#include "core/os/mutex.h"

namespace {

struct PoolTable {
	PoolAllocationRecord *records = nullptr;
	uint32_t record_count = 0;
	uint32_t allocs_used = 0;
	// Records from this index on have never been handed out. They are set up when first
	// taken, so a start that uses a few hundred records touches only their pages.
	uint32_t records_started = 0;
	PoolAllocationRecord *free_list = nullptr; // returned records, taken before fresh ones
	// Set by a cleanup that found records in use: nothing more is handed out, and the
	// last record returned releases the table.
	bool closing = false;
	Mutex mutex;
};

std::atomic<PoolTable *> table{ nullptr };

void release_table(PoolTable *p_table) {
	free_array(p_table->records);
	free_object(p_table);
}

} // namespace

void PoolAllocationTable::create() {
	PoolTable *existing = table.load();
	if (existing) {
		// A table still waiting for its last records goes back into service.
		MutexLock lock(existing->mutex);
		ERR_FAIL_COND(!existing->closing);
		existing->closing = false;
		return;
	}

	PoolTable *created = new_object<PoolTable>();
	created->records = new_array<PoolAllocationRecord>(RECORD_COUNT);
	if (!created->records) {
		free_object(created); // new_array has reported the failure.
		return;
	}
	created->record_count = RECORD_COUNT;
	table.store(created);
}

void PoolAllocationTable::cleanup() {
	PoolTable *current = table.load();
	if (!current) {
		return;
	}
	uint32_t allocs_used;
	{
		MutexLock lock(current->mutex);
		allocs_used = current->allocs_used;
		if (allocs_used > 0) {
			current->closing = true;
		}
	}
	if (allocs_used > 0) {
		report_error(FUNCTION_STR, "core/pool_vector", 63, "Condition \"allocs_used > 0\" is true.");
		return;
	}
	table.store(nullptr);
	release_table(current);
}

bool PoolAllocationTable::exists() {
	return table.load() != nullptr;
}

uint32_t PoolAllocationTable::get_allocs_used() {
	PoolTable *current = table.load();
	if (!current) {
		return 0;
	}
	MutexLock lock(current->mutex);
	return current->allocs_used;
}

uint32_t PoolAllocationTable::get_record_count() {
	PoolTable *current = table.load();
	return current ? current->record_count : 0;
}

PoolAllocationRecord *PoolAllocationTable::take_record(uint64_t p_size) {
	PoolTable *current = table.load();
	ERR_FAIL_NULL_V(current, nullptr);
	PoolAllocationRecord *record;
	{
		MutexLock lock(current->mutex);
		if (current->closing || current->allocs_used == current->record_count) {
			return nullptr;
		}
		if (current->free_list) {
			record = current->free_list;
			current->free_list = record->free_list;
		} else {
			// Every record below records_started is in use, so one is still fresh.
			record = new (&current->records[current->records_started++]) PoolAllocationRecord;
		}
		current->allocs_used++;
	}
	record->free_list = nullptr;
	record->size = p_size;
	record->pool_id = -1;
	record->lock.set(0);
	record->refcount.set(1);
	return record;
}

void PoolAllocationTable::return_record(PoolAllocationRecord *p_record) {
	PoolTable *current = table.load();
	ERR_FAIL_NULL(current);
	p_record->refcount.set(0);
	p_record->mem = nullptr;
	p_record->size = 0;
	bool release_now;
	{
		MutexLock lock(current->mutex);
		p_record->free_list = current->free_list;
		current->free_list = p_record;
		current->allocs_used--;
		release_now = current->closing && current->allocs_used == 0;
	}
	if (release_now) {
		table.store(nullptr);
		release_table(current);
	}
}
