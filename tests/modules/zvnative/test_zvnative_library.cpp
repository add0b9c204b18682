// The native library description: the platform's entry and dependencies, the "general"
// values, the dynamic properties and the ".zvnlib" loader and saver.
#include <gtest/gtest.h>

#include <string>

#include "core/io/config_file.h"
#include "modules/zvnative/zvnative_library.h"
#include "tests/modules/zvnative/zvnative_test_project.h"
#include "tests/test_utils.h"

namespace {

// Checks how a native library description picks its entry and dependencies, fills in defaults,
// keeps its configuration and goes to disk and back. Several tests write a short text into the
// fixture's project directory, load it through the loader and read the choices back from the
// library; one helper does the write and the load. Tests of saving go round again: the saved text
// is read and loaded under a second name. Where a report matters, a ReportCapture is created
// before the call that makes it.
Ref<ZVNativeLibrary> loaded(const ZVNativeTestProject &p_project, const std::string &p_name, const std::string &p_text,
		Error *r_error = nullptr) {
	p_project.write_file(p_name, p_text);
	ZVNativeLibraryResourceLoader loader;
	return loader.load(String::utf8((p_project.dir + "/" + p_name).c_str()), "", r_error);
}

class ZVNativeLibraryTest : public ::testing::Test {
protected:
	ZVNativeTestProject project;
};

// The headless platform has "Server", "64" and "x86_64" among its features, not "X11".
TEST_F(ZVNativeLibraryTest, ChoosesTheFirstKeyWhoseTagsAreAllFeatures) {
	// A key is split at its dots, and one tag that is no feature rules it out, wherever it stands:
	// "64.X11" fails on its second tag and "Server..64" on the empty one between the dots. In the
	// second row both keys fit and the first written wins, though the other names more tags.
	struct Case {
		const char *entries;
		const char *chosen;
	} cases[] = {
		{ "\"X11.64\"=\"res://x11.so\"\n\"Server.64\"=\"res://server.so\"\n", "res://server.so" },
		{ "\"Server\"=\"res://first.so\"\n\"Server.64\"=\"res://second.so\"\n", "res://first.so" },
		{ "\"Server..64\"=\"res://empty_tag.so\"\n", "" },
		{ "\"64.X11\"=\"res://late_tag.so\"\n", "" },
		{ "\"x86_64.Server.64\"=\"/abs/lib.so\"\n", "/abs/lib.so" },
		{ "", "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.entries);
		// Starts as a failure, so OK must come from the loader, also for the rows where no key
		// fits.
		Error err = FAILED;
		Ref<ZVNativeLibrary> library = loaded(project, "l.zvnlib", std::string("[entry]\n") + c.entries, &err);
		EXPECT_EQ(err, OK);
		EXPECT_EQ(library->get_current_library_path(), String(c.chosen));
	}
}

TEST_F(ZVNativeLibraryTest, ChoosesTheDependenciesApartFromTheEntry) {
	// The dependencies have no "Server" key, so the entry's key cannot serve for both: "X11" is
	// passed over and "64" gives the two paths.
	Ref<ZVNativeLibrary> library = loaded(project, "l.zvnlib",
			"[entry]\n\"Server\"=\"res://server.so\"\n"
			"[dependencies]\n\"X11\"=[\"res://x11_dep.so\"]\n\"64\"=[\"res://a.so\", \"res://b.so\"]\n");
	EXPECT_EQ(library->get_current_library_path(), "res://server.so");
	const PoolStringArray dependencies = library->get_current_dependencies();
	ASSERT_EQ(dependencies.size(), 2);
	EXPECT_EQ(dependencies[0], "res://a.so");
	EXPECT_EQ(dependencies[1], "res://b.so");
}

TEST_F(ZVNativeLibraryTest, AFileWithoutGeneralGetsTheDefaultsAndSavesThem) {
	Ref<ZVNativeLibrary> library = loaded(project, "l.zvnlib", "[entry]\n\"Server\"=\"res://server.so\"\n");
	EXPECT_FALSE(library->is_singleton());
	EXPECT_TRUE(library->should_load_once());
	EXPECT_EQ(library->get_symbol_prefix(), "zarvo_");
	EXPECT_TRUE(library->is_reloadable());
	// The defaults have to be in the library's own configuration as well as behind the getters.
	const Ref<ConfigFile> own = library->get_config_file();
	EXPECT_EQ(own->get_value("general", "singleton"), Variant(false));
	EXPECT_EQ(own->get_value("general", "load_once"), Variant(true));
	EXPECT_EQ(own->get_value("general", "symbol_prefix"), Variant("zarvo_"));
	EXPECT_EQ(own->get_value("general", "reloadable"), Variant(true));

	// Differs from the default "zarvo_", so after the reload it shows a value that was saved, not
	// filled in again.
	library->set_symbol_prefix("my_");
	ZVNativeLibraryResourceSaver saver;
	ASSERT_EQ(saver.save(String::utf8((project.dir + "/saved.zvnlib").c_str()), library), OK);
	Ref<ZVNativeLibrary> again = loaded(project, "again.zvnlib", project.read_file("saved.zvnlib"));
	EXPECT_EQ(again->get_symbol_prefix(), "my_");
	EXPECT_TRUE(again->should_load_once());
	EXPECT_EQ(again->get_current_library_path(), "res://server.so");
}

// Another configuration is copied, not kept: the four general values and the keyed
// sections, so that a save writes the entries the library was set up from.
TEST_F(ZVNativeLibraryTest, ASecondConfigurationIsCopiedIntoTheOwnOne) {
	Ref<ZVNativeLibrary> library;
	library.create_new();
	const Ref<ConfigFile> own = library->get_config_file();
	Ref<ConfigFile> other;
	other.create_new();
	other->set_value("general", "singleton", true);
	other->set_value("entry", "Server", "res://other.so");
	// An empty list still makes a key, which is why the check below asks for its presence and not
	// its value.
	other->set_value("dependencies", "Server", PoolStringArray());
	library->set_config_file(other);
	EXPECT_EQ(library->get_config_file(), own);
	EXPECT_TRUE(library->is_singleton());
	EXPECT_EQ(library->get_current_library_path(), "res://other.so");
	EXPECT_EQ(own->get_value("entry", "Server"), Variant("res://other.so"));
	EXPECT_TRUE(own->has_section_key("dependencies", "Server"));

	ZVNativeLibraryResourceSaver saver;
	ASSERT_EQ(saver.save(String::utf8((project.dir + "/saved.zvnlib").c_str()), library), OK);
	Ref<ZVNativeLibrary> again = loaded(project, "again.zvnlib", project.read_file("saved.zvnlib"));
	EXPECT_EQ(again->get_current_library_path(), "res://other.so");
	EXPECT_TRUE(again->is_singleton());

	ReportCapture reports;
	// A null configuration is refused with a report and changes nothing, so the entry copied
	// earlier is still chosen.
	library->set_config_file(Ref<ConfigFile>());
	EXPECT_EQ(reports.last().condition, "Condition \"p_config_file.is_null()\" is true.");
	EXPECT_EQ(library->get_current_library_path(), "res://other.so");
}

TEST_F(ZVNativeLibraryTest, DynamicPropertiesMirrorTheKeyedSections) {
	Ref<ZVNativeLibrary> library;
	library.create_new();
	// The part after "entry/" becomes the key in the "entry" section, and the platform's choice
	// follows at once, without a load.
	library->set("entry/Server.64", "res://server.so");
	EXPECT_EQ(library->get_current_library_path(), "res://server.so");
	PoolStringArray deps;
	deps.push_back("res://dep.so");
	// The property prefix is "dependency/" while the section is "dependencies".
	library->set("dependency/Server", deps);
	EXPECT_EQ(library->get_config_file()->get_value("dependencies", "Server"), Variant(deps));
	EXPECT_EQ(library->get("dependency/Server"), Variant(deps));
	EXPECT_EQ(library->get("entry/Server.64"), Variant("res://server.so"));
	EXPECT_EQ(library->get_current_dependencies().size(), 1);

	List<PropertyInfo> properties;
	library->get_property_list(&properties);
	std::string names;
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		const String name = e->get().name;
		// The list can hold properties of the base classes too, so only the two keyed groups are
		// compared, entries before dependencies.
		if (name.begins_with("entry/") || name.begins_with("dependency/")) {
			names += std::string(name.utf8().get_data()) + ";";
		}
	}
	EXPECT_EQ(names, "entry/Server.64;dependency/Server;");

	ReportCapture reports;
	// Reading a key that was never set gives an empty Variant and a report.
	EXPECT_EQ(library->get("entry/X11"), Variant());
	EXPECT_FALSE(reports.reports.empty());
}

TEST_F(ZVNativeLibraryTest, ABrokenOrMissingFileGivesItsErrorAndADefaultLibrary) {
	Error err = OK;
	ReportCapture reports;
	// The entry before the fault is not taken from a file that failed to parse.
	Ref<ZVNativeLibrary> broken = loaded(project, "broken.zvnlib",
			"[general]\nload_once=false\n[entry]\n\"Server\"=\"res://server.so\"\n\"64\"=[unclosed\n", &err);
	EXPECT_NE(err, OK);
	// The caller gets a usable library even with an error, so a null check alone does not reveal a
	// failed load.
	ASSERT_TRUE(broken.is_valid());
	EXPECT_EQ(broken->get_current_library_path(), "");
	// The text sets load_once to false before the fault; true here shows that the general values
	// were dropped along with the entry.
	EXPECT_TRUE(broken->should_load_once());

	ZVNativeLibraryResourceLoader loader;
	Ref<ZVNativeLibrary> missing = loader.load(String::utf8((project.dir + "/none.zvnlib").c_str()), "", &err);
	EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
	ASSERT_TRUE(missing.is_valid());
	EXPECT_EQ(missing->get_current_library_path(), "");
}

TEST_F(ZVNativeLibraryTest, TheLoaderAndSaverClaimOnlyNativeLibraries) {
	ZVNativeLibraryResourceLoader loader;
	EXPECT_EQ(loader.get_resource_type("res://lib.ZVNLIB"), "ZVNativeLibrary");
	EXPECT_EQ(loader.get_resource_type("res://lib.zvnlib"), "ZVNativeLibrary");
	EXPECT_EQ(loader.get_resource_type("res://lib.cfg"), "");
	EXPECT_TRUE(loader.handles_type("ZVNativeLibrary"));
	// The base type is refused, although a native library is itself a Resource.
	EXPECT_FALSE(loader.handles_type("Resource"));

	ZVNativeLibraryResourceSaver saver;
	Ref<Resource> other;
	other.create_new();
	EXPECT_EQ(saver.save(String::utf8((project.dir + "/x.zvnlib").c_str()), other), ERR_INVALID_DATA);
	EXPECT_EQ(saver.save(String::utf8((project.dir + "/x.zvnlib").c_str()), Ref<Resource>()), ERR_INVALID_DATA);
	EXPECT_FALSE(saver.recognize(other));
	List<String> extensions;
	saver.get_recognized_extensions(other, &extensions);
	// Still empty, so the same list can be passed again below and hold just the one extension.
	EXPECT_EQ(extensions.size(), 0);
	Ref<ZVNativeLibrary> library;
	library.create_new();
	EXPECT_TRUE(saver.recognize(library));
	saver.get_recognized_extensions(library, &extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "zvnlib");
}

} // namespace
