#include "core/method_bind.h"

int MethodBind::last_method_id = 0;

namespace {

// What an argument without a default takes.
const Variant nil_argument;

} // namespace

MethodBind::MethodBind() {
	// Binders are made during registration, on one thread: a plain counter will do.
	method_id = last_method_id++;
}

MethodBind::~MethodBind() {}

void MethodBind::set_default_arguments(const Vector<Variant> &p_defaults) {
	default_arguments = p_defaults;
	default_argument_count = default_arguments.size();
}

const Variant &MethodBind::_default_argument_ref(int p_arg) const {
	const int idx = argument_count - 1 - p_arg;
	if (idx < 0 || idx >= default_arguments.size()) {
		return nil_argument;
	}
	return default_arguments[idx];
}

void MethodBind::_report_vararg_ptrcall() {
	report_error("ptrcall", "./core/method_bind", __LINE__, "Method failed.");
}
