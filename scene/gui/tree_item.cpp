// The rows of a tree: their cells (what each column shows and how it is edited) and their
// place in the hierarchy (links, display order, folding, deletion).

#include <cmath>

#include "core/class_db.h"
#include "core/dictionary.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/tree.h"
#include "scene/main/timer.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

// ---- Cell helpers ----

Size2 TreeItem::Cell::get_icon_size() const {
	// A cell without an icon measures zero, so callers need no null test before asking for the
	// size.
	if (icon.is_null()) {
		return Size2();
	}
	// An all-zero region stands for "no region". Any other region decides the size by itself, so a
	// 16 by 16 region of a 256 by 256 texture measures 16 by 16.
	if (icon_region != Rect2i()) {
		return Size2(float(icon_region.width), float(icon_region.height));
	}
	return icon->get_size();
}

// Does nothing when the cell has no icon. Otherwise the source rectangle is the cell's region, or
// the whole texture when the region is all zero, and it is scaled into the target rectangle at
// p_pos.
void TreeItem::Cell::draw_icon(const RID &p_where, const Point2 &p_pos, const Size2 &p_size, const Color &p_color) const {
	if (icon.is_null()) {
		return;
	}
	// A zero p_size means the caller asked for no particular size, and the texture's own full size
	// is used instead.
	const Size2 size = p_size == Size2() ? icon->get_size() : p_size;
	if (icon_region == Rect2i()) {
		icon->draw_rect_region(p_where, Rect2(p_pos, size), Rect2(Point2(), icon->get_size()), p_color, false,
				Ref<Texture>(), true);
	} else {
		const Rect2 region(float(icon_region.x), float(icon_region.y), float(icon_region.width),
				float(icon_region.height));
		icon->draw_rect_region(p_where, Rect2(p_pos, size), region, p_color, false, Ref<Texture>(), true);
	}
}

int TreeItem::step_display_decimals(double p_step) {
	// Zero, negative and extremely small steps set no usable precision, so they get the largest
	// count, 16.
	if (p_step < 1e-13) {
		return 16;
	}
	// The limits sit just under the powers of ten because a binary double may hold 0.01 or 0.001
	// slightly too low, and an exact comparison would then slip to the next index. The index of an
	// entry is the number of decimals.
	static const double thresholds[10] = { 0.9999, 0.09999, 0.009999, 0.0009999, 0.00009999, 0.000009999, 0.0000009999,
		0.00000009999, 0.000000009999, 0.0000000009999 };
	const double abs_step = std::fabs(p_step);
	const double fraction = abs_step - std::trunc(abs_step);
	for (int i = 0; i < 10; i++) {
		if (fraction >= thresholds[i]) {
			return i;
		}
	}
	// A whole step such as 5 leaves the fraction 0, which reaches no threshold and needs no
	// decimals.
	return 0;
}

// Reads the number attached to one option of a range cell's list. "High:7" gives 7, while "High"
// and "High:" carry no number and give p_index, the position in the list.
int TreeItem::option_value(const String &p_piece, int p_index) {
	const int colon = p_piece.find(":");
	if (colon < 0) {
		return p_index;
	}
	String after = p_piece.substr(colon + 1, p_piece.length() - colon - 1);
	const int second = after.find(":");
	// Only the part between the first and second colon counts, so "High:7:x" still gives 7.
	if (second >= 0) {
		after = after.substr(0, second);
	}
	return after.empty() ? p_index : after.to_int();
}

// ---- Construction and deletion ----

TreeItem::TreeItem(Tree *p_tree) :
		tree(p_tree) {}

// Deleting an item deletes its whole subtree, then takes the item out of its parent's list, then
// clears the tree's pointers to it. Each descendant goes through the same steps, so the tree keeps
// no pointer to any of them either.
TreeItem::~TreeItem() {
	TreeItem *child = children;
	while (child) {
		// The sibling link has to be read before the child is freed, as it lives inside the child.
		TreeItem *after = child->next;
		// With no parent the child's own destructor skips the unlinking below. This loop is
		// already walking the list, and the list head is reset once at the end.
		child->parent = nullptr;
		free_object(child);
		child = after;
	}
	children = nullptr;

	// Reached with a parent only when this item is deleted directly rather than by its parent's
	// loop. Unlinking joins the previous sibling to the next one; failure means the parent's list
	// did not hold this item.
	if (parent && !parent->_unlink_child(this)) {
		report_error("remove_child", __FILE__, __LINE__, "Method failed.");
	}

	if (tree) {
		Tree *t = tree;
		// set_collapsed compares this counter before and after running signal handlers to learn
		// whether items died in between, so it must go up for every item freed.
		t->items_freed++;
		if (t->root == this) {
			t->root = nullptr;
		}
		// Each pointer the tree may hold to this item is compared and cleared separately, because
		// one item can be in several roles at once, such as hovered, selected and edited. A new
		// item pointer in the tree needs its own test here.
		if (t->popup_edited_item == this) {
			t->popup_edited_item = nullptr;
			t->press_opens_editor = false;
		}
		if (t->cache.hover_item == this) {
			t->cache.hover_item = nullptr;
		}
		if (t->cache.click_item == this) {
			t->cache.click_item = nullptr;
		}
		if (t->selected_item == this) {
			t->selected_item = nullptr;
		}
		if (t->drop_target_item == this) {
			t->drop_target_item = nullptr;
		}
		if (t->deferred_select_item == this) {
			t->deferred_select_item = nullptr;
		}
		if (t->edited_item == this) {
			t->edited_item = nullptr;
			t->press_opens_editor = false;
		}
		if (t->range_item_last == this) {
			// The repeat would step a freed item.
			t->range_item_last = nullptr;
			// The timer may be absent, so it is tested before being stopped.
			if (Timer *timer = t->get_range_click_timer()) {
				timer->stop();
			}
		}
	}
}

// The column is ignored: a change in one cell updates the whole tree. Setters still pass it to say
// which cell changed.
void TreeItem::_changed_notify(int p_cell) {
	(void)p_cell;
	_changed_notify();
}

// An item without a tree can be changed freely; there is just nothing to update.
void TreeItem::_changed_notify() {
	if (tree) {
		tree->update();
	}
}

// ---- Cells ----

#define CELL_CHECK(m_retval) ERR_FAIL_INDEX_V(p_column, cells.size(), m_retval)

// Choosing a mode resets the cell's content: text, check mark, range, value and icon. Call it
// before set_text, set_range_config or set_icon, or their work is lost. Colors, buttons, suffix,
// tooltip, metadata and the icon region stay as they were.
void TreeItem::set_cell_mode(int p_column, TreeCellMode p_mode) {
	ERR_FAIL_INDEX(p_column, cells.size());
	Cell &c = cells.write_access[p_column];
	c.mode = p_mode;
	c.checked = false;
	c.text = "";
	// A fresh range runs from 0 to 100 in steps of 1 until set_range_config or an option list
	// replaces it.
	c.min = 0;
	c.max = 100;
	c.step = 1;
	c.val = 0;
	c.icon = Ref<Texture>();
	c.icon_max_w = 0;
	_changed_notify(p_column);
}

TreeItem::TreeCellMode TreeItem::get_cell_mode(int p_column) const {
	// The check macro reports a bad column and returns the given fallback. It reads a parameter
	// that must be called p_column, so getters using it have to keep that name.
	CELL_CHECK(CELL_MODE_STRING);
	return cells[p_column].mode;
}

void TreeItem::set_checked(int p_column, bool p_checked) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].checked = p_checked;
	_changed_notify(p_column);
}

bool TreeItem::is_checked(int p_column) const {
	CELL_CHECK(false);
	return cells[p_column].checked;
}

// In range mode the text is a comma-separated option list and also sets the limits.
// "Low:1,Mid:5,High" yields 1, 5 and, for the last, its index 2, so min becomes 1 and max 5. The
// mode has to be set beforehand, since this branch looks at the current one.
void TreeItem::set_text(int p_column, const String &p_text) {
	ERR_FAIL_INDEX(p_column, cells.size());
	Cell &c = cells.write_access[p_column];
	c.text = p_text;
	if (c.mode == CELL_MODE_RANGE) {
		const Vector<String> pieces = p_text.split(",");
		// The limits start at the opposite ends of the 32-bit range so that the first option
		// replaces both.
		c.min = 2147483647;
		c.max = -2147483648.0;
		for (int i = 0; i < pieces.size(); i++) {
			const double value = option_value(pieces[i], i);
			c.min = MIN(c.min, value);
			c.max = MAX(c.max, value);
		}
		// Step 0 switches off the rounding in set_range, so option numbers are taken as given and
		// only clamped.
		c.step = 0;
	}
	_changed_notify(p_column);
}

String TreeItem::get_text(int p_column) const {
	CELL_CHECK("");
	return cells[p_column].text;
}

void TreeItem::set_suffix(int p_column, const String &p_suffix) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].suffix = p_suffix;
	_changed_notify(p_column);
}

String TreeItem::get_suffix(int p_column) const {
	CELL_CHECK("");
	return cells[p_column].suffix;
}

void TreeItem::set_icon(int p_column, const Ref<Texture> &p_icon) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].icon = p_icon;
	_changed_notify(p_column);
}

Ref<Texture> TreeItem::get_icon(int p_column) const {
	CELL_CHECK(Ref<Texture>());
	return cells[p_column].icon;
}

void TreeItem::set_icon_region(int p_column, const Rect2 &p_region) {
	ERR_FAIL_INDEX(p_column, cells.size());
	// The region is kept in whole numbers, so get_icon_region returns the converted values and not
	// any fractions that were passed in.
	cells.write_access[p_column].icon_region = Rect2i(gui_int(p_region.position.x), gui_int(p_region.position.y),
			gui_int(p_region.size.x), gui_int(p_region.size.y));
	_changed_notify(p_column);
}

Rect2 TreeItem::get_icon_region(int p_column) const {
	CELL_CHECK(Rect2());
	const Rect2i &r = cells[p_column].icon_region;
	return Rect2(float(r.x), float(r.y), float(r.width), float(r.height));
}

void TreeItem::set_icon_max_width(int p_column, int p_max) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].icon_max_w = p_max;
	_changed_notify(p_column);
}

int TreeItem::get_icon_max_width(int p_column) const {
	CELL_CHECK(0);
	return cells[p_column].icon_max_w;
}

void TreeItem::set_icon_modulate(int p_column, const Color &p_modulate) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].icon_color = p_modulate;
	_changed_notify(p_column);
}

Color TreeItem::get_icon_modulate(int p_column) const {
	CELL_CHECK(Color(0, 0, 0, 1));
	return cells[p_column].icon_color;
}

void TreeItem::set_range(int p_column, double p_value) {
	ERR_FAIL_INDEX(p_column, cells.size());
	Cell &c = cells.write_access[p_column];
	// A step of zero or less means no rounding, which also avoids dividing by zero.
	if (c.step > 0) {
		// floor of a number this large is the number itself.
		p_value = std::floor(p_value / c.step + 0.5) * c.step;
	}
	// Clamping comes after rounding so that the result stays within the limits even when they are
	// no multiples of the step: with step 10 and max 25, 27 rounds to 30 and ends as 25.
	p_value = MAX(c.min, p_value);
	p_value = MIN(c.max, p_value);
	c.val = p_value;
	_changed_notify(p_column);
}

double TreeItem::get_range(int p_column) const {
	CELL_CHECK(0);
	return cells[p_column].val;
}

// Replaces the limits only. The value already stored is not rounded or clamped again until
// set_range is next called, so configure the range first and set the value afterwards.
void TreeItem::set_range_config(int p_column, double p_min, double p_max, double p_step, bool p_exp) {
	ERR_FAIL_INDEX(p_column, cells.size());
	Cell &c = cells.write_access[p_column];
	c.min = p_min;
	c.max = p_max;
	c.step = p_step;
	c.expr = p_exp;
	_changed_notify(p_column);
}

Dictionary TreeItem::get_range_config(int p_column) {
	Dictionary d;
	double min = 0, max = 0, step = 0;
	bool expr = false;
	// A bad column is reported, but the caller still gets a dictionary with all four keys, holding
	// zeros and false, so reading them by name works in either case.
	if (p_column < 0 || p_column >= cells.size()) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_column, cells.size(), "p_column", "cells.size()");
	} else {
		const Cell &c = cells[p_column];
		min = c.min;
		max = c.max;
		step = c.step;
		expr = c.expr;
	}
	d["min"] = min;
	d["max"] = max;
	d["step"] = step;
	d["expr"] = expr;
	return d;
}

void TreeItem::set_metadata(int p_column, const Variant &p_meta) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].meta = p_meta;
}

Variant TreeItem::get_metadata(int p_column) const {
	CELL_CHECK(Variant());
	return cells[p_column].meta;
}

void TreeItem::set_custom_draw(int p_column, Object *p_object, const StringName &p_callback) {
	ERR_FAIL_INDEX(p_column, cells.size());
	ERR_FAIL_NULL(p_object);
	Cell &c = cells.write_access[p_column];
	// The instance id is stored instead of a pointer, so the cell neither owns the object nor
	// keeps its address after it is gone.
	c.custom_draw_obj = p_object->get_instance_id();
	c.custom_draw_callback = p_callback;
}

void TreeItem::set_selectable(int p_column, bool p_selectable) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].selectable = p_selectable;
}

bool TreeItem::is_selectable(int p_column) const {
	CELL_CHECK(false);
	return cells[p_column].selectable;
}

bool TreeItem::is_selected(int p_column) {
	CELL_CHECK(false);
	// Both flags must hold. A selected cell that is made unselectable reads as not selected,
	// though its selected flag is left alone.
	return cells[p_column].selectable && cells[p_column].selected;
}

void TreeItem::deselect(int p_column) {
	ERR_FAIL_INDEX(p_column, cells.size());
	// The tree carries out the deselection; nothing is changed in the cell here, and an item
	// without a tree ignores the call.
	if (tree) {
		tree->item_deselected(p_column, this);
	}
}

void TreeItem::set_editable(int p_column, bool p_editable) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].editable = p_editable;
	_changed_notify(p_column);
}

bool TreeItem::is_editable(int p_column) {
	CELL_CHECK(false);
	return cells[p_column].editable;
}

// The flag is what makes the color count. get_custom_color answers opaque black while it is off,
// so black alone does not tell whether a color was set.
void TreeItem::set_custom_color(int p_column, const Color &p_color) {
	ERR_FAIL_INDEX(p_column, cells.size());
	Cell &c = cells.write_access[p_column];
	c.custom_color = true;
	c.color = p_color;
	_changed_notify(p_column);
}

void TreeItem::clear_custom_color(int p_column) {
	ERR_FAIL_INDEX(p_column, cells.size());
	Cell &c = cells.write_access[p_column];
	c.custom_color = false;
	c.color = Color(0, 0, 0, 1);
	_changed_notify(p_column);
}

Color TreeItem::get_custom_color(int p_column) const {
	CELL_CHECK(Color(0, 0, 0, 1));
	return cells[p_column].custom_color ? cells[p_column].color : Color(0, 0, 0, 1);
}

void TreeItem::set_custom_bg_color(int p_column, const Color &p_color, bool p_bg_outline) {
	ERR_FAIL_INDEX(p_column, cells.size());
	Cell &c = cells.write_access[p_column];
	c.custom_bg_color = true;
	c.bg_outline = p_bg_outline;
	c.bg_color = p_color;
	_changed_notify(p_column);
}

// Turns the background off and resets its color. The outline flag keeps its old value, which does
// no harm to later use because set_custom_bg_color writes it on each call.
void TreeItem::clear_custom_bg_color(int p_column) {
	ERR_FAIL_INDEX(p_column, cells.size());
	Cell &c = cells.write_access[p_column];
	c.custom_bg_color = false;
	c.bg_color = Color(0, 0, 0, 1);
	_changed_notify(p_column);
}

Color TreeItem::get_custom_bg_color(int p_column) const {
	CELL_CHECK(Color(0, 0, 0, 1));
	return cells[p_column].custom_bg_color ? cells[p_column].bg_color : Color(0, 0, 0, 1);
}

void TreeItem::set_custom_as_button(int p_column, bool p_button) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].custom_button = p_button;
}

bool TreeItem::is_custom_set_as_button(int p_column) const {
	CELL_CHECK(false);
	return cells[p_column].custom_button;
}

void TreeItem::add_button(int p_column, const Ref<Texture> &p_button, int p_id, bool p_disabled, const String &p_tooltip) {
	ERR_FAIL_INDEX(p_column, cells.size());
	ERR_FAIL_COND(!p_button.is_valid());
	Cell &c = cells.write_access[p_column];
	// A negative id, the default for scripts, asks for a free one. An id given by the caller is
	// used without checking whether another button in the cell has it.
	if (p_id < 0) {
		// The count, or the next id above it that no button holds: after an erase the
		// count may name a button that is still there.
		p_id = c.buttons.size();
		// After every increase the scan starts again from the first button, as the new id may
		// belong to one already passed. With ids 0, 1 and 2, erasing the first leaves a count of
		// 2; id 2 is taken, so the new button gets 3.
		for (bool taken = true; taken;) {
			taken = false;
			for (int i = 0; i < c.buttons.size(); i++) {
				if (c.buttons[i].id == p_id) {
					taken = true;
					p_id++;
					break;
				}
			}
		}
	}
	CellButton button;
	button.id = p_id;
	button.disabled = p_disabled;
	button.texture = p_button;
	button.tooltip = p_tooltip;
	c.buttons.push_back(button);
	_changed_notify(p_column);
}

int TreeItem::get_button_count(int p_column) const {
	// The fallback is -1 rather than 0, so a bad column can be told from a cell without buttons.
	CELL_CHECK(-1);
	return cells[p_column].buttons.size();
}

// The column is checked first because the second check already indexes the cell with it. The macro
// expands to two statements, so it must not be the unbraced body of an if.
#define BUTTON_CHECK(m_retval)                          \
	ERR_FAIL_INDEX_V(p_column, cells.size(), m_retval); \
	ERR_FAIL_INDEX_V(p_idx, cells[p_column].buttons.size(), m_retval)

String TreeItem::get_button_tooltip(int p_column, int p_idx) const {
	BUTTON_CHECK(String());
	return cells[p_column].buttons[p_idx].tooltip;
}

Ref<Texture> TreeItem::get_button(int p_column, int p_idx) const {
	BUTTON_CHECK(Ref<Texture>());
	return cells[p_column].buttons[p_idx].texture;
}

int TreeItem::get_button_id(int p_column, int p_idx) const {
	BUTTON_CHECK(-1);
	return cells[p_column].buttons[p_idx].id;
}

void TreeItem::set_button(int p_column, int p_idx, const Ref<Texture> &p_button) {
	ERR_FAIL_COND(p_button.is_null());
	ERR_FAIL_INDEX(p_column, cells.size());
	ERR_FAIL_INDEX(p_idx, cells[p_column].buttons.size());
	cells.write_access[p_column].buttons.write_access[p_idx].texture = p_button;
	_changed_notify(p_column);
}

// Buttons behind the erased one move down an index, but their ids do not change. Code that
// remembers a button across an erase should keep its id.
void TreeItem::erase_button(int p_column, int p_idx) {
	ERR_FAIL_INDEX(p_column, cells.size());
	ERR_FAIL_INDEX(p_idx, cells[p_column].buttons.size());
	cells.write_access[p_column].buttons.remove(p_idx);
	_changed_notify(p_column);
}

void TreeItem::set_button_disabled(int p_column, int p_idx, bool p_disabled) {
	ERR_FAIL_INDEX(p_column, cells.size());
	ERR_FAIL_INDEX(p_idx, cells[p_column].buttons.size());
	cells.write_access[p_column].buttons.write_access[p_idx].disabled = p_disabled;
	_changed_notify(p_column);
}

bool TreeItem::is_button_disabled(int p_column, int p_idx) const {
	BUTTON_CHECK(false);
	return cells[p_column].buttons[p_idx].disabled;
}
#undef BUTTON_CHECK

void TreeItem::set_expand_right(int p_column, bool p_enable) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].expand_right = p_enable;
	_changed_notify(p_column);
}

bool TreeItem::get_expand_right(int p_column) const {
	CELL_CHECK(false);
	return cells[p_column].expand_right;
}

void TreeItem::set_tooltip(int p_column, const String &p_tooltip) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].tooltip = p_tooltip;
}

String TreeItem::get_tooltip(int p_column) const {
	CELL_CHECK("");
	return cells[p_column].tooltip;
}

void TreeItem::set_text_align(int p_column, TextAlign p_align) {
	ERR_FAIL_INDEX(p_column, cells.size());
	cells.write_access[p_column].text_align = p_align;
	_changed_notify(p_column);
}

TreeItem::TextAlign TreeItem::get_text_align(int p_column) const {
	CELL_CHECK(ALIGN_LEFT);
	return cells[p_column].text_align;
}
#undef CELL_CHECK

// ---- Hierarchy ----

TreeItem *TreeItem::get_prev() {
	// Siblings are linked forward only, so the previous one is found by walking from the parent's
	// first child, at a cost that grows with the position. The first child and an item without a
	// parent have none.
	if (!parent || parent->children == this) {
		return nullptr;
	}
	TreeItem *prev = parent->children;
	while (prev && prev->next != this) {
		prev = prev->next;
	}
	return prev;
}

// Steps to the row displayed below: the first child if this item is open and has one, otherwise
// the next sibling of the nearest item on the way up that has one.
TreeItem *TreeItem::get_next_visible(bool p_wrap) {
	if (!collapsed && children) {
		return children;
	}
	TreeItem *current = this;
	while (current) {
		if (current->next) {
			return current->next;
		}
		// For a root holding B and D, where B holds C, stepping on from C finds no sibling, climbs
		// to B and returns D.
		current = current->parent;
	}
	// The climb ran past the top, so this was the last row; wrapping starts over at the root.
	return p_wrap && tree ? tree->root : nullptr;
}

// Mirror of get_next_visible: the row above is the deepest last open descendant of the previous
// sibling, or the parent when there is no previous sibling.
TreeItem *TreeItem::get_prev_visible(bool p_wrap) {
	TreeItem *prev = get_prev();
	if (prev) {
		// Goes to the last child again and again while the item reached is open. If B is open with
		// children C and D and is followed by E, the row above E is D, not B.
		while (!prev->collapsed && prev->children) {
			prev = prev->children;
			while (prev->next) {
				prev = prev->next;
			}
		}
		return prev;
	}
	// A hidden root is not displayed, so its first child has no row above it to step to.
	if (tree && parent == tree->root && tree->hide_root) {
		return nullptr;
	}
	if (parent) {
		return parent;
	}
	if (!p_wrap) {
		return nullptr;
	}
	// Only an item with neither previous sibling nor parent gets here. Wrapping from it means the
	// last visible row, found by stepping forward to the end. The inner calls must not wrap, or
	// the loop would come round to the root and never finish.
	TreeItem *last = this;
	for (TreeItem *step = get_next_visible(); step; step = step->get_next_visible()) {
		last = step;
	}
	return last;
}

void TreeItem::move_to_top() {
	if (!parent || parent->children == this) {
		return;
	}
	// Not null here, because the first child has already returned above.
	TreeItem *prev = get_prev();
	// The gap is closed before this item's own link is overwritten; in the other order the
	// following siblings would be lost. Moving C in A, B, C gives C, A, B.
	prev->next = next;
	next = parent->children;
	parent->children = this;
}

void TreeItem::move_to_bottom() {
	if (!parent || !next) {
		return;
	}
	TreeItem *prev = get_prev();
	// The search for the end starts after this item, and next being non-null guarantees a result.
	// Both neighbors are looked up before any link changes.
	TreeItem *last = next;
	while (last->next) {
		last = last->next;
	}
	if (prev) {
		prev->next = next;
	} else {
		// The first child has no previous sibling, so the parent's list head has to move on
		// instead. Moving A in A, B, C gives B, C, A.
		parent->children = next;
	}
	last->next = this;
	next = nullptr;
}

// Takes an item out of the direct children without freeing it. Returns false and changes nothing
// if the item is not among them.
bool TreeItem::_unlink_child(TreeItem *p_item) {
	// Walks the links themselves, not the items, so the first child, held by the parent, and later
	// ones, held by a sibling, are removed by the same assignment.
	TreeItem **link = &children;
	while (*link) {
		if (*link == p_item) {
			*link = p_item->next;
			p_item->parent = nullptr;
			// The old sibling may be freed while the removed item lives on: no link to it
			// may stay behind.
			p_item->next = nullptr;
			return true;
		}
		link = &(*link)->next;
	}
	return false;
}

// Inserts at a position among the children: index 1 puts X into A, B, C as A, X, B, C. The item's
// parent and sibling links are overwritten unchecked, so it must already be out of any other list.
void TreeItem::_link_child(TreeItem *p_item, int p_index) {
	p_item->parent = this;
	TreeItem **link = &children;
	// The count starts at 0, so a negative index never matches and the walk runs to the end, as it
	// does for an index past the last child. Both append.
	for (int i = 0; *link && i != p_index; i++) {
		link = &(*link)->next;
	}
	p_item->next = *link;
	*link = p_item;
}

// Only detaches: the removed item and its subtree live on, and freeing them or linking them
// elsewhere is left to the caller.
void TreeItem::remove_child(Object *p_item) {
	// The cast gives null both for a null argument and for an object of another class, so one test
	// covers the two.
	TreeItem *item = Object::cast_to<TreeItem>(p_item);
	if (!item) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"p_item\" is null.");
		return;
	}
	if (!_unlink_child(item)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed.");
	}
}

// Folds or unfolds the item, first moving the selection here if it lies on this item or below it,
// so that it does not stay on a row that folding hides. Without a tree, or without a real change,
// nothing happens and no signal is sent.
void TreeItem::set_collapsed(bool p_collapsed) {
	if (collapsed == p_collapsed || !tree) {
		return;
	}
	collapsed = p_collapsed;
	Tree *t = tree;
	// The handlers run below may delete this item. The tree pointer and this count are kept in
	// locals so that both can be used afterwards without reading a member.
	const uint64_t freed = t->items_freed;
	// Climbs from the selected item towards the root; meeting this item on the way shows that the
	// selection is inside its subtree.
	for (TreeItem *walk = t->selected_item; walk; walk = walk->parent) {
		if (walk != this) {
			continue;
		}
		// With multiple selection only the tree's current item moves, and the signal is sent from
		// here. In the other modes select does the work with the column selected so far.
		if (t->select_mode == Tree::SELECT_MULTI) {
			t->selected_item = this;
			t->emit_signal("cell_selected");
		} else {
			select(t->selected_col);
		}
		t->update();
		// The walk must stop here, as its next step would read the parent of an item that a
		// handler may have freed.
		break;
	}
	// A selection handler may have freed this item.
	if (t->items_freed != freed) {
		// The counter covers every item of the tree, so the deletion of a different one also ends
		// the call here, without the item_collapsed signal.
		return;
	}
	t->update();
	t->emit_signal("item_collapsed", this);
}

void TreeItem::set_disable_folding(bool p_disable) {
	disable_folding = p_disable;
	_changed_notify(0);
}

void TreeItem::set_custom_minimum_height(int p_height) {
	custom_min_height = p_height;
	_changed_notify();
}

// Calls the method on this item first, then on each child's subtree in display order, folded or
// not. A failed call does not stop the walk. The sibling link is read after a child's call, so the
// method must leave the visited items alive and in place.
void TreeItem::_call_recursive(const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant::CallError &r_error) {
	call(p_method, p_args, p_argcount, r_error);
	for (TreeItem *c = children; c; c = c->next) {
		c->_call_recursive(p_method, p_args, p_argcount, r_error);
	}
}

// Entry point for scripts with a free number of arguments: the first names the method and the rest
// are passed to it. The individual results are dropped, so the return value is always empty.
Variant TreeItem::call_recursive(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount < 1) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		// For too few arguments the detail is the number required; for a wrong type, below, it is
		// the index of the offending argument.
		r_error.detail = 1;
		return Variant();
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = 0;
		r_error.expected_type = Variant::STRING;
		return Variant();
	}
	const StringName method = *p_args[0];
	// The name is skipped by moving the pointer on by one and lowering the count to match: three
	// arguments become a method with two.
	_call_recursive(method, &p_args[1], p_argcount - 1, r_error);
	return Variant();
}

// ---- Registration ----

void TreeItem::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_cell_mode", &TreeItem::set_cell_mode);
	ClassDB::bind_method("get_cell_mode", &TreeItem::get_cell_mode);
	ClassDB::bind_method("set_checked", &TreeItem::set_checked);
	ClassDB::bind_method("is_checked", &TreeItem::is_checked);
	ClassDB::bind_method("set_text", &TreeItem::set_text);
	ClassDB::bind_method("get_text", &TreeItem::get_text);
	ClassDB::bind_method("set_suffix", &TreeItem::set_suffix);
	ClassDB::bind_method("get_suffix", &TreeItem::get_suffix);
	ClassDB::bind_method("set_icon", &TreeItem::set_icon);
	ClassDB::bind_method("get_icon", &TreeItem::get_icon);
	ClassDB::bind_method("set_icon_region", &TreeItem::set_icon_region);
	ClassDB::bind_method("get_icon_region", &TreeItem::get_icon_region);
	ClassDB::bind_method("set_icon_max_width", &TreeItem::set_icon_max_width);
	ClassDB::bind_method("get_icon_max_width", &TreeItem::get_icon_max_width);
	ClassDB::bind_method("set_icon_modulate", &TreeItem::set_icon_modulate);
	ClassDB::bind_method("get_icon_modulate", &TreeItem::get_icon_modulate);
	ClassDB::bind_method("set_range", &TreeItem::set_range);
	ClassDB::bind_method("get_range", &TreeItem::get_range);
	// Values after the method pointer are defaults for its last parameters, here p_exp. Their
	// number and order must follow the signature; add_button, for example, has three, for id,
	// disabled and tooltip.
	ClassDB::bind_method("set_range_config", &TreeItem::set_range_config, false);
	ClassDB::bind_method("get_range_config", &TreeItem::get_range_config);
	ClassDB::bind_method("set_metadata", &TreeItem::set_metadata);
	ClassDB::bind_method("get_metadata", &TreeItem::get_metadata);
	ClassDB::bind_method("set_custom_draw", &TreeItem::set_custom_draw);
	ClassDB::bind_method("set_collapsed", &TreeItem::set_collapsed);
	ClassDB::bind_method("is_collapsed", &TreeItem::is_collapsed);
	ClassDB::bind_method("set_custom_minimum_height", &TreeItem::set_custom_minimum_height);
	ClassDB::bind_method("get_custom_minimum_height", &TreeItem::get_custom_minimum_height);
	ClassDB::bind_method("get_next", &TreeItem::get_next);
	ClassDB::bind_method("get_prev", &TreeItem::get_prev);
	ClassDB::bind_method("get_parent", &TreeItem::get_parent);
	ClassDB::bind_method("get_children", &TreeItem::get_children);
	ClassDB::bind_method("get_next_visible", &TreeItem::get_next_visible, false);
	ClassDB::bind_method("get_prev_visible", &TreeItem::get_prev_visible, false);
	ClassDB::bind_method("remove_child", &TreeItem::remove_child);
	ClassDB::bind_method("set_selectable", &TreeItem::set_selectable);
	ClassDB::bind_method("is_selectable", &TreeItem::is_selectable);
	ClassDB::bind_method("is_selected", &TreeItem::is_selected);
	ClassDB::bind_method("select", &TreeItem::select);
	ClassDB::bind_method("deselect", &TreeItem::deselect);
	ClassDB::bind_method("set_editable", &TreeItem::set_editable);
	ClassDB::bind_method("is_editable", &TreeItem::is_editable);
	ClassDB::bind_method("set_custom_color", &TreeItem::set_custom_color);
	ClassDB::bind_method("clear_custom_color", &TreeItem::clear_custom_color);
	ClassDB::bind_method("get_custom_color", &TreeItem::get_custom_color);
	ClassDB::bind_method("set_custom_bg_color", &TreeItem::set_custom_bg_color, false);
	ClassDB::bind_method("clear_custom_bg_color", &TreeItem::clear_custom_bg_color);
	ClassDB::bind_method("get_custom_bg_color", &TreeItem::get_custom_bg_color);
	ClassDB::bind_method("set_custom_as_button", &TreeItem::set_custom_as_button);
	ClassDB::bind_method("is_custom_set_as_button", &TreeItem::is_custom_set_as_button);
	ClassDB::bind_method("add_button", &TreeItem::add_button, -1, false, String());
	ClassDB::bind_method("get_button_count", &TreeItem::get_button_count);
	ClassDB::bind_method("get_button_tooltip", &TreeItem::get_button_tooltip);
	ClassDB::bind_method("get_button", &TreeItem::get_button);
	ClassDB::bind_method("set_button", &TreeItem::set_button);
	ClassDB::bind_method("erase_button", &TreeItem::erase_button);
	ClassDB::bind_method("set_button_disabled", &TreeItem::set_button_disabled);
	ClassDB::bind_method("is_button_disabled", &TreeItem::is_button_disabled);
	ClassDB::bind_method("set_expand_right", &TreeItem::set_expand_right);
	ClassDB::bind_method("get_expand_right", &TreeItem::get_expand_right);
	ClassDB::bind_method("set_tooltip", &TreeItem::set_tooltip);
	ClassDB::bind_method("get_tooltip", &TreeItem::get_tooltip);
	ClassDB::bind_method("set_text_align", &TreeItem::set_text_align);
	ClassDB::bind_method("get_text_align", &TreeItem::get_text_align);
	ClassDB::bind_method("move_to_top", &TreeItem::move_to_top);
	ClassDB::bind_method("move_to_bottom", &TreeItem::move_to_bottom);
	ClassDB::bind_method("set_disable_folding", &TreeItem::set_disable_folding);
	ClassDB::bind_method("is_folding_disabled", &TreeItem::is_folding_disabled);
	// Only the method name is declared, as the arguments after it depend on the method being
	// called.
	ClassDB::bind_vararg_method<TreeItem>("call_recursive", &TreeItem::call_recursive,
			MethodSignature("call_recursive", PropertyInfo(Variant::STRING, "method")));

	// Properties refer to their setter and getter by name, so these strings must match names bound
	// above.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collapsed"), "set_collapsed", "is_collapsed");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disable_folding"), "set_disable_folding", "is_folding_disabled");
	// The 0 to 1000 range is a hint for editing the property; set_custom_minimum_height itself
	// stores whatever number it is given.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "custom_minimum_height", PROPERTY_HINT_RANGE, "0,1000,1"),
			"set_custom_minimum_height", "get_custom_minimum_height");

	const struct {
		const char *name;
		int32_t value;
	} constants[] = {
		{ "CELL_MODE_STRING", CELL_MODE_STRING },
		{ "CELL_MODE_CHECK", CELL_MODE_CHECK },
		{ "CELL_MODE_RANGE", CELL_MODE_RANGE },
		{ "CELL_MODE_ICON", CELL_MODE_ICON },
		{ "CELL_MODE_CUSTOM", CELL_MODE_CUSTOM },
		{ "ALIGN_LEFT", ALIGN_LEFT },
		{ "ALIGN_CENTER", ALIGN_CENTER },
		{ "ALIGN_RIGHT", ALIGN_RIGHT },
	};
	// Scripts see just the constants listed in the table, so a new cell mode or alignment has to
	// be added there as well.
	for (const auto &c : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
	}
}
