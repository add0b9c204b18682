// The native library handle: opening, the init and terminate entries, the failures that
// leave nothing loaded, load_once sharing, symbol lookups and native calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/config_file.h"
#include "modules/zvnative/zvnative.h"
#include "modules/zvnative/zvnative_library.h"
#include "tests/core/python_runner.h"
#include "tests/modules/zvnative/zvnative_test_project.h"
#include "tests/test_utils.h"

namespace {

class ZVNativeClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<ConfigFile>();
		ClassDB::register_class<ZVNativeLibrary>();
		ClassDB::register_class<ZVNative>();
	}
};

const ::testing::Environment *const zvnative_classes = ::testing::AddGlobalTestEnvironment(new ZVNativeClasses);

// A library description whose "Server" entry is p_path.
Ref<ZVNativeLibrary> library_at(const String &p_path, bool p_load_once = true, const String &p_prefix = "zarvo_") {
	Ref<ConfigFile> config;
	config.create_new();
	config->set_value("general", "load_once", p_load_once);
	config->set_value("general", "symbol_prefix", p_prefix);
	config->set_value("entry", "Server", p_path);
	Ref<ZVNativeLibrary> library;
	library.create_new();
	library->set_config_file(config);
	return library;
}

Ref<ZVNative> handle_for(const Ref<ZVNativeLibrary> &p_library) {
	Ref<ZVNative> handle;
	handle.create_new();
	handle->set_library(p_library);
	return handle;
}

using Lines = std::vector<std::string>;

class ZVNativeHandleTest : public ::testing::Test {
protected:
	ZVNativeTestProject project;
	NativeCallTypeRegistry *call_types = nullptr;

	void SetUp() override {
		call_types = new_object<NativeCallTypeRegistry>();
		call_types->register_native_call_type("standard_varcall", &zvnative_standard_varcall);
	}
	void TearDown() override {
		free_object(call_types);
		EXPECT_EQ(ZVNative::get_shared_path_count(), 0);
	}
};

TEST_F(ZVNativeHandleTest, InitializesRunsTheEntriesAndClosesAgain) {
	const std::string absolute = project.add_library("good", "good.so");
	Ref<ZVNative> handle = handle_for(library_at("res://good.so"));
	ASSERT_TRUE(handle->initialize());
	EXPECT_TRUE(ZVNativeTestProject::is_loaded(absolute));
	EXPECT_EQ(project.entries(), Lines({ "init good" }));

	ReportCapture reports;
	EXPECT_TRUE(handle->terminate());
	EXPECT_EQ(reports.count(), 0u);
	EXPECT_EQ(project.entries(), Lines({ "init good", "terminate good" }));
	EXPECT_FALSE(ZVNativeTestProject::is_loaded(absolute));

	EXPECT_FALSE(handle->terminate());
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().condition, "No valid library handle, can't terminate ZVNative object");
}

TEST_F(ZVNativeHandleTest, OpensALibraryFromTheUserDirectory) {
	project.settings->set_setting("application/config/name", String::utf8(("zvnative_user_" + std::to_string(getpid())).c_str()));
	const String user_path = project.settings->globalize_path("user://good.so");
	ASSERT_TRUE(user_path.is_abs_path());
	const std::string absolute(user_path.utf8().get_data());
	const std::string dir(user_path.get_base_dir().utf8().get_data());
	std::filesystem::create_directories(dir);
	std::filesystem::copy_file(std::string(ZARVO_ZVNATIVE_TEST_LIBS) + "/zvn_test_good.so", absolute,
			std::filesystem::copy_options::overwrite_existing);
	Ref<ZVNative> handle = handle_for(library_at("user://good.so"));
	EXPECT_TRUE(handle->initialize());
	EXPECT_TRUE(ZVNativeTestProject::is_loaded(absolute)) << absolute;
	EXPECT_EQ(ZVNative::get_shared_handles("user://good.so").size(), 1);
	EXPECT_TRUE(handle->terminate());
	EXPECT_EQ(project.entries(), Lines({ "init good", "terminate good" }));
	std::error_code ignored;
	std::filesystem::remove_all(dir, ignored);
}

// Each failure: its report, false, the handle left without a library open, nothing of the
// file mapped and no shared entry.
TEST_F(ZVNativeHandleTest, FailuresReportAndLeaveNothingLoaded) {
	const std::string missing = project.dir + "/missing.so";
	struct Case {
		const char *library; // built test library copied in, or null for none
		const char *file;
		std::vector<std::string> reports;
		Lines entries;
	} cases[] = {
		{ nullptr, "missing.so", { "Failed to open native library \"" + missing + "\"" }, {} },
		{ "no_init", "no_init.so", { "Failed to obtain zarvo_zvnative_init symbol" }, {} },
		{ "wants_core_1_3", "wants_core_1_3.so",
				{ "Error loading ZVNative file res://wants_core_1_3.so: Extension \"core\" can't be loaded.\n"
				  "Got version 1.2 but needs 1.3!" },
				{ "init wants_core_1_3", "terminate wants_core_1_3" } },
		{ "loading_error", "loading_error.so",
				{ "Error loading ZVNative file res://loading_error.so: the test asked for it" },
				{ "init loading_error", "terminate loading_error" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		std::remove(project.log_path.c_str());
		const std::string absolute = c.library ? project.add_library(c.library, c.file) : missing;
		Ref<ZVNative> handle = handle_for(library_at(String("res://") + c.file));
		ReportCapture reports;
		EXPECT_FALSE(handle->initialize());
		ASSERT_FALSE(reports.reports.empty());
		// The platform's own report of a failed open or lookup may come first.
		EXPECT_EQ(reports.last().condition, c.reports.back());
		if (std::string(c.file) == "wants_core_1_3.so") {
			EXPECT_EQ(reports.last().function, "zvnative_init");
			EXPECT_EQ(reports.last().file, "res://wants_core_1_3.so");
			EXPECT_EQ(reports.last().line, 0);
		}
		EXPECT_FALSE(handle->is_initialized());
		EXPECT_EQ(project.entries(), c.entries);
		EXPECT_FALSE(ZVNativeTestProject::is_loaded(absolute));
		EXPECT_EQ(ZVNative::get_shared_path_count(), 0);
	}
}

TEST_F(ZVNativeHandleTest, RefusesWithoutALibraryOrAnEntryForThisPlatform) {
	ReportCapture reports;
	Ref<ZVNative> bare;
	bare.create_new();
	EXPECT_FALSE(bare->initialize());
	EXPECT_EQ(reports.last().condition, "No library set, can't initialize ZVNative object");

	Ref<ZVNativeLibrary> elsewhere;
	elsewhere.create_new();
	Ref<ConfigFile> config;
	config.create_new();
	config->set_value("entry", "X11.64", "res://good.so");
	elsewhere->set_config_file(config);
	EXPECT_FALSE(handle_for(elsewhere)->initialize());
	EXPECT_EQ(reports.last().condition, "No library set for this platform");

	// The library is set once.
	Ref<ZVNative> handle = handle_for(elsewhere);
	handle->set_library(library_at("res://good.so"));
	EXPECT_EQ(reports.last().condition, "Condition \"library.is_valid()\" is true.");
	EXPECT_EQ(handle->get_library(), elsewhere);

	void *symbol = nullptr;
	EXPECT_EQ(handle->get_symbol("zvn_test_answer", symbol), ERR_CANT_OPEN);
	EXPECT_EQ(reports.last().condition, "No valid library handle, can't get symbol from ZVNative object");
}

TEST_F(ZVNativeHandleTest, LooksTheEntriesUpBehindTheSymbolPrefix) {
	project.add_library("prefixed", "prefixed.so");
	Ref<ZVNative> handle = handle_for(library_at("res://prefixed.so", true, "my_"));
	ASSERT_TRUE(handle->initialize());
	EXPECT_TRUE(handle->terminate());
	EXPECT_EQ(project.entries(), Lines({ "init prefixed", "terminate prefixed" }));

	// Under the default prefix the same file has no init entry.
	ReportCapture reports;
	EXPECT_FALSE(handle_for(library_at("res://prefixed.so"))->initialize());
	EXPECT_EQ(reports.last().condition, "Failed to obtain zarvo_zvnative_init symbol");
}

TEST_F(ZVNativeHandleTest, ALibraryWithoutTerminateEntryClosesSilently) {
	const std::string absolute = project.add_library("no_terminate", "no_terminate.so");
	Ref<ZVNative> handle = handle_for(library_at("res://no_terminate.so"));
	ASSERT_TRUE(handle->initialize());
	ReportCapture reports;
	EXPECT_TRUE(handle->terminate());
	EXPECT_EQ(reports.count(), 0u);
	EXPECT_FALSE(ZVNativeTestProject::is_loaded(absolute));
	EXPECT_EQ(project.entries(), Lines({ "init no_terminate" }));
}

TEST_F(ZVNativeHandleTest, LoadOnceHandlesShareOneOpenLibraryUntilTheLastTerminates) {
	const std::string absolute = project.add_library("good", "good.so");
	Ref<ZVNativeLibrary> library = library_at("res://good.so");
	Ref<ZVNative> opener = handle_for(library);
	Ref<ZVNative> adopter = handle_for(library_at("res://good.so"));
	ASSERT_TRUE(opener->initialize());
	ASSERT_TRUE(adopter->initialize());
	EXPECT_EQ(project.entries(), Lines({ "init good" }));
	const Vector<Ref<ZVNative>> listed = ZVNative::get_shared_handles("res://good.so");
	ASSERT_EQ(listed.size(), 1);
	EXPECT_EQ(listed[0], opener);
	EXPECT_TRUE(ZVNative::get_shared_handles(String::utf8(absolute.c_str())).empty());

	// The opener goes first: the adopter still calls into the library.
	EXPECT_TRUE(opener->terminate());
	EXPECT_TRUE(ZVNativeTestProject::is_loaded(absolute));
	EXPECT_EQ(project.entries(), Lines({ "init good" }));
	EXPECT_EQ(adopter->call_native("standard_varcall", "zvn_test_answer", Array()), Variant(42));

	EXPECT_TRUE(adopter->terminate());
	EXPECT_EQ(project.entries(), Lines({ "init good", "answer good", "terminate good" }));
	EXPECT_FALSE(ZVNativeTestProject::is_loaded(absolute));
	EXPECT_EQ(ZVNative::get_shared_path_count(), 0);
}

// The entry is found under the path the library was opened from, also when its
// description names another file by then.
TEST_F(ZVNativeHandleTest, TerminatesUnderThePathItWasOpenedFrom) {
	const std::string absolute = project.add_library("good", "good.so");
	Ref<ZVNativeLibrary> library = library_at("res://good.so");
	Ref<ZVNative> handle = handle_for(library);
	ASSERT_TRUE(handle->initialize());
	library->set("entry/Server", "res://other.so");
	EXPECT_TRUE(handle->terminate());
	EXPECT_EQ(ZVNative::get_shared_path_count(), 0);
	EXPECT_FALSE(ZVNativeTestProject::is_loaded(absolute));
	EXPECT_EQ(project.entries(), Lines({ "init good", "terminate good" }));
}

TEST_F(ZVNativeHandleTest, TheListedEntryKeepsAnOpenerThatNobodyElseHolds) {
	project.add_library("good", "good.so");
	{
		Ref<ZVNative> opener = handle_for(library_at("res://good.so"));
		ASSERT_TRUE(opener->initialize());
	}
	const Vector<Ref<ZVNative>> listed = ZVNative::get_shared_handles("res://good.so");
	ASSERT_EQ(listed.size(), 1);
	ASSERT_TRUE(listed[0]->is_initialized());
	Ref<ZVNative> opener = listed[0];
	EXPECT_TRUE(opener->terminate());
	EXPECT_EQ(project.entries(), Lines({ "init good", "terminate good" }));
}

TEST_F(ZVNativeHandleTest, WithoutLoadOnceEveryHandleOpensAndInitializes) {
	const std::string absolute = project.add_library("good", "good.so");
	Ref<ZVNative> first = handle_for(library_at("res://good.so", false));
	Ref<ZVNative> second = handle_for(library_at("res://good.so", false));
	ASSERT_TRUE(first->initialize());
	ASSERT_TRUE(second->initialize());
	EXPECT_EQ(ZVNative::get_shared_path_count(), 0);
	EXPECT_TRUE(first->terminate());
	EXPECT_TRUE(ZVNativeTestProject::is_loaded(absolute)); // the platform counts the opens
	EXPECT_TRUE(second->terminate());
	EXPECT_EQ(project.entries(), Lines({ "init good", "init good", "terminate good", "terminate good" }));
	EXPECT_FALSE(ZVNativeTestProject::is_loaded(absolute));
}

TEST_F(ZVNativeHandleTest, InitializingAnInitializedHandleOpensNothingMore) {
	const std::string absolute = project.add_library("good", "good.so");
	Ref<ZVNative> handle = handle_for(library_at("res://good.so", false));
	ASSERT_TRUE(handle->initialize());
	EXPECT_TRUE(handle->initialize());
	EXPECT_EQ(project.entries(), Lines({ "init good" }));
	EXPECT_TRUE(handle->terminate());
	EXPECT_FALSE(ZVNativeTestProject::is_loaded(absolute));
}

TEST_F(ZVNativeHandleTest, CallsProceduresThroughTheirCallType) {
	project.add_library("good", "good.so");
	Ref<ZVNative> handle = handle_for(library_at("res://good.so"));
	ASSERT_TRUE(handle->initialize());
	Array arguments;
	arguments.push_back(7);
	EXPECT_EQ(handle->call_native("standard_varcall", "zvn_test_answer", arguments), Variant(42));

	ReportCapture reports;
	EXPECT_EQ(handle->call_native("nope", "zvn_test_answer", arguments), Variant());
	EXPECT_EQ(reports.last().condition, "No handler for native call type \"nope\" found");
	EXPECT_EQ(handle->call_native("standard_varcall", "zvn_test_missing", arguments), Variant());
	EXPECT_FALSE(reports.reports.empty());

	void *symbol = nullptr;
	EXPECT_EQ(handle->get_symbol("zvn_test_missing", symbol, true), ERR_CANT_RESOLVE);
	EXPECT_EQ(handle->get_symbol("zvn_test_answer", symbol), OK);
	EXPECT_NE(symbol, nullptr);
	EXPECT_TRUE(handle->terminate());
	EXPECT_EQ(project.entries(), Lines({ "init good", "answer good", "terminate good" }));
}

// The init options and every table header the library reached, read back by python's own
// struct module.
TEST_F(ZVNativeHandleTest, HandsTheLibraryTheOptionsRecordAndTheTableChain) {
	if (!python_available()) {
		GTEST_SKIP() << "python3 is not installed";
	}
	project.add_library("good", "good.so");
	const std::string dump = project.dir + "/options.bin";
	setenv("ZVN_TEST_DUMP", dump.c_str(), 1);
	Ref<ZVNativeLibrary> library = library_at("res://good.so");
	Ref<ZVNative> handle = handle_for(library);
	ASSERT_TRUE(handle->initialize());
	EXPECT_TRUE(handle->terminate());

	const std::string script = R"PY(
import struct, sys
data = open(sys.argv[1] if len(sys.argv) > 1 else sys.stdin.readline().strip(), "rb").read()
(hint,) = struct.unpack_from("<B", data, 0)
pad = data[1:8]
hashes = struct.unpack_from("<3Q", data, 8)
mismatch, loading, library, table, path = struct.unpack_from("<5Q", data, 32)
print("options", hint, pad == bytes(7), hashes, mismatch != 0, loading != 0, library, table != 0, path != 0)
t, major, minor, zero, core_next, count, pad2, ext = struct.unpack_from("<IIIIQIIQ", data, 72)
print("core", t, major, minor, zero, count, pad2)
pos = 112
tables = {}
order = []
while pos + 32 <= len(data) - 32:
    address, t, major, minor, zero, nxt = struct.unpack_from("<QIIIIQ", data, pos)
    tables[address] = nxt
    order.append((address, t, major, minor, zero, nxt))
    pos += 32
print("core_next_is_first", core_next != 0 and order[0][0] == core_next)
for address, t, major, minor, zero, nxt in order:
    print(t, "%d.%d" % (major, minor), zero, "last" if nxt == 0 else ("next" if nxt in tables else "elsewhere"))
print("reserved", struct.unpack_from("<4Q", data, pos))
)PY";
	std::string out;
	ASSERT_TRUE(run_python(script, dump + "\n", out));
	const uint64_t library_address = uint64_t(uintptr_t(static_cast<Object *>(library.ptr())));
	EXPECT_EQ(out, "options 0 True (0, 0, 0) True True " + std::to_string(library_address) + " True True\n"
				   "core 0 1 0 0 6 0\n"
				   "core_next_is_first True\n"
				   "0 1.1 0 next\n"
				   "0 1.2 0 last\n"
				   "1 1.0 0 next\n"
				   "1 1.1 0 last\n"
				   "2 1.0 0 last\n"
				   "3 1.1 0 last\n"
				   "4 1.1 0 next\n"
				   "4 1.2 0 last\n"
				   "5 0.1 0 last\n"
				   "6 3.1 0 next\n"
				   "6 3.2 0 last\n"
				   "reserved (0, 0, 0, 0)\n");
}

} // namespace
