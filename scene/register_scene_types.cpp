#include "scene/register_scene_types.h"

#include "core/class_db.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_peer.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/main/resource_preloader.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"

void register_scene_types() {
	// Unique node names count from here on.
	Node::init_node_hrcr();
	MultiplayerAPI::node_inside_tree_func = [](const Node *p_node) { return p_node && p_node->is_inside_tree(); };

	ClassDB::register_class<Node>();
	ClassDB::register_virtual_class<InstancePlaceholder>();
	ClassDB::register_class<Viewport>();
	ClassDB::register_class<Timer>();
	ClassDB::register_class<ResourcePreloader>();
	ClassDB::register_class<PackedScene>();
	ClassDB::register_class<SceneTree>();
	ClassDB::register_class<SceneTreeTimer>();
	ClassDB::register_class<World>();
	// The tree's multiplayer layer; the peers are made by the network transports.
	ClassDB::register_class<MultiplayerAPI>();
	ClassDB::register_virtual_class<NetworkedMultiplayerPeer>();
}

void unregister_scene_types() {
	MultiplayerAPI::node_inside_tree_func = nullptr;
	Node::finish_node_hrcr();
}
