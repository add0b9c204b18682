#ifndef ZARVO_GI_PROBE_H
#define ZARVO_GI_PROBE_H

// A GI probe bakes the meshes of a subtree inside its box into a voxel octree and keeps the
// result, with its lighting settings, in a GIProbeData resource whose server probe is the
// base of the node's visual instance.

#include "core/resource.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"

class GIProbeData : public Resource {
	ZARVO_CLASS(GIProbeData, Resource);

	RID probe;

	// Every value sent is kept here too: a server that stores nothing (the headless one)
	// must not turn a loaded bake into zeros when the resource is saved again.
	AABB bounds;
	float cell_size = 0.0f;
	Transform to_cell_xform;
	PoolIntArray dynamic_data;
	int dynamic_range = 0;
	float energy = 0.0f;
	float bias = 0.0f;
	float normal_bias = 0.0f;
	float propagation = 0.0f;
	bool interior = false;
	bool compress = false;

protected:
	static void register_methods();

public:
	void set_bounds(const AABB &p_bounds);
	AABB get_bounds() const { return bounds; }

	void set_cell_size(float p_size);
	float get_cell_size() const { return cell_size; }

	void set_to_cell_xform(const Transform &p_xform);
	Transform get_to_cell_xform() const { return to_cell_xform; }

	void set_dynamic_data(const PoolIntArray &p_data);
	PoolIntArray get_dynamic_data() const { return dynamic_data; }

	void set_dynamic_range(int p_range);
	int get_dynamic_range() const { return dynamic_range; }

	void set_energy(float p_energy);
	float get_energy() const { return energy; }

	void set_bias(float p_bias);
	float get_bias() const { return bias; }

	void set_normal_bias(float p_normal_bias);
	float get_normal_bias() const { return normal_bias; }

	void set_propagation(float p_propagation);
	float get_propagation() const { return propagation; }

	void set_interior(bool p_enable);
	bool is_interior() const { return interior; }

	void set_compress(bool p_enable);
	bool is_compressed() const { return compress; }

	RID get_rid() const override { return probe; }

	GIProbeData();
	~GIProbeData() override;
};

class GIProbe : public VisualInstance {
	ZARVO_CLASS(GIProbe, VisualInstance);

public:
	enum Subdiv : int32_t {
		SUBDIV_64,
		SUBDIV_128,
		SUBDIV_256,
		SUBDIV_512,
		SUBDIV_MAX,
	};

	// One mesh to bake, in the probe's local space.
	struct ProbeMeshEntry {
		Transform local_xform;
		Ref<Mesh> mesh;
		Vector<Ref<Material>> instance_materials;
		Ref<Material> override_material;
	};

private:
	Ref<GIProbeData> probe_data;
	RID gi_probe;
	Subdiv subdiv = SUBDIV_128;
	Vector3 extents = Vector3(10, 10, 10);
	int dynamic_range = 4;
	float energy = 1.0f;
	float bias = 1.5f;
	float normal_bias = 0.0f;
	float propagation = 0.7f;
	bool interior = false;
	bool compress = false;

	void _collect_meshes(Node *p_node, Vector<ProbeMeshEntry> &r_entries) const;
	void _add_entry(const Transform &p_local, const Ref<Mesh> &p_mesh, const Vector<Ref<Material>> &p_materials,
			const Ref<Material> &p_override, Vector<ProbeMeshEntry> &r_entries) const;

protected:
	static void register_methods();

public:
	static int subdiv_depth(Subdiv p_subdiv);

	void set_probe_data(const Ref<GIProbeData> &p_data);
	Ref<GIProbeData> get_probe_data() const { return probe_data; }

	void set_subdiv(Subdiv p_subdiv);
	Subdiv get_subdiv() const { return subdiv; }

	void set_extents(const Vector3 &p_extents) { extents = p_extents; }
	Vector3 get_extents() const { return extents; }

	void set_dynamic_range(int p_range) { dynamic_range = p_range; }
	int get_dynamic_range() const { return dynamic_range; }

	void set_energy(float p_energy);
	float get_energy() const { return energy; }

	void set_bias(float p_bias);
	float get_bias() const { return bias; }

	void set_normal_bias(float p_normal_bias);
	float get_normal_bias() const { return normal_bias; }

	void set_propagation(float p_propagation);
	float get_propagation() const { return propagation; }

	void set_interior(bool p_enable);
	bool is_interior() const { return interior; }

	void set_compress(bool p_enable);
	bool is_compressed() const { return compress; }

	void bake(Node *p_from_node = nullptr, bool p_create_visual_debug = false);
	void debug_bake();

	AABB get_aabb() const override;
	PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;
	String get_configuration_warning() const override;

	GIProbe();
	~GIProbe() override;
};

#endif // ZARVO_GI_PROBE_H
