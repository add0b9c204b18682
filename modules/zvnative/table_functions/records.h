#ifndef ZARVO_ZVNATIVE_RECORDS_H
#define ZARVO_ZVNATIVE_RECORDS_H

// The records a native library holds are the engine's own values, used in place: a row
// reinterprets the caller's bytes as the engine type and back. The asserts pin the sizes
// and layouts that makes safe; every one of these types is byte-relocatable (no pointer
// into itself), so a record returned by value may move.

#include <cstddef>
#include <new>
#include <utility>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/node_path.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "modules/zvnative/zarvo_native_api.h"

static_assert(sizeof(Variant) == sizeof(zarvo_variant) && alignof(Variant) <= alignof(zarvo_variant),
		"a variant record holds one Variant");
static_assert(sizeof(Variant::CallError) == sizeof(zarvo_variant_call_error), "the call-error record is 12 bytes");
static_assert(offsetof(Variant::CallError, error) == 0 && offsetof(Variant::CallError, detail) == 4 &&
				offsetof(Variant::CallError, expected_type) == 8,
		"call-error fields: kind, argument, expected type");
static_assert(sizeof(String) == sizeof(zarvo_string), "a text record is one pointer");
static_assert(sizeof(ByteString) == sizeof(zarvo_char_string), "an 8-bit text record is one pointer");
static_assert(sizeof(StringName) == sizeof(zarvo_string_name), "a name record is one pointer");
static_assert(sizeof(NodePath) == sizeof(zarvo_node_path), "a node path record is one pointer");
static_assert(sizeof(Array) == sizeof(zarvo_array), "an array record is one pointer");
static_assert(sizeof(Dictionary) == sizeof(zarvo_dictionary), "a dictionary record is one pointer");

namespace zvn_rows {

// The engine value a record holds.
template <typename T, typename R>
inline T &as(R *p_record) {
	return *std::launder(reinterpret_cast<T *>(p_record));
}
template <typename T, typename R>
inline const T &as(const R *p_record) {
	return *std::launder(reinterpret_cast<const T *>(p_record));
}

// A new record holding p_value, for a row's result; the caller owns it.
template <typename R, typename T>
inline R record_of(T &&p_value) {
	static_assert(sizeof(R) == sizeof(std::decay_t<T>), "record and value differ in size");
	R record;
	new (record._opaque) std::decay_t<T>(std::forward<T>(p_value));
	return record;
}

inline zarvo_string string_record(String p_text) {
	return record_of<zarvo_string>(std::move(p_text));
}

} // namespace zvn_rows

#endif // ZARVO_ZVNATIVE_RECORDS_H
