#include "core/reference.h"

#include "core/ustring.h"


bool Reference::reference() {
	uint32_t count = refcount.load();
	do {
		// 0 is final. The largest value is refused too, instead of wrapping to 0.
		if (count == 0 || count == UINT32_MAX) {
			return false;
		}
	} while (!refcount.compare_exchange_weak(count, count + 1));
	return true;
}

bool Reference::unreference() {
	return refcount.fetch_sub(1) - 1 == 0;
}

bool Reference::init_ref() {
	if (!reference()) {
		return false;
	}
	// The first owner gives back the count held since construction, so exactly one owner
	// remains. Two threads taking the same new object at once are not supported: the
	// creator hands a new object to its first owner before sharing it.
	if (refcount_init.load() == 1 && refcount_init.fetch_sub(1) - 1 == 0) {
		unreference();
	}
	return true;
}
