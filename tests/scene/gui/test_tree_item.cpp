// The tree's rows: cell contents and their rules (modes, option lists, snapping, decimals,
// buttons), the hierarchy (display order, wrapping, moves, unlinking, folding, the
// recursive call) and what freeing an item leaves behind.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "tests/scene/gui/tree_test_support.h"

namespace {

using Strings = std::vector<std::string>;

class TreeItemTest : public TreeFixture {};

TEST_F(TreeItemTest, SetCellModeResetsTheContentButKeepsTheLooks) {
	Tree *t = add_tree();
	TreeItem *it = item(t, nullptr, "root");
	const Ref<Texture> icon = texture(8, 8);
	it->set_icon(0, icon);
	it->set_checked(0, true);
	it->set_suffix(0, "kg");
	it->set_tooltip(0, "tip");
	it->set_custom_color(0, Color(1, 0, 0, 1));
	it->set_icon_max_width(0, 4);
	it->set_range_config(0, 5, 6, 0.5, true);
	it->add_button(0, icon);
	it->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);

	EXPECT_EQ(it->get_cell_mode(0), TreeItem::CELL_MODE_RANGE);
	EXPECT_EQ(it->get_text(0), String());
	EXPECT_TRUE(it->get_icon(0).is_null());
	EXPECT_FALSE(it->is_checked(0));
	EXPECT_EQ(it->get_icon_max_width(0), 0);
	EXPECT_EQ(it->get_range(0), 0.0);
	Dictionary range = it->get_range_config(0);
	EXPECT_EQ(double(range["min"]), 0.0);
	EXPECT_EQ(double(range["max"]), 100.0);
	EXPECT_EQ(double(range["step"]), 1.0);
	// What the mode leaves: the suffix, the colour, the buttons, the tooltip and expr.
	EXPECT_EQ(it->get_suffix(0), String("kg"));
	EXPECT_EQ(it->get_custom_color(0), Color(1, 0, 0, 1));
	EXPECT_EQ(it->get_button_count(0), 1);
	EXPECT_EQ(it->get_tooltip(0), String("tip"));
	EXPECT_TRUE(bool(range["expr"]));
}

TEST_F(TreeItemTest, OptionTextsSetTheBoundsFromTheirPieces) {
	Tree *t = add_tree();
	TreeItem *it = t->create_item();
	const struct {
		const char *text;
		double min, max;
	} cases[] = {
		{ "A:10,B,C:-3", -3, 10 },
		{ "One,Two", 0, 1 },
		{ "", 0, 0 },
		{ "X:5:9,Y", 1, 5 }, // only the part up to a second colon counts
		{ "X:,Y:,Z", 0, 2 }, // an empty value falls back to the index
	};
	for (const auto &c : cases) {
		it->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
		it->set_range(0, 7); // the value is kept, not moved into the new bounds
		it->set_text(0, c.text);
		Dictionary range = it->get_range_config(0);
		EXPECT_EQ(double(range["min"]), c.min) << c.text;
		EXPECT_EQ(double(range["max"]), c.max) << c.text;
		EXPECT_EQ(double(range["step"]), 0.0) << c.text;
		EXPECT_EQ(it->get_range(0), 7.0) << c.text;
	}
	// On a text cell only the text changes.
	it->set_cell_mode(0, TreeItem::CELL_MODE_STRING);
	it->set_text(0, "A:10,B");
	EXPECT_EQ(double(it->get_range_config(0)["max"]), 100.0);
	EXPECT_EQ(double(it->get_range_config(0)["step"]), 1.0);
}

TEST_F(TreeItemTest, SetRangeSnapsThenClamps) {
	Tree *t = add_tree();
	TreeItem *it = t->create_item();
	it->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	const struct {
		double min, max, step, in, out;
	} cases[] = {
		{ 0, 10, 2, 5, 6 },
		{ 0, 10, 2, 4.9, 4 },
		{ 0, 10, 2, -3, 0 },
		{ 0, 10, 2, 11, 10 },
		{ 0, 10, 0, 3.3, 3.3 }, // no step: only clamped
		{ 0, 10, 0.5, 3.3, 3.5 },
		{ 5, 1, 1, 3, 1 }, // min above max gives max
		{ -1e300, 1e300, 1, 9007199254740993.0, 9007199254740993.0 },
	};
	for (const auto &c : cases) {
		it->set_range_config(0, c.min, c.max, c.step);
		it->set_range(0, c.in);
		EXPECT_EQ(it->get_range(0), c.out) << c.in << " step " << c.step;
	}
}

TEST_F(TreeItemTest, StepDisplayDecimals) {
	const struct {
		double step;
		int decimals;
	} cases[] = {
		{ 1, 0 }, { 0.5, 1 }, { 0.25, 1 }, { 0.01, 2 }, { 2.001, 3 }, { 0, 16 }, { -1, 16 }, { 1e-14, 16 }, { 1e-13, 0 },
		{ 0.0000001, 7 }, { 10, 0 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(TreeItem::step_display_decimals(c.step), c.decimals) << c.step;
	}
}

TEST_F(TreeItemTest, IconRegionsAndSizes) {
	Tree *t = add_tree();
	TreeItem *it = t->create_item();
	it->set_icon_region(0, Rect2(1.7f, 2.2f, 15.9f, 8.5f));
	EXPECT_EQ(it->get_icon_region(0), Rect2(1, 2, 15, 8));
	EXPECT_EQ(it->get_cell(0).get_icon_size(), Size2()); // no icon yet
	it->set_icon(0, texture(64, 32));
	EXPECT_EQ(it->get_cell(0).get_icon_size(), Size2(15, 8));
	it->set_icon_region(0, Rect2());
	EXPECT_EQ(it->get_cell(0).get_icon_size(), Size2(64, 32));
}

TEST_F(TreeItemTest, ButtonIdsStayUniqueAfterAnErase) {
	Tree *t = add_tree();
	TreeItem *it = t->create_item();
	const Ref<Texture> icon = texture(8, 8);
	it->add_button(0, icon);
	it->add_button(0, icon);
	it->add_button(0, icon);
	it->erase_button(0, 0);
	EXPECT_EQ(it->get_button_count(0), 2);
	EXPECT_EQ(it->get_button_id(0, 0), 1);
	EXPECT_EQ(it->get_button_id(0, 1), 2);
	// The count (2) is taken: the next free id above it.
	it->add_button(0, icon);
	EXPECT_EQ(it->get_button_id(0, 2), 3);
	// An explicit id is kept as given.
	it->add_button(0, icon, 1);
	EXPECT_EQ(it->get_button_id(0, 3), 1);
	// A default id with no clash is the count.
	TreeItem *other = t->create_item();
	other->add_button(0, icon, 7);
	other->add_button(0, icon);
	EXPECT_EQ(other->get_button_id(0, 1), 1);
}

TEST_F(TreeItemTest, BadIndexesReportAndGiveTheFallbacks) {
	Tree *t = add_tree();
	TreeItem *it = t->create_item();
	it->add_button(0, texture(8, 8), -1, false, "b");
	ReportCapture capture;
	EXPECT_EQ(it->get_button_count(1), -1);
	EXPECT_EQ(it->get_text(-1), String());
	EXPECT_EQ(it->get_icon_modulate(3), Color(0, 0, 0, 1));
	EXPECT_EQ(it->get_cell_mode(2), TreeItem::CELL_MODE_STRING);
	EXPECT_EQ(it->get_button_tooltip(0, 1), String());
	EXPECT_TRUE(it->get_button(1, 0).is_null()); // the column is checked first
	EXPECT_FALSE(it->is_selected(5));
	Dictionary bad = it->get_range_config(4);
	EXPECT_EQ(double(bad["min"]), 0.0);
	EXPECT_EQ(double(bad["max"]), 0.0);
	EXPECT_EQ(double(bad["step"]), 0.0);
	it->add_button(0, Ref<Texture>());
	it->set_button(0, 0, Ref<Texture>());
	it->set_custom_draw(0, nullptr, "x");
	std::vector<std::string> seen;
	for (const ReportCapture::Report &r : capture.reports) {
		seen.push_back(r.condition);
	}
	EXPECT_EQ(seen, (Strings{ "Index p_column = 1 is out of bounds (cells.size() = 1).",
							"Index p_column = -1 is out of bounds (cells.size() = 1).",
							"Index p_column = 3 is out of bounds (cells.size() = 1).",
							"Index p_column = 2 is out of bounds (cells.size() = 1).",
							"Index p_idx = 1 is out of bounds (cells[p_column].buttons.size() = 1).",
							"Index p_column = 1 is out of bounds (cells.size() = 1).",
							"Index p_column = 5 is out of bounds (cells.size() = 1).",
							"Index p_column = 4 is out of bounds (cells.size() = 1).",
							"Condition \"!p_button.is_valid()\" is true.", "Condition \"p_button.is_null()\" is true.",
							"Parameter \"p_object\" is null." }));
	EXPECT_EQ(it->get_button_count(0), 1);
}

TEST_F(TreeItemTest, ColoursSelectionFlagsAndDeselectByMode) {
	Tree *t = add_tree();
	TreeItem *it = t->create_item();
	it->set_custom_color(0, Color(1, 0, 0, 1));
	it->clear_custom_color(0);
	EXPECT_EQ(it->get_custom_color(0), Color(0, 0, 0, 1));
	it->set_custom_bg_color(0, Color(0, 1, 0, 1), true);
	EXPECT_EQ(it->get_custom_bg_color(0), Color(0, 1, 0, 1));
	it->clear_custom_bg_color(0);
	EXPECT_EQ(it->get_custom_bg_color(0), Color(0, 0, 0, 1));

	it->select(0);
	it->set_selectable(0, false);
	EXPECT_FALSE(it->is_selected(0)); // the flag is set but the cell is not selectable
	it->set_selectable(0, true);
	EXPECT_TRUE(it->is_selected(0));

	// Row mode: the cursor goes, the flag stays.
	t->set_select_mode(Tree::SELECT_ROW);
	it->deselect(0);
	EXPECT_EQ(t->get_selected(), nullptr);
	EXPECT_EQ(t->get_selected_column(), -1);
	EXPECT_TRUE(it->is_selected(0));
	t->set_select_mode(Tree::SELECT_SINGLE);
	it->deselect(0);
	EXPECT_FALSE(it->is_selected(0));
}

// root
//   a
//     a1
//     a2
//   b
//     b1
//   c
class TreeHierarchyTest : public TreeFixture {
protected:
	Tree *t = nullptr;
	TreeItem *root_item = nullptr, *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr, *b1 = nullptr, *c = nullptr;

	void SetUp() override {
		TreeFixture::SetUp();
		t = add_tree();
		root_item = item(t, nullptr, "root");
		a = item(t, root_item, "a");
		a1 = item(t, a, "a1");
		a2 = item(t, a, "a2");
		b = item(t, root_item, "b");
		b1 = item(t, b, "b1");
		c = item(t, root_item, "c");
	}
};

TEST_F(TreeHierarchyTest, DisplayOrderSkipsFoldedChildren) {
	EXPECT_EQ(visible(t), (Strings{ "root", "a", "a1", "a2", "b", "b1", "c" }));
	b->set_collapsed(true);
	EXPECT_EQ(visible(t), (Strings{ "root", "a", "a1", "a2", "b", "c" }));
	EXPECT_EQ(a2->get_next_visible(), b); // from a2 the climb finds b, whose children are folded
	EXPECT_EQ(b->get_next_visible(), c);
}

TEST_F(TreeHierarchyTest, WrapRules) {
	const struct {
		TreeItem *from;
		bool next, wrap, hide_root;
		TreeItem *want;
	} cases[] = {
		{ c, true, false, false, nullptr },
		{ c, true, true, false, root_item },
		{ c, true, true, true, root_item }, // the root even when hidden
		{ a, false, false, true, nullptr }, // first child of a hidden root
		{ a, false, false, false, root_item },
		{ root_item, false, true, false, c }, // the last visible item
		{ b, false, false, false, a2 }, // the deepest last visible descendant of a
		{ root_item, false, false, false, nullptr },
	};
	for (const auto &k : cases) {
		t->set_hide_root(k.hide_root);
		TreeItem *got = k.next ? k.from->get_next_visible(k.wrap) : k.from->get_prev_visible(k.wrap);
		EXPECT_EQ(got, k.want) << item_name(Variant(k.from)) << (k.next ? " next" : " prev") << " wrap=" << k.wrap
							   << " hide_root=" << k.hide_root;
	}
	// A root without children wraps to itself.
	Tree *lone = add_tree(Rect2(0, 0, 10, 10), "lone");
	TreeItem *only = lone->create_item();
	EXPECT_EQ(only->get_prev_visible(true), only);
}

TEST_F(TreeHierarchyTest, CreateItemPlacesAtTheIndex) {
	Tree *u = add_tree(Rect2(), "u");
	TreeItem *r = u->create_item();
	EXPECT_EQ(u->get_root(), r);
	EXPECT_EQ(u->create_item()->get_parent(), r); // a second null parent is a child of the root
	u->clear();
	r = item(u, nullptr, "r");
	item(u, r, "first");
	item(u, r, "second");
	item(u, r, "third");
	const struct {
		int idx;
		Strings order;
	} cases[] = {
		{ 0, { "new", "first", "second", "third" } },
		{ 2, { "first", "second", "new", "third" } },
		{ 3, { "first", "second", "third", "new" } },
		{ 7, { "first", "second", "third", "new" } },
		{ -5, { "first", "second", "third", "new" } },
	};
	for (const auto &k : cases) {
		TreeItem *n = item(u, r, "new", k.idx);
		EXPECT_EQ(children(r), k.order) << k.idx;
		free_object(n);
	}
	u->set_columns(3);
	EXPECT_EQ(u->create_item(r)->get_cell_count(), 3);
}

TEST_F(TreeHierarchyTest, MovesAndPrev) {
	EXPECT_EQ(b->get_prev(), a);
	EXPECT_EQ(a->get_prev(), nullptr);
	a->move_to_top();
	c->move_to_bottom();
	EXPECT_EQ(children(root_item), (Strings{ "a", "b", "c" }));
	b->move_to_top();
	EXPECT_EQ(children(root_item), (Strings{ "b", "a", "c" }));
	b->move_to_bottom();
	EXPECT_EQ(children(root_item), (Strings{ "a", "c", "b" }));
	a->move_to_bottom();
	EXPECT_EQ(children(root_item), (Strings{ "c", "b", "a" }));
	EXPECT_EQ(a->get_next(), nullptr);
}

// Appending goes straight to the last child: after every kind of relink, an appended
// row must still land after all others, and freeing it must leave the rest intact.
TEST_F(TreeHierarchyTest, AppendingLandsLastAfterEveryRelink) {
	TreeItem *removed = nullptr;
	const auto find_child = [&](const char *p_text) {
		TreeItem *it = root_item->get_children();
		while (it && it->get_text(0) != p_text) {
			it = it->get_next();
		}
		return it;
	};
	const struct {
		const char *what;
		std::function<void()> change;
		Strings order; // root's children after the change, before the append
	} cases[] = {
		{ "insert at the end by index", [&]() { item(t, root_item, "d", 3); }, { "a", "b", "c", "d" } },
		{ "insert in the middle", [&]() { item(t, root_item, "m", 1); }, { "a", "m", "b", "c", "d" } },
		{ "move the last to the top", [&]() { find_child("d")->move_to_top(); }, { "d", "a", "m", "b", "c" } },
		{ "move the first to the bottom", [&]() { find_child("d")->move_to_bottom(); }, { "a", "m", "b", "c", "d" } },
		{ "remove the last", [&]() { removed = find_child("d"); root_item->remove_child(removed); }, { "a", "m", "b", "c" } },
		{ "free the last", [&]() { free_object(c); }, { "a", "m", "b" } },
		{ "free a middle one", [&]() { free_object(find_child("m")); }, { "a", "b" } },
		{ "remove the first", [&]() { root_item->remove_child(a); }, { "b" } },
		{ "free the only one", [&]() { free_object(b); }, {} },
	};
	for (const auto &k : cases) {
		k.change();
		EXPECT_EQ(children(root_item), k.order) << k.what;
		TreeItem *z = item(t, root_item, "z");
		Strings with_z = k.order;
		with_z.push_back("z");
		EXPECT_EQ(children(root_item), with_z) << k.what;
		EXPECT_EQ(z->get_next(), nullptr) << k.what;
		free_object(z);
		EXPECT_EQ(children(root_item), k.order) << k.what;
	}
	free_object(removed);
	free_object(a);
}

TEST_F(TreeHierarchyTest, RemoveChildUnlinksWithoutADanglingNext) {
	root_item->remove_child(a);
	EXPECT_EQ(children(root_item), (Strings{ "b", "c" }));
	EXPECT_EQ(a->get_parent(), nullptr);
	// The removed item keeps its subtree but no link to its old sibling, which may go
	// before it does.
	EXPECT_EQ(a->get_next(), nullptr);
	EXPECT_EQ(children(a), (Strings{ "a1", "a2" }));
	free_object(b);
	EXPECT_EQ(a->get_next_visible(), a1);
	EXPECT_EQ(a2->get_next_visible(), nullptr);
	free_object(a); // its subtree only
	EXPECT_EQ(visible(t), (Strings{ "root", "c" }));

	ReportCapture capture;
	root_item->remove_child(nullptr);
	root_item->remove_child(b1 = item(t, c, "c1"));
	EXPECT_TRUE(capture.has_condition("Parameter \"p_item\" is null."));
	EXPECT_TRUE(capture.has_condition("Method failed."));
	EXPECT_EQ(children(c), Strings{ "c1" });
}

TEST_F(TreeHierarchyTest, FreeingClearsTheTreesReferences) {
	a1->select(0);
	EXPECT_EQ(t->get_selected(), a1);
	free_object(a);
	EXPECT_EQ(t->get_selected(), nullptr);
	EXPECT_EQ(children(root_item), (Strings{ "b", "c" }));
	free_object(root_item);
	EXPECT_EQ(t->get_root(), nullptr);
}

TEST_F(TreeHierarchyTest, FoldingMovesTheCursorOutOfTheSubtree) {
	a1->select(0);
	take_signals();
	a->set_collapsed(true);
	EXPECT_EQ(t->get_selected(), a);
	EXPECT_TRUE(a->is_selected(0));
	EXPECT_FALSE(a1->is_selected(0));
	EXPECT_EQ(take_signals(), (Strings{ "cell_selected", "item_selected", "item_collapsed a" }));
	a->set_collapsed(true); // unchanged: nothing
	EXPECT_TRUE(take_signals().empty());

	// Multi mode: only the cursor moves.
	t->set_select_mode(Tree::SELECT_MULTI);
	b1->select(0);
	t->item_deselected(0, a);
	b1->select(0);
	EXPECT_EQ(t->get_selected(), b1);
	b->set_collapsed(true);
	EXPECT_EQ(t->get_selected(), b);
	EXPECT_TRUE(b1->is_selected(0));
	EXPECT_FALSE(b->is_selected(0));
	EXPECT_EQ(take_signals(), (Strings{ "cell_selected", "item_collapsed b" }));
}

TEST_F(TreeHierarchyTest, CallRecursiveReachesEveryItemInPreOrder) {
	b->set_collapsed(true);
	// Every item gets the call, folded ones too.
	Variant::CallError err;
	const Variant name("set_metadata"), col(0), value("seen");
	const Variant *args[] = { &name, &col, &value };
	root_item->call_recursive(args, 3, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	for (TreeItem *it : { root_item, a, a1, a2, b, b1, c }) {
		EXPECT_EQ(String(it->get_metadata(0)), String("seen"));
	}
	// A method no item has fails each call but reaches them all; the record holds the
	// last outcome.
	const Variant missing("no_such_method");
	const Variant *bad[] = { &missing };
	root_item->call_recursive(bad, 1, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_INVALID_METHOD);

	Variant::CallError none;
	root_item->call_recursive(nullptr, 0, none);
	EXPECT_EQ(none.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	const Variant number(3);
	const Variant *wrong[] = { &number };
	Variant::CallError typed;
	root_item->call_recursive(wrong, 1, typed);
	EXPECT_EQ(typed.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(typed.detail, 0);
	EXPECT_EQ(typed.expected_type, Variant::STRING);
}

} // namespace
