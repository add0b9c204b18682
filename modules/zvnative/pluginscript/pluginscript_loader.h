#ifndef ZARVO_PLUGINSCRIPT_LOADER_H
#define ZARVO_PLUGINSCRIPT_LOADER_H

// Source files of one plug-in language: UTF-8 text under the language's extension,
// loaded as a PluginScript and saved back as the plain source.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"

class PluginScriptLanguage;

class ResourceFormatLoaderPluginScript : public ResourceFormatLoader {
	ZARVO_CLASS(ResourceFormatLoaderPluginScript, ResourceFormatLoader);
	PluginScriptLanguage *_language = nullptr;

public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;

	ResourceFormatLoaderPluginScript() {}
	explicit ResourceFormatLoaderPluginScript(PluginScriptLanguage *p_language) :
			_language(p_language) {}
};

class ResourceFormatSaverPluginScript : public ResourceFormatSaver {
	ZARVO_CLASS(ResourceFormatSaverPluginScript, ResourceFormatSaver);
	PluginScriptLanguage *_language = nullptr;

public:
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const Ref<Resource> &p_resource) const override;
	void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;

	ResourceFormatSaverPluginScript() {}
	explicit ResourceFormatSaverPluginScript(PluginScriptLanguage *p_language) :
			_language(p_language) {}
};

#endif // ZARVO_PLUGINSCRIPT_LOADER_H
