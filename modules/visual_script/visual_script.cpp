/*
 * Keeps a visual script's graph consistent while it is edited, and creates the instances that run
 * it. Each function owns its nodes and two sets of packed connection keys, while node_ids repeats
 * the node ids of all functions, so code that adds or drops a node changes both together. add_node
 * connects the node's port signal to the script; when it fires, _node_ports_changed drops
 * connections whose ports are gone. instance_create fills the instances table, and functions and
 * nodes cannot be added, removed or renamed while that table has entries. The method queries read
 * a function's arguments from its entry node.
 */
#include "modules/visual_script/visual_script.h"

#include "core/class_db.h"
#include "core/os/memory.h"
#include "modules/visual_script/visual_script_errors.h"
#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/visual_script/visual_script_nodes.h"

void VisualScript::register_base_extension() {
	ClassDB::register_resource_extension(StringName("vs"), StringName("VisualScript"));
}

// Scripts extend Object until set_instance_base_type names another class.
VisualScript::VisualScript() :
		base_type("Object") {}

VisualScript::~VisualScript() {
	// Always the first function, so that each node leaves in the order remove_function
	// would take it.
	while (functions.front()) {
		// Detaching walks the function's node map, so it has to come before the erase that
		// destroys the map.
		_detach_nodes(functions.front()->get());
		functions.erase(functions.front());
	}
}

// Leaves the function's own maps as they are: both callers erase the whole function right
// afterwards. Only what lies outside the function is undone here, namely the shared id set, the
// signal connection and the node's scripts_used entry.
void VisualScript::_detach_nodes(Function &p_function) {
	for (Map<int, NodeData>::Element *e = p_function.nodes.front(); e; e = e->next()) {
		// The id is released before the null test, so an entry without a node frees its id too.
		node_ids.erase(e->key());
		const Ref<VisualScriptNode> &node = e->get().node;
		if (node.is_null()) {
			continue;
		}
		node->disconnect("ports_changed", this, "_node_ports_changed");
		node->scripts_used.erase(this);
	}
}

// ---- Functions ----

void VisualScript::add_function(const StringName &p_name) {
	// A non-empty instance table refuses the edit. remove_function, rename_function, add_node and
	// remove_node begin with the same guard.
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!String(p_name).is_valid_identifier());
	VS_FAIL_COND(functions.has(p_name));

	// operator[] inserts an empty function. Its function_id stays -1 until add_node receives an
	// entry node for it.
	Function &func = functions[p_name];
	func.scroll = Vector2(-50, -100);
}

bool VisualScript::has_function(const StringName &p_name) const {
	return functions.has(p_name);
}

void VisualScript::remove_function(const StringName &p_name) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!functions.has(p_name));

	// The nodes must be let go while the function still holds them; erasing first would leave
	// their ids in node_ids, and add_node would then refuse those ids for good.
	_detach_nodes(functions[p_name]);
	functions.erase(p_name);
}

// Copies the function under the new name, then erases the old entry. The nodes need no detaching:
// their signals are bound to the node id, not to the function name, and node_ids does not record
// names either.
void VisualScript::rename_function(const StringName &p_name, const StringName &p_new_name) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!functions.has(p_name));
	// Tested before the search for a free name, which would find the function itself and refuse
	// the rename.
	if (p_new_name == p_name) {
		return;
	}
	if (!_is_free_for_rename("rename_function", p_new_name)) {
		return;
	}

	functions[p_new_name] = functions[p_name];
	functions.erase(p_name);
}

bool VisualScript::_is_free_for_rename(const char *p_operation, const StringName &p_new_name) const {
	// The first condition that holds decides the message. Each text repeats its condition word for
	// word, so the two must be changed together.
	const char *refusal = nullptr;
	if (!String(p_new_name).is_valid_identifier()) {
		refusal = "Condition \"!String(p_new_name).is_valid_identifier()\" is true.";
	} else if (functions.has(p_new_name)) {
		refusal = "Condition \"functions.has(p_new_name)\" is true.";
	} else if (variables.has(p_new_name)) {
		refusal = "Condition \"variables.has(p_new_name)\" is true.";
	} else if (custom_signals.has(p_new_name)) {
		refusal = "Condition \"custom_signals.has(p_new_name)\" is true.";
	}
	if (refusal) {
		// Reported under the caller's operation name, which a check macro placed here could not
		// do.
		report_error(p_operation, VS_FILE, __LINE__, refusal);
		return false;
	}
	return true;
}

void VisualScript::set_function_scroll(const StringName &p_name, const Vector2 &p_scroll) {
	// Without this check operator[] would create the missing function, the very effect
	// add_function relies on.
	VS_FAIL_COND(!functions.has(p_name));
	functions[p_name].scroll = p_scroll;
}

Vector2 VisualScript::get_function_scroll(const StringName &p_name) const {
	VS_FAIL_COND_V(!functions.has(p_name), Vector2());
	return functions[p_name].scroll;
}

// A result of -1 means either that the function is unknown, which is also reported as an error, or
// that it has no entry node yet.
int VisualScript::get_function_node_id(const StringName &p_name) const {
	VS_FAIL_COND_V(!functions.has(p_name), -1);
	return functions[p_name].function_id;
}

// ---- Nodes ----

void VisualScript::add_node(const StringName &p_func, int p_id, const Ref<VisualScriptNode> &p_node,
		const Point2 &p_position) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!functions.has(p_func));
	// The node's signal and owner set are changed below, and its id is packed into 24
	// bits of every connection key: neither may be left to chance.
	VS_FAIL_COND(p_node.is_null());
	// The largest id is 16777215. An id of 16777216 would be masked to 0 in a connection key and
	// be taken for node 0.
	VS_FAIL_COND(p_id < 0 || p_id > NODE_ID_MAX);
	// The id set stands for the walk over every function's nodes, and reports as it would.
	if (node_ids.has(p_id)) {
		report_error(FUNCTION_STR, VS_FILE, __LINE__, "Condition \"E->get().nodes.has(p_id)\" is true.");
		return;
	}
	Function &func = functions[p_func];
	const bool is_entry = Object::cast_to<VisualScriptFunction>(p_node.ptr()) != nullptr;
	if (is_entry) {
		// A function has at most one entry node, and a function_id of 0 or more means the place is
		// taken. The test stands before the connect, so a refusal leaves nothing to undo.
		VS_FAIL_COND(func.function_id >= 0);
	}

	// A node the script cannot hear (already a member under another id) would keep
	// stale connections after its ports change: it is not taken.
	Vector<Variant> binds;
	// The bound id is the argument _node_ports_changed receives, and its only means of telling
	// which node changed.
	binds.push_back(p_id);
	const Error connected = p_node->connect("ports_changed", this, "_node_ports_changed", binds);
	VS_FAIL_COND(connected != OK);

	// The script's own records change only from here on, once the last step that can refuse has
	// passed.
	if (is_entry) {
		func.function_id = p_id;
	}
	p_node->scripts_used.insert(this);
	p_node->conform_default_input_values();

	// node_ids and the function's node map gain the id together; add_node tests only the former
	// when it looks for duplicates.
	node_ids.insert(p_id);
	NodeData &nd = func.nodes[p_id];
	nd.position = p_position;
	nd.node = p_node;
}

void VisualScript::remove_node(const StringName &p_func, int p_id) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!functions.has(p_func));
	Function &func = functions[p_func];
	VS_FAIL_COND(!func.nodes.has(p_id));

	// Connections touching the node at either end go with it. Keys name nodes by id alone, so a
	// later node given the same id would otherwise inherit them.
	List<SequenceConnection> sequence_to_remove;
	for (const Set<SequenceConnection>::Element *E = func.sequence_connections.front(); E; E = E->next()) {
		if (int(E->get().from_node()) == p_id || int(E->get().to_node()) == p_id) {
			sequence_to_remove.push_back(E->get());
		}
	}
	while (sequence_to_remove.size()) {
		func.sequence_connections.erase(sequence_to_remove.front()->get());
		sequence_to_remove.pop_front();
	}

	List<DataConnection> data_to_remove;
	for (const Set<DataConnection>::Element *E = func.data_connections.front(); E; E = E->next()) {
		if (int(E->get().from_node()) == p_id || int(E->get().to_node()) == p_id) {
			data_to_remove.push_back(E->get());
		}
	}
	while (data_to_remove.size()) {
		func.data_connections.erase(data_to_remove.front()->get());
		data_to_remove.pop_front();
	}

	const Ref<VisualScriptNode> node = func.nodes[p_id].node;
	// Resetting function_id to -1 lets add_node accept another entry node for this function.
	if (Object::cast_to<VisualScriptFunction>(node.ptr())) {
		func.function_id = -1;
	}
	// Undoes what add_node set up, after which the id can be used again in any function.
	node->disconnect("ports_changed", this, "_node_ports_changed");
	node->scripts_used.erase(this);
	node_ids.erase(p_id);
	func.nodes.erase(p_id);
}

bool VisualScript::has_node(const StringName &p_func, int p_id) const {
	// An unknown function is reported as an error, whereas an unknown node in a known function is
	// a plain false.
	VS_FAIL_COND_V(!functions.has(p_func), false);
	return functions[p_func].nodes.has(p_id);
}

Ref<VisualScriptNode> VisualScript::get_node(const StringName &p_func, int p_id) const {
	VS_FAIL_COND_V(!functions.has(p_func), Ref<VisualScriptNode>());
	const Function &func = functions[p_func];
	VS_FAIL_COND_V(!func.nodes.has(p_id), Ref<VisualScriptNode>());
	return func.nodes[p_id].node;
}

void VisualScript::set_node_position(const StringName &p_func, int p_id, const Point2 &p_position) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!functions.has(p_func));
	Function &func = functions[p_func];
	VS_FAIL_COND(!func.nodes.has(p_id));
	func.nodes[p_id].position = p_position;
}

Point2 VisualScript::get_node_position(const StringName &p_func, int p_id) const {
	VS_FAIL_COND_V(!functions.has(p_func), Point2());
	const Function &func = functions[p_func];
	VS_FAIL_COND_V(!func.nodes.has(p_id), Point2());
	return func.nodes[p_id].position;
}

// Runs when a node announces changed ports. It finds the owning function by searching for the id,
// where the first match is enough because ids are unique across the script, and then prunes that
// function's connections.
void VisualScript::_node_ports_changed(int p_id) {
	StringName function;
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		if (E->get().nodes.has(p_id)) {
			function = E->key();
			break;
		}
	}
	VS_FAIL_COND(function == StringName());

	Function &func = functions[function];
	const Ref<VisualScriptNode> vsn = func.nodes[p_id].node;
	// The default input values are brought into line with the new ports before the connections are
	// looked at.
	vsn->conform_default_input_values();

	// Removals are collected first: the sets are not changed while they are walked.
	List<SequenceConnection> sequence_to_remove;
	for (const Set<SequenceConnection>::Element *E = func.sequence_connections.front(); E; E = E->next()) {
		const SequenceConnection &sc = E->get();
		// Ports count from 0, so with two outputs left a connection from output 1 stays and one
		// from output 2 goes. The else branch keeps a connection from the node to itself from
		// being listed twice.
		if (int(sc.from_node()) == p_id && int(sc.from_output()) >= vsn->get_output_sequence_port_count()) {
			sequence_to_remove.push_back(sc);
		} else if (int(sc.to_node()) == p_id && !vsn->has_input_sequence_port()) {
			sequence_to_remove.push_back(sc);
		}
	}
	while (sequence_to_remove.size()) {
		func.sequence_connections.erase(sequence_to_remove.front()->get());
		sequence_to_remove.pop_front();
	}

	List<DataConnection> data_to_remove;
	for (const Set<DataConnection>::Element *E = func.data_connections.front(); E; E = E->next()) {
		const DataConnection &dc = E->get();
		// Both ends are tested, since a node can lose outputs and inputs in the same change. A
		// connection from the node to itself falls if either of its ports is gone.
		if (int(dc.from_node()) == p_id && int(dc.from_port()) >= vsn->get_output_value_port_count()) {
			data_to_remove.push_back(dc);
		} else if (int(dc.to_node()) == p_id && int(dc.to_port()) >= vsn->get_input_value_port_count()) {
			data_to_remove.push_back(dc);
		}
	}
	while (data_to_remove.size()) {
		func.data_connections.erase(data_to_remove.front()->get());
		data_to_remove.pop_front();
	}
}

// ---- Connections ----

// Whether the fields fit their widths in a key: a value that does not would alias
// another connection's key.
static bool sequence_fits(int p_from_node, int p_from_output, int p_to_node) {
	return p_from_node >= 0 && p_from_node <= VisualScript::NODE_ID_MAX && p_to_node >= 0 &&
			p_to_node <= VisualScript::NODE_ID_MAX && p_from_output >= 0 && p_from_output <= VisualScript::SEQUENCE_PORT_MAX;
}

// Port 256, for example, would be masked to 0 by DataConnection::make and yield the key of port 0.
static bool data_fits(int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
	return p_from_node >= 0 && p_from_node <= VisualScript::NODE_ID_MAX && p_to_node >= 0 &&
			p_to_node <= VisualScript::NODE_ID_MAX && p_from_port >= 0 && p_from_port <= VisualScript::DATA_PORT_MAX &&
			p_to_port >= 0 && p_to_port <= VisualScript::DATA_PORT_MAX;
}

void VisualScript::sequence_connect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!functions.has(p_func));
	VS_FAIL_COND(!sequence_fits(p_from_node, p_from_output, p_to_node));
	Function &func = functions[p_func];
	// Nodes 1 and 3 joined through output 2 give the key 0x0000030002000001. Equal connections
	// have equal keys, so the set lookup below is a complete test for duplicates.
	const SequenceConnection sc = SequenceConnection::make(p_from_node, p_from_output, p_to_node);
	VS_FAIL_COND(func.sequence_connections.has(sc));
	func.sequence_connections.insert(sc);
}

void VisualScript::sequence_disconnect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) {
	VS_FAIL_COND(!functions.has(p_func));
	VS_FAIL_COND(!sequence_fits(p_from_node, p_from_output, p_to_node));
	Function &func = functions[p_func];
	const SequenceConnection sc = SequenceConnection::make(p_from_node, p_from_output, p_to_node);
	VS_FAIL_COND(!func.sequence_connections.has(sc));
	func.sequence_connections.erase(sc);
}

bool VisualScript::has_sequence_connection(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) const {
	VS_FAIL_COND_V(!functions.has(p_func), false);
	if (!sequence_fits(p_from_node, p_from_output, p_to_node)) {
		return false; // no such connection can have been made
	}
	return functions[p_func].sequence_connections.has(SequenceConnection::make(p_from_node, p_from_output, p_to_node));
}

void VisualScript::data_connect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
	VS_FAIL_COND(instances.size());
	VS_FAIL_COND(!functions.has(p_func));
	VS_FAIL_COND(!data_fits(p_from_node, p_from_port, p_to_node, p_to_port));
	Function &func = functions[p_func];
	// Port 2 of node 1 feeding port 4 of node 3 gives the key 0x0400000302000001.
	const DataConnection dc = DataConnection::make(p_from_node, p_from_port, p_to_node, p_to_port);
	VS_FAIL_COND(func.data_connections.has(dc));
	func.data_connections.insert(dc);
}

void VisualScript::data_disconnect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
	VS_FAIL_COND(!functions.has(p_func));
	VS_FAIL_COND(!data_fits(p_from_node, p_from_port, p_to_node, p_to_port));
	Function &func = functions[p_func];
	const DataConnection dc = DataConnection::make(p_from_node, p_from_port, p_to_node, p_to_port);
	VS_FAIL_COND(!func.data_connections.has(dc));
	func.data_connections.erase(dc);
}

bool VisualScript::has_data_connection(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node,
		int p_to_port) const {
	VS_FAIL_COND_V(!functions.has(p_func), false);
	if (!data_fits(p_from_node, p_from_port, p_to_node, p_to_port)) {
		return false; // no such connection can have been made
	}
	return functions[p_func].data_connections.has(DataConnection::make(p_from_node, p_from_port, p_to_node, p_to_port));
}

void VisualScript::set_instance_base_type(const StringName &p_type) {
	VS_FAIL_COND(instances.size());
	base_type = p_type;
}

// ---- Instancing and methods ----

ScriptInstance *VisualScript::instance_create(Object *p_this) {
	VisualScriptInstance *instance = new_object<VisualScriptInstance>();
	instance->create(Ref<VisualScript>(this), p_this);
	VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	if (language) {
		language->lock.lock();
	}
	// From here on the table is not empty, and the edits guarded by its size are refused.
	instances[p_this] = instance;
	if (language) {
		language->lock.unlock();
	}
	return instance;
}

bool VisualScript::instance_has(const Object *p_this) const {
	// Instances come and go on other threads too: the table is read under their lock.
	VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	if (!language) {
		// The cast only satisfies the key type of the map; the object is looked up by address and
		// not changed.
		return instances.has(const_cast<Object *>(p_this));
	}
	MutexLock lock(language->lock);
	return instances.has(const_cast<Object *>(p_this));
}

// There is no source text to read again, so the call changes nothing and reports success.
Error VisualScript::reload(bool p_keep_state) {
	(void)p_keep_state;
	return OK;
}

ScriptLanguage *VisualScript::get_language() const {
	return VisualScriptLanguage::get_singleton();
}

// Each lookup that fails on the way returns the signature built so far, so a function without a
// usable entry node still yields its name, with no arguments and no flag set here.
MethodSignature VisualScript::_function_signature(const StringName &p_name, bool p_mark_const) const {
	MethodSignature mi;
	mi.name = p_name;
	const Map<StringName, Function>::Element *E = functions.find(p_name);
	if (!E || E->get().function_id < 0) {
		return mi;
	}
	const Map<int, NodeData>::Element *N = E->get().nodes.find(E->get().function_id);
	if (!N) {
		return mi;
	}
	Ref<VisualScriptFunction> func(Object::cast_to<VisualScriptFunction>(N->get().node.ptr()));
	if (func.is_null()) {
		return mi;
	}
	for (int i = 0; i < func->arguments.size(); i++) {
		mi.arguments.push_back(PropertyInfo(func->get_argument_type(i), func->get_argument_name(i)));
	}
	if (p_mark_const && !func->sequenced) {
		mi.flags |= METHOD_FLAG_CONST;
	}
	return mi;
}

// An unknown method gives a default signature without an error, while a known function without an
// entry node gives one with its name filled in.
MethodSignature VisualScript::get_method_info(const StringName &p_method) const {
	if (!functions.has(p_method)) {
		return MethodSignature();
	}
	return _function_signature(p_method, true);
}

// Lists only functions whose entry node is present and of the right type, so a function that
// get_method_info describes by name alone is left out. The const flag is not set in this list.
void VisualScript::get_script_method_list(List<MethodSignature> *r_methods) const {
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		const Function &f = E->get();
		const Map<int, NodeData>::Element *N = f.function_id < 0 ? nullptr : f.nodes.find(f.function_id);
		if (!N || !Object::cast_to<VisualScriptFunction>(N->get().node.ptr())) {
			continue;
		}
		r_methods->push_back(_function_signature(E->key(), false));
	}
}
