#include "core/resource.h"

RID Resource::get_rid() const {
	return RID();
}
