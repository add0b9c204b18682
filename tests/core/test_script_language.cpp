/*
 * Checks the process-wide language registry, the script methods reached by name through
 * Object::call, and the answers ScriptInstance gives where a subclass overrides nothing. Most
 * registry tests share one flow: make() creates a language that appends each callback to the
 * fixture's trace, the test registers it and drives the registry, then compares the trace or the
 * slots. Registry state outlives a test, so TearDown unregisters and frees what make() created and
 * drops the global classes before it checks for zero languages. Finishing the languages cannot be
 * undone, so that test runs in a child process.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/script_language.h"
#include "tests/core/test_object_classes.h"
#include "tests/test_utils.h"

namespace {

// A language that records what the registry asks of it.
class TraceLanguage : public ScriptLanguage {
public:
	std::string name;
	// Borrowed from the test, not owned: the vector has to outlive every callback the registry
	// makes on this language.
	std::vector<std::string> *trace;

	TraceLanguage(const std::string &p_name, std::vector<std::string> *p_trace) :
			name(p_name), trace(p_trace) {}

	String get_name() const override { return String(name.c_str()); }
	// Each callback appends the language's name and its own, such as "a init" for language "a".
	// Several languages write to one vector, so it shows the order across languages as well as
	// within one.
	void init() override { trace->push_back(name + " init"); }
	String get_type() const override { return "TraceScript"; }
	String get_extension() const override { return "trc"; }
	void finish() override { trace->push_back(name + " finish"); }
	void thread_enter() override { trace->push_back(name + " enter"); }
	void thread_exit() override { trace->push_back(name + " exit"); }
	void frame() override { trace->push_back(name + " frame"); }
};

// The registry is process-wide: each test leaves it as it found it.
class ScriptLanguageRegistryTest : public ::testing::Test {
protected:
	std::vector<std::string> trace;
	// Every language made through make(), in creation order. TearDown frees them all, so a test
	// must not free one of these itself.
	std::vector<TraceLanguage *> languages;

	// Creates a language and notes it for cleanup but does not register it, so each test chooses
	// the order in which slots are filled.
	TraceLanguage *make(const std::string &p_name) {
		TraceLanguage *language = new_object<TraceLanguage>(p_name, &trace);
		languages.push_back(language);
		return language;
	}

	// Unregisters before freeing, so the registry is not left with a pointer to a freed language.
	// This also runs for languages a test has already taken out, which works because unregistering
	// one that is not in the table changes nothing.
	void TearDown() override {
		for (TraceLanguage *language : languages) {
			ScriptLanguageRegistry::unregister_language(language);
			free_object(language);
		}
		ScriptLanguageRegistry::clear_global_classes();
		// Catches a test that registered a language without make() and left it in the table.
		EXPECT_EQ(ScriptLanguageRegistry::get_language_count(), 0);
	}

	static Dictionary entry(const char *p_class, const char *p_base) {
		Dictionary d;
		d["class"] = p_class;
		d["base"] = p_base;
		d["language"] = "Trace";
		// The first operand has to be a String, because two character pointers cannot be added.
		d["path"] = String("res://") + p_class + ".trc";
		return d;
	}
};

} // namespace

// The sixteen languages fill indices 0 to 15. The seventeenth is refused with one report, and slot
// 15 still holds the last one accepted.
TEST_F(ScriptLanguageRegistryTest, SixteenLanguagesAtMost) {
	for (int i = 0; i < ScriptLanguageRegistry::MAX_LANGUAGES; i++) {
		ScriptLanguageRegistry::register_language(make("L" + std::to_string(i)));
	}
	EXPECT_EQ(ScriptLanguageRegistry::get_language_count(), 16);
	ReportCapture capture;
	// Created without make() because the test frees it itself; in the fixture's list it would be
	// freed a second time.
	TraceLanguage *extra = new_object<TraceLanguage>("extra", &trace);
	ScriptLanguageRegistry::register_language(extra);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"_language_count >= MAX_LANGUAGES\" is true.");
	EXPECT_EQ(ScriptLanguageRegistry::get_language_count(), 16);
	EXPECT_EQ(ScriptLanguageRegistry::get_language(15), languages[15]);
	free_object(extra);
}

// Removal does not keep the order: a, b, c in slots 0, 1, 2 become c, b once a is gone. An index
// kept across an unregister may therefore name another language.
TEST_F(ScriptLanguageRegistryTest, UnregisterMovesTheLastIntoTheGap) {
	TraceLanguage *a = make("a");
	TraceLanguage *b = make("b");
	TraceLanguage *c = make("c");
	ScriptLanguageRegistry::register_language(a);
	ScriptLanguageRegistry::register_language(b);
	ScriptLanguageRegistry::register_language(c);

	// This one was not registered, so removing it has to leave all three others in place.
	TraceLanguage stranger("stranger", &trace);
	ScriptLanguageRegistry::unregister_language(&stranger);
	EXPECT_EQ(ScriptLanguageRegistry::get_language_count(), 3);

	ScriptLanguageRegistry::unregister_language(a);
	EXPECT_EQ(ScriptLanguageRegistry::get_language_count(), 2);
	EXPECT_EQ(ScriptLanguageRegistry::get_language(0), c);
	EXPECT_EQ(ScriptLanguageRegistry::get_language(1), b);

	// Tries both ends of the range: with two languages left, 2 is one past the last index and -1
	// lies below the first. Each answers null and makes one report.
	ReportCapture capture;
	EXPECT_EQ(ScriptLanguageRegistry::get_language(2), nullptr);
	EXPECT_EQ(ScriptLanguageRegistry::get_language(-1), nullptr);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_NE(capture.last().condition.find("p_idx"), std::string::npos);
	EXPECT_NE(capture.last().condition.find("_language_count"), std::string::npos);
}

// Nothing is unregistered here, so index order equals registration order. Each registry call
// visits both languages before the next call starts, which is why "b init" comes before "a enter".
TEST_F(ScriptLanguageRegistryTest, EveryLanguageIsCalledInIndexOrder) {
	ScriptLanguageRegistry::register_language(make("a"));
	ScriptLanguageRegistry::register_language(make("b"));
	ScriptLanguageRegistry::add_global_class("Stale", "Node", "Trace", "res://stale.trc");
	ScriptLanguageRegistry::init_languages();
	EXPECT_FALSE(ScriptLanguageRegistry::is_global_class("Stale")); // start-up forgets old classes
	ScriptLanguageRegistry::thread_enter();
	ScriptLanguageRegistry::frame();
	ScriptLanguageRegistry::thread_exit();
	const std::vector<std::string> expected = { "a init", "b init", "a enter", "b enter", "a frame", "b frame", "a exit",
		"b exit" };
	EXPECT_EQ(trace, expected);
}

// "Enemy" is listed before its base "Actor", so loading must not depend on a base being known
// already. The entry without "base" and the number 3 are skipped without a report.
TEST_F(ScriptLanguageRegistryTest, GlobalClassesFromTheProjectList) {
	Array list;
	list.push_back(entry("Enemy", "Actor"));
	list.push_back(entry("Actor", "Node"));
	Dictionary no_base = entry("Loose", "Node");
	no_base.erase("base");
	list.push_back(no_base);
	list.push_back(entry("Selfish", "Selfish"));
	list.push_back(Variant(3)); // not a dictionary at all

	ReportCapture capture;
	ScriptLanguageRegistry::load_global_classes(list);
	ASSERT_EQ(capture.count(), 1u); // only the class named as its own base
	EXPECT_EQ(capture.last().condition,
			"Condition \"p_class == p_base || (global_classes().has(p_base) && get_global_class_native_base(p_base) == p_class)\" is true.");
	EXPECT_TRUE(ScriptLanguageRegistry::is_global_class("Enemy"));
	EXPECT_TRUE(ScriptLanguageRegistry::is_global_class("Actor"));
	EXPECT_FALSE(ScriptLanguageRegistry::is_global_class("Loose"));
	EXPECT_FALSE(ScriptLanguageRegistry::is_global_class("Selfish"));

	// The walk goes from Enemy to Actor to Node and stops there, because Node is not a global
	// class.
	EXPECT_EQ(ScriptLanguageRegistry::get_global_class_native_base("Enemy"), StringName("Node"));
	EXPECT_EQ(ScriptLanguageRegistry::get_global_class_path("Actor"), "res://Actor.trc");

	// A base whose chain ends at the new class would make a loop.
	ScriptLanguageRegistry::add_global_class("Node", "Enemy", "Trace", "res://n.trc");
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_FALSE(ScriptLanguageRegistry::is_global_class("Node"));

	EXPECT_EQ(ScriptLanguageRegistry::get_global_class_native_base("Nobody"), StringName());
	EXPECT_EQ(capture.last().condition, "Condition \"!classes.has(p_class)\" is true. Returned: String()");
	EXPECT_EQ(ScriptLanguageRegistry::get_global_class_path("Nobody"), String());
	// Each of the two queries for an unknown class adds one report, taking the count from 2 to 4.
	EXPECT_EQ(capture.count(), 4u);
}

// Replacing an entry can close a loop that the check on adding does not see; the walk up
// the chain must end and say so.
TEST_F(ScriptLanguageRegistryTest, CycleInGlobalClassesIsBoundedAndReported) {
	// When A is replaced with base B, the check on adding walks from B to A to the old base X and
	// gets X, not A. It sees no loop and lets the entry in, and only then does the chain close.
	ScriptLanguageRegistry::add_global_class("A", "X", "Trace", "res://a.trc");
	ScriptLanguageRegistry::add_global_class("B", "A", "Trace", "res://b.trc");
	ScriptLanguageRegistry::add_global_class("A", "B", "Trace", "res://a2.trc"); // A -> B -> A

	ReportCapture capture;
	EXPECT_EQ(ScriptLanguageRegistry::get_global_class_native_base("A"), StringName());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().message, "The base classes of global script class \"A\" form a cycle.");
	// Adding on top of the loop is answered too, without hanging.
	ScriptLanguageRegistry::add_global_class("C", "B", "Trace", "res://c.trc");
	// A lower bound, because the number of reports made while adding onto the loop is not fixed
	// here.
	EXPECT_GE(capture.count(), 2u);
}

// Finishing sets a flag that never goes back, so it runs in a child process.
TEST(ScriptLanguageRegistryDeathTest, FinishedLanguagesStayFinished) {
	// A failed expectation in the child would not reach this process, so the checks are folded
	// into the exit code. _exit ends the child at once, without destroying the language on its
	// stack. A trace of exactly one line also shows that unregistering after the finish makes no
	// further callback.
	EXPECT_EXIT(
			{
				std::vector<std::string> trace;
				TraceLanguage language("a", &trace);
				ScriptLanguageRegistry::register_language(&language);
				ScriptLanguageRegistry::add_global_class("K", "Node", "Trace", "res://k.trc");
				ScriptLanguageRegistry::finish_languages();
				ScriptLanguageRegistry::unregister_language(&language);
				const bool ok = ScriptLanguageRegistry::are_languages_finished() && trace.size() == 1 &&
						trace[0] == "a finish" && !ScriptLanguageRegistry::is_global_class("K");
				_exit(ok ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
}

namespace {

// Inherits TestScript's registered identity, so its bound methods reach these overrides.
class ListingScript : public TestScript {
public:
	void get_script_property_list(List<PropertyInfo> *r_properties) const override {
		r_properties->push_back(PropertyInfo(Variant::INT, "speed"));
	}
	void get_script_method_list(List<MethodSignature> *r_methods) const override {
		r_methods->push_back(MethodSignature("jump"));
	}
	void get_constants(Map<StringName, Variant> *r_constants) override {
		(*r_constants)["LIMIT"] = 4;
	}
	// Tells by its result whether a default exists and leaves r_value alone otherwise. The bound
	// method turns that refusal into Nil for "other".
	bool get_property_default_value(const StringName &p_property, Variant &r_value) const override {
		if (p_property == StringName("speed")) {
			r_value = 9;
			return true;
		}
		return false;
	}
};

// Calls a bound method by name with one argument or none. A Nil argument stands for none, so this
// helper cannot pass Nil as a value.
Variant call_script(Object *p_script, const char *p_method, const Variant &p_arg = Variant()) {
	Variant::CallError error;
	const Variant *args[1] = { &p_arg };
	Variant result = p_script->call(p_method, args, p_arg.get_type() == Variant::NIL ? 0 : 1, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
	return result;
}

} // namespace

TEST(ScriptApi, BoundMethodsReachTheLanguagesOverrides) {
	Ref<ListingScript> script(new_object<ListingScript>());
	EXPECT_EQ(script->get_saved_class(), "Script");
	EXPECT_TRUE(bool(call_script(script.ptr(), "can_instance")));
	script->instanceable = false;
	EXPECT_FALSE(bool(call_script(script.ptr(), "can_instance")));
	EXPECT_FALSE(bool(call_script(script.ptr(), "is_tool")));
	EXPECT_EQ(int(call_script(script.ptr(), "reload")), int(ERR_UNAVAILABLE));

	Array properties = call_script(script.ptr(), "get_script_property_list");
	ASSERT_EQ(properties.size(), 1);
	EXPECT_EQ(Dictionary(properties[0]).get("name"), Variant("speed"));
	Array methods = call_script(script.ptr(), "get_script_method_list");
	ASSERT_EQ(methods.size(), 1);
	EXPECT_EQ(Dictionary(methods[0]).get("name"), Variant("jump"));
	Array signals = call_script(script.ptr(), "get_script_signal_list");
	EXPECT_EQ(signals.size(), 0);
	Dictionary constants = call_script(script.ptr(), "get_script_constant_map");
	EXPECT_EQ(constants.get("LIMIT"), Variant(4));
	EXPECT_EQ(call_script(script.ptr(), "get_property_default_value", "speed"), Variant(9));
	EXPECT_EQ(call_script(script.ptr(), "get_property_default_value", "other").get_type(), Variant::NIL);
	// A script without a base answers with an object Variant that holds null, not with Nil, so the
	// type and the pointer are checked apart.
	Variant base = call_script(script.ptr(), "get_base_script");
	EXPECT_EQ(base.get_type(), Variant::OBJECT);
	EXPECT_EQ(base.operator Object *(), nullptr);

	// The code is reachable as a property but neither stored nor shown.
	bool found = false;
	List<PropertyInfo> list;
	script->get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == "source_code") {
			found = true;
			EXPECT_EQ(e->get().usage, 0u);
			EXPECT_EQ(e->get().type, Variant::STRING);
		}
	}
	// Without this, the test would pass if the loop had not met the property at all.
	EXPECT_TRUE(found);
}

namespace {

// Records how many arguments reach the virtual call and returns the last of them, so a test can
// see what the overload taking loose values passed on. With no arguments it returns Nil instead of
// reading before the array.
class ArgCountInstance : public ScriptInstance {
public:
	int last_argc = -1;
	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &) const override { return true; }
	using ScriptInstance::call;
	Variant call(const StringName &, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		last_argc = p_argcount;
		return p_argcount ? *p_args[p_argcount - 1] : Variant();
	}
	void call_all_levels(const StringName &, const Variant **, int) override {}
	void call_all_levels_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	RefPtr get_script() const override { return RefPtr(); }
};

} // namespace

TEST(ScriptInstanceDefaults, FiveValueCallAndNeutralAnswers) {
	ArgCountInstance instance;
	// Through the base reference, the loose-value overload and the defaults come from
	// ScriptInstance, while the virtual call lands in ArgCountInstance.
	ScriptInstance &base = instance;
	EXPECT_EQ(base.call("m"), Variant());
	EXPECT_EQ(instance.last_argc, 0);
	EXPECT_EQ(base.call("m", 1, 2, 3, 4, 5), Variant(5));
	EXPECT_EQ(instance.last_argc, 5);
	// A Nil cuts off the values after it.
	EXPECT_EQ(base.call("m", 1, Variant(), 3), Variant(1));
	// From 1, Nil, 3 a single argument arrives: the 3 is lost along with the Nil.
	EXPECT_EQ(instance.last_argc, 1);

	// Preset to true, so the check proves that the query wrote false. It is set again before the
	// next query for the same reason.
	bool valid = true;
	EXPECT_EQ(base.get_property_type("x", &valid), Variant::NIL);
	EXPECT_FALSE(valid);
	valid = true;
	base.property_get_fallback("x", &valid);
	EXPECT_FALSE(valid);
	EXPECT_FALSE(base.is_placeholder());
	EXPECT_TRUE(base.refcount_decremented());
	EXPECT_EQ(base.get_language(), nullptr);
}
