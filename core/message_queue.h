#ifndef ZARVO_MESSAGE_QUEUE_H
#define ZARVO_MESSAGE_QUEUE_H

// The process-wide buffer of deferred work: method calls, property sets and
// notifications addressed to objects by instance id. Any thread may push; the main thread
// flushes. Messages sit one after another in one fixed buffer that never grows, so a full
// buffer refuses new messages instead of reallocating under the feet of a running flush.
// A message whose target was freed before the flush is dropped silently. A counted target
// is held for the length of its message, so that another thread's last release cannot
// delete it while the message runs; one whose deletion is already under way is dropped.

#include "core/error_list.h"
#include "core/object_id.h"
#include <atomic>

#include "core/os/mutex.h"
#include "core/typedefs.h"

class Object;
class String;
class StringName;
class Variant;

class MessageQueue {
public:
	enum {
		// The size of the buffer until project settings say otherwise.
		DEFAULT_MAX_SIZE_KB = 4096,
	};

private:
	enum {
		TYPE_CALL = 0,
		TYPE_NOTIFICATION = 1,
		TYPE_SET = 2,
		// The deletion of an object a script freed while the engine was at work on it.
		TYPE_FREE = 3,
		FLAG_SHOW_ERROR = 1 << 14,
		FLAG_MASK = FLAG_SHOW_ERROR - 1,
	};

	// What the buffer holds before the values of each message.
	struct Message;

	static MessageQueue *singleton;

	Mutex mutex;
	uint8_t *buffer = nullptr;
	uint32_t buffer_end = 0;
	// Whether the next flush has work, readable without the lock: something queued, or
	// refused messages to report. An idle queue's flush (most frames) then takes no lock.
	// Written under the lock; a push racing a flush that reads it as false runs at the
	// next flush, as it would had it come a moment later.
	std::atomic<bool> has_messages{ false };
	uint32_t buffer_max_used = 0;
	uint32_t buffer_size = 0;
	bool flushing = false;
	// Messages refused since the buffer was last emptied. Only the first of them is
	// reported in full: a report walks the whole buffer, so reporting each one of a burst
	// would cost time and output in the square of the buffer's size. The flush that
	// empties the buffer reports how many there were.
	uint64_t refused = 0;

	// Whether a message of p_bytes more fits; strict, so a full buffer always keeps room.
	bool _fits(uint64_t p_bytes) const { return uint64_t(buffer_end) + p_bytes < uint64_t(buffer_size); }
	// The one way a push that does not fit ends, under the lock: counts it and, when it is
	// the first since the buffer was emptied, prints the line p_describe makes, the
	// statistics and the error under p_function's name.
	template <typename Describe>
	Error _refuse(const char *p_function, const Describe &p_describe);
	void _call_function(Object *p_target, const StringName &p_method, const Variant *p_args, int p_argcount,
			bool p_show_error);

	// The messages a thread inside a HoldScope queued for objects it made there, and those
	// objects' ids (see HoldScope).
	struct HeldState;
	static inline thread_local HeldState *held_state = nullptr;
	// Whether a message for p_id is held on this thread; a message for any other object
	// first hands the held ones over, so that the queue sees this thread's messages in the
	// order it pushed them.
	bool _hold_or_publish(ObjectID p_id);
	static void _note_object_made(ObjectID p_id);
	static String _target_class(ObjectID p_id);

public:
	static MessageQueue *get_singleton() { return singleton; }

	// A thread that makes objects for another (a loading thread) holds back, for the
	// scope's length, the deferred work that it queues for the objects it made in it: the
	// main thread's flush would otherwise run that work while the thread is still setting
	// the objects up, or freeing them. The held messages reach the queue, in order, when
	// the thread queues a message for any other object (handing its work over), at
	// publish_held (the script thread's locks and semaphores), and at the scope's end;
	// from then on the objects count as shared. Scopes nest.
	class HoldScope {
	public:
		HoldScope();
		~HoldScope();
		HoldScope(const HoldScope &) = delete;
		HoldScope &operator=(const HoldScope &) = delete;
	};
	// Hands the calling thread's held messages to the queue; nothing without any.
	static void publish_held();
	// For the object registry: an object was made on the calling thread.
	static _FORCE_INLINE_ void note_object_made(ObjectID p_id) {
		if (unlikely(held_state)) {
			_note_object_made(p_id);
		}
	}
	// The buffer's bytes for a size in kilobytes, clamped to what 32 bits hold.
	static uint32_t buffer_size_for(int64_t p_max_size_kb);

	// Copies the p_argcount values; p_show_error reports a failing call at the flush.
	Error push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount,
			bool p_show_error = false);
	Error push_set(ObjectID p_id, const StringName &p_prop, const Variant &p_value);
	Error push_notification(ObjectID p_id, int p_notification);
	// Deletes the object when the flush reaches this place, or at a later flush while the
	// engine is still at work on it then.
	Error push_free(ObjectID p_id);

	// Runs every queued message, also those queued while it runs.
	void flush();
	// Prints what the buffer holds, by kind and name; messages whose target is gone are
	// counted in one line.
	void statistics();

	uint32_t get_max_buffer_usage() const { return buffer_max_used; }
	uint32_t get_buffer_size() const { return buffer_size; }
	uint32_t get_buffer_usage() const { return buffer_end; }

	explicit MessageQueue(int64_t p_max_size_kb = DEFAULT_MAX_SIZE_KB);
	~MessageQueue();
	MessageQueue(const MessageQueue &) = delete;
	MessageQueue &operator=(const MessageQueue &) = delete;
};

#endif // ZARVO_MESSAGE_QUEUE_H
