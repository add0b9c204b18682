/*
 * Checks how ResourcePreloader names, stores, returns and releases resources, through direct calls
 * and through the class registry. A global environment registers the classes before the first
 * test, and the fixture gives each of its tests a new preloader and frees it afterwards. Many
 * checks read the stored form from _get_resources(), an array of two elements: the sorted names,
 * and the resources in the same order. Refused calls run under a ReportCapture, which is then
 * asked for the reporting function and the condition text.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "scene/main/resource_preloader.h"
#include "tests/test_utils.h"

namespace {

// Registers the classes once for the whole test program, from base to derived. The registry is
// shared with the other tests in the program, so nothing in a single test may clear it.
class ResourcePreloaderEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<ResourcePreloader>();
	}
	// Clearing the registry twice is harmless, so every scene test file may do it.
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

// The constant exists so that the call runs during static initialization, before the tests start.
// Googletest takes ownership of the environment and deletes it, so it must not be deleted here.
const ::testing::Environment *const resource_preloader_environment =
		::testing::AddGlobalTestEnvironment(new ResourcePreloaderEnvironment);

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// The returned Ref is the sole holder, so the reference count starts at 1. The reference counting
// test builds its numbers on that.
Ref<Resource> make_resource() {
	Ref<Resource> resource;
	resource.create_new();
	return resource;
}

// Keeps the order of the names, so callers can check it, and gives gtest a type it can compare and
// print.
std::vector<std::string> names_of(const PoolStringArray &p_names) {
	std::vector<std::string> result;
	for (int i = 0; i < p_names.size(); i++) {
		result.push_back(text(p_names[i]));
	}
	return result;
}

// Does no sorting of its own: it takes element 0 of the stored form, which the preloader has put
// in order. Expected lists must therefore follow character codes, with upper case before lower
// case.
std::vector<std::string> sorted_list(const ResourcePreloader *p_preloader) {
	return names_of(PoolStringArray(Array(p_preloader->_get_resources())[0]));
}

// A preloader created and freed the way the class registry does it.
class ResourcePreloaderTest : public ::testing::Test {
protected:
	// Owned by the fixture. TearDown() also runs after a fatal assertion in a test body, so the
	// preloader is freed in that case as well.
	ResourcePreloader *preloader = nullptr;

	void SetUp() override {
		preloader = new_object<ResourcePreloader>();
		// Has to follow new_object() before the preloader is used; the tests that make a second
		// preloader repeat the same pair.
		preloader->post_initialize();
	}
	void TearDown() override { free_object(preloader); }
};

// Numbering starts at 2 and takes the first free name: the second "icon" becomes "icon 2", and the
// third finds that taken and becomes "icon 3".
TEST_F(ResourcePreloaderTest, CollidingNamesGetANumberAfterTheRequestedName) {
	Ref<Resource> first = make_resource();
	Ref<Resource> second = make_resource();
	Ref<Resource> third = make_resource();
	preloader->add_resource("icon", first);
	preloader->add_resource("icon", second);
	preloader->add_resource("icon", third);
	EXPECT_EQ(sorted_list(preloader), (std::vector<std::string>{ "icon", "icon 2", "icon 3" }));
	EXPECT_EQ(preloader->get_resource("icon"), first) << "the existing entry is never touched";
	EXPECT_EQ(preloader->get_resource("icon 2"), second);
	EXPECT_EQ(preloader->get_resource("icon 3"), third);

	// The first free candidate is taken again once it is free.
	preloader->remove_resource("icon 2");
	Ref<Resource> fourth = make_resource();
	// "icon 3" still exists at this point, so the gap is filled instead of counting on to "icon
	// 4".
	preloader->add_resource("icon", fourth);
	EXPECT_EQ(preloader->get_resource("icon 2"), fourth);

	// Candidates grow from the requested name, never from the one that clashed.
	preloader->add_resource("icon 2", first);
	EXPECT_TRUE(preloader->has_resource("icon 2 2"));
	// The four are "icon", "icon 2", "icon 3" and "icon 2 2".
	EXPECT_EQ(preloader->get_resource_list().size(), 4);
}

TEST_F(ResourcePreloaderTest, RenameMovesTheResourceUnderTheCollisionRule) {
	Ref<Resource> a = make_resource();
	Ref<Resource> b = make_resource();
	preloader->add_resource("a", a);
	preloader->add_resource("b", b);

	// "b" is taken, so the moved resource lands on "b 2" and the resource already at "b" stays
	// where it is.
	preloader->rename_resource("a", "b");
	EXPECT_FALSE(preloader->has_resource("a"));
	EXPECT_EQ(preloader->get_resource("b"), b);
	EXPECT_EQ(preloader->get_resource("b 2"), a);

	// The entry's own name must not count as a clash. If it did, the resource would move to "b 3",
	// because "b 2" is taken as well.
	preloader->rename_resource("b", "b");
	EXPECT_EQ(preloader->get_resource("b"), b) << "renaming to itself leaves the entry as it was";
	EXPECT_EQ(sorted_list(preloader), (std::vector<std::string>{ "b", "b 2" }));
}

// The table and the switch belong together by index: case i makes the call whose report is
// described in cases[i]. Adding a call means extending both and the loop bound.
TEST_F(ResourcePreloaderTest, RefusedCallsReportAndChangeNothing) {
	preloader->add_resource("kept", make_resource());
	struct Case {
		const char *function;
		const char *condition;
	};
	const Case cases[] = {
		{ "add_resource", "Condition \"p_resource.is_null()\" is true." },
		{ "remove_resource", "Condition \"!resources.has(p_name)\" is true." },
		{ "rename_resource", "Condition \"!resources.has(p_from_name)\" is true." },
		{ "get_resource", "Condition \"!resources.has(p_name)\" is true. Returned: RES()" },
	};
	for (int i = 0; i < 4; i++) {
		// A new capture for each round, so the count covers a single call.
		ReportCapture capture;
		switch (i) {
			case 0:
				preloader->add_resource("null", Ref<Resource>());
				break;
			case 1:
				preloader->remove_resource("missing");
				break;
			case 2:
				// The target is an existing name, so the list check below also shows that a failed
				// rename does not disturb the entry it was aimed at.
				preloader->rename_resource("missing", "kept");
				break;
			case 3:
				// Besides reporting, the call returns a null reference, which callers can test
				// for.
				EXPECT_TRUE(preloader->get_resource("missing").is_null());
				break;
		}
		// Fatal, because last() is only meaningful once there is a report.
		ASSERT_EQ(capture.count(), 1u) << cases[i].function;
		EXPECT_EQ(capture.last().function, cases[i].function);
		EXPECT_EQ(capture.last().condition, cases[i].condition);
		EXPECT_EQ(sorted_list(preloader), (std::vector<std::string>{ "kept" })) << cases[i].function;
	}

	ReportCapture capture;
	EXPECT_FALSE(preloader->has_resource("missing"));
	EXPECT_TRUE(preloader->has_resource("kept"));
	EXPECT_EQ(capture.count(), 0u) << "has_resource never reports";
}

// The codes are B = 66, a = 97 and b = 98, so the order is "B", "a", "b", neither alphabetical
// without regard to case nor the order of adding.
TEST_F(ResourcePreloaderTest, StoredFormSortsNamesByCharacterCode) {
	Ref<Resource> lower_b = make_resource();
	Ref<Resource> upper_b = make_resource();
	Ref<Resource> lower_a = make_resource();
	preloader->add_resource("b", lower_b);
	preloader->add_resource("B", upper_b);
	preloader->add_resource("a", lower_a);

	const Array stored = preloader->_get_resources();
	ASSERT_EQ(stored.size(), 2);
	EXPECT_EQ(stored[0].get_type(), Variant::POOL_STRING_ARRAY);
	EXPECT_EQ(names_of(stored[0]), (std::vector<std::string>{ "B", "a", "b" }));
	const Array resources = stored[1];
	ASSERT_EQ(resources.size(), 3);
	// Each resource must sit at the index of its name. Loading pairs the two lists by position, so
	// sorting the names alone would hand out the wrong resources.
	EXPECT_EQ(Ref<Resource>::from_variant(resources[0]), upper_b);
	EXPECT_EQ(Ref<Resource>::from_variant(resources[1]), lower_a);
	EXPECT_EQ(Ref<Resource>::from_variant(resources[2]), lower_b);

	// The map's own listing holds the same names, whatever its order.
	std::vector<std::string> listed = names_of(preloader->get_resource_list());
	std::sort(listed.begin(), listed.end());
	EXPECT_EQ(listed, (std::vector<std::string>{ "B", "a", "b" }));
}

TEST_F(ResourcePreloaderTest, BadStoredFormsLeaveThePreloaderEmpty) {
	Ref<Resource> r = make_resource();
	PoolStringArray one_name;
	one_name.push_back("x");
	Array one_resource;
	one_resource.push_back(r);
	// Array copies share their elements, so without duplicate() the push below would also grow
	// one_resource, which three_elements uses.
	Array two_resources = one_resource.duplicate();
	two_resources.push_back(r);

	// The first two elements would be valid by themselves; the third alone makes the form wrong.
	Array three_elements;
	three_elements.push_back(one_name);
	three_elements.push_back(one_resource);
	three_elements.push_back(Variant());
	Array sizes_differ;
	sizes_differ.push_back(one_name);
	sizes_differ.push_back(two_resources);

	struct Case {
		Array data;
		const char *condition;
	};
	const Case cases[] = {
		{ three_elements, "Condition \"p_data.size() != 2\" is true." },
		{ Array(), "Condition \"p_data.size() != 2\" is true." },
		{ sizes_differ, "Condition \"names.size() != resdata.size()\" is true." },
	};
	for (const Case &c : cases) {
		// Put back in each round, because the previous bad form has emptied the preloader. Without
		// it the final check would pass even if nothing were cleared.
		preloader->add_resource("old", r);
		ReportCapture capture;
		preloader->_set_resources(c.data);
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().function, "_set_resources");
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_EQ(preloader->get_resource_list().size(), 0) << "the old entries are cleared first";
	}
}

// Six pairs go in: "x" twice, three that hold no resource, and "kept". Bad elements are skipped
// one at a time and do not stop the load, so "kept" still arrives after them.
TEST_F(ResourcePreloaderTest, SetResourcesSkipsWhatIsNotAResourceAndLetsLaterNamesWin) {
	Ref<Resource> first = make_resource();
	Ref<Resource> second = make_resource();
	Ref<Resource> kept = make_resource();
	// A real object that is not a Resource, to show that being an object is not enough. It is not
	// reference counted, so the test frees it by hand.
	Object *plain = new_object<Object>();

	PoolStringArray names;
	names.push_back("x");
	names.push_back("x");
	names.push_back("nil");
	names.push_back("plain");
	names.push_back("number");
	names.push_back("kept");
	Array resources;
	resources.push_back(first);
	resources.push_back(second);
	resources.push_back(Variant());
	resources.push_back(Variant(plain));
	resources.push_back(42);
	resources.push_back(kept);
	Array data;
	data.push_back(names);
	data.push_back(resources);

	ReportCapture capture;
	preloader->_set_resources(data);
	ASSERT_EQ(capture.count(), 3u) << "one report per element that is not a resource";
	for (const ReportCapture::Report &report : capture.reports) {
		EXPECT_EQ(report.function, "_set_resources");
		EXPECT_EQ(report.condition, "Condition \"!resource.is_valid()\" is true. Continuing.");
	}
	EXPECT_EQ(sorted_list(preloader), (std::vector<std::string>{ "kept", "x" }));
	// Loading replaces a repeated name, unlike add_resource(), which would have stored the second
	// one as "x 2".
	EXPECT_EQ(preloader->get_resource("x"), second);
	EXPECT_EQ(preloader->get_resource("kept"), kept);
	free_object(plain);
}

// Saves through get() and loads into a second preloader through set(), the way generic code
// handles a property. Numbered names must come back unchanged, without being numbered again.
TEST_F(ResourcePreloaderTest, ResourcesPropertyRoundTripsThroughTheObjectModel) {
	Ref<Resource> a = make_resource();
	Ref<Resource> b = make_resource();
	preloader->add_resource("sprite", a);
	preloader->add_resource("sprite", b);

	bool valid = false;
	const Variant stored = preloader->get("resources", &valid);
	ASSERT_TRUE(valid);

	ResourcePreloader *loaded = new_object<ResourcePreloader>();
	loaded->post_initialize();
	loaded->set("resources", stored, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(sorted_list(loaded), (std::vector<std::string>{ "sprite", "sprite 2" }));
	// The same object, not a copy: both preloaders now refer to it.
	EXPECT_EQ(loaded->get_resource("sprite"), a);
	EXPECT_EQ(loaded->get_resource("sprite 2"), b);
	free_object(loaded);

	// Stored with the scene, never shown in the editor.
	List<PropertyInfo> properties;
	preloader->get_property_list(&properties);
	bool found_category = false;
	bool found_property = false;
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		const PropertyInfo &info = e->get();
		// The class adds a heading entry to the list that bears its own name and only the category
		// usage.
		if (info.name == "ResourcePreloader" && info.usage == PROPERTY_USAGE_CATEGORY) {
			found_category = true;
		}
		if (info.name == "resources") {
			found_property = true;
			EXPECT_EQ(info.type, Variant::ARRAY);
			EXPECT_EQ(info.hint, PROPERTY_HINT_NONE);
			// Compared exactly, so adding an editor flag would fail here.
			EXPECT_EQ(info.usage, uint32_t(PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL));
		}
	}
	EXPECT_TRUE(found_category);
	EXPECT_TRUE(found_property);
}

// The count goes from 1 for r itself to 3 with two entries, then to 2 after the removal. An entry
// counts separately even when another one holds the same resource.
TEST_F(ResourcePreloaderTest, EntriesHoldOneReferenceEachUntilRemovedOrFreed) {
	Ref<Resource> r = make_resource();
	ASSERT_EQ(r->get_reference_count(), 1u);
	preloader->add_resource("one", r);
	preloader->add_resource("two", r);
	EXPECT_EQ(r->get_reference_count(), 3u);
	preloader->remove_resource("one");
	EXPECT_EQ(r->get_reference_count(), 2u);
	// A rename moves the reference along with the name; 3 would mean that the old entry was left
	// behind, 1 that the reference was lost.
	preloader->rename_resource("two", "three");
	EXPECT_EQ(r->get_reference_count(), 2u);

	ResourcePreloader *other = new_object<ResourcePreloader>();
	other->post_initialize();
	other->add_resource("held", r);
	EXPECT_EQ(r->get_reference_count(), 3u);
	free_object(other);
	EXPECT_EQ(r->get_reference_count(), 2u) << "freeing the node releases its entries";
}

// Uses TEST and a suite name of its own, because googletest does not allow TEST and TEST_F to
// share a suite. The object comes from the registry, so the fixture is not needed.
TEST(ResourcePreloaderClass, RegistersItsScriptInterface) {
	EXPECT_TRUE(ClassDB::class_exists("ResourcePreloader"));
	EXPECT_EQ(String(ClassDB::get_parent_class("ResourcePreloader")), String("Node"));
	EXPECT_TRUE(ClassDB::can_instance("ResourcePreloader"));
	for (const char *method : { "_set_resources", "_get_resources", "add_resource", "remove_resource", "rename_resource",
				 "has_resource", "get_resource", "get_resource_list" }) {
		EXPECT_TRUE(ClassDB::has_method("ResourcePreloader", method, true)) << method;
	}
	EXPECT_EQ(String(ClassDB::get_property_getter("ResourcePreloader", "resources")), String("_get_resources"));

	// Through the registered methods, as a script would call them.
	Object *object = ClassDB::instance("ResourcePreloader");
	// ClassDB::instance() takes the place of new_object() and post_initialize(). The check is
	// fatal because every step below goes through the pointer.
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(text(object->get_class()), "ResourcePreloader");
	EXPECT_TRUE(object->is_class("Node"));
	Ref<Resource> r = make_resource();
	object->call("add_resource", "tex", r);
	EXPECT_TRUE(bool(object->call("has_resource", "tex")));
	EXPECT_EQ(Ref<Resource>::from_variant(object->call("get_resource", "tex")), r);
	EXPECT_EQ(names_of(object->call("get_resource_list")), (std::vector<std::string>{ "tex" }));
	free_object(object);
}

} // namespace
