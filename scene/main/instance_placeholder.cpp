#include "scene/main/instance_placeholder.h"

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "scene/main/scene_tree.h"

bool InstancePlaceholder::_set(const StringName &p_name, const Variant &p_value) {
	for (List<StoredProperty>::Element *e = stored_properties.front(); e; e = e->next()) {
		if (e->get().name == p_name) {
			e->get().value = p_value;
			return true;
		}
	}
	StoredProperty stored;
	stored.name = p_name;
	stored.value = p_value;
	stored_properties.push_back(stored);
	return true;
}

bool InstancePlaceholder::_get(const StringName &p_name, Variant &r_ret) const {
	for (const List<StoredProperty>::Element *e = stored_properties.front(); e; e = e->next()) {
		if (e->get().name == p_name) {
			r_ret = e->get().value;
			return true;
		}
	}
	return false;
}

void InstancePlaceholder::_get_property_list(List<PropertyInfo> *p_list) const {
	// Storage only: the values are saved again with the scene, never shown.
	for (const List<StoredProperty>::Element *e = stored_properties.front(); e; e = e->next()) {
		p_list->push_back(PropertyInfo(e->get().value.get_type(), String(e->get().name), PROPERTY_HINT_NONE, String(),
				PROPERTY_USAGE_STORAGE));
	}
}

Dictionary InstancePlaceholder::get_stored_values(bool p_with_order) {
	Dictionary values;
	PoolStringArray order;
	for (const List<StoredProperty>::Element *e = stored_properties.front(); e; e = e->next()) {
		values[String(e->get().name)] = e->get().value;
		if (p_with_order) {
			order.push_back(String(e->get().name));
		}
	}
	if (p_with_order) {
		values[".order"] = order;
	}
	return values;
}

Node *InstancePlaceholder::create_instance(bool p_replace, const Ref<PackedScene> &p_custom_scene) {
	ERR_FAIL_COND_V(!is_inside_tree(), nullptr);

	Node *base = get_parent();
	if (!base) {
		return nullptr;
	}

	Ref<PackedScene> scene;
	if (p_custom_scene.is_valid()) {
		scene = p_custom_scene;
	} else {
		// The loader reports its own failures.
		scene = ResourceLoader::load(path, "PackedScene");
	}
	if (scene.is_null()) {
		return nullptr;
	}

	Node *instance = scene->instance(PackedScene::GEN_EDIT_STATE_DISABLED);
	if (!instance) {
		return nullptr;
	}
	instance->set_name(String(get_name()));
	// Taken before the placeholder may leave, which would shift the later siblings.
	const int position = get_index();

	for (const List<StoredProperty>::Element *e = stored_properties.front(); e; e = e->next()) {
		// Names the instance does not have are dropped without a report.
		instance->set(e->get().name, e->get().value);
	}

	if (p_replace) {
		SceneTree *tree = get_tree();
		base->remove_child(this);
		// A parent whose child list is being walked refuses (and reports) the change; the
		// placeholder then stays where it is and is not queued, and the instance, which
		// nothing would own, is dropped.
		if (get_parent() == base) {
			free_object(instance);
			return nullptr;
		}
		tree->queue_delete(this);
	}

	base->add_child(instance);
	if (instance->get_parent() != base) {
		free_object(instance);
		return nullptr;
	}
	base->move_child(instance, position);
	return instance;
}

void InstancePlaceholder::replace_by_instance(const Ref<PackedScene> &p_custom_scene) {
	create_instance(true, p_custom_scene);
}

void InstancePlaceholder::register_methods() {
	ClassDB::bind_method("get_stored_values", &InstancePlaceholder::get_stored_values, false);
	ClassDB::bind_method("create_instance", &InstancePlaceholder::create_instance, false, Variant());
	ClassDB::bind_method("replace_by_instance", &InstancePlaceholder::replace_by_instance, Variant());
	ClassDB::bind_method("get_instance_path", &InstancePlaceholder::get_instance_path);
}
