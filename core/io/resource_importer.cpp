#include "core/io/resource_importer.h"

// Interim bodies: no side file is read yet.

ResourceFormatImporter *ResourceFormatImporter::singleton = nullptr;

Error ResourceFormatImporter::_get_path_and_type(const String &p_path, ImportRecord &r_record, bool *r_valid) const {
	(void)p_path;
	(void)r_record;
	if (r_valid) {
		*r_valid = false;
	}
	return ERR_UNAVAILABLE;
}

Ref<Resource> ResourceFormatImporter::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_path;
	(void)p_original_path;
	if (r_error) {
		*r_error = ERR_UNAVAILABLE;
	}
	return Ref<Resource>();
}

bool ResourceFormatImporter::exists(const String &p_path) const {
	(void)p_path;
	return false;
}

void ResourceFormatImporter::get_recognized_extensions(List<String> *p_extensions) const {
	(void)p_extensions;
}

void ResourceFormatImporter::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	(void)p_type;
	(void)p_extensions;
}

bool ResourceFormatImporter::recognize_path(const String &p_path, const String &p_for_type) const {
	(void)p_path;
	(void)p_for_type;
	return false;
}

bool ResourceFormatImporter::handles_type(const String &p_type) const {
	(void)p_type;
	return true;
}

String ResourceFormatImporter::get_resource_type(const String &p_path) const {
	(void)p_path;
	return String();
}

void ResourceFormatImporter::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	(void)p_path;
	(void)p_dependencies;
	(void)p_add_types;
}

bool ResourceFormatImporter::import_valid(const String &p_path) const {
	(void)p_path;
	return false;
}

bool ResourceFormatImporter::is_imported_path(const String &p_path) const {
	return recognize_path(p_path);
}

int ResourceFormatImporter::import_order(const String &p_path) const {
	(void)p_path;
	return 0;
}

String ResourceFormatImporter::import_group_file(const String &p_path) const {
	(void)p_path;
	return String();
}

Variant ResourceFormatImporter::import_metadata(const String &p_path) const {
	(void)p_path;
	return Variant();
}

bool ResourceFormatImporter::can_import_path(const String &p_path) const {
	(void)p_path;
	return false;
}

String ResourceFormatImporter::get_internal_resource_path(const String &p_path) const {
	return p_path;
}

void ResourceFormatImporter::remove_importer(const Ref<ResourceImporter> &p_importer) {
	(void)p_importer;
}

ResourceFormatImporter::ResourceFormatImporter() {
	singleton = this;
}

ResourceFormatImporter::~ResourceFormatImporter() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
