// XR interface records for the native XR bridge tests, of versions 1.0, 1.1, 1.2, 10.0
// and 11.0 (by index 0 to 4). Every call a record receives is logged to the file
// ZVN_TEST_LOG as "<call> <version>"; the fields a 1.0 record does not promise are set
// to functions that log "unpromised": the engine must never call them.
//   get_name: "XR <version>"; get_capabilities: 2; get_render_targetsize: (1024, 768)
//   get_transform_for_eye: the camera transform moved by the eye along x
//   get_projection_for_eye: left as handed over
//   get_external_texture_for_eye: 100 + eye; get_camera_feed_id: 7
//   get_external_depth_for_eye: 200 + eye

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zarvo_native_api.h"

#define ZVN_EXPORT __attribute__((visibility("default")))

static const zarvo_core_api_struct *core;
// Found in the engine's extension list by zarvo_zvnative_init; registering an interface and adding
// a controller go through it.
static const zarvo_arvr_api_struct *arvr_1_1;
// The table linked behind the 1.1 one. Only zvn_xr_set needs it, for binding a record to an object
// that exists already.
static const zarvo_arvr_api_struct_1_2 *arvr_1_2;

static const char *version_texts[5] = { "1.0", "1.1", "1.2", "10.0", "11.0" };

typedef struct {
	// Picks the version text for the name and for the log lines, so a line tells which record
	// received the call.
	int index;
	int initialized;
	int anchors;
} XRData;

// One fixed slot per version in place of an allocation. Two interfaces made from the same record
// would therefore share their state.
static XRData datas[5];

// Each call appends one line and closes the file, so the log is complete whenever a test reads it.
// A null data pointer is logged as "-".
static void log_call(const char *p_call, const void *p_data) {
	const char *path = getenv("ZVN_TEST_LOG");
	FILE *f = path ? fopen(path, "a") : NULL;
	if (!f) {
		return;
	}
	fprintf(f, "%s %s\n", p_call, p_data ? version_texts[((const XRData *)p_data)->index] : "-");
	fclose(f);
}

// The five records share one constructor that gets no version, so the index is left here before a
// record is handed to the engine.
static int constructed_index;

static void *constructor(zarvo_object *p_interface) {
	(void)p_interface;
	XRData *data = &datas[constructed_index];
	data->index = constructed_index;
	// The slot may have served an earlier interface of this version, so it must not start out as
	// initialized.
	data->initialized = 0;
	log_call("construct", data);
	return data;
}

static void destructor(void *p_data) {
	// Nothing is freed, because the data is a static slot that the next constructor call for this
	// version uses again.
	log_call("destruct", p_data);
}

static zarvo_string get_name(const void *p_data) {
	// The longest name, "XR 10.0", takes 8 bytes with its terminator, well inside the buffer.
	char name[32];
	snprintf(name, sizeof(name), "XR %s", version_texts[((const XRData *)p_data)->index]);
	return ((zarvo_string(*)(const char *))core->zarvo_string_from_utf8)(name);
}

static zarvo_int get_capabilities(const void *p_data) {
	(void)p_data;
	return 2;
}

static zarvo_bool get_anchors(const void *p_data) {
	return (zarvo_bool)((const XRData *)p_data)->anchors;
}

static void set_anchors(void *p_data, zarvo_bool p_enable) {
	((XRData *)p_data)->anchors = p_enable;
}

static zarvo_bool is_stereo(const void *p_data) {
	(void)p_data;
	return 1;
}

static zarvo_bool is_initialized(const void *p_data) {
	return (zarvo_bool)((const XRData *)p_data)->initialized;
}

static zarvo_bool initialize(void *p_data) {
	log_call("initialize", p_data);
	((XRData *)p_data)->initialized = 1;
	return 1;
}

static void uninitialize(void *p_data) {
	log_call("uninitialize", p_data);
	((XRData *)p_data)->initialized = 0;
}

static zarvo_vector2 get_render_targetsize(const void *p_data) {
	(void)p_data;
	float size[2] = { 1024.0f, 768.0f };
	zarvo_vector2 v;
	// Copied as raw bytes, width first, so the vector type has to start with two floats.
	memcpy(&v, size, sizeof(size));
	return v;
}

static zarvo_transform get_transform_for_eye(void *p_data, zarvo_int p_eye, const zarvo_transform *p_camera) {
	(void)p_data;
	float t[12];
	// The transform is treated as 12 floats, nine of basis and then the origin. The camera's own
	// transform is const and stays as it was.
	memcpy(t, p_camera, sizeof(t));
	// Entry 9 is the origin's x: a camera at x = 5 gives 6 for eye 1 and 7 for eye 2.
	t[9] += (float)p_eye;
	zarvo_transform result;
	memcpy(&result, t, sizeof(t));
	return result;
}

static void get_projection_for_eye(void *p_data, zarvo_real *p_matrix, zarvo_int p_eye, zarvo_real p_aspect,
		zarvo_real p_near, zarvo_real p_far) {
	(void)p_matrix, (void)p_eye, (void)p_aspect, (void)p_near, (void)p_far;
	// The matrix is not written, so the log line is the only trace that the call came through.
	log_call("projection", p_data);
}

static void commit_for_eye(void *p_data, zarvo_int p_eye, const zarvo_rid *p_target, const zarvo_rect2 *p_rect) {
	(void)p_eye, (void)p_target, (void)p_rect;
	log_call("commit", p_data);
}

static void process(void *p_data) {
	log_call("process", p_data);
}

static uint32_t external_texture(void *p_data, zarvo_int p_eye) {
	log_call("external_texture", p_data);
	// Eye 1 gives 101 here and 201 from external_depth, so the number alone tells which function
	// answered.
	return 100u + (uint32_t)p_eye;
}

static void notification(void *p_data, zarvo_int p_what) {
	(void)p_what;
	log_call("notification", p_data);
}

static uint32_t camera_feed_id(void *p_data) {
	log_call("camera_feed_id", p_data);
	return 7;
}

static uint32_t external_depth(void *p_data, zarvo_int p_eye) {
	log_call("external_depth", p_data);
	return 200u + (uint32_t)p_eye;
}

// Stands in both the texture and the depth field, which share a signature. A call leaves
// "unpromised" and the version in the log, and 999 is far from the real answers for an eye.
static uint32_t unpromised_texture(void *p_data, zarvo_int p_eye) {
	(void)p_eye;
	log_call("unpromised", p_data);
	return 999;
}

static void unpromised_notification(void *p_data, zarvo_int p_what) {
	(void)p_what;
	log_call("unpromised", p_data);
}

static uint32_t unpromised_feed(void *p_data) {
	log_call("unpromised", p_data);
	return 999;
}

// The engine is given pointers into this array, so the records are static and must be filled
// before one is registered or set.
static zarvo_arvr_interface records[5];

static void fill_records(void) {
	const uint32_t versions[5][2] = { { 1, 0 }, { 1, 1 }, { 1, 2 }, { 10, 0 }, { 11, 0 } };
	for (int i = 0; i < 5; i++) {
		zarvo_arvr_interface *r = &records[i];
		// Leaves every field that is not assigned below at zero.
		memset(r, 0, sizeof(*r));
		r->version.major = versions[i][0];
		r->version.minor = versions[i][1];
		r->constructor = constructor;
		r->destructor = destructor;
		r->get_name = get_name;
		r->get_capabilities = get_capabilities;
		r->get_anchor_detection_is_enabled = get_anchors;
		r->set_anchor_detection_is_enabled = set_anchors;
		r->is_stereo = is_stereo;
		r->is_initialized = is_initialized;
		r->initialize = initialize;
		r->uninitialize = uninitialize;
		r->get_render_targetsize = get_render_targetsize;
		r->get_transform_for_eye = get_transform_for_eye;
		r->get_projection_for_eye = get_projection_for_eye;
		r->commit_for_eye = commit_for_eye;
		r->process = process;
		// The major number is tested first, as a number: 10.0 has minor 0 but still counts as
		// later than 1.1. For 1.0 both tests fail.
		const int has_1_1 = versions[i][0] > 1 || versions[i][1] >= 1;
		// Record 1.1 is the mixed case: has_1_1 holds and this does not, so its texture function
		// is real and its depth function is the unpromised one.
		const int has_1_2 = versions[i][0] > 1 || versions[i][1] >= 2;
		r->get_external_texture_for_eye = has_1_1 ? external_texture : unpromised_texture;
		r->notification = has_1_1 ? notification : unpromised_notification;
		r->get_camera_feed_id = has_1_1 ? camera_feed_id : unpromised_feed;
		r->get_external_depth_for_eye = has_1_2 ? external_depth : unpromised_texture;
	}
}

ZVN_EXPORT void zarvo_zvnative_init(zarvo_init_options *p_options) {
	core = p_options->api_table;
	for (uint32_t i = 0; i < core->num_extensions; i++) {
		if (core->extensions[i]->type == NATIVE_EXT_ARVR) {
			arvr_1_1 = (const zarvo_arvr_api_struct *)core->extensions[i];
			// Follows one link of the chain and takes it as the 1.2 table without looking at its
			// version, so the engine must offer that table directly behind 1.1.
			arvr_1_2 = (const zarvo_arvr_api_struct_1_2 *)arvr_1_1->next;
		}
	}
	// Has to be done by the end of init, since the register and set functions pass on the records
	// as they are.
	fill_records();
}

ZVN_EXPORT void zarvo_zvnative_terminate(void *p_options) {
	(void)p_options;
}

// Registers the record of that index as a new interface, as a library's init would.
ZVN_EXPORT void zvn_xr_register(int p_index) {
	// Set before the call below, so that a constructor run inside that call already finds the
	// right slot. The index must be 0 to 4.
	constructed_index = p_index;
	((zarvo_arvr_register_interface_row)arvr_1_1->zarvo_arvr_register_interface)(&records[p_index]);
}

// Binds the record of that index to an existing interface object.
ZVN_EXPORT void zvn_xr_set(zarvo_object *p_interface, int p_index) {
	// The same order as in zvn_xr_register, for the same reason; this path goes through the 1.2
	// table.
	constructed_index = p_index;
	((zarvo_arvr_set_interface_row)arvr_1_2->zarvo_arvr_set_interface)(p_interface, &records[p_index]);
}

// Adds a controller through the table, as a driver would.
ZVN_EXPORT zarvo_int zvn_xr_add_controller(const char *p_name, zarvo_int p_hand) {
	return ((zarvo_arvr_add_controller_row)arvr_1_1->zarvo_arvr_add_controller)(p_name, p_hand, 1, 1);
}
