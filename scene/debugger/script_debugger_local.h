#ifndef ZARVO_SCRIPT_DEBUGGER_LOCAL_H
#define ZARVO_SCRIPT_DEBUGGER_LOCAL_H

// The script debugger of the process's own terminal: a stop prints where execution is and
// reads commands at the "debug> " prompt until the user continues, steps or quits. With
// profiling on it prints the languages' function profiles as text.

#include "core/list.h"
#include "core/map.h"
#include "core/script_language.h"

class ScriptDebuggerLocal : public ScriptDebugger {
	bool profiling = false;
	float frame_time = 0;
	float idle_time = 0;
	float physics_time = 0;
	float physics_frame_time = 0;
	uint64_t idle_accum = 0;
	Vector<ProfilingInfo> pinfo;

	// The function a "finish" steps out to; empty when not finishing.
	String target_function;
	Map<String, String> options;

	// Fills pinfo from every language and sorts it by total time, largest first; the
	// count of records filled.
	int _gather_profile(bool p_accumulated);
	void _print_frame_data(bool p_accumulated);
	void _print_banner(ScriptLanguage *p_lang, int p_frame) const;
	String _frame_line(ScriptLanguage *p_lang, int p_level) const;

public:
	// Profile records the buffer holds.
	static constexpr int PROFILE_BUFFER_SIZE = 32768;

	static void print_variables(const List<String> &p_names, const List<Variant> &p_values, const String &p_variable_prefix);
	// Splits "source:line" at its last colon; an empty source when there is none.
	static String parse_breakpoint_argument(const String &p_arg, int &r_line);

	virtual void debug(ScriptLanguage *p_lang, bool p_can_continue = true, bool p_is_error_breakpoint = false) override;
	virtual void idle_poll() override;
	virtual void send_message(const String &p_message, const Array &p_args) override;
	virtual void send_error(const String &p_func, const String &p_file, int p_line, const String &p_err,
			const String &p_descr, ErrorKind p_type, const Vector<ScriptLanguage::StackInfo> &p_stack_info) override;
	virtual bool is_profiling() const override { return profiling; }
	virtual void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override;
	virtual void profiling_start() override;
	virtual void profiling_end() override;
	virtual void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_physics_time,
			float p_physics_frame_time) override;

	ScriptDebuggerLocal();
};

#endif // ZARVO_SCRIPT_DEBUGGER_LOCAL_H
