#ifndef ZARVO_MULTI_MESH_INSTANCE_2D_H
#define ZARVO_MULTI_MESH_INSTANCE_2D_H

// A 2D node that draws one MultiMesh with an optional texture and normal map, recording one
// draw command each time its canvas item is redrawn.

#include "scene/2d/node_2d.h"
#include "scene/resources/multimesh.h"

class MultiMeshInstance2D : public Node2D {
	ZARVO_CLASS(MultiMeshInstance2D, Node2D);

	Ref<MultiMesh> multimesh;
	Ref<Texture> texture;
	Ref<Texture> normal_map;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_multimesh(const Ref<MultiMesh> &p_multimesh);
	Ref<MultiMesh> get_multimesh() const { return multimesh; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_normal_map(const Ref<Texture> &p_normal_map);
	Ref<Texture> get_normal_map() const { return normal_map; }
};

#endif // ZARVO_MULTI_MESH_INSTANCE_2D_H
