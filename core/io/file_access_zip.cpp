/*
 * Serves the members of ZIP archives as read-only files: minizip parses and inflates, and its raw
 * reads go through FileAccess by way of a table of callbacks. Mounting walks an archive's
 * directory, registers its usable members with PackRegistry and records where each one sits.
 * Opening a member looks up that record, opens the archive again and gives the private handle to a
 * FileAccessZip, which inflates forward as it is read. The archive and member tables are shared
 * under one lock; a FileAccessZip's handle and flags are its own.
 */
#include "core/io/file_access_zip.h"

#include <cstring>

#include <minizip/unzip.h>

ZipArchive *ZipArchive::instance = nullptr;

// ---- The library's file functions, reading through FileAccess ----

static voidpf ZCALLBACK zarvo_open(voidpf p_opaque, const void *p_filename, int p_mode) {
	(void)p_opaque;
	if (p_mode & ZLIB_FILEFUNC_MODE_WRITE) {
		return nullptr;
	}
	// Through the registry, so that an archive stored in a pack is read from the pack.
	FileAccess *f = FileAccess::open(String::utf8(static_cast<const char *>(p_filename)), FileAccess::READ);
	ERR_FAIL_COND_V(!f, nullptr);
	return f;
}

static uLong ZCALLBACK zip_read(voidpf p_opaque, voidpf p_stream, void *p_buf, uLong p_size) {
	(void)p_opaque;
	FileAccess *f = static_cast<FileAccess *>(p_stream);
	// get_buffer reports a failed call as the largest 64-bit value; passed on unchanged it would
	// look like a huge count, so it becomes 0 bytes read.
	const uint64_t got = f->get_buffer(static_cast<uint8_t *>(p_buf), p_size);
	// The library takes a short count for a short read, so the true count is passed on.
	return got == uint64_t(-1) ? 0 : uLong(got);
}

static uLong ZCALLBACK zip_write(voidpf p_opaque, voidpf p_stream, const void *p_buf, uLong p_size) {
	(void)p_opaque;
	(void)p_stream;
	(void)p_buf;
	(void)p_size;
	return 0;
}

static ZPOS64_T ZCALLBACK zip_tell(voidpf p_opaque, voidpf p_stream) {
	(void)p_opaque;
	return static_cast<FileAccess *>(p_stream)->get_position();
}

static long ZCALLBACK zip_seek(voidpf p_opaque, voidpf p_stream, ZPOS64_T p_offset, int p_origin) {
	(void)p_opaque;
	FileAccess *f = static_cast<FileAccess *>(p_stream);
	uint64_t pos = p_offset;
	switch (p_origin) {
		case ZLIB_FILEFUNC_SEEK_CUR:
			pos = f->get_position() + p_offset;
			break;
		case ZLIB_FILEFUNC_SEEK_END:
			pos = f->get_len() + p_offset;
			break;
		default:
			break;
	}
	f->seek(pos);
	return 0;
}

static int ZCALLBACK zip_close(voidpf p_opaque, voidpf p_stream) {
	(void)p_opaque;
	FileAccess *f = static_cast<FileAccess *>(p_stream);
	if (f) {
		// The stream was made by zarvo_open and belongs to the library's handle, so it is both
		// closed and freed here.
		f->close();
		free_object(f);
	}
	return 0;
}

static int ZCALLBACK zip_testerror(voidpf p_opaque, voidpf p_stream) {
	(void)p_opaque;
	FileAccess *f = static_cast<FileAccess *>(p_stream);
	return (f && f->get_error() != OK) ? 1 : 0;
}

static zlib_filefunc64_def zarvo_file_functions() {
	zlib_filefunc64_def io;
	memset(&io, 0, sizeof(io));
	io.zopen64_file = zarvo_open;
	io.zread_file = zip_read;
	io.zwrite_file = zip_write;
	io.ztell64_file = zip_tell;
	io.zseek64_file = zip_seek;
	io.zclose_file = zip_close;
	io.zerror_file = zip_testerror;
	io.opaque = nullptr;
	return io;
}

// ---- ZipArchive ----

ZipArchive *ZipArchive::get_or_create() {
	if (!instance) {
		new_object<ZipArchive>();
	}
	return instance;
}

ZipArchive::ZipArchive() {
	instance = this;
}

ZipArchive::~ZipArchive() {
	for (int i = 0; i < packages.size(); i++) {
		unzClose(packages[i].zfile);
	}
	packages.clear();
	files.clear();
	// A later archive source may have taken over instance, and its pointer must survive this one's
	// end.
	if (instance == this) {
		instance = nullptr;
	}
}

bool ZipArchive::file_exists(const String &p_name) const {
	RWLockRead r(lock);
	return files.has(p_name);
}

// Finds the member's place, then opens the archive anew, because a minizip handle has a single
// current member and read position. The caller owns the result and gives it back through
// close_handle.
void *ZipArchive::get_file_handle(const String &p_file) const {
	String filename;
	unz64_file_pos file_pos;
	{
		// The lock covers only the lookup. filename and file_pos are copies, so the slow open
		// below runs without the lock, even if a mount grows packages meanwhile.
		RWLockRead r(lock);
		const Map<String, ZipFileEntry>::Element *E = files.find(p_file);
		if (!E) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!file_exists(p_file)\" is true. Returned: nullptr");
			return nullptr;
		}
		const ZipFileEntry &entry = E->value();
		ERR_FAIL_INDEX_V(entry.package, packages.size(), nullptr);
		filename = packages[entry.package].filename;
		file_pos.pos_in_zip_directory = entry.file_pos.pos_in_zip_directory;
		file_pos.num_of_file = entry.file_pos.num_of_file;
	}

	zlib_filefunc64_def io = zarvo_file_functions();
	unzFile pkg = unzOpen2_64(filename.utf8().get_data(), &io);
	ERR_FAIL_COND_V(!pkg, nullptr);
	if (unzGoToFilePos64(pkg, &file_pos) != UNZ_OK || unzOpenCurrentFile(pkg) != UNZ_OK) {
		unzClose(pkg);
		ERR_FAIL_V(nullptr);
	}
	return pkg;
}

void ZipArchive::close_handle(void *p_file) const {
	ERR_FAIL_COND(!p_file);
	unzFile file = static_cast<unzFile>(p_file);
	unzCloseCurrentFile(file);
	unzClose(file);
}

namespace {

struct ZipMember {
	String path;
	unz64_file_pos pos;
};

} // namespace

// Mounts in two passes: the directory is collected into members, then registered. A file with
// another extension returns false without being opened, and a start offset other than 0 is refused
// with an error.
bool ZipArchive::try_open_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) {
	ERR_FAIL_COND_V(p_offset != 0, false);

	const String ext = p_path.get_extension().to_lower();
	if (ext != "zip" && ext != "pcz") {
		return false;
	}

	zlib_filefunc64_def io = zarvo_file_functions();
	unzFile zfile = unzOpen2_64(p_path.utf8().get_data(), &io);
	ERR_FAIL_COND_V(!zfile, false);

	unz_global_info64 gi;
	if (unzGetGlobalInfo64(zfile, &gi) != UNZ_OK) {
		unzClose(zfile);
		ERR_FAIL_V_MSG(false, "Cannot read the directory of the archive \"" + p_path + "\".");
	}

	// Every member is read from the central directory before any is registered, so a
	// damaged directory leaves the registry as it was.
	Vector<ZipMember> members;
	bool damaged = false;
	for (uint64_t i = 0; i < gi.number_entry; i++) {
		char name[256];
		unz_file_info64 info;
		if (unzGetCurrentFileInfo64(zfile, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
			damaged = true;
			break;
		}
		const uint64_t name_len = info.size_filename;
		// The length test comes first, so memchr stays inside the buffer. The longest name taken
		// is 255 bytes.
		if (name_len >= sizeof(name) || memchr(name, 0, size_t(name_len))) {
			// The name does not fit, or hides a terminator: it cannot be the name stored.
			ERR_PRINT("Skipping a member of the archive \"" + p_path + "\" whose name is too long or holds a NUL byte.");
		} else {
			ZipMember m;
			String member_name;
			if (info.flag & (1 << 11)) {
				// The archive marks the name as UTF-8.
				member_name.parse_utf8(name, int(name_len));
			} else {
				// Without the UTF-8 flag each byte becomes the character of the same number: byte
				// 0xE9 turns into U+00E9.
				for (uint64_t j = 0; j < name_len; j++) {
					member_name += CharType(uint8_t(name[j]));
				}
			}
			m.path = "res://" + member_name;
			if (unzGetFilePos64(zfile, &m.pos) != UNZ_OK) {
				damaged = true;
				break;
			}
			members.push_back(m);
		}
		// The walk starts on the first member, so three entries need two steps. A step past the
		// last one would return an error and make a sound archive look damaged.
		if (i + 1 < gi.number_entry && unzGoToNextFile(zfile) != UNZ_OK) {
			damaged = true;
			break;
		}
	}
	if (damaged) {
		unzClose(zfile);
		ERR_FAIL_V_MSG(false, "Refusing the damaged archive \"" + p_path + "\": its directory cannot be read.");
	}

	PackRegistry *registry = PackRegistry::get_singleton();
	if (!registry) {
		unzClose(zfile);
		ERR_FAIL_NULL_V(registry, false);
	}

	RWLockWrite w(lock);
	ZipPackage pkg;
	pkg.filename = p_path;
	pkg.zfile = zfile;
	// From here the tables own zfile, and the destructor closes it. Packages are only appended
	// until then, so pkg_num stays a valid index.
	packages.push_back(pkg);
	const int pkg_num = packages.size() - 1;

	const uint8_t md5[16] = {};
	for (int i = 0; i < members.size(); i++) {
		const ZipMember &m = members[i];
		// The member record follows the registry: when the registry keeps an earlier
		// entry, the bytes read must stay that entry's.
		if (registry->add_path(p_path, m.path, 1, 0, md5, this, p_replace_files)) {
			// The offset 1 and size 0 registered above are no real place or length: reading relies
			// on this record, and the length comes from the archive when the member is opened.
			ZipFileEntry entry;
			entry.package = pkg_num;
			entry.file_pos.pos_in_zip_directory = m.pos.pos_in_zip_directory;
			entry.file_pos.num_of_file = m.pos.num_of_file;
			files[m.path] = entry;
		}
	}
	return true;
}

FileAccess *ZipArchive::get_file(const String &p_path, PackEntry *p_entry) {
	(void)p_entry;
	// The path alone finds the member, so the registry's entry is not needed. A constructor cannot
	// return an error, hence the is_open test.
	FileAccessZip *f = new_object<FileAccessZip>(p_path);
	if (!f->is_open()) {
		// A member that cannot be opened is not handed out as an open file.
		free_object(f);
		return nullptr;
	}
	return f;
}

// ---- FileAccessZip ----

FileAccessZip::FileAccessZip(const String &p_path) {
	_open(p_path, FileAccess::READ);
}

FileAccessZip::~FileAccessZip() {
	close();
}

Error FileAccessZip::_open(const String &p_path, int p_mode_flags) {
	close();
	ERR_FAIL_COND_V(p_mode_flags & FileAccess::WRITE, FAILED);
	ZipArchive *arch = ZipArchive::get_singleton();
	zfile = arch ? arch->get_file_handle(p_path) : nullptr;
	ERR_FAIL_COND_V(!zfile, FAILED);

	unz_file_info64 file_info;
	int err = unzGetCurrentFileInfo64(static_cast<unzFile>(zfile), &file_info, nullptr, 0, nullptr, 0, nullptr, 0);
	if (err != UNZ_OK) {
		close();
	}
	ERR_FAIL_COND_V(err != UNZ_OK, FAILED);
	uncompressed_size = file_info.uncompressed_size;
	at_eof = false;
	read_error = false;
	return OK;
}

void FileAccessZip::close() {
	if (!zfile) {
		return;
	}
	ZipArchive *arch = ZipArchive::get_singleton();
	if (arch) {
		arch->close_handle(zfile);
	} else {
		// The handle does not depend on the archive source, so it can be released after the source
		// is gone.
		unzCloseCurrentFile(static_cast<unzFile>(zfile));
		unzClose(static_cast<unzFile>(zfile));
	}
	zfile = nullptr;
}

// Skipping 10000 bytes takes reads of 4096, 4096 and 1808. Meeting the end early still counts as
// success, so a seek past the end stops there without setting read_error.
bool FileAccessZip::_skip(uint64_t p_bytes) const {
	uint8_t buf[4096];
	while (p_bytes > 0) {
		const unsigned int chunk = p_bytes > sizeof(buf) ? unsigned(sizeof(buf)) : unsigned(p_bytes);
		const int got = unzReadCurrentFile(static_cast<unzFile>(zfile), buf, chunk);
		if (got < 0) {
			return false;
		}
		if (got == 0) {
			break; // The member ended first.
		}
		p_bytes -= uint64_t(got);
	}
	return true;
}

// Going forward inflates and drops the bytes between; going back from 5000 to 1000 reopens the
// member and inflates 1000 bytes again. Only at_eof is cleared, so damage found earlier is still
// reported by get_error.
void FileAccessZip::seek(uint64_t p_position) {
	ERR_FAIL_COND(!zfile);
	unzFile uf = static_cast<unzFile>(zfile);
	uint64_t cur = unztell64(uf);
	at_eof = false;
	if (p_position < cur) {
		// The library only reads forward: start the member again.
		unzCloseCurrentFile(uf);
		if (unzOpenCurrentFile(uf) != UNZ_OK) {
			at_eof = true;
			read_error = true;
			return;
		}
		cur = 0;
	}
	if (!_skip(p_position - cur)) {
		at_eof = true;
		read_error = true;
	}
}

void FileAccessZip::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!zfile);
	// A negative position counts back through unsigned wraparound: length 100 and -10 give 90.
	seek(get_len() + p_position);
}

uint64_t FileAccessZip::get_position() const {
	ERR_FAIL_COND_V(!zfile, 0);
	return unztell64(static_cast<unzFile>(zfile));
}

uint64_t FileAccessZip::get_len() const {
	ERR_FAIL_COND_V(!zfile, 0);
	return uncompressed_size;
}

bool FileAccessZip::eof_reached() const {
	ERR_FAIL_COND_V(!zfile, true);
	return at_eof;
}

uint8_t FileAccessZip::get_8() const {
	uint8_t ret = 0;
	get_buffer(&ret, 1);
	return ret;
}

uint64_t FileAccessZip::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
	ERR_FAIL_COND_V(!zfile, -1);
	unzFile uf = static_cast<unzFile>(zfile);
	// Taking exactly 10 bytes of a 10-byte member leaves at_eof false; the next call returns 0 and
	// sets it. Asking for 20 bytes returns 10 and sets it at once.
	at_eof = unzeof(uf) != 0;
	if (at_eof) {
		return 0;
	}
	uint64_t total = 0;
	while (total < p_length) {
		const uint64_t want = p_length - total;
		// The library counts in 32 bits.
		const unsigned int chunk = want > (1u << 30) ? (1u << 30) : unsigned(want);
		const int read = unzReadCurrentFile(uf, p_dst + total, chunk);
		if (read < 0) {
			// A damaged member ends here; get_error tells it apart from the end.
			at_eof = true;
			read_error = true;
			ERR_FAIL_COND_V(read < 0, total);
		}
		if (read == 0) {
			break;
		}
		total += uint64_t(read);
	}
	if (total < p_length) {
		at_eof = true;
	}
	return total;
}

Error FileAccessZip::get_error() const {
	if (!zfile) {
		return ERR_UNCONFIGURED;
	}
	// Damage sets at_eof as well, so it must be tested first or it would pass for a plain end of
	// file.
	if (read_error) {
		return ERR_FILE_CORRUPT;
	}
	if (eof_reached()) {
		return ERR_FILE_EOF;
	}
	return OK;
}

void FileAccessZip::flush() {
	ERR_FAIL();
}

void FileAccessZip::store_8(uint8_t p_dest) {
	(void)p_dest;
	ERR_FAIL();
}
