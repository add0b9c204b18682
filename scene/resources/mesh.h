#ifndef ZARVO_MESH_H
#define ZARVO_MESH_H

// Meshes: the abstract Mesh that every kind of geometry answers to, and ArrayMesh, whose
// surfaces live in the visual server while the resource keeps a small record per surface.
//
// Geometry derived from any mesh (faces, a triangle mesh, collision shapes, an outline,
// convex parts) reads the mesh only through the virtual interface, so it works on every
// kind of mesh.

#include "core/array.h"
#include "core/math/face3.h"
#include "core/math/transform.h"
#include "core/math/triangle_mesh.h"
#include "core/resource.h"
#include "scene/resources/material.h"

class Mesh : public Resource {
	ZARVO_CLASS(Mesh, Resource);

	mutable Ref<TriangleMesh> triangle_mesh;
	Size2 lightmap_size_hint;

protected:
	// Points derived from the surfaces by the debug drawing; emptied with the triangle mesh.
	mutable Vector<Vector3> debug_lines;

	static void register_methods();
	// Every change of the surface list drops what was derived from it.
	void clear_cache() const;

public:
	// Fixed underlying types: stored forms and scripts may hand over any number.
	enum PrimitiveType : int32_t {
		PRIMITIVE_POINTS = 0,
		PRIMITIVE_LINES = 1,
		PRIMITIVE_LINE_STRIP = 2,
		PRIMITIVE_LINE_LOOP = 3,
		PRIMITIVE_TRIANGLES = 4,
		PRIMITIVE_TRIANGLE_STRIP = 5,
		PRIMITIVE_TRIANGLE_FAN = 6,
		PRIMITIVE_MAX = 7,
	};

	enum BlendShapeMode : int32_t {
		BLEND_SHAPE_MODE_NORMALIZED = 0,
		BLEND_SHAPE_MODE_RELATIVE = 1,
	};

	enum {
		NO_INDEX_ARRAY = -1,
		ARRAY_WEIGHTS_SIZE = 4,
	};

	enum ArrayType {
		ARRAY_VERTEX = 0,
		ARRAY_NORMAL = 1,
		ARRAY_TANGENT = 2,
		ARRAY_COLOR = 3,
		ARRAY_TEX_UV = 4,
		ARRAY_TEX_UV2 = 5,
		ARRAY_BONES = 6,
		ARRAY_WEIGHTS = 7,
		ARRAY_INDEX = 8,
		ARRAY_MAX = 9,
	};

	enum ArrayFormat {
		ARRAY_FORMAT_VERTEX = 1,
		ARRAY_FORMAT_NORMAL = 2,
		ARRAY_FORMAT_TANGENT = 4,
		ARRAY_FORMAT_COLOR = 8,
		ARRAY_FORMAT_TEX_UV = 16,
		ARRAY_FORMAT_TEX_UV2 = 32,
		ARRAY_FORMAT_BONES = 64,
		ARRAY_FORMAT_WEIGHTS = 128,
		ARRAY_FORMAT_INDEX = 256,

		ARRAY_COMPRESS_BASE = 9,
		ARRAY_COMPRESS_VERTEX = 512,
		ARRAY_COMPRESS_NORMAL = 1024,
		ARRAY_COMPRESS_TANGENT = 2048,
		ARRAY_COMPRESS_COLOR = 4096,
		ARRAY_COMPRESS_TEX_UV = 8192,
		ARRAY_COMPRESS_TEX_UV2 = 16384,
		ARRAY_COMPRESS_BONES = 32768,
		ARRAY_COMPRESS_WEIGHTS = 65536,
		ARRAY_COMPRESS_INDEX = 131072,

		ARRAY_FLAG_USE_2D_VERTICES = 262144,
		ARRAY_FLAG_USE_16_BIT_BONES = 524288,
		// Not registered for scripts: a surface whose data is rewritten often and kept
		// uncompressed.
		ARRAY_FLAG_USE_DYNAMIC_UPDATE = 1048576,

		ARRAY_COMPRESS_DEFAULT = 97280,
	};

	// Splits a face list into convex pieces; installed by the decomposition module.
	typedef Vector<Vector<Face3>> (*ConvexDecompositionFunc)(const Vector<Face3> &p_faces);
	static ConvexDecompositionFunc convex_composition_function;

	virtual int get_surface_count() const = 0;
	virtual int surface_get_array_len(int p_idx) const = 0;
	virtual int surface_get_array_index_len(int p_idx) const = 0;
	virtual bool surface_is_dynamic_uncompressed(int p_idx) const;
	virtual Array surface_get_arrays(int p_surface) const = 0;
	virtual Array surface_get_blend_shape_arrays(int p_surface) const = 0;
	virtual uint32_t surface_get_format(int p_idx) const = 0;
	virtual PrimitiveType surface_get_primitive_type(int p_idx) const = 0;
	virtual void surface_set_material(int p_idx, const Ref<Material> &p_material) = 0;
	virtual Ref<Material> surface_get_material(int p_idx) const = 0;
	virtual int get_blend_shape_count() const = 0;
	virtual StringName get_blend_shape_name(int p_index) const = 0;
	virtual void set_blend_shape_name(int p_index, const StringName &p_name) = 0;
	virtual AABB get_aabb() const = 0;

	void set_lightmap_size_hint(const Vector2 &p_size) { lightmap_size_hint = p_size; }
	Size2 get_lightmap_size_hint() const { return lightmap_size_hint; }

	// Built once from the triangle surfaces and kept until the surface list changes; empty
	// when the corners do not make whole triangles.
	Ref<TriangleMesh> generate_triangle_mesh() const;
	PoolVector<Face3> get_faces() const;
	// The faces as scripts see them: three corners per face.
	PoolVector3Array get_faces_array() const;
	// New shape resources, made by class name; empty when the class is not registered.
	Ref<Resource> create_trimesh_shape() const;
	Ref<Resource> create_convex_shape() const;
	// A copy of the triangles pushed out by p_margin along welded normals, winding reversed.
	Ref<Mesh> create_outline(float p_margin) const;
	// One convex shape per piece the installed decomposition finds.
	Vector<Ref<Resource>> convex_decompose() const;

	Mesh() = default;
};

class ArrayMesh : public Mesh {
	ZARVO_CLASS(ArrayMesh, Mesh);

	struct Surface {
		String name;
		AABB aabb;
		Ref<Material> material;
		bool is_2d = false;
	};

	Vector<Surface> surfaces;
	RID mesh;
	AABB aabb;
	BlendShapeMode blend_shape_mode = BLEND_SHAPE_MODE_RELATIVE;
	Vector<StringName> blend_shapes;
	AABB custom_aabb;

	void _recompute_aabb();
	// A name that does not occur in blend_shapes: p_name, else p_name followed by " 2",
	// " 3" and so on.
	StringName _unique_blend_shape_name(const StringName &p_name) const;

protected:
	static void register_methods();

	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	typedef Error (*LightmapUnwrapFunc)(float p_texel_size, const float *p_vertices, const float *p_normals,
			int p_vertex_count, const int *p_indices, const int *p_face_materials, int p_index_count,
			float **r_uv, int **r_vertex, int *r_vertex_count, int **r_index, int *r_index_count, int *r_size_hint_x,
			int *r_size_hint_y, int *&r_cache_data, unsigned int &r_cache_size, bool &r_used_cache);
	// Nothing in this system installs an unwrapper.
	static LightmapUnwrapFunc array_mesh_lightmap_unwrap_callback;

	static void register_base_extension();
	String base_extension() const override { return "mesh"; }
	RID get_rid() const override { return mesh; }
	void reload_from_disk() override;

	// Derived meshes that rebuild their surfaces themselves keep them out of the stored form.
	virtual bool surfaces_not_stored() const { return false; }

	void add_surface_from_arrays(PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes = Array(),
			uint32_t p_flags = ARRAY_COMPRESS_DEFAULT);
	void surface_remove(int p_idx);
	void surface_update_region(int p_surface, int p_offset, const PoolByteArray &p_data);

	int get_surface_count() const override { return surfaces.size(); }
	int surface_get_array_len(int p_idx) const override;
	int surface_get_array_index_len(int p_idx) const override;
	Array surface_get_arrays(int p_surface) const override;
	Array surface_get_blend_shape_arrays(int p_surface) const override;
	uint32_t surface_get_format(int p_idx) const override;
	PrimitiveType surface_get_primitive_type(int p_idx) const override;
	void surface_set_material(int p_idx, const Ref<Material> &p_material) override;
	Ref<Material> surface_get_material(int p_idx) const override;

	int surface_find_by_name(const String &p_name) const;
	void surface_set_name(int p_idx, const String &p_name);
	String surface_get_name(int p_idx) const;

	void add_blend_shape(const StringName &p_name);
	int get_blend_shape_count() const override { return blend_shapes.size(); }
	StringName get_blend_shape_name(int p_index) const override;
	void set_blend_shape_name(int p_index, const StringName &p_name) override;
	void clear_blend_shapes();
	void set_blend_shape_mode(BlendShapeMode p_mode);
	BlendShapeMode get_blend_shape_mode() const { return blend_shape_mode; }

	void set_custom_aabb(const AABB &p_custom);
	AABB get_custom_aabb() const { return custom_aabb; }
	AABB get_aabb() const override { return aabb; }

	// The body lives with the surface tool.
	void regen_normalmaps();

	Error lightmap_unwrap(const Transform &p_base_transform, float p_texel_size);
	Error lightmap_unwrap_cached(int *&r_cache_data, unsigned int &r_cache_size, bool &r_used_cache,
			const Transform &p_base_transform, float p_texel_size);

	ArrayMesh();
	~ArrayMesh() override;
};

#endif // ZARVO_MESH_H
