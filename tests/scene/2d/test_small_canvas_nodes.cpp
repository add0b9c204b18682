// Small 2D nodes: the back buffer copy's modes, the Y sort mark and the position
// marker's gizmo extent kept in metadata.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/2d/back_buffer_copy.h"
#include "scene/2d/position_2d.h"
#include "scene/2d/y_sort.h"
#include "tests/scene/2d/canvas_item_test_support.h"

namespace {

using Lines = std::vector<std::string>;

class SmallCanvasNodeTest : public CanvasItemFixture {};

TEST_F(SmallCanvasNodeTest, BackBufferCopySendsItsModeEveryTime) {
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
	EXPECT_EQ(vs->with("canvas_item_set_sort_children_by_y"),
			(Lines{ "canvas_item_set_sort_children_by_y " + item + " true", "canvas_item_set_sort_children_by_y " + item + " false",
					"canvas_item_set_sort_children_by_y " + item + " true", "canvas_item_set_sort_children_by_y " + item + " true" }));
	free_object(sort);
}

TEST_F(SmallCanvasNodeTest, PositionMarkerKeepsOnlyAChangedExtent) {
	Position2D *marker = make_node<Position2D>("marker");
	EXPECT_EQ(marker->_get_gizmo_extents(), 10.0f);
	EXPECT_FALSE(marker->has_meta("_gizmo_extents_"));
	marker->_set_gizmo_extents(5.0f);
	EXPECT_TRUE(marker->has_meta("_gizmo_extents_"));
	EXPECT_EQ(marker->get_meta("_gizmo_extents_").get_type(), Variant::REAL);
	EXPECT_EQ(marker->_get_gizmo_extents(), 5.0f);
	marker->_set_gizmo_extents(10.0f);
	EXPECT_FALSE(marker->has_meta("_gizmo_extents_"));
	// Entering the tree redraws it, and it draws nothing.
	root->add_child(marker);
	vs->calls.clear();
	queue->flush();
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
	const std::string group = "_canvas_modulate_" + std::to_string(layer->get_canvas().get_id());
	CanvasModulate *tint = make_node<CanvasModulate>("tint");
	tint->set_color(Color(0.5f, 0.5f, 0.5f, 1));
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
	EXPECT_NE(tint->get_configuration_warning(), String());
	layer->remove_child(second);
	free_object(second);
	EXPECT_EQ(tint->get_configuration_warning(), String());
	EXPECT_EQ(vs->with("canvas_set_modulate"),
			(Lines{ "canvas_set_modulate " + canvas + " (0.5 0.5 0.5 1)", "canvas_set_modulate " + canvas + " (1 1 1 1)",
					"canvas_set_modulate " + canvas + " (0.5 0.5 0.5 1)", "canvas_set_modulate " + canvas + " (1 1 1 1)",
					"canvas_set_modulate " + canvas + " (1 1 1 1)" }));
}

} // namespace
