#ifndef ZARVO_RESOURCE_FORMAT_BINARY_H
#define ZARVO_RESOURCE_FORMAT_BINARY_H

// The binary resource format: one main resource, the sub-resources embedded in it and
// references to resources in other files, in a file that starts with "RSRC" (or "RSCC",
// the compressed form) and ends with "RSRC".
//
// A binary file is code as much as data: it names any class to create and any property
// to set. So the reader trusts nothing it reads: every count, length, index and offset is
// checked against the bytes left and the sizes of the file's tables before it is used,
// containers may nest only so deep, only resource classes are ever created, and a
// resource file from outside "res://" cannot attach a script unless the caller allows it.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/list.h"
#include "core/map.h"
#include "core/set.h"
#include "core/string_name.h"
#include "core/vector.h"

class FileAccess;
template <class T>
class PoolVector;

class ResourceInteractiveLoaderBinary : public ResourceInteractiveLoader {
	struct ExternalEntry {
		String path;
		String type;
	};

	struct InternalEntry {
		String path;
		uint64_t offset = 0;
	};

	bool translation_remapped_flag = false;
	String localized_path;
	String main_path;
	String main_type;
	Ref<Resource> main_resource;
	uint32_t format_version = 0;
	FileAccess *file = nullptr;
	uint64_t import_metadata_offset = 0;
	Vector<uint8_t> text_buffer;
	List<Ref<Resource>> held_resources;
	Vector<StringName> string_table;
	Vector<ExternalEntry> external_table;
	Vector<InternalEntry> internal_resources;
	Error error = OK;
	int32_t stage = 0;

	// The length of the data being read, fixed when the file is opened: every count and
	// length read is bounded by what is left of it.
	uint64_t data_length = 0;
	// Whether every "script" property read from the file is set unchecked. A file under
	// "res://" is part of the project; anything else only when the caller asks for it.
	bool allow_script = false;
	bool allow_script_set = false;
	// The embedded resources created so far, by their "::" path: references to them
	// resolve here without a round trip through the loader table.
	Map<String, Ref<Resource>> created_by_path;
	// The objects made from this file's own bytes, for the check of its scripts when it
	// is not trusted with code (see ResourceLoader::may_set_from_untrusted).
	Set<ObjectID> made_by_file;

	friend class ResourceFormatLoaderBinary;

	uint64_t _bytes_left() const;
	Error _read_string(String &r_string);
	// A byte block: its 32-bit length, the bytes, and the padding to the next multiple of
	// four. False, without a report, when the file ends first or the length is too large.
	bool _read_padded_bytes(PoolVector<uint8_t> &r_bytes);
	Error _read_name(StringName &r_name);
	Error _parse_variant(Variant &r_value, int p_depth);
	Error _parse_object(Variant &r_value);
	Error _parse_image(Variant &r_value);
	String _resolve_external_path(const String &p_path) const;
	void _close_file();

public:
	// Containers nested deeper than this in one value make the file corrupt.
	static constexpr int MAX_NESTING_DEPTH = 256;

	// Paths to load instead of others while resolving external references (used when
	// the external paths of an old file are renamed by loading and saving it again).
	Map<String, String> remap_table;

	void set_local_path(const String &p_local_path) override;
	Ref<Resource> get_resource() override;
	Error poll() override;
	int get_stage() const override;
	int get_stage_count() const override;
	void set_translation_remapped(bool p_remapped) override;

	// Lets every "script" property be set even though the file is not under "res://" (or,
	// with false, checks them as for such a file even when it is). Without a call, the
	// file's location decides.
	void set_allow_script(bool p_allow);

	// Reads the header and the tables; a failure is kept in the loader's error, which
	// the first poll returns.
	void open(FileAccess *p_file);
	// Reads one encoded value at the current position of the file.
	Error parse_variant(Variant &r_value);

	String get_main_type() const { return main_type; }
	uint32_t get_format_version() const { return format_version; }
	uint64_t get_import_metadata_offset() const { return import_metadata_offset; }
	Error get_error() const { return error; }
	void set_localized_path(const String &p_path);

	ResourceInteractiveLoaderBinary() = default;
	~ResourceInteractiveLoaderBinary() override;
};

class ResourceFormatLoaderBinary : public ResourceFormatLoader {
	static bool allow_scripts_outside_resources;

public:
	// The process-wide binary loader, once core type registration made it.
	static Ref<ResourceFormatLoaderBinary> singleton;

	// Resource files from outside "res://" ("user://", absolute paths, files fetched from
	// a peer) set only the project's own script files as scripts, since a script carried
	// by such a file runs code that the project did not ship (see
	// ResourceLoader::may_set_from_untrusted). This lets them set any. Off at start.
	static void set_allow_scripts_outside_resources(bool p_allow) { allow_scripts_outside_resources = p_allow; }
	static bool get_allow_scripts_outside_resources() { return allow_scripts_outside_resources; }

	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path = String(),
			Error *r_error = nullptr) override;
	void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;

	ResourceFormatLoaderBinary() = default;
};

class ResourceFormatSaverBinary : public ResourceFormatSaver {
public:
	// The process-wide binary saver, once core type registration made it; old files
	// whose dependencies are renamed are saved again through it.
	static Ref<ResourceFormatSaverBinary> singleton;

	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const Ref<Resource> &p_resource) const override;
	void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;

	ResourceFormatSaverBinary() = default;
};

#endif // ZARVO_RESOURCE_FORMAT_BINARY_H
