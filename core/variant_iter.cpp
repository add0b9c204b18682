#include "core/variant.h"

#include <cmath>

#include "core/array_elements.h"
#include "core/core_string_names.h"
#include "core/variant_payload.h"

// One iteration protocol for every type. The state lives with the caller (an index, a
// range position or a dictionary key), so one value can be walked by several loops at
// once: numbers are ranges, Vector2 and Vector3 ranges with bounds and a step, strings
// and containers go by position, dictionaries by key, and objects answer through their
// _iter_init, _iter_next and _iter_get methods.

namespace {

int64_t range_bound(float p_value) {
	return VariantRange::bound(p_value);
}

// A position as the 32-bit index it stands for, an integer state read in place.
_FORCE_INLINE_ int32_t position_of(const Variant &p_iter) {
	if (p_iter.get_type() == Variant::INT) {
		return int32_t(uint32_t(uint64_t(VariantPayload<Variant::INT>::get(p_iter))));
	}
	return int32_t(p_iter);
}

// Moves a position on. An integer state is written in place: assigning a fresh Variant
// would copy its whole payload straight back from the store that just made it, a read the
// processor cannot forward from that store, once per element of every loop.
void move_position(Variant &r_iter, int64_t p_position) {
	if (r_iter.get_type() == Variant::INT) {
		VariantPayload<Variant::INT>::getw(r_iter) = p_position;
	} else {
		r_iter = p_position;
	}
}

// Calls one of the object's iteration methods with the state in a one-element array that
// the method may change. False when the call failed or the array no longer holds exactly
// one element.
bool call_iter_method(Object *p_object, const StringName &p_method, Variant &r_iter, Variant &r_ret) {
	Array state;
	state.push_back(r_iter);
	Variant arg = state;
	const Variant *args[1] = { &arg };
	Variant::CallError error;
	error.error = Variant::CallError::CALL_OK;
	r_ret = p_object->call(p_method, args, 1, error);
	if (error.error != Variant::CallError::CALL_OK || state.size() != 1) {
		return false;
	}
	r_iter = state.get(0);
	return true;
}

template <class T>
Variant pool_element(const PoolVector<T> &p_pool, int p_index, bool &r_valid) {
	if (p_index < 0 || p_index >= p_pool.size()) {
		r_valid = false;
		return Variant();
	}
	typename PoolVector<T>::Read r = p_pool.read();
	return Variant(r[p_index]);
}

} // namespace

bool Variant::iter_init(Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	switch (get_type()) {
		case INT:
			r_iter = 0;
			return VariantPayload<INT>::get(*this) > 0;
		case REAL:
			r_iter = 0;
			return VariantPayload<REAL>::get(*this) > 0.0;
		case VECTOR2: {
			const Vector2 &v = VariantPayload<VECTOR2>::get(*this);
			int64_t from = range_bound(v.x);
			int64_t to = range_bound(v.y);
			r_iter = from;
			return from < to;
		}
		case VECTOR3: {
			const Vector3 &v = VariantPayload<VECTOR3>::get(*this);
			int64_t from = range_bound(v.x);
			int64_t to = range_bound(v.y);
			int64_t step = range_bound(v.z);
			r_iter = from;
			if (from == to) {
				return false;
			}
			return from < to ? step > 0 : step < 0;
		}
		case STRING:
			if (VariantPayload<STRING>::get(*this).empty()) {
				return false;
			}
			r_iter = 0;
			return true;
		case ARRAY:
			if (VariantPayload<ARRAY>::get(*this).empty()) {
				return false;
			}
			r_iter = 0;
			return true;
		case DICTIONARY: {
			const Variant *first = VariantPayload<DICTIONARY>::get(*this).next(nullptr);
			if (!first) {
				return false;
			}
			r_iter = *first;
			return true;
		}
		case POOL_BYTE_ARRAY:
		case POOL_INT_ARRAY:
		case POOL_REAL_ARRAY:
		case POOL_STRING_ARRAY:
		case POOL_VECTOR2_ARRAY:
		case POOL_VECTOR3_ARRAY:
		case POOL_COLOR_ARRAY:
			if (variant_pool_size(*this) == 0) {
				return false;
			}
			r_iter = 0;
			return true;
		case OBJECT: {
			Object *obj = VariantPayload<OBJECT>::live(*this);
			if (!obj) {
				r_valid = false;
				return false;
			}
			Variant ret;
			if (!call_iter_method(obj, CoreNameTable::get_singleton()->_iter_init, r_iter, ret)) {
				r_valid = false;
				return false;
			}
			return ret.truth_value();
		}
		default:
			r_valid = false;
			return false;
	}
}

bool Variant::iter_next(Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	switch (get_type()) {
		case INT: {
			int64_t i = r_iter;
			int64_t next;
			if (__builtin_add_overflow(i, 1, &next) || next >= VariantPayload<INT>::get(*this)) {
				return false;
			}
			move_position(r_iter, next);
			return true;
		}
		case REAL: {
			int64_t i = r_iter;
			int64_t next;
			if (__builtin_add_overflow(i, 1, &next) || !(double(next) < VariantPayload<REAL>::get(*this))) {
				return false;
			}
			move_position(r_iter, next);
			return true;
		}
		case VECTOR2: {
			int64_t to = range_bound(VariantPayload<VECTOR2>::get(*this).y);
			int64_t i = r_iter;
			int64_t next;
			if (__builtin_add_overflow(i, 1, &next) || next >= to) {
				return false;
			}
			move_position(r_iter, next);
			return true;
		}
		case VECTOR3: {
			const Vector3 &v = VariantPayload<VECTOR3>::get(*this);
			int64_t to = range_bound(v.y);
			int64_t step = range_bound(v.z);
			int64_t i = r_iter;
			int64_t next;
			// A zero step would repeat the same position for ever.
			if (step == 0 || __builtin_add_overflow(i, step, &next)) {
				return false;
			}
			if ((step > 0 && next >= to) || (step < 0 && next <= to)) {
				return false;
			}
			move_position(r_iter, next);
			return true;
		}
		case STRING:
		case ARRAY:
		case POOL_BYTE_ARRAY:
		case POOL_INT_ARRAY:
		case POOL_REAL_ARRAY:
		case POOL_STRING_ARRAY:
		case POOL_VECTOR2_ARRAY:
		case POOL_VECTOR3_ARRAY:
		case POOL_COLOR_ARRAY: {
			int64_t size;
			if (get_type() == STRING) {
				size = VariantPayload<STRING>::get(*this).length();
			} else if (get_type() == ARRAY) {
				size = ArrayElements::size(VariantPayload<ARRAY>::get(*this));
			} else {
				size = variant_pool_size(*this);
			}
			int32_t i = position_of(r_iter);
			if (int64_t(i) + 1 >= size) {
				return false;
			}
			move_position(r_iter, int64_t(i) + 1);
			return true;
		}
		case DICTIONARY: {
			const Variant *next = VariantPayload<DICTIONARY>::get(*this).next(&r_iter);
			if (!next) {
				return false;
			}
			r_iter = *next;
			return true;
		}
		case OBJECT: {
			Object *obj = VariantPayload<OBJECT>::live(*this);
			if (!obj) {
				r_valid = false;
				return false;
			}
			Variant ret;
			if (!call_iter_method(obj, CoreNameTable::get_singleton()->_iter_next, r_iter, ret)) {
				r_valid = false;
				return false;
			}
			return ret.truth_value();
		}
		default:
			r_valid = false;
			return false;
	}
}

Variant Variant::iter_get(const Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	switch (get_type()) {
		case INT:
		case REAL:
		case VECTOR2:
		case VECTOR3:
		case DICTIONARY:
			return r_iter;
		case STRING: {
			// A state kept from a longer string reads nothing.
			const String &s = VariantPayload<STRING>::get(*this);
			int32_t i = position_of(r_iter);
			if (i < 0 || i >= s.length()) {
				r_valid = false;
				return Variant();
			}
			return s.substr(i, 1);
		}
		case ARRAY: {
			const Array &a = VariantPayload<ARRAY>::get(*this);
			int32_t i = position_of(r_iter);
			if (i < 0 || i >= ArrayElements::size(a)) {
				r_valid = false;
				return Variant();
			}
			return ArrayElements::get(a, i);
		}
		case POOL_BYTE_ARRAY: {
			int32_t i = position_of(r_iter);
			const PoolVector<uint8_t> &p = VariantPayload<POOL_BYTE_ARRAY>::get(*this);
			if (i < 0 || i >= p.size()) {
				r_valid = false;
				return Variant();
			}
			return int64_t(p.read()[i]);
		}
		case POOL_INT_ARRAY:
			return pool_element(VariantPayload<POOL_INT_ARRAY>::get(*this), r_iter, r_valid);
		case POOL_REAL_ARRAY:
			return pool_element(VariantPayload<POOL_REAL_ARRAY>::get(*this), r_iter, r_valid);
		case POOL_STRING_ARRAY:
			return pool_element(VariantPayload<POOL_STRING_ARRAY>::get(*this), r_iter, r_valid);
		case POOL_VECTOR2_ARRAY:
			return pool_element(VariantPayload<POOL_VECTOR2_ARRAY>::get(*this), r_iter, r_valid);
		case POOL_VECTOR3_ARRAY:
			return pool_element(VariantPayload<POOL_VECTOR3_ARRAY>::get(*this), r_iter, r_valid);
		case POOL_COLOR_ARRAY:
			return pool_element(VariantPayload<POOL_COLOR_ARRAY>::get(*this), r_iter, r_valid);
		case OBJECT: {
			Object *obj = VariantPayload<OBJECT>::live(*this);
			if (!obj) {
				r_valid = false;
				return Variant();
			}
			const Variant *args[1] = { &r_iter };
			CallError error;
			error.error = CallError::CALL_OK;
			Variant ret = obj->call(CoreNameTable::get_singleton()->_iter_get, args, 1, error);
			if (error.error != CallError::CALL_OK) {
				r_valid = false;
				return Variant();
			}
			return ret;
		}
		default:
			r_valid = false;
			return Variant();
	}
}
