#include "scene/2d/canvas_item.h"

#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"

CanvasItem *CanvasItem::current_item_drawn = nullptr;

Transform2D CanvasItem::get_global_transform() const {
	Transform2D global = get_transform();
	for (const Node *n = get_parent(); n; n = n->get_parent()) {
		const CanvasItem *item = Object::cast_to<CanvasItem>(n);
		if (!item) {
			break;
		}
		global = item->get_transform() * global;
	}
	return global;
}

Ref<World2D> CanvasItem::get_world_2d() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Ref<World2D>());
	Viewport *viewport = get_viewport();
	if (!viewport) {
		return Ref<World2D>();
	}
	return viewport->get_world_2d();
}
