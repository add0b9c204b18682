#ifndef ZARVO_ARRAY_ELEMENTS_H
#define ZARVO_ARRAY_ELEMENTS_H

// The block an Array handle shares, and reads of its elements that need no call: for the
// array's own code and the script interpreter's indexed paths, which run on every
// element access of a script loop.

#include "core/array.h"
#include "core/safe_refcount.h"
#include "core/variant.h"
#include "core/vector.h"

struct ArrayPrivate {
	SafeRefCount refcount;
	Vector<Variant> array;
};

struct ArrayElements {
	static _FORCE_INLINE_ int size(const Array &p_array) { return p_array._p->array.size(); }
	// The element at p_index, which the caller has checked against size().
	static _FORCE_INLINE_ const Variant &get(const Array &p_array, int p_index) { return p_array._p->array.ptr()[p_index]; }
	// The element at p_index (checked as for get()) to write in place when no copy shares
	// the elements, else null: the caller then writes through the array, which copies them.
	static _FORCE_INLINE_ Variant *writable(Array &p_array, int p_index) {
		Variant *elements = p_array._p->array.ptrw_if_unique();
		return elements ? elements + p_index : nullptr;
	}
};

#endif // ZARVO_ARRAY_ELEMENTS_H
