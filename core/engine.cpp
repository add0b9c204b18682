#include "core/engine.h"

#include "core/array.h"
#include "core/dictionary.h"
#include "core/variant.h"

#include "core/error_macros.h"

Engine *Engine::singleton = nullptr;

// A zero or negative rate is reported and the old one kept, unlike set_target_fps, which clamps.
void Engine::set_iterations_per_second(int p_ips) {
	// The frame loop divides by it.
	ERR_FAIL_COND(p_ips <= 0);
	ips = p_ips;
}

int Engine::get_iterations_per_second() const {
	return ips;
}

// Negative values are stored as 0, so -5 reads back as 0.
void Engine::set_target_fps(int p_fps) {
	_target_fps = p_fps > 0 ? p_fps : 0;
}

int Engine::get_target_fps() const {
	return _target_fps;
}

void Engine::set_physics_jitter_fix(float p_threshold) {
	if (p_threshold < 0) {
		p_threshold = 0;
	}
	physics_jitter_fix = p_threshold;
}

void Engine::add_singleton(const Singleton &p_singleton) {
	singletons.push_back(p_singleton);
	singleton_ptrs[p_singleton.name] = p_singleton.ptr;
}

// Appends in registration order without clearing what p_singletons already holds.
void Engine::get_singletons(List<Singleton> *p_singletons) {
	for (const List<Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		p_singletons->push_back(E->get());
	}
}

bool Engine::has_singleton(const String &p_name) const {
	return singleton_ptrs.has(p_name);
}

// An unregistered name is reported as an error and gives null; has_singleton asks the same
// question without the error.
Object *Engine::get_singleton_object(const String &p_name) const {
	const Map<StringName, Object *>::Element *E = singleton_ptrs.find(p_name);
	ERR_FAIL_COND_V(!E, nullptr);
	return E->get();
}

Object *Engine::get_singleton_object(const char *p_name) const {
	return get_singleton_object(String(p_name));
}

Engine::Engine() {
	singleton = this;
}

// Clears the pointer only if it is still this object's, because a later constructed Engine has
// replaced it.
Engine::~Engine() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

// The version this runtime answers with; scripts and saved files compare against it.
static const int VERSION_MAJOR = 3;
static const int VERSION_MINOR = 4;
static const int VERSION_PATCH = 0;
static const int VERSION_YEAR = 2021;
static const char *const VERSION_STATUS = "beta";
static const char *const VERSION_BUILD = "official";
// The source revision the build was made from; empty when the build does not record it.
static const char *const VERSION_HASH = "";

Dictionary Engine::get_version_info() const {
	Dictionary dict;
	dict["major"] = VERSION_MAJOR;
	dict["minor"] = VERSION_MINOR;
	dict["patch"] = VERSION_PATCH;
	// One byte each for minor and patch, so versions compare as plain integers while both stay
	// below 256: 3.4.0 gives 196608 + 1024 + 0 = 197632, or 0x030400.
	dict["hex"] = VERSION_MAJOR * 65536 + VERSION_MINOR * 256 + VERSION_PATCH;
	dict["status"] = VERSION_STATUS;
	dict["build"] = VERSION_BUILD;
	dict["year"] = VERSION_YEAR;
	String hash = VERSION_HASH;
	dict["hash"] = hash.empty() ? String("unknown") : hash;

	// A zero patch is left out: 3.4.0 reads "3.4-beta (official)", while patch 1 would give
	// "3.4.1-beta (official)".
	String stringver = String(dict["major"]) + "." + String(dict["minor"]);
	if ((int)dict["patch"] != 0) {
		stringver += "." + String(dict["patch"]);
	}
	stringver += "-" + String(dict["status"]) + " (" + String(dict["build"]) + ")";
	dict["string"] = stringver;
	return dict;
}

// Reads up to the null entry, which every list passed here must have; a list holding only that
// entry gives an empty array.
static Array array_from_list(const char *const *p_names) {
	Array arr;
	for (int i = 0; p_names[i]; i++) {
		arr.push_back(String::utf8(p_names[i]));
	}
	return arr;
}

// Credit lists, each ending with a null entry.
static const char *const AUTHORS_LEAD_DEVELOPERS[] = { "The Zarvo developers", nullptr };
static const char *const AUTHORS_PROJECT_MANAGERS[] = { nullptr };
static const char *const AUTHORS_FOUNDERS[] = { nullptr };
static const char *const AUTHORS_DEVELOPERS[] = { nullptr };
static const char *const NO_DONORS[] = { nullptr };

Dictionary Engine::get_author_info() const {
	Dictionary dict;
	dict["lead_developers"] = array_from_list(AUTHORS_LEAD_DEVELOPERS);
	dict["project_managers"] = array_from_list(AUTHORS_PROJECT_MANAGERS);
	dict["founders"] = array_from_list(AUTHORS_FOUNDERS);
	dict["developers"] = array_from_list(AUTHORS_DEVELOPERS);
	return dict;
}

Dictionary Engine::get_donor_info() const {
	static const char *const keys[] = { "platinum_sponsors", "gold_sponsors", "silver_sponsors", "bronze_sponsors",
		"mini_sponsors", "gold_donors", "silver_donors", "bronze_donors" };
	Dictionary dict;
	// Each key gets an array of its own, as array handles share their contents when copied.
	for (const char *key : keys) {
		dict[key] = array_from_list(NO_DONORS);
	}
	return dict;
}

namespace {
// Unlike the credit lists, these arrays have no null end, so each count must match the length of
// its array.
struct CopyrightPart {
	const char *const *files;
	int file_count;
	const char *const *statements;
	int statement_count;
	const char *license;
};
struct CopyrightComponent {
	const char *name;
	const CopyrightPart *parts;
	int part_count;
};

// Third-party code this build links, from the system's packages.
const char *const mbedtls_files[] = { "libmbedcrypto" };
const char *const mbedtls_statements[] = { "The Mbed TLS Contributors" };
const CopyrightPart mbedtls_parts[] = { { mbedtls_files, 1, mbedtls_statements, 1, "Apache-2.0" } };
const CopyrightComponent copyright_components[] = { { "Mbed TLS", mbedtls_parts, 1 } };
} // namespace

Array Engine::get_copyright_info() const {
	Array components;
	for (const CopyrightComponent &cp : copyright_components) {
		Dictionary component;
		component["name"] = String::utf8(cp.name);
		Array parts;
		for (int i = 0; i < cp.part_count; i++) {
			const CopyrightPart &part = cp.parts[i];
			// Made anew for each part: dictionaries are shared by reference, so a single one
			// reused across the loop would leave every element of parts showing the last part.
			Dictionary part_dict;
			Array files;
			for (int j = 0; j < part.file_count; j++) {
				files.push_back(String::utf8(part.files[j]));
			}
			part_dict["files"] = files;
			Array statements;
			for (int j = 0; j < part.statement_count; j++) {
				statements.push_back(String::utf8(part.statements[j]));
			}
			part_dict["copyright"] = statements;
			part_dict["license"] = String::utf8(part.license);
			parts.push_back(part_dict);
		}
		component["parts"] = parts;
		components.push_back(component);
	}
	return components;
}
