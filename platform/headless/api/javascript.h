#ifndef ZARVO_JAVASCRIPT_H
#define ZARVO_JAVASCRIPT_H

#include "core/reference.h"

// A handle on an object of the browser's script engine; this runtime never has one.
class JavaScriptObject : public Reference {
	ZARVO_CLASS(JavaScriptObject, Reference);

public:
	JavaScriptObject() = default;
};

// The browser's script engine as seen by scripts. There is no browser here: evaluation
// gives Nil and every object asked for is a null reference.
class JavaScript : public Object {
	ZARVO_CLASS(JavaScript, Object);

	static JavaScript *singleton;

protected:
	static void register_methods();

public:
	static JavaScript *get_singleton() { return singleton; }

	Variant eval(const String &p_code, bool p_use_global_exec_context = false);
	Ref<JavaScriptObject> get_interface(const String &p_interface);
	Ref<JavaScriptObject> create_callback(Object *p_ref, const StringName &p_method);
	// The first argument must be a text; the result is always an empty object value.
	Variant _create_object_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	void download_buffer(const Vector<uint8_t> &p_arr, const String &p_name,
			const String &p_mime = "application/octet-stream");

	// The first object stays the singleton; a later one is reported and still built.
	JavaScript();
	~JavaScript() override;
};

#endif // ZARVO_JAVASCRIPT_H
