#ifndef ZARVO_IP_H
#define ZARVO_IP_H

#include "core/io/ip_address.h"
#include "core/list.h"
#include "core/map.h"
#include "core/ustring.h"

// The platform's name resolution and its list of local network interfaces. One instance
// exists, made through the creator that the platform installs; it is the singleton from
// its construction to its destruction.
//
// This is the part that the platform back ends build on: the singleton, the factory and
// the platform operations. The queued resolver with its cache and thread sits on top.
class IP {
public:
	// A fixed underlying type: values from outside (scripts, files) may lie beyond the
	// named ones and are checked, not assumed away.
	enum Type : int32_t {
		TYPE_NONE = 0,
		TYPE_IPV4 = 1,
		TYPE_IPV6 = 2,
		TYPE_ANY = 3,
	};

	// One local network interface and its addresses.
	struct Interface_Info {
		String name;
		String name_friendly;
		String index; // The system's interface index as decimal text.
		List<IP_Address> ip_addresses;
	};

	typedef IP *(*CreateFunc)();

private:
	static IP *singleton;
	static CreateFunc _create;

protected:
	template <class T>
	static IP *_create_builtin() {
		return new_object<T>();
	}

public:
	// One blocking look-up; an invalid address when nothing usable is found.
	virtual IP_Address _resolve_hostname(const String &p_hostname, Type p_type = TYPE_ANY) = 0;
	// Every address of every interface, walking the interfaces in name order.
	virtual void get_local_addresses(List<IP_Address> *r_addresses) const;
	virtual void get_local_interfaces(Map<String, Interface_Info> *r_interfaces) const = 0;

	static IP *get_singleton() { return singleton; }
	// The platform's instance; null, after a report, when one exists already or no
	// creator is installed.
	static IP *create();
	static void set_create_func(CreateFunc p_func) { _create = p_func; }
	template <class T>
	static void make_default() {
		_create = _create_builtin<T>;
	}
	static CreateFunc get_create_func() { return _create; }

	IP();
	virtual ~IP();
	IP(const IP &) = delete;
	IP &operator=(const IP &) = delete;
};

#endif // ZARVO_IP_H
