#ifndef ZARVO_SPATIAL_H
#define ZARVO_SPATIAL_H

// The base of every 3D node: a transform relative to the parent spatial node, and the
// 3D world of its viewport.

#include "core/math/transform.h"
#include "scene/main/node.h"

class World;

class Spatial : public Node {
	ZARVO_CLASS(Spatial, Node);

	Transform transform;
	bool notify_transform = false;
	bool disable_scale = false;
	bool visible = true;

protected:
	static void register_methods();

public:
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 2000,
	};

	// Sends NOTIFICATION_TRANSFORM_CHANGED to the node itself when asked to.
	void set_transform(const Transform &p_transform);
	Transform get_transform() const { return transform; }
	void set_translation(const Vector3 &p_translation);
	Vector3 get_translation() const { return transform.origin; }
	// The transforms of the node and its spatial parents, outermost first.
	Transform get_global_transform() const;
	void set_global_transform(const Transform &p_transform);

	void set_notify_transform(bool p_enable) { notify_transform = p_enable; }
	bool is_transform_notification_enabled() const { return notify_transform; }
	void set_disable_scale(bool p_enable) { disable_scale = p_enable; }
	bool is_scale_disabled() const { return disable_scale; }
	// The node's own visible flag, whatever its parents' are.
	void set_visible(bool p_visible) { visible = p_visible; }
	bool is_visible() const { return visible; }

	// The world of the node's viewport; none outside a world.
	Ref<World> get_world() const;
};

#endif // ZARVO_SPATIAL_H
