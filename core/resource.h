#ifndef ZARVO_RESOURCE_H
#define ZARVO_RESOURCE_H

// The base of resources: counted objects with a path. Only what values need is here so
// far: the path, and the server handle a resource may own (none for a plain resource).
// Loading, saving, sub-resources and the path cache come with the resource system.

#include "core/reference.h"
#include "core/rid.h"
#include "core/ustring.h"

class Resource : public Reference {
	ZARVO_CLASS(Resource, Reference);

	String path;

public:
	// Resource classes without an extension of their own are stored as "res" files.
	static void register_base_extension();

	// The handle of the server-side object behind the resource; the empty handle for a
	// resource that has none.
	virtual RID get_rid() const;

	void set_path(const String &p_path) { path = p_path; }
	String get_path() const { return path; }

	Resource() = default;
};

#endif // ZARVO_RESOURCE_H
