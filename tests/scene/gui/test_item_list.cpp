// The item list's items, selection, order and stored form; its layout and drawing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/project_settings.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/gui/item_list_test_support.h"

namespace {

using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

class ItemListTest : public ItemListFixture {};

String repeated(const char *p_text, int p_count) {
	String out;
	for (int i = 0; i < p_count; i++) {
		out += p_text;
	}
	return out;
}

// ---- Items, selection and order ----

TEST_F(ItemListTest, MadeByNameWithItsScrollBar) {
	Object *made = ClassDB::instance("ItemList");
	ItemList *l = Object::cast_to<ItemList>(made);
	ASSERT_NE(l, nullptr);
	EXPECT_EQ(l->get_class(), "ItemList");
	for (const char *base : { "ItemList", "Control", "CanvasItem", "Node", "Object" }) {
		EXPECT_TRUE(l->is_class(base)) << base;
	}
	ASSERT_EQ(l->get_child_count(), 1);
	EXPECT_EQ(l->get_child(0), l->get_v_scroll());
	EXPECT_EQ(l->get_focus_mode(), Control::FOCUS_ALL);
	EXPECT_TRUE(l->is_clipping_contents());
	EXPECT_EQ(l->get_current(), -1);
	EXPECT_EQ(l->get_select_mode(), ItemList::SELECT_SINGLE);
	EXPECT_EQ(l->get_icon_mode(), ItemList::ICON_MODE_LEFT);
	EXPECT_EQ(l->get_max_columns(), 1);
	EXPECT_EQ(l->get_max_text_lines(), 1);
	EXPECT_EQ(l->get_icon_scale(), 1.0f);
	EXPECT_EQ(ClassDB::get_integer_constant("ItemList", "SELECT_MULTI"), 1);
	EXPECT_EQ(ClassDB::get_integer_constant("ItemList", "ICON_MODE_TOP"), 0);
	EXPECT_TRUE(ClassDB::has_signal("ItemList", "rmb_clicked"));
	// The scroll bar's changes redraw the list.
	root->add_child(l);
	draw();
	l->get_v_scroll()->set_max(1000);
	l->get_v_scroll()->set_page(10);
	draw();
	l->get_v_scroll()->set_value(30);
	EXPECT_FALSE(draw().empty());
}

TEST_F(ItemListTest, SelectionFollowsTheModeAndRefusesUnusableItems) {
	ItemList *l = add_list();
	add_items(l, { "a", "b", "c", "d" });
	l->set_item_disabled(2, true);
	l->set_item_selectable(3, false);
	frame();

	// Single mode: the single flag does not matter.
	l->select(0, false);
	l->select(1, false);
	EXPECT_EQ(selected(l), Ints{ 1 });
	EXPECT_EQ(l->get_current(), 1);

	// A disabled or unselectable item changes nothing and draws nothing.
	draw();
	for (int refused : { 2, 3 }) {
		l->select(refused);
		EXPECT_EQ(selected(l), Ints{ 1 });
		EXPECT_EQ(l->get_current(), 1);
		EXPECT_TRUE(draw().empty()) << refused;
	}

	// Multi mode: select(i, false) adds and keeps current; select(i) is single again.
	l->set_select_mode(ItemList::SELECT_MULTI);
	l->select(0, false);
	l->select(2, false); // disabled: not added, but redrawn
	EXPECT_FALSE(draw().empty());
	EXPECT_EQ(selected(l), (Ints{ 0, 1 }));
	EXPECT_EQ(l->get_current(), 1);
	l->unselect(1);
	EXPECT_EQ(l->get_current(), 1); // multi mode keeps the cursor
	l->select(1, false);

	// Back in single mode, only the first selected item is reported.
	l->set_select_mode(ItemList::SELECT_SINGLE);
	EXPECT_EQ(selected(l), Ints{ 0 });
	EXPECT_TRUE(l->is_anything_selected());
	l->unselect(0);
	EXPECT_EQ(l->get_current(), -1);

	l->unselect_all();
	EXPECT_FALSE(l->is_anything_selected());
	l->clear();
	draw();
	l->unselect_all(); // no items: not even a redraw
	EXPECT_TRUE(draw().empty());
}

// The list keeps a count of its selected items to skip the scan in single mode: after any
// mix of operations the flags stay those a plain model of the rules gives.
TEST_F(ItemListTest, SelectionFlagsFollowTheRulesThroughMixedOperations) {
	ItemList *l = add_list();
	std::vector<bool> model;
	std::vector<bool> usable;
	uint32_t state = 7;
	auto next = [&state](int p_bound) {
		state = state * 1103515245u + 12345u;
		return int((state >> 8) % uint32_t(p_bound));
	};
	int mode = ItemList::SELECT_SINGLE;
	for (int step = 0; step < 3000; step++) {
		const int count = int(model.size());
		const int op = next(10);
		const int i = count ? next(count) : 0;
		if (op == 0 || count < 3) {
			l->add_item("x");
			model.push_back(false);
			usable.push_back(true);
		} else if (op <= 3) {
			const bool single = next(2) == 0;
			l->select(i, single);
			if (usable[i]) {
				if (single || mode == ItemList::SELECT_SINGLE) {
					model.assign(model.size(), false);
				}
				model[i] = true;
			}
		} else if (op == 4) {
			l->unselect(i);
			model[i] = false;
		} else if (op == 5) {
			l->remove_item(i);
			model.erase(model.begin() + i);
			usable.erase(usable.begin() + i);
		} else if (op == 6) {
			const int to = next(count);
			l->move_item(i, to);
			const bool flag = model[i], ok = usable[i];
			model.erase(model.begin() + i);
			usable.erase(usable.begin() + i);
			model.insert(model.begin() + to, flag);
			usable.insert(usable.begin() + to, ok);
		} else if (op == 7) {
			mode = 1 - mode;
			l->set_select_mode(ItemList::SelectMode(mode));
		} else if (op == 8) {
			const bool disabled = next(3) == 0;
			l->set_item_disabled(i, disabled);
			usable[i] = !disabled;
		} else if (next(20) == 0) {
			l->unselect_all();
			model.assign(model.size(), false);
		} else {
			l->set_current(i);
			if (mode == ItemList::SELECT_SINGLE && usable[i]) {
				model.assign(model.size(), false);
				model[i] = true;
			}
		}
		bool any = false;
		for (int k = 0; k < int(model.size()); k++) {
			ASSERT_EQ(l->is_selected(k), bool(model[k])) << "step " << step << " item " << k;
			any = any || model[k];
		}
		ASSERT_EQ(l->is_anything_selected(), any) << "step " << step;
	}
}

TEST_F(ItemListTest, MoveRemoveAndSortKeepTheCurrentAsTold) {
	ItemList *l = add_list();
	add_items(l, { "a", "b", "c", "d" });
	l->set_select_mode(ItemList::SELECT_MULTI);
	l->select(2);
	l->move_item(2, 0);
	EXPECT_EQ(texts(l), (Strings{ "c", "a", "b", "d" }));
	EXPECT_EQ(l->get_current(), 0);
	EXPECT_TRUE(l->is_selected(0));
	// The first selected index is not the moved one: current stays.
	l->select(3, false);
	l->move_item(3, 1);
	EXPECT_EQ(l->get_current(), 0);
	{
		ReportCapture capture;
		l->move_item(0, 9);
		EXPECT_TRUE(capture.has_condition("Index p_to_idx = 9 is out of bounds (items.size() = 4)."));
	}
	// remove_item leaves current as it is, even past the end.
	l->select(3);
	l->remove_item(3);
	EXPECT_EQ(l->get_current(), 3);

	struct SortCase {
		Strings in;
		int mode;
		int selected;
		Strings out;
		Ints selected_after;
		int current_after;
	};
	const SortCase cases[] = {
		{ { "b", "B", "a" }, ItemList::SELECT_SINGLE, -1, { "B", "a", "b" }, {}, -1 },
		{ { "z", "a" }, ItemList::SELECT_SINGLE, 0, { "a", "z" }, { 1 }, 1 },
		{ { "z", "a" }, ItemList::SELECT_MULTI, 0, { "a", "z" }, { 1 }, 0 },
		{ { "ab", "a", "" }, ItemList::SELECT_SINGLE, -1, { "", "a", "ab" }, {}, -1 },
	};
	for (const SortCase &c : cases) {
		l->clear();
		l->set_select_mode(ItemList::SelectMode(c.mode));
		for (const std::string &t : c.in) {
			l->add_item(t.c_str());
		}
		if (c.selected >= 0) {
			l->select(c.selected);
		}
		l->sort_items_by_text();
		EXPECT_EQ(texts(l), c.out);
		EXPECT_EQ(selected(l), c.selected_after);
		EXPECT_EQ(l->get_current(), c.current_after);
	}
}

TEST_F(ItemListTest, ItemFieldsAndTheirChecks) {
	ItemList *l = add_list();
	l->add_item("a");
	l->set_item_icon_region(0, Rect2(1.7f, 2.2f, 3.9f, -4.5f));
	EXPECT_EQ(l->get_item_icon_region(0), Rect2(1, 2, 3, -4));
	const Ref<ImageTexture> icon = texture(20, 10);
	l->set_item_icon(0, icon);
	EXPECT_EQ(l->get_icon_size(0), Size2(3, 4)); // the region's absolute size
	l->set_item_icon_transposed(0, true);
	EXPECT_EQ(l->get_icon_size(0), Size2(4, 3));
	l->set_item_icon_region(0, Rect2(0, 0, 0, 5));
	EXPECT_EQ(l->get_icon_size(0), Size2(10, 20)); // a zero side: the whole texture
	EXPECT_EQ(l->get_item_icon_modulate(0), Color(1, 1, 1, 1));
	EXPECT_EQ(l->get_item_custom_fg_color(0), Color(0, 0, 0, 1));
	EXPECT_EQ(l->get_item_custom_bg_color(0), Color(0, 0, 0, 0));
	EXPECT_TRUE(l->is_item_tooltip_enabled(0));

	ReportCapture capture;
	EXPECT_EQ(l->get_item_text(1), String());
	EXPECT_EQ(l->get_item_icon_modulate(-1), Color(0, 0, 0, 1));
	EXPECT_EQ(l->get_item_custom_bg_color(5), Color(0, 0, 0, 1));
	EXPECT_EQ(l->get_item_icon_region(1), Rect2());
	l->set_item_text(1, "x");
	l->set_fixed_column_width(-1);
	l->set_max_text_lines(0);
	l->set_max_columns(-1);
	l->set_icon_mode(ItemList::IconMode(2));
	const Strings expected = {
		"Index p_idx = 1 is out of bounds (items.size() = 1).",
		"Index p_idx = -1 is out of bounds (items.size() = 1).",
		"Index p_idx = 5 is out of bounds (items.size() = 1).",
		"Index p_idx = 1 is out of bounds (items.size() = 1).",
		"Index p_idx = 1 is out of bounds (items.size() = 1).",
		"Condition \"p_size < 0\" is true.",
		"Condition \"p_lines < 1\" is true.",
		"Condition \"p_amount < 0\" is true.",
		"Index (int)p_mode = 2 is out of bounds (2 = 2).",
	};
	Strings seen;
	for (const ReportCapture::Report &r : capture.reports) {
		seen.push_back(r.condition);
	}
	EXPECT_EQ(seen, expected);
	EXPECT_EQ(l->get_fixed_column_width(), 0);
	EXPECT_EQ(l->get_max_text_lines(), 1);
	EXPECT_EQ(l->get_max_columns(), 1);
	EXPECT_EQ(l->get_icon_mode(), ItemList::ICON_MODE_LEFT);
}

TEST_F(ItemListTest, StoredItemsAreTextIconAndDisabledFlag) {
	ItemList *l = add_list();
	const Ref<ImageTexture> icon = texture(8, 8);
	Array in;
	in.push_back("a");
	in.push_back(Variant());
	in.push_back(false);
	in.push_back("b");
	in.push_back(icon);
	in.push_back(1);
	l->_set_items(in);
	ASSERT_EQ(l->get_item_count(), 2);
	EXPECT_FALSE(l->is_item_disabled(0));
	EXPECT_TRUE(l->is_item_disabled(1));
	EXPECT_EQ(l->get_item_icon(1), icon);
	EXPECT_TRUE(l->get_item_icon(0).is_null());

	const Array out = l->_get_items();
	ASSERT_EQ(out.size(), 6);
	EXPECT_EQ(out[0], Variant("a"));
	EXPECT_EQ(out[1].get_type(), Variant::OBJECT); // a null object
	EXPECT_EQ(out[1].operator Object *(), nullptr);
	EXPECT_EQ(out[2], Variant(false));
	EXPECT_EQ(out[5], Variant(true));

	// A size that is no multiple of three keeps the items.
	Array four;
	for (int i = 0; i < 4; i++) {
		four.push_back("x");
	}
	ReportCapture capture;
	l->set("items", four);
	EXPECT_TRUE(capture.has_condition("Condition \"p_items.size() % 3\" is true."));
	EXPECT_EQ(l->get_item_count(), 2);

	List<PropertyInfo> properties;
	l->get_property_list(&properties);
	bool found = false;
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		if (p.name == "items") {
			found = true;
			EXPECT_EQ(p.usage, 1048581u);
		}
	}
	EXPECT_TRUE(found);
}

TEST_F(ItemListTest, TheSearchIntervalSettingHasItsDefaultAndHint) {
	EXPECT_EQ(ItemList::search_interval_setting(), 2000);
	List<PropertyInfo> properties;
	settings->get_property_list(&properties);
	bool found = false;
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		if (p.name == "gui/timers/incremental_search_max_interval_msec") {
			found = true;
			EXPECT_EQ(p.hint, PROPERTY_HINT_RANGE);
			EXPECT_EQ(p.hint_string, "0,10000,1,or_greater");
		}
	}
	EXPECT_TRUE(found);
}

// ---- Layout ----

TEST_F(ItemListTest, FailedPassesLowerTheColumnsAndRowsGetSeparators) {
	// hseparation 4 and vseparation 2 from the default theme; each item 36 + 4 wide and
	// 16 + 2 high.
	ItemList *l = add_list();
	l->set_size(Size2(width_for_fit(l, 100), 400));
	l->set_max_columns(0);
	l->set_fixed_column_width(36);
	for (int i = 0; i < 10; i++) {
		l->add_item("x");
	}
	frame();
	EXPECT_EQ(l->get_current_columns(), 2);
	EXPECT_EQ(l->get_item_rect(0), Rect2(0, 0, 40, 18));
	EXPECT_EQ(l->get_item_rect(1), Rect2(44, 0, 40, 18));
	EXPECT_EQ(l->get_item_rect(2), Rect2(0, 20, 40, 18));
	const Vector<int> &s = l->get_separators();
	ASSERT_EQ(s.size(), 4);
	EXPECT_EQ(s[0], 19); // 0 + 18 + 2 / 2
	EXPECT_EQ(s[3], 79);

	// Rows of 3, 3 and 1: the last row has its own height.
	l->clear();
	l->set_max_columns(3);
	l->set_fixed_column_width(0);
	for (int i = 0; i < 6; i++) {
		l->add_item("x");
	}
	l->add_icon_item(texture(10, 30));
	l->set_item_icon(1, texture(10, 24));
	frame();
	EXPECT_EQ(l->get_current_columns(), 3);
	EXPECT_EQ(l->get_separators().size(), 2);
	EXPECT_EQ(l->get_item_rect(0).size.y, 26); // the row of the 24 high icon
	EXPECT_EQ(l->get_item_rect(3).size.y, 18);
	EXPECT_EQ(l->get_item_rect(6), Rect2(0, 48, 14, 32));

	// One item wider than the room: one column.
	l->clear();
	l->set_max_columns(0);
	l->add_item("x");
	l->add_item(repeated("y", 20));
	frame();
	EXPECT_EQ(l->get_current_columns(), 1);
}

TEST_F(ItemListTest, SameWidthFixedWidthAndAutoHeight) {
	ItemList *l = add_list();
	l->set_max_columns(2);
	l->set_same_column_width(true);
	l->add_icon_item(texture(30, 10));
	l->add_icon_item(texture(50, 10));
	frame();
	EXPECT_EQ(l->get_item_rect(0).size.x, 50);
	EXPECT_EQ(l->get_item_rect(1), Rect2(54, 0, 50, 12));

	// Icon scale and fixed size wait for the next relayout.
	l->set_icon_scale(2);
	l->set_fixed_icon_size(Vector2(5, 8));
	frame();
	EXPECT_EQ(l->get_item_rect(1).size.y, 12);
	l->set_item_text(0, "");
	frame();
	EXPECT_EQ(l->get_item_rect(1).size.y, 18); // 8 * 2 + 2

	l->clear();
	l->set_same_column_width(false);
	l->set_auto_height(true);
	for (int i = 0; i < 4; i++) {
		l->add_item("x");
	}
	frame();
	// Two full rows of 18, each followed by 2.
	EXPECT_EQ(l->get_minimum_size(), Size2(0, 40 + bg_minimum(l).y));
	EXPECT_FALSE(l->get_v_scroll()->is_visible());
}

TEST_F(ItemListTest, TheScrollBarSitsAtTheRightAndScrollsTheCurrentIntoView) {
	ItemList *l = add_list(Rect2(0, 0, 200, 100));
	for (int i = 0; i < 20; i++) {
		l->add_item("x");
	}
	frame();
	VScrollBar *bar = l->get_v_scroll();
	EXPECT_TRUE(bar->is_visible());
	const float page = 100 - bg_minimum(l).y;
	EXPECT_EQ(bar->get_page(), page);
	EXPECT_EQ(bar->get_max(), 400); // 20 full rows of 18 + 2
	EXPECT_EQ(bar->get_anchor(MARGIN_LEFT), 1.0f);
	EXPECT_EQ(bar->get_margin(MARGIN_LEFT), float(-scroll_width(l)));
	EXPECT_EQ(bar->get_margin(MARGIN_TOP), l->get_stylebox("bg")->get_margin(MARGIN_TOP));

	// Below the window: its bottom meets the window's bottom; above: its top the top.
	l->select(10);
	l->ensure_current_is_visible();
	frame();
	const Rect2 r = l->get_item_rect(10);
	EXPECT_EQ(bar->get_value(), r.position.y + r.size.y - int(page));
	l->select(1);
	l->ensure_current_is_visible();
	frame();
	EXPECT_EQ(bar->get_value(), 20);
	// A current past the end is skipped.
	l->set_current(19);
	l->remove_item(19);
	l->remove_item(18);
	l->ensure_current_is_visible();
	frame();
	EXPECT_EQ(bar->get_value(), 20);
}

// Settings at the ends of their ranges, from a script or a scene file: the layout, the
// draw and the moves stay within the numbers.
TEST_F(ItemListTest, ExtremeSettingsLayOutAndMoveSafely) {
	ItemList *l = add_list(Rect2(0, 0, 300, 100));
	l->set_max_columns(2147483647);
	l->set_fixed_column_width(2147483647);
	l->set_icon_mode(ItemList::ICON_MODE_TOP);
	l->set_max_text_lines(2147483647);
	l->set_icon_scale(1e30f);
	for (int i = 0; i < 6; i++) {
		l->add_item("abc", texture(4, 4));
	}
	l->set_item_icon_region(0, Rect2(-1e20f, 1e20f, 3e9f, -3e9f));
	frame();
	EXPECT_EQ(l->get_current_columns(), 1);
	l->set_max_text_lines(1);
	l->set_icon_scale(1);
	l->set_fixed_column_width(0);
	frame();
	EXPECT_EQ(l->get_current_columns(), 1); // item 0's saturated region is wider than the list
	l->select(0);
	for (const char *a : { "ui_page_down", "ui_down", "ui_right", "ui_page_up", "ui_up", "ui_left" }) {
		l->_gui_input(action(a));
	}
	EXPECT_EQ(l->get_current(), 0);
	EXPECT_EQ(l->get_item_at_position(Vector2(10, 1e6f)), 0); // item 0 is as tall as its icon
	EXPECT_EQ(l->get_item_at_position(Vector2(1e30f, -1e30f)), -1); // farther than any stored distance
}

// ---- Drawing ----

TEST_F(ItemListTest, BackgroundForegroundAndDisabledColours) {
	ItemList *l = add_list();
	l->add_item("a");
	frame();
	struct BgCase {
		float alpha;
		bool drawn;
	};
	for (const BgCase &c : { BgCase{ 0.0005f, false }, BgCase{ 0.002f, true }, BgCase{ 0.001f, true } }) {
		l->set_item_custom_bg_color(0, Color(1, 0, 0, c.alpha));
		l->update();
		EXPECT_EQ(drawn("canvas_item_add_rect").size(), c.drawn ? 1u : 0u) << c.alpha;
	}

	const Color font_color = l->get_color("font_color");
	struct FgCase {
		Color custom;
		bool disabled;
		Color drawn;
	};
	const FgCase cases[] = {
		{ Color(0, 0, 0, 1), false, font_color },
		{ Color(0, 0, 0, 0.99f), false, Color(0, 0, 0, 0.99f) },
		{ Color(0, 1, 0, 1), true, Color(0, 1, 0, 0.5f) },
	};
	for (const FgCase &c : cases) {
		l->set_item_custom_fg_color(0, c.custom);
		l->set_item_disabled(0, c.disabled);
		l->update();
		draw();
		ASSERT_EQ(log->glyphs.size(), 1u);
		EXPECT_EQ(log->glyphs[0].color, c.drawn);
	}

	// A selected item draws in the selected colour over the selection box.
	l->set_item_disabled(0, false);
	l->add_stylebox_override("selected", MarkedStyleBox::make("selected", 0, 0, 0, 0));
	l->select(0);
	const Strings calls = drawn("style");
	ASSERT_EQ(calls.size(), 1u);
	const Point2 o = bg_offset(l);
	EXPECT_EQ(calls[0], "style selected " + CanvasItemCallLog::str(Rect2(o.x - 2, o.y - 1,
											  1000 - bg_minimum(l).x + 4, 18 + 2)));
	EXPECT_EQ(log->glyphs[0].color, l->get_color("font_color_selected"));
}

TEST_F(ItemListTest, TextIsClippedBrokenAndCentred) {
	ItemList *l = add_list();
	l->set_max_columns(4);
	l->set_fixed_column_width(80);
	l->add_item(repeated("m", 25)); // 200 wide
	frame();
	EXPECT_EQ(l->get_item_rect(0).size.x, 84);
	// draw_string with clip width 81: ten glyphs of 8.
	EXPECT_EQ(log->glyphs.size(), 10u);
	const Point2 o = bg_offset(l);
	EXPECT_EQ(log->glyphs[0].pen, Vector2(o.x, o.y + 13)); // (18 - 16) / 2 + 12

	// Top mode: 2 lines reserved even for a short text; a long one shows only 2, each
	// centred within the limit.
	l->clear();
	l->set_icon_mode(ItemList::ICON_MODE_TOP);
	l->set_max_text_lines(2);
	l->set_fixed_column_width(28);
	l->add_item("abcdefghi");
	l->add_item("ab");
	frame();
	const int line_step = l->get_constant("line_separation") + 16;
	EXPECT_EQ(l->get_item_rect(1).size.y, 2 * line_step + 2);
	// The character that passes the limit starts the next line uncounted, so the second
	// line takes four.
	EXPECT_EQ(log->glyph_text(), "abcdefgab");
	ASSERT_EQ(log->glyphs.size(), 9u);
	EXPECT_EQ(log->glyphs[0].pen, Vector2(o.x + 2, o.y + 12)); // (28 - 24) / 2
	EXPECT_EQ(log->glyphs[3].pen, Vector2(o.x + 2, o.y + 12 + line_step));
	EXPECT_EQ(log->glyphs[7].pen, Vector2(o.x + 36 + 6, o.y + 12)); // (28 - 16) / 2 in column 2
}

TEST_F(ItemListTest, IconsAreFittedRegionedAndTransposed) {
	ItemList *l = add_list();
	const Ref<ImageTexture> icon = texture(40, 20);
	l->add_icon_item(icon);
	l->set_fixed_icon_size(Vector2(10, 10));
	l->set_item_icon_modulate(0, Color(1, 1, 1, 0.8f));
	l->set_item_disabled(0, true);
	l->set_item_text(0, ""); // relayout
	Strings calls = drawn("texture_rect_region");
	ASSERT_EQ(calls.size(), 1u);
	const Point2 o = bg_offset(l);
	// 10 x 5 inside the 10 x 10 box (1 down in the row of 12), 2 down; half the alpha; the
	// whole texture.
	EXPECT_EQ(calls[0], "texture_rect_region " + CanvasItemCallLog::str(Rect2(o.x, o.y + 3, 10, 5)) + " " +
						 CanvasItemCallLog::str(Rect2(0, 0, 40, 20)) + " " +
						 CanvasItemCallLog::str(Color(1, 1, 1, 0.4f)) + " clip_uv=false");

	l->set_fixed_icon_size(Vector2());
	l->set_item_icon_region(0, Rect2(2, 3, 6, 4));
	l->set_item_icon_transposed(0, true);
	l->set_item_disabled(0, false);
	calls = drawn("texture_rect_region");
	ASSERT_EQ(calls.size(), 1u);
	// The region's 6 x 4, transposed by the size and back by the swap.
	EXPECT_EQ(calls[0], "texture_rect_region " + CanvasItemCallLog::str(Rect2(o.x, o.y + 1, 6, 4)) + " " +
						 CanvasItemCallLog::str(Rect2(2, 3, 6, 4)) + " " +
						 CanvasItemCallLog::str(Color(1, 1, 1, 0.8f)) + " clip_uv=false");
}

TEST_F(ItemListTest, OnlyVisibleRowsAndGuideLinesAreDrawn) {
	ItemList *l = add_list(Rect2(0, 0, 300, 100));
	l->set_max_columns(2);
	for (int i = 0; i < 200; i++) {
		l->add_item("x");
	}
	frame();
	// Rows are 20 apart and the window 100 high: rows 0 to 80 and the 4 lines between.
	EXPECT_EQ(log->glyphs.size(), 10u);
	EXPECT_EQ(log->with("canvas_item_add_line").size(), 4u);
	EXPECT_EQ(l->get_separators().size(), 99);

	// Scrolled by 1000: from the row at 980, whose bottom is still inside, to the row at
	// 1080; its first glyph is item 98's, in the first column.
	l->get_v_scroll()->set_value(1000);
	draw();
	EXPECT_EQ(log->glyphs.size(), 12u);
	EXPECT_EQ(log->with("canvas_item_add_line").size(), 5u);
	const Point2 o = bg_offset(l);
	EXPECT_EQ(log->glyphs[0].pen, Vector2(o.x, o.y - 20 + 13));
}

// The commands the canvas item holds after a draw with the focus: the focus frame between
// a clip-ignore pair, and the guide lines in the guide colour across the usable width.
TEST_F(ItemListTest, CanvasItemHoldsTheFocusFrameAndTheGuideLines) {
	ItemList *l = add_list(Rect2(0, 0, 300, 100));
	l->add_stylebox_override("bg_focus", MarkedStyleBox::make("bg_focus", 0, 0, 0, 0));
	add_items(l, { "a", "b", "c" });
	l->grab_focus();
	EXPECT_EQ(drawn("style bg_focus"), Strings{ "style bg_focus [(0 0) (300 100)]" });
	std::vector<int> ignores;
	std::vector<RasterizerCanvas::Item::CommandLine> lines;
	auto read_back = [&]() {
		ignores.clear();
		lines.clear();
		const VisualServerCanvas::Item *item = VSG::canvas->canvas_item_owner.getornull(l->get_canvas_item());
		ASSERT_NE(item, nullptr);
		for (uint32_t i = 0; i < item->commands.size(); i++) {
			const RasterizerCanvas::Item::Command *c = item->commands[i];
			if (c->type == RasterizerCanvas::Item::Command::TYPE_CLIP_IGNORE) {
				ignores.push_back(static_cast<const RasterizerCanvas::Item::CommandClipIgnore *>(c)->ignore ? 1 : 0);
			} else if (c->type == RasterizerCanvas::Item::Command::TYPE_LINE) {
				lines.push_back(*static_cast<const RasterizerCanvas::Item::CommandLine *>(c));
			}
		}
	};
	read_back();
	EXPECT_EQ(ignores, (std::vector<int>{ 1, 0 }));
	ASSERT_EQ(lines.size(), 2u);
	const Point2 o = bg_offset(l);
	const float left = l->get_stylebox("bg")->get_margin(MARGIN_LEFT);
	// The first draw measures the usable width before its layout hides the scroll bar.
	const float usable = float(int(300 - bg_minimum(l).x));
	EXPECT_EQ(lines[0].from, Vector2(left, o.y + 19));
	EXPECT_EQ(lines[0].to, Vector2(usable - float(scroll_width(l)), o.y + 19));
	EXPECT_EQ(lines[1].from.y, o.y + 39);
	EXPECT_EQ(lines[0].color, l->get_color("guide_color"));
	EXPECT_EQ(lines[0].width, 1.0f);
	EXPECT_FALSE(lines[0].antialiased);
	l->update();
	draw();
	read_back();
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0].to, Vector2(usable, o.y + 19));
}

} // namespace
