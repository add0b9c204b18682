/*
 * Reads a whole file as UTF-8 into a string, and stores the text and its path only after the last
 * check has passed.
 */
#include "scene/resources/text_file.h"

#include <cstdint>

#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "core/vector.h"

void TextFile::reload_from_disk() {
	load_text(path);
}

Error TextFile::load_text(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f && err == OK) {
		err = ERR_CANT_OPEN;
	}
	ERR_FAIL_COND_V(err, err);

	const uint64_t len = f->get_len();
	// The buffer holds the data and a terminating zero, and the decoder counts in int.
	if (len > uint64_t(INT32_MAX - 1)) {
		free_object(f);
		ERR_FAIL_V_MSG(ERR_OUT_OF_MEMORY, "The file is too large to be read as text.");
	}
	Vector<uint8_t> w;
	w.resize(int(len) + 1);
	const uint64_t r = f->get_buffer(w.ptrw(), len);
	// Freed before the length is checked, because the macro on the next line returns at once and
	// would leave the file object behind.
	free_object(f);
	ERR_FAIL_COND_V(r != len, ERR_CANT_OPEN);
	w.write_access[int(len)] = 0;

	String s;
	ERR_FAIL_COND_V(s.parse_utf8((const char *)w.ptr()), ERR_INVALID_DATA);
	text = s;
	path = p_path;
	return OK;
}
