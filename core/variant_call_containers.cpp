// The built-in methods of Array and Dictionary. Both are shared by reference: a change
// made through the called value is seen by every value holding the same container.

#include "core/variant_call.h"

#include "core/array.h"
#include "core/dictionary.h"
#include "core/object.h"
#include "core/variant_payload.h"

namespace {

// Gives the Array held in p_self itself, not a copy, so the wrappers below change the container in
// place. p_self must already hold an ARRAY, as the type is not tested here.
_FORCE_INLINE_ Array &array_of(Variant &p_self) {
	return VariantPayload<Variant::ARRAY>::getw(p_self);
}

// The counterpart of array_of(), with the same precondition: p_self must hold a DICTIONARY.
_FORCE_INLINE_ Dictionary &dictionary_of(Variant &p_self) {
	return VariantPayload<Variant::DICTIONARY>::getw(p_self);
}

// The object an argument holds; none for a value of another type or a freed object.
_FORCE_INLINE_ Object *object_argument(const Variant &p_arg) {
	// The type is tested first, so only an OBJECT value is asked for its object. The custom sort
	// and search receive the null pointer when there is none.
	return p_arg.get_type() == Variant::OBJECT ? p_arg.get_validated_object() : nullptr;
}

} // namespace

// ---- Array ----

static void _call_Array_size(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = array_of(p_self).size();
}

static void _call_Array_empty(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = array_of(p_self).empty();
}

static void _call_Array_clear(Variant &, Variant &p_self, const Variant **) {
	// r_ret is left untouched. Wrappers like this one have to be registered with the second flag
	// false, which says that there is no result.
	array_of(p_self).clear();
}

static void _call_Array_hash(Variant &r_ret, Variant &p_self, const Variant **) {
	// The cast makes the hash a 64-bit integer, matching the INT return type it is registered
	// with.
	r_ret = int64_t(array_of(p_self).hash());
}

static void _call_Array_push_back(Variant &, Variant &p_self, const Variant **p_args) {
	array_of(p_self).push_back(*p_args[0]);
}

static void _call_Array_push_front(Variant &, Variant &p_self, const Variant **p_args) {
	array_of(p_self).push_front(*p_args[0]);
}

static void _call_Array_append(Variant &, Variant &p_self, const Variant **p_args) {
	array_of(p_self).append(*p_args[0]);
}

static void _call_Array_append_array(Variant &, Variant &p_self, const Variant **p_args) {
	// An Array is shared; a pooled array gives its elements, anything else none.
	array_of(p_self).append_array(p_args[0]->operator Array());
}

static void _call_Array_resize(Variant &, Variant &p_self, const Variant **p_args) {
	array_of(p_self).resize(*p_args[0]);
}

static void _call_Array_insert(Variant &, Variant &p_self, const Variant **p_args) {
	// The position comes first and the value second, as in the registration. The position converts
	// to an integer through the Variant, while the value is passed on with whatever type it has.
	array_of(p_self).insert(*p_args[0], *p_args[1]);
}

static void _call_Array_remove(Variant &, Variant &p_self, const Variant **p_args) {
	array_of(p_self).remove(*p_args[0]);
}

static void _call_Array_erase(Variant &, Variant &p_self, const Variant **p_args) {
	array_of(p_self).erase(*p_args[0]);
}

static void _call_Array_front(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = array_of(p_self).front();
}

static void _call_Array_back(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = array_of(p_self).back();
}

static void _call_Array_find(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// Reads p_args[1] without looking at a count, so the default for "from" must have been filled
	// in before the call. The same goes for the other wrappers with optional arguments.
	r_ret = array_of(p_self).find(*p_args[0], *p_args[1]);
}

static void _call_Array_rfind(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = array_of(p_self).rfind(*p_args[0], *p_args[1]);
}

static void _call_Array_find_last(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = array_of(p_self).find_last(*p_args[0]);
}

static void _call_Array_count(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = array_of(p_self).count(*p_args[0]);
}

static void _call_Array_has(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = array_of(p_self).has(*p_args[0]);
}

static void _call_Array_pop_back(Variant &r_ret, Variant &p_self, const Variant **) {
	// Both changes the array and returns a value, hence the flags false and true in its
	// registration.
	r_ret = array_of(p_self).pop_back();
}

static void _call_Array_pop_front(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = array_of(p_self).pop_front();
}

static void _call_Array_sort(Variant &, Variant &p_self, const Variant **) {
	array_of(p_self).sort();
}

static void _call_Array_sort_custom(Variant &, Variant &p_self, const Variant **p_args) {
	// The method name arrives as a STRING by its registration and is turned into a StringName
	// here. The object is resolved at the time of the call and not kept by this wrapper.
	array_of(p_self).sort_custom(object_argument(*p_args[0]), p_args[1]->operator StringName());
}

static void _call_Array_shuffle(Variant &, Variant &p_self, const Variant **) {
	array_of(p_self).shuffle();
}

static void _call_Array_bsearch(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// truth_value() reduces the flag to a bool whatever type the argument has.
	r_ret = array_of(p_self).bsearch(*p_args[0], p_args[1]->truth_value());
}

static void _call_Array_bsearch_custom(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// The object and the method name stand between the value and the flag, so "before" is argument
	// 3 here and argument 1 in bsearch.
	r_ret = array_of(p_self).bsearch_custom(*p_args[0], object_argument(*p_args[1]), p_args[2]->operator StringName(),
			p_args[3]->truth_value());
}

static void _call_Array_invert(Variant &, Variant &p_self, const Variant **) {
	array_of(p_self).invert();
}

static void _call_Array_duplicate(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = array_of(p_self).duplicate(p_args[0]->truth_value());
}

static void _call_Array_slice(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// begin, end and step convert to integers, and the last argument is reduced to its truth
	// value.
	r_ret = array_of(p_self).slice(*p_args[0], *p_args[1], *p_args[2], p_args[3]->truth_value());
}

static void _call_Array_max(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = array_of(p_self).max();
}

static void _call_Array_min(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = array_of(p_self).min();
}

void register_array_methods() {
	// A, NIL, INT and BOOL only shorten the table below. NIL does double duty: as an argument type
	// it stands for a value of any type, as a return type for no result or for one whose type is
	// not fixed.
	const Variant::Type A = Variant::ARRAY;
	const Variant::Type NIL = Variant::NIL;
	const Variant::Type INT = Variant::INT;
	const Variant::Type BOOL = Variant::BOOL;
	const Vector<Variant> none;

	// The first flag tells whether the method leaves the array unchanged, the second whether it
	// returns a value. Both must agree with the wrapper, since nothing here derives them from its
	// code.
	add_builtin_method(true, A, INT, true, "size", _call_Array_size, none);
	add_builtin_method(true, A, BOOL, true, "empty", _call_Array_empty, none);
	add_builtin_method(false, A, NIL, false, "clear", _call_Array_clear, none);
	add_builtin_method(true, A, INT, true, "hash", _call_Array_hash, none);
	add_builtin_method(false, A, NIL, false, "push_back", _call_Array_push_back, none, BuiltinArg("value", NIL));
	add_builtin_method(false, A, NIL, false, "push_front", _call_Array_push_front, none, BuiltinArg("value", NIL));
	add_builtin_method(false, A, NIL, false, "append", _call_Array_append, none, BuiltinArg("value", NIL));
	add_builtin_method(false, A, NIL, false, "append_array", _call_Array_append_array, none,
			BuiltinArg("array", Variant::ARRAY));
	add_builtin_method(false, A, NIL, false, "resize", _call_Array_resize, none, BuiltinArg("size", INT));
	add_builtin_method(false, A, NIL, false, "insert", _call_Array_insert, none, BuiltinArg("position", INT),
			BuiltinArg("value", NIL));
	add_builtin_method(false, A, NIL, false, "remove", _call_Array_remove, none, BuiltinArg("position", INT));
	add_builtin_method(false, A, NIL, false, "erase", _call_Array_erase, none, BuiltinArg("value", NIL));
	// The return type is NIL with the second flag true: there is a result, but its type depends on
	// the element. pop_back, pop_front, max and min are declared in the same way.
	add_builtin_method(true, A, NIL, true, "front", _call_Array_front, none);
	add_builtin_method(true, A, NIL, true, "back", _call_Array_back, none);
	// The default 0 belongs to "from", the last argument, so find(x) searches as find(x, 0).
	add_builtin_method(true, A, INT, true, "find", _call_Array_find, make_variant_vector(0), BuiltinArg("what", NIL),
			BuiltinArg("from", INT));
	// Here the default start is -1, so rfind(x) runs as rfind(x, -1).
	add_builtin_method(true, A, INT, true, "rfind", _call_Array_rfind, make_variant_vector(-1),
			BuiltinArg("what", NIL), BuiltinArg("from", INT));
	// Takes no start position and so has no default, unlike rfind.
	add_builtin_method(true, A, INT, true, "find_last", _call_Array_find_last, none, BuiltinArg("value", NIL));
	add_builtin_method(true, A, INT, true, "count", _call_Array_count, none, BuiltinArg("value", NIL));
	add_builtin_method(true, A, BOOL, true, "has", _call_Array_has, none, BuiltinArg("value", NIL));
	add_builtin_method(false, A, NIL, true, "pop_back", _call_Array_pop_back, none);
	add_builtin_method(false, A, NIL, true, "pop_front", _call_Array_pop_front, none);
	add_builtin_method(false, A, NIL, false, "sort", _call_Array_sort, none);
	add_builtin_method(false, A, NIL, false, "sort_custom", _call_Array_sort_custom, none,
			BuiltinArg("obj", Variant::OBJECT), BuiltinArg("func", Variant::STRING));
	add_builtin_method(false, A, NIL, false, "shuffle", _call_Array_shuffle, none);
	add_builtin_method(true, A, INT, true, "bsearch", _call_Array_bsearch, make_variant_vector(true),
			BuiltinArg("value", NIL), BuiltinArg("before", BOOL));
	// The one default goes to "before", the last of four arguments. The value, the object and the
	// method name must be given.
	add_builtin_method(true, A, INT, true, "bsearch_custom", _call_Array_bsearch_custom, make_variant_vector(true),
			BuiltinArg("value", NIL), BuiltinArg("obj", Variant::OBJECT), BuiltinArg("func", Variant::STRING),
			BuiltinArg("before", BOOL));
	add_builtin_method(false, A, NIL, false, "invert", _call_Array_invert, none);
	// The default false makes duplicate() the shallow form; a deep copy has to be asked for.
	add_builtin_method(true, A, Variant::ARRAY, true, "duplicate", _call_Array_duplicate, make_variant_vector(false),
			BuiltinArg("deep", BOOL));
	// Two defaults fill the last two arguments in order, step and then deep: slice(0, 3) runs as
	// slice(0, 3, 1, false). begin and end must be given.
	add_builtin_method(true, A, Variant::ARRAY, true, "slice", _call_Array_slice, make_variant_vector(1, false),
			BuiltinArg("begin", INT), BuiltinArg("end", INT), BuiltinArg("step", INT), BuiltinArg("deep", BOOL));
	add_builtin_method(true, A, NIL, true, "max", _call_Array_max, none);
	add_builtin_method(true, A, NIL, true, "min", _call_Array_min, none);
}

// ---- Dictionary ----

static void _call_Dictionary_size(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = dictionary_of(p_self).size();
}

static void _call_Dictionary_empty(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = dictionary_of(p_self).empty();
}

static void _call_Dictionary_clear(Variant &, Variant &p_self, const Variant **) {
	dictionary_of(p_self).clear();
}

static void _call_Dictionary_has(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// The key is handed over as a Variant, without conversion, so its type is left for the
	// Dictionary to deal with.
	r_ret = dictionary_of(p_self).has(*p_args[0]);
}

static void _call_Dictionary_has_all(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// An Array is shared; a pooled array gives its elements, anything else none.
	r_ret = dictionary_of(p_self).has_all(p_args[0]->operator Array());
}

static void _call_Dictionary_erase(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// Returns the result of the erase, unlike the wrapper of the same name for Array, which
	// returns nothing.
	r_ret = dictionary_of(p_self).erase(*p_args[0]);
}

static void _call_Dictionary_hash(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = int64_t(dictionary_of(p_self).hash());
}

static void _call_Dictionary_keys(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = dictionary_of(p_self).keys();
}

static void _call_Dictionary_values(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = dictionary_of(p_self).values();
}

static void _call_Dictionary_duplicate(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// The flag is the same as in the Array version and is read through its truth value.
	r_ret = dictionary_of(p_self).duplicate(p_args[0]->truth_value());
}

static void _call_Dictionary_get(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// The second argument is what the caller gets back when the key is missing.
	r_ret = dictionary_of(p_self).get(*p_args[0], *p_args[1]);
}

void register_dictionary_methods() {
	const Variant::Type D = Variant::DICTIONARY;
	const Variant::Type NIL = Variant::NIL;
	const Variant::Type INT = Variant::INT;
	const Variant::Type BOOL = Variant::BOOL;
	const Vector<Variant> none;

	add_builtin_method(true, D, INT, true, "size", _call_Dictionary_size, none);
	add_builtin_method(true, D, BOOL, true, "empty", _call_Dictionary_empty, none);
	add_builtin_method(false, D, NIL, false, "clear", _call_Dictionary_clear, none);
	add_builtin_method(true, D, BOOL, true, "has", _call_Dictionary_has, none, BuiltinArg("key", NIL));
	add_builtin_method(true, D, BOOL, true, "has_all", _call_Dictionary_has_all, none,
			BuiltinArg("keys", Variant::ARRAY));
	// Changes the dictionary and still has a result, so the first flag is false and the second
	// true. It is the only Dictionary method with that pair; clear has both false.
	add_builtin_method(false, D, BOOL, true, "erase", _call_Dictionary_erase, none, BuiltinArg("key", NIL));
	add_builtin_method(true, D, INT, true, "hash", _call_Dictionary_hash, none);
	add_builtin_method(true, D, Variant::ARRAY, true, "keys", _call_Dictionary_keys, none);
	add_builtin_method(true, D, Variant::ARRAY, true, "values", _call_Dictionary_values, none);
	// The return type is the dictionary type itself, and the default false again means a shallow
	// copy.
	add_builtin_method(true, D, D, true, "duplicate", _call_Dictionary_duplicate, make_variant_vector(false),
			BuiltinArg("deep", BOOL));
	// The list holds one entry, a nil value, which is not the same as the empty list. It makes
	// "default" optional, so get(k) runs as get(k, nil) and a missing key gives nil. With the
	// empty list the caller would have to pass both arguments.
	add_builtin_method(true, D, NIL, true, "get", _call_Dictionary_get, make_variant_vector(Variant()),
			BuiltinArg("key", NIL), BuiltinArg("default", NIL));
}
