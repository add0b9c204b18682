/*
 * Keeps a per-thread chain of gates linked through previous: the newest one decides alone, so
 * gates must be destroyed in reverse order of their construction.
 */
#include "core/object_class_gate.h"

#include "core/class_db.h"

static thread_local const ObjectClassGate *current_gate = nullptr;

ObjectClassGate::ObjectClassGate(const StringName &p_base) :
		base(p_base), previous(current_gate) {
	current_gate = this;
}

ObjectClassGate::~ObjectClassGate() {
	current_gate = previous;
}

bool ObjectClassGate::allows(const StringName &p_class) {
	if (!current_gate) {
		return true;
	}
	return ClassDB::class_exists(p_class) && ClassDB::is_parent_class(p_class, current_gate->base);
}
