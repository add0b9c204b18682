#ifndef ZARVO_MESH_INSTANCE_H
#define ZARVO_MESH_INSTANCE_H

// A mesh placed in the world: the mesh is the server instance's base, with one optional
// override material per surface, its blend shapes as animatable properties, and a skin
// bound to a skeleton. Skinning normally happens on the server; when processor skinning
// is switched on the node deforms a private copy of the mesh after every skeleton update.

#include "core/local_vector.h"
#include "core/map.h"
#include "core/node_path.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/skin.h"

class MeshInstance : public GeometryInstance {
	ZARVO_CLASS(MeshInstance, GeometryInstance);

	enum {
		SKIN_TRANSFORM_NORMALS = 1,
		SKIN_UPDATED_ONCE = 2,
	};

	struct SkinnedSurface {
		// The surface of the source mesh this copy surface deforms.
		int source_surface = -1;
		PoolByteArray source_bytes;
		uint32_t source_format = 0;
		PoolByteArray target_bytes;
		bool skin_tangents = false;
		bool correct_normals = false;
	};

	struct SoftwareSkinningState {
		Ref<ArrayMesh> skinned_mesh;
		// One entry per surface of the copy, in its order: a refused source surface has
		// none, so the later ones still find their own data.
		LocalArray<SkinnedSurface> surface_data;
		// The bone transforms of a pass, 16 floats each; kept between passes.
		LocalArray<float> bone_transforms;
	};

	struct BlendShapeEntry {
		int index = 0;
		float weight = 0.0f;
	};

	Ref<Mesh> mesh;
	Ref<Skin> skin;
	Ref<Skin> active_skin;
	Ref<SkinReference> skin_ref;
	NodePath skeleton_path = NodePath("..");
	SoftwareSkinningState *software_skinning = nullptr;
	uint32_t skinning_flags = SKIN_TRANSFORM_NORMALS;
	Map<StringName, BlendShapeEntry> blend_shape_entries;
	Vector<Ref<Material>> materials;

	void _resolve_skeleton_path();
	void _initialize_skinning(bool p_force_reset = false, bool p_call_attach_skeleton = true);
	// Builds the private copy; false when no copy could be made.
	void _build_software_skinning();
	void _destroy_software_skinning();
	// The surface count of the mesh: extra entries dropped, new ones null.
	void _resize_materials();
	void _send_surface_materials();
	Node *_create_collision_body(const Ref<Resource> &p_shape) const;
	void _add_collision_body(Node *p_body);

protected:
	static void register_methods();
	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	// Whether meshes are skinned on the processor; decided once per run.
	static bool _is_software_skinning_enabled();
	// Forgets that decision, for a run that changes the settings (tests).
	static void reset_software_skinning_switch();

	AABB get_aabb() const override;
	PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;
	void set_material_override(const Ref<Material> &p_material) override;

	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() const { return mesh; }
	void set_skeleton_path(const NodePath &p_skeleton);
	NodePath get_skeleton_path() { return skeleton_path; }
	void set_skin(const Ref<Skin> &p_skin);
	Ref<Skin> get_skin() const { return skin; }
	Ref<SkinReference> get_skin_reference() const { return skin_ref; }
	// The copy's mesh while skinning on the processor, else null.
	Ref<ArrayMesh> get_software_skinned_mesh() const;

	int get_surface_material_count() const { return materials.size(); }
	void set_surface_material(int p_surface, const Ref<Material> &p_material);
	Ref<Material> get_surface_material(int p_surface) const;
	Ref<Material> get_active_material(int p_surface) const;

	void set_software_skinning_transform_normals(bool p_enabled);
	bool is_software_skinning_transform_normals_enabled() const;

	void create_trimesh_collision();
	void create_convex_collision();
	void create_multiple_convex_collisions();
	void create_debug_tangents();

	void _mesh_changed();
	void _update_skinning();

	~MeshInstance() override;
};

#endif // ZARVO_MESH_INSTANCE_H
