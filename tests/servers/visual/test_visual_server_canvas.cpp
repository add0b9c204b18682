/*
 * Tests the visual server's canvas calls by driving them through vs and then reading the records
 * behind the returned handles. Handles come from the fixture's helpers or from create calls;
 * item_of, canvas_of, light_of and occluder_of turn them back into records whose fields are
 * compared directly. Many tests are tables of rows holding a deferred call and its expected
 * outcome, run in order inside a ReportCapture that collects failed checks. Items, flags and
 * logged events carry over from one step to the next, so tests reset a dirty flag, a count or the
 * event log just before the call they measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/servers/visual/visual_server_fixture.h"
#include "tests/test_utils.h"

namespace {

typedef RasterizerCanvas::Item::Command Command;
typedef RasterizerCanvas::Item::CommandPolyLine CommandPolyLine;
typedef RasterizerCanvas::Item::CommandRect CommandRect;
typedef RasterizerCanvas::Item::CommandPolygon CommandPolygon;

// Adds shortcuts for recording commands on a lone item, reading back the newest command, and
// listing children by name so that order can be compared as plain strings.
class CanvasServerTest : public VisualServerFixture {
protected:
	// The item is not given a parent here, so tests that only look at its commands need no canvas.
	RID one_item() { return named(vs->canvas_item_create(), "item"); }

	// The cast is unchecked: the caller must name the type of the command it has just added. The
	// pointer refers to the item's own command, so use it before that item is cleared or freed.
	template <class T>
	const T *last_command(const RID &p_item) {
		VisualServerCanvas::Item *rec = item_of(p_item);
		return rec->commands.empty() ? nullptr : static_cast<const T *>(rec->commands[rec->commands.size() - 1]);
	}

	// Tries the handle as a canvas first and then as an item, since a canvas stores entries that
	// wrap the item while an item stores its children directly. A handle that is neither gives an
	// empty list, the same result as a parent without children.
	std::vector<std::string> children_of(const RID &p_parent) {
		std::vector<std::string> out;
		if (VisualServerCanvas::Canvas *c = canvas_of(p_parent)) {
			for (uint32_t i = 0; i < c->children.size(); i++) {
				out.push_back(log.name(c->children[i].item));
			}
		} else if (VisualServerCanvas::Item *it = item_of(p_parent)) {
			for (uint32_t i = 0; i < it->children.size(); i++) {
				out.push_back(log.name(it->children[i]));
			}
		}
		return out;
	}
};

// Copies into a standard vector so that a whole list can be compared with an expected one in a
// single EXPECT_EQ.
std::vector<Vector2> points_of(const Vector<Vector2> &p_v) {
	return std::vector<Vector2>(p_v.begin(), p_v.end());
}

Vector<Vector2> vec(std::initializer_list<Vector2> p_points) {
	Vector<Vector2> v;
	for (const Vector2 &p : p_points) {
		v.push_back(p);
	}
	return v;
}

// Entry i has red i / 10, so a colour tells which index it came from: colors(5)[3] has red 0.3. A
// count of 0 gives an empty array, which the calls take as no colours given.
Vector<Color> colors(int p_count) {
	Vector<Color> v;
	for (int i = 0; i < p_count; i++) {
		v.push_back(Color(float(i) / 10.0f, 0, 0, 1));
	}
	return v;
}

// Every operation counts one change before anything else, also when it then fails;
// creations and free count none. Failed checks are reported from the operation with the
// exact condition and leave the record unchanged.
TEST_F(CanvasServerTest, OperationsCountChangesAndReportFailedChecksUnderTheirOwnName) {
	// One live handle of each of three kinds, so that rows can pass a valid handle of the wrong
	// kind as well as an empty one.
	const RID it = one_item();
	const RID cv = canvas("canvas");
	const RID light = vs->canvas_light_create();
	// Rows with two bad arguments pin the order of the checks. Z index 4097 on an empty handle
	// must report the range, while 4096 on the same handle passes the range check and reports the
	// missing item. Likewise a one-point polyline on an empty handle reports the point count.
	const struct {
		const char *function;
		// Deferred so that the call runs only once the change count has been noted and the capture
		// is in place.
		std::function<void()> call;
		const char *condition; // nullptr: succeeds.
	} rows[] = {
		{ "canvas_item_set_visible", [&] { vs->canvas_item_set_visible(RID(), false); }, "Condition \"!canvas_item\" is true." },
		{ "canvas_item_set_visible", [&] { vs->canvas_item_set_visible(cv, false); }, "Condition \"!canvas_item\" is true." },
		{ "canvas_set_modulate", [&] { vs->canvas_set_modulate(it, Color()); }, "Condition \"!canvas\" is true." },
		{ "canvas_item_set_z_index", [&] { vs->canvas_item_set_z_index(RID(), 4097); }, "Condition \"p_z < VisualServer::CANVAS_ITEM_Z_MIN || p_z > VisualServer::CANVAS_ITEM_Z_MAX\" is true." },
		{ "canvas_item_set_z_index", [&] { vs->canvas_item_set_z_index(it, -4097); }, "Condition \"p_z < VisualServer::CANVAS_ITEM_Z_MIN || p_z > VisualServer::CANVAS_ITEM_Z_MAX\" is true." },
		{ "canvas_item_set_z_index", [&] { vs->canvas_item_set_z_index(RID(), 4096); }, "Condition \"!canvas_item\" is true." },
		{ "canvas_item_set_z_index", [&] { vs->canvas_item_set_z_index(it, -4096); }, nullptr },
		{ "canvas_item_add_polyline", [&] { vs->canvas_item_add_polyline(RID(), vec({ Vector2() }), Vector<Color>()); }, "Condition \"p_points.size() < 2\" is true." },
		{ "canvas_item_add_multiline", [&] { vs->canvas_item_add_multiline(RID(), vec({ Vector2() }), Vector<Color>(), 1.0f, false); }, "Condition \"p_points.size() < 2\" is true." },
		{ "canvas_item_add_polygon", [&] { vs->canvas_item_add_polygon(it, vec({ Vector2(), Vector2(1, 0) }), Vector<Color>()); }, "Condition \"indices.empty()\" is true." },
		{ "canvas_item_add_primitive", [&] { vs->canvas_item_add_primitive(it, Vector<Vector2>(), Vector<Color>(), Vector<Vector2>(), RID()); }, "Condition \"p_points.empty()\" is true." },
		{ "canvas_set_item_mirroring", [&] { vs->canvas_set_item_mirroring(cv, it, Vector2(1, 0)); }, "Condition \"idx == -1\" is true." },
		{ "canvas_light_set_shadow_buffer_size", [&] { vs->canvas_light_set_shadow_buffer_size(RID(), 31); }, "Condition \"p_size < 32 || p_size > 16384\" is true." },
		{ "canvas_light_set_shadow_buffer_size", [&] { vs->canvas_light_set_shadow_buffer_size(light, 16385); }, "Condition \"p_size < 32 || p_size > 16384\" is true." },
		{ "canvas_light_set_shadow_gradient_length", [&] { vs->canvas_light_set_shadow_gradient_length(RID(), -0.5f); }, "Condition \"p_length < 0\" is true." },
		{ "canvas_light_set_shadow_gradient_length", [&] { vs->canvas_light_set_shadow_gradient_length(light, 0); }, nullptr },
		{ "canvas_light_set_enabled", [&] { vs->canvas_light_set_enabled(it, false); }, "Condition \"!clight\" is true." },
		{ "canvas_occluder_polygon_set_shape_as_lines", [&] { vs->canvas_occluder_polygon_set_shape(RID(), PoolVector2Array(), true); }, "Condition \"!occluder_poly\" is true." },
	};
	for (const auto &row : rows) {
		// Read again for each row, so a row that miscounts does not make the later ones fail too.
		const int before = VSG::changes;
		ReportCapture capture;
		row.call();
		EXPECT_EQ(VSG::changes, before + 1) << row.function;
		if (!row.condition) {
			EXPECT_EQ(capture.count(), 0u) << row.function;
			continue;
		}
		// An assertion rather than an expectation, because the lines below read the last report
		// and need one to exist.
		ASSERT_EQ(capture.count(), 1u) << row.function << " " << row.condition;
		EXPECT_EQ(capture.last().condition, row.condition) << row.function;
		EXPECT_EQ(capture.last().function, row.function);
		EXPECT_EQ(capture.last().file, "servers/visual/visual_server_canvas");
	}
	// The lower limit itself was accepted, so the z range includes its ends. The refused polygon
	// and primitive must not leave a half-built command behind.
	EXPECT_EQ(item_of(it)->z_index, -4096);
	EXPECT_TRUE(item_of(it)->commands.empty());

	const int before = VSG::changes;
	// One record of each of the five kinds, all released through the same free call, which has to
	// find the kind from the handle.
	const RID made[] = { vs->canvas_create(), vs->canvas_item_create(), vs->canvas_light_create(), vs->canvas_light_occluder_create(), vs->canvas_occluder_polygon_create() };
	for (const RID &r : made) {
		vs->free(r);
	}
	EXPECT_EQ(VSG::changes, before);
}

// A handle that was freed, or one of another kind, is refused like the empty one and is
// never read: its record is gone or of another type.
TEST_F(CanvasServerTest, StaleAndWrongKindHandlesAreRefusedLikeEmptyOnes) {
	// The local copy of the handle keeps its value after the free, which is what makes it stale
	// rather than empty.
	const RID gone = vs->canvas_item_create();
	vs->free(gone);
	const RID light = vs->canvas_light_create();
	vs->free(light);
	const RID cv = canvas("canvas");
	// One capture spans the four calls, so reports[i] belongs to the i-th call below.
	ReportCapture capture;
	vs->canvas_item_add_rect(gone, Rect2(0, 0, 1, 1), Color());
	vs->canvas_item_set_transform(cv, Transform2D());
	vs->canvas_light_set_enabled(light, true);
	vs->canvas_set_modulate(gone, Color());
	ASSERT_EQ(capture.count(), 4u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!canvas_item\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"!canvas_item\" is true.");
	EXPECT_EQ(capture.reports[2].condition, "Condition \"!clight\" is true.");
	EXPECT_EQ(capture.reports[3].condition, "Condition \"!canvas\" is true.");
	// Called on the canvas server directly because its result matters here: false means that
	// nothing was freed.
	EXPECT_FALSE(VSG::canvas->free(gone));
	EXPECT_FALSE(VSG::canvas->free(RID()));
}

TEST_F(CanvasServerTest, ReparentingMovesTheItemToTheEndOfItsNewParentsList) {
	const RID a = canvas("A");
	const RID b = canvas("B");
	const RID i1 = item("i1", a);
	const RID i2 = item("i2", a);
	const RID i3 = item("i3", a);
	// Mirroring is kept in the canvas's entry for the child, not in the item, so it goes away with
	// the entry when the item moves.
	vs->canvas_set_item_mirroring(a, i2, Vector2(64, 0));
	// Adding the items and the mirroring may already have marked the canvases. Clearing both flags
	// leaves only the effect of the next move to be seen.
	canvas_of(a)->child_order_dirty = false;
	canvas_of(b)->child_order_dirty = false;

	vs->canvas_item_set_parent(i2, b);
	EXPECT_EQ(children_of(a), (std::vector<std::string>{ "i1", "i3" }));
	EXPECT_EQ(children_of(b), (std::vector<std::string>{ "i2" }));
	// Taking a child out keeps the others in their order, so only the canvas that receives the
	// item needs its order worked out again.
	EXPECT_FALSE(canvas_of(a)->child_order_dirty);
	EXPECT_TRUE(canvas_of(b)->child_order_dirty);
	EXPECT_EQ(canvas_of(b)->children[0].mirroring, Vector2()); // Its mirroring on A is lost.

	// Under the same parent again: to the end of the list.
	vs->canvas_item_set_parent(i1, a);
	// Even with an unchanged parent the item is detached and then appended, which turns i1, i3
	// into i3, i1.
	EXPECT_EQ(children_of(a), (std::vector<std::string>{ "i3", "i1" }));

	// Under an item: appended, child order marked; under none: detached.
	vs->canvas_item_set_parent(i3, i1);
	EXPECT_EQ(children_of(a), (std::vector<std::string>{ "i1" }));
	EXPECT_EQ(children_of(i1), (std::vector<std::string>{ "i3" }));
	EXPECT_EQ(item_of(i3)->parent, i1);
	vs->canvas_item_set_parent(i3, RID());
	EXPECT_TRUE(children_of(i1).empty());
	EXPECT_EQ(item_of(i3)->parent, RID());

	// A handle that is neither: reported, and the item is left detached.
	const RID occluder = vs->canvas_light_occluder_create();
	// Given a parent again first, so that the failing call below has something to detach from.
	vs->canvas_item_set_parent(i3, i1);
	{
		ReportCapture capture;
		vs->canvas_item_set_parent(i3, occluder);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Method failed.");
	}
	EXPECT_TRUE(children_of(i1).empty());
	EXPECT_EQ(item_of(i3)->parent, RID());
	vs->free(occluder);
}

// An item under itself or one of its descendants would make drawing recurse for ever.
TEST_F(CanvasServerTest, ReparentingThatWouldMakeACycleIsRefusedAndChangesNothing) {
	const RID cv = canvas("canvas");
	const RID root = item("root", cv);
	const RID mid = item("mid", root);
	const RID leaf = item("leaf", mid);
	// The item itself, its child and its grandchild: the check has to follow the whole chain of
	// parents from the target, not just look at the direct one.
	for (const RID &target : { root, mid, leaf }) {
		ReportCapture capture;
		vs->canvas_item_set_parent(root, target);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "canvas_item_set_parent");
	}
	// The cycle check comes before the detaching, so root keeps its place. This differs from a
	// parent of an unsupported kind, where the item ends up detached.
	EXPECT_EQ(item_of(root)->parent, cv);
	EXPECT_EQ(children_of(cv), (std::vector<std::string>{ "root" }));
	// Moving a subtree sideways is fine.
	vs->canvas_item_set_parent(leaf, root);
	// The leaf leaves mid and is appended after it. This is allowed because root is above the leaf
	// and not below it.
	EXPECT_EQ(children_of(root), (std::vector<std::string>{ "mid", "leaf" }));
}

// The chain is canvas, top, sorter, inner, leaf, and only sorter and inner sort their children by
// y. A change must reset the counts of the sorting ancestors in an unbroken run upwards and stop
// at the first one that does not sort, which is top.
TEST_F(CanvasServerTest, YSortCountsAreInvalidatedUpThroughYSortingAncestors) {
	const RID cv = canvas("canvas");
	const RID top = item("top", cv);
	const RID sorter = item("sorter", top);
	const RID inner = item("inner", sorter);
	const RID leaf = item("leaf", inner);
	vs->canvas_item_set_sort_children_by_y(sorter, true);
	vs->canvas_item_set_sort_children_by_y(inner, true);
	// 7 stands for a count already worked out and -1 for one that was invalidated. Resetting
	// before each step is needed because building the tree and every earlier step change the
	// counts too.
	auto reset = [&] {
		for (const RID &r : { top, sorter, inner, leaf }) {
			item_of(r)->ysort_count = 7;
		}
	};
	auto counts = [&] {
		std::vector<int> out;
		for (const RID &r : { top, sorter, inner, leaf }) {
			out.push_back(item_of(r)->ysort_count);
		}
		return out;
	};
	reset();
	// Traced upwards: leaf becomes -1 as the changed item, inner and sorter become -1 because they
	// sort, and top does not sort and keeps its 7.
	vs->canvas_item_set_visible(leaf, false); // The leaf itself, then y-sorting ancestors up to top.
	EXPECT_EQ(counts(), (std::vector<int>{ 7, -1, -1, -1 }));
	reset();
	// Nothing is passed downwards: the items below top keep their counts although top hides them.
	vs->canvas_item_set_visible(top, false); // Always the item itself.
	EXPECT_EQ(counts(), (std::vector<int>{ -1, 7, 7, 7 }));
	reset();
	// Creating and parenting extra resets inner and sorter, while its sibling leaf is not touched.
	const RID extra = item("extra", inner); // Re-parenting under a y-sorting item.
	EXPECT_EQ(counts(), (std::vector<int>{ 7, -1, -1, 7 }));
	reset();
	vs->free(extra); // Freeing a child of a y-sorting item.
	EXPECT_EQ(counts(), (std::vector<int>{ 7, -1, -1, 7 }));
	reset();
	// The old parent's chain has to be reset before the link to it is gone. The moved leaf keeps
	// its own count, as its own children did not change.
	vs->canvas_item_set_parent(leaf, cv); // Leaving a y-sorting parent.
	EXPECT_EQ(counts(), (std::vector<int>{ 7, -1, -1, 7 }));
}

TEST_F(CanvasServerTest, ClearBackBufferCustomRectAndDrawIndexKeepTheirOwnState) {
	const RID cv = canvas("canvas");
	const RID it = item("it", cv);
	VisualServerCanvas::Item *rec = item_of(it);
	vs->canvas_item_set_clip(it, true);
	vs->canvas_item_set_modulate(it, Color(0.5f, 0.5f, 0.5f, 1));
	// An empty rectangle asks for a copy of the full buffer; the later call with a 10 by 10
	// rectangle limits the copy to that area.
	vs->canvas_item_set_copy_to_backbuffer(it, true, Rect2());
	const RID child = item("child", it);
	// The address is kept to show that a second call updates the existing request instead of
	// replacing it.
	RasterizerCanvas::Item::BackBufferCopyRequest *request = rec->back_buffer_copy;
	ASSERT_NE(request, nullptr);
	EXPECT_TRUE(request->full);
	vs->canvas_item_set_copy_to_backbuffer(it, true, Rect2(0, 0, 10, 10));
	EXPECT_EQ(rec->back_buffer_copy, request); // The same request, no longer full.
	EXPECT_FALSE(request->full);
	EXPECT_EQ(request->rect, Rect2(0, 0, 10, 10));

	// Both fields are set to the opposite of what clearing should leave, so the checks below
	// cannot pass by accident.
	rec->rect_dirty = false;
	rec->light_masked = true;
	vs->canvas_item_clear(it);
	EXPECT_TRUE(rec->commands.empty());
	EXPECT_FALSE(rec->clip);
	EXPECT_TRUE(rec->rect_dirty);
	EXPECT_FALSE(rec->light_masked);
	// Clearing resets what belongs to the drawn content, such as clip, and keeps what was set on
	// the item itself: the copy request, the modulate colour and the children.
	EXPECT_EQ(rec->back_buffer_copy, request);
	EXPECT_EQ(rec->modulate, Color(0.5f, 0.5f, 0.5f, 1));
	EXPECT_EQ(children_of(it), (std::vector<std::string>{ "child" }));
	// Turning the copy off drops the request from the item, so the saved pointer is not used after
	// this.
	vs->canvas_item_set_copy_to_backbuffer(it, false, Rect2());
	EXPECT_EQ(rec->back_buffer_copy, nullptr);

	// The custom rectangle is stored whatever the flag, and the dirty flag is left alone.
	rec->rect_dirty = false;
	vs->canvas_item_set_custom_rect(it, false, Rect2(1, 2, 3, 4));
	EXPECT_EQ(rec->rect, Rect2(1, 2, 3, 4));
	EXPECT_FALSE(rec->rect_dirty);

	// The draw index marks the parent's child order, an item's or a canvas's.
	canvas_of(cv)->child_order_dirty = false;
	rec->child_order_dirty = false;
	vs->canvas_item_set_draw_index(it, 3);
	vs->canvas_item_set_draw_index(child, 2);
	EXPECT_TRUE(canvas_of(cv)->child_order_dirty);
	EXPECT_TRUE(rec->child_order_dirty);
}

TEST_F(CanvasServerTest, FreeingDetachesButNeverFreesRelatedRecords) {
	const RID cv = canvas("canvas");
	const RID parent = item("parent", cv);
	const RID c1 = item("c1", parent);
	const RID c2 = item("c2", parent);
	const RID light = vs->canvas_light_create();
	const RID occluder = vs->canvas_light_occluder_create();
	vs->canvas_light_attach_to_canvas(light, cv);
	vs->canvas_light_occluder_attach_to_canvas(occluder, cv);

	vs->free(c1);
	EXPECT_EQ(children_of(parent), (std::vector<std::string>{ "c2" }));
	vs->free(parent);
	// Freeing the parent must keep c2 alive and only empty its parent handle; the assertion guards
	// the read on the next line.
	ASSERT_NE(item_of(c2), nullptr);
	EXPECT_EQ(item_of(c2)->parent, RID());
	EXPECT_TRUE(children_of(cv).empty());

	const RID child = item("child", cv);
	// Freeing the canvas has to clear the handle to it in each child, light and occluder, or they
	// would go on naming a record that is gone.
	vs->free(cv);
	EXPECT_EQ(item_of(child)->parent, RID());
	EXPECT_EQ(light_of(light)->canvas, RID());
	EXPECT_EQ(occluder_of(occluder)->canvas, RID());
	// These outlive their canvas, so the test has to free them itself.
	vs->free(light);
	vs->free(occluder);
}

// Broken bookkeeping (a viewport that lost the canvas's entry) is a failure, not a
// success: the canvas is detached from everything it can reach and kept.
TEST_F(CanvasServerTest, FreeingACanvasWithBrokenBookkeepingDetachesWhatItCanAndFails) {
	const RID cv = canvas("canvas");
	const RID good = viewport("good");
	const RID broken = viewport("broken");
	const RID child = item("child", cv);
	vs->viewport_attach_canvas(good, cv);
	vs->viewport_attach_canvas(broken, cv);
	// Removes one side of a two-way link by hand: the canvas still lists the viewport, but the
	// viewport no longer knows the canvas.
	viewport_of(broken)->canvas_map.erase(cv);

	ReportCapture capture;
	EXPECT_FALSE(VSG::canvas->free(cv));
	ASSERT_EQ(capture.count(), 1u);
	// The message ends in "Continuing." because the loop goes on past the broken viewport, which
	// is why the good one must also have lost its entry.
	EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true. Continuing.");
	EXPECT_EQ(capture.last().function, "free");
	// The record is still found after the failed free, but its links to viewports and children are
	// gone.
	ASSERT_NE(canvas_of(cv), nullptr);
	EXPECT_TRUE(canvas_of(cv)->attached_viewports.empty());
	EXPECT_FALSE(viewport_of(good)->canvas_map.has(cv));
	EXPECT_EQ(item_of(child)->parent, RID());
}

// One polyline call and what it should store. An empty triangles or lines list means that the
// positions are not compared, not that none are expected; the two colour counts are checked for
// each case.
struct PolylineCase {
	const char *name;
	Vector<Vector2> points;
	// Passed to colors(). Only a count equal to the number of points gives a colour per point.
	int color_count;
	float width;
	bool antialiased;
	std::vector<Vector2> triangles;
	std::vector<Vector2> lines;
	int triangle_colors;
	int line_colors;
};

TEST_F(CanvasServerTest, PolylinesAreThinUpToWidthOneAndOffsetAlongTheAveragedNormalBeyond) {
	// At the right angle the offset directions (0, -1) and (1, 0) average to a diagonal of length
	// one, (h, -h), with h about 0.707. Half the width of 2 is 1, so the corner (10, 0) gives (10
	// + h, -h) and (10 - h, h). The offset is not lengthened for the corner, so the strip is
	// narrower there.
	const float h = std::sqrt(2.0f) / 2.0f;
	const Vector<Vector2> two = vec({ Vector2(0, 0), Vector2(10, 0) });
	const Vector<Vector2> straight = vec({ Vector2(0, 0), Vector2(10, 0), Vector2(20, 0) });
	// Five points make a colour count of 3 clearly wrong, being neither one nor one per point.
	const Vector<Vector2> five = vec({ Vector2(0, 0), Vector2(1, 0), Vector2(2, 0), Vector2(3, 0), Vector2(4, 0) });
	// Wide lines store two strip vertices per point, half the width to either side: width 1.01
	// gives 0.505. The antialiased outline runs forward along one side and back along the other,
	// so three points give six. Without antialiasing, an empty colour array leaves the line
	// colours empty, while a non-empty one of the wrong size still puts one entry in both lists.
	const PolylineCase cases[] = {
		{ "thin keeps the points", two, 0, 1.0f, false, {}, { Vector2(0, 0), Vector2(10, 0) }, 0, 1 },
		{ "just wide", two, 0, 1.01f, false, { Vector2(0, -0.505f), Vector2(0, 0.505f), Vector2(10, -0.505f), Vector2(10, 0.505f) }, {}, 1, 0 },
		{ "wide antialiased outline", straight, 0, 4.0f, true,
				{ Vector2(0, -2), Vector2(0, 2), Vector2(10, -2), Vector2(10, 2), Vector2(20, -2), Vector2(20, 2) },
				{ Vector2(0, -2), Vector2(10, -2), Vector2(20, -2), Vector2(20, 2), Vector2(10, 2), Vector2(0, 2) }, 1, 1 },
		{ "right angle, no miter", vec({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10) }), 0, 2.0f, false,
				{ Vector2(0, -1), Vector2(0, 1), Vector2(10 + h, -h), Vector2(10 - h, h), Vector2(11, 10), Vector2(9, 10) }, {}, 1, 0 },
		{ "wide, colour count off", five, 3, 2.0f, false, {}, {}, 1, 1 },
		{ "wide, a colour per point", five, 5, 2.0f, true, {}, {}, 10, 10 },
		{ "thin, colour count off", five, 3, 1.0f, false, {}, {}, 0, 1 },
	};
	for (const PolylineCase &c : cases) {
		// A fresh item for each case, so the last command can only come from this case.
		const RID it = one_item();
		vs->canvas_item_add_polyline(it, c.points, colors(c.color_count), c.width, c.antialiased);
		const CommandPolyLine *pl = last_command<CommandPolyLine>(it);
		ASSERT_NE(pl, nullptr) << c.name;
		EXPECT_EQ(pl->type, Command::TYPE_POLYLINE);
		EXPECT_FALSE(pl->multiline);
		EXPECT_EQ(pl->antialiased, c.antialiased) << c.name;
		if (!c.triangles.empty()) {
			ASSERT_EQ(pl->triangles.size(), int(c.triangles.size())) << c.name;
			for (size_t i = 0; i < c.triangles.size(); i++) {
				// Compared with a tolerance because the offsets come from normalised float
				// vectors.
				EXPECT_NEAR(pl->triangles[int(i)].x, c.triangles[i].x, 1e-5) << c.name << " " << i;
				EXPECT_NEAR(pl->triangles[int(i)].y, c.triangles[i].y, 1e-5) << c.name << " " << i;
			}
		}
		if (!c.lines.empty()) {
			EXPECT_EQ(points_of(pl->lines), c.lines) << c.name;
		}
		EXPECT_EQ(pl->triangle_colors.size(), c.triangle_colors) << c.name;
		EXPECT_EQ(pl->line_colors.size(), c.line_colors) << c.name;
		vs->free(it);
	}
	// Colours per point: both strip vertices of point i take colour i; off counts take the first.
	const RID it = one_item();
	vs->canvas_item_add_polyline(it, five, colors(5), 2.0f, true);
	const CommandPolyLine *pl = last_command<CommandPolyLine>(it);
	// Point 3 owns strip vertices 6 and 7, so index 7 is its second one.
	EXPECT_EQ(pl->triangle_colors[7], colors(5)[3]);
	// On the way back the outline is reversed, so point i of n lies at 2n - 1 - i. For n = 5 and i
	// = 3 that is index 6.
	EXPECT_EQ(pl->line_colors[10 - 1 - 3], colors(5)[3]);
	vs->canvas_item_add_polyline(it, five, colors(3), 2.0f, false);
	EXPECT_EQ(last_command<CommandPolyLine>(it)->triangle_colors[0], colors(3)[0]);

	// The arrays are shared, and the caller may change its own afterwards.
	Vector<Vector2> mine = two;
	vs->canvas_item_add_polyline(it, mine, Vector<Color>(), 1.0f, true);
	const CommandPolyLine *shared = last_command<CommandPolyLine>(it);
	// A thin line stores the caller's array as it is. Equal addresses show that the copy-on-write
	// buffer is shared, and the set() below has to give the caller its own copy without changing
	// the command.
	EXPECT_EQ(shared->lines.ptr(), mine.ptr());
	mine.set(0, Vector2(5, 5));
	EXPECT_EQ(shared->lines[0], Vector2(0, 0));

	// Multilines are not widened: width 5 gives no triangles and the antialiasing request is
	// dropped. Three colours for five points are again reduced to one.
	vs->canvas_item_add_multiline(it, five, colors(3), 5.0f, true);
	const CommandPolyLine *ml = last_command<CommandPolyLine>(it);
	EXPECT_TRUE(ml->multiline);
	EXPECT_FALSE(ml->antialiased);
	EXPECT_TRUE(ml->triangles.empty());
	EXPECT_EQ(ml->lines.size(), 5);
	EXPECT_EQ(ml->line_colors.size(), 1);
}

TEST_F(CanvasServerTest, TexturedRectanglesSetTheirFlagsAndFlipNegativeSizes) {
	const RID it = one_item();
	// A negative size is made positive and becomes a flip flag, while the position stays: x 10
	// with width -20 is stored as x 10 with width 20. Transposing swaps the sizes afterwards, so 4
	// by -8 flips vertically and ends as 8 by 4. Negative widths in both the rectangle and its
	// source switch the horizontal flag twice, which leaves it off.
	const struct {
		const char *name;
		std::function<void()> add;
		Rect2 rect;
		Rect2 source;
		int flags;
	} cases[] = {
		{ "tile flipped", [&] { vs->canvas_item_add_texture_rect(it, Rect2(10, 10, -20, 5), RID(), true); }, Rect2(10, 10, 20, 5), Rect2(0, 0, 20, 5), CommandRect::FLAG_REGION | CommandRect::FLAG_TILE | CommandRect::FLAG_FLIP_H },
		{ "transposed after the flip", [&] { vs->canvas_item_add_texture_rect(it, Rect2(0, 0, 4, -8), RID(), false, Color(1, 1, 1, 1), true); }, Rect2(0, 0, 8, 4), Rect2(), CommandRect::FLAG_FLIP_V | CommandRect::FLAG_TRANSPOSE },
		{ "region flips cancel", [&] { vs->canvas_item_add_texture_rect_region(it, Rect2(0, 0, -4, 2), RID(), Rect2(1, 1, -3, 3)); }, Rect2(0, 0, 4, 2), Rect2(1, 1, 3, 3), CommandRect::FLAG_REGION | CommandRect::FLAG_CLIP_UV },
		{ "region source flip, clip uv", [&] { vs->canvas_item_add_texture_rect_region(it, Rect2(0, 0, 4, 2), RID(), Rect2(0, 0, 3, -3), Color(1, 1, 1, 1), false, RID(), true); }, Rect2(0, 0, 4, 2), Rect2(0, 0, 3, 3), CommandRect::FLAG_REGION | CommandRect::FLAG_FLIP_V | CommandRect::FLAG_CLIP_UV },
		{ "plain rect", [&] { vs->canvas_item_add_rect(it, Rect2(1, 2, 3, 4), Color(0, 1, 0, 1)); }, Rect2(1, 2, 3, 4), Rect2(), 0 },
	};
	for (const auto &c : cases) {
		c.add();
		const CommandRect *r = last_command<CommandRect>(it);
		EXPECT_EQ(r->rect, c.rect) << c.name;
		EXPECT_EQ(r->source, c.source) << c.name;
		EXPECT_EQ(int(r->flags), c.flags) << c.name;
	}
	// Each call appends a command, so the five cases pile up on the one item.
	EXPECT_EQ(item_of(it)->commands.size(), 5u);
}

TEST_F(CanvasServerTest, TriangleArraysAreCheckedInOrderAndTheirCountStaysWithinTheArrays) {
	const RID it = one_item();
	// Six points make two triangles, enough for a count of 1 or 2 and too few for 3.
	Vector<Vector2> six;
	for (int i = 0; i < 6; i++) {
		six.push_back(Vector2(float(i), 0));
	}
	Vector<int> three_indices;
	three_indices.push_back(0);
	three_indices.push_back(1);
	three_indices.push_back(2);
	const Vector<int> none;
	const Vector<float> no_weights;
	// Several rows break more than one rule to pin the order of the checks: "no points" also
	// passes 7 colours but must report the missing points. A count of -1 takes everything;
	// otherwise count * 3 may not exceed the indices or, without indices, the points. Count 2
	// needs 6 and fails on three indices although there are six points. The largest int times 3
	// does not fit in 32 bits, hence the 64-bit comparison.
	const struct {
		const char *name;
		Vector<int> indices;
		Vector<Vector2> points;
		int color_count;
		int bone_count;
		int count;
		const char *condition; // nullptr: added with the count below.
		int stored_count;
	} cases[] = {
		{ "empty handle first", none, Vector<Vector2>(), 7, 0, -1, "Condition \"!canvas_item\" is true.", 0 },
		{ "no points", none, Vector<Vector2>(), 7, 0, -1, "Condition \"vertex_count == 0\" is true.", 0 },
		{ "colours", none, six, 2, 0, -1, "Condition \"!p_colors.empty() && p_colors.size() != vertex_count && p_colors.size() != 1\" is true.", 0 },
		{ "bones", none, six, 1, 5, -1, "Condition \"!p_bones.empty() && p_bones.size() != vertex_count * 4\" is true.", 0 },
		{ "vertex multiple", none, vec({ Vector2(), Vector2(), Vector2(), Vector2(), Vector2() }), 0, 0, -1, "Condition \"vertex_count % 3 != 0\" is true.", 0 },
		{ "count below -1", none, six, 0, 0, -2, "Condition \"p_count < -1\" is true.", 0 },
		{ "count past the points", none, six, 0, 0, 3, "Condition \"p_count != -1 && int64_t(p_count) * 3 > int64_t(vertex_count)\" is true.", 0 },
		{ "count that overflows 3·count", none, six, 0, 0, 0x7FFFFFFF, "Condition \"p_count != -1 && int64_t(p_count) * 3 > int64_t(vertex_count)\" is true.", 0 },
		{ "count past the indices", three_indices, six, 0, 0, 2, "Condition \"p_count != -1 && int64_t(p_count) * 3 > int64_t(indices.size())\" is true.", 0 },
		{ "all points", none, six, 0, 0, -1, nullptr, 6 },
		{ "one triangle of the points", none, six, 1, 0, 1, nullptr, 3 },
		{ "all indices", three_indices, six, 6, 24, -1, nullptr, 3 },
	};
	for (const auto &c : cases) {
		Vector<int> bones;
		Vector<float> weights;
		bones.resize(c.bone_count);
		// 24 is four bones for each of the six points; only that row needs matching weights.
		if (c.bone_count == 24) {
			weights.resize(24);
		}
		ReportCapture capture;
		const uint32_t before = item_of(it)->commands.size();
		// The row's name selects the empty handle, so renaming that row also changes what it
		// tests.
		vs->canvas_item_add_triangle_array(std::string(c.name) == "empty handle first" ? RID() : it, c.indices, c.points, colors(c.color_count), Vector<Vector2>(), bones, weights, RID(), c.count);
		if (c.condition) {
			ASSERT_EQ(capture.count(), 1u) << c.name;
			EXPECT_EQ(capture.last().condition, c.condition) << c.name;
			EXPECT_EQ(item_of(it)->commands.size(), before) << c.name;
		} else {
			ASSERT_EQ(capture.count(), 0u) << c.name;
			const CommandPolygon *p = last_command<CommandPolygon>(it);
			EXPECT_EQ(p->count, c.stored_count) << c.name;
			// Equal addresses mean that the command holds the same buffer as the row.
			EXPECT_EQ(p->points.ptr(), c.points.ptr()) << c.name; // Shared, not copied.
		}
	}
	// A polygon is triangulated; its count is the number of indices.
	vs->canvas_item_add_polygon(it, vec({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) }), Vector<Color>());
	// The four corners become two triangles, so 6 indices are stored and the count follows them,
	// not the 4 points.
	EXPECT_EQ(last_command<CommandPolygon>(it)->count, 6);
	EXPECT_EQ(last_command<CommandPolygon>(it)->indices.size(), 6);
}

TEST_F(CanvasServerTest, OnlyMarkingCommandsMakeTheRectangleStale) {
	const RID it = one_item();
	VisualServerCanvas::Item *rec = item_of(it);
	// The order of the rows matters: the checks after the loop find the commands by position.
	const struct {
		const char *name;
		std::function<void()> add;
		bool marks;
	} rows[] = {
		{ "line", [&] { vs->canvas_item_add_line(it, Vector2(), Vector2(1, 1), Color()); }, true },
		{ "circle", [&] { vs->canvas_item_add_circle(it, Vector2(), 5, Color()); }, false },
		{ "mesh", [&] { vs->canvas_item_add_mesh(it, RID()); }, false },
		{ "multimesh", [&] { vs->canvas_item_add_multimesh(it, RID(), RID()); }, true },
		{ "particles", [&] { vs->canvas_item_add_particles(it, RID(), RID(), RID()); }, true },
		{ "nine patch", [&] { vs->canvas_item_add_nine_patch(it, Rect2(), Rect2(), RID(), Vector2(1, 2), Vector2(3, 4)); }, true },
		{ "transform", [&] { vs->canvas_item_add_set_transform(it, Transform2D()); }, false },
		{ "clip ignore", [&] { vs->canvas_item_add_clip_ignore(it, true); }, false },
	};
	for (const auto &row : rows) {
		// Reset for each row, or one marking command would hide that a later one does not mark.
		rec->rect_dirty = false;
		row.add();
		EXPECT_EQ(rec->rect_dirty, row.marks) << row.name;
	}
	// Index 5 is the nine patch row, and the cast is unchecked, so moving rows means changing this
	// index.
	const RasterizerCanvas::Item::CommandNinePatch *np = static_cast<const RasterizerCanvas::Item::CommandNinePatch *>(rec->commands[5]);
	// The margins are stored flat, first the pair (1, 2) and then (3, 4), so the ends hold 1 and
	// 4.
	EXPECT_EQ(np->margin[0], 1);
	EXPECT_EQ(np->margin[3], 4);
	for (uint32_t i = 0; i < rec->commands.size(); i++) {
		// Lists the expected type of each row in order. A row added above needs an entry here, or
		// the index runs past the list.
		EXPECT_EQ(rec->commands[i]->type, int(std::vector<int>{ 0, 9, 6, 7, 8, 3, 10, 11 }[i]));
	}
}

TEST_F(CanvasServerTest, ShadowBufferSizesRoundUpToPowersOfTwoAndRecreateOnlyOnChange) {
	// Makes the test storage hand out buffers; this has to be on before shadows are enabled.
	backend().storage.shadow_buffers = true;
	const RID light = vs->canvas_light_create();
	RasterizerCanvas::Light *rec = light_of(light);
	// A size that is already a power of two stays, including both limits; 33 goes up to 64 and 100
	// to 128.
	const struct {
		int size;
		int stored;
	} sizes[] = { { 32, 32 }, { 33, 64 }, { 100, 128 }, { 16384, 16384 } };
	for (const auto &s : sizes) {
		vs->canvas_light_set_shadow_buffer_size(light, s.size);
		EXPECT_EQ(rec->shadow_buffer_size, s.stored) << s.size;
	}
	vs->canvas_light_set_shadow_buffer_size(light, 2048);
	vs->canvas_light_set_shadow_enabled(light, true);
	ASSERT_TRUE(rec->shadow_buffer.is_valid());
	// Drops the events of the first creation, so the log shows only what the repeated calls cause.
	log.events.clear();
	vs->canvas_light_set_shadow_buffer_size(light, 2000); // Rounds to the same size.
	vs->canvas_light_set_shadow_enabled(light, true);
	EXPECT_TRUE(log.events.empty());
	vs->canvas_light_set_shadow_buffer_size(light, 512);
	// The old buffer is released before the new one is made, and freeing the light releases the
	// last one.
	EXPECT_EQ(log.events, (std::vector<std::string>{ "shadow_buffer_free", "shadow_buffer_create 512" }));
	vs->free(light);
	EXPECT_EQ(log.events.back(), "shadow_buffer_free");

	// The dummy storage makes no buffer: the light never casts shadows.
	backend().storage.shadow_buffers = false;
	const RID plain = vs->canvas_light_create();
	vs->canvas_light_set_shadow_enabled(plain, true);
	EXPECT_FALSE(light_of(plain)->shadow_buffer.is_valid());
	vs->free(plain);
}

TEST_F(CanvasServerTest, LightsAndOccludersAttachOnlyToCanvasesAndDetachSilentlyOtherwise) {
	const RID a = canvas("A");
	const RID b = canvas("B");
	const RID it = one_item();
	const RID light = vs->canvas_light_create();
	const RID occluder = vs->canvas_light_occluder_create();
	vs->canvas_light_attach_to_canvas(light, a);
	// Attaching twice to the same canvas must not list the light twice.
	vs->canvas_light_attach_to_canvas(light, a);
	EXPECT_EQ(canvas_of(a)->attached_lights.size(), 1);
	vs->canvas_light_attach_to_canvas(light, b);
	EXPECT_TRUE(canvas_of(a)->attached_lights.empty());
	EXPECT_EQ(light_of(light)->canvas, b);
	vs->canvas_light_occluder_attach_to_canvas(occluder, a);
	// Placed after the valid calls, so it covers only the two that name no canvas. Both detach
	// without a report, unlike giving an item a parent of the wrong kind.
	ReportCapture capture;
	vs->canvas_light_attach_to_canvas(light, it);
	vs->canvas_light_occluder_attach_to_canvas(occluder, RID());
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(light_of(light)->canvas, RID());
	EXPECT_TRUE(canvas_of(b)->attached_lights.empty());
	EXPECT_TRUE(canvas_of(a)->attached_occluders.empty());
	vs->free(light);
	vs->free(occluder);
}

TEST_F(CanvasServerTest, OccluderPolygonsBecomeSegmentListsSharedWithTheirOccluders) {
	const RID poly_a = vs->canvas_occluder_polygon_create();
	const RID poly_b = vs->canvas_occluder_polygon_create();
	const RID occluder = vs->canvas_light_occluder_create();
	// Points at the record itself, so it must not be read once poly_a has been freed.
	VisualServerCanvas::LightOccluderPolygon *a = VSG::canvas->occluder_polygon_owner.getornull(poly_a);

	PoolVector2Array square;
	square.push_back(Vector2(0, 0));
	square.push_back(Vector2(4, 0));
	square.push_back(Vector2(4, 2));
	square.push_back(Vector2(0, 2));

	// The occluder is linked while the polygon is still empty, so the bounds and the cull mode set
	// afterwards must be passed on to it.
	vs->canvas_light_occluder_set_polygon(occluder, poly_a);
	vs->canvas_occluder_polygon_set_shape(poly_a, square, true);
	EXPECT_EQ(occluder_of(occluder)->bounds, Rect2(0, 0, 4, 2));
	vs->canvas_occluder_polygon_set_cull_mode(poly_a, VS::CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE);
	EXPECT_EQ(occluder_of(occluder)->cull_mode, VS::CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE);

	// The segment counts: closed 2n, open 2n - 2, fewer than three points as given.
	const struct {
		int points;
		bool closed;
		const char *condition;
		Rect2 bounds;
	} cases[] = {
		{ 4, true, nullptr, Rect2(0, 0, 4, 2) },
		{ 4, false, nullptr, Rect2(0, 0, 4, 2) },
		{ 2, true, nullptr, Rect2(0, 0, 4, 0) },
		{ 1, true, "Condition \"p_shape.size() & 1\" is true.", Rect2(0, 0, 4, 0) },
		{ 0, true, nullptr, Rect2() },
	};
	for (const auto &c : cases) {
		PoolVector2Array pts;
		for (int i = 0; i < c.points; i++) {
			pts.push_back(square[i]);
		}
		ReportCapture capture;
		vs->canvas_occluder_polygon_set_shape(poly_a, pts, c.closed);
		EXPECT_EQ(capture.count(), c.condition ? 1u : 0u) << c.points;
		if (c.condition) {
			EXPECT_EQ(capture.last().condition, c.condition);
			// The check sits in the inner call that takes the finished segment list, so the report
			// carries that name and not the one called here.
			EXPECT_EQ(capture.last().function, "canvas_occluder_polygon_set_shape_as_lines");
		}
		EXPECT_EQ(a->bounds, c.bounds) << c.points << " " << c.closed;
	}

	// Moving to B leaves the occluder only among B's owners; freeing A then leaves it be.
	vs->canvas_light_occluder_set_polygon(occluder, poly_b);
	// Had the occluder stayed among A's owners, freeing A would clear a polygon handle that by now
	// names B.
	EXPECT_TRUE(a->owners.empty());
	vs->free(poly_a);
	EXPECT_EQ(occluder_of(occluder)->polygon, poly_b);
	vs->free(poly_b);
	// Freeing the polygon in use empties the occluder's handle but keeps the occluder, which is
	// freed separately.
	EXPECT_EQ(occluder_of(occluder)->polygon, RID());
	vs->free(occluder);
}

// The storage receives the segment list itself: closed shapes return to the first point.
TEST_F(CanvasServerTest, ClosedAndOpenShapesListTheirSegments) {
	const RID poly = vs->canvas_occluder_polygon_create();
	PoolVector2Array square;
	for (const Vector2 &p : { Vector2(0, 0), Vector2(4, 0), Vector2(4, 2), Vector2(0, 2) }) {
		square.push_back(p);
	}
	vs->canvas_occluder_polygon_set_shape(poly, square, true);
	// Copied, because the next call to set a shape overwrites the stored list.
	const std::vector<Vector2> closed = backend().storage.last_lines;
	// Four points closed give four segments of two entries each. The last one, entries 6 and 7,
	// runs from (0, 2) back to (0, 0).
	ASSERT_EQ(closed.size(), 8u);
	EXPECT_EQ(closed[1], Vector2(4, 0));
	EXPECT_EQ(closed[6], Vector2(0, 2));
	EXPECT_EQ(closed[7], Vector2(0, 0));
	vs->canvas_occluder_polygon_set_shape(poly, square, false);
	const std::vector<Vector2> open = backend().storage.last_lines;
	// Left open there are three segments, and the list ends with the one from (4, 2) to (0, 2).
	ASSERT_EQ(open.size(), 6u);
	EXPECT_EQ(open[4], Vector2(4, 2));
	EXPECT_EQ(open[5], Vector2(0, 2));
	vs->free(poly);
}

} // namespace
