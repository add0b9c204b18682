#ifndef ZARVO_WORLD_ENVIRONMENT_H
#define ZARVO_WORLD_ENVIRONMENT_H

// Gives the 3D world of its viewport an environment while it is in the tree. Every such
// node joins a group named after the world's scenario, so competing nodes can be found.

#include "scene/main/node.h"
#include "scene/resources/environment.h"

class World;

class WorldEnvironment : public Node {
	ZARVO_CLASS(WorldEnvironment, Node);

	Ref<Environment> environment;

	Ref<World> _find_world() const;
	StringName _group_name() const;
	bool _world_has_environment() const;
	void _attach();
	void _detach();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_environment(const Ref<Environment> &p_environment);
	Ref<Environment> get_environment() const { return environment; }

	String get_configuration_warning() const override;
};

#endif // ZARVO_WORLD_ENVIRONMENT_H
