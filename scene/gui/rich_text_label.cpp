/*
 * Keeps rich text as a tree of items below one main frame and lays it out as lines. Building calls
 * append at current_item; a push descends into the new item until pop climbs back, and
 * current_frame is the frame whose lines are being filled. Edits lower a frame's first_dirty_line,
 * and validate_line_caches later measures again from there and adjusts the scroll bar. Drawing
 * validates first and then finds the first line in view from the cached heights. While it runs,
 * the calls here that add or remove items are refused.
 */
#include "scene/gui/rich_text_label.h"

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/scene_tree.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

#include "scene/gui/rich_text_label_names.h"
#include "scene/scene_string_names.h"

// One table for all labels, made on first use.
RichTextLabel::ThemeNames *RichTextLabel::theme_names = nullptr;

const RichTextLabel::ThemeNames &RichTextLabel::_names() {
	init_theme_names();
	return *theme_names;
}

void RichTextLabel::init_theme_names() {
	if (!theme_names) {
		theme_names = new_object<ThemeNames>();
	}
}

void RichTextLabel::finish_theme_names() {
	if (theme_names) {
		free_object(theme_names);
		// A null pointer makes a second call do nothing and lets init_theme_names build the table
		// anew. References handed out by _names() before this are dangling now.
		theme_names = nullptr;
	}
}

RichTextLabel::ItemCustomFX::~ItemCustomFX() {
	// The transform goes before the effect that works on it.
	fx_transform.unref();
	effect.unref();
}

namespace {

// Zero when the theme lacks the style, so callers can add the result without a test.
Size2 style_minimum(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

// The display size of an image: products taken wide and kept within the size limit, so
// that huge requests neither wrap nor reach the canvas.
int clamp_image_side(int64_t p_value) {
	return int(CLAMP(p_value, int64_t(0), int64_t(RichTextLabel::MAX_IMAGE_SIZE)));
}

} // namespace

RichTextLabel::RichTextLabel() {
	// The root of the tree. It has no parent, which is how pop() knows where to stop, and its
	// index 0 comes before those of the other items.
	main_frame = new_object<ItemFrame>();
	main_frame->index = 0;
	FrameLine first;
	// A new label's first line starts at the main frame itself, which counts as content.
	first.first_item = main_frame;
	main_frame->lines.push_back(first);
	main_frame->first_dirty_line = 0;
	current_item = main_frame;
	current_frame = main_frame;

	VScrollBar *v_scroll = new_object<VScrollBar>();
	// Later code fetches the bar through this member and copes with getting null.
	v_scroll_part = v_scroll;
	add_child(v_scroll);
	v_scroll->set_drag_node(SceneStringNames::get_singleton()->path_pp);
	v_scroll->set_step(1);
	// The bar fills the height at the right edge. Its left margin is set by
	// _update_scroll_visibility, once the width of the bar is known.
	v_scroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, 0);
	v_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
	v_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
	// Connected by name, so the method has to be bound in register_methods.
	v_scroll->connect("value_changed", this, "_scroll_changed");
	v_scroll->hide();

	// The first and last lines drawn may reach past the edges; clipping cuts them there.
	set_clip_contents(true);
	update();
}

RichTextLabel::~RichTextLabel() {
	// The label owns its items and frees the whole tree, open cells included.
	_free_subtree(main_frame);
	main_frame = nullptr;
	current_item = nullptr;
	current_frame = nullptr;
	hovered_meta = nullptr;
}

// ---- The tree ----

void RichTextLabel::_unlink(Item *p_item) {
	Item *parent = p_item->parent;
	// Each conditional picks the pointer to patch: the neighbour's link or, at an end of the list,
	// the parent's first or last child. Removing A from A, B, C makes B the first child and clears
	// B's previous link.
	if (parent) {
		(p_item->prev_sibling ? p_item->prev_sibling->next_sibling : parent->first_child) = p_item->next_sibling;
		(p_item->next_sibling ? p_item->next_sibling->prev_sibling : parent->last_child) = p_item->prev_sibling;
	}
	p_item->parent = nullptr;
	p_item->prev_sibling = nullptr;
	p_item->next_sibling = nullptr;
}

// Empties p_root but keeps p_root itself, as clear() needs for the main frame.
void RichTextLabel::_free_descendants(Item *p_root) {
	// Children first, front to back, each subtree whole before its next sibling. The
	// intrusive links lead the walk, so it needs no stack: a freed item is always its
	// parent's first child, and its next sibling (else its parent) comes next.
	Item *it = p_root->first_child;
	while (it) {
		while (it->first_child) {
			it = it->first_child;
		}
		// Both links are read first, because _unlink clears them and the item is freed right
		// after.
		Item *parent = it->parent;
		Item *next = it->next_sibling;
		_unlink(it);
		free_object(it);
		// With children A (holding a1) and B the order is a1, A, B. After a1 the walk returns to
		// A, now childless; after B the parent is p_root and the loop ends.
		it = next ? next : (parent == p_root ? nullptr : parent);
	}
}

// Null is allowed. The item is not taken out of a parent's list, so this suits a root or an item
// already unlinked.
void RichTextLabel::_free_subtree(Item *p_item) {
	if (!p_item) {
		return;
	}
	_free_descendants(p_item);
	free_object(p_item);
}

// Walks the whole tree in document order, parents before children and table cells included. It
// goes on past the subtree of the starting item and gives null after the last item of the tree.
RichTextLabel::Item *RichTextLabel::next_item_in_order(Item *p_item) {
	if (p_item->first_child) {
		return p_item->first_child;
	}
	for (Item *it = p_item; it->parent; it = it->parent) {
		if (it->next_sibling) {
			return it->next_sibling;
		}
	}
	return nullptr;
}

// The same order, but kept to one frame: a table is stepped over as a single item, since its cells
// are frames with lines of their own.
RichTextLabel::Item *RichTextLabel::next_item_in_frame(Item *p_item) {
	if (p_item->first_child && p_item->type != ITEM_TABLE) {
		return p_item->first_child;
	}
	for (Item *it = p_item; it; it = it->parent) {
		// Leaving a frame ends the walk: a cell's content is its own.
		if (it->type == ITEM_FRAME) {
			return nullptr;
		}
		if (it->next_sibling) {
			return it->next_sibling;
		}
	}
	return nullptr;
}

// Tells whether anything but empty styling lies at or below p_item, leaving out p_ignore and what
// is below it.
bool RichTextLabel::has_layout_content(Item *p_item, Item *p_ignore) {
	// Style items hold content exactly when something below them does; the walk keeps its
	// own stack, so deep nesting costs no thread stack.
	LocalArray<Item *> stack;
	stack.push_back(p_item);
	while (stack.size()) {
		Item *it = stack[stack.size() - 1];
		stack.resize(stack.size() - 1);
		if (!it || it == p_ignore) {
			continue;
		}
		// The four kinds listed only style what they hold, so a colour around an empty font item
		// gives false. Any other kind counts by itself, even an indent or a link with no children.
		switch (it->type) {
			case ITEM_FONT:
			case ITEM_COLOR:
			case ITEM_UNDERLINE:
			case ITEM_STRIKETHROUGH:
				for (Item *c = it->first_child; c; c = c->next_sibling) {
					stack.push_back(c);
				}
				break;
			default:
				return true;
		}
	}
	return false;
}

void RichTextLabel::invalidate_last_line(ItemFrame *p_frame) {
	const int last = p_frame->lines.size() - 1;
	if (p_frame->first_dirty_line >= last) {
		p_frame->first_dirty_line = last;
		update();
	}
}

// Links p_item as the last child of current_item, which gives it to the tree, and files it under
// the last line of current_frame. With p_enter the items that follow become its children. With
// p_new_line it first opens a new line if the last one already holds content.
void RichTextLabel::append_item(Item *p_item, bool p_enter, bool p_new_line) {
	p_item->parent = current_item;
	p_item->prev_sibling = current_item->last_child;
	p_item->next_sibling = nullptr;
	(current_item->last_child ? current_item->last_child->next_sibling : current_item->first_child) = p_item;
	current_item->last_child = p_item;

	// New items go in behind everything already in the tree, so a higher index means a later place
	// in the document.
	p_item->index = next_item_index++;
	if (p_enter) {
		current_item = p_item;
	}

	if (p_new_line) {
		Item *first = current_frame->lines[current_frame->lines.size() - 1].first_item;
		// p_item is already linked, perhaps below the line's first item, so it must be ignored
		// here. Text "a" followed by an alignment moves the alignment to a new line; a colour with
		// nothing in it yet does not.
		if (first && first != p_item && has_layout_content(first, p_item)) {
			// Marked before the new line is added. Otherwise a clean frame of one line would have
			// its mark at 1, and only the new line would be measured.
			invalidate_last_line(current_frame);
			current_frame->lines.push_back(FrameLine());
		}
	}

	// The reference is taken only now because adding a line above may move the array.
	FrameLine &last = current_frame->lines.write_access[current_frame->lines.size() - 1];
	if (!last.first_item) {
		last.first_item = p_item;
	}
	p_item->line = current_frame->lines.size() - 1;
	invalidate_last_line(current_frame);
}

// The break belongs to the line it ends. The line after it starts without a first item and gets
// one from the next append.
void RichTextLabel::_add_newline_item() {
	append_item(new_object<ItemNewline>());
	current_frame->lines.push_back(FrameLine());
	invalidate_last_line(current_frame);
}

// ---- Building ----

void RichTextLabel::add_text(const String &p_text) {
	if (_refuse_while_drawing("add_text")) {
		return;
	}
	// A table holds cells, so text given while the table itself is current is dropped without a
	// report.
	if (current_item->type == ITEM_TABLE) {
		return;
	}
	const int len = p_text.length();
	int pos = 0;
	const CharType *chars = p_text.ptr();
	while (pos < len) {
		int end = pos;
		bool tab = false;
		while (end < len && chars[end] != '\n') {
			tab = tab || chars[end] == '\t';
			end++;
		}
		const bool ends_line = end < len;
		if (end > pos) {
			// Text without a line feed is used as it is, with no substring made.
			const String run = (pos == 0 && !ends_line) ? p_text : p_text.substr(pos, end - pos);
			Item *last = current_item->last_child;
			// A run joins the text item just before it, so many short calls in a row build one
			// item. After a pushed style or a break there is no such item, and a new one starts.
			if (last && last->type == ITEM_TEXT) {
				ItemText *t = static_cast<ItemText *>(last);
				t->text += run;
				t->has_tab = t->has_tab || tab;
				invalidate_last_line(main_frame);
			} else {
				ItemText *t = new_object<ItemText>();
				t->text = run;
				t->has_tab = tab;
				append_item(t);
			}
		}
		if (ends_line) {
			_add_newline_item();
		}
		// Steps over the line feed. Where the text ended without one, this passes len and ends the
		// loop.
		pos = end + 1;
	}
}

void RichTextLabel::add_image(const Ref<Texture> &p_image, int p_width, int p_height) {
	if (_refuse_while_drawing("add_image")) {
		return;
	}
	if (current_item->type == ITEM_TABLE) {
		return;
	}
	ERR_FAIL_COND(p_image.is_null());
	// Both sides serve as divisors below, so neither may be zero.
	ERR_FAIL_COND(p_image->get_width() == 0);
	ERR_FAIL_COND(p_image->get_height() == 0);
	const int64_t iw = p_image->get_width();
	const int64_t ih = p_image->get_height();
	int64_t w = iw;
	int64_t h = ih;
	// Two given sides are used as they are, one given side keeps the proportions, and none keeps
	// the image's own size. A 200 by 100 image asked for width 50 becomes 50 by 25; asked for
	// height 50 it becomes 100 by 50.
	if (p_width > 0 && p_height > 0) {
		w = p_width;
		h = p_height;
	} else if (p_width > 0) {
		w = p_width;
		h = int64_t(p_width) * ih / iw;
	} else if (p_height > 0) {
		w = int64_t(p_height) * iw / ih;
		h = p_height;
	}
	ItemImage *item = new_object<ItemImage>();
	item->image = p_image;
	item->size = Size2(float(clamp_image_side(w)), float(clamp_image_side(h)));
	append_item(item);
}

void RichTextLabel::newline() {
	if (_refuse_while_drawing("newline")) {
		return;
	}
	if (current_item->type == ITEM_TABLE) {
		return;
	}
	_add_newline_item();
}

// The pattern of the style pushes: refused during drawing and directly inside a table, else the
// new item becomes current and styles what is added until the matching pop().
void RichTextLabel::push_font(const Ref<Font> &p_font) {
	if (_refuse_while_drawing("push_font")) {
		return;
	}
	Item *current = current_item;
	ERR_FAIL_COND(current->type == ITEM_TABLE);
	ERR_FAIL_COND(p_font.is_null());
	ItemFont *item = new_object<ItemFont>();
	item->font = p_font;
	append_item(item, true);
}

// The font is looked up at the time of the push and kept in the item, so text already pushed holds
// on to it when the theme changes.
void RichTextLabel::_push_theme_font(const StringName &p_name) {
	const Ref<Font> font = get_font(p_name);
	if (font.is_null()) {
		// The report names the theme item the push asked for.
		const String condition = "Condition \"" + String(p_name) + ".is_null()\" is true.";
		report_error(FUNCTION_STR, __FILE__, __LINE__, condition);
		return;
	}
	push_font(font);
}

void RichTextLabel::push_normal() {
	_push_theme_font(_names().normal_font);
}

void RichTextLabel::push_bold() {
	_push_theme_font(_names().bold_font);
}

void RichTextLabel::push_bold_italics() {
	_push_theme_font(_names().bold_italics_font);
}

void RichTextLabel::push_italics() {
	_push_theme_font(_names().italics_font);
}

void RichTextLabel::push_mono() {
	_push_theme_font(_names().mono_font);
}

void RichTextLabel::push_color(const Color &p_color) {
	if (_refuse_while_drawing("push_color")) {
		return;
	}
	Item *current = current_item;
	ERR_FAIL_COND(current->type == ITEM_TABLE);
	ItemColor *item = new_object<ItemColor>();
	item->color = p_color;
	append_item(item, true);
}

void RichTextLabel::push_underline() {
	if (_refuse_while_drawing("push_underline")) {
		return;
	}
	Item *current = current_item;
	ERR_FAIL_COND(current->type == ITEM_TABLE);
	append_item(new_object<ItemUnderline>(), true);
}

void RichTextLabel::push_strikethrough() {
	if (_refuse_while_drawing("push_strikethrough")) {
		return;
	}
	Item *current = current_item;
	ERR_FAIL_COND(current->type == ITEM_TABLE);
	append_item(new_object<ItemStrikethrough>(), true);
}

void RichTextLabel::push_meta(const Variant &p_meta) {
	if (_refuse_while_drawing("push_meta")) {
		return;
	}
	Item *current = current_item;
	ERR_FAIL_COND(current->type == ITEM_TABLE);
	ItemMeta *item = new_object<ItemMeta>();
	item->meta_value = p_meta;
	append_item(item, true);
}

void RichTextLabel::push_align(Align p_align) {
	if (_refuse_while_drawing("push_align")) {
		return;
	}
	Item *current = current_item;
	ERR_FAIL_COND(current->type == ITEM_TABLE);
	ItemAlign *item = new_object<ItemAlign>();
	item->align = p_align;
	// Alignment, indent, list and table are blocks: the last argument puts them on a line of their
	// own when the current one has content.
	append_item(item, true, true);
}

void RichTextLabel::push_indent(int p_level) {
	if (_refuse_while_drawing("push_indent")) {
		return;
	}
	Item *current = current_item;
	ERR_FAIL_COND(current->type == ITEM_TABLE);
	ERR_FAIL_COND(p_level < 0);
	ItemIndent *item = new_object<ItemIndent>();
	item->level = p_level;
	append_item(item, true, true);
}

void RichTextLabel::push_list(ListType p_list) {
	if (_refuse_while_drawing("push_list")) {
		return;
	}
	Item *current = current_item;
	ERR_FAIL_COND(current->type == ITEM_TABLE);
	// A script may pass any integer, so the value is checked against the three list types before
	// it is stored.
	if (int(p_list) < 0 || int(p_list) >= 3) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, int(p_list), 3, "p_list", "3");
		return;
	}
	ItemList *item = new_object<ItemList>();
	item->list_type = p_list;
	append_item(item, true, true);
}

// Counts the tables open around the insertion point, the current item included; finished tables
// elsewhere do not count.
int RichTextLabel::_table_depth() const {
	int depth = 0;
	for (const Item *it = current_item; it; it = it->parent) {
		depth += it->type == ITEM_TABLE;
	}
	return depth;
}

void RichTextLabel::push_table(int p_columns) {
	if (_refuse_while_drawing("push_table")) {
		return;
	}
	ERR_FAIL_COND(p_columns < 1);
	ERR_FAIL_COND_MSG(p_columns > MAX_TABLE_COLUMNS, "A table has at most 1024 columns.");
	// With 64 tables open, the next one is refused.
	ERR_FAIL_COND_MSG(_table_depth() >= MAX_TABLE_DEPTH, "Tables nest at most 64 deep.");
	ItemTable *item = new_object<ItemTable>();
	item->columns.resize(p_columns);
	item->total_width = 0;
	append_item(item, true, true);
}

// Works only while the table itself is current: after push_table, or between the pop() of one cell
// and the next push_cell.
void RichTextLabel::set_table_column_expand(int p_column, bool p_expand, int p_ratio) {
	Item *current = current_item;
	ERR_FAIL_COND(current->type != ITEM_TABLE);
	ItemTable *table = static_cast<ItemTable *>(current);
	ERR_FAIL_INDEX(p_column, table->columns.size());
	table->columns.write_access[p_column].expand = p_expand;
	table->columns.write_access[p_column].expand_ratio = p_ratio;
}

void RichTextLabel::push_cell() {
	if (_refuse_while_drawing("push_cell")) {
		return;
	}
	Item *current = current_item;
	ERR_FAIL_COND(current->type != ITEM_TABLE);
	ItemFrame *cell = new_object<ItemFrame>();
	cell->is_cell = true;
	cell->parent_frame = current_frame;
	// current_frame must still be the outer frame here, so that the cell is filed under a line of
	// the frame that holds the table.
	append_item(cell, true);
	current_frame = cell;
	cell->line_in_parent = cell->parent_frame->lines.size() - 1;
	// A frame needs a line before anything is added to it, because append_item takes the last line
	// without testing for an empty list.
	cell->lines.push_back(FrameLine());
	cell->first_dirty_line = 0;
}

// Closes the innermost open item, whatever its kind. Closing a cell also returns to the frame
// around it. The main frame has no parent, so one pop too many is reported and changes nothing.
void RichTextLabel::pop() {
	Item *current = current_item;
	ERR_FAIL_COND(!current->parent);
	if (current->type == ITEM_FRAME) {
		current_frame = static_cast<ItemFrame *>(current)->parent_frame;
	}
	current_item = current->parent;
}

void RichTextLabel::_end_meta_hover() {
	if (!hovered_meta) {
		return;
	}
	// The state is reset and the value copied before the signal goes out. A handler that calls
	// clear() comes back here and finds no hover to end.
	hovered_meta = nullptr;
	const Variant meta = current_meta_value;
	current_meta_value = false;
	emit_signal("meta_hover_ended", meta);
}

// Whether selecting is enabled is a setting and stays as it was.
void RichTextLabel::_clear_selection() {
	selection.click_item = nullptr;
	selection.from_item = nullptr;
	selection.to_item = nullptr;
	selection.active = false;
}

void RichTextLabel::clear() {
	if (_refuse_while_drawing("clear")) {
		return;
	}
	// Nothing the label keeps may point into the items about to go.
	_end_meta_hover();
	_clear_selection();
	_free_descendants(main_frame);
	current_item = main_frame;
	current_frame = main_frame;
	main_frame->lines.clear();
	main_frame->lines.push_back(FrameLine());
	main_frame->first_dirty_line = 0;
	update();
	// Index 0 belongs to the main frame, which outlives the clearing.
	next_item_index = 1;
	if (scroll_follow) {
		// The old scroll position means nothing for new content, so following starts again even if
		// the user had scrolled away.
		following_end = true;
	}
}

// Both calls refuse during drawing, so the old content then stays whole instead of getting the new
// text added to it.
void RichTextLabel::set_text(const String &p_text) {
	clear();
	add_text(p_text);
}

void RichTextLabel::_delete_line(int p_line) {
	const int count = current_frame->lines.size();
	if (p_line < 0 || p_line >= count) {
		report_index_error("remove", __FILE__, __LINE__, p_line, count, "p_index", "size()");
		return;
	}
	current_frame->lines.remove(p_line);
}

// Takes p_item and everything below it out of the tree and adds them to r_unlinked, children
// before parents. They are marked but not freed, since hover, selection and line records may still
// point at them; remove_line frees them later. Each line break among them also deletes line p_line
// of the current frame.
void RichTextLabel::_remove_item_subtree(Item *p_item, int p_line, Item *p_renumber_after, LocalArray<Item *> &r_unlinked) {
	// Depth first with a stack of its own, children before their parent. The parent goes
	// in the same pass once its children are gone: left for the caller to take again, a
	// deep run would be walked once per level.
	LocalArray<Item *> stack;
	stack.push_back(p_item);
	while (stack.size()) {
		Item *it = stack[stack.size() - 1];
		stack.resize(stack.size() - 1);
		if (it->first_child) {
			stack.push_back(it); // Surfaces again childless.
			// The children are removed in order, each subtree whole: pushed last to first.
			const uint32_t base = stack.size();
			for (Item *c = it->first_child; c; c = c->next_sibling) {
				stack.push_back(c);
			}
			// Children a, b, c were pushed in that order; the swaps leave c, b, a, so that a comes
			// off the stack first.
			for (uint32_t a = base, b = stack.size() - 1; a < b; a++, b--) {
				SWAP(stack[a], stack[b]);
			}
			continue;
		}
		const bool was_newline = it->type == ITEM_NEWLINE;
		_unlink(it);
		it->unlinked = true;
		r_unlinked.push_back(it);
		if (was_newline) {
			_delete_line(p_line);
			// The items after the removed ones now lie one line higher.
			for (Item *c = p_renumber_after ? p_renumber_after->next_sibling : current_item->first_child; c; c = c->next_sibling) {
				if (c->line > 0) {
					c->line--;
				}
			}
		}
	}
}

// Has to run after the items are unlinked and before they are freed, because it reads their
// unlinked mark.
void RichTextLabel::_forget_items(const LocalArray<Item *> &p_unlinked) {
	if (!p_unlinked.size()) {
		return;
	}
	if (hovered_meta && hovered_meta->unlinked) {
		_end_meta_hover();
	}
	if ((selection.click_item && selection.click_item->unlinked) || (selection.from_item && selection.from_item->unlinked) ||
			(selection.to_item && selection.to_item->unlinked)) {
		_clear_selection();
	}
	ItemFrame *frames[2] = { current_frame, main_frame };
	for (ItemFrame *frame : frames) {
		for (int i = 0; i < frame->lines.size(); i++) {
			const Item *first = frame->lines[i].first_item;
			if (first && first->unlinked) {
				// Null means that the line has no first item yet, as in a fresh line.
				frame->lines.write_access[i].first_item = nullptr;
			}
		}
		// At the top level both entries are the main frame, and one pass is enough.
		if (frame == main_frame) {
			break;
		}
	}
}

// Removes the children of the current item from line p_line up to and including the first line
// break. Returns false, with nothing changed, for a line out of range or during drawing.
bool RichTextLabel::remove_line(int p_line) {
	if (_refuse_while_drawing("remove_line")) {
		return false;
	}
	if (p_line < 0 || p_line >= current_frame->lines.size()) {
		return false;
	}
	// The children before the start keep their place: renumbering begins after them.
	Item *before = nullptr;
	Item *start = current_item->first_child;
	while (start && start->line < p_line) {
		before = start;
		start = start->next_sibling;
	}

	LocalArray<Item *> unlinked;
	bool ended_by_newline = false;
	// The next child is looked up afresh each time, because the one just handled is no longer in
	// the list. "before" is the last child that stays, or null if the removal starts at the first.
	while (Item *child = before ? before->next_sibling : current_item->first_child) {
		const bool is_newline = child->type == ITEM_NEWLINE;
		_remove_item_subtree(child, child->line, before, unlinked);
		if (is_newline) {
			ended_by_newline = true;
			break;
		}
	}
	// A removed break has already taken its line along. The last line ends without a break, so it
	// is deleted here, and an empty one replaces it if the frame would be left with none.
	if (!ended_by_newline) {
		_delete_line(p_line);
		if (current_frame->lines.size() == 0) {
			current_frame->lines.push_back(FrameLine());
		}
	}
	if (p_line == 0 && current_item->first_child) {
		main_frame->lines.write_access[0].first_item = main_frame;
	}
	main_frame->first_dirty_line = 0;

	// The items go now that nothing points at them.
	_forget_items(unlinked);
	// Each item was unlinked on its own and is in the list once, so parents and children are freed
	// separately.
	for (uint32_t i = 0; i < unlinked.size(); i++) {
		free_object(unlinked[i]);
	}
	return true;
}

// Rebuilds plain text from the tree. An indent adds one tab whatever its level, images add
// nothing, and the text of table cells follows on with no separator.
String RichTextLabel::get_text() const {
	String text;
	for (Item *it = main_frame; it; it = next_item_in_order(it)) {
		switch (it->type) {
			case ITEM_TEXT:
				text += static_cast<ItemText *>(it)->text;
				break;
			case ITEM_NEWLINE:
				text += "\n";
				break;
			case ITEM_INDENT:
				text += "\t";
				break;
			default:
				break;
		}
	}
	return text;
}

void RichTextLabel::set_selection(Item *p_from, int p_from_char, Item *p_to, int p_to_char) {
	selection.from_item = p_from;
	selection.from_char = p_from_char;
	selection.to_item = p_to;
	selection.to_char = p_to_char;
	// Both ends are needed: passing null for either one switches the selection off.
	selection.active = p_from && p_to;
	update();
}

// Only records the link and sends no signal. The value is copied so that _end_meta_hover can
// report it; false stands for no link.
void RichTextLabel::set_hovered_meta(ItemMeta *p_meta) {
	hovered_meta = p_meta;
	current_meta_value = p_meta ? p_meta->meta_value : Variant(false);
}

// ---- Options ----

void RichTextLabel::set_visible_characters(int p_visible) {
	visible_characters = p_visible;
	if (p_visible == -1) {
		percent_visible = 1.0f;
	} else {
		const int total = get_total_character_count();
		if (total > 0) {
			percent_visible = float(p_visible) / float(total);
		}
	}
	update();
}

// A value below 0 or from 1 up shows everything. 0.25 of 120 characters stores 30; that number is
// worked out once, so it does not grow when text is added later.
void RichTextLabel::set_percent_visible(float p_percent) {
	if (p_percent < 0 || p_percent >= 1) {
		visible_characters = -1;
		percent_visible = 1.0f;
	} else {
		visible_characters = gui_int(float(get_total_character_count()) * p_percent);
		percent_visible = p_percent;
	}
	update();
}

// Counts the current frame only: inside an open cell, that is the cell's own text. The sum is
// taken in 64 bits and capped at the largest int.
int RichTextLabel::get_total_character_count() const {
	int64_t total = 0;
	for (int i = 0; i < current_frame->lines.size(); i++) {
		total += current_frame->lines[i].character_count;
	}
	return int(MIN(total, int64_t(INT32_MAX)));
}

void RichTextLabel::set_tab_size(int p_spaces) {
	tab_size = p_spaces;
	// Tab width moves the wraps, so all lines are measured again; an underline changes no size and
	// needs only a redraw.
	main_frame->first_dirty_line = 0;
	update();
}

void RichTextLabel::set_meta_underline(bool p_underline) {
	meta_underlined = p_underline;
	update();
}

void RichTextLabel::set_scroll_active(bool p_active) {
	if (scroll_active == p_active) {
		return;
	}
	scroll_active = p_active;
	if (VScrollBar *v_scroll = v_scroll_part.get()) {
		v_scroll->set_drag_node_enabled(p_active);
	}
	update();
}

void RichTextLabel::set_scroll_follow(bool p_follow) {
	scroll_follow = p_follow;
	const VScrollBar *v_scroll = v_scroll_part.get();
	// Following begins at once when no bar is shown or the bar is at its end. With a maximum of
	// 500 and a page of 200 the end is 300; at 100, following waits until the user scrolls down
	// there.
	if (!bar_shown(v_scroll) || v_scroll->get_value() >= v_scroll->get_max() - v_scroll->get_page()) {
		following_end = true;
	}
}

void RichTextLabel::_scroll_changed(double) {
	// Moves made by validate_line_caches also arrive here and must not count as the user's choice.
	if (in_scroll_update) {
		return;
	}
	const VScrollBar *v_scroll = v_scroll_part.get();
	// Scrolling away from the end stops the following, and returning to it starts it again.
	following_end = scroll_follow && (!v_scroll || v_scroll->get_value() >= v_scroll->get_max() - v_scroll->get_page());
	scroll_moved = true;
	update();
}

void RichTextLabel::set_fit_content_height(bool p_enabled) {
	if (fit_content_height == p_enabled) {
		return;
	}
	fit_content_height = p_enabled;
	minimum_size_changed();
}

// The label takes focus only while selecting is enabled. Disabling drops the active flag but
// leaves the recorded ends in place.
void RichTextLabel::set_selection_enabled(bool p_enabled) {
	selection.enabled = p_enabled;
	if (p_enabled) {
		set_focus_mode(FOCUS_ALL);
	} else {
		if (selection.active) {
			selection.active = false;
			update();
		}
		set_focus_mode(FOCUS_NONE);
	}
}

int RichTextLabel::get_line_count() const {
	return current_frame->lines.size();
}

// The number dates from the last draw, so it lags behind edits made since then.
int RichTextLabel::get_visible_line_count() const {
	return is_visible() ? visible_line_count : 0;
}

// ---- Validation and drawing ----

Rect2 RichTextLabel::get_text_rect() const {
	const Ref<StyleBox> style = get_stylebox(_names().normal);
	if (style.is_null()) {
		return Rect2(Point2(), get_size());
	}
	return Rect2(style->get_offset(), get_size() - style->get_minimum_size());
}

// Reads the cached heights as they stand, so it is up to date only after validate_line_caches.
int RichTextLabel::get_content_height() const {
	const int count = main_frame->lines.size();
	if (!count) {
		return 0;
	}
	return gui_int(float(main_frame->lines[count - 1].accumulated_height) + style_minimum(get_stylebox(_names().normal)).height);
}

// Measures the lines from the first dirty one to the end and keeps those above it, then brings the
// scroll bar in line with the new height.
void RichTextLabel::validate_line_caches(ItemFrame *p_frame) {
	const int count = p_frame->lines.size();
	// A mark equal to the number of lines means that nothing is dirty.
	if (p_frame->first_dirty_line == count) {
		return;
	}
	const ThemeNames &n = _names();
	const Rect2 text_rect = get_text_rect();
	const Color shadow_color = get_color(n.font_color_shadow);
	const bool shadow_as_outline = get_constant(n.shadow_as_outline) != 0;
	const Point2 shadow_ofs(float(get_constant(n.shadow_offset_x)), float(get_constant(n.shadow_offset_y)));
	const Ref<Font> base_font = get_font(n.normal_font);
	const int width = gui_int(text_rect.size.width) - scroll_reserved_width;

	for (int i = MAX(p_frame->first_dirty_line, 0); i < count; i++) {
		// _process_line moves y down as it goes. Starting from 0, it ends as the height of the
		// line.
		int y = 0;
		_process_line(p_frame, text_rect.position, y, width, i, PROCESS_CACHE, base_font, Color(0, 0, 0, 1), shadow_color,
				shadow_as_outline, shadow_ofs);
		FrameLine &l = p_frame->lines.write_access[i];
		l.height = y;
		if (i > 0) {
			// Each line builds on the one above, so the order must be top to bottom. Heights of
			// 20, 30 and 10 give bottoms of 20, 50 and 60. The running greatest bottom cannot
			// fall, which the search in _draw depends on.
			const FrameLine &previous = p_frame->lines[i - 1];
			l.accumulated_height = y + previous.accumulated_height;
			l.accumulated_height_max = MAX(previous.accumulated_height_max, l.accumulated_height);
			l.characters_before = previous.characters_before + previous.character_count;
		} else {
			l.accumulated_height = y;
			l.accumulated_height_max = y;
			l.characters_before = 0;
		}
	}

	const int total = count ? gui_int(float(p_frame->lines[count - 1].accumulated_height) +
									  style_minimum(get_stylebox(n.normal)).height) :
							  0;
	main_frame->first_dirty_line = count;

	// The label moves its own bar here: those value changes are no user scrolling.
	if (VScrollBar *v_scroll = v_scroll_part.get()) {
		in_scroll_update = true;
		// The range comes before the value, because the bar holds its value below maximum less
		// page. For a height of 500 in a label of 200 the value becomes 300, which the old range
		// might have cut.
		v_scroll->set_max(total);
		v_scroll->set_page(get_size().height);
		if (scroll_follow && following_end) {
			v_scroll->set_value(double(total) - double(get_size().height));
		}
		in_scroll_update = false;
	}

	// The mark is already up to date, so a get_minimum_size that follows from this returns without
	// measuring again.
	if (fit_content_height) {
		minimum_size_changed();
	}
}

// Shows or hides the bar to suit the measured height, so the caches must be valid beforehand.
void RichTextLabel::_update_scroll_visibility() {
	VScrollBar *v_scroll = v_scroll_part.get();
	// Without its bar the label shows its text from the top and reserves no width.
	const bool needed = v_scroll && float(get_content_height()) > get_size().height && scroll_active;
	if (needed && !scroll_visible) {
		v_scroll->show();
		scroll_visible = true;
		scroll_reserved_width = gui_int(v_scroll->get_combined_minimum_size().width);
		// A bar 12 wide gets a left margin of -12, and the text is laid out 12 narrower.
		v_scroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, float(-scroll_reserved_width));
	} else if (!needed && scroll_visible) {
		if (v_scroll) {
			v_scroll->hide();
		}
		scroll_visible = false;
		scroll_reserved_width = 0;
	} else {
		// Nothing changed, so the second layout below is spared.
		return;
	}
	// The text width changed: every wrap may move.
	main_frame->first_dirty_line = 0;
	validate_line_caches(main_frame);
}

// Without a fixed width (-1) or fitting to the content there is nothing to report, and no layout
// is done.
Size2 RichTextLabel::get_minimum_size() const {
	if (fixed_width == -1 && !fit_content_height) {
		return Size2();
	}
	// The size depends on the line caches, so a call that is const to its users may have to fill
	// them.
	RichTextLabel *self = const_cast<RichTextLabel *>(this);
	self->validate_line_caches(main_frame);
	return Size2(fixed_width == -1 ? 0.0f : float(fixed_width), float(get_content_height()));
}

bool RichTextLabel::_refuse_while_drawing(const char *p_function) const {
	if (drawing) {
		report_error(p_function, __FILE__, __LINE__, "Condition \"drawing\" is true.",
				"The content cannot change while the label draws (from a character effect).");
	}
	return drawing;
}

void RichTextLabel::_draw() {
	// Effect scripts run while the lines are walked: nothing may change them meanwhile.
	struct Drawing {
		bool &flag;
		explicit Drawing(bool &p_flag) :
				flag(p_flag) { flag = true; }
		// The destructor clears the flag on every way out, the early return below included; a flag
		// left set would block all later edits.
		~Drawing() { flag = false; }
	} guard(drawing);
	validate_line_caches(main_frame);
	_update_scroll_visibility();

	const ThemeNames &n = _names();
	const Size2 size = get_size();
	const Rect2 text_rect = get_text_rect();
	const Ref<StyleBox> normal = get_stylebox(n.normal);
	if (normal.is_valid()) {
		draw_style_box(normal, Rect2(Point2(), size));
	}
	if (has_focus()) {
		VisualServer *vs = VisualServer::get_singleton();
		const Ref<StyleBox> focus = get_stylebox(n.focus);
		if (vs && focus.is_valid()) {
			// The label clips its contents, and the focus style may reach outside the rectangle.
			// Clipping is switched back on before the text is drawn.
			vs->canvas_item_add_clip_ignore(get_canvas_item(), true);
			draw_style_box(focus, Rect2(Point2(), size));
			vs->canvas_item_add_clip_ignore(get_canvas_item(), false);
		}
	}

	const int scroll = gui_int(bar_value(v_scroll_part.get()));
	// The first line whose bottom reaches the scroll position: the first whose running
	// greatest bottom does, and those only grow.
	const int count = main_frame->lines.size();
	int line = 0;
	for (int end = count; line < end;) {
		const int middle = line + (end - line) / 2;
		if (float(main_frame->lines[middle].accumulated_height_max) + text_rect.position.y < float(scroll)) {
			line = middle + 1;
		} else {
			end = middle;
		}
	}
	if (line >= count) {
		return;
	}
	int chars = main_frame->lines[line].characters_before;

	// The top of the line relative to the view. In that example it is 50 - 30 - 45 = -25: the line
	// starts above the edge and is cut by the clipping.
	int y = main_frame->lines[line].accumulated_height - main_frame->lines[line].height - scroll;
	const Ref<Font> base_font = get_font(n.normal_font);
	const Color base_color = get_color(n.default_color);
	const Color shadow_color = get_color(n.font_color_shadow);
	const bool shadow_as_outline = get_constant(n.shadow_as_outline) != 0;
	const Point2 shadow_ofs(float(get_constant(n.shadow_offset_x)), float(get_constant(n.shadow_offset_y)));
	const int width = gui_int(text_rect.size.width) - scroll_reserved_width;

	visible_line_count = 0;
	// Text items of the base font then share one hold of its glyph tables.
	FontGlyphRun run(base_font.ptr());
	// y advances inside _process_line, and the loop stops at the first line that would start below
	// the label. chars carries the number of characters before each line.
	while (float(y) < size.height && line < count) {
		visible_line_count += _process_line(main_frame, text_rect.position, y, width, line, PROCESS_DRAW, base_font, base_color,
				shadow_color, shadow_as_outline, shadow_ofs, Point2(), nullptr, nullptr, nullptr, chars);
		chars += main_frame->lines[line].character_count;
		line++;
	}
}

// Moves the clocks of the effects forward by one frame, in the whole tree and so in table cells
// too, and queues a redraw.
void RichTextLabel::_advance_effects() {
	const float dt = get_process_delta_time();
	for (Item *it = main_frame; it; it = next_item_in_order(it)) {
		switch (it->type) {
			case ITEM_WAVE:
			case ITEM_TORNADO:
			case ITEM_RAINBOW:
			case ITEM_CUSTOMFX:
				static_cast<ItemFX *>(it)->elapsed_time += dt;
				break;
			case ITEM_SHAKE: {
				ItemShake *shake = static_cast<ItemShake *>(it);
				shake->elapsed_time += dt;
				const float period = 1.0f / shake->rate;
				// At most one new draw a frame, however long the frame was.
				if (shake->elapsed_time > period) {
					shake->previous_random = shake->current_random;
					shake->elapsed_time -= period;
					shake->current_random = uint64_t(Math::rand());
				}
			} break;
			default:
				break;
		}
	}
	update();
}

void RichTextLabel::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// Markup set outside the tree showed as text: inside it, it is read.
			if (!bbcode_text.empty()) {
				set_bbcode(bbcode_text);
			}
			main_frame->first_dirty_line = 0;
			update();
			break;
		case NOTIFICATION_RESIZED:
			// A new width can move every wrap, so no cached line is kept.
			main_frame->first_dirty_line = 0;
			update();
			break;
		case NOTIFICATION_THEME_CHANGED:
			// Caches measured with the old fonts would keep the old wraps.
			main_frame->first_dirty_line = 0;
			update();
			break;
		case NOTIFICATION_DRAW:
			_draw();
			break;
		case NOTIFICATION_INTERNAL_PROCESS:
			// The effects of a hidden label stand still and go on from the same point when it is
			// shown.
			if (is_visible_in_tree()) {
				_advance_effects();
			}
			break;
		case NOTIFICATION_MOUSE_EXIT:
			_end_meta_hover();
			update();
			break;
		default:
			break;
	}
}

void RichTextLabel::register_methods() {
	_names();
	const StringName cls = get_class_static();
	ClassDB::bind_method("_gui_input", &RichTextLabel::_gui_input);
	ClassDB::bind_method("_scroll_changed", &RichTextLabel::_scroll_changed);
	ClassDB::bind_method("get_text", &RichTextLabel::get_text);
	ClassDB::bind_method("add_text", &RichTextLabel::add_text);
	ClassDB::bind_method("set_text", &RichTextLabel::set_text);
	// The two zeros are the defaults for width and height, which keep the image's own size.
	ClassDB::bind_method("add_image", &RichTextLabel::add_image, 0, 0);
	ClassDB::bind_method("newline", &RichTextLabel::newline);
	ClassDB::bind_method("remove_line", &RichTextLabel::remove_line);
	ClassDB::bind_method("push_font", &RichTextLabel::push_font);
	ClassDB::bind_method("push_normal", &RichTextLabel::push_normal);
	ClassDB::bind_method("push_bold", &RichTextLabel::push_bold);
	ClassDB::bind_method("push_bold_italics", &RichTextLabel::push_bold_italics);
	ClassDB::bind_method("push_italics", &RichTextLabel::push_italics);
	ClassDB::bind_method("push_mono", &RichTextLabel::push_mono);
	ClassDB::bind_method("push_color", &RichTextLabel::push_color);
	ClassDB::bind_method("push_align", &RichTextLabel::push_align);
	ClassDB::bind_method("push_indent", &RichTextLabel::push_indent);
	ClassDB::bind_method("push_list", &RichTextLabel::push_list);
	ClassDB::bind_method("push_meta", &RichTextLabel::push_meta);
	ClassDB::bind_method("push_underline", &RichTextLabel::push_underline);
	ClassDB::bind_method("push_strikethrough", &RichTextLabel::push_strikethrough);
	ClassDB::bind_method("push_table", &RichTextLabel::push_table);
	ClassDB::bind_method("set_table_column_expand", &RichTextLabel::set_table_column_expand);
	ClassDB::bind_method("push_cell", &RichTextLabel::push_cell);
	ClassDB::bind_method("pop", &RichTextLabel::pop);
	ClassDB::bind_method("clear", &RichTextLabel::clear);
	ClassDB::bind_method("set_meta_underline", &RichTextLabel::set_meta_underline);
	ClassDB::bind_method("is_meta_underlined", &RichTextLabel::is_meta_underlined);
	ClassDB::bind_method("set_override_selected_font_color", &RichTextLabel::set_override_selected_font_color);
	ClassDB::bind_method("is_overriding_selected_font_color", &RichTextLabel::is_overriding_selected_font_color);
	ClassDB::bind_method("set_scroll_active", &RichTextLabel::set_scroll_active);
	ClassDB::bind_method("is_scroll_active", &RichTextLabel::is_scroll_active);
	ClassDB::bind_method("set_scroll_follow", &RichTextLabel::set_scroll_follow);
	ClassDB::bind_method("is_scroll_following", &RichTextLabel::is_scroll_following);
	ClassDB::bind_method("get_v_scroll", &RichTextLabel::get_v_scroll);
	ClassDB::bind_method("scroll_to_line", &RichTextLabel::scroll_to_line);
	ClassDB::bind_method("set_tab_size", &RichTextLabel::set_tab_size);
	ClassDB::bind_method("get_tab_size", &RichTextLabel::get_tab_size);
	ClassDB::bind_method("set_fit_content_height", &RichTextLabel::set_fit_content_height);
	ClassDB::bind_method("is_fit_content_height_enabled", &RichTextLabel::is_fit_content_height_enabled);
	ClassDB::bind_method("set_selection_enabled", &RichTextLabel::set_selection_enabled);
	ClassDB::bind_method("is_selection_enabled", &RichTextLabel::is_selection_enabled);
	ClassDB::bind_method("parse_bbcode", &RichTextLabel::parse_bbcode);
	ClassDB::bind_method("append_bbcode", &RichTextLabel::append_bbcode);
	ClassDB::bind_method("set_bbcode", &RichTextLabel::set_bbcode);
	ClassDB::bind_method("get_bbcode", &RichTextLabel::get_bbcode);
	ClassDB::bind_method("set_visible_characters", &RichTextLabel::set_visible_characters);
	ClassDB::bind_method("get_visible_characters", &RichTextLabel::get_visible_characters);
	ClassDB::bind_method("set_percent_visible", &RichTextLabel::set_percent_visible);
	ClassDB::bind_method("get_percent_visible", &RichTextLabel::get_percent_visible);
	ClassDB::bind_method("get_total_character_count", &RichTextLabel::get_total_character_count);
	ClassDB::bind_method("set_use_bbcode", &RichTextLabel::set_use_bbcode);
	ClassDB::bind_method("is_using_bbcode", &RichTextLabel::is_using_bbcode);
	ClassDB::bind_method("get_line_count", &RichTextLabel::get_line_count);
	ClassDB::bind_method("get_visible_line_count", &RichTextLabel::get_visible_line_count);
	ClassDB::bind_method("get_content_height", &RichTextLabel::get_content_height);
	ClassDB::bind_method("parse_expressions_for_values", &RichTextLabel::parse_expressions_for_values);
	ClassDB::bind_method("set_effects", &RichTextLabel::set_effects);
	ClassDB::bind_method("get_effects", &RichTextLabel::get_effects);
	ClassDB::bind_method("install_effect", &RichTextLabel::install_effect);

	ClassDB::add_property_group(cls, "BBCode", "bbcode_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "bbcode_enabled"), "set_use_bbcode", "is_using_bbcode");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bbcode_text", PROPERTY_HINT_MULTILINE_TEXT), "set_bbcode", "get_bbcode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "visible_characters", PROPERTY_HINT_RANGE, "-1,128000,1"),
			"set_visible_characters", "get_visible_characters");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "percent_visible", PROPERTY_HINT_RANGE, "0,1,0.001"),
			"set_percent_visible", "get_percent_visible");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "meta_underlined"), "set_meta_underline", "is_meta_underlined");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "tab_size", PROPERTY_HINT_RANGE, "0,24,1"), "set_tab_size", "get_tab_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT), "set_text", "get_text");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "fit_content_height"), "set_fit_content_height",
			"is_fit_content_height_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scroll_active"), "set_scroll_active", "is_scroll_active");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scroll_following"), "set_scroll_follow", "is_scroll_following");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "selection_enabled"), "set_selection_enabled", "is_selection_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "override_selected_font_color"), "set_override_selected_font_color",
			"is_overriding_selected_font_color");
	PropertyInfo effects(Variant::ARRAY, "custom_effects", PROPERTY_HINT_RESOURCE_TYPE, "17/17:RichTextEffect",
			PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SCRIPT_VARIABLE);
	effects.class_name = "RichTextEffect";
	ClassDB::add_property(cls, effects, "set_effects", "get_effects");

	// The flag marks the argument as holding any type and not as nil: a link's value is whatever
	// push_meta was given.
	const PropertyInfo meta(Variant::NIL, "meta", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NIL_IS_VARIANT);
	ClassDB::add_signal(cls, MethodSignature("meta_clicked", meta));
	ClassDB::add_signal(cls, MethodSignature("meta_hover_started", meta));
	ClassDB::add_signal(cls, MethodSignature("meta_hover_ended", meta));

	struct Constant {
		const char *name;
		int32_t value;
	};
	// The scripted effect's kind comes before the link's although its value is higher.
	const Constant constants[] = {
		{ "ALIGN_LEFT", ALIGN_LEFT },
		{ "ALIGN_CENTER", ALIGN_CENTER },
		{ "ALIGN_RIGHT", ALIGN_RIGHT },
		{ "ALIGN_FILL", ALIGN_FILL },
		{ "LIST_NUMBERS", LIST_NUMBERS },
		{ "LIST_LETTERS", LIST_LETTERS },
		{ "LIST_DOTS", LIST_DOTS },
		{ "ITEM_FRAME", ITEM_FRAME },
		{ "ITEM_TEXT", ITEM_TEXT },
		{ "ITEM_IMAGE", ITEM_IMAGE },
		{ "ITEM_NEWLINE", ITEM_NEWLINE },
		{ "ITEM_FONT", ITEM_FONT },
		{ "ITEM_COLOR", ITEM_COLOR },
		{ "ITEM_UNDERLINE", ITEM_UNDERLINE },
		{ "ITEM_STRIKETHROUGH", ITEM_STRIKETHROUGH },
		{ "ITEM_ALIGN", ITEM_ALIGN },
		{ "ITEM_INDENT", ITEM_INDENT },
		{ "ITEM_LIST", ITEM_LIST },
		{ "ITEM_TABLE", ITEM_TABLE },
		{ "ITEM_FADE", ITEM_FADE },
		{ "ITEM_SHAKE", ITEM_SHAKE },
		{ "ITEM_WAVE", ITEM_WAVE },
		{ "ITEM_TORNADO", ITEM_TORNADO },
		{ "ITEM_RAINBOW", ITEM_RAINBOW },
		{ "ITEM_CUSTOMFX", ITEM_CUSTOMFX },
		{ "ITEM_META", ITEM_META },
	};
	for (const Constant &c : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
	}
}

// Null once the bar no longer exists.
VScrollBar *RichTextLabel::get_v_scroll() const {
	return v_scroll_part.get();
}
