#include "core/os/file_access.h"

#include <cstring>

#include "core/crypto/crypto_core.h"
#include "core/io/file_access_pack.h"
#include "core/os/os.h"
#include "core/project_settings.h"

FileAccess::CreateFunc FileAccess::create_func[ACCESS_MAX] = { nullptr, nullptr, nullptr };
bool FileAccess::backup_save = false;

// ---- Factory ----

FileAccess *FileAccess::create(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	if (!create_func[p_access]) {
		return nullptr;
	}
	FileAccess *fa = create_func[p_access]();
	fa->set_access_type(p_access);
	return fa;
}

FileAccess *FileAccess::create_for_path(const String &p_path) {
	if (p_path.begins_with("res://")) {
		return create(ACCESS_RESOURCES);
	} else if (p_path.begins_with("user://")) {
		return create(ACCESS_USERDATA);
	}
	return create(ACCESS_FILESYSTEM);
}

FileAccess *FileAccess::open(const String &p_path, int p_mode_flags, Error *r_error) {
	// Mounted packs are asked first for reading; writing always goes to the back end, even
	// for a path that a pack holds.
	PackRegistry *packs = PackRegistry::get_singleton();
	if (!(p_mode_flags & WRITE) && packs && !packs->is_disabled()) {
		FileAccess *packed = packs->try_open_path(p_path);
		if (packed) {
			if (r_error) {
				*r_error = OK;
			}
			return packed;
		}
	}

	FileAccess *fa = create_for_path(p_path);
	if (!fa) {
		if (r_error) {
			*r_error = ERR_UNAVAILABLE;
		}
		return nullptr;
	}
	Error err = fa->_open(p_path, p_mode_flags);
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		free_object(fa);
		return nullptr;
	}
	return fa;
}

bool FileAccess::exists(const String &p_name) {
	PackRegistry *packs = PackRegistry::get_singleton();
	if (packs && !packs->is_disabled() && packs->has_path(p_name)) {
		return true;
	}
	FileAccess *f = open(p_name, READ);
	if (!f) {
		return false;
	}
	free_object(f);
	return true;
}

FileAccess::CreateFunc FileAccess::get_create_func(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	return create_func[p_access];
}

void FileAccess::set_create_func(AccessType p_access, CreateFunc p_func) {
	ERR_FAIL_INDEX(p_access, ACCESS_MAX);
	create_func[p_access] = p_func;
}

// ---- Paths ----

bool FileAccess::path_leaves_root(const String &p_rest) {
	int depth = 0;
	int len = p_rest.length();
	int from = 0;
	while (from <= len) {
		int to = from;
		while (to < len && p_rest[to] != '/' && p_rest[to] != '\\') {
			to++;
		}
		int piece = to - from;
		if (piece == 2 && p_rest[from] == '.' && p_rest[from + 1] == '.') {
			depth--;
			if (depth < 0) {
				return true;
			}
		} else if (piece > 0 && !(piece == 1 && p_rest[from] == '.')) {
			depth++;
		}
		from = to + 1;
	}
	return false;
}

String FileAccess::fix_root_path(const String &p_path, int p_scheme_len, const String &p_dir) {
	String rest = p_path.substr(p_scheme_len, p_path.length() - p_scheme_len);
	// ".." may not be used to reach files outside the directory the scheme stands for.
	ERR_FAIL_COND_V_MSG(path_leaves_root(rest), String(), "Refusing a path that leaves its root: " + p_path);
	String simplified = p_path.simplify_path();
	rest = simplified.substr(p_scheme_len, simplified.length() - p_scheme_len);
	if (p_dir.empty()) {
		return rest;
	}
	// The directory stands for the scheme without its last slash.
	return p_dir + "/" + rest;
}

String FileAccess::fix_path(const String &p_path) const {
	String r_path = p_path.replace("\\", "/");

	switch (_access_type) {
		case ACCESS_RESOURCES: {
			if (ProjectSettings::get_singleton() && r_path.begins_with("res://")) {
				return fix_root_path(r_path, 6, ProjectSettings::get_singleton()->get_resource_path());
			}
		} break;
		case ACCESS_USERDATA: {
			if (r_path.begins_with("user://")) {
				return fix_root_path(r_path, 7, OS::get_singleton()->get_user_data_dir());
			}
		} break;
		case ACCESS_FILESYSTEM:
		case ACCESS_MAX: {
		} break;
	}
	return r_path;
}

// ---- Typed reads ----

// Multi-byte values go through one buffer call instead of one call per byte: a back end
// whose every call takes a lock or a system call pays that once per value. Bytes past the
// end of the file read as 0, as single-byte reads give them.
template <class T>
static T read_word(const FileAccess *p_file, bool p_big_endian) {
	uint8_t bytes[sizeof(T)] = {};
	p_file->get_buffer(bytes, sizeof(T));
	T res = 0;
	for (size_t i = 0; i < sizeof(T); i++) {
		const size_t k = p_big_endian ? i : sizeof(T) - 1 - i;
		res = T(res << 8) | bytes[k];
	}
	return res;
}

template <class T>
static void write_word(FileAccess *p_file, bool p_big_endian, T p_value) {
	uint8_t bytes[sizeof(T)];
	for (size_t i = 0; i < sizeof(T); i++) {
		const size_t k = p_big_endian ? sizeof(T) - 1 - i : i;
		bytes[k] = uint8_t(p_value >> (8 * i));
	}
	p_file->store_buffer(bytes, sizeof(T));
}

uint16_t FileAccess::get_16() const {
	return read_word<uint16_t>(this, endian_swap);
}

uint32_t FileAccess::get_32() const {
	return read_word<uint32_t>(this, endian_swap);
}

uint64_t FileAccess::get_64() const {
	return read_word<uint64_t>(this, endian_swap);
}

float FileAccess::get_float() const {
	uint32_t bits = get_32();
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

double FileAccess::get_double() const {
	uint64_t bits = get_64();
	double d;
	memcpy(&d, &bits, sizeof(d));
	return d;
}

real_t FileAccess::get_real() const {
	if (real_is_double) {
		return real_t(get_double());
	}
	return get_float();
}

// ---- Typed writes ----

void FileAccess::store_16(uint16_t p_dest) {
	write_word<uint16_t>(this, endian_swap, p_dest);
}

void FileAccess::store_32(uint32_t p_dest) {
	write_word<uint32_t>(this, endian_swap, p_dest);
}

void FileAccess::store_64(uint64_t p_dest) {
	write_word<uint64_t>(this, endian_swap, p_dest);
}

void FileAccess::store_float(float p_dest) {
	uint32_t bits;
	memcpy(&bits, &p_dest, sizeof(bits));
	store_32(bits);
}

void FileAccess::store_double(double p_dest) {
	uint64_t bits;
	memcpy(&bits, &p_dest, sizeof(bits));
	store_64(bits);
}

void FileAccess::store_real(real_t p_real) {
	store_float(p_real);
}

// ---- Bulk reads and writes ----

// For a read loop that got a 0 after p_reads bytes from p_start: true, after a report,
// when a read failed without reaching the end instead of giving a zero byte. Every byte
// read moves the position by one; a read that fails (a file open for writing only, a
// device error) moves nothing and gives 0.
static bool read_failed(const FileAccess *p_file, uint64_t p_start, uint64_t p_reads) {
	if (p_file->get_position() == p_start + p_reads) {
		return false;
	}
	ERR_PRINT("A read failed before the end of the file.");
	return true;
}

uint64_t FileAccess::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
	const uint64_t start = p_length > 0 ? get_position() : 0;
	uint64_t i = 0;
	while (i < p_length && !eof_reached()) {
		uint8_t b = get_8();
		if (eof_reached()) {
			break; // This read found the end: it brought no byte.
		}
		if (b == 0 && read_failed(this, start, i + 1)) {
			break;
		}
		p_dst[i++] = b;
	}
	return i;
}

void FileAccess::store_buffer(const uint8_t *p_src, uint64_t p_length) {
	for (uint64_t i = 0; i < p_length; i++) {
		store_8(p_src[i]);
	}
}

// ---- Lines and tokens ----

namespace {

// The bytes of one line: inline storage first, a heap vector once a line outgrows it.
class LineBuffer {
	uint8_t inline_bytes[256];
	Vector<uint8_t> heap;
	uint8_t *data = inline_bytes;
	uint32_t capacity = 256;
	uint32_t written = 0;

	bool grow() {
		uint32_t new_capacity = next_power_of_2(written + 1);
		// Past 2^31 bytes the power of two no longer fits; the vector refuses such sizes.
		if (new_capacity == 0 || new_capacity > uint32_t(INT32_MAX) || heap.resize(int(new_capacity)) != OK) {
			return false;
		}
		if (data == inline_bytes) {
			memcpy(heap.ptrw(), inline_bytes, written);
		}
		data = heap.ptrw();
		capacity = uint32_t(heap.size());
		ERR_FAIL_COND_V(written >= capacity, false);
		return true;
	}

public:
	void push_back(uint8_t p_byte) {
		if (written >= capacity) {
			ERR_FAIL_COND(!grow());
		}
		data[written++] = p_byte;
	}

	String decode() const {
		return String::utf8(reinterpret_cast<const char *>(data), int(written));
	}

	LineBuffer() {}
	LineBuffer(const LineBuffer &) = delete;
	LineBuffer &operator=(const LineBuffer &) = delete;
};

} // namespace

String FileAccess::get_line() const {
	LineBuffer line;
	uint8_t c = get_8();
	while (!eof_reached()) {
		if (c == '\n' || c == '\0') {
			return line.decode();
		} else if (c != '\r') {
			line.push_back(c);
		}
		c = get_8();
	}
	return line.decode();
}

String FileAccess::get_token() const {
	LineBuffer token;
	bool empty = true;
	const uint64_t start = get_position();
	uint64_t reads = 1;
	uint8_t c = get_8();
	while (!eof_reached()) {
		if (c <= ' ') {
			if (!empty) {
				break;
			}
			// Failed reads give zeros, which would be skipped as blanks forever.
			if (c == 0 && read_failed(this, start, reads)) {
				break;
			}
		} else {
			token.push_back(c);
			empty = false;
		}
		c = get_8();
		reads++;
	}
	return token.decode();
}

Vector<String> FileAccess::get_csv_line(const String &p_delim) const {
	ERR_FAIL_COND_V(p_delim.length() != 1, Vector<String>());

	// A quoted field may hold line breaks: keep reading lines while a quote is open.
	String line;
	int quote_count = 0;
	do {
		if (eof_reached()) {
			break;
		}
		const uint64_t line_start = get_position();
		String l = get_line();
		// A line read that moved nothing failed without reaching the end (a file open for
		// writing only): it would keep an open quote open forever.
		if (!eof_reached() && get_position() == line_start) {
			ERR_PRINT("A read failed before the end of the file.");
			break;
		}
		for (int i = 0; i < l.length(); i++) {
			if (l[i] == '"') {
				quote_count++;
			}
		}
		line += l + "\n";
	} while (quote_count % 2);

	if (line.length() > 0) {
		line = line.substr(0, line.length() - 1);
	}

	Vector<String> strings;
	bool in_quote = false;
	String current;
	CharType delim = p_delim[0];
	for (int i = 0; i < line.length(); i++) {
		CharType c = line[i];
		if (!in_quote && c == delim) {
			strings.push_back(current);
			current = String();
		} else if (c == '"') {
			if (in_quote && i + 1 < line.length() && line[i + 1] == '"') {
				current += CharType('"');
				i++;
			} else {
				in_quote = !in_quote;
			}
		} else {
			current += c;
		}
	}
	strings.push_back(current);
	return strings;
}

String FileAccess::get_as_utf8_string() const {
	uint64_t len = get_len();
	// A String cannot hold more; refuse instead of truncating.
	ERR_FAIL_COND_V(len >= uint64_t(INT32_MAX), String());
	Vector<uint8_t> buf;
	ERR_FAIL_COND_V(buf.resize(int(len + 1)) != OK, String());

	uint64_t r = get_buffer(buf.ptrw(), len);
	ERR_FAIL_COND_V(r != len, String());
	buf.ptrw()[len] = 0;

	String s;
	if (s.parse_utf8(reinterpret_cast<const char *>(buf.ptr()))) {
		return String();
	}
	return s;
}

// ---- Text writes ----

void FileAccess::store_string(const String &p_string) {
	if (p_string.length() == 0) {
		return;
	}
	ByteString cs = p_string.utf8();
	store_buffer(reinterpret_cast<const uint8_t *>(cs.get_data()), cs.length());
}

void FileAccess::store_line(const String &p_line) {
	store_string(p_line);
	store_8('\n');
}

void FileAccess::store_csv_line(const Vector<String> &p_values, const String &p_delim) {
	ERR_FAIL_COND(p_delim.length() != 1);

	String line;
	int size = p_values.size();
	for (int i = 0; i < size; ++i) {
		String value = p_values[i];
		if (value.find("\"") != -1 || value.find(p_delim) != -1 || value.find("\n") != -1) {
			value = "\"" + value.replace("\"", "\"\"") + "\"";
		}
		if (i < size - 1) {
			value += p_delim;
		}
		line += value;
	}
	store_line(line);
}

void FileAccess::store_pascal_string(const String &p_string) {
	ByteString cs = p_string.utf8();
	store_32(uint32_t(cs.length()));
	store_buffer(reinterpret_cast<const uint8_t *>(cs.get_data()), cs.length());
}

String FileAccess::get_pascal_string() {
	uint32_t sl = get_32();
	// The stored length is outside data: it may not promise more bytes than are left.
	uint64_t len = get_len();
	uint64_t pos = get_position();
	uint64_t left = pos < len ? len - pos : 0;
	ERR_FAIL_COND_V(uint64_t(sl) > left, String());
	ERR_FAIL_COND_V(sl >= uint32_t(INT32_MAX), String());

	Vector<uint8_t> cs;
	ERR_FAIL_COND_V(cs.resize(int(sl) + 1) != OK, String());
	uint64_t got = get_buffer(cs.ptrw(), sl);
	ERR_FAIL_COND_V(got != sl, String());
	cs.ptrw()[sl] = 0;
	return String::utf8(reinterpret_cast<const char *>(cs.ptr()));
}

void FileAccess::store_counted_utf8(const String &p_string, bool p_bit_on_len) {
	ByteString utf8 = p_string.utf8();
	uint32_t count = uint32_t(utf8.length()) + 1;
	if (p_bit_on_len) {
		store_32(count | 0x80000000);
	} else {
		store_32(count);
	}
	// get_data() ends in a 0 even for the empty text, so count bytes are always there.
	store_buffer(reinterpret_cast<const uint8_t *>(utf8.get_data()), count);
}

Error FileAccess::reopen(const String &p_path, int p_mode_flags) {
	return _open(p_path, p_mode_flags);
}

Error FileAccess::flush_and_check() {
	// A back end without a sticky record of its writes has only its last error to tell;
	// end of file is no write error.
	flush();
	const Error err = get_error();
	return err == ERR_FILE_EOF ? OK : err;
}

// ---- Whole-file helpers ----

Vector<uint8_t> FileAccess::get_file_as_array(const String &p_path, Error *r_error) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, READ, &err);
	if (!f) {
		if (r_error) {
			*r_error = err;
		}
		ERR_FAIL_V(Vector<uint8_t>());
	}

	Vector<uint8_t> data;
	uint64_t len = f->get_len();
	if (len >= uint64_t(INT32_MAX) || data.resize(int(len)) != OK) {
		free_object(f);
		if (r_error) {
			*r_error = ERR_OUT_OF_MEMORY;
		}
		ERR_FAIL_V_MSG(Vector<uint8_t>(), "File too large to read whole: " + p_path);
	}

	// A read may come back short; keep reading until the whole length is in or nothing
	// more arrives, and never hand out a partly read file as complete.
	uint64_t total = 0;
	while (total < len) {
		uint64_t got = f->get_buffer(data.ptrw() + total, len - total);
		if (got == 0 || got == uint64_t(-1)) {
			break;
		}
		total += got;
	}
	free_object(f);

	if (total != len) {
		if (r_error) {
			*r_error = ERR_FILE_CANT_READ;
		}
		ERR_FAIL_V_MSG(Vector<uint8_t>(), "Could not read the whole file: " + p_path);
	}
	if (r_error) {
		*r_error = OK;
	}
	return data;
}

// Whether a path names a file or a directory of the mounted packs, which have no times
// or permissions of their own.
static bool is_packed_path(const String &p_file) {
	PackRegistry *packs = PackRegistry::get_singleton();
	if (!packs || packs->is_disabled()) {
		return false;
	}
	if (packs->has_path(p_file)) {
		return true;
	}
	if (!p_file.begins_with("res://")) {
		return false;
	}
	DirAccessPack da;
	return da.change_dir(p_file) == OK;
}

uint64_t FileAccess::get_modified_time(const String &p_file) {
	if (is_packed_path(p_file)) {
		return 0;
	}
	FileAccess *fa = create_for_path(p_file);
	ERR_FAIL_COND_V(!fa, 0);
	uint64_t mt = fa->_get_modified_time(p_file);
	free_object(fa);
	return mt;
}

Error FileAccess::set_unix_permissions(const String &p_file, uint32_t p_permissions) {
	if (is_packed_path(p_file)) {
		return OK;
	}
	FileAccess *fa = create_for_path(p_file);
	ERR_FAIL_COND_V(!fa, ERR_CANT_CREATE);
	Error err = fa->_set_unix_permissions(p_file, p_permissions);
	free_object(fa);
	return err;
}

static String bytes_to_hex(const uint8_t *p_bytes, int p_count) {
	static const char hex[] = "0123456789abcdef";
	String s;
	for (int i = 0; i < p_count; i++) {
		s += CharType(hex[p_bytes[i] >> 4]);
		s += CharType(hex[p_bytes[i] & 0xF]);
	}
	return s;
}

// Feeds a whole file to a digest; false when the file could not be read to its end.
template <class Context>
static bool digest_file(FileAccess *p_file, Context &r_ctx) {
	static const uint64_t CHUNK = 32768;
	uint8_t buf[CHUNK];
	uint64_t expected = p_file->get_len();
	uint64_t total = 0;
	while (true) {
		uint64_t got = p_file->get_buffer(buf, CHUNK);
		if (got == 0 || got == uint64_t(-1)) {
			break;
		}
		if (r_ctx.update(buf, size_t(got)) != OK) {
			return false;
		}
		total += got;
	}
	return total == expected;
}

String FileAccess::get_md5(const String &p_file) {
	FileAccess *f = FileAccess::open(p_file, READ);
	if (!f) {
		return String();
	}
	CryptoCore::MD5Context ctx;
	bool ok = ctx.start() == OK && digest_file(f, ctx);
	free_object(f);
	ERR_FAIL_COND_V_MSG(!ok, String(), "Could not read the whole file: " + p_file);

	uint8_t hash[16];
	ERR_FAIL_COND_V(ctx.finish(hash) != OK, String());
	return bytes_to_hex(hash, 16);
}

String FileAccess::get_sha256(const String &p_file) {
	FileAccess *f = FileAccess::open(p_file, READ);
	if (!f) {
		return String();
	}
	CryptoCore::SHA256Context ctx;
	bool ok = ctx.start() == OK && digest_file(f, ctx);
	free_object(f);
	ERR_FAIL_COND_V_MSG(!ok, String(), "Could not read the whole file: " + p_file);

	uint8_t hash[32];
	ERR_FAIL_COND_V(ctx.finish(hash) != OK, String());
	return bytes_to_hex(hash, 32);
}
