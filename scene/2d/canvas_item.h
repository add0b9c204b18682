#ifndef ZARVO_CANVAS_ITEM_H
#define ZARVO_CANVAS_ITEM_H

// The base of 2D nodes. So far only the process-wide pointer to the item whose draw
// callback is running lives here: style boxes drawn from a script's draw code read it.

#include "scene/main/node.h"

class CanvasItem : public Node {
	ZARVO_CLASS(CanvasItem, Node);

	// Set by an item's update callback for the length of its drawing, null otherwise.
	// Written and read on the main thread only.
	static CanvasItem *current_item_drawn;

public:
	static CanvasItem *get_current_item_drawn() { return current_item_drawn; }

	CanvasItem() = default;
};

#endif // ZARVO_CANVAS_ITEM_H
