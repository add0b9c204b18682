/*
 * Checks the life of a popup: opening, fitting to the viewport, closing, and the reports sent on
 * the way. An opening announces itself, enters the root's modal stack, fits its rectangle and then
 * reports that it is open; a closing is reported once for an opening, whether it comes from
 * hide(), a click outside, a reopening or leaving the tree. The log checks depend on this order.
 * The placement numbers come from a viewport of 1024 x 600.
 */
#include <gtest/gtest.h>

#include "tests/scene/gui/popup_test_support.h"

namespace {

using Log = std::vector<std::string>;

class PopupTest : public PopupFixture {};

TEST_F(PopupTest, OpeningAndClosingReportOncePerOpening) {
	LoggedPopup *p = add_popup("p");
	take_log();

	p->popup_centered(Size2(200, 100));
	// The signal comes before the fit, so a handler can still change what is measured;
	// notification 80 ends the opening.
	EXPECT_EQ(take_log(), (Log{ "p about_to_show", "fit", "post_popup", "notification 80" }));
	EXPECT_TRUE(p->is_visible());
	EXPECT_TRUE(p->is_popup_open());
	EXPECT_EQ(root->get_modal_stack_top(), p);

	// Reopening closes the running opening first, inside the modal show.
	p->popup();
	EXPECT_EQ(take_log(), (Log{ "p about_to_show", "notification 81", "p popup_hide", "fit", "post_popup", "notification 80" }));

	p->hide();
	EXPECT_EQ(take_log(), (Log{ "notification 81", "p popup_hide" }));
	EXPECT_FALSE(p->is_popup_open());
	// Nothing is open any more, so a second hide() and a plain show() and hide() report nothing:
	// the reports belong to popup(), not to visibility.
	p->hide();
	p->show();
	p->hide();
	EXPECT_EQ(take_log(), Log{});

	p->popup();
	take_log();
	root->remove_child(p);
	EXPECT_EQ(take_log(), (Log{ "notification 81", "p popup_hide" }));
	// Leaving the tree ended the opening for good; coming back does not show the popup again.
	root->add_child(p);
	EXPECT_FALSE(p->is_visible());
	EXPECT_EQ(take_log(), Log{});
}

TEST_F(PopupTest, AClickOutsideClosesTheNonExclusivePopup) {
	LoggedPopup *p = add_popup("p", Rect2(10, 10, 100, 50));
	p->popup();
	take_log();
	// The click that opened it, in the same frame, never closes it.
	send(button(1, true, Vector2(500, 500)));
	send(button(1, false, Vector2(500, 500)));
	EXPECT_EQ(take_log(), Log{});
	// A click is compared with the frame of the opening, so the frame count has to move on before
	// a click outside may close the popup.
	engine->set_frames_drawn(engine->get_frames_drawn() + 1);
	send(button(1, true, Vector2(500, 500)));
	send(button(1, false, Vector2(500, 500)));
	EXPECT_EQ(take_log(), (Log{ "notification 81", "p popup_hide" }));
	EXPECT_FALSE(p->is_visible());

	// The same click in a later frame now leaves the popup open, so exclusiveness is what stops it
	// and not the frame check.
	p->set_exclusive(true);
	p->popup();
	take_log();
	engine->set_frames_drawn(engine->get_frames_drawn() + 1);
	send(button(1, true, Vector2(500, 500)));
	send(button(1, false, Vector2(500, 500)));
	EXPECT_EQ(take_log(), Log{});
	EXPECT_TRUE(p->is_visible());
}

TEST_F(PopupTest, ARefusedModalShowStopsTheOpening) {
	// The popup is never added to the tree before opening, which is what makes the modal show
	// fail. By then about_to_show has gone out, but the fit and the later steps are skipped.
	LoggedPopup *p = make_node<LoggedPopup>("p");
	watch_popup(p);
	{
		ReportCapture capture;
		p->popup_centered(Size2(50, 50));
		ASSERT_GE(capture.count(), 1u);
	}
	EXPECT_EQ(take_log(), Log{ "p about_to_show" });
	EXPECT_FALSE(p->is_popup_open());
	EXPECT_FALSE(p->is_visible());
	// Entering and leaving the tree would report a closing if the failed attempt had been kept as
	// an opening.
	root->add_child(p);
	root->remove_child(p);
	EXPECT_EQ(take_log(), Log{});
	free_object(p);
}

TEST_F(PopupTest, HidingTheParentLeavesTheTopLevelPopupOpen) {
	Control *parent = add<Control>(Rect2(0, 0, 10, 10), "parent");
	LoggedPopup *p = make_node<LoggedPopup>("p");
	parent->add_child(p);
	watch_popup(p);
	p->popup();
	take_log();
	// The popup is top-level, so its visibility does not depend on the parent and the opening goes
	// on.
	parent->hide();
	EXPECT_TRUE(p->is_visible_in_tree());
	EXPECT_EQ(take_log(), Log{});
}

TEST_F(PopupTest, AHiddenPopupLeavesTheTreeBesideAnOpenOne) {
	LoggedPopup *open = add_popup("open");
	LoggedPopup *closed = add_popup("closed");
	open->popup();
	ReportCapture capture;
	// The modal stack holds the other popup at this point; removing one that is not on it must not
	// raise an error.
	root->remove_child(closed);
	EXPECT_EQ(capture.count(), 0u);
	free_object(closed);
}

struct Placement {
	const char *what;
	Vector2 scale;
	Size2 minimum;
	Size2 start_size;
	int call; // 0 centred, 1 ratio, 2 clamped, 3 minsize
	Size2 arg;
	Rect2 expected;
};

TEST_F(PopupTest, CentringPlacesBySizeScaleAndMinimum) {
	// Odd remainders are cut: (1024 - 301) / 2 = 361.5 gives 361. Scale counts for the position
	// but not the size: 100 * 2 gives (1024 - 200) / 2 = 412. When the minimum is larger than the
	// request, the place for 100, 462, moves back by half the extra 21, cut to 10, giving 452. The
	// ratio and the clamp are both 0.75 of the viewport, so 2000 becomes 768.
	const Placement cases[] = {
		{ "ratio", Vector2(1, 1), Size2(), Size2(10, 10), 1, Size2(), Rect2(128, 75, 768, 450) },
		{ "centred", Vector2(1, 1), Size2(), Size2(10, 10), 0, Size2(301, 101), Rect2(361, 249, 301, 101) },
		{ "scaled", Vector2(2, 2), Size2(), Size2(10, 10), 0, Size2(100, 50), Rect2(412, 250, 100, 50) },
		{ "current size", Vector2(1, 1), Size2(), Size2(100, 40), 0, Size2(), Rect2(462, 280, 100, 40) },
		{ "grown to the minimum", Vector2(1, 1), Size2(121, 60), Size2(10, 10), 0, Size2(100, 50), Rect2(452, 270, 121, 60) },
		{ "clamped", Vector2(1, 1), Size2(), Size2(10, 10), 2, Size2(2000, 100), Rect2(128, 250, 768, 100) },
		{ "clamped default", Vector2(1, 1), Size2(), Size2(30, 20), 2, Size2(), Rect2(497, 290, 30, 20) },
		{ "minsize", Vector2(1, 1), Size2(), Size2(10, 10), 3, Size2(200, 100), Rect2(412, 250, 200, 100) },
		{ "larger than the viewport", Vector2(1, 1), Size2(), Size2(10, 10), 0, Size2(2000, 1000), Rect2(0, 0, 2000, 1000) },
	};
	for (const Placement &c : cases) {
		SCOPED_TRACE(c.what);
		LoggedPopup *p = add_popup("p", Rect2(Point2(), c.start_size));
		p->set_scale(c.scale);
		p->set_custom_minimum_size(c.minimum);
		switch (c.call) {
			case 0:
				p->popup_centered(c.arg);
				break;
			case 1:
				p->popup_centered_ratio();
				break;
			case 2:
				p->popup_centered_clamped(c.arg);
				break;
			default:
				p->popup_centered_minsize(c.arg);
				break;
		}
		EXPECT_EQ(p->get_position(), c.expected.position);
		EXPECT_EQ(p->get_size(), c.expected.size);
		root->remove_child(p);
		free_object(p);
	}
}

TEST_F(PopupTest, PopupBoundsAndViewportFit) {
	LoggedPopup *p = add_popup("p", Rect2(40, 30, 100, 50));
	p->popup();
	EXPECT_EQ(p->get_rect(), Rect2(40, 30, 100, 50));
	// A rectangle with a zero side has no area and is ignored as a whole, position included.
	p->popup(Rect2(5, 6, 0, 80));
	EXPECT_EQ(p->get_rect(), Rect2(40, 30, 100, 50));
	// The position is pulled back so that the popup fits: 1024 - 60 = 964 and 600 - 30 = 570. A
	// popup too wide to fit keeps its size and starts at 0.
	p->popup(Rect2(1000, 590, 60, 30));
	EXPECT_EQ(p->get_rect(), Rect2(964, 570, 60, 30));
	p->popup(Rect2(-20, 10, 1100, 30));
	EXPECT_EQ(p->get_rect(), Rect2(0, 10, 1100, 30));
}

TEST_F(PopupTest, MinsizeFromTheVisibleChildren) {
	LoggedPopup *p = add_popup("p");
	Control *a = make_node<Control>("a");
	a->set_custom_minimum_size(Size2(30, 10));
	a->set_margin(MARGIN_LEFT, 5);
	a->set_margin(MARGIN_TOP, 4);
	p->add_child(a);
	Control *hidden = make_node<Control>("hidden");
	hidden->set_custom_minimum_size(Size2(300, 300));
	hidden->hide();
	p->add_child(hidden);
	Control *top = make_node<Control>("top");
	top->set_as_toplevel(true);
	top->set_custom_minimum_size(Size2(10, 40));
	p->add_child(top);
	p->set_size(Size2());
	p->set_as_minsize();
	// Width comes from "a", 5 + 30 = 35, and height from "top", 40 against 4 + 10 = 14. Top-level
	// children count here and hidden ones do not.
	EXPECT_EQ(p->get_size(), Size2(35, 40));
}

TEST_F(PopupTest, PopupPanelFramesItsChildren) {
	theme->set_stylebox("panel", "PopupPanel", MarkedStyleBox::make("panel", 4, 2, 6, 8));
	PopupPanel *p = add_popup<PopupPanel>("p", Rect2(0, 0, 100, 50));
	Control *a = make_node<Control>("a");
	a->set_custom_minimum_size(Size2(30, 10));
	a->hide();
	p->add_child(a);
	Control *top = make_node<Control>("top");
	top->set_as_toplevel(true);
	top->set_custom_minimum_size(Size2(300, 300));
	p->add_child(top);
	// The panel adds 4 + 6 and 2 + 8 around the 30 x 10 child. Its rule is the reverse of the
	// plain popup's: the hidden child is measured and fitted, the top-level one is not.
	EXPECT_EQ(p->get_minimum_size(), Size2(40, 20));
	p->set_size(Size2(120, 60));
	EXPECT_EQ(a->get_rect(), Rect2(4, 2, 110, 50));
	p->popup();
	EXPECT_EQ(drawn_commands(), Log{ "style panel " + CanvasItemCallLog::str(Rect2(0, 0, 120, 60)) });
}

} // namespace
