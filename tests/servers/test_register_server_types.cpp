/*
 * Checks how the servers are registered with the class database, the project settings and the
 * engine, and how physics and audio servers behave once they exist. A global environment makes the
 * class records before the first test and drops them after the last. Tests on the fixture run
 * between register_server_types and unregister_server_types with a fresh settings store, while the
 * plain tests fill the manager tables or create servers themselves. The manager tables and the
 * singleton slots outlive a single test, so a test has to leave them empty for the next one.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/class_db.h"
#include "servers/physics/body_direct_state_sw.h"
#include "servers/physics/space_sw.h"
#include "core/engine.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/arvr_server.h"
#include "servers/audio/audio_stream.h"
#include "servers/audio_server.h"
#include "tests/servers/audio/effects/audio_effect_classes.h"
#include "servers/camera_server.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d_server.h"
#include "scene/resources/audio_stream_sample.h"
#include "servers/physics_server.h"
#include "servers/register_server_types.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/test_utils.h"

namespace {

// The class records are made once for the whole run: a record made inside a test would
// count against it.
class ServerTypesEnvironment : public ::testing::Environment {
public:
	// The kind of registration decides what can_instance later answers: VisualServer, recorded as
	// virtual, is expected to give false, while ARVRServer, recorded with register_class, gives
	// true.
	void SetUp() override {
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_custom_instance_class<AudioServer>();
		ClassDB::register_virtual_class<AudioStream>();
		ClassDB::register_virtual_class<AudioStreamPlayback>();
		ClassDB::register_virtual_class<AudioStreamPlaybackResampled>();
		ClassDB::register_class<AudioStreamMicrophone>();
		ClassDB::register_class<AudioStreamRandomPitch>();
		ClassDB::register_virtual_class<AudioEffect>();
		ClassDB::register_virtual_class<AudioEffectInstance>();
		ClassDB::register_class<AudioBusLayout>();
		register_audio_effect_classes();
		// The record effect builds its recordings as samples.
		ClassDB::register_class<AudioStreamSample>();
		ClassDB::register_virtual_class<PhysicsServer>();
		ClassDB::register_virtual_class<Physics2DServer>();
		ClassDB::register_virtual_class<PhysicsDirectBodyState>();
		ClassDB::register_virtual_class<PhysicsDirectSpaceState>();
		ClassDB::register_class<ARVRServer>();
		ClassDB::register_virtual_class<ARVRInterface>();
		ClassDB::register_class<ARVRPositionalTracker>();
		ClassDB::register_class<CameraServer>();
		ClassDB::register_class<CameraFeed>();
		ClassDB::register_class<PhysicsServerSW>();
		ClassDB::register_class<Physics2DServerSW>();
		ClassDB::register_class<PhysicsShapeQueryParameters>();
		ClassDB::register_virtual_class<PhysicsShapeQueryResult>();
		ClassDB::register_virtual_class<PhysicsDirectSpaceStateSW>();
		ClassDB::register_virtual_class<PhysicsDirectBodyStateSW>();
		ClassDB::register_virtual_class<Physics2DDirectBodyState>();
		ClassDB::register_virtual_class<Physics2DDirectSpaceState>();
		ClassDB::register_virtual_class<Physics2DShapeQueryResult>();
		ClassDB::register_class<Physics2DTestMotionResult>();
		ClassDB::register_class<Physics2DShapeQueryParameters>();
		ClassDB::register_virtual_class<Physics2DDirectBodyStateSW>();
		ClassDB::register_virtual_class<Physics2DDirectSpaceStateSW>();
	}
	// Default values are dropped before the class records they belong to.
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment and deletes it, so nothing here may free it.
const ::testing::Environment *const server_types_environment =
		::testing::AddGlobalTestEnvironment(new ServerTypesEnvironment);

// The buffer behind get_data belongs to the temporary that utf8 returns. It lives until the end of
// the return statement, by which time the std::string has copied the bytes.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// The hint text of a setting as the settings list it.
std::string hint_of(const ProjectSettings &p_settings, const String &p_name) {
	List<PropertyInfo> list;
	p_settings.get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == p_name) {
			return text(e->get().hint_string);
		}
	}
	// A marker instead of an empty string, so that a setting that is not listed cannot pass for
	// one with an empty hint.
	return "<missing>";
}

// Registration with a settings store, undone at the end of each test.
class ServerRegistrationTest : public ::testing::Test {
protected:
	// Owned by the fixture: made before the registration and freed after it has been undone.
	ProjectSettings *settings = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		// The settings store has to exist by now, because the registration defines the physics
		// engine settings in it.
		register_server_types();
	}
	void TearDown() override {
		unregister_server_types();
		// The callback sits on the OS singleton, which outlives the test. Left in place, it would
		// still be asked by later tests.
		OS::get_singleton()->set_has_server_feature_callback(nullptr);
		free_object(settings);
	}
};

// Creates and counts nothing. The test that registers it looks at the table alone and does not
// create a server through it.
PhysicsServer *create_counted_3d() {
	return nullptr;
}

Physics2DServer *create_counted_2d() {
	return nullptr;
}

} // namespace

TEST_F(ServerRegistrationTest, ExposesTheServerClassesInTheirKinds) {
	const struct {
		const char *name;
		bool can_instance;
	} rows[] = {
		{ "VisualServer", false },
		{ "AudioServer", true },
		{ "PhysicsServer", false },
		{ "Physics2DServer", false },
		{ "ARVRServer", true },
		{ "CameraServer", true },
	};
	for (const auto &row : rows) {
		const ClassDB::ClassRecord *record = ClassDB::get_class_record(row.name);
		// Stops the test here on a missing record, since the next line reads through the pointer.
		ASSERT_NE(record, nullptr) << row.name;
		EXPECT_TRUE(record->is_exposed) << row.name;
		EXPECT_EQ(ClassDB::can_instance(row.name), row.can_instance) << row.name;
		EXPECT_EQ(text(ClassDB::get_parent_class(row.name)), "Object") << row.name;
	}
}

TEST_F(ServerRegistrationTest, DefinesThePhysicsEngineSettingsAndTheBuiltInServers) {
	for (const char *name : { "physics/2d/physics_engine", "physics/3d/physics_engine" }) {
		EXPECT_EQ(text(settings->get_setting(name)), "DEFAULT") << name;
		// The hint is DEFAULT followed by the registered names, so a single server gives exactly
		// these two entries.
		EXPECT_EQ(hint_of(*settings, name), "DEFAULT,ZarvoPhysics") << name;
	}
	// A count of 1 also shows that the tables were empty before this fixture's registration: a
	// name left by an earlier test would raise it.
	EXPECT_EQ(PhysicsServerManager::get_servers_count(), 1);
	EXPECT_EQ(text(PhysicsServerManager::get_server_name(0)), "ZarvoPhysics");
	EXPECT_EQ(Physics2DServerManager::get_servers_count(), 1);
	EXPECT_EQ(text(Physics2DServerManager::get_server_name(0)), "ZarvoPhysics");

	// The test sets no default itself, so this works only because the registration has already
	// chosen the built-in server.
	PhysicsServer *server = PhysicsServerManager::new_default_server();
	ASSERT_NE(server, nullptr);
	EXPECT_EQ(text(server->get_class()), "PhysicsServerSW");
	EXPECT_EQ(PhysicsServer::get_singleton(), server);
	free_object(server);
	EXPECT_EQ(PhysicsServer::get_singleton(), nullptr);
}

TEST_F(ServerRegistrationTest, TheTwoDimensionalThreadModelChoosesTheWrapper) {
	// Model 0 gives the bare server, 1 a wrapper without a thread of its own and 2 a wrapper with
	// one. The out-of-range 7 behaves like 2.
	const struct {
		int thread_model;
		bool wrapped;
		bool own_thread;
	} rows[] = { { 0, false, false }, { 1, true, false }, { 2, true, true }, { 7, true, true } };
	for (const auto &row : rows) {
		// Written before the server is created, because the choice between bare and wrapped server
		// is made during creation.
		settings->set_setting("physics/2d/thread_model", row.thread_model);
		Physics2DServer *server = Physics2DServerManager::new_server("ZarvoPhysics");
		ASSERT_NE(server, nullptr) << row.thread_model;
		// Whatever the engine calls is the singleton: the wrapper when there is one.
		EXPECT_EQ(Physics2DServer::get_singleton(), server) << row.thread_model;
		// Null for a bare server, so the same pointer tells both outcomes apart and guards the
		// wrapper's own checks.
		Physics2DServerWrapMT *wrapper = dynamic_cast<Physics2DServerWrapMT *>(server);
		EXPECT_EQ(wrapper != nullptr, row.wrapped) << row.thread_model;
		if (wrapper) {
			EXPECT_EQ(wrapper->is_using_own_thread(), row.own_thread) << row.thread_model;
			EXPECT_EQ(text(wrapper->get_wrapped_server()->get_class()), "Physics2DServerSW");
		} else {
			EXPECT_EQ(text(server->get_class()), "Physics2DServerSW");
		}
		// No solver yet: the server holds nothing, a frame's calls do nothing and it reports an empty world.
		server->init();
		server->sync();
		server->flush_queries();
		server->end_sync();
		server->step(1.0f / 60.0f);
		EXPECT_FALSE(server->is_flushing_queries());
		// Covers the numbers 0 to 2, the last of which is INFO_ISLAND_COUNT.
		for (int info = 0; info < 3; info++) {
			EXPECT_EQ(server->get_process_info(Physics2DServer::ProcessInfo(info)), 0);
		}
		server->finish();
		free_object(server);
		// The slot must be empty again before the next row creates its server and compares the
		// slot with it.
		EXPECT_EQ(Physics2DServer::get_singleton(), nullptr) << row.thread_model;
	}
	// Read once, with the default 1, if nothing set it before.
	EXPECT_TRUE(settings->has_setting("physics/2d/thread_model"));
}

TEST_F(ServerRegistrationTest, TheBuiltInThreeDimensionalServerReadsItsBroadPhaseSetting) {
	// The setting is read as a truth value whatever kind it holds: the integer 0 turns the option
	// off and 2 turns it on.
	const struct {
		Variant value;
		bool use_bvh;
	} rows[] = { { Variant(true), true }, { Variant(false), false }, { Variant(0), false }, { Variant(2), true } };
	for (const auto &row : rows) {
		settings->set_setting("physics/3d/zarvo_physics/use_bvh", row.value);
		PhysicsServer *server = PhysicsServerManager::new_server("ZarvoPhysics");
		ASSERT_NE(server, nullptr);
		// The cast relies on the 3D manager handing out the plain PhysicsServerSW, with no wrapper
		// around it as in 2D.
		EXPECT_EQ(static_cast<PhysicsServerSW *>(server)->is_using_bvh(), row.use_bvh);
		free_object(server);
	}
}

TEST_F(ServerRegistrationTest, SingletonsArePublishedInOrderWithTheServersThatExist) {
	// Of the published servers only audio and camera are created here, which is why the other rows
	// expect a null pointer.
	Engine *engine = new_object<Engine>();
	AudioServer *audio = new_object<AudioServer>();
	CameraServer *camera = new_object<CameraServer>();
	register_server_singletons();
	List<Engine::Singleton> singletons;
	engine->get_singletons(&singletons);
	// Rows stand in publication order. A server that does not exist still gets its entry, with
	// null as the object.
	const struct {
		const char *name;
		Object *object;
	} expected[] = {
		{ "VisualServer", nullptr },
		{ "AudioServer", audio },
		{ "PhysicsServer", nullptr },
		{ "Physics2DServer", nullptr },
		{ "ARVRServer", nullptr },
		{ "CameraServer", camera },
	};
	// Has to be an ASSERT: the loop below uses i as an index into the six expected rows.
	ASSERT_EQ(singletons.size(), 6);
	int i = 0;
	for (const List<Engine::Singleton>::Element *e = singletons.front(); e; e = e->next(), i++) {
		EXPECT_EQ(text(e->get().name), expected[i].name);
		EXPECT_EQ(e->get().ptr, expected[i].object) << expected[i].name;
	}
	free_object(camera);
	free_object(audio);
	free_object(engine);
}

TEST_F(ServerRegistrationTest, ThePlatformAsksTheVisualServerForFeatures) {
	// Asked while no visual server has been created; the answer is a plain false.
	EXPECT_FALSE(OS::get_singleton()->has_feature("s3tc"));
	// Made current first, so that the visual server created next runs on the discarding
	// rasterizer.
	RasterizerDummy::make_current();
	VisualServerRaster *visual = new_object<VisualServerRaster>();
	// The discarding rasterizer has no texture formats of its own.
	EXPECT_FALSE(OS::get_singleton()->has_feature("s3tc"));
	EXPECT_TRUE(OS::get_singleton()->has_feature("pc"));
	free_object(visual);
}

TEST(PhysicsServerManagerTest, RegistrationDefaultsAndCreation) {
	// Without the fixture nothing is registered, so the manager starts with an empty table and no
	// default.
	ProjectSettings *settings = new_object<ProjectSettings>();
	// The hint is shown on the setting, which the server registration defines.
	settings->define_setting_default("physics/3d/physics_engine", "DEFAULT");
	settings->define_setting_default("physics/2d/physics_engine", "DEFAULT");
	ReportCapture capture;

	// The default id is still -1 at this point, so creation is refused with a report and returns
	// null.
	EXPECT_EQ(PhysicsServerManager::new_default_server(), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"default_server_id == -1\" is true. Returned: nullptr");
	EXPECT_EQ(capture.last().function, "new_default_server");
	// Creation reports its file without an extension, while registration reports it with .cpp. The
	// checks compare the whole text, so the two forms are not interchangeable.
	EXPECT_EQ(capture.last().file, "servers/physics_server");

	PhysicsServerManager::register_server("A", &create_counted_3d);
	PhysicsServerManager::register_server("B", &create_counted_3d);
	// The last registered is offered first.
	EXPECT_EQ(hint_of(*settings, "physics/3d/physics_engine"), "DEFAULT,B,A");
	// A name already in the table is refused and the first entry stays.
	PhysicsServerManager::register_server("A", &create_counted_3d);
	EXPECT_EQ(capture.last().condition, "Condition \"find_server_id(p_name) != -1\" is true.");
	// The shared table reports under the manager's own function and file.
	EXPECT_EQ(capture.last().function, "register_server");
	EXPECT_EQ(capture.last().file, "servers/physics_server.cpp");
	PhysicsServerManager::register_server("C", nullptr);
	EXPECT_EQ(capture.last().condition, "Parameter \"p_creat_callback\" is null.");
	EXPECT_EQ(capture.last().file, "servers/physics_server.cpp");
	// Still A and B: neither the second A nor C with its null callback was added.
	EXPECT_EQ(PhysicsServerManager::get_servers_count(), 2);

	// An unknown name is refused however high its priority is.
	PhysicsServerManager::set_default_server("missing", 5);
	EXPECT_EQ(capture.last().condition, "Condition \"id == -1\" is true.");
	// Ids follow the order of registration, A being 0 and B 1, although the hint lists them the
	// other way round.
	EXPECT_EQ(PhysicsServerManager::find_server_id("B"), 1);
	// DEFAULT is a value of the setting, not a registered name, so it has no id and creates
	// nothing.
	EXPECT_EQ(PhysicsServerManager::find_server_id("DEFAULT"), -1);
	EXPECT_EQ(PhysicsServerManager::new_server("DEFAULT"), nullptr);

	// Taken before the call, so that the check after it proves exactly one new report.
	const size_t reports = capture.count();
	EXPECT_EQ(text(PhysicsServerManager::get_server_name(2)), "");
	EXPECT_EQ(capture.count(), reports + 1);
	EXPECT_EQ(capture.last().condition, "Index p_id = 2 is out of bounds (get_servers_count() = 2).");
	// Empties the 3D table. A and B left in it would break the fixture tests, which expect a
	// single server.
	PhysicsServerManager::cleanup();

	Physics2DServerManager::register_server("A", &create_counted_2d);
	Physics2DServerManager::register_server("B", &create_counted_2d);
	EXPECT_EQ(hint_of(*settings, "physics/2d/physics_engine"), "DEFAULT,B,A");
	Physics2DServerManager::cleanup();
	EXPECT_EQ(Physics2DServerManager::new_default_server(), nullptr);
	EXPECT_EQ(capture.last().file, "servers/physics_2d_server");
	Physics2DServerManager::set_default_server("missing", 5);
	EXPECT_EQ(capture.last().condition, "Condition \"id == -1\" is true.");
	EXPECT_EQ(capture.last().file, "servers/physics_2d_server.cpp");
	free_object(settings);
}

namespace {

// Running totals that no test resets, so the numbers expected below count from the start of the
// process.
int created_a = 0;
int created_b = 0;

// Counts the call and hands back no server; the test needs to know only which factory ran.
Physics2DServer *create_a() {
	created_a++;
	return nullptr;
}

Physics2DServer *create_b() {
	created_b++;
	return nullptr;
}

} // namespace

TEST(PhysicsServerManagerTest, TheDefaultChangesOnlyForAHigherPriority) {
	Physics2DServerManager::register_server("A", &create_a);
	Physics2DServerManager::register_server("B", &create_b);
	// Each step sets a default and creates once, so one counter rises by one per step: A, A, B, B.
	// Priority 1 beats 0 in the third step, and -5 does not beat 1 in the fourth, so B stays.
	const struct {
		const char *name;
		int priority;
		int expect_a;
		int expect_b;
	} steps[] = {
		{ "A", 0, 1, 0 }, // 0 beats the initial -1.
		{ "B", 0, 2, 0 }, // An equal priority keeps the first.
		{ "B", 1, 2, 1 },
		{ "A", -5, 2, 2 },
	};
	for (const auto &step : steps) {
		Physics2DServerManager::set_default_server(step.name, step.priority);
		Physics2DServerManager::new_default_server();
		EXPECT_EQ(created_a, step.expect_a) << step.name << step.priority;
		EXPECT_EQ(created_b, step.expect_b) << step.name << step.priority;
	}
	Physics2DServerManager::cleanup();
}

TEST(PhysicsServerTest, ASecondServerIsReportedAndLeavesTheSingleton) {
	// Created before the capture begins, so that the single report counted below belongs to the
	// second server.
	PhysicsServer *first = new_object<PhysicsServerSW>();
	ReportCapture capture;
	PhysicsServer *second = new_object<PhysicsServerSW>();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"singleton != nullptr\" is true.");
	// The report names the base class constructor, which is where the singleton slot is claimed.
	EXPECT_EQ(capture.last().function, "PhysicsServer");
	EXPECT_EQ(PhysicsServer::get_singleton(), first);
	// The refused one does not clear the slot when it goes.
	free_object(second);
	EXPECT_EQ(PhysicsServer::get_singleton(), first);
	free_object(first);
	EXPECT_EQ(PhysicsServer::get_singleton(), nullptr);
}

TEST(AudioServerTest, UpdateRunsEveryCallbackInOrderAndRemovalTakesOneCopy) {
	AudioServer *audio = new_object<AudioServer>();
	// Static because a member function of a local class cannot use the automatic variables of the
	// test around it.
	static std::string trace;
	trace.clear();
	struct Calls {
		static void a(void *p_userdata) { trace += *static_cast<const char *>(p_userdata); }
	};
	char x = 'x';
	char y = 'y';
	// An entry is a function together with its user data. The same pair may be added twice and
	// then runs twice, giving "xyx".
	audio->add_update_callback(&Calls::a, &x);
	audio->add_update_callback(&Calls::a, &y);
	audio->add_update_callback(&Calls::a, &x);
	audio->init();
	EXPECT_TRUE(audio->is_initialized());
	audio->update();
	EXPECT_EQ(trace, "xyx");
	// Takes out the first of the two equal entries: the next update adds "yx", not "xy".
	audio->remove_update_callback(&Calls::a, &x);
	audio->update();
	EXPECT_EQ(trace, "xyxyx");
	// No driver runs here: the latency is 0.
	EXPECT_EQ(audio->get_output_latency(), 0.0);
	audio->load_default_bus_layout();
	audio->finish();
	audio->update();
	EXPECT_EQ(trace, "xyxyx");
	free_object(audio);
	// Swapping releases the string's buffer, whereas clear would keep it allocated in the static
	// after the test.
	std::string().swap(trace);
}

TEST(AudioServerTest, ACallbackMayRemoveItselfOrTheOneAfterIt) {
	AudioServer *audio = new_object<AudioServer>();
	static std::string trace;
	// The callbacks get nothing but their user data, so they reach the server through this static.
	static AudioServer *server = nullptr;
	server = audio;
	trace.clear();
	struct Calls {
		static void note(void *p_userdata) { trace += *static_cast<const char *>(p_userdata); }
		// Removes the note of 'y', which is the callback right after this one.
		static void remove_next(void *p_userdata) {
			trace += '-';
			server->remove_update_callback(&note, p_userdata);
		}
		static void remove_self(void *p_userdata) {
			trace += '!';
			server->remove_update_callback(&remove_self, p_userdata);
		}
		static void finish_server(void *) {
			trace += 'f';
			server->finish();
		}
	};
	char x = 'x';
	char y = 'y';
	audio->add_update_callback(&Calls::note, &x);
	audio->add_update_callback(&Calls::remove_next, &y);
	audio->add_update_callback(&Calls::note, &y);
	audio->add_update_callback(&Calls::remove_self, nullptr);
	audio->update();
	// The note of 'y' is removed before its turn comes, and the entry after it still runs.
	EXPECT_EQ(trace, "x-!");
	audio->update();
	// The self-remover is gone. The '-' callback runs again and asks for an entry that no longer
	// exists, which changes nothing.
	EXPECT_EQ(trace, "x-!x-");

	// Finishing from inside a callback stops the rest of that update and all later ones.
	audio->add_update_callback(&Calls::finish_server, nullptr);
	audio->add_update_callback(&Calls::note, &y);
	audio->update();
	EXPECT_EQ(trace, "x-!x-x-f");
	audio->update();
	EXPECT_EQ(trace, "x-!x-x-f");
	free_object(audio);
	server = nullptr;
	std::string().swap(trace);
}

TEST_F(ServerRegistrationTest, ScriptsReachThePhysicsServerControls) {
	PhysicsServer *server = PhysicsServerManager::new_default_server();
	Physics2DServer *server_2d = Physics2DServerManager::new_server("ZarvoPhysics");
	ASSERT_NE(server, nullptr);
	ASSERT_NE(server_2d, nullptr);
	// Goes by method name, as a script call does, so it fails if the method is not bound.
	server->call("set_active", false);
	EXPECT_FALSE(static_cast<PhysicsServerSW *>(server)->is_active());
	EXPECT_EQ(int(server->call("get_process_info", int(PhysicsServer::INFO_ISLAND_COUNT))), 0);
	// Through the wrapper to the wrapped server.
	server_2d->call("set_active", false);
	// A fresh settings store leaves the thread model at its default 1, so the server is the
	// wrapper and the cast holds.
	Physics2DServer *inner = static_cast<Physics2DServerWrapMT *>(server_2d)->get_wrapped_server();
	EXPECT_FALSE(static_cast<Physics2DServerSW *>(inner)->is_active());
	// Pins the numbers that scripts see for these constants.
	EXPECT_EQ(ClassDB::get_integer_constant("PhysicsServer", "INFO_COLLISION_PAIRS"), 1);
	EXPECT_EQ(ClassDB::get_integer_constant("Physics2DServer", "INFO_ISLAND_COUNT"), 2);
	free_object(server_2d);
	free_object(server);
}
