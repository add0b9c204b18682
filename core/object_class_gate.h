#ifndef ZARVO_OBJECT_CLASS_GATE_H
#define ZARVO_OBJECT_CLASS_GATE_H

#include "core/string_name.h"

// Narrows which objects the text and binary value readers may build on this thread while
// one lives: only classes that are, or derive from, the given base. A reader of data that
// may carry objects of one family (the input events of the project settings) opens the
// gate for that family alone, so that the data cannot choose any other class.
class ObjectClassGate {
	StringName base;
	const ObjectClassGate *previous = nullptr;

public:
	explicit ObjectClassGate(const StringName &p_base);
	~ObjectClassGate();
	ObjectClassGate(const ObjectClassGate &) = delete;
	ObjectClassGate &operator=(const ObjectClassGate &) = delete;

	// True when no gate lives on this thread, or the innermost one lets the class through.
	static bool allows(const StringName &p_class);
};

#endif // ZARVO_OBJECT_CLASS_GATE_H
