// The pooled array families and their accesses. A record is the engine's PoolVector
// itself, used in place; every change goes through PoolVector, which copies the elements
// when they are shared, refuses to resize while an access is alive and never writes into
// a block it could not make its own. An access record is a Read or Write made on the
// engine heap.

#include "modules/zvnative/table_functions/table_functions.h"

#include "core/color.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/pool_vector.h"

static_assert(sizeof(PoolVector<Color>) == sizeof(zarvo_pool_color_array), "a pool array record is one pointer");
static_assert(sizeof(zarvo_real) == sizeof(float) && sizeof(zarvo_int) == sizeof(int), "plain elements are 32-bit");

namespace zvn_rows {

namespace {

// How a family's rows take an element, give one back and point at one.
template <class T>
struct Element;

template <class T>
struct PlainElement {
	typedef T In;
	typedef T Out;
	typedef T Pointed;
	static const T &in(const T &p_value) { return p_value; }
	static T out(const T &p_value) { return p_value; }
};

template <>
struct Element<uint8_t> : PlainElement<uint8_t> {};
template <>
struct Element<int> : PlainElement<int> {};
template <>
struct Element<float> : PlainElement<float> {};

template <class T, class R>
struct RecordElement {
	typedef const R *In;
	typedef R Out;
	typedef R Pointed;
	static const T &in(const R *p_value) { return as<T>(p_value); }
	static R out(const T &p_value) { return record_of<R>(T(p_value)); }
};

template <>
struct Element<String> : RecordElement<String, zarvo_string> {};
template <>
struct Element<Vector2> : RecordElement<Vector2, zarvo_vector2> {};
template <>
struct Element<Vector3> : RecordElement<Vector3, zarvo_vector3> {};
template <>
struct Element<Color> : RecordElement<Color, zarvo_color> {};

template <class T, class R>
PoolVector<T> &pool(R *p_record) {
	return as<PoolVector<T>>(p_record);
}
template <class T, class R>
const PoolVector<T> &pool(const R *p_record) {
	return as<PoolVector<T>>(p_record);
}

template <class T, class R>
void pool_new_with_array(R *r_dest, const zarvo_array *p_source) {
	PoolVector<T> *dest = new (r_dest->_opaque) PoolVector<T>();
	const Array &source = as<Array>(p_source);
	const int count = source.size();
	// A failed resize has been reported and leaves the array empty.
	if (count == 0 || dest->resize(count) != OK) {
		return;
	}
	typename PoolVector<T>::Write w = dest->write();
	for (int i = 0; i < count; i++) {
		w[i] = T(source[i]);
	}
}

// Element reads check the index themselves: a library's bad index is reported and
// answered with the type's default value, never a stop or a read outside the block.
template <class T, class R>
typename Element<T>::Out pool_get(const R *p_self, zarvo_int p_index) {
	const PoolVector<T> &self = pool<T>(p_self);
	if (p_index < 0 || p_index >= self.size()) {
		report_index_error("get", "./core/pool_vector", 493, p_index, self.size(), "p_index", "size()");
		return Element<T>::out(T());
	}
	typename PoolVector<T>::Read r = self.read();
	return Element<T>::out(r[p_index]);
}

// Accesses: copies and assignments go through the engine's own Read and Write, which
// count one lock per access and move it between blocks on assignment.
template <class A, class H>
A &access(H *p_handle) {
	return *reinterpret_cast<A *>(p_handle);
}
template <class A, class H>
const A &access(const H *p_handle) {
	return *reinterpret_cast<const A *>(p_handle);
}

template <class A, class H>
H *new_access(const A &p_from) {
	return reinterpret_cast<H *>(new_object<A>(p_from));
}

template <class A, class H>
void free_access(H *p_handle) {
	free_object(&access<A>(p_handle));
}

} // namespace

#define ZVN_DEFINE_POOL_KIND(m_kind, m_type, m_in, m_out, m_element) \
	typedef PoolVector<m_type>::Read m_kind##_read_access; \
	typedef PoolVector<m_type>::Write m_kind##_write_access; \
	static_assert(sizeof(m_element) == sizeof(m_type), "an element record holds one element"); \
	void zarvo_pool_##m_kind##_array_new(zarvo_pool_##m_kind##_array *r_dest) { \
		new (r_dest->_opaque) PoolVector<m_type>(); \
	} \
	void zarvo_pool_##m_kind##_array_new_copy(zarvo_pool_##m_kind##_array *r_dest, const zarvo_pool_##m_kind##_array *p_source) { \
		new (r_dest->_opaque) PoolVector<m_type>(pool<m_type>(p_source)); \
	} \
	void zarvo_pool_##m_kind##_array_new_with_array(zarvo_pool_##m_kind##_array *r_dest, const zarvo_array *p_source) { \
		pool_new_with_array<m_type>(r_dest, p_source); \
	} \
	void zarvo_pool_##m_kind##_array_append(zarvo_pool_##m_kind##_array *p_self, m_in p_element) { \
		pool<m_type>(p_self).push_back(Element<m_type>::in(p_element)); \
	} \
	void zarvo_pool_##m_kind##_array_append_array(zarvo_pool_##m_kind##_array *p_self, const zarvo_pool_##m_kind##_array *p_other) { \
		pool<m_type>(p_self).append_array(pool<m_type>(p_other)); \
	} \
	zarvo_error zarvo_pool_##m_kind##_array_insert(zarvo_pool_##m_kind##_array *p_self, zarvo_int p_position, m_in p_element) { \
		return pool<m_type>(p_self).insert(p_position, Element<m_type>::in(p_element)); \
	} \
	void zarvo_pool_##m_kind##_array_invert(zarvo_pool_##m_kind##_array *p_self) { \
		pool<m_type>(p_self).invert(); \
	} \
	void zarvo_pool_##m_kind##_array_push_back(zarvo_pool_##m_kind##_array *p_self, m_in p_element) { \
		pool<m_type>(p_self).push_back(Element<m_type>::in(p_element)); \
	} \
	void zarvo_pool_##m_kind##_array_remove(zarvo_pool_##m_kind##_array *p_self, zarvo_int p_index) { \
		pool<m_type>(p_self).remove(p_index); \
	} \
	zarvo_error zarvo_pool_##m_kind##_array_resize(zarvo_pool_##m_kind##_array *p_self, zarvo_int p_size) { \
		return pool<m_type>(p_self).resize(p_size); \
	} \
	zarvo_pool_##m_kind##_array_read_access *zarvo_pool_##m_kind##_array_read(const zarvo_pool_##m_kind##_array *p_self) { \
		return new_access<m_kind##_read_access, zarvo_pool_##m_kind##_array_read_access>(pool<m_type>(p_self).read()); \
	} \
	zarvo_pool_##m_kind##_array_write_access *zarvo_pool_##m_kind##_array_write(zarvo_pool_##m_kind##_array *p_self) { \
		return new_access<m_kind##_write_access, zarvo_pool_##m_kind##_array_write_access>(pool<m_type>(p_self).write()); \
	} \
	void zarvo_pool_##m_kind##_array_set(zarvo_pool_##m_kind##_array *p_self, zarvo_int p_index, m_in p_element) { \
		pool<m_type>(p_self).set(p_index, Element<m_type>::in(p_element)); \
	} \
	m_out zarvo_pool_##m_kind##_array_get(const zarvo_pool_##m_kind##_array *p_self, zarvo_int p_index) { \
		return pool_get<m_type>(p_self, p_index); \
	} \
	zarvo_int zarvo_pool_##m_kind##_array_size(const zarvo_pool_##m_kind##_array *p_self) { \
		return pool<m_type>(p_self).size(); \
	} \
	void zarvo_pool_##m_kind##_array_destroy(zarvo_pool_##m_kind##_array *p_self) { \
		pool<m_type>(p_self).~PoolVector<m_type>(); \
	} \
	zarvo_bool zarvo_pool_##m_kind##_array_empty(const zarvo_pool_##m_kind##_array *p_self) { \
		return pool<m_type>(p_self).size() == 0; \
	} \
	zarvo_pool_##m_kind##_array_read_access *zarvo_pool_##m_kind##_array_read_access_copy(const zarvo_pool_##m_kind##_array_read_access *p_other) { \
		return new_access<m_kind##_read_access, zarvo_pool_##m_kind##_array_read_access>(access<m_kind##_read_access>(p_other)); \
	} \
	const m_element *zarvo_pool_##m_kind##_array_read_access_data_pointer(const zarvo_pool_##m_kind##_array_read_access *p_self) { \
		return reinterpret_cast<const m_element *>(access<m_kind##_read_access>(p_self).ptr()); \
	} \
	void zarvo_pool_##m_kind##_array_read_access_operator_assign(zarvo_pool_##m_kind##_array_read_access *p_self, zarvo_pool_##m_kind##_array_read_access *p_other) { \
		access<m_kind##_read_access>(p_self) = access<m_kind##_read_access>(p_other); \
	} \
	void zarvo_pool_##m_kind##_array_read_access_destroy(zarvo_pool_##m_kind##_array_read_access *p_self) { \
		free_access<m_kind##_read_access>(p_self); \
	} \
	zarvo_pool_##m_kind##_array_write_access *zarvo_pool_##m_kind##_array_write_access_copy(const zarvo_pool_##m_kind##_array_write_access *p_other) { \
		return new_access<m_kind##_write_access, zarvo_pool_##m_kind##_array_write_access>(access<m_kind##_write_access>(p_other)); \
	} \
	m_element *zarvo_pool_##m_kind##_array_write_access_data_pointer(const zarvo_pool_##m_kind##_array_write_access *p_self) { \
		return reinterpret_cast<m_element *>(access<m_kind##_write_access>(p_self).ptr()); \
	} \
	void zarvo_pool_##m_kind##_array_write_access_operator_assign(zarvo_pool_##m_kind##_array_write_access *p_self, zarvo_pool_##m_kind##_array_write_access *p_other) { \
		access<m_kind##_write_access>(p_self) = access<m_kind##_write_access>(p_other); \
	} \
	void zarvo_pool_##m_kind##_array_write_access_destroy(zarvo_pool_##m_kind##_array_write_access *p_self) { \
		free_access<m_kind##_write_access>(p_self); \
	}

ZVN_POOL_KINDS(ZVN_DEFINE_POOL_KIND)

} // namespace zvn_rows
