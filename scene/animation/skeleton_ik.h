#ifndef ZARVO_SKELETON_IK_H
#define ZARVO_SKELETON_IK_H

// Inverse kinematics for one bone chain of a skeleton, by forward and backward reaching
// (FABRIK): the joints move toward the target in a bounded number of passes, optionally
// pulled toward a magnet first; every bone is then turned toward its solved child and
// written into the skeleton as a global pose override.

#include <vector>

#include "core/object_id.h"
#include "scene/3d/skeleton.h"

class FabrikInverseKinematic {
public:
	struct ChainLink {
		std::vector<ChainLink> children;
		ChainLink *parent = nullptr;
		int bone = -1;
		real_t length = 0;
		Transform start_pose;
		Vector3 position;
		Vector3 direction;

		// The child link of p_bone, searched from the last to the first; null when none.
		ChainLink *find_child(int p_bone);
		ChainLink *add_child(int p_bone);
	};

	struct Effector {
		int tip_bone = -1;
		Transform goal;
	};

	struct TipBinding {
		ChainLink *link = nullptr;
		Effector *effector = nullptr;
	};

	struct Task {
		Skeleton *skeleton = nullptr;
		ChainLink root_link;
		ChainLink *middle_link = nullptr;
		Vector<TipBinding> tip_bindings;
		Vector3 magnet_goal;
		real_t min_distance = 0.01;
		int max_iterations = 10;
		int root_bone = -1;
		Vector<Effector> effectors;
		Transform target_global;
	};

private:
	static void refresh_start_poses(Skeleton *p_skeleton, ChainLink &p_link);
	static void reach_goal(Task *p_task, bool p_magnet);

public:
	static bool build_chain(Task *p_task);
	static Task *create_chain_task(Skeleton *p_skeleton, int p_root_bone, int p_tip_bone, const Transform &p_target);
	static void destroy_task(Task *p_task);
	static void set_goal(Task *p_task, const Transform &p_target) { p_task->target_global = p_target; }
	static void solve_task(Task *p_task, real_t p_blending, bool p_override_tip_basis, bool p_use_magnet,
			const Vector3 &p_magnet_position);
};

class SkeletonIK : public Node {
	ZARVO_CLASS(SkeletonIK, Node);

	StringName root_bone;
	StringName tip_bone;
	real_t interpolation = 1.0;
	Transform target;
	NodePath target_node_path_override;
	bool override_tip_basis = true;
	bool use_magnet = false;
	Vector3 magnet_position;
	real_t min_distance = 0.01;
	int max_iterations = 10;

	// Held as ids: either node may be freed without telling this one.
	ObjectID skeleton = 0;
	ObjectID target_node_cache = 0;
	FabrikInverseKinematic::Task *task = nullptr;

	Spatial *_target_node() const;
	void reload_chain();
	void reload_goal();
	void _solve_chain();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void validate_property(PropertyInfo &p_property) const override;

	void set_root_bone(const StringName &p_root_bone);
	StringName get_root_bone() const { return root_bone; }
	void set_tip_bone(const StringName &p_tip_bone);
	StringName get_tip_bone() const { return tip_bone; }
	void set_interpolation(real_t p_interpolation) { interpolation = p_interpolation; }
	real_t get_interpolation() const { return interpolation; }
	void set_target_transform(const Transform &p_target);
	const Transform &get_target_transform() const { return target; }
	void set_target_node(const NodePath &p_node);
	NodePath get_target_node() { return target_node_path_override; }
	void set_override_tip_basis(bool p_override) { override_tip_basis = p_override; }
	bool is_override_tip_basis() const { return override_tip_basis; }
	void set_use_magnet(bool p_use) { use_magnet = p_use; }
	bool is_using_magnet() const { return use_magnet; }
	void set_magnet_position(const Vector3 &p_position) { magnet_position = p_position; }
	const Vector3 &get_magnet_position() const { return magnet_position; }
	void set_min_distance(real_t p_dist) { min_distance = p_dist; }
	real_t get_min_distance() const { return min_distance; }
	void set_max_iterations(int p_iterations) { max_iterations = p_iterations; }
	int get_max_iterations() const { return max_iterations; }

	Skeleton *get_parent_skeleton() const;
	bool has_task() const { return task != nullptr; }
	bool is_running();
	Transform resolve_target_transform();
	void start(bool p_one_time = false);
	void stop();

	~SkeletonIK() override;
};

#endif // ZARVO_SKELETON_IK_H
