#include "core/class_db.h"

#include "core/hash_map.h"
#include "core/object.h"
#include "core/os/mutex.h"

// Reports name the registry's source without extension, as every core report does.
#define CLASS_DB_FILE "core/class_db"

namespace {

struct ClassInfo {
	StringName inherits;
	ClassDB::CreationFunc creation_func = nullptr;
	bool disabled = false;
};

struct ClassRegistry {
	RWLock lock;
	HashMap<StringName, ClassInfo> classes;
};

ClassRegistry &registry() {
	static ClassRegistry instance;
	return instance;
}

} // namespace

void ClassDB::add_class(const StringName &p_class, const StringName &p_inherits, CreationFunc p_creator) {
	ClassRegistry &r = registry();
	RWLockWrite guard(r.lock);
	HashMap<StringName, ClassInfo> &classes = r.classes;
	const StringName &name = p_class;
	ERR_FAIL_COND_AT(CLASS_DB_FILE, __LINE__, classes.has(name));
	ClassInfo ti;
	ti.inherits = p_inherits;
	ti.creation_func = p_creator;
	// Only the root class has no parent.
	if (!ti.inherits.empty()) {
		ERR_FAIL_COND_AT(CLASS_DB_FILE, __LINE__, !classes.has(ti.inherits));
	}
	classes.set(name, ti);
}

Object *ClassDB::instance(const StringName &p_class) {
	CreationFunc creation_func = nullptr;
	{
		ClassRegistry &r = registry();
		RWLockRead guard(r.lock);
		const ClassInfo *ti = r.classes.getptr(p_class);
		ERR_FAIL_COND_V_AT(CLASS_DB_FILE, __LINE__, !ti, nullptr);
		ERR_FAIL_COND_V_AT(CLASS_DB_FILE, __LINE__, ti->disabled, nullptr);
		ERR_FAIL_COND_V_AT(CLASS_DB_FILE, __LINE__, !ti->creation_func, nullptr);
		creation_func = ti->creation_func;
	}
	// Outside the lock: a constructor may look classes up.
	return creation_func();
}

bool ClassDB::class_exists(const StringName &p_class) {
	ClassRegistry &r = registry();
	RWLockRead guard(r.lock);
	return r.classes.has(p_class);
}

StringName ClassDB::get_parent_class(const StringName &p_class) {
	ClassRegistry &r = registry();
	RWLockRead guard(r.lock);
	const ClassInfo *ti = r.classes.getptr(p_class);
	return ti ? ti->inherits : StringName();
}

bool ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) {
	ClassRegistry &r = registry();
	RWLockRead guard(r.lock);
	StringName current = p_class;
	while (!current.empty()) {
		if (current == p_inherits) {
			return true;
		}
		const ClassInfo *ti = r.classes.getptr(current);
		if (!ti) {
			return false;
		}
		current = ti->inherits;
	}
	return false;
}

void ClassDB::set_class_enabled(const StringName &p_class, bool p_enable) {
	ClassRegistry &r = registry();
	RWLockWrite guard(r.lock);
	ClassInfo *ti = r.classes.getptr(p_class);
	ERR_FAIL_COND(!ti);
	ti->disabled = !p_enable;
}

void ClassDB::cleanup() {
	ClassRegistry &r = registry();
	RWLockWrite guard(r.lock);
	r.classes.clear();
}
