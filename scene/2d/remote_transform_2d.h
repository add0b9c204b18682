#ifndef ZARVO_REMOTE_TRANSFORM_2D_H
#define ZARVO_REMOTE_TRANSFORM_2D_H

// Drives another Node2D named by a path: each change of this node's transform writes
// its position, rotation and scale, or a chosen subset, into the target. The target is
// held by its object id, so a freed target is simply skipped.

#include "scene/2d/node_2d.h"

class RemoteTransform2D : public Node2D {
	ZARVO_CLASS(RemoteTransform2D, Node2D);

	NodePath remote_path;
	ObjectID remote_id = 0;
	bool use_global_coordinates = true;
	bool update_position = true;
	bool update_rotation = true;
	bool update_scale = true;

	void update_cache();
	void push_to_remote();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_remote_node(const NodePath &p_path);
	NodePath get_remote_node() const { return remote_path; }
	void force_update_cache() { update_cache(); }
	void set_use_global_coordinates(bool p_enable);
	bool get_use_global_coordinates() const { return use_global_coordinates; }
	void set_update_position(bool p_update);
	bool get_update_position() const { return update_position; }
	void set_update_rotation(bool p_update);
	bool get_update_rotation() const { return update_rotation; }
	void set_update_scale(bool p_update);
	bool get_update_scale() const { return update_scale; }

	RemoteTransform2D();
};

#endif // ZARVO_REMOTE_TRANSFORM_2D_H
