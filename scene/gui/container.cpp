#include "scene/gui/container.h"

#include "core/class_db.h"
#include "core/message_queue.h"
#include "scene/scene_string_names.h"

void Container::queue_sort() {
	if (!is_inside_tree() || sort_queued) {
		return;
	}
	// Marked only when the call was taken: a full queue must not leave the container
	// waiting for a pass that will never come, so the next trigger tries again.
	MessageQueue *mq = MessageQueue::get_singleton();
	if (mq && mq->push_call(get_instance_id(), sort_method_name, nullptr, 0) == OK) {
		sort_queued = true;
	}
}

void Container::_sort_children() {
	if (!is_inside_tree()) {
		// Entering the tree clears the flag and queues a new pass.
		return;
	}
	// The flag stays set while the pass runs, so what the pass itself sets off (a child
	// whose minimum size changes as it is resized) queues no second pass.
	notification(NOTIFICATION_SORT_CHILDREN);
	emit_signal(SceneStringNames::get_singleton()->sort_children, static_cast<const Variant **>(nullptr), 0);
	sort_queued = false;
}

void Container::_child_minsize_changed() {
	minimum_size_changed();
	queue_sort();
}

void Container::fit_child_in_rect(Control *p_child, const Rect2 &p_rect) {
	ERR_FAIL_COND(!p_child);
	ERR_FAIL_COND(p_child->get_parent() != this);

	const Size2 minimum = p_child->get_combined_minimum_size();
	Rect2 r = p_rect;

	const int h_flags = p_child->get_h_size_flags();
	if (!(h_flags & SIZE_FILL)) {
		r.size.x = minimum.x;
		if (h_flags & SIZE_SHRINK_END) {
			r.position.x += p_rect.size.x - minimum.x;
		} else if (h_flags & SIZE_SHRINK_CENTER) {
			r.position.x += std::floor((p_rect.size.x - minimum.x) * 0.5f);
		}
	}
	const int v_flags = p_child->get_v_size_flags();
	if (!(v_flags & SIZE_FILL)) {
		r.size.y = minimum.y;
		if (v_flags & SIZE_SHRINK_END) {
			r.position.y += p_rect.size.y - minimum.y;
		} else if (v_flags & SIZE_SHRINK_CENTER) {
			r.position.y += std::floor((p_rect.size.y - minimum.y) * 0.5f);
		}
	}

	// Anchors, rotation and scale already in place are left alone: setting them again
	// changes nothing but costs a relayout or a redraw of the child.
	for (int i = 0; i < 4; i++) {
		if (p_child->get_anchor(Margin(i)) != ANCHOR_BEGIN) {
			p_child->set_anchor(Margin(i), ANCHOR_BEGIN, true, true);
		}
	}
	p_child->set_position(r.position);
	p_child->set_size(r.size);
	if (p_child->get_rotation() != 0) {
		p_child->set_rotation(0);
	}
	if (p_child->get_scale() != Vector2(1, 1)) {
		p_child->set_scale(Vector2(1, 1));
	}
}

void Container::child_added_notify(Node *p_child) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	Control::child_added_notify(p_child);
	Control *control = Object::cast_to<Control>(p_child);
	if (!control) {
		return;
	}
	control->connect(sn->size_flags_changed, this, "queue_sort");
	control->connect(sn->minimum_size_changed, this, "_child_minsize_changed");
	control->connect(sn->visibility_changed, this, "_child_minsize_changed");
	minimum_size_changed();
	queue_sort();
}

void Container::child_removed_notify(Node *p_child) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	Control::child_removed_notify(p_child);
	Control *control = Object::cast_to<Control>(p_child);
	if (!control) {
		return;
	}
	control->disconnect(sn->size_flags_changed, this, "queue_sort");
	control->disconnect(sn->minimum_size_changed, this, "_child_minsize_changed");
	control->disconnect(sn->visibility_changed, this, "_child_minsize_changed");
	minimum_size_changed();
	queue_sort();
}

void Container::child_moved_notify(Node *p_child) {
	Control::child_moved_notify(p_child);
	if (!Object::cast_to<Control>(p_child)) {
		return;
	}
	minimum_size_changed();
	queue_sort();
}

Size2 Container::get_largest_child_minimum() const {
	Size2 largest;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c->is_set_as_toplevel() || !c->is_visible()) {
			continue;
		}
		const Size2 m = c->get_combined_minimum_size();
		largest.x = MAX(largest.x, m.x);
		largest.y = MAX(largest.y, m.y);
	}
	return largest;
}

String Container::get_configuration_warning() const {
	String warning = Control::get_configuration_warning();
	if (get_class() == "Container" && get_script().is_null()) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		// A plain container places nothing; the editor's note on that is not carried by
		// this runtime.
	}
	return warning;
}

void Container::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			sort_queued = false;
			queue_sort();
		} break;
		case NOTIFICATION_RESIZED:
		case NOTIFICATION_THEME_CHANGED: {
			queue_sort();
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			if (is_visible_in_tree()) {
				queue_sort();
			}
		} break;
		default:
			break;
	}
}

void Container::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_sort_children", &Container::_sort_children);
	ClassDB::bind_method("_child_minsize_changed", &Container::_child_minsize_changed);
	ClassDB::bind_method("queue_sort", &Container::queue_sort);
	ClassDB::bind_method("fit_child_in_rect", &Container::fit_child_in_rect);
	ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_SORT_CHILDREN", NOTIFICATION_SORT_CHILDREN);
	ClassDB::add_signal(cls, MethodSignature("sort_children"));
}
