#include "core/io/pck_packer.h"

#include <cstdio>

#include "core/class_db.h"
#include "core/io/file_access_pack.h"
#include "core/os/file_access.h"
#include "core/os/os.h"

static uint64_t align_up(uint64_t p_n, int p_alignment) {
	if (p_alignment <= 1) {
		return p_n;
	}
	const uint64_t rest = p_n % uint64_t(p_alignment);
	return rest == 0 ? p_n : p_n + (uint64_t(p_alignment) - rest);
}

void PCKPacker::register_methods() {
	ClassDB::bind_method("pck_start", &PCKPacker::pck_start, 0);
	ClassDB::bind_method("add_file", &PCKPacker::add_file);
	ClassDB::bind_method("flush", &PCKPacker::flush, false);
}

Error PCKPacker::pck_start(const String &p_file, int p_alignment) {
	ERR_FAIL_COND_V_MSG(p_alignment < 0, ERR_INVALID_PARAMETER, "The alignment of a pack cannot be negative.");
	// Every file is padded up to the alignment: beyond a mebibyte that is gigabytes of
	// zeros written on a whim, never a layout anyone reads.
	ERR_FAIL_COND_V_MSG(p_alignment > MAX_ALIGNMENT, ERR_INVALID_PARAMETER,
			"The alignment of a pack is at most 1048576 bytes.");
	if (file) {
		free_object(file);
		file = nullptr;
	}
	file = FileAccess::open(p_file, FileAccess::WRITE);
	ERR_FAIL_COND_V(!file, ERR_CANT_CREATE);

	alignment = p_alignment;

	file->store_32(PACK_HEADER_MAGIC);
	file->store_32(PACK_FORMAT_VERSION);
	file->store_32(3);
	file->store_32(4);
	file->store_32(0);
	for (int i = 0; i < 16; i++) {
		file->store_32(0); // Reserved.
	}

	files.clear();
	return OK;
}

Error PCKPacker::add_file(const String &p_file, const String &p_src) {
	// The reader registers only paths inside "res://"; anything else would be dead weight.
	ERR_FAIL_COND_V_MSG(!PackRegistry::is_safe_path(p_file), ERR_INVALID_PARAMETER,
			"Only paths inside \"res://\" can be packed: \"" + p_file + "\".");
	FileAccess *f = FileAccess::open(p_src, FileAccess::READ);
	if (!f) {
		return ERR_FILE_CANT_OPEN;
	}
	PendingFile pf;
	pf.path = p_file;
	pf.src_path = p_src;
	pf.size = f->get_len();
	files.push_back(pf);
	free_object(f);
	return OK;
}

void PCKPacker::_pad_to(uint64_t p_target) {
	static const uint8_t zeros[256] = {};
	uint64_t pos = file->get_position();
	while (pos < p_target) {
		const uint64_t n = p_target - pos > sizeof(zeros) ? sizeof(zeros) : p_target - pos;
		file->store_buffer(zeros, n);
		pos += n;
	}
}

Error PCKPacker::_abandon(Error p_error) {
	file->close_discarding();
	return p_error;
}

Error PCKPacker::flush(bool p_verbose) {
	ERR_FAIL_COND_V(!file, ERR_INVALID_PARAMETER);

	file->store_32(uint32_t(files.size()));
	for (int i = 0; i < files.size(); i++) {
		file->store_pascal_string(files[i].path);
		files.ptrw()[i].offset_pos = file->get_position();
		file->store_64(0); // The data position, filled in once the data is written.
		file->store_64(files[i].size);
		for (int j = 0; j < 4; j++) {
			file->store_32(0); // The digest stays zero.
		}
	}

	uint64_t ofs = align_up(file->get_position(), alignment);
	_pad_to(ofs);
	if (file->get_error() != OK) {
		ERR_FAIL_V_MSG(_abandon(ERR_FILE_CANT_WRITE), "Cannot write the table of the pack.");
	}

	const int buf_max = 65536;
	Vector<uint8_t> buffer;
	buffer.resize(buf_max);
	uint8_t *buf = buffer.ptrw();

	const int count = files.size();
	for (int i = 0; i < count; i++) {
		const PendingFile &pf = files[i];
		FileAccess *src = FileAccess::open(pf.src_path, FileAccess::READ);
		if (!src) {
			// A source removed since it was added: nothing sound can be copied.
			ERR_FAIL_V_MSG(_abandon(ERR_FILE_CANT_OPEN), "Cannot open \"" + pf.src_path + "\" to pack it.");
		}
		uint64_t to_write = pf.size;
		while (to_write > 0) {
			const uint64_t want = to_write > uint64_t(buf_max) ? uint64_t(buf_max) : to_write;
			const uint64_t read = src->get_buffer(buf, want);
			if (read == 0 || read == uint64_t(-1)) {
				break;
			}
			file->store_buffer(buf, read);
			to_write -= read;
		}
		free_object(src);
		if (to_write > 0) {
			// The source shrank since it was added; its recorded size would be a lie.
			ERR_FAIL_V_MSG(_abandon(ERR_FILE_CORRUPT), "\"" + pf.src_path + "\" is shorter than when it was added to the pack.");
		}
		// Checked before the seek below, which would clear a write error.
		if (file->get_error() != OK) {
			ERR_FAIL_V_MSG(_abandon(ERR_FILE_CANT_WRITE), "Cannot write the data of \"" + pf.path + "\" into the pack.");
		}

		const uint64_t end = file->get_position();
		file->seek(pf.offset_pos);
		file->store_64(ofs);
		file->seek(end);

		ofs = align_up(ofs + pf.size, alignment);
		_pad_to(ofs);
		if (file->get_error() != OK) {
			ERR_FAIL_V_MSG(_abandon(ERR_FILE_CANT_WRITE), "Cannot write the pack.");
		}

		const int n = i + 1;
		if (p_verbose && count > 0 && n % 100 == 0) {
			OS::get_singleton()->print("%i/%i (%.2f)\r", n, count, double(float(n) / float(count) * 100.0f));
			fflush(stdout);
		}
	}

	if (p_verbose) {
		OS::get_singleton()->print("\n");
	}

	file->flush();
	if (file->get_error() != OK) {
		ERR_FAIL_V_MSG(_abandon(ERR_FILE_CANT_WRITE), "Cannot write the pack.");
	}
	// The file stays allocated, closed, until the next pck_start.
	file->close();
	return OK;
}

PCKPacker::~PCKPacker() {
	if (file) {
		free_object(file);
		file = nullptr;
	}
}
