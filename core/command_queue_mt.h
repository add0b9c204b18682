#ifndef ZARVO_COMMAND_QUEUE_MT_H
#define ZARVO_COMMAND_QUEUE_MT_H

// Carries calls from any thread to a server that owns its objects on one thread. A caller
// packs the target, a member function and copies of the arguments into a record built in
// place in a fixed ring buffer, and either returns at once or blocks until the record has
// run. The consuming thread runs the records in the order they were queued.
//
// Ring layout: entries start at multiples of 8. An entry is an 8-byte header (a 32-bit
// size word: the record size rounded up to 8, shifted left by one, with the in-use bit in
// bit 0; then 4 unused bytes) followed by the record. A size word of 1 marks the end of
// the data before the writer wrapped to 0; the reader overwrites it with 0 as it follows.
// Read and write positions are stored shifted left by one with a lap bit: equal words mean
// empty. Space is given back lazily by the writer, in ring order, once a record has run.
//
// Nothing is allocated per call: the ring and the eight wait slots exist from construction.

#include <atomic>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/error_macros.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"

class CommandQueueMT {
public:
	// What a caller that waits for its record blocks on.
	struct WaitSlot {
		Semaphore sem;
		bool in_use = false; // guarded by the queue mutex
	};

	class CommandBase {
	public:
		virtual void call() = 0;
		virtual void post() {}
		virtual ~CommandBase() {}
	};

	// A record whose caller waits on a slot; post wakes it once call has run.
	class SyncCommand : public CommandBase {
	public:
		WaitSlot *wait_slot = nullptr;
		void post() override { wait_slot->sem.post(); }
	};

	// The method is called with the stored copies as lvalues, so a parameter taken by
	// const reference sees the copy and one taken by value is copied from it.
	template <class T, class M, class... P>
	class CommandN : public CommandBase {
	public:
		T *instance;
		M method;
		std::tuple<P...> args;

		template <class... A>
		CommandN(T *p_instance, M p_method, A &&...p_args) :
				instance(p_instance), method(p_method), args(std::forward<A>(p_args)...) {}

		void call() override { call_stored(std::index_sequence_for<P...>()); }

	private:
		template <size_t... I>
		void call_stored(std::index_sequence<I...>) { (instance->*method)(std::get<I>(args)...); }
	};

	template <class T, class M, class R, class... P>
	class CommandRetN : public SyncCommand {
	public:
		R *ret;
		T *instance;
		M method;
		std::tuple<P...> args;

		template <class... A>
		CommandRetN(WaitSlot *p_slot, R *r_ret, T *p_instance, M p_method, A &&...p_args) :
				ret(r_ret), instance(p_instance), method(p_method), args(std::forward<A>(p_args)...) {
			this->wait_slot = p_slot;
		}

		void call() override { *ret = call_stored(std::index_sequence_for<P...>()); }

	private:
		template <size_t... I>
		R call_stored(std::index_sequence<I...>) { return (instance->*method)(std::get<I>(args)...); }
	};

	template <class T, class M, class... P>
	class CommandSyncN : public SyncCommand {
	public:
		T *instance;
		M method;
		std::tuple<P...> args;

		template <class... A>
		CommandSyncN(WaitSlot *p_slot, T *p_instance, M p_method, A &&...p_args) :
				instance(p_instance), method(p_method), args(std::forward<A>(p_args)...) {
			this->wait_slot = p_slot;
		}

		void call() override { call_stored(std::index_sequence_for<P...>()); }

	private:
		template <size_t... I>
		void call_stored(std::index_sequence<I...>) { (instance->*method)(std::get<I>(args)...); }
	};

	// The record kinds by argument count.
	template <class T, class M>
	using Command0 = CommandN<T, M>;
	template <class T, class M, class P1>
	using Command1 = CommandN<T, M, P1>;
	template <class T, class M, class P1, class P2>
	using Command2 = CommandN<T, M, P1, P2>;
	template <class T, class M, class P1, class P2, class P3>
	using Command3 = CommandN<T, M, P1, P2, P3>;
	template <class T, class M, class P1, class P2, class P3, class P4>
	using Command4 = CommandN<T, M, P1, P2, P3, P4>;
	template <class T, class M, class R>
	using CommandRet0 = CommandRetN<T, M, R>;
	template <class T, class M, class R, class P1>
	using CommandRet1 = CommandRetN<T, M, R, P1>;
	template <class T, class M, class R, class P1, class P2>
	using CommandRet2 = CommandRetN<T, M, R, P1, P2>;
	template <class T, class M, class R, class P1, class P2, class P3>
	using CommandRet3 = CommandRetN<T, M, R, P1, P2, P3>;
	template <class T, class M, class R, class P1, class P2, class P3, class P4>
	using CommandRet4 = CommandRetN<T, M, R, P1, P2, P3, P4>;
	template <class T, class M, class R, class P1, class P2, class P3, class P4, class P5>
	using CommandRet5 = CommandRetN<T, M, R, P1, P2, P3, P4, P5>;
	template <class T, class M, class P1, class P2>
	using CommandSync2 = CommandSyncN<T, M, P1, P2>;

	static constexpr int WAIT_SLOT_COUNT = 8;
	static constexpr int64_t DEFAULT_COMMAND_MEM_SIZE_KB = 256;
	// Positions are stored shifted left by one in 32 bits, so the ring stays below 2 GiB.
	static constexpr int64_t MAX_COMMAND_MEM_SIZE_KB = (int64_t(1) << 31) / 1024 - 1;

private:
	// The record types of a call, with the argument copies typed as the method's
	// parameters (decayed), so a converted argument is stored in its final form.
	template <class T, class Method, class R, class... P>
	struct RecordsOf {
		typedef CommandN<T, Method, std::decay_t<P>...> Call;
		typedef CommandRetN<T, Method, R, std::decay_t<P>...> CallRet;
		typedef CommandSyncN<T, Method, std::decay_t<P>...> CallSync;
	};
	template <class T, class M>
	struct Records;
	template <class T, class C, class R, class... P>
	struct Records<T, R (C::*)(P...)> : RecordsOf<T, R (C::*)(P...), R, P...> {};
	template <class T, class C, class R, class... P>
	struct Records<T, R (C::*)(P...) const> : RecordsOf<T, R (C::*)(P...) const, R, P...> {};
	template <class T, class C, class R, class... P>
	struct Records<T, R (C::*)(P...) noexcept> : RecordsOf<T, R (C::*)(P...) noexcept, R, P...> {};
	template <class T, class C, class R, class... P>
	struct Records<T, R (C::*)(P...) const noexcept> : RecordsOf<T, R (C::*)(P...) const noexcept, R, P...> {};

	uint8_t *command_mem = nullptr;
	uint32_t read_ptr_and_lap = 0;
	uint32_t write_ptr_and_lap = 0;
	// The oldest entry whose space has not been given back to the writer.
	uint32_t reclaim_ptr = 0;
	uint32_t command_mem_size = 0;
	WaitSlot wait_slots[WAIT_SLOT_COUNT];
	Mutex mutex;
	// Whether a record may be waiting, readable without the mutex so that flush_all on an
	// empty queue (most frames) takes no lock. Set under the mutex once a record is built,
	// cleared under the mutex only when the reader finds the ring empty: a true flag may
	// outlive the last record, a false one never hides a record pushed before it in the
	// mutex's order. A push racing a flush that reads false runs at the next flush, as it
	// would had it come a moment later; a thread that pushed and then flushes (or was told
	// of the push through any synchronisation) reads true.
	std::atomic<bool> has_records{ false };
	// Wakes the consuming thread; null when the queue has no thread of its own.
	Semaphore *sync = nullptr;

	_FORCE_INLINE_ uint32_t *size_word_at(uint32_t p_pos) const {
		return reinterpret_cast<uint32_t *>(command_mem + p_pos);
	}

	// With the mutex held: room for a record of p_size bytes, or null. r_never_fits is set
	// when the ring is too small for such a record at all.
	void *allocate(uint32_t p_size, bool *r_never_fits);
	// With the mutex held: gives back the space of the oldest record that has run.
	bool reclaim_one();
	// With the mutex held (or no other user left): moves the read position past the next
	// record, passing wrap markers, and gives it with its size word; null when none waits.
	CommandBase *take_next(uint32_t **r_size_word);
	// Lets the consumer run: releases the mutex for a moment.
	void wait_for_room();
	// Takes the mutex and room for one record. On success the mutex stays held while the
	// caller builds the record. Null, with the mutex released, when the record can never
	// fit (reported) or when r_run_here is set: the caller is the thread that runs this
	// queue's records and no room could be made, so it must run the call itself.
	void *lock_and_allocate(uint32_t p_size, bool *r_run_here);
	WaitSlot *acquire_wait_slot();
	void release_wait_slot(WaitSlot *p_slot);
	// Whether the calling thread is inside a record that this queue is running. Such a
	// thread must never wait for the queue: only it could make the queue move.
	bool is_flushing_thread() const;
	void run_pending_here();
	void finish_push() {
		has_records.store(true, std::memory_order_release);
		mutex.unlock();
		if (sync) {
			sync->post();
		}
	}

	template <class CMD, class... A>
	static void build_record(void *p_mem, A &&...p_args) {
		CMD *cmd = new (p_mem) CMD(std::forward<A>(p_args)...);
		// The reader reaches every record through its CommandBase at the record's address.
		CRASH_COND(static_cast<CommandBase *>(cmd) != p_mem);
	}

	template <class CMD>
	static constexpr uint32_t record_size() {
		static_assert(alignof(CMD) <= 8, "records sit at multiples of 8 bytes");
		static_assert(sizeof(CMD) < 65536, "record too large for a command queue");
		return uint32_t(sizeof(CMD));
	}

public:
	// Queues a call and returns at once.
	template <class T, class M, class... A>
	void enqueue(T *p_instance, M p_method, A &&...p_args) {
		typedef typename Records<T, M>::Call CMD;
		bool run_here;
		void *mem = lock_and_allocate(record_size<CMD>(), &run_here);
		if (!mem) {
			if (run_here) {
				(p_instance->*p_method)(std::forward<A>(p_args)...);
			}
			return;
		}
		build_record<CMD>(mem, p_instance, p_method, std::forward<A>(p_args)...);
		finish_push();
	}

	// Queues a call and returns once it has run; *r_ret then holds its result. A call made
	// from inside a record of this queue runs the records queued before it, then itself,
	// on the spot.
	template <class T, class M, class R, class... A>
	void enqueue_and_wait_result(T *p_instance, M p_method, R *r_ret, A &&...p_args) {
		typedef typename Records<T, M>::CallRet CMD;
		if (is_flushing_thread()) {
			run_pending_here();
			*r_ret = (p_instance->*p_method)(std::forward<A>(p_args)...);
			return;
		}
		WaitSlot *slot = acquire_wait_slot();
		bool run_here;
		void *mem = lock_and_allocate(record_size<CMD>(), &run_here);
		if (!mem) {
			release_wait_slot(slot);
			return;
		}
		build_record<CMD>(mem, slot, r_ret, p_instance, p_method, std::forward<A>(p_args)...);
		finish_push();
		slot->sem.wait();
		release_wait_slot(slot);
	}

	// Queues a call without result and returns once it has run.
	template <class T, class M, class... A>
	void enqueue_and_wait(T *p_instance, M p_method, A &&...p_args) {
		typedef typename Records<T, M>::CallSync CMD;
		if (is_flushing_thread()) {
			run_pending_here();
			(p_instance->*p_method)(std::forward<A>(p_args)...);
			return;
		}
		WaitSlot *slot = acquire_wait_slot();
		bool run_here;
		void *mem = lock_and_allocate(record_size<CMD>(), &run_here);
		if (!mem) {
			release_wait_slot(slot);
			return;
		}
		build_record<CMD>(mem, slot, p_instance, p_method, std::forward<A>(p_args)...);
		finish_push();
		slot->sem.wait();
		release_wait_slot(slot);
	}

	// Runs the oldest queued record. p_lock: take the mutex here, and release it while the
	// record's call runs; otherwise the caller holds it throughout. False when the queue
	// was empty.
	bool flush_one(bool p_lock = true);
	// Runs every queued record, with the mutex held.
	void flush_all();
	// Whether a record may be waiting (see has_records): false means flush_all would find
	// nothing, so a caller can skip what it would take around the flush.
	bool may_have_records() const { return has_records.load(std::memory_order_acquire); }
	// For the consuming thread: waits for the wake-up semaphore, then runs at most one
	// record.
	void wait_and_flush_one();

	uint32_t get_command_mem_size() const { return command_mem_size; }
	uint32_t get_read_ptr_and_lap() const;
	uint32_t get_write_ptr_and_lap() const;
	int get_wait_slots_in_use() const;

	// p_sync: the queue serves a thread of its own, woken through a semaphore.
	// p_size_kb: the ring size in KiB, from 1 to MAX_COMMAND_MEM_SIZE_KB.
	explicit CommandQueueMT(bool p_sync = false, int64_t p_size_kb = DEFAULT_COMMAND_MEM_SIZE_KB);
	~CommandQueueMT();
	CommandQueueMT(const CommandQueueMT &) = delete;
	CommandQueueMT &operator=(const CommandQueueMT &) = delete;
};

#endif // ZARVO_COMMAND_QUEUE_MT_H
