// A native library that drives the seven pooled array families and their accesses the
// way a library written in C does, reaching each family's rows by their place in the
// table (sixteen rows per family, four per access group), and prints what it sees, one
// "kind what: value" line each, through the engine's zarvo_print.

#include "zvn_rows_text.h"

// The order is the order of the families in the API table, because family_row and access_row
// multiply by these values. KINDS is the count and sizes the per-kind arrays.
enum { BYTE, INT, REAL, STRING, VECTOR2, VECTOR3, COLOR, KINDS };
static const char *const kind_names[KINDS] = { "byte", "int", "real", "string", "vector2", "vector3", "color" };

// Each value is a row's offset inside its family's block of sixteen, so the order must follow the
// table exactly. A swapped pair would call a row through the wrong signature.
enum { NEW, NEW_COPY, NEW_WITH_ARRAY, APPEND, APPEND_ARRAY, INSERT, INVERT, PUSH_BACK, REMOVE, RESIZE, READ, WRITE, SET, GET, SIZE, DESTROY };
enum { ACCESS_COPY, ACCESS_PTR, ACCESS_ASSIGN, ACCESS_DESTROY };

// Every pooled array record is one pointer: one storage type serves all seven.
typedef zarvo_pool_byte_array Pool;
typedef void Access;

// Indexes the table as one flat run of rows starting at the first byte array row. SET (12) for INT
// (1) is row 16 * 1 + 12 = 28 from there.
static zarvo_api_row family_row(int p_kind, int p_op) {
	return (&api->zarvo_pool_byte_array_new)[16 * p_kind + p_op];
}
// Read and write accesses form two separate runs, each with four rows per kind. ACCESS_ASSIGN (2)
// for COLOR (6) is row 4 * 6 + 2 = 26 of the chosen run.
static zarvo_api_row access_row(int p_kind, int p_write, int p_op) {
	const zarvo_api_row *first = p_write ? &api->zarvo_pool_byte_array_write_access_copy : &api->zarvo_pool_byte_array_read_access_copy;
	return first[4 * p_kind + p_op];
}

// ---- Printing ----

static void say(const char *p_kind, const char *p_label, const char *p_value) {
	char line[2048];
	snprintf(line, sizeof(line), "%s %s: %s", p_kind, p_label, p_value);
	print_line(line);
}

// ---- Elements ----

typedef union Elem {
	// Which member is live depends on the kind passed alongside. For STRING the element owns its
	// text and must go through drop exactly once; the other kinds own nothing.
	uint8_t byte;
	int32_t i;
	float real;
	zarvo_string text;
	float v[4];
} Elem;

// The k-th sample element of a kind.
static Elem make(int p_kind, int p_k) {
	Elem e;
	// Clears the bytes the chosen kind does not set, so none of them is left indeterminate.
	memset(&e, 0, sizeof(e));
	char text[32];
	switch (p_kind) {
		// The cast wraps modulo 256: sample 5 is 250, but sample 9 is 450 and becomes 194.
		case BYTE: e.byte = (uint8_t)(p_k * 50); break;
		case INT: e.i = p_k * 1000 - 1; break;
		// The sum is done in double and then narrowed, so sample 1 prints as 1.10000002 rather
		// than 1.1.
		case REAL: e.real = (float)(p_k + 0.1); break;
		case STRING:
			snprintf(text, sizeof(text), "s%d", p_k);
			e.text = utf8(text);
			break;
		case VECTOR2: e.v[0] = (float)p_k; e.v[1] = p_k / 4.0f; break;
		case VECTOR3: e.v[0] = (float)p_k; e.v[1] = (float)-p_k; e.v[2] = 0.5f; break;
		case COLOR: e.v[0] = p_k / 8.0f; e.v[1] = 0.25f; e.v[2] = 0; e.v[3] = 1; break;
	}
	return e;
}

static void drop(int p_kind, Elem *p_elem) {
	if (p_kind == STRING) {
		destroy_text(&p_elem->text);
	}
}

static void format(int p_kind, const Elem *p_elem, char *r_out, size_t p_size) {
	switch (p_kind) {
		case BYTE: snprintf(r_out, p_size, "%d", p_elem->byte); break;
		case INT: snprintf(r_out, p_size, "%d", p_elem->i); break;
		// Nine significant digits are enough to tell two different float values apart, so a
		// changed bit shows in the output.
		case REAL: snprintf(r_out, p_size, "%.9g", p_elem->real); break;
		case STRING: text_of(&p_elem->text, r_out, p_size); break;
		case VECTOR2: snprintf(r_out, p_size, "(%.9g, %.9g)", p_elem->v[0], p_elem->v[1]); break;
		case VECTOR3: snprintf(r_out, p_size, "(%.9g, %.9g, %.9g)", p_elem->v[0], p_elem->v[1], p_elem->v[2]); break;
		case COLOR: snprintf(r_out, p_size, "(%.9g, %.9g, %.9g, %.9g)", p_elem->v[0], p_elem->v[1], p_elem->v[2], p_elem->v[3]); break;
	}
}

static size_t elem_size(int p_kind) {
	static const size_t sizes[KINDS] = { 1, 4, 4, 8, 8, 12, 16 };
	return sizes[p_kind];
}

// ---- The rows, called with each kind's own signature ----

static void with_elem(int p_kind, int p_op, Pool *p_self, const Elem *p_elem) {
	// The table holds untyped rows, so each must be cast back to its real signature: a byte, an
	// integer and a real are passed by value, and the calling convention may put them in different
	// registers. The remaining kinds go by pointer, and the address of the union is also the
	// address of its live member.
	zarvo_api_row row = family_row(p_kind, p_op);
	switch (p_kind) {
		case BYTE: ((void (*)(Pool *, uint8_t))row)(p_self, p_elem->byte); break;
		case INT: ((void (*)(Pool *, zarvo_int))row)(p_self, p_elem->i); break;
		case REAL: ((void (*)(Pool *, zarvo_real))row)(p_self, p_elem->real); break;
		default: ((void (*)(Pool *, const void *))row)(p_self, p_elem); break;
	}
}

static zarvo_error insert(int p_kind, Pool *p_self, zarvo_int p_pos, const Elem *p_elem) {
	zarvo_api_row row = family_row(p_kind, INSERT);
	switch (p_kind) {
		case BYTE: return ((zarvo_error(*)(Pool *, zarvo_int, uint8_t))row)(p_self, p_pos, p_elem->byte);
		case INT: return ((zarvo_error(*)(Pool *, zarvo_int, zarvo_int))row)(p_self, p_pos, p_elem->i);
		case REAL: return ((zarvo_error(*)(Pool *, zarvo_int, zarvo_real))row)(p_self, p_pos, p_elem->real);
		default: return ((zarvo_error(*)(Pool *, zarvo_int, const void *))row)(p_self, p_pos, p_elem);
	}
}

static void set(int p_kind, Pool *p_self, zarvo_int p_index, const Elem *p_elem) {
	zarvo_api_row row = family_row(p_kind, SET);
	switch (p_kind) {
		case BYTE: ((void (*)(Pool *, zarvo_int, uint8_t))row)(p_self, p_index, p_elem->byte); break;
		case INT: ((void (*)(Pool *, zarvo_int, zarvo_int))row)(p_self, p_index, p_elem->i); break;
		case REAL: ((void (*)(Pool *, zarvo_int, zarvo_real))row)(p_self, p_index, p_elem->real); break;
		default: ((void (*)(Pool *, zarvo_int, const void *))row)(p_self, p_index, p_elem); break;
	}
}

static Elem get(int p_kind, const Pool *p_self, zarvo_int p_index) {
	zarvo_api_row row = family_row(p_kind, GET);
	Elem e;
	memset(&e, 0, sizeof(e));
	switch (p_kind) {
		case BYTE: e.byte = ((uint8_t(*)(const Pool *, zarvo_int))row)(p_self, p_index); break;
		case INT: e.i = ((zarvo_int(*)(const Pool *, zarvo_int))row)(p_self, p_index); break;
		case REAL: e.real = ((zarvo_real(*)(const Pool *, zarvo_int))row)(p_self, p_index); break;
		// The row returns the string by value, so the caller of get now owns it and has to drop
		// the element.
		case STRING: e.text = ((zarvo_string(*)(const Pool *, zarvo_int))row)(p_self, p_index); break;
		case VECTOR2: {
			zarvo_vector2 v = ((zarvo_vector2(*)(const Pool *, zarvo_int))row)(p_self, p_index);
			// The vector records expose just opaque bytes; copying them over the float array makes
			// the components readable for format.
			memcpy(e.v, v._opaque, sizeof(v));
		} break;
		case VECTOR3: {
			zarvo_vector3 v = ((zarvo_vector3(*)(const Pool *, zarvo_int))row)(p_self, p_index);
			memcpy(e.v, v._opaque, sizeof(v));
		} break;
		case COLOR: {
			zarvo_color v = ((zarvo_color(*)(const Pool *, zarvo_int))row)(p_self, p_index);
			memcpy(e.v, v._opaque, sizeof(v));
		} break;
	}
	return e;
}

static void op(int p_kind, int p_op, Pool *p_self) {
	((void (*)(Pool *))family_row(p_kind, p_op))(p_self);
}
static void op2(int p_kind, int p_op, Pool *p_self, const Pool *p_other) {
	((void (*)(Pool *, const Pool *))family_row(p_kind, p_op))(p_self, p_other);
}
static zarvo_int size(int p_kind, const Pool *p_self) {
	return ((zarvo_int(*)(const Pool *))family_row(p_kind, SIZE))(p_self);
}
static zarvo_error resize(int p_kind, Pool *p_self, zarvo_int p_size) {
	return ((zarvo_error(*)(Pool *, zarvo_int))family_row(p_kind, RESIZE))(p_self, p_size);
}
static void removed(int p_kind, Pool *p_self, zarvo_int p_index) {
	((void (*)(Pool *, zarvo_int))family_row(p_kind, REMOVE))(p_self, p_index);
}
// The access has to be closed through close_access with the same kind and p_write flag, since read
// and write accesses have different destroy rows.
static Access *open_access(int p_kind, int p_write, Pool *p_self) {
	return ((Access * (*)(Pool *)) family_row(p_kind, p_write ? WRITE : READ))(p_self);
}
static Access *access_copy(int p_kind, int p_write, Access *p_access) {
	return ((Access * (*)(Access *)) access_row(p_kind, p_write, ACCESS_COPY))(p_access);
}
static void *access_ptr(int p_kind, int p_write, Access *p_access) {
	return ((void *(*)(Access *))access_row(p_kind, p_write, ACCESS_PTR))(p_access);
}
static void access_assign(int p_kind, int p_write, Access *p_access, Access *p_other) {
	((void (*)(Access *, Access *))access_row(p_kind, p_write, ACCESS_ASSIGN))(p_access, p_other);
}
static void close_access(int p_kind, int p_write, Access *p_access) {
	((void (*)(Access *))access_row(p_kind, p_write, ACCESS_DESTROY))(p_access);
}

// "[e0, e1, ...]", read through get.
static void list(int p_kind, const Pool *p_self, char *r_out, size_t p_size) {
	size_t at = (size_t)snprintf(r_out, p_size, "[");
	const int count = size(p_kind, p_self);
	// snprintf returns the length it wanted, even when it truncated, so at can pass p_size. The
	// test on at stops the loop before p_size - at wraps around to a huge size; the closing
	// bracket is guarded the same way.
	for (int i = 0; i < count && at < p_size; i++) {
		Elem e = get(p_kind, p_self, i);
		char one[128];
		format(p_kind, &e, one, sizeof(one));
		drop(p_kind, &e);
		at += (size_t)snprintf(r_out + at, p_size - at, "%s%s", i ? ", " : "", one);
	}
	if (at < p_size) {
		snprintf(r_out + at, p_size - at, "]");
	}
}

static void say_list(int p_kind, const char *p_label, const Pool *p_self) {
	char text[1024];
	list(p_kind, p_self, text, sizeof(text));
	say(kind_names[p_kind], p_label, text);
}

static void say_ints(int p_kind, const char *p_label, int p_count, const int *p_values, const Pool *p_self) {
	char text[1200];
	size_t at = 0;
	for (int i = 0; i < p_count; i++) {
		// Puts the result codes in front of the list, so one output line shows both what the calls
		// returned and what the array holds afterwards.
		at += (size_t)snprintf(text + at, sizeof(text) - at, "%d ", p_values[i]);
	}
	list(p_kind, p_self, text + at, sizeof(text) - at);
	say(kind_names[p_kind], p_label, text);
}

// Appends sample element k.
static void push(int p_kind, int p_op, Pool *p_self, int p_k) {
	Elem e = make(p_kind, p_k);
	with_elem(p_kind, p_op, p_self, &e);
	// Releases this function's own text; the array's element is a separate matter for the row that
	// was called.
	drop(p_kind, &e);
}

// Stores sample element k at index 0 through a write access's pointer, as C code does.
static void poke_first(int p_kind, Access *p_write, int p_k) {
	uint8_t *at = (uint8_t *)access_ptr(p_kind, 1, p_write);
	Elem e = make(p_kind, p_k);
	if (p_kind == STRING) {
		// The slot already holds a live string, so it is destroyed before a new copy is
		// constructed in place. A plain memcpy would leak the old text and leave the slot sharing
		// a reference that the drop below gives up.
		destroy_text((zarvo_string *)at);
		ROW(string_copy_fn, zarvo_string_new_copy)((zarvo_string *)at, &e.text);
	} else {
		// Union members all start at offset 0, so the first elem_size bytes are the value: 12 of
		// the 16 float bytes for VECTOR3, for instance.
		memcpy(at, &e, elem_size(p_kind));
	}
	drop(p_kind, &e);
}

// One array, self, is carried through the whole script, and each step starts from what the
// previous one left. Adding, removing or reordering a step therefore changes the lines printed
// after it.
static void family(int p_kind) {
	const char *name = kind_names[p_kind];
	char text[64];
	Pool self;
	op(p_kind, NEW, &self);
	snprintf(text, sizeof(text), "%d", size(p_kind, &self));
	say(name, "new size", text);
	Access *empty = open_access(p_kind, 0, &self);
	snprintf(text, sizeof(text), "%d", access_ptr(p_kind, 0, empty) == NULL);
	say(name, "empty read is null", text);
	close_access(p_kind, 0, empty);

	push(p_kind, APPEND, &self, 1);
	push(p_kind, PUSH_BACK, &self, 2);
	push(p_kind, APPEND, &self, 3);
	say_list(p_kind, "three", &self);

	Elem four = make(p_kind, 4);
	int codes[4];
	// With three elements in the array, -1 lies below the valid positions and 4 and 5 lie past the
	// end. Position 3, tried next, equals the size and means insertion at the end.
	codes[0] = insert(p_kind, &self, -1, &four);
	codes[1] = insert(p_kind, &self, 4, &four);
	codes[2] = insert(p_kind, &self, 5, &four);
	say_ints(p_kind, "insert -1 4 5", 3, codes, &self);
	codes[0] = insert(p_kind, &self, 3, &four);
	say_ints(p_kind, "insert at size", 1, codes, &self);
	drop(p_kind, &four);

	push(p_kind, PUSH_BACK, &self, 5);
	// If just the insert at 3 took effect, the push above brings the array to five elements, so
	// indices 5 and -1 are the nearest ones outside it on either side.
	Elem nine = make(p_kind, 9);
	set(p_kind, &self, 5, &nine);
	set(p_kind, &self, -1, &nine);
	say_list(p_kind, "set 5 and -1", &self);

	// A copy shares until one of them is written.
	Pool copy;
	op2(p_kind, NEW_COPY, &copy, &self);
	set(p_kind, &copy, 0, &nine);
	drop(p_kind, &nine);
	say_list(p_kind, "copy after set", &copy);
	say_list(p_kind, "its source", &self);
	op(p_kind, DESTROY, &copy);

	// A write access taken while the block is shared makes it private first.
	Pool shared;
	// The copy has to exist before the write access is opened; otherwise the block would not be
	// shared and the step would test nothing.
	op2(p_kind, NEW_COPY, &shared, &self);
	Access *w = open_access(p_kind, 1, &self);
	poke_first(p_kind, w, 8);
	close_access(p_kind, 1, w);
	say_list(p_kind, "written", &self);
	say_list(p_kind, "its copy", &shared);
	op(p_kind, DESTROY, &shared);

	op(p_kind, INVERT, &self);
	say_list(p_kind, "invert", &self);
	removed(p_kind, &self, 0);
	// After one removal from five elements, index 4 is one past the last.
	removed(p_kind, &self, 4);
	removed(p_kind, &self, -1);
	say_list(p_kind, "remove 0 4 -1", &self);

	// Resizing is refused while an access is alive, and works again once it is gone.
	codes[0] = resize(p_kind, &self, -1);
	Access *r = open_access(p_kind, 0, &self);
	codes[1] = resize(p_kind, &self, 6);
	// Asks for the size the array already has, to tell a resize that changes nothing from the real
	// one above while the read is open.
	codes[2] = resize(p_kind, &self, size(p_kind, &self));
	// This row returns no code, so the list printed below is the one place where its effect can
	// show.
	push(p_kind, PUSH_BACK, &self, 7);
	close_access(p_kind, 0, r);
	codes[3] = resize(p_kind, &self, 6);
	say_ints(p_kind, "resize -1, under a read, after", 4, codes, &self);

	// Growth under a write access changes nothing.
	Pool other;
	// Taken before the write access opens, so that APPEND_ARRAY has a separate source while self
	// is locked.
	op2(p_kind, NEW_COPY, &other, &self);
	w = open_access(p_kind, 1, &self);
	push(p_kind, PUSH_BACK, &self, 7);
	push(p_kind, APPEND, &self, 7);
	Elem seven = make(p_kind, 7);
	// Of the five calls made under the write access, insert alone returns a code; the others are
	// judged by the list printed once the access is closed.
	codes[0] = insert(p_kind, &self, 0, &seven);
	drop(p_kind, &seven);
	op2(p_kind, APPEND_ARRAY, &self, &other);
	removed(p_kind, &self, 0);
	close_access(p_kind, 1, w);
	say_ints(p_kind, "growth under a write", 1, codes, &self);
	op(p_kind, DESTROY, &other);

	// Shrinks the array first to keep the result short. Source and target are the same record in
	// the next call, so growing the target also affects what is being read: [x, y] should become
	// [x, y, x, y].
	resize(p_kind, &self, 2);
	op2(p_kind, APPEND_ARRAY, &self, &self);
	say_list(p_kind, "append to itself", &self);

	// Far outside the array, so this prints whatever the row answers for a bad index. A string
	// answer is still an owned value and is dropped like any other.
	Elem out = get(p_kind, &self, 99);
	format(p_kind, &out, text, sizeof(text));
	drop(p_kind, &out);
	say(name, "get 99", text);

	// Assignment moves one lock from the old block to the new one; on the same block it
	// changes nothing.
	Pool a;
	op(p_kind, NEW, &a);
	push(p_kind, APPEND, &a, 1);
	Access *on_a = open_access(p_kind, 0, &a);
	Access *on_self = open_access(p_kind, 0, &self);
	// From here on_a refers to the block of self. The two resizes that follow probe both sides: a
	// should be free again, while self is held.
	access_assign(p_kind, 0, on_a, on_self);
	codes[0] = resize(p_kind, &a, 3);
	codes[1] = resize(p_kind, &self, 3);
	// Three accesses now hold the block of self: on_a, on_self and twin. Each needs its own close,
	// and equal element pointers show that they look at the same block.
	Access *twin = access_copy(p_kind, 0, on_a);
	codes[2] = access_ptr(p_kind, 0, twin) == access_ptr(p_kind, 0, on_self);
	access_assign(p_kind, 0, twin, on_self);
	close_access(p_kind, 0, on_a);
	close_access(p_kind, 0, on_self);
	// Two of the three are closed, but twin is still open, so this checks that a copy holds a lock
	// of its own. The same resize is repeated once twin is gone.
	codes[3] = resize(p_kind, &self, 3);
	close_access(p_kind, 0, twin);
	int last = resize(p_kind, &self, 3);
	say_ints(p_kind, "assign moves the lock", 4, codes, &a);
	say_ints(p_kind, "last access gone", 1, &last, &self);
	op(p_kind, DESTROY, &a);

	// The same for write accesses: a copy shares the element pointer.
	w = open_access(p_kind, 1, &self);
	Access *w2 = access_copy(p_kind, 1, w);
	codes[0] = access_ptr(p_kind, 1, w2) == access_ptr(p_kind, 1, w);
	access_assign(p_kind, 1, w2, w);
	close_access(p_kind, 1, w);
	// The original is closed and its copy w2 is not, so this code and the next one show the lock
	// lasting until the second close.
	codes[1] = resize(p_kind, &self, 1);
	close_access(p_kind, 1, w2);
	codes[2] = resize(p_kind, &self, 1);
	say_ints(p_kind, "write copies", 3, codes, &self);

	op(p_kind, DESTROY, &self);
}

typedef void (*array_new_fn)(zarvo_array *);
typedef void (*array_destroy_fn)(zarvo_array *);
typedef void (*array_append_fn)(zarvo_array *, const zarvo_variant *);
typedef void (*variant_destroy_fn)(zarvo_variant *);

// Each family built from the same engine array, as the engine converts its elements.
static void from_array(const zarvo_array *p_source) {
	for (int kind = 0; kind < KINDS; kind++) {
		// Left uninitialized because the row constructs it in place, as NEW and NEW_COPY do
		// elsewhere; the matching DESTROY comes at the end of each round.
		Pool pool;
		((void (*)(Pool *, const zarvo_array *))family_row(kind, NEW_WITH_ARRAY))(&pool, p_source);
		say_list(kind, "from array", &pool);
		op(kind, DESTROY, &pool);
	}
}

ZVN_EXPORT void zvn_pool_rows_run(const zarvo_core_api_struct *p_api, const zarvo_array *p_source) {
	// Has to come first: family_row and access_row find their rows through this pointer.
	api = p_api;
	for (int kind = 0; kind < KINDS; kind++) {
		family(kind);
	}
	from_array(p_source);
}

// Keeps an access alive past its array's last record, for the lifetime checks.
ZVN_EXPORT float zvn_pool_rows_outlive(const zarvo_core_api_struct *p_api) {
	// Set here as well, so this check does not depend on zvn_pool_rows_run having been called.
	api = p_api;
	Pool pool;
	op(REAL, NEW, &pool);
	Elem e = make(REAL, 2);
	with_elem(REAL, APPEND, &pool, &e);
	Access *r = open_access(REAL, 0, &pool);
	// Destroys the array's one record while r is still open, leaving the access as what keeps the
	// elements alive.
	op(REAL, DESTROY, &pool);
	// The value is copied out before the close, because the pointer belongs to the access. Sample
	// 2 was appended, so the result should be 2.1 as a float.
	float kept = *(const float *)access_ptr(REAL, 0, r);
	close_access(REAL, 0, r);
	return kept;
}
