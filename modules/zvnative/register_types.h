#ifndef ZARVO_ZVNATIVE_REGISTER_TYPES_H
#define ZARVO_ZVNATIVE_REGISTER_TYPES_H

// Registers the native extension classes, the "zvnlib" loader and saver and the native
// call types, then opens the project's singleton libraries ("zvnative/singletons", minus
// "zvnative/singletons_disabled") and calls each one's singleton entry. The unregistration
// terminates those libraries first, then undoes the rest in reverse.
void register_zvnative_types();
void unregister_zvnative_types();

#endif // ZARVO_ZVNATIVE_REGISTER_TYPES_H
