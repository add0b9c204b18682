#ifndef ZARVO_SPLIT_CONTAINER_H
#define ZARVO_SPLIT_CONTAINER_H

// Shares its rectangle between its first two visible child controls along one axis,
// with a draggable band between them. The split starts at a natural position given by
// the children's expand flags, minimum sizes and stretch ratios and is moved by a signed
// offset, clamped so that neither child goes below its minimum size.

#include "scene/gui/container.h"

class InputEvent;

class SplitContainer : public Container {
	ZARVO_CLASS(SplitContainer, Container);

public:
	enum DraggerVisibility : int32_t {
		DRAGGER_VISIBLE,
		DRAGGER_HIDDEN,
		DRAGGER_HIDDEN_COLLAPSED
	};

private:
	// The next pass writes the clamped offset back into split_offset.
	bool clamp_pending = false;
	int32_t split_offset = 0;
	int32_t separator_position = 0;
	bool vertical = false;
	bool dragging = false;
	int32_t drag_start_position = 0;
	int32_t drag_start_offset = 0;
	bool collapsed = false;
	int32_t dragger_visibility = DRAGGER_VISIBLE;
	bool mouse_over_dragger = false;
	// Read on every pass and every minimum size.
	const StringName separation_name = "separation";

	// The first two child controls in the tree, visible in it and not top level.
	void _get_split_children(Control *&r_first, Control *&r_second) const;
	// The gap the layout leaves between the children.
	int _get_thickness() const;
	bool _in_band(float p_along) const;
	void _resort();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void _gui_input(const Ref<InputEvent> &p_event);

	void set_split_offset(int32_t p_offset);
	int32_t get_split_offset() const { return split_offset; }
	void clamp_split_offset();
	void set_collapsed(bool p_collapsed);
	bool is_collapsed() const { return collapsed; }
	void set_dragger_visibility(int32_t p_visibility);
	int32_t get_dragger_visibility() const { return dragger_visibility; }
	// Where the band starts along the axis, as the last pass left it.
	int32_t get_separator_position() const { return separator_position; }
	bool is_dragging() const { return dragging; }

	CursorShape get_cursor_shape(const Point2 &p_point = Point2()) const override;
	Size2 get_minimum_size() const override;

	explicit SplitContainer(bool p_vertical = false);
};

class HSplitContainer : public SplitContainer {
	ZARVO_CLASS(HSplitContainer, SplitContainer);

public:
	HSplitContainer() :
			SplitContainer(false) {}
};

class VSplitContainer : public SplitContainer {
	ZARVO_CLASS(VSplitContainer, SplitContainer);

public:
	VSplitContainer() :
			SplitContainer(true) {}
};

#endif // ZARVO_SPLIT_CONTAINER_H
