#ifndef ZARVO_TEST_NODE_CLASSES_H
#define ZARVO_TEST_NODE_CLASSES_H

// A node class that records what happens to it, and a script instance with two levels
// (a base script and a derived one) that records which callbacks reach which level, for
// the node's tests. The classes are registered once before the first test.

#include <set>
#include <string>
#include <vector>

#include "core/resource.h"
#include "core/script_language.h"
#include "scene/main/node.h"

// Everything the recorders saw, in order: "<node> <what>".
std::vector<std::string> &node_trace();
void clear_node_trace();
// The entries of the trace whose text after the node name is one of the kinds or starts
// with one of them and a space ("n10", "script", "signal ready", ...), in order.
std::vector<std::string> node_trace_filtered(const std::vector<std::string> &p_kinds);

class NodeRecorder : public Node {
	ZARVO_CLASS(NodeRecorder, Node);

protected:
	static void register_methods();
	void _notification(int p_what);

	void child_added_notify(Node *p_child) override;
	void child_removed_notify(Node *p_child) override;
	void child_moved_notify(Node *p_child) override;

public:
	// Notifications not worth recording in most tests.
	bool record_all = false;
	// Run on the notification of that number, once.
	int act_on = -1;
	void (*action)(NodeRecorder *p_self) = nullptr;

	void record_signal(const String &p_signal);
	// For the tree's signals, which pass the node concerned.
	void record_tree_signal(Object *p_node, const String &p_signal);
	// Connects the tree's four node signals to this node's recorders, under the label "tree".
	void watch_tree(Object *p_tree);
	void foo();
	// Connects the node's five signals to record_signal.
	void watch_signals();

	std::string label() const;

	// A resource-valued property, for paths that walk into resources.
	Ref<Resource> material;
	void set_material(const Ref<Resource> &p_material) { material = p_material; }
	Ref<Resource> get_material() const { return material; }
};

// A script instance of two levels, "base" and "derived"; each level defines the methods
// in its set. Calls record "<node> script <level> <method>".
class NodeTestScriptInstance : public ScriptInstance {
public:
	Node *owner = nullptr;
	std::set<std::string> base_methods;
	std::set<std::string> derived_methods;

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &p_method) const override;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void notification(int p_notification) override;
	RefPtr get_script() const override { return RefPtr(); }

private:
	void _record(const std::string &p_level, const StringName &p_method, const Variant **p_args, int p_argcount) const;
};

// Attaches a new two-level instance to the node; the node owns it.
NodeTestScriptInstance *attach_test_script(Node *p_node, const std::set<std::string> &p_base,
		const std::set<std::string> &p_derived = {});

// A named NodeRecorder.
NodeRecorder *new_recorder(const char *p_name);

#endif // ZARVO_TEST_NODE_CLASSES_H
