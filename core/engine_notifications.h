#ifndef ZARVO_CORE_ENGINE_NOTIFICATIONS_H
#define ZARVO_CORE_ENGINE_NOTIFICATIONS_H

// The lifecycle notifications that only the engine may send. Their handlers put the
// object into the engine's bookkeeping or take it out again (the tree, the parent, the
// groups, the canvas, the world, the viewport, the physics space), or run once in the
// object's life: sent a second time by a script, they register an object twice or drop
// a registration the engine still counts on, and a later free walks a list that names
// freed memory. The methods scripts reach (Object's "notification", Node's
// "propagate_notification") refuse these; the engine's own C++ calls send them as ever.
//
// Numbers are only unique within a class chain (41 is a control's mouse-enter and a
// spatial's enter-world), so each entry names the class whose number it is, and an object
// is refused a number only when it is of that class. Core enters Object's numbers; each
// higher layer enters its own when it registers its classes.

class Object;

namespace engine_notifications {

// Enters p_what as engine-only for objects of the class tagged p_class_tag (the class's
// get_class_tag_static()). Entering the same pair again changes nothing. Called at type
// registration, before scripts run.
void add(const void *p_class_tag, int p_what);

// True when p_what is engine-only for some class: a walk over many objects asks this first.
bool is_listed(int p_what);

// True when p_what is one of the engine's own notifications for p_object's class chain.
bool is_engine_only(const Object *p_object, int p_what);

// For the script-facing calls: reports p_what once, from p_function (the method the script
// called), and answers true when a script may not send it to p_object.
bool refuse_from_script(const char *p_function, const Object *p_object, int p_what);

// The one report a refused number gets.
void report_refused(const char *p_function, int p_what);

} // namespace engine_notifications

#endif // ZARVO_CORE_ENGINE_NOTIFICATIONS_H
