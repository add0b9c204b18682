#ifndef ZARVO_FILE_ACCESS_ENCRYPTED_H
#define ZARVO_FILE_ACCESS_ENCRYPTED_H

#include "core/os/file_access.h"
#include "core/vector.h"

// A file whose contents live encrypted in another file ("ZVEC"). The whole plaintext is
// held in memory: opening for reading decrypts and verifies it at once, and writing
// collects everything until close (or a saver's flush_and_check), which encrypts and
// stores it in one go.
//
// This is obfuscation, not protection. The format is AES-256 in ECB mode (equal
// plaintext blocks give equal ciphertext blocks), with no IV and no MAC, and the MD5 of
// the plaintext is stored in clear beside it; a password key is one unsalted MD5 of the
// password. It keeps casual readers out of game files and nothing more: never rely on it
// for secrets or for integrity against an attacker. Keys and passwords always come from
// the caller at run time and are never logged, printed or stored by this class.
//
// Layout (integers in the underlying file's byte order): magic "ZVEC" as a 32-bit
// integer, mode 1, 16-byte MD5 of the plaintext, 64-bit plaintext length L, then the
// plaintext zero-padded to a multiple of 16 and encrypted block by block.
class FileAccessEncrypted : public FileAccess {
public:
	enum Mode {
		MODE_READ,
		MODE_WRITE,
		MODE_MAX
	};

private:
	int mode = MODE_MAX;
	bool writing = false;
	Vector<uint8_t> key;
	FileAccess *file = nullptr;
	uint64_t base = 0;
	uint64_t length = 0;
	Vector<uint8_t> data;
	mutable uint64_t pos = 0;
	mutable bool eof = false;
	// Plaintext written since it was last encrypted and written out.
	bool unsaved = false;
	// The underlying file's first lost write, kept until the next open.
	Error write_error = OK;

	void _wipe_key();
	// Encrypts the plaintext and writes the whole format to the underlying file from where
	// it began, then asks that file whether all of it arrived (a failure goes to
	// write_error). False, with nothing written, when the digest cannot be made.
	bool _write_out();

protected:
	virtual uint32_t _get_unix_permissions(const String &p_file) override;
	virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override;
	// Opens nothing: an encrypted file is attached to an open file with open_and_parse.
	virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual uint64_t _get_modified_time(const String &p_file) override;

public:
	// Attaches the access to an open file. Reading decrypts and verifies the whole file
	// here; writing reads nothing. On success the access owns p_base; on failure the
	// caller keeps it.
	Error open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode);
	// The key is the 32 lowercase hexadecimal characters of the password's MD5.
	Error open_and_parse_password(FileAccess *p_base, const String &p_password, Mode p_mode);

	// Opens p_path and attaches an encrypted access to it, as scripts and configuration
	// files do: only READ and WRITE are taken, and a write with a key that is not 32
	// bytes is refused before the path is opened, so no existing file is emptied. Null on
	// failure, with the error in r_error; the underlying file is closed then.
	static FileAccessEncrypted *open_path(const String &p_path, int p_mode_flags, const Vector<uint8_t> &p_key,
			Error *r_error = nullptr, bool p_endian_swap = false);
	static FileAccessEncrypted *open_path_password(const String &p_path, int p_mode_flags, const String &p_password,
			Error *r_error = nullptr, bool p_endian_swap = false);

	virtual void close() override;
	virtual bool is_open() const override;

	virtual String get_path() const override;
	virtual String get_path_absolute() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_position() const override;
	virtual uint64_t get_len() const override;
	virtual bool eof_reached() const override;

	virtual uint8_t get_8() const override;
	virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;

	virtual Error get_error() const override;
	virtual void flush() override;
	virtual Error flush_and_check() override;
	virtual void store_8(uint8_t p_dest) override;
	virtual void store_buffer(const uint8_t *p_src, uint64_t p_length) override;

	virtual bool file_exists(const String &p_name) override;

	FileAccessEncrypted() {}
	virtual ~FileAccessEncrypted();
};

#endif // ZARVO_FILE_ACCESS_ENCRYPTED_H
