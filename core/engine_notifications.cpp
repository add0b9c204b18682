/*
 * Keeps a table of class and notification number pairs that scripts may not send, and checks
 * attempted sends against it. add fills the table; refuse_from_script looks up the object and
 * number, reports a match and tells the caller to drop the send.
 */
#include "core/engine_notifications.h"

#include "core/error_macros.h"
#include "core/object.h"
#include "core/ustring.h"

namespace engine_notifications {

namespace {

struct Entry {
	const void *class_tag;
	int what;
};

// Filled at type registration on the main thread before any script runs, read after;
// a fixed table keeps the reads free of locks and allocation.
constexpr int MAX_ENTRIES = 64;
Entry entries[MAX_ENTRIES] = {
	{ Object::get_class_tag_static(), Object::NOTIFICATION_POSTINITIALIZE },
	{ Object::get_class_tag_static(), Object::NOTIFICATION_PREDELETE },
};
// Must equal the number of entries initialised above, since add writes at this index.
int entry_count = 2;

} // namespace

void add(const void *p_class_tag, int p_what) {
	for (int i = 0; i < entry_count; i++) {
		if (entries[i].class_tag == p_class_tag && entries[i].what == p_what) {
			return;
		}
	}
	// Checked after the duplicate search, so adding a known pair again succeeds even when the
	// table is full.
	ERR_FAIL_COND_MSG(entry_count == MAX_ENTRIES, "Too many engine-only notifications.");
	entries[entry_count++] = { p_class_tag, p_what };
}

// Compares the number alone; is_engine_only also needs the object's class to match.
bool is_listed(int p_what) {
	for (int i = 0; i < entry_count; i++) {
		if (entries[i].what == p_what) {
			return true;
		}
	}
	return false;
}

bool is_engine_only(const Object *p_object, int p_what) {
	for (int i = 0; i < entry_count; i++) {
		if (entries[i].what == p_what && p_object->is_class_tag(entries[i].class_tag)) {
			return true;
		}
	}
	return false;
}

void report_refused(const char *p_function, int p_what) {
	report_error(p_function, __FILE__, __LINE__,
			"Notification " + String::from_int64(p_what) + " is sent by the engine only: a script cannot send it.");
}

bool refuse_from_script(const char *p_function, const Object *p_object, int p_what) {
	if (!is_engine_only(p_object, p_what)) {
		return false;
	}
	report_refused(p_function, p_what);
	return true;
}

} // namespace engine_notifications
