#include <gtest/gtest.h>

#include <string>

#include "core/class_db.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "core/reference.h"
#include "core/string_name.h"
#include "tests/core/variant_test_support.h"
#include "tests/test_utils.h"

TEST(ObjectDB, IdsNameLiveObjectsOnly) {
	const int before = ObjectDB::get_object_count();
	PlainObject *a = new_object<PlainObject>();
	PlainObject *b = new_object<PlainObject>();
	EXPECT_NE(a->get_instance_id(), 0u);
	EXPECT_GT(b->get_instance_id(), a->get_instance_id());
	EXPECT_EQ(ObjectDB::get_object_count(), before + 2);
	EXPECT_EQ(ObjectDB::get_instance(a->get_instance_id()), a);
	EXPECT_TRUE(ObjectDB::instance_validate(a));

	const ObjectID a_id = a->get_instance_id();
	const Object *a_address = a;
	free_object(a);
	EXPECT_EQ(ObjectDB::get_instance(a_id), nullptr);
	EXPECT_FALSE(ObjectDB::instance_validate(a_address));
	EXPECT_EQ(ObjectDB::get_instance(0), nullptr);
	EXPECT_FALSE(ObjectDB::instance_validate(nullptr));
	EXPECT_EQ(ObjectDB::get_object_count(), before + 1);
	free_object(b);
	EXPECT_EQ(ObjectDB::get_object_count(), before);
}

TEST(Object, BaseHooksKnowNothing) {
	Object object;
	EXPECT_EQ(utf8(object.get_class()), "Object");
	EXPECT_EQ(utf8(object.to_string()), "[Object:" + std::to_string(object.get_instance_id()) + "]");

	Variant::CallError error;
	const Variant result = object.call("anything", nullptr, 0, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(result.get_type(), Variant::NIL);

	bool valid = true;
	EXPECT_EQ(object.get_keyed(1, &valid).get_type(), Variant::NIL);
	EXPECT_FALSE(valid);
	valid = true;
	object.set_keyed(1, 2, &valid);
	EXPECT_FALSE(valid);
	Variant out = 5;
	EXPECT_FALSE(object.dispatch_get("x", out));
	EXPECT_EQ(out, Variant(5));
	EXPECT_FALSE(object.dispatch_set("x", 1));

	EXPECT_EQ(Object::cast_to<Reference>(&object), nullptr);
	EXPECT_EQ(Object::cast_to<Object>(&object), &object);
	EXPECT_EQ(Object::cast_to<Reference>(static_cast<Object *>(nullptr)), nullptr);
}

TEST(Object, ScriptReferenceIsCounted) {
	Object object;
	Ref<CountedProbe> script(new_object<CountedProbe>());
	object.set_script(RefPtr::share(script.ptr()));
	EXPECT_EQ(script->get_reference_count(), 2u);
	object.set_script(object.get_script()); // the same script: nothing changes
	EXPECT_EQ(script->get_reference_count(), 2u);
	object.set_script(RefPtr());
	EXPECT_EQ(script->get_reference_count(), 1u);
}

TEST(RefPtr, SharesCountsLikeAHandle) {
	int destroyed = 0;
	CountedProbe *probe = new_object<CountedProbe>(&destroyed);
	Ref<CountedProbe> first(probe);
	RefPtr a = RefPtr::share(probe);
	RefPtr b = a;
	RefPtr c;
	c = b;
	c = c;
	EXPECT_EQ(probe->get_reference_count(), 4u);
	EXPECT_EQ(a.get(), probe);
	EXPECT_TRUE(a == c);
	first.unref();
	a.unref();
	b = RefPtr();
	EXPECT_EQ(destroyed, 0);
	EXPECT_TRUE(a.is_null());
	c.unref();
	EXPECT_EQ(destroyed, 1);
	EXPECT_TRUE(RefPtr::share(nullptr).is_null());
}

namespace {

class Creature : public Object {
public:
	String get_class() const override { return "Creature"; }
};

class Plant : public Reference {
public:
	String get_class() const override { return "Plant"; }
};

} // namespace

TEST(ClassDB, MakesObjectsByName) {
	ReportCapture capture;
	ClassDB::add_class("Object", StringName(), nullptr);
	ClassDB::register_class<Creature>("Creature", "Object");
	ClassDB::register_class<Plant>("Plant", "Object");
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(ClassDB::class_exists("Creature"));
	EXPECT_EQ(ClassDB::get_parent_class("Creature"), StringName("Object"));
	EXPECT_TRUE(ClassDB::is_parent_class("Creature", "Object"));
	EXPECT_TRUE(ClassDB::is_parent_class("Creature", "Creature"));
	EXPECT_FALSE(ClassDB::is_parent_class("Object", "Creature"));

	Object *made = ClassDB::instance("Creature");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(utf8(made->get_class()), "Creature");
	free_object(made);
	{
		// A counted object made by name is taken over by its first owner.
		Object *plant = ClassDB::instance("Plant");
		const Variant owner = plant;
		EXPECT_EQ(Object::cast_to<Reference>(plant)->get_reference_count(), 1u);
	}

	EXPECT_EQ(ClassDB::instance("Unknown"), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!ti\" is true. Returned: nullptr");
	EXPECT_EQ(capture.last().file, "core/class_db");
	EXPECT_EQ(capture.last().function, "instance");
	EXPECT_EQ(ClassDB::instance("Object"), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!ti->creation_func\" is true. Returned: nullptr");
	ClassDB::set_class_enabled("Creature", false);
	EXPECT_EQ(ClassDB::instance("Creature"), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"ti->disabled\" is true. Returned: nullptr");

	ClassDB::add_class("Creature", "Object", nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"classes.has(name)\" is true.");
	ClassDB::add_class("Orphan", "Missing", nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!classes.has(ti.inherits)\" is true.");
	EXPECT_FALSE(ClassDB::class_exists("Orphan"));

	ClassDB::cleanup();
	EXPECT_FALSE(ClassDB::class_exists("Creature"));
}
