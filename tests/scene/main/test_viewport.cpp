// The viewport's spine: construction and tree orders, worlds found and replaced, cameras,
// size and stretch, render settings, the per-frame world update, the debugger's camera
// override and the viewport texture.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "scene/3d/camera.h"
#include "scene/3d/listener.h"
#include "scene/3d/spatial.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "tests/scene/main/viewport_test_support.h"
#include "tests/test_utils.h"

namespace {

using Calls = std::vector<std::string>;

// Records the world notifications a 3D node receives.
class WorldProbe : public Spatial {
	ZARVO_CLASS(WorldProbe, Spatial);

public:
	// Borrowed from the test. While it is null nothing is recorded, so a probe has to be given its
	// log before the step under test.
	std::vector<std::string> *log = nullptr;

protected:
	void _notification(int p_what) {
		if (log && (p_what == Viewport::NOTIFICATION_ENTER_WORLD || p_what == Viewport::NOTIFICATION_EXIT_WORLD)) {
			// The condition above lets two values through, so anything other than 41 here is an
			// exit. A node named "a" logs "a+" on entering a world and "a-" on leaving it.
			log->push_back(String(get_name()).utf8().get_data() + std::string(p_what == 41 ? "+" : "-"));
		}
	}
};

// Records becoming and losing current.
class CameraProbe : public Camera {
	ZARVO_CLASS(CameraProbe, Camera);

public:
	std::vector<std::string> *log = nullptr;

protected:
	void _notification(int p_what) {
		if (log && (p_what == Viewport::NOTIFICATION_CAMERA_BECAME_CURRENT ||
						   p_what == Viewport::NOTIFICATION_CAMERA_LOST_CURRENT)) {
			// The raw number is appended to the name: a node named "first" logs "first50" on
			// becoming current and "first51" on losing it.
			log->push_back(String(get_name()).utf8().get_data() + std::to_string(p_what));
		}
	}
};

// Counts emissions of a signal without arguments. The method is bound by name because connect()
// looks it up as "on_signal".
struct SignalCounter : public Object {
	ZARVO_CLASS(SignalCounter, Object);

public:
	int count = 0;
	void on_signal() { count++; }

protected:
	static void register_methods() { ClassDB::bind_method("on_signal", &SignalCounter::on_signal); }
};

// The caller owns the node until it is added to a parent. The name matters: the probes write it
// into their logs, and the texture tests find viewports by it.
template <class T>
T *make_node(const char *p_name) {
	T *node = new_object<T>();
	node->post_initialize();
	node->set_name(p_name);
	return node;
}

// Adds an optional scene tree and a signal counter to the shared fixture. Expectations compare
// text lines recorded by the fixture's server vs, in which objects appear by the id that rid() and
// vp() produce.
class ViewportTest : public ViewportFixture {
protected:
	SceneTree *tree = nullptr;
	// Held by value and not freed by the tests, so they disconnect it from a viewport before
	// freeing that viewport.
	SignalCounter counter;

	// Registers the three local classes once, before the first test of the suite creates or
	// connects one.
	static void SetUpTestSuite() {
		WorldProbe::register_class_entry();
		CameraProbe::register_class_entry();
		SignalCounter::register_class_entry();
	}

	// The tree goes before the base fixture winds down, because freeing viewports still sends
	// calls to the server. Tests that never called make_tree() skip this part.
	void TearDown() override {
		if (tree) {
			tree->finish();
			free_object(tree);
		}
		ViewportFixture::TearDown();
	}

	// Call it at most once per test: a second call would overwrite the pointer that TearDown uses
	// to finish and free the tree.
	SceneTree *make_tree() {
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		return tree;
	}

	std::string vp(const Viewport *p_viewport) const { return rid(p_viewport->get_viewport_rid()); }
};

// A new viewport sends few settings: after creation come the four quadrant subdivisions and the
// proxy of its default texture. No size, scenario or active state is sent until something sets it
// or the viewport enters a tree.
TEST_F(ViewportTest, ConstructionSendsOnlyTheProxyAndTheQuadrantDefaults) {
	Viewport *v = make_node<Viewport>("v");
	const std::string id = vp(v);
	const std::string tex = rid(vs->viewport_get_texture(v->get_viewport_rid()));
	EXPECT_EQ(vs->with("viewport_"),
			(Calls{ "viewport_create " + id, "viewport_set_shadow_atlas_quadrant_subdivision " + id + " 0 4",
					"viewport_set_shadow_atlas_quadrant_subdivision " + id + " 1 4",
					"viewport_set_shadow_atlas_quadrant_subdivision " + id + " 2 16",
					"viewport_set_shadow_atlas_quadrant_subdivision " + id + " 3 64" }));
	EXPECT_EQ(vs->with("texture_set_proxy"), (Calls{ "texture_set_proxy " + rid(v->get_texture()->get_rid()) + " " + tex }));
	// The getter returns the enumerator while the server is sent the subdivision count, 64 for
	// this quadrant.
	EXPECT_EQ(v->get_shadow_atlas_quadrant_subdiv(3), Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_64);
	EXPECT_TRUE(v->get_world_2d().is_valid());
	EXPECT_EQ(v->get_texture()->get_linked_viewport(), v);
	EXPECT_EQ(v->get_canvas_layers().size(), 1); // The null entry for its own canvas.
	EXPECT_EQ(settings->get_setting("gui/timers/tooltip_delay_sec"), Variant(0.5));
	EXPECT_EQ(v->get_configuration_warning(), "");
	// The ids are copied out before the viewport is freed, since neither it nor its members can be
	// asked afterwards.
	const std::string proxy = rid(v->get_texture()->get_rid());
	const std::string canvas = rid(v->get_world_2d()->get_canvas());
	vs->calls.clear();
	free_object(v);
	// The server viewport first, then the members: the default texture's proxy.
	EXPECT_EQ(vs->with("free"), (Calls{ "free " + id, "free " + proxy, "free " + canvas }));
}

TEST_F(ViewportTest, RenderSettersCompareWhereTheyShould) {
	Viewport *v = make_node<Viewport>("v");
	const std::string id = vp(v);
	struct Case {
		const char *what;
		std::function<void()> call;
		Calls expected;
	};
	// The cases run in order on one viewport and build on each other: "msaa 6 again" is silent
	// because the case before it stored 6. Setters that compare with the stored value send nothing
	// on a repeat; usage and transparent background are sent regardless.
	const Case cases[] = {
		{ "hdr unchanged", [&] { v->set_hdr(true); }, {} },
		{ "hdr off", [&] { v->set_hdr(false); }, { "viewport_set_hdr " + id + " false" } },
		{ "usage unchanged still sent", [&] { v->set_usage(Viewport::USAGE_3D); }, { "viewport_set_usage " + id + " 2" } },
		{ "msaa 6", [&] { v->set_msaa(Viewport::MSAA(6)); }, { "viewport_set_msaa " + id + " 6" } },
		{ "msaa 6 again", [&] { v->set_msaa(Viewport::MSAA(6)); }, {} },
		{ "fxaa unchanged", [&] { v->set_use_fxaa(false); }, {} },
		{ "transparent unchanged still sent", [&] { v->set_transparent_background(false); },
				{ "viewport_set_transparent_background " + id + " false" } },
		{ "atlas size unchanged", [&] { v->set_shadow_atlas_size(0); }, {} },
		{ "atlas size", [&] { v->set_shadow_atlas_size(2048); }, { "viewport_set_shadow_atlas_size " + id + " 2048" } },
		{ "quadrant unchanged", [&] { v->set_shadow_atlas_quadrant_subdiv(2, Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_16); },
				{} },
		{ "quadrant 1024", [&] { v->set_shadow_atlas_quadrant_subdiv(2, Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_1024); },
				{ "viewport_set_shadow_atlas_quadrant_subdivision " + id + " 2 1024" } },
	};
	for (const Case &c : cases) {
		vs->calls.clear();
		c.call();
		// Compares the whole call list, not a selection, so an extra call of any kind fails the
		// case.
		EXPECT_EQ(vs->calls, c.expected) << c.what;
	}

	struct Refusal {
		std::function<void()> call;
		const char *condition;
	};
	// The upper bounds are exclusive: with four quadrants, index 4 is the first one refused. The
	// two getters are checked inside their lambdas because they must also return a fallback, the
	// disabled value or -1.
	const Refusal refusals[] = {
		{ [&] { v->set_msaa(Viewport::MSAA(7)); }, "Index p_msaa = 7 is out of bounds (7 = 7)." },
		{ [&] { v->set_shadow_atlas_quadrant_subdiv(4, 1); }, "Index p_quadrant = 4 is out of bounds (4 = 4)." },
		{ [&] { v->set_shadow_atlas_quadrant_subdiv(0, 7); },
				"Index p_subdiv = 7 is out of bounds (SHADOW_ATLAS_QUADRANT_SUBDIV_MAX = 7)." },
		{ [&] { EXPECT_EQ(v->get_shadow_atlas_quadrant_subdiv(4), Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED); },
				"Index p_quadrant = 4 is out of bounds (4 = 4)." },
		{ [&] { EXPECT_EQ(v->get_render_info(Viewport::RENDER_INFO_MAX), -1); },
				"Index p_info = 8 is out of bounds (VisualServer::VIEWPORT_RENDER_INFO_MAX = 8)." },
	};
	for (const Refusal &r : refusals) {
		vs->calls.clear();
		ReportCapture capture;
		r.call();
		ASSERT_EQ(capture.count(), 1u) << r.condition;
		EXPECT_EQ(capture.last().condition, r.condition);
		EXPECT_TRUE(vs->with("viewport_set").empty()) << r.condition;
	}
	// The refused calls must leave the stored values alone: 6 from the cases above, and the
	// subdivision that quadrant 0 received at construction.
	EXPECT_EQ(v->get_msaa(), Viewport::MSAA(6));
	EXPECT_EQ(v->get_shadow_atlas_quadrant_subdiv(0), Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_4);

	// The low-end renderer hides the HDR switch from editors.
	ASSERT_TRUE(vs->is_reduced_backend());
	List<PropertyInfo> props;
	v->get_property_list(&props);
	bool found = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "hdr") {
			found = true;
			EXPECT_EQ(E->get().usage, 0x100005u);
		} else if (E->get().name == "fxaa") {
			// Serves as the control: another render property keeps the default usage, so the
			// change is not applied across the board.
			EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));
		}
	}
	EXPECT_TRUE(found);
	free_object(v);
}

TEST_F(ViewportTest, SizeIsFlooredSentOnceAndRefusedWhenBothAreNegative) {
	Viewport *v = make_node<Viewport>("v");
	const std::string id = vp(v);
	v->connect("size_changed", &counter, "on_signal");
	vs->calls.clear();
	v->set_size(Size2(100.9f, 50.2f));
	EXPECT_EQ(v->get_size(), Size2(100, 50));
	EXPECT_EQ(vs->with("viewport_set_size"), (Calls{ "viewport_set_size " + id + " 100 50" }));
	// Floors to the same 100 by 50. The comparison is made after flooring, so neither a signal nor
	// a server call follows, although the arguments differ from the last ones.
	v->set_size(Size2(100.1f, 50.9f));
	EXPECT_EQ(counter.count, 1);
	EXPECT_EQ(vs->with("viewport_set_size").size(), 1u);

	{
		// The server would refuse it: the viewport refuses first and stays as it was.
		ReportCapture capture;
		v->set_size(Size2(-5, -3));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"new_size.x < 0 && new_size.y < 0\" is true.");
	}
	EXPECT_EQ(v->get_size(), Size2(100, 50));
	EXPECT_EQ(counter.count, 1);
	// Goes through because the refusal needs both components below zero; it is stored and
	// signalled like any other change.
	v->set_size(Size2(-5, 3)); // One negative component is the server's to judge.
	EXPECT_EQ(v->get_size(), Size2(-5, 3));
	EXPECT_EQ(counter.count, 2);
	v->disconnect("size_changed", &counter, "on_signal");
	free_object(v);
}

// A size of no number or an infinity (a stretch shrink of 0 gives one) is refused and the
// old size kept; a finite one past the int range is stored and reaches the server, and the
// viewport's textures, saturated.
TEST_F(ViewportTest, SizesOfNoNumberAreRefusedAndHugeOnesSaturate) {
	Viewport *v = make_node<Viewport>("v");
	const std::string id = vp(v);
	v->set_size(Size2(100, 50));
	v->connect("size_changed", &counter, "on_signal");
	// Covers NaN on both axes and on one, infinity on one axis, and negative infinity on both. The
	// last would also meet the "both negative" rule, but the message expected is the one about
	// finite sizes.
	for (const Size2 &size : { Size2(NAN, NAN), Size2(NAN, 10), Size2(10, INFINITY), Size2(-INFINITY, -INFINITY) }) {
		ReportCapture capture;
		vs->calls.clear();
		v->set_size(size);
		ASSERT_EQ(capture.count(), 1u) << size.x << "," << size.y;
		EXPECT_EQ(capture.last().message, "A viewport size must be finite.");
		EXPECT_EQ(v->get_size(), Size2(100, 50));
		EXPECT_TRUE(vs->with("viewport_set_size").empty());
	}
	EXPECT_EQ(counter.count, 0);
	vs->calls.clear();
	v->set_size(Size2(1e20f, -1e20f));
	// The viewport keeps the float value as given; the clamping to the 32-bit range happens on the
	// way to the server, where 1e20 becomes 2147483647.
	EXPECT_EQ(v->get_size(), Size2(1e20f, -1e20f));
	EXPECT_EQ(vs->with("viewport_set_size"), (Calls{ "viewport_set_size " + id + " 2147483647 -2147483648" }));
	EXPECT_EQ(counter.count, 1);
	v->disconnect("size_changed", &counter, "on_signal");

	Ref<ViewportTexture> tex;
	tex.create_new();
	// The viewport serves as the texture's own local scene, so the path "." resolves to the
	// viewport itself.
	tex->set_local_scene(v);
	{
		ReportCapture dummy_storage; // The dummy storage keeps no render-target textures to flag.
		tex->set_viewport_path_in_scene(NodePath("."));
	}
	EXPECT_EQ(tex->get_width(), INT32_MAX);
	// The height is the negative component, so it saturates at the lower end. Converting such a
	// float to int without clamping would be undefined in C++.
	EXPECT_EQ(tex->get_height(), INT32_MIN);
	tex.unref();
	free_object(v);
}

TEST_F(ViewportTest, TheOverrideEarlyExitIgnoresTheMarginAndStretchScalesSafely) {
	Viewport *v = make_node<Viewport>("v");
	const std::string id = vp(v);
	v->connect("size_changed", &counter, "on_signal");
	// (-1, -1) differs from the stored (1, 1): a change, though the size is kept.
	v->set_size_override(false);
	EXPECT_EQ(counter.count, 1);
	// Only the flag changes here: the default size argument of (-1, -1) means "keep the size", so
	// (1, 1) remains.
	v->set_size_override(true);
	EXPECT_EQ(v->get_size_override(), Size2(1, 1));
	EXPECT_EQ(counter.count, 2);
	v->set_size_override(true, Size2(1, 1), Vector2(50, 50)); // Margin not compared: no change.
	EXPECT_EQ(counter.count, 2);
	// The early exit skips the whole assignment, so the new margin is lost and not stored for
	// later.
	EXPECT_EQ(v->get_size_override_margin(), Vector2());

	v->set_size(Size2(800, 600));
	v->set_size_override(true, Size2(400, 300));
	EXPECT_EQ(v->get_stretch_transform(), Transform2D()); // Stretch off: identity.
	v->set_size_override_stretch(true);
	// 800 / 400 and 600 / 300 both give 2. elements[0] and elements[1] are the axes of the
	// transform and elements[2] is its origin.
	EXPECT_EQ(v->get_stretch_transform().elements[0], Vector2(2, 0));
	EXPECT_EQ(v->get_stretch_transform().elements[1], Vector2(0, 2));

	struct Case {
		Size2 override_size;
		Vector2 margin;
		Vector2 scale;
		Vector2 origin;
	};
	// The margin counts on both sides: 400 + 2 * 10 = 420 and 300 + 2 * 10 = 320. The origin is
	// the margin times the scale.
	const float sx = 800.0f / 420.0f, sy = 600.0f / 320.0f;
	// In the third case the height is 20 + 2 * -10 = 0, so the vertical scale falls back to 1 and
	// the origin is -10 * 1. The width has no margin and gives 800 / 400 = 2.
	const Case cases[] = {
		{ Size2(400, 300), Vector2(10, 10), Vector2(sx, sy), Vector2(10 * sx, 10 * sy) },
		// A pretended size of zero or less on an axis keeps that axis at scale 1.
		{ Size2(0, 300), Vector2(0, 0), Vector2(1, 2), Vector2(0, 0) },
		{ Size2(400, 20), Vector2(0, -10), Vector2(2, 1), Vector2(0, -10) },
	};
	for (const Case &c : cases) {
		// Switching off first makes the next call a real change. Without it, a call that differed
		// in the margin alone would be dropped by the early exit.
		v->set_size_override(false);
		v->set_size_override(true, c.override_size, c.margin);
		const Transform2D t = v->get_stretch_transform();
		EXPECT_EQ(t.elements[0], Vector2(c.scale.x, 0)) << c.override_size.x;
		EXPECT_EQ(t.elements[1], Vector2(0, c.scale.y)) << c.override_size.x;
		EXPECT_EQ(t.elements[2], c.origin) << c.override_size.x;
		// Guards against a division by a zero extent, which would put an infinity into the axes.
		EXPECT_TRUE(std::isfinite(t.elements[0].x) && std::isfinite(t.elements[1].y));
	}

	// Sent as stretch x global: a global move of 5 under scale 2 arrives as 10.
	v->set_size_override(false);
	v->set_size_override(true, Size2(400, 300), Vector2());
	vs->calls.clear();
	v->set_global_canvas_transform(Transform2D(1, 0, 0, 1, 5, 0));
	EXPECT_EQ(vs->calls, (Calls{ "viewport_set_global_canvas_transform " + id + " [2 0, 0 2, 10 0]" }));
	EXPECT_EQ(v->get_visible_rect(), Rect2(0, 0, 400, 300)); // The override's size, not the real one.
	v->disconnect("size_changed", &counter, "on_signal");
	free_object(v);
}

// On entry the parent is sent first, then the scenario, the canvas, and the active flag last.
// Leaving clears the scenario, detaches the canvas and deactivates, without sending the parent
// again.
TEST_F(ViewportTest, EnteringAndLeavingTheTreeFollowTheParent) {
	make_tree();
	Viewport *root = tree->get_root();
	Viewport *sub = make_node<Viewport>("sub");
	const std::string id = vp(sub);
	const std::string canvas = rid(sub->get_world_2d()->get_canvas());
	vs->calls.clear();
	root->add_child(sub);
	EXPECT_EQ(vs->with("viewport_"),
			(Calls{ "viewport_set_parent_viewport " + id + " " + vp(root),
					"viewport_set_scenario " + id + " " + rid(root->get_world()->get_scenario()),
					"viewport_attach_canvas " + id + " " + canvas, "viewport_set_active " + id + " true" }));
	// The sub-viewport has no World of its own, so the lookup climbs to the root's; the getter
	// keeps returning null because nothing is stored in the child.
	EXPECT_EQ(sub->find_world(), root->get_world());
	EXPECT_TRUE(sub->get_world().is_null());
	EXPECT_TRUE(sub->is_in_group("_viewports"));
	EXPECT_TRUE(sub->get_world_2d()->get_viewports().has(sub));
	EXPECT_EQ(sub->get_parent_viewport(), root);

	vs->calls.clear();
	root->remove_child(sub);
	EXPECT_EQ(vs->with("viewport_"),
			(Calls{ "viewport_set_scenario " + id + " #-", "viewport_remove_canvas " + id + " " + canvas,
					"viewport_set_active " + id + " false" }));
	EXPECT_FALSE(sub->is_in_group("_viewports"));
	EXPECT_FALSE(sub->get_world_2d()->get_viewports().has(sub));

	// Re-entry below another viewport follows the new parent.
	Viewport *mid = make_node<Viewport>("mid");
	root->add_child(mid);
	// The new parent is already in the tree, so sub enters at once and sends its parent viewport
	// again, this time mid and not the root.
	mid->add_child(sub);
	EXPECT_EQ(sub->get_parent_viewport(), mid);
	EXPECT_EQ(vs->with("viewport_set_parent_viewport").back(), "viewport_set_parent_viewport " + id + " " + vp(mid));
	root->remove_child(mid);
	// sub is still a child of mid and is freed with it, so it must not be freed separately.
	free_object(mid);
}

// A sub-viewport may not share its parent's 2D world: that is refused with a warning and the old
// one stays. A null world is reported too, but replaced by a new one, so the viewport is left with
// a valid 2D world.
TEST_F(ViewportTest, SecondWorldsAreRefusedOrReplaced) {
	make_tree();
	Viewport *root = tree->get_root();
	Viewport *sub = make_node<Viewport>("sub");
	root->add_child(sub);
	// Holding this reference keeps the first world alive after it is replaced, so its viewport
	// list and canvas can still be examined.
	const Ref<World2D> own = sub->get_world_2d();
	{
		ReportCapture capture;
		sub->set_world_2d(root->get_world_2d());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Unable to use parent world as world_2d");
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	}
	EXPECT_EQ(sub->get_world_2d(), own);
	{
		ReportCapture capture;
		vs->calls.clear();
		sub->set_world_2d(Ref<World2D>());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Invalid world");
	}
	ASSERT_TRUE(sub->get_world_2d().is_valid());
	EXPECT_NE(sub->get_world_2d(), own);
	EXPECT_FALSE(own->get_viewports().has(sub));
	EXPECT_TRUE(sub->get_world_2d()->get_viewports().has(sub));
	// The old canvas is removed before the new one is attached; the viewport is in the tree, so
	// both calls go out at once.
	EXPECT_EQ(vs->with("viewport_"), (Calls{ "viewport_remove_canvas " + vp(sub) + " " + rid(own->get_canvas()),
											 "viewport_attach_canvas " + vp(sub) + " " + rid(sub->get_world_2d()->get_canvas()) }));
	root->remove_child(sub);
	free_object(sub);
}

TEST_F(ViewportTest, AnOwnWorldIsADuplicateRenewedOnChange) {
	make_tree();
	Viewport *root = tree->get_root();
	Viewport *sub = make_node<Viewport>("sub");
	root->add_child(sub);
	// No world has been assigned yet, so a private one is made. It must differ from the root's,
	// which the lookup would otherwise have found.
	sub->set_use_own_world(true);
	ASSERT_TRUE(sub->is_using_own_world());
	const Ref<World> first_private = sub->find_world();
	EXPECT_NE(first_private, root->get_world());
	EXPECT_EQ(vs->with("viewport_set_scenario").back(),
			"viewport_set_scenario " + vp(sub) + " " + rid(first_private->get_scenario()));

	Ref<World> assigned;
	assigned.create_new();
	// The assigned world is not used directly: the viewport makes a duplicate with its own
	// scenario, and that replaces the earlier private world.
	sub->set_world(assigned);
	const Ref<World> copy = sub->find_world();
	EXPECT_NE(copy, assigned);
	EXPECT_NE(copy, first_private);
	EXPECT_NE(copy->get_scenario(), assigned->get_scenario());
	// A change in the assigned world discards the duplicate and makes another. Code that keeps the
	// result of find_world() must therefore ask again after such a change.
	assigned->emit_changed();
	EXPECT_NE(sub->find_world(), copy); // A fresh duplicate.

	sub->set_use_own_world(false);
	// Without the private copy the viewport uses the assigned world itself.
	EXPECT_EQ(sub->find_world(), assigned);
	{
		ReportCapture capture;
		assigned->emit_changed(); // No longer connected: nothing reported, nothing replaced.
		EXPECT_EQ(capture.count(), 0u);
	}
	EXPECT_EQ(sub->find_world(), assigned);
	{
		ReportCapture capture;
		// Calls the change handler directly while no private world exists, the state that its own
		// check has to report.
		sub->_own_world_changed();
		EXPECT_EQ(capture.last().condition, "Condition \"own_world.is_null()\" is true.");
	}
	root->remove_child(sub);
	free_object(sub);
}

TEST_F(ViewportTest, WorldChangesAreAnnouncedDownToSubViewportsWithAWorld) {
	make_tree();
	Viewport *root = tree->get_root();
	std::vector<std::string> log;
	WorldProbe *a = make_node<WorldProbe>("a");
	Viewport *inner = make_node<Viewport>("inner");
	WorldProbe *b = make_node<WorldProbe>("b");
	WorldProbe *c = make_node<WorldProbe>("c");
	Viewport *plain = make_node<Viewport>("plain");
	WorldProbe *d = make_node<WorldProbe>("d");
	// The logs are attached before anything enters the tree, so the first entries are recorded as
	// well.
	for (WorldProbe *p : { a, b, c, d }) {
		p->log = &log;
	}
	// Builds root > a > (inner > b, c) and root > plain > d. It offers one sub-viewport that will
	// get its own world and one that keeps using the root's.
	root->add_child(a);
	a->add_child(inner);
	inner->add_child(b);
	a->add_child(c);
	root->add_child(plain);
	plain->add_child(d);
	// Entering the tree enters the world too; only the change of world counts here.
	EXPECT_EQ(log, (std::vector<std::string>{ "a+", "b+", "c+", "d+" }));
	log.clear();
	// Only nodes below inner see a new world, so b leaves and enters while a, c and d hear
	// nothing.
	inner->set_use_own_world(true);
	EXPECT_EQ(log, (std::vector<std::string>{ "b-", "b+" }));

	log.clear();
	Ref<World> other;
	other.create_new();
	// The exits run through the whole affected subtree before the first entry, so no node enters
	// the new world while another is still in the old one. b is absent because inner kept its own
	// world.
	root->set_world(other);
	// Into the plain sub-viewport, not into the one with its own world; itself never.
	EXPECT_EQ(log, (std::vector<std::string>{ "a-", "c-", "d-", "a+", "c+", "d+" }));
	EXPECT_EQ(vs->with("viewport_set_scenario").back(),
			"viewport_set_scenario " + vp(root) + " " + rid(other->get_scenario()));
	root->remove_child(a);
	root->remove_child(plain);
	free_object(a);
	free_object(plain);
}

// Cameras and listeners are registered here in the reverse of their tree order, to show that the
// choice made at ready follows the tree and not the registration.
TEST_F(ViewportTest, CamerasBecomeCurrentByTreeOrderAtReady) {
	make_tree();
	Viewport *root = tree->get_root();
	std::vector<std::string> log;
	Viewport *v = make_node<Viewport>("v");
	Spatial *holder = make_node<Spatial>("holder");
	CameraProbe *first = make_node<CameraProbe>("first");
	CameraProbe *second = make_node<CameraProbe>("second");
	first->log = &log;
	second->log = &log;
	v->add_child(holder);
	holder->add_child(first);
	holder->add_child(second);
	Listener *ear_a = make_node<Listener>("ear_a");
	Listener *ear_b = make_node<Listener>("ear_b");
	holder->add_child(ear_a);
	holder->add_child(ear_b);
	// Registered out of tree order.
	v->_camera_add(second);
	v->_camera_add(first);
	v->_listener_add(ear_b);
	v->_listener_add(ear_a);
	vs->calls.clear();
	// The viewport has no current camera yet, so becoming ready picks one. The log then holds a
	// single entry, which shows that "second" was not made current on the way.
	root->add_child(v);
	EXPECT_EQ(v->get_camera(), first);
	EXPECT_EQ(v->get_listener(), ear_a);
	// The listeners were registered by hand, so they are taken out by hand as well, before the
	// nodes are freed with v.
	v->_listener_remove(ear_a);
	v->_listener_remove(ear_b);
	EXPECT_EQ(log, (std::vector<std::string>{ "first50" }));
	EXPECT_EQ(vs->with("viewport_attach_camera"),
			(Calls{ "viewport_attach_camera " + vp(v) + " " + rid(first->get_camera_rid()) }));

	log.clear();
	// Setting the camera that is already current is no change: neither a loss nor a gain is
	// announced.
	v->set_current_camera(first);
	EXPECT_TRUE(log.empty());
	// The old camera is told of its loss before the new one is told that it became current.
	v->set_current_camera(second);
	EXPECT_EQ(log, (std::vector<std::string>{ "first51", "second50" }));
	log.clear();
	v->set_current_camera(nullptr);
	EXPECT_EQ(log, (std::vector<std::string>{ "second51" }));
	EXPECT_EQ(v->get_camera(), nullptr);
	// Balances the _camera_add calls above, so the viewport holds no registration of these cameras
	// when they are freed with it.
	v->_camera_remove(first);
	v->_camera_remove(second);
	root->remove_child(v);
	free_object(v);
}

TEST_F(ViewportTest, UpdateWorldsMapsTheVisibleRectIntoTheCanvas) {
	make_tree();
	Viewport *root = tree->get_root();
	Viewport *v = make_node<Viewport>("v");
	v->set_size(Size2(1024, 600));
	v->update_worlds(); // Outside the tree: nothing.
	EXPECT_EQ(v->get_world_2d()->get_index().get_viewport_rect(v), Rect2());
	root->add_child(v);
	struct Case {
		Transform2D canvas;
		Rect2 expected;
	};
	// The visible rect goes through the inverse of the canvas transform. Scale 2 halves 1024 by
	// 600 to 512 by 300, and a shift of -100 moves the rect to 100. The quarter turn sends (x, y)
	// to (-y, x), so its inverse maps screen x from 0 to 1024 onto y from 0 down to -1024, and the
	// sides swap.
	const Case cases[] = {
		{ Transform2D(), Rect2(0, 0, 1024, 600) },
		{ Transform2D(2, 0, 0, 2, 0, 0), Rect2(0, 0, 512, 300) },
		{ Transform2D(1, 0, 0, 1, -100, 0), Rect2(100, 0, 1024, 600) },
		{ Transform2D(0, 1, -1, 0, 0, 0), Rect2(0, -1024, 600, 1024) },
	};
	const NotifierIndex2D &index = v->get_world_2d()->get_index();
	for (const Case &c : cases) {
		v->set_canvas_transform(c.canvas);
		v->update_worlds();
		EXPECT_EQ(index.get_viewport_rect(v), c.expected) << c.expected.position.x;
	}
	// Twice in one frame: the 2D pass finds nothing changed, the 3D pass the same frame.
	const uint64_t passes = index.get_pass_number();
	// Nothing has moved since the last case, so the pass number must stay as it is; a rise would
	// mean the 2D work was repeated.
	v->update_worlds();
	EXPECT_EQ(index.get_pass_number(), passes);
	// The 3D index belongs to the root's world, because v has none of its own and finds that one.
	EXPECT_EQ(root->get_world()->get_index().get_last_pass_frame(), uint64_t(tree->get_frame()));
	// The tree's physics step calls it with its own frame count.
	tree->iteration(1.0f / 60);
	ASSERT_GT(tree->get_frame(), 0);
	EXPECT_EQ(root->get_world()->get_index().get_last_pass_frame(), uint64_t(tree->get_frame()));

	// Without any World: an empty scenario and no 3D pass.
	root->set_world(Ref<World>());
	EXPECT_EQ(vs->with("viewport_set_scenario").back(), "viewport_set_scenario " + vp(root) + " #-");
	EXPECT_TRUE(v->find_world().is_null());
	// find_world() gives null here, so this call has to leave out the 3D pass; running it would
	// mean reading through a null world.
	v->update_worlds();
	root->remove_child(v);
	free_object(v);
}

TEST_F(ViewportTest, TheDebuggersCameraOverride) {
	make_tree();
	Viewport *root = tree->get_root();
	const std::string id = vp(root);
	const std::string canvas = rid(root->get_world_2d()->get_canvas());
	const Transform2D game(1, 0, 0, 1, 7, 0), debug(3, 0, 0, 3, 0, 0);
	root->set_canvas_transform(game);

	vs->calls.clear();
	// With the override off, this sends nothing; the stored transform goes out when the override
	// is switched on.
	root->override_camera_2d_transform(debug); // Stored only while off.
	root->override_camera_2d_set(true);
	// Repeating the switch is no change, which is why one canvas transform and not two is expected
	// for it.
	root->override_camera_2d_set(true);
	root->set_canvas_transform(Transform2D(1, 0, 0, 1, 9, 0)); // Stored, not sent.
	// Ending the override sends the latest game transform, the 9 stored meanwhile, and not the 7
	// that was in force when it began.
	root->override_camera_2d_set(false);
	EXPECT_EQ(vs->with("viewport_set_canvas_transform"),
			(Calls{ "viewport_set_canvas_transform " + id + " " + canvas + " [3 0, 0 3, 0 0]",
					"viewport_set_canvas_transform " + id + " " + canvas + " [1 0, 0 1, 9 0]" }));
	vs->calls.clear();
	root->override_camera_2d_set(true);
	const Transform2D nan(NAN, 0, 0, 1, 0, 0);
	root->override_camera_2d_transform(nan);
	root->override_camera_2d_transform(nan); // NaN never equals: sent again.
	// One call comes from switching the override on, which sends the stored debug transform, and
	// two from the NaN transforms.
	EXPECT_EQ(vs->with("viewport_set_canvas_transform").size(), 3u);
	root->override_camera_2d_set(false);

	// 3D: nothing before the camera exists.
	vs->calls.clear();
	// Unlike the 2D transform, these values are dropped and not kept: switching the override on
	// below sends only the creation and attachment of the camera.
	root->override_camera_3d_perspective(70, 0.05f, 100);
	root->override_camera_3d_transform(Transform());
	EXPECT_TRUE(vs->calls.empty());
	root->override_camera_3d_set(true);
	const std::string cam = rid(root->get_camera_3d_override_rid());
	root->override_camera_3d_perspective(70, 0.05f, 100);
	root->override_camera_3d_perspective(70, 0.05f, 100);
	root->override_camera_3d_transform(Transform());
	root->override_camera_3d_transform(Transform());
	// The projection is compared with the last one sent, so two equal calls give one line. The
	// transform is not compared and gives two.
	EXPECT_EQ(vs->calls, (Calls{ "camera_create " + cam, "viewport_attach_camera " + id + " " + cam,
								 "camera_set_perspective " + cam + " 70 0.05 100", "camera_set_transform " + cam,
								 "camera_set_transform " + cam }));

	// A camera node made current meanwhile is not attached until the override ends.
	CameraProbe *node_camera = make_node<CameraProbe>("node_camera");
	root->add_child(node_camera);
	vs->calls.clear();
	root->set_current_camera(node_camera);
	EXPECT_TRUE(vs->with("viewport_attach_camera").empty());
	// The override camera is freed first, and then the camera that became current in the meantime
	// is attached, so the viewport does not stay without one.
	root->override_camera_3d_set(false);
	EXPECT_EQ(vs->calls, (Calls{ "free " + cam, "viewport_attach_camera " + id + " " + rid(node_camera->get_camera_rid()) }));

	// A new override camera starts from the server's defaults: the same projection as
	// before reaches it.
	vs->calls.clear();
	root->override_camera_3d_set(true);
	const std::string cam2 = rid(root->get_camera_3d_override_rid());
	// The remembered projection has to be forgotten along with the old camera. Otherwise these
	// equal values would be taken as already sent and the new camera would keep its defaults.
	root->override_camera_3d_perspective(70, 0.05f, 100);
	EXPECT_EQ(vs->with("camera_set_perspective"), (Calls{ "camera_set_perspective " + cam2 + " 70 0.05 100" }));
	root->override_camera_3d_orthogonal(5, 0.05f, 100);
	root->override_camera_3d_orthogonal(5, 0.05f, 100);
	EXPECT_EQ(vs->with("camera_set_orthogonal").size(), 1u);
	root->override_camera_3d_set(false);
	// Clears the current camera before its node is removed and freed, so the viewport keeps no
	// pointer to it.
	root->set_current_camera(nullptr);
	root->remove_child(node_camera);
	free_object(node_camera);
}

// ---- ViewportTexture ----

TEST_F(ViewportTest, AnUnlinkedTextureReportsAndReturnsZero) {
	Ref<ViewportTexture> tex;
	tex.create_new();
	EXPECT_TRUE(tex->get_rid().is_valid());
	EXPECT_TRUE(tex->is_local_to_scene());
	struct Case {
		std::function<void()> call;
		const char *condition;
	};
	// Each getter must report the missing viewport and return an empty value of its own type: 0, a
	// zero size or a null image. The lambdas check the value and the loop checks the report.
	const Case cases[] = {
		{ [&] { EXPECT_EQ(tex->get_width(), 0); }, "Condition \"!vp\" is true. Returned: 0" },
		{ [&] { EXPECT_EQ(tex->get_height(), 0); }, "Condition \"!vp\" is true. Returned: 0" },
		{ [&] { EXPECT_EQ(tex->get_size(), Size2()); }, "Condition \"!vp\" is true. Returned: Size2()" },
		{ [&] { EXPECT_TRUE(tex->get_data().is_null()); }, "Condition \"!vp\" is true. Returned: Ref<Image>()" },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		c.call();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, c.condition);
	}
	// Flags are only stored; a path without a local scene is only stored.
	vs->calls.clear();
	// Nothing is linked, so there is no viewport texture to receive the flags; the next test shows
	// stored flags being sent once a link is made.
	tex->set_flags(4);
	tex->set_viewport_path_in_scene(NodePath("Somewhere"));
	EXPECT_TRUE(vs->calls.empty());
	EXPECT_EQ(tex->get_flags(), 4u);
}

TEST_F(ViewportTest, ATextureLinksThroughItsLocalScene) {
	Node *scene = make_node<Node>("scene");
	Viewport *first = make_node<Viewport>("First");
	Viewport *second = make_node<Viewport>("Second");
	Node *plain = make_node<Node>("Plain");
	scene->add_child(first);
	scene->add_child(second);
	scene->add_child(plain);
	first->set_size(Size2(640, 480));

	Ref<ViewportTexture> tex;
	tex.create_new();
	tex->set_flags(2);
	// The scene has to be set before the path, as the path is resolved from it. The nodes are not
	// in a scene tree, and the link does not need one.
	tex->set_local_scene(scene);
	vs->calls.clear();
	ReportCapture dummy_storage; // The dummy storage keeps no render-target textures to flag.
	tex->set_viewport_path_in_scene(NodePath("First"));
	const std::string first_tex = rid(vs->viewport_get_texture(first->get_viewport_rid()));
	// Linking points the proxy at the viewport's texture and then applies the flags stored
	// earlier. The flags go to that texture, not to the proxy.
	EXPECT_EQ(vs->calls, (Calls{ "texture_set_proxy " + rid(tex->get_rid()) + " " + first_tex,
								 "texture_set_flags " + first_tex + " 2" }));
	EXPECT_EQ(tex->get_size(), Size2(640, 480));
	first->set_size(Size2(800, 600));
	// The width is read from the viewport on each call, so a resize after linking shows at once.
	EXPECT_EQ(tex->get_width(), 800);

	vs->calls.clear();
	tex->set_viewport_path_in_scene(NodePath("First")); // Same path: nothing.
	EXPECT_TRUE(vs->calls.empty());
	{
		ReportCapture capture;
		tex->set_viewport_path_in_scene(NodePath("Plain"));
		// The path leads to a node that is not a Viewport. The failure is reported and the earlier
		// link to "First" is dropped, not kept.
		EXPECT_EQ(capture.last().condition, "Condition \"!vp\" is true.");
		EXPECT_EQ(tex->get_linked_viewport(), nullptr);
	}
	tex->set_viewport_path_in_scene(NodePath("Second"));
	EXPECT_EQ(tex->get_linked_viewport(), second);

	// The viewport goes; the texture stays, unlinked.
	scene->remove_child(second);
	// Freeing the viewport must clear the texture's link; without that, get_width() below would
	// read through a dangling pointer.
	free_object(second);
	{
		ReportCapture capture;
		EXPECT_EQ(tex->get_width(), 0);
		EXPECT_EQ(capture.last().condition, "Condition \"!vp\" is true. Returned: 0");
	}
	// The texture outlives the scene in this test, so its scene pointer is cleared before the
	// scene is freed.
	tex->set_local_scene(nullptr);
	free_object(scene);
}

} // namespace
