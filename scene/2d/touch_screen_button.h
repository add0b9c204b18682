/*
 * Declares the button and defines its plain accessors inline. There is no separate pressed flag:
 * is_pressed() derives the state from pressing_index, so whatever changes that index also changes
 * what callers see. Setters written inline here only store their value, while those declared
 * without a body are defined out of line.
 */
#ifndef ZARVO_TOUCH_SCREEN_BUTTON_H
#define ZARVO_TOUCH_SCREEN_BUTTON_H

// An on-screen button for touch input: a touch that hits its shape, bit mask or texture
// presses a named input action, feeds the matching action event through the tree and
// emits "pressed"; letting go does the reverse.

#include "core/os/input_event.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/texture.h"

class TouchScreenButton : public Node2D {
	ZARVO_CLASS(TouchScreenButton, Node2D);

public:
	enum VisibilityMode {
		VISIBILITY_ALWAYS,
		VISIBILITY_TOUCHSCREEN_ONLY,
	};

private:
	Ref<Texture> texture;
	Ref<Texture> texture_pressed;
	Ref<BitMap> bitmask;
	Ref<Shape2D> shape;
	bool shape_centered = true;
	bool shape_visible = true;
	Ref<RectangleShape2D> touch_probe;
	StringName action;
	bool passby_press = false;
	// -1 stands for not pressed. Index 0 already counts as pressed, because is_pressed() compares
	// with -1 only, so a reset has to write -1 and not 0.
	int pressing_index = -1;
	// Kept as an int to match its setter and getter; the values are those of VisibilityMode.
	int visibility_mode = VISIBILITY_ALWAYS;

	bool is_hidden_by_mode() const;
	void update_input_processing();
	bool is_point_inside(const Vector2 &p_point) const;
	void press(int p_index);
	void release(bool p_exiting_tree = false);
	void send_action(const StringName &p_action, bool p_pressed);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_pressed(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture_pressed() const { return texture_pressed; }
	// Stores the mask and nothing more, so no redraw is requested from here.
	void set_bitmask(const Ref<BitMap> &p_bitmask) { bitmask = p_bitmask; }
	Ref<BitMap> get_bitmask() const { return bitmask; }
	void set_shape(const Ref<Shape2D> &p_shape);
	Ref<Shape2D> get_shape() const { return shape; }
	void set_shape_centered(bool p_centered);
	bool is_shape_centered() const { return shape_centered; }
	void set_shape_visible(bool p_visible);
	bool is_shape_visible() const { return shape_visible; }
	// Callers use String on both sides, while the member keeps the name as a StringName.
	void set_action(const String &p_action);
	String get_action() const;
	void set_visibility_mode(int p_mode);
	int get_visibility_mode() const { return visibility_mode; }
	void set_passby_press(bool p_enable) { passby_press = p_enable; }
	bool is_passby_press_enabled() const { return passby_press; }
	bool is_pressed() const { return pressing_index != -1; }
	void _input(const Ref<InputEvent> &p_event);

	Rect2 get_local_rect() const override;

	TouchScreenButton();
};

#endif // ZARVO_TOUCH_SCREEN_BUTTON_H
