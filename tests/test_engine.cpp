#include "tests/test_engine.h"

#include "core/class_db.h"
#include "core/color.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "drivers/dummy/texture_loader_dummy.h"
#include "platform/headless/os_server.h"
#include "scene/scene_string_names.h"

static OS_Server *test_os = nullptr;

void test_engine_setup() {
	test_os = new_object<OS_Server>();
	test_os->initialize_core();
	StringName::setup();
	CoreNameTable::create();
	// Scene code reads its names from the scene table, and many tests run scene classes
	// without registering the scene types; the registration keeps this table when it runs,
	// and its unregistration releases it.
	SceneStringNames::create();
	// In the engine the table comes with the core type registration.
	PoolAllocationTable::create();
	// The named-colour table is filled by its first lookup and kept for the whole run;
	// filled here, it does not count against the first test that looks a colour up.
	Color::named("white");
	// The method, constructor and constant tables of the values, as core registration
	// makes them.
	register_variant_methods();
	// The platform's texture loader registers its classes on first creation, once per run.
	Ref<ResourceFormatDummyTexture> texture_loader;
	texture_loader.create_new();
}

void test_engine_teardown() {
	if (!test_os) {
		return; // Already taken down (a test that checks what happens after the platform).
	}
	unregister_variant_methods();
	// What the class registry still holds (the texture loader's classes at least, in an
	// executable whose tests register none of their own) goes before the names it is
	// keyed by.
	ClassDB::cleanup();
	PoolAllocationTable::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
	StringName::cleanup();
	test_os->finalize_core();
	free_object(test_os);
	test_os = nullptr;
}
