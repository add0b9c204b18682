#ifndef ZARVO_REGISTER_DRIVER_TYPES_H
#define ZARVO_REGISTER_DRIVER_TYPES_H

// The image formats the core itself reads and writes, installed at the start of setup
// and removed at the end of cleanup.
void register_core_driver_types();
void unregister_core_driver_types();

#endif // ZARVO_REGISTER_DRIVER_TYPES_H
