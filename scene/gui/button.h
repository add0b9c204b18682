#ifndef ZARVO_BUTTON_H
#define ZARVO_BUTTON_H

// The standard push button: the theme's style box of its draw state, an optional icon at
// the left and one line of translated text, with a minimum size that fits them. Derived
// buttons reserve room at either side through the content inset.

#include "scene/gui/base_button.h"

class Texture;

class Button : public BaseButton {
	ZARVO_CLASS(Button, BaseButton);

public:
	enum TextAlign : int32_t {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT
	};

private:
	// What a redraw reads comes first, so that it shares its lines with the press state
	// just before: the switches, the text shown and the icon, and (after the text as set)
	// the derived classes' inset.
	bool flat = false;
	bool expand_icon = false;
	bool clip_text = false;
	TextAlign align = ALIGN_CENTER;
	String display_text;
	Ref<Texture> icon;
	// The text as set; a redraw reads only its translation.
	String text;

	void _draw();

protected:
	// Room kept free inside the button by the derived classes, by side; only left and
	// right take part in the layout.
	float content_inset[4] = { 0, 0, 0, 0 };

	static void register_methods();
	void _notification(int p_what);

	// For the buttons with an indicator: the component-wise largest of the theme icons
	// present among the names, and the button's minimum size with room for an indicator
	// of that size.
	Size2 largest_theme_icon(const StringName *const *p_names, int p_count) const;
	Size2 minimum_size_with_indicator(const Size2 &p_indicator) const;

public:
	void set_text(const String &p_text);
	String get_text() const { return text; }
	const String &get_display_text() const { return display_text; }
	void set_button_icon(const Ref<Texture> &p_icon);
	Ref<Texture> get_button_icon() const;
	// The icon shown: the own one, else the theme's "icon".
	Ref<Texture> get_shown_icon() const;
	void set_expand_icon(bool p_expand);
	bool is_expand_icon() const { return expand_icon; }
	void set_flat(bool p_flat);
	bool is_flat() const { return flat; }
	void set_clip_text(bool p_clip);
	bool get_clip_text() const { return clip_text; }
	void set_text_align(TextAlign p_align);
	TextAlign get_text_align() const { return align; }

	Size2 get_minimum_size() const override;

	explicit Button(const String &p_text = String());
	~Button() override;
};

#endif // ZARVO_BUTTON_H
