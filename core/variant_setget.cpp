/*
 * Routes every read or write of a part of a value to the code for its type. Variant::get and
 * Variant::set handle dictionaries in place, hand object keys to the live object, send a String
 * key on a math or colour value to get_member or set_member, and leave the rest to get_indexed or
 * set_indexed. The named variants go straight to members or to the object, and otherwise turn the
 * name into a String key and use the keyed path. The helpers return success as a bool, which the
 * public methods copy into the caller's optional flag. list_members reports the names that can be
 * reached this way.
 */
#include "core/variant.h"

#include <cmath>
#include <iterator>

#include "core/core_string_names.h"
#include "core/object.h"
#include "core/variant_payload.h"

// Reading and writing parts of values: members of the math types by name, elements by
// index (negative indexes count from the end), characters of strings, dictionary
// entries, and object properties. Every failure is quiet: the flag says whether the
// access happened, a failed read gives Nil and a failed write changes nothing. Indexes
// are checked here, before the containers' own checks, which stop the process.

namespace {

// Member names of the math and colour types.
enum Member {
	// The order matters. Both lookups compute MEMBER_X plus a position in their name list, so the
	// values from MEMBER_X to MEMBER_D must match those lists entry for entry. X, Y, Z and W must
	// also stay adjacent, because the accessors subtract MEMBER_X to get a component index:
	// MEMBER_Z - MEMBER_X is 2.
	MEMBER_NONE,
	MEMBER_X,
	MEMBER_Y,
	MEMBER_Z,
	MEMBER_W,
	MEMBER_R,
	MEMBER_G,
	MEMBER_B,
	MEMBER_A,
	MEMBER_H,
	MEMBER_S,
	MEMBER_V,
	MEMBER_R8,
	MEMBER_G8,
	MEMBER_B8,
	MEMBER_A8,
	MEMBER_POSITION,
	MEMBER_SIZE,
	MEMBER_END,
	MEMBER_BASIS,
	MEMBER_ORIGIN,
	MEMBER_NORMAL,
	MEMBER_D,
};

// By interned name: one pointer comparison per name.
Member member_from_name(const StringName &p_name) {
	const CoreNameTable *n = CoreNameTable::get_singleton();
	// Same order as the enum from MEMBER_X on. For example, position stands at place 15 here, and
	// MEMBER_X + 15 is MEMBER_POSITION. A name added in only one of the two places shifts every
	// name after it.
	const StringName *names[] = {
		&n->x, &n->y, &n->z, &n->w, &n->r, &n->g, &n->b, &n->a, &n->h, &n->s, &n->v,
		&n->r8, &n->g8, &n->b8, &n->a8, &n->position, &n->size, &n->end, &n->basis, &n->origin, &n->normal, &n->d
	};
	for (int i = 0; i < int(sizeof(names) / sizeof(names[0])); i++) {
		if (p_name == *names[i]) {
			return Member(MEMBER_X + i);
		}
	}
	return MEMBER_NONE;
}

// By text, for keys that are Strings.
Member member_from_text(const String &p_text) {
	static const char *const texts[] = {
		"x", "y", "z", "w", "r", "g", "b", "a", "h", "s", "v",
		"r8", "g8", "b8", "a8", "position", "size", "end", "basis", "origin", "normal", "d"
	};
	// The longest name, "position", has 8 characters, so a longer key can't match and skips the
	// comparisons. Raise this limit if a longer member name is added.
	if (p_text.length() > 8) {
		return MEMBER_NONE;
	}
	// The text list follows the enum order just as the interned one does, so a member gets the
	// same value whichever way it was named.
	for (int i = 0; i < int(sizeof(texts) / sizeof(texts[0])); i++) {
		if (p_text == texts[i]) {
			return Member(MEMBER_X + i);
		}
	}
	return MEMBER_NONE;
}

// Booleans don't count as numbers here, so a truth value is refused as an index.
_FORCE_INLINE_ bool is_number(const Variant &p_v) {
	return p_v.get_type() == Variant::INT || p_v.get_type() == Variant::REAL;
}

// A number written into a float member.
_FORCE_INLINE_ bool number_value(const Variant &p_v, real_t &r_value) {
	// Large ints may be rounded, since real_t can't hold every 64-bit value. For types other than
	// INT and REAL, r_value is left as it was, so callers must look at the result before using it.
	if (p_v.get_type() == Variant::INT) {
		r_value = real_t(VariantPayload<Variant::INT>::get(p_v));
		return true;
	}
	if (p_v.get_type() == Variant::REAL) {
		r_value = real_t(VariantPayload<Variant::REAL>::get(p_v));
		return true;
	}
	return false;
}

// ---- Hue, saturation and value of a colour ----

void color_set_hsv(Color &r_c, float p_h, float p_s, float p_v, float p_alpha) {
	// The same conversion as Color.from_hsv.
	r_c.set_hsv(p_h, p_s, p_v, p_alpha);
}

// A colour component as an 8-bit number, rounded to nearest with halves away from zero.
_FORCE_INLINE_ int64_t component8(float p_c) {
	// 1.0 gives 255, and 0.5 gives 127.5, which rounds to 128. Nothing is clamped: an overbright
	// component of 2.0 gives 510.
	return int64_t(std::round(p_c * 255.0f));
}

// ---- Members ----

// Reads member p_member of a math or colour value; false when the type has no such member.
bool get_member(const Variant &p_self, Member p_member, Variant &r_ret) {
	// Each case may read the payload without a check because the switch has just established the
	// type. A member the type lacks breaks out of its case to the final return, with r_ret
	// untouched.
	switch (p_self.get_type()) {
		case Variant::VECTOR2: {
			const Vector2 &v = VariantPayload<Variant::VECTOR2>::get(p_self);
			if (p_member == MEMBER_X) {
				r_ret = v.x;
				return true;
			}
			if (p_member == MEMBER_Y) {
				r_ret = v.y;
				return true;
			}
		} break;
		case Variant::RECT2: {
			const Rect2 &v = VariantPayload<Variant::RECT2>::get(p_self);
			if (p_member == MEMBER_POSITION) {
				r_ret = v.position;
				return true;
			}
			if (p_member == MEMBER_SIZE) {
				r_ret = v.size;
				return true;
			}
			if (p_member == MEMBER_END) {
				// The end isn't stored but worked out on each read: position (2, 3) with size (4,
				// 5) gives (6, 8). Writing it back changes the size.
				r_ret = v.position + v.size;
				return true;
			}
		} break;
		case Variant::VECTOR3: {
			const Vector3 &v = VariantPayload<Variant::VECTOR3>::get(p_self);
			// One range test covers three members because X, Y and Z are adjacent in the enum.
			// MEMBER_NONE lies below MEMBER_X, so an unknown name fails here as well.
			if (p_member >= MEMBER_X && p_member <= MEMBER_Z) {
				r_ret = v[p_member - MEMBER_X];
				return true;
			}
		} break;
		case Variant::TRANSFORM2D: {
			const Transform2D &v = VariantPayload<Variant::TRANSFORM2D>::get(p_self);
			if (p_member == MEMBER_X || p_member == MEMBER_Y) {
				// Elements 0 and 1 are the x and y axes and element 2 is the origin, the same
				// numbering that get_indexed uses.
				r_ret = v.elements[p_member - MEMBER_X];
				return true;
			}
			if (p_member == MEMBER_ORIGIN) {
				r_ret = v.elements[2];
				return true;
			}
		} break;
		case Variant::PLANE: {
			const Plane &v = VariantPayload<Variant::PLANE>::get(p_self);
			if (p_member >= MEMBER_X && p_member <= MEMBER_Z) {
				// A plane's x, y and z are the components of its normal, so they read and write
				// the same storage as the normal member.
				r_ret = v.normal[p_member - MEMBER_X];
				return true;
			}
			if (p_member == MEMBER_NORMAL) {
				r_ret = v.normal;
				return true;
			}
			if (p_member == MEMBER_D) {
				r_ret = v.d;
				return true;
			}
		} break;
		case Variant::QUAT: {
			const Quat &v = VariantPayload<Variant::QUAT>::get(p_self);
			// Copied into an array in the enum's order, so that the subtraction below can pick one
			// without relying on how Quat lays out its fields.
			const real_t components[4] = { v.x, v.y, v.z, v.w };
			if (p_member >= MEMBER_X && p_member <= MEMBER_W) {
				r_ret = components[p_member - MEMBER_X];
				return true;
			}
		} break;
		case Variant::AABB: {
			const ::AABB &v = VariantPayload<Variant::AABB>::get(p_self);
			if (p_member == MEMBER_POSITION) {
				r_ret = v.position;
				return true;
			}
			if (p_member == MEMBER_SIZE) {
				r_ret = v.size;
				return true;
			}
			if (p_member == MEMBER_END) {
				r_ret = v.position + v.size;
				return true;
			}
		} break;
		case Variant::BASIS: {
			const Basis &v = VariantPayload<Variant::BASIS>::get(p_self);
			if (p_member >= MEMBER_X && p_member <= MEMBER_Z) {
				// Goes through get_axis, as the indexed read does, so the x member and index 0 of
				// a basis give the same vector.
				r_ret = v.get_axis(p_member - MEMBER_X);
				return true;
			}
		} break;
		case Variant::TRANSFORM: {
			const Transform &v = VariantPayload<Variant::TRANSFORM>::get(p_self);
			if (p_member == MEMBER_BASIS) {
				r_ret = v.basis;
				return true;
			}
			if (p_member == MEMBER_ORIGIN) {
				r_ret = v.origin;
				return true;
			}
		} break;
		case Variant::COLOR: {
			const Color &v = VariantPayload<Variant::COLOR>::get(p_self);
			switch (p_member) {
				case MEMBER_R:
					r_ret = v.r;
					return true;
				case MEMBER_G:
					r_ret = v.g;
					return true;
				case MEMBER_B:
					r_ret = v.b;
					return true;
				case MEMBER_A:
					r_ret = v.a;
					return true;
				case MEMBER_R8:
					// The 8-bit members read as ints, while r, g, b and a read as floats.
					// list_members declares them with the same types.
					r_ret = component8(v.r);
					return true;
				case MEMBER_G8:
					r_ret = component8(v.g);
					return true;
				case MEMBER_B8:
					r_ret = component8(v.b);
					return true;
				case MEMBER_A8:
					r_ret = component8(v.a);
					return true;
				case MEMBER_H:
					r_ret = v.get_h();
					return true;
				case MEMBER_S:
					r_ret = v.get_s();
					return true;
				case MEMBER_V:
					r_ret = v.get_v();
					return true;
				default:
					break;
			}
		} break;
		default:
			break;
	}
	return false;
}

// Writes member p_member; false when the type has no such member or the value does not
// fit it. p_convert_d: Plane.d takes any value, converted to a float (the String-keyed
// write), instead of numbers only (the named write).
bool set_member(Variant &p_self, Member p_member, const Variant &p_value, bool p_convert_d) {
	// Worked out once for all cases. When p_value is no number this stays 0, so each use of it
	// must be guarded by numeric.
	real_t number = 0;
	const bool numeric = number_value(p_value, number);
	const Variant::Type vt = p_value.get_type();
	switch (p_self.get_type()) {
		case Variant::VECTOR2: {
			Vector2 &v = VariantPayload<Variant::VECTOR2>::getw(p_self);
			if ((p_member == MEMBER_X || p_member == MEMBER_Y) && numeric) {
				v[p_member - MEMBER_X] = number;
				return true;
			}
		} break;
		case Variant::RECT2: {
			Rect2 &v = VariantPayload<Variant::RECT2>::getw(p_self);
			// This check has to come before the payload of p_value is read as a Vector2 below,
			// because payload access itself checks nothing. All three members of the type take a
			// Vector2, so one test serves them all.
			if (vt != Variant::VECTOR2) {
				break;
			}
			const Vector2 &value = VariantPayload<Variant::VECTOR2>::get(p_value);
			if (p_member == MEMBER_POSITION) {
				v.position = value;
				return true;
			}
			if (p_member == MEMBER_SIZE) {
				v.size = value;
				return true;
			}
			if (p_member == MEMBER_END) {
				// Moving the end keeps the position and changes the size: with position (10, 10),
				// writing the end (15, 30) gives the size (5, 20). An end before the position
				// gives a negative size. Writing the position, in contrast, keeps the size and so
				// moves the end.
				v.size = value - v.position;
				return true;
			}
		} break;
		case Variant::VECTOR3: {
			Vector3 &v = VariantPayload<Variant::VECTOR3>::getw(p_self);
			if (p_member >= MEMBER_X && p_member <= MEMBER_Z && numeric) {
				v[p_member - MEMBER_X] = number;
				return true;
			}
		} break;
		case Variant::TRANSFORM2D: {
			Transform2D &v = VariantPayload<Variant::TRANSFORM2D>::getw(p_self);
			if (vt != Variant::VECTOR2) {
				break;
			}
			const Vector2 &value = VariantPayload<Variant::VECTOR2>::get(p_value);
			if (p_member == MEMBER_X || p_member == MEMBER_Y) {
				v.elements[p_member - MEMBER_X] = value;
				return true;
			}
			if (p_member == MEMBER_ORIGIN) {
				v.elements[2] = value;
				return true;
			}
		} break;
		case Variant::PLANE: {
			Plane &v = VariantPayload<Variant::PLANE>::getw(p_self);
			if (p_member >= MEMBER_X && p_member <= MEMBER_Z && numeric) {
				v.normal[p_member - MEMBER_X] = number;
				return true;
			}
			if (p_member == MEMBER_NORMAL && vt == Variant::VECTOR3) {
				v.normal = VariantPayload<Variant::VECTOR3>::get(p_value);
				return true;
			}
			if (p_member == MEMBER_D) {
				// Variant::set passes true and set_named passes false. So a String written to d
				// under a String key is converted and accepted, while the same String written by
				// name is refused. The other plane members make no such difference.
				if (p_convert_d) {
					v.d = real_t(p_value);
					return true;
				}
				if (numeric) {
					v.d = number;
					return true;
				}
			}
		} break;
		case Variant::QUAT: {
			Quat &v = VariantPayload<Variant::QUAT>::getw(p_self);
			if (!numeric) {
				break;
			}
			switch (p_member) {
				case MEMBER_X:
					v.x = number;
					return true;
				case MEMBER_Y:
					v.y = number;
					return true;
				case MEMBER_Z:
					v.z = number;
					return true;
				case MEMBER_W:
					v.w = number;
					return true;
				default:
					break;
			}
		} break;
		case Variant::AABB: {
			::AABB &v = VariantPayload<Variant::AABB>::getw(p_self);
			if (vt != Variant::VECTOR3) {
				break;
			}
			const Vector3 &value = VariantPayload<Variant::VECTOR3>::get(p_value);
			if (p_member == MEMBER_POSITION) {
				v.position = value;
				return true;
			}
			if (p_member == MEMBER_SIZE) {
				v.size = value;
				return true;
			}
			if (p_member == MEMBER_END) {
				v.size = value - v.position;
				return true;
			}
		} break;
		case Variant::BASIS: {
			Basis &v = VariantPayload<Variant::BASIS>::getw(p_self);
			if (p_member >= MEMBER_X && p_member <= MEMBER_Z && vt == Variant::VECTOR3) {
				v.set_axis(p_member - MEMBER_X, VariantPayload<Variant::VECTOR3>::get(p_value));
				return true;
			}
		} break;
		case Variant::TRANSFORM: {
			Transform &v = VariantPayload<Variant::TRANSFORM>::getw(p_self);
			if (p_member == MEMBER_BASIS && vt == Variant::BASIS) {
				v.basis = VariantPayload<Variant::BASIS>::get(p_value);
				return true;
			}
			if (p_member == MEMBER_ORIGIN && vt == Variant::VECTOR3) {
				v.origin = VariantPayload<Variant::VECTOR3>::get(p_value);
				return true;
			}
		} break;
		case Variant::COLOR: {
			Color &v = VariantPayload<Variant::COLOR>::getw(p_self);
			if (!numeric) {
				break;
			}
			switch (p_member) {
				case MEMBER_R:
					v.r = number;
					return true;
				case MEMBER_G:
					v.g = number;
					return true;
				case MEMBER_B:
					v.b = number;
					return true;
				case MEMBER_A:
					v.a = number;
					return true;
				case MEMBER_R8:
					// Accepts floats as well as ints and doesn't clamp. Writing 128 stores about
					// 0.502, which component8 turns back into 128 when it is read.
					v.r = number / 255.0f;
					return true;
				case MEMBER_G8:
					v.g = number / 255.0f;
					return true;
				case MEMBER_B8:
					v.b = number / 255.0f;
					return true;
				case MEMBER_A8:
					v.a = number / 255.0f;
					return true;
				case MEMBER_H:
					// The two parts that aren't being written are computed from the colour's
					// current components. They are passed by value, so they are fixed before
					// set_hsv changes the colour. The alpha is handed back unchanged.
					color_set_hsv(v, number, v.get_s(), v.get_v(), v.a);
					return true;
				case MEMBER_S:
					color_set_hsv(v, v.get_h(), number, v.get_v(), v.a);
					return true;
				case MEMBER_V:
					color_set_hsv(v, v.get_h(), v.get_s(), number, v.a);
					return true;
				default:
					break;
			}
		} break;
		default:
			break;
	}
	return false;
}

// ---- Indexes ----

// An int or float key as an index into p_size elements, counted from the end when
// negative; false for other keys and for indexes outside the elements.
bool index_of(const Variant &p_key, int p_size, int &r_index) {
	// Keys of other types, Strings and booleans included, fail here. That is how a String key on
	// an array, a pooled array or a string ends as a quiet failure.
	if (!is_number(p_key)) {
		return false;
	}
	int index = int(p_key);
	// With 5 elements, -1 becomes 4 and -5 becomes 0, while -6 becomes -1 and is refused below.
	// With no elements every index is refused: 0 is not below the size, and -1 stays -1.
	if (index < 0) {
		index += p_size;
	}
	if (index < 0 || index >= p_size) {
		return false;
	}
	// Written only on success. The callers leave their index uninitialised and must not use it
	// after a false result.
	r_index = index;
	return true;
}

template <class T>
bool pool_get(const PoolVector<T> &p_pool, const Variant &p_key, Variant &r_ret) {
	// The shared read for pooled arrays whose elements go into a value as they are. Byte arrays
	// are read in get_indexed itself, because their elements are widened first.
	int index;
	if (!index_of(p_key, p_pool.size(), index)) {
		return false;
	}
	r_ret = p_pool.read()[index];
	return true;
}

template <class T>
bool pool_set(PoolVector<T> &p_pool, const Variant &p_key, const T &p_value) {
	int index;
	if (!index_of(p_key, p_pool.size(), index)) {
		return false;
	}
	// Write access is asked for only after the index has been accepted, so a bad index never makes
	// a shared array take a block of its own.
	typename PoolVector<T>::Write w = p_pool.write();
	// Without a block of its own (reported) the write would reach the other sharers.
	if (!w.ptr()) {
		return false;
	}
	w[index] = p_value;
	return true;
}

// The element count given to index_of is fixed for the math types and taken from the container for
// the others. Types not listed, such as Rect2, Plane, Quat and AABB, have no indexes; their parts
// are reached by member name only.
bool get_indexed(const Variant &p_self, const Variant &p_key, Variant &r_ret) {
	switch (p_self.get_type()) {
		case Variant::VECTOR2: {
			int index;
			if (!index_of(p_key, 2, index)) {
				return false;
			}
			r_ret = VariantPayload<Variant::VECTOR2>::get(p_self)[index];
			return true;
		}
		case Variant::VECTOR3: {
			int index;
			if (!index_of(p_key, 3, index)) {
				return false;
			}
			r_ret = VariantPayload<Variant::VECTOR3>::get(p_self)[index];
			return true;
		}
		case Variant::TRANSFORM2D: {
			int index;
			if (!index_of(p_key, 3, index)) {
				return false;
			}
			r_ret = VariantPayload<Variant::TRANSFORM2D>::get(p_self).elements[index];
			return true;
		}
		case Variant::BASIS: {
			int index;
			if (!index_of(p_key, 3, index)) {
				return false;
			}
			r_ret = VariantPayload<Variant::BASIS>::get(p_self).get_axis(index);
			return true;
		}
		case Variant::TRANSFORM: {
			int index;
			if (!index_of(p_key, 4, index)) {
				return false;
			}
			const Transform &t = VariantPayload<Variant::TRANSFORM>::get(p_self);
			// Indexes 0 to 2 are the basis axes and 3 is the origin, so -1 also gives the origin.
			r_ret = index == 3 ? t.origin : t.basis.get_axis(index);
			return true;
		}
		case Variant::COLOR: {
			int index;
			// Only int keys index a colour.
			if (p_key.get_type() != Variant::INT || !index_of(p_key, 4, index)) {
				return false;
			}
			const Color &c = VariantPayload<Variant::COLOR>::get(p_self);
			// Index order is r, g, b, a. The negative index -1 therefore gives the alpha.
			const float components[4] = { c.r, c.g, c.b, c.a };
			r_ret = components[index];
			return true;
		}
		case Variant::STRING: {
			const String &s = VariantPayload<Variant::STRING>::get(p_self);
			int index;
			if (!index_of(p_key, s.length(), index)) {
				return false;
			}
			// A character is handed out as a String of length one.
			r_ret = s.substr(index, 1);
			return true;
		}
		case Variant::ARRAY: {
			const Array &a = VariantPayload<Variant::ARRAY>::get(p_self);
			int index;
			if (!index_of(p_key, a.size(), index)) {
				return false;
			}
			r_ret = a.get(index);
			return true;
		}
		case Variant::POOL_BYTE_ARRAY: {
			const PoolByteArray &p = VariantPayload<Variant::POOL_BYTE_ARRAY>::get(p_self);
			int index;
			if (!index_of(p_key, p.size(), index)) {
				return false;
			}
			// Widened to int64_t so that a byte reads as an ordinary int.
			r_ret = int64_t(p.read()[index]);
			return true;
		}
		case Variant::POOL_INT_ARRAY:
			return pool_get(VariantPayload<Variant::POOL_INT_ARRAY>::get(p_self), p_key, r_ret);
		case Variant::POOL_REAL_ARRAY:
			return pool_get(VariantPayload<Variant::POOL_REAL_ARRAY>::get(p_self), p_key, r_ret);
		case Variant::POOL_STRING_ARRAY:
			return pool_get(VariantPayload<Variant::POOL_STRING_ARRAY>::get(p_self), p_key, r_ret);
		case Variant::POOL_VECTOR2_ARRAY:
			return pool_get(VariantPayload<Variant::POOL_VECTOR2_ARRAY>::get(p_self), p_key, r_ret);
		case Variant::POOL_VECTOR3_ARRAY:
			return pool_get(VariantPayload<Variant::POOL_VECTOR3_ARRAY>::get(p_self), p_key, r_ret);
		case Variant::POOL_COLOR_ARRAY:
			return pool_get(VariantPayload<Variant::POOL_COLOR_ARRAY>::get(p_self), p_key, r_ret);
		default:
			return false;
	}
}

bool set_indexed(Variant &p_self, const Variant &p_key, const Variant &p_value) {
	// As in set_member, number is meaningful only where numeric is true. Each case checks the type
	// of the value before it reads that payload or changes anything, so a refused write leaves the
	// target as it was.
	real_t number = 0;
	const bool numeric = number_value(p_value, number);
	const Variant::Type vt = p_value.get_type();
	switch (p_self.get_type()) {
		case Variant::VECTOR2: {
			int index;
			if (!numeric || !index_of(p_key, 2, index)) {
				return false;
			}
			VariantPayload<Variant::VECTOR2>::getw(p_self)[index] = number;
			return true;
		}
		case Variant::VECTOR3: {
			int index;
			if (!numeric || !index_of(p_key, 3, index)) {
				return false;
			}
			VariantPayload<Variant::VECTOR3>::getw(p_self)[index] = number;
			return true;
		}
		case Variant::TRANSFORM2D: {
			int index;
			if (vt != Variant::VECTOR2 || !index_of(p_key, 3, index)) {
				return false;
			}
			VariantPayload<Variant::TRANSFORM2D>::getw(p_self).elements[index] = VariantPayload<Variant::VECTOR2>::get(p_value);
			return true;
		}
		case Variant::BASIS: {
			int index;
			if (vt != Variant::VECTOR3 || !index_of(p_key, 3, index)) {
				return false;
			}
			VariantPayload<Variant::BASIS>::getw(p_self).set_axis(index, VariantPayload<Variant::VECTOR3>::get(p_value));
			return true;
		}
		case Variant::TRANSFORM: {
			int index;
			if (vt != Variant::VECTOR3 || !index_of(p_key, 4, index)) {
				return false;
			}
			Transform &t = VariantPayload<Variant::TRANSFORM>::getw(p_self);
			if (index == 3) {
				t.origin = VariantPayload<Variant::VECTOR3>::get(p_value);
			} else {
				t.basis.set_axis(index, VariantPayload<Variant::VECTOR3>::get(p_value));
			}
			return true;
		}
		case Variant::COLOR: {
			int index;
			// Accepts the same keys as the colour read: a float key is refused here, though it may
			// index the other types.
			if (!numeric || p_key.get_type() != Variant::INT || !index_of(p_key, 4, index)) {
				return false;
			}
			Color &c = VariantPayload<Variant::COLOR>::getw(p_self);
			float *components[4] = { &c.r, &c.g, &c.b, &c.a };
			*components[index] = number;
			return true;
		}
		case Variant::STRING: {
			String &s = VariantPayload<Variant::STRING>::getw(p_self);
			int index;
			if (!index_of(p_key, s.length(), index)) {
				return false;
			}
			// A String of any length may take the character's place, so the string can grow or
			// shrink: writing "XY" at index 1 of "abc" gives "aXYc".
			String replacement;
			if (numeric) {
				// The code 0 gives the empty string, which deletes the character.
				replacement = String::chr(CharType(uint32_t(p_value)));
			} else if (vt == Variant::STRING) {
				replacement = VariantPayload<Variant::STRING>::get(p_value);
			} else {
				// Refused before the text is rebuilt, so the string stays as it was.
				return false;
			}
			s = s.substr(0, index) + replacement + s.substr(index + 1);
			return true;
		}
		case Variant::ARRAY: {
			// A copy of the handle shares the same elements.
			Array a = VariantPayload<Variant::ARRAY>::get(p_self);
			int index;
			if (!index_of(p_key, a.size(), index)) {
				return false;
			}
			// The local handle outlives this store. If letting the old element go ends whatever
			// holds p_self, the elements are still there until the assignment is complete.
			a[index] = p_value;
			return true;
		}
		case Variant::POOL_BYTE_ARRAY:
			// The number test comes first, so the conversion runs only for ints and floats. The
			// cast must name the array's own element type, since pool_set deduces T from both the
			// array and the value.
			return numeric && pool_set(VariantPayload<Variant::POOL_BYTE_ARRAY>::getw(p_self), p_key, uint8_t(p_value));
		case Variant::POOL_INT_ARRAY:
			return numeric && pool_set(VariantPayload<Variant::POOL_INT_ARRAY>::getw(p_self), p_key, int(p_value));
		case Variant::POOL_REAL_ARRAY:
			return numeric && pool_set(VariantPayload<Variant::POOL_REAL_ARRAY>::getw(p_self), p_key, real_t(p_value));
		case Variant::POOL_STRING_ARRAY:
			// The remaining pooled arrays take only a value of exactly their element type; a
			// number isn't turned into text, for instance.
			return vt == Variant::STRING &&
					pool_set(VariantPayload<Variant::POOL_STRING_ARRAY>::getw(p_self), p_key, VariantPayload<Variant::STRING>::get(p_value));
		case Variant::POOL_VECTOR2_ARRAY:
			return vt == Variant::VECTOR2 &&
					pool_set(VariantPayload<Variant::POOL_VECTOR2_ARRAY>::getw(p_self), p_key, VariantPayload<Variant::VECTOR2>::get(p_value));
		case Variant::POOL_VECTOR3_ARRAY:
			return vt == Variant::VECTOR3 &&
					pool_set(VariantPayload<Variant::POOL_VECTOR3_ARRAY>::getw(p_self), p_key, VariantPayload<Variant::VECTOR3>::get(p_value));
		case Variant::POOL_COLOR_ARRAY:
			return vt == Variant::COLOR &&
					pool_set(VariantPayload<Variant::POOL_COLOR_ARRAY>::getw(p_self), p_key, VariantPayload<Variant::COLOR>::get(p_value));
		default:
			return false;
	}
}

// Relies on the Type enum keeping the math types together from VECTOR2 to COLOR. A type placed in
// that range is looked up by member only when its key is a String or a name, and never falls back
// to indexes.
_FORCE_INLINE_ bool is_math_type(Variant::Type p_type) {
	return p_type >= Variant::VECTOR2 && p_type <= Variant::COLOR;
}

// Callers that don't need the outcome may pass null for the flag.
_FORCE_INLINE_ void set_flag(bool *r_valid, bool p_value) {
	if (r_valid) {
		*r_valid = p_value;
	}
}

} // namespace

Variant Variant::get(const Variant &p_key, bool *r_valid) const {
	const Type t = get_type();
	if (t == DICTIONARY) {
		// The entry's value is copied once, straight into the result.
		const Variant *found = VariantPayload<DICTIONARY>::get(*this).getptr(p_key);
		// A missing key and an entry that holds Nil both return Nil. Only the flag tells them
		// apart.
		set_flag(r_valid, found != nullptr);
		return found ? *found : Variant();
	}
	Variant ret;
	bool done = false;
	if (t == OBJECT) {
		// A freed object fails like a null one, without being touched.
		Object *obj = VariantPayload<OBJECT>::live(*this);
		if (obj) {
			// A String key names a property. Keys of every other type go to the object's keyed
			// access instead.
			if (p_key.get_type() == STRING) {
				ret = obj->get(StringName(VariantPayload<STRING>::get(p_key)), &done);
			} else {
				ret = obj->get_keyed(p_key, &done);
			}
		}
	} else if (p_key.get_type() == STRING && is_math_type(t)) {
		// There is no fallback to indexes for a String key: "0" on a Vector2 fails, while the int
		// 0 reads x.
		done = get_member(*this, member_from_text(VariantPayload<STRING>::get(p_key)), ret);
	} else {
		done = get_indexed(*this, p_key, ret);
	}
	set_flag(r_valid, done);
	// Whatever a failed access may have left in ret is dropped, so failure gives Nil on every
	// path.
	return done ? ret : Variant();
}

void Variant::set(const Variant &p_key, const Variant &p_value, bool *r_valid) {
	bool done = false;
	const Type t = get_type();
	if (t == DICTIONARY) {
		// A dictionary write always succeeds: an existing key keeps its place. Finding or
		// adding the entry frees nothing; only letting the entry's old value go can end
		// what holds this dictionary.
		const Dictionary &d = VariantPayload<DICTIONARY>::get(*this);
		if (unlikely(!d._p)) {
			// A handle being destroyed (its block already let go): the write goes to a
			// block of the handle's own, as a copy of it would have made.
			Dictionary own = d;
			// The entry lives only as long as this local handle, which goes on return.
			own[p_key] = p_value;
			set_flag(r_valid, true);
			return;
		}
		Variant &place = d._p->table.get_or_insert(p_key);
		// Must be read before the store, since it says what the store is about to release. Boxed
		// types such as Basis aren't plain, so they take the longer path too.
		const Type old_type = place.get_type();
		if (VariantWrite::is_plain(old_type) || old_type == STRING) {
			// Nothing, a number, a math value or a text: releasing it ends nothing else.
			place = p_value;
		} else {
			// The old value may hold the last reference to what holds this dictionary:
			// a share of the handle keeps the entries alive until the store is complete.
			const Dictionary keep = d;
			place = p_value;
		}
		// The extra share is gone by now, and with it possibly the dictionary and the value this
		// method was called on. Only locals and r_valid may be used from here on, not the members
		// of this value.
		done = true;
	} else if (t == OBJECT) {
		// For a null or freed object done stays false, and the write is reported as failed.
		Object *obj = VariantPayload<OBJECT>::live(*this);
		if (obj) {
			if (p_key.get_type() == STRING) {
				obj->set(StringName(VariantPayload<STRING>::get(p_key)), p_value, &done);
			} else {
				obj->set_keyed(p_key, p_value, &done);
			}
		}
	} else if (p_key.get_type() == STRING && is_math_type(t)) {
		// True lets the d member of a plane take values that need converting, which the named
		// write doesn't allow.
		done = set_member(*this, member_from_text(VariantPayload<STRING>::get(p_key)), p_value, true);
	} else {
		done = set_indexed(*this, p_key, p_value);
	}
	set_flag(r_valid, done);
}

Variant Variant::get_named(const StringName &p_name, bool *r_valid) const {
	const Type t = get_type();
	if (is_math_type(t)) {
		// A name that is no member of the type fails; nothing else is consulted.
		Variant ret;
		// The name is compared in its interned form, without being turned into text first.
		bool done = get_member(*this, member_from_name(p_name), ret);
		set_flag(r_valid, done);
		return done ? ret : Variant();
	}
	if (t == OBJECT) {
		Object *obj = VariantPayload<OBJECT>::live(*this);
		if (!obj) {
			set_flag(r_valid, false);
			return Variant();
		}
		// The object sets the flag on every path; its value is handed straight back.
		return obj->get(p_name, r_valid);
	}
	// On a dictionary the name becomes a String key, so a named read and a read with the same text
	// as key find the same entry. Arrays and strings refuse a String key, so a name fails on them.
	return get(Variant(String(p_name)), r_valid);
}

void Variant::set_named(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	const Type t = get_type();
	if (is_math_type(t)) {
		set_flag(r_valid, set_member(*this, member_from_name(p_name), p_value, false));
		return;
	}
	if (t == OBJECT) {
		Object *obj = VariantPayload<OBJECT>::live(*this);
		if (!obj) {
			set_flag(r_valid, false);
			return;
		}
		// Starts as false and is copied out afterwards, so the caller's pointer may be null and is
		// never handed to the object.
		bool done = false;
		obj->set(p_name, p_value, &done);
		set_flag(r_valid, done);
		return;
	}
	set(Variant(String(p_name)), p_value, r_valid);
}

void Variant::list_members(List<PropertyInfo> *p_list) const {
	// Hides the enum of the same name inside this method. The tables below aren't derived from
	// get_member or set_member: a member added there has to be added here by hand, with the type
	// that reading it gives.
	struct Member {
		const char *name;
		Type type;
	};
	static const Member vector2[] = { { "x", REAL }, { "y", REAL } };
	static const Member rect2[] = { { "position", VECTOR2 }, { "size", VECTOR2 }, { "end", VECTOR2 } };
	static const Member vector3[] = { { "x", REAL }, { "y", REAL }, { "z", REAL } };
	static const Member transform2d[] = { { "x", VECTOR2 }, { "y", VECTOR2 }, { "origin", VECTOR2 } };
	static const Member plane[] = { { "normal", VECTOR3 }, { "x", REAL }, { "y", REAL }, { "z", REAL }, { "d", REAL } };
	static const Member quat[] = { { "x", REAL }, { "y", REAL }, { "z", REAL }, { "w", REAL } };
	static const Member aabb[] = { { "position", VECTOR3 }, { "size", VECTOR3 }, { "end", VECTOR3 } };
	static const Member basis[] = { { "x", VECTOR3 }, { "y", VECTOR3 }, { "z", VECTOR3 } };
	static const Member transform[] = { { "basis", BASIS }, { "origin", VECTOR3 } };
	static const Member color[] = { { "r", REAL }, { "g", REAL }, { "b", REAL }, { "a", REAL }, { "h", REAL },
		{ "s", REAL }, { "v", REAL }, { "r8", INT }, { "g8", INT }, { "b8", INT }, { "a8", INT } };

	const Member *members = nullptr;
	size_t count = 0;
	// The tables differ in length, so the chosen one is kept as a pointer and a count for the loop
	// at the end. The count is taken where the array type is still known.
	auto use = [&](const Member *p_members, size_t p_count) {
		members = p_members;
		count = p_count;
	};
	switch (get_type()) {
		case VECTOR2: use(vector2, std::size(vector2)); break;
		case RECT2: use(rect2, std::size(rect2)); break;
		case VECTOR3: use(vector3, std::size(vector3)); break;
		case TRANSFORM2D: use(transform2d, std::size(transform2d)); break;
		case PLANE: use(plane, std::size(plane)); break;
		case QUAT: use(quat, std::size(quat)); break;
		case AABB: use(aabb, std::size(aabb)); break;
		case BASIS: use(basis, std::size(basis)); break;
		case TRANSFORM: use(transform, std::size(transform)); break;
		case COLOR: use(color, std::size(color)); break;
		case OBJECT: {
			// A null or freed object adds nothing to the list.
			const Object *obj = VariantPayload<OBJECT>::live(*this);
			if (obj) {
				obj->get_property_list(p_list);
			}
			return;
		}
		case DICTIONARY: {
			List<Variant> keys;
			VariantPayload<DICTIONARY>::get(*this).get_key_list(&keys);
			for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				// Only String keys are listed, because a named access looks entries up by a String
				// key. The type given is always STRING, whatever the entry holds.
				if (E->get().get_type() == STRING) {
					p_list->push_back(PropertyInfo(STRING, VariantPayload<STRING>::get(E->get())));
				}
			}
			return;
		}
		default:
			return;
	}
	for (size_t i = 0; i < count; i++) {
		// Entries are appended in table order, and what the caller's list already held is kept.
		p_list->push_back(PropertyInfo(members[i].type, members[i].name));
	}
}
