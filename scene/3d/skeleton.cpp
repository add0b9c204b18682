/*
 * Computes skeleton-space transforms for a bone hierarchy and hands them to skins and to nodes
 * bound to single bones. Many setters call request_update, which queues one
 * NOTIFICATION_UPDATE_SKELETON; reading a global pose while dirty runs that update at once. The
 * update sorts bones parents first, multiplies poses down the chain, moves bound nodes and uploads
 * one matrix per skin bind. Two members save work: order_dirty guards the sort, and version tells
 * a SkinReference that its bind lookup is stale. Physical bones use a cached nearest ancestor,
 * rebuilt when one is bound or unbound.
 */
#include "scene/3d/skeleton.h"

#include "core/class_db.h"
#include "core/message_queue.h"
#include "scene/3d/physical_bone.h"
#include "scene/scene_string_names.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

// ---- SkinReference ----

void SkinReference::_skin_changed() {
	if (skeleton_node) {
		skeleton_node->request_update();
	}
	// A resolved version that differs from the skeleton's makes _upload_skins look the binds up
	// again; register_skin starts a reference with the same 0.
	resolved_version = 0;
}

void SkinReference::register_methods() {
	// register_skin connects this method by name, so it has to be bound although scripts have no
	// need of it.
	ClassDB::bind_method("_skin_changed", &SkinReference::_skin_changed);
	ClassDB::bind_method("get_skeleton", &SkinReference::get_skeleton);
	ClassDB::bind_method("get_skin", &SkinReference::get_skin);
}

SkinReference::~SkinReference() {
	if (skeleton_node) {
		// The skeleton holds bare pointers in this set; leaving this one behind would make the
		// next _upload_skins use a destroyed object.
		skeleton_node->skin_references.erase(this);
	}
	// At shutdown the server may be gone before the last reference is, hence the second test.
	if (skeleton.is_valid() && VisualServer::get_singleton()) {
		VisualServer::get_singleton()->free(skeleton);
	}
}

// ---- Bones ----

namespace {

bool is_identity(const Transform &p_t) {
	// Row by row for the basis, then the origin. The comparison has no tolerance: an x offset of
	// 0.0001 already makes the transform a custom pose.
	static const real_t identity[12] = { 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 };
	const real_t values[12] = { p_t.basis[0][0], p_t.basis[0][1], p_t.basis[0][2], p_t.basis[1][0], p_t.basis[1][1],
		p_t.basis[1][2], p_t.basis[2][0], p_t.basis[2][1], p_t.basis[2][2], p_t.origin.x, p_t.origin.y, p_t.origin.z };
	for (int i = 0; i < 12; i++) {
		// A NaN compares unequal and so counts as a custom pose.
		if (!(values[i] == identity[i])) {
			return false;
		}
	}
	return true;
}

} // namespace

void Skeleton::request_update() {
	// Changes are merged: ten setter calls between two updates queue one message, since
	// _notification is what clears the flag.
	if (dirty) {
		return;
	}
	if (MessageQueue::get_singleton()) {
		MessageQueue::get_singleton()->push_notification(get_instance_id(), NOTIFICATION_UPDATE_SKELETON);
	}
	// Also when the queue refused the message: no second one is queued for this frame.
	dirty = true;
}

void Skeleton::add_bone(const String &p_name) {
	ERR_FAIL_COND(p_name == "" || p_name.find(":") != -1 || p_name.find("/") != -1);
	for (int i = 0; i < bones.size(); i++) {
		// Names must stay unique because find_bone, and through it named skin binds, stops at the
		// first match.
		ERR_FAIL_COND(bones[i].name == p_name);
	}
	Bone b;
	b.name = p_name;
	bones.push_back(b);
	// A new bone can satisfy a named bind that found nothing before, so skins have to resolve
	// their binds again.
	version++;
	order_dirty = true;
	request_update();
}

int Skeleton::find_bone(const String &p_name) const {
	for (int i = 0; i < bones.size(); i++) {
		if (bones[i].name == p_name) {
			return i;
		}
	}
	return -1;
}

String Skeleton::get_bone_name(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), "");
	return bones[p_bone].name;
}

void Skeleton::set_bone_name(int p_bone, const String &p_name) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	for (int i = 0; i < bones.size(); i++) {
		if (i != p_bone) {
			ERR_FAIL_COND(bones[i].name == p_name);
		}
	}
	bones.ptrw()[p_bone].name = p_name;
}

int Skeleton::get_bone_parent(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), -1);
	return bones[p_bone].parent;
}

void Skeleton::set_bone_parent(int p_bone, int p_parent) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	// An index past the last bone passes here. If that bone still does not exist when
	// _update_process_order runs, the link is reported and reset to -1.
	ERR_FAIL_COND(p_parent != -1 && (p_parent < 0));
	bones.ptrw()[p_bone].parent = p_parent;
	order_dirty = true;
	request_update();
}

void Skeleton::unparent_bone_and_rest(int p_bone) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	_update_process_order();
	// At most one step per bone: parent links that form a circle end the walk.
	int parent = bones[p_bone].parent;
	for (int steps = 0; parent >= 0 && parent < bones.size() && steps < bones.size(); steps++) {
		// Each step puts one more ancestor in front, which turns the rest from parent space into
		// skeleton space. With x offsets of 1 for the bone, 2 for its parent and 3 for the root,
		// it goes from 1 to 3 to 6. Later cutting the parent link then leaves the bone's rest
		// position where it was.
		bones.ptrw()[p_bone].rest = bones[parent].rest * bones[p_bone].rest;
		parent = bones[parent].parent;
	}
	bones.ptrw()[p_bone].parent = -1;
	order_dirty = true;
	request_update();
}

Transform Skeleton::get_bone_rest(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
	return bones[p_bone].rest;
}

void Skeleton::set_bone_rest(int p_bone, const Transform &p_rest) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones.ptrw()[p_bone].rest = p_rest;
	request_update();
}

Transform Skeleton::get_bone_pose(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
	return bones[p_bone].pose;
}

void Skeleton::set_bone_pose(int p_bone, const Transform &p_pose) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones.ptrw()[p_bone].pose = p_pose;
	if (is_inside_tree()) {
		request_update();
	} else if (!dirty) {
		// Outside the tree nothing is queued, but the next read must not return the pose
		// from before this change: it runs the update at once.
		dirty = true;
	}
}

Transform Skeleton::get_bone_custom_pose(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
	return bones[p_bone].custom_pose;
}

void Skeleton::set_bone_custom_pose(int p_bone, const Transform &p_custom_pose) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones.ptrw()[p_bone].custom_pose = p_custom_pose;
	// The flag saves _update_pose_and_children a multiplication for bones whose custom pose would
	// change nothing.
	bones.ptrw()[p_bone].has_custom_pose = !is_identity(p_custom_pose);
	request_update();
}

bool Skeleton::is_bone_rest_disabled(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), false);
	return bones[p_bone].disable_rest;
}

void Skeleton::set_bone_disable_rest(int p_bone, bool p_disable) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones.ptrw()[p_bone].disable_rest = p_disable;
}

bool Skeleton::is_bone_enabled(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), false);
	return bones[p_bone].enabled;
}

void Skeleton::set_bone_enabled(int p_bone, bool p_enabled) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones.ptrw()[p_bone].enabled = p_enabled;
	request_update();
}

void Skeleton::set_bone_global_pose_override(int p_bone, const Transform &p_pose, float p_amount, bool p_persistent) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	Bone &b = bones.ptrw()[p_bone];
	b.override_amount = p_amount;
	b.global_pose_override = p_pose;
	// Without persistence the amount drops to 0 once an update has used it, so a caller who wants
	// to hold the override must set it again for each update.
	b.override_reset = !p_persistent;
	request_update();
}

void Skeleton::clear_bones_global_pose_override() {
	for (int i = 0; i < bones.size(); i++) {
		bones.ptrw()[i].override_amount = 0.0f;
		bones.ptrw()[i].override_reset = true;
	}
	request_update();
}

Transform Skeleton::get_bone_global_pose(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
	if (dirty) {
		// The whole update runs inside this const read: bound nodes move, skins are uploaded and
		// skeleton_updated is emitted before the pose is returned.
		const_cast<Skeleton *>(this)->notification(NOTIFICATION_UPDATE_SKELETON);
	}
	return bones[p_bone].global_pose;
}

Transform Skeleton::get_bone_global_pose_no_override(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
	if (dirty) {
		const_cast<Skeleton *>(this)->notification(NOTIFICATION_UPDATE_SKELETON);
	}
	return bones[p_bone].global_pose_no_override;
}

void Skeleton::clear_bones() {
	bones.clear();
	// Bind indices cached by skins point at bones that no longer exist, and the new version makes
	// them stale.
	version++;
	order_dirty = true;
	request_update();
}

void Skeleton::localize_rests() {
	_update_process_order();
	// Converts rests given in skeleton space to parent space. The walk goes from children to
	// parents, because each step needs the parent's rest still unconverted: absolute x offsets of
	// 2 for a root and 5 for its child give the child 5 - 2 = 3. In the other direction a
	// grandchild would be measured against a parent already made relative.
	for (int i = process_order.size() - 1; i >= 0; i--) {
		const int b = process_order[i];
		const int parent = bones[b].parent;
		if (parent >= 0) {
			set_bone_rest(b, bones[parent].rest.affine_inverse() * bones[b].rest);
		}
	}
}

// ---- Per-bone properties ----

namespace {

// Splits "bones/<index>/<field>"; false for any other name.
bool split_bone_path(const String &p_name, int &r_index, String &r_field) {
	if (!p_name.begins_with("bones/")) {
		return false;
	}
	// For "bones/3/rest" the index is 3 and the field is "rest".
	r_index = p_name.field_at_char('/', 1).to_int();
	r_field = p_name.field_at_char('/', 2);
	return true;
}

} // namespace

bool Skeleton::_set(const StringName &p_name, const Variant &p_value) {
	int which;
	String what;
	if (!split_bone_path(p_name, which, what)) {
		return false;
	}
	// Setting the name one past the last index creates the bone. Properties must therefore arrive
	// in index order with the name first, which is the order _get_property_list gives.
	if (which == bones.size() && what == "name") {
		add_bone(p_value);
		return true;
	}
	ERR_FAIL_INDEX_V(which, bones.size(), false);
	if (what == "parent") {
		set_bone_parent(which, p_value);
	} else if (what == "rest") {
		set_bone_rest(which, p_value);
	} else if (what == "enabled") {
		set_bone_enabled(which, p_value);
	} else if (what == "pose") {
		set_bone_pose(which, p_value);
	} else if (what == "bound_children") {
		if (is_inside_tree()) {
			const Array children = p_value;
			// The list is replaced, not merged. Paths that are empty or lead nowhere are reported
			// and skipped, and the rest are still bound.
			bones.ptrw()[which].bound_children.clear();
			for (int i = 0; i < children.size(); i++) {
				const NodePath npath = children[i];
				ERR_CONTINUE(npath.operator String() == "");
				Node *node = get_node(npath);
				ERR_CONTINUE(!node);
				bind_child_node_to_bone(which, node);
			}
		}
	} else {
		return false;
	}
	return true;
}

bool Skeleton::_get(const StringName &p_name, Variant &r_ret) const {
	int which;
	String what;
	if (!split_bone_path(p_name, which, what)) {
		return false;
	}
	ERR_FAIL_INDEX_V(which, bones.size(), false);
	if (what == "name") {
		r_ret = get_bone_name(which);
	} else if (what == "parent") {
		r_ret = get_bone_parent(which);
	} else if (what == "rest") {
		r_ret = get_bone_rest(which);
	} else if (what == "enabled") {
		r_ret = is_bone_enabled(which);
	} else if (what == "pose") {
		r_ret = get_bone_pose(which);
	} else if (what == "bound_children") {
		Array children;
		const Vector<ObjectID> &ids = bones[which].bound_children;
		for (int i = 0; i < ids.size(); i++) {
			Object *obj = ObjectDB::get_instance(ids[i]);
			ERR_CONTINUE(!obj);
			Node *node = Object::cast_to<Node>(obj);
			ERR_CONTINUE(!node);
			// Nodes are given as paths from this skeleton, the form _set resolves again with
			// get_node; the stored ids have meaning in the running process only.
			children.push_back(get_path_to(node));
		}
		r_ret = children;
	} else {
		return false;
	}
	return true;
}

void Skeleton::_get_property_list(List<PropertyInfo> *p_list) const {
	// With 4 bones this reads "-1,3,1": -1 stands for no parent, and the step is 1.
	const String parent_range = "-1," + String::from_int64(bones.size() - 1) + ",1";
	for (int i = 0; i < bones.size(); i++) {
		const String prep = "bones/" + String::from_int64(i) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, prep + "name"));
		p_list->push_back(PropertyInfo(Variant::INT, prep + "parent", PROPERTY_HINT_RANGE, parent_range));
		p_list->push_back(PropertyInfo(Variant::TRANSFORM, prep + "rest"));
		p_list->push_back(PropertyInfo(Variant::BOOL, prep + "enabled"));
		// Editor usage alone shows the pose in the inspector without storing it in the scene,
		// unlike the fields around it.
		p_list->push_back(PropertyInfo(Variant::TRANSFORM, prep + "pose", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		p_list->push_back(PropertyInfo(Variant::ARRAY, prep + "bound_children"));
	}
}

// ---- Update ----

bool Skeleton::_find_cycles(Vector<uint8_t> &r_on_cycle) const {
	// One walk up from every bone, each bone entered once: 0 unseen, 1 on the current
	// walk, 2 finished. Reaching a bone of the current walk closes a circle.
	const int len = bones.size();
	Vector<uint8_t> state;
	state.resize(len);
	r_on_cycle.resize(len);
	for (int i = 0; i < len; i++) {
		state.ptrw()[i] = 0;
		r_on_cycle.ptrw()[i] = 0;
	}
	bool found = false;
	for (int start = 0; start < len; start++) {
		int b = start;
		// Follows parent links until a root, an index outside the array or a bone seen before.
		// With parents 0 to 1, 1 to 2 and 2 to 1, the walk from 0 marks 0, 1 and 2 and stops at 1.
		while (b >= 0 && b < len && state[b] == 0) {
			state.ptrw()[b] = 1;
			b = bones[b].parent;
		}
		// State 1 means the walk ran into itself; state 2 would mean it joined an earlier walk,
		// whose circle, if it had one, is already recorded. In the example above bones 1 and 2 are
		// flagged, while bone 0, which just leads into the circle, is not.
		if (b >= 0 && b < len && state[b] == 1) {
			found = true;
			int c = b;
			do {
				r_on_cycle.ptrw()[c] = 1;
				c = bones[c].parent;
			} while (c != b);
		}
		// Closes this walk, so that later starts do not mistake its bones for their own. Each bone
		// changes state twice at most, which keeps the search linear in the number of bones.
		for (b = start; b >= 0 && b < len && state[b] == 1; b = bones[b].parent) {
			state.ptrw()[b] = 2;
		}
	}
	return found;
}

void Skeleton::_update_process_order() {
	if (!order_dirty) {
		return;
	}
	const int len = bones.size();
	process_order.resize(len);
	for (int i = 0; i < len; i++) {
		if (bones[i].parent >= len) {
			report_error(FUNCTION_STR, __FILE__, __LINE__,
					"Bone " + String::from_int64(i) + " has invalid parent: " + String::from_int64(bones[i].parent));
			bones.ptrw()[i].parent = -1;
		}
		// process_order maps a position to a bone and order_index maps a bone back to its
		// position. The swaps below must change both together, or the comparison of positions goes
		// wrong.
		process_order.ptrw()[i] = i;
		bones.ptrw()[i].order_index = i;
	}

	// A circle of parent links would keep the passes below from ever settling: its bones
	// are ordered as roots, the bones hanging below them still after their parents.
	Vector<uint8_t> on_cycle;
	if (_find_cycles(on_cycle)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Skeleton parenthood graph is cyclic");
	}

	// The bound is a backstop; normally a pass without swaps ends the loop.
	int pass_count = 0;
	while (pass_count < len * len) {
		bool swapped = false;
		for (int i = 0; i < len; i++) {
			const int c = process_order[i];
			const int p = bones[c].parent;
			if (p < 0 || on_cycle[c]) {
				continue;
			}
			const int q = bones[p].order_index;
			// A parent placed after its child trades places with it. For bone 0 under 1 under 2,
			// the order 0, 1, 2 becomes 1, 0, 2 in the first pass, then 2, 0, 1 and 2, 1, 0 in the
			// second, and the third finds nothing to swap.
			if (q > i) {
				bones.ptrw()[c].order_index = q;
				bones.ptrw()[p].order_index = i;
				process_order.ptrw()[i] = p;
				process_order.ptrw()[q] = c;
				swapped = true;
			}
		}
		if (!swapped) {
			break;
		}
		pass_count++;
	}
	order_dirty = false;
}

void Skeleton::_update_pose_and_children() {
	Bone *bonesptr = bones.ptrw();
	const int *order = process_order.ptr();
	for (int i = 0; i < process_order.size(); i++) {
		// Relies on _update_process_order having run: the parent's global poses read below must
		// already belong to this update.
		Bone &b = bonesptr[order[i]];
		// The custom pose is applied on the outside of the normal pose, so it acts in the space
		// the rest defines and also moves what the pose does.
		const Transform pose = b.has_custom_pose ? b.custom_pose * b.pose : b.pose;
		if (b.parent < 0) {
			Transform global;
			if (!b.disable_rest) {
				// A disabled bone ignores its pose but keeps its rest. With the rest disabled as
				// well, a root stays at the identity and a child takes over its parent's
				// transform.
				global = b.enabled ? b.rest * pose : b.rest;
			} else if (b.enabled) {
				global = pose;
			}
			b.global_pose = global;
			b.global_pose_no_override = global;
		} else {
			const Bone &p = bonesptr[b.parent];
			if (!b.disable_rest) {
				const Transform local = b.enabled ? b.rest * pose : b.rest;
				// Two chains run side by side, one from the parent's overridden pose and one from
				// its plain pose. With x offsets, a parent at 2, a rest of 1 and a pose of 0.5 put
				// the bone at 2 + 1 + 0.5 = 3.5.
				b.global_pose = p.global_pose * local;
				b.global_pose_no_override = p.global_pose_no_override * local;
			} else if (b.enabled) {
				b.global_pose = p.global_pose * pose;
				b.global_pose_no_override = p.global_pose_no_override * pose;
			} else {
				b.global_pose = p.global_pose;
				b.global_pose_no_override = p.global_pose_no_override;
			}
		}

		if (double(b.override_amount) >= 0.00001) {
			// An amount of 0.25 moves a quarter of the way from the computed pose to the override.
			// Bones below inherit the blend through global_pose, while global_pose_no_override
			// stays free of it.
			b.global_pose = b.global_pose.interpolate_with(b.global_pose_override, b.override_amount);
		}
		if (b.override_reset) {
			// Reset after use, so a one-time override lasts for this update; global_pose keeps the
			// blended value until the next update computes it again.
			b.override_amount = 0.0f;
		}

		// A node freed while bound is reported once and forgotten.
		for (int k = 0; k < b.bound_children.size();) {
			Object *obj = ObjectDB::get_instance(b.bound_children[k]);
			if (!obj) {
				report_error("_notification", __FILE__, __LINE__, "Condition \"!obj\" is true. Continuing.");
				// k stays put, since the removal shifts the next id into this slot.
				b.bound_children.remove(k);
				continue;
			}
			k++;
			Spatial *sp = Object::cast_to<Spatial>(obj);
			if (!sp) {
				report_error("_notification", __FILE__, __LINE__, "Condition \"!sp\" is true. Continuing.");
				// A node that is no Spatial stays bound, so it is reported again on each update.
				continue;
			}
			// global_pose is relative to the skeleton but is written as the node's local
			// transform, so the node lines up with the bone when it is a direct child of the
			// skeleton.
			sp->set_transform(b.global_pose);
		}
	}
}

void Skeleton::_upload_skins(int p_len) {
	VisualServer *vs = VisualServer::get_singleton();
	const Bone *bonesptr = bones.ptr();
	for (SkinReference *r : skin_references) {
		Skin *skin = r->skin.ptr();
		const uint32_t bind_count = uint32_t(skin->get_bind_count());
		// Reallocation is limited to a changed bind count; the index list is resized along with
		// the server's bones so that both have one slot per bind.
		if (bind_count != r->allocated_bind_count) {
			if (vs) {
				vs->skeleton_allocate(r->skeleton, int(bind_count), false);
			}
			r->allocated_bind_count = bind_count;
			r->bind_bone_indices.resize(int(bind_count));
		}
		// Finding bones by name compares strings, so the result is kept until version moves on or
		// _skin_changed resets it.
		if (r->resolved_version != version) {
			for (uint32_t i = 0; i < bind_count; i++) {
				const StringName bind_name = skin->get_bind_name(int(i));
				// A bind that cannot be resolved is reported and falls back to bone 0, so its slot
				// still gets a usable index.
				uint32_t index = 0;
				// A name takes precedence over an index: when the name is not found, the bind's
				// bone index is not tried.
				if (bind_name != StringName()) {
					const int found = find_bone(bind_name);
					if (found < 0) {
						report_error("_notification", __FILE__, __LINE__,
								"Skin bind #" + String::from_int64(i) + " contains named bind '" + String(bind_name) +
										"' but Skeleton has no bone by that name.");
					} else {
						index = uint32_t(found);
					}
				} else if (skin->get_bind_bone(int(i)) >= 0) {
					const int bind_index = skin->get_bind_bone(int(i));
					if (bind_index >= p_len) {
						report_error("_notification", __FILE__, __LINE__,
								"Skin bind #" + String::from_int64(i) + " contains bone index bind: " +
										String::from_int64(bind_index) +
										" , which is greater than the skeleton bone count: " + String::from_int64(p_len) + ".");
					} else {
						index = uint32_t(bind_index);
					}
				} else {
					report_error("_notification", __FILE__, __LINE__,
							"Skin bind #" + String::from_int64(i) + " does not contain a name nor a bone index.");
				}
				r->bind_bone_indices.ptrw()[int(i)] = index;
			}
			r->resolved_version = version;
		}
		for (uint32_t i = 0; i < bind_count; i++) {
			const uint32_t bone_index = r->bind_bone_indices[int(i)];
			// Needed even after the lookup: in a skeleton without bones the fallback index 0 is
			// itself out of range.
			if (bone_index >= (uint32_t)p_len) {
				report_error("_notification", __FILE__, __LINE__,
						"Condition \"bone_index >= (uint32_t)len\" is true. Continuing.");
				continue;
			}
			if (vs) {
				// The bind pose takes a vertex from skin space into the bone's space, and the
				// global pose takes it to where the bone is now. With x offsets, a bone bound at 3
				// has a bind pose of -3, so it yields 0 at rest and 2 once the bone has moved to
				// 5.
				vs->skeleton_bone_set_transform(r->skeleton, int(i),
						bonesptr[bone_index].global_pose * skin->get_bind_pose(int(i)));
			}
		}
	}
}

void Skeleton::_notification(int p_what) {
	if (p_what != NOTIFICATION_UPDATE_SKELETON) {
		return;
	}
	const int len = bones.size();
	// The order of these steps matters: poses need parents first, and the upload needs finished
	// poses.
	_update_process_order();
	_update_pose_and_children();
	_upload_skins(len);
	// Cleared before the signal, so that a handler reading a global pose gets the finished values
	// instead of starting another update, and a handler changing a bone can queue the next one.
	dirty = false;
	emit_signal("skeleton_updated");
}

// ---- Skins ----

Ref<SkinReference> Skeleton::register_skin(const Ref<Skin> &p_skin) {
	for (SkinReference *r : skin_references) {
		// Users of one skin share its reference and server skeleton. A null skin does not match
		// here, so each such call builds a new default skin.
		if (p_skin.is_valid() && r->skin == p_skin) {
			return Ref<SkinReference>(r);
		}
	}
	Ref<Skin> skin = p_skin;
	if (skin.is_null()) {
		skin.create_new();
		skin->set_bind_count(bones.size());
		// The loop below reads the parent's result, which is right only when parents come first,
		// and the stored order may be stale.
		_update_process_order();
		for (int i = 0; i < process_order.size(); i++) {
			const int b = process_order[i];
			const int parent = bones[b].parent;
			if (parent >= 0) {
				// For now the bind pose holds the bone's rest in skeleton space, accumulated from
				// the root down.
				skin->set_bind_pose(b, skin->get_bind_pose(parent) * bones[b].rest);
			} else {
				skin->set_bind_pose(b, bones[b].rest);
			}
		}
		for (int i = 0; i < bones.size(); i++) {
			skin->set_bind_bone(i, i);
			// Inverted in a loop of its own, because the loop above needs the parents' values not
			// yet inverted. With rests of 2 and 3 along x, the accumulated 2 and 5 become -2 and
			// -5, which cancels the rest in _upload_skins.
			skin->set_bind_pose(i, skin->get_bind_pose(i).affine_inverse());
		}
	}
	ERR_FAIL_COND_V(skin.is_null(), Ref<SkinReference>());

	Ref<SkinReference> reference;
	reference.create_new();
	reference->skeleton_node = this;
	reference->allocated_bind_count = 0;
	reference->resolved_version = 0;
	if (VisualServer::get_singleton()) {
		reference->skeleton = VisualServer::get_singleton()->skeleton_create();
	}
	reference->skin = skin;
	// A bare pointer is stored, so the skeleton does not keep the reference alive. When the caller
	// drops the last Ref, the destructor takes the pointer out again.
	skin_references.insert(reference.ptr());
	// Editing the skin's binds later leads to _skin_changed, which asks for an update and a new
	// lookup.
	skin->connect(SceneStringNames::get_singleton()->changed, reference.ptr(), "_skin_changed");
	request_update();
	return reference;
}

// ---- Bound children ----

void Skeleton::bind_child_node_to_bone(int p_bone, Node *p_node) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_INDEX(p_bone, bones.size());
	// Ids are stored rather than pointers, so a node freed while bound turns up as a null lookup
	// later on.
	const ObjectID id = p_node->get_instance_id();
	if (bones[p_bone].bound_children.find(id) != -1) {
		return;
	}
	bones.ptrw()[p_bone].bound_children.push_back(id);
}

void Skeleton::unbind_child_node_from_bone(int p_bone, Node *p_node) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_INDEX(p_bone, bones.size());
	Vector<ObjectID> &children = bones.ptrw()[p_bone].bound_children;
	// Unbinding from a bone with no bound nodes is silent, whereas a node missing from a non-empty
	// list is reported.
	if (children.empty()) {
		return;
	}
	const int at = children.find(p_node->get_instance_id());
	if (at < 0) {
		report_error("erase", __FILE__, __LINE__, "Condition \"!p_I\" is true. Returned: false");
		return;
	}
	children.remove(at);
}

Array Skeleton::get_bound_child_nodes_to_bone(int p_bone) const {
	Array bound;
	ERR_FAIL_INDEX_V(p_bone, bones.size(), bound);
	const Vector<ObjectID> &ids = bones[p_bone].bound_children;
	for (int i = 0; i < ids.size(); i++) {
		Object *obj = ObjectDB::get_instance(ids[i]);
		// A freed node is reported and left out of the result; its id stays in the list until the
		// next pose update removes it.
		ERR_CONTINUE(!obj);
		bound.push_back(obj);
	}
	return bound;
}

// ---- Physical bones ----

void Skeleton::bind_physical_bone_to_bone(int p_bone, PhysicalBone *p_physical_bone) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	// A bone holds one physical bone at a time, so the old one must be unbound before another is
	// bound.
	ERR_FAIL_COND(bones[p_bone].physical_bone);
	bones.ptrw()[p_bone].physical_bone = p_physical_bone;
	// Bones further down may now have a nearer physical ancestor, so the cache is rebuilt for the
	// whole skeleton.
	rebuild_physical_bone_cache();
}

void Skeleton::unbind_physical_bone_from_bone(int p_bone) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones.ptrw()[p_bone].physical_bone = nullptr;
	rebuild_physical_bone_cache();
}

PhysicalBone *Skeleton::get_physical_bone(int p_bone) {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), nullptr);
	return bones[p_bone].physical_bone;
}

PhysicalBone *Skeleton::get_physical_bone_parent(int p_bone) {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), nullptr);
	// A null cache entry does not settle the matter, so the parent links are walked in that case.
	if (bones[p_bone].ancestor_physical_bone) {
		return bones[p_bone].ancestor_physical_bone;
	}
	return _get_physical_bone_parent(p_bone);
}

PhysicalBone *Skeleton::_get_physical_bone_parent(int p_bone) {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), nullptr);
	// Walks up at most one step per bone, so a circle of parent links ends the search.
	int p = bones[p_bone].parent;
	for (int steps = 0; p >= 0 && p < bones.size() && steps < bones.size(); steps++) {
		// The nearest one wins: a parent's own physical bone is tested before the ancestor cached
		// for that parent, which lies further up.
		if (bones[p].physical_bone) {
			return bones[p].physical_bone;
		}
		if (bones[p].ancestor_physical_bone) {
			return bones[p].ancestor_physical_bone;
		}
		p = bones[p].parent;
	}
	return nullptr;
}

void Skeleton::rebuild_physical_bone_cache() {
	for (int i = 0; i < bones.size(); i++) {
		PhysicalBone *parent_bone = _get_physical_bone_parent(i);
		// Written before reload_joint, so that a call to get_physical_bone_parent from there
		// already finds the new ancestor.
		bones.ptrw()[i].ancestor_physical_bone = parent_bone;
		if (bones[i].physical_bone && parent_bone != bones[i].physical_bone) {
			bones[i].physical_bone->reload_joint();
		}
	}
}

bool Skeleton::is_ancestor_bone(int p_bone, int p_ancestor) const {
	int b = p_bone;
	// The step limit ends the walk on a circle of parent links. A bone counts as its own ancestor:
	// in the chain 0, 1, 2, asking for bone 2 and ancestor 0 visits 2, 1 and 0 and gives true, and
	// so does asking for 2 and 2.
	for (int steps = 0; b != -1 && steps <= bones.size(); steps++) {
		if (b == p_ancestor) {
			return true;
		}
		b = get_bone_parent(b);
	}
	return false;
}

void Skeleton::stop_simulation_recursive(Node *p_node) {
	for (int i = p_node->get_child_count() - 1; i >= 0; i--) {
		stop_simulation_recursive(p_node->get_child(i));
	}
	PhysicalBone *pb = Object::cast_to<PhysicalBone>(p_node);
	if (!pb) {
		return;
	}
	if (pb->get_simulate_physics()) {
		pb->set_simulate_physics_flag(false);
		pb->reset_simulation_state();
	}
	pb->set_static_body_flag(false);
	// Here, as in start_simulation_recursive, the top-level flag is the opposite of the
	// static-body flag.
	pb->set_as_toplevel(true);
	pb->reset_simulation_state();
}

void Skeleton::physical_bones_stop_simulation() {
	stop_simulation_recursive(this);
}

void Skeleton::start_simulation_recursive(Node *p_node, const Vector<int> &p_sim_bones) {
	for (int i = p_node->get_child_count() - 1; i >= 0; i--) {
		start_simulation_recursive(p_node->get_child(i), p_sim_bones);
	}
	PhysicalBone *pb = Object::cast_to<PhysicalBone>(p_node);
	if (!pb) {
		return;
	}
	bool simulated = false;
	for (int i = p_sim_bones.size() - 1; i >= 0; i--) {
		// Naming a bone takes in the whole branch below it: with bone 1 listed, a physical bone on
		// its grandchild is simulated too.
		if (p_sim_bones[i] == pb->get_bone_id() || is_ancestor_bone(pb->get_bone_id(), p_sim_bones[i])) {
			simulated = true;
			break;
		}
	}
	if (!pb->get_simulate_physics()) {
		pb->set_simulate_physics_flag(true);
		pb->reset_simulation_state();
	}
	// Physical bones outside the chosen branches are switched on as well, but as static bodies
	// that stay attached to their parent's transform. The chosen ones become top level, so physics
	// moves them independently of their parent node.
	pb->set_static_body_flag(!simulated);
	pb->set_as_toplevel(simulated);
	pb->reset_simulation_state();
}

void Skeleton::physical_bones_start_simulation(const Array &p_bones) {
	Vector<int> sim_bones;
	if (p_bones.size() <= 0) {
		// An empty list means bone 0 and whatever hangs below it.
		sim_bones.push_back(0);
	} else {
		for (int i = p_bones.size() - 1; i >= 0; i--) {
			// Entries of another type and names without a bone are passed over. If nothing in a
			// non-empty list matches, sim_bones stays empty and the physical bones found become
			// static.
			if (p_bones[i].get_type() == Variant::STRING) {
				const int bone_id = find_bone(p_bones[i]);
				if (bone_id != -1) {
					sim_bones.push_back(bone_id);
				}
			}
		}
	}
	start_simulation_recursive(this, sim_bones);
}

void Skeleton::set_collision_exception_recursive(Node *p_node, RID p_exception, bool p_add) {
	for (int i = p_node->get_child_count() - 1; i >= 0; i--) {
		set_collision_exception_recursive(p_node->get_child(i), p_exception, p_add);
	}
	// Collision objects are reached by class name: they live in the physics nodes.
	if (!ClassDB::is_parent_class(p_node->get_class_name(), "CollisionObject")) {
		return;
	}
	PhysicsServer *ps = PhysicsServer::get_singleton();
	ERR_FAIL_NULL(ps);
	// Fetched through a call by name, as the node is known here just as a Node.
	const RID body = p_node->call("get_rid");
	if (p_add) {
		ps->body_add_collision_exception(body, p_exception);
	} else {
		ps->body_remove_collision_exception(body, p_exception);
	}
}

void Skeleton::physical_bones_add_collision_exception(RID p_exception) {
	set_collision_exception_recursive(this, p_exception, true);
}

void Skeleton::physical_bones_remove_collision_exception(RID p_exception) {
	set_collision_exception_recursive(this, p_exception, false);
}

// ---- Registration and teardown ----

void Skeleton::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("add_bone", &Skeleton::add_bone);
	ClassDB::bind_method("find_bone", &Skeleton::find_bone);
	ClassDB::bind_method("get_bone_name", &Skeleton::get_bone_name);
	ClassDB::bind_method("set_bone_name", &Skeleton::set_bone_name);
	ClassDB::bind_method("get_bone_parent", &Skeleton::get_bone_parent);
	ClassDB::bind_method("set_bone_parent", &Skeleton::set_bone_parent);
	ClassDB::bind_method("get_bone_count", &Skeleton::get_bone_count);
	ClassDB::bind_method("unparent_bone_and_rest", &Skeleton::unparent_bone_and_rest);
	ClassDB::bind_method("get_bone_rest", &Skeleton::get_bone_rest);
	ClassDB::bind_method("set_bone_rest", &Skeleton::set_bone_rest);
	ClassDB::bind_method("register_skin", &Skeleton::register_skin);
	ClassDB::bind_method("localize_rests", &Skeleton::localize_rests);
	ClassDB::bind_method("set_bone_disable_rest", &Skeleton::set_bone_disable_rest);
	ClassDB::bind_method("is_bone_rest_disabled", &Skeleton::is_bone_rest_disabled);
	ClassDB::bind_method("bind_child_node_to_bone", &Skeleton::bind_child_node_to_bone);
	ClassDB::bind_method("unbind_child_node_from_bone", &Skeleton::unbind_child_node_from_bone);
	ClassDB::bind_method("get_bound_child_nodes_to_bone", &Skeleton::get_bound_child_nodes_to_bone);
	ClassDB::bind_method("clear_bones", &Skeleton::clear_bones);
	ClassDB::bind_method("get_bone_pose", &Skeleton::get_bone_pose);
	ClassDB::bind_method("set_bone_pose", &Skeleton::set_bone_pose);
	ClassDB::bind_method("clear_bones_global_pose_override", &Skeleton::clear_bones_global_pose_override);
	// The trailing false is the default for p_persistent, so a script that leaves it out gets an
	// override for one update.
	ClassDB::bind_method("set_bone_global_pose_override", &Skeleton::set_bone_global_pose_override, false);
	ClassDB::bind_method("get_bone_global_pose", &Skeleton::get_bone_global_pose);
	ClassDB::bind_method("get_bone_global_pose_no_override", &Skeleton::get_bone_global_pose_no_override);
	ClassDB::bind_method("get_bone_custom_pose", &Skeleton::get_bone_custom_pose);
	ClassDB::bind_method("set_bone_custom_pose", &Skeleton::set_bone_custom_pose);
	ClassDB::bind_method("physical_bones_stop_simulation", &Skeleton::physical_bones_stop_simulation);
	// The default empty array selects bone 0 and its branch.
	ClassDB::bind_method("physical_bones_start_simulation", &Skeleton::physical_bones_start_simulation, Array());
	ClassDB::bind_method("physical_bones_add_collision_exception", &Skeleton::physical_bones_add_collision_exception);
	ClassDB::bind_method("physical_bones_remove_collision_exception", &Skeleton::physical_bones_remove_collision_exception);

	ClassDB::add_signal(cls, MethodSignature("skeleton_updated"));
	ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_UPDATE_SKELETON", NOTIFICATION_UPDATE_SKELETON);
}

Skeleton::~Skeleton() {
	// References that outlive the skeleton keep their server skeleton and skin.
	for (SkinReference *r : skin_references) {
		// _skin_changed and ~SkinReference both test this pointer, so null keeps them from calling
		// into the destroyed skeleton.
		r->skeleton_node = nullptr;
	}
}
