#include "core/array.h"

#include "core/array_elements.h"
#include "core/deferred_release.h"
#include "core/math/math_funcs.h"
#include "core/object.h"
#include "core/safe_refcount.h"
#include "core/sort_array.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"

// Reports of the sharing steps name the array's source without extension, as every core
// report does.
#define ARRAY_FILE "core/array"

// ---- Handles ----

// Gives back one count of a block; the last one destroys it, the elements with it.
static void give_back(ArrayPrivate *p_block) {
	if (p_block->refcount.unref()) {
		DeferredRelease::destroy(p_block);
	}
}

void Array::_make_block() {
	_p = new_object<ArrayPrivate>();
	_p->refcount.init();
}

void Array::_ref(const Array &p_from) const {
	ArrayPrivate *_fp = p_from._p;

	ERR_FAIL_COND_AT(ARRAY_FILE, 47, !_fp); // Should not happen.

	if (_fp == _p) {
		return; // Already shared.
	}

	bool success = _fp->refcount.ref();

	ERR_FAIL_COND_AT(ARRAY_FILE, 55, !success); // Should really not happen either.

	// Adopt before releasing: p_from itself may live in the block given up here.
	ArrayPrivate *old = _p;
	_p = _fp;
	if (old) {
		give_back(old);
	}
}

void Array::_unref() const {
	ArrayPrivate *old = _p;
	if (!old) {
		return;
	}
	// The handle is cleared first: destroying the elements may end the object this
	// handle lives in.
	_p = nullptr;
	give_back(old);
}

void Array::operator=(const Array &p_array) {
	if (unlikely(!_p)) {
		return; // Being destroyed: a block adopted now would never be let go.
	}
	_ref(p_array);
}

Array::Array(const Array &p_from) {
	_ref(p_from);
	if (unlikely(!_p)) {
		// The failure has been reported; every array still needs a block.
		_make_block();
	}
}

Array::Array() {
	_make_block();
}

Array::~Array() {
	_unref();
}

const void *Array::id() const {
	return _p->array.ptr();
}

// ---- Size and elements ----

int Array::size() const {
	return _p->array.size();
}

bool Array::empty() const {
	return _p->array.empty();
}

void Array::clear() {
	_p->array.clear();
}

uint32_t Array::hash() const {
	return Variant(*this).hash();
}

const Variant &Array::get(int p_idx) const {
	return _p->array.get(p_idx);
}

Variant &Array::operator[](int p_idx) {
	return _p->array.write_access[p_idx];
}

void Array::set(int p_idx, const Variant &p_value) {
	operator[](p_idx) = p_value;
}

void Array::push_back(const Variant &p_value) {
	_p->array.push_back(p_value);
}

void Array::push_front(const Variant &p_value) {
	_p->array.insert(0, p_value);
}

void Array::append_array(const Array &p_array) {
	// A further share of the source's elements: growing this array (which may be the
	// source) copies its buffer instead of changing what is being read.
	const Vector<Variant> source = p_array._p->array;
	_p->array.append_array(source);
}

Error Array::resize(int p_new_size) {
	return _p->array.resize(p_new_size);
}

Error Array::insert(int p_pos, const Variant &p_value) {
	return _p->array.insert(p_pos, p_value);
}

void Array::remove(int p_pos) {
	_p->array.remove(p_pos);
}

void Array::erase(const Variant &p_value) {
	const int index = find(p_value);
	if (index >= 0) {
		_p->array.remove(index);
	}
}

Variant Array::front() const {
	ERR_FAIL_COND_V_AT(ARRAY_FILE, __LINE__, _p->array.size() == 0, Variant());
	return _p->array.get(0);
}

Variant Array::back() const {
	ERR_FAIL_COND_V_AT(ARRAY_FILE, __LINE__, _p->array.size() == 0, Variant());
	return _p->array.get(_p->array.size() - 1);
}

Variant Array::pop_back() {
	const int count = _p->array.size();
	if (count == 0) {
		return Variant();
	}
	const Variant last = _p->array.get(count - 1);
	_p->array.resize(count - 1);
	return last;
}

Variant Array::pop_front() {
	if (_p->array.size() == 0) {
		return Variant();
	}
	const Variant first = _p->array.get(0);
	_p->array.remove(0);
	return first;
}

// ---- Search ----

int Array::find(const Variant &p_value, int p_from) const {
	const int count = _p->array.size();
	if (p_from < 0) {
		return -1;
	}
	for (int i = p_from; i < count; i++) {
		if (_p->array.get(i) == p_value) {
			return i;
		}
	}
	return -1;
}

int Array::rfind(const Variant &p_value, int p_from) const {
	const int count = _p->array.size();
	if (count == 0) {
		return -1;
	}
	if (p_from < 0) {
		p_from = count + p_from; // Counts from the end.
	}
	if (p_from < 0 || p_from >= count) {
		p_from = count - 1;
	}
	for (int i = p_from; i >= 0; i--) {
		if (_p->array.get(i) == p_value) {
			return i;
		}
	}
	return -1;
}

int Array::find_last(const Variant &p_value) const {
	return rfind(p_value);
}

int Array::count(const Variant &p_value) const {
	const int size = _p->array.size();
	int found = 0;
	for (int i = 0; i < size; i++) {
		if (_p->array.get(i) == p_value) {
			found++;
		}
	}
	return found;
}

bool Array::has(const Variant &p_value) const {
	return find(p_value) != -1;
}

// ---- Order ----

void Array::invert() {
	_p->array.invert();
}

void Array::shuffle() {
	const int n = _p->array.size();
	if (n < 2) {
		return;
	}
	Variant *data = _p->array.ptrw();
	for (int i = n - 1; i >= 1; i--) {
		const int j = int(Math::rand() % uint32_t(i + 1));
		SWAP(data[i], data[j]);
	}
}

namespace {

// "a comes before b" by a method of an object: true only when the call succeeds and
// returns a true value.
struct CustomComparator {
	Object *obj = nullptr;
	StringName func;

	bool operator()(const Variant &p_a, const Variant &p_b) const {
		const Variant *args[2] = { &p_a, &p_b };
		Variant::CallError err;
		const Variant result = obj->call(func, args, 2, err);
		if (err.error != Variant::CallError::CALL_OK) {
			return false;
		}
		return result.truth_value();
	}
};

} // namespace

namespace {

// "a comes before b" by the operator table; a pair it rejects is not before.
struct OrderComparator {
	_FORCE_INLINE_ bool operator()(const Variant &p_a, const Variant &p_b) const {
		bool valid = false;
		Variant result;
		Variant::apply_operator(Variant::OP_LESS, p_a, p_b, result, valid);
		return valid && result.truth_value();
	}
};

// The candidate, replaced by every later element that p_op puts before it; Nil as soon
// as the table rejects a pair.
Variant extreme(const Vector<Variant> &p_elements, Variant::Operator p_op) {
	const int count = p_elements.size();
	if (count == 0) {
		return Variant();
	}
	Variant candidate = p_elements[0];
	for (int i = 1; i < count; i++) {
		bool valid = false;
		Variant result;
		Variant::apply_operator(p_op, p_elements[i], candidate, result, valid);
		if (!valid) {
			return Variant();
		}
		if (result.truth_value()) {
			candidate = p_elements[i];
		}
	}
	return candidate;
}

} // namespace

Array &Array::sort() {
	const int count = _p->array.size();
	if (count == 0) {
		return *this;
	}
	IntroSorter<Variant, OrderComparator> sorter;
	sorter.sort(_p->array.ptrw(), count);
	return *this;
}

int Array::bsearch(const Variant &p_value, bool p_before) {
	const Vector<Variant> &elements = _p->array;
	OrderComparator before;
	int lo = 0;
	int hi = elements.size();
	while (lo < hi) {
		const int mid = lo + (hi - lo) / 2;
		if (p_before) {
			if (before(elements.get(mid), p_value)) {
				lo = mid + 1;
			} else {
				hi = mid;
			}
		} else {
			if (before(p_value, elements.get(mid))) {
				hi = mid;
			} else {
				lo = mid + 1;
			}
		}
	}
	return lo;
}

Variant Array::min() const {
	return extreme(_p->array, Variant::OP_LESS);
}

Variant Array::max() const {
	return extreme(_p->array, Variant::OP_GREATER);
}

Array &Array::sort_custom(Object *p_obj, const StringName &p_function) {
	ERR_FAIL_NULL_V(p_obj, *this);

	// The comparator may be script code that changes this very array: the sort works on
	// a buffer of its own, so such changes cannot move the elements under it, and the
	// sorted elements replace the array's afterwards.
	Vector<Variant> elements = _p->array;
	const int count = elements.size();
	if (count == 0) {
		return *this;
	}
	IntroSorter<Variant, CustomComparator, true> sorter;
	sorter.compare.obj = p_obj;
	sorter.compare.func = p_function;
	sorter.sort(elements.ptrw(), count);
	_p->array = elements;
	return *this;
}

int Array::bsearch_custom(const Variant &p_value, Object *p_obj, const StringName &p_function, bool p_before) {
	ERR_FAIL_NULL_V(p_obj, 0);

	// A share of the elements as they are now, for the same reason as in sort_custom.
	const Vector<Variant> elements = _p->array;
	CustomComparator before;
	before.obj = p_obj;
	before.func = p_function;

	int lo = 0;
	int hi = elements.size();
	while (lo < hi) {
		const int mid = lo + (hi - lo) / 2;
		if (p_before) {
			if (before(elements.get(mid), p_value)) {
				lo = mid + 1;
			} else {
				hi = mid;
			}
		} else {
			if (before(p_value, elements.get(mid))) {
				hi = mid;
			} else {
				lo = mid + 1;
			}
		}
	}
	return lo;
}

// ---- Copies ----

Array Array::_duplicate(bool p_deep, int p_depth) const {
	Array new_arr;
	const int count = size();
	if (count == 0 || new_arr.resize(count) != OK) {
		return new_arr;
	}
	if (p_deep && p_depth >= Variant::MAX_RECURSION_DEPTH) {
		// The elements at this depth are shared instead of copied.
		ERR_PRINT("Values nested too deep (or holding themselves) to be copied in full.");
		p_deep = false;
	}
	for (int i = 0; i < count; i++) {
		new_arr[i] = p_deep ? get(i)._duplicate(true, p_depth + 1) : get(i);
	}
	return new_arr;
}

Array Array::duplicate(bool p_deep) const {
	return _duplicate(p_deep, 0);
}

Array Array::slice(int p_begin, int p_end, int p_step, bool p_deep) const {
	Array new_arr;

	ERR_FAIL_COND_V_AT(ARRAY_FILE, __LINE__, p_step == 0, new_arr);

	if (empty()) {
		return new_arr;
	}

	const int64_t s = size();
	int64_t begin = p_begin;
	int64_t end = p_end;
	const int64_t step = p_step;

	if (step > 0) {
		if (begin >= s || end < -s) {
			return new_arr;
		}
	} else {
		if (begin < -s || end >= s) {
			return new_arr;
		}
	}

	// Clamped to the array, and from the end when negative.
	begin = CLAMP(begin, -s, s - 1);
	end = CLAMP(end, -s, s - 1);
	if (begin < 0) {
		begin += s;
	}
	if (end < 0) {
		end += s;
	}

	const int64_t wanted = MAX<int64_t>((end - begin + step) / step, 0);
	const int new_arr_size = int(wanted);
	if (new_arr.resize(new_arr_size) != OK) {
		return Array();
	}

	if ((step > 0 && end < begin) || (step < 0 && end > begin)) {
		return new_arr;
	}

	int dest_idx = 0;
	for (int64_t idx = begin; step > 0 ? idx <= end : idx >= end; idx += step) {
		ERR_FAIL_COND_V_AT(ARRAY_FILE, __LINE__, dest_idx < 0 || dest_idx >= new_arr_size, Array());
		const Variant &element = get(int(idx));
		new_arr[dest_idx] = p_deep ? element.duplicate(true) : element;
		dest_idx++;
	}
	return new_arr;
}
