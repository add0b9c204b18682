/*
 * Checks the binary form of Variant values: exact bytes and sizes, round trips, and the error
 * given for each kind of malformed input. Most tests either encode a value and decode it again, or
 * build input by hand from 32-bit little-endian words and decode that. Every value starts with a
 * header word whose low byte is the kind and whose bit 16 selects a variant form, such as 64-bit
 * numbers or objects sent by id. Failed reads are also expected to leave the target value
 * untouched, so tests preset it with a number. Object tests depend on the class registry, which a
 * global test environment fills before the first test and empties after the last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/object.h"
#include "core/class_db.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/io/marshalls.h"
#include "core/node_path.h"
#include "core/pool_vector.h"
#include "core/variant.h"
#include "tests/core/variant_samples.h"
#include "tests/test_utils.h"

using namespace value_samples;

namespace {

typedef std::vector<uint8_t> Bytes;

// Encodes in two passes: a null buffer only measures, then the same call writes into a buffer of
// that size. Both passes must report the same length. The eight extra 0xEE bytes are outside the
// size given to the encoder, so a changed one means it wrote too far; they are dropped before
// returning.
Bytes encode(const Variant &p_value, bool p_full_objects = false) {
	int len = 0;
	EXPECT_EQ(encode_variant(p_value, nullptr, 0, len, p_full_objects), OK);
	Bytes out(len + 8, 0xEE); // guard bytes past the end show an overrun
	int written = 0;
	EXPECT_EQ(encode_variant(p_value, out.data(), len, written, p_full_objects), OK);
	EXPECT_EQ(written, len) << "length mode and write mode disagree";
	for (size_t i = len; i < out.size(); i++) {
		EXPECT_EQ(out[i], 0xEE) << "write past the end at " << i;
	}
	out.resize(len);
	return out;
}

// Appends the lowest byte first, so 0x11223344 becomes 44 33 22 11.
void put32(Bytes &r_bytes, uint32_t p_value) {
	for (int i = 0; i < 4; i++) {
		r_bytes.push_back(uint8_t(p_value >> (i * 8)));
	}
}

// Builds hand-made input; words({ 2, 5 }) is the integer 5, a header of kind 2 followed by its
// 32-bit value.
Bytes words(std::initializer_list<uint32_t> p_words) {
	Bytes b;
	for (uint32_t w : p_words) {
		put32(b, w);
	}
	return b;
}

// True while the registry still has to be emptied. Both TearDown and the exit handler call the
// release function, and this flag lets only the first call do the work.
bool marshalls_classes_registered = false;

void release_marshalls_classes() {
	if (!marshalls_classes_registered) {
		return;
	}
	// Cleared before the cleanup, so a later call returns at once. The defaults are released ahead
	// of the classes themselves.
	marshalls_classes_registered = false;
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
}

// EncodedObjectAsID goes into the class registry once, before the first test, so that no
// test is charged with the registry's blocks; the registry is emptied after the last one.
class MarshallsClasses : public ::testing::Environment {
public:
	void SetUp() override {
		// A death test's child that leaves through exit() never reaches TearDown; the
		// registry is released on the way out so the leak checkers see a clean exit.
		// The registry's statics are built first, so they are destroyed after it runs.
		ClassDB::class_exists("Object");
		marshalls_classes_registered = true;
		// Exit handlers and static destructors run in reverse order of registration and
		// construction, so this must come after the registry's statics have been built by the call
		// above.
		atexit(release_marshalls_classes);
		// Base classes are registered before the class that builds on them.
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		EncodedObjectAsID::register_class();
	}
	void TearDown() override { release_marshalls_classes(); }
};

::testing::Environment *const marshalls_classes = ::testing::AddGlobalTestEnvironment(new MarshallsClasses);

// Objects are refused unless a test asks for them, and r_len may stay null when the number of
// bytes used does not matter.
Error decode(Variant &r_value, const Bytes &p_bytes, int *r_len = nullptr, bool p_allow_objects = false) {
	return decode_variant(r_value, p_bytes.data(), int(p_bytes.size()), r_len, p_allow_objects);
}

} // namespace

TEST(Marshalls, ByteHelpersAreLittleEndian) {
	uint8_t buf[8];
	EXPECT_EQ(encode_uint32(0x11223344u, buf), 4u);
	EXPECT_EQ(buf[0], 0x44);
	EXPECT_EQ(buf[3], 0x11);
	EXPECT_EQ(decode_uint32(buf), 0x11223344u);
	encode_uint64(0x0102030405060708ull, buf);
	EXPECT_EQ(buf[0], 0x08);
	EXPECT_EQ(decode_uint64(buf), 0x0102030405060708ull);
	encode_float(1.0f, buf);
	// Reads the float back as an integer to pin its bit pattern: 1.0f is 0x3F800000 in IEEE 754
	// single precision.
	EXPECT_EQ(decode_uint32(buf), 0x3F800000u);
	encode_double(-2.0, buf);
	EXPECT_EQ(decode_double(buf), -2.0);
	encode_uint16(0xBEEF, buf);
	EXPECT_EQ(decode_uint16(buf), 0xBEEF);
}

TEST(Marshalls, RoundTripOfEveryKind) {
	const std::vector<Variant> values = variant_samples();
	for (const Variant &v : values) {
		SCOPED_TRACE(Variant::get_type_name(v.get_type()).utf8().get_data());
		const Bytes bytes = encode(v);
		// Each encoding fills whole words, so a value that follows another in a container starts
		// on a multiple of four.
		ASSERT_EQ(bytes.size() % 4, 0u);
		Variant back;
		int used = -1;
		ASSERT_EQ(decode(back, bytes, &used), OK);
		EXPECT_EQ(used, int(bytes.size()));
		// A RID is written as its header alone, four bytes, so its identity is lost and just the
		// kind can be compared.
		if (v.get_type() == Variant::_RID) {
			EXPECT_EQ(back.get_type(), Variant::_RID);
			continue;
		}
		EXPECT_TRUE(same_value(back, v)) << String(back).utf8().get_data();
	}
}

TEST(Marshalls, EncodedSizes) {
	struct Case {
		Variant value;
		int size;
		uint32_t header;
	};
	// Sixteen bytes in all: header, count, a length of 1 for the terminator, and that one zero
	// byte padded to a word.
	PoolVector<String> one_empty;
	one_empty.push_back(String());
	// Sizes include the header. Numbers take the short form when it holds them exactly: 2147483647
	// fits 32 bits and needs 4 + 4 bytes, while 2147483648 sets 0x10000 and needs 4 + 8. Likewise
	// 0.5 is exact as a float and 0.1 is not; NaN takes the long form. A null object by default is
	// sent as a 64-bit id of zero, hence 12 bytes.
	const Case cases[] = {
		{ Variant(), 4, 0 },
		{ Variant(int64_t(2147483647)), 8, 2 },
		{ Variant(int64_t(2147483648LL)), 12, 2 | 0x10000 },
		{ Variant(int64_t(-2147483648LL)), 8, 2 },
		{ Variant(int64_t(-2147483649LL)), 12, 2 | 0x10000 },
		{ Variant(0.5), 8, 3 },
		{ Variant(std::numeric_limits<double>::infinity()), 8, 3 },
		{ Variant(0.1), 12, 3 | 0x10000 },
		{ Variant(std::nan("")), 12, 3 | 0x10000 },
		{ Variant(String()), 8, 4 },
		{ Variant(String("abc")), 12, 4 },
		{ Variant(one_empty), 16, 23 },
		{ Variant(NodePath()), 16, 15 },
		{ Variant(RID()), 4, 16 },
		{ Variant((Object *)nullptr), 12, 17 | 0x10000 },
	};
	for (const Case &c : cases) {
		const Bytes b = encode(c.value);
		EXPECT_EQ(int(b.size()), c.size) << Variant::get_type_name(c.value.get_type()).utf8().get_data();
		ASSERT_GE(b.size(), 4u);
		EXPECT_EQ(decode_uint32(b.data()), c.header);
	}
	// The full form of no object is one zero word after the header.
	EXPECT_EQ(encode(Variant((Object *)nullptr), true).size(), 8u);
}

TEST(Marshalls, StringFieldsArePaddedAndTerminatedForPooledStrings) {
	Bytes b = encode(String("abc"));
	// A plain string's length leaves out the terminator: 3 for "abc", and the final zero is
	// padding.
	EXPECT_EQ(b, (Bytes{ 4, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0 }));
	PoolVector<String> strings;
	strings.push_back("ab");
	b = encode(strings);
	// Inside a pooled array the length counts the terminator, so "ab" gives 3, and one more zero
	// completes the word.
	EXPECT_EQ(b, (Bytes{ 23, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 0 }));
	// A non-ASCII character counts its UTF-8 bytes.
	String e;
	e += CharType(0xE9);
	b = encode(e);
	// U+00E9 becomes the two bytes C3 A9, so the length is 2 and two zeros pad the word.
	EXPECT_EQ(b, (Bytes{ 4, 0, 0, 0, 2, 0, 0, 0, 0xC3, 0xA9, 0, 0 }));
}

TEST(Marshalls, HeaderBitsOutsideKindAndFlagAreIgnored) {
	Variant v;
	// Sets every bit except those of the kind byte and bit 16, leaving kind 1. The value word 7
	// shows that a nonzero number other than 1 also reads as true.
	ASSERT_EQ(decode(v, words({ 1 | 0xFF00 | 0xFFFE0000, 7 })), OK);
	EXPECT_EQ(v.get_type(), Variant::BOOL);
	EXPECT_TRUE(bool(v));
	// Counts of dictionaries and arrays ignore bit 31.
	ASSERT_EQ(decode(v, words({ 19, 0x80000001, 2, 5 })), OK);
	ASSERT_EQ(v.get_type(), Variant::ARRAY);
	EXPECT_EQ(Array(v).size(), 1);
	EXPECT_EQ(int64_t(Array(v)[0]), 5);
}

TEST(Marshalls, NodePathBody) {
	// Covers an absolute path with two names and one sub-name, so names, sub-names and the
	// absolute flag all have to survive.
	NodePath path(String("/a/b:c"));
	Bytes b = encode(path);
	Variant back;
	ASSERT_EQ(decode(back, b), OK);
	EXPECT_EQ(String(NodePath(back)), String("/a/b:c"));

	// The root has no names at all and is still not the empty path.
	for (const char *text : { "/", "" }) {
		ASSERT_EQ(decode(back, encode(NodePath(String(text)))), OK) << text;
		EXPECT_EQ(String(NodePath(back)), String(text));
		// Both texts give a path without names, so the absolute flag is what tells them apart.
		EXPECT_EQ(NodePath(back).is_absolute(), text[0] == '/') << text;
	}

	// Bit 1 of the flags: one more sub-name follows.
	Bytes old = words({ 15, 0x80000001, 0, 2 });
	for (const char *name : { "n", "p" }) {
		put32(old, 1);
		old.push_back(uint8_t(name[0]));
		// One character needs three zeros to fill its word.
		old.insert(old.end(), 3, 0);
	}
	ASSERT_EQ(decode(back, old), OK);
	EXPECT_EQ(String(NodePath(back)), String("n:p"));

	ReportCapture capture;
	Variant kept = 5;
	// The first word after the header lacks bit 31 here, unlike in the bytes accepted above, and
	// the read is refused.
	EXPECT_EQ(decode(kept, words({ 15, 1, 0, 0 })), ERR_INVALID_DATA);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_INVALID_DATA");
	EXPECT_EQ(int64_t(kept), 5) << "a failed read leaves the value as it was";
}

TEST(Marshalls, ObjectIdsAreHandedOverNotLookedUp) {
	Variant v;
	// The id is 64 bits with the low word first, so 42, 0 is 42. No object with that id has to
	// exist: the decoder returns a holder that carries the number.
	ASSERT_EQ(decode(v, words({ 17 | 0x10000, 42, 0 })), OK);
	ASSERT_EQ(v.get_type(), Variant::OBJECT);
	EncodedObjectAsID *id = Object::cast_to<EncodedObjectAsID>(v.get_validated_object());
	ASSERT_NE(id, nullptr);
	EXPECT_EQ(id->get_object_id(), 42u);

	// The class can be made by name like any other.
	Object *made = ClassDB::instance("EncodedObjectAsID");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->get_class(), String("EncodedObjectAsID"));
	Variant held = made; // counted: the value owns it now

	// An id of zero gives a value of object kind that holds null, with no holder made for it.
	ASSERT_EQ(decode(v, words({ 17 | 0x10000, 0, 0 })), OK);
	EXPECT_EQ(v.get_type(), Variant::OBJECT);
	EXPECT_EQ(v.get_validated_object(), nullptr);
	// The full form of no object reads back as no object, when objects are allowed.
	ASSERT_EQ(decode(v, words({ 17, 0 }), nullptr, true), OK);
	EXPECT_EQ(v.get_type(), Variant::OBJECT);
	EXPECT_EQ(v.get_validated_object(), nullptr);
}

TEST(Marshalls, WholeObjectsNeedPermission) {
	ReportCapture capture;
	Variant v = 1;
	// Refused before the class name is read: the name here is garbage.
	EXPECT_EQ(decode(v, words({ 17, 0xFFFFFFFF })), ERR_UNAUTHORIZED);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_allow_objects\" is true. Returned: ERR_UNAUTHORIZED");
	EXPECT_EQ(capture.last().function, "decode_variant");
	EXPECT_EQ(capture.last().file, "core/io/marshalls.cpp");

	// Permission is given this time, so decoding gets as far as the class name, "NoClass", seven
	// characters and one zero of padding, and fails because no such class can be made.
	Bytes unknown = words({ 17, 7 });
	unknown.insert(unknown.end(), { 'N', 'o', 'C', 'l', 'a', 's', 's', 0 });
	EXPECT_EQ(decode(v, unknown, nullptr, true), ERR_UNAVAILABLE);
	EXPECT_EQ(capture.last().condition, "Condition \"!obj\" is true. Returned: ERR_UNAVAILABLE");
	EXPECT_EQ(int64_t(v), 1);
}

namespace {

// Writes the plain string layout: length without terminator, the text, then zeros up to a full
// word. The four-byte length does not disturb the padding test, so "script" gives 4 + 6 = 10
// bytes, padded to 12; a text whose length is a multiple of four gets no padding.
Bytes string_field(const char *p_text) {
	Bytes b;
	const size_t len = strlen(p_text);
	put32(b, uint32_t(len));
	b.insert(b.end(), p_text, p_text + len);
	while (b.size() % 4) {
		b.push_back(0);
	}
	return b;
}

// A whole EncodedObjectAsID with the given properties, each an int.
Bytes whole_object(std::initializer_list<std::pair<const char *, uint32_t>> p_properties) {
	// Header 17 without bit 16 marks the full form. The class name, the property count and the
	// name and value pairs follow in that order.
	Bytes b = words({ 17 });
	Bytes name = string_field("EncodedObjectAsID");
	b.insert(b.end(), name.begin(), name.end());
	put32(b, uint32_t(p_properties.size()));
	for (const auto &p : p_properties) {
		Bytes key = string_field(p.first);
		b.insert(b.end(), key.begin(), key.end());
		// Kind 2 without bit 16 is an integer with a 32-bit value, so each property value takes
		// two words.
		put32(b, 2);
		put32(b, p.second);
	}
	return b;
}

} // namespace

TEST(Marshalls, WholeObjectsAreBuiltWhenAllowed) {
	Variant v;
	int used = 0;
	// The class has no property called "unknown", yet decoding still succeeds and consumes its
	// bytes.
	const Bytes bytes = whole_object({ { "object_id", 77 }, { "unknown", 1 } });
	ASSERT_EQ(decode(v, bytes, &used, true), OK);
	EXPECT_EQ(used, int(bytes.size()));
	EncodedObjectAsID *obj = Object::cast_to<EncodedObjectAsID>(v.get_validated_object());
	ASSERT_NE(obj, nullptr);
	EXPECT_EQ(obj->get_object_id(), 77u);

	// A failure after the object was made frees it again (the leak check sees it).
	Bytes cut = bytes;
	// Removes just the value word of "unknown", the last property. The object and its object_id
	// have been read by then, so the failure comes late enough to test the clean-up.
	cut.resize(cut.size() - 4);
	ReportCapture capture;
	Variant kept = 2;
	EXPECT_EQ(decode(kept, cut, nullptr, true), ERR_INVALID_DATA);
	EXPECT_EQ(int64_t(kept), 2);
}

TEST(Marshalls, ScriptOfAWholeObjectNeedsItsOwnPermission) {
	// The script value is the integer 0, not Nil, so it counts as an attempt to set a script.
	const Bytes bytes = whole_object({ { "script", 0 }, { "object_id", 5 } });
	{
		ReportCapture capture;
		Variant v;
		// The last argument is the script permission, separate from the object permission before
		// it. Without it the property is skipped with a warning, and object_id, which comes later
		// in the data, is still applied.
		ASSERT_EQ(decode_variant(v, bytes.data(), int(bytes.size()), nullptr, true, false), OK);
		EXPECT_TRUE(capture.has_condition("Ignoring the \"script\" property of an object decoded from data that may not set scripts."));
		EXPECT_EQ(Object::cast_to<EncodedObjectAsID>(v.get_validated_object())->get_object_id(), 5u);
	}
	{
		ReportCapture capture;
		Variant v;
		ASSERT_EQ(decode_variant(v, bytes.data(), int(bytes.size()), nullptr, true, true), OK);
		EXPECT_EQ(capture.count(), 0u);
	}
	{
		// A null script sets nothing, so it is no reason to warn.
		Bytes null_script = words({ 17 });
		// Nil is a header word of 0 with no body, so the next property name follows it directly.
		for (const Bytes &part : { string_field("EncodedObjectAsID"), words({ 2 }), string_field("script"), words({ 0 }),
					 string_field("object_id"), words({ 2, 6 }) }) {
			null_script.insert(null_script.end(), part.begin(), part.end());
		}
		ReportCapture capture;
		Variant v;
		ASSERT_EQ(decode_variant(v, null_script.data(), int(null_script.size()), nullptr, true, false), OK);
		EXPECT_EQ(capture.count(), 0u);
		EXPECT_EQ(Object::cast_to<EncodedObjectAsID>(v.get_validated_object())->get_object_id(), 6u);
	}
}

TEST(Marshalls, WholeObjectsRoundTrip) {
	// Objects go out by id unless asked for whole.
	Ref<EncodedObjectAsID> obj;
	obj.create_new();
	obj->set_object_id(77);
	const Bytes by_id = encode(Variant(obj));
	ASSERT_EQ(by_id.size(), 12u);
	// What goes out is the instance id of the object itself, not the 77 it carries as its
	// property.
	EXPECT_EQ(decode_uint64(by_id.data() + 4), obj->get_instance_id());

	// Whole: the class name, then every stored property in list order.
	const Bytes whole = encode(Variant(obj), true);
	// The first 17 is the object kind and the second is the length of the class name, which
	// happens to be the same number.
	Bytes expected = words({ 17, 17 });
	expected.insert(expected.end(), { 'E', 'n', 'c', 'o', 'd', 'e', 'd', 'O', 'b', 'j', 'e', 'c', 't', 'A', 's', 'I', 'D', 0, 0, 0 });
	// Two properties, then 9, the length of "object_id".
	const Bytes count_and_id = words({ 2, 9 });
	expected.insert(expected.end(), count_and_id.begin(), count_and_id.end());
	expected.insert(expected.end(), { 'o', 'b', 'j', 'e', 'c', 't', '_', 'i', 'd', 0, 0, 0 });
	const Bytes id_value = words({ 2, 77 });
	expected.insert(expected.end(), id_value.begin(), id_value.end());
	const Bytes script_name = words({ 6 });
	expected.insert(expected.end(), script_name.begin(), script_name.end());
	expected.insert(expected.end(), { 's', 'c', 'r', 'i', 'p', 't', 0, 0 });
	const Bytes no_script = words({ 0 }); // Nil
	expected.insert(expected.end(), no_script.begin(), no_script.end());
	EXPECT_EQ(whole, expected);

	// Nested in a container, and read back as a new object of the same class.
	Array arr;
	arr.push_back(Variant(obj));
	arr.push_back(Variant(int64_t(5)));
	// The request for whole objects also applies to elements inside the array; otherwise the first
	// one would go out as an id.
	const Bytes nested = encode(Variant(arr), true);
	Variant v;
	{
		ReportCapture capture; // the null "script" is refused without its own permission
		ASSERT_EQ(decode(v, nested, nullptr, true), OK);
	}
	const Array back = v;
	ASSERT_EQ(back.size(), 2);
	EncodedObjectAsID *copy = Object::cast_to<EncodedObjectAsID>(Variant(back[0]).get_validated_object());
	ASSERT_NE(copy, nullptr);
	// Decoding must make a separate object, so an equal pointer would mean the original had been
	// looked up.
	EXPECT_NE(copy, obj.ptr());
	EXPECT_EQ(copy->get_object_id(), 77u);
	EXPECT_EQ(int64_t(back[1]), 5);

	// The same bytes are still refused where objects are not allowed.
	ReportCapture capture;
	// The refusal happens at the nested element, and the array passes that same error code on to
	// the caller.
	EXPECT_EQ(decode(v, nested), ERR_UNAUTHORIZED);
}

TEST(Marshalls, TruncatedInputsFailCleanly) {
	// Every proper prefix of every encoding is refused, and never read past.
	ReportCapture capture;
	const std::vector<Variant> values = variant_samples();
	for (const Variant &v : values) {
		const Bytes full = encode(v);
		for (size_t cut = 0; cut < full.size(); cut++) {
			// A copy of exactly the prefix, so the sanitizers see any read past it.
			uint8_t *prefix = (uint8_t *)Memory::alloc_static(cut ? cut : 1);
			memcpy(prefix, full.data(), cut);
			// A starting value that must survive the failed read; 99 shows that no partly decoded
			// result was stored.
			Variant out = 99;
			int used = 0;
			const Error err = decode_variant(out, prefix, int(cut), &used);
			Memory::free_static(prefix);
			EXPECT_NE(err, OK) << Variant::get_type_name(v.get_type()).utf8().get_data() << " cut at " << cut;
			EXPECT_EQ(int64_t(out), 99);
		}
	}
}

TEST(Marshalls, DecoderErrorTexts) {
	struct Case {
		Bytes bytes;
		Error err;
		const char *condition;
		const char *function;
	};
	// Conditions are compared as text, so rewording a check in the decoder means updating its row.
	// Large counts aim at the multiplication checks: 0x20000000 * 4 and 0x10000000 * 8 are both
	// 2^31, one above the int32 limit, and 178956971 is the first count whose product with 12
	// exceeds it. 0xFFFFFFFF reads as -1. Small counts pass those checks and fail on the bytes
	// left, as with kind 22: two elements need 8 bytes and 4 remain.
	const Case cases[] = {
		{ Bytes{ 1, 0 }, ERR_INVALID_DATA, "Condition \"len < 4\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 27 }), ERR_INVALID_DATA, "Condition \"(type & 0xFF) >= Variant::VARIANT_MAX\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 1 }), ERR_INVALID_DATA, "Condition \"len < 4\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 2 | 0x10000, 1 }), ERR_INVALID_DATA, "Condition \"len < 8\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 5, 0 }), ERR_INVALID_DATA, "Condition \"len < 4 * 2\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 7, 0, 0 }), ERR_INVALID_DATA, "Condition \"len < 4 * 3\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 14, 0, 0, 0 }), ERR_INVALID_DATA, "Condition \"len < 4 * 4\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 11, 0 }), ERR_INVALID_DATA, "Condition \"len < 4 * 6\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 12, 0 }), ERR_INVALID_DATA, "Condition \"len < 4 * 9\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 13, 0 }), ERR_INVALID_DATA, "Condition \"len < 4 * 12\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 15, 0x80000000, 0 }), ERR_INVALID_DATA, "Condition \"len < 12\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 4 }), ERR_INVALID_DATA, "Condition \"len < 4\" is true. Returned: ERR_INVALID_DATA", "_decode_string" },
		{ words({ 4, 0xFFFFFFFF }), ERR_FILE_EOF, "Condition \"((int32_t)pad) < 0 || ((int32_t)strlen) < 0 || ((int32_t)strlen) > 0x7fffffff - ((int32_t)pad)\" is true. Returned: ERR_FILE_EOF", "_decode_string" },
		{ words({ 4, 0x7FFFFFFF }), ERR_FILE_EOF, "Condition \"((int32_t)pad) < 0 || ((int32_t)strlen) < 0 || ((int32_t)strlen) > 0x7fffffff - ((int32_t)pad)\" is true. Returned: ERR_FILE_EOF", "_decode_string" },
		{ words({ 4, 5, 0 }), ERR_FILE_EOF, "Condition \"strlen < 0 || strlen + pad > len\" is true. Returned: ERR_FILE_EOF", "_decode_string" },
		{ words({ 4, 2, 0x0000FFFF }), ERR_INVALID_DATA, "Condition \"str.parse_utf8((const char *)buf, strlen)\" is true. Returned: ERR_INVALID_DATA", "_decode_string" },
		{ words({ 19, 1, 1 }), ERR_INVALID_DATA, "Condition \"err != OK\" is true. Returned: err", "decode_variant" },
		{ words({ 18, 1, 0, 1 }), ERR_INVALID_DATA, "Condition \"err != OK\" is true. Returned: err", "decode_variant" },
		{ words({ 20, 0xFFFFFFFF }), ERR_INVALID_DATA, "Condition \"count < 0 || count > len\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 20, 5, 0 }), ERR_INVALID_DATA, "Condition \"count < 0 || count > len\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 21, 0x20000000 }), ERR_INVALID_DATA, "Condition \"((int32_t)count) < 0 || ((int32_t)4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4)\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 22, 2, 0 }), ERR_INVALID_DATA, "Condition \"count < 0 || count * 4 > len\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 24, 0x10000000 }), ERR_INVALID_DATA, "Condition \"((int32_t)count) < 0 || ((int32_t)4 * 2) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 2)\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 24, 1, 0 }), ERR_INVALID_DATA, "Condition \"count < 0 || count * 4 * 2 > len\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 25, 178956971 }), ERR_INVALID_DATA, "Condition \"((int32_t)count) < 0 || ((int32_t)4 * 3) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 3)\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 25, 1, 0, 0 }), ERR_INVALID_DATA, "Condition \"count < 0 || count * 4 * 3 > len\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 26, 0xFFFFFFFF }), ERR_INVALID_DATA, "Condition \"((int32_t)count) < 0 || ((int32_t)4 * 4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 4)\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
		{ words({ 26, 1, 0, 0, 0 }), ERR_INVALID_DATA, "Condition \"count < 0 || count * 4 * 4 > len\" is true. Returned: ERR_INVALID_DATA", "decode_variant" },
	};
	for (const Case &c : cases) {
		// Made anew for each case, so a report from an earlier row cannot satisfy a later one.
		ReportCapture capture;
		Variant v = 3;
		EXPECT_EQ(decode(v, c.bytes), c.err) << c.condition;
		// Nested failures report on their way out too; the one expected is among them.
		bool found = false;
		for (const ReportCapture::Report &r : capture.reports) {
			if (r.condition == c.condition) {
				found = true;
				EXPECT_EQ(r.function, c.function) << c.condition;
				EXPECT_EQ(r.file, "core/io/marshalls.cpp");
			}
		}
		EXPECT_TRUE(found) << c.condition;
		EXPECT_EQ(int64_t(v), 3);
	}
}

TEST(Marshalls, PooledByteArrayLengthIncludesItsPadding) {
	Bytes b = words({ 20, 5 });
	b.insert(b.end(), { 1, 2, 3, 4, 5, 0, 0, 0 });
	Variant v;
	int used = 0;
	ASSERT_EQ(decode(v, b, &used), OK);
	// Header 4, count 4, five data bytes and three of padding make 16, while the array itself
	// holds 5 elements.
	EXPECT_EQ(used, 16);
	EXPECT_EQ(PoolVector<uint8_t>(v).size(), 5);

	// Without its padding the value would end past the buffer: refused.
	b.resize(13);
	ReportCapture capture;
	// Of the 13 bytes, 5 remain after header and count. The count of 5 alone would fit; 5 + 3
	// bytes of padding does not.
	EXPECT_EQ(decode(v, b, &used), ERR_INVALID_DATA);
	EXPECT_EQ(capture.last().condition, "Condition \"count + pad > len\" is true. Returned: ERR_INVALID_DATA");
}

TEST(Marshalls, PooledStringArrayCounts) {
	Variant v;
	int used = 0;
	// A negative count is an empty array.
	ASSERT_EQ(decode(v, words({ 23, 0xFFFFFFFF }), &used), OK);
	// Only the header and the count are consumed.
	EXPECT_EQ(used, 8);
	EXPECT_EQ(PoolVector<String>(v).size(), 0);
	// A count that the bytes left cannot hold is refused before anything is sized.
	ReportCapture capture;
	// Each string needs at least its four-byte length, so the 4 bytes left can hold one string at
	// most, far below the claimed count.
	EXPECT_EQ(decode(v, words({ 23, 0x7FFFFFFF, 0 }), &used), ERR_INVALID_DATA);
	EXPECT_EQ(capture.last().condition, "Condition \"count > len / 4\" is true. Returned: ERR_INVALID_DATA");
}

TEST(Marshalls, RepeatedDictionaryKeyKeepsTheLastValue) {
	Variant v;
	// Kind 18 with two pairs, each part a header 2 and a value: 1 maps to 10, then 1 maps to 20.
	// The second pair overwrites the first.
	ASSERT_EQ(decode(v, words({ 18, 2, 2, 1, 2, 10, 2, 1, 2, 20 })), OK);
	Dictionary d = v;
	EXPECT_EQ(d.size(), 1);
	EXPECT_EQ(int64_t(d[Variant(int64_t(1))]), 20);
}

TEST(Marshalls, NestingIsLimited) {
	// 8 bytes a level: an array holding an array holding ...
	Bytes deep;
	// Two levels more than the limit, so the decoder goes past it before it reaches the Nil at the
	// centre.
	for (int i = 0; i < ENCODE_MAX_NESTING_DEPTH + 2; i++) {
		put32(deep, 19);
		put32(deep, 1);
	}
	put32(deep, 0);
	ReportCapture capture;
	Variant v = 4;
	EXPECT_EQ(decode(v, deep), ERR_INVALID_DATA);
	EXPECT_TRUE(capture.has_condition("Condition \"p_depth > ENCODE_MAX_NESTING_DEPTH\" is true. Returned: ERR_INVALID_DATA"));
	EXPECT_EQ(int64_t(v), 4);

	// An array that holds itself has no finite encoding.
	Array self;
	self.push_back(self);
	int len = 0;
	// Even the measuring pass walks into the elements, so the depth limit is what ends the
	// recursion here, with no buffer involved.
	EXPECT_EQ(encode_variant(self, nullptr, 0, len), ERR_INVALID_DATA);
	self.clear(); // break the cycle so the block is freed
}

TEST(Marshalls, EncoderNeverWritesPastItsBuffer) {
	// Mixes a string, an empty pooled array and a transform, so the buffer can run out in the
	// array's own header and count or inside different kinds of element.
	Array a;
	a.push_back(String("hello"));
	a.push_back(PoolVector<uint8_t>());
	a.push_back(Transform());
	int len = 0;
	ASSERT_EQ(encode_variant(a, nullptr, 0, len), OK);
	ReportCapture capture;
	for (int size = 0; size < len; size++) {
		// The block is exactly as large as the size passed, so memory checkers see a write beyond
		// it. Size 0 still gets one byte, because a null buffer would ask for the length and
		// succeed.
		uint8_t *buf = (uint8_t *)Memory::alloc_static(size ? size : 1);
		int written = 0;
		EXPECT_EQ(encode_variant(a, buf, size, written), ERR_INVALID_PARAMETER) << size;
		Memory::free_static(buf);
	}
}
