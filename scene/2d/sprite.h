#ifndef ZARVO_SPRITE_H
#define ZARVO_SPRITE_H

// Draws one texture, or one cell of a texture sheet cut into hframes x vframes frames,
// optionally limited to a region, offset, centred and mirrored.

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class Sprite : public Node2D {
	ZARVO_CLASS(Sprite, Node2D);

	Ref<Texture> texture;
	Ref<Texture> normal_map;
	bool centered = true;
	Vector2 offset;
	bool flip_h = false;
	bool flip_v = false;
	bool region_enabled = false;
	Rect2 region_rect;
	bool region_filter_clip = false;
	int frame = 0;
	int vframes = 1;
	int hframes = 1;

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

public:
	// The texel rectangle to draw, where it lands in local space and whether filtering is
	// clipped to the source.
	void get_draw_rects(Rect2 &r_src_rect, Rect2 &r_dst_rect, bool &r_filter_clip) const;

	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_normal_map(const Ref<Texture> &p_texture);
	Ref<Texture> get_normal_map() const { return normal_map; }
	void set_centered(bool p_center);
	bool is_centered() const { return centered; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const { return flip_h; }
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const { return flip_v; }
	void set_region(bool p_region);
	bool is_region() const { return region_enabled; }
	bool is_pixel_opaque(const Point2 &p_point) const;
	void set_region_rect(const Rect2 &p_rect);
	Rect2 get_region_rect() const { return region_rect; }
	void set_region_filter_clip(bool p_enable);
	bool is_region_filter_clip_enabled() const { return region_filter_clip; }
	void set_frame(int p_frame);
	int get_frame() const { return frame; }
	void set_frame_coords(const Vector2 &p_coord);
	Vector2 get_frame_coords() const;
	void set_vframes(int p_amount);
	int get_vframes() const { return vframes; }
	void set_hframes(int p_amount);
	int get_hframes() const { return hframes; }
	Rect2 get_rect() const;
	Rect2 get_local_rect() const override { return get_rect(); }
	void _texture_changed();

	~Sprite() override;
};

#endif // ZARVO_SPRITE_H
