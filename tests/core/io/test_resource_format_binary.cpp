#include "core/io/resource_format_binary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/image.h"
#include "core/io/file_access_compressed.h"
#include "core/node_path.h"
#include "core/pool_vector.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/variant_samples.h"
#include "tests/test_utils.h"

namespace {

// A resource whose stored properties are whatever was set on it, in the order they were
// first set: any value can be saved and compared after loading.
class BinTestBag : public Resource {
	ZARVO_CLASS(BinTestBag, Resource);

	Vector<StringName> names;
	Vector<Variant> values;
	Vector<uint32_t> usages;

	int _find(const StringName &p_name) const {
		for (int i = 0; i < names.size(); i++) {
			if (names[i] == p_name) {
				return i;
			}
		}
		return -1;
	}

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		int i = _find(p_name);
		if (i == -1) {
			names.push_back(p_name);
			values.push_back(p_value);
			usages.push_back(PROPERTY_USAGE_DEFAULT);
		} else {
			values.set(i, p_value);
		}
		return true;
	}

	bool _get(const StringName &p_name, Variant &r_ret) const {
		int i = _find(p_name);
		if (i == -1) {
			return false;
		}
		r_ret = values[i];
		return true;
	}

	void _get_property_list(List<PropertyInfo> *p_list) const {
		for (int i = 0; i < names.size(); i++) {
			p_list->push_back(PropertyInfo(values[i].get_type(), String(names[i]), PROPERTY_HINT_NONE, "", usages[i]));
		}
	}

public:
	void set_usage(const StringName &p_name, uint32_t p_usage) {
		int i = _find(p_name);
		if (i != -1) {
			usages.set(i, p_usage);
		}
	}
	int property_count() const { return names.size(); }
	bool has(const StringName &p_name) const { return _find(p_name) != -1; }
};

class BinTestObject : public Object {
	ZARVO_CLASS(BinTestObject, Object);
};

class ResourceFormatBinaryEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Resource>();
		ClassDB::register_class<BinTestBag>();
		ClassDB::register_class<BinTestObject>();
		ClassDB::register_class<Image>();
		// The plug-in classes get their registry records with their first object: made
		// here, the records do not count against the first test.
		ResourceFormatLoader::register_class_entry();
		ResourceFormatSaver::register_class_entry();
		ResourceInteractiveLoader::register_class_entry();
	}
};

::testing::Environment *const binary_env = ::testing::AddGlobalTestEnvironment(new ResourceFormatBinaryEnvironment);

typedef std::vector<uint8_t> Bytes;

String to_path(const std::string &p_path) {
	return String::utf8(p_path.c_str());
}

Bytes as_bytes(const std::string &p_text) {
	return Bytes(p_text.begin(), p_text.end());
}

std::string as_text(const Bytes &p_bytes) {
	return std::string(p_bytes.begin(), p_bytes.end());
}

// Little-endian writers for hand-made files.
struct FileBuilder {
	Bytes bytes;
	bool big = false;

	void u8(uint8_t p_v) { bytes.push_back(p_v); }
	void u16(uint16_t p_v) {
		if (big) {
			u8(uint8_t(p_v >> 8));
			u8(uint8_t(p_v));
		} else {
			u8(uint8_t(p_v));
			u8(uint8_t(p_v >> 8));
		}
	}
	void u32(uint32_t p_v) {
		for (int i = 0; i < 4; i++) {
			u8(uint8_t(big ? (p_v >> (24 - 8 * i)) : (p_v >> (8 * i))));
		}
	}
	void u64(uint64_t p_v) {
		if (big) {
			u32(uint32_t(p_v >> 32));
			u32(uint32_t(p_v));
		} else {
			u32(uint32_t(p_v));
			u32(uint32_t(p_v >> 32));
		}
	}
	void f32(float p_v) {
		uint32_t bits;
		memcpy(&bits, &p_v, 4);
		u32(bits);
	}
	void raw(const std::string &p_text) { bytes.insert(bytes.end(), p_text.begin(), p_text.end()); }
	void str(const std::string &p_text) {
		u32(uint32_t(p_text.size() + 1));
		raw(p_text);
		u8(0);
	}
	void set_u64(size_t p_at, uint64_t p_v) {
		for (int i = 0; i < 8; i++) {
			bytes[p_at + i] = uint8_t(p_v >> (8 * i));
		}
	}
};

// A whole file: one BinTestBag as the main resource, with one property "v" whose encoded
// value is p_value, string table {"v"} and no external resources.
Bytes make_file(const Bytes &p_value, uint32_t p_format = 3, const std::vector<std::string> &p_strings = { "v" }) {
	FileBuilder b;
	b.raw("RSRC");
	b.u32(0);
	b.u32(0);
	b.u32(3);
	b.u32(4);
	b.u32(p_format);
	b.str("BinTestBag");
	b.u64(0);
	for (int i = 0; i < 14; i++) {
		b.u32(0);
	}
	b.u32(uint32_t(p_strings.size()));
	for (const std::string &s : p_strings) {
		b.str(s);
	}
	b.u32(0); // external
	b.u32(1); // internal
	b.str("res://main.res");
	size_t offset_at = b.bytes.size();
	b.u64(0);
	b.set_u64(offset_at, b.bytes.size());
	b.str("BinTestBag");
	b.u32(1);
	b.u32(0); // name index of "v"
	b.bytes.insert(b.bytes.end(), p_value.begin(), p_value.end());
	b.raw("RSRC");
	return b.bytes;
}

Bytes words(std::initializer_list<uint32_t> p_words) {
	FileBuilder b;
	for (uint32_t w : p_words) {
		b.u32(w);
	}
	return b.bytes;
}

class ResourceFormatBinaryTest : public ::testing::Test {
protected:
	TempDir tmp;
	Ref<ResourceFormatLoaderBinary> loader;
	Ref<ResourceFormatSaverBinary> saver;

	void SetUp() override {
		loader.create_new();
		saver.create_new();
	}

	// Saving looks up class defaults, which the class registry probes and keeps.
	void TearDown() override { ClassDB::cleanup_defaults(); }

	String path_of(const char *p_name) const { return to_path(tmp / p_name); }

	Ref<Resource> load(const char *p_name, Error *r_error = nullptr) { return loader->load(path_of(p_name), "", r_error); }

	Ref<Resource> load_bytes(const Bytes &p_bytes, Error *r_error = nullptr) {
		tmp.write("in.res", as_text(p_bytes));
		return load("in.res", r_error);
	}

	Error save(const Ref<Resource> &p_res, const char *p_name, uint32_t p_flags = 0) {
		return saver->save(path_of(p_name), p_res, p_flags);
	}

	Bytes file(const char *p_name) const { return as_bytes(tmp.read(p_name)); }

	// The encoded value of the one property of a file saved from a bag holding only "v".
	// Every object also stores its built-in "script" property, last, as nil (name index,
	// code 1).
	Bytes saved_value(const Variant &p_value, uint32_t p_flags = 0) {
		Ref<BinTestBag> bag;
		bag.create_new();
		bag->set("v", p_value);
		EXPECT_EQ(save(bag, "value.res", p_flags), OK);
		Bytes all = file("value.res");
		size_t start = first_value_at(all);
		if (start == 0 || all.size() < start + 12) {
			return Bytes();
		}
		return Bytes(all.begin() + start, all.end() - 12);
	}

	// Walks a little-endian file's header and tables to the first value of its first
	// record.
	static size_t first_value_at(const Bytes &p_bytes) {
		size_t at = 24;
		auto u32 = [&](size_t p_at) {
			return p_at + 4 <= p_bytes.size() ? uint32_t(p_bytes[p_at] | (p_bytes[p_at + 1] << 8) |
					(p_bytes[p_at + 2] << 16) | (uint32_t(p_bytes[p_at + 3]) << 24)) : 0u;
		};
		auto skip_string = [&]() { at += 4 + u32(at); };
		skip_string();
		at += 8 + 56;
		uint32_t strings = u32(at);
		at += 4;
		for (uint32_t i = 0; i < strings; i++) {
			skip_string();
		}
		uint32_t externals = u32(at);
		at += 4;
		for (uint32_t i = 0; i < externals * 2; i++) {
			skip_string();
		}
		uint32_t internals = u32(at);
		at += 4;
		for (uint32_t i = 0; i < internals; i++) {
			skip_string();
			at += 8;
		}
		skip_string(); // the record's type
		return at + 8; // its count and the first name index
	}
};

// ---- Layout ----

TEST_F(ResourceFormatBinaryTest, SmallResourceHeaderBytes) {
	Ref<BinTestBag> bag;
	bag.create_new();
	ASSERT_EQ(save(bag, "empty.res"), OK);

	FileBuilder b;
	b.raw("RSRC");
	b.u32(0); // little-endian
	b.u32(0); // 32-bit reals
	b.u32(3);
	b.u32(4);
	b.u32(3);
	b.str("BinTestBag");
	b.u64(0); // import metadata
	for (int i = 0; i < 14; i++) {
		b.u32(0);
	}
	// The strings: the stored properties of Resource, left out of the record as equal to
	// their defaults but still named, and the built-in property every object stores.
	b.u32(3);
	b.str("resource_local_to_scene");
	b.str("resource_name");
	b.str("script");
	b.u32(0); // no external resources
	b.u32(1); // one internal resource
	b.str("local://1");
	size_t record = b.bytes.size() + 8;
	b.u64(record);
	b.str("BinTestBag");
	b.u32(1);
	b.u32(2); // "script"
	b.u32(1); // nil: no script
	b.raw("RSRC");
	EXPECT_EQ(file("empty.res"), b.bytes);
	EXPECT_EQ(bag->get_subindex(), 1);
	EXPECT_FALSE(tmp.exists("empty.res.tmp"));
}

TEST_F(ResourceFormatBinaryTest, BigEndianFileKeepsItsByteOrderWordLittleEndian) {
	Ref<BinTestBag> bag;
	bag.create_new();
	bag->set("v", int64_t(0x01020304));
	ASSERT_EQ(save(bag, "big.res", ResourceSaver::FLAG_SAVE_BIG_ENDIAN), OK);
	Bytes bytes = file("big.res");
	ASSERT_GE(bytes.size(), 24u);
	EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 24), (Bytes{ 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 3 }));
	Bytes value = Bytes(bytes.end() - 24, bytes.end() - 12);
	EXPECT_EQ(value, (Bytes{ 0, 0, 0, 2, 0, 0, 0, 3, 1, 2, 3, 4 })); // name index, code, value
}

// ---- Values ----

TEST_F(ResourceFormatBinaryTest, EveryValueKindLoadsBackEqualInBothByteOrders) {
	std::vector<Variant> samples = value_samples::variant_samples();
	for (uint32_t flags : { 0u, uint32_t(ResourceSaver::FLAG_SAVE_BIG_ENDIAN) }) {
		Ref<BinTestBag> bag;
		bag.create_new();
		for (size_t i = 0; i < samples.size(); i++) {
			bag->set(StringName(String("v") + String::from_int64(int64_t(i))), samples[i]);
		}
		ReportCapture capture; // RIDs are saved with a warning.
		ASSERT_EQ(save(bag, "all.res", flags), OK);
		Error err = FAILED;
		Ref<Resource> loaded = load("all.res", &err);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(loaded.is_valid());
		for (size_t i = 0; i < samples.size(); i++) {
			Variant expected = samples[i];
			if (expected.get_type() == Variant::_RID) {
				expected = int64_t(RID(expected).get_id()); // a RID comes back as its number
			} else if (expected.get_type() == Variant::OBJECT) {
				expected = Variant(); // an empty reference stays nil
			}
			Variant got = loaded->get(StringName(String("v") + String::from_int64(int64_t(i))));
			EXPECT_TRUE(value_samples::same_value(got, expected))
					<< "sample " << i << " flags " << flags << ": " << String(got).utf8().get_data();
		}
	}
}

TEST_F(ResourceFormatBinaryTest, WriterChoosesCodesAndPadding) {
	struct Case {
		Variant value;
		Bytes bytes;
	} cases[] = {
		{ int64_t(2147483647), words({ 3, 0x7FFFFFFF }) },
		{ int64_t(-2147483647 - 1), words({ 3, 0x80000000 }) },
		{ int64_t(2147483648LL), words({ 40, 0x80000000, 0 }) },
		{ 0.5, words({ 4, 0x3F000000 }) },
		{ true, words({ 2, 1 }) },
		{ Variant(), words({ 1 }) },
		{ Dictionary(), words({ 26, 0 }) },
		{ Variant((Object *)nullptr), words({ 24, 0 }) },
		{ value_samples::sample_pool<uint8_t>({ 1, 2, 3, 4, 5 }), { 31, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0 } },
		{ value_samples::sample_pool<uint8_t>({ 1, 2, 3, 4, 5, 6, 7, 8 }), { 31, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(saved_value(c.value), c.bytes) << String(c.value).utf8().get_data();
	}
	// Reals that a float does not hold exactly are written as doubles, NaN among them.
	for (double d : { 0.1, std::nan("") }) {
		Bytes bytes = saved_value(d);
		ASSERT_EQ(bytes.size(), 12u);
		EXPECT_EQ(bytes[0], 41);
	}
	// An object that is no resource is an empty reference too.
	BinTestObject *plain = new_object<BinTestObject>();
	EXPECT_EQ(saved_value(Variant(plain)), words({ 24, 0 }));
	free_object(plain);
}

TEST_F(ResourceFormatBinaryTest, ReaderEdgeCases) {
	struct Case {
		Bytes value;
		Variant expected;
		uint32_t format;
	} cases[] = {
		{ words({ 2, 7 }), true, 3 },
		{ words({ 3, 0xFFFFFFFF }), int64_t(-1), 3 },
		{ words({ 4, 0x3DCCCCCD }), double(0.1f), 3 },
		{ words({ 23, 42 }), int64_t(42), 3 },
		// Bit 31 of a container count is ignored.
		{ words({ 30, 0x80000001, 3, 5 }), Variant(), 3 },
		{ words({ 24, 0 }), Variant(), 3 },
		// An external index past the table gives nil after a warning.
		{ words({ 24, 3, 9 }), Variant(), 3 },
		// A missing image codec gives a null image.
		{ words({ 21, 2, 0 }), Variant((Object *)nullptr), 3 },
		{ words({ 21, 0 }), Variant((Object *)nullptr), 3 },
	};
	Array one;
	one.push_back(int64_t(5));
	cases[4].expected = one;
	for (const Case &c : cases) {
		ReportCapture capture;
		Error err = FAILED;
		Ref<Resource> res = load_bytes(make_file(c.value, c.format), &err);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(res.is_valid());
		EXPECT_TRUE(value_samples::same_value(res->get("v"), c.expected));
	}
	{
		ReportCapture capture;
		load_bytes(make_file(words({ 24, 3, 9 })));
		EXPECT_TRUE(capture.has_condition("Broken external resource! (index out of size)"));
	}
}

TEST_F(ResourceFormatBinaryTest, NodePathNamesInlineAndFromTheTable) {
	// One name from the string table ("n" at 1), one inline, an absolute path, one
	// sub-name; a format-2 file reads one sub-name more than it counts.
	FileBuilder v;
	v.u32(22);
	v.u16(2);
	v.u16(0x8000 | 1);
	v.u32(1);
	v.u32(0x80000000 | 3);
	v.raw("ab");
	v.u8(0);
	v.u32(0x80000000 | 2);
	v.raw("p");
	v.u8(0);
	Bytes format3 = v.bytes;
	v.u32(0x80000000 | 2);
	v.raw("q");
	v.u8(0);
	Bytes format2 = v.bytes;

	Ref<Resource> res = load_bytes(make_file(format3, 3, { "v", "n" }));
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(NodePath(res->get("v")), NodePath(String("/n/ab:p")));
	res = load_bytes(make_file(format2, 2, { "v", "n" }));
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(NodePath(res->get("v")), NodePath(String("/n/ab:p:q")));

	// Saved node-path names go through the string table.
	Ref<BinTestBag> bag;
	bag.create_new();
	bag->set("v", NodePath(String("a/b:c")));
	ASSERT_EQ(save(bag, "np.res"), OK);
	Ref<Resource> back = load("np.res");
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(NodePath(back->get("v")), NodePath(String("a/b:c")));
}

TEST_F(ResourceFormatBinaryTest, ValuesNestedTooDeeplyAreCutSoTheFileStillLoads) {
	// Arrays nested as deep as the reader allows, one level more, and far deeper, with a
	// number and an embedded resource in the innermost one: the saved file always loads,
	// keeping every level the reader accepts.
	const int limit = ResourceInteractiveLoaderBinary::MAX_NESTING_DEPTH;
	for (int levels : { limit, limit + 1, 300 }) {
		SCOPED_TRACE(levels);
		Ref<BinTestBag> sub;
		sub.create_new();
		sub->set("n", int64_t(3));
		Array root;
		Array innermost = root;
		for (int i = 1; i < levels; i++) {
			Array next;
			innermost.push_back(next);
			innermost = next;
		}
		innermost.push_back(int64_t(7));
		innermost.push_back(sub);
		Ref<BinTestBag> bag;
		bag.create_new();
		bag->set("v", root);
		{
			ReportCapture capture;
			ASSERT_EQ(save(bag, "deep.res"), OK);
			EXPECT_EQ(capture.count() > 0, levels > limit);
		}
		Error err = FAILED;
		Ref<Resource> back;
		{
			ReportCapture capture;
			back = load("deep.res", &err);
			EXPECT_EQ(capture.count(), 0u);
		}
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(back.is_valid());
		Variant at = back->get("v");
		int depth = 1;
		while (at.get_type() == Variant::ARRAY && Array(at).size() > 0 && Array(at)[0].get_type() != Variant::INT) {
			at = Array(at)[0];
			depth++;
		}
		if (levels <= limit) {
			EXPECT_EQ(depth, levels);
			ASSERT_EQ(at.get_type(), Variant::ARRAY);
			Array inner = at;
			ASSERT_EQ(inner.size(), 2);
			EXPECT_EQ(int64_t(inner[0]), 7);
			Ref<Resource> loaded_sub = Ref<Resource>::from_variant(inner[1]);
			ASSERT_TRUE(loaded_sub.is_valid());
			EXPECT_EQ(int64_t(loaded_sub->get("n")), 3);
		} else {
			// The array that would have held elements below the limit is nil.
			EXPECT_EQ(depth, limit + 1);
			EXPECT_EQ(at.get_type(), Variant::NIL);
		}
	}

	// A chain of embedded resources longer than that limit is no nesting of values: each
	// record starts at the top, and the whole chain is stored.
	Ref<BinTestBag> head;
	head.create_new();
	Ref<BinTestBag> tail = head;
	for (int i = 0; i < limit + 44; i++) {
		Ref<BinTestBag> next;
		next.create_new();
		tail->set("next", next);
		tail = next;
	}
	tail->set("n", int64_t(9));
	{
		ReportCapture capture;
		ASSERT_EQ(save(head, "chain.res"), OK);
		EXPECT_EQ(capture.count(), 0u);
	}
	Ref<Resource> at = load("chain.res");
	int length = 0;
	while (at.is_valid() && at->get("next").get_type() == Variant::OBJECT) {
		at = Ref<Resource>::from_variant(at->get("next"));
		length++;
	}
	EXPECT_EQ(length, limit + 44);
	ASSERT_TRUE(at.is_valid());
	EXPECT_EQ(int64_t(at->get("n")), 9);
}

// ---- Bad files ----

TEST_F(ResourceFormatBinaryTest, DamagedFilesFailCleanly) {
	struct Case {
		const char *what;
		Bytes bytes;
		Error expected;
	};
	Bytes good = make_file(words({ 3, 5 }));
	auto patched = [&](size_t p_at, uint32_t p_word) {
		Bytes b = good;
		for (int i = 0; i < 4; i++) {
			b[p_at + i] = uint8_t(p_word >> (8 * i));
		}
		return b;
	};
	// Offsets in the file of make_file: the type string at 24, string count at 102,
	// external count at 112, internal count at 116, record offset at 135.
	const size_t string_count_at = 24 + 15 + 8 + 56;
	const size_t string_length_at = string_count_at + 4;
	const size_t internal_count_at = string_count_at + 10 + 4;
	const size_t offset_at = internal_count_at + 4 + 4 + 15;
	const size_t value_at = good.size() - 12;

	Bytes deep;
	for (int i = 0; i < 300; i++) {
		Bytes level = words({ 30, 1 });
		deep.insert(deep.end(), level.begin(), level.end());
	}
	Bytes nil = words({ 1 });
	deep.insert(deep.end(), nil.begin(), nil.end());

	Bytes rscc = good;
	memcpy(rscc.data(), "RSCC", 4);
	Bytes other = good;
	memcpy(other.data(), "ABCD", 4);

	Case cases[] = {
		{ "wrong magic", other, ERR_FILE_UNRECOGNIZED },
		// The plain header read as a compressed container: block size 0.
		{ "plain bytes marked compressed", rscc, ERR_FILE_CORRUPT },
		{ "newer format", patched(20, 4), ERR_FILE_UNRECOGNIZED },
		{ "newer engine", patched(12, 4), ERR_FILE_UNRECOGNIZED },
		{ "huge string count", patched(string_count_at, 0xFFFFFFFF), ERR_FILE_CORRUPT },
		{ "huge string length", patched(string_length_at, 0x7FFFFFF0), ERR_FILE_CORRUPT },
		{ "huge internal count", patched(internal_count_at, 0x10000000), ERR_FILE_CORRUPT },
		{ "no internal entries", patched(internal_count_at, 0), ERR_FILE_CORRUPT },
		{ "offset past the end", patched(offset_at, 0x7FFFFFFF), ERR_FILE_CORRUPT },
		{ "name index past the table", patched(value_at - 4, 9), ERR_FILE_CORRUPT },
		{ "unknown code", make_file(words({ 6 })), ERR_FILE_CORRUPT },
		{ "object kind 7", make_file(words({ 24, 7 })), ERR_FILE_CORRUPT },
		{ "huge array", make_file(words({ 30, 0x7FFFFFFF })), ERR_FILE_CORRUPT },
		{ "huge dictionary", make_file(words({ 26, 0x40000000 })), ERR_FILE_CORRUPT },
		{ "huge byte array", make_file(words({ 31, 0xFFFFFFF0 })), ERR_FILE_CORRUPT },
		{ "byte array past the end", make_file(words({ 31, 9, 0 })), ERR_FILE_CORRUPT },
		{ "image data past the end", make_file(words({ 21, 1, 1, 1, 0, 0, 0x7FFFFFF0 })), ERR_FILE_CORRUPT },
		{ "huge int array", make_file(words({ 32, 0x40000000 })), ERR_FILE_CORRUPT },
		{ "huge color array", make_file(words({ 36, 0x10000000 })), ERR_FILE_CORRUPT },
		{ "huge string array", make_file(words({ 34, 0x40000000 })), ERR_FILE_CORRUPT },
		{ "huge node path", make_file(words({ 22, 0x7FFFFFFF })), ERR_FILE_CORRUPT },
		{ "node-path name past the table", make_file(words({ 22, 1, 40 })), ERR_FILE_CORRUPT },
		{ "nesting too deep", make_file(deep), ERR_FILE_CORRUPT },
		{ "image too new", make_file(words({ 21, 1, 1, 1, 0, 0x01000000, 0 })), ERR_PARSE_ERROR },
	};
	// A file without internal entries passes the header and fails at its first stage.
	cases[7].expected = ERR_BUG;
	for (const Case &c : cases) {
		ReportCapture capture;
		Error err = OK;
		Ref<Resource> res = load_bytes(c.bytes, &err);
		EXPECT_TRUE(res.is_null()) << c.what;
		EXPECT_EQ(err, c.expected) << c.what;
		EXPECT_GT(capture.count(), 0u) << c.what;
	}

	// Every cut of a good file fails without a crash, and never reads a value.
	for (size_t cut = 0; cut + 4 < good.size(); cut++) {
		ReportCapture capture;
		Error err = OK;
		Ref<Resource> res = load_bytes(Bytes(good.begin(), good.begin() + cut), &err);
		EXPECT_NE(err, OK) << "cut at " << cut;
		EXPECT_TRUE(res.is_null());
	}
}

TEST_F(ResourceFormatBinaryTest, OnlyResourceClassesAreCreated) {
	struct Case {
		const char *type;
	} cases[] = { { "BinTestObject" }, { "NoSuchClass" }, { "Object" } };
	for (const Case &c : cases) {
		Bytes bytes = make_file(words({ 1 }));
		// Replace the record's type string "BinTestBag" (10 characters) with the case's.
		std::string text = as_text(bytes);
		size_t at = text.rfind("BinTestBag");
		std::string type = c.type;
		type.resize(10, '\0');
		text.replace(at, 10, type);
		ReportCapture capture;
		Error err = OK;
		Ref<Resource> res = load_bytes(as_bytes(text), &err);
		EXPECT_TRUE(res.is_null()) << c.type;
		EXPECT_EQ(err, ERR_FILE_CORRUPT) << c.type;
		EXPECT_EQ(capture.count() > 0 ? capture.reports[0].condition : "", "Method failed. Returning: ERR_FILE_CORRUPT");
	}
}

TEST_F(ResourceFormatBinaryTest, ScriptPropertyOfFilesOutsideResourcesIsRefused) {
	// Property "script" = 9 (only a non-nil value attaches anything), then "v" = 1.
	Bytes bytes = make_file(words({ 3, 9 }), 3, { "script", "v" });
	// make_file names index 0 for its one property; add "v" as a second property.
	size_t count_at = bytes.size() - 4 - 8 - 4 - 4;
	bytes[count_at] = 2;
	Bytes second = words({ 1, 3, 1 });
	bytes.insert(bytes.end() - 4, second.begin(), second.end());

	{
		ReportCapture capture;
		Ref<Resource> res = load_bytes(bytes);
		ASSERT_TRUE(res.is_valid());
		EXPECT_EQ(int64_t(res->get("v")), 1);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
		EXPECT_NE(capture.last().condition.find("outside \"res://\""), std::string::npos);
	}
	{
		ResourceFormatLoaderBinary::set_allow_scripts_outside_resources(true);
		ReportCapture capture;
		Ref<Resource> res = load_bytes(bytes);
		ResourceFormatLoaderBinary::set_allow_scripts_outside_resources(false);
		ASSERT_TRUE(res.is_valid());
		EXPECT_EQ(capture.count(), 0u);
	}
	{
		// A staged loader can be told either way, whatever the file's location.
		tmp.write("s.res", as_text(bytes));
		Ref<ResourceInteractiveLoader> staged = loader->load_interactive(path_of("s.res"));
		ASSERT_TRUE(staged.is_valid());
		Ref<ResourceInteractiveLoaderBinary> binary = staged;
		binary->set_allow_script(true);
		ReportCapture capture;
		EXPECT_EQ(staged->wait(), ERR_FILE_EOF);
		EXPECT_EQ(capture.count(), 0u);
	}
}

// ---- Loader stages and sub-resources ----

TEST_F(ResourceFormatBinaryTest, StagesAndMissingDependencies) {
	// An external resource that cannot be loaded, referenced by the main resource.
	FileBuilder b;
	b.raw("RSRC");
	for (uint32_t w : { 0u, 0u, 3u, 4u, 3u }) {
		b.u32(w);
	}
	b.str("BinTestBag");
	b.u64(0);
	for (int i = 0; i < 14; i++) {
		b.u32(0);
	}
	b.u32(1);
	b.str("v");
	b.u32(1);
	b.str("Texture");
	b.str("missing.tex");
	b.u32(2);
	b.str("local://4");
	size_t sub_offset_at = b.bytes.size();
	b.u64(0);
	b.str("res://m.res");
	size_t main_offset_at = b.bytes.size();
	b.u64(0);
	b.set_u64(sub_offset_at, b.bytes.size());
	b.str("BinTestBag");
	b.u32(1);
	b.u32(0);
	b.u32(24);
	b.u32(3);
	b.u32(0); // v = external 0
	b.set_u64(main_offset_at, b.bytes.size());
	b.str("BinTestBag");
	b.u32(1);
	b.u32(0);
	b.u32(24);
	b.u32(2);
	b.u32(4); // v = sub-resource 4
	b.raw("RSRC");
	tmp.write("deps.res", as_text(b.bytes));

	List<String> deps;
	loader->get_dependencies(path_of("deps.res"), &deps, false);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(deps.front()->get(), String("missing.tex"));
	deps.clear();
	loader->get_dependencies(path_of("deps.res"), &deps, true);
	EXPECT_EQ(deps.front()->get(), String("missing.tex::Texture"));
	EXPECT_EQ(loader->get_resource_type(path_of("deps.res")), String("BinTestBag"));

	{
		// The abort flag is on by default: the missing dependency stops the load, and the
		// error stays.
		ReportCapture capture;
		Ref<ResourceInteractiveLoader> staged = loader->load_interactive(path_of("deps.res"));
		ASSERT_TRUE(staged.is_valid());
		EXPECT_EQ(staged->get_stage_count(), 3);
		EXPECT_EQ(staged->poll(), ERR_FILE_MISSING_DEPENDENCIES);
		EXPECT_EQ(staged->poll(), ERR_FILE_MISSING_DEPENDENCIES);
		EXPECT_EQ(staged->get_stage(), 0);
		EXPECT_TRUE(capture.has_condition("Method failed. Returning: error"));
	}
	{
		ResourceLoader::set_abort_on_missing_resources(false);
		ReportCapture capture;
		Ref<ResourceInteractiveLoader> staged = loader->load_interactive(path_of("deps.res"));
		ASSERT_TRUE(staged.is_valid());
		for (int i = 0; i < 3; i++) {
			EXPECT_TRUE(staged->get_resource().is_null());
			EXPECT_EQ(staged->get_stage(), i);
			EXPECT_EQ(staged->poll(), OK);
		}
		EXPECT_EQ(staged->get_stage(), 3);
		EXPECT_EQ(staged->poll(), ERR_FILE_EOF);
		ResourceLoader::set_abort_on_missing_resources(true);
		Ref<Resource> main = staged->get_resource();
		ASSERT_TRUE(main.is_valid());
		Ref<Resource> sub = Ref<Resource>::from_variant(main->get("v"));
		ASSERT_TRUE(sub.is_valid());
		EXPECT_EQ(sub->get_subindex(), 4);
		EXPECT_EQ(sub->get_path(), path_of("deps.res") + "::4");
		EXPECT_TRUE(sub->get("v").get_type() == Variant::OBJECT && Ref<Resource>::from_variant(sub->get("v")).is_null());
		EXPECT_TRUE(capture.has_condition("Couldn't load resource: " +
				std::string(path_of("missing.tex").utf8().get_data())));
	}
}

TEST_F(ResourceFormatBinaryTest, SubResourcesAreStoredOnceAndNumbered) {
	Ref<BinTestBag> shared;
	shared.create_new();
	shared->set("n", int64_t(1));
	Ref<BinTestBag> a;
	a.create_new();
	a->set_subindex(3);
	Ref<BinTestBag> b;
	b.create_new();
	b->set_subindex(3);
	Ref<BinTestBag> c;
	c.create_new();
	Ref<BinTestBag> main;
	main.create_new();
	Array list;
	list.push_back(shared);
	list.push_back(shared);
	list.push_back(a);
	list.push_back(b);
	list.push_back(c);
	main->set("list", list);

	ASSERT_EQ(save(main, "subs.res", ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS), OK);
	// The first holder of index 3 keeps it; the others continue after the largest.
	EXPECT_EQ(a->get_subindex(), 3);
	EXPECT_EQ(shared->get_subindex(), 4);
	EXPECT_EQ(b->get_subindex(), 5);
	EXPECT_EQ(c->get_subindex(), 6);
	EXPECT_EQ(main->get_subindex(), 7);
	// Not a "res://" target: no path is taken over.
	EXPECT_EQ(shared->get_path(), String());

	Ref<Resource> loaded = load("subs.res");
	ASSERT_TRUE(loaded.is_valid());
	Array back = loaded->get("list");
	ASSERT_EQ(back.size(), 5);
	Ref<Resource> s0 = Ref<Resource>::from_variant(back[0]);
	ASSERT_TRUE(s0.is_valid());
	EXPECT_EQ(s0, Ref<Resource>::from_variant(back[1]));
	EXPECT_EQ(int64_t(s0->get("n")), 1);
	EXPECT_EQ(Ref<Resource>::from_variant(back[2])->get_subindex(), 3);
	EXPECT_EQ(Ref<Resource>::from_variant(back[4])->get_subindex(), 6);
}

TEST_F(ResourceFormatBinaryTest, EmbeddedResourcesThatReferToEachOtherAreStoredOnce) {
	// main -> sub -> main, neither with a file of its own: each is stored once, and the
	// reference that closes the cycle cannot be restored (main is made last).
	Ref<BinTestBag> main;
	main.create_new();
	Ref<BinTestBag> sub;
	sub.create_new();
	main->set("first", sub);
	main->set("second", sub);
	sub->set("back", main);
	{
		ReportCapture capture;
		ASSERT_EQ(save(main, "cycle.res"), OK);
		EXPECT_TRUE(capture.has_condition("Circular reference between embedded resources found: the reference back "
										  "to one of them will be null next time it's loaded."));
	}
	main->set("first", Variant());
	main->set("second", Variant());
	sub->set("back", Variant());
	EXPECT_EQ(sub->get_subindex(), 1);
	EXPECT_EQ(main->get_subindex(), 2);

	Ref<ResourceInteractiveLoader> staged = loader->load_interactive(path_of("cycle.res"));
	ASSERT_TRUE(staged.is_valid());
	EXPECT_EQ(staged->get_stage_count(), 2);
	ReportCapture capture;
	EXPECT_EQ(staged->wait(), ERR_FILE_EOF);
	Ref<Resource> back = staged->get_resource();
	ASSERT_TRUE(back.is_valid());
	Ref<Resource> inner = Ref<Resource>::from_variant(back->get("first"));
	ASSERT_TRUE(inner.is_valid());
	EXPECT_EQ(inner, Ref<Resource>::from_variant(back->get("second")));
	EXPECT_TRUE(Ref<Resource>::from_variant(inner->get("back")).is_null());
}

TEST_F(ResourceFormatBinaryTest, ThroughTheRegistriesAndTheCache) {
	ResourceLoader::add_resource_format_loader(loader);
	Ref<BinTestBag> ext;
	ext.create_new();
	ext->set("n", int64_t(5));
	ASSERT_EQ(save(ext, "ext.res"), OK);
	ext->set_path(path_of("ext.res"));
	Ref<BinTestBag> sub;
	sub.create_new();
	sub->set("ext", ext);
	Ref<BinTestBag> main;
	main.create_new();
	main->set("sub", sub);
	main->set("ext", ext);
	ASSERT_EQ(save(main, "main.res"), OK);
	main.unref();
	sub.unref();

	Ref<Resource> loaded = ResourceLoader::load(path_of("main.res"));
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->get_path(), path_of("main.res"));
	// The external resource is the live one, found through the cache.
	EXPECT_EQ(Ref<Resource>::from_variant(loaded->get("ext")), Ref<Resource>(ext));
	Ref<Resource> loaded_sub = Ref<Resource>::from_variant(loaded->get("sub"));
	ASSERT_TRUE(loaded_sub.is_valid());
	EXPECT_EQ(loaded_sub->get_path(), path_of("main.res") + "::1");
	EXPECT_EQ(Ref<Resource>::from_variant(loaded_sub->get("ext")), Ref<Resource>(ext));

	// Loaded again without the cache: the new main resource leaves the cached one its
	// path, and the cached sub-resource is used instead of a new one.
	Ref<Resource> again = ResourceLoader::load(path_of("main.res"), "", true);
	ASSERT_TRUE(again.is_valid());
	EXPECT_NE(again, loaded);
	EXPECT_EQ(again->get_path(), String());
	EXPECT_EQ(Ref<Resource>::from_variant(again->get("sub")), loaded_sub);

	// Once nothing holds the old ones, a reload makes everything anew.
	again.unref();
	loaded.unref();
	loaded_sub.unref();
	Ref<Resource> fresh = ResourceLoader::load(path_of("main.res"));
	ASSERT_TRUE(fresh.is_valid());
	EXPECT_EQ(fresh->get_path(), path_of("main.res"));
	ResourceLoader::remove_resource_format_loader(loader);
}

// Four threads load one file through the cache at the same moment, round after round: each
// load gives a whole resource, loads that share the main resource share its sub-resource,
// and none reports a path that another load entered first.
TEST_F(ResourceFormatBinaryTest, LoadsOfOneFileAtOnceOnSeveralThreadsEnterTheCacheOnce) {
	ResourceLoader::add_resource_format_loader(loader);
	Ref<BinTestBag> sub;
	sub.create_new();
	sub->set("n", int64_t(7));
	Ref<BinTestBag> main;
	main.create_new();
	main->set("sub", sub);
	ASSERT_EQ(save(main, "race.res"), OK);
	const String path = path_of("race.res");
	ReportCapture capture;
	for (int round = 0; round < 50; round++) {
		Ref<Resource> loaded[4];
		run_together(4, [&](int t) {
			loaded[t] = ResourceLoader::load(path);
		});
		for (int t = 0; t < 4; t++) {
			ASSERT_TRUE(loaded[t].is_valid());
			Ref<Resource> inner = Ref<Resource>::from_variant(loaded[t]->get("sub"));
			ASSERT_TRUE(inner.is_valid());
			EXPECT_EQ(int64_t(inner->get("n")), 7);
			EXPECT_EQ(loaded[t], loaded[0]);
		}
	}
	EXPECT_EQ(capture.count(), 0u) << (capture.count() ? capture.reports[0].function + ": " + capture.reports[0].condition : "");
	ResourceLoader::remove_resource_format_loader(loader);
}

TEST_F(ResourceFormatBinaryTest, BundledResourcesAreReferencedByTheirPath) {
	Ref<BinTestBag> own;
	own.create_new();
	own->set("n", int64_t(3));
	own->set_path(path_of("own.res"));
	Ref<BinTestBag> main;
	main.create_new();
	main->set("own", own);
	ASSERT_EQ(save(main, "bundle.res", ResourceSaver::FLAG_BUNDLE_RESOURCES), OK);
	List<String> deps;
	loader->get_dependencies(path_of("bundle.res"), &deps);
	EXPECT_EQ(deps.size(), 0);
	own.unref();
	main.unref();

	// There is no "own.res" file: the reference finds the copy stored in the bundle.
	ResourceLoader::add_resource_format_loader(loader);
	Ref<Resource> back = ResourceLoader::load(path_of("bundle.res"));
	ResourceLoader::remove_resource_format_loader(loader);
	ASSERT_TRUE(back.is_valid());
	Ref<Resource> inner = Ref<Resource>::from_variant(back->get("own"));
	ASSERT_TRUE(inner.is_valid());
	EXPECT_EQ(int64_t(inner->get("n")), 3);
	EXPECT_EQ(inner->get_path(), path_of("own.res"));
	EXPECT_EQ(inner->get_subindex(), 0); // recorded under its own path, not "local://"
}

TEST_F(ResourceFormatBinaryTest, PropertySelection) {
	// A recorded default: a value equal to it is not written.
	ClassDB::set_property_default_value("BinTestBag", "dflt", int64_t(7));
	Ref<BinTestBag> bag;
	bag.create_new();
	bag->set("dflt", int64_t(7));
	bag->set("__editor_note", String("x"));
	bag->set("temp", int64_t(1));
	bag->set_usage("temp", PROPERTY_USAGE_EDITOR);
	bag->set("kept", int64_t(2));
	ASSERT_EQ(save(bag, "props.res", ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES), OK);

	Ref<Resource> back = load("props.res");
	ASSERT_TRUE(back.is_valid());
	Ref<BinTestBag> loaded = back;
	EXPECT_FALSE(loaded->has("dflt")); // equal to its class default
	EXPECT_FALSE(loaded->has("__editor_note"));
	EXPECT_FALSE(loaded->has("temp")); // not stored
	EXPECT_EQ(int64_t(loaded->get("kept")), 2);
	// The default-equal name is still in the string table; the others are not.
	std::string text = tmp.read("props.res");
	EXPECT_NE(text.find("dflt"), std::string::npos);
	EXPECT_EQ(text.find("__editor_note"), std::string::npos);
	EXPECT_EQ(text.find("temp"), std::string::npos);
}

TEST_F(ResourceFormatBinaryTest, NotPersistentResourcesAreStoredThroughTheirOwner) {
	const uint32_t not_persistent = PROPERTY_USAGE_STORAGE | (1u << 24);
	Ref<BinTestBag> generated;
	generated.create_new();
	generated->set("n", int64_t(8));
	Ref<BinTestBag> main;
	main.create_new();
	main->set("first", generated);
	main->set_usage("first", not_persistent);
	main->set("second", generated);
	main->set_usage("second", not_persistent);
	ASSERT_EQ(save(main, "np.res"), OK);

	Ref<Resource> back = load("np.res");
	ASSERT_TRUE(back.is_valid());
	Ref<Resource> first = Ref<Resource>::from_variant(back->get("first"));
	ASSERT_TRUE(first.is_valid());
	EXPECT_EQ(first, Ref<Resource>::from_variant(back->get("second")));
	// Its record holds its own values; only what they refer to is not collected.
	EXPECT_EQ(int64_t(first->get("n")), 8);
	std::string text = tmp.read("np.res");
	EXPECT_EQ(text.find("local://3"), std::string::npos); // two records: the generated one and main
}

TEST_F(ResourceFormatBinaryTest, ExternalReferencesAndCircularReference) {
	Ref<BinTestBag> ext;
	ext.create_new();
	ext->set_path(path_of("b.res"));
	Ref<BinTestBag> main;
	main.create_new();
	main->set_path(path_of("a.res"));
	Ref<BinTestBag> sub;
	sub.create_new();
	sub->set("back", main); // refers to the resource being saved
	main->set("ext", ext);
	main->set("sub", sub);

	ReportCapture capture;
	ASSERT_EQ(save(main, "a.res", ResourceSaver::FLAG_RELATIVE_PATHS), OK);
	ASSERT_TRUE(capture.has_condition("Circular reference to resource being saved found: '" +
			std::string(path_of("a.res").utf8().get_data()) + "' will be null next time it's loaded."));
	// The external resource in the same directory is recorded by its file name.
	List<String> deps;
	loader->get_dependencies(path_of("a.res"), &deps, true);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(deps.front()->get(), String("b.res::BinTestBag")) << deps.front()->get().utf8().get_data();
	main->set("back", Variant());
	sub->set("back", Variant());
}

TEST_F(ResourceFormatBinaryTest, FailedSaveLeavesTheOldFile) {
	tmp.write("keep.res", "old bytes");
	tmp.mkdir("keep.res.tmp"); // the temporary file cannot be created
	Ref<BinTestBag> bag;
	bag.create_new();
	ReportCapture capture;
	EXPECT_NE(save(bag, "keep.res"), OK);
	EXPECT_EQ(tmp.read("keep.res"), "old bytes");
	EXPECT_NE(save(bag, "keep.res", ResourceSaver::FLAG_COMPRESS), OK);
	EXPECT_EQ(tmp.read("keep.res"), "old bytes");
}

TEST_F(ResourceFormatBinaryTest, PluginQueries) {
	EXPECT_TRUE(loader->handles_type("Anything"));
	EXPECT_EQ(loader->get_class(), String("ResourceFormatLoader"));
	EXPECT_EQ(saver->get_class(), String("ResourceFormatSaver"));
	List<String> all;
	loader->get_recognized_extensions(&all);
	List<String> for_empty;
	loader->get_recognized_extensions_for_type("", &for_empty);
	EXPECT_EQ(all.size(), for_empty.size());
	List<String> for_bag;
	loader->get_recognized_extensions_for_type("BinTestBag", &for_bag);
	EXPECT_NE(for_bag.find("res"), nullptr);

	Ref<BinTestBag> bag;
	bag.create_new();
	List<String> saved;
	saver->get_recognized_extensions(bag, &saved);
	ASSERT_EQ(saved.size(), 1);
	EXPECT_EQ(saved.front()->get(), String("res"));
	EXPECT_TRUE(saver->recognize(bag));

	// The type of a file that is not a binary resource, or of a newer one, is empty.
	tmp.write("text.res", "[zv_resource]");
	EXPECT_EQ(loader->get_resource_type(path_of("text.res")), String());
	Bytes newer = make_file(words({ 1 }), 4);
	tmp.write("newer.res", as_text(newer));
	EXPECT_EQ(loader->get_resource_type(path_of("newer.res")), String());
	EXPECT_EQ(loader->get_resource_type(path_of("absent.res")), String());

	// Dependencies of a missing file: one report, and the list is left as it was.
	List<String> deps;
	deps.push_back("kept");
	ReportCapture capture;
	loader->get_dependencies(path_of("absent.res"), &deps);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!f\" is true.");
}

// ---- Dependency renaming ----

class ResourceFormatBinaryRenameTest : public ResourceFormatBinaryTest {
protected:
	// A main resource referring to one external resource stored under p_external.
	void write_with_external(const char *p_name, const std::string &p_external, uint64_t p_import_offset = 0) {
		FileBuilder b;
		b.raw("RSRC");
		for (uint32_t w : { 0u, 0u, 3u, 4u, 3u }) {
			b.u32(w);
		}
		b.str("BinTestBag");
		b.u64(p_import_offset);
		for (int i = 0; i < 14; i++) {
			b.u32(0);
		}
		b.u32(1);
		b.str("v");
		b.u32(1);
		b.str("BinTestBag");
		b.str(p_external);
		b.u32(1);
		b.str("res://m.res");
		size_t offset_at = b.bytes.size();
		b.u64(0);
		b.set_u64(offset_at, b.bytes.size());
		b.str("BinTestBag");
		b.u32(1);
		b.u32(0);
		b.u32(3);
		b.u32(77);
		b.raw("RSRC");
		tmp.write(p_name, as_text(b.bytes));
	}

	String first_dependency(const char *p_name) {
		List<String> deps;
		loader->get_dependencies(path_of(p_name), &deps);
		return deps.size() ? deps.front()->get() : String("<none>");
	}
};

TEST_F(ResourceFormatBinaryRenameTest, RenamesAndShiftsOffsets) {
	write_with_external("r.res", "res://old.res");
	Map<String, String> map;
	map["res://old.res"] = "res://a/much/longer/new/path.res";
	ASSERT_EQ(loader->rename_dependencies(path_of("r.res"), map), OK);
	EXPECT_EQ(first_dependency("r.res"), String("res://a/much/longer/new/path.res"));
	EXPECT_FALSE(tmp.exists("r.res.depren"));
	Ref<Resource> res = load("r.res");
	ASSERT_TRUE(res.is_null()); // the dependency is missing, so the load stops there...
	ResourceLoader::set_abort_on_missing_resources(false);
	{
		ReportCapture capture;
		res = load("r.res");
	}
	ResourceLoader::set_abort_on_missing_resources(true);
	ASSERT_TRUE(res.is_valid()); // ...but the records still read at their new offsets
	EXPECT_EQ(int64_t(res->get("v")), 77);

	// No import metadata stays none; a stored offset moves with the records.
	Bytes bytes = file("r.res");
	size_t import_at = 24 + 15;
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(bytes[import_at + i], 0);
	}
	write_with_external("i.res", "res://old.res", 1000);
	ASSERT_EQ(loader->rename_dependencies(path_of("i.res"), map), OK);
	bytes = file("i.res");
	uint64_t moved = 0;
	for (int i = 7; i >= 0; i--) {
		moved = (moved << 8) | bytes[import_at + i];
	}
	EXPECT_EQ(moved, 1000u + (std::string("res://a/much/longer/new/path.res").size() - std::string("res://old.res").size()));
}

TEST_F(ResourceFormatBinaryRenameTest, RewritesInTheFileByteOrder) {
	// A saved file with a relative external path and a sub-resource after it, in both
	// byte orders: the renamed file keeps its byte order, and its shifted records load.
	ResourceLoader::add_resource_format_loader(loader);
	tmp.mkdir("sub");
	Ref<BinTestBag> target;
	target.create_new();
	target->set("n", int64_t(5));
	ASSERT_EQ(save(target, "sub/a-much-longer-name.res"), OK);
	target.unref();
	for (uint32_t flags : { 0u, uint32_t(ResourceSaver::FLAG_SAVE_BIG_ENDIAN) }) {
		SCOPED_TRACE(flags);
		Ref<BinTestBag> ext;
		ext.create_new();
		ext->set_path(path_of("sub/e.res"));
		Ref<BinTestBag> inner;
		inner.create_new();
		inner->set("k", int64_t(99));
		Ref<BinTestBag> main;
		main.create_new();
		main->set("ext", ext);
		main->set("inner", inner);
		ASSERT_EQ(save(main, "main.res", flags | ResourceSaver::FLAG_RELATIVE_PATHS), OK);
		EXPECT_EQ(first_dependency("main.res"), String("sub/e.res"));

		Map<String, String> map;
		map[path_of("sub/e.res")] = path_of("sub/a-much-longer-name.res");
		ASSERT_EQ(loader->rename_dependencies(path_of("main.res"), map), OK);
		EXPECT_EQ(first_dependency("main.res"), String("sub/a-much-longer-name.res"));
		EXPECT_EQ(file("main.res")[4], flags ? 1 : 0);

		Ref<Resource> back = ResourceLoader::load(path_of("main.res"), "", true);
		ASSERT_TRUE(back.is_valid());
		Ref<Resource> loaded_ext = Ref<Resource>::from_variant(back->get("ext"));
		ASSERT_TRUE(loaded_ext.is_valid());
		EXPECT_EQ(int64_t(loaded_ext->get("n")), 5);
		Ref<Resource> loaded_inner = Ref<Resource>::from_variant(back->get("inner"));
		ASSERT_TRUE(loaded_inner.is_valid());
		EXPECT_EQ(int64_t(loaded_inner->get("k")), 99);
	}
	ResourceLoader::remove_resource_format_loader(loader);
}

TEST_F(ResourceFormatBinaryRenameTest, RelativeAndAbsolutePaths) {
	tmp.mkdir("d");
	tmp.mkdir("sib");
	write_with_external("d/r.res", "x.res");
	Map<String, String> map;
	map[path_of("d/x.res")] = path_of("sib/x.res");
	ASSERT_EQ(loader->rename_dependencies(path_of("d/r.res"), map), OK);
	EXPECT_EQ(first_dependency("d/r.res"), String("../sib/x.res"));

	// Paths with a scheme and absolute paths are not relative: they match the map as
	// they are and stay whole.
	struct Case {
		std::string stored;
		std::string renamed;
	} cases[] = {
		{ "user://save/x.res", "user://save/y.res" },
		{ "/abs/x.res", "/abs/y.res" },
	};
	for (const Case &c : cases) {
		write_with_external("d/u.res", c.stored);
		Map<String, String> m;
		m[String::utf8(c.stored.c_str())] = String::utf8(c.renamed.c_str());
		ASSERT_EQ(loader->rename_dependencies(path_of("d/u.res"), m), OK);
		EXPECT_EQ(first_dependency("d/u.res"), String::utf8(c.renamed.c_str()));
	}
}

TEST_F(ResourceFormatBinaryRenameTest, FailuresLeaveTheFileAndNoTemporary) {
	write_with_external("r.res", "res://old.res");
	Bytes good = file("r.res");
	struct Case {
		const char *what;
		Bytes bytes;
		Error expected;
	};
	Bytes truncated(good.begin(), good.begin() + 24 + 15 + 8 + 56 + 4 + 6 + 4 + 2);
	Bytes huge = good;
	huge[24 + 15 + 8 + 56] = 0xFF;
	huge[24 + 15 + 8 + 56 + 3] = 0x7F;
	Bytes rscc = good;
	memcpy(rscc.data(), "RSCC", 4);
	Bytes newer = good;
	newer[20] = 9;
	Case cases[] = {
		{ "truncated external table", truncated, ERR_FILE_CORRUPT },
		{ "huge string count", huge, ERR_FILE_CORRUPT },
		{ "plain bytes marked compressed", rscc, ERR_FILE_CORRUPT },
		{ "newer format", newer, ERR_FILE_UNRECOGNIZED },
	};
	Map<String, String> map;
	map["res://old.res"] = "res://new.res";
	for (const Case &c : cases) {
		tmp.write("bad.res", as_text(c.bytes));
		ReportCapture capture;
		EXPECT_EQ(loader->rename_dependencies(path_of("bad.res"), map), c.expected) << c.what;
		EXPECT_EQ(file("bad.res"), c.bytes) << c.what;
		EXPECT_FALSE(tmp.exists("bad.res.depren")) << c.what;
	}
	ReportCapture capture;
	EXPECT_EQ(loader->rename_dependencies(path_of("absent.res"), map), ERR_CANT_OPEN);
	EXPECT_EQ(capture.last().condition, "Condition \"!f\" is true. Returned: ERR_CANT_OPEN");
}

TEST_F(ResourceFormatBinaryRenameTest, CompressedFilesSaveLoadAndRename) {
	Ref<BinTestBag> bag;
	bag.create_new();
	bag->set("v", String("compressed value"));
	ASSERT_EQ(save(bag, "c.res", ResourceSaver::FLAG_COMPRESS), OK);
	Bytes bytes = file("c.res");
	ASSERT_GT(bytes.size(), 8u);
	EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RSCC");
	EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "RSCC");
	EXPECT_EQ(as_text(bytes).find("RSRC"), std::string::npos) << "the plain form is stored compressed";
	EXPECT_EQ(loader->get_resource_type(path_of("c.res")), String("BinTestBag"));
	Ref<Resource> back = load("c.res");
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(String(back->get("v")), String("compressed value"));

	// A compressed file with an external reference is rewritten compressed.
	write_with_external("plain.res", "res://old.res");
	const Bytes plain = file("plain.res");
	FileAccessCompressed *fac = new_object<FileAccessCompressed>();
	fac->configure("RSCC", Compression::MODE_ZSTD);
	ASSERT_EQ(fac->reopen(path_of("r.res"), FileAccess::WRITE), OK);
	fac->store_buffer(plain.data() + 4, plain.size() - 4);
	free_object(fac);
	EXPECT_EQ(first_dependency("r.res"), String("res://old.res"));
	Map<String, String> map;
	map["res://old.res"] = "res://renamed.res";
	ASSERT_EQ(loader->rename_dependencies(path_of("r.res"), map), OK);
	EXPECT_EQ(first_dependency("r.res"), String("res://renamed.res"));
	EXPECT_EQ(file("r.res")[0], 'R');
	EXPECT_EQ(file("r.res")[3], 'C');
	EXPECT_FALSE(tmp.exists("r.res.depren"));
}

TEST_F(ResourceFormatBinaryRenameTest, FormatZeroIsLoadedAndSavedAgain) {
	Ref<BinTestBag> bag;
	bag.create_new();
	bag->set("v", int64_t(5));
	ASSERT_EQ(save(bag, "old.res"), OK);
	Bytes bytes = file("old.res");
	bytes[20] = 0;
	tmp.write("old.res", as_text(bytes));
	ReportCapture capture;
	ASSERT_EQ(loader->rename_dependencies(path_of("old.res"), Map<String, String>()), OK);
	EXPECT_EQ(capture.reports[0].kind, ERR_KIND_WARNING);
	EXPECT_EQ(file("old.res")[20], 3);
	EXPECT_FALSE(tmp.exists("old.res.depren"));
	Ref<Resource> back = load("old.res");
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(int64_t(back->get("v")), 5);
}

} // namespace
