// NativeScript resources over the counting test library (libs/zvn_counter_library.c):
// answers from the class chain, objects made by new() running the class, the release of
// a reloadable library with its last script, and the "zvns" files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/class_db.h"
#include "core/io/resource_saver.h"
#include "modules/zvnative/nativescript/nativescript.h"
#include "scene/main/node.h"
#include "scene/resources/resource_format_text.h"
#include "tests/modules/zvnative/nativescript/nativescript_test_library.h"
#include "tests/test_utils.h"

namespace {

// Lets an expected list be written as (Lines{ ... }) inside a test macro; the outer parentheses
// keep its commas from splitting the macro's arguments.
typedef std::vector<std::string> Lines;

// Adds to the library set-up what saving and loading scripts needs, a text format loader, along
// with short helpers that make scripts and objects.
class NativeScriptTest : public NativeScriptLibraryTest {
protected:
	// Owns the loader that SetUp may install. The singleton is a bare pointer, so this reference
	// is what keeps the loader alive during a test.
	Ref<ResourceFormatLoaderText> text_loader;
	ResourceFormatLoaderText *saved_text_loader = nullptr;

	// Class entries and the text format's shared names stay until exit: made before the
	// first test's block count, by one save and load of a script.
	static void SetUpTestSuite() {
		ClassDB::register_class<Node>();
		// A fixture of its own, because this function is static and has no test object. Deriving
		// from the test class gives it the project, the helpers and the same set-up.
		struct NativeScriptWarmUp : NativeScriptTest {
			void TestBody() override {
				Ref<NativeScript> s = script(add_script_library("counter", "counter"), "Counter");
				ResourceSaver::save("res://warm.zvns", s);
				Ref<Resource> loaded = ResourceLoader::load("res://warm.zvns", "", true);
			}
		} warm;
		// Run by hand in the order the framework would use, so everything the warm-up registered
		// is taken down again before the first real test.
		warm.SetUp();
		warm.TestBody();
		warm.TearDown();
	}

	void SetUp() override {
		NativeScriptLibraryTest::SetUp();
		saved_text_loader = ResourceFormatLoaderText::singleton;
		// A loader that is already installed is left in use; only when there is none does the test
		// bring its own.
		if (!saved_text_loader) {
			text_loader.create_new();
			ResourceFormatLoaderText::singleton = text_loader.ptr();
		}
	}
	void TearDown() override {
		// The old pointer goes back before the test's loader is released, so the singleton does
		// not point at a freed object.
		ResourceFormatLoaderText::singleton = saved_text_loader;
		text_loader = Ref<ResourceFormatLoaderText>();
		// The module goes last, the reverse of SetUp, where it was registered first.
		NativeScriptLibraryTest::TearDown();
	}

	// Each call gives a new script object, even for the same class and library. The library can be
	// set only once, so a test that needs another one makes another script.
	Ref<NativeScript> script(const Ref<ZVNativeLibrary> &p_library, const String &p_class) {
		Ref<NativeScript> s;
		s.create_new();
		s->set_class_name(p_class);
		s->set_library(p_library);
		return s;
	}

	// Passes 1 and "x" to the class's constructor. The caller must keep the result if the class is
	// reference-counted, and must free the object itself if it is a Node.
	Variant make(const Ref<NativeScript> &p_script, Variant::CallError &r_error) {
		const Variant one = 1, x = "x";
		const Variant *args[2] = { &one, &x };
		return p_script->call("new", args, 2, r_error);
	}

	// Keeps the list's order, which is the thing the property tests compare.
	std::vector<std::string> names(const List<PropertyInfo> &p_list) {
		std::vector<std::string> out;
		for (const List<PropertyInfo>::Element *e = p_list.front(); e; e = e->next()) {
			out.push_back(e->get().name.utf8().get_data());
		}
		return out;
	}
};

TEST_F(NativeScriptTest, AnswersComeFromTheClassChain) {
	Ref<ZVNativeLibrary> library = add_script_library("counter", "counter");
	// The chain checked here has four steps: E, D, one more class of the library, and the engine's
	// Node.
	Ref<NativeScript> e = script(library, "E");
	EXPECT_TRUE(e->can_instance());
	// The answer is the engine class at the end of the chain, not the direct base D.
	EXPECT_EQ(String(e->get_instance_base_type()), "Node");
	EXPECT_TRUE(e->has_method("f"));
	EXPECT_TRUE(e->has_method("_get_property_list"));
	EXPECT_FALSE(e->has_method("add"));
	EXPECT_EQ(e->get_method_info("f").name, "f");
	List<MethodSignature> methods;
	e->get_script_method_list(&methods);
	int f_count = 0;
	for (const List<MethodSignature>::Element *m = methods.front(); m; m = m->next()) {
		// The comparison adds 1 for each match, so the total is 1 only if the list names f once
		// for the whole chain.
		f_count += m->get().name == "f";
	}
	EXPECT_EQ(f_count, 1);

	// Into a list holding an entry: the base-most class first, the own class last; into
	// an empty list the own class first.
	List<PropertyInfo> list;
	// The entry is there to make the list non-empty before the call, which changes the order in
	// which the classes' properties are added.
	list.push_back(PropertyInfo(Variant::INT, "X"));
	e->get_script_property_list(&list);
	EXPECT_EQ(names(list), (std::vector<std::string>{ "X", "d", "e" }));
	List<PropertyInfo> empty;
	e->get_script_property_list(&empty);
	EXPECT_EQ(names(empty), (std::vector<std::string>{ "e", "d" }));

	// Each base script is new; a base that is an engine class has no record.
	Ref<NativeScript> d = e->get_base_script();
	ASSERT_TRUE(d.is_valid());
	EXPECT_EQ(d->get_class_name(), "D");
	EXPECT_TRUE(d->can_instance());
	// d is still held while the second script is made, so the two cannot share an address by
	// chance.
	EXPECT_NE(d.ptr(), Ref<NativeScript>(e->get_base_script()).ptr());
	// Two steps up from D. This script exists and has a name, but with no record behind it it
	// cannot make instances, and its own base is null.
	Ref<NativeScript> node = Ref<NativeScript>(Ref<NativeScript>(d->get_base_script())->get_base_script());
	ASSERT_TRUE(node.is_valid());
	EXPECT_EQ(node->get_class_name(), "Node");
	EXPECT_FALSE(node->can_instance());
	EXPECT_TRUE(Ref<NativeScript>(node->get_base_script()).is_null());

	// Created only now, so the reports it holds come from the refused calls that follow.
	ReportCapture reports;
	// Even the same library is refused a second time; the call is reported and has no other
	// effect.
	e->set_library(library);
	EXPECT_TRUE(reports.has_condition("Library in NativeScript already set. Do nothing."));
	EXPECT_EQ(e->reload(), FAILED);
	EXPECT_EQ(e->get_method_documentation("nope"), "");
	EXPECT_TRUE(reports.has_condition("Method failed. Returning: \"\""));
	EXPECT_TRUE(e->has_script_signal("f") == false);
	Ref<NativeScript> counter = script(library, "Counter");
	EXPECT_TRUE(counter->has_script_signal("changed"));
	// Setting the library works for a class it does not have. The script just gives empty answers.
	Ref<NativeScript> unknown = script(library, "Unknown");
	EXPECT_FALSE(unknown->can_instance());
	EXPECT_EQ(unknown->get_instance_base_type(), StringName());
}

TEST_F(NativeScriptTest, NewMakesObjectsRunningTheClass) {
	Ref<ZVNativeLibrary> library = add_script_library("counter", "counter");
	Ref<NativeScript> counter = script(library, "Counter");
	Variant::CallError error;
	Variant made = make(counter, error);
	ASSERT_EQ(error.error, Variant::CallError::CALL_OK);
	// A bare pointer that is good only as long as made holds the reference.
	Object *object = made;
	ASSERT_NE(object, nullptr);
	EXPECT_TRUE(object->is_class("Reference"));
	EXPECT_TRUE(counter->instance_has(object));
	EXPECT_EQ(lines_starting("create"), (Lines{ "create Counter" }));

	object->set("count", 5);
	EXPECT_EQ(int64_t(object->get("count")), 5);
	const Variant three = 3;
	const Variant *args[1] = { &three };
	Variant::CallError call_error;
	// The count was set to 5 and the argument is 3, so the answer is 8, which is also the new
	// count.
	EXPECT_EQ(int64_t(object->call("add", args, 1, call_error)), 8);
	EXPECT_EQ(call_error.error, Variant::CallError::CALL_OK);
	object->set("step", 2);
	// Without an argument the step is added: 8 + 2 = 10. The "double" read below then gives 20.
	EXPECT_EQ(int64_t(object->call("add")), 10);
	// "_get" answers "double"; any other unknown name falls through.
	EXPECT_EQ(int64_t(object->get("double")), 20);
	// Starts as true, so the false below must have been written by get.
	bool valid = true;
	object->get("zz", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(object->get_script_instance()->get_rpc_mode("add"), 0); // stored as 9

	// Drops the last reference. The object goes at once, and with it the class's data, which the
	// destroy line shows.
	made = Variant();
	EXPECT_EQ(lines_starting("destroy"), (Lines{ "destroy Counter" }));

	// A Node base: the caller owns the node, which runs the derived class's methods first.
	Ref<NativeScript> e = script(library, "E");
	Variant node_value = make(e, error);
	ASSERT_EQ(error.error, Variant::CallError::CALL_OK);
	Node *node = Object::cast_to<Node>(node_value.operator Object *());
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(int64_t(node->call("f")), 2);
	ReportCapture reports;
	List<PropertyInfo> list;
	node->get_script_instance()->get_property_list(&list);
	// The class's own property list function answers something other than an array. That is
	// reported, but the registered properties still come through.
	EXPECT_TRUE(reports.has_condition("Condition \"res.get_type() != Variant::ARRAY\" is true."));
	EXPECT_EQ(names(list), (std::vector<std::string>{ "e", "d" }));
	// A Node is not reference-counted, so node_value does not keep or free it; without this call
	// it would leak.
	free_object(node);
	// Only the last line is compared, as the log already holds the Counter's destroy line from
	// above.
	EXPECT_EQ(lines_starting("destroy").back(), "destroy E");
	EXPECT_FALSE(e->instance_has(node));

	// No record: Nil and "instance is null".
	Ref<NativeScript> unknown = script(library, "Unknown");
	EXPECT_EQ(make(unknown, error).get_type(), Variant::NIL);
	// error held CALL_OK from the call for E, so this value was set by the failed call.
	EXPECT_EQ(error.error, Variant::CallError::CALL_INSTANCE_IS_NULL);
}

TEST_F(NativeScriptTest, TheLastScriptOfAReloadableLibraryReleasesItsClassesThenTerminates) {
	Ref<ZVNativeLibrary> library = add_script_library("counter", "counter");
	{
		Ref<NativeScript> first = script(library, "Counter");
		Ref<NativeScript> second = script(library, "E");
		// Drops one of two scripts. The library must keep its classes until the end of the block,
		// where first goes too.
		second = Ref<NativeScript>();
		EXPECT_TRUE(lines_starting("free").empty()) << "another script still uses the library";
	}
	// Read after the block has closed, so it includes everything the last script's release wrote.
	Lines log = project.entries();
	// Gives the place of the first matching line, or the log's length if there is none. A missing
	// line therefore fails wherever it stands on the left of a comparison. Only "terminate" stands
	// on the right alone, which is why it is also counted below.
	const auto at = [&log](const std::string &p_line) {
		return std::find(log.begin(), log.end(), p_line) - log.begin();
	};
	// Per property the getter, then the setter, in registration order; the methods; then
	// create's and destroy's data; then the library hears of it before its handle closes.
	EXPECT_LT(at("free p1 get"), at("free p1 set"));
	EXPECT_LT(at("free p1 set"), at("free p2 get"));
	EXPECT_LT(at("free p2 get"), at("free p2 set"));
	// The two methods may be released in either order: the earlier one must follow the properties,
	// and the later one must come before the class.
	EXPECT_LT(at("free p2 set"), std::min(at("free m add"), at("free m _get")));
	EXPECT_LT(std::max(at("free m add"), at("free m _get")), at("free Counter"));
	// The data of create and that of destroy log the same text, so one class gives two lines.
	EXPECT_EQ(std::count(log.begin(), log.end(), "free Counter"), 2);
	EXPECT_LT(at("free Counter"), at("script_terminate"));
	EXPECT_LT(at("script_terminate"), at("terminate"));
	EXPECT_EQ(std::count(log.begin(), log.end(), "terminate"), 1);
	// The library resource is still held here. What ended is the native side, which depends on the
	// scripts and not on this reference.
	EXPECT_FALSE(language->is_library_initialized(library->get_current_library_path()));

	// Used again: initialised again.
	Ref<NativeScript> again = script(library, "Counter");
	EXPECT_TRUE(again->can_instance());
	// One line from the first use and one from this one: the library was really started again and
	// not just found still open.
	EXPECT_EQ(lines_starting("script_init").size(), 2u);
}

TEST_F(NativeScriptTest, ALibraryThatIsNotReloadableStays) {
	project.add_library("counter", "fixed.so");
	// Written by hand because add_script_library puts no [general] section in the description, and
	// reloadable is set there.
	project.write_file("fixed.zvnlib", "[general]\nreloadable=false\n[entry]\n\"Server\"=\"res://fixed.so\"\n");
	Ref<ZVNativeLibrary> library = ResourceLoader::load("res://fixed.zvnlib");
	ASSERT_TRUE(library.is_valid());
	{ Ref<NativeScript> s = script(library, "Counter"); }
	// Checked after the only script has gone, the moment at which a reloadable library would have
	// released its classes.
	EXPECT_TRUE(lines_starting("free").empty());
	EXPECT_TRUE(lines_starting("terminate").empty());
	// A new script finds the classes still registered.
	EXPECT_TRUE(script(library, "Counter")->can_instance());
}

// An object whose classes went before it: no destroy call, and it leaves the owners.
TEST_F(NativeScriptTest, AnInstanceOutlivingItsClassesDestroysNothingAndLeavesTheOwners) {
	Ref<ZVNativeLibrary> library = add_script_library("counter", "counter");
	Ref<NativeScript> e = script(library, "E");
	Variant::CallError error;
	// The Variant from make is gone after this line, but the node lives on because nobody counts
	// references to it.
	Node *node = Object::cast_to<Node>(make(e, error).operator Object *());
	ASSERT_NE(node, nullptr);
	// No destroy function will hand the library's data for this object back: freed here.
	void *userdata = static_cast<NativeScriptInstance *>(node->get_script_instance())->get_userdata();
	// Takes the classes away while both the node and its script are still alive, which is the
	// state under test.
	language->finish();
	// The node still has its script instance, which must now answer without a class behind it.
	EXPECT_FALSE(node->has_method("f"));
	free_object(node);
	// Comes after the node is gone, so nothing can still use the data. The pointer had to be
	// fetched earlier, while the instance existed.
	free(userdata);
	EXPECT_TRUE(lines_starting("destroy").empty());
	EXPECT_FALSE(e->instance_has(node));
}

TEST_F(NativeScriptTest, ALibrarySetOffTheMainThreadIsUsableAfterTheNextFrame) {
	Ref<ZVNativeLibrary> library = add_script_library("counter", "counter");
	Ref<NativeScript> s;
	s.create_new();
	s->set_class_name("Counter");
	// Joined at once, so the thread is finished before the checks: the false below comes from the
	// postponed set-up and not from a race.
	std::thread([&]() { s->set_library(library); }).join();
	EXPECT_FALSE(s->can_instance());
	Variant::CallError error;
	EXPECT_EQ(make(s, error).get_type(), Variant::NIL);
	// Until the frame has run, new fails in the same way as for a class the library does not have.
	EXPECT_EQ(error.error, Variant::CallError::CALL_INSTANCE_IS_NULL);
	// Called by hand, as no main loop runs in the test. It finishes on this thread what the other
	// thread left waiting.
	language->frame();
	EXPECT_TRUE(s->can_instance());
}

TEST_F(NativeScriptTest, ZvnsFilesAreTextResourcesOfTheirOwnType) {
	Ref<ZVNativeLibrary> library = add_script_library("counter", "counter");
	Ref<NativeScript> s = script(library, "Counter");
	// A second name, separate from the native class name, so the checks after loading can tell
	// whether the two were mixed up.
	s->set_script_class_name("Tally");
	ASSERT_EQ(ResourceSaver::save("res://counter.zvns", s), OK);
	// The raw text is looked at as well, since a load that succeeds would not show which type and
	// key names were written.
	const std::string text = project.read_file("counter.zvns");
	EXPECT_NE(text.find("type=\"NativeScript\""), std::string::npos) << text;
	EXPECT_NE(text.find("class_name = \"Counter\""), std::string::npos) << text;

	Ref<NativeScript> loaded = ResourceLoader::load("res://counter.zvns", "", true);
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->get_class_name(), "Counter");
	EXPECT_EQ(loaded->get_script_class_name(), "Tally");
	ASSERT_TRUE(loaded->get_library().is_valid());
	// The paths are compared, not the objects: what counts is that both resources lead to the same
	// native library.
	EXPECT_EQ(loaded->get_library()->get_current_library_path(), library->get_current_library_path());
	EXPECT_TRUE(loaded->can_instance());

	Ref<ResourceFormatLoaderNativeScript> loader;
	loader.create_new();
	// The extension is matched without regard to case, and the file does not have to exist for the
	// type to be answered.
	EXPECT_EQ(loader->get_resource_type("a/b.ZVNS"), "NativeScript");
	EXPECT_EQ(loader->get_resource_type("a/b.tres"), "");
	EXPECT_TRUE(loader->handles_type("Script"));
	EXPECT_TRUE(loader->handles_type("NativeScript"));
	// The loader answers for the script types only, not for their general base.
	EXPECT_FALSE(loader->handles_type("Resource"));
	Ref<ResourceFormatSaverNativeScript> saver;
	saver.create_new();
	Ref<Resource> plain;
	plain.create_new();
	// A resource that is not a NativeScript is refused, and it adds no extension to the list
	// either.
	EXPECT_FALSE(saver->recognize(plain));
	List<String> extensions;
	saver->get_recognized_extensions(plain, &extensions);
	EXPECT_TRUE(extensions.empty());
	// The same list is used again; it was just seen to be empty, so the one entry comes from the
	// script.
	saver->get_recognized_extensions(s, &extensions);
	ASSERT_EQ(extensions.size(), 1);

	// A file whose library names nothing loads a script that answers the empty answers.
	project.write_file("broken.zvns", "[zv_resource type=\"NativeScript\" load_steps=2 format=2]\n\n"
									  "[ext_resource path=\"res://nothing.zvnlib\" type=\"ZVNativeLibrary\" id=1]\n\n"
									  "[resource]\nclass_name = \"Counter\"\nlibrary = ExtResource( 1 )\n");
	// Starts before the load, because the missing library is reported while the file is being
	// read.
	ReportCapture reports;
	Ref<NativeScript> broken = ResourceLoader::load("res://broken.zvns", "", true);
	// The missing library does not make the load fail: the script is still made and can be asked
	// questions.
	ASSERT_TRUE(broken.is_valid());
	EXPECT_FALSE(broken->can_instance());
	EXPECT_FALSE(broken->has_method("add"));
	// Only asks that something was reported, leaving the number and wording of the reports open.
	EXPECT_GT(reports.count(), 0u);
}

} // namespace
