/*
 * Implements the graph nodes that call a method, write or read a property, and emit a signal. A
 * node holds the edited settings and describes its ports from ClassDB, Variant's type tables, a
 * script or a stored cache; create_instance then copies the settings into a node instance, whose
 * step does the work at run time. The call mode, shared by nearly everything here, decides where
 * the target comes from, which ports exist and which properties are listed. Setters that derive
 * other state do so before announcing changed ports, since listeners may read the ports at once.
 * Registration at the end publishes the nodes under slash-separated names, which the basic-type
 * creator parses again.
 */
#include "modules/visual_script/visual_script_func_nodes.h"

#include "core/class_db.h"
#include "core/engine.h"
#include "core/method_bind.h"
#include "core/os/memory.h"
#include "core/script_language.h"
#include "core/translation.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/node.h"

namespace {

// Hints without a name of their own: a class name, a node path, and what the function
// and property lists are filled from.
enum {
	// These numbers are cast to PropertyHint when a PropertyInfo is filled, so they belong to that
	// enum's numbering and cannot be renumbered freely here.
	HINT_CLASS_NAME = 24,
	HINT_NODE_PATH = 25,
	HINT_METHOD_OF_TYPE = 26,
	HINT_METHOD_OF_CLASS = 27,
	HINT_METHOD_OF_INSTANCE = 28,
	HINT_METHOD_OF_SCRIPT = 29,
	HINT_PROPERTY_OF_TYPE = 30,
	HINT_PROPERTY_OF_CLASS = 31,
	HINT_PROPERTY_OF_SCRIPT = 33,
};

// Stored with the node, shown nowhere.
const uint32_t USAGE_HIDDEN = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;

// A member of a shared base bound as a member of T, so that it lands on T's class.
template <class T, class R, class B, class... P>
R (T::*as_member(R (B::*p_method)(P...)))(P...) {
	// The implicit conversion from a base member pointer to a derived one does the work, so B has
	// to be an accessible, unambiguous, non-virtual base of T. Callers name T alone; the remaining
	// template arguments are deduced from the pointer.
	return p_method;
}
// Const member functions have a distinct pointer type, so getters need this second overload; with
// the first one alone their deduction would fail.
template <class T, class R, class B, class... P>
R (T::*as_member(R (B::*p_method)(P...) const))(P...) const {
	return p_method;
}

// The names are joined in the order of Variant's type numbers, so an entry's position in the list
// is the type number that set_basic_type receives. Skipping or sorting names would shift the
// choices.
String type_names_hint() {
	String hint;
	for (int i = 0; i < Variant::VARIANT_MAX; i++) {
		if (i > 0) {
			hint += ",";
		}
		hint += Variant::get_type_name(i);
	}
	return hint;
}

// Gives null while there is no Engine. Callers test the result, because a singleton name is plain
// stored text and may match nothing.
Object *find_singleton(const StringName &p_name) {
	return Engine::get_singleton() ? Engine::get_singleton()->get_singleton_object(String(p_name)) : nullptr;
}

// Dereferences p_object, so callers check it first. The result can be a null Ref when the object
// carries no script, which is why users of it ask is_valid().
Ref<Script> script_of(const Object *p_object) {
	return Ref<Script>::from_variant(Variant(p_object->get_script()));
}

// Sets the code and the text together but does not end the step: the caller still has to return or
// skip its remaining work. One code serves for the different failures in this code, so the text is
// what tells them apart.
void fail_step(Variant::CallError &r_error, String &r_error_str, const String &p_text) {
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	r_error_str = p_text;
}

// The owner as a Node and the node at p_path from it, or the step's error.
Node *node_at_path(VisualScriptInstance *p_instance, const NodePath &p_path, Variant::CallError &r_error,
		String &r_error_str) {
	// Paths are resolved by the node tree, so a script whose owner is some other kind of object
	// cannot use the node-path mode.
	Node *owner = Object::cast_to<Node>(p_instance->get_owner());
	if (!owner) {
		fail_step(r_error, r_error_str, "Base object is not a Node!");
		return nullptr;
	}
	Node *target = owner->get_node(p_path);
	// The error is filled in here and null falls through to the return, so a caller needs just one
	// null test for both failures.
	if (!target) {
		fail_step(r_error, r_error_str, "Path does not lead Node!");
	}
	return target;
}

// The properties only some call modes use, hidden in the others. The call node and the
// property nodes number their node-path, instance and basic-type modes alike. False for
// any other property.
bool hide_unused_by_mode(PropertyInfo &p_property, int p_call_mode) {
	const String name = p_property.name;
	// Local numbers are used because two unrelated node classes pass their own mode enums in. The
	// singleton mode of the call node equals none of the three, so it hides all four properties.
	enum { NODE_PATH = 1, INSTANCE = 2, BASIC_TYPE = 3 };
	if (name == "base_type") {
		// The base type keeps its storage in the other modes because they still read it: the
		// node-path mode looks methods and properties up in it, and it is the fallback when a node
		// belongs to no script.
		if (p_call_mode != INSTANCE) {
			p_property.usage = USAGE_HIDDEN; // still stored
		}
	} else if (name == "base_script") {
		// Usage 0 clears the storage flag as well as the editor flag, so unlike the base type this
		// value is not saved outside instance mode.
		if (p_call_mode != INSTANCE) {
			p_property.usage = 0;
		}
	} else if (name == "basic_type") {
		if (p_call_mode != BASIC_TYPE) {
			p_property.usage = 0;
		}
	} else if (name == "node_path") {
		if (p_call_mode != NODE_PATH) {
			p_property.usage = 0;
		}
	} else {
		// Tells the caller that the property is not one of the four and still needs its own
		// handling.
		return false;
	}
	return true;
}

// The list of p_property comes from the object with the given instance id.
void hint_by_instance(PropertyInfo &p_property, int p_hint, const Object *p_object) {
	// The object travels as its id in decimal text. That holds no reference, so the reader of the
	// hint has to look the object up again, and p_object must not be null here.
	p_property.hint = PropertyHint(p_hint);
	p_property.hint_string = String::from_int64(int64_t(p_object->get_instance_id()));
}

} // namespace

// ---- VisualScriptFunctionCall ----

void VisualScriptFunctionCall::register_methods() {
	// The accessors are bound first because the properties below refer to them by name.
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_base_type", &VisualScriptFunctionCall::set_base_type);
	ClassDB::bind_method("get_base_type", &VisualScriptFunctionCall::get_base_type);
	ClassDB::bind_method("set_base_script", &VisualScriptFunctionCall::set_base_script);
	ClassDB::bind_method("get_base_script", &VisualScriptFunctionCall::get_base_script);
	ClassDB::bind_method("set_basic_type", &VisualScriptFunctionCall::set_basic_type);
	ClassDB::bind_method("get_basic_type", &VisualScriptFunctionCall::get_basic_type);
	ClassDB::bind_method("set_singleton", &VisualScriptFunctionCall::set_singleton);
	ClassDB::bind_method("get_singleton", &VisualScriptFunctionCall::get_singleton);
	ClassDB::bind_method("set_function", &VisualScriptFunctionCall::set_function);
	ClassDB::bind_method("get_function", &VisualScriptFunctionCall::get_function);
	ClassDB::bind_method("set_call_mode", &VisualScriptFunctionCall::set_call_mode);
	ClassDB::bind_method("get_call_mode", &VisualScriptFunctionCall::get_call_mode);
	ClassDB::bind_method("set_base_path", &VisualScriptFunctionCall::set_base_path);
	ClassDB::bind_method("get_base_path", &VisualScriptFunctionCall::get_base_path);
	ClassDB::bind_method("set_use_default_args", &VisualScriptFunctionCall::set_use_default_args);
	ClassDB::bind_method("get_use_default_args", &VisualScriptFunctionCall::get_use_default_args);
	ClassDB::bind_method("_set_argument_cache", &VisualScriptFunctionCall::_set_argument_cache);
	ClassDB::bind_method("_get_argument_cache", &VisualScriptFunctionCall::_get_argument_cache);
	ClassDB::bind_method("set_rpc_call_mode", &VisualScriptFunctionCall::set_rpc_call_mode);
	ClassDB::bind_method("get_rpc_call_mode", &VisualScriptFunctionCall::get_rpc_call_mode);
	ClassDB::bind_method("set_validate", &VisualScriptFunctionCall::set_validate);
	ClassDB::bind_method("get_validate", &VisualScriptFunctionCall::get_validate);

	// The position of a word is the stored mode number, so this list has to keep the order of the
	// CALL_MODE constants.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "call_mode", PROPERTY_HINT_ENUM, "Self,Node Path,Instance,Basic Type,Singleton"),
			"set_call_mode", "get_call_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "base_type", PropertyHint(HINT_CLASS_NAME), "Object"),
			"set_base_type", "get_base_type");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "base_script", PROPERTY_HINT_FILE, VisualScriptLanguage::script_file_hint()),
			"set_base_script", "get_base_script");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "singleton"), "set_singleton", "get_singleton");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "basic_type", PROPERTY_HINT_ENUM, type_names_hint()),
			"set_basic_type", "get_basic_type");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "node_path", PropertyHint(HINT_NODE_PATH)),
			"set_base_path", "get_base_path");
	// Keeps the last known signature with the node, so that the ports of a script method can still
	// be counted when its script is not loaded.
	ClassDB::add_property(cls, PropertyInfo(Variant::DICTIONARY, "argument_cache", PROPERTY_HINT_NONE, "", USAGE_HIDDEN),
			"_set_argument_cache", "_get_argument_cache");
	// The order matters when stored values are applied one after another. set_function reads the
	// mode, the types and the singleton, so these come before it; it also overwrites
	// use_default_args, so the stored amount has to follow it or would be lost.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "function"), "set_function", "get_function");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "use_default_args"), "set_use_default_args",
			"get_use_default_args");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "validate"), "set_validate", "get_validate");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "rpc_call_mode", PROPERTY_HINT_ENUM,
					"Disabled,Reliable,Unreliable,ReliableToID,UnreliableToID"),
			"set_rpc_call_mode", "get_rpc_call_mode");

	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_SELF", CALL_MODE_SELF);
	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_NODE_PATH", CALL_MODE_NODE_PATH);
	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_INSTANCE", CALL_MODE_INSTANCE);
	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_BASIC_TYPE", CALL_MODE_BASIC_TYPE);
	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_SINGLETON", CALL_MODE_SINGLETON);
	ClassDB::bind_integer_constant(cls, StringName(), "RPC_DISABLED", RPC_DISABLED);
	ClassDB::bind_integer_constant(cls, StringName(), "RPC_RELIABLE", RPC_RELIABLE);
	ClassDB::bind_integer_constant(cls, StringName(), "RPC_UNRELIABLE", RPC_UNRELIABLE);
	ClassDB::bind_integer_constant(cls, StringName(), "RPC_RELIABLE_TO_ID", RPC_RELIABLE_TO_ID);
	ClassDB::bind_integer_constant(cls, StringName(), "RPC_UNRELIABLE_TO_ID", RPC_UNRELIABLE_TO_ID);
}

// In self mode the owning script decides, so a script that changes its base class is followed
// without touching this node. Outside a script, and in the other modes, the stored type answers;
// set_singleton keeps it at the singleton's class.
StringName VisualScriptFunctionCall::resolve_base_type() const {
	if (call_mode == CALL_MODE_SELF) {
		const Ref<VisualScript> script = get_visual_script();
		if (script.is_valid()) {
			return script->get_instance_base_type();
		}
	}
	return base_type;
}

// Null when the class has no such method, which is the normal case for a method defined in a
// script. Callers deal with the basic-type mode beforehand, since those methods live in Variant's
// tables and not in ClassDB.
MethodBind *VisualScriptFunctionCall::class_method() const {
	return ClassDB::get_method(resolve_base_type(), function);
}

// Asks the sources in order of authority: Variant's table for a basic type, then the class method,
// and last the cached signature, which stands for script methods.
int VisualScriptFunctionCall::argument_count() const {
	if (call_mode == CALL_MODE_BASIC_TYPE) {
		return Variant::get_builtin_argument_types(basic_type, function).size();
	}
	const MethodBind *method = class_method();
	return method ? method->get_argument_count() : method_cache.arguments.size();
}

// With three arguments, a stored 2 gives 2, a stored 5 gives 3 and a stored -1 gives 0, so
// subtracting the result from the argument count cannot go below zero.
int VisualScriptFunctionCall::defaulted_count(int p_argc) const {
	// Kept within the arguments: a negative or huge stored count would otherwise ask for
	// ports by the billion.
	return CLAMP(use_default_args, 0, p_argc);
}

// Run by set_function to fetch the signature of the new function. A class method wins over a
// script method of the same name. When neither is found the old cache and default count stay,
// which keeps a signature restored from storage usable.
void VisualScriptFunctionCall::rebuild_argument_cache() {
	StringName type;
	Ref<Script> script;
	switch (call_mode) {
		case CALL_MODE_SELF: {
			const Ref<VisualScript> own = get_visual_script();
			if (own.is_valid()) {
				type = own->get_instance_base_type();
				// The stored copy is refreshed as well, so it is up to date for the moments when
				// the node has no script to ask.
				base_type = type;
				script = own;
			}
		} break;
		case CALL_MODE_SINGLETON: {
			const Object *object = find_singleton(singleton);
			if (object) {
				type = object->get_class_name();
				script = script_of(object);
			}
		} break;
		case CALL_MODE_INSTANCE: {
			type = base_type;
			if (!base_script.empty()) {
				// A script is consulted only if it is already loaded; nothing is loaded from here.
				// Otherwise the function ends before the class lookup too, leaving the cache as it
				// was.
				if (!LoadedResourceCache::has(base_script)) {
					return;
				}
				// A cached resource that is not a script casts to null and leaves the Ref empty.
				// The temporary Ref lives to the end of the statement, so the object stays held
				// until the new Ref has taken it.
				script = Ref<Script>(Object::cast_to<Script>(LoadedResourceCache::get_ref(base_script).ptr()));
			}
		} break;
		default:
			break;
	}
	const MethodBind *method = ClassDB::get_method(type, function);
	if (method) {
		// Starts with every declared default in use, so the arguments that have one get no port
		// until the amount is lowered.
		use_default_args = method->get_default_argument_count();
		// A fresh signature drops the arguments and the const flag of the previous function; a
		// leftover flag would take the sequence ports away from a method that changes state.
		method_cache = MethodSignature();
		for (int i = 0; i < method->get_argument_count(); i++) {
			// Empty entries are enough, because a class method's port count comes from the method
			// itself and its argument ports are described as untyped.
			method_cache.arguments.push_back(PropertyInfo());
		}
		// has_input_sequence_port reads this flag to decide whether the node takes part in the
		// sequence.
		if (method->get_hint_flags() & METHOD_FLAG_CONST) {
			method_cache.flags |= METHOD_FLAG_CONST;
		}
		if (method->is_vararg()) {
			for (int i = 0; i < 10; i++) {
				method_cache.arguments.push_back(PropertyInfo(Variant::NIL, "arg" + String::from_int64(i)));
				use_default_args++;
			}
		}
		return;
	}
	if (script.is_valid() && script->has_method(function)) {
		// A script method's whole signature is kept, since argument_count has no other source for
		// it. The defaults are counted as for a class method.
		method_cache = script->get_method_info(function);
		use_default_args = method_cache.default_arguments.size();
	}
}

// The two sequence ports come and go together: a call without side effects is evaluated for its
// value and has neither.
int VisualScriptFunctionCall::get_output_sequence_port_count() const {
	return has_input_sequence_port() ? 1 : 0;
}

// A const method needs no place in the sequence. The cached flag settles this except in instance
// mode, which keeps its sequence ports even for a const method; for a basic type Variant's own
// table is asked as well.
bool VisualScriptFunctionCall::has_input_sequence_port() const {
	if ((method_cache.flags & METHOD_FLAG_CONST) && call_mode != CALL_MODE_INSTANCE) {
		return false;
	}
	return !(call_mode == CALL_MODE_BASIC_TYPE && Variant::is_builtin_method_const(basic_type, function));
}

String VisualScriptFunctionCall::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

// Ports run in the order base value, peer id, arguments, and step relies on it. In instance mode
// with a peer port, three arguments and one default in use, this gives 1 + 1 + 3 - 1 = 4.
int VisualScriptFunctionCall::get_input_value_port_count() const {
	const int peer = has_peer_port() ? 1 : 0;
	const int argc = argument_count();
	if (call_mode == CALL_MODE_BASIC_TYPE) {
		return 1 + peer + argc; // defaults never take ports away here
	}
	const int base = call_mode == CALL_MODE_INSTANCE ? 1 : 0;
	return base + peer + argc - defaulted_count(argc);
}

// Instance mode puts the instance itself at port 0 and the result after it, so a class method
// without a result has 1 port there and a script method has 2. A basic type has just the result,
// if its table says there is one.
int VisualScriptFunctionCall::get_output_value_port_count() const {
	if (call_mode == CALL_MODE_BASIC_TYPE) {
		bool returns = false;
		Variant::get_builtin_return_type(basic_type, function, &returns);
		return returns ? 1 : 0;
	}
	const MethodBind *method = class_method();
	// A script method is taken to give a value.
	const int result = method ? (method->has_return_value() ? 1 : 0) : 1;
	return call_mode == CALL_MODE_INSTANCE ? 1 + result : result;
}

PropertyInfo VisualScriptFunctionCall::get_input_value_port_info(int p_idx) const {
	if (call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE) {
		if (p_idx == 0) {
			if (call_mode == CALL_MODE_INSTANCE) {
				return PropertyInfo(Variant::OBJECT, "instance");
			}
			return PropertyInfo(basic_type, Variant::get_type_name(basic_type).to_lower());
		}
		// Removes the base port from the numbering, so the peer test below works for the other
		// modes too: with a base, port 1 arrives there as 0.
		p_idx--;
	}
	if (has_peer_port() && p_idx == 0) {
		return PropertyInfo(Variant::INT, "peer_id");
	}
	return PropertyInfo();
}

PropertyInfo VisualScriptFunctionCall::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo();
}

String VisualScriptFunctionCall::get_caption() const {
	const String name = function;
	switch (call_mode) {
		case CALL_MODE_SELF:
			return "  " + name + "()";
		case CALL_MODE_SINGLETON:
			return String(singleton) + ":" + name + "()";
		case CALL_MODE_BASIC_TYPE:
			return Variant::get_type_name(basic_type) + "." + name + "()";
		case CALL_MODE_NODE_PATH:
			return " [" + String(base_path.simplified()) + "]." + name + "()";
		// Instance mode ends up here, the other modes being named above.
		default:
			return "  " + String(base_type) + "." + name + "()";
	}
}

String VisualScriptFunctionCall::get_text() const {
	return rpc_call_mode != RPC_DISABLED ? String("RPC") : String();
}

// Adapts the listing to the current settings: what the mode does not use is hidden, and the rest
// gets a list of choices that fits the target. The registered PropertyInfo alone cannot do this,
// as it is the same for each node.
void VisualScriptFunctionCall::validate_property(PropertyInfo &p_property) const {
	if (hide_unused_by_mode(p_property, call_mode)) {
		return;
	}
	const String name = p_property.name;
	if (name == "singleton") {
		if (call_mode != CALL_MODE_SINGLETON) {
			p_property.usage = 0;
			return;
		}
		// Built anew at each listing from the singletons registered at that moment. Without an
		// Engine the list stays empty.
		String hint;
		if (Engine::get_singleton()) {
			List<Engine::Singleton> singletons;
			Engine::get_singleton()->get_singletons(&singletons);
			for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
				if (!hint.empty()) {
					hint += ",";
				}
				hint += String(E->get().name);
			}
		}
		p_property.hint = PROPERTY_HINT_ENUM;
		p_property.hint_string = hint;
	} else if (name == "function") {
		switch (call_mode) {
			case CALL_MODE_BASIC_TYPE:
				p_property.hint = PropertyHint(HINT_METHOD_OF_TYPE);
				p_property.hint_string = Variant::get_type_name(basic_type);
				break;
			case CALL_MODE_SELF: {
				const Ref<VisualScript> script = get_visual_script();
				// A node outside a script keeps the plain text field, as there is no script to
				// list methods from.
				if (script.is_valid()) {
					hint_by_instance(p_property, HINT_METHOD_OF_SCRIPT, script.ptr());
				}
			} break;
			case CALL_MODE_SINGLETON: {
				const Object *object = find_singleton(singleton);
				// A registered singleton is handed over as the live object; if the name matches
				// none, the stored class serves as the source of the list.
				if (object) {
					hint_by_instance(p_property, HINT_METHOD_OF_INSTANCE, object);
				} else {
					p_property.hint = PropertyHint(HINT_METHOD_OF_CLASS);
					p_property.hint_string = base_type;
				}
			} break;
			case CALL_MODE_INSTANCE: {
				// The class is set first as the fallback. It is replaced below only when the base
				// script is already loaded and really is a Script.
				p_property.hint = PropertyHint(HINT_METHOD_OF_CLASS);
				p_property.hint_string = base_type;
				if (!base_script.empty() && LoadedResourceCache::has(base_script)) {
					const Ref<Resource> cached = LoadedResourceCache::get_ref(base_script);
					const Script *script = Object::cast_to<Script>(cached.ptr());
					if (script) {
						hint_by_instance(p_property, HINT_METHOD_OF_SCRIPT, script);
					}
				}
			} break;
			// The path is not followed here, since the target exists only in a running or opened
			// scene; the stored class tells which methods to offer.
			case CALL_MODE_NODE_PATH:
				p_property.hint = PropertyHint(HINT_METHOD_OF_CLASS);
				p_property.hint_string = base_type;
				break;
			default:
				break;
		}
	} else if (name == "use_default_args") {
		// Limits the choice to the defaults the method has: with 2 of them the hint becomes
		// "0,2,1", meaning 0 to 2 in steps of 1. Without a default there is nothing to choose and
		// the property is hidden.
		p_property.hint = PROPERTY_HINT_RANGE;
		int defaults = 0;
		if (call_mode == CALL_MODE_BASIC_TYPE) {
			defaults = Variant::get_builtin_default_arguments(basic_type, function).size();
		} else {
			const MethodBind *method = class_method();
			// No class method was found, so the function belongs to a script or is unknown. The
			// amount is then hidden and stays at what set_function derived.
			if (!method) {
				p_property.usage = 0;
				return;
			}
			defaults = method->get_default_argument_count();
		}
		if (defaults > 0) {
			p_property.hint_string = "0," + String::from_int64(defaults) + ",1";
		} else {
			p_property.usage = 0;
		}
	} else if (name == "rpc_call_mode") {
		if (call_mode == CALL_MODE_BASIC_TYPE) {
			p_property.usage = 0;
		}
	}
}

// Copies the settings into the instance, with the port counts worked out once, so that step does
// not have to query the class tables on each run.
VisualScriptNodeInstance *VisualScriptFunctionCall::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceFunctionCall *instance = make_node_instance<VisualScriptNodeInstanceFunctionCall>(p_instance);
	instance->call_mode = call_mode;
	instance->base_path = base_path;
	// The base port is left out because step passes it separately, but a peer id is still counted.
	// Four input ports in instance mode with a peer port give 3: the peer id and two arguments.
	instance->input_args = get_input_value_port_count() -
			((call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE) ? 1 : 0);
	instance->validate = validate;
	// Counts output ports, not results, so in instance mode it includes the passed-on instance;
	// step compares it with the result's port for that reason.
	instance->returns = get_output_value_port_count();
	instance->rpc_call_mode = rpc_call_mode;
	instance->function = function;
	instance->singleton = singleton;
	instance->node = this;
	instance->instance = p_instance;
	return instance;
}

// Output 0 in instance mode is the instance that came in, so whatever is known about the input
// also holds for it. p_inputs may be null, in which case the base class answers.
TypeGuess VisualScriptFunctionCall::guess_output_type(TypeGuess *p_inputs, int p_output) const {
	if (p_output == 0 && call_mode == CALL_MODE_INSTANCE && p_inputs) {
		return p_inputs[0];
	}
	return VisualScriptNode::guess_output_type(p_inputs, p_output);
}

void VisualScriptFunctionCall::set_base_type(const StringName &p_type) {
	set_notifying(base_type, p_type, this);
}

void VisualScriptFunctionCall::set_base_script(const String &p_path) {
	set_notifying(base_script, p_path, this);
}

void VisualScriptFunctionCall::set_basic_type(int p_type) {
	// The ports and the caption are read from the value types' tables.
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	set_notifying(basic_type, Variant::Type(p_type), this);
}

// Takes the class of a registered singleton over into the base type, because class_method looks
// there in this mode. For a name that is not registered the previous base type stays. The type is
// set before the notification, as the ports depend on it.
void VisualScriptFunctionCall::set_singleton(const StringName &p_name) {
	if (singleton == p_name) {
		return;
	}
	singleton = p_name;
	const Object *object = find_singleton(singleton);
	if (object) {
		base_type = object->get_class_name();
	}
	ports_changed_notify();
}

// The default count is renewed before listeners are told, since the number of input ports depends
// on it. A different amount has to be set after the function, or it is overwritten here.
void VisualScriptFunctionCall::set_function(const StringName &p_name) {
	if (function == p_name) {
		return;
	}
	function = p_name;
	if (call_mode == CALL_MODE_BASIC_TYPE) {
		use_default_args = Variant::get_builtin_default_arguments(basic_type, function).size();
	} else {
		rebuild_argument_cache();
	}
	ports_changed_notify();
}

void VisualScriptFunctionCall::set_call_mode(int p_mode) {
	// The step and the caption are chosen by the mode: one outside them is refused.
	ERR_FAIL_INDEX(p_mode, CALL_MODE_MAX);
	set_notifying(call_mode, int32_t(p_mode), this);
}

void VisualScriptFunctionCall::set_base_path(const NodePath &p_path) {
	set_notifying(base_path, p_path, this);
}

// Takes the number as given; defaulted_count limits it when the ports are counted, because the
// valid range changes with the function.
void VisualScriptFunctionCall::set_use_default_args(int p_amount) {
	set_notifying(use_default_args, p_amount, this);
}

// Only puts the stored signature back, without announcing changed ports. A later set_function
// replaces it if the method can be looked up.
void VisualScriptFunctionCall::_set_argument_cache(const Dictionary &p_cache) {
	method_cache = MethodSignature::from_dict(p_cache);
}

Dictionary VisualScriptFunctionCall::_get_argument_cache() const {
	return method_cache.to_dict();
}

void VisualScriptFunctionCall::set_rpc_call_mode(int p_mode) {
	ERR_FAIL_INDEX(p_mode, RPC_MAX);
	set_notifying(rpc_call_mode, int32_t(p_mode), this);
}

// Sends the call to other peers through the target node. Nothing comes back from a remote call, so
// the node's outputs are left as they are.
void VisualScriptNodeInstanceFunctionCall::send(Node *p_target, const Variant **p_values) const {
	const bool unreliable = rpc_call_mode == VisualScriptFunctionCall::RPC_UNRELIABLE ||
			rpc_call_mode == VisualScriptFunctionCall::RPC_UNRELIABLE_TO_ID;
	const bool to_peer = rpc_call_mode == VisualScriptFunctionCall::RPC_RELIABLE_TO_ID ||
			rpc_call_mode == VisualScriptFunctionCall::RPC_UNRELIABLE_TO_ID;
	if (to_peer) {
		// Without an input there is no peer id to read, and nothing is sent.
		if (input_args < 1) {
			return;
		}
		// The first value is the peer id and the remainder are the arguments: with input_args at
		// 3, p_values[0] names the peer and two arguments follow from p_values + 1.
		p_target->rpcp(int(*p_values[0]), unreliable, function, p_values + 1, input_args - 1);
	} else {
		// Peer 0 addresses all connected peers.
		p_target->rpcp(0, unreliable, function, p_values, input_args);
	}
}

// Finds the target by call mode, then either calls it here or hands over to send. Inputs and
// outputs follow the port order counted by the node. The returned 0 is the first sequence output.
int VisualScriptNodeInstanceFunctionCall::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	const bool remote = rpc_call_mode != VisualScriptFunctionCall::RPC_DISABLED;
	switch (call_mode) {
		case VisualScriptFunctionCall::CALL_MODE_SELF: {
			Object *owner = instance->get_owner();
			if (remote) {
				// Remote calls are a feature of Node. For an owner of another kind nothing is sent
				// and no error is raised.
				Node *node = Object::cast_to<Node>(owner);
				if (node) {
					send(node, p_inputs);
				}
			} else {
				Variant result = owner->call(function, p_inputs, input_args, r_error);
				// A method without a result has no output port, so there may be no p_outputs[0] to
				// write to; the count is checked before touching it.
				if (returns > 0) {
					*p_outputs[0] = result;
				}
			}
		} break;
		case VisualScriptFunctionCall::CALL_MODE_NODE_PATH: {
			Node *target = node_at_path(instance, base_path, r_error, r_error_str);
			if (!target) {
				return 0; // reported whatever validate says
			}
			if (remote) {
				send(target, p_inputs);
			} else {
				Variant result = target->call(function, p_inputs, input_args, r_error);
				if (returns > 0) {
					*p_outputs[0] = result;
				}
			}
		} break;
		case VisualScriptFunctionCall::CALL_MODE_INSTANCE:
		case VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE: {
			Variant base = *p_inputs[0]; // the method works on this copy
			const bool instance_mode = call_mode == VisualScriptFunctionCall::CALL_MODE_INSTANCE;
			if (remote) {
				// By the value's instance id: a freed object sends nothing.
				Node *node = Object::cast_to<Node>(base.get_validated_object());
				if (node) {
					// Steps over the base value, matching input_args, which does not count it.
					send(node, p_inputs + 1);
				}
			} else {
				// In instance mode port 0 is taken by the instance, so the result goes to port 1.
				// If returns is 1 there, the method has no result and the call below is made
				// without asking for one.
				const int result_port = instance_mode ? 1 : 0;
				if (returns > result_port) {
					*p_outputs[result_port] = base.call_returning(function, p_inputs + 1, input_args, r_error);
				} else {
					base.call(function, p_inputs + 1, input_args, nullptr, r_error);
				}
			}
			// Passes on the value that came in, so that following nodes can be chained to the same
			// instance. A basic type has no such port: its port 0 already holds the result.
			if (instance_mode) {
				*p_outputs[0] = *p_inputs[0];
			}
		} break;
		case VisualScriptFunctionCall::CALL_MODE_SINGLETON: {
			// Looked up by name on each run, not kept from creation, so a singleton registered or
			// removed in between is noticed.
			Object *object = find_singleton(singleton);
			if (!object) {
				fail_step(r_error, r_error_str, "Invalid singleton name: '" + String(singleton) + "'");
				return 0;
			}
			if (remote) {
				Node *node = Object::cast_to<Node>(object);
				if (node) {
					send(node, p_inputs);
				}
			} else {
				Variant result = object->call(function, p_inputs, input_args, r_error);
				if (returns > 0) {
					*p_outputs[0] = result;
				}
			}
		} break;
		default:
			break;
	}
	// With validation off a failed call counts as a success. This clears errors from the calls
	// above, while a missing node or singleton has already returned with its error.
	if (!validate) {
		r_error.error = Variant::CallError::CALL_OK;
		r_error_str = String();
	}
	return 0;
}

// ---- Shared by the property nodes ----

StringName VisualScriptPropertyNode::resolve_base_type() const {
	// The same rule as for the call node, without changing the stored type; refresh_base_type is
	// the counterpart that writes it.
	if (call_mode == CALL_MODE_SELF) {
		const Ref<VisualScript> script = get_visual_script();
		if (script.is_valid()) {
			return script->get_instance_base_type();
		}
	}
	return base_type;
}

// Copies the script's base class into the stored type in self mode. Setters run it before their
// notification, so listeners do not see the new setting together with an old type.
void VisualScriptPropertyNode::refresh_base_type() {
	if (call_mode != CALL_MODE_SELF) {
		return;
	}
	const Ref<VisualScript> script = get_visual_script();
	if (script.is_valid()) {
		base_type = script->get_instance_base_type();
	}
}

// Meant for nodes that have a base port, which the callers check first; whatever is not instance
// mode is therefore described as a basic type.
PropertyInfo VisualScriptPropertyNode::base_port_info() const {
	if (call_mode == CALL_MODE_INSTANCE) {
		return PropertyInfo(Variant::OBJECT, "instance");
	}
	return PropertyInfo(basic_type, Variant::get_type_name(basic_type).to_lower());
}

// The flag and the result answer different questions: a resource loaded at the path that is not a
// Script gives r_loaded true with a null Ref. refresh_type_cache gives up in the unloaded case and
// goes on in the other.
Ref<Script> VisualScriptPropertyNode::loaded_base_script(bool &r_loaded) const {
	r_loaded = !base_script.empty() && LoadedResourceCache::has(base_script);
	if (!r_loaded) {
		return Ref<Script>();
	}
	const Ref<Resource> cached = LoadedResourceCache::get_ref(base_script);
	return Ref<Script>(Object::cast_to<Script>(cached.ptr()));
}

// Serves the writing and the reading node alike. They store their type cache in different forms,
// so the value type whose members the index list offers is passed in.
void VisualScriptPropertyNode::validate_shared_property(PropertyInfo &p_property, Variant::Type p_index_type) const {
	if (hide_unused_by_mode(p_property, call_mode)) {
		return;
	}
	const String name = p_property.name;
	if (name == "property") {
		switch (call_mode) {
			case CALL_MODE_BASIC_TYPE:
				p_property.hint = PropertyHint(HINT_PROPERTY_OF_TYPE);
				p_property.hint_string = Variant::get_type_name(basic_type);
				break;
			case CALL_MODE_SELF: {
				const Ref<VisualScript> script = get_visual_script();
				if (script.is_valid()) {
					hint_by_instance(p_property, HINT_PROPERTY_OF_SCRIPT, script.ptr());
				}
			} break;
			case CALL_MODE_INSTANCE: {
				// The class list is the default, and a loaded base script takes its place.
				p_property.hint = PropertyHint(HINT_PROPERTY_OF_CLASS);
				p_property.hint_string = base_type;
				bool loaded;
				const Ref<Script> script = loaded_base_script(loaded);
				if (script.is_valid()) {
					hint_by_instance(p_property, HINT_PROPERTY_OF_SCRIPT, script.ptr());
				}
			} break;
			case CALL_MODE_NODE_PATH:
				p_property.hint = PropertyHint(HINT_PROPERTY_OF_CLASS);
				p_property.hint_string = base_type;
				break;
			default:
				break;
		}
	} else if (name == "index") {
		Variant::CallError error;
		// Members can be listed only from a value, so a default one of the type is made just for
		// this.
		const Variant value = Variant::construct(p_index_type, nullptr, 0, error, true);
		List<PropertyInfo> members;
		value.list_members(&members);
		String options;
		for (const List<PropertyInfo>::Element *E = members.front(); E; E = E->next()) {
			// A comma goes in front of each name, so the first choice is empty and means no index:
			// members x and y give ",x,y". A type without members leaves the text empty, and the
			// property is then hidden.
			options += "," + E->get().name;
		}
		p_property.type = Variant::STRING;
		p_property.hint = PROPERTY_HINT_ENUM;
		p_property.hint_string = options;
		if (options.empty()) {
			p_property.usage = 0;
		}
	}
}

String VisualScriptPropertyNode::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

String VisualScriptPropertyNode::get_text() const {
	// Indexed by call mode for the three modes before the basic type, which is worded with its
	// type name instead. The order has to follow the CALL_MODE constants.
	static const char *const modes[] = { "Self", "Scene Node", "Instance" };
	if (call_mode == CALL_MODE_BASIC_TYPE) {
		return "On " + Variant::get_type_name(basic_type);
	}
	return String("On ") + (call_mode >= 0 && call_mode < CALL_MODE_BASIC_TYPE ? modes[call_mode] : "");
}

void VisualScriptPropertyNode::set_base_type(const StringName &p_type) {
	set_notifying(base_type, p_type, this);
}

void VisualScriptPropertyNode::set_base_script(const String &p_path) {
	set_notifying(base_script, p_path, this);
}

void VisualScriptPropertyNode::set_call_mode(int p_mode) {
	// The ports, the text and the step are chosen by the mode: one outside them is refused.
	ERR_FAIL_INDEX(p_mode, CALL_MODE_MAX);
	if (call_mode == p_mode) {
		return;
	}
	call_mode = p_mode;
	// Switching to self mode makes the script's base class the one that counts, so it is taken
	// over before the ports are announced.
	refresh_base_type();
	ports_changed_notify();
}

void VisualScriptPropertyNode::set_base_path(const NodePath &p_path) {
	if (base_path == p_path) {
		return;
	}
	base_path = p_path;
	refresh_base_type();
	ports_changed_notify();
}

namespace {

// Binds the accessors both property nodes share under T's own class name. Those inherited
// unchanged go through as_member; the ones named through T differ per class, since the writer
// drops its index when the property changes and the reader looks its type up again.
template <class T>
void register_property_node_methods() {
	const StringName cls = T::get_class_static();
	ClassDB::bind_method("set_base_type", as_member<T>(&VisualScriptPropertyNode::set_base_type));
	ClassDB::bind_method("get_base_type", as_member<T>(&VisualScriptPropertyNode::get_base_type));
	ClassDB::bind_method("set_base_script", as_member<T>(&VisualScriptPropertyNode::set_base_script));
	ClassDB::bind_method("get_base_script", as_member<T>(&VisualScriptPropertyNode::get_base_script));
	ClassDB::bind_method("set_basic_type", &T::set_basic_type);
	ClassDB::bind_method("get_basic_type", as_member<T>(&VisualScriptPropertyNode::get_basic_type));
	ClassDB::bind_method("_set_type_cache", &T::_set_type_cache);
	ClassDB::bind_method("_get_type_cache", &T::_get_type_cache);
	ClassDB::bind_method("set_property", &T::set_property);
	ClassDB::bind_method("get_property", as_member<T>(&VisualScriptPropertyNode::get_property));
	ClassDB::bind_method("set_call_mode", as_member<T>(&VisualScriptPropertyNode::set_call_mode));
	ClassDB::bind_method("get_call_mode", as_member<T>(&VisualScriptPropertyNode::get_call_mode));
	ClassDB::bind_method("set_base_path", as_member<T>(&VisualScriptPropertyNode::set_base_path));
	ClassDB::bind_method("get_base_path", as_member<T>(&VisualScriptPropertyNode::get_base_path));
	ClassDB::bind_method("set_index", &T::set_index);
	ClassDB::bind_method("get_index", as_member<T>(&VisualScriptPropertyNode::get_index));
}

// The properties both nodes list, with the type cache's own description between them.
void add_property_node_properties(const StringName &p_class, const PropertyInfo &p_type_cache,
		PropertyHint p_index_hint) {
	// The mode is published as set_mode for the reading node too, although its accessors speak of
	// the call mode. Stored nodes use the published name.
	ClassDB::add_property(p_class,
			PropertyInfo(Variant::INT, "set_mode", PROPERTY_HINT_ENUM, "Self,Node Path,Instance,Basic Type"),
			"set_call_mode", "get_call_mode");
	ClassDB::add_property(p_class, PropertyInfo(Variant::STRING, "base_type", PropertyHint(HINT_CLASS_NAME), "Object"),
			"set_base_type", "get_base_type");
	ClassDB::add_property(p_class, PropertyInfo(Variant::STRING, "base_script", PROPERTY_HINT_FILE, VisualScriptLanguage::script_file_hint()),
			"set_base_script", "get_base_script");
	ClassDB::add_property(p_class, p_type_cache, "_set_type_cache", "_get_type_cache");
	ClassDB::add_property(p_class, PropertyInfo(Variant::INT, "basic_type", PROPERTY_HINT_ENUM, type_names_hint()),
			"set_basic_type", "get_basic_type");
	ClassDB::add_property(p_class, PropertyInfo(Variant::NODE_PATH, "node_path", PropertyHint(HINT_NODE_PATH)),
			"set_base_path", "get_base_path");
	// The property comes before the index on purpose: setting the property clears the index on the
	// writing node, so an index applied earlier would be lost.
	ClassDB::add_property(p_class, PropertyInfo(Variant::STRING, "property"), "set_property", "get_property");
	ClassDB::add_property(p_class, PropertyInfo(Variant::STRING, "index", p_index_hint), "set_index", "get_index");
}

template <class T>
void bind_property_call_modes() {
	const StringName cls = T::get_class_static();
	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_SELF", T::CALL_MODE_SELF);
	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_NODE_PATH", T::CALL_MODE_NODE_PATH);
	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_INSTANCE", T::CALL_MODE_INSTANCE);
	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_BASIC_TYPE", T::CALL_MODE_BASIC_TYPE);
}

// The first property of p_class named p_name, inherited ones included.
bool find_class_property(const StringName &p_class, const StringName &p_name, PropertyInfo &r_info) {
	// When nothing matches, r_info is left untouched, so callers go by the returned value.
	List<PropertyInfo> properties;
	ClassDB::get_property_list(p_class, &properties);
	const String name = p_name;
	for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
		if (E->get().name == name) {
			r_info = E->get();
			return true;
		}
	}
	return false;
}

} // namespace

// ---- VisualScriptPropertySet ----

Variant::Operator VisualScriptPropertySet::assign_operator(int p_op) {
	// Positions match the ASSIGN_OP constants. Plain assignment at 0 has no operator, which OP_MAX
	// stands for; a number outside the table gives the same answer instead of reading past its
	// end.
	static const Variant::Operator operators[ASSIGN_OP_MAX] = { Variant::OP_MAX, Variant::OP_ADD, Variant::OP_SUBTRACT,
		Variant::OP_MULTIPLY, Variant::OP_DIVIDE, Variant::OP_MODULE, Variant::OP_SHIFT_LEFT, Variant::OP_SHIFT_RIGHT,
		Variant::OP_BIT_AND, Variant::OP_BIT_OR, Variant::OP_BIT_XOR };
	return p_op >= 0 && p_op < ASSIGN_OP_MAX ? operators[p_op] : Variant::OP_MAX;
}

void VisualScriptPropertySet::register_methods() {
	const StringName cls = get_class_static();
	register_property_node_methods<VisualScriptPropertySet>();
	ClassDB::bind_method("set_assign_op", &VisualScriptPropertySet::set_assign_op);
	ClassDB::bind_method("get_assign_op", &VisualScriptPropertySet::get_assign_op);
	// The writing node stores a whole property description in its type cache, hence a Dictionary;
	// the reading node stores a bare type number.
	add_property_node_properties(cls, PropertyInfo(Variant::DICTIONARY, "type_cache", PROPERTY_HINT_NONE, "", USAGE_HIDDEN),
			PROPERTY_HINT_NONE);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "assign_op", PROPERTY_HINT_ENUM,
					"Assign,Add,Sub,Mul,Div,Mod,ShiftLeft,ShiftRight,BitAnd,BitOr,Bitxor"),
			"set_assign_op", "get_assign_op");
	bind_property_call_modes<VisualScriptPropertySet>();
	ClassDB::bind_integer_constant(cls, StringName(), "ASSIGN_OP_NONE", ASSIGN_OP_NONE);
	ClassDB::bind_integer_constant(cls, StringName(), "ASSIGN_OP_ADD", ASSIGN_OP_ADD);
	ClassDB::bind_integer_constant(cls, StringName(), "ASSIGN_OP_SUB", ASSIGN_OP_SUB);
	ClassDB::bind_integer_constant(cls, StringName(), "ASSIGN_OP_MUL", ASSIGN_OP_MUL);
	ClassDB::bind_integer_constant(cls, StringName(), "ASSIGN_OP_DIV", ASSIGN_OP_DIV);
	ClassDB::bind_integer_constant(cls, StringName(), "ASSIGN_OP_MOD", ASSIGN_OP_MOD);
	ClassDB::bind_integer_constant(cls, StringName(), "ASSIGN_OP_SHIFT_LEFT", ASSIGN_OP_SHIFT_LEFT);
	ClassDB::bind_integer_constant(cls, StringName(), "ASSIGN_OP_SHIFT_RIGHT", ASSIGN_OP_SHIFT_RIGHT);
	ClassDB::bind_integer_constant(cls, StringName(), "ASSIGN_OP_BIT_AND", ASSIGN_OP_BIT_AND);
	ClassDB::bind_integer_constant(cls, StringName(), "ASSIGN_OP_BIT_OR", ASSIGN_OP_BIT_OR);
	ClassDB::bind_integer_constant(cls, StringName(), "ASSIGN_OP_BIT_XOR", ASSIGN_OP_BIT_XOR);
}

// Narrows the described type from the property to the member chosen by the index, by making a
// default value of the property's type and looking at that member. For a vector property with
// index x the port thus shows a number, not a vector.
void VisualScriptPropertySet::adjust_index_type(PropertyInfo &r_info) const {
	if (index == StringName()) {
		return;
	}
	Variant::CallError error;
	const Variant value = Variant::construct(r_info.type, nullptr, 0, error, true);
	r_info.type = value.get(String(index)).get_type();
}

void VisualScriptPropertySet::validate_property(PropertyInfo &p_property) const {
	validate_shared_property(p_property, type_cache.type);
}

PropertyInfo VisualScriptPropertySet::get_input_value_port_info(int p_idx) const {
	PropertyInfo info;
	if (has_base_port() && p_idx == 0) {
		info = base_port_info();
	} else {
		PropertyInfo found;
		// The class is asked first. A property it does not list, such as a script variable, is
		// described from the stored type cache, and its name is replaced so that the port reads
		// the same either way.
		if (find_class_property(resolve_base_type(), property, found)) {
			info = PropertyInfo(found.type, "value", PropertyHint(HINT_CLASS_NAME), found.hint_string);
		} else {
			info = type_cache;
			info.name = "value";
		}
	}
	adjust_index_type(info);
	return info;
}

PropertyInfo VisualScriptPropertySet::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	if (call_mode == CALL_MODE_BASIC_TYPE) {
		return PropertyInfo(basic_type, "out");
	}
	if (call_mode == CALL_MODE_INSTANCE) {
		return PropertyInfo(Variant::OBJECT, "pass", PropertyHint(HINT_CLASS_NAME), base_type);
	}
	return PropertyInfo();
}

String VisualScriptPropertySet::get_caption() const {
	// Same order as the ASSIGN_OP constants; set_assign_op refuses other numbers, so the lookup
	// stays inside the table. Adding to property position with index x reads "Add position.x".
	static const char *const words[ASSIGN_OP_MAX] = { "Set", "Add", "Subtract", "Multiply", "Divide", "Mod",
		"ShiftLeft", "ShiftRight", "BitAnd", "BitOr", "BitXor" };
	String caption = String(words[assign_op]) + " " + String(property);
	if (index != StringName()) {
		caption += "." + String(index);
	}
	return caption;
}

VisualScriptNodeInstance *VisualScriptPropertySet::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstancePropertySet *instance = make_node_instance<VisualScriptNodeInstancePropertySet>(p_instance);
	instance->property = property;
	instance->call_mode = call_mode;
	instance->node_path = base_path;
	instance->assign_op = assign_op;
	instance->index = index;
	instance->instance = p_instance;
	// A plain assignment of the whole property can be written straight away. An index or an
	// operator needs the current value first, and this is settled once here for all later steps.
	instance->needs_read = index != StringName() || assign_op != ASSIGN_OP_NONE;
	return instance;
}

TypeGuess VisualScriptPropertySet::guess_output_type(TypeGuess *p_inputs, int p_output) const {
	// Port 0 hands the instance on, so the input's guess is still right for it.
	if (p_output == 0 && call_mode == CALL_MODE_INSTANCE && p_inputs) {
		return p_inputs[0];
	}
	return VisualScriptNode::guess_output_type(p_inputs, p_output);
}

void VisualScriptPropertySet::set_basic_type(int p_type) {
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	if (basic_type == p_type) {
		return;
	}
	basic_type = Variant::Type(p_type);
	refresh_base_type();
	ports_changed_notify();
}

void VisualScriptPropertySet::set_property(const StringName &p_name) {
	if (property == p_name) {
		return;
	}
	property = p_name;
	index = StringName(); // an index belongs to the property it was chosen for
	ports_changed_notify();
}

void VisualScriptPropertySet::set_index(const StringName &p_name) {
	set_notifying(index, p_name, this);
}

void VisualScriptPropertySet::set_assign_op(int p_op) {
	ERR_FAIL_INDEX(p_op, ASSIGN_OP_MAX);
	set_notifying(assign_op, int32_t(p_op), this);
}

// Turns the current property value in r_value into the one to store; callers come here only when
// needs_read is set. A vector (3, 4) with index x, operator add and argument 2 becomes (5, 4); a
// plain 10 with operator subtract and argument 4 becomes 6. False means that the error is already
// filled in and nothing may be written.
bool VisualScriptNodeInstancePropertySet::modify(Variant &r_value, const Variant &p_arg, bool &r_valid,
		Variant::CallError &r_error, String &r_error_str) const {
	const bool indexed = index != StringName();
	// Replacing one member does not depend on its old content, so it is written without reading
	// it.
	if (indexed && assign_op == VisualScriptPropertySet::ASSIGN_OP_NONE) {
		r_value.set_named(index, p_arg, &r_valid);
		return true;
	}
	// The operand is the member for an indexed assignment and the whole value otherwise; the
	// result goes back to the same place at the end.
	Variant part = indexed ? r_value.get_named(index, &r_valid) : r_value;
	const Variant::Operator op = VisualScriptPropertySet::assign_operator(assign_op);
	// The result is written from where the operator made it: a value just made, copied
	// once more, is read back before its stores are done.
	Variant result;
	const Variant *value = &part;
	if (op != Variant::OP_MAX) {
		bool applies;
		Variant::apply_operator(op, part, p_arg, result, applies);
		if (!applies) {
			// Writing what a rejected operator leaves behind would store a value nobody
			// asked for: the step fails and the property keeps its value.
			fail_step(r_error, r_error_str,
					"Invalid operands '" + Variant::get_type_name(part.get_type()) + "' and '" +
							Variant::get_type_name(p_arg.get_type()) + "' in assignment with operator '" +
							Variant::get_operator_name(op) + "'.");
			return false;
		}
		value = &result;
	}
	if (indexed) {
		r_value.set_named(index, *value, &r_valid);
	} else {
		r_value = *value;
	}
	return true;
}

// Reads, changes and writes back as separate accesses, because get hands out a value and changing
// a member of it alone would not reach the object. Used by the self and node-path modes once the
// target is known.
int VisualScriptNodeInstancePropertySet::set_on_object(Object *p_target, const Variant &p_arg,
		Variant::CallError &r_error, String &r_error_str) const {
	bool valid = true;
	if (needs_read) {
		Variant value = p_target->get(property, &valid);
		if (!modify(value, p_arg, valid, r_error, r_error_str)) {
			// The operator was rejected and modify has reported it. Returning before the write
			// keeps the property as it was.
			return 0;
		}
		p_target->set(property, value, &valid);
	} else {
		p_target->set(property, p_arg, &valid);
	}
	// Both branches end in set, so this tells whether the object accepted the property.
	if (!valid) {
		fail_step(r_error, r_error_str,
				"Invalid set value '" + p_arg.operator String() + "' on property '" + String(property) + "' of type " +
						p_target->get_class());
	}
	return 0;
}

int VisualScriptNodeInstancePropertySet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	switch (call_mode) {
		// Without a base port the value to assign is input 0; the modes below receive the base
		// there and the value at input 1.
		case VisualScriptPropertyNode::CALL_MODE_SELF:
			return set_on_object(instance->get_owner(), *p_inputs[0], r_error, r_error_str);
		case VisualScriptPropertyNode::CALL_MODE_NODE_PATH: {
			Node *target = node_at_path(instance, node_path, r_error, r_error_str);
			return target ? set_on_object(target, *p_inputs[0], r_error, r_error_str) : 0;
		}
		case VisualScriptPropertyNode::CALL_MODE_INSTANCE:
		case VisualScriptPropertyNode::CALL_MODE_BASIC_TYPE: {
			// The inputs are const, so the change is made on a copy that goes out at port 0. For a
			// basic type this output is the sole place where the new value appears, while a copied
			// object value still refers to the same object.
			Variant base = *p_inputs[0];
			const Variant &arg = *p_inputs[1];
			bool valid = true;
			bool modified = true;
			if (needs_read) {
				// Indexed writes work on two levels: the property is taken out of the base,
				// changed by modify, and put back into the base below. Without the second write
				// the change would stay in the local value.
				Variant value = base.get_named(property, &valid);
				modified = modify(value, arg, valid, r_error, r_error_str);
				if (modified) {
					base.set_named(property, value, &valid);
				}
			} else {
				base.set_named(property, arg, &valid);
			}
			// After a rejected operator the text from modify is already set, and it says more than
			// the general message here, so it is not overwritten.
			if (modified && !valid) {
				fail_step(r_error, r_error_str,
						"Invalid set value '" + arg.operator String() + "' (" + Variant::get_type_name(arg.get_type()) +
								") on property '" + String(property) + "' of type " +
								Variant::get_type_name(base.get_type()));
			}
			*p_outputs[0] = base;
		} break;
		default:
			break;
	}
	return 0;
}

// ---- VisualScriptPropertyGet ----

void VisualScriptPropertyGet::register_methods() {
	const StringName cls = get_class_static();
	register_property_node_methods<VisualScriptPropertyGet>();
	add_property_node_properties(cls, PropertyInfo(Variant::INT, "type_cache", PROPERTY_HINT_NONE, "", USAGE_HIDDEN),
			PROPERTY_HINT_ENUM);
	bind_property_call_modes<VisualScriptPropertyGet>();
}

void VisualScriptPropertyGet::validate_property(PropertyInfo &p_property) const {
	validate_shared_property(p_property, type_cache);
}

PropertyInfo VisualScriptPropertyGet::get_input_value_port_info(int p_idx) const {
	if (has_base_port() && p_idx == 0) {
		return base_port_info();
	}
	return PropertyInfo();
}

PropertyInfo VisualScriptPropertyGet::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	PropertyInfo found;
	// As on the writing node, the class answers first and the stored type stands in for properties
	// the class does not list.
	if (find_class_property(resolve_base_type(), property, found)) {
		return PropertyInfo(found.type, "value." + String(index));
	}
	return PropertyInfo(type_cache, "value");
}

// Looks up the value type of the chosen property and stores it. The cache changes only when a
// lookup succeeds, so a type restored with the node survives while its script or class cannot be
// asked.
void VisualScriptPropertyGet::refresh_type_cache() {
	if (call_mode == CALL_MODE_BASIC_TYPE) {
		Variant::CallError error;
		// The fields of a basic type are known only from a value, so a default one is listed and
		// searched by name.
		const Variant value = Variant::construct(basic_type, nullptr, 0, error, true);
		List<PropertyInfo> members;
		value.list_members(&members);
		const String name = property;
		for (const List<PropertyInfo>::Element *E = members.front(); E; E = E->next()) {
			if (E->get().name == name) {
				type_cache = E->get().type;
				return;
			}
		}
		return;
	}
	Ref<Script> script;
	if (call_mode == CALL_MODE_SELF) {
		const Ref<VisualScript> own = get_visual_script();
		if (own.is_valid()) {
			// Has to happen before the class lookup below, which searches the stored base type.
			base_type = own->get_instance_base_type();
			script = own;
		}
	} else if (call_mode == CALL_MODE_INSTANCE && !base_script.empty()) {
		bool loaded;
		script = loaded_base_script(loaded);
		// The class lookup is skipped as well here, so the stored type is kept until the script is
		// loaded.
		if (!loaded) {
			return;
		}
	}
	bool found = false;
	Variant::Type type = ClassDB::get_property_type(base_type, property, &found);
	if (found) {
		type_cache = type;
		return;
	}
	// The class did not have the property, and without a script there is nobody left to ask. With
	// one, the script object's own class comes next and then the script instance attached to it.
	if (script.is_null()) {
		return;
	}
	type = ClassDB::get_property_type(script->get_class_name(), property, &found);
	if (found) {
		type_cache = type;
		return;
	}
	ScriptInstance *script_instance = script->get_script_instance();
	if (script_instance) {
		type = script_instance->get_property_type(property, &found);
		if (found) {
			type_cache = type;
		}
	}
}

VisualScriptNodeInstance *VisualScriptPropertyGet::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstancePropertyGet *instance = make_node_instance<VisualScriptNodeInstancePropertyGet>(p_instance);
	instance->property = property;
	instance->call_mode = call_mode;
	instance->node_path = base_path;
	instance->index = index;
	instance->instance = p_instance;
	return instance;
}

void VisualScriptPropertyGet::set_basic_type(int p_type) {
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	set_notifying(basic_type, Variant::Type(p_type), this);
}

void VisualScriptPropertyGet::set_property(const StringName &p_name) {
	if (property == p_name) {
		return;
	}
	property = p_name;
	// Renewed before the notification, because the output port may be described from this cache.
	refresh_type_cache();
	ports_changed_notify();
}

void VisualScriptPropertyGet::set_index(const StringName &p_name) {
	if (index == p_name) {
		return;
	}
	index = p_name;
	refresh_type_cache();
	ports_changed_notify();
}

// Reads the property from the target of the call mode, then picks the indexed member out of it if
// one is set. Output 0 is written even when the read fails, and the failure is reported through
// r_error.
int VisualScriptNodeInstancePropertyGet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	bool valid = false;
	Variant &out = *p_outputs[0];
	// Set in node-path mode alone, and used to choose the error text that can name the node.
	const Node *source = nullptr;
	switch (call_mode) {
		case VisualScriptPropertyNode::CALL_MODE_SELF:
			out = instance->get_owner()->get(property, &valid);
			break;
		case VisualScriptPropertyNode::CALL_MODE_NODE_PATH: {
			source = node_at_path(instance, node_path, r_error, r_error_str);
			if (!source) {
				r_error_str = tool_tr(r_error_str);
				return 0;
			}
			out = source->get(property, &valid);
		} break;
		// Both modes with a base port arrive here, an instance and a basic type being read in the
		// same way from input 0.
		default: {
			const Variant base = *p_inputs[0];
			out = base.get(String(property), &valid);
		} break;
	}
	// The index is applied to the value already read, so an x of a position takes two reads. valid
	// is not passed along and still speaks of the property.
	if (index != StringName()) {
		out = out.get_named(index);
	}
	if (!valid) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		if (source) {
			r_error_str = vformat(tool_tr("Invalid index property name '%s' in node %s."), String(property),
					String(source->get_name()));
		} else {
			r_error_str = tool_tr("Invalid index property name.");
		}
	}
	return 0;
}

// ---- VisualScriptEmitSignal ----

void VisualScriptEmitSignal::register_methods() {
	ClassDB::bind_method("set_signal", &VisualScriptEmitSignal::set_signal);
	ClassDB::bind_method("get_signal", &VisualScriptEmitSignal::get_signal);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::STRING, "signal"), "set_signal", "get_signal");
}

// Null both when the node is in no script and when the script does not declare the signal, so the
// port methods can cover the two cases with one test.
Ref<VisualScript> VisualScriptEmitSignal::declaring_script() const {
	Ref<VisualScript> script = get_visual_script();
	if (script.is_null() || !script->has_custom_signal(name)) {
		return Ref<VisualScript>();
	}
	return script;
}

void VisualScriptEmitSignal::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "signal") {
		return;
	}
	p_property.hint = PROPERTY_HINT_ENUM;
	const Ref<VisualScript> script = get_visual_script();
	// Collected first and sorted before joining, so the choices do not depend on the order in
	// which the script lists its signals.
	Vector<String> names;
	if (script.is_valid()) {
		List<MethodSignature> signals;
		script->get_script_signal_list(&signals);
		for (const List<MethodSignature>::Element *E = signals.front(); E; E = E->next()) {
			names.push_back(String(E->get().name));
		}
	}
	names.sort();
	String hint;
	for (int i = 0; i < names.size(); i++) {
		if (i > 0) {
			hint += ",";
		}
		hint += names[i];
	}
	p_property.hint_string = hint;
}

String VisualScriptEmitSignal::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

// The ports mirror the arguments in the signal's declaration. An undeclared signal has none, and
// the node can still stay in the graph.
int VisualScriptEmitSignal::get_input_value_port_count() const {
	const Ref<VisualScript> script = declaring_script();
	return script.is_valid() ? script->custom_signal_get_argument_count(name) : 0;
}

PropertyInfo VisualScriptEmitSignal::get_input_value_port_info(int p_idx) const {
	const Ref<VisualScript> script = declaring_script();
	if (script.is_null()) {
		return PropertyInfo();
	}
	return PropertyInfo(script->custom_signal_get_argument_type(name, p_idx),
			script->custom_signal_get_argument_name(name, p_idx));
}

PropertyInfo VisualScriptEmitSignal::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo();
}

VisualScriptNodeInstance *VisualScriptEmitSignal::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceEmitSignal *instance = make_node_instance<VisualScriptNodeInstanceEmitSignal>(p_instance);
	instance->node = this;
	instance->instance = p_instance;
	// Fixed when the instance is made. step passes exactly this many inputs, so it matches the
	// ports the node had at that moment.
	instance->argcount = get_input_value_port_count();
	instance->name = name;
	return instance;
}

void VisualScriptEmitSignal::set_signal(const StringName &p_name) {
	set_notifying(name, p_name, this);
}

int VisualScriptNodeInstanceEmitSignal::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_outputs;
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	// The emission gives nothing back to the graph: there is no output value, and no error is
	// reported from this step.
	instance->get_owner()->emit_signal(name, p_inputs, argcount);
	return 0;
}

// ---- Registration ----

Ref<VisualScriptNode> create_basic_type_call_node(const String &p_name) {
	// For a name such as functions/by_type/T/m the split gives four parts, with the type at 2 and
	// the method at 3. Shorter names are refused before these are read, and parts after the fourth
	// are ignored.
	const Vector<String> path = p_name.split("/");
	ERR_FAIL_COND_V(path.size() < 4, Ref<VisualScriptNode>());
	const String type_name = path[2];
	const String method = path[3];
	Ref<VisualScriptFunctionCall> node;
	node.create_new();
	int type = 0;
	// Type names are matched one by one, as the number is needed and the path holds the name.
	// Running through to VARIANT_MAX means that no type has this name.
	while (type < Variant::VARIANT_MAX && Variant::get_type_name(type) != type_name) {
		type++;
	}
	ERR_FAIL_COND_V(type == Variant::VARIANT_MAX, Ref<VisualScriptNode>());
	// The function goes last: set_function chooses its lookup by the mode and takes the defaults
	// from the basic type, so an earlier call would read them for another target.
	node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE);
	node->set_basic_type(type);
	node->set_function(method);
	return node;
}

// Adds the creators to the given language, or to the running one when null is passed; with neither
// there is nowhere to register and it stops.
void register_visual_script_func_nodes(VisualScriptLanguage *p_language) {
	VisualScriptLanguage *language = p_language ? p_language : VisualScriptLanguage::get_singleton();
	ERR_FAIL_COND(!language);
	language->add_register_func("functions/call", &create_node_of_class<VisualScriptFunctionCall>);
	language->add_register_func("functions/set", &create_node_of_class<VisualScriptPropertySet>);
	language->add_register_func("functions/get", &create_node_of_class<VisualScriptPropertyGet>);
	language->add_register_func("functions/emit_signal", &create_node_of_class<VisualScriptEmitSignal>);
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		// The layout of this path is a contract with create_basic_type_call_node, which picks type
		// and method by position. Another level in the prefix would make it read the wrong parts.
		const String prefix = "functions/by_type/" + Variant::get_type_name(t) + "/";
		List<MethodSignature> methods;
		Variant::get_builtin_method_list(Variant::Type(t), &methods);
		for (const List<MethodSignature>::Element *E = methods.front(); E; E = E->next()) {
			// One creator serves the built-in methods of all types, since it recovers both from
			// the name it is called with.
			language->add_register_func(prefix + String(E->get().name), &create_basic_type_call_node);
		}
	}
}
