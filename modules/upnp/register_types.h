#ifndef ZARVO_UPNP_REGISTER_TYPES_H
#define ZARVO_UPNP_REGISTER_TYPES_H

// Registers UPNP and UPNPDevice.
void register_upnp_types();

#endif // ZARVO_UPNP_REGISTER_TYPES_H
