// Input of the rich text label: link clicks and hovers, selection by dragging and by
// double click, wheel, pan and key scrolling, copying, the cursor shape and scrolling to
// a line. Everything under the pointer is found through the line routine's pointer mode.

#include "scene/gui/rich_text_label.h"

#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/text_edit.h"
#include "scene/resources/font.h"

#include "scene/gui/rich_text_label_names.h"

namespace {

// The keys the label reacts to beyond the named ones of the key list.
const uint32_t SCAN_C = 'C';
const uint32_t SCAN_INSERT = SPKEY | 0x07;

} // namespace

// True while some lines still wait for layout. Finding what is under the pointer reads the line
// heights, so the input handlers give up while this holds.
bool RichTextLabel::_lines_dirty() const {
	return main_frame->first_dirty_line != main_frame->lines.size();
}

// Walks from the item up through its parents, so the innermost link wins. A null item gives null.
RichTextLabel::ItemMeta *RichTextLabel::find_meta(Item *p_item) {
	for (Item *it = p_item; it; it = it->parent) {
		if (it->type == ITEM_META) {
			return static_cast<ItemMeta *>(it);
		}
	}
	return nullptr;
}

void RichTextLabel::_find_click(ItemFrame *p_frame, const Point2 &p_point, Item **r_click_item, int *r_click_char,
		bool *r_outside) {
	*r_click_item = nullptr;
	int click_char = 0;
	bool outside = false;
	if (!r_click_char) {
		r_click_char = &click_char;
	}
	if (!r_outside) {
		r_outside = &outside;
	}
	const int scroll = gui_int(bar_value(v_scroll_part.get()));
	const ThemeNames &n = _names();
	const Rect2 text_rect = get_text_rect();
	const Color shadow_color = get_color(n.font_color_shadow);
	const bool shadow_as_outline = get_constant(n.shadow_as_outline) != 0;
	const Point2 shadow_ofs(float(get_constant(n.shadow_offset_x)), float(get_constant(n.shadow_offset_y)));
	const Ref<Font> base_font = get_font(n.normal_font);
	const Color base_color = get_color(n.default_color);

	const int count = p_frame->lines.size();
	int line = 0;
	while (line < count && p_frame->lines[line].accumulated_height < scroll) {
		line++;
	}
	if (line >= count) {
		return;
	}
	// The top of that line relative to the view: 60 - 20 - 45 = -5, a line partly scrolled out.
	int y = p_frame->lines[line].accumulated_height - p_frame->lines[line].height - scroll;
	const int width = gui_int(text_rect.size.width) - scroll_reserved_width;
	// The point is taken in whole pixels.
	const Point2 point(float(int(p_point.x)), float(int(p_point.y)));
	while (float(y) < text_rect.size.height && line < count) {
		_process_line(p_frame, text_rect.position, y, width, line, PROCESS_POINTER, base_font, base_color, shadow_color,
				shadow_as_outline, shadow_ofs, point, r_click_item, r_click_char, r_outside, 0);
		// Stops at the first hit, so the lines below cannot overwrite it.
		if (*r_click_item) {
			return;
		}
		line++;
	}
}

// A press records where a drag may start, a double click selects a word and a release follows a
// link. While lines wait for layout everything is ignored, the wheel included.
void RichTextLabel::_mouse_button(const InputEventMouseButton *p_event) {
	if (_lines_dirty()) {
		return;
	}
	const Point2 point(float(int(p_event->get_position().x)), float(int(p_event->get_position().y)));
	Item *item = nullptr;
	int ch = 0;
	bool outside = false;
	if (p_event->get_button_index() == BUTTON_LEFT) {
		if (p_event->is_pressed() && !p_event->is_doubleclick()) {
			// The release below counts as a click on a link only if this is still false by then.
			scroll_moved = false;
			find_click(point, &item, &ch, &outside);
			// Only the starting point is kept here. The selection becomes active when the pointer
			// moves, so a plain click leaves none and drops the old one.
			if (item && selection.enabled) {
				selection.click_item = item;
				selection.click_char = ch;
				if (selection.active) {
					selection.from_item = nullptr;
					selection.from_char = 0;
					selection.to_item = nullptr;
					selection.to_char = 0;
					selection.active = false;
					update();
				}
			}
		} else if (p_event->is_pressed() && selection.enabled) {
			find_click(point, &item, &ch, &outside);
			// The character index belongs to the item it was found in: a later text item
			// would take it as an index into another text.
			if (item && item->type == ITEM_TEXT) {
				int begin = 0;
				int end = 0;
				if (text_edit_word_bounds_at(static_cast<ItemText *>(item)->text, ch, begin, end)) {
					selection.from_item = item;
					selection.to_item = item;
					selection.from_char = begin;
					// The word's end is exclusive while to_char is inclusive: bounds 4 and 9
					// select the characters 4 to 8.
					selection.to_char = end - 1;
					selection.active = true;
					update();
				}
			}
		} else if (!p_event->is_pressed()) {
			// Ends the drag, so later motion no longer extends the selection. What is already
			// selected stays.
			selection.click_item = nullptr;
			if (!p_event->is_doubleclick() && !scroll_moved) {
				find_click(point, &item, &ch, &outside);
				// A point outside the text may still report an item near it, and a link must not
				// react to that.
				if (item && !outside) {
					if (ItemMeta *meta = find_meta(item)) {
						emit_signal("meta_clicked", meta->meta_value);
					}
				}
			}
		}
	}

	VScrollBar *v_scroll = v_scroll_part.get();
	if (scroll_active && v_scroll) {
		// One sixteenth of a page for a factor of 1: a page of 160 scrolls by 10. The pan gesture
		// uses the same fraction.
		const double step = double(p_event->get_factor()) * v_scroll->get_page() * 0.5 * 0.125;
		if (p_event->get_button_index() == BUTTON_WHEEL_UP) {
			v_scroll->set_value(v_scroll->get_value() - step);
		} else if (p_event->get_button_index() == BUTTON_WHEEL_DOWN) {
			v_scroll->set_value(v_scroll->get_value() + step);
		}
	}
}

// Extends the selection while a drag is on, then updates the hovered link. Both use the same
// lookup.
void RichTextLabel::_mouse_motion(const InputEventMouseMotion *p_event) {
	if (_lines_dirty()) {
		return;
	}
	const Point2 point(float(int(p_event->get_position().x)), float(int(p_event->get_position().y)));
	Item *item = nullptr;
	int ch = 0;
	bool outside = false;
	find_click(point, &item, &ch, &outside);

	if (selection.click_item) {
		// With nothing under the pointer during a drag, the selection keeps its last end.
		if (!item) {
			return;
		}
		// The start is taken from the click each time, because the swap below may have moved it to
		// the other end in an earlier event.
		selection.from_item = selection.click_item;
		selection.from_char = selection.click_char;
		selection.to_item = item;
		selection.to_char = ch;
		// Keeps from before to in document order, by item index and then by character.
		// copy_selection walks forward from one to the other and depends on it.
		if (selection.from_item->index > selection.to_item->index ||
				(selection.from_item == selection.to_item && selection.from_char > selection.to_char)) {
			SWAP(selection.from_item, selection.to_item);
			SWAP(selection.from_char, selection.to_char);
		}
		// Both ends on one character count as no selection.
		if (selection.from_item == selection.to_item && selection.from_char == selection.to_char) {
			selection.active = false;
			return;
		}
		selection.active = true;
		update();
	}

	ItemMeta *meta = item && !outside ? find_meta(item) : nullptr;
	if (meta) {
		if (meta != hovered_meta) {
			// Sent before current_meta_value is replaced, so it carries the value of the link
			// being left.
			if (hovered_meta) {
				emit_signal("meta_hover_ended", current_meta_value);
			}
			hovered_meta = meta;
			current_meta_value = meta->meta_value;
			emit_signal("meta_hover_started", current_meta_value);
		}
	} else {
		_end_meta_hover();
	}
}

// Events are accepted only when a key did something. Any other key, or one with Alt or Shift held,
// is left for others to handle.
void RichTextLabel::_key(const InputEventKey *p_event) {
	if (!p_event->is_pressed() || p_event->get_alt() || p_event->get_shift()) {
		return;
	}
	const uint32_t code = p_event->get_scancode();
	// Without the command modifier these keys do nothing, and they never reach the scrolling
	// below.
	if (code == SCAN_C || code == SCAN_INSERT) {
		if (p_event->get_command()) {
			copy_selection();
			accept_event();
		}
		return;
	}
	VScrollBar *v_scroll = v_scroll_part.get();
	if (!bar_shown(v_scroll)) {
		return;
	}
	switch (code) {
		case KEY_HOME:
			v_scroll->set_value(0);
			break;
		case KEY_END:
			v_scroll->set_value(v_scroll->get_max());
			break;
		case KEY_UP:
		case KEY_DOWN: {
			const Ref<Font> font = get_font(_names().normal_font);
			// One line of the normal font. Without a font the step is 0, and the key is still
			// accepted.
			const double step = font.is_valid() ? double(font->get_height()) : 0.0;
			v_scroll->set_value(v_scroll->get_value() + (code == KEY_UP ? -step : step));
		} break;
		case KEY_PAGEUP:
			v_scroll->set_value(v_scroll->get_value() - v_scroll->get_page());
			break;
		case KEY_PAGEDOWN:
			v_scroll->set_value(v_scroll->get_value() + v_scroll->get_page());
			break;
		default:
			// Returns before accept_event, so a key that is not listed is not used up.
			return;
	}
	accept_event();
}

void RichTextLabel::_gui_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	InputEvent *event = p_event.ptr();
	// An event goes to the first class it casts to and to no other handler.
	if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(event)) {
		_mouse_button(mb);
	} else if (const InputEventPanGesture *pan = Object::cast_to<InputEventPanGesture>(event)) {
		VScrollBar *v_scroll = v_scroll_part.get();
		if (scroll_active && v_scroll) {
			v_scroll->set_value(v_scroll->get_value() + double(pan->get_delta().y) * v_scroll->get_page() * 0.5 * 0.125);
		}
	} else if (const InputEventKey *key = Object::cast_to<InputEventKey>(event)) {
		_key(key);
	} else if (const InputEventMouseMotion *motion = Object::cast_to<InputEventMouseMotion>(event)) {
		_mouse_motion(motion);
	}
}

Control::CursorShape RichTextLabel::get_cursor_shape(const Point2 &p_point) const {
	if (!meta_underlined) {
		return CURSOR_ARROW;
	}
	// Tested before the layout check, so the cursor keeps its selection shape during a drag even
	// when lines wait for layout.
	if (selection.click_item) {
		return CURSOR_IBEAM;
	}
	if (_lines_dirty()) {
		return CURSOR_ARROW;
	}
	Item *item = nullptr;
	int ch = 0;
	bool outside = false;
	// find_click is not const, although this query is. The point is cut to whole pixels as in the
	// handlers above, so the cursor agrees with what a click would hit.
	const_cast<RichTextLabel *>(this)->find_click(Point2(float(int(p_point.x)), float(int(p_point.y))), &item, &ch, &outside);
	return item && !outside && find_meta(item) ? CURSOR_POINTING_HAND : CURSOR_ARROW;
}

void RichTextLabel::scroll_to_line(int p_line) {
	const int count = main_frame->lines.size();
	if (p_line < 0 || p_line >= count) {
		report_index_error("scroll_to_line", __FILE__, __LINE__, p_line, count, "p_line", "main->lines.size()");
		return;
	}
	// Has to come before the heights are read, which may be out of date for lines that changed.
	validate_line_caches(main_frame);
	const FrameLine &l = main_frame->lines[p_line];
	// The bottom less the height is the top of the line: 60 - 20 scrolls to 40.
	set_bar_value(v_scroll_part.get(), double(l.accumulated_height) - double(l.height));
}

void RichTextLabel::copy_selection() {
	if (!selection.active || !selection.enabled || !selection.from_item || !selection.to_item) {
		return;
	}
	String text;
	// Relies on the order kept by the motion handler: if to_item came before from_item, the walk
	// would run to the end of the label.
	for (Item *it = selection.from_item; it; it = next_item_in_order(it)) {
		if (it->type == ITEM_TEXT) {
			const String &t = static_cast<ItemText *>(it)->text;
			const bool first = it == selection.from_item;
			const bool last = it == selection.to_item;
			const int from = first ? selection.from_char : 0;
			// Both ends are inclusive. For an item that is not the last, the final index is the
			// length less one, which is -1 for an empty text and adds nothing.
			const int to = last ? selection.to_char : t.length() - 1;
			if (!first && !last) {
				text += t;
			} else if (to >= from) {
				// In "Hello" the range 1 to 3 takes 3 - 1 + 1 = 3 characters, "ell".
				text += t.substr(from, to - from + 1);
			}
		} else if (it->type == ITEM_NEWLINE) {
			text += "\n";
		}
		if (it == selection.to_item) {
			break;
		}
	}
	// A selection that holds no text leaves the clipboard as it was.
	if (!text.empty() && OS::get_singleton()) {
		OS::get_singleton()->set_clipboard(text);
	}
}
