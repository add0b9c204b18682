// A native library for the extension tests, built in several forms from this one file
// (see tests/CMakeLists.txt). Every entry appends one line "<entry> <ZVN_LIB_NAME>" to the
// file named by ZVN_TEST_LOG, so a test sees which entries ran and in which order even
// after the library was closed. With ZVN_TEST_DUMP set, the init entry writes the raw
// init options and every table header it can reach there, for an outside check.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zarvo_native_api.h"

#ifndef ZVN_PREFIX
#define ZVN_PREFIX zarvo_
#endif
#define ZVN_JOIN2(m_a, m_b) m_a##m_b
#define ZVN_JOIN(m_a, m_b) ZVN_JOIN2(m_a, m_b)
#define ZVN_ENTRY(m_name) ZVN_JOIN(ZVN_PREFIX, m_name)

#define ZVN_EXPORT __attribute__((visibility("default")))

static void log_entry(const char *p_entry) {
	const char *path = getenv("ZVN_TEST_LOG");
	if (!path) {
		return;
	}
	FILE *f = fopen(path, "a");
	if (!f) {
		return;
	}
	fprintf(f, "%s %s\n", p_entry, ZVN_LIB_NAME);
	fclose(f);
}

#ifndef ZVN_WITHOUT_INIT
static void dump_table(FILE *p_file, const zarvo_api_struct *p_table) {
	const uint64_t address = (uint64_t)(uintptr_t)p_table;
	fwrite(&address, sizeof(address), 1, p_file);
	fwrite(p_table, sizeof(zarvo_api_struct), 1, p_file);
}

// Options, then the core 1.0 header with its extension count and array address, then
// (address, header) pairs: the core chain after 1.0, then each extension's chain.
static void dump_options(const zarvo_init_options *p_options) {
	const char *path = getenv("ZVN_TEST_DUMP");
	if (!path) {
		return;
	}
	FILE *f = fopen(path, "wb");
	if (!f) {
		return;
	}
	fwrite(p_options, sizeof(*p_options), 1, f);
	const zarvo_core_api_struct *core = p_options->api_table;
	fwrite(core, 40, 1, f);
	const zarvo_api_struct *table;
	for (table = core->next; table; table = table->next) {
		dump_table(f, table);
	}
	for (uint32_t i = 0; i < core->num_extensions; i++) {
		for (table = core->extensions[i]; table; table = table->next) {
			dump_table(f, table);
		}
	}
	// What each reserved row answered, as one pointer-sized value per row.
	for (uint32_t i = 0; i < core->num_extensions; i++) {
		if (core->extensions[i]->type == NATIVE_EXT_RESERVED) {
			const zarvo_reserved_api_struct *reserved = (const zarvo_reserved_api_struct *)core->extensions[i];
			void *answers[4] = { reserved->zarvo_reserved_entry_0(), reserved->zarvo_reserved_entry_1(),
				reserved->zarvo_reserved_entry_2(), reserved->zarvo_reserved_entry_3() };
			fwrite(answers, sizeof(answers), 1, f);
		}
	}
	fclose(f);
}

ZVN_EXPORT void ZVN_ENTRY(zvnative_init)(zarvo_init_options *p_options) {
	log_entry("init");
	dump_options(p_options);
#ifdef ZVN_WANTS_CORE_1_3
	// Walk the core chain for 1.3, as a library built against a newer engine does.
	const zarvo_api_struct *table = (const zarvo_api_struct *)p_options->api_table;
	zarvo_api_version have = table->version;
	for (; table; table = table->next) {
		have = table->version;
		if (table->version.major == 1 && table->version.minor == 3) {
			return;
		}
	}
	const zarvo_api_version want = { 1, 3 };
	p_options->on_version_mismatch(p_options->library_object, "core", want, have);
#endif
#ifdef ZVN_LOADING_ERROR
	p_options->on_loading_error(p_options->library_object, "the test asked for it");
#endif
}
#endif

#ifndef ZVN_WITHOUT_TERMINATE
ZVN_EXPORT void ZVN_ENTRY(zvnative_terminate)(zarvo_terminate_options *p_options) {
	log_entry(p_options->editor_hint == 0 ? "terminate" : "terminate-editor");
}
#endif

#ifndef ZVN_WITHOUT_SINGLETON
ZVN_EXPORT void ZVN_ENTRY(zvnative_singleton)(void) {
	log_entry("singleton");
}
#endif

// A procedure for the "standard_varcall" call type: an integer variant, 42 when it was
// handed an argument array and -1 without one.
ZVN_EXPORT zarvo_variant zvn_test_answer(zarvo_array *p_arguments) {
	zarvo_variant result;
	memset(&result, 0, sizeof(result));
	const uint32_t type_int = 2;
	const int64_t value = p_arguments ? 42 : -1;
	memcpy(result._opaque, &type_int, sizeof(type_int));
	memcpy(result._opaque + 8, &value, sizeof(value));
	log_entry("answer");
	return result;
}
