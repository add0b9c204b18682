// Linked into every fuzz target that has the class registry. The targets count the
// engine's live blocks around each input, and a class that binds its members at its
// first query keeps the blocks it took then to the end of the run: an input that happens
// to ask a class first would look like a leak. So here classes bind as they register,
// before any target's initializer runs.

#include "core/class_db.h"

namespace {

const bool members_bound_at_registration = (ClassDB::set_members_deferred(false), true);

} // namespace
