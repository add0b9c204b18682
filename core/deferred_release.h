#ifndef ZARVO_DEFERRED_RELEASE_H
#define ZARVO_DEFERRED_RELEASE_H

// Destruction of shared blocks (arrays' and dictionaries' contents, counted objects) whose
// last owner has just let them go.
//
// Destroying a block releases the values it holds, which may destroy further blocks: a
// chain of values released at once would take native stack in proportion to its length,
// and a long linked list of scripts' objects would overflow it. So a destruction that
// would start inside MAX_NESTED others on the same thread is put on that thread's list of
// pending blocks instead, and the outermost destruction destroys them, one after another,
// before it returns. An ordinary release (a chain up to MAX_NESTED deep) is not deferred
// and runs its destructors in the order it always has; a longer one runs the blocks past
// that depth a little later, but still before the outermost release returns, and on the
// thread that released them.

#include "core/os/memory.h"
#include "core/typedefs.h"

class DeferredRelease {
	typedef void (*DestroyFunc)(void *p_block);

	struct PendingBlock {
		void *block;
		DestroyFunc destroy;
	};

	// One thread's destructions in progress and the blocks waiting for the outermost one.
	// Plain data, zero at the thread's start and defined here with that constant start, so
	// that a destruction reads it directly instead of through a thread-local initialisation
	// check; nothing is left to destroy at the thread's end, as the outermost destruction
	// gives the list's storage back.
	struct ThreadState {
		unsigned depth;
		unsigned count;
		unsigned capacity;
		PendingBlock *blocks;
	};
	static inline thread_local ThreadState thread_state = {};

	template <class T>
	static void destroy_pending(void *p_block) {
		free_object(static_cast<T *>(p_block));
	}

	// The slow ways, out of line: a block put on the list, and the list emptied.
	static void defer(void *p_block, DestroyFunc p_destroy);
	static void destroy_pending_blocks();

public:
	// Destructions that run nested within one another on a thread before the next one waits.
	// Each nesting level takes the frames of a destructor, a pre-delete step and a value's
	// release: this many of them fit in a small thread stack with room to spare.
	static constexpr unsigned MAX_NESTED = 32;

	// Destroys p_block (made by new_object) with free_object, now or, nested too deep,
	// before this thread's outermost destruction returns.
	template <class T>
	static _FORCE_INLINE_ void destroy(T *p_block) {
		ThreadState &state = thread_state;
		if (unlikely(state.depth >= MAX_NESTED)) {
			defer(p_block, destroy_pending<T>);
			return;
		}
		state.depth++;
		free_object(p_block);
		if (--state.depth == 0 && unlikely(state.count != 0)) {
			destroy_pending_blocks();
		}
	}
};

#endif // ZARVO_DEFERRED_RELEASE_H
