#ifndef ZARVO_WEBSOCKET_REGISTER_TYPES_H
#define ZARVO_WEBSOCKET_REGISTER_TYPES_H

// Installs the implementations behind WebSocketPeer, WebSocketClient and WebSocketServer
// and registers the four classes; the limit settings are defined before this runs.
void register_websocket_classes();

#endif // ZARVO_WEBSOCKET_REGISTER_TYPES_H
