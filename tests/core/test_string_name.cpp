#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/sort_array.h"
#include "core/string_name.h"
#include "tests/test_utils.h"

// Looks into the name table; the tests run on one thread wherever they use it.
class StringNameTestAccess {
public:
	typedef StringName::_Data Data;

	static Data *record(const StringName &p_name) { return p_name._data; }
	static uint32_t refcount(const StringName &p_name) { return p_name._data ? p_name._data->refcount : 0; }
	static void set_refcount(const StringName &p_name, uint32_t p_count) { p_name._data->refcount = p_count; }
	static uint32_t bucket(const char *p_text) { return String::hash(p_text) & StringName::STRING_TABLE_MASK; }
	static size_t bucket_count() { return StringName::STRING_TABLE_LEN; }
	static Data *head(uint32_t p_bucket) { return StringName::_table[p_bucket]; }

	// Records in the table whose text is p_text.
	static int records_of(const char *p_text) {
		int n = 0;
		for (Data *d = head(bucket(p_text)); d; d = d->next) {
			if (d->get_name() == p_text) {
				n++;
			}
		}
		return n;
	}

	// Whether the chain of p_bucket links both ways consistently.
	static bool chain_consistent(uint32_t p_bucket) {
		Data *prev = nullptr;
		for (Data *d = head(p_bucket); d; d = d->next) {
			if (d->prev != prev || d->idx != p_bucket) {
				return false;
			}
			prev = d;
		}
		return true;
	}

	static bool is_configured() { return StringName::configured; }
	// Whether this build cuts records out of the name pool (not under a sanitizer).
	static bool pooling() {
		const StringName probe("pool probe");
		return probe._data->pool_size != 0;
	}
	static void set_state(bool p_configured, bool p_torn_down) {
		StringName::configured = p_configured;
		StringName::torn_down = p_torn_down;
	}
};

typedef StringNameTestAccess Access;

namespace {

std::string utf8_of(const String &p_string) {
	ByteString bytes = p_string.utf8();
	return std::string(bytes.get_data(), size_t(bytes.length()));
}

struct PrintedLines {
	PrintHandlerEntry entry;
	std::vector<std::string> lines;

	static void handler(void *p_userdata, const String &p_string, bool) {
		static_cast<PrintedLines *>(p_userdata)->lines.push_back(utf8_of(p_string));
	}
	PrintedLines() {
		entry.printfunc = handler;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintedLines() { remove_print_handler(&entry); }
};

// Two texts in one bucket: the first pair shares the full hash, found by djb2 arithmetic
// ('b' * 33 + 'A' == 'a' * 33 + 'b'); the second shares only the bits the table keeps.
const char *const SAME_HASH_A = "bA";
const char *const SAME_HASH_B = "ab";

std::pair<std::string, std::string> same_bucket_pair() {
	std::vector<std::string> seen(Access::bucket_count());
	for (int i = 0;; i++) {
		std::string text = "collide" + std::to_string(i);
		uint32_t bucket = Access::bucket(text.c_str());
		if (!seen[bucket].empty() && String::hash(seen[bucket].c_str()) != String::hash(text.c_str())) {
			return { seen[bucket], text };
		}
		seen[bucket] = text;
	}
}

} // namespace

TEST(StringName, OneRecordForEveryFormOfATextAndEqualByIdentity) {
	const StringName from_cstr("interned_text");
	const StringName from_string(String("interned_text"));
	const StringName from_static(StaticCString::create("interned_text"));
	EXPECT_EQ(Access::record(from_cstr), Access::record(from_string));
	EXPECT_EQ(Access::record(from_cstr), Access::record(from_static));
	EXPECT_EQ(Access::refcount(from_cstr), 3u);
	EXPECT_TRUE(from_cstr == from_static);
	EXPECT_FALSE(from_cstr != from_string);
	EXPECT_EQ(from_cstr.hash(), String("interned_text").hash());
	EXPECT_EQ(Access::records_of("interned_text"), 1);

	// The static form first keeps the pointer; later forms find it by their characters.
	static const char literal[] = "static_first\xE9";
	const StringName s(StaticCString::create(literal));
	const StringName c("static_first\xE9");
	const StringName w(String("static_first\xE9"));
	EXPECT_EQ(Access::record(s)->cname, literal);
	EXPECT_TRUE(s == c);
	EXPECT_TRUE(s == w);
	EXPECT_TRUE(s == "static_first\xE9");
	EXPECT_TRUE(s == String("static_first\xE9"));
	EXPECT_TRUE(String(s) == String("static_first\xE9"));

	const StringName other("other_text");
	EXPECT_TRUE(other != from_cstr);
	EXPECT_TRUE(other == "other_text");
	EXPECT_FALSE(other == "other_tex");
	EXPECT_FALSE(other == String("other_textx"));
	// Ordering is by record identity, one consistent order.
	EXPECT_NE(other < from_cstr, from_cstr < other);
}

// Tables keyed by names iterate in the order of these hashes: every form of a text gives
// the string hash of the text, for lengths around the four-character steps and for
// characters above 0x7F (negative as signed bytes, large as characters).
TEST(StringName, HashIsTheStringHashOfTheTextInEveryForm) {
	static const char *const texts[] = { "a", "ab", "abc", "abcd", "abcde", "abcdefg", "abcdefgh", "abcdefghi",
		"get_frame_texture", "\xE9", "x\xFF\x80y", "caf\xC3\xA9s_and_cr\xC3\xA8me", "0123456789abcdef0123456789abcdef!",
		// Bytes above 0x7F in every place of an eight-character block, then a short tail.
		"\xFF\x80\xC3\xA9\x01z\x7F\xFE_block\x90\xA0\xB0\xC0\xD0\xE0\xF0\x81+tail" };
	for (const char *text : texts) {
		const uint32_t expected = String::hash(text);
		const StringName from_cstr(text);
		EXPECT_EQ(from_cstr.hash(), expected) << text;
		const StringName from_static(StaticCString::create(text));
		EXPECT_EQ(Access::record(from_static), Access::record(from_cstr)) << text;
		String wide;
		for (const char *c = text; *c; c++) {
			wide += CharType(*c);
		}
		EXPECT_EQ(wide.hash(), expected) << text;
		EXPECT_EQ(StringName(wide), from_cstr) << text;
		EXPECT_EQ(StringName(wide.c_str(), wide.length()), from_cstr) << text;
		// Characters above 8 bits.
		const String high = wide + String::chr(0x263A) + String::chr(0x1F600);
		const StringName from_high(high);
		EXPECT_EQ(from_high.hash(), high.hash()) << text;
		EXPECT_EQ(StringName(high.c_str(), high.length()), from_high) << text;
	}
}

// A name made from 8-bit text that is not static keeps a copy of its own: the source may
// change or go away at once, and the name still reads, compares and is found as made.
TEST(StringName, TextFromATemporaryBufferIsKeptByTheName) {
	struct Case {
		const char *text;
	};
	const Case cases[] = { { "x" }, { "temporary_text" }, { "high\xE9\xFF bytes" }, { "a much longer name than most methods have, to pass any small size" } };
	for (const Case &c : cases) {
		std::string buffer = c.text;
		const StringName name(buffer.c_str());
		const String expected(c.text);
		std::fill(buffer.begin(), buffer.end(), 'Z');
		buffer.clear();
		buffer.shrink_to_fit();
		EXPECT_TRUE(name == c.text) << c.text;
		EXPECT_TRUE(name == expected) << c.text;
		EXPECT_TRUE(String(name) == expected) << c.text;
		EXPECT_EQ(name.hash(), expected.hash()) << c.text;
		EXPECT_EQ(Access::record(StringName(expected)), Access::record(name)) << c.text;
		EXPECT_EQ(Access::record(StringName(expected.ptr(), expected.length())), Access::record(name)) << c.text;
		EXPECT_EQ(Access::records_of(c.text), 1) << c.text;
		EXPECT_TRUE(Access::chain_consistent(Access::bucket(c.text))) << c.text;
		// Ordered by its characters like the same text held any other way.
		const StringName::AlphabeticalLess less;
		const StringName after(String(c.text) + "_");
		EXPECT_TRUE(less(name, after)) << c.text;
		EXPECT_FALSE(less(after, name)) << c.text;
	}
	EXPECT_EQ(Access::records_of("temporary_text"), 0);
}

TEST(StringName, CopiesAndAssignmentShareTheRecord) {
	StringName a("shared_name");
	StringName b(a);
	EXPECT_EQ(Access::refcount(a), 2u);
	StringName c;
	c = b;
	EXPECT_EQ(Access::refcount(a), 3u);
	c = c;
	EXPECT_EQ(Access::refcount(a), 3u);
	c = StringName("another_name");
	EXPECT_EQ(Access::refcount(a), 2u);
	EXPECT_TRUE(c == "another_name");
	b.unref();
	EXPECT_TRUE(b.empty());
	EXPECT_EQ(Access::refcount(a), 1u);
	c = StringName();
	EXPECT_TRUE(c.empty());
	EXPECT_EQ(Access::records_of("another_name"), 0);
}

// A count at its top refuses another share, by copy and by assignment alike (the assigned
// name's old value still goes), and leaves the count as it was; below the top both share.
TEST(StringName, ACountAtItsTopRefusesAnotherShare) {
	StringName held("count_at_the_top");
	const struct {
		uint32_t count;
		bool shared;
	} cases[] = { { UINT32_MAX - 2, true }, { UINT32_MAX, false } };
	for (const auto &c : cases) {
		Access::set_refcount(held, c.count);
		{
			StringName copy(held);
			StringName assigned("count_at_the_top_other");
			assigned = held;
			EXPECT_EQ(copy.empty(), !c.shared) << c.count;
			EXPECT_EQ(assigned.empty(), !c.shared) << c.count;
			EXPECT_EQ(Access::records_of("count_at_the_top_other"), 0) << c.count;
			EXPECT_EQ(Access::refcount(held), c.shared ? c.count + 2 : c.count) << c.count;
		}
		EXPECT_EQ(Access::refcount(held), c.count) << c.count;
	}
	Access::set_refcount(held, 1);
	held.unref();
	EXPECT_EQ(Access::records_of("count_at_the_top"), 0);
}

TEST(StringName, EmptyName) {
	const StringName forms[] = { StringName(), StringName(""), StringName((const char *)nullptr), StringName(String()),
		static_string_name("") };
	for (const StringName &n : forms) {
		EXPECT_EQ(Access::record(n), nullptr);
		EXPECT_TRUE(n == StringName());
		EXPECT_TRUE(n == "");
		EXPECT_TRUE(n == (const char *)nullptr);
		EXPECT_TRUE(n == String());
		EXPECT_FALSE(n == String("x"));
		EXPECT_FALSE(n == "x");
		EXPECT_EQ(n.hash(), 0u);
		EXPECT_EQ(String(n).ptr(), nullptr);
	}
}

// The prefix test reads the record's text where it is (8-bit text, wide text, no text)
// and answers as the String of that text does.
TEST(StringName, BeginsWithComparesTheTextInEveryForm) {
	const CharType wide_chars[] = { 'a', 'u', 't', 'o', '/', 0x263A, 0 };
	const StringName wide{ String(wide_chars) };
	ASSERT_EQ(Access::record(wide)->cname, nullptr);
	static const char literal[] = "auto/static";
	const struct {
		StringName name;
		const char *prefix;
		bool expected;
	} cases[] = {
		{ StringName("autoload/Game"), "autoload/", true },
		{ StringName("autoload/Game"), "autoload/Game", true },
		{ StringName("autoload/Game"), "autoload/Gamex", false },
		{ StringName("autoload"), "autoload/", false },
		{ StringName("autoloadx/Game"), "autoload/", false },
		{ StringName("Autoload/Game"), "autoload/", false },
		{ StringName("autoload/Game"), "", true },
		{ StringName(StaticCString::create(literal)), "auto/", true },
		{ StringName(StaticCString::create(literal)), "auto/t", false },
		{ StringName("\xE9t\xE9/x"), "\xE9t\xE9/", true },
		{ wide, "auto/", true },
		{ wide, "auto/x", false },
		{ wide, "autoload/", false },
		{ StringName(), "", false },
		{ StringName(), "a", false },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		EXPECT_EQ(cases[i].name.begins_with(cases[i].prefix), cases[i].expected) << i;
		EXPECT_EQ(String(cases[i].name).begins_with(cases[i].prefix), cases[i].expected) << i;
	}
}

TEST(StringName, LastReleaseRemovesTheRecord) {
	{
		StringName a("short_lived");
		StringName b = a;
		EXPECT_EQ(Access::records_of("short_lived"), 1);
	}
	EXPECT_EQ(Access::records_of("short_lived"), 0);
	StringName again("short_lived");
	EXPECT_EQ(Access::records_of("short_lived"), 1);
	EXPECT_EQ(Access::refcount(again), 1u);
}

// Records of every size, pooled or not, count as one live engine block each for as long
// as they live, as the leak check at exit expects; a pooled record's room is taken again
// by the next record of its size.
TEST(StringName, EveryRecordIsOneLiveBlockAndPooledRoomIsReused) {
	struct Case {
		const char *what;
		size_t length;
		int form; // 0: 8-bit text, 1: String, 2: static text
	};
	// A record of 8-bit text is its header and the text behind it; records of up to 256
	// bytes are pooled, longer ones are heap blocks.
	const size_t largest_pooled = 256 - sizeof(Access::Data) - 1;
	const Case cases[] = {
		{ "two characters", 2, 0 }, { "eight characters", 8, 0 }, { "largest pooled", largest_pooled, 0 },
		{ "smallest unpooled", largest_pooled + 1, 0 }, { "long", 1000, 0 }, { "String text", 20, 1 }, { "static text", 20, 2 },
	};
	static std::string statics[7];
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		const Case &c = cases[i];
		// Texts no other name has: the record is made here.
		std::string text(c.length, 'p');
		text[0] = '~';
		text[c.length - 1] = char('A' + i);
		statics[i] = text;
		auto make = [&](const std::string &p_text) {
			return c.form == 0 ? StringName(p_text.c_str()) : c.form == 1 ? StringName(String(p_text.c_str())) : StringName(StaticCString::create(statics[i].c_str()));
		};
		// A String's record shares the String's text, a block of its own.
		const uint64_t blocks = c.form == 1 ? 2 : 1;
		const uint64_t before = Memory::get_live_blocks();
		const void *first_room = nullptr;
		uint8_t pool_size = 0;
		{
			const StringName name = make(text);
			ASSERT_FALSE(name.empty()) << c.what;
			EXPECT_EQ(Memory::get_live_blocks(), before + blocks) << c.what;
			const StringName again = make(text);
			EXPECT_EQ(Memory::get_live_blocks(), before + blocks) << c.what << ": one record";
			EXPECT_TRUE(name == String(text.c_str())) << c.what;
			EXPECT_EQ(name.hash(), String::hash(text.c_str())) << c.what;
			first_room = Access::record(name);
			pool_size = Access::record(name)->pool_size;
		}
		EXPECT_EQ(Memory::get_live_blocks(), before) << c.what;
		if (c.form != 2) {
			EXPECT_EQ(pool_size != 0, sizeof(Access::Data) + c.length + 1 <= 256 && Access::pooling()) << c.what;
		}
		if (pool_size) {
			std::string other = text;
			other[0] = '^';
			statics[i] = other;
			const StringName next = make(other);
			EXPECT_EQ(static_cast<const void *>(Access::record(next)), first_room) << c.what << ": room taken again";
		}
	}
}

// A run of releases frees the records whose last name goes, counts them off the live
// blocks by the time it ends (runs may nest), lets its own thread make and drop names, and
// keeps other threads' last releases waiting until it ends.
TEST(StringName, ReleaseRunFreesItsRecordsAndCountsThemOffWhenItEnds) {
	const uint64_t before = Memory::get_live_blocks();
	std::vector<StringName> names;
	for (int i = 0; i < 40; i++) {
		names.push_back(StringName(("release run " + std::to_string(i)).c_str()));
	}
	ASSERT_EQ(Memory::get_live_blocks(), before + 40);
	const StringName kept_copy = names[0];

	std::atomic<bool> other_started{ false };
	std::atomic<bool> other_done{ false };
	std::thread other;
	{
		StringName::ReleaseRun run;
		other = std::thread([&]() {
			other_started = true;
			StringName("release run from another thread").unref();
			other_done = true;
		});
		for (int i = 0; i < 20; i++) {
			names[i].unref();
		}
		{
			StringName::ReleaseRun nested;
			for (int i = 20; i < 30; i++) {
				names[i].unref();
			}
			StringName made_in_run("release run made inside");
			EXPECT_EQ(Access::records_of("release run made inside"), 1);
		}
		while (!other_started) {
			std::this_thread::yield();
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		EXPECT_FALSE(other_done) << "another thread's interning went ahead during the run";
	}
	other.join();
	EXPECT_TRUE(other_done);
	EXPECT_EQ(Memory::get_live_blocks(), before + 11) << "the 29 freed records are counted off";
	EXPECT_EQ(Access::records_of("release run 0"), 1);
	EXPECT_EQ(Access::records_of("release run 1"), 0);
	EXPECT_EQ(Access::records_of("release run 29"), 0);
	EXPECT_EQ(Access::records_of("release run made inside"), 0);
	EXPECT_EQ(Access::records_of("release run from another thread"), 0);
	EXPECT_TRUE(StringName("release run 0") == kept_copy);
	EXPECT_TRUE(Access::chain_consistent(Access::bucket("release run 1")));
}

TEST(StringName, TextsOfOneBucket) {
	ASSERT_EQ(String::hash(SAME_HASH_A), String::hash(SAME_HASH_B));
	const std::pair<std::string, std::string> pair = same_bucket_pair();
	const char *texts[] = { SAME_HASH_A, SAME_HASH_B };
	const char *low_bits[] = { pair.first.c_str(), pair.second.c_str() };

	for (const char *const *group : { texts, low_bits }) {
		const uint32_t bucket = Access::bucket(group[0]);
		ASSERT_EQ(bucket, Access::bucket(group[1]));
		StringName first(group[0]);
		StringName second(group[1]);
		EXPECT_TRUE(first != second);
		EXPECT_TRUE(first == group[0]);
		EXPECT_TRUE(second == group[1]);
		EXPECT_TRUE(StringName(group[0]) == first);
		EXPECT_TRUE(StringName(String(group[1])) == second);
		EXPECT_EQ(Access::head(bucket), Access::record(second)) << "new records go to the head";
		EXPECT_TRUE(Access::chain_consistent(bucket));

		// Unlink the tail, then the head, each time leaving a consistent chain.
		first.unref();
		EXPECT_TRUE(Access::chain_consistent(bucket));
		EXPECT_TRUE(StringName(group[1]) == second);
		StringName first_again(group[0]);
		second.unref();
		EXPECT_TRUE(Access::chain_consistent(bucket));
		EXPECT_EQ(Access::records_of(group[1]), 0);
		EXPECT_TRUE(StringName(group[0]) == first_again);
	}
}

TEST(StringName, StaticTextMustBeThere) {
	ReportCapture capture;
	const StringName null_static(StaticCString::create(nullptr));
	const StringName empty_static(StaticCString::create(""));
	EXPECT_TRUE(null_static.empty());
	EXPECT_TRUE(empty_static.empty());
	ASSERT_EQ(capture.count(), 2u);
	for (const ReportCapture::Report &r : capture.reports) {
		EXPECT_EQ(r.condition, "Condition \"!p_static_string.ptr || !p_static_string.ptr[0]\" is true.");
		EXPECT_EQ(r.function, "StringName");
		EXPECT_EQ(r.file, "core/string_name");
		EXPECT_EQ(r.line, 212);
	}
	EXPECT_TRUE(static_string_name("").empty());
	EXPECT_EQ(capture.count(), 2u) << "the empty text is no error for static_string_name";
	EXPECT_TRUE(static_string_name("via_helper") == "via_helper");
}

TEST(StringName, SecondSetupIsRefusedAndKeepsTheTable) {
	const StringName kept("kept_over_setup");
	ReportCapture capture;
	StringName::setup();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"configured\" is true.");
	EXPECT_EQ(capture.last().function, "setup");
	EXPECT_EQ(capture.last().line, 52);
	EXPECT_TRUE(StringName("kept_over_setup") == kept);
}

TEST(StringName, UseBeforeSetupOnlyReports) {
	const StringName held("held_before");
	Access::set_state(false, false); // As before the first setup.
	{
		ReportCapture capture;
		struct Case {
			StringName name;
			int line;
		};
		const Case cases[] = {
			{ StringName("x"), 161 },
			{ StringName(String("x")), 257 },
			{ StringName(StaticCString::create("x")), 210 },
			{ StringName(held), 151 },
		};
		ASSERT_EQ(capture.count(), 4u);
		for (size_t i = 0; i < 4; i++) {
			EXPECT_TRUE(cases[i].name.empty());
			EXPECT_EQ(capture.reports[i].condition, "Condition \"!configured\" is true.");
			EXPECT_EQ(capture.reports[i].file, "core/string_name");
			EXPECT_EQ(capture.reports[i].line, cases[i].line);
			EXPECT_EQ(capture.reports[i].function, "StringName");
		}

		StringName target;
		target.unref();
		ASSERT_EQ(capture.count(), 5u);
		EXPECT_EQ(capture.last().function, "unref");
		EXPECT_EQ(capture.last().line, 86);
		Access::set_state(true, false);
	}
	EXPECT_TRUE(StringName("held_before") == held);
}

TEST(StringName, ReleaseChecksTheChainWithoutBreakingIt) {
	ASSERT_EQ(Access::bucket(SAME_HASH_A), Access::bucket(SAME_HASH_B));
	const uint32_t bucket = Access::bucket(SAME_HASH_A);
	StringName older(SAME_HASH_A);
	StringName newer(SAME_HASH_B);
	ASSERT_EQ(Access::head(bucket), Access::record(newer));

	// Corrupt the chain: the older record claims to be the head while it is not.
	Access::record(older)->prev = nullptr;
	{
		ReportCapture capture;
		older.unref();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "BUG!");
		EXPECT_EQ(capture.last().function, "unref");
		EXPECT_EQ(capture.last().file, "core/string_name");
		EXPECT_EQ(capture.last().line, 95);
	}
	// The head still belongs to the live record, and nothing points at the freed one.
	EXPECT_EQ(Access::head(bucket), Access::record(newer));
	EXPECT_TRUE(Access::chain_consistent(bucket));
	EXPECT_TRUE(StringName(SAME_HASH_B) == newer);
	EXPECT_EQ(Access::records_of(SAME_HASH_A), 0);
}

TEST(StringName, ConcurrentInterningAndRelease) {
	ReportCapture capture;
	const int threads = 4;
	std::vector<std::thread> workers;
	std::vector<int> mismatches(threads, 0);
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([t, &mismatches]() {
			for (int i = 0; i < 5000; i++) {
				StringName a(i % 2 ? "contended" : "contended_too");
				StringName b(String(i % 2 ? "contended" : "contended_too"));
				StringName c = a;
				if (a != b || c != b) {
					mismatches[t]++;
				}
			}
		});
	}
	for (std::thread &w : workers) {
		w.join();
	}
	for (int t = 0; t < threads; t++) {
		EXPECT_EQ(mismatches[t], 0);
	}
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(Access::records_of("contended"), 0);
	EXPECT_EQ(Access::records_of("contended_too"), 0);
	EXPECT_TRUE(Access::chain_consistent(Access::bucket("contended")));
}

// Threads interning and dropping one set of texts in turns, several texts to a bucket:
// every text ends with no record and every chain they touched still links both ways, and
// texts held throughout keep their one record.
TEST(StringName, ThreadsInterningOneSetOfTextsKeepOneRecordEach) {
	ReportCapture capture;
	const std::pair<std::string, std::string> pair = same_bucket_pair();
	std::vector<std::string> texts = { pair.first, pair.second, SAME_HASH_A, SAME_HASH_B };
	for (int i = 0; i < 60; i++) {
		texts.push_back("shared_text_" + std::to_string(i));
	}
	const StringName held_a(pair.first.c_str());
	const StringName held_b(SAME_HASH_A);
	const int threads = 6;
	std::vector<std::thread> workers;
	std::vector<int> mismatches(threads, 0);
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([t, &texts, &mismatches]() {
			for (int round = 0; round < 400; round++) {
				const std::string &text = texts[size_t(round * 7 + t) % texts.size()];
				StringName narrow(text.c_str());
				StringName wide{ String(text.c_str()) };
				StringName copy = narrow;
				if (narrow != wide || copy != wide || !(narrow == text.c_str())) {
					mismatches[t]++;
				}
			}
		});
	}
	for (std::thread &w : workers) {
		w.join();
	}
	for (int t = 0; t < threads; t++) {
		EXPECT_EQ(mismatches[t], 0) << "thread " << t;
	}
	EXPECT_EQ(capture.count(), 0u);
	for (const std::string &text : texts) {
		const bool held = text == pair.first || text == SAME_HASH_A;
		EXPECT_EQ(Access::records_of(text.c_str()), held ? 1 : 0) << text;
		EXPECT_TRUE(Access::chain_consistent(Access::bucket(text.c_str()))) << text;
	}
	EXPECT_EQ(Access::refcount(held_a), 1u);
	EXPECT_EQ(Access::refcount(held_b), 1u);
}

// Readers on several threads filling one empty name: one share is kept, every other
// one is given back, and a filled name is never replaced.
TEST(StringName, FillOnceKeepsOneShareAcrossRacingFillers) {
	const StringName source("fill once source");
	const StringName other("fill once other");
	const uint32_t base = StringNameTestAccess::refcount(source);
	for (int round = 0; round < 300; round++) {
		StringName *target = new StringName;
		constexpr int THREADS = 4;
		std::vector<std::thread> fillers;
		for (int t = 0; t < THREADS; t++) {
			fillers.emplace_back([target, &source] {
				if (!target->filled()) {
					target->fill_once(source);
				}
				target->fill_once(source);
			});
		}
		for (std::thread &filler : fillers) {
			filler.join();
		}
		ASSERT_TRUE(*target == source) << "round " << round;
		ASSERT_EQ(StringNameTestAccess::refcount(source), base + 1) << "round " << round;
		target->fill_once(other);
		ASSERT_TRUE(*target == source);
		delete target;
		ASSERT_EQ(StringNameTestAccess::refcount(source), base);
	}
	StringName empty_target;
	empty_target.fill_once(StringName());
	EXPECT_FALSE(empty_target.filled());
}

TEST(StringName, AlphabeticalComparator) {
	static const char static_ab[] = "ab";
	const StringName names[] = {
		StringName("abc"),
		StringName(String("b")),
		StringName(),
		StringName(StaticCString::create(static_ab)),
		StringName("B"),
		StringName("a\x80"),
		StringName(String("a") + String::chr(0x80)),
		StringName("a"),
		StringName("\xFF"),
		StringName(String::chr(0x20AC)),
		StringName("Z"),
	};
	const int n = int(sizeof(names) / sizeof(names[0]));
	StringName sorted[n];
	for (int i = 0; i < n; i++) {
		sorted[i] = names[i];
	}
	IntroSorter<StringName, StringName::AlphabeticalLess> sorter;
	sorter.sort(sorted, n);

	std::vector<std::string> order;
	for (const StringName &s : sorted) {
		const ByteString bytes = String(s).ascii();
		order.push_back(std::string(bytes.get_data(), size_t(bytes.length())));
	}
	// Bytes above 0x7F are negative characters and order before every 7-bit character;
	// the code point 0x80 of a String orders after them.
	const std::vector<std::string> expected = { "", "\xFF", "B", "Z", "a", "a\x80", "ab", "abc", "a\x80", "b", "\xAC" };
	EXPECT_EQ(order, expected);
	EXPECT_TRUE(sorted[0] == StringName());
	EXPECT_TRUE(sorted[5] == StringName("a\x80")) << "the signed byte -128 orders before 'b'";
	EXPECT_TRUE(sorted[8] == StringName(String("a") + String::chr(0x80))) << "the code point 0x80 orders after 'b'";
	EXPECT_TRUE(sorted[10] == StringName(String::chr(0x20AC)));

	const StringName::AlphabeticalLess less;
	const StringName dynamic_ab(String("ab"));
	EXPECT_EQ(dynamic_ab, names[3]) << "one text, one record";
	EXPECT_FALSE(less(StringName(), StringName("")));
	EXPECT_FALSE(less(StringName(""), StringName()));
	EXPECT_TRUE(less(StringName(), StringName("a")));
	EXPECT_FALSE(less(StringName("a"), StringName()));
	EXPECT_TRUE(less(StringName("ab"), StringName("abc")));
	EXPECT_FALSE(less(StringName("abc"), StringName("ab")));
	EXPECT_FALSE(less(StringName("ab"), StringName("ab")));
}

TEST(StringName, CoreNamesAreTheInternedTexts) {
	const CoreNameTable *core = CoreNameTable::get_singleton();
	ASSERT_NE(core, nullptr);
	const std::pair<const StringName CoreNameTable::*, const char *> fields[] = {
		{ &CoreNameTable::free, "free" },
		{ &CoreNameTable::changed, "changed" },
		{ &CoreNameTable::_meta, "__meta__" },
		{ &CoreNameTable::script, "script" },
		{ &CoreNameTable::script_changed, "script_changed" },
		{ &CoreNameTable::resource_path, "resource_path" },
		{ &CoreNameTable::_pdcdata, "___pdcdata" },
		{ &CoreNameTable::_getvar, "__getvar" },
		{ &CoreNameTable::_iter_init, "_iter_init" },
		{ &CoreNameTable::_iter_next, "_iter_next" },
		{ &CoreNameTable::_iter_get, "_iter_get" },
		{ &CoreNameTable::get_rid, "get_rid" },
		{ &CoreNameTable::_to_string, "_to_string" },
		{ &CoreNameTable::_custom_features, "_custom_features" },
		{ &CoreNameTable::x, "x" },
		{ &CoreNameTable::y, "y" },
		{ &CoreNameTable::z, "z" },
		{ &CoreNameTable::w, "w" },
		{ &CoreNameTable::r, "r" },
		{ &CoreNameTable::g, "g" },
		{ &CoreNameTable::b, "b" },
		{ &CoreNameTable::a, "a" },
		{ &CoreNameTable::position, "position" },
		{ &CoreNameTable::size, "size" },
		{ &CoreNameTable::end, "end" },
		{ &CoreNameTable::basis, "basis" },
		{ &CoreNameTable::origin, "origin" },
		{ &CoreNameTable::normal, "normal" },
		{ &CoreNameTable::d, "d" },
		{ &CoreNameTable::h, "h" },
		{ &CoreNameTable::s, "s" },
		{ &CoreNameTable::v, "v" },
		{ &CoreNameTable::r8, "r8" },
		{ &CoreNameTable::g8, "g8" },
		{ &CoreNameTable::b8, "b8" },
		{ &CoreNameTable::a8, "a8" },
		{ &CoreNameTable::_process, "_process" },
		{ &CoreNameTable::_physics_process, "_physics_process" },
	};
	ASSERT_EQ(sizeof(fields) / sizeof(fields[0]), 38u);
	ASSERT_EQ(sizeof(CoreNameTable), 38 * sizeof(StringName)) << "every field is listed above";
	for (const auto &field : fields) {
		const StringName &name = core->*field.first;
		EXPECT_TRUE(name == StringName(field.second)) << field.second;
		EXPECT_TRUE(name == field.second);
		// Kept as a pointer to the literal, not copied.
		EXPECT_NE(Access::record(name)->cname, nullptr) << field.second;
	}
}

// Takes the table down as the process's tear-down does, in a child process: names that
// the class registry holds (such as Object's script_changed) outlive the table as
// detached records, and the table built afterwards interns them anew, so the parent's
// block count would not come back to where it was.
class StringNameCleanup : public ::testing::Test {
protected:
	static void take_down() {
		CoreNameTable::release();
		StringName::cleanup();
	}
	static void bring_back() {
		if (!Access::is_configured()) {
			StringName::setup();
		}
		CoreNameTable::create();
	}
	template <class F>
	static void run_isolated(F p_body) {
		EXPECT_EXIT(
				{
					take_down();
					p_body();
					bring_back();
					exit(::testing::Test::HasFailure() ? 1 : 0);
				},
				::testing::ExitedWithCode(0), "");
	}
};

static void string_name_cleanup_ReportsOrphansAndKeepsLiveNamesValid() {
	OS *os = OS::get_singleton();
	const bool was_verbose = os->is_stdout_verbose();
	StringName::setup();
	std::vector<std::string> lines;
	{
		StringName leaked[] = { StringName("orphan_one"), StringName(String("orphan_two")),
			StringName(StaticCString::create("orphan_three")) };
		const StringName copy = leaked[0];

		os->set_stdout_verbose(true);
		{
			PrintedLines printed;
			StringName::cleanup();
			lines = printed.lines;
		}
		os->set_stdout_verbose(was_verbose);

		// Still readable after the table is gone: the records were not freed under them.
		EXPECT_TRUE(String(leaked[1]) == "orphan_two");
		EXPECT_TRUE(leaked[2] == "orphan_three");
		EXPECT_TRUE(copy == leaked[0]);
		EXPECT_EQ(leaked[0].hash(), String("orphan_one").hash());

		ReportCapture capture;
		EXPECT_TRUE(StringName("late").empty());
		EXPECT_TRUE(capture.has_condition("Condition \"!configured\" is true."));
		// Their releases free the records without the table (the leak check sees it).
	}
	std::sort(lines.begin(), lines.end());
	const std::vector<std::string> expected = {
		"Orphan StringName: orphan_one",
		"Orphan StringName: orphan_three",
		"Orphan StringName: orphan_two",
		"StringName: 3 unclaimed string names at exit.",
	};
	EXPECT_EQ(lines, expected) << "the core names were released first and are no orphans";
}

// The orphan report is printed while the table is locked; a print handler that interns
// names on that thread takes the lock again instead of waiting for itself.
static void string_name_cleanup_PrintHandlersMayInternWhileOrphansAreReported() {
	OS *os = OS::get_singleton();
	const bool was_verbose = os->is_stdout_verbose();
	StringName::setup();
	struct Interning {
		PrintHandlerEntry entry;
		int lines = 0;
		bool names_ok = true;
		static void handler(void *p_userdata, const String &p_string, bool) {
			Interning *self = static_cast<Interning *>(p_userdata);
			self->lines++;
			const StringName name(p_string);
			const StringName again("from a print handler");
			self->names_ok = self->names_ok && name == p_string && again == "from a print handler";
		}
	} interning;
	interning.entry.printfunc = Interning::handler;
	interning.entry.userdata = &interning;
	{
		StringName leaked[] = { StringName("orphan_a"), StringName("orphan_b") };
		add_print_handler(&interning.entry);
		os->set_stdout_verbose(true);
		StringName::cleanup();
		os->set_stdout_verbose(was_verbose);
		remove_print_handler(&interning.entry);
		EXPECT_TRUE(leaked[1] == "orphan_b");
	}
	EXPECT_EQ(interning.lines, 3) << "two orphans and the count";
	EXPECT_TRUE(interning.names_ok);
}

static void string_name_cleanup_QuietWithoutVerboseAndNamesOutliveANewTable() {
	StringName::setup();
	StringName survivor("survivor");
	{
		PrintedLines printed;
		StringName::cleanup();
		EXPECT_TRUE(printed.lines.empty());
	}
	{
		ReportCapture capture;
		survivor = survivor;
		StringName empty_after;
		empty_after.unref();
		EXPECT_EQ(capture.count(), 0u) << "releases after the tear-down are silent";
	}

	StringName::setup();
	StringName fresh("survivor");
	EXPECT_EQ(Access::records_of("survivor"), 1);
	EXPECT_TRUE(fresh != survivor) << "a record from before the new table is not in it";
	survivor.unref(); // Must not unlink anything from the new table.
	EXPECT_EQ(Access::records_of("survivor"), 1);
	EXPECT_TRUE(StringName("survivor") == fresh);
	EXPECT_TRUE(Access::chain_consistent(Access::bucket("survivor")));
}

// Names that outlive the table keep their records, and still count as live blocks, until
// their last release.
static void string_name_cleanup_RecordsOutliveTheTableAsLiveBlocks() {
	const uint64_t before = Memory::get_live_blocks();
	StringName::setup();
	{
		const StringName a("outliving 8-bit text");
		const StringName b(String("outliving String text"));
		const std::string long_text(300, 'q');
		const StringName c(long_text.c_str());
		// Three records, and the String's text that the second shares.
		EXPECT_EQ(Memory::get_live_blocks(), before + 4);
		StringName::cleanup();
		EXPECT_EQ(Memory::get_live_blocks(), before + 4) << "detached, not freed";
		EXPECT_TRUE(a == "outliving 8-bit text");
		EXPECT_TRUE(String(b) == "outliving String text");
		EXPECT_TRUE(c == String(long_text.c_str()));
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

static void string_name_cleanup_StaticAndStringTextsCompareByCharacters() {
	// One text in two records, a static one from before a rebuilt table and a String one
	// after it: the alphabetical order sees only their characters.
	StringName::setup();
	static const char literal[] = "same_chars\x80";
	const StringName from_static(StaticCString::create(literal));
	StringName::cleanup();
	StringName::setup();
	const StringName from_string(String("same_chars\x80"));
	ASSERT_NE(Access::record(from_static), Access::record(from_string));
	EXPECT_EQ(Access::record(from_static)->cname, literal);
	EXPECT_EQ(Access::record(from_string)->cname, nullptr);

	const StringName::AlphabeticalLess less;
	EXPECT_FALSE(less(from_static, from_string));
	EXPECT_FALSE(less(from_string, from_static));
	const StringName longer(String("same_chars\x80z"));
	const StringName code_point(String("same_chars") + String::chr(0x80));
	EXPECT_TRUE(less(from_static, longer));
	EXPECT_FALSE(less(longer, from_static));
	EXPECT_TRUE(less(from_static, code_point)) << "-128 against 128";
	EXPECT_FALSE(less(code_point, from_static));
}

static void string_name_cleanup_ReleasedCoreNamesAreNoOrphans() {
	// SetUp released the core names before the cleanup: none of their texts is left.
	StringName::setup();
	EXPECT_EQ(Access::records_of("free"), 0);
	EXPECT_EQ(Access::records_of("script_changed"), 0);
	EXPECT_EQ(Access::records_of("a8"), 0);
	CoreNameTable::create();
	EXPECT_EQ(Access::records_of("free"), 1);
	CoreNameTable::release();
	EXPECT_EQ(Access::records_of("free"), 0);
}

TEST_F(StringNameCleanup, ReportsOrphansAndKeepsLiveNamesValid) {
	run_isolated(string_name_cleanup_ReportsOrphansAndKeepsLiveNamesValid);
}

TEST_F(StringNameCleanup, PrintHandlersMayInternWhileOrphansAreReported) {
	run_isolated(string_name_cleanup_PrintHandlersMayInternWhileOrphansAreReported);
}

TEST_F(StringNameCleanup, QuietWithoutVerboseAndNamesOutliveANewTable) {
	run_isolated(string_name_cleanup_QuietWithoutVerboseAndNamesOutliveANewTable);
}

TEST_F(StringNameCleanup, RecordsOutliveTheTableAsLiveBlocks) {
	run_isolated(string_name_cleanup_RecordsOutliveTheTableAsLiveBlocks);
}

TEST_F(StringNameCleanup, StaticAndStringTextsCompareByCharacters) {
	run_isolated(string_name_cleanup_StaticAndStringTextsCompareByCharacters);
}

TEST_F(StringNameCleanup, ReleasedCoreNamesAreNoOrphans) {
	run_isolated(string_name_cleanup_ReleasedCoreNamesAreNoOrphans);
}
