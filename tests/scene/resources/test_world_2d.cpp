// The 2D world and its notifier grid: cells by truncation toward zero, the pass's enter
// and exit calls against a brute-force model, and the guards for bad cell sizes, huge
// and non-finite rectangles.

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/project_settings.h"
#include "scene/resources/world_2d.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "tests/test_utils.h"

namespace {

// One call a notifier received.
struct IndexCall {
	int notifier;
	bool enter;
	Viewport *viewport;
	bool operator==(const IndexCall &p_other) const {
		return notifier == p_other.notifier && enter == p_other.enter && viewport == p_other.viewport;
	}
};

std::ostream &operator<<(std::ostream &p_stream, const IndexCall &p_call) {
	return p_stream << (p_call.enter ? "+" : "-") << p_call.notifier << "@" << static_cast<const void *>(p_call.viewport);
}

struct LogNotifier : public VisibilityNotifier2DBase {
	int id = 0;
	std::vector<IndexCall> *log = nullptr;
	void _enter_viewport(Viewport *p_viewport) override { log->push_back({ id, true, p_viewport }); }
	void _exit_viewport(Viewport *p_viewport) override { log->push_back({ id, false, p_viewport }); }
};

// The index never touches a viewport, so stand-in addresses in one array serve as keys
// whose order is their index.
char viewport_storage[8];
Viewport *vp(int p_index) {
	return reinterpret_cast<Viewport *>(&viewport_storage[p_index]);
}

class World2DIndexTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	std::vector<IndexCall> log;
	std::vector<LogNotifier> notifiers;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		notifiers.resize(64);
		for (size_t i = 0; i < notifiers.size(); i++) {
			notifiers[i].id = int(i);
			notifiers[i].log = &log;
		}
	}
	void TearDown() override { free_object(settings); }

	LogNotifier *n(int p_index) { return &notifiers[p_index]; }

	Ref<World2D> make_world(const Variant &p_cell_size = Variant()) {
		if (p_cell_size.get_type() != Variant::NIL) {
			settings->set_setting("world/2d/cell_size", p_cell_size);
		}
		Ref<World2D> world;
		world.create_new();
		return world;
	}
};

TEST_F(World2DIndexTest, RectanglesCoverTheCellsOfTheirTruncatedEnds) {
	Ref<World2D> world = make_world();
	const NotifierIndex2D &index = world->get_index();
	struct Case {
		Rect2 rect;
		int bx, by, ex, ey;
	};
	const Case cases[] = {
		{ Rect2(-50, -50, 100, 100), 0, 0, 0, 0 }, // Cell 0 spans (-100, 100).
		{ Rect2(0, 0, 100, 100), 0, 0, 1, 1 }, // The far edge on a border takes the next cell.
		{ Rect2(150, 0, 100, 10), 1, 0, 2, 0 },
		{ Rect2(-150, 0, 10, 10), -1, 0, -1, 0 },
		{ Rect2(-100, -100.5f, 0, 0), -1, -1, -1, -1 },
		{ Rect2(10, 10, 0, 0), 0, 0, 0, 0 }, // An empty rectangle covers one cell.
		{ Rect2(NAN, 5e9f, 1, -1e10f), 0, INT32_MAX / 100, 0, INT32_MIN / 100 }, // Saturated, NaN as 0.
	};
	for (const Case &c : cases) {
		const NotifierIndex2D::CellRange r = index.cell_range(c.rect);
		EXPECT_EQ(r.bx, c.bx) << c.rect.position.x;
		EXPECT_EQ(r.by, c.by) << c.rect.position.y;
		EXPECT_EQ(r.ex, c.ex) << c.rect.size.x;
		EXPECT_EQ(r.ey, c.ey) << c.rect.size.y;
	}

	// Counted into exactly those cells, and out of them again.
	world->_notifier_add(n(0), Rect2(-150, -50, 200, 100));
	EXPECT_EQ(index.get_cell_count(), 2);
	EXPECT_EQ(index.get_cell_notifier_count(-1, 0, n(0)), 1);
	EXPECT_EQ(index.get_cell_notifier_count(0, 0, n(0)), 1);
	world->_notifier_remove(n(0));
	EXPECT_EQ(index.get_cell_count(), 0);
}

TEST_F(World2DIndexTest, SettingsAreDefinedAndABadCellSizeBecomesOne) {
	{
		Ref<World2D> world = make_world();
		EXPECT_EQ(world->get_index().get_cell_size(), 100);
		EXPECT_EQ(settings->get_setting("world/2d/cell_size"), Variant(100));
	}
	{
		Ref<World2D> world = make_world(64.9);
		EXPECT_EQ(world->get_index().get_cell_size(), 64);
	}
	for (int bad : { 0, -5 }) {
		ReportCapture capture;
		Ref<World2D> world = make_world(bad);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "The 2D cell size \"world/2d/cell_size\" must be positive; using 1.");
		EXPECT_EQ(world->get_index().get_cell_size(), 1);
		// A usable grid all the same.
		world->_add_viewport(vp(0), Rect2(0, 0, 3, 3));
		world->_notifier_add(n(0), Rect2(2, 2, 1, 1));
		world->_update_pass();
		EXPECT_TRUE(world->get_index().viewport_sees(vp(0), n(0)));
		world->_remove_viewport(vp(0));
		world->_notifier_remove(n(0));
	}
	log.clear();
}

TEST_F(World2DIndexTest, MisuseIsReportedAndChangesNothing) {
	Ref<World2D> world = make_world();
	world->_notifier_add(n(0), Rect2(0, 0, 10, 10));
	world->_add_viewport(vp(0), Rect2(0, 0, 50, 50));
	world->_update_pass();
	ASSERT_EQ(log.size(), 1u);
	struct Case {
		std::function<void()> call;
		const char *function;
		const char *condition;
	};
	const Case cases[] = {
		{ [&] { world->_notifier_add(n(0), Rect2(500, 500, 1, 1)); }, "_notifier_add",
				"Condition \"notifiers.has(p_notifier)\" is true." },
		{ [&] { world->_notifier_update(n(1), Rect2()); }, "_notifier_update", "Condition \"!E\" is true." },
		{ [&] { world->_notifier_remove(n(1)); }, "_notifier_remove", "Condition \"!E\" is true." },
		{ [&] { world->_add_viewport(vp(0), Rect2()); }, "_add_viewport",
				"Condition \"viewports.has(p_viewport)\" is true." },
		{ [&] { world->_update_viewport(vp(1), Rect2()); }, "_update_viewport", "Condition \"!E\" is true." },
		{ [&] { world->_remove_viewport(vp(1)); }, "_remove_viewport",
				"Condition \"!viewports.has(p_viewport)\" is true." },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		c.call();
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().function, c.function);
		EXPECT_EQ(capture.last().condition, c.condition);
	}
	// The first rectangle stayed, nothing was marked changed.
	EXPECT_EQ(world->get_index().get_cell_notifier_count(0, 0, n(0)), 1);
	EXPECT_EQ(world->get_index().get_cell_notifier_count(5, 5, n(0)), 0);
	EXPECT_FALSE(world->get_index().is_dirty());
	EXPECT_EQ(log.size(), 1u);
	world->_remove_viewport(vp(0));
	world->_notifier_remove(n(0));
}

TEST_F(World2DIndexTest, AnUnchangedFrameRunsNoPassAndRemovalsExitAtOnce) {
	Ref<World2D> world = make_world();
	const NotifierIndex2D &index = world->get_index();
	world->_add_viewport(vp(1), Rect2(0, 0, 400, 400));
	world->_add_viewport(vp(0), Rect2(0, 0, 400, 400));
	world->_notifier_add(n(3), Rect2(10, 10, 5, 5));
	world->_notifier_add(n(2), Rect2(250, 10, 5, 5));
	world->_update_pass();
	// Viewports in address order; a viewport's enters in walk order (cell x 0 before 2).
	EXPECT_EQ(log, (std::vector<IndexCall>{ { 3, true, vp(0) }, { 2, true, vp(0) }, { 3, true, vp(1) },
						   { 2, true, vp(1) } }));
	EXPECT_EQ(index.get_pass_number(), 2u);

	// Same rectangles again: nothing marked, the pass does not run.
	log.clear();
	world->_notifier_update(n(3), Rect2(10, 10, 5, 5));
	world->_update_viewport(vp(0), Rect2(0, 0, 400, 400));
	EXPECT_FALSE(index.is_dirty());
	world->_update_pass();
	EXPECT_EQ(index.get_pass_number(), 2u);
	EXPECT_TRUE(log.empty());

	// A removed notifier leaves both viewports at once, in viewport order, and never again.
	world->_notifier_remove(n(2));
	EXPECT_EQ(log, (std::vector<IndexCall>{ { 2, false, vp(0) }, { 2, false, vp(1) } }));
	log.clear();
	world->_update_pass();
	EXPECT_TRUE(log.empty());

	// A removed viewport tells what it saw and leaves the flag alone.
	EXPECT_FALSE(index.is_dirty());
	world->_remove_viewport(vp(1));
	EXPECT_EQ(log, (std::vector<IndexCall>{ { 3, false, vp(1) } }));
	EXPECT_FALSE(index.is_dirty());
	EXPECT_EQ(world->get_viewports().size(), 1);
	world->_remove_viewport(vp(0));
	world->_notifier_remove(n(3));
}

TEST_F(World2DIndexTest, AMovingNotifierKeepsTheCellsItStaysIn) {
	Ref<World2D> world = make_world();
	const NotifierIndex2D &index = world->get_index();
	world->_notifier_add(n(0), Rect2(0, 0, 150, 50)); // Cells (0, 0) and (1, 0).
	world->_notifier_update(n(0), Rect2(120, 0, 150, 50)); // Cells (1, 0) and (2, 0).
	EXPECT_EQ(index.get_cell_count(), 2);
	EXPECT_EQ(index.get_cell_notifier_count(0, 0, n(0)), 0);
	EXPECT_EQ(index.get_cell_notifier_count(1, 0, n(0)), 1);
	EXPECT_EQ(index.get_cell_notifier_count(2, 0, n(0)), 1);
	world->_notifier_remove(n(0));
}

TEST_F(World2DIndexTest, HugeNotifiersStayOutOfTheGridYetAreSeen) {
	Ref<World2D> world = make_world(1);
	const NotifierIndex2D &index = world->get_index();
	world->_add_viewport(vp(0), Rect2(-10, -10, 20, 20));
	// Four billion cells along each axis would otherwise be created.
	world->_notifier_add(n(0), Rect2(-1e12f, -1e12f, 2e12f, 2e12f));
	world->_notifier_add(n(1), Rect2(NAN, NAN, NAN, NAN)); // All coordinates as 0: one cell.
	EXPECT_TRUE(index.is_in_overflow(n(0)));
	EXPECT_FALSE(index.is_in_overflow(n(1)));
	EXPECT_EQ(index.get_cell_count(), 1);
	world->_update_pass();
	EXPECT_TRUE(index.viewport_sees(vp(0), n(0)));
	EXPECT_TRUE(index.viewport_sees(vp(0), n(1)));
	// A viewport one cell tall and four billion wide walks the existing cells, not each
	// grid position.
	world->_update_viewport(vp(0), Rect2(-3e9f, 0, 6e9f, 0));
	world->_update_pass();
	EXPECT_TRUE(index.viewport_sees(vp(0), n(0)));
	// Shrinking back into the grid leaves the overflow list.
	world->_notifier_update(n(0), Rect2(5e8f, 0, 1, 1));
	EXPECT_FALSE(index.is_in_overflow(n(0)));
	world->_update_pass();
	EXPECT_TRUE(index.viewport_sees(vp(0), n(0)));
	world->_remove_viewport(vp(0));
	world->_notifier_remove(n(0));
	world->_notifier_remove(n(1));
	EXPECT_EQ(index.get_cell_count(), 0);
}

// ---- Brute force ----

// An independent model of the index: which cells a rectangle covers and in what order a
// viewport's walk first meets a notifier.
struct Model {
	int64_t s;
	struct Range {
		int64_t bx, by, ex, ey;
	};
	static int64_t trunc(float p_v) {
		if (std::isnan(p_v)) {
			return 0;
		}
		return int64_t(std::max(-2147483648.0, std::min(2147483647.0, double(std::trunc(p_v)))));
	}
	Range range(const Rect2 &p_r) const {
		return { trunc(p_r.position.x) / s, trunc(p_r.position.y) / s, trunc(p_r.position.x + p_r.size.x) / s,
			trunc(p_r.position.y + p_r.size.y) / s };
	}
	static bool overlap(const Range &p_a, const Range &p_b) {
		return p_a.bx <= p_b.ex && p_b.bx <= p_a.ex && p_a.by <= p_b.ey && p_b.by <= p_a.ey;
	}
	// The walk position at which viewport range p_v first meets notifier range p_n.
	static std::pair<uint64_t, uint64_t> first_meeting(const Range &p_v, const Range &p_n) {
		const int64_t x0 = std::max(p_v.bx, p_n.bx), x1 = std::min(p_v.ex, p_n.ex);
		const int64_t y0 = std::max(p_v.by, p_n.by), y1 = std::min(p_v.ey, p_n.ey);
		const int64_t steps = (p_v.ex - p_v.bx) * (p_v.ey - p_v.by);
		const uint64_t count = uint64_t(p_v.ex - p_v.bx + 1) * uint64_t(p_v.ey - p_v.by + 1);
		if (uint64_t(steps) > 10000 || count > 65536) {
			// Cells in key order: y then x, compared unsigned.
			auto first = [](int64_t p_lo, int64_t p_hi) { return (p_lo < 0 && p_hi >= 0) ? 0 : p_lo; };
			return { uint32_t(first(y0, y1)), uint32_t(first(x0, x1)) };
		}
		return { uint64_t(x0 - p_v.bx), uint64_t(y0 - p_v.by) };
	}
};

TEST_F(World2DIndexTest, TwoHundredRandomFramesMatchBruteForce) {
	for (int cell_size : { 100, 25 }) {
		Ref<World2D> world = make_world(cell_size);
		const Model model{ cell_size };
		std::mt19937 rng(1234 + cell_size);
		auto coord = [&](float p_span) { return std::uniform_real_distribution<float>(-p_span, p_span)(rng); };
		const int notifier_count = 48;
		const int viewport_count = 3;
		std::vector<Rect2> rects(notifier_count);
		std::vector<bool> present(notifier_count, false);
		std::vector<Rect2> views(viewport_count);
		// What each viewport saw after the last pass: set[v][n].
		std::vector<std::vector<bool>> seen(viewport_count, std::vector<bool>(notifier_count, false));
		auto random_rect = [&]() {
			// Mostly small, sometimes wide enough for the overflow list with the small cells.
			const float w = rng() % 10 == 0 ? std::fabs(coord(9000)) : std::fabs(coord(300));
			const float h = rng() % 10 == 0 ? std::fabs(coord(9000)) : std::fabs(coord(300));
			return Rect2(coord(1500), coord(1500), w, h);
		};
		for (int v = 0; v < viewport_count; v++) {
			views[v] = Rect2(coord(1000), coord(1000), 200 + std::fabs(coord(3000)), 200 + std::fabs(coord(3000)));
			world->_add_viewport(vp(v), views[v]);
		}
		for (int frame = 0; frame < 200; frame++) {
			log.clear();
			std::vector<IndexCall> immediate;
			for (int k = 0; k < 6; k++) {
				const int i = int(rng() % notifier_count);
				if (!present[i]) {
					rects[i] = random_rect();
					world->_notifier_add(n(i), rects[i]);
					present[i] = true;
				} else if (rng() % 5 == 0) {
					world->_notifier_remove(n(i));
					present[i] = false;
					for (int v = 0; v < viewport_count; v++) {
						if (seen[v][i]) {
							immediate.push_back({ i, false, vp(v) });
							seen[v][i] = false;
						}
					}
				} else {
					rects[i] = rng() % 2 ? random_rect() : Rect2(rects[i].position + Vector2(coord(80), coord(80)), rects[i].size);
					world->_notifier_update(n(i), rects[i]);
				}
			}
			if (frame % 3 == 0) {
				const int v = int(rng() % viewport_count);
				views[v] = Rect2(views[v].position + Vector2(coord(300), coord(300)), views[v].size);
				world->_update_viewport(vp(v), views[v]);
			}
			ASSERT_EQ(log, immediate) << "frame " << frame;
			log.clear();
			world->_update_pass();

			std::vector<IndexCall> expected;
			for (int v = 0; v < viewport_count; v++) {
				const Model::Range vr = model.range(views[v]);
				std::vector<std::pair<std::pair<uint64_t, uint64_t>, int>> entered;
				std::vector<int> exited;
				for (int i = 0; i < notifier_count; i++) {
					const bool visible = present[i] && Model::overlap(vr, model.range(rects[i]));
					if (visible && !seen[v][i]) {
						entered.push_back({ Model::first_meeting(vr, model.range(rects[i])), i });
					} else if (!visible && seen[v][i]) {
						exited.push_back(i);
					}
					seen[v][i] = visible;
				}
				std::sort(entered.begin(), entered.end());
				for (const auto &e : entered) {
					expected.push_back({ e.second, true, vp(v) });
				}
				for (int i : exited) {
					expected.push_back({ i, false, vp(v) });
				}
			}
			ASSERT_EQ(log, expected) << "frame " << frame << ", cell size " << cell_size;
		}
		for (int v = 0; v < viewport_count; v++) {
			world->_remove_viewport(vp(v));
		}
		for (int i = 0; i < notifier_count; i++) {
			if (present[i]) {
				world->_notifier_remove(n(i));
			}
		}
		EXPECT_EQ(world->get_index().get_cell_count(), 0);
	}
}

// ---- The world's servers ----

TEST_F(World2DIndexTest, AWorldMakesItsSpaceWithTheProjectsGravity) {
	Physics2DServerSW *physics = new_object<Physics2DServerSW>();
	physics->init();
	{
		Ref<World2D> world = make_world();
		const RID space = world->get_space();
		ASSERT_TRUE(space.is_valid());
		EXPECT_TRUE(physics->space_is_active(space));
		EXPECT_EQ(settings->get_setting("physics/2d/default_gravity"), Variant(98));
		EXPECT_EQ(float(physics->area_get_param(space, Physics2DServer::AREA_PARAM_GRAVITY)), 98.0f);
		EXPECT_EQ(Vector2(physics->area_get_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR)), Vector2(0, 1));
		EXPECT_EQ(settings->get_setting("physics/2d/default_linear_damp"), Variant(0.1));
		EXPECT_EQ(settings->get_setting("physics/2d/default_angular_damp"), Variant(1.0));
		// The query object is the server's, not the stand-in that finds nothing.
		EXPECT_EQ(world->get_direct_space_state(), physics->space_get_direct_state(space));
		Variant state;
		ASSERT_TRUE(ClassDB::get_property(world.ptr(), "direct_space_state", state));
		EXPECT_EQ(Object::cast_to<Physics2DDirectSpaceState>(state.operator Object *()),
				physics->space_get_direct_state(space));
	}
	physics->finish();
	free_object(physics);
}

TEST_F(World2DIndexTest, AWorldAsksForItsQueryStateAtEachUse) {
	// A server on a thread of its own hands the state out between its sync and its end of
	// sync only; the world is made outside that window, as a scene is.
	settings->set_setting("physics/2d/thread_model", 2);
	Physics2DServerWrapMT *physics = new_object<Physics2DServerWrapMT>(new_object<Physics2DServerSW>(), true);
	physics->init();
	{
		Ref<World2D> world = make_world();
		{
			ReportCapture capture;
			Physics2DDirectSpaceState *refused = world->get_direct_space_state();
			ASSERT_NE(refused, nullptr);
			EXPECT_TRUE(capture.has_condition(
					"Condition \"(using_threads && !doing_sync) || space->is_locked()\" is true. Returned: nullptr"));
		}
		physics->sync();
		Physics2DDirectSpaceState *server_state = physics->space_get_direct_state(world->get_space());
		ASSERT_NE(server_state, nullptr);
		EXPECT_EQ(world->get_direct_space_state(), server_state);

		// A stand-in answers in its place until it is taken away.
		Physics2DDirectSpaceState stand_in;
		world->set_direct_space_state(&stand_in);
		EXPECT_EQ(world->get_direct_space_state(), &stand_in);
		world->set_direct_space_state(nullptr);
		EXPECT_EQ(world->get_direct_space_state(), server_state);
		physics->end_sync();
	}
	physics->finish();
	free_object(physics);
}

} // namespace
