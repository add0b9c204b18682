#include "core/resource.h"

String Resource::get_class() const {
	return "Resource";
}

RID Resource::get_rid() const {
	return RID();
}
