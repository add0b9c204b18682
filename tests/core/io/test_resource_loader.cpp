#include "core/io/resource_loader.h"

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/pool_arrays.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "tests/core/io/resource_test_formats.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

void register_loader_test_classes();

class LoaderTestEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_virtual_class<ResourceInteractiveLoader>();
		ClassDB::register_class<ResourceInteractiveLoaderDefault>();
		ClassDB::register_class<ResourceFormatLoader>();
		ClassDB::register_class<ResourceFormatLoaderTestText>();
		register_loader_test_classes();
	}
};

const ::testing::Environment *const loader_test_environment =
		::testing::AddGlobalTestEnvironment(new LoaderTestEnvironment);

String test_locale;
String current_test_locale() {
	return test_locale;
}

// A script instance that answers a fixed set of methods with fixed values.
class FixedAnswerInstance : public ScriptInstance {
public:
	Dictionary answers;

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &p_method) const override { return answers.has(String(p_method)); }
	using ScriptInstance::call;
	Variant call(const StringName &p_method, const Variant **, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		return answers.get(String(p_method), Variant());
	}
	void call_all_levels(const StringName &, const Variant **, int) override {}
	void call_all_levels_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	RefPtr get_script() const override { return RefPtr(); }
};

// Staged loading in three stages; fails with fail_with at stage fail_at when set.
class StagedTestLoader : public ResourceInteractiveLoader {
	ZARVO_CLASS(StagedTestLoader, ResourceInteractiveLoader);

public:
	int stage = 0;
	int fail_at = -1;
	Error fail_with = ERR_FILE_CORRUPT;
	String local_path;
	bool translation_remapped = false;
	Ref<Resource> resource;

	void set_local_path(const String &p_local_path) override { local_path = p_local_path; }
	Ref<Resource> get_resource() override { return resource; }
	Error poll() override {
		if (stage == fail_at) {
			return fail_with;
		}
		if (stage == 3) {
			return ERR_FILE_EOF;
		}
		stage++;
		if (stage == 3) {
			Ref<ResourceTestItem> item;
			item.create_new();
			item->value = 33;
			resource = item;
		}
		return OK;
	}
	int get_stage() const override { return stage; }
	int get_stage_count() const override { return 3; }
	void set_translation_remapped(bool p_remapped) override { translation_remapped = p_remapped; }
};

class ResourceFormatLoaderTestStaged : public ResourceFormatLoader {
	ZARVO_CLASS(ResourceFormatLoaderTestStaged, ResourceFormatLoader);

public:
	int fail_at = -1;
	Ref<StagedTestLoader> last;

	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path, Error *r_error) override {
		(void)p_path;
		(void)p_original_path;
		if (r_error) {
			*r_error = OK;
		}
		Ref<StagedTestLoader> ril;
		ril.create_new();
		ril->fail_at = fail_at;
		last = ril;
		return ril;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("stg"); }
};

// The project directory with a settings store, and the text format registered.
class ResourceLoaderTest : public ::testing::Test {
protected:
	TempDir dir;
	ProjectSettings *settings = nullptr;
	Ref<ResourceFormatLoaderTestText> text_loader;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		settings->set_resource_path(dir.path().c_str());
		text_loader.create_new();
		ResourceLoader::add_resource_format_loader(text_loader);
		test_locale = String();
		ResourceLoader::set_locale_func(&current_test_locale);
	}

	void TearDown() override {
		while (ResourceLoader::get_loader_count()) {
			ResourceLoader::remove_resource_format_loader(ResourceLoader::get_loader(0));
		}
		text_loader.unref();
		ResourceLoader::clear_path_remaps();
		ResourceLoader::clear_translation_remaps();
		ResourceLoader::set_locale_func(nullptr);
		test_locale = String();
		free_object(settings);
	}

	void write(const std::string &p_name, int p_value) const { dir.write(p_name, "value=" + std::to_string(p_value) + "\n"); }

	static int value_of(const Ref<Resource> &p_res) {
		Ref<ResourceTestItem> item = p_res;
		return item.is_valid() ? item->value : -1;
	}
};

} // namespace

TEST_F(ResourceLoaderTest, TableRefusesNullFullAndUnknownLoaders) {
	ReportCapture capture;
	ResourceLoader::add_resource_format_loader(Ref<ResourceFormatLoader>());
	EXPECT_EQ(capture.last().condition, "Condition \"p_format_loader.is_null()\" is true.");
	ResourceLoader::remove_resource_format_loader(Ref<ResourceFormatLoader>());
	EXPECT_EQ(capture.last().condition, "Condition \"p_format_loader.is_null()\" is true.");

	Ref<ResourceFormatLoaderTestText> stranger;
	stranger.create_new();
	ResourceLoader::remove_resource_format_loader(stranger);
	EXPECT_EQ(capture.last().condition, "Condition \"i >= loader_count\" is true.");
	EXPECT_EQ(ResourceLoader::get_loader_count(), 1);

	// One loader may hold several slots; the table stops at 64.
	while (ResourceLoader::get_loader_count() < ResourceLoader::MAX_LOADERS) {
		ResourceLoader::add_resource_format_loader(stranger);
	}
	const size_t before = capture.count();
	ResourceLoader::add_resource_format_loader(stranger);
	ASSERT_EQ(capture.count(), before + 1);
	EXPECT_EQ(capture.last().condition, "Condition \"loader_count >= MAX_LOADERS\" is true.");
	EXPECT_EQ(ResourceLoader::get_loader_count(), 64);

	// Removing takes the first slot holding the loader and closes the gap.
	ResourceLoader::remove_resource_format_loader(text_loader);
	EXPECT_EQ(ResourceLoader::get_loader_count(), 63);
	EXPECT_EQ(ResourceLoader::get_loader(0).ptr(), stranger.ptr());
}

TEST_F(ResourceLoaderTest, RelativePathLoadsUnderResAndIsCached) {
	write("icon.tst", 4);
	Ref<Resource> first;
	{
		PrintCapture print;
		Error err = FAILED;
		first = ResourceLoader::load("icon.tst", "", false, &err);
		EXPECT_EQ(err, OK);
		EXPECT_TRUE(print.has("Loading resource: res://icon.tst"));
	}
	ASSERT_TRUE(first.is_valid());
	EXPECT_EQ(value_of(first), 4);
	EXPECT_EQ(text_of(first->get_path()), "res://icon.tst");
	EXPECT_EQ(text_of(text_loader->last_original_path), "res://icon.tst");
	EXPECT_EQ(LoadedResourceCache::get("res://icon.tst"), first.ptr());

	// A cache hit: the same object, OK, and no loading line.
	PrintCapture print;
	Error err = FAILED;
	Ref<Resource> again = ResourceLoader::load("res://icon.tst", "", false, &err);
	EXPECT_EQ(again.ptr(), first.ptr());
	EXPECT_EQ(err, OK);
	EXPECT_TRUE(print.lines.empty());
	EXPECT_EQ(text_loader->loads, 1);
	EXPECT_FALSE(ResourceLoader::is_loading("res://icon.tst"));
}

TEST_F(ResourceLoaderTest, NoCacheLoadGivesAPathlessNewObject) {
	write("a.tst", 1);
	Ref<Resource> cached = ResourceLoader::load("res://a.tst");
	Ref<Resource> fresh1 = ResourceLoader::load("res://a.tst", "", true);
	Ref<Resource> fresh2 = ResourceLoader::load("res://a.tst", "", true);
	ASSERT_TRUE(fresh1.is_valid() && fresh2.is_valid());
	EXPECT_NE(fresh1.ptr(), cached.ptr());
	EXPECT_NE(fresh1.ptr(), fresh2.ptr());
	EXPECT_EQ(text_of(fresh1->get_path()), "");
	EXPECT_EQ(LoadedResourceCache::get("res://a.tst"), cached.ptr());

	// After the cached object drops its path, a load reads the file again.
	cached->set_path("");
	Ref<Resource> reloaded = ResourceLoader::load("res://a.tst");
	EXPECT_NE(reloaded.ptr(), cached.ptr());
	EXPECT_EQ(text_loader->loads, 4);
}

TEST_F(ResourceLoaderTest, SameThreadReentryIsRefusedAndTheOuterLoadGoesOn) {
	dir.write("self.tst", "value=2\ndep=res://self.tst\n");
	ReportCapture capture;
	Error err = FAILED;
	Ref<Resource> res = ResourceLoader::load("res://self.tst", "", false, &err);
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_TRUE(Ref<ResourceTestItem>(res)->sub.is_null());
	EXPECT_EQ(text_loader->last_dependency_error, ERR_CANT_OPEN);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!success\" is true. Returned: RES()");
	EXPECT_EQ(capture.last().function, "load");
	EXPECT_FALSE(ResourceLoader::is_loading("res://self.tst"));
}

TEST_F(ResourceLoaderTest, PluginSelectionOrderAndFailures) {
	write("a.tst", 1);
	Ref<ResourceFormatLoaderTestText> second;
	second.create_new();
	second->tag = "B";
	ResourceLoader::add_resource_format_loader(second);

	// The lower slot first; a failing loader passes the path on.
	text_loader->fail_with = ERR_FILE_CORRUPT;
	Ref<Resource> res = ResourceLoader::load("res://a.tst");
	EXPECT_EQ(value_of(res), 1);
	EXPECT_EQ(text_loader->loads, 1);
	EXPECT_EQ(second->loads, 1);
	res.unref();

	// All recognising loaders fail: the error of the last one.
	second->fail_with = ERR_FILE_UNRECOGNIZED;
	{
		ReportCapture capture;
		Error err = OK;
		EXPECT_TRUE(ResourceLoader::load("res://a.tst", "", false, &err).is_null());
		EXPECT_EQ(err, ERR_FILE_UNRECOGNIZED);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"found\" is true. Returned: RES()");
	}
	// No loader recognises the path: the initial error.
	{
		ReportCapture capture;
		Error err = OK;
		EXPECT_TRUE(ResourceLoader::load("res://a.none", "", false, &err).is_null());
		EXPECT_EQ(err, ERR_CANT_OPEN);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: RES()");
	}

	// A loader added at the front is asked before the others; case is ignored.
	text_loader->fail_with = OK;
	second->fail_with = OK;
	Ref<ResourceFormatLoaderTestText> front;
	front.create_new();
	front->extension = "TST";
	ResourceLoader::add_resource_format_loader(front, true);
	res = ResourceLoader::load("res://a.tst", "", true);
	EXPECT_EQ(front->loads, 1);
	EXPECT_EQ(text_loader->loads, 2);

	// The type hint narrows the loaders to those handling the type.
	ReportCapture capture;
	EXPECT_TRUE(ResourceLoader::load("res://a.tst", "Texture", true).is_null());
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: RES()");

	List<String> deps;
	ResourceLoader::get_dependencies("a.tst", &deps);
	std::vector<std::string> got;
	for (List<String>::Element *E = deps.front(); E; E = E->next()) {
		got.push_back(text_of(E->get()));
	}
	EXPECT_EQ(got, (std::vector<std::string>{ "A:res://a.tst", "A:res://a.tst", "B:res://a.tst" }));

	List<String> extensions;
	ResourceLoader::get_recognized_extensions_for_type("Resource", &extensions);
	EXPECT_EQ(extensions.size(), 3);
}

TEST_F(ResourceLoaderTest, ExistsAsksTheCacheThenTheRecognisingLoaders) {
	write("a.tst", 1);
	EXPECT_TRUE(ResourceLoader::exists("res://a.tst"));
	EXPECT_FALSE(ResourceLoader::exists("res://b.tst"));
	EXPECT_FALSE(ResourceLoader::exists("res://a.tst", "Texture"));
	Ref<Resource> res = ResourceLoader::load("a.tst");
	::remove((dir / "a.tst").c_str());
	EXPECT_TRUE(ResourceLoader::exists("a.tst"));
	EXPECT_FALSE(ResourceLoader::is_loading("res://a.tst"));
}

// Loads its own path from its destructor, while its count is already 0 and its cache
// entry still names it.
class ResourceTestDying : public Resource {
	ZARVO_CLASS(ResourceTestDying, Resource);

public:
	static Ref<Resource> loaded_while_dying;
	static Ref<ResourceInteractiveLoader> staged_while_dying;

	~ResourceTestDying() override {
		loaded_while_dying = ResourceLoader::load(get_path());
		staged_while_dying = ResourceLoader::load_interactive(get_path());
	}
};
Ref<Resource> ResourceTestDying::loaded_while_dying;
Ref<ResourceInteractiveLoader> ResourceTestDying::staged_while_dying;

namespace {

void register_loader_test_classes() {
	ClassDB::register_class<ResourceTestDying>();
	ClassDB::register_class<StagedTestLoader>();
	ClassDB::register_class<ResourceFormatLoaderTestStaged>();
}

} // namespace

TEST_F(ResourceLoaderTest, ACachedResourceBeingDestroyedCountsAsNotCached) {
	write("a.tst", 6);
	{
		Ref<ResourceTestDying> dying;
		dying.create_new();
		dying->set_path("res://a.tst");
	}
	// The load made a new object, which now holds the entry that the dying one left.
	Ref<Resource> loaded = ResourceTestDying::loaded_while_dying;
	ResourceTestDying::loaded_while_dying.unref();
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(value_of(loaded), 6);
	EXPECT_EQ(LoadedResourceCache::get("res://a.tst"), loaded.ptr());

	// The staged load found the new object in the cache, not the dying one.
	Ref<ResourceInteractiveLoader> staged = ResourceTestDying::staged_while_dying;
	ResourceTestDying::staged_while_dying.unref();
	ASSERT_TRUE(staged.is_valid());
	EXPECT_EQ(staged->get_resource().ptr(), loaded.ptr());
}

TEST_F(ResourceLoaderTest, StagedLoadOfACachedPathHoldsThePathUntilReleased) {
	write("a.tst", 1);
	Ref<Resource> cached = ResourceLoader::load("res://a.tst");
	Ref<ResourceInteractiveLoader> ril;
	{
		PrintCapture print;
		ril = ResourceLoader::load_interactive("a.tst");
		EXPECT_TRUE(print.has("Loading resource: res://a.tst (cached)"));
	}
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(text_of(ril->get_class()), "ResourceInteractiveLoaderDefault");
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	EXPECT_EQ(ril->get_stage(), 1);
	EXPECT_EQ(ril->get_stage_count(), 1);
	EXPECT_EQ(ril->get_resource().ptr(), cached.ptr());
	EXPECT_TRUE(ril->has_method("poll") && ril->has_method("wait") && ril->has_method("get_stage_count"));

	{
		ReportCapture capture;
		EXPECT_TRUE(ResourceLoader::load("res://a.tst").is_null());
		EXPECT_EQ(capture.last().condition, "Condition \"!success\" is true. Returned: RES()");
		EXPECT_TRUE(ResourceLoader::load_interactive("res://a.tst").is_null());
		EXPECT_EQ(capture.last().condition, "Condition \"!success\" is true. Returned: RES()");
	}
	ril.unref();
	EXPECT_EQ(ResourceLoader::load("res://a.tst").ptr(), cached.ptr());
}

TEST_F(ResourceLoaderTest, StagedLoadThroughTheRegistry) {
	Ref<ResourceFormatLoaderTestStaged> staged;
	staged.create_new();
	ResourceLoader::add_resource_format_loader(staged);

	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://level.stg");
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(text_of(staged->last->local_path), "res://level.stg");
	EXPECT_TRUE(ResourceLoader::is_loading("res://level.stg"));
	EXPECT_EQ(ril->poll(), OK);
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	EXPECT_EQ(value_of(ril->get_resource()), 33);
	// The registry leaves the path to the staged loader.
	EXPECT_EQ(text_of(ril->get_resource()->get_path()), "");
	ril.unref();
	staged->last.unref();
	EXPECT_FALSE(ResourceLoader::is_loading("res://level.stg"));

	// A file format that only stages: the default load polls it to the end.
	Error err = FAILED;
	Ref<Resource> res = ResourceLoader::load("res://level.stg", "", false, &err);
	EXPECT_EQ(err, OK);
	EXPECT_EQ(value_of(res), 33);
	EXPECT_EQ(text_of(res->get_path()), "res://level.stg");
	res.unref();

	// A failing stage: one report, the stage's error, no resource.
	staged->fail_at = 2;
	{
		ReportCapture capture;
		err = OK;
		EXPECT_TRUE(ResourceLoader::load("res://other.stg", "", false, &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"err != OK\" is true. Returned: RES()");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"found\" is true. Returned: RES()");
	}
	staged->last.unref();

	ReportCapture capture;
	EXPECT_TRUE(ResourceLoader::load_interactive("res://x.none").is_null());
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: Ref<ResourceInteractiveLoader>()");
	text_loader->fail_with = ERR_FILE_CORRUPT;
	EXPECT_TRUE(ResourceLoader::load_interactive("res://x.tst").is_null());
	EXPECT_EQ(capture.last().condition, "Condition \"found\" is true. Returned: Ref<ResourceInteractiveLoader>()");
	EXPECT_FALSE(ResourceLoader::is_loading("res://x.tst"));
}

TEST_F(ResourceLoaderTest, ScriptedLoadAnswersAndALoaderWithoutEitherLoad) {
	Ref<ResourceFormatLoader> scripted;
	scripted.create_new();
	FixedAnswerInstance *instance = new_object<FixedAnswerInstance>();
	PoolStringArray exts;
	exts.push_back("scr");
	instance->answers["get_recognized_extensions"] = exts;
	instance->answers["load"] = 7;
	instance->answers["handles_type"] = true;
	instance->answers["get_resource_type"] = "ResourceTestItem";
	scripted->set_script_instance(instance);
	ResourceLoader::add_resource_format_loader(scripted);

	EXPECT_TRUE(scripted->recognize_path("res://a.SCR"));
	EXPECT_TRUE(scripted->handles_type("Anything"));
	EXPECT_EQ(text_of(scripted->get_resource_type("res://a.scr")), "ResourceTestItem");
	Error err = OK;
	EXPECT_TRUE(scripted->load("res://a.scr", "", &err).is_null());
	EXPECT_EQ(int(err), 7);

	// Without a "load" of its own the plug-in implements neither form: refused, not an
	// endless bounce between the two defaults.
	instance->answers.erase("load");
	ReportCapture capture;
	err = OK;
	EXPECT_TRUE(scripted->load("res://a.scr", "", &err).is_null());
	EXPECT_EQ(err, ERR_UNAVAILABLE);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().message, "The format loader implements neither load nor load_interactive.");
}

TEST_F(ResourceLoaderTest, FinalizeReportsPathsStillLoading) {
	EXPECT_TRUE(ResourceLoader::enter_loading_map("res://stuck.tst"));
	EXPECT_FALSE(ResourceLoader::enter_loading_map("res://stuck.tst"));
	ReportCapture capture;
	ResourceLoader::finalize();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Exited while resource is being loaded: res://stuck.tst");
	EXPECT_TRUE(ResourceLoader::enter_loading_map("res://stuck.tst"));
	ResourceLoader::leave_loading_map("res://stuck.tst");
	EXPECT_FALSE(ResourceLoader::is_loading("res://stuck.tst"));
}

TEST_F(ResourceLoaderTest, OtherThreadsMayLoadAPathThisThreadIsLoading) {
	write("a.tst", 1);
	ASSERT_TRUE(ResourceLoader::enter_loading_map("res://a.tst"));
	struct Result {
		Ref<Resource> res;
	} result;
	Thread thread;
	thread.start(
			[](void *p_userdata) { static_cast<Result *>(p_userdata)->res = ResourceLoader::load("res://a.tst"); }, &result);
	thread.wait_to_finish();
	EXPECT_EQ(value_of(result.res), 1);
	ResourceLoader::leave_loading_map("res://a.tst");
}
