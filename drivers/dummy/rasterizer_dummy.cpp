/*
 * Allocates a new headless renderer each time the registered factory runs.
 */
#include "drivers/dummy/rasterizer_dummy.h"

#include "core/os/memory.h"

Rasterizer *RasterizerDummy::_create_current() {
	return new_object<RasterizerDummy>();
}
