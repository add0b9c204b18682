#ifndef ZARVO_SPATIAL_H
#define ZARVO_SPATIAL_H

// The base of every 3D node: a local transform relative to the nearest spatial parent, a
// lazily computed global transform, visibility, and membership of the 3D world of the
// nearest viewport above it.

#include <list>

#include "core/intrusive_list.h"
#include "core/math/transform.h"
#include "core/reference.h"
#include "scene/main/node.h"

class World;
class Viewport;

// Editor helpers are not part of a headless run: the type only names the gizmo property.
class SpatialGizmo : public Reference {
	ZARVO_CLASS(SpatialGizmo, Reference);
};

class Spatial : public Node {
	ZARVO_CLASS(Spatial, Node);

	struct Data {
		mutable Transform local_transform;
		mutable Transform global_transform;
		mutable Vector3 rotation;
		mutable Vector3 scale = Vector3(1, 1, 1);
		Spatial *parent = nullptr;
		std::list<Spatial *> children;
		std::list<Spatial *>::iterator parent_link;
		Viewport *viewport = nullptr;
		// The node's place in the tree's list of nodes waiting for the transform
		// notification.
		IntrusiveList<Node> transform_change_link;
		mutable bool vectors_stale = false; // rotation and scale must be derived again from the basis
		mutable bool local_stale = false; // the basis must be rebuilt from rotation and scale
		mutable bool global_stale = false;
		// Between this class's enter and exit handlers: only then does a change queue the
		// node.
		bool entered = false;
		bool has_parent_link = false;
		bool visible = true;
		bool toplevel = false;
		bool toplevel_active = false; // top level inside the tree: it follows no parent
		bool inside_world = false;
		bool ignore_notification = false;
		bool notify_local_transform = false;
		bool notify_transform = false;
		bool disable_scale = false;

		explicit Data(Node *p_self) :
				transform_change_link(p_self) {}
	};

	Data data;

	// Whether the global transform is the parent's times the local one.
	bool _follows_parent() const { return data.parent && !data.toplevel_active; }

	void _rebuild_local() const;
	void _refresh_scale() const;
	void _refresh_rotation() const;
	void _join_transform_change_list();
	void _enqueue_transform_change() {
		if (data.notify_transform && !data.ignore_notification && !data.transform_change_link.in_list() && data.entered) {
			_join_transform_change_list();
		}
	}
	// The change reaching a node with no spatial children: all a propagation does for it.
	void _mark_changed_leaf() {
		_enqueue_transform_change();
		data.global_stale = true;
	}
	// After the local transform changed. Most moved nodes have no spatial children: their
	// propagation is done here without a call.
	void _local_changed() {
		// The usual move: a node in the tree without spatial children that did not ask for
		// the local notification.
		if (likely(data.entered && data.children.empty() && !data.notify_local_transform)) {
			_mark_changed_leaf();
			return;
		}
		_local_changed_other();
	}
	void _local_changed_other();
	void _update_global() const;
	void _tree_notification(int p_what);
	void _propagate_visibility_changed();

protected:
	static void register_methods();
	// Only the membership notifications do work here.
	void _notification(int p_what) {
		switch (p_what) {
			case NOTIFICATION_ENTER_TREE:
			case NOTIFICATION_EXIT_TREE:
			case NOTIFICATION_ENTER_WORLD:
			case NOTIFICATION_EXIT_WORLD:
				_tree_notification(p_what);
				break;
			default:
				break;
		}
	}
	// The global transform without a copy, for the handlers of the transform notification
	// and the queries that read it per call; inline while it is up to date.
	const Transform &get_global_transform_ref() const {
		if (likely(data.entered && !data.global_stale)) {
			return data.global_transform;
		}
		return _get_global_transform_ref_slow();
	}
	const Transform &_get_global_transform_ref_slow() const;

public:
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 2000,
		NOTIFICATION_ENTER_WORLD = 41,
		NOTIFICATION_EXIT_WORLD = 42,
		NOTIFICATION_VISIBILITY_CHANGED = 43,
		NOTIFICATION_LOCAL_TRANSFORM_CHANGED = 44,
	};

	void set_transform(const Transform &p_transform);
	Transform get_transform() const;
	// Inline: the most frequent move.
	void set_translation(const Vector3 &p_translation) {
		data.local_transform.origin = p_translation;
		_local_changed();
	}
	Vector3 get_translation() const { return data.local_transform.origin; }
	void set_rotation(const Vector3 &p_euler_rad);
	Vector3 get_rotation() const;
	void set_rotation_degrees(const Vector3 &p_euler_deg);
	Vector3 get_rotation_degrees() const;
	void set_scale(const Vector3 &p_scale);
	Vector3 get_scale() const;

	// Inline while the kept transform is up to date: the queries of 3D nodes read it per call.
	Transform get_global_transform() const {
		if (likely(data.entered && !data.global_stale)) {
			return data.global_transform;
		}
		return _get_global_transform_slow();
	}
	Transform _get_global_transform_slow() const;
	void set_global_transform(const Transform &p_transform);
	Transform get_relative_transform(const Node *p_parent) const;

	Spatial *get_parent_spatial() const { return data.parent; }

	void set_as_toplevel(bool p_enabled);
	bool is_set_as_toplevel() const { return data.toplevel; }
	void set_disable_scale(bool p_enabled) { data.disable_scale = p_enabled; }
	bool is_scale_disabled() const { return data.disable_scale; }

	void set_notify_transform(bool p_enable) { data.notify_transform = p_enable; }
	bool is_transform_notification_enabled() const { return data.notify_transform; }
	void set_notify_local_transform(bool p_enable) { data.notify_local_transform = p_enable; }
	bool is_local_transform_notification_enabled() const { return data.notify_local_transform; }
	void set_ignore_transform_notification(bool p_ignore) { data.ignore_notification = p_ignore; }

	// Sends the pending transform notification now instead of at the next flush.
	void force_update_transform();
	// Walks the spatial subtree below a change, marking globals stale and queueing the
	// nodes that asked for the deferred notification; subclasses that change transforms
	// directly call it too.
	void propagate_transform_change();

	Ref<World> get_world() const;
	bool is_inside_world() const { return data.inside_world; }

	void set_visible(bool p_visible);
	void show();
	void hide();
	bool is_visible() const { return data.visible; }
	bool is_visible_in_tree() const;

	// Script-facing transform family.
	void rotate(const Vector3 &p_axis, float p_angle);
	void rotate_x(float p_angle);
	void rotate_y(float p_angle);
	void rotate_z(float p_angle);
	void rotate_object_local(const Vector3 &p_axis, float p_angle);
	void scale_object_local(const Vector3 &p_scale);
	void translate(const Vector3 &p_offset);
	void translate_object_local(const Vector3 &p_offset);
	void global_rotate(const Vector3 &p_axis, float p_angle);
	void global_scale(const Vector3 &p_scale);
	void global_translate(const Vector3 &p_offset);
	void orthonormalize();
	void set_identity();
	void look_at(const Vector3 &p_target, const Vector3 &p_up);
	void look_at_from_position(const Vector3 &p_pos, const Vector3 &p_target, const Vector3 &p_up);
	Vector3 to_local(Vector3 p_global) const;
	Vector3 to_global(Vector3 p_local) const;

	void set_gizmo(const Ref<SpatialGizmo> &) {}
	Ref<SpatialGizmo> get_gizmo() const { return Ref<SpatialGizmo>(); }
	void update_gizmo() {}

	Spatial();
	~Spatial() override;
};

#endif // ZARVO_SPATIAL_H
