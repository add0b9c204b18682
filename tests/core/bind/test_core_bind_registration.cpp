/*
 * Runs the core registration through its whole life: types and singletons are set up, looked up by
 * name and taken down again without a report. This happens in a child process whose exit status
 * carries the result back to the parent.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/bind/core_bind.h"
#include "core/class_db.h"
#include "core/engine.h"
#include "core/register_core_types.h"
#include "tests/test_utils.h"

// Does not return. The Engine has to exist before the singletons are registered, since they are
// published in it, and it is freed only after the types are unregistered.
static void register_publish_and_delete() {
	PoolAllocationTable::cleanup();
	Engine *engine = new_object<Engine>();
	register_core_types();
	register_core_singletons();
	const char *published[] = { "ProjectSettings", "Geometry", "ResourceLoader", "ResourceSaver", "OS", "Engine", "ClassDB", "Marshalls", "JSON" };
	for (const char *name : published) {
		EXPECT_TRUE(engine->has_singleton(name)) << name;
	}
	List<Engine::Singleton> singletons;
	engine->get_singletons(&singletons);
	String order;
	for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		order += String(E->get().name) + " ";
	}
	// Comparing the whole order also covers names missing from the list above, such as IP and
	// Input.
	EXPECT_EQ(order, "ProjectSettings IP Geometry ResourceLoader ResourceSaver OS Engine ClassDB Marshalls TranslationServer Input InputMap JSON ");
	EXPECT_EQ(engine->get_singleton_object("OS"), _OS::get_singleton());
	const char *classes[] = { "_File", "_Directory", "_Thread", "_Mutex", "_Semaphore", "JSONParseResult", "_OS",
		"_Engine", "_ClassDB", "_Geometry", "_JSON", "_Marshalls", "_ResourceLoader", "_ResourceSaver" };
	for (const char *name : classes) {
		EXPECT_TRUE(ClassDB::class_exists(name)) << name;
	}
	EXPECT_TRUE(ClassDB::can_instance("_File"));
	// Created just before the teardown, so only its reports are counted.
	ReportCapture capture;
	unregister_core_types();
	EXPECT_EQ(capture.count(), 0u);
	free_object(engine);
	// A failed EXPECT is recorded only in this process, so it is turned into an exit status of 1.
	exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Core registration changes process-wide registries: run in a child process.
TEST(CoreBindRegistration, WrappersArePublishedInOrderAndDeletedCleanly) {
	EXPECT_EXIT(register_publish_and_delete(), ::testing::ExitedWithCode(0), "");
}
