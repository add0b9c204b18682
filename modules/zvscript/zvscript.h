#ifndef ZARVO_ZVSCRIPT_H
#define ZARVO_ZVSCRIPT_H

// The script resource of the engine's own language, the handle that an engine class name
// evaluates to in a script, and the language object with the tables every script of the
// language shares.

#include "core/map.h"
#include "core/os/mutex.h"
#include "core/reference.h"
#include "core/script_language.h"
#include "core/set.h"
#include "core/string_name.h"
#include "core/vector.h"

class ZVScriptFunction;
class ZVScriptFunctionState;

// The value an engine class name stands for in a script.
class ZVScriptNativeClass : public Reference {
	ZARVO_CLASS(ZVScriptNativeClass, Reference);

	StringName name;

public:
	const StringName &get_name() const { return name; }

	explicit ZVScriptNativeClass(const StringName &p_name = StringName()) :
			name(p_name) {}
};

class ZVScript : public Script {
	ZARVO_CLASS(ZVScript, Script);

public:
	bool tool = false;
	bool valid = false;

	Ref<ZVScriptNativeClass> native;
	Ref<ZVScript> base;
	ZVScript *base_pointer = nullptr;
	ZVScript *owner = nullptr;

	Set<StringName> members;
	Map<StringName, Variant> constants;
	Map<StringName, ZVScriptFunction *> member_functions;
	Map<StringName, PropertyInfo> member_info;
	Map<StringName, Vector<StringName>> signals;
	Map<StringName, Ref<ZVScript>> subclasses;
	ZVScriptFunction *initializer = nullptr;

	String source;
	String path;
	StringName name;
	String qualified_name;
	// The name a "class_name" line gives; empty when none.
	StringName global_class_name;

	bool is_valid() const override { return valid; }
	bool is_tool() const override { return tool; }
	bool has_source_code() const override { return !source.empty(); }
	String get_source_code() const override { return source; }
	void set_source_code(const String &p_code) override;
	Ref<Script> get_base_script() const override;
	StringName get_instance_base_type() const override;
};

class ZVScriptLanguage : public ScriptLanguage {
	static ZVScriptLanguage *singleton;

	Variant *global_values_direct = nullptr;

public:
	Vector<Variant> global_values;
	Map<StringName, int> global_indices;
	Map<StringName, Variant> named_globals;
	Mutex lock;

	static ZVScriptLanguage *get_singleton() { return singleton; }

	String get_name() const override { return "ZVScript"; }
	// Fills the table of global names: engine constants, the math constants, a handle per
	// engine class and the engine singletons.
	void init() override;
	String get_type() const override { return "ZVScript"; }
	String get_extension() const override { return "zv"; }
	void finish() override {}
	void add_global_constant(const StringName &p_variable, const Variant &p_value) override;
	void add_named_global_constant(const StringName &p_name, const Variant &p_value);
	void remove_named_global_constant(const StringName &p_name);

	// The globals by index; valid until the next addition.
	const Variant *get_global_array() const { return global_values_direct; }

	ZVScriptLanguage();
	~ZVScriptLanguage() override;
};

#endif // ZARVO_ZVSCRIPT_H
