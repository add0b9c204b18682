#ifndef ZARVO_IMMEDIATE_GEOMETRY_H
#define ZARVO_IMMEDIATE_GEOMETRY_H

// Geometry that scripts emit vertex by vertex between begin and end, forwarded to the
// visual server's immediate object. The node keeps every texture it was handed alive
// until clear, and a box around every vertex emitted since the last clear.

#include <vector>

#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/texture.h"

class ImmediateGeometry : public GeometryInstance {
	ZARVO_CLASS(ImmediateGeometry, GeometryInstance);

	RID im;
	std::vector<Ref<Texture>> cached_textures;
	bool empty = true;
	AABB aabb;

protected:
	static void register_methods();

public:
	void begin(Mesh::PrimitiveType p_primitive, const Ref<Texture> &p_texture = Ref<Texture>());
	void set_normal(const Vector3 &p_normal);
	void set_tangent(const Plane &p_tangent);
	void set_color(const Color &p_color);
	void set_uv(const Vector2 &p_uv);
	void set_uv2(const Vector2 &p_uv2);
	void add_vertex(const Vector3 &p_vertex);
	void end();
	void clear();
	// A UV sphere of 6 * lats * lons vertices; the caller brackets it with begin and end.
	void add_sphere(int p_lats, int p_lons, float p_radius, bool p_add_uv = true);

	AABB get_aabb() const override { return aabb; }
	PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	ImmediateGeometry();
	~ImmediateGeometry() override;
};

#endif // ZARVO_IMMEDIATE_GEOMETRY_H
