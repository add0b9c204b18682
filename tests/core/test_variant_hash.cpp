/*
 * Checks how Variant values are hashed, compared and ordered: hash(), deep_equal() for dictionary
 * keys, the == and != operators, and the < that sorting relies on. Several tests run a local table
 * of cases through one loop that prints the operands when a row fails, while others rebuild a hash
 * from single float steps or build nested arrays by hand. Hashing and key equality are tied
 * together, since equal keys have to hash alike, with pooled reals as the exception. The last test
 * makes containers that hold themselves and has to break those cycles before it ends.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/color.h"
#include "core/hashfuncs.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/node_path.h"
#include "core/rid.h"
#include "tests/core/variant_test_support.h"
#include "tests/test_utils.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(VariantHash, ReferenceValues) {
	// Rows convert to Variant implicitly, so the literal picks the stored type: 5 is kept as an
	// int, while 0.0 is kept as a float and hashes quite differently.
	struct Case {
		Variant value;
		uint32_t hash;
	};
	Dictionary one_pair;
	one_pair[1] = 2;
	// The array numbers come from repeated steps of h * 33 + x, where x is an element's hash. For
	// [1, 2]: 5381 * 33 = 177573, then 177573 * 33 + 1 = 5859910, then 5859910 * 33 + 2 =
	// 193377032. An empty array stops after the first step, at 177573. Ints keep their low 32
	// bits: 4294967303 is 2^32 + 7 and gives 7, and -1 gives 4294967295.
	const Case cases[] = {
		{ Variant(), 0u },
		{ false, 0u },
		{ true, 1u },
		{ 5, 5u },
		{ -1, 4294967295u },
		{ int64_t(4294967303LL), 7u },
		{ 0.0, 720197712u },
		{ -0.0, 720197712u },
		{ NaN, 891729828u },
		{ -NaN, 891729828u },
		{ Vector2(1, 2), 239150682u },
		{ make_array({ 1, 2 }), 193377032u },
		{ one_pair, 193396634u },
		{ make_pool<uint8_t>({ 1, 2, 3 }), 193378155u },
		{ Array(), 177573u },
		{ Dictionary(), 177591u },
		{ PoolByteArray(), 177573u },
		{ PoolIntArray(), 177573u },
		{ PoolRealArray(), 720197712u },
		{ PoolStringArray(), 5831u },
		{ PoolVector2Array(), 5831u },
		{ PoolVector3Array(), 5831u },
		{ PoolColorArray(), 5831u },
		{ RID(), 177573u },
		{ Variant(static_cast<Object *>(nullptr)), 177573u },
		{ NodePath(), 0u },
		{ String(), 5381u },
	};
	for (const Case &c : cases) {
		// The type name is part of the message because several rows expect the same number, such
		// as 177573 for an empty Array, an empty RID and a null object.
		EXPECT_EQ(c.value.hash(), c.hash) << text(c.value) << " of type " << utf8(Variant::get_type_name(c.value.get_type()));
	}
	// A float's hash is one step from 5381 with the mixed bits added. For 0.0 that is 5381 * 33 +
	// 0x2AEAA2AB = 177573 + 720020139 = 720197712, the number in the table. The second constant
	// gives the NaN row the same way, from the bit pattern of a quiet NaN. Both signs of zero and
	// of NaN must reach the mixer as one pattern.
	EXPECT_EQ(hash_mix64(0), 0x2AEAA2ABu);
	EXPECT_EQ(hash_mix64(0x7FF8000000000000ULL), 0x352401FFu);
	EXPECT_NE(Variant(1.0).hash(), Variant(1).hash());
}

// Which floats go into the hash, and in which order, is part of the hash: scripts see it.
TEST(VariantHash, MathTypesHashTheirFloatsInOrder) {
	// Feeds each result back in as the next seed, so swapping two values changes the outcome. The
	// seed is a parameter because the types below are split between 5381 and 5831, and mixing the
	// two up changes every hash of that type.
	auto chain = [](std::initializer_list<double> p_values, uint32_t p_seed) {
		uint32_t h = p_seed;
		for (double v : p_values) {
			h = hash_one_float(v, h);
		}
		return h;
	};
	EXPECT_EQ(Variant(Rect2(1, 2, 3, 4)).hash(), chain({ 1, 2, 3, 4 }, 5381));
	EXPECT_EQ(Variant(Vector3(1, 2, 3)).hash(), chain({ 1, 2, 3 }, 5381));
	EXPECT_EQ(Variant(Transform2D(1, 2, 3, 4, 5, 6)).hash(), chain({ 1, 2, 3, 4, 5, 6 }, 5831));
	EXPECT_EQ(Variant(Plane(1, 2, 3, 4)).hash(), chain({ 1, 2, 3, 4 }, 5381));
	EXPECT_EQ(Variant(Quat(1, 2, 3, 4)).hash(), chain({ 1, 2, 3, 4 }, 5381));
	// Interleaved by axis.
	EXPECT_EQ(Variant(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))).hash(), chain({ 1, 4, 2, 5, 3, 6 }, 5831));
	EXPECT_EQ(Variant(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9)).hash(), chain({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 5831));
	// Each basis row, then the origin component of that row's index.
	EXPECT_EQ(Variant(Transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12))).hash(),
			chain({ 1, 2, 3, 10, 4, 5, 6, 11, 7, 8, 9, 12 }, 5831));
	EXPECT_EQ(Variant(Color(1, 0.5, 0, 1)).hash(), chain({ 1, 0.5, 0, 1 }, 5381));
	// The elements' floats run on as one sequence, with neither a size nor a hash per element
	// mixed in. With no elements the seed comes back unchanged, which is why the empty pool of
	// this type is listed as 5831 above.
	EXPECT_EQ(Variant(make_pool<Vector2>({ Vector2(1, 2), Vector2(3, 4) })).hash(), chain({ 1, 2, 3, 4 }, 5831));
	EXPECT_EQ(Variant(make_pool<Color>({ Color(1, 0, 0, 1) })).hash(), chain({ 1, 0, 0, 1 }, 5831));
	// Strings enter the chain as their own 32-bit hash through the integer step, not through the
	// float step used by the other pools here.
	EXPECT_EQ(Variant(make_pool<String>({ "a" })).hash(), hash_djb2_one_32(String("a").hash(), 5831));
}

TEST(VariantHash, PathsAndTextHashAlikeEachTime) {
	const Variant path = NodePath("/root/a:b");
	const uint32_t first = path.hash();
	EXPECT_EQ(path.hash(), first);
	// A second path built from the same text must match, so the hash may depend on the content
	// only and not on where the path is stored.
	EXPECT_EQ(Variant(NodePath("/root/a:b")).hash(), first);
	EXPECT_EQ(Variant("abc").hash(), String("abc").hash());
	EXPECT_EQ(Variant("abc").hash(), Variant(String("abc")).hash());
}

TEST(VariantDeepEqual, KeyEqualityOfEveryKind) {
	struct Case {
		Variant a;
		Variant b;
		bool equal;
	};
	Dictionary d;
	// Copied while still empty: the row that expects d and d_copy to be equal holds only if the
	// copy refers to the same dictionary, including the entry added afterwards.
	Dictionary d_copy = d;
	d[1] = 1;
	Dictionary other;
	other[1] = 1;
	PlainObject plain;
	// Unlike ==, key equality treats NaN as equal to NaN, also inside vectors, arrays and pools.
	// Otherwise a key containing NaN could never be found again. Zeros of either sign are one key.
	const Case cases[] = {
		{ 1, 1.0, false }, // different types are different keys
		{ 0.0, -0.0, true },
		{ NaN, -NaN, true },
		{ 1.5, 1.5, true },
		{ Vector2(0.0, NaN), Vector2(-0.0, NaN), true },
		{ Vector2(1, 2), Vector2(1, 3), false },
		{ Color(NaN, 0, 0, 1), Color(NaN, 0, 0, 1), true },
		{ Transform(Basis(NaN, 0, 0, 0, 1, 0, 0, 0, 1), Vector3()), Transform(Basis(NaN, 0, 0, 0, 1, 0, 0, 0, 1), Vector3()), true },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), AABB(Vector3(-0.0, 0, 0), Vector3(1, 1, 1)), true },
		{ make_array({ 1, 2 }), make_array({ 1, 2 }), true },
		{ make_array({ 1 }), make_array({ 1.0 }), false },
		{ make_array({ NaN }), make_array({ NaN }), true },
		{ make_array({ 1 }), make_array({ 1, 2 }), false },
		{ Array(), Array(), true },
		{ d, d_copy, true },
		{ d, other, false }, // dictionaries by identity
		{ make_pool<real_t>({ float(NaN) }), make_pool<real_t>({ float(NaN) }), true },
		{ make_pool<real_t>({ 0.0f }), make_pool<real_t>({ -0.0f }), true },
		{ make_pool<Vector2>({ Vector2(1, 2) }), make_pool<Vector2>({ Vector2(5, 7) }), false },
		{ make_pool<Vector2>({ Vector2(1, 2) }), make_pool<Vector2>({ Vector2(1, 3) }), false },
		{ make_pool<Vector3>({ Vector3(1, 2, 3) }), make_pool<Vector3>({ Vector3(1, 2, 3) }), true },
		{ make_pool<Color>({ Color(1, 0, 0) }), make_pool<Color>({ Color(1, 0, 0, 0.5) }), false },
		{ make_pool<int>({ 1, 2 }), make_pool<int>({ 1, 2 }), true },
		{ make_pool<String>({ "a" }), make_pool<String>({ "a" }), true },
		{ make_pool<uint8_t>({ 1 }), make_pool<uint8_t>({ 2 }), false },
		{ "text", String("text"), true },
		{ NodePath("a/b"), NodePath("a/b"), true },
		{ Variant(&plain), Variant(&plain), true },
		{ Variant(), Variant(), true },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.a.deep_equal(c.b), c.equal) << text(c.a) << " and " << text(c.b);
		// Asked in both directions, because a lookup may have either value on the left.
		EXPECT_EQ(c.b.deep_equal(c.a), c.equal) << text(c.b) << " and " << text(c.a);
		// Equal keys with different hashes would land in different buckets of a hash table and be
		// stored twice.
		if (c.equal && c.a.get_type() != Variant::POOL_REAL_ARRAY) {
			EXPECT_EQ(c.a.hash(), c.b.hash()) << text(c.a);
		}
	}
	// The pooled reals hash their raw bytes: equal keys with different zeros hash apart.
	EXPECT_NE(Variant(make_pool<real_t>({ 0.0f })).hash(), Variant(make_pool<real_t>({ -0.0f })).hash());
	// Separate dictionaries with the same entries hash alike but are two keys.
	EXPECT_EQ(Variant(d).hash(), Variant(other).hash());
}

TEST(VariantEquality, SameTypeOnlyWithIeeeFloats) {
	struct Case {
		Variant a;
		Variant b;
		bool equal;
	};
	Dictionary d;
	PlainObject plain;
	PlainObject other_plain;
	// Nil and a null object differ here, although the script operator OP_EQUAL accepts them as
	// equal. NaN makes a value unequal to itself, even inside an array or a pool.
	const Case cases[] = {
		{ 1, 1.0, false },
		{ 1, 1, true },
		{ NaN, NaN, false },
		{ 0.0, -0.0, true },
		{ "a", "a", true },
		{ "a", NodePath("a"), false },
		{ make_array({ 1 }), make_array({ 1.0 }), false },
		{ make_array({ 1, "x" }), make_array({ 1, "x" }), true },
		{ make_array({ NaN }), make_array({ NaN }), false },
		{ d, Dictionary(d), true },
		{ d, Dictionary(), false },
		{ Variant(&plain), Variant(&plain), true },
		{ Variant(&plain), Variant(&other_plain), false },
		{ Variant(), Variant(static_cast<Object *>(nullptr)), false },
		{ Variant(), Variant(), true },
		{ make_pool<real_t>({ float(NaN) }), make_pool<real_t>({ float(NaN) }), false },
		{ PoolIntArray(), PoolIntArray(), true },
		{ make_pool<int>({ 1 }), make_pool<real_t>({ 1 }), false },
		{ Transform(), Transform(), true },
		{ Color(0, 0, 0, 1), Color(0, 0, 0, 0.5), false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.a == c.b, c.equal) << text(c.a) << " == " << text(c.b);
		// The two operators must stay exact opposites, so a NaN pair gives false for == and true
		// for !=.
		EXPECT_EQ(c.a != c.b, !c.equal);
	}
}

TEST(VariantOrder, DifferentTypesByNumberThenTheTypesOwnOrder) {
	struct Case {
		Variant a;
		Variant b;
		bool less;
	};
	Dictionary d1;
	Dictionary d2;
	// Types without an order of their own, such as Dictionary and Color, answer false both ways. A
	// type difference is settled by the type number alone, also between elements, so [1] comes
	// before ["a"].
	const Case cases[] = {
		{ 100, "", true }, // int (2) before String (4)
		{ "", 100, false },
		{ false, true, true },
		{ true, false, false },
		{ 1, 2, true },
		{ 1.5, 1.25, false },
		{ "abc", "abd", true },
		{ Vector2(1, 5), Vector2(2, 0), true },
		{ Vector2(1, 5), Vector2(1, 6), true },
		{ Vector2(1, 5), Vector2(1, 5), false },
		{ Vector3(1, 2, 3), Vector3(1, 2, 4), true },
		{ Vector3(1, 3, 0), Vector3(1, 2, 9), false },
		{ d1, d2, false },
		{ d2, d1, false },
		{ Color(0, 0, 0), Color(1, 1, 1), false },
		{ Variant(), Variant(), false },
		// Arrays: lexicographic, the shorter first on a tie, equal arrays neither way.
		{ make_array({ 1, 2 }), make_array({ 1, 3 }), true },
		{ make_array({ 1, 3 }), make_array({ 1, 2 }), false },
		{ make_array({ 1 }), make_array({ 1, 0 }), true },
		{ make_array({ 1, 0 }), make_array({ 1 }), false },
		{ make_array({ 1 }), make_array({ 1 }), false },
		{ make_array({ 1, 5 }), make_array({ 2 }), true },
		{ make_array({ 2 }), make_array({ 1, 5 }), false },
		{ make_array({ 1 }), make_array({ "a" }), true },
		{ Array(), make_array({ 1 }), true },
		{ Array(), Array(), false },
		// Pooled arrays the same way, never reading past the shorter one.
		{ make_pool<int>({ 1, 2 }), make_pool<int>({ 1, 3 }), true },
		{ make_pool<int>({ 1, 2, 3 }), make_pool<int>({ 1, 2 }), false },
		{ make_pool<int>({ 1, 2 }), make_pool<int>({ 1, 2, 3 }), true },
		{ make_pool<int>({ 5 }), make_pool<int>({ 5 }), false },
		{ make_pool<uint8_t>({ 9 }), make_pool<uint8_t>({ 10 }), true },
		{ make_pool<real_t>({ 1.5f }), make_pool<real_t>({ 1.25f, 0 }), false },
		{ make_pool<String>({ "a", "z" }), make_pool<String>({ "b" }), true },
		{ make_pool<Vector2>({ Vector2(1, 2) }), make_pool<Vector2>({ Vector2(1, 3) }), true },
		{ make_pool<Vector3>({ Vector3(1, 2, 3) }), make_pool<Vector3>({ Vector3(1, 2, 3) }), false },
		{ make_pool<Color>({ Color(0, 1, 0) }), make_pool<Color>({ Color(0, 1, 0.5) }), true },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.a < c.b, c.less) << text(c.a) << " < " << text(c.b);
	}
}

// Sorting arrays of arrays needs a strict order: with it, sorting gives sorted output.
TEST(VariantOrder, ArraysSortByTheirOrder) {
	// The two [1] entries are there on purpose: an order that called equal arrays less than each
	// other could misplace them or upset the sort.
	Vector<Variant> arrays;
	arrays.push_back(make_array({ 2 }));
	arrays.push_back(make_array({ 1, 1 }));
	arrays.push_back(make_array({ 1 }));
	arrays.push_back(make_array({ 1, 0 }));
	arrays.push_back(make_array({ 1 }));
	arrays.sort();
	EXPECT_EQ(text(arrays[0]), "[1]");
	EXPECT_EQ(text(arrays[1]), "[1]");
	EXPECT_EQ(text(arrays[2]), "[1, 0]");
	EXPECT_EQ(text(arrays[3]), "[1, 1]");
	EXPECT_EQ(text(arrays[4]), "[2]");
}

// Ordering nested arrays looks at each element pair once, not once per direction, so
// deep nesting costs linear time.
TEST(VariantOrder, DeepEqualNestingIsOrderedInLinearTime) {
	// Builds [1, [1, [1, ...]]] from the outside in. Moving level on to inner works because Array
	// handles share their storage, so later additions show up inside outer. Comparing every pair
	// in both directions would double the work at each level, about 2^500 steps at this depth.
	auto nested = [](int p_depth) {
		Array outer = make_array({ 1 });
		Array level = outer;
		for (int i = 0; i < p_depth; i++) {
			Array inner = make_array({ 1 });
			level.push_back(inner);
			level = inner;
		}
		return outer;
	};
	const Variant a = nested(500);
	const Variant b = nested(500);
	EXPECT_FALSE(a < b);
	EXPECT_FALSE(b < a);
	EXPECT_TRUE(a == b);
	// The shallower value ends in [1] where the deeper one has [1, [1]], so the shorter-first rule
	// decides at the innermost level.
	EXPECT_TRUE(Variant(nested(499)) < a);
}

// Values that contain themselves, or nest deeper than the limit, end with a report.
TEST(VariantHash, CyclicValuesStopAtTheDepthLimit) {
	Array cyclic;
	cyclic.push_back(Variant());
	// The array handle shares its storage, so this element refers back to the array itself.
	cyclic[0] = cyclic;
	Dictionary cyclic_d;
	cyclic_d["me"] = cyclic_d;
	const Variant a = cyclic;
	const Variant d = cyclic_d;
	{
		ReportCapture capture;
		// The results are dropped, since only the report matters. Each operation must add exactly
		// one, so unwinding from the limit may not report again at every level.
		a.hash();
		EXPECT_EQ(capture.count(), 1u);
		d.hash();
		EXPECT_EQ(capture.count(), 2u);
		// False even for the same array on both sides: reaching the limit counts as not equal.
		EXPECT_FALSE(a == a);
		EXPECT_EQ(capture.count(), 3u);
		EXPECT_FALSE(a.deep_equal(a));
		EXPECT_EQ(capture.count(), 4u);
		EXPECT_FALSE(a < a);
		EXPECT_EQ(capture.count(), 5u);
		EXPECT_EQ(text(a), "[[...]]"); // the text form's own list of visited containers
		EXPECT_EQ(capture.count(), 5u);
	}
	// Emptying the containers ends the self references, which would otherwise keep their reference
	// counts above zero.
	cyclic[0] = Variant();
	cyclic_d.clear();
}
