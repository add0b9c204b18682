/*
 * Draws and runs a window frame around a control's rectangle, and builds a message dialog and a
 * confirmation dialog on top of it. The title bar lies above local y = 0, so hit testing, grips
 * and title drawing work with negative coordinates. A left press picks a grip, mouse motion moves
 * or resizes the window from offsets taken at that press, and the release ends the drag. Child
 * parts are held through handles that are asked again when needed, because scripts may free the
 * parts; code that finds one gone goes on without it. The message dialog stacks label, content and
 * button row, and its buttons lead back to hooks, signals and hiding.
 */
#include "scene/gui/dialogs.h"

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "core/os/input_event.h"
#include "core/translation.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/texture_button.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

// ---- WindowDialog ----

// Every dialog class reads the window's frame, title and grips from the "WindowDialog"
// entries of the theme.

WindowDialog::WindowDialog() {
	TextureButton *close_button = new_object<TextureButton>();
	close_button_part = close_button;
	add_child(close_button);
	close_button->connect("pressed", this, "_closed");
}

WindowDialog::~WindowDialog() {}

// Compares the untranslated text, then caches the translation. Drawing and the minimum width both
// read the cached text, so a new title needs a new size check as well as a redraw.
void WindowDialog::set_title(const String &p_title) {
	if (p_title == title) {
		return;
	}
	title = p_title;
	translated_title = String(tr(title));
	minimum_size_changed();
	update();
}

// Shared by the close button and by buttons made in add_cancel. The hook runs before the dialog is
// hidden.
void WindowDialog::_closed() {
	close_hook();
	hide();
}

// Drops a grip left over from a drag whose release never reached the dialog; otherwise the next
// mouse motion would go on dragging the window.
void WindowDialog::post_popup() {
	grip = GRIP_NONE;
}

TextureButton *WindowDialog::get_close_button() {
	return close_button_part.get();
}

void WindowDialog::_place_close_button() {
	TextureButton *close_button = close_button_part.get();
	if (!close_button) {
		return;
	}
	close_button->set_normal_texture(get_icon("close", theme_names.window_dialog));
	close_button->set_pressed_texture(get_icon("close", theme_names.window_dialog));
	close_button->set_hover_texture(get_icon("close_highlight", theme_names.window_dialog));
	// The left edge is tied to the window's right edge, so the button follows a resize. With
	// close_h_ofs 18 it starts 18 pixels left of that edge, and a positive close_v_ofs lifts it
	// above the top edge into the title bar.
	close_button->set_anchor(MARGIN_LEFT, ANCHOR_END, true);
	close_button->set_margin(MARGIN_LEFT, -get_constant("close_h_ofs", theme_names.window_dialog));
	close_button->set_margin(MARGIN_TOP, -get_constant("close_v_ofs", theme_names.window_dialog));
}

void WindowDialog::_draw_frame() {
	const RID ci = get_canvas_item();
	const Size2 size = get_size();
	const Ref<StyleBox> panel = get_stylebox(theme_names.panel, theme_names.window_dialog);
	if (panel.is_valid()) {
		panel->draw(ci, Rect2(Point2(), size));
	}
	const Ref<Font> font = get_font(theme_names.title_font, theme_names.window_dialog);
	if (font.is_null()) {
		return;
	}
	const Color color = get_color("title_color", theme_names.window_dialog);
	const int th = get_constant(theme_names.title_height, theme_names.window_dialog);
	// Taking off the descent twice centres the letters rather than the whole line box. With height
	// 20, descent 4 and title height 24, font_h is 12 and y is (12 - 24) / 2 = -6: the baseline is
	// 6 above the window's top edge and the letters fill -18 to -6 of the band from -24 to 0.
	const int font_h = gui_int(font->get_height() - font->get_descent() * 2);
	const int text_w = gui_int(font->get_string_size(translated_title).width);
	const int x = gui_int((size.x - float(text_w)) * 0.5f);
	// A theme constant from a script may be any int: the difference is taken in 64 bits.
	const int y = int((int64_t(font_h) - th) / 2);
	const float panel_w = panel.is_valid() ? panel->get_minimum_size().width : 0;
	font->draw(ci, Point2(x, y), translated_title, color, gui_int(size.x - panel_w), Color(1, 1, 1, 1));
}

void WindowDialog::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_THEME_CHANGED:
			_place_close_button();
			break;
		case NOTIFICATION_DRAW:
			_draw_frame();
			break;
		case NOTIFICATION_MOUSE_EXIT:
			// While a grip is held the pointer may leave the window in the middle of a drag, so
			// the resize cursor is kept until the drag is over.
			if (resizable && grip == GRIP_NONE && get_default_cursor_shape() != CURSOR_ARROW) {
				set_default_cursor_shape(CURSOR_ARROW);
			}
			break;
		case NOTIFICATION_TRANSLATION_CHANGED: {
			const String translated = String(tr(title));
			// A language change that leaves the title's text the same costs neither a new size
			// check nor a redraw.
			if (translated != translated_title) {
				translated_title = translated;
				minimum_size_changed();
				update();
			}
		} break;
		default:
			break;
	}
}

// The title is centred, so room for the close button is reserved on both sides: one and a half
// button widths each, halved in whole numbers. A button 15 wide and a title 100 wide give 100 + 2
// * (15 + 7) = 144. The height is a bare 1, because the title bar lies outside the rectangle.
Size2 WindowDialog::get_minimum_size() const {
	const TextureButton *close_button = close_button_part.get();
	// The close button is the script's to size: its width saturates, and the sum is taken in
	// 64 bits.
	const int64_t bw = close_button ? gui_int(close_button->get_combined_minimum_size().width) : 0;
	const Ref<Font> font = get_font(theme_names.title_font, theme_names.window_dialog);
	const int64_t tw = font.is_valid() ? gui_int(font->get_string_size(translated_title).width) : 0;
	return Size2(float(tw + 2 * (bw + bw / 2)), 1);
}

// Widens the hit area to the title bar and, when resizable, to the border around it; without this,
// presses there would miss the window. For size 200x100, title height 24 and border 4, the area
// starts at (-4, -28) and measures 208x132. The right and bottom edges are exclusive.
bool WindowDialog::has_point(const Point2 &p_point) const {
	const int th = get_constant(theme_names.title_height, theme_names.window_dialog);
	const Size2 size = get_size();
	Rect2 r(Point2(0, -th), Size2(size.x, size.y + th));
	if (resizable) {
		const int sb = get_constant(theme_names.scaleborder_size, theme_names.window_dialog);
		r.position -= Size2(sb, sb);
		r.size += Size2(sb * 2, sb * 2);
	}
	return p_point.x >= r.position.x && p_point.x < r.position.x + r.size.x && p_point.y >= r.position.y &&
			p_point.y < r.position.y + r.size.y;
}

// Returns a set of edge bits, with two bits for a corner, or GRIP_MOVE or GRIP_NONE. For size
// 200x100, title height 24 and border 4, the top grip is y < -20, the bottom y >= 96, the left x <
// 4 and the right x >= 196. The point (100, -10) touches no edge but is above 0, so it moves the
// window. Where opposite strips overlap in a tiny window, top and left win.
int WindowDialog::grip_at(const Point2 &p_point) const {
	if (!resizable) {
		return p_point.y < 0 ? GRIP_MOVE : GRIP_NONE;
	}
	const int th = get_constant(theme_names.title_height, theme_names.window_dialog);
	const int sb = get_constant(theme_names.scaleborder_size, theme_names.window_dialog);
	const Size2 size = get_size();
	int result = GRIP_NONE;
	if (p_point.y < float(sb - th)) {
		result |= GRIP_TOP;
	} else if (p_point.y >= size.y - sb) {
		result |= GRIP_BOTTOM;
	}
	if (p_point.x < sb) {
		result |= GRIP_LEFT;
	} else if (p_point.x >= size.x - sb) {
		result |= GRIP_RIGHT;
	}
	if (result == GRIP_NONE && p_point.y < 0) {
		return GRIP_MOVE;
	}
	return result;
}

// Opposite edges and opposite corners share a cursor. GRIP_MOVE and GRIP_NONE fall through to the
// arrow.
static Control::CursorShape cursor_for_grip(int p_grip) {
	switch (p_grip) {
		case WindowDialog::GRIP_TOP:
		case WindowDialog::GRIP_BOTTOM:
			return Control::CURSOR_VSIZE;
		case WindowDialog::GRIP_LEFT:
		case WindowDialog::GRIP_RIGHT:
			return Control::CURSOR_HSIZE;
		case WindowDialog::GRIP_TOP | WindowDialog::GRIP_LEFT:
		case WindowDialog::GRIP_BOTTOM | WindowDialog::GRIP_RIGHT:
			return Control::CURSOR_FDIAGSIZE;
		case WindowDialog::GRIP_TOP | WindowDialog::GRIP_RIGHT:
		case WindowDialog::GRIP_BOTTOM | WindowDialog::GRIP_LEFT:
			return Control::CURSOR_BDIAGSIZE;
		default:
			return Control::CURSOR_ARROW;
	}
}

void WindowDialog::_gui_input(const Ref<InputEvent> &p_event) {
	const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr());
	if (mb && mb->get_button_index() == BUTTON_LEFT) {
		if (mb->is_pressed()) {
			grip = grip_at(mb->get_position());
			if (grip != GRIP_NONE) {
				// Pointer to top-left corner, as grip_far_offset is pointer to bottom-right
				// corner. With the window at (100, 50), size 200x100, and a press at (298, 120),
				// they are (198, 70) and (2, 30). Both mix a global pointer with a position in the
				// parent, but the parent's own shift cancels out because the motion code combines
				// them the same way.
				grip_offset = mb->get_global_position() - get_position();
			}
			grip_far_offset = get_position() + get_size() - mb->get_global_position();
		} else if (grip != GRIP_NONE) {
			grip = GRIP_NONE;
		}
		return;
	}
	const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
	if (!mm) {
		return;
	}
	if (grip != GRIP_NONE) {
		Point2 g = mm->get_global_position();
		// Holds the pointer at the top of the screen area, so a window dragged by its title bar
		// keeps the grabbed point at y = 0 or lower.
		g.y = MAX(g.y, 0.0f);
		Rect2 r = get_rect();
		const Size2 min = get_combined_minimum_size();
		// GRIP_MOVE is compared as a whole value before the edge bits are tested one by one.
		if (grip == GRIP_MOVE) {
			r.position = g - grip_offset;
		} else {
			if (grip & GRIP_TOP) {
				// The bottom edge stays put while the top moves. With the bottom at 150 and a
				// minimum height of 40, the top stops at 110; without that limit, dragging further
				// would push the whole window down. The left grip does the same with the right
				// edge.
				const int bottom = gui_int(r.position.y + r.size.y);
				const int limit = gui_int(float(bottom) - min.y);
				r.position.y = MIN(g.y - grip_offset.y, float(limit));
				r.size.y = bottom - r.position.y;
			} else if (grip & GRIP_BOTTOM) {
				r.size.y = g.y - r.position.y + grip_far_offset.y;
			}
			if (grip & GRIP_LEFT) {
				const int right = gui_int(r.position.x + r.size.x);
				const int limit = gui_int(float(right) - min.x);
				r.position.x = MIN(g.x - grip_offset.x, float(limit));
				r.size.x = right - r.position.x;
			} else if (grip & GRIP_RIGHT) {
				// With the press from above, at x = 298 on a window starting at 100, dragging to x
				// = 320 gives 320 - 100 + 2 = 222, the old width plus the 22 pixels moved.
				r.size.x = g.x - r.position.x + grip_far_offset.x;
			}
		}
		set_size(r.size);
		set_position(r.position);
		return;
	}
	// Reached only when no grip is held, so the cursor previews what a press at this point would
	// take hold of.
	const CursorShape shape = resizable ? cursor_for_grip(grip_at(mm->get_position())) : CURSOR_ARROW;
	if (shape != get_cursor_shape(Point2())) {
		set_default_cursor_shape(shape);
	}
}

void WindowDialog::fit_to_viewport() {
	// A size or a place from a script (not a number, or past the int range) saturates, and
	// the differences below are taken in 64 bits so that the extremes do not wrap round.
	const int w = gui_int(get_size().x);
	const int h = gui_int(get_size().y);
	const Point2 global = get_global_position();
	const int px = gui_int(global.x);
	const int py = gui_int(global.y);
	const Size2 view = get_viewport_rect().size;
	const int vw = gui_int(view.x);
	const int vh = gui_int(view.y);

	// Texture and flat panels can paint beyond the window's rectangle; those margins are kept
	// inside the view too. Other panel types, or no panel, count as zero.
	float left = 0, top = 0, right = 0, bottom = 0;
	const Ref<StyleBox> panel = get_stylebox(theme_names.panel, theme_names.window_dialog);
	const StyleBoxTexture *textured = Object::cast_to<StyleBoxTexture>(panel.ptr());
	const StyleBoxFlat *flat = Object::cast_to<StyleBoxFlat>(panel.ptr());
	if (textured) {
		left = textured->get_expand_margin_size(MARGIN_LEFT);
		top = textured->get_expand_margin_size(MARGIN_TOP);
		right = textured->get_expand_margin_size(MARGIN_RIGHT);
		bottom = textured->get_expand_margin_size(MARGIN_BOTTOM);
	} else if (flat) {
		left = flat->get_expand_margin_size(MARGIN_LEFT);
		top = flat->get_expand_margin_size(MARGIN_TOP);
		right = flat->get_expand_margin_size(MARGIN_RIGHT);
		bottom = flat->get_expand_margin_size(MARGIN_BOTTOM);
	}

	// In a view 1024 wide, with a window 300 wide at x = 900 and margins of 10, the position
	// becomes min(900, 724 - 10) = 714. A window 1200 wide gives -186, and the outer MAX then puts
	// it at 10: when it cannot fit, the left and top edges stay visible.
	const int x = gui_int(MAX(left, MIN(float(px), float(int64_t(vw) - w) - right)));
	const int y = gui_int(MAX(top, MIN(float(py), float(int64_t(vh) - h) - bottom)));
	set_global_position(Point2(x, y));
	// A window that cannot be resized is only moved. A resizable one is also cut down to the view
	// less both margins, and never enlarged here.
	if (resizable) {
		set_size(Size2(MIN(float(w), float(gui_int(vw - left - right))), MIN(float(h), float(gui_int(vh - top - bottom)))));
	}
}

void WindowDialog::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_gui_input", &WindowDialog::_gui_input);
	ClassDB::bind_method("set_title", &WindowDialog::set_title);
	ClassDB::bind_method("get_title", &WindowDialog::get_title);
	ClassDB::bind_method("set_resizable", &WindowDialog::set_resizable);
	ClassDB::bind_method("get_resizable", &WindowDialog::get_resizable);
	// The close button and add_cancel connect to this method by its name, so it has to stay bound
	// under this one; the same goes for _ok, _custom_action and _builtin_text_entered below.
	ClassDB::bind_method("_closed", &WindowDialog::_closed);
	ClassDB::bind_method("get_close_button", &WindowDialog::get_close_button);
	const uint32_t intl = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNATIONALIZED;
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "window_title", PROPERTY_HINT_NONE, "", intl), "set_title", "get_title");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "resizable", PROPERTY_HINT_NONE, "", intl), "set_resizable", "get_resizable");
}

// ---- AcceptDialog ----

bool AcceptDialog::swap_ok_cancel = false;

AcceptDialog::AcceptDialog() {
	// The dialog has no parent yet, so these values come from the project theme or the default
	// theme. layout_children reads the margin afresh each time.
	const int margin = get_constant(theme_names.margin, theme_names.dialogs);
	const int button_margin = get_constant(theme_names.button_margin, theme_names.dialogs);

	Label *label = new_object<Label>();
	label_part = label;
	label->set_anchor(MARGIN_RIGHT, ANCHOR_END, true);
	label->set_anchor(MARGIN_BOTTOM, ANCHOR_END, true);
	label->set_margin(MARGIN_LEFT, margin);
	label->set_margin(MARGIN_TOP, margin);
	label->set_margin(MARGIN_RIGHT, -margin);
	label->set_margin(MARGIN_BOTTOM, -(button_margin + 10));
	add_child(label);

	HBoxContainer *button_row = new_object<HBoxContainer>();
	button_row_part = button_row;
	add_child(button_row);
	// Spacers stand at both ends of the row and between buttons, which spreads the buttons evenly.
	// add_button keeps this pattern.
	button_row->add_spacer(false);

	Button *ok_button = new_object<Button>();
	ok_button_part = ok_button;
	ok_button->set_text(tool_tr("OK"));
	button_row->add_child(ok_button);
	button_row->add_spacer(false);

	ok_button->connect("pressed", this, "_ok");

	set_as_toplevel(true);
	hide_on_ok = true;
	set_title(tool_tr("Alert!"));
}

// Reached from the OK button and from a registered line edit. Hiding comes first, so the hook and
// the signal's handlers can show the dialog again without it being hidden after them.
void AcceptDialog::_ok() {
	if (hide_on_ok) {
		hide();
	}
	ok_hook();
	emit_signal("confirmed");
}

void AcceptDialog::_builtin_text_entered(const String &) {
	_ok();
}

// The action text is the one bound in add_button. The signal goes out before the hook, the reverse
// of _ok, and nothing here hides the dialog.
void AcceptDialog::_custom_action(const String &p_action) {
	emit_signal("custom_action", p_action);
	custom_action_hook(p_action);
}

Button *AcceptDialog::get_ok() {
	return ok_button_part.get();
}

Label *AcceptDialog::get_label() {
	return label_part.get();
}

HBoxContainer *AcceptDialog::get_button_row() {
	return button_row_part.get();
}

// The new button belongs to the row; the returned pointer is for further setup and is null when
// the row is gone. With an empty action nothing is connected, and the caller has to connect the
// button itself.
Button *AcceptDialog::add_button(const String &p_text, bool p_right, const String &p_action) {
	HBoxContainer *button_row = button_row_part.get();
	// The buttons live in the row: once a script has freed it there is nowhere to add one.
	ERR_FAIL_NULL_V(button_row, nullptr);
	Button *button = new_object<Button>();
	button->set_text(p_text);
	// From spacer, OK, spacer, a right button gives spacer, OK, spacer, new, spacer. A left one is
	// moved to the front and then gets a spacer before it: spacer, new, spacer, OK, spacer.
	if (p_right) {
		button_row->add_child(button);
		button_row->add_spacer(false);
	} else {
		button_row->add_child(button);
		button_row->move_child(button, 0);
		button_row->add_spacer(true);
	}
	if (!p_action.empty()) {
		Vector<Variant> binds;
		binds.push_back(p_action);
		button->connect("pressed", this, "_custom_action", binds);
	}
	return button;
}

Button *AcceptDialog::add_cancel(const String &p_name) {
	const String text = p_name.empty() ? tool_tr("Cancel") : p_name;
	// The empty action keeps "custom_action" from being sent: the press acts like the window's
	// close button instead. The button goes right of OK if swap_ok_cancel is set, else left.
	Button *button = add_button(text, swap_ok_cancel, String());
	if (button) {
		button->connect("pressed", this, "_closed");
	}
	return button;
}

// Entering text in the given line edit then confirms the dialog like a press of OK. A node of
// another type is ignored without an error, while null is reported.
void AcceptDialog::register_text_enter(Node *p_line_edit) {
	ERR_FAIL_NULL(p_line_edit);
	LineEdit *line = Object::cast_to<LineEdit>(p_line_edit);
	if (line) {
		line->connect("text_entered", this, "_builtin_text_entered");
	}
}

void AcceptDialog::set_text(const String &p_text) {
	if (Label *label = label_part.get()) {
		label->set_text(p_text);
	}
	minimum_size_changed();
	// The label's height sets where the content starts, and a text change that leaves the dialog's
	// size alone brings no resize notification, so the layout is redone here.
	layout_children();
}

String AcceptDialog::get_text() const {
	const Label *label = label_part.get();
	return label ? label->get_text() : String();
}

void AcceptDialog::set_autowrap(bool p_autowrap) {
	if (Label *label = label_part.get()) {
		label->set_autowrap(p_autowrap);
	}
}

bool AcceptDialog::has_autowrap() const {
	const Label *label = label_part.get();
	return label && label->has_autowrap();
}

// Tells the controls that fill the content area from the dialog's own parts and from toplevel
// controls, such as a nested AcceptDialog. layout_children and get_minimum_size both rely on it,
// and on its cast check for their static_cast.
bool AcceptDialog::_is_content_child(const Node *p_child) const {
	const Control *c = Object::cast_to<Control>(p_child);
	return c && !button_row_part.is(c) && !label_part.is(c) && !is_close_button(c) && !c->is_set_as_toplevel();
}

void AcceptDialog::layout_children() {
	const Label *label = label_part.get();
	HBoxContainer *button_row = button_row_part.get();
	// An empty label takes no height, so the content then starts right at the top margin.
	const float lh = !label || label->get_text().empty() ? 0 : label->get_minimum_size().height;
	const int margin = get_constant(theme_names.margin, theme_names.dialogs);
	const Size2 size = get_size();
	const float bh = button_row ? button_row->get_combined_minimum_size().height : 0;

	// For size 300x200, margin 8, label height 20 and row height 24, the content is at (8, 28) and
	// measures 284x132. The row goes to y = 8 + 20 + 132 + 8 = 168 and ends at 192, one margin
	// above the bottom. Several content children all get this same rectangle.
	const Point2 content_position(margin, margin + lh);
	const Size2 content_size(size.x - margin * 2, size.y - margin * 3 - bh - lh);
	// The child count is read again on each pass, since placing a child may run handlers that add
	// or remove children.
	for (int i = 0; i < get_child_count(); i++) {
		Node *child = get_child(i);
		if (!_is_content_child(child)) {
			continue;
		}
		Control *c = static_cast<Control *>(child);
		c->set_position(content_position);
		c->set_size(content_size);
	}
	// Placing the content runs scripts' handlers: the row is asked for again.
	button_row = button_row_part.get();
	if (button_row) {
		button_row->set_position(Point2(margin, margin + lh + content_size.height + margin));
		button_row->set_size(Size2(size.x - margin * 2, bh));
	}
}

Size2 AcceptDialog::get_minimum_size() const {
	const int margin = get_constant(theme_names.margin, theme_names.dialogs);
	const Label *label = label_part.get();
	Size2 minimum = label ? label->get_combined_minimum_size() : Size2();
	for (int i = 0; i < get_child_count(); i++) {
		const Node *child = get_child(i);
		if (!_is_content_child(child)) {
			continue;
		}
		const Size2 s = static_cast<const Control *>(child)->get_combined_minimum_size();
		minimum = Size2(MAX(minimum.x, s.x), MAX(minimum.y, s.y));
	}
	const HBoxContainer *button_row = button_row_part.get();
	const Size2 row = button_row ? button_row->get_combined_minimum_size() : Size2();
	// The wider of the button row and the widest child decides: a row of 150 and content of 200
	// with margin 8 give 216.
	minimum.x = MAX(row.x, minimum.x) + margin * 2;
	minimum.y = minimum.y + row.y + margin * 3;
	// The title and close button must fit as well. Only the base's width matters, as its height is
	// a token 1.
	minimum.x = MAX(minimum.x, WindowDialog::get_minimum_size().x);
	return minimum;
}

void AcceptDialog::post_popup() {
	// The base step clears any old grip; then OK takes the focus, so the keyboard can confirm at
	// once.
	WindowDialog::post_popup();
	if (Button *ok_button = ok_button_part.get()) {
		ok_button->grab_focus();
	}
}

void AcceptDialog::_notification(int p_what) {
	switch (p_what) {
		// The constructor does not place the row or the content, so the first layout happens at
		// ready and later ones follow size changes.
		case NOTIFICATION_READY:
		case NOTIFICATION_RESIZED:
			layout_children();
			break;
		case NOTIFICATION_MODAL_CLOSE:
			// This is a separate path from _closed: it runs cancel_hook, not close_hook.
			cancel_hook();
			break;
		default:
			break;
	}
}

void AcceptDialog::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_ok", &AcceptDialog::_ok);
	ClassDB::bind_method("get_ok", &AcceptDialog::get_ok);
	ClassDB::bind_method("get_label", &AcceptDialog::get_label);
	ClassDB::bind_method("set_hide_on_ok", &AcceptDialog::set_hide_on_ok);
	ClassDB::bind_method("get_hide_on_ok", &AcceptDialog::get_hide_on_ok);
	// The defaults let a script pass just the text: the button then goes left of OK and has no
	// action.
	ClassDB::bind_method("add_button", &AcceptDialog::add_button, false, String());
	ClassDB::bind_method("add_cancel", &AcceptDialog::add_cancel);
	ClassDB::bind_method("_builtin_text_entered", &AcceptDialog::_builtin_text_entered);
	ClassDB::bind_method("register_text_enter", &AcceptDialog::register_text_enter);
	ClassDB::bind_method("_custom_action", &AcceptDialog::_custom_action);
	ClassDB::bind_method("set_text", &AcceptDialog::set_text);
	ClassDB::bind_method("get_text", &AcceptDialog::get_text);
	ClassDB::bind_method("set_autowrap", &AcceptDialog::set_autowrap);
	ClassDB::bind_method("has_autowrap", &AcceptDialog::has_autowrap);

	ClassDB::add_signal(cls, MethodSignature("confirmed"));
	ClassDB::add_signal(cls, MethodSignature("custom_action", PropertyInfo(Variant::STRING, "action")));

	ClassDB::add_property_group(cls, "Dialog", "dialog");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::STRING, "dialog_text", PROPERTY_HINT_MULTILINE_TEXT, "",
					PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNATIONALIZED),
			"set_text", "get_text");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "dialog_hide_on_ok"), "set_hide_on_ok", "get_hide_on_ok");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "dialog_autowrap"), "set_autowrap", "has_autowrap");
}

// ---- ConfirmationDialog ----

ConfirmationDialog::ConfirmationDialog() {
	// The base constructor has already run, so this replaces its title, and the button row that
	// add_cancel needs exists.
	set_title(tool_tr("Please Confirm..."));
	// The empty name gives the translated "Cancel". swap_ok_cancel is read at this moment, so
	// changing it later does not move the button of an existing dialog.
	cancel_button_part = add_cancel(String());
}

Button *ConfirmationDialog::get_cancel() {
	return cancel_button_part.get();
}

void ConfirmationDialog::register_methods() {
	ClassDB::bind_method("get_cancel", &ConfirmationDialog::get_cancel);
}
