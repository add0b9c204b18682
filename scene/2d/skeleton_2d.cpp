/*
 * Keeps a skeleton's list of bones and turns their local transforms into the matrices the visual
 * server deforms with. A bone entering the tree climbs through its parent bones to a skeleton and
 * adds itself to that skeleton's list; leaving, reordering, a new rest or a local move only raise
 * a stale flag there. The first raise inside the tree queues a deferred call, and
 * _update_bone_setup or _update_transform then does the work for all the changes gathered so far.
 * Setup has to come before transforms, because it sorts the bones and fixes the parent indices the
 * pose pass relies on.
 */
#include "scene/2d/skeleton_2d.h"

#include "core/class_db.h"
#include "servers/visual_server.h"

// ---- Bone2D ----

Bone2D::Bone2D() {
	set_notify_local_transform(true);
}

Bone2D *Bone2D::chain_parent() const {
	return Object::cast_to<Bone2D>(ObjectDB::get_instance(chain_parent_id));
}

Skeleton2D *Bone2D::get_skeleton_node() const {
	return Object::cast_to<Skeleton2D>(ObjectDB::get_instance(skeleton_id));
}

void Bone2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Node *parent = get_parent();
			Bone2D *parent_bone = Object::cast_to<Bone2D>(parent);
			// Only a direct parent that is itself a bone counts for the rest chain; 0 marks the
			// root of a chain.
			chain_parent_id = parent_bone ? parent_bone->get_instance_id() : 0;
			skeleton_id = 0;
			Skeleton2D *found = nullptr;
			while (parent) {
				found = Object::cast_to<Skeleton2D>(parent);
				// The climb goes through bones alone. Any other kind of node between a bone and
				// the skeleton ends it, and the bone stays without a skeleton.
				if (found || !Object::cast_to<Bone2D>(parent)) {
					break;
				}
				parent = parent->get_parent();
			}
			if (found) {
				skeleton_id = found->get_instance_id();
				Skeleton2D::Bone entry;
				entry.bone_id = get_instance_id();
				found->bones.push_back(entry);
				found->mark_bone_setup_stale();
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (Skeleton2D *skeleton = get_skeleton_node()) {
				for (int i = 0; i < skeleton->bones.size(); i++) {
					if (skeleton->bones[i].bone_id == get_instance_id()) {
						skeleton->bones.remove(i);
						break;
					}
				}
				skeleton->mark_bone_setup_stale();
			}
			// Both ids are dropped so that a bone outside the tree no longer reaches its former
			// skeleton from set_rest or a transform notification.
			skeleton_id = 0;
			chain_parent_id = 0;
		} break;
		case NOTIFICATION_MOVED_IN_PARENT:
			if (Skeleton2D *skeleton = get_skeleton_node()) {
				skeleton->mark_bone_setup_stale();
			}
			break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED:
			if (Skeleton2D *skeleton = get_skeleton_node()) {
				skeleton->mark_transforms_stale();
			}
			break;
	}
}

void Bone2D::set_rest(const Transform2D &p_rest) {
	rest = p_rest;
	if (Skeleton2D *skeleton = get_skeleton_node()) {
		skeleton->mark_bone_setup_stale();
	}
}

void Bone2D::apply_rest() {
	set_transform(rest);
}

Transform2D Bone2D::get_skeleton_rest() const {
	if (Bone2D *parent = chain_parent()) {
		// Rests are relative to the parent bone, so they are multiplied from the root down: a
		// parent rest moved by (10, 0) and a child rest moved by (5, 0) place the child at (15,
		// 0).
		return parent->get_skeleton_rest() * rest;
	}
	return rest;
}

int Bone2D::get_index_in_skeleton() const {
	Skeleton2D *skeleton = get_skeleton_node();
	ERR_FAIL_COND_V(!skeleton, -1);
	// The stored index is only right after the sort, so a pending setup is run now instead of
	// waiting for its deferred call.
	skeleton->_update_bone_setup();
	return index_in_skeleton;
}

String Bone2D::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	if (!get_skeleton_node()) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
	}
	if (rest == Transform2D(0, 0, 0, 0, 0, 0)) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
	}
	return warning;
}

void Bone2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_rest", &Bone2D::set_rest);
	ClassDB::bind_method("get_rest", &Bone2D::get_rest);
	ClassDB::bind_method("apply_rest", &Bone2D::apply_rest);
	ClassDB::bind_method("get_skeleton_rest", &Bone2D::get_skeleton_rest);
	ClassDB::bind_method("get_index_in_skeleton", &Bone2D::get_index_in_skeleton);
	ClassDB::bind_method("set_default_length", &Bone2D::set_default_length);
	ClassDB::bind_method("get_default_length", &Bone2D::get_default_length);
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "rest"), "set_rest", "get_rest");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "default_length", PROPERTY_HINT_RANGE, "1,1024,1"),
			"set_default_length", "get_default_length");
}

// ---- Skeleton2D ----

Bone2D *Skeleton2D::Bone::node() const {
	return Object::cast_to<Bone2D>(ObjectDB::get_instance(bone_id));
}

Skeleton2D::Skeleton2D() {
	skeleton = VisualServer::get_singleton()->skeleton_create();
	set_notify_transform(true);
}

Skeleton2D::~Skeleton2D() {
	VisualServer::get_singleton()->free(skeleton);
}

void Skeleton2D::mark_bone_setup_stale() {
	// A raised flag means the update is already queued, or is left to NOTIFICATION_READY, so many
	// changes in a row cost one rebuild.
	if (bone_setup_stale) {
		return;
	}
	bone_setup_stale = true;
	if (is_inside_tree()) {
		call_deferred("_update_bone_setup");
	}
}

void Skeleton2D::mark_transforms_stale() {
	if (transforms_stale) {
		return;
	}
	transforms_stale = true;
	if (is_inside_tree()) {
		call_deferred("_update_transform");
	}
}

namespace {

// Tree order: a bone sorts before every bone that comes later depth first.
struct BoneTreeOrder {
	template <class B>
	bool operator()(const B &p_a, const B &p_b) const {
		Bone2D *a = p_a.node();
		Bone2D *b = p_b.node();
		return a && b && b->is_greater_than(a);
	}
};

} // namespace

void Skeleton2D::_update_bone_setup() {
	if (!bone_setup_stale) {
		return;
	}
	// Lowered before the work starts: _update_transform, called at the end, would otherwise see
	// the flag and come back here without end.
	bone_setup_stale = false;
	VisualServer::get_singleton()->skeleton_allocate(skeleton, bones.size(), true);
	// Sorting puts a parent ahead of its children, which lets the loop below read the parent's
	// index_in_skeleton after it was assigned in this same pass.
	bones.sort_custom<BoneTreeOrder>();
	for (int i = 0; i < bones.size(); i++) {
		Bone &entry = bones.write_access[i];
		Bone2D *bone = entry.node();
		if (!bone) {
			entry.parent_index = -1;
			continue;
		}
		entry.bind_inverse = bone->get_skeleton_rest().affine_inverse();
		bone->index_in_skeleton = i;
		Bone2D *parent = Object::cast_to<Bone2D>(bone->get_parent());
		entry.parent_index = parent ? parent->index_in_skeleton : -1;
	}
	transforms_stale = true;
	_update_transform();
	emit_signal("bone_setup_changed");
}

void Skeleton2D::_update_transform() {
	if (bone_setup_stale) {
		_update_bone_setup();
		return;
	}
	if (transforms_stale) {
		update_bone_transforms();
	}
}

void Skeleton2D::update_bone_transforms() {
	transforms_stale = false;
	for (int i = 0; i < bones.size(); i++) {
		// The pose pass reads the parent's chain_transform, so the parent must stand earlier in
		// the array and be computed already.
		ERR_CONTINUE(bones[i].parent_index >= i);
		Bone2D *bone = bones[i].node();
		if (!bone) {
			continue;
		}
		Bone &entry = bones.write_access[i];
		if (entry.parent_index >= 0) {
			entry.chain_transform = bones[entry.parent_index].chain_transform * bone->get_transform();
		} else {
			entry.chain_transform = bone->get_transform();
		}
	}
	for (int i = 0; i < bones.size(); i++) {
		// Multiplying by the inverse rest leaves just the movement away from the rest. A bone
		// resting at (15, 0) and posed at (20, 0) yields a shift of (5, 0), and one standing at
		// its rest yields no change.
		VisualServer::get_singleton()->skeleton_bone_set_transform_2d(skeleton, i,
				bones[i].chain_transform * bones[i].bind_inverse);
	}
}

int Skeleton2D::get_bone_count() {
	ERR_FAIL_COND_V(!is_inside_tree(), 0);
	if (bone_setup_stale) {
		_update_bone_setup();
	}
	return bones.size();
}

Bone2D *Skeleton2D::get_bone(int p_idx) {
	ERR_FAIL_COND_V(!is_inside_tree(), nullptr);
	ERR_FAIL_INDEX_V(p_idx, bones.size(), nullptr);
	return bones[p_idx].node();
}

void Skeleton2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY:
			if (bone_setup_stale) {
				_update_bone_setup();
			}
			if (transforms_stale) {
				_update_transform();
			}
			// Ready normally arrives once per node. Asking again makes it come on the next tree
			// entry too, where it handles flags raised while no deferred call could be queued.
			request_ready();
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			VisualServer::get_singleton()->skeleton_set_base_transform_2d(skeleton, get_global_transform());
			break;
	}
}

void Skeleton2D::register_methods() {
	const StringName cls = get_class_static();
	// The two update methods are bound because call_deferred finds them by these names.
	ClassDB::bind_method("_update_bone_setup", &Skeleton2D::_update_bone_setup);
	ClassDB::bind_method("_update_transform", &Skeleton2D::_update_transform);
	ClassDB::bind_method("get_bone_count", &Skeleton2D::get_bone_count);
	ClassDB::bind_method("get_bone", &Skeleton2D::get_bone);
	ClassDB::bind_method("get_skeleton", &Skeleton2D::get_skeleton);
	ClassDB::add_signal(cls, MethodSignature("bone_setup_changed"));
}
