#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/reference.h"
#include "tests/core/test_object_classes.h"

namespace {

// A weak reference made the way the script layer makes one: through the registry.
Ref<WeakRef> make_weak() {
	Object *made = ClassDB::instance("WeakRef");
	WeakRef *weak = Object::cast_to<WeakRef>(made);
	EXPECT_NE(weak, nullptr);
	return Ref<WeakRef>(weak);
}

Variant call_get_ref(const Ref<WeakRef> &p_weak) {
	Variant::CallError error;
	Variant result = p_weak->call("get_ref", nullptr, 0, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	return result;
}

} // namespace

TEST(WeakRefClass, NamesAndPropertyList) {
	Ref<WeakRef> weak = make_weak();
	EXPECT_EQ(weak->get_class(), "WeakRef");
	EXPECT_TRUE(weak->is_class("WeakRef"));
	EXPECT_TRUE(weak->is_class("Reference"));
	EXPECT_TRUE(weak->is_class("Object"));
	EXPECT_FALSE(weak->is_class("Resource"));
	EXPECT_TRUE(ClassDB::has_method("WeakRef", "get_ref", true));
	// Scripts read the target; only the code that made the weak reference sets it.
	EXPECT_FALSE(ClassDB::has_method("WeakRef", "set_obj"));
	EXPECT_FALSE(ClassDB::has_method("WeakRef", "set_ref"));

	List<PropertyInfo> list;
	weak->get_property_list(&list);
	bool reference_category = false;
	bool weak_category = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().usage == PROPERTY_USAGE_CATEGORY && e->get().name == "Reference") {
			reference_category = true;
		}
		if (e->get().usage == PROPERTY_USAGE_CATEGORY && e->get().name == "WeakRef") {
			weak_category = true;
		}
	}
	EXPECT_TRUE(reference_category);
	EXPECT_TRUE(weak_category);
}

TEST(WeakRefClass, EmptyAndGoneTargetsGiveNil) {
	Ref<WeakRef> weak = make_weak();
	EXPECT_EQ(call_get_ref(weak).get_type(), Variant::NIL);

	Ref<TestRef> target(new_object<TestRef>());
	weak->set_ref(target);
	EXPECT_EQ(call_get_ref(weak).get_type(), Variant::OBJECT);
	target.unref();
	EXPECT_EQ(call_get_ref(weak).get_type(), Variant::NIL);

	weak->set_ref(Ref<Reference>());
	EXPECT_EQ(call_get_ref(weak).get_type(), Variant::NIL);

	Object *plain = new_object<TestBase>();
	weak->set_obj(plain);
	free_object(plain);
	EXPECT_EQ(call_get_ref(weak).get_type(), Variant::NIL);
	weak->set_obj(nullptr);
	EXPECT_EQ(call_get_ref(weak).get_type(), Variant::NIL);
}

TEST(WeakRefClass, PlainTargetIsReturnedWithoutCounting) {
	Ref<WeakRef> weak = make_weak();
	TestBase *plain = new_object<TestBase>();
	weak->set_obj(plain);
	{
		Variant value = call_get_ref(weak);
		EXPECT_EQ(value.operator Object *(), plain);
	}
	free_object(plain);
}

TEST(WeakRefClass, CountedTargetLivesWhileTheValueDoes) {
	Ref<WeakRef> weak = make_weak();
	Ref<TestRef> target(new_object<TestRef>());
	TestRef *raw = target.ptr();
	weak->set_ref(target);
	EXPECT_EQ(raw->get_reference_count(), 1u); // the weak reference holds no count

	Variant value = call_get_ref(weak);
	EXPECT_EQ(raw->get_reference_count(), 2u);
	target.unref();
	// Still alive: the value owns it now.
	EXPECT_EQ(ObjectDB::get_instance(raw->get_instance_id()), raw);
	EXPECT_EQ(raw->get_reference_count(), 1u);
	const ObjectID id = raw->get_instance_id();
	value = Variant();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	EXPECT_EQ(call_get_ref(weak).get_type(), Variant::NIL);
}

// Reading a weak reference to an object that nobody owns yet must not make the reader its
// first owner: dropping the value would delete an object its creator still holds.
TEST(WeakRefClass, UnownedTargetIsNotTakenOver) {
	Ref<WeakRef> weak = make_weak();
	TestRef *raw = new_object<TestRef>();
	raw->post_initialize();
	weak->set_obj(raw);
	{
		Variant value = call_get_ref(weak);
		EXPECT_EQ(value.operator Object *(), raw);
		EXPECT_EQ(raw->get_reference_count(), 2u);
	}
	EXPECT_EQ(ObjectDB::get_instance(raw->get_instance_id()), raw);
	EXPECT_EQ(raw->get_reference_count(), 1u);
	EXPECT_FALSE(raw->is_referenced());

	// The creator can still hand it to its first owner, who deletes it as usual.
	const ObjectID id = raw->get_instance_id();
	Ref<TestRef> owner(raw);
	EXPECT_EQ(raw->get_reference_count(), 1u);
	owner.unref();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

// A target whose count already reached 0 (its deletion was held back) is not revived.
TEST(WeakRefClass, TargetAtZeroGivesAnEmptyObjectValue) {
	Ref<WeakRef> weak = make_weak();
	Ref<TestRef> target(new_object<TestRef>());
	TestRef *raw = target.ptr();
	weak->set_ref(target);
	EXPECT_TRUE(raw->unreference());
	EXPECT_EQ(raw->get_reference_count(), 0u);

	Variant value = call_get_ref(weak);
	EXPECT_EQ(value.get_type(), Variant::OBJECT);
	EXPECT_EQ(value.operator Object *(), nullptr);
	EXPECT_EQ(raw->get_reference_count(), 0u);

	target.unref(); // below 0: deletes nothing
	free_object(raw);
}
