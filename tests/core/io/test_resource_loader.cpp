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

// The environment below needs this early, but the body has to wait until ResourceTestDying, the
// last class it registers, is complete.
void register_loader_test_classes();

class LoaderTestEnvironment : public ::testing::Environment {
public:
	// Called once by GoogleTest before the first test; the registrations are not repeated per
	// fixture, and bases come before derived classes.
	void SetUp() override {
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_virtual_class<ResourceInteractiveLoader>();
		ClassDB::register_class<ResourceInteractiveLoaderDefault>();
		ClassDB::register_class<ResourceFormatLoader>();
		ClassDB::register_class<ResourceFormatLoaderTestText>();
		register_loader_test_classes();
	}
};

// The initialiser registers the environment before main runs, and GoogleTest deletes it
// afterwards.
const ::testing::Environment *const loader_test_environment =
		::testing::AddGlobalTestEnvironment(new LoaderTestEnvironment);

// The locale function is a plain function pointer without user data, so the locale it returns has
// to live at namespace scope, where the tests can set it.
String test_locale;
String current_test_locale() {
	return test_locale;
}

// Staged loading in three stages; fails with fail_with at stage fail_at when set.
class StagedTestLoader : public ResourceInteractiveLoader {
	ZARVO_CLASS(StagedTestLoader, ResourceInteractiveLoader);

public:
	int stage = 0;
	// Compared with the number of finished stages: 2 lets two polls succeed and fails the third,
	// while -1 matches no stage and so turns failure off.
	int fail_at = -1;
	Error fail_with = ERR_FILE_CORRUPT;
	// Finishes every stage but makes no resource.
	bool empty_result = false;
	String local_path;
	bool translation_remapped = false;
	Ref<Resource> resource;

	void set_local_path(const String &p_local_path) override { local_path = p_local_path; }
	Ref<Resource> get_resource() override { return resource; }
	// Three polls return OK and the fourth ERR_FILE_EOF, which means finished and not broken. The
	// failure check comes first and leaves stage as it is, so polling again after a failure fails
	// again.
	Error poll() override {
		if (stage == fail_at) {
			return fail_with;
		}
		if (stage == 3) {
			return ERR_FILE_EOF;
		}
		stage++;
		// The resource appears with the last stage; until then get_resource gives a null handle.
		// With empty_result the polls run through to ERR_FILE_EOF in the same way, but the handle
		// stays null.
		if (stage == 3 && !empty_result) {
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
	bool empty_result = false;
	// A second handle to the newest staged loader, for tests to inspect. It keeps that loader
	// alive, so the path is released only once both this and the caller's handle are dropped.
	Ref<StagedTestLoader> last;

	// Opens no file, so a ".stg" path need not exist on disk for a staged load to succeed.
	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path, Error *r_error) override {
		(void)p_path;
		(void)p_original_path;
		if (r_error) {
			*r_error = OK;
		}
		Ref<StagedTestLoader> ril;
		ril.create_new();
		// The settings are copied at creation: changing them on the format loader affects the next
		// staged loader, not one that is already running.
		ril->fail_at = fail_at;
		ril->empty_result = empty_result;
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
		// Removing a loader closes the gap, so slot 0 is the one to take until the table is empty.
		// A loader that holds several slots loses one per round, which the loop also covers.
		while (ResourceLoader::get_loader_count()) {
			ResourceLoader::remove_resource_format_loader(ResourceLoader::get_loader(0));
		}
		text_loader.unref();
		// The remap tables are static as well; without these calls one test's redirects would
		// apply to the paths of the next.
		ResourceLoader::clear_path_remaps();
		ResourceLoader::clear_translation_remaps();
		ResourceLoader::set_locale_func(nullptr);
		test_locale = String();
		free_object(settings);
	}

	void write(const std::string &p_name, int p_value) const { dir.write(p_name, "value=" + std::to_string(p_value) + "\n"); }

	// Gives -1 when the handle yields no ResourceTestItem, which is why the files written by the
	// tests use other numbers.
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
	// The refused removal left the table alone: the fixture's text loader is still its one entry.
	EXPECT_EQ(ResourceLoader::get_loader_count(), 1);

	// One loader may hold several slots; the table stops at 64.
	while (ResourceLoader::get_loader_count() < ResourceLoader::MAX_LOADERS) {
		// The text loader holds one slot, so the same object is added 63 times to reach 64.
		ResourceLoader::add_resource_format_loader(stranger);
	}
	// The three refusals above are already counted, so the next check compares against this number
	// and not against 1.
	const size_t before = capture.count();
	ResourceLoader::add_resource_format_loader(stranger);
	ASSERT_EQ(capture.count(), before + 1);
	EXPECT_EQ(capture.last().condition, "Condition \"loader_count >= MAX_LOADERS\" is true.");
	EXPECT_EQ(ResourceLoader::get_loader_count(), 64);

	// Removing takes the first slot holding the loader and closes the gap.
	ResourceLoader::remove_resource_format_loader(text_loader);
	EXPECT_EQ(ResourceLoader::get_loader_count(), 63);
	// The text loader was in slot 0, so the entry from slot 1 has moved down into its place.
	EXPECT_EQ(ResourceLoader::get_loader(0).ptr(), stranger.ptr());
}

TEST_F(ResourceLoaderTest, RelativePathLoadsUnderResAndIsCached) {
	write("icon.tst", 4);
	// Declared outside the block to outlive it: the cache does not keep a resource alive, and the
	// second load can only hit while this handle exists.
	Ref<Resource> first;
	{
		PrintCapture print;
		// Starts as FAILED, so that the check for OK proves that the load wrote the result.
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
	// Still one read by the text loader, so the second load was answered without touching the
	// file.
	EXPECT_EQ(text_loader->loads, 1);
	EXPECT_FALSE(ResourceLoader::is_loading("res://icon.tst"));
}

TEST_F(ResourceLoaderTest, NoCacheLoadGivesAPathlessNewObject) {
	write("a.tst", 1);
	Ref<Resource> cached = ResourceLoader::load("res://a.tst");
	// The third argument asks for a load past the cache: the cached object is neither returned nor
	// replaced, and the new one gets no path.
	Ref<Resource> fresh1 = ResourceLoader::load("res://a.tst", "", true);
	Ref<Resource> fresh2 = ResourceLoader::load("res://a.tst", "", true);
	ASSERT_TRUE(fresh1.is_valid() && fresh2.is_valid());
	EXPECT_NE(fresh1.ptr(), cached.ptr());
	EXPECT_NE(fresh1.ptr(), fresh2.ptr());
	EXPECT_EQ(text_of(fresh1->get_path()), "");
	EXPECT_EQ(LoadedResourceCache::get("res://a.tst"), cached.ptr());

	// After the cached object drops its path, a load reads the file again.
	cached->set_path("");
	// Clearing the path took the object out of the cache although its handle is still held, so
	// this load finds no entry.
	Ref<Resource> reloaded = ResourceLoader::load("res://a.tst");
	EXPECT_NE(reloaded.ptr(), cached.ptr());
	// One cached load, two uncached ones and the reload.
	EXPECT_EQ(text_loader->loads, 4);
}

TEST_F(ResourceLoaderTest, SameThreadReentryIsRefusedAndTheOuterLoadGoesOn) {
	// The file names itself as its dependency, so the text loader asks for the same path again
	// while the outer load is still running on this thread.
	dir.write("self.tst", "value=2\ndep=res://self.tst\n");
	ReportCapture capture;
	Error err = FAILED;
	Ref<Resource> res = ResourceLoader::load("res://self.tst", "", false, &err);
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(err, OK);
	// The inner load came back empty, so the dependency is missing, yet the outer resource is
	// complete and its error is OK.
	EXPECT_TRUE(Ref<ResourceTestItem>(res)->sub.is_null());
	EXPECT_EQ(text_loader->last_dependency_error, ERR_CANT_OPEN);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!success\" is true. Returned: RES()");
	// The single report comes from the inner load; the outer one succeeds and adds none.
	EXPECT_EQ(capture.last().function, "load");
	EXPECT_FALSE(ResourceLoader::is_loading("res://self.tst"));
}

TEST_F(ResourceLoaderTest, PluginSelectionOrderAndFailures) {
	write("a.tst", 1);
	Ref<ResourceFormatLoaderTestText> second;
	second.create_new();
	// The tag is put before the paths this loader gives as dependencies, which tells its answers
	// from those of the first loader further down.
	second->tag = "B";
	ResourceLoader::add_resource_format_loader(second);

	// The lower slot first; a failing loader passes the path on.
	text_loader->fail_with = ERR_FILE_CORRUPT;
	Ref<Resource> res = ResourceLoader::load("res://a.tst");
	EXPECT_EQ(value_of(res), 1);
	EXPECT_EQ(text_loader->loads, 1);
	EXPECT_EQ(second->loads, 1);
	// Dropping the handle empties the cache entry; otherwise the next load would hit the cache and
	// not ask the failing loaders.
	res.unref();

	// All recognising loaders fail: the error of the last one.
	second->fail_with = ERR_FILE_UNRECOGNIZED;
	{
		ReportCapture capture;
		Error err = OK;
		EXPECT_TRUE(ResourceLoader::load("res://a.tst", "", false, &err).is_null());
		// The first loader still fails with ERR_FILE_CORRUPT, so this code can only have come from
		// the second.
		EXPECT_EQ(err, ERR_FILE_UNRECOGNIZED);
		ASSERT_EQ(capture.count(), 1u);
		// "found" means that some loader recognised the path and still no resource came out. The
		// "Method failed" report further down stands for a path that no loader recognised.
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
	// The second argument puts the loader before the others. Its extension is upper case while the
	// file's is lower case, so being asked also proves that case is ignored.
	ResourceLoader::add_resource_format_loader(front, true);
	res = ResourceLoader::load("res://a.tst", "", true);
	EXPECT_EQ(front->loads, 1);
	// The text loader's two loads are the ones that failed above; it was not asked this time,
	// because the front loader had already succeeded.
	EXPECT_EQ(text_loader->loads, 2);

	// The type hint narrows the loaders to those handling the type.
	ReportCapture capture;
	// A type that no loader handles has the same outcome as an unknown extension, although the
	// file exists.
	EXPECT_TRUE(ResourceLoader::load("res://a.tst", "Texture", true).is_null());
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: RES()");

	List<String> deps;
	ResourceLoader::get_dependencies("a.tst", &deps);
	std::vector<std::string> got;
	for (List<String>::Element *E = deps.front(); E; E = E->next()) {
		got.push_back(text_of(E->get()));
	}
	// All recognising loaders are asked, in slot order, and equal answers are not merged: the
	// front loader and the text loader both use the tag "A", the last one "B".
	EXPECT_EQ(got, (std::vector<std::string>{ "A:res://a.tst", "A:res://a.tst", "B:res://a.tst" }));

	List<String> extensions;
	ResourceLoader::get_recognized_extensions_for_type("Resource", &extensions);
	EXPECT_EQ(extensions.size(), 3);
}

TEST_F(ResourceLoaderTest, ExistsAsksTheCacheThenTheRecognisingLoaders) {
	write("a.tst", 1);
	EXPECT_TRUE(ResourceLoader::exists("res://a.tst"));
	EXPECT_FALSE(ResourceLoader::exists("res://b.tst"));
	// The file is there, but no loader both recognises the path and handles the type.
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
	// Static, because the object that fills them is on its way out. The test has to empty them, or
	// the resources would live on past its end.
	static Ref<Resource> loaded_while_dying;
	static Ref<ResourceInteractiveLoader> staged_while_dying;

	~ResourceTestDying() override {
		// The order counts: this load makes a new object that takes over the cache entry, and the
		// staged load below then finds that object. The path is still readable because the base
		// class is destroyed after this body.
		loaded_while_dying = ResourceLoader::load(get_path());
		staged_while_dying = ResourceLoader::load_interactive(get_path());
	}
};
Ref<Resource> ResourceTestDying::loaded_while_dying;
Ref<ResourceInteractiveLoader> ResourceTestDying::staged_while_dying;

namespace {

// Completes the forward declaration near the top, now that the classes it names are fully defined.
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
		// The end of this block drops the only handle, which runs the destructor and both loads
		// inside it.
		dying->set_path("res://a.tst");
	}
	// The load made a new object, which now holds the entry that the dying one left.
	Ref<Resource> loaded = ResourceTestDying::loaded_while_dying;
	// Emptied as soon as the local handle has taken over, so the resource ends with the test.
	ResourceTestDying::loaded_while_dying.unref();
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(value_of(loaded), 6);
	// The rest of the dying object's destruction must not remove the entry, although both objects
	// carry the same path.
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
		// A relative path, answered from the cache: the printed line shows the full path with
		// "(cached)" behind it.
		ril = ResourceLoader::load_interactive("a.tst");
		EXPECT_TRUE(print.has("Loading resource: res://a.tst (cached)"));
	}
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(text_of(ril->get_class()), "ResourceInteractiveLoaderDefault");
	// There is nothing left to read, so the first poll already reports the end. The resource is
	// available from the start, and the single stage counts as done.
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	EXPECT_EQ(ril->get_stage(), 1);
	EXPECT_EQ(ril->get_stage_count(), 1);
	EXPECT_EQ(ril->get_resource().ptr(), cached.ptr());
	EXPECT_TRUE(ril->has_method("poll") && ril->has_method("wait") && ril->has_method("get_stage_count"));

	{
		ReportCapture capture;
		// Refused although the resource is in the cache: the check for paths already being loaded
		// on this thread comes before the cache lookup, and ril still holds the mark.
		EXPECT_TRUE(ResourceLoader::load("res://a.tst").is_null());
		EXPECT_EQ(capture.last().condition, "Condition \"!success\" is true. Returned: RES()");
		EXPECT_TRUE(ResourceLoader::load_interactive("res://a.tst").is_null());
		EXPECT_EQ(capture.last().condition, "Condition \"!success\" is true. Returned: RES()");
	}
	// Destroying the staged loader removes the mark, after which the cached object is handed out
	// again.
	ril.unref();
	EXPECT_EQ(ResourceLoader::load("res://a.tst").ptr(), cached.ptr());
}

TEST_F(ResourceLoaderTest, StagedLoadThroughTheRegistry) {
	Ref<ResourceFormatLoaderTestStaged> staged;
	staged.create_new();
	ResourceLoader::add_resource_format_loader(staged);

	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://level.stg");
	ASSERT_TRUE(ril.is_valid());
	// The registry tells the staged loader its path before returning it, so the loader knows it
	// before the first poll.
	EXPECT_EQ(text_of(staged->last->local_path), "res://level.stg");
	EXPECT_TRUE(ResourceLoader::is_loading("res://level.stg"));
	EXPECT_EQ(ril->poll(), OK);
	// One stage was polled above; wait runs the other two and returns the code for the end, not
	// OK.
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	EXPECT_EQ(value_of(ril->get_resource()), 33);
	// The registry leaves the path to the staged loader.
	EXPECT_EQ(text_of(ril->get_resource()->get_path()), "");
	// Both handles have to go before the path is free: this one and the copy the format loader
	// keeps in last.
	ril.unref();
	staged->last.unref();
	EXPECT_FALSE(ResourceLoader::is_loading("res://level.stg"));

	// A file format that only stages: the default load polls it to the end.
	Error err = FAILED;
	// Here the default load of ResourceFormatLoader starts the staged form and polls it until the
	// end. Unlike above, the registry then sets the path on the result.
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
		// The stage failure is reported once by the default load, and then once by the registry,
		// which found a loader but got no resource.
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"err != OK\" is true. Returned: RES()");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"found\" is true. Returned: RES()");
	}
	staged->last.unref();

	// Every stage done but no resource made: a failure, not OK.
	staged->fail_at = -1;
	staged->empty_result = true;
	{
		ReportCapture capture;
		err = OK;
		// Called on the format loader itself, so the error code is the default load's own and not
		// one added by the registry.
		EXPECT_TRUE(staged->load("res://empty.stg", "res://empty.stg", &err).is_null());
		EXPECT_EQ(err, ERR_INVALID_DATA);
	}
	staged->last.unref();

	ReportCapture capture;
	EXPECT_TRUE(ResourceLoader::load_interactive("res://x.none").is_null());
	// The two refusals differ as in load: this one for a path no loader recognises, the next for a
	// recognised path whose loader fails.
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: Ref<ResourceInteractiveLoader>()");
	text_loader->fail_with = ERR_FILE_CORRUPT;
	EXPECT_TRUE(ResourceLoader::load_interactive("res://x.tst").is_null());
	EXPECT_EQ(capture.last().condition, "Condition \"found\" is true. Returned: Ref<ResourceInteractiveLoader>()");
	// A failed staged load returns no object that could release the path later, so the mark must
	// already be gone here.
	EXPECT_FALSE(ResourceLoader::is_loading("res://x.tst"));
}

TEST_F(ResourceLoaderTest, ScriptedLoadAnswersAndALoaderWithoutEitherLoad) {
	Ref<ResourceFormatLoader> scripted;
	scripted.create_new();
	// Answers script calls with the values stored under the method's name. The raw pointer is kept
	// so that the test can change an answer while the loader is using it.
	FixedAnswerInstance *instance = new_object<FixedAnswerInstance>();
	PoolStringArray exts;
	exts.push_back("scr");
	instance->answers["get_recognized_extensions"] = exts;
	// A number in place of a resource is taken as an error code, so this 7 comes back through
	// r_error below.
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

	// An answer that is no resource is a failure, whatever the script meant by it.
	for (const Variant &answer : { Variant(), Variant("text") }) {
		instance->answers["load"] = answer;
		err = OK;
		EXPECT_TRUE(scripted->load("res://a.scr", "", &err).is_null());
		EXPECT_EQ(err, ERR_INVALID_DATA);
	}
	{
		ReportCapture capture;
		err = OK;
		// The same failure through the registry: the code from the plug-in's load reaches the
		// outer caller unchanged.
		EXPECT_TRUE(ResourceLoader::load("res://a.scr", "", false, &err).is_null());
		EXPECT_EQ(err, ERR_INVALID_DATA);
	}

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
	// Marks the path by hand, as a load that has begun and not ended would leave it. A second mark
	// on the same thread is refused, and that is what stops re-entry.
	EXPECT_TRUE(ResourceLoader::enter_loading_map("res://stuck.tst"));
	EXPECT_FALSE(ResourceLoader::enter_loading_map("res://stuck.tst"));
	ReportCapture capture;
	ResourceLoader::finalize();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Exited while resource is being loaded: res://stuck.tst");
	// Succeeds again, so finalize cleared the marks as well as reporting them. The call below
	// takes this new mark off, as the map outlives the test.
	EXPECT_TRUE(ResourceLoader::enter_loading_map("res://stuck.tst"));
	ResourceLoader::leave_loading_map("res://stuck.tst");
	EXPECT_FALSE(ResourceLoader::is_loading("res://stuck.tst"));
}

TEST_F(ResourceLoaderTest, OtherThreadsMayLoadAPathThisThreadIsLoading) {
	write("a.tst", 1);
	// Marks count per thread: this one would refuse a load here but must not stop the other
	// thread.
	ASSERT_TRUE(ResourceLoader::enter_loading_map("res://a.tst"));
	// The thread takes a function without captures and one pointer, so the result travels through
	// this struct. It is read after wait_to_finish, so the two threads do not touch the handle at
	// the same time.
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

// ---- Remaps ----

namespace {

struct TranslationCase {
	const char *locale;
	std::vector<const char *> entries;
	const char *expected;
};

} // namespace

TEST_F(ResourceLoaderTest, TranslationRemapPicksExactThenFirstNearMatch) {
	// "de_AT" finds its exact entry behind the plain "de" one, while "de_CH" has none and takes
	// the first entry of the same language. "pt_BR" with pt_PT listed before pt takes pt_PT, so
	// list order decides among near matches. The "es" row passes over an entry without a locale
	// and ignores blanks around one, and "en-GB" still matches "en_US" by language.
	const TranslationCase cases[] = {
		{ "de_AT", { "res://de.tst:de", "res://de_at.tst:de_AT" }, "res://de_at.tst" },
		{ "de_CH", { "res://de.tst:de", "res://de_at.tst:de_AT" }, "res://de.tst" },
		{ "fr", { "res://de.tst:de", "res://de_at.tst:de_AT" }, "res://a.tst" },
		{ "pt_BR", { "res://pt.tst:pt", "res://pt_br.tst:pt_BR" }, "res://pt_br.tst" },
		{ "pt_BR", { "res://pt_pt.tst:pt_PT", "res://pt.tst:pt" }, "res://pt_pt.tst" },
		{ "es", { "res://none.tst", "res://es.tst: es " }, "res://es.tst" },
		{ "en-GB", { "res://en.tst:en_US" }, "res://en.tst" },
	};
	for (const TranslationCase &c : cases) {
		Dictionary remaps;
		Array entries;
		for (const char *entry : c.entries) {
			entries.push_back(entry);
		}
		remaps["res://a.tst"] = entries;
		settings->set_setting("locale/translation_remaps", remaps);
		// The table is emptied first, so an entry from the previous row cannot answer for this
		// one.
		ResourceLoader::clear_translation_remaps();
		ResourceLoader::load_translation_remap_table();
		test_locale = c.locale;
		bool remapped = false;
		EXPECT_EQ(text_of(ResourceLoader::_path_remap("res://a.tst", &remapped)), c.expected) << c.locale;
		// True for "fr" too, where the path stays the same. The flag says that the path has
		// translations, so a later change of locale may concern it.
		EXPECT_TRUE(remapped) << c.locale;
	}

	// Without a locale the path is kept and the load is not marked.
	test_locale = "";
	// The table of the last row is still loaded, so the unchanged path is due to the missing
	// locale and not to a missing entry.
	ReportCapture capture;
	bool remapped = false;
	EXPECT_EQ(text_of(ResourceLoader::_path_remap("res://a.tst", &remapped)), "res://a.tst");
	EXPECT_FALSE(remapped);
	EXPECT_EQ(capture.last().condition, "Condition \"locale.length() < 2\" is true. Returned: p_path");
}

TEST_F(ResourceLoaderTest, PathRemapTableIsOneLevelAndSkipsRemapFiles) {
	PoolStringArray pairs;
	// A flat list of pairs, source before target: a.tst goes to b.tst and b.tst goes to c.tst.
	for (const char *p : { "res://a.tst", "res://b.tst", "res://b.tst", "res://c.tst" }) {
		pairs.push_back(p);
	}
	settings->set_setting("path_remap/remapped_paths", pairs);
	ResourceLoader::load_path_remaps();
	dir.write("a.tst.remap", "[remap]\npath=\"res://z.tst\"\n");
	// The answer is b.tst, not c.tst, because the target is not looked up again. It is not z.tst
	// either, because a table entry wins over the ".remap" file beside the path.
	EXPECT_EQ(text_of(ResourceLoader::_path_remap("res://a.tst")), "res://b.tst");

	// A remapped load reads the target but files the resource under the asked path.
	write("b.tst", 22);
	// No a.tst was written, so the value 22 shows that the target was read.
	Ref<Resource> res = ResourceLoader::load("a.tst");
	EXPECT_EQ(value_of(res), 22);
	EXPECT_EQ(text_of(res->get_path()), "res://a.tst");

	// An odd count stores nothing at all.
	ResourceLoader::clear_path_remaps();
	// The fifth string has no partner, so the lowest bit of the count is set and the list is
	// refused.
	pairs.push_back("res://d.tst");
	settings->set_setting("path_remap/remapped_paths", pairs);
	ReportCapture capture;
	ResourceLoader::load_path_remaps();
	EXPECT_EQ(capture.last().condition, "Condition \"rc & 1\" is true.");
	// The pair from b.tst to c.tst was whole, yet it is not in effect: the count is checked before
	// anything is stored.
	EXPECT_EQ(text_of(ResourceLoader::_path_remap("res://b.tst")), "res://b.tst");
}

TEST_F(ResourceLoaderTest, RemapFilesRedirectOnlyInsideTheProject) {
	write("real.tst", 5);
	dir.write("r.tst.remap", "[remap]\n\npath=\"res://real.tst\"\n");
	Ref<Resource> res = ResourceLoader::load("res://r.tst");
	EXPECT_EQ(value_of(res), 5);
	EXPECT_EQ(text_of(res->get_path()), "res://r.tst");
	// The loader is given the target path, while the resource keeps the path that was asked for.
	EXPECT_EQ(text_of(text_loader->last_path), "res://real.tst");

	struct Case {
		const char *remap_text;
		const char *report; // Expected start of the report; null for none.
	};
	// In the first two rows the path key does not come directly after the [remap] heading, so the
	// file is passed over without a report. The next two name targets outside the project, and the
	// last one cannot be parsed. In all five the asked path is kept.
	const Case cases[] = {
		{ "[remap]\ntype=\"X\"\npath=\"res://real.tst\"\n", nullptr },
		{ "[other]\npath=\"res://real.tst\"\n", nullptr },
		{ "[remap]\npath=\"user://evil.tst\"\n", "Ignoring the remap file res://s.tst.remap: its target is outside the project." },
		{ "[remap]\npath=\"/etc/passwd\"\n", "Ignoring the remap file res://s.tst.remap: its target is outside the project." },
		{ "[remap]\npath=(\n", "Parse error: res://s.tst.remap:" },
	};
	for (const Case &c : cases) {
		dir.write("s.tst.remap", c.remap_text);
		ReportCapture capture;
		EXPECT_EQ(text_of(ResourceLoader::_path_remap("res://s.tst")), "res://s.tst") << c.remap_text;
		if (c.report) {
			ASSERT_EQ(capture.count(), 1u) << c.remap_text;
			// Position 0 makes this a "starts with" test, since the parse error goes on with
			// details that are not fixed here.
			EXPECT_EQ(capture.last().condition.rfind(c.report, 0), 0u) << capture.last().condition;
		} else {
			EXPECT_EQ(capture.count(), 0u) << c.remap_text;
		}
	}
	{
		dir.write("s.tst.remap", "[remap]\npath=(\n");
		ReportCapture capture;
		ResourceLoader::_path_remap("res://s.tst");
		const std::string &text = capture.last().condition;
		EXPECT_EQ(text.back(), '.');
		EXPECT_NE(text.find(" error: "), std::string::npos);
	}

	// A redirect next to a path outside the project is not followed.
	const std::string outside = dir / "o.tst";
	dir.write("o.tst.remap", "[remap]\npath=\"res://real.tst\"\n");
	{
		ReportCapture capture;
		EXPECT_EQ(text_of(ResourceLoader::_path_remap(outside.c_str())), outside);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Ignoring the remap file of a path outside the project: " + outside + ".remap.");
	}

	// A redirect that exists but cannot be read is reported as such, not taken for absent.
	dir.mkdir("u.tst.remap");
	{
		// A directory bears the remap file's name, so it exists but cannot be opened as a file.
		ReportCapture capture;
		EXPECT_EQ(text_of(ResourceLoader::_path_remap("res://u.tst")), "res://u.tst");
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition,
				"Cannot read the remap file res://u.tst.remap, error code " + std::to_string(int(ERR_FILE_CANT_OPEN)) + ".");
	}
	// An absent one is the ordinary case: no word.
	ReportCapture capture;
	EXPECT_EQ(text_of(ResourceLoader::_path_remap("res://none.tst")), "res://none.tst");
	EXPECT_EQ(capture.count(), 0u);
}

TEST_F(ResourceLoaderTest, TranslatedResourcesReloadInPlaceOnLocaleChange) {
	write("hello.tst", 1);
	write("hello_de.tst", 2);
	write("hello_fr.tst", 3);
	Dictionary remaps;
	Array entries;
	entries.push_back("res://hello_de.tst:de");
	entries.push_back("res://hello_fr.tst:fr");
	remaps["res://hello.tst"] = entries;
	settings->set_setting("locale/translation_remaps", remaps);
	ResourceLoader::load_translation_remap_table();

	test_locale = "de";
	Ref<ResourceTestItem> res = ResourceLoader::load("res://hello.tst");
	ASSERT_TRUE(res.is_valid());
	// The value 2 comes from hello_de.tst, although the cache files the resource under hello.tst.
	EXPECT_EQ(res->value, 2);
	EXPECT_TRUE(res->is_translation_remapped());
	// A load past the cache is marked as translated in the same way. The handle is dropped
	// afterwards, so that the reload below concerns the cached resource.
	Ref<Resource> uncached = ResourceLoader::load("res://hello.tst", "", true);
	EXPECT_TRUE(uncached->is_translation_remapped());
	uncached.unref();

	test_locale = "fr";
	// Set on the object and in no file. If the reload replaced the object or reset it first, this
	// 9 would be lost.
	res->transient = 9;
	// The new locale is looked up now, and hello_fr.tst is read into the existing object. Holders
	// of a handle see the new value 3 without loading again.
	ResourceLoader::reload_translated_resources();
	EXPECT_EQ(res->value, 3);
	EXPECT_EQ(res->transient, 9);
	EXPECT_EQ(text_of(res->get_path()), "res://hello.tst");
	EXPECT_EQ(LoadedResourceCache::get("res://hello.tst"), res.ptr());
}

TEST_F(ResourceLoaderTest, AClearedRemappedListReloadsNothing) {
	write("hello.tst", 1);
	write("hello_de.tst", 2);
	write("hello_fr.tst", 3);
	Dictionary remaps;
	Array entries;
	entries.push_back("res://hello_de.tst:de");
	entries.push_back("res://hello_fr.tst:fr");
	remaps["res://hello.tst"] = entries;
	settings->set_setting("locale/translation_remaps", remaps);
	ResourceLoader::load_translation_remap_table();

	test_locale = "de";
	Ref<ResourceTestItem> res = ResourceLoader::load("res://hello.tst");
	ASSERT_TRUE(res.is_valid());
	EXPECT_TRUE(res->is_translation_remapped());
	// The target of a remap, but loaded by its own path, for which the table has no entry; so it
	// is not marked.
	Ref<ResourceTestItem> plain = ResourceLoader::load("res://hello_fr.tst");
	ASSERT_TRUE(plain.is_valid());
	EXPECT_FALSE(plain->is_translation_remapped());

	// Takes the marks off as well as emptying the list, without releasing or changing the
	// resources.
	ResourceLoader::clear_translation_remapped_list();
	EXPECT_FALSE(res->is_translation_remapped());
	test_locale = "fr";
	ResourceLoader::reload_translated_resources();
	// The locale changed to one that has a translation, yet the value stays, since the reload goes
	// by the list and not by the cache.
	EXPECT_EQ(res->value, 2);
	// Clearing an empty list, as a second cleanup would, is harmless.
	ReportCapture capture;
	ResourceLoader::clear_translation_remapped_list();
	EXPECT_EQ(capture.count(), 0u);
}

TEST_F(ResourceLoaderTest, ReloadFromDiskOnlyForWholeProjectFiles) {
	write("a.tst", 1);
	Ref<ResourceTestItem> res = ResourceLoader::load("res://a.tst");
	// Rewritten after the load. The handle keeps the value 1 until the reload below.
	write("a.tst", 8);
	for (const char *path : { "res://a.tst::1", "user://a.tst" }) {
		Ref<ResourceTestItem> other;
		other.create_new();
		other->set_path(path);
		other->reload_from_file();
		EXPECT_EQ(other->value, 0) << path;
	}
	// Just the first load was counted, so neither refused path got as far as a read.
	EXPECT_EQ(text_loader->loads, 1);
	res->reload_from_disk();
	EXPECT_EQ(res->value, 8);
	// The content was replaced in place: the same object is still the cache entry for the path.
	EXPECT_EQ(LoadedResourceCache::get("res://a.tst"), res.ptr());
}

// ---- Script-class loaders ----

namespace {

// A script whose instances make a plain loader answer for the "scl" extension.
class ResourceTestLoaderScript : public Script {
	ZARVO_CLASS(ResourceTestLoaderScript, Script);

public:
	// Registration accepts the script only while this names the loader class; the test writes
	// "base=Resource" into a file to have one refused.
	StringName base_type = "ResourceFormatLoader";

	bool can_instance() const override { return true; }
	StringName get_instance_base_type() const override { return base_type; }
	// Makes a fresh instance for each owner, so loaders created from the same script do not share
	// their answers.
	ScriptInstance *instance_create(Object *p_this) override {
		(void)p_this;
		FixedAnswerInstance *instance = new_object<FixedAnswerInstance>();
		PoolStringArray exts;
		exts.push_back("scl");
		instance->answers["get_recognized_extensions"] = exts;
		return instance;
	}
};

// Loads ".tscript" files as such scripts; "base=" in the file names their base type.
class ResourceFormatLoaderTestScript : public ResourceFormatLoader {
	ZARVO_CLASS(ResourceFormatLoaderTestScript, ResourceFormatLoader);

public:
	Ref<Resource> load(const String &p_path, const String &p_original_path, Error *r_error) override {
		(void)p_original_path;
		return load_test_script<ResourceTestLoaderScript>(p_path, r_error);
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("tscript"); }
};

class ScriptLoaderEnvironment : public ::testing::Environment {
public:
	// Environments are set up in the order they were added, and initialisers in one file run from
	// top to bottom. ResourceFormatLoader is therefore registered before the class derived from it
	// here.
	void SetUp() override {
		ClassDB::register_virtual_class<Script>();
		ClassDB::register_class<ResourceTestLoaderScript>();
		ClassDB::register_class<ResourceFormatLoaderTestScript>();
	}
};

const ::testing::Environment *const script_loader_environment =
		::testing::AddGlobalTestEnvironment(new ScriptLoaderEnvironment);

} // namespace

TEST_F(ResourceLoaderTest, ScriptClassLoadersRegisterOnceAndLeaveTogether) {
	Ref<ResourceFormatLoaderTestScript> script_loader;
	script_loader.create_new();
	// The registration below loads the script through the normal loader table, so a loader for
	// ".tscript" must be in it first.
	ResourceLoader::add_resource_format_loader(script_loader);
	// An empty file leaves the base type at its default, which makes this the acceptable script.
	dir.write("my_loader.tscript", "");
	dir.write("not_a_loader.tscript", "base=Resource");
	write("plain.tst", 1);

	EXPECT_TRUE(ResourceLoader::add_custom_resource_format_loader("res://my_loader.tscript"));
	// The same script path is refused the second time, and the count of 3 below confirms that no
	// further slot was taken.
	EXPECT_FALSE(ResourceLoader::add_custom_resource_format_loader("res://my_loader.tscript"));
	ASSERT_EQ(ResourceLoader::get_loader_count(), 3);
	// Slots 0 and 1 hold the text loader and the script loader, so the new one is in slot 2. Its
	// "scl" extension comes from the script instance, and case is ignored.
	Ref<ResourceFormatLoader> added = ResourceLoader::get_loader(2);
	EXPECT_TRUE(added->get_script_instance() != nullptr);
	EXPECT_TRUE(added->recognize_path("res://level.SCL"));
	added.unref();

	{
		ReportCapture capture;
		EXPECT_FALSE(ResourceLoader::add_custom_resource_format_loader("res://not_a_loader.tscript"));
		EXPECT_EQ(capture.last().condition, "Condition \"!valid_type\" is true. Returned: false");
		// The shared loading steps report as the registration that asked for them.
		EXPECT_EQ(capture.last().function, "add_custom_resource_format_loader");
		EXPECT_EQ(capture.last().file, "core/io/resource_loader.cpp");
		// This file loads, but as a resource that is no script; the missing one after it does not
		// load at all. Each failing step has its own condition, and none adds a loader.
		EXPECT_FALSE(ResourceLoader::add_custom_resource_format_loader("res://plain.tst"));
		EXPECT_EQ(capture.last().condition, "Condition \"!res->is_class(\"Script\")\" is true. Returned: false");
		EXPECT_FALSE(ResourceLoader::add_custom_resource_format_loader("res://missing.tscript"));
		EXPECT_EQ(capture.last().condition, "Condition \"res.is_null()\" is true. Returned: false");
	}

	// Takes out the loaders made from scripts and leaves the two that were added directly,
	// including the one that loads scripts.
	ResourceLoader::remove_script_class_loaders();
	EXPECT_EQ(ResourceLoader::get_loader_count(), 2);

	// Global script classes whose native base is exactly the loader class.
	ScriptLanguageRegistry::add_global_class("MyLoader", "ResourceFormatLoader", "Test", "res://my_loader.tscript");
	ScriptLanguageRegistry::add_global_class("NotLoader", "Resource", "Test", "res://not_a_loader.tscript");
	// Of the two classes only MyLoader has the loader class as its base, so the count rises by
	// one, from 2 to 3.
	ResourceLoader::add_script_class_loaders();
	// The class list is shared by the whole program and is emptied for later tests. The loader
	// already added stays, as the next check shows.
	ScriptLanguageRegistry::clear_global_classes();
	EXPECT_EQ(ResourceLoader::get_loader_count(), 3);
	ResourceLoader::remove_script_class_loaders();
	EXPECT_EQ(ResourceLoader::get_loader_count(), 2);
}

TEST_F(ResourceLoaderTest, ACacheHitNeverTakesTheFirstOwnersPlace) {
	// A resource made with a path before any handle owns it (as a format reader may do
	// while it builds sub-resources): handing it out of the cache and dropping the
	// handle again must not delete it.
	ResourceTestItem *raw = new_object<ResourceTestItem>();
	raw->post_initialize();
	raw->set_path("res://raw.tst");
	{
		Ref<Resource> got = ResourceLoader::load("res://raw.tst");
		EXPECT_EQ(got.ptr(), raw);
		List<Ref<Resource>> listed;
		// A second way of getting handles from the cache. The list goes out of scope together with
		// got, so all of these handles are dropped before the checks below.
		LoadedResourceCache::list_cached(&listed);
		EXPECT_EQ(listed.size(), 1);
	}
	// The object is still alive, so dropping the borrowed handles did not count as losing the last
	// owner.
	EXPECT_TRUE(ObjectDB::instance_validate(raw));
	EXPECT_EQ(LoadedResourceCache::get("res://raw.tst"), raw);
	// Its first owner still takes it as the only owner.
	Ref<ResourceTestItem> owner(raw);
	// A count of 1, and not 2, shows that the borrowed handles left no reference behind. This
	// handle now owns the object and frees it at the end of the test.
	EXPECT_EQ(owner->get_reference_count(), 1u);
}

TEST_F(ResourceLoaderTest, TranslationRemapsOfStagedLoadsAndEmptyTargets) {
	Ref<ResourceFormatLoaderTestStaged> staged;
	staged.create_new();
	ResourceLoader::add_resource_format_loader(staged);
	write("a.tst", 1);
	Dictionary remaps;
	Array level_entries;
	level_entries.push_back("res://level_de.stg:de");
	remaps["res://level.stg"] = level_entries;
	// A remap to an empty target leaves nothing to read.
	Array empty_entries;
	// The part before the colon is the target path, so this entry sends a.tst to an empty path
	// when the locale is "de".
	empty_entries.push_back(":de");
	remaps["res://a.tst"] = empty_entries;
	settings->set_setting("locale/translation_remaps", remaps);
	ResourceLoader::load_translation_remap_table();
	test_locale = "de";

	// The staged loader is told that its load went through a translation remap.
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://level.stg");
	ASSERT_TRUE(ril.is_valid());
	EXPECT_TRUE(staged->last->translation_remapped);
	// Both handles are dropped, as the copy in last would otherwise keep the path marked as
	// loading.
	ril.unref();
	staged->last.unref();

	// The default staged loader marks the resource it holds.
	write("a_cached.tst", 3);
	Ref<ResourceInteractiveLoaderDefault> held;
	held.create_new();
	// Filled by hand, so that the default staged loader is tested without the registry around it.
	held->resource = ResourceLoader::load("res://a_cached.tst");
	held->set_translation_remapped(true);
	EXPECT_TRUE(held->resource->is_translation_remapped());
	held->set_translation_remapped(false);
	EXPECT_FALSE(held->resource->is_translation_remapped());
	held.unref();

	// An empty remapped path fails both loads and releases the path for this thread.
	{
		ReportCapture capture;
		// a.tst exists on disk, so the failure is due to the empty target. The path is not tried
		// as it stands when the remap gives nothing.
		EXPECT_TRUE(ResourceLoader::load("res://a.tst").is_null());
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: RES()");
		EXPECT_FALSE(ResourceLoader::is_loading("res://a.tst"));
		EXPECT_TRUE(ResourceLoader::load_interactive("res://a.tst").is_null());
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: RES()");
		EXPECT_FALSE(ResourceLoader::is_loading("res://a.tst"));
		EXPECT_EQ(capture.count(), 2u);
	}
	// Only a_cached.tst was read; the two loads of a.tst ended before a format loader was asked.
	EXPECT_EQ(text_loader->loads, 1);
}

// ---- Scripts in files from outside the project ----

TEST_F(ResourceLoaderTest, AFileFromOutsideSetsOnlyTheProjectsScriptFiles) {
	// Makes scripts that differ only in path and identity, so the table below shows how these two
	// alone decide.
	const auto script_at = [](const char *p_path) {
		Ref<ResourceTestLoaderScript> script;
		script.create_new();
		script->set_path(p_path);
		return script;
	};
	const Ref<ResourceTestLoaderScript> project = script_at("res://enemy.zv");
	const Ref<ResourceTestLoaderScript> packed = script_at("res://packs/enemy.zv");
	const Ref<ResourceTestLoaderScript> built_in = script_at("user://level.tscn::2");
	const Ref<ResourceTestLoaderScript> built_in_project = script_at("res://level.tscn::2");
	const Ref<ResourceTestLoaderScript> user_file = script_at("user://mods/evil.zv");
	const Ref<ResourceTestLoaderScript> absolute = script_at("/tmp/evil.zv");
	const Ref<ResourceTestLoaderScript> unnamed = script_at("");
	// A script the file's loader made from the file's own bytes, which then took a
	// project path.
	const Ref<ResourceTestLoaderScript> claimed = script_at("res://claimed.zv");
	Ref<ResourceTestItem> not_a_script;
	not_a_script.create_new();
	not_a_script->set_path("res://item.tst");
	// The ids of objects that the file's own loader created. claimed has a path like a project
	// script, and its id in this set is what gets it refused.
	Set<ObjectID> made;
	made.insert(claimed->get_instance_id());

	// One property that a file wants to set, and whether it may. A file outside the project may
	// set a script that is a file of the project, clear the script, or set other properties.
	// target is the object being changed; it matters for the last two rows, where a script may not
	// take a new path but an ordinary resource may.
	struct Case {
		const char *file;
		const char *property;
		Variant value;
		bool allowed;
		const Object *target = nullptr;
	} cases[] = {
		{ "user://slot.tres", "script", Variant(project), true },
		{ "user://saves/slot.res", "script", Variant(packed), true },
		{ "/home/player/level.scn", "script", Variant(project), true },
		{ "user://slot.tres", "script", Variant(), true },
		{ "user://slot.tres", "amount", Variant(7), true },
		{ "user://level.tscn", "script", Variant(built_in), false },
		{ "user://level.tscn", "script", Variant(built_in_project), false },
		{ "user://level.tscn", "script", Variant(user_file), false },
		{ "user://level.tscn", "script", Variant(absolute), false },
		{ "user://level.tscn", "script", Variant(unnamed), false },
		{ "user://level.tscn", "script", Variant(claimed), false },
		{ "user://level.tscn", "script", Variant(not_a_script), false },
		{ "user://level.tscn", "script", Variant(9), false },
		// A script of the file may not stand in for a project script; other resources
		// keep the path they were saved with.
		{ "user://level.tscn", "resource_path", Variant("res://enemy.zv"), false, built_in.ptr() },
		{ "user://level.tscn", "resource_path", Variant("res://item.tst"), true, not_a_script.ptr() },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		EXPECT_EQ(ResourceLoader::may_set_from_untrusted(c.file, c.target, c.property, c.value, made), c.allowed)
				<< c.file << " " << c.property << " " << c.value.operator String().utf8().get_data();
		// Each refusal is reported exactly once, and an allowed value gives no report, so ordinary
		// files load without noise.
		EXPECT_EQ(capture.count(), c.allowed ? 0u : 1u) << c.file << " " << c.property;
	}

	// The one report names the file and the script's path.
	ReportCapture capture;
	// No target is given here; for the "script" property the value alone is enough to refuse.
	EXPECT_FALSE(ResourceLoader::may_set_from_untrusted("user://level.tscn", nullptr, "script", Variant(built_in), made));
	EXPECT_TRUE(capture.has_condition("Not setting the script of a resource loaded from outside \"res://\": user://level.tscn "
									  "(its script \"user://level.tscn::2\" is not one of the project's script files)."));

	EXPECT_TRUE(ResourceLoader::trusts_scripts_of("res://level.tscn", false));
	EXPECT_FALSE(ResourceLoader::trusts_scripts_of("user://level.tscn", false));
	EXPECT_TRUE(ResourceLoader::trusts_scripts_of("user://level.tscn", true));
}
