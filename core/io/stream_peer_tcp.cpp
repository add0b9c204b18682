#include "core/io/stream_peer_tcp.h"

#include "core/error_macros.h"
#include "core/os/os.h"
#include "core/project_settings.h"

static uint64_t now_msec() {
	return OS::get_singleton() ? OS::get_singleton()->get_ticks_msec() : 0;
}

static uint64_t connect_timeout_msec() {
	ProjectSettings *ps = ProjectSettings::get_singleton();
	int64_t seconds = 30;
	if (ps && ps->has_setting("network/limits/tcp/connect_timeout_seconds")) {
		seconds = int64_t(ps->get_setting("network/limits/tcp/connect_timeout_seconds"));
	}
	return uint64_t(seconds > 0 ? seconds : 1) * 1000;
}

StreamPeerTCP::StreamPeerTCP() {}

StreamPeerTCP::~StreamPeerTCP() {
	disconnect_from_host();
}

Error StreamPeerTCP::connect_to_host(const IP_Address &p_host, uint16_t p_port) {
	ERR_FAIL_COND_V(status != STATUS_NONE, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(!p_host.is_valid(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_port == 0, ERR_INVALID_PARAMETER);

	_sock = Ref<NetSocket>(NetSocket::create());
	ERR_FAIL_COND_V(_sock.is_null(), ERR_UNAVAILABLE);
	IP::Type ip_type = p_host.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
	Error err = _sock->open(NetSocket::SOCKET_TCP, ip_type);
	if (err != OK) {
		_sock.unref();
		ERR_FAIL_V(FAILED);
	}
	_sock->set_blocking_enabled(false);

	timeout = now_msec() + connect_timeout_msec();
	err = _sock->connect_to_host(p_host, p_port);
	if (err == OK) {
		status = STATUS_CONNECTED;
	} else if (err == ERR_BUSY) {
		status = STATUS_CONNECTING;
	} else {
		disconnect_from_host();
		status = STATUS_ERROR;
		return FAILED;
	}
	peer_host = p_host;
	peer_port = p_port;
	return OK;
}

Error StreamPeerTCP::_poll_connection() {
	ERR_FAIL_COND_V(status != STATUS_CONNECTING || _sock.is_null() || !_sock->is_open(), FAILED);
	Error err = _sock->connect_to_host(peer_host, peer_port);
	if (err == OK) {
		status = STATUS_CONNECTED;
		return OK;
	}
	if (err == ERR_BUSY) {
		if (now_msec() > timeout) {
			disconnect_from_host();
			status = STATUS_ERROR;
			return ERR_CONNECTION_ERROR;
		}
		return OK;
	}
	disconnect_from_host();
	status = STATUS_ERROR;
	return ERR_CONNECTION_ERROR;
}

StreamPeerTCP::Status StreamPeerTCP::get_status() {
	if (status == STATUS_CONNECTING) {
		_poll_connection();
	}
	return status;
}

void StreamPeerTCP::disconnect_from_host() {
	if (_sock.is_valid() && _sock->is_open()) {
		_sock->close();
	}
	_sock.unref();
	timeout = 0;
	status = STATUS_NONE;
	peer_host = IP_Address();
	peer_port = 0;
}

void StreamPeerTCP::set_no_delay(bool p_enabled) {
	ERR_FAIL_COND(_sock.is_null() || !_sock->is_open());
	_sock->set_tcp_no_delay_enabled(p_enabled);
}

Error StreamPeerTCP::write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block) {
	ERR_FAIL_COND_V(!p_data && p_bytes > 0, ERR_INVALID_PARAMETER);
	r_sent = 0;
	if (status == STATUS_CONNECTING) {
		_poll_connection();
	}
	if (status != STATUS_CONNECTED) {
		return FAILED;
	}
	int left = p_bytes;
	int offset = 0;
	while (left > 0) {
		int sent = 0;
		Error err = _sock->send(p_data + offset, left, sent);
		if (err == ERR_BUSY) {
			if (!p_block) {
				break;
			}
			if (_sock->poll(NetSocket::POLL_WRITE, -1) != OK) {
				disconnect_from_host();
				return FAILED;
			}
			continue;
		}
		if (err != OK) {
			disconnect_from_host();
			return FAILED;
		}
		left -= sent;
		offset += sent;
		if (!p_block) {
			break;
		}
	}
	r_sent = offset;
	return OK;
}

Error StreamPeerTCP::read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block) {
	ERR_FAIL_COND_V(!p_buffer && p_bytes > 0, ERR_INVALID_PARAMETER);
	r_received = 0;
	if (status == STATUS_CONNECTING) {
		_poll_connection();
	}
	if (status != STATUS_CONNECTED) {
		return FAILED;
	}
	int left = p_bytes;
	int offset = 0;
	while (left > 0) {
		int got = 0;
		Error err = _sock->recv(p_buffer + offset, left, got);
		if (err == ERR_BUSY) {
			if (!p_block) {
				break;
			}
			if (_sock->poll(NetSocket::POLL_READ, -1) != OK) {
				disconnect_from_host();
				return FAILED;
			}
			continue;
		}
		if (err != OK || got == 0) {
			// The other side closed the connection, or it failed.
			disconnect_from_host();
			r_received = offset;
			return FAILED;
		}
		left -= got;
		offset += got;
		if (!p_block) {
			break;
		}
	}
	r_received = offset;
	return OK;
}

Error StreamPeerTCP::put_data(const uint8_t *p_data, int p_bytes) {
	int sent;
	return write(p_data, p_bytes, sent, true);
}

Error StreamPeerTCP::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	return write(p_data, p_bytes, r_sent, false);
}

Error StreamPeerTCP::get_data(uint8_t *p_buffer, int p_bytes) {
	int received;
	return read(p_buffer, p_bytes, received, true);
}

Error StreamPeerTCP::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	return read(p_buffer, p_bytes, r_received, false);
}

int StreamPeerTCP::get_available_bytes() const {
	ERR_FAIL_COND_V(_sock.is_null() || !_sock->is_open(), -1);
	return _sock->get_available_bytes();
}
