/*
 * Binds the signal test classes and records the calls they receive. An emission or deferred call
 * that reaches hit or hit2 goes through _record, which adds one line to the shared trace and then
 * runs the target's hook. A test environment registers the classes before the first test, so tests
 * can rely on their signals and methods being bound.
 */
#include "tests/core/test_signals_classes.h"

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/func_ref.h"

std::vector<std::string> &signal_trace() {
	// Nothing here empties the trace, so lines pile up across tests until a caller clears it.
	static std::vector<std::string> trace;
	return trace;
}

void SignalEmitter::register_methods() {
	ClassDB::add_signal(get_class_static(), MethodSignature("fired"));
	ClassDB::add_signal(get_class_static(), MethodSignature("other"));
}

void SignalTarget::register_methods() {
	ClassDB::bind_vararg_method<SignalTarget>("hit", &SignalTarget::hit, MethodSignature("hit"));
	ClassDB::bind_vararg_method<SignalTarget>("hit2", &SignalTarget::hit2, MethodSignature("hit2"));
	ClassDB::bind_method("set_value", &SignalTarget::set_value);
	ClassDB::bind_method("get_value", &SignalTarget::get_value);
	ClassDB::bind_method("triple", &SignalTarget::triple);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
}

// With name "a", a call of hit with 1 and 2 records "a hit 1 2"; without arguments, "a hit".
Variant SignalTarget::_record(const char *p_method, const Variant **p_args, int p_argcount) {
	std::string line = name + " " + p_method;
	for (int i = 0; i < p_argcount; i++) {
		line += " " + std::string(String(*p_args[i]).utf8().get_data());
	}
	// Pushed before the hook runs, so calls the hook makes are traced after this one.
	signal_trace().push_back(line);
	if (on_hit) {
		// The hook may free this object: copied out so that it outlives the call.
		std::function<void()> hook = on_hit;
		// From here on no member may be touched.
		hook();
	}
	return Variant();
}

Variant SignalTarget::hit(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	return _record("hit", p_args, p_argcount);
}

Variant SignalTarget::hit2(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	return _record("hit2", p_args, p_argcount);
}

namespace {

// Registered once before the first test; the object model's environment releases the
// whole registry, these classes included, after the last.
class SignalClassesEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		signal_trace();
		ClassDB::register_class<SignalEmitter>();
		ClassDB::register_class<SignalTarget>();
		ClassDB::register_class<FuncRef>();
		ClassDB::register_class<SignalScript>();
	}
};

// GoogleTest takes ownership of the environment, so it must not be deleted here.
const ::testing::Environment *const signal_classes_environment =
		::testing::AddGlobalTestEnvironment(new SignalClassesEnvironment);

} // namespace
