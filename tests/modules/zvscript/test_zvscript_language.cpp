#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "modules/zvscript/zvscript.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

// The language object: its global table, reserved words and the class-name lookup of
// script files.

namespace {

class ZVScriptLanguageTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		register_zvscript_types();
	}
	void TearDown() override {
		unregister_zvscript_types();
		free_object(settings);
	}
};

String text(const std::string &p_text) {
	return String::utf8(p_text.c_str());
}

} // namespace

TEST_F(ZVScriptLanguageTest, GlobalsKeepTheirIndices) {
	// A second language object is refused as the singleton and reported, but keeps a
	// global table of its own: the table is checked on it, so the process's language
	// gains no entries.
	ReportCapture capture;
	ZVScriptLanguage *language = new_object<ZVScriptLanguage>();
	EXPECT_TRUE(capture.has_condition("Condition \"singleton\" is true."));
	EXPECT_NE(ZVScriptLanguage::get_singleton(), language);
	const int before = language->get_global_array_size();
	language->add_global_constant(StringName("ZvTestGlobal"), 1);
	ASSERT_TRUE(language->get_global_map().has(StringName("ZvTestGlobal")));
	const int index = language->get_global_map()[StringName("ZvTestGlobal")];
	EXPECT_EQ(index, before);
	language->add_global_constant(StringName("ZvTestGlobal"), 2);
	EXPECT_EQ(language->get_global_map()[StringName("ZvTestGlobal")], index);
	EXPECT_EQ(language->get_global_array()[index], Variant(2));
	EXPECT_EQ(language->get_global_array_size(), before + 1);

	const size_t reports = capture.count();
	language->remove_named_global_constant(StringName("ZvNotThere"));
	EXPECT_EQ(capture.count(), reports + 1);
	free_object(language);
}

TEST_F(ZVScriptLanguageTest, ReservedWordsThenBuiltInNames) {
	List<String> words;
	ZVScriptLanguage::get_singleton()->get_reserved_words(&words);
	ASSERT_EQ(words.size(), 143);
	EXPECT_EQ(words.front()->get(), "and");
	EXPECT_EQ(words.back()->get(), "is_instance_valid");
}

TEST_F(ZVScriptLanguageTest, GlobalClassNameFollowsBaseFilesWithoutLooping) {
	TempDir dir;
	mkdir((dir / "sub").c_str(), 0755);
	// c extends sub/d, which extends e beside itself: the path is taken from d's folder.
	dir.write("c.zv", "class_name Cee\nextends \"sub/d.zv\"\n");
	dir.write("sub/d.zv", "extends \"e.zv\"\n");
	dir.write("sub/e.zv", "extends Node2D\n");
	// a and b extend each other.
	dir.write("a.zv", "class_name Ay\nextends \"b.zv\"\n");
	dir.write("b.zv", "extends \"a.zv\"\n");
	dir.write("plain.zv", "class_name Plain\n");

	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	String base;
	EXPECT_EQ(language->get_global_class_name(text(dir / "c.zv"), &base), "Cee");
	EXPECT_EQ(base, "Node2D");

	base = "unchanged";
	EXPECT_EQ(language->get_global_class_name(text(dir / "a.zv"), &base), "Ay");
	EXPECT_EQ(base, "unchanged");

	EXPECT_EQ(language->get_global_class_name(text(dir / "plain.zv"), &base), "Plain");
	EXPECT_EQ(base, "Reference");
	EXPECT_EQ(language->get_global_class_name(text(dir / "missing.zv"), &base), "");
}

// The language's lock: the holder takes it again without waiting, and threads that find
// it held wait their turn, so that counts kept under it come out exact.
TEST(ZVScriptLanguageLockTest, NestedHoldsAndThreadsTakingTurns) {
	ZVScriptLanguageLock lock;
	{
		std::lock_guard<const ZVScriptLanguageLock> outer(lock);
		std::lock_guard<const ZVScriptLanguageLock> inner(lock);
		lock.lock();
		lock.unlock();
	}
	int64_t counted = 0;
	int64_t nested = 0;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&]() {
			for (int i = 0; i < 20000; i++) {
				std::lock_guard<const ZVScriptLanguageLock> hold(lock);
				const int64_t before = counted;
				counted = before + 1;
				if (i % 7 == 0) {
					std::lock_guard<const ZVScriptLanguageLock> again(lock);
					nested++;
				}
			}
		});
	}
	for (std::thread &thread : threads) {
		thread.join();
	}
	EXPECT_EQ(counted, 4 * 20000);
	EXPECT_EQ(nested, 4 * ((20000 + 6) / 7));
	// Free again: another thread takes it at once.
	bool taken = false;
	std::thread([&]() {
		std::lock_guard<const ZVScriptLanguageLock> hold(lock);
		taken = true;
	}).join();
	EXPECT_TRUE(taken);
}

// A thread waiting for the language lock while its holder keeps it (script code run by a
// value released under it) sleeps rather than spins.
TEST(ZVScriptLanguageLockTest, AWaiterSleepsWhileTheHolderKeepsIt) {
	ZVScriptLanguageLock lock;
	lock.lock();
	std::atomic<bool> waiting{ false };
	double waiter_cpu = 0;
	std::thread waiter([&] {
		timespec from, to;
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &from);
		waiting = true;
		lock.lock();
		lock.unlock();
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &to);
		waiter_cpu = double(to.tv_sec - from.tv_sec) + double(to.tv_nsec - from.tv_nsec) * 1e-9;
	});
	while (!waiting) {
		std::this_thread::yield();
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	lock.unlock();
	waiter.join();
	EXPECT_LT(waiter_cpu, 0.1);
}
