/*
 * Reaches the engine's string functions through untyped table rows, each cast to its real
 * signature by ROW. The including library has to set api before it calls a helper, since the
 * helpers all go through it. A text made by utf8 is the caller's until destroy_text; print_line
 * does that whole round itself.
 */
#ifndef ZVN_ROWS_TEXT_H
#define ZVN_ROWS_TEXT_H

// What the row-driving test libraries share: the table they were handed, and texts made,
// read back and printed through its rows.

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "zarvo_native_api.h"

#define ZVN_EXPORT __attribute__((visibility("default")))

static const zarvo_core_api_struct *api;

#define ROW(m_type, m_name) ((m_type)api->m_name)

typedef zarvo_string (*string_from_utf8_fn)(const char *);
typedef void (*string_destroy_fn)(zarvo_string *);
typedef void (*string_copy_fn)(zarvo_string *, const zarvo_string *);
typedef zarvo_char_string (*string_utf8_fn)(const zarvo_string *);
typedef const char *(*char_string_data_fn)(const zarvo_char_string *);
typedef void (*char_string_destroy_fn)(zarvo_char_string *);
typedef void (*print_fn)(const zarvo_string *);

static zarvo_string utf8(const char *p_text) {
	return ROW(string_from_utf8_fn, zarvo_string_from_utf8)(p_text);
}

static void destroy_text(zarvo_string *p_text) {
	ROW(string_destroy_fn, zarvo_string_destroy)(p_text);
}

// Cuts the text to p_size - 1 bytes plus the terminator: size 4 turns "hello" into "hel". The copy
// comes before the destroy because the data belongs to bytes.
static void text_of(const zarvo_string *p_text, char *r_out, size_t p_size) {
	zarvo_char_string bytes = ROW(string_utf8_fn, zarvo_string_utf8)(p_text);
	snprintf(r_out, p_size, "%s", ROW(char_string_data_fn, zarvo_char_string_get_data)(&bytes));
	ROW(char_string_destroy_fn, zarvo_char_string_destroy)(&bytes);
}

static void print_line(const char *p_line) {
	zarvo_string text = utf8(p_line);
	ROW(print_fn, zarvo_print)(&text);
	destroy_text(&text);
}

#endif // ZVN_ROWS_TEXT_H
