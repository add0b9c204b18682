#include "core/class_db.h"

#include "core/engine.h"
#include "core/local_vector.h"
#include "core/message_queue.h"
#include "core/method_bind.h"
#include "core/os/thread.h"

#include <atomic>
#include <cstddef>
#include <thread>

// Reports name the registry's source as they always have.
#define CLASS_DB_FILE "core/class_db"

namespace {

// Blocks cut into entries, newest first, each starting with a link to the one before it
// and the bytes that one had filled; the newest is filled up to used bytes.
struct EntryBlocks {
	void *block = nullptr;
	size_t used = 0;
};

struct ClassRegistry {
	RWLock lock;
	ClassDB::Table<ClassDB::ClassRecord> classes;
	HashMap<StringName, StringName> resource_extensions;
	HashMap<StringName, StringName> class_fallbacks;
	// Names of classes that were renamed, to their current names.
	HashMap<StringName, StringName> compatibility_names;
	ApiTier current_api_tier = API_TIER_CORE;
	// Savers on several threads ask for defaults at once: both tables are read and written
	// under this lock, which is held through the sampling of a class (recursively, when a
	// constructor asks for defaults of its own).
	Mutex defaults_lock;
	HashMap<StringName, HashMap<StringName, Variant>> default_value_table;
	Set<StringName> defaults_probed;
	// The class the last binder was entered in. A class binds all its methods in a row,
	// so the next binder is nearly always of the same class. Written under the lock;
	// forgotten with the classes.
	const ClassDB::ClassRecord *last_binder_record = nullptr;
	// The blocks the class tables' entries come from. An entry is made only while its
	// table is written, which its writer does alone: they need no lock of their own.
	EntryBlocks table_blocks;
	// The blocks the binders come from, guarded by binder_lock: binders are made before
	// the registry lock is taken. They lie back to back, each as long as its
	// registry_block_bytes, so that cleanup can end them in the order they were made.
	EntryBlocks binder_blocks;
	std::atomic<bool> binder_lock{ false };
	// The binders in the method tables that are heap blocks of their own (vararg binders,
	// and any made outside the blocks), each linked through an entry of table_blocks.
	struct OwnBinder {
		MethodBind *bind = nullptr;
		OwnBinder *next = nullptr;
	};
	OwnBinder *own_binders = nullptr;
	// Set by cleanup once it has ended every binder itself: the method tables then let go
	// of their entries without reading the binders again.
	bool binders_ended = false;
	// The enum name the last constant was filed under, as given and as filed.
	StringName last_enum_given;
	StringName last_enum_filed;
};

// Built on first use, so that registration from static data finds it. Reached tens of
// thousands of times at start: inlined, the check that it is built is a load and a test.
_FORCE_INLINE_ ClassRegistry &registry() {
	static ClassRegistry instance;
	return instance;
}

// The record of a class, or null; the caller holds the lock as it needs.
ClassDB::ClassRecord *find_record(const StringName &p_class) {
	return registry().classes.getptr(p_class);
}

// The accessors and constant a property name resolves to on a class: for reading, the
// nearest level with an accessor or a constant of the name; for writing, the nearest with
// an accessor (constants cannot be written). Table entries keep their place once entered,
// so the pointers stay good after the lock is let go.
struct ResolvedProperty {
	const ClassDB::PropertyAccessor *get_accessor = nullptr;
	const int32_t *get_constant = nullptr;
	const ClassDB::PropertyAccessor *set_accessor = nullptr;
};

ResolvedProperty resolve_property(const StringName &p_class, const StringName &p_property) {
	ResolvedProperty found;
	const ClassDB::ClassRecord *record = find_record(p_class);
	// A binding on another thread may be growing the tables being read.
	RWLockRead guard(registry().lock);
	for (const ClassDB::ClassRecord *type = record; type; type = type->parent_record) {
		const ClassDB::PropertyAccessor *accessor = type->accessor_table.getptr(p_property);
		if (accessor && !found.set_accessor) {
			found.set_accessor = accessor;
		}
		if (!found.get_accessor && !found.get_constant) {
			if (accessor) {
				found.get_accessor = accessor;
			} else {
				found.get_constant = type->constant_table.getptr(p_property);
			}
		}
		if (found.set_accessor && (found.get_accessor || found.get_constant)) {
			break;
		}
	}
	return found;
}

// The binder of a method of the class or its nearest ancestor, or null; the caller holds
// the lock.
MethodBind *method_in_chain(const ClassDB::ClassRecord *p_record, const StringName &p_method) {
	for (const ClassDB::ClassRecord *type = p_record; type; type = type->parent_record) {
		MethodBind *const *method = type->method_map.getptr(p_method);
		if (method && *method) {
			return *method;
		}
	}
	return nullptr;
}

} // namespace

// ---- Table entries ----

namespace {

const size_t ENTRY_BLOCK_SIZE = 16384;
// Where entries start in a block: after the two header words, at the strictest alignment
// an entry may need.
const size_t ENTRY_BLOCK_START = alignof(std::max_align_t);
static_assert(ENTRY_BLOCK_START >= 2 * sizeof(void *), "the header fits before the entries");

struct EntryBlockHeader {
	void *previous;
	size_t previous_used;
};

class EntryLockHold {
	std::atomic<bool> &flag;

public:
	explicit EntryLockHold(std::atomic<bool> &p_flag) :
			flag(p_flag) {
		int spins = 0;
		while (flag.exchange(true, std::memory_order_acquire)) {
			while (flag.load(std::memory_order_relaxed)) {
				if (++spins >= 64) {
					spins = 0;
					std::this_thread::yield();
				}
			}
		}
	}
	~EntryLockHold() { flag.store(false, std::memory_order_release); }
	EntryLockHold(const EntryLockHold &) = delete;
	EntryLockHold &operator=(const EntryLockHold &) = delete;
};

// Room for p_size bytes in the newest block, or in a new one; the caller holds what
// guards the blocks.
void *entry_memory(EntryBlocks &r, size_t p_size, size_t p_align) {
	size_t offset = (r.used + p_align - 1) & ~(p_align - 1);
	if (!r.block || offset + p_size > ENTRY_BLOCK_SIZE) {
		if (unlikely(p_size > ENTRY_BLOCK_SIZE - ENTRY_BLOCK_START || p_align > ENTRY_BLOCK_START)) {
			GENERATE_TRAP(); // No entry or binder is anywhere near that large.
		}
		void *block = Memory::alloc_static(ENTRY_BLOCK_SIZE, false);
		if (unlikely(!block)) {
			GENERATE_TRAP(); // Reported by the allocator, as new_object does.
		}
		EntryBlockHeader *header = static_cast<EntryBlockHeader *>(block);
		header->previous = r.block;
		header->previous_used = r.used;
		r.block = block;
		offset = ENTRY_BLOCK_START;
	}
	r.used = offset + p_size;
	return static_cast<uint8_t *>(r.block) + offset;
}

void free_entry_blocks(EntryBlocks &r) {
	while (r.block) {
		void *previous = static_cast<EntryBlockHeader *>(r.block)->previous;
		Memory::free_static(r.block, false);
		r.block = previous;
	}
	r.used = 0;
}

} // namespace

void *ClassDB::_table_entry_memory(size_t p_size, size_t p_align) {
	return entry_memory(registry().table_blocks, p_size, p_align);
}

void *ClassDB::_binder_memory(size_t p_size, size_t p_align) {
	// Cleanup steps from one binder to the next by their sizes: no padding may lie between.
	if (unlikely(p_align > alignof(MethodBind) || p_size % alignof(MethodBind) != 0)) {
		GENERATE_TRAP(); // Every binder holds a MethodBind, so neither can be.
	}
	ClassRegistry &r = registry();
	EntryLockHold hold(r.binder_lock);
	return entry_memory(r.binder_blocks, p_size, alignof(MethodBind));
}

void ClassDB::_destroy_bind(MethodBind *p_bind) {
	const size_t bytes = p_bind->registry_block_bytes;
	if (!bytes) {
		free_object(p_bind);
		return;
	}
	uint8_t *place = static_cast<uint8_t *>(complete_object_address(p_bind));
	// A placed binder holds nothing beyond what its base lets go of here. It stays a
	// binder with nothing held, so that cleanup's walk over the blocks may still read it.
	p_bind->_release_held();
	// A refused binder that was the last one placed gives its room back, and a block it
	// had to itself goes, so that a refusal leaves the blocks as they were.
	ClassRegistry &r = registry();
	EntryLockHold hold(r.binder_lock);
	EntryBlocks &blocks = r.binder_blocks;
	uint8_t *block = static_cast<uint8_t *>(blocks.block);
	if (!block || place + bytes != block + blocks.used) {
		return;
	}
	blocks.used = size_t(place - block);
	if (blocks.used == ENTRY_BLOCK_START) {
		const EntryBlockHeader header = *reinterpret_cast<EntryBlockHeader *>(block);
		Memory::free_static(block, false);
		blocks.block = header.previous;
		blocks.used = header.previous_used;
	}
}

void ClassDB::_free_table_entry_blocks() {
	ClassRegistry &r = registry();
	free_entry_blocks(r.table_blocks);
	EntryLockHold hold(r.binder_lock);
	free_entry_blocks(r.binder_blocks);
}

// ---- Classes ----

ClassDB::ClassRecord *ClassDB::_get_record_unlocked(const char *p_class) {
	return find_record(StringName(StaticCString::create(p_class)));
}

const ClassDB::ClassRecord *ClassDB::get_class_record(const StringName &p_class) {
	return find_record(p_class);
}

namespace {

// Adds the record, under the registry lock; gives it, or null when the class was there.
ClassDB::ClassRecord *add_record(const StringName &p_class, const StringName &p_inherits,
		std::atomic<const StringName *> *p_name_slot) {
	ClassRegistry &r = registry();
	RWLockWrite guard(r.lock);
	ClassDB::Table<ClassDB::ClassRecord> &classes = r.classes;
	const StringName &name = p_class;
	if (classes.has(name)) {
		report_error("_add_class2", CLASS_DB_FILE, 290, "Condition \"classes.has(name)\" is true.");
		return nullptr;
	}

	ClassDB::ClassRecord &ti = classes[name];
	ti.name = name;
	ti.inherits = p_inherits;
	ti.api_tier = r.current_api_tier;
	if (!ti.inherits.empty()) {
		// A record whose parent is missing stays, and acts as a root for inherited lookups.
		if (!classes.has(ti.inherits)) {
			report_error("_add_class2", CLASS_DB_FILE, 298, "Condition \"!classes.has(ti.inherits)\" is true.");
			return &ti;
		}
		ti.parent_record = classes.getptr(ti.inherits);
	}
	if (p_name_slot) {
		// Record values keep their address until the map is cleared.
		ti.name_slot = p_name_slot;
		p_name_slot->store(&ti.name, std::memory_order_release);
	}
	return &ti;
}

} // namespace

void ClassDB::_add_class2(const StringName &p_class, const StringName &p_inherits,
		std::atomic<const StringName *> *p_name_slot, MembersFunc p_register_members) {
	// A class entered twice is reported, and binds again: its binds are refused one by one.
	add_record(p_class, p_inherits, p_name_slot);
	if (p_register_members) {
		// The global lock, which the registration entries hold too: a thread that asks for
		// the members of a class another thread is registering waits for the whole of them.
		ClassEntryLock entry_lock;
		p_register_members();
	}
}

bool ClassDB::class_exists(const StringName &p_class) {
	RWLockRead guard(registry().lock);
	return find_record(p_class) != nullptr;
}

const void *ClassDB::get_class_tag(const StringName &p_class) {
	RWLockRead guard(registry().lock);
	const ClassRecord *record = find_record(p_class);
	return record ? record->class_tag : nullptr;
}

namespace {

// A refusal found under the registry lock, reported once the lock is let go: a report runs
// the error handlers, outside code that may ask the registry for a class it then binds,
// which takes the lock to write. Declared before the lock's guard, so that it reports after
// the guard let go.
class LateReport {
	const char *function;
	int line = 0;
	const char *condition = nullptr;

public:
	explicit LateReport(const char *p_function) :
			function(p_function) {}
	LateReport(const LateReport &) = delete;
	LateReport &operator=(const LateReport &) = delete;
	void set(int p_line, const char *p_condition) {
		line = p_line;
		condition = p_condition;
	}
	~LateReport() {
		if (condition) {
			report_error(function, CLASS_DB_FILE, line, condition);
		}
	}
};

// Whether p_inherits is p_class or one of its ancestors, under the registry lock the caller
// holds. A name on the way that has no record ends the walk and is handed back in
// r_unknown, to be reported once the lock is let go, as a LateReport is.
bool walk_to_ancestor(const StringName &p_class, const StringName &p_inherits, StringName *r_unknown) {
	StringName current = p_class;
	while (!current.empty()) {
		if (current == p_inherits) {
			return true;
		}
		const ClassDB::ClassRecord *record = find_record(current);
		if (!record) {
			*r_unknown = current;
			return false;
		}
		current = record->inherits;
	}
	return false;
}

} // namespace

StringName ClassDB::_get_parent_class(const StringName &p_class) {
	const ClassRecord *ti = nullptr;
	StringName inherits;
	{
		RWLockRead guard(registry().lock);
		ti = find_record(p_class);
		if (ti) {
			inherits = ti->inherits;
		}
	}
	// Reported outside the lock, as a LateReport is.
	ERR_FAIL_COND_V_AT(CLASS_DB_FILE, __LINE__, !ti, StringName());
	return inherits;
}

StringName ClassDB::get_parent_class(const StringName &p_class) {
	return _get_parent_class(p_class);
}

StringName ClassDB::get_parent_class_quiet(const StringName &p_class) {
	RWLockRead guard(registry().lock);
	const ClassRecord *ti = find_record(p_class);
	return ti ? ti->inherits : StringName();
}

bool ClassDB::_is_parent_class(const StringName &p_class, const StringName &p_inherits) {
	StringName unknown;
	bool found;
	{
		RWLockRead guard(registry().lock);
		found = walk_to_ancestor(p_class, p_inherits, &unknown);
	}
	if (!unknown.empty()) {
		_get_parent_class(unknown);
	}
	return found;
}

bool ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) {
	return _is_parent_class(p_class, p_inherits);
}

void ClassDB::get_class_list(List<StringName> *p_classes) {
	RWLockRead guard(registry().lock);
	const ClassDB::Table<ClassRecord> &classes = registry().classes;
	const StringName *key = nullptr;
	while ((key = classes.next(key))) {
		p_classes->push_back(*key);
	}
	p_classes->sort();
}

void ClassDB::get_inheriters_from_class(const StringName &p_class, List<StringName> *p_classes) {
	// The parents without a record that the walks met, each reported once the lock is let go.
	LocalArray<StringName> unknown;
	{
		RWLockRead guard(registry().lock);
		const ClassDB::Table<ClassRecord> &classes = registry().classes;
		const StringName *key = nullptr;
		while ((key = classes.next(key))) {
			StringName missing;
			if (*key != p_class && walk_to_ancestor(*key, p_class, &missing)) {
				p_classes->push_back(*key);
			}
			if (!missing.empty()) {
				unknown.push_back(missing);
			}
		}
	}
	for (uint32_t i = 0; i < unknown.size(); i++) {
		_get_parent_class(unknown[i]);
	}
}

// What a creation query needs of a record, copied under the registry lock so that its
// refusals can be reported after the lock is let go: a report runs the error handlers,
// outside code that may ask the registry for a class it then binds, which takes the lock
// to write.
struct ClassDB::CreationView {
	bool disabled = false;
	CreationFunc creation_func = nullptr;
};

namespace {

// Raised after every change to what creating a class by name resolves to; starts above the
// 0 of a cache that never held anything.
std::atomic<uint64_t> creation_generation{ 1 };

} // namespace

void ClassDB::_creation_changed() {
	creation_generation.fetch_add(1, std::memory_order_acq_rel);
}

const ClassDB::CreationView *ClassDB::_creation_view(const StringName &p_class, FallbackRule p_rule, CreationView &r_view,
		uint64_t *r_generation) {
	ClassRegistry &r = registry();
	RWLockRead guard(r.lock);
	if (r_generation) {
		// Read before the record: a change made after this shows as a newer generation.
		*r_generation = creation_generation.load(std::memory_order_acquire);
	}
	const ClassRecord *ti = find_record(p_class);
	const bool unusable = !ti || !ti->creation_func || (p_rule == FALLBACK_WHEN_DISABLED_TOO && ti->disabled);
	if (p_rule != NO_FALLBACK && unusable) {
		const StringName *fallback = r.class_fallbacks.getptr(p_class);
		if (fallback) {
			ti = find_record(*fallback);
		}
	}
	if (!ti) {
		return nullptr;
	}
	r_view.disabled = ti->disabled;
	r_view.creation_func = ti->creation_func;
	return &r_view;
}

bool ClassDB::can_instance(const StringName &p_class) {
	CreationView view;
	const CreationView *ti = _creation_view(p_class, NO_FALLBACK, view);
	ERR_FAIL_COND_V_AT(CLASS_DB_FILE, __LINE__, !ti, false);
	return !ti->disabled && ti->creation_func != nullptr;
}

Object *ClassDB::instance(const StringName &p_class) {
	CreationView view;
	const CreationView *ti = _creation_view(p_class, FALLBACK_WHEN_DISABLED_TOO, view);
	ERR_FAIL_COND_V_AT(CLASS_DB_FILE, __LINE__, !ti, nullptr);
	ERR_FAIL_COND_V_AT(CLASS_DB_FILE, __LINE__, ti->disabled, nullptr);
	ERR_FAIL_COND_V_AT(CLASS_DB_FILE, __LINE__, !ti->creation_func, nullptr);
	// Outside the lock: a constructor may look classes up.
	return make_object(ti->creation_func);
}

Object *ClassDB::instance(const StringName &p_class, CreationCache &r_cache) {
	const CreationFunc make = creation_func(p_class, r_cache);
	return make ? make_object(make) : nullptr;
}

Object *ClassDB::make_object(CreationFunc p_make) {
	if (Thread::is_main_thread()) {
		return p_make();
	}
	MessageQueue::HoldScope hold;
	return p_make();
}

ClassDB::CreationFunc ClassDB::creation_func(const StringName &p_class, CreationCache &r_cache) {
	// The cache's two fields are read as one pair: a writer makes the sequence odd while it
	// writes them, so a read that saw the same even sequence before and after is whole.
	const uint32_t sequence = r_cache.sequence.load(std::memory_order_acquire);
	const uint64_t generation = r_cache.generation.load(std::memory_order_relaxed);
	const CreationFunc cached = r_cache.creation_func.load(std::memory_order_relaxed);
	std::atomic_thread_fence(std::memory_order_acquire);
	const bool whole = !(sequence & 1) && r_cache.sequence.load(std::memory_order_relaxed) == sequence;
	if (likely(whole && cached && generation == creation_generation.load(std::memory_order_acquire))) {
		return cached;
	}
	CreationView view;
	uint64_t seen = 0;
	const CreationView *ti = _creation_view(p_class, FALLBACK_WHEN_DISABLED_TOO, view, &seen);
	// Refused as instance refuses, in its name.
	const char *refusal = nullptr;
	if (!ti) {
		refusal = "Condition \"!ti\" is true. Returned: nullptr";
	} else if (ti->disabled) {
		refusal = "Condition \"ti->disabled\" is true. Returned: nullptr";
	} else if (!ti->creation_func) {
		refusal = "Condition \"!ti->creation_func\" is true. Returned: nullptr";
	}
	if (unlikely(refusal)) {
		report_error("instance", CLASS_DB_FILE, __LINE__, refusal);
		return nullptr;
	}
	uint32_t expected = sequence;
	if (whole && r_cache.sequence.compare_exchange_strong(expected, sequence + 1, std::memory_order_acq_rel)) {
		r_cache.generation.store(seen, std::memory_order_relaxed);
		r_cache.creation_func.store(ti->creation_func, std::memory_order_relaxed);
		r_cache.sequence.store(sequence + 2, std::memory_order_release);
	}
	return ti->creation_func;
}

bool ClassDB::is_class_enabled(const StringName &p_class) {
	// A renamed class answers under its old name, unless a creatable class took that name.
	StringName name = p_class;
	{
		ClassRegistry &r = registry();
		RWLockRead guard(r.lock);
		const ClassRecord *record = find_record(p_class);
		if (!record || !record->creation_func) {
			if (const StringName *current = r.compatibility_names.getptr(p_class)) {
				name = *current;
			}
		}
	}
	CreationView view;
	const CreationView *ti = _creation_view(name, FALLBACK_WHEN_NOT_CREATABLE, view);
	ERR_FAIL_COND_V_AT(CLASS_DB_FILE, __LINE__, !ti, false);
	return !ti->disabled;
}

void ClassDB::set_class_enabled(const StringName &p_class, bool p_enable) {
	ClassRegistry &r = registry();
	LateReport late(FUNCTION_STR);
	RWLockWrite guard(r.lock);
	ClassRecord *record = find_record(p_class);
	if (!record) {
		late.set(__LINE__, "Condition \"!classes.has(p_class)\" is true.");
		return;
	}
	record->disabled = !p_enable;
	_creation_changed();
}

void ClassDB::add_compatibility_name(const StringName &p_old_name, const StringName &p_current_name) {
	ClassRegistry &r = registry();
	RWLockWrite guard(r.lock);
	r.compatibility_names.set(p_old_name, p_current_name);
}

void ClassDB::add_class_fallback(const StringName &p_class, const StringName &p_fallback) {
	ClassRegistry &r = registry();
	RWLockWrite guard(r.lock);
	r.class_fallbacks.set(p_class, p_fallback);
	_creation_changed();
}

StringName ClassDB::get_category(const StringName &p_node) {
	const ClassDB::Table<ClassRecord> &classes = registry().classes;
	ERR_FAIL_COND_V_AT(CLASS_DB_FILE, __LINE__, !classes.has(p_node), StringName());
	return StringName();
}

void ClassDB::register_resource_extension(const StringName &p_extension, const StringName &p_class) {
	HashMap<StringName, StringName> &extensions = registry().resource_extensions;
	// The first class to claim an extension keeps it.
	if (!extensions.has(p_extension)) {
		extensions.set(p_extension, p_class);
	}
}

void ClassDB::get_resource_extensions(List<String> *p_extensions) {
	const HashMap<StringName, StringName> &extensions = registry().resource_extensions;
	const StringName *key = nullptr;
	while ((key = extensions.next(key))) {
		p_extensions->push_back(String(*key));
	}
}

StringName ClassDB::get_resource_extension_class(const StringName &p_extension) {
	const StringName *owner = registry().resource_extensions.getptr(p_extension);
	return owner ? *owner : StringName();
}

void ClassDB::get_extensions_for_class(const StringName &p_class, List<String> *p_extensions) {
	const HashMap<StringName, StringName> &extensions = registry().resource_extensions;
	const StringName *key = nullptr;
	while ((key = extensions.next(key))) {
		const StringName &owner = extensions.get(*key);
		if (is_parent_class(p_class, owner) || is_parent_class(owner, p_class)) {
			p_extensions->push_back(String(*key));
		}
	}
}

void ClassDB::set_current_api_tier(ApiTier p_tier) {
	registry().current_api_tier = p_tier;
}

ApiTier ClassDB::get_current_api_tier() {
	return registry().current_api_tier;
}

uint64_t ClassDB::get_api_hash(ApiTier p_tier) {
	(void)p_tier;
	RWLockRead guard(registry().lock);
	return 0;
}

// ---- Methods ----

namespace {

// The record of the class a binder is bound on, or null; the caller holds the write lock.
// A binder with static class text is matched against the last class by text, which
// spares the interning of the class name for every method.
ClassDB::ClassRecord *binder_record(const MethodBind *p_bind) {
	ClassRegistry &r = registry();
	const char *text = p_bind->get_instance_class_text();
	if (text && r.last_binder_record && r.last_binder_record->name == text) {
		return const_cast<ClassDB::ClassRecord *>(r.last_binder_record);
	}
	ClassDB::ClassRecord *record = text ? find_record(StringName(StaticCString::create(text))) : find_record(StringName(p_bind->get_instance_class_name()));
	if (record) {
		r.last_binder_record = record;
	}
	return record;
}

// Keeps what cleanup needs to end a binder a method table has taken without reading it
// from the table; the caller holds the write lock.
void note_binder_entered(MethodBind *p_bind, bool p_placed) {
	if (p_placed) {
		// Cleanup reads placed binders where they were placed: their base comes first.
		if (unlikely(complete_object_address(p_bind) != static_cast<void *>(p_bind))) {
			GENERATE_TRAP();
		}
		return;
	}
	ClassRegistry &r = registry();
	ClassRegistry::OwnBinder *own = ClassDB::TableEntries::make<ClassRegistry::OwnBinder>();
	own->bind = p_bind;
	own->next = r.own_binders;
	r.own_binders = own;
}

} // namespace

MethodBind *ClassDB::bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const char *p_name, const Variant **p_defs,
		int p_defcount) {
	(void)p_flags; // Every binding starts with the default flags; set_method_flags changes them.
	if (likely(p_bind)) {
		// Interned straight into the binder, which holds the name from here on: the table
		// entry shares it, and a refused binder takes it with it.
		p_bind->_intern_name(p_name);
	} else {
		const StringName unused(p_name); // Reported as for any binder when names are not set up.
	}

	ERR_FAIL_COND_V_AT(CLASS_DB_FILE, __LINE__, !p_bind, nullptr);
	ClassRegistry &r = registry();
	LateReport late(FUNCTION_STR);
	RWLockWrite guard(r.lock);
	const StringName &mdname = p_bind->get_name();

	ClassRecord *type = binder_record(p_bind);
	if (!type) {
		_destroy_bind(p_bind);
		late.set(__LINE__, "Method failed. Returning: nullptr");
		return nullptr;
	}
	// Only the class's own table counts: a subclass may bind a name its parent binds too.
	if (type->method_map.has(mdname)) {
		_destroy_bind(p_bind);
		late.set(__LINE__, "Method failed. Returning: nullptr");
		return nullptr;
	}
	type->method_map.set(mdname, p_bind);
	note_binder_entered(p_bind, p_bind->registry_block_bytes != 0);

	// Stored last argument first. Most methods have none, which a new binder holds already.
	if (p_defcount > 0 || p_bind->get_default_argument_count() > 0) {
		Vector<Variant> defaults;
		for (int i = 0; i < p_defcount; i++) {
			defaults.push_back(*p_defs[p_defcount - 1 - i]);
		}
		p_bind->set_default_arguments(defaults);
	}
	p_bind->set_hint_flags(METHOD_FLAGS_DEFAULT);
	return p_bind;
}

MethodBind *ClassDB::_add_vararg_bind(MethodBind *p_bind) {
	// The global mutex the caller holds does not keep readers out: the table is written
	// under the registry lock, as every other writer does.
	ClassRegistry &r = registry();
	RWLockWrite guard(r.lock);
	ClassRecord *type = binder_record(p_bind);
	if (!type) {
		_destroy_bind(p_bind);
		report_error("bind_vararg_method", "./core/class_db", __LINE__, "Condition \"!type\" is true. Returned: nullptr");
		return nullptr;
	}
	if (type->method_map.has(p_bind->get_name())) {
		_destroy_bind(p_bind);
		report_error("bind_vararg_method", "./core/class_db", __LINE__, "Method failed. Returning: nullptr");
		return nullptr;
	}
	type->method_map.set(p_bind->get_name(), p_bind);
	note_binder_entered(p_bind, p_bind->registry_block_bytes != 0);
	return p_bind;
}

void ClassDB::set_method_flags(const StringName &p_class, const StringName &p_method, uint32_t p_flags) {
	ClassRegistry &r = registry();
	LateReport late(FUNCTION_STR);
	RWLockWrite guard(r.lock);
	ClassRecord *check = find_record(p_class);
	if (!check) {
		late.set(__LINE__, "Condition \"!check\" is true.");
		return;
	}
	MethodBind **bind = check->method_map.getptr(p_method);
	if (!bind) {
		late.set(__LINE__, "Condition \"!check->method_map.has(p_method)\" is true.");
		return;
	}
	(*bind)->set_hint_flags(p_flags);
}

MethodBind *ClassDB::get_method(const StringName &p_class, const StringName &p_method) {
	const ClassRecord *record = find_record(p_class);
	RWLockRead guard(registry().lock);
	return method_in_chain(record, p_method);
}

bool ClassDB::has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance) {
	const ClassRecord *record = find_record(p_class);
	// A binding on another thread may be growing the table being read.
	RWLockRead guard(registry().lock);
	for (const ClassRecord *type = record; type; type = type->parent_record) {
		if (type->method_map.has(p_method)) {
			return true;
		}
		if (p_no_inheritance) {
			break;
		}
	}
	return false;
}

void ClassDB::get_method_list(const StringName &p_class, List<MethodSignature> *p_methods, bool p_no_inheritance) {
	const ClassRecord *record = find_record(p_class);
	RWLockRead guard(registry().lock);
	for (const ClassRecord *type = record; type; type = type->parent_record) {
		if (!type->disabled) {
			const StringName *key = nullptr;
			while ((key = type->method_map.next(key))) {
				MethodSignature signature;
				signature.name = type->method_map.get(*key)->get_name();
				p_methods->push_back(signature);
			}
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

void ClassDB::add_virtual_method(const StringName &p_class, const MethodSignature &p_method, bool p_virtual) {
	(void)p_method;
	(void)p_virtual;
	const ClassDB::Table<ClassRecord> &classes = registry().classes;
	ERR_FAIL_COND_AT(CLASS_DB_FILE, __LINE__, !classes.has(p_class));
	RWLockWrite guard(registry().lock);
}

// ---- Properties ----

namespace {

// Enters the accessors of a property of the class, under the registry lock the caller
// holds; gives the class's record, or null when the class is unknown.
ClassDB::ClassRecord *enter_accessors(const StringName &p_class, const StringName &p_name, Variant::Type p_type,
		const StringName &p_setter, const StringName &p_getter, int p_index) {
	ClassDB::ClassRecord *type = find_record(p_class);
	if (!type) {
		return nullptr;
	}
	// Names that do not resolve are accepted: access then goes through the by-name call.
	ClassDB::PropertyAccessor &accessor = type->accessor_table[p_name];
	accessor.index = p_index;
	accessor.setter_bind = p_setter.empty() ? nullptr : method_in_chain(type, p_setter);
	accessor.getter_bind = p_getter.empty() ? nullptr : method_in_chain(type, p_getter);
	if (accessor.setter_bind) {
		accessor.unresolved_setter = StringName();
	} else {
		accessor.unresolved_setter = p_setter;
	}
	if (accessor.getter_bind) {
		accessor.unresolved_getter = StringName();
	} else {
		accessor.unresolved_getter = p_getter;
	}
	accessor.type = p_type;
	return type;
}

// Enters a property and its accessors, and gives the class's record, or null when the class
// is unknown; p_info goes into the class's list last, moved when the caller gave it up.
template <class Info>
const ClassDB::ClassRecord *enter_property(const StringName &p_class, Info &&p_info, const StringName &p_setter,
		const StringName &p_getter, int p_index) {
	const StringName name(p_info.name);
	// One hold for the lookups and the writes: classes register thousands of properties at
	// start. The caller's report is made outside it.
	RWLockWrite guard(registry().lock);
	ClassDB::ClassRecord *type = enter_accessors(p_class, name, p_info.type, p_setter, p_getter, p_index);
	if (type) {
		type->add_property_entry(std::forward<Info>(p_info));
	}
	return type;
}

} // namespace

void ClassDB::add_property(const StringName &p_class, const PropertyInfo &p_info, const StringName &p_setter,
		const StringName &p_getter, int p_index) {
	const ClassRecord *type = enter_property(p_class, p_info, p_setter, p_getter, p_index);
	ERR_FAIL_COND_AT(CLASS_DB_FILE, __LINE__, !type);
}

void ClassDB::add_property(const StringName &p_class, PropertyInfo &&p_info, const StringName &p_setter,
		const StringName &p_getter, int p_index) {
	const ClassRecord *type = enter_property(p_class, std::move(p_info), p_setter, p_getter, p_index);
	ERR_FAIL_COND_AT(CLASS_DB_FILE, __LINE__, !type);
}

void ClassDB::add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix) {
	LateReport late(FUNCTION_STR);
	RWLockWrite guard(registry().lock);
	ClassRecord *type = find_record(p_class);
	if (!type) {
		late.set(__LINE__, "Condition \"!type\" is true.");
		return;
	}
	type->add_property_entry(PropertyInfo(Variant::NIL, p_name, PROPERTY_HINT_NONE, p_prefix, PROPERTY_USAGE_GROUP));
}

void ClassDB::get_property_list(const StringName &p_class, List<PropertyInfo> *p_list, bool p_no_inheritance,
		const Object *p_validator) {
	const ClassRecord *record = find_record(p_class);
	if (p_validator) {
		// A validator may ask the registry for members that are not bound yet, which takes
		// the lock to write: it runs outside the lock. Entries are only ever appended, so
		// those up to a level's last one, read under the lock, stay as they are.
		for (const ClassRecord *type = record; type; type = type->parent_record) {
			const PropertyEntry *first;
			const PropertyEntry *last;
			{
				RWLockRead guard(registry().lock);
				first = type->property_first;
				last = type->property_last;
			}
			for (const PropertyEntry *e = first; e; e = e == last ? nullptr : e->next) {
				PropertyInfo copy = e->info;
				p_validator->validate_property(copy);
				p_list->push_back(copy);
			}
			if (p_no_inheritance) {
				break;
			}
		}
		return;
	}
	RWLockRead guard(registry().lock);
	for (const ClassRecord *type = record; type; type = type->parent_record) {
		for (const PropertyEntry *e = type->property_first; e; e = e->next) {
			p_list->push_back(e->info);
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

bool ClassDB::get_property(Object *p_object, const StringName &p_property, Variant &r_value) {
	ERR_FAIL_NULL_V(p_object, false);
	const ResolvedProperty resolved = resolve_property(p_object->class_name_ref(), p_property);
	if (const PropertyAccessor *accessor = resolved.get_accessor) {
		if (!accessor->has_getter()) {
			return true;
		}
		Variant::CallError error;
		if (accessor->index >= 0) {
			const Variant index = accessor->index;
			const Variant *args[1] = { &index };
			r_value = p_object->call(accessor->getter(), args, 1, error);
		} else if (accessor->getter_bind) {
			r_value = accessor->getter_bind->call(p_object, nullptr, 0, error);
		} else {
			r_value = p_object->call(accessor->unresolved_getter, nullptr, 0, error);
		}
		return true;
	}
	if (const int32_t *constant = resolved.get_constant) {
		r_value = *constant;
		return true;
	}
	return false;
}

bool ClassDB::set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid) {
	ERR_FAIL_NULL_V(p_object, false);
	if (const PropertyAccessor *accessor = resolve_property(p_object->class_name_ref(), p_property).set_accessor) {
		if (!accessor->has_setter()) {
			if (r_valid) {
				*r_valid = false;
			}
			return true;
		}
		const Variant index = accessor->index;
		const Variant *indexed_args[2] = { &index, &p_value };
		const Variant *plain_args[1] = { &p_value };
		const Variant **args = accessor->index >= 0 ? indexed_args : plain_args;
		const int argcount = accessor->index >= 0 ? 2 : 1;
		Variant::CallError error;
		if (accessor->setter_bind) {
			accessor->setter_bind->call(p_object, args, argcount, error);
		} else {
			p_object->call(accessor->unresolved_setter, args, argcount, error);
		}
		if (r_valid) {
			*r_valid = error.error == Variant::CallError::CALL_OK;
		}
		return true;
	}
	return false;
}

StringName ClassDB::get_property_getter(const StringName &p_class, const StringName &p_property) {
	for (const ClassRecord *type = find_record(p_class); type; type = type->parent_record) {
		const PropertyAccessor *accessor = type->accessor_table.getptr(p_property);
		if (accessor) {
			return accessor->getter();
		}
	}
	return StringName();
}

Variant::Type ClassDB::get_property_type(const StringName &p_class, const StringName &p_property, bool *r_is_valid) {
	for (const ClassRecord *type = find_record(p_class); type; type = type->parent_record) {
		const PropertyAccessor *accessor = type->accessor_table.getptr(p_property);
		if (accessor) {
			if (r_is_valid) {
				*r_is_valid = true;
			}
			return accessor->type;
		}
	}
	if (r_is_valid) {
		*r_is_valid = false;
	}
	return Variant::NIL;
}

void ClassDB::set_property_default_value(const StringName &p_class, const StringName &p_property, const Variant &p_value) {
	ClassRegistry &r = registry();
	MutexLock lock(r.defaults_lock);
	r.default_value_table[p_class][p_property] = p_value;
}

Variant ClassDB::get_property_default_value(const StringName &p_class, const StringName &p_property) {
	ClassRegistry &r = registry();
	MutexLock lock(r.defaults_lock);
	if (!r.defaults_probed.has(p_class)) {
		HashMap<StringName, Variant> &defaults = r.default_value_table[p_class];
		// A singleton is never sampled: its live state has changed since it was made, and
		// values taken from it would pass for defaults and drop out of saves. It keeps only
		// the defaults its registration set.
		const Engine *engine = Engine::get_singleton();
		const bool is_singleton = engine && engine->has_singleton(p_class);
		Object *probe = nullptr;
		if (!is_singleton && class_exists(p_class) && can_instance(p_class)) {
			probe = instance(p_class);
		}
		if (probe) {
			List<PropertyInfo> properties;
			probe->get_property_list(&properties);
			for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
				const PropertyInfo &info = e->get();
				if (!(info.usage & (PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR))) {
					continue;
				}
				const StringName name = StringName(info.name);
				if (!defaults.has(name)) {
					defaults.set(name, probe->get(name));
				}
			}
			if (Object::cast_to<Reference>(probe)) {
				// A new counted object has no owner yet: one handle takes it and lets it go.
				Ref<Reference> owner(static_cast<Reference *>(probe));
			} else {
				free_object(probe);
			}
		}
		r.defaults_probed.insert(p_class);
	}
	const HashMap<StringName, Variant> *defaults = r.default_value_table.getptr(p_class);
	if (defaults) {
		const Variant *value = defaults->getptr(p_property);
		if (value) {
			return *value;
		}
	}
	return Variant();
}

void ClassDB::cleanup_defaults() {
	ClassRegistry &r = registry();
	MutexLock lock(r.defaults_lock);
	r.default_value_table.clear();
	r.defaults_probed.clear();
}

// ---- Signals and constants ----

void ClassDB::add_signal(const StringName &p_class, const MethodSignature &p_signal) {
	LateReport late(FUNCTION_STR);
	RWLockWrite guard(registry().lock);
	ClassRecord *type = find_record(p_class);
	if (!type) {
		late.set(__LINE__, "Condition \"!type\" is true.");
		return;
	}
	type->signal_table.set(StringName(p_signal.name), p_signal);
}

bool ClassDB::has_signal(const StringName &p_class, const StringName &p_signal) {
	const ClassRecord *record = find_record(p_class);
	RWLockRead guard(registry().lock);
	for (const ClassRecord *type = record; type; type = type->parent_record) {
		if (type->signal_table.has(p_signal)) {
			return true;
		}
	}
	return false;
}

bool ClassDB::get_signal(const StringName &p_class, const StringName &p_signal, MethodSignature *r_signal) {
	const ClassRecord *record = find_record(p_class);
	RWLockRead guard(registry().lock);
	for (const ClassRecord *type = record; type; type = type->parent_record) {
		const MethodSignature *signal = type->signal_table.getptr(p_signal);
		if (signal) {
			if (r_signal) {
				*r_signal = *signal;
			}
			return true;
		}
	}
	return false;
}

void ClassDB::get_signal_list(const StringName &p_class, List<MethodSignature> *p_signals, bool p_no_inheritance) {
	const ClassRecord *type = find_record(p_class);
	// Reported before the lock, as the creation queries do: the error handlers may ask the
	// registry for a class they then bind.
	ERR_FAIL_COND_AT(CLASS_DB_FILE, __LINE__, !type);
	RWLockRead guard(registry().lock);
	for (; type; type = type->parent_record) {
		const StringName *key = nullptr;
		while ((key = type->signal_table.next(key))) {
			p_signals->push_back(type->signal_table.get(*key));
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

void ClassDB::bind_integer_constant(const StringName &p_class, const StringName &p_enum, const StringName &p_name,
		int32_t p_constant) {
	LateReport late(FUNCTION_STR);
	RWLockWrite guard(registry().lock);
	ClassRecord *type = find_record(p_class);
	if (!type) {
		late.set(__LINE__, "Condition \"!type\" is true.");
		return;
	}
	if (type->constant_table.has(p_name)) {
		late.set(__LINE__, "Method failed.");
		return;
	}
	type->constant_table.set(p_name, p_constant);

	if (!p_enum.empty()) {
		ClassRegistry &r = registry();
		// The constants of one enum come in a row: its filed name is worked out once.
		if (p_enum != r.last_enum_given) {
			String enum_name = p_enum;
			// A qualified name ("Class.Enum" and longer) files under its second piece.
			if (enum_name.find(".") >= 0) {
				enum_name = enum_name.field_at(".", 1);
			}
			r.last_enum_filed = StringName(enum_name);
			r.last_enum_given = p_enum;
		}
		type->enum_table[r.last_enum_filed].push_back(p_name);
	}
}

int32_t ClassDB::get_integer_constant(const StringName &p_class, const StringName &p_name, bool *p_success) {
	const ClassRecord *record = find_record(p_class);
	RWLockRead guard(registry().lock);
	for (const ClassRecord *type = record; type; type = type->parent_record) {
		const int32_t *constant = type->constant_table.getptr(p_name);
		if (constant) {
			if (p_success) {
				*p_success = true;
			}
			return *constant;
		}
	}
	if (p_success) {
		*p_success = false;
	}
	return 0;
}

void ClassDB::get_integer_constant_list(const StringName &p_class, List<String> *p_constants, bool p_no_inheritance) {
	const ClassRecord *record = find_record(p_class);
	RWLockRead guard(registry().lock);
	for (const ClassRecord *type = record; type; type = type->parent_record) {
		const StringName *key = nullptr;
		while ((key = type->constant_table.next(key))) {
			p_constants->push_back(String(*key));
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

void ClassDB::get_enum_constants(const StringName &p_class, const StringName &p_enum, List<StringName> *p_constants) {
	const ClassRecord *record = find_record(p_class);
	RWLockRead guard(registry().lock);
	for (const ClassRecord *type = record; type; type = type->parent_record) {
		const List<StringName> *constants = type->enum_table.getptr(p_enum);
		if (constants) {
			for (const List<StringName>::Element *e = constants->front(); e; e = e->next()) {
				p_constants->push_back(e->get());
			}
			return;
		}
	}
}

void ClassDB::_end_bind(MethodBind *p_bind) {
	if (!p_bind || registry().binders_ended) {
		return;
	}
	if (p_bind->registry_block_bytes) {
		p_bind->_release_held();
	} else {
		_destroy_bind(p_bind);
	}
}

void ClassDB::cleanup() {
	ClassRegistry &r = registry();
	r.last_binder_record = nullptr;
	r.last_enum_given = StringName();
	r.last_enum_filed = StringName();
	{
		// Most of the names the tables hold go with them. Nothing the tables hold waits for
		// another thread when it is destroyed.
		StringName::ReleaseRun run;
		// The binders first, block by block in the order they were placed: the method
		// tables would reach them in hash order, one cache miss each. A binder the registry
		// refused holds nothing any more, and letting go again does nothing.
		{
			EntryLockHold hold(r.binder_lock);
			void *block = r.binder_blocks.block;
			size_t used = r.binder_blocks.used;
			while (block) {
				const EntryBlockHeader header = *static_cast<const EntryBlockHeader *>(block);
				uint8_t *place = static_cast<uint8_t *>(block) + ENTRY_BLOCK_START;
				uint8_t *const end = static_cast<uint8_t *>(block) + used;
				while (place < end) {
					MethodBind *bind = reinterpret_cast<MethodBind *>(place);
					place += bind->registry_block_bytes;
					bind->_release_held();
				}
				block = header.previous;
				used = header.previous_used;
			}
		}
		for (ClassRegistry::OwnBinder *own = r.own_binders; own; own = own->next) {
			_destroy_bind(own->bind);
		}
		r.own_binders = nullptr;
		// Each record clears its class's name slot; its method entries no longer read
		// their binders.
		r.binders_ended = true;
		r.classes.clear();
		r.binders_ended = false;
	}
	_free_table_entry_blocks();
	r.resource_extensions.clear();
	r.class_fallbacks.clear();
	r.compatibility_names.clear();
	_creation_changed();
}
