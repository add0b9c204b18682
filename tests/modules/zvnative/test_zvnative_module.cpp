// The module's registration: its classes and loaders, and the singleton libraries it
// opens at start-up and terminates first at teardown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "modules/zvnative/register_types.h"
#include "modules/zvnative/zvnative.h"
#include "modules/zvnative/zvnative_library.h"
#include "tests/modules/zvnative/zvnative_test_project.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

// The class registry keeps what a first registration adds (the records' creators, the
// resource extensions) for the whole run; made here, it does not count against the first
// test that registers the module.
class ZVNativeModuleClasses : public ::testing::Environment {
public:
	void SetUp() override {
		register_zvnative_types();
		unregister_zvnative_types();
	}
};

const ::testing::Environment *const zvnative_module_classes = ::testing::AddGlobalTestEnvironment(new ZVNativeModuleClasses);

class ZVNativeModuleTest : public ::testing::Test {
protected:
	ZVNativeTestProject project;

	// A description of res://<p_name>.so and the library copied there from p_built.
	void add_singleton(const std::string &p_name, const std::string &p_built) {
		project.add_library(p_built, p_name + ".so");
		project.write_file(p_name + ".zvnlib", "[entry]\n\"Server\"=\"res://" + p_name + ".so\"\n");
	}

	void set_list(const char *p_setting, const std::vector<std::string> &p_paths) {
		Array paths;
		for (const std::string &path : p_paths) {
			paths.push_back(String::utf8(path.c_str()));
		}
		project.settings->set_setting(p_setting, paths);
	}
};

TEST_F(ZVNativeModuleTest, WithoutTheSettingNoLibraryIsOpened) {
	add_singleton("a", "a");
	ReportCapture reports;
	register_zvnative_types();
	EXPECT_TRUE(project.entries().empty());
	EXPECT_TRUE(ClassDB::can_instance("ZVNative"));
	Object *created = ClassDB::instance("ZVNative");
	ASSERT_NE(created, nullptr);
	EXPECT_TRUE(Object::cast_to<ZVNative>(created) != nullptr);
	Ref<ZVNative> owned(Object::cast_to<ZVNative>(created));

	Ref<Resource> loaded = ResourceLoader::load("res://a.zvnlib");
	Ref<ZVNativeLibrary> library = loaded;
	ASSERT_TRUE(library.is_valid());
	EXPECT_EQ(library->get_current_library_path(), "res://a.so");
	loaded = Ref<Resource>();
	library = Ref<ZVNativeLibrary>();

	NativeCallTypeRegistry *call_types = NativeCallTypeRegistry::get_singleton();
	ASSERT_NE(call_types, nullptr);
	EXPECT_EQ(call_types->get_handler("standard_varcall"), &zvnative_standard_varcall);
	unregister_zvnative_types();
	EXPECT_EQ(NativeCallTypeRegistry::get_singleton(), nullptr);
	EXPECT_EQ(reports.count(), 0u);
}

TEST_F(ZVNativeModuleTest, OpensTheSingletonsInOrderAndTerminatesThemFirstAtTeardown) {
	add_singleton("a", "a");
	add_singleton("b", "b");
	add_singleton("c", "c");
	set_list("zvnative/singletons", { "res://a.zvnlib", "res://c.zvnlib", "res://b.zvnlib" });
	set_list("zvnative/singletons_disabled", { "res://c.zvnlib" });
	ReportCapture reports;
	register_zvnative_types();
	EXPECT_EQ(project.entries(), Lines({ "init a", "singleton a", "init b", "singleton b" }));
	EXPECT_EQ(reports.count(), 0u);
	unregister_zvnative_types();
	EXPECT_EQ(project.entries(), Lines({ "init a", "singleton a", "init b", "singleton b", "terminate a", "terminate b" }));
	EXPECT_FALSE(ZVNativeTestProject::is_loaded(project.dir + "/a.so"));
	EXPECT_FALSE(ZVNativeTestProject::is_loaded(project.dir + "/b.so"));
	EXPECT_EQ(ZVNative::get_shared_path_count(), 0);
}

// A library without a singleton entry is reported; its init entry has run, so it is kept
// and terminated at teardown like the others rather than left open.
TEST_F(ZVNativeModuleTest, ASingletonWithoutItsEntryIsReportedAndStillTerminated) {
	add_singleton("a", "a");
	add_singleton("b", "no_singleton");
	project.write_file("not_native.tres", "");
	set_list("zvnative/singletons", { "res://b.zvnlib", "res://missing.zvnlib", "res://a.zvnlib" });
	ReportCapture reports;
	register_zvnative_types();
	EXPECT_EQ(project.entries(), Lines({ "init no_singleton", "init a", "singleton a" }));
	EXPECT_TRUE(reports.has_condition("No zarvo_zvnative_singleton in \"res://b.so\" found"));
	EXPECT_TRUE(reports.has_condition("No library set for this platform"));
	unregister_zvnative_types();
	EXPECT_EQ(project.entries(),
			Lines({ "init no_singleton", "init a", "singleton a", "terminate no_singleton", "terminate a" }));
	EXPECT_FALSE(ZVNativeTestProject::is_loaded(project.dir + "/b.so"));
}

} // namespace
