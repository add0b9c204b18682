// In-place editing: the editor each mode opens, the commits of the line edit (snapped and
// clamped numbers), the live value slider, the option menu's ids, the editors following
// the tree, the custom popup rectangle and scrolling the cursor into view.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary.h"
#include "tests/scene/gui/tree_test_support.h"

namespace {

using Strings = std::vector<std::string>;

class TreeEditTest : public TreeFixture {
protected:
	ClockedTree *t = nullptr;
	TreeItem *r = nullptr;

	void SetUp() override {
		TreeFixture::SetUp();
		t = add_tree(Rect2(10, 20, 400, 300));
		r = item(t, nullptr, "r");
		r->set_editable(0, true);
	}
	// Selects the cell and draws, so that its focus rectangle is known.
	void cursor_on(TreeItem *p_item) {
		p_item->select(0);
		draw();
		take_signals();
	}
	void commit(const char *p_text) { t->get_text_editor()->emit_signal("text_entered", String(p_text)); }
};

TEST_F(TreeEditTest, NumberCommitsAreSnappedAndClamped) {
	r->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	r->set_range_config(0, 0, 10, 0.5);
	r->set_range(0, 2);
	cursor_on(r);
	ASSERT_TRUE(t->edit_selected());
	LineEdit *editor = t->get_text_editor();
	EXPECT_TRUE(editor->is_visible());
	EXPECT_TRUE(t->get_value_editor()->is_visible());
	EXPECT_EQ(std::string(editor->get_text().utf8().get_data()), "2");
	EXPECT_EQ(t->get_value_editor()->get_max(), 10.0);
	const struct {
		const char *text;
		double value;
	} cases[] = { { "3.3", 3.5 }, { "12", 10 }, { "-4", 0 }, { "x", 0 } };
	for (const auto &c : cases) {
		commit(c.text);
		EXPECT_EQ(r->get_range(0), c.value) << c.text;
	}
	EXPECT_FALSE(editor->is_visible());
	EXPECT_FALSE(t->get_value_editor()->is_visible());
	EXPECT_EQ(take_signals(), (Strings{ "item_edited", "item_edited", "item_edited", "item_edited" }));

	// Without a step the text is kept unrounded, only clamped.
	r->set_range_config(0, 0, 10, 0);
	t->edit_selected();
	commit("3.3");
	EXPECT_EQ(r->get_range(0), 3.3);
}

TEST_F(TreeEditTest, TheSliderCommitsLiveAndTheTextOverrides) {
	r->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	r->set_range_config(0, 0, 100, 1, true);
	cursor_on(r);
	t->edit_selected();
	EXPECT_TRUE(take_signals().empty()); // setting the slider up reports nothing
	t->get_value_editor()->set_value(40);
	EXPECT_EQ(r->get_range(0), 40.0);
	EXPECT_EQ(take_signals(), Strings{ "item_edited" });
	commit("7");
	EXPECT_EQ(r->get_range(0), 7.0);
}

TEST_F(TreeEditTest, TextCellsAndTheEnterKey) {
	r->set_text(0, "old");
	cursor_on(r);
	ASSERT_TRUE(t->edit_selected());
	LineEdit *editor = t->get_text_editor();
	EXPECT_EQ(editor->get_text(), String("old"));
	EXPECT_FALSE(t->get_value_editor()->is_visible()); // no slider for text
	// The editor sits on the cell: the tree's global position plus the focus rectangle.
	const Rect2 focus = r->get_meta("__focus_rect");
	EXPECT_EQ(editor->get_position().x, 10 + focus.position.x);
	editor->set_text("new");
	services.input->parse_input_event(key(KEY_ENTER, true));
	EXPECT_EQ(r->get_text(0), String("new"));
	EXPECT_EQ(take_signals(), Strings{ "item_edited" });

	// The editor follows the tree when it moves; an unchanged position does nothing.
	t->edit_selected();
	t->set_position(Vector2(30, 20));
	tree->idle(0); // the transform changes are told once per frame
	EXPECT_EQ(editor->get_position().x, 30 + focus.position.x);
	editor->set_position(Vector2(0, 0));
	t->notification(CanvasItem::NOTIFICATION_TRANSFORM_CHANGED); // a notice without a move does nothing
	EXPECT_EQ(editor->get_position().x, 0);
}

TEST_F(TreeEditTest, OptionMenusOfferTheIds) {
	r->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	r->set_text(0, "Low,Medium:5,,High");
	cursor_on(r);
	ASSERT_TRUE(t->edit_selected());
	PopupMenu *menu = t->get_popup_menu();
	ASSERT_EQ(menu->get_item_count(), 4);
	Strings entries;
	for (int i = 0; i < 4; i++) {
		entries.push_back(std::string(menu->get_item_text(i).utf8().get_data()) + "=" + std::to_string(menu->get_item_id(i)));
	}
	EXPECT_EQ(entries, (Strings{ "Low=0", "Medium=5", "=2", "High=3" }));
	menu->activate_item(1);
	EXPECT_EQ(r->get_range(0), 5.0);
	EXPECT_EQ(take_signals(), Strings{ "item_edited" });
}

TEST_F(TreeEditTest, ChecksIconsCustomCellsAndErrors) {
	r->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
	cursor_on(r);
	EXPECT_TRUE(t->edit_selected());
	EXPECT_TRUE(r->is_checked(0));
	EXPECT_EQ(take_signals(), Strings{ "item_edited" });

	r->set_cell_mode(0, TreeItem::CELL_MODE_ICON);
	EXPECT_FALSE(t->edit_selected());

	r->set_cell_mode(0, TreeItem::CELL_MODE_CUSTOM);
	EXPECT_TRUE(t->edit_selected());
	EXPECT_EQ(take_signals(), (Strings{ "custom_popup_edited False", "item_edited" }));
	const Rect2 focus = r->get_meta("__focus_rect");
	EXPECT_EQ(t->get_custom_popup_rect(), Rect2(Vector2(10, 20) + focus.position, focus.size));

	r->set_editable(0, false);
	EXPECT_FALSE(t->edit_selected());
	r->deselect(0);
	ReportCapture capture;
	EXPECT_FALSE(t->edit_selected());
	EXPECT_TRUE(capture.has_condition("Condition \"!s\" is true. Returned: false"));
}

TEST_F(TreeEditTest, ClickOpensTheEditorOnRelease) {
	r->set_text(0, "text");
	draw();
	// The press selects and arms the editor; it opens on the release over the cell drawn
	// selected meanwhile.
	const Vector2 at(10 + 60, 20 + 14);
	services.input->parse_input_event(mouse(BUTTON_LEFT, true, at));
	draw();
	services.input->parse_input_event(mouse(BUTTON_LEFT, false, at));
	EXPECT_TRUE(t->get_text_editor()->is_visible());
	EXPECT_EQ(take_signals(), (Strings{ "cell_selected", "item_selected" }));

	// Without a drawing in between there is no rectangle yet: a double click is told.
	t->get_text_editor()->hide();
	r->remove_meta("__focus_rect");
	ReportCapture capture;
	click_at(at);
	EXPECT_TRUE(capture.has_condition("Condition \"!metadata.has(p_name)\" is true. Returned: Variant()"));
	EXPECT_FALSE(t->get_text_editor()->is_visible());
	EXPECT_EQ(take_signals(), Strings{ "item_double_clicked" });
}

TEST_F(TreeEditTest, EnsureCursorIsVisible) {
	t->set_size(Size2(400, 100));
	for (int i = 0; i < 20; i++) {
		item(t, r, "row");
	}
	draw();
	TreeItem *last = r->get_children();
	while (last->get_next()) {
		last = last->get_next();
	}
	last->select(0);
	t->ensure_cursor_is_visible();
	queue->flush(); // the scroll down is deferred
	// Row 20 of 24 pixels ends at 504; the view shows 100 - 9 - the bar's height.
	const double v = t->get_v_scroll()->get_value();
	EXPECT_GT(v, 400);
	r->select(0);
	t->ensure_cursor_is_visible();
	EXPECT_EQ(t->get_v_scroll()->get_value(), 0);

	// A cursor item taller than the view puts its top at the top.
	last->set_custom_minimum_height(500);
	draw();
	last->select(0);
	t->ensure_cursor_is_visible();
	EXPECT_EQ(t->get_v_scroll()->get_value(), 480);
}

// The cursor in a column after others as wide as an int holds lies past the int range:
// the horizontal scroll goes there, as far as the bar reaches, instead of to a sum that
// wrapped round.
TEST_F(TreeEditTest, EnsureCursorIsVisibleAfterColumnsAsWideAsAnIntHolds) {
	t->set_columns(3);
	t->set_select_mode(Tree::SELECT_MULTI);
	for (int i = 0; i < 3; i++) {
		t->set_column_expand(i, false);
		t->set_column_min_width(i, INT32_MAX);
	}
	r->set_selectable(2, true);
	draw();
	r->select(2);
	t->ensure_cursor_is_visible();
	queue->flush();
	EXPECT_GT(t->get_h_scroll()->get_value(), 4e9);
}

TEST_F(TreeEditTest, AHandlerFreeingTheEditedItemEndsTheEdit) {
	TreeItem *c = item(t, r, "custom");
	c->set_cell_mode(0, TreeItem::CELL_MODE_CUSTOM);
	c->set_editable(0, true);
	cursor_on(c);
	signals->on_signal = [&](const std::string &p_line) {
		if (p_line.rfind("custom_popup_edited", 0) == 0 && c) {
			TreeItem *gone = c;
			c = nullptr;
			free_object(gone);
		}
	};
	EXPECT_TRUE(t->edit_selected());
	signals->on_signal = nullptr;
	// No edit is reported on the freed item, and the tree holds no reference to it.
	EXPECT_EQ(take_signals(), Strings{ "custom_popup_edited False" });
	EXPECT_EQ(t->get_edited(), nullptr);
	EXPECT_EQ(t->get_popup_edited_item(), nullptr);
	EXPECT_EQ(t->get_selected(), nullptr);
}

} // namespace
