#include <gtest/gtest.h>

#include <cstdlib>

#include "core/class_db.h"
#include "core/io/image_loader.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_importer.h"
#include "core/io/resource_loader.h"
#include "core/io/translation_loader_po.h"
#include "core/io/resource_saver.h"
#include "core/object.h"
#include "core/os/os.h"
#include "core/pool_vector.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "tests/test_utils.h"

// Registration and teardown change process-wide registries that the other tests rely
// on, so each case runs in a child process and reports its verdict by its exit code.
template <class F>
static void in_child(F p_body, const char *p_stderr) {
	EXPECT_EXIT(
			{
				// The engine makes the pool table itself; the test set-up already did.
				PoolAllocationTable::cleanup();
				p_body();
				exit(::testing::Test::HasFailure() ? 1 : 0);
			},
			::testing::ExitedWithCode(0), p_stderr);
}

TEST(RegisterCoreTypes, ExposesTheCoreClassesInTheirKinds) {
	in_child(
			[] {
				ReportCapture capture;
				register_core_types();
				// The name table was already set up: reported, kept, and registration went on.
				EXPECT_TRUE(capture.has_condition("Condition \"configured\" is true."));
				const struct {
					const char *name;
					bool can_instance;
				} rows[] = {
					{ "Object", true }, { "Script", false }, { "Reference", true },
					{ "WeakRef", true }, { "Resource", true }, { "FuncRef", true },
					{ "MainLoop", true }, { "UndoRedo", true }, { "Image", true },
					{ "ResourceInteractiveLoader", false }, { "ResourceFormatLoader", true },
					{ "ResourceFormatSaver", true }, { "ResourceImporter", false },
					{ "PackedDataContainer", true }, { "PackedDataContainerRef", false },
					{ "ConfigFile", true }, { "XMLParser", true }, { "Translation", true },
					{ "PHashTranslation", true }, { "HashingContext", true }, { "AESContext", true },
				};
				for (const auto &row : rows) {
					const ClassDB::ClassRecord *record = ClassDB::get_class_record(row.name);
					ASSERT_NE(record, nullptr) << row.name;
					EXPECT_TRUE(record->is_exposed) << row.name;
					EXPECT_EQ(ClassDB::can_instance(row.name), row.can_instance) << row.name;
				}
				List<String> extensions;
				ClassDB::get_resource_extensions(&extensions);
				bool has_res = false;
				for (const List<String>::Element *e = extensions.front(); e; e = e->next()) {
					has_res = has_res || e->get() == "res";
				}
				EXPECT_TRUE(has_res);
				EXPECT_TRUE(ClassDB::has_signal("Object", "script_changed"));
				// The built-in loaders in table order, and the binary saver.
				EXPECT_EQ(ResourceLoader::get_loader_count(), 5);
				EXPECT_EQ(ResourceLoader::get_loader(0).ptr(), TranslationLoaderPO::singleton.ptr());
				EXPECT_EQ(ResourceLoader::get_loader(1).ptr(), ResourceFormatLoaderBinary::singleton.ptr());
				EXPECT_EQ(ResourceLoader::get_loader(2).ptr(), ResourceFormatImporter::get_singleton());
				EXPECT_EQ(ResourceLoader::get_loader(3).ptr(), ResourceFormatLoaderImage::singleton.ptr());
				// Keys and certificates last.
				EXPECT_TRUE(ResourceLoader::get_loader(4)->handles_type("CryptoKey"));
				EXPECT_EQ(ResourceSaver::get_saver_count(), 2);
				// A second run sets the same fields again and changes nothing.
				register_core_types();
				EXPECT_TRUE(ClassDB::get_class_record("FuncRef")->is_exposed);
				EXPECT_EQ(ResourceLoader::get_loader_count(), 5);
			},
			"");
}

TEST(RegisterCoreTypes, CleanTeardownReportsNothing) {
	in_child(
			[] {
				register_core_types();
				ReportCapture capture;
				unregister_core_types();
				EXPECT_EQ(capture.count(), 0);
				EXPECT_EQ(ResourceLoader::get_loader_count(), 0);
			},
			"");
}

static Object *leaked_on_purpose = nullptr;

TEST(RegisterCoreTypes, TeardownReportsLeakedObjectsAndKeepsHeldNamesValid) {
	in_child(
			[] {
				register_core_types();
				// Left alive on purpose; kept reachable so the leak checker of a sanitised
				// build does not take it for a fault of its own.
				leaked_on_purpose = new_object<Object>();
				const StringName held("held_past_teardown");
				OS::get_singleton()->set_stdout_verbose(true);
				unregister_core_types();
				// The record was detached, not freed under its holder.
				EXPECT_TRUE(String(held) == "held_past_teardown");
				EXPECT_EQ(held.hash(), String("held_past_teardown").hash());
			},
			"ObjectDB instances leaked at exit \\(run with --verbose for details\\)\\.");
}
