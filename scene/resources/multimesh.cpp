/*
 * Drives one multimesh on the visual server and mirrors its instances in local vectors, so that
 * reading and saving do not depend on the server. Formats are chosen while there are no instances;
 * set_instance_count then allocates both sides in them, and after that single setters, the bulk
 * array or the stored arrays fill in the values. Writes check their input, update the local
 * vectors and then pass the values on. Without a server the sending step is skipped and the local
 * state still works. The vectors in use hold instance_count elements, which the loops and raw
 * copies below rely on.
 */
#include "scene/resources/multimesh.h"

#include <cstring>

#include "core/class_db.h"
#include "servers/visual_server.h"

namespace {

VisualServer *server() {
	// Can be null, so callers test the result before using it.
	return VisualServer::get_singleton();
}

// Floats one colour or custom value takes in the bulk array, by its format.
int bulk_color_floats(int p_format) {
	// Also used for the custom data format, which works because CustomDataFormat has the same
	// numbers as ColorFormat: 0 for none, 1 for bytes, 2 for floats. The two enumerations have to
	// stay aligned.
	return p_format == MultiMesh::COLOR_FLOAT ? 4 : (p_format == MultiMesh::COLOR_8BIT ? 1 : 0);
}

float byte_channel(uint8_t p_byte) {
	// Maps 0 to 0.0 and 255 to 1.0; a byte of 51 becomes 0.2.
	return float(p_byte) / 255.0f;
}

// Reads one colour of the bulk array at p_src by its format; returns the floats read.
int read_bulk_color(const float *p_src, int p_format, Color &r_color) {
	if (p_format == MultiMesh::COLOR_FLOAT) {
		r_color = Color(p_src[0], p_src[1], p_src[2], p_src[3]);
		return 4;
	}
	if (p_format == MultiMesh::COLOR_8BIT) {
		uint8_t bytes[4];
		// The float is only a carrier for four bytes, so its memory is copied as it is; converting
		// its numeric value would lose the channels.
		memcpy(bytes, p_src, 4);
		r_color = Color(byte_channel(bytes[0]), byte_channel(bytes[1]), byte_channel(bytes[2]), byte_channel(bytes[3]));
		return 1;
	}
	// With no format nothing is consumed and r_color is left alone, so a bulk update keeps the
	// value the instance had.
	return 0;
}

template <typename T>
void fill(Vector<T> &r_vector, int p_count, const T &p_value) {
	// Resizing alone would leave old elements in place, so the loop overwrites them all. p_value
	// must not refer to an element of r_vector, whose storage may move here.
	r_vector.resize(p_count);
	T *w = r_vector.ptrw();
	for (int i = 0; i < p_count; i++) {
		w[i] = p_value;
	}
}

} // namespace

void MultiMesh::register_methods() {
	// add_property and bind_integer_constant take the class name explicitly, unlike bind_method,
	// which gets the class from the method pointer.
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_mesh", &MultiMesh::set_mesh);
	ClassDB::bind_method("get_mesh", &MultiMesh::get_mesh);
	ClassDB::bind_method("set_color_format", &MultiMesh::set_color_format);
	ClassDB::bind_method("get_color_format", &MultiMesh::get_color_format);
	ClassDB::bind_method("set_custom_data_format", &MultiMesh::set_custom_data_format);
	ClassDB::bind_method("get_custom_data_format", &MultiMesh::get_custom_data_format);
	ClassDB::bind_method("set_transform_format", &MultiMesh::set_transform_format);
	ClassDB::bind_method("get_transform_format", &MultiMesh::get_transform_format);
	ClassDB::bind_method("set_instance_count", &MultiMesh::set_instance_count);
	ClassDB::bind_method("get_instance_count", &MultiMesh::get_instance_count);
	ClassDB::bind_method("set_visible_instance_count", &MultiMesh::set_visible_instance_count);
	ClassDB::bind_method("get_visible_instance_count", &MultiMesh::get_visible_instance_count);
	ClassDB::bind_method("set_instance_transform", &MultiMesh::set_instance_transform);
	ClassDB::bind_method("set_instance_transform_2d", &MultiMesh::set_instance_transform_2d);
	ClassDB::bind_method("get_instance_transform", &MultiMesh::get_instance_transform);
	ClassDB::bind_method("get_instance_transform_2d", &MultiMesh::get_instance_transform_2d);
	ClassDB::bind_method("set_instance_color", &MultiMesh::set_instance_color);
	ClassDB::bind_method("get_instance_color", &MultiMesh::get_instance_color);
	ClassDB::bind_method("set_instance_custom_data", &MultiMesh::set_instance_custom_data);
	ClassDB::bind_method("get_instance_custom_data", &MultiMesh::get_instance_custom_data);
	ClassDB::bind_method("set_as_bulk_array", &MultiMesh::set_as_bulk_array);
	ClassDB::bind_method("get_aabb", &MultiMesh::get_aabb);
	ClassDB::bind_method("_set_transform_array", &MultiMesh::_set_transform_array);
	ClassDB::bind_method("_get_transform_array", &MultiMesh::_get_transform_array);
	ClassDB::bind_method("_set_transform_2d_array", &MultiMesh::_set_transform_2d_array);
	ClassDB::bind_method("_get_transform_2d_array", &MultiMesh::_get_transform_2d_array);
	ClassDB::bind_method("_set_color_array", &MultiMesh::_set_color_array);
	ClassDB::bind_method("_get_color_array", &MultiMesh::_get_color_array);
	ClassDB::bind_method("_set_custom_data_array", &MultiMesh::_set_custom_data_array);
	ClassDB::bind_method("_get_custom_data_array", &MultiMesh::_get_custom_data_array);

	// This order is the stored order: the formats arrive while the count is still 0, the
	// count then allocates in them, and the arrays come last, when the count accepts them.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "color_format", PROPERTY_HINT_ENUM, "None,Byte,Float"),
			"set_color_format", "get_color_format");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "transform_format", PROPERTY_HINT_ENUM, "2D,3D"),
			"set_transform_format", "get_transform_format");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "custom_data_format", PROPERTY_HINT_ENUM, "None,Byte,Float"),
			"set_custom_data_format", "get_custom_data_format");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "instance_count", PROPERTY_HINT_RANGE, "0,16384,1,or_greater"),
			"set_instance_count", "get_instance_count");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "visible_instance_count", PROPERTY_HINT_RANGE, "-1,16384,1,or_greater"),
			"set_visible_instance_count", "get_visible_instance_count");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh",
			"get_mesh");
	// Shared by the four instance arrays. Both transform arrays are registered whatever the
	// format; the getter of the one not in use returns an empty array and its setter ignores what
	// it is given.
	const uint32_t stored = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "transform_array", PROPERTY_HINT_NONE, "", stored),
			"_set_transform_array", "_get_transform_array");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "transform_2d_array", PROPERTY_HINT_NONE, "", stored),
			"_set_transform_2d_array", "_get_transform_2d_array");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_COLOR_ARRAY, "color_array", PROPERTY_HINT_NONE, "", stored),
			"_set_color_array", "_get_color_array");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::POOL_COLOR_ARRAY, "custom_data_array", PROPERTY_HINT_NONE, "", stored),
			"_set_custom_data_array", "_get_custom_data_array");

	ClassDB::bind_integer_constant(cls, "TransformFormat", "TRANSFORM_2D", TRANSFORM_2D);
	ClassDB::bind_integer_constant(cls, "TransformFormat", "TRANSFORM_3D", TRANSFORM_3D);
	ClassDB::bind_integer_constant(cls, "ColorFormat", "COLOR_NONE", COLOR_NONE);
	ClassDB::bind_integer_constant(cls, "ColorFormat", "COLOR_8BIT", COLOR_8BIT);
	ClassDB::bind_integer_constant(cls, "ColorFormat", "COLOR_FLOAT", COLOR_FLOAT);
	ClassDB::bind_integer_constant(cls, "CustomDataFormat", "CUSTOM_DATA_NONE", CUSTOM_DATA_NONE);
	ClassDB::bind_integer_constant(cls, "CustomDataFormat", "CUSTOM_DATA_8BIT", CUSTOM_DATA_8BIT);
	ClassDB::bind_integer_constant(cls, "CustomDataFormat", "CUSTOM_DATA_FLOAT", CUSTOM_DATA_FLOAT);
}

void MultiMesh::register_base_extension() {
	// Has to stay the same text as base_extension returns in the header.
	ClassDB::register_resource_extension(StringName("multimesh"), StringName("MultiMesh"));
}

MultiMesh::MultiMesh() {
	if (VisualServer *vs = server()) {
		// The server object is created once and kept for the life of the resource: later calls
		// reallocate its contents, and the RID that get_rid hands out stays the same.
		multimesh = vs->multimesh_create();
	}
}

MultiMesh::~MultiMesh() {
	if (VisualServer *vs = server()) {
		// The resource owns the RID, so it is released here. The server may already be gone at
		// this point, and then there is nothing to call.
		vs->free(multimesh);
	}
}

int64_t MultiMesh::instance_bytes(TransformFormat p_format) {
	const int64_t transform = p_format == TRANSFORM_3D ? int64_t(sizeof(Transform)) : int64_t(sizeof(Transform2D));
	// The two colours are the colour and the custom value, counted whatever the formats because
	// both vectors are always filled. If Transform takes 48 bytes and Color 16, a 3D instance
	// costs 80.
	return transform + 2 * int64_t(sizeof(Color));
}

int MultiMesh::bulk_floats_per_instance() const {
	// In 3D with byte colours and float custom data this is 12 + 1 + 4 = 17. The sum has to match
	// what set_as_bulk_array consumes per instance, or its reads drift away from the data.
	return (transform_format == TRANSFORM_3D ? 12 : 8) + bulk_color_floats(color_format) +
			bulk_color_floats(custom_data_format);
}

void MultiMesh::set_mesh(const Ref<Mesh> &p_mesh) {
	mesh = p_mesh;
	// Sent also when the mesh did not change: the server may have been given another.
	if (VisualServer *vs = server()) {
		// An empty reference has no mesh to ask for a RID, so a default RID is sent in its place.
		vs->multimesh_set_mesh(multimesh, mesh.is_valid() ? mesh->get_rid() : RID());
	}
}

// The formats travel to the server with the next allocation.

void MultiMesh::set_transform_format(TransformFormat p_format) {
	// The filled transform vector belongs to the current format and the other one is empty.
	// Switching now would make the getters index the empty vector, so the count has to go to 0
	// first.
	ERR_FAIL_COND(instance_count > 0);
	// A value outside the enumeration has no layout for the instance data.
	ERR_FAIL_INDEX(int(p_format), TRANSFORM_3D + 1);
	transform_format = p_format;
}

void MultiMesh::set_color_format(ColorFormat p_format) {
	// The server has allocated its instances in the old format, and the layout expected by
	// set_as_bulk_array depends on it too.
	ERR_FAIL_COND(instance_count > 0);
	ERR_FAIL_INDEX(int(p_format), COLOR_FLOAT + 1);
	color_format = p_format;
}

void MultiMesh::set_custom_data_format(CustomDataFormat p_format) {
	ERR_FAIL_COND(instance_count > 0);
	// Accepts 0 to 2. A number outside that range would count as no floats in the bulk layout yet
	// still be passed to the server.
	ERR_FAIL_INDEX(int(p_format), CUSTOM_DATA_FLOAT + 1);
	custom_data_format = p_format;
}

void MultiMesh::set_instance_count(int p_count) {
	ERR_FAIL_COND(p_count < 0);
	// Multiplied in 64 bits, as the product can pass the range of int. At 80 bytes an instance the
	// largest accepted count is 13421772, which takes 1073741760 of the 1073741824 bytes. A
	// refused count leaves the earlier instances in place.
	ERR_FAIL_COND_MSG(int64_t(p_count) * instance_bytes(transform_format) > MAX_INSTANCE_DATA,
			"The instance data of " + String::from_int64(p_count) + " instances would pass 1 GiB.");
	// Allocated on every call, also for the same count: the server starts over, and so
	// does the copy.
	if (VisualServer *vs = server()) {
		vs->multimesh_allocate(multimesh, p_count, VS::MultimeshTransformFormat(transform_format),
				VS::MultimeshColorFormat(color_format), VS::MultimeshCustomDataFormat(custom_data_format));
	}
	// Only the vector of the current format is filled. The other is emptied, so instances of an
	// earlier format take no memory.
	if (transform_format == TRANSFORM_3D) {
		fill(transforms, p_count, Transform());
		transforms_2d.clear();
	} else {
		fill(transforms_2d, p_count, Transform2D());
		transforms.clear();
	}
	// Filled even when the formats are none, because the colour and custom data setters index
	// these vectors without looking at the format.
	fill(colors, p_count, Color());
	fill(custom_data, p_count, Color());
	// Set once the vectors have their new size, since the index checks elsewhere trust it as their
	// length.
	instance_count = p_count;
}

void MultiMesh::set_visible_instance_count(int p_count) {
	// -1 is the default and the lowest value accepted. The number is not compared with
	// instance_count, and set_instance_count leaves it as it is.
	ERR_FAIL_COND(p_count < -1);
	if (VisualServer *vs = server()) {
		vs->multimesh_set_visible_instances(multimesh, p_count);
	}
	visible_instance_count = p_count;
}

void MultiMesh::set_instance_transform(int p_instance, const Transform &p_transform) {
	// Valid indices run from 0 to instance_count - 1, so with no instances every index is refused.
	ERR_FAIL_INDEX(p_instance, instance_count);
	// A multimesh of 2D instances has no place for a 3D transform.
	ERR_FAIL_COND(transform_format != TRANSFORM_3D);
	// Past both checks the index lies inside transforms, which is filled only in the 3D format.
	transforms.write_access[p_instance] = p_transform;
	if (VisualServer *vs = server()) {
		vs->multimesh_instance_set_transform(multimesh, p_instance, p_transform);
	}
}

void MultiMesh::set_instance_transform_2d(int p_instance, const Transform2D &p_transform) {
	ERR_FAIL_INDEX(p_instance, instance_count);
	// In the 3D format transforms_2d is empty, so the write below would fall outside it.
	ERR_FAIL_COND(transform_format != TRANSFORM_2D);
	transforms_2d.write_access[p_instance] = p_transform;
	if (VisualServer *vs = server()) {
		vs->multimesh_instance_set_transform_2d(multimesh, p_instance, p_transform);
	}
}

Transform MultiMesh::get_instance_transform(int p_instance) const {
	ERR_FAIL_INDEX_V(p_instance, instance_count, Transform());
	// Asking in the wrong format quietly gives the default transform, whereas the setter reports
	// it. The test also keeps the index away from the empty vector.
	return transform_format == TRANSFORM_3D ? transforms[p_instance] : Transform();
}

Transform2D MultiMesh::get_instance_transform_2d(int p_instance) const {
	ERR_FAIL_INDEX_V(p_instance, instance_count, Transform2D());
	return transform_format == TRANSFORM_2D ? transforms_2d[p_instance] : Transform2D();
}

void MultiMesh::set_instance_color(int p_instance, const Color &p_color) {
	ERR_FAIL_INDEX(p_instance, instance_count);
	// Kept as given, at full precision even in the byte format and also when there is no colour
	// format. Reading it back gives the same colour.
	colors.write_access[p_instance] = p_color;
	if (VisualServer *vs = server()) {
		vs->multimesh_instance_set_color(multimesh, p_instance, p_color);
	}
}

Color MultiMesh::get_instance_color(int p_instance) const {
	ERR_FAIL_INDEX_V(p_instance, instance_count, Color());
	return colors[p_instance];
}

void MultiMesh::set_instance_custom_data(int p_instance, const Color &p_custom_data) {
	ERR_FAIL_INDEX(p_instance, instance_count);
	// Independent of custom_data_format, as with colours; the format decides whether the value is
	// written by _get_custom_data_array.
	custom_data.write_access[p_instance] = p_custom_data;
	if (VisualServer *vs = server()) {
		vs->multimesh_instance_set_custom_data(multimesh, p_instance, p_custom_data);
	}
}

Color MultiMesh::get_instance_custom_data(int p_instance) const {
	ERR_FAIL_INDEX_V(p_instance, instance_count, Color());
	return custom_data[p_instance];
}

void MultiMesh::set_as_bulk_array(const PoolRealArray &p_array) {
	// The size has to match exactly, with nothing missing or left over: 10 instances of 17 floats
	// need 170. With no instances only an empty array passes. This is the one bounds check for the
	// reads through src below.
	const int64_t expected = int64_t(instance_count) * bulk_floats_per_instance();
	ERR_FAIL_COND_MSG(int64_t(p_array.size()) != expected,
			"The bulk array holds " + String::from_int64(p_array.size()) + " floats; the instances need " +
					String::from_int64(expected) + ".");
	{
		// Read access is held only inside this block and is given up before the array goes to the
		// server.
		PoolRealArray::Read r = p_array.read();
		const float *src = r.ptr();
		// One of the two pointers is set according to the format, and the loop uses t3 to choose
		// the layout.
		Transform *t3 = transform_format == TRANSFORM_3D ? transforms.ptrw() : nullptr;
		Transform2D *t2 = transform_format == TRANSFORM_2D ? transforms_2d.ptrw() : nullptr;
		Color *c = colors.ptrw();
		Color *d = custom_data.ptrw();
		for (int i = 0; i < instance_count; i++) {
			if (t3) {
				Transform &t = t3[i];
				for (int row = 0; row < 3; row++) {
					// Four floats fill one matrix row: 1, 0, 0, 5 as the first row gives basis row
					// (1, 0, 0) and origin x 5.
					t.basis.elements[row] = Vector3(src[0], src[1], src[2]);
					t.origin[row] = src[3];
					src += 4;
				}
			} else {
				Transform2D &t = t2[i];
				for (int row = 0; row < 2; row++) {
					t.elements[0][row] = src[0];
					t.elements[1][row] = src[1];
					// The third float of the row is skipped. The rows 1, 0, 0, 5 and 0, 1, 0, 7
					// give the x axis (1, 0), the y axis (0, 1) and the origin (5, 7).
					t.elements[2][row] = src[3];
					src += 4;
				}
			}
			// src advances by what was actually read, so the custom value is found right after the
			// colour, or right after the transform when there is none. The two calls have to stay
			// in this order.
			src += read_bulk_color(src, color_format, c[i]);
			src += read_bulk_color(src, custom_data_format, d[i]);
		}
	}
	if (VisualServer *vs = server()) {
		// Sent as one array rather than instance by instance; the server gets the caller's floats,
		// not the decoded copy.
		vs->multimesh_set_as_bulk_array(multimesh, p_array);
	}
}

AABB MultiMesh::get_aabb() const {
	VisualServer *vs = server();
	// The local copy is not used to work out bounds, so without a server the box is a default one.
	return vs ? vs->multimesh_get_aabb(multimesh) : AABB();
}

void MultiMesh::_set_transform_array(const PoolVector3Array &p_array) {
	// Not an error: a load may set both transform arrays, and the one for the other format is
	// simply passed over.
	if (transform_format != TRANSFORM_3D) {
		return;
	}
	const int len = p_array.size();
	// Integer division lets a partial group through: 2 instances accept 8 to 11 vectors, while 7
	// or 12 are refused. An empty array is refused too unless there are no instances.
	ERR_FAIL_COND((len / 4) != instance_count);
	if (len == 0) {
		return;
	}
	PoolVector3Array::Read r = p_array.read();
	const Vector3 *src = r.ptr();
	Transform *dst = transforms.ptrw();
	// Vectors after the last full group of four are ignored. The copy is filled in a
	// loop of its own, which the compiler can keep tight; the server then reads it.
	for (int i = 0; i < instance_count; i++) {
		// The first three vectors are the rows of the basis, not its axes, and the fourth is the
		// origin. _get_transform_array writes the same order.
		dst[i].basis.elements[0] = src[i * 4 + 0];
		dst[i].basis.elements[1] = src[i * 4 + 1];
		dst[i].basis.elements[2] = src[i * 4 + 2];
		dst[i].origin = src[i * 4 + 3];
	}
	if (VisualServer *vs = server()) {
		for (int i = 0; i < instance_count; i++) {
			// Sent from the local copy just filled, so both sides hold the same values.
			vs->multimesh_instance_set_transform(multimesh, i, dst[i]);
		}
	}
}

PoolVector3Array MultiMesh::_get_transform_array() const {
	PoolVector3Array out;
	// An empty result here is what the setter accepts again, either because the format differs or
	// because there are no instances.
	if (transform_format != TRANSFORM_3D || instance_count <= 0) {
		return out;
	}
	// Four vectors for each instance, so instance 2 occupies elements 8 to 11.
	out.resize(instance_count * 4);
	PoolVector3Array::Write w = out.write();
	Vector3 *dst = w.ptr();
	const Transform *src = transforms.ptr();
	for (int i = 0; i < instance_count; i++) {
		dst[i * 4 + 0] = src[i].basis.elements[0];
		dst[i * 4 + 1] = src[i].basis.elements[1];
		dst[i * 4 + 2] = src[i].basis.elements[2];
		dst[i * 4 + 3] = src[i].origin;
	}
	return out;
}

void MultiMesh::_set_transform_2d_array(const PoolVector2Array &p_array) {
	// The counterpart of the check in _set_transform_array: exactly one of the two setters goes on
	// for a given format.
	if (transform_format != TRANSFORM_2D) {
		return;
	}
	const int len = p_array.size();
	// Here a group is three vectors, so 2 instances accept 6 to 8 of them.
	ERR_FAIL_COND((len / 3) != instance_count);
	if (len == 0) {
		return;
	}
	PoolVector2Array::Read r = p_array.read();
	const Vector2 *src = r.ptr();
	Transform2D *dst = transforms_2d.ptrw();
	VisualServer *vs = server();
	// The check above made len / 3 equal to instance_count, so dst stays inside transforms_2d and
	// surplus vectors are not read.
	for (int i = 0; i < len / 3; i++) {
		Transform2D t;
		// The vectors are columns: x axis, y axis, origin. This differs from the bulk array, which
		// stores the same transform by rows.
		t.elements[0] = src[i * 3 + 0];
		t.elements[1] = src[i * 3 + 1];
		t.elements[2] = src[i * 3 + 2];
		dst[i] = t;
		if (vs) {
			vs->multimesh_instance_set_transform_2d(multimesh, i, t);
		}
	}
}

PoolVector2Array MultiMesh::_get_transform_2d_array() const {
	PoolVector2Array out;
	if (transform_format != TRANSFORM_2D || instance_count <= 0) {
		return out;
	}
	out.resize(instance_count * 3);
	PoolVector2Array::Write w = out.write();
	Vector2 *dst = w.ptr();
	const Transform2D *src = transforms_2d.ptr();
	for (int i = 0; i < instance_count; i++) {
		// The same three columns in the order the setter reads them; instance 1 occupies elements
		// 3 to 5.
		dst[i * 3 + 0] = src[i].elements[0];
		dst[i * 3 + 1] = src[i].elements[1];
		dst[i * 3 + 2] = src[i].elements[2];
	}
	return out;
}

// Colours and custom values travel the same way: every instance's value is kept and sent,
// whatever the format (the server decides what it keeps), and stored only when the format
// keeps them.

void MultiMesh::set_color_values(const PoolColorArray &p_array, Vector<Color> &r_values,
		void (VisualServer::*p_send)(RID, int, const Color &)) {
	const int len = p_array.size();
	// Tested before the length, because get_color_values gives an empty array when the format
	// keeps no values. Setting that again has to leave the instances as they are rather than fail.
	if (len == 0) {
		return;
	}
	// One colour for each instance exactly; unlike the transform arrays, no surplus is accepted.
	ERR_FAIL_COND(len != instance_count);
	PoolColorArray::Read r = p_array.read();
	// r_values has to be colors or custom_data, which set_instance_count sized to instance_count.
	// The check above makes len the same number, so the raw copy fits.
	memcpy(r_values.ptrw(), r.ptr(), sizeof(Color) * size_t(len));
	if (VisualServer *vs = server()) {
		for (int i = 0; i < len; i++) {
			(vs->*p_send)(multimesh, i, r.ptr()[i]);
		}
	}
}

PoolColorArray MultiMesh::get_color_values(bool p_stored, const Vector<Color> &p_values) const {
	PoolColorArray out;
	// p_stored is worked out by the caller from its own format; when it is false the values stay
	// in memory but are not written out.
	if (!p_stored || instance_count <= 0) {
		return out;
	}
	out.resize(instance_count);
	PoolColorArray::Write w = out.write();
	memcpy(w.ptr(), p_values.ptr(), sizeof(Color) * size_t(instance_count));
	return out;
}

void MultiMesh::_set_color_array(const PoolColorArray &p_array) {
	// The vector and the server method passed here have to belong together, or the copy and the
	// server would hold different data.
	set_color_values(p_array, colors, &VisualServer::multimesh_instance_set_color);
}

PoolColorArray MultiMesh::_get_color_array() const {
	return get_color_values(color_format != COLOR_NONE, colors);
}

void MultiMesh::_set_custom_data_array(const PoolColorArray &p_array) {
	set_color_values(p_array, custom_data, &VisualServer::multimesh_instance_set_custom_data);
}

PoolColorArray MultiMesh::_get_custom_data_array() const {
	// Tests the custom data format rather than the colour format, so either kind of value can be
	// stored without the other.
	return get_color_values(custom_data_format != CUSTOM_DATA_NONE, custom_data);
}
