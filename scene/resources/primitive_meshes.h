#ifndef ZARVO_PRIMITIVE_MESHES_H
#define ZARVO_PRIMITIVE_MESHES_H

// Meshes generated from a few parameters. A primitive mesh has exactly one surface, kept
// in a visual-server mesh; each shape only fills the surface arrays, and the base decides
// when to regenerate and what to do with the arrays (flipping, the box, the hand-over).
//
// Nothing is generated until the surface is first asked for; from then on every setter
// regenerates before it returns.

#include "core/lazy_build.h"
#include "scene/resources/mesh.h"

class PrimitiveMesh : public Mesh {
	ZARVO_CLASS(PrimitiveMesh, Mesh);

	RID server_mesh;
	mutable AABB vertex_aabb;
	AABB custom_aabb;
	Ref<Material> material;
	bool flip_faces = false;
	// Stale until the surface is first built. Threads sharing a mesh (a level instanced on
	// several loading threads) never meet a surface that another thread is still building.
	mutable LazyBuild surface;

public:
	// The box of the vertices just built, when the shape measured it while building.
	struct BuiltBox {
		bool known = false;
		AABB box;
	};

private:
	mutable BuiltBox measured_box;

protected:
	Mesh::PrimitiveType primitive_type = PRIMITIVE_TRIANGLES;

	// Where a shape leaves the box of the arrays it builds; _update measures the vertex
	// array itself when a shape leaves it unknown.
	BuiltBox &built_box() const { return measured_box; }

	static void register_methods();

	// Fills the slots of p_arrays (resized to ARRAY_MAX, all empty) from the parameters.
	virtual void build_surface_arrays(Array &p_arrays) const = 0;
	// Setters call this after storing: a live mesh regenerates at once.
	void _request_update();

	// Shapes whose counts would exceed what a surface can hold (or what is sensible to
	// allocate from parameters read from a file) report and build nothing.
	static bool counts_fit(int64_t p_vertices, int64_t p_indices, const char *p_function);

public:
	enum {
		MAX_VERTICES = 1 << 24,
		MAX_INDICES = 2147483647,
	};

	void _update() const;

private:
	// Builds the surface, within the surface's build; r_built tells whether it was built.
	void _build(bool &r_built) const;
	bool _built() const;
	void _update_if_pending() const;

public:

	void prepare_to_share() override;

	RID get_rid() const override;
	int get_surface_count() const override;
	int surface_get_array_len(int p_idx) const override;
	int surface_get_array_index_len(int p_idx) const override;
	Array surface_get_arrays(int p_surface) const override;
	Array surface_get_blend_shape_arrays(int p_surface) const override;
	uint32_t surface_get_format(int p_idx) const override;
	PrimitiveType surface_get_primitive_type(int p_idx) const override;
	void surface_set_material(int p_idx, const Ref<Material> &p_material) override;
	Ref<Material> surface_get_material(int p_idx) const override;
	int get_blend_shape_count() const override { return 0; }
	StringName get_blend_shape_name(int) const override { return StringName(); }
	void set_blend_shape_name(int, const StringName &) override {}
	AABB get_aabb() const override;

	void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const { return material; }

	Array get_mesh_arrays() const;

	void set_custom_aabb(const AABB &p_custom);
	AABB get_custom_aabb() const { return custom_aabb; }

	void set_flip_faces(bool p_enable);
	bool get_flip_faces() const { return flip_faces; }

	PrimitiveMesh();
	~PrimitiveMesh() override;
};

// A cylinder between two half-spheres, along Z.
class CapsuleMesh : public PrimitiveMesh {
	ZARVO_CLASS(CapsuleMesh, PrimitiveMesh);

	float radius = 1.0f;
	float mid_height = 1.0f;
	int radial_segments = 64;
	int rings = 8;

protected:
	static void register_methods();
	void build_surface_arrays(Array &p_arrays) const override;

public:
	void set_radius(float p_radius);
	float get_radius() const { return radius; }
	void set_mid_height(float p_mid_height);
	float get_mid_height() const { return mid_height; }
	void set_radial_segments(int p_segments);
	int get_radial_segments() const { return radial_segments; }
	void set_rings(int p_rings);
	int get_rings() const { return rings; }
};

// A box whose faces are subdivided grids.
class CubeMesh : public PrimitiveMesh {
	ZARVO_CLASS(CubeMesh, PrimitiveMesh);

	Vector3 size = Vector3(2, 2, 2);
	int subdivide_w = 0;
	int subdivide_h = 0;
	int subdivide_d = 0;

protected:
	static void register_methods();
	void build_surface_arrays(Array &p_arrays) const override;

public:
	void set_size(const Vector3 &p_size);
	Vector3 get_size() const { return size; }
	void set_subdivide_width(int p_divisions);
	int get_subdivide_width() const { return subdivide_w; }
	void set_subdivide_height(int p_divisions);
	int get_subdivide_height() const { return subdivide_h; }
	void set_subdivide_depth(int p_divisions);
	int get_subdivide_depth() const { return subdivide_d; }
};

// A cylinder or truncated cone along Y, with caps where its radii are positive.
class CylinderMesh : public PrimitiveMesh {
	ZARVO_CLASS(CylinderMesh, PrimitiveMesh);

	float top_radius = 1.0f;
	float bottom_radius = 1.0f;
	float height = 2.0f;
	int radial_segments = 64;
	int rings = 4;

protected:
	static void register_methods();
	void build_surface_arrays(Array &p_arrays) const override;

public:
	void set_top_radius(float p_radius);
	float get_top_radius() const { return top_radius; }
	void set_bottom_radius(float p_radius);
	float get_bottom_radius() const { return bottom_radius; }
	void set_height(float p_height);
	float get_height() const { return height; }
	void set_radial_segments(int p_segments);
	int get_radial_segments() const { return radial_segments; }
	void set_rings(int p_rings);
	int get_rings() const { return rings; }
};

// A subdivided rectangle in the XZ plane facing +Y.
class PlaneMesh : public PrimitiveMesh {
	ZARVO_CLASS(PlaneMesh, PrimitiveMesh);

	Size2 size = Size2(2, 2);
	int subdivide_w = 0;
	int subdivide_d = 0;

protected:
	static void register_methods();
	void build_surface_arrays(Array &p_arrays) const override;

public:
	void set_size(const Size2 &p_size);
	Size2 get_size() const { return size; }
	void set_subdivide_width(int p_divisions);
	int get_subdivide_width() const { return subdivide_w; }
	void set_subdivide_depth(int p_divisions);
	int get_subdivide_depth() const { return subdivide_d; }
};

// A prism with a triangular cross-section whose apex slides along X.
class PrismMesh : public PrimitiveMesh {
	ZARVO_CLASS(PrismMesh, PrimitiveMesh);

	float left_to_right = 0.5f;
	Vector3 size = Vector3(2, 2, 2);
	int subdivide_w = 0;
	int subdivide_h = 0;
	int subdivide_d = 0;

protected:
	static void register_methods();
	void build_surface_arrays(Array &p_arrays) const override;

public:
	void set_left_to_right(float p_left_to_right);
	float get_left_to_right() const { return left_to_right; }
	void set_size(const Vector3 &p_size);
	Vector3 get_size() const { return size; }
	void set_subdivide_width(int p_divisions);
	int get_subdivide_width() const { return subdivide_w; }
	void set_subdivide_height(int p_divisions);
	int get_subdivide_height() const { return subdivide_h; }
	void set_subdivide_depth(int p_divisions);
	int get_subdivide_depth() const { return subdivide_d; }
};

// One rectangle in the XY plane facing +Z, as six unindexed vertices.
class QuadMesh : public PrimitiveMesh {
	ZARVO_CLASS(QuadMesh, PrimitiveMesh);

	Size2 size = Size2(1, 1);

protected:
	static void register_methods();
	void build_surface_arrays(Array &p_arrays) const override;

public:
	void set_size(const Size2 &p_size);
	Size2 get_size() const { return size; }

	QuadMesh();
};

// A sphere, an ellipsoid, or a dome closed by a flat disc.
class SphereMesh : public PrimitiveMesh {
	ZARVO_CLASS(SphereMesh, PrimitiveMesh);

	float radius = 1.0f;
	float height = 2.0f;
	int radial_segments = 64;
	int rings = 32;
	bool is_hemisphere = false;

protected:
	static void register_methods();
	void build_surface_arrays(Array &p_arrays) const override;

public:
	void set_radius(float p_radius);
	float get_radius() const { return radius; }
	void set_height(float p_height);
	float get_height() const { return height; }
	void set_radial_segments(int p_segments);
	int get_radial_segments() const { return radial_segments; }
	void set_rings(int p_rings);
	int get_rings() const { return rings; }
	void set_is_hemisphere(bool p_hemisphere);
	bool get_is_hemisphere() const { return is_hemisphere; }
};

// One point at the origin, drawn as points.
class PointMesh : public PrimitiveMesh {
	ZARVO_CLASS(PointMesh, PrimitiveMesh);

protected:
	void build_surface_arrays(Array &p_arrays) const override;

public:
	PointMesh();
};

#endif // ZARVO_PRIMITIVE_MESHES_H
