/*
 * Turns what happens to nodes into lines of text that tests can compare exactly. Recorder nodes
 * and the test script instance both append to one process-wide trace: notifications, parent hooks,
 * connected signals and script calls each become an entry, in the order they occur. Tests clear
 * the trace, act on a tree, then read the trace whole or filtered by kind. A global test
 * environment registers the classes before the first test and releases the registry once at the
 * end. Recorders can only be used between those two points.
 */
#include "tests/scene/main/test_node_classes.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/reference.h"
#include "core/io/multiplayer_api.h"
#include "core/resource.h"
#include "scene/resources/world.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"

// Built on first use and returned by reference, so the writers, the clearing and the final release
// all work on the same list.
std::vector<std::string> &node_trace() {
	static std::vector<std::string> trace;
	return trace;
}

void clear_node_trace() {
	node_trace().clear();
}

// Splits an entry at its first space, so "P added C" has the kind "added C" and is found by asking
// for "added". This relies on node names without spaces. An entry with no space gets an empty
// kind.
std::vector<std::string> node_trace_filtered(const std::vector<std::string> &p_kinds) {
	std::vector<std::string> result;
	for (const std::string &entry : node_trace()) {
		const size_t space = entry.find(' ');
		const std::string kind = space == std::string::npos ? std::string() : entry.substr(space + 1);
		for (const std::string &wanted : p_kinds) {
			// The space added to the wanted word makes it match as a whole: "n1" finds "n1" but
			// not "n19".
			if (kind == wanted || kind.compare(0, wanted.size() + 1, wanted + " ") == 0) {
				result.push_back(entry);
				// An entry is taken once, even if several wanted kinds match it.
				break;
			}
		}
	}
	return result;
}

namespace {

std::string text_of(const String &p_text) {
	return p_text.utf8().get_data();
}

void trace(const std::string &p_text) {
	node_trace().push_back(p_text);
}

std::string node_label(const Node *p_node) {
	return p_node ? text_of(p_node->get_name()) : std::string("?");
}

} // namespace

// ---- NodeRecorder ----

void NodeRecorder::register_methods() {
	ClassDB::bind_method("record_signal", &NodeRecorder::record_signal);
	ClassDB::bind_method("foo", &NodeRecorder::foo);
	ClassDB::bind_method("record_tree_signal", &NodeRecorder::record_tree_signal);
	ClassDB::bind_method("set_material", &NodeRecorder::set_material);
	ClassDB::bind_method("get_material", &NodeRecorder::get_material);
	// The property names its accessors as text, so they are bound first.
	ClassDB::add_property(get_class_static(),
			PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_material",
			"get_material");
}

std::string NodeRecorder::label() const {
	return node_label(this);
}

// Writes its own entry before running the action, so whatever the action causes appears after the
// notification that set it off.
void NodeRecorder::_notification(int p_what) {
	// Parenting and renames are interesting in every test; the frequent rest only when asked.
	const bool always = p_what == NOTIFICATION_ENTER_TREE || p_what == NOTIFICATION_EXIT_TREE ||
			p_what == NOTIFICATION_READY || p_what == NOTIFICATION_POST_ENTER_TREE || p_what == NOTIFICATION_PARENTED ||
			p_what == NOTIFICATION_UNPARENTED || p_what == NOTIFICATION_MOVED_IN_PARENT ||
			p_what == NOTIFICATION_PREDELETE || p_what == NOTIFICATION_PROCESS ||
			p_what == NOTIFICATION_PHYSICS_PROCESS || p_what == NOTIFICATION_INTERNAL_PROCESS ||
			p_what == NOTIFICATION_INTERNAL_PHYSICS_PROCESS;
	if (always || record_all) {
		trace(label() + " n" + std::to_string(p_what));
	}
	if (p_what == act_on && action) {
		// Disarmed before the call, so an action that sends the same notification again does not
		// start itself over.
		act_on = -1;
		action(this);
	}
}

void NodeRecorder::child_added_notify(Node *p_child) {
	trace(label() + " added " + node_label(p_child));
}

void NodeRecorder::child_removed_notify(Node *p_child) {
	trace(label() + " removed " + node_label(p_child));
}

void NodeRecorder::child_moved_notify(Node *p_child) {
	trace(label() + " moved " + node_label(p_child));
}

void NodeRecorder::record_signal(const String &p_signal) {
	trace(label() + " signal " + text_of(p_signal));
}

// The signal's own argument comes first and the name bound in watch_tree comes last, so the
// parameters must stay in this order. An object that is not a node is written as "?".
void NodeRecorder::record_tree_signal(Object *p_node, const String &p_signal) {
	trace("tree " + text_of(p_signal) + " " + node_label(Object::cast_to<Node>(p_node)));
}

void NodeRecorder::watch_tree(Object *p_tree) {
	static const char *const signals[] = { "node_added", "node_removed", "node_renamed" };
	for (const char *s : signals) {
		if (!p_tree->has_signal(s)) {
			// Until the tree declares its signals, the watch declares them on this tree.
			p_tree->add_user_signal(MethodSignature(s, PropertyInfo(Variant::OBJECT, "node")));
		}
		Vector<Variant> binds;
		binds.push_back(String(s));
		p_tree->connect(s, this, "record_tree_signal", binds);
	}
	if (!p_tree->has_signal("tree_changed")) {
		p_tree->add_user_signal(MethodSignature("tree_changed"));
	}
	Vector<Variant> binds;
	binds.push_back(String("tree_changed"));
	// This signal carries no node, so it goes to record_signal, where the bound name is the only
	// argument.
	p_tree->connect("tree_changed", this, "record_signal", binds);
}

void NodeRecorder::foo() {
	trace(label() + " foo");
}

void NodeRecorder::watch_signals() {
	static const char *const signals[] = { "ready", "renamed", "tree_entered", "tree_exiting", "tree_exited" };
	for (const char *s : signals) {
		Vector<Variant> binds;
		// All these signals share one method, and the bound name is what tells their entries
		// apart.
		binds.push_back(String(s));
		connect(s, this, "record_signal", binds);
	}
}

// The caller owns the result until it is added to a parent, which then frees it along with itself.
NodeRecorder *new_recorder(const char *p_name) {
	NodeRecorder *n = new_object<NodeRecorder>();
	n->post_initialize();
	n->set_name(p_name);
	return n;
}

// ---- NodeTestScriptInstance ----

bool NodeTestScriptInstance::has_method(const StringName &p_method) const {
	const std::string m = text_of(p_method);
	return base_methods.count(m) || derived_methods.count(m);
}

// Builds entries such as "A script base foo 3", with the arguments turned into text in call order.
void NodeTestScriptInstance::_record(const std::string &p_level, const StringName &p_method, const Variant **p_args,
		int p_argcount) const {
	std::string entry = node_label(owner) + " script " + p_level + " " + text_of(p_method);
	for (int i = 0; i < p_argcount; i++) {
		entry += " " + text_of(p_args[i]->operator String());
	}
	trace(entry);
}

// Runs one level only: a method in both sets is recorded as derived, the way an override hides its
// base. A method in neither leaves no entry and reports an invalid method.
Variant NodeTestScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant::CallError &r_error) {
	const std::string m = text_of(p_method);
	if (derived_methods.count(m)) {
		_record("derived", p_method, p_args, p_argcount);
	} else if (base_methods.count(m)) {
		_record("base", p_method, p_args, p_argcount);
	} else {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	return Variant();
}

// Unlike call, runs both levels when both have the method, derived before base. A method in
// neither is passed over without an error.
void NodeTestScriptInstance::call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) {
	const std::string m = text_of(p_method);
	if (derived_methods.count(m)) {
		_record("derived", p_method, p_args, p_argcount);
	}
	if (base_methods.count(m)) {
		_record("base", p_method, p_args, p_argcount);
	}
}

// The same two levels, with base before derived.
void NodeTestScriptInstance::call_all_levels_reversed(const StringName &p_method, const Variant **p_args,
		int p_argcount) {
	const std::string m = text_of(p_method);
	if (base_methods.count(m)) {
		_record("base", p_method, p_args, p_argcount);
	}
	if (derived_methods.count(m)) {
		_record("derived", p_method, p_args, p_argcount);
	}
}

void NodeTestScriptInstance::notification(int p_notification) {
	if (p_notification == Node::NOTIFICATION_READY || p_notification == Node::NOTIFICATION_ENTER_TREE ||
			p_notification == Node::NOTIFICATION_EXIT_TREE) {
		trace(node_label(owner) + " script _notification " + std::to_string(p_notification));
	}
}

// Owner and method sets are filled in before the node receives the instance, so the first call it
// passes on already finds them. Putting a name in both sets models an override.
NodeTestScriptInstance *attach_test_script(Node *p_node, const std::set<std::string> &p_base,
		const std::set<std::string> &p_derived) {
	NodeTestScriptInstance *si = new_object<NodeTestScriptInstance>();
	si->owner = p_node;
	si->base_methods = p_base;
	si->derived_methods = p_derived;
	p_node->set_script_instance(si);
	return si;
}

// ---- Registration before the first test, teardown after the last ----

namespace {

bool node_classes_registered = false;

// Reached from TearDown and again at exit. The flag lets the first call do the work and makes
// later ones return at once.
void release_node_classes() {
	if (!node_classes_registered) {
		return;
	}
	node_classes_registered = false;
	// Undoes the setup backwards: the node statics were set up last, so they go before the
	// registry.
	Node::finish_node_hrcr();
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
	clear_node_trace();
	// Clearing keeps the list's memory; swapping with an empty temporary gives it back, so it does
	// not show up as a leak.
	std::vector<std::string>().swap(node_trace());
}

class NodeTestEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		// A death test's child that leaves through exit() never reaches TearDown; the
		// registry is released on the way out so the leak checkers see a clean exit.
		node_trace();
		// Called only for its side effect, like the line above. Statics built before atexit is
		// called are destroyed after the handler has run, so the release can still use the trace.
		ClassDB::class_exists("Object");
		node_classes_registered = true;
		atexit(release_node_classes);

		// Base classes are registered before the classes derived from them: Object first,
		// Reference before Resource, Node before Viewport and NodeRecorder.
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<MainLoop>();
		ClassDB::register_class<SceneTree>();
		ClassDB::register_class<Viewport>();
		// Registered on their first creation otherwise, which the first tree of a test
		// would count as a leak.
		ClassDB::register_class<World>();
		ClassDB::register_class<MultiplayerAPI>();
		ClassDB::register_class<NodeRecorder>();
		Node::init_node_hrcr();
	}

	void TearDown() override {
		release_node_classes();
	}
};

// Initialised before main runs, so the environment is in place when the tests start. GoogleTest
// takes ownership of it, so it must not be deleted here.
const ::testing::Environment *const node_test_environment = ::testing::AddGlobalTestEnvironment(new NodeTestEnvironment);

} // namespace
