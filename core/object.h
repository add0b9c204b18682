#ifndef ZARVO_OBJECT_H
#define ZARVO_OBJECT_H

// The base of every engine object, and ObjectDB, the registry of live objects.
//
// This is the part of the object model that values need: instance ids and the registry
// that tells whether an id still names a live object, the run-time class checks, the
// text form, the dynamic call entry point, the keyed and named property hooks and the
// notification and deletion steps. The class registry's method binding, properties,
// signals, metadata and script instances are not here yet: a base Object has no
// methods, no properties and no script instance, and its hooks answer accordingly.

#include "core/object_id.h"
#include "core/ref_ptr.h"
#include "core/variant.h"

class String;
class StringName;

class Object {
public:
	enum {
		NOTIFICATION_POSTINITIALIZE = 0,
		NOTIFICATION_PREDELETE = 1,
	};

private:
	ObjectID _instance_id = 0;
	// 0 while alive, 1 during the pre-delete notification. A handler that puts it back to
	// 0 keeps the object alive.
	int32_t _predelete_state = 0;
	RefPtr _script;

protected:
	// Receives every notification. Derived classes override it; the class registry will
	// replace it with its per-class dispatch, most derived level first when reversed.
	virtual void dispatch_notification(int p_what, bool p_reversed) {
		(void)p_what;
		(void)p_reversed;
	}

	// Called from a NOTIFICATION_PREDELETE handler to keep the object alive.
	void cancel_deletion() { _predelete_state = 0; }

public:
	// Run-time class checks; null in, or an object of another class, gives null.
	template <class T>
	static T *cast_to(Object *p_object) {
		return p_object ? dynamic_cast<T *>(p_object) : nullptr;
	}
	template <class T>
	static const T *cast_to(const Object *p_object) {
		return p_object ? dynamic_cast<const T *>(p_object) : nullptr;
	}

	_FORCE_INLINE_ ObjectID get_instance_id() const { return _instance_id; }

	virtual String get_class() const;
	// "[" class ":" instance id "]"; a script instance will be able to supply its own.
	virtual String to_string();

	// Calls the named method. A base object has none: the outcome is CALL_INVALID_METHOD
	// and the result Nil.
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	// Keyed read and write by a key of any type. The base versions know no key: Nil, and
	// the flag false.
	virtual Variant get_keyed(const Variant &p_key, bool *r_valid = nullptr) const;
	virtual void set_keyed(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);

	// The class chain's own property write and read by name; true when a level handled
	// the name. A base object has no properties.
	virtual bool dispatch_set(const StringName &p_name, const Variant &p_value);
	virtual bool dispatch_get(const StringName &p_name, Variant &r_ret) const;

	// The attached script, a counted reference (empty when none). Setting it only stores
	// it: script instances do not exist yet.
	RefPtr get_script() const { return _script; }
	void set_script(const RefPtr &p_script);

	void notification(int p_what, bool p_reversed = false) { dispatch_notification(p_what, p_reversed); }

	// Last step of creation.
	void post_initialize() { notification(NOTIFICATION_POSTINITIALIZE); }

	// The pre-delete step run before an object is destroyed: true when the destruction
	// may go on, false when a handler cancelled it.
	bool predelete();

	Object();
	virtual ~Object();
	Object(const Object &) = delete;
	Object &operator=(const Object &) = delete;
};

// free_object finds this overload for every engine object: the pre-delete step decides
// whether the object is destroyed.
bool predelete_handler(Object *p_object);

// The registry of live objects, by id and by pointer, under one reader-writer lock.
// Objects register themselves when constructed and leave when destroyed.
class ObjectDB {
	friend class Object;

	static ObjectID add_instance(Object *p_object);
	static void remove_instance(ObjectID p_id, Object *p_object);

public:
	// The live object with that id; null for 0 and for the id of a freed object. Ids are
	// never reused, so a non-null answer is the very object the id was given to.
	static Object *get_instance(ObjectID p_id);
	// Whether the pointer is a registered live object. The object is not touched, so a
	// pointer to a freed object is safe to test; but a freed object's address may be
	// taken by a new object, so code that must know whether one particular object is
	// still alive asks by id.
	static bool instance_validate(const Object *p_object);
	static int get_object_count();
};

#endif // ZARVO_OBJECT_H
