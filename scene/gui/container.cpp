#include "scene/gui/container.h"

#include "core/class_db.h"
#include "core/message_queue.h"

void Container::queue_sort() {
	if (!is_inside_tree() || pending_sort) {
		return;
	}
	if (MessageQueue::get_singleton()) {
		MessageQueue::get_singleton()->push_call(get_instance_id(), "_sort_children", nullptr, 0);
		pending_sort = true;
	}
}

void Container::_sort_children() {
	if (!is_inside_tree()) {
		return;
	}
	notification(NOTIFICATION_SORT_CHILDREN);
	emit_signal("sort_children");
	pending_sort = false;
}

void Container::fit_child_in_rect(Control *p_child, const Rect2 &p_rect) {
	ERR_FAIL_COND(!p_child);
	ERR_FAIL_COND(p_child->get_parent() != this);
	p_child->set_position(p_rect.position);
	p_child->set_size(p_rect.size);
}

void Container::child_added_notify(Node *p_child) {
	Control::child_added_notify(p_child);
	if (Object::cast_to<Control>(p_child)) {
		queue_sort();
	}
}

void Container::child_removed_notify(Node *p_child) {
	Control::child_removed_notify(p_child);
	if (Object::cast_to<Control>(p_child)) {
		queue_sort();
	}
}

void Container::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_RESIZED: {
			pending_sort = false;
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
	ClassDB::bind_method("queue_sort", &Container::queue_sort);
	ClassDB::bind_method("_sort_children", &Container::_sort_children);
	ClassDB::bind_method("fit_child_in_rect", &Container::fit_child_in_rect);
	ClassDB::add_signal(get_class_static(), MethodSignature("sort_children"));
}
