#ifndef ZARVO_GRADIENT_H
#define ZARVO_GRADIENT_H

// A colour ramp (offset, colour points sampled with linear blending) and the one-row
// texture it bakes into.

#include "core/color.h"
#include "core/lazy_build.h"
#include "core/pool_arrays.h"
#include "core/resource.h"
#include "core/vector.h"
#include "scene/resources/texture.h"

class Gradient : public Resource {
	ZARVO_CLASS(Gradient, Resource);

public:
	struct Point {
		float offset = 0.0f;
		Color color = Color(0, 0, 0, 1);
		bool operator<(const Point &p_other) const { return offset < p_other.offset; }
	};

private:
	Vector<Point> points;
	// Points are kept in the order they were given until an indexed access or a sample
	// needs them sorted; the sort is not stable, so equal offsets may swap. Textures on
	// several loading threads may sample one shared ramp: one of them sorts it.
	LazyBuild sorting{ false };
	void _update_sorting();

protected:
	static void register_methods();

public:
	void add_point(float p_offset, const Color &p_color);
	void remove_point(int p_index);
	void set_offset(int pos, float p_offset);
	float get_offset(int pos);
	void set_color(int pos, const Color &p_color);
	Color get_color(int pos);
	Color interpolate(float p_offset);
	int get_point_count() const { return points.size(); }

	void set_offsets(const PoolRealArray &p_offsets);
	PoolRealArray get_offsets() const;
	void set_colors(const PoolColorArray &p_colors);
	PoolColorArray get_colors() const;

	Gradient();
};

class GradientTexture : public Texture {
	ZARVO_CLASS(GradientTexture, Texture);

public:
	// Widths beyond an image's largest side are refused before anything is allocated.
	enum {
		MAX_WIDTH = 16384,
	};

private:
	Ref<Gradient> gradient;
	bool update_pending = false;
	RID texture;
	int width = 2048;

	void _queue_update();
	void _update();

protected:
	static void register_methods();

public:
	void set_gradient(const Ref<Gradient> &p_gradient);
	Ref<Gradient> get_gradient() const { return gradient; }
	void set_width(int p_width);

	RID get_rid() const override { return texture; }
	int get_width() const override { return width; }
	int get_height() const override { return 1; }
	bool has_alpha() const override { return true; }
	void set_flags(uint32_t p_flags) override { (void)p_flags; }
	uint32_t get_flags() const override { return FLAG_FILTER; }
	Ref<Image> get_data() const override;

	GradientTexture();
	~GradientTexture() override;
};

#endif
