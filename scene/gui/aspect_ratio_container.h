#ifndef ZARVO_ASPECT_RATIO_CONTAINER_H
#define ZARVO_ASPECT_RATIO_CONTAINER_H

// Gives every child a rectangle of a fixed width-to-height ratio, sized from the
// container's width, its height, or both by the stretch mode, never below the child's
// minimum size, and aligned at the beginning, centre or end of each axis.

#include "scene/gui/container.h"

class AspectRatioContainer : public Container {
	ZARVO_CLASS(AspectRatioContainer, Container);

public:
	enum StretchMode : int32_t {
		STRETCH_WIDTH_CONTROLS_HEIGHT,
		STRETCH_HEIGHT_CONTROLS_WIDTH,
		STRETCH_FIT,
		STRETCH_COVER
	};
	enum AlignMode : int32_t {
		ALIGN_BEGIN,
		ALIGN_CENTER,
		ALIGN_END
	};

private:
	float ratio = 1.0f;
	int32_t stretch_mode = STRETCH_FIT;
	int32_t alignment_horizontal = ALIGN_CENTER;
	int32_t alignment_vertical = ALIGN_CENTER;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_ratio(float p_ratio);
	float get_ratio() const { return ratio; }
	void set_stretch_mode(int32_t p_mode);
	int32_t get_stretch_mode() const { return stretch_mode; }
	void set_alignment_horizontal(int32_t p_align);
	int32_t get_alignment_horizontal() const { return alignment_horizontal; }
	void set_alignment_vertical(int32_t p_align);
	int32_t get_alignment_vertical() const { return alignment_vertical; }

	Size2 get_minimum_size() const override;
};

#endif // ZARVO_ASPECT_RATIO_CONTAINER_H
