/*
 * Hands the node's bounds and base binding over to the assigned MultiMesh and registers it as a
 * property; with none assigned, the bounds are a default AABB and the base an empty RID.
 */
#include "scene/3d/multimesh_instance.h"

#include "core/class_db.h"

AABB MultiMeshInstance::get_aabb() const {
	if (multimesh.is_null()) {
		return AABB();
	}
	return multimesh->get_aabb();
}

// Returns no triangles for any usage flags, so face collectors get nothing from the copies.
PoolVector<Face3> MultiMeshInstance::get_faces(uint32_t) const {
	return PoolVector<Face3>();
}

void MultiMeshInstance::set_multimesh(const Ref<MultiMesh> &p_multimesh) {
	if (multimesh != p_multimesh) {
		multimesh = p_multimesh;
	}
	// Sent also for the same multimesh: the base is bound again.
	set_base(multimesh.is_valid() ? multimesh->get_rid() : RID());
}

void MultiMeshInstance::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_multimesh", &MultiMeshInstance::set_multimesh);
	ClassDB::bind_method("get_multimesh", &MultiMeshInstance::get_multimesh);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "multimesh", PROPERTY_HINT_RESOURCE_TYPE, "MultiMesh"),
			"set_multimesh", "get_multimesh");
}
