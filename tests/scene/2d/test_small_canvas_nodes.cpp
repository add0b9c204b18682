// Small 2D nodes: the back buffer copy's modes, the Y sort mark and the position
// marker's gizmo extent kept in metadata.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "scene/2d/back_buffer_copy.h"
#include "scene/2d/position_2d.h"
#include "scene/2d/y_sort.h"
#include "scene/resources/world_2d.h"
#include "tests/scene/2d/canvas_geometry_test_support.h"
#include "tests/scene/2d/canvas_item_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

// Counts "changed" emissions of a resource.
class ChangedCounter : public Object {
	ZARVO_CLASS(ChangedCounter, Object);

protected:
	// Signals reach the method by its name, so it has to be bound. Some tests connect it to
	// signals other than "changed".
	static void register_methods() { ClassDB::bind_method("on_changed", &ChangedCounter::on_changed); }

public:
	int count = 0;
	void on_changed() { count++; }
};

// Most tests here empty vs->calls, act on a node and compare the text lines recorded since.
// vs->with() picks lines by part of a call's name, so a short name can gather several different
// calls.
class SmallCanvasNodeTest : public CanvasItemFixture {
protected:
	// The counter's class entry lives for the run; made here, it is not counted as a leak.
	static void SetUpTestSuite() {
		ClassDB::register_class<ChangedCounter>();
		ClassDB::register_class<ProbeTexture>();
	}
};

TEST_F(SmallCanvasNodeTest, BackBufferCopySendsItsModeEveryTime) {
	// Emptied before the node is made, because the constructor already sends a line that the test
	// expects.
	vs->calls.clear();
	BackBufferCopy *copy = make_node<BackBufferCopy>("copy");
	EXPECT_EQ(copy->get_rect(), Rect2(-100, -100, 200, 200));
	EXPECT_EQ(copy->get_copy_mode(), 1);
	EXPECT_EQ(copy->get_local_rect(), Rect2(-100, -100, 200, 200));
	copy->set_copy_mode(BackBufferCopy::COPY_MODE_VIEWPORT);
	copy->set_rect(Rect2(1, 2, 3, 4)); // Stored, but the whole screen stays copied.
	copy->set_copy_mode(BackBufferCopy::COPY_MODE_DISABLED);
	copy->set_copy_mode(7); // Stored; nothing sent.
	EXPECT_EQ(copy->get_copy_mode(), 7);
	copy->set_copy_mode(BackBufferCopy::COPY_MODE_RECT);
	// In order: the constructor's default rectangle, viewport mode, the rectangle set during
	// viewport mode, disabled mode, and the stored rectangle once rectangle mode returns. True
	// with an empty rectangle stands for the whole screen. Mode 7 leaves no line.
	EXPECT_EQ(vs->with("canvas_item_set_copy_to_backbuffer"),
			(Lines{ "canvas_item_set_copy_to_backbuffer true [(-100 -100) (200 200)]",
					"canvas_item_set_copy_to_backbuffer true [(0 0) (0 0)]", "canvas_item_set_copy_to_backbuffer true [(0 0) (0 0)]",
					"canvas_item_set_copy_to_backbuffer false [(0 0) (0 0)]",
					"canvas_item_set_copy_to_backbuffer true [(1 2) (3 4)]" }));
	free_object(copy);
}

TEST_F(SmallCanvasNodeTest, YSortMarksItsItemFromTheStart) {
	vs->calls.clear();
	YSort *sort = make_node<YSort>("sort");
	EXPECT_TRUE(sort->is_sort_enabled());
	sort->set_sort_enabled(false);
	sort->set_sort_enabled(true);
	sort->set_sort_enabled(true);
	const std::string item = CanvasItemCallLog::str(sort->get_canvas_item());
	// The first line comes from the constructor. The last two are equal because the setter does
	// not compare with the old value.
	EXPECT_EQ(vs->with("canvas_item_set_sort_children_by_y"),
			(Lines{ "canvas_item_set_sort_children_by_y " + item + " true", "canvas_item_set_sort_children_by_y " + item + " false",
					"canvas_item_set_sort_children_by_y " + item + " true", "canvas_item_set_sort_children_by_y " + item + " true" }));
	free_object(sort);
}

TEST_F(SmallCanvasNodeTest, PositionMarkerKeepsOnlyAChangedExtent) {
	Position2D *marker = make_node<Position2D>("marker");
	// 10 is the fallback when no metadata is present, so a fresh marker carries none.
	EXPECT_EQ(marker->_get_gizmo_extents(), 10.0f);
	EXPECT_FALSE(marker->has_meta("_gizmo_extents_"));
	marker->_set_gizmo_extents(5.0f);
	EXPECT_TRUE(marker->has_meta("_gizmo_extents_"));
	EXPECT_EQ(marker->get_meta("_gizmo_extents_").get_type(), Variant::REAL);
	EXPECT_EQ(marker->_get_gizmo_extents(), 5.0f);
	// Setting the default again erases the entry instead of storing 10.
	marker->_set_gizmo_extents(10.0f);
	EXPECT_FALSE(marker->has_meta("_gizmo_extents_"));
	// Entering the tree redraws it, and it draws nothing.
	root->add_child(marker);
	vs->calls.clear();
	queue->flush();
	// One clear shows that the redraw did run, so the missing draw calls below mean something.
	EXPECT_EQ(vs->with("canvas_item_clear").size(), 1u);
	EXPECT_TRUE(vs->with("canvas_item_add").empty());
}

} // namespace

#include "scene/2d/canvas_modulate.h"
#include "scene/main/canvas_layer.h"

namespace {

TEST_F(SmallCanvasNodeTest, CanvasModulateTintsItsCanvasWhileVisible) {
	CanvasLayer *layer = make_node<CanvasLayer>("layer");
	root->add_child(layer);
	const std::string canvas = CanvasItemCallLog::str(layer->get_canvas());
	// The group is named after the canvas, so with id 7 it is "_canvas_modulate_7". Only tints of
	// the same canvas meet in it.
	const std::string group = "_canvas_modulate_" + std::to_string(layer->get_canvas().get_id());
	CanvasModulate *tint = make_node<CanvasModulate>("tint");
	tint->set_color(Color(0.5f, 0.5f, 0.5f, 1));
	// Hidden before it enters the tree, so that entering alone neither tints nor joins the group.
	tint->hide();
	vs->calls.clear();
	layer->add_child(tint);
	EXPECT_TRUE(vs->with("canvas_set_modulate").empty());
	EXPECT_FALSE(tint->is_in_group(group.c_str()));
	tint->show();
	EXPECT_TRUE(tint->is_in_group(group.c_str()));
	tint->hide();
	EXPECT_FALSE(tint->is_in_group(group.c_str()));
	tint->show();
	CanvasModulate *second = make_node<CanvasModulate>("second");
	layer->add_child(second);
	// Two visible tints share the canvas now, and the first one warns about it. The warning goes
	// once the second has left.
	EXPECT_NE(tint->get_configuration_warning(), String());
	layer->remove_child(second);
	free_object(second);
	EXPECT_EQ(tint->get_configuration_warning(), String());
	// Show, hide and show again give the first three lines. The fourth is the second node's own
	// default white on entry, the fifth the reset to white when it leaves.
	EXPECT_EQ(vs->with("canvas_set_modulate"),
			(Lines{ "canvas_set_modulate " + canvas + " (0.5 0.5 0.5 1)", "canvas_set_modulate " + canvas + " (1 1 1 1)",
					"canvas_set_modulate " + canvas + " (0.5 0.5 0.5 1)", "canvas_set_modulate " + canvas + " (1 1 1 1)",
					"canvas_set_modulate " + canvas + " (1 1 1 1)" }));
}

} // namespace

#include "scene/2d/light_occluder_2d.h"

namespace {

TEST_F(SmallCanvasNodeTest, OccluderPolygonSendsItsOutline) {
	ChangedCounter *counter = new_object<ChangedCounter>();
	Ref<OccluderPolygon2D> poly;
	poly.create_new();
	poly->connect("changed", counter, "on_changed");
	const std::string rid = CanvasItemCallLog::str(poly->get_rid());
	// Emptied after the polygon is created, so that only the setters' calls are compared.
	vs->calls.clear();
	poly->set_closed(true); // Unchanged: nothing.
	poly->set_closed(false); // Empty outline: "changed" only.
	EXPECT_EQ(counter->count, 1);
	EXPECT_TRUE(vs->calls.empty());
	PoolVector2Array square;
	square.push_back(Vector2(0, 0));
	square.push_back(Vector2(1, 0));
	square.push_back(Vector2(1, 1));
	square.push_back(Vector2(0, 1));
	poly->set_polygon(square);
	poly->set_polygon(square);
	poly->set_cull_mode(OccluderPolygon2D::CULL_CLOCKWISE);
	// One for closed and one for each set_polygon(), even with equal points. The cull mode changes
	// without this signal.
	EXPECT_EQ(counter->count, 3);
	// Each line holds the id, the number of points and the closed flag. That flag was stored while
	// the outline was empty and goes out with the first real one.
	EXPECT_EQ(vs->with("canvas_occluder_polygon_set_shape"),
			(Lines{ "canvas_occluder_polygon_set_shape " + rid + " 4 false", "canvas_occluder_polygon_set_shape " + rid + " 4 false" }));
	// The polygon outlives the counter, so the connection has to go first.
	poly->disconnect("changed", counter, "on_changed");
	free_object(counter);
}

TEST_F(SmallCanvasNodeTest, AHiddenOccluderIsAttachedAndDisabled) {
	LightOccluder2D *occluder = make_node<LightOccluder2D>("occluder");
	// An occluder without a polygon warns.
	EXPECT_NE(occluder->get_configuration_warning(), String());
	Ref<OccluderPolygon2D> poly;
	poly.create_new();
	occluder->set_occluder_polygon(poly);
	occluder->hide();
	// Set before entering the tree, so the transform sent on entry must already hold it.
	occluder->set_position(Vector2(3, 4));
	vs->calls.clear();
	root->add_child(occluder);
	Lines calls = vs->with("canvas_light_occluder");
	// Entering sends three calls in a fixed order: the canvas, the transform, then the enabled
	// state. Being hidden changes only the last one.
	ASSERT_EQ(calls.size(), 3u);
	EXPECT_EQ(calls[0].find("canvas_light_occluder_attach_to_canvas"), 0u);
	EXPECT_NE(calls[0].find(CanvasItemCallLog::str(root->find_world_2d()->get_canvas())), std::string::npos);
	EXPECT_NE(calls[1].find("3 4]"), std::string::npos) << calls[1];
	EXPECT_NE(calls[2].find("canvas_light_occluder_set_enabled"), std::string::npos);
	EXPECT_NE(calls[2].find("false"), std::string::npos);
	occluder->set_occluder_polygon(Ref<OccluderPolygon2D>());
	// An empty id is printed as "#-", so taking the polygon away shows as the line's ending.
	EXPECT_EQ(vs->calls.back().substr(vs->calls.back().size() - 3), " #-");
	vs->calls.clear();
	root->remove_child(occluder);
	// Leaving the tree attaches the occluder to no canvas.
	EXPECT_NE(vs->with("canvas_light_occluder_attach_to_canvas").back().find(" #-"), std::string::npos);
	free_object(occluder);
}

} // namespace

#include "scene/2d/light_2d.h"

namespace {

TEST_F(SmallCanvasNodeTest, LightsBindOnTreeEntryAndMirrorTheirSettings) {
	Light2D *light = make_node<Light2D>("light");
	vs->calls.clear();
	light->set_enabled(false); // Outside the tree: stored only.
	EXPECT_TRUE(vs->with("canvas_light_set_enabled").empty());
	// Minus zero compares equal to 0, so it is replaced by the small positive scale as well.
	light->set_texture_scale(-0.0f);
	EXPECT_EQ(light->get_texture_scale(), 0.00001f);
	light->set_z_range_min(5);
	// Both ends of the range are sent together, even though only the lower one changed, and this
	// works outside the tree too.
	EXPECT_EQ(vs->with("canvas_light_set_z_range"), (Lines{ "canvas_light_set_z_range 5 1024" }));
	{
		// The server's own refusal, made here so the node keeps what the server keeps.
		ReportCapture capture;
		light->set_shadow_buffer_size(16);
		EXPECT_TRUE(capture.has_condition("Condition \"p_size < 32 || p_size > 16384\" is true."));
	}
	EXPECT_EQ(light->get_shadow_buffer_size(), 2048);
	EXPECT_TRUE(vs->with("canvas_light_set_shadow_buffer_size").empty());
	// 32 is the smallest size that the check lets through.
	light->set_shadow_buffer_size(32);
	EXPECT_EQ(light->get_shadow_buffer_size(), 32);

	root->add_child(light);
	// Entering the tree sends the state that was only stored before.
	EXPECT_EQ(vs->with("canvas_light_set_enabled"), (Lines{ "canvas_light_set_enabled false" }));
	EXPECT_NE(vs->with("canvas_light_attach_to_canvas").back().find(CanvasItemCallLog::str(root->find_world_2d()->get_canvas())),
			std::string::npos);
	light->set_enabled(true);
	light->set_editor_only(true);
	light->set_editor_only(false);
	light->hide();
	// The light is on only when it is enabled, visible and not editor-only in this run. After the
	// entry's false come enabling (true), editor-only on (false) and off (true), and hiding
	// (false).
	EXPECT_EQ(vs->with("canvas_light_set_enabled"),
			(Lines{ "canvas_light_set_enabled false", "canvas_light_set_enabled true", "canvas_light_set_enabled false",
					"canvas_light_set_enabled true", "canvas_light_set_enabled false" }));
	// The light still has no texture, which gives the warning and the empty rectangle.
	EXPECT_NE(light->get_configuration_warning(), String());
	EXPECT_EQ(light->get_local_rect(), Rect2());
	root->remove_child(light);
	EXPECT_NE(vs->with("canvas_light_attach_to_canvas").back().find(" #-"), std::string::npos);
	free_object(light);
}

// The rectangle is the scaled texture centred on the offset; both setters report it.
TEST_F(SmallCanvasNodeTest, ALightsRectangleIsItsScaledTextureAroundTheOffset) {
	Light2D *light = make_node<Light2D>("light");
	ChangedCounter *counter = new_object<ChangedCounter>();
	light->connect("item_rect_changed", counter, "on_changed");
	light->set_texture(ProbeTexture::make(64, 32));
	EXPECT_EQ(light->get_local_rect(), Rect2(-32, -16, 64, 32));
	// Setting the texture changes the rectangle but does not report it through this signal.
	EXPECT_EQ(counter->count, 0);
	light->set_texture_scale(2);
	light->set_texture_offset(Vector2(10, 0));
	// The size is (64, 32) * 2 = (128, 64). Half of it is taken from the offset: 10 - 64 = -54 and
	// 0 - 32 = -32.
	EXPECT_EQ(light->get_local_rect(), Rect2(-54, -32, 128, 64));
	EXPECT_EQ(counter->count, 2);
	// A negative scale flips the rectangle about the offset instead of emptying it.
	light->set_texture_scale(-0.5f);
	// The size becomes (-32, -16), and taking half of it from the offset gives 10 + 16 = 26 and 0
	// + 8 = 8. Along x it still covers -6 to 26, centred on 10.
	EXPECT_EQ(light->get_local_rect(), Rect2(26, 8, -32, -16));
	light->set_texture(Ref<Texture>());
	EXPECT_EQ(light->get_local_rect(), Rect2());
	// The light goes before the counter, so no connection is left pointing at a freed object.
	free_object(light);
	free_object(counter);
}

} // namespace

#include "scene/2d/mesh_instance_2d.h"

namespace {

TEST_F(SmallCanvasNodeTest, MeshInstanceDrawsOnlyWithAMesh) {
	MeshInstance2D *node = make_node<MeshInstance2D>("mesh");
	ChangedCounter *counter = new_object<ChangedCounter>();
	node->connect("texture_changed", counter, "on_changed");
	root->add_child(node);
	queue->flush();
	// The node did enter the tree and had its chance to draw, but without a mesh it must send
	// nothing.
	EXPECT_TRUE(vs->with("canvas_item_add_mesh").empty());
	node->set_texture(Ref<Texture>()); // Already held: nothing at all.
	EXPECT_EQ(counter->count, 0);
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	node->set_mesh(mesh);
	vs->calls.clear();
	// Setting the mesh asks for a redraw, which runs only here. A mesh without surfaces is still
	// sent.
	queue->flush();
	EXPECT_EQ(vs->with("canvas_item_add_mesh"), (Lines{ "canvas_item_add_mesh " + CanvasItemCallLog::str(mesh->get_rid()) }));
	// The node stays in the tree after the counter is freed, so the connection is removed first.
	node->disconnect("texture_changed", counter, "on_changed");
	free_object(counter);
}

} // namespace
