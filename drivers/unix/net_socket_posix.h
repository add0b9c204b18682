#ifndef ZARVO_NET_SOCKET_POSIX_H
#define ZARVO_NET_SOCKET_POSIX_H

#include "core/io/net_socket.h"

struct sockaddr_storage;

// Sockets of this platform, on BSD sockets. The many system error numbers fold into a
// few outcomes callers act on: done, busy (try again later) and failed. A system call
// cut short by a signal is repeated, never reported as a failure.
class NetSocketPosix : public NetSocket {
	int _sock = -1;
	IP::Type _ip_type = IP::TYPE_NONE;
	bool _is_stream = false;

	enum NetError {
		ERR_NET_WOULD_BLOCK,
		ERR_NET_IS_CONNECTED,
		ERR_NET_IN_PROGRESS,
		ERR_NET_OTHER
	};

	NetError _get_socket_error() const;
	// What a failed send or receive tells its caller: busy when the call would have
	// blocked, failed otherwise.
	Error _get_transfer_error() const;
	void _set_socket(int p_sock, IP::Type p_ip_type, bool p_is_stream);
	Error _change_multicast_group(IP_Address p_ip, String p_if_name, bool p_add);
	// Waits for a connection cut short by a signal to finish; 0 when it did, else the
	// system error number.
	int _finish_interrupted_connect() const;
	// p_option is SO_RCVBUF or SO_SNDBUF; p_what names the buffer in the report.
	Error _set_buffer_size(int p_option, int p_bytes, const char *p_what);

public:
	// Fills p_addr for p_ip and p_port on a socket of p_ip_type; the length used, or 0
	// when such a socket cannot reach the address.
	static size_t _set_addr_storage(struct sockaddr_storage *p_addr, const IP_Address &p_ip, uint16_t p_port, IP::Type p_ip_type);
	static void _set_ip_port(struct sockaddr_storage *p_addr, IP_Address *r_ip, uint16_t *r_port);
	// Whether this socket can use the address: valid (or the wildcard, for binding) and
	// of the socket's family unless the socket is dual-stack or the address the wildcard.
	bool _can_use_ip(const IP_Address &p_ip, const bool p_for_bind) const;

	virtual Error open(Type p_sock_type, IP::Type &ip_type) override;
	virtual void close() override;
	virtual Error bind(IP_Address p_addr, uint16_t p_port) override;
	virtual Error listen(int p_max_pending) override;
	virtual Error connect_to_host(IP_Address p_host, uint16_t p_port) override;
	virtual Error poll(PollType p_type, int timeout) const override;
	virtual Error recv(uint8_t *p_buffer, int p_len, int &r_read) override;
	virtual Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port, bool p_peek = false) override;
	virtual Error send(const uint8_t *p_buffer, int p_len, int &r_sent) override;
	virtual Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) override;
	virtual Ref<NetSocket> accept(IP_Address &r_ip, uint16_t &r_port) override;

	virtual bool is_open() const override;
	virtual int get_available_bytes() const override;

	virtual Error set_broadcasting_enabled(bool p_enabled) override;
	virtual void set_blocking_enabled(bool p_enabled) override;
	virtual void set_ipv6_only_enabled(bool p_enabled) override;
	virtual void set_tcp_no_delay_enabled(bool p_enabled) override;
	virtual void set_reuse_address_enabled(bool p_enabled) override;
	virtual Error join_multicast_group(const IP_Address &p_multi_address, String p_if_name) override;
	virtual Error leave_multicast_group(const IP_Address &p_multi_address, String p_if_name) override;
	virtual void set_reuse_port_enabled(bool p_enabled) override;
	virtual Error set_receive_buffer_size(int p_bytes) override;
	virtual Error set_send_buffer_size(int p_bytes) override;

	// Installs this class as the platform's socket creator.
	static void make_default();

	NetSocketPosix() {}
	virtual ~NetSocketPosix() override;
};

#endif // ZARVO_NET_SOCKET_POSIX_H
