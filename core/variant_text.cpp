// The display text of values: what printing shows, what string formatting substitutes
// and what messages embed. It is for people and is not read back (the text notation of
// values is the form that parses).

#include "core/variant.h"

#include "core/array.h"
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
#include "core/pool_arrays.h"
#include "core/sort_array.h"
#include "core/ustring.h"
#include "core/vector.h"

namespace {

_FORCE_INLINE_ String num(double p_value) {
	return String::from_real(p_value);
}

String vector2_text(const Vector2 &p_vector) {
	return "(" + p_vector.operator String() + ")";
}

String vector3_text(const Vector3 &p_vector) {
	return "(" + p_vector.operator String() + ")";
}

template <class T, class F>
String pool_text(const PoolVector<T> &p_pool, F p_element_text) {
	String text = "[";
	typename PoolVector<T>::Read r = p_pool.read();
	const int count = p_pool.size();
	for (int i = 0; i < count; i++) {
		if (i > 0) {
			text += ", ";
		}
		text += p_element_text(r[i]);
	}
	text += "]";
	return text;
}

// One written entry of a dictionary, ordered by its key text only.
struct PairText {
	String key;
	String value;
};

struct PairTextLess {
	_FORCE_INLINE_ bool operator()(const PairText &p_a, const PairText &p_b) const { return p_a.key < p_b.key; }
};

bool visited_before(const List<const void *> &p_visited, const void *p_id) {
	for (const List<const void *>::Element *e = p_visited.front(); e; e = e->next()) {
		if (e->get() == p_id) {
			return true;
		}
	}
	return false;
}

} // namespace

Variant::operator String() const {
	// The common cases need no guard against containers that hold themselves.
	if (type == STRING) {
		return *_payload<String>();
	}
	if (type == INT) {
		return String::from_int64(_data._int);
	}
	List<const void *> visited;
	return _to_string(visited, 0);
}

String Variant::to_string_guarded(List<const void *> &r_visited) const {
	return _to_string(r_visited, 0);
}

String Variant::_to_string(List<const void *> &r_visited, int p_depth) const {
	switch (type) {
		case NIL:
			return "Null";
		case BOOL:
			return _data._bool ? "True" : "False";
		case INT:
			return String::from_int64(_data._int);
		case REAL:
			return num(_data._real);
		case STRING:
			return *_payload<String>();
		case VECTOR2:
			return vector2_text(*_payload<Vector2>());
		case RECT2: {
			const Rect2 &r = *_payload<Rect2>();
			return "(" + r.position.operator String() + ", " + r.size.operator String() + ")";
		}
		case VECTOR3:
			return vector3_text(*_payload<Vector3>());
		case TRANSFORM2D: {
			const Transform2D &t = *_data._transform2d;
			return "(" + vector2_text(t.elements[0]) + ", " + vector2_text(t.elements[1]) + ", " +
					vector2_text(t.elements[2]) + ")";
		}
		case PLANE:
			return _payload<Plane>()->operator String();
		case QUAT:
			return "(" + _payload<Quat>()->operator String() + ")";
		case AABB:
			return _data._aabb->operator String();
		case BASIS: {
			const Basis &b = *_data._basis;
			return "(" + vector3_text(b.elements[0]) + ", " + vector3_text(b.elements[1]) + ", " +
					vector3_text(b.elements[2]) + ")";
		}
		case TRANSFORM:
			return _data._transform->operator String();
		case COLOR: {
			const Color &c = *_payload<Color>();
			return num(c.r) + "," + num(c.g) + "," + num(c.b) + "," + num(c.a);
		}
		case NODE_PATH:
			return _payload<NodePath>()->operator String();
		case OBJECT: {
			const ObjData &o = _get_obj();
			if (!o.obj) {
				return "[Object:null]";
			}
			// A plain object that has been freed is never touched.
			Object *object = get_validated_object();
			if (!object) {
				return "[Deleted Object]";
			}
			return object->to_string();
		}
		case DICTIONARY: {
			const Dictionary &d = *_payload<Dictionary>();
			const void *id = d.id();
			if (visited_before(r_visited, id)) {
				return "{...}";
			}
			ERR_FAIL_COND_V_MSG(p_depth >= MAX_RECURSION_DEPTH, "{...}",
					"Values nested too deep to be written; the inner ones are left out.");
			r_visited.push_back(id);

			// Key first, then value, each with the same visited list.
			Vector<PairText> pairs;
			auto write_pair = [&](const Variant &p_key, const Variant &p_value) {
				PairText pair;
				pair.key = p_key._to_string(r_visited, p_depth + 1);
				pair.value = p_value._to_string(r_visited, p_depth + 1);
				pairs.push_back(pair);
			};
			d.for_each_entry(write_pair);

			IntroSorter<PairText, PairTextLess> sorter;
			sorter.sort(pairs.ptrw(), pairs.size());

			String text = "{";
			for (int i = 0; i < pairs.size(); i++) {
				if (i > 0) {
					text += ", ";
				}
				text += pairs[i].key + ":" + pairs[i].value;
			}
			text += "}";
			return text;
		}
		case ARRAY: {
			const Array &a = *_payload<Array>();
			const void *id = a.id();
			if (visited_before(r_visited, id)) {
				return "[...]";
			}
			ERR_FAIL_COND_V_MSG(p_depth >= MAX_RECURSION_DEPTH, "[...]",
					"Values nested too deep to be written; the inner ones are left out.");
			r_visited.push_back(id);

			String text = "[";
			const int count = a.size();
			for (int i = 0; i < count; i++) {
				if (i > 0) {
					text += ", ";
				}
				text += a.get(i)._to_string(r_visited, p_depth + 1);
			}
			text += "]";
			return text;
		}
		case POOL_INT_ARRAY:
			return pool_text(*_payload<PoolIntArray>(), [](int p_value) { return String::from_int64(p_value); });
		case POOL_REAL_ARRAY:
			return pool_text(*_payload<PoolRealArray>(), [](real_t p_value) { return num(p_value); });
		case POOL_STRING_ARRAY:
			return pool_text(*_payload<PoolStringArray>(), [](const String &p_value) { return p_value; });
		case POOL_VECTOR2_ARRAY:
			return pool_text(*_payload<PoolVector2Array>(), [](const Vector2 &p_value) { return vector2_text(p_value); });
		case POOL_VECTOR3_ARRAY:
			return pool_text(*_payload<PoolVector3Array>(), [](const Vector3 &p_value) { return vector3_text(p_value); });
		default:
			// RID, PoolByteArray and PoolColorArray (whose contents are not written) and
			// any number that is not a type.
			return "[" + get_type_name(type) + "]";
	}
}
