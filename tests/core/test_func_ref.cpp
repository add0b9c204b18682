/*
 * Tests FuncRef, which pairs a target object with a method name and calls that method later. The
 * tests move through its states: no target, a live target, a freed target and a replaced one. Two
 * ways of calling are contrasted: call_func hands failures back in a CallError, while call_funcv
 * reports them. Targets are either SignalTarget objects that the test frees itself or a counted
 * FuncRef, used to show that the reference does not keep its target alive.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/func_ref.h"
#include "tests/core/test_signals_classes.h"
#include "tests/test_utils.h"

namespace {

// A Ref starts out empty; create_new() gives it an object to hold.
Ref<FuncRef> new_func_ref() {
	Ref<FuncRef> f;
	f.create_new();
	return f;
}

// The object is created by class name, so SignalTarget must be registered in ClassDB beforehand.
// It is not counted, and the tests release it with free_object.
SignalTarget *new_target() {
	return static_cast<SignalTarget *>(ClassDB::instance("SignalTarget"));
}

} // namespace

TEST(FuncRefTest, NewOneHasNoTarget) {
	Ref<FuncRef> f = new_func_ref();
	EXPECT_FALSE(f->is_valid());
	EXPECT_TRUE(f->get_function() == StringName());

	Variant::CallError ce;
	EXPECT_EQ(f->call_func(nullptr, 0, ce).get_type(), Variant::NIL);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INSTANCE_IS_NULL);

	ReportCapture capture;
	EXPECT_EQ(f->call_funcv(Array()).get_type(), Variant::NIL);
	ASSERT_EQ(capture.count(), 1u);
	// This text belongs to a reference that never had a target. After a target has been freed the
	// id is still set, and the failure is the later "!obj" check.
	EXPECT_EQ(capture.last().condition, "Condition \"id == 0\" is true. Returned: Variant()");

	f->set_instance(nullptr);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Parameter \"p_obj\" is null.");
}

TEST(FuncRefTest, CallsTheNamedMethod) {
	Ref<FuncRef> f = new_func_ref();
	SignalTarget *t = new_target();
	f->set_instance(t);
	f->set_function("triple");
	EXPECT_TRUE(f->is_valid());

	const Variant arg = 4;
	// Arguments are passed as an array of pointers to Variants, so arg has to outlive the call.
	// Tripling 4 gives 12.
	const Variant *args[1] = { &arg };
	Variant::CallError ce;
	EXPECT_EQ(int(f->call_func(args, 1, ce)), 12);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);

	Array a;
	a.push_back(5);
	EXPECT_EQ(int(f->call_funcv(a)), 15);

	// Through the registry, as scripts reach it.
	EXPECT_EQ(int(f->call("call_func", 2)), 6);
	EXPECT_TRUE(String(f->get("function")) == "triple");

	// A live target without the method: not valid, and call_func passes the error back.
	f->set_function("missing");
	EXPECT_FALSE(f->is_valid());
	f->call_func(args, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
	free_object(t);
}

TEST(FuncRefTest, AFreedTargetEmptiesEveryCallAndANewOneCanBeSet) {
	Ref<FuncRef> f = new_func_ref();
	SignalTarget *t = new_target();
	f->set_instance(t);
	f->set_function("triple");
	// Nothing tells f about the deletion; it must find out for itself when it is next asked or
	// called.
	free_object(t);
	EXPECT_FALSE(f->is_valid());

	Variant::CallError ce;
	EXPECT_EQ(f->call_func(nullptr, 0, ce).get_type(), Variant::NIL);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INSTANCE_IS_NULL);
	{
		ReportCapture capture;
		EXPECT_EQ(f->call_funcv(Array()).get_type(), Variant::NIL);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!obj\" is true. Returned: Variant()");
	}

	SignalTarget *other = new_target();
	f->set_instance(other);
	// The function name was not set again, so "triple" has survived the change of target.
	EXPECT_TRUE(f->is_valid());
	// A null object keeps the previous target.
	{
		// The capture only takes in the expected report about the null object; its count is not
		// checked.
		ReportCapture capture;
		f->set_instance(nullptr);
	}
	EXPECT_TRUE(f->is_valid());
	free_object(other);
}

TEST(FuncRefTest, DoesNotKeepACountedTargetAlive) {
	Ref<FuncRef> f = new_func_ref();
	Ref<FuncRef> target = new_func_ref();
	// The id is saved while the object exists, because it is the only way to ask about the object
	// after the release.
	const ObjectID id = target->get_instance_id();
	f->set_instance(target.ptr());
	f->set_function("get_function");
	EXPECT_TRUE(f->is_valid());
	// Drops the last counted reference. Had f held one too, the lookup by id would still find the
	// object.
	target.unref();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	EXPECT_FALSE(f->is_valid());
}

TEST(FuncRefTest, ClassIdentityAndProperties) {
	Ref<FuncRef> f = new_func_ref();
	EXPECT_TRUE(f->get_class() == "FuncRef");
	EXPECT_TRUE(f->is_class("Reference"));
	EXPECT_TRUE(f->is_class("Object"));
	List<PropertyInfo> list;
	f->get_property_list(&list);
	const List<PropertyInfo>::Element *category = list.front();
	// The list also contains entries of the parent classes, so the walk searches for the category
	// named FuncRef. The class's own property is expected directly behind it.
	while (category && !(category->get().name == "FuncRef")) {
		category = category->next();
	}
	ASSERT_NE(category, nullptr);
	EXPECT_EQ(category->get().usage, uint32_t(PROPERTY_USAGE_CATEGORY));
	ASSERT_NE(category->next(), nullptr);
	const PropertyInfo &function = category->next()->get();
	EXPECT_TRUE(function.name == "function");
	EXPECT_EQ(function.type, Variant::STRING);
	EXPECT_EQ(function.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
}
