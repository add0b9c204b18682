// The descriptions of properties and methods, and their dictionary forms, which scripts,
// the debugger and native libraries read with fixed keys.

#include "core/array.h"
#include "core/dictionary.h"
#include "core/object.h"

// ---- PropertyInfo ----

PropertyInfo::PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint, const String &p_hint_string,
		uint32_t p_usage, const StringName &p_class_name) :
		type(p_type), name(p_name), hint(p_hint), hint_string(p_hint_string), usage(p_usage) {
	// A resource property names its class in the hint.
	if (hint == PROPERTY_HINT_RESOURCE_TYPE) {
		// The hint wins over the argument here: with hint_string "Texture" and p_class_name
		// "Node", class_name becomes "Texture" and "Node" is dropped.
		class_name = StringName(hint_string);
	} else {
		class_name = p_class_name;
	}
}

Dictionary PropertyInfo::to_dict() const {
	Dictionary d;
	d["name"] = name;
	d["class_name"] = String(class_name);
	d["type"] = int(type);
	d["hint"] = int(hint);
	d["hint_string"] = hint_string;
	// Widened to 64 bits because usage is unsigned: 2147483648 (bit 31 alone) stays positive here,
	// where a cast to a 32-bit int would make it negative.
	d["usage"] = int64_t(usage);
	return d;
}

// Starts from a default-constructed description and overwrites only the fields whose keys are
// present, so a partial dictionary is accepted and an empty one gives the defaults.
PropertyInfo PropertyInfo::from_dict(const Dictionary &p_dict) {
	PropertyInfo pi;
	if (p_dict.has("type")) {
		pi.type = Variant::Type(int(p_dict.get_or_nil("type")));
	}
	if (p_dict.has("name")) {
		pi.name = p_dict.get_or_nil("name");
	}
	if (p_dict.has("class_name")) {
		// Taken from its own key only. The constructor's rule that a resource hint names the class
		// is not applied here, so the order in which the keys are read does not matter.
		pi.class_name = p_dict.get_or_nil("class_name");
	}
	if (p_dict.has("hint")) {
		pi.hint = PropertyHint(int(p_dict.get_or_nil("hint")));
	}
	if (p_dict.has("hint_string")) {
		pi.hint_string = p_dict.get_or_nil("hint_string");
	}
	if (p_dict.has("usage")) {
		pi.usage = uint32_t(p_dict.get_or_nil("usage"));
	}
	return pi;
}

// Keeps the list's order, which for a method's arguments is their position in the call. An empty
// list gives an empty array; p_list itself must not be null.
Array convert_property_list(const List<PropertyInfo> *p_list) {
	Array result;
	for (const List<PropertyInfo>::Element *e = p_list->front(); e; e = e->next()) {
		result.push_back(e->get().to_dict());
	}
	return result;
}

// ---- MethodSignature ----

MethodSignature::MethodSignature(const String &p_name) :
		name(p_name) {}

MethodSignature::MethodSignature(const String &p_name, const PropertyInfo &p_arg1) :
		name(p_name) {
	arguments.push_back(p_arg1);
}

MethodSignature::MethodSignature(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2) :
		name(p_name) {
	arguments.push_back(p_arg1);
	arguments.push_back(p_arg2);
}

MethodSignature::MethodSignature(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2,
		const PropertyInfo &p_arg3) :
		name(p_name) {
	arguments.push_back(p_arg1);
	arguments.push_back(p_arg2);
	arguments.push_back(p_arg3);
}

MethodSignature::MethodSignature(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2,
		const PropertyInfo &p_arg3, const PropertyInfo &p_arg4) :
		name(p_name) {
	arguments.push_back(p_arg1);
	arguments.push_back(p_arg2);
	arguments.push_back(p_arg3);
	arguments.push_back(p_arg4);
}

MethodSignature::MethodSignature(Variant::Type p_return_type, const String &p_name, const PropertyInfo &p_arg1) :
		name(p_name) {
	// Only the type of the return value is set; its other fields keep their defaults.
	return_info.type = p_return_type;
	arguments.push_back(p_arg1);
}

MethodSignature::MethodSignature(Variant::Type p_return_type, const String &p_name, const PropertyInfo &p_arg1,
		const PropertyInfo &p_arg2) :
		name(p_name) {
	return_info.type = p_return_type;
	arguments.push_back(p_arg1);
	arguments.push_back(p_arg2);
}

// Nests the dictionary forms of the arguments and the return value, so a key added to
// PropertyInfo::to_dict also shows up inside "args" and "return".
Dictionary MethodSignature::to_dict() const {
	Dictionary d;
	d["name"] = name;
	d["args"] = convert_property_list(&arguments);
	Array defaults;
	for (int i = 0; i < default_arguments.size(); i++) {
		defaults.push_back(default_arguments[i]);
	}
	d["default_args"] = defaults;
	d["flags"] = int64_t(flags);
	d["id"] = id;
	// Written even when no return type was given, so readers find the key in every dictionary made
	// here.
	d["return"] = return_info.to_dict();
	return d;
}

MethodSignature MethodSignature::from_dict(const Dictionary &p_dict) {
	MethodSignature mi;
	if (p_dict.has("name")) {
		mi.name = p_dict.get_or_nil("name");
	}
	if (p_dict.has("args")) {
		Array args = p_dict.get_or_nil("args");
		for (int i = 0; i < args.size(); i++) {
			// Each entry adds one argument, even an empty dictionary, which adds a default one;
			// later arguments therefore keep their positions.
			mi.arguments.push_back(PropertyInfo::from_dict(args[i]));
		}
	}
	if (p_dict.has("default_args")) {
		Array defaults = p_dict.get_or_nil("default_args");
		for (int i = 0; i < defaults.size(); i++) {
			mi.default_arguments.push_back(defaults[i]);
		}
	}
	if (p_dict.has("return")) {
		// Replaces return_info as a whole: fields that the nested dictionary lacks take
		// PropertyInfo's defaults.
		mi.return_info = PropertyInfo::from_dict(p_dict.get_or_nil("return"));
	}
	if (p_dict.has("flags")) {
		mi.flags = uint32_t(p_dict.get_or_nil("flags"));
	}
	return mi;
}
