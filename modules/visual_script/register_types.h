#ifndef ZARVO_VISUAL_SCRIPT_REGISTER_TYPES_H
#define ZARVO_VISUAL_SCRIPT_REGISTER_TYPES_H

// Start-up and shutdown of visual scripting: the language object and the classes.
void register_visual_script_types();
void unregister_visual_script_types();

#endif // ZARVO_VISUAL_SCRIPT_REGISTER_TYPES_H
