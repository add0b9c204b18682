// A native library that exercises the table's value, text, name, object, memory and
// printing rows the way a library written in C calls them, and prints what it gets back,
// one "label: value" line each, through the engine's own zarvo_print.

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "zarvo_native_api.h"

// Runs three groups of calls in a fixed order: variants, text_rows, then object_rows. zvn_rows_run
// first stores the table in api, and from then on the helpers reach the engine through it. Each
// group fills records on the stack through constructor rows, passes their addresses to other rows,
// and hands the answers to the say helpers, which turn them into engine strings and print them.
// Ownership is kept by hand: a string given to say is gone afterwards, while the others need a
// destroy call from the code that made them.
#define ZVN_EXPORT __attribute__((visibility("default")))

// Set by zvn_rows_run before anything else happens. ROW dereferences it without a check, so no
// helper here may run earlier.
static const zarvo_core_api_struct *api;

// The arrow binds tighter than the cast, so the field is read first and then converted; the outer
// parentheses let the result be called at once. The cast hides a wrong signature from the
// compiler, so each typedef must match its row by hand.
#define ROW(m_type, m_name) ((m_type)api->m_name)

typedef void (*string_from_chars_fn)(zarvo_string *, const wchar_t *, zarvo_int);
typedef zarvo_string (*string_from_utf8_fn)(const char *);
typedef zarvo_string (*string_unary_fn)(const zarvo_string *);
typedef zarvo_string (*string_size_fn)(uint64_t);
typedef zarvo_string (*string_plus_fn)(const zarvo_string *, const zarvo_string *);
typedef void (*string_destroy_fn)(zarvo_string *);
typedef void (*print_fn)(const zarvo_string *);

// The returned string belongs to the caller, who must either destroy it or pass it to say.
static zarvo_string utf8(const char *p_text) {
	return ROW(string_from_utf8_fn, zarvo_string_from_utf8)(p_text);
}

static void destroy(zarvo_string *p_text) {
	ROW(string_destroy_fn, zarvo_string_destroy)(p_text);
}

// Prints "label: " and the text, and destroys the text.
static void say(const char *p_label, zarvo_string p_text) {
	// A label longer than 125 characters is cut, since ": " and the terminator take the rest of
	// the 128 bytes.
	char head[128];
	snprintf(head, sizeof(head), "%s: ", p_label);
	zarvo_string label = utf8(head);
	// Joining yields a third string and leaves both sources alive, which is why three destroy
	// calls follow.
	zarvo_string line = ROW(string_plus_fn, zarvo_string_operator_plus)(&label, &p_text);
	ROW(print_fn, zarvo_print)(&line);
	destroy(&line);
	destroy(&label);
	// p_text is a bitwise copy of the caller's record, so this ends the caller's string too. After
	// say returns, that variable may only be filled again, as text_rows does with w, and not read
	// or destroyed.
	destroy(&p_text);
}

// Booleans, comparison results and zarvo_int values widen to long long here, so one printer serves
// them all. The longest number takes 20 characters, well inside the 64 bytes.
static void say_int(const char *p_label, long long p_value) {
	char value[64];
	snprintf(value, sizeof(value), "%lld", p_value);
	say(p_label, utf8(value));
}

// Kept apart from say_int so that values above the signed range print as they are: UINT64_MAX
// gives 18446744073709551615 here, not -1.
static void say_uint(const char *p_label, unsigned long long p_value) {
	char value[64];
	snprintf(value, sizeof(value), "%llu", p_value);
	say(p_label, utf8(value));
}

// Nine significant digits, with trailing zeros dropped by %g: -250.0 prints as -250.
static void say_real(const char *p_label, double p_value) {
	char value[64];
	snprintf(value, sizeof(value), "%.9g", p_value);
	say(p_label, utf8(value));
}

// ---- Dynamic values ----

typedef void (*variant_new_int_fn)(zarvo_variant *, int64_t);
typedef void (*variant_new_uint_fn)(zarvo_variant *, uint64_t);
typedef void (*variant_new_real_fn)(zarvo_variant *, double);
typedef void (*variant_new_nil_fn)(zarvo_variant *);
typedef void (*variant_new_string_fn)(zarvo_variant *, const zarvo_string *);
typedef void (*variant_new_transform2d_fn)(zarvo_variant *, const zarvo_transform2d *);
typedef zarvo_int (*variant_get_type_fn)(const zarvo_variant *);
typedef int64_t (*variant_as_int_fn)(const zarvo_variant *);
typedef uint64_t (*variant_as_uint_fn)(const zarvo_variant *);
// Serves both as_bool and booleanize, which are called with the same signature.
typedef zarvo_bool (*variant_bool_fn)(const zarvo_variant *);
// Serves both the less and the equal row.
typedef zarvo_bool (*variant_compare_fn)(const zarvo_variant *, const zarvo_variant *);
typedef zarvo_color (*variant_as_color_fn)(const zarvo_variant *);
typedef zarvo_vector2 (*variant_as_vector2_fn)(const zarvo_variant *);
typedef zarvo_transform2d (*variant_as_transform2d_fn)(const zarvo_variant *);
typedef zarvo_string (*variant_as_string_fn)(const zarvo_variant *);
typedef void (*variant_destroy_fn)(zarvo_variant *);

static void variants(void) {
	// Starts uninitialised, so the first row to touch it has to be a constructor. The same record
	// is then reused for the rest of the function.
	zarvo_variant v;
	ROW(variant_new_nil_fn, zarvo_variant_new_nil)(&v);
	say_int("nil type", ROW(variant_get_type_fn, zarvo_variant_get_type)(&v));
	ROW(variant_destroy_fn, zarvo_variant_destroy)(&v);

	ROW(variant_new_uint_fn, zarvo_variant_new_uint)(&v, UINT64_MAX);
	say_int("uint max type", ROW(variant_get_type_fn, zarvo_variant_get_type)(&v));
	// All 64 bits are set; the same bits read as a two's complement int64_t are -1.
	say_int("uint max as_int", ROW(variant_as_int_fn, zarvo_variant_as_int)(&v));
	ROW(variant_destroy_fn, zarvo_variant_destroy)(&v);

	// 99999999999 is above 4294967295, so it fits in 64 bits but not in 32. A conversion that went
	// through a 32-bit integer would show in the two numbers printed.
	zarvo_string big = utf8("99999999999");
	ROW(variant_new_string_fn, zarvo_variant_new_string)(&v, &big);
	// The source goes before the variant is read, so both conversions below rely on the variant
	// keeping the text alive by itself.
	destroy(&big);
	say_uint("text as_uint", ROW(variant_as_uint_fn, zarvo_variant_as_uint)(&v));
	say_int("text as_int", ROW(variant_as_int_fn, zarvo_variant_as_int)(&v));
	ROW(variant_destroy_fn, zarvo_variant_destroy)(&v);

	// The constant is 4278190335, which an int64_t holds as a positive number; it does not turn
	// negative on the way in.
	ROW(variant_new_int_fn, zarvo_variant_new_int)(&v, 0xFF0000FF);
	zarvo_color color = ROW(variant_as_color_fn, zarvo_variant_as_color)(&v);
	float c[4];
	// The record exposes only raw bytes, so the four floats are copied out rather than read
	// through a cast pointer, which would break aliasing rules. Its first 16 bytes must be the
	// components.
	memcpy(c, color._opaque, sizeof(c));
	char text[96];
	snprintf(text, sizeof(text), "%g %g %g %g", c[0], c[1], c[2], c[3]);
	say("int as_color", utf8(text));
	zarvo_variant one;
	ROW(variant_new_int_fn, zarvo_variant_new_int)(&v, 5);
	ROW(variant_new_real_fn, zarvo_variant_new_real)(&one, 1.0);
	// Less is asked in both directions because the operands differ in type: by number only 1.0 < 5
	// holds, whereas an order by type could give another pair of answers.
	say_int("5 < 1.0", ROW(variant_compare_fn, zarvo_variant_operator_less)(&v, &one));
	say_int("1.0 < 5", ROW(variant_compare_fn, zarvo_variant_operator_less)(&one, &v));
	say_int("5 == 1.0", ROW(variant_compare_fn, zarvo_variant_operator_equal)(&v, &one));
	ROW(variant_destroy_fn, zarvo_variant_destroy)(&one);

	// A value held in a heap block, copied out again.
	const float t[6] = { 1, 2, 3, 4, 5, 6 };
	zarvo_transform2d xform;
	memcpy(xform._opaque, t, sizeof(t));
	ROW(variant_new_transform2d_fn, zarvo_variant_new_transform2d)(&v, &xform);
	zarvo_transform2d back = ROW(variant_as_transform2d_fn, zarvo_variant_as_transform2d)(&v);
	say_int("transform2d type", ROW(variant_get_type_fn, zarvo_variant_get_type)(&v));
	// Prints 1 when all 24 bytes match. The six inputs are small whole numbers that a float holds
	// exactly, so no rounding can disturb the comparison.
	say_int("transform2d round trip", memcmp(back._opaque, t, sizeof(t)) == 0);
	// Asks for a type the variant does not hold; the two floats that come back are printed as they
	// are.
	zarvo_vector2 none = ROW(variant_as_vector2_fn, zarvo_variant_as_vector2)(&v);
	float xy[2];
	memcpy(xy, none._opaque, sizeof(xy));
	snprintf(text, sizeof(text), "%g %g", xy[0], xy[1]);
	say("transform2d as_vector2", utf8(text));
	ROW(variant_destroy_fn, zarvo_variant_destroy)(&v);

	// as_bool and booleanize agree: false exactly for the type's default.
	const int64_t ints[] = { 0, 7 };
	for (int i = 0; i < 2; i++) {
		ROW(variant_new_int_fn, zarvo_variant_new_int)(&v, ints[i]);
		// Both answers go on one line, so a disagreement between the two rows is visible at a
		// glance.
		snprintf(text, sizeof(text), "%d %d", ROW(variant_bool_fn, zarvo_variant_as_bool)(&v),
				ROW(variant_bool_fn, zarvo_variant_booleanize)(&v));
		say(i ? "bool of 7" : "bool of 0", utf8(text));
		ROW(variant_destroy_fn, zarvo_variant_destroy)(&v);
	}
	ROW(variant_new_real_fn, zarvo_variant_new_real)(&v, 2.5);
	// The string returned by the row goes straight to say, which destroys it, so nothing is left
	// to release but the variant.
	say("real as_string", ROW(variant_as_string_fn, zarvo_variant_as_string)(&v));
	ROW(variant_destroy_fn, zarvo_variant_destroy)(&v);
}

// ---- Texts ----

typedef zarvo_string (*string_from_real_fn)(double);
typedef zarvo_string (*string_bytes_fn)(const uint8_t *, zarvo_int);
typedef zarvo_string (*string_digest_fn)(const uint8_t *);
typedef zarvo_int (*string_int_fn)(const zarvo_string *);
// The text to look for travels by value, yet ownership stays here: text_rows destroys z and a
// itself after the calls.
typedef zarvo_int (*string_find_fn)(const zarvo_string *, zarvo_string);
typedef zarvo_int (*string_compare_fn)(const zarvo_string *, const zarvo_string *);
typedef zarvo_string (*string_width_fn)(const zarvo_string *, zarvo_int);
typedef zarvo_int (*string_slice_count_fn)(const zarvo_string *, zarvo_string);
typedef zarvo_string (*string_slice_fn)(const zarvo_string *, zarvo_string, zarvo_int);
typedef uint32_t (*string_hash_fn)(const zarvo_string *);
typedef uint32_t (*hash_chars_fn)(const char *);
typedef uint32_t (*hash_chars_len_fn)(const char *, zarvo_int);
typedef double (*chars_to_double_fn)(const char *);
typedef zarvo_bool (*string_test_fn)(const zarvo_string *);
typedef wchar_t *(*string_index_fn)(zarvo_string *, zarvo_int);
typedef wchar_t (*string_index_const_fn)(const zarvo_string *, zarvo_int);
typedef void (*string_copy_fn)(zarvo_string *, const zarvo_string *);
typedef zarvo_int (*find_any_fn)(const zarvo_string *, const zarvo_array *, zarvo_int, zarvo_int *);

static void text_rows(const zarvo_array *p_keys) {
	const double reals[] = { 3.0, 1.0 / 3.0, 2.0 / 3.0, 0.9999999, 2.5, -0.25, -0.0 };
	for (int i = 0; i < (int)(sizeof(reals) / sizeof(reals[0])); i++) {
		char label[64];
		// Seventeen digits identify the double exactly, so the label shows what was really passed:
		// 1.0 / 3.0 reads 0.33333333333333331 and -0.0 reads -0.
		snprintf(label, sizeof(label), "from_real %.17g", reals[i]);
		say(label, ROW(string_from_real_fn, zarvo_string_from_real)(reals[i]));
	}

	// The row gets no length, so the buffer must have the full size it reads; 16 bytes is the size
	// of an MD5 digest.
	uint8_t bytes[16];
	for (int i = 0; i < 16; i++) {
		bytes[i] = (uint8_t)i;
	}
	say("md5 of 00..0f", ROW(string_digest_fn, zarvo_string_md5)(bytes));
	const uint8_t ab01[] = { 0xab, 0x01 };
	say("hex of ab 01", ROW(string_bytes_fn, zarvo_string_hex_encode_buffer)(ab01, 2));
	// The pointer is valid and only the count is 0, so the count alone makes this input empty.
	say("hex of nothing", ROW(string_bytes_fn, zarvo_string_hex_encode_buffer)(ab01, 0));

	// The two escaped bytes are the UTF-8 form of one accented letter: 6 bytes but 5 characters.
	// The digests therefore depend on which encoding of the text is hashed.
	zarvo_string hello = utf8("h\xc3\xa9llo");
	say("md5 of hello", ROW(string_unary_fn, zarvo_string_md5_text)(&hello));
	say("sha256 of hello", ROW(string_unary_fn, zarvo_string_sha256_text)(&hello));
	destroy(&hello);

	// The suffix keeps the product in 64 bits: 1048576 * 1024 is 1073741824. The last entry is the
	// largest uint64_t.
	const uint64_t sizes[] = { 0, 1025, 1048576ull * 1024, 18446744073709551615ull };
	for (int i = 0; i < (int)(sizeof(sizes) / sizeof(sizes[0])); i++) {
		char label[64];
		snprintf(label, sizeof(label), "humanize_size %llu", (unsigned long long)sizes[i]);
		say(label, ROW(string_size_fn, zarvo_string_humanize_size)(sizes[i]));
	}

	// Covers a missing prefix, a sign, an upper-case X, a prefix with no digits and a bad digit.
	// The rest sit on the 32-bit limits: 0x7FFFFFFF is 2147483647 and -0x80000000 is -2147483648,
	// each followed or preceded by a value one step outside.
	const char *hexes[] = { "0xff", "ff", "-0x10", "0X10", "0x", "0x7FFFFFFF", "0x80000000", "-0x80000000", "-0x80000001", "0xfg" };
	for (int i = 0; i < (int)(sizeof(hexes) / sizeof(hexes[0])); i++) {
		zarvo_string hex = utf8(hexes[i]);
		char label[64];
		snprintf(label, sizeof(label), "hex_to_int %s", hexes[i]);
		say_int(label, ROW(string_int_fn, zarvo_string_hex_to_int)(&hex));
		destroy(&hex);
	}

	// 1e600 lies far beyond the largest double, about 1.8e308.
	say_real("chars_to_double 1e600", ROW(chars_to_double_fn, zarvo_string_chars_to_double)("1e600"));
	say_real("chars_to_double  -2.5e2", ROW(chars_to_double_fn, zarvo_string_chars_to_double)(" -2.5e2"));

	// Lives until the end of the function, because the comparison and slice rows further down use
	// it again.
	zarvo_string empty = utf8("");
	say_uint("hash of empty", ROW(string_hash_fn, zarvo_string_hash)(&empty));
	say_uint("hash_chars of empty", ROW(hash_chars_fn, zarvo_string_hash_chars)(""));
	say_uint("hash_chars of a", ROW(hash_chars_fn, zarvo_string_hash_chars)("a"));
	// As a signed char this byte is -1, as an unsigned one 255, so the hash reveals which way the
	// row widens it.
	say_uint("hash_chars ff", ROW(hash_chars_len_fn, zarvo_string_hash_chars_with_length)("\xff", 1));
	say_uint("hash_chars length 0", ROW(hash_chars_len_fn, zarvo_string_hash_chars_with_length)("abc", 0));

	zarvo_string banana = utf8("banana");
	zarvo_string a = utf8("a");
	zarvo_string z = utf8("z");
	// The last a in banana is at index 5, counting from 0; z does not occur at all.
	say_int("find_last a", ROW(string_find_fn, zarvo_string_find_last)(&banana, a));
	say_int("find_last z", ROW(string_find_fn, zarvo_string_find_last)(&banana, z));
	destroy(&z);

	zarvo_string ab = utf8("ab");
	zarvo_string abc = utf8("abc");
	// One text is a prefix of the other, so only the length can decide, and swapping the operands
	// should change the sign.
	say_int("casecmp ab abc", ROW(string_compare_fn, zarvo_string_casecmp_to)(&ab, &abc));
	say_int("casecmp abc ab", ROW(string_compare_fn, zarvo_string_casecmp_to)(&abc, &ab));
	say_int("casecmp empty empty", ROW(string_compare_fn, zarvo_string_casecmp_to)(&empty, &empty));

	const struct {
		const char *text;
		int width;
	} wraps[] = { { "ab cd ef", 4 }, { "abcdefgh", 3 }, { "abcdef", 3 }, { "abc", 0 }, { "ab\ncd ef", 3 } };
	for (int i = 0; i < (int)(sizeof(wraps) / sizeof(wraps[0])); i++) {
		zarvo_string t = utf8(wraps[i].text);
		char label[64];
		// The index is part of the label because three of the entries share the width 3.
		snprintf(label, sizeof(label), "word_wrap %d %d", i, wraps[i].width);
		zarvo_string wrapped = ROW(string_width_fn, zarvo_string_word_wrap)(&t, wraps[i].width);
		// Escaping turns line breaks in the wrapped text into visible characters, so each result
		// stays on one output line. say destroys escaped, which leaves only wrapped and t to
		// release.
		zarvo_string escaped = ROW(string_unary_fn, zarvo_string_c_escape)(&wrapped);
		say(label, escaped);
		destroy(&wrapped);
		destroy(&t);
	}

	// The splitter travels by value and stays the caller's.
	zarvo_string list = utf8("a,b,,c");
	zarvo_string comma = utf8(",");
	say_int("slice_count", ROW(string_slice_count_fn, zarvo_string_get_slice_count)(&list, comma));
	say_int("slice_count of empty", ROW(string_slice_count_fn, zarvo_string_get_slice_count)(&empty, comma));
	// The list has three commas and so four slices: a, b, an empty one and c, at 0 to 3. The loop
	// also asks for -1 and 4, one step outside on each side.
	for (int i = -1; i <= 4; i++) {
		char label[32];
		snprintf(label, sizeof(label), "slice %d", i);
		say(label, ROW(string_slice_fn, zarvo_string_get_slice)(&list, comma, i));
	}
	say("slice without splitter", ROW(string_slice_fn, zarvo_string_get_slice)(&abc, comma, 3));
	destroy(&comma);
	destroy(&list);

	// find_any writes each key index as it tries it; the keys come from the test.
	zarvo_string hw = utf8("hello world");
	// -7 cannot be a key index, so it shows up in the output if the row leaves the variable alone.
	// It is set again before each call for the same reason.
	zarvo_int key = -7;
	// llo starts at 2 and wor at 6, though wor comes first in the keys, so the answer tells
	// position order from key order. Starting at 3 leaves only wor to be found.
	say_int("find_any", ROW(find_any_fn, zarvo_string_find_any_from_with_key)(&hw, p_keys, 0, &key));
	say_int("find_any key", key);
	key = -7;
	say_int("find_any from 3", ROW(find_any_fn, zarvo_string_find_any_from_with_key)(&hw, p_keys, 3, &key));
	say_int("find_any from 3 key", key);
	key = -7;
	say_int("find_any from -1", ROW(find_any_fn, zarvo_string_find_any_from_with_key)(&hw, p_keys, -1, &key));
	say_int("find_any from -1 key", key);
	destroy(&hw);

	// A write through the index row reaches this record only.
	zarvo_string shared;
	ROW(string_copy_fn, zarvo_string_new_copy)(&shared, &abc);
	wchar_t *at = ROW(string_index_fn, zarvo_string_operator_index)(&shared, 1);
	if (at) {
		*at = 'X';
	}
	say("written copy", shared);
	// The source is shown in upper case: it reads ABC if the write stayed in the copy and AXC if
	// it leaked through.
	say("its source", ROW(string_unary_fn, zarvo_string_to_upper)(&abc));
	// 3 is the length of abc, so this is the first index with no character of the text behind it.
	say_int("index past the end is null", ROW(string_index_fn, zarvo_string_operator_index)(&abc, 3) == NULL);
	say_int("const index at length", ROW(string_index_const_fn, zarvo_string_operator_index_const)(&abc, 3));
	say_int("const index at length + 1", ROW(string_index_const_fn, zarvo_string_operator_index_const)(&abc, 4));

	// A negative count reads up to the first 0.
	const wchar_t wide[] = { 'w', 'i', 'd', 'e', 0, 'x' };
	// Filled three times without a destroy in between, because each say has already ended the
	// previous text. With -1 the array gives wide, with 3 it gives wid.
	zarvo_string w;
	ROW(string_from_chars_fn, zarvo_string_new_with_wide_string)(&w, wide, -1);
	say("wide -1", w);
	ROW(string_from_chars_fn, zarvo_string_new_with_wide_string)(&w, wide, 3);
	say("wide 3", w);
	ROW(string_from_chars_fn, zarvo_string_new_with_wide_string)(&w, NULL, 3);
	say("wide null", w);

	const char *colors[] = { "#ff00AA", "80ff00aa", "#fff", "ff00a", "gg0000", "" };
	// The bound is written out, here and in the next loop, so adding an entry to either list means
	// changing its loop too.
	for (int i = 0; i < 6; i++) {
		zarvo_string t = utf8(colors[i]);
		char label[64];
		snprintf(label, sizeof(label), "html color '%s'", colors[i]);
		say_int(label, ROW(string_test_fn, zarvo_string_is_valid_html_color)(&t));
		destroy(&t);
	}
	const char *numbers[] = { "-", "-12", "1.5", "+3", "" };
	for (int i = 0; i < 5; i++) {
		zarvo_string t = utf8(numbers[i]);
		char label[64];
		snprintf(label, sizeof(label), "numeric '%s'", numbers[i]);
		say_int(label, ROW(string_test_fn, zarvo_string_is_numeric)(&t));
		destroy(&t);
	}

	destroy(&ab);
	destroy(&abc);
	destroy(&a);
	destroy(&banana);
	destroy(&empty);
}

// ---- Names, objects, memory, printing ----

typedef void (*name_new_fn)(zarvo_string_name *, const zarvo_string *);
typedef void (*name_new_chars_fn)(zarvo_string_name *, const char *);
typedef uint32_t (*name_hash_fn)(const zarvo_string_name *);
typedef const void *(*name_pointer_fn)(const zarvo_string_name *);
typedef zarvo_bool (*name_compare_fn)(const zarvo_string_name *, const zarvo_string_name *);
typedef void (*name_destroy_fn)(zarvo_string_name *);
typedef zarvo_object *(*constructor_fn)(void);
// A lookup that returns a function, so the result is tested against null before it is called.
typedef constructor_fn (*get_constructor_fn)(const char *);
typedef zarvo_method_bind *(*get_method_fn)(const char *, const char *);
typedef zarvo_variant (*method_call_fn)(zarvo_method_bind *, zarvo_object *, const zarvo_variant **, zarvo_int, zarvo_variant_call_error *);
typedef void (*object_destroy_fn)(zarvo_object *);
typedef zarvo_bool (*instance_valid_fn)(const zarvo_object *);
typedef zarvo_object *(*instance_from_id_fn)(zarvo_int);
typedef void *(*alloc_fn)(zarvo_int);
typedef void *(*realloc_fn)(void *, zarvo_int);
typedef void (*free_fn)(void *);
typedef void (*report_fn)(const char *, const char *, const char *, zarvo_int);

static void object_rows(void) {
	zarvo_string text = utf8("a_name");
	zarvo_string_name first, second, none;
	ROW(name_new_fn, zarvo_string_name_new)(&first, &text);
	ROW(name_new_chars_fn, zarvo_string_name_new_from_chars)(&second, "a_name");
	ROW(name_new_chars_fn, zarvo_string_name_new_from_chars)(&none, "");
	say_int("names equal", ROW(name_compare_fn, zarvo_string_name_operator_equal)(&first, &second));
	// Ordering is tried both ways, since two equal names must not come before each other in either
	// direction; the expected value is 0.
	say_int("names less", ROW(name_compare_fn, zarvo_string_name_operator_less)(&first, &second) ||
					ROW(name_compare_fn, zarvo_string_name_operator_less)(&second, &first));
	// Both hashes come from the same text, one through the name and one through the string.
	say_int("name hash is djb2", ROW(name_hash_fn, zarvo_string_name_get_hash)(&first) == ROW(string_hash_fn, zarvo_string_hash)(&text));
	say_uint("empty name hash", ROW(name_hash_fn, zarvo_string_name_get_hash)(&none));
	say_int("empty name pointer", ROW(name_pointer_fn, zarvo_string_name_get_unique_pointer)(&none) == NULL);
	ROW(name_destroy_fn, zarvo_string_name_destroy)(&first);
	ROW(name_destroy_fn, zarvo_string_name_destroy)(&second);
	ROW(name_destroy_fn, zarvo_string_name_destroy)(&none);
	destroy(&text);

	// Newer rows live in further tables chained through next, and each must be cast to its own
	// struct before its next can be read. ROW reaches only the first table, so these rows are cast
	// by hand below.
	const zarvo_core_api_struct_1_1 *core_1_1 = (const zarvo_core_api_struct_1_1 *)api->next;
	const zarvo_core_api_struct_1_2 *core_1_2 = (const zarvo_core_api_struct_1_2 *)core_1_1->next;
	constructor_fn make_node = ROW(get_constructor_fn, zarvo_get_class_constructor)("Node");
	say_int("no constructor", ROW(get_constructor_fn, zarvo_get_class_constructor)("NoSuchClass") == NULL);
	if (make_node) {
		zarvo_object *node = make_node();
		zarvo_method_bind *get_class = ROW(get_method_fn, zarvo_method_bind_get_method)("Node", "get_class");
		zarvo_variant_call_error error;
		// Fills the record with 0xff so that an untouched error would read as -1 in kind, and not
		// pass for a written 0.
		memset(&error, 0xff, sizeof(error));
		zarvo_variant result = ROW(method_call_fn, zarvo_method_bind_call)(get_class, node, NULL, 0, &error);
		int32_t kind;
		memcpy(&kind, error._opaque, sizeof(kind));
		say("get_class", ROW(variant_as_string_fn, zarvo_variant_as_string)(&result));
		say_int("get_class error", kind);
		ROW(variant_destroy_fn, zarvo_variant_destroy)(&result);
		say_int("valid before destroy", ((instance_valid_fn)core_1_1->zarvo_is_instance_valid)(node));
		ROW(object_destroy_fn, zarvo_object_destroy)(node);
		// The object is gone by now; the pointer is only handed over as a value to ask about.
		say_int("valid after destroy", ((instance_valid_fn)core_1_1->zarvo_is_instance_valid)(node));
	}
	say_int("id -1", ((instance_from_id_fn)core_1_2->zarvo_object_get_instance_from_id)(-1) == NULL);

	say_int("alloc -1 is null", ROW(alloc_fn, zarvo_alloc)(-1) == NULL);
	char *block = (char *)ROW(alloc_fn, zarvo_alloc)(4);
	// Four bytes hold abc and its terminator, so the grown block can still be read as a C string.
	memcpy(block, "abc", 4);
	block = (char *)ROW(realloc_fn, zarvo_realloc)(block, 4096);
	say("realloc keeps", utf8(block));
	// The result is only compared, not stored. block still names the earlier allocation, which the
	// next line frees.
	say_int("realloc -1 is null", ROW(realloc_fn, zarvo_realloc)(block, -1) == NULL);
	ROW(free_fn, zarvo_free)(block);

	ROW(report_fn, zarvo_print_error)("boom", "f", "x.c", 7);
	ROW(report_fn, zarvo_print_warning)("careful", "g", "y.c", 8);
}

// p_keys: the texts "wor" and "llo", as an array record.
ZVN_EXPORT void zvn_rows_run(const zarvo_core_api_struct *p_api, const zarvo_array *p_keys) {
	// Must come first, as everything below goes through api. The key array is only lent and is not
	// destroyed here.
	api = p_api;
	variants();
	text_rows(p_keys);
	object_rows();
}
