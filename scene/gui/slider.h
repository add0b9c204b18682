#ifndef ZARVO_SLIDER_H
#define ZARVO_SLIDER_H

// A range picked by dragging a grabber along a track, with optional tick marks, the
// mouse wheel and the arrow actions. HSlider and VSlider fix the orientation.

#include "scene/gui/range.h"

class Slider : public Range {
	ZARVO_CLASS(Slider, Range);

	int grab_position = 0;
	float grab_ratio_at_click = 0;
	bool grab_active = false;
	int tick_count = 0;
	bool hovered = false;
	int orientation = 0;
	bool editable = true;
	bool scrollable = true;
	bool ticks_on_borders = false;

	void _draw();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void _gui_input(const Ref<InputEvent> &p_event);

	void set_ticks(int p_count);
	int get_ticks() const { return tick_count; }
	void set_ticks_on_borders(bool p_enable);
	bool get_ticks_on_borders() const { return ticks_on_borders; }
	void set_editable(bool p_editable);
	bool is_editable() const { return editable; }
	void set_scrollable(bool p_scrollable) { scrollable = p_scrollable; }
	bool is_scrollable() const { return scrollable; }
	bool is_grabbing() const { return grab_active; }
	bool is_hovered() const { return hovered; }
	int get_orientation() const { return orientation; }

	Size2 get_minimum_size() const override;

	explicit Slider(int p_orientation = 0);
};

class HSlider : public Slider {
	ZARVO_CLASS(HSlider, Slider);

public:
	HSlider();
};

class VSlider : public Slider {
	ZARVO_CLASS(VSlider, Slider);

public:
	VSlider();
};

#endif // ZARVO_SLIDER_H
