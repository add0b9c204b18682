#include "scene/gui/separator.h"

#include "scene/gui/gui_int.h"
#include "scene/resources/style_box.h"

Size2 Separator::get_minimum_size() const {
	const float separation = float(get_constant("separation"));
	// The 3 pixels along the line are fixed; the theme sets the thickness.
	return orientation == VERTICAL ? Size2(separation, 3) : Size2(3, separation);
}

void Separator::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	const Size2 size = get_size();
	const int w = gui_int(size.width);
	const int h = gui_int(size.height);
	const Ref<StyleBox> style = get_stylebox("separator");
	if (style.is_null()) {
		return;
	}
	const Size2 extent = style->get_minimum_size() + style->get_center_size();
	// In 64 bits: the halving of a saturated size must not overflow.
	if (orientation == VERTICAL) {
		const int t = gui_int(extent.width);
		style->draw(get_canvas_item(), Rect2(float((int64_t(w) - t) / 2), 0, float(t), float(h)));
	} else {
		const int t = gui_int(extent.height);
		style->draw(get_canvas_item(), Rect2(0, float((int64_t(h) - t) / 2), float(w), float(t)));
	}
}
