#include "scene/register_scene_types.h"

#include "core/class_db.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_peer.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

void register_scene_types() {
	// Unique node names count from here on.
	Node::init_node_hrcr();

	ClassDB::register_class<Node>();
	ClassDB::register_class<Viewport>();
	ClassDB::register_class<SceneTree>();
	ClassDB::register_class<SceneTreeTimer>();
	ClassDB::register_class<World>();
	// The tree's multiplayer layer; the peers are made by the network transports.
	ClassDB::register_class<MultiplayerAPI>();
	ClassDB::register_virtual_class<NetworkedMultiplayerPeer>();
}

void unregister_scene_types() {
	Node::finish_node_hrcr();
}
