// MarginContainer, PanelContainer and Panel: the inset rectangles, which children they
// fit and measure, where the panel's style box comes from, and what is drawn.

#include <gtest/gtest.h>

#include "scene/gui/margin_container.h"
#include "scene/gui/panel.h"
#include "scene/gui/panel_container.h"
#include "scene/resources/theme.h"
#include "tests/scene/gui/container_test_support.h"

namespace {

// A panel container of its own type, for which no theme defines a "panel".
class FramedTestPanel : public PanelContainer {
	ZARVO_CLASS(FramedTestPanel, PanelContainer);
};

class MarginPanelContainerTest : public ContainerFixture {
protected:
	static void SetUpTestSuite() {
		ContainerFixture::SetUpTestSuite();
		FramedTestPanel::register_class_entry();
	}

	MarginContainer *margins(const Size2 &p_size, int p_left, int p_top, int p_right, int p_bottom) {
		MarginContainer *m = container<MarginContainer>("margins", p_size);
		m->add_constant_override("margin_left", p_left);
		m->add_constant_override("margin_top", p_top);
		m->add_constant_override("margin_right", p_right);
		m->add_constant_override("margin_bottom", p_bottom);
		return m;
	}
};

TEST_F(MarginPanelContainerTest, MarginsInsetEveryChild) {
	MarginContainer *m = margins(Size2(100, 50), 10, 5, 20, 15);
	LayoutChild *a = child(m, "a", Size2(7.5f, 3));
	LayoutChild *hidden = child(m, "hidden", Size2(40, 20));
	hidden->hide();
	flush();
	// Hidden children are fitted too, but the minimum size ignores them.
	EXPECT_EQ(rects({ a, hidden }), (Rects{ Rect2(10, 5, 70, 30), Rect2(10, 5, 70, 30) }));
	EXPECT_EQ(m->get_minimum_size(), Size2(37.5f, 23));

	// The inner size is truncated to whole pixels.
	MarginContainer *narrow = margins(Size2(25.9f, 10), 0, 0, 0, 0);
	LayoutChild *b = child(narrow, "b", Size2());
	flush();
	EXPECT_EQ(b->get_size(), Size2(25, 10));

	// A new margin is a theme change: it queues a pass that uses it.
	m->add_constant_override("margin_left", 0);
	EXPECT_TRUE(m->is_sort_queued());
	flush();
	EXPECT_EQ(a->get_rect(), Rect2(0, 5, 80, 30));
	EXPECT_EQ(m->get_mouse_filter(), Control::MOUSE_FILTER_STOP);

	// Margins from a theme can be any integers: their sums do not overflow.
	MarginContainer *wide = margins(Size2(10, 10), INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN);
	EXPECT_EQ(wide->get_minimum_size(), Size2(4294967294.0f, -4294967296.0f));
}

TEST_F(MarginPanelContainerTest, PanelContainerInsetsByItsStyleAndDrawsIt) {
	PanelContainer *p = container<PanelContainer>("panel", Size2(100, 60));
	p->add_stylebox_override("panel", style(4, 4, 4, 4));
	LayoutChild *a = child(p, "a", Size2(10, 20));
	LayoutChild *hidden = child(p, "hidden", Size2(50, 50));
	hidden->set_position(Vector2(1, 1));
	hidden->hide();
	flush();
	EXPECT_EQ(a->get_rect(), Rect2(4, 4, 92, 52));
	EXPECT_EQ(hidden->get_position(), Vector2(1, 1));
	EXPECT_EQ(p->get_minimum_size(), Size2(18, 28));
	EXPECT_EQ(layout_log(), (Log{ "style [(0 0) (100 60)]" }));
}

TEST_F(MarginPanelContainerTest, ASubclassWithoutItsOwnPanelUsesThePanelContainers) {
	Ref<Theme> theme;
	theme.create_new();
	theme->set_stylebox("panel", "PanelContainer", style(2, 3, 0, 0));
	FramedTestPanel *p = container<FramedTestPanel>("framed", Size2(50, 40));
	p->set_theme(theme);
	LayoutChild *a = child(p, "a", Size2());
	flush();
	EXPECT_EQ(a->get_rect(), Rect2(2, 3, 48, 37));
	EXPECT_EQ(layout_log(), (Log{ "style [(0 0) (50 40)]" }));

	// Its own type's panel wins once a theme defines one.
	layout_log().clear();
	theme->set_stylebox("panel", "FramedTestPanel", style(0, 0, 0, 0));
	flush();
	EXPECT_EQ(a->get_rect(), Rect2(0, 0, 50, 40));
}

TEST_F(MarginPanelContainerTest, PanelOnlyDraws) {
	Panel *p = container<Panel>("panel", Size2(30, 20));
	p->add_stylebox_override("panel", style(5, 5, 5, 5));
	LayoutChild *a = child(p, "a", Size2(1, 1));
	a->set_position(Vector2(7, 8));
	flush();
	EXPECT_EQ(a->get_position(), Vector2(7, 8));
	EXPECT_EQ(p->get_mouse_filter(), Control::MOUSE_FILTER_STOP);
	EXPECT_EQ(p->get_minimum_size(), Size2());
	EXPECT_EQ(layout_log(), (Log{ "style [(0 0) (30 20)]" }));
}

} // namespace
