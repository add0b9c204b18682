// The work an empty project's start and quit cannot avoid, for the start-up rows of
// bench_class_registration. The program is linked with exactly the shared objects the
// runtime names (see link_like_runtime.sh), so the dynamic loader maps, relocates and
// initialises the same libraries. Without arguments it does nothing else.
//
// With "--with-3d-world" it also builds and takes down, through Bullet alone, the world
// the default 3D physics server makes for the root viewport's space: a soft-body world
// over Bullet's default collision configuration, a collision dispatcher, a dynamic-tree
// broadphase and the sequential impulse solver, with the soft bodies' world information.
//
// With "--with-class-registry" it also builds and takes down, in plain C++, a class
// registry holding what every class enters as it registers: a record under its interned
// name linked to its parent's, a binder for each method with its defaults (the last
// declared first), the property list with each property's accessors resolved to the
// binders of the class or its ancestors, the signals with their arguments, and the
// integer constants with their enums (the members come from class_table.h). Each class is
// entered under a global mutex and each member under the registry's write lock. With
// "--with-class-records" instead, the registry holds only the records and their parents,
// what a registry that binds members at their first use enters at start.

#include <btBulletDynamicsCommon.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <cstring>
#include <memory_resource>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "class_table.h"

namespace {

// ---- The class registry ----

// Every name is interned once; tables key on the interned record's address.
struct Name {
	std::string_view text;
	size_t hash;
};
typedef const Name *NameRef;

struct NameHash {
	size_t operator()(NameRef p_name) const { return p_name->hash; }
};

template <class V>
using NameMap = std::pmr::unordered_map<NameRef, V, NameHash>;

class NameTable {
	std::pmr::memory_resource *memory;
	std::pmr::unordered_map<std::string_view, Name *> names;

public:
	explicit NameTable(std::pmr::memory_resource *p_memory) :
			memory(p_memory), names(p_memory) {
		names.reserve(16384);
	}
	// The texts are static: a name points at its text rather than copying it.
	NameRef intern(const char *p_text) {
		const std::string_view text(p_text);
		auto entry = names.try_emplace(text, nullptr);
		if (entry.second) {
			Name *name = static_cast<Name *>(memory->allocate(sizeof(Name), alignof(Name)));
			name->text = text;
			name->hash = std::hash<std::string_view>()(text);
			entry.first->second = name;
		}
		return entry.first->second;
	}
};

// A default value: numbers in place; texts owned; the math types larger than the value's
// own storage, and every container, in a block of their own, as a variant keeps them.
struct Value {
	int type = 0;
	double number[2] = {};
	std::pmr::string text;
	void *block = nullptr;

	Value(const class_table::Default &p_default, std::pmr::memory_resource *p_memory) :
			type(p_default.type), text(p_memory) {
		static const size_t block_bytes[] = { 0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 24, 36, 48, 0, 0, 0, 0, 48, 32, 32, 32, 32, 32, 32, 32, 32 };
		if (p_default.text) {
			text = class_table::at(p_default.text);
		}
		if (type >= 0 && type < int(sizeof(block_bytes) / sizeof(block_bytes[0])) && block_bytes[type]) {
			block = ::operator new(block_bytes[type]);
			std::memset(block, 0, block_bytes[type]);
		}
	}
	Value(Value &&p_other) noexcept :
			type(p_other.type), text(std::move(p_other.text)), block(p_other.block) {
		p_other.block = nullptr;
	}
	~Value() { ::operator delete(block); }
};

struct Binder {
	NameRef name = nullptr;
	NameRef type_name = nullptr;
	int method_id = 0;
	uint32_t hint_flags = 1;
	int argument_count = 0;
	bool has_return = false;
	bool vararg = false;
	std::pmr::vector<Value> default_arguments;

	explicit Binder(std::pmr::memory_resource *p_memory) :
			default_arguments(p_memory) {}
};

struct PropertyInfo {
	int type;
	std::pmr::string name;
	NameRef class_name;
	int hint;
	std::pmr::string hint_string;
	uint32_t usage;

	PropertyInfo(const class_table::Info &p_info, NameTable &p_names, std::pmr::memory_resource *p_memory) :
			type(p_info.type), name(class_table::at(p_info.name), p_memory), class_name(p_names.intern(class_table::at(p_info.class_name))),
			hint(p_info.hint), hint_string(class_table::at(p_info.hint_string), p_memory), usage(p_info.usage) {}
};

struct Signal {
	std::pmr::string name;
	std::pmr::vector<PropertyInfo> arguments;
	explicit Signal(std::pmr::memory_resource *p_memory) :
			name(p_memory), arguments(p_memory) {}
};

struct Accessor {
	int index;
	int type;
	NameRef setter;
	NameRef getter;
	Binder *setter_bind;
	Binder *getter_bind;
};

struct Record {
	NameRef name;
	NameRef inherits;
	Record *parent_record = nullptr;
	NameMap<Binder *> method_map;
	NameMap<int32_t> constant_table;
	NameMap<std::pmr::vector<NameRef>> enum_table;
	NameMap<Signal> signal_table;
	std::pmr::vector<PropertyInfo> property_entries;
	NameMap<Accessor> accessor_table;
	bool disabled = false;
	bool is_exposed = false;

	explicit Record(std::pmr::memory_resource *p_memory) :
			method_map(p_memory), constant_table(p_memory), enum_table(p_memory), signal_table(p_memory),
			property_entries(p_memory), accessor_table(p_memory) {}
};

class Registry {
	std::pmr::monotonic_buffer_resource memory;
	NameTable names{ &memory };
	NameMap<Record> classes{ 1024, NameHash(), std::equal_to<NameRef>(), &memory };
	std::shared_mutex lock;
	std::mutex global_mutex;
	int next_method_id = 0;

	Binder *find_method(const Record *p_record, NameRef p_name) {
		for (; p_record; p_record = p_record->parent_record) {
			auto found = p_record->method_map.find(p_name);
			if (found != p_record->method_map.end()) {
				return found->second;
			}
		}
		return nullptr;
	}

	void bind_method(Record &p_record, const class_table::Method &p_method) {
		Binder *bind = new (memory.allocate(sizeof(Binder), alignof(Binder))) Binder(&memory);
		bind->method_id = next_method_id++;
		bind->argument_count = p_method.argument_count;
		bind->has_return = p_method.has_return || p_method.vararg;
		bind->vararg = p_method.vararg;
		bind->type_name = p_record.name;
		const NameRef name = names.intern(class_table::at(p_method.name));
		std::unique_lock<std::shared_mutex> guard(lock);
		bind->name = name;
		if (!p_record.method_map.emplace(name, bind).second) {
			bind->~Binder();
			return;
		}
		bind->default_arguments.reserve(p_method.default_count);
		for (int i = p_method.default_count - 1; i >= 0; i--) {
			bind->default_arguments.emplace_back(class_table::defaults[p_method.first_default + i], &memory);
		}
		bind->hint_flags = p_method.flags;
	}

	void add_property(Record &p_record, const class_table::Property &p_property) {
		std::unique_lock<std::shared_mutex> guard(lock);
		p_record.property_entries.emplace_back(p_property.info, names, &memory);
		if (!p_property.has_accessor) {
			return;
		}
		Accessor accessor;
		accessor.index = p_property.index;
		accessor.type = p_property.info.type;
		accessor.setter = p_property.setter ? names.intern(class_table::at(p_property.setter)) : nullptr;
		accessor.getter = p_property.getter ? names.intern(class_table::at(p_property.getter)) : nullptr;
		accessor.setter_bind = accessor.setter ? find_method(&p_record, accessor.setter) : nullptr;
		accessor.getter_bind = accessor.getter ? find_method(&p_record, accessor.getter) : nullptr;
		p_record.accessor_table.emplace(names.intern(class_table::at(p_property.info.name)), accessor);
	}

	void add_signal(Record &p_record, const class_table::Signal &p_signal) {
		Signal signal(&memory);
		signal.name = class_table::at(p_signal.name);
		signal.arguments.reserve(p_signal.argument_count);
		for (int i = 0; i < p_signal.argument_count; i++) {
			signal.arguments.emplace_back(class_table::signal_arguments[p_signal.first_argument + i], names, &memory);
		}
		const NameRef name = names.intern(class_table::at(p_signal.name));
		std::unique_lock<std::shared_mutex> guard(lock);
		p_record.signal_table.emplace(name, std::move(signal));
	}

	void bind_constant(Record &p_record, const class_table::Constant &p_constant) {
		const NameRef name = names.intern(class_table::at(p_constant.name));
		const NameRef enum_name = p_constant.enum_name ? names.intern(class_table::at(p_constant.enum_name)) : nullptr;
		std::unique_lock<std::shared_mutex> guard(lock);
		if (!p_record.constant_table.emplace(name, p_constant.value).second) {
			return;
		}
		if (enum_name) {
			auto found = p_record.enum_table.find(enum_name);
			if (found == p_record.enum_table.end()) {
				found = p_record.enum_table.emplace(enum_name, std::pmr::vector<NameRef>(&memory)).first;
			}
			found->second.push_back(name);
		}
	}

public:
	// Enters the class after its parent, which the table lists before it, then its members.
	void register_class(const class_table::Class &p_class, bool p_members) {
		std::lock_guard<std::mutex> global(global_mutex);
		const NameRef name = names.intern(class_table::at(p_class.name));
		const NameRef inherits = names.intern(class_table::at(p_class.parent));
		Record *record;
		{
			std::unique_lock<std::shared_mutex> guard(lock);
			auto added = classes.emplace(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(&memory));
			if (!added.second) {
				return;
			}
			record = &added.first->second;
			// Sized up front, so that no table grows while the class registers.
			record->method_map.reserve(p_class.method_count);
			record->property_entries.reserve(p_class.property_count);
			record->accessor_table.reserve(p_class.property_count);
			record->signal_table.reserve(p_class.signal_count);
			record->constant_table.reserve(p_class.constant_count);
			record->name = name;
			record->inherits = inherits;
			if (!inherits->text.empty()) {
				auto parent = classes.find(inherits);
				record->parent_record = parent == classes.end() ? nullptr : &parent->second;
			}
		}
		record->is_exposed = true;
		if (!p_members) {
			return;
		}
		for (int i = 0; i < p_class.method_count; i++) {
			bind_method(*record, class_table::methods[p_class.first_method + i]);
		}
		for (int i = 0; i < p_class.property_count; i++) {
			add_property(*record, class_table::properties[p_class.first_property + i]);
		}
		for (int i = 0; i < p_class.signal_count; i++) {
			add_signal(*record, class_table::signals[p_class.first_signal + i]);
		}
		for (int i = 0; i < p_class.constant_count; i++) {
			bind_constant(*record, class_table::constants[p_class.first_constant + i]);
		}
	}

	// The binders go first, then the records with their tables.
	~Registry() {
		for (auto &entry : classes) {
			for (auto &method : entry.second.method_map) {
				method.second->~Binder();
			}
		}
		classes.clear();
	}
};

void build_class_registry(bool p_members) {
	Registry *registry = new Registry;
	for (int i = 0; i < class_table::class_count; i++) {
		registry->register_class(class_table::classes[i], p_members);
	}
	delete registry;
}

void build_3d_world() {
	btSoftBodyRigidBodyCollisionConfiguration *configuration = new btSoftBodyRigidBodyCollisionConfiguration();
	btCollisionDispatcher *dispatcher = new btCollisionDispatcher(configuration);
	btDbvtBroadphase *broadphase = new btDbvtBroadphase;
	btSequentialImpulseConstraintSolver *solver = new btSequentialImpulseConstraintSolver;
	btSoftRigidDynamicsWorld *world = new btSoftRigidDynamicsWorld(dispatcher, broadphase, solver, configuration);
	btSoftBodyWorldInfo *info = new btSoftBodyWorldInfo;
	btGhostPairCallback *ghost_pairs = new btGhostPairCallback;
	broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghost_pairs);
	info->m_broadphase = broadphase;
	info->m_dispatcher = dispatcher;
	info->m_sparsesdf.Initialize();
	world->setGravity(btVector3(0, -9.8f, 0));

	broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(nullptr);
	delete ghost_pairs;
	delete info;
	delete world;
	delete solver;
	delete broadphase;
	delete dispatcher;
	delete configuration;
}

} // namespace

int main(int argc, char **argv) {
	for (int i = 1; i < argc; i++) {
		if (std::strcmp(argv[i], "--with-3d-world") == 0) {
			build_3d_world();
		} else if (std::strcmp(argv[i], "--with-class-registry") == 0) {
			build_class_registry(true);
		} else if (std::strcmp(argv[i], "--with-class-records") == 0) {
			build_class_registry(false);
		} else {
			return 1;
		}
	}
	return 0;
}
