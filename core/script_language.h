#ifndef ZARVO_SCRIPT_LANGUAGE_H
#define ZARVO_SCRIPT_LANGUAGE_H

// Scripts: resources that hold the code attached to objects. Nothing can be run yet: the
// languages and their instances come with the scripting layer; what exists is the class,
// so that a script attached to an object can be recognised and named by its path.

#include "core/resource.h"

class Script : public Resource {
public:
	String get_class() const override;
};

#endif // ZARVO_SCRIPT_LANGUAGE_H
