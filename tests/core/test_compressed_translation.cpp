/*
 * Checks lookups in a translation kept as three flat arrays: a slot table, a table of buckets and
 * a pool of text bytes. Tables hashes and lays out hand-written entries, and its apply sets the
 * arrays on a PHashTranslation through its properties; message then looks a source text up and
 * returns the answer as UTF-8 for comparison. The tests cover hash values, plain and compressed
 * texts, equal hashes, damaged arrays and the property list. The classes must be registered before
 * the tests run, which a global test environment takes care of.
 */
#include "core/compressed_translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/translation.h"
#include "tests/test_utils.h"

namespace {

class PHashTranslationEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		// Records only: registering the classes would add the "translation" extension for
		// the whole test process, which other tests list.
		ClassDB::register_class<Resource>();
		Translation::register_class_entry();
		PHashTranslation::register_class_entry();
	}
};

// GoogleTest owns the environment from here on and calls its SetUp before any test runs, so
// nothing here may delete it.
const ::testing::Environment *const phash_environment =
		::testing::AddGlobalTestEnvironment(new PHashTranslationEnvironment);

// The bytes are copied into the result before the temporary UTF-8 buffer dies at the end of the
// statement.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

uint32_t hash_of(const std::string &p_bytes, uint32_t p_seed = 0) {
	return PHashTranslation::message_hash(p_seed, p_bytes.data(), int(p_bytes.size()));
}

struct Entry {
	std::string source;
	std::string stored; // plain UTF-8 or Smaz codes
	// Decoded size in bytes. When it equals the size of stored, the text counts as plain;
	// otherwise stored is read as codes.
	int text_size;
};

// The three arrays for these entries, all buckets with the default seed.
struct Tables {
	std::vector<int> hash_table;
	std::vector<int> bucket_table;
	std::vector<uint8_t> strings;

	Tables(int p_slots, const std::vector<Entry> &p_entries) {
		std::map<int, std::vector<const Entry *>> by_slot;
		for (const Entry &e : p_entries) {
			// The modulo is taken on the unsigned hash, before the cast, so a slot is never
			// negative. Entries that share a slot stay in the order given.
			by_slot[int(hash_of(e.source) % uint32_t(p_slots))].push_back(&e);
		}
		hash_table.assign(p_slots, -1);
		for (const auto &slot : by_slot) {
			// A bucket takes 2 + 4 * entries ints, so after a first bucket with one entry the next
			// starts at 6. Slots without entries keep -1.
			hash_table[slot.first] = int(bucket_table.size());
			bucket_table.push_back(int(slot.second.size()));
			// The bucket's seed. Being 0, it makes the hash stored with an entry the same one that
			// picked its slot.
			bucket_table.push_back(0);
			for (const Entry *e : slot.second) {
				bucket_table.push_back(int(hash_of(e->source)));
				bucket_table.push_back(int(strings.size()));
				bucket_table.push_back(int(e->stored.size()));
				bucket_table.push_back(e->text_size);
				strings.insert(strings.end(), e->stored.begin(), e->stored.end());
			}
		}
	}

	void apply(PHashTranslation *p_translation) const {
		PoolIntArray ht, bt;
		PoolByteArray st;
		for (int v : hash_table) {
			ht.push_back(v);
		}
		for (int v : bucket_table) {
			bt.push_back(v);
		}
		for (uint8_t v : strings) {
			st.push_back(v);
		}
		p_translation->set("hash_table", ht);
		p_translation->set("bucket_table", bt);
		p_translation->set("strings", st);
	}
};

std::string message(const Ref<PHashTranslation> &p_t, const std::string &p_source) {
	return text(p_t->get_message(StringName(String::utf8(p_source.c_str()))));
}

} // namespace

TEST(PHashTranslationTest, HashesSignExtendEachByte) {
	EXPECT_EQ(hash_of("abc"), 0x4B3C77EDu);
	EXPECT_EQ(hash_of(""), 0x01000193u);
	// Both bytes are negative as signed chars, so 0xc3 enters as 0xFFFFFFC3: 0x26027A69 (the start
	// value times itself) xor that is 0xD9FD85AA, and the second round ends in 0x2BE69537.
	// Zero-extended bytes would give another value.
	EXPECT_EQ(hash_of("\xc3\xa9"), 0x2BE69537u);
	// Seed 0 stands for the start value 0x01000193, which an empty text gives back unchanged.
	EXPECT_EQ(hash_of("abc", 0x01000193u), hash_of("abc"));
}

TEST(PHashTranslationTest, LooksUpPlainAndCompressedTexts) {
	Ref<PHashTranslation> t;
	t.create_new();
	EXPECT_EQ(message(t, "anything"), "");

	const std::vector<Entry> entries = {
		{ "Hello", "Hallo", 5 },
		// "the", "r", "e" from the codebook, then a literal byte and a literal run.
		{ "There", std::string("\x01\x0c\x02\xfe!\xff\x01ok", 9), 8 },
		// Plain text is never decoded, whatever bytes it holds.
		{ "Raw", "\xfe\xff", 2 },
		// The codes would give "there"; only the four bytes the size allows are kept.
		{ "Cut", std::string("\x01\x0c\x02", 3), 4 },
		{ "Accent", "\xc3\xa9t\xc3\xa9", 5 },
	};
	// Five entries in three slots force at least two into one bucket, so the search within a
	// bucket is exercised too.
	Tables(3, entries).apply(t.ptr());
	EXPECT_EQ(message(t, "Hello"), "Hallo");
	EXPECT_EQ(message(t, "There"), "there!ok");
	EXPECT_EQ(message(t, "Cut"), "ther");
	EXPECT_EQ(message(t, "Accent"), "\xc3\xa9t\xc3\xa9");
	EXPECT_EQ(message(t, "Missing"), "");
	EXPECT_EQ(t->get_message("Raw").operator String().length(), 0); // not valid UTF-8

	// Messages added to the map are listed but never answer.
	t->add_message("Hello", "Ignored");
	EXPECT_EQ(message(t, "Hello"), "Hallo");
	// The count covers the map alone, not the five entries in the arrays.
	EXPECT_EQ(t->get_message_count(), 1);

	// load_from and generate leave the arrays as they are.
	Ref<Translation> other;
	other.create_new();
	t->set("load_from", other);
	t->generate(other);
	EXPECT_EQ(message(t, "There"), "there!ok");
	EXPECT_EQ(PoolIntArray(t->get("hash_table")).size(), 3);
	EXPECT_EQ(t->get("load_from").get_type(), Variant::NIL);

	TranslationServer *server = new_object<TranslationServer>();
	t->set_locale("de");
	server->set_locale("de");
	server->add_translation(t);
	EXPECT_EQ(text(server->translate("Hello")), "Hallo");
	// On a miss get_message gives an empty text, and the server falls back to the source.
	EXPECT_EQ(text(server->translate("Missing")), "Missing");
	free_object(server);
}

TEST(PHashTranslationTest, OnlyHashesAreComparedAndTheFirstMatchWins) {
	Ref<PHashTranslation> t;
	t.create_new();
	Tables tables(1, { { "a", "first", 5 }, { "a", "second", 6 } });
	tables.apply(t.ptr());
	EXPECT_EQ(message(t, "a"), "first");
	// Another text whose hashes equal an entry's gets that entry's text.
	const uint32_t b = hash_of("b");
	// Index 2 is the first entry's hash, after the bucket's count and seed. With a single slot,
	// "b" reaches the same bucket as "a".
	tables.bucket_table[2] = int(b);
	tables.apply(t.ptr());
	EXPECT_EQ(message(t, "b"), "first");
}

TEST(PHashTranslationTest, NeverReadsOutsideItsArrays) {
	// Gives hash_table { 0 }, bucket_table { 1, 0, hash, 0, 5, 5 } and five string bytes. The
	// cases below index into this layout: 0 is the count, 2 the hash, 3 the offset, 4 the stored
	// size, 5 the text size.
	const Tables good(1, { { "k", "value", 5 } });
	struct Case {
		const char *name;
		void (*damage)(Tables &);
	};
	const Case cases[] = {
		{ "slot past the buckets", [](Tables &p) { p.hash_table[0] = 1000; } },
		{ "slot at the last element", [](Tables &p) { p.hash_table[0] = int(p.bucket_table.size()) - 1; } },
		{ "negative slot", [](Tables &p) { p.hash_table[0] = -2; } },
		{ "count past the buckets", [](Tables &p) { p.bucket_table[0] = 1 << 30; p.bucket_table[2] = 0; } },
		{ "offset past the strings", [](Tables &p) { p.bucket_table[3] = 3; } },
		{ "size past the strings", [](Tables &p) { p.bucket_table[4] = 0x7FFFFFFF; p.bucket_table[5] = 0x7FFFFFFF; } },
		{ "huge stated text size", [](Tables &p) { p.bucket_table[5] = -1; } },
		{ "truncated bucket", [](Tables &p) { p.bucket_table.resize(4); } },
		{ "empty strings", [](Tables &p) { p.strings.clear(); } },
		{ "nothing stored", [](Tables &p) { p.strings.clear(); p.bucket_table[4] = 0; p.bucket_table[5] = 0; } },
	};
	for (const Case &c : cases) {
		// A fresh copy for each case keeps one kind of damage from hiding another.
		Tables damaged = good;
		c.damage(damaged);
		Ref<PHashTranslation> t;
		t.create_new();
		damaged.apply(t.ptr());
		ReportCapture capture;
		// Whatever comes out (the bytes are then read as codes), the lookup stays inside.
		message(t, "k");
		EXPECT_EQ(capture.count(), 0u) << c.name;
	}
	// A literal run or byte cut off by the end of the input ends the text.
	uint8_t out[16];
	const uint8_t run[] = { 0x01, 0xff, 0x05, 'a' };
	// Code 0x01 gives "the", three bytes. The run then announces 5 + 1 bytes but has one left, so
	// none of it is added.
	EXPECT_EQ(PHashTranslation::smaz_decompress(run, 4, out, 16), 3);
	const uint8_t byte[] = { 0x01, 0xfe };
	EXPECT_EQ(PHashTranslation::smaz_decompress(byte, 2, out, 16), 3);
}

TEST(PHashTranslationTest, ListsItsStoredArraysAfterTheBaseProperties) {
	Ref<PHashTranslation> t;
	t.create_new();
	List<PropertyInfo> list;
	t->get_property_list(&list);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		names.push_back(text(e->get().name));
	}
	const auto at = std::find(names.begin(), names.end(), "PHashTranslation");
	ASSERT_LE(at + 5, names.end());
	EXPECT_EQ(std::vector<std::string>(at, at + 5),
			(std::vector<std::string>{ "PHashTranslation", "hash_table", "bucket_table", "strings", "load_from" }));
	EXPECT_LT(std::find(names.begin(), names.end(), "messages"), at);
	const List<PropertyInfo>::Element *load_from = list.front();
	// Stops at null if the property is absent, which the assertion below catches before the
	// element is read.
	while (load_from && load_from->get().name != "load_from") {
		load_from = load_from->next();
	}
	ASSERT_NE(load_from, nullptr);
	EXPECT_EQ(load_from->get().usage, uint32_t(PROPERTY_USAGE_EDITOR));
	EXPECT_EQ(text(load_from->get().hint_string), "Translation");
	EXPECT_TRUE(ClassDB::is_parent_class("PHashTranslation", "Translation"));
	EXPECT_EQ(text(t->get_class()), "PHashTranslation");
	// The saved class is the base class's name, unlike get_class just above.
	EXPECT_EQ(text(t->get_saved_class()), "Translation");
}
