#ifndef ZARVO_JNI_SINGLETON_H
#define ZARVO_JNI_SINGLETON_H

#include "core/object.h"

// A singleton that an Android plug-in would publish; here a plain object.
class JNISingleton : public Object {
	ZARVO_CLASS(JNISingleton, Object);

public:
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;

	JNISingleton() = default;
};

#endif // ZARVO_JNI_SINGLETON_H
