#ifndef ZARVO_SKELETON_2D_H
#define ZARVO_SKELETON_2D_H

// A 2D bone hierarchy for deforming polygons. Every Bone2D below a Skeleton2D registers
// with it; the skeleton keeps them in tree order and sends the server, per bone, its
// skeleton-space pose times the inverse of its skeleton-space rest. Both the order and
// the poses are rebuilt lazily, once per frame at most, in deferred calls.
//
// Bones and skeletons know each other by instance id: a node freed while another still
// names it is then found missing instead of being touched.

#include "scene/2d/node_2d.h"

class Skeleton2D;

class Bone2D : public Node2D {
	ZARVO_CLASS(Bone2D, Node2D);

	friend class Skeleton2D;

	ObjectID chain_parent_id = 0;
	ObjectID skeleton_id = 0;
	Transform2D rest = Transform2D(0, 0, 0, 0, 0, 0);
	float default_length = 16.0f;
	int index_in_skeleton = -1;

	Bone2D *chain_parent() const;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	Skeleton2D *get_skeleton_node() const;

	void set_rest(const Transform2D &p_rest);
	Transform2D get_rest() const { return rest; }
	void apply_rest();
	Transform2D get_skeleton_rest() const;
	int get_index_in_skeleton() const;
	void set_default_length(float p_length) { default_length = p_length; }
	float get_default_length() const { return default_length; }

	String get_configuration_warning() const override;

	Bone2D();
};

class Skeleton2D : public Node2D {
	ZARVO_CLASS(Skeleton2D, Node2D);

	friend class Bone2D;

	struct Bone {
		ObjectID bone_id = 0;
		int parent_index = -1;
		Transform2D chain_transform;
		Transform2D bind_inverse;

		Bone2D *node() const;
	};

	Vector<Bone> bones;
	bool bone_setup_stale = true;
	bool transforms_stale = true;
	RID skeleton;

	void mark_bone_setup_stale();
	void mark_transforms_stale();
	void update_bone_transforms();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void _update_bone_setup();
	void _update_transform();
	int get_bone_count();
	Bone2D *get_bone(int p_idx);
	RID get_skeleton() const { return skeleton; }

	Skeleton2D();
	~Skeleton2D() override;
};

#endif // ZARVO_SKELETON_2D_H
