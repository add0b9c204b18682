/*
 * Starts ENet and registers its peer class with the engine; the flag lets shutdown undo the start
 * only if it succeeded.
 */
#include "modules/enet/register_types.h"

#include <enet/enet.h>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "modules/enet/networked_multiplayer_enet.h"

static bool enet_ok = false;

void register_enet_types() {
	if (enet_initialize() != 0) {
		ERR_PRINT("ENet initialization failure");
	} else {
		enet_ok = true;
	}
	ClassDB::register_class<NetworkedMultiplayerENet>();
}

void unregister_enet_types() {
	if (enet_ok) {
		enet_deinitialize();
		enet_ok = false;
	}
}
