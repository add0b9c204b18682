#include <functional>

#include <gtest/gtest.h>

#include "core/translation.h"
#include "tests/scene/gui/tabs_test_support.h"
#include "tests/test_utils.h"

namespace {

class TabsTest : public TabsFixture {
protected:
	static void SetUpTestSuite() {
		TabsFixture::SetUpTestSuite();
		ClassDB::register_class<Translation>();
	}
	Tabs *bar = nullptr;

	// A 200 x 20 bar at the root's origin whose tabs are 40 wide ("ABCD", "EFGH", ...).
	Tabs *make_bar(int p_tabs, float p_width = 200,
			const std::vector<const char *> &p_signals = { "tab_changed", "tab_clicked", "tab_close", "tab_hover",
					"reposition_active_tab_request" },
			const char *p_prefix = "") {
		bar = add<Tabs>(Rect2(0, 0, p_width, 20), "bar");
		static const char *titles[] = { "ABCD", "EFGH", "IJKL", "MNOP", "QRST", "UVWX" };
		for (int i = 0; i < p_tabs; i++) {
			bar->add_tab(titles[i]);
		}
		watch_tabs(bar, p_signals, p_prefix);
		draw();
		take_log();
		return bar;
	}
	static std::string rect(const Rect2 &p_rect) { return CanvasItemCallLog::str(p_rect); }
	static std::string title(Tabs *p_bar, int p_tab) { return p_bar->get_tab_title(p_tab).utf8().get_data(); }
};

TEST_F(TabsTest, ListOperationsKeepTheCurrentIndexAsTheyShould) {
	Tabs *t = add<Tabs>(Rect2(0, 0, 200, 20), "bar");
	watch_tabs(t, { "tab_changed" });
	EXPECT_EQ(t->get_current_tab(), 0);
	EXPECT_EQ(t->get_tab_count(), 0);
	{
		ReportCapture capture;
		t->set_current_tab(0); // equal to the current index: before the range test
		EXPECT_EQ(capture.count(), 0u);
	}
	t->add_tab("A");
	t->add_tab("B");
	t->add_tab("C");
	EXPECT_EQ(t->get_current_tab(), 0);
	EXPECT_TRUE(take_log().empty()) << "the first tab arrives silently";

	t->set_current_tab(1);
	EXPECT_EQ(take_log(), Log{ "tab_changed 1" });
	t->move_tab(1, 2);
	EXPECT_EQ(t->get_current_tab(), 1);
	EXPECT_EQ(t->get_tab_title(1), "C");
	EXPECT_TRUE(take_log().empty());

	t->remove_tab(0); // before the current one: the same tab stays current
	EXPECT_EQ(t->get_current_tab(), 0);
	EXPECT_EQ(t->get_tab_title(0), "C");
	t->remove_tab(0);
	t->remove_tab(0);
	EXPECT_EQ(t->get_current_tab(), -1);
	EXPECT_EQ(t->get_previous_tab(), 0);
	EXPECT_TRUE(take_log().empty()) << "removal reports nothing";

	// The bar left with no current tab takes the next one added, silently, and a
	// resize then finds a tab to keep visible.
	ReportCapture capture;
	t->add_tab("D");
	EXPECT_EQ(t->get_current_tab(), 0);
	t->set_size(Size2(150, 20));
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(take_log().empty());
}

TEST_F(TabsTest, TitlesAreMeasuredAndDrawnTranslatedButReadBackAsGiven) {
	TranslationServer *server = new_object<TranslationServer>();
	Ref<Translation> german;
	german.create_new();
	german->set_locale("de");
	german->add_message("Yes", "Jawohl");
	server->set_locale("de");
	server->add_translation(german);
	{
		Tabs *t = add<Tabs>(Rect2(0, 0, 200, 20), "bar");
		t->add_tab("Yes");
		EXPECT_EQ(t->get_tab_title(0), "Yes");
		EXPECT_EQ(t->get_tab_width(0), 60);
		draw();
		EXPECT_EQ(log->glyph_text(), "Jawohl");
		server->set_locale("en");
		t->notification(Node::NOTIFICATION_TRANSLATION_CHANGED);
		EXPECT_EQ(t->get_tab_width(0), 30);
		draw();
		EXPECT_EQ(log->glyph_text(), "Yes");
		root->remove_child(t);
		free_object(t);
	}
	german.unref();
	free_object(server);
}

TEST_F(TabsTest, BadIndexesAreReportedWithTheirExpressions) {
	Tabs *t = add<Tabs>(Rect2(0, 0, 200, 20), "bar");
	t->add_tab("A");
	struct Case {
		std::function<void()> call;
		const char *condition;
	} cases[] = {
		{ [&] { t->set_current_tab(3); }, "Index p_current = 3 is out of bounds (get_tab_count() = 1)." },
		{ [&] { t->set_tab_title(1, "x"); }, "Index p_tab = 1 is out of bounds (tabs.size() = 1)." },
		{ [&] { EXPECT_EQ(t->get_tab_title(-1), ""); }, "Index p_tab = -1 is out of bounds (tabs.size() = 1)." },
		{ [&] { EXPECT_FALSE(t->get_tab_disabled(2)); }, "Index p_tab = 2 is out of bounds (tabs.size() = 1)." },
		{ [&] { EXPECT_EQ(t->get_tab_rect(5), Rect2()); }, "Index p_tab = 5 is out of bounds (tabs.size() = 1)." },
		{ [&] { t->remove_tab(1); }, "Index p_idx = 1 is out of bounds (tabs.size() = 1)." },
		{ [&] { t->move_tab(4, 0); }, "Index from = 4 is out of bounds (tabs.size() = 1)." },
		{ [&] { t->move_tab(0, 4); }, "Index to = 4 is out of bounds (tabs.size() = 1)." },
		{ [&] { EXPECT_EQ(t->get_tab_width(1), 0); }, "Index p_idx = 1 is out of bounds (tabs.size() = 1)." },
		{ [&] { t->ensure_tab_visible(1); }, "Index p_idx = 1 is out of bounds (tabs.size() = 1)." },
		{ [&] { t->set_tab_align(-1); }, "Index p_align = -1 is out of bounds (ALIGN_MAX = 3)." },
		{ [&] { t->set_tab_align(3); }, "Index p_align = 3 is out of bounds (ALIGN_MAX = 3)." },
		{ [&] { t->set_tab_close_display_policy(3); }, "Index p_policy = 3 is out of bounds (CLOSE_BUTTON_MAX = 3)." },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		c.call();
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_EQ(capture.last().file.find("scene/gui/tabs") != std::string::npos, true);
	}
	EXPECT_EQ(t->get_tab_align(), Tabs::ALIGN_CENTER);
	EXPECT_EQ(t->get_tab_title(0), "A");
	// Outside the tree the bar does not scroll, so a bad index goes unreported.
	root->remove_child(t);
	ReportCapture capture;
	t->ensure_tab_visible(9);
	EXPECT_EQ(capture.count(), 0u);
	free_object(t);
}

TEST_F(TabsTest, WidthsAddIconSeparationOnlyBeforeATitle) {
	Tabs *t = add<Tabs>(Rect2(0, 0, 400, 20), "bar");
	t->add_tab("AB", icon10);  // 10 + 4 + 20
	t->add_tab("", icon10);    // 10
	t->add_tab("ABC");         // 30
	EXPECT_EQ(t->get_tab_width(0), 34);
	EXPECT_EQ(t->get_tab_width(1), 10);
	EXPECT_EQ(t->get_tab_width(2), 30);
	// A close button adds its width and one separation, on the current tab only here.
	t->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ACTIVE_ONLY);
	EXPECT_EQ(t->get_tab_width(0), 48);
	EXPECT_EQ(t->get_tab_width(2), 30);
	t->set_current_tab(2);
	EXPECT_EQ(t->get_tab_width(0), 34);
	EXPECT_EQ(t->get_tab_width(2), 44);
	EXPECT_EQ(t->get_tab_rect(2).position.x, 44) << "the later tab moved with the widths";
	// An icon without a title: no separation after it, and the close button one
	// separation after the style's left edge, over the icon.
	t->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ALWAYS);
	EXPECT_EQ(t->get_tab_width(1), 24);
	draw();
	EXPECT_EQ(t->get_tab_close_rect(1).position.x, t->get_tab_rect(1).position.x + 4);
	t->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ACTIVE_ONLY);
	// Minimum: width 0, height the styles plus the font, or the tallest icon.
	EXPECT_EQ(t->get_minimum_size(), Size2(0, 10));
	t->set_tab_icon(1, texture(10, 30));
	EXPECT_EQ(t->get_minimum_size(), Size2(0, 30));
}

TEST_F(TabsTest, CentredRowAndClicksThroughTheEngineInput) {
	make_bar(2);
	EXPECT_EQ(rect(bar->get_tab_rect(0)), rect(Rect2(60, 0, 40, 20)));
	EXPECT_EQ(rect(bar->get_tab_rect(1)), rect(Rect2(100, 0, 40, 20)));
	EXPECT_FALSE(bar->get_offset_buttons_visible());
	EXPECT_EQ(log->glyph_text(), "ABCDEFGH");

	struct Case {
		Vector2 at;
		int button;
		bool disable_first;
		Log signals;
	} cases[] = {
		{ Vector2(70, 10), 1, false, Log{ "tab_clicked 0" } },
		{ Vector2(110, 10), 1, false, Log{ "tab_changed 1", "tab_clicked 1" } },
		{ Vector2(110, 10), 2, false, Log{} }, // right button without select_with_rmb
		{ Vector2(70, 10), 1, true, Log{} }, // disabled tab
		{ Vector2(30, 10), 1, false, Log{} }, // no tab
	};
	for (const Case &c : cases) {
		bar->set_current_tab(0);
		bar->set_tab_disabled(0, c.disable_first);
		draw();
		take_log();
		click_at(c.at, c.button);
		EXPECT_EQ(take_log(), c.signals) << c.at.x << " button " << c.button;
	}
	bar->set_tab_disabled(0, false);
	bar->set_select_with_rmb(true);
	click_at(Vector2(110, 10), 2);
	EXPECT_EQ(take_log(), (Log{ "tab_changed 1", "tab_clicked 1" }));
}

TEST_F(TabsTest, AlignmentsAndTheReservedArrowSpace) {
	make_bar(2);
	bar->set_tab_align(Tabs::ALIGN_RIGHT);
	draw();
	// Right-aligned against the bar's edge, never into the arrow space: the second tab
	// would end at 200 > 180 and is left undrawn.
	EXPECT_EQ(bar->get_tab_rect(0).position.x, 120);
	EXPECT_EQ(log->glyph_text(), "ABCD");
	EXPECT_TRUE(bar->get_offset_buttons_visible());
	bar->set_tab_align(Tabs::ALIGN_LEFT);
	draw();
	EXPECT_EQ(bar->get_tab_rect(1).position.x, 40);
	EXPECT_FALSE(bar->get_offset_buttons_visible());

	// A row wider than the bar starts at 0 whatever the alignment.
	make_bar(6, 100);
	bar->set_tab_align(Tabs::ALIGN_RIGHT);
	const std::vector<std::string> arrows = textures();
	EXPECT_EQ(bar->get_tab_rect(0).position.x, 0);
	EXPECT_EQ(log->glyph_text(), "ABCDEFGH");
	// The left arrow is inactive at alpha 0.5, the right one active.
	ASSERT_EQ(arrows.size(), 2u);
	EXPECT_EQ(arrows, (Log{ "texture_rect [(80 5) (10 10)] tile=false (1 1 1 0.5)",
							  "texture_rect [(90 5) (10 10)] tile=false (1 1 1 1)" }));
}

TEST_F(TabsTest, ScrollingByArrowsAndWheel) {
	make_bar(6, 100); // limit 80: two tabs fit
	ASSERT_TRUE(bar->get_offset_buttons_visible());
	click_at(Vector2(85, 10)); // the left arrow at offset 0: nothing
	EXPECT_EQ(bar->get_tab_offset(), 0);
	click_at(Vector2(95, 10));
	EXPECT_EQ(bar->get_tab_offset(), 1);
	draw();
	// The scrolled-out tab keeps its offset from the first tab; the shown ones are drawn.
	EXPECT_EQ(bar->get_tab_rect(0).position.x, 0);
	EXPECT_EQ(bar->get_tab_rect(1).position.x, 0);
	EXPECT_EQ(bar->get_tab_rect(2).position.x, 40);
	EXPECT_TRUE(take_log().empty());

	Ref<InputEventMouseButton> wheel(new_object<InputEventMouseButton>());
	wheel->set_button_index(5);
	wheel->set_pressed(true);
	wheel->set_position(Vector2(10, 10));
	wheel->set_global_position(Vector2(10, 10));
	wheel->set_control(true);
	Input::get_singleton()->parse_input_event(wheel);
	EXPECT_EQ(bar->get_tab_offset(), 1) << "the command modifier leaves the wheel alone";
	Input::get_singleton()->parse_input_event(button(5, true, Vector2(10, 10)));
	EXPECT_EQ(bar->get_tab_offset(), 2);
	Input::get_singleton()->parse_input_event(button(4, true, Vector2(10, 10)));
	EXPECT_EQ(bar->get_tab_offset(), 1);
	bar->set_scrolling_enabled(false);
	Input::get_singleton()->parse_input_event(button(4, true, Vector2(10, 10)));
	EXPECT_EQ(bar->get_tab_offset(), 1);

	// Widening the bar scrolls back while the earlier tabs fit.
	bar->set_size(Size2(300, 20));
	EXPECT_EQ(bar->get_tab_offset(), 0);
	// Narrowing it with the last tab current scrolls it into view.
	bar->set_current_tab(5);
	bar->set_size(Size2(100, 20));
	EXPECT_EQ(bar->get_tab_offset(), 4);
}

TEST_F(TabsTest, CloseButtonsPressOnLeftReleaseAndClearWhenNotDrawn) {
	make_bar(2);
	bar->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ACTIVE_ONLY);
	draw();
	// Tab 0 is 54 wide at x 53; its close button one separation after the title.
	const Rect2 close = bar->get_tab_close_rect(0);
	EXPECT_EQ(rect(close), rect(Rect2(97, 5, 10, 10)));
	move_to(Vector2(100, 10));
	EXPECT_EQ(bar->get_close_hovered_tab(), 0);
	take_log();
	click_at(Vector2(100, 10), 2);
	EXPECT_TRUE(take_log().empty()) << "only the left button presses a close button";
	click_at(Vector2(100, 10));
	EXPECT_EQ(take_log(), Log{ "tab_close 0" });
	EXPECT_EQ(bar->get_tab_count(), 2) << "the owner removes the tab";

	// Another tab current: tab 0 no longer draws its button, and its old rectangle
	// neither hovers nor presses.
	bar->set_current_tab(1);
	draw();
	EXPECT_EQ(bar->get_tab_close_rect(0), Rect2());
	take_log();
	move_to(Vector2(100, 10));
	EXPECT_NE(bar->get_close_hovered_tab(), 0);
	click_at(Vector2(100, 10));
	for (const std::string &line : take_log()) {
		EXPECT_EQ(line.find("tab_close"), std::string::npos) << line;
	}
}

TEST_F(TabsTest, HoverReportsTheTabUnderTheMouseAndLeavingResetsSilently) {
	make_bar(2);
	move_to(Vector2(70, 10));
	move_to(Vector2(75, 10));
	move_to(Vector2(110, 10));
	move_to(Vector2(20, 10));
	EXPECT_EQ(take_log(), (Log{ "tab_hover 0", "tab_hover 1", "tab_hover -1" }));
	move_to(Vector2(70, 10));
	take_log();
	bar->_on_mouse_exited();
	EXPECT_EQ(bar->get_hovered_tab(), -1);
	EXPECT_TRUE(take_log().empty());
	move_to(Vector2(70, 10));
	EXPECT_EQ(take_log(), Log{ "tab_hover 0" });
}

TEST_F(TabsTest, DragDataAndGroupAcceptance) {
	make_bar(3);
	bar->set_drag_to_rearrange_enabled(true);
	const Dictionary data = bar->get_drag_data(Vector2(85, 10));
	ASSERT_EQ(data.size(), 3);
	const Array keys = data.keys();
	EXPECT_EQ(String(keys[0]), "type");
	EXPECT_EQ(String(keys[1]), "tab_element");
	EXPECT_EQ(String(keys[2]), "from_path");
	EXPECT_EQ(String(data.get_or_nil("type")), "tab_element");
	EXPECT_EQ(int(data.get_or_nil("tab_element")), 1);
	EXPECT_EQ(NodePath(data.get_or_nil("from_path")), bar->get_path());
	EXPECT_EQ(bar->get_drag_data(Vector2(5, 10)).get_type(), Variant::NIL);

	Tabs *other = add<Tabs>(Rect2(0, 30, 200, 20), "other");
	other->set_drag_to_rearrange_enabled(true);
	struct Case {
		int own_group;
		int other_group;
		bool accepted;
	} cases[] = { { -1, -1, false }, { 5, 5, true }, { 5, 6, false }, { -1, 5, false } };
	for (const Case &c : cases) {
		bar->set_tabs_rearrange_group(c.own_group);
		other->set_tabs_rearrange_group(c.other_group);
		EXPECT_EQ(other->can_drop_data(Vector2(), data), c.accepted) << c.own_group << " " << c.other_group;
		EXPECT_TRUE(bar->can_drop_data(Vector2(), data)) << "a bar always takes its own tabs";
	}
	Dictionary no_type;
	no_type["tab_element"] = 0;
	EXPECT_FALSE(bar->can_drop_data(Vector2(), no_type));
	EXPECT_FALSE(bar->can_drop_data(Vector2(), Variant(3)));
	bar->drop_data(Vector2(), no_type);
	EXPECT_EQ(bar->get_tab_title(0), "ABCD");
	bar->set_drag_to_rearrange_enabled(false);
	EXPECT_FALSE(bar->can_drop_data(Vector2(), data));
	EXPECT_EQ(bar->get_drag_data(Vector2(85, 10)).get_type(), Variant::NIL);
}

TEST_F(TabsTest, DroppingMovesWithinABarAndBetweenBarsOfAGroup) {
	make_bar(3, 200, { "tab_changed", "reposition_active_tab_request" }, "bar"); // tabs at 40, 80, 120
	bar->set_drag_to_rearrange_enabled(true);
	// Within the bar, onto empty space: to the end, made current.
	drag(Vector2(50, 10), Vector2(190, 10));
	EXPECT_EQ(bar->get_tab_title(2), "ABCD");
	EXPECT_EQ(bar->get_current_tab(), 2);
	EXPECT_EQ(take_log(), (Log{ "bar reposition_active_tab_request 2", "bar tab_changed 2" }));
	EXPECT_FALSE(root->gui_is_dragging());

	Tabs *other = add<Tabs>(Rect2(0, 30, 200, 20), "other");
	other->add_tab("XY");
	other->set_drag_to_rearrange_enabled(true);
	other->set_tabs_rearrange_group(1);
	bar->set_tabs_rearrange_group(1);
	watch_tabs(other, { "tab_changed" }, "other");
	// The dragged tab current already, so that the press does not lay the bar out anew
	// (a selection recomputes the offsets from 0 until the next draw).
	bar->set_current_tab(0);
	draw();
	take_log();
	// Onto the other bar's empty space: appended, selected and reported once.
	drag(Vector2(50, 10), Vector2(190, 40));
	EXPECT_EQ(other->get_tab_count(), 2);
	EXPECT_EQ(title(other, 1), "EFGH");
	EXPECT_EQ(bar->get_tab_count(), 2);
	EXPECT_EQ(take_log(), Log{ "other tab_changed 1" });
	// Onto the other bar's current tab: the index stays, the tab is new, one report.
	other->set_current_tab(0);
	draw();
	take_log();
	const Rect2 first = other->get_tab_rect(0);
	EXPECT_EQ(first.position.x, 70);
	drag(Vector2(70, 10), first.position + Vector2(5, 40));
	EXPECT_EQ(title(other, 0), "IJKL");
	EXPECT_EQ(take_log(), Log{ "other tab_changed 0" });
}

TEST_F(TabsTest, ADropNamingNoTabChangesNothing) {
	make_bar(3);
	bar->set_drag_to_rearrange_enabled(true);
	bar->set_current_tab(1);
	take_log();
	Dictionary data;
	data["type"] = "tab_element";
	data["tab_element"] = 7;
	data["from_path"] = bar->get_path();
	ReportCapture capture;
	bar->drop_data(Vector2(190, 10), data);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Index from = 7 is out of bounds (tabs.size() = 3).");
	EXPECT_EQ(bar->get_current_tab(), 1);
	EXPECT_TRUE(take_log().empty());
}

} // namespace
