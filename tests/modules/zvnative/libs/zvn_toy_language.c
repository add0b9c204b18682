// A toy script language for the plug-in language tests, registered from the library's
// init entry. Its source is lines of words:
//   base NAME              the script's base: a class name or a script path
//   tool                   a tool script
//   method NAME [RPC]      a method, with a remote-call mode when given
//   signal NAME
//   property NAME TYPE [RSET]
//   error N                the script's init fails with error N
//   refuse                 instances of the script get no data
// Instances keep any property set on them in a table and answer the methods "add" (the
// sum of its integer arguments), "argc" (its argument count) and "echo" (its first
// argument); other names are invalid methods.
//
// ZVN_TOY_HOOKS picks the count entries the descriptor sets: "inc", "dec" or "both".
// ZVN_TOY_MODE "missing" registers instead fifteen descriptors, each without one of the
// required entries in check order, and "fill" sixteen working languages "fill0" to
// "fill15" (extensions "f0" to "f15"). Entry calls are logged to the file ZVN_TEST_LOG.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Also compiled into a C++ program that includes the header itself.
#ifndef ZARVO_NATIVE_API_H
#include "zarvo_native_api.h"
#endif

#ifndef TOY_ENTRY
#define TOY_ENTRY(m_name) zarvo_##m_name
#define TOY_EXPORT __attribute__((visibility("default")))
#else
#define TOY_EXPORT
#endif

static const zarvo_core_api_struct *core;
static const zarvo_pluginscript_api_struct *plugin;

#define ROW(m_type, m_name) ((m_type)core->m_name)

// p_format has to consume one %s and then one %ld, since both values go to fprintf on each call. A
// caller with only one to tell passes "" or 0L for the other, and that 0 is printed: "global
// %s%ld" with the name PI logs "global PI0".
static void log_line(const char *p_format, const char *p_text, long p_number) {
	const char *path = getenv("ZVN_TEST_LOG");
	FILE *f = path ? fopen(path, "a") : NULL;
	if (!f) {
		return;
	}
	fprintf(f, p_format, p_text, p_number);
	fputc('\n', f);
	fclose(f);
}

// ---- Engine values ----

static zarvo_string text(const char *p_utf8) {
	return ROW(zarvo_string(*)(const char *), zarvo_string_from_utf8)(p_utf8);
}

static void destroy_text(zarvo_string *p_text) {
	ROW(void (*)(zarvo_string *), zarvo_string_destroy)(p_text);
}

static zarvo_variant text_value(const char *p_utf8) {
	zarvo_string s = text(p_utf8);
	zarvo_variant v;
	ROW(void (*)(zarvo_variant *, const zarvo_string *), zarvo_variant_new_string)(&v, &s);
	destroy_text(&s);
	return v;
}

static zarvo_variant int_value(int64_t p_value) {
	zarvo_variant v;
	ROW(void (*)(zarvo_variant *, int64_t), zarvo_variant_new_int)(&v, p_value);
	return v;
}

static zarvo_variant nil_value(void) {
	zarvo_variant v;
	ROW(void (*)(zarvo_variant *), zarvo_variant_new_nil)(&v);
	return v;
}

static void destroy_value(zarvo_variant *p_value) {
	ROW(void (*)(zarvo_variant *), zarvo_variant_destroy)(p_value);
}

// Takes over p_value and destroys it once the dictionary has been given it, so callers pass a
// freshly made value and must not use it again. The key is made and released here.
static void set_entry(zarvo_dictionary *p_dict, const char *p_key, zarvo_variant p_value) {
	zarvo_variant key = text_value(p_key);
	ROW(void (*)(zarvo_dictionary *, const zarvo_variant *, const zarvo_variant *), zarvo_dictionary_set)(p_dict, &key, &p_value);
	destroy_value(&key);
	destroy_value(&p_value);
}

static zarvo_dictionary new_dictionary(void) {
	zarvo_dictionary d;
	ROW(void (*)(zarvo_dictionary *), zarvo_dictionary_new)(&d);
	return d;
}

// Appends the dictionary to the array and releases it.
static void append_dictionary(zarvo_array *p_array, zarvo_dictionary *p_dict) {
	zarvo_variant v;
	ROW(void (*)(zarvo_variant *, const zarvo_dictionary *), zarvo_variant_new_dictionary)(&v, p_dict);
	ROW(void (*)(zarvo_array *, const zarvo_variant *), zarvo_array_append)(p_array, &v);
	destroy_value(&v);
	ROW(void (*)(zarvo_dictionary *), zarvo_dictionary_destroy)(p_dict);
}

static int texts_equal(const zarvo_string *p_a, const zarvo_string *p_b) {
	return ROW(zarvo_bool(*)(const zarvo_string *, const zarvo_string *), zarvo_string_operator_equal)(p_a, p_b);
}

// The text as UTF-8 in a buffer the caller frees.
static char *utf8_copy(const zarvo_string *p_text) {
	zarvo_char_string bytes = ROW(zarvo_char_string(*)(const zarvo_string *), zarvo_string_utf8)(p_text);
	const char *data = ROW(const char *(*)(const zarvo_char_string *), zarvo_char_string_get_data)(&bytes);
	// Duplicated because data belongs to bytes, which is destroyed on the next line. A NULL from
	// the row is turned into an empty copy, since strdup cannot take it.
	char *copy = strdup(data ? data : "");
	ROW(void (*)(zarvo_char_string *), zarvo_char_string_destroy)(&bytes);
	return copy;
}

// ---- Language ----

static int language_data_token;

// The method names the instances answer, interned once: a call compares identities.
enum { NAME_ADD, NAME_ARGC, NAME_ECHO, NAME_COUNT };
static const char *method_texts[NAME_COUNT] = { "add", "argc", "echo" };
// method_names keeps the interned names alive and method_ids caches their identities. The first
// language_init fills both, and the last language_finish releases the names and clears the
// identities.
static zarvo_string_name method_names[NAME_COUNT];
static const void *method_ids[NAME_COUNT];

static const void *name_id(const zarvo_string_name *p_name) {
	return ROW(const void *(*)(const zarvo_string_name *), zarvo_string_name_get_unique_pointer)(p_name);
}

// The languages this library registered that started: they share the names.
static int languages_started;

// Counts the starts so that only the first one interns the names. With two languages, the first
// call finds 0 and does the work, the second finds 1 and returns at once; both get the same token
// as their language data.
static void *language_init(void) {
	log_line("%slanguage_init%ld", "", 0L);
	if (languages_started++ > 0) {
		return &language_data_token;
	}
	for (int i = 0; i < NAME_COUNT; i++) {
		zarvo_string name = text(method_texts[i]);
		ROW(void (*)(zarvo_string_name *, const zarvo_string *), zarvo_string_name_new)(&method_names[i], &name);
		destroy_text(&name);
		method_ids[i] = name_id(&method_names[i]);
	}
	return &language_data_token;
}

// The logged number is 1 when the engine hands back the token language_init returned, 0 otherwise.
// The test for zero keeps a finish without a start from taking the count below zero; beyond that,
// only the finish that brings it from 1 to 0 releases the names.
static void language_finish(void *p_data) {
	log_line("%slanguage_finish %ld", "", (long)(p_data == &language_data_token));
	if (languages_started == 0 || --languages_started > 0) {
		return;
	}
	for (int i = 0; i < NAME_COUNT; i++) {
		ROW(void (*)(zarvo_string_name *), zarvo_string_name_destroy)(&method_names[i]);
		// Cleared so that method_index skips the stale identity and falls back to comparing texts.
		method_ids[i] = NULL;
	}
}

static void add_global_constant(void *p_data, const zarvo_string *p_name, const zarvo_variant *p_value) {
	(void)p_data, (void)p_value;
	char *name = utf8_copy(p_name);
	log_line("global %s%ld", name, 0L);
	free(name);
}

// ---- Scripts ----

typedef struct {
	long id;
	int refuse;
} ToyScript;

static long scripts_made;

// The manifest's value fields are raw bytes, so a handle is moved in by its 8 bytes. Ownership
// moves with it, which is why script_init does not destroy its locals after the last put_field.
static void put_field(uint8_t *p_field, const void *p_value) {
	memcpy(p_field, p_value, 8);
}

// Parses the source line by line and hands back a manifest whose names, dictionary and arrays are
// all constructed, whatever the source says. p_path is ignored, so name stays as first made, and
// member_lines goes out without entries. Unknown words, and known ones with too few arguments, are
// passed over.
static zarvo_pluginscript_script_manifest script_init(void *p_data, const zarvo_string *p_path, const zarvo_string *p_source,
		zarvo_error *r_error) {
	(void)p_data, (void)p_path;
	zarvo_pluginscript_script_manifest manifest;
	memset(&manifest, 0, sizeof(manifest));
	zarvo_string empty = text("");
	zarvo_string_name name;
	ROW(void (*)(zarvo_string_name *, const zarvo_string *), zarvo_string_name_new)(&name, &empty);
	zarvo_string_name base;
	ROW(void (*)(zarvo_string_name *, const zarvo_string *), zarvo_string_name_new)(&base, &empty);
	destroy_text(&empty);
	zarvo_dictionary lines = new_dictionary();
	zarvo_array methods, signals, properties;
	ROW(void (*)(zarvo_array *), zarvo_array_new)(&methods);
	ROW(void (*)(zarvo_array *), zarvo_array_new)(&signals);
	ROW(void (*)(zarvo_array *), zarvo_array_new)(&properties);

	ToyScript *script = (ToyScript *)calloc(1, sizeof(ToyScript));
	// Counted before parsing, so a script that fails still uses up a number: if the first one
	// fails, the next logs "script_init 2".
	script->id = ++scripts_made;
	*r_error = 0;

	char *source = utf8_copy(p_source);
	// strtok writes into the copy and skips empty lines by itself. It keeps its place in hidden
	// state, so nothing in the loop body may start a strtok on another text.
	for (char *line = strtok(source, "\n"); line; line = strtok(NULL, "\n")) {
		char word[64] = "", arg1[256] = "", arg2[64] = "", arg3[64] = "";
		// The widths leave room for the terminator in each buffer. "property hp 2 1" gives 4
		// words, with hp, 2 and 1 in arg1 to arg3; a line of blanks gives EOF, which is below 1
		// and is skipped.
		const int words = sscanf(line, "%63s %255s %63s %63s", word, arg1, arg2, arg3);
		if (words < 1) {
			continue;
		}
		if (strcmp(word, "base") == 0 && words >= 2) {
			ROW(void (*)(zarvo_string_name *), zarvo_string_name_destroy)(&base);
			zarvo_string b = text(arg1);
			ROW(void (*)(zarvo_string_name *, const zarvo_string *), zarvo_string_name_new)(&base, &b);
			destroy_text(&b);
		} else if (strcmp(word, "tool") == 0) {
			manifest.is_tool = 1;
		} else if (strcmp(word, "refuse") == 0) {
			script->refuse = 1;
		} else if (strcmp(word, "error") == 0 && words >= 2) {
			*r_error = atoi(arg1);
		} else if ((strcmp(word, "method") == 0 || strcmp(word, "signal") == 0) && words >= 2) {
			// Methods and signals share one record shape and are told apart below by the word's
			// first letter. The third word becomes rpc_mode only when present, so "method add"
			// carries just its name.
			zarvo_dictionary d = new_dictionary();
			set_entry(&d, "name", text_value(arg1));
			if (words >= 3) {
				set_entry(&d, "rpc_mode", int_value(atoi(arg2)));
			}
			append_dictionary(word[0] == 'm' ? &methods : &signals, &d);
		} else if (strcmp(word, "property") == 0 && words >= 3) {
			zarvo_dictionary d = new_dictionary();
			set_entry(&d, "name", text_value(arg1));
			set_entry(&d, "type", int_value(atoi(arg2)));
			set_entry(&d, "usage", int_value(7));
			if (words >= 4) {
				set_entry(&d, "rset_mode", int_value(atoi(arg3)));
			}
			append_dictionary(&properties, &d);
		}
	}
	free(source);

	// An error line does not stop the parsing, so the last one decides, and "error 0" counts as
	// success. On failure the data is NULL and no "script_init" is logged, but the manifest's
	// other fields are still filled in below.
	if (*r_error != 0) {
		free(script);
		script = NULL;
	} else {
		log_line("script_init %s%ld", "", script->id);
	}
	manifest.data = script;
	put_field(manifest.name, &name);
	put_field(manifest.base, &base);
	put_field(manifest.member_lines, &lines);
	put_field(manifest.methods, &methods);
	put_field(manifest.signals, &signals);
	put_field(manifest.properties, &properties);
	return manifest;
}

static void script_finish(void *p_data) {
	ToyScript *script = (ToyScript *)p_data;
	log_line("script_finish %s%ld", "", script->id);
	free(script);
}

// ---- Instances ----

typedef struct {
	zarvo_string name;
	zarvo_variant value;
} ToyProperty;

typedef struct {
	long script_id;
	// The first count entries are constructed, and the memory from there up to capacity is raw;
	// count does not exceed capacity.
	int count;
	int capacity;
	ToyProperty *properties;
} ToyInstance;

static void *instance_init(void *p_script, zarvo_object *p_owner) {
	(void)p_owner;
	ToyScript *script = (ToyScript *)p_script;
	// Returning no data is how an instance is refused, either by a "refuse" line or because
	// script_init failed and left NULL.
	if (!script || script->refuse) {
		return NULL;
	}
	ToyInstance *instance = (ToyInstance *)calloc(1, sizeof(ToyInstance));
	instance->script_id = script->id;
	log_line("instance_init %s%ld", "", script->id);
	return instance;
}

static void instance_finish(void *p_data) {
	ToyInstance *instance = (ToyInstance *)p_data;
	log_line("instance_finish %s%ld", "", instance->script_id);
	for (int i = 0; i < instance->count; i++) {
		destroy_text(&instance->properties[i].name);
		destroy_value(&instance->properties[i].value);
	}
	free(instance->properties);
	free(instance);
}

// Compares texts one by one. The pointer returned is good only until set_prop adds a name, as
// growing the table may move it.
static ToyProperty *find_property(ToyInstance *p_instance, const zarvo_string *p_name) {
	for (int i = 0; i < p_instance->count; i++) {
		if (texts_equal(&p_instance->properties[i].name, p_name)) {
			return &p_instance->properties[i];
		}
	}
	return NULL;
}

static zarvo_bool set_prop(void *p_data, const zarvo_string *p_name, const zarvo_variant *p_value) {
	ToyInstance *instance = (ToyInstance *)p_data;
	ToyProperty *property = find_property(instance, p_name);
	if (property) {
		destroy_value(&property->value);
	} else {
		if (instance->count == instance->capacity) {
			// Room grows from 0 to 4, 8, 16: the fifth distinct name finds count and capacity both
			// at 4 and doubles it. The first growth passes NULL to realloc, which then simply
			// allocates.
			instance->capacity = instance->capacity ? 2 * instance->capacity : 4;
			instance->properties = (ToyProperty *)realloc(instance->properties, sizeof(ToyProperty) * (size_t)instance->capacity);
		}
		property = &instance->properties[instance->count++];
		ROW(void (*)(zarvo_string *, const zarvo_string *), zarvo_string_new_copy)(&property->name, p_name);
	}
	// Either way the slot holds no live value here: the old one was destroyed above, or the slot
	// is new. The copy row constructs into it, so without that destroy the old value would leak.
	ROW(void (*)(zarvo_variant *, const zarvo_variant *), zarvo_variant_new_copy)(&property->value, p_value);
	return 1;
}

static zarvo_bool get_prop(void *p_data, const zarvo_string *p_name, zarvo_variant *r_value) {
	ToyProperty *property = find_property((ToyInstance *)p_data, p_name);
	if (!property) {
		return 0;
	}
	// The engine's value is replaced: the old one released first.
	destroy_value(r_value);
	ROW(void (*)(zarvo_variant *, const zarvo_variant *), zarvo_variant_new_copy)(r_value, &property->value);
	return 1;
}

// The method's index among the interned names, or -1. Before the language started, the
// names are compared as texts.
static int method_index(const zarvo_string_name *p_method) {
	const void *id = name_id(p_method);
	for (int i = 0; i < NAME_COUNT; i++) {
		if (method_ids[i] && method_ids[i] == id) {
			return i;
		}
	}
	// Also reached after the start by a name that matches no identity, such as an unknown method,
	// so a -1 is confirmed by text as well.
	zarvo_string name = ROW(zarvo_string(*)(const zarvo_string_name *), zarvo_string_name_get_name)(p_method);
	int found = -1;
	for (int i = 0; i < NAME_COUNT && found < 0; i++) {
		zarvo_string other = text(method_texts[i]);
		if (texts_equal(&name, &other)) {
			found = i;
		}
		destroy_text(&other);
	}
	destroy_text(&name);
	return found;
}

static zarvo_variant call_method(void *p_data, const zarvo_string_name *p_method, const zarvo_variant **p_args,
		int p_argcount, zarvo_variant_call_error *r_error) {
	(void)p_data;
	// The call counts as good until shown otherwise: 0 is written first, and only a name
	// method_index does not know replaces it with 1 below.
	int32_t ok = 0;
	memcpy(r_error->_opaque, &ok, sizeof(ok));
	switch (method_index(p_method)) {
		case NAME_ADD: {
			// Arguments 2, 3 and 4 give 9; no arguments give 0.
			int64_t sum = 0;
			for (int i = 0; i < p_argcount; i++) {
				sum += ROW(int64_t(*)(const zarvo_variant *), zarvo_variant_as_int)(p_args[i]);
			}
			return int_value(sum);
		}
		case NAME_ARGC:
			return int_value(p_argcount);
		case NAME_ECHO: {
			zarvo_variant copy;
			if (p_argcount < 1) {
				return nil_value();
			}
			// A copy, because the arguments stay the caller's while the result is handed over.
			// Without an argument the answer above is nil and the error stays 0.
			ROW(void (*)(zarvo_variant *, const zarvo_variant *), zarvo_variant_new_copy)(&copy, p_args[0]);
			return copy;
		}
		default:
			break;
	}
	const int32_t invalid_method = 1;
	memcpy(r_error->_opaque, &invalid_method, sizeof(invalid_method));
	return nil_value();
}

static void notification(void *p_data, int p_what) {
	(void)p_data;
	if (p_what != 0 && p_what != 1) { // not the post-initialize and predelete noise
		log_line("notification %s%ld", "", (long)p_what);
	}
}

static void refcount_incremented(void *p_data) {
	(void)p_data;
	log_line("refcount_incremented%s%ld", "", 0L);
}

static zarvo_bool refcount_decremented(void *p_data) {
	(void)p_data;
	log_line("refcount_decremented%s%ld", "", 0L);
	return 1;
}

// ---- Optional entries ----

static zarvo_error complete_code(void *p_data, const zarvo_string *p_code, const zarvo_string *p_path, zarvo_object *p_owner,
		zarvo_array *r_options, zarvo_bool *r_force, zarvo_string *r_call_hint) {
	(void)p_data, (void)p_code, (void)p_path, (void)p_owner, (void)r_force, (void)r_call_hint;
	const char *options[3] = { "alpha", "beta", "gamma" };
	for (int i = 0; i < 3; i++) {
		zarvo_variant v = text_value(options[i]);
		ROW(void (*)(zarvo_array *, const zarvo_variant *), zarvo_array_append)(r_options, &v);
		destroy_value(&v);
	}
	return 0;
}

static zarvo_string debug_get_error(void *p_data) {
	(void)p_data;
	return text("toy error");
}

// ---- Descriptors ----

static const char *toy_extensions[] = { "toy", "toy2", NULL };
static const char *toy_reserved[] = { "method", "signal", "property", NULL };
// Only the terminator: a list that is present but has no entries, for case 3 of register_missing.
static const char *no_extensions[] = { NULL };

// Returned by value, so each caller may change its own descriptor without touching the next one.
// The memset leaves the entries not set here NULL, among them the two count hooks and the optional
// entries that the init entry adds on request.
static zarvo_pluginscript_language_desc working_desc(void) {
	zarvo_pluginscript_language_desc desc;
	memset(&desc, 0, sizeof(desc));
	desc.name = "toy";
	desc.type = "Toy";
	desc.extension = "toy";
	desc.recognized_extensions = toy_extensions;
	desc.init = language_init;
	desc.finish = language_finish;
	desc.reserved_words = toy_reserved;
	desc.has_named_classes = 1;
	desc.add_global_constant = add_global_constant;
	desc.script_desc.init = script_init;
	desc.script_desc.finish = script_finish;
	desc.script_desc.instance_desc.init = instance_init;
	desc.script_desc.instance_desc.finish = instance_finish;
	desc.script_desc.instance_desc.set_prop = set_prop;
	desc.script_desc.instance_desc.get_prop = get_prop;
	desc.script_desc.instance_desc.call_method = call_method;
	desc.script_desc.instance_desc.notification = notification;
	return desc;
}

static void register_language(const zarvo_pluginscript_language_desc *p_desc) {
	((zarvo_pluginscript_register_language_row)plugin->zarvo_pluginscript_register_language)(p_desc);
}

// Starts from a complete descriptor in each round and spoils one entry, so each differs from a
// working language in that entry alone. Texts are spoiled in two ways: "" for name and extension,
// NULL for type.
static void register_missing(void) {
	for (int missing = 0; missing < 15; missing++) {
		zarvo_pluginscript_language_desc desc = working_desc();
		zarvo_pluginscript_instance_desc *instance = &desc.script_desc.instance_desc;
		switch (missing) {
			case 0: desc.name = ""; break;
			case 1: desc.type = NULL; break;
			case 2: desc.extension = ""; break;
			case 3: desc.recognized_extensions = no_extensions; break;
			case 4: desc.init = NULL; break;
			case 5: desc.finish = NULL; break;
			case 6: desc.add_global_constant = NULL; break;
			case 7: desc.script_desc.init = NULL; break;
			case 8: desc.script_desc.finish = NULL; break;
			case 9: instance->init = NULL; break;
			case 10: instance->finish = NULL; break;
			case 11: instance->set_prop = NULL; break;
			case 12: instance->get_prop = NULL; break;
			case 13: instance->call_method = NULL; break;
			default: instance->notification = NULL; break;
		}
		register_language(&desc);
	}
}

static const char *fill_names[16] = { "fill0", "fill1", "fill2", "fill3", "fill4", "fill5", "fill6", "fill7", "fill8",
	"fill9", "fill10", "fill11", "fill12", "fill13", "fill14", "fill15" };
// Each row is itself a NULL-terminated list, so row 3 serves whole as recognized_extensions and,
// through its first entry "f3", as the extension.
static const char *fill_extensions[16][2] = { { "f0", NULL }, { "f1", NULL }, { "f2", NULL }, { "f3", NULL },
	{ "f4", NULL }, { "f5", NULL }, { "f6", NULL }, { "f7", NULL }, { "f8", NULL }, { "f9", NULL }, { "f10", NULL },
	{ "f11", NULL }, { "f12", NULL }, { "f13", NULL }, { "f14", NULL }, { "f15", NULL } };

static void register_fill(void) {
	for (int i = 0; i < 16; i++) {
		zarvo_pluginscript_language_desc desc = working_desc();
		desc.name = fill_names[i];
		desc.extension = fill_extensions[i][0];
		desc.recognized_extensions = fill_extensions[i];
		register_language(&desc);
	}
}

TOY_EXPORT void TOY_ENTRY(zvnative_init)(zarvo_init_options *p_options) {
	core = p_options->api_table;
	plugin = NULL;
	for (uint32_t i = 0; i < core->num_extensions; i++) {
		if (core->extensions[i]->type == NATIVE_EXT_PLUGINSCRIPT) {
			plugin = (const zarvo_pluginscript_api_struct *)core->extensions[i];
		}
	}
	if (!plugin) {
		return;
	}
	const char *mode = getenv("ZVN_TOY_MODE");
	if (mode && strcmp(mode, "missing") == 0) {
		register_missing();
		return;
	}
	if (mode && strcmp(mode, "fill") == 0) {
		register_fill();
		return;
	}
	zarvo_pluginscript_language_desc desc = working_desc();
	const char *hooks = getenv("ZVN_TOY_HOOKS");
	if (hooks && (strcmp(hooks, "inc") == 0 || strcmp(hooks, "both") == 0)) {
		desc.script_desc.instance_desc.refcount_incremented = refcount_incremented;
	}
	if (hooks && (strcmp(hooks, "dec") == 0 || strcmp(hooks, "both") == 0)) {
		desc.script_desc.instance_desc.refcount_decremented = refcount_decremented;
	}
	// A further value of ZVN_TOY_MODE: "optional" registers the usual language with completion and
	// an error text added.
	if (mode && strcmp(mode, "optional") == 0) {
		desc.complete_code = complete_code;
		desc.debug_get_error = debug_get_error;
	}
	register_language(&desc);
	// The engine keeps its own copy: this one may go at once.
	memset(&desc, 0xAB, sizeof(desc));
}

TOY_EXPORT void TOY_ENTRY(zvnative_terminate)(void *p_options) {
	(void)p_options;
}

// Opened as a singleton library, the language is there before the engine starts its
// languages; nothing more to do here.
TOY_EXPORT void TOY_ENTRY(zvnative_singleton)(void) {}

// Writes a language descriptor whose every word holds its own index (1, 2, ...), the two
// bools 0x11 and 0x22, then a manifest with is_tool 1 and value fields 0xA1 to 0xA6
// repeated: an outside reader finds each field at its offset.
TOY_EXPORT void TOY_ENTRY(toy_dump_layout)(const char *p_path) {
	zarvo_pluginscript_language_desc desc;
	// 45 words of 8 bytes make 360, and the memcpy below takes sizeof(desc) bytes from them, so
	// the array must be no shorter than the descriptor: a descriptor that grows past 360 needs
	// more words.
	uint64_t words[45];
	for (int i = 0; i < 45; i++) {
		words[i] = (uint64_t)(i + 1);
	}
	memcpy(&desc, words, sizeof(desc));
	// Byte 72 is where the tenth word starts, so it held the value 10. It is cleared first so that
	// the bytes around the two bools read 0 and not leftovers of that 10.
	memset((uint8_t *)&desc + 72, 0, 8);
	desc.has_named_classes = 0x11;
	desc.supports_builtin_mode = 0x22;
	zarvo_pluginscript_script_manifest manifest;
	memset(&manifest, 0, sizeof(manifest));
	// All eight bytes differ, so an outside reader can see the byte order too: a little-endian
	// machine writes 08 first and 01 last.
	manifest.data = (void *)(uintptr_t)0x0102030405060708ull;
	manifest.is_tool = 1;
	uint8_t *fields[6] = { manifest.name, manifest.base, manifest.member_lines, manifest.methods, manifest.signals,
		manifest.properties };
	for (int i = 0; i < 6; i++) {
		memset(fields[i], 0xA1 + i, 8);
	}
	FILE *f = fopen(p_path, "wb");
	if (!f) {
		return;
	}
	fwrite(&desc, sizeof(desc), 1, f);
	fwrite(&manifest, sizeof(manifest), 1, f);
	fclose(f);
}
