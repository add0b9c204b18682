#ifndef ZARVO_CONTAINER_H
#define ZARVO_CONTAINER_H

// A control that places its children. This base only schedules the re-arranging: every
// reason for a new layout (entering the tree, a resize, a theme change, a child added,
// removed, moved, resized or re-flagged) ends in `queue_sort`, which queues one deferred
// "_sort_children" until that call has run; the pass sends NOTIFICATION_SORT_CHILDREN and
// emits "sort_children", and each kind of container decides there where the children go,
// through `fit_child_in_rect`.

#include <cmath>
#include <cstdint>

#include "scene/gui/control.h"

class Container : public Control {
	ZARVO_CLASS(Container, Control);

	bool sort_queued = false;
	// Named on every pass and every queued pass: interned once per container.
	const StringName sort_method_name = "_sort_children";

protected:
	static void register_methods();
	void _notification(int p_what);
	void child_added_notify(Node *p_child) override;
	void child_removed_notify(Node *p_child) override;
	void child_moved_notify(Node *p_child) override;

	// A float size or offset as an integer, truncated towards zero. Scene files can hold
	// any float, so values beyond the integer range saturate and NaN gives 0 instead of
	// the undefined conversion.
	static int32_t to_int(float p_value) {
		if (!(p_value == p_value)) {
			return 0;
		}
		if (p_value >= 2147483647.0f) {
			return INT32_MAX;
		}
		if (p_value <= -2147483648.0f) {
			return INT32_MIN;
		}
		return int32_t(p_value);
	}

	// The component-wise largest combined minimum size of the children that are
	// controls, not top level and visible by their own flag (whatever their ancestors).
	Size2 get_largest_child_minimum() const;

	// A wide integer sum brought back into 32 bits, saturating.
	static int32_t to_int(int64_t p_value) {
		return p_value > INT32_MAX ? INT32_MAX : (p_value < INT32_MIN ? INT32_MIN : int32_t(p_value));
	}

	// Whether a child is visible in the tree, p_visible saying whether this container
	// is: a child that is not top level is exactly when it and its container are, which
	// saves walking up the tree for every child of a pass.
	static bool child_visible_in_tree(const Control *p_child, bool p_visible) {
		return p_child->is_set_as_toplevel() ? p_child->is_visible_in_tree() : p_visible && p_child->is_visible();
	}

public:
	enum {
		NOTIFICATION_SORT_CHILDREN = 50,
	};

	String get_configuration_warning() const override;

	void queue_sort();
	bool is_sort_queued() const { return sort_queued; }
	void _sort_children();
	void _child_minsize_changed();
	// Places a child control in the rectangle by its size flags: filling, or at its
	// minimum size at the beginning, the centre or the end of each axis.
	void fit_child_in_rect(Control *p_child, const Rect2 &p_rect);
};

#endif // ZARVO_CONTAINER_H
