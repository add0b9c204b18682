/*
 * Resolves host names through a shared cache, either while the caller waits or through a fixed
 * table of slots that one resolver thread works off. A queued request takes a free slot and wakes
 * the thread, which copies the waiting requests out, looks each one up and writes the answer back
 * under the mutex. The caller polls the slot's status, reads the address and then erases the slot,
 * since nothing else frees it. The remaining methods turn addresses and interfaces into script
 * values and manage the single instance's start and shutdown.
 */
#include "core/io/ip.h"

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/hash_map.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"

IP *IP::singleton = nullptr;
IP::CreateFunc IP::_create = nullptr;

// State shared by callers and the resolver thread. The mutex guards the queue, the cache and
// thread_abort; the semaphore only signals that there is something to look at.
struct _IP_ResolverPrivate {
	struct QueueItem {
		IP::ResolverStatus status = IP::RESOLVER_STATUS_NONE;
		IP_Address response;
		String hostname;
		IP::Type type = IP::TYPE_NONE;
		// Bumped every time the slot takes a request, so an answer looked up for an
		// earlier request is recognised and dropped.
		uint64_t generation = 0;
	};

	QueueItem queue[IP::RESOLVER_MAX_QUERIES];
	Mutex mutex;
	Semaphore sem;
	Thread thread;
	bool thread_abort = false;
	HashMap<String, IP_Address> cache;

	// The caller must hold the mutex until it has marked the slot, or two callers could get the
	// same one. Slots that are done or failed still count as taken, so 32 requests that nobody
	// erased make this return -1.
	IP::ResolverID find_empty_id() const {
		for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++) {
			if (queue[i].status == IP::RESOLVER_STATUS_NONE) {
				return i;
			}
		}
		return IP::RESOLVER_INVALID_ID;
	}

	// The type goes in front because the same host can have a different answer for each family:
	// "example.com" with TYPE_IPV4 gives "1example.com". The named types are single digits, so
	// their prefixes cannot run into the host name.
	static String get_cache_key(const String &p_hostname, IP::Type p_type) {
		return String::from_int64(p_type) + p_hostname;
	}
};

IP_Address IP::resolve_hostname(const String &p_hostname, Type p_type) {
	const String key = _IP_ResolverPrivate::get_cache_key(p_hostname, p_type);
	{
		MutexLock lock(resolver->mutex);
		const IP_Address *cached = resolver->cache.getptr(key);
		// The pointer leads into the cache, so the address is copied out before the lock is
		// released. Failed look-ups are stored as well, but this validity test passes over them
		// and the name is asked again.
		if (cached && cached->is_valid()) {
			return *cached;
		}
	}
	// Runs unlocked, so two threads may look up the same name at once; the later result simply
	// replaces the earlier one.
	const IP_Address res = _resolve_hostname(p_hostname, p_type);
	MutexLock lock(resolver->mutex);
	resolver->cache[key] = res;
	return res;
}

IP::ResolverID IP::resolve_hostname_queue_item(const String &p_hostname, Type p_type) {
	bool resolve_now = false;
	ResolverID id;
	{
		MutexLock lock(resolver->mutex);
		id = resolver->find_empty_id();
		if (id == RESOLVER_INVALID_ID) {
			WARN_PRINT("Out of resolver queries");
			return id;
		}
		_IP_ResolverPrivate::QueueItem &item = resolver->queue[id];
		item.hostname = p_hostname;
		item.type = p_type;
		item.generation++;
		const String key = _IP_ResolverPrivate::get_cache_key(p_hostname, p_type);
		const IP_Address *cached = resolver->cache.getptr(key);
		// A cached answer completes the slot at once, without waking the thread. The caller still
		// has to erase it.
		if (cached && cached->is_valid()) {
			item.response = *cached;
			item.status = RESOLVER_STATUS_DONE;
			return id;
		}
		// Clears the answer that the slot's previous request may have left behind.
		item.response = IP_Address();
		item.status = RESOLVER_STATUS_WAITING;
		if (resolver->thread.is_started()) {
			resolver->sem.post();
		} else {
			resolve_now = true;
		}
	}
	// Without a running thread the caller does the work itself and finds the slot answered on
	// return. This waits until the lock's scope has ended, because the pass takes the mutex itself
	// and must not hold it during a look-up.
	if (resolve_now) {
		_resolve_queued();
	}
	return id;
}

void IP::_resolve_queued() {
	struct Request {
		ResolverID id;
		uint64_t generation;
		String hostname;
		Type type;
	};
	// Copies, not references: once the lock is released a slot may be erased and filled with
	// another name.
	Vector<Request> requests;
	{
		MutexLock lock(resolver->mutex);
		for (int i = 0; i < RESOLVER_MAX_QUERIES; i++) {
			const _IP_ResolverPrivate::QueueItem &item = resolver->queue[i];
			if (item.status == RESOLVER_STATUS_WAITING) {
				requests.push_back(Request{ i, item.generation, item.hostname, item.type });
			}
		}
	}
	for (int i = 0; i < requests.size(); i++) {
		const Request &r = requests[i];
		// Going through the cache means that two slots waiting for the same name and type cost one
		// look-up when the first succeeds.
		const IP_Address res = resolve_hostname(r.hostname, r.type);
		MutexLock lock(resolver->mutex);
		_IP_ResolverPrivate::QueueItem &item = resolver->queue[r.id];
		// The status alone is not enough: a slot copied at generation 5, then erased and reused,
		// is waiting again but at generation 6.
		if (item.status != RESOLVER_STATUS_WAITING || item.generation != r.generation) {
			continue; // Erased, and perhaps reused, while the name was looked up.
		}
		item.response = res;
		item.status = res.is_valid() ? RESOLVER_STATUS_DONE : RESOLVER_STATUS_ERROR;
	}
}

void IP::_thread_function(void *p_self) {
	IP *ip = static_cast<IP *>(p_self);
	while (true) {
		// One pass may serve several posts. If three requests arrive before the thread wakes, the
		// first pass takes all three and the two later wake-ups find nothing waiting.
		ip->resolver->sem.wait();
		{
			MutexLock lock(ip->resolver->mutex);
			if (ip->resolver->thread_abort) {
				return;
			}
		}
		ip->_resolve_queued();
	}
}

IP::ResolverStatus IP::get_resolve_item_status(ResolverID p_id) const {
	ERR_FAIL_INDEX_V(p_id, IP::RESOLVER_MAX_QUERIES, IP::RESOLVER_STATUS_NONE);
	MutexLock lock(resolver->mutex);
	const ResolverStatus status = resolver->queue[p_id].status;
	if (status == IP::RESOLVER_STATUS_NONE) {
		ERR_PRINT("Condition status == IP::RESOLVER_STATUS_NONE");
		return IP::RESOLVER_STATUS_NONE;
	}
	return status;
}

IP_Address IP::get_resolve_item_address(ResolverID p_id) const {
	ERR_FAIL_INDEX_V(p_id, IP::RESOLVER_MAX_QUERIES, IP_Address());
	MutexLock lock(resolver->mutex);
	const _IP_ResolverPrivate::QueueItem &item = resolver->queue[p_id];
	// Waiting, failed and free slots all give an invalid address; the status tells them apart.
	if (item.status != IP::RESOLVER_STATUS_DONE) {
		ERR_PRINT("Resolve of '" + item.hostname + "'' didn't complete yet.");
		return IP_Address();
	}
	return item.response;
}

void IP::erase_resolve_item(ResolverID p_id) {
	ERR_FAIL_INDEX(p_id, IP::RESOLVER_MAX_QUERIES);
	MutexLock lock(resolver->mutex);
	// Only the status marks a slot as free. The generation has to stay, so that the next request
	// gets a number no earlier one had.
	resolver->queue[p_id].status = IP::RESOLVER_STATUS_NONE;
}

void IP::clear_cache(const String &p_hostname) {
	MutexLock lock(resolver->mutex);
	if (p_hostname.empty()) {
		resolver->cache.clear();
		return;
	}
	// Covers the four prefixes, 0 to 3, that get_cache_key puts before the name.
	for (int t = TYPE_NONE; t <= TYPE_ANY; t++) {
		resolver->cache.erase(_IP_ResolverPrivate::get_cache_key(p_hostname, Type(t)));
	}
}

void IP::get_local_addresses(List<IP_Address> *r_addresses) const {
	Map<String, Interface_Info> interfaces;
	get_local_interfaces(&interfaces);
	for (Map<String, Interface_Info>::Element *E = interfaces.front(); E; E = E->next()) {
		for (const List<IP_Address>::Element *F = E->get().ip_addresses.front(); F; F = F->next()) {
			// Adding at the front reverses the walk: the last address of the last interface comes
			// first.
			r_addresses->push_front(F->get());
		}
	}
}

// The address becomes text on return, so a failed look-up reaches scripts as "".
String IP::_resolve_hostname_bind(const String &p_hostname, Type p_type) {
	return resolve_hostname(p_hostname, p_type);
}

String IP::_get_resolve_item_address_bind(ResolverID p_id) const {
	return get_resolve_item_address(p_id);
}

Array IP::_get_local_addresses() const {
	Array addresses;
	List<IP_Address> ip_addresses;
	get_local_addresses(&ip_addresses);
	for (List<IP_Address>::Element *E = ip_addresses.front(); E; E = E->next()) {
		addresses.push_back(String(E->get()));
	}
	return addresses;
}

Array IP::_get_local_interfaces() const {
	Array results;
	Map<String, Interface_Info> interfaces;
	get_local_interfaces(&interfaces);
	for (Map<String, Interface_Info>::Element *E = interfaces.front(); E; E = E->next()) {
		Interface_Info &c = E->get();
		Dictionary rc;
		rc["name"] = c.name;
		rc["friendly"] = c.name_friendly;
		rc["index"] = c.index;
		Array ips;
		for (const List<IP_Address>::Element *F = c.ip_addresses.front(); F; F = F->next()) {
			ips.push_front(String(F->get()));
		}
		rc["addresses"] = ips;
		// Interfaces, like the addresses within each, come out in the reverse of the order they
		// were walked in.
		results.push_front(rc);
	}
	return results;
}

void IP::register_methods() {
	ClassDB::bind_method("resolve_hostname", &IP::_resolve_hostname_bind, IP::TYPE_ANY);
	ClassDB::bind_method("resolve_hostname_queue_item", &IP::resolve_hostname_queue_item, IP::TYPE_ANY);
	ClassDB::bind_method("get_resolve_item_status", &IP::get_resolve_item_status);
	ClassDB::bind_method("get_resolve_item_address", &IP::_get_resolve_item_address_bind);
	ClassDB::bind_method("erase_resolve_item", &IP::erase_resolve_item);
	ClassDB::bind_method("get_local_addresses", &IP::_get_local_addresses);
	ClassDB::bind_method("get_local_interfaces", &IP::_get_local_interfaces);
	ClassDB::bind_method("clear_cache", &IP::clear_cache, String());

	const StringName cls = get_class_static();
	ClassDB::bind_integer_constant(cls, "ResolverStatus", "RESOLVER_STATUS_NONE", RESOLVER_STATUS_NONE);
	ClassDB::bind_integer_constant(cls, "ResolverStatus", "RESOLVER_STATUS_WAITING", RESOLVER_STATUS_WAITING);
	ClassDB::bind_integer_constant(cls, "ResolverStatus", "RESOLVER_STATUS_DONE", RESOLVER_STATUS_DONE);
	ClassDB::bind_integer_constant(cls, "ResolverStatus", "RESOLVER_STATUS_ERROR", RESOLVER_STATUS_ERROR);
	ClassDB::bind_integer_constant(cls, StringName(), "RESOLVER_MAX_QUERIES", RESOLVER_MAX_QUERIES);
	ClassDB::bind_integer_constant(cls, StringName(), "RESOLVER_INVALID_ID", RESOLVER_INVALID_ID);
	ClassDB::bind_integer_constant(cls, "Type", "TYPE_NONE", TYPE_NONE);
	ClassDB::bind_integer_constant(cls, "Type", "TYPE_IPV4", TYPE_IPV4);
	ClassDB::bind_integer_constant(cls, "Type", "TYPE_IPV6", TYPE_IPV6);
	ClassDB::bind_integer_constant(cls, "Type", "TYPE_ANY", TYPE_ANY);
}

IP *IP::create() {
	// The constructor sets the singleton, so a second call is refused until the first instance is
	// destroyed.
	ERR_FAIL_COND_V(singleton, nullptr);
	ERR_FAIL_COND_V(!_create, nullptr);
	return _create();
}

IP::IP() {
	singleton = this;
	resolver = new_object<_IP_ResolverPrivate>();
	// Started last, as the thread uses the resolver at once. It then blocks on the semaphore, so
	// it makes no virtual call before a request is posted.
	resolver->thread.start(_thread_function, this);
}

void IP::_stop_resolver() {
	if (!resolver->thread.is_started()) {
		return;
	}
	{
		MutexLock lock(resolver->mutex);
		// Set before the post, so that the wake-up it causes sees the flag. A pass already under
		// way finishes first, and the join below waits for it.
		resolver->thread_abort = true;
	}
	resolver->sem.post();
	resolver->thread.wait_to_finish();
}

void IP::_notification(int p_what) {
	if (p_what == NOTIFICATION_PREDELETE) {
		_stop_resolver();
	}
}

IP::~IP() {
	// Does nothing if the predelete notification already ended the thread. The join must come
	// before the resolver is freed, since the thread works on its mutex and queue.
	_stop_resolver();
	free_object(resolver);
	if (singleton == this) {
		singleton = nullptr;
	}
}
