/*
 * Ties a node to one bone of its parent Skeleton through a bind and unbind pair run on tree entry,
 * tree exit and renaming. The bound flag records a successful bind, so an unbind without one does
 * nothing.
 */
#include "scene/3d/bone_attachment.h"

#include "core/class_db.h"
#include "scene/3d/skeleton.h"

void BoneAttachment::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "bone_name") {
		return;
	}
	Skeleton *parent = Object::cast_to<Skeleton>(get_parent());
	if (!parent) {
		p_property.hint = PROPERTY_HINT_NONE;
		p_property.hint_string = "";
		return;
	}
	String names;
	for (int i = 0; i < parent->get_bone_count(); i++) {
		if (i > 0) {
			names += ",";
		}
		names += parent->get_bone_name(i);
	}
	p_property.hint = PROPERTY_HINT_ENUM;
	p_property.hint_string = names;
}

// Without a Skeleton parent or a bone of that name this returns quietly and bound stays false.
void BoneAttachment::_check_bind() {
	Skeleton *sk = Object::cast_to<Skeleton>(get_parent());
	if (!sk) {
		return;
	}
	const int idx = sk->find_bone(bone_name);
	if (idx == -1) {
		return;
	}
	sk->bind_child_node_to_bone(idx, this);
	// Takes the pose at once instead of waiting for the next skeleton update.
	set_transform(sk->get_bone_global_pose(idx));
	bound = true;
}

void BoneAttachment::_check_unbind() {
	if (!bound) {
		return;
	}
	Skeleton *sk = Object::cast_to<Skeleton>(get_parent());
	if (sk) {
		const int idx = sk->find_bone(bone_name);
		if (idx != -1) {
			sk->unbind_child_node_from_bone(idx, this);
		}
	}
	bound = false;
}

void BoneAttachment::set_bone_name(const String &p_name) {
	// The old bone has to be released before the name changes, because _check_unbind looks it up
	// by the stored name.
	if (is_inside_tree()) {
		_check_unbind();
	}
	bone_name = p_name;
	if (is_inside_tree()) {
		_check_bind();
	}
}

void BoneAttachment::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			_check_bind();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			_check_unbind();
		} break;
		default:
			break;
	}
}

void BoneAttachment::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_bone_name", &BoneAttachment::set_bone_name);
	ClassDB::bind_method("get_bone_name", &BoneAttachment::get_bone_name);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bone_name"), "set_bone_name", "get_bone_name");
}
