#ifndef ZARVO_SPIN_BOX_H
#define ZARVO_SPIN_BOX_H

// A numeric field: a range shown in a line edit, between an optional prefix and suffix,
// with as many decimals as the step needs. Clicks on the arrows at the right end step
// the value (a held button repeats), a vertical drag changes it continuously with the
// mouse captured, the wheel steps it while the field has focus, and typed text is
// evaluated as an arithmetic expression.

#include "scene/gui/range.h"
#include "scene/main/node_part.h"

class LineEdit;
class Timer;

class SpinBox : public Range {
	ZARVO_CLASS(SpinBox, Range);

	NodePart<LineEdit> line_edit_part;
	int icon_width = 0;
	NodePart<Timer> range_click_timer_part;
	// Kept here as well as in the line edit, which a script may free.
	int align = 0;
	bool editable = true;
	String prefix;
	String suffix;
	float drag_base_value = 0;
	bool drag_allowed = false;
	bool drag_active = false;
	Vector2 drag_origin;
	float drag_distance = 0;

	void _apply_icon_width();
	void _end_drag();

protected:
	static void register_methods();
	void _notification(int p_what);
	void value_changed_hook(double p_value) override;

public:
	// The number of decimals shown for a step.
	static int step_decimals(double p_step);

	void _gui_input(const Ref<InputEvent> &p_event);
	void _text_entered(const String &p_text);
	void _line_edit_focus_exit();
	void _line_edit_input(const Ref<InputEvent> &p_event) { (void)p_event; }
	void _range_click_timeout();

	void set_align(int p_align);
	int get_align() const;
	void set_suffix(const String &p_suffix);
	String get_suffix() const { return suffix; }
	void set_prefix(const String &p_prefix);
	String get_prefix() const { return prefix; }
	void set_editable(bool p_editable);
	bool is_editable() const;
	void apply();
	LineEdit *get_line_edit() const;
	Timer *get_range_click_timer() const;
	bool is_drag_active() const { return drag_active; }

	Size2 get_minimum_size() const override;

	SpinBox();
	~SpinBox() override;
};

#endif // ZARVO_SPIN_BOX_H
