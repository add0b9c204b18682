#include "core/io/resource_saver.h"

#include <gtest/gtest.h>

#include "core/project_settings.h"
#include "tests/core/io/resource_test_formats.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

class SaverTestEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_class<ResourceFormatSaver>();
		ClassDB::register_class<ResourceFormatSaverTestText>();
		ClassDB::register_class<ResourceFormatLoader>();
		ClassDB::register_class<ResourceFormatLoaderTestText>();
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
