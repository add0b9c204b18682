#include "core/io/resource_saver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "core/pool_arrays.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/io/resource_test_formats.h"
#include "tests/core/io/small_disk.h"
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

// A resource of one byte array, to make files of a chosen size.
class FullDiskBlob : public Resource {
	ZARVO_CLASS(FullDiskBlob, Resource);

public:
	PoolByteArray blob;

	void set_blob(const PoolByteArray &p_blob) { blob = p_blob; }
	PoolByteArray get_blob() const { return blob; }

protected:
	static void register_methods() {
		ClassDB::bind_method("set_blob", &FullDiskBlob::set_blob);
		ClassDB::bind_method("get_blob", &FullDiskBlob::get_blob);
		ClassDB::add_property(get_class_static(), PropertyInfo(Variant::POOL_BYTE_ARRAY, "blob"), "set_blob", "get_blob");
	}
};

class SaverTestEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<FullDiskBlob>();
		ClassDB::register_class<PackedScene>();
		// The node class and what packing a scene fills on first use enter the registry
		// here, before any test counts blocks.
		{
			Node *root = new_object<Node>();
			root->post_initialize();
			root->set_meta("blob", 1);
			Ref<PackedScene> scene;
			scene.create_new();
			scene->pack(root);
			free_object(root);
		}
		// The text format's classes enter the registry when the first of each is made.
		Ref<ResourceInteractiveLoaderText> staged;
		staged.create_new();
		Ref<ResourceFormatLoaderText> text_loader;
		text_loader.create_new();
		Ref<ResourceFormatSaverText> text_saver;
		text_saver.create_new();
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_class<ResourceFormatSaver>();
		ClassDB::register_class<ResourceFormatSaverTestText>();
		ClassDB::register_class<ResourceFormatLoader>();
		ClassDB::register_class<ResourceFormatLoaderTestText>();
		ClassDB::register_virtual_class<Script>();
		ClassDB::register_class<ResourceTestSaverScript>();
		ClassDB::register_class<ResourceFormatLoaderTestSaverScript>();
		// The tests empty the defaults as they end; their tables start empty as well.
		ClassDB::cleanup_defaults();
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

namespace {

std::vector<uint8_t> bytes_of(const PoolByteArray &p_bytes) {
	PoolByteArray::Read r = p_bytes.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + p_bytes.size());
}

// The byte array a saved resource carries: a blob's own, or the one in the metadata of a
// scene's root.
std::vector<uint8_t> blob_of(const Ref<Resource> &p_resource) {
	const Ref<FullDiskBlob> blob = p_resource;
	if (blob.is_valid()) {
		return bytes_of(blob->blob);
	}
	const Ref<PackedScene> scene = p_resource;
	if (scene.is_null() || scene->get_state()->get_node_count() == 0) {
		return {};
	}
	const Ref<SceneState> state = scene->get_state();
	for (int i = 0; i < state->get_node_property_count(0); i++) {
		if (state->get_node_property_name(0, i) == StringName("__meta__")) {
			return bytes_of(Dictionary(state->get_node_property_value(0, i))["blob"]);
		}
	}
	return {};
}

Ref<Resource> make_resource(bool p_scene, const PoolByteArray &p_blob) {
	if (!p_scene) {
		Ref<FullDiskBlob> blob;
		blob.create_new();
		blob->blob = p_blob;
		return blob;
	}
	Node *root = new_object<Node>();
	root->post_initialize();
	root->set_name("Root");
	root->set_meta("blob", p_blob);
	Ref<PackedScene> scene;
	scene.create_new();
	const Error err = scene->pack(root);
	free_object(root);
	return err == OK ? scene : Ref<PackedScene>();
}

} // namespace

// The binary and text formats, saving and loading on a disk of their own.
class ResourceSaverFullDiskTest : public ::testing::Test {
protected:
	Ref<ResourceFormatLoaderBinary> binary_loader;
	Ref<ResourceFormatSaverBinary> binary_saver;
	Ref<ResourceFormatLoaderText> text_loader;
	Ref<ResourceFormatSaverText> text_saver;

	void SetUp() override {
		binary_loader.create_new();
		binary_saver.create_new();
		text_loader.create_new();
		text_saver.create_new();
		ResourceLoader::add_resource_format_loader(binary_loader);
		ResourceLoader::add_resource_format_loader(text_loader);
		ResourceSaver::add_resource_format_saver(binary_saver);
		ResourceSaver::add_resource_format_saver(text_saver);
	}

	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(binary_loader);
		ResourceLoader::remove_resource_format_loader(text_loader);
		ResourceSaver::remove_resource_format_saver(binary_saver);
		ResourceSaver::remove_resource_format_saver(text_saver);
		binary_loader.unref();
		binary_saver.unref();
		text_loader.unref();
		text_saver.unref();
		ClassDB::cleanup_defaults();
	}
};

// Every format, compressed or not, in place or with save-and-swap: a save that does not
// reach the disk returns an error, and under safe saving the previous file survives it.
// Once the room is back the same save succeeds and loads back whole.
TEST_F(ResourceSaverFullDiskTest, SavesThatDoNotReachTheDiskFailAndKeepThePreviousFile) {
	if (!SmallDisk::can_mount()) {
		GTEST_SKIP() << "mounting a small disk needs the superuser (root)";
	}
	// The previous file takes a page or two, which a save in place frees as it truncates
	// the file; the next takes 16 kB or more, more than those pages and any room below.
	const PoolByteArray previous_blob = noise_bytes(64, 1);
	const PoolByteArray next_blob = noise_bytes(16384, 2);
	const struct {
		const char *extension;
		bool scene;
	} formats[] = { { "tres", false }, { "res", false }, { "tscn", true }, { "scn", true } };
	for (const auto &format : formats) {
		const Ref<Resource> previous = make_resource(format.scene, previous_blob);
		const Ref<Resource> next = make_resource(format.scene, next_blob);
		ASSERT_TRUE(previous.is_valid() && next.is_valid());
		for (uint32_t flags : { 0u, uint32_t(ResourceSaver::FLAG_COMPRESS) }) {
			for (bool swap : { false, true }) {
				for (uint64_t room : { 0, 4096, 12288 }) {
					SCOPED_TRACE(std::string(format.extension) + (flags ? " compressed" : "") +
							(swap ? " with save-and-swap" : "") + ", room " + std::to_string(room));
					SmallDisk disk;
					ASSERT_EQ(disk.error(), "");
					ProjectSettings settings;
					settings.set_resource_path(disk.path().c_str());
					ScopedBackupSave backup(swap);
					const String path = String("res://game.") + format.extension;
					ASSERT_EQ(ResourceSaver::save(path, previous, flags), OK);
					ASSERT_TRUE(disk.leave_free(room));
					{
						ReportCapture capture;
						EXPECT_EQ(ResourceSaver::save(path, next, flags), ERR_CANT_CREATE);
						EXPECT_GT(capture.count(), 0u);
					}
					if (swap) {
						EXPECT_EQ(blob_of(ResourceLoader::load(path, "", true)), bytes_of(previous_blob));
					}
					disk.free_all();
					EXPECT_EQ(ResourceSaver::save(path, next, flags), OK);
					EXPECT_EQ(blob_of(ResourceLoader::load(path, "", true)), bytes_of(next_blob));
				}
			}
		}
	}
}
