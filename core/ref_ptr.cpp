#include "core/ref_ptr.h"

#include "core/reference.h"

RefPtr RefPtr::share(Reference *p_reference) {
	RefPtr result;
	if (p_reference && p_reference->reference()) {
		result.ref = p_reference;
	}
	return result;
}

void RefPtr::unref() {
	Reference *old = ref;
	ref = nullptr;
	if (old && old->unreference()) {
		Reference::free_unreferenced(old);
	}
}

RefPtr &RefPtr::operator=(const RefPtr &p_other) {
	if (ref == p_other.ref) {
		return *this;
	}
	// The new count first: the old object may be the only thing keeping the new one alive.
	Reference *taken = (p_other.ref && p_other.ref->reference()) ? p_other.ref : nullptr;
	unref();
	ref = taken;
	return *this;
}

RefPtr::RefPtr(const RefPtr &p_other) {
	if (p_other.ref && p_other.ref->reference()) {
		ref = p_other.ref;
	}
}
