/*
 * Draws a mark in the room that Button leaves free through its left inset. The inset is set on
 * construction and again on a theme change, and the minimum size is computed from the same mark
 * size, so text and mark stay apart.
 */
#include "scene/gui/check_box.h"

#include "core/class_db.h"
#include "scene/gui/button_group.h"
#include "scene/gui/gui_int.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

CheckBox::CheckBox() {
	set_toggle_mode(true);
	set_text_align(ALIGN_LEFT);
	content_inset[MARGIN_LEFT] = get_check_icon_size().width;
	update();
}

Size2 CheckBox::get_check_icon_size() const {
	const Names &n = names();
	// All four count whichever is shown, so neither toggling nor joining a group shifts the text.
	const StringName *const marks[4] = { &n.checked[0], &n.unchecked[0], &n.radio_checked[0], &n.radio_unchecked[0] };
	return largest_theme_icon(marks, 4);
}

Size2 CheckBox::get_minimum_size() const {
	return minimum_size_with_indicator(get_check_icon_size());
}

void CheckBox::_notification(int p_what) {
	if (p_what == NOTIFICATION_THEME_CHANGED) {
		content_inset[MARGIN_LEFT] = get_check_icon_size().width;
	} else if (p_what == NOTIFICATION_DRAW) {
		const Names &n = names();
		const int state = is_disabled() ? 1 : 0;
		const bool radio = get_button_group().is_valid();
		const StringName &on = radio ? n.radio_checked[state] : n.checked[state];
		const StringName &off = radio ? n.radio_unchecked[state] : n.unchecked[state];
		const Ref<Texture> mark = get_icon(is_pressed() ? on : off);
		const Ref<StyleBox> normal = get_stylebox(n.normal);
		const Size2 mark_size = get_check_icon_size();
		Point2 pos;
		pos.x = normal.is_valid() ? normal->get_margin(MARGIN_LEFT) : 0.0f;
		// Centres the room of the largest mark rather than the mark itself, then adds the theme's
		// vertical adjustment.
		pos.y = float(gui_int((get_size().height - mark_size.height) * 0.5f) + get_constant(n.check_vadjust));
		if (mark.is_valid()) {
			draw_texture(mark, pos);
		}
	}
}
