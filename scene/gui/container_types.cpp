/*
 * Fills the class registry in one call, with Container first and each family's virtual base ahead
 * of its horizontal and vertical kinds.
 */
#include "scene/gui/container_types.h"

#include "core/class_db.h"
#include "scene/gui/aspect_ratio_container.h"
#include "scene/gui/box_container.h"
#include "scene/gui/center_container.h"
#include "scene/gui/container.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/panel.h"
#include "scene/gui/panel_container.h"
#include "scene/gui/split_container.h"

// A new container type needs its header included above and its own line here, or this call leaves
// it out of the registry.
void register_container_types() {
	ClassDB::register_class<Container>();
	ClassDB::register_class<PanelContainer>();
	// The two bases of a family are created only as one of their kinds.
	ClassDB::register_virtual_class<BoxContainer>();
	ClassDB::register_class<HBoxContainer>();
	ClassDB::register_class<VBoxContainer>();
	ClassDB::register_class<GridContainer>();
	ClassDB::register_class<MarginContainer>();
	ClassDB::register_class<Panel>();
	// Virtual like BoxContainer: registered, but not creatable by itself.
	ClassDB::register_virtual_class<SplitContainer>();
	ClassDB::register_class<HSplitContainer>();
	ClassDB::register_class<VSplitContainer>();
	ClassDB::register_class<CenterContainer>();
	ClassDB::register_class<AspectRatioContainer>();
}
