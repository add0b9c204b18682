#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/color.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/node_path.h"
#include "core/os/memory.h"
#include "core/rid.h"
#include "core/script_language.h"
#include "core/string_name.h"
#include "core/vector.h"
#include "tests/core/variant_test_support.h"
#include "tests/test_utils.h"

namespace {

// One value of every type, each holding something (not its default).
Vector<Variant> one_of_each_type() {
	Vector<Variant> values;
	values.push_back(Variant());
	values.push_back(true);
	values.push_back(42);
	values.push_back(2.5);
	values.push_back("text");
	values.push_back(Vector2(1, 2));
	values.push_back(Rect2(1, 2, 3, 4));
	values.push_back(Vector3(1, 2, 3));
	values.push_back(Transform2D(1, 2, 3, 4, 5, 6));
	values.push_back(Plane(1, 2, 3, 4));
	values.push_back(Quat(1, 2, 3, 4));
	values.push_back(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
	values.push_back(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9));
	values.push_back(Transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12)));
	values.push_back(Color(0.5, 0.25, 0, 1));
	values.push_back(NodePath("a/b:c"));
	values.push_back(RID());
	values.push_back(Variant(static_cast<Object *>(nullptr)));
	Dictionary d;
	d[1] = 2;
	values.push_back(d);
	values.push_back(make_array({ 1, "x" }));
	values.push_back(make_pool<uint8_t>({ 1, 2 }));
	values.push_back(make_pool<int>({ 1, 2 }));
	values.push_back(make_pool<real_t>({ 1.5f }));
	values.push_back(make_pool<String>({ "a" }));
	values.push_back(make_pool<Vector2>({ Vector2(1, 2) }));
	values.push_back(make_pool<Vector3>({ Vector3(1, 2, 3) }));
	values.push_back(make_pool<Color>({ Color(1, 0, 0) }));
	return values;
}

} // namespace

TEST(Variant, TypesAreNumberedAndNamedOnce) {
	static const char *const names[] = { "Nil", "bool", "int", "float", "String", "Vector2", "Rect2", "Vector3",
		"Transform2D", "Plane", "Quat", "AABB", "Basis", "Transform", "Color", "NodePath", "RID", "Object",
		"Dictionary", "Array", "PoolByteArray", "PoolIntArray", "PoolRealArray", "PoolStringArray",
		"PoolVector2Array", "PoolVector3Array", "PoolColorArray" };
	ASSERT_EQ(int(Variant::VARIANT_MAX), 27);
	EXPECT_EQ(int(Variant::REAL), 3);
	EXPECT_EQ(int(Variant::_RID), 16);
	EXPECT_EQ(int(Variant::OBJECT), 17);
	EXPECT_EQ(int(Variant::POOL_BYTE_ARRAY), 20);
	EXPECT_EQ(int(Variant::POOL_COLOR_ARRAY), 26);
	for (int i = 0; i < Variant::VARIANT_MAX; i++) {
		EXPECT_EQ(utf8(Variant::get_type_name(i)), names[i]) << i;
	}
	EXPECT_TRUE(Variant::get_type_name(27).empty());
	EXPECT_TRUE(Variant::get_type_name(-1).empty());

	// The values built for every type carry their type number.
	Vector<Variant> values = one_of_each_type();
	ASSERT_EQ(values.size(), 27);
	for (int i = 0; i < values.size(); i++) {
		EXPECT_EQ(int(values[i].get_type()), i);
	}
}

TEST(Variant, RecordIsATagAndSixteenBytes) {
	EXPECT_EQ(sizeof(Variant), 24u);
	// A float is kept as a double, whatever it was built from.
	EXPECT_EQ(Variant(0.1f).operator double(), double(0.1f));
	EXPECT_EQ(Variant(0.1).operator double(), 0.1);
	// Every integer becomes a 64-bit int.
	EXPECT_EQ(Variant(uint8_t(200)).operator int64_t(), 200);
	EXPECT_EQ(Variant(uint64_t(0xFFFFFFFFFFFFFFFFULL)).operator int64_t(), -1);
	EXPECT_EQ(Variant(int16_t(-5)).get_type(), Variant::INT);
}

// Only the four math types larger than the payload take a block of their own, and it
// belongs to the value alone.
TEST(Variant, BoxedTypesOwnOneBlock) {
	const uint64_t base = Memory::get_live_blocks();
	{
		Variant v2(Vector2(1, 2));
		Variant r(Rect2(1, 2, 3, 4));
		Variant q = Quat();
		Variant c = Color();
		EXPECT_EQ(Memory::get_live_blocks(), base);
	}
	const Variant boxed[] = { Transform2D(), AABB(), Basis(), Transform() };
	EXPECT_EQ(Memory::get_live_blocks(), base + 4);
	for (const Variant &b : boxed) {
		Variant copy = b;
		EXPECT_EQ(Memory::get_live_blocks(), base + 5);
		EXPECT_EQ(copy, b);
	}
	EXPECT_EQ(Memory::get_live_blocks(), base + 4);

	// Same-type assignment reuses the destination's block.
	Variant t = Transform();
	const uint64_t with_t = Memory::get_live_blocks();
	t = Variant(Transform(Basis(), Vector3(1, 2, 3)));
	EXPECT_EQ(Memory::get_live_blocks(), with_t);
	EXPECT_EQ(t.operator Transform().origin, Vector3(1, 2, 3));
	// Another type frees it.
	t = 5;
	EXPECT_EQ(Memory::get_live_blocks(), with_t - 1);
}

TEST(Variant, SelfAssignmentChangesNothing) {
	Vector<Variant> values = one_of_each_type();
	for (int i = 0; i < values.size(); i++) {
		Variant v = values[i];
		const uint64_t blocks = Memory::get_live_blocks();
		Variant &same = v;
		v = same;
		EXPECT_EQ(Memory::get_live_blocks(), blocks) << i;
		EXPECT_EQ(int(v.get_type()), i);
		EXPECT_TRUE(v.deep_equal(values[i])) << i;
	}
}

TEST(Variant, AssignmentBetweenEveryPairOfTypes) {
	// Every type into every other: what was held is released, the new value copied.
	const uint64_t base = Memory::get_live_blocks();
	{
		Vector<Variant> values = one_of_each_type();
		const uint64_t with_values = Memory::get_live_blocks();
		for (int from = 0; from < values.size(); from++) {
			for (int to = 0; to < values.size(); to++) {
				Variant target = values[to];
				target = values[from];
				EXPECT_EQ(int(target.get_type()), from);
				EXPECT_TRUE(target.deep_equal(values[from])) << from << " into " << to;
			}
		}
		EXPECT_EQ(Memory::get_live_blocks(), with_values);
	}
	EXPECT_EQ(Memory::get_live_blocks(), base);
}

TEST(Variant, ReleasingTheLastShareFreesTheStorage) {
	const uint64_t base = Memory::get_live_blocks();
	Variant v = String("only here");
	EXPECT_GT(Memory::get_live_blocks(), base);
	v = 1;
	EXPECT_EQ(Memory::get_live_blocks(), base);

	// Copies of text share one buffer.
	Variant a = String("shared");
	const uint64_t one = Memory::get_live_blocks();
	Variant b = a;
	EXPECT_EQ(Memory::get_live_blocks(), one);
	b.clear();
	EXPECT_EQ(b.get_type(), Variant::NIL);
	EXPECT_EQ(text(a), "shared");
}

TEST(Variant, PooledArraysCopyOnWriteWhileArraysShare) {
	PoolIntArray pool = make_pool<int>({ 1, 2, 3 });
	Variant a = pool;
	Variant b = a;
	PoolIntArray through_b = b;
	through_b.set(0, 10);
	b = through_b;
	EXPECT_EQ(a.operator PoolIntArray()[0], 1);
	EXPECT_EQ(b.operator PoolIntArray()[0], 10);

	Variant x = make_array({ 1 });
	Variant y = x;
	Array through_y = y;
	through_y.push_back(2);
	EXPECT_EQ(x.operator Array().size(), 2);
}

TEST(Variant, CountedObjectsAreKeptAliveByValues) {
	int destroyed = 0;
	{
		// A value can be the first owner of a new object: it takes over the initial count.
		CountedProbe *probe = new_object<CountedProbe>(&destroyed);
		Variant v = static_cast<Object *>(probe);
		EXPECT_EQ(probe->get_reference_count(), 1u);
		Variant w = v;
		EXPECT_EQ(probe->get_reference_count(), 2u);
		v = 5; // as good as gone for v
		EXPECT_EQ(probe->get_reference_count(), 1u);
		EXPECT_EQ(destroyed, 0);
		EXPECT_EQ(w.get_validated_object(), probe);
		w = Variant(); // the last count
		EXPECT_EQ(destroyed, 1);
	}
	{
		// From a handle: the value holds a count of its own and outlives the handle.
		Ref<CountedProbe> handle(new_object<CountedProbe>(&destroyed));
		Variant v = handle;
		EXPECT_EQ(handle->get_reference_count(), 2u);
		CountedProbe *raw = handle.ptr();
		handle.unref();
		EXPECT_EQ(destroyed, 1);
		EXPECT_EQ(raw->get_reference_count(), 1u);
		EXPECT_EQ(v.operator Object *(), raw);
	}
	EXPECT_EQ(destroyed, 2);

	// Null, an empty handle and a plain object hold no count.
	Ref<CountedProbe> empty;
	EXPECT_TRUE(Variant(empty).operator RefPtr().is_null());
	EXPECT_TRUE(Variant(static_cast<Object *>(nullptr)).operator RefPtr().is_null());
	PlainObject plain;
	EXPECT_TRUE(Variant(&plain).operator RefPtr().is_null());
	EXPECT_EQ(Variant(empty).get_type(), Variant::OBJECT);
}

namespace {

class TextHolder : public Reference {
public:
	int *destroyed = nullptr;
	String text;
	TextHolder(int *p_destroyed, const String &p_text) :
			destroyed(p_destroyed), text(p_text) {}
	~TextHolder() override { (*destroyed)++; }
};

} // namespace

// A String temporary gives its buffer to the value, in construction and in assignment
// over every kind of old contents; a String that is not a temporary is shared as before.
TEST(Variant, TextTemporariesAreTakenOverNotShared) {
	String made = String("take") + String::from_int64(7);
	const CharType *buffer = made.ptr();
	Variant v(std::move(made));
	EXPECT_TRUE(made.empty());
	EXPECT_EQ(String(v), "take7");
	EXPECT_EQ(String(v).ptr(), buffer);

	Variant old_contents[] = { Variant(), Variant(3), Variant("old text"), Variant(Transform()), Variant(Array()) };
	const uint64_t base = Memory::get_live_blocks();
	for (Variant &w : old_contents) {
		String next = String("next") + String::from_int64(w.get_type());
		const String expected = String("next") + String::from_int64(w.get_type());
		const CharType *next_buffer = next.ptr();
		w = std::move(next);
		EXPECT_TRUE(next.empty());
		EXPECT_EQ(w.get_type(), Variant::STRING);
		EXPECT_EQ(String(w), expected);
		EXPECT_EQ(String(w).ptr(), next_buffer);
	}
	// Five new texts; the old text, the box and the array block are gone.
	EXPECT_EQ(Memory::get_live_blocks(), base + 2);

	String kept = String("kept") + String::from_int64(1);
	Variant shared;
	shared = kept;
	EXPECT_EQ(String(shared), "kept1");
	EXPECT_EQ(kept, "kept1");
	EXPECT_EQ(String(shared).ptr(), kept.ptr());
}

// The old contents of the value may be what keeps the text alive: they are released only
// once the text is in place.
TEST(Variant, TextTakenFromInsideTheOldContents) {
	int destroyed = 0;
	Variant v = static_cast<Object *>(new_object<TextHolder>(&destroyed, String("inner") + String::from_int64(2)));
	TextHolder *holder = static_cast<TextHolder *>(v.operator Object *());
	v = std::move(holder->text);
	EXPECT_EQ(destroyed, 1);
	EXPECT_EQ(String(v), "inner2");
}

// A value of a plain object does not keep it alive; once the object is freed the value
// behaves as the null object everywhere, and the freed object is never touched (the
// sanitizer build would report a read of it).
TEST(Variant, FreedPlainObjectBehavesAsNull) {
	PlainObject *object = new_object<PlainObject>();
	const Variant v = object;
	const Variant null_object = static_cast<Object *>(nullptr);
	EXPECT_EQ(v.get_validated_object(), object);
	EXPECT_FALSE(v.is_zero());
	EXPECT_EQ(text(v).substr(0, 13), "[PlainObject:");
	const ObjectID id = object->get_instance_id();
	free_object(object);

	EXPECT_TRUE(v.is_freed_object());
	EXPECT_EQ(v.get_object_instance_id(), id);
	EXPECT_EQ(v.get_validated_object(), nullptr);
	EXPECT_EQ(v.operator Object *(), nullptr);
	EXPECT_TRUE(v.is_zero());
	EXPECT_FALSE(v.truth_value());
	EXPECT_EQ(text(v), "[Deleted Object]");
	EXPECT_EQ(v.hash(), null_object.hash());
	EXPECT_TRUE(v == null_object);
	EXPECT_TRUE(v.deep_equal(null_object));
	EXPECT_FALSE(v < null_object);
	EXPECT_FALSE(v.operator RID().is_valid());
	EXPECT_TRUE(v.operator RefPtr().is_null());
	Variant copy = v;
	copy = v;
	EXPECT_TRUE(copy.is_freed_object());
}

// A new object that gets the freed one's address is not mistaken for it: liveness is
// asked by id.
TEST(Variant, FreedObjectIsNotConfusedWithItsSuccessor) {
	PlainObject *first = new_object<PlainObject>();
	const Variant v = first;
	free_object(first);
	PlainObject *second = new_object<PlainObject>();
	EXPECT_EQ(v.get_validated_object(), nullptr);
	EXPECT_EQ(Variant(second).get_validated_object(), second);
	free_object(second);
}

TEST(Variant, ZeroAndTruthOfEveryType) {
	struct Case {
		Variant value;
		bool zero;
	};
	const double nan = std::numeric_limits<double>::quiet_NaN();
	PoolIntArray empty_pool;
	PoolIntArray resized_empty = make_pool<int>({ 1 });
	resized_empty.resize(0);
	PlainObject plain;
	const Case cases[] = {
		{ Variant(), true },
		{ false, true },
		{ true, false },
		{ 0, true },
		{ -1, false },
		{ 0.0, true },
		{ -0.0, true },
		{ nan, false },
		{ String(), true },
		{ "0", false },
		{ Vector2(), true },
		{ Vector2(0, 1), false },
		{ Rect2(), true },
		{ Rect2(0, 0, 0, 1), false },
		{ Vector3(), true },
		{ Transform2D(), true },
		{ Transform2D(0, 0, 0, 0, 0, 0), false },
		{ Plane(), true },
		{ Quat(), true },
		{ Quat(0, 0, 0, 0), false },
		{ AABB(), true },
		{ Basis(), true },
		{ Basis(0, 0, 0, 0, 0, 0, 0, 0, 0), false },
		{ Transform(), true },
		{ Transform(Basis(), Vector3(0, 0, 1)), false },
		{ Color(0, 0, 0, 1), true },
		{ Color(0, 0, 0, 0), false },
		{ NodePath(), true },
		{ NodePath("a"), false },
		{ RID(), true },
		{ Variant(static_cast<Object *>(nullptr)), true },
		{ Variant(&plain), false },
		{ Dictionary(), true },
		{ Array(), true },
		{ make_array({ Variant() }), false },
		{ empty_pool, true },
		{ resized_empty, true },
		{ make_pool<uint8_t>({ 0 }), false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.value.is_zero(), c.zero) << text(c.value) << " of type " << utf8(Variant::get_type_name(c.value.get_type()));
		EXPECT_EQ(c.value.truth_value(), !c.zero);
		EXPECT_EQ(c.value.operator bool(), !c.zero);
	}
}

TEST(Variant, PlanesBecomeAnArrayOfPlaneValues) {
	Vector<Plane> planes;
	planes.push_back(Plane(1, 0, 0, 1));
	planes.push_back(Plane(0, 1, 0, 2));
	planes.push_back(Plane(0, 0, 1, 3));
	const Variant v = planes;
	ASSERT_EQ(v.get_type(), Variant::ARRAY);
	const Array a = v;
	ASSERT_EQ(a.size(), 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(a[i].get_type(), Variant::PLANE);
		EXPECT_EQ(a[i].operator Plane(), planes[i]);
	}
	PoolVector<Plane> pooled;
	pooled.push_back(Plane(1, 2, 3, 4));
	EXPECT_EQ(Variant(pooled).operator Array()[0].operator Plane(), Plane(1, 2, 3, 4));
}

// Assigning to a value from something that only the value itself keeps alive: the
// source is copied before the old contents go (the sanitizer build catches a use after
// free).
TEST(Variant, AssignmentFromInsideTheOldContents) {
	{
		// A String replaces the Array that holds it.
		Variant holder = make_array({ String("inner text") });
		const Variant &element = holder.operator Array()[0]; // no count of its own
		holder = element;
		EXPECT_EQ(text(holder), "inner text");
	}
	{
		// An Array replaces the Array that holds it.
		Variant holder = make_array({ make_array({ 7 }) });
		const Variant &element = holder.operator Array()[0];
		holder = element;
		EXPECT_EQ(text(holder), "[7]");
	}
	{
		// An element that holds the only share of its own array.
		Array a;
		a.push_back(Variant());
		a[0] = a;
		Variant &element = a[0];
		a = Array();
		element = 5; // releases the last share, which destroys the element itself
	}
}

TEST(Variant, DuplicateCopiesContainersOnlyWhenDeep) {
	const Variant inner = make_array({ 1 });
	const Variant outer = make_array({ inner });
	Array shallow = outer.duplicate(false);
	Array deep = outer.duplicate(true);
	Array(inner).push_back(2);
	EXPECT_EQ(text(shallow), "[[1, 2]]");
	EXPECT_EQ(text(deep), "[[1]]");
	EXPECT_EQ(text(Variant(5).duplicate(true)), "5");

	// A container that holds itself is copied down to the depth limit and then shared.
	Array cyclic;
	cyclic.push_back(Variant());
	cyclic[0] = cyclic;
	{
		ReportCapture capture;
		const Array copy = Variant(cyclic).duplicate(true);
		EXPECT_EQ(capture.count(), 1u);
		// A chain of new arrays down to the limit, ending in the original.
		Array level = copy;
		int depth = 0;
		while (level.id() != cyclic.id()) {
			ASSERT_EQ(level.size(), 1);
			level = level[0];
			depth++;
		}
		EXPECT_EQ(depth, Variant::MAX_RECURSION_DEPTH + 1);
	}
	cyclic[0] = Variant(); // breaks the cycle, so that the block is freed
}

TEST(Variant, MakeVariantVector) {
	Vector<Variant> one = make_variant_vector(1);
	ASSERT_EQ(one.size(), 1);
	EXPECT_EQ(one[0], Variant(1));
	Vector<Variant> two = make_variant_vector("a", 2.5);
	ASSERT_EQ(two.size(), 2);
	EXPECT_EQ(text(two[0]), "a");
	EXPECT_EQ(two[1], Variant(2.5));
}

TEST(VariantRef, HandlesFromAndToValues) {
	class Texture : public Reference {};
	class Image : public Reference {};

	Ref<Image> image(new_object<Image>());
	const Variant value = image;
	EXPECT_EQ(image->get_reference_count(), 2u);
	// The wrong class: empty, and the count is as it was.
	Ref<Texture> texture = Ref<Texture>::from_variant(value);
	EXPECT_TRUE(texture.is_null());
	EXPECT_EQ(image->get_reference_count(), 2u);
	// The right class, and a base class.
	Ref<Image> again = Ref<Image>::from_variant(value);
	EXPECT_EQ(again.ptr(), image.ptr());
	EXPECT_EQ(image->get_reference_count(), 3u);
	Ref<Reference> base = Ref<Reference>::from_variant(value);
	EXPECT_EQ(base.ptr(), image.ptr());
	// Nil and a plain object give empty handles.
	EXPECT_TRUE(Ref<Reference>::from_variant(Variant()).is_null());
	PlainObject plain;
	EXPECT_TRUE(Ref<Reference>::from_variant(Variant(&plain)).is_null());

	// A value holding the only other count: the new handle keeps the object alive.
	int destroyed = 0;
	Variant only = static_cast<Object *>(new_object<CountedProbe>(&destroyed));
	Ref<CountedProbe> taken = Ref<CountedProbe>::from_variant(only);
	only = Variant();
	EXPECT_EQ(destroyed, 0);
	EXPECT_EQ(taken->get_reference_count(), 1u);
	taken.unref();
	EXPECT_EQ(destroyed, 1);

	// From an object pointer.
	const Variant from_plain = Ref<Reference>::from_object(&plain);
	EXPECT_EQ(from_plain.get_type(), Variant::OBJECT);
	EXPECT_EQ(from_plain.get_validated_object(), nullptr);
	EXPECT_EQ(Ref<Reference>::from_object(nullptr).get_validated_object(), nullptr);
	CountedProbe *fresh = new_object<CountedProbe>(&destroyed);
	Variant from_fresh = Ref<Reference>::from_object(fresh);
	EXPECT_EQ(fresh->get_reference_count(), 1u);
	EXPECT_EQ(from_fresh.get_validated_object(), fresh);
	from_fresh = Variant();
	EXPECT_EQ(destroyed, 2);
}

// ---- Call errors and vformat ----

namespace {

class ScriptedObject : public Object {
public:
	String get_class() const override { return "Node"; }
};

} // namespace

TEST(VariantCallError, DescribesEachOutcome) {
	ScriptedObject node;
	const Variant arg0 = 1;
	const Variant *args[] = { &arg0 };
	Variant::CallError ce;

	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "foo", args, 1, ce)), "Call OK");

	ce.error = Variant::CallError::CALL_INVALID_METHOD;
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "foo", args, 1, ce)), "'Node::foo': Method not found.");

	ce.error = Variant::CallError::CALL_INVALID_ARGUMENT;
	ce.detail = 0;
	ce.expected_type = Variant::OBJECT;
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "add_child", args, 1, ce)),
			"'Node::add_child': Cannot convert argument 1 from int to Object.");
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "add_child", nullptr, 1, ce)),
			"'Node::add_child': Cannot convert argument 1 from [missing argptr, type unknown] to Object.");
	// An index past the arguments passed is not read.
	ce.detail = 3;
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "add_child", args, 1, ce)),
			"'Node::add_child': Cannot convert argument 4 from [missing argptr, type unknown] to Object.");

	ce.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
	ce.detail = 2;
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "f", args, 3, ce)),
			"'Node::f': Method expected 2 arguments, but called with 3.");
	ce.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "f", args, 1, ce)),
			"'Node::f': Method expected 2 arguments, but called with 1.");
	ce.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, StringName(), args, 1, ce)), "'Node::': Instance is null");
	ce.error = Variant::CallError::Error(99);
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "f", args, 1, ce)), "'Node::f': ");
}

TEST(VariantCallError, NamesTheScriptFileOfResourceTreeScripts) {
	ScriptedObject node;
	Variant::CallError ce;
	ce.error = Variant::CallError::CALL_INVALID_ARGUMENT;
	ce.detail = 0;
	ce.expected_type = Variant::OBJECT;
	const Variant arg0 = 1;
	const Variant *args[] = { &arg0 };

	Ref<Script> script(new_object<Script>());
	script->set_path("res://player.zv");
	node.set_script(RefPtr::share(script.ptr()));
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "add_child", args, 1, ce)),
			"'Node(player.zv)::add_child': Cannot convert argument 1 from int to Object.");

	// A built-in script (its path holds "::") or no path: no file named.
	script->set_path("res://scene.tscn::3");
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "f", args, 1, ce)).substr(0, 10), "'Node::f':");
	script->set_path("");
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "f", args, 1, ce)).substr(0, 10), "'Node::f':");

	// A counted object that is not a script names nothing either.
	Ref<Resource> not_a_script(new_object<Resource>());
	not_a_script->set_path("res://x.zv");
	node.set_script(RefPtr::share(not_a_script.ptr()));
	EXPECT_EQ(utf8(Variant::describe_call_error(&node, "f", args, 1, ce)).substr(0, 10), "'Node::f':");
	node.set_script(RefPtr());
}

TEST(VariantFormat, VformatStopsAtTheFirstNil) {
	ReportCapture capture;
	EXPECT_EQ(utf8(vformat("plain text")), "plain text");
	EXPECT_EQ(utf8(vformat("%d and %s", 1, "two")), "1 and two");
	EXPECT_EQ(capture.count(), 0u);

	// Only the 1 is used: the format wants two values.
	EXPECT_TRUE(vformat("%d %d", 1, Variant(), 3).empty());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"error\" is true. Returned: String()");
	EXPECT_EQ(capture.last().function, "vformat");
	EXPECT_EQ(capture.last().file, "core/variant");
	EXPECT_EQ(capture.last().line, 3119);
}
