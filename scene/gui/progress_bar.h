#ifndef ZARVO_PROGRESS_BAR_H
#define ZARVO_PROGRESS_BAR_H

// A range that only shows its value: a background, a fill as long as the ratio and, by
// default, the percentage as text.

#include "scene/gui/range.h"

class ProgressBar : public Range {
	ZARVO_CLASS(ProgressBar, Range);

	bool percent_visible = true;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_percent_visible(bool p_visible);
	bool is_percent_visible() const { return percent_visible; }
	// The text drawn over the bar: the truncated percentage and "%".
	String get_percent_text() const;

	Size2 get_minimum_size() const override;

	ProgressBar();
};

#endif // ZARVO_PROGRESS_BAR_H
