/*
 * Holds the whole plaintext in data and converts it to and from the encrypted format only at the
 * edges. open_and_parse either decrypts and verifies everything into data, or remembers where
 * output must begin. After that, reads and stores just move pos over data and never touch the
 * underlying file. Stores set unsaved, and close or flush_and_check then runs _write_out, which
 * rebuilds the entire output. The pointer file is set only once an open has succeeded, so it marks
 * both being open and owning the underlying file.
 */
#include "core/io/file_access_encrypted.h"

#include <cstring>

#include "core/crypto/crypto_core.h"
#include "core/error_macros.h"

static const uint32_t ENCRYPTED_MAGIC = 0x4345565A; // "ZVEC"
static const uint64_t BLOCK = 16;

// Rounds up to whole 16-byte blocks: 0 stays 0, 1 and 16 give 16, 17 gives 32. An empty plaintext
// therefore has no cipher blocks at all.
static uint64_t padded_size(uint64_t p_size) {
	return (p_size + BLOCK - 1) / BLOCK * BLOCK;
}

// Writes the high half of each byte first, so 0xA3 becomes "a3". Order and lower case matter
// beyond display: open_and_parse_password uses these characters as the key itself.
static void hex_digest(const uint8_t p_hash[16], char r_text[33]) {
	static const char digits[] = "0123456789abcdef";
	for (int i = 0; i < 16; i++) {
		r_text[i * 2] = digits[p_hash[i] >> 4];
		r_text[i * 2 + 1] = digits[p_hash[i] & 15];
	}
	r_text[32] = 0;
}

void FileAccessEncrypted::_wipe_key() {
	// The key is the caller's secret: leave no copy of it behind in freed memory.
	if (key.size()) {
		// Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead
		// stores just before the clear.
		volatile uint8_t *k = key.ptrw();
		for (int i = 0; i < key.size(); i++) {
			k[i] = 0;
		}
	}
	key.clear();
}

Error FileAccessEncrypted::open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode) {
	// One access wraps one file at a time; close must come before another open.
	ERR_FAIL_COND_V(file != nullptr, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_key.size() != 32, ERR_INVALID_PARAMETER);

	pos = 0;
	eof = false;
	write_error = OK;

	if (p_mode == MODE_WRITE) {
		data.clear();
		writing = true;
		// Set before anything is stored, so opening for writing and closing at once still produces
		// a valid header with length 0.
		unsaved = true;
		file = p_base;
		// Where the format begins, for a write-out that is made again.
		base = p_base->get_position();
		mode = MODE_WRITE;
		_wipe_key();
		key = p_key;
		return OK;
	}

	writing = false;
	_wipe_key();
	key = p_key;

	uint32_t magic = p_base->get_32();
	ERR_FAIL_COND_V(magic != 0x4345565A, ERR_FILE_UNRECOGNIZED); // "ZVEC"

	mode = int(p_base->get_32());
	// The index check admits 0 and 1 and the next line refuses 0, so only mode 1, the value
	// _write_out stores, gets through.
	ERR_FAIL_INDEX_V(mode, MODE_MAX, ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(mode == 0, ERR_FILE_CORRUPT);

	uint8_t md5d[16] = {};
	p_base->get_buffer(md5d, 16);
	length = p_base->get_64();
	// When reading, base is the start of the ciphertext, 32 bytes after the magic began (4 + 4 +
	// 16 + 8). When writing, it is the position of the magic.
	base = p_base->get_position();

	// base + length may wrap around; compare without forming the sum.
	const uint64_t file_len = p_base->get_len();
	// With a 100-byte file and base 32, length 68 passes and 69 fails because 31 < 32. Testing
	// length > file_len first keeps the subtraction from wrapping. Padding is not counted here;
	// the short-read check below catches a missing tail.
	if (length > file_len || file_len - length < base) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_base->get_len() < base + length\" is true. Returned: ERR_FILE_CORRUPT");
		return ERR_FILE_CORRUPT;
	}
	const uint64_t ds = padded_size(length);
	// The plaintext is one byte vector, whose size is a signed 32-bit count.
	ERR_FAIL_COND_V_MSG(ds > uint64_t(INT32_MAX), ERR_FILE_CORRUPT, "The encrypted file is too large to be read.");
	// Sized for the padding too, because decryption works in place on whole blocks.
	data.resize(int(ds));
	const uint64_t blen = ds ? p_base->get_buffer(data.ptrw(), ds) : 0;
	ERR_FAIL_COND_V(blen != ds, ERR_FILE_CORRUPT);

	{
		CryptoCore::AESContext ctx;
		ctx.set_decrypt_key(key.ptr(), 256);
		uint8_t *d = data.ptrw();
		for (uint64_t i = 0; i < ds; i += BLOCK) {
			ctx.decrypt_ecb(d + i, d + i);
		}
	}

	// The padding must go before hashing: the stored MD5 covers only the real plaintext.
	data.resize(int(length));

	uint8_t hash[16];
	ERR_FAIL_COND_V(CryptoCore::md5(data.ptr(), data.size(), hash) != OK, ERR_BUG);
	char computed[33];
	char stored[33];
	hex_digest(hash, computed);
	hex_digest(md5d, stored);
	// AES decrypts under a wrong key without complaint, so this comparison is also where a wrong
	// key or password shows up, as ERR_FILE_CORRUPT.
	if (strcmp(computed, stored) != 0) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"String::md5(hash) != String::md5(md5d)\" is true. Returned: ERR_FILE_CORRUPT");
		return ERR_FILE_CORRUPT;
	}

	// Ownership passes only here. Every earlier return leaves file null, so the caller can free
	// p_base without a double free.
	file = p_base;
	return OK;
}

Error FileAccessEncrypted::open_and_parse_password(FileAccess *p_base, const String &p_password, Mode p_mode) {
	const Vector<uint8_t> digest = p_password.md5_buffer();
	ERR_FAIL_COND_V(digest.size() != 16, ERR_BUG);
	char cs_text[33];
	hex_digest(digest.ptr(), cs_text);
	const String cs = cs_text;
	ERR_FAIL_COND_V(cs.length() != 32, ERR_INVALID_PARAMETER);
	Vector<uint8_t> derived;
	derived.resize(32);
	// The 16 digest bytes became 32 characters, exactly the key length open_and_parse demands; the
	// terminator is left out.
	memcpy(derived.ptrw(), cs_text, 32);
	memset(cs_text, 0, sizeof(cs_text));
	Error err = open_and_parse(p_base, derived, p_mode);
	memset(derived.ptrw(), 0, 32);
	return err;
}

// Shared body of the two public openers. Exactly one of p_key and p_password is non-null, and
// p_key decides which parse is called.
static FileAccessEncrypted *open_encrypted_path(const String &p_path, int p_mode_flags, const Vector<uint8_t> *p_key,
		const String *p_password, Error *r_error, bool p_endian_swap) {
	Error err = OK;
	FileAccessEncrypted *fae = nullptr;
	FileAccess *f = nullptr;
	if (p_mode_flags != FileAccess::READ && p_mode_flags != FileAccess::WRITE) {
		// Other flags would open (and for WRITE_READ empty) the file and then fail to parse it.
		report_error(FUNCTION_STR, __FILE__, __LINE__,
				"Condition \"p_mode_flags != READ && p_mode_flags != WRITE\" is true. Returned: ERR_INVALID_PARAMETER");
		err = ERR_INVALID_PARAMETER;
	} else if (p_key && p_mode_flags == FileAccess::WRITE && p_key->size() != 32) {
		// Checked before opening, so that a bad key never replaces an existing file.
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_key.size() != 32\" is true. Returned: ERR_INVALID_PARAMETER");
		err = ERR_INVALID_PARAMETER;
	} else {
		f = FileAccess::open(p_path, p_mode_flags, &err);
	}
	if (f) {
		// Must precede parsing, since the header integers go through f in this byte order.
		f->set_endian_swap(p_endian_swap);
		fae = new_object<FileAccessEncrypted>();
		const FileAccessEncrypted::Mode mode = p_mode_flags == FileAccess::WRITE ? FileAccessEncrypted::MODE_WRITE : FileAccessEncrypted::MODE_READ;
		err = p_key ? fae->open_and_parse(f, *p_key, mode) : fae->open_and_parse_password(f, *p_password, mode);
		if (err != OK) {
			// After a failed parse fae does not own f, so its destructor leaves f alone and both
			// are freed once.
			free_object(fae);
			fae = nullptr;
			free_object(f);
		}
	}
	if (r_error) {
		*r_error = err;
	}
	return fae;
}

FileAccessEncrypted *FileAccessEncrypted::open_path(const String &p_path, int p_mode_flags, const Vector<uint8_t> &p_key,
		Error *r_error, bool p_endian_swap) {
	return open_encrypted_path(p_path, p_mode_flags, &p_key, nullptr, r_error, p_endian_swap);
}

FileAccessEncrypted *FileAccessEncrypted::open_path_password(const String &p_path, int p_mode_flags, const String &p_password,
		Error *r_error, bool p_endian_swap) {
	return open_encrypted_path(p_path, p_mode_flags, nullptr, &p_password, r_error, p_endian_swap);
}

Error FileAccessEncrypted::_open(const String &p_path, int p_mode_flags) {
	(void)p_path;
	(void)p_mode_flags;
	return OK;
}

bool FileAccessEncrypted::_write_out() {
	uint8_t hash[16];
	ERR_FAIL_COND_V(CryptoCore::md5(data.ptr(), data.size(), hash) != OK, false);
	// Cleared before the writes, so close does not write again after flush_and_check unless more
	// was stored. A lost write is remembered in write_error instead.
	unsaved = false;

	const uint64_t len = uint64_t(data.size());
	Vector<uint8_t> cipher;
	cipher.resize(int(padded_size(len)));
	uint8_t *c = cipher.ptrw();
	if (cipher.size()) {
		// Zeroing first leaves the tail of the last block as padding: 20 bytes of plaintext give
		// 32, the last 12 zero.
		memset(c, 0, size_t(cipher.size()));
		if (len) {
			memcpy(c, data.ptr(), size_t(len));
		}
	}
	{
		CryptoCore::AESContext ctx;
		ctx.set_encrypt_key(key.ptr(), 256);
		for (int i = 0; i < cipher.size(); i += int(BLOCK)) {
			ctx.encrypt_ecb(c + i, c + i);
		}
	}

	// The plaintext only grows, so a second write-out covers all of the first.
	file->seek(base);
	// Field order and widths must match what open_and_parse reads.
	file->store_32(ENCRYPTED_MAGIC);
	file->store_32(uint32_t(mode));
	file->store_buffer(hash, 16);
	file->store_64(len);
	file->store_buffer(c, uint64_t(cipher.size()));
	const Error err = file->flush_and_check();
	// Keeps the first failure; a later write-out that succeeds does not erase it.
	if (write_error == OK) {
		write_error = err;
	}
	return true;
}

// Returns no error, so a caller that must know whether the data arrived asks flush_and_check
// first. The write-out has to come before the underlying file is freed.
void FileAccessEncrypted::close() {
	if (!file) {
		return;
	}
	if (writing) {
		if (unsaved && !_write_out()) {
			return; // Nothing was written: the access stays open.
		}
		writing = false;
	}
	free_object(file);
	file = nullptr;
	data.clear();
	_wipe_key();
}

bool FileAccessEncrypted::is_open() const {
	return file != nullptr;
}

String FileAccessEncrypted::get_path() const {
	return file ? file->get_path() : String();
}

String FileAccessEncrypted::get_path_absolute() const {
	return file ? file->get_path_absolute() : String();
}

// Clamping keeps pos within data, so a later store overwrites or appends and never leaves a gap.
void FileAccessEncrypted::seek(uint64_t p_position) {
	if (p_position > get_len()) {
		p_position = get_len();
	}
	pos = p_position;
	eof = false;
}

void FileAccessEncrypted::seek_end(int64_t p_position) {
	// A negative offset works through unsigned wraparound: length 100 and -10 give 90. A positive
	// one is clamped to the end by seek.
	seek(get_len() + uint64_t(p_position));
}

uint64_t FileAccessEncrypted::get_position() const {
	return pos;
}

uint64_t FileAccessEncrypted::get_len() const {
	return uint64_t(data.size());
}

bool FileAccessEncrypted::eof_reached() const {
	return eof;
}

uint8_t FileAccessEncrypted::get_8() const {
	ERR_FAIL_COND_V(writing, 0);
	// End of file is flagged by a read that finds nothing, not by reading the last byte. Since 0
	// is also a valid byte, callers tell them apart with eof_reached.
	if (pos >= get_len()) {
		eof = true;
		return 0;
	}
	return data[int(pos++)];
}

uint64_t FileAccessEncrypted::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
	ERR_FAIL_COND_V(writing, -1);
	const uint64_t left = pos < get_len() ? get_len() - pos : 0;
	// With 10 bytes left and 16 asked for, 10 are copied, eof is set and 10 is returned.
	const uint64_t to_copy = p_length < left ? p_length : left;
	if (to_copy) {
		memcpy(p_dst, data.ptr() + pos, size_t(to_copy));
	}
	pos += to_copy;
	if (to_copy < p_length) {
		eof = true;
	}
	return to_copy;
}

Error FileAccessEncrypted::get_error() const {
	if (write_error != OK) {
		return write_error;
	}
	return eof ? ERR_FILE_EOF : OK;
}

void FileAccessEncrypted::flush() {
	// Writes nothing: the header carries a digest and length of the whole plaintext, so output
	// waits for close or flush_and_check.
	ERR_FAIL_COND(!writing);
}

Error FileAccessEncrypted::flush_and_check() {
	ERR_FAIL_COND_V(!file, ERR_FILE_CANT_WRITE);
	ERR_FAIL_COND_V(!writing, ERR_FILE_CANT_WRITE);
	if (unsaved && !_write_out()) {
		return ERR_BUG;
	}
	// Also reports a failure from an earlier write-out when nothing new is unsaved.
	return write_error;
}

void FileAccessEncrypted::store_8(uint8_t p_dest) {
	ERR_FAIL_COND(!writing);
	unsaved = true;
	if (pos < get_len()) {
		data.write_access[int(pos)] = p_dest;
		pos++;
	} else if (pos == get_len()) {
		ERR_FAIL_COND_MSG(pos >= uint64_t(INT32_MAX), "An encrypted file holds less than 2 GiB.");
		data.push_back(p_dest);
		pos++;
	}
}

void FileAccessEncrypted::store_buffer(const uint8_t *p_src, uint64_t p_length) {
	ERR_FAIL_COND(!writing);
	ERR_FAIL_COND(!p_src && p_length > 0);
	unsaved = true;
	if (pos < get_len()) {
		// The span may start inside the data and run past its end; store_8 handles both. With 10
		// bytes and pos 8, storing 4 overwrites two, appends two and leaves 12.
		for (uint64_t i = 0; i < p_length; i++) {
			store_8(p_src[i]);
		}
	} else if (pos == get_len()) {
		ERR_FAIL_COND_MSG(pos + p_length >= uint64_t(INT32_MAX), "An encrypted file holds less than 2 GiB.");
		if (p_length == 0) {
			return;
		}
		data.resize(int(pos + p_length));
		memcpy(data.ptrw() + pos, p_src, size_t(p_length));
		pos += p_length;
	}
}

bool FileAccessEncrypted::file_exists(const String &p_name) {
	// Only tests that the path opens for reading; the format and key are not checked.
	FileAccess *fa = FileAccess::open(p_name, READ);
	if (!fa) {
		return false;
	}
	free_object(fa);
	return true;
}

uint64_t FileAccessEncrypted::_get_modified_time(const String &p_file) {
	(void)p_file;
	return 0;
}

uint32_t FileAccessEncrypted::_get_unix_permissions(const String &p_file) {
	(void)p_file;
	return 0;
}

Error FileAccessEncrypted::_set_unix_permissions(const String &p_file, uint32_t p_permissions) {
	(void)p_file;
	(void)p_permissions;
	ERR_PRINT("Setting UNIX permissions on encrypted files is not implemented yet.");
	return ERR_UNAVAILABLE;
}

FileAccessEncrypted::~FileAccessEncrypted() {
	if (file) {
		close();
	}
	// Needed even without an open file: a failed parse has already copied the key, and close
	// returns before wiping when the digest cannot be made.
	_wipe_key();
}
