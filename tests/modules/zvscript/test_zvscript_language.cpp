#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/global_constants.h"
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

namespace {

std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

// The global table as the language's initialisation must build it, entry by entry, with
// the value each index must hold: written out here apart from the language.
struct ExpectedGlobals {
	enum Kind {
		CONSTANT,
		CLASS,
		SINGLETON,
	};
	struct Entry {
		std::string name;
		Kind kind = CONSTANT;
		Variant value; // a constant's
		StringName class_name; // a class's registered name, underscore kept
		Object *singleton = nullptr;
	};
	std::vector<Entry> entries;
	std::map<std::string, int> index_of;

	void add(const std::string &p_name, const Entry &p_entry, bool p_overwrite) {
		const auto found = index_of.find(p_name);
		if (found != index_of.end()) {
			if (p_overwrite) {
				entries[found->second] = p_entry;
			}
			return;
		}
		index_of[p_name] = int(entries.size());
		entries.push_back(p_entry);
	}

	ExpectedGlobals() {
		for (int i = 0; i < global_constant_count(); i++) {
			Entry e;
			e.name = global_constant_name(i);
			e.value = global_constant_value(i);
			add(e.name, e, true);
		}
		const std::pair<const char *, double> math[] = { { "PI", 3.141592653589793 }, { "TAU", 6.283185307179586 },
			{ "INF", HUGE_VAL }, { "NAN", NAN } };
		for (const auto &m : math) {
			Entry e;
			e.name = m.first;
			e.value = m.second;
			add(e.name, e, true);
		}
		List<StringName> classes;
		ClassDB::get_class_list(&classes);
		for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
			Entry e;
			e.kind = CLASS;
			e.class_name = E->get();
			e.name = utf8(E->get());
			if (e.name[0] == '_') {
				e.name = e.name.substr(1);
			}
			add(e.name, e, false);
		}
		List<Engine::Singleton> singletons;
		if (Engine::get_singleton()) {
			Engine::get_singleton()->get_singletons(&singletons);
		}
		for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
			Entry e;
			e.kind = SINGLETON;
			e.name = utf8(E->get().name);
			e.singleton = E->get().ptr;
			add(e.name, e, true);
		}
	}
};

// The names and values the debugger lists as the language's globals.
std::vector<std::string> listed_globals(ZVScriptLanguage *p_language) {
	List<String> names;
	List<Variant> values;
	p_language->debug_get_globals(&names, &values);
	std::vector<std::string> listed;
	const List<Variant>::Element *V = values.front();
	for (const List<String>::Element *E = names.front(); E; E = E->next(), V = V ? V->next() : nullptr) {
		listed.push_back(utf8(E->get()) + "=" + (V ? utf8(V->get().operator String()) : std::string("?")));
	}
	return listed;
}

} // namespace

TEST_F(ZVScriptLanguageTest, TheGlobalTableHoldsTheConstantsTheSingletonsAndOneHandlePerClass) {
	ReportCapture capture; // the second language object is refused as the singleton
	ZVScriptLanguage *language = new_object<ZVScriptLanguage>();
	language->init();
	const ExpectedGlobals expected;
	const std::vector<std::string> listed_before = listed_globals(language);

	// The same names at the same indices, nothing more.
	const Map<StringName, int> &map = language->get_global_map();
	ASSERT_EQ(size_t(map.size()), expected.entries.size());
	ASSERT_EQ(size_t(language->get_global_array_size()), expected.entries.size());
	for (const Map<StringName, int>::Element *E = map.front(); E; E = E->next()) {
		const auto found = expected.index_of.find(utf8(E->key()));
		ASSERT_NE(found, expected.index_of.end()) << utf8(E->key());
		EXPECT_EQ(E->get(), found->second) << utf8(E->key());
	}

	int classes = 0;
	for (size_t i = 0; i < expected.entries.size(); i++) {
		const ExpectedGlobals::Entry &e = expected.entries[i];
		const Variant &value = language->get_global(int(i));
		switch (e.kind) {
			case ExpectedGlobals::CONSTANT:
				if (e.name == "NAN") {
					EXPECT_TRUE(std::isnan(double(value)));
				} else {
					EXPECT_EQ(value, e.value) << e.name;
				}
				break;
			case ExpectedGlobals::SINGLETON:
				EXPECT_EQ(value.operator Object *(), e.singleton) << e.name;
				break;
			case ExpectedGlobals::CLASS: {
				classes++;
				ZVScriptNativeClass *handle = Object::cast_to<ZVScriptNativeClass>(value.operator Object *());
				ASSERT_NE(handle, nullptr) << e.name;
				EXPECT_EQ(handle->get_name(), e.class_name) << e.name;
				EXPECT_EQ(utf8(handle->get_class()), "ZVScriptNativeClass") << e.name;
				EXPECT_TRUE(handle->has_method("new")) << e.name;
				// One handle per class: read again, and as compiled code reads it.
				EXPECT_EQ(language->get_global(int(i)).operator Object *(), handle) << e.name;
				EXPECT_EQ(language->get_global_array()[i].operator Object *(), handle) << e.name;
				List<String> constants;
				ClassDB::get_integer_constant_list(e.class_name, &constants);
				if (!constants.empty()) {
					const String &c = constants.front()->get();
					EXPECT_EQ(handle->get(c), Variant(ClassDB::get_integer_constant(e.class_name, c))) << e.name;
				}
			} break;
		}
	}
	EXPECT_GT(classes, 0);
	// What "new" reaches: an object of the handle's own class.
	for (const char *name : { "Node", "Reference" }) {
		ZVScriptNativeClass *handle = Object::cast_to<ZVScriptNativeClass>(
				language->get_global(map[StringName(name)]).operator Object *());
		ASSERT_NE(handle, nullptr) << name;
		Variant::CallError error;
		Variant made = handle->call("new", nullptr, 0, error);
		EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << name;
		Object *object = made.operator Object *();
		ASSERT_NE(object, nullptr) << name;
		EXPECT_EQ(utf8(object->get_class()), name);
		if (!Object::cast_to<Reference>(object)) {
			free_object(object);
		}
	}
	// The debugger lists the same globals after the handles were used.
	EXPECT_EQ(listed_globals(language), listed_before);
	free_object(language);
}

TEST_F(ZVScriptLanguageTest, AGlobalSetOverAClassNameKeepsItsIndexAndItsNewValue) {
	// Whether or not the class's handle was read before; the value set must stay either way.
	for (const bool read_first : { false, true }) {
		ReportCapture capture;
		ZVScriptLanguage *language = new_object<ZVScriptLanguage>();
		language->init();
		const StringName node("Node");
		ASSERT_TRUE(language->get_global_map().has(node));
		const int index = language->get_global_map()[node];
		const int size = language->get_global_array_size();
		if (read_first) {
			ASSERT_NE(Object::cast_to<ZVScriptNativeClass>(language->get_global(index).operator Object *()), nullptr);
		}
		language->add_global_constant(node, 7);
		EXPECT_EQ(language->get_global_map()[node], index) << read_first;
		EXPECT_EQ(language->get_global(index), Variant(7)) << read_first;
		EXPECT_EQ(language->get_global_array()[index], Variant(7)) << read_first;
		EXPECT_EQ(language->get_global_array_size(), size) << read_first;
		// A new name goes at the end, whatever was read before.
		language->add_global_constant(StringName("ZvAfterTheClasses"), 8);
		EXPECT_EQ(language->get_global_map()[StringName("ZvAfterTheClasses")], size);
		EXPECT_EQ(language->get_global(size), Variant(8));
		free_object(language);
	}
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
