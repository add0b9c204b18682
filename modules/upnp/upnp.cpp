/*
 * Runs a blocking UPnP search and turns the answers into a list of checked devices, then sends
 * port mapping and address requests to the first device in that list whose check succeeded. The
 * search must come first, unless the caller fills the list by hand, because each request looks the
 * gateway up again in the current list. Results are plain enum values: the library's and the
 * gateway's numeric codes are translated in one place, which the device class uses as well. The
 * library's answer list and URL block are C allocations released here on each path.
 */
#include "modules/upnp/upnp.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/miniwget.h>

#include <cstdlib>

#include "core/class_db.h"
#include "core/error_macros.h"

// The gateway selection of API 18 takes a second address buffer; the calls here are those of
// API 17.
#if MINIUPNPC_API_VERSION != 17
#error "miniupnpc API 17 (release 2.2) is required"
#endif

void UPNP::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_device_count", &UPNP::get_device_count);
	ClassDB::bind_method("get_device", &UPNP::get_device);
	ClassDB::bind_method("add_device", &UPNP::add_device);
	ClassDB::bind_method("set_device", &UPNP::set_device);
	ClassDB::bind_method("remove_device", &UPNP::remove_device);
	ClassDB::bind_method("clear_devices", &UPNP::clear_devices);
	ClassDB::bind_method("get_gateway", &UPNP::get_gateway);
	// The trailing values are the script-side defaults. They repeat those in the class
	// declaration, so a change to one has to be made in the other too, or scripts and C++ callers
	// would search differently.
	ClassDB::bind_method("discover", &UPNP::discover, 2000, 2, String("InternetGatewayDevice"));
	ClassDB::bind_method("query_external_address", &UPNP::query_external_address);
	ClassDB::bind_method("add_port_mapping", &UPNP::add_port_mapping, 0, String(), String("UDP"), 0);
	ClassDB::bind_method("delete_port_mapping", &UPNP::delete_port_mapping, String("UDP"));
	ClassDB::bind_method("set_discover_multicast_if", &UPNP::set_discover_multicast_if);
	ClassDB::bind_method("get_discover_multicast_if", &UPNP::get_discover_multicast_if);
	ClassDB::bind_method("set_discover_local_port", &UPNP::set_discover_local_port);
	ClassDB::bind_method("get_discover_local_port", &UPNP::get_discover_local_port);
	ClassDB::bind_method("set_discover_ipv6", &UPNP::set_discover_ipv6);
	ClassDB::bind_method("is_discover_ipv6", &UPNP::is_discover_ipv6);

	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "discover_multicast_if"), "set_discover_multicast_if", "get_discover_multicast_if");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "discover_local_port", PROPERTY_HINT_RANGE, "0,65535"), "set_discover_local_port", "get_discover_local_port");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "discover_ipv6"), "set_discover_ipv6", "is_discover_ipv6");

	// The position in this table is the enum value: entry 0 is the success value and entry 28 the
	// unknown error. A new result needs its name at the same place here as in the enum.
	static const char *const names[] = {
		"UPNP_RESULT_SUCCESS",
		"UPNP_RESULT_NOT_AUTHORIZED",
		"UPNP_RESULT_PORT_MAPPING_NOT_FOUND",
		"UPNP_RESULT_INCONSISTENT_PARAMETERS",
		"UPNP_RESULT_NO_SUCH_ENTRY_IN_ARRAY",
		"UPNP_RESULT_ACTION_FAILED",
		"UPNP_RESULT_SRC_IP_WILDCARD_NOT_PERMITTED",
		"UPNP_RESULT_EXT_PORT_WILDCARD_NOT_PERMITTED",
		"UPNP_RESULT_INT_PORT_WILDCARD_NOT_PERMITTED",
		"UPNP_RESULT_REMOTE_HOST_MUST_BE_WILDCARD",
		"UPNP_RESULT_EXT_PORT_MUST_BE_WILDCARD",
		"UPNP_RESULT_NO_PORT_MAPS_AVAILABLE",
		"UPNP_RESULT_CONFLICT_WITH_OTHER_MECHANISM",
		"UPNP_RESULT_CONFLICT_WITH_OTHER_MAPPING",
		"UPNP_RESULT_SAME_PORT_VALUES_REQUIRED",
		"UPNP_RESULT_ONLY_PERMANENT_LEASE_SUPPORTED",
		"UPNP_RESULT_INVALID_GATEWAY",
		"UPNP_RESULT_INVALID_PORT",
		"UPNP_RESULT_INVALID_PROTOCOL",
		"UPNP_RESULT_INVALID_DURATION",
		"UPNP_RESULT_INVALID_ARGS",
		"UPNP_RESULT_INVALID_RESPONSE",
		"UPNP_RESULT_INVALID_PARAM",
		"UPNP_RESULT_HTTP_ERROR",
		"UPNP_RESULT_SOCKET_ERROR",
		"UPNP_RESULT_MEM_ALLOC_ERROR",
		"UPNP_RESULT_NO_GATEWAY",
		"UPNP_RESULT_NO_DEVICES",
		"UPNP_RESULT_UNKNOWN_ERROR",
	};
	// This catches a missing or surplus name but not two names swapped. It also relies on
	// UPNP_RESULT_UNKNOWN_ERROR staying the last enumerator, as does the loop bound below.
	static_assert(sizeof(names) / sizeof(names[0]) == UPNP_RESULT_UNKNOWN_ERROR + 1, "one name per result");
	for (int i = 0; i <= UPNP_RESULT_UNKNOWN_ERROR; i++) {
		ClassDB::bind_integer_constant(cls, "UPNPResult", names[i], i);
	}
}

// Positive codes come from the gateway's SOAP answer and negative ones from the library itself.
// Several codes may share a result, as 403 and 606 do, so the original number cannot be recovered
// from it. For example, 718 becomes UPNP_RESULT_CONFLICT_WITH_OTHER_MAPPING, while an unlisted
// code such as -1 ends as UPNP_RESULT_UNKNOWN_ERROR.
UPNP::UPNPResult UPNP::upnp_result(int p_code) {
	switch (p_code) {
		case 0:
			return UPNP_RESULT_SUCCESS;
		case 402:
		case -2:
			return UPNP_RESULT_INVALID_ARGS;
		case 403:
		case 606:
			return UPNP_RESULT_NOT_AUTHORIZED;
		case 501:
			return UPNP_RESULT_ACTION_FAILED;
		case 714:
			return UPNP_RESULT_NO_SUCH_ENTRY_IN_ARRAY;
		case 715:
			return UPNP_RESULT_SRC_IP_WILDCARD_NOT_PERMITTED;
		case 716:
			return UPNP_RESULT_EXT_PORT_WILDCARD_NOT_PERMITTED;
		case 718:
			return UPNP_RESULT_CONFLICT_WITH_OTHER_MAPPING;
		case 724:
			return UPNP_RESULT_SAME_PORT_VALUES_REQUIRED;
		case 725:
			return UPNP_RESULT_ONLY_PERMANENT_LEASE_SUPPORTED;
		case 726:
			return UPNP_RESULT_REMOTE_HOST_MUST_BE_WILDCARD;
		case 727:
			return UPNP_RESULT_EXT_PORT_MUST_BE_WILDCARD;
		case 728:
			return UPNP_RESULT_NO_PORT_MAPS_AVAILABLE;
		case 729:
			return UPNP_RESULT_CONFLICT_WITH_OTHER_MECHANISM;
		case 732:
			return UPNP_RESULT_INT_PORT_WILDCARD_NOT_PERMITTED;
		case 733:
			return UPNP_RESULT_INCONSISTENT_PARAMETERS;
		case -3:
			return UPNP_RESULT_HTTP_ERROR;
		case -4:
			return UPNP_RESULT_INVALID_RESPONSE;
		case -5:
			return UPNP_RESULT_MEM_ALLOC_ERROR;
		default:
			return UPNP_RESULT_UNKNOWN_ERROR;
	}
}

// Each way out sets a status, so the device leaves with the reason for its outcome. The control
// URL, service type and own address are written only on full success; after a failure they keep
// what they held, which is empty for a device fresh from discover.
void UPNP::_check_gateway(const Ref<UPNPDevice> &p_device, UPNPDev *p_devlist) {
	const ByteString url = p_device->get_description_url().utf8();
	int size = 0;
	// Starting at -1 makes a fetch that never received an HTTP status take the error branch below,
	// the same as a 404 does.
	int status_code = -1;
	char *xml = static_cast<char *>(miniwget(url.get_data(), &size, 0, &status_code));
	if (status_code != 200) {
		free(xml);
		p_device->set_igd_status(UPNPDevice::IGD_STATUS_HTTP_ERROR);
		return;
	}
	// A 200 answer without a body gets a status of its own. The buffer belongs to this function,
	// and free accepts null, so both early exits can release it without a test.
	if (!xml || size < 1) {
		free(xml);
		p_device->set_igd_status(UPNPDevice::IGD_STATUS_HTTP_EMPTY);
		return;
	}
	// Zeroed memory matters: FreeUPNPUrls frees the member pointers, and the selection may return
	// without having filled them.
	UPNPUrls *urls = static_cast<UPNPUrls *>(calloc(1, sizeof(UPNPUrls)));
	if (!urls) {
		free(xml);
		p_device->set_igd_status(UPNPDevice::IGD_STATUS_MALLOC_ERROR);
		return;
	}
	IGDdatas data = {};
	parserootdesc(xml, size, &data);
	// The parsed description holds its texts in its own arrays, so the XML is no longer needed.
	free(xml);
	GetUPNPUrls(urls, &data, url.get_data(), 0);
	// The gateway check fills the addresses again for each device of the list, over what
	// is there: these go first, or they are lost.
	FreeUPNPUrls(urls);

	char addr[16] = {};
	const int result = UPNP_GetValidIGD(p_devlist, urls, &data, addr, sizeof(addr));
	// Only 1 stands for a connected gateway. A gateway that reports no connection gives 2 and is
	// kept in the list as disconnected, so get_gateway passes over it.
	if (result != 1) {
		FreeUPNPUrls(urls);
		free(urls);
		switch (result) {
			case 0:
				p_device->set_igd_status(UPNPDevice::IGD_STATUS_NO_IGD);
				break;
			case 2:
				p_device->set_igd_status(UPNPDevice::IGD_STATUS_DISCONNECTED);
				break;
			case 3:
				p_device->set_igd_status(UPNPDevice::IGD_STATUS_UNKNOWN_DEVICE);
				break;
			default:
				p_device->set_igd_status(UPNPDevice::IGD_STATUS_UNKNOWN_ERROR);
				break;
		}
		return;
	}
	// Every later SOAP action is posted to the control URL, so a selection without one cannot
	// count as usable.
	if (!urls->controlURL || urls->controlURL[0] == '\0') {
		FreeUPNPUrls(urls);
		free(urls);
		p_device->set_igd_status(UPNPDevice::IGD_STATUS_INVALID_CONTROL);
		return;
	}
	// Forces an end within the 16 bytes, so that building the String below cannot read past the
	// buffer.
	addr[sizeof(addr) - 1] = 0;
	p_device->set_igd_control_url(String::utf8(urls->controlURL));
	p_device->set_igd_service_type(String::utf8(data.first.servicetype));
	p_device->set_igd_our_addr(String(addr));
	// This status is what is_valid_gateway tests. The texts are taken out of the URL block before
	// it is freed below.
	p_device->set_igd_status(UPNPDevice::IGD_STATUS_OK);
	FreeUPNPUrls(urls);
	free(urls);
}

// Blocks for the search and then for the check of each device kept. Bad arguments return before
// the old list is touched; any later failure leaves the list empty. Success means that something
// answered: the list can still be empty if nothing matched the filter, and none of its devices
// need be a usable gateway.
int UPNP::discover(int timeout, int ttl, const String &device_filter) {
	ERR_FAIL_COND_V(timeout < 0, UPNP_RESULT_INVALID_PARAM);
	ERR_FAIL_COND_V(ttl < 0, UPNP_RESULT_INVALID_PARAM);
	// The upper bound keeps the cast to unsigned char below exact; 256 would otherwise turn into
	// 0.
	ERR_FAIL_COND_V(ttl > 255, UPNP_RESULT_INVALID_PARAM);

	devices.clear();

	const ByteString interface = discover_multicast_if.utf8();
	// The pointer refers into the byte string above, which therefore has to live until the search
	// returns. An empty setting becomes null, which leaves the choice of interface to the library.
	const char *multicast_if = discover_multicast_if.empty() ? nullptr : interface.get_data();
	int error = 0;
	UPNPDev *devlist;
	// The plain search asks for gateway-related types in turn and stops once one is answered, so
	// it serves filters naming those types. Any other filter, say "MediaServer", needs the search
	// over all types, or its devices might never be asked.
	if (device_filter.empty() || device_filter.find("InternetGatewayDevice") >= 0 || device_filter.find("WANIPConnection") >= 0 ||
			device_filter.find("WANPPPConnection") >= 0 || device_filter.find("rootdevice") >= 0) {
		devlist = upnpDiscover(timeout, multicast_if, nullptr, discover_local_port, discover_ipv6, (unsigned char)ttl, &error);
	} else {
		devlist = upnpDiscoverAll(timeout, multicast_if, nullptr, discover_local_port, discover_ipv6, (unsigned char)ttl, &error);
	}

	// The error is tested before the list, so a failed search is not reported as a network without
	// devices. A partial list is released first.
	if (error != 0) {
		freeUPNPDevlist(devlist);
		switch (error) {
			case UPNPDISCOVER_SOCKET_ERROR:
				return UPNP_RESULT_SOCKET_ERROR;
			case UPNPDISCOVER_MEMORY_ERROR:
				return UPNP_RESULT_MEM_ALLOC_ERROR;
			default:
				return UPNP_RESULT_UNKNOWN_ERROR;
		}
	}
	if (!devlist) {
		return UPNP_RESULT_NO_DEVICES;
	}

	const ByteString filter = device_filter.utf8();
	for (UPNPDev *dev = devlist; dev; dev = dev->pNext) {
		const char *st = dev->st ? dev->st : "";
		// The filter is a case-sensitive substring of the search target, so
		// "InternetGatewayDevice" matches version 1 and version 2 alike. An empty filter keeps
		// every answer.
		if (!device_filter.empty() && !strstr(st, filter.get_data())) {
			continue;
		}
		Ref<UPNPDevice> device;
		device.create_new();
		device->set_description_url(String::utf8(dev->descURL ? dev->descURL : ""));
		device->set_service_type(String::utf8(st));
		// Gets the head of the list, not the current entry, since the library selects over all
		// answers. The list can therefore be freed only after the loop. Each kept device costs
		// another fetch and selection, which lengthens the call beyond the search timeout.
		_check_gateway(device, devlist);
		devices.push_back(device);
	}
	freeUPNPDevlist(devlist);
	return UPNP_RESULT_SUCCESS;
}

Ref<UPNPDevice> UPNP::get_device(int index) const {
	ERR_FAIL_INDEX_V(index, devices.size(), Ref<UPNPDevice>());
	return devices[index];
}

// Null is refused here and in set_device because get_gateway calls into each entry without testing
// it.
void UPNP::add_device(Ref<UPNPDevice> device) {
	ERR_FAIL_COND(device == nullptr);
	devices.push_back(device);
}

void UPNP::set_device(int index, Ref<UPNPDevice> device) {
	ERR_FAIL_INDEX(index, devices.size());
	ERR_FAIL_COND(device == nullptr);
	devices.set(index, device);
}

void UPNP::remove_device(int index) {
	ERR_FAIL_INDEX(index, devices.size());
	devices.remove(index);
}

// Takes the first usable device in list order, so set_device and remove_device can change which
// gateway later requests reach. An empty list is reported as an error, whereas a filled list
// without a usable device gives null silently.
Ref<UPNPDevice> UPNP::get_gateway() const {
	if (unlikely(devices.size() < 1)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"devices.size() < 1\" is true. Returned: nullptr");
		return Ref<UPNPDevice>();
	}
	for (int i = 0; i < devices.size(); i++) {
		if (devices[i]->is_valid_gateway()) {
			return devices[i];
		}
	}
	return Ref<UPNPDevice>();
}

// An empty text stands for both a missing gateway and a failed request.
String UPNP::query_external_address() const {
	Ref<UPNPDevice> dev = get_gateway();
	if (dev.is_null()) {
		return "";
	}
	return dev->query_external_address();
}

// Asks who holds the port, removes the entry if it is this host's, then adds the new one. These
// are up to three separate blocking requests, so a failed add after the removal leaves the port
// unmapped.
int UPNP::add_port_mapping(int port, int port_internal, String desc, String proto, int duration) const {
	Ref<UPNPDevice> dev = get_gateway();
	if (dev.is_null()) {
		return UPNP_RESULT_NO_GATEWAY;
	}
	// An old mapping of the port is replaced only when it leads to this host: another
	// host's mapping stays, and the gateway says why the new one cannot be made.
	const String client = dev->get_mapping_client(port, proto);
	// The test for an empty client keeps a missing mapping from equalling an own address that is
	// empty too. The removal's result is not used: the caller gets that of the add, which would be
	// a conflict if the old entry still stands in the way.
	if (!client.empty() && client == dev->get_igd_our_addr()) {
		dev->delete_port_mapping(port, proto);
	}
	return dev->add_port_mapping(port, port_internal, desc, proto, duration);
}

int UPNP::delete_port_mapping(int port, String proto) const {
	Ref<UPNPDevice> dev = get_gateway();
	if (dev.is_null()) {
		return UPNP_RESULT_NO_GATEWAY;
	}
	return dev->delete_port_mapping(port, proto);
}
