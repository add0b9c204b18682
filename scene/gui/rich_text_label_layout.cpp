// The line routine of the rich text label: one walk over the items of one line of a frame
// that measures the line into its caches, draws it, or finds the item under a point.
// Measuring decides every wrap; drawing and hit testing take rows, offsets and heights
// from the caches and only recompute pen positions.

#include "scene/gui/rich_text_label.h"

#include <cmath>

#include "core/math/math_funcs.h"
#include "scene/gui/glyph_batch_drawer.h"
#include "scene/gui/gui_int.h"
#include "scene/resources/font.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

#include "scene/gui/rich_text_label_names.h"
#include "scene/scene_string_names.h"

namespace {

// A cached row entry, or 1 when the row was never measured.
int row_entry(const LocalArray<int> &p_rows, int p_row) {
	return p_row >= 0 && uint32_t(p_row) < p_rows.size() ? p_rows[p_row] : 1;
}

// The walk starts at p_item itself, so an item of the wanted kind answers for itself and otherwise
// the nearest enclosing one wins. The cast is unchecked: T has to be the struct that belongs to
// p_kind.
template <class T>
T *find_ancestor(RichTextLabel::Item *p_item, RichTextLabel::ItemKind p_kind) {
	for (RichTextLabel::Item *it = p_item; it; it = it->parent) {
		if (it->type == p_kind) {
			return static_cast<T *>(it);
		}
	}
	return nullptr;
}

// p_bits has to lie in 0 to 63. Bits pushed out on the right come back on the left: 1 rotated by 1
// becomes 1 << 63.
uint64_t rotate_right(uint64_t p_value, int p_bits) {
	// A shift by 64 is undefined: no rotation is no shift.
	return p_bits == 0 ? p_value : (p_value >> p_bits) | (p_value << (64 - p_bits));
}

// Every advance is turned into whole pixels before it is added up, so a word's width is a sum of
// integers. A tab is as wide as p_tab_size spaces wherever it stands in the row, and p_next, which
// lets the font kern a pair, plays no part in it.
int char_advance(const Ref<Font> &p_font, CharType p_char, CharType p_next, int p_tab_size) {
	if (p_char == '\t') {
		return gui_int(float(p_tab_size) * p_font->get_char_size(' ').width);
	}
	return gui_int(p_font->get_char_size(p_char, p_next).width);
}

} // namespace

// Null when no font item encloses p_item; the callers put their own fallback in its place.
Ref<Font> RichTextLabel::find_font(Item *p_item) {
	ItemFont *f = find_ancestor<ItemFont>(p_item, ITEM_FONT);
	return f ? f->font : Ref<Font>();
}

Color RichTextLabel::find_color(Item *p_item, const Color &p_default) {
	ItemColor *c = find_ancestor<ItemColor>(p_item, ITEM_COLOR);
	return c ? c->color : p_default;
}

RichTextLabel::Align RichTextLabel::find_align(Item *p_item) const {
	ItemAlign *a = find_ancestor<ItemAlign>(p_item, ITEM_ALIGN);
	return a ? a->align : default_align;
}

// Sums the indents around the item, itself included. Each is measured with the space of the font
// in force at that indent, not at the text: level 1, a tab size of 4 and a 5 pixel space give 20,
// and two such indents nested give 40.
int RichTextLabel::find_margin(Item *p_item, const Ref<Font> &p_base_font) const {
	float margin = 0;
	for (Item *it = p_item; it; it = it->parent) {
		if (it->type != ITEM_INDENT) {
			continue;
		}
		Ref<Font> font = find_font(it);
		if (font.is_null()) {
			font = p_base_font;
		}
		const float space = font.is_valid() ? font->get_char_size(' ').width : 0.0f;
		margin = float(gui_int(margin + float(static_cast<ItemIndent *>(it)->level) * float(tab_size) * space));
	}
	return gui_int(margin);
}

// One walk to the root gathers what would otherwise take a search per style. _process_line reuses
// r_style from one text item to the next, so everything is reset first. The pointers stay owned by
// the item tree.
void RichTextLabel::fetch_text_style(Item *p_item, TextStyle &r_style) {
	r_style.fade = nullptr;
	r_style.underline = false;
	r_style.meta = false;
	r_style.strikethrough = false;
	r_style.effects.clear();
	for (Item *it = p_item; it; it = it->parent) {
		switch (it->type) {
			case ITEM_FADE:
				// The walk goes outwards, so the first fade met is the innermost and outer ones
				// are ignored.
				if (!r_style.fade) {
					r_style.fade = static_cast<ItemFade *>(it);
				}
				break;
			case ITEM_UNDERLINE:
				r_style.underline = true;
				break;
			case ITEM_META:
				r_style.meta = true;
				break;
			case ITEM_STRIKETHROUGH:
				r_style.strikethrough = true;
				break;
			case ITEM_SHAKE:
			case ITEM_WAVE:
			case ITEM_TORNADO:
			case ITEM_RAINBOW:
			case ITEM_CUSTOMFX:
				// Pushed innermost first. apply_effects runs them in that order, so an outer
				// effect works on what the inner ones left.
				r_style.effects.push_back(static_cast<ItemFX *>(it));
				break;
			default:
				break;
		}
	}
}

// Converts hue, saturation and value to RGB. The hue circle is cut into six sectors; i picks the
// sector and f is the position inside it. Hue 0.5 at full saturation and value gives h = 3, f = 0,
// p = 0 and q = 1, hence (0, 1, 1), cyan.
Color RichTextLabel::rainbow_color(float p_hue, float p_saturation, float p_value, float p_alpha) {
	if (p_saturation == 0) {
		return Color(p_value, p_value, p_value, p_alpha);
	}
	// Drops whole turns, since the hue grows with time: 1.25 becomes 7.5, then 1.5, the middle of
	// sector 1.
	const float h = std::fmod(p_hue * 6.0f, 6.0f);
	const float i = std::floor(h);
	const float f = h - i;
	const float p = p_value * (1 - p_saturation);
	const float q = p_value * (1 - p_saturation * f);
	const float t = p_value * (1 - p_saturation * (1 - f));
	switch (int(i)) {
		case 0:
			return Color(p_value, t, p, p_alpha);
		case 1:
			return Color(q, p_value, p, p_alpha);
		case 2:
			return Color(p, p_value, t, p_alpha);
		case 3:
			return Color(p, q, p_value, p_alpha);
		case 4:
			return Color(t, p, p_value, p_alpha);
		default:
			return Color(p_value, p, q, p_alpha);
	}
}

// Runs the stack for one character, each effect changing the state the previous one left. Offsets
// add up, while a rainbow replaces the color. p_x is the character's position and spreads the
// phase of the wave, tornado and rainbow along the row.
void RichTextLabel::apply_effects(const LocalArray<ItemFX *> &p_stack, int p_item_offset, float p_x, EffectState &r_state) {
	for (uint32_t i = 0; i < p_stack.size(); i++) {
		ItemFX *fx = p_stack[i];
		switch (fx->type) {
			case ITEM_SHAKE: {
				const ItemShake *shake = static_cast<const ItemShake *>(fx);
				// Each character reads the same two random values rotated by its own offset, which
				// gives neighbours different directions without storing a value per character.
				// Characters 64 apart in an item shake alike.
				const int r = p_item_offset % 64;
				const uint64_t a = rotate_right(shake->current_random, r) % 2147483647;
				const uint64_t b = rotate_right(shake->previous_random, r) % 2147483647;
				// The remainder is below 2147483647 and the first factor is about 1 / 2147483647,
				// so this is an angle between 0 and a full turn.
				const float angle_a = float(a) * 4.656613e-10f * 6.2831855f;
				const float angle_b = float(b) * 4.656613e-10f * 6.2831855f;
				// Progress from the previous direction to the current one, held at 1 once the
				// period is over. A rate of 20 makes the period 0.025, so an elapsed time of 0.01
				// gives 0.4. A rate of 0 makes the period infinite and t stays 0.
				const double t = MIN(double(shake->elapsed_time) / (0.5 / double(shake->rate)), 1.0);
				const double sa = std::sin(double(angle_a));
				const double sb = std::sin(double(angle_b));
				const double ca = std::cos(double(angle_a));
				const double cb = std::cos(double(angle_b));
				const Vector2 jitter(float(sb + (sa - sb) * t), float(cb + (ca - cb) * t));
				// Both jitter components lie between -1 and 1, so a strength of 5 moves the
				// character by at most half a pixel on each axis.
				r_state.offset += jitter * float(shake->strength) / 10.0f;
			} break;
			case ITEM_WAVE: {
				const ItemWave *wave = static_cast<const ItemWave *>(fx);
				// The phase grows by one radian every 50 pixels, so one full wave spans about 314
				// pixels. An amplitude of 50 moves characters up to 5 pixels up or down.
				r_state.offset.y += std::sin(wave->frequency * wave->elapsed_time + p_x / 50.0f) * (wave->amplitude / 10.0f);
			} break;
			case ITEM_TORNADO: {
				const ItemTornado *tornado = static_cast<const ItemTornado *>(fx);
				const float angle = tornado->frequency * tornado->elapsed_time + p_x / 50.0f;
				r_state.offset += Vector2(std::sin(angle) * tornado->radius, std::cos(angle) * tornado->radius);
			} break;
			case ITEM_RAINBOW: {
				const ItemRainbow *rainbow = static_cast<const ItemRainbow *>(fx);
				// The running alpha is passed through, so a fade still shows under a rainbow.
				r_state.color = rainbow_color((p_x / 50.0f + rainbow->elapsed_time) * rainbow->frequency, rainbow->saturation,
						rainbow->value, r_state.color.a);
			} break;
			case ITEM_CUSTOMFX: {
				ItemCustomFX *custom = static_cast<ItemCustomFX *>(fx);
				// Once a script call has returned false, custom_enabled stays false: the remaining
				// custom effects of this stack are skipped, and _process_line carries the flag on
				// to the later characters of the same text item.
				if (!r_state.custom_enabled || custom->effect.is_null() || custom->fx_transform.is_null()) {
					break;
				}
				// Held for the call: the script may change the label's effects meanwhile.
				const Ref<RichTextEffect> effect = custom->effect;
				const Ref<CharFXTransform> t = custom->fx_transform;
				t->elapsed_time = custom->elapsed_time;
				t->relative_index = uint64_t(int64_t(p_item_offset));
				t->absolute_index = uint64_t(int64_t(r_state.absolute_index));
				t->visible = r_state.visible;
				t->offset = r_state.offset;
				t->color = r_state.color;
				t->character = int32_t(r_state.character);
				r_state.custom_enabled = effect->process_effect(t, _names().process_custom_fx);
				// The transform started at the running offset: what the script leaves is the
				// new offset, not an addition to it.
				r_state.offset = t->offset;
				r_state.color = t->color;
				// A script can hide a character but cannot bring back one that the character limit
				// or an inner effect has hidden.
				r_state.visible = r_state.visible && t->visible;
				r_state.character = CharType(t->character);
			} break;
			default:
				break;
		}
	}
}

// Lays out the child frames of a table from left to right, starting a new row after the last
// column. Measuring first settles the column widths and wraps every cell to them; the placement
// walk at the end is shared by the three modes. r_pen and r_row_height grow by the table's size.
// The result counts the non-blank rows drawn in the cells, and r_found tells the caller that a
// cell has already filled in the click results.
int RichTextLabel::_process_table(ItemTable *p_table, const Vector2 &p_ofs, int &r_pen, int &r_row_height,
		int p_width, int p_y, ProcessMode p_mode, const Ref<Font> &p_cell_font, const Color &p_base_color, float p_fill_ofs,
		const Point2 &p_click_pos, Item **r_click_item, int *r_click_char, bool *r_outside, bool &r_found, bool &r_cell_visible) {
	const ThemeNames &n = _names();
	const int hsep = get_constant(n.table_hseparation);
	const int vsep = get_constant(n.table_vseparation);
	const Color cell_color = find_color(p_table, p_base_color);
	const Color shadow_color = get_color(n.font_color_shadow);
	const bool shadow_as_outline = get_constant(n.shadow_as_outline) != 0;
	const Point2 shadow_ofs(float(get_constant(n.shadow_offset_x)), float(get_constant(n.shadow_offset_y)));
	const int tx = r_pen;
	const int ty = p_y;
	const int columns = p_table->columns.size();
	TableColumn *cols = p_table->columns.ptrw();
	int nonblank = 0;

	if (p_mode == PROCESS_CACHE) {
		for (int c = 0; c < columns; c++) {
			cols[c].min_width = 0;
			cols[c].max_width = 0;
			cols[c].width = 0;
		}
		// What is left for the columns after the gaps between them and whatever precedes the table
		// in the row: width 400, three columns, a gap of 5 and a pen at 0 leave 390.
		const int available = gui_int(double(p_width) - double(hsep) * double(columns - 1) - double(tx));
		int idx = 0;
		for (Item *cell = p_table->first_child; cell; cell = cell->next_sibling) {
			// Skipping a child that is not a frame leaves idx alone, so the cells after it keep
			// their columns. The loops below do the same.
			ERR_CONTINUE(cell->type != ITEM_FRAME);
			ItemFrame *frame = static_cast<ItemFrame *>(cell);
			TableColumn &col = cols[idx % columns];
			int ly = 0;
			for (int i = 0; i < frame->lines.size(); i++) {
				// A trial run at the full available width. Just the line's min_width and max_width
				// matter here; the rows it caches are measured again below at the final column
				// width.
				_process_line(frame, Point2(), ly, available, i, PROCESS_CACHE, p_cell_font, Color(0, 0, 0, 1), shadow_color,
						shadow_as_outline, shadow_ofs);
				col.min_width = MAX(col.min_width, frame->lines[i].min_width);
				col.max_width = MAX(col.max_width, frame->lines[i].max_width);
			}
			idx++;
		}

		int64_t total = hsep;
		int64_t remaining = available;
		int64_t ratios = 0;
		for (int c = 0; c < columns; c++) {
			remaining -= cols[c].min_width;
			// A column whose content could use more than its minimum takes part in sharing out the
			// spare width, even if it was not set to expand.
			if (cols[c].min_width < cols[c].max_width) {
				cols[c].expand = true;
			}
			if (cols[c].expand) {
				ratios += cols[c].expand_ratio;
			}
		}
		for (int c = 0; c < columns; c++) {
			int64_t w = cols[c].min_width;
			if (cols[c].expand && ratios > 0) {
				// Spare width is shared by ratio on top of the minimum. With minimums of 50 and 90
				// in 390 pixels, 250 remain; ratios of 1 and 4 add 50 and 200. The share is
				// negative when the minimums alone exceed the available width.
				w += remaining * cols[c].expand_ratio / ratios;
			}
			cols[c].width = int(CLAMP(w, int64_t(INT32_MIN), int64_t(INT32_MAX)));
			total += int64_t(cols[c].width) + hsep;
		}
		// Cuts columns back to their content and hands the freed width to the others until nothing
		// changes. Two columns of ratio 1 at 150 each, with maximums of 60 and 300, 300 pixels
		// available and no gaps: the first drops to 60, total falls to 210, and the second grows
		// by 90 to 240. The next pass finds nothing left to share. A column is cut at most once,
		// because growth stops at max_width.
		bool changed = true;
		while (changed) {
			changed = false;
			for (int c = 0; c < columns; c++) {
				if (cols[c].expand && cols[c].width > cols[c].max_width) {
					total -= int64_t(cols[c].width) - cols[c].max_width;
					cols[c].width = cols[c].max_width;
					// A column cut to its maximum leaves the sharing, so the others divide the
					// rest by their own ratios.
					ratios -= cols[c].expand_ratio;
					changed = true;
				}
			}
			remaining = int64_t(available) - total;
			if (remaining > 0 && ratios > 0) {
				for (int c = 0; c < columns; c++) {
					if (!cols[c].expand) {
						continue;
					}
					const int64_t room = int64_t(cols[c].max_width) - cols[c].width;
					// Only real growth counts, so that odd ratios cannot keep the loop going.
					const int64_t grow = MIN(room, remaining * cols[c].expand_ratio / ratios);
					if (room > 0 && grow > 0) {
						cols[c].width += int(grow);
						total += grow;
						changed = true;
					}
				}
			}
		}
		p_table->total_width = int(CLAMP(total, int64_t(INT32_MIN), int64_t(INT32_MAX)));

		// The second measuring run. Drawing and hit testing pass the same column width later, so
		// the rows and words cached here have to come from this width and not from the trial.
		idx = 0;
		for (Item *cell = p_table->first_child; cell; cell = cell->next_sibling) {
			ERR_CONTINUE(cell->type != ITEM_FRAME);
			ItemFrame *frame = static_cast<ItemFrame *>(cell);
			const int width = cols[idx % columns].width;
			for (int i = 0; i < frame->lines.size(); i++) {
				// Restarts at 0 for each line, so that ly ends as the height of this line alone.
				int ly = 0;
				_process_line(frame, Point2(), ly, width, i, PROCESS_CACHE, p_cell_font, Color(0, 0, 0, 1), shadow_color,
						shadow_as_outline, shadow_ofs);
				frame->lines.write_access[i].height = ly;
				frame->lines.write_access[i].accumulated_height = ly;
			}
			idx++;
		}
	}

	const int control_height = gui_int(get_size().height);
	// Relative to the table's corner and already one gap inside it, because the gaps also surround
	// the outer cells.
	Vector2 offset(p_fill_ofs + float(hsep), float(vsep));
	int row_height = 0;
	int idx = 0;
	for (Item *cell = p_table->first_child; cell; cell = cell->next_sibling) {
		ERR_CONTINUE(cell->type != ITEM_FRAME);
		ItemFrame *frame = static_cast<ItemFrame *>(cell);
		const int column = idx % columns;
		const int lines = frame->lines.size();
		const int cy = gui_int(p_ofs.y + float(ty) + offset.y);
		const int ch = lines ? frame->lines[lines - 1].accumulated_height -
						(frame->lines[0].accumulated_height - frame->lines[0].height)
							 : 0;
		const bool visible = cy < control_height && cy + ch >= 0;
		if (visible) {
			r_cell_visible = true;
		}
		int cell_y = 0;
		for (int i = 0; i < lines; i++) {
			if (visible && p_mode != PROCESS_CACHE) {
				int ly = 0;
				const Vector2 origin(p_ofs.x + float(tx) + offset.x, p_ofs.y + float(ty) + offset.y + float(cell_y));
				const int rows = _process_line(frame, origin, ly, cols[column].width, i, p_mode, p_cell_font, cell_color,
						shadow_color, shadow_as_outline, shadow_ofs, p_click_pos, r_click_item, r_click_char, r_outside, 0);
				if (p_mode == PROCESS_DRAW) {
					nonblank += rows;
				} else if (r_click_item && *r_click_item) {
					// The nested call has already written the item, character and outside flag;
					// the caller has to stop at once so that nothing overwrites them.
					r_found = true;
					return 0;
				}
			}
			cell_y += frame->lines[i].height;
			if (p_mode == PROCESS_CACHE) {
				frame->lines.write_access[i].accumulated_height = gui_int(float(ty) + offset.y + float(frame->lines[i].height));
			}
		}
		row_height = MAX(row_height, cell_y);
		// The last cell closes its row even when columns remain empty; otherwise the height of an
		// incomplete last row would be lost.
		if (column == columns - 1 || !cell->next_sibling) {
			offset.x = float(hsep);
			offset.y += float(row_height + vsep);
			row_height = 0;
		} else {
			offset.x += float(cols[column].width + hsep);
		}
		idx++;
	}

	// After the last cell row_height is back at 0 and offset.y holds everything: a gap of 3 with
	// rows of 20 and 30 gives 3 + 23 + 33 = 59.
	const int table_height = row_height != 0 ? row_height + vsep : gui_int(offset.y);
	r_pen += p_table->total_width;
	r_row_height = MAX(r_row_height, table_height);
	return nonblank;
}

// Walks from the line's first item to the first item of the next line. r_y moves down by each
// finished row, so a caller can stack lines by passing it on. A line has to be measured before it
// is drawn or searched. The result counts rows with visible content and stays 0 while measuring.
// For a pointer search the caller clears *r_click_item beforehand, since it is reset here just for
// drawing.
int RichTextLabel::_process_line(ItemFrame *p_frame, const Vector2 &p_ofs, int &r_y, int p_width, int p_line, ProcessMode p_mode,
		const Ref<Font> &p_base_font, const Color &p_base_color, const Color &p_font_color_shadow, bool p_shadow_as_outline,
		const Point2 &p_shadow_ofs, const Point2 &p_click_pos, Item **r_click_item, int *r_click_char, bool *r_outside,
		int p_char_count) {
	const bool cache = p_mode == PROCESS_CACHE;
	const bool draw = p_mode == PROCESS_DRAW;
	const bool pointer = p_mode == PROCESS_POINTER;
	RID ci;
	if (r_outside) {
		*r_outside = false;
	}
	if (draw) {
		ci = get_canvas_item();
		if (r_click_item) {
			*r_click_item = nullptr;
		}
	}
	ERR_FAIL_INDEX_V(p_line, p_frame->lines.size(), 0);
	FrameLine &l = p_frame->lines.write_access[p_line];
	Item *it = l.first_item;

	int margin = find_margin(it, p_base_font);
	Align align = find_align(it);
	const int control_height = gui_int(get_size().height);

	if (!cache) {
		// A measured line has at least one row, because the end of the walk closes one. An empty
		// cache therefore means the line was not measured, and row_offsets[0] below would not
		// exist.
		if (l.row_offsets.size() == 0) {
			report_index_error("_process_line", __FILE__, __LINE__, 0, 0, "line", "l.offset_caches.size()");
			return 0;
		}
	} else {
		l.row_offsets.clear();
		l.row_heights.clear();
		l.row_ascents.clear();
		l.row_descents.clear();
		l.row_space_counts.clear();
		l.words.clear();
		// Remembers the width the word breaks belong to; they are reused later only for the same
		// width.
		l.words_width = p_width;
		l.character_count = 0;
		l.min_width = 0;
		l.max_width = 0;
	}

	int pen = margin;
	// With fill alignment the cached offset is the width to spread over the gaps, not a starting
	// position, so it must not move the pen.
	if (!cache && align != ALIGN_FILL) {
		pen += l.row_offsets[0];
	}
	Ref<Font> line_font = find_font(it);
	if (line_font.is_null()) {
		line_font = p_base_font;
	}
	if (line_font.is_null()) {
		return 0; // Nothing can be measured without a font.
	}
	// The line's font gives the first row its starting height, so that a line without text still
	// takes up space.
	int row_height = gui_int(line_font->get_height());
	int row_ascent = gui_int(line_font->get_ascent());
	int row_descent = gui_int(line_font->get_descent());
	int cached_row_height = cache ? 0 : row_entry(l.row_heights, 0);
	int row = 0;
	int spaces = 0;
	int fill_ofs = 0;
	int hidden = 0;
	int found_char = 0;
	bool blank = true;
	bool wrapped = false;
	int nonblank = 0;
	int word_height = 0;

	const ThemeNames &n = _names();
	const int line_separation = get_constant(SceneStringNames::get_singleton()->line_separation);
	Color selected_font_color;
	Color selection_color;
	if (draw) {
		selected_font_color = get_color(n.font_color_selected);
		selection_color = get_color(n.selection_color);
	}

	const bool want_item = pointer && r_click_item;
	// Depends on cached_row_height belonging to the current row, which is why the item cases
	// reload it before testing the pointer.
	auto in_row = [&]() {
		const float top = p_ofs.y + float(r_y);
		return float(p_click_pos.y) >= top && float(p_click_pos.y) <= top + float(cached_row_height);
	};
	auto box_inside = [&](float p_top, float p_bottom) {
		return (p_top >= 0 && p_top < float(control_height)) || (p_bottom > 0 && p_bottom <= float(control_height));
	};
	auto report = [&](Item *p_item, bool p_outside) {
		*r_click_item = p_item;
		if (r_click_char) {
			*r_click_char = found_char;
		}
		if (r_outside) {
			*r_outside = p_outside;
		}
	};
	// Ends the current row; true when the pointer was found beside the new one.
	auto end_row = [&](Item *p_report_item) {
		if (cache) {
			int offset = 0;
			switch (align) {
				case ALIGN_CENTER:
					// pen stands at the end of the row and includes the margin. In a width of 200
					// with the pen at 120, centering stores 40, while right and fill store 80.
					offset = (p_width - pen) / 2;
					break;
				case ALIGN_RIGHT:
					offset = p_width - pen;
					break;
				case ALIGN_FILL:
					// The last row of a paragraph is not stretched.
					offset = wrapped ? p_width - pen : 0;
					break;
				default:
					break;
			}
			l.row_offsets.push_back(offset);
			l.row_heights.push_back(row_height);
			l.row_ascents.push_back(row_ascent);
			l.row_descents.push_back(row_descent);
			l.row_space_counts.push_back(spaces);
		} else {
			row++;
			if (!blank) {
				nonblank++;
			}
			blank = true;
			hidden = 0;
		}
		// Has to come before the pointer test below, which looks at the new row, and before
		// row_height is cleared.
		r_y += line_separation + row_height;
		if (cache) {
			row_ascent = 0;
			row_descent = 0;
			pen = margin;
		} else {
			cached_row_height = row_entry(l.row_heights, row);
			row_ascent = row_entry(l.row_ascents, row);
			row_descent = row_entry(l.row_descents, row);
			// Loads the start of the new row, or just the margin when there is no further cached
			// row.
			pen = margin + (align != ALIGN_FILL && uint32_t(row) < l.row_offsets.size() ? l.row_offsets[row] : 0);
		}
		if (want_item && in_row() && float(p_click_pos.x) < p_ofs.x + float(pen)) {
			report(p_report_item, true);
			return true;
		}
		row_height = 0;
		fill_ofs = 0;
		spaces = 0;
		wrapped = false;
		return false;
	};
	// Makes room for a piece of width w, wrapping first when it does not fit.
	auto fit = [&](float p_w, Item *p_item) {
		if (cache) {
			// max_width follows the longest stretch without a wrap, capped at p_width; min_width
			// is the widest single piece. Pieces of 40, 60 and 30 in a width of 100 give 100 and
			// 60.
			l.max_width = MAX(l.max_width, MIN(p_width, gui_int(float(pen) + p_w)));
			l.min_width = MAX(l.min_width, gui_int(p_w));
		}
		// An exact fit stays in the row: with a width of 100 and the pen at 70, a piece of 30
		// stays and one of 31 wraps. Width given up by characters that effects hid counts as free.
		if (float(pen - hidden) + p_w > float(p_width)) {
			wrapped = true;
			if (cache && spaces > 0) {
				spaces--; // The space before the break is no gap.
			}
			// A point to the right of the finished row belongs to this row. Inside a table cell it
			// also has to lie within the cell's width, or the cell would claim points of its
			// neighbour.
			if (want_item && in_row() && float(p_click_pos.x) > p_ofs.x + float(pen) &&
					(!p_frame->is_cell || float(p_click_pos.x) < p_ofs.x + float(p_width))) {
				report(p_item, true);
				return true;
			}
			return end_row(p_item);
		}
		return false;
	};
	auto advance = [&](float p_w, Item *p_item) {
		// The left edge belongs to the piece and the right edge to the next one, so a point on the
		// border matches one of them.
		if (want_item && in_row() && p_ofs.x + float(pen) <= float(p_click_pos.x) && float(p_click_pos.x) < p_ofs.x + float(pen) + p_w) {
			report(p_item, false);
			return true;
		}
		pen += gui_int(p_w);
		return false;
	};

	// Outside any font item the base font, and the line's font when there is none.
	auto item_font = [&](Item *p_item) {
		Ref<Font> f = find_font(p_item);
		if (f.is_null()) {
			f = p_base_font.is_valid() ? p_base_font : line_font;
		}
		return f;
	};

	TextStyle style;
	// A reference, so it follows every refill of style.
	const LocalArray<ItemFX *> &fx_stack = style.effects;
	// Counts words across all text items of the line, in step with the list that measuring filled
	// in.
	uint32_t word_index = 0;
	const uint32_t known_words = !cache && l.words_width == p_width ? l.words.size() : 0;
	Item *next = nullptr;
	while (it) {
		switch (it->type) {
			case ITEM_TEXT: {
				ItemText *text = static_cast<ItemText *>(it);
				fetch_text_style(it, style);
				const Ref<Font> font = item_font(it);
				const int ascent = gui_int(font->get_ascent());
				const int descent = gui_int(font->get_descent());
				const int first_char = p_char_count;
				Color color;
				bool underline = false;
				bool strikethrough = false;
				ItemFade *fade = nullptr;
				if (draw) {
					color = find_color(it, p_base_color);
					underline = style.underline || (meta_underlined && style.meta);
					strikethrough = !underline && style.strikethrough;
					fade = style.fade;
				} else if (cache) {
					l.character_count += text->text.length();
				}
				found_char = 0;
				bool custom_enabled = true;
				GlyphBatchDrawer drawer(font, Color(1, 1, 1, 1));
				// No script runs for an item without effects, so what decides this stays
				// the same over the item.
				const bool plain = draw && !selection.active && fx_stack.size() == 0 && !fade && visible_characters < 0 &&
						!(p_font_color_shadow.a > 0);

				const CharType *c = text->text.ptr();
				const int len = text->text.length();
				int ofs = 0;
				while (ofs < len) {
					// A word is its characters and its trailing spaces, cut where it would
					// be wider than the row. Measuring found them for this width already.
					int end = ofs;
					int w = 0;
					const FrameLine::Word *known = word_index < known_words ? &l.words[word_index] : nullptr;
					// Guards against an entry that does not match this text. end must also lie
					// beyond ofs, or the loop would make no progress and c[end - 1] would read the
					// wrong character.
					if (known && known->end > ofs && known->end <= len) {
						end = known->end;
						w = known->width;
					} else {
						while (end < len) {
							// Breaks after the last of several spaces, so "ab  cd" becomes "ab  "
							// and "cd", and the two spaces count as one gap.
							if (end > ofs && c[end - 1] == ' ' && c[end] != ' ') {
								break;
							}
							const int cw = char_advance(font, c[end], end + 1 < len ? c[end + 1] : 0, tab_size);
							// At least one character is taken even if it is wider than the row, so
							// the loop always moves on. With a width of 50, no margin and
							// characters of 20, "abcd" is cut into "ab" and "cd".
							if (end > ofs && int64_t(margin) + w + cw > p_width) {
								break;
							}
							w += cw;
							end++;
						}
						if (cache) {
							FrameLine::Word word;
							word.end = end;
							word.width = w;
							l.words.push_back(word);
						}
					}
					word_index++;

					if (!cache) {
						cached_row_height = row_entry(l.row_heights, row);
						row_ascent = row_entry(l.row_ascents, row);
						row_descent = row_entry(l.row_descents, row);
					}
					row_height = MAX(row_height, word_height);
					if (fit(float(w), it)) {
						return nonblank;
					}
					// Raised after fit, because a wrap resets both values and the word counts
					// towards the row it lands in.
					row_ascent = MAX(row_ascent, ascent);
					row_descent = MAX(row_descent, descent);
					word_height = row_ascent + row_descent;

					if (c[end - 1] == ' ') {
						if (!cache && align == ALIGN_FILL) {
							const int r = MIN(int(l.row_offsets.size()) - 1, row);
							if (r >= 0 && uint32_t(r) < l.row_space_counts.size() && l.row_space_counts[r] != 0) {
								// The word moves right by its share of the row's slack. A slack of
								// 10 over 3 gaps gives 0, 3, 6 and 10; multiplying before dividing
								// makes the last word take the full slack, with no rounding loss
								// building up. Here spaces still counts just the words before this
								// one.
								fill_ofs = int(int64_t(spaces) * l.row_offsets[r] / l.row_space_counts[r]);
							}
						}
						spaces++;
					}

					if (draw || (pointer && r_click_char)) {
						// Words after characters that an effect has hidden start further left,
						// which closes the gap.
						int word_pen = -hidden;
						int i = ofs;
						// Characters no selection, effect, fade, limit or shadow touches go to
						// the drawer as one run, or runs between tabs when the text has any;
						// the others are drawn one by one below.
						if (plain) {
							// The baseline lies above the bottom of the row by the row's descent:
							// a row at 40, 20 high with a descent of 5, puts it at 55. Fonts of
							// different sizes share it this way.
							const Point2 origin(p_ofs.x, p_ofs.y + float(r_y + cached_row_height - row_descent));
							if (!text->has_tab) {
								drawer.draw_chars_whole_pixels(ci, origin, fill_ofs + pen + word_pen, c + ofs, end - ofs, end < len ? c[end] : 0, color);
								p_char_count += end - ofs;
								blank = false;
								i = end;
							}
							while (i < end) {
								int j = i;
								while (j < end && c[j] != '\t') {
									j++;
								}
								if (j > i) {
									const int from = fill_ofs + pen + word_pen;
									word_pen += drawer.draw_chars_whole_pixels(ci, origin, from, c + i, j - i, j < len ? c[j] : 0, color) - from;
									p_char_count += j - i;
									blank = false;
								}
								if (j < end) {
									const int adv = char_advance(font, '\t', 0, tab_size);
									// A tab swallows hidden width, so what follows moves back
									// towards its measured place: 30 hidden and a tab of 20 leave
									// 10.
									hidden = MAX(0, hidden - adv);
									p_char_count++;
									word_pen += adv;
									j++;
								}
								i = j;
							}
						}
						for (; i < end; i++) {
							const int x = pen + word_pen;
							const CharType ch = c[i];
							const CharType nx = i + 1 < len ? c[i + 1] : 0;
							if (pointer) {
								if (in_row()) {
									const int adv = char_advance(font, ch, nx, tab_size);
									// Picks the last character whose middle lies left of the
									// point. One that starts at 30 and is 10 wide is found from
									// just beyond 35; before that the previous one stands.
									if (float(p_click_pos.x - adv / 2) > p_ofs.x + float(fill_ofs + x)) {
										found_char = i;
									}
									word_pen += adv;
								}
								continue;
							}

							// Positions compare by item index first and by character within the
							// same item. Both ends belong to the selection.
							const bool selected = selection.active && selection.from_item && selection.to_item &&
									(it->index > selection.from_item->index || (it->index == selection.from_item->index && i >= selection.from_char)) &&
									(it->index < selection.to_item->index || (it->index == selection.to_item->index && i <= selection.to_char));
							const int item_ofs = p_char_count - first_char;
							EffectState fx;
							fx.color = color;
							fx.character = ch;
							fx.custom_enabled = custom_enabled;
							fx.absolute_index = p_char_count;
							float v = 1.0f;
							if (fade) {
								// A length below 1 counts as 1: no division by zero, no alpha above 1.
								const int length = fade->length > 0 ? fade->length : 1;
								if (item_ofs >= fade->start_index) {
									// With a start of 10 and a length of 5, character 12 gets 0.6,
									// and from 15 on it is 0. The result replaces the color's own
									// alpha.
									v = MAX(0.0f, 1.0f - float(item_ofs - fade->start_index) / float(length));
								}
								fx.color.a = v;
							}
							bool visible = visible_characters < 0;
							if (!visible) {
								const float bottom = float(r_y + cached_row_height);
								const float top = bottom - float(row_descent + row_ascent);
								visible = row_ascent + row_descent > 0 && p_char_count < visible_characters && box_inside(top, bottom) && v > 0;
							}
							fx.visible = visible;
							if (fx_stack.size()) {
								apply_effects(fx_stack, item_ofs, p_ofs.x + float(x), fx);
								custom_enabled = fx.custom_enabled;
							}

							int adv = 0;
							if (!fx.visible) {
								// Only a character that an effect has hidden gives up its width.
								// One beyond the character limit keeps its place, so the following
								// words do not move as the limit grows.
								if (visible) {
									hidden += gui_int(font->get_char_size(fx.character, nx).width);
								}
							} else if (ch != '\t') {
								const Point2 baseline = p_ofs + Point2(float(fill_ofs + x), float(r_y + cached_row_height - row_descent));
								if (selected) {
									adv = gui_int(font->get_char_size(fx.character, nx).width);
									// Drawn before the shadow and the glyph so that it lies behind
									// both.
									draw_rect(Rect2(p_ofs.x + float(fill_ofs + x), p_ofs.y + float(r_y), float(adv), float(cached_row_height)),
											selection_color);
								}
								if (p_font_color_shadow.a > 0) {
									const Point2 shadow = baseline + p_shadow_ofs + fx.offset;
									font->draw_char(ci, shadow, fx.character, nx, p_font_color_shadow);
									if (p_shadow_as_outline) {
										const Point2 at = baseline + fx.offset;
										font->draw_char(ci, at + Point2(-p_shadow_ofs.x, p_shadow_ofs.y), fx.character, nx, p_font_color_shadow);
										font->draw_char(ci, at + Point2(p_shadow_ofs.x, -p_shadow_ofs.y), fx.character, nx, p_font_color_shadow);
										font->draw_char(ci, at + Point2(-p_shadow_ofs.x, -p_shadow_ofs.y), fx.character, nx, p_font_color_shadow);
									}
								}
								if (selected) {
									// Selected characters stay in place while effects move the others.
									font->draw_char(ci, baseline, fx.character, nx, override_selected_font_color ? selected_font_color : fx.color);
								} else {
									adv = gui_int(drawer.draw_char(ci, baseline + fx.offset, fx.character, nx, fx.color));
								}
								blank = false;
							}
							p_char_count++;
							// A tab moves the pen even when it is hidden, and its width comes from
							// the original character, not from a replacement set by a script.
							if (ch == '\t') {
								adv = char_advance(font, ch, 0, tab_size);
								hidden = MAX(0, hidden - adv);
							}
							word_pen += adv;
						}
					}

					if (draw && (underline || strikethrough)) {
						Color line_color = color;
						line_color.a *= 0.5f;
						// The underline runs 2 pixels below the baseline, the strikethrough
						// through the middle of the text height. In a row at 0, 20 high, with
						// ascent 15 and descent 5, they lie at 17 and 10.
						const int ly = underline ? r_y + cached_row_height - row_descent + 2
												 : r_y + cached_row_height - (row_ascent + row_descent) / 2;
						const Point2 from = p_ofs + Point2(float(pen + fill_ofs), float(ly));
						draw_line(from, from + Point2(float(w), 0), line_color, 1.0f, false);
					}

					// Comes after drawing, which needs the pen at the start of the word.
					if (advance(float(w), it)) {
						return nonblank;
					}
					row_height = MAX(row_height, word_height);
					ofs = end;
				}
			} break;
			case ITEM_IMAGE: {
				ItemImage *img = static_cast<ItemImage *>(it);
				if (cache) {
					l.character_count++;
					cached_row_height = 0;
				} else {
					cached_row_height = row_entry(l.row_heights, row);
				}
				const Ref<Font> font = item_font(it);
				const int font_descent = gui_int(font->get_descent());
				if (pointer && r_click_char) {
					found_char = 0;
					*r_click_char = 0;
				}
				// Has to run before top is computed: a wrap changes r_y, the pen and
				// cached_row_height. An image counts as one unbreakable piece and one character.
				if (fit(img->size.width, it)) {
					return nonblank;
				}
				const float top = float(r_y + cached_row_height - font_descent) - img->size.height;
				const bool visible = visible_characters < 0 ||
						(p_char_count < visible_characters && img->size.height > 0 && box_inside(top, top + img->size.height));
				if (draw && visible) {
					draw_texture_rect(img->image, Rect2(p_ofs + Point2(float(fill_ofs + pen), top), img->size), false, Color(1, 1, 1, 1), false);
					blank = false;
				}
				p_char_count++;
				if (advance(img->size.width, it)) {
					return nonblank;
				}
				// The image stands on the baseline, so the descent is added below it. An image 32
				// high with a descent of 4 needs a row of 36, and its top then meets the top of
				// the row.
				row_height = MAX(row_height, gui_int(img->size.height) + font_descent);
			} break;
			case ITEM_NEWLINE:
				// The test for a point behind the end of the line may follow directly and needs
				// the height of this row.
				cached_row_height = cache ? 0 : row_entry(l.row_heights, row);
				blank = true;
				break;
			case ITEM_ALIGN:
				// Offsets are computed when a row ends, so while measuring this already applies to
				// the row in progress.
				align = static_cast<ItemAlign *>(it)->align;
				break;
			case ITEM_INDENT:
				// An indent that opens the line is already part of find_margin's result and would
				// count twice. A later one moves the current row at once and the following rows
				// through margin.
				if (it != l.first_item) {
					const int indent = gui_int(float(static_cast<ItemIndent *>(it)->level) * float(tab_size) * line_font->get_char_size(' ').width);
					margin += indent;
					pen += indent;
				}
				break;
			case ITEM_TABLE: {
				// The cells use their own caches; text and images after the table load the height
				// of this row again.
				cached_row_height = 0;
				bool found = false;
				bool cell_visible = false;
				const int rows = _process_table(static_cast<ItemTable *>(it), p_ofs, pen, row_height, p_width, r_y, p_mode, line_font,
						p_base_color, float(fill_ofs), p_click_pos, r_click_item, r_click_char, r_outside, found, cell_visible);
				if (found) {
					return nonblank;
				}
				nonblank += rows;
				if (cell_visible) {
					blank = false;
				}
			} break;
			default:
				break; // Style, list, fade, effect and meta items take no room.
		}

		next = next_item_in_frame(it);
		if (!next) {
			break;
		}
		// The line ends where the next one begins. A point still level with this row then lies
		// behind its end and is reported as outside, on the last item.
		if (p_line + 1 < p_frame->lines.size() && p_frame->lines[p_line + 1].first_item == next) {
			if (want_item && in_row()) {
				report(it, true);
				return nonblank;
			}
			break;
		}
		it = next;
	}

	// Closes the last row, so that even a line without content caches one. wrapped is false here,
	// which keeps a filled paragraph's last row unstretched.
	end_row(next);
	return nonblank;
}
