#include "core/reference.h"

#include "core/class_db.h"
#include "core/deferred_release.h"
#include "core/script_language.h"
#include "core/ustring.h"

// Told of count changes: the script instance, when it hears them, and the languages
// holding a binding of the object, unless the languages are finished.

bool Reference::reference_rare() {
	uint32_t before;
	if (!reference_untold(before)) {
		return false;
	}
	// Only the move from one owner to two is announced: copying handles of an object with
	// many owners costs one atomic operation.
	if (before == 1) {
		announce_second_owner();
	}
	return true;
}

bool Reference::reference_added(uint32_t p_before) {
	if (p_before == 0) {
		// The holder's count was given back by hand meanwhile: 0 stays final.
		refcount.fetch_sub(1);
		return false;
	}
	announce_second_owner();
	return true;
}

void Reference::announce_second_owner() {
	if (_instance_hears_second_owner()) {
		get_script_instance()->refcount_incremented();
	}
	_bindings_refcount_incremented();
}

bool Reference::unreference_told(ScriptInstance *p_instance) {
	// Counted in while this owner's count still keeps the object: an owner whose release
	// takes the count to 0 sees this, as its subtraction comes after ours.
	releases_telling.fetch_add(1);
	const uint32_t remaining = refcount.fetch_sub(1) - 1;
	bool may_die = remaining == 0;
	// A count that wrapped below 0 is far above 1 here and takes no part.
	if (remaining <= 1) {
		const bool instance_agrees = !p_instance || !_instance_hears_releases() || p_instance->refcount_decremented();
		const bool bindings_agree = _bindings_refcount_decremented();
		may_die = may_die && instance_agrees && bindings_agree;
	}
	if (may_die) {
		// Owners that gave their counts back before ours may still be telling the
		// instance, and one may be waiting there for a lock our caller holds (a language
		// releasing values under its own lock): the object must outlive them, but this
		// owner must not wait for them. It marks the object as going and leaves; the
		// last owner to finish telling is the one that deletes it.
		const uint32_t before = releases_telling.fetch_add(RELEASE_DYING - 1);
		return before == 1;
	}
	// The last this owner does with the object; the last teller out of a going object
	// deletes it.
	return releases_telling.fetch_sub(1) == RELEASE_DYING + 1;
}

bool Reference::init_ref() {
	if (!_script_hears_counts_at_all()) {
		// Nobody to tell of the count's changes: the first owner takes the count held since
		// construction over as it stands, where the round trip below would raise and lower
		// it again.
		const uint32_t count = refcount.load();
		if (count == 0 || count == UINT32_MAX) {
			return false;
		}
		if (refcount_init.load() == 1 && refcount_init.fetch_sub(1) - 1 == 0) {
			return true;
		}
		return reference();
	}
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

void Reference::free_unreferenced(Reference *p_object) {
	DeferredRelease::destroy(p_object);
}

// ---- WeakRef ----

void WeakRef::register_methods() {
	ClassDB::bind_method("get_ref", &WeakRef::get_ref);
}

Variant WeakRef::get_ref() const {
	if (ref == 0) {
		return Variant();
	}
	// The count is taken with the look-up: a target let go on another thread meanwhile
	// could otherwise be deleted before it is counted. It is a further count, never the
	// first owner's: a target that nobody has taken yet stays with its creator instead of
	// being deleted when this value is dropped.
	RefPtr count;
	bool dying;
	Object *target = ObjectDB::get_instance_counted(ref, count, &dying);
	if (!target) {
		// A target whose count already reached 0 gives an object value holding nothing.
		return dying ? Variant(RefPtr()) : Variant();
	}
	return count.is_null() ? Variant(target) : Variant(count);
}

void WeakRef::set_obj(Object *p_object) {
	ref = p_object ? p_object->get_instance_id() : 0;
}

void WeakRef::set_ref(const Ref<Reference> &p_ref) {
	ref = p_ref.is_valid() ? p_ref->get_instance_id() : 0;
}
