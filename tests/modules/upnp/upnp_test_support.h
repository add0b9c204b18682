#ifndef ZARVO_UPNP_TEST_SUPPORT_H
#define ZARVO_UPNP_TEST_SUPPORT_H

// The scripted gateway (upnp_scripted_gateway.py) run in the background, the SOAP actions
// it logged, and a run of code inside a private network namespace whose loopback carries
// multicast, so that SSDP searches reach the scripted gateway and nothing else.

#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "modules/upnp/register_types.h"
#include "modules/upnp/upnp.h"
#include "tests/modules/mbedtls/mbedtls_test_utils.h"

namespace upnp_test {

class ScriptedGateway {
	mbedtls_test::Background child;

public:
	int port = 0;

	// p_config: the gateway's JSON configuration.
	bool start(const std::string &p_config);
	// The logged SOAP actions, one JSON line each.
	std::vector<std::string> actions() const;
	// The first logged action of that name, or the empty text.
	std::string action(const std::string &p_name) const;
	std::string url(const std::string &p_path) const { return "http://127.0.0.1:" + std::to_string(port) + p_path; }
	// A device already checked against this gateway, as discovery would leave it.
	Ref<UPNPDevice> device() const;
};

// Runs p_body in a child process inside a new network namespace with loopback up and
// multicast routed to it; returns what p_body returned, or "namespace failed: ...".
std::string in_private_network(const std::function<std::string()> &p_body);

class UPNPClasses : public ::testing::Environment {
public:
	void SetUp() override { register_upnp_types(); }
};

} // namespace upnp_test

#endif // ZARVO_UPNP_TEST_SUPPORT_H
