/*
 * Builds one mesh surface vertex by vertex, from scratch or from existing surfaces, and turns it
 * into the arrays a mesh takes. After begin, the add_ calls set the current attributes and
 * add_vertex stores a copy of them; create_from and append_from fill the same lists from a mesh.
 * Shared state is the vertex list, the optional index list, the smooth group map and a format
 * mask, whose bits decide which arrays a commit writes. Indexing, normals and tangents rework
 * these lists in place, and tangents need UVs and normals beforehand.
 */
#include "scene/resources/surface_tool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/hash_map.h"
#include "servers/visual_server.h"
#include "support/tangent_space.h"

namespace {

// Influences stored per skinned vertex. The array readers and writers below spell the same count
// as a literal 4, so the two have to stay equal.
constexpr int WEIGHTS_SIZE = Mesh::ARRAY_WEIGHTS_SIZE;

// Four bytes of a 32-bit value, least significant first, whatever the host's order.
// The four djb2 steps folded into one (33^4, 33^3, 33^2, 33), which is the same modulo
// 2^32 and keeps the chain of multiplications four times shorter.
_FORCE_INLINE_ uint32_t hash_u32(uint32_t p_value, uint32_t p_hash) {
	// For the value 0x01020304 the bytes 4, 3, 2, 1 add 4 * 35937 + 3 * 1089 + 2 * 33 + 1 = 147082
	// to the scaled hash. Unsigned arithmetic makes the wrap well defined.
	return p_hash * 1185921u + (p_value & 0xff) * 35937u + ((p_value >> 8) & 0xff) * 1089u +
			((p_value >> 16) & 0xff) * 33u + (p_value >> 24);
}

// Hashes the bit pattern, not a rounded number: 1.0f goes in as 0x3f800000. The memcpy reads those
// bits without breaking the aliasing rules.
_FORCE_INLINE_ uint32_t hash_float(float p_value, uint32_t p_hash) {
	uint32_t bits;
	memcpy(&bits, &p_value, sizeof(bits));
	return hash_u32(bits, p_hash);
}

struct VertexComparator {
	static _FORCE_INLINE_ bool compare(const SurfaceTool::Vertex &p_held, const SurfaceTool::Vertex &p_looked_up) {
		return p_held == p_looked_up;
	}
};

// Map keyed by a whole vertex. index() stores the new index of each distinct vertex in it,
// generate_normals the running sum of face normals.
template <class V>
using VertexMap = HashMap<SurfaceTool::Vertex, V, SurfaceTool::VertexHasher, VertexComparator>;

// What the tangent-space generator reads and writes through its callbacks.
struct TangentData {
	// Pointers into the tool's own vertex list, so what the callbacks write lands directly in the
	// tool. The list must not gain or lose elements while the generator runs.
	Vector<SurfaceTool::Vertex *> vertices;
	// Empty for an unindexed surface; the vertices are then read as consecutive triples.
	Vector<int> indices;
};

// The vertex at corner p_corner of face p_face, or null when the face or its index points
// outside the lists: the generator is then answered with zeros rather than a stray read.
SurfaceTool::Vertex *corner_vertex(const TangentSpaceContext *p_context, int p_face, int p_corner) {
	const TangentData &data = *static_cast<const TangentData *>(p_context->user_data);
	// Corner 1 of face 2 is entry 2 * 3 + 1 = 7: the eighth index, or the eighth vertex when there
	// are no indices. The 64-bit product cannot overflow for a large face number.
	int64_t k = int64_t(p_face) * 3 + p_corner;
	if (data.indices.size()) {
		if (k < 0 || k >= data.indices.size()) {
			return nullptr;
		}
		k = data.indices[int(k)];
	}
	// Checks both cases: a plain corner number, and a value just read from the index list, which
	// may itself be negative or too large.
	if (k < 0 || k >= data.vertices.size()) {
		return nullptr;
	}
	return data.vertices[int(k)];
}

// Integer division leaves out an incomplete last triangle: 7 indices describe 2 faces.
int tangent_num_faces(const TangentSpaceContext *p_context) {
	const TangentData &data = *static_cast<const TangentData *>(p_context->user_data);
	return data.indices.size() ? data.indices.size() / 3 : data.vertices.size() / 3;
}

// Only triangles are ever described to the generator.
int tangent_face_size(const TangentSpaceContext *, int) {
	return 3;
}

void tangent_position(const TangentSpaceContext *p_context, float r_out[3], int p_face, int p_corner) {
	const SurfaceTool::Vertex *v = corner_vertex(p_context, p_face, p_corner);
	const Vector3 p = v ? v->vertex : Vector3();
	r_out[0] = p.x;
	r_out[1] = p.y;
	r_out[2] = p.z;
}

void tangent_normal(const TangentSpaceContext *p_context, float r_out[3], int p_face, int p_corner) {
	const SurfaceTool::Vertex *v = corner_vertex(p_context, p_face, p_corner);
	const Vector3 n = v ? v->normal : Vector3();
	r_out[0] = n.x;
	r_out[1] = n.y;
	r_out[2] = n.z;
}

void tangent_tex_coord(const TangentSpaceContext *p_context, float r_out[2], int p_face, int p_corner) {
	const SurfaceTool::Vertex *v = corner_vertex(p_context, p_face, p_corner);
	const Vector2 uv = v ? v->uv : Vector2();
	r_out[0] = uv.x;
	r_out[1] = uv.y;
}

// The binormal is kept negated: at commit its side of normal x tangent gives the sign.
void tangent_set_tspace(const TangentSpaceContext *p_context, const float p_tangent[3], const float p_bitangent[3],
		float, float, int, int p_face, int p_corner) {
	SurfaceTool::Vertex *v = corner_vertex(p_context, p_face, p_corner);
	if (!v) {
		return;
	}
	// A vertex shared by several faces through the index list is written once per corner, and the
	// last write stays.
	v->tangent = Vector3(p_tangent[0], p_tangent[1], p_tangent[2]);
	v->binormal = Vector3(-p_bitangent[0], -p_bitangent[1], -p_bitangent[2]);
}

// Filled by position, so the entries must follow the order in which the struct declares its
// members.
const TangentSpaceInterface TANGENT_INTERFACE = {
	tangent_num_faces,
	tangent_face_size,
	tangent_position,
	tangent_normal,
	tangent_tex_coord,
	nullptr,
	tangent_set_tspace,
};

// Weights order strongest first; a NaN weight counts as the weakest so that the order stays
// a strict one.
float weight_rank(float p_weight) {
	return std::isnan(p_weight) ? -INFINITY : p_weight;
}

// One entry per vertex, in list order.
template <class T, class F>
PoolVector<T> gather(const List<SurfaceTool::Vertex> &p_vertices, F p_field) {
	// The array is sized up front and filled through one write access, with idx advancing
	// alongside the list walk. That access is released before the array is returned.
	PoolVector<T> array;
	array.resize(p_vertices.size());
	typename PoolVector<T>::Write w = array.write();
	int idx = 0;
	for (const List<SurfaceTool::Vertex>::Element *E = p_vertices.front(); E; E = E->next(), idx++) {
		w[idx] = p_field(E->get());
	}
	w.release();
	return array;
}

// Four entries per vertex. A vertex whose list is not of four is reported and written as
// four zeros, never left as whatever the buffer held; the walk goes on.
template <class T>
PoolVector<T> gather_four(const List<SurfaceTool::Vertex> &p_vertices, Vector<T> SurfaceTool::Vertex::*p_field,
		const char *p_condition) {
	PoolVector<T> array;
	array.resize(p_vertices.size() * 4);
	typename PoolVector<T>::Write w = array.write();
	int idx = 0;
	// Vertex n owns entries 4n to 4n + 3. The step of four sits in the loop header, so a malformed
	// vertex still uses up its slots and those after it stay aligned.
	for (const List<SurfaceTool::Vertex>::Element *E = p_vertices.front(); E; E = E->next(), idx += 4) {
		const Vector<T> &values = E->get().*p_field;
		const bool whole = values.size() == 4;
		if (!whole) {
			report_error("commit_to_arrays", __FILE__, __LINE__, p_condition);
		}
		for (int j = 0; j < 4; j++) {
			w[idx + j] = whole ? values[j] : T(0);
		}
	}
	w.release();
	return array;
}

} // namespace

// ---- Vertex ----

bool SurfaceTool::Vertex::operator==(const Vertex &p_other) const {
	if (vertex != p_other.vertex) {
		return false;
	}
	if (uv != p_other.uv) {
		return false;
	}
	if (uv2 != p_other.uv2) {
		return false;
	}
	if (normal != p_other.normal) {
		return false;
	}
	if (binormal != p_other.binormal) {
		return false;
	}
	if (color != p_other.color) {
		return false;
	}
	// Sizes are compared first because the loop below reads both lists at the same position.
	if (bones.size() != p_other.bones.size()) {
		return false;
	}
	for (int i = 0; i < bones.size(); i++) {
		if (bones[i] != p_other.bones[i]) {
			return false;
		}
	}
	for (int i = 0; i < weights.size(); i++) {
		if (i >= p_other.weights.size() || weights[i] != p_other.weights[i]) {
			return false;
		}
	}
	return true;
}

// djb2 over the fields in a fixed order, each step starting from the hash so far, so the same
// numbers spread differently over the fields generally hash apart. Bones and weights come last
// because their length varies.
uint32_t SurfaceTool::VertexHasher::hash(const Vertex &p_vertex) {
	uint32_t h = 5381;
	const Vector3 *vectors[4] = { &p_vertex.vertex, &p_vertex.normal, &p_vertex.binormal, &p_vertex.tangent };
	for (const Vector3 *v : vectors) {
		h = hash_float(v->x, h);
		h = hash_float(v->y, h);
		h = hash_float(v->z, h);
	}
	h = hash_float(p_vertex.uv.x, h);
	h = hash_float(p_vertex.uv.y, h);
	h = hash_float(p_vertex.uv2.x, h);
	h = hash_float(p_vertex.uv2.y, h);
	h = hash_float(p_vertex.color.r, h);
	h = hash_float(p_vertex.color.g, h);
	h = hash_float(p_vertex.color.b, h);
	h = hash_float(p_vertex.color.a, h);
	const int *bones = p_vertex.bones.ptr();
	for (int i = 0; i < p_vertex.bones.size(); i++) {
		h = hash_u32(uint32_t(bones[i]), h);
	}
	const float *weights = p_vertex.weights.ptr();
	for (int i = 0; i < p_vertex.weights.size(); i++) {
		h = hash_float(weights[i], h);
	}
	return h;
}

// ---- Building ----

void SurfaceTool::clear() {
	// Of the current attributes only bones and weights are emptied; the last colour, normal,
	// tangent and UVs carry over. Their format bits are gone, however, so a commit leaves them out
	// until they are added again.
	begun = false;
	primitive = Mesh::PRIMITIVE_LINES;
	format = 0;
	last_bones.clear();
	last_weights.clear();
	index_array.clear();
	vertex_array.clear();
	smooth_groups.clear();
	material.unref();
}

void SurfaceTool::begin(Mesh::PrimitiveType p_primitive) {
	// Has to come first: clear resets both the primitive and begun, which are set just below.
	clear();
	primitive = p_primitive;
	begun = true;
	first = true;
}

// Stores a copy of the current attributes with the given position, so every add_ call meant for a
// vertex must come before it. Attributes not set again keep their value for the next vertex.
void SurfaceTool::add_vertex(const Vector3 &p_vertex) {
	ERR_FAIL_COND(!begun);

	Vertex vtx;
	vtx.vertex = p_vertex;
	vtx.color = last_color;
	vtx.normal = last_normal;
	vtx.uv = last_uv;
	vtx.uv2 = last_uv2;
	vtx.weights = last_weights;
	vtx.bones = last_bones;
	vtx.tangent = last_tangent.normal;
	// The sign in d ends up in the direction of the binormal, from which commit_to_arrays recovers
	// it. With normal (0, 0, 1), tangent (1, 0, 0) and d = -1, the cross product (0, 1, 0) becomes
	// (0, -1, 0), and the commit finds a negative dot product and writes -1.
	vtx.binormal = last_normal.cross(last_tangent.normal).normalized() * last_tangent.d;

	const int skin_bits = Mesh::ARRAY_FORMAT_BONES | Mesh::ARRAY_FORMAT_WEIGHTS;
	// Runs once either bones or weights were declared, and brings both lists to four entries, the
	// only length gather_four writes out.
	if ((format & skin_bits) && (vtx.weights.size() != WEIGHTS_SIZE || vtx.bones.size() != WEIGHTS_SIZE)) {
		// Bones and weights pair up by position, so unequal counts are reported and the vertex is
		// not added.
		ERR_FAIL_COND(vtx.weights.size() != vtx.bones.size());
		if (vtx.bones.size() < WEIGHTS_SIZE) {
			// Padding uses bone 0 with weight 0 and does not rescale: bones 5, 2 with weights 0.7,
			// 0.3 become 5, 2, 0, 0 with 0.7, 0.3, 0, 0.
			while (vtx.bones.size() < WEIGHTS_SIZE) {
				vtx.bones.push_back(0);
				vtx.weights.push_back(0.0f);
			}
		} else {
			// The strongest four influences stay, in falling order of weight (ties keep the
			// order they were given in), scaled back to a total of one.
			struct Influence {
				int bone;
				float weight;
			};
			// Weights 2, 4, 1, 1, 1 sort to 4, 2, 1, 1, 1. The first four total 8 and become 0.5,
			// 0.25, 0.125, 0.125; the last bone of weight 1 is dropped, since the stable sort
			// keeps ties in their given order.
			std::vector<Influence> influences;
			influences.reserve(vtx.bones.size());
			for (int i = 0; i < vtx.bones.size(); i++) {
				influences.push_back({ vtx.bones[i], vtx.weights[i] });
			}
			std::stable_sort(influences.begin(), influences.end(), [](const Influence &p_a, const Influence &p_b) {
				return weight_rank(p_a.weight) > weight_rank(p_b.weight);
			});
			// Summed after the sort and over the kept four only, so the dropped influences do not
			// count in the scale.
			float total = 0.0f;
			for (int i = 0; i < WEIGHTS_SIZE; i++) {
				total += influences[i].weight;
			}
			vtx.bones.resize(WEIGHTS_SIZE);
			vtx.weights.resize(WEIGHTS_SIZE);
			int *bones = vtx.bones.ptrw();
			float *weights = vtx.weights.ptrw();
			for (int i = 0; i < WEIGHTS_SIZE; i++) {
				bones[i] = influences[i].bone;
				// A total that is zero, negative or NaN fails the test and gives four zero weights
				// instead of a meaningless division.
				weights[i] = total > 0 ? influences[i].weight / total : 0.0f;
			}
		}
	}

	vertex_array.push_back(vtx);
	format |= Mesh::ARRAY_FORMAT_VERTEX;
	// From here on the set of attributes is closed: the add_ methods refuse one whose format bit
	// is not set yet.
	first = false;
}

void SurfaceTool::add_color(Color p_color) {
	ERR_FAIL_COND(!begun);
	// An attribute must be introduced before the first vertex, or the earlier vertices would have
	// no value of their own for it. Once its bit is set it may change at any time. The methods
	// from here to add_weights share this guard.
	ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_COLOR));
	format |= Mesh::ARRAY_FORMAT_COLOR;
	last_color = p_color;
}

void SurfaceTool::add_normal(const Vector3 &p_normal) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_NORMAL));
	format |= Mesh::ARRAY_FORMAT_NORMAL;
	last_normal = p_normal;
}

// The plane carries the tangent in its normal and the binormal's sign in d. The binormal is worked
// out in add_vertex, so tangent and normal may be set in either order.
void SurfaceTool::add_tangent(const Plane &p_tangent) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_TANGENT));
	format |= Mesh::ARRAY_FORMAT_TANGENT;
	last_tangent = p_tangent;
}

void SurfaceTool::add_uv(const Vector2 &p_uv) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_TEX_UV));
	format |= Mesh::ARRAY_FORMAT_TEX_UV;
	last_uv = p_uv;
}

void SurfaceTool::add_uv2(const Vector2 &p_uv2) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_TEX_UV2));
	format |= Mesh::ARRAY_FORMAT_TEX_UV2;
	last_uv2 = p_uv2;
}

// Any length is accepted here; add_vertex pads or trims the list together with the weights.
void SurfaceTool::add_bones(const Vector<int> &p_bones) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_BONES));
	format |= Mesh::ARRAY_FORMAT_BONES;
	last_bones = p_bones;
}

void SurfaceTool::add_weights(const Vector<float> &p_weights) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_WEIGHTS));
	format |= Mesh::ARRAY_FORMAT_WEIGHTS;
	last_weights = p_weights;
}

// Records the position from which the flag holds, counted in corners: indices if there are any,
// otherwise vertices. A call after six corners stores key 6 and applies from the third triangle
// on. generate_normals looks only at multiples of three, so a group has to start between
// triangles; a second call at the same position replaces the first.
void SurfaceTool::add_smooth_group(bool p_smooth) {
	ERR_FAIL_COND(!begun);
	if (index_array.size()) {
		smooth_groups[index_array.size()] = p_smooth;
	} else {
		smooth_groups[vertex_array.size()] = p_smooth;
	}
}

// Every triangle starts at vertex 0: five points give (0, 1, 2), (0, 2, 3) and (0, 3, 4), nine
// vertices in all. Nothing is shared until index() merges equal vertices.
void SurfaceTool::add_triangle_fan(const Vector<Vector3> &p_vertices, const Vector<Vector2> &p_uvs,
		const Vector<Color> &p_colors, const Vector<Vector2> &p_uv2s, const Vector<Vector3> &p_normals,
		const Vector<Plane> &p_tangents) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND(primitive != Mesh::PRIMITIVE_TRIANGLES);
	ERR_FAIL_COND(p_vertices.size() < 3);

	// An attribute list may be shorter than the vertex list. A corner without an entry keeps the
	// value last set, so a single colour tints the whole fan.
	auto emit = [&](int p_k) {
		if (p_colors.size() > p_k) {
			add_color(p_colors[p_k]);
		}
		if (p_uvs.size() > p_k) {
			add_uv(p_uvs[p_k]);
		}
		if (p_uv2s.size() > p_k) {
			add_uv2(p_uv2s[p_k]);
		}
		if (p_normals.size() > p_k) {
			add_normal(p_normals[p_k]);
		}
		if (p_tangents.size() > p_k) {
			add_tangent(p_tangents[p_k]);
		}
		add_vertex(p_vertices[p_k]);
	};
	for (int i = 0; i < p_vertices.size() - 2; i++) {
		emit(0);
		emit(i + 1);
		emit(i + 2);
	}
}

// Only negative values are refused. The upper bound is left to _check_indices, because the
// vertices an index names may be added later.
void SurfaceTool::add_index(int p_index) {
	ERR_FAIL_COND(!begun);
	ERR_FAIL_COND(p_index < 0);
	format |= Mesh::ARRAY_FORMAT_INDEX;
	index_array.push_back(p_index);
}

void SurfaceTool::set_material(const Ref<Material> &p_material) {
	material = p_material;
}

// ---- Indexing and normals ----

void SurfaceTool::index() {
	// A surface that already has indices is left alone, even if its vertices hold duplicates.
	if (index_array.size()) {
		return;
	}
	// Maps each distinct vertex to its place in the new list. Vertices A, B, C, C, B, D leave A,
	// B, C, D with indices 0, 1, 2, 2, 1, 3.
	VertexMap<int> indices;
	List<Vertex> unique;
	for (const List<Vertex>::Element *E = vertex_array.front(); E; E = E->next()) {
		const int before = indices.size();
		// The lookup inserts a missing key, so a grown map means a new vertex. The size before the
		// insertion is then the index it gets, which matches its place in the unique list.
		int &idx = indices[E->get()];
		if (indices.size() > before) {
			idx = before;
			unique.push_back(E->get());
		}
		index_array.push_back(idx);
	}
	vertex_array = unique;
	format |= Mesh::ARRAY_FORMAT_INDEX;
}

// Reports the first index outside the vertex list and stops there. It guards deindex and
// generate_normals, since imported and appended indices arrive unchecked.
bool SurfaceTool::_check_indices() const {
	const int vertex_count = vertex_array.size();
	for (const List<int>::Element *E = index_array.front(); E; E = E->next()) {
		if (E->get() < 0 || E->get() >= vertex_count) {
			report_index_error(FUNCTION_STR, __FILE__, __LINE__, E->get(), vertex_count, "E->get()", "varr.size()");
			return false;
		}
	}
	return true;
}

void SurfaceTool::deindex() {
	if (index_array.size() == 0) {
		return;
	}
	// Every index is checked before the list is touched, so a bad one leaves the tool whole.
	if (!_check_indices()) {
		return;
	}
	// An array copy gives direct access by index, which a linked list lacks, and keeps the
	// vertices alive while the list is rebuilt.
	Vector<Vertex> varr;
	varr.resize(vertex_array.size());
	{
		Vertex *w = varr.ptrw();
		int i = 0;
		for (const List<Vertex>::Element *E = vertex_array.front(); E; E = E->next()) {
			w[i++] = E->get();
		}
	}
	vertex_array.clear();
	// One vertex per index, in index order: a vertex used three times appears three times, and one
	// that no index names disappears.
	for (const List<int>::Element *E = index_array.front(); E; E = E->next()) {
		vertex_array.push_back(varr[E->get()]);
	}
	format &= ~Mesh::ARRAY_FORMAT_INDEX;
	index_array.clear();
}

// Replaces the normals from the triangle geometry. An indexed surface is expanded first, so that
// each corner can take its own normal, and indexed again at the end.
void SurfaceTool::generate_normals(bool p_flip) {
	ERR_FAIL_COND(primitive != Mesh::PRIMITIVE_TRIANGLES);

	// Checked before anything changes: the expanded list must be whole triangles.
	const bool was_indexed = index_array.size() > 0;
	if (was_indexed && !_check_indices()) {
		return;
	}
	// The walk below takes three list elements at a time without testing for null, so a remainder
	// of one or two corners has to be turned away here.
	const int expanded = was_indexed ? index_array.size() : vertex_array.size();
	// The reports name the corner the last, incomplete triangle lacks.
	if (expanded % 3 == 1) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!v[1]\" is true.");
		return;
	}
	if (expanded % 3 == 2) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!v[2]\" is true.");
		return;
	}

	deindex();

	// Without a group at position 0 the surface starts out flat, each triangle giving its own
	// normal to its three corners.
	bool smooth = false;
	if (const Map<int, bool>::Element *e = smooth_groups.find(0)) {
		smooth = e->value();
	}
	// Keyed by the whole vertex and not just its position, so corners that meet at a point but
	// differ in UV, colour or earlier normal are summed apart.
	VertexMap<Vector3> sums;
	// The sum each corner of the pending run joined: entries keep their address until the
	// map is cleared, so the run's end needs no second lookup.
	Vector<Vector3 *> run_sums;
	// Corners handled so far, the same unit as the keys add_smooth_group stores.
	int count = 0;
	List<Vertex>::Element *B = vertex_array.front();
	for (List<Vertex>::Element *E = B; E;) {
		List<Vertex>::Element *v[3];
		v[0] = E;
		v[1] = v[0]->next();
		v[2] = v[1]->next();
		E = v[2]->next();

		Vector3 p0 = v[0]->get().vertex;
		const Vector3 p1 = v[1]->get().vertex;
		Vector3 p2 = v[2]->get().vertex;
		// Swapping two corners reverses the winding and so turns the normal round.
		if (p_flip) {
			std::swap(p0, p2);
		}
		// Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, -1, 0) x (-1, 0, 0) = (0, 0, -1); with
		// p_flip the result is (0, 0, 1). Scaling to unit length before summing lets each triangle
		// count equally, whatever its area.
		const Vector3 normal = (p0 - p2).cross(p0 - p1).normalized();

		for (List<Vertex>::Element *corner : v) {
			if (smooth) {
				// One lookup; a new entry takes the normal itself (adding it to zero would
				// lose the sign of a zero component).
				const int before = sums.size();
				Vector3 &sum = sums[corner->get()];
				if (sums.size() > before) {
					sum = normal;
				} else {
					sum += normal;
				}
				run_sums.push_back(&sum);
			} else {
				corner->get().normal = normal;
			}
		}
		count += 3;

		const Map<int, bool>::Element *next_group = smooth_groups.find(count);
		// A run ends where another group begins or the list ends. Only then are its sums complete,
		// which is why smooth normals are written here and not in the corner loop.
		if (next_group || !E) {
			if (sums.size()) {
				int at = 0;
				// Walks the run in the order in which its corners were added to run_sums, so entry
				// number at belongs to element F. Flat runs left the map empty and skip this.
				for (List<Vertex>::Element *F = B; F != E; F = F->next()) {
					F->get().normal = run_sums[at++]->normalized();
				}
			}
			// The next run starts with empty sums, so two smooth groups in a row still keep a
			// crease between them.
			B = E;
			sums.clear();
			run_sums.clear();
			// With E set, the outer condition can only have held through next_group, so it is not
			// null here.
			if (E) {
				smooth = next_group->value();
			}
		}
	}

	format |= Mesh::ARRAY_FORMAT_NORMAL;
	if (was_indexed) {
		index();
		smooth_groups.clear();
	}
}

// Hands the surface to the tangent-space generator, whose callbacks read positions, normals and
// UVs and write tangents and binormals straight back into the list.
void SurfaceTool::generate_tangents() {
	ERR_FAIL_COND(!(format & Mesh::ARRAY_FORMAT_TEX_UV));
	ERR_FAIL_COND(!(format & Mesh::ARRAY_FORMAT_NORMAL));

	TangentData data;
	data.vertices.resize(vertex_array.size());
	{
		Vertex **w = data.vertices.ptrw();
		int i = 0;
		for (List<Vertex>::Element *E = vertex_array.front(); E; E = E->next()) {
			// Old values are cleared first, so a vertex that no face reaches ends with a zero
			// tangent instead of a stale one.
			E->get().tangent = Vector3();
			E->get().binormal = Vector3();
			w[i++] = &E->get();
		}
	}
	data.indices.resize(index_array.size());
	{
		int *w = data.indices.ptrw();
		int i = 0;
		for (const List<int>::Element *E = index_array.front(); E; E = E->next()) {
			w[i++] = E->get();
		}
	}

	TangentSpaceContext context;
	context.interface = &TANGENT_INTERFACE;
	context.user_data = &data;
	const bool res = generate_tangent_space(&context);
	// The tangent bit is set only after the generator has succeeded.
	ERR_FAIL_COND(!res);
	format |= Mesh::ARRAY_FORMAT_TANGENT;
}

// ---- Commit and import ----

Array SurfaceTool::commit_to_arrays() {
	const int varr_len = vertex_array.size();
	Array a;
	a.resize(Mesh::ARRAY_MAX);

	// Relies on format bit i standing for array slot i. A slot whose bit is clear is left as
	// resize made it.
	for (int i = 0; i < Mesh::ARRAY_MAX; i++) {
		if (!(format & (1 << i))) {
			continue;
		}
		switch (i) {
			case Mesh::ARRAY_VERTEX:
				a[i] = gather<Vector3>(vertex_array, [](const Vertex &v) { return v.vertex; });
				break;
			case Mesh::ARRAY_NORMAL:
				a[i] = gather<Vector3>(vertex_array, [](const Vertex &v) { return v.normal; });
				break;
			case Mesh::ARRAY_TEX_UV:
				a[i] = gather<Vector2>(vertex_array, [](const Vertex &v) { return v.uv; });
				break;
			case Mesh::ARRAY_TEX_UV2:
				a[i] = gather<Vector2>(vertex_array, [](const Vertex &v) { return v.uv2; });
				break;
			case Mesh::ARRAY_COLOR:
				a[i] = gather<Color>(vertex_array, [](const Vertex &v) { return v.color; });
				break;
			case Mesh::ARRAY_TANGENT: {
				PoolRealArray array;
				array.resize(varr_len * 4);
				PoolRealArray::Write w = array.write();
				int idx = 0;
				for (const List<Vertex>::Element *E = vertex_array.front(); E; E = E->next(), idx += 4) {
					const Vertex &v = E->get();
					w[idx + 0] = v.tangent.x;
					w[idx + 1] = v.tangent.y;
					w[idx + 2] = v.tangent.z;
					// Zero or NaN products count as the ordinary side.
					const float d = v.binormal.dot(v.normal.cross(v.tangent));
					w[idx + 3] = d < 0 ? -1.0f : 1.0f;
				}
				// Gives up the write access before the array is stored in the result.
				w = PoolRealArray::Write();
				a[i] = array;
			} break;
			case Mesh::ARRAY_BONES:
				a[i] = gather_four<int>(vertex_array, &Vertex::bones,
						"Condition \"v.bones.size() != 4\" is true. Continuing.");
				break;
			case Mesh::ARRAY_WEIGHTS:
				a[i] = gather_four<float>(vertex_array, &Vertex::weights,
						"Condition \"v.weights.size() != 4\" is true. Continuing.");
				break;
			case Mesh::ARRAY_INDEX: {
				// With the index bit set but no indices, as after index() on an empty list, the
				// slot is reported and skipped.
				ERR_CONTINUE(index_array.size() == 0);
				PoolIntArray array;
				array.resize(index_array.size());
				PoolIntArray::Write w = array.write();
				int idx = 0;
				for (const List<int>::Element *E = index_array.front(); E; E = E->next(), idx++) {
					w[idx] = E->get();
				}
				w = PoolIntArray::Write();
				a[i] = array;
			} break;
			default:
				break;
		}
	}
	return a;
}

// Adds the vertices as a new surface to p_existing, or to a fresh mesh when none is given. With no
// vertices the mesh comes back without a new surface. The tool keeps its contents, so it can
// commit again.
Ref<ArrayMesh> SurfaceTool::commit(const Ref<ArrayMesh> &p_existing, uint32_t p_flags) {
	Ref<ArrayMesh> mesh;
	if (p_existing.is_valid()) {
		mesh = p_existing;
	} else {
		mesh.create_new();
	}
	if (vertex_array.size() == 0) {
		return mesh;
	}
	// The count before the addition is the index the new surface will have if the mesh accepts it.
	const int surface = mesh->get_surface_count();
	const Array a = commit_to_arrays();
	mesh->add_surface_from_arrays(primitive, a, Array(), p_flags);
	// A surface the mesh refused gets no material: the index would name another surface
	// or none.
	if (material.is_valid() && mesh->get_surface_count() > surface) {
		mesh->surface_set_material(surface, material);
	}
	return mesh;
}

// Unpacks mesh arrays into vertices, the reverse of commit_to_arrays. When it returns early
// nothing has been appended and r_format is untouched, so callers pass in a format that already
// holds zero.
void SurfaceTool::_list_from_arrays(const Array &p_arrays, List<Vertex> *r_vertex, List<int> *r_index,
		int &r_format) {
	const PoolVector3Array varr = p_arrays[Mesh::ARRAY_VERTEX];
	const PoolVector3Array narr = p_arrays[Mesh::ARRAY_NORMAL];
	const PoolRealArray tarr = p_arrays[Mesh::ARRAY_TANGENT];
	const PoolColorArray carr = p_arrays[Mesh::ARRAY_COLOR];
	const PoolVector2Array uvarr = p_arrays[Mesh::ARRAY_TEX_UV];
	const PoolVector2Array uv2arr = p_arrays[Mesh::ARRAY_TEX_UV2];
	const PoolIntArray barr = p_arrays[Mesh::ARRAY_BONES];
	const PoolRealArray warr = p_arrays[Mesh::ARRAY_WEIGHTS];

	const int vc = varr.size();
	if (vc == 0) {
		return;
	}

	// A present array shorter than the vertex list would be read past its end.
	const int64_t vc4 = int64_t(vc) * 4;
	// Size zero means the array is absent and passes; a longer array also passes and its extra
	// entries are ignored. Three vertices need at least 3 normals but 12 tangent floats.
	ERR_FAIL_COND(narr.size() && narr.size() < vc);
	ERR_FAIL_COND(tarr.size() && tarr.size() < vc4);
	ERR_FAIL_COND(carr.size() && carr.size() < vc);
	ERR_FAIL_COND(uvarr.size() && uvarr.size() < vc);
	ERR_FAIL_COND(uv2arr.size() && uv2arr.size() < vc);
	ERR_FAIL_COND(barr.size() && barr.size() < vc4);
	ERR_FAIL_COND(warr.size() && warr.size() < vc4);

	int lformat = Mesh::ARRAY_FORMAT_VERTEX;
	if (narr.size()) {
		lformat |= Mesh::ARRAY_FORMAT_NORMAL;
	}
	if (tarr.size()) {
		lformat |= Mesh::ARRAY_FORMAT_TANGENT;
	}
	if (carr.size()) {
		lformat |= Mesh::ARRAY_FORMAT_COLOR;
	}
	if (uvarr.size()) {
		lformat |= Mesh::ARRAY_FORMAT_TEX_UV;
	}
	if (uv2arr.size()) {
		lformat |= Mesh::ARRAY_FORMAT_TEX_UV2;
	}
	if (barr.size()) {
		lformat |= Mesh::ARRAY_FORMAT_BONES;
	}
	if (warr.size()) {
		lformat |= Mesh::ARRAY_FORMAT_WEIGHTS;
	}

	// Absent arrays are opened too but not read: each access in the loop depends on the matching
	// bit of lformat.
	PoolVector3Array::Read rv = varr.read();
	PoolVector3Array::Read rn = narr.read();
	PoolRealArray::Read rt = tarr.read();
	PoolColorArray::Read rc = carr.read();
	PoolVector2Array::Read ruv = uvarr.read();
	PoolVector2Array::Read ruv2 = uv2arr.read();
	PoolIntArray::Read rb = barr.read();
	PoolRealArray::Read rw = warr.read();

	for (int i = 0; i < vc; i++) {
		Vertex v;
		v.vertex = rv[i];
		if (lformat & Mesh::ARRAY_FORMAT_NORMAL) {
			v.normal = rn[i];
		}
		if (lformat & Mesh::ARRAY_FORMAT_TANGENT) {
			// Four floats per vertex, the last being the binormal's sign. The binormal is rebuilt
			// from the normal as in add_vertex, so the normal has to be read before this step.
			const float *t = rt.ptr() + i * 4;
			v.tangent = Vector3(t[0], t[1], t[2]);
			v.binormal = v.normal.cross(v.tangent).normalized() * t[3];
		}
		if (lformat & Mesh::ARRAY_FORMAT_COLOR) {
			v.color = rc[i];
		}
		if (lformat & Mesh::ARRAY_FORMAT_TEX_UV) {
			v.uv = ruv[i];
		}
		if (lformat & Mesh::ARRAY_FORMAT_TEX_UV2) {
			v.uv2 = ruv2[i];
		}
		if (lformat & Mesh::ARRAY_FORMAT_BONES) {
			v.bones.resize(4);
			int *b = v.bones.ptrw();
			for (int j = 0; j < 4; j++) {
				b[j] = rb[i * 4 + j];
			}
		}
		if (lformat & Mesh::ARRAY_FORMAT_WEIGHTS) {
			v.weights.resize(4);
			float *w = v.weights.ptrw();
			for (int j = 0; j < 4; j++) {
				w[j] = rw[i * 4 + j];
			}
		}
		r_vertex->push_back(v);
	}

	const PoolIntArray idx = p_arrays[Mesh::ARRAY_INDEX];
	if (idx.size()) {
		lformat |= Mesh::ARRAY_FORMAT_INDEX;
		PoolIntArray::Read ri = idx.read();
		for (int i = 0; i < idx.size(); i++) {
			r_index->push_back(ri[i]);
		}
	}
	r_format = lformat;
}

// Fetches one surface and unpacks it. The size check matters because _list_from_arrays addresses
// the slots without testing that they exist.
void SurfaceTool::_create_list(const Ref<Mesh> &p_existing, int p_surface, List<Vertex> *r_vertex, List<int> *r_index,
		int &r_format) {
	ERR_FAIL_COND(p_existing.is_null());
	const Array arr = p_existing->surface_get_arrays(p_surface);
	ERR_FAIL_COND(arr.size() != VisualServer::ARRAY_MAX);
	_list_from_arrays(arr, r_vertex, r_index, r_format);
}

// Replaces the tool's contents with a surface. As clear leaves begun false, the result can be
// indexed, given normals or tangents and committed, but the add_ methods refuse to extend it;
// calling begin would empty it.
void SurfaceTool::create_from(const Ref<Mesh> &p_existing, int p_surface) {
	ERR_FAIL_COND(p_existing.is_null());
	clear();
	primitive = p_existing->surface_get_primitive_type(p_surface);
	_create_list(p_existing, p_surface, &vertex_array, &index_array, format);
	material = p_existing->surface_get_material(p_surface);
}

// Loads the arrays of one blend shape, picked by name, the first match winning. The tool is
// cleared before the search, so an unknown name leaves it without vertices. Unlike create_from, it
// sets no material.
void SurfaceTool::create_from_blend_shape(const Ref<Mesh> &p_existing, int p_surface, const String &p_blend_shape_name) {
	ERR_FAIL_COND(p_existing.is_null());
	clear();
	primitive = p_existing->surface_get_primitive_type(p_surface);
	const Array arr = p_existing->surface_get_blend_shape_arrays(p_surface);
	int shape_idx = -1;
	for (int i = 0; i < p_existing->get_blend_shape_count(); i++) {
		if (String(p_existing->get_blend_shape_name(i)) == p_blend_shape_name) {
			shape_idx = i;
			break;
		}
	}
	ERR_FAIL_COND(shape_idx == -1);
	// The name list and the arrays come from separate calls, so a matching name alone does not
	// prove that its arrays are there.
	ERR_FAIL_COND(shape_idx >= arr.size());
	const Array mesh = arr[shape_idx];
	ERR_FAIL_COND(mesh.size() != VisualServer::ARRAY_MAX);
	_list_from_arrays(mesh, &vertex_array, &index_array, format);
}

// Adds a transformed copy of a surface. An empty tool takes over its primitive type; otherwise the
// present type stays, whatever the source uses.
void SurfaceTool::append_from(const Ref<Mesh> &p_existing, int p_surface, const Transform &p_xform) {
	ERR_FAIL_COND(p_existing.is_null());
	if (vertex_array.size() == 0) {
		primitive = p_existing->surface_get_primitive_type(p_surface);
		format = 0;
	}

	// Collected apart, because _create_list overwrites the format it is given; the tool keeps the
	// union of both.
	int nformat = 0;
	List<Vertex> nvertices;
	List<int> nindices;
	_create_list(p_existing, p_surface, &nvertices, &nindices, nformat);
	format |= nformat;

	// Incoming indices count from their own surface's start and are shifted past the vertices
	// already held: with 8 present, index 2 becomes 10. The count must be taken before the loop
	// appends.
	const int vfrom = vertex_array.size();
	for (List<Vertex>::Element *E = nvertices.front(); E; E = E->next()) {
		Vertex v = E->get();
		v.vertex = p_xform.xform(v.vertex);
		if (nformat & Mesh::ARRAY_FORMAT_NORMAL) {
			// Directions go through the basis alone, since the transform's origin must move
			// positions only.
			v.normal = p_xform.basis.xform(v.normal);
		}
		if (nformat & Mesh::ARRAY_FORMAT_TANGENT) {
			v.tangent = p_xform.basis.xform(v.tangent);
			v.binormal = p_xform.basis.xform(v.binormal);
		}
		vertex_array.push_back(v);
	}
	for (const List<int>::Element *E = nindices.front(); E; E = E->next()) {
		// Indices are taken unchecked (deindex checks them); one near the int limit wraps
		// instead of overflowing.
		index_array.push_back(int(uint32_t(vfrom) + uint32_t(E->get())));
	}
	// Checks the whole index list, including what was there before this call, and only warns.
	if (index_array.size() % 3) {
		WARN_PRINT("SurfaceTool: Index array not a multiple of 3.");
	}
}

// ---- Script interface ----

void SurfaceTool::register_methods() {
	ClassDB::bind_method("begin", &SurfaceTool::begin);
	ClassDB::bind_method("add_vertex", &SurfaceTool::add_vertex);
	ClassDB::bind_method("add_color", &SurfaceTool::add_color);
	ClassDB::bind_method("add_normal", &SurfaceTool::add_normal);
	ClassDB::bind_method("add_tangent", &SurfaceTool::add_tangent);
	ClassDB::bind_method("add_uv", &SurfaceTool::add_uv);
	ClassDB::bind_method("add_uv2", &SurfaceTool::add_uv2);
	ClassDB::bind_method("add_bones", &SurfaceTool::add_bones);
	ClassDB::bind_method("add_weights", &SurfaceTool::add_weights);
	ClassDB::bind_method("add_smooth_group", &SurfaceTool::add_smooth_group);
	// The values after the method pointer are defaults for the last parameters, so a script can
	// build a fan from positions alone.
	ClassDB::bind_method("add_triangle_fan", &SurfaceTool::add_triangle_fan, Vector<Vector2>(), Vector<Color>(),
			Vector<Vector2>(), Vector<Vector3>(), Vector<Plane>());
	ClassDB::bind_method("add_index", &SurfaceTool::add_index);
	ClassDB::bind_method("index", &SurfaceTool::index);
	ClassDB::bind_method("deindex", &SurfaceTool::deindex);
	ClassDB::bind_method("generate_normals", &SurfaceTool::generate_normals, false);
	ClassDB::bind_method("generate_tangents", &SurfaceTool::generate_tangents);
	ClassDB::bind_method("set_material", &SurfaceTool::set_material);
	ClassDB::bind_method("clear", &SurfaceTool::clear);
	ClassDB::bind_method("create_from", &SurfaceTool::create_from);
	ClassDB::bind_method("create_from_blend_shape", &SurfaceTool::create_from_blend_shape);
	ClassDB::bind_method("append_from", &SurfaceTool::append_from);
	// By default a commit makes a new mesh with the default compression flags.
	ClassDB::bind_method("commit", &SurfaceTool::commit, Variant(), int(Mesh::ARRAY_COMPRESS_DEFAULT));
	ClassDB::bind_method("commit_to_arrays", &SurfaceTool::commit_to_arrays);
}
