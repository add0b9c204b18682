// Resources saved through the registry onto a disk that fills up, in every format the
// binary and text savers write, on the platform's own files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/pool_arrays.h"
#include "core/project_settings.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/io/small_disk.h"
#include "tests/test_utils.h"

namespace {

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

class FullDiskSavesEnvironment : public ::testing::Environment {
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
		// The tests empty the defaults as they end; their tables start empty as well.
		ClassDB::cleanup_defaults();
	}
};

const ::testing::Environment *const full_disk_saves_environment =
		::testing::AddGlobalTestEnvironment(new FullDiskSavesEnvironment);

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

// The binary and text formats, saving and loading on a disk of their own.
class FullDiskSavesTest : public ::testing::Test {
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

} // namespace

// Every format, compressed or not, in place or with save-and-swap: a save that does not
// reach the disk returns an error, and under safe saving the previous file survives it.
// Once the room is back the same save succeeds and loads back whole.
TEST_F(FullDiskSavesTest, SavesThatDoNotReachTheDiskFailAndKeepThePreviousFile) {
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
