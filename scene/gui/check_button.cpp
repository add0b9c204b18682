/*
 * Draws an on or off switch at the right edge, in the room kept by the right content inset. That
 * inset follows the switch size, which depends on the theme and the disabled state, so it is
 * refreshed when either changes.
 */
#include "scene/gui/check_button.h"

#include "core/class_db.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

CheckButton::CheckButton() {
	set_toggle_mode(true);
	set_text_align(ALIGN_LEFT);
	content_inset[MARGIN_RIGHT] = get_switch_icon_size().width;
	update();
}

Size2 CheckButton::get_switch_icon_size() const {
	const Names &n = names();
	const int state = is_disabled() ? 1 : 0;
	// Both switches of the current state are measured, so toggling the button does not change the
	// room.
	const StringName *const switches[2] = { &n.on[state], &n.off[state] };
	return largest_theme_icon(switches, 2);
}

Size2 CheckButton::get_minimum_size() const {
	return minimum_size_with_indicator(get_switch_icon_size());
}

void CheckButton::disabled_changed() {
	// The disabled switches may be of another size: the text keeps clear of the one shown.
	content_inset[MARGIN_RIGHT] = get_switch_icon_size().width;
	// The minimum size is built from the same switch size as the inset.
	minimum_size_changed();
}

void CheckButton::_notification(int p_what) {
	if (p_what == NOTIFICATION_THEME_CHANGED) {
		content_inset[MARGIN_RIGHT] = get_switch_icon_size().width;
	} else if (p_what == NOTIFICATION_DRAW) {
		const Names &n = names();
		const int state = is_disabled() ? 1 : 0;
		const Ref<Texture> shown = get_icon(is_pressed() ? n.on[state] : n.off[state]);
		const Ref<StyleBox> normal = get_stylebox(n.normal);
		const Size2 switch_size = get_switch_icon_size();
		const Size2 size = get_size();
		const float right = normal.is_valid() ? normal->get_margin(MARGIN_RIGHT) : 0.0f;
		// Measured back from the right edge: width 100, switch 30 and margin 6 put it at 64. The
		// largest width is used, so both switches start at the same place.
		const Point2 pos(size.width - (switch_size.width + right),
				(size.height - switch_size.height) * 0.5f + float(get_constant(n.check_vadjust)));
		if (shown.is_valid()) {
			draw_texture(shown, pos);
		}
	}
}
