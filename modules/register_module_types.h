#ifndef ZARVO_REGISTER_MODULE_TYPES_H
#define ZARVO_REGISTER_MODULE_TYPES_H

// The one hub through which the optional modules join the running system.
void register_module_types();
void unregister_module_types();

#endif // ZARVO_REGISTER_MODULE_TYPES_H
