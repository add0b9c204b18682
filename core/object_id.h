#ifndef ZARVO_OBJECT_ID_H
#define ZARVO_OBJECT_ID_H

#include "core/typedefs.h"

// The instance id of an object: handed out once, when the object is created, and never
// reused within a run. 0 stands for no object.
typedef uint64_t ObjectID;

#endif // ZARVO_OBJECT_ID_H
