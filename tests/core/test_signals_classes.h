#ifndef ZARVO_TEST_SIGNALS_CLASSES_H
#define ZARVO_TEST_SIGNALS_CLASSES_H

// Classes registered with ClassDB for the tests of signals, deferred calls and function
// references: an emitter that declares two signals, and a target whose methods write what
// they received to a trace and then run a hook the test sets.

#include <functional>
#include <string>
#include <vector>

#include "core/object.h"
#include "tests/core/test_object_classes.h"

// "<target name> <method> <arguments...>" for every call a SignalTarget received.
std::vector<std::string> &signal_trace();

class SignalEmitter : public Object {
	ZARVO_CLASS(SignalEmitter, Object);

protected:
	static void register_methods();
};

class SignalTarget : public Object {
	ZARVO_CLASS(SignalTarget, Object);

	Variant _record(const char *p_method, const Variant **p_args, int p_argcount);

protected:
	static void register_methods();

public:
	std::string name;
	int value = 0;
	// Run after each call is traced; may do anything, including freeing this object.
	std::function<void()> on_hit;

	Variant hit(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant hit2(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	int triple(int p_value) const { return p_value * 3; }
};

// A script without instances that declares one signal, "script_sig".
class SignalScript : public Script {
	ZARVO_CLASS(SignalScript, Script);

public:
	void get_script_signal_list(List<MethodSignature> *r_signals) const override {
		r_signals->push_back(MethodSignature("script_sig"));
	}
};

#endif // ZARVO_TEST_SIGNALS_CLASSES_H
