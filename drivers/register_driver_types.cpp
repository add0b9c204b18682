#include "drivers/register_driver_types.h"

#include "drivers/png/image_loader_png.h"

// PNG decoding of packed images; the hooks stay set for the process.
void register_core_driver_types() {
	register_png_unpacker();
	register_png_memory_loader();
}

void unregister_core_driver_types() {
}
