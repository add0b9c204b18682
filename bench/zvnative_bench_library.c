// The small native library the extension benchmark opens: an init entry that keeps the
// table's address, and nothing else.

#include "zarvo_native_api.h"

static const zarvo_core_api_struct *api;

__attribute__((visibility("default"))) void zarvo_zvnative_init(zarvo_init_options *p_options) {
	api = p_options->api_table;
}

__attribute__((visibility("default"))) void zarvo_zvnative_terminate(zarvo_terminate_options *p_options) {
	(void)p_options;
	api = 0;
}

// The frame entry of a native script library, counted.
static long frames;

__attribute__((visibility("default"))) void zarvo_nativescript_frame(void) {
	frames++;
}
