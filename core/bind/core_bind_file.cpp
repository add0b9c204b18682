/*
 * Gives scripts file and directory access over one owned back-end pointer per object. A _File is
 * closed until an open method puts a plain, encrypted or compressed FileAccess into f; reads and
 * writes go through it until close frees it. A _Directory starts with an access to the resources
 * and swaps it when open succeeds. Relative paths are left to that access, while several
 * operations give an absolute path a short-lived access of its own. Without a back end, the
 * methods that need one return a default value or an error code.
 */
#include "core/bind/core_bind.h"

#include <type_traits>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/file_access_compressed.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/marshalls.h"
#include "core/os/memory.h"

// ---- _File ----

_File::_File() {}

// Covers a file the script never closed: dropping the last reference is enough to release it.
_File::~_File() {
	if (f) {
		free_object(f);
	}
}

// An earlier file is closed even if this call is then refused, since close comes first. Past the
// checks, open obtains the plain file and the encrypted wrapper is laid over it. Any mode but
// WRITE, READ_WRITE (3) included, is parsed as reading.
Error _File::open_encrypted(const String &p_path, int p_mode_flags, const PoolVector<uint8_t> &p_key) {
	close();
	// Checked before the path is opened, so that a failed call never empties a file:
	// write-read would truncate the file and then fail to parse it, and a short key is
	// refused anyway.
	if (p_mode_flags == WRITE_READ) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_mode_flags == WRITE_READ\" is true. Returned: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}
	// Copied because scripts pass a PoolVector and the wrapper is given a Vector. The inner block
	// ends the read access as soon as the copy is done.
	Vector<uint8_t> key;
	{
		PoolVector<uint8_t>::Read r = p_key.read();
		key.resize(p_key.size());
		for (int i = 0; i < p_key.size(); i++) {
			key.ptrw()[i] = r[i];
		}
	}
	// 32 bytes make a 256-bit key. The test applies to WRITE alone: a 16-byte key given with READ
	// gets past it and is left for open_and_parse to judge.
	if (p_mode_flags == WRITE && key.size() != 32) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_key.size() != 32\" is true. Returned: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}

	Error err = open(p_path, p_mode_flags);
	if (err != OK) {
		return err;
	}
	FileAccessEncrypted *fae = new_object<FileAccessEncrypted>();
	err = fae->open_and_parse(f, key, p_mode_flags == WRITE ? FileAccessEncrypted::MODE_WRITE : FileAccessEncrypted::MODE_READ);
	if (err != OK) {
		// The wrapper goes first because it was given a pointer to the plain file; close then
		// frees that file and sets f to null, so is_open answers false after a failure.
		free_object(fae);
		close();
		return err;
	}
	// The plain file is replaced in f without being freed, because the wrapper goes on working
	// through it.
	f = fae;
	return OK;
}

// Takes the same course as open_encrypted, but a password has no fixed length to check, so the
// mode is the one thing refused before the path is opened. Scripts call it
// open_encrypted_with_pass.
Error _File::open_encrypted_pass(const String &p_path, int p_mode_flags, const String &p_pass) {
	close();
	if (p_mode_flags == WRITE_READ) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_mode_flags == WRITE_READ\" is true. Returned: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}
	Error err = open(p_path, p_mode_flags);
	if (err != OK) {
		return err;
	}
	FileAccessEncrypted *fae = new_object<FileAccessEncrypted>();
	err = fae->open_and_parse_password(f, p_pass, p_mode_flags == WRITE ? FileAccessEncrypted::MODE_WRITE : FileAccessEncrypted::MODE_READ);
	if (err != OK) {
		free_object(fae);
		close();
		return err;
	}
	f = fae;
	return OK;
}

Error _File::open_compressed(const String &p_path, int p_mode_flags, int p_compress_mode) {
	close();
	// A mode the codecs do not know would write blocks nothing can read back; refused
	// before the path is opened, so no file is emptied for it.
	ERR_FAIL_COND_V(p_compress_mode < COMPRESSION_FASTLZ || p_compress_mode > COMPRESSION_GZIP, ERR_INVALID_PARAMETER);
	// The wrapper opens the path itself through reopen, instead of being laid over a file from
	// open, and has to know its codec before that. f is set on success alone, so a failure leaves
	// the object closed.
	FileAccessCompressed *fac = new_object<FileAccessCompressed>();
	fac->configure("ZCPF", p_compress_mode);
	Error err = fac->reopen(p_path, p_mode_flags);
	if (err != OK) {
		free_object(fac);
		return err;
	}
	f = fac;
	return OK;
}

// On failure f is null and the returned code gives the reason. The previous file is gone by then,
// so a failed open does not fall back to it.
Error _File::open(const String &p_path, int p_mode_flags) {
	close();
	Error err = OK;
	f = FileAccess::open(p_path, p_mode_flags, &err);
	if (f) {
		// A setting made before opening, or left from the previous file, takes effect here.
		f->set_endian_swap(eswap);
	}
	return err;
}

void _File::flush() {
	ERR_FAIL_COND(!f);
	f->flush();
}

void _File::close() {
	if (f) {
		free_object(f);
	}
	// Without this the next close or the destructor would free the same file again. It also makes
	// a second close do nothing.
	f = nullptr;
}

bool _File::is_open() const {
	return f != nullptr;
}

String _File::get_path() const {
	ERR_FAIL_COND_V(!f, "");
	return f->get_path();
}

String _File::get_path_absolute() const {
	ERR_FAIL_COND_V(!f, "");
	return f->get_path_absolute();
}

void _File::seek(int64_t p_position) {
	ERR_FAIL_COND(!f);
	// The cast below would turn -1 into 18446744073709551615, so negative positions are stopped
	// first. seek_end hands its offset on signed and has no such test.
	ERR_FAIL_COND(p_position < 0);
	f->seek(uint64_t(p_position));
}

void _File::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);
	f->seek_end(p_position);
}

uint64_t _File::get_position() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_position();
}

uint64_t _File::get_len() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_len();
}

// A closed file answers false, so a loop that waits for the end has to make sure the file is open
// first.
bool _File::eof_reached() const {
	ERR_FAIL_COND_V(!f, false);
	return f->eof_reached();
}

// For a closed file the numeric readers return 0, which looks the same as a stored 0; is_open
// tells the two apart.
uint8_t _File::get_8() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_8();
}

uint16_t _File::get_16() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_16();
}

uint32_t _File::get_32() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_32();
}

uint64_t _File::get_64() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_64();
}

float _File::get_float() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_float();
}

double _File::get_double() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_double();
}

real_t _File::get_real() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_real();
}

// May return fewer bytes than asked for, at the end of the file for instance, so a caller that
// needs an exact count has to compare sizes, as get_var does.
PoolVector<uint8_t> _File::get_buffer(int64_t p_length) const {
	PoolVector<uint8_t> data;
	ERR_FAIL_COND_V(!f, data);
	ERR_FAIL_COND_V(p_length < 0, data);
	if (p_length == 0) {
		return data;
	}

	// The array grows with what is actually read, from what the file says it still
	// holds (at least 64 KiB, for files that report no length), doubling while the file
	// keeps giving: a length taken from the data itself, a value record's prefix say,
	// cannot make this allocate gigabytes for a small file.
	const uint64_t len = f->get_len();
	const uint64_t pos = f->get_position();
	// A position at or past the end counts as nothing left; the unsigned subtraction would
	// otherwise wrap to an enormous number.
	const uint64_t left = pos < len ? len - pos : 0;
	// The array is sized by an int, so one call delivers at most 2147483647 bytes, and the int
	// casts below cannot overflow.
	const int64_t limit = p_length < INT32_MAX ? p_length : int64_t(INT32_MAX);
	// Asking for 4000000000 bytes of a 100-byte file gives a limit of 2147483647, but MAX(100,
	// 65536) makes the first allocation 65536. The read returns 100, the loop stops, and the array
	// is cut to 100.
	int64_t capacity = int64_t(MIN(uint64_t(limit), MAX(left, uint64_t(65536))));
	int64_t total = 0;
	while (true) {
		Error err = data.resize(int(capacity));
		ERR_FAIL_COND_V(err != OK, data);
		// Taken anew in each pass because resize may move the storage; the scope ends this access
		// before the next resize.
		PoolVector<uint8_t>::Write w = data.write();
		const int64_t len_read = int64_t(f->get_buffer(&w[int(total)], uint64_t(capacity - total)));
		ERR_FAIL_COND_V(len_read < 0, PoolVector<uint8_t>());
		total += len_read;
		// A short read means the file has no more to give for now; a full one ends the loop only
		// when the whole request has been met.
		if (total < capacity || capacity == limit) {
			break;
		}
		// With no length reported and 200000 bytes wanted, the capacity goes 65536, 131072,
		// 200000. The 64-bit product cannot overflow, as the limit fits in 31 bits.
		capacity = MIN(limit, capacity * 2);
	}
	if (total < capacity) {
		data.resize(int(total));
	}
	return data;
}

String _File::get_line() const {
	ERR_FAIL_COND_V(!f, String());
	return f->get_line();
}

PoolVector<String> _File::get_csv_line(const String &p_delim) const {
	if (!f) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!f\" is true. Returned: Vector<String>()");
		return PoolVector<String>();
	}
	Vector<String> fields = f->get_csv_line(p_delim);
	PoolVector<String> ret;
	for (int i = 0; i < fields.size(); i++) {
		ret.push_back(fields[i]);
	}
	return ret;
}

// Reads the whole file from the start, wherever the position was, and puts the position back
// afterwards. Lines are joined again with "\n", so the text is rebuilt rather than copied byte for
// byte.
String _File::get_as_text() const {
	ERR_FAIL_COND_V(!f, String());

	String text;
	uint64_t original_pos = f->get_position();
	f->seek(0);

	uint64_t line_start = f->get_position();
	String l = get_line();
	while (!eof_reached()) {
		// A line read that moved nothing failed without reaching the end (a file open for
		// writing only): the end would never come.
		const uint64_t line_end = f->get_position();
		// Leaves the loop, not the method, so what was read so far is still returned and the
		// position restored.
		ERR_BREAK_MSG(line_end == line_start, "A read failed before the end of the file.");
		text += l + "\n";
		line_start = line_end;
		l = get_line();
	}
	// The last line is added without a line break, since the read that produced it ran into the
	// end: a file holding "a", a break and "b" gives "a\nb" and no trailing break.
	text += l;

	f->seek(original_pos);
	return text;
}

String _File::get_md5(const String &p_path) const {
	return FileAccess::get_md5(p_path);
}

String _File::get_sha256(const String &p_path) const {
	return FileAccess::get_sha256(p_path);
}

bool _File::get_endian_swap() {
	return eswap;
}

void _File::set_endian_swap(bool p_swap) {
	eswap = p_swap;
	if (f) {
		f->set_endian_swap(p_swap);
	}
}

// A closed file gets a code of its own and no error report, so scripts can ask at any time.
Error _File::get_error() const {
	if (!f) {
		return ERR_UNCONFIGURED;
	}
	return f->get_error();
}

Variant _File::get_var(bool p_allow_objects) const {
	ERR_FAIL_COND_V(!f, Variant());
	uint32_t len = get_32();
	PoolVector<uint8_t> buff = get_buffer(len);
	// A file that ends early, or a false count, stops here. The array never exceeds 2147483647
	// bytes, so a larger count cannot match either, and the int cast below keeps its value.
	ERR_FAIL_COND_V((uint32_t)buff.size() != len, Variant());

	PoolVector<uint8_t>::Read r = buff.read();
	Variant v;
	Error err = decode_variant(v, r.ptr(), int(len), nullptr, p_allow_objects);
	ERR_FAIL_COND_V(err != OK, Variant());
	return v;
}

void _File::store_8(uint8_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_8(p_dest);
}

void _File::store_16(uint16_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_16(p_dest);
}

void _File::store_32(uint32_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_32(p_dest);
}

void _File::store_64(uint64_t p_dest) {
	ERR_FAIL_COND(!f);
	f->store_64(p_dest);
}

void _File::store_float(float p_dest) {
	ERR_FAIL_COND(!f);
	f->store_float(p_dest);
}

void _File::store_double(double p_dest) {
	ERR_FAIL_COND(!f);
	f->store_double(p_dest);
}

void _File::store_real(real_t p_real) {
	ERR_FAIL_COND(!f);
	f->store_real(p_real);
}

void _File::store_buffer(const PoolVector<uint8_t> &p_buffer) {
	ERR_FAIL_COND(!f);
	int len = p_buffer.size();
	// Taking the address of r[0] needs at least one element, so an empty array returns first and
	// writes nothing.
	if (len == 0) {
		return;
	}
	PoolVector<uint8_t>::Read r = p_buffer.read();
	f->store_buffer(&r[0], uint64_t(len));
}

void _File::store_line(const String &p_string) {
	ERR_FAIL_COND(!f);
	f->store_line(p_string);
}

void _File::store_csv_line(const Vector<String> &p_values, const String &p_delim) {
	ERR_FAIL_COND(!f);
	f->store_csv_line(p_values, p_delim);
}

void _File::store_string(const String &p_string) {
	ERR_FAIL_COND(!f);
	f->store_string(p_string);
}

void _File::store_var(const Variant &p_var, bool p_full_objects) {
	ERR_FAIL_COND(!f);
	int len = 0;
	// A first pass without a buffer finds the size and a second one fills it. Both come before the
	// first write, so a value that cannot be encoded leaves the file as it was, with no count
	// lacking its data.
	Error err = encode_variant(p_var, nullptr, 0, len, p_full_objects);
	ERR_FAIL_COND(err != OK);

	PoolVector<uint8_t> buff;
	buff.resize(len);
	{
		PoolVector<uint8_t>::Write w = buff.write();
		err = encode_variant(p_var, len ? &w[0] : nullptr, len, len, p_full_objects);
		ERR_FAIL_COND(err != OK);
	}

	// The count has to precede the data, as get_var reads it to learn how many bytes to fetch. An
	// empty encoding would still write its count.
	store_32(uint32_t(len));
	store_buffer(buff);
}

void _File::store_pascal_string(const String &p_string) {
	ERR_FAIL_COND(!f);
	f->store_pascal_string(p_string);
}

String _File::get_pascal_string() {
	ERR_FAIL_COND_V(!f, "");
	return f->get_pascal_string();
}

// Needs no open file and ignores the one that is: the question goes to the static FileAccess
// function, as it does for the hashes and the modification time.
bool _File::file_exists(const String &p_name) const {
	return FileAccess::exists(p_name);
}

uint64_t _File::get_modified_time(const String &p_file) const {
	return FileAccess::get_modified_time(p_file);
}

// The names given here are what scripts use, and they can differ from the C++ ones. Trailing
// arguments are default values and have to agree with those in the header.
void _File::register_methods() {
	ClassDB::bind_method("open_encrypted", &_File::open_encrypted);
	ClassDB::bind_method("open_encrypted_with_pass", &_File::open_encrypted_pass);
	ClassDB::bind_method("open_compressed", &_File::open_compressed, 0);

	ClassDB::bind_method("open", &_File::open);
	ClassDB::bind_method("flush", &_File::flush);
	ClassDB::bind_method("close", &_File::close);
	ClassDB::bind_method("get_path", &_File::get_path);
	ClassDB::bind_method("get_path_absolute", &_File::get_path_absolute);
	ClassDB::bind_method("is_open", &_File::is_open);
	ClassDB::bind_method("seek", &_File::seek);
	ClassDB::bind_method("seek_end", &_File::seek_end, 0);
	ClassDB::bind_method("get_position", &_File::get_position);
	ClassDB::bind_method("get_len", &_File::get_len);
	ClassDB::bind_method("eof_reached", &_File::eof_reached);
	ClassDB::bind_method("get_8", &_File::get_8);
	ClassDB::bind_method("get_16", &_File::get_16);
	ClassDB::bind_method("get_32", &_File::get_32);
	ClassDB::bind_method("get_64", &_File::get_64);
	ClassDB::bind_method("get_float", &_File::get_float);
	ClassDB::bind_method("get_double", &_File::get_double);
	ClassDB::bind_method("get_real", &_File::get_real);
	ClassDB::bind_method("get_buffer", &_File::get_buffer);
	ClassDB::bind_method("get_line", &_File::get_line);
	ClassDB::bind_method("get_csv_line", &_File::get_csv_line, ",");
	ClassDB::bind_method("get_as_text", &_File::get_as_text);
	ClassDB::bind_method("get_md5", &_File::get_md5);
	ClassDB::bind_method("get_sha256", &_File::get_sha256);
	ClassDB::bind_method("get_endian_swap", &_File::get_endian_swap);
	ClassDB::bind_method("set_endian_swap", &_File::set_endian_swap);
	ClassDB::bind_method("get_error", &_File::get_error);
	ClassDB::bind_method("get_var", &_File::get_var, false);

	ClassDB::bind_method("store_8", &_File::store_8);
	ClassDB::bind_method("store_16", &_File::store_16);
	ClassDB::bind_method("store_32", &_File::store_32);
	ClassDB::bind_method("store_64", &_File::store_64);
	ClassDB::bind_method("store_float", &_File::store_float);
	ClassDB::bind_method("store_double", &_File::store_double);
	ClassDB::bind_method("store_real", &_File::store_real);
	ClassDB::bind_method("store_buffer", &_File::store_buffer);
	ClassDB::bind_method("store_line", &_File::store_line);
	ClassDB::bind_method("store_csv_line", &_File::store_csv_line, ",");
	ClassDB::bind_method("store_string", &_File::store_string);
	ClassDB::bind_method("store_var", &_File::store_var, false);

	ClassDB::bind_method("store_pascal_string", &_File::store_pascal_string);
	ClassDB::bind_method("get_pascal_string", &_File::get_pascal_string);

	ClassDB::bind_method("file_exists", &_File::file_exists);
	ClassDB::bind_method("get_modified_time", &_File::get_modified_time);

	StringName cls = get_class_static();
	// The property has no storage of its own: it names the setter and getter bound above, so
	// assigning it also reaches a file that is already open.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "endian_swap"), "set_endian_swap", "get_endian_swap");

	ClassDB::bind_integer_constant(cls, StringName(), "READ", READ);
	ClassDB::bind_integer_constant(cls, StringName(), "WRITE", WRITE);
	ClassDB::bind_integer_constant(cls, StringName(), "READ_WRITE", READ_WRITE);
	ClassDB::bind_integer_constant(cls, StringName(), "WRITE_READ", WRITE_READ);
	ClassDB::bind_integer_constant(cls, StringName(), "COMPRESSION_FASTLZ", COMPRESSION_FASTLZ);
	ClassDB::bind_integer_constant(cls, StringName(), "COMPRESSION_DEFLATE", COMPRESSION_DEFLATE);
	ClassDB::bind_integer_constant(cls, StringName(), "COMPRESSION_ZSTD", COMPRESSION_ZSTD);
	ClassDB::bind_integer_constant(cls, StringName(), "COMPRESSION_GZIP", COMPRESSION_GZIP);
}

// ---- _Directory ----

_Directory::_Directory() {
	// Makes the object usable on resource paths before any call to open.
	d = DirAccess::create(DirAccess::ACCESS_RESOURCES);
}

_Directory::~_Directory() {
	if (d) {
		free_object(d);
	}
}

Error _Directory::open(const String &p_path) {
	Error err = OK;
	DirAccess *alt = DirAccess::open(p_path, &err);
	// The old access is kept when the new path cannot be opened, so a failed open leaves the
	// current directory as it was, unlike _File::open, which has closed its file by then.
	if (!alt) {
		return err;
	}
	if (d) {
		free_object(d);
	}
	d = alt;
	return OK;
}

Error _Directory::list_dir_begin(bool p_skip_navigational, bool p_skip_hidden) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	_list_skip_navigational = p_skip_navigational;
	_list_skip_hidden = p_skip_hidden;
	return d->list_dir_begin();
}

String _Directory::get_next() {
	ERR_FAIL_COND_V(!d, "");
	String next = d->get_next();
	// Asks about the entry just fetched, so the hidden test has to come before the next fetch. An
	// empty name ends the listing and is tested first, which stops the loop there. With
	// navigational entries skipped, ".", ".." and "a" come out as "a" alone.
	while (next != "" && ((_list_skip_navigational && (next == "." || next == "..")) || (_list_skip_hidden && d->current_is_hidden()))) {
		next = d->get_next();
	}
	return next;
}

bool _Directory::current_is_dir() const {
	ERR_FAIL_COND_V(!d, false);
	return d->current_is_dir();
}

void _Directory::list_dir_end() {
	ERR_FAIL_COND(!d);
	d->list_dir_end();
}

int _Directory::get_drive_count() {
	ERR_FAIL_COND_V(!d, 0);
	return d->get_drive_count();
}

String _Directory::get_drive(int p_drive) {
	ERR_FAIL_COND_V(!d, "");
	return d->get_drive(p_drive);
}

int _Directory::get_current_drive() {
	ERR_FAIL_COND_V(!d, 0);
	return d->get_current_drive();
}

// Moves the directory that later relative paths start from; absolute paths in make_dir or remove
// are unaffected.
Error _Directory::change_dir(String p_dir) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return d->change_dir(p_dir);
}

String _Directory::get_current_dir() {
	ERR_FAIL_COND_V(!d, "");
	return d->get_current_dir();
}

// Runs an operation on a directory access of its own for an absolute path, so that the
// object's current directory neither matters nor changes. Without a creator for the
// path's kind nothing can be done: reported, and a failure (never OK) comes back.
template <class F>
static auto with_access_for(const String &p_path, F p_op) -> decltype(p_op(static_cast<DirAccess *>(nullptr))) {
	// Whatever the operation returns is returned here as well. The null pointer in the decltype is
	// never evaluated, so it is not a real call.
	typedef decltype(p_op(static_cast<DirAccess *>(nullptr))) R;
	DirAccess *da = DirAccess::create_for_path(p_path);
	if (!da) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!da\" is true.");
		if constexpr (std::is_same<R, Error>::value) {
			return ERR_UNAVAILABLE;
		} else {
			// For the bool of dir_exists this gives false, so a path that cannot be looked at
			// counts as missing.
			return R();
		}
	}
	R ret = p_op(da);
	// The result is saved first because the access has to be freed after the operation and before
	// returning.
	free_object(da);
	return ret;
}

Error _Directory::make_dir(String p_dir) {
	// Tested for absolute paths too, although they do not use d, so an object without an access
	// refuses both kinds alike.
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	if (!p_dir.is_rel_path()) {
		return with_access_for(p_dir, [&](DirAccess *da) { return da->make_dir(p_dir); });
	}
	return d->make_dir(p_dir);
}

Error _Directory::make_dir_recursive(String p_dir) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	if (!p_dir.is_rel_path()) {
		return with_access_for(p_dir, [&](DirAccess *da) { return da->make_dir_recursive(p_dir); });
	}
	return d->make_dir_recursive(p_dir);
}

bool _Directory::file_exists(String p_file) {
	ERR_FAIL_COND_V(!d, false);
	if (!p_file.is_rel_path()) {
		// Absolute paths go to the static file query instead of a temporary directory access,
		// which dir_exists uses below.
		return FileAccess::exists(p_file);
	}
	return d->file_exists(p_file);
}

bool _Directory::dir_exists(String p_dir) {
	ERR_FAIL_COND_V(!d, false);
	if (!p_dir.is_rel_path()) {
		return with_access_for(p_dir, [&](DirAccess *da) { return da->dir_exists(p_dir); });
	}
	return d->dir_exists(p_dir);
}

uint64_t _Directory::get_space_left() {
	ERR_FAIL_COND_V(!d, 0);
	// Whole kibibytes only.
	return d->get_space_left() / 1024 * 1024;
}

// Both paths go to the object's own access whether absolute or relative, unlike make_dir, rename
// and remove.
Error _Directory::copy(String p_from, String p_to) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	return d->copy(p_from, p_to);
}

Error _Directory::rename(String p_from, String p_to) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	// Shared by both routes so that the check for the source and the rename run on the same
	// access. The kind of p_from alone picks the route; p_to is passed on as given.
	auto do_rename = [&](DirAccess *da) {
		if (!da->file_exists(p_from)) {
			// The name is written out because inside a lambda the predefined function name is that
			// of its call operator, which would tell the reader of a report little.
			report_error("rename", __FILE__, __LINE__, "Condition \"!d->file_exists(p_from)\" is true. Returned: ERR_DOES_NOT_EXIST");
			return ERR_DOES_NOT_EXIST;
		}
		return da->rename(p_from, p_to);
	};
	if (!p_from.is_rel_path()) {
		return with_access_for(p_from, do_rename);
	}
	return do_rename(d);
}

Error _Directory::remove(String p_name) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	if (!p_name.is_rel_path()) {
		return with_access_for(p_name, [&](DirAccess *da) { return da->remove(p_name); });
	}
	return d->remove(p_name);
}

void _Directory::register_methods() {
	ClassDB::bind_method("open", &_Directory::open);
	// The two defaults match the header: a script that passes nothing gets the navigational and
	// hidden entries as well.
	ClassDB::bind_method("list_dir_begin", &_Directory::list_dir_begin, false, false);
	ClassDB::bind_method("get_next", &_Directory::get_next);
	ClassDB::bind_method("current_is_dir", &_Directory::current_is_dir);
	ClassDB::bind_method("list_dir_end", &_Directory::list_dir_end);
	ClassDB::bind_method("get_drive_count", &_Directory::get_drive_count);
	ClassDB::bind_method("get_drive", &_Directory::get_drive);
	ClassDB::bind_method("get_current_drive", &_Directory::get_current_drive);
	ClassDB::bind_method("change_dir", &_Directory::change_dir);
	ClassDB::bind_method("get_current_dir", &_Directory::get_current_dir);
	ClassDB::bind_method("make_dir", &_Directory::make_dir);
	ClassDB::bind_method("make_dir_recursive", &_Directory::make_dir_recursive);
	ClassDB::bind_method("file_exists", &_Directory::file_exists);
	ClassDB::bind_method("dir_exists", &_Directory::dir_exists);
	ClassDB::bind_method("get_space_left", &_Directory::get_space_left);
	ClassDB::bind_method("copy", &_Directory::copy);
	ClassDB::bind_method("rename", &_Directory::rename);
	ClassDB::bind_method("remove", &_Directory::remove);
}
