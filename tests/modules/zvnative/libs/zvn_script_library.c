// A native script library for the native script tests. Its native-script entry registers
// a small set of classes through the native script rows and logs, one line each to the
// file named by ZVN_TEST_LOG, every free function the engine calls ("free <what>") and
// its entries ("free <what> <library>" for frees; "init", "script_init", "script_terminate" with the path). Its frame and
// thread entries count their calls, read back through zvn_script_counts.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zarvo_native_api.h"

#define ZVN_EXPORT __attribute__((visibility("default")))

// The init entry fills these three tables and the registration helpers below call through them, so
// zarvo_zvnative_init has to run before zarvo_nativescript_init.
static const zarvo_core_api_struct *core;
static const zarvo_nativescript_api_struct *script_1_0;
static const zarvo_nativescript_api_struct_1_1 *script_1_1;
static int frames;
static int thread_enters;
static int thread_exits;

// Opens, appends and closes for one line at a time, so a line is on file as soon as the call
// returns. Without ZVN_TEST_LOG, or when the file cannot be opened, the line is dropped silently.
static void log_line(const char *p_what, const char *p_detail) {
	const char *path = getenv("ZVN_TEST_LOG");
	FILE *f = path ? fopen(path, "a") : NULL;
	if (!f) {
		return;
	}
	fprintf(f, "%s %s\n", p_what, p_detail);
	fclose(f);
}

// Method data is the name logged when the engine frees it.
static void free_logged(void *p_data) {
	// With method data "Two.m1" the log gets "free Two.m1" followed by the library name. snprintf
	// cuts the text at 127 characters, so a long label loses its end and does not overrun the
	// buffer.
	char line[128];
	snprintf(line, sizeof(line), "%s %s", (const char *)p_data, ZVN_LIB_NAME);
	log_line("free", line);
}

// Hands the method data back as the instance's data, so an instance holds a label literal or NULL
// and owns nothing; that is why destroy has no work.
static void *create(zarvo_object *p_owner, void *p_data) {
	(void)p_owner;
	return p_data;
}

static void destroy(zarvo_object *p_owner, void *p_data, void *p_user) {
	(void)p_owner, (void)p_data, (void)p_user;
}

static zarvo_variant method(zarvo_object *p_owner, void *p_data, void *p_user, int p_count, zarvo_variant **p_args) {
	(void)p_owner, (void)p_data, (void)p_user, (void)p_count, (void)p_args;
	zarvo_variant nil;
	((void (*)(zarvo_variant *))core->zarvo_variant_new_nil)(&nil);
	return nil;
}

static void setter(zarvo_object *p_owner, void *p_data, void *p_user, zarvo_variant *p_value) {
	(void)p_owner, (void)p_data, (void)p_user, (void)p_value;
}

// A read gives nil whatever was set, because setter stores nothing and method ignores its
// arguments.
static zarvo_variant getter(zarvo_object *p_owner, void *p_data, void *p_user) {
	return method(p_owner, p_data, p_user, 0, NULL);
}

static zarvo_string text(const char *p_text) {
	return ((zarvo_string(*)(const char *))core->zarvo_string_from_utf8)(p_text);
}

static void text_destroy(zarvo_string *p_text) {
	((void (*)(zarvo_string *))core->zarvo_string_destroy)(p_text);
}

// Default values are raw byte fields in the engine's records, so the variant is built as a local
// and its bytes are copied over. r_bytes needs room for a whole zarvo_variant.
static void int_variant(uint8_t *r_bytes, int64_t p_value) {
	zarvo_variant v;
	((void (*)(zarvo_variant *, int64_t))core->zarvo_variant_new_int)(&v, p_value);
	memcpy(r_bytes, &v, sizeof(v));
}

// Each label serves twice: it is the method data passed to create or destroy, and the name
// free_logged writes when the engine lets go of it. A NULL label also leaves out the free
// function, so registering "Three" brings no free lines.
static void register_class(void *p_handle, const char *p_name, const char *p_base, const char *p_create_free,
		const char *p_destroy_free) {
	zarvo_instance_create_func c = { create, (void *)p_create_free, p_create_free ? free_logged : NULL };
	zarvo_instance_destroy_func d = { destroy, (void *)p_destroy_free, p_destroy_free ? free_logged : NULL };
	((zarvo_nativescript_register_class_row)script_1_0->zarvo_nativescript_register_class)(p_handle, p_name, p_base, c, d);
}

static void register_method(void *p_handle, const char *p_class, const char *p_name, const char *p_free, int p_rpc) {
	zarvo_nativescript_method_options options = { p_rpc };
	zarvo_instance_method m = { method, (void *)p_free, free_logged };
	((zarvo_nativescript_register_method_row)script_1_0->zarvo_nativescript_register_method)(p_handle, p_class, p_name, options, m);
}

static void register_property(void *p_handle, const char *p_class, const char *p_path, const char *p_set_free,
		const char *p_get_free, int p_hint, const char *p_hint_string, int64_t p_default) {
	zarvo_nativescript_property_options options;
	memset(&options, 0, sizeof(options));
	options.rset_type = 2;
	options.type = 2; // int
	options.hint = p_hint;
	zarvo_string hint = text(p_hint_string);
	// Copies the handle's bytes, not the text: hint and options.hint_string now stand for one
	// text. It is therefore released once, through hint, and only after the register call has read
	// the record.
	memcpy(options.hint_string, &hint, sizeof(hint));
	options.usage = 7;
	int_variant(options.default_value, p_default);
	zarvo_property_set_func s = { setter, (void *)p_set_free, p_set_free ? free_logged : NULL };
	zarvo_property_get_func g = { getter, (void *)p_get_free, p_get_free ? free_logged : NULL };
	((zarvo_nativescript_register_property_row)script_1_0->zarvo_nativescript_register_property)(p_handle, p_class, p_path,
			&options, s, g);
	text_destroy(&hint);
}

// A signal of three int arguments whose defaults are 10, 20 and 30.
static void register_signal(void *p_handle, const char *p_class, const char *p_name, int p_defaults) {
	zarvo_nativescript_signal_argument args[3];
	const char *names[3] = { "x", "y", "z" };
	memset(args, 0, sizeof(args));
	for (int i = 0; i < 3; i++) {
		zarvo_string name = text(names[i]);
		memcpy(args[i].name, &name, sizeof(name));
		zarvo_string hint = text("Texture");
		memcpy(args[i].hint_string, &hint, sizeof(hint));
		args[i].type = 2;
		args[i].hint = 17;
		args[i].usage = 7;
		int_variant(args[i].default_value, 10 * (i + 1));
	}
	zarvo_nativescript_signal_record signal;
	memset(&signal, 0, sizeof(signal));
	signal.name = text(p_name);
	signal.num_args = 3;
	signal.args = args;
	// Passed on as given while num_args stays 3, so a caller can claim more defaults than there
	// are arguments: "too_many_defaults" sends 7.
	signal.num_default_args = p_defaults;
	((zarvo_nativescript_register_signal_row)script_1_0->zarvo_nativescript_register_signal)(p_handle, p_class, &signal);
	text_destroy(&signal.name);
	// Takes each text back out of its byte field into a real zarvo_string, since the destroy row
	// wants one. The locals that made these texts are gone, so the bytes in args are the only way
	// left to reach them.
	for (int i = 0; i < 3; i++) {
		zarvo_string s;
		memcpy(&s, args[i].name, sizeof(s));
		text_destroy(&s);
		memcpy(&s, args[i].hint_string, sizeof(s));
		text_destroy(&s);
	}
}

// p_row picks the setter: 1 for a class, 2 for a method, 3 for a property, 4 for a signal. The
// class row takes no member name, so p_member may be NULL there. The index is not checked, so
// p_row has to stay within 1 to 4.
static void document(void *p_handle, const char *p_class, const char *p_member, int p_row, const char *p_doc) {
	zarvo_string doc = text(p_doc);
	if (p_row == 1) {
		((zarvo_nativescript_set_class_documentation_row)script_1_1->zarvo_nativescript_set_class_documentation)(p_handle, p_class, doc);
	} else {
		zarvo_api_row rows[5] = { NULL, NULL, script_1_1->zarvo_nativescript_set_method_documentation,
			script_1_1->zarvo_nativescript_set_property_documentation, script_1_1->zarvo_nativescript_set_signal_documentation };
		((zarvo_nativescript_set_member_documentation_row)rows[p_row])(p_handle, p_class, p_member, doc);
	}
	text_destroy(&doc);
}

// Only the addresses of these two are used, as type tags that differ from each other; their values
// are not read in this library.
static int tag_of_again;
static int tag_of_two;

ZVN_EXPORT void zarvo_zvnative_init(zarvo_init_options *p_options) {
	log_line("init", ZVN_LIB_NAME);
	core = p_options->api_table;
	// Looks the table up by its type and takes the next one in its chain as 1.1. If two extensions
	// matched, the last would win.
	for (uint32_t i = 0; i < core->num_extensions; i++) {
		if (core->extensions[i]->type == NATIVE_EXT_NATIVESCRIPT) {
			script_1_0 = (const zarvo_nativescript_api_struct *)core->extensions[i];
			script_1_1 = (const zarvo_nativescript_api_struct_1_1 *)script_1_0->next;
		}
	}
}

ZVN_EXPORT void zarvo_zvnative_terminate(void *p_options) {
	(void)p_options;
	log_line("terminate", ZVN_LIB_NAME);
}

ZVN_EXPORT void zarvo_nativescript_init(void *p_handle) {
	log_line("script_init", ZVN_LIB_NAME);
	// Three classes in a chain rooted at the engine's Node, and one whose base comes later.
	register_class(p_handle, "Base", "Node", "Base.create", "Base.destroy");
	register_class(p_handle, "Two", "Base", "Two.create", "Two.destroy");
	register_class(p_handle, "Three", "Two", NULL, NULL);
	register_class(p_handle, "Early", "Later", NULL, NULL);
	register_class(p_handle, "Later", "Node", NULL, NULL);

	register_property(p_handle, "Two", "a", "Two.a.set", "Two.a.get", 17, "Texture", 1);
	// Without a getter label the get record carries NULL as its free function, so only the set
	// side of "b/c" can log a free.
	register_property(p_handle, "Two", "b/c", "Two.b/c.set", NULL, 0, "ignored", 2);
	register_method(p_handle, "Two", "m1", "Two.m1", 1);
	register_method(p_handle, "Two", "m2", "Two.m2", 2);
	register_method(p_handle, "Two", "m3", "Two.m3", 3);
	register_signal(p_handle, "Two", "one_default", 1);
	register_signal(p_handle, "Two", "too_many_defaults", 7);

	zarvo_nativescript_method_argument args[2];
	args[0].name = text("first");
	args[0].type = 2;
	args[0].hint = 17;
	args[0].hint_string = text("Texture");
	args[1].name = text("second");
	args[1].type = 4;
	args[1].hint = 0;
	args[1].hint_string = text("not a class");
	((zarvo_nativescript_set_method_argument_information_row)script_1_1->zarvo_nativescript_set_method_argument_information)(
			p_handle, "Two", "m1", 2, args);
	((zarvo_nativescript_set_method_argument_information_row)script_1_1->zarvo_nativescript_set_method_argument_information)(
			p_handle, "Two", "m2", 0, args);
	// Both calls above are handed args, the second with a count of 0, so the four texts are
	// released only now.
	for (int i = 0; i < 2; i++) {
		text_destroy(&args[i].name);
		text_destroy(&args[i].hint_string);
	}
	document(p_handle, "Two", NULL, 1, "class doc");
	document(p_handle, "Two", "m3", 2, "m3 doc");
	document(p_handle, "Two", "a", 3, "a doc");
	document(p_handle, "Two", "one_default", 4, "signal doc");
	((zarvo_nativescript_set_type_tag_row)script_1_1->zarvo_nativescript_set_type_tag)(p_handle, "Two", &tag_of_two);

	// Registered twice: the second registration keeps "keep" and drops the rest.
	register_class(p_handle, "Again", "Node", "Again.create.1", "Again.destroy.1");
	// The endings .1 and .2 tell the registrations apart in the log: a "free Again.keep.set.1"
	// line belongs to the first, whenever it comes.
	register_property(p_handle, "Again", "keep", "Again.keep.set.1", "Again.keep.get.1", 0, "", 1);
	register_method(p_handle, "Again", "old", "Again.old", 0);
	register_method(p_handle, "Again", "twice", "Again.twice.1", 0);
	document(p_handle, "Again", "twice", 2, "twice doc");
	register_method(p_handle, "Again", "twice", "Again.twice.2", 5);
	register_signal(p_handle, "Again", "gone", 0);
	document(p_handle, "Again", NULL, 1, "again doc");
	((zarvo_nativescript_set_type_tag_row)script_1_1->zarvo_nativescript_set_type_tag)(p_handle, "Again", &tag_of_again);
	register_class(p_handle, "Again", "Base", "Again.create.2", "Again.destroy.2");
	register_property(p_handle, "Again", "after", NULL, "Again.after.get", 0, "", 3);
	register_property(p_handle, "Again", "keep", "Again.keep.set.2", "Again.keep.get.2", 0, "", 4);

	// Members of classes that do not exist, and of members that do not: reported. Only
	// when ZVN_SCRIPT_ERRORS is set, for the test that looks at the reports.
	if (!getenv("ZVN_SCRIPT_ERRORS")) {
		return;
	}
	register_method(p_handle, "Missing", "m", "Missing.m", 0);
	register_property(p_handle, "Missing", "p", "Missing.p.set", "Missing.p.get", 0, "", 0);
	register_signal(p_handle, "Missing", "s", 0);
	((zarvo_nativescript_set_type_tag_row)script_1_1->zarvo_nativescript_set_type_tag)(p_handle, "Missing", &tag_of_two);
	((zarvo_nativescript_set_method_argument_information_row)script_1_1->zarvo_nativescript_set_method_argument_information)(
			p_handle, "Two", "nope", 0, NULL);
	document(p_handle, "Missing", NULL, 1, "x");
	document(p_handle, "Two", "nope", 2, "x");
	document(p_handle, "Two", "nope", 3, "x");
	document(p_handle, "Two", "nope", 4, "x");
	((zarvo_nativescript_profiling_add_data_row)script_1_1->zarvo_nativescript_profiling_add_data)("Two.m1", 5);
}

ZVN_EXPORT void zarvo_nativescript_terminate(void *p_handle) {
	// The handle is the engine's text of the library path.
	zarvo_char_string utf8 = ((zarvo_char_string(*)(const zarvo_string *))core->zarvo_string_utf8)((const zarvo_string *)p_handle);
	const char *path = ((const char *(*)(const zarvo_char_string *))core->zarvo_char_string_get_data)(&utf8);
	// Logs the part after the last slash, so "/tmp/libs/a.so" gives "a.so"; a path without a slash
	// is logged whole. The path points into utf8 and has to be used before the destroy below.
	log_line("script_terminate", strrchr(path, '/') ? strrchr(path, '/') + 1 : path);
	((void (*)(zarvo_char_string *))core->zarvo_char_string_destroy)(&utf8);
}

ZVN_EXPORT void zarvo_nativescript_frame(void) {
	frames++;
}

ZVN_EXPORT void zarvo_nativescript_thread_enter(void) {
	// Atomic, so that two threads entering at the same moment both count; a plain ++ could lose
	// one of them.
	__atomic_add_fetch(&thread_enters, 1, __ATOMIC_SEQ_CST);
}

ZVN_EXPORT void zarvo_nativescript_thread_exit(void) {
	__atomic_add_fetch(&thread_exits, 1, __ATOMIC_SEQ_CST);
}

// r_counts needs room for three ints, filled as frames, thread enters, thread exits. They are read
// one after the other, so they are no single snapshot while threads still come and go.
ZVN_EXPORT void zvn_script_counts(int *r_counts) {
	r_counts[0] = frames;
	r_counts[1] = __atomic_load_n(&thread_enters, __ATOMIC_SEQ_CST);
	r_counts[2] = __atomic_load_n(&thread_exits, __ATOMIC_SEQ_CST);
}
