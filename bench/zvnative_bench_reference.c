// The C side of the native extension benchmark: the reference open-and-init cycle through
// the C library's loader, calls of libm's fabsf through a looked-up pointer, and calls of
// a reserved row through the engine's table, as a native library makes them.

#include <dlfcn.h>
#include <stddef.h>

#include "zarvo_native_api.h"

typedef void (*zvn_bench_init)(zarvo_init_options *);

int zvn_bench_open_init_close(const char *p_path, const zarvo_core_api_struct *p_api) {
	void *handle = dlopen(p_path, RTLD_NOW);
	if (!handle) {
		return 0;
	}
	zvn_bench_init init = (zvn_bench_init)dlsym(handle, "zarvo_zvnative_init");
	if (init) {
		zarvo_init_options options = { 0 };
		options.api_table = p_api;
		init(&options);
	}
	dlclose(handle);
	return init != NULL;
}

typedef float (*zvn_bench_fabsf)(float);

// Calls fabsf p_count times through the pointer the loader gave; the sum keeps every call.
float zvn_bench_fabsf_calls(long p_count) {
	void *libm = dlopen("libm.so.6", RTLD_NOW);
	if (!libm) {
		return -1.0f;
	}
	zvn_bench_fabsf volatile fn = (zvn_bench_fabsf)dlsym(libm, "fabsf");
	float sum = 0.0f;
	for (long i = 0; i < p_count; i++) {
		sum += fn(-1.0f);
	}
	dlclose(libm);
	return sum;
}

// Calls reserved row 0 p_count times, finding the table as a library does.
long zvn_bench_reserved_calls(const zarvo_core_api_struct *p_api, long p_count) {
	const zarvo_reserved_api_struct *reserved = NULL;
	for (uint32_t i = 0; i < p_api->num_extensions; i++) {
		if (p_api->extensions[i]->type == NATIVE_EXT_RESERVED) {
			reserved = (const zarvo_reserved_api_struct *)p_api->extensions[i];
		}
	}
	if (!reserved) {
		return -1;
	}
	void *(*volatile fn)(void) = reserved->zarvo_reserved_entry_0;
	long nulls = 0;
	for (long i = 0; i < p_count; i++) {
		nulls += fn() == NULL;
	}
	return nulls;
}

typedef zarvo_pool_int_array_write_access *(*zvn_bench_pool_write)(zarvo_pool_int_array *);
typedef zarvo_int *(*zvn_bench_pool_write_ptr)(const zarvo_pool_int_array_write_access *);
typedef void (*zvn_bench_pool_write_destroy)(zarvo_pool_int_array_write_access *);

// Writes 0 to p_count - 1 into a pooled int array of that size through one write access,
// as a library fills a buffer it hands to the engine.
void zvn_bench_pool_fill(const zarvo_core_api_struct *p_api, zarvo_pool_int_array *p_array, int p_count) {
	zarvo_pool_int_array_write_access *w = ((zvn_bench_pool_write)p_api->zarvo_pool_int_array_write)(p_array);
	zarvo_int *data = ((zvn_bench_pool_write_ptr)p_api->zarvo_pool_int_array_write_access_data_pointer)(w);
	for (int i = 0; i < p_count; i++) {
		data[i] = i;
	}
	((zvn_bench_pool_write_destroy)p_api->zarvo_pool_int_array_write_access_destroy)(w);
}

// The same loop into a block of the C library's allocator.
void zvn_bench_block_fill(int32_t *p_block, int p_count) {
	for (int i = 0; i < p_count; i++) {
		p_block[i] = i;
	}
}

// Calls each of p_count entries once, through the pointers a library loader cached.
void zvn_bench_call_entries(void (*const *p_entries)(void), int p_count) {
	for (int i = 0; i < p_count; i++) {
		p_entries[i]();
	}
}
