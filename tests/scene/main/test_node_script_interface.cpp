// What scripts see of Node through the class registry: methods, constants, signals and
// properties, and a few calls made the way a script makes them.

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/print_string.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/test_utils.h"

namespace {

typedef std::vector<std::string> Lines;

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

} // namespace

TEST(NodeScriptInterfaceTest, MethodsAreAllBound) {
	List<MethodSignature> methods;
	ClassDB::get_method_list("Node", &methods, true);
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
		bool found = false;
		EXPECT_EQ(ClassDB::get_integer_constant("Node", c.name, &found), c.value);
		EXPECT_TRUE(found) << c.name;
	}
}

TEST(NodeScriptInterfaceTest, SignalsAndPropertiesInTheirOrder) {
	List<MethodSignature> signals;
	ClassDB::get_signal_list("Node", &signals, true);
	Lines signal_names;
	for (List<MethodSignature>::Element *E = signals.front(); E; E = E->next()) {
		signal_names.push_back(text(E->get().name));
		EXPECT_TRUE(E->get().arguments.empty());
	}
	std::sort(signal_names.begin(), signal_names.end());
	EXPECT_EQ(signal_names, (Lines{ "ready", "renamed", "tree_entered", "tree_exited", "tree_exiting" }));

	List<PropertyInfo> properties;
	ClassDB::get_property_list("Node", &properties, true);
	struct Expected {
		const char *name;
		Variant::Type type;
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
	ASSERT_EQ(properties.size(), int(sizeof(expected) / sizeof(expected[0])));
	int i = 0;
	for (List<PropertyInfo>::Element *E = properties.front(); E; E = E->next(), i++) {
		EXPECT_EQ(text(E->get().name), expected[i].name);
		EXPECT_EQ(E->get().type, expected[i].type) << expected[i].name;
		EXPECT_EQ(E->get().usage, expected[i].usage) << expected[i].name;
	}
	EXPECT_EQ(text(ClassDB::get_property_getter("Node", "multiplayer")), "get_multiplayer");
}

TEST(NodeScriptInterfaceTest, PropertiesAndCallsReachTheNode) {
	Node *n = new_recorder("N");
	n->set("name", "Renamed");
	EXPECT_EQ(text(n->get_name()), "Renamed");
	n->set("pause_mode", Node::PAUSE_MODE_PROCESS);
	n->set("process_priority", -2);
	EXPECT_EQ(int(n->get("pause_mode")), Node::PAUSE_MODE_PROCESS);
	EXPECT_EQ(int(n->get("process_priority")), -2);
	EXPECT_TRUE(NodePath(n->get("_import_path")).is_empty());
	n->set("_import_path", NodePath("res://x"));
	EXPECT_TRUE(NodePath(n->get("_import_path")).is_empty());

	Node *child = new_recorder("C");
	n->call("add_child", child);
	EXPECT_EQ(int(n->call("get_child_count")), 1);
	EXPECT_EQ(static_cast<Object *>(n->call("get_node", NodePath("C"))), child);
	n->call("add_to_group", "g");
	EXPECT_TRUE(bool(n->call("is_in_group", "g")));
	Array children = n->call("get_children");
	ASSERT_EQ(children.size(), 1);
	EXPECT_EQ(static_cast<Object *>(children[0]), child);
	EXPECT_EQ(String(n->call("get_path_to", child)), "C");
	free_object(n);
}

TEST(NodeScriptInterfaceTest, ConfigurationWarningNeedsAToolScript) {
	Node *n = new_recorder("N");
	EXPECT_EQ(n->get_configuration_warning(), "");
	attach_test_script(n, { "_get_configuration_warning" });
	// A script that is not a tool script is never asked.
	EXPECT_EQ(n->get_configuration_warning(), "");
	free_object(n);
}
