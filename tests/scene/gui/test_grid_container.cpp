// GridContainer: column widths and row heights from the children's minimums, sharing
// among expanding columns and rows, the separations counted from all children, and the
// column setter's bound.

#include <gtest/gtest.h>

#include "scene/gui/grid_container.h"
#include "tests/scene/gui/container_test_support.h"
#include "tests/test_utils.h"

namespace {

class GridContainerTest : public ContainerFixture {
protected:
	GridContainer *grid(const Size2 &p_size, int p_columns, int p_hsep, int p_vsep) {
		GridContainer *g = container<GridContainer>("grid", p_size);
		g->set_columns(p_columns);
		g->add_constant_override("hseparation", p_hsep);
		g->add_constant_override("vseparation", p_vsep);
		return g;
	}
};

TEST_F(GridContainerTest, CellsTakeTheLargestMinimumOfTheirColumnAndRow) {
	GridContainer *g = grid(Size2(100, 100), 2, 4, 4);
	EXPECT_EQ(g->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
	LayoutChild *a = child(g, "a", Size2(10, 10));
	LayoutChild *b = child(g, "b", Size2(20, 5));
	LayoutChild *c = child(g, "c", Size2(5, 30));
	LayoutChild *d = child(g, "d", Size2(15, 15));
	flush();
	EXPECT_EQ(rects({ a, b, c, d }),
			(Rects{ Rect2(0, 0, 10, 10), Rect2(14, 0, 20, 10), Rect2(0, 14, 10, 30), Rect2(14, 14, 20, 30) }));
	EXPECT_EQ(g->get_minimum_size(), Size2(34, 44));

	// A hidden child takes no cell: the next ones move up into its place (columns 15
	// and 5 wide, rows 30 and 15 high), and the minimum size ignores it.
	b->hide();
	flush();
	EXPECT_EQ(rects({ c, d }), (Rects{ Rect2(19, 0, 5, 30), Rect2(0, 34, 15, 15) }));
	EXPECT_EQ(g->get_minimum_size(), Size2(24, 49));
}

TEST_F(GridContainerTest, ExpandingColumnsAndRowsShareTheRest) {
	struct Case {
		const char *what;
		int columns;
		float width;
		std::vector<float> minimum_widths;
		int h_flags;
		std::vector<float> x;
		std::vector<float> w;
	};
	const Case cases[] = {
		// 50 is short of 70: that column leaves, the 30 left fit the other.
		{ "one leaves", 2, 100, { 10, 70 }, Control::SIZE_EXPAND_FILL, { 0, 30 }, { 30, 70 } },
		// 100 / 3 truncates to 33; the last pixel stays empty.
		{ "truncated", 3, 100, { 0, 0, 0 }, Control::SIZE_EXPAND_FILL, { 0, 33, 66 }, { 33, 33, 33 } },
		// The empty third column expands and takes the space; the children keep theirs.
		{ "empty column", 3, 100, { 10, 20 }, Control::SIZE_FILL, { 0, 10 }, { 10, 20 } },
		// Nothing fits: every column keeps its minimum.
		{ "overfull", 2, 20, { 15, 15 }, Control::SIZE_EXPAND_FILL, { 0, 15 }, { 15, 15 } },
	};
	for (const Case &k : cases) {
		GridContainer *g = grid(Size2(k.width, 10), k.columns, 0, 0);
		std::vector<Control *> children;
		for (float m : k.minimum_widths) {
			children.push_back(child(g, "c", Size2(m, 1), k.h_flags));
		}
		flush();
		for (size_t i = 0; i < children.size(); i++) {
			EXPECT_EQ(children[i]->get_position().x, k.x[i]) << k.what << " " << i;
			EXPECT_EQ(children[i]->get_size().x, k.w[i]) << k.what << " " << i;
		}
		root->remove_child(g);
		free_object(g);
	}
}

TEST_F(GridContainerTest, SeparationsCountEveryChild) {
	GridContainer *g = grid(Size2(50, 100), 1, 0, 10);
	LayoutChild *a = child(g, "a", Size2(5, 5), Control::SIZE_FILL, Control::SIZE_EXPAND_FILL);
	LayoutChild *hidden = child(g, "hidden", Size2(5, 5));
	hidden->hide();
	flush();
	// Two rows for the separations, though only one is placed.
	EXPECT_EQ(a->get_rect(), Rect2(0, 0, 5, 90));

	// A top-level child still takes a cell; three children now count for the gaps.
	LayoutChild *top = child(g, "top", Size2(7, 7));
	top->set_as_toplevel(true);
	flush();
	EXPECT_EQ(rects({ a, top }), (Rects{ Rect2(0, 0, 7, 73), Rect2(0, 83, 7, 7) }));
}

TEST_F(GridContainerTest, ColumnsBelowOneAreRefused) {
	GridContainer *g = grid(Size2(50, 50), 3, 0, 0);
	{
		ReportCapture capture;
		g->set_columns(0);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_columns < 1\" is true.");
	}
	EXPECT_EQ(g->get_columns(), 3);
}

// Empty columns are counted, not visited one by one: a scene asking for the largest
// column count lays out at once. Both children's columns leave the sharing (an equal
// share of two billion columns is short of both), so they keep their minimums, also
// when the space left goes negative and the empty columns leave too.
TEST_F(GridContainerTest, AHugeColumnCountSettlesAtOnce) {
	struct Case {
		int columns;
		float width;
		Rects expected;
	};
	const Case cases[] = {
		{ 2147483647, 100, { Rect2(0, 0, 10, 1), Rect2(10, 0, 30, 1) } },
		{ 2147483647, 20, { Rect2(0, 0, 10, 1), Rect2(10, 0, 30, 1) } },
		// 100000 over 1000 columns: every column shares, 100 wide.
		{ 1000, 100000, { Rect2(0, 0, 100, 1), Rect2(100, 0, 100, 1) } },
		// 100 / 5 = 20 is short of 30; then 70 / 4 = 17.5 fits the first column.
		{ 5, 100, { Rect2(0, 0, 17, 1), Rect2(17, 0, 30, 1) } },
	};
	for (const Case &k : cases) {
		GridContainer *g = grid(Size2(k.width, 1), k.columns, 0, 0);
		std::vector<Control *> children;
		for (float m : { 10.0f, 30.0f }) {
			children.push_back(child(g, "c", Size2(m, 1), Control::SIZE_EXPAND_FILL));
		}
		flush();
		EXPECT_EQ(rects(children), k.expected) << k.columns << " " << k.width;
		EXPECT_EQ(g->get_minimum_size(), Size2(40, 1));
		root->remove_child(g);
		free_object(g);
	}
}

} // namespace
