#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/io/multiplayer_api.h"
#include "core/message_queue.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "core/resource.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "main/performance.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "tests/servers/physics_server_test_base.h"
#include "servers/audio_server.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual_server.h"
#include "tests/test_utils.h"

namespace {

class PerformanceEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		// ScriptsReadMonitorsByNumber and FirstInstanceIsTheSingletonAndKeepsIt look the class up
		// by name, which requires it to be registered.
		ClassDB::register_class<Performance>();
		// What a scene tree is made of, registered here since classes registered on first
		// use inside a test would count against it.
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<MainLoop>();
		ClassDB::register_class<SceneTree>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<ViewportTexture>();
		ClassDB::register_class<World>();
		ClassDB::register_class<World2D>();
		ClassDB::register_class<MultiplayerAPI>();
		Node::init_node_hrcr();
	}
	void TearDown() override {
		// Undoes init_node_hrcr while the classes are still registered; the class defaults and
		// then the registry itself go afterwards.
		Node::finish_node_hrcr();
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

// Runs during static initialisation, so the environment is in place before the tests start.
// GoogleTest takes ownership of the object, which is why nothing here deletes it.
const ::testing::Environment *const performance_environment =
		::testing::AddGlobalTestEnvironment(new PerformanceEnvironment);

// Answers render information i with 100 + i, so the mapping of each monitor shows.
class NumberedVisualServer : public VisualServerRaster {
public:
	uint64_t get_render_info(RenderInfo p_info) override { return 100 + uint64_t(p_info); }
};

// Starts at 30 where the 2D server starts at 20 and the visual server at 100, so the expected
// values of the three do not overlap. The frame calls are empty because the test only reads
// figures.
class NumberedPhysicsServer : public EmptyWorldPhysicsServer {
public:
	void set_active(bool) override {}
	void init() override {}
	void step(float) override {}
	void flush_queries() override {}
	void finish() override {}
	bool is_flushing_queries() const override { return false; }
	int get_process_info(ProcessInfo p_info) override { return 30 + int(p_info); }
};

// The built-in server with its frame calls replaced: every object operation still works.
class NumberedPhysics2DServer : public Physics2DServerSW {
public:
	void set_active(bool) override {}
	void init() override {}
	void step(float) override {}
	void sync() override {}
	void flush_queries() override {}
	void end_sync() override {}
	void finish() override {}
	bool is_flushing_queries() const override { return false; }
	// Process information 0 gives 20, 1 gives 21 and 2 gives 22.
	int get_process_info(ProcessInfo p_info) override { return 20 + int(p_info); }
};

class SlowAudioDriver : public AudioDriver {
public:
	const char *get_name() const override { return "Slow"; }
	Error init() override { return OK; }
	void start() override {}
	int get_mix_rate() const override { return 44100; }
	AudioServer::SpeakerMode get_speaker_mode() const override { return AudioServer::SPEAKER_MODE_STEREO; }
	void lock() override {}
	void unlock() override {}
	void finish() override {}
	// A quarter is exactly representable as a float, so the test can compare it without a
	// tolerance.
	float get_latency() override { return 0.25f; }
};

// The caller owns the result and must release it with free_object. One left behind would keep the
// singleton, and a later test's instance would not get it.
Performance *new_performance() {
	Performance *performance = new_object<Performance>();
	performance->post_initialize();
	return performance;
}

} // namespace

TEST(Performance, FirstInstanceIsTheSingletonAndKeepsIt) {
	Performance *first = new_performance();
	EXPECT_EQ(Performance::get_singleton(), first);
	// Created through the registry, the way a script would do it, while the first instance still
	// exists.
	Object *second = ClassDB::instance("Performance");
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(Performance::get_singleton(), first);
	// Destroying an instance that is not the singleton must leave the singleton pointer alone;
	// destroying the first one clears it.
	free_object(second);
	EXPECT_EQ(Performance::get_singleton(), first);
	free_object(first);
	EXPECT_EQ(Performance::get_singleton(), nullptr);
}

TEST(Performance, MonitorsWithoutASourceAnswerZero) {
	Performance *performance = new_performance();
	// The memory figures are always 0; so is everything outside the monitors and every
	// figure whose owner does not exist.
	for (int monitor : { 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 20, 23, 24, 26, 27, 29, 30, 31, 32, 1000, -1 }) {
		// 30 is the audio latency, which has no audio server here. 31 is MONITOR_MAX, so 31, 32,
		// 1000 and -1 lie outside the monitors; the cast lets such numbers through.
		EXPECT_EQ(performance->get_monitor(Performance::Monitor(monitor)), 0.0f) << monitor;
	}
	free_object(performance);
}

TEST(Performance, TimesAreTheFieldsTheFrameLoopWrites) {
	Performance *performance = new_performance();
	performance->set_process_time(0.004f);
	performance->set_physics_process_time(0.002f);
	// Compared exactly because the value is stored and handed back without arithmetic.
	EXPECT_EQ(performance->get_monitor(Performance::TIME_PROCESS), 0.004f);
	EXPECT_EQ(performance->get_monitor(Performance::TIME_PHYSICS_PROCESS), 0.002f);
	free_object(performance);
}

TEST(Performance, LiveFiguresComeFromTheirOwners) {
	Performance *performance = new_performance();
	Engine *engine = new_object<Engine>();
	engine->set_frames_per_second(59.0f);
	EXPECT_EQ(performance->get_monitor(Performance::TIME_FPS), 59.0f);
	// Both sides read the live count, so the check holds however many objects the program has at
	// this point.
	EXPECT_EQ(performance->get_monitor(Performance::OBJECT_COUNT), float(ObjectDB::get_object_count()));

	MessageQueue *queue = new_object<MessageQueue>();
	// The queue exists but has carried no message yet, so this 0 is its own figure and not the
	// answer for a missing owner.
	EXPECT_EQ(performance->get_monitor(Performance::MEMORY_MESSAGE_BUFFER_MAX), 0.0f);
	queue->push_notification(performance->get_instance_id(), 12345);
	queue->flush();
	// The largest use the queue has seen, which stays after the buffer empties.
	EXPECT_EQ(performance->get_monitor(Performance::MEMORY_MESSAGE_BUFFER_MAX), float(queue->get_max_buffer_usage()));
	EXPECT_GT(performance->get_monitor(Performance::MEMORY_MESSAGE_BUFFER_MAX), 0.0f);

	SlowAudioDriver driver;
	// The driver is made current before the audio server is created, so the latency asked for
	// through the server is this driver's.
	driver.set_singleton();
	AudioServer *audio = new_object<AudioServer>();
	EXPECT_EQ(performance->get_monitor(Performance::AUDIO_OUTPUT_LATENCY), 0.25f);
	// Freed before the test ends, because the driver is a local object and would otherwise be
	// destroyed while the server still exists.
	free_object(audio);

	free_object(queue);
	free_object(engine);
	free_object(performance);
}

TEST(Performance, RenderAndPhysicsMonitorsMapOntoTheServerFigures) {
	Performance *performance = new_performance();
	// Comes first so that a rasterizer is already current when the visual server is constructed.
	RasterizerDummy::make_current();
	NumberedVisualServer *visual = new_object<NumberedVisualServer>();
	NumberedPhysicsServer *physics = new_object<NumberedPhysicsServer>();
	NumberedPhysics2DServer *physics_2d = new_object<NumberedPhysics2DServer>();
	// The expected value is the server's base plus the index of the information asked for. The
	// indices do not simply follow the monitors: used video memory expects 109, index 9, while the
	// total expects 108, index 8.
	const struct {
		Performance::Monitor monitor;
		float value;
	} rows[] = {
		{ Performance::RENDER_OBJECTS_IN_FRAME, 100 },
		{ Performance::RENDER_VERTICES_IN_FRAME, 101 },
		{ Performance::RENDER_MATERIAL_CHANGES_IN_FRAME, 102 },
		{ Performance::RENDER_SHADER_CHANGES_IN_FRAME, 103 },
		{ Performance::RENDER_SURFACE_CHANGES_IN_FRAME, 104 },
		{ Performance::RENDER_DRAW_CALLS_IN_FRAME, 105 },
		{ Performance::RENDER_2D_ITEMS_IN_FRAME, 106 },
		{ Performance::RENDER_2D_DRAW_CALLS_IN_FRAME, 107 },
		{ Performance::RENDER_VIDEO_MEM_USED, 109 },
		{ Performance::RENDER_TEXTURE_MEM_USED, 110 },
		{ Performance::RENDER_VERTEX_MEM_USED, 111 },
		{ Performance::RENDER_USAGE_VIDEO_MEM_TOTAL, 108 },
		{ Performance::PHYSICS_2D_ACTIVE_OBJECTS, 20 },
		{ Performance::PHYSICS_2D_COLLISION_PAIRS, 21 },
		{ Performance::PHYSICS_2D_ISLAND_COUNT, 22 },
		{ Performance::PHYSICS_3D_ACTIVE_OBJECTS, 30 },
		{ Performance::PHYSICS_3D_COLLISION_PAIRS, 31 },
		{ Performance::PHYSICS_3D_ISLAND_COUNT, 32 },
	};
	for (const auto &row : rows) {
		EXPECT_EQ(performance->get_monitor(row.monitor), row.value) << int(row.monitor);
	}
	free_object(physics_2d);
	free_object(physics);
	free_object(visual);
	free_object(performance);
}

TEST(Performance, ScriptsReadMonitorsByNumber) {
	Performance *performance = new_performance();
	EXPECT_EQ(ClassDB::get_parent_class("Performance"), StringName("Object"));
	EXPECT_EQ(ClassDB::get_integer_constant("Performance", "TIME_FPS"), 0);
	EXPECT_EQ(ClassDB::get_integer_constant("Performance", "AUDIO_OUTPUT_LATENCY"), 30);
	EXPECT_EQ(ClassDB::get_integer_constant("Performance", "MONITOR_MAX"), 31);
	List<String> constants;
	ClassDB::get_integer_constant_list("Performance", &constants, true);
	// Monitors 0 to 30 make 31 constants, and MONITOR_MAX is the one more.
	EXPECT_EQ(constants.size(), 32);

	const Variant count = performance->call("get_monitor", int(Performance::OBJECT_COUNT));
	// Scripts receive a real number even for a figure that is a whole count.
	EXPECT_EQ(count.get_type(), Variant::REAL);
	EXPECT_EQ(double(count), double(ObjectDB::get_object_count()));
	// Any integer is accepted: outside the monitors the answer is 0.
	EXPECT_EQ(double(performance->call("get_monitor", 77)), 0.0);
	free_object(performance);
}

TEST(Performance, ObjectCountsComeFromTheResourceCacheAndTheNodes) {
	// Declared first and therefore destroyed last, after the objects that the test frees by hand.
	ProjectSettings settings;
	Performance *performance = new_performance();
	{
		Ref<Resource> resource;
		resource.create_new();
		// A resource without a path is not in the cache and so is not counted.
		EXPECT_EQ(performance->get_monitor(Performance::OBJECT_RESOURCE_COUNT), 0.0f);
		resource->set_path("res://counted.tres");
		EXPECT_EQ(performance->get_monitor(Performance::OBJECT_RESOURCE_COUNT), 1.0f);
	}
	// The only reference went out of scope with the block, so the resource has left the cache.
	EXPECT_EQ(performance->get_monitor(Performance::OBJECT_RESOURCE_COUNT), 0.0f);

	Node *node = new_object<Node>();
	node->post_initialize();
	// The node is in no tree yet. An exact 1 also requires that earlier tests left no orphan
	// behind.
	EXPECT_EQ(performance->get_monitor(Performance::OBJECT_ORPHAN_NODE_COUNT), 1.0f);

	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	tree->get_root()->add_child(node);
	EXPECT_EQ(performance->get_monitor(Performance::OBJECT_ORPHAN_NODE_COUNT), 0.0f);
	// Counted only while the tree is the platform's main loop.
	EXPECT_EQ(performance->get_monitor(Performance::OBJECT_NODE_COUNT), 0.0f);
	OS::get_singleton()->set_main_loop(tree);
	// The root viewport and the added node.
	EXPECT_EQ(performance->get_monitor(Performance::OBJECT_NODE_COUNT), 2.0f);

	MainLoop *custom = new_object<MainLoop>();
	custom->post_initialize();
	OS::get_singleton()->set_main_loop(custom);
	// A main loop that is not a scene tree has no node count, although the tree with its two nodes
	// still exists.
	EXPECT_EQ(performance->get_monitor(Performance::OBJECT_NODE_COUNT), 0.0f);
	// Cleared before the loops are freed, so the platform is not left with a pointer to a
	// destroyed one.
	OS::get_singleton()->set_main_loop(nullptr);

	free_object(custom);
	// The tree is shut down before it is freed. The node is not freed separately, since it belongs
	// to the root after add_child.
	tree->finish();
	free_object(tree);
	free_object(performance);
}
