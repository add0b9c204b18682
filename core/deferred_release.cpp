#include "core/deferred_release.h"

void DeferredRelease::defer(void *p_block, DestroyFunc p_destroy) {
	ThreadState &state = thread_state;
	if (state.count == state.capacity) {
		const unsigned grown = state.capacity ? state.capacity * 2 : 64;
		void *moved = grown > state.capacity ? Memory::realloc_static(state.blocks, sizeof(PendingBlock) * size_t(grown)) : nullptr;
		if (unlikely(!moved)) {
			// No room (reported): destroyed in place, which only costs stack.
			state.depth++;
			p_destroy(p_block);
			state.depth--;
			return;
		}
		state.blocks = static_cast<PendingBlock *>(moved);
		state.capacity = grown;
	}
	state.blocks[state.count++] = { p_block, p_destroy };
}

void DeferredRelease::destroy_pending_blocks() {
	ThreadState &state = thread_state;
	// As the outermost destruction, last in first out, each with the whole depth below it
	// again; what they defer in turn joins the list and goes in this loop too.
	state.depth = 1;
	while (state.count > 0) {
		const PendingBlock pending = state.blocks[--state.count];
		pending.destroy(pending.block);
	}
	Memory::free_static(state.blocks);
	state.blocks = nullptr;
	state.capacity = 0;
	state.depth = 0;
}
