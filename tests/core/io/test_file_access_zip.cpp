/*
 * Mounts ZIP archives through the same registry as the packs and reads their members as ordinary
 * resource files. Archives are made by outside tools, and the bytes the engine returns are
 * compared with the source text or with what Python's zipfile extracts. A registry created inside
 * a test has to be given the ZIP source before it can mount an archive. The tests then cover
 * names, damaged input, replacement of entries, and positions inside stored and deflated members.
 */
#include "core/io/file_access_zip.h"

#include <gtest/gtest.h>

#include "tests/core/io/pack_test_support.h"
#include "tests/test_utils.h"

// ZIP archives as packs, checked against archives made by Debian's zip and by Python's
// zipfile, and against what zipfile reads back from them.

namespace {

class ZipArchiveTest : public PackFixture {
protected:
	// Every member as zipfile reads it: (name, bytes), in archive order.
	std::vector<std::pair<std::string, std::string>> members_of(const std::string &p_zip) {
		std::vector<std::pair<std::string, std::string>> members;
		dir.mkdir("unzipped");
		// The tool prints one line per member, index, tab and name, and writes the bytes to a file
		// named by the index. For "0\ttop.txt\n" the tab is at 1 and the line end at 9, so the
		// name is the 7 characters from 2 on, and the next line starts at 10. Each line must end
		// in a newline for the loop to advance.
		const std::string out = pack_tool("unzip " + p_zip + " " + (dir / "unzipped"));
		size_t from = 0;
		while (from < out.size()) {
			const size_t tab = out.find('\t', from);
			const size_t nl = out.find('\n', from);
			const std::string index = out.substr(from, tab - from);
			members.emplace_back(out.substr(tab + 1, nl - tab - 1), dir.read("unzipped/" + index));
			from = nl + 1;
		}
		return members;
	}

	// Writes files for the zip tool: a short text, a compressible one and an empty one.
	void write_sources() {
		// Parents first, one level per call.
		dir.mkdir("src");
		dir.mkdir("src/dir");
		dir.mkdir("src/dir/sub");
		dir.write("src/top.txt", "top level");
		std::string big;
		for (int i = 0; i < 5000; i++) {
			big += "line " + std::to_string(i) + " of a file that deflates well\n";
		}
		dir.write("src/dir/sub/big.txt", big);
		dir.write("src/dir/empty.txt", "");
	}
};

} // namespace

TEST_F(ZipArchiveTest, ArchivesOfTheZipToolMount) {
	write_sources();
	for (const char *level : { "-0", "-6" }) {
		const std::string zip = dir / (std::string("tool") + level + ".zip");
		// Run inside the source directory, so that member names are relative to it. Level 0 stores
		// the bytes and level 6 deflates them; with -r the tool adds entries for the directories
		// too.
		ASSERT_EQ(run_command("cd " + (dir / "src") + " && zip -q -r " + level + " " + zip + " top.txt dir"), "") << level;
		free_object(registry);
		registry = new_object<PackRegistry>();
		// A new registry does not read ZIP archives by itself, so the source is added before the
		// mount.
		registry->add_pack_source(ZipArchive::get_or_create());
		ASSERT_TRUE(registry->add_pack(str(zip), false, 0)) << level;

		const auto members = members_of(zip);
		ASSERT_GE(members.size(), 4u) << level; // Files and directory entries.
		for (const auto &m : members) {
			EXPECT_TRUE(FileAccess::exists(str("res://" + m.first))) << m.first;
			if (m.first.back() == '/') {
				// Such an entry exists as a key but has no bytes to compare.
				continue; // A directory entry.
			}
			EXPECT_EQ(read_all(str("res://" + m.first)), m.second) << level << " " << m.first;
		}
		// Directory entries and member paths make the tree.
		DirAccessPack da;
		EXPECT_EQ(da.change_dir("res://dir/sub"), OK);
		EXPECT_TRUE(da.file_exists("big.txt"));
		EXPECT_TRUE(da.file_exists("res://dir/empty.txt"));
	}
}

// Covers the 64-bit records, which the tool is told to write even for small members, and both ways
// a member name can be encoded.
TEST_F(ZipArchiveTest, Zip64AndUtf8NamesFromZipfile) {
	dir.write("a", "zip64 member");
	dir.write("b", std::string(70000, 'q'));
	const std::string zip = dir / "forced.zip";
	ASSERT_EQ(pack_tool("zip " + zip + " --zip64 --deflate a.txt=" + (dir / "a") + " d/\xC3\xA9t\xC3\xA9.bin=" + (dir / "b")), "");
	ASSERT_TRUE(mount("forced.zip"));
	const auto members = members_of(zip);
	ASSERT_EQ(members.size(), 2u);
	for (const auto &m : members) {
		EXPECT_EQ(read_all(str("res://" + m.first)), m.second) << m.first;
	}
	// The name is UTF-8 in the archive and comes out as the same text.
	EXPECT_TRUE(registry->has_path(String::utf8("res://d/\xC3\xA9t\xC3\xA9.bin")));

	// Names not marked as UTF-8 are taken byte by byte.
	ASSERT_EQ(pack_tool("zip " + (dir / "plain.zip") + " caf\xC3\xA9.txt=" + (dir / "a")), "");
	std::string raw = dir.read("plain.zip");
	// Clear the UTF-8 flag (bit 11 of the general-purpose flags) in the local and the
	// central header.
	for (size_t at : { size_t(6), raw.find("PK\x01\x02") + 8 }) {
		// The flags are two bytes, low byte first, at offset 6 of the local header and 8 of the
		// central one. Bit 11 is therefore bit 3 of the second byte, mask 0x08. With a single
		// member there is just one header of each kind to change.
		raw[at + 1] = char(uint8_t(raw[at + 1]) & ~0x08);
	}
	dir.write("plain.zip", raw);
	ASSERT_TRUE(mount("plain.zip"));
	// The two bytes of the one accented letter become two characters, U+00C3 and U+00A9.
	String widened = "res://caf";
	widened += CharType(0xC3);
	widened += CharType(0xA9);
	widened += ".txt";
	EXPECT_TRUE(registry->has_path(widened));
}

TEST_F(ZipArchiveTest, ExtensionsOffsetsAndDamage) {
	dir.write("a", "x");
	ASSERT_EQ(pack_tool("zip " + (dir / "base.zip") + " m.txt=" + (dir / "a")), "");
	const std::string base = dir.read("base.zip");
	// The last extension decides, in any letter case. The same bytes under "data.zip2" are refused
	// below, so the content is not what selects the reader.
	for (const char *name : { "GAME.ZIP", "data.Pcz", "data.pck.zip" }) {
		dir.write(name, base);
		EXPECT_TRUE(mount(name)) << name;
	}
	dir.write("data.zip2", base);
	EXPECT_FALSE(mount("data.zip2"));

	ReportCapture capture;
	EXPECT_FALSE(mount("base.zip", false, 4));
	EXPECT_EQ(capture.last().condition, "Condition \"p_offset != 0\" is true. Returned: false");

	// The archives mounted above registered "m.txt"; only a new registry can show that the broken
	// one adds nothing.
	free_object(registry);
	registry = new_object<PackRegistry>();
	registry->add_pack_source(ZipArchive::get_or_create());
	// The end record of an archive without a comment is 22 bytes long, so cutting 10 leaves it
	// incomplete and the archive cannot be opened.
	dir.write("broken.zip", base.substr(0, base.size() - 10));
	EXPECT_FALSE(mount("broken.zip"));
	EXPECT_EQ(capture.last().condition, "Condition \"!zfile\" is true. Returned: false");
	EXPECT_TRUE(registry->get_root()->files.empty());
}

TEST_F(ZipArchiveTest, UnsafeMemberNamesAreSkipped) {
	dir.write("a", "evil");
	dir.write("b", "good");
	ASSERT_EQ(pack_tool("zip " + (dir / "names.zip") + " ../up.txt=" + (dir / "a") + " /abs.txt=" + (dir / "a") +
						" " + std::string(300, 'n') + "=" + (dir / "a") + " ok.txt=" + (dir / "b")),
			"");
	ReportCapture capture;
	ASSERT_TRUE(mount("names.zip"));
	// One report each for the climbing name, the absolute name and the one of 300 characters; the
	// mount itself succeeds.
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_FALSE(registry->has_path("res://../up.txt"));
	EXPECT_FALSE(registry->has_path("res:///abs.txt"));
	EXPECT_EQ(read_all("res://ok.txt"), "good");
	EXPECT_EQ(registry->get_root()->files.size(), 1);
}

TEST_F(ZipArchiveTest, TheKeptEntrysBytesAreRead) {
	dir.write("one", "from the first archive");
	dir.write("two", "from the second archive");
	ASSERT_EQ(pack_tool("zip " + (dir / "one.zip") + " same.txt=" + (dir / "one")), "");
	ASSERT_EQ(pack_tool("zip " + (dir / "two.zip") + " --deflate same.txt=" + (dir / "two")), "");
	ASSERT_TRUE(mount("one.zip"));
	// The second archive loses the key, and its own "same.txt" must not be read in place of the
	// first. Both hold a member of that name, so the name alone cannot tell which archive to read.
	ASSERT_TRUE(mount("two.zip", false));
	EXPECT_EQ(read_all("res://same.txt"), "from the first archive");
	ASSERT_TRUE(mount("two.zip", true));
	EXPECT_EQ(read_all("res://same.txt"), "from the second archive");
}

TEST_F(ZipArchiveTest, ReadingAndSeekingInAMember) {
	std::string text;
	for (int i = 0; i < 3000; i++) {
		// The letters repeat only every 26 places, since 7 and 26 share no factor, so a position
		// wrong by fewer than 26 bytes gives another letter. Index 2500, for example, is 'c'
		// because 17500 % 26 is 2.
		text += char('a' + (i * 7) % 26);
	}
	dir.write("t", text);
	for (const char *mode : { "", "--deflate" }) {
		free_object(registry);
		registry = new_object<PackRegistry>();
		registry->add_pack_source(ZipArchive::get_or_create());
		ASSERT_EQ(pack_tool("zip " + (dir / "r.zip") + " " + mode + " t.txt=" + (dir / "t")), "");
		ASSERT_TRUE(mount("r.zip"));
		FileAccess *f = FileAccess::open("res://t.txt", FileAccess::READ);
		ASSERT_NE(f, nullptr) << mode;
		EXPECT_EQ(f->get_len(), 3000u);

		std::string buf(4000, '\0');
		uint8_t *p = reinterpret_cast<uint8_t *>(&buf[0]);
		EXPECT_EQ(f->get_buffer(p, 1000), 1000u);
		EXPECT_EQ(buf.substr(0, 1000), text.substr(0, 1000)) << mode;
		EXPECT_EQ(f->get_position(), 1000u);
		EXPECT_FALSE(f->eof_reached());

		// Forward, then back, then to the end: the bytes at each place are the member's.
		f->seek(2500);
		EXPECT_EQ(char(f->get_8()), text[2500]) << mode;
		// Deflated data can be decoded only forwards, so going back is the harder direction; the
		// caller must see no difference between the two modes.
		f->seek(10);
		EXPECT_EQ(f->get_position(), 10u);
		EXPECT_EQ(f->get_buffer(p, 20), 20u);
		EXPECT_EQ(buf.substr(0, 20), text.substr(10, 20)) << mode;
		f->seek(0);
		// Asks for 4000 of 3000 bytes: the count returned is what was there, and the short read
		// marks the end.
		EXPECT_EQ(f->get_buffer(p, 4000), 3000u);
		EXPECT_EQ(buf.substr(0, 3000), text) << mode;
		EXPECT_TRUE(f->eof_reached());
		EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
		EXPECT_EQ(f->get_buffer(p, 10), 0u);
		f->seek_end(-3);
		EXPECT_EQ(f->get_position(), 2997u);
		// The seek to 3 bytes before the end, position 2997, also clears the end-of-file error.
		EXPECT_EQ(f->get_error(), OK);
		EXPECT_EQ(char(f->get_8()), text[2997]);

		ReportCapture capture;
		f->store_8(1);
		f->store_buffer(p, 2);
		EXPECT_EQ(capture.count(), 3u); // One report per byte written.
		EXPECT_EQ(capture.last().condition, "Method failed.");
		// The buffer is written byte by byte through store_8, so 1 + 2 bytes give three reports,
		// unlike a file in a pack, which refuses a whole buffer once.
		EXPECT_EQ(capture.last().function, "store_8");
		// The reader goes before the next round frees the registry and writes "r.zip" anew.
		free_object(f);
	}
}

TEST_F(ZipArchiveTest, ArchiveInsideAPack) {
	dir.write("a", "zipped inside a pack");
	ASSERT_EQ(pack_tool("zip " + (dir / "in.zip") + " --deflate deep.txt=" + (dir / "a")), "");
	dir.write("outer.pck", PackBytes::make({ { "res://in.zip", dir.read("in.zip") } }));
	ASSERT_TRUE(mount("outer.pck"));
	// The archive's path is an entry of the outer pack, so the ZIP reader gets its bytes through
	// the packed-file view.
	ASSERT_TRUE(registry->add_pack("res://in.zip", false, 0));
	EXPECT_EQ(read_all("res://deep.txt"), "zipped inside a pack");
}

TEST_F(ZipArchiveTest, MembersOpenedWithoutTheArchive) {
	ReportCapture capture;
	// Constructed directly, without a registered entry. The constructor's open fails with a
	// report, and the object stays usable in a closed state: length 0 and at the end.
	FileAccessZip f("res://never.txt");
	EXPECT_FALSE(f.is_open());
	EXPECT_EQ(f.get_error(), ERR_UNCONFIGURED);
	EXPECT_EQ(f.get_len(), 0u);
	EXPECT_TRUE(f.eof_reached());
	EXPECT_EQ(capture.last().condition, "Condition \"!zfile\" is true. Returned: true");
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!file_exists(p_file)\" is true. Returned: nullptr");
}
