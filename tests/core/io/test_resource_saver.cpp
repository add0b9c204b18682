#include "core/io/resource_saver.h"

#include <gtest/gtest.h>

#include "core/dictionary.h"
#include "core/os/file_access.h"
#include "core/pool_arrays.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "tests/core/io/resource_test_formats.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

// A script whose instances make a plain saver write every resource to "scs" files.
class ResourceTestSaverScript : public Script {
	ZARVO_CLASS(ResourceTestSaverScript, Script);

public:
	StringName base_type = "ResourceFormatSaver";

	bool can_instance() const override { return true; }
	StringName get_instance_base_type() const override { return base_type; }
	ScriptInstance *instance_create(Object *p_this) override {
		(void)p_this;
		FixedAnswerInstance *instance = new_object<FixedAnswerInstance>();
		PoolStringArray exts;
		exts.push_back("scs");
		instance->answers["get_recognized_extensions"] = exts;
		instance->answers["recognize"] = true;
		instance->answers["save"] = int(OK);
		return instance;
	}
};

// Loads ".tsaver" files as such scripts; "base=" in the file names their base type.
class ResourceFormatLoaderTestSaverScript : public ResourceFormatLoader {
	ZARVO_CLASS(ResourceFormatLoaderTestSaverScript, ResourceFormatLoader);

public:
	Ref<Resource> load(const String &p_path, const String &p_original_path, Error *r_error) override {
		(void)p_original_path;
		return load_test_script<ResourceTestSaverScript>(p_path, r_error);
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("tsaver"); }
};

class SaverTestEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_class<ResourceFormatSaver>();
		ClassDB::register_class<ResourceFormatSaverTestText>();
		ClassDB::register_class<ResourceFormatLoader>();
		ClassDB::register_class<ResourceFormatLoaderTestText>();
		ClassDB::register_virtual_class<Script>();
		ClassDB::register_class<ResourceTestSaverScript>();
		ClassDB::register_class<ResourceFormatLoaderTestSaverScript>();
	}
};

const ::testing::Environment *const saver_test_environment =
		::testing::AddGlobalTestEnvironment(new SaverTestEnvironment);

class ResourceSaverTest : public ::testing::Test {
protected:
	TempDir dir;
	ProjectSettings *settings = nullptr;
	Ref<ResourceFormatSaverTestText> text_saver;
	Ref<ResourceTestItem> item;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		settings->set_resource_path(dir.path().c_str());
		text_saver.create_new();
		ResourceSaver::add_resource_format_saver(text_saver);
		item.create_new();
		item->value = 12;
		item->set_path("res://old.tst");
	}

	void TearDown() override {
		while (ResourceSaver::get_saver_count()) {
			ResourceSaver::remove_resource_format_saver(ResourceSaver::get_saver(0));
		}
		text_saver.unref();
		item.unref();
		free_object(settings);
	}
};

} // namespace

TEST_F(ResourceSaverTest, TableRefusesNullFullAndUnknownSavers) {
	ReportCapture capture;
	ResourceSaver::add_resource_format_saver(Ref<ResourceFormatSaver>());
	EXPECT_EQ(capture.last().condition, "Condition \"p_format_saver.is_null()\" is true.");
	ResourceSaver::remove_resource_format_saver(Ref<ResourceFormatSaver>());
	EXPECT_EQ(capture.last().condition, "Condition \"p_format_saver.is_null()\" is true.");
	Ref<ResourceFormatSaverTestText> other;
	other.create_new();
	ResourceSaver::remove_resource_format_saver(other);
	EXPECT_EQ(capture.last().condition, "Condition \"i >= saver_count\" is true.");
	while (ResourceSaver::get_saver_count() < ResourceSaver::MAX_SAVERS) {
		ResourceSaver::add_resource_format_saver(other, true);
	}
	ResourceSaver::add_resource_format_saver(other);
	EXPECT_EQ(capture.last().condition, "Condition \"saver_count >= MAX_SAVERS\" is true.");
	// Front insertion pushed the first saver to the last slot.
	EXPECT_EQ(ResourceSaver::get_saver(63).ptr(), text_saver.ptr());
}

TEST_F(ResourceSaverTest, SavesThroughTheMatchingSaverIgnoringCase) {
	EXPECT_EQ(ResourceSaver::save("res://out.TST", item), OK);
	EXPECT_EQ(dir.read("out.TST"), "value=12\n");
	EXPECT_EQ(text_of(text_saver->saved_to), "res://out.TST");
	// Without the change-path flag the saver sees, and the resource keeps, the old path.
	EXPECT_EQ(text_of(text_saver->path_while_saving), "res://old.tst");
	EXPECT_EQ(text_of(item->get_path()), "res://old.tst");

	List<String> extensions;
	ResourceSaver::get_recognized_extensions(item, &extensions);
	EXPECT_EQ(extensions.size(), 1);
}

TEST_F(ResourceSaverTest, UnmatchedSavesAreUnrecognisedWithoutAReport) {
	ReportCapture capture;
	EXPECT_EQ(ResourceSaver::save("res://out.png", item), ERR_FILE_UNRECOGNIZED);
	text_saver->recognizes = false;
	EXPECT_EQ(ResourceSaver::save("res://out.tst", item), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(text_saver->saves, 0);
	EXPECT_EQ(text_of(item->get_path()), "res://old.tst");

	// A null resource is refused, not followed.
	EXPECT_EQ(ResourceSaver::save("res://out.tst", Ref<Resource>()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(ResourceSaverTest, ChangePathShowsTheTargetAndRestoresOnEveryOutcome) {
	const std::string target = dir / "new.tst";
	for (Error outcome : { OK, ERR_FILE_CANT_WRITE }) {
		text_saver->fail_with = outcome;
		// An absolute path inside the project is localized for the resource, but the
		// saver gets it as given.
		EXPECT_EQ(ResourceSaver::save(target.c_str(), item, ResourceSaver::FLAG_CHANGE_PATH), outcome);
		EXPECT_EQ(text_of(text_saver->saved_to), target);
		EXPECT_EQ(text_of(text_saver->path_while_saving), "res://new.tst");
		EXPECT_EQ(text_saver->flags_seen, uint32_t(ResourceSaver::FLAG_CHANGE_PATH));
		EXPECT_EQ(text_of(item->get_path()), "res://old.tst");
		EXPECT_EQ(LoadedResourceCache::get("res://old.tst"), item.ptr());
		EXPECT_FALSE(LoadedResourceCache::has("res://new.tst"));
	}
}

TEST_F(ResourceSaverTest, AFailingSaverPassesToTheNextAndTheLastErrorIsReturned) {
	Ref<ResourceFormatSaverTestText> second;
	second.create_new();
	ResourceSaver::add_resource_format_saver(second);
	text_saver->fail_with = ERR_FILE_CANT_WRITE;
	EXPECT_EQ(ResourceSaver::save("res://out.tst", item), OK);
	EXPECT_EQ(text_saver->saves, 1);
	EXPECT_EQ(second->saves, 1);
	second->fail_with = ERR_FILE_CORRUPT;
	EXPECT_EQ(ResourceSaver::save("res://out.tst", item), ERR_FILE_CORRUPT);

	// A plain saver, which has no "save" of its own, answers that it has none.
	Ref<ResourceFormatSaver> plain;
	plain.create_new();
	EXPECT_EQ(plain->save("res://x.tst", item), ERR_METHOD_NOT_FOUND);
	EXPECT_FALSE(plain->recognize(item));
}

TEST_F(ResourceSaverTest, ASavedFileLoadsBackThroughTheLoader) {
	Ref<ResourceFormatLoaderTestText> loader;
	loader.create_new();
	ResourceLoader::add_resource_format_loader(loader);
	item->value = 77;
	ASSERT_EQ(ResourceSaver::save("res://round.tst", item), OK);
	Ref<Resource> back = ResourceLoader::load("res://round.tst");
	ResourceLoader::remove_resource_format_loader(loader);
	ASSERT_TRUE(back.is_valid());
	EXPECT_NE(back.ptr(), item.ptr());
	EXPECT_EQ(Ref<ResourceTestItem>(back)->value, 77);
	EXPECT_EQ(text_of(back->get_path()), "res://round.tst");
}

TEST_F(ResourceSaverTest, ScriptClassSaversRegisterOnceAndLeaveTogether) {
	Ref<ResourceFormatLoaderTestSaverScript> script_loader;
	script_loader.create_new();
	ResourceLoader::add_resource_format_loader(script_loader);
	dir.write("my_saver.tsaver", "");
	dir.write("not_a_saver.tsaver", "base=ResourceFormatLoader");
	dir.write("plain.tst", "value=1\n");
	Ref<ResourceFormatLoaderTestText> text_loader;
	text_loader.create_new();
	ResourceLoader::add_resource_format_loader(text_loader);

	EXPECT_TRUE(ResourceSaver::add_custom_resource_format_saver("res://my_saver.tsaver"));
	EXPECT_FALSE(ResourceSaver::add_custom_resource_format_saver("res://my_saver.tsaver"));
	ASSERT_EQ(ResourceSaver::get_saver_count(), 2);
	EXPECT_TRUE(ResourceSaver::get_saver(1)->get_script_instance() != nullptr);
	// The scripted saver takes the extension the text saver does not know.
	EXPECT_EQ(ResourceSaver::save("res://out.SCS", item), OK);
	EXPECT_EQ(text_saver->saves, 0);

	{
		ReportCapture capture;
		EXPECT_FALSE(ResourceSaver::add_custom_resource_format_saver("res://not_a_saver.tsaver"));
		EXPECT_EQ(capture.last().condition, "Condition \"!valid_type\" is true. Returned: false");
		// The shared loading steps report as the registration that asked for them.
		EXPECT_EQ(capture.last().function, "add_custom_resource_format_saver");
		EXPECT_EQ(capture.last().file, "core/io/resource_saver.cpp");
		EXPECT_FALSE(ResourceSaver::add_custom_resource_format_saver("res://plain.tst"));
		EXPECT_EQ(capture.last().condition, "Condition \"!res->is_class(\"Script\")\" is true. Returned: false");
		EXPECT_FALSE(ResourceSaver::add_custom_resource_format_saver("res://missing.tsaver"));
		EXPECT_EQ(capture.last().condition, "Condition \"res.is_null()\" is true. Returned: false");
	}

	ResourceSaver::remove_script_class_savers();
	EXPECT_EQ(ResourceSaver::get_saver_count(), 1);
	EXPECT_EQ(ResourceSaver::save("res://out.scs", item), ERR_FILE_UNRECOGNIZED);

	// Global script classes whose native base is exactly the saver class.
	ScriptLanguageRegistry::add_global_class("MySaver", "ResourceFormatSaver", "Test", "res://my_saver.tsaver");
	ScriptLanguageRegistry::add_global_class("NotSaver", "ResourceFormatLoader", "Test", "res://not_a_saver.tsaver");
	ResourceSaver::add_script_class_savers();
	ScriptLanguageRegistry::clear_global_classes();
	EXPECT_EQ(ResourceSaver::get_saver_count(), 2);
	ResourceSaver::remove_script_class_savers();
	EXPECT_EQ(ResourceSaver::get_saver_count(), 1);

	ResourceLoader::remove_resource_format_loader(text_loader);
	ResourceLoader::remove_resource_format_loader(script_loader);
}
