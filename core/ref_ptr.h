#ifndef ZARVO_REF_PTR_H
#define ZARVO_REF_PTR_H

// An opaque holder of one counted reference to a Reference-derived object, or empty. It
// is what an object's script reference and an OBJECT value's counted reference are made
// of, for code that cannot include the Reference class (Object itself, the value type's
// header). Copies share the object and take a count of their own; the holder that gives
// back the last count deletes the object.

#include "core/typedefs.h"

class Reference;

class RefPtr {
	// The registry fills a holder with the count it took itself (get_instance_counted).
	friend class ObjectDB;

	Reference *ref = nullptr;

public:
	// Takes a further count on an object that already has an owner. Nothing is taken,
	// and the holder stays empty, for null or for an object whose count has already
	// reached 0.
	static RefPtr share(Reference *p_reference);

	_FORCE_INLINE_ bool is_null() const { return ref == nullptr; }
	_FORCE_INLINE_ Reference *get() const { return ref; }

	_FORCE_INLINE_ bool operator==(const RefPtr &p_other) const { return ref == p_other.ref; }
	_FORCE_INLINE_ bool operator!=(const RefPtr &p_other) const { return ref != p_other.ref; }

	// Gives back the count; the holder is empty afterwards.
	void unref();

	RefPtr &operator=(const RefPtr &p_other);
	RefPtr(const RefPtr &p_other);
	RefPtr() {}
	~RefPtr() { unref(); }
};

#endif // ZARVO_REF_PTR_H
