#ifndef ZARVO_REGISTER_SCENE_TYPES_H
#define ZARVO_REGISTER_SCENE_TYPES_H

// Makes the scene classes, their formats and settings known at setup; undone at cleanup.
void register_scene_types();
void unregister_scene_types();
// Lets the multiplayer layer, which lives in core, reach nodes; part of the registration,
// and callable alone where only nodes are needed.
void install_multiplayer_node_access();

#endif // ZARVO_REGISTER_SCENE_TYPES_H
