#include "core/deferred_release.h"

#include "core/os/memory.h"

namespace {

struct PendingBlock {
	void *block;
	DeferredRelease::DestroyFunc destroy;
};

// One thread's destructions in progress and the blocks waiting for the outermost one.
// Plain data, zero at the thread's start: no constructor runs for it and nothing is left
// to destroy at the thread's end, as the outermost destruction gives the storage back.
struct PendingList {
	unsigned depth;
	unsigned count;
	unsigned capacity;
	PendingBlock *blocks;

	// False when there is no room and none can be had: the caller then destroys the block
	// in place, which only costs stack.
	bool push(void *p_block, DeferredRelease::DestroyFunc p_destroy) {
		if (count == capacity) {
			const unsigned grown = capacity ? capacity * 2 : 64;
			void *moved = grown > capacity ? Memory::realloc_static(blocks, sizeof(PendingBlock) * size_t(grown)) : nullptr;
			if (!moved) {
				return false;
			}
			blocks = static_cast<PendingBlock *>(moved);
			capacity = grown;
		}
		blocks[count++] = { p_block, p_destroy };
		return true;
	}
};

thread_local PendingList pending_list;

} // namespace

void DeferredRelease::destroy(void *p_block, DestroyFunc p_destroy) {
	PendingList &list = pending_list;
	if (list.depth >= MAX_NESTED && list.push(p_block, p_destroy)) {
		return;
	}
	list.depth++;
	p_destroy(p_block);
	if (list.depth == 1) {
		// The outermost destruction: the blocks deferred below it go now, last in first
		// out, each with the whole depth below it again.
		while (list.count > 0) {
			const PendingBlock pending = list.blocks[--list.count];
			pending.destroy(pending.block);
		}
		if (list.blocks) {
			Memory::free_static(list.blocks);
			list.blocks = nullptr;
			list.capacity = 0;
		}
	}
	list.depth--;
}
