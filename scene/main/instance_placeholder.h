#ifndef ZARVO_INSTANCE_PLACEHOLDER_H
#define ZARVO_INSTANCE_PLACEHOLDER_H

// A node that stands in a tree for a sub-scene that has not been instanced yet. It keeps
// every property value written to it that nothing else took, and hands them to the
// instance when a script asks for it.

#include "core/list.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"

class InstancePlaceholder : public Node {
	ZARVO_CLASS(InstancePlaceholder, Node);

	struct StoredProperty {
		StringName name;
		Variant value;
	};

	String path;
	// One entry per name, in the order names were first set; a later write replaces the
	// value in place, so reads, the saved list and the instance all see the last value.
	List<StoredProperty> stored_properties;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void register_methods();

public:
	// Set by whoever creates the placeholder: the scene instancer or node duplication.
	void set_instance_path(const String &p_path) { path = p_path; }
	String get_instance_path() const { return path; }

	// The stored values by name; with p_with_order, ".order" lists the names as stored.
	Dictionary get_stored_values(bool p_with_order = false);
	// Instances the sub-scene (or p_custom_scene) at the placeholder's place among its
	// siblings; null when that cannot be done.
	Node *create_instance(bool p_replace = false, const Ref<PackedScene> &p_custom_scene = Ref<PackedScene>());
	void replace_by_instance(const Ref<PackedScene> &p_custom_scene = Ref<PackedScene>());

	InstancePlaceholder() = default;
};

#endif // ZARVO_INSTANCE_PLACEHOLDER_H
