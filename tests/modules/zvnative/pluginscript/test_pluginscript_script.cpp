// Scripts and instances of the toy plug-in language (libs/zvn_toy_language.c): what the
// manifest gives the script, objects made by "new", forwarded properties and calls,
// reloads with and without live instances, and count hooks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/reference.h"
#include "modules/zvnative/pluginscript/pluginscript_instance.h"
#include "modules/zvnative/pluginscript/pluginscript_script.h"
#include "scene/main/node.h"
#include "tests/modules/zvnative/pluginscript/pluginscript_test_language.h"
#include "tests/test_utils.h"

namespace {

// Follows scripts and their instances through their whole life in the toy library: loading a
// source, making objects with "new", forwarding properties and calls, reloading, and release. The
// sources are small line-based descriptions that tell the library what manifest to return or which
// error to give. The library numbers the script data it makes and logs each init and finish, so
// the tests can tell which data was released and when. A live instance holds on to the data it was
// made from, so the order in which values and scripts are dropped decides what the log shows.
typedef std::vector<std::string> Lines;

class PluginScriptTest : public PluginScriptLanguageTest {
protected:
	// Sources that say "base Node" need the class to be known to ClassDB; one registration serves
	// the whole suite.
	static void SetUpTestSuite() { ClassDB::register_class<Node>(); }

	void SetUp() override {
		PluginScriptLanguageTest::SetUp();
		ASSERT_TRUE(open_toy());
		ASSERT_NE(toy(), nullptr);
	}

	// Writes the source and loads it at once. A result that is no PluginScript gives an invalid
	// Ref, so callers check is_valid(), while a source the library rejected still gives a valid
	// one.
	Ref<PluginScript> load(const std::string &p_name, const std::string &p_source) {
		project.write_file(p_name, p_source);
		Ref<Resource> loaded = ResourceLoader::load(String::utf8(("res://" + p_name).c_str()), "", true);
		return Ref<PluginScript>(Object::cast_to<PluginScript>(loaded.ptr()));
	}

	// p_args may be 0 to 2: it says how many of the two prepared values are passed on.
	static Variant call_new(const Ref<PluginScript> &p_script, Variant::CallError &r_error, int p_args = 0) {
		const Variant a(1), b(2);
		const Variant *args[2] = { &a, &b };
		return p_script->call("new", args, p_args, r_error);
	}
};

TEST_F(PluginScriptTest, ManifestFillsTheScriptsTables) {
	// In "property hp 2 2" the first number is the type and the second the remote-set mode;
	// "property name 4" has no mode and reads as 0. A number after a method is its remote-call
	// mode in the same way.
	Ref<PluginScript> script = load("a.toy",
			"tool\nmethod add 1\nmethod echo\nmethod argc 2\nsignal hit\nproperty hp 2 2\nproperty name 4\n");
	ASSERT_TRUE(script.is_valid());
	EXPECT_TRUE(script->can_instance());
	EXPECT_TRUE(script->is_tool());
	EXPECT_TRUE(script->has_method("add"));
	EXPECT_FALSE(script->has_method("other"));
	EXPECT_TRUE(script->has_script_signal("hit"));
	EXPECT_EQ(script->get_method_info("echo").name, StringName("echo"));
	EXPECT_EQ(script->get_rpc_mode("add"), 1);
	EXPECT_EQ(script->get_rpc_mode("echo"), 0); // no "rpc_mode": disabled
	EXPECT_EQ(script->get_rpc_mode("argc"), 2);
	EXPECT_EQ(script->get_rset_mode("hp"), 2);
	EXPECT_EQ(script->get_rset_mode("name"), 0);
	EXPECT_EQ(script->get_member_line("add"), -1);
	Variant default_value;
	// False means that the manifest gave no default for the property.
	EXPECT_FALSE(script->get_property_default_value("hp", default_value));
	List<PropertyInfo> properties;
	script->get_script_property_list(&properties);
	EXPECT_EQ(properties.size(), 2);
	List<MethodSignature> methods;
	script->get_script_method_list(&methods);
	EXPECT_EQ(methods.size(), 3);
	// Without a "base" line there is no base type to report, although "new" then makes a
	// Reference.
	EXPECT_EQ(script->get_instance_base_type(), StringName());
	EXPECT_EQ(script->get_language(), toy());
	EXPECT_EQ(script->get_source_code().utf8().get_data(), std::string("tool\nmethod add 1\nmethod echo\nmethod argc 2\nsignal hit\nproperty hp 2 2\nproperty name 4\n"));
}

TEST_F(PluginScriptTest, NewGivesAReferenceRunningTheScript) {
	Ref<PluginScript> script = load("a.toy", "method add 1\nmethod echo\nmethod argc\nproperty hp 2 2\n");
	ASSERT_TRUE(script.is_valid());
	Variant::CallError error;
	Variant made = call_new(script, error);
	ASSERT_EQ(error.error, Variant::CallError::CALL_OK);
	Object *object = made;
	ASSERT_NE(object, nullptr);
	Reference *reference = Object::cast_to<Reference>(object);
	ASSERT_NE(reference, nullptr);
	EXPECT_EQ(object->get_class_name(), StringName("Reference"));
	EXPECT_EQ(reference->get_reference_count(), 1); // the value holds the only count
	EXPECT_TRUE(script->instance_has(object));
	ScriptInstance *instance = object->get_script_instance();
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(instance->get_owner(), object);

	// Properties live in the library's table.
	object->set("hp", 5);
	object->set("mood", "calm");
	EXPECT_EQ(int(object->get("hp")), 5);
	EXPECT_EQ(String(object->get("mood")), "calm");
	bool valid = false;
	EXPECT_EQ(instance->get_property_type("hp", &valid), Variant::INT);
	EXPECT_TRUE(valid);
	// Known to the library, not to the manifest.
	EXPECT_EQ(instance->get_property_type("mood", &valid), Variant::NIL);
	EXPECT_FALSE(valid);

	// The library adds up what it is given: 2 + 3 + 4 = 9.
	EXPECT_EQ(int(object->call("add", 2, 3, 4)), 9);
	EXPECT_EQ(String(object->call("echo", "x")), "x");
	// A nil ends the fixed argument list.
	EXPECT_EQ(int(instance->call("argc", Variant(1), Variant(), Variant(3))), 1);
	Variant::CallError call_error;
	instance->call("nothing", nullptr, 0, call_error);
	EXPECT_EQ(call_error.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(instance->get_rpc_mode("add"), 1);
	EXPECT_EQ(instance->get_rpc_mode("echo"), 0);
	EXPECT_EQ(instance->get_rpc_mode("unlisted"), 0);
	EXPECT_EQ(instance->get_rset_mode("hp"), 2);
	// Starts true so that the change to false is visible; an empty string alone would not say
	// whether the script gave a text.
	bool has_text = true;
	EXPECT_EQ(instance->to_string(&has_text), String());
	EXPECT_FALSE(has_text);

	// Gives up the last count on the Reference, which ends the object and with it its script
	// instance.
	made = Variant();
	EXPECT_EQ(log_lines("instance_finish"), (Lines{ "instance_finish 1" }));
	EXPECT_FALSE(script->instance_has(object));
}

TEST_F(PluginScriptTest, NewRefusesInvalidScriptsAndWarnsOfArguments) {
	Ref<PluginScript> rejected = load("bad.toy", "error 31\n");
	ASSERT_TRUE(rejected.is_valid());
	Variant::CallError error;
	// The rejected source gave a script object that cannot make instances, so "new" returns nil
	// and an error.
	EXPECT_EQ(call_new(rejected, error).get_type(), Variant::NIL);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);

	Ref<PluginScript> script = load("a.toy", "method f\n");
	ReportCapture reports;
	// The two arguments are dropped with a warning and the object is made as usual.
	Variant made = call_new(script, error, 2);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_NE(Object::cast_to<Reference>(made.operator Object *()), nullptr);
	ASSERT_EQ(reports.reports.size(), 1u);
	EXPECT_EQ(reports.last().condition, "PluginScript doesn't support arguments in the constructor");
	EXPECT_EQ(reports.last().kind, ERR_KIND_WARNING);
}

TEST_F(PluginScriptTest, NodeBaseGivesTheNodeOrDeletesItWhenRefused) {
	Ref<PluginScript> script = load("n.toy", "base Node\nmethod f\n");
	ASSERT_TRUE(script.is_valid());
	EXPECT_EQ(script->get_instance_base_type(), StringName("Node"));
	Variant::CallError error;
	// A Node is not counted, so the test owns it and has to free it below.
	Object *node = call_new(script, error);
	ASSERT_NE(Object::cast_to<Node>(node), nullptr);
	EXPECT_TRUE(script->instance_has(node));
	free_object(node);
	EXPECT_EQ(log_lines("instance_finish").size(), 1u);

	// An object of another class gets no instance.
	{
		ReportCapture reports;
		// A bare Object is not a Node, the base this script asks for, so instance_create() returns
		// null.
		Object plain;
		EXPECT_EQ(script->instance_create(&plain), nullptr);
		EXPECT_TRUE(reports.has_condition("Method failed. Returning: nullptr"));
	}

	Ref<PluginScript> refusing = load("r.toy", "base Node\nrefuse\n");
	// Taken after the script was loaded, so the comparison below sees just what "new" made and
	// removed.
	const int objects_before = ObjectDB::get_object_count();
	ReportCapture reports;
	EXPECT_EQ(call_new(refusing, error).get_type(), Variant::NIL);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INSTANCE_IS_NULL);
	EXPECT_EQ(ObjectDB::get_object_count(), objects_before); // the node went again
	// The first report comes from the instance whose library data was null, the second from the
	// function that was making it.
	ASSERT_EQ(reports.reports.size(), 2u);
	EXPECT_EQ(reports.reports[0].condition, "Condition \"_data == nullptr\" is true. Returned: false");
	EXPECT_EQ(reports.reports[1].condition, "Method failed. Returning: nullptr");
	// Never made, never finished.
	EXPECT_EQ(log_lines("instance_finish").size(), 1u);
}

TEST_F(PluginScriptTest, BaseMustBeAClassOrAPluginScript) {
	ASSERT_TRUE(load("b.toy", "base Node\nmethod from_base\n").is_valid());
	// A base that is a path names another script; its own base type passes through, so d.toy
	// reports Node by way of b.toy.
	Ref<PluginScript> derived = load("d.toy", "base res://b.toy\n");
	ASSERT_TRUE(derived.is_valid());
	EXPECT_TRUE(derived->can_instance());
	ASSERT_TRUE(derived->get_base_script().is_valid());
	EXPECT_EQ(derived->get_instance_base_type(), StringName("Node"));

	ReportCapture reports;
	project.write_file("x.toy", "base res://missing.toy\n");
	Error err = OK;
	Ref<Resource> loaded = ResourceLoader::load("res://x.toy", "", true, &err);
	PluginScript *orphan = Object::cast_to<PluginScript>(loaded.ptr());
	ASSERT_NE(orphan, nullptr);
	// A missing base fails the load with an error, but the script object is still returned, unable
	// to make instances.
	EXPECT_EQ(err, ERR_PARSE_ERROR);
	EXPECT_FALSE(orphan->can_instance());
	EXPECT_TRUE(reports.has_condition("Method failed. Returning: ERR_PARSE_ERROR"));
	// The script data made for the refused manifest went back to the library.
	const Lines inits = log_lines("script_init");
	const Lines finishes = log_lines("script_finish");
	ASSERT_FALSE(inits.empty());
	// "script_init " is 12 characters long, so the rest of the line is the data's number:
	// "script_init 3" must be matched by "script_finish 3".
	EXPECT_EQ(finishes.back(), "script_finish " + inits.back().substr(12));
}

TEST_F(PluginScriptTest, ReloadWithLiveInstancesNeedsKeepState) {
	Ref<PluginScript> script = load("a.toy", "method f\nmethod g\nproperty hp 2\n");
	Variant::CallError error;
	Variant made = call_new(script, error);
	ASSERT_EQ(error.error, Variant::CallError::CALL_OK);

	{
		ReportCapture reports;
		// Without keep-state, a script that has instances is left untouched, since its data would
		// be finished under them.
		EXPECT_EQ(script->reload(false), ERR_ALREADY_IN_USE);
		EXPECT_TRUE(reports.has_condition(
				"Condition \"!p_keep_state && _instances.size()\" is true. Returned: ERR_ALREADY_IN_USE"));
	}
	// The language's lock was let go: another thread takes it at once.
	PluginScriptLanguage *language = toy();
	std::future<void> other = std::async(std::launch::async, [language] {
		language->lock();
		language->unlock();
	});
	// A lock still held by reload() would keep the other thread waiting, and the ten seconds would
	// run out.
	ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
	EXPECT_TRUE(script->can_instance()); // nothing changed
	EXPECT_EQ(log_lines("script_finish").size(), 0u);

	// Keep-state: the new source replaces the tables; the live instance keeps the data it
	// was made from until it ends.
	script->set_source_code("method g\nsignal s\n");
	EXPECT_EQ(script->reload(true), OK);
	EXPECT_FALSE(script->has_method("f"));
	EXPECT_TRUE(script->has_method("g"));
	EXPECT_TRUE(script->has_script_signal("s"));
	List<PropertyInfo> properties;
	script->get_script_property_list(&properties);
	EXPECT_TRUE(properties.empty());
	// The second init took place while data 1 was still in use by the live instance, so both exist
	// at this point.
	EXPECT_EQ(log_lines("script_init"), (Lines{ "script_init 1", "script_init 2" }));
	EXPECT_TRUE(log_lines("script_finish").empty());
	Object *object = made;
	EXPECT_EQ(int(object->call("add", 1, 2)), 3); // the old instance still runs
	// Ends the last instance made from data 1, and that is when the data is finished.
	made = Variant();
	EXPECT_EQ(log_lines("script_finish"), (Lines{ "script_finish 1" }));

	// Without instances, the data is finished before the next init.
	EXPECT_EQ(script->reload(false), OK);
	// Data 2 had no instances, so this reload finished it and then made data 3, which goes with
	// the script itself below.
	EXPECT_EQ(log_lines("script_finish"), (Lines{ "script_finish 1", "script_finish 2" }));
	script = Ref<PluginScript>();
	EXPECT_EQ(log_lines("script_finish").back(), "script_finish 3");
}

TEST_F(PluginScriptTest, FailedInitKeepsTheLastTablesAndNoData) {
	Ref<PluginScript> script = load("a.toy", "method f\n");
	script->set_source_code("error 7\n");
	EXPECT_EQ(script->reload(), Error(7));
	// After a failed init the script cannot make instances, yet has_method() still answers from
	// the last good manifest.
	EXPECT_FALSE(script->can_instance());
	EXPECT_TRUE(script->has_method("f"));
	// The old data was finished even though its replacement failed, so the script holds none from
	// here on.
	EXPECT_EQ(log_lines("script_finish"), (Lines{ "script_finish 1" }));
	script = Ref<PluginScript>();
	EXPECT_EQ(log_lines("script_finish").size(), 1u); // no data left to finish

	ReportCapture reports;
	// Made directly instead of by a language, so reload() has no library to ask and stops at its
	// first check.
	PluginScript unbound;
	EXPECT_EQ(unbound.reload(), ERR_UNCONFIGURED);
	EXPECT_TRUE(reports.has_condition("Condition \"!_language\" is true. Returned: ERR_UNCONFIGURED"));
}

// Count hooks reach the library only where its descriptor sets them.
TEST_F(PluginScriptTest, CountHooksOnlyWhereTheDescriptorSetsThem) {
	struct Case {
		const char *hooks;
		bool incremented;
		bool decremented;
	};
	// In the order of the fields: with "dec" the library is told of falling counts but not of
	// rising ones.
	const Case cases[] = { { "dec", false, true }, { "inc", true, false }, { "none", false, false } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.hooks);
		// SetUp has already opened the library without the variable, so everything is closed and
		// started again for each case. The variable is set after this call because TearDown clears
		// it.
		TearDown();
		setenv("ZVN_TOY_HOOKS", c.hooks, 1);
		// The base version is called because this class's own SetUp would open the library under
		// its default name.
		PluginScriptLanguageTest::SetUp();
		ASSERT_TRUE(open_toy(std::string("toy_") + c.hooks));
		// The log also holds what earlier cases wrote, so it is removed to let the counts below
		// start from nothing.
		std::remove(project.log_path.c_str());
		Ref<PluginScript> script = load(std::string(c.hooks) + ".toy", "method f\n");
		Variant::CallError error;
		Variant made = call_new(script, error);
		Object *object = made;
		{
			// The copy raises the count to two and the end of the block lowers it to one, so both
			// hooks have a reason to run.
			Variant second = made; // a second owner, then back to one
		}
		made = Variant();
		// A hook the descriptor leaves out must leave no log line, and one it sets must leave at
		// least one.
		EXPECT_EQ(!log_lines("refcount_incremented").empty(), c.incremented);
		EXPECT_EQ(!log_lines("refcount_decremented").empty(), c.decremented);
		// The owner went in every case: the votes were true.
		EXPECT_EQ(log_lines("instance_finish").size(), 1u);
		(void)object;
	}
}

} // namespace
