#ifndef ZARVO_UPNP_H
#define ZARVO_UPNP_H

// Finds the Internet gateway devices of the local network over SSDP, checks which of them
// is a usable gateway, and forwards port mapping to the first usable one. The search, the
// HTTP fetches and the SOAP actions are miniupnpc's; everything blocks the caller.

#include "core/reference.h"
#include "core/vector.h"
#include "modules/upnp/upnp_device.h"

struct UPNPDev;

class UPNP : public Reference {
	ZARVO_CLASS(UPNP, Reference);

public:
	enum UPNPResult {
		UPNP_RESULT_SUCCESS,
		UPNP_RESULT_NOT_AUTHORIZED,
		UPNP_RESULT_PORT_MAPPING_NOT_FOUND,
		UPNP_RESULT_INCONSISTENT_PARAMETERS,
		UPNP_RESULT_NO_SUCH_ENTRY_IN_ARRAY,
		UPNP_RESULT_ACTION_FAILED,
		UPNP_RESULT_SRC_IP_WILDCARD_NOT_PERMITTED,
		UPNP_RESULT_EXT_PORT_WILDCARD_NOT_PERMITTED,
		UPNP_RESULT_INT_PORT_WILDCARD_NOT_PERMITTED,
		UPNP_RESULT_REMOTE_HOST_MUST_BE_WILDCARD,
		UPNP_RESULT_EXT_PORT_MUST_BE_WILDCARD,
		UPNP_RESULT_NO_PORT_MAPS_AVAILABLE,
		UPNP_RESULT_CONFLICT_WITH_OTHER_MECHANISM,
		UPNP_RESULT_CONFLICT_WITH_OTHER_MAPPING,
		UPNP_RESULT_SAME_PORT_VALUES_REQUIRED,
		UPNP_RESULT_ONLY_PERMANENT_LEASE_SUPPORTED,
		UPNP_RESULT_INVALID_GATEWAY,
		UPNP_RESULT_INVALID_PORT,
		UPNP_RESULT_INVALID_PROTOCOL,
		UPNP_RESULT_INVALID_DURATION,
		UPNP_RESULT_INVALID_ARGS,
		UPNP_RESULT_INVALID_RESPONSE,
		UPNP_RESULT_INVALID_PARAM,
		UPNP_RESULT_HTTP_ERROR,
		UPNP_RESULT_SOCKET_ERROR,
		UPNP_RESULT_MEM_ALLOC_ERROR,
		UPNP_RESULT_NO_GATEWAY,
		UPNP_RESULT_NO_DEVICES,
		UPNP_RESULT_UNKNOWN_ERROR,
	};

private:
	String discover_multicast_if;
	int discover_local_port = 0;
	bool discover_ipv6 = false;
	Vector<Ref<UPNPDevice>> devices;

	// Fills the gateway fields and status of a device from the library's selection over
	// the whole answer list.
	static void _check_gateway(const Ref<UPNPDevice> &p_device, UPNPDev *p_devlist);

protected:
	static void register_methods();

public:
	// A UPnP error code of a gateway, or a command code of the library, as a result.
	static UPNPResult upnp_result(int p_code);

	int get_device_count() const { return devices.size(); }
	Ref<UPNPDevice> get_device(int index) const;
	void add_device(Ref<UPNPDevice> device);
	void set_device(int index, Ref<UPNPDevice> device);
	void remove_device(int index);
	void clear_devices() { devices.clear(); }

	Ref<UPNPDevice> get_gateway() const;

	int discover(int timeout = 2000, int ttl = 2, const String &device_filter = "InternetGatewayDevice");

	String query_external_address() const;
	int add_port_mapping(int port, int port_internal = 0, String desc = "", String proto = "UDP", int duration = 0) const;
	int delete_port_mapping(int port, String proto = "UDP") const;

	void set_discover_multicast_if(const String &p_interface) { discover_multicast_if = p_interface; }
	String get_discover_multicast_if() const { return discover_multicast_if; }
	void set_discover_local_port(int p_port) { discover_local_port = p_port; }
	int get_discover_local_port() const { return discover_local_port; }
	void set_discover_ipv6(bool p_ipv6) { discover_ipv6 = p_ipv6; }
	bool is_discover_ipv6() const { return discover_ipv6; }

	UPNP() = default;
};

#endif // ZARVO_UPNP_H
