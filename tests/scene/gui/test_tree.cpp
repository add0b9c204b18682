// The tree node: its defaults and child controls, the registered vocabulary, columns,
// clearing, the blocked guard and the plain accessors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/gui/tree_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Exercises the tree as a node: directly through its methods, by name through the class registry,
// properties and calls, and with mouse events passed to _gui_input(). Most tests build a few items
// with item(), whose null parent makes the root, then change the tree and check both the tree and
// its items. Bad arguments and refused calls are observed through ReportCapture, which collects
// the reported conditions while it is alive. Signals arrive at a shared recorder whose callback
// lets a test act in the middle of an emission.
class TreeNodeTest : public TreeFixture {};

TEST_F(TreeNodeTest, DefaultsAndChildControls) {
	Tree *t = add_tree();
	EXPECT_EQ(t->get_columns(), 1);
	// -1 means no column or button; a real index starts at 0.
	EXPECT_EQ(t->get_selected_column(), -1);
	EXPECT_EQ(t->get_edited_column(), -1);
	EXPECT_EQ(t->get_pressed_button(), -1);
	EXPECT_EQ(t->get_root(), nullptr);
	EXPECT_EQ(t->get_minimum_size(), Size2(1, 1));
	EXPECT_EQ(t->get_focus_mode(), Control::FOCUS_ALL);
	EXPECT_TRUE(t->is_clipping_contents());
	EXPECT_TRUE(t->is_class("Control"));
	EXPECT_FALSE(t->is_class("Range"));

	// The children in creation order; the editors hidden and top-level.
	Strings kinds;
	for (int i = 0; i < t->get_child_count(); i++) {
		kinds.push_back(t->get_child(i)->get_class().utf8().get_data());
	}
	// The full list pins both the set of helper controls and their order, so adding or moving one
	// in the tree changes this result.
	EXPECT_EQ(kinds, (Strings{ "PopupMenu", "LineEdit", "HSlider", "HScrollBar", "VScrollBar", "Timer" }));
	EXPECT_FALSE(t->get_text_editor()->is_visible());
	EXPECT_FALSE(t->get_value_editor()->is_visible());
	EXPECT_FALSE(t->get_popup_menu()->is_visible());
	EXPECT_TRUE(t->get_text_editor()->is_set_as_toplevel());
	EXPECT_TRUE(t->get_value_editor()->is_set_as_toplevel());
	EXPECT_TRUE(t->get_popup_menu()->is_set_as_toplevel());
	// The editors report back to the tree.
	EXPECT_TRUE(t->get_text_editor()->is_connected("text_entered", t, "_text_editor_enter"));
	// Connections are looked up by method name, so renaming a handler in the tree has to be
	// matched here.
	EXPECT_TRUE(t->get_text_editor()->is_connected("modal_closed", t, "_text_editor_modal_close"));
	EXPECT_TRUE(t->get_popup_menu()->is_connected("id_pressed", t, "_popup_select"));
	EXPECT_TRUE(t->get_value_editor()->is_connected("value_changed", t, "_value_editor_changed"));
	EXPECT_TRUE(t->get_range_click_timer()->is_connected("timeout", t, "_range_click_timeout"));
	EXPECT_TRUE(t->get_v_scroll()->is_connected("value_changed", t, "_scroll_moved"));
}

TEST_F(TreeNodeTest, RegisteredVocabulary) {
	Tree *t = add_tree();
	EXPECT_TRUE(ClassDB::class_exists("TreeItem"));
	EXPECT_EQ(String(ClassDB::get_parent_class("Tree")), String("Control"));
	EXPECT_EQ(String(ClassDB::get_parent_class("TreeItem")), String("Object"));
	// Items cannot be made through the registry; create_item() on a tree makes them.
	EXPECT_FALSE(ClassDB::can_instance("TreeItem"));
	for (const char *s : { "item_selected", "cell_selected", "multi_selected", "item_rmb_selected", "empty_rmb",
				 "empty_tree_rmb_selected", "item_edited", "item_rmb_edited", "item_custom_button_pressed", "item_double_clicked",
				 "item_collapsed", "button_pressed", "custom_popup_edited", "item_activated", "column_title_pressed",
				 "nothing_selected" }) {
		EXPECT_TRUE(ClassDB::has_signal("Tree", s)) << s;
	}
	bool valid = false;
	// The numbers matter because properties are set with plain integers below, where select_mode 1
	// has to mean SELECT_ROW.
	EXPECT_EQ(int(ClassDB::get_integer_constant("Tree", "SELECT_MULTI", &valid)), 2);
	EXPECT_EQ(int(ClassDB::get_integer_constant("Tree", "DROP_MODE_INBETWEEN", &valid)), 2);
	EXPECT_EQ(int(ClassDB::get_integer_constant("TreeItem", "CELL_MODE_CUSTOM", &valid)), 4);
	EXPECT_EQ(int(ClassDB::get_integer_constant("TreeItem", "ALIGN_RIGHT", &valid)), 2);

	// Properties through their setters.
	t->set("columns", 3);
	t->set("select_mode", 1);
	t->set("hide_root", true);
	t->set("drop_mode_flags", 3);
	EXPECT_EQ(t->get_columns(), 3);
	EXPECT_EQ(t->get_select_mode(), Tree::SELECT_ROW);
	EXPECT_TRUE(t->is_root_hidden());
	EXPECT_EQ(int(t->get("drop_mode_flags")), 3);

	// The script binding takes any object and treats a non-item as null.
	TreeItem *r = Object::cast_to<TreeItem>(t->call("create_item").operator Object *());
	ASSERT_NE(r, nullptr);
	TreeItem *child = Object::cast_to<TreeItem>(t->call("create_item", Variant(r), 0).operator Object *());
	EXPECT_EQ(child->get_parent(), r);
	// The tree itself is passed as the parent. It is no item, so it counts as null, and with a
	// root in place the new item goes under the root.
	TreeItem *other = Object::cast_to<TreeItem>(t->call("create_item", Variant(t)).operator Object *());
	EXPECT_EQ(other->get_parent(), r);
	EXPECT_EQ(r->get("custom_minimum_height").operator int(), 0);
	r->set("collapsed", true);
	EXPECT_TRUE(r->is_collapsed());
}

TEST_F(TreeNodeTest, SetColumnsResizesEveryItemsCells) {
	Tree *t = add_tree();
	TreeItem *r = item(t, nullptr, "r");
	TreeItem *a = item(t, r, "a");
	TreeItem *deep = item(t, a, "deep");
	// Folding hides "deep", which must get its new cells all the same.
	a->set_collapsed(true);
	t->set_columns(3);
	for (TreeItem *it : { r, a, deep }) {
		EXPECT_EQ(it->get_cell_count(), 3);
		EXPECT_EQ(it->get_text(2), String());
		EXPECT_TRUE(it->is_selectable(2));
	}
	// Values set in the cells stay with their own cells while the cells around them grow
	// and move, and cells made again after a shrink start from the defaults.
	a->set_tooltip(1, "tip");
	a->set_range_config(2, -5, 5, 0.5);
	a->set_metadata(2, 7);
	a->set_custom_color(1, Color(1, 0, 0, 1));
	t->set_columns(9);
	EXPECT_EQ(a->get_tooltip(1), String("tip"));
	EXPECT_EQ(a->get_custom_color(1), Color(1, 0, 0, 1));
	EXPECT_EQ(int(a->get_metadata(2)), 7);
	EXPECT_EQ(double(a->get_range_config(2)["min"]), -5.0);
	// The same column of another item is still empty, so the cells share no values.
	EXPECT_EQ(r->get_tooltip(1), String());
	EXPECT_EQ(double(a->get_range_config(8)["max"]), 100.0);
	// Shrinking to 2 destroys column 2 and growing builds it anew: the metadata is gone and the
	// step is back from 0.5 to 1. Column 1 was never dropped and keeps its tooltip.
	t->set_columns(2);
	t->set_columns(3);
	EXPECT_EQ(a->get_tooltip(1), String("tip"));
	EXPECT_EQ(a->get_metadata(2).get_type(), Variant::NIL);
	EXPECT_EQ(double(a->get_range_config(2)["step"]), 1.0);
	deep->set_cell_mode(2, TreeItem::CELL_MODE_RANGE);
	EXPECT_EQ(double(deep->get_range_config(2)["max"]), 100.0);
	// Puts the cursor on the last column, so the shrink to one column has to pull it back from 2
	// to 0.
	deep->select(2);
	EXPECT_EQ(t->get_selected_column(), 2);
	t->set_columns(1);
	EXPECT_EQ(deep->get_cell_count(), 1);
	EXPECT_EQ(deep->get_text(0), String("deep"));
	EXPECT_EQ(t->get_selected_column(), 0);

	ReportCapture capture;
	t->set_columns(0);
	EXPECT_TRUE(capture.has_condition("Condition \"p_columns < 1\" is true."));
	EXPECT_EQ(t->get_columns(), 1);
	t->set_column_min_width(0, 0); // ignored silently
	EXPECT_EQ(capture.count(), 1u);
	// Column 1 is one past the end, since a single column is left. The setter changes nothing, and
	// the getter answers with an empty string.
	t->set_column_title(1, "x");
	EXPECT_EQ(t->get_column_title(1), String());
	EXPECT_TRUE(capture.has_condition("Index p_column = 1 is out of bounds (columns.size() = 1)."));
}

TEST_F(TreeNodeTest, ClearKeepsTheCursorColumn) {
	Tree *t = add_tree();
	TreeItem *r = item(t, nullptr, "r");
	// Selecting moves the cursor column from its initial -1 to 0, so the value after clear() shows
	// that it was kept.
	item(t, r, "a")->select(0);
	t->clear();
	EXPECT_EQ(t->get_root(), nullptr);
	EXPECT_EQ(t->get_selected(), nullptr);
	EXPECT_EQ(t->get_selected_column(), 0);
	EXPECT_EQ(t->get_columns(), 1);
}

TEST_F(TreeNodeTest, GetNextSelectedWalksFoldedItemsToo) {
	Tree *t = add_tree();
	// Multi mode lets three items be selected at the same time.
	t->set_select_mode(Tree::SELECT_MULTI);
	TreeItem *r = item(t, nullptr, "r");
	TreeItem *a = item(t, r, "a");
	TreeItem *inner = item(t, a, "inner");
	TreeItem *b = item(t, r, "b");
	a->set_collapsed(true);
	r->select(0);
	inner->select(0);
	b->select(0);
	b->set_selectable(0, false); // the flag counts, not the selectable state
	// Null starts the walk at the root, and null comes back at its end. The order is parents
	// before children, so "inner" comes before "b", and "a" is passed over because it was never
	// selected.
	EXPECT_EQ(t->get_next_selected(nullptr), r);
	EXPECT_EQ(t->get_next_selected(r), inner);
	EXPECT_EQ(t->get_next_selected(inner), b);
	EXPECT_EQ(t->get_next_selected(b), nullptr);
}

TEST_F(TreeNodeTest, DropModeFlags) {
	Tree *t = add_tree(Rect2(0, 0, 200, 200));
	TreeItem *r = item(t, nullptr, "r");
	draw();
	t->set_drop_mode_flags(Tree::DROP_MODE_ON_ITEM);
	// The point lies on the root's row, the first one. The flags are set before the motion, so
	// that the motion records a drop target.
	t->_gui_input(mouse_motion(Vector2(20, 10)));
	EXPECT_EQ(t->get_drop_target_item(), r);
	draw();
	t->set_drop_mode_flags(Tree::DROP_MODE_ON_ITEM); // the same value: no redraw
	EXPECT_TRUE(draw().empty());
	// Turning the flags off also forgets the target found above.
	t->set_drop_mode_flags(0);
	EXPECT_EQ(t->get_drop_target_item(), nullptr);
}

TEST_F(TreeNodeTest, BlockedRefusesStructuralChanges) {
	Tree *t = add_tree();
	TreeItem *r = item(t, nullptr, "r");
	TreeItem *a = item(t, r, "a");
	a->set_selectable(0, true);
	// Without this a right press would not select, and the signal that the handler waits for would
	// not come.
	t->set_allow_rmb_select(true);
	draw();
	// A non-null marker that is compared and never dereferenced. It makes the null expected below
	// proof that create_item() ran in the handler and returned null.
	TreeItem *made = reinterpret_cast<TreeItem *>(1);
	std::vector<std::string> reports;
	signals->on_signal = [&](const std::string &p_line) {
		// The callback sees the other signals too; the calls are made during this one only.
		if (p_line.rfind("item_rmb_selected", 0) != 0) {
			return;
		}
		ReportCapture capture;
		made = t->create_item(r);
		t->clear();
		t->set_columns(2);
		// The capture ends with the callback, so its conditions are copied out to be compared
		// later.
		for (const ReportCapture::Report &rep : capture.reports) {
			reports.push_back(rep.condition);
		}
	};
	// A right press on "a" (the second row) while a handler tries to rebuild the tree.
	const Rect2 row = t->get_item_rect(a);
	// Ten pixels below the top of the row's rectangle, so the press lands inside the row of "a".
	t->_gui_input(mouse(BUTTON_RIGHT, true, Vector2(40, row.position.y + 10)));
	// The callback refers to local variables of this test, so it is removed before they go out of
	// scope and before further calls can emit signals.
	signals->on_signal = nullptr;
	EXPECT_EQ(made, nullptr);
	EXPECT_EQ(reports, (Strings{ "Condition \"blocked > 0\" is true. Returned: nullptr", "Condition \"blocked > 0\" is true.",
							   "Condition \"blocked > 0\" is true." }));
	EXPECT_EQ(t->get_columns(), 1);
	// The guard is a counter, so it has to return to exactly 0, or later changes would still be
	// refused.
	EXPECT_EQ(t->get_blocked(), 0);
	// After the routing the same calls work.
	EXPECT_NE(t->create_item(r), nullptr);
}

} // namespace
