/*
 * Checks the Java and JavaScript bridge classes of the headless platform: how they are registered,
 * which singletons they publish and what calls by name answer. One global environment keeps the
 * class records for the whole run, while the fixture makes a new Engine and new singletons for
 * each test and frees them afterwards. Calls by name go through call() with a Variant::CallError,
 * so a test can look at both the returned value and the reported error.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/os/memory.h"
#include "core/pool_arrays.h"
#include "platform/headless/api/api.h"
#include "platform/headless/api/java_class_wrapper.h"
#include "platform/headless/api/javascript.h"
#include "platform/headless/api/jni_singleton.h"
#include "tests/test_utils.h"

namespace {

// The class records are made once for the run, so that none counts against a test.
class BridgeEnvironment : public ::testing::Environment {
public:
	// Object and Reference come ahead of the classes that derive from them. The two virtual
	// registrations are the classes that the tests expect ClassDB to refuse to instance.
	void SetUp() override {
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<JNISingleton>();
		ClassDB::register_class<JavaClass>();
		ClassDB::register_class<JavaClassWrapper>();
		ClassDB::register_virtual_class<JavaScriptObject>();
		ClassDB::register_virtual_class<JavaScript>();
	}
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

// The initializer runs before main, so the environment is known to GoogleTest before any test
// starts. GoogleTest owns and deletes it.
const ::testing::Environment *const bridge_environment =
		::testing::AddGlobalTestEnvironment(new BridgeEnvironment);

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// Calls a method by name with the given arguments, as a script does.
Variant call_by_name(Object *p_object, const char *p_method, std::initializer_list<Variant> p_args,
		Variant::CallError &r_error) {
	// Holds at most eight arguments, which callers must keep to. The pointers refer to the
	// elements of the caller's initializer list, which live until the call has returned.
	const Variant *pointers[8] = {};
	int count = 0;
	for (const Variant &arg : p_args) {
		pointers[count++] = &arg;
	}
	return p_object->call(StringName(p_method), pointers, count, r_error);
}

// Tells a value of type OBJECT that holds no object from a plain null, whose type is NIL. The
// bridge methods answer with one or the other, and the tests keep the two apart.
bool holds_no_object(const Variant &p_value) {
	return p_value.get_type() == Variant::OBJECT && p_value.get_validated_object() == nullptr;
}

class BridgeRegistrationTest : public ::testing::Test {
protected:
	Engine *engine = nullptr;

	void SetUp() override {
		// The engine must exist before the registrations, since the singletons they make are
		// looked up in it by name.
		engine = new_object<Engine>();
		register_java_bridge_classes();
		register_javascript_bridge_classes();
	}
	void TearDown() override {
		// As cleanup does: the wrapper first, then the browser bridge.
		if (JavaClassWrapper::get_singleton()) {
			// Each singleton is fetched again and tested for null, so the teardown also works when
			// a registration made none. The engine goes last, after the objects published in it.
			free_object(JavaClassWrapper::get_singleton());
		}
		if (JavaScript::get_singleton()) {
			free_object(JavaScript::get_singleton());
		}
		free_object(engine);
	}
};

} // namespace

TEST_F(BridgeRegistrationTest, PublishesBothSingletonsAndTheClassKinds) {
	ASSERT_NE(JavaClassWrapper::get_singleton(), nullptr);
	ASSERT_NE(JavaScript::get_singleton(), nullptr);
	EXPECT_EQ(engine->get_singleton_object("JavaClassWrapper"), JavaClassWrapper::get_singleton());
	EXPECT_EQ(engine->get_singleton_object("JavaScript"), JavaScript::get_singleton());

	const struct {
		const char *name;
		const char *parent;
		bool can_instance;
	} rows[] = {
		{ "JNISingleton", "Object", true },
		{ "JavaClass", "Reference", true },
		{ "JavaClassWrapper", "Object", true },
		{ "JavaScriptObject", "Reference", false },
		{ "JavaScript", "Object", false },
	};
	for (const auto &row : rows) {
		// A null record ends the test at once, because the next line reads through the pointer.
		const ClassDB::ClassRecord *record = ClassDB::get_class_record(row.name);
		ASSERT_NE(record, nullptr) << row.name;
		EXPECT_TRUE(record->is_exposed) << row.name;
		EXPECT_EQ(text(ClassDB::get_parent_class(row.name)), row.parent) << row.name;
		EXPECT_EQ(ClassDB::can_instance(row.name), row.can_instance) << row.name;
	}
	// Beyond what can_instance reports, an actual attempt must give null as well.
	EXPECT_EQ(ClassDB::instance("JavaScript"), nullptr);
	EXPECT_EQ(ClassDB::instance("JavaScriptObject"), nullptr);

	// The browser methods in their order.
	for (const char *method : { "eval", "get_interface", "create_callback", "create_object", "download_buffer" }) {
		EXPECT_TRUE(ClassDB::has_method("JavaScript", method)) << method;
	}
	EXPECT_TRUE(ClassDB::has_method("JavaClassWrapper", "wrap"));
}

TEST_F(BridgeRegistrationTest, BrowserCallsAnswerNothing) {
	JavaScript *javascript = JavaScript::get_singleton();
	Variant::CallError error;
	// eval and download_buffer answer with a plain null, while get_interface and create_callback
	// answer with an object value that is empty.
	EXPECT_EQ(call_by_name(javascript, "eval", { String("1 + 1") }, error).get_type(), Variant::NIL);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(call_by_name(javascript, "eval", { String("x"), true }, error).get_type(), Variant::NIL);
	EXPECT_TRUE(holds_no_object(call_by_name(javascript, "get_interface", { String("console") }, error)));
	EXPECT_TRUE(holds_no_object(call_by_name(javascript, "create_callback", { Variant(javascript), String("f") }, error)));
	EXPECT_EQ(call_by_name(javascript, "download_buffer", { Variant(PoolByteArray()), String("a.bin") }, error).get_type(),
			Variant::NIL);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
}

// Each row gives an argument count, the arguments and the error wanted. The number 5 in place of a
// class name must be refused with STRING as the expected type, while further arguments after a
// valid name are accepted. In every row the result is an empty object value, whether or not the
// call succeeded.
TEST_F(BridgeRegistrationTest, CreateObjectChecksItsFirstArgument) {
	JavaScript *javascript = JavaScript::get_singleton();
	const struct {
		int count;
		Variant args[3];
		Variant::CallError::Error error;
		Variant::Type expected;
	} rows[] = {
		{ 0, {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, Variant::NIL },
		{ 1, { 5 }, Variant::CallError::CALL_INVALID_ARGUMENT, Variant::STRING },
		{ 1, { String("Date") }, Variant::CallError::CALL_OK, Variant::NIL },
		{ 3, { String("Array"), 1, 2 }, Variant::CallError::CALL_OK, Variant::NIL },
	};
	for (const auto &row : rows) {
		Variant::CallError error;
		// All three pointers are valid in every row, since unused slots hold default Variants;
		// row.count alone decides how many the call sees.
		const Variant *pointers[3] = { &row.args[0], &row.args[1], &row.args[2] };
		const Variant result = javascript->call(StringName("create_object"), pointers, row.count, error);
		EXPECT_EQ(error.error, row.error) << row.count;
		EXPECT_EQ(error.detail, 0);
		// The expected type is compared only for a wrong argument; the other rows put NIL there as
		// a filler.
		if (row.error == Variant::CallError::CALL_INVALID_ARGUMENT) {
			EXPECT_EQ(error.expected_type, row.expected);
		}
		EXPECT_TRUE(holds_no_object(result));
	}
}

TEST_F(BridgeRegistrationTest, JavaWrapFindsNoClassAndJavaClassesAnswerEveryName) {
	Variant::CallError error;
	EXPECT_TRUE(holds_no_object(call_by_name(JavaClassWrapper::get_singleton(), "wrap", { String("java.lang.String") }, error)));

	Object *java_class = ClassDB::instance("JavaClass");
	ASSERT_NE(java_class, nullptr);
	Variant holder(java_class); // Counted: the value owns the new object.
	for (const char *method : { "valueOf", "get_reference_count", "free", "" }) {
		Variant::CallError untouched;
		// The error is filled with values that a successful call would not leave behind. Finding
		// both unchanged afterwards shows that the call on a JavaClass writes nothing to it, not
		// even CALL_OK.
		untouched.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		untouched.detail = 77;
		const Variant result = call_by_name(java_class, method, { 1, String("a") }, untouched);
		EXPECT_EQ(result.get_type(), Variant::NIL) << method;
		EXPECT_EQ(untouched.error, Variant::CallError::CALL_INSTANCE_IS_NULL) << method;
		EXPECT_EQ(untouched.detail, 77) << method;
	}
	// The loop also called "free" by name. That the holder still finds a live Reference shows that
	// the name was answered like the others and did not delete the object.
	EXPECT_NE(Object::cast_to<Reference>(holder.get_validated_object()), nullptr);
}

TEST_F(BridgeRegistrationTest, AJNISingletonIsAPlainObject) {
	Object *jni = ClassDB::instance("JNISingleton");
	ASSERT_NE(jni, nullptr);
	Variant::CallError error;
	// In contrast to a JavaClass, an unknown name is reported here as an invalid method, and
	// get_class is answered with the class's name.
	call_by_name(jni, "no_such_method", {}, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);
	const Variant cls = call_by_name(jni, "get_class", {}, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(text(cls), "JNISingleton");
	EXPECT_TRUE(jni->is_class("Object"));
	// The parent class is Object, not Reference, so no count frees the instance and the test has
	// to.
	free_object(jni);
}

TEST_F(BridgeRegistrationTest, ALaterJavaClassWrapperLeavesTheFirstTheSingleton) {
	JavaClassWrapper *first = JavaClassWrapper::get_singleton();
	// A script makes and frees its own wrapper; the engine's stays valid for cleanup.
	Object *made_by_script = ClassDB::instance("JavaClassWrapper");
	ASSERT_NE(made_by_script, nullptr);
	EXPECT_EQ(JavaClassWrapper::get_singleton(), first);
	// Freeing the later wrapper must not clear the singleton pointer, which still belongs to the
	// first.
	free_object(made_by_script);
	EXPECT_EQ(JavaClassWrapper::get_singleton(), first);
	EXPECT_EQ(engine->get_singleton_object("JavaClassWrapper"), first);

	// Registering again makes no second wrapper that nobody would delete.
	const int objects = ObjectDB::get_object_count();
	register_java_bridge_classes();
	EXPECT_EQ(ObjectDB::get_object_count(), objects);
	EXPECT_EQ(JavaClassWrapper::get_singleton(), first);
}

TEST_F(BridgeRegistrationTest, ASecondJavaScriptIsReportedAndTheFirstStays) {
	JavaScript *first = JavaScript::get_singleton();
	// The capture has to exist before the second object is made, since the constructor is what
	// reports.
	ReportCapture capture;
	JavaScript *second = new_object<JavaScript>();
	second->post_initialize();
	// Stops the test when nothing was captured, so that last() is read only when there is a
	// report.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"singleton != nullptr\" is true.");
	EXPECT_EQ(capture.last().function, "JavaScript");
	EXPECT_EQ(capture.last().file, "platform/javascript/api/api");
	EXPECT_EQ(JavaScript::get_singleton(), first);
	free_object(second);
	EXPECT_EQ(JavaScript::get_singleton(), first);
}
