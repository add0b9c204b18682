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
	// Whether anything is queued, readable without the lock: an empty queue's flush (most
	// frames) then takes no lock. Written under the lock; a push racing a flush that reads
	// it as empty runs at the next flush, as it would had it come a moment later.
	std::atomic<bool> has_messages{ false };
	uint32_t buffer_max_used = 0;
	uint32_t buffer_size = 0;
	bool flushing = false;

	// Whether a message of p_bytes more fits; strict, so a full buffer always keeps room.
	bool _fits(uint64_t p_bytes) const { return uint64_t(buffer_end) + p_bytes < uint64_t(buffer_size); }
	void _call_function(Object *p_target, const StringName &p_method, const Variant *p_args, int p_argcount,
			bool p_show_error);
	static String _target_class(ObjectID p_id);

public:
	static MessageQueue *get_singleton() { return singleton; }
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
	// Prints what the buffer holds, by kind and name.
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
