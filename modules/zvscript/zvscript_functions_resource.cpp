// The built-ins that load resources, turn script instances into dictionaries and back,
// and read and write JSON.

#include "modules/zvscript/zvscript_functions.h"

#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/io/json.h"
#include "core/io/resource_loader.h"
#include "core/node_path.h"
#include "core/translation.h"
#include "modules/zvscript/zvscript.h"

namespace {

String tool_text(const char *p_text) {
	TranslationServer *translation = TranslationServer::get_singleton();
	if (!translation) {
		return String(p_text);
	}
	return String(translation->translate(StringName(p_text)));
}

// On true the caller may read p_args[0]. On false r_error and r_ret are already filled and the
// caller just returns.
bool check_one_argument(int p_count, Variant &r_ret, Variant::CallError &r_error) {
	if (p_count == 1) {
		return true;
	}
	r_error.error = p_count < 1 ? Variant::CallError::CALL_TOO_FEW_ARGUMENTS : Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
	r_error.detail = 1;
	r_ret = Variant();
	return false;
}

// The argument index is fixed at 0 because the functions that use this take a single argument.
// p_result is either null or a message for the script.
void fail_argument(Variant::CallError &r_error, Variant::Type p_expected, Variant &r_ret, const Variant &p_result) {
	r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
	r_error.detail = 0;
	r_error.expected_type = p_expected;
	r_ret = p_result;
}

// A file of the project's own resource tree, the only place an instance dictionary may
// name: a path from outside data must not make the game load a script from elsewhere.
bool is_resource_file(const String &p_path) {
	return p_path.begins_with("res://") && p_path.find("::") == -1;
}

void instance_to_dictionary(const Variant &p_value, Variant &r_ret, Variant::CallError &r_error) {
	// Null in gives null out without an error, and so does an object value that holds no object.
	if (p_value.get_type() == Variant::NIL) {
		r_ret = Variant();
		return;
	}
	if (p_value.get_type() != Variant::OBJECT) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = 0;
		r_ret = Variant();
		return;
	}
	Object *obj = p_value;
	if (!obj) {
		r_ret = Variant();
		return;
	}
	ScriptInstance *si = obj->get_script_instance();
	// The comparison of languages is what makes the static_cast below valid, because another
	// language's instance has a different type.
	if (!si || si->get_language() != ZVScriptLanguage::get_singleton()) {
		fail_argument(r_error, Variant::DICTIONARY, r_ret, tool_text("Not a script with an instance"));
		return;
	}
	ZVScriptInstance *instance = static_cast<ZVScriptInstance *>(si);
	ZVScript *base = instance->get_zvscript();
	if (!base) {
		fail_argument(r_error, Variant::DICTIONARY, r_ret, tool_text("Not based on a script"));
		return;
	}

	// The walk goes from the instance's class outwards, so the names are collected in reverse. For
	// class B inside A inside the file's script, the list is B, A and becomes A, B after the
	// inversion, the order in which the subclasses are looked up again.
	Vector<StringName> names;
	ZVScript *outermost = base;
	while (outermost->get_outer()) {
		names.push_back(StringName(outermost->get_script_class_name()));
		outermost = outermost->get_outer();
	}
	names.invert();
	if (!is_resource_file(outermost->get_script_path())) {
		fail_argument(r_error, Variant::DICTIONARY, r_ret, tool_text("Not based on a resource file"));
		return;
	}

	Dictionary d;
	d["@subpath"] = NodePath(names, Vector<StringName>(), false);
	d["@path"] = outermost->get_path();
	const ZVScriptMemberTable &members = instance->get_members();
	for (const Map<StringName, ZVScript::MemberInfo>::Element *E = base->debug_get_member_indices().front(); E; E = E->next()) {
		const int index = E->get().index;
		// Names already in the dictionary are skipped, so a member cannot replace "@path" or
		// "@subpath". An index outside the instance's table is passed over and the member is left
		// out.
		if (!d.has(E->key()) && index >= 0 && index < members.size()) {
			d[E->key()] = members[index];
		}
	}
	r_ret = d;
}

// The instance is created through p_create, which may reach the script's constructor.
void dictionary_to_instance(const Variant &p_value, Variant (*p_create)(ZVScript *, Variant::CallError &), Variant &r_ret,
		Variant::CallError &r_error) {
	if (p_value.get_type() != Variant::DICTIONARY) {
		fail_argument(r_error, Variant::DICTIONARY, r_ret, Variant());
		return;
	}
	const Dictionary d = p_value;
	if (!d.has("@path")) {
		fail_argument(r_error, Variant::OBJECT, r_ret, tool_text("Invalid instance dictionary format (missing @path)"));
		return;
	}
	const String path = d.get("@path");
	// The script stays null both when the path is refused and when loading fails, so the two cases
	// share one message. This reference must also outlive zvs, a raw pointer to the script or to
	// one of its subclasses.
	Ref<Script> scr;
	if (is_resource_file(path)) {
		scr = ResourceLoader::load(path);
	}
	if (scr.is_null()) {
		fail_argument(r_error, Variant::OBJECT, r_ret, tool_text("Invalid instance dictionary format (can't load script at @path)"));
		return;
	}
	ZVScript *zvs = Object::cast_to<ZVScript>(scr.ptr());
	if (!zvs) {
		fail_argument(r_error, Variant::OBJECT, r_ret, tool_text("Invalid instance dictionary format (invalid script at @path)"));
		return;
	}

	// "@subpath" is optional: without it the instance is made from the file's outermost script.
	const NodePath sub = d.has("@subpath") ? NodePath(d.get("@subpath")) : NodePath();
	for (int i = 0; i < sub.get_name_count(); i++) {
		// Each name is looked up among the subclasses of the script reached so far, so the path
		// descends one level per name. A single unknown name fails the whole call before anything
		// is created.
		const Map<StringName, Ref<ZVScript>>::Element *E = zvs->get_subclasses().find(sub.get_name(i));
		if (!E || E->get().is_null()) {
			fail_argument(r_error, Variant::OBJECT, r_ret, tool_text("Invalid instance dictionary (invalid subclasses)"));
			return;
		}
		zvs = E->get().ptr();
	}

	// Creation comes before the members are restored, so the stored values replace what the
	// constructor set. The check below relies on r_error being CALL_OK on entry.
	r_ret = p_create(zvs, r_error);
	if (r_error.error != Variant::CallError::CALL_OK) {
		r_ret = Variant();
		return;
	}
	Object *obj = r_ret;
	ScriptInstance *si = obj ? obj->get_script_instance() : nullptr;
	// A result that carries no instance of this language is returned as created, with no members
	// restored.
	if (!si || si->get_language() != ZVScriptLanguage::get_singleton()) {
		return;
	}
	ZVScriptInstance *instance = static_cast<ZVScriptInstance *>(si);
	ZVScriptMemberTable &members = instance->get_members();
	for (const Map<StringName, ZVScript::MemberInfo>::Element *E = instance->get_zvscript()->debug_get_member_indices().front(); E;
			E = E->next()) {
		const int index = E->get().index;
		// Only members present in both the dictionary and the script are written, straight into
		// the table by index. Members missing from the dictionary keep their constructed values,
		// and unknown keys are ignored.
		if (d.has(E->key()) && index >= 0 && index < members.size()) {
			members.set(index, d.get(E->key()));
		}
	}
}

} // namespace

// Passed to dictionary_to_instance as a function pointer. The script is created without arguments,
// and a failure comes back through r_error.
Variant ZVScriptFunctions::create_instance(ZVScript *p_script, Variant::CallError &r_error) {
	return p_script->_new(nullptr, 0, r_error);
}

// Returns true for each function it has a case for, also when the call was refused, and false for
// the rest, which call() then reports as an unknown method.
bool ZVScriptFunctions::call_resource_function(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
		Variant::CallError &r_error) {
	switch (p_func) {
		case RESOURCE_LOAD: {
			if (!check_one_argument(p_arg_count, r_ret, r_error)) {
				return true;
			}
			if (p_args[0]->get_type() != Variant::STRING) {
				fail_argument(r_error, Variant::STRING, r_ret, Variant());
				return true;
			}
			Ref<Resource> res = ResourceLoader::load(*p_args[0]);
			// A failed load gives a null of object type, not a plain null, and r_error stays
			// CALL_OK, so the script has to test the result itself.
			r_ret = res.is_valid() ? Variant(res) : Variant(static_cast<Object *>(nullptr));
		} break;
		case INST2DICT: {
			if (check_one_argument(p_arg_count, r_ret, r_error)) {
				instance_to_dictionary(*p_args[0], r_ret, r_error);
			}
		} break;
		case DICT2INST: {
			if (check_one_argument(p_arg_count, r_ret, r_error)) {
				dictionary_to_instance(*p_args[0], &create_instance, r_ret, r_error);
			}
		} break;
		case VALIDATE_JSON:
		case PARSE_JSON: {
			if (!check_one_argument(p_arg_count, r_ret, r_error)) {
				return true;
			}
			if (p_args[0]->get_type() != Variant::STRING) {
				fail_argument(r_error, Variant::STRING, r_ret, Variant());
				return true;
			}
			String message;
			int line = 0;
			const Error err = JSON::parse_text(*p_args[0], r_ret, message, line);
			if (p_func == VALIDATE_JSON) {
				// Validation replaces the parsed value with a text: empty for valid JSON,
				// otherwise the line and the message, such as "3:" followed by the reason.
				r_ret = err == OK ? String() : String::from_int64(line) + ":" + message;
			} else if (err != OK) {
				// A failed parse returns null and drops whatever the parser left in r_ret. The
				// problem is reported to the error output, but the call itself still counts as
				// successful.
				r_ret = Variant();
				report_error("call", "modules/zvscript/zvscript_functions.cpp", __LINE__,
						vformat("Error parsing JSON at line %s: %s", line, message));
			}
		} break;
		case TO_JSON: {
			if (check_one_argument(p_arg_count, r_ret, r_error)) {
				r_ret = JSON::write_value(*p_args[0], "", 0, true);
			}
		} break;
		default:
			return false;
	}
	return true;
}
