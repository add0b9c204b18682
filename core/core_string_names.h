#ifndef ZARVO_CORE_STRING_NAMES_H
#define ZARVO_CORE_STRING_NAMES_H

// Names compared on hot paths of the object model, the dynamic value and the resource
// system, interned once at start-up instead of on every use. Read them through
// CoreNameTable::get_singleton(), valid between create() and release().

#include "core/string_name.h"

class CoreNameTable {
	static CoreNameTable *singleton;

	CoreNameTable();

public:
	_FORCE_INLINE_ static CoreNameTable *get_singleton() { return singleton; }

	// Interns the names; after StringName::setup.
	static void create();
	// Releases the names (in the reverse order of their interning); before StringName::cleanup.
	static void release();

	// The fields are interned in this order and released in the reverse one.
	StringName free; // The method that deletes an object.
	StringName changed; // The signal a resource emits when it changes.
	StringName _meta; // "__meta__", the metadata property of every object.
	StringName script; // The script property of every object.
	StringName script_changed; // The signal of an object whose script is replaced.
	StringName resource_path; // The path property of every resource.
	StringName _pdcdata; // "___pdcdata"
	StringName _getvar; // "__getvar"
	StringName _iter_init; // Iteration over an object: start, advance, current element.
	StringName _iter_next;
	StringName _iter_get;
	StringName get_rid; // Converting a value holding an object to a RID.
	StringName _to_string; // A script's text form of its object.
	StringName _custom_features; // The settings key listing custom features.

	// Named members of the math and colour types.
	StringName x;
	StringName y;
	StringName z;
	StringName w;
	StringName r;
	StringName g;
	StringName b;
	StringName a;
	StringName position;
	StringName size;
	StringName end;
	StringName basis;
	StringName origin;
	StringName normal;
	StringName d;
	StringName h;
	StringName s;
	StringName v;
	StringName r8;
	StringName g8;
	StringName b8;
	StringName a8;
	// The script callbacks a node runs every frame.
	StringName _process;
	StringName _physics_process;
};

#endif // ZARVO_CORE_STRING_NAMES_H
