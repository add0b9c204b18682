#include "core/message_queue.h"

#include <new>
#include <unordered_set>
#include <vector>

#include "core/error_macros.h"
#include "core/map.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"

struct MessageQueue::Message {
	ObjectID instance_id;
	StringName target;
	// The kind in the low bits, FLAG_SHOW_ERROR above them.
	int16_t type;
	// Arguments of a call (1 for a set), or the notification number.
	int16_t args;
};

// Room is counted in whole 24-byte steps: one for a header, one for each value.
static_assert(sizeof(Variant) == 24, "queued values take 24 bytes each");

namespace {

constexpr uint32_t HEADER_SIZE = 24;
constexpr uint32_t VALUE_SIZE = 24;
// The argument count and the notification number are kept in 16 signed bits.
constexpr int64_t MAX_SHORT = 32767;

String decimal(uint64_t p_value) {
	char digits[21];
	int at = 20;
	digits[at] = 0;
	do {
		digits[--at] = char('0' + p_value % 10);
		p_value /= 10;
	} while (p_value);
	return String(digits + at);
}

} // namespace

MessageQueue *MessageQueue::singleton = nullptr;

uint32_t MessageQueue::buffer_size_for(int64_t p_max_size_kb) {
	// Worked out in 64 bits: a size in kilobytes whose byte count passes 32 bits would
	// otherwise wrap to a far smaller buffer than the one asked for.
	if (p_max_size_kb < 0) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_max_size_kb < 0\" is true. Returned: 0");
		return 0;
	}
	const int64_t largest_kb = int64_t(UINT32_MAX / 1024);
	if (p_max_size_kb > largest_kb) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_max_size_kb > UINT32_MAX / 1024\" is true.",
				"Message queue size clamped to " + decimal(uint64_t(largest_kb)) + " KB.");
		return uint32_t(largest_kb * 1024);
	}
	return uint32_t(p_max_size_kb * 1024);
}

MessageQueue::MessageQueue(int64_t p_max_size_kb) {
	static_assert(sizeof(Message) == HEADER_SIZE, "a message header takes 24 bytes");
	ERR_FAIL_COND(singleton != nullptr);
	singleton = this;

	buffer_size = buffer_size_for(p_max_size_kb);
	if (buffer_size) {
		buffer = new_array<uint8_t>(buffer_size);
		if (!buffer) {
			buffer_size = 0; // Every push then takes the full-buffer path.
		}
	}
}

MessageQueue::~MessageQueue() {
	if (singleton != this) {
		return; // A refused second queue owns nothing.
	}
	uint32_t read_pos = 0;
	while (read_pos < buffer_end) {
		Message *message = reinterpret_cast<Message *>(&buffer[read_pos]);
		Variant *args = reinterpret_cast<Variant *>(message + 1);
		const int kind = message->type & FLAG_MASK;
		read_pos += HEADER_SIZE;
		if (kind != TYPE_NOTIFICATION) {
			for (int i = 0; i < message->args; i++) {
				args[i].~Variant();
			}
			read_pos += VALUE_SIZE * uint32_t(message->args);
		}
		message->~Message();
	}
	singleton = nullptr;
	if (buffer) {
		free_array(buffer);
		buffer = nullptr;
	}
}

String MessageQueue::_target_class(ObjectID p_id) {
	Object *object = ObjectDB::get_instance(p_id);
	return object ? object->get_class() : String();
}

struct MessageQueue::HeldState {
	struct Held {
		int kind = TYPE_CALL;
		ObjectID id = 0;
		StringName target;
		std::vector<Variant> args;
		int notification = 0;
		bool show_error = false;
	};
	int depth = 0;
	std::unordered_set<ObjectID> made;
	std::vector<Held> messages;
};

MessageQueue::HoldScope::HoldScope() {
	if (!held_state) {
		held_state = new HeldState;
	}
	held_state->depth++;
}

MessageQueue::HoldScope::~HoldScope() {
	if (--held_state->depth > 0) {
		return;
	}
	publish_held();
	delete held_state;
	held_state = nullptr;
}

void MessageQueue::_note_object_made(ObjectID p_id) {
	held_state->made.insert(p_id);
}

void MessageQueue::publish_held() {
	HeldState *state = held_state;
	if (!state) {
		return;
	}
	// Handed over: the objects are shared from now on.
	state->made.clear();
	if (state->messages.empty()) {
		return;
	}
	std::vector<HeldState::Held> messages;
	messages.swap(state->messages);
	MessageQueue *queue = singleton;
	if (!queue) {
		return;
	}
	// Pushed as this thread pushed them; a full queue refuses them as it refuses any push.
	held_state = nullptr;
	for (const HeldState::Held &held : messages) {
		switch (held.kind) {
			case TYPE_CALL: {
				std::vector<const Variant *> argptrs;
				for (const Variant &arg : held.args) {
					argptrs.push_back(&arg);
				}
				queue->push_call(held.id, held.target, argptrs.data(), int(argptrs.size()), held.show_error);
			} break;
			case TYPE_SET:
				queue->push_set(held.id, held.target, held.args[0]);
				break;
			case TYPE_NOTIFICATION:
				queue->push_notification(held.id, held.notification);
				break;
			case TYPE_FREE:
				queue->push_free(held.id);
				break;
			default:
				break;
		}
	}
	held_state = state;
}

bool MessageQueue::_hold_or_publish(ObjectID p_id) {
	if (held_state->made.count(p_id)) {
		return true;
	}
	publish_held();
	return false;
}

template <typename Describe>
Error MessageQueue::_refuse(const char *p_function, const Describe &p_describe) {
	if (refused++ == 0) {
		output_line(p_describe());
		statistics();
		report_error(p_function, __FILE__, __LINE__, "Method failed. Returning: ERR_OUT_OF_MEMORY");
	}
	// The flush that empties the buffer reports the count, also when nothing is queued.
	has_messages.store(true, std::memory_order_relaxed);
	return ERR_OUT_OF_MEMORY;
}

Error MessageQueue::push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount,
		bool p_show_error) {
	if (unlikely(held_state) && p_argcount >= 0 && p_argcount <= MAX_SHORT && _hold_or_publish(p_id)) {
		HeldState::Held held;
		held.kind = TYPE_CALL;
		held.id = p_id;
		held.target = p_method;
		for (int i = 0; i < p_argcount; i++) {
			held.args.push_back(*p_args[i]);
		}
		held.show_error = p_show_error;
		held_state->messages.push_back(std::move(held));
		return OK;
	}
	MutexLock lock(mutex);

	// The count is stored in 16 bits; more would be read back as a different count.
	if (p_argcount < 0 || p_argcount > MAX_SHORT) {
		report_error(FUNCTION_STR, __FILE__, __LINE__,
				"Condition \"p_argcount < 0 || p_argcount > 32767\" is true. Returned: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}

	const uint64_t needed = HEADER_SIZE + uint64_t(VALUE_SIZE) * uint64_t(p_argcount);
	if (!_fits(needed)) {
		return _refuse(FUNCTION_STR, [&]() {
			return "Failed method: " + _target_class(p_id) + ":" + String(p_method) + " target ID: " + decimal(p_id);
		});
	}

	Message *message = new (&buffer[buffer_end]) Message;
	message->instance_id = p_id;
	message->target = p_method;
	message->type = int16_t(TYPE_CALL | (p_show_error ? FLAG_SHOW_ERROR : 0));
	message->args = int16_t(p_argcount);
	buffer_end += HEADER_SIZE;

	for (int i = 0; i < p_argcount; i++) {
		new (&buffer[buffer_end]) Variant(*p_args[i]);
		buffer_end += VALUE_SIZE;
	}
	has_messages.store(true, std::memory_order_relaxed);
	return OK;
}

Error MessageQueue::push_set(ObjectID p_id, const StringName &p_prop, const Variant &p_value) {
	if (unlikely(held_state) && _hold_or_publish(p_id)) {
		HeldState::Held held;
		held.kind = TYPE_SET;
		held.id = p_id;
		held.target = p_prop;
		held.args.push_back(p_value);
		held_state->messages.push_back(std::move(held));
		return OK;
	}
	MutexLock lock(mutex);

	const uint64_t needed = HEADER_SIZE + VALUE_SIZE;
	if (!_fits(needed)) {
		return _refuse(FUNCTION_STR, [&]() {
			return "Failed set: " + _target_class(p_id) + ":" + String(p_prop) + " target ID: " + decimal(p_id);
		});
	}

	Message *message = new (&buffer[buffer_end]) Message;
	message->instance_id = p_id;
	message->target = p_prop;
	message->type = TYPE_SET;
	message->args = 1;
	buffer_end += HEADER_SIZE;

	new (&buffer[buffer_end]) Variant(p_value);
	buffer_end += VALUE_SIZE;
	has_messages.store(true, std::memory_order_relaxed);
	return OK;
}

Error MessageQueue::push_notification(ObjectID p_id, int p_notification) {
	if (unlikely(held_state) && p_notification >= 0 && p_notification <= 32767 && _hold_or_publish(p_id)) {
		HeldState::Held held;
		held.kind = TYPE_NOTIFICATION;
		held.id = p_id;
		held.notification = p_notification;
		held_state->messages.push_back(std::move(held));
		return OK;
	}
	MutexLock lock(mutex);

	ERR_FAIL_COND_V(p_notification < 0, ERR_INVALID_PARAMETER);
	// The number is stored in 16 bits; a larger one would reach the object as another.
	ERR_FAIL_COND_V(p_notification > 32767, ERR_INVALID_PARAMETER);

	if (!_fits(HEADER_SIZE)) {
		return _refuse(FUNCTION_STR, [&]() {
			return "Failed notification: " + String::from_int64(p_notification) + " target ID: " + decimal(p_id);
		});
	}

	Message *message = new (&buffer[buffer_end]) Message;
	message->instance_id = p_id;
	message->type = TYPE_NOTIFICATION;
	message->args = int16_t(p_notification);
	buffer_end += HEADER_SIZE;
	has_messages.store(true, std::memory_order_relaxed);
	return OK;
}

Error MessageQueue::push_free(ObjectID p_id) {
	if (unlikely(held_state) && _hold_or_publish(p_id)) {
		HeldState::Held held;
		held.kind = TYPE_FREE;
		held.id = p_id;
		held_state->messages.push_back(std::move(held));
		return OK;
	}
	MutexLock lock(mutex);
	if (!_fits(HEADER_SIZE)) {
		return _refuse(FUNCTION_STR, [&]() { return "Failed deletion of target ID: " + decimal(p_id); });
	}
	Message *message = new (&buffer[buffer_end]) Message;
	message->instance_id = p_id;
	message->type = TYPE_FREE;
	message->args = 0;
	buffer_end += HEADER_SIZE;
	has_messages.store(true, std::memory_order_relaxed);
	return OK;
}

void MessageQueue::statistics() {
	Map<StringName, int> set_count;
	Map<int, int> notify_count;
	Map<StringName, int> call_count;
	int null_count = 0;
	int free_count = 0;

	uint32_t read_pos = 0;
	while (read_pos < buffer_end) {
		const Message *message = reinterpret_cast<const Message *>(&buffer[read_pos]);
		const int kind = message->type & FLAG_MASK;
		read_pos += HEADER_SIZE;
		if (kind != TYPE_NOTIFICATION) {
			read_pos += VALUE_SIZE * uint32_t(message->args);
		}

		if (!ObjectDB::get_instance(message->instance_id)) {
			null_count++;
			continue;
		}
		switch (kind) {
			case TYPE_CALL:
				call_count[message->target]++;
				break;
			case TYPE_NOTIFICATION:
				notify_count[message->args]++;
				break;
			case TYPE_SET:
				set_count[message->target]++;
				break;
			case TYPE_FREE:
				free_count++;
				break;
			default:
				break;
		}
	}

	// One line for them all: a buffer of messages for freed objects (a level freed the
	// frame it was made) would otherwise print as many lines as it holds.
	if (null_count) {
		output_line("Object was deleted while awaiting a callback (" + String::from_int64(null_count) +
				(null_count == 1 ? " message)" : " messages)"));
	}
	output_line("TOTAL BYTES: " + decimal(buffer_end));
	output_line("NULL count: " + String::from_int64(null_count));
	if (free_count) {
		output_line("FREE: " + String::from_int64(free_count));
	}
	for (const Map<StringName, int>::Element *e = set_count.front(); e; e = e->next()) {
		output_line("SET " + String(e->key()) + ": " + String::from_int64(e->value()));
	}
	for (const Map<StringName, int>::Element *e = call_count.front(); e; e = e->next()) {
		output_line("CALL " + String(e->key()) + ": " + String::from_int64(e->value()));
	}
	for (const Map<int, int>::Element *e = notify_count.front(); e; e = e->next()) {
		output_line("NOTIFY " + String::from_int64(e->key()) + ": " + String::from_int64(e->value()));
	}
}

void MessageQueue::_call_function(Object *p_target, const StringName &p_method, const Variant *p_args, int p_argcount,
		bool p_show_error) {
	const Variant **argptrs = nullptr;
	if (p_argcount) {
		argptrs = new_array<const Variant *>(size_t(p_argcount));
		if (!argptrs) {
			return;
		}
		for (int i = 0; i < p_argcount; i++) {
			argptrs[i] = &p_args[i];
		}
	}

	Variant::CallError ce;
	const ObjectID id = p_target->get_instance_id();
	p_target->call(p_method, argptrs, p_argcount, ce);
	if (p_show_error && ce.error != Variant::CallError::CALL_OK) {
		// The call may have freed its target; describe it only while it lives.
		Object *still = ObjectDB::get_instance(id);
		if (still) {
			report_error("_call_function", __FILE__, __LINE__,
					"Error calling deferred method: " +
							Variant::describe_call_error(still, p_method, argptrs, p_argcount, ce) + ".");
		}
	}
	if (argptrs) {
		free_array(argptrs);
	}
}

void MessageQueue::flush() {
	// Nothing queued: nothing to run, and the high-water mark cannot have moved. A flush
	// called from a running message still sees that message, so it reaches the check below.
	if (!has_messages.load(std::memory_order_relaxed)) {
		return;
	}
	uint32_t read_pos = 0;

	// The end is read under the lock: other threads push while the main thread flushes.
	mutex.lock();
	if (buffer_end > buffer_max_used) {
		buffer_max_used = buffer_end;
	}
	if (flushing) {
		mutex.unlock();
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"flushing\" is true.");
		return;
	}
	flushing = true;
	Vector<ObjectID> still_busy;

	// The messages up to the end read under the lock run without it, so that they (and
	// other threads) can push: a push only writes past that end. The end is read again
	// once they have run: what ran may have queued more, and that runs in this same flush.
	uint32_t batch_end = buffer_end;
	mutex.unlock();
	for (;;) {
		if (read_pos >= batch_end) {
			mutex.lock();
			if (read_pos >= buffer_end) {
				break;
			}
			batch_end = buffer_end;
			mutex.unlock();
		}
		Message *message = reinterpret_cast<Message *>(&buffer[read_pos]);
		const int kind = message->type & FLAG_MASK;
		uint32_t advance = HEADER_SIZE;
		if (kind != TYPE_NOTIFICATION) {
			advance += VALUE_SIZE * uint32_t(message->args);
		}
		read_pos += advance;

		// A counted target is held for the length of its message, its count taken with the
		// look-up: a worker's last release meanwhile must not delete the object this call
		// runs on. One whose count already reached 0 is being deleted and is dropped like
		// a freed one. An object to free is not held: the hold would outlive it.
		RefPtr hold;
		Object *target = kind == TYPE_FREE ? ObjectDB::get_instance(message->instance_id) :
											 ObjectDB::get_instance_counted(message->instance_id, hold);
		Variant *args = reinterpret_cast<Variant *>(message + 1);
		if (target) {
			switch (kind) {
				case TYPE_CALL:
					_call_function(target, message->target, args, message->args,
							(message->type & FLAG_SHOW_ERROR) != 0);
					break;
				case TYPE_NOTIFICATION:
					target->notification(message->args);
					break;
				case TYPE_SET:
					target->set(message->target, args[0]);
					break;
				case TYPE_FREE:
					// A flush run from inside the engine's work on it (none does today)
					// leaves it for the next one.
					if (target->is_busy()) {
						still_busy.push_back(message->instance_id);
					} else {
						free_object(target);
					}
					break;
				default:
					break;
			}
		}
		if (kind != TYPE_NOTIFICATION) {
			for (int i = 0; i < message->args; i++) {
				args[i].~Variant();
			}
		}
		message->~Message();
	}

	buffer_end = 0;
	has_messages.store(false, std::memory_order_relaxed);
	flushing = false;
	// The buffer has room again: the next refusal is reported in full.
	const uint64_t refused_here = refused;
	refused = 0;
	mutex.unlock();
	if (refused_here > 1) {
		report_error(FUNCTION_STR, __FILE__, __LINE__,
				"Message queue was full: " + decimal(refused_here) +
						" deferred calls were dropped in all. Raise \"memory/limits/message_queue/max_size_kb\" to hold more.");
	}
	for (int i = 0; i < still_busy.size(); i++) {
		push_free(still_busy[i]);
	}
}
