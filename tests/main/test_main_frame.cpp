#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "main/main.h"
#include "platform/headless/os_server.h"
#include "tests/servers/physics_server_test_base.h"
#include "servers/audio_server.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/test_utils.h"

// One frame of the frame loop against recording servers and a recording main loop, and
// the physics server choice against empty and filled server managers.

namespace {

std::vector<std::string> *frame_log = nullptr;

void log_call(const std::string &p_what) {
	if (frame_log) {
		frame_log->push_back(p_what);
	}
}

enum {
	NOTIFY_FROM_ITERATION = 9001,
	NOTIFY_FROM_PHYSICS_STEP = 9002,
};

class RecordingMainLoop : public MainLoop {
public:
	int iterations = 0;
	int quit_at_iteration = -1; // the 1-based iteration that asks to quit
	std::vector<float> idle_times;

	bool iteration(float p_time) override {
		(void)p_time;
		iterations++;
		log_call("main_loop.iteration");
		MessageQueue::get_singleton()->push_notification(get_instance_id(), NOTIFY_FROM_ITERATION);
		return iterations == quit_at_iteration;
	}
	void init() override { log_call("main_loop.init"); }
	void finish() override { log_call("main_loop.finish"); }
	bool idle(float p_time) override {
		idle_times.push_back(p_time);
		log_call("main_loop.idle");
		return false;
	}
	void dispatch_notification(int p_what, bool p_reversed) override {
		if (p_what == NOTIFY_FROM_ITERATION) {
			log_call("deferred from iteration");
		} else if (p_what == NOTIFY_FROM_PHYSICS_STEP) {
			log_call("deferred from physics step");
		}
		MainLoop::dispatch_notification(p_what, p_reversed);
	}
};

RecordingMainLoop *recording_loop = nullptr;

class RecordingPhysicsServer : public EmptyWorldPhysicsServer {
public:
	void set_active(bool) override {}
	void init() override { log_call("3d.init"); }
	void step(float) override {
		log_call("3d.step");
		if (recording_loop) {
			MessageQueue::get_singleton()->push_notification(recording_loop->get_instance_id(), NOTIFY_FROM_PHYSICS_STEP);
		}
	}
	void flush_queries() override { log_call("3d.flush_queries"); }
	void finish() override { log_call("3d.finish"); }
	bool is_flushing_queries() const override { return false; }
	int get_process_info(ProcessInfo) override { return 0; }
};

// The built-in server with its frame calls replaced: every object operation still works.
class RecordingPhysics2DServer : public Physics2DServerSW {
public:
	void set_active(bool) override {}
	void init() override { log_call("2d.init"); }
	void step(float) override { log_call("2d.step"); }
	void sync() override { log_call("2d.sync"); }
	void flush_queries() override { log_call("2d.flush_queries"); }
	void end_sync() override { log_call("2d.end_sync"); }
	void finish() override { log_call("2d.finish"); }
	bool is_flushing_queries() const override { return false; }
	int get_process_info(ProcessInfo) override { return 0; }
};

class RecordingVisualServer : public VisualServerRaster {
public:
	void sync() override { log_call("visual.sync"); }
};

class RecordingLanguage : public ScriptLanguage {
public:
	String get_name() const override { return "Recording"; }
	void init() override {}
	String get_type() const override { return "RecordingScript"; }
	String get_extension() const override { return "rec"; }
	void finish() override {}
	void frame() override { log_call("language.frame"); }
};

void log_audio_update(void *) {
	log_call("audio.update");
}

PhysicsServer *create_recording_3d() {
	return new_object<RecordingPhysicsServer>();
}

Physics2DServer *create_recording_2d() {
	return new_object<RecordingPhysics2DServer>();
}

// The singletons one frame reaches, with a recording main loop on the platform.
class MainFrameTest : public testing::Test {
protected:
	std::vector<std::string> log;
	Engine *engine = nullptr;
	MessageQueue *queue = nullptr;
	RecordingPhysicsServer *physics_3d = nullptr;
	RecordingPhysics2DServer *physics_2d = nullptr;
	RecordingMainLoop *loop = nullptr;
	RecordingVisualServer *visual = nullptr;
	AudioServer *audio = nullptr;
	RecordingLanguage language;

	void SetUp() override {
		frame_log = &log;
		engine = new_object<Engine>();
		queue = new_object<MessageQueue>();
		RasterizerDummy::make_current();
		visual = new_object<RecordingVisualServer>();
		audio = new_object<AudioServer>();
		audio->add_update_callback(&log_audio_update, nullptr);
		ScriptLanguageRegistry::register_language(&language);
		physics_3d = new_object<RecordingPhysicsServer>();
		physics_2d = new_object<RecordingPhysics2DServer>();
		loop = new_object<RecordingMainLoop>();
		recording_loop = loop;
		OS::get_singleton()->set_main_loop(loop);
	}

	void TearDown() override {
		OS::get_singleton()->set_main_loop(nullptr);
		recording_loop = nullptr;
		free_object(loop);
		free_object(physics_2d);
		free_object(physics_3d);
		ScriptLanguageRegistry::unregister_language(&language);
		free_object(audio);
		free_object(visual);
		free_object(queue);
		free_object(engine);
		frame_log = nullptr;
	}

	int count(const std::string &p_what) const {
		int n = 0;
		for (const std::string &s : log) {
			n += s == p_what;
		}
		return n;
	}
};

} // namespace

TEST(MainFpsReport, MillisecondsPerFrameAreCutToOneDecimal) {
	struct Case {
		uint32_t frames;
		const char *text;
	};
	const Case cases[] = {
		{ 60, "Project FPS: 60 (16.6 mspf)" }, // 16.666667: cut, not rounded
		{ 50, "Project FPS: 50 (20.0 mspf)" }, // a whole number gets its decimal back
		{ 1, "Project FPS: 1 (1000.0 mspf)" },
		{ 3, "Project FPS: 3 (333.3 mspf)" },
		{ 7, "Project FPS: 7 (142.8 mspf)" }, // 142.857143
		{ 144, "Project FPS: 144 (6.9 mspf)" }, // 6.944444
		{ 8, "Project FPS: 8 (125.0 mspf)" }, // 125.000000
		{ 3000, "Project FPS: 3000 (0.3 mspf)" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(std::string(Main::fps_report_text(c.frames).utf8().get_data()), c.text) << c.frames;
	}
}

TEST_F(MainFrameTest, PhysicsStepOrderAndTheStepCap) {
	// The frame timer has never been started, so the first frame measures the whole time
	// since the clock began: far more than eight steps, of which eight run.
	engine->set_iterations_per_second(60);
	OS::get_singleton()->delay_usec(500000);
	EXPECT_FALSE(Main::iteration());

	ASSERT_EQ(loop->iterations, 8);
	ASSERT_EQ(loop->idle_times.size(), 1u);
	// The idle step is the capped frame, the stall less the dropped steps: about eight
	// physics steps (the timer may bend it by up to a step), not half a second.
	EXPECT_LT(loop->idle_times[0], 10.0f / 60.0f);
	EXPECT_GT(loop->idle_times[0], 7.0f / 60.0f);
	EXPECT_EQ(engine->get_physics_frames(), 8u);
	EXPECT_EQ(engine->get_idle_frames(), 1u);
	EXPECT_FALSE(engine->is_in_physics_frame());

	// Each step: queries flushed, the main loop, the queue, the servers' steps, the queue.
	const std::vector<std::string> one_step = {
		"3d.flush_queries",
		"2d.sync",
		"2d.flush_queries",
		"main_loop.iteration",
		"deferred from iteration",
		"3d.step",
		"2d.end_sync",
		"2d.step",
		"deferred from physics step",
	};
	// Then the idle step, the visual server, the languages' frame and the audio update.
	const std::vector<std::string> frame_end = { "main_loop.idle", "visual.sync", "language.frame", "audio.update" };
	ASSERT_EQ(log.size(), 8 * one_step.size() + frame_end.size());
	for (size_t i = 0; i < 8 * one_step.size(); i++) {
		EXPECT_EQ(log[i], one_step[i % one_step.size()]) << i;
	}
	EXPECT_EQ(std::vector<std::string>(log.end() - frame_end.size(), log.end()), frame_end);
}

namespace {

void collect_output_line(void *p_lines, const String &p_string, bool p_error) {
	if (!p_error) {
		static_cast<std::vector<std::string> *>(p_lines)->push_back(p_string.utf8().get_data());
	}
}

} // namespace

// The FPS line ends each second while its setting is on, and follows the setting as it
// changes from one second to the next, or as another settings object takes over.
TEST_F(MainFrameTest, TheFpsLineFollowsItsSettingFromSecondToSecond) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	std::vector<std::string> lines;
	PrintHandlerEntry handler;
	handler.printfunc = collect_output_line;
	handler.userdata = &lines;
	add_print_handler(&handler);
	// Past a second since the last frame: this frame ends the second.
	const auto end_a_second = [&]() {
		OS::get_singleton()->delay_usec(1000001);
		Main::iteration();
	};
	const auto fps_lines = [&]() {
		size_t count = 0;
		for (const std::string &line : lines) {
			count += line.rfind("Project FPS: ", 0) == 0;
		}
		return count;
	};

	end_a_second();
	EXPECT_EQ(fps_lines(), 0u);
	settings->set_setting("debug/settings/stdout/print_fps", true);
	end_a_second();
	EXPECT_EQ(fps_lines(), 1u);
	settings->set_setting("debug/settings/stdout/print_fps", false);
	end_a_second();
	EXPECT_EQ(fps_lines(), 1u);
	settings->set_setting("debug/settings/stdout/print_fps", true);
	free_object(settings);
	settings = new_object<ProjectSettings>();
	end_a_second();
	EXPECT_EQ(fps_lines(), 1u);

	remove_print_handler(&handler);
	free_object(settings);
}

TEST_F(MainFrameTest, AQuitFromIterationEndsTheStepsButNotTheFrame) {
	engine->set_iterations_per_second(60);
	OS::get_singleton()->delay_usec(100000);
	loop->quit_at_iteration = 1;
	EXPECT_TRUE(Main::iteration());

	EXPECT_EQ(loop->iterations, 1);
	// The rest of the step is skipped: no flush of its deferred call, no server step.
	EXPECT_EQ(count("3d.step"), 0);
	EXPECT_EQ(count("2d.step"), 0);
	EXPECT_EQ(engine->get_physics_frames(), 0u);
	// The rest of the frame still runs: the idle step, the queue flush after it that
	// delivers the call, the visual server, the languages' frame and the audio update.
	const std::vector<std::string> tail = { "main_loop.iteration", "main_loop.idle", "deferred from iteration",
		"visual.sync", "language.frame", "audio.update" };
	ASSERT_GE(log.size(), tail.size());
	EXPECT_EQ(std::vector<std::string>(log.end() - tail.size(), log.end()), tail);
	EXPECT_EQ(engine->get_idle_frames(), 1u);
}

TEST_F(MainFrameTest, TheRunLoopFramesBetweenInitAndFinish) {
	OS_Server *os = static_cast<OS_Server *>(OS::get_singleton());
	loop->quit_at_iteration = 3;
	os->run();
	EXPECT_EQ(log.front(), "main_loop.init");
	EXPECT_EQ(log.back(), "main_loop.finish");
	EXPECT_EQ(count("main_loop.init"), 1);
	EXPECT_EQ(count("main_loop.finish"), 1);
	EXPECT_EQ(loop->iterations, 3);

	// Without a main loop the run returns at once.
	log.clear();
	os->set_main_loop(nullptr);
	os->run();
	EXPECT_TRUE(log.empty());
}

TEST(MainPhysics, ServersFromTheSettingOrTheDefault) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	std::vector<std::string> log;
	frame_log = &log;
	// Server registration keeps the engine settings' choice lists; setup declares them.
	settings->define_setting_default("physics/3d/physics_engine", "DEFAULT");
	settings->define_setting_default("physics/2d/physics_engine", "DEFAULT");

	PhysicsServerManager::register_server("Recording", &create_recording_3d);
	PhysicsServerManager::set_default_server("Recording");
	Physics2DServerManager::register_server("Recording", &create_recording_2d);
	Physics2DServerManager::set_default_server("Recording");

	// An unknown name falls back to the default without a report.
	settings->set_setting("physics/3d/physics_engine", "NoSuchEngine");
	{
		ReportCapture capture;
		ASSERT_EQ(Main::initialize_physics(), OK);
		EXPECT_EQ(capture.count(), 0u);
	}
	ASSERT_NE(PhysicsServer::get_singleton(), nullptr);
	ASSERT_NE(Physics2DServer::get_singleton(), nullptr);
	EXPECT_TRUE(bool(settings->get_setting("physics/3d/zarvo_physics/use_bvh")));
	Main::finalize_physics();
	EXPECT_EQ(PhysicsServer::get_singleton(), nullptr);
	EXPECT_EQ(Physics2DServer::get_singleton(), nullptr);
	const std::vector<std::string> order = { "3d.init", "2d.init", "3d.finish", "2d.finish" };
	EXPECT_EQ(log, order);

	PhysicsServerManager::cleanup();
	Physics2DServerManager::cleanup();
	frame_log = nullptr;
	free_object(settings);
}

TEST(MainPhysics, NoServerIsAnErrorNotACrash) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	PhysicsServerManager::cleanup();
	Physics2DServerManager::cleanup();
	{
		ReportCapture capture;
		EXPECT_EQ(Main::initialize_physics(), ERR_CANT_CREATE);
		ASSERT_GE(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!physics_server\" is true.");
		EXPECT_EQ(capture.last().function, "initialize_physics");
	}
	EXPECT_EQ(PhysicsServer::get_singleton(), nullptr);
	Main::finalize_physics(); // nothing to finish
	free_object(settings);
}
