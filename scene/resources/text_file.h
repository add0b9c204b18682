#ifndef ZARVO_TEXT_FILE_H
#define ZARVO_TEXT_FILE_H

// The whole text of one file and the path it was read from. Reloading reads the path
// again as UTF-8; a failed read keeps the text and the path as they were.

#include "core/error_list.h"
#include "core/resource.h"

class TextFile : public Resource {
	ZARVO_CLASS(TextFile, Resource);

	String text;
	String path;

public:
	virtual bool has_text() const { return !text.empty(); }
	virtual String get_text() const { return text; }
	virtual void set_text(const String &p_code) { text = p_code; }

	void reload_from_disk() override;

	Error load_text(const String &p_path);
	String get_file_path() const { return path; }
};

#endif // ZARVO_TEXT_FILE_H
