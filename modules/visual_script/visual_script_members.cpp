// The member variables and custom signals of a visual script.

#include "modules/visual_script/visual_script.h"

#include "modules/visual_script/visual_script_errors.h"

// ---- Variables ----

void VisualScript::add_variable(const StringName &p_name, const Variant &p_default_value, bool p_export) {
	// A script that has instances refuses a new variable. All three tests come before the map is
	// touched, so a refused call changes nothing.
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!String(p_name).is_valid_identifier());
	VS_FAIL_COND(variables.has(p_name));

	Variable v;
	v.default_value = p_default_value;
	// The declared type is taken from the default value, so a default of 5 declares an integer and
	// a nil default leaves the type open.
	v.info.type = p_default_value.get_type();
	v.info.name = p_name;
	v.info.hint = PROPERTY_HINT_NONE;
	v._export = p_export;
	variables[p_name] = v;
}

bool VisualScript::has_variable(const StringName &p_name) const {
	return variables.has(p_name);
}

void VisualScript::remove_variable(const StringName &p_name) {
	VS_FAIL_COND(!variables.has(p_name));
	variables.erase(p_name);
}

void VisualScript::rename_variable(const StringName &p_name, const StringName &p_new_name) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!variables.has(p_name));
	// Renaming to the same name counts as done. It must be settled before the free-name test,
	// because the variable itself still holds that name.
	if (p_new_name == p_name) {
		return;
	}
	if (!_is_free_for_rename("rename_variable", p_new_name)) {
		return;
	}

	// The entry is copied under the new key before the old one is erased, so default, description
	// and export flag survive. The description carries the name a second time and is corrected
	// last; otherwise get_variable_info would go on giving the old name.
	variables[p_new_name] = variables[p_name];
	variables.erase(p_name);
	variables[p_new_name].info.name = p_new_name;
}

void VisualScript::set_variable_default_value(const StringName &p_name, const Variant &p_value) {
	VS_FAIL_COND(!variables.has(p_name));
	// Just the default changes. The declared type stays as it was, so a variable added with 5 and
	// then given a text default is still described as an integer.
	variables[p_name].default_value = p_value;
}

Variant VisualScript::get_variable_default_value(const StringName &p_name) const {
	VS_FAIL_COND_V(!variables.has(p_name), Variant());
	return variables[p_name].default_value;
}

void VisualScript::set_variable_info(const StringName &p_name, const Dictionary &p_info) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!variables.has(p_name));

	// Absent keys keep the empty description's fields; the class name is never read.
	PropertyInfo pinfo;
	if (p_info.has("type")) {
		pinfo.type = Variant::Type(int(p_info.get_or_nil("type")));
	}
	if (p_info.has("name")) {
		pinfo.name = p_info.get_or_nil("name");
	}
	if (p_info.has("hint")) {
		// The hint field holds only the hints there are: any other number in it would be
		// undefined. Such a hint is reported and the field stays at none.
		const int hint = p_info.get_or_nil("hint");
		if (hint < PROPERTY_HINT_NONE || hint > PROPERTY_HINT_MULTILINE_TEXT) {
			report_error(FUNCTION_STR, VS_FILE, __LINE__,
					"Condition \"hint < PROPERTY_HINT_NONE || hint > PROPERTY_HINT_MULTILINE_TEXT\" is true. Continuing.");
		} else {
			pinfo.hint = PropertyHint(hint);
		}
	}
	if (p_info.has("hint_string")) {
		pinfo.hint_string = p_info.get_or_nil("hint_string");
	}
	if (p_info.has("usage")) {
		// Read through 64 bits because the flags fill an unsigned 32-bit field: a value with the
		// top bit set would not fit a signed int.
		pinfo.usage = uint32_t(int64_t(p_info.get_or_nil("usage")));
	}
	// The description is replaced whole, not merged: a dictionary that holds just a type resets
	// hint, hint string and usage. The map key then overwrites any name from the dictionary, which
	// keeps key and description in step; renaming goes through rename_variable.
	Variable &v = variables[p_name];
	v.info = pinfo;
	v.info.name = p_name;
}

PropertyInfo VisualScript::get_variable_info(const StringName &p_name) const {
	VS_FAIL_COND_V(!variables.has(p_name), PropertyInfo());
	return variables[p_name].info;
}

Dictionary VisualScript::_get_variable_info(const StringName &p_name) const {
	// An unknown name is reported by get_variable_info and comes out as the dictionary of an empty
	// description. The keys match those set_variable_info reads, so the result can be handed back
	// to it.
	const PropertyInfo pinfo = get_variable_info(p_name);
	Dictionary d;
	d["type"] = int(pinfo.type);
	d["name"] = pinfo.name;
	d["hint"] = int(pinfo.hint);
	d["hint_string"] = pinfo.hint_string;
	d["usage"] = int64_t(pinfo.usage);
	return d;
}

void VisualScript::set_variable_export(const StringName &p_name, bool p_enable) {
	VS_FAIL_COND(!variables.has(p_name));
	variables[p_name]._export = p_enable;
}

bool VisualScript::get_variable_export(const StringName &p_name) const {
	VS_FAIL_COND_V(!variables.has(p_name), false);
	return variables[p_name]._export;
}

namespace {

struct ByText {
	// Compares spelling. get_variable_list needs it to give an alphabetical order that does not
	// hang on how StringName keys compare in the map.
	bool operator()(const StringName &p_a, const StringName &p_b) const { return String(p_a) < String(p_b); }
};

} // namespace

void VisualScript::get_variable_list(List<StringName> *r_variables) const {
	for (const Map<StringName, Variable>::Element *E = variables.front(); E; E = E->next()) {
		r_variables->push_back(E->key());
	}
	r_variables->sort_custom<ByText>();
}

// ---- Custom signals ----

void VisualScript::add_custom_signal(const StringName &p_name) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!String(p_name).is_valid_identifier());
	VS_FAIL_COND(custom_signals.has(p_name));
	custom_signals[p_name] = Vector<Argument>();
}

bool VisualScript::has_custom_signal(const StringName &p_name) const {
	return custom_signals.has(p_name);
}

void VisualScript::remove_custom_signal(const StringName &p_name) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!custom_signals.has(p_name));
	custom_signals.erase(p_name);
}

void VisualScript::rename_custom_signal(const StringName &p_name, const StringName &p_new_name) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!custom_signals.has(p_name));
	if (p_new_name == p_name) {
		return;
	}
	if (!_is_free_for_rename("rename_custom_signal", p_new_name)) {
		return;
	}

	// The arguments move with the key. Unlike a variable, a signal keeps no second copy of its
	// name here, so nothing needs correcting afterwards.
	custom_signals[p_new_name] = custom_signals[p_name];
	custom_signals.erase(p_name);
}

void VisualScript::custom_signal_add_argument(const StringName &p_func, Variant::Type p_type, const String &p_argname,
		int p_index) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!custom_signals.has(p_func));
	Argument arg;
	arg.type = p_type;
	arg.name = p_argname;
	// A negative position appends. With arguments x and y, position 1 gives x, new, y and position
	// -1 gives x, y, new.
	if (p_index < 0) {
		custom_signals[p_func].push_back(arg);
	} else {
		// The list's insert refuses a position past the end with its own report.
		custom_signals[p_func].insert(p_index, arg);
	}
}

void VisualScript::custom_signal_set_argument_type(const StringName &p_func, int p_argidx, Variant::Type p_type) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!custom_signals.has(p_func));
	VS_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
	custom_signals[p_func].ptrw()[p_argidx].type = p_type;
}

Variant::Type VisualScript::custom_signal_get_argument_type(const StringName &p_func, int p_argidx) const {
	VS_FAIL_COND_V(!custom_signals.has(p_func), Variant::NIL);
	VS_FAIL_INDEX_V(p_argidx, custom_signals[p_func].size(), Variant::NIL);
	return custom_signals[p_func][p_argidx].type;
}

void VisualScript::custom_signal_set_argument_name(const StringName &p_func, int p_argidx, const String &p_name) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!custom_signals.has(p_func));
	VS_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
	custom_signals[p_func].ptrw()[p_argidx].name = p_name;
}

String VisualScript::custom_signal_get_argument_name(const StringName &p_func, int p_argidx) const {
	VS_FAIL_COND_V(!custom_signals.has(p_func), String());
	VS_FAIL_INDEX_V(p_argidx, custom_signals[p_func].size(), String());
	return custom_signals[p_func][p_argidx].name;
}

void VisualScript::custom_signal_remove_argument(const StringName &p_func, int p_argidx) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!custom_signals.has(p_func));
	VS_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
	// Later arguments move down by one, so indices a caller kept from before may now point at a
	// different argument.
	custom_signals[p_func].remove(p_argidx);
}

int VisualScript::custom_signal_get_argument_count(const StringName &p_func) const {
	VS_FAIL_COND_V(!custom_signals.has(p_func), 0);
	return custom_signals[p_func].size();
}

void VisualScript::custom_signal_swap_argument(const StringName &p_func, int p_argidx, int p_with_argidx) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!custom_signals.has(p_func));
	VS_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
	VS_FAIL_INDEX(p_with_argidx, custom_signals[p_func].size());
	Argument *args = custom_signals[p_func].ptrw();
	// One value is set aside because the first assignment overwrites it. Equal indices pass the
	// checks and leave the list as it was.
	const Argument held = args[p_argidx];
	args[p_argidx] = args[p_with_argidx];
	args[p_with_argidx] = held;
}

// ---- What the Script interface reads of them ----

void VisualScript::get_script_signal_list(List<MethodSignature> *r_signals) const {
	// Signals come out in the map's key order; variables, by contrast, are listed by spelling.
	for (const Map<StringName, Vector<Argument>>::Element *E = custom_signals.front(); E; E = E->next()) {
		MethodSignature mi;
		mi.name = E->key();
		for (int i = 0; i < E->get().size(); i++) {
			mi.arguments.push_back(PropertyInfo(E->get()[i].type, E->get()[i].name));
		}
		r_signals->push_back(mi);
	}
}

bool VisualScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
	// An unknown property is an ordinary answer here: false without a report, and r_value keeps
	// what the caller had in it.
	const Map<StringName, Variable>::Element *E = variables.find(p_property);
	if (!E) {
		return false;
	}
	r_value = E->get().default_value;
	return true;
}

void VisualScript::get_script_property_list(List<PropertyInfo> *r_list) const {
	List<StringName> names;
	get_variable_list(&names);
	for (const List<StringName>::Element *E = names.front(); E; E = E->next()) {
		// Worked on as a copy, so the added usage flag reaches the caller's list but not the
		// stored description that get_variable_info returns.
		PropertyInfo p = variables[E->get()].info;
		p.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
		r_list->push_back(p);
	}
}
