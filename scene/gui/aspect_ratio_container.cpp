#include "scene/gui/aspect_ratio_container.h"

#include <cmath>

#include "core/class_db.h"

namespace {

float align_factor(int32_t p_align) {
	if (p_align == AspectRatioContainer::ALIGN_BEGIN) {
		return 0.0f;
	}
	if (p_align == AspectRatioContainer::ALIGN_END) {
		return 1.0f;
	}
	return 0.5f;
}

} // namespace

void AspectRatioContainer::set_ratio(float p_ratio) {
	ratio = p_ratio;
	queue_sort();
}

void AspectRatioContainer::set_stretch_mode(int32_t p_mode) {
	stretch_mode = p_mode;
	queue_sort();
}

void AspectRatioContainer::set_alignment_horizontal(int32_t p_align) {
	alignment_horizontal = p_align;
	queue_sort();
}

void AspectRatioContainer::set_alignment_vertical(int32_t p_align) {
	alignment_vertical = p_align;
	queue_sort();
}

Size2 AspectRatioContainer::get_minimum_size() const {
	return get_largest_child_minimum();
}

void AspectRatioContainer::_notification(int p_what) {
	if (p_what != NOTIFICATION_SORT_CHILDREN) {
		return;
	}
	const Size2 size = get_size();
	const float r = ratio;
	// A ratio of 0, below 0 or not finite has no rectangle of that shape: each child
	// then gets its minimum size (below), aligned, instead of infinite or negative sizes.
	const bool usable = r > 0 && std::isfinite(r);
	const float fx = align_factor(alignment_horizontal);
	const float fy = align_factor(alignment_vertical);

	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c->is_set_as_toplevel()) {
			continue;
		}
		const Size2 m = c->get_combined_minimum_size();
		float h = 0;
		float w = 0;
		if (usable) {
			switch (stretch_mode) {
				case STRETCH_WIDTH_CONTROLS_HEIGHT:
					h = size.x / r;
					break;
				case STRETCH_HEIGHT_CONTROLS_WIDTH:
					h = size.y;
					break;
				case STRETCH_FIT:
					h = size.y > size.x / r ? size.x / r : size.y;
					break;
				case STRETCH_COVER:
					h = size.x / r > size.y ? size.x / r : size.y;
					break;
				default:
					h = 1;
					break;
			}
			w = r * h;
		}
		const Size2 child_size(MAX(w, m.x), MAX(h, m.y));
		const Point2 at((size.x - child_size.x) * fx, (size.y - child_size.y) * fy);
		fit_child_in_rect(c, Rect2(at, child_size));
	}
}

void AspectRatioContainer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_ratio", &AspectRatioContainer::set_ratio);
	ClassDB::bind_method("get_ratio", &AspectRatioContainer::get_ratio);
	ClassDB::bind_method("set_stretch_mode", &AspectRatioContainer::set_stretch_mode);
	ClassDB::bind_method("get_stretch_mode", &AspectRatioContainer::get_stretch_mode);
	ClassDB::bind_method("set_alignment_horizontal", &AspectRatioContainer::set_alignment_horizontal);
	ClassDB::bind_method("get_alignment_horizontal", &AspectRatioContainer::get_alignment_horizontal);
	ClassDB::bind_method("set_alignment_vertical", &AspectRatioContainer::set_alignment_vertical);
	ClassDB::bind_method("get_alignment_vertical", &AspectRatioContainer::get_alignment_vertical);

	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "ratio"), "set_ratio", "get_ratio");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "stretch_mode", PROPERTY_HINT_ENUM, "Width controls height,Height controls width,Fit,Cover"),
			"set_stretch_mode", "get_stretch_mode");
	ClassDB::add_property_group(cls, "Alignment", "alignment_");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "alignment_horizontal", PROPERTY_HINT_ENUM, "Begin,Center,End"),
			"set_alignment_horizontal", "get_alignment_horizontal");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "alignment_vertical", PROPERTY_HINT_ENUM, "Begin,Center,End"),
			"set_alignment_vertical", "get_alignment_vertical");

	ClassDB::bind_integer_constant(cls, StringName(), "STRETCH_WIDTH_CONTROLS_HEIGHT", STRETCH_WIDTH_CONTROLS_HEIGHT);
	ClassDB::bind_integer_constant(cls, StringName(), "STRETCH_HEIGHT_CONTROLS_WIDTH", STRETCH_HEIGHT_CONTROLS_WIDTH);
	ClassDB::bind_integer_constant(cls, StringName(), "STRETCH_FIT", STRETCH_FIT);
	ClassDB::bind_integer_constant(cls, StringName(), "STRETCH_COVER", STRETCH_COVER);
	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_BEGIN", ALIGN_BEGIN);
	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_CENTER", ALIGN_CENTER);
	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_END", ALIGN_END);
}
