#ifndef ZARVO_REGISTER_SERVER_TYPES_H
#define ZARVO_REGISTER_SERVER_TYPES_H

// Makes the server classes known at setup and publishes the server singletons.
void register_server_types();
void unregister_server_types();
void register_server_singletons();

#endif // ZARVO_REGISTER_SERVER_TYPES_H
