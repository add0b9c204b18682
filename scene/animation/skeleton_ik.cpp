/*
 * Bends the bones between a root and a tip bone so that the tip reaches a target, using the FABRIK
 * method. A Task holds the chain as linked joints: build_chain creates it from the skeleton,
 * reach_goal moves joint positions, and solve_task turns those positions into global pose
 * overrides. The SkeletonIK node owns one task, rebuilds it when a bone name or the tree
 * membership changes, and otherwise refreshes just the goal. Solving happens in each internal
 * process step while running, or once through start(true). Without a task, solving does nothing.
 */
#include "scene/animation/skeleton_ik.h"

#include <cmath>

#include "core/class_db.h"

// ---- FABRIK solver ----

FabrikInverseKinematic::ChainLink *FabrikInverseKinematic::ChainLink::find_child(int p_bone) {
	for (int i = int(children.size()) - 1; i >= 0; i--) {
		if (children[size_t(i)].bone == p_bone) {
			return &children[size_t(i)];
		}
	}
	return nullptr;
}

FabrikInverseKinematic::ChainLink *FabrikInverseKinematic::ChainLink::add_child(int p_bone) {
	// Only a link without children of its own may move: links point at their parents.
	children.emplace_back();
	ChainLink &child = children.back();
	child.bone = p_bone;
	child.parent = this;
	return &child;
}

// Links the bones from root to tip and returns false when the pair can't form a chain. For bones
// 0-1-2-3 with root 0 and tip 3, chain_ids becomes 3, 2, 1: tip first and without the root, which
// is already root_link.
bool FabrikInverseKinematic::build_chain(Task *p_task) {
	ERR_FAIL_COND_V(-1 == p_task->root_bone, false);

	p_task->tip_bindings.resize(p_task->effectors.size());
	ChainLink &root = p_task->root_link;
	root.bone = p_task->root_bone;
	root.start_pose = p_task->skeleton->get_bone_global_pose(root.bone);
	root.position = root.start_pose.origin;
	p_task->middle_link = nullptr;

	const int bone_count = p_task->skeleton->get_bone_count();
	Vector<int> chain_ids;
	chain_ids.resize(bone_count);

	// The binding below keeps this pointer into effectors, so the vector must not be reallocated
	// while the task lives.
	Effector *ee = &p_task->effectors.ptrw()[p_task->effectors.size() - 1];
	// Also refuses a tip of -1, which is what an unknown bone name leads to.
	ERR_FAIL_COND_V(p_task->root_bone >= ee->tip_bone, false);
	ERR_FAIL_INDEX_V(ee->tip_bone, p_task->skeleton->get_bone_count(), false);

	// The room is one entry per bone: a walk that needs more goes round a circle of
	// parent links and is refused.
	int sub_chain_size = 0;
	int chain_sub_tip = ee->tip_bone;
	while (p_task->root_bone < chain_sub_tip) {
		ERR_FAIL_COND_V_MSG(sub_chain_size >= bone_count, false, "Skeleton parenthood graph is cyclic");
		chain_ids.ptrw()[sub_chain_size++] = chain_sub_tip;
		chain_sub_tip = p_task->skeleton->get_bone_parent(chain_sub_tip);
	}

	// Picks the joint the magnet pulls: three entries give index 1, the middle bone. A single
	// entry gives index 0, the tip itself, and the check after the loop then leaves the chain
	// without a middle link.
	const int middle_chain_item_id = int(sub_chain_size * 0.5f);
	ChainLink *sub_chain = &root;
	// Runs backwards through the ids because they were gathered from the tip, while a link can be
	// added only once its parent exists.
	for (int x = sub_chain_size - 1; x >= 0; x--) {
		ChainLink *child = sub_chain->find_child(chain_ids[x]);
		if (!child) {
			child = sub_chain->add_child(chain_ids[x]);
			child->start_pose = p_task->skeleton->get_bone_global_pose(child->bone);
			child->position = child->start_pose.origin;
			// The length is measured once, here. Later solves refresh positions but keep this
			// value, and reach_goal places joints by it.
			child->length = (child->position - sub_chain->position).length();
		}
		sub_chain = child;
		if (middle_chain_item_id == x) {
			p_task->middle_link = sub_chain;
		}
	}
	if (middle_chain_item_id == 0) {
		p_task->middle_link = nullptr;
	}
	p_task->tip_bindings.ptrw()[0].link = sub_chain;
	p_task->tip_bindings.ptrw()[0].effector = ee;
	return true;
}

// The caller owns the returned task and must hand it to destroy_task. The result is null when
// build_chain refuses the bones.
FabrikInverseKinematic::Task *FabrikInverseKinematic::create_chain_task(Skeleton *p_skeleton, int p_root_bone,
		int p_tip_bone, const Transform &p_target) {
	Task *task = new_object<Task>();
	task->skeleton = p_skeleton;
	task->root_bone = p_root_bone;
	Effector effector;
	effector.tip_bone = p_tip_bone;
	task->effectors.push_back(effector);
	task->target_global = p_target;
	if (!build_chain(task)) {
		destroy_task(task);
		return nullptr;
	}
	return task;
}

void FabrikInverseKinematic::destroy_task(Task *p_task) {
	if (p_task) {
		free_object(p_task);
	}
}

// Reads the poses without overrides, so that a solve starts from the skeleton's own pose and not
// from the result of the previous solve.
void FabrikInverseKinematic::refresh_start_poses(Skeleton *p_skeleton, ChainLink &p_link) {
	p_link.start_pose = p_skeleton->get_bone_global_pose_no_override(p_link.bone);
	p_link.position = p_link.start_pose.origin;
	for (ChainLink &child : p_link.children) {
		refresh_start_poses(p_skeleton, child);
	}
}

// Moves joint positions only; bone rotations follow in solve_task. A pass walks from the pulled
// joint up to the root and then back down, until the tip is near enough, progress stalls or the
// iterations run out.
void FabrikInverseKinematic::reach_goal(Task *p_task, bool p_magnet) {
	// The negated test also catches NaN. When this returns early, the joints keep the positions
	// they had on entry.
	if (!(p_task->min_distance < 10000) || p_task->max_iterations == 0) {
		return;
	}
	// The first pass always runs: the distance starts far from any previous one.
	int remaining = p_task->max_iterations;
	double previous = 10000;
	ChainLink *tip = p_task->tip_bindings[0].link;
	const Effector *effector = p_task->tip_bindings[0].effector;
	for (;;) {
		ChainLink *start = p_magnet ? p_task->middle_link : tip;
		if (start) {
			Vector3 point = p_magnet ? p_task->magnet_goal : effector->goal.origin;
			// Puts the joint on the point, then moves the point towards the parent by the link's
			// length. On a line, with the parent at 0, a length of 2 and a goal of 3, the parent
			// is pulled to 1. A parent lying exactly on the point gives no direction, so the point
			// stays and nothing is divided by 0.
			for (ChainLink *link = start; link; link = link->parent) {
				link->position = point;
				if (link->parent) {
					const Vector3 d = link->parent->position - point;
					const real_t len2 = d.length_squared();
					if (len2 != 0) {
						point = point + (d / std::sqrt(len2)) * link->length;
					}
				}
			}
			// The root may not move, so it returns to its start and the children are laid out
			// again at their lengths: in the same example the root goes back to 0 and the joint at
			// 3 lands on 2. The directions stored on the way are what solve_task turns the bones
			// by.
			ChainLink *link = &p_task->root_link;
			link->position = link->start_pose.origin;
			while (!link->children.empty()) {
				ChainLink &child = link->children[0];
				const Vector3 d = child.position - link->position;
				const real_t len2 = d.length_squared();
				link->direction = len2 != 0 ? d / std::sqrt(len2) : Vector3();
				// A magnet pass settles the joints up to the middle one; those beyond it are left
				// for the plain pass.
				if (p_magnet && link == p_task->middle_link) {
					break;
				}
				child.position = link->position + link->direction * child.length;
				link = &child;
			}
		}
		// Measured at the tip in both modes. A magnet pass doesn't move the tip, so the distance
		// repeats and the magnet run ends by its second pass.
		const real_t distance = (tip->position - effector->goal.origin).length();
		if (distance <= p_task->min_distance) {
			return;
		}
		remaining--;
		// A goal out of reach never gets within min_distance; the stalled distance ends the loop
		// before the iterations are used up.
		if (std::fabs(previous - double(distance)) <= 0.005 || remaining == 0) {
			return;
		}
		previous = distance;
	}
}

void FabrikInverseKinematic::solve_task(Task *p_task, real_t p_blending, bool p_override_tip_basis, bool p_use_magnet,
		const Vector3 &p_magnet_position) {
	Skeleton *skeleton = p_task->skeleton;
	// At almost no blending the chain is released: the overrides are written with an amount of 0
	// and no solving is done.
	if (p_blending <= 0.01f) {
		for (ChainLink *ci = &p_task->root_link; ci; ci = ci->children.empty() ? nullptr : &ci->children[0]) {
			skeleton->set_bone_global_pose_override(ci->bone, ci->start_pose, 0.0f, false);
		}
		return;
	}

	// Must come before reach_goal, which starts from the positions reset here.
	refresh_start_poses(skeleton, p_task->root_link);

	// The target is given in world space but bone poses are relative to the skeleton, so the
	// target is brought over by the inverse. The full basis inverse also undoes a scaled skeleton.
	const Transform skeleton_global = skeleton->get_global_transform();
	Transform inverse;
	inverse.basis = skeleton_global.basis.inverse();
	inverse.origin = -(inverse.basis.xform(skeleton_global.origin));

	Effector &effector = *p_task->tip_bindings[0].effector;
	const Transform local_target = inverse * p_task->target_global;
	// Blending is applied to the goal and not to the finished pose: at 0.5 the tip aims halfway
	// between its own pose and the target, and the overrides below still get the full amount of 1.
	if (p_blending >= 0.99f) {
		effector.goal = local_target;
	} else {
		effector.goal = skeleton->get_bone_global_pose_no_override(effector.tip_bone).interpolate_with(local_target, p_blending);
	}

	// The magnet bends the chain first and the plain run then brings the tip to its goal from
	// there. In the opposite order the magnet would pull the joints away from the solved chain.
	// The magnet position is used as it is, in skeleton space.
	if (p_use_magnet && p_task->middle_link) {
		const Vector3 m = p_task->middle_link->start_pose.origin;
		p_task->magnet_goal = m + (p_magnet_position - m) * p_blending;
		reach_goal(p_task, true);
	}
	reach_goal(p_task, false);

	for (ChainLink *ci = &p_task->root_link; ci; ci = ci->children.empty() ? nullptr : &ci->children[0]) {
		Transform new_bone_pose = ci->start_pose;
		new_bone_pose.origin = ci->position;
		if (!ci->children.empty()) {
			// Turns the bone from the direction its child had at the start to the solved one. From
			// (1, 0, 0) to (0, 1, 0) the cross product is (0, 0, 1) and the dot product 0, a
			// quarter turn about z. Without a length or a change of direction the cross product is
			// 0 and the basis stays.
			const Vector3 to_child = ci->children[0].start_pose.origin - ci->start_pose.origin;
			const Vector3 v = to_child.length_squared() != 0 ? to_child.normalized() : Vector3();
			const Vector3 cross = v.cross(ci->direction);
			// Any axis longer than the epsilon turns the bone, also one lying in a
			// coordinate plane: a chain in the x-y plane rotates about z.
			if (cross.length() > real_t(CMP_EPSILON)) {
				const Vector3 axis = cross.normalized();
				real_t dot = v.dot(ci->direction);
				// Rounding can push the product of two unit vectors just past 1, where acos would
				// return NaN.
				dot = dot < -1 ? -1 : (dot > 1 ? 1 : dot);
				new_bone_pose.basis = new_bone_pose.basis.rotated(axis, std::acos(dot));
			}
		} else if (p_override_tip_basis) {
			new_bone_pose.basis = p_task->tip_bindings[0].effector->goal.basis;
		} else {
			new_bone_pose.basis = new_bone_pose.basis * p_task->tip_bindings[0].effector->goal.basis;
		}
		// Orthonormalizing removes scale along with any skew, so the bone's scale has to be put
		// back afterwards.
		new_bone_pose.basis.orthonormalize();
		new_bone_pose.basis.scale(skeleton->get_bone_global_pose(ci->bone).basis.get_scale());
		skeleton->set_bone_global_pose_override(ci->bone, new_bone_pose, 1.0f, true);
	}
}

// ---- SkeletonIK node ----

Skeleton *SkeletonIK::get_parent_skeleton() const {
	// The skeleton is held by instance id, so once it has been freed the lookup gives null instead
	// of a dangling pointer.
	return Object::cast_to<Skeleton>(ObjectDB::get_instance(skeleton));
}

Spatial *SkeletonIK::_target_node() const {
	return Object::cast_to<Spatial>(ObjectDB::get_instance(target_node_cache));
}

// Offers the two bone names as a list such as "--,hip,knee" while a skeleton is known, and as
// plain text otherwise.
void SkeletonIK::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "root_bone" && p_property.name != "tip_bone") {
		return;
	}
	Skeleton *sk = get_parent_skeleton();
	if (!sk) {
		p_property.hint = PROPERTY_HINT_NONE;
		p_property.hint_string = "";
		return;
	}
	String names = "--";
	for (int i = 0; i < sk->get_bone_count(); i++) {
		names += ",";
		names += sk->get_bone_name(i);
	}
	p_property.hint = PROPERTY_HINT_ENUM;
	p_property.hint_string = names;
}

// A target node wins over the fixed transform. A cached id that no longer resolves is dropped and
// the path is looked up again; if that finds no Spatial either, the stored target is used.
Transform SkeletonIK::resolve_target_transform() {
	if (Spatial *cached = _target_node()) {
		return cached->get_global_transform();
	}
	target_node_cache = 0;
	if (!target_node_path_override.is_empty()) {
		Spatial *found = Object::cast_to<Spatial>(get_node(target_node_path_override));
		if (found) {
			target_node_cache = found->get_instance_id();
			return found->get_global_transform();
		}
	}
	return target;
}

// Replaces the task as a whole. With no skeleton, or with names build_chain refuses, the node is
// left without one.
void SkeletonIK::reload_chain() {
	FabrikInverseKinematic::destroy_task(task);
	task = nullptr;
	Skeleton *sk = get_parent_skeleton();
	if (!sk) {
		return;
	}
	const Transform goal = resolve_target_transform();
	const int tip = sk->find_bone(tip_bone);
	const int root = sk->find_bone(root_bone);
	task = FabrikInverseKinematic::create_chain_task(sk, root, tip, goal);
	if (task) {
		// A new task knows nothing of the node's limits, so they are copied in after each build.
		task->min_distance = min_distance;
		task->max_iterations = max_iterations;
	}
}

void SkeletonIK::reload_goal() {
	if (!task) {
		return;
	}
	FabrikInverseKinematic::set_goal(task, resolve_target_transform());
}

void SkeletonIK::_solve_chain() {
	if (!task) {
		return;
	}
	// The skeleton may have been freed since the chain was built.
	if (!get_parent_skeleton()) {
		FabrikInverseKinematic::destroy_task(task);
		task = nullptr;
		return;
	}
	FabrikInverseKinematic::solve_task(task, interpolation, override_tip_basis, use_magnet, magnet_position);
}

// Before there is a skeleton this just stores the name; entering the tree builds the chain later.
void SkeletonIK::set_root_bone(const StringName &p_root_bone) {
	root_bone = p_root_bone;
	reload_chain();
}

void SkeletonIK::set_tip_bone(const StringName &p_tip_bone) {
	tip_bone = p_tip_bone;
	reload_chain();
}

void SkeletonIK::set_target_transform(const Transform &p_target) {
	target = p_target;
	reload_goal();
}

void SkeletonIK::set_target_node(const NodePath &p_node) {
	target_node_path_override = p_node;
	// The cache is asked before the path, so keeping the old id would keep following the old node.
	target_node_cache = 0;
	reload_goal();
}

bool SkeletonIK::is_running() {
	return is_processing_internal();
}

// A one-time start ends continuous solving and solves at once. Otherwise the first solve waits for
// the next internal process step.
void SkeletonIK::start(bool p_one_time) {
	if (p_one_time) {
		set_process_internal(false);
		if (target_node_cache) {
			if (!task) {
				return;
			}
			reload_goal();
		}
		_solve_chain();
	} else {
		set_process_internal(true);
	}
}

void SkeletonIK::stop() {
	set_process_internal(false);
	Skeleton *sk = get_parent_skeleton();
	if (!sk || !task) {
		return;
	}
	// Only the bones of this chain: other solvers and scripts keep their overrides.
	for (FabrikInverseKinematic::ChainLink *ci = &task->root_link; ci;
			ci = ci->children.empty() ? nullptr : &ci->children[0]) {
		// Ending the processing alone would not withdraw the overrides, which the solve wrote with
		// an amount of 1.
		sk->set_bone_global_pose_override(ci->bone, Transform(), 0.0f, false);
	}
}

void SkeletonIK::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Skeleton *sk = Object::cast_to<Skeleton>(get_parent());
			// Only a direct parent counts. Any other parent leaves the id at 0 and therefore no
			// chain.
			skeleton = sk ? sk->get_instance_id() : 0;
			// Nodes at the default priority of 0 are processed first, so the solve builds on the
			// poses they set in the same step.
			set_process_priority(1);
			reload_chain();
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			// A node may have moved since the last step, while a fixed target was already passed
			// on by set_target_transform.
			if (target_node_cache) {
				reload_goal();
			}
			_solve_chain();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			reload_chain();
		} break;
		default:
			break;
	}
}

void SkeletonIK::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_root_bone", &SkeletonIK::set_root_bone);
	ClassDB::bind_method("get_root_bone", &SkeletonIK::get_root_bone);
	ClassDB::bind_method("set_tip_bone", &SkeletonIK::set_tip_bone);
	ClassDB::bind_method("get_tip_bone", &SkeletonIK::get_tip_bone);
	ClassDB::bind_method("set_interpolation", &SkeletonIK::set_interpolation);
	ClassDB::bind_method("get_interpolation", &SkeletonIK::get_interpolation);
	ClassDB::bind_method("set_target_transform", &SkeletonIK::set_target_transform);
	ClassDB::bind_method("get_target_transform", &SkeletonIK::get_target_transform);
	ClassDB::bind_method("set_target_node", &SkeletonIK::set_target_node);
	ClassDB::bind_method("get_target_node", &SkeletonIK::get_target_node);
	ClassDB::bind_method("set_override_tip_basis", &SkeletonIK::set_override_tip_basis);
	ClassDB::bind_method("is_override_tip_basis", &SkeletonIK::is_override_tip_basis);
	ClassDB::bind_method("set_use_magnet", &SkeletonIK::set_use_magnet);
	ClassDB::bind_method("is_using_magnet", &SkeletonIK::is_using_magnet);
	ClassDB::bind_method("set_magnet_position", &SkeletonIK::set_magnet_position);
	ClassDB::bind_method("get_magnet_position", &SkeletonIK::get_magnet_position);
	ClassDB::bind_method("get_parent_skeleton", &SkeletonIK::get_parent_skeleton);
	ClassDB::bind_method("is_running", &SkeletonIK::is_running);
	ClassDB::bind_method("set_min_distance", &SkeletonIK::set_min_distance);
	ClassDB::bind_method("get_min_distance", &SkeletonIK::get_min_distance);
	ClassDB::bind_method("set_max_iterations", &SkeletonIK::set_max_iterations);
	ClassDB::bind_method("get_max_iterations", &SkeletonIK::get_max_iterations);
	// The trailing false is the default for p_one_time, so a plain start() call solves
	// continuously.
	ClassDB::bind_method("start", &SkeletonIK::start, false);
	ClassDB::bind_method("stop", &SkeletonIK::stop);

	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "root_bone"), "set_root_bone", "get_root_bone");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "tip_bone"), "set_tip_bone", "get_tip_bone");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "interpolation", PROPERTY_HINT_RANGE, "0,1,0.001"),
			"set_interpolation", "get_interpolation");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "target"), "set_target_transform", "get_target_transform");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "override_tip_basis"), "set_override_tip_basis",
			"is_override_tip_basis");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_magnet"), "set_use_magnet", "is_using_magnet");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "magnet"), "set_magnet_position", "get_magnet_position");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "target_node"), "set_target_node", "get_target_node");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "min_distance"), "set_min_distance", "get_min_distance");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "max_iterations"), "set_max_iterations", "get_max_iterations");
}

SkeletonIK::~SkeletonIK() {
	FabrikInverseKinematic::destroy_task(task);
	task = nullptr;
}
