#ifndef ZARVO_NINE_PATCH_RECT_H
#define ZARVO_NINE_PATCH_RECT_H

// A control that draws a texture (or a region of it) as a nine-patch: four margins cut it
// into corners that keep their size and edges and a centre that follow the control's size,
// stretched or tiled. The canvas server does the cutting.

#include "scene/gui/control.h"

class NinePatchRect : public Control {
	ZARVO_CLASS(NinePatchRect, Control);

public:
	// Handed to the canvas server unchanged: the values equal its nine-patch axis modes.
	enum AxisStretchMode : int32_t {
		AXIS_STRETCH_MODE_STRETCH,
		AXIS_STRETCH_MODE_TILE,
		AXIS_STRETCH_MODE_TILE_FIT,
	};

private:
	bool draw_center = true;
	int margin[4] = { 0, 0, 0, 0 };
	Rect2 region_rect;
	Ref<Texture> texture;
	AxisStretchMode axis_h = AXIS_STRETCH_MODE_STRETCH;
	AxisStretchMode axis_v = AXIS_STRETCH_MODE_STRETCH;

	void _draw();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_patch_margin(Margin p_margin, int p_size);
	int get_patch_margin(Margin p_margin) const;
	void set_region_rect(const Rect2 &p_region);
	Rect2 get_region_rect() const { return region_rect; }
	void set_draw_center(bool p_enabled);
	bool is_draw_center_enabled() const { return draw_center; }
	void set_h_axis_stretch_mode(AxisStretchMode p_mode);
	AxisStretchMode get_h_axis_stretch_mode() const { return axis_h; }
	void set_v_axis_stretch_mode(AxisStretchMode p_mode);
	AxisStretchMode get_v_axis_stretch_mode() const { return axis_v; }

	Size2 get_minimum_size() const override;

	NinePatchRect();
	~NinePatchRect() override;
};

#endif // ZARVO_NINE_PATCH_RECT_H
