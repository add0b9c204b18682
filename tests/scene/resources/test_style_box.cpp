/*
 * Exercises the style boxes at three depths: the values and signals of their setters, the commands
 * that draw leaves on a canvas item, and the raw triangles that build_triangles writes. A global
 * environment registers the classes with ClassDB before the first test, since some tests create
 * styles by class name and connect signals. The fixture reads the canvas server's own record of
 * the shared item, so a draw call can be checked without rendering a picture. The flat box tests
 * address vertices by position, which ties them to the order in which rings and corners are
 * emitted. The last test instead fills the triangles with cairo and compares the covered area with
 * cairo's own rounded rectangle.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/resources/style_test_support.h"
#include "tests/test_utils.h"

namespace {

typedef RasterizerCanvas::Item::CommandPolygon CommandPolygon;
typedef RasterizerCanvas::Item::CommandNinePatch CommandNinePatch;
typedef RasterizerCanvas::Item::CommandRect CommandRect;

// A style whose own margin is 3 on every side.
class StyleBoxOwnMargin : public StyleBoxEmpty {
	ZARVO_CLASS(StyleBoxOwnMargin, StyleBoxEmpty);

public:
	// get_margin asks for this value only while the stored default margin is below zero. A
	// constant 3 differs from both the stored 0 and the stored -0.5 used below, so the test can
	// tell which source answered.
	float get_style_margin(Margin p_margin) const override {
		(void)p_margin;
		return 3.0f;
	}
};

// googletest calls SetUp once, before the first test of the run, so the tests can count on the
// classes being registered.
class StyleBoxTestEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		// Base classes are registered before the classes derived from them: Texture before
		// ImageTexture, StyleBox before its four styles. Keep that order when adding a class.
		// StyleBox is registered as virtual, and the creators test expects that it cannot be
		// created by name.
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_virtual_class<StyleBox>();
		ClassDB::register_class<StyleBoxEmpty>();
		ClassDB::register_class<StyleBoxTexture>();
		ClassDB::register_class<StyleBoxFlat>();
		ClassDB::register_class<StyleBoxLine>();
		// The two helper classes come last because StyleBoxOwnMargin derives from StyleBoxEmpty,
		// which is registered above.
		StyleSignalLog::register_class_entry();
		StyleBoxOwnMargin::register_class_entry();
	}
};

// The variable exists so that its initialiser runs during static initialisation, ahead of main.
// googletest takes ownership of the environment, so nothing here may delete it.
const ::testing::Environment *const style_box_environment = ::testing::AddGlobalTestEnvironment(new StyleBoxTestEnvironment);

// Adds readers for the server-side record of the fixture's item; the tests draw into that item and
// then look at what was recorded.
class StyleBoxTest : public StyleTestBase {
protected:
	// Looks the item's handle up in the canvas server and counts its recorded commands. The lookup
	// result is used without a null check, so the item must still exist.
	int command_count() { return int(VSG::canvas->canvas_item_owner.getornull(item)->commands.size()); }

	// Returns the newest command of the item, or nullptr when it has none. The cast is unchecked:
	// the caller must name the command type that the draw call just added, and should read the
	// result before clearing the item.
	template <class T>
	const T *last() {
		VisualServerCanvas::Item *rec = VSG::canvas->canvas_item_owner.getornull(item);
		return rec->commands.empty() ? nullptr : static_cast<const T *>(rec->commands[rec->commands.size() - 1]);
	}

	// Emptying the item between cases makes last return nullptr if the next draw adds nothing,
	// instead of handing back the previous case's command.
	void clear_item() { vs->canvas_item_clear(item); }
};

// Covers the rule of get_margin: a stored default margin of zero or more wins, and a negative one
// falls back to the style's own margin.
TEST_F(StyleBoxTest, EmptyStyleMarginsFallBackOnlyBelowZero) {
	Ref<StyleBoxEmpty> empty = make<StyleBoxEmpty>();
	for (int side = 0; side < 4; side++) {
		// The stored value is -1, yet the margin reads 0, because the fallback for an empty style
		// is 0.
		EXPECT_EQ(empty->get_margin(Margin(side)), 0.0f);
		EXPECT_EQ(empty->get_default_margin(Margin(side)), -1.0f);
	}
	EXPECT_EQ(empty->get_minimum_size(), Size2(0, 0));
	EXPECT_EQ(empty->get_offset(), Point2(0, 0));
	EXPECT_EQ(empty->get_center_size(), Size2(0, 0));
	// changes runs the action and yields the number of change announcements the style made
	// meanwhile.
	EXPECT_EQ(changes(empty.ptr(), [&] { empty->set_default_margin(MARGIN_TOP, 4); }), 1);
	EXPECT_EQ(empty->get_margin(MARGIN_TOP), 4.0f);
	// The offset is made of the left and top margins, while the minimum size adds up opposite
	// sides. With only the top set to 4, both come out as (0, 4).
	EXPECT_EQ(empty->get_offset(), Point2(0, 4));
	EXPECT_EQ(empty->get_minimum_size(), Size2(0, 4));
	// The same value again is stored and announced again.
	EXPECT_EQ(changes(empty.ptr(), [&] { empty->set_default_margin(MARGIN_TOP, 4); }), 1);

	Ref<StyleBoxOwnMargin> own = make<StyleBoxOwnMargin>();
	EXPECT_EQ(own->get_margin(MARGIN_LEFT), 3.0f);
	// Zero is a real margin and not a sign for "unset", so the style's own 3 must not show. Any
	// value below zero, here -0.5, brings the 3 back.
	own->set_default_margin(MARGIN_LEFT, 0);
	EXPECT_EQ(own->get_margin(MARGIN_LEFT), 0.0f);
	own->set_default_margin(MARGIN_LEFT, -0.5f);
	EXPECT_EQ(own->get_margin(MARGIN_LEFT), 3.0f);

	// draw adds nothing; the mask answers true anywhere.
	empty->draw(item, Rect2(0, 0, 10, 10));
	EXPECT_EQ(command_count(), 0);
	// The point lies a million units outside a 1 by 1 rectangle, so a mask that looked at the
	// rectangle would answer false.
	EXPECT_TRUE(empty->test_mask(Point2(1e6, -1e6), Rect2(0, 0, 1, 1)));
	EXPECT_EQ(empty->get_current_item_drawn(), nullptr);
}

// Each row passes an enum value outside the allowed range and expects exactly one report, which
// names the called method, the checked expression and the limit. The limit is 4 for sides and
// corners and 3 for stretch modes.
TEST_F(StyleBoxTest, BadSidesAreIndexReportsUnderTheOperationsName) {
	Ref<StyleBoxFlat> flat = make<StyleBoxFlat>();
	Ref<StyleBoxTexture> tex = make<StyleBoxTexture>();
	struct Case {
		std::function<void()> action;
		const char *function;
		const char *condition;
	};
	// The getter rows check the returned value inside the action itself: after a refused index a
	// getter answers 0. The casts are needed to get values such as 4 or -1 into the enum types.
	const std::vector<Case> cases = {
		{ [&] { EXPECT_EQ(flat->get_margin(Margin(4)), 0.0f); }, "get_margin", "Index (int)p_margin = 4 is out of bounds (4 = 4)." },
		{ [&] { EXPECT_EQ(flat->get_margin(Margin(-1)), 0.0f); }, "get_margin", "Index (int)p_margin = -1 is out of bounds (4 = 4)." },
		{ [&] { EXPECT_EQ(flat->get_default_margin(Margin(4)), 0.0f); }, "get_default_margin", "Index (int)p_margin = 4 is out of bounds (4 = 4)." },
		{ [&] { flat->set_default_margin(Margin(4), 1); }, "set_default_margin", "Index (int)p_margin = 4 is out of bounds (4 = 4)." },
		{ [&] { flat->set_border_width(Margin(5), 1); }, "set_border_width", "Index (int)p_margin = 5 is out of bounds (4 = 4)." },
		{ [&] { EXPECT_EQ(flat->get_corner_radius(Corner(4)), 0); }, "get_corner_radius", "Index (int)p_corner = 4 is out of bounds (4 = 4)." },
		{ [&] { flat->set_expand_margin_size(Margin(4), 1); }, "set_expand_margin_size", "Index (int)p_expand_margin = 4 is out of bounds (4 = 4)." },
		{ [&] { EXPECT_EQ(flat->get_style_margin(Margin(4)), 0.0f); }, "get_style_margin", "Index (int)p_margin = 4 is out of bounds (4 = 4)." },
		{ [&] { tex->set_h_axis_stretch_mode(StyleBoxTexture::AxisStretchMode(3)); }, "set_h_axis_stretch_mode", "Index (int)p_mode = 3 is out of bounds (3 = 3)." },
		{ [&] { tex->set_v_axis_stretch_mode(StyleBoxTexture::AxisStretchMode(-1)); }, "set_v_axis_stretch_mode", "Index (int)p_mode = -1 is out of bounds (3 = 3)." },
		{ [&] { EXPECT_EQ(tex->get_expand_margin_size(Margin(4)), 0.0f); }, "get_expand_margin_size", "Index (int)p_expand_margin = 4 is out of bounds (4 = 4)." },
	};
	for (const Case &c : cases) {
		// A new capture for each row keeps the count to the reports of that row alone.
		ReportCapture capture;
		EXPECT_EQ(changes(flat.ptr(), c.action) + changes(tex.ptr(), [] {}), 0) << c.condition;
		// This has to stop the test when nothing was reported, because the lines below read the
		// last report.
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().function, c.function);
		// Joining the two fields makes the check independent of how the report splits its text
		// between condition and message.
		EXPECT_EQ(capture.last().condition + capture.last().message, c.condition);
		EXPECT_EQ(capture.last().file, "scene/resources/style_box.cpp");
	}
	// The refused mode 3 was not stored, so the horizontal mode is still the default. A valid mode
	// then goes through the same setter.
	EXPECT_EQ(tex->get_h_axis_stretch_mode(), StyleBoxTexture::AXIS_STRETCH_MODE_STRETCH);
	tex->set_h_axis_stretch_mode(StyleBoxTexture::AXIS_STRETCH_MODE_TILE_FIT);
	EXPECT_EQ(tex->get_h_axis_stretch_mode(), StyleBoxTexture::AXIS_STRETCH_MODE_TILE_FIT);
}

// Builds each style by class name and reads its properties by name, the way a loader or script
// would reach them. It also checks that all four styles are saved under the shared name StyleBox
// while get_class keeps the concrete one.
TEST_F(StyleBoxTest, CreatorsBuildTheDocumentedDefaultsAndSaveAsStyleBox) {
	// The value is a Variant so that one table can hold numbers, colours, vectors, rectangles and
	// null objects.
	struct Expect {
		const char *cls;
		const char *property;
		Variant value;
	};
	const std::vector<Expect> expects = {
		{ "StyleBoxEmpty", "content_margin_left", -1.0f },
		{ "StyleBoxLine", "content_margin_bottom", -1.0f },
		{ "StyleBoxLine", "color", Color(0, 0, 0, 1) },
		{ "StyleBoxLine", "thickness", 1 },
		{ "StyleBoxLine", "vertical", false },
		{ "StyleBoxLine", "grow_begin", 1.0f },
		{ "StyleBoxLine", "grow_end", 1.0f },
		{ "StyleBoxFlat", "bg_color", Color(0.6f, 0.6f, 0.6f, 1) },
		{ "StyleBoxFlat", "shadow_color", Color(0, 0, 0, 0.6f) },
		{ "StyleBoxFlat", "border_color", Color(0.8f, 0.8f, 0.8f, 1) },
		{ "StyleBoxFlat", "border_width_top", 0 },
		{ "StyleBoxFlat", "expand_margin_right", 0.0f },
		{ "StyleBoxFlat", "corner_radius_bottom_left", 0 },
		{ "StyleBoxFlat", "draw_center", true },
		{ "StyleBoxFlat", "border_blend", false },
		{ "StyleBoxFlat", "anti_aliasing", true },
		{ "StyleBoxFlat", "corner_detail", 8 },
		{ "StyleBoxFlat", "shadow_size", 0 },
		{ "StyleBoxFlat", "shadow_offset", Vector2(0, 0) },
		{ "StyleBoxFlat", "anti_aliasing_size", 1 },
		{ "StyleBoxTexture", "margin_left", 0.0f },
		{ "StyleBoxTexture", "expand_margin_bottom", 0.0f },
		{ "StyleBoxTexture", "region_rect", Rect2() },
		{ "StyleBoxTexture", "texture", Variant(static_cast<Object *>(nullptr)) },
		{ "StyleBoxTexture", "normal_map", Variant(static_cast<Object *>(nullptr)) },
		{ "StyleBoxTexture", "draw_center", true },
		{ "StyleBoxTexture", "modulate_color", Color(1, 1, 1, 1) },
		{ "StyleBoxTexture", "axis_stretch_vertical", 0 },
	};
	for (const Expect &e : expects) {
		// instance returns a plain Object pointer. Passing it through a Variant into a Ref gives
		// the new object an owner for this pass of the loop.
		Ref<Resource> style = Ref<Resource>::from_variant(Variant(ClassDB::instance(e.cls)));
		ASSERT_TRUE(style.is_valid()) << e.cls;
		// The flag separates a property that exists from an unknown name. That matters for the
		// texture and normal_map rows, whose expected value is itself a null object.
		bool valid = false;
		EXPECT_EQ(style->get(e.property, &valid), e.value) << e.cls << "." << e.property;
		EXPECT_TRUE(valid) << e.cls << "." << e.property;
		EXPECT_EQ(style->get_class(), e.cls);
		EXPECT_EQ(style->get_saved_class(), "StyleBox");
		EXPECT_TRUE(style->is_class("StyleBox"));
	}
	EXPECT_FALSE(ClassDB::can_instance("StyleBox"));
	Ref<StyleBoxLine> line = make<StyleBoxLine>();
	// The extension is given in two places, by the resource itself and by the list ClassDB keeps
	// for the class, and both must say the same.
	EXPECT_EQ(line->base_extension(), "stylebox");
	List<String> extensions;
	ClassDB::get_extensions_for_class("StyleBox", &extensions);
	EXPECT_NE(extensions.find("stylebox"), nullptr);
}

// Follows one texture style through its life: no texture, a texture with its region and signals,
// margins, the nine-patch command, a normal map, and no texture again.
TEST_F(StyleBoxTest, TextureStyleRegionSignalsMarginsAndNinePatch) {
	Ref<StyleBoxTexture> style = make<StyleBoxTexture>();
	// Without a texture there is nothing to draw and the centre has no size, so no command is
	// added.
	style->draw(item, Rect2(0, 0, 10, 10));
	EXPECT_EQ(command_count(), 0);
	EXPECT_EQ(style->get_center_size(), Size2(0, 0));

	// The log stores signal names in the order they arrive, which lets the test check order as
	// well as number.
	StyleSignalLog log;
	style->connect("changed", &log, "on_changed");
	style->connect("texture_changed", &log, "on_texture_changed");
	Ref<ImageTexture> image = texture(64, 32);
	style->set_texture(image);
	// Setting a texture resets the region to the whole image, here 64 by 32. The specific signal
	// texture_changed comes before the general changed.
	EXPECT_EQ(style->get_region_rect(), Rect2(0, 0, 64, 32));
	EXPECT_EQ(log.seen, std::vector<std::string>({ "texture_changed", "changed" }));
	log.seen.clear();
	// These three setters compare with the current value and stay silent when nothing changes.
	style->set_texture(image);
	style->set_region_rect(Rect2(0, 0, 64, 32));
	style->set_modulate(Color(1, 1, 1, 1));
	EXPECT_TRUE(log.seen.empty());
	// The region really changes and gives one signal. set_draw_center does not compare, so it
	// announces even though the value was true already, which makes two entries.
	style->set_region_rect(Rect2(0, 0, 64, 31));
	style->set_draw_center(true);
	EXPECT_EQ(log.seen.size(), 2u);
	// Puts the full region back, because the centre sizes and the patch source below are worked
	// out from 64 by 32.
	style->set_region_rect(Rect2(0, 0, 64, 32));

	style->set_margin_size(MARGIN_LEFT, 4);
	style->set_margin_size(MARGIN_TOP, 6);
	style->set_margin_size(MARGIN_RIGHT, 4);
	style->set_margin_size(MARGIN_BOTTOM, 6);
	// The default margins are still negative, so the texture margins count: 4 + 4 wide and 6 + 6
	// high. The centre is what remains of the region, 64 - 8 = 56 by 32 - 12 = 20.
	EXPECT_EQ(style->get_minimum_size(), Size2(8, 12));
	EXPECT_EQ(style->get_center_size(), Size2(56, 20));
	for (int side = 0; side < 4; side++) {
		style->set_default_margin(Margin(side), 10);
	}
	// Now the default margins of 10 take over: 64 - 20 = 44 and 32 - 20 = 12.
	EXPECT_EQ(style->get_center_size(), Size2(44, 12));

	style->set_expand_margin_size_individual(2, 3, 4, 5);
	// The arguments are left, top, right, bottom. The origin moves to (10 - 2, 10 - 3) and the
	// size grows to 100 + 2 + 4 by 50 + 3 + 5.
	EXPECT_EQ(style->draw_area(Rect2(10, 10, 100, 50)), Rect2(8, 7, 106, 58));
	style->set_h_axis_stretch_mode(StyleBoxTexture::AXIS_STRETCH_MODE_TILE);
	style->draw(item, Rect2(10, 10, 100, 50));
	const CommandNinePatch *patch = last<CommandNinePatch>();
	ASSERT_NE(patch, nullptr);
	EXPECT_EQ(patch->rect, Rect2(8, 7, 106, 58));
	EXPECT_EQ(patch->source, Rect2(0, 0, 64, 32));
	EXPECT_EQ(patch->texture, image->get_rid());
	// The patch is cut by the texture margins 4 and 6, in the order left, top, right, bottom. The
	// default margins of 10 set above must not reach it.
	EXPECT_EQ(patch->margin[0], 4.0f);
	EXPECT_EQ(patch->margin[1], 6.0f);
	EXPECT_EQ(patch->margin[2], 4.0f);
	EXPECT_EQ(patch->margin[3], 6.0f);
	EXPECT_EQ(patch->axis_x, 1);
	EXPECT_EQ(patch->axis_y, 0);
	EXPECT_FALSE(patch->normal_map.is_valid());

	Ref<ImageTexture> normal = texture(8, 8);
	style->set_normal_map(normal);
	style->draw(item, Rect2(10, 10, 100, 50));
	// The second draw adds a new command and leaves the first one as it was, so the newest command
	// is the one that carries the normal map.
	EXPECT_EQ(last<CommandNinePatch>()->normal_map, normal->get_rid());

	// A new texture (or none) resets the region.
	log.seen.clear();
	style->set_texture(Ref<Texture>());
	EXPECT_EQ(style->get_region_rect(), Rect2());
	EXPECT_EQ(log.seen, std::vector<std::string>({ "texture_changed", "changed" }));
	// log is declared after style and is therefore destroyed first. Disconnecting keeps the style
	// from holding connections to an object that is gone.
	style->disconnect("changed", &log, "on_changed");
	style->disconnect("texture_changed", &log, "on_texture_changed");
}

// Checks ownership through the instance ID, which can be looked up in ObjectDB without keeping the
// texture alive.
TEST_F(StyleBoxTest, TextureStyleReleasesItsTexturesWhenDropped) {
	Ref<StyleBoxTexture> style = make<StyleBoxTexture>();
	Ref<ImageTexture> image = texture(4, 4);
	const ObjectID id = image->get_instance_id();
	style->set_texture(image);
	style->set_normal_map(texture(4, 4));
	// After this the style holds the last reference, so the image must survive here and disappear
	// once the style is dropped.
	image.unref();
	EXPECT_NE(ObjectDB::get_instance(id), nullptr);
	style.unref();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST_F(StyleBoxTest, FlatDefaultBoxIsOneFilledRing) {
	Ref<StyleBoxFlat> style = make<StyleBoxFlat>();
	style->draw(item, Rect2(0, 0, 100, 40));
	ASSERT_EQ(command_count(), 1);
	const CommandPolygon *poly = last<CommandPolygon>();
	// A square corner is built in a single step even though corner_detail is 8 by default. Four
	// corners with 2 points each, and an inner and an outer vertex for each point, make 16.
	ASSERT_EQ(poly->points.size(), 16);
	// The ring has 16 triangles, which take 48 indices, and the fill has 8 more, which take 24.
	EXPECT_EQ(poly->indices.size(), 72);
	EXPECT_EQ(poly->uvs.size(), 16);
	for (int i = 0; i < poly->colors.size(); i++) {
		EXPECT_EQ(poly->colors[i], Color(0.6f, 0.6f, 0.6f, 1.0f));
	}
	// The ring's indices (i, i + 2, i + 1) come first, then the fill.
	EXPECT_EQ(poly->indices[0], 0);
	EXPECT_EQ(poly->indices[1], 2);
	EXPECT_EQ(poly->indices[2], 1);
	// The last ring triangle starts at vertex 15 and wraps round to the beginning: 17 becomes 1
	// and 16 becomes 0.
	EXPECT_EQ(poly->indices[45], 15);
	EXPECT_EQ(poly->indices[46], 1);
	EXPECT_EQ(poly->indices[47], 0);
	// The fill begins at index 48 and uses even vertices, which are the inner ones of the ring.
	EXPECT_EQ(poly->indices[48], 0);
	EXPECT_EQ(poly->indices[49], 12);
	EXPECT_EQ(poly->indices[50], 2);
	// Vertices start at the left end of the top-left corner; UVs span the rectangle.
	EXPECT_EQ(poly->points[0], Vector2(0, 0));
	EXPECT_EQ(poly->uvs[0], Vector2(0, 0));
	// The polygon's own flag stays off although anti_aliasing is on by default; a flat box gets
	// its soft edge from extra triangles instead.
	EXPECT_FALSE(poly->antialiased);
	EXPECT_EQ(poly->count, 72);
}

TEST_F(StyleBoxTest, FlatDrawsNothingWithoutPartsOrArea) {
	Ref<StyleBoxFlat> style = make<StyleBoxFlat>();
	StyleBoxFlat::Triangles out;
	// A width this close to zero counts as no area, so the output must stay empty.
	style->build_triangles(Rect2(0, 0, 0.000001f, 40), out);
	EXPECT_TRUE(out.vertices.empty());
	// The two margins cancel out, 0 + 2 - 2, so the drawn box is still without width.
	style->set_expand_margin_size(MARGIN_LEFT, 2);
	style->set_expand_margin_size(MARGIN_RIGHT, -2);
	style->draw(item, Rect2(0, 0, 0, 40));
	EXPECT_EQ(command_count(), 0);
	style->set_expand_margin_size_all(0);
	// The area is fine now, but with no centre, no border and no shadow there is no part left to
	// draw. A negative shadow size further down counts as no shadow.
	style->set_draw_center(false);
	style->draw(item, Rect2(0, 0, 100, 40));
	EXPECT_EQ(command_count(), 0);
	style->set_shadow_size(-3);
	style->draw(item, Rect2(0, 0, 100, 40));
	EXPECT_EQ(command_count(), 0);
}

TEST_F(StyleBoxTest, FlatFitsRadiiAndBordersIntoTheRectangle) {
	Ref<StyleBoxFlat> style = make<StyleBoxFlat>();
	// Two radii of 40 need 80 of the 50 available in height, so the radii are scaled down to 25.
	style->set_corner_radius_all(40);
	style->set_anti_aliased(false);
	StyleBoxFlat::Triangles out;
	style->build_triangles(Rect2(0, 0, 100, 50), out);
	// One filled ring of 8 steps a corner; its top-left arc ends on the top edge at the
	// fitted radius, the top-right one starts there from the right.
	ASSERT_EQ(out.vertices.size(), 8 * 9);
	// Point n of a ring has its inner vertex at 2n and its outer vertex at 2n + 1. Points 0 to 8
	// belong to the top-left corner, so this is the outer end of its arc, and point 9 starts the
	// top-right corner at 100 - 25 = 75.
	EXPECT_FLOAT_EQ(out.vertices[2 * 8 + 1].x, 25.0f);
	EXPECT_FLOAT_EQ(out.vertices[2 * 8 + 1].y, 0.0f);
	EXPECT_FLOAT_EQ(out.vertices[2 * 9 + 1].x, 75.0f);
	EXPECT_FLOAT_EQ(out.vertices[1].y, 25.0f);

	// Top and bottom widths 8 in a 10 high box are fitted to 5 each: the border's inner
	// edge sits at y = 5 at the top-left and the bottom-left corners.
	Ref<StyleBoxFlat> bordered = make<StyleBoxFlat>();
	bordered->set_border_width(MARGIN_TOP, 8);
	bordered->set_border_width(MARGIN_BOTTOM, 8);
	// With the centre off only the border ring remains, hence 16 vertices and 48 indices without
	// any fill.
	bordered->set_draw_center(false);
	StyleBoxFlat::Triangles ring;
	bordered->build_triangles(Rect2(0, 0, 10, 10), ring);
	ASSERT_EQ(ring.vertices.size(), 16);
	EXPECT_EQ(ring.vertices[0], Vector2(0, 5));
	// With one step a corner, each corner takes 4 vertices, so 12 starts the bottom-left one. Its
	// inner edge is at 10 - 5 = 5, and x stays 0 because the left border has no width.
	EXPECT_EQ(ring.vertices[12], Vector2(0, 5));
	EXPECT_EQ(ring.vertices[1], Vector2(0, 0));
	EXPECT_EQ(ring.vertices[13], Vector2(0, 10));
	EXPECT_EQ(ring.indices.size(), 48);
	EXPECT_EQ(ring.colors[0], Color(0.8f, 0.8f, 0.8f, 1));
}

TEST_F(StyleBoxTest, FlatSettersTruncateAndClamp) {
	Ref<StyleBoxFlat> style = make<StyleBoxFlat>();
	style->set_expand_margin_size(MARGIN_LEFT, 2.7f);
	EXPECT_EQ(style->get_expand_margin_size(MARGIN_LEFT), 2.0f);
	// Conversion drops the fraction towards zero, so -1.5 becomes -1; rounding down would give -2.
	style->set_expand_margin_size_all(-1.5f);
	for (int side = 0; side < 4; side++) {
		EXPECT_EQ(style->get_expand_margin_size(Margin(side)), -1.0f);
	}
	// A value too large for an int is held at INT_MAX instead of overflowing in the conversion.
	style->set_expand_margin_size(MARGIN_TOP, 1e20f);
	EXPECT_EQ(style->get_expand_margin_size(MARGIN_TOP), float(INT_MAX));
	// Each pair is the value given and the value kept. The feather size stays within 1 to 5 and
	// the corner detail further down within 1 to 20.
	const std::vector<std::pair<int, int>> aa = { { 0, 1 }, { 9, 5 }, { 3, 3 } };
	for (const auto &c : aa) {
		style->set_aa_size(c.first);
		EXPECT_EQ(style->get_aa_size(), c.second);
	}
	const std::vector<std::pair<int, int>> detail = { { 0, 1 }, { 25, 20 }, { 12, 12 } };
	for (const auto &c : detail) {
		style->set_corner_detail(c.first);
		EXPECT_EQ(style->get_corner_detail(), c.second);
	}
	style->set_border_width(MARGIN_LEFT, 3);
	style->set_border_width(MARGIN_TOP, 1);
	style->set_border_width(MARGIN_RIGHT, 4);
	style->set_border_width(MARGIN_BOTTOM, 2);
	EXPECT_EQ(style->get_border_width_min(), 1);
	style->set_default_margin(MARGIN_LEFT, -1);
	// The right side has no default margin of its own, so the border width of 4 serves as the
	// margin.
	EXPECT_EQ(style->get_margin(MARGIN_RIGHT), 4.0f);
	// The size is 0 already, yet the setter announces once more: this one does not compare.
	EXPECT_EQ(changes(style.ptr(), [&] { style->set_shadow_size(0); }), 1);
}

TEST_F(StyleBoxTest, FlatDrawAreaCoversExpandMarginsAndShadow) {
	Ref<StyleBoxFlat> style = make<StyleBoxFlat>();
	style->set_shadow_size(10);
	style->set_shadow_offset(Vector2(5, 5));
	// The shadow is the box grown by 10 on each side and moved by 5, from (-5, -5) to (115, 65).
	// It encloses the box, so it alone decides the area.
	EXPECT_EQ(style->draw_area(Rect2(0, 0, 100, 50)), Rect2(-5, -5, 120, 70));
	style->set_shadow_size(-5);
	EXPECT_EQ(style->draw_area(Rect2(0, 0, 100, 50)), Rect2(0, 0, 100, 50));
	style->set_expand_margin_size_individual(1, 2, 3, 4);
	EXPECT_EQ(style->draw_area(Rect2(0, 0, 100, 50)), Rect2(-1, -2, 104, 56));
	style->set_shadow_size(2);
	style->set_shadow_offset(Vector2(-10, 0));
	// The expanded box spans x from -1 to 103 and y from -2 to 54. Grown by 2 and moved by -10,
	// the shadow spans x from -13 to 95 and y from -4 to 56. Their union is 116 by 60 at (-13,
	// -4).
	EXPECT_EQ(style->draw_area(Rect2(0, 0, 100, 50)), Rect2(-13, -4, 116, 60));

	// A shadowed box draws the shadow ring and its fill before the box itself.
	StyleBoxFlat::Triangles out;
	style->build_triangles(Rect2(0, 0, 100, 50), out);
	ASSERT_EQ(out.vertices.size(), 48);
	EXPECT_EQ(out.colors[0], Color(0, 0, 0, 0.6f));
	// The outer edge keeps the shadow colour with alpha 0, so the shadow fades outwards.
	EXPECT_EQ(out.colors[1], Color(0, 0, 0, 0));
	// The shadow's corners are rounded by its size even on a square box.
	EXPECT_EQ(out.vertices[1], Vector2(-13, -2));
	// The corner goes from (-13, -2) to (-11, -4) in one step, a radius of 2 around the shadow's
	// corner.
	EXPECT_EQ(out.vertices[3], Vector2(-11, -4));
	EXPECT_EQ(out.colors[32], Color(0.6f, 0.6f, 0.6f, 1));
}

TEST_F(StyleBoxTest, FlatFeathersOnlyRoundedAntiAliasedBoxes) {
	Ref<StyleBoxFlat> style = make<StyleBoxFlat>();
	style->set_border_width_all(3);
	style->set_aa_size(2);
	StyleBoxFlat::Triangles square;
	style->build_triangles(Rect2(0, 0, 100, 40), square);
	// No radius: border ring and centre only, whatever anti_aliasing says.
	EXPECT_EQ(square.vertices.size(), 32);

	style->set_corner_radius(CORNER_TOP_LEFT, 6);
	// One step a corner keeps each ring at 16 vertices, so ring n starts at vertex 16 * n. The
	// offsets 16 and 64 below depend on it.
	style->set_corner_detail(1);
	StyleBoxFlat::Triangles rounded;
	style->build_triangles(Rect2(0, 0, 100, 40), rounded);
	// Border ring, inner fill, fill feather, inner and outer border feathers.
	ASSERT_EQ(rounded.vertices.size(), 5 * 16);
	// The border steps in by 1.5 on every bordered side; the outer feather ends on the
	// style rectangle; the UVs span the style rectangle grown by 1.5.
	EXPECT_FLOAT_EQ(rounded.vertices[1].x, 1.5f);
	EXPECT_FLOAT_EQ(rounded.vertices[64 + 1].x, 0.0f);
	// Growing by 1.5 on both sides makes the width 103, and x = 0 lies 1.5 into it.
	EXPECT_FLOAT_EQ(rounded.uvs[64 + 1].x, 1.5f / 103.0f);
	// The inner fill stops 1 pixel (the feather, truncated) inside the border's inner edge.
	EXPECT_FLOAT_EQ(rounded.vertices[16 + 5].y, 3.0f + 1.0f);
}

// With blending on, the inner edge of the border takes the centre's colour and the outer edge the
// border colour, so the ring itself forms the gradient.
TEST_F(StyleBoxTest, FlatBlendedBorderFadesIntoTheCentre) {
	Ref<StyleBoxFlat> style = make<StyleBoxFlat>();
	style->set_border_width_all(2);
	style->set_border_blend(true);
	style->set_corner_radius_all(4);
	style->set_corner_detail(1);
	style->set_bg_color(Color(0, 0, 1, 1));
	style->set_border_color(Color(1, 0, 0, 1));
	StyleBoxFlat::Triangles out;
	style->build_triangles(Rect2(0, 0, 50, 20), out);
	// Border ring, then the centre before the feathers, then the outer border feather.
	ASSERT_EQ(out.vertices.size(), 3 * 16);
	EXPECT_EQ(out.colors[0], Color(0, 0, 1, 1));
	EXPECT_EQ(out.colors[1], Color(1, 0, 0, 1));
	EXPECT_EQ(out.colors[16], Color(0, 0, 1, 1));
	EXPECT_EQ(out.colors[33], Color(1, 0, 0, 0));

	// Without a centre there is nothing to blend into, so the inner edge fades to the border
	// colour at alpha 0.
	style->set_draw_center(false);
	StyleBoxFlat::Triangles hollow;
	style->build_triangles(Rect2(0, 0, 50, 20), hollow);
	EXPECT_EQ(hollow.colors[0], Color(1, 0, 0, 0));
}

TEST_F(StyleBoxTest, LineStyleTruncatesAndSplitsItsThickness) {
	struct Case {
		bool vertical;
		float grow;
		Rect2 rect;
		Rect2 line;
	};
	// The rectangle is truncated first, then the grow values are applied and the result is
	// truncated again. Row one: x is 10 - 1 = 9 and the width 100 + 1 + 1 = 102. Last row: -3.7
	// becomes -3, then -3.5, then -3, and the width is 10 + 0.5 + 0.5 = 11.
	const std::vector<Case> cases = {
		{ false, 1, Rect2(10.7f, 20.2f, 100.9f, 30), Rect2(9, 20, 102, 1) },
		{ true, 1, Rect2(10.7f, 20.2f, 100.9f, 30), Rect2(10, 19, 1, 32) },
		{ false, -5, Rect2(0, 0, 100, 10), Rect2(5, 0, 90, 1) },
		{ false, 0.5f, Rect2(-3.7f, 0, 10, 10), Rect2(-3, 0, 11, 1) },
	};
	Ref<StyleBoxLine> line = make<StyleBoxLine>();
	for (const Case &c : cases) {
		line->set_vertical(c.vertical);
		line->set_grow_begin(c.grow);
		line->set_grow_end(c.grow);
		line->draw(item, c.rect);
		const CommandRect *cmd = last<CommandRect>();
		ASSERT_NE(cmd, nullptr);
		EXPECT_EQ(cmd->rect, c.line) << c.rect.position.x;
		EXPECT_EQ(cmd->modulate, Color(0, 0, 0, 1));
		clear_item();
	}

	line->set_thickness(4);
	line->set_vertical(false);
	EXPECT_EQ(line->get_minimum_size(), Size2(0, 4));
	// The thickness is shared by the two sides across the line, so a horizontal line of 4 has 2
	// above and 2 below and nothing at its ends.
	EXPECT_EQ(line->get_margin(MARGIN_TOP), 2.0f);
	EXPECT_EQ(line->get_margin(MARGIN_LEFT), 0.0f);
	line->set_vertical(true);
	EXPECT_EQ(line->get_minimum_size(), Size2(4, 0));
	line->set_thickness(3);
	// The halves are not rounded to whole numbers: 3 gives 1.5 on each side.
	EXPECT_EQ(line->get_margin(MARGIN_RIGHT), 1.5f);
	line->set_thickness(50);
	EXPECT_EQ(line->get_thickness(), 50);
	{
		ReportCapture capture;
		EXPECT_EQ(line->get_style_margin(Margin(7)), 0.0f);
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(changes(line.ptr(), [&] { line->set_thickness(50); }), 1);
}

// cairo fills our triangles on one surface and draws its own rounded rectangle on
// another; the covered areas must agree.
double coverage(cairo_surface_t *p_surface) {
	// cairo requires a flush before its pixel memory is read directly, since drawing may still be
	// pending.
	cairo_surface_flush(p_surface);
	const unsigned char *data = cairo_image_surface_get_data(p_surface);
	// Rows can be padded, so a row begins at y times the stride and not at y times the width.
	const int stride = cairo_image_surface_get_stride(p_surface);
	const int width = cairo_image_surface_get_width(p_surface);
	const int height = cairo_image_surface_get_height(p_surface);
	double sum = 0;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			// An A8 surface has one alpha byte a pixel. Dividing by 255 makes a full pixel count
			// as 1 and a partly covered edge pixel as its share.
			sum += data[y * stride + x] / 255.0;
		}
	}
	return sum;
}

TEST_F(StyleBoxTest, FlatRoundedBoxCoversWhatCairosRoundedRectangleCovers) {
	// The radii are listed as top-left, top-right, bottom-right, bottom-left, the order in which
	// the setter and the cairo arcs below take them.
	struct Case {
		float width, height;
		int radii[4];
		int detail;
	};
	const std::vector<Case> cases = {
		{ 200, 60, { 12, 12, 12, 12 }, 8 },
		{ 120, 80, { 30, 5, 20, 0 }, 12 },
		{ 100, 50, { 40, 40, 40, 40 }, 20 },
	};
	// Four pixels for each unit lower the error from whole-pixel edges. Both surfaces use it, so
	// it cancels out in the ratio.
	const int scale = 4;
	for (const Case &c : cases) {
		Ref<StyleBoxFlat> style = make<StyleBoxFlat>();
		style->set_corner_radius_individual(c.radii[0], c.radii[1], c.radii[2], c.radii[3]);
		style->set_corner_detail(c.detail);
		// The fill below ignores vertex colours, so the see-through feather triangles would count
		// as solid and enlarge the area.
		style->set_anti_aliased(false);
		StyleBoxFlat::Triangles out;
		style->build_triangles(Rect2(10, 10, c.width, c.height), out);
		ASSERT_FALSE(out.vertices.empty());

		const int w = int(c.width + 20) * scale;
		const int h = int(c.height + 20) * scale;
		cairo_surface_t *ours = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
		cairo_t *cr = cairo_create(ours);
		cairo_scale(cr, scale, scale);
		// Without this, two triangles that each half cover a pixel on their shared edge would
		// blend to 0.75 instead of 1, and thin seams would lower the sum.
		cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
		for (int i = 0; i + 2 < out.indices.size(); i += 3) {
			const Vector2 &a = out.vertices[out.indices[i]];
			const Vector2 &b = out.vertices[out.indices[i + 1]];
			const Vector2 &d = out.vertices[out.indices[i + 2]];
			cairo_move_to(cr, a.x, a.y);
			cairo_line_to(cr, b.x, b.y);
			cairo_line_to(cr, d.x, d.y);
			cairo_close_path(cr);
			// Each triangle is filled by itself, so the winding does not matter, and a pixel hit
			// twice stays at full alpha and is counted once.
			cairo_fill(cr);
		}
		cairo_destroy(cr);

		// The same radii as the box fitted them: in these cases none needs fitting except
		// the last, whose radii 40 in a 50 high box become 25.
		cairo_surface_t *theirs = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
		cr = cairo_create(theirs);
		cairo_scale(cr, scale, scale);
		double r[4];
		for (int k = 0; k < 4; k++) {
			r[k] = std::min(double(c.radii[k]), c.height / 2.0);
		}
		const double x = 10, y = 10, cw = c.width, ch = c.height;
		cairo_new_sub_path(cr);
		// cairo angles turn from +x towards +y, so the arcs go clockwise on screen from the
		// top-right corner. Each arc call first draws a line from the end of the previous one, and
		// these lines are the straight edges.
		cairo_arc(cr, x + cw - r[1], y + r[1], r[1], -M_PI / 2, 0);
		cairo_arc(cr, x + cw - r[2], y + ch - r[2], r[2], 0, M_PI / 2);
		cairo_arc(cr, x + r[3], y + ch - r[3], r[3], M_PI / 2, M_PI);
		cairo_arc(cr, x + r[0], y + r[0], r[0], M_PI, 3 * M_PI / 2);
		cairo_close_path(cr);
		cairo_fill(cr);
		cairo_destroy(cr);

		const double a = coverage(ours);
		const double b = coverage(theirs);
		// Chords lie slightly inside the arc, so an exact match is impossible. For radius 12 in 8
		// steps a corner loses about 0.7 of its 113 units, far below the half percent allowed
		// here.
		EXPECT_NEAR(a / b, 1.0, 0.005) << c.width << "x" << c.height << ": " << a << " against " << b;
		cairo_surface_destroy(ours);
		cairo_surface_destroy(theirs);
	}
}

} // namespace
