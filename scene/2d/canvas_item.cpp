#include "scene/2d/canvas_item.h"

CanvasItem *CanvasItem::current_item_drawn = nullptr;
