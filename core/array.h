#ifndef ZARVO_ARRAY_H
#define ZARVO_ARRAY_H

// The engine's ordered list of values. A reference type: a handle points to one shared
// block (a reference count and a Vector of values), copying a handle shares the block,
// and a change made through any handle is seen through all of them. Separate copies are
// made only on request (duplicate, slice).
//
// Searches compare elements with Variant::operator==, so values of different types never
// match (1 is not found in [1.0]).

#include "core/typedefs.h"

class Object;
class StringName;
class Variant;
struct ArrayPrivate;

class Array {
	mutable ArrayPrivate *_p = nullptr;

	void _make_block();
	Array _duplicate(bool p_deep, int p_depth) const;

	friend class Variant;
	friend struct ArrayElements;

public:
	// Shares p_from's block; this handle's own block is released first. A handle already
	// sharing it is left alone; a failure (p_from has no block, or its count cannot be
	// raised) is reported and leaves this handle as it was.
	void _ref(const Array &p_from) const;
	// Gives back this handle's count; the last one destroys the elements and the block.
	void _unref() const;

	// The identity of the array's contents: the address of its element storage, common
	// to every handle sharing the array; null while it is empty.
	const void *id() const;

	int size() const;
	bool empty() const;
	void clear();

	// 177573, then for each element hash * 33 + the element's hash.
	uint32_t hash() const;

	// Index checks are fatal: callers with indexes from outside check them first.
	const Variant &get(int p_idx) const;
	const Variant &operator[](int p_idx) const { return get(p_idx); }
	// Makes the element buffer private first.
	Variant &operator[](int p_idx);
	void set(int p_idx, const Variant &p_value);

	void push_back(const Variant &p_value);
	void append(const Variant &p_value) { push_back(p_value); }
	void push_front(const Variant &p_value);
	// Appends copies of p_array's elements, as they were before the call (appending an
	// array to itself doubles it).
	void append_array(const Array &p_array);
	// Grows with Nil elements, or drops elements from the end.
	Error resize(int p_new_size);
	// p_pos may equal size(); other positions outside the array are reported and change
	// nothing.
	Error insert(int p_pos, const Variant &p_value);
	void remove(int p_pos);
	// Removes the first element equal to p_value, if any.
	void erase(const Variant &p_value);

	// The first or last element; on an empty array a report and Nil.
	Variant front() const;
	Variant back() const;
	// Removes and returns the last or first element; Nil, without report, when empty.
	Variant pop_back();
	Variant pop_front();

	// The first index at or after p_from holding an equal element, or -1.
	int find(const Variant &p_value, int p_from = 0) const;
	// Searches downward from p_from; a negative p_from counts from the end, and one still
	// negative or past the end starts at the last element.
	int rfind(const Variant &p_value, int p_from = -1) const;
	int find_last(const Variant &p_value) const;
	int count(const Variant &p_value) const;
	bool has(const Variant &p_value) const;

	void invert();
	// A random permutation drawn from the global random generator.
	void shuffle();

	// The order of sort, bsearch, min and max is the operator table's "<" (ints and
	// floats compare as numbers); a pair the table cannot compare counts as not less.

	// Sorts in place. An order that is not strict (mixed types, NaN) leaves the elements
	// in some order, every one still there.
	Array &sort();
	// The first position where p_value could go keeping the order (p_before), or the
	// position after the last element equal to it; the array must be sorted.
	int bsearch(const Variant &p_value, bool p_before = true);
	// The smallest or largest element; Nil for an empty array, and as soon as two
	// elements cannot be compared.
	Variant min() const;
	Variant max() const;

	// Sorts in place with p_obj's method p_function as the "comes before" test: true only
	// when the call succeeds and returns a true value. A comparator that is not a strict
	// weak order is reported ("bad comparison function; sorting will be broken") and
	// still leaves every element in the array.
	Array &sort_custom(Object *p_obj, const StringName &p_function);
	// Binary search with the same comparator; the array must be sorted by it.
	int bsearch_custom(const Variant &p_value, Object *p_obj, const StringName &p_function, bool p_before = true);

	// A new array with copies of the elements; with p_deep, arrays and dictionaries
	// among them are copied too.
	Array duplicate(bool p_deep = false) const;
	// The elements from p_begin to p_end inclusive, every p_step-th; negative indexes
	// count from the end, and a negative step walks backwards.
	Array slice(int p_begin, int p_end, int p_step = 1, bool p_deep = false) const;

	void operator=(const Array &p_array);
	Array(const Array &p_from);
	Array();
	~Array();
};

#endif // ZARVO_ARRAY_H
