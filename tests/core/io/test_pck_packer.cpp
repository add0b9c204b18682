/*
 * Writes resource packs with PCKPacker and checks them twice: from outside, with a Python tool
 * that parses the table and with raw byte comparisons, and from inside, by mounting the pack and
 * reading its files. The packer is used in a fixed order: pck_start opens the target, add_file
 * records a source and its size, and flush writes the table and copies the data. Sources are read
 * again at flush time, which the failure tests rely on. One packer can be started again after a
 * flush, whether that succeeded or failed.
 */
#include "core/io/pck_packer.h"

#include "core/method_bind.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "tests/core/io/pack_test_support.h"
#include "tests/test_utils.h"

namespace {

class PCKPackerTest : public PackFixture {};

// The pack's table as the Python tool reads it: path, position, size, digest per line.
std::vector<std::string> table_of(const std::string &p_pack) {
	std::vector<std::string> lines;
	const std::string out = pack_tool("parse " + p_pack);
	size_t from = 0;
	while (from < out.size()) {
		size_t to = out.find('\n', from);
		// On a last line without a newline, to is npos and the oversized length makes substr stop
		// at the end of the text.
		lines.push_back(out.substr(from, to - from));
		from = to == std::string::npos ? out.size() : to + 1;
	}
	return lines;
}

} // namespace

TEST_F(PCKPackerTest, AlignedPackReadsBackOutsideAndInside) {
	// One record with a 79-byte path ends the table at 203: alignment 16 puts the data at
	// 208, and a 10-byte file is followed by 6 zero bytes.
	const std::string long_path = "res://" + std::string(73, 'p');
	dir.write("ten", "0123456789");
	dir.write("two", "ok");
	Ref<PCKPacker> packer;
	packer.create_new();
	ASSERT_EQ(packer->pck_start(path("out.pck"), 16), OK);
	ASSERT_EQ(packer->add_file(str(long_path), path("ten")), OK);
	ASSERT_EQ(packer->add_file("res://sub/two.txt", path("two")), OK);
	ASSERT_EQ(packer->flush(), OK);

	// The packer leaves the digest field zero, which the tool prints as 32 zero digits.
	const std::string zero_md5(32, '0');
	// Two records: the table ends at 88 + (4 + 79 + 32) + (4 + 17 + 32) = 256.
	EXPECT_EQ(table_of(dir / "out.pck"),
			(std::vector<std::string>{ long_path + "\t256\t10\t" + zero_md5, "res://sub/two.txt\t272\t2\t" + zero_md5 }));
	const std::string bytes = dir.read("out.pck");
	// The first file ends at 266 and is padded to 272; the second ends at 274 and is padded to
	// 288.
	EXPECT_EQ(bytes.size(), 288u);
	EXPECT_EQ(bytes.substr(256, 16), std::string("0123456789") + std::string(6, '\0'));

	ASSERT_TRUE(mount("out.pck"));
	EXPECT_EQ(read_all(str(long_path)), "0123456789");
	EXPECT_EQ(read_all("res://sub/two.txt"), "ok");

	// The single-record layout of the same case.
	ASSERT_EQ(packer->pck_start(path("one.pck"), 16), OK);
	ASSERT_EQ(packer->add_file(str(long_path), path("ten")), OK);
	ASSERT_EQ(packer->flush(), OK);
	EXPECT_EQ(table_of(dir / "one.pck"), (std::vector<std::string>{ long_path + "\t208\t10\t" + zero_md5 }));
	EXPECT_EQ(dir.read("one.pck").substr(203), std::string(5, '\0') + "0123456789" + std::string(6, '\0'));
}

TEST_F(PCKPackerTest, NoAlignmentAndNoFiles) {
	dir.write("a", "AAA");
	dir.write("b", "BB");
	// Alignments 0 and 1 both mean no padding, so the two packs must come out the same.
	for (int alignment : { 0, 1 }) {
		Ref<PCKPacker> packer;
		packer.create_new();
		ASSERT_EQ(packer->pck_start(path("n.pck"), alignment), OK);
		packer->add_file("res://a", path("a"));
		packer->add_file("res://b", path("b"));
		ASSERT_EQ(packer->flush(), OK);
		const std::string bytes = dir.read("n.pck");
		// Data right after the table, each file after the previous one.
		EXPECT_EQ(bytes.size(), size_t(88 + 2 * (4 + 7 + 32) + 5)) << alignment;
		EXPECT_EQ(bytes.substr(bytes.size() - 5), "AAABB") << alignment;
	}

	Ref<PCKPacker> empty;
	empty.create_new();
	ASSERT_EQ(empty->pck_start(path("e.pck"), 32), OK);
	ASSERT_EQ(empty->flush(), OK);
	const std::string bytes = dir.read("e.pck");
	// The 88-byte header is padded to 96, the next multiple of 32, even without files. The 12 zero
	// bytes checked from 84 on are the header's last word and this padding.
	EXPECT_EQ(bytes.size(), 96u);
	EXPECT_EQ(bytes.substr(0, 4), "ZVPC");
	EXPECT_EQ(bytes.substr(84), std::string(12, '\0'));
	EXPECT_TRUE(mount("e.pck"));
}

TEST_F(PCKPackerTest, RefusalsAndFailures) {
	dir.write("src", "0123456789");
	Ref<PCKPacker> packer;
	packer.create_new();
	{
		ReportCapture capture;
		EXPECT_EQ(packer->flush(), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.last().condition, "Condition \"!file\" is true. Returned: ERR_INVALID_PARAMETER");
		EXPECT_EQ(packer->pck_start(path("no/such/dir/x.pck")), ERR_CANT_CREATE);
		EXPECT_EQ(capture.last().condition, "Condition \"!file\" is true. Returned: ERR_CANT_CREATE");
		// Negative alignments, and alignments that would pad each file with up to 2 GiB.
		for (int alignment : { -4, PCKPacker::MAX_ALIGNMENT + 1, INT32_MAX }) {
			EXPECT_EQ(packer->pck_start(path("bad.pck"), alignment), ERR_INVALID_PARAMETER) << alignment;
			// The alignment is checked before the target is opened, so a refused start creates no
			// file.
			EXPECT_FALSE(dir.exists("bad.pck")) << alignment;
		}
		// The maximum itself is accepted. This pack is never flushed; the next pck_start takes its
		// place.
		EXPECT_EQ(packer->pck_start(path("max.pck"), PCKPacker::MAX_ALIGNMENT), OK);
	}
	ASSERT_EQ(packer->pck_start(path("p.pck")), OK);
	EXPECT_EQ(packer->add_file("res://missing", path("missing")), ERR_FILE_CANT_OPEN);
	{
		ReportCapture capture;
		for (const char *bad : { "user://x", "/etc/x", "res://../x", "x.txt" }) {
			EXPECT_EQ(packer->add_file(bad, path("src")), ERR_INVALID_PARAMETER) << bad;
		}
		EXPECT_EQ(capture.count(), 4u);
	}

	// A source that is gone by the time of the flush, and one that shrank: the flush stops
	// with an error and leaves no half-written pack behind.
	ASSERT_EQ(packer->add_file("res://src", path("src")), OK);
	::remove((dir / "src").c_str());
	{
		ReportCapture capture;
		EXPECT_EQ(packer->flush(), ERR_FILE_CANT_OPEN);
	}
	EXPECT_FALSE(dir.exists("p.pck"));

	dir.write("src", "0123456789");
	ASSERT_EQ(packer->pck_start(path("p.pck")), OK);
	ASSERT_EQ(packer->add_file("res://src", path("src")), OK);
	// add_file recorded 10 bytes, but only 4 are left to copy, so the flush reports a corrupt file
	// instead of writing an entry with the wrong size.
	dir.write("src", "0123");
	{
		ReportCapture capture;
		EXPECT_EQ(packer->flush(), ERR_FILE_CORRUPT);
	}
	EXPECT_FALSE(dir.exists("p.pck"));
}

TEST_F(PCKPackerTest, ScriptMethods) {
	struct Case {
		const char *method;
		int arguments;
		int defaults;
	};
	for (const Case &c : { Case{ "pck_start", 2, 1 }, Case{ "add_file", 2, 0 }, Case{ "flush", 1, 1 } }) {
		MethodBind *m = ClassDB::get_method("PCKPacker", c.method);
		ASSERT_NE(m, nullptr) << c.method;
		EXPECT_EQ(m->get_argument_count(), c.arguments) << c.method;
		EXPECT_EQ(m->get_default_argument_count(), c.defaults) << c.method;
	}
	// The index counts all arguments from the left, so 1 is the alignment, the second parameter.
	EXPECT_EQ(ClassDB::get_method("PCKPacker", "pck_start")->get_default_argument(1), Variant(0));
	EXPECT_EQ(ClassDB::get_method("PCKPacker", "flush")->get_default_argument(0), Variant(false));
	EXPECT_TRUE(ClassDB::is_parent_class("PCKPacker", "Reference"));
}

TEST_F(PCKPackerTest, VerboseProgress) {
	dir.write("s", "x");
	// Standard output goes to a file while the packs are written.
	auto flush_to_text = [&](int p_count) {
		Ref<PCKPacker> packer;
		packer.create_new();
		packer->pck_start(path("v.pck"));
		for (int i = 0; i < p_count; i++) {
			packer->add_file(str("res://f" + std::to_string(i)), path("s"));
		}
		// Empties the stdio buffer first, or text printed earlier would end up in the file.
		fflush(stdout);
		const int saved = dup(1);
		const int fd = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(fd, 1);
		// Descriptor 1 now refers to the file as well, so this extra one is no longer needed.
		close(fd);
		const Error err = packer->flush(true);
		// The progress text may still sit in the stdio buffer; it must be written out before
		// descriptor 1 points back to the real output.
		fflush(stdout);
		dup2(saved, 1);
		close(saved);
		EXPECT_EQ(err, OK);
		return dir.read("out.txt");
	};
	// Progress appears after every hundredth file, with a carriage return so that each line
	// overwrites the last: 100 of 250 is 40.00 percent. A newline always ends the output, and with
	// 99 files it is all there is.
	EXPECT_EQ(flush_to_text(250), "100/250 (40.00)\r200/250 (80.00)\r\n");
	EXPECT_EQ(flush_to_text(99), "\n");
}
