#ifndef ZARVO_COLOR_PICKER_H
#define ZARVO_COLOR_PICKER_H

// Edits one colour: a saturation/value square and a hue bar drawn by the picker, a sample,
// four channel rows (a slider and a spin box sharing one range), HSV and raw switches, the
// colour as HTML hexadecimal or constructor text, a grid of presets and picking from the
// window. Every edit ends the same way: the colour is stored, every control is brought in
// line with it, and user edits emit "color_changed".
//
// ColorPickerButton shows a colour as a swatch and opens a picker in a popup made on
// first need; the button stays pressed while the popup is open.

#include "core/pool_vector.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/main/node_part.h"

class CheckButton;
class HSeparator;
class HSlider;
class Image;
class Label;
class LineEdit;
class PopupPanel;
class SpinBox;
class TextureRect;
class ToolButton;

class ColorPicker : public BoxContainer {
	ZARVO_CLASS(ColorPicker, BoxContainer);

	NodePart<Control> pick_overlay_part;
	NodePart<Control> sv_area_part;
	NodePart<Control> hue_bar_part;
	NodePart<TextureRect> sample_rect_part;
	NodePart<TextureRect> preset_rect_part;
	NodePart<HBoxContainer> preset_row_part;
	NodePart<HBoxContainer> add_preset_row_part;
	NodePart<HSeparator> preset_separator_part;
	NodePart<Button> add_preset_button_part;
	Vector<Color> presets;
	NodePart<ToolButton> pick_button_part;
	NodePart<CheckButton> hsv_button_part;
	NodePart<CheckButton> raw_button_part;
	NodePart<HSlider> channel_sliders_part[4];
	NodePart<SpinBox> channel_spin_boxes_part[4];
	NodePart<Label> channel_labels_part[4];
	NodePart<Button> text_type_button_part;
	NodePart<LineEdit> html_edit_part;
	bool edit_alpha = true;
	bool text_as_constructor = false;
	int32_t preset_columns = 10;
	Color color;
	bool raw_mode = false;
	bool hsv_mode = false;
	bool deferred_mode = false;
	bool refreshing = true;
	bool dragging = false;
	bool presets_enabled = true;
	bool presets_visible = true;
	float hue = 0.0f;
	float saturation = 0.0f;
	float value = 0.0f;
	Color hsv_source;

	void _update_icons();
	void _fit_parent_popup();
	// The colour from the stored hue, saturation and value with the current alpha, as the
	// square and the bar apply it.
	void _apply_hsv_pick();
	Rect2 _sample_current_rect(bool p_previous) const;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	// Set by ColorPickerButton: the sample then shows both colours side by side.
	Color previous_color;
	bool show_previous_color = false;

	// The largest slider value of RGB mode for a component scaled to 0..255.
	static double rgb_slider_max(double p_scaled);
	// The pixel under a global position of the root viewport's visible rectangle, read from
	// an image whose rows run bottom-up; false when the position or the image has none.
	static bool sample_window_pixel(const Ref<Image> &p_image, const Rect2 &p_visible, const Point2 &p_at, Color *r_color);

	void apply_color(const Color &p_color, bool p_update_sliders);
	void refresh_controls(bool p_update_sliders);
	void refresh_mode_controls();

	void set_pick_color(const Color &p_color);
	Color get_pick_color() const { return color; }
	void set_hsv_mode(bool p_enabled);
	bool is_hsv_mode() const { return hsv_mode; }
	void set_raw_mode(bool p_enabled);
	bool is_raw_mode() const { return raw_mode; }
	void set_deferred_mode(bool p_enabled) { deferred_mode = p_enabled; }
	bool is_deferred_mode() const { return deferred_mode; }
	void set_edit_alpha(bool p_enabled);
	bool is_editing_alpha() const { return edit_alpha; }
	void set_presets_enabled(bool p_enabled);
	bool are_presets_enabled() const { return presets_enabled; }
	void set_presets_visible(bool p_visible);
	bool are_presets_visible() const { return presets_visible; }
	void add_preset(const Color &p_color);
	void erase_preset(const Color &p_color);
	PoolVector<Color> get_presets() const;

	float get_hue() const { return hue; }
	float get_saturation() const { return saturation; }
	float get_value() const { return value; }
	bool is_text_as_constructor() const { return text_as_constructor; }
	HSlider *get_channel_slider(int p_index) const;
	SpinBox *get_channel_spin_box(int p_index) const;
	Label *get_channel_label(int p_index) const;
	LineEdit *get_html_edit() const;
	Button *get_text_type_button() const;
	CheckButton *get_hsv_button() const;
	CheckButton *get_raw_button() const;
	ToolButton *get_pick_button() const;
	Button *get_add_preset_button() const;
	Control *get_sv_area() const;
	Control *get_hue_bar() const;
	TextureRect *get_sample_rect() const;
	TextureRect *get_preset_rect() const;
	Control *get_pick_overlay() const;

	void _value_changed(double p_value);
	void _html_entered(const String &p_text);
	void _text_type_toggled();
	void _add_preset_pressed();
	void _screen_pick_pressed();
	void _sample_input(const Ref<InputEvent> &p_event);
	void _sample_draw();
	void _update_presets();
	void _hsv_draw(int p_which, Control *p_control);
	void _uv_input(const Ref<InputEvent> &p_event);
	void _w_input(const Ref<InputEvent> &p_event);
	void _preset_input(const Ref<InputEvent> &p_event);
	void _screen_input(const Ref<InputEvent> &p_event);
	void _focus_enter();
	void _focus_exit();
	void _html_focus_exit();

	ColorPicker();
	~ColorPicker() override;
};

class ColorPickerButton : public Button {
	ZARVO_CLASS(ColorPickerButton, Button);

	NodePart<PopupPanel> popup_part;
	NodePart<ColorPicker> picker_part;
	Color color;
	bool edit_alpha = true;

	void ensure_picker();

protected:
	static void register_methods();
	void _notification(int p_what);
	void pressed_hook() override;

public:
	void set_pick_color(const Color &p_color);
	Color get_pick_color() const { return color; }
	ColorPicker *get_picker();
	PopupPanel *get_popup();
	void set_edit_alpha(bool p_enabled);
	bool is_editing_alpha() const { return edit_alpha; }
	// Neither made yet: null.
	ColorPicker *get_picker_if_any() const;

	void _about_to_show();
	void _color_changed(const Color &p_color);
	void _modal_closed();

	ColorPickerButton();
};

#endif // ZARVO_COLOR_PICKER_H
