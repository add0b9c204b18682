#ifndef ZARVO_RESOURCE_SAVER_H
#define ZARVO_RESOURCE_SAVER_H

// The table of at most 64 format savers, and the choice among them by the resource and
// the target file's extension.

#include "core/list.h"
#include "core/resource.h"
#include "core/ustring.h"

// The plug-in interface of the saver table. A script deriving from this class may supply
// "save", "recognize" and "get_recognized_extensions".
class ResourceFormatSaver : public Reference {
	ZARVO_CLASS(ResourceFormatSaver, Reference);

protected:
	static void register_methods();

	bool _script_has(const StringName &p_method) const;

public:
	virtual Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0);
	virtual bool recognize(const Ref<Resource> &p_resource) const;
	virtual void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const;

	ResourceFormatSaver() = default;
};

class ResourceSaver {
public:
	enum {
		MAX_SAVERS = 64,
	};

	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4,
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
		FLAG_REPLACE_SUBRESOURCE_PATHS = 64,
	};

private:
	static Ref<ResourceFormatSaver> saver[MAX_SAVERS];
	static int saver_count;

public:
	// Tries every saver that recognises the resource and lists the path's extension, in
	// table order, until one succeeds; ERR_FILE_UNRECOGNIZED when none matches, else the
	// last failure.
	static Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0);
	static void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions);

	static void add_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver, bool p_at_front = false);
	static void remove_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver);
	static int get_saver_count() { return saver_count; }
	// The saver in a slot; null outside 0 to the count.
	static Ref<ResourceFormatSaver> get_saver(int p_index);

	static bool add_custom_resource_format_saver(const String &p_script_path);
	static void add_script_class_savers();
	static void remove_script_class_savers();
	static void register_script_savers() { add_script_class_savers(); }
	static void unregister_script_savers() { remove_script_class_savers(); }
};

#endif // ZARVO_RESOURCE_SAVER_H
