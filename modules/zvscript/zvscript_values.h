#ifndef ZARVO_ZVSCRIPT_VALUES_H
#define ZARVO_ZVSCRIPT_VALUES_H

// The value operations the interpreter runs on every instruction: typed payload reads for
// its int and float paths, strict construction, the conversion table and calls of the
// methods of built-in value types.

#include "core/string_name.h"
#include "core/variant.h"
#include "core/variant_payload.h"

// Payload reads of a value whose type the caller has checked.
_FORCE_INLINE_ int64_t zvscript_int_of(const Variant &p_value) {
	return VariantPayload<Variant::INT>::get(p_value);
}
_FORCE_INLINE_ double zvscript_real_of(const Variant &p_value) {
	return VariantPayload<Variant::REAL>::get(p_value);
}

// Whether a value of type p_from may become p_to by an explicit cast.
_FORCE_INLINE_ bool zvscript_is_convertible(Variant::Type p_from, Variant::Type p_to) {
	return Variant::is_convertible(p_from, p_to);
}
// Whether a typed store accepts a value of type p_from into a place of type p_to: the
// type's own values and the implicit conversions between built-in types. The parser's
// check of assignments and the interpreter's typed copies ask the same question.
bool zvscript_implicit_conversion_allowed(Variant::Type p_from, Variant::Type p_to);
// A value of type p_type built from the arguments, strictly: one argument converts only
// where the conversion table allows it.
_FORCE_INLINE_ Variant zvscript_construct(Variant::Type p_type, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	return Variant::construct(p_type, p_args, p_argcount, r_error, true);
}
// Calls a method of a built-in value type on p_base; r_ret may be null to drop the result.
// A failed call gives null, as a failed call of an object's method does.
_FORCE_INLINE_ void zvscript_call_value_method(Variant &p_base, const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant *r_ret, Variant::CallError &r_error) {
	if (!r_ret) {
		p_base.call(p_method, p_args, p_argcount, nullptr, r_error);
		return;
	}
	Variant result;
	p_base.call(p_method, p_args, p_argcount, &result, r_error);
	*r_ret = result;
}

#endif // ZARVO_ZVSCRIPT_VALUES_H
