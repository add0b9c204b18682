#ifndef ZARVO_MULTIMESH_INSTANCE_H
#define ZARVO_MULTIMESH_INSTANCE_H

// Many copies of one mesh drawn through one server instance: the node only binds the
// multimesh's server object as its base; the copies live in the resource and the server.

#include "scene/3d/visual_instance.h"
#include "scene/resources/multimesh.h"

class MultiMeshInstance : public GeometryInstance {
	ZARVO_CLASS(MultiMeshInstance, GeometryInstance);

	Ref<MultiMesh> multimesh;

protected:
	static void register_methods();

public:
	AABB get_aabb() const override;
	PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	void set_multimesh(const Ref<MultiMesh> &p_multimesh);
	Ref<MultiMesh> get_multimesh() const { return multimesh; }
};

#endif // ZARVO_MULTIMESH_INSTANCE_H
