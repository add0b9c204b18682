#ifndef ZARVO_RESOURCE_IMPORTER_H
#define ZARVO_RESOURCE_IMPORTER_H

// Loading of imported assets. A source asset (res://x.png) that was converted by an
// import plug-in has a side file, res://x.png.import, naming the converted file that is
// loaded in its place, the type of resource it holds and the plug-in that made it.

#include "core/io/resource_loader.h"
#include "core/reference.h"
#include "core/variant.h"
#include "core/vector.h"

// An import plug-in: converts source assets of some extensions into resources of one
// type. None is part of the engine itself; the importer only asks these questions.
class ResourceImporter : public Reference {
	ZARVO_CLASS(ResourceImporter, Reference);

public:
	virtual String get_importer_name() const = 0;
	virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;
	virtual String get_resource_type() const = 0;
	virtual float get_priority() const { return 1.0f; }
	virtual int get_import_order() const { return 0; }

	// The names the importer's queries use.
	String importer_name() const { return get_importer_name(); }
	void recognized_extensions(List<String> *p_extensions) const { get_recognized_extensions(p_extensions); }
	String resource_type() const { return get_resource_type(); }
	float priority() const { return get_priority(); }
	int import_order() const { return get_import_order(); }

	ResourceImporter() = default;
};

// The loader that serves assets with a ".import" side file. Like the other built-in format
// plug-ins it declares no class of its own: it answers its base's class name.
class ResourceFormatImporter : public ResourceFormatLoader {
public:
	// What a ".import" side file says about its asset.
	struct ImportRecord {
		String path;
		String type;
		String importer;
		String group_file;
		Variant metadata;
	};
	typedef ImportRecord PathAndType;

private:
	static ResourceFormatImporter *singleton;

	Vector<Ref<ResourceImporter>> importers;

	Ref<ResourceImporter> _get_importer_by_name(const String &p_name) const;

public:
	static ResourceFormatImporter *get_singleton() { return singleton; }

	// Reads the side file of p_path. r_valid, when given, becomes false when the file
	// cannot be opened and otherwise follows its "valid" key (true when it has none).
	Error _get_path_and_type(const String &p_path, ImportRecord &r_record, bool *r_valid = nullptr) const;

	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	bool exists(const String &p_path) const override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	bool recognize_path(const String &p_path, const String &p_for_type = String()) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	bool import_valid(const String &p_path) const override;
	bool is_imported_path(const String &p_path) const override;
	int import_order(const String &p_path) const override;
	String import_group_file(const String &p_path) const override;
	virtual Variant import_metadata(const String &p_path) const;
	virtual bool can_import_path(const String &p_path) const;

	// The same queries under the names their other callers use.
	bool has_valid_import(const String &p_path) const { return import_valid(p_path); }
	String get_group_file(const String &p_path) const { return import_group_file(p_path); }
	Variant get_import_metadata(const String &p_path) const { return import_metadata(p_path); }
	bool is_importable(const String &p_path) const { return can_import_path(p_path); }
	bool has_import_file(const String &p_path) const { return is_imported_path(p_path); }
	int get_path_import_order(const String &p_path) const { return import_order(p_path); }

	// The converted file's path when the importer handles p_path (an empty path when its
	// side file cannot be read), else p_path unchanged.
	String get_internal_resource_path(const String &p_path) const;

	void add_importer(const Ref<ResourceImporter> &p_importer) { importers.push_back(p_importer); }
	void remove_importer(const Ref<ResourceImporter> &p_importer);
	int get_importer_count() const { return importers.size(); }

	ResourceFormatImporter();
	~ResourceFormatImporter() override;
};

#endif // ZARVO_RESOURCE_IMPORTER_H
