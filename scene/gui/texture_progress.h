#ifndef ZARVO_TEXTURE_PROGRESS_H
#define ZARVO_TEXTURE_PROGRESS_H

// A range shown with textures: an optional background, the filled part of a progress
// texture (in one of four directions, from the middle outwards, or as a pie slice) and an
// optional foreground, each tinted. With nine-patch stretching the textures cover the
// whole control and a linear fill cuts the nine-patch so that its end caps keep their size.

#include "scene/gui/range.h"

class TextureProgress : public Range {
	ZARVO_CLASS(TextureProgress, Range);

public:
	enum FillMode : int32_t {
		FILL_LEFT_TO_RIGHT,
		FILL_RIGHT_TO_LEFT,
		FILL_TOP_TO_BOTTOM,
		FILL_BOTTOM_TO_TOP,
		FILL_CLOCKWISE,
		FILL_COUNTER_CLOCKWISE,
		FILL_BILINEAR_LEFT_AND_RIGHT,
		FILL_BILINEAR_TOP_AND_BOTTOM,
		FILL_CLOCKWISE_AND_COUNTER_CLOCKWISE,
		FILL_MODE_MAX
	};

private:
	Ref<Texture> under;
	Ref<Texture> progress;
	Ref<Texture> over;
	int fill_mode = FILL_LEFT_TO_RIGHT;
	float radial_initial_angle = 0;
	float radial_fill_degrees = 360;
	Vector2 radial_center_offset;
	bool nine_patch_stretch = false;
	int32_t stretch_margin[4] = { 0, 0, 0, 0 };
	Color tint_under = Color(1, 1, 1, 1);
	Color tint_progress = Color(1, 1, 1, 1);
	Color tint_over = Color(1, 1, 1, 1);

	bool _is_linear() const { return fill_mode >= FILL_LEFT_TO_RIGHT && fill_mode <= FILL_BOTTOM_TO_TOP; }
	// The radial centre in texture units, each component within [0, 1].
	Point2 _relative_center() const;
	// Where a ray from the relative centre at a fraction of a turn leaves the unit square.
	Point2 _edge_point(double p_turn) const;
	void _draw_nine_patch(const Ref<Texture> &p_texture, double p_ratio, const Color &p_modulate);
	void _draw_radial(const Size2 &p_size, double p_ratio);
	void _draw();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_under_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_under_texture() const { return under; }
	void set_progress_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_progress_texture() const { return progress; }
	void set_over_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_over_texture() const { return over; }
	void set_fill_mode(int p_fill);
	int get_fill_mode() const { return fill_mode; }
	void set_tint_under(const Color &p_tint);
	Color get_tint_under() const { return tint_under; }
	void set_tint_progress(const Color &p_tint);
	Color get_tint_progress() const { return tint_progress; }
	void set_tint_over(const Color &p_tint);
	Color get_tint_over() const { return tint_over; }
	void set_radial_initial_angle(float p_angle);
	float get_radial_initial_angle() const { return radial_initial_angle; }
	void set_fill_degrees(float p_degrees);
	float get_fill_degrees() const { return radial_fill_degrees; }
	void set_radial_center_offset(const Vector2 &p_offset);
	Vector2 get_radial_center_offset() const { return radial_center_offset; }
	void set_nine_patch_stretch(bool p_stretch);
	bool get_nine_patch_stretch() const { return nine_patch_stretch; }
	void set_stretch_margin(Margin p_margin, int p_size);
	int get_stretch_margin(Margin p_margin) const;

	enum RadialFill {
		RADIAL_EMPTY, // nothing to draw
		RADIAL_FULL, // the whole texture as one rectangle
		RADIAL_POLYGON, // a fan around the centre
	};
	// The radial fill at a ratio over p_size: the fan's points and texture coordinates,
	// the centre first.
	int get_radial_fill(const Size2 &p_size, double p_ratio, Vector<Point2> &r_points, Vector<Point2> &r_uvs) const;

	Size2 get_minimum_size() const override;

	TextureProgress();
	~TextureProgress() override;
};

#endif // ZARVO_TEXTURE_PROGRESS_H
