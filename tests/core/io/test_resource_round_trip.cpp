// Resources saved and loaded on real files through the registries, with the plug-ins
// core registration installs: binary loader and saver and the importer.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/io/resource_format_binary.h"
#include "core/io/resource_importer.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/class_db.h"
#include "core/project_settings.h"
#include "core/translation.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "core/packed_data_container.h"
#include "core/dictionary.h"
#include "core/array.h"
#include "core/pool_arrays.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

// Test resource with one integer and two references, all registered as properties so that the
// tests can watch them travel through a file. By convention here, sub holds a resource without a
// path, which is written inside its owner's file, and ext usually holds one that has a path, which
// is written as a reference to another file.
class RoundTripItem : public Resource {
	ZARVO_CLASS(RoundTripItem, Resource);

public:
	int value = 0;
	Ref<Resource> sub;
	Ref<Resource> ext;

	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_sub(const Ref<Resource> &p_sub) { sub = p_sub; }
	Ref<Resource> get_sub() const { return sub; }
	void set_ext(const Ref<Resource> &p_ext) { ext = p_ext; }
	Ref<Resource> get_ext() const { return ext; }

protected:
	// The accessors are bound before the properties, because add_property refers to them by name.
	static void register_methods() {
		const StringName cls = get_class_static();
		ClassDB::bind_method("set_value", &RoundTripItem::set_value);
		ClassDB::bind_method("get_value", &RoundTripItem::get_value);
		ClassDB::bind_method("set_sub", &RoundTripItem::set_sub);
		ClassDB::bind_method("get_sub", &RoundTripItem::get_sub);
		ClassDB::bind_method("set_ext", &RoundTripItem::set_ext);
		ClassDB::bind_method("get_ext", &RoundTripItem::get_ext);
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
		ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "sub", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_sub",
				"get_sub");
		ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "ext", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_ext",
				"get_ext");
	}
};

// Registers the test class once per process, before the first test runs, so that loaders can
// create it from the class name stored in a file.
class RoundTripEnvironment : public ::testing::Environment {
public:
	void SetUp() override { ClassDB::register_class<RoundTripItem>(); }
};

// Runs during static initialisation, before main. GoogleTest takes ownership of the environment,
// so nothing here deletes it.
const ::testing::Environment *const round_trip_environment =
		::testing::AddGlobalTestEnvironment(new RoundTripEnvironment);

// Gives each test its own temporary directory as the project root and puts the plug-ins into the
// process-wide registries for the length of that test.
class ResourceRoundTripTest : public ::testing::Test {
protected:
	TempDir dir;
	ProjectSettings *settings = nullptr;
	Ref<ResourceFormatLoaderBinary> binary_loader;
	Ref<ResourceFormatSaverBinary> binary_saver;
	Ref<ResourceFormatImporter> importer;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		settings->set_resource_path(dir.path().c_str());
		binary_loader.create_new();
		binary_saver.create_new();
		importer.create_new();
		ResourceLoader::add_resource_format_loader(binary_loader);
		ResourceLoader::add_resource_format_loader(importer);
		ResourceSaver::add_resource_format_saver(binary_saver);
	}

	// The registries are static and outlive the fixture, so whatever SetUp added must be taken out
	// again or later tests would run with it. Removal needs the same references that were added,
	// hence the unref calls come afterwards.
	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(binary_loader);
		ResourceLoader::remove_resource_format_loader(importer);
		ResourceSaver::remove_resource_format_saver(binary_saver);
		binary_loader.unref();
		binary_saver.unref();
		importer.unref();
		ClassDB::cleanup_defaults();
		free_object(settings);
	}

	// Returns an item without a path. Saved on its own it stays pathless; placed in another
	// resource it is embedded in that resource's file.
	static Ref<RoundTripItem> item(int p_value) {
		Ref<RoundTripItem> r;
		r.create_new();
		r->value = p_value;
		return r;
	}
};

} // namespace

TEST_F(ResourceRoundTripTest, SubResourcesAndExternalReferences) {
	Ref<RoundTripItem> ext = item(5);
	// The saver gives the resource its new path only while it writes it.
	ASSERT_EQ(ResourceSaver::save("res://ext.res", ext, ResourceSaver::FLAG_CHANGE_PATH), OK);
	EXPECT_EQ(ext->get_path(), String());
	// The save left ext without a path. Setting one by hand makes the next save write ext as an
	// external reference instead of embedding it.
	ext->set_path("res://ext.res");
	Ref<RoundTripItem> main = item(1);
	Ref<RoundTripItem> inner = item(2);
	inner->ext = ext;
	main->sub = inner;
	main->ext = ext;
	inner.unref();
	ASSERT_EQ(ResourceSaver::save("res://dir/../main.res", main, ResourceSaver::FLAG_RELATIVE_PATHS), OK);
	EXPECT_EQ(main->get_path(), String());
	EXPECT_TRUE(dir.exists("main.res"));

	List<String> deps;
	// The last argument asks for the type as well, which is appended to the path after "::".
	ResourceLoader::get_dependencies("res://main.res", &deps, true);
	// Both main and inner refer to ext, yet the file lists it once.
	ASSERT_EQ(deps.size(), 1);
	// Listed as stored: relative to the file.
	EXPECT_EQ(deps.front()->get(), "ext.res::RoundTripItem");

	Error err = FAILED;
	Ref<RoundTripItem> loaded = ResourceLoader::load("main.res", "RoundTripItem", false, &err);
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(loaded->get_path(), "res://main.res");
	EXPECT_EQ(loaded->value, 1);
	// The test still holds ext under its path, so the loader finds it in the cache and returns
	// that same object rather than a copy. The conversion to Ref<Resource> gives both sides the
	// same type.
	EXPECT_EQ(loaded->ext, Ref<Resource>(ext));
	Ref<RoundTripItem> sub = loaded->sub;
	ASSERT_TRUE(sub.is_valid());
	EXPECT_EQ(sub->value, 2);
	// An embedded resource gets its path from the owner's file, "::" and its number within that
	// file, here 1.
	EXPECT_EQ(sub->get_path(), "res://main.res::1");
	EXPECT_EQ(sub->ext, Ref<Resource>(ext));
	EXPECT_EQ(ResourceLoader::load("res://main.res"), Ref<Resource>(loaded));

	// Without the cache: a new, pathless object.
	Ref<RoundTripItem> uncached = ResourceLoader::load("res://main.res", "", true);
	ASSERT_TRUE(uncached.is_valid());
	EXPECT_NE(uncached, loaded);
	EXPECT_EQ(uncached->get_path(), String());
	// The uncached load must not have replaced the cached object, so a normal load still returns
	// the first one.
	EXPECT_EQ(ResourceLoader::load("res://main.res"), Ref<Resource>(loaded));
}

TEST_F(ResourceRoundTripTest, RenamedDependencyIsFollowed) {
	Ref<RoundTripItem> ext = item(5);
	ASSERT_EQ(ResourceSaver::save("res://ext.res", ext), OK);
	// Both files exist with different values, 5 and 6, so the value read at the end tells which
	// one the reference led to.
	ASSERT_EQ(ResourceSaver::save("res://moved.res", item(6)), OK);
	ext->set_path("res://ext.res");
	Ref<RoundTripItem> main = item(1);
	main->ext = ext;
	ASSERT_EQ(ResourceSaver::save("res://main.res", main), OK);
	main.unref();
	ext.unref();

	Map<String, String> renames;
	renames["res://ext.res"] = "res://moved.res";
	// The map goes from old path to new path. The reference is rewritten inside main.res itself;
	// ext.res stays where it is.
	ASSERT_EQ(binary_loader->rename_dependencies("res://main.res", renames), OK);
	List<String> deps;
	ResourceLoader::get_dependencies("res://main.res", &deps);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(deps.front()->get(), "res://moved.res");
	Ref<RoundTripItem> loaded = ResourceLoader::load("res://main.res");
	ASSERT_TRUE(loaded.is_valid());
	Ref<RoundTripItem> moved = loaded->ext;
	ASSERT_TRUE(moved.is_valid());
	EXPECT_EQ(moved->value, 6);
	EXPECT_EQ(moved->get_path(), "res://moved.res");
}

TEST_F(ResourceRoundTripTest, BigEndianAndBundledFiles) {
	Ref<RoundTripItem> ext = item(7);
	// No file is ever written at this path. The load can only succeed if bundling put ext inside
	// big.res instead of storing a reference.
	ext->set_path("res://gone.res");
	// A negative number also checks that the sign survives the swapped byte order.
	Ref<RoundTripItem> main = item(-3);
	main->ext = ext;
	main->sub = item(4);
	ASSERT_EQ(ResourceSaver::save("res://big.res", main,
					  ResourceSaver::FLAG_SAVE_BIG_ENDIAN | ResourceSaver::FLAG_BUNDLE_RESOURCES),
			OK);
	ext.unref();
	main.unref();
	Ref<RoundTripItem> loaded = ResourceLoader::load("res://big.res");
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->value, -3);
	ASSERT_TRUE(Ref<RoundTripItem>(loaded->ext).is_valid());
	EXPECT_EQ(Ref<RoundTripItem>(loaded->ext)->value, 7);
	ASSERT_TRUE(Ref<RoundTripItem>(loaded->sub).is_valid());
	EXPECT_EQ(Ref<RoundTripItem>(loaded->sub)->value, 4);
}

TEST_F(ResourceRoundTripTest, StagedLoadEntersTheCache) {
	ASSERT_EQ(ResourceSaver::save("res://staged.res", item(9)), OK);
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://staged.res");
	ASSERT_TRUE(ril.is_valid());
	// For a staged load the end of the file is the success result, so wait returns ERR_FILE_EOF
	// and not OK.
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	Ref<RoundTripItem> res = ril->get_resource();
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(res->value, 9);
	EXPECT_EQ(res->get_path(), "res://staged.res");
	ril.unref();
	// The staged loader is gone by now; the cache finds the resource because res still holds it.
	EXPECT_EQ(ResourceLoader::load("res://staged.res"), Ref<Resource>(res));
}

TEST_F(ResourceRoundTripTest, ReloadOverTheCachedResource) {
	ASSERT_EQ(ResourceSaver::save("res://r.res", item(1)), OK);
	Ref<RoundTripItem> loaded = ResourceLoader::load("res://r.res");
	ASSERT_TRUE(loaded.is_valid());
	// A different, pathless item overwrites the file, so the cached object keeps value 1 until it
	// is reloaded.
	ASSERT_EQ(ResourceSaver::save("res://r.res", item(2)), OK);
	// The reload copies the stored properties into the existing object, so references held
	// elsewhere see the new value and the cache entry stays the same.
	loaded->reload_from_disk();
	EXPECT_EQ(loaded->value, 2);
	EXPECT_EQ(loaded->get_path(), "res://r.res");
	EXPECT_EQ(ResourceLoader::load("res://r.res"), Ref<Resource>(loaded));
	// Saving the cached resource itself over its own file keeps it in the cache.
	loaded->value = 3;
	ASSERT_EQ(ResourceSaver::save("res://r.res", loaded, ResourceSaver::FLAG_CHANGE_PATH), OK);
	EXPECT_EQ(loaded->get_path(), "res://r.res");
	EXPECT_EQ(ResourceLoader::load("res://r.res"), Ref<Resource>(loaded));
	// Bypassing the cache reads the file itself; a cached load would return the object that was
	// just changed in memory and prove nothing about the save.
	Ref<RoundTripItem> fresh = ResourceLoader::load("res://r.res", "", true);
	ASSERT_TRUE(fresh.is_valid());
	EXPECT_EQ(fresh->value, 3);
}

TEST_F(ResourceRoundTripTest, RemapAndImportFilesRedirectToBinaryFiles) {
	ASSERT_EQ(ResourceSaver::save("res://real.res", item(11)), OK);
	// Only the remap file is written; alias.res itself does not exist. The load reads real.res but
	// the result carries the path that was asked for.
	dir.write("alias.res.remap", "[remap]\npath=\"res://real.res\"\n");
	Ref<RoundTripItem> via_remap = ResourceLoader::load("res://alias.res");
	ASSERT_TRUE(via_remap.is_valid());
	EXPECT_EQ(via_remap->value, 11);
	EXPECT_EQ(via_remap->get_path(), "res://alias.res");
	EXPECT_TRUE(ResourceLoader::exists("res://alias.res"));

	ASSERT_EQ(ResourceSaver::save("res://imported.res", item(12)), OK);
	// The content is never decoded as an image. The loader follows the path in the .import file
	// next to it, which leads to a binary resource.
	dir.write("icon.png", "not really an image");
	dir.write("icon.png.import", "[remap]\nimporter=\"x\"\ntype=\"RoundTripItem\"\npath=\"res://imported.res\"\n");
	Ref<RoundTripItem> via_import = ResourceLoader::load("res://icon.png");
	ASSERT_TRUE(via_import.is_valid());
	EXPECT_EQ(via_import->value, 12);
	EXPECT_EQ(via_import->get_path(), "res://icon.png");
	EXPECT_TRUE(ResourceLoader::exists("res://icon.png"));
	EXPECT_EQ(importer->get_resource_type("res://icon.png"), "RoundTripItem");

	// The converted file's dependencies are the asset's.
	Ref<RoundTripItem> ext = item(13);
	ASSERT_EQ(ResourceSaver::save("res://ext.res", ext), OK);
	ext->set_path("res://ext.res");
	Ref<RoundTripItem> converted = item(14);
	converted->ext = ext;
	ASSERT_EQ(ResourceSaver::save("res://imported2.res", converted), OK);
	// Here the asset itself is missing and the .import file alone is enough to list dependencies,
	// which are read from imported2.res.
	dir.write("icon2.png.import", "[remap]\ntype=\"RoundTripItem\"\npath=\"res://imported2.res\"\n");
	List<String> deps;
	ResourceLoader::get_dependencies("res://icon2.png", &deps);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(deps.front()->get(), "res://ext.res");
}

TEST_F(ResourceRoundTripTest, FilesOutsideTheProject) {
	// Without an application name the user directory is the project directory, so
	// "user://" files are real files of the test directory.
	Ref<RoundTripItem> main = item(21);
	main->sub = item(22);
	ASSERT_EQ(ResourceSaver::save("user://u.res", main), OK);
	EXPECT_TRUE(dir.exists("u.res"));
	TempDir elsewhere;
	const String absolute = String::utf8((elsewhere / "a.res").c_str());
	ASSERT_EQ(ResourceSaver::save(absolute, main), OK);
	// Dropping main leaves the files as the source of the values checked below.
	main.unref();

	for (const String &path : { String("user://u.res"), absolute }) {
		Ref<RoundTripItem> loaded = ResourceLoader::load(path);
		ASSERT_TRUE(loaded.is_valid());
		EXPECT_EQ(loaded->value, 21);
		EXPECT_EQ(loaded->get_path(), path);
		Ref<RoundTripItem> sub = loaded->sub;
		ASSERT_TRUE(sub.is_valid());
		EXPECT_EQ(sub->value, 22);
		EXPECT_EQ(sub->get_path(), path + "::1");
		// The value is changed in memory only. A reload that did read the file would bring back
		// 21, so 0 shows that nothing was read.
		loaded->value = 0;
		loaded->reload_from_disk(); // only project files are reloaded
		EXPECT_EQ(loaded->value, 0);
	}
}

TEST_F(ResourceRoundTripTest, RelativeReferencesFromEveryKindOfTarget) {
	// Saving does not create missing directories, so the subdirectory must exist first.
	mkdir((dir / "sub").c_str(), 0700);
	Ref<RoundTripItem> ext = item(5);
	ASSERT_EQ(ResourceSaver::save("res://sub/ext.res", ext), OK);
	ext->set_path("res://sub/ext.res");
	Ref<RoundTripItem> main = item(1);
	main->ext = ext;
	TempDir elsewhere;
	const String absolute = String::utf8((elsewhere / "a.res").c_str());
	// Only a file inside the project can refer to another one by a relative path.
	const struct {
		String target;
		String dependency;
	} rows[] = {
		{ "res://sub/m.res", "ext.res" },
		{ "res://m.res", "sub/ext.res" },
		{ "user://u.res", "res://sub/ext.res" },
		{ absolute, "res://sub/ext.res" },
	};
	for (const auto &row : rows) {
		ASSERT_EQ(ResourceSaver::save(row.target, main, ResourceSaver::FLAG_RELATIVE_PATHS), OK);
		List<String> deps;
		ResourceLoader::get_dependencies(row.target, &deps);
		ASSERT_EQ(deps.size(), 1);
		EXPECT_EQ(deps.front()->get(), row.dependency);
		// Skipping the cache applies to the requested file. Its dependency still comes from the
		// cache, which is why loaded->ext is the very object the test holds.
		Ref<RoundTripItem> loaded = ResourceLoader::load(row.target, "", true);
		ASSERT_TRUE(loaded.is_valid());
		EXPECT_EQ(loaded->ext, Ref<Resource>(ext));
	}
}

TEST_F(ResourceRoundTripTest, FailuresAreReportedAndReleaseTheirPaths) {
	// Collects the error reports that the failures below raise, so that they can be checked by
	// their text.
	ReportCapture capture;
	EXPECT_NE(ResourceSaver::save("res://nodir/x.res", item(1)), OK);
	EXPECT_FALSE(dir.exists("nodir"));
	// No saver handles this extension, so the save is refused before a file is created.
	EXPECT_EQ(ResourceSaver::save("res://x.unknown", item(1)), ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE(dir.exists("x.unknown"));

	// Two files that refer to each other: the inner load of the first is refused, which
	// with the abort flag on fails both.
	Ref<RoundTripItem> a = item(1);
	Ref<RoundTripItem> b = item(2);
	// Both paths are set before the first save, so each file stores a reference to the other
	// instead of embedding it.
	a->set_path("res://a.res");
	b->set_path("res://b.res");
	a->ext = b;
	b->ext = a;
	ASSERT_EQ(ResourceSaver::save("res://a.res", a), OK);
	ASSERT_EQ(ResourceSaver::save("res://b.res", b), OK);
	// The two items hold each other. Without breaking the cycle they would never be freed, and the
	// load below would find them in the cache instead of reading the files.
	a->ext.unref();
	b->ext.unref();
	a.unref();
	b.unref();
	Error err = OK;
	EXPECT_TRUE(ResourceLoader::load("res://a.res", "", false, &err).is_null());
	EXPECT_EQ(err, ERR_FILE_MISSING_DEPENDENCIES);
	EXPECT_TRUE(capture.has_condition("Condition \"!success\" is true. Returned: RES()"));
	// A path still marked as loading, or left in the cache, would affect later loads of the same
	// file, so a failed load has to clear both.
	EXPECT_FALSE(ResourceLoader::is_loading("res://a.res"));
	EXPECT_FALSE(ResourceLoader::is_loading("res://b.res"));
	EXPECT_FALSE(LoadedResourceCache::has("res://a.res"));
	EXPECT_FALSE(LoadedResourceCache::has("res://b.res"));

	// A cut file, loaded at once or in stages.
	const std::string bytes = dir.read("a.res");
	dir.write("cut.res", bytes.substr(0, bytes.size() / 2));
	err = OK;
	EXPECT_TRUE(ResourceLoader::load("res://cut.res", "", false, &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CORRUPT);
	// Opening the cut file in stages succeeds; the damage shows up only when wait runs the stages.
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://cut.res");
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(ril->wait(), ERR_FILE_CORRUPT);
	EXPECT_TRUE(ril->get_resource().is_null());
	ril.unref();
	EXPECT_FALSE(ResourceLoader::is_loading("res://cut.res"));
	EXPECT_FALSE(LoadedResourceCache::has("res://cut.res"));
	// A missing file fails earlier than a cut one: there is no staged loader at all.
	EXPECT_TRUE(ResourceLoader::load_interactive("res://missing.res").is_null());
	EXPECT_FALSE(ResourceLoader::is_loading("res://missing.res"));
}

TEST_F(ResourceRoundTripTest, PackedDataInABigEndianFile) {
	Ref<PackedDataContainer> pack;
	pack.create_new();
	Dictionary d;
	d["a"] = 1;
	Array list;
	list.push_back("x");
	list.push_back(2.5);
	d["b"] = list;
	ASSERT_EQ(pack->pack(d), OK);
	ASSERT_EQ(ResourceSaver::save("res://pack.res", pack, ResourceSaver::FLAG_SAVE_BIG_ENDIAN), OK);
	pack.unref();
	Ref<PackedDataContainer> back = ResourceLoader::load("res://pack.res", "PackedDataContainer");
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->size(), 2);
	bool valid = false;
	EXPECT_EQ(int(back->get_keyed("a", &valid)), 1);
	EXPECT_TRUE(valid);
	// A nested container is not unpacked into an Array. It comes back as a reference object that
	// reads its elements from the packed data, with the index as key.
	Ref<PackedDataContainerRef> inner = Ref<PackedDataContainerRef>::from_variant(back->get_keyed("b", &valid));
	ASSERT_TRUE(valid);
	ASSERT_TRUE(inner.is_valid());
	EXPECT_EQ(inner->size(), 2);
	EXPECT_EQ(String(inner->get_keyed(0, &valid)), "x");
	EXPECT_EQ(double(inner->get_keyed(1, &valid)), 2.5);
}

TEST_F(ResourceRoundTripTest, TranslatedVariantsFollowTheServerLocale) {
	// Creating the server also makes it the singleton, through which the loader learns the locale.
	TranslationServer *server = new_object<TranslationServer>();
	ASSERT_EQ(TranslationServer::get_singleton(), server);
	ASSERT_EQ(ResourceSaver::save("res://greet.res", item(1)), OK);
	ASSERT_EQ(ResourceSaver::save("res://greet_de.res", item(2)), OK);
	ASSERT_EQ(ResourceSaver::save("res://greet_fr.res", item(3)), OK);
	Dictionary remaps;
	Array entries;
	entries.push_back("res://greet_de.res:de");
	// Each entry is a path, a colon and a locale. The space before "fr" is deliberate input: the
	// entry must still match.
	entries.push_back("res://greet_fr.res: fr");
	remaps["res://greet.res"] = entries;
	settings->set_setting("locale/translation_remaps", remaps);
	// The table is built from the project setting, so the setting has to be in place first.
	ResourceLoader::load_translation_remap_table();

	// There is no variant for de_AT, so the one for its language, de, is used. The path stays that
	// of the original file, which is also the cache key.
	server->set_locale("de_AT");
	Ref<RoundTripItem> greet = ResourceLoader::load("res://greet.res");
	ASSERT_TRUE(greet.is_valid());
	EXPECT_EQ(greet->value, 2);
	EXPECT_EQ(greet->get_path(), "res://greet.res");

	// A new locale reloads it in place from the new variant.
	server->set_locale("fr");
	EXPECT_EQ(greet->value, 3);
	EXPECT_EQ(ResourceLoader::load("res://greet.res"), Ref<Resource>(greet));
	// No entry matches "en", so the reload goes back to the original file with value 1.
	server->set_locale("en");
	EXPECT_EQ(greet->value, 1);

	// A staged load through the remap is reloaded the same way.
	greet.unref();
	server->set_locale("de");
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://greet.res");
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	greet = ril->get_resource();
	ril.unref();
	ASSERT_TRUE(greet.is_valid());
	EXPECT_EQ(greet->value, 2);
	EXPECT_EQ(greet->get_path(), "res://greet.res");
	server->set_locale("fr_FR");
	EXPECT_EQ(greet->value, 3);

	greet.unref();
	server->clear();
	// The remap table is static and would otherwise redirect loads in later tests.
	ResourceLoader::clear_translation_remaps();
	free_object(server);
}

// The child exits with 0 only if each step held. The missing file in the list is skipped without
// failing the call, so one translation is loaded. The locale de_CH falls back to the "de"
// catalogue, and a message without a translation, "Bye", is returned unchanged.
TEST_F(ResourceRoundTripTest, TranslationCatalogueFromTheSettings) {
	// Registering the catalogue class adds its file extension for the whole process, which
	// other tests list: it is done in a child process.
	EXPECT_EXIT(
			{
				ClassDB::register_class<Translation>();
				TranslationServer *server = new_object<TranslationServer>();
				Ref<Translation> catalogue;
				catalogue.create_new();
				catalogue->set_locale("de");
				catalogue->add_message("Hello", "Hallo");
				bool ok = ResourceSaver::save("res://de.res", catalogue) == OK;
				catalogue.unref();
				PoolStringArray list;
				list.push_back("res://de.res");
				list.push_back("res://missing.res");
				settings->set_setting("locale/translations", list);
				server->set_locale("de_CH");
				ReportCapture capture;
				ok = ok && server->load_translations_from_setting("locale/translations");
				ok = ok && server->get_translation_count() == 1;
				ok = ok && server->translate("Hello") == StringName("Hallo");
				ok = ok && server->translate("Bye") == StringName("Bye");
				exit(ok ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
}

TEST_F(ResourceRoundTripTest, ThreadsLoadingOneFileEachGetItWhole) {
	Ref<RoundTripItem> ext = item(5);
	ASSERT_EQ(ResourceSaver::save("res://ext.res", ext), OK);
	ext->set_path("res://ext.res");
	Ref<RoundTripItem> inner = item(2);
	inner->ext = ext;
	Ref<RoundTripItem> main = item(1);
	main->sub = inner;
	main->ext = ext;
	ASSERT_EQ(ResourceSaver::save("res://main.res", main), OK);
	// With all three released, the cache holds none of them when the threads start, so the first
	// loads really read the files.
	main.unref();
	inner.unref();
	ext.unref();

	// Each thread drops what it loaded at once, so the files are loaded again and again
	// while other threads find them cached or half-way through their own load.
	struct Tally {
		int incomplete = 0;
	} tally;
	ReportCapture capture;
	Thread threads[4];
	for (Thread &t : threads) {
		t.start(
				[](void *p_userdata) {
					Tally *tally = static_cast<Tally *>(p_userdata);
					// Four threads make 200 loads each, 800 in all. The references are local to
					// the loop body, so each pass drops them before the next load.
					for (int i = 0; i < 200; i++) {
						Ref<RoundTripItem> r = ResourceLoader::load("res://main.res");
						Ref<RoundTripItem> sub = r.is_valid() ? Ref<RoundTripItem>(r->sub) : Ref<RoundTripItem>();
						Ref<RoundTripItem> ext = r.is_valid() ? Ref<RoundTripItem>(r->ext) : Ref<RoundTripItem>();
						// The null checks come first, so the values are read only from resources
						// that are there.
						if (sub.is_null() || ext.is_null() || sub->value != 2 || ext->value != 5 || Ref<RoundTripItem>(sub->ext).is_null()) {
							// The addition must be atomic because several threads may count at
							// once. Relaxed order is enough, since the total is read only after
							// the threads have been joined.
							__atomic_add_fetch(&tally->incomplete, 1, __ATOMIC_RELAXED);
						}
					}
				},
				&tally);
	}
	// Joining first means that neither the tally nor the captured reports can change while they
	// are read below.
	for (Thread &t : threads) {
		t.wait_to_finish();
	}
	EXPECT_EQ(tally.incomplete, 0);
	// Two threads making the same file's resource at once: the later one cannot take the
	// path, and says so.
	for (const ReportCapture::Report &r : capture.reports) {
		EXPECT_EQ(r.condition, "Condition \"exists\" is true.");
	}
}
