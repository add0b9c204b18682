#ifndef ZARVO_VISIBILITY_NOTIFIER_H
#define ZARVO_VISIBILITY_NOTIFIER_H

// A box in the node's space that tells when the world's current cameras start and stop
// seeing it; the world's index decides, this node only turns its calls into signals.
// The enabler puts the bodies of its own scene to sleep while no camera sees its box.

#include "core/map.h"
#include "core/math/aabb.h"
#include "core/set.h"
#include "scene/3d/spatial.h"
#include "scene/resources/world.h"

class Camera;

class VisibilityNotifier : public Spatial, public VisibilityNotifierBase {
	ZARVO_CLASS(VisibilityNotifier, Spatial);

	AABB aabb = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	Set<Camera *> cameras;
	Ref<World> world;

	AABB _world_box() const;

protected:
	static void register_methods();
	void _notification(int p_what);

	virtual void _screen_enter_hook() {}
	virtual void _screen_exit_hook() {}

public:
	void _enter_camera(Camera *p_camera) override;
	void _exit_camera(Camera *p_camera) override;

	void set_aabb(const AABB &p_aabb);
	AABB get_aabb() const { return aabb; }
	bool is_on_screen() const { return !cameras.empty(); }

	VisibilityNotifier();
	~VisibilityNotifier() override = default;
};

class VisibilityEnabler : public VisibilityNotifier {
	ZARVO_CLASS(VisibilityEnabler, VisibilityNotifier);

public:
	enum Enabler : int32_t {
		ENABLER_PAUSE_ANIMATIONS,
		ENABLER_FREEZE_BODIES,
		ENABLER_MAX
	};

private:
	bool enablers[ENABLER_MAX] = { true, true };
	bool screen_visible = false;
	// The controlled nodes by id, so a node freed behind the enabler's back is never
	// touched, each with the state it had when taken over: enabling gives that back.
	struct Controlled {
		bool was_sleeping = false;
	};
	Map<ObjectID, Controlled> nodes;

	void _change_node_state(ObjectID p_id, bool p_enabled);
	void _collect_nodes(Node *p_node);

protected:
	static void register_methods();
	void _notification(int p_what);
	void _screen_enter_hook() override;
	void _screen_exit_hook() override;

public:
	void _node_removed(Object *p_node);
	void set_enabler(int p_enabler, bool p_enable);
	bool is_enabler_enabled(int p_enabler) const;
	int get_controlled_count() const { return nodes.size(); }

	VisibilityEnabler() = default;
	~VisibilityEnabler() override = default;
};

#endif // ZARVO_VISIBILITY_NOTIFIER_H
