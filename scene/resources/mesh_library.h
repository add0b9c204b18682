#ifndef ZARVO_MESH_LIBRARY_H
#define ZARVO_MESH_LIBRARY_H

// The item catalogue of grid maps: numbered items, each a mesh with its collision shapes,
// a navigation mesh with its placement, and a preview. The whole library is stored as the
// dynamic properties "item/<id>/<field>", listed in ascending id order so that a load
// rebuilds the items in the order they were saved.

#include "core/array.h"
#include "core/map.h"
#include "core/math/transform.h"
#include "core/pool_vector.h"
#include "core/resource.h"
#include "scene/resources/mesh.h"
#include "scene/resources/navigation_mesh.h"
#include "scene/resources/shape.h"
#include "scene/resources/texture.h"

class MeshLibrary : public Resource {
	ZARVO_CLASS(MeshLibrary, Resource);

public:
	struct ShapeData {
		Ref<Shape> shape;
		Transform transform;
	};

	struct Item {
		String name;
		Ref<Mesh> mesh;
		Vector<ShapeData> shapes;
		Ref<Texture> preview;
		Transform navmesh_transform;
		Ref<NavigationMesh> navmesh;
	};

private:
	Map<int, Item> item_map;

	void _set_item_shapes(int p_item, const Array &p_shapes);
	Array _get_item_shapes(int p_item) const;

protected:
	static void register_methods();

	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	static void register_base_extension();
	String base_extension() const override { return "meshlib"; }

	void create_item(int p_item);
	void set_item_name(int p_item, const String &p_name);
	void set_item_mesh(int p_item, const Ref<Mesh> &p_mesh);
	void set_item_navmesh(int p_item, const Ref<NavigationMesh> &p_navmesh);
	void set_item_navmesh_transform(int p_item, const Transform &p_transform);
	void set_item_shapes(int p_item, const Vector<ShapeData> &p_shapes);
	void set_item_preview(int p_item, const Ref<Texture> &p_preview);

	String get_item_name(int p_item) const;
	Ref<Mesh> get_item_mesh(int p_item) const;
	Ref<NavigationMesh> get_item_navmesh(int p_item) const;
	Transform get_item_navmesh_transform(int p_item) const;
	Vector<ShapeData> get_item_shapes(int p_item) const;
	Ref<Texture> get_item_preview(int p_item) const;

	bool has_item(int p_item) const { return item_map.has(p_item); }
	void remove_item(int p_item);
	int find_item_by_name(const String &p_name) const;
	void clear();
	PoolIntArray get_item_list() const;
	int get_last_unused_item_id() const;
};

#endif // ZARVO_MESH_LIBRARY_H
