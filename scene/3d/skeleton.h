#ifndef ZARVO_SKELETON_H
#define ZARVO_SKELETON_H

// A hierarchy of bones: each has a rest relative to its parent, a pose on top of the rest,
// an optional custom pose and an optional global override. Once per queued update the
// skeleton composes them parents first into skeleton-space global poses, moves the nodes
// bound to bones, uploads the binds of every registered skin to the visual server and
// emits "skeleton_updated".

#include <set>

#include "core/object_id.h"
#include "core/reference.h"
#include "core/rid.h"
#include "scene/3d/spatial.h"
#include "scene/resources/skin.h"

class PhysicalBone;
class Skeleton;

// Ties one skin to one skeleton and owns the visual server's skeleton that receives
// bone global pose * bind pose for every bind.
class SkinReference : public Reference {
	ZARVO_CLASS(SkinReference, Reference);
	friend class Skeleton;

	Skeleton *skeleton_node = nullptr;
	RID skeleton;
	Ref<Skin> skin;
	uint32_t allocated_bind_count = 0;
	// 0 is never a skeleton version: the binds have not been resolved yet.
	uint64_t resolved_version = 0;
	Vector<uint32_t> bind_bone_indices;

	void _skin_changed();

protected:
	static void register_methods();

public:
	RID get_skeleton() const { return skeleton; }
	Ref<Skin> get_skin() const { return skin; }
	Skeleton *get_skeleton_node() const { return skeleton_node; }

	~SkinReference() override;
};

class Skeleton : public Spatial {
	ZARVO_CLASS(Skeleton, Spatial);
	friend class SkinReference;

	struct Bone {
		String name;
		bool enabled = true;
		int parent = -1;
		int order_index = 0;
		bool disable_rest = false;
		Transform rest;
		Transform pose;
		Transform global_pose;
		Transform global_pose_no_override;
		bool has_custom_pose = false;
		Transform custom_pose;
		float override_amount = 0.0f;
		bool override_reset = false;
		Transform global_pose_override;
		PhysicalBone *physical_bone = nullptr;
		PhysicalBone *ancestor_physical_bone = nullptr;
		// Instance ids of the nodes that follow this bone.
		Vector<ObjectID> bound_children;
	};

	std::set<SkinReference *> skin_references;
	Vector<Bone> bones;
	Vector<int> process_order;
	bool order_dirty = true;
	bool dirty = false;
	uint64_t version = 1;

	// Marks the bones whose parent links lead round in a circle; true when there is one.
	bool _find_cycles(Vector<uint8_t> &r_on_cycle) const;
	void _update_pose_and_children();
	void _upload_skins(int p_len);
	PhysicalBone *_get_physical_bone_parent(int p_bone);
	void rebuild_physical_bone_cache();
	void stop_simulation_recursive(Node *p_node);
	void start_simulation_recursive(Node *p_node, const Vector<int> &p_sim_bones);
	void set_collision_exception_recursive(Node *p_node, RID p_exception, bool p_add);
	bool is_ancestor_bone(int p_bone, int p_ancestor) const;

protected:
	static void register_methods();
	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	enum {
		NOTIFICATION_UPDATE_SKELETON = 50,
	};

	void _update_process_order();
	// Queues one update notification; further calls before it runs add nothing.
	void request_update();

	void add_bone(const String &p_name);
	int find_bone(const String &p_name) const;
	String get_bone_name(int p_bone) const;
	void set_bone_name(int p_bone, const String &p_name);
	int get_bone_count() const { return bones.size(); }
	uint64_t get_version() const { return version; }

	int get_bone_parent(int p_bone) const;
	void set_bone_parent(int p_bone, int p_parent);
	void unparent_bone_and_rest(int p_bone);

	Transform get_bone_rest(int p_bone) const;
	void set_bone_rest(int p_bone, const Transform &p_rest);
	Transform get_bone_pose(int p_bone) const;
	void set_bone_pose(int p_bone, const Transform &p_pose);
	Transform get_bone_custom_pose(int p_bone) const;
	void set_bone_custom_pose(int p_bone, const Transform &p_custom_pose);
	bool is_bone_rest_disabled(int p_bone) const;
	void set_bone_disable_rest(int p_bone, bool p_disable);
	bool is_bone_enabled(int p_bone) const;
	void set_bone_enabled(int p_bone, bool p_enabled);

	void set_bone_global_pose_override(int p_bone, const Transform &p_pose, float p_amount, bool p_persistent = false);
	void clear_bones_global_pose_override();
	Transform get_bone_global_pose(int p_bone) const;
	Transform get_bone_global_pose_no_override(int p_bone) const;
	const Vector<int> &get_process_order() const { return process_order; }

	void clear_bones();
	void localize_rests();

	Ref<SkinReference> register_skin(const Ref<Skin> &p_skin);

	void bind_child_node_to_bone(int p_bone, Node *p_node);
	void unbind_child_node_from_bone(int p_bone, Node *p_node);
	Array get_bound_child_nodes_to_bone(int p_bone) const;

	void bind_physical_bone_to_bone(int p_bone, PhysicalBone *p_physical_bone);
	void unbind_physical_bone_from_bone(int p_bone);
	PhysicalBone *get_physical_bone(int p_bone);
	PhysicalBone *get_physical_bone_parent(int p_bone);

	void physical_bones_stop_simulation();
	void physical_bones_start_simulation(const Array &p_bones);
	void physical_bones_add_collision_exception(RID p_exception);
	void physical_bones_remove_collision_exception(RID p_exception);

	~Skeleton() override;
};

#endif // ZARVO_SKELETON_H
