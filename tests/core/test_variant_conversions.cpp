/*
 * Pins down what a Variant yields when converted to C++ types, and what it becomes when built from
 * C++ vectors. The tests go from numbers and text through handles, colours and math types to
 * containers, where elements follow the single-value rules checked earlier. A value with no
 * meaning for the target generally gives that type's zero or default value, not an error.
 * Container tests also separate conversions that share storage from those that build a new
 * container, by changing one side and looking at the other.
 */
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
#include "core/resource.h"
#include "core/rid.h"
#include "core/string_name.h"
#include "core/vector.h"
#include "tests/core/variant_test_support.h"
#include "tests/test_utils.h"

namespace {

// Adds nothing to RID_Data; it exists so that an RID_Owner can hand out a valid RID. The tests
// keep the record on the stack, so it must outlive its use through the owner.
struct ServerRecord : public RID_Data {};

} // namespace

TEST(VariantConversions, RealsTruncateTowardZero) {
	const Variant up = 2.9;
	// Calling the operator by name selects exactly one conversion. With this many conversions to
	// arithmetic types, a plain cast could be ambiguous or take another one.
	EXPECT_EQ(up.operator signed int(), 2);
	EXPECT_EQ(up.operator unsigned int(), 2u);
	EXPECT_EQ(up.operator int64_t(), 2);
	EXPECT_EQ(up.operator uint64_t(), 2u);
	EXPECT_EQ(up.operator uint8_t(), 2);

	// Negative reals are cut to a signed integer first, and unsigned targets keep its low bits:
	// -2.9 becomes -2, whose low byte is 0xFE, or 254.
	const Variant down = -2.9;
	EXPECT_EQ(down.operator signed int(), -2);
	EXPECT_EQ(down.operator int64_t(), -2);
	EXPECT_EQ(down.operator uint8_t(), 254);
	EXPECT_EQ(down.operator unsigned int(), 0xFFFFFFFEu);
	EXPECT_EQ(down.operator uint64_t(), 0xFFFFFFFFFFFFFFFEull);

	// From 2^63 upward the unsigned 64-bit conversion sets the top bit.
	EXPECT_EQ(Variant(9223372036854775808.0).operator uint64_t(), 0x8000000000000000ull);
	// Doubles from 2^63 up to 2^64 are 2048 apart, so adding 4096 is exact and must appear as
	// 0x1000 in the low bits.
	EXPECT_EQ(Variant(9223372036854775808.0 + 4096.0).operator uint64_t(), 0x8000000000001000ull);
}

// NaN and values beyond an integer target's range have a defined result: NaN gives 0,
// and other values saturate at the target's limits (the unsigned 32- and 8-bit targets
// take the low bits of the saturated signed value, as for in-range negatives).
TEST(VariantConversions, NanAndOutOfRangeRealsAreDefined) {
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	// The narrow unsigned columns come from different signed widths. For 3e9, u32 holds the low
	// bits of the 64-bit value, 3000000000, while u8 is 0xFF, the low byte of INT32_MAX; the low
	// byte of 3000000000 itself would be 0. Likewise -1e30 saturates to INT64_MIN, whose low 32
	// bits are 0.
	struct Case {
		double value;
		int32_t i32;
		int64_t i64;
		uint64_t u64;
		uint32_t u32;
		uint8_t u8;
	};
	const Case cases[] = {
		{ nan, 0, 0, 0, 0, 0 },
		{ -nan, 0, 0, 0, 0, 0 },
		{ 1e30, INT32_MAX, INT64_MAX, UINT64_MAX, 0xFFFFFFFFu, 0xFF },
		{ inf, INT32_MAX, INT64_MAX, UINT64_MAX, 0xFFFFFFFFu, 0xFF },
		{ -1e30, INT32_MIN, INT64_MIN, 0x8000000000000000ull, 0u, 0 },
		{ -inf, INT32_MIN, INT64_MIN, 0x8000000000000000ull, 0u, 0 },
		{ 3e9, INT32_MAX, 3000000000LL, 3000000000ull, 3000000000u, 0xFF },
		{ -3e9, INT32_MIN, -3000000000LL, uint64_t(-3000000000LL), uint32_t(uint64_t(-3000000000LL)), 0 },
		{ 2147483647.5, INT32_MAX, 2147483647, 2147483647u, 2147483647u, 0xFF },
		{ -2147483648.5, INT32_MIN, -2147483648LL, uint64_t(-2147483648LL), 0x80000000u, 0 },
	};
	// Rows share these checks, so the source value is printed to show which row failed.
	for (const Case &c : cases) {
		const Variant v = c.value;
		EXPECT_EQ(v.operator signed int(), c.i32) << c.value;
		EXPECT_EQ(v.operator int64_t(), c.i64) << c.value;
		EXPECT_EQ(v.operator uint64_t(), c.u64) << c.value;
		EXPECT_EQ(v.operator unsigned int(), c.u32) << c.value;
		EXPECT_EQ(v.operator uint8_t(), c.u8) << c.value;
	}
}

TEST(VariantConversions, IntegersAndBools) {
	// Integers wrap where reals saturate: 0x1FF keeps its low byte 0xFF, and 0x123456789 below
	// keeps its low 32 bits.
	const Variant v = 0x1FF;
	EXPECT_EQ(v.operator uint8_t(), 255);
	EXPECT_EQ(v.operator signed int(), 511);
	const Variant big = int64_t(0x123456789);
	EXPECT_EQ(big.operator signed int(), 0x23456789);
	EXPECT_EQ(big.operator unsigned int(), 0x23456789u);
	EXPECT_EQ(big.operator double(), double(0x123456789));
	EXPECT_EQ(Variant(int64_t(-1)).operator uint64_t(), UINT64_MAX);
	EXPECT_EQ(Variant(true).operator signed int(), 1);
	EXPECT_EQ(Variant(true).operator double(), 1.0);
	EXPECT_EQ(Variant(false).operator float(), 0.0f);
	// Types without meaning for numbers give 0.
	EXPECT_EQ(Variant(Vector2(1, 2)).operator signed int(), 0);
	// This array gives 0 as a number and yet true as a bool just below, so neither conversion can
	// be derived from the other.
	EXPECT_EQ(Variant(make_array({ 1 })).operator double(), 0.0);
	// Every value converts to its truth value.
	EXPECT_TRUE(Variant(make_array({ 1 })).operator bool());
	EXPECT_FALSE(Variant(Color()).operator bool());
}

TEST(VariantConversions, TextToNumbers) {
	// Integer and real targets read text differently. The integer reading passes over letters and
	// stops at the point, so "1e3" gives the digits 1 and 3, hence 13, and "1.9" gives 1. The real
	// reading understands the exponent and gives 1000.
	struct Case {
		const char *text;
		int32_t i32;
		int64_t i64;
		double real;
	};
	const Case cases[] = {
		{ "12abc", 12, 12, 12.0 },
		{ "1.9", 1, 1, 1.9 },
		{ "1e3", 13, 13, 1000.0 },
		{ "abc", 0, 0, 0.0 },
		{ "", 0, 0, 0.0 },
		{ "-7", -7, -7, -7.0 },
	};
	for (const Case &c : cases) {
		const Variant v = c.text;
		EXPECT_EQ(v.operator signed int(), c.i32) << c.text;
		EXPECT_EQ(v.operator int64_t(), c.i64) << c.text;
		EXPECT_EQ(v.operator double(), c.real) << c.text;
		EXPECT_EQ(v.operator float(), float(c.real)) << c.text;
	}
	// The unsigned 64-bit target reads the text as a 32-bit number, sign-extended.
	EXPECT_EQ(Variant("-1").operator uint64_t(), 0xFFFFFFFFFFFFFFFFull);
	// 300 - 256 = 44: the text is read as a wider integer and then cut to its low byte.
	EXPECT_EQ(Variant("300").operator uint8_t(), 44);

	// 4294967296 is 2^32. It fits the 64-bit target without a report, but the 32-bit target stops
	// at its maximum and reports once. The capture starts here so that the counts cover these two
	// conversions alone.
	ReportCapture capture;
	EXPECT_EQ(Variant("4294967296").operator int64_t(), int64_t(4294967296LL));
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(Variant("4294967296").operator signed int(), 2147483647);
	// An ASSERT, because the next line reads the last report and needs one to exist.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "to_int");
}

TEST(VariantConversions, TextSharesAndNamesFollowPaths) {
	const String original = "shared text";
	const Variant v = original;
	// Equal text would also pass for a copy; equal buffer pointers show that none was made.
	EXPECT_EQ(v.operator String().ptr(), original.ptr()); // the same buffer

	EXPECT_EQ(Variant(StringName("name")).get_type(), Variant::STRING);
	EXPECT_EQ(text(Variant(StringName("name"))), "name");
	EXPECT_EQ(text(Variant(StringName())), "");

	struct Case {
		const char *path;
		const char *name;
	};
	// Of these paths, the absolute one with a single name loses its slash: "/a" gives "a", while
	// "/a/b" stays whole.
	const Case cases[] = { { "a/b", "a/b" }, { "/a", "a" }, { "a", "a" }, { "a:b", "a:b" }, { "/a/b", "/a/b" } };
	for (const Case &c : cases) {
		EXPECT_EQ(utf8(Variant(NodePath(c.path)).operator StringName()), c.name) << c.path;
	}
	EXPECT_EQ(utf8(Variant(12).operator StringName()), "12");

	EXPECT_EQ(utf8(Variant("a/b:c").operator NodePath()), "a/b:c");
	EXPECT_EQ(Variant(NodePath("x")).operator NodePath(), NodePath("x"));
	// A number has no path form and gives the empty path, although the number 12 above did give a
	// name through its text.
	EXPECT_TRUE(Variant(5).operator NodePath().is_empty());
}

namespace {

// A plain object that answers "get_rid", and one without the method.
class RidHolder : public Object {
public:
	RID rid;
	// Counts the dynamic calls, so the test can require that one conversion to RID makes exactly
	// one.
	int calls = 0;
	// Answers "get_rid" without arguments and passes other calls on to Object, so unknown methods
	// still fail in the usual way.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
			Variant::CallError &r_error) override {
		calls++;
		if (p_method == StringName("get_rid") && p_argcount == 0) {
			// This path does not reach the base class, so the success code has to be set here for
			// the caller to accept the result.
			r_error.error = Variant::CallError::CALL_OK;
			return rid;
		}
		return Object::call(p_method, p_args, p_argcount, r_error);
	}
};

class RidResource : public Resource {
public:
	RID rid;
	// Overrides the virtual getter instead of call(), which gives the conversion a direct route to
	// the RID.
	RID get_rid() const override { return rid; }
};

} // namespace

TEST(VariantConversions, HandlesAndObjects) {
	RID_Owner<ServerRecord> owner;
	ServerRecord record;
	const RID rid = owner.make_rid(&record);

	EXPECT_EQ(Variant(rid).operator RID(), rid);
	EXPECT_FALSE(Variant(5).operator RID().is_valid());

	RidHolder holder;
	holder.rid = rid;
	EXPECT_EQ(Variant(&holder).operator RID(), rid);
	// Shows that the RID came through call(), as this holder offers no other way to obtain it.
	EXPECT_EQ(holder.calls, 1);
	PlainObject plain;
	// This object does not know the method, and the failed lookup ends as an invalid RID.
	EXPECT_FALSE(Variant(&plain).operator RID().is_valid());

	// A counted object answers only when it is a resource, without a dynamic call.
	Ref<RidResource> resource(new_object<RidResource>());
	resource->rid = rid;
	EXPECT_EQ(Variant(resource).operator RID(), rid);
	Ref<CountedProbe> counted(new_object<CountedProbe>());
	// Counted but not a Resource, so it yields no RID.
	EXPECT_FALSE(Variant(counted).operator RID().is_valid());

	// Object pointers: null for every other type.
	EXPECT_EQ(Variant(&plain).operator Object *(), &plain);
	EXPECT_EQ(Variant("text").operator Object *(), nullptr);
	const RefPtr ref = Variant(counted);
	EXPECT_EQ(ref.get(), counted.ptr());
	// The two references are counted and ref. The temporary Variant gave up its own at the end of
	// its statement, so a count of 3 would mean a leak.
	EXPECT_EQ(counted->get_reference_count(), 2u);
	// Released by hand once no check needs it, while both the owner and the record are still
	// alive.
	owner.free(rid);
}

TEST(VariantConversions, Colors) {
	// Integers are read as red, green, blue, alpha from the highest byte down, so 0xFF0000FF is
	// opaque red. The literal does not fit a signed 32-bit int; the cast makes it a positive
	// 64-bit value.
	EXPECT_EQ(Variant(int64_t(0xFF0000FF)).operator Color(), Color(1, 0, 0, 1));
	EXPECT_EQ(Variant(0x00FF0080).operator Color(), Color(0, 1, 0, float(0x80) / 255.0f));
	// A type with no colour meaning gives opaque black, not transparent black.
	EXPECT_EQ(Variant(Vector2(1, 2)).operator Color(), Color(0, 0, 0, 1));
	EXPECT_EQ(Variant("#ff0000").operator Color(), Color(1, 0, 0, 1));
	EXPECT_EQ(Variant(Color(0.5, 0.5, 0.5, 0.5)).operator Color(), Color(0.5, 0.5, 0.5, 0.5));
	ReportCapture capture;
	EXPECT_EQ(Variant("not a colour").operator Color(), Color());
	EXPECT_EQ(capture.count(), 1u); // Color::html's own report
}

TEST(VariantConversions, MathValues) {
	// The two vector types convert into each other, dropping z or adding z = 0. Rect2 and Vector2
	// do not: neither takes the other's position, and the result is the zero value.
	EXPECT_EQ(Variant(Vector3(1, 2, 3)).operator Vector2(), Vector2(1, 2));
	EXPECT_EQ(Variant(Vector2(1, 2)).operator Vector3(), Vector3(1, 2, 0));
	EXPECT_EQ(Variant(Rect2(1, 2, 3, 4)).operator Vector2(), Vector2());
	EXPECT_EQ(Variant(Vector2(1, 2)).operator Rect2(), Rect2());
	EXPECT_EQ(Variant(5).operator Plane(), Plane());
	// The leading :: names the global class. Without it the name would first be looked up inside
	// Variant.
	EXPECT_EQ(Variant(5).operator ::AABB(), AABB());
	EXPECT_EQ(Variant(5).operator Quat(), Quat());
	EXPECT_EQ(Variant(5).operator Basis(), Basis());
	EXPECT_EQ(Variant(5).operator Transform2D(), Transform2D());
	EXPECT_EQ(Variant(5).operator Transform(), Transform());

	// Rotations move between Quat, Basis and Transform.
	Basis rotation;
	rotation.set_euler(Vector3(0.1f, 0.2f, 0.3f));
	EXPECT_EQ(Variant(Vector3(0.1f, 0.2f, 0.3f)).operator Basis(), rotation);
	const Quat q = rotation.to_quat();
	EXPECT_EQ(Variant(rotation).operator Quat(), q);
	EXPECT_EQ(Variant(Transform(rotation, Vector3(1, 2, 3))).operator Quat(), q);
	// Going from a basis to a quaternion and back can round, so the results are compared with a
	// basis built from q and not with the original rotation.
	Basis from_q;
	from_q.set_from_quat(q);
	EXPECT_EQ(Variant(q).operator Basis(), from_q);
	EXPECT_EQ(Variant(q).operator Transform(), Transform(from_q, Vector3()));
	EXPECT_EQ(Variant(rotation).operator Transform(), Transform(rotation, Vector3()));
	EXPECT_EQ(Variant(Transform(rotation, Vector3(1, 2, 3))).operator Basis(), rotation);

	// 2D and 3D transforms: the x and y parts map onto each other.
	const Transform2D t2(1, 2, 3, 4, 5, 6);
	// The six numbers are the x axis (1, 2), the y axis (3, 4) and the origin (5, 6). Basis takes
	// its numbers by rows, so the axes appear as columns: 1, 3, 0 then 2, 4, 0, with an untouched
	// z row. The way back restores t2 exactly.
	const Transform t3 = Variant(t2);
	EXPECT_EQ(t3.basis, Basis(1, 3, 0, 2, 4, 0, 0, 0, 1));
	EXPECT_EQ(t3.origin, Vector3(5, 6, 0));
	EXPECT_EQ(Variant(t3).operator Transform2D(), t2);
}

TEST(VariantConversions, ContainersShareOrStartEmpty) {
	Array a = make_array({ 1 });
	Array same = Variant(a);
	// Appending through the converted array must show in the original, since both refer to one
	// container; the dictionary below is checked in the same way.
	same.push_back(2);
	EXPECT_EQ(a.size(), 2);
	Dictionary d;
	Dictionary same_d = Variant(d);
	same_d[1] = 1;
	EXPECT_EQ(d.size(), 1);

	Dictionary fresh = Variant(5);
	EXPECT_TRUE(fresh.empty());
	Array fresh_a = Variant("x");
	EXPECT_TRUE(fresh_a.empty());

	PoolByteArray bytes = make_pool<uint8_t>({ 1 });
	PoolByteArray shared = Variant(bytes);
	// The same read pointer on both sides proves shared memory, which comparing contents would
	// not.
	EXPECT_EQ(shared.read().ptr(), bytes.read().ptr());
}

TEST(VariantConversions, PooledArraysToArrays) {
	// Elements become Variants of the matching type: ints and bytes turn into INT, and the byte
	// 200 stays 200 without turning negative. The real 0.5 is exact in 32 bits, so it equals the
	// double.
	const Array ints = Variant(make_pool<int>({ 1, 2 }));
	ASSERT_EQ(ints.size(), 2);
	EXPECT_EQ(ints[0].get_type(), Variant::INT);
	const Array bytes = Variant(make_pool<uint8_t>({ 200 }));
	EXPECT_EQ(bytes[0], Variant(200));
	const Array reals = Variant(make_pool<real_t>({ 0.5f }));
	EXPECT_EQ(reals[0], Variant(0.5));
	const Array strings = Variant(make_pool<String>({ "s" }));
	EXPECT_EQ(strings[0], Variant("s"));
	const Array colors = Variant(make_pool<Color>({ Color(1, 0, 0) }));
	EXPECT_EQ(colors[0].get_type(), Variant::COLOR);
	const Array v3 = Variant(make_pool<Vector3>({ Vector3(1, 2, 3) }));
	EXPECT_EQ(v3[0], Variant(Vector3(1, 2, 3)));
}

TEST(VariantConversions, ToPooledArraysElementByElement) {
	// Elements convert by the rules for single values: 3.7 is cut to 3 and a Vector2 has no
	// integer meaning and gives 0. Nothing is skipped, so the size stays 4 and the indices match
	// the source.
	const Variant mixed = make_array({ 1, "2", 3.7, Vector2(1, 2) });
	const PoolIntArray ints = mixed;
	ASSERT_EQ(ints.size(), 4);
	EXPECT_EQ(ints[0], 1);
	EXPECT_EQ(ints[1], 2);
	EXPECT_EQ(ints[2], 3);
	EXPECT_EQ(ints[3], 0);
	const PoolStringArray strings = mixed;
	ASSERT_EQ(strings.size(), 4);
	EXPECT_EQ(utf8(strings[0]), "1");
	EXPECT_EQ(utf8(strings[1]), "2");
	EXPECT_EQ(utf8(strings[2]), "3.7");
	EXPECT_EQ(utf8(strings[3]), "(1, 2)");

	const Variant pool = make_pool<int>({ 1, 2 });
	const PoolRealArray reals = pool;
	ASSERT_EQ(reals.size(), 2);
	EXPECT_EQ(reals[0], 1.0f);
	EXPECT_EQ(reals[1], 2.0f);
	const PoolStringArray texts = pool;
	EXPECT_EQ(utf8(texts[1]), "2");
	// Integers have no vector meaning, yet the result keeps two elements, both zero vectors.
	const PoolVector2Array vectors = pool;
	ASSERT_EQ(vectors.size(), 2);
	EXPECT_EQ(vectors[0], Vector2());
	// Only the low byte survives: 0x1FF and -1 both end in 0xFF.
	const PoolByteArray bytes = Variant(make_pool<int>({ 0x1FF, -1 }));
	EXPECT_EQ(bytes[0], 0xFF);
	EXPECT_EQ(bytes[1], 0xFF);
	const PoolColorArray colors = Variant(make_array({ "#00ff00", 0xFF0000FF }));
	EXPECT_EQ(colors[0], Color(0, 1, 0, 1));
	EXPECT_EQ(colors[1], Color(1, 0, 0, 1));
	const PoolVector3Array v3 = Variant(make_pool<Vector2>({ Vector2(1, 2) }));
	EXPECT_EQ(v3[0], Vector3(1, 2, 0));

	// Anything that is no container gives an empty pooled array.
	EXPECT_EQ(Variant(5).operator PoolIntArray().size(), 0);
	EXPECT_EQ(Variant(Dictionary()).operator PoolStringArray().size(), 0);
}

TEST(VariantConversions, ToVectors) {
	const Variant mixed = make_array({ 1, 2.5, "3" });
	const Vector<int> ints = mixed;
	ASSERT_EQ(ints.size(), 3);
	EXPECT_EQ(ints[2], 3);
	const Vector<real_t> reals = mixed;
	EXPECT_EQ(reals[1], 2.5f);
	const Vector<uint8_t> bytes = mixed;
	EXPECT_EQ(bytes[0], 1);
	const Vector<String> strings = mixed;
	EXPECT_EQ(utf8(strings[1]), "2.5");
	EXPECT_EQ(Variant(make_array({ Vector2(1, 2) })).operator Vector<Vector2>()[0], Vector2(1, 2));
	EXPECT_EQ(Variant(make_array({ Vector3(1, 2, 3) })).operator Vector<Vector3>()[0], Vector3(1, 2, 3));
	EXPECT_EQ(Variant(make_array({ Color(1, 0, 0) })).operator Vector<Color>()[0], Color(1, 0, 0));
	EXPECT_TRUE(Variant(5).operator Vector<int>().empty());

	// An element that is no plane still takes its place as a default plane, so later elements keep
	// their index.
	const Vector<Plane> planes = Variant(make_array({ Plane(1, 2, 3, 4), 5 }));
	ASSERT_EQ(planes.size(), 2);
	EXPECT_EQ(planes[0], Plane(1, 2, 3, 4));
	EXPECT_EQ(planes[1], Plane());

	RID_Owner<ServerRecord> owner;
	ServerRecord record;
	const RID rid = owner.make_rid(&record);
	const Vector<RID> rids = Variant(make_array({ rid, "x" }));
	ASSERT_EQ(rids.size(), 2);
	EXPECT_EQ(rids[0], rid);
	// Text gives an invalid RID in its slot, and the size stays 2.
	EXPECT_FALSE(rids[1].is_valid());
	owner.free(rid);
}

TEST(VariantConversions, ContainersElementByElement) {
	const Array from_bytes = Variant::convert_to_Array(make_pool<uint8_t>({ 255 }));
	EXPECT_EQ(from_bytes.get(0), Variant(255));
	const Array from_ints = Variant::convert_to_Array(make_pool<int>({ -1 }));
	EXPECT_EQ(from_ints.get(0), Variant(-1));
	const Array from_reals = Variant::convert_to_Array(make_pool<real_t>({ 0.1f }));
	// 0.1f is not exactly 0.1. Widened to double it is 0.10000000149011612, so the element must
	// carry the 32-bit value unchanged.
	EXPECT_EQ(double(from_reals.get(0)), 0.10000000149011612);

	// "x" and 5 become zero vectors and are not dropped, so the size of 3 is kept.
	const PoolVector2Array flat = Variant::convert_to_PoolVector2Array(make_array({ Vector3(1, 2, 3), "x", 5 }));
	ASSERT_EQ(flat.size(), 3);
	EXPECT_EQ(flat[0], Vector2(1, 2));
	EXPECT_EQ(flat[2], Vector2());
	const PoolVector3Array raised = Variant::convert_to_PoolVector3Array(make_array({ Vector2(1, 2) }));
	EXPECT_EQ(raised[0], Vector3(1, 2, 0));
	const PoolVector2Array from_colors =
			Variant::convert_to_PoolVector2Array(make_pool<Color>({ Color(1, 1, 1), Color(1, 0, 0), Color() }));
	ASSERT_EQ(from_colors.size(), 3);
	EXPECT_EQ(from_colors[1], Vector2());

	// Values that are no container give empty results from all three functions; a Dictionary
	// counts among them.
	for (const Variant &other : { Variant(7), Variant("text"), Variant(Dictionary()) }) {
		EXPECT_TRUE(Variant::convert_to_Array(other).empty());
		EXPECT_EQ(Variant::convert_to_PoolVector2Array(other).size(), 0);
		EXPECT_EQ(Variant::convert_to_PoolVector3Array(other).size(), 0);
	}

	// A new array, never the source: nested containers are still shared.
	Array inner = make_array({ 1 });
	// The copy is one level deep. Appending to copy leaves source at one element, but appending to
	// the nested array taken from copy makes inner grow to 2.
	Array source = make_array({ inner });
	Array copy = Variant::convert_to_Array(source);
	copy.push_back(2);
	EXPECT_EQ(source.size(), 1);
	Array copied_inner = copy.get(0);
	copied_inner.push_back(3);
	EXPECT_EQ(inner.size(), 2);
	// A pooled array of its own type is copied too, not shared.
	PoolVector2Array own = make_pool<Vector2>({ Vector2(1, 1) });
	PoolVector2Array converted = Variant::convert_to_PoolVector2Array(own);
	// Written through the converted array, so a shared buffer would show (5, 5) in own.
	converted.set(0, Vector2(5, 5));
	EXPECT_EQ(own[0], Vector2(1, 1));
}

TEST(VariantConversions, ValuesFromVectors) {
	Vector<Vector2> v2;
	v2.push_back(Vector2(1, 2));
	// A vector of a math type turns into the pooled array for that type, not into a general Array.
	const Variant a = v2;
	EXPECT_EQ(a.get_type(), Variant::POOL_VECTOR2_ARRAY);
	EXPECT_EQ(a.operator PoolVector2Array()[0], Vector2(1, 2));
	Vector<Vector3> v3;
	v3.push_back(Vector3(1, 2, 3));
	EXPECT_EQ(Variant(v3).operator PoolVector3Array()[0], Vector3(1, 2, 3));
	Vector<Color> colors;
	colors.push_back(Color(1, 0, 0));
	EXPECT_EQ(Variant(colors).operator PoolColorArray()[0], Color(1, 0, 0));
	// Variants of mixed types have no pooled form, so they become an Array and each element keeps
	// its own type.
	Vector<Variant> values;
	values.push_back("x");
	values.push_back(3);
	EXPECT_EQ(text(Variant(values)), "[x, 3]");
	// An empty vector still gives a container of its kind, not a nil value.
	EXPECT_EQ(Variant(Vector<Vector2>()).operator PoolVector2Array().size(), 0);
	EXPECT_EQ(Variant(Vector<Variant>()).get_type(), Variant::ARRAY);
}
