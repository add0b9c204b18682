// The array, dictionary and node path families. Records are the engine's Array,
// Dictionary and NodePath used in place: copies share one container, so a change made
// through one record is seen through every record (and value) that shares it.
//
// Choices a library relies on: an element index outside the array is reported and
// answered with Nil (get), nothing (set) or a null address (the two index rows), never a
// stop; dictionary get, like both index rows, adds a missing key with a Nil value (the
// later table's get_with_default does not).

#include "modules/zvnative/table_functions/table_functions.h"

#include "core/color.h"
#include "core/io/json.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/object.h"
#include "core/pool_vector.h"

namespace zvn_rows {

namespace {

// Views the record's own bytes as the engine's array, without a copy. The record must have been
// built by one of the constructor rows and not yet destroyed.
Array &array(zarvo_array *p_self) {
	return as<Array>(p_self);
}
const Array &array(const zarvo_array *p_self) {
	return as<Array>(p_self);
}
// A dictionary's handle is never changed by a row, only the shared entries, so a row that
// adds an entry through a read-only record changes nothing the record holds.
Dictionary &dictionary(const zarvo_dictionary *p_self) {
	return const_cast<Dictionary &>(as<Dictionary>(p_self));
}
const Variant &value(const zarvo_variant *p_value) {
	return as<Variant>(p_value);
}
const NodePath &path(const zarvo_node_path *p_self) {
	return as<NodePath>(p_self);
}

// Copies the value first, so the record handed out is independent of the element it came from:
// overwriting that element later leaves the record as it was.
zarvo_variant variant_record(const Variant &p_value) {
	return record_of<zarvo_variant>(Variant(p_value));
}

// False, after the report, for an index outside the array.
bool element_index_valid(const Array &p_array, int p_index, const char *p_function, const char *p_file, int p_line) {
	// An array of size 3 accepts 0, 1 and 2; both -1 and 3 are reported. An empty array accepts no
	// index.
	if (p_index >= 0 && p_index < p_array.size()) {
		return true;
	}
	report_index_error(p_function, p_file, p_line, p_index, p_array.size(), "p_index", "size()");
	return false;
}

// A pooled element as the value an array holds: bytes and integers as integers, 32-bit
// reals widened.
template <class T>
Variant element_value(const T &p_element) {
	// Used for colors, vectors and strings. The plain overloads below win for bytes, integers and
	// reals, because an exact non-template match is preferred over a template.
	return Variant(p_element);
}
Variant element_value(uint8_t p_element) {
	return Variant(int64_t(p_element));
}
Variant element_value(int p_element) {
	return Variant(int64_t(p_element));
}
Variant element_value(float p_element) {
	// Widening keeps the 32-bit value exactly and does not round it back to the decimal that was
	// written: 0.1f arrives as about 0.100000001490116.
	return Variant(double(p_element));
}

// T is named by the caller and R is deduced from the record, so each row below has to pair the
// element type with the right kind of pool record.
template <class T, class R>
void array_from_pool(zarvo_array *r_dest, const R *p_source) {
	// The empty array is built before anything can fail, so the caller's record is a constructed
	// one on every path and can be destroyed normally.
	Array *dest = new (r_dest->_opaque) Array();
	const PoolVector<T> &source = as<PoolVector<T>>(p_source);
	const int count = source.size();
	// An empty pool and a failed resize look the same to the caller: an empty array.
	if (count == 0 || dest->resize(count) != OK) {
		return;
	}
	// The read access is held for the whole loop, and every element is read through it.
	typename PoolVector<T>::Read r = source.read();
	for (int i = 0; i < count; i++) {
		(*dest)[i] = element_value(r[i]);
	}
}

} // namespace

// ---- Array ----

void zarvo_array_new(zarvo_array *r_dest) {
	// Builds the array in memory the caller provides. Whatever was there is overwritten without
	// being destroyed, so a record in use has to go through the destroy row first. The same holds
	// for the other constructor rows.
	new (r_dest->_opaque) Array();
}

void zarvo_array_new_copy(zarvo_array *r_dest, const zarvo_array *p_source) {
	// The new record shares the source's elements: appending through one shows in the other. The
	// duplicate row is the one that gives a separate array.
	new (r_dest->_opaque) Array(array(p_source));
}

void zarvo_array_new_pool_color_array(zarvo_array *r_dest, const zarvo_pool_color_array *p_source) {
	array_from_pool<Color>(r_dest, p_source);
}

void zarvo_array_new_pool_vector3_array(zarvo_array *r_dest, const zarvo_pool_vector3_array *p_source) {
	array_from_pool<Vector3>(r_dest, p_source);
}

void zarvo_array_new_pool_vector2_array(zarvo_array *r_dest, const zarvo_pool_vector2_array *p_source) {
	array_from_pool<Vector2>(r_dest, p_source);
}

void zarvo_array_new_pool_string_array(zarvo_array *r_dest, const zarvo_pool_string_array *p_source) {
	array_from_pool<String>(r_dest, p_source);
}

void zarvo_array_new_pool_real_array(zarvo_array *r_dest, const zarvo_pool_real_array *p_source) {
	// Pool reals are 32-bit, so each element goes through the widening overload of
	// element_value().
	array_from_pool<float>(r_dest, p_source);
}

void zarvo_array_new_pool_int_array(zarvo_array *r_dest, const zarvo_pool_int_array *p_source) {
	array_from_pool<int>(r_dest, p_source);
}

void zarvo_array_new_pool_byte_array(zarvo_array *r_dest, const zarvo_pool_byte_array *p_source) {
	// Each byte becomes an integer element: the bytes 1 and 255 give the integers 1 and 255.
	array_from_pool<uint8_t>(r_dest, p_source);
}

void zarvo_array_set(zarvo_array *p_self, zarvo_int p_index, const zarvo_variant *p_value) {
	Array &self = array(p_self);
	if (element_index_valid(self, p_index, "set", __FILE__, __LINE__)) {
		self.set(p_index, value(p_value));
	}
}

zarvo_variant zarvo_array_get(const zarvo_array *p_self, zarvo_int p_index) {
	const Array &self = array(p_self);
	// The report carries a fixed file name and line here, not the place of this row as in set and
	// the index rows.
	if (!element_index_valid(self, p_index, "get", "./core/cowdata", 156)) {
		return variant_record(Variant());
	}
	// Returns a copy of the element. To change the element in place a library has to use set or
	// the index row.
	return variant_record(self.get(p_index));
}

zarvo_variant *zarvo_array_operator_index(zarvo_array *p_self, zarvo_int p_index) {
	Array &self = array(p_self);
	if (!element_index_valid(self, p_index, "operator[]", __FILE__, __LINE__)) {
		return nullptr;
	}
	// This is the address of the element itself, so writing through it changes the array for all
	// who share it. Do not keep it across a call that adds, removes or resizes, since the elements
	// may move.
	return reinterpret_cast<zarvo_variant *>(&self[p_index]);
}

const zarvo_variant *zarvo_array_operator_index_const(const zarvo_array *p_self, zarvo_int p_index) {
	const Array &self = array(p_self);
	if (!element_index_valid(self, p_index, "operator[]", __FILE__, __LINE__)) {
		return nullptr;
	}
	// Reads through get() rather than operator[], because the array is const here; the caller gets
	// a read-only address of the stored element.
	return reinterpret_cast<const zarvo_variant *>(&self.get(p_index));
}

void zarvo_array_append(zarvo_array *p_self, const zarvo_variant *p_value) {
	// Does the same as the push_back row; both names exist in the interface.
	array(p_self).push_back(value(p_value));
}

void zarvo_array_clear(zarvo_array *p_self) {
	array(p_self).clear();
}

zarvo_int zarvo_array_count(const zarvo_array *p_self, const zarvo_variant *p_value) {
	return array(p_self).count(value(p_value));
}

zarvo_bool zarvo_array_empty(const zarvo_array *p_self) {
	return array(p_self).empty();
}

void zarvo_array_erase(zarvo_array *p_self, const zarvo_variant *p_value) {
	// Takes the value to look for, while the remove row takes a position.
	array(p_self).erase(value(p_value));
}

zarvo_variant zarvo_array_front(const zarvo_array *p_self) {
	// No index check of this file applies: the answer for an empty array is whatever
	// Array::front() gives. The same goes for back and the two pop rows.
	return variant_record(array(p_self).front());
}

zarvo_variant zarvo_array_back(const zarvo_array *p_self) {
	return variant_record(array(p_self).back());
}

zarvo_int zarvo_array_find(const zarvo_array *p_self, const zarvo_variant *p_value, zarvo_int p_from) {
	return array(p_self).find(value(p_value), p_from);
}

zarvo_int zarvo_array_find_last(const zarvo_array *p_self, const zarvo_variant *p_value) {
	return array(p_self).find_last(value(p_value));
}

zarvo_bool zarvo_array_has(const zarvo_array *p_self, const zarvo_variant *p_value) {
	return array(p_self).has(value(p_value));
}

uint32_t zarvo_array_hash(const zarvo_array *p_self) {
	return array(p_self).hash();
}

void zarvo_array_insert(zarvo_array *p_self, zarvo_int p_position, const zarvo_variant *p_value) {
	array(p_self).insert(p_position, value(p_value));
}

void zarvo_array_invert(zarvo_array *p_self) {
	array(p_self).invert();
}

zarvo_variant zarvo_array_pop_back(zarvo_array *p_self) {
	// The popped value is already a temporary of its own, so it goes into the record directly,
	// without the extra copy variant_record() makes.
	return record_of<zarvo_variant>(array(p_self).pop_back());
}

zarvo_variant zarvo_array_pop_front(zarvo_array *p_self) {
	return record_of<zarvo_variant>(array(p_self).pop_front());
}

void zarvo_array_push_back(zarvo_array *p_self, const zarvo_variant *p_value) {
	array(p_self).push_back(value(p_value));
}

void zarvo_array_push_front(zarvo_array *p_self, const zarvo_variant *p_value) {
	array(p_self).push_front(value(p_value));
}

void zarvo_array_remove(zarvo_array *p_self, zarvo_int p_index) {
	// The index reaches the array as given; element_index_valid() is not consulted for this row or
	// for insert.
	array(p_self).remove(p_index);
}

void zarvo_array_resize(zarvo_array *p_self, zarvo_int p_size) {
	// The row returns nothing, so the result of the resize is not passed on. A caller that must
	// know whether it worked has to read the size afterwards.
	array(p_self).resize(p_size);
}

zarvo_int zarvo_array_rfind(const zarvo_array *p_self, const zarvo_variant *p_value, zarvo_int p_from) {
	return array(p_self).rfind(value(p_value), p_from);
}

zarvo_int zarvo_array_size(const zarvo_array *p_self) {
	return array(p_self).size();
}

void zarvo_array_sort(zarvo_array *p_self) {
	array(p_self).sort();
}

void zarvo_array_sort_custom(zarvo_array *p_self, zarvo_object *p_object, const zarvo_string *p_method) {
	// The object and the method name together are the comparison. The name arrives as a plain
	// string and is turned into the engine's name type for the call.
	array(p_self).sort_custom(static_cast<Object *>(p_object), StringName(as<String>(p_method)));
}

zarvo_int zarvo_array_bsearch(zarvo_array *p_self, const zarvo_variant *p_value, zarvo_bool p_before) {
	// A binary search is meaningful only on an array already sorted in the order it compares by,
	// so the sort row belongs before this one.
	return array(p_self).bsearch(value(p_value), p_before);
}

zarvo_int zarvo_array_bsearch_custom(zarvo_array *p_self, const zarvo_variant *p_value, zarvo_object *p_object,
		const zarvo_string *p_method, zarvo_bool p_before) {
	// Needs the array sorted with the same comparison, normally by sort_custom with the same
	// object and method.
	return array(p_self).bsearch_custom(value(p_value), static_cast<Object *>(p_object), StringName(as<String>(p_method)), p_before);
}

void zarvo_array_destroy(zarvo_array *p_self) {
	// Runs the destructor only: the memory of the record belongs to the caller and is not freed.
	// The record must not be used again until a constructor row has rebuilt it.
	array(p_self).~Array();
}

zarvo_array zarvo_array_duplicate(const zarvo_array *p_self, zarvo_bool p_deep) {
	// The result has a container of its own, so later appends do not reach the source. p_deep is
	// handed on to decide about nested containers.
	return record_of<zarvo_array>(array(p_self).duplicate(p_deep));
}

zarvo_array zarvo_array_slice(const zarvo_array *p_self, zarvo_int p_begin, zarvo_int p_end, zarvo_int p_step, zarvo_bool p_deep) {
	return record_of<zarvo_array>(array(p_self).slice(p_begin, p_end, p_step, p_deep));
}

// ---- Dictionary ----

void zarvo_dictionary_new(zarvo_dictionary *r_dest) {
	new (r_dest->_opaque) Dictionary();
}

void zarvo_dictionary_new_copy(zarvo_dictionary *r_dest, const zarvo_dictionary *p_source) {
	// Copies the handle, not the entries: a key set through either record is found through both.
	new (r_dest->_opaque) Dictionary(dictionary(p_source));
}

void zarvo_dictionary_destroy(zarvo_dictionary *p_self) {
	dictionary(p_self).~Dictionary();
}

zarvo_int zarvo_dictionary_size(const zarvo_dictionary *p_self) {
	return dictionary(p_self).size();
}

zarvo_bool zarvo_dictionary_empty(const zarvo_dictionary *p_self) {
	return dictionary(p_self).empty();
}

void zarvo_dictionary_clear(zarvo_dictionary *p_self) {
	// Empties the shared entries, so every record that shares this dictionary becomes empty too.
	dictionary(p_self).clear();
}

zarvo_bool zarvo_dictionary_has(const zarvo_dictionary *p_self, const zarvo_variant *p_key) {
	return dictionary(p_self).has(value(p_key));
}

zarvo_bool zarvo_dictionary_has_all(const zarvo_dictionary *p_self, const zarvo_array *p_keys) {
	return dictionary(p_self).has_all(array(p_keys));
}

void zarvo_dictionary_erase(zarvo_dictionary *p_self, const zarvo_variant *p_key) {
	// Whether the key was there is not told; erase_with_return, among the later rows, gives that
	// answer.
	dictionary(p_self).erase(value(p_key));
}

uint32_t zarvo_dictionary_hash(const zarvo_dictionary *p_self) {
	return dictionary(p_self).hash();
}

zarvo_array zarvo_dictionary_keys(const zarvo_dictionary *p_self) {
	// The keys come back in a new array record, which the caller has to destroy like any other.
	return record_of<zarvo_array>(dictionary(p_self).keys());
}

zarvo_array zarvo_dictionary_values(const zarvo_dictionary *p_self) {
	return record_of<zarvo_array>(dictionary(p_self).values());
}

zarvo_variant zarvo_dictionary_get(const zarvo_dictionary *p_self, const zarvo_variant *p_key) {
	// A read can therefore change the size: asking an empty dictionary for one key leaves it with
	// size 1. Callers that only want to look should use has or get_with_default.
	return variant_record(dictionary(p_self)[value(p_key)]);
}

void zarvo_dictionary_set(zarvo_dictionary *p_self, const zarvo_variant *p_key, const zarvo_variant *p_value) {
	dictionary(p_self).set(value(p_key), value(p_value));
}

zarvo_variant *zarvo_dictionary_operator_index(zarvo_dictionary *p_self, const zarvo_variant *p_key) {
	// The address of the stored value, so a library can fill a new entry by writing through it.
	return reinterpret_cast<zarvo_variant *>(&dictionary(p_self)[value(p_key)]);
}

zarvo_variant *zarvo_dictionary_operator_index_const(const zarvo_dictionary *p_self, const zarvo_variant *p_key) {
	// The record is const but the address returned is not: a write through it changes the shared
	// entry.
	return reinterpret_cast<zarvo_variant *>(&dictionary(p_self)[value(p_key)]);
}

const zarvo_variant *zarvo_dictionary_next(const zarvo_dictionary *p_self, const zarvo_variant *p_key) {
	// A null key is allowed and is passed on as null. It has to be tested here, because value()
	// would otherwise make a reference from a null address.
	return reinterpret_cast<const zarvo_variant *>(dictionary(p_self).next(p_key ? &value(p_key) : nullptr));
}

zarvo_bool zarvo_dictionary_operator_equal(const zarvo_dictionary *p_self, const zarvo_dictionary *p_other) {
	return dictionary(p_self) == dictionary(p_other);
}

zarvo_string zarvo_dictionary_to_json(const zarvo_dictionary *p_self) {
	// Wrapping the dictionary in a value shares its entries and does not duplicate them.
	return string_record(JSON::write_value(Variant(dictionary(p_self)), String(), 0, true));
}

zarvo_dictionary zarvo_dictionary_duplicate(const zarvo_dictionary *p_self, zarvo_bool p_deep) {
	return record_of<zarvo_dictionary>(dictionary(p_self).duplicate(p_deep));
}

// ---- NodePath ----

void zarvo_node_path_new(zarvo_node_path *r_dest, const zarvo_string *p_from) {
	new (r_dest->_opaque) NodePath(as<String>(p_from));
}

void zarvo_node_path_new_copy(zarvo_node_path *r_dest, const zarvo_node_path *p_source) {
	new (r_dest->_opaque) NodePath(path(p_source));
}

void zarvo_node_path_destroy(zarvo_node_path *p_self) {
	// Goes through as<NodePath>() directly, because path() gives only a const reference.
	as<NodePath>(p_self).~NodePath();
}

zarvo_string zarvo_node_path_as_string(const zarvo_node_path *p_self) {
	return string_record(String(path(p_self)));
}

zarvo_bool zarvo_node_path_is_absolute(const zarvo_node_path *p_self) {
	return path(p_self).is_absolute();
}

zarvo_int zarvo_node_path_get_name_count(const zarvo_node_path *p_self) {
	return path(p_self).get_name_count();
}

zarvo_string zarvo_node_path_get_name(const zarvo_node_path *p_self, zarvo_int p_index) {
	// The index is not checked in this file; it goes to the node path as given. The name found is
	// converted to a plain string for the record, as for the subname row.
	return string_record(String(path(p_self).get_name(p_index)));
}

zarvo_int zarvo_node_path_get_subname_count(const zarvo_node_path *p_self) {
	return path(p_self).get_subname_count();
}

zarvo_string zarvo_node_path_get_subname(const zarvo_node_path *p_self, zarvo_int p_index) {
	return string_record(String(path(p_self).get_subname(p_index)));
}

zarvo_string zarvo_node_path_get_concatenated_subnames(const zarvo_node_path *p_self) {
	return string_record(String(path(p_self).get_concatenated_subnames()));
}

zarvo_bool zarvo_node_path_is_empty(const zarvo_node_path *p_self) {
	return path(p_self).is_empty();
}

zarvo_bool zarvo_node_path_operator_equal(const zarvo_node_path *p_self, const zarvo_node_path *p_other) {
	return path(p_self) == path(p_other);
}

zarvo_node_path zarvo_node_path_get_as_property_path(const zarvo_node_path *p_self) {
	return record_of<zarvo_node_path>(path(p_self).get_as_property_path());
}

// ---- Later rows of the array and dictionary families ----

zarvo_variant zarvo_array_max(const zarvo_array *p_self) {
	return variant_record(array(p_self).max());
}

zarvo_variant zarvo_array_min(const zarvo_array *p_self) {
	return variant_record(array(p_self).min());
}

void zarvo_array_shuffle(zarvo_array *p_self) {
	// Reorders the shared elements in place, so every record of this array sees the new order.
	array(p_self).shuffle();
}

// Never inserts the key, unlike get.
zarvo_variant zarvo_dictionary_get_with_default(const zarvo_dictionary *p_self, const zarvo_variant *p_key,
		const zarvo_variant *p_default) {
	// What is tested is whether an entry exists, not what it holds: a key stored with a Nil value
	// gives Nil, not the default.
	const Variant *found = dictionary(p_self).getptr(value(p_key));
	return variant_record(found ? *found : value(p_default));
}

zarvo_bool zarvo_dictionary_erase_with_return(zarvo_dictionary *p_self, const zarvo_variant *p_key) {
	return dictionary(p_self).erase(value(p_key));
}

} // namespace zvn_rows
