/*
 * Exercises the settings store from single values up to whole project directories: defaults,
 * feature suffixes, listing order, path mapping, saving as text or binary, and loading through
 * setup. A test usually builds a local ProjectSettings, which is the singleton while it lives,
 * fills it by calls or from files in a temporary directory, and compares what reads, listings or
 * saved bytes give back. ReportCapture collects error reports, so their number and wording are
 * checked too. The class is registered once before the tests run, which the calls by method name
 * depend on. Many expected orders and counts build on the 32 settings the constructor defines, and
 * several values rely on the features "release" and "64" being active and "debug" not.
 */
#include "core/project_settings.h"
#include "core/io/compression.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/io/marshalls.h"
#include "core/list.h"
#include "core/method_bind.h"
#include "core/os/dir_access.h"
#include "core/pool_arrays.h"
#include "core/print_string.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

class ProjectSettingsEnvironment : public ::testing::Environment {
public:
	void SetUp() override { ClassDB::register_class<ProjectSettings>(); }
};

// The constant exists so that the registration runs during static initialisation. googletest owns
// the environment and calls SetUp later, before the first test, when the other static objects are
// ready.
const ::testing::Environment *const project_settings_environment =
		::testing::AddGlobalTestEnvironment(new ProjectSettingsEnvironment);

// The report quotes the failed condition as it is written in the store, so renaming props or
// p_name there changes this text.
const char *const MISSING_NAME = "Condition \"!props.has(p_name)\" is true.";

std::string text(const String &p_string) {
	// The temporary byte string lives until the end of the return statement, by which time its
	// characters have been copied into the result.
	return p_string.utf8().get_data();
}

} // namespace

TEST(ProjectSettingsTest, RegistersAsObjectAndBecomesTheSingleton) {
	{
		ProjectSettings settings;
		EXPECT_EQ(ProjectSettings::get_singleton(), &settings);
		EXPECT_TRUE(ClassDB::class_exists("ProjectSettings"));
		EXPECT_EQ(String(ClassDB::get_parent_class("ProjectSettings")), String("Object"));
		// Defining a default is open to C++ code only, while save_custom can also be called by
		// name.
		EXPECT_TRUE(settings.has_method("define_setting_default") == false);
		EXPECT_TRUE(settings.has_method("save_custom"));
	}
	// The inner block has ended, so this shows that the destructor gives up the singleton place.
	EXPECT_EQ(ProjectSettings::get_singleton(), nullptr);
}

TEST(ProjectSettingsTest, DefinitionRecordsDefaultAndKeepsFirstBuiltinOrder) {
	ProjectSettings settings;
	// Gives "a/x" a known predecessor, so its order can be tested as one step later without fixing
	// an absolute number.
	EXPECT_EQ(int(settings.define_setting_default("a/first", 1)), 1);
	EXPECT_EQ(int(settings.define_setting_default("a/x", 5)), 5);
	const int order = settings.get_order("a/first") + 1;
	EXPECT_EQ(settings.get_order("a/x"), order);
	EXPECT_EQ(int(settings.property_get_revert("a/x")), 5);
	// The value 5 equals the recorded default, so there is nothing to revert to.
	EXPECT_FALSE(settings.property_can_revert("a/x"));

	// A later definition records the new default but neither the value nor the order.
	EXPECT_EQ(int(settings.define_setting_default("a/x", 7)), 5);
	EXPECT_EQ(int(settings.property_get_revert("a/x")), 7);
	EXPECT_EQ(settings.get_order("a/x"), order);
	// The value is still 5 but the default is now 7, and that difference is what makes a revert
	// possible.
	EXPECT_TRUE(settings.property_can_revert("a/x"));
}

TEST(ProjectSettingsTest, LoadedValueSurvivesDefinition) {
	ProjectSettings settings;
	settings.set_setting("game/speed", 9);
	// A name first written as a plain value is ordered in the range for project settings, which
	// starts at this constant and lies behind the built-in ones.
	EXPECT_GE(settings.get_order("game/speed"), ProjectSettings::NO_BUILTIN_ORDER_BASE);
	// The definition returns the value already present, 9, records 5 as the default and moves the
	// setting into the built-in range.
	EXPECT_EQ(int(settings.define_setting_default("game/speed", 5, true)), 9);
	EXPECT_EQ(int(settings.property_get_revert("game/speed")), 5);
	EXPECT_TRUE(settings.property_can_revert("game/speed"));
	// The first order after the constructor's built-in settings.
	EXPECT_EQ(settings.get_order("game/speed"), 32);

	// A value of another type than the default can always be reverted.
	settings.set_setting("game/speed", "fast");
	EXPECT_TRUE(settings.property_can_revert("game/speed"));
	// An unknown name gets a plain false here and NIL below, so callers can ask about a name
	// without checking first that it exists.
	EXPECT_FALSE(settings.property_can_revert("game/none"));
	EXPECT_EQ(settings.property_get_revert("game/none").get_type(), Variant::NIL);
}

TEST(ProjectSettingsTest, ActiveFeatureSuffixOverridesReadsOfTheBase) {
	ProjectSettings settings;
	settings.set_setting("app/flush", false);
	// Stores a setting under the full name and also redirects reads of "app/flush" to it, because
	// "release" is active.
	settings.set_setting("app/flush.release", true);
	EXPECT_TRUE(bool(settings.get_setting("app/flush")));
	EXPECT_TRUE(settings.has_setting("app/flush.release"));
	EXPECT_FALSE(settings.has_setting("app/flush.debug"));

	// The base keeps its own value; only reads are redirected.
	List<PropertyInfo> list;
	settings.get_property_list(&list);
	bool base_listed = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		// The list is walked instead of calling get_setting, since a read of the base would be
		// redirected and could not show that the base has its own entry.
		base_listed = base_listed || e->get().name == "app/flush";
	}
	EXPECT_TRUE(base_listed);

	// Suffixes of inactive features register nothing; surrounding blanks are ignored and
	// the first active suffix of several counts.
	settings.set_setting("b/v", 1);
	settings.set_setting("b/v.debug", 2);
	EXPECT_EQ(int(settings.get_setting("b/v")), 1);
	settings.set_setting("b/v.editor. release ", 3);
	EXPECT_EQ(int(settings.get_setting("b/v")), 3);
	// The last suffixed write with an active feature wins.
	settings.set_setting("b/v.64", 4);
	EXPECT_EQ(int(settings.get_setting("b/v")), 4);
}

TEST(ProjectSettingsTest, CustomFeaturesAreConsumedAndEnableSuffixes) {
	ProjectSettings settings;
	// This name is a command and not a setting: the text is split at commas into features and
	// nothing is stored. The empty piece between the two commas counts as a feature as well, which
	// the check for "" below relies on.
	settings.set_setting("_custom_features", "demo,,steam");
	EXPECT_FALSE(settings.has_setting("_custom_features"));
	EXPECT_TRUE(settings.has_custom_feature("demo"));
	EXPECT_TRUE(settings.has_custom_feature(""));
	EXPECT_TRUE(settings.has_custom_feature("steam"));

	settings.set_setting("c/level", 1);
	// The feature has to be known by now, because a suffix is judged when the setting is written;
	// one that is inactive at that moment sets up no redirect.
	settings.set_setting("c/level.steam", 2);
	EXPECT_EQ(int(settings.get_setting("c/level")), 2);
}

TEST(ProjectSettingsTest, RemovingASuffixedSettingDropsItsOverride) {
	// Both ways of removing: a NIL write and clear.
	for (int use_clear = 0; use_clear < 2; use_clear++) {
		ProjectSettings settings;
		settings.set_setting("d/x", 1);
		settings.set_setting("d/x.release", 2);
		EXPECT_EQ(int(settings.get_setting("d/x")), 2);
		if (use_clear) {
			settings.clear("d/x.release");
		} else {
			settings.set_setting("d/x.release", Variant());
		}
		EXPECT_FALSE(settings.has_setting("d/x.release"));
		// Created after the removal to watch the next read alone. A redirect left behind would
		// look up the removed name, warn that it was not found and return NIL instead of 1.
		ReportCapture capture;
		EXPECT_EQ(int(settings.get_setting("d/x")), 1);
		EXPECT_EQ(capture.count(), 0u);

		// Written again, it overrides again.
		settings.set_setting("d/x.release", 3);
		EXPECT_EQ(int(settings.get_setting("d/x")), 3);
	}
}

TEST(ProjectSettingsTest, RemovingAnOlderSuffixKeepsTheNewerOverride) {
	ProjectSettings settings;
	settings.set_setting("e/x", 1);
	settings.set_setting("e/x.release", 2);
	settings.set_setting("e/x.64", 3);
	// Reads of "e/x" go to the ".64" setting, the last one written. Clearing ".release" may drop a
	// redirect only if it leads to ".release" itself, so the answer stays 3.
	settings.clear("e/x.release");
	EXPECT_EQ(int(settings.get_setting("e/x")), 3);
}

TEST(ProjectSettingsTest, MissingSettingsReportAndChangeNothing) {
	ProjectSettings settings;
	settings.set_setting("f/x", 1);
	// Writing NIL removes the setting, which leaves a name that once existed for the checks below.
	settings.set_setting("f/x", Variant());
	EXPECT_FALSE(settings.has_setting("f/x"));

	ReportCapture capture;
	EXPECT_EQ(settings.get_order("f/x"), -1);
	EXPECT_EQ(capture.last().condition, "Condition \"!props.has(p_name)\" is true. Returned: -1");

	// A read of a missing name is only a warning and gives NIL, whereas the calls in the table
	// below report a failed condition.
	EXPECT_EQ(settings.get_setting("f/x").get_type(), Variant::NIL);
	EXPECT_EQ(capture.last().condition, "Property not found: f/x");
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);

	struct Case {
		const char *what;
		std::function<void()> run;
		const char *condition;
	} cases[] = {
		{ "set_order", [&] { settings.set_order("f/x", 3); }, MISSING_NAME },
		{ "set_initial_value", [&] { settings.set_initial_value("f/x", 3); }, MISSING_NAME },
		{ "set_builtin_order", [&] { settings.set_builtin_order("f/x"); }, MISSING_NAME },
		{ "set_restart_if_changed", [&] { settings.set_restart_if_changed("f/x", true); }, MISSING_NAME },
		{ "clear", [&] { settings.clear("f/x"); }, MISSING_NAME },
		{ "set_custom_property_info", [&] { settings.set_custom_property_info("f/x", PropertyInfo()); },
				"Condition \"!props.has(p_prop)\" is true." },
	};
	for (const Case &c : cases) {
		// Counting before and after shows that a call reports exactly once; comparing the last
		// report alone would not notice an extra one.
		size_t before = capture.count();
		c.run();
		ASSERT_EQ(capture.count(), before + 1) << c.what;
		EXPECT_EQ(capture.last().condition, c.condition) << c.what;
	}
	// None of the refused calls may create the setting as a side effect.
	EXPECT_FALSE(settings.has_setting("f/x"));
}

TEST(ProjectSettingsTest, NilDefaultDefinesNothing) {
	ProjectSettings settings;
	ReportCapture capture;
	EXPECT_EQ(settings.define_setting_default("g/none", Variant()).get_type(), Variant::NIL);
	EXPECT_FALSE(settings.has_setting("g/none"));
	// The definition does not stop at the NIL value. One warning comes from reading the missing
	// value, and three refusals come from the steps that need the name to exist.
	ASSERT_EQ(capture.count(), 4u);
	EXPECT_EQ(capture.reports[0].condition, "Property not found: g/none");
	for (int i = 1; i < 4; i++) {
		EXPECT_EQ(capture.reports[i].condition, MISSING_NAME);
	}
}

TEST(ProjectSettingsTest, ListingSortsByOrderThenNameWithUsage) {
	ProjectSettings settings;
	settings.set_setting("z/project", 1);
	settings.set_setting("input/custom", 2);
	settings.define_setting_default("m/builtin", 3, true);
	settings.set_setting("a/project", 4);
	// Makes the orders of the two project settings equal, so the names must decide and "a/project"
	// comes before "z/project".
	settings.set_order("a/project", settings.get_order("z/project"));
	settings.set_setting("m/builtin.mobile", 5);

	// The usage is left out on purpose, so the description gets the default usage 7, which the
	// expected rows show.
	Dictionary info;
	info["name"] = "m/builtin";
	info["type"] = int(Variant::INT);
	info["hint"] = 1;
	info["hint_string"] = "0,10";
	settings.add_property_info(info);

	List<PropertyInfo> list;
	settings.get_property_list(&list);
	std::vector<const PropertyInfo *> entries;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		// The pointers refer to elements inside the list, so the list must stay unchanged while
		// entries is in use.
		entries.push_back(&e->get());
	}
	// The settings sit between the class's category and the generic "script" property.
	// The constructor's 32 built-in settings (the 13 interface actions among them) come
	// first, by their orders.
	const size_t builtins = 32;
	// The 7 are the category, the five settings written above and "script". With the 32 built-in
	// ones that makes 39 entries, and "script" sits at index 38.
	ASSERT_EQ(entries.size(), 7u + builtins);
	EXPECT_EQ(entries[6 + builtins]->name, "script");
	EXPECT_EQ(entries[0]->name, "ProjectSettings");
	EXPECT_EQ(entries[0]->usage, uint32_t(PROPERTY_USAGE_CATEGORY));

	struct Expected {
		const char *name;
		Variant::Type type;
		int hint;
		const char *hint_string;
		uint32_t usage;
	} expected[] = {
		// A description's own usage (the default's 7, from add_property_info), with the
		// setting's restart flag.
		{ "m/builtin", Variant::INT, 1, "0,10", 7 | 4096 },
		{ "a/project", Variant::INT, 0, "", 3 },
		{ "z/project", Variant::INT, 0, "", 3 },
		{ "input/custom", Variant::INT, 0, "", 1 },
		// The suffixed setting shares the description of its base, without its flag.
		{ "m/builtin.mobile", Variant::INT, 1, "0,10", 7 },
	};
	for (int i = 0; i < 5; i++) {
		// Index 0 is the category and 1 to 32 are the constructor's settings, so the first row is
		// compared with entry 33. "m/builtin" leads although it was written third, because a
		// definition gives it a built-in order. The suffixed setting was written last and comes
		// last.
		const PropertyInfo &pi = *entries[i + 1 + builtins];
		EXPECT_EQ(text(pi.name), expected[i].name) << i;
		EXPECT_EQ(pi.type, expected[i].type) << i;
		EXPECT_EQ(int(pi.hint), expected[i].hint) << i;
		EXPECT_EQ(text(pi.hint_string), expected[i].hint_string) << i;
		EXPECT_EQ(pi.usage, expected[i].usage) << i;
	}
}

// A described setting lists the usage its description holds, and the restart flag of its
// own record on top; an undescribed one lists what its name and flag give.
TEST(ProjectSettingsTest, ListingAnswersTheUsageTheDescriptionHolds) {
	ProjectSettings settings;
	const uint32_t restart = PROPERTY_USAGE_RESTART_IF_CHANGED;
	const struct {
		const char *name;
		// The restart bit can come from this flag or from the description, and the two are
		// combined. "a/kept_flag" has false here and still lists the bit from its description,
		// while "a/restart_added" gets it from the flag although its description holds only
		// storage usage.
		bool restart;
		bool described;
		// Read only for described rows. The undescribed ones show the rule by name: "input/"
		// settings list storage only, others storage and editor.
		uint32_t described_usage;
		uint32_t listed;
	} rows[] = {
		{ "gui/theme/custom", true, true, PROPERTY_USAGE_DEFAULT | restart, PROPERTY_USAGE_DEFAULT | restart },
		{ "a/kept_flag", false, true, PROPERTY_USAGE_DEFAULT | restart, PROPERTY_USAGE_DEFAULT | restart },
		{ "a/restart_added", true, true, PROPERTY_USAGE_STORAGE, PROPERTY_USAGE_STORAGE | restart },
		{ "input/described", false, true, PROPERTY_USAGE_DEFAULT, PROPERTY_USAGE_DEFAULT },
		{ "a/plain", true, false, 0, PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | restart },
		{ "input/plain", false, false, 0, PROPERTY_USAGE_STORAGE },
	};
	for (const auto &row : rows) {
		settings.define_setting_default(row.name, "", row.restart);
		if (row.described) {
			settings.set_custom_property_info(row.name,
					PropertyInfo(Variant::STRING, row.name, PROPERTY_HINT_FILE, "*.tres", row.described_usage));
		}
	}
	List<PropertyInfo> list;
	settings.get_property_list(&list);
	for (const auto &row : rows) {
		const PropertyInfo *found = nullptr;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == row.name) {
				found = &e->get();
			}
		}
		// Stops here if the name is not listed, because the next checks read through the pointer.
		ASSERT_NE(found, nullptr) << row.name;
		EXPECT_EQ(found->usage, row.listed) << row.name;
		EXPECT_EQ(found->hint, row.described ? PROPERTY_HINT_FILE : PROPERTY_HINT_NONE) << row.name;
	}
}

// The names under a prefix come in the property list's order and are exactly the list's
// names with that prefix.
TEST(ProjectSettingsTest, NamesWithAPrefixFollowTheListing) {
	ProjectSettings settings;
	// Ends with a character outside ASCII, so that sorting and prefix matching are also tried on a
	// name that needs wide characters. The closing 0 ends the string.
	const CharType wide_chars[] = { 'a', 'u', 't', 'o', 'l', 'o', 'a', 'd', '/', 0x263A, 0 };
	settings.set_setting("autoload/Zeta", "*res://z.zv");
	// This name and the next, like "Autoload/Upper" further down, are near misses: one has no
	// slash, one has a longer first part, and one differs in case. None of them may be returned
	// for "autoload/".
	settings.set_setting("autoload", 1);
	settings.set_setting("autoloadx/Other", 2);
	settings.set_setting("autoload/Alpha", "res://a.zv");
	settings.set_setting(String(wide_chars), "res://w.zv");
	settings.set_setting("Autoload/Upper", 3);
	settings.define_setting_default("autoload/Builtin", "res://b.zv", true);
	settings.set_setting("autoload/Beta", "res://b2.zv");
	// Equal orders fall back to the names.
	settings.set_order("autoload/Beta", settings.get_order("autoload/Alpha"));
	settings.set_setting("autoload/Zeta.debug", "res://zd.zv");

	List<PropertyInfo> list;
	settings.get_property_list(&list);
	// The empty prefix must give all settings and "none/" an empty result. "autoload" without the
	// slash also takes in the bare name and "autoloadx/Other".
	for (const char *prefix : { "autoload/", "autoload", "autoload/B", "", "none/" }) {
		std::vector<std::string> expected;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			const String &name = e->get().name;
			// The listing also holds the category and the "script" property. Neither is a setting,
			// so both are left out of the expected names.
			if (name.begins_with(prefix) && name != "script" && name != "ProjectSettings") {
				expected.push_back(text(name));
			}
		}
		const Vector<String> names = settings.get_setting_names_with_prefix(prefix);
		std::vector<std::string> got;
		for (int i = 0; i < names.size(); i++) {
			got.push_back(text(names[i]));
		}
		EXPECT_EQ(got, expected) << prefix;
	}
	const Vector<String> names = settings.get_setting_names_with_prefix("autoload/");
	ASSERT_EQ(names.size(), 6);
	// First although it was added late, since its definition gave it a built-in order. Alpha and
	// Beta share one order and follow by name, and the suffixed Zeta keeps the place of its own
	// write.
	EXPECT_EQ(text(names[0]), "autoload/Builtin");
	EXPECT_EQ(text(names[1]), "autoload/Zeta");
	EXPECT_EQ(text(names[2]), "autoload/Alpha");
	EXPECT_EQ(text(names[3]), "autoload/Beta");
	EXPECT_TRUE(names[4] == String(wide_chars));
	EXPECT_EQ(text(names[5]), "autoload/Zeta.debug");
}

TEST(ProjectSettingsTest, AddPropertyInfoChecksBeforeStoring) {
	ProjectSettings settings;
	settings.set_setting("h/x", 1);
	ReportCapture capture;

	// The rows break one requirement at a time: a missing key, an unknown setting, or a type
	// outside the range. 27 is the first number past the last valid type and -1 lies just below
	// the first.
	struct Case {
		bool with_name;
		bool with_type;
		const char *name;
		int type;
		const char *condition;
	} cases[] = {
		{ false, true, "h/x", 2, "Condition \"!p_info.has(\"name\")\" is true." },
		{ true, false, "h/x", 2, "Condition \"!p_info.has(\"type\")\" is true." },
		{ true, true, "h/none", 2, "Condition \"!props.has(pinfo.name)\" is true." },
		{ true, true, "h/x", 27, "Index pinfo.type = 27 is out of bounds (Variant::VARIANT_MAX = 27)." },
		{ true, true, "h/x", -1, "Index pinfo.type = -1 is out of bounds (Variant::VARIANT_MAX = 27)." },
	};
	for (const Case &c : cases) {
		Dictionary info;
		if (c.with_name) {
			info["name"] = c.name;
		}
		if (c.with_type) {
			info["type"] = c.type;
		}
		// Every refused description carries the hint 3. If one of them were stored before its
		// check failed, the listing at the end would show 3 instead of 0.
		info["hint"] = 3;
		size_t before = capture.count();
		settings.add_property_info(info);
		ASSERT_EQ(capture.count(), before + 1) << c.condition;
		EXPECT_EQ(capture.last().condition, c.condition);
	}

	List<PropertyInfo> list;
	settings.get_property_list(&list);
	bool listed = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == "h/x") {
			listed = true;
			EXPECT_EQ(int(e->get().hint), 0);
		}
	}
	// Without this the test would pass when "h/x" is not listed at all, because the hint check
	// inside the loop would never run.
	EXPECT_TRUE(listed);
}

TEST(ProjectSettingsTest, ObjectPropertyAccessAndScriptMethodsReachTheStore) {
	ProjectSettings settings;
	// Goes through the generic property access of Object, which has to end in the same store that
	// the named methods use.
	settings.set("k/v", 11);
	EXPECT_EQ(int(settings.get("k/v")), 11);
	EXPECT_TRUE(bool(settings.call("has_setting", "k/v")));
	// The calls by name must agree with direct ones: 12 is written through one bound method, read
	// through another, and its order is compared with the C++ result.
	settings.call("set_setting", "k/w", 12);
	EXPECT_EQ(int(settings.call("get_setting", "k/w")), 12);
	EXPECT_EQ(int(settings.call("get_order", "k/w")), settings.get_order("k/w"));
	EXPECT_FALSE(bool(settings.call("load_resource_pack", "res://none.pck")));
}

TEST(ProjectSettingsTest, ScriptMethodsAreRegisteredInOrderWithTheirArguments) {
	struct Case {
		const char *name;
		int arguments;
		bool returns;
	} cases[] = {
		{ "has_setting", 1, true },
		{ "set_setting", 2, false },
		{ "get_setting", 1, true },
		{ "set_order", 2, false },
		{ "get_order", 1, true },
		{ "set_initial_value", 2, false },
		{ "add_property_info", 1, false },
		{ "clear", 1, false },
		{ "localize_path", 1, true },
		{ "globalize_path", 1, true },
		{ "save", 0, true },
		{ "load_resource_pack", 3, true },
		{ "property_can_revert", 1, true },
		{ "property_get_revert", 1, true },
		{ "save_custom", 1, true },
	};
	// Starts below the first valid id, so the first method passes too. From then on each id must
	// exceed the one before, which fixes the order of registration.
	int last_id = -1;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		MethodBind *bind = ClassDB::get_method("ProjectSettings", c.name);
		ASSERT_NE(bind, nullptr);
		EXPECT_GT(bind->get_method_id(), last_id);
		last_id = bind->get_method_id();
		EXPECT_EQ(bind->get_argument_count(), c.arguments);
		EXPECT_EQ(bind->has_return_value(), c.returns);
		// Only load_resource_pack has defaults: two of its three arguments may be left out.
		EXPECT_EQ(bind->get_default_argument_count(), String(c.name) == "load_resource_pack" ? 2 : 0);
	}
	MethodBind *pack = ClassDB::get_method("ProjectSettings", "load_resource_pack");
	ASSERT_NE(pack, nullptr);
	// The index is the argument's position in the full list, so the two optional arguments are 1
	// and 2, not 0 and 1.
	EXPECT_TRUE(pack->get_default_argument(1) == Variant(true));
	EXPECT_TRUE(pack->get_default_argument(2) == Variant(0));
}

TEST(ProjectSettingsTest, GlobalizePath) {
	ProjectSettings settings;
	// While no resource path is set, the prefix is simply dropped and a relative path remains.
	EXPECT_EQ(text(settings.globalize_path("res://")), "");
	EXPECT_EQ(text(settings.globalize_path("res://a/b.txt")), "a/b.txt");
	settings.set_resource_path("/proj");
	EXPECT_EQ(text(settings.globalize_path("res://a/b.txt")), "/proj/a/b.txt");
	EXPECT_EQ(text(settings.globalize_path("/abs/x")), "/abs/x");
	// The user directory depends on the machine, so only the end of the path and the loss of the
	// "user:" prefix are checked.
	String user = settings.globalize_path("user://save.dat");
	EXPECT_TRUE(user.ends_with("/save.dat")) << text(user);
	EXPECT_FALSE(user.begins_with("user:"));
}

TEST(ProjectSettingsTest, LocalizePath) {
	TempDir tmp;
	// The directories are really created because the result depends on the disk: an existing
	// directory maps to a path with a closing slash.
	mkdir((tmp / "proj").c_str(), 0755);
	mkdir((tmp / "proj/sub").c_str(), 0755);
	mkdir((tmp / "projection").c_str(), 0755);
	tmp.write("proj/sub/file.txt", "x");

	ProjectSettings settings;
	// Without a resource path there is nothing to compare with, so the path comes back as given.
	EXPECT_EQ(text(settings.localize_path("some/where")), "some/where");

	String root = String::utf8((tmp / "proj").c_str());
	settings.set_resource_path(root);
	EXPECT_EQ(text(settings.localize_path(root + "/sub/file.txt")), "res://sub/file.txt");
	// "sub" exists as a directory and gains the slash. "sub/new.txt" below does not exist and is
	// taken as a file name in an existing directory.
	EXPECT_EQ(text(settings.localize_path(root + "/sub")), "res://sub/");
	EXPECT_EQ(text(settings.localize_path(root + "/sub/new.txt")), "res://sub/new.txt");
	// Not even the parent directories exist here, and the path is still mapped by its text.
	EXPECT_EQ(text(settings.localize_path(root + "/none/deeper/new.txt")), "res://none/deeper/new.txt");
	EXPECT_EQ(text(settings.localize_path(root + "\\sub\\file.txt")), "res://sub/file.txt");
	EXPECT_EQ(text(settings.localize_path(root)), "res://");
	EXPECT_EQ(text(settings.localize_path("user://a/./b")), "user://a/b");
	EXPECT_EQ(text(settings.localize_path("res://a/../b.txt")), "res://b.txt");
	// A sibling whose name merely begins with the project directory's is not inside it.
	String sibling = String::utf8((tmp / "projection").c_str());
	EXPECT_EQ(text(settings.localize_path(sibling)), text(sibling));
	// A path outside the project keeps its absolute form but is still simplified: "x/.." cancels
	// out.
	EXPECT_EQ(text(settings.localize_path("/elsewhere/x/../y")), "/elsewhere/y");
}

namespace {

// Text saves are compared as whole files, so this must match the writer's output byte for byte.
// The version line has to stand before any section, since inside one it would be read as an
// ordinary setting.
const char *const SAVED_HEADER = "; Engine configuration file.\n"
								 "; It's best edited using the editor UI and not directly,\n"
								 "; since the parameters that go here are not all obvious.\n"
								 ";\n"
								 "; Format:\n"
								 ";   [section] ; section goes between []\n"
								 ";   param=value ; assign values to parameters\n"
								 "\n"
								 "config_version=4\n";

String path_in(const TempDir &p_dir, const char *p_name) {
	return String::utf8((p_dir / p_name).c_str());
}

} // namespace

TEST(ProjectSettingsTest, SaveOfDefaultsWritesOnlyTheHeader) {
	TempDir tmp;
	ProjectSettings settings;
	settings.define_setting_default("application/config/name", "");
	settings.define_setting_default("physics/fps", 60);
	// save() takes no path and writes project.zarvo into this directory.
	settings.set_resource_path(String::utf8(tmp.path().c_str()));
	EXPECT_EQ(settings.get_last_save_time(), 0u);
	EXPECT_EQ(settings.save(), OK);
	// Both settings still equal their defaults, so neither is written, and one blank line follows
	// the header.
	EXPECT_EQ(tmp.read("project.zarvo"), std::string(SAVED_HEADER) + "\n");
	EXPECT_NE(settings.get_last_save_time(), 0u);
	struct stat st;
	// The file is written under a temporary name first; a failing stat shows that this name is
	// gone after a good save.
	EXPECT_NE(stat((tmp / "project.zarvo.tmp").c_str(), &st), 0);
}

TEST(ProjectSettingsTest, SaveGroupsChangedSettingsIntoSections) {
	TempDir tmp;
	ProjectSettings settings;
	settings.define_setting_default("application/config/name", "");
	settings.define_setting_default("physics/fps", 60);
	settings.define_setting_default("application/run/main_scene", "");
	settings.set_setting("application/config/name", "Demo");
	settings.set_setting("application/run/main_scene", "res://main.tscn");
	settings.set_setting("top", 1);
	settings.set_setting("physics/odd key", true);
	settings.set_setting("physics/a=\"b\\", 2);
	// A ";" would start a comment and a leading "[" a section: such keys are quoted too.
	settings.set_setting("physics/semi;colon", 4);
	settings.set_setting("physics/[bracket", 5);

	Map<String, Variant> custom;
	// "physics/extra" is unknown to the store and goes to the end of its section. "physics/fps" is
	// known and takes the place of the stored 60, so it is written as 30 because it now differs
	// from its default.
	custom["physics/extra"] = 3;
	custom["physics/fps"] = 30;
	Vector<String> features;
	// Feature names are tidied before saving: outer blanks and quote characters are removed,
	// giving "demo,steam".
	features.push_back(" demo ");
	features.push_back("st\"eam");
	String path = path_in(tmp, "project.zarvo");
	// The expected text shows the layout rules. "top" has no section and comes before the first
	// heading, where a later place would put it into a section on loading. Within a section the
	// store's order is kept.
	ASSERT_EQ(settings.save_custom(path, custom, features), OK);
	EXPECT_EQ(tmp.read("project.zarvo"), std::string(SAVED_HEADER) +
												  "custom_features=\"demo,steam\"\n"
												  "\n"
												  "top=1\n"
												  "\n"
												  "[application]\n"
												  "\n"
												  "config/name=\"Demo\"\n"
												  "run/main_scene=\"res://main.tscn\"\n"
												  "\n"
												  "[physics]\n"
												  "\n"
												  "fps=30\n"
												  "\"odd key\"=true\n"
												  "\"a=\\\"b\\\\\"=2\n"
												  "\"semi;colon\"=4\n"
												  "\"[bracket\"=5\n"
												  "extra=3\n");
}

TEST(ProjectSettingsTest, SaveWritesTheActiveOverrideUnderTheBaseName) {
	TempDir tmp;
	ProjectSettings settings;
	settings.set_setting("s/x", 1);
	settings.set_setting("s/x.release", 2);
	ASSERT_EQ(settings.save_custom(path_in(tmp, "override.cfg")), OK);
	// The save reads through the redirect, so the base is written as 2 and its own value 1 does
	// not reach the file.
	EXPECT_EQ(tmp.read("override.cfg"), std::string(SAVED_HEADER) + "\n[s]\n\nx=2\nx.release=2\n");
}

TEST(ProjectSettingsTest, SaveRefusesUnknownEndingsAndEmptyPaths) {
	TempDir tmp;
	ProjectSettings settings;
	settings.set_setting("s/x", 1);
	ReportCapture capture;
	EXPECT_EQ(settings.save_custom(""), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"p_path == \"\"\" is true. Returned: ERR_INVALID_PARAMETER");
	// The ending alone does not decide: "override.cfg" is accepted in the test above, while
	// another name ending in ".cfg" is refused before anything is written.
	EXPECT_EQ(settings.save_custom(path_in(tmp, "settings.cfg")), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_FILE_UNRECOGNIZED");
	EXPECT_EQ(tmp.read("settings.cfg"), "");
	// Called by name the error arrives as a number in a Variant, hence the comparison of integers.
	EXPECT_EQ(int(settings.call("save_custom", path_in(tmp, "project.txt"))), int(ERR_FILE_UNRECOGNIZED));
}

TEST(ProjectSettingsTest, FailedSaveKeepsThePreviousFile) {
	TempDir tmp;
	ProjectSettings settings;
	settings.set_setting("s/x", 1);
	tmp.write("project.zarvo", "previous");
	// The temporary file cannot be made: nothing is written and the target is untouched.
	mkdir((tmp / "project.zarvo.tmp").c_str(), 0755);
	{
		ReportCapture capture;
		// A directory now occupies the temporary name, so opening that file fails. The old content
		// survives because the target is touched only at the end of a save.
		EXPECT_NE(settings.save_custom(path_in(tmp, "project.zarvo")), OK);
		EXPECT_GE(capture.count(), 1u);
	}
	EXPECT_EQ(tmp.read("project.zarvo"), "previous");

	// The target cannot be replaced: the error comes back and no temporary file is left.
	mkdir((tmp / "dir.zarvo").c_str(), 0755);
	// A file cannot be renamed over a directory, so this save fails in its last step. The inner
	// file shows that the directory was not emptied to make room.
	tmp.write("dir.zarvo/keep", "k");
	{
		ReportCapture capture;
		EXPECT_NE(settings.save_custom(path_in(tmp, "dir.zarvo")), OK);
	}
	struct stat st;
	EXPECT_NE(stat((tmp / "dir.zarvo.tmp").c_str(), &st), 0);
	EXPECT_EQ(tmp.read("dir.zarvo/keep"), "k");
}

// Spells out the binary layout byte by byte: a magic, the number of entries, then for each entry
// the key length, the key, the value length and the encoded value. Keys are not padded, but a
// string inside an encoded value is filled up to four bytes.
TEST(ProjectSettingsTest, BinarySaveWritesFeaturesFirstAndCountsThem) {
	TempDir tmp;
	ProjectSettings settings;
	settings.set_setting("s/x", 7);
	Vector<String> features;
	features.push_back("a");
	features.push_back(" b");
	ASSERT_EQ(settings.save_custom(path_in(tmp, "project.binary"), Map<String, Variant>(), features), OK);

	std::string bytes = tmp.read("project.binary");
	std::string expected("ECFG", 4);
	// Appends the low byte first, whatever the byte order of the machine: 16 becomes 10 00 00 00
	// in hex.
	auto u32 = [&](uint32_t v) {
		for (int i = 0; i < 4; i++) {
			expected.push_back(char((v >> (8 * i)) & 0xff));
		}
	};
	// One setting and the feature entry, which is counted like a setting. It comes first so that a
	// reader knows the features before it meets a suffixed name.
	u32(2);
	u32(16);
	expected += "_custom_features";
	u32(12); // A String: type, length, "a,b" padded to four bytes.
	u32(uint32_t(Variant::STRING));
	u32(3);
	// The length is given because the literal contains a NUL, at which the one-argument
	// constructor would stop. The blank before "b" has been trimmed.
	expected += std::string("a,b\0", 4);
	u32(3);
	expected += "s/x";
	// An integer takes 8 bytes here, 4 for the type and 4 for the number.
	u32(8);
	u32(uint32_t(Variant::INT));
	u32(7);
	EXPECT_EQ(bytes, expected);
}

namespace {

// Builds a number the way the binary file stores it, low byte first, so test files do not depend
// on the machine.
std::string le32(uint32_t p_value) {
	std::string out;
	for (int i = 0; i < 4; i++) {
		out.push_back(char((p_value >> (8 * i)) & 0xff));
	}
	return out;
}

// Joins one entry from its two parts and derives both lengths. For the key "a/over" and an encoded
// integer this gives 4 + 6 + 4 + 8 = 22 bytes.
std::string binary_entry(const std::string &p_key, const std::string &p_value) {
	return le32(uint32_t(p_key.size())) + p_key + le32(uint32_t(p_value.size())) + p_value;
}

std::string encoded_int(int p_value) {
	return le32(uint32_t(Variant::INT)) + le32(uint32_t(p_value));
}

} // namespace

TEST(ProjectSettingsTest, SetupPrefersTheBinaryFileAndAppliesOverride) {
	TempDir tmp;
	mkdir((tmp / "proj").c_str(), 0755);
	tmp.write("proj/project.zarvo", "config_version=4\n[a]\nfrom_text=1\n");
	// The count must match the entries that follow. The two files use different names, so the
	// checks below can tell which was read.
	tmp.write("proj/project.binary", "ECFG" + le32(2) + binary_entry("a/from_binary", encoded_int(2)) +
											 binary_entry("a/over", encoded_int(3)));
	tmp.write("proj/override.cfg", "[a]\nover=4\n");

	ProjectSettings settings;
	ASSERT_EQ(settings.setup(String::utf8((tmp / "proj").c_str()), ""), OK);
	EXPECT_EQ(text(settings.get_resource_path()), tmp / "proj");
	// Proves that the text file was left alone and not merged with the binary one.
	EXPECT_FALSE(settings.has_setting("a/from_text"));
	EXPECT_EQ(int(settings.get_setting("a/from_binary")), 2);
	// The binary file says 3 and override.cfg says 4, so the override is applied after the main
	// file.
	EXPECT_EQ(int(settings.get_setting("a/over")), 4);
	EXPECT_TRUE(settings.has_setting("application/config/project_settings_override"));
}

TEST(ProjectSettingsTest, SetupSearchesUpwardsOnlyWhenAsked) {
	TempDir tmp;
	mkdir((tmp / "proj").c_str(), 0755);
	mkdir((tmp / "proj/sub").c_str(), 0755);
	tmp.write("proj/project.zarvo", "config_version=4\n");
	String sub = String::utf8((tmp / "proj/sub").c_str());
	{
		// Lives in its own block so that it has given up the singleton place before the next store
		// is created.
		ProjectSettings settings;
		EXPECT_EQ(settings.setup(sub, "", false), ERR_FILE_NOT_FOUND);
	}
	ProjectSettings settings;
	ASSERT_EQ(settings.setup(sub, "", true), OK);
	// The directory where the file was found becomes the resource path, not the one the search
	// started from.
	EXPECT_EQ(text(settings.get_resource_path()), tmp / "proj");
}

TEST(ProjectSettingsTest, SetupFailsOnAMissingProjectDirectoryOrMainPack) {
	TempDir tmp;
	tmp.write("project.zarvo", "config_version=4\n");
	ProjectSettings settings;
	ReportCapture capture;
	EXPECT_EQ(settings.setup(String::utf8((tmp / "nothere").c_str()), ""), ERR_FILE_NOT_FOUND);
	// A valid project file lies in this directory, and setup still fails: a main pack that was
	// asked for and cannot be opened is not replaced by the plain files.
	EXPECT_EQ(settings.setup(String::utf8(tmp.path().c_str()), path_in(tmp, "game.pck")), ERR_CANT_OPEN);
	EXPECT_EQ(capture.last().condition, "Condition \"!ok\" is true. Returned: ERR_CANT_OPEN");
}

TEST(ProjectSettingsTest, SetupFailuresReportTheirPlace) {
	TempDir tmp;
	tmp.write("project.zarvo", "config_version=4\n");
	const String project = String::utf8(tmp.path().c_str());
	ProjectSettings settings;
	{
		ReportCapture capture;
		EXPECT_EQ(settings.setup(project, path_in(tmp, "game.pck")), ERR_CANT_OPEN);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "_setup");
		EXPECT_EQ(capture.last().file, "core/project_settings");
		EXPECT_EQ(capture.last().line, 332);
		EXPECT_EQ(capture.last().condition, "Condition \"!ok\" is true. Returned: ERR_CANT_OPEN");
	}

	// Without a file-system directory back end the project directory cannot be searched.
	const DirAccess::CreateFunc filesystem = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
	DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, nullptr);
	Error err;
	ReportCapture capture;
	err = settings.setup(project, "");
	// Put back before the first assertion, because a failing ASSERT returns at once and would
	// leave later tests without directory access.
	DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, filesystem);
	EXPECT_EQ(err, ERR_CANT_CREATE);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "_setup");
	EXPECT_EQ(capture.last().file, "core/project_settings");
	EXPECT_EQ(capture.last().line, 417);
	EXPECT_EQ(capture.last().condition, "Condition \"!d\" is true. Returned: ERR_CANT_CREATE");
}

TEST(ProjectSettingsTest, TextLoadVersionsAndOldInputActions) {
	TempDir tmp;
	struct Case {
		const char *file;
		Error result;
		// True where an input action saved as a bare array must become a dictionary. That happens
		// for version 3 and for a file without a version, which counts as old. Version 4 is taken
		// as it stands and 5 is refused as too new.
		bool converted;
	} cases[] = {
		{ "[input]\nui_accept=[1, 2]\n", OK, true },
		{ "config_version=3\n[input]\nui_accept=[1, 2]\n", OK, true },
		{ "config_version=4\n[input]\nui_accept=[1, 2]\n", OK, false },
		{ "config_version=5\n[input]\nui_accept=[1, 2]\n", ERR_FILE_CANT_OPEN, false },
	};
	for (const Case &c : cases) {
		tmp.write("project.zarvo", c.file);
		ProjectSettings settings;
		ReportCapture capture;
		EXPECT_EQ(settings._load_settings_text(path_in(tmp, "project.zarvo")), c.result) << c.file;
		if (c.result != OK) {
			EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_FILE_CANT_OPEN");
			// The built-in action stays as it was.
			EXPECT_EQ(settings.get_setting("input/ui_accept").get_type(), Variant::DICTIONARY);
			continue;
		}
		Variant action = settings.get_setting("input/ui_accept");
		if (c.converted) {
			ASSERT_EQ(action.get_type(), Variant::DICTIONARY) << c.file;
			Dictionary d = action;
			// The conversion adds a dead zone of 0.5 and moves the old array, here with two
			// elements, under "events".
			EXPECT_EQ(double(d["deadzone"]), 0.5);
			EXPECT_EQ(Array(d["events"]).size(), 2);
		} else {
			EXPECT_EQ(action.get_type(), Variant::ARRAY) << c.file;
		}
	}

	// A version inside a section, and the writer's "custom_features" line, are plain settings.
	tmp.write("project.zarvo", "config_version=4\ncustom_features=\"x\"\n[s]\nconfig_version=9\n");
	ProjectSettings settings;
	ASSERT_EQ(settings._load_settings_text(path_in(tmp, "project.zarvo")), OK);
	EXPECT_EQ(int(settings.get_setting("s/config_version")), 9);
	EXPECT_EQ(text(settings.get_setting("custom_features")), "x");
	// Features are activated by the name "_custom_features" only, so the similar line in a text
	// file stays an ordinary value.
	EXPECT_FALSE(settings.has_custom_feature("x"));
	EXPECT_EQ(settings._load_settings_text(path_in(tmp, "missing.zarvo")), ERR_FILE_NOT_FOUND);
}

TEST(ProjectSettingsTest, TextLoadNamesSettingsBySectionAndKey) {
	TempDir tmp;
	// Each line tries one rule: comments, a blank line, a key before any section, a quoted key, a
	// missing key and a null value.
	tmp.write("project.zarvo", "; a comment line\n"
							   "\n"
							   "config_version=4\n"
							   "top=1 ; after a value\n"
							   "[s]\n"
							   "a=2\n"
							   "\"odd key\"=3\n"
							   "=4\n"
							   "b=5\n"
							   "[t]\n"
							   "gone=null\n");
	ProjectSettings settings;
	// Written beforehand so that the null in the file has something to remove; otherwise the later
	// check would prove nothing.
	settings.set_setting("t/gone", 9);
	ASSERT_EQ(settings._load_settings_text(path_in(tmp, "project.zarvo")), OK);
	EXPECT_EQ(int(settings.get_setting("top")), 1);
	EXPECT_EQ(int(settings.get_setting("s/a")), 2);
	EXPECT_EQ(int(settings.get_setting("s/odd key")), 3);
	// An assignment without a key names nothing and keeps the section.
	EXPECT_EQ(int(settings.get_setting("s/b")), 5);
	EXPECT_FALSE(settings.has_setting("s/"));
	// A null value removes the setting.
	EXPECT_FALSE(settings.has_setting("t/gone"));
	// At the top of the file the version is consumed by the loader and does not turn into a
	// setting.
	EXPECT_FALSE(settings.has_setting("config_version"));
}

TEST(ProjectSettingsTest, TextLoadStopsAtAParseError) {
	TempDir tmp;
	tmp.write("project.zarvo", "config_version=4\n[s]\na=1\nb=(\n");
	ProjectSettings settings;
	ReportCapture capture;
	EXPECT_NE(settings._load_settings_text(path_in(tmp, "project.zarvo")), OK);
	// Settings are applied while the file is read, so those before the broken line remain although
	// the load fails. A caller cannot expect an unchanged store after an error.
	EXPECT_EQ(int(settings.get_setting("s/a")), 1);
	bool reported = false;
	for (const ReportCapture::Report &r : capture.reports) {
		// A result of 0 from find means that the text begins with this part. The number after "at
		// line" is left open, and only the words around it are checked.
		reported = reported || (r.condition.find("Error parsing " + (tmp / "project.zarvo") + " at line ") == 0 &&
									   r.condition.find(" File might be corrupted.") != std::string::npos);
	}
	EXPECT_TRUE(reported);
}

TEST(ProjectSettingsTest, BinaryLoadRefusesCorruptLengthsBeforeAllocating) {
	TempDir tmp;
	struct Case {
		const char *what;
		// A std::string can hold zero bytes, which these files are full of. Where a literal
		// contains them its length is given, as with the 6 bytes of "ECFG\0\0".
		std::string bytes;
		Error result;
	} cases[] = {
		{ "empty entry list", "ECFG" + le32(0), OK },
		{ "bad magic", "ECFX" + le32(0), ERR_FILE_CORRUPT },
		{ "short file", "EC", ERR_FILE_CORRUPT },
		{ "no entry count", "ECFG", ERR_FILE_CORRUPT },
		{ "cut entry count", std::string("ECFG\0\0", 6), ERR_FILE_CORRUPT },
		{ "cut key length", "ECFG" + le32(1) + std::string("\0\0\0\0\0\0\0", 7), ERR_FILE_CORRUPT },
		{ "count beyond the file", "ECFG" + le32(0xFFFFFFFF), ERR_FILE_CORRUPT },
		{ "key length beyond the file", "ECFG" + le32(1) + le32(0xFFFFFFFF) + "abcd", ERR_FILE_CORRUPT },
		{ "key length 2^31", "ECFG" + le32(1) + le32(0x80000000) + "abcd", ERR_FILE_CORRUPT },
		{ "value length beyond the file", "ECFG" + le32(1) + le32(1) + "k" + le32(0xFFFFFFF0) + "abcd",
				ERR_FILE_CORRUPT },
		{ "empty key and empty value", "ECFG" + le32(1) + le32(0) + le32(0), OK },
		{ "entries missing", "ECFG" + le32(2) + binary_entry("k", encoded_int(1)), ERR_FILE_CORRUPT },
	};
	// The damaged rows claim more than the file holds, such as a value of 0xFFFFFFF0 bytes with 4
	// present, or two entries with one present. Such a length must be compared with the remaining
	// bytes before memory is requested. 2^31 is included because it turns negative in a signed
	// 32-bit number. Zero lengths are valid and load without an error.
	for (const Case &c : cases) {
		tmp.write("project.binary", c.bytes);
		ProjectSettings settings;
		ReportCapture capture;
		EXPECT_EQ(settings._load_settings_binary(path_in(tmp, "project.binary")), c.result) << c.what;
		if (c.result == ERR_FILE_CORRUPT) {
			EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_FILE_CORRUPT") << c.what;
		}
	}
	ProjectSettings settings;
	// A missing file has its own code, so a caller can tell it from a damaged one.
	EXPECT_EQ(settings._load_settings_binary(path_in(tmp, "none.binary")), ERR_FILE_NOT_FOUND);
}

TEST(ProjectSettingsTest, BinaryLoadSkipsUndecodableAndObjectValues) {
	TempDir tmp;
	Object *object = new_object<Object>();
	int len = 0;
	// Encoding takes two passes: with no buffer the call only reports the size in len, and the
	// second call fills a buffer of that size.
	ASSERT_EQ(encode_variant(Variant(object), nullptr, 0, len, true), OK);
	std::string encoded(size_t(len), '\0');
	ASSERT_EQ(encode_variant(Variant(object), reinterpret_cast<uint8_t *>(&encoded[0]), len, len, true), OK);
	// The encoded bytes no longer need the object, so it can be freed before the file is written.
	free_object(object);

	// The feature "q" is the first entry, so it is active when "a/x.q" is read at the end. The two
	// bad values stand between them to show that reading goes on after each. 999 is not a valid
	// type number.
	tmp.write("project.binary", "ECFG" + le32(4) + binary_entry("_custom_features", le32(uint32_t(Variant::STRING)) + le32(1) + std::string("q\0\0\0", 4)) +
										binary_entry("a/obj", encoded) + binary_entry("a/bad", le32(999)) +
										binary_entry("a/x.q", encoded_int(5)));
	ProjectSettings settings;
	settings.set_setting("a/x", 1);
	ReportCapture capture;
	// Skipped entries do not make the load fail; they show only as missing settings and as
	// reports.
	ASSERT_EQ(settings._load_settings_binary(path_in(tmp, "project.binary")), OK);
	EXPECT_FALSE(settings.has_setting("a/obj"));
	EXPECT_FALSE(settings.has_setting("a/bad"));
	// The base holds 1 from before the load, so 5 can only come through the redirect to "a/x.q".
	EXPECT_EQ(int(settings.get_setting("a/x")), 5);
	int skipped = 0;
	for (const ReportCapture::Report &r : capture.reports) {
		skipped += r.condition == "Condition \"err != OK\" is true. Continuing." ? 1 : 0;
	}
	EXPECT_EQ(skipped, 2);
}

TEST(ProjectSettingsTest, DamagedBinaryFileFallsBackToTheTextFile) {
	TempDir tmp;
	const std::string binary = tmp / "project.binary";
	const std::string text_file = tmp / "project.zarvo";
	struct Case {
		const char *what;
		// A null pointer here, or for the text, means that the file is not created for this case.
		const char *binary;
		const char *text;
		Error result;
		std::vector<std::string> reports;
	} cases[] = {
		{ "bad magic, good text", "ECFX", "config_version=4\n[a]\nx=1\n", OK,
				{ "Method failed. Returning: ERR_FILE_CORRUPT", "Couldn't load file '" + binary + "', error code 16." } },
		{ "neither file", nullptr, nullptr, ERR_FILE_NOT_FOUND, {} },
		{ "no binary, broken text", nullptr, "[a]\nx=(\n", ERR_PARSE_ERROR, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// The cases share one directory, so files of the previous one are deleted first. The
		// result is ignored because there may be nothing to delete.
		remove(binary.c_str());
		remove(text_file.c_str());
		if (c.binary) {
			tmp.write("project.binary", c.binary);
		}
		if (c.text) {
			tmp.write("project.zarvo", c.text);
		}
		ProjectSettings settings;
		ReportCapture capture;
		EXPECT_EQ(settings._load_settings_text_or_binary(path_in(tmp, "project.zarvo"), path_in(tmp, "project.binary")),
				c.result);
		if (c.result == OK) {
			EXPECT_EQ(int(settings.get_setting("a/x")), 1);
			// The whole list is compared: the loader's own failure first, then the line that names
			// the file with its code. Only after these is the text file tried, and it succeeds.
			ASSERT_EQ(capture.count(), c.reports.size());
			for (size_t i = 0; i < c.reports.size(); i++) {
				EXPECT_EQ(capture.reports[i].condition, c.reports[i]);
			}
		} else if (c.result == ERR_FILE_NOT_FOUND) {
			// Finding neither file is left to the return value and makes no report.
			EXPECT_EQ(capture.count(), 0u);
		} else {
			// The parse error, then the file named with its code.
			EXPECT_EQ(capture.last().condition, "Couldn't load file '" + text_file + "', error code " +
							std::to_string(int(c.result)) + ".");
		}
	}
}

TEST(ProjectSettingsTest, SavedFilesLoadBack) {
	TempDir tmp;
	// Both formats go through the same steps, so a setting that survives in only one of them fails
	// with the file's name in the message.
	for (const char *name : { "project.zarvo", "project.binary" }) {
		Vector<String> features;
		features.push_back("beta");
		{
			ProjectSettings settings;
			settings.set_setting("top", "value");
			settings.set_setting("s/list", Array());
			// "beta" is handed to the save only and is not active in this store, so the suffixed
			// setting is saved under its full name and nothing is redirected.
			settings.set_setting("s/v.beta", 2.5);
			settings.set_setting("s/odd key", 3);
			// A name with nothing before its first "/" has no section to go into.
			settings.set_setting("/remap/lead", 4);
			ReportCapture capture;
			ASSERT_EQ(settings.save_custom(path_in(tmp, name), Map<String, Variant>(), features), OK);
			EXPECT_EQ(capture.count(), 0u) << name;
		}
		// A fresh store, created after the saving one is gone, so the values below can come only
		// from the file.
		ProjectSettings settings;
		if (String(name).ends_with(".binary")) {
			ASSERT_EQ(settings._load_settings_binary(path_in(tmp, name)), OK);
			// Checked for the binary file alone, because a text file keeps its features as a plain
			// setting that activates nothing.
			EXPECT_TRUE(settings.has_custom_feature("beta"));
		} else {
			ASSERT_EQ(settings._load_settings_text(path_in(tmp, name)), OK);
		}
		EXPECT_EQ(text(settings.get_setting("top")), "value") << name;
		EXPECT_EQ(settings.get_setting("s/list").get_type(), Variant::ARRAY) << name;
		EXPECT_EQ(double(settings.get_setting("s/v.beta")), 2.5) << name;
		EXPECT_EQ(int(settings.get_setting("s/odd key")), 3) << name;
		EXPECT_EQ(int(settings.get_setting("/remap/lead")), 4) << name;
	}
}

namespace {

// Collects printed lines while it lives and leaves out errors. The chain holds its address, so it
// must not be copied or moved once it is built.
struct OutputLines {
	PrintHandlerEntry entry;
	std::vector<std::string> lines;
	OutputLines() {
		// The lambda captures nothing, as it must to become a plain function pointer; the object
		// reaches it through userdata instead.
		entry.printfunc = [](void *p_userdata, const String &p_string, bool p_error) {
			if (!p_error) {
				static_cast<OutputLines *>(p_userdata)->lines.push_back(p_string.utf8().get_data());
			}
		};
		entry.userdata = this;
		add_print_handler(&entry);
	}
	// Removes the entry before the memory goes away, also when an ASSERT ends the test early.
	~OutputLines() { remove_print_handler(&entry); }
};

} // namespace

TEST(ProjectSettingsTest, SetupLogsEachAppliedOverrideFile) {
	TempDir tmp;
	mkdir((tmp / "proj").c_str(), 0755);
	tmp.write("proj/project.zarvo", "config_version=4\n[application]\nconfig/project_settings_override=\"res://extra.cfg\"\n");
	tmp.write("proj/override.cfg", "[a]\nover=4\n");
	tmp.write("proj/extra.cfg", "[a]\nextra=5\n");

	ProjectSettings settings;
	// Has to exist before setup runs, since the lines are printed during that call.
	OutputLines out;
	ASSERT_EQ(settings.setup(String::utf8((tmp / "proj").c_str()), ""), OK);
	EXPECT_EQ(int(settings.get_setting("a/over")), 4);
	EXPECT_EQ(int(settings.get_setting("a/extra")), 5);
	ASSERT_EQ(out.lines.size(), 2u);
	// The automatic override.cfg is applied before the file named in the settings. Its line shows
	// the full path, while the other shows the path as it was written. The "/" binds tighter than
	// "+", so the path is joined first.
	EXPECT_EQ(out.lines[0], "Applied settings override file \"" + tmp / "proj/override.cfg" + "\".");
	EXPECT_EQ(out.lines[1], "Applied settings override file \"res://extra.cfg\".");
}

TEST(ProjectSettingsTest, SetupReadsTheNamedOverrideOnlyInsideTheProject) {
	TempDir tmp;
	mkdir((tmp / "proj").c_str(), 0755);
	mkdir((tmp / "proj/cfg").c_str(), 0755);
	tmp.write("proj/cfg/in.cfg", "[a]\nextra=1\n");
	tmp.write("outside.cfg", "[a]\nextra=2\n");
	std::string proj = tmp / "proj";
	struct Case {
		std::string path;
		bool read;
	} cases[] = {
		{ "res://cfg/in.cfg", true },
		{ proj + "/cfg/in.cfg", true },
		{ proj + "/cfg/../cfg/in.cfg", true },
		{ tmp / "outside.cfg", false },
		{ proj + "/../outside.cfg", false },
		{ proj + "x/in.cfg", false },
		{ "res://../outside.cfg", false },
		{ "res://cfg/../../outside.cfg", false },
		{ "outside.cfg", false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		// The project file is written anew for each case, since the override path is read from it.
		tmp.write("proj/project.zarvo", "config_version=4\n[application]\nconfig/project_settings_override=\"" + c.path + "\"\n");
		ProjectSettings settings;
		ReportCapture capture;
		// A refused override does not make setup fail; the project loads without it and a report
		// names the path.
		ASSERT_EQ(settings.setup(String::utf8(proj.c_str()), ""), OK);
		if (c.read) {
			EXPECT_EQ(int(settings.get_setting("a/extra")), 1);
			EXPECT_EQ(capture.count(), 0u);
		} else {
			EXPECT_FALSE(settings.has_setting("a/extra"));
			ASSERT_GE(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, "The project settings override file \"" + c.path + "\" lies outside the project; it is not read.");
		}
	}
}

TEST(ProjectSettingsTest, ConstructorDefinesTheBuiltinSettingsInOrder) {
	ProjectSettings settings;
	struct Case {
		const char *name;
		// Absolute positions among the 32 built-in settings, 0 to 31. The table picks some of
		// them, so its numbers have gaps, and inserting a definition shifts all that follow.
		int order;
		Variant value;
	} cases[] = {
		{ "application/config/name", 0, "" },
		{ "application/run/main_scene", 2, "" },
		{ "application/run/disable_stderr", 4, false },
		{ "application/config/project_settings_override", 7, "" },
		{ "audio/default_bus_layout", 8, "res://default_bus_layout.tres" },
		{ "editor/script_templates_search_path", 11, "res://script_templates" },
		{ "debug/settings/profiler/max_functions", 25, 16384 },
		{ "compression/formats/zstd/compression_level", 27, 3 },
		{ "compression/formats/zstd/window_log_size", 28, 27 },
		{ "compression/formats/gzip/compression_level", 30, -1 },
		{ "android/modules", 31, "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(settings.get_order(c.name), c.order);
		EXPECT_TRUE(settings.get_setting(c.name) == c.value);
		// A fresh store holds its defaults, so a true here would mean that value and default were
		// recorded differently.
		EXPECT_FALSE(settings.property_can_revert(c.name));
	}
	PoolStringArray extensions = settings.get_setting("editor/search_in_file_extensions");
	ASSERT_EQ(extensions.size(), 2);
	EXPECT_EQ(text(extensions[0]), "zv");
	EXPECT_EQ(text(extensions[1]), "shader");
	EXPECT_FALSE(settings.is_using_datapack());

	// Descriptions show in the listing, also for one defined later by another subsystem.
	settings.set_setting("rendering/threads/thread_model", 1);
	List<PropertyInfo> list;
	settings.get_property_list(&list);
	int found = 0;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		const PropertyInfo &pi = e->get();
		if (pi.name == "application/run/main_scene") {
			EXPECT_EQ(int(pi.hint), int(PROPERTY_HINT_FILE));
			EXPECT_EQ(text(pi.hint_string), "*.tscn,*.scn,*.res");
			found++;
		} else if (pi.name == "rendering/threads/thread_model") {
			EXPECT_EQ(int(pi.hint), int(PROPERTY_HINT_ENUM));
			EXPECT_EQ(text(pi.hint_string), "Single-Unsafe,Single-Safe,Multi-Threaded");
			found++;
		}
	}
	// The checks inside the loop run only for names that are listed, so the count makes sure that
	// both were met.
	EXPECT_EQ(found, 2);
}

TEST(ProjectSettingsTest, SetupCopiesTheCompressionSettingsWhateverTheResult) {
	// These are static values shared by the whole process and setup overwrites them, so all five
	// are saved here and put back at the end.
	const bool ldm = Compression::zstd_long_distance_matching;
	const int zstd_level = Compression::zstd_level;
	const int window = Compression::zstd_window_log_size;
	const int zlib_level = Compression::zlib_level;
	const int gzip_level = Compression::gzip_level;
	TempDir tmp;
	tmp.write("project.zarvo", "config_version=4\n[compression]\nformats/zstd/long_distance_matching=true\n"
							   "formats/zstd/compression_level=30\nformats/zstd/window_log_size=22\n"
							   "formats/zlib/compression_level=12\nformats/gzip/compression_level=2\n");
	{
		ProjectSettings settings;
		ASSERT_EQ(settings.setup(String::utf8(tmp.path().c_str()), ""), OK);
		// Copied unchanged: no clamping to the hints' ranges.
		EXPECT_TRUE(Compression::zstd_long_distance_matching);
		EXPECT_EQ(Compression::zstd_level, 30);
		EXPECT_EQ(Compression::zstd_window_log_size, 22);
		EXPECT_EQ(Compression::zlib_level, 12);
		EXPECT_EQ(Compression::gzip_level, 2);
		// Later changes to the store do not reach the front end.
		settings.set_setting("compression/formats/zstd/compression_level", 5);
		// The values are copied once during setup, so 5 stays in the store and 30 remains in
		// force.
		EXPECT_EQ(Compression::zstd_level, 30);
	}
	{
		ProjectSettings settings;
		EXPECT_EQ(settings.setup(String::utf8((tmp / "nothere").c_str()), ""), ERR_FILE_NOT_FOUND);
		// Setup fails here, yet the level goes from 30 back to 3, the new store's default. The
		// copy is therefore made on the failing path as well.
		EXPECT_EQ(Compression::zstd_level, 3);
		EXPECT_FALSE(Compression::zstd_long_distance_matching);
	}
	Compression::zstd_long_distance_matching = ldm;
	Compression::zstd_level = zstd_level;
	Compression::zstd_window_log_size = window;
	Compression::zlib_level = zlib_level;
	Compression::gzip_level = gzip_level;
}
