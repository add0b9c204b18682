// The thread-safe wrapper: which thread runs what, the handle pools, and the calls that
// must neither hang nor race before init, during a step or after finish.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/os/memory.h"
#include "core/os/thread.h"
#include "core/project_settings.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "tests/test_utils.h"

namespace {

// Remembers the bodies it made, in order.
class BodyRecordingServer : public Physics2DServerSW {
public:
	std::vector<RID> created;
	RID body_create() override {
		RID r = Physics2DServerSW::body_create();
		created.push_back(r);
		return r;
	}
};

class Physics2DWrapMTThreads : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	Physics2DServerSW *sw = nullptr;
	Physics2DServerWrapMT *wrapper = nullptr;

	void SetUp() override { settings = new_object<ProjectSettings>(); }

	void TearDown() override {
		drop();
		free_object(settings);
	}

	void make(bool p_own_thread, bool p_init = true) {
		sw = new_object<BodyRecordingServer>();
		wrapper = new_object<Physics2DServerWrapMT>(sw, p_own_thread);
		if (p_init) {
			wrapper->init();
		}
	}

	void drop() {
		if (wrapper) {
			wrapper->finish();
			free_object(wrapper);
			wrapper = nullptr;
			sw = nullptr;
		}
	}

	// Runs p_work on a thread of the engine and waits for it.
	static void on_other_thread(const std::function<void()> &p_work) {
		Thread thread;
		std::function<void()> work = p_work;
		thread.start([](void *p_data) { (*static_cast<std::function<void()> *>(p_data))(); }, &work);
		thread.wait_to_finish();
	}

	void frame() {
		wrapper->sync();
		wrapper->flush_queries();
		wrapper->end_sync();
		wrapper->step(1.0f / 60.0f);
	}
};

} // namespace

TEST_F(Physics2DWrapMTThreads, ItIsSeenAsTheInterfaceAndBecomesTheSingleton) {
	make(false);
	EXPECT_EQ(Physics2DServer::get_singleton(), wrapper);
	EXPECT_EQ(String(wrapper->get_class()), String("Physics2DServer"));
}

TEST_F(Physics2DWrapMTThreads, SingleSafeQueuesOtherThreadsUntilTheNextStep) {
	make(false);
	RID s = wrapper->space_create();
	RID b = wrapper->body_create();
	wrapper->body_set_space(b, s);
	// From the main thread: at once.
	wrapper->body_set_param(b, Physics2DServer::BODY_PARAM_MASS, 3.0f);
	EXPECT_EQ(sw->body_get_param(b, Physics2DServer::BODY_PARAM_MASS), 3.0f);
	// From another thread: a record that the next step runs first.
	on_other_thread([&] { wrapper->body_set_param(b, Physics2DServer::BODY_PARAM_MASS, 5.0f); });
	EXPECT_EQ(sw->body_get_param(b, Physics2DServer::BODY_PARAM_MASS), 3.0f);
	frame();
	EXPECT_EQ(sw->body_get_param(b, Physics2DServer::BODY_PARAM_MASS), 5.0f);

	// A getter from another thread waits for that step.
	std::atomic<bool> done(false);
	float seen = 0;
	Thread reader;
	struct Args {
		Physics2DServerWrapMT *wrapper;
		RID b;
		float *seen;
		std::atomic<bool> *done;
	} args = { wrapper, b, &seen, &done };
	reader.start(
			[](void *p_data) {
				Args *a = static_cast<Args *>(p_data);
				*a->seen = a->wrapper->body_get_param(a->b, Physics2DServer::BODY_PARAM_MASS);
				*a->done = true;
			},
			&args);
	while (!done) {
		frame();
		std::this_thread::yield();
	}
	reader.wait_to_finish();
	EXPECT_EQ(seen, 5.0f);
}

TEST_F(Physics2DWrapMTThreads, MultiThreadedRunsTheServerOnItsOwnThread) {
	make(true);
	RID s = wrapper->space_create();
	wrapper->space_set_active(s, true);
	wrapper->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY, 10.0f);
	wrapper->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
	RID shape = wrapper->circle_shape_create();
	wrapper->shape_set_data(shape, 1.0f);
	RID b = wrapper->body_create();
	wrapper->body_add_shape(b, shape);
	wrapper->body_set_space(b, s);
	// A setter then a getter from one thread: the getter sees the setter.
	wrapper->body_set_param(b, Physics2DServer::BODY_PARAM_BOUNCE, 0.25f);
	EXPECT_EQ(wrapper->body_get_param(b, Physics2DServer::BODY_PARAM_BOUNCE), 0.25f);
	// The first sync does not wait; every later one waits for its step.
	for (int i = 0; i < 10; i++) {
		frame();
	}
	wrapper->sync();
	EXPECT_GT(Vector2(sw->body_get_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY)).y, 0.0f);
	wrapper->end_sync();
	wrapper->step(1.0f / 60.0f);
	// A joint made from here is created on the server thread and handed back.
	RID b2 = wrapper->body_create();
	wrapper->body_set_space(b2, s);
	RID pin = wrapper->pin_joint_create(Vector2(), b, b2);
	EXPECT_TRUE(pin.is_valid());
	EXPECT_EQ(wrapper->joint_get_type(pin), Physics2DServer::JOINT_PIN);
	wrapper->body_add_collision_exception(b, b2);
	List<RID> exceptions;
	wrapper->body_get_collision_exceptions(b, &exceptions);
	ASSERT_EQ(exceptions.size(), 1);
	EXPECT_EQ(exceptions.front()->get(), b2);
}

TEST_F(Physics2DWrapMTThreads, PoolsRefillOnlyWhenEmptyAndHandOutInCreationOrder) {
	settings->set_setting("memory/limits/multithreaded_server/rid_pool_prealloc", 4);
	make(false);
	EXPECT_EQ(wrapper->get_pool_prealloc(), 4);
	std::vector<RID> made;
	std::atomic<bool> done(false);
	Thread creator;
	struct Args {
		Physics2DServerWrapMT *wrapper;
		std::vector<RID> *made;
		std::atomic<bool> *done;
	} args = { wrapper, &made, &done };
	creator.start(
			[](void *p_data) {
				Args *a = static_cast<Args *>(p_data);
				for (int i = 0; i < 6; i++) {
					a->made->push_back(a->wrapper->body_create());
				}
				*a->done = true;
			},
			&args);
	while (!done) {
		frame();
		std::this_thread::yield();
	}
	creator.wait_to_finish();
	ASSERT_EQ(made.size(), 6u);
	// Two refills of four, handed out in the order they were made; two handles still wait
	// in the pool (finish frees them).
	const std::vector<RID> &created = static_cast<BodyRecordingServer *>(sw)->created;
	ASSERT_EQ(created.size(), 8u);
	for (size_t i = 0; i < made.size(); i++) {
		EXPECT_EQ(made[i], created[i]) << i;
	}
	// The main thread creates directly, leaving the pool as it is.
	const RID made_here = wrapper->body_create();
	ASSERT_EQ(created.size(), 9u);
	EXPECT_EQ(made_here, created[8]);
}

TEST_F(Physics2DWrapMTThreads, SettingsAreReadInSixtyFourBitsAndClamped) {
	const struct {
		int64_t prealloc;
		int expected;
	} rows[] = { { 100000, 500 }, { -5, 0 }, { (int64_t(1) << 32) + 3, 500 }, { 7, 7 } };
	for (const auto &row : rows) {
		settings->set_setting("memory/limits/multithreaded_server/rid_pool_prealloc", row.prealloc);
		make(false, false);
		EXPECT_EQ(wrapper->get_pool_prealloc(), row.expected) << row.prealloc;
		free_object(wrapper);
		wrapper = nullptr;
	}
	const struct {
		int64_t size_kb;
		uint32_t bytes;
	} sizes[] = { { 0, 1024 }, { -(int64_t(1) << 40), 1024 }, { 8, 8192 } };
	for (const auto &row : sizes) {
		settings->set_setting("memory/limits/command_queue/multithreading_queue_size_kb", row.size_kb);
		make(false, false);
		EXPECT_EQ(wrapper->get_queue_size(), row.bytes) << row.size_kb;
		free_object(wrapper);
		wrapper = nullptr;
	}
}

TEST_F(Physics2DWrapMTThreads, APoolThatCannotRefillCreatesDirectly) {
	settings->set_setting("memory/limits/multithreaded_server/rid_pool_prealloc", 0);
	make(true);
	RID made;
	on_other_thread([&] { made = wrapper->body_create(); });
	EXPECT_TRUE(made.is_valid());
	EXPECT_EQ(wrapper->body_get_mode(made), Physics2DServer::BODY_MODE_RIGID);
}

TEST_F(Physics2DWrapMTThreads, MainThreadOnlyCallsAreRefusedElsewhere) {
	make(true);
	RID s = wrapper->space_create();
	EXPECT_NE(wrapper->space_get_direct_state(s), nullptr);
	on_other_thread([&] {
		ReportCapture capture;
		EXPECT_EQ(wrapper->space_get_direct_state(s), nullptr);
		EXPECT_TRUE(wrapper->space_get_contacts(s).empty());
		EXPECT_EQ(wrapper->space_get_contact_count(s), 0);
		EXPECT_FALSE(wrapper->body_test_motion(RID(), Transform2D(), Vector2(), true));
		ASSERT_EQ(capture.count(), 4u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"main_thread != Thread::get_caller_id()\" is true. Returned: nullptr");
		EXPECT_EQ(capture.reports[1].condition,
				"Condition \"main_thread != Thread::get_caller_id()\" is true. Returned: Vector<Vector2>()");
		EXPECT_EQ(capture.reports[2].condition, "Condition \"main_thread != Thread::get_caller_id()\" is true. Returned: 0");
		EXPECT_EQ(capture.reports[3].condition, "Condition \"main_thread != Thread::get_caller_id()\" is true. Returned: false");
	});
}

TEST_F(Physics2DWrapMTThreads, NothingHangsBeforeInitOrAfterFinish) {
	make(true, false);
	// Before init a setter is queued, and a getter runs what was queued, then itself.
	RID b = wrapper->body_create();
	ASSERT_TRUE(b.is_valid());
	wrapper->body_set_param(b, Physics2DServer::BODY_PARAM_MASS, 4.0f);
	EXPECT_EQ(wrapper->body_get_param(b, Physics2DServer::BODY_PARAM_MASS), 4.0f);
	wrapper->init();
	wrapper->body_set_param(b, Physics2DServer::BODY_PARAM_MASS, 6.0f);
	EXPECT_EQ(wrapper->body_get_param(b, Physics2DServer::BODY_PARAM_MASS), 6.0f);
	wrapper->finish();
	// After finish nothing runs the queue: every call runs on its caller.
	wrapper->body_set_param(b, Physics2DServer::BODY_PARAM_MASS, 7.0f);
	EXPECT_EQ(wrapper->body_get_param(b, Physics2DServer::BODY_PARAM_MASS), 7.0f);
	on_other_thread([&] { EXPECT_EQ(wrapper->body_get_param(b, Physics2DServer::BODY_PARAM_MASS), 7.0f); });
	RID late = wrapper->body_create();
	EXPECT_TRUE(late.is_valid());
}

TEST_F(Physics2DWrapMTThreads, CallsFromOtherThreadsDuringStepsDoNotRace) {
	make(true);
	RID s = wrapper->space_create();
	wrapper->space_set_active(s, true);
	wrapper->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY, 98.0f);
	RID shape = wrapper->circle_shape_create();
	wrapper->shape_set_data(shape, 1.0f);
	std::vector<RID> bodies;
	for (int i = 0; i < 20; i++) {
		RID b = wrapper->body_create();
		wrapper->body_add_shape(b, shape);
		wrapper->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(i * 1.5f, 0)));
		wrapper->body_set_space(b, s);
		bodies.push_back(b);
	}
	std::atomic<bool> stop(false);
	struct Args {
		Physics2DServerWrapMT *wrapper;
		std::vector<RID> *bodies;
		std::atomic<bool> *stop;
	} args = { wrapper, &bodies, &stop };
	Thread poker;
	poker.start(
			[](void *p_data) {
				Args *a = static_cast<Args *>(p_data);
				int i = 0;
				while (!*a->stop) {
					RID b = (*a->bodies)[i++ % a->bodies->size()];
					a->wrapper->body_apply_central_impulse(b, Vector2(0, -1));
					a->wrapper->get_process_info(Physics2DServer::INFO_ACTIVE_OBJECTS);
					a->wrapper->body_get_state(b, Physics2DServer::BODY_STATE_TRANSFORM);
				}
			},
			&args);
	for (int i = 0; i < 60; i++) {
		frame();
		// Direct calls from the main thread while the step may still run.
		wrapper->get_process_info(Physics2DServer::INFO_COLLISION_PAIRS);
		wrapper->is_flushing_queries();
	}
	stop = true;
	poker.wait_to_finish();
	wrapper->sync();
	EXPECT_EQ(wrapper->get_process_info(Physics2DServer::INFO_ACTIVE_OBJECTS) > 0, true);
	wrapper->end_sync();
	wrapper->step(1.0f / 60.0f);
}

// Without a thread of its own, a worker's call that waits runs the queue itself, and the
// main thread runs it before each of its own calls: both sides take the locks in one order,
// so neither waits for the other.
TEST_F(Physics2DWrapMTThreads, WorkersThatWaitAndTheMainThreadRunTheQueueTogether) {
	make(false);
	RID s = wrapper->space_create();
	RID mine = wrapper->body_create();
	wrapper->body_set_space(mine, s);
	std::atomic<int> running(0);
	std::atomic<bool> stop(false);
	struct Args {
		Physics2DServerWrapMT *wrapper;
		RID space;
		std::atomic<int> *running;
		std::atomic<bool> *stop;
	} args = { wrapper, s, &running, &stop };
	Thread workers[4];
	for (Thread &worker : workers) {
		worker.start(
				[](void *p_data) {
					Args *a = static_cast<Args *>(p_data);
					RID b = a->wrapper->body_create();
					a->wrapper->body_set_space(b, a->space);
					(*a->running)++;
					for (int i = 0; !*a->stop; i++) {
						a->wrapper->body_set_param(b, Physics2DServer::BODY_PARAM_MASS, 1.0f + i % 7);
						a->wrapper->body_get_param(b, Physics2DServer::BODY_PARAM_MASS);
					}
					a->wrapper->free_rid(b);
				},
				&args);
	}
	while (running < 4) {
		std::this_thread::yield();
	}
	for (int i = 0; i < 20000; i++) {
		wrapper->body_set_param(mine, Physics2DServer::BODY_PARAM_MASS, 2.0f);
		wrapper->body_get_param(mine, Physics2DServer::BODY_PARAM_MASS);
	}
	stop = true;
	for (Thread &worker : workers) {
		worker.wait_to_finish();
	}
	frame();
	EXPECT_EQ(wrapper->body_get_param(mine, Physics2DServer::BODY_PARAM_MASS), 2.0f);
}
