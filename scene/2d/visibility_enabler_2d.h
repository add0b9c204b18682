#ifndef ZARVO_VISIBILITY_ENABLER_2D_H
#define ZARVO_VISIBILITY_ENABLER_2D_H

// Pauses the bodies, animations, particles and sprites of its scene while its rectangle
// is off screen, and optionally its parent's processing.

#include "core/map.h"
#include "scene/2d/visibility_notifier_2d.h"

class VisibilityEnabler2D : public VisibilityNotifier2D {
	ZARVO_CLASS(VisibilityEnabler2D, VisibilityNotifier2D);

public:
	enum Enabler {
		ENABLER_PAUSE_ANIMATIONS,
		ENABLER_FREEZE_BODIES,
		ENABLER_PAUSE_PARTICLES,
		ENABLER_PARENT_PROCESS,
		ENABLER_PARENT_PHYSICS_PROCESS,
		ENABLER_PAUSE_ANIMATED_SPRITES,
		ENABLER_MAX,
	};

private:
	// What a sprite was doing when it was paused, so that resuming restores it.
	struct SpriteState {
		bool paused = false;
		bool playing = false;
		bool backwards = false;
	};

	bool on_screen = false;
	// Held by object id: a node freed behind the enabler's back is skipped, not touched.
	Map<ObjectID, SpriteState> nodes;
	bool enablers[ENABLER_MAX] = { true, true, true, false, false, true };

	void collect_nodes(Node *p_node);
	void change_node_state(ObjectID p_node, bool p_enabled);
	void set_parent_processing(bool p_enabled);

protected:
	static void register_methods();
	void _notification(int p_what);
	void screen_enter_hook() override;
	void screen_exit_hook() override;

public:
	void set_enabler(int p_enabler, bool p_enable);
	bool is_enabler_enabled(int p_enabler) const;
	void _node_removed(Node *p_node);
};

#endif // ZARVO_VISIBILITY_ENABLER_2D_H
