/*
 * Checks IP_Unix against the running system: literal names are resolved, and the interface list is
 * compared with a direct walk of getifaddrs. The fixture makes a resolver for each of its tests
 * and frees it afterwards. The factory test stands outside the fixture because it swaps the
 * process-wide creator functions, and IP::create refuses to work while an IP singleton exists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ifaddrs.h>
#include <map>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "drivers/unix/ip_unix.h"
#include "drivers/unix/net_socket_posix.h"
#include "tests/test_utils.h"

namespace {

// The explicit UTF-8 length sets the size of the copy. The result serves as a key into the
// std::map built from the system's own interface names.
std::string to_std(const String &p_text) {
	ByteString b = p_text.utf8();
	return std::string(b.get_data(), size_t(b.length()));
}

// TearDown also runs after a failed ASSERT, so the resolver is freed however a test ends.
class IPUnixTest : public ::testing::Test {
protected:
	IP_Unix *ip = nullptr;

	void SetUp() override { ip = new_object<IP_Unix>(); }
	void TearDown() override { free_object(ip); }
};

TEST_F(IPUnixTest, ResolvesLiteralAndLoopbackNames) {
	IP_Address v4 = ip->_resolve_hostname("127.0.0.1", IP::TYPE_ANY);
	ASSERT_TRUE(v4.is_valid());
	ASSERT_TRUE(v4.is_ipv4());
	const uint8_t expected[4] = { 127, 0, 0, 1 };
	EXPECT_EQ(memcmp(v4.get_ipv4(), expected, 4), 0);

	IP_Address only4 = ip->_resolve_hostname("127.0.0.1", IP::TYPE_IPV4);
	EXPECT_TRUE(only4 == v4);

	IP_Address v6 = ip->_resolve_hostname("::1", IP::TYPE_IPV6);
	ASSERT_TRUE(v6.is_valid());
	EXPECT_FALSE(v6.is_ipv4());
	// The address ::1 is fifteen zero bytes followed by a one, so the last of the sixteen bytes
	// identifies it.
	EXPECT_EQ(v6.get_address_bytes()[15], 1);
}

TEST_F(IPUnixTest, ANameThatDoesNotResolveGivesAnInvalidAddress) {
	ReportCapture capture;
	// The empty name never reaches a name server, so the test needs no network.
	IP_Address none = ip->_resolve_hostname("", IP::TYPE_ANY);
	EXPECT_FALSE(none.is_valid());
	// ASSERT ends the test here when nothing was reported, before the last report is read.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "getaddrinfo failed! Cannot resolve hostname.");
	EXPECT_NE(capture.last().file.find("drivers/unix/ip_unix"), std::string::npos);
}

// Each interface's addresses are expected in the reverse of the system's order: if getifaddrs
// gives A and then B for one name, the resolver must list B and then A.
TEST_F(IPUnixTest, InterfacesHoldEveryAddressNewestFirst) {
	Map<String, IP::Interface_Info> interfaces;
	ip->get_local_interfaces(&interfaces);

	// What the system lists, in its order, for the IPv4 and IPv6 entries only.
	std::map<std::string, std::vector<std::string>> system;
	struct ifaddrs *list = nullptr;
	ASSERT_EQ(getifaddrs(&list), 0);
	for (struct ifaddrs *ifa = list; ifa; ifa = ifa->ifa_next) {
		// An interface may have no address at all, so the pointer is tested before its family is
		// read.
		if (!ifa->ifa_addr || (ifa->ifa_addr->sa_family != AF_INET && ifa->ifa_addr->sa_family != AF_INET6)) {
			continue;
		}
		std::string bytes;
		if (ifa->ifa_addr->sa_family == AF_INET) {
			const uint8_t *a = reinterpret_cast<const uint8_t *>(&reinterpret_cast<sockaddr_in *>(ifa->ifa_addr)->sin_addr);
			bytes = std::string(10, '\0') + "\xff\xff" + std::string(reinterpret_cast<const char *>(a), 4);
		} else {
			const uint8_t *a = reinterpret_cast<sockaddr_in6 *>(ifa->ifa_addr)->sin6_addr.s6_addr;
			bytes = std::string(reinterpret_cast<const char *>(a), 16);
		}
		// The first IPv4 or IPv6 address of a name creates its entry, so a name without one never
		// gets a key.
		system[ifa->ifa_name].push_back(bytes);
	}
	// The names and addresses have been copied into strings by now; ifa_name and ifa_addr are
	// invalid after this call.
	freeifaddrs(list);

	ASSERT_EQ(size_t(interfaces.size()), system.size()); // Link-layer-only interfaces are absent.
	for (Map<String, IP::Interface_Info>::Element *E = interfaces.front(); E; E = E->next()) {
		const IP::Interface_Info &info = E->get();
		std::string name = to_std(info.name);
		SCOPED_TRACE(name);
		EXPECT_EQ(info.name_friendly, info.name);
		EXPECT_GT(info.index.to_int(), 0); // Decimal text of the system's index.

		std::vector<std::string> got;
		for (const List<IP_Address>::Element *F = info.ip_addresses.front(); F; F = F->next()) {
			got.push_back(std::string(reinterpret_cast<const char *>(F->get().get_address_bytes()), 16));
		}
		// A name the system did not list would give an empty vector here, and so a mismatch with
		// any addresses found.
		std::vector<std::string> want(system[name].rbegin(), system[name].rend());
		EXPECT_EQ(got, want);
	}

	const Map<String, IP::Interface_Info>::Element *lo = interfaces.find("lo");
	ASSERT_NE(lo, nullptr); // The loopback interface is listed like any other.
}

TEST_F(IPUnixTest, LocalAddressesIncludeTheLoopback) {
	List<IP_Address> addresses;
	ip->get_local_addresses(&addresses);
	const uint8_t loop[4] = { 127, 0, 0, 1 };
	bool found = false;
	for (const List<IP_Address>::Element *E = addresses.front(); E; E = E->next()) {
		// The family is checked first because only an IPv4 address has four bytes to compare.
		if (E->get().is_ipv4() && memcmp(E->get().get_ipv4(), loop, 4) == 0) {
			found = true;
		}
	}
	EXPECT_TRUE(found);
}

TEST(IPUnixFactoryTest, TheResolverAndSocketsComeFromTheInstalledCreators) {
	// Both creators are shared by the whole process, so they are kept here and put back at the end
	// for the tests that run later.
	IP::CreateFunc saved_ip = IP::get_create_func();
	NetSocket::CreateFunc saved_socket = NetSocket::get_create_func();

	ReportCapture capture;
	IP::set_create_func(nullptr);
	EXPECT_EQ(IP::create(), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!_create\" is true. Returned: nullptr");

	IP_Unix::make_default();
	IP *ip = IP::create();
	ASSERT_NE(ip, nullptr);
	EXPECT_EQ(IP::get_singleton(), ip);
	// A second resolver is refused while the first one lives; freeing the first empties the
	// singleton again.
	EXPECT_EQ(IP::create(), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"singleton\" is true. Returned: nullptr");
	free_object(ip);
	EXPECT_EQ(IP::get_singleton(), nullptr);

	NetSocket::set_create_func(nullptr);
	EXPECT_EQ(NetSocket::create(), nullptr);
	EXPECT_EQ(capture.last().condition, "Unable to create network socket, platform not supported");
	NetSocketPosix::make_default();
	Ref<NetSocket> sock(NetSocket::create());
	ASSERT_TRUE(sock.is_valid());
	EXPECT_FALSE(sock->is_open());
	// The handle is the sole owner of the new socket, so the socket goes away with it.
	EXPECT_EQ(sock->get_reference_count(), 1u);

	IP::set_create_func(saved_ip);
	NetSocket::set_create_func(saved_socket);
}

} // namespace
