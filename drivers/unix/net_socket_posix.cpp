/*
 * Implements NetSocket on one POSIX descriptor, for TCP and UDP over IPv4, IPv6 or both. open()
 * makes the descriptor and records its address type and whether it is a stream; the other
 * operations need it open and choose address layouts and options from those two fields. System
 * failures arrive in errno and are sorted into a few kinds, so that a call that would merely wait
 * returns ERR_BUSY. accept() fills a second object directly instead of opening it. A failed bind,
 * listen or connect closes the socket, which then needs open() again.
 */
#include "drivers/unix/net_socket_posix.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/print_string.h"

// ---- Addresses ----

size_t NetSocketPosix::_set_addr_storage(struct sockaddr_storage *p_addr, const IP_Address &p_ip, uint16_t p_port, IP::Type p_ip_type) {
	memset(p_addr, 0, sizeof(struct sockaddr_storage));
	// A dual-stack socket is an IPv6 socket underneath, so TYPE_ANY takes this branch too and even
	// an IPv4 address is passed on in its 16-byte form. The size returned at the end tells the
	// system which layout it gets; 0 means the address does not fit the socket.
	if (p_ip_type == IP::TYPE_IPV6 || p_ip_type == IP::TYPE_ANY) {
		// An IPv6-only socket cannot reach an IPv4 address.
		ERR_FAIL_COND_V(!p_ip.is_wildcard() && p_ip_type == IP::TYPE_IPV6 && p_ip.is_ipv4(), 0);

		struct sockaddr_in6 *addr6 = reinterpret_cast<struct sockaddr_in6 *>(p_addr);
		addr6->sin6_family = AF_INET6;
		addr6->sin6_port = htons(p_port);
		if (p_ip.is_valid()) {
			memcpy(&addr6->sin6_addr.s6_addr, p_ip.get_address_bytes(), 16);
		} else {
			addr6->sin6_addr = in6addr_any;
		}
		return sizeof(sockaddr_in6);
	}

	ERR_FAIL_COND_V(!p_ip.is_wildcard() && !p_ip.is_ipv4(), 0);

	struct sockaddr_in *addr4 = reinterpret_cast<struct sockaddr_in *>(p_addr);
	addr4->sin_family = AF_INET;
	addr4->sin_port = htons(p_port);
	if (p_ip.is_valid()) {
		memcpy(&addr4->sin_addr.s_addr, p_ip.get_ipv4(), 4);
	} else {
		addr4->sin_addr.s_addr = INADDR_ANY;
	}
	return sizeof(sockaddr_in);
}

// Reads the address and port back out of what the system filled in. Either output may be null when
// the caller does not want it, and a family other than IPv4 or IPv6 leaves both untouched.
void NetSocketPosix::_set_ip_port(struct sockaddr_storage *p_addr, IP_Address *r_ip, uint16_t *r_port) {
	if (p_addr->ss_family == AF_INET) {
		struct sockaddr_in *addr4 = reinterpret_cast<struct sockaddr_in *>(p_addr);
		if (r_ip) {
			r_ip->assign_ipv4(reinterpret_cast<const uint8_t *>(&addr4->sin_addr.s_addr));
		}
		if (r_port) {
			*r_port = ntohs(addr4->sin_port);
		}
	} else if (p_addr->ss_family == AF_INET6) {
		struct sockaddr_in6 *addr6 = reinterpret_cast<struct sockaddr_in6 *>(p_addr);
		if (r_ip) {
			r_ip->assign_ipv6(addr6->sin6_addr.s6_addr);
		}
		if (r_port) {
			*r_port = ntohs(addr6->sin6_port);
		}
	}
}

bool NetSocketPosix::_can_use_ip(const IP_Address &p_ip, const bool p_for_bind) const {
	if (p_for_bind && !(p_ip.is_valid() || p_ip.is_wildcard())) {
		return false;
	} else if (!p_for_bind && !p_ip.is_valid()) {
		return false;
	}
	IP::Type type = p_ip.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
	return !(_ip_type != IP::TYPE_ANY && !p_ip.is_wildcard() && _ip_type != type);
}

// ---- Errors ----

NetSocketPosix::NetError NetSocketPosix::_get_socket_error() const {
	// Copied first, since the logging below may itself change errno. For the same reason callers
	// must come here straight after the failing call.
	int err = errno;
	if (err == EISCONN) {
		return ERR_NET_IS_CONNECTED;
	}
	if (err == EINPROGRESS || err == EALREADY) {
		return ERR_NET_IN_PROGRESS;
	}
	if (err == EAGAIN || err == EWOULDBLOCK) {
		return ERR_NET_WOULD_BLOCK;
	}
	char text[32];
	snprintf(text, sizeof(text), "%d", err);
	output_verbose(String("Socket error: ") + text);
	return ERR_NET_OTHER;
}

// ERR_BUSY tells the caller to try the same transfer again later; FAILED covers the rest. Reads
// errno, so nothing may run between the failed transfer and this call.
Error NetSocketPosix::_get_transfer_error() const {
	return _get_socket_error() == ERR_NET_WOULD_BLOCK ? ERR_BUSY : FAILED;
}

// Milliseconds on a clock that setting the system time does not move, so a deadline built on it
// cannot jump. For example, 5 s and 250000000 ns give 5250.
static uint64_t monotonic_msec() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// poll() that a signal does not cut short: it waits on for the time still left.
static int poll_fully(struct pollfd *p_fd, int p_timeout) {
	// Only a positive timeout needs a deadline. Zero returns at once and a negative one waits
	// without limit, so both are passed on unchanged after a signal.
	uint64_t deadline = p_timeout > 0 ? monotonic_msec() + uint64_t(p_timeout) : 0;
	while (true) {
		int ret = ::poll(p_fd, 1, p_timeout);
		if (ret >= 0 || errno != EINTR) {
			return ret;
		}
		if (p_timeout > 0) {
			uint64_t now = monotonic_msec();
			// With a timeout of 1000 begun at 5000, the deadline is 6000; a signal at 5300 leaves
			// 700 to wait. The comparison comes first because the subtraction is unsigned and
			// would wrap once the deadline has passed, and 0 still allows one last look at the
			// socket.
			p_timeout = now >= deadline ? 0 : int(deadline - now);
		}
	}
}

// Returns an errno value, not an Error: 0 when the connection was made, otherwise the reason it
// was not. The wait has no time limit of its own.
int NetSocketPosix::_finish_interrupted_connect() const {
	struct pollfd pfd;
	pfd.fd = _sock;
	pfd.events = POLLOUT;
	pfd.revents = 0;
	if (poll_fully(&pfd, -1) < 0) {
		return errno;
	}
	int so_error = 0;
	socklen_t len = sizeof(so_error);
	// The socket turns writable when the attempt ends, whether it succeeded or failed, so poll
	// alone does not tell which. SO_ERROR holds the outcome.
	if (getsockopt(_sock, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) {
		return errno;
	}
	return so_error;
}

// ---- Life ----

void NetSocketPosix::_set_socket(int p_sock, IP::Type p_ip_type, bool p_is_stream) {
	// Takes ownership of a descriptor that accept() obtained, so close() or the destructor
	// releases it. Meant for a new object: a descriptor already held would be overwritten without
	// being closed.
	_sock = p_sock;
	_ip_type = p_ip_type;
	_is_stream = p_is_stream;
	// Programs started later must not inherit the descriptor.
	fcntl(_sock, F_SETFD, FD_CLOEXEC);
}

// ip_type is also an output. When TYPE_ANY is asked for and no IPv6 socket can be made, it comes
// back as TYPE_IPV4, and the caller should choose addresses by that.
Error NetSocketPosix::open(Type p_sock_type, IP::Type &ip_type) {
	ERR_FAIL_COND_V(is_open(), ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(ip_type > IP::TYPE_ANY || ip_type < IP::TYPE_NONE, ERR_INVALID_PARAMETER);

	int family = ip_type == IP::TYPE_IPV4 ? AF_INET : AF_INET6;
	int protocol = p_sock_type == SOCKET_TCP ? IPPROTO_TCP : IPPROTO_UDP;
	int type = p_sock_type == SOCKET_TCP ? SOCK_STREAM : SOCK_DGRAM;
	_sock = socket(family, type, protocol);

	if (_sock == -1 && ip_type == IP::TYPE_ANY) {
		// No IPv6 on this machine: a dual-stack socket becomes an IPv4 one.
		ip_type = IP::TYPE_IPV4;
		family = AF_INET;
		_sock = socket(family, type, protocol);
	}

	ERR_FAIL_COND_V(_sock == -1, FAILED);
	// Set before the option calls below, because both setters check that the socket is open and
	// look at _ip_type. On an IPv6-only UDP socket the broadcast setter declines with
	// ERR_UNAVAILABLE, which is ignored here.
	_ip_type = ip_type;

	if (family == AF_INET6) {
		// Dual stack only when asked for: an IPv6 socket stays IPv6 alone otherwise.
		set_ipv6_only_enabled(ip_type != IP::TYPE_ANY);
	}

	if (protocol == IPPROTO_UDP) {
		// Broadcasting starts off, whatever the system's default.
		set_broadcasting_enabled(false);
	}

	// Later decides whether send() suppresses SIGPIPE and whether the TCP no-delay option is
	// allowed.
	_is_stream = p_sock_type == SOCKET_TCP;
	fcntl(_sock, F_SETFD, FD_CLOEXEC);
	return OK;
}

// May be called on a socket that is already closed. Resetting the fields is what lets open() be
// used again on the same object, since it refuses while _sock is set.
void NetSocketPosix::close() {
	if (_sock != -1) {
		::close(_sock);
	}
	_sock = -1;
	_ip_type = IP::TYPE_NONE;
	_is_stream = false;
}

bool NetSocketPosix::is_open() const {
	return _sock != -1;
}

NetSocketPosix::~NetSocketPosix() {
	close();
}

void NetSocketPosix::make_default() {
	NetSocket::make_default<NetSocketPosix>();
}

// ---- Connections ----

Error NetSocketPosix::bind(IP_Address p_addr, uint16_t p_port) {
	ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(!_can_use_ip(p_addr, true), ERR_INVALID_PARAMETER);

	sockaddr_storage addr;
	size_t addr_size = _set_addr_storage(&addr, p_addr, p_port, _ip_type);

	if (::bind(_sock, reinterpret_cast<struct sockaddr *>(&addr), socklen_t(addr_size)) != 0) {
		// Called for its verbose log line only, and before close(), which could replace errno.
		_get_socket_error();
		output_verbose("Failed to bind socket.");
		close();
		return ERR_UNAVAILABLE;
	}
	return OK;
}

Error NetSocketPosix::listen(int p_max_pending) {
	ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);

	if (::listen(_sock, p_max_pending) != 0) {
		_get_socket_error();
		output_verbose("Failed to listen from socket.");
		close();
		return FAILED;
	}
	return OK;
}

// Returns OK once connected and ERR_BUSY while the attempt is under way. On a non-blocking socket
// the caller can repeat the call: EALREADY keeps giving ERR_BUSY, and EISCONN after completion
// counts as OK.
Error NetSocketPosix::connect_to_host(IP_Address p_host, uint16_t p_port) {
	ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(!_can_use_ip(p_host, false), ERR_INVALID_PARAMETER);

	struct sockaddr_storage addr;
	size_t addr_size = _set_addr_storage(&addr, p_host, p_port, _ip_type);

	if (::connect(_sock, reinterpret_cast<struct sockaddr *>(&addr), socklen_t(addr_size)) != 0) {
		if (errno == EINTR) {
			// The connection goes on without us; wait for its outcome instead of
			// calling a signal a failure.
			int err = _finish_interrupted_connect();
			if (err == 0) {
				return OK;
			}
			// _get_socket_error() reads errno, so the outcome found by the wait is put there and
			// then handled like a direct failure.
			errno = err;
		}
		NetError err = _get_socket_error();
		switch (err) {
			case ERR_NET_IS_CONNECTED:
				return OK;
			case ERR_NET_WOULD_BLOCK:
			case ERR_NET_IN_PROGRESS:
				return ERR_BUSY;
			default:
				output_verbose("Connection to remote host failed!");
				close();
				return FAILED;
		}
	}
	return OK;
}

// The timeout is in milliseconds; 0 only checks and a negative value waits without limit. OK means
// the socket is ready, ERR_BUSY that the time ran out first.
Error NetSocketPosix::poll(PollType p_type, int timeout) const {
	ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);

	struct pollfd pfd;
	pfd.fd = _sock;
	pfd.events = POLLIN;
	pfd.revents = 0;

	switch (p_type) {
		case POLL_READ:
			pfd.events = POLLIN;
			break;
		case POLL_WRITE:
			pfd.events = POLLOUT;
			break;
		case POLL_READ_WRITE:
			pfd.events = POLLOUT | POLLIN;
			break;
	}

	int ret = poll_fully(&pfd, timeout);
	// A hang-up by the peer is not treated as an error here: poll reports OK, and the following
	// recv() shows the end of the stream.
	if (ret < 0 || (pfd.revents & POLLERR)) {
		_get_socket_error();
		output_verbose("Error when polling socket.");
		return FAILED;
	}
	if (ret == 0) {
		return ERR_BUSY;
	}
	return OK;
}

// Returns a null reference on failure, which includes a non-blocking listener with nobody waiting;
// r_ip and r_port are then left unchanged.
Ref<NetSocket> NetSocketPosix::accept(IP_Address &r_ip, uint16_t &r_port) {
	Ref<NetSocket> out;
	ERR_FAIL_COND_V(!is_open(), out);

	struct sockaddr_storage their_addr;
	socklen_t size = sizeof(their_addr);
	int fd;
	do {
		fd = ::accept(_sock, reinterpret_cast<struct sockaddr *>(&their_addr), &size);
	} while (fd == -1 && errno == EINTR);
	if (fd == -1) {
		_get_socket_error();
		output_verbose("Error when accepting socket connection.");
		return out;
	}

	_set_ip_port(&their_addr, &r_ip, &r_port);

	NetSocketPosix *ns = new_object<NetSocketPosix>();
	// The new object never goes through open(), so it gets the listener's address type and stream
	// flag here. Without them its address checks and its SIGPIPE protection would not work.
	ns->_set_socket(fd, _ip_type, _is_stream);
	// Linux does not pass the listener's non-blocking mode on to accepted sockets. Setting it here
	// makes a recv() without data return ERR_BUSY instead of waiting.
	ns->set_blocking_enabled(false);
	return Ref<NetSocket>(ns);
}

// ---- Data ----

Error NetSocketPosix::recv(uint8_t *p_buffer, int p_len, int &r_read) {
	ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	// A negative length would reach the system as a huge size, past the end of the buffer.
	if (unlikely(p_len < 0)) {
		r_read = -1;
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}

	do {
		r_read = int(::recv(_sock, p_buffer, size_t(p_len), 0));
	} while (r_read < 0 && errno == EINTR);

	if (r_read < 0) {
		return _get_transfer_error();
	}
	// Zero bytes also counts as success. On a stream that is how a peer that closed its side
	// appears, so callers must check r_read and not only the result.
	return OK;
}

Error NetSocketPosix::recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port, bool p_peek) {
	ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	// A negative length would reach the system as a huge size, past the end of the buffer.
	if (unlikely(p_len < 0)) {
		r_read = -1;
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}

	struct sockaddr_storage from;
	socklen_t len;
	// Peeking leaves the datagram in the queue, and the next call receives the same one again.
	int flag = p_peek ? MSG_PEEK : 0;
	do {
		// Both are reset on every pass because the system overwrites len with the size of the
		// address it stored. The zeroed storage also means that a call that supplies no sender
		// address matches neither family below and ends in FAILED.
		len = sizeof(struct sockaddr_storage);
		memset(&from, 0, len);
		r_read = int(::recvfrom(_sock, p_buffer, size_t(p_len), flag, reinterpret_cast<struct sockaddr *>(&from), &len));
	} while (r_read < 0 && errno == EINTR);

	if (r_read < 0) {
		return _get_transfer_error();
	}

	if (from.ss_family == AF_INET) {
		struct sockaddr_in *sin_from = reinterpret_cast<struct sockaddr_in *>(&from);
		r_ip.assign_ipv4(reinterpret_cast<const uint8_t *>(&sin_from->sin_addr));
		r_port = ntohs(sin_from->sin_port);
	} else if (from.ss_family == AF_INET6) {
		struct sockaddr_in6 *s6_from = reinterpret_cast<struct sockaddr_in6 *>(&from);
		r_ip.assign_ipv6(s6_from->sin6_addr.s6_addr);
		r_port = ntohs(s6_from->sin6_port);
	} else {
		// Unsupported socket family, should never happen.
		ERR_FAIL_V(FAILED);
	}
	return OK;
}

Error NetSocketPosix::send(const uint8_t *p_buffer, int p_len, int &r_sent) {
	ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	// A negative length would reach the system as a huge size, past the end of the buffer.
	if (unlikely(p_len < 0)) {
		r_sent = -1;
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}

	// A stream whose peer has gone fails the call instead of raising SIGPIPE.
	int flags = _is_stream ? MSG_NOSIGNAL : 0;
	do {
		r_sent = int(::send(_sock, p_buffer, size_t(p_len), flags));
	} while (r_sent < 0 && errno == EINTR);

	if (r_sent < 0) {
		return _get_transfer_error();
	}
	// OK does not mean that everything was sent. If a stream takes 600 of 1000 bytes, r_sent is
	// 600 and the caller has to send the remaining 400 itself.
	return OK;
}

Error NetSocketPosix::sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) {
	ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	// A negative length would reach the system as a huge size, past the end of the buffer.
	if (unlikely(p_len < 0)) {
		r_sent = -1;
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}

	// Built once outside the loop, since a repeated attempt goes to the same destination.
	struct sockaddr_storage addr;
	size_t addr_size = _set_addr_storage(&addr, p_ip, p_port, _ip_type);
	do {
		r_sent = int(::sendto(_sock, p_buffer, size_t(p_len), 0, reinterpret_cast<struct sockaddr *>(&addr), socklen_t(addr_size)));
	} while (r_sent < 0 && errno == EINTR);

	if (r_sent < 0) {
		return _get_transfer_error();
	}
	return OK;
}

// Returns -1 on failure, so that 0 can mean that nothing is waiting. For a UDP socket Linux gives
// the size of the next datagram, not the total of all that are queued.
int NetSocketPosix::get_available_bytes() const {
	ERR_FAIL_COND_V(!is_open(), -1);

	int len;
	int ret = ioctl(_sock, FIONREAD, &len);
	if (ret == -1) {
		_get_socket_error();
		output_verbose("Error when checking available bytes on socket.");
		return -1;
	}
	return len;
}

// ---- Options ----

Error NetSocketPosix::set_broadcasting_enabled(bool p_enabled) {
	ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	// IPv6 has no broadcast.
	if (_ip_type == IP::TYPE_IPV6) {
		return ERR_UNAVAILABLE;
	}

	int par = p_enabled ? 1 : 0;
	if (setsockopt(_sock, SOL_SOCKET, SO_BROADCAST, &par, sizeof(int)) != 0) {
		WARN_PRINT("Unable to change broadcast setting");
		return FAILED;
	}
	return OK;
}

void NetSocketPosix::set_blocking_enabled(bool p_enabled) {
	ERR_FAIL_COND(!is_open());

	int ret = 0;
	// The current flags are read first and only O_NONBLOCK is changed; writing that flag alone
	// would clear the other status flags of the descriptor.
	int opts = fcntl(_sock, F_GETFL);
	if (opts == -1) {
		ret = -1;
	} else if (p_enabled) {
		ret = fcntl(_sock, F_SETFL, opts & ~O_NONBLOCK);
	} else {
		ret = fcntl(_sock, F_SETFL, opts | O_NONBLOCK);
	}
	if (ret != 0) {
		WARN_PRINT("Unable to change non-block mode");
	}
}

// Has to come before bind(), as Linux refuses to change this option on a bound socket; open()
// therefore sets it straight away.
void NetSocketPosix::set_ipv6_only_enabled(bool p_enabled) {
	ERR_FAIL_COND(!is_open());
	// Some systems map IPv4 into IPv6 by default; an IPv4 socket has no such option.
	ERR_FAIL_COND(_ip_type == IP::TYPE_IPV4);

	int par = p_enabled ? 1 : 0;
	if (setsockopt(_sock, IPPROTO_IPV6, IPV6_V6ONLY, &par, sizeof(int)) != 0) {
		WARN_PRINT("Unable to change IPv4 address mapping over IPv6 option");
	}
}

// Enabled, small writes go out at once instead of being held back to be joined with later ones,
// which lowers latency at the price of more packets.
void NetSocketPosix::set_tcp_no_delay_enabled(bool p_enabled) {
	ERR_FAIL_COND(!is_open());
	ERR_FAIL_COND(!_is_stream); // Not TCP.

	int par = p_enabled ? 1 : 0;
	if (setsockopt(_sock, IPPROTO_TCP, TCP_NODELAY, &par, sizeof(int)) < 0) {
		ERR_PRINT("Unable to set TCP no delay option");
	}
}

// Takes effect at bind(), so set it before. It lets a server bind its port again while old
// connections on that port are still in TIME_WAIT.
void NetSocketPosix::set_reuse_address_enabled(bool p_enabled) {
	ERR_FAIL_COND(!is_open());

	int par = p_enabled ? 1 : 0;
	if (setsockopt(_sock, SOL_SOCKET, SO_REUSEADDR, &par, sizeof(int)) < 0) {
		WARN_PRINT("Unable to set socket REUSEADDR option!");
	}
}

// Lets several sockets bind the same address and port, provided that each of them set the option
// before its bind().
void NetSocketPosix::set_reuse_port_enabled(bool p_enabled) {
	ERR_FAIL_COND(!is_open());

	int par = p_enabled ? 1 : 0;
	if (setsockopt(_sock, SOL_SOCKET, SO_REUSEPORT, &par, sizeof(int)) < 0) {
		WARN_PRINT("Unable to set socket REUSEPORT option!");
	}
}

Error NetSocketPosix::_set_buffer_size(int p_option, int p_bytes, const char *p_what) {
	ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(p_bytes < 1, ERR_INVALID_PARAMETER);

	if (setsockopt(_sock, SOL_SOCKET, p_option, &p_bytes, sizeof(int)) < 0) {
		WARN_PRINT(String("Unable to set the socket's ") + p_what + " buffer size!");
		return FAILED;
	}
	// The system caps the size at its limit without failing; reading it back tells. Linux
	// answers twice what it keeps for data, the other half being its own bookkeeping.
	int granted = 0;
	socklen_t len = sizeof(granted);
	if (getsockopt(_sock, SOL_SOCKET, p_option, &granted, &len) < 0) {
		WARN_PRINT(String("Unable to read the socket's ") + p_what + " buffer size!");
		return FAILED;
	}
#ifdef __linux__
	// With a system limit of 200000, a request for 300000 is stored as 400000 and halved here to
	// 200000. That is below the request, so the caller gets a warning and ERR_UNAVAILABLE,
	// although the smaller size stays in effect.
	granted /= 2;
#endif
	if (granted < p_bytes) {
		WARN_PRINT(String("The system limits the socket's ") + p_what + " buffer to " + String::from_int64(granted) +
				" bytes, below the " + String::from_int64(p_bytes) + " asked for.");
		return ERR_UNAVAILABLE;
	}
	return OK;
}

Error NetSocketPosix::set_receive_buffer_size(int p_bytes) {
	return _set_buffer_size(SO_RCVBUF, p_bytes, "receive");
}

Error NetSocketPosix::set_send_buffer_size(int p_bytes) {
	return _set_buffer_size(SO_SNDBUF, p_bytes, "send");
}

// ---- Multicast ----

Error NetSocketPosix::_change_multicast_group(IP_Address p_ip, String p_if_name, bool p_add) {
	ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(!_can_use_ip(p_ip, false), ERR_INVALID_PARAMETER);

	// A dual-stack socket joins an IPv4 group with the IPv4 options.
	IP::Type type = _ip_type == IP::TYPE_ANY && p_ip.is_ipv4() ? IP::TYPE_IPV4 : _ip_type;
	// TYPE_ANY can remain at this point only with an IPv6 group, so treating everything but
	// TYPE_IPV4 as IPv6 is correct.
	int level = type == IP::TYPE_IPV4 ? IPPROTO_IP : IPPROTO_IPV6;
	int ret = -1;

	IP_Address if_ip;
	uint32_t if_v6id = 0;
	Map<String, IP::Interface_Info> if_info;
	// Without an IP singleton the map stays empty and no interface is found, the same as for an
	// unknown name.
	if (IP::get_singleton()) {
		IP::get_singleton()->get_local_interfaces(&if_info);
	}
	for (Map<String, IP::Interface_Info>::Element *E = if_info.front(); E; E = E->next()) {
		IP::Interface_Info &c = E->get();
		if (c.name != p_if_name) {
			continue;
		}

		// The index was stored as decimal text by the interface listing. If no name matches it
		// stays 0, which leaves the choice of interface to the system for an IPv6 group.
		if_v6id = uint32_t(c.index.to_int());
		if (type == IP::TYPE_IPV6) {
			break; // IPv6 uses the index.
		}

		for (List<IP_Address>::Element *F = c.ip_addresses.front(); F; F = F->next()) {
			if (!F->get().is_ipv4()) {
				continue; // Wrong IP type.
			}
			if_ip = F->get();
			break;
		}
		break;
	}

	if (level == IPPROTO_IP) {
		// The IPv4 request names its interface by address, not by index, so an unknown interface
		// or one without an IPv4 address is refused.
		ERR_FAIL_COND_V(!if_ip.is_valid(), ERR_INVALID_PARAMETER);
		struct ip_mreq greq;
		int sock_opt = p_add ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP;
		memcpy(&greq.imr_multiaddr, p_ip.get_ipv4(), 4);
		memcpy(&greq.imr_interface, if_ip.get_ipv4(), 4);
		ret = setsockopt(_sock, level, sock_opt, &greq, sizeof(greq));
	} else {
		struct ipv6_mreq greq;
		int sock_opt = p_add ? IPV6_ADD_MEMBERSHIP : IPV6_DROP_MEMBERSHIP;
		memcpy(&greq.ipv6mr_multiaddr, p_ip.get_address_bytes(), 16);
		greq.ipv6mr_interface = if_v6id;
		ret = setsockopt(_sock, level, sock_opt, &greq, sizeof(greq));
	}
	ERR_FAIL_COND_V(ret != 0, FAILED);

	return OK;
}

Error NetSocketPosix::join_multicast_group(const IP_Address &p_multi_address, String p_if_name) {
	return _change_multicast_group(p_multi_address, p_if_name, true);
}

// Needs the same interface name as the join, because a membership belongs to a group on one
// interface. The name is looked up afresh, so an IPv4 leave fails if the interface has lost its
// IPv4 address since.
Error NetSocketPosix::leave_multicast_group(const IP_Address &p_multi_address, String p_if_name) {
	return _change_multicast_group(p_multi_address, p_if_name, false);
}
