#ifndef ZARVO_TEXTURE_RECT_H
#define ZARVO_TEXTURE_RECT_H

// A control that shows one texture inside its rectangle: placed, scaled, tiled or cropped
// by a stretch mode, and mirrored on either axis.

#include "scene/gui/control.h"

class TextureRect : public Control {
	ZARVO_CLASS(TextureRect, Control);

public:
	enum StretchMode : int32_t {
		STRETCH_SCALE_ON_EXPAND, // Scales only with expand; the texture's size otherwise.
		STRETCH_SCALE,
		STRETCH_TILE,
		STRETCH_KEEP,
		STRETCH_KEEP_CENTERED,
		STRETCH_KEEP_ASPECT,
		STRETCH_KEEP_ASPECT_CENTERED,
		STRETCH_KEEP_ASPECT_COVERED,
	};

private:
	bool expand = false;
	bool flip_h = false;
	bool flip_v = false;
	Ref<Texture> texture;
	StretchMode stretch_mode = STRETCH_SCALE_ON_EXPAND;

	void _draw();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void _texture_changed();
	void set_expand(bool p_expand);
	bool has_expand() const { return expand; }
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const { return flip_h; }
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const { return flip_v; }
	void set_stretch_mode(StretchMode p_mode);
	StretchMode get_stretch_mode() const { return stretch_mode; }

	Size2 get_minimum_size() const override;

	TextureRect();
	~TextureRect() override;
};

#endif // ZARVO_TEXTURE_RECT_H
