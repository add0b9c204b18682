#ifndef ZARVO_REGISTER_SCENE_TYPES_H
#define ZARVO_REGISTER_SCENE_TYPES_H

// Makes the scene classes, their formats and settings known at setup; undone at cleanup.
void register_scene_types();
void unregister_scene_types();

#endif // ZARVO_REGISTER_SCENE_TYPES_H
