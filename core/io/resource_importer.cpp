/*
 * Stands in for imported source files: a path with an ".import" side file is loaded by reading
 * that file and handing the target it names back to ResourceLoader. The queries about type,
 * dependencies, validity, group file and metadata parse the side file afresh through the same
 * private parser, so nothing read from it is cached here. Loading and dependency listing can
 * re-enter this code through ResourceLoader, and they share one per-thread depth counter that
 * stops loops. The registered importers matter only for extensions, import order and lookup by
 * name.
 */
#include "core/io/resource_importer.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/set.h"
#include "core/variant_parser.h"

ResourceFormatImporter *ResourceFormatImporter::singleton = nullptr;

namespace {

// The text between the first and the second "." of a "path.<feature>" key.
String feature_of_key(const String &p_key) {
	// "path.etc2" has its only dot at 4, so the rest, "etc2", is returned. "path.etc2.x" has dots
	// at 4 and 9, so substr(5, 4) gives "etc2" again.
	const int first = p_key.find(".");
	const int second = p_key.find(".", first + 1);
	return second < 0 ? p_key.substr(first + 1) : p_key.substr(first + 1, second - first - 1);
}

// How many ".import" redirections the calling thread is inside. A side file that names
// itself (or a ring of them) would otherwise redirect until the stack runs out.
thread_local int redirect_depth = 0;
const int MAX_REDIRECT_DEPTH = 16;

// Without an OS singleton no feature counts as present, so tagged paths are passed over and only a
// plain "path" key can be used.
bool platform_has_feature(const String &p_feature) {
	OS *os = OS::get_singleton();
	return os && os->has_feature(p_feature);
}

} // namespace

static bool _is_project_target(const String &p_target) {
	return p_target.begins_with("res://") && !FileAccess::path_leaves_root(p_target.substr(6));
}

// Fills r_record from the side file's leading keys. A file that ends while they are being read
// returns OK with whatever was found, even an empty path or type; the check for both runs only
// when another section follows. r_valid, if given, is false when the side file cannot be opened,
// otherwise true unless a "valid" key says differently.
Error ResourceFormatImporter::_get_path_and_type(const String &p_path, ImportRecord &r_record, bool *r_valid) const {
	Error err;
	FileAccess *f = FileAccess::open(p_path + ".import", FileAccess::READ, &err);
	if (!f) {
		if (r_valid) {
			*r_valid = false;
		}
		return err;
	}
	if (r_valid) {
		*r_valid = true;
	}

	VariantParser::StreamFile stream(f);
	int lines = 0;
	bool path_found = false;
	while (true) {
		VariantParser::Tag next_tag;
		String assign;
		Variant value;
		String error_text;
		err = VariantParser::parse_tag_or_assignment(&stream, lines, error_text, next_tag, assign, value);
		if (err == ERR_FILE_EOF) {
			free_object(f);
			return OK;
		}
		if (err != OK) {
			ERR_PRINT("ResourceFormatImporter::load - " + p_path + ".import:" + String(Variant(lines)) + " error: " + error_text);
			free_object(f);
			return err;
		}

		if (!assign.empty()) {
			if ((assign == "path" || assign.begins_with("path.")) && !_is_project_target(value)) {
				// The side file decides which file is read in the source's place, so it may
				// only point at a file inside the project.
				ERR_PRINT("Ignoring the import target of " + p_path + ".import: it is outside the project.");
				// Skipping only this key leaves path_found unset, so a later acceptable path key
				// can still supply the target.
				continue;
			}
			// The first usable path key in file order wins; a feature-tagged one counts
			// only on a platform with that feature.
			if (assign.begins_with("path.")) {
				// Order matters: a plain "path" placed before "path.etc2" wins even on a platform
				// that has etc2, so tagged keys must come first to have effect.
				if (!path_found && r_record.path.empty() && platform_has_feature(feature_of_key(assign))) {
					r_record.path = value;
					path_found = true;
				}
			} else if (assign == "path") {
				if (!path_found) {
					r_record.path = value;
					path_found = true;
				}
			} else if (assign == "type") {
				r_record.type = value;
			} else if (assign == "importer") {
				r_record.importer = value;
			} else if (assign == "group_file") {
				r_record.group_file = value;
			} else if (assign == "metadata") {
				r_record.metadata = value;
			} else if (assign == "valid") {
				if (r_valid) {
					*r_valid = value;
				}
			}
		} else if (next_tag.name != "remap") {
			// An empty assign means a section tag was read. Any section but "remap" ends the
			// reading, so equally named keys in later sections cannot overwrite the record.
			break;
		}
	}
	free_object(f);

	if (r_record.path.empty() || r_record.type.empty()) {
		return ERR_FILE_CORRUPT;
	}
	return OK;
}

Ref<Resource> ResourceFormatImporter::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	ImportRecord record;
	Error err = _get_path_and_type(p_path, record);
	// Needed because the parser reports OK at the end of the file without checking the path.
	if (err == OK && record.path.empty()) {
		// No target, or only ones refused above.
		err = ERR_FILE_CORRUPT;
	}
	if (err != OK) {
		if (r_error) {
			*r_error = err;
		}
		return Ref<Resource>();
	}
	if (redirect_depth >= MAX_REDIRECT_DEPTH) {
		if (r_error) {
			*r_error = ERR_CYCLIC_LINK;
		}
		ERR_FAIL_V_MSG(Ref<Resource>(), "The import files of \"" + p_path + "\" redirect in a loop.");
	}
	// The target may have a side file of its own and come back here on the same thread, so the
	// count must stay raised during the nested load and drop afterwards. Depths 0 to 15 pass; a
	// 17th nested redirect is refused.
	redirect_depth++;
	Ref<Resource> res = ResourceLoader::_load(record.path, p_path, record.type, r_error);
	redirect_depth--;
	return res;
}

bool ResourceFormatImporter::exists(const String &p_path) const {
	return FileAccess::exists(p_path + ".import");
}

void ResourceFormatImporter::get_recognized_extensions(List<String> *p_extensions) const {
	get_recognized_extensions_for_type(String(), p_extensions);
}

void ResourceFormatImporter::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	// Shared by all importers, so an extension claimed by several is added once, at its first
	// position.
	Set<String> found;
	for (int i = 0; i < importers.size(); i++) {
		const Ref<ResourceImporter> &importer = importers[i];
		if (!p_type.empty()) {
			const String res_type = importer->resource_type();
			// An importer that names no resource type is left out when a type is asked for, but
			// listed when p_type is empty.
			if (res_type.empty() || !ClassDB::is_parent_class(res_type, p_type)) {
				continue;
			}
		}
		List<String> local;
		importer->recognized_extensions(&local);
		for (List<String>::Element *E = local.front(); E; E = E->next()) {
			if (!found.has(E->get())) {
				p_extensions->push_back(E->get());
				found.insert(E->get());
			}
		}
	}
}

bool ResourceFormatImporter::recognize_path(const String &p_path, const String &p_for_type) const {
	(void)p_for_type;
	return FileAccess::exists(p_path + ".import");
}

bool ResourceFormatImporter::handles_type(const String &p_type) const {
	(void)p_type;
	// The real type is known only per path, from the side file, so no type can be ruled out here.
	return true;
}

String ResourceFormatImporter::get_resource_type(const String &p_path) const {
	ImportRecord record;
	if (_get_path_and_type(p_path, record) != OK) {
		return String();
	}
	return record.type;
}

void ResourceFormatImporter::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	ImportRecord record;
	if (_get_path_and_type(p_path, record) != OK) {
		return;
	}
	ERR_FAIL_COND_MSG(redirect_depth >= MAX_REDIRECT_DEPTH, "The import files of \"" + p_path + "\" redirect in a loop.");
	redirect_depth++;
	ResourceLoader::get_dependencies(record.path, p_dependencies, p_add_types);
	redirect_depth--;
}

bool ResourceFormatImporter::import_valid(const String &p_path) const {
	ImportRecord record;
	bool valid = true;
	// The error is ignored on purpose of the result: only r_valid decides, so a missing path or
	// type does not by itself make the import invalid.
	_get_path_and_type(p_path, record, &valid);
	return valid;
}

bool ResourceFormatImporter::is_imported_path(const String &p_path) const {
	return recognize_path(p_path);
}

Ref<ResourceImporter> ResourceFormatImporter::_get_importer_by_name(const String &p_name) const {
	for (int i = 0; i < importers.size(); i++) {
		if (importers[i]->importer_name() == p_name) {
			return importers[i];
		}
	}
	return Ref<ResourceImporter>();
}

// An existing side file settles the importer by name, with no fallback to the extension if that
// fails. Without an importer the order is 0.
int ResourceFormatImporter::import_order(const String &p_path) const {
	Ref<ResourceImporter> chosen;
	if (FileAccess::exists(p_path + ".import")) {
		ImportRecord record;
		if (_get_path_and_type(p_path, record) == OK) {
			chosen = _get_importer_by_name(record.importer);
		}
	} else {
		const String extension = p_path.get_extension().to_lower();
		float best = 0.0f;
		for (int i = 0; i < importers.size(); i++) {
			List<String> local;
			importers[i]->recognized_extensions(&local);
			for (List<String>::Element *E = local.front(); E; E = E->next()) {
				// The lower-cased extension against the importer's own spelling: an
				// importer listing "PNG" never matches.
				if (E->get() == extension && importers[i]->priority() > best) {
					best = importers[i]->priority();
					chosen = importers[i];
				}
			}
		}
	}
	return chosen.is_valid() ? chosen->import_order() : 0;
}

String ResourceFormatImporter::import_group_file(const String &p_path) const {
	ImportRecord record;
	bool valid = true;
	_get_path_and_type(p_path, record, &valid);
	return valid ? record.group_file : String();
}

Variant ResourceFormatImporter::import_metadata(const String &p_path) const {
	ImportRecord record;
	if (_get_path_and_type(p_path, record) != OK) {
		return Variant();
	}
	return record.metadata;
}

bool ResourceFormatImporter::can_import_path(const String &p_path) const {
	return recognize_path_by_extension(p_path);
}

// A path without a side file is its own internal path; an empty string means the side file exists
// but could not be used.
String ResourceFormatImporter::get_internal_resource_path(const String &p_path) const {
	if (!recognize_path(p_path)) {
		return p_path;
	}
	ImportRecord record;
	if (_get_path_and_type(p_path, record) != OK) {
		return String();
	}
	return record.path;
}

void ResourceFormatImporter::remove_importer(const Ref<ResourceImporter> &p_importer) {
	for (int i = 0; i < importers.size(); i++) {
		if (importers[i] == p_importer) {
			importers.remove(i);
			return;
		}
	}
}

ResourceFormatImporter::ResourceFormatImporter() {
	singleton = this;
}

ResourceFormatImporter::~ResourceFormatImporter() {
	importers.clear();
	// If a newer instance has taken over the singleton, destroying this one must leave that
	// pointer alone.
	if (singleton == this) {
		singleton = nullptr;
	}
}
