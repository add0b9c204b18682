#ifndef ZARVO_VARIANT_PAYLOAD_H
#define ZARVO_VARIANT_PAYLOAD_H

// Typed access to the payload of a value whose type the caller has already checked, for
// the operator table, keyed access, iteration and interpolation, which run on every
// script operation and must not go through the general conversions. Only for the files
// that implement those; everything else uses the conversions.

#include "core/array.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/object.h"
#include "core/pool_arrays.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/ustring.h"
#include "core/variant.h"

#include <new>

// Payload<T> reads (get) and writes (getw) the payload of a value of type T.
template <int T>
struct VariantPayload;

#define ZV_INLINE_PAYLOAD(m_type, m_class)                                                               \
	template <>                                                                                          \
	struct VariantPayload<Variant::m_type> {                                                             \
		typedef m_class Value;                                                                           \
		static _FORCE_INLINE_ const m_class &get(const Variant &p_v) { return *p_v._payload<m_class>(); } \
		static _FORCE_INLINE_ m_class &getw(Variant &p_v) { return *p_v._payload<m_class>(); }           \
	};

#define ZV_BOXED_PAYLOAD(m_type, m_class, m_field)                                          \
	template <>                                                                             \
	struct VariantPayload<Variant::m_type> {                                                \
		typedef m_class Value;                                                              \
		static _FORCE_INLINE_ const m_class &get(const Variant &p_v) { return *p_v._data.m_field; } \
		static _FORCE_INLINE_ m_class &getw(Variant &p_v) { return *p_v._data.m_field; }    \
	};

template <>
struct VariantPayload<Variant::BOOL> {
	typedef bool Value;
	static _FORCE_INLINE_ const bool &get(const Variant &p_v) { return p_v._data._bool; }
	static _FORCE_INLINE_ bool &getw(Variant &p_v) { return p_v._data._bool; }
};

template <>
struct VariantPayload<Variant::INT> {
	typedef int64_t Value;
	static _FORCE_INLINE_ const int64_t &get(const Variant &p_v) { return p_v._data._int; }
	static _FORCE_INLINE_ int64_t &getw(Variant &p_v) { return p_v._data._int; }
};

template <>
struct VariantPayload<Variant::REAL> {
	typedef double Value;
	static _FORCE_INLINE_ const double &get(const Variant &p_v) { return p_v._data._real; }
	static _FORCE_INLINE_ double &getw(Variant &p_v) { return p_v._data._real; }
};

ZV_INLINE_PAYLOAD(STRING, String)
ZV_INLINE_PAYLOAD(VECTOR2, Vector2)
ZV_INLINE_PAYLOAD(RECT2, Rect2)
ZV_INLINE_PAYLOAD(VECTOR3, Vector3)
ZV_BOXED_PAYLOAD(TRANSFORM2D, Transform2D, _transform2d)
ZV_INLINE_PAYLOAD(PLANE, Plane)
ZV_INLINE_PAYLOAD(QUAT, Quat)
ZV_BOXED_PAYLOAD(AABB, ::AABB, _aabb)
ZV_BOXED_PAYLOAD(BASIS, Basis, _basis)
ZV_BOXED_PAYLOAD(TRANSFORM, Transform, _transform)
ZV_INLINE_PAYLOAD(COLOR, Color)
ZV_INLINE_PAYLOAD(NODE_PATH, NodePath)
ZV_INLINE_PAYLOAD(_RID, RID)
ZV_INLINE_PAYLOAD(DICTIONARY, Dictionary)
ZV_INLINE_PAYLOAD(ARRAY, Array)
ZV_INLINE_PAYLOAD(POOL_BYTE_ARRAY, PoolByteArray)
ZV_INLINE_PAYLOAD(POOL_INT_ARRAY, PoolIntArray)
ZV_INLINE_PAYLOAD(POOL_REAL_ARRAY, PoolRealArray)
ZV_INLINE_PAYLOAD(POOL_STRING_ARRAY, PoolStringArray)
ZV_INLINE_PAYLOAD(POOL_VECTOR2_ARRAY, PoolVector2Array)
ZV_INLINE_PAYLOAD(POOL_VECTOR3_ARRAY, PoolVector3Array)
ZV_INLINE_PAYLOAD(POOL_COLOR_ARRAY, PoolColorArray)

#undef ZV_INLINE_PAYLOAD
#undef ZV_BOXED_PAYLOAD

// Objects: only the live object is handed out. A plain object that has been freed is
// looked up by its id and comes back as null; the freed memory is never touched.
template <>
struct VariantPayload<Variant::OBJECT> {
	// A counted object is kept alive by the value itself: only a plain one is looked up.
	static _FORCE_INLINE_ Object *live(const Variant &p_v) {
		const Variant::ObjData &o = p_v._get_obj();
		return o.counted ? o.obj : p_v.get_validated_object();
	}
};

// Ranges given as Vector2 (from, to) or Vector3 (from, to, step), as iteration reads them.
struct VariantRange {
	// A range bound from a 32-bit float component, truncated toward zero; NaN counts as 0
	// and values beyond the int range stop at its ends, where a plain conversion would be
	// undefined.
	static _FORCE_INLINE_ int64_t bound(float p_value) {
		if (p_value != p_value) {
			return 0;
		}
		if (p_value >= 9223372036854775807.0f) {
			return INT64_MAX;
		}
		if (p_value <= -9223372036854775808.0f) {
			return INT64_MIN;
		}
		return int64_t(p_value);
	}
};

// Writing a result: numbers, booleans and the inline math types go straight into the
// payload when the value holds nothing that needs releasing, which spares the general
// assignment on every script operation; everything else is an ordinary assignment.
struct VariantWrite {
	// True for the types whose payload owns nothing.
	static _FORCE_INLINE_ bool is_plain(Variant::Type p_type) {
		switch (p_type) {
			case Variant::NIL:
			case Variant::BOOL:
			case Variant::INT:
			case Variant::REAL:
			case Variant::VECTOR2:
			case Variant::RECT2:
			case Variant::VECTOR3:
			case Variant::PLANE:
			case Variant::QUAT:
			case Variant::COLOR:
				return true;
			default:
				return false;
		}
	}

	// Makes raw memory a null value. Only the type is written: nothing reads a null's
	// payload.
	static _FORCE_INLINE_ void construct_nil(Variant *r_place) { r_place->type = Variant::NIL; }

	// Moves p_from's value into r_dst by its bytes (every payload is a plain handle or
	// pointer), leaving p_from null: no count changes hands. What r_dst held is released
	// after the move. p_from must not lie inside what r_dst holds.
	static _FORCE_INLINE_ void move_value(Variant &r_dst, Variant &p_from) {
		Variant old;
		old.type = r_dst.type;
		old._data = r_dst._data;
		r_dst.type = p_from.type;
		r_dst._data = p_from._data;
		p_from.type = Variant::NIL;
	}

	// An object copied over r_dst as the assignment (or, over a value holding nothing to
	// release, the copy) does it, in line: a counted object's new count is taken first, and
	// the object r_dst held is let go once the new value is in place. False, with nothing
	// done, when p_src is no object or r_dst holds something else to release.
	static _FORCE_INLINE_ bool copy_object(Variant &r_dst, const Variant &p_src) {
		if (p_src.type != Variant::OBJECT || (r_dst.type != Variant::OBJECT && !Variant::_holds_nothing_to_release(r_dst.type))) {
			return false;
		}
		if (unlikely(&r_dst == &p_src)) {
			return true;
		}
		Variant::ObjData incoming = p_src._get_obj();
		if (incoming.counted && !static_cast<Reference *>(incoming.obj)->reference_held()) {
			incoming.counted = 0;
		}
		place_object(r_dst, incoming);
		return true;
	}

	// Puts an object whose count (if any) is already taken over r_dst, which holds an
	// object or nothing to release; the object r_dst held is let go once the new one is in
	// place.
	static _FORCE_INLINE_ void place_object(Variant &r_dst, const Variant::ObjData &p_incoming) {
		if (r_dst.type != Variant::OBJECT) {
			r_dst.type = Variant::OBJECT;
			new (r_dst._data._mem) Variant::ObjData(p_incoming);
			return;
		}
		const Variant::ObjData old = r_dst._get_obj();
		r_dst._get_obj() = p_incoming;
		if (old.counted) {
			release_counted(static_cast<Reference *>(old.obj));
		}
	}

	// p_src, a counted object, copied over r_first and then over r_second, as the two
	// copies in that order do, with both counts taken in one add: only when r_first holds
	// nothing to release, r_second holds an object or nothing to release, the three are
	// apart and p_untold(the object) says its script instance, if any, does nothing when
	// told of a second owner. The object r_second held is let go last. False, with nothing
	// done, in every other case.
	template <class Untold>
	static _FORCE_INLINE_ bool copy_object_twice(Variant &r_first, Variant &r_second, const Variant &p_src, Untold p_untold) {
		if (p_src.type != Variant::OBJECT || !Variant::_holds_nothing_to_release(r_first.type) ||
				(r_second.type != Variant::OBJECT && !Variant::_holds_nothing_to_release(r_second.type)) ||
				&r_first == &r_second || &r_first == &p_src || &r_second == &p_src) {
			return false;
		}
		const Variant::ObjData incoming = p_src._get_obj();
		if (!incoming.counted) {
			return false;
		}
		Reference *reference = static_cast<Reference *>(incoming.obj);
		if (!p_untold(reference) || !reference->reference_held_twice_untold()) {
			return false;
		}
		r_first.type = Variant::OBJECT;
		new (r_first._data._mem) Variant::ObjData(incoming);
		place_object(r_second, incoming);
		return true;
	}

	// Makes raw memory the first owner of a counted object that its creator has just made
	// and holds alone (Reference::init_ref_by_creator).
	static _FORCE_INLINE_ void construct_first_owner(Variant *r_place, Reference *p_made) {
		r_place->type = Variant::OBJECT;
		Variant::ObjData &o = *new (r_place->_data._mem) Variant::ObjData;
		o.obj = p_made;
		o.id = p_made->get_instance_id();
		o.counted = p_made->init_ref_by_creator() ? 1 : 0;
	}

	// Drops one count of a counted object, which goes when that was its last.
	static _FORCE_INLINE_ void release_counted(Reference *p_reference) {
		if (p_reference->unreference()) {
			Reference::free_unreferenced(p_reference);
		}
	}

	// Copies a null, truth value, int or float over a place that holds one of those: the
	// tag and the payload's first word, each as wide as the value's own writes make them,
	// so that neither is read back in one piece from stores made in parts.
	static _FORCE_INLINE_ void copy_number(Variant &r_dst, const Variant &p_src) {
		r_dst.type = p_src.type;
		r_dst._data._int = p_src._data._int;
	}

	// p_value is a copy: it may have been read from r_dst itself.
	template <class T>
	static _FORCE_INLINE_ void inline_value(Variant &r_dst, Variant::Type p_type, T p_value) {
		if (!is_plain(r_dst.type)) {
			r_dst.clear();
		}
		r_dst.type = p_type;
		new (r_dst._data._mem) T(p_value);
	}

	static _FORCE_INLINE_ void string_value(Variant &r_dst, const String &p_value) {
		if (r_dst.type == Variant::STRING) {
			*r_dst._payload<String>() = p_value;
			return;
		}
		if (!is_plain(r_dst.type)) {
			// The text may belong to what the slot holds.
			String keep = p_value;
			r_dst.clear();
			r_dst.type = Variant::STRING;
			new (r_dst._data._mem) String(keep);
			return;
		}
		r_dst.type = Variant::STRING;
		new (r_dst._data._mem) String(p_value);
	}

	// Moves p_text into r_dst, leaving p_text empty: no count changes hands. What r_dst
	// held is released after the move.
	static _FORCE_INLINE_ void move_string(Variant &r_dst, String &p_text) {
		if (r_dst.type == Variant::STRING) {
			*r_dst._payload<String>() = static_cast<String &&>(p_text);
			return;
		}
		Variant old;
		old.type = r_dst.type;
		old._data = r_dst._data;
		r_dst.type = Variant::STRING;
		new (r_dst._data._mem) String(static_cast<String &&>(p_text));
	}
};

_FORCE_INLINE_ void variant_assign(Variant &r_dst, bool p_value) {
	VariantWrite::inline_value(r_dst, Variant::BOOL, p_value);
}
_FORCE_INLINE_ void variant_assign(Variant &r_dst, int64_t p_value) {
	VariantWrite::inline_value(r_dst, Variant::INT, p_value);
}
_FORCE_INLINE_ void variant_assign(Variant &r_dst, double p_value) {
	VariantWrite::inline_value(r_dst, Variant::REAL, p_value);
}
_FORCE_INLINE_ void variant_assign(Variant &r_dst, const Vector2 &p_value) {
	VariantWrite::inline_value(r_dst, Variant::VECTOR2, p_value);
}
_FORCE_INLINE_ void variant_assign(Variant &r_dst, const Rect2 &p_value) {
	VariantWrite::inline_value(r_dst, Variant::RECT2, p_value);
}
_FORCE_INLINE_ void variant_assign(Variant &r_dst, const Vector3 &p_value) {
	VariantWrite::inline_value(r_dst, Variant::VECTOR3, p_value);
}
_FORCE_INLINE_ void variant_assign(Variant &r_dst, const Plane &p_value) {
	VariantWrite::inline_value(r_dst, Variant::PLANE, p_value);
}
_FORCE_INLINE_ void variant_assign(Variant &r_dst, const Quat &p_value) {
	VariantWrite::inline_value(r_dst, Variant::QUAT, p_value);
}
_FORCE_INLINE_ void variant_assign(Variant &r_dst, const Color &p_value) {
	VariantWrite::inline_value(r_dst, Variant::COLOR, p_value);
}
// A String result: shared into the slot, one count taken, no temporary value.
_FORCE_INLINE_ void variant_assign(Variant &r_dst, const String &p_value) {
	VariantWrite::string_value(r_dst, p_value);
}
// Everything else that owns storage.
template <class T>
_FORCE_INLINE_ void variant_assign(Variant &r_dst, const T &p_value) {
	r_dst = Variant(p_value);
}

// The element count of a pooled array; 0 for a value of any other type.
inline int variant_pool_size(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::POOL_BYTE_ARRAY:
			return VariantPayload<Variant::POOL_BYTE_ARRAY>::get(p_value).size();
		case Variant::POOL_INT_ARRAY:
			return VariantPayload<Variant::POOL_INT_ARRAY>::get(p_value).size();
		case Variant::POOL_REAL_ARRAY:
			return VariantPayload<Variant::POOL_REAL_ARRAY>::get(p_value).size();
		case Variant::POOL_STRING_ARRAY:
			return VariantPayload<Variant::POOL_STRING_ARRAY>::get(p_value).size();
		case Variant::POOL_VECTOR2_ARRAY:
			return VariantPayload<Variant::POOL_VECTOR2_ARRAY>::get(p_value).size();
		case Variant::POOL_VECTOR3_ARRAY:
			return VariantPayload<Variant::POOL_VECTOR3_ARRAY>::get(p_value).size();
		case Variant::POOL_COLOR_ARRAY:
			return VariantPayload<Variant::POOL_COLOR_ARRAY>::get(p_value).size();
		default:
			return 0;
	}
}

#endif // ZARVO_VARIANT_PAYLOAD_H
