/*
 * Implements graph nodes that suspend a running script function until a frame, a timer or an
 * object's signal lets it go on, and one mode that ends the function instead. The editable node
 * holds the settings; create_instance() copies them into a runtime object whose step() does the
 * work. On a normal start, step() connects a new function state to the awaited signal, leaves it
 * in working memory and returns STEP_YIELD_BIT. When the call resumes, step() runs again with
 * START_MODE_RESUME_YIELD and lets execution continue. Failures are reported through r_error and
 * r_error_str, with 0 as the return value. The registration function at the end puts the nodes
 * under their creation paths.
 */
#include "modules/visual_script/visual_script_yield_nodes.h"

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/script_language.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_language.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"

namespace {

// The class-name and node-path hints: no script constant names them.
constexpr PropertyHint HINT_TYPE_NAME = PropertyHint(24);
constexpr PropertyHint HINT_NODE_PATH_TO_EDITED_NODE = PropertyHint(25);

// Each suspension needs its own state, because a state stands for one saved call and two calls may
// be waiting at the same node.
Ref<VisualScriptFunctionState> new_function_state() {
	Ref<VisualScriptFunctionState> state;
	state.create_new();
	return state;
}

} // namespace

// ---- VisualScriptYield ----

void VisualScriptYield::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_yield_mode", &VisualScriptYield::set_yield_mode);
	ClassDB::bind_method("get_yield_mode", &VisualScriptYield::get_yield_mode);
	ClassDB::bind_method("set_wait_time", &VisualScriptYield::set_wait_time);
	ClassDB::bind_method("get_wait_time", &VisualScriptYield::get_wait_time);
	// The mode is stored but kept out of the inspector: the creation path the user picks decides
	// it, through new_yield_node().
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Frame,Physics Frame,Time", PROPERTY_USAGE_NOEDITOR),
			"set_yield_mode", "get_yield_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "wait_time"), "set_wait_time", "get_wait_time");
	ClassDB::bind_integer_constant(cls, StringName(), "YIELD_FRAME", YIELD_FRAME);
	ClassDB::bind_integer_constant(cls, StringName(), "YIELD_PHYSICS_FRAME", YIELD_PHYSICS_FRAME);
	ClassDB::bind_integer_constant(cls, StringName(), "YIELD_WAIT", YIELD_WAIT);
}

String VisualScriptYield::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptYield::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo();
}

PropertyInfo VisualScriptYield::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo();
}

// Only the three waiting modes have a text. YIELD_EXIT_FUNCTION falls to the default and shows
// nothing below its caption.
String VisualScriptYield::get_text() const {
	switch (yield_mode) {
		case YIELD_FRAME:
			return "Next Frame";
		case YIELD_PHYSICS_FRAME:
			return "Next Physics Frame";
		case YIELD_WAIT:
			return String::num(wait_time) + " sec(s)";
		default:
			return String();
	}
}

VisualScriptNodeInstance *VisualScriptYield::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceYield *instance = make_node_instance<VisualScriptNodeInstanceYield>(p_instance);
	// Mode and time are copied, so editing the node later does not alter instances that already
	// exist.
	instance->mode = yield_mode;
	instance->wait_time = wait_time;
	return instance;
}

void VisualScriptYield::validate_property(PropertyInfo &p_property) const {
	// Usage 0 also clears the storage flag, so outside YIELD_WAIT the time is neither shown nor
	// saved.
	if (p_property.name == "wait_time" && yield_mode != YIELD_WAIT) {
		p_property.usage = 0;
	}
}

// Takes 0 (YIELD_EXIT_FUNCTION) to 3 (YIELD_WAIT). A value such as -1 or 4 reports an error and
// leaves the mode as it was.
void VisualScriptYield::set_yield_mode(int p_mode) {
	// A mode the node has no wait for would suspend the call with nothing to resume it.
	ERR_FAIL_INDEX(p_mode, YIELD_MODE_MAX);
	if (yield_mode == p_mode) {
		return;
	}
	yield_mode = YieldMode(p_mode);
	// The port counts are the same in every mode, but the caption, the text and the visibility of
	// wait_time follow from it.
	ports_changed_notify();
}

void VisualScriptYield::set_wait_time(float p_time) {
	if (wait_time == p_time) {
		return; // a NaN never equals, so it always counts as a change
	}
	wait_time = p_time;
	ports_changed_notify();
}

// Runs twice for a wait: the first call sets up the suspension, the second, after the signal,
// finds nothing left to do. No values go in or out, so both port arrays are ignored.
int VisualScriptNodeInstanceYield::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_outputs;
	if (p_start_mode == START_MODE_RESUME_YIELD) {
		return 0;
	}
	MainLoop *main_loop = OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
	SceneTree *tree = Object::cast_to<SceneTree>(main_loop);
	// The frame signals and the timer all come from the SceneTree. The test stands before the mode
	// is looked at, so ending the function also needs a tree.
	if (!tree) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_error_str = "Main Loop is not SceneTree";
		return 0;
	}
	// Has to be handled before the switch: mode 0 passes the range test below and would land in
	// the default case, suspending the call with a state connected to nothing.
	if (mode == VisualScriptYield::YIELD_EXIT_FUNCTION) {
		// Ends the function handing back a state that holds no call: nothing resumes it.
		*p_working_mem = new_function_state();
		return STEP_EXIT_FUNCTION_BIT;
	}
	// The instance's mode is a public int, so the range check in set_yield_mode() does not cover a
	// value written to it directly.
	if (mode < 0 || mode >= VisualScriptYield::YIELD_MODE_MAX) {
		// A suspension that nothing would ever resume: the call fails instead.
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_error_str = "Invalid yield mode: " + String::from_int64(mode);
		return 0;
	}
	Ref<VisualScriptFunctionState> state = new_function_state();
	switch (mode) {
		case VisualScriptYield::YIELD_FRAME:
			state->connect_to_signal(tree, "idle_frame", Array());
			break;
		case VisualScriptYield::YIELD_PHYSICS_FRAME:
			state->connect_to_signal(tree, "physics_frame", Array());
			break;
		case VisualScriptYield::YIELD_WAIT: {
			// Keeps counting while the tree is paused; the tree holds the timer until it fires.
			Ref<SceneTreeTimer> timer = tree->create_timer(wait_time, true);
			state->connect_to_signal(timer.ptr(), "timeout", Array());
		} break;
		// Not reached: the exit mode and values out of range have already returned.
		default:
			break;
	}
	*p_working_mem = state;
	// The state must be in cell 0 before this returns, since that is where the executor looks for
	// the object to save the call into.
	return STEP_YIELD_BIT;
}

// ---- VisualScriptYieldSignal ----

void VisualScriptYieldSignal::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_base_type", &VisualScriptYieldSignal::set_base_type);
	ClassDB::bind_method("get_base_type", &VisualScriptYieldSignal::get_base_type);
	ClassDB::bind_method("set_signal", &VisualScriptYieldSignal::set_signal);
	ClassDB::bind_method("get_signal", &VisualScriptYieldSignal::get_signal);
	ClassDB::bind_method("set_call_mode", &VisualScriptYieldSignal::set_call_mode);
	ClassDB::bind_method("get_call_mode", &VisualScriptYieldSignal::get_call_mode);
	ClassDB::bind_method("set_base_path", &VisualScriptYieldSignal::set_base_path);
	ClassDB::bind_method("get_base_path", &VisualScriptYieldSignal::get_base_path);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "call_mode", PROPERTY_HINT_ENUM, "Self,Node Path,Instance"),
			"set_call_mode", "get_call_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "base_type", HINT_TYPE_NAME, "Object"), "set_base_type",
			"get_base_type");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "node_path", HINT_NODE_PATH_TO_EDITED_NODE),
			"set_base_path", "get_base_path");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "signal"), "set_signal", "get_signal");
	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_SELF", CALL_MODE_SELF);
	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_NODE_PATH", CALL_MODE_NODE_PATH);
	ClassDB::bind_integer_constant(cls, StringName(), "CALL_MODE_INSTANCE", CALL_MODE_INSTANCE);
}

// Picks the class whose signals the node offers. In Self mode that is the base type of the script
// holding the node, and base_type serves only while the node belongs to no valid script. The
// ports, the text and the signal list all go through here, so they agree with each other.
StringName VisualScriptYieldSignal::_get_base_type() const {
	if (call_mode == CALL_MODE_SELF) {
		Ref<VisualScript> script = get_visual_script();
		if (script.is_valid()) {
			return script->get_instance_base_type();
		}
	}
	return base_type;
}

// Looks only in the class database and fills r_signal on success. The port methods treat a miss as
// a signal without arguments.
bool VisualScriptYieldSignal::_find_signal(MethodSignature &r_signal) const {
	return ClassDB::get_signal(_get_base_type(), signal, &r_signal);
}

String VisualScriptYieldSignal::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

// One output port per declared argument: a signal with two arguments gives two ports, an unknown
// signal none.
int VisualScriptYieldSignal::get_output_value_port_count() const {
	MethodSignature sr;
	return _find_signal(sr) ? sr.arguments.size() : 0;
}

PropertyInfo VisualScriptYieldSignal::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	// Matches get_input_value_port_count(), which declares a port in this mode alone; step() reads
	// p_inputs[0] on the strength of that.
	if (call_mode == CALL_MODE_INSTANCE) {
		return PropertyInfo(Variant::OBJECT, "instance");
	}
	return PropertyInfo();
}

PropertyInfo VisualScriptYieldSignal::get_output_value_port_info(int p_idx) const {
	MethodSignature sr;
	// An unknown signal is a normal state while the node is being edited, so it gives an empty
	// description without an error; a bad index on a known signal does report one.
	if (!_find_signal(sr)) {
		return PropertyInfo();
	}
	ERR_FAIL_INDEX_V(p_idx, sr.arguments.size(), PropertyInfo());
	int i = 0;
	for (const List<PropertyInfo>::Element *E = sr.arguments.front(); E; E = E->next(), i++) {
		if (i == p_idx) {
			return E->get();
		}
	}
	// Not reached, as the index was checked against the list's size.
	return PropertyInfo();
}

String VisualScriptYieldSignal::get_caption() const {
	static const char *const captions[CALL_MODE_MAX] = { "WaitSignal", "WaitNodeSignal", "WaitInstanceSigna;" };
	if (call_mode < 0 || call_mode >= CALL_MODE_MAX) {
		return "WaitSignal";
	}
	return captions[call_mode];
}

// With base type "Timer" and signal "timeout" this gives "  Timer.timeout()"; in Self mode the
// class is left out, giving "  timeout()".
String VisualScriptYieldSignal::get_text() const {
	if (call_mode == CALL_MODE_SELF) {
		return "  " + String(signal) + "()";
	}
	return "  " + String(_get_base_type()) + "." + String(signal) + "()";
}

VisualScriptNodeInstance *VisualScriptYieldSignal::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceYieldSignal *instance = make_node_instance<VisualScriptNodeInstanceYieldSignal>(p_instance);
	instance->call_mode = call_mode;
	instance->node_path = base_path;
	instance->signal = signal;
	// Kept as a plain pointer. The owner is asked for at each start of step(), and the node path
	// is resolved from it then, not here.
	instance->instance = p_instance;
	return instance;
}

void VisualScriptYieldSignal::validate_property(PropertyInfo &p_property) const {
	// Hidden but still saved, because in Node Path mode _get_base_type() goes on using it to find
	// the signal.
	if (p_property.name == "base_type" && call_mode != CALL_MODE_INSTANCE) {
		p_property.usage = PROPERTY_USAGE_NOEDITOR;
	}
	// Unlike base_type, the path has no use in the other modes, so it is dropped from saving as
	// well.
	if (p_property.name == "node_path" && call_mode != CALL_MODE_NODE_PATH) {
		p_property.usage = 0;
	}
	// Turns the free text field into a list of the signals of the current base type, rebuilt on
	// each query so that it follows changes of type and mode.
	if (p_property.name == "signal") {
		p_property.hint = PROPERTY_HINT_ENUM;
		List<MethodSignature> signals;
		ClassDB::get_signal_list(_get_base_type(), &signals);
		Vector<String> names;
		for (const List<MethodSignature>::Element *E = signals.front(); E; E = E->next()) {
			const String name = E->get().name;
			// Names with a leading underscore are left out of the list. They can still be set
			// through set_signal(), which does not check the name.
			if (name.begins_with("_")) {
				continue;
			}
			// Keeps only the part before a colon: "changed:int" would be listed as "changed".
			const int colon = name.find(":");
			names.push_back(colon < 0 ? name : name.substr(0, colon));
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
}

void VisualScriptYieldSignal::set_base_type(const StringName &p_type) {
	if (base_type == p_type) {
		return;
	}
	base_type = p_type;
	// Another type may declare the signal with other arguments, or not at all, which changes the
	// output ports.
	ports_changed_notify();
}

void VisualScriptYieldSignal::set_signal(const StringName &p_signal) {
	if (signal == p_signal) {
		return;
	}
	signal = p_signal;
	ports_changed_notify();
}

void VisualScriptYieldSignal::set_call_mode(int p_mode) {
	// No other source of an object to wait on exists.
	ERR_FAIL_INDEX(p_mode, CALL_MODE_MAX);
	if (call_mode == p_mode) {
		return;
	}
	call_mode = CallMode(p_mode);
	// Entering or leaving Instance mode adds or removes the input port, and the type used to look
	// up the signal may change too.
	ports_changed_notify();
}

void VisualScriptYieldSignal::set_base_path(const NodePath &p_path) {
	if (base_path == p_path) {
		return;
	}
	base_path = p_path;
	ports_changed_notify();
}

// The first call finds the object to wait on and connects a state to its signal; the second hands
// the signal's arguments to the output ports. Cell 0 therefore holds a state while the call is
// suspended and an array when it resumes.
int VisualScriptNodeInstanceYieldSignal::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	if (p_start_mode == START_MODE_RESUME_YIELD) {
		// The signal's arguments, as they arrived, to the ports declared from it.
		if (p_working_mem->get_type() == Variant::ARRAY) {
			const Array args = *p_working_mem;
			// Stops at the shorter of the two counts. With two ports and three arguments the third
			// is dropped; with one argument the second output is left untouched.
			for (int i = 0; i < output_port_count && i < args.size(); i++) {
				*p_outputs[i] = args[i];
			}
		}
		return 0;
	}

	Object *object = nullptr;
	Object *owner = instance ? instance->get_owner() : nullptr;
	switch (call_mode) {
		case VisualScriptYieldSignal::CALL_MODE_SELF:
			object = owner;
			break;
		case VisualScriptYieldSignal::CALL_MODE_NODE_PATH: {
			Node *node = Object::cast_to<Node>(owner);
			if (!node) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				r_error_str = "Base object is not a Node!";
				return 0;
			}
			// Resolved at each start, relative to the owner, so the same path can lead to another
			// node when the tree has changed.
			Node *another = node->get_node(node_path);
			if (!another) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				r_error_str = "Path does not lead Node!";
				return 0;
			}
			object = another;
		} break;
		case VisualScriptYieldSignal::CALL_MODE_INSTANCE:
			// The type is tested before the cast, so a number or a string on the port is handled
			// like a null object.
			object = p_inputs[0]->get_type() == Variant::OBJECT ? static_cast<Object *>(*p_inputs[0]) : nullptr;
			if (!object) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				r_error_str = "Supplied instance input is null.";
				return 0;
			}
			break;
		default:
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			r_error_str = "Invalid call mode: " + String::from_int64(call_mode);
			return 0;
	}
	// Only Self mode can arrive here with null, when there is no instance or it has no owner; the
	// other modes have returned already.
	if (!object) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_error_str = "Supplied instance input is null.";
		return 0;
	}

	Ref<VisualScriptFunctionState> state = new_function_state();
	// A state connected to nothing would never resume: the call fails instead.
	if (state->connect_to(object, signal, Array()) != OK) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_error_str = "Cannot wait for signal '" + String(signal) + "' of " + object->get_class() + ".";
		return 0;
	}
	*p_working_mem = state;
	return STEP_YIELD_BIT;
}

// ---- Registration ----

namespace {

// The creator callback receives just a type string, so the mode is baked in as a template
// argument, giving each path a plain function of its own.
template <int MODE>
Ref<VisualScriptNode> new_yield_node(const String &p_type) {
	(void)p_type;
	Ref<VisualScriptYield> node;
	node.create_new();
	node->set_yield_mode(MODE);
	return node;
}

} // namespace

// Falls back to the singleton when given null. If that is missing too, an error is reported and
// nothing is registered.
void register_visual_script_yield_nodes(VisualScriptLanguage *p_language) {
	VisualScriptLanguage *language = p_language ? p_language : VisualScriptLanguage::get_singleton();
	ERR_FAIL_COND(!language);
	language->add_register_func("functions/wait/wait_frame", &new_yield_node<VisualScriptYield::YIELD_FRAME>);
	language->add_register_func("functions/wait/wait_physics_frame",
			&new_yield_node<VisualScriptYield::YIELD_PHYSICS_FRAME>);
	language->add_register_func("functions/wait/wait_time", &new_yield_node<VisualScriptYield::YIELD_WAIT>);
	language->add_register_func("functions/yield", &new_yield_node<VisualScriptYield::YIELD_EXIT_FUNCTION>);
	// Needs no preset: a new signal node starts in Self mode with base type "Object", and the user
	// chooses the rest.
	language->add_register_func("functions/yield_signal", &create_node_of_class<VisualScriptYieldSignal>);
}
