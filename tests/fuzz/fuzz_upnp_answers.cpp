// Arbitrary bytes as what a gateway answers: the SSDP reply to a search and the HTTP
// answer to every description fetch and SOAP action. Discovery and every port-mapping
// operation must end with one of their result codes (and devices with one of their
// statuses): no crash, no hang, nothing leaked.
//
// Input: byte 0 picks the operations (bit 0: run a discovery, bit 1: its device filter is
// "ssdp:all" rather than the gateway list), byte 1 is the length of the SSDP reply that
// follows; the rest is the HTTP answer. "@@" in either stands for the answering server's
// address and port. The SSDP part runs only where the process could take a private
// network namespace (as root), so that searches stay on its own loopback.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/upnp/register_types.h"
#include "modules/upnp/upnp.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::mutex answer_mutex;
std::string http_answer;
std::string ssdp_answer;
int http_port = 0;
bool private_network = false;

std::string with_address(const std::string &p_text) {
	std::string out;
	const std::string address = "127.0.0.1:" + std::to_string(http_port);
	for (size_t i = 0; i < p_text.size(); i++) {
		if (p_text.compare(i, 2, "@@") == 0) {
			out += address;
			i++;
		} else {
			out += p_text[i];
		}
	}
	return out;
}

void set_timeout(int p_socket) {
	timeval tv = { 0, 300000 };
	setsockopt(p_socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
	setsockopt(p_socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

// Reads one request (head and the body its length names), then answers and closes.
void serve_http(int p_listener) {
	for (;;) {
		const int client = accept(p_listener, nullptr, nullptr);
		if (client < 0) {
			continue;
		}
		set_timeout(client);
		std::string request;
		char buffer[2048];
		size_t body_needed = std::string::npos;
		for (;;) {
			const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
			if (got <= 0) {
				break;
			}
			request.append(buffer, size_t(got));
			const size_t head_end = request.find("\r\n\r\n");
			if (head_end != std::string::npos) {
				if (body_needed == std::string::npos) {
					const size_t at = request.find("Content-Length:");
					body_needed = at == std::string::npos ? 0 : size_t(atoi(request.c_str() + at + 15));
				}
				if (request.size() >= head_end + 4 + body_needed) {
					break;
				}
			}
		}
		std::string answer;
		{
			std::lock_guard<std::mutex> guard(answer_mutex);
			answer = with_address(http_answer);
		}
		ssize_t sent = send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
		(void)sent;
		shutdown(client, SHUT_RDWR);
		close(client);
	}
}

void serve_ssdp(int p_socket) {
	for (;;) {
		char buffer[2048];
		sockaddr_in from = {};
		socklen_t from_len = sizeof(from);
		const ssize_t got = recvfrom(p_socket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &from_len);
		if (got <= 0 || strncmp(buffer, "M-SEARCH", 8) != 0) {
			continue;
		}
		std::string answer;
		{
			std::lock_guard<std::mutex> guard(answer_mutex);
			answer = with_address(ssdp_answer);
		}
		if (!answer.empty()) {
			ssize_t sent = sendto(p_socket, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr *>(&from), from_len);
			(void)sent;
		}
	}
}

void start_servers() {
	private_network = unshare(CLONE_NEWNET) == 0 &&
			system("ip link set lo up && ip link set lo multicast on && ip route add 239.0.0.0/8 dev lo 2>/dev/null") == 0;
	const int listener = socket(AF_INET, SOCK_STREAM, 0);
	FUZZ_CHECK(listener >= 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	FUZZ_CHECK(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
	FUZZ_CHECK(listen(listener, 16) == 0);
	socklen_t length = sizeof(address);
	getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
	http_port = ntohs(address.sin_port);
	std::thread(serve_http, listener).detach();

	if (private_network) {
		const int ssdp = socket(AF_INET, SOCK_DGRAM, 0);
		const int yes = 1;
		setsockopt(ssdp, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
		sockaddr_in group_address = {};
		group_address.sin_family = AF_INET;
		group_address.sin_port = htons(1900);
		FUZZ_CHECK(bind(ssdp, reinterpret_cast<sockaddr *>(&group_address), sizeof(group_address)) == 0);
		ip_mreq membership = {};
		membership.imr_multiaddr.s_addr = inet_addr("239.255.255.250");
		membership.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
		FUZZ_CHECK(setsockopt(ssdp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) == 0);
		std::thread(serve_ssdp, ssdp).detach();
	}
}

void release() {
	ClassDB::cleanup();
}

bool is_result(int p_result) {
	return p_result >= UPNP::UPNP_RESULT_SUCCESS && p_result <= UPNP::UPNP_RESULT_UNKNOWN_ERROR;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	register_upnp_types();
	start_servers();
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 2) {
		return 0;
	}
	const uint8_t mode = p_data[0];
	const size_t ssdp_size = std::min<size_t>(p_data[1], p_size - 2);
	{
		std::lock_guard<std::mutex> guard(answer_mutex);
		ssdp_answer.assign(reinterpret_cast<const char *>(p_data + 2), ssdp_size);
		http_answer.assign(reinterpret_cast<const char *>(p_data + 2 + ssdp_size), p_size - 2 - ssdp_size);
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		Ref<UPNP> upnp;
		upnp.create_new();
		upnp->set_discover_multicast_if("127.0.0.1");
		if ((mode & 1) && private_network) {
			const int result = upnp->discover(20, 2, (mode & 2) ? String("ssdp:all") : String("InternetGatewayDevice"));
			FUZZ_CHECK(is_result(result));
			for (int i = 0; i < upnp->get_device_count(); i++) {
				const int status = upnp->get_device(i)->get_igd_status();
				FUZZ_CHECK(status >= UPNPDevice::IGD_STATUS_OK && status <= UPNPDevice::IGD_STATUS_UNKNOWN_ERROR);
			}
		}
		Ref<UPNPDevice> device;
		device.create_new();
		device->set_igd_control_url(String(("http://127.0.0.1:" + std::to_string(http_port) + "/ctl").c_str()));
		device->set_igd_service_type("urn:schemas-upnp-org:service:WANIPConnection:1");
		device->set_igd_our_addr("127.0.0.1");
		device->set_igd_status(UPNPDevice::IGD_STATUS_OK);
		upnp->add_device(device);
		FUZZ_CHECK(is_result(upnp->add_port_mapping(4000, 0, "", (mode & 4) ? "TCP" : "UDP", mode >> 4)));
		FUZZ_CHECK(is_result(upnp->delete_port_mapping(4000)));
		const String external = upnp->query_external_address();
		FUZZ_CHECK(external.length() < 16);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
