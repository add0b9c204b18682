/*
 * Turns Variant values into a flat run of bytes and back. A value is a header word, with its kind
 * in the low byte and a form flag in bit 16, followed by a payload padded to a multiple of four.
 * The dispatching decode_variant and encode_variant handle the header, pick an overload by tag
 * type and, for containers and whole objects, recurse through a helper that raises the depth.
 * Decoding tracks its place in buf, len and r_len; encoding uses an EncodeTarget, which merely
 * measures when it has no buffer.
 */
#include "core/io/marshalls.h"

#include <cmath>

#include "core/array.h"
#include "core/class_db.h"
#include "core/object_class_gate.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/list.h"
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
#include "core/pool_vector.h"
#include "core/rid.h"

// ==== EncodedObjectAsID ====

void EncodedObjectAsID::set_object_id(ObjectID p_id) {
	id = p_id;
}

ObjectID EncodedObjectAsID::get_object_id() const {
	return id;
}

// The property refers to its setter and getter by the names bound just above it, so renaming
// either accessor means changing the string in both places.
void EncodedObjectAsID::register_methods() {
	ClassDB::bind_method("set_object_id", &EncodedObjectAsID::set_object_id);
	ClassDB::bind_method("get_object_id", &EncodedObjectAsID::get_object_id);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "object_id"), "set_object_id", "get_object_id");
}

void EncodedObjectAsID::register_class() {
	ClassDB::register_class<EncodedObjectAsID>();
}

// ==== Properties of whole objects ====

// The names of an object's stored properties, in list order; false when the list could
// not be held.
static bool list_stored_properties(const Object *p_object, Vector<StringName> &r_names) {
	// Walks the whole property list and keeps the entries flagged for storage. push_back answers
	// true when it could not add the name; the walk then stops and r_names is left holding a
	// partial list, so a caller must not use it after false.
	List<PropertyInfo> properties;
	p_object->get_property_list(&properties);
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		if (!(e->get().usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		if (r_names.push_back(StringName(e->get().name))) {
			return false;
		}
	}
	return true;
}

static Variant get_object_property(const Object *p_object, const StringName &p_name) {
	return p_object->get(p_name);
}

// A property read from outside data; a name the object does not have is ignored.
static void set_object_property(Object *p_object, const String &p_name, const Variant &p_value, bool p_allow_script) {
	// The script property never takes the ordinary path at the end: it is either dropped or handed
	// to set_script. The order of the tests matters, because a null script must be passed over
	// quietly before the warning for a real one is printed.
	if (p_name == "script") {
		if (!p_allow_script) {
			// A null script sets nothing (the object is new and has none): the engine's own
			// encoder puts one in every whole object, such as the input events of settings.
			if (p_value.get_type() == Variant::NIL) {
				return;
			}
			// A script would run code chosen by the sender.
			WARN_PRINT("Ignoring the \"script\" property of an object decoded from data that may not set scripts.");
			return;
		}
		p_object->set_script(RefPtr(p_value));
		return;
	}
	p_object->set(StringName(p_name), p_value);
}

// ==== Decoding ====

// Bit 16 of the header word: the wide form of int and float, the id form of Object.
static const uint32_t ENCODE_FLAG_64 = 1 << 16;
// Both flags can share one bit because the kind in the low byte decides which meaning applies: for
// INT and REAL it selects eight payload bytes instead of four, for OBJECT an id instead of a class
// name and properties.
static const uint32_t ENCODE_FLAG_OBJECT_AS_ID = 1 << 16;

// Reads a length word, that many UTF-8 bytes and the padding after them, then moves buf and len
// past all of it and adds the same amount to r_len when given. A length of 5 takes 4 + 5 + 3 = 12
// bytes. On failure buf, len, r_len and r_string do not reflect a finished string, so callers
// return at once.
static Error _decode_string(const uint8_t *&buf, int &len, int *r_len, String &r_string) {
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);

	int32_t strlen = int32_t(decode_uint32(buf));
	int32_t pad = 0;
	// A length that is already a multiple of four gets no padding: 8 gives 0, while 6 gives 4 - 2
	// = 2.
	if (strlen % 4) {
		pad = 4 - strlen % 4;
	}
	buf += 4;
	len -= 4;

	// Rejects a negative length, and a length so large that adding the padding would overflow an
	// int. It has to come before the next test, which computes that very sum.
	ERR_FAIL_COND_V(((int32_t)pad) < 0 || ((int32_t)strlen) < 0 || ((int32_t)strlen) > 0x7fffffff - ((int32_t)pad), ERR_FILE_EOF);
	// The padding must lie inside the buffer as well as the text, so a string whose last zeros are
	// cut off is refused.
	ERR_FAIL_COND_V(strlen < 0 || strlen + pad > len, ERR_FILE_EOF);

	String str;
	// Parsing goes into a local, so r_string keeps its old content when the bytes are refused.
	ERR_FAIL_COND_V(str.parse_utf8((const char *)buf, strlen), ERR_INVALID_DATA);
	r_string = str;

	buf += strlen + pad;
	len -= strlen + pad;
	if (r_len) {
		(*r_len) += 4 + strlen + pad;
	}
	return OK;
}

// Declared ahead of its body because containers and this function call each other: a container's
// element is a complete value with a header of its own.
static Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len, bool p_allow_objects,
		bool p_allow_script, int p_depth);

// Decodes one nested value and moves past it.
static Error decode_nested(Variant &r_value, const uint8_t *&buf, int &len, int *r_len, bool p_allow_objects,
		bool p_allow_script, int p_depth) {
	// The nested call always gets a counter of its own, even if the caller passed no r_len, since
	// used is the one thing that tells how far to move buf. This is also the place where decoding
	// depth grows by one.
	int used = 0;
	const Error err = decode_variant(r_value, buf, len, &used, p_allow_objects, p_allow_script, p_depth + 1);
	if (err != OK) {
		return err;
	}
	buf += used;
	len -= used;
	if (r_len) {
		(*r_len) += used;
	}
	return OK;
}

// Tags that pick the overload of decode_variant for one family of kinds. They are all
// named decode_variant, the name their reports carry; each family keeps its locals in a
// frame of its own, so that the frames on the path of nested containers stay small.
struct DecodePlain {};
struct DecodeObject {};
struct DecodeDictionary {};
struct DecodeArray {};

// Every kind that holds no other value.
static Error decode_variant(DecodePlain, Variant &result, uint32_t type, const uint8_t *&buf, int &len, int *r_len) {
	// The fixed-size cases leave buf and len where they are and report their size through r_len
	// alone; the parent container steps over the value by that count. A case that forgot to add
	// its size would make the next sibling start in the wrong place. NIL has no payload, so its
	// total stays at the 4 header bytes.
	switch (type & 0xFF) {
		case Variant::NIL: {
		} break;
		case Variant::BOOL: {
			ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			// The writer stores 1 or 0, but any nonzero word reads as true.
			result = decode_uint32(buf) != 0;
			if (r_len) {
				(*r_len) += 4;
			}
		} break;
		case Variant::INT: {
			if (type & ENCODE_FLAG_64) {
				ERR_FAIL_COND_V(len < 8, ERR_INVALID_DATA);
				result = int64_t(decode_uint64(buf));
				if (r_len) {
					(*r_len) += 8;
				}
			} else {
				ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
				// The cast through int32_t carries the sign into the wider type: the word
				// 0xFFFFFFFF becomes -1, not 4294967295.
				result = int64_t(int32_t(decode_uint32(buf)));
				if (r_len) {
					(*r_len) += 4;
				}
			}
		} break;
		case Variant::REAL: {
			if (type & ENCODE_FLAG_64) {
				ERR_FAIL_COND_V(len < 8, ERR_INVALID_DATA);
				result = decode_double(buf);
				if (r_len) {
					(*r_len) += 8;
				}
			} else {
				ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
				// Widening a float to double is exact, so a real that the encoder found to fit the
				// narrow form comes back as the same number.
				result = double(decode_float(buf));
				if (r_len) {
					(*r_len) += 4;
				}
			}
		} break;
		case Variant::STRING: {
			String str;
			const Error err = _decode_string(buf, len, r_len, str);
			if (err) {
				return err;
			}
			result = str;
		} break;
		case Variant::VECTOR2: {
			ERR_FAIL_COND_V(len < 4 * 2, ERR_INVALID_DATA);
			result = Vector2(decode_float(&buf[0]), decode_float(&buf[4]));
			if (r_len) {
				(*r_len) += 4 * 2;
			}
		} break;
		case Variant::RECT2: {
			ERR_FAIL_COND_V(len < 4 * 4, ERR_INVALID_DATA);
			result = Rect2(decode_float(&buf[0]), decode_float(&buf[4]), decode_float(&buf[8]), decode_float(&buf[12]));
			if (r_len) {
				(*r_len) += 4 * 4;
			}
		} break;
		case Variant::VECTOR3: {
			ERR_FAIL_COND_V(len < 4 * 3, ERR_INVALID_DATA);
			result = Vector3(decode_float(&buf[0]), decode_float(&buf[4]), decode_float(&buf[8]));
			if (r_len) {
				(*r_len) += 4 * 3;
			}
		} break;
		case Variant::TRANSFORM2D: {
			ERR_FAIL_COND_V(len < 4 * 6, ERR_INVALID_DATA);
			Transform2D val;
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 2; j++) {
					// Floats are stored element by element, two for each of three columns of the
					// index i. The last one, i = 2 and j = 1, sits at (2 * 2 + 1) * 4 = 20, which
					// ends exactly at the 24 bytes tested above.
					val.elements[i][j] = decode_float(&buf[(i * 2 + j) * 4]);
				}
			}
			result = val;
			if (r_len) {
				(*r_len) += 4 * 6;
			}
		} break;
		case Variant::PLANE: {
			ERR_FAIL_COND_V(len < 4 * 4, ERR_INVALID_DATA);
			result = Plane(decode_float(&buf[0]), decode_float(&buf[4]), decode_float(&buf[8]), decode_float(&buf[12]));
			if (r_len) {
				(*r_len) += 4 * 4;
			}
		} break;
		case Variant::QUAT: {
			ERR_FAIL_COND_V(len < 4 * 4, ERR_INVALID_DATA);
			result = Quat(decode_float(&buf[0]), decode_float(&buf[4]), decode_float(&buf[8]), decode_float(&buf[12]));
			if (r_len) {
				(*r_len) += 4 * 4;
			}
		} break;
		case Variant::AABB: {
			ERR_FAIL_COND_V(len < 4 * 6, ERR_INVALID_DATA);
			// Position comes first and size second, in the order the encoder writes them.
			result = AABB(Vector3(decode_float(&buf[0]), decode_float(&buf[4]), decode_float(&buf[8])),
					Vector3(decode_float(&buf[12]), decode_float(&buf[16]), decode_float(&buf[20])));
			if (r_len) {
				(*r_len) += 4 * 6;
			}
		} break;
		case Variant::BASIS: {
			ERR_FAIL_COND_V(len < 4 * 9, ERR_INVALID_DATA);
			Basis val;
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					val.elements[i][j] = decode_float(&buf[(i * 3 + j) * 4]);
				}
			}
			result = val;
			if (r_len) {
				(*r_len) += 4 * 9;
			}
		} break;
		case Variant::TRANSFORM: {
			ERR_FAIL_COND_V(len < 4 * 12, ERR_INVALID_DATA);
			Transform val;
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					val.basis.elements[i][j] = decode_float(&buf[(i * 3 + j) * 4]);
				}
			}
			// The nine basis floats fill bytes 0 to 35, so the origin starts at 36 and ends at 48,
			// the size tested at the top of the case.
			val.origin = Vector3(decode_float(&buf[36]), decode_float(&buf[40]), decode_float(&buf[44]));
			result = val;
			if (r_len) {
				(*r_len) += 4 * 12;
			}
		} break;
		case Variant::COLOR: {
			ERR_FAIL_COND_V(len < 4 * 4, ERR_INVALID_DATA);
			result = Color(decode_float(&buf[0]), decode_float(&buf[4]), decode_float(&buf[8]), decode_float(&buf[12]));
			if (r_len) {
				(*r_len) += 4 * 4;
			}
		} break;
		case Variant::NODE_PATH: {
			ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const uint32_t strlen = decode_uint32(buf);
			// The high bit is a marker that the encoder sets on the name count. A word without it
			// is refused, and the count itself is the remaining 31 bits.
			if (!(strlen & 0x80000000)) {
				ERR_FAIL_V(ERR_INVALID_DATA);
			}
			ERR_FAIL_COND_V(len < 12, ERR_INVALID_DATA);
			// Both counts are held in 64 bits, so that adding them, plus the extra one below,
			// cannot wrap.
			const int64_t namecount = strlen & 0x7FFFFFFF;
			int64_t subnamecount = decode_uint32(buf + 4);
			const uint32_t flags = decode_uint32(buf + 8);
			// With flag 2 the stored count leaves one trailing name out: a stored subname count of
			// 1 then means two strings after the path names. The encoder here sets no such flag.
			if (flags & 2) {
				subnamecount++; // An older writer kept the property name apart.
			}
			buf += 12;
			len -= 12;
			if (r_len) {
				(*r_len) += 12;
			}
			// Each name takes at least its length word.
			const int64_t total = namecount + subnamecount;
			// A count that the remaining bytes cannot fill is refused before the first name is
			// read. With 20 bytes left, at most 5 names pass.
			ERR_FAIL_COND_V(total > len / 4, ERR_INVALID_DATA);

			Vector<StringName> names;
			Vector<StringName> subnames;
			for (int64_t i = 0; i < total; i++) {
				String str;
				const Error err = _decode_string(buf, len, r_len, str);
				if (err) {
					return err;
				}
				// Path names and subnames lie in one run; the first namecount strings are path
				// names and the rest are subnames.
				if (i < namecount) {
					names.push_back(StringName(str));
				} else {
					subnames.push_back(StringName(str));
				}
			}
			if (total == 0 && (flags & 1)) {
				// The root "/" has no names; the constructor from names would give the empty path.
				result = NodePath("/");
			} else {
				result = NodePath(names, subnames, flags & 1);
			}
		} break;
		case Variant::_RID: {
			// An RID has no payload and comes back empty, whatever it was when encoded.
			result = RID();
		} break;
		case Variant::POOL_BYTE_ARRAY: {
			ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = int32_t(decode_uint32(buf));
			buf += 4;
			len -= 4;
			// The raw count is compared first, so that a negative or oversized one is gone before
			// the padding is added to it.
			ERR_FAIL_COND_V(count < 0 || count > len, ERR_INVALID_DATA);
			// The padding the writer adds is part of the value: a reader that steps past
			// it must find it inside the buffer.
			const int32_t pad = count % 4 ? 4 - count % 4 : 0;
			ERR_FAIL_COND_V(count + pad > len, ERR_INVALID_DATA);

			PoolVector<uint8_t> data;
			// An empty array skips resize and write access altogether and is returned as it was
			// constructed.
			if (count) {
				// Allocation comes after the length tests, so the size asked for is bounded by the
				// bytes that are really present.
				ERR_FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<uint8_t>::Write w = data.write();
				memcpy(w.ptr(), buf, count);
			}
			result = data;
			if (r_len) {
				(*r_len) += 4 + count + pad;
			}
		} break;
		case Variant::POOL_INT_ARRAY: {
			ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = int32_t(decode_uint32(buf));
			buf += 4;
			len -= 4;
			// Limits the count to 0x7fffffff / 4 = 536870911, so the product in the next test
			// cannot overflow. Without it a count of 0x40000000 times 4 could wrap to 0 and pass
			// as fitting.
			ERR_FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4), ERR_INVALID_DATA);
			ERR_FAIL_COND_V(count < 0 || count * 4 > len, ERR_INVALID_DATA);

			PoolVector<int> data;
			if (count) {
				ERR_FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<int>::Write w = data.write();
				for (int32_t i = 0; i < count; i++) {
					w[i] = int32_t(decode_uint32(&buf[i * 4]));
				}
			}
			result = data;
			if (r_len) {
				(*r_len) += 4 + count * 4;
			}
		} break;
		case Variant::POOL_REAL_ARRAY: {
			ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = int32_t(decode_uint32(buf));
			buf += 4;
			len -= 4;
			// The same overflow guard as for integers must precede the multiplication below, since
			// an element here also takes 4 bytes.
			ERR_FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4), ERR_INVALID_DATA);
			ERR_FAIL_COND_V(count < 0 || count * 4 > len, ERR_INVALID_DATA);

			PoolVector<float> data;
			if (count) {
				ERR_FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<float>::Write w = data.write();
				for (int32_t i = 0; i < count; i++) {
					w[i] = decode_float(&buf[i * 4]);
				}
			}
			result = data;
			if (r_len) {
				(*r_len) += 4 + count * 4;
			}
		} break;
		case Variant::POOL_STRING_ARRAY: {
			ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = int32_t(decode_uint32(buf));
			buf += 4;
			len -= 4;
			// The count word is added to r_len here, not at the end, because _decode_string adds
			// the size of each element itself.
			if (r_len) {
				(*r_len) += 4;
			}
			PoolVector<String> strings;
			if (count > 0) {
				// Each element takes at least its length word; the array is sized once.
				ERR_FAIL_COND_V(count > len / 4, ERR_INVALID_DATA);
				// With the count held to a quarter of the remaining bytes, this allocates no more
				// strings than there could be length words for.
				ERR_FAIL_COND_V(strings.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<String>::Write w = strings.write();
				for (int32_t i = 0; i < count; i++) {
					String str;
					const Error err = _decode_string(buf, len, r_len, str);
					if (err) {
						return err;
					}
					w[i] = str;
				}
			}
			result = strings;
		} break;
		case Variant::POOL_VECTOR2_ARRAY: {
			ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = int32_t(decode_uint32(buf));
			buf += 4;
			len -= 4;
			// With 8 bytes an element, the largest count that passes is 0x7fffffff / 8 =
			// 268435455; the size test after it relies on that.
			ERR_FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)4 * 2) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 2), ERR_INVALID_DATA);
			ERR_FAIL_COND_V(count < 0 || count * 4 * 2 > len, ERR_INVALID_DATA);

			PoolVector<Vector2> data;
			if (count) {
				ERR_FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<Vector2>::Write w = data.write();
				for (int32_t i = 0; i < count; i++) {
					w[i] = Vector2(decode_float(&buf[i * 8]), decode_float(&buf[i * 8 + 4]));
				}
			}
			result = data;
			if (r_len) {
				(*r_len) += 4 + count * 4 * 2;
			}
		} break;
		case Variant::POOL_VECTOR3_ARRAY: {
			ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = int32_t(decode_uint32(buf));
			buf += 4;
			len -= 4;
			// An element takes 12 bytes, so counts above 0x7fffffff / 12 = 178956970 are refused
			// before they are multiplied.
			ERR_FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)4 * 3) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 3), ERR_INVALID_DATA);
			ERR_FAIL_COND_V(count < 0 || count * 4 * 3 > len, ERR_INVALID_DATA);

			PoolVector<Vector3> data;
			if (count) {
				ERR_FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<Vector3>::Write w = data.write();
				for (int32_t i = 0; i < count; i++) {
					// Component offsets step by 12: element 2 starts at byte 24, with y at 28 and
					// z at 32.
					w[i] = Vector3(decode_float(&buf[i * 12]), decode_float(&buf[i * 12 + 4]), decode_float(&buf[i * 12 + 8]));
				}
			}
			result = data;
			if (r_len) {
				(*r_len) += 4 + count * 4 * 3;
			}
		} break;
		case Variant::POOL_COLOR_ARRAY: {
			ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
			const int32_t count = int32_t(decode_uint32(buf));
			buf += 4;
			len -= 4;
			// An element takes four floats, 16 bytes, which caps the count at 0x7fffffff / 16 =
			// 134217727.
			ERR_FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)4 * 4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 4), ERR_INVALID_DATA);
			ERR_FAIL_COND_V(count < 0 || count * 4 * 4 > len, ERR_INVALID_DATA);

			PoolVector<Color> data;
			if (count) {
				ERR_FAIL_COND_V(data.resize(count) != OK, ERR_OUT_OF_MEMORY);
				PoolVector<Color>::Write w = data.write();
				for (int32_t i = 0; i < count; i++) {
					w[i] = Color(decode_float(&buf[i * 16]), decode_float(&buf[i * 16 + 4]), decode_float(&buf[i * 16 + 8]),
							decode_float(&buf[i * 16 + 12]));
				}
			}
			result = data;
			if (r_len) {
				(*r_len) += 4 + count * 4 * 4;
			}
		} break;
		default: {
			// Containers and objects are dispatched elsewhere, and kinds from VARIANT_MAX up are
			// refused by the caller, so this is reached just by a kind in range that has no case
			// here.
			ERR_FAIL_V(ERR_BUG);
		}
	}
	return OK;
}

// Reads either form of an object. The header flag is tested before p_allow_objects, so the id form
// is accepted even where whole objects are not. The whole form is a class name, a property count,
// and then a name and a nested value for each property.
static Error decode_variant(DecodeObject, Variant &result, uint32_t type, const uint8_t *&buf, int &len, int *r_len,
		bool p_allow_objects, bool p_allow_script, int p_depth) {
	if (type & ENCODE_FLAG_OBJECT_AS_ID) {
		// An id is only a number: it is handed over as such, never looked up here.
		ERR_FAIL_COND_V(len < 8, ERR_INVALID_DATA);
		const ObjectID val = decode_uint64(buf);
		if (r_len) {
			(*r_len) += 8;
		}
		// Id 0 stands for no object, which is also what the encoder writes for an object that is
		// gone.
		if (val == 0) {
			result = (Object *)nullptr;
		} else {
			// The receiver gets a wrapper around the number, not the object itself, and has to ask
			// it for get_object_id.
			Ref<EncodedObjectAsID> obj_as_id;
			obj_as_id.create_new();
			obj_as_id->set_object_id(val);
			result = obj_as_id;
		}
	} else {
		ERR_FAIL_COND_V(!p_allow_objects, ERR_UNAUTHORIZED);

		String str;
		Error err = _decode_string(buf, len, r_len, str);
		if (err) {
			return err;
		}
		// An empty class name is the whole form of a null object. No property count follows it,
		// matching the encoder, which writes a single zero word.
		if (str.empty()) {
			result = (Object *)nullptr;
			return OK;
		}

		// The gate is asked before instance is called, because creating the object would already
		// run its class's code.
		ERR_FAIL_COND_V(!ObjectClassGate::allows(StringName(str)), ERR_UNAUTHORIZED);
		Object *obj = ClassDB::instance(StringName(str));
		ERR_FAIL_COND_V(!obj, ERR_UNAVAILABLE);
		// Until the object is handed over in the value, a failure frees it.
		Reference *counted = Object::cast_to<Reference>(obj);
		// A reference-counted object is held by ref from here on, so an early return drops it
		// through its count. The owner below then gets null; if it held the object too, both would
		// try to free it.
		Ref<Reference> ref;
		if (counted) {
			ref = Ref<Reference>(counted);
		}
		struct Owner {
			Object *obj;
			~Owner() {
				if (obj) {
					free_object(obj);
				}
			}
		} owner{ counted ? nullptr : obj };

		ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
		const int32_t count = int32_t(decode_uint32(buf));
		buf += 4;
		len -= 4;
		if (r_len) {
			(*r_len) += 4;
		}

		// The count is not compared with the bytes left: when it is too large, the loop ends in an
		// error at the first name whose length word is missing.
		for (int i = 0; i < count; i++) {
			str = String();
			err = _decode_string(buf, len, r_len, str);
			if (err) {
				return err;
			}
			Variant value;
			err = decode_nested(value, buf, len, r_len, p_allow_objects, p_allow_script, p_depth);
			if (err) {
				return err;
			}
			// Properties are applied one at a time in stored order, so when a later one fails, the
			// object that is discarded has already received the earlier ones.
			set_object_property(obj, str, value, p_allow_script);
		}

		if (counted) {
			result = ref;
		} else {
			// Clearing the pointer disarms the destructor; otherwise the object would be freed on
			// return while the result still points to it.
			owner.obj = nullptr; // The receiver of the value owns it now.
			result = obj;
		}
	}
	return OK;
}

static Error decode_variant(DecodeDictionary, Variant &result, const uint8_t *&buf, int &len, int *r_len,
		bool p_allow_objects, bool p_allow_script, int p_depth) {
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	// The top bit is masked off, which keeps the count from being negative: 0x80000002 is read as
	// 2 entries.
	const int count = int(decode_uint32(buf) & 0x7FFFFFFF);
	buf += 4;
	len -= 4;
	if (r_len) {
		(*r_len) += 4;
	}

	Dictionary d;
	// Each round consumes two complete values, key then value. An oversized count fails as soon as
	// a header is missing, since a nested value needs at least 4 bytes.
	for (int i = 0; i < count; i++) {
		Variant key, value;
		Error err = decode_nested(key, buf, len, r_len, p_allow_objects, p_allow_script, p_depth);
		ERR_FAIL_COND_V(err != OK, err);
		err = decode_nested(value, buf, len, r_len, p_allow_objects, p_allow_script, p_depth);
		ERR_FAIL_COND_V(err != OK, err);
		// A key that occurs twice in the data keeps the value read last.
		d[key] = value;
	}
	result = d;
	return OK;
}

static Error decode_variant(DecodeArray, Variant &result, const uint8_t *&buf, int &len, int *r_len,
		bool p_allow_objects, bool p_allow_script, int p_depth) {
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	const int count = int(decode_uint32(buf) & 0x7FFFFFFF);
	buf += 4;
	len -= 4;
	if (r_len) {
		(*r_len) += 4;
	}

	// The array grows with the values actually decoded, and is not sized from the count, which has
	// not been compared with the data at this point.
	Array varr;
	for (int i = 0; i < count; i++) {
		Variant v;
		const Error err = decode_nested(v, buf, len, r_len, p_allow_objects, p_allow_script, p_depth);
		ERR_FAIL_COND_V(err != OK, err);
		varr.push_back(v);
	}
	result = varr;
	return OK;
}

// Decodes one value from its header on. buf and len are local copies, so the caller learns the
// size used through r_len alone. r_variant is assigned at the very end and stays untouched on
// failure.
static Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len, bool p_allow_objects,
		bool p_allow_script, int p_depth) {
	const uint8_t *buf = p_buffer;
	int len = p_len;

	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	// The header must be checked against VARIANT_MAX before the dispatch. Its low byte is the
	// kind; the whole word is passed on because bit 16 still matters to numbers and objects.
	const uint32_t type = decode_uint32(buf);
	ERR_FAIL_COND_V((type & 0xFF) >= Variant::VARIANT_MAX, ERR_INVALID_DATA);
	// Outside bytes must not exhaust the stack.
	ERR_FAIL_COND_V(p_depth > ENCODE_MAX_NESTING_DEPTH, ERR_INVALID_DATA);

	buf += 4;
	len -= 4;
	// This sets the count, where the cases below add to it, so whatever the caller had in r_len is
	// replaced. It is not written when one of the tests above fails.
	if (r_len) {
		*r_len = 4;
	}

	Variant result;
	Error err;
	switch (type & 0xFF) {
		case Variant::OBJECT: {
			err = decode_variant(DecodeObject(), result, type, buf, len, r_len, p_allow_objects, p_allow_script, p_depth);
		} break;
		case Variant::DICTIONARY: {
			err = decode_variant(DecodeDictionary(), result, buf, len, r_len, p_allow_objects, p_allow_script, p_depth);
		} break;
		case Variant::ARRAY: {
			err = decode_variant(DecodeArray(), result, buf, len, r_len, p_allow_objects, p_allow_script, p_depth);
		} break;
		default: {
			err = decode_variant(DecodePlain(), result, type, buf, len, r_len);
		} break;
	}
	if (err != OK) {
		return err;
	}
	r_variant = result;
	return OK;
}

// The entry point starts at depth 0, so the outermost value is not counted as nested, and a value
// exactly ENCODE_MAX_NESTING_DEPTH levels down is still read.
Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len, bool p_allow_objects, bool p_allow_script) {
	return decode_variant(r_variant, p_buffer, p_len, r_len, p_allow_objects, p_allow_script, 0);
}

// ==== Encoding ====

namespace {

// The output of one value: a bounded window of the caller's buffer, or none at all in
// length mode. Lengths are counted in 64 bits so that a huge value is refused instead of
// wrapping the count.
struct EncodeTarget {
	uint8_t *buf = nullptr; // null: measure only
	int64_t capacity = 0;
	int64_t len = 0;

	// Room for p_bytes more at the current end, or false (in write mode only).
	bool reserve(int64_t p_bytes) const {
		// Measuring always has room, so the same encoding code runs in both modes and an error for
		// a small buffer can come up just when writing.
		return !buf || len + p_bytes <= capacity;
	}
	uint8_t *at() const { return buf + len; }
};

} // namespace

// Returns from the function that uses it. It must come before the put functions, which write
// without testing the capacity themselves.
#define ENCODE_RESERVE(m_target, m_bytes) \
	ERR_FAIL_COND_V_MSG(!(m_target).reserve(m_bytes), ERR_INVALID_PARAMETER, "The buffer is too small for the encoded value.")

// Like the other put functions, it advances len in both modes but touches memory in write mode
// alone; that is how a measuring pass arrives at the same length as a writing pass.
static void put_uint32(EncodeTarget &r_target, uint32_t p_value) {
	if (r_target.buf) {
		encode_uint32(p_value, r_target.at());
	}
	r_target.len += 4;
}

static void put_uint64(EncodeTarget &r_target, uint64_t p_value) {
	if (r_target.buf) {
		encode_uint64(p_value, r_target.at());
	}
	r_target.len += 8;
}

static void put_float(EncodeTarget &r_target, float p_value) {
	if (r_target.buf) {
		encode_float(p_value, r_target.at());
	}
	r_target.len += 4;
}

static void put_zeros(EncodeTarget &r_target, int p_count) {
	if (r_target.buf) {
		memset(r_target.at(), 0, p_count);
	}
	r_target.len += p_count;
}

// A pooled array of float-component values: the count, then each element's components.
// Without a buffer only the length is counted.
template <class T, int COMPONENTS, class PutComponents>
static Error put_float_components(EncodeTarget &r_target, const PoolVector<T> &p_data, PutComponents p_put) {
	const int count = p_data.size();
	// Room for the entire array is tested once, so the loop needs no test of its own. Three
	// Vector3 values need 4 + 3 * 4 * 3 = 40 bytes.
	ENCODE_RESERVE(r_target, 4 + int64_t(count) * 4 * COMPONENTS);
	put_uint32(r_target, uint32_t(count));
	if (r_target.buf) {
		typename PoolVector<T>::Read r = p_data.read();
		for (int i = 0; i < count; i++) {
			// p_put has to write exactly COMPONENTS floats; otherwise the written length would
			// differ from the one reserved here and counted when measuring.
			p_put(r[i]);
		}
	} else {
		r_target.len += int64_t(count) * 4 * COMPONENTS;
	}
	return OK;
}

// Bytes missing to the next multiple of four: 5 gives 3, and 8 gives 0 rather than 4.
static int pad_of(int64_t p_len) {
	return p_len % 4 ? int(4 - p_len % 4) : 0;
}

// A string field: length, UTF-8 bytes, zeros to a multiple of 4. p_terminated adds one
// zero byte counted in the length, as pooled string elements are written.
static Error put_string(EncodeTarget &r_target, const String &p_string, bool p_terminated) {
	// The length word counts the UTF-8 bytes, not the characters, plus the terminator if there is
	// one. "abcd" is stored as length 4 and 4 bytes, 8 in all; terminated it becomes length 5, 5
	// bytes and 3 zeros, 12 in all.
	const ByteString utf8 = p_string.utf8();
	const int64_t bytes = utf8.length();
	const int64_t stored = bytes + (p_terminated ? 1 : 0);
	const int pad = pad_of(stored);
	// The margin of 8 covers the length word and up to 3 bytes of padding, so the size of the
	// whole field still fits an int.
	ERR_FAIL_COND_V(stored > 0x7fffffff - 8, ERR_INVALID_DATA);
	if (!r_target.reserve(4 + stored + pad)) {
		ERR_FAIL_V_MSG(ERR_INVALID_PARAMETER, "The buffer is too small for the encoded value.");
	}
	put_uint32(r_target, uint32_t(stored));
	if (r_target.buf) {
		memcpy(r_target.at(), utf8.get_data(), bytes);
	}
	r_target.len += bytes;
	// Terminator and padding are both zero bytes, so one call writes them together.
	put_zeros(r_target, int(stored - bytes) + pad);
	return OK;
}

static Error encode_variant(const Variant &p_variant, EncodeTarget &r_target, bool p_full_objects, int p_depth);

// Encodes a nested value at the end of r_target and checks its alignment. (Named like
// the public function, which its reports name.)
static Error encode_variant(EncodeTarget &r_target, const Variant &p_variant, bool p_full_objects, int p_depth) {
	// The nested value gets its own target, whose len starts at 0 and whose window is the room
	// left in the parent. With no buffer in the parent it stays in measuring mode.
	EncodeTarget nested;
	if (r_target.buf) {
		nested.buf = r_target.at();
		nested.capacity = r_target.capacity - r_target.len;
	}
	// This overload takes the target first, while the one called here takes the variant first.
	// Containers must use the target-first form: it is what raises the depth and moves the
	// parent's len forward.
	const Error err = encode_variant(p_variant, nested, p_full_objects, p_depth + 1);
	if (err != OK) {
		return err;
	}
	const int64_t len = nested.len;
	// All fields are padded to four bytes, and readers rely on it to find the next value, so an
	// odd length here means that a case below miscounted.
	ERR_FAIL_COND_V(len % 4, ERR_BUG);
	r_target.len += len;
	return OK;
}

// Tags that pick the overload of encode_variant for one family of kinds, as for the
// decoder: the frames on the path of nested containers stay small.
struct EncodePlain {};
struct EncodeObject {};
struct EncodeDictionary {};
struct EncodeArray {};

// The body of every kind that holds no other value.
static Error encode_variant(EncodePlain, const Variant &p_variant, EncodeTarget &r_target, uint32_t flags) {
	switch (p_variant.get_type()) {
		case Variant::NIL:
		case Variant::_RID: {
		} break;
		case Variant::BOOL: {
			ENCODE_RESERVE(r_target, 4);
			put_uint32(r_target, p_variant.truth_value() ? 1 : 0);
		} break;
		case Variant::INT: {
			const int64_t val = p_variant;
			if (flags & ENCODE_FLAG_64) {
				ENCODE_RESERVE(r_target, 8);
				put_uint64(r_target, uint64_t(val));
			} else {
				ENCODE_RESERVE(r_target, 4);
				put_uint32(r_target, uint32_t(int32_t(val)));
			}
		} break;
		case Variant::REAL: {
			const double d = p_variant;
			if (flags & ENCODE_FLAG_64) {
				ENCODE_RESERVE(r_target, 8);
				uint64_t bits;
				// The bit pattern is copied as it is, with no numeric conversion, and then stored
				// like any 64-bit word.
				memcpy(&bits, &d, sizeof(bits));
				put_uint64(r_target, bits);
			} else {
				ENCODE_RESERVE(r_target, 4);
				put_float(r_target, float(d));
			}
		} break;
		case Variant::STRING: {
			const Error err = put_string(r_target, p_variant, false);
			if (err != OK) {
				return err;
			}
		} break;
		case Variant::VECTOR2: {
			const Vector2 v = p_variant;
			ENCODE_RESERVE(r_target, 4 * 2);
			put_float(r_target, v.x);
			put_float(r_target, v.y);
		} break;
		case Variant::RECT2: {
			const Rect2 r = p_variant;
			ENCODE_RESERVE(r_target, 4 * 4);
			put_float(r_target, r.position.x);
			put_float(r_target, r.position.y);
			put_float(r_target, r.size.x);
			put_float(r_target, r.size.y);
		} break;
		case Variant::VECTOR3: {
			const Vector3 v = p_variant;
			ENCODE_RESERVE(r_target, 4 * 3);
			put_float(r_target, v.x);
			put_float(r_target, v.y);
			put_float(r_target, v.z);
		} break;
		case Variant::TRANSFORM2D: {
			const Transform2D m = p_variant;
			ENCODE_RESERVE(r_target, 4 * 6);
			// Same order as the decoder's index (i * 2 + j) * 4: x and y of element 0, then of 1,
			// then of 2.
			for (int i = 0; i < 3; i++) {
				put_float(r_target, m.elements[i].x);
				put_float(r_target, m.elements[i].y);
			}
		} break;
		case Variant::PLANE: {
			const Plane p = p_variant;
			ENCODE_RESERVE(r_target, 4 * 4);
			put_float(r_target, p.normal.x);
			put_float(r_target, p.normal.y);
			put_float(r_target, p.normal.z);
			put_float(r_target, p.d);
		} break;
		case Variant::QUAT: {
			const Quat q = p_variant;
			ENCODE_RESERVE(r_target, 4 * 4);
			put_float(r_target, q.x);
			put_float(r_target, q.y);
			put_float(r_target, q.z);
			put_float(r_target, q.w);
		} break;
		case Variant::AABB: {
			const AABB b = p_variant;
			ENCODE_RESERVE(r_target, 4 * 6);
			put_float(r_target, b.position.x);
			put_float(r_target, b.position.y);
			put_float(r_target, b.position.z);
			put_float(r_target, b.size.x);
			put_float(r_target, b.size.y);
			put_float(r_target, b.size.z);
		} break;
		case Variant::BASIS: {
			const Basis b = p_variant;
			ENCODE_RESERVE(r_target, 4 * 9);
			for (int i = 0; i < 3; i++) {
				put_float(r_target, b.elements[i].x);
				put_float(r_target, b.elements[i].y);
				put_float(r_target, b.elements[i].z);
			}
		} break;
		case Variant::TRANSFORM: {
			const Transform t = p_variant;
			ENCODE_RESERVE(r_target, 4 * 12);
			for (int i = 0; i < 3; i++) {
				put_float(r_target, t.basis.elements[i].x);
				put_float(r_target, t.basis.elements[i].y);
				put_float(r_target, t.basis.elements[i].z);
			}
			put_float(r_target, t.origin.x);
			put_float(r_target, t.origin.y);
			put_float(r_target, t.origin.z);
		} break;
		case Variant::COLOR: {
			const Color c = p_variant;
			ENCODE_RESERVE(r_target, 4 * 4);
			put_float(r_target, c.r);
			put_float(r_target, c.g);
			put_float(r_target, c.b);
			put_float(r_target, c.a);
		} break;
		case Variant::NODE_PATH: {
			const NodePath np = p_variant;
			const int names = np.get_name_count();
			const int subnames = np.get_subname_count();
			ENCODE_RESERVE(r_target, 12);
			// The high bit is the marker without which the decoder refuses the path. An absolute
			// path with no names, the root, is written as zero counts with flag 1, which the
			// decoder turns back into "/".
			put_uint32(r_target, uint32_t(names) | 0x80000000);
			put_uint32(r_target, uint32_t(subnames));
			put_uint32(r_target, np.is_absolute() ? 1 : 0);
			// The 12 bytes reserved above cover the three words; put_string reserves room for each
			// name as it goes.
			for (int i = 0; i < names + subnames; i++) {
				const String name = i < names ? String(np.get_name(i)) : String(np.get_subname(i - names));
				const Error err = put_string(r_target, name, false);
				if (err != OK) {
					return err;
				}
			}
		} break;
		case Variant::POOL_BYTE_ARRAY: {
			const PoolVector<uint8_t> data = p_variant;
			const int count = data.size();
			const int pad = pad_of(count);
			ENCODE_RESERVE(r_target, int64_t(4) + count + pad);
			put_uint32(r_target, uint32_t(count));
			if (r_target.buf && count) {
				PoolVector<uint8_t>::Read r = data.read();
				memcpy(r_target.at(), r.ptr(), count);
			}
			// The length grows outside the test, so measuring counts the bytes too. Five bytes
			// make 4 + 5 + 3 = 12 with the count word and the padding.
			r_target.len += count;
			put_zeros(r_target, pad);
		} break;
		case Variant::POOL_INT_ARRAY: {
			const PoolVector<int> data = p_variant;
			const int count = data.size();
			ENCODE_RESERVE(r_target, 4 + int64_t(count) * 4);
			put_uint32(r_target, uint32_t(count));
			if (r_target.buf) {
				PoolVector<int>::Read r = data.read();
				for (int i = 0; i < count; i++) {
					put_uint32(r_target, uint32_t(r[i]));
				}
			} else {
				// Added just when measuring: in the other branch put_uint32 has already moved len
				// for each element, and adding here as well would count them twice.
				r_target.len += int64_t(count) * 4;
			}
		} break;
		case Variant::POOL_REAL_ARRAY: {
			const PoolVector<float> data = p_variant;
			const int count = data.size();
			ENCODE_RESERVE(r_target, 4 + int64_t(count) * 4);
			put_uint32(r_target, uint32_t(count));
			if (r_target.buf) {
				PoolVector<float>::Read r = data.read();
				for (int i = 0; i < count; i++) {
					put_float(r_target, r[i]);
				}
			} else {
				r_target.len += int64_t(count) * 4;
			}
		} break;
		case Variant::POOL_STRING_ARRAY: {
			const PoolVector<String> data = p_variant;
			const int count = data.size();
			ENCODE_RESERVE(r_target, 4);
			put_uint32(r_target, uint32_t(count));
			// Unlike the numeric arrays, this one is read even when measuring, since the size of
			// each element depends on its text.
			PoolVector<String>::Read r = data.read();
			for (int i = 0; i < count; i++) {
				const Error err = put_string(r_target, r[i], true);
				if (err != OK) {
					return err;
				}
			}
		} break;
		case Variant::POOL_VECTOR2_ARRAY: {
			return put_float_components<Vector2, 2>(r_target, p_variant, [&](const Vector2 &p_v) {
				put_float(r_target, p_v.x);
				put_float(r_target, p_v.y);
			});
		}
		case Variant::POOL_VECTOR3_ARRAY: {
			return put_float_components<Vector3, 3>(r_target, p_variant, [&](const Vector3 &p_v) {
				put_float(r_target, p_v.x);
				put_float(r_target, p_v.y);
				put_float(r_target, p_v.z);
			});
		}
		case Variant::POOL_COLOR_ARRAY: {
			return put_float_components<Color, 4>(r_target, p_variant, [&](const Color &p_c) {
				put_float(r_target, p_c.r);
				put_float(r_target, p_c.g);
				put_float(r_target, p_c.b);
				put_float(r_target, p_c.a);
			});
		}
		default: {
			ERR_FAIL_V(ERR_BUG);
		}
	}
	return OK;
}

// Writes the form that the header flag announced: the instance id in 8 bytes, or the class name,
// the property count and the name and value pairs. The dispatcher sets that flag from the same
// p_full_objects, so the two must stay in step.
static Error encode_variant(EncodeObject, const Variant &p_variant, EncodeTarget &r_target, bool p_full_objects, int p_depth) {
	Object *obj = p_variant.get_validated_object();
	if (!p_full_objects) {
		// A freed object goes out as no object.
		ENCODE_RESERVE(r_target, 8);
		put_uint64(r_target, obj ? uint64_t(obj->get_instance_id()) : 0);
		return OK;
	}
	if (!obj) {
		ENCODE_RESERVE(r_target, 4);
		// A zero word reads back as an empty class name, which the decoder takes for a null
		// object; nothing may follow it.
		put_uint32(r_target, 0);
		return OK;
	}
	// The names are collected before anything is written, because the count goes out ahead of the
	// pairs and has to match them.
	Vector<StringName> names;
	ERR_FAIL_COND_V_MSG(!list_stored_properties(obj, names), ERR_OUT_OF_MEMORY,
			"Out of memory while listing the properties of an object to encode.");
	Error err = put_string(r_target, obj->get_class(), false);
	if (err != OK) {
		return err;
	}
	ENCODE_RESERVE(r_target, 4);
	put_uint32(r_target, uint32_t(names.size()));
	for (int i = 0; i < names.size(); i++) {
		err = put_string(r_target, names[i], false);
		if (err != OK) {
			return err;
		}
		err = encode_variant(r_target, get_object_property(obj, names[i]), p_full_objects, p_depth);
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

static Error encode_variant(EncodeDictionary, const Variant &p_variant, EncodeTarget &r_target, bool p_full_objects, int p_depth) {
	const Dictionary d = p_variant;
	// Keys and values are taken side by side in the dictionary's order, so a key
	// whose hash has changed since it went in (a container changed after it was
	// inserted) still goes out with its own value instead of being lost.
	const Array keys = d.keys();
	const Array values = d.values();
	const int count = keys.size();
	// The count is the number of pairs, so twice as many nested values follow.
	ENCODE_RESERVE(r_target, 4);
	put_uint32(r_target, uint32_t(count));
	for (int i = 0; i < count; i++) {
		Error err = encode_variant(r_target, keys[i], p_full_objects, p_depth);
		if (err != OK) {
			return err;
		}
		err = encode_variant(r_target, values[i], p_full_objects, p_depth);
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

// Writes the count and then each element as a full value with its own header: an array of 1 and
// true takes 4 + 4 + 8 + 8 = 24 bytes with the array's header.
static Error encode_variant(EncodeArray, const Variant &p_variant, EncodeTarget &r_target, bool p_full_objects, int p_depth) {
	const Array a = p_variant;
	const int count = a.size();
	ENCODE_RESERVE(r_target, 4);
	put_uint32(r_target, uint32_t(count));
	for (int i = 0; i < count; i++) {
		const Error err = encode_variant(r_target, a[i], p_full_objects, p_depth);
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

static Error encode_variant(const Variant &p_variant, EncodeTarget &r_target, bool p_full_objects, int p_depth) {
	// A value that holds itself has no finite encoding; a limit on nesting stops it too.
	ERR_FAIL_COND_V(p_depth > ENCODE_MAX_NESTING_DEPTH, ERR_INVALID_DATA);

	const int type = p_variant.get_type();
	if (type < 0 || type >= Variant::VARIANT_MAX) {
		ERR_FAIL_V(ERR_BUG);
	}

	uint32_t flags = 0;
	switch (type) {
		case Variant::INT: {
			const int64_t val = p_variant;
			// Both limits of the 32-bit range still use the narrow form: 2147483647 takes 8 bytes
			// with its header, 2147483648 takes 12.
			if (val > int64_t(INT32_MAX) || val < int64_t(INT32_MIN)) {
				flags |= ENCODE_FLAG_64;
			}
		} break;
		case Variant::REAL: {
			const double d = p_variant;
			const float f = float(d);
			// NaN fails this test too, and keeps its payload in the wide form.
			if (double(f) != d) {
				// The wide form is chosen when going through float changes the number: 0.5
				// survives and takes 4 bytes, 0.1 does not and takes 8.
				flags |= ENCODE_FLAG_64;
			}
		} break;
		case Variant::OBJECT: {
			if (!p_full_objects) {
				flags |= ENCODE_FLAG_OBJECT_AS_ID;
			}
		} break;
		default: {
		} break;
	}

	ENCODE_RESERVE(r_target, 4);
	put_uint32(r_target, uint32_t(type) | flags);

	Error err;
	switch (type) {
		case Variant::OBJECT: {
			err = encode_variant(EncodeObject(), p_variant, r_target, p_full_objects, p_depth);
		} break;
		case Variant::DICTIONARY: {
			err = encode_variant(EncodeDictionary(), p_variant, r_target, p_full_objects, p_depth);
		} break;
		case Variant::ARRAY: {
			err = encode_variant(EncodeArray(), p_variant, r_target, p_full_objects, p_depth);
		} break;
		default: {
			err = encode_variant(EncodePlain(), p_variant, r_target, flags);
		} break;
	}
	if (err != OK) {
		return err;
	}

	// The length result is an int: a value that does not fit is refused.
	ERR_FAIL_COND_V(r_target.len > 0x7fffffff, ERR_INVALID_DATA);
	return OK;
}

// Can be called twice: with a null buffer to learn the size through r_len, then with a buffer of
// that size to write. Both passes must use the same p_full_objects, since the two object forms
// differ in length.
Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int p_buffer_len, int &r_len, bool p_full_objects) {
	r_len = 0;
	EncodeTarget target;
	target.buf = r_buffer;
	// A negative length counts as no room at all, so writing then fails at the header. The
	// capacity does not matter without a buffer.
	target.capacity = r_buffer ? MAX(p_buffer_len, 0) : 0;
	const Error err = encode_variant(p_variant, target, p_full_objects, 0);
	// After an error this is just the length reached before it stopped, or 0 if that does not fit
	// an int, so the returned error has to be looked at before r_len is used.
	r_len = target.len > 0x7fffffff ? 0 : int(target.len);
	return err;
}
