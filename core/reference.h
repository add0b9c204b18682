#ifndef ZARVO_REFERENCE_H
#define ZARVO_REFERENCE_H

// Counted objects and Ref, the handle that owns one count of such an object.
//
// Reference adds the two counters to Object, which brings the instance id, the
// notifications and the pre-delete step. When the count moves between 1 and 2, or falls
// to 1 or 0, the object's script instance is told, so a script layer that keeps its own
// handle to the object learns when the engine side is the only owner left; at 0 it may
// keep the object from being deleted.
//
// The raw counting operations are not offered to scripts: a script that could call them
// could unbalance the count and free an object its handles still point at.

#include <atomic>

#include "core/object.h"
#include "core/os/memory.h"

class Reference : public Object {
	ZARVO_CLASS(Reference, Object);
	friend class ObjectDB;

	// Number of owners. Starts at 1 for the first owner to come; once it has reached 0 it
	// is never raised again, so a handle copied on another thread cannot revive an object
	// that is being deleted.
	std::atomic<uint32_t> refcount{ 1 };
	// 1 until the first owner takes the object (init_ref), then 0.
	std::atomic<uint32_t> refcount_init{ 1 };

	// Tells the script instance, if any, that a second owner came.
	void announce_second_owner();
	// Whether a script instance is told of any count change of this object: without one,
	// the count's round trip of a first taking is not seen by anyone.
	_FORCE_INLINE_ bool _script_hears_counts_at_all() const {
		return _script_hears_second_owner() || _script_hears_releases();
	}

	// The rare ways of the counting below, out of line: a count at 0 or at its largest
	// value, a compare that lost to another thread, a count given back by hand under a
	// holder's feet; a release of an object with a script instance.
	bool reference_rare();
	bool reference_added(uint32_t p_before);
	bool unreference_told(ScriptInstance *p_instance);

	// Owners that are telling the script instance of their release, and RELEASE_DYING
	// once a release has let the object go: whichever of them finishes last deletes it,
	// so none of them reads the object or its instance after it is gone and none waits.
	std::atomic<uint32_t> releases_telling{ 0 };
	static constexpr uint32_t RELEASE_DYING = 0x80000000u;

	// Counts up to this take a holder's copy with one locked add: no run of adds on other
	// threads between the read and the add could carry such a count to the largest value,
	// whose refusal the add would miss.
	static constexpr uint32_t SHARE_LIMIT = UINT32_MAX / 2;

	// reference() in two halves, for the registry, which takes a count while its lock
	// keeps the object from being deleted and must not call out there: the count alone
	// (false when it is 0, which is final, or at its largest value, which must not wrap),
	// with the count it found; then, once the lock is let go, the telling of a move from one
	// owner to two.
	_FORCE_INLINE_ bool reference_untold(uint32_t &r_before) {
		uint32_t count = refcount.load(std::memory_order_relaxed);
		do {
			if (count == 0 || count == UINT32_MAX) {
				return false;
			}
		} while (!refcount.compare_exchange_weak(count, count + 1));
		r_before = count;
		return true;
	}
	_FORCE_INLINE_ void tell_referenced(uint32_t p_before) {
		if (unlikely(p_before == 1) && _script_hears_second_owner()) {
			announce_second_owner();
		}
	}

public:
	// Adds an owner unless the count is already 0; true when the count was raised.
	// One compare-and-swap in line; the move from one owner to two is told.
	_FORCE_INLINE_ bool reference() {
		uint32_t count = refcount.load(std::memory_order_relaxed);
		if (likely(count - 1u < UINT32_MAX - 1u && refcount.compare_exchange_weak(count, count + 1))) {
			if (unlikely(count == 1) && _script_hears_second_owner()) {
				announce_second_owner();
			}
			return true;
		}
		return reference_rare();
	}
	// reference() for a caller that holds one of the object's counts itself (a value or
	// handle being copied), so that the count stays above 0: one locked add takes the new
	// count, and the add's own result tells the move from one owner to two, which is told
	// as reference() tells it. Same result and count as reference(), also on a count at 0.
	_FORCE_INLINE_ bool reference_held() {
		if (likely(refcount.load(std::memory_order_relaxed) - 1u < SHARE_LIMIT)) {
			const uint32_t before = refcount.fetch_add(1);
			if (likely(before >= 2 || (before == 1 && !_script_hears_second_owner()))) {
				return true;
			}
			return reference_added(before);
		}
		return reference();
	}
	// Two further owners at once for a caller that holds one of the counts itself, on an
	// object whose script instance, if it has one, does nothing when told of a second
	// owner: one locked add, and the move from one owner to two is not told. False, with
	// the count as it was, when the count is 0 or too large for the add (the caller then
	// takes the owners one by one).
	_FORCE_INLINE_ bool reference_held_twice_untold() {
		if (likely(refcount.load(std::memory_order_relaxed) - 1u < SHARE_LIMIT)) {
			if (likely(refcount.fetch_add(2) != 0)) {
				return true;
			}
			// The holder's count was given back by hand meanwhile: 0 stays final.
			refcount.fetch_sub(2);
		}
		return false;
	}
	// Removes an owner; true when the caller must now delete the object.
	// Without a script instance that hears releases nobody is told: one locked
	// subtraction in line (the answer of an instance that does not hear them would be
	// true). Whether there is one is read while this owner still holds its count: once the
	// count is given back, another owner's release may delete the object at any moment.
	_FORCE_INLINE_ bool unreference() {
		if (unlikely(_script_hears_releases())) {
			return unreference_told(get_script_instance());
		}
		return refcount.fetch_sub(1) == 1;
	}
	// Deletes an object whose last count has just been given back (unreference() said
	// true), unless its pre-delete step keeps it. Every release of a counted object ends
	// here, so that a long chain of them let go at once is deleted without a stack frame
	// for each link (see DeferredRelease).
	static void free_unreferenced(Reference *p_object);
	// Takes the object for a new owner; the very first owner also gives back the count
	// held since construction. True when the count was raised.
	bool init_ref();
	// init_ref for the creator of an object that it has not handed to anyone yet and that
	// has no script instance to tell: the first owner takes the count held since
	// construction over with plain writes. init_ref's atomic step only matters when two
	// threads take one new object at once, which no creator does with an object it still
	// holds alone. True when the count was taken.
	bool init_ref_by_creator() {
		if (likely(refcount_init.load(std::memory_order_relaxed) == 1 && !_script_hears_counts_at_all() &&
					refcount.load(std::memory_order_relaxed) != 0)) {
			refcount_init.store(0, std::memory_order_relaxed);
			return true;
		}
		return init_ref();
	}

	uint32_t get_reference_count() const { return refcount.load(); }
	// Whether a first owner has taken the object.
	bool is_referenced() const { return refcount_init.load() != 1; }

	// post_initialize_unnamed for an object made as exactly this class, before a script
	// instance is attached: neither this level nor the base takes notifications, so the
	// post-initialisation notification reaches nobody and only the registration is left.
	void post_initialize_unnamed_exact() {
		static_assert(!ZARVO_DECLARES_OWN(Reference, _notification), "the notification would reach this level");
		register_class_entry();
	}

	// Provided rather than defaulted: with a defaulted one, Reference() would first fill the
	// whole object with zeros, then set every member again.
	Reference() :
			Object(CountedTag()) {}
	~Reference() override = default;
};

template <class T>
class Ref;

// Names another object by its instance id only: it never keeps the target alive and
// notices when the target is gone.
class WeakRef : public Reference {
	ZARVO_CLASS(WeakRef, Reference);

	ObjectID ref = 0;

protected:
	static void register_methods();

public:
	// The target as a value, or Nil when none is named or the target is gone. A counted
	// target comes back as a value that holds one count of it.
	Variant get_ref() const;
	// Set by the code that makes the weak reference; scripts only read it.
	void set_obj(Object *p_object);
	void set_ref(const Ref<Reference> &p_ref);

	WeakRef() = default;
};

// Owning handle to a counted object. A non-null pointer always stands for exactly one
// count held on the object; the handle that gives back the last count deletes it.
// One handle object must not be assigned from two threads at once; handles to one object
// may be copied and dropped on different threads.
template <class T>
class Ref {
	template <class U>
	friend class Ref;

	T *object = nullptr;

	// Makes this empty handle an owner of p_ref, which may be a new object.
	void ref_pointer(T *p_ref) {
		ERR_FAIL_COND_AT("core/reference", 77, !p_ref);
		ref_pointer_unchecked(p_ref);
	}

	void ref_pointer_unchecked(T *p_ref) {
		// An object whose count is already 0 is being destroyed: the handle stays empty.
		if (p_ref->init_ref()) {
			object = p_ref;
		}
	}

	// Shares an object that another handle holds, so that its count cannot fall to 0
	// meanwhile. The pointer is kept only when the count could be taken: without it the
	// handle would not own the object and could outlive it.
	void share(T *p_object) {
		if (p_object == object) {
			return;
		}
		unref();
		if (p_object && p_object->reference_held()) {
			object = p_object;
		}
	}

public:
	_FORCE_INLINE_ T *ptr() const { return object; }
	_FORCE_INLINE_ T *operator->() const { return object; }
	_FORCE_INLINE_ T &operator*() const { return *object; }

	_FORCE_INLINE_ bool is_valid() const { return object != nullptr; }
	_FORCE_INLINE_ bool is_null() const { return object == nullptr; }

	_FORCE_INLINE_ bool operator==(const T *p_ptr) const { return object == p_ptr; }
	_FORCE_INLINE_ bool operator!=(const T *p_ptr) const { return object != p_ptr; }
	_FORCE_INLINE_ bool operator==(const Ref &p_other) const { return object == p_other.object; }
	_FORCE_INLINE_ bool operator!=(const Ref &p_other) const { return object != p_other.object; }
	_FORCE_INLINE_ bool operator<(const Ref &p_other) const { return object < p_other.object; }

	// Gives back this handle's count, deleting the object when it was the last one (unless
	// the pre-delete step keeps it). The handle is empty afterwards in every case.
	void unref() {
		if (object && object->unreference()) {
			Reference::free_unreferenced(object);
		}
		object = nullptr;
	}
	void clear() { unref(); }

	// Replaces the held object with a new object of the handle's class, owned by this
	// handle alone.
	void create_new() {
		T *created = new_object<T>();
		created->post_initialize();
		Ref fresh;
		fresh.ref_pointer_unchecked(created);
		*this = fresh;
		fresh.unref();
	}

	Ref &operator=(const Ref &p_from) {
		share(p_from.object);
		return *this;
	}

	// Keeps the other handle's object only when it is of this handle's class; otherwise
	// this handle becomes empty. No report: callers test is_valid.
	template <class U>
	Ref &operator=(const Ref<U> &p_from) {
		if (!p_from.object) {
			unref();
			return *this;
		}
		share(dynamic_cast<T *>(p_from.object));
		return *this;
	}

	// The counted object a value holds, when it is of this handle's class or derives from
	// it; otherwise (Nil, another class, an object that is not counted) an empty handle,
	// without any report. The handle's own count is taken before the value's temporary
	// one is given back, so a successful conversion never deletes the object.
	static Ref from_variant(const Variant &p_variant) {
		Ref result;
		RefPtr held = p_variant;
		T *cast = dynamic_cast<T *>(held.get());
		if (cast && cast->reference_held()) {
			result.object = cast;
		}
		return result;
	}

	// An OBJECT value holding a counted reference to the object; an OBJECT value holding
	// null for a null pointer or an object that is not counted.
	static Variant from_object(Object *p_object) {
		Reference *counted = Object::cast_to<Reference>(p_object);
		if (!counted) {
			return Variant(static_cast<Object *>(nullptr));
		}
		Ref<Reference> temporary(counted);
		return Variant(RefPtr::share(temporary.ptr()));
	}

	Ref() = default;

	Ref(const Ref &p_from) {
		T *source = p_from.object;
		if (source && source->reference_held()) {
			object = source;
		}
	}

	template <class U>
	Ref(const Ref<U> &p_from) {
		T *cast = p_from.object ? dynamic_cast<T *>(p_from.object) : nullptr;
		if (cast && cast->reference_held()) {
			object = cast;
		}
	}

	// Takes a new object (or adds an owner to an object already owned). A null pointer is
	// reported and leaves the handle empty.
	explicit Ref(T *p_reference) { ref_pointer(p_reference); }

	~Ref() { unref(); }
};

#endif // ZARVO_REFERENCE_H
