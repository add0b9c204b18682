#ifndef ZARVO_FUNC_REF_H
#define ZARVO_FUNC_REF_H

// A callable value naming a method of another object. The target is held by instance id
// only, so a FuncRef never keeps it alive: every call looks the target up first and
// comes back empty once it is gone.

#include "core/object_id.h"
#include "core/reference.h"

class Array;

class FuncRef : public Reference {
	ZARVO_CLASS(FuncRef, Reference);

	ObjectID id = 0;
	StringName function;

protected:
	static void register_methods();

public:
	// r_error says "instance is null" when the target is gone or was never set.
	Variant call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant call_funcv(const Array &p_args);
	// Only the id is kept: a counted target gets no reference.
	void set_instance(Object *p_obj);
	void set_function(const StringName &p_func);
	StringName get_function();
	// A live target that has the named method.
	bool is_valid() const;

	FuncRef() {}
};

#endif // ZARVO_FUNC_REF_H
