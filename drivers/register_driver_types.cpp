#include "drivers/register_driver_types.h"

// The PNG loader and saver come with image support; until then the core reads and
// writes no image format, and there is nothing to install or remove.
void register_core_driver_types() {
}

void unregister_core_driver_types() {
}
