#include <gtest/gtest.h>

#include <vector>

#include "core/color.h"
#include "core/dictionary.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/node_path.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/string_name.h"
#include "tests/core/variant_test_helpers.h"

namespace {

typedef Variant V;

// Failed reads are written as this: Nil with the flag false.
const bool FAILS = false;
const bool READS = true;

struct GetCase {
	Variant value;
	Variant key;
	bool ok;
	Variant expected;
};

struct SetCase {
	Variant value;
	Variant key;
	Variant written;
	bool ok;
	Variant after; // the whole value after the write (unchanged when it fails)
};

// An object with one property, "position", read and written through the class chain's
// own hooks, and one keyed entry, 5.
class KeyedProbe : public Object {
public:
	Variant position = Vector2(1, 2);
	mutable int keyed_reads = 0;

	bool dispatch_get(const StringName &p_name, Variant &r_ret) const override {
		if (p_name == StringName("position")) {
			r_ret = position;
			return true;
		}
		return false;
	}
	bool dispatch_set(const StringName &p_name, const Variant &p_value) override {
		if (p_name == StringName("position")) {
			position = p_value;
			return true;
		}
		return false;
	}
	Variant get_keyed(const Variant &p_key, bool *r_valid) const override {
		keyed_reads++;
		bool found = p_key.get_type() == Variant::INT && int(p_key) == 5;
		if (r_valid) {
			*r_valid = found;
		}
		return found ? Variant("five") : Variant();
	}
};

} // namespace

TEST(VariantSetGet, ReadsByKey) {
	const std::vector<GetCase> cases = {
		// Indexes count from the end when negative; floats truncate toward zero.
		{ Vector2(1, 2), -1, READS, 2.0 },
		{ Vector2(1, 2), 2, FAILS, V() },
		{ Vector2(1, 2), -3, FAILS, V() },
		{ Vector2(1, 2), 1.9, READS, 2.0 },
		{ Vector2(1, 2), "y", READS, 2.0 },
		{ Vector2(1, 2), "z", FAILS, V() },
		{ Vector2(1, 2), V(), FAILS, V() },
		{ Vector3(1, 2, 3), 2, READS, 3.0 },
		{ Vector3(1, 2, 3), "z", READS, 3.0 },
		{ Color(0.25, 0.5, 0.75, 1), 0, READS, 0.25 },
		{ Color(0.25, 0.5, 0.75, 1), 0.0, FAILS, V() },
		{ Color(0.25, 0.5, 0.75, 1), -1, READS, 1.0 },
		{ Transform2D(1, 2, 3, 4, 5, 6), 2, READS, Vector2(5, 6) },
		{ Transform2D(1, 2, 3, 4, 5, 6), "y", READS, Vector2(3, 4) },
		{ Transform2D(1, 2, 3, 4, 5, 6), "origin", READS, Vector2(5, 6) },
		{ Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), 0, READS, Vector3(1, 4, 7) },
		{ Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), "z", READS, Vector3(3, 6, 9) },
		{ Transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12)), 1, READS, Vector3(2, 5, 8) },
		{ Transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12)), 3, READS, Vector3(10, 11, 12) },
		{ Transform(Basis(), Vector3(10, 11, 12)), "origin", READS, Vector3(10, 11, 12) },
		{ Transform(Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3()), "basis", READS, Basis(2, 0, 0, 0, 2, 0, 0, 0, 2) },
		{ Rect2(1, 2, 3, 4), "end", READS, Vector2(4, 6) },
		{ Rect2(1, 2, 3, 4), "size", READS, Vector2(3, 4) },
		{ Rect2(1, 2, 3, 4), 0, FAILS, V() },
		{ ::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), "end", READS, Vector3(5, 7, 9) },
		{ Plane(Vector3(0, 1, 0), 5), "normal", READS, Vector3(0, 1, 0) },
		{ Plane(Vector3(0, 1, 0), 5), "y", READS, 1.0 },
		{ Plane(Vector3(0, 1, 0), 5), "d", READS, 5.0 },
		{ Plane(Vector3(0, 1, 0), 5), 0, FAILS, V() },
		{ Quat(1, 2, 3, 4), "w", READS, 4.0 },
		{ Quat(1, 2, 3, 4), 3, FAILS, V() },

		// Colours in 8-bit steps (halves away from zero) and in hue, saturation, value.
		{ Color(1, 0, 0), "h", READS, 0.0 },
		{ Color(1, 0, 0), "s", READS, 1.0 },
		{ Color(1, 0, 0), "v", READS, 1.0 },
		{ Color(1, 0.5, 0), "r8", READS, 255 },
		{ Color(1, 0.5, 0), "g8", READS, 128 },
		{ Color(0, 0, 1), "h", READS, double(4.0f / 6.0f) },
		{ Color(0, 0, 0), "s", READS, 0.0 },

		// Strings by character.
		{ "abc", -1, READS, "c" },
		{ "abc", 3, FAILS, V() },
		{ "abc", "a", FAILS, V() },
		{ "", 0, FAILS, V() },

		// Containers.
		{ make_array({ 10, 20, 30 }), -1, READS, 30 },
		{ make_array({ 10, 20, 30 }), -4, FAILS, V() },
		{ make_array({ 10, 20, 30 }), "0", FAILS, V() },
		{ make_pool<uint8_t>({ 7, 255 }), 1, READS, 255 },
		{ make_pool<int>({ -5 }), 0, READS, -5 },
		{ make_pool<real_t>({ 0.5 }), 0, READS, 0.5 },
		{ make_pool<String>({ "a", "b" }), -1, READS, "b" },
		{ make_pool<Vector2>({ Vector2(1, 2) }), 0, READS, Vector2(1, 2) },
		{ make_pool<Vector3>({ Vector3(1, 2, 3) }), 1, FAILS, V() },
		{ make_pool<Color>({ Color(1, 0, 0) }), 0, READS, Color(1, 0, 0) },
		{ PoolIntArray(), 0, FAILS, V() },

		// Types without parts.
		{ V(), 0, FAILS, V() },
		{ true, 0, FAILS, V() },
		{ 5, 0, FAILS, V() },
		{ 5.0, "x", FAILS, V() },
		{ NodePath("a/b"), 0, FAILS, V() },
		{ RID(), 0, FAILS, V() },
		{ Variant(static_cast<Object *>(nullptr)), "x", FAILS, V() },
	};

	for (size_t i = 0; i < cases.size(); i++) {
		const GetCase &c = cases[i];
		SCOPED_TRACE(::testing::Message() << "case " << i << ": " << text(c.value) << " [" << text(c.key) << "]");
		bool valid = !c.ok;
		Variant got = c.value.get(c.key, &valid);
		EXPECT_EQ(valid, c.ok);
		EXPECT_TRUE(SameValue(got, c.ok ? c.expected : Variant()));
		// The flag is optional.
		EXPECT_TRUE(SameValue(c.value.get(c.key), got));
	}
}

TEST(VariantSetGet, WritesByKey) {
	const std::vector<SetCase> cases = {
		{ Vector2(1, 2), 0, 5, true, Vector2(5, 2) },
		{ Vector2(1, 2), -1, 0.5, true, Vector2(1, 0.5) },
		{ Vector2(1, 2), 2, 5, false, Vector2(1, 2) },
		{ Vector2(1, 2), "x", "5", false, Vector2(1, 2) },
		{ Vector2(1, 2), "y", 7, true, Vector2(1, 7) },
		{ Vector3(1, 2, 3), "z", 9.5, true, Vector3(1, 2, 9.5) },
		{ Rect2(1, 2, 3, 4), "end", Vector2(10, 10), true, Rect2(1, 2, 9, 8) },
		{ Rect2(1, 2, 3, 4), "position", Vector2(0, 0), true, Rect2(0, 0, 3, 4) },
		{ Rect2(1, 2, 3, 4), "size", 5, false, Rect2(1, 2, 3, 4) },
		{ ::AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)), "end", Vector3(4, 5, 6), true, ::AABB(Vector3(1, 1, 1), Vector3(3, 4, 5)) },
		{ Transform2D(), "origin", Vector2(3, 4), true, Transform2D(1, 0, 0, 1, 3, 4) },
		{ Transform2D(), 0, Vector2(2, 0), true, Transform2D(2, 0, 0, 1, 0, 0) },
		{ Transform2D(), 0, Vector3(), false, Transform2D() },
		{ Basis(), "x", Vector3(1, 2, 3), true, Basis(1, 0, 0, 2, 1, 0, 3, 0, 1) },
		{ Basis(), 2, Vector3(7, 8, 9), true, Basis(1, 0, 7, 0, 1, 8, 0, 0, 9) },
		{ Transform(), 3, Vector3(1, 2, 3), true, Transform(Basis(), Vector3(1, 2, 3)) },
		{ Transform(), "basis", Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), true, Transform(Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3()) },
		{ Plane(Vector3(0, 1, 0), 5), "d", "2.5", true, Plane(Vector3(0, 1, 0), 2.5) },
		{ Plane(Vector3(0, 1, 0), 5), "x", 1, true, Plane(Vector3(1, 1, 0), 5) },
		{ Plane(Vector3(0, 1, 0), 5), "normal", Vector3(1, 0, 0), true, Plane(Vector3(1, 0, 0), 5) },
		{ Quat(), "x", 0.5, true, Quat(0.5, 0, 0, 1) },

		// Colours: components, 8-bit steps, and the rebuild from hue, saturation, value.
		{ Color(0, 0, 0), 1, 0.5, true, Color(0, 0.5, 0) },
		{ Color(0, 0, 0), 1.0, 0.5, false, Color(0, 0, 0) },
		{ Color(0, 0, 0), "g8", 51, true, Color(0, 51.0f / 255.0f, 0) },
		{ Color(1, 0, 0, 0.3), "v", 0.5, true, Color(0.5, 0, 0, 0.3) },
		{ Color(1, 0, 0, 1), "h", 0.5, true, Color(0, 1, 1, 1) },
		// A negative hue is the turn of its positive remainder, as in Color.from_hsv.
		{ Color(1, 0, 0, 1), "h", -0.25, true, Color(0.5, 0, 1, 1) },
		{ Color(1, 0, 0, 1), "s", 0, true, Color(1, 1, 1, 1) },

		// Strings: a code replaces the character (0 deletes it), a text is spliced in.
		{ "abc", 0, 66, true, "Bbc" },
		{ "abc", 1, "xyz", true, "axyzc" },
		{ "abc", 1, "", true, "ac" },
		{ "abc", 1, 0, true, "ac" },
		{ "abc", -1, 67.9, true, "abC" },
		{ "abc", 3, "x", false, "abc" },
		{ "abc", 0, Vector2(), false, "abc" },

		// Arrays and pooled arrays.
		{ make_array({ 10, 20, 30 }), 3, 1, false, make_array({ 10, 20, 30 }) },
		{ make_array({ 10, 20, 30 }), -1, "x", true, make_array({ 10, 20, "x" }) },
		{ make_pool<uint8_t>({ 0 }), 0, 300, true, make_pool<uint8_t>({ 44 }) },
		{ make_pool<uint8_t>({ 0 }), 0, -1.5, true, make_pool<uint8_t>({ 255 }) },
		{ make_pool<int>({ 0 }), 0, 2.9, true, make_pool<int>({ 2 }) },
		{ make_pool<real_t>({ 0 }), 0, 3, true, make_pool<real_t>({ 3 }) },
		{ make_pool<String>({ "a" }), 0, 1.5, false, make_pool<String>({ "a" }) },
		{ make_pool<String>({ "a" }), 0, "b", true, make_pool<String>({ "b" }) },
		{ make_pool<Vector2>({ Vector2() }), 0, Vector3(), false, make_pool<Vector2>({ Vector2() }) },
		{ make_pool<Color>({ Color() }), 0, Color(1, 0, 0), true, make_pool<Color>({ Color(1, 0, 0) }) },

		// No parts to write.
		{ 5, 0, 1, false, 5 },
		{ V(), "x", 1, false, V() },
		{ NodePath("a"), 0, "b", false, NodePath("a") },
	};

	for (size_t i = 0; i < cases.size(); i++) {
		const SetCase &c = cases[i];
		SCOPED_TRACE(::testing::Message() << "case " << i << ": " << text(c.value) << " [" << text(c.key)
										  << "] = " << text(c.written));
		Variant target = c.value.duplicate();
		bool valid = !c.ok;
		target.set(c.key, c.written, &valid);
		EXPECT_EQ(valid, c.ok);
		EXPECT_TRUE(SameValue(target, c.after));
	}
}

TEST(VariantSetGet, PooledArrayWritesCopyFirst) {
	PoolIntArray original = make_pool<int>({ 1, 2 });
	Variant shared = original;
	bool valid = false;
	shared.set(0, 9, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(SameValue(shared, make_pool<int>({ 9, 2 })));
	EXPECT_EQ(original.read()[0], 1);
}

TEST(VariantSetGet, DictionaryEntries) {
	Dictionary d;
	d["a"] = 1;
	Variant value = d;

	bool valid = true;
	EXPECT_TRUE(SameValue(value.get("missing", &valid), Variant()));
	EXPECT_FALSE(valid);
	EXPECT_FALSE(d.has("missing"));

	EXPECT_TRUE(SameValue(value.get("a", &valid), 1));
	EXPECT_TRUE(valid);

	// Writes always succeed and reach every handle of the dictionary.
	value.set(Vector2(1, 2), "v", &valid);
	EXPECT_TRUE(valid);
	value.set("a", 3, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(d.size(), 2);
	EXPECT_TRUE(SameValue(d.keys(), make_array({ "a", Vector2(1, 2) })));
	EXPECT_TRUE(SameValue(d["a"], 3));

	// By name, a dictionary is read and written by String keys.
	EXPECT_TRUE(SameValue(value.get_named(StringName("a"), &valid), 3));
	EXPECT_TRUE(valid);
	value.set_named(StringName("x"), 4, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(SameValue(d["x"], 4));
}

// A write whose old entry value is the last count of the object that holds the
// dictionary: the object, its member and the dictionary go while the store completes.
// Plain old values (numbers, texts) are replaced in place with the dictionary as it is.
TEST(VariantSetGet, DictionaryWriteThatEndsItsHolder) {
	struct Holder : public Reference {
		Variant entries = Dictionary();
		int *destroyed = nullptr;
		~Holder() override { (*destroyed)++; }
	};
	int destroyed = 0;
	Holder *holder = new_object<Holder>();
	holder->destroyed = &destroyed;
	{
		Ref<Holder> handle(holder);
		holder->entries.set("self", Variant(handle));
		holder->entries.set("text", "a");
		holder->entries.set(1, 2.5);
	}
	EXPECT_EQ(destroyed, 0);
	bool valid = false;
	holder->entries.set("text", "b", &valid);
	holder->entries.set(1, "c", &valid);
	EXPECT_TRUE(valid);
	Dictionary kept = holder->entries;
	EXPECT_TRUE(SameValue(kept["text"], "b"));
	EXPECT_TRUE(SameValue(kept[1], "c"));
	EXPECT_EQ(kept.size(), 3);

	// The entry's old value ends the holder: the write still completes and reports.
	valid = false;
	holder->entries.set("self", 7, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(destroyed, 1);
	// The dictionary lives on in the test's own handle, with the write done.
	EXPECT_TRUE(SameValue(kept["self"], 7));
	EXPECT_EQ(kept.size(), 3);

	// The same with no other handle: the dictionary goes with its holder.
	Holder *alone = new_object<Holder>();
	alone->destroyed = &destroyed;
	{
		Ref<Holder> handle(alone);
		alone->entries.set(0, Variant(handle));
	}
	alone->entries.set(0, Variant(), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(destroyed, 2);
}

TEST(VariantSetGet, NamedAccess) {
	Variant v = Vector2(1, 2);
	bool valid = false;
	EXPECT_TRUE(SameValue(v.get_named(StringName("x"), &valid), 1.0));
	EXPECT_TRUE(valid);
	// A name that is no member fails at once; nothing else is tried.
	EXPECT_TRUE(SameValue(v.get_named(StringName("length"), &valid), Variant()));
	EXPECT_FALSE(valid);
	v.set_named(StringName("y"), 5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(SameValue(v, Vector2(1, 5)));
	v.set_named(StringName("y"), "6", &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(SameValue(v, Vector2(1, 5)));

	// Plane.d takes any value through the String-keyed write, only numbers by name.
	Variant plane = Plane(Vector3(0, 1, 0), 5);
	plane.set_named(StringName("d"), "2.5", &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(SameValue(plane, Plane(Vector3(0, 1, 0), 5)));
	plane.set_named(StringName("d"), 2, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(SameValue(plane, Plane(Vector3(0, 1, 0), 2)));

	Variant color = Color(1, 0.5, 0);
	EXPECT_TRUE(SameValue(color.get_named(StringName("g8")), 128));
	color.set_named(StringName("b8"), 255, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(SameValue(color, Color(1, 0.5, 1)));

	// Other types go through the String-keyed access.
	Variant s = "abc";
	EXPECT_TRUE(SameValue(s.get_named(StringName("x"), &valid), Variant()));
	EXPECT_FALSE(valid);
}

TEST(VariantSetGet, ObjectProperties) {
	KeyedProbe *probe = new_object<KeyedProbe>();
	Variant value = probe;
	bool valid = false;

	EXPECT_TRUE(SameValue(value.get("position", &valid), Vector2(1, 2)));
	EXPECT_TRUE(valid);
	EXPECT_TRUE(SameValue(value.get_named(StringName("position"), &valid), Vector2(1, 2)));
	EXPECT_TRUE(valid);
	// Keys that are not Strings go to the keyed hook.
	EXPECT_TRUE(SameValue(value.get(5, &valid), "five"));
	EXPECT_TRUE(valid);
	EXPECT_TRUE(SameValue(value.get(6, &valid), Variant()));
	EXPECT_FALSE(valid);
	// An unknown name ends at the keyed hook too, as a String.
	int reads = probe->keyed_reads;
	EXPECT_TRUE(SameValue(value.get("nothing", &valid), Variant()));
	EXPECT_FALSE(valid);
	EXPECT_EQ(probe->keyed_reads, reads + 1);

	value.set("position", Vector2(3, 4), &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(SameValue(probe->position, Vector2(3, 4)));
	value.set_named(StringName("position"), Vector2(5, 6), &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(SameValue(probe->position, Vector2(5, 6)));
	value.set(5, 1, &valid);
	EXPECT_FALSE(valid);

	// Containment asks the same paths.
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_IN, "position", value), true));
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_IN, "nothing", value), false));
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_IN, 5, value), true));

	// Once the object is freed the value fails like a null one, without touching it.
	free_object(probe);
	EXPECT_TRUE(SameValue(value.get("position", &valid), Variant()));
	EXPECT_FALSE(valid);
	EXPECT_TRUE(SameValue(value.get_named(StringName("position"), &valid), Variant()));
	EXPECT_FALSE(valid);
	valid = true;
	value.set("position", 1, &valid);
	EXPECT_FALSE(valid);
	valid = true;
	value.set_named(StringName("position"), 1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_IN, 5, value), false));
}

TEST(VariantSetGet, MembersListedByType) {
	auto listed = [](const Variant &p_value) {
		List<PropertyInfo> list;
		p_value.list_members(&list);
		std::string out;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			out += std::string(E->get().name.utf8().get_data()) + ":" + std::to_string(int(E->get().type)) + " ";
			EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));
		}
		return out;
	};
	EXPECT_EQ(listed(Vector2()), "x:3 y:3 ");
	EXPECT_EQ(listed(Rect2()), "position:5 size:5 end:5 ");
	EXPECT_EQ(listed(Plane()), "normal:7 x:3 y:3 z:3 d:3 ");
	EXPECT_EQ(listed(Transform()), "basis:12 origin:7 ");
	EXPECT_EQ(listed(Color()), "r:3 g:3 b:3 a:3 h:3 s:3 v:3 r8:2 g8:2 b8:2 a8:2 ");
	EXPECT_EQ(listed(Variant()), "");
	EXPECT_EQ(listed(7), "");
	EXPECT_EQ(listed(Variant(static_cast<Object *>(nullptr))), "");
	// Only a dictionary's text keys are members, in its key order.
	Dictionary d;
	d["b"] = 1;
	d[3] = 2;
	d["a"] = 3;
	EXPECT_EQ(listed(d), "b:4 a:4 ");
	// Every member listed for a math type reads back through the keyed access.
	for (const Variant &v : { Variant(Vector3()), Variant(Quat()), Variant(AABB()), Variant(Basis()), Variant(Transform2D()) }) {
		List<PropertyInfo> list;
		v.list_members(&list);
		EXPECT_FALSE(list.empty());
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			bool valid = false;
			const Variant member = v.get(E->get().name, &valid);
			EXPECT_TRUE(valid) << E->get().name.utf8().get_data();
			EXPECT_EQ(member.get_type(), E->get().type);
		}
	}
}
