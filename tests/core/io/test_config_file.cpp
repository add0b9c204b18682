/*
 * Pins down how ConfigFile stores, writes and reads its sections: entry order, text layout,
 * grammar, error codes, encrypted files, and saves on a disk that has run out of room. Most tests
 * turn the contents into one line of text and compare that, so a single check covers order, names
 * and value types. Loading and parsing add to what the object holds, so a used object is cleared
 * before it is compared with a file. Creating the class by name depends on the registration done
 * before the tests start. The full-disk test is skipped without superuser rights.
 */
#include "core/io/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/list.h"
#include "core/os/file_access.h"
#include "tests/core/io/small_disk.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

class ConfigFileEnvironment : public ::testing::Environment {
public:
	void SetUp() override { ClassDB::register_class<ConfigFile>(); }
};

// This initializer runs before main, so the environment is in place when the tests start.
// googletest takes ownership of the pointer and deletes it, so nothing here may.
const ::testing::Environment *const config_file_environment =
		::testing::AddGlobalTestEnvironment(new ConfigFileEnvironment);

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// Every section and key in order, as "[section]key=value|", values in text notation.
std::string dump(const ConfigFile &p_config) {
	// A section without keys still shows as its bare header. Values go through the text writer, so
	// the number 1 gives k=1 and the string gives k="1".
	std::string out;
	List<String> sections;
	p_config.get_sections(&sections);
	for (const List<String>::Element *s = sections.front(); s; s = s->next()) {
		out += "[" + text(s->get()) + "]";
		List<String> keys;
		p_config.get_section_keys(s->get(), &keys);
		for (const List<String>::Element *k = keys.front(); k; k = k->next()) {
			String value;
			VariantTextWriter::write_to_string(p_config.get_value(s->get(), k->get()), value);
			out += text(k->get()) + "=" + text(value) + "|";
		}
	}
	return out;
}

std::string saved(ConfigFile &p_config, const TempDir &p_dir) {
	EXPECT_EQ(p_config.save(String::utf8((p_dir / "c.cfg").c_str())), OK);
	return p_dir.read("c.cfg");
}

} // namespace

TEST(ConfigFileTest, WritesSectionsAndKeysByteForByteInInsertionOrder) {
	TempDir dir;
	Ref<ConfigFile> config;
	config.create_new();
	EXPECT_EQ(saved(*config.ptr(), dir), "");

	config->set_value("a", "x", 1);
	config->set_value("a", "y", "hi");
	config->set_value("b", "z", 2.5);
	EXPECT_EQ(saved(*config.ptr(), dir), "[a]\n\nx=1\ny=\"hi\"\n\n[b]\n\nz=2.5\n");

	// Setting again keeps the place; erasing and setting again goes to the end.
	config->set_value("a", "x", 3);
	EXPECT_EQ(dump(*config.ptr()), "[a]x=3|y=\"hi\"|[b]z=2.5|");
	config->erase_section_key("a", "x");
	config->set_value("a", "x", 4);
	EXPECT_EQ(dump(*config.ptr()), "[a]y=\"hi\"|x=4|[b]z=2.5|");

	// Null erases the key and the section it empties; erase_section_key keeps it.
	config->set_value("b", "z", Variant());
	EXPECT_FALSE(config->has_section("b"));
	config->set_value("missing", "k", Variant());
	EXPECT_FALSE(config->has_section("missing"));
	config->erase_section_key("a", "y");
	config->erase_section_key("a", "x");
	EXPECT_TRUE(config->has_section("a"));
	// An emptied section is written as a bare header. Reading does not bring it back: the grammar
	// cases below show that a header with no keys leaves no section.
	EXPECT_EQ(saved(*config.ptr(), dir), "[a]\n\n");
	config->clear();
	EXPECT_FALSE(config->has_section("a"));
}

TEST(ConfigFileTest, ParsesTheLineGrammar) {
	struct Case {
		const char *text;
		const char *contents;
	};
	// Keys before the first header belong to the section named by the empty string, shown as [].
	// Unquoted spaces vanish, so my key becomes mykey, and a null value erases as set_value does.
	// An empty header leaves the current section in force: after [ s ], b=2, [], c=3 both keys are
	// in s. Text that ends before an = is dropped without an error.
	const Case cases[] = {
		{ "key = 5", "[]key=5|" },
		{ "my key=1", "[]mykey=1|" },
		{ "\"my key\"=1", "[]my key=1|" },
		{ "x=null\ny=1", "[]y=1|" },
		{ "[empty]\n[s]\nk=1", "[s]k=1|" },
		{ "a=1\n[s]\nb=2", "[]a=1|[s]b=2|" },
		{ "[ s ]\nb=2\n[]\nc=3", "[s]b=2|c=3|" },
		// A word without "=" takes the next section line into its key text.
		{ "word\n[s]\nk=1", "[]word[s]k=1|" },
		{ "; comment\na=1 ; trailing\n;last", "[]a=1|" },
		{ "a=\"x\"\n\"a\"=\"y\"", "[]a=\"y\"|" },
		{ "k=[1, { \"n\": Vector2( 1, 2 ) }]", "[]k=[ 1, {\n\"n\": Vector2( 1, 2 )\n} ]|" },
		{ "dangling", "" },
		// A quoted empty key is a key; a bare "=" with nothing before it is not.
		{ "\"\"=1\n=2", "[]=1|" },
	};
	for (const Case &c : cases) {
		Ref<ConfigFile> config;
		config.create_new();
		EXPECT_EQ(config->parse(String::utf8(c.text)), OK) << c.text;
		EXPECT_EQ(dump(*config.ptr()), c.contents) << c.text;
	}
}

TEST(ConfigFileTest, ParseErrorsReportTheZeroBasedLineAndKeepEarlierEntries) {
	struct Case {
		const char *text;
		Error error;
		const char *report;
		const char *contents;
	};
	// Lines count from 0, so the bad value on the third line is reported at 2. What was parsed
	// ahead of the error stays in the object; there is no rollback.
	const Case cases[] = {
		{ "a=1\nb=2\nc=)", ERR_PARSE_ERROR, "ConfigFile parse error at <string>:2: ", "[]a=1|b=2|" },
		{ "[abc", ERR_PARSE_ERROR, "ConfigFile parse error at <string>:0: Unexpected EOF while parsing simple tag.", "" },
		{ "a=1\n\"unterminated", ERR_PARSE_ERROR, "ConfigFile parse error at <string>:1: Unterminated String.", "[]a=1|" },
	};
	for (const Case &c : cases) {
		Ref<ConfigFile> config;
		config.create_new();
		ReportCapture capture;
		EXPECT_EQ(config->parse(String::utf8(c.text)), c.error) << c.text;
		ASSERT_EQ(capture.count(), 1u) << c.text;
		// rfind with position 0 matches at the very start alone, so this is a prefix test; the
		// first case leaves the wording after the colon open.
		EXPECT_EQ(capture.last().condition.rfind(c.report, 0), 0u) << capture.last().condition;
		EXPECT_EQ(dump(*config.ptr()), c.contents) << c.text;
	}
}

TEST(ConfigFileTest, LoadMergesIntoThePresentContents) {
	TempDir dir;
	dir.write("m.cfg", "[a]\nx=10\nz=3\n[c]\nw=1\n");
	Ref<ConfigFile> config;
	config.create_new();
	config->set_value("a", "x", 1);
	config->set_value("a", "y", 2);
	EXPECT_EQ(config->load(String::utf8((dir / "m.cfg").c_str())), OK);
	// x takes the file's value in its old place, y survives because the file lacks it, and the new
	// z and c go to the end.
	EXPECT_EQ(dump(*config.ptr()), "[a]x=10|y=2|z=3|[c]w=1|");
	EXPECT_EQ(config->load(String::utf8((dir / "none.cfg").c_str())), ERR_FILE_NOT_FOUND);
}

TEST(ConfigFileTest, AwkwardKeysRoundTripThroughFileAndText) {
	const char *keys[] = { "plain", "a[b", "back\\slash", "a b", "a=b", "a;b", "[a", "q\"t", "tab\there",
		"line\nbreak", "\x01", "\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "" };
	TempDir dir;
	Ref<ConfigFile> config;
	config.create_new();
	// A section name outside ASCII reads back from the file's UTF-8 as well.
	const String section = String::utf8("s\xc3\xa9" "ction");
	// With the value equal to its key, an entry that lands under the wrong key shows up. The
	// section literal above is split because a hex escape would otherwise swallow the c as another
	// digit.
	for (const char *key : keys) {
		config->set_value(section, String::utf8(key), String::utf8(key));
	}
	const std::string file = saved(*config.ptr(), dir);
	// A [ inside a key needs no quotes, while a space, a line break or a control character does.
	// The line break in front of each pattern makes sure that the key starts its line.
	EXPECT_NE(file.find("\na[b=\"a[b\"\n"), std::string::npos);
	EXPECT_NE(file.find("\n\"a b\"=\"a b\"\n"), std::string::npos);
	EXPECT_NE(file.find("\n\"line\\nbreak\"="), std::string::npos);
	EXPECT_NE(file.find("\n\"\\u0001\"="), std::string::npos);

	Ref<ConfigFile> from_file;
	from_file.create_new();
	EXPECT_EQ(from_file->load(String::utf8((dir / "c.cfg").c_str())), OK);
	Ref<ConfigFile> from_text;
	from_text.create_new();
	EXPECT_EQ(from_text->parse(String::utf8(file.c_str())), OK);
	EXPECT_NE(file.find("\n\"\"=\"\"\n"), std::string::npos);
	for (const Ref<ConfigFile> &read : { from_file, from_text }) {
		EXPECT_EQ(dump(*read.ptr()), dump(*config.ptr()));
		EXPECT_TRUE(read->has_section_key(section, ""));
	}
}

TEST(ConfigFileTest, SaveRefusesSectionNamesThatCannotReadBack) {
	TempDir dir;
	for (const char *name : { "a]b", "a\nb" }) {
		// A ] would end the header early and a line break would split it. set_value lets such
		// names in; the refusal comes at save, which leaves no file behind.
		Ref<ConfigFile> config;
		config.create_new();
		config->set_value(name, "k", 1);
		ReportCapture capture;
		EXPECT_EQ(config->save(String::utf8((dir / "bad.cfg").c_str())), ERR_INVALID_DATA);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_FALSE(FileAccess::exists(String::utf8((dir / "bad.cfg").c_str())));
	}
}

TEST(ConfigFileTest, MissingSectionsAndKeysAreReported) {
	Ref<ConfigFile> config;
	config.create_new();
	config->set_value("a", "x", 1);
	ReportCapture capture;
	EXPECT_EQ(int(config->get_value("a", "nope", 7)), 7);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(config->get_value("a", "nope").get_type(), Variant::NIL);
	EXPECT_TRUE(capture.has_condition("Condition \"p_default.get_type() == Variant::NIL\" is true. Returned: Variant()"));
	EXPECT_FALSE(config->has_section_key("b", "x"));
	List<String> keys;
	config->get_section_keys("b", &keys);
	EXPECT_TRUE(keys.empty());
	config->erase_section("b");
	config->erase_section_key("b", "x");
	// Reports so far come from the lookup without a default and from the calls on the missing
	// section b. The lookup with default 7 added none, since a default makes a missing key an
	// ordinary answer.
	EXPECT_EQ(capture.count(), 4u);
	config->erase_section_key("a", "y");
	EXPECT_TRUE(capture.has_condition("Condition \"!values[p_section].has(p_key)\" is true."));
	EXPECT_EQ(dump(*config.ptr()), "[a]x=1|");
}

TEST(ConfigFileTest, ScriptsReachTheMethods) {
	Object *obj = ClassDB::instance("ConfigFile");
	ASSERT_NE(obj, nullptr);
	Ref<ConfigFile> config(Object::cast_to<ConfigFile>(obj));
	config->call("set_value", "s", "k", 5);
	EXPECT_EQ(int(config->call("get_value", "s", "k")), 5);
	EXPECT_EQ(PoolStringArray(config->call("get_sections")).size(), 1);
}

TEST(ConfigFileTest, EncryptedFilesHoldTheSameText) {
	TempDir dir;
	Ref<ConfigFile> config;
	config.create_new();
	config->set_value("a", "odd key", "v");
	config->set_value("b", "z", 2.5);
	PoolByteArray key;
	for (int i = 0; i < 32; i++) {
		key.push_back(uint8_t(i * 7));
	}
	const String by_key = String::utf8((dir / "key.cfg").c_str());
	const String by_pass = String::utf8((dir / "pass.cfg").c_str());
	ASSERT_EQ(config->save_encrypted(by_key, key), OK);
	ASSERT_EQ(config->save_encrypted_pass(by_pass, "secret"), OK);
	// The first four bytes are a plain marker; the key name from the text must not be found
	// anywhere in the file.
	EXPECT_EQ(dir.read("key.cfg").substr(0, 4), "ZVEC");
	EXPECT_EQ(dir.read("key.cfg").find("odd key"), std::string::npos);

	Ref<ConfigFile> back;
	back.create_new();
	EXPECT_EQ(back->load_encrypted(by_key, key), OK);
	EXPECT_EQ(dump(*back.ptr()), dump(*config.ptr()));
	back->clear();
	EXPECT_EQ(back->load_encrypted_pass(by_pass, "secret"), OK);
	EXPECT_EQ(dump(*back.ptr()), dump(*config.ptr()));

	ReportCapture capture;
	back->clear();
	EXPECT_EQ(back->load_encrypted_pass(by_pass, "wrong"), ERR_FILE_CORRUPT);
	EXPECT_EQ(dump(*back.ptr()), "");
	EXPECT_EQ(back->load_encrypted(String::utf8((dir / "none.cfg").c_str()), key), ERR_FILE_NOT_FOUND);
	// A key of another length is refused before the file is touched.
	PoolByteArray short_key;
	short_key.push_back(1);
	EXPECT_NE(config->save_encrypted(String::utf8((dir / "short.cfg").c_str()), short_key), OK);
	EXPECT_FALSE(FileAccess::exists(String::utf8((dir / "short.cfg").c_str())));
}

// A save that does not reach the disk returns an error, whatever room is left and however
// the file is written; under safe saving the previous file survives it. Once the room is
// back, the same save succeeds and loads back whole.
TEST(ConfigFileTest, SavesOnAFullDiskFailAndKeepThePreviousFile) {
	if (!SmallDisk::can_mount()) {
		GTEST_SKIP() << "mounting a small disk needs the superuser (root)";
	}
	PoolByteArray key;
	for (int i = 0; i < 32; i++) {
		key.push_back(uint8_t(i * 5 + 1));
	}
	// Lambdas that capture nothing convert to this pointer type. All three ways take the key so
	// that one loop can drive them; those that have no use for it leave it unnamed.
	typedef Error (*Call)(ConfigFile &, const String &, const PoolByteArray &);
	const struct {
		const char *name;
		Call save;
		Call load;
	} ways[] = {
		{ "save", [](ConfigFile &c, const String &p, const PoolByteArray &) { return c.save(p); },
				[](ConfigFile &c, const String &p, const PoolByteArray &) { return c.load(p); } },
		{ "save_encrypted", [](ConfigFile &c, const String &p, const PoolByteArray &k) { return c.save_encrypted(p, k); },
				[](ConfigFile &c, const String &p, const PoolByteArray &k) { return c.load_encrypted(p, k); } },
		{ "save_encrypted_pass", [](ConfigFile &c, const String &p, const PoolByteArray &) { return c.save_encrypted_pass(p, "pw"); },
				[](ConfigFile &c, const String &p, const PoolByteArray &) { return c.load_encrypted_pass(p, "pw"); } },
	};
	// The previous file takes one page, which a save in place frees as it truncates the
	// file; the next one takes about 19 kB, more than that page and any room left below.
	Ref<ConfigFile> previous;
	previous.create_new();
	previous->set_value("save", "generation", 1);
	previous->set_value("save", "world", noise_bytes(64, 1));
	Ref<ConfigFile> next;
	next.create_new();
	next->set_value("save", "generation", 2);
	next->set_value("save", "world", noise_bytes(4096, 2));

	for (const auto &way : ways) {
		for (bool swap : { false, true }) {
			// Whole pages, as leave_free requires. Saving in place also regains the old file's
			// page, so the most there can be is 12288 + 4096 = 16384 bytes, still short of about
			// 19 kB.
			for (uint64_t room : { 0, 4096, 12288 }) {
				SCOPED_TRACE(std::string(way.name) + (swap ? " with save-and-swap" : "") + ", room " + std::to_string(room));
				// A new disk for each of the 3 x 2 x 3 = 18 combinations, so no leftovers change
				// the room available.
				SmallDisk disk;
				ASSERT_EQ(disk.error(), "");
				ScopedBackupSave backup(swap);
				const String path = disk / "game.cfg";
				ASSERT_EQ(way.save(*previous.ptr(), path, key), OK);
				ASSERT_TRUE(disk.leave_free(room));
				{
					ReportCapture capture;
					EXPECT_EQ(way.save(*next.ptr(), path, key), ERR_FILE_CANT_WRITE);
					EXPECT_GT(capture.count(), 0u);
				}
				Ref<ConfigFile> back;
				back.create_new();
				// Saving in place has already truncated the old file by the time it fails, so the
				// old contents are checked under swapping alone.
				if (swap) {
					EXPECT_EQ(way.load(*back.ptr(), path, key), OK);
					EXPECT_EQ(dump(*back.ptr()), dump(*previous.ptr()));
				}
				disk.free_all();
				EXPECT_EQ(way.save(*next.ptr(), path, key), OK);
				back->clear();
				EXPECT_EQ(way.load(*back.ptr(), path, key), OK);
				EXPECT_EQ(dump(*back.ptr()), dump(*next.ptr()));
			}
		}
	}
}
