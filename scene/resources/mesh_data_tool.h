#ifndef ZARVO_MESH_DATA_TOOL_H
#define ZARVO_MESH_DATA_TOOL_H

// MeshDataTool unpacks one triangle surface of an ArrayMesh into vertex, edge and face
// records with their adjacency, lets scripts read and change them element by element, and
// writes them back as a new surface. Vertices are never welded: two vertices at one
// position with different indices give different edges.

#include <vector>

#include "core/reference.h"
#include "scene/resources/mesh.h"

class MeshDataTool : public Reference {
	ZARVO_CLASS(MeshDataTool, Reference);

public:
	struct Vertex {
		Vector3 vertex;
		Color color = Color(0, 0, 0, 1);
		Vector3 normal;
		Plane tangent = Plane(0, 0, 0, 0);
		Vector2 uv;
		Vector2 uv2;
		Vector<int> bones;
		Vector<float> weights;
		// The vertex's edges (in the order the edges were made, once per endpoint) and faces
		// (in face order, once per corner the vertex occupies): runs of the tool's shared
		// adjacency lists, which are built once per surface instead of a list per element.
		int edges_from = 0;
		int edge_count = 0;
		int faces_from = 0;
		int face_count = 0;
		Variant meta;
	};

	struct Edge {
		int vertex[2] = { 0, 0 }; // the smaller index first
		int faces_from = 0; // a run of the edge face list
		int face_count = 0;
		Variant meta;
	};

	struct Face {
		int vertex[3] = { 0, 0, 0 };
		int edge[3] = { 0, 0, 0 }; // edge k joins vertex k and vertex (k + 1) % 3
		Variant meta;
	};

private:
	int format = 0;
	Vector<Vertex> vertices;
	Vector<Edge> edges;
	Vector<Face> faces;
	std::vector<int> vertex_edge_list;
	std::vector<int> vertex_face_list;
	std::vector<int> edge_face_list;
	Ref<Material> material;

protected:
	static void register_methods();

public:
	void clear();
	Error create_from_surface(const Ref<ArrayMesh> &p_mesh, int p_surface);
	Error commit_to_surface(const Ref<ArrayMesh> &p_mesh);

	int get_format() const { return format; }
	int get_vertex_count() const { return vertices.size(); }
	int get_edge_count() const { return edges.size(); }
	int get_face_count() const { return faces.size(); }

	void set_vertex(int p_idx, const Vector3 &p_vertex);
	Vector3 get_vertex(int p_idx) const;
	void set_vertex_normal(int p_idx, const Vector3 &p_normal);
	Vector3 get_vertex_normal(int p_idx) const;
	void set_vertex_tangent(int p_idx, const Plane &p_tangent);
	Plane get_vertex_tangent(int p_idx) const;
	void set_vertex_uv(int p_idx, const Vector2 &p_uv);
	Vector2 get_vertex_uv(int p_idx) const;
	void set_vertex_uv2(int p_idx, const Vector2 &p_uv2);
	Vector2 get_vertex_uv2(int p_idx) const;
	void set_vertex_color(int p_idx, const Color &p_color);
	Color get_vertex_color(int p_idx) const;
	void set_vertex_bones(int p_idx, const Vector<int> &p_bones);
	PoolIntArray get_vertex_bones(int p_idx) const;
	void set_vertex_weights(int p_idx, const Vector<float> &p_weights);
	PoolRealArray get_vertex_weights(int p_idx) const;
	void set_vertex_meta(int p_idx, const Variant &p_meta);
	Variant get_vertex_meta(int p_idx) const;
	PoolIntArray get_vertex_edges(int p_idx) const;
	PoolIntArray get_vertex_faces(int p_idx) const;

	int get_edge_vertex(int p_edge, int p_vertex) const;
	PoolIntArray get_edge_faces(int p_edge) const;
	void set_edge_meta(int p_idx, const Variant &p_meta);
	Variant get_edge_meta(int p_idx) const;

	int get_face_vertex(int p_face, int p_vertex) const;
	int get_face_edge(int p_face, int p_vertex) const;
	void set_face_meta(int p_face, const Variant &p_meta);
	Variant get_face_meta(int p_face) const;
	Vector3 get_face_normal(int p_face) const;

	void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const;

	MeshDataTool();
};

#endif // ZARVO_MESH_DATA_TOOL_H
