#ifndef ZARVO_SOFT_BODY_BULLET_H
#define ZARVO_SOFT_BODY_BULLET_H

#include <BulletSoftBody/btSoftBody.h>

#include <cstddef>
#include <cstdint>

#include "core/math/aabb.h"
#include "core/pool_vector.h"
#include "core/reference.h"
#include "core/vector.h"
#include "modules/bullet/collision_object_bullet.h"

#include "scene/resources/mesh.h"

// Where a soft body shows its nodes: the vertex buffer of the visual mesh.
class SoftBodyVisualSink {
public:
	virtual ~SoftBodyVisualSink() {}
	// How many vertices can be written; -1 (reported) for a buffer that cannot take a
	// whole vertex, its offsets past the stride.
	virtual int get_vertex_capacity() const = 0;
	virtual void write(int p_vertex, const Vector3 &p_position, const Vector3 &p_normal) = 0;
	virtual void set_aabb(const AABB &p_aabb) = 0;
};

// A plain byte buffer with a vertex stride and the offsets of position and normal
// (three floats each).
class SoftBodyByteBufferSink : public SoftBodyVisualSink {
	uint8_t *data;
	size_t size;
	uint32_t stride;
	uint32_t position_offset;
	uint32_t normal_offset;

public:
	AABB aabb;

	SoftBodyByteBufferSink(uint8_t *p_data, size_t p_size, uint32_t p_stride, uint32_t p_position_offset, uint32_t p_normal_offset) :
			data(p_data), size(p_size), stride(p_stride), position_offset(p_position_offset), normal_offset(p_normal_offset) {}
	int get_vertex_capacity() const override;
	void write(int p_vertex, const Vector3 &p_position, const Vector3 &p_normal) override;
	void set_aabb(const AABB &p_aabb) override { aabb = p_aabb; }
};

// A deformable body built from surface 0 of a visual mesh: equal vertex positions weld
// into one physics node, and the mesh's triangles become Bullet's links and faces.
class SoftBodyBullet : public CollisionObjectBullet {
public:
	// The building tables grow with the square of the node count.
	static const int MAX_NODES = 4096;

private:
	btSoftBody *bt_soft_body = nullptr;
	Vector<Vector<int>> node_vertex_map;
	btSoftBody::Material *material = nullptr;
	Ref<Mesh> mesh;
	int simulation_precision = 5;
	real_t total_mass = 1;
	real_t linear_stiffness = 0.5;
	real_t areaAngular_stiffness = 0.5;
	real_t volume_stiffness = 0.5;
	real_t pressure_coefficient = 0;
	real_t pose_matching_coefficient = 0;
	real_t damping_coefficient = 0.01f;
	real_t drag_coefficient = 0;
	Vector<int> pinned_points;

	void release_bullet_soft_body();
	void setup_soft_body();
	void apply_parameters();
	bool has_node(int p_index, const char *p_function) const;
	int node_count() const;

public:
	SoftBodyBullet();
	~SoftBodyBullet() override;

	btSoftBody *get_bt_soft_body() const { return bt_soft_body; }
	const Vector<Vector<int>> &get_node_vertex_map() const { return node_vertex_map; }
	Ref<Mesh> get_mesh() const { return mesh; }

	// A mesh that cannot become a soft body is reported and changes nothing.
	void set_soft_mesh(const Ref<Mesh> &p_mesh);
	void update_visual(SoftBodyVisualSink &p_sink);
	// Back to the rest shape of the mesh, placed at p_transform, at rest.
	void set_soft_transform(const Transform &p_transform);

	void set_simulation_precision(int p_value);
	int get_simulation_precision() const { return simulation_precision; }
	void set_total_mass(real_t p_value);
	real_t get_total_mass() const { return total_mass; }
	void set_linear_stiffness(real_t p_value);
	real_t get_linear_stiffness() const { return linear_stiffness; }
	void set_areaAngular_stiffness(real_t p_value);
	real_t get_areaAngular_stiffness() const { return areaAngular_stiffness; }
	void set_volume_stiffness(real_t p_value);
	real_t get_volume_stiffness() const { return volume_stiffness; }
	void set_pressure_coefficient(real_t p_value);
	real_t get_pressure_coefficient() const { return pressure_coefficient; }
	void set_pose_matching_coefficient(real_t p_value);
	real_t get_pose_matching_coefficient() const { return pose_matching_coefficient; }
	void set_damping_coefficient(real_t p_value);
	real_t get_damping_coefficient() const { return damping_coefficient; }
	void set_drag_coefficient(real_t p_value);
	real_t get_drag_coefficient() const { return drag_coefficient; }

	// Node positions; an index that names no node is reported and reads (0, 0, 0).
	Vector3 get_node_position(int p_index) const;
	void move_node(int p_index, const Vector3 &p_position);
	// The rest position of a vertex of the mesh (not a node).
	Vector3 get_vertex_rest_position(int p_index) const;

	void pin_node(int p_index, bool p_pin);
	void unpin_all_nodes();
	bool is_node_pinned(int p_index) const;
	const Vector<int> &get_pinned_points() const { return pinned_points; }

	void on_collision_filters_changed() override;
	void reload_in_space() override;
	void set_space(SpaceBullet *p_space) override;
	void on_contact_pass_start() override {}
	void on_contact_pass_end() override {}
	void dispatch_callbacks() override {}
	void on_enter_area(AreaBullet *p_area) override { (void)p_area; }
	void on_exit_area(AreaBullet *p_area) override { (void)p_area; }
};

#endif // ZARVO_SOFT_BODY_BULLET_H
