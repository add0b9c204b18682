// UPNP: argument checks, the device list, the gateway choice, discovery against the
// scripted gateway inside a private network namespace, and replacing old mappings.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "core/list.h"
#include "tests/modules/upnp/upnp_test_support.h"
#include "tests/test_utils.h"

using namespace upnp_test;

namespace {

const ::testing::Environment *const upnp_classes = ::testing::AddGlobalTestEnvironment(new UPNPClasses);

const char *const IGD = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
const char *const WANIP = "urn:schemas-upnp-org:service:WANIPConnection:1";
const char *const WAN_DEVICE = "urn:schemas-upnp-org:device:WANDevice:1";

Ref<UPNPDevice> device_with_status(UPNPDevice::IGDStatus p_status, const char *p_url = "") {
	Ref<UPNPDevice> dev;
	dev.create_new();
	dev->set_igd_status(p_status);
	dev->set_description_url(p_url);
	return dev;
}

std::string text(const String &p_text) {
	return mbedtls_test::std_str(p_text);
}

TEST(UPNP, DiscoverRefusesBadArgumentsAndKeepsTheList) {
	Ref<UPNP> upnp;
	upnp.create_new();
	upnp->add_device(device_with_status(UPNPDevice::IGD_STATUS_OK));
	ReportCapture capture;
	const struct {
		int timeout, ttl;
		std::string report;
	} cases[] = {
		{ -1, 2, "Condition \"timeout < 0\" is true. Returned: UPNP_RESULT_INVALID_PARAM" },
		{ 10, -1, "Condition \"ttl < 0\" is true. Returned: UPNP_RESULT_INVALID_PARAM" },
		{ 10, 256, "Condition \"ttl > 255\" is true. Returned: UPNP_RESULT_INVALID_PARAM" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(upnp->discover(c.timeout, c.ttl), UPNP::UPNP_RESULT_INVALID_PARAM);
		EXPECT_EQ(capture.last().condition, c.report);
		EXPECT_EQ(upnp->get_device_count(), 1);
	}
}

TEST(UPNP, DeviceListAndGatewayChoice) {
	Ref<UPNP> upnp;
	upnp.create_new();
	ReportCapture capture;
	EXPECT_TRUE(upnp->get_gateway().is_null());
	EXPECT_EQ(capture.last().condition, "Condition \"devices.size() < 1\" is true. Returned: nullptr");
	EXPECT_EQ(upnp->add_port_mapping(80), UPNP::UPNP_RESULT_NO_GATEWAY);
	EXPECT_EQ(upnp->delete_port_mapping(80), UPNP::UPNP_RESULT_NO_GATEWAY);
	EXPECT_EQ(upnp->query_external_address(), "");

	upnp->add_device(Ref<UPNPDevice>());
	EXPECT_EQ(capture.last().condition, "Condition \"device == nullptr\" is true.");
	upnp->add_device(device_with_status(UPNPDevice::IGD_STATUS_NO_IGD, "a"));
	upnp->add_device(device_with_status(UPNPDevice::IGD_STATUS_OK, "b"));
	upnp->add_device(device_with_status(UPNPDevice::IGD_STATUS_OK, "c"));
	EXPECT_EQ(upnp->get_device_count(), 3);
	EXPECT_EQ(text(upnp->get_gateway()->get_description_url()), "b");

	const size_t before = capture.count();
	EXPECT_TRUE(upnp->get_device(3).is_null());
	ASSERT_EQ(capture.count(), before + 1);
	EXPECT_EQ(capture.last().function, "get_device");
	upnp->set_device(0, Ref<UPNPDevice>());
	EXPECT_EQ(capture.last().condition, "Condition \"device == nullptr\" is true.");
	EXPECT_EQ(text(upnp->get_device(0)->get_description_url()), "a");
	upnp->set_device(5, device_with_status(UPNPDevice::IGD_STATUS_OK));
	EXPECT_EQ(capture.last().function, "set_device");

	upnp->remove_device(1);
	EXPECT_EQ(text(upnp->get_device(1)->get_description_url()), "c");
	upnp->remove_device(0);
	upnp->remove_device(0);
	upnp->add_device(device_with_status(UPNPDevice::IGD_STATUS_HTTP_ERROR));
	// Devices that all failed the check: no gateway, silently.
	const size_t quiet = capture.count();
	EXPECT_TRUE(upnp->get_gateway().is_null());
	EXPECT_EQ(capture.count(), quiet);
	upnp->clear_devices();
	EXPECT_EQ(upnp->get_device_count(), 0);
}

TEST(UPNP, RegistersItsResultsInOrder) {
	List<StringName> constants;
	ClassDB::get_enum_constants("UPNP", "UPNPResult", &constants);
	ASSERT_EQ(constants.size(), 29);
	EXPECT_EQ(text(String(constants.front()->get())), "UPNP_RESULT_SUCCESS");
	EXPECT_EQ(text(String(constants.back()->get())), "UPNP_RESULT_UNKNOWN_ERROR");
	EXPECT_EQ(ClassDB::get_integer_constant("UPNP", "UPNP_RESULT_NO_DEVICES"), 27);
	EXPECT_EQ(ClassDB::get_integer_constant("UPNPDevice", "IGD_STATUS_MALLOC_ERROR"), 8);
	Ref<UPNP> upnp(Object::cast_to<UPNP>(ClassDB::instance("UPNP")));
	ASSERT_TRUE(upnp.is_valid());
	upnp->set("discover_local_port", 70000); // Stored unchecked.
	EXPECT_EQ(int(upnp->get("discover_local_port")), 70000);
}

// Summarises one discovery: the result, then each device's service type, status and
// control URL's path.
std::string discover_summary(const std::string &p_config, int p_ttl, const std::string &p_filter) {
	ScriptedGateway gateway;
	if (!gateway.start(p_config)) {
		return "gateway failed";
	}
	Ref<UPNP> upnp;
	upnp.create_new();
	upnp->set_discover_multicast_if("127.0.0.1");
	// Long enough for the scripted gateway's answer on a loaded machine: 300 ms lost it now
	// and then while the whole suite ran.
	const int result = upnp->discover(1500, p_ttl, String(p_filter.c_str()));
	std::string summary = std::to_string(result);
	for (int i = 0; i < upnp->get_device_count(); i++) {
		Ref<UPNPDevice> dev = upnp->get_device(i);
		const std::string control = text(dev->get_igd_control_url());
		summary += " | " + text(dev->get_service_type()) + " " + std::to_string(dev->get_igd_status());
		if (!control.empty()) {
			summary += " " + control.substr(control.rfind('/')) + " " + text(dev->get_igd_our_addr()) + " " + text(dev->get_igd_service_type());
		}
	}
	return summary;
}

std::string answers(const std::vector<std::pair<const char *, const char *>> &p_answers, const std::string &p_more = "") {
	std::string json = R"({"ssdp": true, "answers": [)";
	for (size_t i = 0; i < p_answers.size(); i++) {
		json += std::string(i ? ", " : "") + "{\"st\": \"" + p_answers[i].first + "\", \"path\": \"" + p_answers[i].second + "\"}";
	}
	return json + "]" + p_more + "}";
}

TEST(UPNP, DiscoveryAgainstTheScriptedGateway) {
	const std::string three = answers({ { IGD, "/igd.xml" }, { WANIP, "/igd.xml" }, { "upnp:rootdevice", "/igd.xml" } });
	const std::string ok = std::string(" /ctl 127.0.0.1 ") + WANIP;
	const struct {
		std::string config;
		int ttl;
		std::string filter;
		std::string summary;
	} cases[] = {
		// The default filter searches the gateway list but keeps only gateway answers.
		{ three, 2, "InternetGatewayDevice", std::string("0 | ") + IGD + " 0" + ok },
		// The library's gateway search stops at the first kind that is answered.
		{ three, 255, "rootdevice", "0" },
		{ answers({ { "upnp:rootdevice", "/igd.xml" } }), 255, "rootdevice", "0 | upnp:rootdevice 0" + ok },
		// Any other filter searches everything and keeps what contains it; the others
		// still take part in the gateway check.
		{ answers({ { WAN_DEVICE, "/wan.xml" }, { IGD, "/igd.xml" } }, R"(, "http_errors": {"/wan.xml": 500})"), 2, "WANDevice",
				std::string("0 | ") + WAN_DEVICE + " 1" },
		{ answers({ { WAN_DEVICE, "/igd.xml" }, { IGD, "/igd.xml" } }), 2, "WANDevice", std::string("0 | ") + WAN_DEVICE + " 0" + ok },
		{ three, 2, "MediaServer", "0" },
		{ answers({}), 2, "", "27" },
		{ answers({ { IGD, "/broken.xml" } }, R"(, "http_errors": {"/broken.xml": 404})"), 2, "", std::string("0 | ") + IGD + " 1" },
		{ answers({ { IGD, "/empty.xml" } }, R"(, "empty": ["/empty.xml"])"), 2, "", std::string("0 | ") + IGD + " 2" },
		{ answers({ { IGD, "/igd.xml" } }, R"(, "connected": false)"), 2, "", std::string("0 | ") + IGD + " 5" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(in_private_network([&] { return discover_summary(c.config, c.ttl, c.filter); }), c.summary) << c.filter;
	}
}

TEST(UPNP, OldMappingsAreReplacedOnlyForThisHost) {
	ScriptedGateway gateway;
	ASSERT_TRUE(gateway.start(R"({"mappings": {"UDP 4000": "127.0.0.1", "UDP 4001": "192.0.2.9"}})"));
	Ref<UPNP> upnp;
	upnp.create_new();
	upnp->add_device(gateway.device());
	ReportCapture capture;

	// Ours: removed, then mapped again.
	EXPECT_EQ(upnp->add_port_mapping(4000), UPNP::UPNP_RESULT_SUCCESS);
	EXPECT_NE(gateway.action("DeletePortMapping"), "");
	// Another host's: left alone, and the gateway's refusal is the answer.
	EXPECT_EQ(upnp->add_port_mapping(4001), UPNP::UPNP_RESULT_CONFLICT_WITH_OTHER_MAPPING);
	// None: nothing to remove, so no failed removal is reported.
	const size_t before = capture.count();
	EXPECT_EQ(upnp->add_port_mapping(4002), UPNP::UPNP_RESULT_SUCCESS);
	EXPECT_EQ(capture.count(), before);
	size_t deletes = 0;
	for (const std::string &line : gateway.actions()) {
		deletes += line.find("\"action\": \"DeletePortMapping\"") != std::string::npos;
	}
	EXPECT_EQ(deletes, 1u);
	EXPECT_EQ(upnp->query_external_address(), "1.2.3.4");
	EXPECT_EQ(upnp->delete_port_mapping(4000), UPNP::UPNP_RESULT_SUCCESS);
}

// The output of a shell command, or "" when it could not run.
std::string command_output(const std::string &p_command) {
	std::string out;
	FILE *pipe = popen(p_command.c_str(), "r");
	if (!pipe) {
		return out;
	}
	char buffer[512];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
		out.append(buffer, got);
	}
	pclose(pipe);
	return out;
}

// How many rules of the gateway's table name the external port.
std::string rules_for(const std::string &p_ns, int p_port) {
	const std::string out = command_output("ip netns exec " + p_ns + " nft list table inet zupnp");
	int count = 0;
	const std::string needle = "dport " + std::to_string(p_port);
	for (size_t at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) {
		count++;
	}
	return std::to_string(count);
}

// Discovery and mapping against miniupnpd, and the library's own client against the same
// daemon as the reference, summarised as one line of results.
std::string daemon_summary() {
	const std::string ns = "zarvo_upnp_" + std::to_string(getpid());
	const std::string dir = mbedtls_test::temp_dir();
	const std::string script = std::string("sh ") + ZARVO_UPNP_TESTS_DIR + "/miniupnpd_gateway.sh ";
	if (system((script + "start " + ns + " " + dir + " >/dev/null 2>&1").c_str()) != 0) {
		system((script + "stop " + ns + " >/dev/null 2>&1").c_str());
		return "gateway failed: " + command_output("cat " + dir + "/miniupnpd.log");
	}
	std::string summary;
	{
		Ref<UPNP> upnp;
		upnp.create_new();
		upnp->set_discover_multicast_if("192.168.77.2");
		// One call a statement: the operands of + are evaluated in no fixed order. A loaded
		// machine may answer late: the search is asked again, up to three times.
		int found = upnp->discover(1000);
		for (int attempt = 1; attempt < 3 && upnp->get_device_count() == 0; attempt++) {
			found = upnp->discover(2000);
		}
		summary += "discover " + std::to_string(found) + " devices " + std::to_string(upnp->get_device_count());
		Ref<UPNPDevice> gateway = upnp->get_gateway();
		if (gateway.is_valid()) {
			summary += " status " + std::to_string(gateway->get_igd_status()) + " ours " + text(gateway->get_igd_our_addr());
		}
		summary += " external " + text(upnp->query_external_address());
		const int added = upnp->add_port_mapping(40000, 0, "zarvo", "UDP");
		summary += " | add " + std::to_string(added) + " rules " + rules_for(ns, 40000);
		// Ours already: replaced, not refused.
		const int again = upnp->add_port_mapping(40000, 0, "zarvo", "UDP");
		summary += " again " + std::to_string(again) + " rules " + rules_for(ns, 40000);
		const int deleted = upnp->delete_port_mapping(40000);
		summary += " delete " + std::to_string(deleted) + " rules " + rules_for(ns, 40000);
	}
	command_output("upnpc -m 192.168.77.2 -a 192.168.77.2 40001 40001 UDP 2>&1");
	summary += " | upnpc add rules " + rules_for(ns, 40001);
	command_output("upnpc -m 192.168.77.2 -d 40001 UDP 2>&1");
	summary += " delete rules " + rules_for(ns, 40001);
	system((script + "stop " + ns + " >/dev/null 2>&1").c_str());
	return summary;
}

TEST(UPNP, MapsPortsOnMiniupnpdLikeItsOwnClient) {
	EXPECT_EQ(in_private_network(daemon_summary),
			"discover 0 devices 1 status 0 ours 192.168.77.2 external 1.2.3.4"
			" | add 0 rules 2 again 0 rules 2 delete 0 rules 0"
			" | upnpc add rules 2 delete rules 0");
}

} // namespace
