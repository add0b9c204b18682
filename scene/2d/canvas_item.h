#ifndef ZARVO_CANVAS_ITEM_H
#define ZARVO_CANVAS_ITEM_H

// The base of everything placed on a 2D canvas: an item has a transform relative to its
// parent item and lives in the 2D world of its viewport. Drawing comes with the canvas
// subsystem; a headless item only answers where it is, and which item is drawing now
// (style boxes drawn from a script's draw code read it).

#include "core/math/transform_2d.h"
#include "scene/main/node.h"

class World2D;

class CanvasItem : public Node {
	ZARVO_CLASS(CanvasItem, Node);

	// Set by an item's update callback for the length of its drawing, null otherwise.
	// Written and read on the main thread only.
	static CanvasItem *current_item_drawn;

public:
	static CanvasItem *get_current_item_drawn() { return current_item_drawn; }

	// Relative to the parent item; an item of its own has none.
	virtual Transform2D get_transform() const { return Transform2D(); }
	// The transforms of the item and its canvas-item parents, outermost first.
	Transform2D get_global_transform() const;
	// The world of the item's viewport; none outside the tree.
	Ref<World2D> get_world_2d() const;
};

#endif // ZARVO_CANVAS_ITEM_H
