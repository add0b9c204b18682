#ifndef ZARVO_TRANSLATION_LOADER_PO_H
#define ZARVO_TRANSLATION_LOADER_PO_H

// Reads translation catalogues in the PO text format ("po" files) into a Translation:
// singular entries, continuation lines, comments, fuzzy marks (the marked entry is left
// out) and the header's language. Message contexts and plural forms are not read: a
// catalogue that uses them fails to load.

#include "core/io/resource_loader.h"

class FileAccess;

class TranslationLoaderPO : public ResourceFormatLoader {
public:
	// Made by core registration, first in the loader table.
	static Ref<TranslationLoaderPO> singleton;

	// Takes the open file and closes and deletes it on every path out.
	static Ref<Resource> load_translation(FileAccess *p_file, Error *r_error = nullptr);

	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

#endif // ZARVO_TRANSLATION_LOADER_PO_H
