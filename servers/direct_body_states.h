#ifndef ZARVO_DIRECT_BODY_STATES_H
#define ZARVO_DIRECT_BODY_STATES_H

// The direct body states a physics server hands out: one for each thread that asks. A
// state reads and writes the body it was last pointed at. The thread that runs the step
// hands its own to each body's force integration callback in turn; a worker that asks for
// a body's state gets a state of its own, so it never turns the state a running callback
// uses toward another body, nor does the next callback turn the worker's. A thread that
// asks again gets its same state, pointed at the body it names.
//
// A thread is known by its ID, which the system gives again to a thread started after one
// has ended; the new thread takes over the old one's state, so a server never has more
// states than threads that were alive at once. Every call holds the servers' lock.

#include <algorithm>
#include <vector>

#include "core/object.h"
#include "core/os/thread.h"
#include "servers/server_lock.h"

// T: the state class, with the field `body` and the setter `set_step_length`.
template <class T>
class DirectBodyStates {
	struct Entry {
		Thread::ID thread;
		T *state;
	};

	// Every live state of the kind, whoever made it, so that a freed body is forgotten
	// by each.
	static inline std::vector<T *> live;
	// The step of the server that stepped last, for code with no server at hand.
	static inline real_t latest_step = 0;

	std::vector<Entry> entries;
	real_t step = 0;

public:
	// A state's constructor and destructor.
	static void made(T *p_state) {
		ServerLock lock;
		live.push_back(p_state);
	}
	static void gone(T *p_state) {
		ServerLock lock;
		live.erase(std::remove(live.begin(), live.end(), p_state), live.end());
	}
	// No state reads p_body once it is freed.
	template <class B>
	static void forget(const B *p_body) {
		ServerLock lock;
		for (T *state : live) {
			if (state->body == p_body) {
				state->body = nullptr;
			}
		}
	}
	static real_t get_latest_step() {
		ServerLock lock;
		return latest_step;
	}
	static void set_latest_step(real_t p_step) {
		ServerLock lock;
		latest_step = p_step;
	}

	// The calling thread's state, now pointed at p_body.
	template <class B>
	T *point(B *p_body) {
		ServerLock lock;
		const Thread::ID caller = Thread::get_caller_id();
		T *state = nullptr;
		for (const Entry &entry : entries) {
			if (entry.thread == caller) {
				state = entry.state;
				break;
			}
		}
		if (!state) {
			state = new_object<T>();
			state->set_step_length(step);
			entries.push_back({ caller, state });
		}
		state->body = p_body;
		return state;
	}

	// The length of the step each state answers, set at every step of the server.
	void set_step(real_t p_step) {
		ServerLock lock;
		step = p_step;
		latest_step = p_step;
		for (const Entry &entry : entries) {
			entry.state->set_step_length(p_step);
		}
	}

	// Frees every state (at the server's finish); until a server steps, a state made by
	// hand reads a step of 0.
	void clear() {
		ServerLock lock;
		for (const Entry &entry : entries) {
			free_object(entry.state);
		}
		entries.clear();
		step = 0;
		latest_step = 0;
	}

	DirectBodyStates() = default;
	~DirectBodyStates() { clear(); }
	DirectBodyStates(const DirectBodyStates &) = delete;
	DirectBodyStates &operator=(const DirectBodyStates &) = delete;
};

#endif // ZARVO_DIRECT_BODY_STATES_H
