// Member variables and custom signals of a visual script, and what the Script interface
// reports of them.

#include "tests/modules/visual_script/visual_script_test_support.h"

using namespace visual_script_test;

namespace {

// Exercises how a visual script stores member variables and custom signals, and what it hands back
// as descriptions, lists and error reports. GoogleTest builds a new fixture for each test, so each
// one starts with its own script and no members carry over. The helpers flatten descriptions and
// signal arguments into values that compare easily. Refused calls run under a ReportCapture whose
// condition texts are compared in call order, so adding or moving a call inside a captured stretch
// changes the expected list.
class VisualScriptMembersTest : public VisualScriptFixture {
protected:
	Ref<VisualScript> script = make<VisualScript>();

	// Calls the method by name through call(), so the description arrives as a Dictionary with the
	// keys that scripts see.
	Dictionary info(const char *p_name) const { return script->call("get_variable_info", StringName(p_name)); }

	// Each argument becomes "name:type number", so an INT argument "a" reads "a:2". An unknown
	// signal gives an empty vector, because its count is 0, but asking also raises a report.
	std::vector<std::string> arguments(const char *p_signal) const {
		std::vector<std::string> out;
		for (int i = 0; i < script->custom_signal_get_argument_count(p_signal); i++) {
			out.push_back(text(script->custom_signal_get_argument_name(p_signal, i)) + ":" +
					std::to_string(int(script->custom_signal_get_argument_type(p_signal, i))));
		}
		return out;
	}
};

TEST_F(VisualScriptMembersTest, VariablesAndTheirDescriptions) {
	script->add_function("f");
	script->add_custom_signal("s");
	// Starts after the function and signal exist, so it holds only what the add_variable calls
	// report.
	ReportCapture capture;
	script->add_variable("9v");
	script->add_variable("f"); // a function's name is free for a variable
	script->add_variable("s");
	script->add_variable("v", 5, true);
	// A duplicate is refused rather than overwriting: the type checked below is still INT, from
	// the default 5.
	script->add_variable("v");
	EXPECT_EQ(conditions(capture), (std::vector<std::string>{ "Condition \"!String(p_name).is_valid_identifier()\" is true.", "Condition \"variables.has(p_name)\" is true." }));

	// The description follows the first default's type and keeps it.
	Dictionary d = info("v");
	EXPECT_EQ(int(d.get_or_nil("type")), int(Variant::INT));
	script->set_variable_default_value("v", "text");
	EXPECT_EQ(int(info("v").get_or_nil("type")), int(Variant::INT));
	EXPECT_EQ(String(script->get_variable_default_value("v")), "text");
	EXPECT_TRUE(script->get_variable_export("v"));

	// Absent keys reset to the empty description's values; the given name does not stick.
	Dictionary partial;
	partial["name"] = "w";
	partial["hint"] = 1;
	script->set_variable_info("v", partial);
	const Dictionary after = info("v");
	// The key order is compared too, so the Dictionary must be filled in exactly this sequence.
	const Array keys = after.keys();
	std::vector<std::string> key_texts;
	for (int i = 0; i < keys.size(); i++) {
		key_texts.push_back(text(keys[i]));
	}
	EXPECT_EQ(key_texts, (std::vector<std::string>{ "type", "name", "hint", "hint_string", "usage" }));
	// The type falls from INT to 0 because the new description replaces the old one instead of
	// merging into it.
	EXPECT_EQ(int(after.get_or_nil("type")), 0);
	EXPECT_EQ(String(after.get_or_nil("name")), "v");
	EXPECT_EQ(int(after.get_or_nil("hint")), 1);
	EXPECT_EQ(String(after.get_or_nil("hint_string")), "");
	EXPECT_EQ(int(after.get_or_nil("usage")), 7);

	// A hint number that names no hint cannot be held; it is reported and reads as none.
	for (int hint : { -1, 19, 88 }) {
		// -1 lies just below the range, 19 is one past the last hint, 18, and 88 is far outside.
		Dictionary odd;
		odd["hint"] = hint;
		odd["hint_string"] = "kept";
		ReportCapture capture;
		script->set_variable_info("v", odd);
		EXPECT_EQ(conditions(capture), (std::vector<std::string>{ "Condition \"hint < PROPERTY_HINT_NONE || hint > "
																  "PROPERTY_HINT_MULTILINE_TEXT\" is true. Continuing." }));
		// The stored hint was 1 before the loop, so 0 shows that a bad number clears the old hint.
		// The other keys are still applied, as "kept" proves.
		EXPECT_EQ(int(info("v").get_or_nil("hint")), 0);
		EXPECT_EQ(String(info("v").get_or_nil("hint_string")), "kept");
	}
	// The upper bound is inclusive: 18 is accepted where 19 was not.
	Dictionary last_hint;
	last_hint["hint"] = int(PROPERTY_HINT_MULTILINE_TEXT);
	script->set_variable_info("v", last_hint);
	EXPECT_EQ(int(info("v").get_or_nil("hint")), 18);

	// Renaming moves default and export flag, and the description's name.
	script->rename_variable("v", "moved");
	EXPECT_FALSE(script->has_variable("v"));
	EXPECT_EQ(String(info("moved").get_or_nil("name")), "moved");
	EXPECT_EQ(String(script->get_variable_default_value("moved")), "text");
	EXPECT_TRUE(script->get_variable_export("moved"));

	ReportCapture refused;
	// Renaming to the same name does nothing and reports nothing, although the name is taken.
	script->rename_variable("moved", "moved");
	EXPECT_EQ(refused.count(), 0u);
	// This name belongs to a signal alone. "s" would not isolate the signal check, since it is a
	// variable as well by now.
	script->add_custom_signal("only_signal");
	// Renaming is stricter than adding: add_variable accepted names held by a signal or function,
	// while both of these renames are refused.
	script->rename_variable("moved", "only_signal");
	script->rename_variable("moved", "f");
	script->rename_variable("nothing", "x");
	EXPECT_EQ(script->get_variable_default_value("nothing"), Variant());
	EXPECT_FALSE(script->get_variable_export("nothing"));
	const Dictionary empty = info("nothing");
	EXPECT_EQ(int(empty.get_or_nil("usage")), 7);
	EXPECT_EQ(String(empty.get_or_nil("name")), "");
	// One report for each of the six refused calls, in order. The getters still return a usable
	// fallback: nil, false, or an empty description with usage 7.
	EXPECT_EQ(conditions(refused),
			(std::vector<std::string>{ "Condition \"custom_signals.has(p_new_name)\" is true.",
					"Condition \"functions.has(p_new_name)\" is true.", "Condition \"!variables.has(p_name)\" is true.",
					"Condition \"!variables.has(p_name)\" is true. Returned: Variant()",
					"Condition \"!variables.has(p_name)\" is true. Returned: false",
					"Condition \"!variables.has(p_name)\" is true. Returned: PropertyInfo()" }));
}

TEST_F(VisualScriptMembersTest, VariableListsSortByText) {
	// Interned in an order unlike the text order, so identity order would show.
	const char *names[] = { "zeta", "alpha", "Mid", "beta_2", "beta" };
	for (const char *n : names) {
		script->add_variable(n, 1.5);
	}
	List<StringName> list;
	script->get_variable_list(&list);
	std::vector<std::string> got;
	for (const List<StringName>::Element *e = list.front(); e; e = e->next()) {
		got.push_back(text(e->get()));
	}
	// Comparison is by character code, so the capital in "Mid" sorts before all lowercase names,
	// and "beta" precedes the longer "beta_2".
	EXPECT_EQ(got, (std::vector<std::string>{ "Mid", "alpha", "beta", "beta_2", "zeta" }));

	List<PropertyInfo> props;
	script->get_script_property_list(&props);
	ASSERT_EQ(props.size(), 5);
	EXPECT_EQ(text(props.front()->get().name), "Mid");
	// The list adds bit 8192 to the default usage 7, giving 8199; get_variable_info shows plain 7.
	EXPECT_EQ(props.front()->get().usage, 7u | 8192u);
	EXPECT_EQ(props.front()->get().type, Variant::REAL);

	Variant value;
	// The return value says whether the variable exists, and the default comes back through the
	// second parameter.
	EXPECT_TRUE(script->get_property_default_value("beta", value));
	EXPECT_EQ(double(value), 1.5);
	EXPECT_FALSE(script->get_property_default_value("gamma", value));
}

TEST_F(VisualScriptMembersTest, SignalArguments) {
	script->add_custom_signal("s");
	script->custom_signal_add_argument("s", Variant::INT, "a");
	script->custom_signal_add_argument("s", Variant::STRING, "b");

	struct Case {
		int index;
		std::vector<std::string> after;
		const char *report;
	};
	// With two arguments present, positions 0 to 2 are valid and 2 appends, as -1 does. Position 3
	// fails against the bound size() + 1 = 3 and leaves the list as it was.
	const Case cases[] = {
		{ -1, { "a:2", "b:4", "c:1" }, nullptr },
		{ 0, { "c:1", "a:2", "b:4" }, nullptr },
		{ 2, { "a:2", "b:4", "c:1" }, nullptr },
		{ 3, { "a:2", "b:4" }, "Index p_pos = 3 is out of bounds (size() + 1 = 3)." },
	};
	for (const Case &c : cases) {
		script->add_custom_signal("t");
		script->custom_signal_add_argument("t", Variant::INT, "a");
		script->custom_signal_add_argument("t", Variant::STRING, "b");
		ReportCapture capture;
		script->custom_signal_add_argument("t", Variant::BOOL, "c", c.index);
		EXPECT_EQ(arguments("t"), c.after) << c.index;
		if (c.report) {
			// Must be an ASSERT: it leaves the test before last() is called with nothing captured.
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, c.report);
		} else {
			EXPECT_EQ(capture.count(), 0u);
		}
		// Frees the name for the next case, whose add_custom_signal would otherwise be refused as
		// a duplicate.
		script->remove_custom_signal("t");
	}

	script->custom_signal_swap_argument("s", 0, 1);
	EXPECT_EQ(arguments("s"), (std::vector<std::string>{ "b:4", "a:2" }));
	// Neither setter validates its value: type 99 and an empty name are both accepted.
	script->custom_signal_set_argument_type("s", 1, Variant::Type(99));
	script->custom_signal_set_argument_name("s", 0, "");
	EXPECT_EQ(arguments("s"), (std::vector<std::string>{ ":4", "a:99" })); // stored unchanged
	// Removal shifts later arguments down, so "a" moves from index 1 to 0 and is the only one
	// left.
	script->custom_signal_remove_argument("s", 0);
	EXPECT_EQ(arguments("s"), (std::vector<std::string>{ "a:99" }));

	ReportCapture capture;
	script->custom_signal_swap_argument("s", 0, 1);
	// A bad index yields NIL or an empty string along with the report.
	EXPECT_EQ(script->custom_signal_get_argument_type("s", 3), Variant::NIL);
	EXPECT_EQ(script->custom_signal_get_argument_name("s", -1), String());
	EXPECT_EQ(script->custom_signal_get_argument_count("none"), 0);
	script->custom_signal_add_argument("none", Variant::INT, "x");
	EXPECT_EQ(conditions(capture),
			(std::vector<std::string>{ "Index p_with_argidx = 1 is out of bounds (custom_signals[p_func].size() = 1).",
					"Index p_argidx = 3 is out of bounds (custom_signals[p_func].size() = 1).",
					"Index p_argidx = -1 is out of bounds (custom_signals[p_func].size() = 1).",
					"Condition \"!custom_signals.has(p_func)\" is true. Returned: 0",
					"Condition \"!custom_signals.has(p_func)\" is true." }));
	EXPECT_EQ(arguments("s"), (std::vector<std::string>{ "a:99" }));
}

TEST_F(VisualScriptMembersTest, SignalNamesAndTheSignalList) {
	script->add_variable("v");
	script->add_function("f");
	script->add_custom_signal("s");
	script->custom_signal_add_argument("s", Variant::VECTOR2, "where");
	ReportCapture capture;
	script->add_custom_signal("v"); // a variable's name is free for a signal
	script->add_custom_signal("s");
	script->add_custom_signal("");
	// Silent, like the add of "v" above, so these eight calls give six reports.
	script->rename_custom_signal("s", "s");
	script->rename_custom_signal("s", "v");
	script->rename_custom_signal("s", "f");
	script->rename_custom_signal("gone", "x");
	script->remove_custom_signal("gone");
	EXPECT_EQ(conditions(capture),
			(std::vector<std::string>{ "Condition \"custom_signals.has(p_name)\" is true.",
					"Condition \"!String(p_name).is_valid_identifier()\" is true.",
					"Condition \"variables.has(p_new_name)\" is true.", "Condition \"functions.has(p_new_name)\" is true.",
					"Condition \"!custom_signals.has(p_name)\" is true.", "Condition \"!custom_signals.has(p_name)\" is true." }));

	script->rename_custom_signal("s", "moved");
	EXPECT_FALSE(script->has_script_signal("s"));
	EXPECT_TRUE(script->has_custom_signal("moved"));
	List<MethodSignature> list;
	script->get_script_signal_list(&list);
	ASSERT_EQ(list.size(), 2); // "v" and "moved"
	// Searches by name so that the test does not depend on the order of the signal list.
	for (const List<MethodSignature>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == "moved") {
			ASSERT_EQ(e->get().arguments.size(), 1);
			// The argument was added under the name "s", so finding it here shows that a rename
			// carries the arguments along.
			EXPECT_EQ(text(e->get().arguments.front()->get().name), "where");
			EXPECT_EQ(e->get().arguments.front()->get().type, Variant::VECTOR2);
		}
	}
}

} // namespace
