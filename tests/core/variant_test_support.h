#ifndef ZARVO_VARIANT_TEST_SUPPORT_H
#define ZARVO_VARIANT_TEST_SUPPORT_H

// Small fixtures shared by the value tests: text as std::string, arrays and pooled arrays
// from lists, and two object classes (a plain one and a counted one that tells when it
// dies).

#include <initializer_list>
#include <string>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/object.h"
#include "core/pool_arrays.h"
#include "core/reference.h"
#include "core/ustring.h"
#include "core/variant.h"

inline std::string utf8(const String &p_text) {
	return std::string(p_text.utf8().get_data());
}

// The display text of a value.
inline std::string text(const Variant &p_value) {
	return utf8(p_value.operator String());
}

inline Array make_array(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values) {
		a.push_back(v);
	}
	return a;
}

template <class T>
PoolVector<T> make_pool(std::initializer_list<T> p_values) {
	PoolVector<T> pool;
	for (const T &v : p_values) {
		pool.push_back(v);
	}
	return pool;
}

class PlainObject : public Object {
public:
	String get_class() const override { return "PlainObject"; }
};

class CountedProbe : public Reference {
public:
	int *destroyed = nullptr;

	explicit CountedProbe(int *p_destroyed = nullptr) :
			destroyed(p_destroyed) {}
	~CountedProbe() override {
		if (destroyed) {
			(*destroyed)++;
		}
	}
	String get_class() const override { return "CountedProbe"; }
};

#endif // ZARVO_VARIANT_TEST_SUPPORT_H
