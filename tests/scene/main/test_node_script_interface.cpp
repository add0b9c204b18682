// What scripts see of Node through the class registry: methods, constants, signals and
// properties, and a few calls made the way a script makes them.

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/method_bind.h"
#include "core/print_string.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/test_utils.h"

namespace {

// Built only where lists are compared. A braced Lines{ ... } inside EXPECT_EQ needs its own
// parentheses, because the preprocessor would otherwise split the macro's arguments at the commas
// between the braces.
typedef std::vector<std::string> Lines;

// Copies the UTF-8 bytes into a std::string, so the result does not depend on the buffer behind
// get_data() and gtest can compare and print it.
std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

} // namespace

// Pins the total number of bound methods and spot-checks some names. The next test goes through
// the methods one by one, so binding or dropping a method means changing both.
TEST(NodeScriptInterfaceTest, MethodsAreAllBound) {
	List<MethodSignature> methods;
	ClassDB::get_method_list("Node", &methods, true);
	// The count is for methods Node binds itself: the 87 fixed ones and the 4 vararg ones listed
	// in the next test, 87 + 4 = 91.
	EXPECT_EQ(methods.size(), 91);
	const char *expected[] = { "add_child_below_node", "add_child", "get_node_or_null", "find_node", "print_tree_pretty",
		"propagate_call", "get_physics_process_delta_time", "can_process", "duplicate", "replace_by", "queue_free",
		"request_ready", "rpc_config", "_set_editor_description", "_get_import_path", "rpc", "rpc_unreliable", "rpc_id",
		"rpc_unreliable_id", "rset_unreliable_id", "update_configuration_warning", "get_groups", "is_greater_than" };
	for (const char *name : expected) {
		EXPECT_TRUE(ClassDB::has_method("Node", name, true)) << name;
	}
	// Callbacks scripts define are not bound.
	EXPECT_FALSE(ClassDB::has_method("Node", "_ready", true));
	EXPECT_FALSE(ClassDB::has_method("Node", "_process", true));
}

// Checks the binding of each fixed method first, then the default values, then the vararg methods.
// The later parts look up methods by name again and rely on the first loop having found them.
TEST(NodeScriptInterfaceTest, EveryFixedMethodWithItsArgumentCountResultAndDefaults) {
	struct Bound {
		const char *name;
		// Counts arguments that have a default too: add_child_below_node has 3 here although its
		// last one may be left out.
		int arguments;
		// Says whether a script gets a value back, not what type it has.
		bool result;
	} bound[] = {
		{ "add_child_below_node", 3, false },
		{ "add_child", 2, false },
		{ "remove_child", 1, false },
		{ "get_child_count", 0, true },
		{ "get_children", 0, true },
		{ "get_child", 1, true },
		{ "get_parent", 0, true },
		{ "is_inside_tree", 0, true },
		{ "is_a_parent_of", 1, true },
		{ "is_greater_than", 1, true },
		{ "move_child", 2, false },
		{ "raise", 0, false },
		{ "set_owner", 1, false },
		{ "get_owner", 0, true },
		{ "remove_and_skip", 0, false },
		{ "get_index", 0, true },
		{ "get_position_in_parent", 0, true },
		{ "get_tree", 0, true },
		{ "get_viewport", 0, true },
		{ "queue_free", 0, false },
		{ "set_filename", 1, false },
		{ "get_filename", 0, true },
		{ "set_display_folded", 1, false },
		{ "is_displayed_folded", 0, true },
		{ "set_scene_instance_load_placeholder", 1, false },
		{ "get_scene_instance_load_placeholder", 0, true },
		{ "_set_import_path", 1, false },
		{ "_get_import_path", 0, true },
		{ "print_stray_nodes", 0, false },
		{ "set_name", 1, false },
		{ "get_name", 0, true },
		{ "has_node", 1, true },
		{ "get_node", 1, true },
		{ "get_node_or_null", 1, true },
		{ "find_node", 3, true },
		{ "find_parent", 1, true },
		{ "has_node_and_resource", 1, true },
		{ "get_node_and_resource", 1, true },
		{ "get_path", 0, true },
		{ "get_path_to", 1, true },
		{ "print_tree", 0, false },
		{ "print_tree_pretty", 0, false },
		{ "propagate_notification", 1, false },
		{ "propagate_call", 3, false },
		{ "request_ready", 0, false },
		{ "update_configuration_warning", 0, false },
		{ "set_process", 1, false },
		{ "is_processing", 0, true },
		{ "set_physics_process", 1, false },
		{ "is_physics_processing", 0, true },
		{ "set_process_internal", 1, false },
		{ "is_processing_internal", 0, true },
		{ "set_physics_process_internal", 1, false },
		{ "is_physics_processing_internal", 0, true },
		{ "set_process_input", 1, false },
		{ "is_processing_input", 0, true },
		{ "set_process_unhandled_input", 1, false },
		{ "is_processing_unhandled_input", 0, true },
		{ "set_process_unhandled_key_input", 1, false },
		{ "is_processing_unhandled_key_input", 0, true },
		{ "get_process_delta_time", 0, true },
		{ "get_physics_process_delta_time", 0, true },
		{ "set_process_priority", 1, false },
		{ "get_process_priority", 0, true },
		{ "set_pause_mode", 1, false },
		{ "get_pause_mode", 0, true },
		{ "can_process", 0, true },
		{ "duplicate", 1, true },
		{ "replace_by", 2, false },
		{ "add_to_group", 2, false },
		{ "remove_from_group", 1, false },
		{ "is_in_group", 1, true },
		{ "get_groups", 0, true },
		{ "set_network_master", 2, false },
		{ "get_network_master", 0, true },
		{ "is_network_master", 0, true },
		{ "get_multiplayer", 0, true },
		{ "get_custom_multiplayer", 0, true },
		{ "set_custom_multiplayer", 1, false },
		{ "rpc_config", 2, false },
		{ "rset_config", 2, false },
		{ "rset", 2, false },
		{ "rset_id", 3, false },
		{ "rset_unreliable", 2, false },
		{ "rset_unreliable_id", 3, false },
		{ "_set_editor_description", 1, false },
		{ "_get_editor_description", 0, true },
	};
	// Guards the table itself: a row lost or added by accident stops the test here, before the
	// loops could pass on a shorter list.
	ASSERT_EQ(sizeof(bound) / sizeof(bound[0]), 87u);
	for (const Bound &b : bound) {
		MethodBind *bind = ClassDB::get_method("Node", b.name);
		// Ends the test on an unknown name, since the checks below go through the pointer.
		ASSERT_NE(bind, nullptr) << b.name;
		EXPECT_FALSE(bind->is_vararg()) << b.name;
		EXPECT_EQ(bind->get_argument_count(), b.arguments) << b.name;
		EXPECT_EQ(bind->has_return_value(), b.result) << b.name;
	}

	struct Default {
		const char *method;
		// Zero-based position among all the arguments, not among the defaults. For find_node, with
		// 3 arguments, positions 1 and 2 have defaults and position 0 must be passed.
		int argument;
		Variant value;
	} defaults[] = {
		{ "add_child_below_node", 2, false },
		{ "add_child", 1, false },
		{ "find_node", 1, true },
		{ "find_node", 2, true },
		{ "propagate_call", 1, Array() },
		{ "propagate_call", 2, false },
		{ "duplicate", 0, 15 },
		{ "replace_by", 1, false },
		{ "add_to_group", 1, false },
		{ "set_network_master", 1, true },
	};
	// Adds up the defaults of all fixed methods. The loop over the defaults table can find a wrong
	// value but not an unlisted one; the total finds that. If raise gained a default, the sum
	// would be 11 against 10 rows.
	int with_defaults = 0;
	for (const Bound &b : bound) {
		// Needs no null check, because the first loop has already ended the test if a name was
		// missing.
		with_defaults += ClassDB::get_method("Node", b.name)->get_default_argument_count();
	}
	EXPECT_EQ(with_defaults, int(sizeof(defaults) / sizeof(defaults[0])));
	for (const Default &d : defaults) {
		MethodBind *bind = ClassDB::get_method("Node", d.method);
		ASSERT_NE(bind, nullptr) << d.method;
		EXPECT_EQ(bind->get_default_argument(d.argument), d.value) << d.method << " " << d.argument;
	}

	struct VarArg {
		const char *name;
		// The leading arguments the binding declares. Whatever a caller passes after them is not
		// part of get_argument_count().
		int declared;
	} varargs[] = { { "rpc", 1 }, { "rpc_unreliable", 1 }, { "rpc_id", 2 }, { "rpc_unreliable_id", 2 } };
	for (const VarArg &v : varargs) {
		MethodBind *bind = ClassDB::get_method("Node", v.name);
		ASSERT_NE(bind, nullptr) << v.name;
		EXPECT_TRUE(bind->is_vararg()) << v.name;
		EXPECT_EQ(bind->get_argument_count(), v.declared) << v.name;
	}
}

// Fixes the number of integer constants and makes sure that no name stands for 24, then samples
// values from the notifications and from both enumerations of options.
TEST(NodeScriptInterfaceTest, ThirtyEightConstantsWithoutTwentyFour) {
	List<String> constants;
	ClassDB::get_integer_constant_list("Node", &constants, true);
	ASSERT_EQ(constants.size(), 38);
	for (List<String>::Element *E = constants.front(); E; E = E->next()) {
		EXPECT_NE(ClassDB::get_integer_constant("Node", E->get()), 24) << text(E->get());
	}
	struct Case {
		const char *name;
		int value;
	} cases[] = { { "NOTIFICATION_POST_ENTER_TREE", 27 }, { "NOTIFICATION_WM_MOUSE_ENTER", 1002 },
		{ "NOTIFICATION_APP_PAUSED", 1015 }, { "PAUSE_MODE_PROCESS", 2 }, { "DUPLICATE_SCRIPTS", 4 } };
	for (const Case &c : cases) {
		// Starts as false for every case, so a hit on one name cannot hide a miss on the next.
		bool found = false;
		EXPECT_EQ(ClassDB::get_integer_constant("Node", c.name, &found), c.value);
		EXPECT_TRUE(found) << c.name;
	}
}

// Signals are compared as a sorted set, while properties must come in exactly the listed order.
TEST(NodeScriptInterfaceTest, SignalsAndPropertiesInTheirOrder) {
	List<MethodSignature> signals;
	ClassDB::get_signal_list("Node", &signals, true);
	Lines signal_names;
	for (List<MethodSignature>::Element *E = signals.front(); E; E = E->next()) {
		signal_names.push_back(text(E->get().name));
		EXPECT_TRUE(E->get().arguments.empty());
	}
	// Sorting makes the check independent of the order in which the registry lists the signals.
	std::sort(signal_names.begin(), signal_names.end());
	EXPECT_EQ(signal_names, (Lines{ "ready", "renamed", "tree_entered", "tree_exited", "tree_exiting" }));

	List<PropertyInfo> properties;
	ClassDB::get_property_list("Node", &properties, true);
	struct Expected {
		const char *name;
		Variant::Type type;
		// Compared as a whole, so an extra flag fails as well as a missing one. Entries with 0
		// have neither the storage nor the editor flag, yet scripts can still use them by name, as
		// the next test does with "name".
		uint32_t usage;
	} expected[] = {
		{ "editor_description", Variant::STRING, PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_INTERNAL },
		{ "_import_path", Variant::NODE_PATH, PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK | PROPERTY_USAGE_INTERNAL },
		{ "pause_mode", Variant::INT, PROPERTY_USAGE_DEFAULT },
		{ "name", Variant::STRING, 0 },
		{ "filename", Variant::STRING, 0 },
		{ "owner", Variant::OBJECT, 0 },
		{ "multiplayer", Variant::OBJECT, 0 },
		{ "custom_multiplayer", Variant::OBJECT, 0 },
		{ "process_priority", Variant::INT, PROPERTY_USAGE_DEFAULT },
	};
	// Has to be fatal: the loop below indexes expected with i and would run past its end if the
	// registry listed more properties.
	ASSERT_EQ(properties.size(), int(sizeof(expected) / sizeof(expected[0])));
	int i = 0;
	for (List<PropertyInfo>::Element *E = properties.front(); E; E = E->next(), i++) {
		EXPECT_EQ(text(E->get().name), expected[i].name);
		EXPECT_EQ(E->get().type, expected[i].type) << expected[i].name;
		EXPECT_EQ(E->get().usage, expected[i].usage) << expected[i].name;
	}
	EXPECT_EQ(text(ClassDB::get_property_getter("Node", "multiplayer")), "get_multiplayer");
}

// Goes through set(), get() and call() by name, as a script does, and compares the outcome with
// the node's own state.
TEST(NodeScriptInterfaceTest, PropertiesAndCallsReachTheNode) {
	Node *n = new_recorder("N");
	n->set("name", "Renamed");
	EXPECT_EQ(text(n->get_name()), "Renamed");
	n->set("pause_mode", Node::PAUSE_MODE_PROCESS);
	n->set("process_priority", -2);
	EXPECT_EQ(int(n->get("pause_mode")), Node::PAUSE_MODE_PROCESS);
	EXPECT_EQ(int(n->get("process_priority")), -2);
	EXPECT_TRUE(NodePath(n->get("_import_path")).is_empty());
	// The write goes through but is not kept: the path read back is still empty.
	n->set("_import_path", NodePath("res://x"));
	EXPECT_TRUE(NodePath(n->get("_import_path")).is_empty());

	Node *child = new_recorder("C");
	// Passes one argument of two; the second takes its default, false. The add_to_group call below
	// leaves out its second argument in the same way.
	n->call("add_child", child);
	EXPECT_EQ(int(n->call("get_child_count")), 1);
	// The result comes back as a Variant and is turned into an object pointer, so this compares
	// identity and not just the name.
	EXPECT_EQ(static_cast<Object *>(n->call("get_node", NodePath("C"))), child);
	n->call("add_to_group", "g");
	EXPECT_TRUE(bool(n->call("is_in_group", "g")));
	Array children = n->call("get_children");
	ASSERT_EQ(children.size(), 1);
	EXPECT_EQ(static_cast<Object *>(children[0]), child);
	// A path from n to its direct child is just the child's name, with no leading parts.
	EXPECT_EQ(String(n->call("get_path_to", child)), "C");
	// Frees the child too, since a node deletes its children. Freeing child separately would
	// delete it twice.
	free_object(n);
}

TEST(NodeScriptInterfaceTest, ConfigurationWarningNeedsAToolScript) {
	Node *n = new_recorder("N");
	EXPECT_EQ(n->get_configuration_warning(), "");
	// The script does define the method, so the unchanged answer below shows that having it is not
	// enough.
	attach_test_script(n, { "_get_configuration_warning" });
	// A script that is not a tool script is never asked.
	EXPECT_EQ(n->get_configuration_warning(), "");
	free_object(n);
}
