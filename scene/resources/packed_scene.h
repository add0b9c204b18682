#ifndef ZARVO_PACKED_SCENE_H
#define ZARVO_PACKED_SCENE_H

// A saved node tree that can be instanced again. Packing and instancing come with the
// scene formats; until then a packed scene holds nothing and refuses to instance, so that
// callers fail truthfully instead of receiving an empty tree.

#include "core/resource.h"

class Node;

class PackedScene : public Resource {
	ZARVO_CLASS(PackedScene, Resource);

public:
	enum GenEditState {
		GEN_EDIT_STATE_DISABLED,
		GEN_EDIT_STATE_INSTANCE,
		GEN_EDIT_STATE_MAIN,
	};

	// The root of a new, detached copy of the scene; null, with a report, when the scene
	// cannot be instanced. Virtual, so that a scene made by code can build its own tree.
	virtual Node *instance(GenEditState p_edit_state = GEN_EDIT_STATE_DISABLED) const;

	PackedScene() = default;
};

#endif // ZARVO_PACKED_SCENE_H
