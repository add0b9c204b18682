// What the language answers a debugger about a stopped script (its call levels, their
// locals and members, the global values, the break a failed compile raises) and what it
// answers tools about source text: validation, templates, stubs, definitions and
// indentation. Nothing here runs a script.

#include "modules/zvscript/zvscript.h"

#include <cmath>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/global_constants.h"
#include "core/os/thread.h"
#include "modules/zvscript/zvscript_parser.h"
#include "modules/zvscript/zvscript_tokenizer.h"

// Answers from two sources. While a debugger runs, calls enter and leave a table of levels, and a
// stop leaves its error text, plus a line and file when a compile failed, before handing control
// to the debugger. The debugger then asks back through the level queries, which look at the parse
// error's line first and read the table only when that line is negative. The services for source
// text in the second half share none of this state: they parse, tokenize or rewrite the text they
// are given.
#define EDITOR_FILE "modules/zvscript/zvscript_editor"

// ---- Call levels ----

bool ZVScriptLanguage::debug_enter_call_level(const CallLevel &p_level) {
	// False means that no level was entered. The caller must then not call debug_exit_call_level
	// for this call, as that would remove the level of another call still running.
	if (_debug_call_stack_pos >= _debug_max_call_stack) {
		return false;
	}
	// The table grows as calls nest, up to the limit: each outermost call (every frame's
	// callbacks) makes it anew, so it starts small.
	if (_debug_call_stack_pos >= _debug_call_levels.size()) {
		// The size doubles from 16 and is capped at one above the limit. With a limit of 20 the
		// table gets 16 entries, and at the seventeenth nested call MIN(32, 21) makes it 21.
		const int size = MIN(MAX(16, _debug_call_levels.size() * 2), _debug_max_call_stack + 1);
		if (_debug_call_levels.resize(size) != OK) {
			return false;
		}
	}
	// The level holds pointers into the running call (its slots, its line, its instance), so it
	// has to be left before that call's frame ends.
	_debug_call_levels.set(_debug_call_stack_pos, p_level);
	_debug_call_stack_pos++;
	return true;
}

void ZVScriptLanguage::debug_exit_call_level() {
	// An exit with no level entered changes nothing, so the position never goes below zero here.
	if (_debug_call_stack_pos > 0) {
		_debug_call_stack_pos--;
	}
	if (_debug_call_stack_pos == 0) {
		_debug_call_levels.clear(); // no table is kept while nothing runs
	}
}

// Turns the debugger's level number into a table index. Level 0 is the innermost call, which lies
// last in the table: with three calls running, level 0 gives index 2 and level 2 gives index 0. A
// level outside the running calls is reported under the name of the asking method in p_function
// and gives -1, which callers test before they index the table.
int ZVScriptLanguage::_debug_level_index(int p_level, const char *p_function) const {
	if (p_level < 0 || p_level >= _debug_call_stack_pos) {
		report_index_error(p_function, EDITOR_FILE, __LINE__, p_level, _debug_call_stack_pos, "p_level", "_debug_call_stack_pos");
		return -1;
	}
	return _debug_call_stack_pos - p_level - 1;
}

bool ZVScriptLanguage::debug_break_parse(const String &p_file, int p_line, const String &p_error) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	// Without a debugger, or on another thread, nothing is stored and false tells the caller that
	// no stop took place.
	if (!debugger || !Thread::is_main_thread()) {
		return false;
	}
	// Stored before the debugger is entered, since it reads them back through the level queries
	// while the script is stopped. Those queries take a line of 0 or more as the sign of a parse
	// error.
	_debug_parse_error_line = p_line;
	_debug_parse_error_file = p_file;
	_debug_error = p_error;
	// The stop does not allow continuing and counts as an error, the second and third arguments as
	// debug_break passes them.
	debugger->debug(this, false, true);
	return true;
}

bool ZVScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (!debugger || !Thread::is_main_thread()) {
		return false;
	}
	// Puts aside the place of an earlier parse error. With a line left at 0 or more, the level
	// queries would go on answering for that error instead of for the running calls.
	_debug_parse_error_line = -1;
	_debug_parse_error_file = String();
	_debug_error = p_error;
	// A breakpoint or a finished step is no error; anything else the script ran into is.
	debugger->debug(this, p_allow_continue, p_error != "Breakpoint");
	return true;
}

String ZVScriptLanguage::debug_get_error() const {
	return _debug_error;
}

int ZVScriptLanguage::debug_get_stack_level_count() const {
	// A failed parse has no running call to show, so it appears as a single level that has a line
	// and a file but no function, locals, members or instance.
	if (_debug_parse_error_line >= 0) {
		return 1;
	}
	return _debug_call_stack_pos;
}

// For a parse error the level number is not looked at. Otherwise -1 stands for a level that does
// not exist and 0 for a level entered without a place to read its line from.
int ZVScriptLanguage::debug_get_stack_level_line(int p_level) const {
	if (_debug_parse_error_line >= 0) {
		return _debug_parse_error_line;
	}
	const int l = _debug_level_index(p_level, "debug_get_stack_level_line");
	if (l < 0) {
		return -1;
	}
	// The level points at the line the running call keeps up to date, so this reads the current
	// line, not the one at which the call was entered.
	const int *line = _debug_call_levels[l].line;
	return line ? *line : 0;
}

String ZVScriptLanguage::debug_get_stack_level_function(int p_level) const {
	if (_debug_parse_error_line >= 0) {
		return String();
	}
	const int l = _debug_level_index(p_level, "debug_get_stack_level_function");
	if (l < 0 || !_debug_call_levels[l].function) {
		return String();
	}
	return _debug_call_levels[l].function->name;
}

String ZVScriptLanguage::debug_get_stack_level_source(int p_level) const {
	if (_debug_parse_error_line >= 0) {
		return _debug_parse_error_file;
	}
	const int l = _debug_level_index(p_level, "debug_get_stack_level_source");
	if (l < 0 || !_debug_call_levels[l].function) {
		return String();
	}
	return _debug_call_levels[l].function->source;
}

// Appends names and values in step: the entry at one position of p_locals belongs to the same
// position of p_values. A slot that is passed over is left out of both.
void ZVScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
		int p_max_subitems, int p_max_depth) {
	(void)p_max_subitems;
	(void)p_max_depth;
	if (_debug_parse_error_line >= 0) {
		return;
	}
	const int l = _debug_level_index(p_level, "debug_get_stack_level_locals");
	if (l < 0) {
		return;
	}
	const CallLevel &level = _debug_call_levels[l];
	if (!level.function) {
		return;
	}
	List<Pair<StringName, int>> locals;
	level.function->debug_get_stack_member_state(level.line ? *level.line : 0, &locals);
	for (const List<Pair<StringName, int>>::Element *E = locals.front(); E; E = E->next()) {
		const int slot = E->get().second;
		// A record names a slot of the function's own frame.
		if (!level.stack || slot < 0 || slot >= level.function->stack_size) {
			continue;
		}
		p_locals->push_back(E->get().first);
		p_values->push_back(level.stack[slot]);
	}
}

void ZVScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
		int p_max_subitems, int p_max_depth) {
	(void)p_max_subitems;
	(void)p_max_depth;
	if (_debug_parse_error_line >= 0) {
		return;
	}
	const int l = _debug_level_index(p_level, "debug_get_stack_level_members");
	if (l < 0) {
		return;
	}
	ZVScriptInstance *instance = _debug_call_levels[l].instance;
	// A function may run without an instance. It then has no members to list, which is no error.
	if (!instance) {
		return;
	}
	ZVScript *script = instance->get_zvscript();
	if (!script) {
		report_error("debug_get_stack_level_members", EDITOR_FILE, __LINE__, "Condition \"script.is_null()\" is true.");
		return;
	}
	const ZVScriptMemberTable &members = instance->get_members();
	for (const Map<StringName, ZVScript::MemberInfo>::Element *E = script->debug_get_member_indices().front(); E; E = E->next()) {
		const int index = E->get().index;
		// The indices come from the class and the values from the instance. A reload can leave the
		// instance's table shorter than the class expects for a while, so an index beyond it is
		// left out rather than read.
		if (index >= 0 && index < members.size()) {
			p_members->push_back(E->key());
			p_values->push_back(members[index]);
		}
	}
}

ScriptInstance *ZVScriptLanguage::debug_get_stack_level_instance(int p_level) {
	if (_debug_parse_error_line >= 0) {
		return nullptr;
	}
	const int l = _debug_level_index(p_level, "debug_get_stack_level_instance");
	if (l < 0) {
		return nullptr;
	}
	return _debug_call_levels[l].instance;
}

// Lists the running calls from the innermost outward, so entry 0 is the debugger's level 0. Unlike
// the level queries it does not look at a parse error, and its file is the path of the function's
// script rather than the function's source text field.
Vector<ScriptLanguage::StackInfo> ZVScriptLanguage::debug_get_current_stack_info() {
	Vector<StackInfo> stack;
	// Levels are entered on the main thread only: another thread has none to read.
	if (!Thread::is_main_thread()) {
		return stack;
	}
	for (int l = _debug_call_stack_pos - 1; l >= 0; l--) {
		const CallLevel &level = _debug_call_levels[l];
		StackInfo info;
		info.line = level.line ? *level.line : 0;
		if (level.function) {
			info.func = level.function->name;
			if (level.function->script) {
				info.file = level.function->script->get_path();
			}
		}
		stack.push_back(info);
	}
	return stack;
}

// Walks the table of global names and leaves out what the engine or the language itself put there:
// classes, singletons, the language's constants, wrappers of native classes and the engine's
// constants. Names and values are appended in step.
void ZVScriptLanguage::debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems, int p_max_depth) {
	(void)p_max_subitems;
	(void)p_max_depth;
	List<Pair<String, Variant>> constants;
	get_public_constants(&constants);
	// Collected once into a set, because the test is made for each global that gets that far. The
	// language's own few constants are simply searched in their list.
	Set<String> engine_constants;
	for (int i = 0; i < global_constant_count(); i++) {
		engine_constants.insert(global_constant_name(i));
	}

	for (const Map<StringName, int>::Element *E = global_indices.front(); E; E = E->next()) {
		const String name = E->key();
		if (ClassDB::class_exists(E->key())) {
			continue;
		}
		if (Engine::get_singleton() && Engine::get_singleton()->has_singleton(name)) {
			continue;
		}
		bool is_constant = false;
		for (const List<Pair<String, Variant>>::Element *C = constants.front(); C && !is_constant; C = C->next()) {
			is_constant = C->get().first == name;
		}
		if (is_constant) {
			continue;
		}
		const int index = E->get();
		if (index < 0 || index >= global_values.size()) {
			continue;
		}
		const Variant &value = get_global(index);
		// The value is tested as well as the name, so that a wrapper registered under a name
		// ClassDB does not know is left out too. The type test comes first, so only an object is
		// converted to an object pointer.
		if (value.get_type() == Variant::OBJECT && Object::cast_to<ZVScriptNativeClass>(value.operator Object *())) {
			continue;
		}
		if (engine_constants.has(name)) {
			continue;
		}
		p_globals->push_back(name);
		p_values->push_back(value);
	}
}

// ---- Public lists ----

void ZVScriptLanguage::get_public_functions(List<MethodSignature> *p_functions) const {
	for (int i = 0; i < ZVScriptFunctions::FUNC_MAX; i++) {
		p_functions->push_back(ZVScriptFunctions::get_func_description(ZVScriptFunctions::Function(i)));
	}

	// The keywords that read like calls.
	{
		MethodSignature mi;
		mi.name = "preload";
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "path"));
		mi.return_info = PropertyInfo(Variant::OBJECT, "", PROPERTY_HINT_RESOURCE_TYPE, "Resource");
		mi.flags = METHOD_FLAG_NORMAL;
		p_functions->push_back(mi);
	}
	{
		MethodSignature mi;
		mi.name = "yield";
		mi.arguments.push_back(PropertyInfo(Variant::OBJECT, "object"));
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "signal"));
		// Two defaults for two arguments: yield can be written with no argument at all.
		mi.default_arguments.push_back(Variant());
		mi.default_arguments.push_back(String());
		mi.return_info = PropertyInfo(Variant::OBJECT, "", PROPERTY_HINT_RESOURCE_TYPE, "ZVScriptFunctionState");
		mi.flags = METHOD_FLAG_NORMAL;
		p_functions->push_back(mi);
	}
	{
		MethodSignature mi;
		mi.name = "assert";
		mi.arguments.push_back(PropertyInfo(Variant::BOOL, "condition"));
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "message"));
		// One default for two arguments. Defaults belong to the last arguments, so the message may
		// be left out but the condition may not.
		mi.default_arguments.push_back(String());
		mi.return_info = PropertyInfo(Variant::NIL, "");
		mi.flags = METHOD_FLAG_NORMAL;
		p_functions->push_back(mi);
	}
}

// debug_get_globals uses this list as well: a constant added here also disappears from the globals
// shown to the debugger.
void ZVScriptLanguage::get_public_constants(List<Pair<String, Variant>> *p_constants) const {
	p_constants->push_back(Pair<String, Variant>("PI", 3.141592653589793));
	p_constants->push_back(Pair<String, Variant>("TAU", 6.283185307179586));
	p_constants->push_back(Pair<String, Variant>("INF", HUGE_VAL));
	p_constants->push_back(Pair<String, Variant>("NAN", NAN));
}

// ---- Editing services ----

void ZVScriptLanguage::get_comment_delimiters(List<String> *p_delimiters) const {
	p_delimiters->push_back("#");
}

void ZVScriptLanguage::get_string_delimiters(List<String> *p_delimiters) const {
	// Each entry is an opening and a closing mark with a space between them.
	p_delimiters->push_back("\"\"\" \"\"\"");
	p_delimiters->push_back("\" \"");
	p_delimiters->push_back("' '");
}

String ZVScriptLanguage::process_template(const String &p_template, const String &p_base_class_name) const {
	// The type placeholders are replaced with nothing, which gives untyped code: "var a%INT_TYPE%
	// = 2" becomes "var a = 2", and "func _ready()%VOID_RETURN%:" becomes "func _ready():".
	return p_template.replace("%INT_TYPE%", "")
			.replace("%STRING_TYPE%", "")
			.replace("%FLOAT_TYPE%", "")
			.replace("%VOID_RETURN%", "")
			.replace("%BASE%", p_base_class_name)
			.replace("%TS%", get_indentation());
}

Ref<Script> ZVScriptLanguage::get_template(const String &p_class_name, const String &p_base_class_name) const {
	(void)p_class_name;
	const String text = String() +
			"extends %BASE%\n" +
			"\n" +
			"\n" +
			"# Declare member variables here. Examples:\n" +
			"# var a%INT_TYPE% = 2\n" +
			"# var b%STRING_TYPE% = \"text\"\n" +
			"\n" +
			"\n" +
			"# Called when the node enters the scene tree for the first time.\n" +
			"func _ready()%VOID_RETURN%:\n" +
			"%TS%pass # Replace with function body.\n" +
			"\n" +
			"\n" +
			"# Called every frame. 'delta' is the elapsed time since the previous frame.\n" +
			"#func _process(delta%FLOAT_TYPE%)%VOID_RETURN%:\n" +
			"#%TS%pass\n";
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(process_template(text, p_base_class_name));
	// The returned reference takes its own hold on the script before the local one lets go.
	return Ref<Script>(script.ptr());
}

void ZVScriptLanguage::make_template(const String &p_class_name, const String &p_base_class_name, Ref<Script> &p_script) {
	(void)p_class_name;
	ERR_FAIL_COND_AT(EDITOR_FILE, __LINE__, p_script.is_null());
	p_script->set_source_code(process_template(p_script->get_source_code(), p_base_class_name));
}

// Parses the text without running it. The error outputs are written only on failure and the
// function list only on success, so a caller must look at the result before reading either.
bool ZVScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
		const String &p_path, List<String> *r_functions) const {
	ZVScriptParser parser;
	if (parser.parse(p_script, p_path.get_base_dir(), true, p_path, false) != OK) {
		r_line_error = parser.get_error_line();
		r_col_error = parser.get_error_column();
		r_test_error = parser.get_error();
		return false;
	}
	const ZVScriptParser::ClassNode *root = static_cast<const ZVScriptParser::ClassNode *>(parser.get_parse_tree());
	// Keyed by line, so that ordinary, static and inner-class functions come out together in the
	// order of the source. Of two functions on one line only the one collected last remains.
	Map<int, String> functions;
	auto collect = [&functions](const Vector<ZVScriptParser::FunctionNode *> &p_list, const String &p_prefix) {
		for (int i = 0; i < p_list.size(); i++) {
			functions[p_list[i]->line] = p_prefix + String(p_list[i]->name);
		}
	};
	collect(root->functions, String());
	collect(root->static_functions, String());
	// Only classes directly inside the script are visited. Their functions carry the class name in
	// front.
	for (int i = 0; i < root->subclasses.size(); i++) {
		const ZVScriptParser::ClassNode *inner = root->subclasses[i];
		collect(inner->functions, String(inner->name) + ".");
		collect(inner->static_functions, String(inner->name) + ".");
	}
	if (r_functions) {
		for (const Map<int, String>::Element *E = functions.front(); E; E = E->next()) {
			r_functions->push_back(E->get() + ":" + String::from_int64(E->key()));
		}
	}
	return true;
}

Script *ZVScriptLanguage::create_script() const {
	return new_object<ZVScript>();
}

// Searches the tokens rather than the text, so a name inside a string or a comment is not taken
// for a function. Gives -1 when the end or a token error is reached before a match.
int ZVScriptLanguage::find_function(const String &p_function, const String &p_code) const {
	ZVScriptTokenizerText tokenizer;
	tokenizer.set_code(p_code);
	int indent = 0;
	while (tokenizer.get_token() != ZVScriptTokenizer::TK_EOF && tokenizer.get_token() != ZVScriptTokenizer::TK_ERROR) {
		if (tokenizer.get_token() == ZVScriptTokenizer::TK_NEWLINE) {
			// Remembered until the next newline token, so it holds for every token of the line,
			// including a "func" that follows another keyword.
			indent = tokenizer.get_token_line_indent();
		}
		// Only functions at the outermost indentation count. One of the same name inside an inner
		// class is passed over.
		if (indent == 0 && tokenizer.get_token() == ZVScriptTokenizer::TK_FUNC &&
				tokenizer.get_token(1) == ZVScriptTokenizer::TK_IDENTIFIER &&
				String(tokenizer.get_token_identifier(1)) == p_function) {
			return tokenizer.get_token_line();
		}
		tokenizer.advance();
	}
	return -1;
}

String ZVScriptLanguage::make_function(const String &p_class, const String &p_name, const PoolStringArray &p_args) const {
	(void)p_class;
	// For the name "run" and the arguments "a:int" and "b" the result starts with "func run(a,
	// b):", followed by one indented placeholder line.
	String s = "func " + p_name + "(";
	for (int i = 0; i < p_args.size(); i++) {
		if (i > 0) {
			s += ", ";
		}
		const String arg = p_args[i];
		const int colon = arg.find(":");
		s += colon == -1 ? arg : arg.substr(0, colon); // a type after ":" is dropped
	}
	s += "):\n" + get_indentation() + "pass # Replace with function body.\n";
	return s;
}

Error ZVScriptLanguage::complete_code(const String &p_code, const String &p_path, Object *p_owner, List<String> *r_options,
		bool &r_force, String &r_call_hint) {
	// This runtime offers no completion: nothing is suggested and the outputs stay as given.
	(void)p_code;
	(void)p_path;
	(void)p_owner;
	(void)r_options;
	(void)r_force;
	(void)r_call_hint;
	return OK;
}

// Rewrites indentation by nesting depth. The stack holds the widths of the blocks open at the
// current line, and a line gets one unit of indentation per entry. Widths 0, 2, 6, 2 leave the
// stack as empty, [2], [2, 6], [2], so the lines get 0, 1, 2 and 1 units. Lines are counted from
// 0.
void ZVScriptLanguage::indent_code(String &r_code, int p_from_line, int p_to_line) const {
	Vector<String> lines = r_code.split("\n");
	List<int> indent_stack;
	for (int i = 0; i < lines.size(); i++) {
		const String l = lines[i];
		int tc = 0;
		for (int j = 0; j < l.length(); j++) {
			if (l[j] == ' ' || l[j] == '\t') {
				// A tab and a space each count as one, so widths are only comparable between lines
				// that are indented with the same characters.
				tc++;
			} else {
				break;
			}
		}
		const String st = l.substr(tc, l.length()).strip_edges();
		if (st.empty() || st.begins_with("#")) {
			continue; // blank lines and comments keep their indentation
		}

		const int level = indent_stack.empty() ? 0 : indent_stack.back()->get();
		if (tc > level) {
			indent_stack.push_back(tc);
		} else if (tc < level) {
			// Closes the blocks that are deeper than this line.
			while (!indent_stack.empty() && indent_stack.back()->get() > tc) {
				indent_stack.pop_back();
			}
			// A line that falls between two known widths opens a level of its own: with [2, 6]
			// open, width 4 removes 6 and adds 4, which gives two units.
			if (!indent_stack.empty() && indent_stack.back()->get() != tc) {
				indent_stack.push_back(tc);
			}
		}

		// Earlier lines are read all the same, as the stack they build gives the depth at which
		// the range begins. Their text stays as it was.
		if (i >= p_from_line) {
			String indented;
			for (int j = 0; j < indent_stack.size(); j++) {
				indented += get_indentation();
			}
			// The text was stripped at both ends, so a rewritten line also loses its trailing
			// blanks.
			lines.set(i, indented + st);
		}
		if (i >= p_to_line) {
			break;
		}
	}

	String joined;
	for (int i = 0; i < lines.size(); i++) {
		if (i > 0) {
			joined += "\n";
		}
		joined += lines[i];
	}
	r_code = joined;
}
