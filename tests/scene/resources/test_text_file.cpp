/*
 * Loads text fixtures into a TextFile and checks its text, path, error codes and reports. A Python
 * script writes the fixtures into a temporary directory, and that test is skipped if the script
 * cannot be run; the failure test makes its own files. Each test takes one TextFile through a
 * chain of calls, so a failed load is checked against the state left by the step before it, and
 * reordering steps changes what is proved.
 */
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "scene/resources/text_file.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

class TextFileTestEnvironment : public ::testing::Environment {
public:
	void SetUp() override { ClassDB::register_class<TextFile>(); }
};

// gtest takes ownership of the environment, so nothing deletes it here. The constant exists so
// that the call runs during static initialization, ahead of the first test.
const ::testing::Environment *const text_file_environment =
		::testing::AddGlobalTestEnvironment(new TextFileTestEnvironment);

std::string text_of(const Ref<TextFile> &p_file) {
	// The std::string copies the characters before the temporary returned by utf8() is destroyed.
	// The copy ends at the first zero byte.
	return p_file->get_text().utf8().get_data();
}

// The files come from python3, byte for byte.
const char *const make_files = R"PY(
import os, sys
d = sys.stdin.read().strip()
files = {
    'plain.txt': 'héllo\nwörld'.encode('utf-8'),
    'bom.txt': b'\xef\xbb\xbf' + 'mark'.encode('utf-8'),
    'zero.txt': b'before\x00after',
    'bad.txt': b'ok \xc3\x28 not',
    'empty.txt': b'',
}
for name, data in files.items():
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)
print('ok')
)PY";

TEST(TextFileTest, LoadsWhatPythonWrote) {
	TempDir dir;
	std::string out;
	if (!run_python(make_files, dir.path(), out)) {
		GTEST_SKIP() << "python3 is not available to write the fixtures";
	}
	// The script prints after its loop, so this output also proves that all five fixtures were
	// written and closed.
	ASSERT_EQ(out, "ok\n");

	Ref<TextFile> f;
	f.create_new();
	EXPECT_FALSE(f->has_text());
	EXPECT_EQ(f->get_file_path(), "");

	// The three BOM bytes are dropped, and a zero byte ends the text. zero.txt has to stay last:
	// the checks after the malformed load expect its text and path.
	const struct {
		const char *name;
		const char *text;
	} rows[] = {
		{ "plain.txt", "héllo\nwörld" },
		{ "bom.txt", "mark" },
		{ "zero.txt", "before" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		const String path = String::utf8((dir / row.name).c_str());
		EXPECT_EQ(f->load_text(path), OK);
		EXPECT_EQ(text_of(f), row.text);
		EXPECT_EQ(f->get_file_path(), path);
	}

	// Malformed UTF-8: reported, and the text and path of the last good load stay.
	const String zero_path = f->get_file_path();
	{
		ReportCapture capture;
		// 0xC3 opens a two-byte sequence and 0x28 cannot continue it, so the whole file is
		// refused, even its valid start.
		EXPECT_EQ(f->load_text(String::utf8((dir / "bad.txt").c_str())), ERR_INVALID_DATA);
		EXPECT_TRUE(capture.has_condition(
				"Condition \"s.parse_utf8((const char *)w.ptr())\" is true. Returned: ERR_INVALID_DATA"));
		EXPECT_NE(capture.last().file.find("scene/resources/text_file"), std::string::npos);
		EXPECT_EQ(capture.last().function, "load_text");
	}
	EXPECT_EQ(text_of(f), "before");
	EXPECT_EQ(f->get_file_path(), zero_path);

	// Reloading reads the stored path again.
	dir.write("zero.txt", "changed");
	// This works on zero.txt because the failed load did not replace the stored path.
	f->reload_from_disk();
	EXPECT_EQ(text_of(f), "changed");

	// An empty file is a successful load that leaves no text, so OK does not imply has_text().
	EXPECT_EQ(f->load_text(String::utf8((dir / "empty.txt").c_str())), OK);
	EXPECT_FALSE(f->has_text());

	f->set_text("x");
	EXPECT_TRUE(f->has_text());
	f->set_text("");
	EXPECT_FALSE(f->has_text());
}

TEST(TextFileTest, FailuresKeepTheText) {
	Ref<TextFile> f;
	f.create_new();
	{
		// A never-loaded file reloads from the empty path.
		ReportCapture capture;
		f->reload_from_disk();
		EXPECT_TRUE(capture.has_condition("Condition \"err\" is true. Returned: err"));
	}
	EXPECT_FALSE(f->has_text());

	TempDir dir;
	f->set_text("kept");
	{
		ReportCapture capture;
		EXPECT_NE(f->load_text(String::utf8((dir / "missing.txt").c_str())), OK);
		EXPECT_TRUE(capture.has_condition("Condition \"err\" is true. Returned: err"));
	}
	EXPECT_EQ(text_of(f), "kept");

	// A file too long for the text buffer is refused before anything is allocated (the
	// file is sparse, so it takes no disk space).
	const std::string huge = dir / "huge.txt";
	dir.write("huge.txt", "");
	// truncate extends the file to 2147483647 bytes, the largest signed 32-bit value, without
	// writing them.
	ASSERT_EQ(truncate(huge.c_str(), off_t(INT32_MAX)), 0);
	{
		ReportCapture capture;
		EXPECT_EQ(f->load_text(String::utf8(huge.c_str())), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(text_of(f), "kept");
	// Both loads failed and set_text() stores no path, so the path is still the initial empty one.
	EXPECT_EQ(f->get_file_path(), "");
}

} // namespace
