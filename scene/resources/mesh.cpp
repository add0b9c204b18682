/*
 * Turns mesh surfaces into collision shapes, outlines and triangle lists, and keeps a mesh's
 * surfaces on the visual server. Mesh works only through the surface getters:
 * generate_triangle_mesh gathers the triangles and caches them, get_faces reads that cache, and
 * the trimesh and convex decomposition builders start from the faces. ArrayMesh holds a server
 * handle plus one small record per surface (box, material, name, 2D flag); the vertex data itself
 * is read back from the server. Records and server surfaces share their indices, so both lists
 * must change together. Blend shapes have to be declared before the first surface.
 */
#include "scene/resources/mesh.h"

#include <map>
#include <set>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/key_index.h"
#include "scene/resources/surface_tool.h"
#include "servers/visual_server.h"

namespace {

// The constructor and destructor of ArrayMesh test this for null, so a mesh can be created and
// destroyed while no server exists. The other methods that call it need a running server.
VisualServer *vs() {
	return VisualServer::get_singleton();
}

// Orders positions x first, then y, then z, comparing exactly.
struct PositionLess {
	// A later axis counts only on a tie: (1, 2, 3) sorts before (1, 2, 4), and (0, 9, 9) before
	// both. Two positions are the same key only when all three coordinates compare equal, so
	// points that differ by a rounding error stay separate.
	bool operator()(const Vector3 &p_a, const Vector3 &p_b) const {
		if (p_a.x != p_b.x) {
			return p_a.x < p_b.x;
		}
		if (p_a.y != p_b.y) {
			return p_a.y < p_b.y;
		}
		return p_a.z < p_b.z;
	}
};

// The vertex slot of surface arrays as 3D points: 2D points get z 0, anything that is not
// a vector becomes the origin, a value that is not a list gives no points.
PoolVector3Array vertices_as_3d(const Variant &p_vertices) {
	switch (p_vertices.get_type()) {
		case Variant::POOL_VECTOR3_ARRAY:
			return p_vertices;
		case Variant::POOL_VECTOR2_ARRAY: {
			const PoolVector2Array points = p_vertices;
			PoolVector3Array out;
			// The size is set before write() is taken, because the loop fills existing elements
			// through the raw pointer.
			out.resize(points.size());
			PoolVector2Array::Read r = points.read();
			PoolVector3Array::Write w = out.write();
			for (int i = 0; i < points.size(); i++) {
				w.ptr()[i] = Vector3(r.ptr()[i].x, r.ptr()[i].y, 0);
			}
			return out;
		}
		case Variant::ARRAY:
		case Variant::POOL_BYTE_ARRAY:
		case Variant::POOL_INT_ARRAY:
		case Variant::POOL_REAL_ARRAY:
		case Variant::POOL_STRING_ARRAY:
		case Variant::POOL_COLOR_ARRAY: {
			// Going through Array lets one loop test each element's own type. The result keeps the
			// length of the list: three numbers give three points at the origin, not an empty
			// result.
			const Array items = p_vertices;
			PoolVector3Array out;
			out.resize(items.size());
			PoolVector3Array::Write w = out.write();
			for (int i = 0; i < items.size(); i++) {
				const Variant &item = items[i];
				if (item.get_type() == Variant::VECTOR3) {
					w.ptr()[i] = item;
				} else if (item.get_type() == Variant::VECTOR2) {
					const Vector2 p = item;
					w.ptr()[i] = Vector3(p.x, p.y, 0);
				} else {
					w.ptr()[i] = Vector3();
				}
			}
			return out;
		}
		default:
			return PoolVector3Array();
	}
}

// A new resource of a class known only by name, with one setter called on it; empty when
// the class is not registered (the registry reports that).
Ref<Resource> make_shape(const char *p_class, const char *p_setter, const Variant &p_value) {
	// Creating the shape by class name keeps this code free of any compile-time dependency on the
	// shape classes.
	Object *object = ClassDB::instance(StringName(p_class));
	if (!object) {
		return Ref<Resource>();
	}
	Resource *resource = Object::cast_to<Resource>(object);
	if (!resource) {
		// No reference holds the object yet, so it has to be freed by hand on this path. Once the
		// Ref below exists, the reference count owns the resource.
		free_object(object);
		return Ref<Resource>();
	}
	Ref<Resource> shape(resource);
	shape->call(StringName(p_setter), p_value);
	return shape;
}

// Appends p_from to r_merged when both are non-empty lists of T; otherwise the merged slot
// becomes null.
template <class T>
void merge_slot(Variant &r_merged, const Variant &p_from) {
	// Per-vertex lists must stay as long as the merged vertex list. If one surface has 4 colours
	// and the next has none, 4 colours cannot serve both, so the whole slot is given up. In
	// create_outline a slot that became null stays null for the remaining surfaces.
	const PoolVector<T> from = p_from;
	PoolVector<T> merged = r_merged;
	if (merged.empty() || from.empty()) {
		r_merged = Variant();
		return;
	}
	merged.append_array(from);
	r_merged = merged;
}

// One row of the tables below. The names are string literals, so the pointers stay valid for the
// whole run.
struct NamedConstant {
	const char *name;
	int value;
};

// Registered on Mesh only, together with the compression table. The format table goes to both Mesh
// and ArrayMesh.
const NamedConstant PRIMITIVE_CONSTANTS[] = {
	{ "PRIMITIVE_POINTS", Mesh::PRIMITIVE_POINTS },
	{ "PRIMITIVE_LINES", Mesh::PRIMITIVE_LINES },
	{ "PRIMITIVE_LINE_STRIP", Mesh::PRIMITIVE_LINE_STRIP },
	{ "PRIMITIVE_LINE_LOOP", Mesh::PRIMITIVE_LINE_LOOP },
	{ "PRIMITIVE_TRIANGLES", Mesh::PRIMITIVE_TRIANGLES },
	{ "PRIMITIVE_TRIANGLE_STRIP", Mesh::PRIMITIVE_TRIANGLE_STRIP },
	{ "PRIMITIVE_TRIANGLE_FAN", Mesh::PRIMITIVE_TRIANGLE_FAN },
	{ "BLEND_SHAPE_MODE_NORMALIZED", Mesh::BLEND_SHAPE_MODE_NORMALIZED },
	{ "BLEND_SHAPE_MODE_RELATIVE", Mesh::BLEND_SHAPE_MODE_RELATIVE },
};

const NamedConstant FORMAT_CONSTANTS[] = {
	{ "ARRAY_FORMAT_VERTEX", Mesh::ARRAY_FORMAT_VERTEX },
	{ "ARRAY_FORMAT_NORMAL", Mesh::ARRAY_FORMAT_NORMAL },
	{ "ARRAY_FORMAT_TANGENT", Mesh::ARRAY_FORMAT_TANGENT },
	{ "ARRAY_FORMAT_COLOR", Mesh::ARRAY_FORMAT_COLOR },
	{ "ARRAY_FORMAT_TEX_UV", Mesh::ARRAY_FORMAT_TEX_UV },
	{ "ARRAY_FORMAT_TEX_UV2", Mesh::ARRAY_FORMAT_TEX_UV2 },
	{ "ARRAY_FORMAT_BONES", Mesh::ARRAY_FORMAT_BONES },
	{ "ARRAY_FORMAT_WEIGHTS", Mesh::ARRAY_FORMAT_WEIGHTS },
	{ "ARRAY_FORMAT_INDEX", Mesh::ARRAY_FORMAT_INDEX },
};

const NamedConstant COMPRESS_CONSTANTS[] = {
	{ "ARRAY_COMPRESS_BASE", Mesh::ARRAY_COMPRESS_BASE },
	{ "ARRAY_COMPRESS_VERTEX", Mesh::ARRAY_COMPRESS_VERTEX },
	{ "ARRAY_COMPRESS_NORMAL", Mesh::ARRAY_COMPRESS_NORMAL },
	{ "ARRAY_COMPRESS_TANGENT", Mesh::ARRAY_COMPRESS_TANGENT },
	{ "ARRAY_COMPRESS_COLOR", Mesh::ARRAY_COMPRESS_COLOR },
	{ "ARRAY_COMPRESS_TEX_UV", Mesh::ARRAY_COMPRESS_TEX_UV },
	{ "ARRAY_COMPRESS_TEX_UV2", Mesh::ARRAY_COMPRESS_TEX_UV2 },
	{ "ARRAY_COMPRESS_BONES", Mesh::ARRAY_COMPRESS_BONES },
	{ "ARRAY_COMPRESS_WEIGHTS", Mesh::ARRAY_COMPRESS_WEIGHTS },
	{ "ARRAY_COMPRESS_INDEX", Mesh::ARRAY_COMPRESS_INDEX },
	{ "ARRAY_FLAG_USE_2D_VERTICES", Mesh::ARRAY_FLAG_USE_2D_VERTICES },
	{ "ARRAY_FLAG_USE_16_BIT_BONES", Mesh::ARRAY_FLAG_USE_16_BIT_BONES },
	{ "ARRAY_COMPRESS_DEFAULT", Mesh::ARRAY_COMPRESS_DEFAULT },
};

// The array slots: registered on Mesh and again on ArrayMesh.
const NamedConstant SLOT_CONSTANTS[] = {
	{ "ARRAY_VERTEX", Mesh::ARRAY_VERTEX },
	{ "ARRAY_NORMAL", Mesh::ARRAY_NORMAL },
	{ "ARRAY_TANGENT", Mesh::ARRAY_TANGENT },
	{ "ARRAY_COLOR", Mesh::ARRAY_COLOR },
	{ "ARRAY_TEX_UV", Mesh::ARRAY_TEX_UV },
	{ "ARRAY_TEX_UV2", Mesh::ARRAY_TEX_UV2 },
	{ "ARRAY_BONES", Mesh::ARRAY_BONES },
	{ "ARRAY_WEIGHTS", Mesh::ARRAY_WEIGHTS },
	{ "ARRAY_INDEX", Mesh::ARRAY_INDEX },
	{ "ARRAY_MAX", Mesh::ARRAY_MAX },
};

const NamedConstant ARRAY_LAYOUT_CONSTANTS[] = {
	{ "NO_INDEX_ARRAY", Mesh::NO_INDEX_ARRAY },
	{ "ARRAY_WEIGHTS_SIZE", Mesh::ARRAY_WEIGHTS_SIZE },
};

// N is deduced from the table, so a new row is registered without a count to update anywhere.
template <size_t N>
void bind_constants(const StringName &p_class, const NamedConstant (&p_constants)[N]) {
	for (const NamedConstant &c : p_constants) {
		ClassDB::bind_integer_constant(p_class, StringName(), c.name, c.value);
	}
}

// An editor key "surface_N/field": surface N - 1 and the field; false without a "/" or
// when N is not a decimal number (read as 0, a damaged key would address a surface).
bool parse_surface_key(const String &p_key, int &r_index, String &r_field) {
	// The prefix "surface_" is 8 characters long, so the number sits between position 8 and the
	// slash. For "surface_3/name" the slash is at 9, the number is 3, r_index becomes 2 and
	// r_field "name". These keys count from 1, the stored "surfaces/N" keys from 0.
	const int slash = p_key.find("/");
	int number = 0;
	if (slash == -1 || !parse_key_index(p_key.substr(8, slash - 8), INT32_MAX, number)) {
		return false;
	}
	r_index = number - 1;
	r_field = p_key.field_at("/", 1);
	return true;
}

// The index of a stored key "surfaces/N"; false when N is empty or no number, which would
// otherwise read as 0 and add a first surface from a damaged key.
bool parse_stored_surface_index(const String &p_key, int &r_index) {
	return parse_key_integer(p_key.field_at("/", 1), r_index);
}

} // namespace

// ---- Mesh ----

Mesh::ConvexDecompositionFunc Mesh::convex_composition_function = nullptr;

void Mesh::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_lightmap_size_hint", &Mesh::set_lightmap_size_hint);
	ClassDB::bind_method("get_lightmap_size_hint", &Mesh::get_lightmap_size_hint);
	ClassDB::bind_method("get_aabb", &Mesh::get_aabb);
	ClassDB::bind_method("get_surface_count", &Mesh::get_surface_count);
	ClassDB::bind_method("surface_get_arrays", &Mesh::surface_get_arrays);
	ClassDB::bind_method("surface_get_blend_shape_arrays", &Mesh::surface_get_blend_shape_arrays);
	ClassDB::bind_method("surface_set_material", &Mesh::surface_set_material);
	ClassDB::bind_method("surface_get_material", &Mesh::surface_get_material);

	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "lightmap_size_hint"), "set_lightmap_size_hint",
			"get_lightmap_size_hint");

	bind_constants(cls, PRIMITIVE_CONSTANTS);
	bind_constants(cls, FORMAT_CONSTANTS);
	bind_constants(cls, COMPRESS_CONSTANTS);
	bind_constants(cls, SLOT_CONSTANTS);
}

// Until this runs, generate_triangle_mesh keeps handing out its cached result, so a change to the
// set of surfaces has to call it. It is const because the cache is not part of the mesh's visible
// state.
void Mesh::clear_cache() const {
	triangle_mesh.unref();
	debug_lines.clear();
}

// Needs the dynamic flag set and both the vertex and the normal compression bits clear.
// Compression of other slots, such as colours, does not matter here.
bool Mesh::surface_is_dynamic_uncompressed(int p_idx) const {
	const uint32_t format = surface_get_format(p_idx);
	return (format & ARRAY_FLAG_USE_DYNAMIC_UPDATE) && !(format & (ARRAY_COMPRESS_VERTEX | ARRAY_COMPRESS_NORMAL));
}

// Works in two passes: the first counts triangle corners over all triangle surfaces, the second
// copies that many positions into one flat list. Surfaces with other primitive types are skipped
// in both passes, so the passes must keep the same conditions or the writes would overrun the
// list.
Ref<TriangleMesh> Mesh::generate_triangle_mesh() const {
	if (triangle_mesh.is_valid()) {
		return triangle_mesh;
	}

	// Counts corners, not faces: an indexed surface with 36 indices and a plain one with 6
	// vertices give 42, which is 14 triangles.
	int facecount = 0;
	for (int i = 0; i < get_surface_count(); i++) {
		if (surface_get_primitive_type(i) != PRIMITIVE_TRIANGLES) {
			continue;
		}
		if (surface_get_format(i) & ARRAY_FORMAT_INDEX) {
			facecount += surface_get_array_index_len(i);
		} else {
			facecount += surface_get_array_len(i);
		}
	}
	// The member is still empty here, so callers get a null reference and nothing is cached; the
	// next call counts again.
	if (facecount == 0 || (facecount % 3) != 0) {
		return triangle_mesh;
	}

	PoolVector3Array faces;
	faces.resize(facecount);
	{
		// The inner block ends write access to the list before it is handed to the triangle mesh
		// below.
		PoolVector3Array::Write facesw = faces.write();
		int widx = 0;
		for (int i = 0; i < get_surface_count(); i++) {
			if (surface_get_primitive_type(i) != PRIMITIVE_TRIANGLES) {
				continue;
			}
			const Array a = surface_get_arrays(i);
			ERR_FAIL_COND_V(a.empty(), Ref<TriangleMesh>());

			const int vc = surface_get_array_len(i);
			const PoolVector3Array vertices = a[ARRAY_VERTEX];
			// Arrays that disagree with the counts would read past the lists.
			ERR_FAIL_COND_V(vertices.size() < vc, Ref<TriangleMesh>());
			PoolVector3Array::Read vr = vertices.read();

			if (surface_get_format(i) & ARRAY_FORMAT_INDEX) {
				const int ic = surface_get_array_index_len(i);
				const PoolIntArray indices = a[ARRAY_INDEX];
				ERR_FAIL_COND_V(indices.size() < ic, Ref<TriangleMesh>());
				PoolIntArray::Read ir = indices.read();
				for (int j = 0; j < ic; j++) {
					const int index = ir.ptr()[j];
					// Indices come from surface data, so each is checked before it is used to read
					// a position.
					ERR_FAIL_COND_V(index < 0 || index >= vertices.size(), Ref<TriangleMesh>());
					facesw.ptr()[widx++] = vr.ptr()[index];
				}
			} else {
				for (int j = 0; j < vc; j++) {
					facesw.ptr()[widx++] = vr.ptr()[j];
				}
			}
		}
	}

	// The cache is filled only after every surface has been copied, so a failure above never
	// leaves a half-built mesh behind for later calls.
	triangle_mesh.create_new();
	triangle_mesh->create(faces);
	return triangle_mesh;
}

// A mesh without usable triangles gives an empty list, which get_faces_array and convex_decompose
// then work from.
PoolVector<Face3> Mesh::get_faces() const {
	const Ref<TriangleMesh> tm = generate_triangle_mesh();
	if (tm.is_null() || !tm->is_valid()) {
		return PoolVector<Face3>();
	}
	return tm->get_faces();
}

PoolVector3Array Mesh::get_faces_array() const {
	const PoolVector<Face3> faces = get_faces();
	PoolVector3Array out;
	out.resize(faces.size() * 3);
	PoolVector<Face3>::Read r = faces.read();
	PoolVector3Array::Write w = out.write();
	for (int i = 0; i < faces.size(); i++) {
		for (int j = 0; j < 3; j++) {
			// Corner j of face i lands at i * 3 + j, so corner 1 of face 2 is element 7.
			w.ptr()[i * 3 + j] = r.ptr()[i].vertex[j];
		}
	}
	return out;
}

Ref<Resource> Mesh::create_trimesh_shape() const {
	const PoolVector3Array faces = get_faces_array();
	if (faces.size() == 0) {
		return Ref<Resource>();
	}
	return make_shape("ConcavePolygonShape", "set_faces", faces);
}

// Collects the vertices of every surface whatever its primitive type, since a hull needs points
// and not triangles. Repeated positions are passed on as they are, unlike in convex_decompose.
Ref<Resource> Mesh::create_convex_shape() const {
	PoolVector3Array vertices;
	for (int i = 0; i < get_surface_count(); i++) {
		const Array a = surface_get_arrays(i);
		if (a.empty()) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"a.empty()\" is true. Returned: Ref<ConvexPolygonShape>()");
			return Ref<Resource>();
		}
		const PoolVector3Array v = a[ARRAY_VERTEX];
		vertices.append_array(v);
	}
	return make_shape("ConvexPolygonShape", "set_points", vertices);
}

// Builds a shell around the triangle surfaces in four steps: merge them into one set of arrays,
// work out one direction per position, move each vertex p_margin along it, then reverse the
// triangles. A negative margin moves the vertices the other way. The result is a new mesh with a
// single surface; any failed check returns null.
Ref<Mesh> Mesh::create_outline(float p_margin) const {
	Array arrays;
	int index_accum = 0;
	for (int i = 0; i < get_surface_count(); i++) {
		if (surface_get_primitive_type(i) != PRIMITIVE_TRIANGLES) {
			continue;
		}
		const Array a = surface_get_arrays(i);
		ERR_FAIL_COND_V(a.empty(), Ref<ArrayMesh>());

		// The first triangle surface is taken whole as the base of the merge. Its vertex count
		// becomes the offset for the indices of the next surface.
		if (arrays.empty()) {
			arrays = a;
			const PoolVector3Array v = a[ARRAY_VERTEX];
			index_accum += v.size();
			continue;
		}

		int vcount = 0;
		for (int j = 0; j < arrays.size(); j++) {
			// A slot has to be present in both the merged arrays and this surface to survive, so
			// once it is null it stays out of the outline.
			if (arrays[j].get_type() == Variant::NIL || a[j].get_type() == Variant::NIL) {
				arrays[j] = Variant();
				continue;
			}
			switch (j) {
				case ARRAY_VERTEX:
				case ARRAY_NORMAL: {
					if (j == ARRAY_VERTEX) {
						// Remembered for the index slot, which moves the offset on by this amount.
						// The vertex slot must therefore come before the index slot in this loop.
						vcount = PoolVector3Array(a[j]).size();
					}
					merge_slot<Vector3>(arrays[j], a[j]);
				} break;
				case ARRAY_TANGENT:
				case ARRAY_BONES:
				case ARRAY_WEIGHTS:
					merge_slot<real_t>(arrays[j], a[j]);
					break;
				case ARRAY_COLOR:
					merge_slot<Color>(arrays[j], a[j]);
					break;
				case ARRAY_TEX_UV:
				case ARRAY_TEX_UV2:
					merge_slot<Vector2>(arrays[j], a[j]);
					break;
				case ARRAY_INDEX: {
					PoolIntArray src = a[j];
					const PoolIntArray dst = arrays[j];
					if (src.empty() || dst.empty()) {
						arrays[j] = Variant();
						break;
					}
					{
						PoolIntArray::Write w = src.write();
						for (int k = 0; k < src.size(); k++) {
							// Indices count from the start of their own surface, so they are
							// shifted past the vertices merged so far. With 4 vertices merged, a
							// second surface's 0, 1, 2 become 4, 5, 6; if it has 3 vertices, the
							// offset for a third surface is then 7.
							w.ptr()[k] += index_accum;
						}
					}
					merge_slot<int>(arrays[j], src);
					index_accum += vcount;
				} break;
				default:
					break;
			}
		}
	}

	// A mesh with no triangle surface leaves the merged arrays empty and stops here.
	ERR_FAIL_COND_V(arrays.size() != ARRAY_MAX, Ref<ArrayMesh>());

	PoolIntArray indices = arrays[ARRAY_INDEX];
	PoolVector3Array vertices = arrays[ARRAY_VERTEX];
	const int vc = vertices.size();
	ERR_FAIL_COND_V(!vc, Ref<ArrayMesh>());

	bool has_indices = false;
	// The number of triangle corners to walk: the index count when there are indices, otherwise
	// the vertex count.
	int ic = vc;
	if (indices.size()) {
		ERR_FAIL_COND_V(indices.size() % 3 != 0, Ref<ArrayMesh>());
		ic = indices.size();
		has_indices = true;
		// Every corner must name a vertex of the merged list.
		PoolIntArray::Read ir = indices.read();
		for (int i = 0; i < ic; i++) {
			ERR_FAIL_COND_V(ir.ptr()[i] < 0 || ir.ptr()[i] >= vc, Ref<ArrayMesh>());
		}
	} else {
		// Without indices the vertices themselves must make whole triangles.
		ERR_FAIL_COND_V(vc % 3 != 0, Ref<ArrayMesh>());
	}

	// Keyed by position, not by vertex number. Vertices that share a place but differ in normal or
	// texture coordinates then move the same way, so the shell does not split open along such
	// seams.
	std::map<Vector3, Vector3, PositionLess> normal_accum;
	{
		PoolVector3Array::Read r = vertices.read();
		PoolIntArray::Read ri = indices.read();
		for (int i = 0; i < ic; i += 3) {
			Vector3 t[3];
			for (int j = 0; j < 3; j++) {
				t[j] = has_indices ? r.ptr()[ri.ptr()[i + j]] : r.ptr()[i + j];
			}
			const Vector3 n = Face3(t[0], t[1], t[2]).get_plane().normal;
			for (int j = 0; j < 3; j++) {
				auto found = normal_accum.find(t[j]);
				if (found == normal_accum.end()) {
					normal_accum.emplace(t[j], n);
				} else {
					const float d = n.dot(found->second);
					// Adds only the part of the new normal that the sum does not cover yet, so
					// several coplanar triangles do not pull the direction towards their side.
					// Starting from (1, 0, 0), the same normal again gives d = 1 and adds nothing,
					// while (0, 1, 0) gives d = 0 and makes (1, 1, 0).
					if (d < 1.0f) {
						found->second += n * (1.0f - d);
					}
				}
			}
		}
	}
	for (auto &entry : normal_accum) {
		// The sums have varying lengths; at unit length each vertex moves by exactly the margin.
		// (1, 1, 0) becomes about (0.707, 0.707, 0).
		entry.second.normalize();
	}

	{
		PoolVector3Array::Write w = vertices.write();
		for (int i = 0; i < vc; i++) {
			// The lookup uses the position before it is moved, because the map was keyed with the
			// unmoved points. A vertex that no index names has no entry; it is reported and stays
			// where it is.
			const auto found = normal_accum.find(w.ptr()[i]);
			const Vector3 *E = found == normal_accum.end() ? nullptr : &found->second;
			ERR_CONTINUE(!E);
			w.ptr()[i] += *E * p_margin;
		}
	}
	arrays[ARRAY_VERTEX] = vertices;

	if (has_indices) {
		PoolIntArray::Write w = indices.write();
		for (int i = 0; i < ic; i += 3) {
			// Swapping two corners reverses the winding, so the shell's faces look inwards: 0, 1,
			// 2 becomes 0, 2, 1.
			SWAP(w.ptr()[i + 1], w.ptr()[i + 2]);
		}
	} else {
		// Without indices the reversed order is written as a new index list, which leaves the
		// per-vertex slots untouched. The second triangle gets 3, 5, 4.
		indices.resize(vc);
		PoolIntArray::Write w = indices.write();
		for (int i = 0; i < vc; i += 3) {
			w.ptr()[i] = i;
			w.ptr()[i + 1] = i + 2;
			w.ptr()[i + 2] = i + 1;
		}
	}
	arrays[ARRAY_INDEX] = indices;

	Ref<ArrayMesh> newmesh;
	newmesh.create_new();
	newmesh->add_surface_from_arrays(PRIMITIVE_TRIANGLES, arrays);
	return newmesh;
}

// Passes the triangles to the installed decomposition function and makes one convex shape from
// each group of faces it returns. Without such a function the call reports an error and returns an
// empty list.
Vector<Ref<Resource>> Mesh::convex_decompose() const {
	if (!convex_composition_function) {
		report_error(FUNCTION_STR, __FILE__, __LINE__,
				"Condition \"!convex_composition_function\" is true. Returned: Vector<Ref<Shape>>()");
		return Vector<Ref<Resource>>();
	}

	const PoolVector<Face3> faces = get_faces();
	Vector<Face3> f3;
	f3.resize(faces.size());
	{
		PoolVector<Face3>::Read r = faces.read();
		for (int i = 0; i < f3.size(); i++) {
			f3.set(i, r.ptr()[i]);
		}
	}

	const Vector<Vector<Face3>> decomposed = convex_composition_function(f3);

	Vector<Ref<Resource>> shapes;
	for (int i = 0; i < decomposed.size(); i++) {
		// The set drops corners shared between triangles: a box of 12 triangles has 36 corners but
		// only 8 points. It also puts the points in PositionLess order, so equal groups give equal
		// lists.
		std::set<Vector3, PositionLess> points;
		for (int j = 0; j < decomposed[i].size(); j++) {
			for (int k = 0; k < 3; k++) {
				points.insert(decomposed[i][j].vertex[k]);
			}
		}
		PoolVector3Array convex_points;
		convex_points.resize(int(points.size()));
		{
			PoolVector3Array::Write w = convex_points.write();
			int idx = 0;
			for (const Vector3 &p : points) {
				w.ptr()[idx++] = p;
			}
		}
		shapes.push_back(make_shape("ConvexPolygonShape", "set_points", convex_points));
	}
	return shapes;
}

// ---- ArrayMesh ----

ArrayMesh::LightmapUnwrapFunc ArrayMesh::array_mesh_lightmap_unwrap_callback = nullptr;

void ArrayMesh::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("add_blend_shape", &ArrayMesh::add_blend_shape);
	ClassDB::bind_method("get_blend_shape_count", &ArrayMesh::get_blend_shape_count);
	ClassDB::bind_method("get_blend_shape_name", &ArrayMesh::get_blend_shape_name);
	ClassDB::bind_method("set_blend_shape_name", &ArrayMesh::set_blend_shape_name);
	ClassDB::bind_method("clear_blend_shapes", &ArrayMesh::clear_blend_shapes);
	ClassDB::bind_method("set_blend_shape_mode", &ArrayMesh::set_blend_shape_mode);
	ClassDB::bind_method("get_blend_shape_mode", &ArrayMesh::get_blend_shape_mode);
	// The two defaults belong to the last parameters, the blend shape arrays and the flags, so
	// scripts may pass just the primitive and the arrays.
	ClassDB::bind_method("add_surface_from_arrays", &ArrayMesh::add_surface_from_arrays, Array(),
			int(ARRAY_COMPRESS_DEFAULT));
	ClassDB::bind_method("surface_remove", &ArrayMesh::surface_remove);
	ClassDB::bind_method("surface_update_region", &ArrayMesh::surface_update_region);
	ClassDB::bind_method("surface_get_array_len", &ArrayMesh::surface_get_array_len);
	ClassDB::bind_method("surface_get_array_index_len", &ArrayMesh::surface_get_array_index_len);
	ClassDB::bind_method("surface_get_format", &ArrayMesh::surface_get_format);
	ClassDB::bind_method("surface_get_primitive_type", &ArrayMesh::surface_get_primitive_type);
	ClassDB::bind_method("surface_find_by_name", &ArrayMesh::surface_find_by_name);
	ClassDB::bind_method("surface_set_name", &ArrayMesh::surface_set_name);
	ClassDB::bind_method("surface_get_name", &ArrayMesh::surface_get_name);
	// These work on any mesh: they belong to Mesh.
	ClassDB::bind_method("create_trimesh_shape", &Mesh::create_trimesh_shape);
	ClassDB::bind_method("create_convex_shape", &Mesh::create_convex_shape);
	ClassDB::bind_method("create_outline", &Mesh::create_outline);
	ClassDB::bind_method("regen_normalmaps", &ArrayMesh::regen_normalmaps);
	// The flags are attached by method name, so the method has to be bound first.
	ClassDB::set_method_flags(cls, "regen_normalmaps", METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR);
	ClassDB::bind_method("lightmap_unwrap", &ArrayMesh::lightmap_unwrap);
	ClassDB::set_method_flags(cls, "lightmap_unwrap", METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR);
	// Scripts calling get_faces receive the flat point list, three points per triangle, and not
	// the Face3 list that the C++ method of that name returns.
	ClassDB::bind_method("get_faces", &Mesh::get_faces_array);
	ClassDB::bind_method("generate_triangle_mesh", &Mesh::generate_triangle_mesh);
	ClassDB::bind_method("set_custom_aabb", &ArrayMesh::set_custom_aabb);
	ClassDB::bind_method("get_custom_aabb", &ArrayMesh::get_custom_aabb);

	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "blend_shape_mode", PROPERTY_HINT_ENUM, "Normalized,Relative",
					PROPERTY_USAGE_NOEDITOR),
			"set_blend_shape_mode", "get_blend_shape_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::AABB, "custom_aabb"), "set_custom_aabb", "get_custom_aabb");

	bind_constants(cls, ARRAY_LAYOUT_CONSTANTS);
	bind_constants(cls, SLOT_CONSTANTS);
	bind_constants(cls, FORMAT_CONSTANTS);
}

void ArrayMesh::register_base_extension() {
	ClassDB::register_resource_extension(StringName("mesh"), StringName("ArrayMesh"));
}

void ArrayMesh::_recompute_aabb() {
	aabb = AABB();
	for (int i = 0; i < surfaces.size(); i++) {
		// The first box replaces the empty one instead of merging with it. An empty box sits at
		// the origin, so merging would stretch a surface lying between 5 and 6 to a box from 0 to
		// 6. With no surfaces the box stays empty.
		aabb = i == 0 ? surfaces[i].aabb : aabb.merge(surfaces[i].aabb);
	}
}

// Accepts three groups of keys: the blend shape settings, the editor fields "surface_N/field", and
// the stored surfaces "surfaces/N" that _get writes. False means the key was not recognised or its
// value was refused.
bool ArrayMesh::_set(const StringName &p_name, const Variant &p_value) {
	const String sname = p_name;

	if (p_name == "blend_shape/names") {
		const PoolStringArray names = p_value;
		PoolStringArray::Read r = names.read();
		for (int i = 0; i < names.size(); i++) {
			// Names are appended through add_blend_shape, which refuses once a surface exists, so
			// this key has to be set before the first "surfaces/N".
			add_blend_shape(StringName(r.ptr()[i]));
		}
		return true;
	}
	if (p_name == "blend_shape/mode") {
		set_blend_shape_mode(BlendShapeMode(int(p_value)));
		return true;
	}

	// The underscore keeps the two key groups apart: "surfaces/0" does not match here and goes on
	// to the stored form below.
	if (sname.begins_with("surface_")) {
		int idx = 0;
		String what;
		if (!parse_surface_key(sname, idx, what)) {
			return false;
		}
		if (what == "material") {
			// A value that is not a Material casts to null, which removes the surface's material.
			surface_set_material(idx, Ref<Material>(Object::cast_to<Material>(p_value.operator Object *())));
		} else if (what == "name") {
			surface_set_name(idx, p_value);
		}
		return true;
	}

	if (!sname.begins_with("surfaces")) {
		return false;
	}

	int idx = 0;
	if (!parse_stored_surface_index(sname, idx)) {
		return false;
	}
	// Surfaces are rebuilt in index order; one that arrives out of order cannot be placed.
	ERR_FAIL_COND_V_MSG(idx != surfaces.size(), false,
			"Surface " + String::from_int64(idx) + " arrives out of order: the mesh has " +
					String::from_int64(surfaces.size()) + " surfaces.");
	const Dictionary d = p_value;
	ERR_FAIL_COND_V(!d.has("primitive"), false);

	if (d.has("arrays")) {
		// The older layout: plain arrays, encoded again by the server.
		ERR_FAIL_COND_V(!d.has("morph_arrays"), false);
		add_surface_from_arrays(PrimitiveType(int(d.get("primitive"))), d.get("arrays"), d.get("morph_arrays"));
	} else if (d.has("array_data")) {
		const PoolByteArray array_data = d.get("array_data");
		PoolByteArray array_index_data;
		if (d.has("array_index_data")) {
			array_index_data = d.get("array_index_data");
		}
		ERR_FAIL_COND_V(!d.has("format"), false);
		const uint32_t format = d.get("format");
		const uint32_t primitive = d.get("primitive");
		// The server takes the primitive as it comes; one it does not know is refused here.
		ERR_FAIL_COND_V(primitive >= PRIMITIVE_MAX, false);
		ERR_FAIL_COND_V(!d.has("vertex_count"), false);
		const int vertex_count = d.get("vertex_count");
		int index_count = 0;
		if (d.has("index_count")) {
			index_count = d.get("index_count");
		}
		Vector<PoolVector<uint8_t>> blend_shapes;
		if (d.has("blend_shape_data")) {
			const Array blend_shape_data = d.get("blend_shape_data");
			for (int i = 0; i < blend_shape_data.size(); i++) {
				blend_shapes.push_back(PoolByteArray(blend_shape_data[i]));
			}
		}
		ERR_FAIL_COND_V(!d.has("aabb"), false);
		const AABB surface_aabb = d.get("aabb");
		Vector<AABB> bone_aabb;
		if (d.has("skeleton_aabb")) {
			const Array baabb = d.get("skeleton_aabb");
			for (int i = 0; i < baabb.size(); i++) {
				bone_aabb.push_back(baabb[i]);
			}
		}

		// The server checks the buffers against the format and counts; a surface it refuses
		// gets no record, so that records and server surfaces stay in step.
		const int before = vs()->mesh_get_surface_count(mesh);
		vs()->mesh_add_surface(mesh, format, VS::PrimitiveType(primitive), array_data, vertex_count,
				array_index_data, index_count, surface_aabb, blend_shapes, bone_aabb);
		if (vs()->mesh_get_surface_count(mesh) > before) {
			Surface s;
			s.aabb = surface_aabb;
			s.is_2d = format & ARRAY_FLAG_USE_2D_VERTICES;
			surfaces.push_back(s);
			_recompute_aabb();
		}
	} else {
		ERR_FAIL_V(false);
	}

	// After a successful add, idx names the new last surface. If the server refused it, idx equals
	// the surface count, and the setters report the bad index without touching another surface.
	if (d.has("material")) {
		surface_set_material(idx, Ref<Material>(Object::cast_to<Material>(d.get("material").operator Object *())));
	}
	if (d.has("name")) {
		surface_set_name(idx, d.get("name"));
	}
	return true;
}

// Answers the same keys that _set takes. A stored surface becomes a dictionary of raw buffers and
// counts that the "array_data" branch of _set can read back without encoding the vertices again.
bool ArrayMesh::_get(const StringName &p_name, Variant &r_ret) const {
	// The same test guards _get_property_list, so a mesh that does not store its surfaces neither
	// lists these keys nor answers them.
	if (surfaces_not_stored()) {
		return false;
	}
	const String sname = p_name;

	if (p_name == "blend_shape/names") {
		PoolStringArray names;
		for (int i = 0; i < blend_shapes.size(); i++) {
			names.push_back(blend_shapes[i]);
		}
		r_ret = names;
		return true;
	}
	if (p_name == "blend_shape/mode") {
		r_ret = int(blend_shape_mode);
		return true;
	}

	if (sname.begins_with("surface_")) {
		int idx = 0;
		String what;
		if (!parse_surface_key(sname, idx, what)) {
			return false;
		}
		if (what == "material") {
			r_ret = surface_get_material(idx);
		} else if (what == "name") {
			r_ret = surface_get_name(idx);
		}
		return true;
	}

	if (!sname.begins_with("surfaces")) {
		return false;
	}

	int idx = 0;
	if (!parse_stored_surface_index(sname, idx)) {
		return false;
	}
	ERR_FAIL_INDEX_V(idx, surfaces.size(), false);

	Dictionary d;
	// The buffers are fetched from the server because the records here do not hold them. The key
	// names must match the ones _set looks up.
	d["array_data"] = vs()->mesh_surface_get_array(mesh, idx);
	d["vertex_count"] = vs()->mesh_surface_get_array_len(mesh, idx);
	d["array_index_data"] = vs()->mesh_surface_get_index_array(mesh, idx);
	d["index_count"] = vs()->mesh_surface_get_array_index_len(mesh, idx);
	d["primitive"] = int(vs()->mesh_surface_get_primitive_type(mesh, idx));
	d["format"] = vs()->mesh_surface_get_format(mesh, idx);
	d["aabb"] = vs()->mesh_surface_get_aabb(mesh, idx);

	const Vector<AABB> skel_aabb = vs()->mesh_surface_get_skeleton_aabb(mesh, idx);
	Array arr;
	for (int i = 0; i < skel_aabb.size(); i++) {
		arr.push_back(skel_aabb[i]);
	}
	d["skeleton_aabb"] = arr;

	const Vector<PoolVector<uint8_t>> blend_shape_data = vs()->mesh_surface_get_blend_shapes(mesh, idx);
	Array md;
	for (int i = 0; i < blend_shape_data.size(); i++) {
		md.push_back(blend_shape_data[i]);
	}
	d["blend_shape_data"] = md;

	const Ref<Material> m = surface_get_material(idx);
	// Material and name are written only when present; _set checks for both keys before it uses
	// them.
	if (m.is_valid()) {
		d["material"] = m;
	}
	const String n = surface_get_name(idx);
	if (!n.empty()) {
		d["name"] = n;
	}

	r_ret = d;
	return true;
}

// The order matters when a mesh is loaded property by property: blend shape names must precede the
// surfaces, and surfaces must appear by rising index, since _set accepts only the next free one.
void ArrayMesh::_get_property_list(List<PropertyInfo> *p_list) const {
	if (surfaces_not_stored()) {
		return;
	}
	const uint32_t stored_internal = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	if (blend_shapes.size()) {
		p_list->push_back(PropertyInfo(Variant::POOL_STRING_ARRAY, "blend_shape/names", PROPERTY_HINT_NONE, "",
				stored_internal));
		p_list->push_back(PropertyInfo(Variant::INT, "blend_shape/mode", PROPERTY_HINT_ENUM, "Normalized,Relative"));
	}
	for (int i = 0; i < surfaces.size(); i++) {
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "surfaces/" + String::from_int64(i), PROPERTY_HINT_NONE, "",
				stored_internal));
		// Stored surface 0 is shown as "surface_1/". These fields are for the editor only, because
		// the stored dictionary already carries the name and material.
		const String prefix = "surface_" + String::from_int64(i + 1) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "material", PROPERTY_HINT_RESOURCE_TYPE,
				surfaces[i].is_2d ? "ShaderMaterial,CanvasItemMaterial" : "ShaderMaterial,SpatialMaterial",
				PROPERTY_USAGE_EDITOR));
	}
}

// The mesh must be empty before the base class sets the properties again: _set expects
// "surfaces/0" first, and blend shapes cannot be added while surfaces exist.
void ArrayMesh::reload_from_disk() {
	vs()->mesh_clear(mesh);
	surfaces.clear();
	blend_shapes.clear();
	clear_cache();
	Resource::reload_from_disk();
}

// The server encodes the arrays first; a record is added only if its surface count went up. The
// box is computed here from the points given by the caller.
void ArrayMesh::add_surface_from_arrays(PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes,
		uint32_t p_flags) {
	ERR_FAIL_COND(p_arrays.size() != ARRAY_MAX);

	const int before = vs()->mesh_get_surface_count(mesh);
	vs()->mesh_add_surface_from_arrays(mesh, VS::PrimitiveType(p_primitive), p_arrays, p_blend_shapes, p_flags);

	const Variant &vertex_slot = p_arrays[ARRAY_VERTEX];
	const PoolVector3Array vertices = vertices_as_3d(vertex_slot);
	const int len = vertices.size();
	ERR_FAIL_COND(len == 0);
	// A surface the server refused (it reported why) gets no record: records and server
	// surfaces must stay in step for every later index.
	if (vs()->mesh_get_surface_count(mesh) <= before) {
		return;
	}

	AABB box;
	{
		PoolVector3Array::Read r = vertices.read();
		for (int i = 0; i < len; i++) {
			if (i == 0) {
				// The first point starts the box, so the origin is not included by accident.
				// Points (2, 0, 0) and (5, 1, 0) give position (2, 0, 0) and size (3, 1, 0).
				box.position = r.ptr()[i];
			} else {
				box.expand_to(r.ptr()[i]);
			}
		}
	}

	Surface s;
	s.aabb = box;
	// Only a packed list of 2D points marks the surface as 2D; a general Array holding Vector2
	// items does not.
	s.is_2d = vertex_slot.get_type() == Variant::POOL_VECTOR2_ARRAY;
	surfaces.push_back(s);

	// The box and cache are brought up to date before the signal, so that listeners reading the
	// mesh see the new state.
	_recompute_aabb();
	clear_cache();
	emit_changed();
}

// Later surfaces move down by one on both sides: after removing 0, the former surface 1 is surface
// 0. Indices kept by callers must be adjusted.
void ArrayMesh::surface_remove(int p_idx) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	vs()->mesh_remove_surface(mesh, p_idx);
	surfaces.remove(p_idx);
	clear_cache();
	_recompute_aabb();
	emit_changed();
}

// Only the surface index is checked here; the offset and bytes go to the server as given.
void ArrayMesh::surface_update_region(int p_surface, int p_offset, const PoolByteArray &p_data) {
	ERR_FAIL_INDEX(p_surface, surfaces.size());
	vs()->mesh_surface_update_region(mesh, p_surface, p_offset, p_data);
	emit_changed();
}

// A bad index is reported and gives -1, which no real surface returns; 0 would look like an empty
// one.
int ArrayMesh::surface_get_array_len(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), -1);
	return vs()->mesh_surface_get_array_len(mesh, p_idx);
}

int ArrayMesh::surface_get_array_index_len(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), -1);
	return vs()->mesh_surface_get_array_index_len(mesh, p_idx);
}

Array ArrayMesh::surface_get_arrays(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), Array());
	return vs()->mesh_surface_get_arrays(mesh, p_surface);
}

Array ArrayMesh::surface_get_blend_shape_arrays(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), Array());
	return vs()->mesh_surface_get_blend_shape_arrays(mesh, p_surface);
}

uint32_t ArrayMesh::surface_get_format(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), 0);
	return vs()->mesh_surface_get_format(mesh, p_idx);
}

Mesh::PrimitiveType ArrayMesh::surface_get_primitive_type(int p_idx) const {
	// A bad index answers with a valid primitive type, so the return value alone does not show the
	// failure.
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), PRIMITIVE_LINES);
	return PrimitiveType(vs()->mesh_surface_get_primitive_type(mesh, p_idx));
}

void ArrayMesh::surface_set_material(int p_idx, const Ref<Material> &p_material) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	// Setting the same material again returns early, which spares the server call and the change
	// signal.
	if (surfaces[p_idx].material == p_material) {
		return;
	}
	surfaces.ptrw()[p_idx].material = p_material;
	// An empty RID tells the server that the surface has no material.
	vs()->mesh_surface_set_material(mesh, p_idx, p_material.is_null() ? RID() : p_material->get_rid());
	emit_changed();
}

Ref<Material> ArrayMesh::surface_get_material(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), Ref<Material>());
	return surfaces[p_idx].material;
}

// Names are not kept unique, so with duplicates the lowest index wins; -1 means there is no match.
int ArrayMesh::surface_find_by_name(const String &p_name) const {
	for (int i = 0; i < surfaces.size(); i++) {
		if (surfaces[i].name == p_name) {
			return i;
		}
	}
	return -1;
}

void ArrayMesh::surface_set_name(int p_idx, const String &p_name) {
	ERR_FAIL_INDEX(p_idx, surfaces.size());
	surfaces.ptrw()[p_idx].name = p_name;
	emit_changed();
}

String ArrayMesh::surface_get_name(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, surfaces.size(), String());
	return surfaces[p_idx].name;
}

// Tries the plain name, then adds numbers from 2. The number is joined to the original name each
// time, so with "smile" and "smile 2" taken the result is "smile 3", not "smile 2 3".
StringName ArrayMesh::_unique_blend_shape_name(const StringName &p_name) const {
	StringName name = p_name;
	for (int count = 2; blend_shapes.find(name) != -1; count++) {
		name = String(p_name) + " " + String::from_int64(count);
	}
	return name;
}

void ArrayMesh::add_blend_shape(const StringName &p_name) {
	// Refused once a surface exists, so declare every blend shape first. The server is told the
	// new total after each one.
	ERR_FAIL_COND(surfaces.size());
	blend_shapes.push_back(_unique_blend_shape_name(p_name));
	vs()->mesh_set_blend_shape_count(mesh, blend_shapes.size());
}

StringName ArrayMesh::get_blend_shape_name(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, blend_shapes.size(), StringName());
	return blend_shapes[p_index];
}

// Renaming an entry to its own name changes nothing. With "x" and "x 2", renaming the second to
// "x" gives "x 3": "x" belongs to the first entry, and "x 2" is still held by the entry itself.
void ArrayMesh::set_blend_shape_name(int p_index, const StringName &p_name) {
	ERR_FAIL_INDEX(p_index, blend_shapes.size());
	const int found = blend_shapes.find(p_name);
	if (found == -1 || found == p_index) {
		blend_shapes.set(p_index, p_name);
		return;
	}
	// The entry being renamed counts as taken too.
	blend_shapes.set(p_index, _unique_blend_shape_name(p_name));
}

void ArrayMesh::clear_blend_shapes() {
	ERR_FAIL_COND(surfaces.size());
	blend_shapes.clear();
}

void ArrayMesh::set_blend_shape_mode(BlendShapeMode p_mode) {
	blend_shape_mode = p_mode;
	vs()->mesh_set_blend_shape_mode(mesh, VS::BlendShapeMode(p_mode));
}

void ArrayMesh::set_custom_aabb(const AABB &p_custom) {
	custom_aabb = p_custom;
	vs()->mesh_set_custom_aabb(mesh, custom_aabb);
	emit_changed();
}

// Rebuilds every surface with new tangents. All surfaces are captured first, then removed, then
// added back in their old order, because the tools and the stored form are both read from this
// mesh while it is still complete.
void ArrayMesh::regen_normalmaps() {
	// What each surface comes back with: its tool, or its stored form when a tool would lose
	// data (morph targets, 2D points), and the name and compression it had.
	struct Rebuild {
		Ref<SurfaceTool> tool;
		Dictionary stored;
		String name;
		uint32_t flags = 0;
	};
	// The mask keeps the compression and dynamic update choices and drops the bits that say which
	// slots exist, so the flags can be passed on to the commit.
	const uint32_t kept_flags = ARRAY_COMPRESS_VERTEX | ARRAY_COMPRESS_NORMAL | ARRAY_COMPRESS_TANGENT |
			ARRAY_COMPRESS_COLOR | ARRAY_COMPRESS_TEX_UV | ARRAY_COMPRESS_TEX_UV2 | ARRAY_COMPRESS_BONES |
			ARRAY_COMPRESS_WEIGHTS | ARRAY_COMPRESS_INDEX | ARRAY_FLAG_USE_DYNAMIC_UPDATE;

	Vector<Rebuild> rebuilds;
	for (int i = 0; i < get_surface_count(); i++) {
		Rebuild r;
		r.name = surfaces[i].name;
		r.flags = surface_get_format(i) & kept_flags;
		const bool morphs = surface_get_blend_shape_arrays(i).size() > 0;
		Variant stored;
		// If the stored form cannot be had, the surface falls through to the tool like an ordinary
		// one.
		if ((morphs || surfaces[i].is_2d) && _get(StringName("surfaces/" + String::from_int64(i)), stored)) {
			WARN_PRINT("Surface " + String::from_int64(i) + (morphs ? " has blend shapes" : " has 2D vertices") +
					": it is kept as it is, without tangents.");
			r.stored = stored;
		} else {
			r.tool.create_new();
			r.tool->create_from(Ref<ArrayMesh>(this), i);
		}
		rebuilds.push_back(r);
	}

	while (get_surface_count() > 0) {
		// Removing the first surface repeatedly is enough, since the rest move down each time.
		surface_remove(0);
	}

	for (int i = 0; i < rebuilds.size(); i++) {
		const Rebuild &r = rebuilds[i];
		// The next free index is used instead of i, as _set demands. If the second of three
		// surfaces does not come back, the third returns as "surfaces/1".
		const int index = get_surface_count();
		if (r.tool.is_valid()) {
			r.tool->generate_tangents();
			r.tool->commit(Ref<ArrayMesh>(this), r.flags);
		} else {
			_set(StringName("surfaces/" + String::from_int64(index)), r.stored);
		}
		// The name is restored only if a surface was really added; otherwise index would be out of
		// range.
		if (get_surface_count() > index && !r.name.empty()) {
			surface_set_name(index, r.name);
		}
	}
}

// Runs the cached form with an empty cache. The locals exist because that method takes its cache
// arguments by reference, and they are dropped afterwards.
Error ArrayMesh::lightmap_unwrap(const Transform &p_base_transform, float p_texel_size) {
	int *cache_data = nullptr;
	unsigned int cache_size = 0;
	bool use_cache = false;
	return lightmap_unwrap_cached(cache_data, cache_size, use_cache, p_base_transform, p_texel_size);
}

Error ArrayMesh::lightmap_unwrap_cached(int *&r_cache_data, unsigned int &r_cache_size, bool &r_used_cache,
		const Transform &p_base_transform, float p_texel_size) {
	(void)r_cache_data;
	(void)r_cache_size;
	(void)r_used_cache;
	(void)p_base_transform;
	(void)p_texel_size;
	ERR_FAIL_COND_V(!array_mesh_lightmap_unwrap_callback, ERR_UNCONFIGURED);
	// No unwrapper can be installed in this system, so there is nothing to call.
	return ERR_UNCONFIGURED;
}

// The handle made here belongs to this object until the destructor frees it. Without a server it
// stays invalid.
ArrayMesh::ArrayMesh() {
	if (vs()) {
		mesh = vs()->mesh_create();
	}
}

ArrayMesh::~ArrayMesh() {
	// The server may already be gone at shutdown, and the handle is invalid if none existed at
	// construction; both cases skip the release.
	if (vs() && mesh.is_valid()) {
		vs()->free(mesh);
	}
}
