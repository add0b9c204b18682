#ifndef ZARVO_IP_H
#define ZARVO_IP_H

#include "core/array.h"
#include "core/io/ip_address.h"
#include "core/list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/ustring.h"

struct _IP_ResolverPrivate;

// Host names and local addresses. Names resolve synchronously through a cache, or
// through a queue of 32 slots that a resolver thread works off; the platform subclass
// does the look-ups and lists the interfaces. One instance exists, made through the
// creator that the platform installs; it is the singleton from its construction to its
// destruction.
//
// Look-ups run without the lock held, so one slow name never holds up status queries
// or the cache. A queued slot is answered only while it still holds the same request:
// an erased and reused slot never gets the old answer.
class IP : public Object {
	ZARVO_CLASS(IP, Object);

public:
	// A fixed underlying type: values from outside (scripts, files) may lie beyond the
	// named ones and are checked, not assumed away.
	enum Type : int32_t {
		TYPE_NONE = 0,
		TYPE_IPV4 = 1,
		TYPE_IPV6 = 2,
		TYPE_ANY = 3,
	};

	enum ResolverStatus : int32_t {
		RESOLVER_STATUS_NONE,
		RESOLVER_STATUS_WAITING,
		RESOLVER_STATUS_DONE,
		RESOLVER_STATUS_ERROR,
	};

	enum {
		RESOLVER_MAX_QUERIES = 32,
		RESOLVER_INVALID_ID = -1,
	};

	typedef int ResolverID;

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

	_IP_ResolverPrivate *resolver = nullptr;

	static void _thread_function(void *p_self);
	// One pass over the waiting slots.
	void _resolve_queued();

	String _resolve_hostname_bind(const String &p_hostname, Type p_type = TYPE_ANY);
	String _get_resolve_item_address_bind(ResolverID p_id) const;
	Array _get_local_addresses() const;
	Array _get_local_interfaces() const;

	// Ends the thread; idempotent.
	void _stop_resolver();

protected:
	static void register_methods();
	// The thread ends before any subclass is torn down, since it calls into the subclass.
	void _notification(int p_what);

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

	// Cached: a valid answer is reused, a failed one is asked again.
	IP_Address resolve_hostname(const String &p_hostname, Type p_type = TYPE_ANY);
	ResolverID resolve_hostname_queue_item(const String &p_hostname, Type p_type = TYPE_ANY);
	ResolverStatus get_resolve_item_status(ResolverID p_id) const;
	IP_Address get_resolve_item_address(ResolverID p_id) const;
	// The only way a slot becomes free again.
	void erase_resolve_item(ResolverID p_id);
	// Every entry for empty text, else the entries of that host for all families.
	void clear_cache(const String &p_hostname = "");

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
