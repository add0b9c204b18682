#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/method_bind.h"
#include "core/os/input_event.h"
#include "core/os/main_loop.h"
#include "core/pool_arrays.h"
#include "core/script_language.h"
#include "tests/test_utils.h"

namespace {

struct MainLoopScriptCall {
	std::string method;
	std::vector<Variant> args;
};

// A script that answers the methods it is given, each with a fixed value, and records
// every call its instances receive, answered or not.
class MainLoopTestScript : public Script {
	ZARVO_CLASS(MainLoopTestScript, Script);

public:
	std::map<std::string, Variant> answers;
	std::vector<MainLoopScriptCall> calls;
	int live_instances = 0;

	bool can_instance() const override { return true; }
	ScriptInstance *instance_create(Object *p_this) override;

	std::vector<std::string> methods_called() const {
		std::vector<std::string> names;
		for (const MainLoopScriptCall &call : calls) {
			names.push_back(call.method);
		}
		return names;
	}
};

class MainLoopTestInstance : public ScriptInstance {
public:
	Object *owner = nullptr;
	MainLoopTestScript *script = nullptr;
	RefPtr script_ref;

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	Object *get_owner() override { return owner; }
	bool has_method(const StringName &p_method) const override {
		return script->answers.count(String(p_method).utf8().get_data()) != 0;
	}
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		MainLoopScriptCall call;
		call.method = String(p_method).utf8().get_data();
		for (int i = 0; i < p_argcount; i++) {
			call.args.push_back(*p_args[i]);
		}
		script->calls.push_back(call);
		auto answer = script->answers.find(call.method);
		if (answer == script->answers.end()) {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		return answer->second;
	}
	using ScriptInstance::call;
	void call_all_levels(const StringName &, const Variant **, int) override {}
	void call_all_levels_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	RefPtr get_script() const override { return script_ref; }

	~MainLoopTestInstance() override { script->live_instances--; }
};

ScriptInstance *MainLoopTestScript::instance_create(Object *p_this) {
	MainLoopTestInstance *instance = new_object<MainLoopTestInstance>();
	instance->owner = p_this;
	instance->script = this;
	instance->script_ref = RefPtr::share(this);
	live_instances++;
	return instance;
}

// A main loop that ends the run itself, reached through the bound methods as the frame
// loop's callers would.
class MainLoopQuitting : public MainLoop {
	ZARVO_CLASS(MainLoopQuitting, MainLoop);

public:
	bool idle(float p_time) override { return p_time > 1.0f; }
};

class MainLoopClassesEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<MainLoop>();
		ClassDB::register_class<MainLoopQuitting>();
		ClassDB::register_class<InputEvent>();
		ClassDB::register_class<MainLoopTestScript>();
	}
};

const ::testing::Environment *const main_loop_classes_environment =
		::testing::AddGlobalTestEnvironment(new MainLoopClassesEnvironment);

MainLoop *new_main_loop() {
	MainLoop *loop = new_object<MainLoop>();
	loop->post_initialize();
	return loop;
}

Ref<MainLoopTestScript> new_script(std::initializer_list<std::pair<const char *, Variant>> p_answers) {
	Ref<MainLoopTestScript> script;
	script.create_new();
	for (const auto &answer : p_answers) {
		script->answers[answer.first] = answer.second;
	}
	return script;
}

} // namespace

TEST(MainLoop, RegistersItsClassMethodsConstantsAndSignal) {
	EXPECT_TRUE(ClassDB::class_exists("MainLoop"));
	EXPECT_EQ(ClassDB::get_parent_class("MainLoop"), StringName("Object"));
	EXPECT_TRUE(ClassDB::can_instance("MainLoop"));

	const struct {
		const char *name;
		int arguments;
		bool returns;
	} binds[] = {
		{ "input_event", 1, false },
		{ "input_text", 1, false },
		{ "init", 0, false },
		{ "iteration", 1, true },
		{ "idle", 1, true },
		{ "finish", 0, false },
	};
	// The registry keeps no order of its own; binders are numbered as they are made.
	int previous_id = -1;
	for (const auto &bind : binds) {
		MethodBind *method = ClassDB::get_method("MainLoop", bind.name);
		ASSERT_NE(method, nullptr) << bind.name;
		EXPECT_EQ(method->get_argument_count(), bind.arguments) << bind.name;
		EXPECT_EQ(method->has_return_value(), bind.returns) << bind.name;
		EXPECT_EQ(method->get_default_argument_count(), 0) << bind.name;
		EXPECT_GT(method->get_method_id(), previous_id) << bind.name;
		previous_id = method->get_method_id();
	}
	// The overridable script methods and the unbound hooks are not in the registry.
	EXPECT_FALSE(ClassDB::has_method("MainLoop", "_idle"));
	EXPECT_FALSE(ClassDB::has_method("MainLoop", "drop_files"));
	EXPECT_FALSE(ClassDB::has_method("MainLoop", "global_menu_action"));

	const char *const constant_names[] = { "NOTIFICATION_WM_MOUSE_ENTER", "NOTIFICATION_WM_MOUSE_EXIT",
		"NOTIFICATION_WM_FOCUS_IN", "NOTIFICATION_WM_FOCUS_OUT", "NOTIFICATION_WM_QUIT_REQUEST",
		"NOTIFICATION_WM_GO_BACK_REQUEST", "NOTIFICATION_WM_UNFOCUS_REQUEST", "NOTIFICATION_OS_MEMORY_WARNING",
		"NOTIFICATION_TRANSLATION_CHANGED", "NOTIFICATION_WM_ABOUT", "NOTIFICATION_CRASH",
		"NOTIFICATION_OS_IME_UPDATE", "NOTIFICATION_APP_RESUMED", "NOTIFICATION_APP_PAUSED" };
	int expected_value = 1002;
	for (const char *name : constant_names) {
		bool found = false;
		EXPECT_EQ(ClassDB::get_integer_constant("MainLoop", name, &found), expected_value++) << name;
		EXPECT_TRUE(found) << name;
	}
	List<String> constants;
	ClassDB::get_integer_constant_list("MainLoop", &constants, true);
	EXPECT_EQ(constants.size(), 14);

	MethodSignature signal;
	ASSERT_TRUE(ClassDB::get_signal("MainLoop", "on_request_permissions_result", &signal));
	ASSERT_EQ(signal.arguments.size(), 2);
	EXPECT_EQ(signal.arguments.front()->get().name, "permission");
	EXPECT_EQ(signal.arguments.front()->get().type, Variant::STRING);
	EXPECT_EQ(signal.arguments.back()->get().name, "granted");
	EXPECT_EQ(signal.arguments.back()->get().type, Variant::BOOL);
}

TEST(MainLoop, InstancedThroughTheRegistryWithItsIdentity) {
	Object *object = ClassDB::instance("MainLoop");
	ASSERT_NE(object, nullptr);
	MainLoop *loop = Object::cast_to<MainLoop>(object);
	ASSERT_NE(loop, nullptr);
	EXPECT_EQ(loop->get_class(), "MainLoop");
	EXPECT_EQ(loop->get_class_name(), StringName("MainLoop"));
	EXPECT_TRUE(loop->is_class("MainLoop"));
	EXPECT_TRUE(loop->is_class("Object"));

	List<PropertyInfo> properties;
	loop->get_property_list(&properties);
	bool has_category = false;
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		const PropertyInfo &property = e->get();
		if (property.name == "MainLoop" && (property.usage & PROPERTY_USAGE_CATEGORY)) {
			has_category = true;
		}
	}
	EXPECT_TRUE(has_category);
	free_object(object);
}

TEST(MainLoop, WithoutAScriptNeverEndsTheRunAndReportsNothing) {
	ReportCapture capture;
	MainLoop *loop = new_main_loop();
	loop->init();
	EXPECT_FALSE(loop->iteration(0.016f));
	EXPECT_FALSE(loop->idle(0.016f));
	Ref<InputEvent> event;
	event.create_new();
	loop->input_event(event);
	loop->input_text("typed");
	Vector<String> files;
	files.push_back("/tmp/a.txt");
	loop->drop_files(files, 0);
	loop->global_menu_action(1, 2);
	loop->finish();
	EXPECT_EQ(loop->get_script_instance(), nullptr);
	// Notifications reach no handler of its own either.
	loop->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
	EXPECT_EQ(capture.count(), 0u);
	free_object(loop);
}

TEST(MainLoop, IdleAndIterationAnswerTheTruthOfTheScriptsResult) {
	const struct {
		Variant result;
		bool ends;
	} cases[] = {
		{ Variant(true), true },
		{ Variant(1), true },
		{ Variant(-1), true },
		{ Variant(0.5), true },
		{ Variant("x"), true },
		{ Variant(false), false },
		{ Variant(0), false },
		{ Variant(0.0), false },
		{ Variant(""), false },
		{ Variant(), false },
	};
	for (const auto &c : cases) {
		Ref<MainLoopTestScript> script = new_script({ { "_idle", c.result }, { "_iteration", c.result } });
		MainLoop *loop = new_main_loop();
		loop->set_script(RefPtr::share(script.ptr()));
		EXPECT_EQ(loop->idle(0.25f), c.ends) << String(c.result).utf8().get_data();
		EXPECT_EQ(loop->iteration(0.5f), c.ends) << String(c.result).utf8().get_data();
		ASSERT_EQ(script->calls.size(), 2u);
		EXPECT_EQ(script->calls[0].method, "_idle");
		ASSERT_EQ(script->calls[0].args.size(), 1u);
		EXPECT_EQ(script->calls[0].args[0].get_type(), Variant::REAL);
		EXPECT_EQ(double(script->calls[0].args[0]), 0.25);
		EXPECT_EQ(script->calls[1].method, "_iteration");
		EXPECT_EQ(double(script->calls[1].args[0]), 0.5);
		free_object(loop);
	}
}

TEST(MainLoop, ScriptWithoutTheMethodsIsSilentAndNeverEndsTheRun) {
	ReportCapture capture;
	Ref<MainLoopTestScript> script = new_script({});
	MainLoop *loop = new_main_loop();
	loop->set_script(RefPtr::share(script.ptr()));
	Ref<InputEvent> event;
	event.create_new();
	loop->input_event(event);
	EXPECT_FALSE(loop->iteration(0.1f));
	EXPECT_FALSE(loop->idle(0.1f));
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(script->methods_called(), (std::vector<std::string>{ "_input_event", "_iteration", "_idle" }));
	free_object(loop);
}

TEST(MainLoop, InitAttachesTheInitScriptFirstAndFinishDetachesIt) {
	Ref<MainLoopTestScript> script = new_script({ { "_initialize", Variant() }, { "_finalize", Variant() } });
	MainLoop *loop = new_main_loop();
	loop->set_init_script(script);
	EXPECT_EQ(loop->get_script_instance(), nullptr); // nothing is attached before init

	loop->init();
	ASSERT_NE(loop->get_script_instance(), nullptr);
	EXPECT_EQ(loop->get_script().get(), script.ptr());
	EXPECT_EQ(script->methods_called(), (std::vector<std::string>{ "_initialize" }));
	EXPECT_TRUE(script->calls[0].args.empty());

	loop->finish();
	EXPECT_EQ(script->methods_called(), (std::vector<std::string>{ "_initialize", "_finalize" }));
	EXPECT_EQ(loop->get_script_instance(), nullptr);
	EXPECT_TRUE(loop->get_script().is_null());
	EXPECT_EQ(script->live_instances, 0);

	loop->finish(); // nothing left to finish
	EXPECT_EQ(script->calls.size(), 2u);

	// The init script stays with the main loop: a second start attaches it again.
	loop->init();
	EXPECT_EQ(script->methods_called(), (std::vector<std::string>{ "_initialize", "_finalize", "_initialize" }));
	free_object(loop);
	EXPECT_EQ(script->live_instances, 0);
}

TEST(MainLoop, InitWithAnAttachedScriptAndNoInitScriptKeepsIt) {
	Ref<MainLoopTestScript> script = new_script({ { "_initialize", Variant() } });
	MainLoop *loop = new_main_loop();
	loop->set_script(RefPtr::share(script.ptr()));
	loop->init();
	EXPECT_EQ(script->methods_called(), (std::vector<std::string>{ "_initialize" }));
	EXPECT_EQ(loop->get_script().get(), script.ptr());
	free_object(loop);
}

TEST(MainLoop, SetInitScriptReleasesTheScriptItReplaces) {
	MainLoop *loop = new_main_loop();
	ObjectID first_id = 0;
	{
		Ref<MainLoopTestScript> first = new_script({});
		first_id = first->get_instance_id();
		loop->set_init_script(first);
	}
	EXPECT_NE(ObjectDB::get_instance(first_id), nullptr); // the main loop holds it
	Ref<MainLoopTestScript> second = new_script({ { "_initialize", Variant() } });
	loop->set_init_script(second);
	EXPECT_EQ(ObjectDB::get_instance(first_id), nullptr);

	loop->init();
	EXPECT_EQ(second->methods_called(), (std::vector<std::string>{ "_initialize" }));

	// Deleting the main loop gives back its count of the init script.
	ObjectID second_id = second->get_instance_id();
	second.unref();
	EXPECT_NE(ObjectDB::get_instance(second_id), nullptr);
	free_object(loop);
	EXPECT_EQ(ObjectDB::get_instance(second_id), nullptr);
}

TEST(MainLoop, HooksHandTheirArgumentsToTheScript) {
	Ref<MainLoopTestScript> script = new_script({ { "_input_event", Variant() }, { "_input_text", Variant() },
			{ "_drop_files", Variant() }, { "_global_menu_action", Variant() } });
	MainLoop *loop = new_main_loop();
	loop->set_script(RefPtr::share(script.ptr()));

	Ref<InputEvent> event;
	event.create_new();
	loop->input_event(event);
	loop->input_text("hello");
	Vector<String> files;
	files.push_back("/a");
	files.push_back("/b c");
	loop->drop_files(files, 2);
	loop->global_menu_action("open", 7);
	loop->global_menu_action(Variant(), 7); // a nil id ends the list at once
	loop->global_menu_action("open", Variant());

	const std::vector<MainLoopScriptCall> &calls = script->calls;
	ASSERT_EQ(calls.size(), 6u);
	ASSERT_EQ(calls[0].args.size(), 1u);
	EXPECT_EQ(calls[0].args[0].get_validated_object(), event.ptr());
	ASSERT_EQ(calls[1].args.size(), 1u);
	EXPECT_EQ(String(calls[1].args[0]), "hello");

	EXPECT_EQ(calls[2].method, "_drop_files");
	ASSERT_EQ(calls[2].args.size(), 2u);
	ASSERT_EQ(calls[2].args[0].get_type(), Variant::POOL_STRING_ARRAY);
	PoolStringArray dropped = calls[2].args[0];
	ASSERT_EQ(dropped.size(), 2);
	EXPECT_EQ(dropped[0], "/a");
	EXPECT_EQ(dropped[1], "/b c");
	EXPECT_EQ(calls[2].args[1].get_type(), Variant::INT);
	EXPECT_EQ(int(calls[2].args[1]), 2);

	EXPECT_EQ(calls[3].args.size(), 2u);
	EXPECT_EQ(calls[4].args.size(), 0u);
	ASSERT_EQ(calls[5].args.size(), 1u);
	EXPECT_EQ(String(calls[5].args[0]), "open");
	free_object(loop);
}

TEST(MainLoop, BoundMethodsReachOverridesAndTheScript) {
	Object *object = ClassDB::instance("MainLoopQuitting");
	ASSERT_NE(object, nullptr);
	EXPECT_FALSE(bool(object->call("idle", 0.5)));
	EXPECT_TRUE(bool(object->call("idle", 2.0)));
	free_object(object);

	Ref<MainLoopTestScript> script = new_script({ { "_iteration", Variant(true) } });
	MainLoop *loop = new_main_loop();
	loop->set_script(RefPtr::share(script.ptr()));
	// "iteration" is the native method: the script is asked for "_iteration" only.
	Variant ended = loop->call("iteration", 0.125);
	EXPECT_EQ(ended.get_type(), Variant::BOOL);
	EXPECT_TRUE(bool(ended));
	EXPECT_EQ(script->methods_called(), (std::vector<std::string>{ "iteration", "_iteration" }));
	free_object(loop);
}
