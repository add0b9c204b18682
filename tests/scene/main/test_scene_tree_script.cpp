// What SceneTree and SceneTreeTimer show scripts through the class registry, and the
// scene-file suggestions for change_scene.

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/method_bind.h"
#include "core/project_settings.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/core/os/temp_dir.h"
#include "tests/scene/main/test_scene_tree_probe.h"
#include "tests/test_utils.h"

namespace {

// Copies the UTF-8 bytes into a std::string, so the result can be compared, sorted and printed by
// the tests without depending on the buffer that utf8() hands out.
std::string text_of(const String &p_text) {
	return p_text.utf8().get_data();
}

} // namespace

// The table names each method once. An equal count plus a successful lookup for each name
// therefore means the two sets are the same: a binding that is missing, added or renamed fails the
// test until the table follows.
TEST(SceneTreeScriptTest, EveryMethodIsBoundWithItsDefaults) {
	const char *methods[] = { "get_root", "has_group", "set_auto_accept_quit", "set_quit_on_go_back",
		"set_debug_collisions_hint", "is_debugging_collisions_hint", "set_debug_navigation_hint",
		"is_debugging_navigation_hint", "set_edited_scene_root", "get_edited_scene_root", "set_pause", "is_paused",
		"set_input_as_handled", "is_input_handled", "create_timer", "get_node_count", "get_frame", "quit",
		"set_screen_stretch", "queue_delete", "call_group_flags", "notify_group_flags", "set_group_flags", "call_group",
		"notify_group", "set_group", "get_nodes_in_group", "set_current_scene", "get_current_scene", "change_scene",
		"change_scene_to", "reload_current_scene", "_change_scene", "set_multiplayer", "get_multiplayer",
		"set_multiplayer_poll_enabled", "is_multiplayer_poll_enabled", "set_network_peer", "get_network_peer",
		"is_network_server", "has_network_peer", "get_network_connected_peers", "get_network_unique_id",
		"get_rpc_sender_id", "set_refuse_new_network_connections", "is_refusing_new_network_connections",
		"_network_peer_connected", "_network_peer_disconnected", "_connected_to_server", "_connection_failed",
		"_server_disconnected", "set_use_font_oversampling", "is_using_font_oversampling" };
	List<MethodSignature> listed;
	// The last argument restricts the list to what SceneTree itself binds. Methods inherited from
	// Object, such as call and set, would otherwise upset the count.
	ClassDB::get_method_list("SceneTree", &listed, true);
	EXPECT_EQ(listed.size(), int(sizeof(methods) / sizeof(methods[0])));
	for (const char *method : methods) {
		EXPECT_TRUE(ClassDB::has_method("SceneTree", method, true)) << method;
	}
	EXPECT_EQ(String(ClassDB::get_parent_class("SceneTree")), String("MainLoop"));

	// Argument numbers start at zero and cover the whole parameter list, so 3 for
	// set_screen_stretch is its fourth parameter, the shrink. Each of these methods has exactly
	// one default, which the count check below holds to.
	const struct {
		const char *method;
		int argument;
		Variant value;
	} defaults[] = {
		{ "create_timer", 1, true },
		{ "quit", 0, -1 },
		{ "set_screen_stretch", 3, 1.0 },
	};
	for (const auto &d : defaults) {
		SCOPED_TRACE(d.method);
		MethodBind *bind = ClassDB::get_method("SceneTree", d.method);
		// A failed ASSERT leaves the whole test, not just this round of the loop, so a missing
		// method is never dereferenced.
		ASSERT_NE(bind, nullptr);
		EXPECT_EQ(bind->get_default_argument_count(), 1);
		EXPECT_EQ(bind->get_default_argument(d.argument), d.value);
	}
	// A group call forwards its extra arguments to the members' method, so the number of arguments
	// cannot be fixed in the binding.
	EXPECT_TRUE(ClassDB::get_method("SceneTree", "call_group_flags")->is_vararg());
	EXPECT_TRUE(ClassDB::get_method("SceneTree", "call_group")->is_vararg());
}

// The rows stand in registration order. The loop steps through the table and the registry's list
// side by side, so two properties that swap places fail even if each one is otherwise correct.
TEST(SceneTreeScriptTest, PropertiesInOrderWithTheirHintsAndUsage) {
	const struct {
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
		// Zero sets no usage flag at all, storage included. The five object properties have it
		// because they refer to live objects rather than to settings of the tree.
		uint32_t usage;
		const char *setter;
		const char *getter;
	} expected[] = {
		{ "debug_collisions_hint", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "set_debug_collisions_hint",
				"is_debugging_collisions_hint" },
		{ "debug_navigation_hint", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "set_debug_navigation_hint",
				"is_debugging_navigation_hint" },
		{ "paused", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "set_pause", "is_paused" },
		{ "refuse_new_network_connections", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT,
				"set_refuse_new_network_connections", "is_refusing_new_network_connections" },
		{ "use_font_oversampling", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "set_use_font_oversampling",
				"is_using_font_oversampling" },
		{ "edited_scene_root", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Node", 0, "set_edited_scene_root",
				"get_edited_scene_root" },
		{ "current_scene", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Node", 0, "set_current_scene", "get_current_scene" },
		{ "network_peer", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "NetworkedMultiplayerPeer", 0, "set_network_peer",
				"get_network_peer" },
		{ "root", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Node", 0, "", "get_root" },
		{ "multiplayer", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "MultiplayerAPI", 0, "set_multiplayer",
				"get_multiplayer" },
		{ "multiplayer_poll", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "set_multiplayer_poll_enabled",
				"is_multiplayer_poll_enabled" },
	};
	List<PropertyInfo> listed;
	ClassDB::get_property_list("SceneTree", &listed, true);
	// This has to stop the test on a mismatch: the loop reads E once for each row without a null
	// check, and a shorter list would run out before the table does.
	ASSERT_EQ(listed.size(), int(sizeof(expected) / sizeof(expected[0])));
	const List<PropertyInfo>::Element *E = listed.front();
	for (const auto &p : expected) {
		SCOPED_TRACE(p.name);
		const PropertyInfo &info = E->get();
		EXPECT_EQ(info.name, String(p.name));
		EXPECT_EQ(info.type, p.type);
		EXPECT_EQ(info.hint, p.hint);
		EXPECT_EQ(info.hint_string, String(p.hint_string));
		EXPECT_EQ(info.usage, p.usage);
		EXPECT_EQ(String(ClassDB::get_property_getter("SceneTree", p.name)), String(p.getter));
		E = E->next();
	}
}

TEST(SceneTreeScriptTest, SignalsAndConstants) {
	// Empty braces stand for a signal without arguments. The names are listed in the order in
	// which the signal passes them.
	const struct {
		const char *name;
		std::vector<std::string> arguments;
	} signals[] = {
		{ "tree_changed", {} },
		{ "node_added", { "node" } },
		{ "node_removed", { "node" } },
		{ "node_renamed", { "node" } },
		{ "screen_resized", {} },
		{ "node_configuration_warning_changed", { "node" } },
		{ "idle_frame", {} },
		{ "physics_frame", {} },
		{ "files_dropped", { "files", "screen" } },
		{ "global_menu_action", { "id", "meta" } },
		{ "network_peer_connected", { "id" } },
		{ "network_peer_disconnected", { "id" } },
		{ "connected_to_server", {} },
		{ "connection_failed", {} },
		{ "server_disconnected", {} },
	};
	List<MethodSignature> listed;
	ClassDB::get_signal_list("SceneTree", &listed, true);
	EXPECT_EQ(listed.size(), int(sizeof(signals) / sizeof(signals[0])));
	for (const auto &s : signals) {
		SCOPED_TRACE(s.name);
		MethodSignature signature;
		ASSERT_TRUE(ClassDB::get_signal("SceneTree", s.name, &signature));
		std::vector<std::string> names;
		// Collecting the names first lets a single vector comparison check their number, order and
		// spelling. files_dropped, for example, must give exactly "files" and then "screen".
		for (const List<PropertyInfo>::Element *A = signature.arguments.front(); A; A = A->next()) {
			names.push_back(text_of(A->get().name));
		}
		EXPECT_EQ(names, s.arguments);
	}
	MethodSignature menu;
	ClassDB::get_signal("SceneTree", "global_menu_action", &menu);
	// NIL normally means no value. Together with the NIL_IS_VARIANT usage it declares an argument
	// of any type, so both fields have to be checked to tell the two meanings apart.
	EXPECT_EQ(menu.arguments.front()->get().type, Variant::NIL);
	EXPECT_EQ(menu.arguments.front()->get().usage, uint32_t(PROPERTY_USAGE_NIL_IS_VARIANT));
	MethodSignature added;
	ClassDB::get_signal("SceneTree", "node_added", &added);
	// The hint string carries the class of an object argument, which the OBJECT type alone does
	// not tell.
	EXPECT_EQ(added.arguments.front()->get().hint_string, String("Node"));

	// The group flags are separate bits and can be combined: reverse and realtime together make 1
	// | 2 = 3. The stretch modes and aspects are plain enumerations counting up from 0, so
	// inserting a value in the middle would change the ones scripts already use.
	const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "GROUP_CALL_DEFAULT", 0 },
		{ "GROUP_CALL_REVERSE", 1 },
		{ "GROUP_CALL_REALTIME", 2 },
		{ "GROUP_CALL_UNIQUE", 4 },
		{ "STRETCH_MODE_DISABLED", 0 },
		{ "STRETCH_MODE_2D", 1 },
		{ "STRETCH_MODE_VIEWPORT", 2 },
		{ "STRETCH_ASPECT_IGNORE", 0 },
		{ "STRETCH_ASPECT_KEEP", 1 },
		{ "STRETCH_ASPECT_KEEP_WIDTH", 2 },
		{ "STRETCH_ASPECT_KEEP_HEIGHT", 3 },
		{ "STRETCH_ASPECT_EXPAND", 4 },
	};
	List<String> constant_names;
	ClassDB::get_integer_constant_list("SceneTree", &constant_names, true);
	EXPECT_EQ(constant_names.size(), int(sizeof(constants) / sizeof(constants[0])));
	for (const auto &c : constants) {
		// The value alone cannot prove that a constant is registered, because three of them are 0.
		// The flag set by the lookup tells a real 0 from an unknown name.
		bool found = false;
		EXPECT_EQ(ClassDB::get_integer_constant("SceneTree", c.name, &found), c.value) << c.name;
		EXPECT_TRUE(found) << c.name;
	}
}

TEST(SceneTreeScriptTest, TimerInterface) {
	// Deriving from Reference makes the timer reference counted: a Ref keeps it alive and nobody
	// frees it by hand.
	EXPECT_EQ(String(ClassDB::get_parent_class("SceneTreeTimer")), String("Reference"));
	EXPECT_TRUE(ClassDB::has_method("SceneTreeTimer", "set_time_left", true));
	EXPECT_TRUE(ClassDB::has_method("SceneTreeTimer", "get_time_left", true));
	EXPECT_TRUE(ClassDB::has_signal("SceneTreeTimer", "timeout"));
	List<PropertyInfo> listed;
	ClassDB::get_property_list("SceneTreeTimer", &listed, true);
	// The checks below read the first element directly, so an empty list has to end the test here.
	ASSERT_EQ(listed.size(), 1);
	EXPECT_EQ(listed.front()->get().name, String("time_left"));
	EXPECT_EQ(listed.front()->get().type, Variant::REAL);
	EXPECT_EQ(listed.front()->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));

	Ref<SceneTreeTimer> timer;
	timer.create_new();
	// Setting by name goes through the registered property and its setter, which a direct call to
	// set_time_left would bypass. 2.5 is exact in 32-bit floating point, so the result can be
	// compared without a tolerance.
	timer->set("time_left", 2.5);
	EXPECT_EQ(timer->get_time_left(), 2.5f);
}

// Adds nothing to the base fixture; it only gives these tests a suite name of their own. The tree
// and the project settings they use come from SceneTreeFixture.
class SceneTreeScriptCallsTest : public SceneTreeFixture {};

TEST_F(SceneTreeScriptCallsTest, ScriptsReachTheTreeThroughItsMembers) {
	// One argument: the timer also counts while paused.
	Ref<SceneTreeTimer> timer = Ref<SceneTreeTimer>::from_variant(tree->call("create_timer", 1.5));
	ASSERT_TRUE(timer.is_valid());
	EXPECT_TRUE(timer->is_pause_mode_process());
	EXPECT_EQ(timer->get_time_left(), 1.5f);

	TreeProbe *scene = add_probe("Scene");
	// The tree accepts only a child of the root as its current scene. add_probe places a probe
	// there when no parent is given.
	tree->set_current_scene(scene);
	// The casts take the object pointer out of the Variant, so these lines compare identity: the
	// script must get the very same object, not an equal one.
	EXPECT_EQ(static_cast<Object *>(tree->get("root")), tree->get_root());
	EXPECT_EQ(static_cast<Object *>(tree->get("current_scene")), scene);
	EXPECT_EQ(static_cast<Object *>(tree->get("network_peer")), nullptr);
	EXPECT_EQ(tree->get("paused"), Variant(false));

	// None of the tree's object properties is stored with it.
	List<PropertyInfo> properties;
	// The list holds more than the object properties, so the loop picks those out by name. The
	// count after it matters as much as the flag check, since a list without any of them would
	// otherwise pass unexamined.
	tree->get_property_list(&properties);
	int object_properties = 0;
	for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
		const String &name = E->get().name;
		if (name == "root" || name == "current_scene" || name == "network_peer" || name == "multiplayer" ||
				name == "edited_scene_root") {
			object_properties++;
			EXPECT_FALSE(E->get().usage & PROPERTY_USAGE_STORAGE) << text_of(name);
		}
	}
	EXPECT_EQ(object_properties, 5);

	scene->add_to_group("g");
	Array members = tree->call("get_nodes_in_group", "g");
	ASSERT_EQ(members.size(), 1);
	EXPECT_TRUE(bool(tree->call("has_group", "g")));
	// With the realtime flag the notification is delivered during the call, so the trace can be
	// read on the next line without flushing the queue. The probe writes a notification as "n" and
	// its number, here 1015.
	tree->call("notify_group_flags", SceneTree::GROUP_CALL_REALTIME, "g", Node::NOTIFICATION_APP_PAUSED);
	EXPECT_EQ(tree_trace_with("n1015").size(), 1u);
	tree->call("queue_delete", scene);
	// queue_delete only marks the node; the idle step does the freeing. From here on scene points
	// to a freed object and must not be used.
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace_with("freed").size(), 1u);
}

// The suggestions come from a recursive walk of the project folder. Both scene extensions are
// found at different depths, notes.txt is left out, and each path is returned in quotes, ready to
// be inserted as a string argument.
TEST_F(SceneTreeScriptCallsTest, ChangeSceneSuggestsTheProjectsSceneFiles) {
	TempDir project;
	// mkdir creates one level at a time, so the parent folder has to come first, and both must
	// exist before files are written into them.
	mkdir((project / "levels").c_str(), 0755);
	mkdir((project / "levels/deep").c_str(), 0755);
	// Empty files are enough, since a scene is suggested by its file name and does not have to be
	// loadable.
	project.write("main.tscn", "");
	project.write("notes.txt", "");
	project.write("levels/one.scn", "");
	project.write("levels/deep/two.tscn", "");
	// A link back to the root must not send the walk round in circles.
	ASSERT_EQ(symlink(project.path().c_str(), (project / "levels/loop").c_str()), 0);
	settings->set_resource_path(project.path().c_str());

	List<String> options;
	tree->list_argument_options("change_scene", 0, &options);
	std::vector<std::string> found;
	for (const List<String>::Element *E = options.front(); E; E = E->next()) {
		found.push_back(text_of(E->get()));
	}
	// A file system returns directory entries in no fixed order, so the result is sorted before it
	// is compared with a list in sorted order.
	std::sort(found.begin(), found.end());
	EXPECT_EQ(found, (std::vector<std::string>{ "\"res://levels/deep/two.tscn\"", "\"res://levels/one.scn\"",
							 "\"res://main.tscn\"" }));

	List<String> none;
	// change_scene_to takes a scene object and not a path, so file names would be wrong
	// suggestions for it.
	tree->list_argument_options("change_scene_to", 0, &none);
	EXPECT_TRUE(none.empty());
}
