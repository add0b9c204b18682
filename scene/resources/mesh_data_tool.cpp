/*
 * Turns a triangle surface into editable vertex, edge and face records and builds a new surface
 * from them. create_from_surface checks the source arrays, copies the attributes per vertex, then
 * derives the edges and lays the adjacency out in three shared lists that the records address by
 * start and count. The setters change records in place and, for optional attributes, raise the
 * matching bit in format. commit_to_surface reads that mask to decide which arrays to write and
 * appends the result to a mesh. Connectivity stays as loaded until the next clear or successful
 * create_from_surface.
 */
#include "scene/resources/mesh_data_tool.h"

#include <map>
#include <utility>
#include <vector>

#include "core/class_db.h"
#include "core/error_macros.h"

namespace {

// Copies a list element by element into the pool type the getters return; an empty list gives an
// empty array.
template <class T>
PoolVector<T> pool_of(const Vector<T> &p_values) {
	PoolVector<T> out;
	out.resize(p_values.size());
	typename PoolVector<T>::Write w = out.write();
	for (int i = 0; i < p_values.size(); i++) {
		w[i] = p_values[i];
	}
	return out;
}

// Copies p_count entries starting at p_from. The range is not checked here: callers pass the start
// and count that create_from_surface stored in a record. A count of zero, as for a vertex that no
// triangle uses, gives an empty array.
PoolIntArray pool_of_run(const std::vector<int> &p_list, int p_from, int p_count) {
	PoolIntArray out;
	out.resize(p_count);
	PoolIntArray::Write w = out.write();
	for (int i = 0; i < p_count; i++) {
		w[i] = p_list[size_t(p_from + i)];
	}
	return out;
}

// Four entries per vertex from a list that may be shorter; missing entries are zero.
template <class T>
void write_four(typename PoolVector<T>::Write &w, int p_at, const Vector<T> &p_values) {
	// Entries past the fourth are dropped: { 7 } is written as 7, 0, 0, 0 and { 1, 2, 3, 4, 5 } as
	// 1, 2, 3, 4.
	for (int j = 0; j < 4; j++) {
		w[p_at + j] = j < p_values.size() ? p_values[j] : T(0);
	}
}

} // namespace

MeshDataTool::MeshDataTool() {
	clear();
}

// The records and the adjacency lists must be emptied together, because the starts and counts in
// the records only make sense for the lists they were built with. The meta values go with the
// records.
void MeshDataTool::clear() {
	vertices.clear();
	edges.clear();
	faces.clear();
	vertex_edge_list.clear();
	vertex_face_list.clear();
	edge_face_list.clear();
	material.unref();
	format = 0;
}

// All the checks come before clear(), so a refused surface leaves the previously loaded one
// untouched.
Error MeshDataTool::create_from_surface(const Ref<ArrayMesh> &p_mesh, int p_surface) {
	ERR_FAIL_COND_V(p_mesh.is_null(), ERR_INVALID_PARAMETER);
	// Faces are read below as separate groups of three indices, which does not fit strips or fans,
	// so those are refused.
	ERR_FAIL_COND_V(p_mesh->surface_get_primitive_type(p_surface) != Mesh::PRIMITIVE_TRIANGLES, ERR_INVALID_PARAMETER);

	const Array arrays = p_mesh->surface_get_arrays(p_surface);
	ERR_FAIL_COND_V(arrays.empty(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(arrays.size() != Mesh::ARRAY_MAX, ERR_INVALID_PARAMETER);

	const PoolVector3Array varray = arrays[Mesh::ARRAY_VERTEX];
	const int vcount = varray.size();
	ERR_FAIL_COND_V(vcount == 0, ERR_INVALID_PARAMETER);

	PoolIntArray indices;
	// A surface without indices uses its vertices in order, so its triangles share no vertices and
	// therefore no edges: 6 vertices give 2 faces and 6 edges.
	if (arrays[Mesh::ARRAY_INDEX].get_type() != Variant::NIL) {
		indices = arrays[Mesh::ARRAY_INDEX];
	} else {
		indices.resize(vcount);
		PoolIntArray::Write w = indices.write();
		for (int i = 0; i < vcount; i++) {
			w[i] = i;
		}
	}
	const int icount = indices.size();
	ERR_FAIL_COND_V(icount == 0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(icount % 3, ERR_INVALID_PARAMETER);
	{
		PoolIntArray::Read r = indices.read();
		for (int i = 0; i < icount; i++) {
			// The indices address the vertex records and the counters below without a further
			// check, so a negative one or one past the last vertex has to be caught here.
			ERR_FAIL_INDEX_V(r[i], vcount, ERR_INVALID_PARAMETER);
		}
	}

	const bool has_normals = arrays[Mesh::ARRAY_NORMAL].get_type() != Variant::NIL;
	const bool has_tangents = arrays[Mesh::ARRAY_TANGENT].get_type() != Variant::NIL;
	const bool has_colors = arrays[Mesh::ARRAY_COLOR].get_type() != Variant::NIL;
	const bool has_uvs = arrays[Mesh::ARRAY_TEX_UV].get_type() != Variant::NIL;
	const bool has_uv2s = arrays[Mesh::ARRAY_TEX_UV2].get_type() != Variant::NIL;
	const bool has_bones = arrays[Mesh::ARRAY_BONES].get_type() != Variant::NIL;
	const bool has_weights = arrays[Mesh::ARRAY_WEIGHTS].get_type() != Variant::NIL;

	const PoolVector3Array narray = has_normals ? PoolVector3Array(arrays[Mesh::ARRAY_NORMAL]) : PoolVector3Array();
	const PoolRealArray tarray = has_tangents ? PoolRealArray(arrays[Mesh::ARRAY_TANGENT]) : PoolRealArray();
	const PoolColorArray carray = has_colors ? PoolColorArray(arrays[Mesh::ARRAY_COLOR]) : PoolColorArray();
	const PoolVector2Array uvarray = has_uvs ? PoolVector2Array(arrays[Mesh::ARRAY_TEX_UV]) : PoolVector2Array();
	const PoolVector2Array uv2array = has_uv2s ? PoolVector2Array(arrays[Mesh::ARRAY_TEX_UV2]) : PoolVector2Array();
	const PoolIntArray barray = has_bones ? PoolIntArray(arrays[Mesh::ARRAY_BONES]) : PoolIntArray();
	const PoolRealArray warray = has_weights ? PoolRealArray(arrays[Mesh::ARRAY_WEIGHTS]) : PoolRealArray();

	// Every used array must cover every vertex, or the reads below would run past its end.
	const int64_t vcount4 = int64_t(vcount) * 4;
	// Longer arrays pass, and their surplus is not read. Tangents, bones and weights take four
	// entries per vertex, so 10 vertices need 40 of each; that product is formed in 64 bits to
	// keep it from overflowing an int.
	ERR_FAIL_COND_V(has_normals && narray.size() < vcount, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(has_tangents && tarray.size() < vcount4, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(has_colors && carray.size() < vcount, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(has_uvs && uvarray.size() < vcount, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(has_uv2s && uv2array.size() < vcount, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(has_bones && barray.size() < vcount4, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(has_weights && warray.size() < vcount4, ERR_INVALID_PARAMETER);

	clear();
	// The whole mask is kept, and commit_to_surface later tests its attribute bits. The setters
	// can add bits to it.
	format = p_mesh->surface_get_format(p_surface);
	material = p_mesh->surface_get_material(p_surface);

	PoolVector3Array::Read vr = varray.read();
	PoolVector3Array::Read nr = narray.read();
	PoolRealArray::Read tr = tarray.read();
	PoolColorArray::Read cr = carray.read();
	PoolVector2Array::Read uvr = uvarray.read();
	PoolVector2Array::Read uv2r = uv2array.read();
	PoolIntArray::Read br = barray.read();
	PoolRealArray::Read wr = warray.read();

	vertices.resize(vcount);
	// This pointer is used down to the end of the method, so vertices must not be resized or
	// copied in between.
	Vertex *vw = vertices.ptrw();
	for (int i = 0; i < vcount; i++) {
		Vertex &v = vw[i];
		v.vertex = vr[i];
		if (has_normals) {
			v.normal = nr[i];
		}
		// The first three floats become the plane's normal and the fourth its d; commit_to_surface
		// writes them back in the same order.
		if (has_tangents) {
			const float *t = tr.ptr() + size_t(i) * 4;
			v.tangent = Plane(t[0], t[1], t[2], t[3]);
		}
		if (has_uvs) {
			v.uv = uvr[i];
		}
		if (has_uv2s) {
			v.uv2 = uv2r[i];
		}
		if (has_colors) {
			v.color = cr[i];
		}
		// Only surfaces that have weights or bones get lists of four; otherwise the lists stay
		// empty, and the getters return empty arrays.
		if (has_weights) {
			v.weights.resize(4);
			float *w = v.weights.ptrw();
			for (int j = 0; j < 4; j++) {
				w[j] = wr[i * 4 + j];
			}
		}
		if (has_bones) {
			v.bones.resize(4);
			int *b = v.bones.ptrw();
			for (int j = 0; j < 4; j++) {
				b[j] = br[i * 4 + j];
			}
		}
	}

	// First the faces and the edges in creation order, counting the adjacency entries;
	// then every list is sized once and filled in that same order.
	// One descent per side: the edge is found or entered in the same step.
	std::map<std::pair<int, int>, int> edge_indices;
	// One counter per vertex for faces and for edges, and one per edge for faces. edge_faces grows
	// in step with edges, so both share the same index.
	std::vector<int> vertex_faces(vcount, 0), vertex_edges(vcount, 0), edge_faces;
	PoolIntArray::Read ir = indices.read();
	faces.resize(icount / 3);
	Face *fw = faces.ptrw();
	for (int i = 0; i < icount; i += 3) {
		Face &face = fw[i / 3];
		for (int k = 0; k < 3; k++) {
			face.vertex[k] = ir[i + k];
		}
		// The three sides run from corner 0 to 1, 1 to 2 and 2 to 0. Sorting the ends makes the
		// sides 1-2 and 2-1 of two neighbouring triangles meet in one edge. Triangles (0, 1, 2)
		// and (2, 1, 3) give the edges 0-1, 1-2, 0-2, 1-3 and 2-3, numbered 0 to 4, and the face
		// edges { 0, 1, 2 } and { 1, 3, 4 }.
		for (int k = 0; k < 3; k++) {
			const int from = face.vertex[k];
			const int to = face.vertex[(k + 1) % 3];
			const int a = MIN(from, to);
			const int b = MAX(from, to);
			// edges.size() is the index the new edge will get from the push_back below. If the
			// pair is already in the map, emplace leaves it alone and returns the existing index.
			const auto entered = edge_indices.emplace(std::make_pair(a, b), edges.size());
			const int edge_index = entered.first->second;
			if (entered.second) {
				Edge e;
				e.vertex[0] = a;
				e.vertex[1] = b;
				edges.push_back(e);
				edge_faces.push_back(0);
				// Counted only when the edge is new, once for each end. An edge whose two ends are
				// the same vertex therefore counts twice for that vertex, matching the two entries
				// the fill loop writes.
				vertex_edges[from]++;
				vertex_edges[to]++;
			}
			face.edge[k] = edge_index;
			edge_faces[edge_index]++;
			// Over the three sides, from passes through each corner once, so this counts corners:
			// a triangle (5, 5, 7) counts twice for vertex 5.
			vertex_faces[from]++;
		}
	}

	// Each list is laid out as consecutive runs, one per element, in element order.
	int64_t total = 0;
	// Running sums turn the counts into starts. For triangles (0, 1, 2) and (2, 1, 3) the face
	// counts 1, 2, 2, 1 give the starts 0, 1, 3, 5 and a total of 6, which is one entry per index.
	for (int i = 0; i < vcount; i++) {
		vw[i].faces_from = int(total);
		vw[i].face_count = vertex_faces[i];
		total += vertex_faces[i];
	}
	vertex_face_list.resize(size_t(total));
	total = 0;
	// In the same example the edge counts 2, 3, 3, 2 give the starts 0, 2, 5, 8 and a total of 10,
	// two entries per edge.
	for (int i = 0; i < vcount; i++) {
		vw[i].edges_from = int(total);
		vw[i].edge_count = vertex_edges[i];
		total += vertex_edges[i];
	}
	vertex_edge_list.resize(size_t(total));
	// Taken only now that edges has stopped growing, since a push_back could move the records and
	// leave the pointer dangling.
	Edge *ew = edges.ptrw();
	total = 0;
	for (int e = 0; e < edges.size(); e++) {
		ew[e].faces_from = int(total);
		ew[e].face_count = edge_faces[e];
		total += edge_faces[e];
	}
	edge_face_list.resize(size_t(total));

	// The counts now serve as the fill positions.
	std::vector<int> vertex_edge_fill(vcount, 0), vertex_face_fill(vcount, 0), edge_face_fill(edges.size(), 0);
	for (int e = 0; e < edges.size(); e++) {
		// Each edge goes to the side's first corner and then to its second: with sorted
		// ends that is the same order for every vertex, a vertex meeting itself included.
		for (int end = 0; end < 2; end++) {
			const int v = ew[e].vertex[end];
			// The start plus the number already written gives the next free slot, and the
			// increment moves it on. Because the fill visits exactly what was counted, each run
			// ends where the next begins.
			vertex_edge_list[size_t(vw[v].edges_from + vertex_edge_fill[v]++)] = e;
		}
	}
	// Walking the faces in order leaves both kinds of run sorted by face index. A face with two
	// sides on one edge, such as (5, 5, 7) on edge 5-7, is listed twice in that edge's run.
	for (int f = 0; f < faces.size(); f++) {
		const Face &face = fw[f];
		for (int k = 0; k < 3; k++) {
			const int v = face.vertex[k];
			vertex_face_list[size_t(vw[v].faces_from + vertex_face_fill[v]++)] = f;
			const int e = face.edge[k];
			edge_face_list[size_t(ew[e].faces_from + edge_face_fill[e]++)] = f;
		}
	}
	return OK;
}

// Appends to p_mesh, which may be the source mesh or another one, and leaves the tool's records
// unchanged, so the same data can be committed again.
Error MeshDataTool::commit_to_surface(const Ref<ArrayMesh> &p_mesh) {
	ERR_FAIL_COND_V(p_mesh.is_null(), ERR_INVALID_PARAMETER);

	Array arr;
	arr.resize(Mesh::ARRAY_MAX);
	const int vcount = vertices.size();

	PoolVector3Array v;
	PoolVector3Array n;
	PoolRealArray t;
	PoolVector2Array u;
	PoolVector2Array u2;
	PoolColorArray c;
	PoolIntArray b;
	PoolRealArray w;
	v.resize(vcount);
	// Optional arrays are sized only when their format bit is set. An attribute set on a single
	// vertex is thus written for the whole surface, with the other vertices giving their default
	// or loaded values.
	if (format & Mesh::ARRAY_FORMAT_NORMAL) {
		n.resize(vcount);
	}
	if (format & Mesh::ARRAY_FORMAT_TANGENT) {
		t.resize(vcount * 4);
	}
	if (format & Mesh::ARRAY_FORMAT_TEX_UV) {
		u.resize(vcount);
	}
	if (format & Mesh::ARRAY_FORMAT_TEX_UV2) {
		u2.resize(vcount);
	}
	if (format & Mesh::ARRAY_FORMAT_COLOR) {
		c.resize(vcount);
	}
	if (format & Mesh::ARRAY_FORMAT_BONES) {
		b.resize(vcount * 4);
	}
	if (format & Mesh::ARRAY_FORMAT_WEIGHTS) {
		w.resize(vcount * 4);
	}
	{
		// The write handles live only in this block and are gone before the arrays are placed in
		// arr.
		PoolVector3Array::Write vw = v.write();
		PoolVector3Array::Write nw = n.write();
		PoolRealArray::Write tw = t.write();
		PoolVector2Array::Write uw = u.write();
		PoolVector2Array::Write u2w = u2.write();
		PoolColorArray::Write cw = c.write();
		PoolIntArray::Write bw = b.write();
		PoolRealArray::Write ww = w.write();
		for (int i = 0; i < vcount; i++) {
			const Vertex &vtx = vertices[i];
			vw[i] = vtx.vertex;
			// A nonzero size means the format bit was set, so the size test also keeps the loop
			// from writing into an array that was never sized.
			if (n.size()) {
				nw[i] = vtx.normal;
			}
			if (t.size()) {
				tw[i * 4 + 0] = vtx.tangent.normal.x;
				tw[i * 4 + 1] = vtx.tangent.normal.y;
				tw[i * 4 + 2] = vtx.tangent.normal.z;
				tw[i * 4 + 3] = vtx.tangent.d;
			}
			if (u.size()) {
				uw[i] = vtx.uv;
			}
			if (u2.size()) {
				u2w[i] = vtx.uv2;
			}
			if (c.size()) {
				cw[i] = vtx.color;
			}
			// Setters accept lists of any length: a short one is padded with zeros.
			if (w.size()) {
				write_four<float>(ww, i * 4, vtx.weights);
			}
			if (b.size()) {
				write_four<int>(bw, i * 4, vtx.bones);
			}
		}
	}

	// The triangles are always written with indices, even when the source surface had none. Edges
	// are not written, since loading derives them again from the faces.
	PoolIntArray index;
	index.resize(faces.size() * 3);
	{
		PoolIntArray::Write iw = index.write();
		for (int i = 0; i < faces.size(); i++) {
			for (int j = 0; j < 3; j++) {
				iw[i * 3 + j] = faces[i].vertex[j];
			}
		}
	}

	arr[Mesh::ARRAY_VERTEX] = v;
	arr[Mesh::ARRAY_INDEX] = index;
	// Empty arrays are left out, so their entries stay NIL, which is how create_from_surface
	// recognises a missing attribute.
	if (t.size()) {
		arr[Mesh::ARRAY_TANGENT] = t;
	}
	if (n.size()) {
		arr[Mesh::ARRAY_NORMAL] = n;
	}
	if (c.size()) {
		arr[Mesh::ARRAY_COLOR] = c;
	}
	if (u.size()) {
		arr[Mesh::ARRAY_TEX_UV] = u;
	}
	if (u2.size()) {
		arr[Mesh::ARRAY_TEX_UV2] = u2;
	}
	if (b.size()) {
		arr[Mesh::ARRAY_BONES] = b;
	}
	if (w.size()) {
		arr[Mesh::ARRAY_WEIGHTS] = w;
	}

	// The count before the call is the index the appended surface gets, and it is also what shows
	// afterwards whether one was added.
	const int surface = p_mesh->get_surface_count();
	// No blend shapes are passed, and the default compression flags are used instead of those of
	// the surface that was loaded.
	p_mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arr, Array(), Mesh::ARRAY_COMPRESS_DEFAULT);
	// The mesh reported why it refused the surface; there is then no surface to give the
	// material to, and the caller learns that nothing was added.
	ERR_FAIL_COND_V(p_mesh->get_surface_count() <= surface, ERR_INVALID_DATA);
	p_mesh->surface_set_material(surface, material);
	return OK;
}

// ---- Vertices ----

void MeshDataTool::set_vertex(int p_idx, const Vector3 &p_vertex) {
	// Unlike the optional attributes, positions need no format bit because they are always
	// written. Stored normals and tangents are not adjusted to the move.
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices.ptrw()[p_idx].vertex = p_vertex;
}

Vector3 MeshDataTool::get_vertex(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector3());
	return vertices[p_idx].vertex;
}

void MeshDataTool::set_vertex_normal(int p_idx, const Vector3 &p_normal) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices.ptrw()[p_idx].normal = p_normal;
	// Without this bit commit_to_surface would leave the normals out when the loaded surface had
	// none. The other optional attribute setters raise their bits for the same reason.
	format |= Mesh::ARRAY_FORMAT_NORMAL;
}

Vector3 MeshDataTool::get_vertex_normal(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector3());
	return vertices[p_idx].normal;
}

void MeshDataTool::set_vertex_tangent(int p_idx, const Plane &p_tangent) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices.ptrw()[p_idx].tangent = p_tangent;
	format |= Mesh::ARRAY_FORMAT_TANGENT;
}

Plane MeshDataTool::get_vertex_tangent(int p_idx) const {
	// A bad index returns the same all-zero plane that a vertex without a tangent holds.
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Plane(0, 0, 0, 0));
	return vertices[p_idx].tangent;
}

void MeshDataTool::set_vertex_uv(int p_idx, const Vector2 &p_uv) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices.ptrw()[p_idx].uv = p_uv;
	format |= Mesh::ARRAY_FORMAT_TEX_UV;
}

Vector2 MeshDataTool::get_vertex_uv(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector2());
	return vertices[p_idx].uv;
}

void MeshDataTool::set_vertex_uv2(int p_idx, const Vector2 &p_uv2) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices.ptrw()[p_idx].uv2 = p_uv2;
	format |= Mesh::ARRAY_FORMAT_TEX_UV2;
}

Vector2 MeshDataTool::get_vertex_uv2(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector2());
	return vertices[p_idx].uv2;
}

// The first colour set on a surface without colours makes the commit write colours for all
// vertices; those not set are opaque black.
void MeshDataTool::set_vertex_color(int p_idx, const Color &p_color) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices.ptrw()[p_idx].color = p_color;
	format |= Mesh::ARRAY_FORMAT_COLOR;
}

Color MeshDataTool::get_vertex_color(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Color(0, 0, 0, 1));
	return vertices[p_idx].color;
}

// The list is kept at the length given and only brought to four entries on commit, so
// get_vertex_bones returns exactly what was set.
void MeshDataTool::set_vertex_bones(int p_idx, const Vector<int> &p_bones) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices.ptrw()[p_idx].bones = p_bones;
	format |= Mesh::ARRAY_FORMAT_BONES;
}

PoolIntArray MeshDataTool::get_vertex_bones(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), PoolIntArray());
	return pool_of(vertices[p_idx].bones);
}

void MeshDataTool::set_vertex_weights(int p_idx, const Vector<float> &p_weights) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices.ptrw()[p_idx].weights = p_weights;
	format |= Mesh::ARRAY_FORMAT_WEIGHTS;
}

PoolRealArray MeshDataTool::get_vertex_weights(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), PoolRealArray());
	return pool_of(vertices[p_idx].weights);
}

// Meta values stay inside the tool: commit_to_surface does not write them, and clear() discards
// them.
void MeshDataTool::set_vertex_meta(int p_idx, const Variant &p_meta) {
	ERR_FAIL_INDEX(p_idx, vertices.size());
	vertices.ptrw()[p_idx].meta = p_meta;
}

Variant MeshDataTool::get_vertex_meta(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), Variant());
	return vertices[p_idx].meta;
}

// An edge that joins the vertex to itself appears twice.
PoolIntArray MeshDataTool::get_vertex_edges(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), PoolIntArray());
	return pool_of_run(vertex_edge_list, vertices[p_idx].edges_from, vertices[p_idx].edge_count);
}

// A vertex that fills two corners of one triangle gets that face listed twice.
PoolIntArray MeshDataTool::get_vertex_faces(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, vertices.size(), PoolIntArray());
	return pool_of_run(vertex_face_list, vertices[p_idx].faces_from, vertices[p_idx].face_count);
}

// ---- Edges ----

int MeshDataTool::get_edge_vertex(int p_edge, int p_vertex) const {
	ERR_FAIL_INDEX_V(p_edge, edges.size(), -1);
	// Entry 0 is the smaller vertex index, so the order says nothing about the direction in which
	// a face runs along the edge; get_face_vertex gives the winding.
	ERR_FAIL_INDEX_V(p_vertex, 2, -1);
	return edges[p_edge].vertex[p_vertex];
}

// A border edge gives one face and an edge between two triangles gives two; more are possible when
// several triangles meet there.
PoolIntArray MeshDataTool::get_edge_faces(int p_edge) const {
	ERR_FAIL_INDEX_V(p_edge, edges.size(), PoolIntArray());
	return pool_of_run(edge_face_list, edges[p_edge].faces_from, edges[p_edge].face_count);
}

void MeshDataTool::set_edge_meta(int p_idx, const Variant &p_meta) {
	ERR_FAIL_INDEX(p_idx, edges.size());
	edges.ptrw()[p_idx].meta = p_meta;
}

Variant MeshDataTool::get_edge_meta(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, edges.size(), Variant());
	return edges[p_idx].meta;
}

// ---- Faces ----

int MeshDataTool::get_face_vertex(int p_face, int p_vertex) const {
	ERR_FAIL_INDEX_V(p_face, faces.size(), -1);
	ERR_FAIL_INDEX_V(p_vertex, 3, -1);
	return faces[p_face].vertex[p_vertex];
}

// p_vertex picks the side that starts at that corner, so 2 gives the edge between corners 2 and 0.
int MeshDataTool::get_face_edge(int p_face, int p_vertex) const {
	ERR_FAIL_INDEX_V(p_face, faces.size(), -1);
	ERR_FAIL_INDEX_V(p_vertex, 3, -1);
	return faces[p_face].edge[p_vertex];
}

void MeshDataTool::set_face_meta(int p_face, const Variant &p_meta) {
	ERR_FAIL_INDEX(p_face, faces.size());
	faces.ptrw()[p_face].meta = p_meta;
}

Variant MeshDataTool::get_face_meta(int p_face) const {
	ERR_FAIL_INDEX_V(p_face, faces.size(), Variant());
	return faces[p_face].meta;
}

// Computed from the current positions, so it follows set_vertex and ignores the stored vertex
// normals.
Vector3 MeshDataTool::get_face_normal(int p_face) const {
	ERR_FAIL_INDEX_V(p_face, faces.size(), Vector3());
	const Face &f = faces[p_face];
	const Vector3 p0 = vertices[f.vertex[0]].vertex;
	const Vector3 p1 = vertices[f.vertex[1]].vertex;
	const Vector3 p2 = vertices[f.vertex[2]].vertex;
	// The order of the factors fixes the side the normal points to. Corners (0, 0, 0), (1, 0, 0)
	// and (0, 1, 0) give (0, -1, 0) cross (-1, 0, 0) = (0, 0, -1), the side from which the corners
	// run clockwise. Swapping the factors would flip it.
	return (p0 - p2).cross(p0 - p1).normalized();
}

// Only the tool's own reference changes; a surface receives the material when commit_to_surface
// adds it.
void MeshDataTool::set_material(const Ref<Material> &p_material) {
	if (material == p_material) {
		return;
	}
	material = p_material;
}

Ref<Material> MeshDataTool::get_material() const {
	return material;
}

// The strings are the names scripts call, so renaming one breaks scripts that use it, even if the
// C++ method keeps its name.
void MeshDataTool::register_methods() {
	ClassDB::bind_method("clear", &MeshDataTool::clear);
	ClassDB::bind_method("create_from_surface", &MeshDataTool::create_from_surface);
	ClassDB::bind_method("commit_to_surface", &MeshDataTool::commit_to_surface);
	ClassDB::bind_method("get_format", &MeshDataTool::get_format);
	ClassDB::bind_method("get_vertex_count", &MeshDataTool::get_vertex_count);
	ClassDB::bind_method("get_edge_count", &MeshDataTool::get_edge_count);
	ClassDB::bind_method("get_face_count", &MeshDataTool::get_face_count);
	ClassDB::bind_method("set_vertex", &MeshDataTool::set_vertex);
	ClassDB::bind_method("get_vertex", &MeshDataTool::get_vertex);
	ClassDB::bind_method("set_vertex_normal", &MeshDataTool::set_vertex_normal);
	ClassDB::bind_method("get_vertex_normal", &MeshDataTool::get_vertex_normal);
	ClassDB::bind_method("set_vertex_tangent", &MeshDataTool::set_vertex_tangent);
	ClassDB::bind_method("get_vertex_tangent", &MeshDataTool::get_vertex_tangent);
	ClassDB::bind_method("set_vertex_uv", &MeshDataTool::set_vertex_uv);
	ClassDB::bind_method("get_vertex_uv", &MeshDataTool::get_vertex_uv);
	ClassDB::bind_method("set_vertex_uv2", &MeshDataTool::set_vertex_uv2);
	ClassDB::bind_method("get_vertex_uv2", &MeshDataTool::get_vertex_uv2);
	ClassDB::bind_method("set_vertex_color", &MeshDataTool::set_vertex_color);
	ClassDB::bind_method("get_vertex_color", &MeshDataTool::get_vertex_color);
	ClassDB::bind_method("set_vertex_bones", &MeshDataTool::set_vertex_bones);
	ClassDB::bind_method("get_vertex_bones", &MeshDataTool::get_vertex_bones);
	ClassDB::bind_method("set_vertex_weights", &MeshDataTool::set_vertex_weights);
	ClassDB::bind_method("get_vertex_weights", &MeshDataTool::get_vertex_weights);
	ClassDB::bind_method("set_vertex_meta", &MeshDataTool::set_vertex_meta);
	ClassDB::bind_method("get_vertex_meta", &MeshDataTool::get_vertex_meta);
	ClassDB::bind_method("get_vertex_edges", &MeshDataTool::get_vertex_edges);
	ClassDB::bind_method("get_vertex_faces", &MeshDataTool::get_vertex_faces);
	ClassDB::bind_method("get_edge_vertex", &MeshDataTool::get_edge_vertex);
	ClassDB::bind_method("get_edge_faces", &MeshDataTool::get_edge_faces);
	ClassDB::bind_method("set_edge_meta", &MeshDataTool::set_edge_meta);
	ClassDB::bind_method("get_edge_meta", &MeshDataTool::get_edge_meta);
	ClassDB::bind_method("get_face_vertex", &MeshDataTool::get_face_vertex);
	ClassDB::bind_method("get_face_edge", &MeshDataTool::get_face_edge);
	ClassDB::bind_method("set_face_meta", &MeshDataTool::set_face_meta);
	ClassDB::bind_method("get_face_meta", &MeshDataTool::get_face_meta);
	ClassDB::bind_method("get_face_normal", &MeshDataTool::get_face_normal);
	ClassDB::bind_method("set_material", &MeshDataTool::set_material);
	ClassDB::bind_method("get_material", &MeshDataTool::get_material);
}
