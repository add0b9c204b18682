#include "core/object.h"

#include <atomic>

#include "core/hash_map.h"
#include "core/os/mutex.h"
#include "core/string_name.h"
#include "core/ustring.h"

// ---- Object ----

Object::Object() {
	_instance_id = ObjectDB::add_instance(this);
}

Object::~Object() {
	ObjectDB::remove_instance(_instance_id, this);
	_instance_id = 0;
}

String Object::get_class() const {
	return "Object";
}

String Object::to_string() {
	return "[" + get_class() + ":" + String::from_int64(int64_t(get_instance_id())) + "]";
}

Variant Object::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	(void)p_method;
	(void)p_args;
	(void)p_argcount;
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

Variant Object::get_keyed(const Variant &p_key, bool *r_valid) const {
	(void)p_key;
	if (r_valid) {
		*r_valid = false;
	}
	return Variant();
}

void Object::set_keyed(const Variant &p_key, const Variant &p_value, bool *r_valid) {
	(void)p_key;
	(void)p_value;
	if (r_valid) {
		*r_valid = false;
	}
}

bool Object::dispatch_set(const StringName &p_name, const Variant &p_value) {
	(void)p_name;
	(void)p_value;
	return false;
}

bool Object::dispatch_get(const StringName &p_name, Variant &r_ret) const {
	(void)p_name;
	(void)r_ret;
	return false;
}

void Object::set_script(const RefPtr &p_script) {
	if (_script == p_script) {
		return;
	}
	_script = p_script;
}

bool Object::predelete() {
	_predelete_state = 1;
	notification(NOTIFICATION_PREDELETE, true);
	return _predelete_state != 0;
}

bool predelete_handler(Object *p_object) {
	return p_object->predelete();
}

// ---- ObjectDB ----

namespace {

struct ObjectRegistry {
	RWLock lock;
	HashMap<ObjectID, Object *> by_id;
	HashMap<const Object *, ObjectID> by_pointer;
	std::atomic<ObjectID> last_id{ 0 };
};

// Built on first use, so that objects made while static data is set up find it; its maps
// hold no storage while no object lives.
ObjectRegistry &registry() {
	static ObjectRegistry instance;
	return instance;
}

} // namespace

ObjectID ObjectDB::add_instance(Object *p_object) {
	ObjectRegistry &r = registry();
	const ObjectID id = r.last_id.fetch_add(1) + 1;
	RWLockWrite guard(r.lock);
	r.by_id.set(id, p_object);
	r.by_pointer.set(p_object, id);
	return id;
}

void ObjectDB::remove_instance(ObjectID p_id, Object *p_object) {
	ObjectRegistry &r = registry();
	RWLockWrite guard(r.lock);
	ERR_FAIL_COND(!r.by_id.erase(p_id));
	r.by_pointer.erase(p_object);
}

Object *ObjectDB::get_instance(ObjectID p_id) {
	if (p_id == 0) {
		return nullptr;
	}
	ObjectRegistry &r = registry();
	RWLockRead guard(r.lock);
	Object *const *found = r.by_id.getptr(p_id);
	return found ? *found : nullptr;
}

bool ObjectDB::instance_validate(const Object *p_object) {
	if (!p_object) {
		return false;
	}
	ObjectRegistry &r = registry();
	RWLockRead guard(r.lock);
	return r.by_pointer.has(p_object);
}

int ObjectDB::get_object_count() {
	ObjectRegistry &r = registry();
	RWLockRead guard(r.lock);
	return r.by_id.size();
}
