/*
 * Offers an environment resource to the world of the viewport the node sits in. Entering the tree
 * or world attaches it, leaving detaches it, and set_environment does both when the resource
 * changes in between. Attaching overwrites what the world had, so the last node to attach wins.
 * Attached nodes join a group named after their world, which lets _detach find another node's
 * environment to hand over to.
 */
#include "scene/3d/world_environment.h"

#include "core/class_db.h"
#include "scene/3d/spatial.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

Ref<World> WorldEnvironment::_find_world() const {
	const Viewport *vp = get_viewport();
	return vp ? vp->find_world() : Ref<World>();
}

StringName WorldEnvironment::_group_name() const {
	const Ref<World> world = _find_world();
	const uint32_t id = world.is_valid() ? world->get_scenario().get_id() : 0;
	// The scenario id keeps the groups of different worlds apart: id 42 gives
	// "_world_environment_42", and having no world counts as id 0.
	return StringName(String("_world_environment_") + String::num(double(id), 0));
}

bool WorldEnvironment::_world_has_environment() const {
	const Ref<World> world = _find_world();
	return world.is_valid() && world->get_environment().is_valid();
}

void WorldEnvironment::_attach() {
	const Ref<World> world = _find_world();
	if (world.is_null()) {
		return;
	}
	world->set_environment(environment);
	add_to_group(_group_name());
}

void WorldEnvironment::_detach() {
	const Ref<World> world = _find_world();
	if (world.is_null() || world->get_environment() != environment) {
		return;
	}
	const StringName group = _group_name();
	remove_from_group(group);
	// Another node of the same world still offers an environment: the world keeps one
	// instead of being left bare while such a node is in the tree.
	Ref<Environment> successor;
	List<Node *> others;
	get_tree()->get_nodes_in_group(group, &others);
	for (const List<Node *>::Element *E = others.front(); E; E = E->next()) {
		const WorldEnvironment *other = Object::cast_to<WorldEnvironment>(E->get());
		// The loop does not stop at a match, so the last suitable node in the group wins. If none
		// is found, the null successor clears the world's environment.
		if (other && other != this && other->environment.is_valid()) {
			successor = other->environment;
		}
	}
	world->set_environment(successor);
}

void WorldEnvironment::_notification(int p_what) {
	switch (p_what) {
		case Spatial::NOTIFICATION_ENTER_WORLD:
		case NOTIFICATION_ENTER_TREE: {
			if (environment.is_valid()) {
				if (_world_has_environment()) {
					WARN_PRINT("World already has an environment (Another WorldEnvironment?), overriding.");
				}
				_attach();
			}
		} break;
		case Spatial::NOTIFICATION_EXIT_WORLD:
		case NOTIFICATION_EXIT_TREE: {
			if (environment.is_valid()) {
				_detach();
			}
		} break;
		default:
			break;
	}
}

void WorldEnvironment::set_environment(const Ref<Environment> &p_environment) {
	// Detaching has to come before the assignment, because _detach compares the world's
	// environment with the old value of this member.
	if (is_inside_tree() && environment.is_valid()) {
		_detach();
	}
	environment = p_environment;
	if (is_inside_tree() && environment.is_valid()) {
		if (_world_has_environment()) {
			WARN_PRINT("World already has an environment (Another WorldEnvironment?), overriding.");
		}
		_attach();
	}
}

String WorldEnvironment::get_configuration_warning() const {
	String warning = Node::get_configuration_warning();
	if (environment.is_null()) {
		if (warning != String()) {
			warning += "\n\n";
		}
		return warning;
	}
	if (!is_inside_tree()) {
		return String();
	}
	List<Node *> nodes;
	get_tree()->get_nodes_in_group(_group_name(), &nodes);
	if (nodes.size() > 1 && warning != String()) {
		warning += "\n\n";
	}
	return warning;
}

void WorldEnvironment::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_environment", &WorldEnvironment::set_environment);
	ClassDB::bind_method("get_environment", &WorldEnvironment::get_environment);
	// Writes to the property go through set_environment, so assigning it while the node is in the
	// tree also updates the world.
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"),
			"set_environment", "get_environment");
}
