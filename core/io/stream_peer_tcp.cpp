#include "core/io/stream_peer_tcp.h"

#include "core/class_db.h"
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

StreamPeerTCP::StreamPeerTCP() :
		_sock(NetSocket::create()) {
}

StreamPeerTCP::~StreamPeerTCP() {
	disconnect_from_host();
}

void StreamPeerTCP::adopt_socket(Ref<NetSocket> p_sock, IP_Address p_host, uint16_t p_port) {
	_sock = p_sock;
	_sock->set_blocking_enabled(false);
	timeout = now_msec() + connect_timeout_msec();
	status = STATUS_CONNECTING;
	peer_host = p_host;
	peer_port = p_port;
}

Error StreamPeerTCP::connect_to_host(const IP_Address &p_host, uint16_t p_port) {
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	ERR_FAIL_COND_V(_sock->is_open(), ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(!p_host.is_valid(), ERR_INVALID_PARAMETER);

	IP::Type ip_type = p_host.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
	Error err = _sock->open(NetSocket::SOCKET_TCP, ip_type);
	ERR_FAIL_COND_V(err != OK, FAILED);
	_sock->set_blocking_enabled(false);

	timeout = now_msec() + connect_timeout_msec();
	err = _sock->connect_to_host(p_host, p_port);
	if (err == OK) {
		status = STATUS_CONNECTED;
	} else if (err == ERR_BUSY) {
		status = STATUS_CONNECTING;
	} else {
		ERR_PRINT("Connection to remote host failed!");
		disconnect_from_host();
		return FAILED;
	}
	peer_host = p_host;
	peer_port = p_port;
	return OK;
}

Error StreamPeerTCP::_connect(const String &p_address, int p_port) {
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	IP_Address ip;
	if (p_address.is_valid_ip_address()) {
		ip = IP_Address(p_address);
	} else {
		ERR_FAIL_COND_V(!IP::get_singleton(), ERR_CANT_RESOLVE);
		ip = IP::get_singleton()->resolve_hostname(p_address, IP::TYPE_ANY);
		if (!ip.is_valid()) {
			return ERR_CANT_RESOLVE;
		}
	}
	return connect_to_host(ip, uint16_t(p_port));
}

Error StreamPeerTCP::_poll_connection() {
	ERR_FAIL_COND_V(status != STATUS_CONNECTING || !_sock.is_valid() || !_sock->is_open(), FAILED);
	const Error err = _sock->connect_to_host(peer_host, peer_port);
	if (err == OK) {
		status = STATUS_CONNECTED;
		return OK;
	}
	if (err == ERR_BUSY && now_msec() <= timeout) {
		return OK;
	}
	disconnect_from_host();
	status = STATUS_ERROR;
	return ERR_CONNECTION_ERROR;
}

bool StreamPeerTCP::is_connected_to_host() const {
	return _sock.is_valid() && _sock->is_open() && (status == STATUS_CONNECTED || status == STATUS_CONNECTING);
}

StreamPeerTCP::Status StreamPeerTCP::get_status() {
	if (status == STATUS_CONNECTING) {
		_poll_connection();
		return status;
	}
	if (status != STATUS_CONNECTED) {
		return status;
	}
	if (_sock->poll(NetSocket::POLL_READ, 0) == OK && _sock->get_available_bytes() == 0) {
		// Readable with nothing to read: the other side has closed.
		disconnect_from_host();
		return STATUS_NONE;
	}
	const Error err = _sock->poll(NetSocket::POLL_READ_WRITE, 0);
	if (err != OK && err != ERR_BUSY) {
		disconnect_from_host();
		status = STATUS_ERROR;
	}
	return status;
}

void StreamPeerTCP::disconnect_from_host() {
	if (_sock.is_valid() && _sock->is_open()) {
		_sock->close();
	}
	timeout = 0;
	status = STATUS_NONE;
	peer_host = IP_Address();
	peer_port = 0;
}

void StreamPeerTCP::set_no_delay(bool p_enabled) {
	ERR_FAIL_COND(!is_connected_to_host());
	_sock->set_tcp_no_delay_enabled(p_enabled);
}

Error StreamPeerTCP::write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block) {
	r_sent = 0;
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	if (status == STATUS_NONE || status == STATUS_ERROR) {
		return FAILED;
	}
	if (status == STATUS_CONNECTING) {
		if (_poll_connection() != OK) {
			return FAILED;
		}
		if (status != STATUS_CONNECTED) {
			return OK;
		}
	}
	if (!_sock->is_open()) {
		return FAILED;
	}
	ERR_FAIL_COND_V(!p_data && p_bytes > 0, ERR_INVALID_PARAMETER);
	int total = 0;
	while (total < p_bytes) {
		int sent = 0;
		const Error err = _sock->send(p_data + total, p_bytes - total, sent);
		if (err == OK) {
			total += sent;
			continue;
		}
		if (err != ERR_BUSY) {
			disconnect_from_host();
			return FAILED;
		}
		if (!p_block) {
			break;
		}
		if (_sock->poll(NetSocket::POLL_WRITE, -1) != OK) {
			disconnect_from_host();
			return FAILED;
		}
	}
	r_sent = total;
	return OK;
}

Error StreamPeerTCP::wait_socket(NetSocket::PollType p_type, int p_timeout) const {
	if (!_sock.is_valid() || !_sock->is_open()) {
		return FAILED;
	}
	return _sock->poll(p_type, p_timeout);
}

Error StreamPeerTCP::read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block) {
	r_received = 0;
	if (!_sock.is_valid() || !_sock->is_open() || status == STATUS_NONE || status == STATUS_ERROR) {
		return FAILED;
	}
	if (status == STATUS_CONNECTING) {
		if (_poll_connection() != OK) {
			return FAILED;
		}
		if (status != STATUS_CONNECTED) {
			return OK;
		}
	}
	ERR_FAIL_COND_V(!p_buffer && p_bytes > 0, ERR_INVALID_PARAMETER);
	int total = 0;
	while (total < p_bytes) {
		int got = 0;
		const Error err = _sock->recv(p_buffer + total, p_bytes - total, got);
		if (err == OK) {
			if (got == 0) {
				disconnect_from_host();
				r_received = total;
				return ERR_FILE_EOF;
			}
			total += got;
			if (!p_block) {
				break;
			}
			continue;
		}
		if (err != ERR_BUSY) {
			disconnect_from_host();
			r_received = total;
			return FAILED;
		}
		if (!p_block) {
			break;
		}
		if (_sock->poll(NetSocket::POLL_READ, -1) != OK) {
			disconnect_from_host();
			r_received = total;
			return FAILED;
		}
	}
	r_received = total;
	return OK;
}

Error StreamPeerTCP::wait(NetSocket::PollType p_type, int p_timeout) const {
	if (!_sock.is_valid() || !_sock->is_open()) {
		return FAILED;
	}
	return _sock->poll(p_type, p_timeout);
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
	ERR_FAIL_COND_V(!_sock.is_valid(), -1);
	return _sock->get_available_bytes();
}

void StreamPeerTCP::register_methods() {
	ClassDB::bind_method("connect_to_host", &StreamPeerTCP::_connect);
	ClassDB::bind_method("is_connected_to_host", &StreamPeerTCP::is_connected_to_host);
	ClassDB::bind_method("get_status", &StreamPeerTCP::get_status);
	ClassDB::bind_method("get_connected_host", &StreamPeerTCP::_get_connected_host);
	ClassDB::bind_method("get_connected_port", &StreamPeerTCP::get_connected_port);
	ClassDB::bind_method("disconnect_from_host", &StreamPeerTCP::disconnect_from_host);
	ClassDB::bind_method("set_no_delay", &StreamPeerTCP::set_no_delay);
	const StringName cls = get_class_static();
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_NONE", STATUS_NONE);
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_CONNECTING", STATUS_CONNECTING);
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_CONNECTED", STATUS_CONNECTED);
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_ERROR", STATUS_ERROR);
}

// ---- TCP_Server ----

TCP_Server::TCP_Server() :
		_sock(NetSocket::create()) {
}

TCP_Server::~TCP_Server() {
	stop();
}

Error TCP_Server::listen(uint16_t p_port, const IP_Address &p_bind_address) {
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	ERR_FAIL_COND_V(_sock->is_open(), ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(!p_bind_address.is_valid() && !p_bind_address.is_wildcard(), ERR_INVALID_PARAMETER);

	IP::Type ip_type = IP::TYPE_ANY;
	if (p_bind_address.is_valid()) {
		ip_type = p_bind_address.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
	}
	Error err = _sock->open(NetSocket::SOCKET_TCP, ip_type);
	ERR_FAIL_COND_V(err != OK, ERR_CANT_CREATE);
	_sock->set_blocking_enabled(false);
	_sock->set_reuse_address_enabled(true);

	err = _sock->bind(p_bind_address, p_port);
	if (err != OK) {
		_sock->close();
		return ERR_ALREADY_IN_USE;
	}
	err = _sock->listen(8);
	if (err != OK) {
		_sock->close();
		return FAILED;
	}
	return OK;
}

Error TCP_Server::_listen(int p_port, const String &p_bind_address) {
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	return listen(uint16_t(p_port), IP_Address(p_bind_address));
}

bool TCP_Server::is_listening() const {
	ERR_FAIL_COND_V(!_sock.is_valid(), false);
	return _sock->is_open();
}

bool TCP_Server::is_connection_available() const {
	ERR_FAIL_COND_V(!_sock.is_valid(), false);
	if (!_sock->is_open()) {
		return false;
	}
	return _sock->poll(NetSocket::POLL_READ, 0) == OK;
}

Ref<StreamPeerTCP> TCP_Server::take_connection() {
	Ref<StreamPeerTCP> conn;
	if (!is_connection_available()) {
		return conn;
	}
	IP_Address ip;
	uint16_t port = 0;
	Ref<NetSocket> ns = _sock->accept(ip, port);
	if (!ns.is_valid()) {
		return conn;
	}
	conn.create_new();
	conn->adopt_socket(ns, ip, port);
	return conn;
}

void TCP_Server::stop() {
	if (_sock.is_valid()) {
		_sock->close();
	}
}

void TCP_Server::register_methods() {
	ClassDB::bind_method("listen", &TCP_Server::_listen, String("*"));
	ClassDB::bind_method("is_connection_available", &TCP_Server::is_connection_available);
	ClassDB::bind_method("is_listening", &TCP_Server::is_listening);
	ClassDB::bind_method("take_connection", &TCP_Server::take_connection);
	ClassDB::bind_method("stop", &TCP_Server::stop);
}
