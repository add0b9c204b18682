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

	// The node's state word: what is stale, and its switches.
	enum : uint16_t {
		VECTORS_STALE = 1 << 0, // rotation and scale must be derived again from the basis
		LOCAL_STALE = 1 << 1, // the basis must be rebuilt from rotation and scale
		GLOBAL_STALE = 1 << 2,
		STALE_MARKS = VECTORS_STALE | LOCAL_STALE | GLOBAL_STALE,
		TOPLEVEL_ACTIVE = 1 << 3, // top level inside the tree: it follows no parent
		IGNORE_NOTIFICATION = 1 << 4,
		NOTIFY_LOCAL_TRANSFORM = 1 << 5,
		NOTIFY_TRANSFORM = 1 << 6,
		DISABLE_SCALE = 1 << 7,
		HAS_CHILDREN = 1 << 8, // `children` holds a node
		FOLLOWS_PARENT = 1 << 9, // a spatial parent is recorded and the node is not top level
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
		// or writes these three: they stay out of the lines below.
		std::list<Spatial *> children;
		mutable Transform global_transform;
		Spatial *parent = nullptr;
		// What a move and its flush read, together at the end next to what a subclass adds,
		// from the start of a cache line: a move reads one line, from the origin of the
		// local transform to the state word, and a flush two, from the local transform on
		// into the subclass (a visual instance's handle and flag end 81 bytes after its
		// start). The tree's flush asks for these lines, found from the entry, of the
		// nodes ahead of the one it handles.
		alignas(64) mutable Transform local_transform;
		// The queue of the tree this node is in, kept from entry to exit so that queueing
		// a change needs no lookup. Set, it also tells that the node is inside the tree
		// without reading another cache line of the node.
		SlotQueue<Node> *transform_change_queue = nullptr;
		SlotQueue<Node>::Entry transform_change_entry;
		// The stale marks and the switches in one word, so that a move and its flush test
		// the several they depend on at once.
		mutable uint16_t state = 0;
	};

	Data data;

	bool _entered() const { return data.transform_change_queue != nullptr; }
	bool _has_state(uint16_t p_bits) const { return data.state & p_bits; }
	void _set_state(uint16_t p_bits, bool p_on) const {
		data.state = p_on ? uint16_t(data.state | p_bits) : uint16_t(data.state & ~p_bits);
	}
	// After the parent or the top-level switch changed.
	void _refresh_follows_parent() { _set_state(FOLLOWS_PARENT, data.parent && !_has_state(TOPLEVEL_ACTIVE)); }
	// Whether the global transform is the local one as it stands: no parent is followed,
	// the basis is current and kept as it is.
	bool _global_is_local() const { return !(data.state & (LOCAL_STALE | DISABLE_SCALE | FOLLOWS_PARENT)); }
	void _leave_transform_change_queue() {
		if (data.transform_change_entry.in_queue()) {
			data.transform_change_queue->remove(&data.transform_change_entry);
		}
	}

	void _rebuild_local() const;
	void _refresh_scale() const;
	void _refresh_rotation() const;
	void _enqueue_transform_change() {
		if ((data.state & (NOTIFY_TRANSFORM | IGNORE_NOTIFICATION)) == NOTIFY_TRANSFORM && !data.transform_change_entry.in_queue() &&
				_entered()) {
			data.transform_change_queue->add(this, &data.transform_change_entry);
		}
	}
	// The change reaching a node with no spatial children: all a propagation does for it.
	void _mark_changed_leaf() {
		_enqueue_transform_change();
		data.state |= GLOBAL_STALE;
	}
	// After the local transform changed. Most moved nodes have no spatial children: their
	// propagation is done here without a call.
	void _local_changed() {
		// The usual move: a node in the tree without spatial children that did not ask for
		// the local notification.
		if (likely(_entered() && !(data.state & (HAS_CHILDREN | NOTIFY_LOCAL_TRANSFORM)))) {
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
	bool _acts_on_notification(int p_what) const {
		return p_what == NOTIFICATION_ENTER_TREE || p_what == NOTIFICATION_EXIT_TREE || p_what == NOTIFICATION_ENTER_WORLD ||
				p_what == NOTIFICATION_EXIT_WORLD;
	}
	// The global transform without a copy, for the handlers of the transform notification
	// and the queries that read it per call; inline while it is up to date.
	const Transform &get_global_transform_ref() const {
		if (likely(_entered())) {
			if (likely(!(data.state & GLOBAL_STALE))) {
				return data.global_transform;
			}
			// A moved node that follows no spatial parent, with its basis current and
			// kept as it is: its global is its local, copied here without a call.
			if (likely(_global_is_local())) {
				data.global_transform = data.local_transform;
				data.state &= ~GLOBAL_STALE;
				return data.global_transform;
			}
		}
		return _get_global_transform_ref_slow();
	}
	const Transform &_get_global_transform_ref_slow() const;
	// For a caller that only hands the global transform on: a moved node that follows no
	// spatial parent, with its basis current and kept as it is, answers its local transform
	// in place and leaves the kept global for a reader to copy, so the handlers of many
	// moved nodes write nothing to them. Null for every other node: the caller then reads
	// get_global_transform_ref(), out of its own short way.
	const Transform *local_transform_as_global() const {
		if (likely(_entered() && (data.state & (GLOBAL_STALE | LOCAL_STALE | DISABLE_SCALE | FOLLOWS_PARENT)) == GLOBAL_STALE)) {
			return &data.local_transform;
		}
		return nullptr;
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
		if (likely(_entered() && !(data.state & GLOBAL_STALE))) {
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
	void set_disable_scale(bool p_enabled) { _set_state(DISABLE_SCALE, p_enabled); }
	bool is_scale_disabled() const { return _has_state(DISABLE_SCALE); }

	void set_notify_transform(bool p_enable) { _set_state(NOTIFY_TRANSFORM, p_enable); }
	bool is_transform_notification_enabled() const { return _has_state(NOTIFY_TRANSFORM); }
	void set_notify_local_transform(bool p_enable) { _set_state(NOTIFY_LOCAL_TRANSFORM, p_enable); }
	bool is_local_transform_notification_enabled() const { return _has_state(NOTIFY_LOCAL_TRANSFORM); }
	void set_ignore_transform_notification(bool p_ignore) { _set_state(IGNORE_NOTIFICATION, p_ignore); }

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
