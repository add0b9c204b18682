#ifndef ZARVO_TESTS_HTTP_OUTSIDE_SUPPORT_H
#define ZARVO_TESTS_HTTP_OUTSIDE_SUPPORT_H

// What the HTTP client's tests against outside servers share: names that resolve to
// loopback, a bounded poll, and a whole request with its body read back.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/io/http_client.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/ip.h"

namespace http_test {

// Answers "localhost" and "wrong.name" with the loopback address.
class LocalNamesIP : public IP {
	ZARVO_CLASS(LocalNamesIP, IP);

public:
	IP_Address _resolve_hostname(const String &p_hostname, Type p_type) override {
		(void)p_type;
		return (p_hostname == "localhost" || p_hostname == "wrong.name") ? IP_Address(String("127.0.0.1")) : IP_Address();
	}
	void get_local_interfaces(Map<String, Interface_Info> *r_interfaces) const override { (void)r_interfaces; }
};

// Polls until the status leaves p_status, bounded to about ten seconds.
inline bool poll_while(const Ref<HTTPClient> &p_client, HTTPClient::Status p_status) {
	for (int i = 0; i < 10000; i++) {
		if (p_client->get_status() != p_status) {
			return true;
		}
		p_client->poll();
		if (p_client->get_status() == p_status) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}
	return false;
}

// Sends a request and reads the whole response body; the status afterwards tells how
// the response ended; the response code, which a close clears, goes to r_code.
inline std::string fetch(const Ref<HTTPClient> &p_client, HTTPClient::Method p_method, const char *p_url,
		const String &p_body = String(), const Vector<String> &p_headers = Vector<String>(), int *r_code = nullptr) {
	EXPECT_EQ(p_client->request(p_method, p_url, p_headers, p_body), OK);
	EXPECT_TRUE(poll_while(p_client, HTTPClient::STATUS_REQUESTING));
	if (r_code) {
		*r_code = p_client->get_response_code();
	}
	std::string body;
	for (int i = 0; i < 100000 && p_client->get_status() == HTTPClient::STATUS_BODY; i++) {
		const PoolByteArray piece = p_client->read_response_body_chunk();
		if (piece.size() == 0) {
			// Over TLS the peer is polled to move records along. Over plain TCP a poll would
			// only look at the connection, so the reader is simply asked again.
			if (Object::cast_to<StreamPeerSSL>(p_client->get_connection().ptr())) {
				p_client->poll();
			}
			std::this_thread::sleep_for(std::chrono::microseconds(200));
			continue;
		}
		PoolByteArray::Read r = piece.read();
		body.append(reinterpret_cast<const char *>(r.ptr()), size_t(piece.size()));
	}
	return body;
}

// A free loopback port, as the kernel hands one out.
inline int free_port() {
	const int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
	socklen_t len = sizeof(addr);
	getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
	close(fd);
	return ntohs(addr.sin_port);
}

} // namespace http_test

#endif // ZARVO_TESTS_HTTP_OUTSIDE_SUPPORT_H
