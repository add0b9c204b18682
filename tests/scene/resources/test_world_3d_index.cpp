// The 3D world's notifier index: at most one frustum test per frame, enter before exit,
// exits by address, a flat box never found, a crowded frustum that grows the buffer, and
// random frames against a brute-force box test.

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/project_settings.h"
#include "scene/3d/camera.h"
#include "scene/resources/environment.h"
#include "scene/resources/world.h"
#include "tests/test_utils.h"

namespace {

// A camera whose frustum is an axis-aligned box, so a plain interval test is exact.
class BoxFrustumCamera : public Camera {
	// The index reads this camera only through get_frustum, so the planes can be set directly
	// without a viewport or a projection.
	ZARVO_CLASS(BoxFrustumCamera, Camera);

public:
	// Empty until set_box runs, and one test empties it again to get a camera that sees nothing.
	Vector<Plane> planes;
	Vector<Plane> get_frustum() const override { return planes; }
	// Normals point outwards and a point is inside when normal · point <= d on each plane. For a
	// box from 0 to 10 on x the first two planes have d = 10 and d = 0, so x = 4 passes both (4 <=
	// 10, -4 <= 0) and x = 20 fails the first. The world learns nothing from this call: a camera
	// already added also needs _update_camera.
	void set_box(const AABB &p_box) {
		const Vector3 lo = p_box.position, hi = p_box.position + p_box.size;
		planes.clear();
		planes.push_back(Plane(Vector3(1, 0, 0), hi.x));
		planes.push_back(Plane(Vector3(-1, 0, 0), -lo.x));
		planes.push_back(Plane(Vector3(0, 1, 0), hi.y));
		planes.push_back(Plane(Vector3(0, -1, 0), -lo.y));
		planes.push_back(Plane(Vector3(0, 0, 1), hi.z));
		planes.push_back(Plane(Vector3(0, 0, -1), -lo.z));
	}
};

// One recorded callback. Tests compare whole vectors of these, so both the calls and their order
// are checked.
struct CameraCall {
	int notifier;
	bool enter;
	Camera *camera;
	bool operator==(const CameraCall &p_other) const {
		return notifier == p_other.notifier && enter == p_other.enter && camera == p_other.camera;
	}
};

// Lets a failed comparison print calls as "+1@address" for an enter and "-1@address" for an exit.
// It has to live in the same namespace as CameraCall for the test library to find it.
std::ostream &operator<<(std::ostream &p_stream, const CameraCall &p_call) {
	return p_stream << (p_call.enter ? "+" : "-") << p_call.notifier << "@" << static_cast<const void *>(p_call.camera);
}

// Turns the two camera callbacks into log entries. All notifiers of a test share one log, which is
// what makes the order between different notifiers visible.
struct LogNotifier3D : public VisibilityNotifierBase {
	int id = 0;
	// Must be set before the notifier is given to a world, since both callbacks use it without a
	// null check.
	std::vector<CameraCall> *log = nullptr;
	void _enter_camera(Camera *p_camera) override { log->push_back({ id, true, p_camera }); }
	void _exit_camera(Camera *p_camera) override { log->push_back({ id, false, p_camera }); }
};

struct WorldChangeCounter : public Object {
	ZARVO_CLASS(WorldChangeCounter, Object);

public:
	// Points at the test's own counter and must be set before the signal is connected.
	int *count = nullptr;
	void on_changed() { (*count)++; }

protected:
	// The signal reaches on_changed by name, so the method has to be bound here for connect to
	// find it.
	static void register_methods() { ClassDB::bind_method("on_changed", &WorldChangeCounter::on_changed); }
};

class World3DIndexTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	std::vector<CameraCall> log;
	// Sized once in SetUp and not resized afterwards, because the world is handed addresses of its
	// elements. The elements are contiguous, so address order equals index order, and expectations
	// "by address" can be written as rising ids.
	std::vector<LogNotifier3D> notifiers;
	BoxFrustumCamera *cameras[2] = { nullptr, nullptr };
	Ref<World> world;

	static void SetUpTestSuite() {
		BoxFrustumCamera::register_class_entry();
		WorldChangeCounter::register_class_entry();
	}

	void SetUp() override {
		// Created before anything else and freed after everything else, so that the cameras and
		// the world live entirely within its lifetime.
		settings = new_object<ProjectSettings>();
		notifiers.resize(64);
		for (size_t i = 0; i < notifiers.size(); i++) {
			notifiers[i].id = int(i);
			notifiers[i].log = &log;
		}
		// The loop variable is a reference to the pointer, so the new camera is stored in the
		// array itself.
		for (BoxFrustumCamera *&c : cameras) {
			c = new_object<BoxFrustumCamera>();
			c->post_initialize();
		}
		// Address order of the two cameras, so expectations can name them in call order.
		if (cameras[1] < cameras[0]) {
			std::swap(cameras[0], cameras[1]);
		}
		world.create_new();
	}
	void TearDown() override {
		// The world goes first, while the cameras it may still refer to exist.
		world.unref();
		for (BoxFrustumCamera *c : cameras) {
			free_object(c);
		}
		free_object(settings);
	}
	// The index must stay below the 64 notifiers made in SetUp.
	LogNotifier3D *n(int p_index) { return &notifiers[p_index]; }
	const NotifierIndex3D &index() const { return world->get_index(); }
};

TEST_F(World3DIndexTest, OnePassPerFrameAndOnlyAfterAChange) {
	// The frustum spans 0 to 10 on each axis and the notifier 1 to 2, so the first pass must
	// report one enter.
	cameras[0]->set_box(AABB(Vector3(0, 0, 0), Vector3(10, 10, 10)));
	world->_notifier_add(n(1), AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)));
	world->_add_camera(cameras[0]);
	world->_update_pass(1);
	EXPECT_EQ(log, (std::vector<CameraCall>{ { 1, true, cameras[0] } }));
	EXPECT_EQ(index().get_pass_number(), 1u);

	// A second viewport of the same world in the same frame: nothing.
	log.clear();
	// The box moves to x = 20..21, past the frustum's edge at 10. Frame 1 has already had its
	// pass, so the change stays pending in the dirty flag until frame 2.
	world->_notifier_update(n(1), AABB(Vector3(20, 1, 1), Vector3(1, 1, 1)));
	world->_update_pass(1);
	EXPECT_TRUE(log.empty());
	EXPECT_TRUE(index().is_dirty());
	// The frame is remembered before the flag is looked at.
	world->_update_pass(2);
	EXPECT_EQ(log, (std::vector<CameraCall>{ { 1, false, cameras[0] } }));
	EXPECT_EQ(index().get_last_pass_frame(), 2u);
	log.clear();
	world->_update_pass(3);
	// Nothing changed since frame 2, so frame 3 is recorded but not counted as a pass: the last
	// frame becomes 3 while the pass number stays at 2.
	EXPECT_EQ(index().get_last_pass_frame(), 3u);
	EXPECT_EQ(index().get_pass_number(), 2u);

	// An unchanged box marks nothing; a camera update does.
	world->_notifier_update(n(1), AABB(Vector3(20, 1, 1), Vector3(1, 1, 1)));
	EXPECT_FALSE(index().is_dirty());
	world->_update_camera(cameras[0]);
	EXPECT_TRUE(index().is_dirty());
	world->_remove_camera(cameras[0]);
	world->_notifier_remove(n(1));
}

TEST_F(World3DIndexTest, EntersComeBeforeExitsAndExitsGoByAddress) {
	cameras[0]->set_box(AABB(Vector3(0, 0, 0), Vector3(10, 10, 10)));
	cameras[1]->set_box(AABB(Vector3(0, 0, 0), Vector3(10, 10, 10)));
	// Added as 5, 2, 7, and the cameras below in reverse, so that insertion order cannot be
	// mistaken for address order.
	for (int i : { 5, 2, 7 }) {
		world->_notifier_add(n(i), AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)));
	}
	world->_add_camera(cameras[1]);
	world->_add_camera(cameras[0]);
	world->_update_pass(1);
	ASSERT_EQ(log.size(), 6u);
	for (size_t i = 0; i < 6; i++) {
		// Which notifier comes first among the enters is deliberately not checked; only exits have
		// a fixed order.
		EXPECT_TRUE(log[i].enter);
		// Entries 0 to 2 give i / 3 = 0 and entries 3 to 5 give 1.
		EXPECT_EQ(log[i].camera, cameras[i / 3]); // One camera after the other, by address.
	}
	log.clear();
	// 7 and 5 leave while 9 arrives: the arrival first, then the departures by address.
	world->_notifier_update(n(7), AABB(Vector3(50, 1, 1), Vector3(1, 1, 1)));
	// 7 was updated before 5, so an exit order of 5, 7 can only come from the addresses. Notifier
	// 2 stays inside and must not appear in the log.
	world->_notifier_update(n(5), AABB(Vector3(50, 1, 1), Vector3(1, 1, 1)));
	world->_notifier_add(n(9), AABB(Vector3(2, 2, 2), Vector3(1, 1, 1)));
	world->_update_pass(2);
	EXPECT_EQ(log, (std::vector<CameraCall>{ { 9, true, cameras[0] }, { 5, false, cameras[0] }, { 7, false, cameras[0] },
						   { 9, true, cameras[1] }, { 5, false, cameras[1] }, { 7, false, cameras[1] } }));

	// A removed notifier leaves every camera at once; a removed camera tells all it saw
	// and leaves the flag as it was.
	log.clear();
	// No pass runs between the removal and the check: the exits are sent from inside
	// _notifier_remove.
	world->_notifier_remove(n(9));
	EXPECT_EQ(log, (std::vector<CameraCall>{ { 9, false, cameras[0] }, { 9, false, cameras[1] } }));
	// Leaves the index clean, so the flag checks around the camera removal start from a known
	// false.
	world->_update_pass(3);
	log.clear();
	EXPECT_FALSE(index().is_dirty());
	world->_remove_camera(cameras[1]);
	// Only 2 is left to report: 5 and 7 have moved to x = 50 and 9 is gone.
	EXPECT_EQ(log, (std::vector<CameraCall>{ { 2, false, cameras[1] } }));
	EXPECT_FALSE(index().is_dirty());
	world->_remove_camera(cameras[0]);
	for (int i : { 5, 2, 7 }) {
		world->_notifier_remove(n(i));
	}
}

TEST_F(World3DIndexTest, AFlatBoxOrAPlanelessCameraSeesNothing) {
	cameras[0]->set_box(AABB(Vector3(0, 0, 0), Vector3(10, 10, 10)));
	// All three sizes are zero. The point (1, 1, 1) lies well inside the frustum, so only the
	// missing extent can keep it out of the result.
	world->_notifier_add(n(0), AABB(Vector3(1, 1, 1), Vector3(0, 0, 0)));
	world->_notifier_add(n(1), AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)));
	world->_add_camera(cameras[0]);
	world->_update_pass(1);
	EXPECT_EQ(log, (std::vector<CameraCall>{ { 1, true, cameras[0] } }));
	// The box grows: found.
	log.clear();
	// Only x gets a size. One extent above zero is enough, even with height and depth still zero.
	world->_notifier_update(n(0), AABB(Vector3(1, 1, 1), Vector3(1, 0, 0)));
	world->_update_pass(2);
	EXPECT_EQ(log, (std::vector<CameraCall>{ { 0, true, cameras[0] } }));
	// No planes: what the camera saw leaves.
	log.clear();
	cameras[0]->planes.clear();
	// Emptying the planes does not reach the index by itself. Without this call the index would be
	// clean and pass 3 would leave both notifiers as seen.
	world->_update_camera(cameras[0]);
	world->_update_pass(3);
	EXPECT_EQ(log, (std::vector<CameraCall>{ { 0, false, cameras[0] }, { 1, false, cameras[0] } }));
	world->_remove_camera(cameras[0]);
	world->_notifier_remove(n(0));
	world->_notifier_remove(n(1));
}

TEST_F(World3DIndexTest, MisuseIsReportedAndChangesNothing) {
	world->_notifier_add(n(0), AABB(Vector3(), Vector3(1, 1, 1)));
	world->_add_camera(cameras[0]);
	// Clears the dirty flag, so the check at the end shows that none of the rejected calls set it
	// again.
	world->_update_pass(1);
	struct Case {
		std::function<void()> call;
		const char *function;
		const char *condition;
	};
	// Notifier 0 and camera 0 are known to the world, notifier 1 and camera 1 are not. Each call
	// is therefore a repeated add or an operation on a stranger. The condition strings are
	// compared in full, so rewording a check in the world means changing them here too.
	const Case cases[] = {
		{ [&] { world->_notifier_add(n(0), AABB()); }, "_notifier_add", "Condition \"notifiers.has(p_notifier)\" is true." },
		{ [&] { world->_notifier_update(n(1), AABB()); }, "_notifier_update", "Condition \"!E\" is true." },
		{ [&] { world->_notifier_remove(n(1)); }, "_notifier_remove", "Condition \"!E\" is true." },
		{ [&] { world->_add_camera(cameras[0]); }, "_add_camera", "Condition \"cameras.has(p_camera)\" is true." },
		{ [&] { world->_update_camera(cameras[1]); }, "_update_camera", "Condition \"!E\" is true." },
		{ [&] { world->_remove_camera(cameras[1]); }, "_remove_camera", "Condition \"!cameras.has(p_camera)\" is true." },
	};
	for (const Case &c : cases) {
		// A new capture for each case, so a count of 1 belongs to this call alone.
		ReportCapture capture;
		c.call();
		// Stops the test when there is no report, because last() is read next.
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().function, c.function);
		EXPECT_EQ(capture.last().condition, c.condition);
	}
	EXPECT_FALSE(index().is_dirty());
	world->_remove_camera(cameras[0]);
	world->_notifier_remove(n(0));
}

TEST_F(World3DIndexTest, ACameraInTheRegistryOnlyLeavesItQuietly) {
	// The sound players' registry and the index share the removal: a camera that was
	// never current leaves the registry without a report.
	world->_register_camera(cameras[0]);
	// Starts after the registration, so it counts reports from the removal only. Camera 1 in the
	// misuse test, which was in neither place, does cause one.
	ReportCapture capture;
	world->_remove_camera(cameras[0]);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(world->get_cameras().empty());
}

TEST_F(World3DIndexTest, ACrowdedFrustumGrowsTheBufferAndLosesNoOne) {
	const int count = NotifierIndex3D::INITIAL_CULL_BUFFER + 300;
	// Full size from the start, so the addresses given to the world stay valid.
	std::vector<LogNotifier3D> crowd(count);
	cameras[0]->set_box(AABB(Vector3(-1000, -1000, -1000), Vector3(2000, 2000, 2000)));
	for (int i = 0; i < count; i++) {
		crowd[i].id = i;
		crowd[i].log = &log;
		// Lays the boxes out on a grid with gaps between them: i = 12345 lands at x = 45, y = 23,
		// z = 1. With a size of 0.5 and a step of 1 no two boxes touch, and all are inside the
		// frustum's -1000 to 1000.
		world->_notifier_add(&crowd[i], AABB(Vector3(float(i % 100), float(i / 100 % 100), float(i / 10000)), Vector3(0.5f, 0.5f, 0.5f)));
	}
	world->_add_camera(cameras[0]);
	world->_update_pass(1);
	EXPECT_EQ(int(log.size()), count);
	// Strictly greater: a result that exactly fills the buffer could not be told from one that was
	// cut short.
	EXPECT_GT(index().get_cull_buffer_size(), count);
	log.clear();
	// Marks the index dirty so that pass 2 really queries again. A truncated result would show up
	// here as exits for the notifiers left out.
	world->_update_camera(cameras[0]);
	world->_update_pass(2);
	EXPECT_TRUE(log.empty()); // Nobody visible is told it left.
	world->_remove_camera(cameras[0]);
	log.clear();
	// The crowd is local and dies before TearDown releases the world, so it has to be taken out
	// here.
	for (int i = 0; i < count; i++) {
		world->_notifier_remove(&crowd[i]);
	}
}

TEST_F(World3DIndexTest, TwoHundredRandomFramesMatchABruteForceBoxTest) {
	// A fixed seed, so a failing frame number can be reproduced.
	std::mt19937 rng(77);
	auto uni = [&](float p_lo, float p_hi) { return std::uniform_real_distribution<float>(p_lo, p_hi)(rng); };
	auto random_box = [&](float p_span, float p_size) {
		// Sizes start at 0.1 because a box of size zero is where the interval test and the index
		// disagree: the index never finds it.
		return AABB(Vector3(uni(-p_span, p_span), uni(-p_span, p_span), uni(-p_span, p_span)),
				Vector3(uni(0.1f, p_size), uni(0.1f, p_size), uni(0.1f, p_size)));
	};
	const int notifier_count = 48;
	std::vector<AABB> boxes(notifier_count);
	std::vector<bool> present(notifier_count, false);
	AABB frusta[2] = { random_box(50, 60), random_box(50, 60) };
	// The model's own record of what each camera saw after the last pass. Comparing it with the
	// current state gives the expected enters and exits.
	std::vector<std::vector<bool>> seen(2, std::vector<bool>(notifier_count, false));
	for (int c = 0; c < 2; c++) {
		cameras[c]->set_box(frusta[c]);
		world->_add_camera(cameras[c]);
	}
	// Two boxes overlap when their intervals meet on all three axes. Touching counts: with a
	// frustum from 0 to 10, a box starting at 10 is inside and one starting at 10.5 is not.
	auto inside = [](const AABB &p_frustum, const AABB &p_box) {
		for (int a = 0; a < 3; a++) {
			if (p_box.position[a] > p_frustum.position[a] + p_frustum.size[a] ||
					p_box.position[a] + p_box.size[a] < p_frustum.position[a]) {
				return false;
			}
		}
		return true;
	};
	// Each frame has its own number, since a repeated one would skip the pass.
	for (uint64_t frame = 1; frame <= 200; frame++) {
		log.clear();
		// Exits that removals send at once, before the frame's pass.
		std::vector<CameraCall> immediate;
		for (int k = 0; k < 5; k++) {
			// The same notifier can be drawn more than once in a frame. If a visible one is
			// removed and added back in view, the model expects an exit now and a new enter in the
			// pass.
			const int i = int(rng() % notifier_count);
			if (!present[i]) {
				boxes[i] = random_box(100, 20);
				world->_notifier_add(n(i), boxes[i]);
				present[i] = true;
			} else if (rng() % 6 == 0) {
				world->_notifier_remove(n(i));
				present[i] = false;
				for (int c = 0; c < 2; c++) {
					if (seen[c][i]) {
						immediate.push_back({ i, false, cameras[c] });
						// Forgotten here, so the pass is not expected to report the same exit a
						// second time.
						seen[c][i] = false;
					}
				}
			} else {
				boxes[i].position += Vector3(uni(-15, 15), uni(-15, 15), uni(-15, 15));
				world->_notifier_update(n(i), boxes[i]);
			}
		}
		if (frame % 4 == 0) {
			const int c = int(rng() % 2);
			frusta[c] = random_box(50, 60);
			cameras[c]->set_box(frusta[c]);
			world->_update_camera(cameras[c]);
		}
		// Adds, box updates and camera updates must stay silent until the pass; only the removals
		// may have logged something.
		ASSERT_EQ(log, immediate);
		log.clear();
		world->_update_pass(frame);
		// Per camera by address: the entered set in any order, then the exits by address.
		size_t at = 0;
		for (int c = 0; c < 2; c++) {
			std::vector<int> entered, exited;
			for (int i = 0; i < notifier_count; i++) {
				// An absent notifier counts as not visible, and its seen entry was cleared on
				// removal, so it yields neither an enter nor an exit.
				const bool visible = present[i] && inside(frusta[c], boxes[i]);
				if (visible && !seen[c][i]) {
					entered.push_back(i);
				} else if (!visible && seen[c][i]) {
					exited.push_back(i);
				}
				seen[c][i] = visible;
			}
			std::vector<int> got_entered;
			for (size_t k = 0; k < entered.size(); k++, at++) {
				ASSERT_LT(at, log.size());
				ASSERT_TRUE(log[at].enter && log[at].camera == cameras[c]) << "frame " << frame;
				got_entered.push_back(log[at].notifier);
			}
			// The expected list is already in rising order because it was filled by index; sorting
			// the received one removes the unspecified order of enters.
			std::sort(got_entered.begin(), got_entered.end());
			ASSERT_EQ(got_entered, entered) << "frame " << frame;
			for (int i : exited) {
				ASSERT_LT(at, log.size());
				ASSERT_EQ(log[at++], (CameraCall{ i, false, cameras[c] })) << "frame " << frame;
			}
		}
		// Anything left over is a call the model did not expect, such as an enter sent twice.
		ASSERT_EQ(at, log.size()) << "frame " << frame;
	}
	for (int c = 0; c < 2; c++) {
		world->_remove_camera(cameras[c]);
	}
	for (int i = 0; i < notifier_count; i++) {
		if (present[i]) {
			world->_notifier_remove(n(i));
		}
	}
}

// ---- The resource ----


TEST_F(World3DIndexTest, EnvironmentsReachTheScenarioOnlyWhenTheyChange) {
	Ref<Environment> env;
	env.create_new();
	int changes = 0;
	// Lives on the stack, so it has to be disconnected before the test ends.
	WorldChangeCounter counter;
	counter.count = &changes;
	world->connect("changed", &counter, "on_changed");
	world->set_environment(env);
	world->set_environment(env);
	// The second call passes the environment already set and must not signal.
	EXPECT_EQ(changes, 1);
	world->set_environment(Ref<Environment>());
	world->set_fallback_environment(env);
	world->set_fallback_environment(env);
	// Clearing the environment makes 2 and the first fallback makes 3; the repeated fallback adds
	// nothing.
	EXPECT_EQ(changes, 3);
	EXPECT_EQ(world->get_fallback_environment(), env);
	EXPECT_TRUE(world->get_environment().is_null());
	world->disconnect("changed", &counter, "on_changed");

	// A duplicate is a world of its own with the stored environments only.
	Ref<World> copy = Ref<World>(Object::cast_to<World>(world->duplicate().ptr()));
	ASSERT_TRUE(copy.is_valid());
	EXPECT_NE(copy.ptr(), world.ptr());
	// The copy refers to the same environment object; only the world around it is new.
	EXPECT_EQ(copy->get_fallback_environment(), env);
	EXPECT_NE(&copy->get_index(), &world->get_index());
	EXPECT_EQ(world->base_extension(), "world");
}

} // namespace
