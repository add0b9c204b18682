#ifndef ZARVO_TEST_VARIANT_SAMPLES_H
#define ZARVO_TEST_VARIANT_SAMPLES_H

// One or more values of every kind, with the awkward ones (extreme numbers, empty and
// non-ASCII text, nested containers) that the text and binary forms must carry unchanged.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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
#include "core/pool_vector.h"
#include "core/rid.h"
#include "core/variant.h"

// Its own namespace: other test helpers define functions of the same names and
// signatures with other meanings, and inline functions of one name must be one function
// across the test program.
namespace value_samples {

template <class T>
inline PoolVector<T> sample_pool(std::initializer_list<T> p_values) {
	PoolVector<T> v;
	v.resize(int(p_values.size()));
	typename PoolVector<T>::Write w = v.write();
	int i = 0;
	for (const T &value : p_values) {
		w[i++] = value;
	}
	return v;
}

inline String sample_text_with_everything() {
	String s = "quote \" backslash \\ newline \n tab \t bell ";
	s += CharType(7);
	s += " vt ";
	s += CharType(11);
	s += " e-acute ";
	s += CharType(0xE9);
	s += " euro ";
	s += CharType(0x20AC);
	s += " emoji ";
	s += CharType(0x1F600);
	s += " ? ' ; [x] = {}";
	return s;
}

inline std::vector<Variant> variant_samples() {
	const float inf = std::numeric_limits<float>::infinity();
	std::vector<Variant> v;
	v.push_back(Variant());
	v.push_back(true);
	v.push_back(false);
	v.push_back(int64_t(0));
	v.push_back(int64_t(-1));
	v.push_back(int64_t(2147483647));
	v.push_back(int64_t(-2147483648LL));
	v.push_back(int64_t(9007199254740993LL));
	v.push_back(std::numeric_limits<int64_t>::max());
	v.push_back(std::numeric_limits<int64_t>::min());
	v.push_back(0.0);
	v.push_back(-0.0);
	v.push_back(0.5);
	v.push_back(0.1);
	v.push_back(1.0 / 3.0);
	v.push_back(123456789.0);
	v.push_back(1e300);
	v.push_back(-2.5e-310); // subnormal
	v.push_back(std::numeric_limits<double>::max());
	v.push_back(std::numeric_limits<double>::infinity());
	v.push_back(-std::numeric_limits<double>::infinity());
	v.push_back(std::nan(""));
	v.push_back(String());
	v.push_back(String("plain"));
	v.push_back(sample_text_with_everything());
	v.push_back(Vector2(1.5f, -0.1f));
	v.push_back(Vector2(inf, -inf));
	v.push_back(Rect2(1, 2, 3.25f, 1e-7f));
	v.push_back(Vector3(16777217.0f, -0.0f, 3.4028235e38f));
	Transform2D t2;
	t2.elements[0] = Vector2(1, 2);
	t2.elements[1] = Vector2(3, 4);
	t2.elements[2] = Vector2(5.5f, std::nanf(""));
	v.push_back(t2);
	v.push_back(Plane(0, 1, 0, -2.75f));
	v.push_back(Quat(0.1f, 0.2f, 0.3f, 0.9f));
	v.push_back(AABB(Vector3(-1, -2, -3), Vector3(1.0f / 3.0f, 2, 3)));
	Basis b;
	for (int i = 0; i < 3; i++) {
		b.elements[i] = Vector3(float(i) + 0.125f, float(i) * 2.0f, -float(i));
	}
	v.push_back(b);
	Transform t;
	t.basis = b;
	t.origin = Vector3(7, 8, 9.75f);
	v.push_back(t);
	v.push_back(Color(0.25f, 0.5f, 0.75f, 1.0f));
	v.push_back(NodePath());
	v.push_back(NodePath(String("/root/a b/c:prop:sub")));
	v.push_back(NodePath(String("rel/\"quoted\"/x")));
	v.push_back(RID());
	v.push_back(Variant((Object *)nullptr));

	Dictionary d;
	d[Variant(int64_t(2))] = String("two");
	d[Variant(1.5)] = Vector2(1, 2);
	d[Variant(String("key"))] = Variant();
	Array inner;
	inner.push_back(int64_t(1));
	inner.push_back(String("x"));
	d[Variant(String("nested"))] = inner;
	v.push_back(d);
	v.push_back(Dictionary());

	Array a;
	a.push_back(int64_t(1));
	a.push_back(0.25);
	a.push_back(String("s"));
	a.push_back(Array());
	a.push_back(Dictionary());
	Array nested;
	nested.push_back(inner);
	a.push_back(nested);
	v.push_back(a);
	v.push_back(Array());

	v.push_back(PoolVector<uint8_t>());
	v.push_back(sample_pool<uint8_t>({ 0, 1, 127, 128, 255 }));
	v.push_back(sample_pool<int>({ 0, -1, 2147483647, int(-2147483647 - 1) }));
	v.push_back(sample_pool<float>({ 0.1f, -0.0f, inf, 1e-45f }));
	v.push_back(PoolVector<String>());
	v.push_back(sample_pool<String>({ String(), String("a"), sample_text_with_everything() }));
	v.push_back(sample_pool<Vector2>({ Vector2(1, 2), Vector2(-inf, 0.3f) }));
	v.push_back(sample_pool<Vector3>({ Vector3(1, 2, 3) }));
	v.push_back(sample_pool<Color>({ Color(1, 0, 0, 0.5f), Color(0, 0, 0, 0) }));
	return v;
}

// Bit-exact sameness of two floats, so that -0.0 differs from 0.0 and NaN matches NaN.
inline bool same_bits(float p_a, float p_b) {
	return (std::isnan(p_a) && std::isnan(p_b)) || memcmp(&p_a, &p_b, sizeof(float)) == 0;
}

inline bool same_bits(double p_a, double p_b) {
	return (std::isnan(p_a) && std::isnan(p_b)) || memcmp(&p_a, &p_b, sizeof(double)) == 0;
}

template <class T>
inline bool same_floats(const T &p_a, const T &p_b) {
	const float *a = reinterpret_cast<const float *>(&p_a);
	const float *b = reinterpret_cast<const float *>(&p_b);
	for (size_t i = 0; i < sizeof(T) / sizeof(float); i++) {
		if (!same_bits(a[i], b[i])) {
			return false;
		}
	}
	return true;
}

template <class T>
inline bool same_pools(const Variant &p_a, const Variant &p_b, bool (*p_same)(const T &, const T &)) {
	const PoolVector<T> a = p_a;
	const PoolVector<T> b = p_b;
	if (a.size() != b.size()) {
		return false;
	}
	typename PoolVector<T>::Read ra = a.read();
	typename PoolVector<T>::Read rb = b.read();
	for (int i = 0; i < a.size(); i++) {
		if (!p_same(ra[i], rb[i])) {
			return false;
		}
	}
	return true;
}

template <class T>
inline bool same_plain(const T &p_a, const T &p_b) {
	return p_a == p_b;
}

// The same value, kind by kind and bit by bit; dictionaries regardless of entry order.
inline bool same_value(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type()) {
		return false;
	}
	switch (p_a.get_type()) {
		case Variant::REAL:
			return same_bits(double(p_a), double(p_b));
		case Variant::VECTOR2:
			return same_floats(Vector2(p_a), Vector2(p_b));
		case Variant::RECT2:
			return same_floats(Rect2(p_a), Rect2(p_b));
		case Variant::VECTOR3:
			return same_floats(Vector3(p_a), Vector3(p_b));
		case Variant::TRANSFORM2D:
			return same_floats(Transform2D(p_a), Transform2D(p_b));
		case Variant::PLANE:
			return same_floats(Plane(p_a), Plane(p_b));
		case Variant::QUAT:
			return same_floats(Quat(p_a), Quat(p_b));
		case Variant::AABB:
			return same_floats(AABB(p_a), AABB(p_b));
		case Variant::BASIS:
			return same_floats(Basis(p_a), Basis(p_b));
		case Variant::TRANSFORM:
			return same_floats(Transform(p_a), Transform(p_b));
		case Variant::COLOR:
			return same_floats(Color(p_a), Color(p_b));
		case Variant::OBJECT:
			return p_a.get_validated_object() == p_b.get_validated_object();
		case Variant::ARRAY: {
			const Array a = p_a;
			const Array b = p_b;
			if (a.size() != b.size()) {
				return false;
			}
			for (int i = 0; i < a.size(); i++) {
				if (!same_value(a[i], b[i])) {
					return false;
				}
			}
			return true;
		}
		case Variant::DICTIONARY: {
			const Dictionary a = p_a;
			const Dictionary b = p_b;
			if (a.size() != b.size()) {
				return false;
			}
			const Array keys = a.keys();
			for (int i = 0; i < keys.size(); i++) {
				const Variant *other = b.getptr(keys[i]);
				if (!other || !same_value(*a.getptr(keys[i]), *other)) {
					return false;
				}
			}
			return true;
		}
		case Variant::POOL_REAL_ARRAY:
			return same_pools<float>(p_a, p_b, [](const float &x, const float &y) { return same_bits(x, y); });
		case Variant::POOL_VECTOR2_ARRAY:
			return same_pools<Vector2>(p_a, p_b, same_floats<Vector2>);
		case Variant::POOL_VECTOR3_ARRAY:
			return same_pools<Vector3>(p_a, p_b, same_floats<Vector3>);
		case Variant::POOL_COLOR_ARRAY:
			return same_pools<Color>(p_a, p_b, same_floats<Color>);
		default:
			return p_a == p_b;
	}
}

} // namespace value_samples

#endif // ZARVO_TEST_VARIANT_SAMPLES_H
