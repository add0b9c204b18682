/*
 * Sends the SOAP requests of a single gateway and exposes the device's fields to scripts. The
 * control URL, service type and own address stored by the gateway check are the inputs of these
 * requests, so the check, or a caller setting the same fields, has to come first. Each request
 * converts its arguments to the C texts the library expects, blocks until the answer, and reads 0
 * as success. Failures become a translated result code or an empty text.
 */
#include "modules/upnp/upnp_device.h"

#include <miniupnpc/upnpcommands.h>

#include <string>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "modules/upnp/upnp.h"

void UPNPDevice::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("is_valid_gateway", &UPNPDevice::is_valid_gateway);
	ClassDB::bind_method("query_external_address", &UPNPDevice::query_external_address);
	ClassDB::bind_method("add_port_mapping", &UPNPDevice::add_port_mapping, 0, String(), String("UDP"), 0);
	ClassDB::bind_method("delete_port_mapping", &UPNPDevice::delete_port_mapping, String("UDP"));

	ClassDB::bind_method("set_description_url", &UPNPDevice::set_description_url);
	ClassDB::bind_method("get_description_url", &UPNPDevice::get_description_url);
	ClassDB::bind_method("set_service_type", &UPNPDevice::set_service_type);
	ClassDB::bind_method("get_service_type", &UPNPDevice::get_service_type);
	ClassDB::bind_method("set_igd_control_url", &UPNPDevice::set_igd_control_url);
	ClassDB::bind_method("get_igd_control_url", &UPNPDevice::get_igd_control_url);
	ClassDB::bind_method("set_igd_service_type", &UPNPDevice::set_igd_service_type);
	ClassDB::bind_method("get_igd_service_type", &UPNPDevice::get_igd_service_type);
	ClassDB::bind_method("set_igd_our_addr", &UPNPDevice::set_igd_our_addr);
	ClassDB::bind_method("get_igd_our_addr", &UPNPDevice::get_igd_our_addr);
	// The status can be written from scripts, and is_valid_gateway looks at nothing else. A device
	// built by hand therefore counts as a gateway once its status is IGD_STATUS_OK, and its
	// control URL, service type and own address must then be filled in as well.
	ClassDB::bind_method("set_igd_status", &UPNPDevice::set_igd_status);
	ClassDB::bind_method("get_igd_status", &UPNPDevice::get_igd_status);

	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "description_url"), "set_description_url", "get_description_url");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "service_type"), "set_service_type", "get_service_type");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "igd_control_url"), "set_igd_control_url", "get_igd_control_url");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "igd_service_type"), "set_igd_service_type", "get_igd_service_type");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "igd_our_addr"), "set_igd_our_addr", "get_igd_our_addr");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "igd_status", PROPERTY_HINT_ENUM), "set_igd_status", "get_igd_status");

	ClassDB::bind_integer_constant(cls, "IGDStatus", "IGD_STATUS_OK", IGD_STATUS_OK);
	ClassDB::bind_integer_constant(cls, "IGDStatus", "IGD_STATUS_HTTP_ERROR", IGD_STATUS_HTTP_ERROR);
	ClassDB::bind_integer_constant(cls, "IGDStatus", "IGD_STATUS_HTTP_EMPTY", IGD_STATUS_HTTP_EMPTY);
	ClassDB::bind_integer_constant(cls, "IGDStatus", "IGD_STATUS_NO_URLS", IGD_STATUS_NO_URLS);
	ClassDB::bind_integer_constant(cls, "IGDStatus", "IGD_STATUS_NO_IGD", IGD_STATUS_NO_IGD);
	ClassDB::bind_integer_constant(cls, "IGDStatus", "IGD_STATUS_DISCONNECTED", IGD_STATUS_DISCONNECTED);
	ClassDB::bind_integer_constant(cls, "IGDStatus", "IGD_STATUS_UNKNOWN_DEVICE", IGD_STATUS_UNKNOWN_DEVICE);
	ClassDB::bind_integer_constant(cls, "IGDStatus", "IGD_STATUS_INVALID_CONTROL", IGD_STATUS_INVALID_CONTROL);
	ClassDB::bind_integer_constant(cls, "IGDStatus", "IGD_STATUS_MALLOC_ERROR", IGD_STATUS_MALLOC_ERROR);
	ClassDB::bind_integer_constant(cls, "IGDStatus", "IGD_STATUS_UNKNOWN_ERROR", IGD_STATUS_UNKNOWN_ERROR);
}

// Gives an empty text, with an error report, both when the status is not OK and when the request
// fails.
String UPNPDevice::query_external_address() const {
	ERR_FAIL_COND_V(!is_valid_gateway(), "");
	char addr[16] = {};
	// The byte strings made by utf8 are temporaries that last until the end of this statement,
	// long enough for the call. Storing their data pointers in variables first would leave them
	// dangling.
	int i = UPNP_GetExternalIPAddress(igd_control_url.utf8().get_data(), igd_service_type.utf8().get_data(), addr);
	ERR_FAIL_COND_V(i != (0), "");
	return String(addr);
}

// Arguments are checked before any network traffic, and the first failing check decides the
// result. The external port must be 1 to 65535, while the internal one may also be 0. The protocol
// is compared exactly, so "udp" is refused. With port 7000, internal port 0 and duration 0, the
// gateway is asked to send external 7000 to port 7000 of this host without a time limit.
int UPNPDevice::add_port_mapping(int port, int port_internal, String desc, String proto, int duration) const {
	ERR_FAIL_COND_V(!is_valid_gateway(), UPNP::UPNP_RESULT_INVALID_GATEWAY);
	ERR_FAIL_COND_V(port < 1 || port > 65535, UPNP::UPNP_RESULT_INVALID_PORT);
	ERR_FAIL_COND_V(port_internal < 0 || port_internal > 65535, UPNP::UPNP_RESULT_INVALID_PORT);
	ERR_FAIL_COND_V(proto != "UDP" && proto != "TCP", UPNP::UPNP_RESULT_INVALID_PROTOCOL);
	ERR_FAIL_COND_V(duration < 0, UPNP::UPNP_RESULT_INVALID_DURATION);

	// The named locals own the texts whose pointers go into the call below, so they must stay in
	// scope until it returns.
	const ByteString control = igd_control_url.utf8();
	const ByteString service = igd_service_type.utf8();
	const std::string external = std::to_string(port);
	// Internal port 0 maps the external port to the same port on this host.
	const std::string internal = port_internal ? std::to_string(port_internal) : external;
	// The mapping leads to the address the gateway check recorded for this host. If that address
	// has changed since, a new check is needed before mapping.
	const ByteString client = igd_our_addr.utf8();
	const ByteString description = desc.utf8();
	const ByteString protocol = proto.utf8();
	// No lease text asks for a mapping without a time limit.
	const std::string lease = std::to_string(duration);
	// The library takes ports and lease as decimal text. The null after the protocol is the remote
	// host and admits any sender; a null description makes the library use its own default text.
	int i = UPNP_AddPortMapping(control.get_data(), service.get_data(), external.c_str(), internal.c_str(),
			client.get_data(), desc.empty() ? nullptr : description.get_data(), protocol.get_data(), nullptr,
			duration > 0 ? lease.c_str() : nullptr);
	// Some refusals depend on the arguments: a gateway that knows only permanent mappings answers
	// a nonzero duration with 725, which becomes UPNP_RESULT_ONLY_PERMANENT_LEASE_SUPPORTED.
	ERR_FAIL_COND_V(i != (0), UPNP::upnp_result(i));
	return UPNP::UPNP_RESULT_SUCCESS;
}

// The external port and protocol identify the mapping, so the same port can be mapped for UDP and
// TCP and each needs its own removal.
int UPNPDevice::delete_port_mapping(int port, String proto) const {
	ERR_FAIL_COND_V(port < 1 || port > 65535, UPNP::UPNP_RESULT_INVALID_PORT);
	ERR_FAIL_COND_V(proto != "UDP" && proto != "TCP", UPNP::UPNP_RESULT_INVALID_PROTOCOL);
	// The remote host is null as in add_port_mapping, so the request names the same entry that was
	// added.
	int i = UPNP_DeletePortMapping(igd_control_url.utf8().get_data(), igd_service_type.utf8().get_data(),
			std::to_string(port).c_str(), proto.utf8().get_data(), nullptr);
	ERR_FAIL_COND_V(i != (0), UPNP::upnp_result(i));
	return UPNP::UPNP_RESULT_SUCCESS;
}

// UPNP::add_port_mapping compares the result with this host's address to decide whether an old
// mapping may be replaced. Only the client is used; the other buffers just receive the rest of the
// answer.
String UPNPDevice::get_mapping_client(int p_port, const String &p_proto) const {
	// The sizes the library writes at most.
	char client[16] = {};
	// Five digits and the closing zero: 65535 just fits.
	char internal_port[6] = {};
	char description[80] = {};
	char enabled[4] = {};
	char lease[16] = {};
	const int i = UPNP_GetSpecificPortMappingEntry(igd_control_url.utf8().get_data(), igd_service_type.utf8().get_data(),
			std::to_string(p_port).c_str(), p_proto.utf8().get_data(), nullptr, client, internal_port,
			description, enabled, lease);
	// A failed request looks the same as a free port, so the caller goes straight on to its add,
	// whose own result then tells what is wrong.
	if (i != 0) {
		return String();
	}
	client[sizeof(client) - 1] = 0;
	return String(client);
}
