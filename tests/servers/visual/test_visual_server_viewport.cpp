/*
 * Checks which viewports the visual server draws, in what order, and what each drawing sends to
 * the back end. The fixture supplies a recording back end: tests build viewports, canvases, lights
 * and cameras, call frame(), and compare text lines from the log with the expected ones. A frame's
 * log holds that frame alone, while tests of immediate calls clear log.events first. A fake device
 * stands in for XR hardware, and the last test runs the headless back end without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "servers/arvr_server.h"
#include "tests/servers/visual/visual_server_fixture.h"
#include "tests/test_utils.h"

namespace {

class ViewportServerTest : public VisualServerFixture {
protected:
	// A drawn viewport makes its render target current, so the matching lines give both the number
	// and the order of drawn viewports.
	std::vector<std::string> drawn_targets() { return log.with_prefix("current_rt rt_"); }

	// Reads the server's own list, which a frame leaves in sorted order.
	std::vector<std::string> active_order() {
		std::vector<std::string> out;
		for (int i = 0; i < VSG::viewport->active_viewports.size(); i++) {
			out.push_back(log.name(VSG::viewport->active_viewports[i]));
		}
		return out;
	}

	// The canvases of the last frame in drawing order, by the items they hold.
	std::vector<std::string> drawn_canvases() {
		std::vector<std::string> out;
		// A "list" line contributes its last word, the item's name; 3D and environment lines
		// contribute their first. The blank in "3d " keeps "3d_xr" lines out.
		for (const std::string &e : log.events) {
			if (e.compare(0, 5, "list ") == 0) {
				out.push_back(e.substr(e.rfind(' ') + 1));
			} else if (e.compare(0, 3, "3d ") == 0 || e.compare(0, 12, "environment ") == 0) {
				out.push_back(e.substr(0, e.find(' ')));
			}
		}
		return out;
	}
};

TEST_F(ViewportServerTest, ChecksComeInTheirOrderAndFailuresChangeNothing) {
	// The helper also activates the viewport, which is why the viewport_set_active row below finds
	// it in the list already.
	const RID vp = viewport("vp");
	const RID cv = canvas("cv");
	const RID item = vs->canvas_item_create();
	const struct {
		const char *function;
		std::function<void()> call;
		const char *condition;
	} rows[] = {
		{ "viewport_set_size", [&] { vs->viewport_set_size(RID(), -1, -1); }, "Condition \"p_width < 0 && p_height < 0\" is true." },
		{ "viewport_set_size", [&] { vs->viewport_set_size(RID(), -1, 10); }, "Condition \"!viewport\" is true." },
		{ "viewport_set_size", [&] { vs->viewport_set_size(cv, 5, 5); }, "Condition \"!viewport\" is true." },
		{ "viewport_set_active", [&] { vs->viewport_set_active(vp, true); }, "Condition \"active_viewports.find(viewport) != -1\" is true." },
		{ "viewport_attach_canvas", [&] { vs->viewport_attach_canvas(vp, item); }, "Condition \"!canvas\" is true." },
		{ "viewport_remove_canvas", [&] { vs->viewport_remove_canvas(vp, item); }, "Condition \"!canvas\" is true." },
		{ "viewport_set_canvas_transform", [&] { vs->viewport_set_canvas_transform(vp, cv, Transform2D()); }, "Condition \"!viewport->canvas_map.has(p_canvas)\" is true." },
		{ "viewport_set_canvas_stacking", [&] { vs->viewport_set_canvas_stacking(vp, cv, 1, 1); }, "Condition \"!viewport->canvas_map.has(p_canvas)\" is true." },
		{ "viewport_get_texture", [&] { EXPECT_EQ(vs->viewport_get_texture(item), RID()); }, "Condition \"!viewport\" is true. Returned: RID()" },
	};
	// Each row must give exactly one report. An invalid handle with -1 x -1 fails on the size,
	// while -1 x 10 passes that check and fails on the viewport, which fixes the order of the two.
	// The canvas and item handles are valid but of the wrong kind, and must be refused like
	// unknown ones.
	for (const auto &row : rows) {
		ReportCapture capture;
		row.call();
		ASSERT_EQ(capture.count(), 1u) << row.function;
		EXPECT_EQ(capture.last().condition, row.condition) << row.function;
		EXPECT_EQ(capture.last().function, row.function);
		EXPECT_EQ(capture.last().file, "servers/visual/visual_server_viewport");
	}
	// The failed calls above left the size from the helper and the single active entry alone.
	EXPECT_EQ(viewport_of(vp)->size.width, 100);
	EXPECT_EQ(VSG::viewport->active_viewports.size(), 1);

	// One negative size alone is accepted.
	vs->viewport_set_size(vp, -1, 10);
	EXPECT_EQ(viewport_of(vp)->size.width, -1);

	// Attaching twice keeps the first entry as it was.
	vs->viewport_attach_canvas(vp, cv);
	// Layer 3 marks the entry: if the second attach replaced it, the layer would no longer be 3.
	vs->viewport_set_canvas_stacking(vp, cv, 3, 4);
	{
		ReportCapture capture;
		vs->viewport_attach_canvas(vp, cv);
		EXPECT_EQ(capture.last().condition, "Condition \"viewport->canvas_map.has(p_canvas)\" is true.");
	}
	EXPECT_EQ(viewport_of(vp)->canvas_map[cv].layer, 3);

	// Removing a canvas that is not attached still takes the viewport off the canvas.
	const RID other = viewport("other");
	// The link is put in by hand to get a one-sided state: the canvas lists the viewport, but the
	// viewport's canvas_map has no such canvas. The removal must drop this link and leave the one
	// to vp.
	canvas_of(cv)->attached_viewports.insert(other);
	vs->viewport_remove_canvas(other, cv);
	EXPECT_FALSE(canvas_of(cv)->attached_viewports.has(other));
	EXPECT_TRUE(canvas_of(cv)->attached_viewports.has(vp));
	vs->free(item);
}

// An index outside 0 to 7 is reported and gives -1 even when the viewport is invalid too. A valid
// index on an unknown viewport gives 0 without a report.
TEST_F(ViewportServerTest, RenderInfoIsIndexCheckedBeforeTheViewport) {
	const RID vp = viewport("vp");
	const struct {
		RID viewport;
		int index;
		int result;
		bool reported;
	} cases[] = {
		{ vp, 8, -1, true },
		{ RID(), -1, -1, true },
		{ RID(), 0, 0, false },
		{ vp, 7, 0, false },
	};
	for (const auto &c : cases) {
		ReportCapture capture;
		EXPECT_EQ(vs->viewport_get_render_info(c.viewport, VS::ViewportRenderInfo(c.index)), c.result) << c.index;
		EXPECT_EQ(capture.count(), c.reported ? 1u : 0u) << c.index;
		if (c.reported) {
			EXPECT_EQ(capture.last().condition, "Index p_info = " + std::to_string(c.index) + " is out of bounds (VisualServer::VIEWPORT_RENDER_INFO_MAX = 8).");
		}
	}
	// A plain-path drawing captures the statistics, under the viewport's debug mode.
	vs->viewport_set_debug_draw(vp, VS::VIEWPORT_DEBUG_DRAW_OVERDRAW);
	frame();
	// The recording back end answers statistic k with 10 * k + 1, so the value shows that the
	// right one was stored in the right slot.
	EXPECT_EQ(vs->viewport_get_render_info(vp, VS::VIEWPORT_RENDER_INFO_DRAW_CALLS_IN_FRAME), 10 * int(VS::VIEWPORT_RENDER_INFO_DRAW_CALLS_IN_FRAME) + 1);
	// The viewport's mode is set for its drawing and put back to 0 afterwards, so it does not leak
	// into the next viewport.
	EXPECT_EQ(log.with_prefix("debug_draw"), (std::vector<std::string>{ "debug_draw " + std::to_string(int(VS::VIEWPORT_DEBUG_DRAW_OVERDRAW)), "debug_draw 0" }));
}

TEST_F(ViewportServerTest, UsageSetsThreeRenderTargetFlagsInOrder) {
	const RID vp = viewport("vp");
	const struct {
		int usage;
		std::vector<std::string> flags;
		bool disabled_3d;
	} cases[] = {
		{ VS::VIEWPORT_USAGE_2D, { "rt_flag rt_vp 3=1", "rt_flag rt_vp 2=1", "rt_flag rt_vp 4=0" }, true },
		{ VS::VIEWPORT_USAGE_2D_NO_SAMPLING, { "rt_flag rt_vp 3=1", "rt_flag rt_vp 2=1", "rt_flag rt_vp 4=1" }, true },
		{ VS::VIEWPORT_USAGE_3D, { "rt_flag rt_vp 3=0", "rt_flag rt_vp 2=0", "rt_flag rt_vp 4=0" }, false },
		{ VS::VIEWPORT_USAGE_3D_NO_EFFECTS, { "rt_flag rt_vp 3=0", "rt_flag rt_vp 2=1", "rt_flag rt_vp 4=0" }, false },
		{ 7, {}, false },
	};
	// One viewport goes through all rows, so each usage is applied over the state left by the row
	// before. Usage 7 matches no mode: it sends no flags, and 3D remains enabled as after the
	// previous row.
	for (const auto &c : cases) {
		log.events.clear();
		vs->viewport_set_usage(vp, VS::ViewportUsage(c.usage));
		// Compares the whole log, so an extra call or a changed order of the flags fails too.
		EXPECT_EQ(log.events, c.flags) << c.usage;
		EXPECT_EQ(viewport_of(vp)->disable_3d_by_usage, c.disabled_3d) << c.usage;
	}
}

TEST_F(ViewportServerTest, ScreenAttachmentOnAReducedBackEndMovesTheRenderTarget) {
	const RID vp = viewport("vp");
	vs->viewport_set_render_direct_to_screen(vp, true);
	log.events.clear();
	vs->viewport_set_render_direct_to_screen(vp, true); // Already set: nothing at all.
	EXPECT_TRUE(log.events.empty());
	vs->viewport_attach_to_screen(vp, Rect2(10.7f, 20.2f, 640.9f, 480.5f), 1);
	// Fractions are cut off, not rounded: 640.9 x 480.5 becomes 640x480 and 10.7, 20.2 becomes
	// 10,20.
	EXPECT_EQ(log.events, (std::vector<std::string>{ "rt_size rt_vp 640x480", "rt_position rt_vp 10,20" }));
	log.events.clear();
	vs->viewport_set_render_direct_to_screen(vp, false);
	// Turning direct drawing off moves the target back to the origin and to the viewport's own
	// 100x100, and then clears the flag.
	EXPECT_EQ(log.events, (std::vector<std::string>{ "rt_position rt_vp 0,0", "rt_size rt_vp 100x100", "rt_flag rt_vp 7=0" }));
	log.events.clear();
	vs->viewport_detach(vp);
	// Direct drawing is already off, so detaching has no target to move; it just resets the stored
	// rectangle.
	EXPECT_TRUE(log.events.empty());
	EXPECT_EQ(viewport_of(vp)->viewport_to_screen_rect, Rect2());
}

// The rectangle comes as the caller made it: not a number, or past the int range, it moves
// the render target to saturated places, on attaching and on turning direct drawing on.
TEST_F(ViewportServerTest, ScreenRectanglesOfNoNumberOrPastTheIntRangeSaturate) {
	const RID vp = viewport("vp");
	vs->viewport_set_render_direct_to_screen(vp, true);
	log.events.clear();
	vs->viewport_attach_to_screen(vp, Rect2(NAN, NAN, NAN, NAN), 0);
	// Not-a-number becomes 0 in all four places. A plain cast to int would be undefined for it,
	// and for the huge values below.
	EXPECT_EQ(log.events, (std::vector<std::string>{ "rt_size rt_vp 0x0", "rt_position rt_vp 0,0" }));
	log.events.clear();
	vs->viewport_attach_to_screen(vp, Rect2(-1e20f, 1e20f, 1e20f, 3e9f), 0);
	// Each value stops at the nearer end of the int range: -1e20 gives -2147483648, and 3e9 is
	// already past 2147483647.
	EXPECT_EQ(log.events, (std::vector<std::string>{ "rt_size rt_vp 2147483647x2147483647", "rt_position rt_vp -2147483648,2147483647" }));
	// The rectangle is kept while direct drawing is off. Turning it on again applies the same
	// saturated values, after the flag this time.
	vs->viewport_set_render_direct_to_screen(vp, false);
	log.events.clear();
	vs->viewport_set_render_direct_to_screen(vp, true);
	EXPECT_EQ(log.events, (std::vector<std::string>{ "rt_flag rt_vp 7=1", "rt_size rt_vp 2147483647x2147483647", "rt_position rt_vp -2147483648,2147483647" }));
}

// With the recording back end render targets are never used, so only viewports on the
// screen, ONCE and ALWAYS are drawn, and only when both sizes are above 1.
TEST_F(ViewportServerTest, ViewportsAreDrawnByUpdateModeAndSizeAndOneShotModesFallBack) {
	const struct {
		const char *name;
		int mode;
		int width;
		int height;
		bool on_screen;
		bool drawn;
		int mode_after;
	} cases[] = {
		{ "always", VS::VIEWPORT_UPDATE_ALWAYS, 100, 100, false, true, VS::VIEWPORT_UPDATE_ALWAYS },
		{ "once", VS::VIEWPORT_UPDATE_ONCE, 100, 100, false, true, VS::VIEWPORT_UPDATE_DISABLED },
		{ "once, too thin", VS::VIEWPORT_UPDATE_ONCE, 1, 500, false, false, VS::VIEWPORT_UPDATE_ONCE },
		{ "always, too thin", VS::VIEWPORT_UPDATE_ALWAYS, 500, 1, false, false, VS::VIEWPORT_UPDATE_ALWAYS },
		{ "when visible, unused", VS::VIEWPORT_UPDATE_WHEN_VISIBLE, 100, 100, false, false, VS::VIEWPORT_UPDATE_WHEN_VISIBLE },
		{ "when visible, on screen", VS::VIEWPORT_UPDATE_WHEN_VISIBLE, 100, 100, true, true, VS::VIEWPORT_UPDATE_WHEN_VISIBLE },
		{ "disabled", VS::VIEWPORT_UPDATE_DISABLED, 100, 100, true, false, VS::VIEWPORT_UPDATE_DISABLED },
	};
	// The viewport is freed at the end of each round, so the count of drawn targets concerns this
	// case alone.
	for (const auto &c : cases) {
		const RID vp = viewport("vp", c.width, c.height);
		vs->viewport_set_update_mode(vp, VS::ViewportUpdateMode(c.mode));
		if (c.on_screen) {
			vs->viewport_attach_to_screen(vp, Rect2(0, 0, 100, 100), 0);
		}
		frame();
		EXPECT_EQ(drawn_targets().size(), c.drawn ? 1u : 0u) << c.name;
		// ONCE turns into DISABLED only after a drawing. At 1x500 nothing is drawn, so the request
		// stays and can still be met when the viewport grows.
		EXPECT_EQ(int(viewport_of(vp)->update_mode), c.mode_after) << c.name;
		if (c.on_screen && c.drawn) {
			// Direct drawing is off, so the target is blitted to the screen.
			EXPECT_EQ(log.with_prefix("blit").size(), 1u) << c.name;
		}
		vs->free(vp);
	}

	const RID vp = viewport("vp");
	// The one-shot clear is used up by the first drawing and becomes NEVER, so the second frame
	// must log no clear at all.
	vs->viewport_set_clear_mode(vp, VS::VIEWPORT_CLEAR_ONLY_NEXT_FRAME);
	vs->viewport_set_transparent_background(vp, true);
	frame();
	// A transparent background clears to zero in all channels, whatever the default clear colour
	// is.
	EXPECT_EQ(log.with_prefix("clear"), (std::vector<std::string>{ "clear 0,0,0,0" }));
	EXPECT_EQ(viewport_of(vp)->clear_mode, VS::VIEWPORT_CLEAR_NEVER);
	frame();
	EXPECT_TRUE(log.with_prefix("clear").empty());
	vs->viewport_set_clear_mode(vp, VS::VIEWPORT_CLEAR_ALWAYS);
	vs->viewport_set_transparent_background(vp, false);
	// With an opaque background the server's default colour is used instead.
	vs->set_default_clear_color(Color(0.25f, 0.5f, 0.75f, 1));
	frame();
	EXPECT_EQ(log.with_prefix("clear"), (std::vector<std::string>{ "clear 0.25,0.5,0.75,1" }));
}

TEST_F(ViewportServerTest, AViewportWithoutRenderTargetIsReportedAndTheOthersStillDrawn) {
	// While this is off the back end hands out no render target, so "bare" is created with an
	// invalid one. It must be on again before "fine" is made.
	backend().storage.render_targets = false;
	const RID bare = viewport("bare");
	backend().storage.render_targets = true;
	const RID fine = viewport("fine");
	ReportCapture capture;
	frame();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!vp->render_target.is_valid()\" is true. Continuing.");
	EXPECT_EQ(capture.last().function, "draw_viewports");
	// The report skips just the one viewport; the loop goes on and draws the next.
	EXPECT_EQ(drawn_targets(), (std::vector<std::string>{ "current_rt rt_fine" }));
	(void)bare;
	(void)fine;
}

TEST_F(ViewportServerTest, ActiveViewportsAreSortedChildrenAndOffScreenFirstAndKeepTheOrder) {
	const RID p = viewport("P");
	// P is on the screen and Q's parent, so both Q and R, which is off the screen, have to come
	// before it. The order of Q and R is not checked.
	vs->viewport_attach_to_screen(p, Rect2(0, 0, 100, 100), 0);
	const RID q = viewport("Q");
	vs->viewport_set_parent_viewport(q, p);
	const RID r = viewport("R");
	frame();
	std::vector<std::string> order = active_order();
	ASSERT_EQ(order.size(), 3u);
	EXPECT_EQ(order.back(), "P");
	EXPECT_EQ(drawn_targets().back(), "current_rt rt_P");

	// A chain of parents is no strict order; the sort must still stay within the list.
	std::vector<RID> chain;
	// Each viewport is the child of the one before, and every third is on the screen, so the two
	// sorting rules pull against each other along the chain.
	for (int i = 0; i < 40; i++) {
		chain.push_back(viewport("c" + std::to_string(i)));
		if (i > 0) {
			vs->viewport_set_parent_viewport(chain[i], chain[i - 1]);
		}
		if (i % 3 == 0) {
			vs->viewport_attach_to_screen(chain[i], Rect2(0, 0, 10, 10), 0);
		}
	}
	frame();
	// The first three viewports and the chain of 40 make 43; the sort must neither lose nor add
	// entries.
	EXPECT_EQ(VSG::viewport->active_viewports.size(), 43);
	// The names all differ, so a repeated name means that one entry was overwritten by another
	// during the sort.
	std::vector<std::string> all = active_order();
	std::sort(all.begin(), all.end());
	EXPECT_EQ(std::unique(all.begin(), all.end()), all.end()); // Each viewport once.
	(void)q;
	(void)r;
}

TEST_F(ViewportServerTest, CanvasesAreDrawnByLayerThenSublayerThenHandle) {
	const RID vp = viewport("vp");
	std::vector<RID> canvases;
	const struct {
		const char *name;
		int layer;
		int sublayer;
	} stack[] = { { "two", 2, 0 }, { "one_five", 1, 5 }, { "minus", -1, 9 }, { "eq_a", 1, 7 }, { "eq_b", 1, 7 } };
	for (const auto &s : stack) {
		const RID cv = canvas(s.name);
		item(s.name, cv);
		vs->viewport_attach_canvas(vp, cv);
		vs->viewport_set_canvas_stacking(vp, cv, s.layer, s.sublayer);
		canvases.push_back(cv);
	}
	frame();
	std::vector<std::string> equal = { "eq_a", "eq_b" };
	// Which of the two handles is smaller does not have to follow the order of creation, so the
	// expected order of the tied canvases is taken from the handles themselves.
	if (canvases[4] < canvases[3]) {
		std::swap(equal[0], equal[1]);
	}
	EXPECT_EQ(drawn_canvases(), (std::vector<std::string>{ "minus", "one_five", equal[0], equal[1], "two" }));
}

// With a canvas background of maximum layer M, 3D comes after the last canvas at layer M
// or below: before all when every canvas is above, after all when none is.
TEST_F(ViewportServerTest, TheCanvasBackgroundPlacesTheThreeDAtItsMaximumLayer) {
	const struct {
		std::vector<int> layers;
		bool camera;
		std::vector<std::string> order;
	} cases[] = {
		{ { 0, 1, 2 }, true, { "l0", "l1", "3d", "l2" } },
		{ { 2, 3 }, true, { "3d", "l2", "l3" } },
		{ {}, true, { "3d" } },
		{ { 0 }, false, { "l0", "environment" } }, // No camera: the environment alone.
	};
	for (const auto &c : cases) {
		const RID vp = viewport("vp");
		const RID scenario = handle("scenario");
		const RID camera = handle("camera");
		// The fixture's scene accepts the handles listed here, so they are filled in before the
		// viewport refers to them.
		scene->scenarios = { scenario };
		scene->cameras = { camera };
		scene->scenario_environment = handle("env");
		backend().scene.environment = scene->scenario_environment;
		backend().scene.max_layer = 1;
		vs->viewport_set_scenario(vp, scenario);
		if (c.camera) {
			vs->viewport_attach_camera(vp, camera);
		}
		std::vector<RID> made;
		for (int layer : c.layers) {
			const RID cv = canvas("cv");
			made.push_back(cv);
			// Items carry the name of their canvas's layer, and drawn_canvases reads the drawing
			// order from those names.
			made.push_back(item("l" + std::to_string(layer), cv));
			vs->viewport_attach_canvas(vp, cv);
			vs->viewport_set_canvas_stacking(vp, cv, layer, 0);
		}
		frame();
		EXPECT_EQ(drawn_canvases(), c.order) << c.layers.size();
		EXPECT_EQ(log.with_prefix("restore_rt"), (std::vector<std::string>{ "restore_rt 0" }));
		// Canvases and items go before the next row, which begins with an empty set and a new
		// viewport.
		for (const RID &r : made) {
			vs->free(r);
		}
		vs->free(vp);
	}

	// Without the canvas background, 3D is drawn first, before any canvas.
	const RID vp = viewport("vp");
	const RID camera = handle("camera");
	scene->cameras = { camera };
	vs->viewport_attach_camera(vp, camera);
	// Clearing the environment removes the canvas background left by the loop, so 3D returns to
	// its place before the canvases.
	backend().scene.environment = RID();
	const RID cv = canvas("cv");
	item("c", cv);
	vs->viewport_attach_canvas(vp, cv);
	frame();
	EXPECT_EQ(drawn_canvases(), (std::vector<std::string>{ "3d", "c" }));
	EXPECT_EQ(log.with_prefix("3d"), (std::vector<std::string>{ "3d camera 100x100" }));
	// The logged value is 1 here, against 0 in the rows with a canvas background.
	EXPECT_EQ(log.with_prefix("restore_rt"), (std::vector<std::string>{ "restore_rt 1" }));
	vs->viewport_set_disable_3d(vp, true);
	frame();
	EXPECT_EQ(drawn_canvases(), (std::vector<std::string>{ "c" }));
	// A hidden canvas leaves the 3D alone.
	vs->viewport_set_disable_3d(vp, false);
	vs->viewport_set_hide_canvas(vp, true);
	frame();
	EXPECT_EQ(drawn_canvases(), (std::vector<std::string>{ "3d" }));
	// With the canvas hidden there is nothing to draw after 3D, and the render target is not
	// restored.
	EXPECT_TRUE(log.with_prefix("restore_rt").empty());
}

TEST_F(ViewportServerTest, AParentScaledCanvasScalesAboutTheViewportCentre) {
	const RID vp = viewport("vp");
	const RID parent = canvas("parent");
	const RID child = canvas("child");
	vs->viewport_attach_canvas(vp, parent);
	vs->viewport_attach_canvas(vp, child);
	// Scale 2 about the centre of a 100x100 viewport puts the origin at 50 - 50 * 2 = -50 on both
	// axes.
	vs->canvas_set_parent(child, parent, 2.0f);
	item("it", child);
	// The parent itself is drawn unscaled; the order of the two follows their handles.
	auto origins = [&] {
		// Sorted because both canvases are on the same layer, where their handles decide who is
		// drawn first.
		std::vector<std::string> out = log.with_prefix("begin_lists");
		std::sort(out.begin(), out.end());
		return out;
	};
	frame();
	EXPECT_EQ(origins(), (std::vector<std::string>{ "begin_lists lights= origin=-50,-50", "begin_lists lights= origin=0,0" }));
	// This switch works for the whole server: the child keeps its parent and scale but is drawn
	// with its origin at 0,0.
	vs->canvas_set_parent_scale_disabled(true);
	frame();
	EXPECT_EQ(origins(), (std::vector<std::string>{ "begin_lists lights= origin=0,0", "begin_lists lights= origin=0,0" }));
	// A parent that is not attached to the viewport applies nothing.
	vs->canvas_set_parent_scale_disabled(false);
	// Scaling was switched on again just before, so the origin 0,0 now comes from the missing
	// parent and not from the switch.
	vs->viewport_remove_canvas(vp, parent);
	frame();
	EXPECT_EQ(log.with_prefix("begin_lists"), (std::vector<std::string>{ "begin_lists lights= origin=0,0" }));
}

TEST_F(ViewportServerTest, LightsReachingTheViewportGoToTheCanvasesOfTheirLayers) {
	const RID vp = viewport("vp");
	const RID low = canvas("low");
	const RID high = canvas("high");
	item("a", low);
	item("b", high);
	vs->viewport_attach_canvas(vp, low);
	vs->viewport_attach_canvas(vp, high);
	vs->viewport_set_canvas_stacking(vp, high, 1, 0);
	const RID texture = handle("texture");
	// Places a light at (p_x, 50) and gives it a texture and a layer range. The canvas it hangs on
	// and the layers it lights are independent.
	auto light = [&](const std::string &p_name, const RID &p_canvas, float p_x, int p_min, int p_max) {
		const RID l = named(vs->canvas_light_create(), p_name);
		vs->canvas_light_attach_to_canvas(l, p_canvas);
		vs->canvas_light_set_texture(l, texture);
		vs->canvas_light_set_transform(l, Transform2D(1, 0, 0, 1, p_x, 50));
		vs->canvas_light_set_layer_range(l, p_min, p_max);
		return l;
	};
	const RID both = light("both", low, 50, 0, 1);
	// It hangs on the canvas at layer 0 but has the range 1 to 1, so it must light "high" and
	// leave "low" alone.
	const RID only_high = light("only_high", low, 50, 1, 1);
	// At x = 1000 its 100 wide rectangle is far from the viewport's 0 to 100.
	const RID outside = light("outside", high, 1000, 0, 1);
	// Without a texture the light is passed over altogether, so it does not appear among the
	// light_data lines.
	const RID untextured = named(vs->canvas_light_create(), "untextured");
	vs->canvas_light_attach_to_canvas(untextured, low);
	frame();
	// A light outside the clip rectangle reaches no canvas, but its data is still updated.
	std::vector<std::string> data = log.with_prefix("light_data");
	std::sort(data.begin(), data.end());
	EXPECT_EQ(data, (std::vector<std::string>{ "light_data both", "light_data only_high", "light_data outside" }));
	const std::vector<std::string> begins = log.with_prefix("begin_lists");
	ASSERT_EQ(begins.size(), 2u);
	EXPECT_EQ(begins[0], "begin_lists lights=both origin=0,0");
	// Each list is pushed at its head: the visiting order reversed twice.
	const bool both_first = light_of(both) < light_of(only_high);
	EXPECT_EQ(begins[1], std::string("begin_lists lights=") + (both_first ? "both,only_high" : "only_high,both") + " origin=0,0");
	// No shadowed light: no occluder pass.
	EXPECT_TRUE(log.with_prefix("shadow near").empty());
	EXPECT_EQ(light_of(both)->shader_position, Vector2(50, 50));
	// The light is centred on its own origin: a 100x100 texture starts at -50,-50.
	EXPECT_EQ(light_of(both)->texture_rect, Rect2(-50, -50, 100, 100));
	for (const RID &l : { both, only_high, outside, untextured }) {
		vs->free(l);
	}
}

TEST_F(ViewportServerTest, OccludersAreCollectedOnlyForShadowedLightsInView) {
	backend().storage.shadow_buffers = true;
	const RID vp = viewport("vp");
	const RID cv = canvas("cv");
	vs->viewport_attach_canvas(vp, cv);
	const RID light = named(vs->canvas_light_create(), "light");
	vs->canvas_light_attach_to_canvas(light, cv);
	vs->canvas_light_set_texture(light, handle("texture"));
	// The diagonal of 30 x 40 is the square root of 900 + 1600, which is 50.
	backend().storage.texture_size = Vector2(30, 40); // Radius 50.
	const RID poly = vs->canvas_occluder_polygon_create();
	PoolVector2Array segment;
	segment.push_back(Vector2(0, 0));
	segment.push_back(Vector2(5, 5));
	vs->canvas_occluder_polygon_set_shape_as_lines(poly, segment);
	// All occluders share the one polygon, a single line from (0,0) to (5,5), and differ by their
	// x offset and enabled state.
	auto occluder = [&](const std::string &p_name, float p_x, bool p_enabled) {
		const RID o = named(vs->canvas_light_occluder_create(), p_name);
		vs->canvas_light_occluder_set_polygon(o, poly);
		vs->canvas_light_occluder_attach_to_canvas(o, cv);
		vs->canvas_light_occluder_set_transform(o, Transform2D(1, 0, 0, 1, p_x, 0));
		vs->canvas_light_occluder_set_enabled(o, p_enabled);
		return o;
	};
	const RID near = occluder("near", 5, true);
	const RID far = occluder("far", 500, true);
	const RID off = occluder("off", 5, false);

	frame();
	EXPECT_TRUE(log.with_prefix("shadow near").empty()); // Shadows are off.
	// The light stands at the origin with radius 50. "near" at x = 5 is within reach, "far" at 500
	// is not, and "off" has the same place as "near" but is disabled, so one name remains in the
	// list.
	vs->canvas_light_set_shadow_enabled(light, true);
	frame();
	EXPECT_EQ(log.with_prefix("shadow near"), (std::vector<std::string>{ "shadow near=0.05 far=55 occluders=near" }));
	for (const RID &r : { near, far, off, poly, light }) {
		vs->free(r);
	}
}

class FakeInterface;

// SetUp is defined after FakeInterface, because registering that class needs its full definition.
class XREnvironment : public ::testing::Environment {
public:
	void SetUp() override;
};

// Added during static initialisation, so it is in place before the tests start, and its SetUp runs
// ahead of them. The test framework takes ownership of the object; it must not be deleted here.
const ::testing::Environment *const xr_environment = ::testing::AddGlobalTestEnvironment(new XREnvironment);

class FakeInterface : public ARVRInterface {
	ZARVO_CLASS(FakeInterface, ARVRInterface);

public:
	// Tests change these two between frames to switch between one and two eyes or to act as a
	// device that is not ready.
	bool stereo = true;
	bool initialized = true;
	int processed = 0;
	// Eye numbers in the order of their commits: 1 and 2 for stereo, 0 for a single view.
	std::vector<int> commits;

	int get_capabilities() const override { return ARVR_STEREO; }
	bool is_initialized() const override { return initialized; }
	bool initialize() override { return true; }
	void uninitialize() override {}
	void process() override { processed++; }
	void interface_notification(int) override {}
	// A device that tracks nothing sees through the world origin with the identity view.
	Transform get_transform_for_eye(Eyes, const Transform &p_origin) override { return p_origin; }
	CameraMatrix get_projection_for_eye(Eyes, real_t, real_t, real_t) override { return CameraMatrix(); }
	// The fractions show how the size is converted: the viewport must end up at 64x32.
	Size2 get_render_targetsize() override { return Size2(64.9f, 32.2f); }
	bool is_stereo() override { return stereo; }
	// Colour is 10 plus the eye and depth 20 plus the eye, so a mix-up of eyes or of the two
	// textures shows in the log: eye 1 has 11 and 21, eye 2 has 12 and 22.
	unsigned int get_external_texture_for_eye(Eyes p_eye) override { return 10 + p_eye; }
	unsigned int get_external_depth_for_eye(Eyes p_eye) override { return 20 + p_eye; }
	void commit_for_eye(Eyes p_eye, RID, const Rect2 &) override { commits.push_back(p_eye); }
};

void XREnvironment::SetUp() {
	ClassDB::register_class<ARVRServer>();
	ClassDB::register_virtual_class<ARVRInterface>();
	ClassDB::register_class<FakeInterface>();
}

TEST_F(ViewportServerTest, AnXRViewportDrawsEachEyeOfThePrimaryInterface) {
	ARVRServer *server = new_object<ARVRServer>();
	ARVRServer &xr = *server;
	ASSERT_EQ(ARVRServer::get_singleton(), server);
	Ref<FakeInterface> iface;
	iface.create_new();
	Ref<FakeInterface> idle;
	idle.create_new();
	// This interface is registered like the other but reports that it is not initialised, so the
	// frame must not process it.
	idle->initialized = false;
	xr.add_interface(iface);
	xr.add_interface(idle);
	xr.set_primary_interface(iface);

	const RID vp = viewport("vp");
	const RID camera = handle("camera");
	scene->cameras = { camera };
	vs->viewport_attach_camera(vp, camera);
	vs->viewport_set_use_arvr(vp, true);
	frame();
	EXPECT_EQ(iface->processed, 1);
	EXPECT_EQ(idle->processed, 0);
	// Each eye has its own external textures, 3D drawing and commit, in the order 1 then 2.
	EXPECT_EQ(iface->commits, (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(log.with_prefix("rt_external"), (std::vector<std::string>{ "rt_external rt_vp 11,21", "rt_external rt_vp 12,22" }));
	EXPECT_EQ(log.with_prefix("3d_xr"), (std::vector<std::string>{ "3d_xr eye=1 camera 64x32", "3d_xr eye=2 camera 64x32" }));
	// The interface decides the size: its target size replaces the one the viewport was created
	// with.
	EXPECT_EQ(viewport_of(vp)->size.width, 64);
	EXPECT_GE(xr.get_last_commit_usec(), xr.get_last_process_usec());

	iface->stereo = false;
	// The fake collects commits over frames, so they are cleared to see this frame alone.
	iface->commits.clear();
	frame();
	EXPECT_EQ(iface->commits, (std::vector<int>{ 0 }));

	// Without a primary interface the viewport takes the plain path.
	xr.clear_primary_interface_if(iface);
	frame();
	// The size taken from the interface stays on the viewport after it returns to the plain path.
	// The blank in the prefix leaves "3d_xr" lines out.
	EXPECT_EQ(log.with_prefix("3d "), (std::vector<std::string>{ "3d camera 64x32" }));
	// The external textures are reset to 0,0, otherwise the target would still point at those of
	// the device.
	EXPECT_EQ(log.with_prefix("rt_external"), (std::vector<std::string>{ "rt_external rt_vp 0,0" }));
	free_object(server);
}

TEST_F(ViewportServerTest, FreeingAViewportReleasesItsTargetAndDetachesItsCanvases) {
	const RID vp = viewport("vp");
	std::vector<RID> canvases;
	for (int i = 0; i < 3; i++) {
		canvases.push_back(canvas("cv"));
		vs->viewport_attach_canvas(vp, canvases.back());
	}
	// Drops what creating and attaching logged, so the comparison sees just the calls made by
	// free.
	log.events.clear();
	vs->free(vp);
	EXPECT_EQ(log.events, (std::vector<std::string>{ "rt_free rt_vp" }));
	EXPECT_TRUE(VSG::viewport->active_viewports.empty());
	for (const RID &cv : canvases) {
		// The link exists on both sides. A canvas that kept its entry would still name a viewport
		// that is gone.
		EXPECT_TRUE(canvas_of(cv)->attached_viewports.empty());
	}
	EXPECT_EQ(viewport_of(vp), nullptr);

	// Records still alive at shutdown are freed with the server (the leak check sees it).
	const RID left = viewport("left");
	vs->viewport_attach_canvas(left, canvases[0]);
	const RID it = item("it", canvases[0]);
	// The returned handles are dropped on purpose of the check: from here the server alone can
	// free these records.
	vs->canvas_light_create();
	vs->canvas_light_occluder_create();
	vs->canvas_occluder_polygon_create();
	(void)it;
}

// The headless back end's render targets hold nothing but exist, so its viewports are
// drawn: those on the screen, ONCE and ALWAYS (its targets are never "used"), silently.
TEST(DummyBackEndFrame, ScreenOnceAndAlwaysViewportsAreDrawnWithoutReports) {
	RasterizerDummy::make_current();
	VisualServer *vs = new_object<VisualServerRaster>();
	vs->init();
	const struct {
		int mode;
		bool on_screen;
		bool drawn;
	} cases[] = {
		{ VS::VIEWPORT_UPDATE_ONCE, false, true },
		{ VS::VIEWPORT_UPDATE_ALWAYS, false, true },
		{ VS::VIEWPORT_UPDATE_WHEN_VISIBLE, false, false },
		{ VS::VIEWPORT_UPDATE_WHEN_VISIBLE, true, true },
	};
	std::vector<RID> viewports;
	// This back end has no log. A one-shot clear mode is set on each viewport instead, since it
	// changes only when the viewport is drawn.
	for (const auto &c : cases) {
		const RID vp = vs->viewport_create();
		vs->viewport_set_size(vp, 10, 10);
		vs->viewport_set_update_mode(vp, VS::ViewportUpdateMode(c.mode));
		vs->viewport_set_clear_mode(vp, VS::VIEWPORT_CLEAR_ONLY_NEXT_FRAME);
		if (c.on_screen) {
			vs->viewport_attach_to_screen(vp, Rect2(0, 0, 10, 10), 0);
		}
		vs->viewport_set_active(vp, true);
		viewports.push_back(vp);
	}
	{
		// The capture covers the draw alone; a single report during it fails the test.
		ReportCapture capture;
		vs->draw();
		EXPECT_EQ(capture.count(), 0u);
	}
	for (size_t i = 0; i < viewports.size(); i++) {
		// The one-shot clear falls back only where the viewport was drawn.
		const VisualServerViewport::Viewport *vp = VSG::viewport->viewport_owner.getornull(viewports[i]);
		EXPECT_EQ(vp->clear_mode, cases[i].drawn ? VS::VIEWPORT_CLEAR_NEVER : VS::VIEWPORT_CLEAR_ONLY_NEXT_FRAME) << i;
	}
	// The first viewport was set to ONCE, and its drawing has used that up.
	EXPECT_EQ(VSG::viewport->viewport_owner.getornull(viewports[0])->update_mode, VS::VIEWPORT_UPDATE_DISABLED);
	// The viewports are not freed one by one; they are left for the server to release as it shuts
	// down.
	vs->finish();
	free_object(vs);
}

} // namespace
