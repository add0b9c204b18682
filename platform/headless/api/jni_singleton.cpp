/*
 * Passes calls by name straight to Object, with no Java lookup.
 */
#include "platform/headless/api/jni_singleton.h"

Variant JNISingleton::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	return Object::call(p_method, p_args, p_argcount, r_error);
}
