/*
 * Gives scripts the browser methods by name with nothing behind them: arguments are dropped and
 * results are Nil or null references. Only create_object checks its arguments, reporting bad ones
 * through the call error. The constructor and destructor maintain the pointer get_singleton
 * returns.
 */
#include "platform/headless/api/javascript.h"

#include "core/class_db.h"

JavaScript *JavaScript::singleton = nullptr;

void JavaScript::register_methods() {
	// Calls by name cannot see C++ default arguments, so the defaults bound here repeat the
	// header's; change both together.
	ClassDB::bind_method("eval", &JavaScript::eval, false);
	ClassDB::bind_method("get_interface", &JavaScript::get_interface);
	ClassDB::bind_method("create_callback", &JavaScript::create_callback);
	{
		// Only the leading argument is declared; extra ones are accepted and ignored.
		MethodSignature mi("create_object");
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "object"));
		ClassDB::bind_vararg_method<JavaScript>("create_object", &JavaScript::_create_object_bind, mi);
	}
	ClassDB::bind_method("download_buffer", &JavaScript::download_buffer, String("application/octet-stream"));
}

Variant JavaScript::eval(const String &p_code, bool p_use_global_exec_context) {
	(void)p_code;
	(void)p_use_global_exec_context;
	return Variant();
}

Ref<JavaScriptObject> JavaScript::get_interface(const String &p_interface) {
	(void)p_interface;
	return Ref<JavaScriptObject>();
}

Ref<JavaScriptObject> JavaScript::create_callback(Object *p_ref, const StringName &p_method) {
	(void)p_ref;
	(void)p_method;
	return Ref<JavaScriptObject>();
}

Variant JavaScript::_create_object_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	// The count comes first because p_args[0] is read next.
	if (p_argcount < 1) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.detail = 0;
		return Ref<JavaScriptObject>();
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = 0;
		r_error.expected_type = Variant::STRING;
		return Ref<JavaScriptObject>();
	}
	// A call with "Array" and 3 succeeds, yet still yields a null reference.
	r_error.error = Variant::CallError::CALL_OK;
	return Ref<JavaScriptObject>();
}

void JavaScript::download_buffer(const Vector<uint8_t> &p_arr, const String &p_name, const String &p_mime) {
	(void)p_arr;
	(void)p_name;
	(void)p_mime;
}

JavaScript::JavaScript() {
	ERR_FAIL_COND_AT("platform/javascript/api/api", __LINE__, singleton != nullptr);
	singleton = this;
}

JavaScript::~JavaScript() {
	// Destroying a later object leaves the first one registered.
	if (singleton == this) {
		singleton = nullptr;
	}
}
