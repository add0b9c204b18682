#ifndef ZARVO_REGISTER_CORE_TYPES_H
#define ZARVO_REGISTER_CORE_TYPES_H

// Brings the core classes into the class registry at setup and takes the core
// registries down again at exit, reporting what was still alive.

void register_core_types();
void register_core_singletons();
void unregister_core_types();

#endif // ZARVO_REGISTER_CORE_TYPES_H
