/*
 * Builds a small family of scriptable test classes and registers them before the first test, so
 * that property lookup, method dispatch, notifications and class registration can be observed from
 * outside. Hooks in the classes and in the script instance append lines to one shared trace, and
 * differing return values show which level answered. A global test environment fills the class
 * registry in a fixed order, then makes deliberately bad registrations and keeps the reports they
 * raise. Registry and trace are released once, either at teardown or at process exit.
 */
#include "tests/core/test_object_classes.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/resource.h"

// The vector is built on the first call and handed out by reference, so callers can clear it or
// swap its buffer away.
std::vector<std::string> &object_trace() {
	static std::vector<std::string> trace;
	return trace;
}

void clear_object_trace() {
	object_trace().clear();
}

namespace {

void trace(const std::string &p_text) {
	object_trace().push_back(p_text);
}

// The std::string copies the characters before the temporary UTF-8 buffer dies at the end of the
// statement.
std::string text_of(const StringName &p_name) {
	return String(p_name).utf8().get_data();
}

// Writable access stays inside this file; registration_reports() exposes the same object as const.
RegistrationReports &reports_storage() {
	static RegistrationReports reports;
	return reports;
}

} // namespace

const RegistrationReports &registration_reports() {
	return reports_storage();
}

// ---- TestBase ----

void TestBase::register_methods() {
	trace("register TestBase");
	// Properties, groups, constants and signals take the class name as an argument, while
	// bind_method gets only a method pointer to work from.
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_value", &TestBase::set_value);
	ClassDB::bind_method("get_value", &TestBase::get_value);
	ClassDB::bind_method("add", &TestBase::add, 5);
	ClassDB::bind_method("set_item", &TestBase::set_item);
	ClassDB::bind_method("get_item", &TestBase::get_item);
	ClassDB::bind_method("set_label", &TestBase::set_label);
	ClassDB::bind_method("get_label", &TestBase::get_label);
	ClassDB::bind_method("shared_method", &TestBase::shared_method);
	ClassDB::bind_method("record", &TestBase::record);
	ClassDB::bind_method("describe", &TestBase::describe);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	ClassDB::add_property_group(cls, "Items", "item_");
	// The trailing 2 is an index handed over with the accessor pair. TestDerived uses the same
	// pair with index 1, so one setter and getter serve several properties.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "item_2"), "set_item", "get_item", 2);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::STRING, "label", PROPERTY_HINT_NONE, String(),
					PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNATIONALIZED),
			"set_label", "get_label");
	// An empty StringName stands for the accessor that is absent. This property and the next split
	// the pair behind "value", so a write through "write_only" can be checked through "read_only".
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "write_only"), "set_value", StringName());
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "read_only"), StringName(), "get_value");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "network_only", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_NETWORK),
			"set_value", "get_value");
	// Resolved by name at each access: no such method exists.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "unbound"), "set_nothing", "get_nothing");
	ClassDB::bind_integer_constant(cls, StringName(), "BASE_CONST", 7);
	ClassDB::add_signal(cls, MethodSignature("base_signal"));
}

// The list belongs to whoever set the pointer and must outlive this object. Null means nothing is
// recorded. By now the derived parts are already destroyed, so the entry shows what
// class_name_ref() yields at that late stage.
TestBase::~TestBase() {
	if (names_at_destruction) {
		names_at_destruction->push_back(String(class_name_ref()).utf8().get_data());
	}
}

// True claims the name, false leaves it to other handlers. The value is dropped: after writing 9
// to "dyn", _get still answers 1.
bool TestBase::_set(const StringName &p_name, const Variant &p_value) {
	(void)p_value;
	if (p_name == "dyn" || p_name == "shared_hook") {
		trace("TestBase _set " + text_of(p_name));
		return true;
	}
	return false;
}

bool TestBase::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name == "dyn") {
		r_ret = 1;
		return true;
	}
	// TestDerived answers the same name with "derived", so the value read back tells which class's
	// hook replied.
	if (p_name == "shared_hook") {
		r_ret = "base";
		return true;
	}
	return false;
}

// "shared_hook" is left out of the list although _set and _get accept it.
void TestBase::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "dyn"));
}

void TestBase::_notification(int p_what) {
	trace("TestBase " + std::to_string(p_what));
	if (p_what == NOTIFICATION_PREDELETE && keep_alive_once) {
		// The flag is cleared before the deletion is cancelled, so only one deletion is refused.
		// The first predelete notification keeps the object alive; the next one finds the flag
		// false and lets it go.
		keep_alive_once = false;
		cancel_deletion();
	}
}

// ---- TestDerived ----

void TestDerived::register_methods() {
	trace("register TestDerived");
	const StringName cls = get_class_static();
	ClassDB::bind_method("take_base", &TestDerived::take_base);
	ClassDB::bind_method("take_ref", &TestDerived::take_ref);
	ClassDB::bind_method("get_last_object", &TestDerived::get_last_object);
	ClassDB::bind_method("make_ref", &TestDerived::make_ref);
	ClassDB::bind_method("set_position", &TestDerived::set_position);
	ClassDB::bind_method("get_position", &TestDerived::get_position);
	ClassDB::bind_method("sum13", &TestDerived::sum13);
	ClassDB::bind_method("pick", &TestDerived::pick, "b-default", 2.5);
	ClassDB::bind_method("describe", &TestDerived::describe);
	ClassDB::bind_vararg_method<TestDerived>("echo_args", &TestDerived::echo_args,
			MethodSignature("echo_args", PropertyInfo(Variant::NIL, "first")));

	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "spot"), "set_position", "get_position");
	// Shadows TestBase's "value" with item 1.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "value"), "set_item", "get_item", 1);
	ClassDB::bind_integer_constant(cls, StringName(), "DERIVED_CONST", 8);
	// The second argument is the enum name: empty above for a plain constant, dotted here, and a
	// single word for the two "Plain" values.
	ClassDB::bind_integer_constant(cls, "TestDerived.Mode.Extra", "MODE_A", 0);
	ClassDB::bind_integer_constant(cls, "Plain", "PLAIN_A", 1);
	ClassDB::bind_integer_constant(cls, "Plain", "PLAIN_B", 2);
	ClassDB::add_signal(cls, MethodSignature("derived_signal", PropertyInfo(Variant::INT, "amount")));
}

bool TestDerived::_set(const StringName &p_name, const Variant &p_value) {
	(void)p_value;
	if (p_name == "shared_hook" || p_name == "derived_dyn") {
		trace("TestDerived _set " + text_of(p_name));
		return true;
	}
	return false;
}

bool TestDerived::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name == "shared_hook") {
		r_ret = "derived";
		return true;
	}
	return false;
}

void TestDerived::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "derived_dyn"));
}

void TestDerived::_notification(int p_what) {
	trace("TestDerived " + std::to_string(p_what));
}

// ---- Scripts ----

ScriptInstance *TestScript::instance_create(Object *p_this) {
	TestScriptInstance *instance = new_object<TestScriptInstance>();
	instance->owner = p_this;
	instance->script_ref = RefPtr::share(this);
	return instance;
}

// Both names share one variable: after set("value", 4), get("script_var") gives 4. "value" is also
// a native property of TestBase, so the trace line shows when the script took the write.
bool TestScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "script_var" || p_name == "value") {
		script_var = p_value;
		trace("script set " + text_of(p_name));
		return true;
	}
	return false;
}

bool TestScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	if (p_name == "script_var" || p_name == "value") {
		r_ret = script_var;
		return true;
	}
	return false;
}

void TestScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	p_properties->push_back(PropertyInfo(Variant::INT, "script_var"));
}

// "add" is not reported here, yet call() still answers it with an argument error.
bool TestScriptInstance::has_method(const StringName &p_method) const {
	return p_method == "shared_method" || p_method == "script_only";
}

// Every path writes r_error, so callers can tell success, rejected arguments and an unknown method
// apart. Calling "shared_method" with two arguments traces "script call shared_method 2" and
// returns "script".
Variant TestScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant::CallError &r_error) {
	(void)p_args;
	if (p_method == "shared_method" || p_method == "script_only") {
		trace("script call " + text_of(p_method) + " " + std::to_string(p_argcount));
		r_error.error = Variant::CallError::CALL_OK;
		return "script";
	}
	if (p_method == "add") {
		// A script method that rejects its arguments: the native one must not run.
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

void TestScriptInstance::call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) {
	(void)p_args;
	(void)p_argcount;
	trace("script all " + text_of(p_method));
}

void TestScriptInstance::call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	(void)p_args;
	(void)p_argcount;
	trace("script reversed " + text_of(p_method));
}

void TestScriptInstance::notification(int p_notification) {
	trace("script " + std::to_string(p_notification));
}

// r_valid may be null. When the script declines to answer, the result is an empty String and the
// flag is what tells that apart from real text.
String TestScriptInstance::to_string(bool *r_valid) {
	if (r_valid) {
		*r_valid = answer_to_string;
	}
	return answer_to_string ? String("scripted") : String();
}

// ---- Registration before the first test, teardown after the last ----

namespace {

// True from the start of SetUp until the first release, which makes release_object_model()
// harmless when it runs a second time.
bool object_model_registered = false;

void release_object_model() {
	if (!object_model_registered) {
		return;
	}
	object_model_registered = false;
	// Defaults are dropped while the classes are still registered. The trace is cleared
	// afterwards, which also removes lines added during the cleanup.
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
	clear_object_trace();
	// clear() keeps the capacity; swapping with an empty temporary gives the buffer back to the
	// heap.
	std::vector<std::string>().swap(object_trace());
}

class ObjectModelEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		// A death test's child that leaves through exit() never reaches TearDown; the
		// registry is released on the way out so the leak checkers see a clean exit.
		// The statics it touches are built first, so they are destroyed after it runs.
		RegistrationReports &reports = reports_storage();
		object_trace();
		// Called for its side effect of touching the registry's statics; the result is not needed.
		ClassDB::class_exists("Object");
		object_model_registered = true;
		atexit(release_object_model);
		clear_object_trace();

		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<Resource>();
		ClassDB::register_virtual_class<Script>();

		// The leaf first: its ancestors register on the way, each once.
		ClassDB::register_class<TestLeaf>();
		ClassDB::register_class<TestDerived>();
		ClassDB::register_class<TestBase>();
		// The order is copied out before the trace is cleared. Registering TestDerived and
		// TestBase again after the leaf lets a repeated line reveal a class whose methods were
		// registered twice.
		reports.registration_order = object_trace();
		clear_object_trace();

		ClassDB::register_class<TestRef>();
		ClassDB::register_class<TestOtherRef>();
		ClassDB::register_class<WeakRef>();
		ClassDB::register_virtual_class<TestAbstract>();
		ClassDB::register_class<TestDisabled>();
		ClassDB::set_class_enabled("TestDisabled", false);
		ClassDB::register_custom_instance_class<TestCustom>();
		ClassDB::register_class<TestScript>();

		{
			// Each block has its own capture, so the reports of one bad registration do not mix
			// with another's. They are copied out before the capture goes out of scope.
			ReportCapture capture;
			ClassDB::_add_class2("TestBase", "Object");
			reports.duplicate_class = capture.reports;
		}
		{
			ReportCapture capture;
			ClassDB::_add_class2("TestOrphan", "TestMissingParent");
			reports.missing_parent = capture.reports;
		}
		ClassDB::add_class_fallback("TestOrphan", "TestBase");
		{
			ReportCapture capture;
			// "add" was already bound by TestBase::register_methods(), so this is a second binding
			// of the same name. The returned value is kept along with the reports.
			reports.duplicate_bind_result = ClassDB::bind_method("add", &TestBase::add);
			reports.duplicate_method = capture.reports;
		}
		{
			ReportCapture capture;
			// Three cases share one capture: a class that binds the method itself, one that only
			// inherits it, and a class that was not registered.
			ClassDB::set_method_flags("TestBase", "get_value", METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR);
			ClassDB::set_method_flags("TestDerived", "get_value", METHOD_FLAG_NORMAL);
			ClassDB::set_method_flags("NoSuchClass", "get_value", METHOD_FLAG_NORMAL);
			reports.flags_on_ancestor = capture.reports;
		}
		{
			ReportCapture capture;
			// The name already holds 7, so offering 9 lets a later lookup show which value stayed.
			ClassDB::bind_integer_constant("TestBase", StringName(), "BASE_CONST", 9);
			reports.duplicate_constant = capture.reports;
		}
		{
			ReportCapture capture;
			ClassDB::add_property("NoSuchClass", PropertyInfo(Variant::INT, "x"), "set_x", "get_x");
			ClassDB::add_property_group("NoSuchClass", "Group", "g_");
			ClassDB::add_signal("NoSuchClass", MethodSignature("s"));
			ClassDB::bind_integer_constant("NoSuchClass", StringName(), "C", 1);
			ClassDB::add_virtual_method("NoSuchClass", MethodSignature("v"));
			reports.unknown_class_members = capture.reports;
		}
		// "tst" is given to two classes and TestOtherRef gets two extensions, covering both
		// directions of sharing.
		ClassDB::register_resource_extension("tst", "TestRef");
		ClassDB::register_resource_extension("tst", "TestOtherRef");
		ClassDB::register_resource_extension("oth", "TestOtherRef");
	}

	// The exit handler still runs after this, but finds the flag false and returns at once.
	void TearDown() override {
		release_object_model();
	}
};

// The initializer runs during static initialization, before the tests are started. GoogleTest
// takes ownership of the environment and deletes it, so it must not be deleted here.
const ::testing::Environment *const object_model_environment =
		::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

} // namespace
