#ifndef ZARVO_ENET_REGISTER_TYPES_H
#define ZARVO_ENET_REGISTER_TYPES_H

// Registers the ENet multiplayer peer; ENet's platform layer is this module's own.
void register_enet_types();
void unregister_enet_types();

#endif // ZARVO_ENET_REGISTER_TYPES_H
