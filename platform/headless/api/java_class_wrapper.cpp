#include "platform/headless/api/java_class_wrapper.h"

#include "core/class_db.h"

Variant JavaClass::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	// Every name answers, also those of Object and Reference: there is no Java class
	// behind it to say which methods exist.
	(void)p_method;
	(void)p_args;
	(void)p_argcount;
	(void)r_error;
	return Variant();
}

JavaClassWrapper *JavaClassWrapper::singleton = nullptr;

void JavaClassWrapper::register_methods() {
	ClassDB::bind_method("wrap", &JavaClassWrapper::wrap);
}

Ref<JavaClass> JavaClassWrapper::wrap(const String &p_class) {
	(void)p_class;
	return Ref<JavaClass>();
}

JavaClassWrapper::JavaClassWrapper() {
	if (!singleton) {
		singleton = this;
	}
}

JavaClassWrapper::~JavaClassWrapper() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
