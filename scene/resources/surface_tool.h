#ifndef ZARVO_SURFACE_TOOL_H
#define ZARVO_SURFACE_TOOL_H

// SurfaceTool builds one mesh surface vertex by vertex: attributes set with the add_*
// setters stay current and every added vertex takes a copy of them. The vertex list can
// then be indexed or expanded, given normals or tangents, and committed to an ArrayMesh
// or to the nine surface arrays; a tool can also be filled from a surface of a mesh.
//
// The format is locked by the first vertex: from then on only attributes already in the
// format may be set, so every vertex of a surface carries the same arrays.

#include "core/list.h"
#include "core/map.h"
#include "core/math/plane.h"
#include "core/reference.h"
#include "scene/resources/mesh.h"

class SurfaceTool : public Reference {
	ZARVO_CLASS(SurfaceTool, Reference);

public:
	struct Vertex {
		Vector3 vertex;
		Color color = Color(0, 0, 0, 1);
		Vector3 normal;
		// Derived from normal, tangent and the tangent's sign when a vertex is added; it
		// becomes the sign again at commit.
		Vector3 binormal;
		Vector3 tangent;
		Vector2 uv;
		Vector2 uv2;
		Vector<int> bones;
		Vector<float> weights;

		// Exact comparison of everything but the tangent; the weights of the held record
		// (this) must be matched position by position, p_other may hold more.
		bool operator==(const Vertex &p_other) const;
	};

	// djb2 over the record's bytes, tangent included: records that differ only in their
	// tangent, or in the sign of a zero, compare equal but never meet in a map.
	struct VertexHasher {
		static uint32_t hash(const Vertex &p_vertex);
	};

	static uint32_t vertex_hash(const Vertex &p_vertex) { return VertexHasher::hash(p_vertex); }

private:
	bool begun = false;
	bool first = false;
	Mesh::PrimitiveType primitive = Mesh::PRIMITIVE_LINES;
	int format = 0;
	Ref<Material> material;
	List<Vertex> vertex_array;
	List<int> index_array;
	Map<int, bool> smooth_groups;

	Color last_color = Color(0, 0, 0, 1);
	Vector3 last_normal;
	Vector2 last_uv;
	Vector2 last_uv2;
	Vector<int> last_bones;
	Vector<float> last_weights;
	Plane last_tangent = Plane(0, 0, 0, 0);

	// True when every index names a vertex; reports the first that does not.
	bool _check_indices() const;

protected:
	static void register_methods();

public:
	void begin(Mesh::PrimitiveType p_primitive);

	void add_vertex(const Vector3 &p_vertex);
	void add_color(Color p_color);
	void add_normal(const Vector3 &p_normal);
	void add_tangent(const Plane &p_tangent);
	void add_uv(const Vector2 &p_uv);
	void add_uv2(const Vector2 &p_uv2);
	void add_bones(const Vector<int> &p_bones);
	void add_weights(const Vector<float> &p_weights);
	void add_smooth_group(bool p_smooth);
	void add_triangle_fan(const Vector<Vector3> &p_vertices, const Vector<Vector2> &p_uvs = Vector<Vector2>(),
			const Vector<Color> &p_colors = Vector<Color>(), const Vector<Vector2> &p_uv2s = Vector<Vector2>(),
			const Vector<Vector3> &p_normals = Vector<Vector3>(), const Vector<Plane> &p_tangents = Vector<Plane>());
	void add_index(int p_index);

	void index();
	void deindex();
	void generate_normals(bool p_flip = false);
	void generate_tangents();

	void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const { return material; }

	void clear();

	// Reads one surface of a mesh; p_format receives the bits found. Lists and format are
	// untouched when the surface cannot be read.
	static void _create_list(const Ref<Mesh> &p_existing, int p_surface, List<Vertex> *r_vertex, List<int> *r_index,
			int &r_format);
	// Appends the vertices and indices of nine surface arrays. Every present array must
	// hold an entry per vertex (four for tangents, bones and weights): a short one refuses
	// the whole read, leaving lists and format as they were.
	static void _list_from_arrays(const Array &p_arrays, List<Vertex> *r_vertex, List<int> *r_index, int &r_format);

	void create_from(const Ref<Mesh> &p_existing, int p_surface);
	void create_from_blend_shape(const Ref<Mesh> &p_existing, int p_surface, const String &p_blend_shape_name);
	void append_from(const Ref<Mesh> &p_existing, int p_surface, const Transform &p_xform);

	Ref<ArrayMesh> commit(const Ref<ArrayMesh> &p_existing = Ref<ArrayMesh>(),
			uint32_t p_flags = Mesh::ARRAY_COMPRESS_DEFAULT);
	Array commit_to_arrays();

	// Read access for engine code and tests.
	bool is_begun() const { return begun; }
	bool is_first() const { return first; }
	Mesh::PrimitiveType get_primitive() const { return primitive; }
	int get_format() const { return format; }
	const List<Vertex> &get_vertex_array() const { return vertex_array; }
	const List<int> &get_index_array() const { return index_array; }
	const Map<int, bool> &get_smooth_groups() const { return smooth_groups; }

	SurfaceTool() = default;
};

#endif // ZARVO_SURFACE_TOOL_H
