// The native script language: libraries initialised once per path (and again after a
// failure), deferred from other threads to the next frame, their frame and thread entries,
// and the shutdown order of free functions and terminate entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/os/thread.h"
#include "core/script_language.h"
#include "tests/modules/zvnative/nativescript/nativescript_test_library.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

class NativeScriptLanguageTest : public NativeScriptLibraryTest {
protected:
	// Frame, thread-enter and thread-exit calls the library at p_path counted.
	std::vector<int> counts(const String &p_path) {
		Ref<ZVNative> handle = language->get_library_handle(p_path);
		if (handle.is_null()) {
			return {};
		}
		void *symbol = nullptr;
		if (handle->get_symbol("zvn_script_counts", symbol, true) != OK || !symbol) {
			return {};
		}
		int values[3] = {};
		reinterpret_cast<void (*)(int *)>(symbol)(values);
		return { values[0], values[1], values[2] };
	}
};

TEST_F(NativeScriptLanguageTest, AnswersAsTheNativeScriptLanguage) {
	EXPECT_EQ(language->get_name(), "NativeScript");
	EXPECT_EQ(language->get_type(), "NativeScript");
	EXPECT_EQ(language->get_extension(), "zvns");
	List<String> extensions;
	language->get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "zvns");
	int line = 0, column = 0;
	String error;
	EXPECT_TRUE(language->validate("anything at all", line, column, error));
	// Registered at the index it was given: the slot of objects' bindings of it.
	ASSERT_GE(language->get_language_index(), 0);
	EXPECT_EQ(ScriptLanguageRegistry::get_language(language->get_language_index()), language);
}

TEST_F(NativeScriptLanguageTest, InitialisesEachPathOnce) {
	Ref<ZVNativeLibrary> library = add_script_library("script_a", "script_a");
	language->init_library(library);
	language->init_library(library);
	Ref<ZVNativeLibrary> same = ResourceLoader::load("res://script_a.zvnlib", "", true);
	language->init_library(same);
	EXPECT_EQ(lines_starting("script_init "), (Lines{ "script_init script_a" }));
	EXPECT_TRUE(language->is_library_initialized("res://script_a.so"));
}

TEST_F(NativeScriptLanguageTest, AFailedLibraryIsRetriedAtItsNextUse) {
	project.write_file("late.zvnlib", "[entry]\n\"Server\"=\"res://late.so\"\n");
	Ref<ZVNativeLibrary> library = ResourceLoader::load("res://late.zvnlib");
	ASSERT_TRUE(library.is_valid());
	{
		ReportCapture reports;
		language->init_library(library);
		EXPECT_GT(reports.count(), 0u);
	}
	EXPECT_FALSE(language->is_library_initialized("res://late.so"));
	EXPECT_FALSE(language->has_class_table("res://late.so"));

	project.add_library("script_a", "late.so");
	language->init_library(library);
	EXPECT_TRUE(language->is_library_initialized("res://late.so"));
	EXPECT_EQ(lines_starting("script_init "), (Lines{ "script_init script_a" }));
	EXPECT_TRUE(language->read_class("res://late.so", StringName("Two"),
			[](const NativeScriptClassRecord *p_record) { return p_record != nullptr; }));
}

TEST_F(NativeScriptLanguageTest, ALibraryWithoutTheScriptEntryIsReportedAndHasNoClasses) {
	project.add_library("good", "good.so");
	project.write_file("good.zvnlib", "[entry]\n\"Server\"=\"res://good.so\"\n");
	Ref<ZVNativeLibrary> library = ResourceLoader::load("res://good.zvnlib");
	ReportCapture reports;
	language->init_library(library);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().function, "init_library");
	EXPECT_EQ(reports.last().condition, "No nativescript_init in \"res://good.so\" found");
	EXPECT_TRUE(language->is_library_initialized("res://good.so"));
	EXPECT_TRUE(language->has_class_table("res://good.so"));
}

TEST_F(NativeScriptLanguageTest, AnEmptyLibraryPathIsReported) {
	Ref<ZVNativeLibrary> library;
	library.create_new();
	ReportCapture reports;
	language->init_library(library);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().condition, "Condition \"lib_path.length() == 0\" is true.");
}

TEST_F(NativeScriptLanguageTest, ALibrarySetFromAWorkerIsUsableAfterTheNextFrame) {
	Ref<ZVNativeLibrary> library = add_script_library("script_a", "script_a");
	int script = 0;
	std::thread worker([&] {
		language->use_library(library);
		language->queue_script_user("res://script_a.so", reinterpret_cast<Script *>(&script));
	});
	worker.join();
	EXPECT_TRUE(language->has_pending_work());
	EXPECT_FALSE(language->is_library_initialized("res://script_a.so"));
	EXPECT_TRUE(lines_starting("script_init ").empty());

	ScriptLanguageRegistry::frame();
	EXPECT_FALSE(language->has_pending_work());
	EXPECT_TRUE(language->is_library_initialized("res://script_a.so"));
	EXPECT_EQ(lines_starting("script_init "), (Lines{ "script_init script_a" }));
	// Initialised before the frame entries ran: this frame counted.
	EXPECT_EQ(counts("res://script_a.so"), (std::vector<int>{ 1, 0, 0 }));

	// On the main thread a library is initialised at once.
	language->use_library(add_script_library("script_b", "script_b"));
	EXPECT_TRUE(language->is_library_initialized("res://script_b.so"));
}

TEST_F(NativeScriptLanguageTest, FrameAndThreadEntriesCountAcrossFramesAndAWorkerThread) {
	language->use_library(add_script_library("script_a", "script_a"));
	for (int i = 0; i < 3; i++) {
		ScriptLanguageRegistry::frame();
	}
	Thread::PlatformFunc saved_enter = Thread::thread_enter_func;
	Thread::PlatformFunc saved_exit = Thread::thread_exit_func;
	Thread::thread_enter_func = &ScriptLanguageRegistry::thread_enter;
	Thread::thread_exit_func = &ScriptLanguageRegistry::thread_exit;
	Thread worker;
	worker.start([](void *) {}, nullptr);
	worker.wait_to_finish();
	Thread::thread_enter_func = saved_enter;
	Thread::thread_exit_func = saved_exit;
	EXPECT_EQ(counts("res://script_a.so"), (std::vector<int>{ 3, 1, 1 }));
}

// A library whose last script goes on another thread leaves the main thread's copy of
// the entries holding its handle; the next frame, with no library left, lets go of it.
TEST_F(NativeScriptLanguageTest, TheFrameAfterTheLastLibraryLeftOnAWorkerLetsGoOfItsHandle) {
	language->use_library(add_script_library("script_a", "script_a"));
	int script = 0;
	language->add_script_user("res://script_a.so", reinterpret_cast<Script *>(&script));
	ScriptLanguageRegistry::frame();
	Ref<ZVNative> handle = language->get_library_handle("res://script_a.so");
	ASSERT_TRUE(handle.is_valid());

	std::thread worker([&] { language->remove_script_user("res://script_a.so", reinterpret_cast<Script *>(&script)); });
	worker.join();
	ASSERT_TRUE(language->get_library_handle("res://script_a.so").is_null());
	// The main thread's copy of the entries still holds it.
	EXPECT_EQ(handle->get_reference_count(), 2u);

	ScriptLanguageRegistry::frame();
	EXPECT_EQ(handle->get_reference_count(), 1u); // only this test's
	ScriptLanguageRegistry::frame();
	EXPECT_EQ(handle->get_reference_count(), 1u);
}

// Frames on the main thread call the entries of the libraries initialised now, also when
// a library came in from another thread since the last frame.
TEST_F(NativeScriptLanguageTest, FramesCallTheEntriesOfTheLibrariesInitialisedNow) {
	language->use_library(add_script_library("script_a", "script_a"));
	ScriptLanguageRegistry::frame();
	Ref<ZVNativeLibrary> second = add_script_library("script_b", "script_b");
	std::thread worker([&] { language->init_library(second); });
	worker.join();
	ASSERT_TRUE(language->is_library_initialized("res://script_b.so"));
	ScriptLanguageRegistry::frame();
	EXPECT_EQ(counts("res://script_a.so"), (std::vector<int>{ 2, 0, 0 }));
	EXPECT_EQ(counts("res://script_b.so"), (std::vector<int>{ 1, 0, 0 }));
}

TEST_F(NativeScriptLanguageTest, FinishHandsAllDataBackThenTerminatesEachPathInOrder) {
	language->init_library(add_script_library("script_b", "script_b"));
	language->init_library(add_script_library("script_a", "script_a"));
	const size_t before = project.entries().size();
	language->finish();
	const Lines all = project.entries();
	const Lines after(all.begin() + before, all.end());

	// Every free first (res://script_a.so's classes before res://script_b.so's), then the
	// two terminate entries in path order, each with its own path.
	ASSERT_GE(after.size(), 2u);
	EXPECT_EQ(Lines(after.end() - 2, after.end()),
			(Lines{ "script_terminate script_a.so", "script_terminate script_b.so" }));
	const Lines frees(after.begin(), after.end() - 2);
	ASSERT_EQ(frees.size() % 2, 0u);
	const size_t half = frees.size() / 2;
	for (size_t i = 0; i < frees.size(); i++) {
		const std::string library = i < half ? " script_a" : " script_b";
		EXPECT_EQ(frees[i].substr(frees[i].size() - library.size()), library) << frees[i];
	}

	// Per class: each property's getter then setter (a missing one skipped), the
	// methods, create, destroy.
	Lines two;
	for (size_t i = 0; i < half; i++) {
		if (frees[i].compare(0, 9, "free Two.") == 0) {
			two.push_back(frees[i].substr(0, frees[i].size() - 9));
		}
	}
	ASSERT_EQ(two.size(), 8u);
	EXPECT_EQ(Lines(two.begin(), two.begin() + 3), (Lines{ "free Two.a.get", "free Two.a.set", "free Two.b/c.set" }));
	std::sort(two.begin() + 3, two.begin() + 6);
	EXPECT_EQ(Lines(two.begin() + 3, two.end()),
			(Lines{ "free Two.m1", "free Two.m2", "free Two.m3", "free Two.create", "free Two.destroy" }));
	EXPECT_FALSE(language->has_class_table("res://script_a.so"));

	// The handles go with the language: both libraries terminated.
	unregister_zvnative_types();
	const Lines end = project.entries();
	EXPECT_EQ(Lines(end.end() - 2, end.end()), (Lines{ "terminate script_a", "terminate script_b" }));
	register_zvnative_types();
}

} // namespace
