#include "modules/zvscript/zvscript_functions.h"

#include "core/error_macros.h"

void ZVScriptFunctions::call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
		Variant::CallError &r_error) {
	(void)p_args;
	(void)p_arg_count;
	r_error.error = Variant::CallError::CALL_OK;
	if (uint32_t(p_func) > uint32_t(FUNC_MAX)) {
		return;
	}
	if (p_func == FUNC_MAX) {
		report_error("call", "modules/zvscript/zvscript_functions", __LINE__, "Method failed.");
		return;
	}
	// Bodies not built in this engine yet answer as an unknown method, so nothing takes a
	// made-up result for a real one.
	r_ret = Variant();
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
}
