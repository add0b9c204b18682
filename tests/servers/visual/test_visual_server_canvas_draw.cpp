/*
 * Each test builds a small tree of canvas items through the visual server, runs frame(), and then
 * checks what reached the canvas renderer. Results are read in two ways: lists() and log give the
 * recorded renderer calls, while item_of() gives the server's own record of an item. Both show the
 * outcome of the latest frame, so a change to an item is normally followed by another frame()
 * before the next check. The cases cover z order, culling, clipping, item rectangles, sorting by
 * y, mirroring and mask lights. Loops over case tables free their items at the end of each row, so
 * that the next row starts from an empty canvas.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/servers/visual/visual_server_fixture.h"
#include "tests/test_utils.h"

namespace {

// One 100 by 100 viewport showing one canvas: what a frame hands the canvas renderer.
class CanvasDrawTest : public VisualServerFixture {
protected:
	RID vp;
	RID cv;

	// The base SetUp has to come first, because the server and the naming helpers used below
	// belong to the base fixture. Attaching the canvas is what brings its items into the
	// viewport's frame.
	void SetUp() override {
		VisualServerFixture::SetUp();
		vp = viewport("vp");
		cv = canvas("cv");
		vs->viewport_attach_canvas(vp, cv);
	}
};

TEST_F(CanvasDrawTest, ItemsLandInTheirZListInTreeOrderWithBehindChildrenFirst) {
	const RID parent = item("parent", cv);
	const RID front = item("front", parent);
	const RID behind = item("behind", parent);
	// This child is made after front but must come out before its own parent, so creation order
	// alone cannot satisfy the check.
	vs->canvas_item_set_draw_behind_parent(behind, true);
	const RID sibling = item("sibling", cv);
	const RID raised = item("raised", parent);
	vs->canvas_item_set_z_index(raised, 5);
	const RID absolute = item("absolute", raised);
	// The parent, raised, stands at z 5. Taken relative to it, -3 would give 2; with the relation
	// turned off the item lands at -3 itself.
	vs->canvas_item_set_z_as_relative_to_parent(absolute, false);
	vs->canvas_item_set_z_index(absolute, -3);
	const RID empty = named(vs->canvas_item_create(), "empty"); // No commands: not queued.
	vs->canvas_item_set_parent(empty, cv);

	frame();
	// Lists come out from the lowest z to the highest, and within one z the order is that of the
	// tree walk. Moving to its own z takes raised out of the list that holds its parent.
	EXPECT_EQ(lists(), (std::vector<std::string>{ "list z=-3 absolute", "list z=0 behind,parent,front,sibling", "list z=5 raised" }));
	// Three z lists still make a single canvas pass.
	EXPECT_EQ(log.with_prefix("begin_canvas").size(), 1u);

	// Draw indices reorder siblings at the next drawing.
	vs->canvas_item_set_draw_index(sibling, -1);
	vs->canvas_item_set_draw_index(front, 2);
	vs->canvas_item_set_draw_index(behind, 3);
	frame();
	// The index orders siblings only within their group: behind now has the highest index, 3, yet
	// stays ahead of its parent because it is still drawn behind it. With index -1, sibling moves
	// ahead of the whole parent branch.
	EXPECT_EQ(lists()[1], "list z=0 sibling,behind,parent,front");
}

TEST_F(CanvasDrawTest, InvisibleAndNearlyTransparentBranchesAreSkippedWhole) {
	// The first two rows stand on either side of the alpha limit: 0.007 is still drawn and 0.0069
	// is not.
	const struct {
		const char *name;
		float alpha;
		bool visible;
		bool drawn;
	} cases[] = {
		{ "alpha 0.007 itself is drawn", 0.007f, true, true },
		{ "alpha below 0.007", 0.0069f, true, false },
		{ "invisible", 1.0f, false, false },
	};
	for (const auto &c : cases) {
		const RID top = item("top", cv);
		const RID child = item("child", top);
		vs->canvas_item_set_modulate(top, Color(1, 1, 1, c.alpha));
		vs->canvas_item_set_visible(top, c.visible);
		frame();
		// The child is opaque and visible in every row, so an empty result shows that skipping the
		// top item also skips what hangs below it.
		EXPECT_EQ(lists(), c.drawn ? std::vector<std::string>{ "list z=0 top,child" } : std::vector<std::string>{}) << c.name;
		vs->free(child);
		vs->free(top);
	}
	// The inherited colour counts: a half-transparent parent makes 0.01 too faint.
	const RID top = item("top", cv);
	const RID child = item("child", top);
	vs->canvas_item_set_modulate(top, Color(1, 1, 1, 0.5f));
	// The child's effective alpha is 0.5 * 0.01 = 0.005, below the 0.007 limit, although 0.01
	// alone would pass.
	vs->canvas_item_set_modulate(child, Color(1, 1, 1, 0.01f));
	vs->canvas_item_set_self_modulate(top, Color(1, 0, 0, 1));
	frame();
	EXPECT_EQ(lists(), (std::vector<std::string>{ "list z=0 top" }));
	// The final colour is the product of modulate and self modulate: (1, 1, 1, 0.5) times (1, 0,
	// 0, 1) gives (1, 0, 0, 0.5).
	EXPECT_EQ(item_of(top)->draw_modulate, Color(1, 0, 0, 0.5f));
}

// Relative z adds up down the tree before it is clamped: 4090 + 10 = 4100 becomes 4096, and -10 -
// 4096 = -4106 becomes -4096.
TEST_F(CanvasDrawTest, RelativeZIsClampedToTheRangeAndAbsoluteZIsTaken) {
	const RID high = item("high", cv);
	vs->canvas_item_set_z_index(high, 4090);
	const RID higher = item("higher", high);
	vs->canvas_item_set_z_index(higher, 10);
	const RID low = item("low", cv);
	vs->canvas_item_set_z_index(low, -10);
	const RID lower = item("lower", low);
	vs->canvas_item_set_z_index(lower, -4096);
	frame();
	EXPECT_EQ(lists(), (std::vector<std::string>{ "list z=-4096 lower", "list z=-10 low", "list z=4090 high", "list z=4096 higher" }));
}

TEST_F(CanvasDrawTest, ClipRectanglesIntersectDownTheTreeAndRoundHalvesAwayFromZero) {
	const RID outer = item("outer", cv);
	// Clearing first leaves the rectangle added next as the item's only command, so the clip
	// rectangle follows from that one alone. Clipping is set after the clear, because a clear
	// would turn it off again.
	vs->canvas_item_clear(outer);
	vs->canvas_item_add_rect(outer, Rect2(0.5f, 0.5f, 20, 20), Color(1, 1, 1, 1));
	vs->canvas_item_set_clip(outer, true);
	const RID inner = item("inner", outer);
	vs->canvas_item_clear(inner);
	vs->canvas_item_add_rect(inner, Rect2(10, -5.5f, 20, 12), Color(1, 1, 1, 1));
	vs->canvas_item_set_clip(inner, true);
	const RID plain = item("plain", inner);
	frame();
	// The position 0.5 rounds up to 1 on both axes, while the size of 20 is already whole.
	EXPECT_EQ(item_of(outer)->draw_clip_rect, Rect2(1, 1, 20, 20));
	// Its (10, -5.5) to (30, 6.5) within (1, 1) to (21, 21): size (11, 5.5), rounded to (11, 6).
	EXPECT_EQ(item_of(inner)->draw_clip_rect, Rect2(10, 1, 11, 6));
	EXPECT_EQ(item_of(inner)->draw_clip_owner, item_of(inner));
	// An item that does not clip takes over the owner of its nearest clipping ancestor, here inner
	// and not outer.
	EXPECT_EQ(item_of(plain)->draw_clip_owner, item_of(inner));
	// A clear turns clipping off; the node sets it again.
	vs->canvas_item_clear(inner);
	EXPECT_FALSE(item_of(inner)->clip);
	// No frame runs between the clear and this check: the owner is dropped by the clear itself,
	// not by the next drawing.
	EXPECT_EQ(item_of(inner)->draw_clip_owner, nullptr);
}

TEST_F(CanvasDrawTest, OnlyItemsOverlappingTheViewportAreQueuedButTheirChildrenAreVisited) {
	const RID away = item("away", cv);
	vs->canvas_item_set_transform(away, Transform2D(1, 0, 0, 1, 500, 500));
	// The offset cancels the parent's 500, which puts the child back at the viewport's origin. It
	// is drawn although its parent is not.
	const RID child = item("child", away, -500, -500);
	const RID touching = item("touching", cv, 100, 40); // Its left edge on the viewport's right edge.
	const RID copy = item("copy", cv, -300, 0);
	// The back-buffer copy keeps this item queued even though it is placed at x -300.
	vs->canvas_item_set_copy_to_backbuffer(copy, true, Rect2(-10, -10, 30, 30));
	frame();
	EXPECT_EQ(lists(), (std::vector<std::string>{ "list z=0 child,touching,copy" }));
	// The requested rectangle spans (-10, -10) to (20, 20). Cut to the viewport, which starts at
	// (0, 0), it leaves 20 by 20.
	EXPECT_EQ(item_of(copy)->back_buffer_copy->screen_rect, Rect2(0, 0, 20, 20));
	(void)child;
	(void)touching;
}

TEST_F(CanvasDrawTest, ItemRectanglesFollowTheirCommands) {
	const RID it = named(vs->canvas_item_create(), "it");
	vs->canvas_item_set_parent(it, cv);
	// The record is kept across all rows, which is valid because the item is cleared between them
	// and never freed.
	VisualServerCanvas::Item *rec = item_of(it);
	const struct {
		const char *name;
		// The commands are wrapped in a function so that each row records its own only when the
		// loop reaches it, after the item was cleared.
		std::function<void()> record;
		Rect2 rect;
	} cases[] = {
		{ "a clip-ignore pulls in the origin", [&] {
			 vs->canvas_item_add_rect(it, Rect2(10, 10, 5, 5), Color());
			 vs->canvas_item_add_clip_ignore(it, true);
		 },
				Rect2(0, 0, 15, 15) },
		{ "a transform moves only the next rectangle", [&] {
			 // The first rectangle moves to (110, 10) to (115, 15), and the second stays at (20,
			 // 20) to (25, 25). Together they span x 20 to 115 and y 10 to 25, hence 95 by 15.
			 vs->canvas_item_add_set_transform(it, Transform2D(1, 0, 0, 1, 100, 0));
			 vs->canvas_item_add_rect(it, Rect2(10, 10, 5, 5), Color());
			 vs->canvas_item_add_rect(it, Rect2(20, 20, 5, 5), Color());
		 },
				Rect2(20, 10, 95, 15) },
		{ "line, circle and primitive", [&] {
			 // The line covers (-5, 2) to (5, 6), the circle (8, 8) to (12, 12), and the single
			 // point is (0, 20). The union runs from (-5, 2) to (12, 20), which is 17 by 18.
			 vs->canvas_item_add_line(it, Vector2(5, 6), Vector2(-5, 2), Color());
			 vs->canvas_item_add_circle(it, Vector2(10, 10), 2, Color());
			 Vector<Vector2> pts;
			 pts.push_back(Vector2(0, 20));
			 vs->canvas_item_add_primitive(it, pts, Vector<Color>(), Vector<Vector2>(), RID());
		 },
				Rect2(-5, 2, 17, 18) },
		{ "a mesh on the dummy storage is empty at the origin", [&] {
			 vs->canvas_item_add_rect(it, Rect2(10, 10, 5, 5), Color());
			 vs->canvas_item_add_mesh(it, RID());
		 },
				Rect2(0, 0, 15, 15) },
		{ "only transforms: the last rectangle stays", [&] { vs->canvas_item_add_set_transform(it, Transform2D()); }, Rect2(0, 0, 15, 15) },
	};
	for (const auto &c : cases) {
		vs->canvas_item_clear(it);
		rec->rect = Rect2(0, 0, 15, 15); // What only-transform lists keep.
		c.record();
		frame();
		EXPECT_EQ(rec->rect, c.rect) << c.name;
		// The frame that recomputes the rectangle must also lower the flag, or the work would be
		// repeated at each drawing.
		EXPECT_FALSE(rec->rect_dirty) << c.name;
	}

	// A custom rectangle wins; after it is turned off the last one stays until a marking add.
	vs->canvas_item_set_custom_rect(it, true, Rect2(1, 1, 1, 1));
	frame();
	EXPECT_EQ(rec->rect, Rect2(1, 1, 1, 1));
	// The rectangle passed along is stored even though the custom mode is being turned off, so it
	// becomes the last one that stays.
	vs->canvas_item_set_custom_rect(it, false, Rect2(2, 2, 2, 2));
	// Adding a circle does not mark the rectangle for recomputing, so the next frame still reports
	// (2, 2, 2, 2).
	vs->canvas_item_add_circle(it, Vector2(50, 50), 1, Color());
	frame();
	EXPECT_EQ(rec->rect, Rect2(2, 2, 2, 2));
	vs->canvas_item_add_rect(it, Rect2(0, 0, 1, 1), Color());
	frame();
	// Adding a rectangle does mark it, and the recomputation takes in the earlier circle too: (0,
	// 0) to (1, 1) joined with (49, 49) to (51, 51).
	EXPECT_EQ(rec->rect, Rect2(0, 0, 51, 51));
}

// A skinned polygon's rectangle also holds its points as every bone that weighs them
// moves them; bones without points and bone indices the skeleton lacks add nothing but
// their place at the origin.
TEST_F(CanvasDrawTest, SkinnedPolygonRectanglesFollowTheirBones) {
	const RID it = named(vs->canvas_item_create(), "it");
	vs->canvas_item_set_parent(it, cv);
	vs->canvas_item_attach_skeleton(it, handle("skeleton"));
	Vector<Vector2> points;
	points.push_back(Vector2(10, 10));
	points.push_back(Vector2(20, 10));
	points.push_back(Vector2(20, 20));
	Vector<int> bones;
	Vector<float> weights;
	// The third point hangs on an index that neither skeleton below has, so no bone moves it.
	const int bone_of[3] = { 0, 0, 7 }; // 7: no such bone.
	for (int i = 0; i < 3; i++) {
		for (int k = 0; k < 4; k++) {
			// Every point has four bone slots. The first carries the full weight, and the other
			// three name bone 1 with weight 0, which must not count as bone 1 holding the point.
			bones.push_back(k == 0 ? bone_of[i] : 1);
			weights.push_back(k == 0 ? 1.0f : 0.0f);
		}
	}
	const struct {
		const char *name;
		std::vector<Transform2D> bones;
		Rect2 rect;
	} cases[] = {
		// Bone 0 holds (10, 10) to (20, 10) and moves them by 30; bone 1 has no point:
		// its marker rectangle (0, 0, -1, -1) maps to (-1, -1) to (0, 0).
		{ "two bones", { Transform2D(1, 0, 0, 1, 30, 0), Transform2D() }, Rect2(-1, -1, 51, 21) },
		{ "no bones", {}, Rect2(0, 0, 20, 20) },
	};
	for (const auto &c : cases) {
		// The storage answers bone queries from this list, so it has to be in place before the
		// frame computes the rectangle.
		backend().storage.bones = c.bones;
		vs->canvas_item_clear(it);
		vs->canvas_item_add_triangle_array(it, Vector<int>(), points, Vector<Color>(), Vector<Vector2>(), bones, weights, RID());
		frame();
		const Rect2 r = item_of(it)->rect;
		// With two bones the union runs from (-1, -1), the marker of bone 1, to (50, 20): bone 0
		// reaches x 20 + 30 = 50 and the unmoved points reach y 20. With none, it runs from the
		// origin to (20, 20).
		EXPECT_TRUE(r.is_equal_approx(c.rect)) << c.name << ": " << r.position.x << "," << r.position.y << " " << r.size.x << "x" << r.size.y;
	}
}

TEST_F(CanvasDrawTest, YSortedChildrenOrderByYWithinATolerance) {
	// At the usual height of 100, an item at y 100.0005 would lie just outside and be missing from
	// the list, so the viewport is enlarged.
	vs->viewport_set_size(vp, 200, 200);
	const struct {
		// The tolerance grows with the values compared. A gap of 0.0005 at y 100 counts as equal,
		// while a gap of only 0.00002 at y 1 does not.
		float first_y;
		float second_y;
		const char *order;
	} cases[] = {
		{ 100.0005f, 100.0f, "list z=0 sorter,a,b" }, // Within 0.001: collection order.
		{ 1.00002f, 1.0f, "list z=0 sorter,b,a" }, // Beyond 0.00001: by y.
		{ 30.0f, 10.0f, "list z=0 sorter,b,a" },
	};
	for (const auto &c : cases) {
		const RID sorter = item("sorter", cv);
		vs->canvas_item_set_sort_children_by_y(sorter, true);
		const RID a = item("a", sorter);
		const RID b = item("b", sorter);
		vs->canvas_item_set_transform(a, Transform2D(1, 0, 0, 1, 0, c.first_y));
		vs->canvas_item_set_transform(b, Transform2D(1, 0, 0, 1, 0, c.second_y));
		frame();
		EXPECT_EQ(lists(), (std::vector<std::string>{ c.order })) << c.first_y;
		// The count covers the children gathered for sorting, not the sorter itself.
		EXPECT_EQ(item_of(sorter)->ysort_count, 2);
		vs->free(a);
		vs->free(b);
		vs->free(sorter);
	}
}

// A y-sorting child takes part with its descendants, but its own commands are not drawn
// while its parent sorts by y.
TEST_F(CanvasDrawTest, NestedYSortingFlattensDescendantsIntoTheOuterOrder) {
	const RID outer = item("outer", cv);
	vs->canvas_item_set_sort_children_by_y(outer, true);
	const RID nested = item("nested", outer);
	vs->canvas_item_set_sort_children_by_y(nested, true);
	vs->canvas_item_set_transform(nested, Transform2D(1, 0, 0, 1, 0, 50));
	const RID deep = item("deep", nested); // At y 50 + 0.
	const RID near = item("near", outer);
	vs->canvas_item_set_transform(near, Transform2D(1, 0, 0, 1, 0, 60));
	const RID top = item("top", outer);
	vs->canvas_item_set_transform(top, Transform2D(1, 0, 0, 1, 0, 10));
	const RID hidden = item("hidden", outer);
	vs->canvas_item_set_visible(hidden, false);
	frame();
	// By y the order is top at 10, deep at 50 and near at 60. The nested item sits at 50 as well
	// but is left out of the list.
	EXPECT_EQ(lists(), (std::vector<std::string>{ "list z=0 outer,top,deep,near" }));
	// The nested item still counts although it is not drawn; the hidden one does not.
	EXPECT_EQ(item_of(outer)->ysort_count, 4); // nested, deep, near, top.
	// Flattening keeps the ancestors' offsets: the 50 comes from nested, as deep has no offset of
	// its own.
	EXPECT_EQ(item_of(deep)->draw_transform.elements[2], Vector2(0, 50));
	(void)hidden;
}

TEST_F(CanvasDrawTest, MirroredChildrenAreDrawnOnceTwiceOrFourTimesEachWithItsOwnLists) {
	const struct {
		Vector2 mirroring;
		std::vector<std::string> origins;
	} cases[] = {
		{ Vector2(64, 0), { "origin=0,0", "origin=64,0" } },
		{ Vector2(0, 32), { "origin=0,0", "origin=0,32" } },
		{ Vector2(64, 32), { "origin=0,0", "origin=64,0", "origin=0,32", "origin=64,32" } },
	};
	for (const auto &c : cases) {
		const RID it = item("it", cv);
		const RID plain = item("plain", cv); // Unmirrored children of a mirrored canvas: one pass each.
		vs->canvas_set_item_mirroring(cv, it, c.mirroring);
		frame();
		std::vector<std::string> origins;
		for (const std::string &e : log.with_prefix("begin_lists")) {
			origins.push_back(e.substr(e.find("origin=")));
		}
		std::vector<std::string> expected = c.origins;
		// The unmirrored item adds one more pass at the origin after the mirrored ones, so
		// mirroring on both axes gives 4 + 1 = 5 passes.
		expected.push_back("origin=0,0");
		EXPECT_EQ(origins, expected);
		EXPECT_EQ(lists().size(), expected.size());
		EXPECT_EQ(log.with_prefix("end_lists").size(), expected.size());
		vs->free(it);
		vs->free(plain);
	}
	// Back to no mirroring anywhere: one pass, one shared z ordering.
	const RID a = item("a", cv);
	const RID b = item("b", cv);
	vs->canvas_set_item_mirroring(cv, a, Vector2(10, 0));
	// A zero vector takes the item out of the mirrored set again.
	vs->canvas_set_item_mirroring(cv, a, Vector2());
	frame();
	EXPECT_EQ(lists(), (std::vector<std::string>{ "list z=0 a,b" }));
	(void)b;
}

TEST_F(CanvasDrawTest, MaskModeLightsMaskTheItemsTheyReachOnMatchingLayersMasksAndLevels) {
	const RID lit = item("lit", cv, 10, 10);
	const RID other_mask = item("other_mask", cv, 10, 10);
	// The light keeps its default item mask, which matches the default mask of the other items but
	// not 2.
	vs->canvas_item_set_light_mask(other_mask, 2);
	const RID far = item("far", cv, 80, 80);
	const RID raised = item("raised", cv, 10, 10);
	// Same place and mask as lit, but the z lies outside the light's default z range.
	vs->canvas_item_set_z_index(raised, 2000);
	const RID light = named(vs->canvas_light_create(), "mask");
	vs->canvas_light_attach_to_canvas(light, cv);
	vs->canvas_light_set_texture(light, handle("texture"));
	backend().storage.texture_size = Vector2(40, 40); // Centred on the origin: (-20, -20) to (20, 20).
	// Moved by 10, the light covers (-10, -10) to (30, 30). That reaches the items at (10, 10) but
	// not the one at (80, 80).
	vs->canvas_light_set_transform(light, Transform2D(1, 0, 0, 1, 10, 10));
	vs->canvas_light_set_mode(light, VS::CANVAS_LIGHT_MODE_MASK);
	frame();
	EXPECT_TRUE(item_of(lit)->light_masked);
	EXPECT_FALSE(item_of(other_mask)->light_masked);
	EXPECT_FALSE(item_of(far)->light_masked);
	EXPECT_FALSE(item_of(raised)->light_masked);

	// Other modes mask nothing.
	vs->canvas_light_set_mode(light, VS::CANVAS_LIGHT_MODE_ADD);
	frame();
	// The flag was true after the previous frame, so this also checks that each drawing works it
	// out afresh.
	EXPECT_FALSE(item_of(lit)->light_masked);
}

TEST_F(CanvasDrawTest, AnItemUpdatedWhenVisibleKeepsTheFrameChanged) {
	const RID it = item("it", cv);
	frame();
	EXPECT_FALSE(vs->has_changed());
	vs->canvas_item_set_update_when_visible(it, true);
	frame();
	// A frame normally ends with no pending change, as the check above shows. Drawing this item
	// raises one again, so that another frame follows.
	EXPECT_TRUE(vs->has_changed());
}

// The overlap function is static, so these cases need neither a server nor a fixture. The
// transform applies to the first rectangle only, and rectangles that merely share an edge count as
// overlapping.
TEST(CanvasRectOverlap, QuickBoxThenSeparatingAxes) {
	const float c = 0.70710678f;
	// Takes (10, 0) to about (7.07, 7.07) and (0, 10) to about (-7.07, 7.07), turning a 10 by 10
	// square into a diamond whose lowest-y corner is the origin.
	const Transform2D rotated(c, c, -c, c, 0, 0); // 45 degrees.
	const struct {
		const char *name;
		Rect2 rect;
		Transform2D xform;
		Rect2 other;
		bool overlaps;
	} cases[] = {
		{ "identity, apart", Rect2(0, 0, 10, 10), Transform2D(), Rect2(20, 0, 5, 5), false },
		{ "identity, touching", Rect2(0, 0, 10, 10), Transform2D(), Rect2(10, 0, 5, 5), true },
		{ "translated onto", Rect2(0, 0, 10, 10), Transform2D(1, 0, 0, 1, 5, 5), Rect2(0, 0, 2, 2), true },
		// A diamond whose bounding box reaches the corner of the rectangle but which does not.
		{ "rotated, box overlaps only", Rect2(0, 0, 10, 10), Transform2D(c, c, -c, c, 16, 16), Rect2(-5, -5, 10, 10), false },
		{ "rotated, overlapping", Rect2(0, 0, 10, 10), rotated, Rect2(0, 0, 4, 4), true },
	};
	for (const auto &t : cases) {
		EXPECT_EQ(VisualServerCanvas::rect_overlaps_transformed_rect(t.rect, t.xform, t.other), t.overlaps) << t.name;
	}
}

} // namespace

TEST_F(CanvasDrawTest, AVeryDeepItemTreeIsGatheredWithoutExhaustingTheStack) {
	// Far deeper than the native stack would allow one call per level; plain and
	// y-sorted chains, each ending in an item that is drawn. The chain is joined from
	// the bottom up, so that no join walks a long line of ancestors.
	const int depth = 100000;
	for (bool ysort : { false, true }) {
		std::vector<RID> chain;
		for (int i = 0; i < depth; i++) {
			// These items get no commands, so they never appear in a list; only leaf and first can
			// show that the walk reached both ends.
			const RID rid = vs->canvas_item_create();
			vs->canvas_item_set_sort_children_by_y(rid, ysort);
			chain.push_back(rid);
		}
		const RID leaf = item("leaf", chain.back());
		// Joined to the top item before the rest of the chain is, so in the y-sorted run, where
		// all y values are equal, it is also collected before leaf.
		const RID first = item("first", chain[0]);
		vs->canvas_item_set_draw_behind_parent(first, true);
		for (int i = depth - 1; i > 0; i--) {
			vs->canvas_item_set_parent(chain[size_t(i)], chain[size_t(i - 1)]);
		}
		vs->canvas_item_set_parent(chain[0], cv);
		frame();
		EXPECT_EQ(lists(), (std::vector<std::string>{ "list z=0 first,leaf" })) << ysort;
		// From the top: each freed item leaves its children without a parent.
		for (const RID &rid : chain) {
			vs->free(rid);
		}
		vs->free(leaf);
		vs->free(first);
	}
}
