#ifndef ZARVO_TEXTURE_BUTTON_H
#define ZARVO_TEXTURE_BUTTON_H

// A button drawn only with textures: one per look, an overlay while focused, a stretch
// mode, and an optional click mask whose set bits are the clickable area. The point test
// maps through the rectangle drawn last, so it follows what the player sees.

#include "scene/gui/base_button.h"

class BitMap;
class Texture;

class TextureButton : public BaseButton {
	ZARVO_CLASS(TextureButton, BaseButton);

public:
	enum StretchMode : int32_t {
		STRETCH_SCALE,
		STRETCH_TILE,
		STRETCH_KEEP,
		STRETCH_KEEP_CENTERED,
		STRETCH_KEEP_ASPECT,
		STRETCH_KEEP_ASPECT_CENTERED,
		STRETCH_KEEP_ASPECT_COVERED,
	};

private:
	Ref<Texture> texture_normal;
	Ref<Texture> texture_pressed;
	Ref<Texture> texture_hover;
	Ref<Texture> texture_disabled;
	Ref<Texture> texture_focused;
	Ref<BitMap> texture_click_mask;
	bool expand = false;
	StretchMode stretch_mode = STRETCH_SCALE;

	// Written only by drawing, read by the point test.
	Rect2 texture_region;
	Rect2 position_rect;
	bool tiled = false;

	Ref<Texture> _chosen_texture() const;
	void _draw();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_normal_texture(const Ref<Texture> &p_texture);
	void set_pressed_texture(const Ref<Texture> &p_texture);
	void set_hover_texture(const Ref<Texture> &p_texture);
	void set_disabled_texture(const Ref<Texture> &p_texture);
	void set_focused_texture(const Ref<Texture> &p_texture);
	void set_click_mask(const Ref<BitMap> &p_mask);
	void set_expand(bool p_expand);
	void set_stretch_mode(StretchMode p_mode);

	Ref<Texture> get_normal_texture() const;
	Ref<Texture> get_pressed_texture() const;
	Ref<Texture> get_hover_texture() const;
	Ref<Texture> get_disabled_texture() const;
	Ref<Texture> get_focused_texture() const;
	Ref<BitMap> get_click_mask() const;
	bool get_expand() const { return expand; }
	StretchMode get_stretch_mode() const { return stretch_mode; }

	// What the last draw covered.
	Rect2 get_position_rect() const { return position_rect; }
	Rect2 get_texture_region() const { return texture_region; }
	bool is_tiled() const { return tiled; }

	Size2 get_minimum_size() const override;
	bool has_point(const Point2 &p_point) const override;

	TextureButton();
	~TextureButton() override;
};

#endif // ZARVO_TEXTURE_BUTTON_H
