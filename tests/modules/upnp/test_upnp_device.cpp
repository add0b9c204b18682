// UPNPDevice: its checks before any request, and its SOAP actions against the scripted
// gateway (arguments sent, faults turned into results).

#include <gtest/gtest.h>

#include "tests/modules/upnp/upnp_test_support.h"
#include "tests/test_utils.h"

using namespace upnp_test;

namespace {

// Initialising this constant hands the environment to gtest before main can start the tests. gtest
// owns the object and runs its SetUp, which registers the UPNP classes, before the first test.
const ::testing::Environment *const upnp_classes = ::testing::AddGlobalTestEnvironment(new UPNPClasses);

// A freshly made device starts with an error status, so it counts as no gateway until a status of
// OK is set. The query and the add stop at that check, while deleting goes on to its own argument
// checks.
TEST(UPNPDevice, ANewDeviceIsNoGateway) {
	Ref<UPNPDevice> dev;
	dev.create_new();
	EXPECT_EQ(dev->get_igd_status(), UPNPDevice::IGD_STATUS_UNKNOWN_ERROR);
	EXPECT_FALSE(dev->is_valid_gateway());
	ReportCapture capture;
	EXPECT_EQ(dev->query_external_address(), "");
	EXPECT_EQ(capture.last().condition, "Condition \"!is_valid_gateway()\" is true. Returned: \"\"");
	// The gateway test comes before the port test.
	EXPECT_EQ(dev->add_port_mapping(0), UPNP::UPNP_RESULT_INVALID_GATEWAY);
	EXPECT_EQ(capture.last().condition, "Condition \"!is_valid_gateway()\" is true. Returned: UPNP::UPNP_RESULT_INVALID_GATEWAY");
	// Deleting checks its arguments, then asks the empty control URL, which the library
	// cannot reach.
	EXPECT_EQ(dev->delete_port_mapping(0), UPNP::UPNP_RESULT_INVALID_PORT);
	// The port is in range, so this call gets as far as the library. Only success is ruled out,
	// because the number depends on how the library fails; the report below shows that its code
	// went through upnp_result.
	const int result = dev->delete_port_mapping(1234);
	EXPECT_NE(result, UPNP::UPNP_RESULT_SUCCESS);
	EXPECT_EQ(capture.last().condition, "Condition \"i != (0)\" is true. Returned: UPNP::upnp_result(i)");
}

// Each row holds exactly one bad argument, so the report names the check that fired. An internal
// port of 0 is in range: the rows with the bad protocol and the bad duration carry it and still
// reach those later checks. Protocol names are matched by case, so "udp" is refused.
TEST(UPNPDevice, ArgumentsAreCheckedInOrder) {
	Ref<UPNPDevice> dev;
	dev.create_new();
	// The status alone makes the device pass the gateway check. Its control URL stays empty, which
	// does no harm here because every call is refused before a request is made.
	dev->set_igd_status(UPNPDevice::IGD_STATUS_OK);
	ReportCapture capture;
	const std::string bad_port = "Condition \"port < 1 || port > 65535\" is true. Returned: UPNP::UPNP_RESULT_INVALID_PORT";
	const std::string bad_internal = "Condition \"port_internal < 0 || port_internal > 65535\" is true. Returned: UPNP::UPNP_RESULT_INVALID_PORT";
	const std::string bad_proto = "Condition \"proto != \"UDP\" && proto != \"TCP\"\" is true. Returned: UPNP::UPNP_RESULT_INVALID_PROTOCOL";
	const struct {
		int port, internal;
		const char *proto;
		int duration;
		int result;
		std::string report;
	} adds[] = {
		{ 0, 0, "UDP", 0, UPNP::UPNP_RESULT_INVALID_PORT, bad_port },
		{ 65536, 0, "UDP", 0, UPNP::UPNP_RESULT_INVALID_PORT, bad_port },
		{ 80, -1, "UDP", 0, UPNP::UPNP_RESULT_INVALID_PORT, bad_internal },
		{ 80, 65536, "UDP", 0, UPNP::UPNP_RESULT_INVALID_PORT, bad_internal },
		{ 80, 0, "udp", 0, UPNP::UPNP_RESULT_INVALID_PROTOCOL, bad_proto },
		{ 80, 0, "TCP", -1, UPNP::UPNP_RESULT_INVALID_DURATION, "Condition \"duration < 0\" is true. Returned: UPNP::UPNP_RESULT_INVALID_DURATION" },
	};
	for (const auto &c : adds) {
		EXPECT_EQ(dev->add_port_mapping(c.port, c.internal, "", c.proto, c.duration), c.result) << c.report;
		EXPECT_EQ(capture.last().condition, c.report);
	}
	EXPECT_EQ(dev->delete_port_mapping(65536), UPNP::UPNP_RESULT_INVALID_PORT);
	EXPECT_EQ(capture.last().condition, bad_port);
	EXPECT_EQ(dev->delete_port_mapping(80, "udp"), UPNP::UPNP_RESULT_INVALID_PROTOCOL);
	EXPECT_EQ(capture.last().condition, bad_proto);
}

// Codes above 0 are the gateway's SOAP faults, negative ones come from the library itself, and 0
// is success. Several codes may share one result: 402 and -2 both give 20, 403 and 606 both give
// 1. A code without a result of its own, such as 717 or 730, ends as 28, the unknown error.
TEST(UPNPDevice, CodesBecomeResults) {
	const struct {
		int code, result;
	} cases[] = {
		{ 0, 0 },
		{ 402, 20 },
		{ -2, 20 },
		{ 403, 1 },
		{ 606, 1 },
		{ 501, 5 },
		{ 714, 4 },
		{ 715, 6 },
		{ 716, 7 },
		{ 718, 13 },
		{ 724, 14 },
		{ 725, 15 },
		{ 726, 9 },
		{ 727, 10 },
		{ 728, 11 },
		{ 729, 12 },
		{ 732, 8 },
		{ 733, 3 },
		{ -3, 23 },
		{ -4, 21 },
		{ -5, 25 },
		{ -1, 28 },
		{ 717, 28 },
		{ 730, 28 },
		{ 1, 28 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(UPNP::upnp_result(c.code), c.result) << c.code;
	}
}

// gtest builds a new fixture for each test, so each has its own gateway process and an action log
// that starts empty. That is what makes fixed positions in actions() dependable.
class UPNPDeviceGatewayTest : public ::testing::Test {
protected:
	ScriptedGateway gateway;
	void SetUp() override {
		// The faults are keyed by external port: a mapping of port 7180 is answered with fault
		// 718. A failed assertion in SetUp keeps the test body from running without a gateway.
		ASSERT_TRUE(gateway.start(R"({"faults": {"7180": 718, "6060": 606}, "external_ip": "1.2.3.4"})"));
	}
};

TEST_F(UPNPDeviceGatewayTest, MappingSendsTheArgumentsTheGatewayNeeds) {
	Ref<UPNPDevice> dev = gateway.device();
	EXPECT_EQ(dev->query_external_address(), "1.2.3.4");
	// With only the port given, the internal port takes the same number, the protocol is UDP, the
	// lease is 0 and the description is the library's own name. The checks on the first mapping
	// below pin these defaults.
	EXPECT_EQ(dev->add_port_mapping(65535), UPNP::UPNP_RESULT_SUCCESS);
	EXPECT_EQ(dev->add_port_mapping(5000, 6000, String::utf8("Gäme"), "TCP", 3600), UPNP::UPNP_RESULT_SUCCESS);
	EXPECT_EQ(dev->delete_port_mapping(5000, "TCP"), UPNP::UPNP_RESULT_SUCCESS);
	const std::vector<std::string> actions = gateway.actions();
	// The size must be asserted before indexing. The address query is entry 0, so the two mappings
	// are entries 1 and 2 and the removal is entry 3.
	ASSERT_EQ(actions.size(), 4u);
	const std::string &first = actions[1];
	for (const char *part : { "\"NewExternalPort\": \"65535\"", "\"NewInternalPort\": \"65535\"", "\"NewLeaseDuration\": \"0\"",
				 "\"NewPortMappingDescription\": \"libminiupnpc\"", "\"NewInternalClient\": \"127.0.0.1\"", "\"NewEnabled\": \"1\"",
				 "\"NewProtocol\": \"UDP\"" }) {
		EXPECT_NE(first.find(part), std::string::npos) << part << " in " << first;
	}
	const std::string &second = actions[2];
	// The log is JSON that escapes non-ASCII letters, so the "ä" sent as UTF-8 is looked for as a
	// backslash followed by u00e4.
	for (const char *part : { "\"NewExternalPort\": \"5000\"", "\"NewInternalPort\": \"6000\"", "\"NewLeaseDuration\": \"3600\"",
				 "\"NewPortMappingDescription\": \"G\\u00e4me\"", "\"NewProtocol\": \"TCP\"" }) {
		EXPECT_NE(second.find(part), std::string::npos) << part << " in " << second;
	}
	EXPECT_NE(actions[3].find("\"action\": \"DeletePortMapping\""), std::string::npos);
	EXPECT_NE(actions[3].find("\"NewExternalPort\": \"5000\""), std::string::npos);
}

TEST_F(UPNPDeviceGatewayTest, GatewayFaultsAndUnreachableGateways) {
	Ref<UPNPDevice> dev = gateway.device();
	ReportCapture capture;
	const struct {
		int port;
		int result;
	} faults[] = { { 7180, UPNP::UPNP_RESULT_CONFLICT_WITH_OTHER_MAPPING }, { 6060, UPNP::UPNP_RESULT_NOT_AUTHORIZED } };
	for (const auto &f : faults) {
		EXPECT_EQ(dev->add_port_mapping(f.port), f.result) << f.port;
		EXPECT_EQ(capture.last().condition, "Condition \"i != (0)\" is true. Returned: UPNP::upnp_result(i)");
		EXPECT_EQ(capture.last().function, "add_port_mapping");
	}
	// Port 4321 was never mapped on this gateway, so the removal is answered with a fault.
	EXPECT_EQ(dev->delete_port_mapping(4321), UPNP::UPNP_RESULT_NO_SUCH_ENTRY_IN_ARRAY);

	// Nothing listens there: the library gets no HTTP answer.
	dev->set_igd_control_url("http://127.0.0.1:1/ctl");
	// The status is still OK, so both calls pass the gateway check and fail only at the request
	// itself.
	EXPECT_EQ(dev->add_port_mapping(80), UPNP::UPNP_RESULT_HTTP_ERROR);
	EXPECT_EQ(dev->query_external_address(), "");
	EXPECT_EQ(capture.last().condition, "Condition \"i != (0)\" is true. Returned: \"\"");
}

} // namespace
