#ifndef ZARVO_TESTS_SCRIPT_DEBUGGER_STUB_H
#define ZARVO_TESTS_SCRIPT_DEBUGGER_STUB_H

// A script debugger that does nothing with what it is told: the base of the tests'
// debuggers, which override what they watch.

#include "core/array.h"
#include "core/script_language.h"

class QuietScriptDebugger : public ScriptDebugger {
public:
	void debug(ScriptLanguage *, bool, bool) override {}
	void send_message(const String &, const Array &) override {}
	void send_error(const String &, const String &, int, const String &, const String &, ErrorKind,
			const Vector<ScriptLanguage::StackInfo> &) override {}
	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &, const Array &) override {}
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

#endif // ZARVO_TESTS_SCRIPT_DEBUGGER_STUB_H
