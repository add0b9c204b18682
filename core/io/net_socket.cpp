/*
 * Hands creation of sockets to the function the platform has installed.
 */
#include "core/io/net_socket.h"

NetSocket::CreateFunc NetSocket::_create = nullptr;

NetSocket *NetSocket::create() {
	if (_create) {
		return _create();
	}
	ERR_PRINT("Unable to create network socket, platform not supported");
	return nullptr;
}
