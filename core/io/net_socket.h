#ifndef ZARVO_NET_SOCKET_H
#define ZARVO_NET_SOCKET_H

#include "core/io/ip.h"
#include "core/os/memory.h"
#include "core/reference.h"

// The one socket abstraction of the engine. The platform supplies the implementation
// through a creator it installs at start-up; everything that talks to the network holds
// one of these and never touches the system's sockets itself.
//
// Results: OK done; ERR_BUSY nothing can be done now (would block, connection under way,
// wait timed out); FAILED any other system error; ERR_UNCONFIGURED the socket is closed.
// Sockets are counted: the last handle to go destroys the socket, which closes it.
class NetSocket : public Reference {
public:
	enum Type {
		SOCKET_NONE,
		SOCKET_TCP,
		SOCKET_UDP,
	};

	enum PollType {
		POLL_READ,
		POLL_WRITE,
		POLL_READ_WRITE,
	};

	typedef NetSocket *(*CreateFunc)();

private:
	static CreateFunc _create;

protected:
	template <class T>
	static NetSocket *_create_builtin() {
		return new_object<T>();
	}

public:
	virtual Error open(Type p_type, IP::Type &ip_type) = 0;
	virtual void close() = 0;
	virtual Error bind(IP_Address p_addr, uint16_t p_port) = 0;
	virtual Error listen(int p_max_pending) = 0;
	virtual Error connect_to_host(IP_Address p_addr, uint16_t p_port) = 0;
	// p_timeout in milliseconds; negative waits without limit.
	virtual Error poll(PollType p_type, int p_timeout) const = 0;
	virtual Error recv(uint8_t *p_buffer, int p_len, int &r_read) = 0;
	virtual Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port, bool p_peek = false) = 0;
	virtual Error send(const uint8_t *p_buffer, int p_len, int &r_sent) = 0;
	virtual Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) = 0;
	// A new socket for one pending connection; null on failure.
	virtual Ref<NetSocket> accept(IP_Address &r_ip, uint16_t &r_port) = 0;

	virtual bool is_open() const = 0;
	virtual int get_available_bytes() const = 0;

	virtual Error set_broadcasting_enabled(bool p_enabled) = 0;
	virtual void set_blocking_enabled(bool p_enabled) = 0;
	virtual void set_ipv6_only_enabled(bool p_enabled) = 0;
	virtual void set_tcp_no_delay_enabled(bool p_enabled) = 0;
	virtual void set_reuse_address_enabled(bool p_enabled) = 0;
	virtual Error join_multicast_group(const IP_Address &p_multi_address, String p_if_name) = 0;
	virtual Error leave_multicast_group(const IP_Address &p_multi_address, String p_if_name) = 0;
	virtual void set_reuse_port_enabled(bool p_enabled) = 0;
	// The system's queue for datagrams or bytes not yet read (receive) or not yet on the
	// wire (send), in bytes. OK when the queue now holds at least p_bytes; ERR_UNAVAILABLE
	// when the system kept a smaller one (its limit); FAILED when it refused.
	virtual Error set_receive_buffer_size(int p_bytes) = 0;
	virtual Error set_send_buffer_size(int p_bytes) = 0;

	// A new, closed socket from the platform's creator, for the caller to hold in a Ref;
	// null, after a report, when the platform installed none.
	static NetSocket *create();
	static void set_create_func(CreateFunc p_func) { _create = p_func; }
	static CreateFunc get_create_func() { return _create; }
	template <class T>
	static void make_default() {
		_create = _create_builtin<T>;
	}

	NetSocket() {}
	virtual ~NetSocket() {}
};

#endif // ZARVO_NET_SOCKET_H
