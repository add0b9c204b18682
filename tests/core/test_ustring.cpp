/*
 * Checks a copy-on-write string of 32-bit characters and its byte string companion: buffers,
 * joining, order, hashing, case tables and both UTF-8 directions. The helpers at the top turn
 * results into plain vectors and byte strings, so a mismatch shows as codes and does not rest on
 * the string's own comparison. Most tests run tables of inputs through a call. Equal ptr() values
 * prove that a buffer is shared, and a null one that there is no buffer. Decoder messages are
 * caught by a print handler, index errors by a report capture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/print_string.h"
#include "core/ustring.h"
#include "tests/test_utils.h"

namespace {

// Adds the terminator itself, because the constructor reads up to the first 0; a 0 among the codes
// would cut the text there. The vector dies on return, so the String must hold a copy.
String from_codes(std::initializer_list<CharType> p_codes) {
	std::vector<CharType> chars(p_codes);
	chars.push_back(0);
	return String(chars.data());
}

// Goes by length() and not by the terminator, so a stray 0 inside a text would show up in a
// comparison. An empty string gives an empty vector, since c_str() is not null even then.
std::vector<CharType> codes_of(const String &p_str) {
	return std::vector<CharType>(p_str.c_str(), p_str.c_str() + p_str.length());
}

// Passes the length along so that zero bytes inside the data are kept and do not end the
// std::string early.
std::string bytes_of(const ByteString &p_bytes) {
	return std::string(p_bytes.get_data(), size_t(p_bytes.length()));
}

// Collects the plain lines printed while it lives (the decoder's error lines among them),
// keeping them off stdout.
class PrintedLines {
	// Registered by address, with userdata pointing back at this object, so the object must stay
	// in place until the destructor has run.
	PrintHandlerEntry entry;

	// Static because the entry holds a plain function pointer; the object is found again through
	// p_userdata. Lines are stored as UTF-8 bytes, which lets tests compare them with literals.
	static void handler(void *p_userdata, const String &p_string, bool) {
		static_cast<PrintedLines *>(p_userdata)->lines.push_back(bytes_of(p_string.utf8()));
	}

public:
	std::vector<std::string> lines;

	// The entry is filled in before it is registered, since a print may reach the handler from
	// that moment on.
	PrintedLines() {
		entry.printfunc = handler;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	// Must unregister here: the body runs before the members are destroyed, and a later print
	// would otherwise write into a dead object.
	~PrintedLines() { remove_print_handler(&entry); }
};

} // namespace

// Six ways to make an empty string must all end without a buffer, not with a one-character block
// that holds a terminator. Readers still find a terminator: c_str() is not null and index 0 reads
// as 0.
TEST(StringStorage, EveryEmptyFormHasNoBuffer) {
	String copied;
	copied.copy_from_c32(nullptr);
	const CharType zero = 0;
	const String forms[] = { String(), String((const char *)nullptr), String(""), copied, String::chr(0), String(&zero) };
	for (const String &s : forms) {
		EXPECT_EQ(s.ptr(), nullptr);
		EXPECT_EQ(s.length(), 0);
		EXPECT_EQ(s.size(), 0);
		EXPECT_TRUE(s.empty());
		EXPECT_TRUE(s == "");
		EXPECT_TRUE(s == (const char *)nullptr);
		EXPECT_TRUE(s == String());
		ASSERT_NE(s.c_str(), nullptr);
		EXPECT_EQ(s.c_str()[0], 0);
		EXPECT_EQ(s[0], 0);
	}

	// Assigning empty 8-bit text releases the buffer.
	String s = "abc";
	s = "";
	EXPECT_EQ(s.ptr(), nullptr);
}

// The byte E9 is 233 unsigned but 233 - 256 = -23 as a signed byte, and that negative value is
// what the string stores.
TEST(StringStorage, EightBitTextIsWidenedAsSignedBytes) {
	const String e9("\xE9");
	ASSERT_EQ(e9.length(), 1);
	EXPECT_EQ(e9[0], -23);
	EXPECT_TRUE(e9 == "\xE9");
	// chr(233) stores 233 itself, so the two texts differ although both come from the number E9.
	EXPECT_FALSE(e9 == String::chr(233));
	EXPECT_EQ(e9.size(), 2);
	EXPECT_EQ(e9[1], 0);

	// Every 8-bit entry point widens alike.
	String appended = "a";
	appended += "\xFF\x80";
	EXPECT_EQ(codes_of(appended), (std::vector<CharType>{ 'a', -1, -128 }));
	String assigned;
	assigned = "\x80";
	EXPECT_EQ(assigned[0], -128);
	// Hashing a literal directly has to give the hash of the String made from it, which holds only
	// if both widen the bytes the same way.
	EXPECT_EQ(String::hash("\xE9"), e9.hash());
	EXPECT_EQ(("\xE9" + String("x"))[0], -23);
	EXPECT_TRUE("\xE9" == e9);

	// The encoder has no form for negative characters; the byte truncation restores them.
	EXPECT_TRUE(e9.utf8().empty());
	EXPECT_EQ(bytes_of(e9.ascii()), "\xE9");
}

TEST(StringStorage, ConstructionFromCharacters) {
	// The 0 ends the first copy, so 'x' is not reached; the second copy stops earlier, at its
	// count of 2.
	const CharType text[] = { 'h', 0x20AC, 'i', 0, 'x' };
	EXPECT_EQ(codes_of(String(text)), (std::vector<CharType>{ 'h', 0x20AC, 'i' }));
	EXPECT_EQ(codes_of(String(text, 2)), (std::vector<CharType>{ 'h', 0x20AC }));
	EXPECT_EQ(String(text, 0).ptr(), nullptr);
	EXPECT_EQ(String::chr(0x10FFFF).length(), 1);
	EXPECT_EQ(String::chr(0x10FFFF)[0], 0x10FFFF);

	// Characters taken from the string's own buffer survive its resize.
	String s = "abcdef";
	// Source and destination are the same block here: the three characters from index 2 have to be
	// taken before that block is changed or released.
	s.copy_from_chars(s.ptr() + 2, 3);
	EXPECT_TRUE(s == "cde");
	String t = "abcdef";
	t.copy_from_c32(t.ptr() + 4);
	EXPECT_TRUE(t == "ef");
}

// Copies share one buffer until one of them is written to. The pointer checks show when a step
// shares and when it detaches.
TEST(StringStorage, AssignmentAndAppendingShareBuffers) {
	const String a = "abc";
	String b = a;
	EXPECT_EQ(a.ptr(), b.ptr());

	b += "";
	b += (const char *)nullptr;
	b += String();
	EXPECT_EQ(a.ptr(), b.ptr()) << "appending nothing must not copy";

	String empty;
	empty += a;
	EXPECT_EQ(empty.ptr(), a.ptr()) << "appending to an empty string shares the other";

	// The first real change: b has to leave the common buffer, or a would read "abcd" as well.
	b += "d";
	EXPECT_NE(a.ptr(), b.ptr());
	EXPECT_TRUE(a == "abc");
	EXPECT_TRUE(b == "abcd");

	String c;
	// Both the assigned argument and the returned string end up on the buffer of a, so no
	// characters are copied.
	String d = String::assign_and_copy(c, a);
	EXPECT_EQ(c.ptr(), a.ptr());
	EXPECT_EQ(d.ptr(), a.ptr());

	String self = "ab";
	// The text being read is the one being grown. The length to add must be fixed at 2 beforehand,
	// and the source must stay readable while the block changes.
	self += self;
	EXPECT_TRUE(self == "abab");
	// A share of the same buffer, and a string of a buffer of its own.
	String grown = "ab";
	const String share = grown;
	// Growing must move grown to a block of its own, because share still needs the old "ab".
	grown += share;
	EXPECT_TRUE(grown == "abab");
	EXPECT_TRUE(share == "ab");
	// Now the buffers differ: grown holds "abab" and share still "ab", so the result is six
	// characters.
	grown += share;
	EXPECT_TRUE(grown == "ababab");
	String alone = "x";
	alone += grown;
	EXPECT_TRUE(alone == "xababab");
	EXPECT_TRUE(grown == "ababab");

	String joined = String("x") + String("yz") + "w";
	EXPECT_TRUE(joined == "xyzw");
	EXPECT_TRUE(String("q").quote() == "\"q\"");
	EXPECT_TRUE(String("q").quote("'") == "'q'");
}

// Joining: every form of + gives the plain text, leaves its operands as they were, and
// moves leave the source empty.
TEST(StringStorage, JoiningAndMoving) {
	const String abc = "abc";
	const String none;
	// One code too large for a byte and one negative code (FF widens to -1), so a join that
	// narrowed characters on the way would be noticed.
	const String wide = String::chr(0x20AC) + String("\xff");
	struct Case {
		String got;
		std::vector<CharType> expected;
	};
	const Case cases[] = {
		{ abc + String("de"), { 'a', 'b', 'c', 'd', 'e' } },
		{ abc + "de", { 'a', 'b', 'c', 'd', 'e' } },
		{ "de" + abc, { 'd', 'e', 'a', 'b', 'c' } },
		{ abc + String(), { 'a', 'b', 'c' } },
		{ String() + abc, { 'a', 'b', 'c' } },
		{ abc + "", { 'a', 'b', 'c' } },
		{ abc + (const char *)nullptr, { 'a', 'b', 'c' } },
		{ "" + abc, { 'a', 'b', 'c' } },
		{ (const char *)nullptr + abc, { 'a', 'b', 'c' } },
		{ "xy" + String(), { 'x', 'y' } },
		{ String() + "xy", { 'x', 'y' } },
		{ none + "xy", { 'x', 'y' } },
		{ none + String("xy"), { 'x', 'y' } },
		{ "xy" + none, { 'x', 'y' } },
		// 8-bit text widens byte by byte as signed values, on either side.
		{ abc + "\xe9", { 'a', 'b', 'c', CharType(-23) } },
		{ "\xe9" + abc, { CharType(-23), 'a', 'b', 'c' } },
		{ wide + abc, { 0x20AC, CharType(-1), 'a', 'b', 'c' } },
		// Temporaries on the left, grown in place along the chain.
		{ String("a") + "b" + abc + "c" + String("d") + wide, { 'a', 'b', 'a', 'b', 'c', 'c', 'd', 0x20AC, CharType(-1) } },
		{ ("<" + abc + ">") + ("<" + abc + ">"), { '<', 'a', 'b', 'c', '>', '<', 'a', 'b', 'c', '>' } },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(codes_of(c.got), c.expected);
		// size() counts the terminator, so five characters give 6, while a string without text has
		// size 0 and not 1.
		EXPECT_EQ(c.got.size(), c.expected.empty() ? 0 : int(c.expected.size()) + 1);
	}
	EXPECT_TRUE(abc == "abc");
	EXPECT_EQ((abc + String()).ptr(), abc.ptr()) << "joining nothing shares the text";
	EXPECT_EQ((String() + abc).ptr(), abc.ptr());
	EXPECT_EQ(String("") + "", String());
	EXPECT_EQ((String() + "").ptr(), nullptr);

	// A shared temporary on the left is copied before it grows.
	String shared = "xy";
	const String copy = shared;
	const String grown = String(shared) + "z";
	EXPECT_TRUE(shared == "xy");
	EXPECT_TRUE(copy == "xy");
	EXPECT_TRUE(grown == "xyz");
	String self = "ab";
	// The temporary and the right operand share one buffer, so growing the left side must not
	// disturb the text still to be read from the right.
	EXPECT_TRUE(String(self) + self == "abab");

	String from = "moved";
	// Remembered to prove that the moves below hand over this very block instead of copying it.
	const CharType *buffer = from.ptr();
	String to = std::move(from);
	EXPECT_EQ(to.ptr(), buffer);
	EXPECT_TRUE(from.empty());
	// A moved-from string has to stay usable: it is empty and accepts new text.
	from = "again";
	EXPECT_TRUE(from == "again");
	String target = "old";
	target = std::move(to);
	EXPECT_EQ(target.ptr(), buffer);
	EXPECT_TRUE(to.empty());
	String &alias = target;
	// Moving a string onto itself must keep its text; releasing the target's buffer before taking
	// over the source would lose it.
	target = std::move(alias);
	EXPECT_TRUE(target == "moved");
	// Without reserved space the vector reallocates several times while it grows, so the strings
	// are relocated again and again; the first and last must come through intact.
	std::vector<String> list;
	for (int i = 0; i < 100; i++) {
		list.push_back(String::from_int64(i));
	}
	EXPECT_TRUE(list[0] == "0");
	EXPECT_TRUE(list[99] == "99");
}

TEST(StringStorage, AppendingCharacters) {
	String s;
	s += CharType('a');
	EXPECT_EQ(s.size(), 2);
	// Characters are 32 bits wide, so a code above FFFF takes one element and no surrogate pair.
	s += CharType(0x1F600);
	EXPECT_EQ(codes_of(s), (std::vector<CharType>{ 'a', 0x1F600 }));

	// A 0 would hide everything after it from readers that stop at the terminator.
	s += CharType(0);
	EXPECT_EQ(s.length(), 2);
	String empty;
	empty += CharType(0);
	// Ignoring the 0 also means that no block is allocated for it.
	EXPECT_EQ(empty.ptr(), nullptr);
}

// Appends grow small texts into fresh blocks and large ones in place: across every size
// up to past the switch, by each form, with a share of the text taken before some steps
// (which must keep what it saw) and the text appended to itself now and then.
TEST(StringStorage, AppendsAcrossEveryBlockSize) {
	for (int form = 0; form < 4; form++) {
		String s;
		std::vector<CharType> expected;
		std::vector<std::pair<String, std::vector<CharType>>> shares;
		// The bound is on characters, not steps, as the forms grow at different speeds. In the
		// last form ten steps of three characters give 30 and step 10 doubles them to 60; step 54
		// turns 930 into 1860 and ends the loop.
		for (int step = 0; expected.size() < 1500; step++) {
			if (step % 7 == 3) {
				// Taken before the step's append, so the text has a second owner just when it
				// grows. Step 10 meets both conditions in the last form: a shared text is appended
				// to itself.
				shares.push_back({ s, expected });
			}
			switch (form) {
				case 0:
					s += String::chr(CharType(0x20AC + step));
					expected.push_back(CharType(0x20AC + step));
					break;
				case 1:
					s += "xyz\xe9";
					expected.insert(expected.end(), { 'x', 'y', 'z', CharType(-23) });
					break;
				case 2:
					s += CharType('a' + step % 26);
					expected.push_back(CharType('a' + step % 26));
					break;
				default:
					if (step % 11 == 10) {
						s += s;
						// The model needs a separate copy, because a vector may not insert a range
						// of its own elements into itself.
						const std::vector<CharType> copy = expected;
						expected.insert(expected.end(), copy.begin(), copy.end());
					} else {
						// The move makes s a temporary on the left of the chain, which may then
						// grow its own block. When a share was taken in this step, the block has a
						// second owner and must be left alone.
						s = std::move(s) + String("<") + "q>";
						expected.insert(expected.end(), { '<', 'q', '>' });
					}
					break;
			}
			ASSERT_EQ(codes_of(s), expected) << form << " " << step;
			// codes_of() goes by the length, so a terminator lost in growing would escape the
			// check above.
			ASSERT_EQ(s.c_str()[s.length()], CharType(0));
		}
		// Checked only after the last append, so an overwrite of an old block by a later step is
		// noticed too.
		for (const auto &share : shares) {
			EXPECT_EQ(codes_of(share.first), share.second) << form;
		}
	}
}

// The minimum sets how many copies of the padding are added, not the final length: "x" with
// minimum 3 lacks two characters and gets two whole copies of "ab", five characters in all. A
// minimum already met, a negative one or an empty padding changes nothing.
TEST(StringStorage, Padding) {
	struct Case {
		const char *text;
		bool left;
		int min;
		const char *pad;
		const char *expected;
	} cases[] = {
		{ "42", true, 5, "0", "00042" },
		{ "x", false, 3, "ab", "xabab" },
		{ "42", true, 1, "0", "42" },
		{ "42", true, 2, "0", "42" },
		{ "42", true, -3, "0", "42" },
		{ "", true, 3, "-", "---" },
		{ "x", true, 3, "", "x" },
		{ "ab", true, 4, "xy", "xyxyab" },
		{ "a", false, 3, " ", "a  " },
	};
	for (const Case &c : cases) {
		const String s(c.text);
		const String r = c.left ? s.lpad(c.min, c.pad) : s.rpad(c.min, c.pad);
		EXPECT_TRUE(r == c.expected) << c.text << " " << c.min << " " << c.pad;
	}
	const String unchanged = "42";
	EXPECT_EQ(unchanged.lpad(1, "0").ptr(), unchanged.ptr());
}

// Order goes by signed character value and puts a prefix before the longer text: "Z" is 90 and
// comes before "a" at 97.
TEST(StringStorage, EqualityAndOrder) {
	EXPECT_TRUE(String("abc") == String("abc"));
	EXPECT_FALSE(String("abc") == String("abd"));
	EXPECT_FALSE(String("ab") == String("abc"));
	EXPECT_TRUE(String("abc") != "ab");
	EXPECT_FALSE(String("abc") == "abd");

	struct Case {
		const char *a;
		const char *b;
		bool less;
	} cases[] = {
		{ "abc", "abd", true },
		{ "abd", "abc", false },
		{ "ab", "abc", true },
		{ "abc", "ab", false },
		{ "Z", "a", true },
		{ "", "a", true },
		{ "a", "", false },
		{ "", "", false },
		{ "abc", "abc", false },
		{ "\x80", "a", true }, // -128 orders before every 7-bit character
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.a) < String(c.b), c.less) << c.a << " < " << c.b;
	}
	// 0x100 is 256 and beats 'z' at 122; cut down to its low byte it would be 0 and come first.
	EXPECT_TRUE(from_codes({ 0x100 }) > String("z"));
}

// Ignoring case compares capitals: "B" against "a" is 66 against 65, giving 1, while the exact
// order is 66 against 97, giving -1. Dotless i (0x131) equals "I" for the same reason; it has no
// lowercase partner that would match 'i'.
TEST(StringStorage, CaseComparisons) {
	struct Case {
		String a;
		String b;
		int nocase;
		int exact;
	} cases[] = {
		{ "ABC", "abc", 0, -1 },
		{ "abc", "abd", -1, -1 },
		{ "", "", 0, 0 },
		{ "", "a", -1, -1 },
		{ "a", "", 1, 1 },
		{ String::chr(0xE9), String::chr(0xC9), 0, 1 },
		{ "B", "a", 1, -1 },
		{ "ab", "abc", -1, -1 },
		{ "abc", "AB", 1, 1 },
		{ String::chr(0x131), "I", 0, 1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.a.nocasecmp_to(c.b), c.nocase) << bytes_of(c.a.utf8()) << " / " << bytes_of(c.b.utf8());
		EXPECT_EQ(c.a.casecmp_to(c.b), c.exact) << bytes_of(c.a.utf8()) << " / " << bytes_of(c.b.utf8());
	}
}

// Long texts are passed several characters at a time: a difference, an end or a 0 at any
// position must still decide the order as it would character by character.
TEST(StringStorage, ExactOrderAtEveryPositionOfALongText) {
	const String base = "functions/constructors/Vector2(x, y)";
	const int len = base.length();
	for (int i = 0; i < len; i++) {
		String higher = base;
		// Raises one character by one and leaves the rest equal, so the result depends on finding
		// exactly position i.
		higher.set(i, base[i] + 1);
		String lower = base;
		lower.set(i, -5); // negative characters order before every other
		EXPECT_EQ(base.casecmp_to(higher), -1) << i;
		EXPECT_EQ(higher.casecmp_to(base), 1) << i;
		EXPECT_TRUE(base < higher) << i;
		EXPECT_FALSE(higher < base) << i;
		EXPECT_EQ(lower.casecmp_to(base), -1) << i;
		EXPECT_EQ(base.casecmp_to(lower), 1) << i;

		// At i = 0 this is the empty string, which must order before the text as well.
		const String head = base.substr(0, i);
		EXPECT_EQ(head.casecmp_to(base), -1) << i;
		EXPECT_EQ(base.casecmp_to(head), 1) << i;
		EXPECT_TRUE(head < base) << i;

		// A 0 inside a text ends it for the comparison: what follows is not read.
		String cut = base;
		cut.set(i, 0);
		String cut_other = cut;
		// At the last position nothing follows the 0, so both cut texts stay identical there.
		if (i + 1 < len) {
			cut_other.set(i + 1, 'Z');
		}
		EXPECT_EQ(cut.casecmp_to(cut_other), 0) << i;
		EXPECT_EQ(cut.casecmp_to(base), -1) << i;
		EXPECT_EQ(base.casecmp_to(cut), 1) << i;
	}
	EXPECT_EQ(base.casecmp_to(String(base)), 0);
	EXPECT_FALSE(base < String(base));
}

// The hash starts at 5381 and takes h * 33 + character for each one: "a" gives 177573 + 97 =
// 177670, and "ab" gives 177670 * 33 + 98 = 5863208. With no characters, or a null pointer, the
// start value comes back.
TEST(StringStorage, HashIsDjb2OverCharacters) {
	EXPECT_EQ(String().hash(), 5381u);
	EXPECT_EQ(String("a").hash(), 5381u * 33u + 97u);
	EXPECT_EQ(String("ab").hash(), (5381u * 33u + 97u) * 33u + 98u);
	EXPECT_EQ(String("ab").hash(), String::hash("ab"));
	EXPECT_EQ(String::hash((const char *)nullptr), 5381u);
	// Characters are added as their 32-bit patterns, with wrap-around.
	EXPECT_EQ(String::chr(-1).hash(), 5381u * 33u + 0xFFFFFFFFu);
	// Ninety-nine copies of "yz" follow the "x", 199 characters in all. The simple loop below is
	// the reference that hash() must match on a long text.
	const String long_text = String("x").rpad(100, "yz");
	uint32_t h = 5381;
	for (int i = 0; i < long_text.length(); i++) {
		h = h * 33 + uint32_t(long_text[i]);
	}
	EXPECT_EQ(long_text.hash(), h);
}

// The two accessors differ at the end: operator[] lets index 3 of "abc" read the terminator, while
// ord_at() accepts 0 to 2 and otherwise reports an error and returns 0.
TEST(StringStorage, CharacterAccess) {
	const String s = "abc";
	EXPECT_EQ(s.ord_at(0), 'a');
	EXPECT_EQ(s.ord_at(2), 'c');
	EXPECT_EQ(s[3], 0);

	ReportCapture capture;
	EXPECT_EQ(s.ord_at(3), 0);
	ASSERT_EQ(capture.count(), 1u);
	// Message, function, file and line are compared exactly, so changing what ord_at() reports
	// means changing these lines too.
	EXPECT_EQ(capture.last().condition, "Index p_idx = 3 is out of bounds (length() = 3).");
	EXPECT_EQ(capture.last().function, "ord_at");
	EXPECT_EQ(capture.last().file, "core/ustring");
	EXPECT_EQ(capture.last().line, 3132);
	EXPECT_EQ(s.ord_at(-1), 0);
	EXPECT_EQ(String().ord_at(0), 0);
	// One report for index 3, one for -1 and one for the empty string.
	EXPECT_EQ(capture.count(), 3u);
}

// Index 4 equals size() and is the first one refused. The death check runs the statement in a
// child process and matches its error output against a pattern, hence the escaped brackets and
// dots.
TEST(StringStorageDeathTest, IndexPastTheTerminatorIsFatal) {
	const String s = "abc";
	EXPECT_DEATH((void)s[4], "FATAL: Index p_index = 4 is out of bounds \\(size\\(\\) = 4\\)\\.");
	// An empty string has size 0, yet its index 0 can be read as a terminator, so the first fatal
	// index is 1.
	const String empty;
	EXPECT_DEATH((void)empty[1], "FATAL: Index p_index = 1 is out of bounds");
}

TEST(StringCaseTables, SizesOrderAndTellingRows) {
	// Assertions, not expectations: the checks further down index the last rows by number and
	// would read out of bounds in a shorter table.
	ASSERT_EQ(sizeof(lower_to_upper_table) / sizeof(lower_to_upper_table[0]), 666u);
	ASSERT_EQ(sizeof(upper_to_lower_table) / sizeof(upper_to_lower_table[0]), 665u);
	// The binary search needs both tables strictly ascending by their first column.
	for (int i = 1; i < LOWER_TO_UPPER_TABLE_SIZE; i++) {
		ASSERT_LT(lower_to_upper_table[i - 1][0], lower_to_upper_table[i][0]) << "row " << i;
	}
	for (int i = 1; i < UPPER_TO_LOWER_TABLE_SIZE; i++) {
		ASSERT_LT(upper_to_lower_table[i - 1][0], upper_to_lower_table[i][0]) << "row " << i;
	}
	EXPECT_EQ(lower_to_upper_table[0][0], 97);
	EXPECT_EQ(lower_to_upper_table[0][1], 65);
	EXPECT_EQ(lower_to_upper_table[665][0], 65370);
	EXPECT_EQ(lower_to_upper_table[665][1], 65338);
	EXPECT_EQ(upper_to_lower_table[0][0], 65);
	EXPECT_EQ(upper_to_lower_table[0][1], 97);
	EXPECT_EQ(upper_to_lower_table[664][0], 65338);
	EXPECT_EQ(upper_to_lower_table[664][1], 65370);

	// Every row of one table is found again by the search, and every upper-to-lower row
	// has its mirror; the lower-to-upper table holds one row more, dotless i.
	for (int i = 0; i < LOWER_TO_UPPER_TABLE_SIZE; i++) {
		const CharType lower = lower_to_upper_table[i][0];
		const CharType upper = lower_to_upper_table[i][1];
		EXPECT_EQ(find_upper(lower), upper);
		// Dotless i and 'i' share the capital 'I', which leads back to 'i' only, so the way back
		// cannot hold for this row.
		if (lower != 0x131) {
			EXPECT_EQ(find_lower(upper), lower) << std::hex << lower;
		}
	}
	for (int i = 0; i < UPPER_TO_LOWER_TABLE_SIZE; i++) {
		EXPECT_EQ(find_upper(upper_to_lower_table[i][1]), upper_to_lower_table[i][0]);
	}

	struct Case {
		CharType code;
		CharType upper;
		CharType lower;
	} cases[] = {
		{ 0x131, 'I', 0x131 },
		{ 'I', 'I', 'i' },
		{ 0x10D0, 0x10A0, 0x10D0 },
		{ 0x10A0, 0x10A0, 0x10D0 },
		{ 0x258, 0x18E, 0x258 },
		{ 0x18E, 0x18E, 0x258 },
		{ 0xFF, 0x178, 0xFF },
		{ 0x178, 0x178, 0xFF },
		{ 0xF7, 0xF7, 0xF7 },
		{ 0xD7, 0xD7, 0xD7 },
		{ 0x17F, 0x17F, 0x17F },
		{ 0x3C2, 0x3C2, 0x3C2 },
		{ 0x1F70, 0x1F70, 0x1F70 },
		{ 0x1F7D, 0x1F7D, 0x1F7D },
		{ 0x1F80, 0x1F88, 0x1F80 },
		{ 0x1FAF, 0x1FAF, 0x1FA7 },
		{ 0x24D0, 0x24B6, 0x24D0 },
		{ 0x3B1, 0x391, 0x3B1 },
		{ 0x430, 0x410, 0x430 },
		{ 0x4F9, 0x4F8, 0x4F9 },
		{ 0x561, 0x531, 0x561 },
		{ 0x1E01, 0x1E00, 0x1E01 },
		{ 0xE9, 0xC9, 0xE9 },
		{ '0', '0', '0' },
		{ '@', '@', '@' },
		{ '[', '[', '[' },
		{ '`', '`', '`' },
		{ '{', '{', '{' },
		{ 'a', 'A', 'a' },
		{ 'z', 'Z', 'z' },
		{ 0x7F, 0x7F, 0x7F },
		{ 0x80, 0x80, 0x80 },
		{ -23, -23, -23 },
		{ 0x10FFFF, 0x10FFFF, 0x10FFFF },
	};
	// A code without a row must come back unchanged from both searches. That covers digits,
	// negative codes and the neighbours of the letter ranges: '@' and '[' around the capitals, '`'
	// and '{' around the small letters.
	for (const Case &c : cases) {
		EXPECT_EQ(find_upper(c.code), c.upper) << std::hex << c.code;
		EXPECT_EQ(find_lower(c.code), c.lower) << std::hex << c.code;
	}
}

// parse_utf8() returns true on failure. A leading byte order mark is skipped, but only when
// complete: EF BB alone counts as a three-byte sequence cut short.
TEST(StringUtf8, DecodingResultsAndMessages) {
	struct Case {
		const char *bytes;
		// Number of bytes, or -1 to read up to the NUL. A NUL within a given length ends the text
		// as well.
		int len;
		bool failed;
		std::vector<CharType> decoded; // When it succeeds.
		const char *message; // The one line printed, or null.
	} cases[] = {
		{ "\xEF\xBB\xBF"
		  "A",
				-1, false, { 'A' }, nullptr },
		{ "\xEF\xBB\xBF", -1, false, {}, nullptr },
		{ "\xEF\xBB\xBF", 3, false, {}, nullptr },
		{ "\xEF\xBB", 2, true, {}, "Unicode error: no space left" },
		{ "\xC3\xA9", -1, false, { 0xE9 }, nullptr },
		{ "\xC0\x80", -1, true, {}, "Unicode error: overlong rejected" },
		{ "\xC1\xBF", -1, true, {}, "Unicode error: overlong rejected" },
		{ "\xE0\x80\x80", -1, true, {}, "Unicode error: invalid utf8 overlong" },
		{ "\xE0\x80\x8F", -1, true, {}, "Unicode error: invalid utf8 overlong" },
		{ "\xE0\x81\x80", -1, false, { 0x40 }, nullptr }, // only the shortest overlongs are caught
		{ "\xF0\x80\x80\x80", -1, true, {}, "Unicode error: invalid utf8 overlong" },
		{ "\xE2\x28\xA1", -1, true, {}, "Unicode error: invalid utf8" },
		{ "\x80", -1, true, {}, "Unicode error: invalid skip" },
		{ "a\xFE", -1, true, {}, "Unicode error: invalid skip" },
		{ "\xFF", -1, true, {}, "Unicode error: invalid skip" },
		{ "\xC3", -1, true, {}, "Unicode error: no space left" },
		{ "\xE2\x82\xAC", 2, true, {}, "Unicode error: no space left" },
		{ "\xFD\xBF\xBF\xBF\xBF\xBF", -1, false, { 0x7FFFFFFF }, nullptr },
		{ "\xF8\x88\x80\x80\x80", -1, false, { 0x200000 }, nullptr },
		{ "\xF4\x8F\xBF\xBF", -1, false, { 0x10FFFF }, nullptr },
		{ "\xED\xA0\x80", -1, false, { 0xD800 }, nullptr }, // surrogates pass through
		{ "ab\0cd", -1, false, { 'a', 'b' }, nullptr },
		{ "ab\0cd", 5, false, { 'a', 'b' }, nullptr },
		{ "abcd", 1, false, { 'a' }, nullptr },
		{ "abcd", 0, false, {}, nullptr },
		{ "", -1, false, {}, nullptr },
		{ "x\xE2\x82\xAC"
		  "y",
				-1, false, { 'x', 0x20AC, 'y' }, nullptr },
	};
	for (const Case &c : cases) {
		// Made anew for each case, so the lines checked below belong to this case alone.
		PrintedLines printed;
		// Starts with text so that both outcomes can be seen: a failure keeps it, and a success
		// replaces it even when nothing was decoded.
		String s = "old";
		const bool failed = s.parse_utf8(c.bytes, c.len);
		EXPECT_EQ(failed, c.failed) << bytes_of(ByteString(c.bytes));
		if (c.failed) {
			EXPECT_TRUE(s == "old") << "a failed decoding must leave the string as it was";
		} else {
			EXPECT_EQ(codes_of(s), c.decoded) << bytes_of(ByteString(c.bytes));
			if (c.decoded.empty()) {
				EXPECT_EQ(s.ptr(), nullptr);
			}
		}
		if (c.message) {
			// Comparing the whole list also demands that no second line was printed.
			EXPECT_EQ(printed.lines, std::vector<std::string>{ c.message });
		} else {
			// The streamed text is evaluated only when the expectation fails, and then there is a
			// first line to show.
			EXPECT_TRUE(printed.lines.empty()) << printed.lines[0];
		}
	}

	PrintedLines printed;
	String untouched = "keep";
	// A null pointer fails too, but without a message.
	EXPECT_TRUE(untouched.parse_utf8(nullptr));
	EXPECT_TRUE(untouched == "keep");
	EXPECT_TRUE(printed.lines.empty());
}

TEST(StringUtf8, StaticDecoderGivesEmptyOnFailure) {
	PrintedLines printed;
	EXPECT_EQ(codes_of(String::utf8("\xC3\xA9t\xC3\xA9")), (std::vector<CharType>{ 0xE9, 't', 0xE9 }));
	// Three bytes cover one two-byte character and the "t", so the cut falls between characters
	// and is no error.
	EXPECT_EQ(codes_of(String::utf8("\xC3\xA9t\xC3\xA9", 3)), (std::vector<CharType>{ 0xE9, 't' }));
	EXPECT_TRUE(String::utf8("\x80").empty());
	EXPECT_EQ(printed.lines.size(), 1u);
}

// The codes sit on both sides of each change in length, from one byte (up to 7F) to six (from
// 4000000). As an example, 20AC splits into 2, 02 and 2C, which become E2, 82 and AC.
TEST(StringUtf8, EncodingForms) {
	struct Case {
		CharType code;
		const char *bytes;
	} cases[] = {
		{ 'A', "A" },
		{ 0x7F, "\x7F" },
		{ 0x80, "\xC2\x80" },
		{ 0x7FF, "\xDF\xBF" },
		{ 0x800, "\xE0\xA0\x80" },
		{ 0x20AC, "\xE2\x82\xAC" },
		{ 0xFFFF, "\xEF\xBF\xBF" },
		{ 0x10000, "\xF0\x90\x80\x80" },
		{ 0x10FFFF, "\xF4\x8F\xBF\xBF" },
		{ 0x1FFFFF, "\xF7\xBF\xBF\xBF" },
		{ 0x200000, "\xF8\x88\x80\x80\x80" },
		{ 0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF" },
		{ 0x4000000, "\xFC\x84\x80\x80\x80\x80" },
		{ 0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF" },
		{ -1, "" },
		{ -128, "" },
	};
	for (const Case &c : cases) {
		const ByteString encoded = String::chr(c.code).utf8();
		EXPECT_EQ(bytes_of(encoded), c.bytes) << std::hex << c.code;
		EXPECT_EQ(encoded.size(), c.bytes[0] ? int(strlen(c.bytes)) + 1 : 0);
		// Negative codes produce no bytes, so there is nothing to decode back.
		if (c.code > 0) {
			String back;
			EXPECT_FALSE(back.parse_utf8(encoded.get_data(), encoded.length()));
			EXPECT_EQ(codes_of(back), std::vector<CharType>{ c.code }) << std::hex << c.code;
		}
	}
	// Only the negative characters drop out; the text around them is still encoded.
	EXPECT_EQ(bytes_of(from_codes({ 'a', -23, 0x20AC, -1, 'b' }).utf8()), "a\xE2\x82\xAC"
																			 "b");
	EXPECT_EQ(String().utf8().ptr(), nullptr);
}

// Long plain runs are decoded and encoded eight bytes at a time: whatever breaks a run,
// wherever it falls in or around a block, must give what the byte-wise path gives.
TEST(StringUtf8, PlainRunsBrokenAtEveryPosition) {
	PrintedLines printed;
	// Forty characters span several blocks of eight, and the lengths in between leave each
	// possible remainder.
	for (int len = 0; len <= 40; len++) {
		std::string plain;
		for (int i = 0; i < len; i++) {
			plain.push_back(char('a' + i % 26));
		}
		String decoded;
		EXPECT_FALSE(decoded.parse_utf8(plain.data(), int(plain.size())));
		ASSERT_EQ(decoded.length(), len);
		EXPECT_EQ(bytes_of(decoded.utf8()), plain);
		for (int at = 0; at < len; at++) {
			// A two-byte character in place of one letter.
			std::string wide = plain.substr(0, size_t(at)) + "\xC3\xA9" + plain.substr(size_t(at) + 1);
			// Still len characters: the two bytes C3 A9 decode to one, 3 * 64 + 29 (hex) = E9, so
			// only the element at this position differs from the plain text.
			std::vector<CharType> expected(plain.begin(), plain.end());
			expected[size_t(at)] = 0xE9;
			String w;
			EXPECT_FALSE(w.parse_utf8(wide.data(), int(wide.size())));
			EXPECT_EQ(codes_of(w), expected) << len << " " << at;
			EXPECT_EQ(bytes_of(w.utf8()), wide) << len << " " << at;

			// A NUL ends the text, with or without a length.
			std::string cut = plain;
			cut[size_t(at)] = 0;
			String c;
			EXPECT_FALSE(c.parse_utf8(cut.data(), int(cut.size())));
			EXPECT_EQ(codes_of(c), std::vector<CharType>(plain.begin(), plain.begin() + at)) << len << " " << at;

			// A stray continuation byte fails the whole text.
			std::string bad = plain;
			bad[size_t(at)] = char(0x80);
			String b;
			EXPECT_TRUE(b.parse_utf8(bad.data(), int(bad.size()))) << len << " " << at;
		}
		// A lead byte with its continuation cut off by the length.
		std::string truncated = plain + "\xE2\x82";
		// E2 announces three bytes and only two are there, so the decoder must stop at the given
		// length.
		String t;
		EXPECT_TRUE(t.parse_utf8(truncated.data(), int(truncated.size()))) << len;
	}
	// The failures above did print, and the handler kept their many lines off stdout.
	EXPECT_FALSE(printed.lines.empty());
}

// Codes are cut to eight bits: 0x141 becomes 0x41, which is "A", and -23 becomes E9.
TEST(StringUtf8, AsciiKeepsTheLowByte) {
	EXPECT_EQ(bytes_of(from_codes({ 'a', 0x141, -23, 0xFF }).ascii()), "aA\xE9\xFF");
	const ByteString empty = String().ascii();
	EXPECT_EQ(empty.ptr(), nullptr);
	// No buffer, yet get_data() still points at a terminator, so callers can hand it to C
	// functions.
	ASSERT_NE(empty.get_data(), nullptr);
	EXPECT_EQ(empty.get_data()[0], 0);
	EXPECT_EQ(empty.length(), 0);
}

TEST(StringUtf8, ByteStringBasics) {
	const ByteString none;
	EXPECT_STREQ(none.get_data(), "");
	EXPECT_EQ(none[0], 0);
	const ByteString abc("abc");
	EXPECT_EQ(abc.length(), 3);
	EXPECT_EQ(abc.size(), 4);
	EXPECT_EQ(abc[3], 0);
	EXPECT_TRUE(abc == ByteString("abc"));
	EXPECT_TRUE(abc != ByteString("abd"));
	EXPECT_TRUE(abc < ByteString("abd"));
	EXPECT_TRUE(ByteString("ab") < abc);
	EXPECT_TRUE(ByteString("") == none);
	// With a length given, a byte string keeps a 0 inside its data.
	EXPECT_EQ(ByteString("a\0b", 3).length(), 3);
	ByteString shared = abc;
	EXPECT_EQ(shared.ptr(), abc.ptr());
	// Writing detaches shared from the common buffer first, so abc keeps its text.
	shared.set(0, 'x');
	EXPECT_STREQ(abc.get_data(), "abc");
	EXPECT_STREQ(shared.get_data(), "xbc");
}
