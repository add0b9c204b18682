/*
 * Makes the UPnP search class and its device class known to the class database.
 */
#include "modules/upnp/register_types.h"

#include "core/class_db.h"
#include "modules/upnp/upnp.h"

void register_upnp_types() {
	ClassDB::register_class<UPNP>();
	ClassDB::register_class<UPNPDevice>();
}
