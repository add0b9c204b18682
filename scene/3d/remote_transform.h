#ifndef ZARVO_REMOTE_TRANSFORM_H
#define ZARVO_REMOTE_TRANSFORM_H

// Copies its own transform (global or local; position, rotation and scale as chosen) onto
// another spatial node named by a path, so that node follows it without being its child.

#include "scene/3d/spatial.h"

class RemoteTransform : public Spatial {
	ZARVO_CLASS(RemoteTransform, Spatial);

	NodePath remote_path;
	ObjectID cache = 0;
	bool use_global_coordinates = true;
	bool update_remote_position = true;
	bool update_remote_rotation = true;
	bool update_remote_scale = true;

	void _update_cache();
	void _update_remote();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_remote_node(const NodePath &p_remote_node);
	NodePath get_remote_node() const { return remote_path; }
	void force_update_cache() { _update_cache(); }
	void set_use_global_coordinates(bool p_enable) { use_global_coordinates = p_enable; }
	bool get_use_global_coordinates() const { return use_global_coordinates; }
	void set_update_position(bool p_update);
	bool get_update_position() const { return update_remote_position; }
	void set_update_rotation(bool p_update);
	bool get_update_rotation() const { return update_remote_rotation; }
	void set_update_scale(bool p_update);
	bool get_update_scale() const { return update_remote_scale; }

	String get_configuration_warning() const override;

	RemoteTransform();
};

#endif // ZARVO_REMOTE_TRANSFORM_H
