#include "core/command_queue_mt.h"

#include <thread>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/os/os.h"

namespace {

// The queues whose records the calling thread is running, innermost first.
struct FlushFrame {
	const CommandQueueMT *queue;
	FlushFrame *prev;
};

thread_local FlushFrame *flush_frames = nullptr;

void sleep_usec(uint32_t p_usec) {
	OS *os = OS::get_singleton();
	if (os) {
		os->delay_usec(p_usec);
	} else {
		std::this_thread::sleep_for(std::chrono::microseconds(p_usec));
	}
}

} // namespace

void *CommandQueueMT::allocate(uint32_t p_size, bool *r_never_fits) {
	uint32_t alloc_size = ((p_size + 7) & ~uint32_t(7)) + 8;
	// Two entries and a size word must fit, or the writer could never wrap past a record.
	*r_never_fits = alloc_size * 2 + sizeof(uint32_t) > command_mem_size;
	ERR_FAIL_COND_V_AT("core/command_queue_mt", 332, alloc_size * 2 + sizeof(uint32_t) > command_mem_size, nullptr);

	while (true) {
		uint32_t write_ptr = write_ptr_and_lap >> 1;
		uint32_t reclaimed_from = reclaim_ptr;
		if (write_ptr < reclaim_ptr) {
			// The writer has wrapped and writes towards the oldest unreclaimed entry. More
			// than alloc_size bytes must stay between them, so it never reaches it exactly.
			if (reclaim_ptr - write_ptr <= alloc_size) {
				// reclaim_one may also move past a consumed wrap marker without freeing
				// anything; that is progress too.
				if (reclaim_one() || reclaim_ptr != reclaimed_from) {
					continue;
				}
				return nullptr;
			}
		} else if (command_mem_size - write_ptr < alloc_size + sizeof(uint32_t)) {
			// No room at the end for the entry and a following size word.
			if (reclaim_ptr == 0) {
				// Wrapping now would put the write position onto the reclaim position.
				if (reclaim_one() || reclaim_ptr != reclaimed_from) {
					continue;
				}
				return nullptr;
			}
			ERR_FAIL_COND_V_AT("core/command_queue_mt", 362, (command_mem_size - write_ptr) < 8, nullptr);
			*size_word_at(write_ptr) = 1;
			write_ptr_and_lap = (write_ptr_and_lap & 1) ^ 1;
			if (sync) {
				// Let the consumer start freeing space.
				sync->post();
			}
			continue;
		}

		uint32_t rounded = alloc_size - 8;
		*size_word_at(write_ptr) = (rounded << 1) | 1;
		write_ptr_and_lap = ((write_ptr + alloc_size) << 1) | (write_ptr_and_lap & 1);
		return command_mem + write_ptr + 8;
	}
}

bool CommandQueueMT::reclaim_one() {
	while (true) {
		if (reclaim_ptr == (write_ptr_and_lap >> 1)) {
			return false;
		}
		uint32_t word = *size_word_at(reclaim_ptr);
		if (word == 0) {
			// A wrap marker that the reader has passed.
			reclaim_ptr = 0;
			continue;
		}
		if (word & 1) {
			// Not yet run, or a wrap marker not yet passed.
			return false;
		}
		reclaim_ptr += (word >> 1) + 8;
		return true;
	}
}

void CommandQueueMT::wait_for_room() {
	mutex.unlock();
	sleep_usec(1000);
	mutex.lock();
}

void *CommandQueueMT::lock_and_allocate(uint32_t p_size, bool *r_run_here) {
	*r_run_here = false;
	bool flushing_thread = is_flushing_thread();
	bool ran_pending = false;
	mutex.lock();
	while (true) {
		bool never_fits = false;
		void *mem = allocate(p_size, &never_fits);
		if (mem) {
			return mem;
		}
		if (never_fits) {
			// Waiting would never end: the report stands and the call is dropped.
			mutex.unlock();
			return nullptr;
		}
		if (flushing_thread) {
			mutex.unlock();
			if (ran_pending) {
				// Every earlier record has run, and the space is still held by the records
				// this thread is inside of: running the call here keeps the order.
				*r_run_here = true;
				return nullptr;
			}
			run_pending_here();
			ran_pending = true;
			mutex.lock();
			continue;
		}
		wait_for_room();
	}
}

CommandQueueMT::WaitSlot *CommandQueueMT::acquire_wait_slot() {
	while (true) {
		mutex.lock();
		for (int i = 0; i < WAIT_SLOT_COUNT; i++) {
			if (!wait_slots[i].in_use) {
				wait_slots[i].in_use = true;
				mutex.unlock();
				return &wait_slots[i];
			}
		}
		mutex.unlock();
		sleep_usec(1000);
	}
}

void CommandQueueMT::release_wait_slot(WaitSlot *p_slot) {
	// Under the mutex: the flag is read by other threads looking for a free slot.
	MutexLock lock(mutex);
	p_slot->in_use = false;
}

bool CommandQueueMT::is_flushing_thread() const {
	for (const FlushFrame *frame = flush_frames; frame; frame = frame->prev) {
		if (frame->queue == this) {
			return true;
		}
	}
	return false;
}

void CommandQueueMT::run_pending_here() {
	while (flush_one(true)) {
	}
}

bool CommandQueueMT::flush_one(bool p_lock) {
	if (p_lock) {
		mutex.lock();
	}
	uint32_t *size_word = nullptr;
	CommandBase *cmd = take_next(&size_word);
	if (!cmd) {
		if (p_lock) {
			mutex.unlock();
		}
		return false;
	}

	if (p_lock) {
		mutex.unlock();
	}
	FlushFrame frame = { this, flush_frames };
	flush_frames = &frame;
	cmd->call();
	flush_frames = frame.prev;
	if (p_lock) {
		mutex.lock();
	}

	// The waiting caller wakes while the argument copies still live; they go right after.
	cmd->post();
	cmd->~CommandBase();
	*size_word &= ~uint32_t(1);
	if (p_lock) {
		mutex.unlock();
	}
	return true;
}

CommandQueueMT::CommandBase *CommandQueueMT::take_next(uint32_t **r_size_word) {
	while (read_ptr_and_lap != write_ptr_and_lap) {
		uint32_t read_ptr = read_ptr_and_lap >> 1;
		uint32_t *size_word = size_word_at(read_ptr);
		uint32_t size = *size_word >> 1;
		if (size == 0) {
			// The writer wrapped here.
			*size_word = 0;
			read_ptr_and_lap = (read_ptr_and_lap & 1) ^ 1;
			continue;
		}
		read_ptr_and_lap = ((read_ptr + 8 + size) << 1) | (read_ptr_and_lap & 1);
		*r_size_word = size_word;
		return reinterpret_cast<CommandBase *>(command_mem + read_ptr + 8);
	}
	has_records.store(false, std::memory_order_relaxed);
	return nullptr;
}

void CommandQueueMT::flush_all() {
	// Nothing is read without the mutex: a false flag only means that taking it would find
	// the ring empty (see has_records).
	if (!has_records.load(std::memory_order_acquire)) {
		return;
	}
	MutexLock lock(mutex);
	while (flush_one(false)) {
	}
}

void CommandQueueMT::wait_and_flush_one() {
	ERR_FAIL_COND_AT("core/command_queue_mt", 476, !sync);
	sync->wait();
	flush_one(true);
}

uint32_t CommandQueueMT::get_read_ptr_and_lap() const {
	MutexLock lock(mutex);
	return read_ptr_and_lap;
}

uint32_t CommandQueueMT::get_write_ptr_and_lap() const {
	MutexLock lock(mutex);
	return write_ptr_and_lap;
}

int CommandQueueMT::get_wait_slots_in_use() const {
	MutexLock lock(mutex);
	int count = 0;
	for (int i = 0; i < WAIT_SLOT_COUNT; i++) {
		count += wait_slots[i].in_use ? 1 : 0;
	}
	return count;
}

CommandQueueMT::CommandQueueMT(bool p_sync, int64_t p_size_kb) {
	if (p_size_kb < 1 || p_size_kb > MAX_COMMAND_MEM_SIZE_KB) {
		ERR_PRINT("Command queue size out of range (1 to 2097151 KiB); clamped.");
		p_size_kb = CLAMP<int64_t>(p_size_kb, 1, MAX_COMMAND_MEM_SIZE_KB);
	}
	command_mem = static_cast<uint8_t *>(Memory::alloc_static(size_t(p_size_kb) * 1024, false));
	// Without a ring every push is refused with the size report instead of waiting.
	command_mem_size = command_mem ? uint32_t(p_size_kb * 1024) : 0;
	if (p_sync) {
		sync = new_object<Semaphore>();
	}
}

CommandQueueMT::~CommandQueueMT() {
	// Records that never ran still own their argument copies.
	uint32_t *size_word = nullptr;
	while (CommandBase *cmd = take_next(&size_word)) {
		cmd->~CommandBase();
		*size_word &= ~uint32_t(1);
	}
	if (sync) {
		free_object(sync);
	}
	if (command_mem) {
		Memory::free_static(command_mem, false);
	}
}
