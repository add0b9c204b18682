#ifndef ZARVO_STYLE_BOX_H
#define ZARVO_STYLE_BOX_H

// Style boxes: the backgrounds GUI controls draw behind their content, with the margins
// that say how much room each background takes at every edge. A side whose content
// margin is negative uses the style's own margin (a border's width, a nine-patch band).

#include "core/color.h"
#include "core/math/math_defs.h"
#include "core/math/rect2.h"
#include "core/resource.h"
#include "core/vector.h"
#include "scene/resources/texture.h"

class CanvasItem;

class StyleBox : public Resource {
	ZARVO_CLASS(StyleBox, Resource);

	float content_margin[4] = { -1.0f, -1.0f, -1.0f, -1.0f };

protected:
	static void register_methods();
	// Every setter of the family ends here: "changed".
	void _changed();

public:
	// Every style box file is saved and referred to as a plain "StyleBox".
	static void register_base_extension();
	String base_extension() const override { return "stylebox"; }
	String get_saved_class() const override { return "StyleBox"; }

	// The margin the style itself needs at a side.
	virtual float get_style_margin(Margin p_margin) const = 0;
	virtual bool test_mask(const Point2 &p_point, const Rect2 &p_rect) const;
	virtual Size2 get_center_size() const;
	// The rectangle the drawing of p_rect covers.
	virtual Rect2 draw_area(const Rect2 &p_rect) const;
	// Appends the style's commands for p_rect to the canvas item.
	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const = 0;

	void set_default_margin(Margin p_margin, float p_value);
	float get_default_margin(Margin p_margin) const;
	// The content margin, or the style's own margin while that side has none.
	float get_margin(Margin p_margin) const;
	Size2 get_minimum_size() const;
	Point2 get_offset() const;
	CanvasItem *get_current_item_drawn() const;
};

// Draws nothing and needs no room: its content margins alone reserve space.
class StyleBoxEmpty : public StyleBox {
	ZARVO_CLASS(StyleBoxEmpty, StyleBox);

public:
	float get_style_margin(Margin p_margin) const override {
		(void)p_margin;
		return 0.0f;
	}
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override {
		(void)p_canvas_item;
		(void)p_rect;
	}

	StyleBoxEmpty() = default;
};

// A nine-patch cut from a region of a texture by four margins.
class StyleBoxTexture : public StyleBox {
	ZARVO_CLASS(StyleBoxTexture, StyleBox);

public:
	enum AxisStretchMode : int32_t {
		AXIS_STRETCH_MODE_STRETCH,
		AXIS_STRETCH_MODE_TILE,
		AXIS_STRETCH_MODE_TILE_FIT,
	};

private:
	float expand_margin[4] = { 0, 0, 0, 0 };
	float margin[4] = { 0, 0, 0, 0 };
	Rect2 region_rect;
	Ref<Texture> texture;
	Ref<Texture> normal_map;
	bool draw_center = true;
	Color modulate = Color(1, 1, 1, 1);
	AxisStretchMode axis_h = AXIS_STRETCH_MODE_STRETCH;
	AxisStretchMode axis_v = AXIS_STRETCH_MODE_STRETCH;

protected:
	static void register_methods();

public:
	float get_style_margin(Margin p_margin) const override;
	Size2 get_center_size() const override;
	Rect2 draw_area(const Rect2 &p_rect) const override;
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override;

	// A new texture resets the region to the whole texture.
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_normal_map(const Ref<Texture> &p_normal_map);
	Ref<Texture> get_normal_map() const { return normal_map; }

	void set_margin_size(Margin p_margin, float p_size);
	float get_margin_size(Margin p_margin) const;
	void set_expand_margin_size(Margin p_expand_margin, float p_size);
	void set_expand_margin_size_all(float p_size);
	void set_expand_margin_size_individual(float p_left, float p_top, float p_right, float p_bottom);
	float get_expand_margin_size(Margin p_expand_margin) const;

	void set_region_rect(const Rect2 &p_region_rect);
	Rect2 get_region_rect() const { return region_rect; }
	void set_draw_center(bool p_enabled);
	bool is_draw_center_enabled() const { return draw_center; }
	void set_modulate(const Color &p_modulate);
	Color get_modulate() const { return modulate; }
	void set_h_axis_stretch_mode(AxisStretchMode p_mode);
	AxisStretchMode get_h_axis_stretch_mode() const { return axis_h; }
	void set_v_axis_stretch_mode(AxisStretchMode p_mode);
	AxisStretchMode get_v_axis_stretch_mode() const { return axis_v; }

	StyleBoxTexture() = default;
	~StyleBoxTexture() override;
};

// A filled rectangle with per-side borders, rounded corners, a drop shadow and feathered
// edges, turned into one array of coloured triangles on every draw.
class StyleBoxFlat : public StyleBox {
	ZARVO_CLASS(StyleBoxFlat, StyleBox);

	Color bg_color = Color(0.6f, 0.6f, 0.6f, 1.0f);
	Color shadow_color = Color(0.0f, 0.0f, 0.0f, 0.6f);
	Color border_color = Color(0.8f, 0.8f, 0.8f, 1.0f);
	int border_width[4] = { 0, 0, 0, 0 };
	// Whole pixels, although the interface speaks floats.
	int expand_margin[4] = { 0, 0, 0, 0 };
	int corner_radius[4] = { 0, 0, 0, 0 };
	bool draw_center = true;
	bool blend_border = false;
	bool anti_aliased = true;
	int corner_detail = 8;
	int shadow_size = 0;
	Point2 shadow_offset;
	int aa_size = 1;

protected:
	static void register_methods();

public:
	float get_style_margin(Margin p_margin) const override;
	Rect2 draw_area(const Rect2 &p_rect) const override;
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override;

	// The triangles draw hands to the visual server; empty when nothing would be drawn.
	struct Triangles {
		Vector<Vector2> vertices;
		Vector<int> indices;
		Vector<Color> colors;
		Vector<Vector2> uvs;
	};
	void build_triangles(const Rect2 &p_rect, Triangles &r_triangles) const;

	void set_bg_color(const Color &p_color);
	Color get_bg_color() const { return bg_color; }
	void set_border_color(const Color &p_color);
	Color get_border_color() const { return border_color; }
	void set_border_width_all(int p_size);
	int get_border_width_min() const;
	void set_border_width(Margin p_margin, int p_width);
	int get_border_width(Margin p_margin) const;
	void set_border_blend(bool p_blend);
	bool get_border_blend() const { return blend_border; }
	void set_corner_radius_individual(int p_top_left, int p_top_right, int p_bottom_right, int p_bottom_left);
	void set_corner_radius_all(int p_radius);
	void set_corner_radius(Corner p_corner, int p_radius);
	int get_corner_radius(Corner p_corner) const;
	void set_expand_margin_size(Margin p_expand_margin, float p_size);
	void set_expand_margin_size_all(float p_size);
	void set_expand_margin_size_individual(float p_left, float p_top, float p_right, float p_bottom);
	float get_expand_margin_size(Margin p_expand_margin) const;
	void set_draw_center(bool p_enabled);
	bool is_draw_center_enabled() const { return draw_center; }
	void set_shadow_color(const Color &p_color);
	Color get_shadow_color() const { return shadow_color; }
	void set_shadow_size(int p_size);
	int get_shadow_size() const { return shadow_size; }
	void set_shadow_offset(const Point2 &p_offset);
	Point2 get_shadow_offset() const { return shadow_offset; }
	void set_anti_aliased(bool p_anti_aliased);
	bool is_anti_aliased() const { return anti_aliased; }
	void set_aa_size(int p_aa_size);
	int get_aa_size() const { return aa_size; }
	void set_corner_detail(int p_corner_detail);
	int get_corner_detail() const { return corner_detail; }

	StyleBoxFlat() = default;
};

// One straight line of whole-pixel thickness along the top (or left) edge.
class StyleBoxLine : public StyleBox {
	ZARVO_CLASS(StyleBoxLine, StyleBox);

	Color color = Color(0, 0, 0, 1);
	int thickness = 1;
	bool vertical = false;
	float grow_begin = 1.0f;
	float grow_end = 1.0f;

protected:
	static void register_methods();

public:
	float get_style_margin(Margin p_margin) const override;
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override;

	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_thickness(int p_thickness);
	int get_thickness() const { return thickness; }
	void set_vertical(bool p_vertical);
	bool is_vertical() const { return vertical; }
	void set_grow_begin(float p_grow);
	float get_grow_begin() const { return grow_begin; }
	void set_grow_end(float p_grow);
	float get_grow_end() const { return grow_end; }

	StyleBoxLine() = default;
};

#endif // ZARVO_STYLE_BOX_H
