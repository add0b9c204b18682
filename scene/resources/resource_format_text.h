#ifndef ZARVO_RESOURCE_FORMAT_TEXT_H
#define ZARVO_RESOURCE_FORMAT_TEXT_H

// The text form of resources ("tres") and scenes ("tscn"): a header tag, ext_resource
// tags for the files the resource refers to, sub_resource sections for the resources
// embedded in it, and then either one [resource] section or the node section of a scene
// (node, connection and editable tags).
//
// A text file is code as much as data: it names classes to create and properties to set.
// So it is read with the binary format's rules: only resource classes are created as
// resources, a file from outside "res://" cannot attach a script unless the caller allows
// it, and every table index the node section stores is checked again where it is used.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/map.h"
#include "core/variant_parser.h"
#include "scene/resources/packed_scene.h"

class FileAccess;

class ResourceInteractiveLoaderText : public ResourceInteractiveLoader {
	friend class ResourceFormatLoaderText;

	// The file read in blocks: the parser takes one character at a time, and a call into
	// the file per byte would cost more than the parsing. The unread part of the block is
	// the stream's window, which the parser reads without a call.
	struct StreamBufferedFile : public VariantParser::Stream {
		FileAccess *f = nullptr;
		uint8_t buffer[16384];
		// File position of the first byte in the buffer.
		uint64_t offset = 0;
		bool eof = false;
		// Room for the distinct names of a scene of a few thousand nodes.
		static constexpr int FILE_RECENT_SLOTS = 512;
		String file_recent_texts[FILE_RECENT_SLOTS][2];

		CharType get_char() override;
		bool is_utf8() const override { return true; }
		bool is_eof() const override { return eof; }
		// File position of the next character the parser will take.
		uint64_t get_position() const { return offset + uint64_t(window_pos - buffer) - (saved ? 1 : 0); }
		void set_file(FileAccess *p_file);

		StreamBufferedFile() {
			recent_table = file_recent_texts;
			recent_mask = FILE_RECENT_SLOTS - 1;
		}
	};

	struct ExternalResourceEntry {
		String path;
		String type;
	};

	bool translation_remapped = false;
	String localized_path;
	String resource_path;
	String error_text;
	FileAccess *file = nullptr;
	StreamBufferedFile stream;
	bool scene_file = false;
	String resource_type;
	bool skip_resources = false;
	Map<int, ExternalResourceEntry> external_resources;
	int steps_total = 0;
	int steps_done = 0;
	VariantParser::Tag pending_tag;
	int line = 0;
	VariantParser::ResourceCallbacks callbacks;
	List<Ref<Resource>> held_resources;
	// The sub-resources this load made, by id: references in the file find them here, not
	// in the cache, where another load of the same file at the same moment may have
	// entered its own copies first.
	Map<int, Ref<Resource>> made_sub_resources;
	Error error = OK;
	Ref<Resource> main_resource;

	// Whether "script" values from the file are set unchecked (see
	// ResourceFormatLoaderBinary).
	bool allow_script = false;
	bool allow_script_set = false;
	// The sub-resources made from this file, for the check of its scripts when it is not
	// trusted with code (see ResourceLoader::may_set_from_untrusted).
	Set<ObjectID> made_by_file;

	static Error _parse_resource(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str);
	static Error _parse_ext_resource(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str);
	static Error _parse_sub_resource(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str);

	void _report_parse_error(const char *p_function);
	// The next property line or tag of the current section.
	Error _next_line(String &r_assign, Variant &r_value);
	String _resolve_path(const String &p_path, const String &p_base) const;
	bool _scripts_trusted() const;
	// False, with a warning, for a value this file may not set.
	bool _may_set(const Object *p_target, const String &p_name, const Variant &p_value) const;
	Ref<PackedScene> _parse_node_tag();
	String _recognize(FileAccess *p_file);
	Error _rename_dependencies(FileAccess *p_file, const String &p_path, const Map<String, String> &p_map);

public:
	// Older text files know no format above this one.
	static constexpr int FORMAT_VERSION = 2;

	void set_local_path(const String &p_local_path) override;
	Ref<Resource> get_resource() override;
	Error poll() override;
	int get_stage() const override;
	int get_stage_count() const override;
	void set_translation_remapped(bool p_remapped) override;

	// Lets every "script" value be set even though the file is not under "res://" (or, with
	// false, checks them as for such a file even when it is). Without a call, the file's
	// location decides.
	void set_allow_script(bool p_allow);

	// The path the file is read as: the base of relative references and the prefix of
	// sub-resource paths and of parse errors.
	void set_localized_path(const String &p_path) {
		localized_path = p_path;
		resource_path = p_path;
	}
	// Takes the file and reads the header (and, unless told to skip, the tag after it).
	void open(FileAccess *p_file, bool p_skip_first_tag = false);
	Error get_error() const { return error; }
	String get_error_text() const { return error_text; }

	ResourceInteractiveLoaderText();
	~ResourceInteractiveLoaderText() override;
};

class ResourceFormatLoaderText : public ResourceFormatLoader {
public:
	// The process-wide text loader, once the scene types are registered.
	static ResourceFormatLoaderText *singleton;

	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path = String(),
			Error *r_error = nullptr) override;
	void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	// Rewrites the header and the ext_resource lines with the mapped paths. The new text
	// goes to a file beside the original, which replaces it only once it is complete.
	Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;

	ResourceFormatLoaderText() = default;
};

class ResourceFormatSaverText : public ResourceFormatSaver {
public:
	// The process-wide text saver, once the scene types are registered.
	static ResourceFormatSaverText *singleton;

	// The text is written to a file beside the target, which replaces the target only
	// once every byte is out: a failed save leaves the old file as it was.
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const Ref<Resource> &p_resource) const override;
	void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;

	ResourceFormatSaverText() = default;
};

// The path with "." names dropped and "name/.." pairs folded, "." when nothing is left;
// the form the text format stores and writes node paths in.
NodePath normalize_node_path(const NodePath &p_path);

#endif // ZARVO_RESOURCE_FORMAT_TEXT_H
