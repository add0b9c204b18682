#ifndef ZARVO_DEFERRED_RELEASE_H
#define ZARVO_DEFERRED_RELEASE_H

// Destruction of shared blocks (arrays' and dictionaries' contents, counted objects) whose
// last owner has just let them go.
//
// Destroying a block releases the values it holds, which may destroy further blocks: a
// chain of values released at once would take native stack in proportion to its length,
// and a long linked list of scripts' objects would overflow it. So a destruction that
// starts inside MAX_NESTED others on the same thread is put on that thread's list of
// pending blocks instead, and the outermost destruction destroys them, one after another,
// before it returns. An ordinary release (a chain up to MAX_NESTED deep) is not deferred
// and runs its destructors in the order it always has; a longer one runs the blocks past
// that depth a little later, but still before the outermost release returns, and on the
// thread that released them.

struct DeferredRelease {
	// Destructions that run nested within one another on a thread before the next one waits.
	// Each nesting level takes the frames of a destructor, a pre-delete step and a value's
	// release: this many of them fit in a small thread stack with room to spare.
	static constexpr unsigned MAX_NESTED = 32;

	typedef void (*DestroyFunc)(void *p_block);

	// Destroys p_block through p_destroy, now or (nested too deep) before this thread's
	// outermost destruction returns.
	static void destroy(void *p_block, DestroyFunc p_destroy);
};

#endif // ZARVO_DEFERRED_RELEASE_H
