// The registration rows as a library calls them from its native-script entry: the class
// records they fill, what they report, and which method data goes back to the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modules/zvnative/nativescript/nativescript_rows.h"
#include "tests/modules/zvnative/nativescript/nativescript_test_library.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

// Initialises one test library before each test and keeps what its registrations reported. The
// tests then inspect the resulting class table through copies of its records, or call the rows
// directly to change it.
class NativeScriptRowsTest : public NativeScriptLibraryTest {
protected:
	// Key of the class table: the library's path, not the path of its resource file.
	const String path = "res://script_a.so";
	// What the library's registrations reported.
	std::unique_ptr<ReportCapture> reports;

	void SetUp() override {
		NativeScriptLibraryTest::SetUp();
		Ref<ZVNativeLibrary> library = add_script_library("script_a", "script_a");
		ASSERT_TRUE(library.is_valid());
		// The capture has to begin before `init_library`, because the library registers its
		// classes, and causes its reports, during that call.
		reports = std::make_unique<ReportCapture>();
		// The variable is set only around this one call, so libraries initialised later in the
		// same process do not see it.
		setenv("ZVN_SCRIPT_ERRORS", "1", 1);
		language->init_library(library);
		unsetenv("ZVN_SCRIPT_ERRORS");
		ASSERT_TRUE(language->is_library_initialized(path));
	}

	// A copy of the class record, or a record named "<none>" in its documentation.
	NativeScriptClassRecord record(const char *p_class) {
		// The record is copied inside the callback, so the tests never keep the pointer that
		// `read_class` hands out.
		return language->read_class(path, StringName(p_class), [](const NativeScriptClassRecord *p_record) {
			NativeScriptClassRecord copy;
			if (p_record) {
				copy = *p_record;
			} else {
				// An existing class can have empty documentation, as "Again" does, so a missing
				// one needs a text of its own.
				copy.documentation = "<none>";
			}
			return copy;
		});
	}

	// Keeps the container's own order, because the order of properties is part of what is tested.
	static std::vector<std::string> property_order(const NativeScriptClassRecord &p_record) {
		std::vector<std::string> paths;
		for (auto e = p_record.properties.front(); e; e = e.next()) {
			paths.push_back(String(e.key()).utf8().get_data());
		}
		return paths;
	}

	// For maps whose order does not matter: the set sorts the names. It walks element pointers,
	// unlike `property_order`, where the iterator is a value.
	template <class M>
	static std::set<std::string> keys(const M &p_map) {
		std::set<std::string> names;
		for (auto *e = p_map.front(); e; e = e->next()) {
			names.insert(String(e->key()).utf8().get_data());
		}
		return names;
	}
};

// The chain is Three, Two, Base, Node. Each script class links to the record of its base, and the
// engine class at the end is carried up to each of them.
TEST_F(NativeScriptRowsTest, BasesResolveInTheSameLibraryInRegistrationOrder) {
	const NativeScriptClassRecord three = record("Three");
	EXPECT_EQ(three.base_name, StringName("Two"));
	// Three names only Two as its base, so "Node" can only have come through the base records.
	EXPECT_EQ(three.native_base_name, StringName("Node"));
	ASSERT_NE(three.base_record, nullptr);
	EXPECT_EQ(three.base_record->base_name, StringName("Base"));
	EXPECT_EQ(three.base_record->base_record->native_base_name, StringName("Node"));

	// Registered before its base: taken for an engine class of that name, for good.
	const NativeScriptClassRecord early = record("Early");
	EXPECT_EQ(early.base_record, nullptr);
	EXPECT_EQ(early.native_base_name, StringName("Later"));
	EXPECT_FALSE(early.is_tool);
	// Another library's tables do not see these classes.
	EXPECT_FALSE(language->has_class_table("res://script_b.so"));
}

TEST_F(NativeScriptRowsTest, PropertiesKeepTheirOptionsAndOrder) {
	const NativeScriptClassRecord two = record("Two");
	// "b/c" comes back as one key and after "a", so the slash does not split it into a group and a
	// name.
	EXPECT_EQ(property_order(two), (std::vector<std::string>{ "a", "b/c" }));
	// The reference points into `two`, so the copied record has to be a named local that outlives
	// it.
	const NativeScriptProperty &texture = two.properties.find(StringName("a")).value();
	EXPECT_EQ(texture.info.type, Variant::INT);
	EXPECT_EQ(texture.info.name, "a");
	// With hint 17 the hint string also becomes the class name, which is why "Texture" is expected
	// in both fields below.
	EXPECT_EQ(int(texture.info.hint), 17);
	EXPECT_EQ(texture.info.hint_string, "Texture");
	EXPECT_EQ(texture.info.class_name, StringName("Texture"));
	EXPECT_EQ(texture.info.usage, 7u);
	EXPECT_EQ(texture.rset_mode, 2);
	EXPECT_EQ(texture.default_value, Variant(int64_t(1)));
	EXPECT_EQ(texture.documentation, "a doc");
	// Another hint leaves the class name empty; "/" is part of the one key.
	const NativeScriptProperty &slashed = two.properties.find(StringName("b/c")).value();
	EXPECT_EQ(slashed.info.class_name, StringName());
	EXPECT_EQ(slashed.info.hint_string, "ignored");
	EXPECT_EQ(slashed.default_value, Variant(int64_t(2)));
	// This property was registered without a getter, so there is no getter data to hand back when
	// its class is discarded.
	EXPECT_EQ(slashed.getter.free_function, nullptr);
}

TEST_F(NativeScriptRowsTest, MethodsTakeArgumentInformationAndDocumentation) {
	NativeScriptClassRecord two = record("Two");
	EXPECT_EQ(keys(two.methods), (std::set<std::string>{ "m1", "m2", "m3" }));
	const NativeScriptMethod &m1 = *two.find_method(StringName("m1"));
	EXPECT_EQ(m1.signature.name, "m1");
	EXPECT_EQ(m1.rpc_mode, 1);
	// Must stop the test on failure: `front()` and `back()` are dereferenced next, and they name
	// the two different arguments only when the size is 2.
	ASSERT_EQ(m1.signature.arguments.size(), 2);
	const PropertyInfo &first = m1.signature.arguments.front()->get();
	const PropertyInfo &second = m1.signature.arguments.back()->get();
	EXPECT_EQ(first.name, "first");
	// Arguments follow the same rule as properties: the hint of the first makes its hint string
	// the class name, while the second keeps "not a class" as a plain string.
	EXPECT_EQ(first.class_name, StringName("Texture"));
	EXPECT_EQ(first.usage, 7u);
	EXPECT_EQ(second.name, "second");
	EXPECT_EQ(second.type, Variant::STRING);
	EXPECT_EQ(second.class_name, StringName());
	EXPECT_EQ(second.hint_string, "not a class");
	EXPECT_EQ(second.usage, 7u);
	// A count of 0 leaves no descriptions.
	EXPECT_EQ(two.find_method(StringName("m2"))->signature.arguments.size(), 0);
	EXPECT_EQ(two.find_method(StringName("m3"))->documentation, "m3 doc");
	EXPECT_EQ(two.documentation, "class doc");
	EXPECT_NE(two.type_tag, nullptr);
}

// Covers a default count below the number of arguments and one above it.
TEST_F(NativeScriptRowsTest, SignalDefaultsComeFromTheFirstArgumentsAndAreClamped) {
	NativeScriptClassRecord two = record("Two");
	const NativeScriptSignal &one = *two.find_signal(StringName("one_default"));
	EXPECT_EQ(one.signature.name, "one_default");
	ASSERT_EQ(one.signature.arguments.size(), 3);
	// One default for three arguments gives an array of size 1. Its element 0 is the value of the
	// first argument, 10, not that of the last.
	ASSERT_EQ(one.signature.default_arguments.size(), 1);
	EXPECT_EQ(one.signature.default_arguments[0], Variant(int64_t(10)));
	EXPECT_EQ(one.documentation, "signal doc");
	// Signal arguments keep an empty class name whatever their hint.
	for (const List<PropertyInfo>::Element *e = one.signature.arguments.front(); e; e = e->next()) {
		EXPECT_EQ(int(e->get().hint), 17);
		EXPECT_EQ(e->get().hint_string, "Texture");
		EXPECT_EQ(e->get().class_name, StringName());
	}
	// A default count of 7 for three arguments reads the three there are.
	const NativeScriptSignal &many = *two.find_signal(StringName("too_many_defaults"));
	// The size is asserted first because index 2 is read next. Defaults 0 to 2 match the three
	// arguments, so the last is 30.
	ASSERT_EQ(many.signature.default_arguments.size(), 3);
	EXPECT_EQ(many.signature.default_arguments[2], Variant(int64_t(30)));
}

// The library registers "Again" twice. The second registration replaces the functions and clears
// methods, signals, documentation and tag, but the properties stay in the table.
TEST_F(NativeScriptRowsTest, RegisteringAgainKeepsPropertiesAndHandsReplacedDataBack) {
	NativeScriptClassRecord again = record("Again");
	// "keep" was registered once more after the class was replaced and still comes first, so
	// replacing a property does not move it to the end.
	EXPECT_EQ(property_order(again), (std::vector<std::string>{ "keep", "after" }));
	EXPECT_TRUE(again.methods.empty());
	EXPECT_TRUE(again.signals.empty());
	EXPECT_EQ(again.documentation, "");
	EXPECT_EQ(again.type_tag, nullptr);
	EXPECT_EQ(again.base_name, StringName("Base"));
	EXPECT_NE(again.base_record, nullptr);
	EXPECT_EQ(again.native_base_name, StringName("Node"));
	// This library's method data are text labels, and the ending 2 marks the second registration.
	// Comparing with a std::string compares the text and not the pointers.
	EXPECT_EQ(static_cast<const char *>(again.create_function.method_data), std::string("Again.create.2"));
	EXPECT_EQ(static_cast<const char *>(again.properties.find(StringName("keep")).value().setter.method_data),
			std::string("Again.keep.set.2"));

	// Every replaced record gave its data back, once: the method registered twice, the
	// methods and functions of the replaced class, the property registered twice.
	const Lines freed = lines_starting("free ");
	// A multiset counts repeats, so data handed back twice fails the comparison. It also leaves
	// open the order in which the replaced class gives up its methods.
	const std::multiset<std::string> freed_set(freed.begin(), freed.end());
	EXPECT_EQ(freed_set, (std::multiset<std::string>{ "free Again.twice.1 script_a", "free Again.old script_a", "free Again.twice.2 script_a", "free Again.create.1 script_a", "free Again.destroy.1 script_a", "free Again.keep.get.1 script_a", "free Again.keep.set.1 script_a" }));
	// Registering the method a second time frees its first data at once, before the class itself
	// is replaced.
	EXPECT_EQ(freed.front(), "free Again.twice.1 script_a");
	// These come last because the property outlived the replaced class. Its old data went back
	// only when "keep" was registered again, getter before setter.
	EXPECT_EQ(Lines(freed.end() - 2, freed.end()), (Lines{ "free Again.keep.get.1 script_a", "free Again.keep.set.1 script_a" }));
}

TEST_F(NativeScriptRowsTest, MembersOfUnknownClassesAndEntriesAreReported) {
	// Compares the reports from SetUp without regard to order, while still counting repeats: nine
	// refused calls must give exactly nine reports.
	std::multiset<std::string> seen;
	for (const ReportCapture::Report &report : reports->reports) {
		seen.insert(report.function + ": " + report.condition);
	}
	EXPECT_EQ(seen, (std::multiset<std::string>{
							"zarvo_nativescript_register_method: Condition \"!E\" is true.",
							"zarvo_nativescript_register_property: Condition \"!E\" is true.",
							"zarvo_nativescript_register_signal: Condition \"!E\" is true.",
							"zarvo_nativescript_set_type_tag: Condition \"!E\" is true.",
							"zarvo_nativescript_set_method_argument_information: Condition \"!method\" is true.",
							"zarvo_nativescript_set_class_documentation: Condition \"!E\" is true.",
							"zarvo_nativescript_set_method_documentation: Condition \"!method\" is true.",
							"zarvo_nativescript_set_property_documentation: Condition \"!property\" is true.",
							"zarvo_nativescript_set_signal_documentation: Condition \"!signal\" is true.",
					}));
	// Nothing was made for the missing class.
	EXPECT_FALSE(language->read_class(path, StringName("Missing"),
			[](const NativeScriptClassRecord *p_record) { return p_record != nullptr; }));
}

// Registrations through another library's handle, or after the tables were discarded,
// reach the table their path names now, never the one an earlier registration went to.
TEST_F(NativeScriptRowsTest, ChangesGoToTheTableTheirPathNamesNow) {
	// The rows take a pointer to a String holding the library's path as their handle, so these two
	// variables stand for two libraries.
	String handle = path;
	String other = "res://other_library.so";
	// The functions are all null here, so these registrations carry no data that would have to be
	// handed back.
	const zarvo_instance_create_func create = {};
	const zarvo_instance_destroy_func destroy = {};
	const zarvo_instance_method method = {};
	// Registering a class is enough to create the table for its path. No library has been
	// initialised from this one.
	zvn_rows::zarvo_nativescript_register_class(&other, "Three", "Node", create, destroy);
	// Both tables now have a class "Three". Switching handles between the two calls would expose a
	// row that reused the table of the previous registration.
	zvn_rows::zarvo_nativescript_register_method(&other, "Three", "only_in_other", { 0 }, method);
	zvn_rows::zarvo_nativescript_register_method(&handle, "Three", "only_in_a", { 0 }, method);
	EXPECT_EQ(record("Three").methods.has(StringName("only_in_a")), true);
	EXPECT_EQ(record("Three").methods.has(StringName("only_in_other")), false);
	EXPECT_EQ(language->read_class(other, StringName("Three"), [](const NativeScriptClassRecord *p_record) {
		return p_record && p_record->methods.has(StringName("only_in_other")) && !p_record->methods.has(StringName("only_in_a"));
	}), true);

	// Discards the class tables of both paths, so the same handle no longer leads to a record.
	language->finish();
	// The old capture is ended first. Assignment alone would construct the new one while the old
	// one still existed, and the two would overlap.
	reports.reset();
	reports = std::make_unique<ReportCapture>();
	zvn_rows::zarvo_nativescript_register_method(&handle, "Three", "after_finish", { 0 }, method);
	ASSERT_EQ(reports->reports.size(), 1u);
	EXPECT_EQ(reports->last().condition, "Condition \"!E\" is true.");
	EXPECT_EQ(record("Three").documentation, "<none>");
}

// A class tag is a pointer that serves as an identity, so the lookup by name must give the same
// address as the class's own static function.
TEST_F(NativeScriptRowsTest, ClassTagsAreTheRegistryIdentities) {
	const StringName reference("Reference");
	// The row reads the engine's StringName through the library-facing type, hence the cast of its
	// address.
	EXPECT_EQ(zvn_rows::zarvo_get_class_tag(reinterpret_cast<const zarvo_string_name *>(&reference)),
			Reference::get_class_tag_static());
	const StringName unknown("NoSuchEngineClass");
	EXPECT_EQ(zvn_rows::zarvo_get_class_tag(reinterpret_cast<const zarvo_string_name *>(&unknown)), nullptr);
	// Objects get no native script instance before native script resources exist.
	Ref<Reference> object;
	object.create_new();
	EXPECT_EQ(zvn_rows::zarvo_nativescript_get_userdata(object.ptr()), nullptr);
	// A null object is accepted and answers null, the same as an object without a native script
	// instance.
	EXPECT_EQ(zvn_rows::zarvo_nativescript_get_userdata(nullptr), nullptr);
	EXPECT_EQ(zvn_rows::zarvo_nativescript_get_type_tag(object.ptr()), nullptr);
}

} // namespace
