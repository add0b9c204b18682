#ifndef ZARVO_CSG_SHAPE_H
#define ZARVO_CSG_SHAPE_H

// The CSG nodes. Each node supplies a brush of its own (_build_brush); its combined brush
// is that brush combined, in child order, with the combined brushes of its visible CSG
// children by each child's operation. Only a root (a CSG node whose parent is not one)
// turns its brush into a mesh, one surface per material, and optionally one static body
// with a concave shape. Changes mark the path up to the root dirty and queue one
// deferred "_update_shape" on it.

#include <cstdint>

#include "modules/csg/csg.h"
#include "scene/3d/path.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/mesh.h"

class CSGShape : public GeometryInstance {
	ZARVO_CLASS(CSGShape, GeometryInstance);

public:
	enum Operation : int32_t {
		OPERATION_UNION = CSG_OPERATION_UNION,
		OPERATION_INTERSECTION = CSG_OPERATION_INTERSECTION,
		OPERATION_SUBTRACTION = CSG_OPERATION_SUBTRACTION,
	};

	// Largest face count a builder makes; more is refused with a report rather than
	// sized in 32 bits or allocated at any cost.
	static constexpr int64_t MAX_BUILD_FACES = int64_t(1) << 22;

private:
	Operation operation = OPERATION_UNION;
	CSGShape *parent_shape = nullptr;
	CSGBrush *cached_brush = nullptr;
	AABB brush_aabb;
	bool brush_dirty = false;
	float snap = 0.001f;
	bool use_collision = false;
	uint32_t collision_layer = 1;
	uint32_t collision_mask = 1;
	Ref<ConcavePolygonShape> collision_shape;
	RID collision_body;
	bool calculate_tangents = true;
	Ref<ArrayMesh> combined_mesh;

	void _create_collision_body();
	void _free_collision_body();

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

	void _mark_dirty();
	// A new brush the caller owns, or null when the node has no geometry of its own.
	virtual CSGBrush *_build_brush() = 0;

public:
	CSGBrush *_get_combined_brush();
	void _update_shape();

	bool is_root_shape() const { return parent_shape == nullptr; }

	void set_operation(Operation p_operation);
	Operation get_operation() const { return operation; }
	void set_snap(float p_snap);
	float get_snap() const { return snap; }
	void set_use_collision(bool p_enable);
	bool is_using_collision() const { return use_collision; }
	void set_collision_layer(uint32_t p_layer);
	uint32_t get_collision_layer() const { return collision_layer; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;
	void set_collision_layer_bit(int p_bit, bool p_value);
	bool get_collision_layer_bit(int p_bit) const;
	void set_calculate_tangents(bool p_calculate_tangents);
	bool is_calculating_tangents() const { return calculate_tangents; }
	Array get_meshes() const;

	virtual PoolVector3Array get_brush_faces();
	AABB get_aabb() const override { return brush_aabb; }
	PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	// The body while a root with collision is inside the tree; for tests and tools.
	RID get_collision_body() const { return collision_body; }

	CSGShape();
	~CSGShape() override;
};

class CSGCombiner : public CSGShape {
	ZARVO_CLASS(CSGCombiner, CSGShape);

protected:
	CSGBrush *_build_brush() override;
};

class CSGPrimitive : public CSGShape {
	ZARVO_CLASS(CSGPrimitive, CSGShape);

protected:
	bool invert_faces = false;

	static void register_methods();
	// Face count of a builder, checked against the limit; false (reported) beyond it.
	static bool check_face_count(int64_t p_count);

public:
	void set_invert_faces(bool p_invert);
	bool is_inverting_faces() { return invert_faces; }
};

// The five parallel arrays a parametric builder sizes once and writes face by face.
struct CSGFaceArrays {
	PoolVector<Vector3> vertices;
	PoolVector<Vector2> uvs;
	PoolVector<bool> smooth;
	PoolVector<Ref<Material>> materials;
	PoolVector<bool> invert;

	PoolVector<Vector3>::Write w_vertices;
	PoolVector<Vector2>::Write w_uvs;
	PoolVector<bool>::Write w_smooth;
	PoolVector<Ref<Material>>::Write w_materials;
	PoolVector<bool>::Write w_invert;

	int face = 0;
	int face_count = 0;
	Ref<Material> material;
	bool invert_flag = false;

	void begin(int p_face_count, const Ref<Material> &p_material, bool p_invert);
	void add(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, const Vector2 &p_ua, const Vector2 &p_ub,
			const Vector2 &p_uc, bool p_smooth);
	// Checks the count, releases the accesses and builds the brush.
	CSGBrush *finish(bool p_flip_v = false);
};

class CSGMesh : public CSGPrimitive {
	ZARVO_CLASS(CSGMesh, CSGPrimitive);

	Ref<Mesh> mesh;
	Ref<Material> material;

protected:
	static void register_methods();
	CSGBrush *_build_brush() override;

public:
	// The brush of a mesh's triangle surfaces, every face with p_material when that is set
	// (else its surface's) and p_invert. Null, reported, when a surface gives no arrays.
	static CSGBrush *brush_from_mesh(const Ref<Mesh> &p_mesh, const Ref<Material> &p_material, bool p_invert);

	void _mesh_changed();
	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() { return mesh; }
	void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const { return material; }

	~CSGMesh() override;
};

class CSGSphere : public CSGPrimitive {
	ZARVO_CLASS(CSGSphere, CSGPrimitive);

	Ref<Material> material;
	bool smooth_faces = true;
	float radius = 1.0f;
	int radial_segments = 12;
	int rings = 6;

protected:
	static void register_methods();
	CSGBrush *_build_brush() override;

public:
	void set_radius(float p_radius);
	float get_radius() const { return radius; }
	void set_radial_segments(int p_radial_segments);
	int get_radial_segments() const { return radial_segments; }
	void set_rings(int p_rings);
	int get_rings() const { return rings; }
	void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const { return material; }
	void set_smooth_faces(bool p_smooth_faces);
	bool get_smooth_faces() const { return smooth_faces; }
};

class CSGBox : public CSGPrimitive {
	ZARVO_CLASS(CSGBox, CSGPrimitive);

	Ref<Material> material;
	float width = 2.0f;
	float height = 2.0f;
	float depth = 2.0f;

protected:
	static void register_methods();
	CSGBrush *_build_brush() override;

public:
	void set_width(float p_width);
	float get_width() const { return width; }
	void set_height(float p_height);
	float get_height() const { return height; }
	void set_depth(float p_depth);
	float get_depth() const { return depth; }
	void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const { return material; }
};

class CSGCylinder : public CSGPrimitive {
	ZARVO_CLASS(CSGCylinder, CSGPrimitive);

	Ref<Material> material;
	float radius = 1.0f;
	float height = 1.0f;
	int sides = 8;
	bool cone = false;
	bool smooth_faces = true;

protected:
	static void register_methods();
	CSGBrush *_build_brush() override;

public:
	void set_radius(float p_radius);
	float get_radius() const { return radius; }
	void set_height(float p_height);
	float get_height() const { return height; }
	void set_sides(int p_sides);
	int get_sides() const { return sides; }
	void set_cone(bool p_cone);
	bool is_cone() const { return cone; }
	void set_smooth_faces(bool p_smooth_faces);
	bool get_smooth_faces() const { return smooth_faces; }
	void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const { return material; }
};

class CSGTorus : public CSGPrimitive {
	ZARVO_CLASS(CSGTorus, CSGPrimitive);

	Ref<Material> material;
	float inner_radius = 2.0f;
	float outer_radius = 3.0f;
	int sides = 8;
	int ring_sides = 6;
	bool smooth_faces = true;

protected:
	static void register_methods();
	CSGBrush *_build_brush() override;

public:
	void set_inner_radius(float p_inner_radius);
	float get_inner_radius() const { return inner_radius; }
	void set_outer_radius(float p_outer_radius);
	float get_outer_radius() const { return outer_radius; }
	void set_sides(int p_sides);
	int get_sides() const { return sides; }
	void set_ring_sides(int p_ring_sides);
	int get_ring_sides() const { return ring_sides; }
	void set_smooth_faces(bool p_smooth_faces);
	bool get_smooth_faces() const { return smooth_faces; }
	void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const { return material; }
};

class CSGPolygon : public CSGPrimitive {
	ZARVO_CLASS(CSGPolygon, CSGPrimitive);

public:
	enum Mode : int32_t {
		MODE_DEPTH,
		MODE_SPIN,
		MODE_PATH,
	};
	enum PathRotation : int32_t {
		PATH_ROTATION_POLYGON,
		PATH_ROTATION_PATH,
		PATH_ROTATION_PATH_FOLLOW,
	};

private:
	PoolVector<Vector2> polygon;
	Ref<Material> material;
	Mode mode = MODE_DEPTH;
	float depth = 1.0f;
	float spin_degrees = 360.0f;
	int spin_sides = 8;
	NodePath path_node;
	float path_interval = 1.0f;
	PathRotation path_rotation = PATH_ROTATION_PATH;
	bool path_local = false;
	Path *path = nullptr;
	bool smooth_faces = false;
	bool path_continuous_u = false;
	bool path_joined = false;

	void _disconnect_path();

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;
	CSGBrush *_build_brush() override;

public:
	bool _is_editable_3d_polygon() const { return true; }
	bool _has_editable_3d_polygon_no_depth() const { return true; }
	void _path_exited();
	void _path_changed();

	void set_polygon(const PoolVector<Vector2> &p_polygon);
	PoolVector<Vector2> get_polygon() const { return polygon; }
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_depth(float p_depth);
	float get_depth() const { return depth; }
	void set_spin_degrees(float p_spin_degrees);
	float get_spin_degrees() const { return spin_degrees; }
	void set_spin_sides(int p_spin_sides);
	int get_spin_sides() const { return spin_sides; }
	void set_path_node(const NodePath &p_path);
	NodePath get_path_node() const { return path_node; }
	void set_path_interval(float p_interval);
	float get_path_interval() const { return path_interval; }
	void set_path_rotation(PathRotation p_rotation);
	PathRotation get_path_rotation() const { return path_rotation; }
	void set_path_local(bool p_enable);
	bool is_path_local() const { return path_local; }
	void set_path_continuous_u(bool p_enable);
	bool is_path_continuous_u() const { return path_continuous_u; }
	void set_path_joined(bool p_enable);
	bool is_path_joined() const { return path_joined; }
	void set_smooth_faces(bool p_smooth_faces);
	bool get_smooth_faces() const { return smooth_faces; }
	void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const { return material; }

	// The path node this polygon is connected to, for tests.
	Path *get_tracked_path() const { return path; }

	CSGPolygon();
	~CSGPolygon() override;
};

// Registration of the nine classes, in the order the class tree needs.
void register_csg_types();

#endif // ZARVO_CSG_SHAPE_H
