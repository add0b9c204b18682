// A native library that builds and walks the engine's arrays, dictionaries and node paths
// through the table, as a library written in C does, and prints what it sees, one
// "label: value" line each, through the engine's zarvo_print. Arrays print as lists:
// integers as numbers, reals with 17 digits, texts quoted, Nil as None.

#include "zvn_rows_text.h"

// Exercises arrays, then dictionaries, then three node paths, after zvn_container_rows_run has
// stored the chain of three tables that the helpers read. The v_ helpers create variants the
// caller owns, and a_push, d_set and say_value consume them, so most values are written inline and
// need no later release. For output, format_value and format_array call each other to turn nested
// variants into text in a caller's buffer. Copies of a container share its contents, so the order
// in which changes are made through different records decides what later lines print.
static const zarvo_core_api_struct_1_1 *api_1_1;
// The third table in the chain, needed for array slices and dictionary duplicates.
static const zarvo_core_api_struct_1_2 *api_1_2;


// These numbers must equal what the get_type row returns, since format_value switches on them.
// Only the types it can print are listed.
enum { TYPE_NIL = 0, TYPE_BOOL = 1, TYPE_INT = 2, TYPE_REAL = 3, TYPE_STRING = 4, TYPE_ARRAY = 19 };

// ---- Printing ----

static void say(const char *p_label, const char *p_value) {
	// Large enough for the biggest texts passed in, 1024 bytes from say_array and 1100 from
	// node_path, together with their labels. Anything longer would be cut by snprintf.
	char line[2048];
	snprintf(line, sizeof(line), "%s: %s", p_label, p_value);
	print_line(line);
}

static void say_int(const char *p_label, long long p_value) {
	char text[32];
	snprintf(text, sizeof(text), "%lld", p_value);
	say(p_label, text);
}

// Prints the text and destroys it.
static void say_text(const char *p_label, zarvo_string p_text) {
	char text[1024];
	// The characters are copied into the local buffer first, so the engine string can be destroyed
	// before the line is printed.
	text_of(&p_text, text, sizeof(text));
	destroy_text(&p_text);
	say(p_label, text);
}

// ---- Values ----

typedef void (*variant_new_nil_fn)(zarvo_variant *);
typedef void (*variant_new_bool_fn)(zarvo_variant *, zarvo_bool);
typedef void (*variant_new_int_fn)(zarvo_variant *, int64_t);
typedef void (*variant_new_real_fn)(zarvo_variant *, double);
typedef void (*variant_new_string_fn)(zarvo_variant *, const zarvo_string *);
typedef void (*variant_new_array_fn)(zarvo_variant *, const zarvo_array *);
typedef zarvo_int (*variant_get_type_fn)(const zarvo_variant *);
typedef int64_t (*variant_as_int_fn)(const zarvo_variant *);
typedef double (*variant_as_real_fn)(const zarvo_variant *);
typedef zarvo_bool (*variant_as_bool_fn)(const zarvo_variant *);
typedef zarvo_string (*variant_as_string_fn)(const zarvo_variant *);
typedef zarvo_array (*variant_as_array_fn)(const zarvo_variant *);
typedef void (*variant_destroy_fn)(zarvo_variant *);

// The record is returned by value and its ownership moves with it, so v is not destroyed here. The
// caller owes one release, directly through v_drop or by passing it to a_push, d_set or say_value.
static zarvo_variant v_int(int64_t p_value) {
	zarvo_variant v;
	ROW(variant_new_int_fn, zarvo_variant_new_int)(&v, p_value);
	return v;
}
static zarvo_variant v_real(double p_value) {
	zarvo_variant v;
	ROW(variant_new_real_fn, zarvo_variant_new_real)(&v, p_value);
	return v;
}
static zarvo_variant v_bool(int p_value) {
	zarvo_variant v;
	ROW(variant_new_bool_fn, zarvo_variant_new_bool)(&v, (zarvo_bool)p_value);
	return v;
}
static zarvo_variant v_text(const char *p_text) {
	zarvo_string text = utf8(p_text);
	zarvo_variant v;
	ROW(variant_new_string_fn, zarvo_variant_new_string)(&v, &text);
	// The variant has been built from the text by now, so the temporary string is no longer needed
	// and would leak if kept.
	destroy_text(&text);
	return v;
}
static void v_drop(zarvo_variant *p_value) {
	ROW(variant_destroy_fn, zarvo_variant_destroy)(p_value);
}

// ---- Arrays ----

typedef void (*array_new_fn)(zarvo_array *);
typedef void (*array_copy_fn)(zarvo_array *, const zarvo_array *);
// One signature for push_back, append, push_front and erase.
typedef void (*array_value_fn)(zarvo_array *, const zarvo_variant *);
typedef void (*array_set_fn)(zarvo_array *, zarvo_int, const zarvo_variant *);
typedef zarvo_variant (*array_get_fn)(const zarvo_array *, zarvo_int);
typedef zarvo_variant *(*array_index_fn)(zarvo_array *, zarvo_int);
typedef const zarvo_variant *(*array_index_const_fn)(const zarvo_array *, zarvo_int);
typedef zarvo_variant (*array_take_fn)(zarvo_array *);
typedef zarvo_variant (*array_end_fn)(const zarvo_array *);
// Used for count and also for find_last, which takes the same arguments and returns an index
// instead of a number of matches.
typedef zarvo_int (*array_count_fn)(const zarvo_array *, const zarvo_variant *);
typedef zarvo_int (*array_find_fn)(const zarvo_array *, const zarvo_variant *, zarvo_int);
typedef zarvo_bool (*array_has_fn)(const zarvo_array *, const zarvo_variant *);
typedef zarvo_bool (*array_empty_fn)(const zarvo_array *);
typedef uint32_t (*array_hash_fn)(const zarvo_array *);
typedef void (*array_insert_fn)(zarvo_array *, zarvo_int, const zarvo_variant *);
// Covers destroy, clear, invert and sort, which all take just the array.
typedef void (*array_self_fn)(zarvo_array *);
typedef void (*array_int_fn)(zarvo_array *, zarvo_int);
typedef zarvo_int (*array_size_fn)(const zarvo_array *);
typedef zarvo_int (*array_bsearch_fn)(zarvo_array *, const zarvo_variant *, zarvo_bool);
typedef zarvo_array (*array_duplicate_fn)(const zarvo_array *, zarvo_bool);
typedef zarvo_array (*array_slice_fn)(const zarvo_array *, zarvo_int, zarvo_int, zarvo_int, zarvo_bool);

static zarvo_array a_new(void) {
	zarvo_array a;
	ROW(array_new_fn, zarvo_array_new)(&a);
	return a;
}
static void a_drop(zarvo_array *p_array) {
	ROW(array_self_fn, zarvo_array_destroy)(p_array);
}
// Appends a value and destroys it.
static void a_push(zarvo_array *p_array, zarvo_variant p_value) {
	// The array keeps the value for itself, so the passed record is released right after. Callers
	// must not touch their variant again once it has gone through here.
	ROW(array_value_fn, zarvo_array_push_back)(p_array, &p_value);
	v_drop(&p_value);
}
// Counts up from 0: a_ints(3) is [0, 1, 2].
static zarvo_array a_ints(int p_count) {
	zarvo_array a = a_new();
	for (int i = 0; i < p_count; i++) {
		a_push(&a, v_int(i));
	}
	return a;
}

// Declared ahead because arrays can hold arrays: format_array calls this for each element, and
// this calls format_array for a nested one.
static size_t format_value(const zarvo_variant *p_value, char *r_out, size_t p_size);

// Returns the length of the text, so that a caller can continue right behind it. For [1, 'x'] the
// position goes 1 after the bracket, 2 after the number, 4 after the separator, 7 after the quoted
// text and 8 at the end.
static size_t format_array(const zarvo_array *p_array, char *r_out, size_t p_size) {
	size_t at = (size_t)snprintf(r_out, p_size, "[");
	const int count = ROW(array_size_fn, zarvo_array_size)(p_array);
	for (int i = 0; i < count && at < p_size; i++) {
		if (i) {
			at += (size_t)snprintf(r_out + at, p_size - at, ", ");
		}
		// The get row returns a variant of its own for each element, so it has to be dropped on
		// every pass, once its text has been written.
		zarvo_variant v = ROW(array_get_fn, zarvo_array_get)(p_array, i);
		at += format_value(&v, r_out + at, p_size - at);
		v_drop(&v);
	}
	if (at < p_size) {
		at += (size_t)snprintf(r_out + at, p_size - at, "]");
	}
	return at;
}

// The type picks the matching as_ row. Numbers and booleans come back as plain C values, but
// strings and arrays come back as records that must be released before returning.
static size_t format_value(const zarvo_variant *p_value, char *r_out, size_t p_size) {
	char text[512];
	switch (ROW(variant_get_type_fn, zarvo_variant_get_type)(p_value)) {
		case TYPE_NIL: return (size_t)snprintf(r_out, p_size, "None");
		case TYPE_BOOL: return (size_t)snprintf(r_out, p_size, ROW(variant_as_bool_fn, zarvo_variant_as_bool)(p_value) ? "True" : "False");
		case TYPE_INT: return (size_t)snprintf(r_out, p_size, "%lld", (long long)ROW(variant_as_int_fn, zarvo_variant_as_int)(p_value));
		// %.17g drops trailing zeros, so the real 1.0 prints as 1 and looks just like the integer
		// 1 in a list.
		case TYPE_REAL: return (size_t)snprintf(r_out, p_size, "%.17g", ROW(variant_as_real_fn, zarvo_variant_as_real)(p_value));
		case TYPE_STRING: {
			zarvo_string s = ROW(variant_as_string_fn, zarvo_variant_as_string)(p_value);
			// A string longer than this buffer is shortened in the output, at most 511 characters
			// being kept.
			text_of(&s, text, sizeof(text));
			destroy_text(&s);
			return (size_t)snprintf(r_out, p_size, "'%s'", text);
		}
		case TYPE_ARRAY: {
			zarvo_array a = ROW(variant_as_array_fn, zarvo_variant_as_array)(p_value);
			size_t n = format_array(&a, r_out, p_size);
			// Releases only the record obtained here; the array inside the variant stays with the
			// variant.
			a_drop(&a);
			return n;
		}
		default: return (size_t)snprintf(r_out, p_size, "?");
	}
}

static void say_array(const char *p_label, const zarvo_array *p_array) {
	char text[1024];
	format_array(p_array, text, sizeof(text));
	say(p_label, text);
}

// Prints the value and destroys it.
static void say_value(const char *p_label, zarvo_variant p_value) {
	char text[512];
	format_value(&p_value, text, sizeof(text));
	v_drop(&p_value);
	say(p_label, text);
}

static void arrays(void) {
	zarvo_array a = a_new();
	say_int("new empty", ROW(array_empty_fn, zarvo_array_empty)(&a));
	say_int("hash of empty", ROW(array_hash_fn, zarvo_array_hash)(&a));
	// The three rows are asked for an element that does not exist. Whatever variant they return is
	// printed and destroyed by say_value, like any other.
	say_value("pop_back of empty", ROW(array_take_fn, zarvo_array_pop_back)(&a));
	say_value("front of empty", ROW(array_end_fn, zarvo_array_front)(&a));
	say_value("back of empty", ROW(array_end_fn, zarvo_array_back)(&a));

	zarvo_variant value = v_int(1);
	// Calls the append row directly, because a_push goes through push_back and would leave append
	// unused.
	ROW(array_value_fn, zarvo_array_append)(&a, &value);
	v_drop(&value);
	a_push(&a, v_real(1.0));
	a_push(&a, v_text("x"));
	a_push(&a, v_int(1));
	say_array("built", &a);
	// Kept until the end of the function, as the search, insert and sort sections below all use
	// these values again.
	zarvo_variant one = v_int(1);
	zarvo_variant x = v_text("x");
	say_int("count 1", ROW(array_count_fn, zarvo_array_count)(&a, &one));
	// The integer 1 sits at 0 and 3 and the real 1.0 at 1, so starting at 1 gives 1 or 3,
	// depending on whether the two types count as equal. 4 is the size, just past the last
	// element.
	const int froms[] = { -1, 0, 1, 4 };
	char label[64];
	for (int i = 0; i < 4; i++) {
		snprintf(label, sizeof(label), "find 1 from %d", froms[i]);
		say_int(label, ROW(array_find_fn, zarvo_array_find)(&a, &one, froms[i]));
	}
	// Negative starts and starts far outside on both sides show how the backward search adjusts
	// its starting point.
	const int rfroms[] = { -1, 2, -2, 99, -99 };
	for (int i = 0; i < 5; i++) {
		snprintf(label, sizeof(label), "rfind 1 from %d", rfroms[i]);
		say_int(label, ROW(array_find_fn, zarvo_array_rfind)(&a, &one, rfroms[i]));
	}
	say_int("find_last x", ROW(array_count_fn, zarvo_array_find_last)(&a, &x));
	zarvo_variant real_one = v_real(1.0);
	zarvo_variant two = v_int(2);
	say_int("has 1.0", ROW(array_has_fn, zarvo_array_has)(&a, &real_one));
	say_int("has 2", ROW(array_has_fn, zarvo_array_has)(&a, &two));

	// A copy shares the container: its changes show through the source.
	zarvo_array shared;
	ROW(array_copy_fn, zarvo_array_new_copy)(&shared, &a);
	// The size is 4 before this call, so the index is exactly the end. Once it has grown to 5, the
	// 6 on the next line is one too far.
	ROW(array_insert_fn, zarvo_array_insert)(&shared, 4, &two);
	ROW(array_insert_fn, zarvo_array_insert)(&shared, 6, &two);
	ROW(array_insert_fn, zarvo_array_insert)(&shared, -1, &two);
	ROW(array_value_fn, zarvo_array_push_front)(&shared, &x);
	say_array("insert at size, size + 1, -1, push_front", &a);
	// erase looks for a value while remove takes an index, so the two calls can hit quite
	// different elements.
	ROW(array_value_fn, zarvo_array_erase)(&shared, &real_one);
	ROW(array_int_fn, zarvo_array_remove)(&shared, 0);
	ROW(array_int_fn, zarvo_array_remove)(&shared, 99);
	say_array("erase 1.0, remove 0 and 99", &a);
	say_value("pop_front", ROW(array_take_fn, zarvo_array_pop_front)(&shared));
	say_value("pop_back", ROW(array_take_fn, zarvo_array_pop_back)(&shared));
	ROW(array_int_fn, zarvo_array_resize)(&shared, 4);
	say_array("resize 4", &a);
	// Ends only this record. The container lives on through a, which is used further down.
	a_drop(&shared);

	// Out-of-range element rows report and answer neutrally.
	ROW(array_set_fn, zarvo_array_set)(&a, 4, &two);
	// After the resize the valid indexes are 0 to 3, so 4 is the first one outside.
	say_value("get 4", ROW(array_get_fn, zarvo_array_get)(&a, 4));
	say_int("index 4 is null", ROW(array_index_fn, zarvo_array_operator_index)(&a, 4) == NULL);
	say_int("const index -1 is null", ROW(array_index_const_fn, zarvo_array_operator_index_const)(&a, -1) == NULL);
	ROW(array_set_fn, zarvo_array_set)(&a, 3, &two);
	zarvo_variant *slot = ROW(array_index_fn, zarvo_array_operator_index)(&a, 0);
	// The slot is live storage inside the array. The old value is released first, because the
	// plain struct assignment that follows overwrites it without doing so. The new variant then
	// belongs to the array and must not be dropped here.
	v_drop(slot);
	*slot = v_text("y");
	const zarvo_variant *seen = ROW(array_index_const_fn, zarvo_array_operator_index_const)(&a, 0);
	// Compares addresses, not values: both index rows have to lead to the same element.
	say_int("const index sees the write", seen == slot);
	say_array("set 3, write through index 0", &a);
	ROW(array_self_fn, zarvo_array_clear)(&a);
	say_int("cleared size", ROW(array_size_fn, zarvo_array_size)(&a));

	// Invert, sort and binary search.
	a_push(&a, v_int(3));
	a_push(&a, v_int(1));
	a_push(&a, v_int(2));
	// Turns [3, 1, 2] into [2, 1, 3], which is still unsorted and so gives the sort below
	// something to do.
	ROW(array_self_fn, zarvo_array_invert)(&a);
	say_array("invert of three", &a);
	ROW(array_self_fn, zarvo_array_sort)(&a);
	say_array("sort", &a);
	// The search relies on the sort above. In [1, 2, 3] the places just before and just after the
	// 2 are 1 and 2, and the last argument chooses between them.
	say_int("bsearch 2 before", ROW(array_bsearch_fn, zarvo_array_bsearch)(&a, &two, 1));
	say_int("bsearch 2 after", ROW(array_bsearch_fn, zarvo_array_bsearch)(&a, &two, 0));
	a_drop(&a);

	zarvo_array mixed = a_new();
	a_push(&mixed, v_real(1.0));
	a_push(&mixed, v_int(1));
	a_push(&mixed, v_bool(1));
	// All three elements equal one as numbers, so the count shows which types the comparison lets
	// match an integer.
	say_int("count 1 in [1.0, 1, True]", ROW(array_count_fn, zarvo_array_count)(&mixed, &one));
	a_drop(&mixed);

	// Copies: a shallow one shares nested arrays, a deep one has its own.
	zarvo_array outer = a_new();
	zarvo_array inner = a_ints(1);
	zarvo_variant nested;
	// The variant refers to the same container as inner, so inner remains a way to change the
	// nested array after the variant is dropped.
	ROW(variant_new_array_fn, zarvo_variant_new_array)(&nested, &inner);
	ROW(array_value_fn, zarvo_array_push_back)(&outer, &nested);
	v_drop(&nested);
	// The last argument selects the depth, 0 for shallow and 1 for deep. Both copies must be taken
	// before the changes below, or those would already be part of them.
	zarvo_array shallow = ((array_duplicate_fn)api_1_1->zarvo_array_duplicate)(&outer, 0);
	zarvo_array deep = ((array_duplicate_fn)api_1_1->zarvo_array_duplicate)(&outer, 1);
	zarvo_variant first = ROW(array_get_fn, zarvo_array_get)(&deep, 0);
	// Yields another record for the nested container, not a separate list, so the push below
	// changes what deep holds.
	zarvo_array deep_inner = ROW(variant_as_array_fn, zarvo_variant_as_array)(&first);
	a_push(&deep_inner, v_int(7));
	a_drop(&deep_inner);
	v_drop(&first);
	// inner starts as [0]. With the 7 pushed into the deep copy, the 5 here and the 9 on the
	// shallow copy, the lines read [[0, 5]] for the source, [[0, 5], 9] for the shallow copy and
	// [[0, 7]] for the deep one.
	a_push(&inner, v_int(5));
	a_push(&shallow, v_int(9));
	say_array("source after both changes", &outer);
	say_array("shallow copy", &shallow);
	say_array("deep copy", &deep);
	a_drop(&shallow);
	a_drop(&deep);
	a_drop(&inner);
	a_drop(&outer);

	zarvo_array six = a_ints(6);
	array_slice_fn slice = (array_slice_fn)api_1_2->zarvo_array_slice;
	// Applied to the numbers 0 to 5: a plain run, a stride of 2, a backward walk, negative bounds
	// and a step of 0.
	const int slices[][3] = { { 1, 3, 1 }, { 0, 5, 2 }, { 4, 1, -1 }, { -2, -1, 1 }, { 2, 2, 0 } };
	for (int i = 0; i < 5; i++) {
		zarvo_array part = slice(&six, slices[i][0], slices[i][1], slices[i][2], 0);
		snprintf(label, sizeof(label), "slice %d %d %d", slices[i][0], slices[i][1], slices[i][2]);
		say_array(label, &part);
		a_drop(&part);
	}
	a_drop(&six);

	v_drop(&one);
	v_drop(&x);
	v_drop(&real_one);
	v_drop(&two);
}

// ---- Dictionaries ----

typedef void (*dictionary_new_fn)(zarvo_dictionary *);
typedef void (*dictionary_copy_fn)(zarvo_dictionary *, const zarvo_dictionary *);
typedef void (*dictionary_self_fn)(zarvo_dictionary *);
typedef zarvo_int (*dictionary_size_fn)(const zarvo_dictionary *);
typedef zarvo_bool (*dictionary_has_fn)(const zarvo_dictionary *, const zarvo_variant *);
typedef zarvo_bool (*dictionary_empty_fn)(const zarvo_dictionary *);
typedef zarvo_bool (*dictionary_has_all_fn)(const zarvo_dictionary *, const zarvo_array *);
typedef void (*dictionary_erase_fn)(zarvo_dictionary *, const zarvo_variant *);
typedef uint32_t (*dictionary_hash_fn)(const zarvo_dictionary *);
// Also used for the values row, which returns an array in the same way.
typedef zarvo_array (*dictionary_keys_fn)(const zarvo_dictionary *);
typedef zarvo_variant (*dictionary_get_fn)(const zarvo_dictionary *, const zarvo_variant *);
typedef void (*dictionary_set_fn)(zarvo_dictionary *, const zarvo_variant *, const zarvo_variant *);
// Used for both index rows; the const one is cast to it as well, so that its result can be
// compared with the writable slot.
typedef zarvo_variant *(*dictionary_index_fn)(zarvo_dictionary *, const zarvo_variant *);
typedef const zarvo_variant *(*dictionary_next_fn)(const zarvo_dictionary *, const zarvo_variant *);
typedef zarvo_bool (*dictionary_equal_fn)(const zarvo_dictionary *, const zarvo_dictionary *);
typedef zarvo_string (*dictionary_json_fn)(const zarvo_dictionary *);
typedef zarvo_dictionary (*dictionary_duplicate_fn)(const zarvo_dictionary *, zarvo_bool);

// Sets a key to a value and destroys both.
static void d_set(zarvo_dictionary *p_dictionary, zarvo_variant p_key, zarvo_variant p_value) {
	// The dictionary keeps both for itself, so the two records can be released at once. This is
	// what lets callers build the key and the value inside the call.
	ROW(dictionary_set_fn, zarvo_dictionary_set)(p_dictionary, &p_key, &p_value);
	v_drop(&p_key);
	v_drop(&p_value);
}

static void say_keys(const char *p_label, const zarvo_dictionary *p_dictionary) {
	// The row builds an array that belongs to this function, hence the drop after printing.
	zarvo_array keys = ROW(dictionary_keys_fn, zarvo_dictionary_keys)(p_dictionary);
	say_array(p_label, &keys);
	a_drop(&keys);
}

static void dictionaries(void) {
	zarvo_dictionary d;
	ROW(dictionary_new_fn, zarvo_dictionary_new)(&d);
	say_int("dictionary hash of empty", ROW(dictionary_hash_fn, zarvo_dictionary_hash)(&d));
	say_text("json of empty", ROW(dictionary_json_fn, zarvo_dictionary_to_json)(&d));
	// A null key asks for the first key, and a null answer means there is none.
	say_int("next of empty is null", ROW(dictionary_next_fn, zarvo_dictionary_next)(&d, NULL) == NULL);
	d_set(&d, v_text("b"), v_int(1));
	d_set(&d, v_text("a"), v_text("x"));
	zarvo_array list = a_new();
	a_push(&list, v_real(1.5));
	a_push(&list, v_bool(1));
	zarvo_variant nil;
	ROW(variant_new_nil_fn, zarvo_variant_new_nil)(&nil);
	// a_push destroys nil, so it gets no release of its own.
	a_push(&list, nil);
	zarvo_variant list_value;
	ROW(variant_new_array_fn, zarvo_variant_new_array)(&list_value, &list);
	// list_value still holds the container, so dropping this record does not lose the list. d_set
	// then consumes list_value, and nothing remains to be released.
	a_drop(&list);
	d_set(&d, v_text("c"), list_value);
	say_text("json", ROW(dictionary_json_fn, zarvo_dictionary_to_json)(&d));

	zarvo_variant z = v_text("z");
	say_value("get of absent z", ROW(dictionary_get_fn, zarvo_dictionary_get)(&d, &z));
	// Checked together with has, to show whether merely reading an absent key has added it.
	say_int("size after", ROW(dictionary_size_fn, zarvo_dictionary_size)(&d));
	say_int("has z", ROW(dictionary_has_fn, zarvo_dictionary_has)(&d, &z));
	// The keys went in as b, a, c. Setting b once more replaces its value, and the key line shows
	// whether its place changes too.
	d_set(&d, v_text("b"), v_int(2));
	say_keys("keys after setting b again", &d);
	zarvo_variant b = v_text("b");
	ROW(dictionary_erase_fn, zarvo_dictionary_erase)(&d, &b);
	// The second erase meets a key that is already gone.
	ROW(dictionary_erase_fn, zarvo_dictionary_erase)(&d, &b);
	// As b was erased first, this is a new entry: in insertion order the keys become a, c, b.
	d_set(&d, v_text("b"), v_int(3));
	say_keys("keys after erase and set", &d);
	zarvo_array values = ((dictionary_keys_fn)api->zarvo_dictionary_values)(&d);
	say_array("values", &values);
	a_drop(&values);

	// The key walk, through index rows that add what they do not find.
	const zarvo_variant *key = ROW(dictionary_next_fn, zarvo_dictionary_next)(&d, NULL);
	char walk[256] = "";
	size_t at = 0;
	while (key) {
		// key points into the dictionary and is not owned here, so it is not dropped, and the
		// dictionary must stay unchanged while the walk is under way.
		at += format_value(key, walk + at, sizeof(walk) - at);
		at += (size_t)snprintf(walk + at, sizeof(walk) - at, " ");
		// The current key serves as the position: passing it back yields the following one, until
		// null ends the loop.
		key = ROW(dictionary_next_fn, zarvo_dictionary_next)(&d, key);
	}
	say("walk", walk);
	zarvo_variant q = v_text("q");
	// An unknown key gives the same null as the end of a walk, so a caller cannot tell the two
	// apart.
	say_int("next of unknown is null", ROW(dictionary_next_fn, zarvo_dictionary_next)(&d, &q) == NULL);
	zarvo_variant *slot = ROW(dictionary_index_fn, zarvo_dictionary_operator_index)(&d, &q);
	// There were three keys, a, c and b, so an added q makes the size 4.
	say_int("index of absent q adds", ROW(dictionary_size_fn, zarvo_dictionary_size)(&d));
	// The value created by the lookup is released before being overwritten, and the new one passes
	// to the dictionary, as with the array slot in arrays.
	v_drop(slot);
	*slot = v_int(4);
	// q exists by now, so this lookup only has to find it, and the address must be that of the
	// slot just written.
	zarvo_variant *again = ((dictionary_index_fn)api->zarvo_dictionary_operator_index_const)(&d, &q);
	say_int("const index finds the same value", again == slot);

	zarvo_array wanted = a_new();
	a_push(&wanted, v_text("a"));
	a_push(&wanted, v_text("q"));
	say_int("has_all a q", ((dictionary_has_all_fn)api->zarvo_dictionary_has_all)(&d, &wanted));
	a_push(&wanted, v_text("nope"));
	say_int("has_all a q nope", ((dictionary_has_all_fn)api->zarvo_dictionary_has_all)(&d, &wanted));
	a_drop(&wanted);

	// Copies share: identity, not content, makes two records equal.
	zarvo_dictionary same;
	ROW(dictionary_copy_fn, zarvo_dictionary_new_copy)(&same, &d);
	// Has to be taken before the clear below: same shares its container with d, so clearing it
	// empties d as well, while this duplicate keeps its entries.
	zarvo_dictionary dup = ((dictionary_duplicate_fn)api_1_2->zarvo_dictionary_duplicate)(&d, 1);
	say_int("copy is equal", ROW(dictionary_equal_fn, zarvo_dictionary_operator_equal)(&d, &same));
	say_int("duplicate is equal", ROW(dictionary_equal_fn, zarvo_dictionary_operator_equal)(&d, &dup));
	ROW(dictionary_self_fn, zarvo_dictionary_clear)(&same);
	say_int("size after clearing the copy", ROW(dictionary_size_fn, zarvo_dictionary_size)(&d));
	say_int("empty after clearing the copy", ((dictionary_empty_fn)api->zarvo_dictionary_empty)(&d));
	say_text("duplicate json", ROW(dictionary_json_fn, zarvo_dictionary_to_json)(&dup));
	// Each of the three records needs its own destroy, even though d and same refer to one
	// container.
	ROW(dictionary_self_fn, zarvo_dictionary_destroy)(&dup);
	ROW(dictionary_self_fn, zarvo_dictionary_destroy)(&same);
	ROW(dictionary_self_fn, zarvo_dictionary_destroy)(&d);
	v_drop(&z);
	v_drop(&b);
	v_drop(&q);
}

// ---- Node paths ----

typedef void (*node_path_new_fn)(zarvo_node_path *, const zarvo_string *);
typedef void (*node_path_copy_fn)(zarvo_node_path *, const zarvo_node_path *);
typedef void (*node_path_destroy_fn)(zarvo_node_path *);
typedef zarvo_string (*node_path_text_fn)(const zarvo_node_path *);
typedef zarvo_bool (*node_path_bool_fn)(const zarvo_node_path *);
typedef zarvo_int (*node_path_count_fn)(const zarvo_node_path *);
typedef zarvo_string (*node_path_at_fn)(const zarvo_node_path *, zarvo_int);
typedef zarvo_bool (*node_path_equal_fn)(const zarvo_node_path *, const zarvo_node_path *);

// Parses the text into a path and collects its parts in one line, then checks a copy. Every string
// a row returns is copied into a local buffer and destroyed at once, so s can be reused
// throughout.
static void node_path(const char *p_text) {
	zarvo_string text = utf8(p_text);
	zarvo_node_path path;
	ROW(node_path_new_fn, zarvo_node_path_new)(&path, &text);
	destroy_text(&text);
	char line[1024];
	char part[128];
	size_t at = 0;
	zarvo_string s = ROW(node_path_text_fn, zarvo_node_path_as_string)(&path);
	text_of(&s, part, sizeof(part));
	destroy_text(&s);
	at += (size_t)snprintf(line + at, sizeof(line) - at, "'%s' empty %d absolute %d names", part,
			ROW(node_path_bool_fn, zarvo_node_path_is_empty)(&path), ROW(node_path_bool_fn, zarvo_node_path_is_absolute)(&path));
	const int names = ROW(node_path_count_fn, zarvo_node_path_get_name_count)(&path);
	// Runs one step past the last name, so the answer for an index outside the path is printed
	// too. Node/Child:position:x has the names Node and Child, and index 2 is the extra one.
	for (int i = 0; i <= names; i++) {
		s = ROW(node_path_at_fn, zarvo_node_path_get_name)(&path, i);
		text_of(&s, part, sizeof(part));
		destroy_text(&s);
		at += (size_t)snprintf(line + at, sizeof(line) - at, " '%s'", part);
	}
	at += (size_t)snprintf(line + at, sizeof(line) - at, " subnames");
	const int subnames = ROW(node_path_count_fn, zarvo_node_path_get_subname_count)(&path);
	// One step too far again: after position and x, index 2 asks for a subname that is not there.
	for (int i = 0; i <= subnames; i++) {
		s = ROW(node_path_at_fn, zarvo_node_path_get_subname)(&path, i);
		text_of(&s, part, sizeof(part));
		destroy_text(&s);
		at += (size_t)snprintf(line + at, sizeof(line) - at, " '%s'", part);
	}
	s = ROW(node_path_text_fn, zarvo_node_path_get_concatenated_subnames)(&path);
	text_of(&s, part, sizeof(part));
	destroy_text(&s);
	snprintf(line + at, sizeof(line) - at, " joined '%s'", part);
	// The buffer changes its role from value to label here, which is possible only because its
	// last value has already been written into line.
	snprintf(part, sizeof(part), "path %s", p_text);
	say(part, line);

	// A copy is equal and outlives its source.
	zarvo_node_path copy;
	ROW(node_path_copy_fn, zarvo_node_path_new_copy)(&copy, &path);
	// Has to be computed while both records are alive, since path is destroyed on the next line.
	const int equal = ROW(node_path_equal_fn, zarvo_node_path_operator_equal)(&copy, &path);
	ROW(node_path_destroy_fn, zarvo_node_path_destroy)(&path);
	s = ROW(node_path_text_fn, zarvo_node_path_as_string)(&copy);
	// line has been printed, so it can take the text of the copy.
	text_of(&s, line, sizeof(line));
	destroy_text(&s);
	snprintf(part, sizeof(part), "copy of %s", p_text);
	char both[1100];
	snprintf(both, sizeof(both), "%d '%s'", equal, line);
	say(part, both);
	ROW(node_path_destroy_fn, zarvo_node_path_destroy)(&copy);
}

// The tables are stored in this order because each one is found through the next field of the one
// before. The caller must pass a table with both extensions chained, as the links are followed
// without a check.
ZVN_EXPORT void zvn_container_rows_run(const zarvo_core_api_struct *p_api) {
	api = p_api;
	api_1_1 = (const zarvo_core_api_struct_1_1 *)api->next;
	api_1_2 = (const zarvo_core_api_struct_1_2 *)api_1_1->next;
	arrays();
	dictionaries();
	// The three inputs are a relative path with two subnames, an absolute one, and an empty text,
	// for which the part loops still make their one extra request.
	node_path("Node/Child:position:x");
	node_path("/root/a:b:c");
	node_path("");
}
