/*
 * Checks the binders that turn a native method into something callable with Variants or with raw
 * pointers. Some are looked up in ClassDB, where they stay registered; others come from
 * create_method_bind, belong to the test and are freed by it. A Variant call fills in defaults,
 * converts or refuses each argument and reports through a CallError, while a pointer call reads
 * and writes native values directly. The tests share one helper for the target object and one for
 * calls by name, and read the target's own counters to see whether the native method ran. The last
 * tests cover registration and the reports it leaves when it refuses a binder.
 */
#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/method_bind.h"
#include "tests/core/test_object_classes.h"
#include "tests/test_utils.h"

namespace {

// Owns the target for one test. The destructor frees it, so it is released even when a failed
// ASSERT returns from the test early. A copy would free the same object twice, so keep one per
// object.
struct Derived {
	TestDerived *object = static_cast<TestDerived *>(ClassDB::instance("TestDerived"));
	~Derived() { free_object(object); }
};

// Looks the binder up by class and method name and calls it with p_args. With an empty list the
// binder gets a count of 0 and must not read the pointer array.
Variant call_bind(const char *p_class, const char *p_method, Object *p_object, std::initializer_list<Variant> p_args,
		Variant::CallError &r_error) {
	MethodBind *bind = ClassDB::get_method(p_class, p_method);
	EXPECT_NE(bind, nullptr) << p_method;
	std::vector<const Variant *> ptrs;
	// Taken by reference on purpose: the pointers must lead to the list's own elements, which last
	// until the caller's full expression ends. A loop copy would leave them dangling.
	for (const Variant &v : p_args) {
		ptrs.push_back(&v);
	}
	return bind->call(p_object, ptrs.data(), int(ptrs.size()), r_error);
}

} // namespace

// The expected numbers fit a + 10 * b: with b's default of 5, add(2) gives 2 + 50 = 52.
TEST(MethodBindDefaults, TrailingDefaultsStoredLastFirst) {
	MethodBind *add = ClassDB::get_method("TestBase", "add");
	ASSERT_NE(add, nullptr);
	EXPECT_EQ(add->get_argument_count(), 2);
	EXPECT_EQ(add->get_default_argument_count(), 1);
	EXPECT_EQ(int(add->get_default_argument(1)), 5);
	// An argument without a default answers Nil, not an error.
	EXPECT_EQ(add->get_default_argument(0).get_type(), Variant::NIL);
	EXPECT_TRUE(add->has_return_value());
	EXPECT_TRUE(add->get_name() == "add");
	EXPECT_TRUE(add->get_instance_class_name() == "TestBase");

	MethodBind *pick = ClassDB::get_method("TestDerived", "pick");
	ASSERT_NE(pick, nullptr);
	// Defaults sit in reverse, so argument i of n is found at n - 1 - i: of pick's three
	// arguments, the middle one is at index 1 and the last at 0.
	const Vector<Variant> &stored = pick->get_default_arguments();
	ASSERT_EQ(stored.size(), 2);
	EXPECT_EQ(double(stored[0]), 2.5); // the last argument's default first
	EXPECT_TRUE(String(stored[1]) == "b-default");

	Derived d;
	Variant::CallError error;
	struct Case {
		// The arrays behind these lists live as long as cases only because Case is an aggregate
		// initialised with braces. Giving it a constructor would leave args dangling.
		std::initializer_list<Variant> args;
		int expected;
	};
	const Case cases[] = {
		{ { 2, 3 }, 32 },
		{ { 2 }, 52 }, // b takes its default
		{ {}, 50 }, // a takes the conversion of Nil, b its default
		{ { 1, 2, 3, 4 }, 21 }, // extras are ignored
	};
	for (const Case &c : cases) {
		EXPECT_EQ(int(call_bind("TestBase", "add", d.object, c.args, error)), c.expected);
		EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	}
	// The 7 lands in the first argument although it is printed second; the two that follow come
	// from the defaults.
	EXPECT_TRUE(String(call_bind("TestDerived", "pick", d.object, { 7 }, error)) == "b-default:7:2.5");
	EXPECT_TRUE(String(call_bind("TestDerived", "pick", d.object, { 7, "x" }, error)) == "x:7:2.5");
}

TEST(MethodBindDefaults, DefaultsBeyondTheArgumentCountAreUnused) {
	// Three defaults for a method of two arguments: only the two that fall in range apply.
	MethodBind *bind = create_method_bind(&TestBase::add);
	Vector<Variant> defaults;
	defaults.push_back(10); // for b
	defaults.push_back(20); // for a
	defaults.push_back(30); // out of range
	bind->set_default_arguments(defaults);
	// The count is of what was stored, including the default that no argument can use.
	EXPECT_EQ(bind->get_default_argument_count(), 3);
	TestBase *b = static_cast<TestBase *>(ClassDB::instance("TestBase"));
	Variant::CallError error;
	// With no arguments, a is 20 and b is 10, so the result is 20 + 10 * 10 = 120. Had the surplus
	// 30 shifted the others, the sum would differ.
	EXPECT_EQ(int(bind->call(b, nullptr, 0, error)), 20 + 100);
	free_object(b);
	// This binder was not handed to ClassDB, so the test has to free it.
	free_object(bind);
}

TEST(MethodBindArguments, ObjectParametersRefuseValuesOfTheWrongKind) {
	Derived d;
	TestBase *base = static_cast<TestBase *>(ClassDB::instance("TestBase"));
	Object *plain = new_object<Object>();
	Object *freed = new_object<Object>();
	// The Variant must be made while the object still lives; freeing it afterwards is what makes
	// the value stale.
	const Variant freed_value(freed);
	free_object(freed);

	struct Case {
		const char *what;
		Variant value;
		bool accepted;
	};
	const Case cases[] = {
		{ "an object of the class", Variant(base), true },
		{ "an object of a derived class", Variant(d.object), true },
		{ "nil", Variant(), true },
		{ "an integer", Variant(5), false },
		{ "a string", Variant("TestBase"), false },
		{ "an object of another class", Variant(plain), false },
		{ "a freed object", freed_value, false },
	};
	for (const Case &c : cases) {
		// Reset for each case, so that the count checked below speaks of this call alone.
		d.object->object_calls = 0;
		Variant::CallError error;
		const Variant *args[1] = { &c.value };
		ClassDB::get_method("TestDerived", "take_base")->call(d.object, args, 1, error);
		if (c.accepted) {
			EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << c.what;
			EXPECT_EQ(d.object->object_calls, 1) << c.what;
		} else {
			EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_ARGUMENT) << c.what;
			// For a refused argument, detail holds its index, counted from 0, and expected_type
			// the type the method wanted.
			EXPECT_EQ(error.detail, 0) << c.what;
			EXPECT_EQ(error.expected_type, Variant::OBJECT) << c.what;
			EXPECT_EQ(d.object->object_calls, 0) << c.what << ": the native method must not run";
		}
	}
	Variant::CallError error;
	call_bind("TestDerived", "take_base", d.object, { Variant(base) }, error);
	EXPECT_EQ(d.object->get_last_object(), base);
	call_bind("TestDerived", "take_base", d.object, {}, error); // Nil: a null object
	EXPECT_EQ(d.object->get_last_object(), nullptr);
	free_object(plain);
	free_object(base);
}

TEST(MethodBindArguments, HandleParameters) {
	Derived d;
	Ref<TestRef> r;
	r.create_new();
	r->tag = 4;
	Ref<TestOtherRef> other;
	other.create_new();
	Variant::CallError error;
	EXPECT_EQ(int(call_bind("TestDerived", "take_ref", d.object, { Variant(r) }, error)), 4);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(r->get_reference_count(), 1u) << "the call's own count is given back";
	// Nil arrives as an empty handle, which is accepted; the method answers -1 for it.
	EXPECT_EQ(int(call_bind("TestDerived", "take_ref", d.object, {}, error)), -1);

	// One reset covers both refusals below: the count must still be 0 after the two of them.
	d.object->object_calls = 0;
	call_bind("TestDerived", "take_ref", d.object, { Variant(other) }, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	call_bind("TestDerived", "take_ref", d.object, { 3 }, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(d.object->object_calls, 0);

	// A returned handle becomes a counted value.
	const Variant made = call_bind("TestDerived", "make_ref", d.object, { 9 }, error);
	// A plain pointer adds no count, so the 1 checked below belongs to made alone. The pointer is
	// good only while made lives.
	TestRef *made_ref = Object::cast_to<TestRef>(made.get_validated_object());
	ASSERT_NE(made_ref, nullptr);
	EXPECT_EQ(made_ref->tag, 9);
	EXPECT_EQ(made_ref->get_reference_count(), 1u);
}

// The first value is acceptable and the second is not, so a detail of 1 shows that the index is
// that of the refused argument and not merely a zero left over.
TEST(MethodBindArguments, SecondArgumentIndexIsReported) {
	MethodBind *bind = create_method_bind(&TestDerived::take_two_for_test);
	Derived d;
	const Variant first(d.object);
	const Variant second = 1;
	const Variant *args[2] = { &first, &second };
	Variant::CallError error;
	bind->call(d.object, args, 2, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(error.detail, 1);
	free_object(bind);
}

TEST(MethodBindCalls, ManyArgumentsConstMethodsAndPtrcall) {
	Derived d;
	Variant::CallError error;
	// 1 to 13 add up to 13 * 14 / 2 = 91, so a lost or repeated argument shows in the sum.
	EXPECT_EQ(int64_t(call_bind("TestDerived", "sum13", d.object, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 }, error)), 91);

	MethodBind *get_value = ClassDB::get_method("TestBase", "get_value");
	// Starts at a value the method does not return, so a pointer call that wrote nothing would be
	// noticed.
	int result = -1;
	get_value->ptrcall(d.object, nullptr, &result);
	EXPECT_EQ(result, 3);

	MethodBind *set_value = ClassDB::get_method("TestBase", "set_value");
	EXPECT_FALSE(set_value->has_return_value());
	const int eight = 8;
	const void *args[1] = { &eight };
	// A method without a return value takes a null result pointer.
	set_value->ptrcall(d.object, args, nullptr);
	EXPECT_EQ(d.object->get_value(), 8);

	// Object parameters take the pointer itself.
	MethodBind *take_base = ClassDB::get_method("TestDerived", "take_base");
	// The cast comes before the pointer turns into void *, which forgets its type: the address
	// handed over must be that of the Object part.
	const void *object_args[1] = { static_cast<Object *>(d.object) };
	take_base->ptrcall(d.object, object_args, nullptr);
	EXPECT_EQ(d.object->get_last_object(), d.object);

	// A returned handle is written into a handle of Reference.
	MethodBind *make_ref = ClassDB::get_method("TestDerived", "make_ref");
	const int tag = 6;
	const void *ref_args[1] = { &tag };
	Ref<Reference> out;
	make_ref->ptrcall(d.object, ref_args, &out);
	ASSERT_TRUE(out.is_valid());
	EXPECT_EQ(static_cast<TestRef *>(out.ptr())->tag, 6);
	// The handle written to out is the only one left; a higher count would mean the call kept one.
	EXPECT_EQ(out->get_reference_count(), 1u);
}

namespace {
// With enumerators 0 and 1 and no fixed type, this enum can hold only 0 and 1. Casting 49 to it
// would be undefined behaviour, whereas a fixed underlying type makes each value of that type
// valid.
enum UnfixedForTest {
	UNFIXED_A,
	UNFIXED_B,
};
enum FixedForTest : int { FIXED_A };
enum SmallForTest : uint8_t { SMALL_A };
// A scoped enum has int as its underlying type even when none is written, so it counts as fixed.
enum class ScopedForTest { SCOPED_A };
} // namespace

// Binders refuse (at compile time) an enum whose values stop at its enumerators' bits.
static_assert(!HasFixedUnderlyingType<UnfixedForTest>::value, "");
static_assert(HasFixedUnderlyingType<FixedForTest>::value, "");
static_assert(HasFixedUnderlyingType<SmallForTest>::value, "");
static_assert(HasFixedUnderlyingType<ScopedForTest>::value, "");
// Types that are not enums, such as int, pass as well, so binders can ask this of any parameter
// type.
static_assert(!is_bindable_enum_v<UnfixedForTest> && is_bindable_enum_v<Error> && is_bindable_enum_v<int>, "");

TEST(MethodBindArguments, EnumParametersReceiveAnyIntegerAsGiven) {
	// Scripts pass any integer for an enum: the method receives it exactly as an int
	// parameter would (an int64 past int32 keeps its low 32 bits, as for int), and its
	// own checks decide. Error's enumerators end at 48, so most of these lie outside them.
	MethodBind *take = create_method_bind(&TestDerived::take_error_for_test);
	MethodBind *echo = create_method_bind(&TestDerived::echo_error_for_test);
	// Borrowed from ClassDB, unlike take and echo, so it is not freed at the end.
	MethodBind *set_value = ClassDB::get_method("TestBase", "set_value");
	ASSERT_NE(set_value, nullptr);
	Derived d;
	struct Case {
		Variant given;
		int expected;
	};
	// The wide values show which bits survive: 2^40 + 7 leaves 7; INT32_MAX + 1 is 2^31, whose low
	// 32 bits read as INT32_MIN; -(2^33) - 3 differs from -3 by a multiple of 2^32, so -3 remains.
	// The fraction in 2.75 is cut off, not rounded.
	const Case cases[] = {
		{ int(OK), 0 },
		{ int(ERR_PRINTER_ON_FIRE), 48 },
		{ 49, 49 },
		{ 64, 64 },
		{ -1, -1 },
		{ 99999, 99999 },
		{ INT32_MIN, INT32_MIN },
		{ INT32_MAX, INT32_MAX },
		{ int64_t(1) << 32, 0 },
		{ (int64_t(1) << 40) + 7, 7 },
		{ int64_t(INT32_MAX) + 1, INT32_MIN },
		{ -(int64_t(1) << 33) - 3, -3 },
		{ 2.75, 2 },
	};
	for (const Case &c : cases) {
		const Variant *args[1] = { &c.given };
		Variant::CallError error;
		d.object->object_calls = 0;
		EXPECT_EQ(int(take->call(d.object, args, 1, error)), c.expected) << String(c.given).utf8().get_data();
		EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(d.object->object_calls, 1);

		// A returned enum comes back as the same integer.
		const Variant back = echo->call(d.object, args, 1, error);
		EXPECT_EQ(back.get_type(), Variant::INT);
		// Compared in 64 bits, so that a negative value must come back with its sign: -1, not
		// 4294967295.
		EXPECT_EQ(int64_t(back), int64_t(c.expected)) << String(c.given).utf8().get_data();

		set_value->call(d.object, args, 1, error);
		EXPECT_EQ(d.object->get_value(), c.expected) << "an int parameter takes the same value";
	}

	// A pointer call hands over the value as stored, in and out.
	const Error far = Error(99999);
	const void *ptr_args[1] = { &far };
	Error out = OK;
	echo->ptrcall(d.object, ptr_args, &out);
	EXPECT_EQ(int(out), 99999);
	free_object(take);
	free_object(echo);
}

TEST(MethodBindVarArgs, ForwardsCallsAndRefusesPtrcall) {
	MethodBind *echo = ClassDB::get_method("TestDerived", "echo_args");
	ASSERT_NE(echo, nullptr);
	EXPECT_TRUE(echo->is_vararg());
	EXPECT_TRUE(echo->has_return_value());
	// This is the number of declared arguments, not a limit: the call below passes two.
	EXPECT_EQ(echo->get_argument_count(), 1);
	EXPECT_TRUE(echo->get_instance_class_name() == "TestDerived");
	EXPECT_EQ(static_cast<MethodBindVarArg<TestDerived> *>(echo)->argument(0), Variant::NIL);

	Derived d;
	Variant::CallError error;
	EXPECT_TRUE(String(call_bind("TestDerived", "echo_args", d.object, { 1, "last" }, error)) == "last");

	// A marker: the refused pointer call must leave the result storage untouched.
	Variant result = 17;
	ReportCapture capture;
	echo->ptrcall(d.object, nullptr, &result);
	EXPECT_EQ(int(result), 17);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Method failed.");
	EXPECT_EQ(capture.last().function, "ptrcall");
	EXPECT_EQ(capture.last().file, "./core/method_bind");
}

TEST(MethodBindRegistration, DuplicatesAndUnknownClasses) {
	const RegistrationReports &reports = registration_reports();
	EXPECT_EQ(reports.duplicate_bind_result, nullptr);
	ASSERT_EQ(reports.duplicate_method.size(), 1u);
	EXPECT_EQ(reports.duplicate_method[0].condition, "Method failed. Returning: nullptr");
	EXPECT_EQ(reports.duplicate_method[0].function, "bind_methodfi");
	// The first binder stays; a subclass may bind a name its parent binds.
	EXPECT_EQ(ClassDB::get_method("TestBase", "add")->get_default_argument_count(), 1);
	// Lookup on the subclass must find its own binder before the inherited one.
	EXPECT_NE(ClassDB::get_method("TestDerived", "describe"), ClassDB::get_method("TestBase", "describe"));

	// Each check reads the newest report, so it has to follow its call directly, before another
	// one reports.
	ReportCapture capture;
	EXPECT_EQ(ClassDB::bind_methodfi(METHOD_FLAGS_DEFAULT, nullptr, "x", nullptr, 0), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_bind\" is true. Returned: nullptr");
	// A binder of a class that was never registered is destroyed (the leak check sees it).
	EXPECT_EQ(ClassDB::bind_method("get_item", &TestUnregistered::get_item), nullptr);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: nullptr");
	// The variadic path looks for the class itself, so its report names a different condition from
	// the one bind_method leaves for the same unregistered class.
	EXPECT_EQ(ClassDB::bind_vararg_method<TestUnregistered>("call_me", &TestUnregistered::call_me, MethodSignature("call_me")),
			nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!type\" is true. Returned: nullptr");
	EXPECT_EQ(capture.last().function, "bind_vararg_method");
	EXPECT_EQ(capture.last().file, "./core/class_db");
	// Here the class is registered, so the refusal comes from the name, which is already bound.
	EXPECT_EQ(ClassDB::bind_vararg_method<TestDerived>("echo_args", &TestDerived::echo_args, MethodSignature("echo_args")),
			nullptr);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: nullptr");
}

// The id belongs to the binder, not to the method: two binders of one method differ. The step of
// exactly 1 holds only if no other binder is made between these two, so keep the creations
// adjacent.
TEST(MethodBindRegistration, IdsFollowCreationOrder) {
	MethodBind *first = create_method_bind(&TestBase::get_value);
	MethodBind *second = create_method_bind(&TestBase::get_value);
	EXPECT_EQ(second->get_method_id(), first->get_method_id() + 1);
	EXPECT_EQ(first->get_hint_flags(), uint32_t(METHOD_FLAGS_DEFAULT));
	free_object(first);
	free_object(second);
}
