/*
 * Checks the loader that turns PO text into a Translation. Each case writes its text to a
 * temporary file, loads it through load_po, and compares the error, the reports, the locale and a
 * sorted listing of the messages. Loaded carries these results out of load_po, so the reports can
 * be examined after the capture has ended. The last test has msgfmt compile a catalogue and lets
 * Python's gettext judge the loader's answers.
 */
#include "core/io/translation_loader_po.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/file_access.h"
#include "core/translation.h"
#include "tests/core/io/outside_tool.h"
#include "tests/test_utils.h"

namespace {

class TranslationLoaderPOEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		// A record only: registering the class would add the "translation" extension for
		// the whole test process, which other tests list.
		ClassDB::register_class<Resource>();
		Translation::register_class_entry();
		ResourceFormatLoader::register_class_entry();
	}
};

const ::testing::Environment *const po_environment =
		::testing::AddGlobalTestEnvironment(new TranslationLoaderPOEnvironment);

std::string text(const String &p_string) {
	// The temporary from utf8() lives until the end of this statement, long enough for the
	// returned std::string to copy its characters.
	return p_string.utf8().get_data();
}

// The entry with the empty msgid is the header, and its msgstr holds the fields. Each field ends
// in a backslash and an n within the PO text, while the plain line breaks separate the lines of
// the file. The blank line at the end lets a case append its entries directly.
const char *const HEADER = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\"Language: de\\n\"\n\n";

struct Loaded {
	Error error = OK;
	Ref<Translation> translation;
	// Keeps its default value when the load made no report.
	ReportCapture::Report last_report;
	size_t reports = 0;
};

// Every case uses the same file name and so replaces the text of the one before.
Loaded load_po(const TempDir &p_dir, const std::string &p_po) {
	p_dir.write("t.po", p_po);
	Loaded result;
	Ref<TranslationLoaderPO> loader;
	loader.create_new();
	// Opened after the loader is made, so that the count covers the load alone.
	ReportCapture capture;
	result.translation = loader->load(String::utf8((p_dir / "t.po").c_str()), String(), &result.error);
	result.reports = capture.count();
	if (capture.count()) {
		result.last_report = capture.last();
	}
	return result;
}

// "source=translated|" for every source text, sorted, so that map order does not show.
std::string messages(const Ref<Translation> &p_translation) {
	std::vector<std::string> rows;
	const PoolStringArray list = p_translation->get_message_list();
	for (int i = 0; i < list.size(); i++) {
		rows.push_back(text(list[i]) + "=" + text(p_translation->get_message(StringName(list[i]))));
	}
	std::sort(rows.begin(), rows.end());
	std::string out;
	for (const std::string &row : rows) {
		// The closing bar keeps an empty translation visible: a kept entry gives "Empty=|", a
		// dropped one gives nothing.
		out += row + "|";
	}
	return out;
}

} // namespace

TEST(TranslationLoaderPOTest, ReadsEntriesContinuationsCommentsAndFuzzyMarks) {
	struct Case {
		const char *name;
		std::string po;
		const char *messages;
	};
	// Adjacent quoted pieces are joined, and what follows a closing quote on the line is ignored,
	// so "Hal" trailing and "lo" make Hallo. A fuzzy mark survives the blank line after it, drops
	// the one entry that follows and is then spent: Skip goes, Keep stays. On the header the mark
	// has no such effect, and the language is still read.
	const Case cases[] = {
		{ "entries", std::string(HEADER) + "# comment\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n\nmsgid \"Bye\"\nmsgstr \"Tsch\xc3\xbc\x73s\"\n",
				"Bye=Tsch\xc3\xbc\x73s|Hello=Hallo|" },
		{ "continuations", std::string(HEADER) + "msgid \"\"\n\"Hel\"\n\"lo\"\nmsgstr \"Hal\" trailing\n  \"lo\"  \n",
				"Hello=Hallo|" },
		{ "escapes", std::string(HEADER) + "msgid \"a\\\"b\\tc\"\nmsgstr \"C:\\\\\"\n", "a\"b\tc=C:\\|" },
		// An escaped backslash before "n" is a backslash and the letter n, not a line break.
		{ "escaped backslash before n", std::string(HEADER) + "msgid \"x\\\\ny\"\nmsgstr \"\\\\n\\\\\\n\"\n",
				"x\\ny=\\n\\\n|" },
		{ "fuzzy marks the next entry", std::string(HEADER) + "#, fuzzy\n\nmsgid \"Skip\"\nmsgstr \"No\"\nmsgid \"Keep\"\nmsgstr \"Ja\"\n",
				"Keep=Ja|" },
		{ "fuzzy header still counts", std::string("#, fuzzy\n") + HEADER + "msgid \"Keep\"\nmsgstr \"Ja\"\n", "Keep=Ja|" },
		{ "empty translation kept", std::string(HEADER) + "msgid \"Empty\"\nmsgstr \"\"\n", "Empty=|" },
		{ "later entry replaces", std::string(HEADER) + "msgid \"A\"\nmsgstr \"1\"\nmsgid \"A\"\nmsgstr \"2\"\n", "A=2|" },
		{ "unfinished last msgid dropped", std::string(HEADER) + "msgid \"A\"\nmsgstr \"1\"\nmsgid \"B\"", "A=1|" },
	};
	TempDir dir;
	for (const Case &c : cases) {
		const Loaded loaded = load_po(dir, c.po);
		EXPECT_EQ(loaded.error, OK) << c.name;
		// Stops on a null translation, since the lines below call methods on it.
		ASSERT_TRUE(loaded.translation.is_valid()) << c.name;
		EXPECT_EQ(messages(loaded.translation), c.messages) << c.name;
		EXPECT_EQ(text(loaded.translation->get_locale()), "de") << c.name;
		// Dropping a fuzzy or unfinished entry is silent; it makes no report.
		EXPECT_EQ(loaded.reports, 0u) << c.name;
	}
}

TEST(TranslationLoaderPOTest, RefusesWhatItDoesNotRead) {
	struct Case {
		const char *name;
		std::string po;
		const char *report;
	};
	const char *const failed = "Method failed. Returning: RES()";
	// A single unsupported or misplaced line fails the whole file, even after good entries. The
	// msgid at the end differs from the dropped one in the test above by its final line break:
	// with the break the load is refused. Without a header entry the config text stays empty, so
	// that check also covers the empty file.
	const Case cases[] = {
		{ "msgctxt", std::string(HEADER) + "msgctxt \"menu\"\nmsgid \"A\"\nmsgstr \"B\"\n", failed },
		{ "plural id", std::string(HEADER) + "msgid \"A\"\nmsgid_plural \"As\"\nmsgstr[0] \"B\"\n", failed },
		{ "plural string", std::string(HEADER) + "msgid \"A\"\nmsgstr[0] \"B\"\n", failed },
		{ "msgid at the end", std::string(HEADER) + "msgid \"A\"\n", failed },
		{ "second msgstr", std::string(HEADER) + "msgid \"A\"\nmsgstr \"B\"\nmsgstr \"C\"\n", failed },
		{ "string before msgid", "\"A\"\n" + std::string(HEADER), failed },
		{ "unterminated", std::string(HEADER) + "msgid \"A\nmsgstr \"B\"\n", failed },
		{ "no header", "msgid \"A\"\nmsgstr \"B\"\n", "Condition \"config == \"\"\" is true. Returned: RES()" },
		{ "empty file", "", "Condition \"config == \"\"\" is true. Returned: RES()" },
	};
	TempDir dir;
	for (const Case &c : cases) {
		const Loaded loaded = load_po(dir, c.po);
		EXPECT_EQ(loaded.error, ERR_FILE_CORRUPT) << c.name;
		EXPECT_TRUE(loaded.translation.is_null()) << c.name;
		// One report for each refusal, so the caller of load_translation adds none of its own.
		EXPECT_EQ(loaded.reports, 1u) << c.name;
		EXPECT_EQ(loaded.last_report.condition, c.report) << c.name;
		EXPECT_EQ(loaded.last_report.function, "load_translation") << c.name;
	}
	// load_po would create the file first, so the missing file gets a load of its own. The error
	// differs too: ERR_CANT_OPEN, not ERR_FILE_CORRUPT.
	const Loaded missing = [&]() {
		Loaded result;
		Ref<TranslationLoaderPO> loader;
		loader.create_new();
		ReportCapture capture;
		result.translation = loader->load(String::utf8((dir / "none.po").c_str()), String(), &result.error);
		result.last_report = capture.last();
		return result;
	}();
	EXPECT_EQ(missing.error, ERR_CANT_OPEN);
	EXPECT_EQ(missing.last_report.condition, "Condition \"!f\" is true. Returned: RES()");
}

TEST(TranslationLoaderPOTest, TheLastValidHeaderLanguageWins) {
	struct Case {
		const char *fields;
		const char *locale;
		size_t reports;
	};
	// A hyphen is turned into an underscore, as in pt-BR. An unknown language is reported and
	// skipped, which leaves the earlier locale, or en when there was none. X-Language is tried as
	// well: in the fourth row its xx causes the report, and fr from the line before stays.
	const Case cases[] = {
		{ "\"Language: pt-BR\\n\"", "pt_BR", 0 },
		{ "\"Language: xx\\n\"", "en", 1 },
		{ "\"X-Language: de\\n\"\n\"Language: fr\\n\"", "fr", 0 },
		{ "\"Language: fr\\n\"\n\"X-Language: xx\\n\"", "fr", 1 },
		{ "\"Project-Id-Version: 1\\n\"", "en", 0 },
	};
	TempDir dir;
	for (const Case &c : cases) {
		// The header is built here because HEADER already sets the language to de.
		const Loaded loaded = load_po(dir, std::string("msgid \"\"\nmsgstr \"\"\n") + c.fields + "\n\nmsgid \"A\"\nmsgstr \"B\"\n");
		ASSERT_TRUE(loaded.translation.is_valid()) << c.fields;
		EXPECT_EQ(text(loaded.translation->get_locale()), c.locale) << c.fields;
		EXPECT_EQ(loaded.reports, c.reports) << c.fields;
	}
}

TEST(TranslationLoaderPOTest, RecognisesPoFilesAndComesFirstInTheLoaderTable) {
	Ref<TranslationLoaderPO> loader;
	loader.create_new();
	// The extension is matched without regard to case.
	EXPECT_TRUE(loader->recognize_path("res://locale/FILE.PO"));
	EXPECT_EQ(text(loader->get_resource_type("res://locale/FILE.PO")), "Translation");
	// The extension has to match as a whole, so a .pot template has no type here.
	EXPECT_EQ(text(loader->get_resource_type("res://a.pot")), "");
	EXPECT_TRUE(loader->handles_type("Translation"));
	// The type has to be Translation itself. Asking for Resource is turned down, and accordingly
	// adds no extension to the list below.
	EXPECT_FALSE(loader->handles_type("Resource"));
	List<String> extensions;
	loader->get_recognized_extensions_for_type("Resource", &extensions);
	EXPECT_TRUE(extensions.empty());
}

// The fixture passes msgfmt's checks, and for every message python3's gettext, reading
// the catalogue msgfmt compiled, gives what this loader gives.
TEST(TranslationLoaderPOTest, AgreesWithMsgfmtAndPythonGettext) {
	if (!outside_tool_exists("msgfmt") || !outside_tool_exists("python3")) {
		GTEST_SKIP() << "msgfmt or python3 is not installed";
	}
	// The header has more fields than HEADER because msgfmt -c checks the header as well. The
	// entries cover joined pieces, escapes, a fuzzy mark and characters of two and three bytes.
	const std::string po = "# A fixture catalogue.\nmsgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: test 1\\n\"\n"
						   "\"MIME-Version: 1.0\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
						   "\"Content-Transfer-Encoding: 8bit\\n\"\n\"Language: pt_BR\\n\"\n\n"
						   "#: main.gd:1\nmsgid \"Hello\"\nmsgstr \"Ol\xc3\xa1\"\n\n"
						   "msgid \"Two \"\n\"pieces\"\nmsgstr \"Duas \"\n\"partes\"\n\n"
						   "msgid \"Quote \\\" and tab\\t\"\nmsgstr \"Aspas \\\" e tab\\t\"\n\n"
						   "msgid \"Line\\nbreak\"\nmsgstr \"Quebra\\nde linha\"\n\n"
						   "msgid \"Path C:\\\\\"\nmsgstr \"Caminho C:\\\\\"\n\n"
						   "msgid \"Dir C:\\\\new\"\nmsgstr \"Pasta C:\\\\nova\"\n\n"
						   "#, fuzzy\nmsgid \"Unsure\"\nmsgstr \"Incerto\"\n\n"
						   "msgid \"\xe2\x82\xac sign\"\nmsgstr \"sinal \xe2\x82\xac\"\n";
	TempDir dir;
	dir.write("pt_BR.po", po);
	std::string output;
	// The script below reads the compiled catalogue, so the test cannot go on without it.
	ASSERT_TRUE(run_outside_tool(dir, "msgfmt -c -o pt_BR.mo pt_BR.po", output)) << output;

	Ref<TranslationLoaderPO> loader;
	loader.create_new();
	Error err;
	Ref<Translation> t = loader->load(String::utf8((dir / "pt_BR.po").c_str()), String(), &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(text(t->get_locale()), "pt_BR");
	std::string ours;
	// Unsure and Missing should have no translation on either side: msgfmt leaves fuzzy entries
	// out of its output by default, and Missing is not in the fixture.
	for (const char *id : { "Hello", "Two pieces", "Quote \" and tab\t", "Line\nbreak", "Path C:\\", "Dir C:\\new", "Unsure",
				 "\xe2\x82\xac sign", "Missing" }) {
		const String translated = t->get_message(StringName(String::utf8(id)));
		// Messages contain spaces and line breaks, which would break a file with two words per
		// line. In hex "Hi" becomes 4869, and the script can split each line safely.
		auto hex = [](const std::string &p_s) {
			static const char *d = "0123456789abcdef";
			std::string h;
			// The byte has to be unsigned, because a negative char would give an index outside the
			// digits. 0xe2 gives e from the high half and 2 from the low.
			for (unsigned char c : p_s) {
				h += d[c >> 4];
				h += d[c & 15];
			}
			return h;
		};
		// The untranslated message is itself, for gettext as for the server.
		ours += hex(id) + " " + hex(translated.empty() ? std::string(id) : text(translated)) + "\n";
	}
	dir.write("ours.txt", ours);
	// The script decodes both words of each line and asks gettext for the same message.
	// Differences are printed and end in exit code 1, which fails the check below with the printed
	// text as its message.
	dir.write("check.py", "import gettext, sys\n"
						  "t = gettext.GNUTranslations(open('pt_BR.mo', 'rb'))\n"
						  "bad = 0\n"
						  "for line in open('ours.txt'):\n"
						  "    i, s = [bytes.fromhex(x).decode('utf-8') for x in line.split()]\n"
						  "    if t.gettext(i) != s:\n"
						  "        print('DIFFER', repr(i), repr(s), repr(t.gettext(i))); bad += 1\n"
						  "sys.exit(1 if bad else 0)\n");
	EXPECT_TRUE(run_outside_tool(dir, "python3 check.py", output)) << output;
}
