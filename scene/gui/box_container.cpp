/*
 * Lays out a row or column in one pass: _resort measures the eligible children into records,
 * divides the length among the expanding ones, then walks the children again and places them from
 * those records. Records are matched by the child's address, so a changed order between the two
 * walks does not mix them up. The sort notification and set_alignment both lead into that pass.
 * get_minimum_size works apart from it and measures the children afresh.
 */
#include "scene/gui/box_container.h"

#include <vector>

#include "core/class_db.h"
#include "scene/gui/label.h"
#include "scene/gui/margin_container.h"

namespace {

// One child's record for the length of a pass.
struct BoxSlot {
	const Control *control = nullptr;
	int minimum = 0;
	// Starts as the child's expand flag and is cleared once its share falls below its minimum, so
	// later sweeps pass over it.
	bool expanding = false;
	float ratio = 1;
	// Wide: a share at the integer limit still takes its carried pixel.
	int64_t assigned = 0;
};

// The records of a pass, in child order. Placing a child runs its notifications and
// whatever scripts hang on them, which may add, move or free children: the placing walks
// the children as they are then and finds each one's record here, never touching a
// child through a record.
struct MinSizeCache {
	std::vector<BoxSlot> slots;
	size_t next = 0;
	// Index of the last hit, meaningful only after has() has returned true.
	size_t found = 0;

	// More than a test: a hit also sets found and moves next past it. With records A, B, C and
	// children now in the order C, A, B, the search finds C at 2 and A at 0, and B then matches at
	// once at 1.
	bool has(const Control *p_child) {
		if (next < slots.size() && slots[next].control == p_child) {
			found = next++;
			return true;
		}
		for (size_t i = 0; i < slots.size(); i++) {
			if (slots[i].control == p_child) {
				found = i;
				next = i + 1;
				return true;
			}
		}
		return false;
	}
};

} // namespace

BoxContainer::BoxContainer(bool p_vertical) :
		vertical(p_vertical) {
	set_mouse_filter(MOUSE_FILTER_PASS);
}

void BoxContainer::_resort() {
	const Size2 box = get_size();
	const int w = to_int(box.x);
	const int h = to_int(box.y);
	const int length = vertical ? h : w;
	const int sep = get_constant(separation_name);

	// The children are measured once; the sweeps walk these records in child order.
	MinSizeCache min_size_cache;
	std::vector<BoxSlot> &slots = min_size_cache.slots;
	const bool shown = is_visible_in_tree();
	int64_t minimum_total = 0;
	int64_t share_pool = 0;
	float ratio_sum = 0;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c->is_set_as_toplevel() || !child_visible_in_tree(c, shown)) {
			continue;
		}
		const Size2 m = c->get_combined_minimum_size();
		BoxSlot slot;
		slot.control = c;
		slot.minimum = to_int(vertical ? m.y : m.x);
		slot.expanding = ((vertical ? c->get_v_size_flags() : c->get_h_size_flags()) & SIZE_EXPAND) != 0;
		slot.ratio = c->get_stretch_ratio();
		slot.assigned = slot.minimum;
		minimum_total += slot.minimum;
		if (slot.expanding) {
			share_pool += slot.minimum;
			ratio_sum += slot.ratio;
		}
		slots.push_back(slot);
	}
	// Besides having nothing to place, an empty list would make the unsigned slots.size() - 1
	// below wrap around.
	if (slots.empty()) {
		return;
	}

	// There is one separation fewer than there are children. A length of 200 with separation 4 and
	// minimums of 120 and 20 leaves 200 - 4 - 140 = 56.
	int64_t free_space = int64_t(length) - int64_t(slots.size() - 1) * sep - minimum_total;
	if (free_space < 0) {
		free_space = 0;
	}
	// A share is a child's whole length, not an addition to its minimum, so the pool holds the
	// expanding minimums too. If both children above expand, it is 140 + 56 = 196.
	share_pool += free_space;

	// Noted before the sweeps, because they lower ratio_sum as children leave.
	const bool shared = ratio_sum > 0;
	// At equal ratios each share of 196 is 98, short of the first child's 120. That child leaves,
	// the pool drops to 76 and the next sweep gives it all to the other: 120 + 4 + 76 = 200. Each
	// restart removes a child, so the loop ends.
	while (ratio_sum > 0) {
		// One sweep: the first child whose share falls short leaves, and the sharing
		// starts over without it.
		float carry = 0;
		bool refit = false;
		for (BoxSlot &slot : slots) {
			if (!slot.expanding) {
				continue;
			}
			const float ratio = slot.ratio;
			const float share = float(share_pool) * ratio / ratio_sum;
			const int whole = to_int(share);
			// Cut-off fractions add up until they make a pixel: 101 shared by two equal children
			// is 50.5 each, handed out as 50 and then 51.
			carry += share - float(whole);
			if (share < float(slot.minimum)) {
				slot.expanding = false;
				ratio_sum -= ratio;
				share_pool -= slot.minimum;
				slot.assigned = slot.minimum;
				refit = true;
				break;
			}
			if (carry >= 1) {
				slot.assigned = int64_t(whole) + 1;
				carry -= 1;
			} else {
				slot.assigned = whole;
			}
		}
		if (!refit) {
			break;
		}
	}

	int64_t ofs = 0;
	if (!shared) {
		if (alignment == ALIGN_CENTER) {
			ofs = free_space / 2;
		} else if (alignment == ALIGN_END) {
			ofs = free_space;
		}
	}

	const size_t count = slots.size();
	size_t idx = 0;
	const bool shown_now = is_visible_in_tree();
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c->is_set_as_toplevel() || !child_visible_in_tree(c, shown_now)) {
			continue;
		}
		ERR_FAIL_COND(!min_size_cache.has(c));
		const BoxSlot &slot = slots[min_size_cache.found];
		const int64_t from = idx == 0 ? ofs : ofs + sep;
		// The last expanding child ends at the far edge, whatever the rounding left.
		const int64_t to = (slot.expanding && idx == count - 1) ? int64_t(length) : from + slot.assigned;
		const Rect2 r = vertical ? Rect2(0, float(from), float(w), float(to - from))
								 : Rect2(float(from), 0, float(to - from), float(h));
		fit_child_in_rect(c, r);
		ofs = to;
		idx++;
	}
}

Size2 BoxContainer::get_minimum_size() const {
	const int sep = get_constant(separation_name);
	int64_t along = 0;
	int largest = 0;
	bool first = true;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c->is_set_as_toplevel() || !c->is_visible()) {
			continue;
		}
		const Size2 m = c->get_combined_minimum_size();
		const int mx = to_int(m.x);
		const int my = to_int(m.y);
		// The separation is added before every counted child but the first, so skipped children
		// leave no gap. Two children of 50x20 and 30x10 in a column with separation 4 need 50x34.
		along += int64_t(vertical ? my : mx) + (first ? 0 : sep);
		largest = MAX(largest, vertical ? mx : my);
		first = false;
	}
	return vertical ? Size2(float(largest), float(along)) : Size2(float(along), float(largest));
}

void BoxContainer::set_alignment(int32_t p_align) {
	alignment = p_align;
	// The children are placed again at once, without a queued sort. The minimum size does not
	// depend on the alignment, so it is not announced as changed.
	_resort();
}

void BoxContainer::add_spacer(bool p_begin) {
	Control *spacer = new_object<Control>();
	spacer->post_initialize();
	spacer->set_mouse_filter(MOUSE_FILTER_PASS);
	if (vertical) {
		spacer->set_v_size_flags(SIZE_EXPAND_FILL);
	} else {
		spacer->set_h_size_flags(SIZE_EXPAND_FILL);
	}
	add_child(spacer);
	// add_child has put the spacer last, so it has to be moved after it is added.
	if (p_begin) {
		move_child(spacer, 0);
	}
}

MarginContainer *BoxContainer::add_labelled_child(const String &p_label, Control *p_control, bool p_expand) {
	Label *label = new_object<Label>();
	label->post_initialize();
	label->set_text(p_label);
	add_child(label);

	MarginContainer *margin = new_object<MarginContainer>();
	margin->post_initialize();
	margin->add_constant_override("margin_left", 0);
	margin->add_child(p_control);
	add_child(margin);
	if (p_expand) {
		margin->set_v_size_flags(SIZE_EXPAND_FILL);
	}
	return margin;
}

void BoxContainer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_THEME_CHANGED: {
			// The separation is a theme constant and part of the minimum size.
			minimum_size_changed();
		} break;
		case NOTIFICATION_SORT_CHILDREN: {
			_resort();
		} break;
		default:
			break;
	}
}

void BoxContainer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("add_spacer", &BoxContainer::add_spacer);
	ClassDB::bind_method("get_alignment", &BoxContainer::get_alignment);
	ClassDB::bind_method("set_alignment", &BoxContainer::set_alignment);
	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_BEGIN", ALIGN_BEGIN);
	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_CENTER", ALIGN_CENTER);
	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_END", ALIGN_END);
	// The hint lists the names in the order of the enum values 0, 1 and 2, so the two must be
	// changed together.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "alignment", PROPERTY_HINT_ENUM, "Begin,Center,End"), "set_alignment", "get_alignment");
}
