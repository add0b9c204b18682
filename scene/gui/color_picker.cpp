/*
 * Edits a colour through child controls and offers a button that opens the same editor in a popup.
 * User input from the sliders, the square, the hue bar, the sample, the presets and the window
 * pick goes through apply_color(), which stores the colour, derives hue, saturation and value
 * unless they were its source, and refreshes the controls once the picker is in the tree. The
 * input handlers emit color_changed themselves, so set_pick_color() changes the colour silently. A
 * refreshing flag keeps the controls' own updates from being read back as edits. Child controls
 * are fetched anew and tested for null, because a script may free them.
 */
#include "scene/gui/color_picker.h"

#include <cmath>

#include "core/class_db.h"
#include "core/image.h"
#include "core/os/input_event.h"
#include "core/translation.h"
#include "scene/gui/check_button.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/separator.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/texture_rect.h"
#include "scene/gui/tool_button.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"

namespace {

// A NIL second argument is dropped, so binds(false) gives one bound argument and binds(0, sv_area)
// gives two. A false value is not NIL and is kept.
Vector<Variant> binds(const Variant &p_a, const Variant &p_b = Variant()) {
	Vector<Variant> list;
	list.push_back(p_a);
	if (p_b.get_type() != Variant::NIL) {
		list.push_back(p_b);
	}
	return list;
}

// Alpha counts too: one NaN or infinity in the four components is enough to fail. set_pick_color()
// and the window pick both rely on this before a colour reaches apply_color().
bool finite(const Color &p_c) {
	return std::isfinite(p_c.r) && std::isfinite(p_c.g) && std::isfinite(p_c.b) && std::isfinite(p_c.a);
}

// Alpha and negative components play no part, and the test is strict: plain white (1, 1, 1) is not
// over-bright, while (1.2, 0, 0) is.
bool overbright(const Color &p_c) {
	return p_c.r > 1 || p_c.g > 1 || p_c.b > 1;
}

// HTML text with alpha only when it says something.
String html_of(const Color &p_c, bool p_alpha) {
	// An opaque colour gets no alpha digits even when p_alpha is set.
	return p_c.to_html(p_alpha && p_c.a < 1);
}

// Whether Color::html reads the text as a colour (it answers opaque black otherwise).
bool html_parses(const String &p_text) {
	// The leading '#' is optional and not counted as a digit: "#fff" and "fff" both have three. An
	// empty text has none and is refused below.
	const int start = (p_text.length() > 0 && p_text[0] == '#') ? 1 : 0;
	const int digits = p_text.length() - start;
	if (digits != 3 && digits != 4 && digits != 6 && digits != 8) {
		return false;
	}
	for (int i = start; i < p_text.length(); i++) {
		const CharType c = p_text[i];
		if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
			return false;
		}
	}
	return true;
}

// A position as a ratio of a length, clamped to 0..1; 0 for an empty length or a position
// that is no number.
float ratio(float p_at, float p_length) {
	// Written as a negated comparison so that a NaN length ends here as well. The position needs
	// its own NaN test because NaN fails ordered comparisons and could slip through the clamp.
	if (!(p_length > 0) || std::isnan(p_at)) {
		return 0.0f;
	}
	// On a length of 200, position 50 gives 0.25, a drag to 250 gives 1 and one to -5 gives 0.
	return CLAMP(p_at, 0.0f, p_length) / p_length;
}

// A truncated index, or -1 when the number names no int.
int truncated_index(double p_value) {
	// The bounds make the cast below well defined, and NaN fails them too. Values between -1 and 0
	// pass and truncate to 0, so -0.5 is index 0 while -1 answers -1.
	if (!(p_value > -1.0 && p_value < 2147483647.0)) {
		return -1;
	}
	return int(p_value);
}

} // namespace

// Construction

ColorPicker::ColorPicker() :
		BoxContainer(true) {
	// The handlers connected below are named by strings and found through the bindings in
	// register_methods(), so renaming one means changing it in both places.
	HBoxContainer *edit_row = new_object<HBoxContainer>();
	add_child(edit_row);
	edit_row->set_v_size_flags(SIZE_EXPAND_FILL);

	Control *sv_area = new_object<Control>();
	sv_area_part = sv_area;
	edit_row->add_child(sv_area);
	sv_area->connect(SceneStringNames::get_singleton()->gui_input, this, "_uv_input");
	sv_area->set_mouse_filter(MOUSE_FILTER_PASS);
	sv_area->set_h_size_flags(SIZE_EXPAND_FILL);
	sv_area->set_v_size_flags(SIZE_EXPAND_FILL);
	sv_area->set_custom_minimum_size(Size2(float(get_constant("sv_width")), float(get_constant("sv_height"))));
	// The bound values arrive in _hsv_draw() as p_which and p_control: 0 selects the square's
	// painting, 1 the hue bar's.
	sv_area->connect(SceneStringNames::get_singleton()->draw, this, "_hsv_draw", binds(0, sv_area));

	Control *hue_bar = new_object<Control>();
	hue_bar_part = hue_bar;
	edit_row->add_child(hue_bar);
	// The bar asks for no height of its own; it fills the row, whose height comes from the square.
	hue_bar->set_custom_minimum_size(Size2(float(get_constant("h_width")), 0));
	hue_bar->set_h_size_flags(SIZE_FILL);
	hue_bar->set_v_size_flags(SIZE_EXPAND_FILL);
	hue_bar->connect(SceneStringNames::get_singleton()->gui_input, this, "_w_input");
	hue_bar->connect(SceneStringNames::get_singleton()->draw, this, "_hsv_draw", binds(1, hue_bar));

	HBoxContainer *sample_row = new_object<HBoxContainer>();
	add_child(sample_row);
	TextureRect *sample_rect = new_object<TextureRect>();
	sample_rect_part = sample_rect;
	sample_row->add_child(sample_rect);
	sample_rect->set_h_size_flags(SIZE_EXPAND_FILL);
	sample_rect->connect(SceneStringNames::get_singleton()->gui_input, this, "_sample_input");
	// No texture is set on the rectangle: its content is what _sample_draw() paints.
	sample_rect->connect(SceneStringNames::get_singleton()->draw, this, "_sample_draw");

	ToolButton *pick_button = new_object<ToolButton>();
	pick_button_part = pick_button;
	sample_row->add_child(pick_button);
	// Toggle mode keeps the button down while a pick is running; hiding the pick overlay releases
	// it, through a connection made in _screen_pick_pressed().
	pick_button->set_toggle_mode(true);
	pick_button->set_tooltip(tool_tr("Pick a color from the editor window."));
	pick_button->connect("pressed", this, "_screen_pick_pressed");

	add_child(new_object<VBoxContainer>());
	add_child(new_object<HSeparator>());

	VBoxContainer *channel_box = new_object<VBoxContainer>();
	add_child(channel_box);
	channel_box->set_h_size_flags(SIZE_EXPAND_FILL);
	// Indices 0 to 2 are the colour channels, whose meaning depends on the mode, and 3 is alpha.
	// The other methods index the three channel arrays the same way.
	for (int i = 0; i < 4; i++) {
		HBoxContainer *row = new_object<HBoxContainer>();
		Label *label = new_object<Label>();
		channel_labels_part[i] = label;
		label->set_custom_minimum_size(Size2(float(get_constant("label_width")), 0));
		label->set_v_size_flags(SIZE_SHRINK_CENTER);
		row->add_child(label);

		HSlider *slider = new_object<HSlider>();
		channel_sliders_part[i] = slider;
		slider->set_v_size_flags(SIZE_SHRINK_CENTER);
		slider->set_focus_mode(FOCUS_NONE);
		row->add_child(slider);

		SpinBox *spin_box = new_object<SpinBox>();
		channel_spin_boxes_part[i] = spin_box;
		// The rest of the class writes and reads just the slider. This sharing carries its range
		// and value to the spin box and brings numbers typed there back, so one value_changed
		// connection serves both.
		slider->share(spin_box);
		row->add_child(spin_box);
		spin_box->get_line_edit()->connect(SceneStringNames::get_singleton()->focus_entered, this, "_focus_enter");
		spin_box->get_line_edit()->connect(SceneStringNames::get_singleton()->focus_exited, this, "_focus_exit");

		// The minimum is the same in the three modes. Step and maximum differ between them and are
		// set in refresh_controls().
		slider->set_min(0);
		slider->set_page(0);
		slider->set_h_size_flags(SIZE_EXPAND_FILL);
		slider->connect("value_changed", this, "_value_changed");
		channel_box->add_child(row);
		// Alpha keeps its name in the three modes, so it is set once here; refresh_mode_controls()
		// renames just the first three labels.
		if (i == 3) {
			label->set_text("A");
		}
	}

	HBoxContainer *mode_row = new_object<HBoxContainer>();
	channel_box->add_child(mode_row);
	CheckButton *hsv_button = new_object<CheckButton>();
	hsv_button_part = hsv_button;
	mode_row->add_child(hsv_button);
	hsv_button->set_text(tool_tr("HSV"));
	hsv_button->connect("toggled", this, "set_hsv_mode");
	CheckButton *raw_button = new_object<CheckButton>();
	raw_button_part = raw_button;
	mode_row->add_child(raw_button);
	raw_button->set_text(tool_tr("Raw"));
	raw_button->connect("toggled", this, "set_raw_mode");

	Button *text_type_button = new_object<Button>();
	text_type_button_part = text_type_button;
	mode_row->add_child(text_type_button);
	text_type_button->set_text("#");
	text_type_button->set_tooltip("");
	text_type_button->set_flat(true);
	// Flat and deaf to the mouse, the button reads as a '#' caption in front of the field.
	text_type_button->set_mouse_filter(MOUSE_FILTER_IGNORE);

	LineEdit *html_edit = new_object<LineEdit>();
	html_edit_part = html_edit;
	mode_row->add_child(html_edit);
	html_edit->set_h_size_flags(SIZE_EXPAND_FILL);
	html_edit->connect("text_entered", this, "_html_entered");
	html_edit->connect(SceneStringNames::get_singleton()->focus_entered, this, "_focus_enter");
	// The text field has its own exit handler because leaving it also applies the typed text,
	// whereas leaving a spin box just clears the selection.
	html_edit->connect(SceneStringNames::get_singleton()->focus_exited, this, "_html_focus_exit");

	refresh_mode_controls();
	// From here on a slider change counts as an edit. The picker is not in a tree yet, so
	// apply_color() below stores the colour and its hue, saturation and value without touching the
	// controls; entering the tree fills them in.
	refreshing = false;
	apply_color(Color(1, 1, 1, 1), true);

	HSeparator *preset_separator = new_object<HSeparator>();
	preset_separator_part = preset_separator;
	add_child(preset_separator);
	HBoxContainer *preset_row = new_object<HBoxContainer>();
	preset_row_part = preset_row;
	preset_row->set_h_size_flags(SIZE_EXPAND_FILL);
	add_child(preset_row);
	TextureRect *preset_rect = new_object<TextureRect>();
	preset_rect_part = preset_rect;
	preset_row->add_child(preset_rect);
	preset_rect->connect(SceneStringNames::get_singleton()->gui_input, this, "_preset_input");
	// The draw signal drives the preset layout as well as the painting, so add_preset() and
	// erase_preset() have no more to do than call update() on this rectangle.
	preset_rect->connect(SceneStringNames::get_singleton()->draw, this, "_update_presets");

	HBoxContainer *add_preset_row = new_object<HBoxContainer>();
	add_preset_row_part = add_preset_row;
	add_preset_row->set_h_size_flags(SIZE_EXPAND_FILL);
	add_child(add_preset_row);
	Button *add_preset_button = new_object<Button>();
	add_preset_button_part = add_preset_button;
	add_preset_row->add_child(add_preset_button);
	add_preset_button->set_tooltip(tool_tr("Add current color as a preset."));
	add_preset_button->connect("pressed", this, "_add_preset_pressed");
}

ColorPicker::~ColorPicker() {}

// The colour and the controls

void ColorPicker::apply_color(const Color &p_color, bool p_update_sliders) {
	color = p_color;
	// hsv_source is the colour that hue, saturation and value currently stand for. Handlers that
	// set those three store their resulting colour there first, so the test leaves them alone.
	// Deriving them again would lose information: a grey has no hue and black has neither hue nor
	// saturation, so dragging to the square's bottom edge would forget the chosen hue.
	if (color != hsv_source) {
		hue = color.get_h();
		value = MAX(color.r, MAX(color.g, color.b));
		const float min = MIN(color.r, MIN(color.g, color.b));
		// For (0.8, 0.4, 0.6) the value is 0.8, the minimum 0.4 and the saturation 0.4 / 0.8 =
		// 0.5. Black has value 0 and would divide by zero, so it takes saturation 0.
		saturation = value != 0.0f ? (value - min) / value : 0.0f;
		hsv_source = color;
	}
	// Outside the tree just the state changes; NOTIFICATION_ENTER_TREE refreshes the controls from
	// it later.
	if (is_inside_tree()) {
		refresh_controls(p_update_sliders);
	}
}

void ColorPicker::set_pick_color(const Color &p_color) {
	// A refused colour leaves the current one untouched. An accepted one emits no color_changed,
	// which lets ColorPickerButton pass its colour in without hearing it back.
	ERR_FAIL_COND_MSG(!finite(p_color), "A picked colour must have finite components.");
	apply_color(p_color, true);
}

// Takes a component already multiplied by 255 and answers the slider maximum for it. Negative
// values and those within the usual range get 255.
double ColorPicker::rgb_slider_max(double p_scaled) {
	if (p_scaled < 255.0) {
		return 255.0;
	}
	// Over-bright components stay reachable: the least 2^k - 1 not below the truncated
	// value (so 256 gives 511, not a maximum under the value), capped at the largest
	// unsigned 32-bit number instead of wrapping.
	if (!(p_scaled < 4294967296.0)) {
		return 4294967295.0;
	}
	// A component of 3 scales to 765; power doubles up to 1024 and the maximum is 1023. Exactly
	// 255 stops at 256 and keeps the maximum of 255. The counter has 64 bits because the largest
	// input accepted here takes it to 2^32, one past what 32 bits hold.
	const uint64_t truncated = uint64_t(p_scaled);
	uint64_t power = 1;
	while (power <= truncated) {
		power <<= 1;
	}
	return double(MIN(power - 1, uint64_t(4294967295u)));
}

// Copies the picker's state into its controls. p_update_sliders is false when a slider was the
// source of the change, so that its range and value are not rewritten under the user's hand.
void ColorPicker::refresh_controls(bool p_update_sliders) {
	Control *sv_area = sv_area_part.get();
	Control *hue_bar = hue_bar_part.get();
	TextureRect *sample_rect = sample_rect_part.get();
	Button *text_type_button = text_type_button_part.get();
	LineEdit *html_edit = html_edit_part.get();
	// Changing a slider's maximum or value can emit value_changed. Without this flag
	// _value_changed() would read sliders that are half updated and write the mixture back into
	// the colour.
	refreshing = true;
	if (p_update_sliders) {
		const float components[4] = { color.r, color.g, color.b, color.a };
		for (int i = 0; i < 4; i++) {
			// A channel whose slider a script freed keeps the colour's component.
			HSlider *slider = channel_sliders_part[i].get();
			if (!slider) {
				continue;
			}
			double max;
			double slider_value;
			if (hsv_mode) {
				// Hue is shown in degrees, saturation and value in percent, alpha in 0 to 255. Hue
				// 0.25 shows as 90. A hue of 1, the foot of the bar, scales to 360 and stops at
				// the slider's 359.
				static const double maxima[4] = { 359, 100, 100, 255 };
				const double values[4] = { hue * 360.0, saturation * 100.0, value * 100.0, color.a * 255.0 };
				slider->set_step(1);
				max = maxima[i];
				slider_value = values[i];
			} else if (raw_mode) {
				// Raw mode shows the components unscaled in steps of 0.01. Colour channels may go
				// up to 100 for over-bright colours, alpha just to 1.
				slider->set_step(0.01);
				max = i == 3 ? 1 : 100;
				slider_value = components[i];
			} else {
				slider->set_step(1);
				// A component of 0.2 shows as 51. One of 2 gives 510, for which rgb_slider_max()
				// answers 511.
				slider_value = double(components[i]) * 255.0;
				max = rgb_slider_max(slider_value);
			}
			// The maximum has to come before the value: a slider still limited to 255 would cut an
			// incoming 510 down.
			slider->set_max(max);
			slider->set_value(slider_value);
		}
	}

	// The constructor form can express components outside 0 to 1, so its text is written whatever
	// the colour; the hexadecimal text below is written just for colours in range.
	if (text_as_constructor) {
		String text = "Color(" + String::from_real(color.r) + ", " + String::from_real(color.g) + ", " + String::from_real(color.b);
		text += (edit_alpha && color.a < 1) ? ", " + String::from_real(color.a) + ")" : String(")");
		if (html_edit) {
			html_edit->set_text(text);
		}
	}

	// Two hexadecimal digits cannot hold a component above 1 or below 0, so the field and its
	// caption are hidden for such colours. _html_entered() ignores a hidden field, which keeps its
	// outdated text from being applied.
	if (color.r > 1 || color.g > 1 || color.b > 1 || color.r < 0 || color.g < 0 || color.b < 0) {
		if (text_type_button) {
			text_type_button->hide();
		}
		if (html_edit) {
			html_edit->hide();
		}
	} else {
		if (!text_as_constructor) {
			if (html_edit) {
				html_edit->set_text(html_of(color, edit_alpha));
			}
		}
		if (text_type_button) {
			text_type_button->show();
		}
		if (html_edit) {
			html_edit->show();
		}
	}

	// These three are painted by draw handlers from the stored colour, hue, saturation and value,
	// so a change shows after a redraw is requested.
	if (sample_rect) {
		sample_rect->update();
	}
	if (sv_area) {
		sv_area->update();
	}
	if (hue_bar) {
		hue_bar->update();
	}
	refreshing = false;
}

void ColorPicker::refresh_mode_controls() {
	CheckButton *hsv_button = hsv_button_part.get();
	CheckButton *raw_button = raw_button_part.get();
	static const char *const hsv_names[3] = { "H", "S", "V" };
	static const char *const rgb_names[3] = { "R", "G", "B" };
	// Handles names, availability and visibility; ranges and values belong to refresh_controls().
	// A change of mode therefore needs both calls.
	for (int i = 0; i < 3; i++) {
		if (Label *label = channel_labels_part[i].get()) {
			label->set_text(hsv_mode ? hsv_names[i] : rgb_names[i]);
		}
	}
	// The two modes exclude each other. Disabling the other button mirrors the early returns in
	// set_hsv_mode() and set_raw_mode(), so a user cannot toggle a button whose setter would
	// refuse.
	if (raw_button) {
		raw_button->set_disabled(hsv_mode);
	}
	if (hsv_button) {
		hsv_button->set_disabled(raw_mode);
	}
	// The alpha controls are hidden, not removed: the slider at index 3 still holds the alpha and
	// _value_changed() goes on reading it.
	if (HSlider *slider = channel_sliders_part[3].get()) {
		slider->set_visible(edit_alpha);
	}
	if (SpinBox *spin_box = channel_spin_boxes_part[3].get()) {
		spin_box->set_visible(edit_alpha);
	}
	if (Label *label = channel_labels_part[3].get()) {
		label->set_visible(edit_alpha);
	}
}

// Setters

void ColorPicker::set_hsv_mode(bool p_enabled) {
	CheckButton *hsv_button = hsv_button_part.get();
	// A request made while raw mode is on is dropped, not queued: raw mode has to be switched off
	// first.
	if (hsv_mode == p_enabled || raw_mode) {
		return;
	}
	// Stored before the button is touched. set_pressed() may emit toggled, which calls this setter
	// again; the early return then sees the mode already set and ends the recursion.
	hsv_mode = p_enabled;
	// After a click the button already has the new state. This brings it along when the mode was
	// set from code.
	if (hsv_button && hsv_button->is_pressed() != p_enabled) {
		hsv_button->set_pressed(p_enabled);
	}
	if (is_inside_tree()) {
		refresh_mode_controls();
		refresh_controls(true);
	}
}

void ColorPicker::set_raw_mode(bool p_enabled) {
	CheckButton *raw_button = raw_button_part.get();
	// Mirrors set_hsv_mode(): refused while HSV mode is on, and the mode is stored before the
	// button is pressed so that the nested call returns at once.
	if (raw_mode == p_enabled || hsv_mode) {
		return;
	}
	raw_mode = p_enabled;
	if (raw_button && raw_button->is_pressed() != p_enabled) {
		raw_button->set_pressed(p_enabled);
	}
	if (is_inside_tree()) {
		refresh_mode_controls();
		refresh_controls(true);
	}
}

void ColorPicker::set_edit_alpha(bool p_enabled) {
	TextureRect *sample_rect = sample_rect_part.get();
	edit_alpha = p_enabled;
	// The alpha controls are shown or hidden even outside the tree, while values and text wait for
	// it. The colour's own alpha is not changed by switching its editing off.
	refresh_mode_controls();
	if (is_inside_tree()) {
		refresh_controls(true);
		if (sample_rect) {
			sample_rect->update();
		}
	}
}

void ColorPicker::set_presets_enabled(bool p_enabled) {
	Button *add_preset_button = add_preset_button_part.get();
	// Besides the add button this governs removal by right click in _preset_input(). Choosing a
	// preset with the left button stays possible.
	presets_enabled = p_enabled;
	if (add_preset_button) {
		add_preset_button->set_disabled(!p_enabled);
		// A disabled button is also taken out of focus, so keyboard navigation does not stop on
		// it.
		add_preset_button->set_focus_mode(p_enabled ? FOCUS_ALL : FOCUS_NONE);
	}
}

void ColorPicker::set_presets_visible(bool p_visible) {
	HBoxContainer *preset_row = preset_row_part.get();
	HBoxContainer *add_preset_row = add_preset_row_part.get();
	HSeparator *preset_separator = preset_separator_part.get();
	// Hides the controls and leaves the list alone: add_preset(), erase_preset() and get_presets()
	// work the same while the presets are hidden.
	presets_visible = p_visible;
	if (preset_separator) {
		preset_separator->set_visible(p_visible);
	}
	if (preset_row) {
		preset_row->set_visible(p_visible);
	}
	if (add_preset_row) {
		add_preset_row->set_visible(p_visible);
	}
}

// Channels and text

void ColorPicker::_value_changed(double p_value) {
	(void)p_value;
	// Set while refresh_controls() writes the sliders; what arrives then is the picker's own value
	// coming back.
	if (refreshing) {
		return;
	}
	// A channel whose slider a script freed keeps its value.
	const auto read = [this](int p_i, float p_keep, double p_scale) {
		// A freed slider hands back the component passed as p_keep. Otherwise the shown number is
		// scaled down: 180 on the hue slider over 360 gives 0.5.
		const HSlider *slider = channel_sliders_part[p_i].get();
		return slider ? float(slider->get_value() / p_scale) : p_keep;
	};
	if (hsv_mode) {
		hue = read(0, hue, 360.0);
		saturation = read(1, saturation, 100.0);
		value = read(2, value, 100.0);
		color.set_hsv(hue, saturation, value, read(3, color.a, 255.0));
		// Marks the three values just read as the source of this colour, so apply_color() does not
		// derive them again. With the value slider at 0 the colour is black, yet hue and
		// saturation survive and return when the value is raised.
		hsv_source = color;
	} else {
		// Raw sliders hold the component itself, the others 255 times it: 51 reads back as 0.2.
		const double d = raw_mode ? 1.0 : 255.0;
		float *components[4] = { &color.r, &color.g, &color.b, &color.a };
		for (int i = 0; i < 4; i++) {
			*components[i] = read(i, *components[i], d);
		}
	}
	// The sliders are the source here, so just the text, the square, the bar and the sample are
	// refreshed.
	apply_color(color, false);
	emit_signal("color_changed", color);
}

void ColorPicker::_html_entered(const String &p_text) {
	LineEdit *html_edit = html_edit_part.get();
	// Also reached from _html_focus_exit(), so the state of the field is checked here and not by
	// the callers. Constructor text is for display and is not parsed back.
	if (refreshing || text_as_constructor || !html_edit || !html_edit->is_visible()) {
		return;
	}
	if (!html_parses(p_text)) {
		// What was typed is no colour: the colour stays and the field shows it again.
		if (html_edit) {
			html_edit->set_text(html_of(color, edit_alpha));
		}
		return;
	}
	// Eight typed digits would bring their own alpha. With alpha editing off the old one is put
	// back, so "ff000080" changes the colour to red and leaves its transparency as it was.
	const float alpha = color.a;
	color = Color::html(p_text);
	if (!edit_alpha) {
		color.a = alpha;
	}
	if (is_inside_tree()) {
		apply_color(color, true);
		emit_signal("color_changed", color);
	}
}

void ColorPicker::_text_type_toggled() {
	Button *text_type_button = text_type_button_part.get();
	LineEdit *html_edit = html_edit_part.get();
	text_as_constructor = !text_as_constructor;
	if (text_as_constructor) {
		if (text_type_button) {
			text_type_button->set_text("");
			// The icon belongs to an editor theme type that need not exist where the picker runs;
			// without it the button is left blank.
			text_type_button->set_button_icon(has_icon("Script", "EditorIcons") ? get_icon("Script", "EditorIcons") : Ref<Texture>());
		}
		if (html_edit) {
			// Read-only to match _html_entered(), which ignores the field in this form.
			html_edit->set_editable(false);
		}
	} else {
		if (text_type_button) {
			text_type_button->set_text("#");
			text_type_button->set_button_icon(Ref<Texture>());
		}
		if (html_edit) {
			html_edit->set_editable(true);
		}
	}
	// Rewrites the field in the form just chosen.
	refresh_controls(true);
}

void ColorPicker::_focus_enter() {
	LineEdit *html_edit = html_edit_part.get();
	// The text field and the four spin boxes share this handler, and the signal does not say which
	// of them got the focus, so each is asked. The focused one has its text selected for
	// overtyping and the others lose their selection.
	const bool html_focused = html_edit && html_edit->has_focus();
	if (html_focused) {
		html_edit->select_all();
	} else if (html_edit && html_edit->is_selecting_enabled()) {
		html_edit->deselect();
	}
	for (const NodePart<SpinBox> &part : channel_spin_boxes_part) {
		const SpinBox *spin_box = part.get();
		LineEdit *line = spin_box ? spin_box->get_line_edit() : nullptr;
		if (!line) {
			continue;
		}
		if (line->has_focus() && !html_focused) {
			line->select_all();
		} else if (line->is_selecting_enabled()) {
			line->deselect();
		}
	}
}

void ColorPicker::_focus_exit() {
	LineEdit *html_edit = html_edit_part.get();
	for (const NodePart<SpinBox> &part : channel_spin_boxes_part) {
		const SpinBox *spin_box = part.get();
		LineEdit *line = spin_box ? spin_box->get_line_edit() : nullptr;
		if (!line) {
			continue;
		}
		// Opening a line's context menu takes the focus away from it, but commands such as copy
		// work on the selection, so a line whose menu is open keeps it.
		const PopupMenu *menu = line->get_menu();
		if (!(menu && menu->is_visible()) && line->is_selecting_enabled()) {
			line->deselect();
		}
	}
	// No menu test is needed for the text field's own exit: _html_focus_exit() returns before
	// calling this while that menu is open.
	if (html_edit && html_edit->is_selecting_enabled()) {
		html_edit->deselect();
	}
}

void ColorPicker::_html_focus_exit() {
	LineEdit *html_edit = html_edit_part.get();
	if (!html_edit) {
		// With the text field gone there is no text to apply, but the spin boxes are still
		// cleared.
		_focus_exit();
		return;
	}
	const PopupMenu *menu = html_edit->get_menu();
	// The focus went to the field's own menu, so editing is not over: a half-typed text is neither
	// applied nor reset, and the selection stays for the menu's commands.
	if (menu && menu->is_visible()) {
		return;
	}
	// The same path as pressing Enter, so text that is no colour is replaced by the current one.
	_html_entered(html_edit->get_text());
	_focus_exit();
}

// The square, the bar and the sample

void ColorPicker::_apply_hsv_pick() {
	// Builds the colour from the picked hue, saturation and value and keeps its alpha. Recording
	// it in hsv_source before apply_color() is what preserves the hue when the pick lands on grey
	// or black.
	color.set_hsv(hue, saturation, value, color.a);
	hsv_source = color;
	apply_color(color, true);
	refresh_controls(true);
}

// A left press starts a drag, motion counts just during one, and the release ends it. Saturation
// grows to the right and value upwards: in a square of 200 by 100, a press at (50, 25) gives
// saturation 0.25 and value 0.75. Positions outside are held at the edge by ratio(), so a drag may
// leave the square.
void ColorPicker::_uv_input(const Ref<InputEvent> &p_event) {
	Control *sv_area = sv_area_part.get();
	if (p_event.is_null() || !sv_area) {
		return;
	}
	const Size2 size = sv_area->get_size();
	if (const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		if (b->is_pressed() && b->get_button_index() == BUTTON_LEFT) {
			dragging = true;
			saturation = ratio(b->get_position().x, size.x);
			value = 1.0f - ratio(b->get_position().y, size.y);
			_apply_hsv_pick();
			if (!deferred_mode) {
				emit_signal("color_changed", color);
			}
		} else {
			// In deferred mode the presses and motions above updated the picker without a signal;
			// listeners get the final colour once, on release.
			if (deferred_mode && !b->is_pressed() && b->get_button_index() == BUTTON_LEFT) {
				emit_signal("color_changed", color);
			}
			dragging = false;
		}
	} else if (const InputEventMouseMotion *m = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		if (!dragging) {
			return;
		}
		saturation = ratio(m->get_position().x, size.x);
		value = 1.0f - ratio(m->get_position().y, size.y);
		_apply_hsv_pick();
		if (!deferred_mode) {
			emit_signal("color_changed", color);
		}
	}
}

// Hue runs from 0 at the top to 1 at the bottom: y = 50 on a bar 200 high gives 0.25, or 90
// degrees. The dragging flag is shared with the square.
void ColorPicker::_w_input(const Ref<InputEvent> &p_event) {
	Control *hue_bar = hue_bar_part.get();
	if (p_event.is_null() || !hue_bar) {
		return;
	}
	const float height = hue_bar->get_size().y;
	if (const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		const bool left = b->get_button_index() == BUTTON_LEFT;
		if (b->is_pressed() && left) {
			dragging = true;
			hue = ratio(b->get_position().y, height);
		} else {
			dragging = false;
		}
		_apply_hsv_pick();
		// Deferred mode holds the signal back until the left button is released.
		if (!deferred_mode || (left && !b->is_pressed())) {
			emit_signal("color_changed", color);
		}
	} else if (const InputEventMouseMotion *m = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		if (!dragging) {
			return;
		}
		hue = ratio(m->get_position().y, height);
		_apply_hsv_pick();
		if (!deferred_mode) {
			emit_signal("color_changed", color);
		}
	}
}

void ColorPicker::_hsv_draw(int p_which, Control *p_control) {
	if (!p_control) {
		return;
	}
	const Size2 size = p_control->get_size();
	const float w = size.x;
	const float h = size.y;
	Color pure;
	pure.set_hsv(hue, 1, 1);
	// Drawn as the marker on the hue bar, where it contrasts with the hue beneath it.
	const Color inverse_pure(1 - pure.r, 1 - pure.g, 1 - pure.b, 1);
	if (p_which == 0) {
		// The corners run from the top left clockwise, and both colour lists follow that order.
		// This first layer fades from white at the top to black at the bottom.
		Vector<Point2> points;
		points.push_back(Point2(0, 0));
		points.push_back(Point2(w, 0));
		points.push_back(Point2(w, h));
		points.push_back(Point2(0, h));
		Vector<Color> colors;
		colors.push_back(Color(1, 1, 1, 1));
		colors.push_back(Color(1, 1, 1, 1));
		colors.push_back(Color(0, 0, 0, 1));
		colors.push_back(Color(0, 0, 0, 1));
		p_control->draw_polygon(points, colors);
		// The second layer is clear along the left edge and solid along the right, from the pure
		// hue at the top to black at the bottom. Blended over the first, it makes saturation grow
		// to the right and value upwards, matching the mapping in _uv_input(). The first layer has
		// to be drawn before it.
		Vector<Color> tinted;
		tinted.push_back(Color(pure.r, pure.g, pure.b, 0));
		tinted.push_back(Color(pure.r, pure.g, pure.b, 1));
		tinted.push_back(Color(0, 0, 0, 1));
		tinted.push_back(Color(0, 0, 0, 0));
		p_control->draw_polygon(points, tinted);

		// Reverses the mapping in _uv_input(): with a size of 200 by 100, saturation 0.25 and
		// value 0.75 put the cross at (50, 25). A value above 1 makes the y negative, and the
		// clamp keeps the line on the top edge.
		const int x = CLAMP(truncated_index(w * saturation), 0, gui_int(w));
		const int y = CLAMP(truncated_index(h - h * value), 0, gui_int(h));
		const Color inverse(1 - color.r, 1 - color.g, 1 - color.b, 1);
		p_control->draw_line(Point2(x, 0), Point2(x, h), inverse, 1, false);
		p_control->draw_line(Point2(0, y), Point2(w, y), inverse, 1, false);
		p_control->draw_line(Point2(x, y), Point2(x, y), Color(1, 1, 1, 1), 2, false);
	} else if (p_which == 1) {
		p_control->draw_texture_rect(get_icon("color_hue", "ColorPicker"), Rect2(0, 0, w, h), false);
		// Reverses the mapping in _w_input(): hue 0.25 on a height of 200 gives 200 - 150 = 50.
		const int y = truncated_index(double(h) - double(h) * (1.0 - double(hue)));
		p_control->draw_line(Point2(0, y), Point2(w, y), inverse_pure, 1);
	}
}

// The previous colour has the left half. The current one has the right half when the previous is
// shown and the full width otherwise: at 200 wide, 0 to 100 and 100 to 200. _sample_draw() and
// _sample_input() both use this, so the area that reacts to clicks is the one painted.
Rect2 ColorPicker::_sample_current_rect(bool p_previous) const {
	Control *sv_area = sv_area_part.get();
	TextureRect *sample_rect = sample_rect_part.get();
	const Size2 sample_size = sample_rect ? sample_rect->get_size() : Size2();
	const float h = float(0.95 * double(sample_size.y));
	// The sample spans the square's width, or its own once a script freed the square.
	const float width = sv_area ? sv_area->get_size().x : sample_size.x;
	if (p_previous) {
		return Rect2(0, 0, width / 2, h);
	}
	return show_previous_color ? Rect2(width / 2, 0, width / 2, h) : Rect2(0, 0, width, h);
}

void ColorPicker::_sample_draw() {
	Control *sv_area = sv_area_part.get();
	TextureRect *sample_rect = sample_rect_part.get();
	if (!sample_rect) {
		return;
	}
	const Ref<Texture> checkers = get_icon("preset_bg", "ColorPicker");
	const Ref<Texture> indicator = get_icon("overbright_indicator", "ColorPicker");
	const float half = (sv_area ? sv_area->get_size().x : sample_rect->get_size().x) / 2;
	if (show_previous_color) {
		const Rect2 previous = _sample_current_rect(true);
		// The tiled checkers go down first and just for translucent colours, so that they show
		// through the colour drawn over them. The over-bright mark comes last, on top of both.
		if (previous_color.a < 1) {
			if (sample_rect) {
				sample_rect->draw_texture_rect(checkers, previous, true);
			}
		}
		if (sample_rect) {
			sample_rect->draw_rect(previous, previous_color);
		}
		if (overbright(previous_color)) {
			if (sample_rect) {
				sample_rect->draw_texture(indicator, Point2());
			}
		}
	}
	const Rect2 current = _sample_current_rect(false);
	if (color.a < 1) {
		if (sample_rect) {
			sample_rect->draw_texture_rect(checkers, current, true);
		}
	}
	if (sample_rect) {
		sample_rect->draw_rect(current, color);
	}
	if (overbright(color)) {
		if (sample_rect) {
			sample_rect->draw_texture(indicator, Point2(half, 0));
		}
	}
}

// A left press on the previous colour's half restores that colour and reports it. When no previous
// colour is shown that half belongs to the current one, so the click is ignored.
void ColorPicker::_sample_input(const Ref<InputEvent> &p_event) {
	const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr());
	if (!b || !b->is_pressed() || b->get_button_index() != BUTTON_LEFT || !show_previous_color) {
		return;
	}
	if (_sample_current_rect(true).has_point(b->get_position())) {
		apply_color(previous_color, true);
		emit_signal("color_changed", color);
	}
}

// Presets

void ColorPicker::add_preset(const Color &p_color) {
	TextureRect *preset_rect = preset_rect_part.get();
	// A colour already in the list moves to its end instead of appearing twice: adding A to A, B
	// leaves B, A.
	const int found = presets.find(p_color);
	if (found >= 0) {
		presets.remove(found);
	}
	presets.push_back(p_color);
	if (preset_rect) {
		preset_rect->update();
	}
}

// A colour that is not in the list is ignored. No signal is sent from here: preset_removed is
// emitted by the right click in _preset_input(), so removal from code is silent.
void ColorPicker::erase_preset(const Color &p_color) {
	TextureRect *preset_rect = preset_rect_part.get();
	const int found = presets.find(p_color);
	if (found >= 0) {
		presets.remove(found);
		if (preset_rect) {
			preset_rect->update();
		}
	}
}

// The list is built for this call, oldest preset first, so changing it does not change the
// presets.
PoolVector<Color> ColorPicker::get_presets() const {
	PoolVector<Color> list;
	for (int i = 0; i < presets.size(); i++) {
		list.push_back(presets[i]);
	}
	return list;
}

void ColorPicker::_add_preset_pressed() {
	// The signal is sent here and not in add_preset(), so it reports the user's additions and not
	// those made by code. It is also sent when the colour was already there and just moved.
	add_preset(color);
	emit_signal("preset_added", color);
}

void ColorPicker::_update_presets() {
	TextureRect *preset_rect = preset_rect_part.get();
	HBoxContainer *preset_row = preset_row_part.get();
	Button *add_preset_button = add_preset_button_part.get();
	// Read again by _preset_input(): painting and hit testing have to agree on the number of
	// columns.
	preset_columns = 10;
	// The presets are drawn in their rectangle, in cells the size of the add button.
	if (!preset_rect || !add_preset_button) {
		return;
	}
	const Size2 cell = add_preset_button->get_size();
	const int n = presets.size();
	// Twelve presets in cells of 20 by 20 take min(240, 200) = 200 in width and 20 * ceil(1.2) =
	// 40 in height. With no presets both are 0.
	const Size2 grid(MIN(n * cell.x, preset_columns * cell.x), cell.y * std::ceil(n / float(preset_columns)));
	// Runs inside a draw handler, so the size is set just when it differs: a new minimum size can
	// cause another layout and draw, and the equality ends that cycle.
	if (preset_rect->get_custom_minimum_size() != grid) {
		preset_rect->set_custom_minimum_size(grid);
	}
	if (preset_row && preset_row->get_custom_minimum_size() != grid) {
		preset_row->set_custom_minimum_size(grid);
	}
	preset_rect->draw_rect(Rect2(Point2(), grid), Color(1, 1, 1, 0));
	for (int i = 0; i < n; i++) {
		// Presets fill row by row: with ten columns, index 11 is column 1 of row 1, at (20, 20)
		// for cells of 20.
		const Point2 at(gui_int((i % preset_columns) * cell.x), gui_int(std::floor(i / preset_columns) * cell.y));
		preset_rect->draw_rect(Rect2(at, cell), presets[i]);
	}
	// The grid may have grown or shrunk by a row, and a popup around the picker has to follow.
	_fit_parent_popup();
}

void ColorPicker::_preset_input(const Ref<InputEvent> &p_event) {
	TextureRect *preset_rect = preset_rect_part.get();
	Button *add_preset_button = add_preset_button_part.get();
	if (p_event.is_null() || !preset_rect || !add_preset_button) {
		return;
	}
	const int n = presets.size();
	const Size2 area = preset_rect->get_size();
	if (const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		if (!b->is_pressed()) {
			return;
		}
		const Point2 at = b->get_position();
		if (b->get_button_index() == BUTTON_LEFT) {
			if (n == 0) {
				return;
			}
			const Size2 cell = add_preset_button->get_size();
			int index = 0;
			// Keeps the last preset whose top left corner lies above and to the left of the click.
			// As the cells run row by row, that is the cell under the cursor: with twelve presets
			// in cells of 20, a click at (30, 25) matches 0, 1, 10 and 11 and chooses 11.
			for (int i = 0; i < n; i++) {
				const float x = gui_int((i % preset_columns) * cell.x);
				const float y = gui_int(std::floor(i / preset_columns) * cell.y);
				if (x < at.x && at.x < x + area.x && y < at.y && at.y < y + area.y) {
					index = i;
				}
			}
			apply_color(presets[index], true);
			refresh_controls(true);
			emit_signal("color_changed", color);
		} else if (b->get_button_index() == BUTTON_RIGHT && presets_enabled && n > 0 && area.x > 0) {
			const int index = truncated_index(double(at.x) / (double(area.x) / n));
			if (index >= 0 && index < n) {
				// Copied before the removal, because the signal still has to name the colour after
				// it has left the list.
				const Color erased = presets[index];
				erase_preset(erased);
				emit_signal("preset_removed", erased);
				if (add_preset_button) {
					add_preset_button->show();
				}
			}
		}
	} else if (const InputEventMouseMotion *m = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		int index = truncated_index(double(n) * m->get_position().x);
		if (index >= 0 && area.x != 0) {
			index = truncated_index(index / double(area.x));
		}
		if (index >= 0 && index < n) {
			// The text is translated with its placeholder still in it, so a single translation
			// serves whichever colour is filled in afterwards.
			const String text = tool_tr("Color: #%s\nLMB: Set color\nRMB: Remove preset");
			if (preset_rect) {
				preset_rect->set_tooltip(text.replace("%s", html_of(presets[index], true)));
			}
		}
	}
}

// Picking from the window

void ColorPicker::_screen_pick_pressed() {
	Control *pick_overlay = pick_overlay_part.get();
	ToolButton *pick_button = pick_button_part.get();
	if (!is_inside_tree()) {
		return;
	}
	Viewport *root = get_tree()->get_root();
	// Made on the first pick, and again when a script freed the one made before.
	if (!pick_overlay) {
		pick_overlay = new_object<Control>();
		pick_overlay_part = pick_overlay;
		root->add_child(pick_overlay);
		// Spread over the whole window and above the other controls, the overlay receives the
		// mouse wherever it goes, which is what lets _screen_input() follow it.
		pick_overlay->set_as_toplevel(true);
		pick_overlay->set_anchors_and_margins_preset(PRESET_WIDE);
		pick_overlay->set_default_cursor_shape(CURSOR_POINTING_HAND);
		pick_overlay->connect(SceneStringNames::get_singleton()->gui_input, this, "_screen_input");
		if (pick_button) {
			Array hide_binds;
			hide_binds.push_back(false);
			// The bound false goes to set_pressed(), so the button is released however the overlay
			// comes to be hidden. The connection belongs to the overlay's creation, so later picks
			// with the same overlay do not repeat it.
			pick_overlay->call_deferred("connect", "hide", pick_button, "set_pressed", hide_binds);
		}
	}
	// Repeated for each pick, since other nodes may have been added above the overlay in the
	// meantime.
	pick_overlay->raise();
	pick_overlay->show_modal();
}

// Answers false, leaving r_color untouched, for an absent or empty image and for points outside
// the visible rectangle or the image.
bool ColorPicker::sample_window_pixel(const Ref<Image> &p_image, const Rect2 &p_visible, const Point2 &p_at, Color *r_color) {
	if (p_image.is_null() || p_image->is_empty() || !p_visible.has_point(p_at)) {
		return false;
	}
	// The rows run bottom-up: the top row of the rectangle is the image's last.
	const int x = truncated_index(p_at.x - p_visible.position.x);
	// In a rectangle 50 high at the origin, y = 0 reads row 49 and y = 49 reads row 0. A
	// fractional y of 49.5 gives -0.5, which still truncates to row 0.
	const int row = truncated_index(p_visible.size.y - 1 - (p_at.y - p_visible.position.y));
	// The image need not be as large as the visible rectangle, so being inside the rectangle does
	// not prove that the pixel exists.
	if (x < 0 || row < 0 || x >= p_image->get_width() || row >= p_image->get_height()) {
		return false;
	}
	// Pixels may be read just between lock() and unlock(), hence no return between the two.
	p_image->lock();
	*r_color = p_image->get_pixel(x, row);
	p_image->unlock();
	return true;
}

void ColorPicker::_screen_input(const Ref<InputEvent> &p_event) {
	Control *pick_overlay = pick_overlay_part.get();
	if (p_event.is_null() || !is_inside_tree()) {
		return;
	}
	if (const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		// Motion has already applied the pixel under the cursor, so the release just reports the
		// colour and closes the overlay, which also releases the pick button.
		if (b->get_button_index() == BUTTON_LEFT && !b->is_pressed()) {
			emit_signal("color_changed", color);
			if (pick_overlay) {
				pick_overlay->hide();
			}
		}
	} else if (const InputEventMouseMotion *m = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		Viewport *root = get_tree()->get_root();
		const Ref<ViewportTexture> texture = root->get_texture();
		Color picked;
		// apply_color() does not check its input, so a sampled pixel with a NaN or infinite
		// component is dropped here and the last good colour stays.
		if (texture.is_valid() && sample_window_pixel(texture->get_data(), root->get_visible_rect(), m->get_global_position(), &picked) &&
				finite(picked)) {
			apply_color(picked, true);
		}
	}
}

// Notifications

void ColorPicker::_update_icons() {
	// The icons come from the theme, so this runs on entering the tree and again when the theme
	// changes.
	Button *add_preset_button = add_preset_button_part.get();
	ToolButton *pick_button = pick_button_part.get();
	if (pick_button) {
		pick_button->set_button_icon(get_icon("screen_picker", "ColorPicker"));
	}
	if (add_preset_button) {
		add_preset_button->set_button_icon(get_icon("add_preset", "ColorPicker"));
	}
}

// Does nothing unless the direct parent is a popup. The margin counts on both sides: a constant of
// 4 adds 8 to the width and to the height.
void ColorPicker::_fit_parent_popup() {
	if (Popup *popup = Object::cast_to<Popup>(get_parent())) {
		const float margin = float(get_constant("margin"));
		popup->set_size(get_combined_minimum_size() + Size2(margin * 2, margin * 2));
	}
}

void ColorPicker::_notification(int p_what) {
	Control *pick_overlay = pick_overlay_part.get();
	switch (p_what) {
		// Catches up with what the setters and apply_color() left undone while the picker was
		// outside a tree.
		case NOTIFICATION_ENTER_TREE:
			_update_icons();
			refresh_mode_controls();
			refresh_controls(true);
			break;
		case NOTIFICATION_PARENTED: {
			// Set rather than added: moving the picker to another parent keeps its margins.
			const float margin = float(get_constant("margin"));
			for (int i = 0; i < 4; i++) {
				set_margin(Margin(i), margin);
			}
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			_fit_parent_popup();
			break;
		case NOTIFICATION_THEME_CHANGED:
			_update_icons();
			refresh_mode_controls();
			break;
		case NOTIFICATION_WM_QUIT_REQUEST:
			if (pick_overlay && pick_overlay->is_visible()) {
				pick_overlay->hide();
			}
			break;
		default:
			break;
	}
}

void ColorPicker::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_pick_color", &ColorPicker::set_pick_color);
	ClassDB::bind_method("get_pick_color", &ColorPicker::get_pick_color);
	ClassDB::bind_method("set_hsv_mode", &ColorPicker::set_hsv_mode);
	ClassDB::bind_method("is_hsv_mode", &ColorPicker::is_hsv_mode);
	ClassDB::bind_method("set_raw_mode", &ColorPicker::set_raw_mode);
	ClassDB::bind_method("is_raw_mode", &ColorPicker::is_raw_mode);
	ClassDB::bind_method("set_deferred_mode", &ColorPicker::set_deferred_mode);
	ClassDB::bind_method("is_deferred_mode", &ColorPicker::is_deferred_mode);
	ClassDB::bind_method("set_edit_alpha", &ColorPicker::set_edit_alpha);
	ClassDB::bind_method("is_editing_alpha", &ColorPicker::is_editing_alpha);
	ClassDB::bind_method("set_presets_enabled", &ColorPicker::set_presets_enabled);
	ClassDB::bind_method("are_presets_enabled", &ColorPicker::are_presets_enabled);
	ClassDB::bind_method("set_presets_visible", &ColorPicker::set_presets_visible);
	ClassDB::bind_method("are_presets_visible", &ColorPicker::are_presets_visible);
	ClassDB::bind_method("add_preset", &ColorPicker::add_preset);
	ClassDB::bind_method("erase_preset", &ColorPicker::erase_preset);
	ClassDB::bind_method("get_presets", &ColorPicker::get_presets);
	// Signals reach their handlers by name, so the handlers given to connect() in this class are
	// bound along with the public methods.
	ClassDB::bind_method("_value_changed", &ColorPicker::_value_changed);
	ClassDB::bind_method("_html_entered", &ColorPicker::_html_entered);
	ClassDB::bind_method("_text_type_toggled", &ColorPicker::_text_type_toggled);
	ClassDB::bind_method("_add_preset_pressed", &ColorPicker::_add_preset_pressed);
	ClassDB::bind_method("_screen_pick_pressed", &ColorPicker::_screen_pick_pressed);
	ClassDB::bind_method("_sample_input", &ColorPicker::_sample_input);
	ClassDB::bind_method("_sample_draw", &ColorPicker::_sample_draw);
	ClassDB::bind_method("_update_presets", &ColorPicker::_update_presets);
	ClassDB::bind_method("_hsv_draw", &ColorPicker::_hsv_draw);
	ClassDB::bind_method("_uv_input", &ColorPicker::_uv_input);
	ClassDB::bind_method("_w_input", &ColorPicker::_w_input);
	ClassDB::bind_method("_preset_input", &ColorPicker::_preset_input);
	ClassDB::bind_method("_screen_input", &ColorPicker::_screen_input);
	ClassDB::bind_method("_focus_enter", &ColorPicker::_focus_enter);
	ClassDB::bind_method("_focus_exit", &ColorPicker::_focus_exit);
	ClassDB::bind_method("_html_focus_exit", &ColorPicker::_html_focus_exit);

	// Properties refer to their setters and getters by name, so those methods are bound first.
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_pick_color", "get_pick_color");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "edit_alpha"), "set_edit_alpha", "is_editing_alpha");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hsv_mode"), "set_hsv_mode", "is_hsv_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "raw_mode"), "set_raw_mode", "is_raw_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "deferred_mode"), "set_deferred_mode", "is_deferred_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "presets_enabled"), "set_presets_enabled", "are_presets_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "presets_visible"), "set_presets_visible", "are_presets_visible");

	ClassDB::add_signal(cls, MethodSignature("color_changed", PropertyInfo(Variant::COLOR, "color")));
	ClassDB::add_signal(cls, MethodSignature("preset_added", PropertyInfo(Variant::COLOR, "color")));
	ClassDB::add_signal(cls, MethodSignature("preset_removed", PropertyInfo(Variant::COLOR, "color")));
}

// The button

ColorPickerButton::ColorPickerButton() {
	// The button stays down while its popup is open: _about_to_show() presses it and the
	// popup_hide connection releases it.
	set_toggle_mode(true);
}

// Made on first use, and made again when a script freed it: a new picker goes into the
// popup that is left, or into a new popup.
void ColorPickerButton::ensure_picker() {
	PopupPanel *popup = popup_part.get();
	ColorPicker *picker = picker_part.get();
	if (picker && popup) {
		return;
	}
	if (!popup) {
		popup = new_object<PopupPanel>();
		popup_part = popup;
		add_child(popup);
		popup->connect("modal_closed", this, "_modal_closed");
		popup->connect("about_to_show", this, "_about_to_show");
		// popup_hide passes no argument, so the bound false becomes the one that set_pressed()
		// takes.
		popup->connect("popup_hide", this, "set_pressed", binds(false));
	}
	if (!picker) {
		picker = new_object<ColorPicker>();
		picker_part = picker;
		popup->add_child(picker);
		picker->connect("color_changed", this, "_color_changed");
		// The button may have been given its colour and alpha setting before a picker existed, and
		// a remade picker starts with defaults, so both are handed over here. set_pick_color() is
		// silent, so this does not come back through _color_changed().
		picker->set_pick_color(color);
		picker->set_edit_alpha(edit_alpha);
		// The previous colour itself is filled in by _about_to_show() at each opening.
		picker->show_previous_color = true;
	}
	// Sent last, so handlers find the picker connected and set up. It is sent again when a freed
	// popup or picker was replaced.
	emit_signal("picker_created");
}

void ColorPickerButton::pressed_hook() {
	ensure_picker();
	// The signal above runs scripts' handlers: the parts are asked for again.
	PopupPanel *popup = popup_part.get();
	ColorPicker *picker = picker_part.get();
	if (!popup || !picker) {
		return;
	}
	const Vector2 s = get_global_transform().get_scale();
	const Size2 m = picker->get_combined_minimum_size();
	// Moves the popup up and to the left by the picker's scaled size: a button at (500, 400) with
	// a picker of 300 by 350 at scale 1 opens it at (200, 50).
	popup->set_position(get_global_position() - Vector2(m.x * s.x, m.y * s.y));
	popup->set_scale(s);
	popup->popup(Rect2());
	if (LineEdit *html_edit = picker->get_html_edit()) {
		// Deferred, so the focus is taken after the popup has been opened. Through _focus_enter()
		// this also selects the text, ready to be overtyped.
		html_edit->call_deferred("grab_focus");
	}
}

// The colour is kept here as well as in the picker, since there may be no picker yet;
// ensure_picker() hands it over later. Nothing is emitted.
void ColorPickerButton::set_pick_color(const Color &p_color) {
	color = p_color;
	if (ColorPicker *picker = picker_part.get()) {
		picker->set_pick_color(p_color);
	}
	update();
}

// Creates the picker when needed. It is fetched again after that because handlers of
// picker_created may have freed it, so the answer can be null.
ColorPicker *ColorPickerButton::get_picker() {
	ensure_picker();
	return picker_part.get();
}

PopupPanel *ColorPickerButton::get_popup() {
	ensure_picker();
	return popup_part.get();
}

// Remembered for a picker that is made later, and passed on at once to one that exists.
void ColorPickerButton::set_edit_alpha(bool p_enabled) {
	edit_alpha = p_enabled;
	if (ColorPicker *picker = picker_part.get()) {
		picker->set_edit_alpha(p_enabled);
	}
}

// Also runs when a script opens the popup without a click, which is why the button is pressed
// here. The colour at opening becomes the one that a click on the sample's left half restores.
void ColorPickerButton::_about_to_show() {
	set_pressed(true);
	if (ColorPicker *picker = picker_part.get()) {
		picker->previous_color = color;
	}
}

// The picker already holds this colour, so it is stored and passed on under the button's own
// signal without being written back.
void ColorPickerButton::_color_changed(const Color &p_color) {
	color = p_color;
	update();
	emit_signal("color_changed", color);
}

void ColorPickerButton::_modal_closed() {
	emit_signal("popup_closed");
}

void ColorPickerButton::_notification(int p_what) {
	PopupPanel *popup = popup_part.get();
	switch (p_what) {
		case NOTIFICATION_DRAW: {
			const Ref<StyleBox> normal = get_stylebox("normal");
			// The swatch fills the button inside the style box's margins: a button of 100 by 30
			// with a style box minimum of 8 by 8 leaves 92 by 22. Without a style box it covers
			// the whole button.
			const Point2 offset = normal.is_valid() ? normal->get_offset() : Point2();
			const Size2 inner = normal.is_valid() ? get_size() - normal->get_minimum_size() : get_size();
			const Rect2 swatch(offset, inner);
			// The tiled background is drawn before the colour so that it shows through a
			// translucent one.
			draw_texture_rect(get_icon("bg", "ColorPickerButton"), swatch, true);
			draw_rect(swatch, color);
			if (overbright(color)) {
				draw_texture(get_icon("overbright_indicator", "ColorPicker"), offset);
			}
		} break;
		case NOTIFICATION_WM_QUIT_REQUEST:
			if (popup) {
				popup->hide();
			}
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			// Tests visibility in the tree, so the popup also closes when a parent of the button
			// is hidden.
			if (popup && !is_visible_in_tree()) {
				popup->hide();
			}
			break;
		default:
			break;
	}
}

void ColorPickerButton::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_pick_color", &ColorPickerButton::set_pick_color);
	ClassDB::bind_method("get_pick_color", &ColorPickerButton::get_pick_color);
	ClassDB::bind_method("get_picker", &ColorPickerButton::get_picker);
	ClassDB::bind_method("get_popup", &ColorPickerButton::get_popup);
	ClassDB::bind_method("set_edit_alpha", &ColorPickerButton::set_edit_alpha);
	ClassDB::bind_method("is_editing_alpha", &ColorPickerButton::is_editing_alpha);
	ClassDB::bind_method("_about_to_show", &ColorPickerButton::_about_to_show);
	ClassDB::bind_method("_color_changed", &ColorPickerButton::_color_changed);
	ClassDB::bind_method("_modal_closed", &ColorPickerButton::_modal_closed);

	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_pick_color", "get_pick_color");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "edit_alpha"), "set_edit_alpha", "is_editing_alpha");

	// color_changed reports edits made in the picker; setting the colour from code does not emit
	// it.
	ClassDB::add_signal(cls, MethodSignature("color_changed", PropertyInfo(Variant::COLOR, "color")));
	ClassDB::add_signal(cls, MethodSignature("popup_closed"));
	ClassDB::add_signal(cls, MethodSignature("picker_created"));
}

// Like the other accessors below, answers null once a script has freed the control.
LineEdit *ColorPicker::get_html_edit() const {
	return html_edit_part.get();
}

Button *ColorPicker::get_text_type_button() const {
	return text_type_button_part.get();
}

CheckButton *ColorPicker::get_hsv_button() const {
	return hsv_button_part.get();
}

CheckButton *ColorPicker::get_raw_button() const {
	return raw_button_part.get();
}

ToolButton *ColorPicker::get_pick_button() const {
	return pick_button_part.get();
}

Button *ColorPicker::get_add_preset_button() const {
	return add_preset_button_part.get();
}

Control *ColorPicker::get_sv_area() const {
	return sv_area_part.get();
}

Control *ColorPicker::get_hue_bar() const {
	return hue_bar_part.get();
}

TextureRect *ColorPicker::get_sample_rect() const {
	return sample_rect_part.get();
}

TextureRect *ColorPicker::get_preset_rect() const {
	return preset_rect_part.get();
}

// Null until the first pick, since the overlay is made on demand.
Control *ColorPicker::get_pick_overlay() const {
	return pick_overlay_part.get();
}

// Unlike get_picker(), this does not create a picker, so it can be asked without side effects.
ColorPicker *ColorPickerButton::get_picker_if_any() const {
	return picker_part.get();
}

// The mask keeps the index within the four channels instead of failing: 4 wraps to 0, 5 to 1 and
// -1 to 3. The spin box and label accessors do the same.
HSlider *ColorPicker::get_channel_slider(int p_index) const {
	return channel_sliders_part[p_index & 3].get();
}

SpinBox *ColorPicker::get_channel_spin_box(int p_index) const {
	return channel_spin_boxes_part[p_index & 3].get();
}

Label *ColorPicker::get_channel_label(int p_index) const {
	return channel_labels_part[p_index & 3].get();
}
