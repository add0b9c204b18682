#ifndef ZARVO_SOFT_BODY_H
#define ZARVO_SOFT_BODY_H

// A mesh instance that the physics server simulates as one deformable body. The node
// replaces its mesh by a one-surface copy, hands that copy to the server, and before each
// drawn frame lets the server write the simulated vertex positions and normals straight
// into a byte copy of the surface, which then goes back to the visual server as the
// surface's new vertex data. Single points can be pinned in place or to another spatial
// node that then drags them. A server without soft-body support gives no soft body, and
// the node stays a plain mesh instance.

#include "core/node_path.h"
#include "core/object_id.h"
#include "core/pool_vector.h"
#include "core/rid.h"
#include "scene/3d/mesh_instance.h"

class PhysicsServer;

// The byte copy of a rendered surface through which the physics server writes deformed
// vertices. The server may write only between begin_write and end_write; every write is
// checked against the surface, because the vertex comes from the server and the bytes
// from the visual server.
class SoftBodyMeshBuffer : public Object {
	ZARVO_CLASS(SoftBodyMeshBuffer, Object);

	RID mesh;
	int surface = 0;
	PoolVector<uint8_t> buffer;
	uint32_t stride = 0;
	uint32_t vertex_offset = 0;
	uint32_t normal_offset = 0;
	int vertex_count = 0;
	bool has_normals = false;
	PoolVector<uint8_t>::Write writer;
	bool writing = false;

	void _write_vector(int p_vertex, uint32_t p_offset, const Vector3 &p_value);

public:
	// Binds the buffer to a surface of a visual-server mesh; a refused surface leaves it
	// unbound.
	void prepare(RID p_mesh, int p_surface);
	bool is_bound() const { return mesh.is_valid(); }
	RID get_mesh() const { return mesh; }
	int get_surface() const { return surface; }
	uint32_t get_stride() const { return stride; }
	uint32_t get_vertex_offset() const { return vertex_offset; }
	uint32_t get_normal_offset() const { return normal_offset; }
	int get_vertex_count() const { return vertex_count; }
	const PoolVector<uint8_t> &get_buffer() const { return buffer; }

	void begin_write();
	void end_write();
	bool is_writing() const { return writing; }
	// Sends the whole buffer back as the surface's vertex data.
	void commit_surface();

	// For the physics server, while the writer is open.
	void write_vertex(int p_vertex, const Vector3 &p_position);
	void write_normal(int p_vertex, const Vector3 &p_normal);
	void write_aabb(const AABB &p_aabb);
};

class SoftBody : public MeshInstance {
	ZARVO_CLASS(SoftBody, MeshInstance);

public:
	struct PinnedPoint {
		int point_index = -1;
		NodePath spatial_attachment_path;
		// Held by id and looked up at use, so that a freed attachment reads as none.
		ObjectID attachment_id = 0;
		Vector3 offset;

		Spatial *get_attachment() const;
	};

private:
	SoftBodyMeshBuffer *mesh_buffer = nullptr;
	RID soft_body_rid;
	bool owns_mesh = false;
	// The mesh the node made for itself (or kept, when it could not be copied); any other
	// mesh found on the node was set after it became owner and is copied in turn.
	Ref<Mesh> owned_mesh;
	uint32_t collision_mask = 1;
	uint32_t collision_layer = 1;
	NodePath parent_collision_ignore;
	PoolVector<PinnedPoint> pinned_points;
	bool simulation_running = false;
	bool pin_cache_stale = true;
	bool ray_pickable = true;

	// The server, while the node has a soft body in it.
	PhysicsServer *_server() const;
	void _refresh_ray_pickable();
	void _update_cache_pin_points_datas();
	void _push_pinned_points();
	int _find_pinned_point(int p_point_index) const;
	void _attach_pinned_point(PinnedPoint &r_point, const NodePath &p_path);
	// Splits "attachments/<i>/<what>" into the entry and the last word; false when the
	// name is not one of the per-entry properties of an existing entry.
	bool _parse_attachment_property(const StringName &p_name, int &r_index, String &r_what) const;
	void _set_pinned_points_indices(const Array &p_indices);
	Array _get_pinned_points_indices() const;

protected:
	static void register_methods();
	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	SoftBody();
	~SoftBody() override;

	void changed_callback(Object *p_changed, const char *p_prop) override;
	String get_configuration_warning() const override;

	RID get_soft_body_rid() const { return soft_body_rid; }
	SoftBodyMeshBuffer *get_mesh_buffer() const { return mesh_buffer; }
	bool is_simulation_running() const { return simulation_running; }
	bool is_pin_cache_stale() const { return pin_cache_stale; }
	const PoolVector<PinnedPoint> &get_pinned_points() const { return pinned_points; }

	void become_mesh_owner();
	void _prepare_server_mesh();
	void _draw_soft_mesh();

	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_collision_layer(uint32_t p_layer);
	uint32_t get_collision_layer() const { return collision_layer; }
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;
	void set_collision_layer_bit(int p_bit, bool p_value);
	bool get_collision_layer_bit(int p_bit) const;

	void set_parent_collision_ignore(const NodePath &p_path) { parent_collision_ignore = p_path; }
	NodePath get_parent_collision_ignore() const { return parent_collision_ignore; }
	Array get_collision_exceptions();
	void add_collision_exception_with(Node *p_node);
	void remove_collision_exception_with(Node *p_node);

	void set_simulation_precision(int p_precision);
	int get_simulation_precision();
	void set_total_mass(real_t p_mass);
	real_t get_total_mass();
	void set_linear_stiffness(real_t p_stiffness);
	real_t get_linear_stiffness();
	void set_areaAngular_stiffness(real_t p_stiffness);
	real_t get_areaAngular_stiffness();
	void set_volume_stiffness(real_t p_stiffness);
	real_t get_volume_stiffness();
	void set_pressure_coefficient(real_t p_coefficient);
	real_t get_pressure_coefficient();
	void set_pose_matching_coefficient(real_t p_coefficient);
	real_t get_pose_matching_coefficient();
	void set_damping_coefficient(real_t p_coefficient);
	real_t get_damping_coefficient();
	void set_drag_coefficient(real_t p_coefficient);
	real_t get_drag_coefficient();

	void set_ray_pickable(bool p_ray_pickable);
	bool is_ray_pickable() const { return ray_pickable; }

	void pin_soft_point(int p_point_index, const NodePath &p_path);
	void unpin_soft_point(int p_point_index);
	// Records or updates the entry of a point the server has already pinned.
	void store_pinned_point(int p_point_index, const NodePath &p_path);
	void _drop_pinned_point(int p_point_index);
};

#endif // ZARVO_SOFT_BODY_H
