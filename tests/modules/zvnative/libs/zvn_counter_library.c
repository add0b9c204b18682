// A native script library with working classes, for the NativeScript tests: "Counter"
// (base Reference) with the properties "count" and "step", the methods "add" and "_get",
// and the signal "changed"; and C (base Node), D (base C) and E (base D), where D and E
// both have a method "f", D answers "_get_property_list" with 5, and E has a property "e".
// Every create, destroy, free function and entry is logged, one line each, to the file
// named by ZVN_TEST_LOG.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zarvo_native_api.h"

#define ZVN_EXPORT __attribute__((visibility("default")))

// Set once by zarvo_zvnative_init and kept as a borrowed pointer. The value helpers and the
// registration code call through it, so init has to run before a script is registered or a method
// is called.
static const zarvo_core_api_struct *core;
// Picked out of the extension list in zarvo_zvnative_init. It stays null if no entry has the
// wanted type, and the register functions use it without a check, so registration relies on that
// search having succeeded.
static const zarvo_nativescript_api_struct *script_1_0;

// Opens the file in append mode and closes it again for each line, so a line is on its way to the
// file before the next event runs and earlier lines are kept. Without the variable, or if the file
// cannot be opened, the line is dropped silently.
static void log_line(const char *p_line) {
	const char *path = getenv("ZVN_TEST_LOG");
	FILE *f = path ? fopen(path, "a") : NULL;
	if (!f) {
		return;
	}
	fprintf(f, "%s\n", p_line);
	fclose(f);
}

// The data is a string literal used as a label, so nothing is released here; the call itself is
// what the log records.
static void free_logged(void *p_data) {
	char line[128];
	snprintf(line, sizeof(line), "free %s", (const char *)p_data);
	log_line(line);
}

// The table's rows are cast to their real signature at the call, and the compiler cannot check
// that cast. The variant is uninitialised until the row fills it in place.
static zarvo_variant int_value(int64_t p_value) {
	zarvo_variant v;
	((void (*)(zarvo_variant *, int64_t))core->zarvo_variant_new_int)(&v, p_value);
	return v;
}

static int64_t as_int(const zarvo_variant *p_value) {
	return ((int64_t(*)(const zarvo_variant *))core->zarvo_variant_as_int)(p_value);
}

// The state behind an instance of any class registered here, since they share the same create
// function.
typedef struct {
	int64_t count;
	int64_t step;
} Counter;

// The data pointer is the class name given at registration. The block returned here is what the
// getters, setters, methods and destroy receive as p_user.
static void *create(zarvo_object *p_owner, void *p_data) {
	(void)p_owner;
	char line[128];
	snprintf(line, sizeof(line), "create %s", (const char *)p_data);
	log_line(line);
	Counter *c = calloc(1, sizeof(Counter));
	// calloc leaves count at 0; step must be 1 so that a first add() without an argument moves the
	// count from 0 to 1.
	c->step = 1;
	return c;
}

// Counterpart of create: it logs the class name and then releases the block that create allocated,
// so p_user must not be used afterwards.
static void destroy(zarvo_object *p_owner, void *p_data, void *p_user) {
	(void)p_owner;
	char line[128];
	snprintf(line, sizeof(line), "destroy %s", (const char *)p_data);
	log_line(line);
	free(p_user);
}

// Also serves the property "e" of class E, which therefore reads the same field as "count" does in
// Counter.
static zarvo_variant get_count(zarvo_object *p_owner, void *p_data, void *p_user) {
	(void)p_owner, (void)p_data;
	return int_value(((Counter *)p_user)->count);
}

static void set_count(zarvo_object *p_owner, void *p_data, void *p_user, zarvo_variant *p_value) {
	(void)p_owner, (void)p_data;
	((Counter *)p_user)->count = as_int(p_value);
}

static zarvo_variant get_step(zarvo_object *p_owner, void *p_data, void *p_user) {
	(void)p_owner, (void)p_data;
	return int_value(((Counter *)p_user)->step);
}

static void set_step(zarvo_object *p_owner, void *p_data, void *p_user, zarvo_variant *p_value) {
	(void)p_owner, (void)p_data;
	((Counter *)p_user)->step = as_int(p_value);
}

// add(n): count += n (or += step without an argument); answers the new count.
static zarvo_variant add(zarvo_object *p_owner, void *p_data, void *p_user, int p_count, zarvo_variant **p_args) {
	(void)p_owner, (void)p_data;
	Counter *c = p_user;
	// The conditional is worked out before the addition. With count 4 and step 3, add(10) gives 14
	// and add() gives 7; arguments after the first are ignored.
	c->count += p_count > 0 ? as_int(p_args[0]) : c->step;
	return int_value(c->count);
}

// _get("double"): twice the count; nil for any other name.
static zarvo_variant get_fallback(zarvo_object *p_owner, void *p_data, void *p_user, int p_count, zarvo_variant **p_args) {
	(void)p_owner, (void)p_data;
	// Built before the argument check because both the early return and the last line may hand it
	// back.
	zarvo_variant nil;
	((void (*)(zarvo_variant *))core->zarvo_variant_new_nil)(&nil);
	if (p_count < 1) {
		return nil;
	}
	// Both conversions return values this function owns. The character pointer belongs to utf8, so
	// the comparison has to be finished before utf8 and name are destroyed.
	zarvo_string name = ((zarvo_string(*)(const zarvo_variant *))core->zarvo_variant_as_string)(p_args[0]);
	zarvo_char_string utf8 = ((zarvo_char_string(*)(const zarvo_string *))core->zarvo_string_utf8)(&name);
	const int is_double = strcmp(((const char *(*)(const zarvo_char_string *))core->zarvo_char_string_get_data)(&utf8), "double") == 0;
	((void (*)(zarvo_char_string *))core->zarvo_char_string_destroy)(&utf8);
	((void (*)(zarvo_string *))core->zarvo_string_destroy)(&name);
	// With a count of 4, "double" answers 8.
	return is_double ? int_value(2 * ((Counter *)p_user)->count) : nil;
}

// The answer travels inside the data pointer itself: the pointer's value is the number, so it must
// never be dereferenced and needs no free function.
static zarvo_variant answer(zarvo_object *p_owner, void *p_data, void *p_user, int p_count, zarvo_variant **p_args) {
	(void)p_owner, (void)p_user, (void)p_count, (void)p_args;
	return int_value((int64_t)(intptr_t)p_data);
}

// The name doubles as the data of create and destroy, so it has to outlive the registration; the
// callers pass string literals. With no free functions, these classes leave no "free" lines.
static void register_class(void *p_handle, const char *p_name, const char *p_base) {
	zarvo_instance_create_func c = { create, (void *)p_name, NULL };
	zarvo_instance_destroy_func d = { destroy, (void *)p_name, NULL };
	((zarvo_nativescript_register_class_row)script_1_0->zarvo_nativescript_register_class)(p_handle, p_name, p_base, c, d);
}

// The class records of Counter name their free functions, so that their order shows.
static void register_counter(void *p_handle) {
	zarvo_instance_create_func c = { create, (void *)"Counter", free_logged };
	zarvo_instance_destroy_func d = { destroy, (void *)"Counter", free_logged };
	((zarvo_nativescript_register_class_row)script_1_0->zarvo_nativescript_register_class)(p_handle, "Counter", "Reference", c, d);
}

static void register_property(void *p_handle, const char *p_class, const char *p_path, zarvo_property_set_func p_set,
		zarvo_property_get_func p_get) {
	zarvo_nativescript_property_options options;
	memset(&options, 0, sizeof(options));
	options.type = 2;
	options.usage = 7;
	zarvo_string hint = ((zarvo_string(*)(const char *))core->zarvo_string_from_utf8)("");
	// Copies the string's bytes into the options, so both refer to one string. It is destroyed
	// once, through hint, and not before the register call has used the options.
	memcpy(options.hint_string, &hint, sizeof(hint));
	zarvo_variant zero = int_value(0);
	memcpy(options.default_value, &zero, sizeof(zero));
	((zarvo_nativescript_register_property_row)script_1_0->zarvo_nativescript_register_property)(p_handle, p_class, p_path,
			&options, p_set, p_get);
	((void (*)(zarvo_string *))core->zarvo_string_destroy)(&hint);
}

static void register_method(void *p_handle, const char *p_class, const char *p_name, zarvo_instance_method p_method, int p_rpc) {
	zarvo_nativescript_method_options options = { p_rpc };
	((zarvo_nativescript_register_method_row)script_1_0->zarvo_nativescript_register_method)(p_handle, p_class, p_name, options,
			p_method);
}

ZVN_EXPORT void zarvo_zvnative_init(zarvo_init_options *p_options) {
	core = p_options->api_table;
	// The loop does not stop at a match, so the last extension of the wanted type is the one kept.
	for (uint32_t i = 0; i < core->num_extensions; i++) {
		if (core->extensions[i]->type == NATIVE_EXT_NATIVESCRIPT) {
			script_1_0 = (const zarvo_nativescript_api_struct *)core->extensions[i];
		}
	}
	log_line("init");
}

ZVN_EXPORT void zarvo_zvnative_terminate(void *p_options) {
	(void)p_options;
	log_line("terminate");
}

// Classes are registered before their members, and a base before the class that names it: C, then
// D, then E. The labels such as "p1 set" identify the record in the line that free_logged writes.
ZVN_EXPORT void zarvo_nativescript_init(void *p_handle) {
	log_line("script_init");
	register_counter(p_handle);
	register_property(p_handle, "Counter", "count", (zarvo_property_set_func){ set_count, "p1 set", free_logged },
			(zarvo_property_get_func){ get_count, "p1 get", free_logged });
	register_property(p_handle, "Counter", "step", (zarvo_property_set_func){ set_step, "p2 set", free_logged },
			(zarvo_property_get_func){ get_step, "p2 get", free_logged });
	register_method(p_handle, "Counter", "add", (zarvo_instance_method){ add, "m add", free_logged }, 9);
	register_method(p_handle, "Counter", "_get", (zarvo_instance_method){ get_fallback, "m _get", free_logged }, 1);
	// Zeroed first, so apart from the name the signal record holds nothing but zeros. The name is
	// owned here and is released after the registration call.
	zarvo_nativescript_signal_record signal;
	memset(&signal, 0, sizeof(signal));
	signal.name = ((zarvo_string(*)(const char *))core->zarvo_string_from_utf8)("changed");
	((zarvo_nativescript_register_signal_row)script_1_0->zarvo_nativescript_register_signal)(p_handle, "Counter", &signal);
	((void (*)(zarvo_string *))core->zarvo_string_destroy)(&signal.name);

	register_class(p_handle, "C", "Node");
	register_class(p_handle, "D", "C");
	register_class(p_handle, "E", "D");
	// D and E share one function and differ in the data, 1 and 2, so the answer tells which
	// class's "f" was called.
	register_method(p_handle, "D", "f", (zarvo_instance_method){ answer, (void *)(intptr_t)1, NULL }, 0);
	register_method(p_handle, "E", "f", (zarvo_instance_method){ answer, (void *)(intptr_t)2, NULL }, 0);
	register_method(p_handle, "D", "_get_property_list", (zarvo_instance_method){ answer, (void *)(intptr_t)5, NULL }, 0);
	// "e" works on count and "d" below on step, so the two properties use separate fields of a
	// Counter.
	register_property(p_handle, "E", "e", (zarvo_property_set_func){ set_count, NULL, NULL },
			(zarvo_property_get_func){ get_count, NULL, NULL });
	register_property(p_handle, "D", "d", (zarvo_property_set_func){ set_step, NULL, NULL },
			(zarvo_property_get_func){ get_step, NULL, NULL });
}

ZVN_EXPORT void zarvo_nativescript_terminate(void *p_handle) {
	(void)p_handle;
	log_line("script_terminate");
}
