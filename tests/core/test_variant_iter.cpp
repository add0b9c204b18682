#include <gtest/gtest.h>

#include <vector>

#include "core/color.h"
#include "core/core_string_names.h"
#include "core/math/rect2.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/string_name.h"
#include "tests/core/variant_test_helpers.h"

namespace {

// Walks a value the way a script loop does and returns the elements; r_valid false as
// soon as one step reports the value cannot be iterated. Stops after p_limit elements.
Array walk(const Variant &p_value, bool &r_valid, int p_limit = 100) {
	Array visited;
	Variant state;
	r_valid = true;
	bool more = p_value.iter_init(state, r_valid);
	while (r_valid && more && visited.size() < p_limit) {
		bool got_valid = false;
		visited.push_back(p_value.iter_get(state, got_valid));
		if (!got_valid) {
			r_valid = false;
			break;
		}
		more = p_value.iter_next(state, r_valid);
	}
	return visited;
}

struct IterCase {
	Variant value;
	Array expected;
};

// Counts from a start to an end through the object protocol; the state travels in the
// one-element array the methods receive.
class CountingObject : public Object {
public:
	int64_t end = 3;
	bool drop_state = false;
	int calls = 0;

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		calls++;
		const CoreNameTable *names = CoreNameTable::get_singleton();
		r_error.error = Variant::CallError::CALL_OK;
		if (p_argcount != 1) {
			r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
			return Variant();
		}
		if (p_method == names->_iter_init || p_method == names->_iter_next) {
			Array state = *p_args[0];
			if (drop_state) {
				state.clear();
				return true;
			}
			int64_t next = p_method == names->_iter_init ? 0 : int64_t(state.get(0)) + 1;
			state[0] = next;
			return next < end;
		}
		if (p_method == names->_iter_get) {
			return int64_t(*p_args[0]) * 10;
		}
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
};

} // namespace

TEST(VariantIter, ElementsByType) {
	Dictionary dict;
	dict["b"] = 1;
	dict["a"] = 2;
	dict[3] = 3;

	const std::vector<IterCase> cases = {
		{ 3, make_array({ 0, 1, 2 }) },
		{ 0, Array() },
		{ -2, Array() },
		{ 2.5, make_array({ 0, 1, 2 }) },
		{ 0.5, make_array({ 0 }) },
		{ 0.0, Array() },
		{ Vector2(2, 5), make_array({ 2, 3, 4 }) },
		{ Vector2(5, 2), Array() },
		{ Vector2(1.9, 3.9), make_array({ 1, 2 }) },
		{ Vector2(-1.5, 1), make_array({ -1, 0 }) },
		{ Vector3(0, 10, 3), make_array({ 0, 3, 6, 9 }) },
		{ Vector3(10, 0, -4), make_array({ 10, 6, 2 }) },
		{ Vector3(0, 10, 0), Array() },
		{ Vector3(0, 10, -1), Array() },
		{ Vector3(5, 5, 1), Array() },
		{ "abc", make_array({ "a", "b", "c" }) },
		{ "", Array() },
		{ make_array({ 1, "x", Vector2() }), make_array({ 1, "x", Vector2() }) },
		{ Array(), Array() },
		{ dict, make_array({ "b", "a", 3 }) },
		{ Dictionary(), Array() },
		{ make_pool<uint8_t>({ 1, 255 }), make_array({ 1, 255 }) },
		{ make_pool<int>({ -1, 2 }), make_array({ -1, 2 }) },
		{ make_pool<real_t>({ 0.5 }), make_array({ 0.5 }) },
		{ make_pool<String>({ "p", "q" }), make_array({ "p", "q" }) },
		{ make_pool<Vector2>({ Vector2(1, 2) }), make_array({ Vector2(1, 2) }) },
		{ make_pool<Vector3>({ Vector3(1, 2, 3) }), make_array({ Vector3(1, 2, 3) }) },
		{ make_pool<Color>({ Color(1, 0, 0) }), make_array({ Color(1, 0, 0) }) },
		{ PoolIntArray(), Array() },
	};

	for (size_t i = 0; i < cases.size(); i++) {
		SCOPED_TRACE(::testing::Message() << "case " << i << ": " << text(cases[i].value));
		bool valid = false;
		Array got = walk(cases[i].value, valid);
		EXPECT_TRUE(valid);
		EXPECT_TRUE(SameValue(got, cases[i].expected));
	}
}

TEST(VariantIter, TypesWithoutElements) {
	const Variant values[] = { Variant(), true, Color(), NodePath("a"), Rect2(), Variant(static_cast<Object *>(nullptr)) };
	for (int i = 0; i < 6; i++) {
		Variant state = "kept";
		bool valid = true;
		EXPECT_FALSE(values[i].iter_init(state, valid)) << i;
		EXPECT_FALSE(valid) << i;
		valid = true;
		EXPECT_FALSE(values[i].iter_next(state, valid)) << i;
		EXPECT_FALSE(valid) << i;
		valid = true;
		EXPECT_TRUE(SameValue(values[i].iter_get(state, valid), Variant())) << i;
		EXPECT_FALSE(valid) << i;
	}
}

// A state kept from before the container shrank reads nothing and never reads past the
// elements.
TEST(VariantIter, StaleStateReadsNothing) {
	const Variant values[] = { make_array({ 1, 2 }), make_pool<int>({ 1, 2 }), make_pool<String>({ "a", "b" }), "ab" };
	for (const Variant &value : values) {
		for (int state : { 2, 5, -1 }) {
			bool valid = true;
			EXPECT_TRUE(SameValue(value.iter_get(state, valid), Variant())) << text(value) << " " << state;
			EXPECT_FALSE(valid);
		}
	}

	Array shrinking = make_array({ 1, 2, 3 });
	Variant value = shrinking;
	Variant state;
	bool valid;
	ASSERT_TRUE(value.iter_init(state, valid));
	ASSERT_TRUE(value.iter_next(state, valid));
	ASSERT_TRUE(value.iter_next(state, valid));
	shrinking.resize(1);
	EXPECT_TRUE(SameValue(value.iter_get(state, valid), Variant()));
	EXPECT_FALSE(valid);
	EXPECT_FALSE(value.iter_next(state, valid));
	EXPECT_TRUE(valid);
}

TEST(VariantIter, FailedStepsKeepTheState) {
	Variant state = 7;
	bool valid;
	EXPECT_FALSE(Variant("").iter_init(state, valid));
	EXPECT_TRUE(SameValue(state, 7));
	EXPECT_FALSE(Variant(Array()).iter_init(state, valid));
	EXPECT_TRUE(SameValue(state, 7));

	state = 2;
	EXPECT_FALSE(Variant(3).iter_next(state, valid));
	EXPECT_TRUE(SameValue(state, 2));
}

// Erasing the current key while walking a dictionary ends the walk at the next step.
TEST(VariantIter, DictionaryEntryErasedDuringTheWalk) {
	Dictionary dict;
	dict["a"] = 1;
	dict["b"] = 2;
	dict["c"] = 3;
	Variant value = dict;
	Variant state;
	bool valid;
	ASSERT_TRUE(value.iter_init(state, valid));
	EXPECT_TRUE(SameValue(value.iter_get(state, valid), "a"));
	ASSERT_TRUE(value.iter_next(state, valid));
	dict.erase(state);
	EXPECT_FALSE(value.iter_next(state, valid));
	EXPECT_TRUE(valid);
}

// Ranges at the ends of the int range stop instead of wrapping around.
TEST(VariantIter, RangesStopAtTheEndOfTheIntRange) {
	Variant state = int64_t(INT64_MAX);
	bool valid;
	EXPECT_FALSE(Variant(int64_t(INT64_MAX)).iter_next(state, valid));
	EXPECT_TRUE(valid);
	state = int64_t(INT64_MAX - 1);
	EXPECT_FALSE(Variant(Vector3(0, 1e30f, 1e30f)).iter_next(state, valid));
}

TEST(VariantIter, ObjectProtocol) {
	CountingObject *counter = new_object<CountingObject>();
	Variant value = counter;
	bool valid = false;
	EXPECT_TRUE(SameValue(walk(value, valid), make_array({ 0, 10, 20 })));
	EXPECT_TRUE(valid);

	// An _iter_init that takes the element out of the state array is a failed step.
	counter->drop_state = true;
	Variant state;
	EXPECT_FALSE(value.iter_init(state, valid));
	EXPECT_FALSE(valid);

	// Once the object is freed the value is not iterated, and not touched.
	counter->drop_state = false;
	free_object(counter);
	walk(value, valid);
	EXPECT_FALSE(valid);
	valid = true;
	EXPECT_TRUE(SameValue(value.iter_get(0, valid), Variant()));
	EXPECT_FALSE(valid);

	// A plain object has no iteration methods.
	Object *plain = new_object<Object>();
	Variant plain_value = plain;
	EXPECT_FALSE(plain_value.iter_init(state, valid));
	EXPECT_FALSE(valid);
	free_object(plain);
}
