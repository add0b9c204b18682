#ifndef ZARVO_CLASS_DB_H
#define ZARVO_CLASS_DB_H

// The registry of classes by name, under its own reader-writer lock.
//
// So far it holds what is needed to make objects by name: each class's parent and its
// creation function. Methods, properties, signals and constants come with the object
// model's registration.

#include "core/object.h"
#include "core/string_name.h"

class Object;

class ClassDB {
public:
	typedef Object *(*CreationFunc)();

	template <class T>
	static Object *creator() {
		Object *object = new_object<T>();
		object->post_initialize();
		return object;
	}

	// Adds a class whose parent, when it has one, is registered already. p_creator may
	// be null for classes that cannot be made by name.
	static void add_class(const StringName &p_class, const StringName &p_inherits, CreationFunc p_creator);
	template <class T>
	static void register_class(const StringName &p_class, const StringName &p_inherits) {
		add_class(p_class, p_inherits, &creator<T>);
	}

	// A new object of the named class, or null with a report.
	static Object *instance(const StringName &p_class);

	static bool class_exists(const StringName &p_class);
	static StringName get_parent_class(const StringName &p_class);
	// Whether p_class is p_inherits or derives from it.
	static bool is_parent_class(const StringName &p_class, const StringName &p_inherits);
	static void set_class_enabled(const StringName &p_class, bool p_enable);

	// Forgets every class.
	static void cleanup();
};

#endif // ZARVO_CLASS_DB_H
