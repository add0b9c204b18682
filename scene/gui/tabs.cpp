/*
 * Keeps a row of tabs, draws it, and lets the mouse select, close, scroll and rearrange them.
 * Edits to the list mark the bar for redraw, and _draw then recomputes widths and writes back the
 * offsets, close rectangles and arrow flags. Input, hover and drag code test the pointer against
 * those stored values, so they act on the row as last laid out. Scrolling is a single index,
 * tab_offset, naming the leftmost tab shown; offsets of the tabs before it mean nothing on screen,
 * which is why hit tests start from it. Closing is only announced by a signal, while selection and
 * reordering are carried out here.
 */
#include "scene/gui/tabs.h"

#include <cmath>

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "scene/gui/box_container.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/label.h"
#include "scene/gui/tabs_theme.h"
#include "scene/gui/texture_rect.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

using namespace tabs_theme;

namespace {

// Left and top inclusive, right and bottom exclusive.
bool holds(const Rect2 &p_rect, const Point2 &p_point) {
	// With half-open edges, neighbours never share a point: for tabs at 0 to 50 and 50 to 80, x =
	// 50 belongs to the second. An empty rectangle holds no point, so a cleared close_rect cannot
	// be hit.
	return p_point.x >= p_rect.position.x && p_point.y >= p_rect.position.y && p_point.x < p_rect.position.x + p_rect.size.x &&
			p_point.y < p_rect.position.y + p_rect.size.y;
}

} // namespace

Tabs::Tabs() {
	// Hover state is otherwise refreshed from motion events, which stop once the pointer has left,
	// so leaving has to clear it.
	connect(SceneStringNames::get_singleton()->mouse_exited, this, "_on_mouse_exited");
}

// ---- The tab list ----

void Tabs::add_tab(const String &p_title, const Ref<Texture> &p_icon) {
	TabEntry t;
	t.title = p_title;
	t.translated_title = tr(p_title);
	t.icon = p_icon;
	tabs.push_back(t);
	// A bar left without a current tab takes the new one as a first tab, silently, so that
	// it never holds tabs while pointing at none.
	if (current_tab < 0) {
		current_tab = tabs.size() - 1;
	}
	// Comes after current_tab is settled, because a tab's style and close button, and so its
	// width, depend on which tab is current.
	update_tab_cache();
	// Deferred, so a resulting "tab_hover" reaches listeners after the caller has finished with
	// the list.
	call_deferred("_update_hover");
	update();
	minimum_size_changed();
}

void Tabs::set_current_tab(int p_current) {
	// Tested before the range check, so setting the index already held is silent, even -1 on an
	// emptied bar.
	if (p_current == current_tab) {
		return;
	}
	ERR_FAIL_INDEX(p_current, get_tab_count());
	previous_tab = current_tab;
	current_tab = p_current;
	update_tab_cache();
	update();
	// Emitted last, so that a listener reads the new current tab, the previous one and refreshed
	// widths.
	emit_signal("tab_changed", p_current);
}

// Keeps the source text beside its translation, so a language change can translate again. Cached
// widths stay as they are until the queued draw recomputes them.
void Tabs::set_tab_title(int p_tab, const String &p_title) {
	ERR_FAIL_INDEX(p_tab, tabs.size());
	tabs.ptrw()[p_tab].title = p_title;
	tabs.ptrw()[p_tab].translated_title = tr(p_title);
	update();
	minimum_size_changed();
}

String Tabs::get_tab_title(int p_tab) const {
	ERR_FAIL_INDEX_V(p_tab, tabs.size(), String());
	return tabs[p_tab].title;
}

void Tabs::set_tab_icon(int p_tab, const Ref<Texture> &p_icon) {
	ERR_FAIL_INDEX(p_tab, tabs.size());
	tabs.ptrw()[p_tab].icon = p_icon;
	update();
	minimum_size_changed();
}

Ref<Texture> Tabs::get_tab_icon(int p_tab) const {
	ERR_FAIL_INDEX_V(p_tab, tabs.size(), Ref<Texture>());
	return tabs[p_tab].icon;
}

// Disabling blocks selection by mouse only; set_current_tab still accepts the tab.
void Tabs::set_tab_disabled(int p_tab, bool p_disabled) {
	ERR_FAIL_INDEX(p_tab, tabs.size());
	tabs.ptrw()[p_tab].disabled = p_disabled;
	update();
}

bool Tabs::get_tab_disabled(int p_tab) const {
	ERR_FAIL_INDEX_V(p_tab, tabs.size(), false);
	return tabs[p_tab].disabled;
}

// The rectangle comes from the last draw and is empty for a tab whose close button was not drawn,
// such as one scrolled out of the row.
Rect2 Tabs::get_tab_close_rect(int p_tab) const {
	ERR_FAIL_INDEX_V(p_tab, tabs.size(), Rect2());
	return tabs[p_tab].close_rect;
}

void Tabs::remove_tab(int p_idx) {
	ERR_FAIL_INDEX(p_idx, tabs.size());
	tabs.remove(p_idx);
	// Keeps the same tab current when an earlier one goes: with tab 2 current, removing tab 0
	// gives 1. Removing the current tab selects its left neighbour, or the new first tab if it was
	// the first. No "tab_changed" is emitted for any of this.
	if (current_tab >= p_idx) {
		current_tab--;
	}
	update_tab_cache();
	call_deferred("_update_hover");
	update();
	minimum_size_changed();
	if (current_tab < 0) {
		current_tab = 0;
		previous_tab = 0;
	}
	// Reached with an emptied bar: 0 >= 0 makes current_tab -1, the state add_tab looks for.
	if (current_tab >= tabs.size()) {
		current_tab = tabs.size() - 1;
	}
	// Fewer tabs may leave free room on the right, which is filled by scrolling back.
	clamp_tab_offset();
}

// The destination is the index after the move: taking A from 0 to 2 in A B C D gives B C A D.
// current_tab is an index and stays put, so a caller that wants the selection to follow the tab
// must set it, as drop_data does.
void Tabs::move_tab(int from, int to) {
	if (from == to) {
		return;
	}
	ERR_FAIL_INDEX(from, tabs.size());
	ERR_FAIL_INDEX(to, tabs.size());
	// A copy, since the entry is gone from the list before it is inserted again.
	const TabEntry moving = tabs[from];
	tabs.remove(from);
	tabs.insert(to, moving);
	update_tab_cache();
	update();
}

void Tabs::set_tab_align(int p_align) {
	ERR_FAIL_INDEX(p_align, ALIGN_MAX);
	tab_align = TabAlign(p_align);
	update();
}

void Tabs::set_tab_close_display_policy(int p_policy) {
	ERR_FAIL_INDEX(p_policy, CLOSE_BUTTON_MAX);
	tab_close_display_policy = CloseButtonDisplayPolicy(p_policy);
	update();
}

// ---- Layout ----

bool Tabs::_shows_close(int p_idx) const {
	return tab_close_display_policy == CLOSE_BUTTON_SHOW_ALWAYS ||
			(tab_close_display_policy == CLOSE_BUTTON_SHOW_ACTIVE_ONLY && p_idx == current_tab);
}

// Disabled wins over current, so a disabled current tab is drawn as disabled.
Ref<StyleBox> Tabs::_tab_style(int p_idx) const {
	if (tabs[p_idx].disabled) {
		return get_stylebox("tab_disabled");
	}
	return get_stylebox(p_idx == current_tab ? "tab_fg" : "tab_bg");
}

// The x where the arrows begin, and the right bound for tabs. Room for both arrows is set aside
// even while they are hidden: a bar 300 wide with arrows of 16 each gives 268. It turns negative
// when the bar is narrower than its arrows.
int Tabs::_arrow_limit() const {
	return gui_int(get_size().width - float(icon_width(get_icon("increment"))) - float(icon_width(get_icon("decrement"))));
}

// Adds icon, gap, text, style margins and close button. With a 16 icon, a gap of 4, text of 30.2,
// margins of 10 and a close icon of 12: 16 + 4 + 31 + 10 + 12 + 4 = 77. The current index affects
// both style and close button, so changing the selection can change widths.
int Tabs::get_tab_width(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, tabs.size(), 0);
	const TabEntry &t = tabs[p_idx];
	int x = 0;
	if (t.icon.is_valid()) {
		x = t.icon->get_width();
		if (!t.title.empty()) {
			x += get_constant("hseparation");
		}
	}
	// Rounded up, so a fraction of a pixel does not cut the text short.
	x = gui_int(float(x) + std::ceil(text_width(get_font("font"), t.translated_title)));
	x = gui_int(float(x) + style_minimum(_tab_style(p_idx)).width);
	if (_shows_close(p_idx)) {
		x += icon_width(get_icon("close"));
		x += get_constant("hseparation");
	}
	return x;
}

// Must run after a change to the list, the current tab or tab_offset before the cached offsets are
// relied on. Alignment is not included here; _draw adds it.
void Tabs::update_tab_cache() {
	const Ref<Font> font = get_font("font");
	int sum = 0;
	for (int i = 0; i < tabs.size(); i++) {
		TabEntry &t = tabs.ptrw()[i];
		t.offset_cache = sum;
		t.width_cache = get_tab_width(i);
		t.text_width_cache = gui_int(std::ceil(text_width(font, t.translated_title)));
		sum += t.width_cache;
	}
	// Tabs from tab_offset on are measured again from the left edge. With widths 50, 60, 70 and
	// tab_offset 1, the first pass gives 0, 50, 110 and this one sets tabs 1 and 2 to 0 and 60.
	int x = 0;
	for (int i = tab_offset; i < tabs.size(); i++) {
		tabs.ptrw()[i].offset_cache = x;
		x += tabs[i].width_cache;
	}
}

// Scrolls back while one more tab on the left would still leave the row short of the arrows. With
// a limit of 100 and three tabs of 40, offset 2 becomes 1 (80 < 100) and stops there, since all
// three need 120.
void Tabs::clamp_tab_offset() {
	if (!is_inside_tree()) {
		return;
	}
	const int limit = _arrow_limit();
	while (tab_offset > 0) {
		// Cached widths saturate at the int range: their sum is kept in 64 bits.
		int64_t total = 0;
		// Sums widths rather than reading offsets, because the cached offsets do not follow
		// tab_offset as this loop lowers it.
		for (int i = tab_offset - 1; i < tabs.size(); i++) {
			total += tabs[i].width_cache;
		}
		if (total >= limit) {
			break;
		}
		tab_offset--;
		update();
	}
}

void Tabs::ensure_tab_visible(int p_idx) {
	if (!is_inside_tree() || tabs.empty()) {
		return;
	}
	ERR_FAIL_INDEX(p_idx, tabs.size());
	if (p_idx == tab_offset) {
		return;
	}
	// A tab hidden on the left becomes the first one shown.
	if (p_idx < tab_offset) {
		tab_offset = p_idx;
		update();
		return;
	}
	const int limit = _arrow_limit();
	const int start = tab_offset;
	// Offsets are relative to the starting tab_offset, and each tab ending past the limit scrolls
	// by one. With a limit of 100 and tabs of 40, asking for tab 3 from offset 0 finds tabs 2 and
	// 3 ending at 120 and 160, so the offset becomes 2.
	for (int j = start; j <= p_idx; j++) {
		if (int64_t(tabs[j].offset_cache) + tabs[j].width_cache > limit) {
			tab_offset++;
		}
	}
	if (tab_offset != start) {
		update();
	}
}

Rect2 Tabs::get_tab_rect(int p_tab) const {
	ERR_FAIL_INDEX_V(p_tab, tabs.size(), Rect2());
	return Rect2(float(tabs[p_tab].offset_cache), 0, float(tabs[p_tab].width_cache), get_size().height);
}

// The width is 0, so tabs never force the bar wider; those that do not fit are reached by
// scrolling. The height fits the tallest of text with margins, bare icons, and close icons with
// the margins of "tab_bg".
Size2 Tabs::get_minimum_size() const {
	float h = tab_style_height(get_stylebox("tab_bg"), get_stylebox("tab_fg"), get_stylebox("tab_disabled")) +
			font_height(get_font("font"));
	for (int i = 0; i < tabs.size(); i++) {
		if (tabs[i].icon.is_valid()) {
			h = MAX(h, float(tabs[i].icon->get_height()));
		}
		if (_shows_close(i)) {
			h = MAX(h, float(icon_height(get_icon("close"))) + style_minimum(get_stylebox("tab_bg")).height);
		}
	}
	return Size2(0, h);
}

// ---- Drawing ----

void Tabs::_draw() {
	// Picks up theme, title, icon and state changes whose setters only asked for a redraw.
	update_tab_cache();
	const RID ci = get_canvas_item();
	const Ref<Font> font = get_font("font");
	const Color color_fg = get_color("font_color_fg");
	const Color color_bg = get_color("font_color_bg");
	const Color color_disabled = get_color("font_color_disabled");
	const Ref<Texture> close = get_icon("close");
	const Ref<StyleBox> button = get_stylebox("button");
	const Ref<StyleBox> button_pressed = get_stylebox("button_pressed");
	const int hsep = get_constant("hseparation");
	const Size2 size = get_size();
	const int h = gui_int(size.height);

	// In 64 bits: theme sizes from a file can be as large as an int holds.
	int64_t total = 0;
	// The total includes tabs scrolled out on the left, so alignment is based on the whole row.
	for (int i = 0; i < tabs.size(); i++) {
		tabs.ptrw()[i].offset_cache = int32_t(MIN(total, int64_t(INT32_MAX)));
		total += get_tab_width(i);
	}
	int x = 0;
	if (tab_align == ALIGN_CENTER) {
		x = gui_int((size.width - float(total)) * 0.5f);
	} else if (tab_align == ALIGN_RIGHT) {
		x = gui_int(size.width - float(total));
	}
	// A row wider than the bar starts at the left edge: centring 260 in 200 would give -30.
	if (x < 0) {
		x = 0;
	}

	const Ref<Texture> incr = get_icon("increment");
	const Ref<Texture> decr = get_icon("decrement");
	const Ref<Texture> incr_hl = get_icon("increment_highlight");
	const Ref<Texture> decr_hl = get_icon("decrement_highlight");
	const int limit = _arrow_limit();
	overflow_right = false;
	// A close button stops being pressable once it is no longer drawn.
	for (int i = 0; i < tabs.size(); i++) {
		tabs.ptrw()[i].close_rect = Rect2();
	}

	for (int i = tab_offset; i < tabs.size(); i++) {
		TabEntry &t = tabs.ptrw()[i];
		t.offset_cache = x;
		const Ref<StyleBox> sb = _tab_style(i);
		const Color color = t.disabled ? color_disabled : (i == current_tab ? color_fg : color_bg);
		// A tab that would cross into the arrows is left out whole, and so are those after it. The
		// sum is taken in 64 bits because a cached width may be near the int maximum.
		if (int64_t(x) + t.width_cache > limit) {
			overflow_right = true;
			break;
		}
		if (sb.is_valid()) {
			sb->draw(ci, Rect2(float(x), 0, float(t.width_cache), float(h)));
		}
		x = gui_int(float(x) + style_margin(sb, MARGIN_LEFT));
		const float top = style_margin(sb, MARGIN_TOP);
		const int mh = gui_int(style_minimum(sb).height);
		if (t.icon.is_valid()) {
			// Centred in the height left inside the margins: with h 30, mh 8, top 4 and a 16 icon,
			// y is 4 + (22 - 16) / 2 = 7.
			t.icon->draw(ci, Point2(float(x), float(gui_int(top + float((h - mh) - t.icon->get_height()) * 0.5f))));
			if (!t.title.empty()) {
				x += t.icon->get_width() + hsep;
			}
		}
		if (font.is_valid()) {
			// Text is placed by its baseline, hence the ascent added to the centred top.
			const float y = top + (float(h - mh) - font->get_height()) * 0.5f + font->get_ascent();
			font->draw(ci, Point2(float(x), float(gui_int(y))), t.translated_title, color, t.text_width_cache);
		}
		x += t.text_width_cache;
		if (_shows_close(i)) {
			const float cx = float(x + hsep);
			Rect2 r;
			r.size = Size2(float(icon_width(close)), float(icon_height(close))) + style_minimum(button);
			r.position = Point2(cx, top + (float(h - mh) - r.size.height) * 0.5f);
			// A disabled tab still shows its close icon, but without hover or pressed backing.
			if (!t.disabled && close_hovered_tab == i) {
				const Ref<StyleBox> &back = close_pressing ? button_pressed : button;
				if (back.is_valid()) {
					back->draw(ci, r);
				}
			}
			if (close.is_valid()) {
				close->draw(ci, Point2(float(gui_int(cx + style_margin(button, MARGIN_LEFT))),
										float(gui_int(r.position.y + style_margin(button, MARGIN_TOP)))));
			}
			// Advances by the icon alone, as get_tab_width counts it; the button style's margins
			// are left out in both.
			x = gui_int(cx) + icon_width(close);
			t.close_rect = r;
		}
		x = gui_int(float(x) + style_margin(sb, MARGIN_RIGHT));
	}

	// Both arrows appear once either direction can scroll, with the unusable one at half opacity.
	// The decrement arrow comes first, at the limit, and the flag set here is what _gui_input
	// consults before treating a position as an arrow.
	if (tab_offset > 0 || overflow_right) {
		const float vy = float(gui_int((size.height - float(icon_height(incr))) * 0.5f));
		const Color half(1, 1, 1, 0.5f);
		if (tab_offset > 0) {
			draw_texture(highlighted_arrow == 0 ? decr_hl : decr, Point2(float(limit), vy));
		} else {
			draw_texture(decr, Point2(float(limit), vy), half);
		}
		const Point2 right(float(limit + icon_width(decr)), vy);
		if (overflow_right) {
			draw_texture(highlighted_arrow == 1 ? incr_hl : incr, right);
		} else {
			draw_texture(incr, right, half);
		}
		offset_buttons_visible = true;
	} else {
		offset_buttons_visible = false;
	}
}

void Tabs::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_TRANSLATION_CHANGED: {
			for (int i = 0; i < tabs.size(); i++) {
				tabs.ptrw()[i].translated_title = tr(tabs[i].title);
			}
			minimum_size_changed();
			update();
		} break;
		case NOTIFICATION_RESIZED: {
			// Widths first, since the next two steps read them; then free room is filled from the
			// left, and last the current tab is brought into view.
			update_tab_cache();
			clamp_tab_offset();
			ensure_tab_visible(current_tab);
		} break;
		case NOTIFICATION_DRAW: {
			_draw();
		} break;
		default:
			break;
	}
}

// ---- Input ----

void Tabs::_gui_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		const float px = mm->get_position().x;
		// 0 marks the decrement arrow and 1 the increment one. With a limit of 268 and a decrement
		// arrow of 16, x = 275 gives 0, x = 290 gives 1, and x = 268 gives none.
		highlighted_arrow = -1;
		if (offset_buttons_visible) {
			const int limit = _arrow_limit();
			const int dw = icon_width(get_icon("decrement"));
			if (px > float(limit + dw)) {
				highlighted_arrow = 1;
			} else if (px > float(limit)) {
				highlighted_arrow = 0;
			}
		}
		_update_hover();
		update();
		return;
	}
	const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr());
	if (!mb) {
		return;
	}
	const int button = mb->get_button_index();
	const bool pressed = mb->is_pressed();
	// Buttons 4 and 5 move the row back and forward by one tab, only while the arrows show and
	// there is something to reveal on that side.
	if (pressed && button == 4 && !mb->get_command()) {
		if (scrolling_enabled && offset_buttons_visible && tab_offset > 0) {
			tab_offset--;
			update();
		}
	}
	if (pressed && button == 5 && !mb->get_command()) {
		if (scrolling_enabled && offset_buttons_visible && overflow_right) {
			tab_offset++;
			update();
		}
	}
	// A close takes a press and a release. The signal names the tab whose close button is under
	// the pointer at release, and releasing elsewhere cancels. The tab stays in the list unless a
	// listener removes it.
	if (close_pressing && !pressed && button == 1) {
		if (close_hovered_tab != -1) {
			emit_signal("tab_close", close_hovered_tab);
		}
		close_pressing = false;
		update();
	}
	if (!pressed || !(button == 1 || (button == 2 && select_with_rmb))) {
		return;
	}
	const Point2 pos = mb->get_position();
	if (offset_buttons_visible) {
		const int limit = _arrow_limit();
		const int dw = icon_width(get_icon("decrement"));
		if (pos.x > float(limit + dw)) {
			if (overflow_right) {
				tab_offset++;
				update();
			}
			// Returns even when nothing scrolls, so a click on a dimmed arrow does not fall
			// through to the tabs.
			return;
		}
		if (pos.x > float(limit)) {
			if (tab_offset > 0) {
				tab_offset--;
				update();
			}
			return;
		}
	}
	for (int i = tab_offset; i < tabs.size(); i++) {
		// Tested before the tab's body, which surrounds it; otherwise pressing close would select
		// the tab.
		if (holds(tabs[i].close_rect, pos)) {
			close_pressing = true;
			update();
			return;
		}
		if (pos.x >= float(tabs[i].offset_cache) && pos.x < float(tabs[i].offset_cache + tabs[i].width_cache)) {
			if (tabs[i].disabled) {
				return;
			}
			// "tab_changed" comes first and only for a new selection, while "tab_clicked" also
			// reports a click on the tab that is already current.
			set_current_tab(i);
			emit_signal("tab_clicked", i);
			return;
		}
	}
}

void Tabs::_update_hover() {
	// A deferred call can arrive after the bar has left the tree.
	if (!is_inside_tree()) {
		return;
	}
	const Point2 pos = get_local_mouse_position();
	int found = -1;
	bool close_found = false;
	for (int i = tab_offset; i < tabs.size(); i++) {
		if (holds(get_tab_rect(i), pos)) {
			found = i;
		}
		// Disabled tabs are skipped, so pressing and releasing on their close button emits no
		// "tab_close".
		if (!tabs[i].disabled && holds(tabs[i].close_rect, pos)) {
			close_hovered_tab = i;
			close_found = true;
			break;
		}
	}
	// Reported only on a change, with -1 when the pointer is over no tab.
	if (found != hovered_tab) {
		hovered_tab = found;
		emit_signal("tab_hover", found);
	}
	if (!close_found) {
		close_hovered_tab = -1;
	}
}

// Resets without emitting "tab_hover", so coming back to the same tab reports it again. A pending
// close press is kept, but its release outside finds no hovered close button.
void Tabs::_on_mouse_exited() {
	hovered_tab = -1;
	close_hovered_tab = -1;
	highlighted_arrow = -1;
	update();
}

// ---- Drag and drop ----

int Tabs::_tab_at(const Point2 &p_point) const {
	int found = -1;
	for (int i = tab_offset; i < tabs.size(); i++) {
		if (holds(get_tab_rect(i), p_point)) {
			found = i;
		}
	}
	return found;
}

void Tabs::show_tab_drag_preview(Control *p_owner, const Ref<Texture> &p_icon, const String &p_title) {
	HBoxContainer *preview = new_object<HBoxContainer>();
	if (p_icon.is_valid()) {
		TextureRect *icon = new_object<TextureRect>();
		icon->set_texture(p_icon);
		preview->add_child(icon);
	}
	Label *label = new_object<Label>();
	label->set_text(p_title);
	preview->add_child(label);
	p_owner->set_drag_preview(preview);
	// Refused (no drag under way): nothing else owns it.
	if (!preview->get_parent()) {
		free_object(preview);
	}
}

// An empty Variant means no drag starts. The data carries the tab's index and this bar's path,
// from which drop_data finds the source; the index is checked again there, since the list may
// change during the drag.
Variant Tabs::get_drag_data(const Point2 &p_point) {
	if (!drag_to_rearrange_enabled) {
		return Variant();
	}
	const int tab = _tab_at(p_point);
	if (tab < 0) {
		return Variant();
	}
	show_tab_drag_preview(this, tabs[tab].icon, tabs[tab].translated_title);

	Dictionary data;
	data["type"] = "tab_element";
	data["tab_element"] = tab;
	data["from_path"] = get_path();
	return data;
}

Tabs *Tabs::_group_peer(const NodePath &p_path) const {
	// -1 means no group, so two bars both left at -1 do not exchange tabs.
	if (tabs_rearrange_group == -1) {
		return nullptr;
	}
	Tabs *other = Object::cast_to<Tabs>(get_node(p_path));
	return other && other->tabs_rearrange_group == tabs_rearrange_group ? other : nullptr;
}

bool Tabs::can_drop_data(const Point2 &p_point, const Variant &p_data) const {
	(void)p_point;
	if (!drag_to_rearrange_enabled) {
		return false;
	}
	const Dictionary d = p_data.get_type() == Variant::DICTIONARY ? Dictionary(p_data) : Dictionary();
	if (!d.has("type") || String(d.get_or_nil("type")) != "tab_element") {
		return false;
	}
	const NodePath from = d.get_or_nil("from_path");
	// Rearranging within one bar needs no group.
	if (from == get_path()) {
		return true;
	}
	return _group_peer(from) != nullptr;
}

void Tabs::drop_data(const Point2 &p_point, const Variant &p_data) {
	if (!drag_to_rearrange_enabled) {
		return;
	}
	int target = _tab_at(p_point);
	const Dictionary d = p_data.get_type() == Variant::DICTIONARY ? Dictionary(p_data) : Dictionary();
	if (!d.has("type")) {
		return;
	}
	if (String(d.get_or_nil("type")) == "tab_element") {
		const int from = d.get_or_nil("tab_element");
		const NodePath from_path = d.get_or_nil("from_path");
		Tabs *source = from_path == get_path() ? this : _group_peer(from_path);
		if (source == this) {
			// A tab that is not there moves nothing, so nothing is asked for or selected.
			ERR_FAIL_INDEX(from, tabs.size());
			// Dropped beside the tabs, a tab goes to the end. In a bar of three that is index 2
			// for its own tab, as the count stays the same, but 3 for one from another bar.
			if (target < 0) {
				target = tabs.size() - 1;
			}
			move_tab(from, target);
			emit_signal("reposition_active_tab_request", target);
			// Makes the moved tab current; silent if that index was current already.
			set_current_tab(target);
		} else if (source) {
			// Checked before either list is touched, so a stale index leaves both bars unchanged.
			if (from < 0 || from >= source->tabs.size()) {
				return;
			}
			const TabEntry moving = source->tabs[from];
			if (target < 0) {
				target = tabs.size();
			}
			tabs.insert(target, moving);
			// Removal through the source's own method also corrects its current tab and scroll
			// position.
			source->remove_tab(from);
			// One report of the change: by the selection when the index moves, else here,
			// since a new tab now stands at the current index.
			if (target != current_tab) {
				set_current_tab(target);
			} else {
				emit_signal("tab_changed", target);
			}
			update_tab_cache();
		}
	}
	update();
}

// ---- Registration ----

void Tabs::register_methods() {
	const StringName cls = get_class_static();
	// These first three are reached by name, through signals, deferred calls or the engine, so
	// each string must match its use.
	ClassDB::bind_method("_gui_input", &Tabs::_gui_input);
	ClassDB::bind_method("_update_hover", &Tabs::_update_hover);
	ClassDB::bind_method("_on_mouse_exited", &Tabs::_on_mouse_exited);
	ClassDB::bind_method("get_tab_count", &Tabs::get_tab_count);
	ClassDB::bind_method("set_current_tab", &Tabs::set_current_tab);
	ClassDB::bind_method("get_current_tab", &Tabs::get_current_tab);
	ClassDB::bind_method("get_previous_tab", &Tabs::get_previous_tab);
	ClassDB::bind_method("set_tab_title", &Tabs::set_tab_title);
	ClassDB::bind_method("get_tab_title", &Tabs::get_tab_title);
	ClassDB::bind_method("set_tab_icon", &Tabs::set_tab_icon);
	ClassDB::bind_method("get_tab_icon", &Tabs::get_tab_icon);
	ClassDB::bind_method("set_tab_disabled", &Tabs::set_tab_disabled);
	ClassDB::bind_method("get_tab_disabled", &Tabs::get_tab_disabled);
	ClassDB::bind_method("remove_tab", &Tabs::remove_tab);
	// The defaults allow a tab to be added with no title and no icon.
	ClassDB::bind_method("add_tab", &Tabs::add_tab, String(), Variant());
	ClassDB::bind_method("set_tab_align", &Tabs::set_tab_align);
	ClassDB::bind_method("get_tab_align", &Tabs::get_tab_align);
	ClassDB::bind_method("get_tab_offset", &Tabs::get_tab_offset);
	ClassDB::bind_method("get_offset_buttons_visible", &Tabs::get_offset_buttons_visible);
	ClassDB::bind_method("ensure_tab_visible", &Tabs::ensure_tab_visible);
	ClassDB::bind_method("get_tab_rect", &Tabs::get_tab_rect);
	ClassDB::bind_method("move_tab", &Tabs::move_tab);
	ClassDB::bind_method("set_tab_close_display_policy", &Tabs::set_tab_close_display_policy);
	ClassDB::bind_method("get_tab_close_display_policy", &Tabs::get_tab_close_display_policy);
	ClassDB::bind_method("set_scrolling_enabled", &Tabs::set_scrolling_enabled);
	ClassDB::bind_method("get_scrolling_enabled", &Tabs::get_scrolling_enabled);
	ClassDB::bind_method("set_drag_to_rearrange_enabled", &Tabs::set_drag_to_rearrange_enabled);
	ClassDB::bind_method("get_drag_to_rearrange_enabled", &Tabs::get_drag_to_rearrange_enabled);
	ClassDB::bind_method("set_tabs_rearrange_group", &Tabs::set_tabs_rearrange_group);
	ClassDB::bind_method("get_tabs_rearrange_group", &Tabs::get_tabs_rearrange_group);
	ClassDB::bind_method("set_select_with_rmb", &Tabs::set_select_with_rmb);
	ClassDB::bind_method("get_select_with_rmb", &Tabs::get_select_with_rmb);

	for (const char *s : { "tab_changed", "right_button_pressed", "tab_close", "tab_hover" }) {
		ClassDB::add_signal(cls, MethodSignature(s, PropertyInfo(Variant::INT, "tab")));
	}
	ClassDB::add_signal(cls, MethodSignature("reposition_active_tab_request", PropertyInfo(Variant::INT, "idx_to")));
	ClassDB::add_signal(cls, MethodSignature("tab_clicked", PropertyInfo(Variant::INT, "tab")));

	// The range starts at -1 to admit an emptied bar.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "current_tab", PROPERTY_HINT_RANGE, "-1,4096,1", PROPERTY_USAGE_EDITOR),
			"set_current_tab", "get_current_tab");
	// The labels stand for values by position, so their order must follow the enum's.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "tab_align", PROPERTY_HINT_ENUM, "Left,Center,Right"), "set_tab_align",
			"get_tab_align");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "tab_close_display_policy", PROPERTY_HINT_ENUM, "Show Never,Show Active Only,Show Always"),
			"set_tab_close_display_policy", "get_tab_close_display_policy");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scrolling_enabled"), "set_scrolling_enabled", "get_scrolling_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "drag_to_rearrange_enabled"), "set_drag_to_rearrange_enabled",
			"get_drag_to_rearrange_enabled");

	const struct {
		const char *name;
		int32_t value;
	} constants[] = {
		{ "ALIGN_LEFT", ALIGN_LEFT },
		{ "ALIGN_CENTER", ALIGN_CENTER },
		{ "ALIGN_RIGHT", ALIGN_RIGHT },
		{ "ALIGN_MAX", ALIGN_MAX },
		{ "CLOSE_BUTTON_SHOW_NEVER", CLOSE_BUTTON_SHOW_NEVER },
		{ "CLOSE_BUTTON_SHOW_ACTIVE_ONLY", CLOSE_BUTTON_SHOW_ACTIVE_ONLY },
		{ "CLOSE_BUTTON_SHOW_ALWAYS", CLOSE_BUTTON_SHOW_ALWAYS },
		{ "CLOSE_BUTTON_MAX", CLOSE_BUTTON_MAX },
	};
	for (const auto &c : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
	}
}
