/*
 * Exercises mounting of pack files and the file and directory access served from them, through a
 * real registry and a scratch directory that the fixture supplies. The tests write a pack as
 * bytes, mount it, then read through FileAccess or DirAccess, so a lookup passes the registry
 * first and reaches the loose files under "project/" when no entry can be opened. Table-driven
 * tests replace the registry for each case, because entries of an earlier mount would otherwise
 * answer for a later one. The directory tests load their pack through the project settings, which
 * also turns resource listings over to the pack tree.
 */
#include "core/io/file_access_pack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/io/pck_packer.h"
#include "tests/core/io/pack_test_support.h"
#include "tests/test_utils.h"

// The pack registry, the "ZVPC" reader, the view of one packed file and the directory
// tree of the packs.

namespace {

// Classes registered once for the whole run, so that no test's leak check counts them.
class PackTestEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_class<PCKPacker>();
	}
};

// The initialiser runs before main, so the environment is in place when the tests start.
// GoogleTest owns the object from then on; it must not be deleted here.
const ::testing::Environment *const pack_test_environment = ::testing::AddGlobalTestEnvironment(new PackTestEnvironment);

class PackRegistryTest : public PackFixture {};

} // namespace

// Each form holds the same two files, so the reads below differ only in how the start of the pack
// is found. The appended pack sits behind 1000 bytes of other data and is still mounted with
// offset 0, so it has to be found from the end of the file.
TEST_F(PackRegistryTest, PacksBuiltOutsideMountInEveryForm) {
	dir.write("a", "alpha");
	dir.write("b", "second file");
	dir.write("prefix", std::string(1000, 'x'));
	const std::string files = "res://dir/a.txt=" + (dir / "a") + " res://b.bin=" + (dir / "b");
	ASSERT_EQ(pack_tool("pack " + (dir / "plain.pck") + " " + files), "");
	ASSERT_EQ(pack_tool("pack " + (dir / "offset.pck") + " --offset 333 " + files), "");
	ASSERT_EQ(pack_tool("pack " + (dir / "appended.bin") + " --append " + (dir / "prefix") + " " + files), "");

	struct Case {
		const char *file;
		uint64_t offset;
	};
	for (const Case &c : { Case{ "plain.pck", 0 }, Case{ "offset.pck", 333 }, Case{ "appended.bin", 0 } }) {
		// Mounting without replacement keeps existing entries. With the old registry still in
		// place, the files of "plain.pck" would satisfy the reads meant for the next two packs.
		free_object(registry);
		registry = new_object<PackRegistry>();
		ASSERT_TRUE(mount(c.file, false, c.offset)) << c.file;
		EXPECT_EQ(read_all("res://dir/a.txt"), "alpha") << c.file;
		EXPECT_EQ(read_all("res://b.bin"), "second file") << c.file;
		EXPECT_TRUE(FileAccess::exists("res://b.bin")) << c.file;
	}
}

TEST_F(PackRegistryTest, KeysAreThePathAsGiven) {
	dir.write("p.pck", PackBytes::make({ { "res://dir/a.txt", "packed" } }));
	ASSERT_TRUE(mount("p.pck"));
	EXPECT_EQ(read_all("res://dir/a.txt"), "packed");
	// Lookup compares the text as it is: a doubled slash, a "." segment, an upper-case scheme or a
	// left-out scheme each make another key.
	for (const char *miss : { "res://dir//a.txt", "res://dir/./a.txt", "RES://dir/a.txt", "dir/a.txt" }) {
		EXPECT_FALSE(registry->has_path(miss)) << miss;
	}
	// A miss goes to the back end, which serves the loose file of the same name.
	dir.mkdir("project/dir");
	dir.write("project/dir/a.txt", "loose");
	// The operating system resolves the "./" on disk, which is why a path unknown to the registry
	// still finds the loose file.
	EXPECT_EQ(read_all("res://dir/./a.txt"), "loose");
	// The exact key still gives the packed bytes, although a loose file of that path now exists:
	// the pack is asked first.
	EXPECT_EQ(read_all("res://dir/a.txt"), "packed");
}

TEST_F(PackRegistryTest, WritingNeverAsksTheRegistry) {
	dir.write("p.pck", PackBytes::make({ { "res://a.txt", "packed" } }));
	ASSERT_TRUE(mount("p.pck"));
	// Opening for writing creates the loose file under the project directory even though the path
	// is a registered key.
	FileAccess *f = FileAccess::open("res://a.txt", FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	f->store_string("written");
	// Freed before the directory is read back, since bytes may sit in a buffer until the file is
	// closed.
	free_object(f);
	EXPECT_EQ(dir.read("project/a.txt"), "written");
	// The write left the entry alone, so reading and writing one path reach different files from
	// here on.
	EXPECT_EQ(read_all("res://a.txt"), "packed");
}

TEST_F(PackRegistryTest, FirstEntryWinsUnlessReplacing) {
	dir.write("one.pck", PackBytes::make({ { "res://same.txt", "first" }, { "res://d/x", "1" } }));
	dir.write("two.pck", PackBytes::make({ { "res://same.txt", "second" }, { "res://e/y", "2" } }));
	ASSERT_TRUE(mount("one.pck"));
	ASSERT_TRUE(mount("two.pck", false));
	EXPECT_EQ(read_all("res://same.txt"), "first");
	// The same pack mounted again with replacement takes over the key it lost before.
	ASSERT_TRUE(mount("two.pck", true));
	EXPECT_EQ(read_all("res://same.txt"), "second");
	// The tree holds each path once, whichever entry won.
	EXPECT_EQ(registry->get_root()->files.size(), 1);
	// The two directories are "d" and "e". Mounting "two.pck" twice adds no second "e".
	EXPECT_EQ(registry->get_root()->subdirs.size(), 2);
}

// An entry can be known and yet have nothing to open. Existence asks only whether the key is
// there, while opening passes on to the back end.
TEST_F(PackRegistryTest, ErasedEntriesExistButDoNotOpen) {
	const uint8_t md5[16] = {};
	// Added directly, with a null source and the name of a pack that is never written, so no pack
	// bytes can be served for it.
	registry->add_path(path("none.pck"), "res://gone.txt", 0, 5, md5, nullptr, false);
	EXPECT_TRUE(FileAccess::exists("res://gone.txt"));
	EXPECT_EQ(read_all("res://gone.txt"), "<none>");
	dir.write("project/gone.txt", "on disk");
	// The loose file shows through as soon as it exists, although the key is still registered.
	EXPECT_EQ(read_all("res://gone.txt"), "on disk");
}

// Disabling hides the registry from reads and makes loading a pack fail; removing it has the same
// two effects.
TEST_F(PackRegistryTest, DisabledOrAbsentRegistryLeavesTheBackEnds) {
	dir.write("p.pck", PackBytes::make({ { "res://a.txt", "packed" } }));
	dir.write("project/a.txt", "loose");
	ASSERT_TRUE(mount("p.pck"));
	registry->set_disabled(true);
	EXPECT_EQ(read_all("res://a.txt"), "loose");
	EXPECT_FALSE(FileAccess::exists("res://only-packed"));
	EXPECT_FALSE(settings->load_resource_pack(path("p.pck")));
	// The entries outlive the disabled phase: the packed bytes are back without another mount.
	registry->set_disabled(false);
	EXPECT_EQ(read_all("res://a.txt"), "packed");

	free_object(registry);
	// Cleared together with the object, so that nothing later uses or frees the old registry
	// again.
	registry = nullptr;
	EXPECT_EQ(read_all("res://a.txt"), "loose");
	EXPECT_FALSE(settings->load_resource_pack(path("p.pck")));
}

TEST_F(PackRegistryTest, TreeOfRegisteredPaths) {
	dir.write("p.pck", PackBytes::make({ { "res://top.txt", "t" }, { "res://a/b/c.txt", "c" }, { "res://a/only/", "" } }));
	ASSERT_TRUE(mount("p.pck"));
	const PackDir *root = registry->get_root();
	EXPECT_TRUE(root->files.has("top.txt"));
	ASSERT_TRUE(root->subdirs.has("a"));
	// The result of find is used without a check, so the ASSERT_TRUE on has must come first; an
	// absent name would otherwise be dereferenced.
	const PackDir *a = root->subdirs.find("a")->value();
	EXPECT_EQ(a->parent, root);
	EXPECT_TRUE(a->subdirs.find("b")->value()->files.has("c.txt"));
	// A path ending in "/" makes its directories and no file.
	ASSERT_TRUE(a->subdirs.has("only"));
	EXPECT_TRUE(a->subdirs.find("only")->value()->files.empty());
}

// Refused paths are dropped one by one with a report each, and the rest of the pack still mounts.
TEST_F(PackRegistryTest, OnlyPathsInsideResAreRegistered) {
	const std::string long_name = "res://" + std::string(256, 'n');
	const std::string very_long_name = "res://" + std::string(5000, 'v');
	dir.write("p.pck", PackBytes::make({ { "user://settings.cfg", "u" }, { "/etc/passwd", "p" }, { "res://../up.txt", "x" },
			{ "res://a/../../up2.txt", "x" }, { "res:///abs", "x" }, { long_name, "x" }, { very_long_name, "x" }, { "res://ok.txt", "fine" },
			{ std::string("res://cut\0hidden", 16), "cut" } }));
	ReportCapture capture;
	ASSERT_TRUE(mount("p.pck"));
	EXPECT_EQ(capture.count(), 7u);
	for (const char *p : { "user://settings.cfg", "/etc/passwd", "res://../up.txt", "res://a/../../up2.txt", "res:///abs" }) {
		EXPECT_FALSE(registry->has_path(p)) << p;
	}
	EXPECT_FALSE(registry->has_path(str(long_name)));
	EXPECT_FALSE(registry->has_path(str(very_long_name)));
	EXPECT_EQ(read_all("res://ok.txt"), "fine");
	// A path ends at its first 0 byte.
	EXPECT_EQ(read_all("res://cut"), "cut");
	// A name just under the limit is fine.
	EXPECT_TRUE(PackRegistry::is_safe_path(str("res://" + std::string(255, 'n'))));
	// Only a whole ".." segment climbs. Two dots inside or at the start of a longer name are
	// ordinary characters.
	EXPECT_TRUE(PackRegistry::is_safe_path("res://a..b/..c"));
}

// Checks which headers are taken and which refusals are reported. Each case gets a new registry
// and a new capture, so neither entries nor reports carry over.
TEST_F(PackRegistryTest, HeaderChecks) {
	struct Case {
		const char *name;
		std::string bytes;
		uint64_t offset;
		bool accepted;
		const char *report; // Empty: refused or accepted silently.
	};
	const std::string good = PackBytes::make({ { "res://f", "data" } });
	// The pack stands behind 200 filler bytes, so the magic is not at the start and only the
	// trailer could lead to it.
	std::string bad_trailer = std::string(200, 'x') + good;
	PackBytes t;
	// The length is 5 more than the pack's own. Counted back from the trailer, it lands at byte
	// 195, still in the filler, instead of at byte 200.
	t.u64(good.size() + 5); // Does not lead back to the magic.
	bad_trailer += t.bytes + "ZVPC";
	// Engine 3.4 and the older 2.1 are accepted, while 3.5 and 4.0 are refused. A file with no
	// magic is declined silently when the offset is 0, but an explicit offset promises a pack
	// there, so a miss is reported: in the last case the magic is at byte 2 and the offset says 1.
	const Case cases[] = {
		{ "version 2", PackBytes::make({ { "res://f", "data" } }, 0, 3, 4, 2), 0, false, "Method failed. Returning: false" },
		{ "engine 3.5", PackBytes::make({ { "res://f", "data" } }, 0, 3, 5), 0, false, "Method failed. Returning: false" },
		{ "engine 4.0", PackBytes::make({ { "res://f", "data" } }, 0, 4, 0), 0, false, "Method failed. Returning: false" },
		{ "engine 3.4", PackBytes::make({ { "res://f", "data" } }, 0, 3, 4), 0, true, "" },
		{ "engine 2.1", PackBytes::make({ { "res://f", "data" } }, 0, 2, 1), 0, true, "" },
		{ "not a pack", "just some text, long enough to hold a trailer and a whole header if it were one"
						"...................................................................", 0, false, "" },
		{ "empty file", "", 0, false, "" },
		{ "trailer that misses the magic", bad_trailer, 0, false, "" },
		{ "offset without the magic", "xx" + good, 1, false, "Method failed. Returning: false" },
	};
	for (const Case &c : cases) {
		free_object(registry);
		registry = new_object<PackRegistry>();
		dir.write("h.pck", c.bytes);
		ReportCapture capture;
		EXPECT_EQ(mount("h.pck", false, c.offset), c.accepted) << c.name;
		// A refused header must leave the registry empty, so the key is there exactly when the
		// mount succeeded.
		EXPECT_EQ(registry->has_path("res://f"), c.accepted) << c.name;
		// Tests for an empty string: such cases must not report at all, the others exactly once.
		if (c.report[0]) {
			ASSERT_EQ(capture.count(), 1u) << c.name;
			EXPECT_EQ(capture.last().condition, c.report) << c.name;
			EXPECT_EQ(capture.last().function, "try_open_pack") << c.name;
		} else {
			EXPECT_EQ(capture.count(), 0u) << c.name;
		}
	}
}

// The table is checked as a whole before anything is registered, so one bad record refuses the
// pack with a single report.
TEST_F(PackRegistryTest, CountsAndDamagedTables) {
	struct Case {
		const char *name;
		std::string bytes;
		bool accepted;
	};
	PackBytes zero;
	zero.header(1, 3, 4, 0);
	PackBytes negative;
	// A count below zero is accepted like an empty table and registers nothing.
	negative.header(1, 3, 4, -5);
	PackBytes huge_count;
	// Promises 2147483647 records where none follow the header.
	huge_count.header(1, 3, 4, 0x7FFFFFFF);
	PackBytes long_path;
	long_path.header(1, 3, 4, 1);
	long_path.u32(0xFFFFFFF0u); // A path length far past the end.
	PackBytes past_end;
	past_end.header(1, 3, 4, 2);
	past_end.record("res://ok", 0, 1);
	past_end.record("res://far", 10, 1u << 20); // Data past the end of the file.
	std::string truncated = PackBytes::make({ { "res://ok", "1" }, { "res://second", "2" } });
	truncated.resize(88 + 4 + 8 + 32 + 4 + 5);
	const Case cases[] = {
		{ "no files", zero.bytes, true },
		{ "negative count", negative.bytes, true },
		{ "count beyond the file", huge_count.bytes, false },
		{ "path length beyond the file", long_path.bytes, false },
		{ "data past the end", past_end.bytes, false },
		{ "table cut short", truncated, false },
	};
	for (const Case &c : cases) {
		free_object(registry);
		registry = new_object<PackRegistry>();
		dir.write("t.pck", c.bytes);
		ReportCapture capture;
		EXPECT_EQ(mount("t.pck"), c.accepted) << c.name;
		// Nothing of a refused pack is registered, not even its sound first records.
		EXPECT_FALSE(registry->has_path("res://ok")) << c.name;
		EXPECT_TRUE(registry->get_root()->files.empty()) << c.name;
		EXPECT_EQ(capture.count(), c.accepted ? 0u : 1u) << c.name;
	}
}

TEST_F(PackRegistryTest, PackInsideAPack) {
	const std::string inner = PackBytes::make({ { "res://inner.txt", "deep" } });
	dir.write("outer.pck", PackBytes::make({ { "res://inner.pck", inner } }));
	ASSERT_TRUE(mount("outer.pck"));
	// The path is itself an entry of the registry, so the inner pack is read through the view of
	// the outer one, and its file later passes both layers.
	ASSERT_TRUE(registry->add_pack("res://inner.pck", false, 0));
	EXPECT_EQ(read_all("res://inner.txt"), "deep");
}

// Walks one reader through the edges of its entry. The neighbouring files hold other letters, so a
// read that left the entry would show.
TEST_F(PackRegistryTest, PackedFileView) {
	dir.write("v.pck", PackBytes::make({ { "res://before", "zz" }, { "res://v", "ABCDEFGH" }, { "res://after", "yy" } }));
	ASSERT_TRUE(mount("v.pck"));
	FileAccess *f = FileAccess::open("res://v", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), 8u);

	std::string bytes;
	for (int i = 0; i < 8; i++) {
		bytes += char(f->get_8());
	}
	EXPECT_EQ(bytes, "ABCDEFGH");
	// Reading exactly to the last byte does not count as the end; it takes the ninth read, which
	// finds nothing, to set it.
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), 0); // Never the next file's byte.
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);

	// A short read moves by what it read and marks the end.
	f->seek(4);
	// A seek back inside the file clears the end mark left by the failed read.
	EXPECT_FALSE(f->eof_reached());
	uint8_t buf[16] = {};
	EXPECT_EQ(f->get_buffer(buf, 10), 4u);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 4), "EFGH");
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_position(), 8u);
	EXPECT_EQ(f->get_buffer(buf, 10), 0u);

	// Position 20 is beyond the 8 bytes, so the seek alone marks the end, before any read.
	f->seek(20);
	EXPECT_TRUE(f->eof_reached());
	f->seek_end(-2);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_position(), 6u);
	// The low byte comes first by default, so "GH" reads as 0x4847. With the swap set below,
	// "ABCD" reads high byte first as 0x41424344.
	EXPECT_EQ(f->get_16(), uint16_t('G' | ('H' << 8)));
	f->seek(0);
	f->set_endian_swap(true);
	EXPECT_EQ(f->get_32(), 0x41424344u);

	{
		ReportCapture capture;
		f->store_8(1);
		f->store_buffer(buf, 3);
		f->flush();
		// One report for each refused call. The buffer of 3 bytes counts once here, because
		// store_buffer refuses by itself.
		ASSERT_EQ(capture.count(), 3u);
		EXPECT_EQ(capture.reports[0].condition, "Method failed.");
		EXPECT_EQ(capture.reports[0].function, "store_8");
		EXPECT_EQ(capture.reports[1].function, "store_buffer");
		EXPECT_EQ(capture.reports[2].function, "flush");
		EXPECT_EQ(capture.reports[2].condition, "Method failed.");
		EXPECT_EQ(f->reopen("res://v", FileAccess::READ), ERR_UNAVAILABLE);
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_UNAVAILABLE");
	}
	EXPECT_EQ(FileAccess::get_modified_time("res://v"), 0u);
	EXPECT_EQ(FileAccess::set_unix_permissions("res://v", 0644), OK);
	free_object(f);
	// Builds the same pack again only to compare lengths: the refused writes must not have made
	// the file on disk longer or shorter.
	EXPECT_EQ(dir.read("v.pck").size(), PackBytes::make({ { "res://before", "zz" }, { "res://v", "ABCDEFGH" }, { "res://after", "yy" } }).size());
}

// Mounting leaves the pack on disk as the source of the bytes, so deleting it later makes the open
// fail. The failure is reported and the loose file is served instead.
TEST_F(PackRegistryTest, AMissingPackFileFallsBackToTheBackEnd) {
	dir.write("gone.pck", PackBytes::make({ { "res://a.txt", "packed" } }));
	ASSERT_TRUE(mount("gone.pck"));
	::remove((dir / "gone.pck").c_str());
	dir.write("project/a.txt", "loose");
	ReportCapture capture;
	EXPECT_EQ(read_all("res://a.txt"), "loose");
	EXPECT_EQ(capture.last().condition, "Condition \"!f\" is true. Returned: nullptr");
}

TEST_F(PackRegistryTest, PacksMountWhileOtherThreadsOpenFiles) {
	dir.write("base.pck", PackBytes::make({ { "res://base.txt", "steady" } }));
	ASSERT_TRUE(mount("base.pck"));
	const int packs = 40;
	for (int i = 0; i < packs; i++) {
		const std::string n = std::to_string(i);
		dir.write("p" + n + ".pck", PackBytes::make({ { "res://m" + n + "/f.txt", n }, { "res://base.txt", "replaced" } }));
	}
	std::atomic<bool> done(false);
	std::atomic<int> wrong(0);
	std::thread reader([&]() {
		while (!done) {
			if (read_all("res://base.txt") != "steady") {
				wrong++;
			}
			// The answer is ignored, since it depends on how far the mounting has got; the call is
			// there to overlap with it.
			FileAccess::exists("res://m3/f.txt");
		}
	});
	for (int i = 0; i < packs; i++) {
		EXPECT_TRUE(mount("p" + std::to_string(i) + ".pck"));
	}
	// Must be set before the join, as the reader loops until it sees the flag.
	done = true;
	reader.join();
	EXPECT_EQ(wrong, 0);
	EXPECT_EQ(read_all("res://m39/f.txt"), "39");
	// One directory for each pack, "m0" to "m39"; the base file lies in the root and adds none.
	EXPECT_EQ(registry->get_root()->subdirs.size(), packs);
}

// ---- The directory tree of the packs ----

namespace {

class DirAccessPackTest : public PackFixture {
protected:
	void SetUp() override {
		// The base set-up comes first, because it provides the directory and the settings used
		// next.
		PackFixture::SetUp();
		dir.write("d.pck", PackBytes::make({ { "res://z/in_z.txt", "1" }, { "res://a/b/deep.txt", "2" }, { "res://b", "3" },
				{ "res://A", "4" } }));
		ASSERT_TRUE(settings->load_resource_pack(path("d.pck")));
	}
};

// An empty name ends the listing, and current_is_dir speaks of the name returned last, so it is
// asked before the next step.
std::vector<std::string> listing(DirAccess *p_da, std::vector<bool> *r_dirs = nullptr) {
	std::vector<std::string> names;
	p_da->list_dir_begin();
	for (String n = p_da->get_next(); !n.empty(); n = p_da->get_next()) {
		names.push_back(text_of(n));
		if (r_dirs) {
			r_dirs->push_back(p_da->current_is_dir());
		}
	}
	return names;
}

} // namespace

TEST_F(DirAccessPackTest, ListsDirectoriesThenFilesInOrder) {
	EXPECT_TRUE(settings->is_using_datapack());
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_RESOURCES);
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(text_of(da->get_filesystem_type()), "PCK");
	std::vector<bool> dirs;
	// The pack names these in the order z, a, b, A. The listing sorts directories and files
	// separately, and "A" precedes "b" by character code.
	EXPECT_EQ(listing(da, &dirs), (std::vector<std::string>{ "a", "z", "A", "b" }));
	EXPECT_EQ(dirs, (std::vector<bool>{ true, true, false, false }));
	// Asking on after the end keeps giving the empty name.
	EXPECT_EQ(text_of(da->get_next()), "");
	EXPECT_FALSE(da->current_is_dir());
	free_object(da);
}

TEST_F(DirAccessPackTest, ChangingDirectory) {
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_RESOURCES);
	EXPECT_EQ(text_of(da->get_current_dir()), "res://");
	// The root has no parent to go to, so ".." is refused there.
	EXPECT_EQ(da->change_dir(".."), ERR_INVALID_PARAMETER);
	EXPECT_EQ(da->change_dir("a"), OK);
	EXPECT_EQ(da->change_dir("b"), OK);
	EXPECT_EQ(text_of(da->get_current_dir()), "res://a/b");
	EXPECT_EQ(listing(da), (std::vector<std::string>{ "deep.txt" }));
	EXPECT_EQ(da->change_dir(".."), OK);
	EXPECT_EQ(text_of(da->get_current_dir()), "res://a");
	EXPECT_EQ(da->change_dir("missing"), ERR_INVALID_PARAMETER);
	// A failed change leaves the current directory as it was.
	EXPECT_EQ(text_of(da->get_current_dir()), "res://a");
	EXPECT_EQ(da->change_dir("res://"), OK);
	EXPECT_EQ(text_of(da->get_current_dir()), "res://");
	// A backslash separates names just as a slash does.
	EXPECT_EQ(da->change_dir("res://a\\b"), OK);
	EXPECT_EQ(text_of(da->get_current_dir()), "res://a/b");
	EXPECT_EQ(da->change_dir("/"), OK);
	EXPECT_EQ(text_of(da->get_current_dir()), "res://");
	EXPECT_EQ(da->change_dir("a/../z"), OK);
	EXPECT_EQ(text_of(da->get_current_dir()), "res://z");
	free_object(da);
}

// Files and directories are told apart by kind, relative names start at the current directory, and
// every attempt to change the tree is refused.
TEST_F(DirAccessPackTest, ExistenceAndRefusedChanges) {
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_RESOURCES);
	EXPECT_TRUE(da->file_exists("res://a/b/deep.txt"));
	EXPECT_TRUE(da->file_exists("b"));
	EXPECT_FALSE(da->file_exists("res://a/b"));
	// The root does hold a file "b", but a path of another scheme must not match it.
	EXPECT_FALSE(da->file_exists("user://b"));
	EXPECT_TRUE(da->dir_exists("res://a/b"));
	EXPECT_FALSE(da->dir_exists("res://b"));
	da->change_dir("a");
	EXPECT_TRUE(da->file_exists("b/deep.txt"));
	EXPECT_TRUE(da->dir_exists(".."));

	EXPECT_EQ(da->make_dir("x"), ERR_UNAVAILABLE);
	EXPECT_EQ(da->rename("b", "c"), ERR_UNAVAILABLE);
	EXPECT_EQ(da->remove("b"), ERR_UNAVAILABLE);
	{
		ReportCapture capture;
		EXPECT_EQ(da->make_dir_recursive("res://x/y"), ERR_UNAVAILABLE);
		// The report quotes the expression in the source, here the variable name "err", not the
		// value it held.
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: err");
	}
	EXPECT_EQ(da->get_space_left(), 0u);
	free_object(da);

	// Packed directories have no times or permissions either.
	EXPECT_EQ(FileAccess::get_modified_time("res://a/b"), 0u);
	// Setting permissions answers OK for a packed path, so a caller need not treat it as a
	// failure.
	EXPECT_EQ(FileAccess::set_unix_permissions("res://z", 0755), OK);
}

// Packed listings last only as long as the registry; without it, new directory objects come from
// the earlier back end again.
TEST_F(DirAccessPackTest, TheFormerListingReturnsWithTheRegistry) {
	free_object(registry);
	registry = nullptr;
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_RESOURCES);
	ASSERT_NE(da, nullptr);
	EXPECT_NE(text_of(da->get_filesystem_type()), "PCK");
	free_object(da);
}
