#ifndef ZARVO_SPATIAL_H
#define ZARVO_SPATIAL_H

// The base of every 3D node: a local transform relative to the nearest spatial parent, a
// lazily computed global transform, visibility, and membership of the 3D world of the
// nearest viewport above it.

#include <list>

#include "core/slot_queue.h"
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

	enum {
		VECTORS_STALE = 1, // rotation and scale must be derived again from the basis
		LOCAL_STALE = 2, // the basis must be rebuilt from rotation and scale
		GLOBAL_STALE = 4,
	};

	struct Data {
		mutable Vector3 rotation;
		mutable Vector3 scale = Vector3(1, 1, 1);
		Viewport *viewport = nullptr;
		std::list<Spatial *>::iterator parent_link;
		bool has_parent_link = false;
		bool visible = true;
		bool toplevel = false;
		bool inside_world = false;
		// A moved node without spatial children that follows no spatial parent never reads
		// or writes these two: they stay out of the lines below.
		std::list<Spatial *> children;
		mutable Transform global_transform;
		// What a move and its flush read, together at the end next to what a subclass adds:
		// a move reads from the origin of the local transform to the switches, a flush from
		// the parent to the switches and on into the subclass (a visual instance's handle
		// and flag end 97 bytes after the parent). The tree's flush asks for these lines,
		// found from the entry, of the nodes ahead of the one it handles.
		Spatial *parent = nullptr;
		mutable Transform local_transform;
		// The queue of the tree this node is in, kept from entry to exit so that queueing
		// a change needs no lookup. Set, it also tells that the node is inside the tree
		// without reading another cache line of the node.
		SlotQueue<Node> *transform_change_queue = nullptr;
		SlotQueue<Node>::Entry transform_change_entry;
		mutable uint8_t stale = 0;
		bool toplevel_active = false;
		bool ignore_notification = false;
		bool notify_local_transform = false;
		bool notify_transform = false;
		bool disable_scale = false;
		// Whether `children` holds any node, kept beside the switches so that a move need
		// not read the list.
		bool has_children = false;
	};

	Data data;

	bool _entered() const { return data.transform_change_queue != nullptr; }
	void _leave_transform_change_queue() {
		if (data.transform_change_entry.in_queue()) {
			data.transform_change_queue->remove(&data.transform_change_entry);
		}
	}

	void _rebuild_local() const;
	void _refresh_scale() const;
	void _refresh_rotation() const;
	void _enqueue_transform_change() {
		if (data.notify_transform && !data.ignore_notification && !data.transform_change_entry.in_queue() && _entered()) {
			data.transform_change_queue->add(this, &data.transform_change_entry);
		}
	}
	// The change reaching a node with no spatial children: all a propagation does for it.
	void _mark_changed_leaf() {
		_enqueue_transform_change();
		data.stale |= GLOBAL_STALE;
	}
	// After the local transform changed. Most moved nodes have no spatial children: their
	// propagation is done here without a call.
	void _local_changed() {
		if (_entered()) {
			if (!data.has_children) {
				_mark_changed_leaf();
			} else {
				propagate_transform_change();
			}
		}
		if (unlikely(data.notify_local_transform)) {
			notification(NOTIFICATION_LOCAL_TRANSFORM_CHANGED);
		}
	}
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
	bool _acts_on_notification(int p_what) const {
		return p_what == NOTIFICATION_ENTER_TREE || p_what == NOTIFICATION_EXIT_TREE || p_what == NOTIFICATION_ENTER_WORLD ||
				p_what == NOTIFICATION_EXIT_WORLD;
	}
	// The global transform without a copy, for the handlers of the transform notification
	// and the queries that read it per call; inline while it is up to date.
	const Transform &get_global_transform_ref() const {
		if (likely(_entered())) {
			if (likely(!(data.stale & GLOBAL_STALE))) {
				return data.global_transform;
			}
			// A moved node that follows no spatial parent, with its basis current and
			// kept as it is: its global is its local, copied here without a call.
			if (likely(!(data.stale & LOCAL_STALE) && (!data.parent || data.toplevel_active) && !data.disable_scale)) {
				data.global_transform = data.local_transform;
				data.stale &= ~GLOBAL_STALE;
				return data.global_transform;
			}
		}
		return _get_global_transform_ref_slow();
	}
	const Transform &_get_global_transform_ref_slow() const;
	// The same for a caller that only hands the transform on: a moved node that follows no
	// spatial parent, with its basis current and kept as it is, answers its local transform
	// in place and leaves the kept global for a reader to copy, so the handlers of many
	// moved nodes write nothing to them.
	const Transform &global_transform_to_send() const {
		if (likely(_entered() && (data.stale & (GLOBAL_STALE | LOCAL_STALE)) == GLOBAL_STALE && (!data.parent || data.toplevel_active) &&
					!data.disable_scale)) {
			return data.local_transform;
		}
		return get_global_transform_ref();
	}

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
		if (likely(_entered() && !(data.stale & GLOBAL_STALE))) {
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
