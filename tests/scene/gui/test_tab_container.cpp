#include <functional>

#include <gtest/gtest.h>

#include "tests/scene/gui/tabs_test_support.h"
#include "tests/test_utils.h"

namespace {

class TabContainerTest : public TabsFixture {
protected:
	TabContainer *tc = nullptr;

	TabContainer *make_container(const Rect2 &p_rect = Rect2(0, 0, 117, 60), const char *p_name = "tc") {
		tc = make_node<TabContainer>(p_name);
		root->add_child(tc);
		tc->set_position(p_rect.position);
		tc->set_size(p_rect.size);
		watch_tabs(tc, { "tab_changed", "tab_selected" }, p_name);
		return tc;
	}
	Control *page(TabContainer *p_container, const char *p_name) {
		Control *c = make_node<Control>(p_name);
		p_container->add_child(c);
		return c;
	}
	static std::string title(TabContainer *p_tc, int p_tab) { return p_tc->get_tab_title(p_tab).utf8().get_data(); }
	static Ref<StyleBoxEmpty> inset(float p_left, float p_top, float p_right, float p_bottom) {
		Ref<StyleBoxEmpty> s;
		s.create_new();
		s->set_default_margin(MARGIN_LEFT, p_left);
		s->set_default_margin(MARGIN_TOP, p_top);
		s->set_default_margin(MARGIN_RIGHT, p_right);
		s->set_default_margin(MARGIN_BOTTOM, p_bottom);
		return s;
	}
};

TEST_F(TabContainerTest, OnlyControlsThatDoNotFloatAreTabs) {
	// Outside the tree the first tab is reported, and a top-level child still counts.
	TabContainer *outside = make_node<TabContainer>("outside");
	watch_tabs(outside, { "tab_changed", "tab_selected" }, "outside");
	outside->add_child(make_node<Timer>("T"));
	outside->add_child(make_node<Control>("A"));
	EXPECT_EQ(take_log(), Log{ "outside tab_changed 0" });
	Panel *floating = make_node<Panel>("P");
	floating->set_as_toplevel(true);
	outside->add_child(floating);
	outside->add_child(make_node<Control>("B"));
	EXPECT_TRUE(take_log().empty()) << "later tabs arrive hidden and silently";
	EXPECT_EQ(outside->get_tab_count(), 3);
	// Inside the tree the top-level panel floats free: two tabs, A and B.
	root->add_child(outside);
	EXPECT_EQ(outside->get_tab_count(), 2);
	EXPECT_EQ(title(outside, 0), "A");
	EXPECT_EQ(title(outside, 1), "B");
	EXPECT_EQ(outside->get_tab_control(1)->get_name(), StringName("B"));
	EXPECT_EQ(outside->get_tab_control(2), nullptr);
	EXPECT_TRUE(outside->get_tab_control(0)->is_visible());
	EXPECT_FALSE(outside->get_tab_control(1)->is_visible());
}

TEST_F(TabContainerTest, SelectingReportsSelectedThenChanged) {
	make_container();
	{
		ReportCapture capture;
		tc->set_current_tab(0);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Index p_current = 0 is out of bounds (get_tab_count() = 0).");
		EXPECT_EQ(tc->get_current_tab_control(), nullptr);
	}
	page(tc, "A");
	page(tc, "B");
	page(tc, "C");
	EXPECT_EQ(take_log(), Log{ "tc tab_changed 0" });
	tc->set_current_tab(0);
	EXPECT_EQ(take_log(), Log{ "tc tab_selected 0" });
	tc->set_current_tab(2);
	EXPECT_EQ(take_log(), (Log{ "tc tab_selected 2", "tc tab_changed 2" }));
	EXPECT_EQ(tc->get_previous_tab(), 0);
	EXPECT_TRUE(tc->get_tab_control(2)->is_visible());
	EXPECT_FALSE(tc->get_tab_control(0)->is_visible());
	tc->set_tab_disabled(2, true);
	EXPECT_EQ(tc->get_current_tab(), 2);
}

TEST_F(TabContainerTest, RemovalsAreRepairedAfterTheFrameAndReportAChangedPage) {
	make_container();
	page(tc, "A");
	Control *b = page(tc, "B");
	page(tc, "C");
	Panel *floating = make_node<Panel>("P");
	floating->set_as_toplevel(true);
	tc->add_child(floating);
	tc->set_current_tab(1);
	take_log();

	struct Step {
		Node *removed;
		int current_before_repair;
		int current_after;
		const char *shown;
		Log signals;
	};
	// The removed current page gives its index to the next one: a new page is shown, so
	// the repair reports a change besides the selection.
	const Step steps[] = {
		{ floating, 1, 1, "B", Log{ "tc tab_selected 1" } },
		{ b, 1, 1, "C", Log{ "tc tab_selected 1", "tc tab_changed 1" } },
	};
	for (const Step &s : steps) {
		tc->remove_child(s.removed);
		EXPECT_EQ(tc->get_current_tab(), s.current_before_repair);
		EXPECT_TRUE(take_log().empty()) << "the repair waits for the deferred call";
		queue->flush();
		EXPECT_EQ(tc->get_current_tab(), s.current_after);
		EXPECT_EQ(node_name(tc->get_current_tab_control()), s.shown);
		EXPECT_TRUE(tc->get_current_tab_control()->is_visible());
		EXPECT_EQ(take_log(), s.signals);
		free_object(s.removed);
	}
	// The last page, current: the index comes down to the new last one.
	Node *c = tc->get_tab_control(1);
	tc->remove_child(c);
	free_object(c);
	EXPECT_EQ(tc->get_current_tab_control(), nullptr) << "out of range until the repair";
	queue->flush();
	EXPECT_EQ(tc->get_current_tab(), 0);
	EXPECT_EQ(take_log(), (Log{ "tc tab_selected 0", "tc tab_changed 0" }));
	Node *a = tc->get_tab_control(0);
	tc->remove_child(a);
	free_object(a);
	queue->flush();
	EXPECT_EQ(tc->get_current_tab(), 0);
	EXPECT_TRUE(take_log().empty());
}

TEST_F(TabContainerTest, PagesFitBelowTheHeaderInsideThePanel) {
	theme->set_stylebox("panel", "TabContainer", inset(1, 2, 3, 4));
	make_container(Rect2(0, 0, 200, 100));
	Control *a = page(tc, "A");
	a->set_anchor(MARGIN_LEFT, 0.5f);
	a->set_margin(MARGIN_LEFT, 70);
	page(tc, "B");
	tc->set_current_tab(0);
	EXPECT_EQ(tc->_get_header_height(), 10);
	for (Margin m : { MARGIN_LEFT, MARGIN_TOP }) {
		EXPECT_EQ(a->get_anchor(m), 0.0f);
	}
	for (Margin m : { MARGIN_RIGHT, MARGIN_BOTTOM }) {
		EXPECT_EQ(a->get_anchor(m), 1.0f);
	}
	EXPECT_EQ(a->get_margin(MARGIN_LEFT), 1);
	EXPECT_EQ(a->get_margin(MARGIN_TOP), 12);
	EXPECT_EQ(a->get_margin(MARGIN_RIGHT), -3);
	EXPECT_EQ(a->get_margin(MARGIN_BOTTOM), -4);
	EXPECT_EQ(a->get_rect(), Rect2(1, 12, 196, 84));

	tc->set_tabs_visible(false);
	EXPECT_EQ(a->get_margin(MARGIN_TOP), 0);
	EXPECT_EQ(a->get_margin(MARGIN_LEFT), 1);
	EXPECT_EQ(tc->_get_header_height(), 0);
	// Shown again, the header and the panel's inset both come back at once.
	tc->set_tabs_visible(true);
	EXPECT_EQ(a->get_margin(MARGIN_TOP), 12);
	EXPECT_EQ(a->get_margin(MARGIN_RIGHT), -3);

	// Minimum size: the shown page, the tab styles and the font, the panel.
	Control *b = tc->get_tab_control(1);
	b->set_custom_minimum_size(Size2(300, 300));
	a->set_custom_minimum_size(Size2(20, 30));
	EXPECT_EQ(tc->get_minimum_size(), Size2(24, 46));
	tc->set_use_hidden_tabs_for_min_size(true);
	EXPECT_EQ(tc->get_minimum_size(), Size2(304, 316));
}

TEST_F(TabContainerTest, HeaderPressesAndTheCentredRow) {
	make_container(); // 117 wide, side margin 8
	tc->add_constant_override("hseparation", 5);
	page(tc, "A");
	page(tc, "B");
	tc->set_tab_icon(0, icon10); // 10 + 5 + "A": 25
	tc->set_tab_icon(1, icon10);
	EXPECT_EQ(tc->_get_tab_width(0), 25);
	draw();
	EXPECT_EQ(tc->get_tabs_x_offset(), 33) << "8 + 101 / 2 - 50 / 2";
	take_log();
	struct Case {
		float x, y;
		Log signals;
	} cases[] = {
		{ 32, 5, Log{} },
		{ 33, 5, Log{ "tc tab_selected 0" } },
		{ 58, 5, Log{ "tc tab_selected 1", "tc tab_changed 1" } },
		{ 40, 11, Log{} }, // below the header
		{ 84, 5, Log{} }, // past the last tab
	};
	for (const Case &c : cases) {
		click_at(Vector2(c.x, c.y));
		EXPECT_EQ(take_log(), c.signals) << c.x << ", " << c.y;
	}
	tc->set_tab_disabled(0, true);
	draw();
	click_at(Vector2(40, 5));
	EXPECT_TRUE(take_log().empty()) << "a disabled tab is not clicked";
	EXPECT_EQ(tc->_tab_index_at_point(Vector2(40, 5)), 0);
	EXPECT_EQ(tc->_tab_index_at_point(Vector2(32, 5)), -1);
}

TEST_F(TabContainerTest, ArrowsScrollTheRowAndHiddenTabsTakeNoRoom) {
	make_container(Rect2(0, 0, 100, 60));
	for (const char *name : { "AAAA", "BBBB", "CCCC", "DDDD" }) {
		page(tc, name);
	}
	std::vector<std::string> arrows = textures();
	// Header 84 wide: the third tab overflows, so the arrows take 20 and the right side
	// margin is given back: 72, room for one tab, centred.
	EXPECT_TRUE(tc->are_arrows_shown());
	EXPECT_EQ(tc->get_last_shown_tab(), 0);
	EXPECT_EQ(tc->get_tabs_x_offset(), 24);
	EXPECT_EQ(arrows, (Log{ "texture_rect [(90 0) (10 10)] tile=false (1 1 1 1)",
							  "texture_rect [(80 0) (10 10)] tile=false (1 1 1 0.5)" }));
	click_at(Vector2(85, 5)); // decrement at the first tab: nothing
	EXPECT_EQ(tc->get_first_shown_tab(), 0);
	for (int i = 0; i < 3; i++) {
		click_at(Vector2(95, 5));
		draw();
	}
	EXPECT_EQ(tc->get_first_shown_tab(), 3);
	EXPECT_EQ(tc->get_last_shown_tab(), 3);
	click_at(Vector2(95, 5)); // the last tab is drawn: nothing
	EXPECT_EQ(tc->get_first_shown_tab(), 3);
	// Wider, the earlier tabs come back while they fit.
	tc->set_size(Size2(300, 60));
	EXPECT_EQ(tc->get_first_shown_tab(), 0);

	// Every tab hidden: nothing to scroll, so no arrows either.
	tc->set_size(Size2(100, 60));
	draw();
	ASSERT_TRUE(tc->are_arrows_shown());
	for (int i = 0; i < 4; i++) {
		tc->get_tab_control(i)->set_meta("_tab_hidden", true);
	}
	tc->update();
	draw();
	EXPECT_FALSE(tc->are_arrows_shown());
	EXPECT_EQ(tc->_get_tab_width(0), 0);
}

// Titles measured past the int range saturate their tabs' widths; the sums of such
// widths still compare with the header as numbers, never wrapping round.
TEST_F(TabContainerTest, TabsWiderThanAnIntStopTheScrollBack) {
	make_container(Rect2(0, 0, 100, 60));
	for (const char *name : { "AAAA", "BBBB", "CCCC", "DDDD" }) {
		page(tc, name);
	}
	draw();
	for (int i = 0; i < 3; i++) {
		click_at(Vector2(95, 5));
		draw();
	}
	ASSERT_EQ(tc->get_first_shown_tab(), 3);
	tab_font->add_char('W', 0, Rect2(0, 0, 8, 10), Size2(), 3e9f);
	tc->set_tab_title(0, "W");
	tc->set_tab_title(1, "W");
	EXPECT_EQ(tc->_get_tab_width(1), INT32_MAX);
	// Wider: the third tab comes back, the second no longer fits.
	tc->set_size(Size2(300, 60));
	EXPECT_EQ(tc->get_first_shown_tab(), 2);
	draw();
	EXPECT_EQ(tc->get_first_shown_tab(), 2);
}

TEST_F(TabContainerTest, ATabWiderThanTheHeaderIsStillDrawn) {
	make_container(Rect2(0, 0, 60, 60)); // header 44
	page(tc, "ABCDEFGH");
	page(tc, "B");
	draw();
	EXPECT_EQ(log->glyph_text(), "ABCDEFGH");
	EXPECT_EQ(tc->get_last_shown_tab(), 0);
	EXPECT_TRUE(tc->are_arrows_shown());
	EXPECT_EQ(tc->get_tabs_x_offset(), 8 + 32 / 2 - 80 / 2);
}

TEST_F(TabContainerTest, MetadataTitlesAndThePopupReference) {
	make_container();
	Control *a = page(tc, "A");
	tc->set_tab_title(0, "");
	EXPECT_EQ(title(tc, 0), "");
	a->remove_meta("_tab_name");
	EXPECT_EQ(title(tc, 0), "A");
	tc->set_tab_title(0, "First");
	EXPECT_EQ(String(a->get_meta("_tab_name")), "First");
	tc->set_tab_icon(0, icon10);
	EXPECT_EQ(tc->get_tab_icon(0).ptr(), icon10.ptr());
	a->set_meta("_tab_icon", 5);
	EXPECT_TRUE(tc->get_tab_icon(0).is_null()) << "a value that is no texture gives no icon";
	List<String> strings;
	tc->collect_translatable_strings(&strings);
	ASSERT_EQ(strings.size(), 1);
	EXPECT_EQ(strings.front()->get(), "First");

	struct Case {
		std::function<void()> call;
		const char *condition;
	} cases[] = {
		{ [&] { tc->set_tab_title(3, "x"); }, "Condition \"!child\" is true." },
		{ [&] { EXPECT_EQ(title(tc, 3), ""); }, "Condition \"!child\" is true. Returned: \"\"" },
		{ [&] { EXPECT_TRUE(tc->get_tab_icon(3).is_null()); }, "Condition \"!child\" is true. Returned: Ref<Texture>()" },
		{ [&] { EXPECT_FALSE(tc->get_tab_disabled(3)); }, "Condition \"!child\" is true. Returned: false" },
		{ [&] { EXPECT_FALSE(tc->get_tab_hidden(-1)); }, "Condition \"!child\" is true. Returned: false" },
		{ [&] { tc->set_tab_align(3); }, "Index p_align = 3 is out of bounds (3 = 3)." },
		{ [&] { tc->set_popup(nullptr); }, "Parameter \"p_popup\" is null." },
		{ [&] { EXPECT_EQ(tc->_get_tab_width(4), 0); }, "Index p_index = 4 is out of bounds (get_tab_count() = 1)." },
	};
	Popup *popup = make_node<Popup>("menu");
	root->add_child(popup);
	tc->set_popup(popup);
	for (const Case &c : cases) {
		ReportCapture capture;
		c.call();
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().condition, c.condition);
	}
	EXPECT_EQ(tc->get_popup(), popup) << "a null node keeps the popup";
	Label *label = make_node<Label>("L");
	root->add_child(label);
	tc->set_popup(label);
	EXPECT_EQ(tc->get_popup(), nullptr);
	tc->set_popup(popup);
	root->remove_child(popup);
	free_object(popup);
	EXPECT_EQ(tc->get_popup(), nullptr);
}

TEST_F(TabContainerTest, TheMenuButtonOpensThePopupUnderIt) {
	make_container();
	page(tc, "A");
	Popup *popup = make_node<Popup>("menu");
	root->add_child(popup);
	popup->set_size(Size2(30, 20));
	tc->set_popup(popup);
	tc->connect("pre_popup_pressed", recorder, "_on0", SignalRecorder::bound("pre_popup_pressed"));
	draw();
	take_log();
	// At the button's edge, x 107: motion is over it (greater or equal), a press is not
	// (strictly greater).
	move_to(Vector2(107, 5));
	EXPECT_TRUE(tc->is_menu_under_mouse());
	click_at(Vector2(107, 5));
	EXPECT_TRUE(take_log().empty());
	EXPECT_FALSE(popup->is_visible());
	move_to(Vector2(110, 5));
	EXPECT_TRUE(tc->is_menu_under_mouse());
	click_at(Vector2(110, 5));
	EXPECT_EQ(take_log(), Log{ "pre_popup_pressed" });
	EXPECT_TRUE(popup->is_visible());
	EXPECT_EQ(popup->get_global_position(), Vector2(87, 10));
	tc->_on_mouse_exited();
	EXPECT_FALSE(tc->is_menu_under_mouse());
}

TEST_F(TabContainerTest, DragDataAndDropsWithinAndBetweenContainers) {
	make_container(Rect2(0, 0, 117, 60), "tc");
	for (const char *name : { "A", "B", "C" }) {
		page(tc, name);
	}
	tc->set_drag_to_rearrange_enabled(true);
	draw(); // tabs "A", "B", "C" at 43, 53, 63
	const Dictionary data = tc->get_drag_data(Vector2(45, 5));
	const Array keys = data.keys();
	ASSERT_EQ(keys.size(), 3);
	EXPECT_EQ(String(keys[0]), "type");
	EXPECT_EQ(String(keys[1]), "tabc_element");
	EXPECT_EQ(String(keys[2]), "from_path");
	EXPECT_EQ(String(data.get_or_nil("type")), "tabc_element");
	EXPECT_EQ(int(data.get_or_nil("tabc_element")), 0);
	take_log();

	// Within the container, past the last tab: to the end, made current.
	drag(Vector2(45, 5), Vector2(100, 5));
	EXPECT_EQ(title(tc, 2), "A");
	EXPECT_EQ(tc->get_current_tab(), 2);
	EXPECT_EQ(take_log(), (Log{ "tc tab_selected 0", "tc tab_selected 2", "tc tab_changed 2" }));

	// Into an empty container of the group: its first tab, reported once.
	TabContainer *const source = tc;
	TabContainer *other = make_container(Rect2(0, 70, 117, 60), "other");
	other->set_drag_to_rearrange_enabled(true);
	draw(); // the drag preview, a floating child, left: the source repaired its index
	EXPECT_EQ(take_log(), Log{ "tc tab_selected 2" });
	EXPECT_FALSE(other->can_drop_data(Vector2(), data)) << "group -1 takes only its own tabs";
	source->set_tabs_rearrange_group(5);
	other->set_tabs_rearrange_group(5);
	EXPECT_TRUE(other->can_drop_data(Vector2(), data));
	const Dictionary moving = source->get_drag_data(Vector2(45, 5)); // "B"
	other->drop_data(Vector2(100, 5), moving);
	EXPECT_EQ(other->get_tab_count(), 1);
	EXPECT_EQ(title(other, 0), "B");
	EXPECT_EQ(take_log(), (Log{ "other tab_changed 0", "other tab_selected 0" }));
	// Onto the current tab of a container: the index stays, the page is new, one report.
	queue->flush();
	take_log();
	draw();
	other->drop_data(Vector2(55, 5), source->get_drag_data(Vector2(50, 5))); // "C" onto "B"
	EXPECT_EQ(title(other, 0), "C");
	EXPECT_EQ(take_log(), (Log{ "other tab_selected 0", "other tab_changed 0" }));

	// A drop naming no tab selects and reports nothing.
	Dictionary bad = data.duplicate();
	bad["tabc_element"] = 9;
	ReportCapture capture;
	other->drop_data(Vector2(45, 5), bad);
	source->drop_data(Vector2(45, 5), bad);
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_TRUE(take_log().empty());
	Dictionary no_type;
	no_type["tabc_element"] = 0;
	EXPECT_FALSE(source->can_drop_data(Vector2(), no_type));
	EXPECT_FALSE(source->can_drop_data(Vector2(), Variant("tabc_element")));
}

TEST_F(TabContainerTest, EveryAnswerSeesTheChangesMadeOnThePages) {
	// Each change below is made on the pages or the tree, not through the container, just
	// after the container has answered: its next answers must see the change.
	make_container(Rect2(0, 0, 400, 60));
	Control *a = page(tc, "A");
	Control *b = page(tc, "B");
	Control *c = make_node<Control>("C");
	const Ref<ImageTexture> icon = texture(20, 20);
	Array flags;
	Dictionary handed_out;
	// Each tab as title, states (~h hidden, ~d disabled, ~i icon) and width, then the
	// header height.
	auto describe = [&] {
		std::string s;
		for (int i = 0; i < tc->get_tab_count(); i++) {
			s += title(tc, i) + (tc->get_tab_hidden(i) ? "~h" : "") + (tc->get_tab_disabled(i) ? "~d" : "") +
				 (tc->get_tab_icon(i).is_valid() ? "~i" : "") + ":" + std::to_string(tc->_get_tab_width(i)) + " ";
		}
		return s + "h" + std::to_string(tc->_get_header_height());
	};
	struct Step {
		const char *change;
		std::function<void()> make;
		std::string after;
	};
	const Step steps[] = {
		{ "a page added", [&] { tc->add_child(c); }, "A:10 B:10 C:10 h10" },
		{ "a page moved", [&] { tc->move_child(c, 0); }, "C:10 A:10 B:10 h10" },
		{ "a page removed", [&] { tc->remove_child(c); }, "A:10 B:10 h10" },
		{ "a page renamed", [&] { b->set_name("Bee"); }, "A:10 Bee:30 h10" },
		{ "a title set on the page", [&] { b->set_meta("_tab_name", "Tab"); }, "A:10 Tab:30 h10" },
		{ "the title removed", [&] { b->remove_meta("_tab_name"); }, "A:10 Bee:30 h10" },
		{ "hidden on the page", [&] { a->set_meta("_tab_hidden", true); }, "A~h:0 Bee:30 h10" },
		{ "hidden cleared with a nil", [&] { a->set_meta("_tab_hidden", Variant()); }, "A:10 Bee:30 h10" },
		{ "disabled on the page", [&] { a->set_meta("_tab_disabled", true); }, "A~d:10 Bee:30 h10" },
		{ "an icon on the page", [&] { a->set_meta("_tab_icon", icon); }, "A~d~i:34 Bee:30 h20" },
		{ "the icon grown", [&] { icon->set_size_override(Size2(30, 30)); }, "A~d~i:44 Bee:30 h30" },
		{ "a page set as top level", [&] { b->set_as_toplevel(true); }, "A~d~i:44 h30" },
		// Outside the tree the top-level page is a tab again, one that takes no room.
		{ "the container out of the tree", [&] { root->remove_child(tc); }, "A~d~i:44 Bee:0 h30" },
		{ "the container back in the tree", [&] { root->add_child(tc); }, "A~d~i:44 h30" },
		{ "top level cleared", [&] { b->set_as_toplevel(false); }, "A~d~i:44 Bee:30 h30" },
		{ "the whole metadata replaced", [&] { a->set("__meta__", Dictionary()); }, "A:10 Bee:30 h10" },
		{ "the metadata handed out", [&] { handed_out = a->get("__meta__"); }, "A:10 Bee:30 h10" },
		{ "a title set through it", [&] { handed_out["_tab_name"] = "Out"; }, "Out:30 Bee:30 h10" },
		{ "hidden set through it", [&] { handed_out["_tab_hidden"] = true; }, "Out~h:0 Bee:30 h10" },
		{ "an empty array as the state", [&] { b->set_meta("_tab_disabled", flags); }, "Out~h:0 Bee:30 h10" },
		{ "the array filled", [&] { flags.push_back(1); }, "Out~h:0 Bee~d:30 h10" },
	};
	for (const Step &step : steps) {
		describe();
		step.make();
		EXPECT_EQ(describe(), step.after) << step.change;
	}
	free_object(c);
}

} // namespace
