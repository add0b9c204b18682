/*
 * Exercises the class registry: class records, object creation, members, property defaults, and
 * the error reports that refusals make. Tests in the main process compare lists and ReportCapture
 * counts for the TestBase family of classes; registration_reports() hands them the reports of
 * registrations that were meant to be refused. Tests that add classes or clear the registry would
 * change it for the tests after them, so they run in a child process, fold their checks into one
 * flag and return it as exit code and stderr text. The locking tests start a registry writer from
 * inside an error handler.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "core/class_db.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/resource.h"
#include "tests/core/test_object_classes.h"
#include "tests/test_utils.h"

namespace {

// Turns engine strings into std::string so that googletest can compare whole lists and print them
// on failure. The list's order is kept, so a caller that does not care about order sorts the
// result first.
std::vector<std::string> texts(const List<StringName> &p_list) {
	std::vector<std::string> result;
	for (const List<StringName>::Element *e = p_list.front(); e; e = e->next()) {
		result.push_back(String(e->get()).utf8().get_data());
	}
	return result;
}

std::vector<std::string> texts(const List<String> &p_list) {
	std::vector<std::string> result;
	for (const List<String>::Element *e = p_list.front(); e; e = e->next()) {
		result.push_back(e->get().utf8().get_data());
	}
	return result;
}

bool contains(const std::vector<std::string> &p_list, const std::string &p_text) {
	return std::find(p_list.begin(), p_list.end(), p_text) != p_list.end();
}

} // namespace

TEST(ClassDBRegistry, EntriesRegisterParentsFirstAndOnce) {
	const RegistrationReports &reports = registration_reports();
	// TestLeaf came first; TestLeaf has no register_methods of its own.
	EXPECT_EQ(reports.registration_order, (std::vector<std::string>{ "register TestBase", "register TestDerived" }));

	const ClassDB::ClassRecord *leaf = ClassDB::get_class_record("TestLeaf");
	// ASSERT rather than EXPECT: the lines below read through the pointer, so the test has to stop
	// here on null.
	ASSERT_NE(leaf, nullptr);
	// Compares addresses: the link must lead to the very record the registry holds for the parent,
	// not to an equal copy.
	EXPECT_EQ(leaf->parent_record, ClassDB::get_class_record("TestDerived"));
	EXPECT_TRUE(leaf->is_exposed);
	EXPECT_EQ(leaf->class_tag, TestLeaf::get_class_tag_static());
	EXPECT_NE(leaf->creation_func, nullptr);
	EXPECT_EQ(leaf->api_tier, API_TIER_CORE);
	// A record's method_map holds what the class binds itself. TestLeaf binds nothing, yet
	// MethodQueries finds "add" on it, because lookups go on to the ancestors.
	EXPECT_TRUE(leaf->method_map.empty());
	EXPECT_TRUE(ClassDB::get_parent_class("TestLeaf") == "TestDerived");
	EXPECT_TRUE(ClassDB::get_parent_class("Object").empty());

	const ClassDB::ClassRecord *abstract = ClassDB::get_class_record("TestAbstract");
	ASSERT_NE(abstract, nullptr);
	EXPECT_TRUE(abstract->is_exposed);
	// Being exposed and being creatable are separate: the abstract class is listed and queried
	// like the others, but it has no creation function, which is what instance() refuses on in
	// InstancingRules.
	EXPECT_EQ(abstract->creation_func, nullptr);
}

TEST(ClassDBRegistry, DuplicateAndOrphanClasses) {
	const RegistrationReports &reports = registration_reports();
	ASSERT_EQ(reports.duplicate_class.size(), 1u);
	EXPECT_EQ(reports.duplicate_class[0].condition, "Condition \"classes.has(name)\" is true.");
	EXPECT_EQ(reports.duplicate_class[0].function, "_add_class2");
	EXPECT_EQ(reports.duplicate_class[0].file, "core/class_db");
	// The first record and its tables stay.
	EXPECT_TRUE(ClassDB::has_method("TestBase", "add", true));

	ASSERT_EQ(reports.missing_parent.size(), 1u);
	EXPECT_EQ(reports.missing_parent[0].condition, "Condition \"!classes.has(ti.inherits)\" is true.");
	// The missing parent is reported, yet the class is still recorded and keeps the parent's name,
	// so later walks up from TestOrphan end at a name that has no record.
	EXPECT_TRUE(ClassDB::class_exists("TestOrphan"));
	EXPECT_TRUE(ClassDB::get_parent_class("TestOrphan") == "TestMissingParent");
	{
		ReportCapture capture;
		// The parent's name matches although it has no record, so nothing is looked up that could
		// be reported. Asking for "Object" below has to go past that name, and this is where the
		// one report comes from.
		EXPECT_TRUE(ClassDB::is_parent_class("TestOrphan", "TestMissingParent"));
		EXPECT_EQ(capture.count(), 0u);
	}
	{
		ReportCapture capture;
		EXPECT_FALSE(ClassDB::is_parent_class("TestOrphan", "Object"));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!ti\" is true. Returned: StringName()");
		EXPECT_EQ(capture.last().function, "_get_parent_class");
	}
	// A root for inherited lookups: nothing of Object is found through it.
	EXPECT_FALSE(ClassDB::has_method("TestOrphan", "free"));
	EXPECT_FALSE(ClassDB::get_integer_constant("TestOrphan", "NOTIFICATION_PREDELETE"));
}

TEST(ClassDBRegistry, ParentQueries) {
	// One capture spans the whole test, so the counts below add up: still 0 after the quiet
	// queries, 1 after the walk from an unknown class, 2 after asking for its parent.
	ReportCapture capture;
	EXPECT_TRUE(ClassDB::is_parent_class("TestLeaf", "Object"));
	EXPECT_TRUE(ClassDB::is_parent_class("TestLeaf", "TestBase"));
	EXPECT_FALSE(ClassDB::is_parent_class("TestBase", "TestLeaf"));
	// A class counts as its own parent here, and equal names are enough: the answer is true and
	// quiet even for a name that was not registered.
	EXPECT_TRUE(ClassDB::is_parent_class("NotAClass", "NotAClass"));
	EXPECT_FALSE(ClassDB::is_parent_class(StringName(), "Object"));
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(ClassDB::get_parent_class_quiet("NotAClass").empty());
	EXPECT_EQ(capture.count(), 0u);

	EXPECT_FALSE(ClassDB::is_parent_class("NotAClass", "Object"));
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_TRUE(ClassDB::get_parent_class("NotAClass").empty());
	EXPECT_EQ(capture.count(), 2u);

	List<StringName> inheriters;
	ClassDB::get_inheriters_from_class("TestBase", &inheriters);
	std::vector<std::string> names = texts(inheriters);
	// Sorted because the test makes no claim about the order of inheriters. The result holds the
	// grandchild TestLeaf as well as the child, but not TestBase itself.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{ "TestDerived", "TestLeaf" }));
}

TEST(ClassDBRegistry, ClassListSortsOldAndNewNames) {
	List<StringName> list;
	list.push_back("TestZeta"); // not a class: sorted in with the rest
	ClassDB::get_class_list(&list);
	const std::vector<std::string> names = texts(list);
	EXPECT_TRUE(contains(names, "TestZeta"));
	EXPECT_TRUE(contains(names, "TestLeaf"));
	EXPECT_TRUE(contains(names, "Object"));
	// Checks that no entry is smaller than the one before it, by StringName's own comparison.
	// Equal neighbours would pass, and an empty or one-element list ends the loop at once.
	for (const List<StringName>::Element *e = list.front(); e && e->next(); e = e->next()) {
		EXPECT_FALSE(e->next()->get() < e->get());
	}
}

// Creation by name, one row per outcome. A refused row must give null and exactly one report from
// instance(); a successful row must be silent and yield a TestBase, also for TestOrphan, which is
// made through its fallback.
TEST(ClassDBRegistry, InstancingRules) {
	struct Case {
		const char *name;
		const char *condition; // null: an object is made
	};
	const Case cases[] = {
		{ "TestBase", nullptr },
		{ "TestAbstract", "Condition \"!ti->creation_func\" is true. Returned: nullptr" },
		{ "TestDisabled", "Condition \"ti->disabled\" is true. Returned: nullptr" },
		{ "NoSuchClass", "Condition \"!ti\" is true. Returned: nullptr" },
		{ "TestOrphan", nullptr }, // abstract, with TestBase as fallback
	};
	for (const Case &c : cases) {
		// A fresh capture for each row keeps the counts at 0 or 1, whatever the earlier rows
		// reported.
		ReportCapture capture;
		Object *o = ClassDB::instance(c.name);
		if (c.condition) {
			EXPECT_EQ(o, nullptr) << c.name;
			ASSERT_EQ(capture.count(), 1u) << c.name;
			EXPECT_EQ(capture.last().condition, c.condition);
			EXPECT_EQ(capture.last().function, "instance");
		} else {
			ASSERT_NE(o, nullptr) << c.name;
			EXPECT_TRUE(o->get_class() == "TestBase");
			EXPECT_EQ(capture.count(), 0u);
			free_object(o);
		}
	}

	ReportCapture capture;
	// The yes-or-no queries treat a disabled or an abstract class as an ordinary "no" and stay
	// silent, where instance() reports. A name the registry does not know is reported by both.
	EXPECT_FALSE(ClassDB::can_instance("TestDisabled"));
	EXPECT_FALSE(ClassDB::can_instance("TestAbstract"));
	EXPECT_TRUE(ClassDB::can_instance("TestBase"));
	EXPECT_FALSE(ClassDB::is_class_enabled("TestDisabled"));
	EXPECT_TRUE(ClassDB::is_class_enabled("TestOrphan")); // through its fallback
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_FALSE(ClassDB::can_instance("NoSuchClass"));
	EXPECT_EQ(capture.last().condition, "Condition \"!ti\" is true. Returned: false");
	ClassDB::set_class_enabled("NoSuchClass", false);
	EXPECT_EQ(capture.last().condition, "Condition \"!classes.has(p_class)\" is true.");
}

// Creation through a caller's cache gives what creation by name gives, also after the
// classes' enabled states and fallbacks change under a cache that already holds.
TEST(ClassDBRegistry, CachedCreationFollowsTheRegistry) {
	// made_class is read when condition is null. It differs from name for TestOrphan, whose
	// objects are of the fallback's class.
	struct Case {
		const char *name;
		const char *condition; // null: an object of class made_class is made
		const char *made_class;
	};
	// The assertions inside return from this lambda, not from the test, so after a failed step the
	// remaining steps still run. p_step goes into the messages, as the same row is checked several
	// times.
	auto check = [](ClassDB::CreationCache &r_cache, const Case &p_case, const char *p_step) {
		ReportCapture capture;
		Object *o = ClassDB::instance(p_case.name, r_cache);
		if (p_case.condition) {
			EXPECT_EQ(o, nullptr) << p_case.name << " " << p_step;
			ASSERT_EQ(capture.count(), 1u) << p_case.name << " " << p_step;
			EXPECT_EQ(capture.last().condition, p_case.condition) << p_case.name << " " << p_step;
			EXPECT_EQ(capture.last().function, "instance");
		} else {
			ASSERT_NE(o, nullptr) << p_case.name << " " << p_step;
			EXPECT_EQ(o->get_class(), String(p_case.made_class)) << p_case.name << " " << p_step;
			EXPECT_EQ(capture.count(), 0u) << p_case.name << " " << p_step;
			free_object(o);
		}
	};
	const Case cases[] = {
		{ "TestBase", nullptr, "TestBase" },
		{ "TestAbstract", "Condition \"!ti->creation_func\" is true. Returned: nullptr", nullptr },
		{ "TestDisabled", "Condition \"ti->disabled\" is true. Returned: nullptr", nullptr },
		{ "NoSuchClass", "Condition \"!ti\" is true. Returned: nullptr", nullptr },
		{ "TestOrphan", nullptr, "TestBase" },
	};
	for (const Case &c : cases) {
		// Each row gets its own cache and uses it three times: the first call meets an empty
		// cache, the later two meet whatever the first one left. Refusals must repeat too, with
		// the same report every time.
		ClassDB::CreationCache cache;
		for (const char *step : { "first", "again", "third" }) {
			check(cache, c, step);
		}
	}

	// These two caches live through all the changes below. Both are used once first, so that each
	// later step tests an already used cache and not an empty one.
	ClassDB::CreationCache base;
	ClassDB::CreationCache orphan;
	check(base, cases[0], "held");
	check(orphan, cases[4], "held");
	// Disabling TestBase must reach both caches: base directly, and orphan because its fallback is
	// TestBase. An answer kept from the "held" step would still hand out an object here.
	ClassDB::set_class_enabled("TestBase", false);
	check(base, { "TestBase", "Condition \"ti->disabled\" is true. Returned: nullptr", nullptr }, "disabled");
	check(orphan, { "TestOrphan", "Condition \"ti->disabled\" is true. Returned: nullptr", nullptr }, "fallback disabled");
	// Switching the class back on also restores the registry for the tests that follow in this
	// process. The same goes for the fallback, which is moved to TestLeaf and then back to
	// TestBase, the one InstancingRules expects.
	ClassDB::set_class_enabled("TestBase", true);
	check(base, cases[0], "enabled again");
	check(orphan, cases[4], "enabled again");
	ClassDB::add_class_fallback("TestOrphan", "TestLeaf");
	check(orphan, { "TestOrphan", nullptr, "TestLeaf" }, "other fallback");
	ClassDB::add_class_fallback("TestOrphan", "TestBase");
	check(orphan, cases[4], "first fallback again");
}

TEST(ClassDBRegistry, CustomInstanceClassesUseTheInstalledHook) {
	// Without a hook, creation yields null. The hook set next is what produces the object.
	EXPECT_EQ(ClassDB::instance("TestCustom"), nullptr);
	TestCustom::create_hook = []() -> Object * { return ClassDB::creator<TestCustom>(); };
	Object *o = ClassDB::instance("TestCustom");
	// Cleared before the assertion, which would otherwise leave the test with the hook still
	// installed when it fails.
	TestCustom::create_hook = nullptr;
	ASSERT_NE(o, nullptr);
	EXPECT_TRUE(o->get_class_name() == "TestCustom");
	free_object(o);
}

TEST(ClassDBRegistry, CategoryExtensionsAndApiHash) {
	ReportCapture capture;
	// Both category queries return an empty name, so the result alone does not tell a known class
	// without a category from an unknown class. The report does.
	EXPECT_TRUE(ClassDB::get_category("TestBase").empty());
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(ClassDB::get_category("NoSuchClass").empty());
	EXPECT_EQ(capture.last().condition, "Condition \"!classes.has(p_node)\" is true. Returned: StringName()");

	List<String> for_ref;
	ClassDB::get_extensions_for_class("TestRef", &for_ref);
	EXPECT_EQ(texts(for_ref), (std::vector<std::string>{ "tst" })) << "the first class to claim an extension keeps it";
	List<String> for_reference;
	ClassDB::get_extensions_for_class("Reference", &for_reference);
	// Asking for a base class also gathers the extensions of classes below it. The order is not
	// part of the check, hence the sort.
	std::vector<std::string> related = texts(for_reference);
	std::sort(related.begin(), related.end());
	// "res" comes from the resource classes the tests register, through Resource's base
	// extension, and "scn" from the packed scenes the savers' tests register.
	EXPECT_EQ(related, (std::vector<std::string>{ "oth", "res", "scn", "tst" }));
	EXPECT_EQ(ClassDB::get_api_hash(API_TIER_CORE), 0u);
}

TEST(ClassDBMembers, MethodQueries) {
	EXPECT_NE(ClassDB::get_method("TestLeaf", "add"), nullptr);
	EXPECT_EQ(ClassDB::get_method("TestLeaf", "missing"), nullptr);
	EXPECT_EQ(ClassDB::get_method("NoSuchClass", "add"), nullptr);
	EXPECT_TRUE(ClassDB::has_method("TestLeaf", "add"));
	// The third argument stops the lookup at the class itself. TestLeaf has "add" through its
	// ancestors and binds none of its own, so the answer turns from true to false.
	EXPECT_FALSE(ClassDB::has_method("TestLeaf", "add", true));

	List<MethodSignature> own;
	ClassDB::get_method_list("TestDerived", &own, true);
	EXPECT_EQ(own.size(), 10);
	List<MethodSignature> all;
	ClassDB::get_method_list("TestDerived", &all);
	// The full list is the class's own entries followed by those of its ancestors, nearest first:
	// 10 + 10 + 40 = 60. Binding or removing a method on one of these classes changes the numbers
	// here.
	EXPECT_EQ(all.size(), 10 + 10 + 40); // TestBase's ten, then Object's forty
	// The class's own names come first, names only.
	std::vector<std::string> own_names;
	for (const List<MethodSignature>::Element *e = own.front(); e; e = e->next()) {
		own_names.push_back(e->get().name.utf8().get_data());
	}
	std::vector<std::string> first_names;
	for (const List<MethodSignature>::Element *e = all.front(); e; e = e->next()) {
		// Collects as many names as the class has of its own, ten, while the loop runs on over all
		// sixty entries to check flags and arguments.
		if (first_names.size() < own_names.size()) {
			first_names.push_back(e->get().name.utf8().get_data());
		}
		EXPECT_EQ(e->get().flags, uint32_t(METHOD_FLAG_NORMAL));
		EXPECT_EQ(e->get().arguments.size(), 0);
	}
	EXPECT_EQ(first_names, own_names);

	// A disabled class lists no methods of its own.
	List<MethodSignature> disabled;
	ClassDB::get_method_list("TestDisabled", &disabled, true);
	EXPECT_EQ(disabled.size(), 0);
}

namespace {

// The methods of this pair are bound but not called. The test tells the two binders apart by
// address, so the returned numbers play no part.
class HidingParent : public Object {
	ZARVO_CLASS(HidingParent, Object);

public:
	int which() const { return 1; }
};

class HidingChild : public HidingParent {
	ZARVO_CLASS(HidingChild, HidingParent);

public:
	int which_child() const { return 2; }
};

} // namespace

// A class finds the methods its ancestors bind, as they are bound; one it binds itself
// under the same name hides the inherited one from it and its subclasses, while the parent
// keeps its own. In a child process: the registry keeps what is registered here.
static void bind_own_over_inherited() {
	ClassDB::register_class<HidingParent>();
	ClassDB::register_class<HidingChild>();
	// Before anything is bound, the name must not be found. Every later step is chained with "ok
	// &&", so after the first failure the remaining checks are skipped and the flag stays false.
	bool ok = ClassDB::get_method("HidingChild", "which") == nullptr;
	MethodBind *inherited = ClassDB::bind_method("which", &HidingParent::which);
	ok = ok && inherited && ClassDB::get_method("HidingChild", "which") == inherited;
	// No class name is passed, so the binder's class comes from the type of the member pointer.
	// which_child is declared in HidingChild, which makes it a HidingChild pointer. Written as
	// &HidingChild::which, it would have the parent's type, as C++ gives an inherited member the
	// class that declares it.
	MethodBind *own = ClassDB::bind_method("which", &HidingChild::which_child);
	ok = ok && own && own != inherited && ClassDB::get_method("HidingChild", "which") == own;
	ok = ok && ClassDB::get_method("HidingParent", "which") == inherited;
	ok = ok && ClassDB::get_method("HidingChild", "missing") == nullptr;
	fprintf(stderr, "%s\n", ok ? "found" : "not found");
	// _exit ends the child without flushing stdio, running exit handlers or destroying statics, so
	// the text has to be pushed out first. The parent needs both results: "not found" contains
	// "found" as well, and the exit code tells them apart.
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

// googletest runs suites whose names end in DeathTest before the others, and so ahead of the tests
// here that start threads in the main process.
TEST(ClassDBMembersDeathTest, AClassOwnMethodHidesTheInheritedOne) {
	EXPECT_EXIT(bind_own_over_inherited(), ::testing::ExitedWithCode(0), "found");
}

namespace {

class VarargRaceTarget : public Object {
	ZARVO_CLASS(VarargRaceTarget, Object);

public:
	// Takes the argument array, its length and a call error to fill in, the shape
	// bind_vararg_method accepts. One function serves for thousands of names, since the registry
	// tells bindings apart by name.
	Variant any(const Variant **, int, Variant::CallError &) { return Variant(); }
};

} // namespace

// Methods that take the argument array are bound while another thread reads the class's
// table: the write must keep the reader out, as every other binding does. In a child
// process: the registry keeps what is registered here.
static void bind_vararg_while_reading() {
	ClassDB::register_class<VarargRaceTarget>();
	// Enough bindings for the table to grow many times while the reader is at work.
	const int count = 3000;
	std::atomic<bool> done{ false };
	std::thread reader([&]() {
		// The reader's results are ignored, since any number of methods may be bound at that
		// moment. What matters is that listing and lookup, which both go through the table being
		// grown, run alongside the writes.
		while (!done.load()) {
			List<MethodSignature> methods;
			ClassDB::get_method_list("VarargRaceTarget", &methods, true);
			ClassDB::has_method("VarargRaceTarget", "m0");
		}
	});
	bool ok = true;
	for (int i = 0; i < count; i++) {
		const String name = "m" + String::num(i);
		// The buffer behind get_data() belongs to a temporary that lives until the end of this
		// statement, long enough for the call. A refused binding clears the flag and, through the
		// short circuit, leaves out the rest.
		ok = ok && ClassDB::bind_vararg_method<VarargRaceTarget>(name.utf8().get_data(), &VarargRaceTarget::any, MethodSignature(name)) != nullptr;
	}
	done = true;
	// Joined before the locals it captured by reference go away, and before the final count, which
	// then has no other thread beside it.
	reader.join();
	List<MethodSignature> methods;
	ClassDB::get_method_list("VarargRaceTarget", &methods, true);
	// Names run from "m0" to "m2999", all different, so a shorter list means that a binding was
	// lost.
	ok = ok && methods.size() == count;
	fprintf(stderr, "%s\n", ok ? "bound" : "lost");
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

TEST(ClassDBMembersDeathTest, VarargBindingsKeepReadersOut) {
	EXPECT_EXIT(bind_vararg_while_reading(), ::testing::ExitedWithCode(0), "bound");
}

namespace {

// Shares the method name "one" with InterleaveSecond, so a binder filed under the wrong class
// would collide with or replace the other. "joined" takes two arguments, which register_many_twice
// gives default values.
class InterleaveFirst : public Object {
	ZARVO_CLASS(InterleaveFirst, Object);

public:
	int one() const { return 1; }
	int two() const { return 2; }
	Variant many(const Variant **, int, Variant::CallError &) { return Variant(); }
	String joined(int p_count, const String &p_tail) const { return String::num(p_count) + p_tail; }
};

class InterleaveSecond : public Object {
	ZARVO_CLASS(InterleaveSecond, Object);

public:
	int one() const { return 11; }
	int three() const { return 3; }
};

// True when the class itself, without its ancestors, lists exactly these methods in any order. The
// expected names come by value because both sides are sorted here.
bool method_names_are(const char *p_class, std::vector<std::string> p_expected) {
	List<MethodSignature> methods;
	ClassDB::get_method_list(p_class, &methods, true);
	std::vector<std::string> names;
	for (const List<MethodSignature>::Element *e = methods.front(); e; e = e->next()) {
		names.push_back(String(e->get().name).utf8().get_data());
	}
	std::sort(names.begin(), names.end());
	std::sort(p_expected.begin(), p_expected.end());
	return names == p_expected;
}

// Unlike method_names_are this compares order too: constants must come back in the order they were
// bound. An enum the class does not have matches an empty list.
bool enum_is(const char *p_class, const char *p_enum, const std::vector<std::string> &p_expected) {
	List<StringName> constants;
	ClassDB::get_enum_constants(p_class, p_enum, &constants);
	return texts(constants) == p_expected;
}

} // namespace

// Binders of two classes, and constants of several enums, entered in turns: each lands in
// its own class and enum, also after the registry is cleared and a class of the same name
// comes back. In a child process: the registry keeps what is registered here.
static void bind_interleaved() {
	ClassDB::register_class<InterleaveFirst>();
	ClassDB::register_class<InterleaveSecond>();
	// Switching between the classes from one call to the next shows whether a class remembered
	// from the previous binding is mistaken for the current one. "one" is bound on both, which is
	// allowed because the classes are unrelated.
	bool ok = ClassDB::bind_method("one", &InterleaveFirst::one) != nullptr;
	ok = ok && ClassDB::bind_method("one", &InterleaveSecond::one) != nullptr;
	ok = ok && ClassDB::bind_method("two", &InterleaveFirst::two) != nullptr;
	ok = ok && ClassDB::bind_vararg_method<InterleaveFirst>("many", &InterleaveFirst::many, MethodSignature("many")) != nullptr;
	ok = ok && ClassDB::bind_method("three", &InterleaveSecond::three) != nullptr;
	ok = ok && ClassDB::bind_method("one", &InterleaveFirst::one) == nullptr; // Already bound there.
	ok = ok && method_names_are("InterleaveFirst", { "one", "two", "many" });
	ok = ok && method_names_are("InterleaveSecond", { "one", "three" });
	ok = ok && ClassDB::get_method("InterleaveSecond", "one") != ClassDB::get_method("InterleaveFirst", "one");

	// The enum calls alternate in the same way between enums, classes and spellings. "Mode" and
	// "InterleaveFirst.Mode" name the same enum, so MODE_X, MODE_Y and MODE_Z must end up together
	// even with other enums bound in between.
	ClassDB::bind_integer_constant("InterleaveFirst", "Mode", "MODE_X", 1);
	ClassDB::bind_integer_constant("InterleaveFirst", "InterleaveFirst.Mode", "MODE_Y", 2);
	ClassDB::bind_integer_constant("InterleaveFirst", "Other", "OTHER_X", 3);
	ClassDB::bind_integer_constant("InterleaveSecond", "Mode", "SECOND_MODE", 4);
	ClassDB::bind_integer_constant("InterleaveFirst", "", "LOOSE", 5);
	ClassDB::bind_integer_constant("InterleaveFirst", "Mode", "MODE_Z", 6);
	// With several dots it is still the second piece that counts: "Deep.Other.Inner" goes to
	// "Other", next to OTHER_X.
	ClassDB::bind_integer_constant("InterleaveFirst", "Deep.Other.Inner", "DEEP_X", 7);
	ok = ok && enum_is("InterleaveFirst", "Mode", { "MODE_X", "MODE_Y", "MODE_Z" });
	ok = ok && enum_is("InterleaveFirst", "Other", { "OTHER_X", "DEEP_X" });
	ok = ok && enum_is("InterleaveSecond", "Mode", { "SECOND_MODE" });
	// The dotted spelling is resolved when a constant is bound, not when an enum is asked for, so
	// looking up the full text finds nothing.
	ok = ok && enum_is("InterleaveFirst", "InterleaveFirst.Mode", {});

	// A cleared registry remembers no class; a new record of the same name takes binders.
	ClassDB::cleanup();
	// Adds a bare record with no parent instead of going through register_class. A pointer to the
	// old record, remembered by a binder, would now be stale, which the next bindings would show.
	ClassDB::_add_class2(StringName("InterleaveFirst"), StringName());
	MethodBind *again = ClassDB::bind_method("two", &InterleaveFirst::two);
	ok = ok && again && ClassDB::get_method("InterleaveFirst", "two") == again;
	// InterleaveSecond was not added again after the clearing, so its binder has to be refused
	// although the class was known a moment ago.
	ok = ok && ClassDB::bind_method("three", &InterleaveSecond::three) == nullptr;
	ClassDB::bind_integer_constant("InterleaveFirst", "Mode", "MODE_AGAIN", 8);
	// The list holds the new constant alone: the three bound to "Mode" before the clearing must
	// not come back with the class name.
	ok = ok && enum_is("InterleaveFirst", "Mode", { "MODE_AGAIN" });
	ok = ok && method_names_are("InterleaveFirst", { "two" });
	ClassDB::cleanup();
	fprintf(stderr, "%s\n", ok ? "interleaved ok" : "interleaved wrong");
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

TEST(ClassDBMembersDeathTest, InterleavedBindersAndEnumsFileInTheirOwnClass) {
	EXPECT_EXIT(bind_interleaved(), ::testing::ExitedWithCode(0), "interleaved ok");
}

// Everything the registry lists about the given classes, in the order it lists it, and
// every value it gives back for a member.
static std::vector<std::string> registry_listing(const std::vector<std::string> &p_classes) {
	// Produces one line of text per fact, so that two runs can be compared with a single ==, order
	// included. The method, constant, signal and property lists are taken with their inherited
	// entries, so a class deep in a chain repeats those of its ancestors.
	std::vector<std::string> out;
	for (const std::string &name : p_classes) {
		const StringName cls(name.c_str());
		out.push_back("class " + name + " < " + String(ClassDB::get_parent_class_quiet(cls)).utf8().get_data());
		List<MethodSignature> methods;
		ClassDB::get_method_list(cls, &methods);
		for (const List<MethodSignature>::Element *e = methods.front(); e; e = e->next()) {
			out.push_back("method " + std::string(String(e->get().name).utf8().get_data()));
		}
		List<String> constants;
		ClassDB::get_integer_constant_list(cls, &constants);
		for (const std::string &c : texts(constants)) {
			out.push_back("constant " + c + " = " +
					std::to_string(ClassDB::get_integer_constant(cls, StringName(c.c_str()))));
		}
		// These are the enum names register_many_twice files under, plus "Missing", which it does
		// not use and which should therefore add no line.
		for (const char *e : { "First", "Second", "Third", "Missing" }) {
			List<StringName> members;
			ClassDB::get_enum_constants(cls, e, &members);
			for (const std::string &m : texts(members)) {
				out.push_back(std::string("enum ") + e + " " + m);
			}
		}
		List<MethodSignature> signals;
		ClassDB::get_signal_list(cls, &signals);
		for (const List<MethodSignature>::Element *e = signals.front(); e; e = e->next()) {
			out.push_back("signal " + std::string(String(e->get().name).utf8().get_data()));
		}
		List<PropertyInfo> properties;
		ClassDB::get_property_list(cls, &properties);
		for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
			const StringName property(e->get().name);
			bool valid = false;
			// Type and getter are looked up by name, not taken from the list entry. When a
			// property was added twice, both of its entries therefore show the accessor that the
			// lookup finds.
			const Variant::Type type = ClassDB::get_property_type(cls, property, &valid);
			out.push_back("property " + std::string(e->get().name.utf8().get_data()) + " " +
					std::to_string(int(type)) + (valid ? "" : " unknown") + " get " +
					String(ClassDB::get_property_getter(cls, property)).utf8().get_data());
		}
	}
	return out;
}

// Many classes with thousands of members, registered, listed, cleared and registered
// again: the listings and their order are the same both times, every value is read back,
// and a cleared registry gives back every block its tables took.
static void register_many_twice() {
	// Starts from an empty registry, so that the block count taken next is the level to which each
	// later clearing has to return.
	ClassDB::cleanup();
	const uint64_t empty_blocks = Memory::get_live_blocks();
	std::vector<std::string> classes;
	auto register_all = [&classes]() {
		// The lambda runs twice, and the list must start empty both times: the last name in it
		// decides the parent of the next class.
		classes.clear();
		ClassDB::_add_class2(StringName("InterleaveFirst"), StringName());
		classes.push_back("InterleaveFirst");
		ClassDB::bind_method("one", &InterleaveFirst::one);
		ClassDB::bind_method("two", &InterleaveFirst::two);
		ClassDB::bind_vararg_method<InterleaveFirst>("many", &InterleaveFirst::many, MethodSignature("many"));
		// Defaults are blocks of their own, which the binders give back when cleared.
		ClassDB::bind_method("joined", &InterleaveFirst::joined, 3, String("a default text of its own block"));
		Vector<Variant> many_defaults;
		many_defaults.push_back(String("another default text of its own block"));
		ClassDB::bind_vararg_method<InterleaveFirst>("many_more", &InterleaveFirst::many, MethodSignature("many_more"), many_defaults);
		// A property added again takes the later accessors, resolved or not.
		ClassDB::add_property("InterleaveFirst", PropertyInfo(Variant::INT, "again"), "", "two");
		ClassDB::add_property("InterleaveFirst", PropertyInfo(Variant::INT, "again"), "", "get_again");
		ClassDB::add_property("InterleaveFirst", PropertyInfo(Variant::INT, "again_bound"), "", "get_again_bound");
		ClassDB::add_property("InterleaveFirst", PropertyInfo(Variant::INT, "again_bound"), "", "one");
		ClassDB::add_property("InterleaveFirst", PropertyInfo(Variant::INT, "again_empty"), "", "two");
		ClassDB::add_property("InterleaveFirst", PropertyInfo(Variant::INT, "again_empty"), "", "");
		for (int c = 0; c < 30; c++) {
			const std::string name = "Many" + std::to_string(c);
			// Each class inherits from the one added before it: Many0 from InterleaveFirst, Many1
			// from Many0, and so on down a chain of 31 classes. The new name is pushed afterwards,
			// so back() is still the parent here.
			ClassDB::_add_class2(StringName(name.c_str()), StringName(classes.back().c_str()));
			classes.push_back(name);
			const StringName cls(name.c_str());
			for (int i = 0; i < 90; i++) {
				const char *enums[] = { "First", "Many.Second", "", "Third" };
				const std::string constant = name + "_C" + std::to_string(i);
				// The enum changes every seven constants. For i = 13, 13 / 7 = 1 picks
				// "Many.Second", filed as "Second"; for i = 28, 28 / 7 = 4 and 4 % 4 = 0 return to
				// "First". The value joins class and index: class 7 and i = 33 give 7033.
				ClassDB::bind_integer_constant(cls, enums[(i / 7) % 4], StringName(constant.c_str()), c * 1000 + i);
			}
			for (int i = 0; i < 25; i++) {
				ClassDB::add_signal(cls, MethodSignature(String((name + "_signal" + std::to_string(i)).c_str())));
			}
			for (int i = 0; i < 40; i++) {
				const std::string property = name + "_p" + std::to_string(i);
				// Types run from 1 to 5. Every third property uses the bound getter "two", the
				// others name getters that do not exist, and every fourth carries an index. For i
				// = 3 the type is 1 + 3 = 4 and the getter is "two", which is the line "property
				// Many3_p3 4 get two" checked below.
				ClassDB::add_property(cls, PropertyInfo(Variant::Type(1 + i % 5), String(property.c_str())),
						StringName(("set_" + property).c_str()), StringName(i % 3 ? ("get_" + property).c_str() : "two"),
						i % 4 ? -1 : i);
			}
		}
	};
	register_all();
	const std::vector<std::string> first = registry_listing(classes);
	// A lower bound that shows the listing is not nearly empty: each of the 30 classes has 90
	// constants, 25 signals and 40 properties of its own, together 155. Inherited entries come on
	// top.
	bool ok = first.size() > 30 * 155u;
	ok = ok && contains(first, "constant Many7_C33 = 7033") && contains(first, "enum Second Many29_C13");
	ok = ok && contains(first, "property Many3_p3 4 get two");
	ok = ok && contains(first, "property again 2 get get_again") && contains(first, "property again_bound 2 get one");
	ok = ok && contains(first, "property again_empty 2 get ");
	{
		// Held values go before the blocks are counted.
		InterleaveFirst *object = new_object<InterleaveFirst>();
		Variant value = "untouched";
		// The getter added second, "one", is the one called and returns 1. In the next check the
		// later getter is empty, so the call still answers true but leaves the value as it was.
		ok = ok && ClassDB::get_property(object, "again_bound", value) && int(value) == 1;
		value = "untouched";
		ok = ok && ClassDB::get_property(object, "again_empty", value) && String(value) == "untouched";
		free_object(object);
	}
	ClassDB::cleanup();
	// The count has to be exactly the one taken at the start: a block kept by a binder, a default
	// value or a table would leave it higher.
	ok = ok && Memory::get_live_blocks() == empty_blocks && !ClassDB::class_exists("Many0");

	register_all();
	// Vector equality compares line by line, so members listed in another order after the second
	// registration fail just as missing ones do.
	ok = ok && registry_listing(classes) == first;
	ClassDB::cleanup();
	ok = ok && Memory::get_live_blocks() == empty_blocks;
	fprintf(stderr, "%s\n", ok ? "registered twice ok" : "registered twice wrong");
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

// Binders the registry refuses (a class it does not know, a name the class binds already,
// with and without defaults) are destroyed and leave no block behind, however many come;
// the class keeps its own binder.
TEST(ClassDBMembers, RefusedBindersLeaveNoBlockBehind) {
	MethodBind *kept = ClassDB::get_method("Object", "get_class");
	ASSERT_NE(kept, nullptr);
	// Taken after the lookup above and before the first refusal. The loop adds nothing to the
	// registry, so the count must be the same at the end.
	const uint64_t blocks = Memory::get_live_blocks();
	ReportCapture capture;
	int refused = 0;
	for (int i = 0; i < 3000; i++) {
		// InterleaveFirst is unknown in this process, as the tests that register it do so in a
		// child. The three calls cover an unknown class, a name already bound, and a name already
		// bound with a default value that has to be released as well.
		refused += ClassDB::bind_method("one", &InterleaveFirst::one) == nullptr;
		refused += ClassDB::bind_method("get_class", &Object::get_class) == nullptr;
		refused += ClassDB::bind_method("get_instance_id", &Object::get_instance_id, String("unused default")) == nullptr;
		// Checked once after the first round too, which shows that a refusal cleans up at once
		// rather than at some later point.
		if (i == 0) {
			EXPECT_EQ(Memory::get_live_blocks(), blocks);
		}
	}
	// Three refusals in each of 3000 rounds make 9000, and each must bring exactly one report.
	EXPECT_EQ(refused, 9000);
	EXPECT_EQ(capture.count(), 9000u);
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
	EXPECT_EQ(ClassDB::get_method("Object", "get_class"), kept);
	EXPECT_FALSE(ClassDB::class_exists("InterleaveFirst"));
}

TEST(ClassDBMembersDeathTest, ClearedAndRegisteredAgainListsTheSameAndGivesBackItsBlocks) {
	EXPECT_EXIT(register_many_twice(), ::testing::ExitedWithCode(0), "registered twice ok");
}

// Every method a registered class lists is found by its name on that class: a binder of
// that name, of the class or an ancestor.
TEST(ClassDBMembers, EveryListedMethodIsFoundOnItsClass) {
	List<StringName> classes;
	ClassDB::get_class_list(&classes);
	std::vector<std::pair<StringName, StringName>> pairs;
	for (const List<StringName>::Element *c = classes.front(); c; c = c->next()) {
		List<MethodSignature> methods;
		ClassDB::get_method_list(c->get(), &methods);
		for (const List<MethodSignature>::Element *m = methods.front(); m; m = m->next()) {
			// The names are gathered first and looked up in a second pass, so the size can be
			// checked before anything else.
			pairs.emplace_back(c->get(), StringName(m->get().name));
		}
	}
	// Guards against an empty pass: with no pairs the loop below would check nothing and still
	// succeed.
	ASSERT_GT(pairs.size(), 1000u);

	for (const auto &pair : pairs) {
		const StringName &type = pair.first;
		const StringName &name = pair.second;
		MethodBind *method = ClassDB::get_method(type, name);
		ASSERT_NE(method, nullptr) << String(type).utf8().get_data() << "." << String(name).utf8().get_data();
		EXPECT_EQ(method->get_name(), name);
		// The binder may come from an ancestor, so its class is accepted if it is the asked class
		// or one above it. A method of an unrelated class fails.
		EXPECT_TRUE(ClassDB::is_parent_class(type, StringName(method->get_instance_class_name())))
				<< String(type).utf8().get_data() << "." << String(name).utf8().get_data();
	}
}

TEST(ClassDBMembers, MethodFlags) {
	EXPECT_EQ(ClassDB::get_method("TestBase", "get_value")->get_hint_flags(), uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR));
	const RegistrationReports &reports = registration_reports();
	ASSERT_EQ(reports.flags_on_ancestor.size(), 2u);
	// Flags can be set on a class that binds the method itself. One that merely inherits it fails
	// this condition, since its own method_map has no such name; the second report is for a class
	// the registry does not know.
	EXPECT_EQ(reports.flags_on_ancestor[0].condition, "Condition \"!check->method_map.has(p_method)\" is true.");
	EXPECT_EQ(reports.flags_on_ancestor[1].condition, "Condition \"!check\" is true.");
	EXPECT_EQ(reports.flags_on_ancestor[1].function, "set_method_flags");
}

// A description the caller gives up is taken over and one it still holds is shared: either
// way the class lists the same entries in the same order with the same texts, finds the
// same accessors, and the holder's description stays as it was.
static void properties_taken_over_or_shared() {
	struct Case {
		Variant::Type type;
		const char *name; // UTF-8, as are the hint texts.
		PropertyHint hint;
		const char *hint_string;
		uint32_t usage;
		const char *class_name;
		const char *setter;
		const char *getter;
		int index;
	};
	// The last row repeats the name "plain" with another getter, hint text and usage, to see what
	// a second addition does. Non-ASCII names and hints check that the texts survive whole.
	const Case cases[] = {
		{ Variant::INT, "plain", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "", "set_value", "get_value", -1 },
		{ Variant::REAL, "ranged", PROPERTY_HINT_RANGE, "0,1,0.01", PROPERTY_USAGE_EDITOR, "", "", "get_value", -1 },
		{ Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Texture", PROPERTY_USAGE_DEFAULT, "Node", "set_item", "", 3 },
		{ Variant::OBJECT, "node", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE, "Node", "", "", -1 },
		{ Variant::STRING, "\u00e9t\u00e9 \u65e5", PROPERTY_HINT_ENUM, "a,\u00e9,\u65e5", PROPERTY_USAGE_DEFAULT, "", "never_bound", "get_item", 0 },
		{ Variant::INT, "plain", PROPERTY_HINT_NONE, "again", PROPERTY_USAGE_NOEDITOR, "", "", "never_bound", -1 },
	};
	ClassDB::_add_class2(StringName("GivenUp"), StringName("TestDerived"));
	ClassDB::_add_class2(StringName("StillHeld"), StringName("TestDerived"));
	bool ok = true;
	int n = 0;
	for (const Case &c : cases) {
		// Before the third row a group is added to both classes, so it stands at position 2 in
		// each list.
		if (n++ == 2) {
			ClassDB::add_property_group("GivenUp", "Group", "group_");
			ClassDB::add_property_group("StillHeld", "Group", "group_");
		}
		const String name = String::utf8(c.name);
		const String hint_string = String::utf8(c.hint_string);
		// The description is a temporary, so add_property may take its contents. The held one
		// below is a named const object that the class has to share or copy, and the checks after
		// it make sure it was left intact.
		ClassDB::add_property("GivenUp", PropertyInfo(c.type, name, c.hint, hint_string, c.usage, StringName(c.class_name)),
				c.setter, c.getter, c.index);
		const PropertyInfo held(c.type, name, c.hint, hint_string, c.usage, StringName(c.class_name));
		ClassDB::add_property("StillHeld", held, c.setter, c.getter, c.index);
		ok = ok && held.name == name && held.hint_string == hint_string && held.type == c.type && held.usage == c.usage;
	}
	List<PropertyInfo> given_up;
	List<PropertyInfo> still_held;
	ClassDB::get_property_list("GivenUp", &given_up, true);
	ClassDB::get_property_list("StillHeld", &still_held, true);
	// Six rows plus the group make seven entries: adding "plain" again appends an entry and does
	// not replace the first.
	ok = ok && given_up.size() == int(sizeof(cases) / sizeof(cases[0])) + 1 && given_up.size() == still_held.size();
	const List<PropertyInfo>::Element *a = given_up.front();
	const List<PropertyInfo>::Element *b = still_held.front();
	for (n = 0; ok && a && b; a = a->next(), b = b->next(), n++) {
		const PropertyInfo &x = a->get();
		const PropertyInfo &y = b->get();
		ok = x.type == y.type && x.name == y.name && x.hint == y.hint && x.hint_string == y.hint_string &&
				x.usage == y.usage && x.class_name == y.class_name;
		if (n != 2) {
			// Maps a list position back to its row around the group: positions 0 and 1 are rows 0
			// and 1, position 3 is row 2, and position 6 is row 5.
			const Case &c = cases[n < 2 ? n : n - 1];
			ok = ok && x.name == String::utf8(c.name) && x.hint_string == String::utf8(c.hint_string) && x.usage == c.usage;
			// For a resource type hint the class name is taken from the hint text and the given
			// one is dropped: the "resource" row asks for "Node" but is listed with "Texture". The
			// "node" row has no such hint and keeps "Node".
			ok = ok && x.class_name == StringName(c.hint == PROPERTY_HINT_RESOURCE_TYPE ? c.hint_string : c.class_name);
		} else {
			ok = ok && x.name == "Group" && x.hint_string == "group_" && x.usage == PROPERTY_USAGE_GROUP;
		}
		const StringName property(x.name);
		bool valid_x = false;
		bool valid_y = false;
		ok = ok && ClassDB::get_property_type("GivenUp", property, &valid_x) == ClassDB::get_property_type("StillHeld", property, &valid_y);
		// The group is listed among the properties but is not one that can be looked up, so its
		// position alone must come back as not valid.
		ok = ok && valid_x == valid_y && valid_x == (n != 2);
		ok = ok && ClassDB::get_property_getter("GivenUp", property) == ClassDB::get_property_getter("StillHeld", property);
	}
	// The list keeps both entries named "plain", but a lookup by name finds the later addition,
	// even though its getter was not bound.
	ok = ok && ClassDB::get_property_getter("GivenUp", "plain") == StringName("never_bound");
	ok = ok && ClassDB::get_property_type("GivenUp", "plain") == Variant::INT;
	fprintf(stderr, "%s\n", ok ? "taken over or shared ok" : "taken over or shared wrong");
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

TEST(ClassDBMembersDeathTest, PropertiesTakenOverOrSharedListTheSame) {
	EXPECT_EXIT(properties_taken_over_or_shared(), ::testing::ExitedWithCode(0), "taken over or shared ok");
}

namespace {

class NearestParent : public Object {
	ZARVO_CLASS(NearestParent, Object);

public:
	int level = 1;
	int get_level() const { return level; }
	void set_level(int p_level) { level = p_level; }
};

class NearestChild : public NearestParent {
	ZARVO_CLASS(NearestChild, NearestParent);

public:
	// Adds 100 so that the value read shows which getter ran: 3 comes from the parent's, 103 from
	// this one.
	int get_own_level() const { return 100 + level; }
};

} // namespace

// A property name answers at the nearest level that has it, as the levels' tables grow: a
// constant of the class reads before its parent's accessor (and does not write), and an
// accessor of the class itself comes before both. In a child process: the registry keeps
// what is registered here.
static void register_property_levels() {
	ClassDB::register_class<NearestParent>();
	ClassDB::register_class<NearestChild>();
	ClassDB::bind_method("get_level", &NearestParent::get_level);
	ClassDB::bind_method("set_level", &NearestParent::set_level);
	ClassDB::add_property("NearestParent", PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
	NearestChild *child = static_cast<NearestChild *>(ClassDB::instance("NearestChild"));
	Variant out;
	bool valid = false;
	bool ok = ClassDB::get_property(child, "level", out) && int(out) == 1;
	ok = ok && ClassDB::set_property(child, "level", 2, &valid) && valid && child->level == 2;
	// Asks for "depth" before it exists. The same name is added further down and must then be
	// found, so this miss may not be remembered.
	ok = ok && !ClassDB::get_property(child, "depth", out);

	ClassDB::bind_integer_constant("NearestChild", StringName(), "level", 9);
	ok = ok && ClassDB::get_property(child, "level", out) && int(out) == 9;
	// The constant does not stop the write: it goes on to the parent's setter and changes level to
	// 3, while reading the same name gives the constant's 9.
	ok = ok && ClassDB::set_property(child, "level", 3, &valid) && valid && child->level == 3;

	ClassDB::bind_method("get_own_level", &NearestChild::get_own_level);
	ClassDB::add_property("NearestChild", PropertyInfo(Variant::INT, "level"), "", "get_own_level");
	ok = ok && ClassDB::get_property(child, "level", out) && int(out) == 103;
	// Set to true beforehand, so that finding it false proves the call wrote it. The child's
	// property has no setter, which counts as an answer: the call returns true, does not go on to
	// the parent's setter, and level stays 3.
	valid = true;
	ok = ok && ClassDB::set_property(child, "level", 4, &valid) && !valid && child->level == 3;

	// The accessors are named on the child but bound on the parent, so resolving them has to
	// search the ancestors too.
	ClassDB::add_property("NearestChild", PropertyInfo(Variant::INT, "depth"), "set_level", "get_level");
	ok = ok && ClassDB::get_property(child, "depth", out) && int(out) == 3;
	free_object(child);
	fprintf(stderr, "%s\n", ok ? "nearest level" : "wrong level");
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

TEST(ClassDBMembersDeathTest, PropertiesAnswerAtTheNearestLevel) {
	EXPECT_EXIT(register_property_levels(), ::testing::ExitedWithCode(0), "nearest level");
}

namespace {

class PropertyRaceTarget : public Object {
	ZARVO_CLASS(PropertyRaceTarget, Object);

public:
	int value = 5;
	int get_value() const { return value; }
	void set_value(int p_value) { value = p_value; }
};

} // namespace

// Properties are added to a class while another thread reads and writes properties of its
// objects by name: the walk over the class's accessors must keep out of the writes, which
// grow the very table it reads. In a child process: the registry keeps what is registered
// here.
static void add_properties_while_reading() {
	ClassDB::register_class<PropertyRaceTarget>();
	ClassDB::bind_method("get_value", &PropertyRaceTarget::get_value);
	ClassDB::bind_method("set_value", &PropertyRaceTarget::set_value);
	PropertyRaceTarget *target = static_cast<PropertyRaceTarget *>(ClassDB::instance("PropertyRaceTarget"));
	const int count = 3000;
	std::atomic<bool> done{ false };
	std::atomic<bool> reader_ok{ true };
	std::thread reader([&]() {
		// Names from the start, the middle and the end of the additions, and one that is not added
		// at all. The first three turn from unknown to known while the loop runs.
		const StringName names[] = { "p0", "p1500", "p2999", "missing" };
		while (!done.load()) {
			for (const StringName &name : names) {
				Variant out;
				// A failed read is fine, since the property may not be there yet. A successful one
				// must give 5, because the reader writes nothing but 5 and the main thread leaves
				// the object alone until it has joined.
				if (ClassDB::get_property(target, name, out) && int(out) != 5) {
					reader_ok = false;
				}
				bool valid = false;
				ClassDB::set_property(target, name, 5, &valid);
			}
		}
	});
	for (int i = 0; i < count; i++) {
		ClassDB::add_property("PropertyRaceTarget", PropertyInfo(Variant::INT, "p" + String::num(i)), "set_value", "get_value");
	}
	done = true;
	reader.join();
	Variant out;
	// After the join the last property added must be readable, so the test cannot pass on failed
	// reads alone.
	bool ok = reader_ok.load() && ClassDB::get_property(target, "p2999", out) && int(out) == 5;
	free_object(target);
	fprintf(stderr, "%s\n", ok ? "read beside the writes" : "read wrong");
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

TEST(ClassDBMembersDeathTest, PropertiesAddedWhileReadKeepReadersOut) {
	EXPECT_EXIT(add_properties_while_reading(), ::testing::ExitedWithCode(0), "read beside the writes");
}

TEST(ClassDBMembers, PropertyAccessRules) {
	TestDerived *d = static_cast<TestDerived *>(ClassDB::instance("TestDerived"));
	// A value no getter returns, used to tell "answered without writing" from "wrote something".
	Variant out = "untouched";

	// Empty getter: answered, value left as it was.
	EXPECT_TRUE(ClassDB::get_property(d, "write_only", out));
	EXPECT_TRUE(String(out) == "untouched");
	// Empty setter: answered, but not valid.
	bool valid = true;
	EXPECT_TRUE(ClassDB::set_property(d, "read_only", 5, &valid));
	EXPECT_FALSE(valid);
	// Indexed: the index goes first.
	EXPECT_TRUE(ClassDB::set_property(d, "item_2", 77, &valid));
	EXPECT_TRUE(valid);
	EXPECT_EQ(d->get_item(2), 77);
	EXPECT_TRUE(ClassDB::get_property(d, "item_2", out));
	EXPECT_EQ(int(out), 77);
	// The subclass's accessor wins: TestDerived's "value" is item 1.
	EXPECT_TRUE(ClassDB::set_property(d, "value", 41, &valid));
	EXPECT_EQ(d->get_item(1), 41);
	// The write to "value" went to item 1 through TestDerived's setter; the field behind the base
	// class's accessor still holds 3.
	EXPECT_EQ(d->get_value(), 3);
	// A constant reads but does not write.
	EXPECT_TRUE(ClassDB::get_property(d, "DERIVED_CONST", out));
	EXPECT_EQ(int(out), 8);
	// False means that no setter was found at any level, unlike the read-only property above,
	// which returns true with valid set to false.
	EXPECT_FALSE(ClassDB::set_property(d, "DERIVED_CONST", 1, &valid));
	// Accessor names that never resolved fail through the by-name call.
	valid = true;
	EXPECT_TRUE(ClassDB::set_property(d, "unbound", 1, &valid));
	EXPECT_FALSE(valid);

	ReportCapture capture;
	EXPECT_FALSE(ClassDB::get_property(nullptr, "value", out));
	EXPECT_FALSE(ClassDB::set_property(nullptr, "value", 1));
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Parameter \"p_object\" is null.");

	// The getter's name is found from the leaf class although the property belongs to an ancestor.
	// An unknown property gives an empty name.
	EXPECT_TRUE(ClassDB::get_property_getter("TestLeaf", "spot") == "get_position");
	EXPECT_TRUE(ClassDB::get_property_getter("TestLeaf", "nothing").empty());
	bool is_valid = false;
	EXPECT_EQ(ClassDB::get_property_type("TestLeaf", "spot", &is_valid), Variant::VECTOR2);
	EXPECT_TRUE(is_valid);
	EXPECT_EQ(ClassDB::get_property_type("TestLeaf", "nothing", &is_valid), Variant::NIL);
	EXPECT_FALSE(is_valid);
	free_object(d);
}

TEST(ClassDBMembers, SignalsAndConstants) {
	EXPECT_TRUE(ClassDB::has_signal("TestLeaf", "base_signal"));
	MethodSignature signal;
	EXPECT_TRUE(ClassDB::get_signal("TestLeaf", "derived_signal", &signal));
	ASSERT_EQ(signal.arguments.size(), 1);
	EXPECT_TRUE(signal.arguments[0].name == "amount");
	EXPECT_FALSE(ClassDB::get_signal("TestLeaf", "nothing", nullptr));

	ReportCapture capture;
	// has_signal answers an unknown class with a quiet false, while get_signal_list reports it.
	// The running count keeps the two apart.
	EXPECT_FALSE(ClassDB::has_signal("NoSuchClass", "base_signal"));
	EXPECT_EQ(capture.count(), 0u);
	List<MethodSignature> none;
	ClassDB::get_signal_list("NoSuchClass", &none);
	EXPECT_EQ(none.size(), 0);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!type\" is true.");
	EXPECT_EQ(capture.last().function, "get_signal_list");

	bool found = false;
	EXPECT_EQ(ClassDB::get_integer_constant("TestLeaf", "BASE_CONST", &found), 7);
	EXPECT_TRUE(found);
	// Zero could be a constant's real value, so it is the flag that tells a missing constant from
	// one that is 0.
	EXPECT_EQ(ClassDB::get_integer_constant("TestLeaf", "nothing", &found), 0);
	EXPECT_FALSE(found);

	const RegistrationReports &reports = registration_reports();
	ASSERT_EQ(reports.duplicate_constant.size(), 1u);
	EXPECT_EQ(reports.duplicate_constant[0].condition, "Method failed.");

	List<String> own;
	ClassDB::get_integer_constant_list("TestDerived", &own, true);
	std::vector<std::string> own_names = texts(own);
	std::sort(own_names.begin(), own_names.end());
	EXPECT_EQ(own_names, (std::vector<std::string>{ "DERIVED_CONST", "MODE_A", "PLAIN_A", "PLAIN_B" }));
	List<String> all;
	ClassDB::get_integer_constant_list("TestDerived", &all);
	const std::vector<std::string> all_names = texts(all);
	// TestDerived's four constants, TestBase's one and Object's six, nearest class first. This is
	// why BASE_CONST is found at index 4.
	ASSERT_EQ(all_names.size(), 4u + 1u + 6u);
	EXPECT_EQ(all_names[4], "BASE_CONST");
	EXPECT_TRUE(contains(all_names, "NOTIFICATION_POSTINITIALIZE"));

	// A dotted enum name files under its second piece.
	List<StringName> mode;
	ClassDB::get_enum_constants("TestDerived", "Mode", &mode);
	EXPECT_EQ(texts(mode), (std::vector<std::string>{ "MODE_A" }));
	List<StringName> plain;
	// Asked on TestLeaf, which takes the enum from its ancestor TestDerived.
	ClassDB::get_enum_constants("TestLeaf", "Plain", &plain);
	EXPECT_EQ(texts(plain), (std::vector<std::string>{ "PLAIN_A", "PLAIN_B" }));
}

TEST(ClassDBMembers, RegistrationOnUnknownClassesReports) {
	const RegistrationReports &reports = registration_reports();
	ASSERT_EQ(reports.unknown_class_members.size(), 5u);
	// In the order in which the refused calls were reported. The first four share one condition
	// and are checked in the loop, the fifth has another and is checked after it.
	const char *functions[] = { "add_property", "add_property_group", "add_signal", "bind_integer_constant",
		"add_virtual_method" };
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(reports.unknown_class_members[i].condition, "Condition \"!type\" is true.");
		EXPECT_EQ(reports.unknown_class_members[i].function, functions[i]);
	}
	EXPECT_EQ(reports.unknown_class_members[4].condition, "Condition \"!classes.has(p_class)\" is true.");
	EXPECT_EQ(reports.unknown_class_members[4].function, functions[4]);
}

TEST(ClassDBDefaults, ProbedOnceExplicitValuesWin) {
	// Set before the first default of TestBase is read, so the values taken from a probe object
	// must not overwrite it.
	ClassDB::set_property_default_value("TestBase", "label", "explicit");
	// TestRef counts its creations, so the difference at the end tells how many probe objects were
	// made: two queries, one object.
	const int created_before = TestRef::created;
	EXPECT_EQ(int(ClassDB::get_property_default_value("TestBase", "value")), 3);
	EXPECT_TRUE(String(ClassDB::get_property_default_value("TestBase", "label")) == "explicit");
	// Neither storage nor editor usage: no default.
	EXPECT_EQ(ClassDB::get_property_default_value("TestBase", "network_only").get_type(), Variant::NIL);
	EXPECT_EQ(ClassDB::get_property_default_value("TestBase", "nothing").get_type(), Variant::NIL);

	// Counted classes are probed once and their probe released.
	EXPECT_EQ(ClassDB::get_property_default_value("TestRef", "script").get_type(), Variant::NIL);
	ClassDB::get_property_default_value("TestRef", "script");
	EXPECT_EQ(TestRef::created, created_before + 1);

	// An abstract class has only explicit defaults and is not tried again.
	ClassDB::set_property_default_value("TestAbstract", "given", 5);
	{
		// The capture shows that neither the abstract class, from which no probe can be made, nor
		// the unknown class causes a report. Both give NIL, apart from the value that was set
		// explicitly.
		ReportCapture capture;
		EXPECT_EQ(ClassDB::get_property_default_value("TestAbstract", "other").get_type(), Variant::NIL);
		EXPECT_EQ(int(ClassDB::get_property_default_value("TestAbstract", "given")), 5);
		EXPECT_EQ(ClassDB::get_property_default_value("NoSuchClass", "value").get_type(), Variant::NIL);
		EXPECT_EQ(capture.count(), 0u);
	}
	ClassDB::cleanup_defaults();
}

// A refusal to create or look up a class is reported after the registry lock is let go:
// the report takes the global lock, which registration holds while it waits for the
// registry's, so a report made under the registry lock could deadlock against a class
// being registered on another thread. The handler below checks that a writer of the
// registry can finish while the report is being handled.
namespace {

// An error handler that tries to write to the registry while a report is being delivered. It is
// static because the handler entry takes a plain function pointer, and reaches its counters
// through the user data.
struct RegistryWriterProbe {
	int reports = 0;
	int writer_blocked = 0;

	static void handle(void *p_userdata, const char *, const char *, int, const char *, const char *, ErrorKind) {
		RegistryWriterProbe *probe = static_cast<RegistryWriterProbe *>(p_userdata);
		probe->reports++;
		// Enabling an enabled class takes the registry for writing and changes nothing.
		std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
		// The flag is shared and captured by value: a blocked writer is detached and may set it
		// after this function has returned, when a local would be gone.
		std::thread writer([done] {
			ClassDB::set_class_enabled("Object", true);
			*done = true;
		});
		// Waits in 10 ms steps, at most 500 of them or about five seconds, and leaves early once
		// the writer is done. A writer still waiting after that counts as blocked.
		for (int i = 0; i < 500 && !*done; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		if (*done) {
			// A std::thread must be joined or detached before it is destroyed, otherwise the
			// program is terminated. Joining a blocked writer would hang here, since it waits for
			// this very thread.
			writer.join();
		} else {
			// Blocked behind this thread's own lock: it finishes once the report returns.
			probe->writer_blocked++;
			writer.detach();
		}
	}
};

} // namespace

TEST(ClassDBLocking, RefusalsAreReportedWithoutHoldingTheRegistry) {
	RegistryWriterProbe probe;
	ErrorHandlerEntry entry;
	entry.errfunc = RegistryWriterProbe::handle;
	entry.userdata = &probe;
	ReportCapture quiet;
	add_error_handler(&entry);
	EXPECT_EQ(ClassDB::instance("ClassDBLockProbeNoSuchClass"), nullptr);
	EXPECT_FALSE(ClassDB::can_instance("ClassDBLockProbeNoSuchClass"));
	EXPECT_FALSE(ClassDB::is_class_enabled("ClassDBLockProbeNoSuchClass"));
	// Entry and probe live on this stack frame, so the handler has to be taken out before the
	// function ends.
	remove_error_handler(&entry);
	EXPECT_EQ(probe.reports, 3);
	// Zero means the writer finished during each of the three reports, so the registry was not
	// locked by the reporting call.
	EXPECT_EQ(probe.writer_blocked, 0);
}

// The same holds for the parent walks, whose unknown class or orphan's missing parent met on
// the way is reported once the walk has let the registry go, and for the writers' refusals.
TEST(ClassDBLocking, WalksAndWritersReportWithoutHoldingTheRegistry) {
	registration_reports(); // TestOrphan's parent, TestMissingParent, has no record.
	const char *const unknown = "ClassDBLockProbeNoSuchClass";
	const char *const no_parent = "Condition \"!ti\" is true. Returned: StringName()";
	// run makes one call that must cause a single report; function and condition are what that
	// report has to say. name labels the row in failure messages.
	struct Query {
		const char *name;
		std::function<void()> run;
		const char *function;
		const char *condition;
	};
	const Query queries[] = {
		{ "get_parent_class", [&] { EXPECT_TRUE(ClassDB::get_parent_class(unknown).empty()); }, "_get_parent_class", no_parent },
		{ "is_parent_class of an unknown class", [&] { EXPECT_FALSE(ClassDB::is_parent_class(unknown, "Object")); },
				"_get_parent_class", no_parent },
		{ "is_parent_class through a missing parent", [] { EXPECT_FALSE(ClassDB::is_parent_class("TestOrphan", "Object")); },
				"_get_parent_class", no_parent },
		{ "get_inheriters_from_class",
				[] {
					List<StringName> inheriters;
					ClassDB::get_inheriters_from_class("Object", &inheriters);
					// The walk up from TestOrphan meets the missing parent and causes the report,
					// but the query still finishes: real descendants are listed and the orphan is
					// left out.
					EXPECT_TRUE(contains(texts(inheriters), "TestLeaf"));
					EXPECT_FALSE(contains(texts(inheriters), "TestOrphan"));
				},
				"_get_parent_class", no_parent },
		{ "get_signal_list",
				[&] {
					List<MethodSignature> signals;
					ClassDB::get_signal_list(unknown, &signals);
					EXPECT_TRUE(signals.empty());
				},
				"get_signal_list", "Condition \"!type\" is true." },
		{ "set_class_enabled", [&] { ClassDB::set_class_enabled(unknown, false); }, "set_class_enabled",
				"Condition \"!classes.has(p_class)\" is true." },
		{ "set_method_flags of an unknown class", [&] { ClassDB::set_method_flags(unknown, "get_value", 3); }, "set_method_flags",
				"Condition \"!check\" is true." },
		{ "set_method_flags of an unknown method", [] { ClassDB::set_method_flags("TestBase", "no_such_method", 3); },
				"set_method_flags", "Condition \"!check->method_map.has(p_method)\" is true." },
		{ "a method bound twice", [] { EXPECT_EQ(ClassDB::bind_method("get_class", &Object::get_class), nullptr); }, "bind_methodfi",
				"Method failed. Returning: nullptr" },
		{ "add_signal", [&] { ClassDB::add_signal(unknown, MethodSignature("probed")); }, "add_signal",
				"Condition \"!type\" is true." },
		{ "add_property_group", [&] { ClassDB::add_property_group(unknown, "Probe", "probe_"); }, "add_property_group",
				"Condition \"!type\" is true." },
		{ "bind_integer_constant of an unknown class", [&] { ClassDB::bind_integer_constant(unknown, StringName(), "PROBE", 1); },
				"bind_integer_constant", "Condition \"!type\" is true." },
		{ "a constant bound twice",
				[] {
					ClassDB::bind_integer_constant("Object", StringName(), "NOTIFICATION_PREDELETE", 7);
					// The refused second binding must leave the first value in place, so that a
					// report is not the only effect that is checked.
					EXPECT_NE(ClassDB::get_integer_constant("Object", "NOTIFICATION_PREDELETE"), 7);
				},
				"bind_integer_constant", "Method failed." },
	};
	for (const Query &query : queries) {
		SCOPED_TRACE(query.name);
		RegistryWriterProbe probe;
		ErrorHandlerEntry entry;
		entry.errfunc = RegistryWriterProbe::handle;
		entry.userdata = &probe;
		ReportCapture capture;
		add_error_handler(&entry);
		query.run();
		remove_error_handler(&entry);
		// The probe counts the same report as the capture does. Exactly one is expected per row,
		// as a walk that passes over many classes must not report again and again.
		EXPECT_EQ(probe.reports, 1);
		EXPECT_EQ(probe.writer_blocked, 0);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, query.function);
		EXPECT_EQ(capture.last().condition, query.condition);
	}
}
