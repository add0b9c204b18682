/*
 * Generates the vertices, normals, tangents, texture coordinates and indices of simple solids and
 * sends them to the visual server as a single surface. A setter stores its value and calls
 * _request_update, which rebuilds a built mesh at once and leaves a pending one pending; getters
 * that need the surface build a pending one first. _build calls the shape's build_surface_arrays,
 * which checks its counts, fills a SurfaceBuilder and stores the arrays. _build then takes the
 * bounding box, flips faces if asked and uploads. The counts computed up front must match what the
 * loops add, or store refuses the result.
 */
#include "scene/resources/primitive_meshes.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "servers/visual_server.h"


namespace {

// Can be null when no server is running, which is why the constructor, the destructor, _build and
// prepare_to_share test it.
VisualServer *vs() {
	return VisualServer::get_singleton();
}

// The angles are taken in double precision from these constants and narrowed.
const double TAU = 6.283185307179586;
const double PI = 3.141592653589793;
const double HALF_PI = 1.5707963267948966;
// Cube and prism faces lie on a texture grid three columns wide and two rows high, and the capsule
// splits the texture into three bands.
const float ONE_THIRD = 1.0f / 3.0f;
const float TWO_THIRDS = 2.0f / 3.0f;

// These ranges are property hints; the limits that hold for scripts are in the setters. Asking for
// 2 radial segments, for example, stores 4.
const char *const SUBDIVISION_HINT = "0,100,1,or_greater";
const char *const LENGTH_HINT = "0.001,100.0,0.001,or_greater";
const char *const SEGMENT_HINT = "1,100,1,or_greater";

// Vertex and index counts are products of parameters a script may set to anything, so
// they are taken in saturating steps: a count past 64 bits stays at the largest value,
// which no surface holds, instead of overflowing. Every factor and term is at least 0.
const int64_t COUNT_SATURATED = INT64_MAX;

int64_t count_product(std::initializer_list<int64_t> p_factors) {
	int64_t product = 1;
	for (const int64_t factor : p_factors) {
		// The builtin reports overflow of the 64-bit result. With rings and segments both at
		// 2147483647, a capsule's rows times columns still fit at about 4.6e18, but the factor 3
		// takes them past 9.2e18 and the count saturates.
		if (__builtin_mul_overflow(product, factor, &product)) {
			return COUNT_SATURATED;
		}
	}
	return product;
}

int64_t count_sum(std::initializer_list<int64_t> p_terms) {
	int64_t sum = 0;
	for (const int64_t term : p_terms) {
		// A saturated term stays saturated: adding 0 leaves it as it is, and adding more overflows
		// into the same value.
		if (__builtin_add_overflow(sum, term, &sum)) {
			return COUNT_SATURATED;
		}
	}
	return sum;
}

String count_text(int64_t p_count) {
	// A saturated count stands for that value or anything above it, so the text gives the number
	// just below as a bound it surely exceeds.
	return p_count == COUNT_SATURATED ? "more than " + String::from_int64(COUNT_SATURATED - 1) :
										String::from_int64(p_count);
}

// The arrays a shape fills, one entry per vertex (four floats per tangent).
struct SurfaceBuilder {
	PoolVector3Array points;
	PoolVector3Array normals;
	PoolRealArray tangents;
	PoolVector2Array uvs;
	PoolIntArray indices;

	// Write access stays open while the shape is filled, so adding a vertex is a plain pointer
	// write; store closes it.
	PoolVector3Array::Write pw;
	PoolVector3Array::Write nw;
	PoolRealArray::Write tw;
	PoolVector2Array::Write uw;
	PoolIntArray::Write iw;
	// The next free vertex and index slots. At the end they must equal the sizes given to the
	// constructor.
	int vertex = 0;
	int index = 0;
	// The smallest and largest coordinate per axis of the vertices so far, in the order
	// they were added (the first vertex starts both).
	Vector3 low;
	Vector3 high;

	// The arrays get their full size here and don't grow later. Narrowing to int relies on
	// counts_fit having accepted any count that depends on parameters.
	SurfaceBuilder(int64_t p_vertices, int64_t p_indices) {
		points.resize(int(p_vertices));
		normals.resize(int(p_vertices));
		tangents.resize(int(p_vertices * 4));
		uvs.resize(int(p_vertices));
		indices.resize(int(p_indices));
		pw = points.write();
		nw = normals.write();
		tw = tangents.write();
		uw = uvs.write();
		iw = indices.write();
	}

	void add(const Vector3 &p_point, const Vector3 &p_normal, float p_tx, float p_ty, float p_tz, const Vector2 &p_uv) {
		// Slots aren't checked against the array size, so a shape must not add more vertices than
		// it counted. The normal is stored as given; shapes that pass an unscaled one call
		// normalize_normals afterwards.
		if (vertex == 0) {
			low = p_point;
			high = p_point;
		} else {
			widen_box(p_point);
		}
		pw.ptr()[vertex] = p_point;
		nw.ptr()[vertex] = p_normal;
		float *t = tw.ptr() + vertex * 4;
		t[0] = p_tx;
		t[1] = p_ty;
		t[2] = p_tz;
		t[3] = 1.0f;
		uw.ptr()[vertex] = p_uv;
		vertex++;
	}

	// Normalizes the normals of vertices [p_from, p_to) in place, with the operations of
	// Vector3::normalize (sum of squares, square root, three divisions; zero stays zero).
	void normalize_normals(int p_from, int p_to) {
		Vector3 *n = nw.ptr();
		int i = p_from;
		for (; i < p_to; i++) {
			n[i].normalize();
		}
	}

	// A later vertex: each bound moves only for a coordinate strictly beyond it.
	void widen_box(const Vector3 &p_point) {
		// Written as comparisons so that a later NaN coordinate, which fails both tests, leaves
		// the box as it was.
		low.x = p_point.x < low.x ? p_point.x : low.x;
		low.y = p_point.y < low.y ? p_point.y : low.y;
		low.z = p_point.z < low.z ? p_point.z : low.z;
		high.x = p_point.x > high.x ? p_point.x : high.x;
		high.y = p_point.y > high.y ? p_point.y : high.y;
		high.z = p_point.z > high.z ? p_point.z : high.z;
	}

	void triangle(int p_a, int p_b, int p_c) {
		int *i = iw.ptr() + index;
		i[0] = p_a;
		i[1] = p_b;
		i[2] = p_c;
		index += 3;
	}

	// One vertex per grid point: two triangles joining it to the previous row.
	void row_quad(int p_prev, int p_this, int p_i) {
		// Needs p_i of at least 1, since it reaches back one column. With rows starting at 0 and
		// 5, column 1 gives triangles 0,1,5 and 1,6,5.
		triangle(p_prev + p_i - 1, p_prev + p_i, p_this + p_i - 1);
		triangle(p_prev + p_i, p_this + p_i, p_this + p_i - 1);
	}

	// Two vertices per grid point, face A at even offsets and face B at odd ones.
	void pair_quad(int p_prev, int p_this, int p_i) {
		// With rows starting at 0 and 4, column 1 gives 0,2,4 and 2,6,4 for face A, then 1,3,5 and
		// 3,7,5 for face B. Both faces get the same winding, so the shape must mirror the
		// positions of one of them.
		const int k = p_i * 2;
		triangle(p_prev + k - 2, p_prev + k, p_this + k - 2);
		triangle(p_prev + k, p_this + k, p_this + k - 2);
		triangle(p_prev + k - 1, p_prev + k + 1, p_this + k - 1);
		triangle(p_prev + k + 1, p_this + k + 1, p_this + k - 1);
	}

	// Hands the arrays over, with the box of their vertices.
	void store(Array &p_arrays, PrimitiveMesh::BuiltBox &r_box) {
		// Every slot must be filled exactly; a mismatch is a fault of the shape's counts.
		ERR_FAIL_COND(vertex != points.size() || index != indices.size());
		// Passing the box on spares _build a second walk over the vertices.
		if (vertex > 0) {
			r_box.known = true;
			r_box.box = AABB(low, high - low);
		}
		// Write access is given up before the arrays are shared with the caller.
		pw.release();
		nw.release();
		tw.release();
		uw.release();
		iw.release();
		p_arrays[Mesh::ARRAY_VERTEX] = points;
		p_arrays[Mesh::ARRAY_NORMAL] = normals;
		p_arrays[Mesh::ARRAY_TANGENT] = tangents;
		p_arrays[Mesh::ARRAY_TEX_UV] = uvs;
		// An unindexed shape leaves this slot unset, and _build tells it from an indexed one by
		// the empty array it reads there.
		if (indices.size()) {
			p_arrays[Mesh::ARRAY_INDEX] = indices;
		}
	}
};


// u = i / segments, and the sine and cosine of the full turn at u, for i = 0 to segments:
// computed once per generation, since every row of a shape walks the same angles.
struct Angles {
	struct Angle {
		float u, s, c;
	};
	std::vector<Angle> table;

	explicit Angles(int p_segments) {
		// One entry more than there are segments: the last repeats the first position with u = 1
		// instead of 0, so the texture can close at the seam. Four segments give u = 0, 0.25, 0.5,
		// 0.75 and 1. At least one segment is needed for the division.
		table.resize(size_t(p_segments) + 1);
		for (int i = 0; i <= p_segments; i++) {
			Angle &a = table[i];
			a.u = float(i) / float(p_segments);
			a.s = float(std::sin(TAU * double(a.u)));
			a.c = float(std::cos(TAU * double(a.u)));
		}
	}
	const Angle &operator[](int p_i) const { return table[p_i]; }
};

// One step of a loop coordinate, taken in double precision and narrowed.
inline float advance(float p_value, float p_length, int p_divisions) {
	// n divisions make n + 1 steps. A length of 2 with one division steps by 1, so a coordinate
	// starting at -1 visits 0 and then 1.
	return float(double(p_value) + double(p_length) / double(p_divisions + 1));
}

// A UV component i / (parts (divisions + 1)).
inline float fraction(int p_i, int p_parts, int p_divisions) {
	// Runs from 0 to 1 / parts across a face. With 3 parts and one division, i = 0, 1, 2 gives 0,
	// 1/6 and 1/3.
	return float(double(p_i) / (double(p_parts) * double(p_divisions + 1)));
}

template <class T>
void bind_int_property(const char *p_name, void (T::*p_set)(int), int (T::*p_get)() const, const char *p_hint) {
	// Method names derive from the property name: "radius" binds set_radius and get_radius. Both
	// are bound before the property that refers to them.
	const String name(p_name);
	ClassDB::bind_method(String("set_" + name).utf8().get_data(), p_set);
	ClassDB::bind_method(String("get_" + name).utf8().get_data(), p_get);
	ClassDB::add_property(T::get_class_static(), PropertyInfo(Variant::INT, name, PROPERTY_HINT_RANGE, p_hint),
			StringName("set_" + name), StringName("get_" + name));
}

template <class T>
void bind_float_property(const char *p_name, void (T::*p_set)(float), float (T::*p_get)() const, const char *p_hint) {
	const String name(p_name);
	ClassDB::bind_method(String("set_" + name).utf8().get_data(), p_set);
	ClassDB::bind_method(String("get_" + name).utf8().get_data(), p_get);
	ClassDB::add_property(T::get_class_static(), PropertyInfo(Variant::REAL, name, PROPERTY_HINT_RANGE, p_hint),
			StringName("set_" + name), StringName("get_" + name));
}

// The setter's argument and the getter's result are separate template types, because a setter may
// take a const reference where the getter returns something else.
template <class T, class V, class G>
void bind_plain_property(const char *p_name, Variant::Type p_type, void (T::*p_set)(V), G (T::*p_get)() const) {
	const String name(p_name);
	ClassDB::bind_method(String("set_" + name).utf8().get_data(), p_set);
	ClassDB::bind_method(String("get_" + name).utf8().get_data(), p_get);
	ClassDB::add_property(T::get_class_static(), PropertyInfo(p_type, name), StringName("set_" + name),
			StringName("get_" + name));
}

} // namespace

// ---- PrimitiveMesh ----

void PrimitiveMesh::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_update", &PrimitiveMesh::_update);
	ClassDB::bind_method("set_material", &PrimitiveMesh::set_material);
	ClassDB::bind_method("get_material", &PrimitiveMesh::get_material);
	ClassDB::bind_method("get_mesh_arrays", &PrimitiveMesh::get_mesh_arrays);
	ClassDB::bind_method("set_custom_aabb", &PrimitiveMesh::set_custom_aabb);
	ClassDB::bind_method("get_custom_aabb", &PrimitiveMesh::get_custom_aabb);
	ClassDB::bind_method("set_flip_faces", &PrimitiveMesh::set_flip_faces);
	ClassDB::bind_method("get_flip_faces", &PrimitiveMesh::get_flip_faces);

	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
			"set_material", "get_material");
	ClassDB::add_property(cls, PropertyInfo(Variant::AABB, "custom_aabb"), "set_custom_aabb", "get_custom_aabb");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_faces"), "set_flip_faces", "get_flip_faces");
}

bool PrimitiveMesh::counts_fit(int64_t p_vertices, int64_t p_indices, const char *p_function) {
	// Both limits are inclusive. After a refusal the shape returns with its arrays unset, and
	// _build stops there before it touches the server's surface.
	if (p_vertices <= MAX_VERTICES && p_indices <= MAX_INDICES) {
		return true;
	}
	report_error(p_function, __FILE__, __LINE__,
			"The shape would need " + count_text(p_vertices) + " vertices and " + count_text(p_indices) +
					" indices; a primitive mesh holds at most " +
					String::from_int64(MAX_VERTICES) + " vertices and " + String::from_int64(MAX_INDICES) +
					" indices.");
	return false;
}

void PrimitiveMesh::_update() const {
	// Told outside the build: a listener may ask for the surface from another thread.
	if (surface.rebuild([this]() { return _built(); })) {
		// The getters that can trigger a build are const while emitting is not, hence the cast.
		const_cast<PrimitiveMesh *>(this)->emit_changed();
	}
}

void PrimitiveMesh::_update_if_pending() const {
	if (surface.build_if_stale([this]() { return _built(); })) {
		const_cast<PrimitiveMesh *>(this)->emit_changed();
	}
}

void PrimitiveMesh::prepare_to_share() {
	// Without a server (a registry probe) the mesh stays pending, and says nothing.
	if (vs()) {
		_update_if_pending();
	}
}

bool PrimitiveMesh::_built() const {
	// _build leaves early through error macros that return no value, so success is reported
	// through a flag that is set on its last line.
	bool built = false;
	_build(built);
	return built;
}

void PrimitiveMesh::_build(bool &r_built) const {
	Array arrays;
	arrays.resize(ARRAY_MAX);
	// Reset before the shape runs: a shape that stores no box, such as PointMesh, would otherwise
	// inherit the one from the previous build.
	measured_box.known = false;
	build_surface_arrays(arrays);

	const PoolVector3Array points = arrays[ARRAY_VERTEX];
	vertex_aabb = AABB();
	const int pc = points.size();
	// Reached with no points when the shape refused its counts or store found a mismatch. The box
	// is empty by then and the server mesh is unchanged.
	ERR_FAIL_COND(pc == 0);

	if (measured_box.known) {
		vertex_aabb = measured_box.box;
	} else {
		// The smallest and largest coordinate per axis; the size is their difference.
		PoolVector3Array::Read r = points.read();
		const Vector3 *p = r.ptr();
		Vector3 low = p[0];
		Vector3 high = p[0];
		for (int i = 1; i < pc; i++) {
			for (int k = 0; k < 3; k++) {
				low[k] = p[i][k] < low[k] ? p[i][k] : low[k];
				high[k] = p[i][k] > high[k] ? p[i][k] : high[k];
			}
		}
		vertex_aabb = AABB(low, high - low);
	}

	// Flipping negates the normals and reverses each triangle's winding. The box taken above stays
	// valid, because the set of positions doesn't change.
	if (flip_faces) {
		PoolVector3Array normals = arrays[ARRAY_NORMAL];
		PoolIntArray indices = arrays[ARRAY_INDEX];
		if (normals.size() && indices.size()) {
			{
				PoolVector3Array::Write w = normals.write();
				for (int i = 0; i < normals.size(); i++) {
					w.ptr()[i] = -w.ptr()[i];
				}
			}
			{
				PoolIntArray::Write w = indices.write();
				for (int i = 0; i + 1 < indices.size(); i += 3) {
					// Swapping two corners of a triangle reverses its direction: 0,1,5 becomes
					// 1,0,5. The vertices stay where they are, so tangents and texture coordinates
					// need no change.
					SWAP(w.ptr()[i], w.ptr()[i + 1]);
				}
			}
			arrays[ARRAY_NORMAL] = normals;
			arrays[ARRAY_INDEX] = indices;
		} else if (normals.size() == pc && !indices.size() && primitive_type == PRIMITIVE_TRIANGLES) {
			// Unindexed triangles turn by swapping the first two corners of each, with
			// everything that belongs to them.
			PoolVector3Array flipped = points;
			PoolRealArray tangents = arrays[ARRAY_TANGENT];
			PoolVector2Array uvs = arrays[ARRAY_TEX_UV];
			// Optional arrays take part only when they hold a full set of entries; with a shorter
			// one the swaps would index past its end.
			const bool with_tangents = tangents.size() == pc * 4;
			const bool with_uvs = uvs.size() == pc;
			{
				PoolVector3Array::Write pw = flipped.write();
				PoolVector3Array::Write nw = normals.write();
				PoolRealArray::Write tw = tangents.write();
				PoolVector2Array::Write uw = uvs.write();
				for (int i = 0; i < pc; i++) {
					nw.ptr()[i] = -nw.ptr()[i];
				}
				for (int i = 0; i + 1 < pc; i += 3) {
					SWAP(pw.ptr()[i], pw.ptr()[i + 1]);
					// The normals were negated in a pass of their own, so the swap moves finished
					// values, including those of third corners that stay in place.
					SWAP(nw.ptr()[i], nw.ptr()[i + 1]);
					if (with_tangents) {
						for (int k = 0; k < 4; k++) {
							SWAP(tw.ptr()[i * 4 + k], tw.ptr()[(i + 1) * 4 + k]);
						}
					}
					if (with_uvs) {
						SWAP(uw.ptr()[i], uw.ptr()[i + 1]);
					}
				}
			}
			arrays[ARRAY_VERTEX] = flipped;
			arrays[ARRAY_NORMAL] = normals;
			if (with_tangents) {
				arrays[ARRAY_TANGENT] = tangents;
			}
			if (with_uvs) {
				arrays[ARRAY_TEX_UV] = uvs;
			}
		}
	}

	// Without a server (a registry probe) the mesh stays pending.
	ERR_FAIL_COND(!vs());
	// The old surface has to go first: the new one must become surface 0, the index used by every
	// server call in this class.
	vs()->mesh_clear(server_mesh);
	vs()->mesh_add_surface_from_arrays(server_mesh, VS::PrimitiveType(primitive_type), arrays, Array(),
			ARRAY_COMPRESS_DEFAULT);
	// A material set while the mesh was pending was merely stored, so it reaches the server here.
	// After a rebuild it has to be assigned again to the new surface.
	vs()->mesh_surface_set_material(server_mesh, 0, material.is_null() ? RID() : material->get_rid());

	clear_cache();
	// Reached only when the surface has been uploaded; the earlier exits leave the flag false.
	r_built = true;
}

void PrimitiveMesh::_request_update() {
	// Setting several properties on a pending mesh costs one build, at first use. Once the surface
	// is built, every such call rebuilds it immediately.
	if (!surface.is_stale()) {
		_update();
	}
}

RID PrimitiveMesh::get_rid() const {
	// The id exists from construction, but its surface may not, so a pending build is carried out
	// before the id is handed to anyone who will draw with it.
	_update_if_pending();
	return server_mesh;
}

int PrimitiveMesh::get_surface_count() const {
	_update_if_pending();
	return 1;
}

int PrimitiveMesh::surface_get_array_len(int p_idx) const {
	// The index is checked before the build, so a bad index costs no generation. Surface 0 is the
	// only one.
	ERR_FAIL_INDEX_V(p_idx, 1, -1);
	_update_if_pending();
	return vs()->mesh_surface_get_array_len(server_mesh, 0);
}

int PrimitiveMesh::surface_get_array_index_len(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, 1, -1);
	_update_if_pending();
	return vs()->mesh_surface_get_array_index_len(server_mesh, 0);
}

Array PrimitiveMesh::surface_get_arrays(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, 1, Array());
	_update_if_pending();
	return vs()->mesh_surface_get_arrays(server_mesh, 0);
}

Array PrimitiveMesh::surface_get_blend_shape_arrays(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, 1, Array());
	_update_if_pending();
	// These meshes have no blend shapes, so a valid index gives an empty array just as a bad one
	// does.
	return Array();
}

uint32_t PrimitiveMesh::surface_get_format(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, 1, 0);
	_update_if_pending();
	return vs()->mesh_surface_get_format(server_mesh, 0);
}

Mesh::PrimitiveType PrimitiveMesh::surface_get_primitive_type(int) const {
	// The type and the material are known without a surface, so neither of their getters triggers
	// a build.
	return primitive_type;
}

void PrimitiveMesh::surface_set_material(int p_idx, const Ref<Material> &p_material) {
	ERR_FAIL_INDEX(p_idx, 1);
	set_material(p_material);
}

Ref<Material> PrimitiveMesh::surface_get_material(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, 1, Ref<Material>());
	return material;
}

AABB PrimitiveMesh::get_aabb() const {
	_update_if_pending();
	// The box of the generated vertices. A custom box is passed to the server and does not change
	// this result.
	return vertex_aabb;
}

void PrimitiveMesh::set_material(const Ref<Material> &p_material) {
	if (p_material != material) {
		material = p_material;
	}
	// While the mesh is pending there is no surface to assign to and no signal is sent; _build
	// applies the stored material later.
	if (surface.is_stale()) {
		return;
	}
	vs()->mesh_surface_set_material(server_mesh, 0, material.is_null() ? RID() : material->get_rid());
	emit_changed();
}

Array PrimitiveMesh::get_mesh_arrays() const {
	return surface_get_arrays(0);
}

void PrimitiveMesh::set_custom_aabb(const AABB &p_custom) {
	custom_aabb = p_custom;
	// The custom box belongs to the mesh as a whole and not to its surface, so no rebuild is
	// requested.
	vs()->mesh_set_custom_aabb(server_mesh, custom_aabb);
	emit_changed();
}

void PrimitiveMesh::set_flip_faces(bool p_enable) {
	flip_faces = p_enable;
	// Direction is baked into the normals and the triangle order, so changing it means generating
	// the arrays again.
	_request_update();
}

PrimitiveMesh::PrimitiveMesh() {
	if (vs()) {
		// Just the empty mesh is created here. The shape can't be generated yet, because a virtual
		// call from a base constructor doesn't reach the derived class.
		server_mesh = vs()->mesh_create();
	}
}

PrimitiveMesh::~PrimitiveMesh() {
	if (vs() && server_mesh.is_valid()) {
		vs()->free(server_mesh);
	}
}

// ---- CapsuleMesh ----

void CapsuleMesh::register_methods() {
	bind_float_property("radius", &CapsuleMesh::set_radius, &CapsuleMesh::get_radius, LENGTH_HINT);
	bind_float_property("mid_height", &CapsuleMesh::set_mid_height, &CapsuleMesh::get_mid_height, LENGTH_HINT);
	bind_int_property("radial_segments", &CapsuleMesh::set_radial_segments, &CapsuleMesh::get_radial_segments,
			SEGMENT_HINT);
	bind_int_property("rings", &CapsuleMesh::set_rings, &CapsuleMesh::get_rings, SEGMENT_HINT);
}

void CapsuleMesh::build_surface_arrays(Array &p_arrays) const {
	const int64_t per_row = int64_t(radial_segments) + 1;
	const int64_t rows = int64_t(rings) + 2;
	// Three parts of rings + 2 rows each, and 18 indices for the three quads of each step. With 4
	// segments and 1 ring that is 3 * 3 * 5 = 45 vertices and 18 * 2 * 4 = 144 indices.
	const int64_t vertices = count_product({ 3, rows, per_row });
	const int64_t indices = count_product({ 18, int64_t(rings) + 1, radial_segments });
	if (!counts_fit(vertices, indices, "build_surface_arrays")) {
		return;
	}
	SurfaceBuilder b(vertices, indices);
	const Angles angles(radial_segments);
	const float half = mid_height * 0.5f;

	// Upper half-sphere, from the pole down to the rim.
	int prevrow = 0;
	int thisrow = 0;
	for (int j = 0; j <= rings + 1; j++) {
		const float v = float(j) / float(rings + 1);
		// phi runs from 0 at the pole to a quarter turn at the rim, so w, the share of the radius,
		// grows from 0 to 1 while h falls from the radius to 0. The capsule's axis is z.
		const double phi = HALF_PI * double(v);
		const float w = float(std::sin(phi));
		const float h = float(double(radius) * std::cos(phi));
		for (int i = 0; i <= radial_segments; i++) {
			const Angles::Angle &a = angles[i];
			const Vector3 p(a.s * radius * w, -a.c * radius * w, h);
			// The offset from the centre of the half-sphere also points along the normal. It is
			// passed unscaled and normalized once the row is complete.
			b.add(p + Vector3(0, 0, half), p, a.c, a.s, 0, Vector2(a.u, v * ONE_THIRD));
			if (i > 0 && j > 0) {
				b.row_quad(prevrow, thisrow, i);
			}
		}
		b.normalize_normals(thisrow, b.vertex);
		prevrow = thisrow;
		thisrow = b.vertex;
	}

	// The cylindrical middle.
	prevrow = 0;
	for (int j = 0; j <= rings + 1; j++) {
		const float v = float(j) / float(rings + 1);
		// Falls from half the middle height to minus half; the inner rows divide the straight wall
		// evenly.
		const float z = float(double(mid_height) * 0.5 - double(mid_height) * double(v));
		for (int i = 0; i <= radial_segments; i++) {
			const Angles::Angle &a = angles[i];
			b.add(Vector3(a.s * radius, -a.c * radius, z), Vector3(a.s, -a.c, 0), a.c, a.s, 0,
					Vector2(a.u, v * ONE_THIRD + ONE_THIRD));
			if (i > 0 && j > 0) {
				b.row_quad(prevrow, thisrow, i);
			}
		}
		prevrow = thisrow;
		thisrow = b.vertex;
	}

	// Lower half-sphere, from the rim down to the pole.
	prevrow = 0;
	for (int j = 0; j <= rings + 1; j++) {
		// v continues from 1 to 2, which takes phi from the rim to the opposite pole. At v = 1.5
		// the row has about 0.707 of the radius and lies the same distance below the centre of the
		// half-sphere.
		const float v = float(j) / float(rings + 1) + 1.0f;
		const double phi = HALF_PI * double(v);
		const float w = float(std::sin(phi));
		const float h = float(double(radius) * std::cos(phi));
		// The 1 added to v is taken off again, so the texture coordinate runs through the last
		// third, from 2/3 to 1.
		const float uv_v = float(double(v - 1.0f) * double(ONE_THIRD) + double(TWO_THIRDS));
		for (int i = 0; i <= radial_segments; i++) {
			const Angles::Angle &a = angles[i];
			const Vector3 p(a.s * radius * w, -a.c * radius * w, h);
			b.add(p + Vector3(0, 0, -half), p, a.c, a.s, 0, Vector2(a.u, uv_v));
			if (i > 0 && j > 0) {
				b.row_quad(prevrow, thisrow, i);
			}
		}
		b.normalize_normals(thisrow, b.vertex);
		prevrow = thisrow;
		thisrow = b.vertex;
	}

	b.store(p_arrays, built_box());
}

void CapsuleMesh::set_radius(float p_radius) {
	radius = p_radius;
	_request_update();
}

void CapsuleMesh::set_mid_height(float p_mid_height) {
	mid_height = p_mid_height;
	_request_update();
}

void CapsuleMesh::set_radial_segments(int p_segments) {
	radial_segments = p_segments > 4 ? p_segments : 4;
	_request_update();
}

void CapsuleMesh::set_rings(int p_rings) {
	rings = p_rings > 1 ? p_rings : 1;
	_request_update();
}

// ---- CubeMesh ----

void CubeMesh::register_methods() {
	bind_plain_property("size", Variant::VECTOR3, &CubeMesh::set_size, &CubeMesh::get_size);
	bind_int_property("subdivide_width", &CubeMesh::set_subdivide_width, &CubeMesh::get_subdivide_width,
			SUBDIVISION_HINT);
	bind_int_property("subdivide_height", &CubeMesh::set_subdivide_height, &CubeMesh::get_subdivide_height,
			SUBDIVISION_HINT);
	bind_int_property("subdivide_depth", &CubeMesh::set_subdivide_depth, &CubeMesh::get_subdivide_depth,
			SUBDIVISION_HINT);
}

void CubeMesh::build_surface_arrays(Array &p_arrays) const {
	const int64_t w = int64_t(subdivide_w) + 2;
	const int64_t h = int64_t(subdivide_h) + 2;
	const int64_t d = int64_t(subdivide_d) + 2;
	// Each factor is at most 2147483649, so a single product of two fits in 64 bits; the sum and
	// the doubling are what need saturation. Without subdivisions the result is 2 * (4 + 4 + 4) =
	// 24 vertices and 12 * 3 = 36 indices.
	const int64_t vertices = count_product({ 2, count_sum({ w * h, d * h, w * d }) });
	const int64_t indices =
			count_product({ 12, count_sum({ (w - 1) * (h - 1), (d - 1) * (h - 1), (w - 1) * (d - 1) }) });
	if (!counts_fit(vertices, indices, "build_surface_arrays")) {
		return;
	}
	SurfaceBuilder b(vertices, indices);
	const Vector3 start = size * -0.5f;
	int thisrow = 0;

	// Front and back.
	int prevrow = 0;
	// y climbs from minus half the height, but the vertices use -y, so the rows run from top to
	// bottom as v grows.
	float y = start.y;
	for (int j = 0; j <= subdivide_h + 1; j++) {
		float x = start.x;
		const float v = fraction(j, 2, subdivide_h);
		for (int i = 0; i <= subdivide_w + 1; i++) {
			const float u = fraction(i, 3, subdivide_w);
			b.add(Vector3(x, -y, size.z * 0.5f), Vector3(0, 0, 1), 1, 0, 0, Vector2(u, v));
			// The opposite face is added in the same pass with x mirrored, so the shared index
			// pattern faces outward on both. The front takes the first column of the texture's
			// upper row and the back the third.
			b.add(Vector3(-x, -y, -size.z * 0.5f), Vector3(0, 0, -1), -1, 0, 0, Vector2(TWO_THIRDS + u, v));
			if (i > 0 && j > 0) {
				b.pair_quad(prevrow, thisrow, i);
			}
			x = advance(x, size.x, subdivide_w);
		}
		y = advance(y, size.y, subdivide_h);
		prevrow = thisrow;
		thisrow = b.vertex;
	}

	// Right and left.
	prevrow = 0;
	y = start.y;
	for (int j = 0; j <= subdivide_h + 1; j++) {
		float z = start.z;
		const float v = fraction(j, 2, subdivide_h);
		for (int i = 0; i <= subdivide_d + 1; i++) {
			const float u = fraction(i, 3, subdivide_d);
			// The right face fills the middle column of the upper row, and the left face the first
			// column of the lower row. Their z directions are opposite, for the same winding
			// reason as front and back.
			b.add(Vector3(size.x * 0.5f, -y, -z), Vector3(1, 0, 0), 0, 0, -1, Vector2(ONE_THIRD + u, v));
			b.add(Vector3(-size.x * 0.5f, -y, z), Vector3(-1, 0, 0), 0, 0, 1, Vector2(u, 0.5f + v));
			if (i > 0 && j > 0) {
				b.pair_quad(prevrow, thisrow, i);
			}
			z = advance(z, size.z, subdivide_d);
		}
		y = advance(y, size.y, subdivide_h);
		prevrow = thisrow;
		thisrow = b.vertex;
	}

	// Top and bottom.
	prevrow = 0;
	float z = start.z;
	for (int j = 0; j <= subdivide_d + 1; j++) {
		float x = start.x;
		const float v = fraction(j, 2, subdivide_d);
		for (int i = 0; i <= subdivide_w + 1; i++) {
			const float u = fraction(i, 3, subdivide_w);
			// The top takes the middle column of the lower row and the bottom the last, which
			// completes the six cells. Here x is mirrored between the two faces while z is shared.
			b.add(Vector3(-x, size.y * 0.5f, -z), Vector3(0, 1, 0), -1, 0, 0, Vector2(ONE_THIRD + u, 0.5f + v));
			b.add(Vector3(x, -size.y * 0.5f, -z), Vector3(0, -1, 0), 1, 0, 0, Vector2(TWO_THIRDS + u, 0.5f + v));
			if (i > 0 && j > 0) {
				b.pair_quad(prevrow, thisrow, i);
			}
			x = advance(x, size.x, subdivide_w);
		}
		z = advance(z, size.z, subdivide_d);
		prevrow = thisrow;
		thisrow = b.vertex;
	}

	b.store(p_arrays, built_box());
}

void CubeMesh::set_size(const Vector3 &p_size) {
	size = p_size;
	_request_update();
}

void CubeMesh::set_subdivide_width(int p_divisions) {
	// Negative values become 0, which still leaves the two edge rows or columns that every face
	// needs.
	subdivide_w = p_divisions > 0 ? p_divisions : 0;
	_request_update();
}

void CubeMesh::set_subdivide_height(int p_divisions) {
	subdivide_h = p_divisions > 0 ? p_divisions : 0;
	_request_update();
}

void CubeMesh::set_subdivide_depth(int p_divisions) {
	subdivide_d = p_divisions > 0 ? p_divisions : 0;
	_request_update();
}

// ---- CylinderMesh ----

void CylinderMesh::register_methods() {
	bind_float_property("top_radius", &CylinderMesh::set_top_radius, &CylinderMesh::get_top_radius, LENGTH_HINT);
	bind_float_property("bottom_radius", &CylinderMesh::set_bottom_radius, &CylinderMesh::get_bottom_radius,
			LENGTH_HINT);
	bind_float_property("height", &CylinderMesh::set_height, &CylinderMesh::get_height, LENGTH_HINT);
	bind_int_property("radial_segments", &CylinderMesh::set_radial_segments, &CylinderMesh::get_radial_segments,
			SEGMENT_HINT);
	bind_int_property("rings", &CylinderMesh::set_rings, &CylinderMesh::get_rings, SEGMENT_HINT);
}

void CylinderMesh::build_surface_arrays(Array &p_arrays) const {
	const int64_t per_row = int64_t(radial_segments) + 1;
	int64_t vertices = count_product({ int64_t(rings) + 2, per_row });
	int64_t indices = count_product({ 6, int64_t(rings) + 1, radial_segments });
	// The caps are counted under the same conditions that draw them below; if the two differed,
	// store would reject the mesh. Each cap adds a centre, a ring and one triangle per segment.
	// With 4 segments, no rings and both caps that makes 10 + 6 + 6 = 22 vertices and 24 + 12 + 12
	// = 48 indices.
	for (float r : { top_radius, bottom_radius }) {
		if (r > 0.0f) {
			vertices = count_sum({ vertices, per_row + 1 });
			indices = count_sum({ indices, 3 * int64_t(radial_segments) });
		}
	}
	if (!counts_fit(vertices, indices, "build_surface_arrays")) {
		return;
	}
	SurfaceBuilder b(vertices, indices);
	const Angles angles(radial_segments);
	const float half = height * 0.5f;

	// The side, on the upper half of the texture.
	int prevrow = 0;
	int thisrow = 0;
	for (int j = 0; j <= rings + 1; j++) {
		const float v = float(j) / float(rings + 1);
		// Blends from the top radius at v = 0 to the bottom radius at v = 1. With radii 1 and 3,
		// the middle row has radius 2.
		const float r = (bottom_radius - top_radius) * v + top_radius;
		const float y = half - height * v;
		for (int i = 0; i <= radial_segments; i++) {
			const Angles::Angle &a = angles[i];
			b.add(Vector3(a.s * r, y, a.c * r), Vector3(a.s, 0, a.c), a.c, 0, -a.s, Vector2(a.u, v * 0.5f));
			if (i > 0 && j > 0) {
				b.row_quad(prevrow, thisrow, i);
			}
		}
		prevrow = thisrow;
		thisrow = b.vertex;
	}

	// The caps: discs of radius 0.25 on the lower half of the texture.
	if (top_radius > 0.0f) {
		// The rim is added again for the cap, because its vertices need a vertical normal where
		// those of the side have a horizontal one.
		const int centre = b.vertex;
		b.add(Vector3(0, half, 0), Vector3(0, 1, 0), 1, 0, 0, Vector2(0.25f, 0.75f));
		for (int i = 0; i <= radial_segments; i++) {
			const Angles::Angle &a = angles[i];
			b.add(Vector3(a.s * top_radius, half, a.c * top_radius), Vector3(0, 1, 0), 1, 0, 0,
					Vector2((a.s + 1.0f) * 0.25f, (a.c + 1.0f) * 0.25f + 0.5f));
			if (i > 0) {
				// A fan around the centre. b.vertex is already past the newest rim vertex, so the
				// triangle joins the centre, the newest and the one before.
				b.triangle(centre, b.vertex - 1, b.vertex - 2);
			}
		}
	}
	if (bottom_radius > 0.0f) {
		const int centre = b.vertex;
		b.add(Vector3(0, -half, 0), Vector3(0, -1, 0), 1, 0, 0, Vector2(0.75f, 0.75f));
		for (int i = 0; i <= radial_segments; i++) {
			const Angles::Angle &a = angles[i];
			// v is mirrored against the top cap, since this disc is seen from below; it fills the
			// right half of the lower texture.
			b.add(Vector3(a.s * bottom_radius, -half, a.c * bottom_radius), Vector3(0, -1, 0), 1, 0, 0,
					Vector2((a.s + 1.0f) * 0.25f + 0.5f, 1.0f - (a.c + 1.0f) * 0.25f));
			if (i > 0) {
				// The two rim vertices are in the opposite order from the top cap, which turns the
				// triangle downward.
				b.triangle(centre, b.vertex - 2, b.vertex - 1);
			}
		}
	}

	b.store(p_arrays, built_box());
}

void CylinderMesh::set_top_radius(float p_radius) {
	top_radius = p_radius;
	_request_update();
}

void CylinderMesh::set_bottom_radius(float p_radius) {
	bottom_radius = p_radius;
	_request_update();
}

void CylinderMesh::set_height(float p_height) {
	height = p_height;
	_request_update();
}

void CylinderMesh::set_radial_segments(int p_segments) {
	radial_segments = p_segments > 4 ? p_segments : 4;
	_request_update();
}

void CylinderMesh::set_rings(int p_rings) {
	// 0 is allowed here: the side is then one band between the top and bottom rows.
	rings = p_rings > 0 ? p_rings : 0;
	_request_update();
}

// ---- PlaneMesh ----

void PlaneMesh::register_methods() {
	bind_plain_property("size", Variant::VECTOR2, &PlaneMesh::set_size, &PlaneMesh::get_size);
	bind_int_property("subdivide_width", &PlaneMesh::set_subdivide_width, &PlaneMesh::get_subdivide_width,
			SUBDIVISION_HINT);
	bind_int_property("subdivide_depth", &PlaneMesh::set_subdivide_depth, &PlaneMesh::get_subdivide_depth,
			SUBDIVISION_HINT);
}

void PlaneMesh::build_surface_arrays(Array &p_arrays) const {
	const int64_t w = int64_t(subdivide_w) + 2;
	const int64_t d = int64_t(subdivide_d) + 2;
	const int64_t vertices = w * d;
	const int64_t indices = count_product({ 6, w - 1, d - 1 });
	if (!counts_fit(vertices, indices, "build_surface_arrays")) {
		return;
	}
	SurfaceBuilder b(vertices, indices);
	const Size2 start = size * -0.5f;

	int prevrow = 0;
	int thisrow = 0;
	// The y of the two-dimensional size is the depth along z.
	float z = start.y;
	for (int j = 0; j <= subdivide_d + 1; j++) {
		float x = start.x;
		const float v = float(1.0 - double(j) / double(subdivide_d + 1));
		for (int i = 0; i <= subdivide_w + 1; i++) {
			// u falls from 1 while the vertex uses -x, so u still grows with the final x
			// coordinate. The first vertex is at plus half the width with u = 1, and v relates to
			// z in the same way.
			const float u = float(1.0 - double(i) / double(subdivide_w + 1));
			b.add(Vector3(-x, 0, -z), Vector3(0, 1, 0), 1, 0, 0, Vector2(u, v));
			if (i > 0 && j > 0) {
				b.row_quad(prevrow, thisrow, i);
			}
			x = advance(x, size.x, subdivide_w);
		}
		z = advance(z, size.y, subdivide_d);
		prevrow = thisrow;
		thisrow = b.vertex;
	}

	b.store(p_arrays, built_box());
}

void PlaneMesh::set_size(const Size2 &p_size) {
	size = p_size;
	_request_update();
}

void PlaneMesh::set_subdivide_width(int p_divisions) {
	subdivide_w = p_divisions > 0 ? p_divisions : 0;
	_request_update();
}

void PlaneMesh::set_subdivide_depth(int p_divisions) {
	subdivide_d = p_divisions > 0 ? p_divisions : 0;
	_request_update();
}

// ---- PrismMesh ----

void PrismMesh::register_methods() {
	bind_float_property("left_to_right", &PrismMesh::set_left_to_right, &PrismMesh::get_left_to_right,
			"-2.0,2.0,0.1");
	bind_plain_property("size", Variant::VECTOR3, &PrismMesh::set_size, &PrismMesh::get_size);
	bind_int_property("subdivide_width", &PrismMesh::set_subdivide_width, &PrismMesh::get_subdivide_width,
			SUBDIVISION_HINT);
	bind_int_property("subdivide_height", &PrismMesh::set_subdivide_height, &PrismMesh::get_subdivide_height,
			SUBDIVISION_HINT);
	bind_int_property("subdivide_depth", &PrismMesh::set_subdivide_depth, &PrismMesh::get_subdivide_depth,
			SUBDIVISION_HINT);
}

void PrismMesh::build_surface_arrays(Array &p_arrays) const {
	const int64_t w = int64_t(subdivide_w) + 2;
	const int64_t h = int64_t(subdivide_h) + 2;
	const int64_t d = int64_t(subdivide_d) + 2;
	// Front and back, the two sloped sides and the base; there is no top face. Without
	// subdivisions that is 8 + 8 + 4 = 20 vertices and 6 + 0 + 12 + 6 = 24 indices.
	const int64_t vertices = count_sum({ count_product({ 2, w, h }), count_product({ 2, d, h }), w * d });
	// The front and back fan from the apex row: one triangle per face there, two elsewhere.
	const int64_t indices = count_sum({ 6 * (w - 1), count_product({ 12, w - 1, h - 2 }),
			count_product({ 12, d - 1, h - 1 }), count_product({ 6, w - 1, d - 1 }) });
	if (!counts_fit(vertices, indices, "build_surface_arrays")) {
		return;
	}
	SurfaceBuilder b(vertices, indices);
	const Vector3 start = size * -0.5f;
	const double ltr = double(left_to_right);

	// A row of the cross-section: 0 at the apex, 1 at the base, and its left end.
	auto row_scale = [&](float p_y) { return (p_y - start.y) / size.y; };
	// Places the apex at the fraction left_to_right of the width. With width 2 and 0.5, the apex
	// row starts at -1 + 1 * 2 * 0.5 = 0, and the base row starts at -1.
	auto row_left = [&](float p_scale) {
		return float(double(start.x) + (1.0 - double(p_scale)) * double(size.x) * ltr);
	};

	// Front and back.
	int prevrow = 0;
	int thisrow = 0;
	float y = start.y;
	for (int j = 0; j <= subdivide_h + 1; j++) {
		const float scale = row_scale(y);
		const float left = row_left(scale);
		const float width = size.x * scale;
		const float v = fraction(j, 2, subdivide_h);
		// Shifts the row on the texture as the geometry is shifted, so the triangle isn't sheared.
		// At the apex with left_to_right 0.25 the front moves by 1/12, and the back, which is seen
		// mirrored, by 1/4.
		const float front = float((1.0 - double(scale)) * double(ONE_THIRD) * ltr);
		const float back = float((1.0 - double(scale)) * double(ONE_THIRD) * (1.0 - ltr));
		float x = 0.0f;
		for (int i = 0; i <= subdivide_w + 1; i++) {
			const float u = fraction(i, 3, subdivide_w) * scale;
			b.add(Vector3(left + x, -y, size.z * 0.5f), Vector3(0, 0, 1), 1, 0, 0, Vector2(front + u, v));
			b.add(Vector3(left + width - x, -y, -size.z * 0.5f), Vector3(0, 0, -1), -1, 0, 0,
					Vector2(back + TWO_THIRDS + u, v));
			// All vertices of the first row sit at the apex, so the upper triangle of each quad
			// would have no area. It is left out, as the index count expects.
			if (i > 0 && j == 1) {
				const int k = i * 2;
				b.triangle(prevrow + k, thisrow + k, thisrow + k - 2);
				b.triangle(prevrow + k + 1, thisrow + k + 1, thisrow + k - 1);
			} else if (i > 0 && j > 1) {
				b.pair_quad(prevrow, thisrow, i);
			}
			// The step follows the width of this row, so every row has the same number of vertices
			// however narrow it is.
			x = advance(x, scale * size.x, subdivide_w);
		}
		y = advance(y, size.y, subdivide_h);
		prevrow = thisrow;
		thisrow = b.vertex;
	}

	// The sloped sides.
	const Vector3 normal_right = Vector3(size.y, size.x * (1.0f - left_to_right), 0).normalized();
	const Vector3 normal_left = Vector3(-size.y, size.x * left_to_right, 0).normalized();
	prevrow = 0;
	y = start.y;
	for (int j = 0; j <= subdivide_h + 1; j++) {
		const float scale = row_scale(y);
		const float left = row_left(scale);
		const float v = fraction(j, 2, subdivide_h);
		float z = start.z;
		for (int i = 0; i <= subdivide_d + 1; i++) {
			const float u = fraction(i, 3, subdivide_d);
			b.add(Vector3(left + size.x * scale, -y, -z), normal_right, 0, 0, -1, Vector2(ONE_THIRD + u, v));
			b.add(Vector3(left, -y, z), normal_left, 0, 0, 1, Vector2(u, 0.5f + v));
			if (i > 0 && j > 0) {
				b.pair_quad(prevrow, thisrow, i);
			}
			z = advance(z, size.z, subdivide_d);
		}
		y = advance(y, size.y, subdivide_h);
		prevrow = thisrow;
		thisrow = b.vertex;
	}

	// The base.
	prevrow = 0;
	float z = start.z;
	for (int j = 0; j <= subdivide_d + 1; j++) {
		float x = start.x;
		const float v = fraction(j, 2, subdivide_d);
		for (int i = 0; i <= subdivide_w + 1; i++) {
			const float u = fraction(i, 3, subdivide_w);
			// A single face here, so rows hold one vertex per grid point and row_quad is used
			// instead of pair_quad.
			b.add(Vector3(x, -size.y * 0.5f, -z), Vector3(0, -1, 0), 1, 0, 0, Vector2(TWO_THIRDS + u, 0.5f + v));
			if (i > 0 && j > 0) {
				b.row_quad(prevrow, thisrow, i);
			}
			x = advance(x, size.x, subdivide_w);
		}
		z = advance(z, size.z, subdivide_d);
		prevrow = thisrow;
		thisrow = b.vertex;
	}

	b.store(p_arrays, built_box());
}

void PrismMesh::set_left_to_right(float p_left_to_right) {
	// Stored without limits. Values below 0 or above 1 move the apex out beyond the base.
	left_to_right = p_left_to_right;
	_request_update();
}

void PrismMesh::set_size(const Vector3 &p_size) {
	size = p_size;
	_request_update();
}

void PrismMesh::set_subdivide_width(int p_divisions) {
	subdivide_w = p_divisions > 0 ? p_divisions : 0;
	_request_update();
}

void PrismMesh::set_subdivide_height(int p_divisions) {
	subdivide_h = p_divisions > 0 ? p_divisions : 0;
	_request_update();
}

void PrismMesh::set_subdivide_depth(int p_divisions) {
	subdivide_d = p_divisions > 0 ? p_divisions : 0;
	_request_update();
}

// ---- QuadMesh ----

void QuadMesh::register_methods() {
	bind_plain_property("size", Variant::VECTOR2, &QuadMesh::set_size, &QuadMesh::get_size);
}

void QuadMesh::build_surface_arrays(Array &p_arrays) const {
	// The counts are fixed, so no limit check is needed. With no indices, a flipped quad takes the
	// unindexed branch in _build.
	SurfaceBuilder b(6, 0);
	const Size2 h = size * 0.5f;
	const Vector3 corners[4] = { Vector3(-h.x, -h.y, 0), Vector3(-h.x, h.y, 0), Vector3(h.x, h.y, 0),
		Vector3(h.x, -h.y, 0) };
	const Vector2 uvs[4] = { Vector2(0, 1), Vector2(0, 0), Vector2(1, 0), Vector2(1, 1) };
	// Two triangles share the diagonal from corner 0 to corner 2; those corners are written twice
	// because there is no index array.
	for (int c : { 0, 1, 2, 0, 2, 3 }) {
		b.add(corners[c], Vector3(0, 0, 1), 1, 0, 0, uvs[c]);
	}
	b.store(p_arrays, built_box());
}

void QuadMesh::set_size(const Size2 &p_size) {
	size = p_size;
	_request_update();
}

QuadMesh::QuadMesh() {
	// _build reads this type when it decides whether unindexed vertices can be flipped as
	// triangles.
	primitive_type = PRIMITIVE_TRIANGLES;
}

// ---- SphereMesh ----

void SphereMesh::register_methods() {
	bind_float_property("radius", &SphereMesh::set_radius, &SphereMesh::get_radius, LENGTH_HINT);
	bind_float_property("height", &SphereMesh::set_height, &SphereMesh::get_height, LENGTH_HINT);
	bind_int_property("radial_segments", &SphereMesh::set_radial_segments, &SphereMesh::get_radial_segments,
			SEGMENT_HINT);
	bind_int_property("rings", &SphereMesh::set_rings, &SphereMesh::get_rings, SEGMENT_HINT);
	bind_plain_property("is_hemisphere", Variant::BOOL, &SphereMesh::set_is_hemisphere, &SphereMesh::get_is_hemisphere);
}

void SphereMesh::build_surface_arrays(Array &p_arrays) const {
	const int64_t per_row64 = int64_t(radial_segments) + 1;
	const int64_t vertices = count_product({ int64_t(rings) + 2, per_row64 });
	const int64_t indices = count_product({ 6, int64_t(rings) + 1, radial_segments });
	if (!counts_fit(vertices, indices, "build_surface_arrays")) {
		return;
	}
	SurfaceBuilder b(vertices, indices);
	const Angles angles(radial_segments);
	// The height of a dome lies wholly above the centre, while that of a full sphere is split
	// between both halves.
	const double scale = is_hemisphere ? double(height) : double(height) * 0.5;
	const int segments = radial_segments;
	const int per_row = segments + 1;

	// The vertices row by row, then the indices: the same arrays as adding each vertex and
	// its quad in turn, written through plain pointers.
	Vector3 *points = b.pw.ptr();
	Vector3 *normals = b.nw.ptr();
	float *tangents = b.tw.ptr();
	Vector2 *uvs = b.uw.ptr();
	Vector3 low;
	Vector3 high;
	for (int j = 0; j <= rings + 1; j++) {
		const float v = float(j) / float(rings + 1);
		const float w = float(std::sin(PI * double(v)));
		const float y = float(std::cos(PI * double(v)) * scale);
		// The rows below the rim of a dome are flattened into a disc facing down.
		const bool flat = is_hemisphere && y < 0.0f;
		// w still shrinks to 0 below the rim, so the flattened rows become rings that fill the
		// disc. In a dome with 3 rings, the row at v = 0.75 lies at height 0 with about 0.707 of
		// the radius.
		const float py = flat ? 0.0f : y;
		const int row = j * per_row;
		for (int i = 0; i < per_row; i++) {
			const Angles::Angle &a = angles[i];
			// The full radius is reached halfway down, where w is 1. Height and radius are
			// independent, so the result can be an ellipsoid.
			const Vector3 p(a.s * radius * w, py, a.c * radius * w);
			points[row + i] = p;
			Vector3 n = flat ? Vector3(0, -1, 0) : p;
			if (!flat) {
				n.normalize();
			}
			normals[row + i] = n;
			float *t = tangents + size_t(row + i) * 4;
			t[0] = a.c;
			t[1] = 0.0f;
			t[2] = -a.s;
			t[3] = 1.0f;
			uvs[row + i] = Vector2(a.u, v);
		}

		if (j == 0) {
			low = points[0];
			high = points[0];
		}
		// Every vertex of a row has the same height.
		low.y = py < low.y ? py : low.y;
		high.y = py > high.y ? py : high.y;
		bool folded = false;
		if (!folded) {
			for (int k = 0; k < per_row; k++) {
				const Vector3 &p = points[row + k];
				low.x = p.x < low.x ? p.x : low.x;
				high.x = p.x > high.x ? p.x : high.x;
				low.z = p.z < low.z ? p.z : low.z;
				high.z = p.z > high.z ? p.z : high.z;
			}
		}
	}
	// This shape bypasses add and triangle, so it sets the builder's counters and box itself;
	// store checks and hands over exactly these.
	b.vertex = (rings + 2) * per_row;
	b.low = low;
	b.high = high;

	// Two triangles join each vertex after the first of a row to the row before.
	int *out = b.iw.ptr();
	size_t k = 0;
	for (int j = 1; j <= rings + 1; j++) {
		const int prev = (j - 1) * per_row;
		const int cur = j * per_row;
		int i = 1;
		for (; i <= segments; i++) {
			// The same corner order as row_quad, so the winding matches that of the other shapes.
			out[k] = prev + i - 1;
			out[k + 1] = prev + i;
			out[k + 2] = cur + i - 1;
			out[k + 3] = prev + i;
			out[k + 4] = cur + i;
			out[k + 5] = cur + i - 1;
			k += 6;
		}
	}
	b.index = int(k);

	b.store(p_arrays, built_box());
}

void SphereMesh::set_radius(float p_radius) {
	radius = p_radius;
	_request_update();
}

void SphereMesh::set_height(float p_height) {
	height = p_height;
	_request_update();
}

void SphereMesh::set_radial_segments(int p_segments) {
	radial_segments = p_segments > 4 ? p_segments : 4;
	_request_update();
}

void SphereMesh::set_rings(int p_rings) {
	// At least one inner row is kept: with just the two pole rows, all vertices would lie on the
	// axis and the sphere would have no volume.
	rings = p_rings > 1 ? p_rings : 1;
	_request_update();
}

void SphereMesh::set_is_hemisphere(bool p_hemisphere) {
	is_hemisphere = p_hemisphere;
	_request_update();
}

// ---- PointMesh ----

void PointMesh::build_surface_arrays(Array &p_arrays) const {
	PoolVector3Array points;
	// One vertex at the origin and no other arrays. No builder measures it, so _build computes its
	// zero-sized box, and without normals the flip setting has no effect.
	points.push_back(Vector3());
	p_arrays[ARRAY_VERTEX] = points;
}

PointMesh::PointMesh() {
	primitive_type = PRIMITIVE_POINTS;
}
