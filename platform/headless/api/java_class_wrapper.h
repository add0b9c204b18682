#ifndef ZARVO_JAVA_CLASS_WRAPPER_H
#define ZARVO_JAVA_CLASS_WRAPPER_H

#include "core/reference.h"

// A Java class as seen by scripts. There is no Java here: every call by name succeeds
// and gives Nil, whatever the name.
class JavaClass : public Reference {
	ZARVO_CLASS(JavaClass, Reference);

public:
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;

	JavaClass() = default;
};

// Finds Java classes by name for scripts; with no Java here, it finds none.
class JavaClassWrapper : public Object {
	ZARVO_CLASS(JavaClassWrapper, Object);

	static JavaClassWrapper *singleton;

protected:
	static void register_methods();

public:
	static JavaClassWrapper *get_singleton() { return singleton; }

	Ref<JavaClass> wrap(const String &p_class);

	// The first object stays the singleton: scripts may create more, and one of those
	// freed by its script must not leave the engine pointing at it.
	JavaClassWrapper();
	~JavaClassWrapper() override;
};

#endif // ZARVO_JAVA_CLASS_WRAPPER_H
